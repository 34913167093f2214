/*
 * The autonomous driver's targets: which participants on the horizon lie in the own corridor,
 * which of them overlap the object (collisions), the two nearest to follow and the queue before
 * a traffic light; and the merge logic's caps.
 *
 * A candidate's visible corners are placed on the horizon by their road data: a corner on a
 * link by its distance to the link's end between the two preview points that bracket it, a
 * corner on a junction by its mapping onto the path the horizon takes there. A corner's road
 * data are evaluated at most once per cycle (its Valid flag).
 */
#include "traffic/AutoDrv.h"

#include "records/EnvRecord.h"
#include "traffic/TrfFollow.h"
#include "road/Road.h"
#include "road/eval/roadEval.h"
#include "road/eval/roadPath.h"
#include "road/geometry/roadJunction.h"
#include "records/VehicleRecord.h"
#include "traffic/RouteUtils.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double NoCap = 11;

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
    /* A rectangle's points lie within its diagonal ra (rb) of its rear centre Q: two whose
     * circles lie apart (1 m to spare against rounding) have no point inside the other. The
     * test's bound 3 (ra^2 + rb^2 + 1) >= (ra + rb + 1)^2 needs no root; the few more pairs it
     * lets through get the same answer from the point tests. */
    const double ra2 = a.Length * a.Length + a.HalfWidth * a.HalfWidth;
    const double rb2 = b.Length * b.Length + b.HalfWidth * b.HalfWidth;
    const double dx = a.Q[0] - b.Q[0], dy = a.Q[1] - b.Q[1], dz = a.Q[2] - b.Q[2];
    if (dx * dx + dy * dy + dz * dz > 3 * (ra2 + rb2 + 1))
        return false;
    for (int k = 0; k < a.nPnts; k++)
        if (inside(a.Pnt[k].P, b))
            return true;
    for (int k = 0; k < b.nPnts; k++)
        if (inside(b.Pnt[k].P, a))
            return true;
    return false;
}

/* Corner k mapped onto path pathId: from the drivers' mappings of this cycle, else evaluated on
 * the path at the corner and kept; NULL for a failed evaluation or a full cache. */
const tTrafficBoundDrvPath* onPath(tTrafficBoundInfo& b, int k, int pathId)
{
    tTrafficBoundPathCache& c = b.OnPath[k];
    if (pathId < 0 || c.Drv == nullptr)
        return nullptr;
    for (int i = 0; i < c.nDrv; i++)
        if (c.Drv[i].PathObjId == pathId)
            return &c.Drv[i];
    const auto& p = b.Pnt[k];
    if (c.nDrv >= TRAFFIC_MAX_DRVPATHS || p.Handle == nullptr)
        return nullptr;
    tRoadPathEvalIn in{};
    in.x = p.P[0];
    in.y = p.P[1];
    in.z = p.P[2];
    in.pathId = pathId;
    in.nextPathId = -1;
    tRoadPathEvalOut out{};
    if (RoadPathEval(p.Handle, nullptr, 2, &in, &out) != 0)
        return nullptr;
    c.Drv[c.nDrv] = {pathId, out.pathT, out.pathS};
    return &c.Drv[c.nDrv++];
}

/* Where a visible corner with road data lies on the horizon: its distance along the horizon
 * from the own position (*along) and its lateral offset from the horizon's path, left positive
 * in the horizon's direction (*lat); false when its link or junction is not on the horizon, it
 * lies past the horizon's end on the horizon's last link, or its mapping onto the horizon's
 * path at a junction fails. */
bool place(const tTrfDetect& r, tTrafficBoundInfo& b, int k, const tEHorizon& eh, double* along, double* lat)
{
    const tEHorizonReq& q = r.Req;
    const tEHorizonPoints& P = *q.Pts;
    const int n = q.nPoints;
    const auto& rd = b.Pnt[k].Road;
    /* the index of id among the horizon's nIds ids, nIds when it is none of them */
    const auto indexOf = [](const int32_t* ids, int nIds, int id) {
        int e = 0;
        while (e < nIds && ids[e] != id)
            e++;
        return e;
    };
    if (rd.OnJunction) {
        /* the corner mapped onto the path the horizon takes through the junction */
        const int e = indexOf(r.JuncIds, r.nJuncs, rd.JuncObjId);
        if (e == r.nJuncs || n < 1)
            return false;
        const int f = r.JuncFirstPoint[e];
        const tTrafficBoundDrvPath* m = onPath(b, k, P.PathId[f]);
        if (m == nullptr)
            return false;
        if (f == 0) {
            const double s0 = eh.Mode == EHorizon_Path ? P.s[0] : RouteUtils_Route2LocalS(eh.RouteId, P.s[0]);
            *along = m->s + EHorizon_Ds(&q, 0) - s0;
        } else {
            *along = EHorizon_Ds(&q, f - 1) + P.DistToNextJunc[f - 1] + m->s;
        }
        *lat = m->t;
        return true;
    }
    /* on a link: its distance to the link's end in the horizon's direction, bracketed by the
     * preview points' distances to that end (which fall by the spacing from point to point) */
    const int e = indexOf(r.LinkIds, r.nLinks, rd.LinkObjId);
    if (e == r.nLinks || n < 1)
        return false;
    const int f = r.LinkFirstPoint[e], l = r.LinkLastPoint[e];
    const int dir = P.Dir[f];
    const double pos = rd.DirSign == dir ? rd.s2nextJunc : rd.s2lastJunc;
    const double* D = P.DistToNextJunc;
    int i = f;
    if (l == n - 1) {
        if (pos < D[n - 1])
            return false;   /* beyond the horizon's end */
        i = std::clamp(f + static_cast<int>((D[f] - pos) / eh.Spacing) - 1, f, std::max(f, n - 2));
    }
    /* the last point on the link before the corner (the first one when none is) */
    while (i > f && !(D[i] > pos))
        i--;
    while (i + 1 <= l && D[i + 1] > pos)
        i++;
    double tPath = P.t[i];
    if (i + 1 <= l && D[i] > D[i + 1]) {
        const double w = std::clamp((D[i] - pos) / (D[i] - D[i + 1]), 0.0, 1.0);
        tPath = P.t[i] + w * (P.t[i + 1] - P.t[i]);
    }
    *along = EHorizon_Ds(&q, i) + (D[i] - pos);
    *lat = dir * rd.t - tPath;
    return true;
}

/* The road data of a visible corner once per cycle; false off road. */
bool cornerRoad(tTrafficBoundInfo& b, int k)
{
    auto& p = b.Pnt[k];
    if (!p.Valid) {
        p.Valid = 1;
        p.RoadFound = 0;
        /* The point's place, class and element alone, without the frame, the heading's sign or
         * the lane: the targets read a point's distances to its link's ends only as those to
         * the end ahead and behind in a direction of their own, which either pair gives, so
         * they are taken along increasing s, from the same ends as the driving direction's. */
        tRoadEvalPlace out;
        if (p.Handle && roadEvalPlace(p.Handle, nullptr, p.P, &out) == 0 && out.Class == 1) {
            const tRoadEvalHandle& h = *p.Handle;
            const tRoadLink* link = h.Junction == nullptr ? h.Link : nullptr;
            p.Road.s = out.s;
            p.Road.t = out.t;
            p.Road.LinkObjId = out.LinkObjId;
            p.Road.JuncObjId = h.Junction != nullptr ? h.Junction->ObjId : out.JuncObjId;
            p.Road.LaneId = -1;
            p.Road.OnJunction = out.OnJunction;
            p.Road.DirSign = 1;
            p.Road.s2nextJunc = link != nullptr ? roadEvalLinkS(link, 1) - out.s : 0;
            p.Road.s2lastJunc = link != nullptr ? out.s - roadEvalLinkS(link, 0) : 0;
            p.RoadFound = 1;
            /* the drivers' mappings hold as long as the road data, and only a point on a
             * junction has them read: on a link their record's line is left alone */
            if (p.Road.OnJunction)
                b.OnPath[k].nDrv = 0;
        }
    }
    return p.RoadFound != 0;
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

namespace {

/* The participant of a traffic index (nObjs: the ego vehicle): its dynamic path, road data,
 * speed and extent about its road position. */
struct Part {
    const int32_t* ids = nullptr;
    int n = 0;
    tDynPathWalk* walk = nullptr;   /* the walk kept for its path, NULL none */
    double s2last = 0, s2next = 0;
    double tRoad = 0;
    double v = 0;
    double front = 0, rear = 0;   /* m, road position to the front and rear ends */
    bool valid = false;
};

Part participant(int idx)
{
    Part q;
    if (idx >= Traffic.nObjs) {
        const tTrafficEgoPart& e = traffic.Ego[0];
        q.ids = e.DynPathIds;
        q.n = e.nDynPathIds;
        q.s2last = Vehicle.Road.s2lastJunc;
        q.s2next = Vehicle.Road.s2nextJunc;
        q.tRoad = Vehicle.tRoad;
        q.v = Vehicle.v;
        q.rear = -e.xRear;
        q.front = e.Length - q.rear;
        q.valid = true;
        return q;
    }
    const tTrafficObj& o = traffic.Objs[idx];
    tTrafficObjPriv& p = traffic.ObjsPriv[idx];
    q.ids = p.PathSel.DynPathIds;
    q.walk = &p.PathSel.Walk;
    q.n = p.PathSel.nDynPath;
    q.s2last = o.s2lastJunc;
    q.s2next = o.s2nextJunc;
    q.tRoad = o.tRoad;
    q.v = o.LongVel;
    q.front = p.CoM2Front;
    q.rear = p.Fr12CoM;
    q.valid = p.PathSel.PathMode != 1;
    return q;
}

int parentOf(tRoad* road, int pathId, bool* onJunc)
{
    const tRoadPath* rp = roadPathGetCommon(road, pathId);
    const int parent = rp ? rp->ParentId : -1;
    *onJunc = parent >= 0 && RoadGetObjectType(road, parent) == OT_Junction;
    return parent;
}

/* The walk along a dynamic path: every element it searches, in order, with the running
 * distance there (w whole; the searches below stop at the first element that answers). */
void walkDynPath(const int32_t* ids, int n, tDynPathWalk& w)
{
    tRoad* road = Env.Road;
    w.nVisits = 0;
    const auto visit = [&](int k, double run) {
        bool onJ = false;
        const int link = parentOf(road, ids[k], &onJ);
        w.Visit[w.nVisits++] = {k, link, RoadGetPathDir(road, ids[k]), run};
    };
    double run = 0;
    int nLinks = 0, nJuncs = 0;
    bool leftLink = false;
    int prevParent = -1;
    for (int k = 0; k < n; k++) {
        bool onJ = false;
        const int parent = parentOf(road, ids[k], &onJ);
        if (k == 0) {
            prevParent = parent;
            if (onJ) {
                nJuncs = 1;
                continue;
            }
            nLinks = 1;
            visit(k, run);
            continue;
        }
        if (parent == prevParent) {
            if (!onJ)
                visit(k, run);
            continue;
        }
        const tRoadPath* pred = roadPathGetCommon(road, ids[k - 1]);
        run += pred ? pred->Length : 0;
        bool predOnJ = false;
        parentOf(road, ids[k - 1], &predOnJ);
        if (!predOnJ && !leftLink) {
            double back = 0, ahead = 0;
            if (RoadGetPathDistances(road, ids[k - 1], 0, &back, &ahead) == 0)
                run += back;
            leftLink = true;
        }
        prevParent = parent;
        if (onJ) {
            if (nLinks > 3 || nJuncs > 0)
                return;
            nJuncs++;
            continue;
        }
        if (nLinks + 1 >= 4 || nJuncs > 1)
            return;
        nLinks++;
        visit(k, run);
    }
}

/* The walk of ids (n of them, clamped) on the current road into w. */
[[gnu::noinline]] const tDynPathWalk& walkInto(tDynPathWalk& w, const int32_t* ids, int n)
{
    w.Road = Env.Road;
    w.n = n;
    std::copy(ids, ids + n, w.Ids);
    walkDynPath(ids, n, w);
    w.nPoints = 0;
    for (int v = 0; v < w.nVisits; v++) {
        int np = 0;
        Traffic_LaneChangePoints(w.Visit[v].Link, w.Visit[v].Dir, &np);
        w.nPoints += np;
    }
    return w;
}

/* memo when it walked ids (n of them, clamped) on the current road, else NULL. Inline: the
 * driver asks it several times a step, and the memo's few ids compare in a loop cheaper than a
 * call. */
inline const tDynPathWalk* kept(const tDynPathWalk* memo, const int32_t* ids, int n)
{
    if (!memo || memo->Road != Env.Road || memo->n != n)
        return nullptr;
    int k = 0;
    while (k < n && ids[k] == memo->Ids[k])
        k++;
    return k == n ? memo : nullptr;
}

/* The walk of ids on the current road: memo's when it walked the same path, else walked into
 * memo (or into local without one). */
inline const tDynPathWalk& walked(tDynPathWalk* memo, const int32_t* ids, int n, tDynPathWalk& local)
{
    n = std::clamp(n, 0, static_cast<int>(TRAFFIC_MAX_DYNPATH));
    if (const tDynPathWalk* w = kept(memo, ids, n))
        return *w;
    return walkInto(memo ? *memo : local, ids, n);
}

/* The first lane-change point along walk w (of ids) at or past the offset whose entry for the
 * visited element matches the key (-1 any); see AutoDrv_FindLaneChangePoint. */
[[gnu::noinline]] const tLaneChangePoint* pointAlong(const tDynPathWalk& w, double s2last, double s2next,
                                                     const int32_t* ids, double offset, int key, int* entry,
                                                     double* dist)
{
    for (int v = 0; v < w.nVisits; v++) {
        const int k = w.Visit[v].k;
        if (k == 0 && offset > 0 && s2next < offset)
            continue;
        const double from = k == 0 ? std::max(s2last + offset, 0.0) : -1e300;
        int np = 0;
        const tLaneChangePoint* pts = Traffic_LaneChangePoints(w.Visit[v].Link, w.Visit[v].Dir, &np);
        for (int j = 0; j < np; j++) {
            if (pts[j].Pos < from)
                continue;
            for (int e = 0; e < pts[j].nEntries; e++) {
                if (pts[j].E[e].PathObjId != ids[k] || (key >= 0 && pts[j].E[e].Continues != key))
                    continue;
                *entry = e;
                *dist = w.Visit[v].Run + pts[j].Pos - s2last;
                return &pts[j];
            }
        }
    }
    return nullptr;
}

/* The search on a path not walked before: walked first (into memo, or a walk of its own). */
[[gnu::noinline]] const tLaneChangePoint* walkAndFind(tDynPathWalk* memo, double s2last, double s2next,
                                                      const int32_t* ids, int n, double offset, int key,
                                                      int* entry, double* dist)
{
    tDynPathWalk local;
    const tDynPathWalk& w = walkInto(memo ? *memo : local, ids, n);
    return w.nPoints == 0 ? nullptr : pointAlong(w, s2last, s2next, ids, offset, key, entry, dist);
}

/* AutoDrv_FindLaneChangePoint, inline for the driver's own searches of every update: a kept
 * walk without points answers at once, and most paths meet none. */
inline const tLaneChangePoint* findPoint(tDynPathWalk* memo, double s2last, double s2next, const int32_t* ids,
                                         int n, double offset, int key, int* entry, double* dist)
{
    n = std::clamp(n, 0, static_cast<int>(TRAFFIC_MAX_DYNPATH));
    if (const tDynPathWalk* w = kept(memo, ids, n))
        return w->nPoints == 0 ? nullptr : pointAlong(*w, s2last, s2next, ids, offset, key, entry, dist);
    return walkAndFind(memo, s2last, s2next, ids, n, offset, key, entry, dist);
}

} // namespace

const tLaneChangePoint* AutoDrv_FindLaneChangePoint(tDynPathWalk* memo, double s2last, double s2next,
                                                    const int32_t* ids, int n, double offset, int key, int* entry,
                                                    double* dist)
{
    return findPoint(memo, s2last, s2next, ids, n, offset, key, entry, dist);
}

double AutoDrv_DistAlongDynPath(tDynPathWalk* memo, double s2last, const int32_t* ids, int n, double pos,
                                int pathId)
{
    tRoad* road = Env.Road;
    bool onJ = false;
    const int link = parentOf(road, pathId, &onJ);
    if (onJ || link < 0)
        return -1;
    tDynPathWalk local;
    const tDynPathWalk& w = walked(memo, ids, n, local);
    for (int v = 0; v < w.nVisits; v++)
        if (w.Visit[v].Link == link)
            return w.Visit[v].Run + pos - s2last;
    return -1;
}

namespace {

/* A participant's distance along its dynamic path to the point where its lane joins: -1e300
 * when its lane does not continue there. */
double distToPoint(const Part& q, const tLaneChangePoint* pt)
{
    int e = -1;
    double x = 0;
    if (!q.valid || AutoDrv_FindLaneChangePoint(q.walk, q.s2last, q.s2next, q.ids, q.n, -50, 1, &e, &x) != pt)
        return -1e300;
    return AutoDrv_DistAlongDynPath(q.walk, q.s2last, q.ids, q.n, pt->Pos, pt->E[e].PathObjId);
}

} // namespace

double AutoDrv_TargetsAhead(tTrafficObj* obj, tTrafficObjPriv* priv, tAutoDrv* d)
{
    tTrfDetect& r = *TrfDetect;
    d->Follow.nTargets = 0;
    d->TrgId = -1;
    d->dDist = -1;
    const tTrafficBoundInfo* own = priv->BoundInfo;
    const double corr = 0.5 + d->Cautious / 2;
    /* read once: every corner's place needs them */
    const tEHorizon* const horizon = d->Horizon;
    const double front = priv->CoM2Front, tRoad = obj->tRoad;
    struct {
        int idx;
        double dist;
        double len;
    } tg[2];
    int nt = 0;
    double queue = 0;
    /* where another lane joins the own one within range */
    const tTrafficPathSel& sel = priv->PathSel;
    const tLaneChangePoint* join = nullptr;
    int joinEntry = -1;
    if (d->ModeMask != 0 && sel.nDynPath > 0 && sel.PathMode != 1 && std::fabs(obj->tRoad) <= 2 &&
        d->CollisionWithId < 0) {
        double dist = 0;
        join = findPoint(&priv->PathSel.Walk, obj->s2lastJunc, obj->s2nextJunc, sel.DynPathIds, sel.nDynPath,
                         priv->CoM2Front, 1, &joinEntry, &dist);
        if (join && !(d->range >= dist - (join->Pos - join->E[joinEntry].ZoneStart) - priv->CoM2Front))
            join = nullptr;
    }
    const tTrfDetectCand* const cand = r.Cand;
    const int nCand = r.nCand;
    for (int c = 0; c < nCand; c++) {
        tTrafficBoundInfo& b = *cand[c].Bound;
        const int idx = cand[c].Idx;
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
        /* a candidate whose lane joins the own one at that point */
        int joinLink = -1, joinDir = 0;
        double joinZone = 0;
        if (join) {
            const Part q = participant(idx);
            int e = -1;
            double x = 0;
            if (q.valid && std::fabs(q.tRoad) <= 2 &&
                AutoDrv_FindLaneChangePoint(q.walk, q.s2last, q.s2next, q.ids, q.n, 0, -1, &e, &x) == join && e != joinEntry) {
                bool onJ = false;
                joinLink = parentOf(Env.Road, join->E[e].PathObjId, &onJ);
                joinDir = RoadGetPathDir(Env.Road, join->E[e].PathObjId);
                joinZone = join->E[e].ZoneStart;
            }
        }
        bool mergingIn = false;
        /* visible corners: the edge detection on the record's corners */
        const double* const corner[4] = {b.Pnt[0].P, b.Pnt[1].P, b.Pnt[2].P, b.Pnt[3].P};
        tTrafficEdgeVis vis{};
        Traffic_EdgeDetectBox(traffic.EdgeDetectOpt, d->Front, corner, b.ex, b.ey, b.Length, 2 * b.HalfWidth, b.nPnts,
                              &vis);
        /* the corners placed first, then their nearest and lateral extent taken in the same
         * order: no running value is kept across a corner's road evaluation */
        double placedDist[TRAFFIC_MAX_BOUNDPNTS], placedOff[TRAFFIC_MAX_BOUNDPNTS];
        int nPlaced = 0;
        const int nPnts = b.nPnts;
        for (int k = 0; k < nPnts; k++) {
            double along = 0, lat = 0;
            if (vis.n[k] <= 0 || !cornerRoad(b, k) || !place(r, b, k, *horizon, &along, &lat))
                continue;
            const auto& rd = b.Pnt[k].Road;
            if (!rd.OnJunction && rd.LinkObjId == joinLink &&
                (rd.DirSign == joinDir ? rd.s2lastJunc : rd.s2nextJunc) >= joinZone)
                mergingIn = true;
            placedDist[nPlaced] = along - front;
            placedOff[nPlaced] = lat - tRoad;
            nPlaced++;
        }
        double nearAll = 1e300, nearAhead = 1e300, latMax = -1e300, latMin = 1e300;
        bool anyAhead = false;
        for (int j = 0; j < nPlaced; j++) {
            const double dist = placedDist[j], off = placedOff[j];
            nearAll = std::min(nearAll, dist);
            if (dist > 0) {
                anyAhead = true;
                nearAhead = std::min(nearAhead, dist);
                latMax = std::max(latMax, off);
                latMin = std::min(latMin, off);
            }
        }
        double dist;
        if (mergingIn) {
            dist = std::max(0.01, std::min(nearAhead, nearAll));
        } else {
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
            dist = nearAhead;
        }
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

void AutoDrv_GapWindow(tAutoDrv* d, tMergeGap* g, const tMergeGap* pred, double T, double V)
{
    const double c = g->v;
    double e = c;
    if (pred && pred->e < c) {
        const double tau = 2 * (g->x - pred->x) / (pred->e + c);
        e = tau > 0 ? std::max(0.01, c + 2 * (g->x - pred->x - c * tau) / (tau * tau) * T) : c;
    }
    g->e = e;
    const double move = (c + e) / 2 * T;
    g->x -= move;
    g->xh -= move;
    g->xf -= move;
    g->xhf -= move;
    g->xr -= move;
    g->xhr -= move;
    tTrfFollowSlot* slot = &d->Follow;
    const double ep = std::max(e, 0.0);
    double l = TrfFollow_GetDesiredDist(nullptr, slot, 1, ep, std::min(ep, V));
    if (l < 0)
        l = 1.5 * e + 2 + 4 * std::max(0.0, e - V);
    const double front = std::min(l, e + 2 + e * e / 8) * d->Cautious + 1;
    g->xf -= front;
    g->xhf -= front;
    double r = TrfFollow_GetDesiredDist(nullptr, slot, d->Cautious, e, e);
    if (r < 0)
        r = 1.5 * d->Cautious * e + 2;
    g->xr += r;
    g->xhr += r;
}

double AutoDrv_Merge(tTrafficObj* obj, tTrafficObjPriv* priv, tAutoDrv* d)
{
    const auto reset = [d]() {
        d->PathOL.s2Ref = 0;
        d->PathOL.vTrgRef = 0;
        d->PathOL.State = 0;
        d->PathOL.TrgId = -1;
        d->nGap = 0;
        return NoCap;
    };
    const tTrafficPathSel& sel = priv->PathSel;
    if (d->ModeMask == 0 || sel.nDynPath <= 0 || sel.PathMode == 1 || std::fabs(obj->tRoad) > 2 ||
        d->CollisionWithId >= 0)
        return reset();
    if (d->PathOL.State >= 3)
        return NoCap;
    const double front = priv->CoM2Front, v = obj->LongVel;
    const int own = obj->ObjNo;
    const auto targetOutsideGaps = [d](double dd) {
        if (!(d->TrgId >= 0 && dd > d->dDist))
            return false;
        if (d->nGap == 0)
            return true;
        for (int k = 0; k < d->nGap; k++)
            if (d->GapIds[k] == d->TrgId)
                return false;
        return true;
    };
    /* 1. where the own lane ends */
    if (d->PathOL.State == 0) {
        int entry = -1;
        double dist = 0;
        const tLaneChangePoint* pt = findPoint(&priv->PathSel.Walk, obj->s2lastJunc, obj->s2nextJunc, sel.DynPathIds,
                                               sel.nDynPath, front, 0, &entry, &dist);
        if (pt == nullptr)
            return reset();
        const double dd = dist - front - (pt->Pos - pt->E[entry].ZoneStart);
        if (!(d->range >= dd))
            return reset();
        d->MergePoint = pt;
        d->MergeEntry = entry;
        if (targetOutsideGaps(dd) || (d->Follow.dDist2TL > 0 && d->Follow.dDist2TL < dd))
            return reset();
        d->PathOL.State = 1;
    }
    const tLaneChangePoint* pt = d->MergePoint;
    if (pt == nullptr)
        return reset();
    const auto& ent = pt->E[d->MergeEntry];
    const double h = pt->Pos - ent.ZoneStart;
    tTrafficMotion* m = priv->Motion;

    /* 9. inside the zone */
    if (d->PathOL.State == 2) {
        const double toPt = AutoDrv_DistAlongDynPath(&priv->PathSel.Walk, obj->s2lastJunc, sel.DynPathIds, sel.nDynPath, pt->Pos,
                                                     ent.PathObjId);
        d->PathOL.s2Ref = toPt + priv->Fr12CoM;
        if (toPt < 0 || d->PathOL.s2Ref < 0) {
            if (m)
                m->MergeReq = 0;
            return reset();
        }
        if (d->PathOL.TrgId < 0)
            return (d->PathOL.vTrgRef * d->PathOL.vTrgRef - v * v) / (2 * std::max(d->PathOL.s2Ref, 0.01));
        if (d->PathOL.TrgId != d->TrgId) {
            const Part t = participant(d->PathOL.TrgId);
            const double E = distToPoint(t, pt);
            if (E > -1e299) {
                const double g = d->PathOL.s2Ref - obj->Length - (E + t.rear);
                if (g >= 0)
                    AutoDrv_SetFollowTarget(d, d->PathOL.TrgId, g);
            }
        }
        return NoCap;
    }

    /* 2. towards the zone */
    d->PathOL.vTrgRef = pt->vLimit > 0 ? std::min(d->DesrSpd, pt->vLimit) : d->DesrSpd;
    const double toZone = AutoDrv_DistAlongDynPath(&priv->PathSel.Walk, obj->s2lastJunc, sel.DynPathIds, sel.nDynPath, ent.ZoneStart,
                                                   ent.PathObjId);
    const double dd = toZone - front;
    if (m && m->MergeReq == 0 && std::max(20.0, 3.6 * v * 0.7) > dd)
        m->MergeReq = ent.MergeDir;
    if (dd < 0)
        d->PathOL.State = 2;
    if (targetOutsideGaps(dd) || (d->Follow.dDist2TL > 0 && d->Follow.dDist2TL < dd))
        return reset();
    const double sToZone = obj->Length + dd;
    d->sToZone = sToZone;
    d->PathOL.s2Ref = obj->Length + dd + h;

    /* 3. gap candidates: participants whose lane joins at this point */
    tMergeGap cand[TRAFFIC_MAX_GAPCAND];
    int nc = 0;
    const auto consider = [&](int idx) {
        if (nc >= TRAFFIC_MAX_GAPCAND)
            return;
        const Part q = participant(idx);
        if (!q.valid || q.n <= 0 || std::fabs(q.tRoad) > 2)
            return;
        int e = -1;
        double x = 0;
        const tLaneChangePoint* cp = AutoDrv_FindLaneChangePoint(q.walk, q.s2last, q.s2next, q.ids, q.n, -50, 1, &e, &x);
        if (cp != pt || e == d->MergeEntry || x < -50 || x > d->PathOL.s2Ref + 100)
            return;
        cand[nc++] = {idx, cp->E[e].PathObjId, x, x - h, x - q.front, x - h - q.front, x + q.rear, x - h + q.rear, q.v,
                      q.v};
    };
    for (int i = 0; i < Traffic.nObjs; i++) {
        const tTrafficObjPriv& p = traffic.ObjsPriv[i];
        if (i == own || traffic.Objs[i].State == 0 || !p.BoundInfo || !p.Motion)
            continue;
        consider(i);
    }
    if (traffic.Ego[0].BoundInfo)
        consider(Traffic.nObjs);
    if (nc == 0) {
        d->PathOL.TrgId = -1;
        d->nGap = 0;
        return NoCap;
    }
    /* largest x first; the comparison truncates to whole metres */
    for (int k = 1; k < nc; k++) {
        const tMergeGap g = cand[k];
        int j = k - 1;
        while (j >= 0 && static_cast<int>(g.x - cand[j].x) > 0) {
            cand[j + 1] = cand[j];
            j--;
        }
        cand[j + 1] = g;
    }
    /* 4. the gap list: the first whose front passed the point, then those behind it */
    int head = nc - 1;
    for (int k = 0; k < nc; k++)
        if (cand[k].xf < 0) {
            head = k;
            break;
        }
    tMergeGap gap[10];
    int ng = 0;
    for (int k = head; k >= 0 && ng < 10; k--)
        gap[ng++] = cand[k];
    if (cand[head].xf < 0)
        d->PathOL.vTrgRef = std::min(d->PathOL.vTrgRef, std::max(0.01, cand[head].v));
    d->nGap = ng;
    for (int k = 0; k < ng; k++)
        d->GapIds[k] = gap[k].idx;

    /* 5. arrival at the zone */
    const double u = sToZone;
    double V = d->PathOL.vTrgRef, T, vArr, cap;
    if (V <= v) {
        vArr = V;
        T = 2 * u / std::max(v + V, 0.01);
        cap = NoCap;
    } else {
        const double D = u - d->LVD.tBuildUp * v;
        const auto stay = [&]() {
            d->PathOL.vTrgRef = v;
            vArr = v;
            T = u / std::max(v, 0.01);
            cap = 0;
        };
        if (D <= 0) {
            stay();
        } else {
            const double slope = 0.5 * (std::asin(std::clamp(obj->Tr2Fr0[6], -1.0, 1.0)) + pt->Slope);
            const double mu = 0.5 * ((m && m->Friction > 0 ? m->Friction : 1.0) + pt->Friction);
            const auto saved = d->LVD;
            double sum = 0;
            int np = 0;
            for (int j = 0; j <= 4; j++) {
                AutoDrv_LVDLimits(d, v + j * (V - v) / 4, slope, mu, 0, 0);
                if (d->LVD.AxMax > 0) {
                    sum += d->LVD.AxMax;
                    np++;
                }
            }
            d->LVD = saved;
            if (np == 0 || d->AxTgt <= 0) {
                stay();
            } else {
                const double c = std::min({sum / np, d->AccMax, d->AxTgt});
                const double G = (V * V - v * v) / (2 * D);
                if (G > c) {
                    d->PathOL.vTrgRef = std::sqrt(2 * D * c + v * v);
                    cap = c;
                } else {
                    cap = G;
                }
                vArr = d->PathOL.vTrgRef;
                T = 2 * D / (v + d->PathOL.vTrgRef) + d->LVD.tBuildUp;
            }
        }
    }
    /* 6. windows */
    for (int k = 0; k < ng; k++)
        AutoDrv_GapWindow(d, &gap[k], k > 0 ? &gap[k - 1] : nullptr, T, vArr);
    /* 7. the gap */
    if (gap[0].xhf >= 0) {
        d->PathOL.TrgId = -1;
        return cap;
    }
    int ch = 0;
    if (ng > 1) {
        ch = ng - 1;
        for (int j = 0; j + 1 < ng; j++) {
            const double need = gap[j].idx == d->PathOL.TrgId ? obj->Length / 2 : obj->Length;
            if (gap[j + 1].xhf >= 0 && gap[j + 1].xhf - gap[j].xhr > need) {
                ch = j;
                break;
            }
        }
    }
    if (gap[ch].xhr > 30) {
        d->PathOL.TrgId = -1;
        return -1.2 * v * v / (2 * (dd - 1));
    }
    d->PathOL.TrgId = gap[ch].idx;
    /* 8. behind or ahead of the target */
    const Part t = participant(gap[ch].idx);
    const double E = AutoDrv_DistAlongDynPath(t.walk, t.s2last, t.ids, t.n, pt->Pos, gap[ch].pathId) + t.rear;
    d->PathOL.vTrgRef = std::min(std::max(0.01, t.v), d->PathOL.vTrgRef);
    if (dd + h - E < 0) {
        double Vd = TrfFollow_GetDesiredDist(obj, &d->Follow, d->Cautious, t.v, t.v);
        if (Vd < 0)
            Vd = 1.5 * d->Cautious * t.v + 2;
        const double mu = m && m->Friction > 0 ? m->Friction : 1.0;
        const double ab = (mu + pt->Friction) * 0.9 * d->DecMax / 2;
        int giveUp = 0;
        const double c = AutoDrv_MergeGapCap(dd, h, E, Vd, t.v, v, ab, &giveUp);
        if (giveUp) {
            d->PathOL.TrgId = -1;
            d->PathOL.vTrgRef = gap[0].v;
            d->PathOL.State++;
            return cap;
        }
        return c;
    }
    AutoDrv_SetFollowTarget(d, gap[ch].idx, dd + h - E);
    return cap;
}
