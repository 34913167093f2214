/*
 * What the junctions know of paths: the junction reference line a connection path runs along,
 * and deleting connection paths with the junction structure they depend on.
 */
#include "road/core/roadUpd.h"
#include "road/eval/roadPath.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadRefLine.h"
#include "road/roadLib.h"

#include <vector>

namespace {

/* Ids first: each deletion empties a slot of the table being read. */
std::vector<int> conPathIds(const tRoadJunction* j)
{
    std::vector<int> ids;
    for (int k = 0; j->ConPaths != nullptr && k < j->nConPathSlots; ++k)
        if (j->ConPaths[k] != -1)
            ids.push_back(j->ConPaths[k]);
    return ids;
}

} // namespace

tRoadRefLine* roadJunctionFindConnection(tRoad* road, int junctionObjId, int pathA, int pathB)
{
    int alongA = 1, alongB = 1;
    const tRoadLink* a = roadPathGetBaseLink(road, pathA, &alongA);
    const tRoadLink* b = roadPathGetBaseLink(road, pathB, &alongB);
    if (a == nullptr || b == nullptr)
        return nullptr;
    /* A reaches the junction at the end it runs to, B leaves it at the end it starts from. */
    const int armA = a->End[alongA != 0 ? 1 : 0].ArmObjId;
    const int armB = b->End[alongB != 0 ? 0 : 1].ArmObjId;
    if (armA == -1 || armB == -1)
        return nullptr;
    const int id = roadJunctionGetRefLine(road, junctionObjId, armA, armB);
    int type = -1;
    auto* rl = static_cast<tRoadRefLine*>(roadObjGetData(road, id, &type));
    return type == OT_RefLine ? rl : nullptr;
}

int roadJunctionsDeleteConPaths(tRoad* road)
{
    if (road == nullptr)
        return 0;
    for (int i = 0; road->Junctions.Slots != nullptr && i < road->Junctions.nSlots; ++i) {
        tRoadJunction* j = road->Junctions.Slots[i];
        if (j == nullptr || j->RefLines == nullptr ||
            (j->Kind != JK_Straight && j->Kind != JK_Fork))
            continue;
        for (const int id : conPathIds(j))
            roadConPathDelete(road, id, 1);
        roadJunctionFreeRefLines(road, j, -1);
        roadUpdMarkObj(road, j->ObjId);
    }
    return 0;
}

void roadJunctionDeleteConPaths(tRoad* road, tRoadJunction* j)
{
    if (road == nullptr || j == nullptr)
        return;
    for (const int id : conPathIds(j))
        roadConPathDelete(road, id, 1);
}

void roadJunctionDeleteArmConPaths(tRoad* road, tRoadJunction* j, int armObjId)
{
    if (road == nullptr || j == nullptr)
        return;
    for (const int id : conPathIds(j)) {
        const tRoadConPath* cp = roadConPathOf(road, id);
        const tRoadRefLine* base = cp != nullptr ? cp->RefLine : nullptr;
        if (base != nullptr && (base->StartRef == armObjId || base->EndRef == armObjId))
            roadConPathDelete(road, id, 1);
    }
}

void roadObjRebuildJuncDepends(tRoad* road)
{
    if (road == nullptr || road->Junctions.Slots == nullptr)
        return;
    /* roadObjAddDepend skips ids out of range or empty and keeps a pair once. */
    for (int i = 0; i < road->Junctions.nSlots; ++i) {
        const tRoadJunction* j = road->Junctions.Slots[i];
        if (j == nullptr)
            continue;
        for (int k = 0; j->RefLines != nullptr && k < j->nRefLineSlots; ++k) {
            const tRoadRefLine* rl = j->RefLines[k];
            if (rl == nullptr)
                continue;
            /* What the line rests on at its ends, as adding it records outside a file read:
             * arms, and the aligned points and paths a connection curve starts and ends at. */
            for (const int ref : {rl->StartRef, rl->EndRef})
                if (ref >= 0)
                    roadObjAddDepend(road, ref, rl->ObjId);
        }
        for (const int id : conPathIds(j)) {
            const tRoadConPath* cp = roadConPathOf(road, id);
            if (cp != nullptr && cp->OwnCurve != nullptr)
                roadObjAddDepend(road, cp->OwnCurve->ObjId, id);
        }
    }
}

void roadJunctionVisitLinesFixedBy(tRoad* road, const tRoadLink* link, int refObjId,
                                   tRoadUpdVisit visit, void* ctx)
{
    if (road == nullptr || link == nullptr || refObjId < 0)
        return;
    for (int e = 0; e < 2; ++e) {
        if (e == 1 && link->End[1].Junc == link->End[0].Junc)
            break;   /* both ends at one junction */
        const tRoadJunction* j = roadJunctionGet(road, link->End[e].Junc);
        for (int k = 0; j != nullptr && j->RefLines != nullptr && k < j->nRefLineSlots; ++k) {
            const tRoadRefLine* rl = j->RefLines[k];
            if (rl != nullptr && (rl->StartRef == refObjId || rl->EndRef == refObjId))
                visit(ctx, rl->ObjId, PHASE_5);
        }
    }
}
