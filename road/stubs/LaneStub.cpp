/* Stand-in for the lane-section operations and the link update: a link gets one lane section
 * without lanes and no border records, so edge and lane queries fail. */
#include "road/stubs/roadStubs.h"
#include "road/geometry/roadLane.h"

#include <cstdlib>

int RoadAddLaneWidth(tRoad*, int, const tRoadNodeParam*, int, int) { return -1; }
int RoadAddLateralOffsetNode(tRoad*, int, const tRoadNodeParam*, int, int) { return -1; }

int RoadAddLaneSection(tRoad* road, int linkObjId, const tRoadLaneSectionParam*)
{
    if (roadObjCheck(road, "adding lane section", linkObjId, OT_Link) != 0)
        return -1;
    auto* link = static_cast<tRoadLink*>(roadObjEntry(road, linkObjId)->Record);
    if (link->FirstLaneSection != nullptr)
        return link->FirstLaneSection->ObjId;
    auto* ls = static_cast<tRoadLaneSection*>(roadCalloc(1, sizeof(tRoadLaneSection)));
    auto** table = static_cast<tRoadLaneSection**>(roadCalloc(2, sizeof(tRoadLaneSection*)));
    const int id = ls != nullptr && table != nullptr
                       ? roadObjAdd(road, linkObjId, OT_LaneSection, ls, -1)
                       : -1;
    if (id < 0) {
        free(ls);
        free(table);
        return -1;
    }
    free(link->LaneSections);
    ls->ObjId = id;
    ls->LinkIdx = link->LinkId;
    ls->Length = link->RefLine.Length;
    ls->BorderRecs = tRoadNodeList{0, 0, NK_Buffers, -1, nullptr};
    table[0] = ls;
    link->LaneSections = table;
    link->nLaneSections = 1;
    link->FirstLaneSection = link->LastLaneSection = ls;
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    return id;
}

void roadLaneSectionFree(tRoad* road, tRoadLaneSection* ls)
{
    if (ls == nullptr)
        return;
    if (tRoadLink* link = roadLaneSectionGetLink(road, ls); link != nullptr) {
        if (ls->Prev != nullptr)
            ls->Prev->Next = ls->Next;
        else
            link->FirstLaneSection = ls->Next;
        if (ls->Next != nullptr)
            ls->Next->Prev = ls->Prev;
        else
            link->LastLaneSection = ls->Prev;
        for (int i = 0; i < link->nLaneSections; ++i) {
            if (link->LaneSections != nullptr && link->LaneSections[i] == ls)
                link->LaneSections[i] = nullptr;
        }
    }
    roadNodeListClear(road, &ls->BorderRecs);
    roadObjDel(road, ls->ObjId);
    free(ls);
}

int roadLinkUpdate(tRoad*, tRoadLink*) { return 0; }
int roadLaneSectionOpUpdate(tRoad*, tRoadObj*, int) { return 0; }

void roadLaneSectionVisitLanePaths(tRoad*, int, int, tRoadUpdVisit, void*) {}

int roadLinkBorderValue(const tRoadLink*, double, int, double*, double*) { return -1; }
int roadLinkLaneEntry(const tRoadLink*, double, int, int, double*, double*) { return -1; }
int roadLinkRoadsideEntryWidth(const tRoadLink*, double, int, double*) { return -1; }
int roadLinkCenterLineOffsetAdd(const tRoadLink*, double, double*, double*) { return 0; }

tRoadLaneSection* roadLinkGetLaneSection(const tRoadLink* link, int kind)
{
    switch (kind) {
    case 0: return link->FirstLaneSection;
    case 1: return link->LastLaneSection;
    case 2: {
        const double s = link->End[0].sJuncEntry[0];
        for (tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = ls->Next) {
            if (ls->s0 <= s + 1e-9 && s <= ls->s0 + ls->Length + 1e-9)
                return ls;
        }
        return nullptr;
    }
    case 3: {
        const double s = link->End[1].sJuncEntry[0];
        for (tRoadLaneSection* ls = link->LastLaneSection; ls != nullptr; ls = ls->Prev) {
            if (ls->s0 <= s + 1e-9 && s <= ls->s0 + ls->Length + 1e-9)
                return ls;
        }
        return nullptr;
    }
    default: return nullptr;
    }
}

void roadLinkDeleteLatOffset(tRoad*, tRoadLink*) {}
void roadLinkReverseLatOffset(tRoad*, tRoadLink*, double) {}
int  roadRefLineMoveStart(tRoad*, tRoadRefLine*, int) { return 0; }
int  roadRefLineReverse(tRoad*, tRoadRefLine*) { return 0; }

/* The lane count of a side (0 left, 1 right). */
int roadLaneSectionLaneCount(const tRoadLaneSection* ls, int side)
{
    return ls != nullptr && (side == 0 || side == 1) ? ls->nLanes[side] : 0;
}
