/*
 * Lane sections and lanes as records of a link: turning a link's sections round after its
 * reference line was reversed, and freeing them with everything they own.
 */
#include "road/geometry/roadLane.h"

#include "road/core/roadNodeList.h"
#include "road/core/roadStore.h"
#include "road/core/roadUpd.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cstdlib>

#include <utility>

void roadLinkReverseLaneSections(tRoad* road, tRoadLink* link)
{
    if (link == nullptr)
        return;
    const double L = link->RefLine.Length;
    tRoadLaneSection* next = nullptr;
    for (tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = next) {
        next = ls->Next;
        std::swap(ls->Prev, ls->Next);
        ls->s0 = L - (ls->s0 + ls->Length);
        std::swap(ls->Lanes[0], ls->Lanes[1]);
        std::swap(ls->nLanes[0], ls->nLanes[1]);
        for (int side = 0; side < 2; side++) {
            for (int i = 0; i < ls->nLanes[side]; i++) {
                tRoadLane* lane = ls->Lanes[side][i];
                if (lane == nullptr)
                    continue;
                lane->Idx = i;
                lane->Side = side;
                for (int k = 0; k < ROAD_LANE_N_ARPS / 2; k++)
                    std::swap(lane->ARP[k], lane->ARP[ROAD_LANE_N_ARPS - 1 - k]);
                for (int k = 0; k < ROAD_LANE_N_ARPS; k++)
                    if (lane->ARP[k] != nullptr)
                        lane->ARP[k]->Slot = k;
                std::swap(lane->Width[0], lane->Width[1]);
                roadNodeListReverse(road, &lane->WidthNodes, ls->Length);
                if (lane->WidthNodes.Count > 0) {
                    const auto* first =
                        static_cast<const tRoadNode1D*>(roadNodeListGet(&lane->WidthNodes, 0));
                    lane->WidthKind = first->Interp == NI_Poly ? NI_Cubic : first->Interp;
                }
                roadNodeListComplete(road, &lane->WidthNodes, lane->WidthKind, 0.0, 0.0,
                                     lane->Width[0], ROAD_NODE_UNSET, 0, ls->Length,
                                     lane->Width[1], ROAD_NODE_UNSET, 0);
            }
        }
        if (ls->LatOffset != nullptr)
            roadNodeListReverse(road, &ls->LatOffset->Nodes, ls->Length);
    }
    std::swap(link->FirstLaneSection, link->LastLaneSection);
}

void roadLaneFree(tRoad* road, tRoadLane* lane)
{
    if (lane == nullptr)
        return;
    if (roadGoesWhole(road)) {
        /* Its widths, points and record go with the store, their entries with the registry:
         * only its material is the allocator's. */
        roadMaterialDelete(road, &lane->Material);
        return;
    }
    roadNodeListClear(road, &lane->WidthNodes);
    for (tRoadARP*& arp : lane->ARP)
        roadARPDelete(road, &arp);
    roadMaterialDelete(road, &lane->Material);
    if (road != nullptr && roadObjEntry(road, lane->ObjId) != nullptr)
        roadObjDel(road, lane->ObjId);
    if (road == nullptr || (road->StateFlags & ROAD_SF_DELETING) == 0)   /* else with the store */
        roadStorePut(roadStoreOf(road), lane, sizeof(tRoadLane));
}

void roadLaneSectionFree(tRoad* road, tRoadLaneSection* ls)
{
    if (ls == nullptr)
        return;
    if (roadGoesWhole(road)) {
        /* The link's walk takes the chain as it stands; the border records and the lanes'
         * widths, points and entries go with the store and the registry. */
        roadLatOffsetFree(road, &ls->LatOffset);
        roadLaneSectionDeleteLanes(road, ls);
        roadObjDel(road, ls->ObjId);   /* its record is the allocator's: no entry names it */
        free(ls);
        return;
    }
    tRoadLink* link = roadLaneSectionGetLink(road, ls);
    if (link != nullptr) {
        /* Junction connection paths leaving the link's end go on from the lane paths before
         * (while the whole road goes its paths went before its links). */
        if (ls == link->LastLaneSection && (road->StateFlags & ROAD_SF_DELETING) == 0) {
            for (int side = 0; side < 2; side++) {
                for (int i = 0; i < ls->nLanes[side]; i++) {
                    const int path = ls->Lanes[side][i]->LanePathId;
                    if (path < 0)
                        continue;
                    if (const int pred = roadLanePathFirstPredecessor(road, path); pred >= 0)
                        roadLanePathMoveConPaths(road, path, pred);
                }
            }
        }
        const double L = link->RefLine.Length;
        tRoadLaneSection *prev = ls->Prev, *next = ls->Next;
        if (prev == nullptr && next == nullptr) {
            link->FirstLaneSection = link->LastLaneSection = nullptr;
        } else if (prev == nullptr) {
            link->FirstLaneSection = next;
            next->Prev = nullptr;
            if (next->s0 > 0.0) {
                next->s0 = 0.0;
                next->Length += ls->Length;
            }
            roadUpdRebuildLanes(road, next->ObjId);
        } else if (next == nullptr) {
            link->LastLaneSection = prev;
            prev->Next = nullptr;
            prev->Length = std::max(0.0, L - prev->s0);
            roadUpdRebuildLanes(road, prev->ObjId);
        } else {
            prev->Next = next;
            next->Prev = prev;
            prev->Length += ls->Length;
        }
        /* While the whole road goes the line frees them with the rest of its objects. */
        if (link->RefLine.ObjLists != nullptr && (road->StateFlags & ROAD_SF_DELETING) == 0)
            roadRefLineDelLaneObjects(road, &link->RefLine, ls->ObjId);
    }
    ls->Prev = ls->Next = nullptr;
    roadLatOffsetFree(road, &ls->LatOffset);
    roadNodeListClear(road, &ls->BorderRecs);
    roadLaneSectionDeleteLanes(road, ls);
    if (link != nullptr) {
        /* The slot is freed for the next section; the table keeps its capacity. */
        for (int i = 0; i < link->nLaneSectionSlots && link->LaneSections != nullptr; i++) {
            if (link->LaneSections[i] == ls) {
                link->LaneSections[i] = nullptr;
                link->nLaneSections--;
            }
        }
    }
    if (road != nullptr && roadObjEntry(road, ls->ObjId) != nullptr)
        roadObjDel(road, ls->ObjId);
    free(ls);
}
