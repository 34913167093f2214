/*
 * The table of per-type operations. Each object type adds its row here when its file is built;
 * the wrappers below give the "not available" answer for everything a row leaves out.
 */
#include "road/geometry/roadJunction.h"
#include "road/core/roadObjOps.h"
#include "road/core/roadNodeList.h"
#include "road/core/roadSensObj.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

/* Areas (type 1100) live with the host: get and set go through its hooks. */
int areaGet(tRoad* road, int id, int, void* param) { return roadGetArea(road, id, param); }
int areaSet(tRoad* road, int id, int, const void* param) { return roadSetArea(road, id, param); }

/* The extent of a reference line, for the reference conversions: [0, length], the junction-free
 * part of its link. */
int refLineGeom(const tRoad*, const tRoadObj* x, tRoadRefGeom* g)
{
    const auto* rl = static_cast<const tRoadRefLine*>(x->Record);
    if (rl == nullptr)
        return -1;
    g->Start = 0;
    g->End = g->Length = rl->Length;
    g->Dir = 1;
    g->J0 = rl->Link != nullptr ? rl->Link->End[0].sJuncEntry[0] : 0;
    g->J1 = rl->Link != nullptr ? rl->Link->End[1].sJuncEntry[0] : rl->Length;
    g->RefLineId = rl->ObjId;
    g->LinkId = rl->Link != nullptr ? rl->Link->ObjId : -1;
    return 0;
}

/* 1D nodes take their reference object in the index argument. */
int node1DAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    return RoadAddNode1D(road, a->ParentId, static_cast<const tRoadNode1DParam*>(a->Param),
                         a->Index, a->WantedId);
}
int node1DGet(tRoad* road, int id, int, void* p)
{
    return RoadGetNode1D(road, id, static_cast<tRoadNode1DParam*>(p));
}
int node1DSet(tRoad* road, int id, int, const void* p)
{
    return RoadSetNode1D(road, id, static_cast<const tRoadNode1DParam*>(p));
}
int node2DAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    return RoadAddNode2D(road, a->ParentId, static_cast<const tRoadNode2DParam*>(a->Param),
                         a->Index, a->WantedId);
}
int node2DGet(tRoad* road, int id, int, void* p)
{
    return RoadGetNode2D(road, id, static_cast<tRoadNode2DParam*>(p));
}
int node2DSet(tRoad* road, int id, int, const void* p)
{
    return RoadSetNode2D(road, id, static_cast<const tRoadNode2DParam*>(p));
}

constexpr tRoadObjOps Rows[] = {
    {OT_ElevProfile, OT_CamberProfile, roadZProfileOpAdd, roadZProfileOpGet, roadZProfileOpSet,
     roadZProfileOpDelete, roadZProfileOpUpdate, nullptr, roadZProfileSuccessors,
     roadZProfilePredecessors, 0, nullptr, nullptr, roadZProfileNodeList, nullptr},
    {OT_Node1D, OT_Node1D, node1DAdd, node1DGet, node1DSet, RoadDeleteNode1D, roadNodeOpUpdate,
     nullptr, roadNodeSuccessors, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    {OT_Node2D, OT_Node2D, node2DAdd, node2DGet, node2DSet, RoadDeleteNode2D, roadNodeOpUpdate,
     nullptr, roadNodeSuccessors, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    /* Marking a junction marks its arms; its update becomes due through them. */
    {OT_Junction, OT_Junction, roadJunctionOpAdd, roadJunctionOpGet, roadJunctionOpSet,
     roadJunctionOpDelete, roadJunctionOpUpdate, nullptr, roadJunctionOpSuccessors,
     roadJunctionOpPredecessors,
     0x1802, roadJunctionOpMarkInstead, nullptr, nullptr, nullptr},
    {OT_JunctionArm, OT_JunctionArm, roadJunctionArmOpAdd, roadJunctionArmOpGet,
     roadJunctionArmOpSet, roadJunctionArmOpDelete, nullptr, nullptr, roadJunctionArmOpSuccessors,
     nullptr, 0x1802, nullptr, nullptr, nullptr, nullptr},
    {OT_Link, OT_Link, roadLinkOpAdd, roadLinkOpGet, roadLinkOpSet, roadLinkOpDelete,
     roadLinkOpUpdate, nullptr, roadLinkOpSuccessors, roadLinkOpPredecessors, 0x1802, nullptr,
     roadLinkOpGeom, nullptr, nullptr},
    {OT_RefLine, OT_RefLine, roadRefLineOpAdd, roadRefLineOpGet, roadRefLineOpSet,
     roadRefLineOpDelete, roadRefLineOpUpdate, nullptr,
     roadUpdRefLineSuccessors, roadUpdRefLinePredecessors, 0x18002, nullptr, refLineGeom, nullptr,
     nullptr},
    {OT_Segment, OT_Segment, roadSegOpAdd, roadSegOpGet, roadSegOpSet, roadSegOpDelete, nullptr,
     nullptr, roadSegOpSuccessors, roadSegOpPredecessors, 0x4000, nullptr, roadSegOpGeom,
     nullptr, nullptr},
    {OT_LaneSection, OT_LaneSection, roadLaneSectionOpAdd, roadLaneSectionOpGet,
     roadLaneSectionOpSet, roadLaneSectionOpDelete, roadLaneSectionOpUpdate, nullptr,
     roadLaneSectionOpSuccessors, roadLaneSectionOpPredecessors, 0x2000, nullptr,
     roadLaneSectionOpGeom, nullptr, nullptr},
    {OT_Lane, OT_Lane, roadLaneOpAdd, roadLaneOpGet, roadLaneOpSet, roadLaneOpDelete, nullptr,
     nullptr, roadLanePartOpSuccessors, roadLanePartOpPredecessors, 0, nullptr,
     roadLaneSectionOpGeom, roadLaneNodeList, nullptr},
    {OT_LatOffset, OT_LatOffset, roadLatOffsetOpAdd, roadLatOffsetOpGet, roadLatOffsetOpSet,
     roadLatOffsetOpDelete, nullptr, nullptr, roadLanePartOpSuccessors,
     roadLanePartOpPredecessors, 0, nullptr,
     nullptr, roadLatOffsetNodeList, nullptr},
    {OT_ARP, OT_ARP, nullptr, nullptr, nullptr, nullptr, roadARPOpUpdate, nullptr,
     roadARPOpSuccessors, roadARPOpPredecessors, 0, nullptr, nullptr, nullptr, nullptr},
    /* Paths are deleted by their tables (roadPathsDeleteAll) before the registry goes. */
    {OT_LanePath, OT_ConPath, roadPathOpAdd, roadPathOpGet, roadPathOpSet, roadPathOpDelete,
     roadPathOpUpdate, nullptr, roadUpdPathSuccessors, roadUpdPathPredecessors, 0, nullptr,
     roadPathOpGeom, roadPathNode1DList,
     nullptr},
    {OT_UserPathNode, OT_UserPathNode, roadPathNodeOpAdd, roadPathNodeOpGet, roadPathNodeOpSet,
     roadPathNodeOpDelete, nullptr, nullptr, roadNodeSuccessors, nullptr, 0, nullptr, nullptr,
     nullptr, nullptr},
    {OT_BumpBeam, OT_BumpWave, roadBumpOpAdd, roadBumpOpGet, roadBumpOpSet, roadBumpOpDelete,
     roadBumpOpUpdate, roadBumpOpFree, roadBumpOpSuccessors, roadBumpOpPredecessors, 0, nullptr,
     nullptr, nullptr, roadBumpOpSPlace},
    /* Markers: the numbers between the groups are no marker types. */
#define KS_MARKER_ROW(lo, hi)                                                                   \
    {lo, hi, roadMarkerOpAdd, roadMarkerOpGet, roadMarkerOpSet, roadMarkerOpDelete,            \
     roadMarkerOpUpdate, roadMarkerOpFree, roadMarkerOpSuccessors, roadMarkerOpPredecessors,   \
     0x10100000, nullptr, nullptr, nullptr, roadMarkerOpSPlace}
    KS_MARKER_ROW(OT_MarkerDrvSpeed, OT_MarkerDrvPylon),
    KS_MARKER_ROW(OT_MarkerDrivManCmd, OT_MarkerDrivManTrigger),
    KS_MARKER_ROW(OT_MarkerEnvWind, OT_MarkerEnvWind),
    KS_MARKER_ROW(OT_MarkerUser, OT_MarkerUser),
#undef KS_MARKER_ROW
    /* Scene objects (signs and lights are placed by their mount) and traffic-light controls.
     * Both free their records themselves: scene objects with their reference line's lists,
     * controls before the registry goes. */
#define KS_SCENE_ROW(lo, hi)                                                                    \
    {lo, hi, roadSensObjOpAdd, roadSensObjOpGet, roadSensObjOpSet, roadSensObjOpDelete,         \
     roadSensObjOpUpdate, nullptr, roadSensObjOpSuccessors, roadSensObjOpPredecessors, \
     0, nullptr, nullptr, nullptr, roadSensObjOpSPlace}
    KS_SCENE_ROW(OT_Mount, OT_Tunnel),
    KS_SCENE_ROW(OT_TreeStrip, OT_RoadSurface),
#undef KS_SCENE_ROW
    {OT_Control, OT_Control, roadTrfLightCtrlOpAdd, roadTrfLightCtrlOpGet, roadTrfLightCtrlOpSet,
     roadTrfLightCtrlOpDelete, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
     nullptr},
    {OT_BgImage, OT_BgImage, roadBgImageOpAdd, roadBgImageOpGet, roadBgImageOpSet,
     roadBgImageOpDelete, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
     nullptr},
    {1100, 1100, nullptr, areaGet, areaSet, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
     nullptr, nullptr, nullptr, nullptr},
};

constexpr tRoadObjOps NoOps = {};

constexpr int MostType = [] {
    int most = 0;
    for (const auto& row : Rows)
        most = std::max(most, row.TypeHi);
    return most;
}();

/* The row of every type (the first row that holds it), made when the program is built: the
 * scheduler asks for one per object and phase. */
constexpr std::array<const tRoadObjOps*, MostType + 1> ByType = [] {
    std::array<const tRoadObjOps*, MostType + 1> v{};
    v.fill(&NoOps);
    for (auto it = std::rbegin(Rows); it != std::rend(Rows); ++it)
        for (int t = std::max(it->TypeLo, 0); t <= it->TypeHi; ++t)
            v[static_cast<size_t>(t)] = &*it;
    return v;
}();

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
    return type >= 0 && type <= MostType ? ByType[static_cast<size_t>(type)] : &NoOps;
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

int roadObjOpSPlace(tRoad* road, tRoadObj* x, tRoadObjSPlace* out)
{
    if (out == nullptr)
        return -1;
    *out = {};
    if (x == nullptr)
        return -1;
    const tRoadObjOps* ops = roadObjOps(x->Type);
    return ops->SPlace != nullptr ? ops->SPlace(road, x, out) : -1;
}
