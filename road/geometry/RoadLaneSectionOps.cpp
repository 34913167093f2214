/*
 * Lane-section operations: adding a section splits the one that held its start. Outside edit
 * mode the new section starts with one default lane a side; in edit mode it continues the
 * lanes of the section it splits (their widths at its end).
 */
#include "road/geometry/roadLane.h"

#include "road/core/roadNodeList.h"
#include "road/core/roadUpd.h"
#include "road/stubs/roadStubs.h"

#include <cmath>
#include <cstdlib>

const tRoadLaneParam LaneDefaultWidthL = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
const tRoadLaneParam LaneDefaultWidthR = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};

namespace {

constexpr double Eps = 1e-9;

bool editMode(const tRoad* road)
{
    return (road->StateFlags & 0x50003u) == 2u;
}

/* The first free slot of the link's section table, grown by one when all are used; -1. */
int takeSlot(tRoadLink* link)
{
    for (int i = 0; i < link->nLaneSections && link->LaneSections != nullptr; i++)
        if (link->LaneSections[i] == nullptr)
            return i;
    const int n = link->nLaneSections;
    auto* grown = static_cast<tRoadLaneSection**>(
        roadReallocZero(link->LaneSections, n, n + 1, static_cast<int>(sizeof(void*))));
    if (grown == nullptr)
        return -1;
    link->LaneSections = grown;
    link->nLaneSections = n + 1;
    return n;
}

} // namespace

int RoadAddLaneSectionWithId(tRoad* road, int linkObjId, const tRoadLaneSectionParam* param,
                             int wantedId)
{
    if (roadObjCheck(road, "adding lanesection", linkObjId, OT_Link) != 0 ||
        roadCheckBusy(road) != 0 || param == nullptr)
        return -1;
    auto* link = static_cast<tRoadLink*>(roadObjEntry(road, linkObjId)->Record);
    const double s = param->s, L = link->RefLine.Length;
    if (s < -Eps) {
        roadMsgAdd(road, -15, ROAD_MSG_ERR, "Adding lane section - s (%g) must be in the range [0.0 %g]",
                   s, L);
        return -1;
    }
    for (const tRoadLaneSection* p = link->FirstLaneSection; p != nullptr; p = p->Next) {
        if (std::fabs(p->s0 - s) <= Eps) {
            if (wantedId == -1 || wantedId == p->ObjId)
                return p->ObjId;
            roadMsgAdd(road, -15, ROAD_MSG_ERR, "Adding lane section - invalid operation");
            return -1;
        }
    }
    const int slot = takeSlot(link);
    auto* ls = slot >= 0 ? static_cast<tRoadLaneSection*>(roadCalloc(1, sizeof(tRoadLaneSection)))
                         : nullptr;
    if (ls == nullptr) {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding lane section - memory allocation failed");
        return -1;
    }
    const int id = roadObjAdd(road, linkObjId, OT_LaneSection, ls, wantedId);
    if (id < 0) {
        roadMsgAdd(road, -7, ROAD_MSG_ERR, "Adding lane section - creating object failed");
        free(ls);
        return -1;
    }
    link->LaneSections[slot] = ls;
    ls->Idx = slot;
    ls->LinkIdx = link->LinkId;
    ls->ObjId = id;
    ls->s0 = s;
    ls->BorderRecs = tRoadNodeList{0, 0, NK_Buffers, -1, nullptr};

    /* Chain: before the first section not starting below s, else at the end. */
    tRoadLaneSection* after = link->FirstLaneSection;
    while (after != nullptr && after->s0 < s)
        after = after->Next;
    tRoadLaneSection* before = after != nullptr ? after->Prev : link->LastLaneSection;
    ls->Prev = before;
    ls->Next = after;
    if (before != nullptr) {
        before->Next = ls;
        before->Length = s - before->s0;
    } else {
        link->FirstLaneSection = ls;
    }
    if (after != nullptr) {
        after->Prev = ls;
        ls->Length = after->s0 - s;
    } else {
        link->LastLaneSection = ls;
        ls->Length = L - s;
    }

    if (!editMode(road)) {
        roadLaneSectionAddLane(road, ls, -1, 0, &LaneDefaultWidthL, -1);
        roadLaneSectionAddLane(road, ls, -1, 1, &LaneDefaultWidthR, -1);
    } else if (before != nullptr) {
        /* The split section's lanes go on with their widths at its end. */
        for (int side = 0; side < 2; side++) {
            for (int i = 0; i < before->nLanes[side]; i++) {
                const tRoadLane* src = before->Lanes[side][i];
                if (src->Width[1] < Eps)
                    continue;
                tRoadLaneParam p{};
                p.Width[0] = p.Width[1] = src->Width[1];
                p.WidthKind = src->WidthKind;
                p.Type = src->Type;
                for (int k = 0; k < 3; k++)
                    p.Attr[k] = src->Attr[k];
                roadLaneSectionAddLane(road, ls, -1, side, &p, -1);
            }
        }
    }
    if (ls->Next == nullptr)
        roadUpdRebuildLaneSection(road, id);
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    roadUpdMarkObj(road, linkObjId);
    return id;
}

int RoadAddLaneSection(tRoad* road, int linkObjId, const tRoadLaneSectionParam* param)
{
    return RoadAddLaneSectionWithId(road, linkObjId, param, -1);
}
