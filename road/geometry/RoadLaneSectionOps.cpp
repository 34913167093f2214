/*
 * Lane-section operations: adding a section splits the one that held its start. Outside edit
 * mode the new section starts with one default lane a side; in edit mode it continues the
 * lanes of the section it splits (their widths at its end) with what is bound to them beyond
 * the split, and takes over the rest of that section's lateral offset.
 */
#include "road/geometry/roadLane.h"

#include "road/core/roadNodeList.h"
#include "road/core/roadUpd.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdlib>
#include <vector>

tRoadLaneParam LaneDefaultWidthL = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
tRoadLaneParam LaneDefaultWidthR = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};

namespace {

constexpr double Eps = 1e-9;

bool editMode(const tRoad* road)
{
    return (road->StateFlags & 0x50003u) == 2u;
}

/* Counts a new section in and hands out the first free slot of the link's table (made with
 * two slots, doubled when full); -1 with the count unchanged when the table cannot grow. */
int takeSlot(tRoadLink* link)
{
    const int cap = link->nLaneSectionSlots;
    if (link->nLaneSections + 1 > cap || link->LaneSections == nullptr) {
        const int grownCap = cap > 0 ? 2 * cap : 2;
        auto* grown = static_cast<tRoadLaneSection**>(roadReallocZero(
            link->LaneSections, cap, grownCap, static_cast<int>(sizeof(void*))));
        if (grown == nullptr)
            return -1;
        link->LaneSections = grown;
        link->nLaneSectionSlots = grownCap;
    }
    for (int i = 0; i < link->nLaneSectionSlots; i++) {
        if (link->LaneSections[i] == nullptr) {
            link->nLaneSections++;
            return i;
        }
    }
    return -1;
}

/* In edit mode the split section P's lanes go on in the new section with their widths at P's
 * end (a lane that ends at width 0 stops), and what is bound to them beyond the split follows:
 * reference-line objects, markers and connection paths on their lane paths, and the points
 * anchored at a junction entry the new section now holds. */
void continueLanes(tRoad* road, tRoadLink* link, tRoadLaneSection* p, tRoadLaneSection* ls)
{
    const double s = ls->s0;
    const bool last = ls->Next == nullptr;
    const double u = p->Prev == nullptr ? link->End[0].sJuncEntry[0] : p->s0;
    const double o = last ? link->End[1].sJuncEntry[0] - s : ls->Length;
    const auto holds = [&](double entry) {
        return s - Eps <= entry && entry <= s + ls->Length + Eps;
    };
    for (int side = 0; side < 2; side++) {
        for (int i = 0; i < p->nLanes[side]; i++) {
            tRoadLane* src = p->Lanes[side][i];
            if (src->Width[1] < Eps)
                continue;
            tRoadLaneParam param{};
            param.Width[0] = param.Width[1] = src->Width[1];
            param.WidthKind = src->WidthKind;
            param.Type = src->Type;
            for (int k = 0; k < 3; k++)
                param.Attr[k] = src->Attr[k];
            const int laneId = roadLaneSectionAddLane(road, ls, -1, side, &param, -1);
            const tRoadObj* e = laneId >= 0 ? roadObjEntry(road, laneId) : nullptr;
            if (e == nullptr)
                continue;
            auto* dst = static_cast<tRoadLane*>(e->Record);
            roadRefLineSplitLaneObjects(road, &link->RefLine, s, ls->Length, src->ObjId,
                                        dst->ObjId);
            if (link->RefLine.ObjLists != nullptr)
                roadRefLineMovePathObjects(road, link->RefLine.ObjLists, s, ls->Length,
                                           src->LanePathId, dst->LanePathId);
            roadLinkConPathsMove(road, link, u, s, o, src->LanePathId, dst->LanePathId);
            if (last && src->LanePathId >= 0)
                roadLanePathMoveConPaths(road, src->LanePathId, dst->LanePathId);
            if (holds(link->End[0].sJuncEntry[0]))
                roadLaneMoveARPDependants(road, 0, src, dst);
            if (holds(link->End[1].sJuncEntry[0]))
                roadLaneMoveARPDependants(road, 1, src, dst);
        }
    }
}

double coef(double c)
{
    return std::fabs(c - ROAD_NODE_UNSET) <= Eps ? 0.0 : c;
}

/* In edit mode the split section P's lateral offset is cut at the split: the new section gets
 * an offset starting with P's value and slope there, followed by P's nodes beyond it; P keeps
 * its nodes up to the split and ends with the same value and slope. */
void splitLatOffset(tRoad* road, tRoadLink* link, tRoadLaneSection* p, tRoadLaneSection* ls)
{
    tRoadLateralOffset* off = p->LatOffset;
    if (off == nullptr || off->Nodes.Count <= 0)
        return;
    const double x = ls->s0 - p->s0;
    const int h = roadNodeListFind(&off->Nodes, x, -1, nullptr);
    if (h < 0)
        return;
    const auto* nh = static_cast<const tRoadNode1D*>(roadNodeListGet(&off->Nodes, h));
    const double d = x - nh->Head.s;
    const double a = nh->a, b = coef(nh->b), c = coef(nh->c), e = coef(nh->d);
    const double v = ((e * d + c) * d + b) * d + a;
    const double slope = (3.0 * e * d + 2.0 * c) * d + b;
    const int kind = nh->Interp;

    std::vector<tRoadNodeParam> nodes;
    tRoadNodeParam first{0.0, v, slope, ROAD_NODE_UNSET, ROAD_NODE_UNSET, 0, kind};
    if (kind == NI_Poly) {   /* the same cubic, expanded about the split */
        first.c = c + 3.0 * e * d;
        first.d = e;
    }
    nodes.push_back(first);
    for (int i = h + 1; i < off->Nodes.Count; i++) {
        const auto* nd = static_cast<const tRoadNode1D*>(roadNodeListGet(&off->Nodes, i));
        if (nd->RefObj == ROAD_NODE_AUTO_REF)
            continue;
        tRoadNodeParam q = roadNodeToParam(*nd);
        if (q.sRefKind == 0)
            q.s -= x;
        nodes.push_back(q);
    }
    tRoadLateralOffsetParam param{static_cast<int>(nodes.size()), nodes.data()};
    if (RoadAddLateralOffsetWithId(road, ls->ObjId, &param, -1) < 0)
        return;
    if (h + 1 < off->Nodes.Count)
        roadNodeListDelRange(road, &off->Nodes, h + 1, off->Nodes.Count - 1);
    const tRoadNodeParam end{0.0, v, slope, ROAD_NODE_UNSET, ROAD_NODE_UNSET, 1, kind};
    RoadAddNode1D(road, off->ObjId, &end, -1, -1);
    roadRefLineSplitLaneObjects(road, &link->RefLine, ls->s0, ls->Length, p->ObjId, ls->ObjId);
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
    if (editMode(road)) {
        /* The offset of the section being split is cut from its cubics: bring them up to date
         * while that section still has its old length. */
        const tRoadLaneSection* held = roadLinkGetLaneSectionAt(link, s, nullptr);
        if (held != nullptr && held->LatOffset != nullptr && held->LatOffset->Nodes.Count > 0)
            RoadBuilderUpdate(road, PHASE_2);
    }
    const int slot = takeSlot(link);
    auto* ls = slot >= 0 ? static_cast<tRoadLaneSection*>(roadCalloc(1, sizeof(tRoadLaneSection)))
                         : nullptr;
    if (ls == nullptr) {
        if (slot >= 0)
            link->nLaneSections--;
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding lane section - memory allocation failed");
        return -1;
    }
    const int id = roadObjAdd(road, linkObjId, OT_LaneSection, ls, wantedId);
    if (id < 0) {
        roadMsgAdd(road, -7, ROAD_MSG_ERR, "Adding lane section - creating object failed");
        free(ls);
        link->nLaneSections--;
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
        continueLanes(road, link, before, ls);
        splitLatOffset(road, link, before, ls);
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
