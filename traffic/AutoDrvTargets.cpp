/*
 * The autonomous driver's targets: which participants on the horizon lie in the own corridor,
 * which of them overlap the object (collisions), the two nearest to follow and the queue before
 * a traffic light; and the merge logic's caps.
 *
 * The visible corners of a candidate are projected onto the horizon's preview polyline: the
 * distance along it gives the distance ahead, the signed offset from it the lateral position.
 * A corner's road data are evaluated at most once per cycle (its Valid flag).
 */
#include "traffic/AutoDrv.h"

#include "maneuver/Env.h"
#include "maneuver/TrfFollow.h"
#include "road/Road.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double NoCap = 11;

bool inList(const int* ids, int n, int id)
{
    for (int k = 0; k < n; k++)
        if (ids[k] == id)
            return true;
    return false;
}

/* Point P of rectangle b? */
bool inside(const double* P, const tTrafficBoundInfo& b)
{
    const double d[3] = {P[0] - b.Q[0], P[1] - b.Q[1], P[2] - b.Q[2]};
    const double x = d[0] * b.ex[0] + d[1] * b.ex[1] + d[2] * b.ex[2];
    const double y = d[0] * b.ey[0] + d[1] * b.ey[1] + d[2] * b.ey[2];
    return x > 0 && x < b.Length && std::fabs(y) < b.HalfWidth;
}

bool overlap(const tTrafficBoundInfo& a, const tTrafficBoundInfo& b)
{
    for (int k = 0; k < a.nPnts; k++)
        if (inside(a.Pnt[k].P, b))
            return true;
    for (int k = 0; k < b.nPnts; k++)
        if (inside(b.Pnt[k].P, a))
            return true;
    return false;
}

/* Distance along the preview polyline (from the own position) and signed offset (left
 * positive) of P; false when P lies beyond the polyline's ends. */
bool project(const tEHorizonReq& q, const double* P, double* along, double* lat)
{
    const int n = q.nPoints;
    if (n < 2)
        return false;
    /* the nearest of every 4th point, then the segments around it */
    constexpr int Step = 4;
    int near = 0;
    double dBest = 1e300;
    for (int k = 0; k < n; k += Step) {
        const double dx = P[0] - q.PointList[k]->x, dy = P[1] - q.PointList[k]->y;
        const double d2 = dx * dx + dy * dy;
        if (d2 < dBest) {
            dBest = d2;
            near = k;
        }
    }
    const int k0 = near - Step > 0 ? near - Step : 0;
    const int k1 = near + Step < n - 1 ? near + Step : n - 1;
    double best = 1e300;
    bool found = false;
    for (int k = k0; k < k1; k++) {
        const tEHorizonPoint* a = q.PointList[k];
        const tEHorizonPoint* b = q.PointList[k + 1];
        const double sx = b->x - a->x, sy = b->y - a->y;
        const double L2 = sx * sx + sy * sy;
        if (L2 < 1e-12)
            continue;
        const double px = P[0] - a->x, py = P[1] - a->y;
        const double u = (px * sx + py * sy) / L2;
        if ((u < 0 && k > 0) || (u > 1 && k + 2 < n))
            continue;
        const double off = (sx * py - sy * px) / std::sqrt(L2);
        if (std::fabs(off) < best) {
            best = std::fabs(off);
            *along = a->ds + u * (b->ds - a->ds);
            *lat = off;
            found = true;
        }
    }
    return found;
}

/* The road data of a visible corner once per cycle; false off road. */
bool cornerRoad(tTrafficBoundInfo& b, int k)
{
    auto& p = b.Pnt[k];
    if (!p.Valid) {
        p.Valid = 1;
        p.RoadFound = 0;
        tRoadGeoEvalExtIn in{p.P[0], p.P[1], p.P[2], b.RoadDir[0], b.RoadDir[1]};
        tRoadGeoEvalExtOut out{};
        if (p.Handle && RoadGeoEvalExt(p.Handle, nullptr, &in, &out) == 0 && out.Class == 1) {
            p.Road.s = out.s;
            p.Road.t = out.t;
            p.Road.LinkObjId = out.LinkObjId;
            p.Road.JuncObjId = out.JuncObjId;
            p.Road.LaneId = out.LaneId;
            p.Road.OnJunction = out.OnJunction;
            p.Road.DirSign = out.DirSign;
            p.Road.s2nextJunc = out.DistAhead;
            p.Road.s2lastJunc = out.DistBehind;
            p.RoadFound = 1;
        }
    }
    return p.RoadFound != 0;
}

/* Traffic index of a boundary record: the ego index for the ego vehicle and its trailers. */
int indexOf(const tTrafficBoundInfo* b)
{
    const int i = Traffic_GetIdxByObjId(b->ObjId);
    return i >= 0 ? i : Traffic.nObjs;
}

} // namespace

int AutoDrv_CollisionRule(double ownLength, const tAutoDrv* d, const tTrafficBoundInfo* own)
{
    const int idx = d->CollisionWithId;
    if (idx < 0)
        return 0;
    if (idx >= Traffic.nObjs)
        return 1;
    const tTrafficObj& c = traffic.Objs[idx];
    const tTrafficObjPriv& cp = traffic.ObjsPriv[idx];
    const tTrafficBoundInfo* cb = cp.BoundInfo;
    if (!cb || !own)
        return 0;
    if (cb->ex[0] * own->ex[0] + cb->ex[1] * own->ex[1] + cb->ex[2] * own->ex[2] < 0.7)
        return 0;
    const tTrafficMotion* m = cp.Motion;
    const bool partnerAuto = m && m->ManIdx >= 0 && m->ManIdx < m->nMan && m->Man[m->ManIdx].LongDyn == TrfMan_Long_auto;
    if (partnerAuto) {
        if (ownLength > 6)
            return 2;
        const double ahead = (cb->Q[0] - own->Q[0]) * own->ex[0] + (cb->Q[1] - own->Q[1]) * own->ex[1] +
                             (cb->Q[2] - own->Q[2]) * own->ex[2];
        if (cb->Length <= 6 && ahead <= 0)
            return 2;
        return 1;
    }
    return std::fabs(c.LongVel) < 1 ? 2 : 1;
}

void AutoDrv_SetFollowTarget(tAutoDrv* d, int idx, double dist)
{
    if (d->TrgId >= 0 && !(dist < d->dDist))
        return;
    d->Follow.nTargets = 1;
    d->TrgId = idx;
    d->dDist = dist;
    auto& t = d->Follow.Targets[0];
    t.ds = dist;
    if (idx >= Traffic.nObjs) {
        t.ObjId = ObjId_Offset[1];
        t.v = Vehicle.v;
        t.a = Vehicle.PoI_a_1[0];
    } else {
        const tTrafficObj& c = traffic.Objs[idx];
        t.ObjId = c.ObjId;
        t.v = c.LongVel;
        t.a = c.LongAcc;
    }
}

double AutoDrv_TargetsAhead(tTrafficObj* obj, tTrafficObjPriv* priv, tAutoDrv* d)
{
    tTrfDetect& r = *TrfDetect;
    d->Follow.nTargets = 0;
    d->TrgId = -1;
    d->dDist = -1;
    const tTrafficBoundInfo* own = priv->BoundInfo;
    const double corr = 0.5 + d->Cautious / 2;
    struct {
        int idx;
        double dist;
        double len;
    } tg[2];
    int nt = 0;
    double queue = 0;
    for (int c = 0; c < r.nCand; c++) {
        tTrafficBoundInfo& b = *r.Cand[c].Bound;
        const int idx = indexOf(&b);
        if (idx == d->CollisionWithId) {
            const int rule = AutoDrv_CollisionRule(obj->Length, d, own);
            if (rule == 1)
                return d->DecComf;
            if (rule == 2)
                continue;
        }
        if (own && overlap(*own, b)) {
            d->CollisionWithId = idx;
            if (idx < Traffic.nObjs && traffic.ObjsPriv[idx].AutoDrv)
                traffic.ObjsPriv[idx].AutoDrv->CollisionWithId = obj->ObjNo;
            const int rule = AutoDrv_CollisionRule(obj->Length, d, own);
            if (rule == 1)
                return d->DecComf;
            if (rule == 2)
                continue;
        }
        /* visible corners */
        tTrafficObjEnvelope env{};
        env.nPnts = b.nPnts;
        for (int k = 0; k < 4; k++) {
            env.Pnt[k].x = b.Pnt[k].P[0];
            env.Pnt[k].y = b.Pnt[k].P[1];
            env.Pnt[k].z = b.Pnt[k].P[2];
        }
        env.Length = b.Length;
        env.Width = 2 * b.HalfWidth;
        for (int q = 0; q < 3; q++) {
            env.Q[q] = b.Q[q];
            env.ex[q] = b.ex[q];
            env.ey[q] = b.ey[q];
        }
        tTrafficEdgeVis vis{};
        Traffic_EdgeDetect(traffic.EdgeDetectOpt, d->Front, &env, &vis);
        double nearAll = 1e300, nearAhead = 1e300, latMax = -1e300, latMin = 1e300;
        bool anyAhead = false;
        for (int k = 0; k < b.nPnts; k++) {
            if (vis.n[k] <= 0 || !cornerRoad(b, k))
                continue;
            const auto& rd = b.Pnt[k].Road;
            if (rd.OnJunction ? !inList(r.JuncIds, r.nJuncs, rd.JuncObjId) : !inList(r.LinkIds, r.nLinks, rd.LinkObjId))
                continue;
            double along, lat;
            if (!project(r.Req, b.Pnt[k].P, &along, &lat))
                continue;
            const double dist = along - priv->CoM2Front;
            const double off = lat - obj->tRoad;
            nearAll = std::min(nearAll, dist);
            if (dist > 0) {
                anyAhead = true;
                nearAhead = std::min(nearAhead, dist);
                latMax = std::max(latMax, off);
                latMin = std::min(latMin, off);
            }
        }
        if (!anyAhead)
            continue;
        if (latMax < -corr || latMin > corr) {
            if (idx == d->CollisionWithId) {
                const int rule = AutoDrv_CollisionRule(obj->Length, d, own);
                if (rule == 1)
                    return d->DecComf;
            }
            continue;
        }
        const double dist = nearAhead;
        if (!(dist > 0 && dist < d->DistPreview))
            continue;
        const double len = idx >= Traffic.nObjs ? traffic.Ego[0].Length : traffic.Objs[idx].Length;
        if (nt == 0 || dist < tg[0].dist) {
            tg[1] = tg[0];
            tg[0] = {idx, dist, len};
            nt = std::min(nt + 1, 2);
        } else if (nt == 1 || dist < tg[1].dist) {
            tg[1] = {idx, dist, len};
            nt = 2;
        }
        if (d->Follow.dDist2TL > 0 && dist < d->Follow.dDist2TL)
            queue += len;
    }
    if (d->Follow.dDist2TL > 0)
        d->Follow.dDist2TL = std::max(0.01, d->Follow.dDist2TL - queue);
    for (int k = 0; k < nt; k++) {
        auto& t = d->Follow.Targets[k];
        const int idx = tg[k].idx;
        t.ds = k == 0 ? tg[0].dist : tg[1].dist - tg[0].len;
        if (idx >= Traffic.nObjs) {
            t.ObjId = ObjId_Offset[1];
            t.v = Vehicle.v;
            t.a = Vehicle.PoI_a_1[0];
        } else {
            t.ObjId = traffic.Objs[idx].ObjId;
            t.v = traffic.Objs[idx].LongVel;
            t.a = traffic.Objs[idx].LongAcc;
        }
    }
    d->Follow.nTargets = nt;
    if (nt > 0) {
        d->dDist = tg[0].dist;
        d->TrgId = tg[0].idx;
    }
    return NoCap;
}

double AutoDrv_MergeGapCap(double d, double h, double E, double Vd, double vGap, double v, double ab, int* giveUp)
{
    *giveUp = 0;
    /* a standing gap target would make the time to the gap infinite */
    const double tau = (E - h + Vd) / std::max(0.01, vGap);
    const double aab = std::fabs(ab);
    if (aab > 0 && d < v * v / (2 * aab) && (tau >= v / aab || d < ab * tau * tau / 2 + v * tau)) {
        *giveUp = 1;
        return NoCap;
    }
    return 1.2 * 2 * (d - 1 - v * tau) / (tau * tau);
}

double AutoDrv_Merge(tTrafficObj*, tTrafficObjPriv*, tAutoDrv* d)
{
    /* the gap search needs the lane-change points of the road, which are not made yet */
    d->PathOL.s2Ref = 0;
    d->PathOL.vTrgRef = 0;
    d->PathOL.State = 0;
    d->PathOL.TrgId = -1;
    d->nGap = 0;
    return NoCap;
}
