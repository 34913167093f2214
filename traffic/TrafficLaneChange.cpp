/*
 * Lane change, path change and dynamic paths: giving an object a dynamic path (an ordered list
 * of road paths it follows instead of a route), finding the lateral target of a "LaneChange"
 * (and with "new" moving the object onto the target lane's own path), and switching an object to
 * another route or dynamic path for "RouteChange" and "PathChange".
 *
 * A change that cannot be done is reported with Log (informational) and its code; the object
 * keeps, or gets back, its route or path and its lateral position. Runs in the main thread's
 * traffic step (and at parameter reading for Traffic_SetDynPath); no allocation.
 */
#include "traffic/TrafficInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "road/Road.h"
/* the parent element of a path, to tell whether two paths lie on the same road element */
#include "road/eval/roadPath.h"
#include "route/RouteUtils.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double LaneWidthMin = 0.001;   /* m, narrower lanes count as absent in relative changes */
constexpr double WidthMargin = 0.2;      /* m, a target lane is at least this much wider than the object */

/* The centre-of-mass point lowered along the road normal onto the road. */
void groundPoint(const tTrafficObj& o, const tTrafficObjPriv& p, double G[3])
{
    const double* F = p.RoadFr;
    for (int k = 0; k < 3; k++) {
        const double com = p.Motion ? p.Motion->CoM[0][k] : o.t[k] + p.Fr12CoM * o.Tr2Fr0[3 * k];
        G[k] = com - p.hc * F[3 * k + 2];
    }
}

int evalAt(tTrafficPathSel& sel, tRoadEvalHandle* h, const double P[3], double sHint, int ext, tTrafficRoadEval& out)
{
    tTrafficRoadEval in{};
    in.s = sHint;
    in.P[0] = P[0];
    in.P[1] = P[1];
    in.P[2] = P[2];
    return Traffic_PathEval(&sel, h, 2, ext, &in, &out);
}

/* The selection saved before a change, put back after a failed one. */
void restore(tTrafficObj& o, tTrafficObjPriv& p, const tTrafficPathSel& saved)
{
    tTrafficPathSel& sel = p.PathSel;
    if (saved.PathMode == 2) {
        Traffic_SetDynPath(o.ObjNo, saved.nDynPath, saved.DynPathIds, 0);
        return;
    }
    sel.PathMode = saved.PathMode;
    sel.RouteIdx = saved.RouteIdx;
    sel.RouteObjId = o.RouteObjId = saved.RouteObjId;
    RouteUtils_DynPathSetRoute(sel.DynPath, saved.RouteObjId);
    tRoadEvalHandle* hs[2] = {sel.Handle, p.Motion ? p.Motion->MarkerHandle : nullptr};
    for (tRoadEvalHandle* h : hs)
        if (h) {
            RoadResetEvalHandle(h, Env.Road);
            RoadRouteSelect(h, saved.RouteObjId, saved.PathMode == 0 ? 1 : 0);
        }
}

/* The object's road coordinates on its new route or path: 0, or the failure code of the marker
 * evaluation. */
int takeNewPath(tTrafficObj& o, tTrafficObjPriv& p, const double G[3], const tTrafficRoadEval& g, int markerCode)
{
    tTrafficMotion* m = p.Motion;
    if (!m || !m->MarkerHandle) {
        o.tRoad = g.t;
        o.sRoad = g.s;
        if (m)
            m->Q.CoM_tRoad = g.t;
        AutoDrv_SetRoute(&o, &p);
        return 0;
    }
    const double d = p.PathVel >= 0 ? m->Fr12Mar_forw : m->Fr12Mar_backw;
    double M[3];
    for (int k = 0; k < 3; k++)
        M[k] = G[k] + d * o.Tr2Fr0[3 * k];
    tTrafficRoadEval mk;
    if (evalAt(p.PathSel, m->MarkerHandle, M, g.s + d, 0, mk) != 0)
        return markerCode;
    m->Q.Marker_sRoad = mk.s;
    m->Q.Marker_tRoad = mk.t;
    o.tRoad = mk.t;
    o.sRoad = g.s;
    m->Q.CoM_tRoad = g.t;
    AutoDrv_SetRoute(&o, &p);
    return 0;
}

/* One lane of the layout. */
const tRoadLaneLayoutEntry& laneAt(const tRoadLaneLayout& L, int idx, int side)
{
    return side == 1 ? L.Right[idx] : L.Left[idx];
}

/* The target lane of a lane change: 0 with idx and side, or the code. */
int findTarget(const tTrafficObj& o, const tTrafficMan& man, const tRoadLaneLayout& L, int* idx, int* side,
               bool* stepped)
{
    const int nLeft = L.nLeft < ROAD_EVAL_MAX_LANES ? L.nLeft : ROAD_EVAL_MAX_LANES;
    const int nRight = L.nRight < ROAD_EVAL_MAX_LANES ? L.nRight : ROAD_EVAL_MAX_LANES;
    int i = L.LaneIdx, s = L.LaneSide == 1 ? 1 : 0;
    if (i < 0 || i >= (s ? nRight : nLeft))
        return -2;
    int k;
    if (!man.Lane.Abs) {
        k = man.Lane.nLanes;
    } else {
        const int N = man.Lane.LaneNo;
        const bool trgRight = man.Lane.Side == 1, objRight = s == 1;
        if (trgRight)
            k = objRight ? i - N : -(i + N + 1);
        else
            k = objRight ? i + N + 1 : N - i;
    }
    *stepped = k != 0;
    while (k != 0) {
        const bool left = k > 0;
        if (left == (s == 0)) {   /* outwards on the own side */
            if (i + 1 >= (s ? nRight : nLeft))
                return -3;
            i++;
        } else if (i > 0) {       /* inwards */
            i--;
        } else {                  /* across the centre line */
            if ((left ? nLeft : nRight) < 1)
                return -3;
            s = left ? 0 : 1;
        }
        const tRoadLaneLayoutEntry& e = laneAt(L, i, s);
        if (e.Type == 11 || e.Type == 12)
            return -4;
        if (!man.Lane.Abs && e.Width <= LaneWidthMin)
            continue;
        if (man.Lane.DrivingOnly && e.Type != 0)
            continue;
        k += left ? -1 : 1;
    }
    (void)o;
    *idx = i;
    *side = s;
    return 0;
}

} // namespace

int Traffic_SetDynPath(int i, int n, const int32_t* ids, int report)
{
    tTrafficObj& o = traffic.Objs[i];
    tTrafficPathSel& ps = traffic.ObjsPriv[i].PathSel;
    char name[40];
    std::snprintf(name, sizeof name, "Traffic object %d", i);
    if (n > TRAFFIC_MAX_DYNPATH) {
        if (report)
            LogWarnF(EC_Init, "%s: Maximum number of dynamic paths exceeded. Value is limited to %d paths.", name,
                     TRAFFIC_MAX_DYNPATH);
        n = TRAFFIC_MAX_DYNPATH;
    }
    if (n < 0)
        n = 0;
    ps.nDynPath = n;
    for (int k = 0; k < TRAFFIC_MAX_DYNPATH; k++) {
        ps.DynPathIds[k] = k < n ? ids[k] : 0;
        ps.DynPathLen[k] = ps.DynPathEntry[k] = ps.DynPathExit[k] = 0;
    }
    for (int k = 0; k < n; k++)
        if (!Env.Road || !RoadGetPath(Env.Road, ids[k])) {
            if (report)
                LogErrF(EC_Sim, "%s: Invalid dynamic path object Id %d", name, ids[k]);
            return -1;
        }
    for (int k = 0; k < n; k++) {
        double en = 0, ex = 0, len = 0;
        if (RouteUtils_GetElemEntryExit(ids[k], k > 0 ? ids[k - 1] : -1, k + 1 < n ? ids[k + 1] : -1, &en, &ex,
                                        &len) != 0) {
            if (report)
                LogErrF(EC_Sim, "%s: Invalid subsequent dynamic path object Id %d", name, ids[k + 1 < n ? k + 1 : k]);
            return -1;
        }
        ps.DynPathEntry[k] = en;
        ps.DynPathExit[k] = ex;
        ps.DynPathLen[k] = len;
    }
    ps.sLeave = ps.DynPathExit[0];
    ps.Stop = 0;
    ps.PathMode = 2;
    ps.RouteIdx = ps.RouteObjId = o.RouteObjId = -1;
    RouteUtils_DynPathReset(ps.DynPath);
    return 0;
}

double Traffic_LaneChangeTarget(tTrafficObj* obj, tTrafficObjPriv* priv, const tTrafficMan* man)
{
    tTrafficPathSel& sel = priv->PathSel;
    auto ignored = [&](int rv) {
        Log("Traffic object %d: maneuver 'LaneChange' at time=%gs ignored (rv=%d)\n", obj->ObjNo, SimCore.Time, rv);
        return obj->tRoad;
    };
    double G[3];
    groundPoint(*obj, *priv, G);
    tTrafficRoadEval g;
    if (evalAt(sel, nullptr, G, obj->sRoad, 1, g) != 0)
        return ignored(-1);
    if (g.Lanes.LaneIdx < 0)
        return ignored(-2);
    int idx = 0, side = 0;
    bool stepped = false;
    const int rv = findTarget(*obj, *man, g.Lanes, &idx, &side, &stepped);
    if (rv != 0)
        return ignored(rv);
    const tRoadLaneLayoutEntry& e = laneAt(g.Lanes, idx, side);
    if (stepped && e.Width < obj->Width + WidthMargin - 1e-9)
        return ignored(-5);
    const double offset = e.t - (sel.PathMode == 1 ? 0 : g.RefOffset);
    if (!man->Lane.NewPath)
        return offset;

    const int lp = RoadGetLanePathObjId(Env.Road, e.ObjId);
    const tRoadPath* path = lp >= 0 ? RoadGetPath(Env.Road, lp) : nullptr;
    if (!path)
        return ignored(-6);
    if (!g.Elem || g.Elem->ParentId != path->ParentId)
        return offset;
    const tTrafficPathSel saved = sel;
    const int32_t id = lp;
    int code = 0;
    tTrafficRoadEval np;
    if (Traffic_SetDynPath(obj->ObjNo, 1, &id, 0) != 0)
        code = -7;
    else if (evalAt(sel, nullptr, G, 0, 0, np) != 0)
        code = -8;
    else
        code = takeNewPath(*obj, *priv, G, np, -9);
    if (code == 0)
        return 0;
    restore(*obj, *priv, saved);
    return ignored(code);
}

int Traffic_PathChange(tTrafficObj* obj, tTrafficObjPriv* priv, const tTrafficMan* man)
{
    tTrafficPathSel& sel = priv->PathSel;
    tTrafficMotion* m = priv->Motion;
    const tTrafficPathSel saved = sel;
    auto ignored = [&](int rv, bool undo) {
        if (undo)
            restore(*obj, *priv, saved);
        Log("Traffic object %d: maneuver 'PathChange' at time=%gs ignored (rv=%d)\n", obj->ObjNo, SimCore.Time, rv);
        return 1;
    };
    if (man->Path.Mode == 2) {
        if (Traffic_SetDynPath(obj->ObjNo, man->Path.nIds, man->Path.Ids, 0) != 0)
            return ignored(-1, true);
    } else {
        if (obj->onJunction)
            return ignored(-2, false);
        if (RouteUtils_HasLinkId(man->Path.RouteObjId, obj->LinkObjId) <= 0)
            return ignored(-3, false);
        sel.PathMode = man->Path.Mode;
        sel.RouteObjId = obj->RouteObjId = man->Path.RouteObjId;
        sel.RouteIdx = man->Path.RouteIdx;
        RouteUtils_DynPathSetRoute(sel.DynPath, man->Path.RouteObjId);
        const int follow = man->Path.Mode == 0 ? 1 : 0;
        RoadResetEvalHandle(sel.Handle, Env.Road);
        if (RoadRouteSelect(sel.Handle, man->Path.RouteObjId, follow) < 0)
            return ignored(-4, true);
        if (m && m->MarkerHandle) {
            RoadResetEvalHandle(m->MarkerHandle, Env.Road);
            if (RoadRouteSelect(m->MarkerHandle, man->Path.RouteObjId, follow) < 0)
                return ignored(-5, true);
        }
    }
    double G[3];
    groundPoint(*obj, *priv, G);
    tTrafficRoadEval g;
    if (evalAt(sel, nullptr, G, obj->sRoad, 0, g) != 0)
        return ignored(-6, true);
    const double* R = obj->Tr2Fr0;
    if (g.Long[0] * R[0] + g.Long[1] * R[3] + g.Long[2] * R[6] < 0)
        return ignored(-7, true);
    const int code = takeNewPath(*obj, *priv, G, g, -8);
    if (code != 0)
        return ignored(code, true);
    return 0;
}

void Traffic_DynPathUpdateMoving(tTrafficObj* obj, tTrafficObjPriv* priv)
{
    if (std::fabs(priv->PathVel) >= 0.001)
        Traffic_DynPathExtend(obj, priv);
}
