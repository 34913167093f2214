/*
 * Boundary points of traffic objects, the ego vehicle and its trailers: their update from the
 * object pose, the envelope summary, the cached mapping of one point onto a path, and which
 * points an observer sees (edge detection).
 *
 * The points meet the road once, at the first update; later updates only move them, so lane
 * sorting costs no road search per cycle. A standing object (below 0.1 m/s) keeps everything.
 *
 * Threads: the options and records are made in the test-run start thread; updates and queries
 * run in the main thread's cycle.
 */
#include "traffic/Traffic.h"
#include "numerics/Vec3.h"
#include "traffic/TrafficInt.h"
#include "traffic/AutoDrv.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "traffic/EnvObjKind.h"
#include "params/InfoAccess.h"
#include "road/Road.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr double DegToRad = 3.14159265358979323846 / 180.0;

using vec3::dot;

/* The boundary record of an object id and, for traffic objects, the object. */
tTrafficBoundInfo* boundOf(int objId, int* trafficIdx)
{
    *trafficIdx = -1;
    if (objId < 0)
        return nullptr;
    int kind = -1;
    const int k = Env_GetObjKind(objId, &kind);
    if (k < 0)
        return nullptr;
    if (kind == 3) {
        const int i = Traffic_GetIdxByObjId(objId);
        if (i < 0)
            return nullptr;
        *trafficIdx = i;
        return traffic.ObjsPriv[i].BoundInfo;
    }
    if (kind == 1)
        return traffic.Ego[0].BoundInfo;
    if (kind == 2 && k >= 0 && k < 2)
        return traffic.Ego[1 + k].BoundInfo;
    return nullptr;
}

} // namespace

tTrafficEdgeDetectOpt* Traffic_EdgeDetectOptNew(const char* prefix)
{
    auto* o = static_cast<tTrafficEdgeDetectOpt*>(std::calloc(1, sizeof(tTrafficEdgeDetectOpt)));
    if (!o)
        return nullptr;
    const std::string k = std::string(prefix ? prefix : "Traffic") + ".EdgeDetectOpt.";
    tInfo* sp = SimCore.SimParam;
    tInfo* tr = SimCore.TestRunInf;
    int active = iGetIntDef(sp, (k + "Active").c_str(), 1);
    double aspect = iGetDoubleDef(sp, (k + "AspectAngle").c_str(), 20);
    double ratio = iGetDoubleDef(sp, (k + "Dim2DistRatio").c_str(), 0.05);
    active = iGetIntDef(tr, (k + "Active").c_str(), active);
    aspect = iGetDoubleDef(tr, (k + "AspectAngle").c_str(), aspect);
    ratio = iGetDoubleDef(tr, (k + "Dim2DistRatio").c_str(), ratio);
    o->Active = active;
    o->Dim2DistRatio2 = ratio * ratio;
    o->TanAspect = std::tan(aspect * DegToRad);
    o->TanAspectCompl = std::tan((90 - aspect) * DegToRad);
    return o;
}

void Traffic_EdgeDetectOptDelete(tTrafficEdgeDetectOpt* opt)
{
    std::free(opt);
}

/* Every point meets the road once, along the road's direction (read nowhere else, so it is
 * taken here only). */
void Traffic_BoundFirst(tTrafficBoundInfo* b, const double xRoad[3])
{
    b->RoadDir[0] = xRoad ? xRoad[0] : b->ex[0];
    b->RoadDir[1] = xRoad ? xRoad[1] : b->ex[1];
    for (int k = 0; k < b->nPnts; k++) {
        auto& p = b->Pnt[k];
        p.Valid = 1;
        p.RoadFound = 0;
        if (!p.Handle)
            continue;
        tRoadGeoEvalExtIn in{p.P[0], p.P[1], p.P[2], b->RoadDir[0], b->RoadDir[1]};
        tRoadGeoEvalExtOut out{};
        if (RoadGeoEvalExt(p.Handle, nullptr, &in, &out) == 0 && out.Class == 1) {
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
    b->Init = 1;
}

int Traffic_GetObjEnvelope(tTrafficObjEnvelope* env)
{
    if (!env)
        return -1;
    int idx = -1;
    const tTrafficBoundInfo* b = boundOf(env->ObjId, &idx);
    if (!b)
        return -1;
    env->nPnts = b->nPnts;
    for (int k = 0; k < 6; k++) {
        env->Pnt[k].Handle = k < b->nPnts ? b->Pnt[k].Handle : nullptr;
        env->Pnt[k].x = k < b->nPnts ? b->Pnt[k].P[0] : 0;
        env->Pnt[k].y = k < b->nPnts ? b->Pnt[k].P[1] : 0;
        env->Pnt[k].z = k < b->nPnts ? b->Pnt[k].P[2] : 0;
    }
    env->Length = b->Length;
    env->Width = 2 * b->HalfWidth;
    env->Height = b->Height;
    env->Radius = b->Radius;
    if (idx >= 0) {
        const double f = traffic.ObjsPriv[idx].Fr12CoM;
        env->CoM2Front = b->Length - f;
        env->Rear2CoM = f;
    } else {
        /* the vehicle body's centre of mass lies between the skin's ends */
        env->Rear2CoM = b->Length / 2;
        env->CoM2Front = b->Length - env->Rear2CoM;
    }
    std::memcpy(env->Q, b->Q, sizeof env->Q);
    std::memcpy(env->ex, b->ex, sizeof env->ex);
    std::memcpy(env->ey, b->ey, sizeof env->ey);
    return 0;
}

int Traffic_GetObjEnvelopePath(tTrafficEnvelopePath* q)
{
    if (!q || q->ObjId < 0 || q->PathObjId < 0 || q->PntIdx < 0 || q->PntIdx > 5 || !(q->MaxDist > 0))
        return -1;
    int idx = -1;
    tTrafficBoundInfo* b = boundOf(q->ObjId, &idx);
    if (!b || q->PntIdx >= b->nPnts)
        return -1;
    const auto& p = b->Pnt[q->PntIdx];
    tTrafficBoundPathCache& c = b->OnPath[q->PntIdx];
    if (c.n > 0) {
        double d2 = 0;
        for (int k = 0; k < 3; k++)
            d2 += (p.P[k] - c.Pos[k]) * (p.P[k] - c.Pos[k]);
        if (d2 > q->MaxDist * q->MaxDist) {
            c.n = 0;
            std::memcpy(c.Pos, p.P, sizeof c.Pos);
        }
    } else {
        std::memcpy(c.Pos, p.P, sizeof c.Pos);
    }
    auto give = [q](const tTrafficBoundPntPath& e) {
        q->OutPathObjId = e.PathObjId;
        q->ObjType = e.ObjType;
        q->LaneId = e.LaneId;
        q->RoadId = e.RoadId;
        q->LaneLayout = e.LaneLayout;
        q->s = e.s;
        q->t = e.t;
        q->RefOffset = e.RefOffset;
        std::memcpy(q->Long, e.Long, sizeof q->Long);
        std::memcpy(q->Lat, e.Lat, sizeof q->Lat);
    };
    for (int k = 0; k < c.n; k++)
        if (c.OnPath[k].PathObjId == q->PathObjId || (q->AltPathObjId >= 0 && c.OnPath[k].PathObjId == q->AltPathObjId)) {
            give(c.OnPath[k]);
            return 0;
        }
    if (!p.Handle)
        return -1;
    tRoadPathEvalIn in{};
    in.x = c.Pos[0];
    in.y = c.Pos[1];
    in.z = c.Pos[2];
    in.pathId = q->PathObjId;
    in.nextPathId = q->AltPathObjId;
    tRoadPathEvalOut out{};
    if (RoadPathEval(p.Handle, nullptr, 2, &in, &out) != 0)
        return -1;
    tTrafficBoundPntPath e{};
    e.PathObjId = q->PathObjId;
    e.ObjType = RoadGetObjectType(Env.Road, q->PathObjId);
    e.LaneId = e.ObjType == 1002 ? out.lanes.LaneId : -1;
    e.RoadId = out.linkObjId;
    e.LaneLayout = out.lanes.LaneIdx;
    e.s = out.pathS;
    e.t = out.pathT;
    e.RefOffset = out.pathOffset;
    std::memcpy(e.Long, out.lonDir, sizeof e.Long);
    std::memcpy(e.Lat, out.latDir, sizeof e.Lat);
    if (c.n < traffic.nPathMax)
        c.OnPath[c.n++] = e;
    give(e);
    return 0;
}

int Traffic_EdgeDetect(const tTrafficEdgeDetectOpt* opt, const double v[3], const tTrafficObjEnvelope* env,
                       tTrafficEdgeVis* vis)
{
    const double* P[4] = {&env->Pnt[0].x, &env->Pnt[1].x, &env->Pnt[2].x, &env->Pnt[3].x};
    Traffic_EdgeDetectBox(opt, v, P, env->ex, env->ey, env->Length, env->Width, env->nPnts, vis);
    return 0;
}

void Traffic_EdgeDetectBox(const tTrafficEdgeDetectOpt* opt, const double v[3], const double* const P[4],
                           const double ex[3], const double ey[3], double length, double width, int nPnts,
                           tTrafficEdgeVis* vis)
{
    for (int& n : vis->n)
        n = 0;
    /* The sides rear, left, front, right; side s runs through corner s, and its outward normal is
     * -ex, ey, ex, -ey: the observer's offset along it is a dot product with the axis, negated for
     * the rear and the right (a negation is exact, so no normal is built). */
    const double* const axis[4] = {ex, ey, ex, ey};
    const auto outward = [&](int side, const double d[3]) {
        const double a = dot(d, axis[side]);
        return side == 0 || side == 3 ? -a : a;
    };
    double off[4]; /* the observer's offset from side s along its normal, taken from corner s */
    for (int s = 0; s < 4; s++) {
        const double* Pk = P[s];
        const double d[3] = {v[0] - Pk[0], v[1] - Pk[1], v[2] - Pk[2]};
        off[s] = outward(s, d);
        if (off[s] >= 0) {
            vis->n[s]++;
            vis->n[(s + 1) % 4]++;
        }
    }
    if (nPnts == 4 && opt && opt->Active) {
        /* corner k joins side k (its offset already taken from corner k) and side k - 1 */
        for (int k = 0; k < 4; k++) {
            if (vis->n[k] != 2)
                continue;
            const double d[3] = {v[0] - P[k][0], v[1] - P[k][1], v[2] - P[k][2]};
            const double C = off[k];
            const double D = outward((k + 3) % 4, d);
            if (C <= 0 || D / C > opt->TanAspectCompl) {
                vis->n[(k + 1) % 4] = 0;
            } else if (D <= 0 || D / C < opt->TanAspect) {
                vis->n[(k + 3) % 4] = 0;
            } else {
                const double m = length > width ? length : width;
                const double dd = dot(d, d);
                if (dd > 0 && opt->Dim2DistRatio2 > m * m / dd)
                    vis->n[k] = 0;
            }
            break;
        }
    }
    if (nPnts == 6) {
        vis->n[4] = vis->n[1];
        vis->n[5] = vis->n[3];
    }
}
