/*
 * Traffic object road coupling: the layer between the traffic motion and the road library. It
 * evaluates an object's route or dynamic path at (s, t) or at a global point into one common
 * record, applies a result to the object (road coordinates, lanes, junction data, smoothed road
 * frame), does both for the road under an object after its move, extends dynamic paths by
 * random choice at branchings and ends manoeuvre lists.
 *
 * Every object has its own evaluation handle and random generator; all of this runs in the main
 * thread's traffic step (and in the start thread while the traffic is placed). Nothing here
 * allocates or logs.
 */
#include "traffic/TrafficInt.h"

#include "numerics/Vec3.h"
#include "records/EnvRecord.h"
#include "traffic/Lights.h"
#include "road/Road.h"
/* The path records' successor connections and weights: read in place, since the public queries
 * copy them into new arrays, which the per-cycle extension must not do. */
#include "road/eval/roadEval.h"
#include "road/eval/roadPath.h"
#include "road/eval/roadRoute.h"
#include "road/eval/RoadSensorLanes.h"
#include "route/RouteUtils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

const tRU_Route* Traffic_RouteOf(const tTrafficPathSel& sel)
{
    const tRU_Route2DynPath* h = sel.DynPath;
    if (h != nullptr && h->Route != nullptr && h->RouteObjId == sel.RouteObjId && sel.RouteObjId >= 0 && Env.Road)
        return h->Route;
    return RouteUtils_GetRoute(sel.RouteObjId);
}

namespace {

constexpr double DynPathAhead = 200;    /* m, the extension keeps this much path ahead */
constexpr double NoTurnRest = 50;       /* m, beyond the last connection a link path continues */
constexpr int MaxCandidates = 100;

void copy3(const double* a, double* b)
{
    b[0] = a[0];
    b[1] = a[1];
    b[2] = a[2];
}

/* The fields both route evaluations give, in their common names. */
template <class tOut> void copyCommon(const tOut& ro, tTrafficRoadEval* out)
{
    out->P[0] = ro.x;
    out->P[1] = ro.y;
    out->P[2] = ro.z;
    copy3(ro.Normal, out->Normal);
    copy3(ro.Long, out->Long);
    copy3(ro.Lat, out->Lat);
    out->s = ro.s;
    out->t = ro.t;
    out->Border[0] = ro.Border[0];
    out->Border[1] = ro.Border[1];
    out->Curv = ro.Curv;
    out->VCurv = ro.VCurv;
    out->Friction = ro.Friction;
    out->Grade = ro.Grade;
    out->Slope = ro.Slope;
}

using vec3::cross;

void normalise(double v[3])
{
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (n > 0)
        for (int k = 0; k < 3; k++)
            v[k] /= n;
}

void fromLaneInfo(const tRoadLaneInfo& in, tRoadLaneLayout* out)
{
    out->nLeft = in.nLeft;
    out->nRight = in.nRight;
    out->LaneIdx = in.LaneIdx;
    out->LaneSide = in.LaneSide;
    for (int k = 0; k < ROAD_EVAL_MAX_LANES; k++) {
        out->Left[k] = {in.Left[k].Width, in.Left[k].t, in.Left[k].Type, -1};
        out->Right[k] = {in.Right[k].Width, in.Right[k].t, in.Right[k].Type, -1};
    }
}

/* A lane layout's head and its entries within its counts. */
void copyLayout(const tRoadLaneLayout& in, tRoadLaneLayout* out)
{
    std::memcpy(static_cast<void*>(out), &in, offsetof(tRoadLaneLayout, Left));
    const int nl = std::clamp<int>(in.nLeft, 0, ROAD_EVAL_MAX_LANES);
    const int nr = std::clamp<int>(in.nRight, 0, ROAD_EVAL_MAX_LANES);
    std::copy_n(in.Left, nl, out->Left);
    std::copy_n(in.Right, nr, out->Right);
}

int evalDynPath(tTrafficPathSel* sel, tRoadEvalHandle* h, int mode, const tTrafficRoadEval* in,
                tTrafficRoadEval* out)
{
    const int n = sel->nDynPath;
    if (n < 1) {
        std::memset(out, 0, sizeof *out);
        return -7;   /* no path to evaluate: as for a path that does not exist */
    }
    tRoadPathEvalIn pin{};
    pin.s = in->s;
    pin.t = in->t;
    pin.x = in->P[0];
    pin.y = in->P[1];
    pin.z = in->P[2];
    pin.pathId = sel->DynPathIds[0];
    pin.nextPathId = n >= 2 ? sel->DynPathIds[1] : -1;
    /* The road fills po but its lane layout, which it writes straight into out's (the entries
     * past the layout's counts left as they were) where it succeeds, and the success fills the
     * rest of out: neither record (1.7 kB each, most of it the lane entries) is cleared before,
     * and every reader of a layout reads it by its counts. */
    tRoadPathEvalOut po;
    int rv = roadPathEvalByCounts(h, mode, &pin, &po, &out->Lanes);
    if (rv != 0 && n > 2) {
        pin.pathId = sel->DynPathIds[2];
        pin.nextPathId = n > 3 ? sel->DynPathIds[3] : -1;
        rv = roadPathEvalByCounts(h, mode, &pin, &po, &out->Lanes);
    }
    if (rv != 0) {
        std::memset(out, 0, sizeof *out);
        return rv;
    }
    out->P[0] = po.x;
    out->P[1] = po.y;
    out->P[2] = po.z;
    copy3(po.normal, out->Normal);
    copy3(po.lonDir, out->Long);
    copy3(po.latDir, out->Lat);
    out->s = po.pathS;
    out->t = po.pathT;
    out->RefOffset = po.pathOffset;
    out->Border[0] = po.widthLeft;
    out->Border[1] = po.widthRight;
    out->Curv = po.curvature;
    out->VCurv = po.vertCurv;
    out->Friction = po.friction;
    out->Grade = po.grade;
    out->Slope = po.slope;
    out->s2nextJunc = po.distAhead;
    out->s2lastJunc = po.distBack;
    out->onJunction = po.onJunction;
    out->LinkObjId = po.linkObjId;
    out->JuncObjId = po.juncObjId;
    out->nextJuncObjId = po.nextJuncObjId;
    out->Class = po.Class;
    out->Elem = po.path;
    return 0;
}

/* s of a closed route brought into 0..L by whole lengths; a huge s costs no loop of its size. */
double wrapClosed(double s, double L)
{
    if (!(L > 0) || !(s > L) || !std::isfinite(s))
        return s;
    s -= L * (std::ceil(s / L) - 1);
    while (s > L)
        s -= L;
    return s;
}

int evalRoute(tTrafficPathSel* sel, tRoadEvalHandle* h, int mode, int ext, const tTrafficRoadEval* in,
              tTrafficRoadEval* out)
{
    tRoadRouteEvalIn rin{};
    rin.s = in->s;
    rin.t = in->t;
    rin.x = in->P[0];
    rin.y = in->P[1];
    rin.z = in->P[2];
    if (mode == 0) {
        const tRU_Route* r = Traffic_RouteOf(*sel);
        if (RouteUtils_IsClosed(r))
            rin.s = wrapClosed(rin.s, RouteUtils_GetLength(r));
    }
    if (ext) {
        /* filled but the lane entries past the counts where it succeeds, and out likewise: the
         * success writes every field of it */
        tRoadRouteEvalExtOut ro;
        const int rv = roadRouteEvalExtByCounts(h, mode, &rin, &ro);
        if (rv != 0) {
            std::memset(out, 0, sizeof *out);
            return rv;
        }
        copyCommon(ro, out);
        out->RefOffset = ro.PathOffset;
        out->s2nextJunc = ro.DistToLinkEnd;
        out->s2lastJunc = ro.DistFromLinkStart;
        out->onJunction = ro.OnJunction;
        out->LinkObjId = ro.LinkObjId;
        out->JuncObjId = ro.JuncObjId;
        out->nextJuncObjId = ro.NextJuncObjId;
        out->Class = ro.Class;
        copyLayout(ro.Lanes, &out->Lanes);
        out->Elem = ro.Path;
        return 0;
    }
    std::memset(out, 0, sizeof *out);   /* the plain evaluation leaves the junction fields */
    tRoadRouteEvalOut ro{};
    const int rv = RoadRouteEval(h, nullptr, mode, &rin, &ro);
    if (rv != 0)
        return rv;
    copyCommon(ro, out);
    out->Class = ro.Class;
    fromLaneInfo(ro.Lanes, &out->Lanes);
    return 0;
}

/* The branching weight of a path: its first kept parameter. */
double weightOf(const tRoadPath* p)
{
    return p ? p->Param[0] : 0;
}

/* Traffic_PathEval's body: inline in it and in the road under an object after its move, which
 * evaluates every update. */
inline int pathEvalIn(tTrafficPathSel* sel, tRoadEvalHandle* handle, int mode, int ext, const tTrafficRoadEval* in,
                      tTrafficRoadEval* out)
{
    /* in may be out: keep the input before the result is cleared */
    const tTrafficRoadEval* src = in;
    tTrafficRoadEval inCopy;
    if (in == out) {
        inCopy.s = in->s;
        inCopy.t = in->t;
        copy3(in->P, inCopy.P);
        src = &inCopy;
    }
    tRoadEvalHandle* h = handle ? handle : sel->Handle;
    if (sel->PathMode == 2)
        return evalDynPath(sel, h, mode, src, out);
    return evalRoute(sel, h, mode, ext, src, out);
}

/* The road frame of a result, smoothed over distance where the object asks for it. */
void applyRoadFrame(const tTrafficObj* obj, tTrafficObjPriv* priv, const tTrafficRoadEval* res)
{
    const tTrafficMotion* m = priv->Motion;
    double* F = priv->RoadFr;
    double lon[3], n[3], lat[3];
    copy3(res->Long, lon);
    copy3(res->Normal, n);
    copy3(res->Lat, lat);
    if (m && m->Smooth_xuv.Active) {
        /* filtered over distance: a standing object keeps its frame */
        const double k = m->DistStep > 1e-6 ? roadEvalFMin(1.0, m->DistStep * m->Smooth_xuv.inv_s_filter) : 0;
        for (int c = 0; c < 3; c++) {
            lon[c] = F[3 * c] + k * (res->Long[c] - F[3 * c]);
            n[c] = F[3 * c + 2] + k * (res->Normal[c] - F[3 * c + 2]);
        }
        normalise(lon);
        normalise(n);
        cross(n, lon, lat);
        normalise(lat);
        cross(lat, n, lon);
    }
    if (obj->MotionKind == TrfMotion_Pedestrian) {
        n[0] = n[1] = 0;
        n[2] = 1;
        cross(n, lon, lat);
        normalise(lat);
        cross(lat, n, lon);
    }
    for (int r = 0; r < 3; r++) {
        F[3 * r] = lon[r];
        F[3 * r + 1] = lat[r];
        F[3 * r + 2] = n[r];
    }
}

/* Traffic_ApplyRoadEval's body, inline likewise (the frame above is a call of its own, which
 * keeps this small enough for it). */
inline int applyRoadEval(tTrafficObj* obj, tTrafficObjPriv* priv, const tTrafficRoadEval* res)
{
    tTrafficPathSel& sel = priv->PathSel;
    if (sel.RouteObjId >= 0) {
        const tRU_Route* r = Traffic_RouteOf(sel);
        if (!RouteUtils_IsClosed(r) && std::fabs(res->s - obj->sRoad) > 0.5 * RouteUtils_GetLength(r))
            return -1;
    }
    tTrafficMotion* m = priv->Motion;
    obj->sRoad = res->s;
    obj->t2Ref = sel.PathMode == 1 ? res->t : res->t + res->RefOffset;
    if (m) {
        m->Q.CoM_sRoad = res->s;
        m->Q.CoM_tRoad = res->t;
        m->Curv = res->Curv;
        m->Friction = res->Friction;
    }
    RoadSensor_EvalLaneLayout(&res->Lanes, &obj->LaneAct, &obj->LaneOnLeft, &obj->LaneOnRight);
    obj->LaneIdx = res->Lanes.LaneIdx;
    obj->LinkObjId = res->LinkObjId;
    obj->onJunction = res->onJunction;
    obj->JuncObjId = res->JuncObjId;
    obj->nextJuncObjId = res->nextJuncObjId;
    obj->s2nextJunc = res->s2nextJunc;
    obj->s2lastJunc = res->s2lastJunc;
    sel.CurElem = res->Elem;
    sel.nGSCalls = Traffic_GetGSCalls(sel.Handle);
    copy3(res->Long, sel.xRoad);
    applyRoadFrame(obj, priv, res);
    return 0;
}

} // namespace

int Traffic_PathEval(tTrafficPathSel* sel, tRoadEvalHandle* handle, int mode, int ext, const tTrafficRoadEval* in,
                     tTrafficRoadEval* out)
{
    return pathEvalIn(sel, handle, mode, ext, in, out);
}

int Traffic_PathEvalExt(tTrafficPathSel* sel, int mode, const tTrafficRoadEval* in, tTrafficRoadEval* out)
{
    return Traffic_PathEval(sel, nullptr, mode, 1, in, out);
}

int Traffic_GetGSCalls(const tRoadEvalHandle* handle)
{
    int nEval = 0, nGlobal = 0;
    if (traffic.CalcGlobalSearchCalls && handle && RoadEvalGetStats(handle, &nEval, &nGlobal) == 0)
        return nGlobal;
    return 0;
}

int Traffic_ApplyRoadEval(tTrafficObj* obj, tTrafficObjPriv* priv, const tTrafficRoadEval* res)
{
    return applyRoadEval(obj, priv, res);
}

/* Steps 1 to 3 after every move: distance, the road under the centre of mass, its height. */
int Traffic_RoadUnder(tTrafficObj* obj, tTrafficObjPriv* priv, double delta)
{
    tTrafficMotion& m = *priv->Motion;
    obj->Distance += delta;
    m.DistStep = delta;
    /* one record as input (its point, s and t) and result, which the evaluation fills whole:
     * none of its 1.7 kB is cleared before */
    tTrafficRoadEval res;
    const double* ez = m.Axes + 6;
    for (int k = 0; k < 3; k++)
        res.P[k] = m.CoM[0][k] - priv->hc * ez[k];
    res.s = obj->sRoad;
    res.t = 0;
    const double z = res.P[2];
    if (pathEvalIn(&priv->PathSel, nullptr, 1, 1, &res, &res) != 0)
        return -1;
    if (applyRoadEval(obj, priv, &res) != 0)
        return -1;
    m.CoM[0][2] += res.P[2] - z;
    m.CoM[1][2] = m.CoM[0][2];
    return 0;
}

void Traffic_DynPathExtend(tTrafficObj* obj, tTrafficObjPriv* priv)
{
    tTrafficPathSel& sel = priv->PathSel;
    if (sel.nDynPath < 1)
        return;
    const bool left = sel.CurElem && sel.CurElem->ObjId != sel.DynPathIds[0] && sel.nDynPath > 1;
    if (left) {
        for (int k = 1; k < sel.nDynPath; k++) {
            sel.DynPathIds[k - 1] = sel.DynPathIds[k];
            sel.DynPathLen[k - 1] = sel.DynPathLen[k];
            sel.DynPathEntry[k - 1] = sel.DynPathEntry[k];
            sel.DynPathExit[k - 1] = sel.DynPathExit[k];
        }
        sel.nDynPath--;
        sel.DynPathIds[sel.nDynPath] = 0;
        sel.DynPathLen[sel.nDynPath] = 0;
        sel.sLeave = sel.DynPathExit[0];
    }
    /* the path ahead is summed only for an extension (its element lengths lie in lines an
     * update reads for nothing else) */
    if (!sel.RandCont || sel.Stop || !Env.Road)
        return;
    double D = left ? 0 : sel.sLeave - obj->sRoad;
    for (int k = left ? 0 : 1; k < sel.nDynPath; k++)
        D += sel.DynPathLen[k];

    struct tCand {
        const tRoadPath* Path;
        double W;
    } cand[MaxCandidates];
    while (sel.nDynPath <= TRAFFIC_MAX_DYNPATH - 1 && D < DynPathAhead) {
        const int n = sel.nDynPath;
        const tRoadPath* last = RoadGetPath(Env.Road, sel.DynPathIds[n - 1]);
        if (!last)
            return;
        int nc = 0;
        double lastConn = 0;
        const double from = n == 1 ? obj->sRoad + sel.LookAhead : -1e99;
        for (int k = 0; k < last->Succ.n && nc < MaxCandidates; k++) {
            const tRoadPathConn& c = last->Succ.Items[k];
            if (!c.Path || !(weightOf(c.Path) > 0))
                continue;
            if (c.s >= 0 && (c.s < from || c.s < sel.DynPathEntry[n - 1]))
                continue;
            cand[nc++] = {c.Path, weightOf(c.Path)};
            if (c.s > lastConn)
                lastConn = c.s;
        }
        const bool onLink = RoadGetObjectType(Env.Road, last->ParentId) == OT_Link;
        if (onLink && nc < MaxCandidates && weightOf(last) > 0 && (nc > 0 || last->Length - lastConn > NoTurnRest))
            cand[nc++] = {nullptr, weightOf(last)};
        if (nc == 0)
            return;
        double sum = 0;
        for (int k = 0; k < nc; k++)
            sum += cand[k].W;
        const double u = Rand_Next(&priv->Rand) / 2147483647.0;
        int pick = nc - 1;
        if (u <= 0) {
            pick = 0;
        } else if (u < 1) {
            double cum = 0;
            for (int k = 0; k < nc; k++) {
                cum += cand[k].W / sum;
                if (cum >= u) {
                    pick = k;
                    break;
                }
            }
        }
        if (!cand[pick].Path) {
            sel.Stop = 1;
            return;
        }
        const int newId = cand[pick].Path->ObjId;
        const int prevId = n >= 2 ? sel.DynPathIds[n - 2] : -1;
        double en = 0, ex = 0, len = 0;
        if (RouteUtils_GetElemEntryExit(sel.DynPathIds[n - 1], prevId, newId, &en, &ex, &len) != 0)
            return;
        D += len - sel.DynPathLen[n - 1];
        sel.DynPathLen[n - 1] = len;
        sel.DynPathExit[n - 1] = ex;
        if (n == 1)
            sel.sLeave = ex;
        if (RouteUtils_GetElemEntryExit(newId, sel.DynPathIds[n - 1], -1, &en, &ex, &len) != 0)
            return;
        sel.DynPathIds[n] = newId;
        sel.DynPathEntry[n] = en;
        sel.DynPathExit[n] = ex;
        sel.DynPathLen[n] = len;
        sel.nDynPath = n + 1;
        D += len;
    }
}

void Traffic_ManEnd(tTrafficObj* obj, tTrafficObjPriv* priv, int hide)
{
    tTrafficMotion* m = priv->Motion;
    obj->LongAcc = 0;
    if (m) {
        m->v = 0;
        m->vLat = m->aLat = 0;
        tTrafficKinSnap& s = m->Snap[0];
        copy3(obj->t, s.t);
        copy3(obj->v_0, s.v_0);
        copy3(obj->a_0, s.a_0);
        copy3(obj->v_1, s.v_1);
        copy3(obj->a_1, s.a_1);
        copy3(obj->r, s.r);
        copy3(obj->rv, s.rv);
        copy3(obj->omega_0, s.omega_0);
    }
    const int treat = m ? m->TreatAtEnd : TrfTreatAtEnd_Hide;
    if (hide || treat == TrfTreatAtEnd_Hide) {
        obj->State = TrfState_Hidden;
        obj->LongVel = obj->LatVel = 0;
        priv->PathVel = priv->LatVel = 0;
        obj->t[2] -= 1000;
    } else if (treat == TrfTreatAtEnd_FreezePos) {
        obj->LongVel = obj->LatVel = 0;
        priv->PathVel = priv->LatVel = 0;
        if (m && (obj->MotionKind == TrfMotion_Course || obj->MotionKind == TrfMotion_Pedestrian))
            obj->tRoad = m->Q.CoM_tRoad;
    }
    if (priv->Lights) {
        Lights_SetIndicator(priv->Lights, 0);
        Lights_SetBrake(priv->Lights, 0);
        Lights_SetReverse(priv->Lights, 0);
    }
}
