/*
 * The generic object functions' way to lane sections, lanes and lateral offsets: their rows of
 * the per-type operation table hand add, get, set and delete to the lane operations, and give
 * the node functions the width and offset nodes.
 */
#include "road/geometry/roadLane.h"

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

void roadLaneSectionOpSuccessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                                 void* ctx)
{
    if (phase != PHASE_2 || x == nullptr || x->Record == nullptr)
        return;
    const auto* ls = static_cast<const tRoadLaneSection*>(x->Record);
    for (int side = 0; side < 2; side++)
        for (int i = 0; i < ls->nLanes[side] && ls->Lanes[side] != nullptr; i++)
            for (const tRoadARP* arp : ls->Lanes[side][i]->ARP)
                if (arp != nullptr)
                    visit(ctx, arp->ObjId, PHASE_3);
}

/* A section's records are built on its link's lateral offset and length. */
void roadLaneSectionOpPredecessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                                   void* ctx)
{
    if (phase == PHASE_2 && x != nullptr && x->Parent != nullptr && x->Parent->Type == OT_Link)
        visit(ctx, x->Parent->Id, PHASE_1);
}

void roadARPOpPredecessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit, void* ctx)
{
    if (phase != PHASE_3 || x == nullptr || x->Parent == nullptr)
        return;
    const tRoadObj* section = x->Parent->Parent;   /* point -> lane -> section */
    if (section != nullptr && section->Type == OT_LaneSection)
        visit(ctx, section->Id, PHASE_2);
}
