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
                const int laneId = roadLaneSectionAddLane(road, ls, -1, side, &p, -1);
                const tRoadObj* e = laneId >= 0 ? roadObjEntry(road, laneId) : nullptr;
                if (e == nullptr)
                    continue;
                /* Objects anchored at a junction entry the new section now holds follow the
                 * lane that continues there. */
                auto* dst = static_cast<tRoadLane*>(e->Record);
                auto* from = const_cast<tRoadLane*>(src);
                const auto holds = [&](double entry) {
                    return s - Eps <= entry && entry <= s + ls->Length + Eps;
                };
                if (holds(link->End[0].sJuncEntry[0]))
                    roadLaneMoveARPDependants(road, 0, from, dst);
                if (holds(link->End[1].sJuncEntry[0]))
                    roadLaneMoveARPDependants(road, 1, from, dst);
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

namespace {

tRoadLaneSection* sectionOf(tRoad* road, int id)
{
    return static_cast<tRoadLaneSection*>(roadObjEntry(road, id)->Record);
}

} // namespace

int RoadGetLaneSection(tRoad* road, int laneSectionId, tRoadLaneSectionParam* out)
{
    if (const int rc = roadObjCheck(road, "getting lanesection", laneSectionId, OT_LaneSection);
        rc != 0)
        return rc;
    if (roadCheckBusy(road) != 0)
        return -6;
    if (out == nullptr)
        return -1;
    out->s = sectionOf(road, laneSectionId)->s0;
    return 0;
}

int RoadSetLaneSection(tRoad* road, int laneSectionId, const tRoadLaneSectionParam* param)
{
    if (const int rc = roadObjCheck(road, "setting lanesection", laneSectionId, OT_LaneSection);
        rc != 0)
        return rc;
    if (roadCheckBusy(road) != 0)
        return -6;
    if (param == nullptr)
        return -1;
    tRoadLaneSection* ls = sectionOf(road, laneSectionId);
    tRoadLink* link = roadLaneSectionGetLink(road, ls);
    if (link == nullptr)
        return -1;
    const double s = param->s;
    if (ls == link->FirstLaneSection) {
        if (s > 0.0)
            return roadMsgAdd(road, -25, ROAD_MSG_ERR,
                              "Setting lane section (object %h) failed - s=%gm is invalid for "
                              "first lane section, must be s=0m",
                              laneSectionId, s);
    } else {
        const double prev = ls->Prev != nullptr ? ls->Prev->s0 : 0.0;
        if (s < 0.0 || s - prev <= Eps)
            return roadMsgAdd(road, -25, ROAD_MSG_ERR,
                              "Setting lane section (object %h) failed - s=%gm must be greater "
                              "than %gm",
                              laneSectionId, s, prev);
        if (s >= link->RefLine.Length - Eps)
            return roadMsgAdd(road, -25, ROAD_MSG_ERR,
                              "Setting lane section (object %h) failed - s=%gm must be less than "
                              "the length of the link %gm",
                              laneSectionId, s, link->RefLine.Length);
        if (ls->Next != nullptr && s > ls->Next->s0)
            return roadMsgAdd(road, -25, ROAD_MSG_ERR,
                              "Setting lane section (object %h) failed - s=%gm must be less than "
                              "start of the next lane section %gm",
                              laneSectionId, s, ls->Next->s0);
    }
    /* The lengths follow with the link's update (pruning). */
    ls->s0 = s;
    roadUpdMarkObj(road, link->ObjId);
    roadLegacyDeleteRoutesUsing(road, link, nullptr, 8);
    return 0;
}

void RoadDeleteLaneSection(tRoad* road, int laneSectionId)
{
    if (roadObjCheck(road, "deleting lanesection", laneSectionId, OT_LaneSection) != 0)
        return;
    tRoadLaneSection* ls = sectionOf(road, laneSectionId);
    tRoadLink* link = roadLaneSectionGetLink(road, ls);
    if (link != nullptr && ls->Prev == nullptr && ls->Next == nullptr) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Deleting lane section failed - at least one lane section must exist");
        return;
    }
    roadLaneSectionFree(road, ls);
    if (link != nullptr) {
        roadUpdMarkObj(road, link->ObjId);
        roadLegacyDeleteRoutesUsing(road, link, nullptr, 8);
    }
}

int RoadGetLaneSectionObjId(tRoad* road, int linkObjId, double s)
{
    if (roadObjCheck(road, "getting lanesection objId", linkObjId, OT_Link) != 0 ||
        roadCheckBusy(road) != 0)
        return -1;
    const auto* link = static_cast<const tRoadLink*>(roadObjEntry(road, linkObjId)->Record);
    const tRoadLaneSection* ls = link->FirstLaneSection;
    if (ls == nullptr)
        return -1;
    if (std::fabs(s) < Eps)
        return ls->ObjId;
    /* A boundary belongs to the section starting there; no upper limit. */
    while (ls->Next != nullptr && ls->Next->s0 <= s)
        ls = ls->Next;
    return ls->ObjId;
}

double RoadGetLaneSectionStart(tRoad* road, int laneSectionId)
{
    if (int rc = roadObjCheckReady(road, "getting lanesection start", laneSectionId, OT_LaneSection);
        rc != 0)
        return rc;
    return sectionOf(road, laneSectionId)->s0;
}

double RoadGetLaneSectionLength(tRoad* road, int laneSectionId)
{
    if (int rc = roadObjCheckReady(road, "getting lanesection length", laneSectionId, OT_LaneSection);
        rc != 0)
        return rc;
    return sectionOf(road, laneSectionId)->Length;
}

int RoadGetLaneSectionSibling(tRoad* road, int laneSectionId, int direction)
{
    if (roadObjCheck(road, "getting lanesection sibling", laneSectionId, OT_LaneSection) != 0)
        return -1;
    const tRoadLaneSection* ls = sectionOf(road, laneSectionId);
    const tRoadLaneSection* n = direction > 0 ? ls->Next : direction < 0 ? ls->Prev : nullptr;
    return n != nullptr ? n->ObjId : -1;
}
