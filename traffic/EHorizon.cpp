/*
 * The electronic horizon: route and path selection, the ring of preview points, the traffic
 * lights and speed limits ahead.
 *
 * The ring holds Size slots; Head..Tail (nValid points) are the points still ahead, in driving
 * order. An update first drops what lies behind the position (or clears the ring when the
 * position jumped), then evaluates new points after the last kept one until as many are valid as
 * wanted or the update's budget is used up.
 */
#include "traffic/EHorizon.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/Env.h"
#include "road/Road.h"
#include "traffic/RouteUtils.h"
#include "traffic/Traffic.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int PrepBudget = 999;       /* evaluations per update while the run is prepared */
constexpr double KeepMargin = 5;      /* m a position may lie before the kept points */
constexpr double LightSearchStep = 0.1;   /* m past a found light where the next search starts */

struct tEHorizonImpl : tEHorizon {
    std::vector<tEHorizonPoint> Ring;
    std::string Name;
    /* path mode: the element of each kept point is kept by id; positions along the request */
};

tEHorizonImpl* impl(tEHorizon* eh)
{
    return static_cast<tEHorizonImpl*>(eh);
}

void clearRing(tEHorizon* eh)
{
    eh->nValid = 0;
    eh->nElems = 0;
    eh->Head = 0;
    eh->Tail = eh->Size - 1;
}

void dropHead(tEHorizon* eh)
{
    eh->Head = (eh->Head + 1) % eh->Size;
    eh->nValid--;
}

tEHorizonPoint& pushPoint(tEHorizon* eh)
{
    eh->Tail = (eh->Tail + 1) % eh->Size;
    eh->nValid++;
    eh->nNew++;
    tEHorizonPoint& p = eh->Points[eh->Tail];
    p = tEHorizonPoint{};
    return p;
}

/* The route's index, length and loop; negative when the route is not valid. */
int routeInfo(tEHorizon* eh)
{
    if (!Env.Road)
        return -1;
    eh->RouteIdx = RoadGetRouteIdx(Env.Road, eh->RouteId);
    if (eh->RouteIdx < 0)
        return -1;
    eh->RouteLen = RoadRouteGetLengthByIdx(Env.Road, eh->RouteIdx);
    eh->Loop = RoadRouteGetLoopByIdx(Env.Road, eh->RouteIdx, nullptr, nullptr) == 1;
    if (eh->RouteLen < 0)
        return -1;
    return RoadRouteSelectByIdx(eh->Eval, eh->RouteIdx, eh->Mode == EHorizon_RouteFollow ? 1 : 0) < 0 ? -1 : 0;
}

bool routeMode(const tEHorizon* eh)
{
    return eh->Mode != EHorizon_Path;
}

/* Signed distance from a to b along a looping route, in (-L/2, L/2]. */
double loopDist(double a, double b, double L)
{
    double d = std::fmod(b - a, L);
    if (d > L / 2)
        d -= L;
    else if (d <= -L / 2)
        d += L;
    return d;
}

void fillFromRoute(const tEHorizon* eh, tEHorizonPoint& p, const tRoadRouteEvalExtOut& o)
{
    p.s = o.s;
    p.x = o.x;
    p.y = o.y;
    p.z = o.z;
    if (eh->Flags & EHORIZON_FRIC)
        p.Friction = o.Friction;
    if (eh->Flags & EHORIZON_GRADE)
        p.GradeAng = std::atan(o.Grade);
    if (eh->Flags & EHORIZON_CURV)
        p.Curv = o.Curv;
    p.LaneIdx = o.Lanes.LaneIdx;
    p.Elem = 0;
    if (eh->Flags & EHORIZON_LANES) {
        const auto& l = o.Lanes;
        const bool ok = l.LaneIdx >= 0 && l.LaneIdx < ROAD_EVAL_MAX_LANES;
        p.LaneWidth = ok ? (l.LaneSide == 0 ? l.Left[l.LaneIdx].Width : l.Right[l.LaneIdx].Width) : 0;
    }
    p.OnJunction = o.OnJunction;
    p.LinkObjId = o.LinkObjId;
    p.JuncObjId = o.OnJunction ? o.JuncObjId : -1;
    p.ElemId = o.OnJunction ? o.JuncObjId : o.LinkObjId;
    p.DistToNextJunc = o.DistToLinkEnd;
    p.DistFromLastJunc = o.DistFromLinkStart;
    p.t = o.t + (eh->Mode == EHorizon_RouteFollow ? o.PathOffset : 0);
}

void routeLights(tEHorizon* eh, tEHorizonReq* req)
{
    double s = req->S, total = 0;
    while (req->nLights < EHORIZON_MAX_LIGHTS) {
        double dist = -1;
        const int idx = TrfLight_FindNext(eh->RouteId, s, &dist);
        if (idx < 0 || dist < 0 || total + dist > eh->Length)
            break;
        total += dist;
        req->Lights[req->nLights].Idx = idx;
        req->Lights[req->nLights].ds = total;
        req->nLights++;
        s += dist + LightSearchStep;
        total += LightSearchStep;
        if (s > eh->RouteLen) {
            if (!eh->Loop)
                break;
            s -= eh->RouteLen;
        }
    }
}

void routeSpeeds(tEHorizon* eh, tEHorizonReq* req)
{
    tRoadSpeedRegion out[EHORIZON_MAX_SPEEDS];
    const int n = RoadRouteGetSpeed(eh->SpeedIter, req->S, out);
    for (int k = 0; k < n && k < EHORIZON_MAX_SPEEDS; k++) {
        double ds = out[k].s - req->S;
        if (k > 0 && ds < 0)
            ds += eh->RouteLen;   /* beyond the loop's end */
        req->SpeedReg[k].v = out[k].speed;
        req->SpeedReg[k].ds = ds;
        req->nSpeed++;
    }
}

int updateRoute(tEHorizon* eh, tEHorizonReq* req, int wanted, int budget)
{
    const double S = req->S, L = eh->RouteLen;
    if (!(S >= 0 && S <= L))
        return EHORIZON_ERR_NOTONROUTE;
    if (eh->nValid > 0) {
        const double first = eh->Points[eh->Head].s, last = eh->Points[eh->Tail].s;
        bool clear;
        if (eh->Loop)
            clear = loopDist(S, first - eh->Spacing, L) > KeepMargin || loopDist(S, last, L) < 0;
        else
            clear = S < first - eh->Spacing - KeepMargin || S > last;
        if (clear) {
            clearRing(eh);
        } else {
            while (eh->nValid > 0) {
                const double ps = eh->Points[eh->Head].s;
                const bool behind = eh->Loop ? loopDist(S, ps, L) < 0 : ps < S;
                if (!behind)
                    break;
                dropHead(eh);
            }
        }
    }
    double next = eh->nValid > 0 ? eh->Points[eh->Tail].s + eh->Spacing : S + eh->Spacing;
    tRoadRouteEvalIn in{};
    tRoadRouteEvalExtOut out{};
    while (eh->nValid < wanted && budget > 0) {
        if (next > L) {
            if (!eh->Loop || L <= 0)
                break;
            next -= L;
        }
        in.s = next;
        in.t = 0;
        if (RoadRouteEvalExt(eh->Eval, nullptr, 0, &in, &out) != 0)
            return EHORIZON_ERR_ROUTEEVAL;
        fillFromRoute(eh, pushPoint(eh), out);
        eh->Points[eh->Tail].s = next;   /* the wanted position, also across the loop's end */
        budget--;
        next += eh->Spacing;
    }
    req->nPoints = std::min(eh->nValid, wanted);
    tEHorizonPoint* const ring = eh->Points;
    tEHorizonPoint** const list = req->PointList;
    const int size = eh->Size, np = req->nPoints;
    int idx = eh->Head;
    for (int k = 0; k < np; k++) {
        tEHorizonPoint& p = ring[idx];
        p.ds = p.s - S;
        if (p.ds < 0)
            p.ds += L;
        list[k] = &p;
        if (++idx == size)
            idx = 0;
    }
    return 0;
}

/* Path mode. Kept points carry their element id and their position on it. */
int updatePath(tEHorizon* eh, tEHorizonReq* req, int wanted, int budget)
{
    const int n = req->nPath;
    if (n < 1 || n > EHORIZON_MAX_ELEMS)
        return EHORIZON_ERR_NPATH;
    double entry[EHORIZON_MAX_ELEMS], exitS[EHORIZON_MAX_ELEMS], len[EHORIZON_MAX_ELEMS];
    for (int k = 0; k < n; k++) {
        const int prev = k > 0 ? req->PathIds[k - 1] : -1, nxt = k + 1 < n ? req->PathIds[k + 1] : -1;
        if (RouteUtils_GetElemEntryExit(req->PathIds[k], prev, nxt, &entry[k], &exitS[k], &len[k]) != 0)
            return EHORIZON_ERR_ELEMPOS;
    }
    const double S = req->S;
    if (!(S >= std::min(entry[0], exitS[0]) && S <= std::max(entry[0], exitS[0])))
        return EHORIZON_ERR_NOTONPATH;
    /* the chain of this request: element positions along it */
    double chainS[EHORIZON_MAX_ELEMS];
    for (int k = 0; k < n; k++) {
        chainS[k] = k == 0 ? 0 : chainS[k - 1] + len[k - 1];
        eh->ElemIds[k] = req->PathIds[k];
        eh->ElemS[k] = chainS[k];
        eh->ElemLen[k] = len[k];
    }
    eh->nElems = n;
    const double along0 = std::fabs(S - entry[0]);   /* the position along the first element */
    const auto elemOf = [&](int id) {
        for (int k = 0; k < n; k++)
            if (req->PathIds[k] == id)
                return k;
        return -1;
    };
    /* drop points on elements no longer ahead and those behind the position */
    while (eh->nValid > 0) {
        const tEHorizonPoint& p = eh->Points[eh->Head];
        const int k = elemOf(p.ElemId);
        if (k >= 0 && !(k == 0 && p.s < along0))
            break;
        dropHead(eh);
    }
    int elem = 0;
    double local = along0 + eh->Spacing;
    if (eh->nValid > 0) {
        const tEHorizonPoint& last = eh->Points[eh->Tail];
        elem = elemOf(last.ElemId);
        if (elem < 0) {
            clearRing(eh);
            elem = 0;
        } else {
            local = last.s + eh->Spacing;
        }
    }
    tRoadPathEvalIn in{};
    tRoadPathEvalOut out;   /* the evaluation fills it whole (1.7 kB: no zeroing of our own) */
    while (eh->nValid < wanted && budget > 0) {
        while (elem < n && local > len[elem]) {
            local -= len[elem];
            elem++;
        }
        if (elem >= n)
            break;
        double pos = local;
        const double extent = std::fabs(exitS[elem] - entry[elem]);
        if (Env.Road && RoadGetObjectType(Env.Road, req->PathIds[elem]) == OT_Junction && len[elem] > 0)
            pos *= extent / len[elem];
        in.s = entry[elem] + (exitS[elem] >= entry[elem] ? pos : -pos);
        in.t = 0;
        in.pathId = req->PathIds[elem];
        in.nextPathId = elem + 1 < n ? req->PathIds[elem + 1] : -1;
        if (RoadPathEval(eh->Eval, nullptr, 0, &in, &out) != 0)
            return EHORIZON_ERR_PATHEVAL;
        tEHorizonPoint& p = pushPoint(eh);
        p.s = local;
        p.x = out.x;
        p.y = out.y;
        p.z = out.z;
        if (eh->Flags & EHORIZON_FRIC)
            p.Friction = out.friction;
        if (eh->Flags & EHORIZON_GRADE)
            p.GradeAng = std::atan(out.grade);
        if (eh->Flags & EHORIZON_CURV)
            p.Curv = out.curvature;
        p.LaneIdx = out.lanes.LaneIdx;
        p.Elem = elem;
        p.ElemId = req->PathIds[elem];
        p.OnJunction = out.onJunction;
        p.LinkObjId = out.linkObjId;
        p.JuncObjId = out.onJunction ? out.juncObjId : -1;
        p.DistToNextJunc = out.distAhead;
        p.DistFromLastJunc = out.distBack;
        p.t = out.pathT;
        budget--;
        local += eh->Spacing;
    }
    req->nPoints = std::min(eh->nValid, wanted);
    /* the points of one element come in a run: its chain position is looked up once a run */
    tEHorizonPoint* const ring = eh->Points;
    tEHorizonPoint** const list = req->PointList;
    const int size = eh->Size, np = req->nPoints;
    int idx = eh->Head, runId = 0;
    bool first = true;
    double entryS = 0;   /* m, the run's element entry along the chain */
    for (int k = 0; k < np; k++) {
        tEHorizonPoint& p = ring[idx];
        if (first || p.ElemId != runId) {
            first = false;
            runId = p.ElemId;
            entryS = chainS[std::max(elemOf(runId), 0)];
        }
        p.ds = entryS + p.s - along0;
        list[k] = &p;
        if (++idx == size)
            idx = 0;
    }
    if (Env.Road) {
        int chain[EHORIZON_MAX_ELEMS + 1];
        std::copy(req->PathIds, req->PathIds + n, chain);
        chain[n] = -1;
        const tRoadPathChainReq creq{chain, ~0, S, eh->Length};
        if (eh->Flags & EHORIZON_TRFLIGHTS) {
            tRoadPathChainStop stops[3];
            const int m = RoadGetPathChainStops(Env.Road, &creq, stops);
            for (int k = 0; k < m && req->nLights < EHORIZON_MAX_LIGHTS; k++) {
                req->Lights[req->nLights].Idx = TrfLight_GetIdxByObjId(stops[k].ctrlId);
                req->Lights[req->nLights].ds = stops[k].dist;
                req->nLights++;
            }
        }
        if (eh->Flags & EHORIZON_SPEEDLIMITS) {
            tRoadSpeedRegion sp[3];
            const int m = RoadGetPathChainSpeeds(Env.Road, &creq, sp);
            for (int k = 0; k < m && req->nSpeed < EHORIZON_MAX_SPEEDS; k++) {
                req->SpeedReg[req->nSpeed].v = sp[k].speed;
                req->SpeedReg[req->nSpeed].ds = sp[k].s;
                req->nSpeed++;
            }
        }
    }
    return 0;
}

} // namespace

tEHorizon* EHorizon_New(const tEHorizonCfg* cfg, const char* name)
{
    const char* nm = name ? name : "";
    auto failed = [nm]() -> tEHorizon* {
        LogErrF(EC_Init, "%s: failed to initialize new EHorizon struct", nm);
        return nullptr;
    };
    if (!cfg || !(cfg->Spacing > 0) || !(cfg->Length > 0) || !Env.Road)
        return failed();
    auto eh = std::make_unique<tEHorizonImpl>();
    tEHorizon& h = *eh;
    h = tEHorizon{};
    eh->Name = nm;
    const double n = std::round(cfg->Length / cfg->Spacing);   /* half away from zero */
    if (!(n + 1 <= double(EHORIZON_MAX_POINTS))) {
        LogWarnF(EC_Init, "%s: maximum number of preview points exceeded. Number is limited to %d", nm,
                 int(EHORIZON_MAX_POINTS));
        h.Size = EHORIZON_MAX_POINTS;
    } else {
        h.Size = static_cast<int32_t>(n) + 1;
    }
    h.Mode = cfg->Mode;
    h.RouteId = cfg->RouteId;
    h.Flags = cfg->Flags;
    h.MaxNewPoints = cfg->MaxNewPoints;
    h.Spacing = cfg->Spacing;
    h.Length = cfg->Length;
    h.Reselect = 1;
    eh->Ring.assign(static_cast<size_t>(h.Size), tEHorizonPoint{});
    h.Points = eh->Ring.data();
    clearRing(&h);
    const std::string owner = std::string("EHorizon ") + nm;
    h.Eval = RoadNewEvalHandle(Env.Road, 0, cfg->Flags & EHORIZON_POINTFLAGS, owner.c_str());
    if (!h.Eval)
        return failed();
    auto cleanup = [&eh]() {
        RoadDeleteEvalHandle(eh->Eval);
        if (eh->SpeedIter)
            RoadRouteDeleteSpeedIter(eh->SpeedIter);
    };
    if (routeMode(&h) && routeInfo(&h) < 0) {
        cleanup();
        return failed();
    }
    if ((h.Flags & EHORIZON_SPEEDLIMITS) && routeMode(&h)) {
        h.SpeedIter = RoadRouteNewSpeedIter(Env.Road, h.RouteId, h.Length, owner.c_str());
        if (!h.SpeedIter) {
            cleanup();
            return failed();
        }
    }
    return eh.release();
}

void EHorizon_SetRoute(tEHorizon* eh, int mode, int routeId)
{
    if (!eh)
        return;
    eh->Reselect = 1;
    eh->Mode = mode;
    eh->RouteId = routeId;
}

int EHorizon_Update(tEHorizon* eh, tEHorizonReq* req)
{
    if (!eh || !req)
        return EHORIZON_ERR_ROUTE;
    int budget = SimCore.State <= SCState_StartSim ? PrepBudget : eh->MaxNewPoints;
    eh->nNew = 0;
    req->nPoints = req->nLights = req->nSpeed = 0;
    if (eh->Reselect) {
        if (routeMode(eh)) {
            if (routeInfo(eh) < 0)
                return EHORIZON_ERR_ROUTE;
            if (eh->Flags & EHORIZON_SPEEDLIMITS) {
                if (eh->SpeedIter)
                    RoadRouteResetSpeedIter(eh->SpeedIter, eh->RouteId, eh->Length);
                else
                    eh->SpeedIter = RoadRouteNewSpeedIter(Env.Road, eh->RouteId, eh->Length, "EHorizon");
            }
        }
        clearRing(eh);
        eh->Reselect = 0;
    }
    int wanted = eh->Size;
    if (req->ReqLength > 0)
        wanted = std::min(eh->Size, static_cast<int>(std::round(req->ReqLength / eh->Spacing)) + 1);
    if (!routeMode(eh))
        return updatePath(eh, req, wanted, budget);
    if (eh->Flags & EHORIZON_TRFLIGHTS)
        routeLights(eh, req);
    if ((eh->Flags & EHORIZON_SPEEDLIMITS) && eh->SpeedIter)
        routeSpeeds(eh, req);
    budget = std::max(budget, 0);
    return updateRoute(eh, req, wanted, budget);
}

int EHorizon_GetNPoints(const tEHorizon* eh)
{
    return eh ? eh->nNew : 0;
}

void EHorizon_Delete(tEHorizon* eh)
{
    if (!eh)
        return;
    std::unique_ptr<tEHorizonImpl> owned(impl(eh));
    RoadDeleteEvalHandle(owned->Eval);
    if (owned->SpeedIter)
        RoadRouteDeleteSpeedIter(owned->SpeedIter);
}
