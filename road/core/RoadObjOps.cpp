/*
 * The table of per-type operations. Each object type adds its row here when its file is built;
 * the wrappers below give the "not available" answer for everything a row leaves out.
 */
#include "road/core/roadObjOps.h"

namespace {

/* Areas (type 1100) live with the host: get and set go through its hooks. */
int areaGet(tRoad* road, int id, int, void* param) { return roadGetArea(road, id, param); }
int areaSet(tRoad* road, int id, int, const void* param) { return roadSetArea(road, id, param); }

constexpr tRoadObjOps Rows[] = {
    {1100, 1100, nullptr, areaGet, areaSet, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
     nullptr, nullptr, nullptr},
};

constexpr tRoadObjOps NoOps = {};

const tRoadObjOps* overrideRow = nullptr;

} // namespace

void roadObjOpsSetOverride(const tRoadObjOps* row)
{
    overrideRow = row;
}

const tRoadObjOps* roadObjOps(int type)
{
    if (overrideRow != nullptr && type >= overrideRow->TypeLo && type <= overrideRow->TypeHi)
        return overrideRow;
    for (const auto& row : Rows) {
        if (type >= row.TypeLo && type <= row.TypeHi)
            return &row;
    }
    return &NoOps;
}

int roadObjOpAdd(tRoad* road, const tRoadObjAddArgs* args)
{
    if (args == nullptr)
        return -1;
    const tRoadObjOps* ops = roadObjOps(args->Type);
    return ops->Add != nullptr ? ops->Add(road, args) : -1;
}

int roadObjOpGet(tRoad* road, int id, int type, void* param)
{
    const tRoadObjOps* ops = roadObjOps(type);
    return ops->Get != nullptr ? ops->Get(road, id, type, param) : -1;
}

int roadObjOpSet(tRoad* road, int id, int type, const void* param)
{
    const tRoadObjOps* ops = roadObjOps(type);
    return ops->Set != nullptr ? ops->Set(road, id, type, param) : -1;
}

int roadObjOpDelete(tRoad* road, int id, int type)
{
    const tRoadObjOps* ops = roadObjOps(type);
    return ops->Delete != nullptr ? ops->Delete(road, id) : -1;
}

int roadObjOpUpdate(tRoad* road, int type, tRoadObj* entry, int phase)
{
    const tRoadObjOps* ops = roadObjOps(type);
    return ops->Update != nullptr ? ops->Update(road, entry, phase) : 0;
}

void roadObjOpFree(tRoad* road, int type, tRoadObj* entry)
{
    const tRoadObjOps* ops = roadObjOps(type);
    if (ops->Free != nullptr)
        ops->Free(road, entry);
}

void roadObjOpSuccessors(tRoad* road, int type, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                         void* ctx)
{
    const tRoadObjOps* ops = roadObjOps(type);
    if (ops->Successors != nullptr && visit != nullptr)
        ops->Successors(road, x, phase, visit, ctx);
}

void roadObjOpPredecessors(tRoad* road, int type, const tRoadObj* x, int phase,
                           tRoadUpdVisit visit, void* ctx)
{
    const tRoadObjOps* ops = roadObjOps(type);
    if (ops->Predecessors != nullptr && visit != nullptr)
        ops->Predecessors(road, x, phase, visit, ctx);
}

unsigned roadObjOpDependantBits(int type)
{
    return roadObjOps(type)->DependantBits;
}

int roadObjOpMarkInstead(tRoad* road, int type, tRoadObj* x)
{
    const tRoadObjOps* ops = roadObjOps(type);
    return ops->MarkInstead != nullptr ? ops->MarkInstead(road, x) : 0;
}

int roadObjOpGeom(const tRoad* road, const tRoadObj* x, tRoadRefGeom* out)
{
    if (x == nullptr || out == nullptr)
        return -1;
    const tRoadObjOps* ops = roadObjOps(x->Type);
    return ops->Geom != nullptr ? ops->Geom(road, x, out) : -1;
}
