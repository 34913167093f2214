/*
 * The generic object functions' way to lane sections, lanes and lateral offsets: their rows of
 * the per-type operation table hand add, get, set and delete to the lane operations, and give
 * the node functions the width and offset nodes.
 */
#include "road/geometry/roadLane.h"
#include "road/geometry/roadJunction.h"

#include "road/core/roadObjOps.h"
#include "road/core/roadUpd.h"

#include <vector>

int roadLaneSectionOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    return RoadAddLaneSectionWithId(road, a->ParentId,
                                    static_cast<const tRoadLaneSectionParam*>(a->Param),
                                    a->WantedId);
}

int roadLaneSectionOpGet(tRoad* road, int id, int, void* param)
{
    return RoadGetLaneSection(road, id, static_cast<tRoadLaneSectionParam*>(param));
}

int roadLaneSectionOpSet(tRoad* road, int id, int, const void* param)
{
    return RoadSetLaneSection(road, id, static_cast<const tRoadLaneSectionParam*>(param));
}

int roadLaneSectionOpDelete(tRoad* road, int id)
{
    RoadDeleteLaneSection(road, id);
    return 0;
}

/* The row is the side, the position the lane the new one goes inside of (-1 outermost). */
int roadLaneOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    return RoadAddLaneWithId(road, a->ParentId, a->Side,
                             static_cast<const tRoadLaneParam*>(a->Param), a->Index, a->WantedId);
}

int roadLaneOpGet(tRoad* road, int id, int, void* param)
{
    return RoadGetLane(road, id, static_cast<tRoadLaneParam*>(param), nullptr);
}

int roadLaneOpSet(tRoad* road, int id, int, const void* param)
{
    return RoadSetLane(road, id, static_cast<const tRoadLaneParam*>(param));
}

int roadLaneOpDelete(tRoad* road, int id)
{
    RoadDeleteLane(road, id);
    return 0;
}

int roadLatOffsetOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    const auto* in = static_cast<const tRoadLateralOffsetParam*>(a->Param);
    if (in == nullptr)
        return RoadAddLateralOffsetWithId(road, a->ParentId, nullptr, a->WantedId);
    /* The generic interface hands a read-only record: reference corrections go to a copy. */
    std::vector<tRoadNodeParam> nodes;
    if (in->Nodes != nullptr && in->nNodes > 0)
        nodes.assign(in->Nodes, in->Nodes + in->nNodes);
    tRoadLateralOffsetParam p{static_cast<int>(nodes.size()), nodes.empty() ? nullptr : nodes.data()};
    return RoadAddLateralOffsetWithId(road, a->ParentId, &p, a->WantedId);
}

int roadLatOffsetOpGet(tRoad* road, int id, int, void* param)
{
    return RoadGetLateralOffset(road, id, static_cast<tRoadLateralOffsetParam*>(param));
}

int roadLatOffsetOpSet(tRoad* road, int id, int, const void* param)
{
    return RoadSetLateralOffset(road, id, static_cast<const tRoadLateralOffsetParam*>(param));
}

int roadLatOffsetOpDelete(tRoad* road, int id)
{
    RoadDeleteLateralOffset(road, id);
    return 0;
}

tRoadNodeList* roadLaneNodeList(tRoad*, tRoadObj* x)
{
    return x != nullptr && x->Record != nullptr ? &static_cast<tRoadLane*>(x->Record)->WidthNodes
                                                : nullptr;
}

tRoadNodeList* roadLatOffsetNodeList(tRoad*, tRoadObj* x)
{
    return x != nullptr && x->Record != nullptr
               ? &static_cast<tRoadLateralOffset*>(x->Record)->Nodes
               : nullptr;
}

/* Update order: a lane or a lateral offset has no update of its own; a change to it (or to one
 * of its nodes) is taken up by its owner's update, the section's border records or the link's
 * offset. The aligned reference points sit on the border records and follow their section. */
void roadLanePartOpSuccessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                              void* ctx)
{
    if (phase != PHASE_VIRTUAL || x == nullptr || x->Parent == nullptr)
        return;
    if (x->Parent->Type == OT_LaneSection)
        visit(ctx, x->Parent->Id, PHASE_2);
    else if (x->Parent->Type == OT_Link)
        visit(ctx, x->Parent->Id, PHASE_1);
}

namespace {

/* The section's lanes, by side and index. */
template <class Fn>
void forEachLane(const tRoadLaneSection* ls, Fn fn)
{
    for (int side = 0; side < 2; side++)
        for (int i = 0; i < ls->nLanes[side] && ls->Lanes[side] != nullptr; i++)
            if (ls->Lanes[side][i] != nullptr)
                fn(ls->Lanes[side][i]);
}

} // namespace

/* The lane paths take their lateral place from the link line's extents, which the sections
 * widen: the line's second pass follows them. */
void roadLaneSectionOpSuccessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                                 void* ctx)
{
    if (phase != PHASE_2 || x == nullptr || x->Record == nullptr)
        return;
    const auto* ls = static_cast<const tRoadLaneSection*>(x->Record);
    forEachLane(ls, [&](const tRoadLane* lane) {
        for (const tRoadARP* arp : lane->ARP)
            if (arp != nullptr)
                visit(ctx, arp->ObjId, PHASE_3);
    });
    const tRoadObj* link = x->Parent;
    if (link != nullptr && link->Type == OT_Link && link->Record != nullptr) {
        const int line = static_cast<const tRoadLink*>(link->Record)->RefLine.ObjId;
        if (line >= 0)
            visit(ctx, line, PHASE_3);
    }
}

namespace {

/* The registry children of a given type, as virtual updates: a section's lanes and offset, a
 * lane's width nodes, an offset's nodes. */
void visitChildren(const tRoadObj* x, int type, tRoadUpdVisit visit, void* ctx)
{
    for (int i = 0; i < roadObjChildren(x).nSlots; i++) {
        const tRoadObj* c = roadObjChildren(x).Slots[i];
        if (c != nullptr && c->Type == type)
            visit(ctx, c->Id, PHASE_VIRTUAL);
    }
}

} // namespace

/* A section's records are built on its link's lateral offset and length, its lanes' widths and
 * its own offset. */
void roadLaneSectionOpPredecessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                                   void* ctx)
{
    if (phase != PHASE_2 || x == nullptr)
        return;
    if (x->Parent != nullptr && x->Parent->Type == OT_Link)
        visit(ctx, x->Parent->Id, PHASE_1);
    visitChildren(x, OT_Lane, visit, ctx);
    visitChildren(x, OT_LatOffset, visit, ctx);
}

void roadLanePartOpPredecessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                                void* ctx)
{
    if (phase == PHASE_VIRTUAL && x != nullptr && (x->Type == OT_Lane || x->Type == OT_LatOffset))
        visitChildren(x, OT_Node1D, visit, ctx);
}

void roadLaneSectionVisitLanePaths(tRoad* road, int laneSectionId, int neighbour,
                                   tRoadUpdVisit visit, void* ctx)
{
    const tRoadObj* e = road != nullptr ? roadObjEntry(road, laneSectionId) : nullptr;
    if (e == nullptr || e->Type != OT_LaneSection || e->Record == nullptr || visit == nullptr)
        return;
    const auto* ls = static_cast<const tRoadLaneSection*>(e->Record);
    auto visitSection = [&](const tRoadLaneSection* s) {
        forEachLane(s, [&](const tRoadLane* lane) {
            if (lane->LanePathId != -1 && roadObjEntry(road, lane->LanePathId) != nullptr)
                visit(ctx, lane->LanePathId, PHASE_4);
        });
    };
    visitSection(ls);
    /* A new section takes over lanes (and what hangs on their paths at the link end) from the
     * section it was split from, on either side. */
    if (neighbour != 0) {
        if (ls->Prev != nullptr)
            visitSection(ls->Prev);
        if (ls->Next != nullptr)
            visitSection(ls->Next);
    }
}

/* A point fixes the ends of junction reference lines at the junctions of its lane's link. */
void roadARPOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                         void* ctx)
{
    if (phase != PHASE_3 || x == nullptr || x->Parent == nullptr)
        return;
    const tRoadObj* section = x->Parent->Parent;   /* point -> lane -> section -> link */
    const tRoadObj* link = section != nullptr ? section->Parent : nullptr;
    if (section != nullptr && section->Type == OT_LaneSection && link != nullptr &&
        link->Type == OT_Link)
        roadJunctionVisitLinesFixedBy(road, static_cast<const tRoadLink*>(link->Record), x->Id,
                                      visit, ctx);
}

void roadARPOpPredecessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit, void* ctx)
{
    if (phase != PHASE_3 || x == nullptr || x->Parent == nullptr)
        return;
    const tRoadObj* section = x->Parent->Parent;   /* point -> lane -> section */
    if (section != nullptr && section->Type == OT_LaneSection)
        visit(ctx, section->Id, PHASE_2);
}
