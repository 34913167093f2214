/*
 * The electronic horizon: route and path selection, the ring of preview points, the traffic
 * lights and speed limits ahead.
 *
 * The ring holds the points still ahead, in driving order, field by field: one array per field
 * of Cap slots (Size and a quarter), the nValid points from slot Head on. A point is added after
 * the last one; where the arrays end, the valid points move to their start (at most once every
 * quarter of Size points), so they stay contiguous and each field is handed out as one array. The
 * optional values are stored with their flag only: without it they are handed out from an array
 * of zeros. An update first drops what lies behind the position (or clears the ring when the
 * position jumped), then evaluates new points after the last kept one until as many are valid as
 * wanted or the update's budget is used up. Beside the points the ring keeps their segments, the
 * longest runs of points on one element and one link or junction, each with its first slot: the
 * runs handed out and the elements an update looks up come from these few records, not from the
 * points' fields (at 1000 objects every line an update reads is a miss).
 */
#include "traffic/EHorizon.h"
#include "traffic/TrfLight.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "road/Road.h"
#include "road/eval/roadEval.h"
#include "road/eval/roadPath.h"
#include "road/eval/roadRoute.h"
#include "traffic/RouteUtils.h"
#include "traffic/Traffic.h"
#include "traffic/TrafficInt.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int PrepBudget = 999;       /* evaluations per update while the run is prepared */
constexpr double KeepMargin = 5;      /* m a position may lie before the kept points */
constexpr double LightSearchStep = 0.1;   /* m past a found light where the next search starts */

/* The ring's fields; the optional ones last. */
enum DField { F_s, F_x, F_y, F_z, F_Curv, F_CurvMean3, F_t, F_ToJunc, F_FromJunc, F_Chain, F_Friction, F_GradeAng,
              F_LaneWidth, nDFields };
constexpr int nAlwaysD = F_Friction;
constexpr int32_t OptionalFlag[nDFields - nAlwaysD] = {EHORIZON_FRIC, EHORIZON_GRADE, EHORIZON_LANES};

/* an optional value without its flag, handed out for every point */
constexpr double Zeros[EHORIZON_MAX_POINTS] = {};
enum IField { F_ElemId, F_OnJunction, F_LinkObjId, F_JuncObjId, F_LaneIdx, F_Elem, F_PathId, F_Dir, nIFields };

/* std::round (half away from zero) without its library call, exact for every value: below 2^52
 * the fraction x - trunc(x) is exact; at and above, x is a whole number (or not finite) and its
 * own rounding. */
double roundHalfAway(double x)
{
    if (!(std::fabs(x) < 0x1p52))
        return x;
    const double t = static_cast<double>(static_cast<int64_t>(x));
    const double f = x - t;
    return f >= 0.5 ? t + 1 : f <= -0.5 ? t - 1 : t;
}

/* One new point before it is stored; the optional values stay 0 without their flag. */
struct Point {
    double  s = 0, x = 0, y = 0, z = 0, Curv = 0, t = 0, Friction = 0, GradeAng = 0, LaneWidth = 0;
    double  DistToNextJunc = 0, DistFromLastJunc = 0;
    double  sChain = 0;   /* path mode: its element's entry along the chain plus s */
    int32_t ElemId = 0, OnJunction = 0, LinkObjId = 0, JuncObjId = 0, LaneIdx = 0, Elem = 0;
    int32_t PathId = -1, Dir = 1;
};

/* The entry, exit and length of an element of a path chain (m). */
struct KeptElem {
    double Entry, Exit, Len;
};

/* A longest run of ring points on one element (ElemId) and one link or junction (OnJunction 0
 * or 1, ObjId), from slot First (before Head once that point was dropped). */
struct Segment {
    int32_t ElemId, OnJunction, ObjId, First;
};

/* An array of the horizon's block (EHorizon_New). */
template <class T>
struct BlockArray {
    T* p = nullptr;
    T* data() const { return p; }
    T& operator[](size_t k) const { return p[k]; }
};

/* What every update reads first (with the first kept element, four lines), then the fields'
 * views the consumers read, the few of every update first, then the points' fields. The record,
 * its road handle and its arrays are one block, in the traffic's region where it has room
 * (InRegion), else on the heap. */
struct tEHorizonImpl : tEHorizon {
    int Cap = 0;                  /* slots of each field */
    int8_t DAt[nDFields] = {};    /* the array of each field in D, -1 not stored */
    BlockArray<double> D;         /* the stored fields' arrays of Cap slots */
    BlockArray<int32_t> I;        /* nIFields arrays */
    /* the valid points' segments, nSeg from SegHead on: Cap entries, as a segment's index never
     * exceeds its first slot (less Head at a move) */
    BlockArray<Segment> Seg;
    int SegHead = 0, nSeg = 0;
    BlockArray<double> CurvMax;   /* per block of EHORIZON_CURV_BLOCK slots: at least every |CurvMean3|
                                   * written there since the block's first slot was (NaN: infinity) */
    int ViewHead = -1;            /* the slot View starts at, -1: to be made */
    bool InRegion = false;
    /* path mode: the kept points' chain positions are of an earlier chain (set where the kept
     * chain is made again, cleared once they are written for the current one) */
    bool ChainStale = false;
    /* path mode: the entry, exit and length of each element of the last request's chain, taken
     * again for the same chain on the same finish of the same road (nKept 0: none) */
    int nKept = 0;
    int KeptStops = -1;           /* the kept chain holds a stop (1), none (0), not asked yet (-1) */
    uint32_t KeptSerial = 0;
    const tRoad* KeptRoad = nullptr;
    int KeptIds[EHORIZON_MAX_ELEMS + 1] = {};   /* the kept chain's ids, then -1: as the road's
                                                 * chain queries take it */
    KeptElem Kept[EHORIZON_MAX_ELEMS] = {};
    /* path mode: the kept chain resolved for its speeds at the road's IterChanges SpeedStamp
     * (nSpeedEl -1: not yet) */
    int nSpeedEl = -1;
    uint32_t SpeedStamp = 0;
    tRoadPathChainSpeedElem SpeedEl[EHORIZON_MAX_ELEMS] = {};
    alignas(64) tEHorizonPoints View = {};   /* the fields handed out */
    std::string Name;
    /* path mode: the element of each kept point is kept by id; positions along the request */
    bool stored(int f) const { return f < nAlwaysD || DAt[f] >= 0; }
    /* the fields always stored come first, in order */
    double* d(int f) { return D.data() + static_cast<size_t>(f < nAlwaysD ? f : DAt[f]) * Cap; }
    int32_t* i(int f) { return I.data() + static_cast<size_t>(f) * Cap; }
    double s(int slot) { return d(F_s)[slot]; }
    int last() const { return Head + nValid - 1; }
    const Segment& firstSeg() const { return Seg[static_cast<size_t>(SegHead)]; }
    const Segment& lastSeg() const { return Seg[static_cast<size_t>(SegHead + nSeg - 1)]; }
    /* a mean curvature (or its stand-in) written at slot: into its block's bound */
    void bound(int slot, double c)
    {
        double& m = CurvMax[static_cast<size_t>(slot / EHORIZON_CURV_BLOCK)];
        const double a = std::isnan(c) ? HUGE_VAL : std::fabs(c);
        if (slot % EHORIZON_CURV_BLOCK == 0 || !(a <= m))
            m = a;
    }
};

constexpr std::align_val_t BlockAlign{64};

size_t lineUp(size_t bytes)
{
    return (bytes + 63) / 64 * 64;
}

tEHorizonImpl* impl(tEHorizon* eh)
{
    return static_cast<tEHorizonImpl*>(eh);
}

void clearRing(tEHorizonImpl* eh)
{
    eh->nValid = 0;
    eh->Head = 0;
    eh->SegHead = eh->nSeg = 0;
    eh->ViewHead = -1;   /* also where the mode changed */
}

void dropHead(tEHorizonImpl* eh)
{
    eh->Head++;
    eh->nValid--;
    if (eh->nValid == 0) {
        eh->SegHead = eh->nSeg = 0;
    } else if (eh->nSeg > 1 && eh->Seg[static_cast<size_t>(eh->SegHead + 1)].First <= eh->Head) {
        eh->SegHead++;
        eh->nSeg--;
    }
}

void pushPoint(tEHorizonImpl* h, const Point& p)
{
    if (h->Head + h->nValid == h->Cap) {
        /* the valid points (at most Size) move to the arrays' start */
        for (int f = 0; f < nDFields; f++)
            if (h->stored(f))
                std::copy_n(h->d(f) + h->Head, h->nValid, h->d(f));
        for (int f = 0; f < nIFields; f++)
            std::copy_n(h->i(f) + h->Head, h->nValid, h->i(f));
        for (int k = 0; k < h->nValid; k++)
            h->bound(k, h->d(F_CurvMean3)[k]);
        Segment* g = h->Seg.data();
        for (int k = 0; k < h->nSeg; k++) {
            g[k] = g[h->SegHead + k];
            g[k].First -= h->Head;
        }
        h->SegHead = 0;
        h->Head = 0;
    }
    const int at = h->Head + h->nValid;
    const double dv[nDFields] = {p.s,      p.x,        p.y,        p.z,
                                 p.Curv,   p.Curv,     p.t,        p.DistToNextJunc,
                                 p.DistFromLastJunc,   p.sChain,   p.Friction,
                                 p.GradeAng,           p.LaneWidth};
    const int32_t iv[nIFields] = {p.ElemId, p.OnJunction, p.LinkObjId, p.JuncObjId, p.LaneIdx, p.Elem, p.PathId, p.Dir};
    for (int f = 0; f < nDFields; f++)
        if (h->stored(f))
            h->d(f)[at] = dv[f];
    h->bound(at, p.Curv);   /* the last point's stand-in until its mean comes */
    for (int f = 0; f < nIFields; f++)
        h->i(f)[at] = iv[f];
    const int32_t j = p.OnJunction != 0 ? 1 : 0;
    const Segment seg{p.ElemId, j, j ? p.JuncObjId : p.LinkObjId, at};
    if (h->nValid == 0)
        h->SegHead = h->nSeg = 0;
    const Segment* l = h->nSeg > 0 ? &h->lastSeg() : nullptr;
    if (!(l && l->ElemId == seg.ElemId && l->OnJunction == seg.OnJunction && l->ObjId == seg.ObjId)) {
        h->Seg[static_cast<size_t>(h->SegHead + h->nSeg)] = seg;
        h->nSeg++;
    }
    /* the point before now has both neighbours: its mean curvature, once for all updates */
    if (h->nValid >= 2) {
        const double* c = h->d(F_Curv);
        h->d(F_CurvMean3)[at - 1] = 0.25 * c[at - 2] + 0.5 * c[at - 1] + 0.25 * c[at];
        h->bound(at - 1, h->d(F_CurvMean3)[at - 1]);
    }
    h->nValid++;
    h->nNew++;
}

/* The fields' views from the first valid point on; the chain positions are a route's s. */
void view(tEHorizonImpl* h)
{
    const int b = h->Head;
    h->ViewHead = b;
    tEHorizonPoints& P = h->View;
    const auto optional = [h, b](int f) -> const double* { return h->stored(f) ? h->d(f) + b : Zeros; };
    P.s = h->d(F_s) + b;
    P.x = h->d(F_x) + b;
    P.y = h->d(F_y) + b;
    P.z = h->d(F_z) + b;
    P.Curv = h->d(F_Curv) + b;
    P.CurvMean3 = h->d(F_CurvMean3) + b;
    P.CurvBlockMax = h->CurvMax.data();
    P.CurvBlockFirst = b;
    P.t = h->d(F_t) + b;
    P.Friction = optional(F_Friction);
    P.GradeAng = optional(F_GradeAng);
    P.LaneWidth = optional(F_LaneWidth);
    P.DistToNextJunc = h->d(F_ToJunc) + b;
    P.DistFromLastJunc = h->d(F_FromJunc) + b;
    P.ElemId = h->i(F_ElemId) + b;
    P.OnJunction = h->i(F_OnJunction) + b;
    P.LinkObjId = h->i(F_LinkObjId) + b;
    P.JuncObjId = h->i(F_JuncObjId) + b;
    P.LaneIdx = h->i(F_LaneIdx) + b;
    P.Elem = h->i(F_Elem) + b;
    P.PathId = h->i(F_PathId) + b;
    P.Dir = h->i(F_Dir) + b;
    P.sChain = h->Mode != EHorizon_Path ? P.s : h->d(F_Chain) + b;
}

/* The first np valid points' fields and runs into the request (the chain positions' scale is
 * the caller's). The fields' views move only with the first point. Inline: it runs at every
 * update, and its call cost a quarter of it. */
inline void handOut(tEHorizonImpl* h, tEHorizonReq* req, int np)
{
    req->nPoints = np;
    const int b = h->Head;
    if (h->ViewHead != b)
        view(h);
    req->Pts = &h->View;
    /* the runs of the segments up to the last point's, each joining the segments of its link or
     * junction */
    tEHorizonRun* runs = req->Runs;
    int n = 0;
    const Segment* g = h->Seg.data() + h->SegHead;
    const int lastSlot = b + np - 1;
    for (int k = 0; k < h->nSeg && g[k].First <= lastSlot; k++)
        if (n == 0 || runs[n - 1].OnJunction != g[k].OnJunction || runs[n - 1].ObjId != g[k].ObjId)
            runs[n++] = {g[k].OnJunction, g[k].ObjId, std::max(g[k].First, b) - b};
    req->nRuns = n;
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

/* +1 where a path runs along its link's (or junction's) reference line, -1 against it. */
int32_t pathDir(int pathId)
{
    const tRoadPath* rp = Env.Road ? roadPathGetCommon(Env.Road, pathId) : nullptr;
    return rp && rp->Dir == -1 ? -1 : 1;
}

/* The path of the route's driving path that holds route s, and its direction: the one the
 * route's evaluation reports, else (old route models report none) the route list's element. */
void routePath(const tEHorizon* eh, double s, const tRoadRouteEvalExtOut& o, Point& p)
{
    if (o.Path) {
        p.PathId = o.Path->ObjId;
        p.Dir = o.Path->Dir == -1 ? -1 : 1;
        return;
    }
    const tRU_Route* r = RouteUtils_GetRoute(eh->RouteId);
    for (int k = 0; r && k < r->nElem; k++) {
        const tRU_RouteElem& e = r->Elem[k];
        if (e.sStart <= s && s < e.sStart + e.Len) {
            p.PathId = e.PathObjId;
            p.Dir = pathDir(e.PathObjId);
            return;
        }
    }
}

void fillFromRoute(const tEHorizon* eh, Point& p, const tRoadRouteEvalExtOut& o)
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
        /* an index past its side's count names no lane (its entry is not filled) */
        const int n = l.LaneSide == 0 ? l.nLeft : l.nRight;
        const bool ok = l.LaneIdx >= 0 && l.LaneIdx < ROAD_EVAL_MAX_LANES && l.LaneIdx < n;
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
    /* a run without traffic lights has none for a stop ahead to name: every search would end the
     * list at once (a road's stop markers without their lights included) */
    if (TrfLight.nLights <= 0)
        return;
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

int updateRoute(tEHorizonImpl* eh, tEHorizonReq* req, int wanted, int budget)
{
    if (eh->Flags & EHORIZON_TRFLIGHTS)
        routeLights(eh, req);
    if ((eh->Flags & EHORIZON_SPEEDLIMITS) && eh->SpeedIter)
        routeSpeeds(eh, req);
    budget = std::max(budget, 0);
    const double S = req->S, L = eh->RouteLen;
    if (!(S >= 0 && S <= L))
        return EHORIZON_ERR_NOTONROUTE;
    if (eh->nValid > 0) {
        const double first = eh->s(eh->Head), last = eh->s(eh->last());
        bool clear;
        if (eh->Loop)
            clear = loopDist(S, first - eh->Spacing, L) > KeepMargin || loopDist(S, last, L) < 0;
        else
            clear = S < first - eh->Spacing - KeepMargin || S > last;
        if (clear) {
            clearRing(eh);
        } else {
            while (eh->nValid > 0) {
                const double ps = eh->s(eh->Head);
                const bool behind = eh->Loop ? loopDist(S, ps, L) < 0 : ps < S;
                if (!behind)
                    break;
                dropHead(eh);
            }
        }
    }
    double next = eh->nValid > 0 ? eh->s(eh->last()) + eh->Spacing : S + eh->Spacing;
    tRoadRouteEvalIn in{};
    /* filled by each evaluation but the lane entries past the layout's counts, which a point
     * does not read: the record (1.7 kB) is not cleared */
    tRoadRouteEvalExtOut out;
    while (eh->nValid < wanted && budget > 0) {
        if (next > L) {
            if (!eh->Loop || L <= 0)
                break;
            next -= L;
        }
        in.s = next;
        in.t = 0;
        if (roadRouteEvalExtByCounts(eh->Eval, 0, &in, &out) != 0)
            return EHORIZON_ERR_ROUTEEVAL;
        Point p;
        fillFromRoute(eh, p, out);
        p.s = next;   /* the wanted position, also across the loop's end */
        routePath(eh, next, out, p);
        pushPoint(eh, p);
        budget--;
        next += eh->Spacing;
    }
    const int np = std::min(eh->nValid, wanted);
    handOut(eh, req, np);
    req->sChain0 = S;
    req->Wrap = L;
    return 0;
}

/* Path mode. Kept points carry their element id and their position on it. */
int updatePath(tEHorizonImpl* eh, tEHorizonReq* req, int wanted, int budget)
{
    const int n = req->nPath;
    if (n < 1 || n > EHORIZON_MAX_ELEMS)
        return EHORIZON_ERR_NPATH;
    /* a chain's positions depend on its ids and the road's paths only */
    const KeptElem* el = eh->Kept;
    const auto sameChain = [eh, req, n] {
        for (int k = 0; k < n; k++)
            if (eh->KeptIds[k] != req->PathIds[k])
                return false;
        return true;
    };
    if (!(eh->nKept == n && Env.Road && eh->KeptRoad == Env.Road && eh->KeptSerial == Env.Road->FinishSerial &&
          sameChain())) {
        eh->nKept = 0;
        eh->ChainStale = true;
        for (int k = 0; k < n; k++) {
            const int prev = k > 0 ? req->PathIds[k - 1] : -1, nxt = k + 1 < n ? req->PathIds[k + 1] : -1;
            KeptElem& e = eh->Kept[k];
            if (RouteUtils_GetElemEntryExit(req->PathIds[k], prev, nxt, &e.Entry, &e.Exit, &e.Len) != 0)
                return EHORIZON_ERR_ELEMPOS;
            eh->KeptIds[k] = req->PathIds[k];
        }
        eh->KeptIds[n] = -1;
        eh->nKept = n;
        eh->KeptStops = -1;
        eh->nSpeedEl = -1;
        eh->KeptRoad = Env.Road;
        eh->KeptSerial = Env.Road ? Env.Road->FinishSerial : 0;
    }
    const double S = req->S;
    if (!(S >= std::min(el[0].Entry, el[0].Exit) && S <= std::max(el[0].Entry, el[0].Exit)))
        return EHORIZON_ERR_NOTONPATH;
    /* the chain of this request: element positions along it */
    double chainS[EHORIZON_MAX_ELEMS];
    for (int k = 0; k < n; k++)
        chainS[k] = k == 0 ? 0 : chainS[k - 1] + el[k - 1].Len;
    const double along0 = std::fabs(S - el[0].Entry);   /* the position along the first element */
    const auto elemOf = [&](int id) {
        for (int k = 0; k < n; k++)
            if (req->PathIds[k] == id)
                return k;
        return -1;
    };
    /* drop points on elements no longer ahead and those behind the position */
    while (eh->nValid > 0) {
        const int k = elemOf(eh->firstSeg().ElemId);
        if (k >= 0 && !(k == 0 && eh->s(eh->Head) < along0))
            break;
        dropHead(eh);
    }
    int elem = 0;
    double local = along0 + eh->Spacing;
    if (eh->nValid > 0) {
        elem = elemOf(eh->lastSeg().ElemId);
        if (elem < 0) {
            clearRing(eh);
            elem = 0;
        } else {
            local = eh->s(eh->last()) + eh->Spacing;
        }
    }
    /* a point's position along the chain is its element's entry plus its s: written when the
     * point comes and again only when the chain is made anew, from the segments (an element's
     * points lie in consecutive ones) */
    const auto entryOf = [&](int32_t id) { return chainS[std::max(elemOf(id), 0)]; };
    if (eh->ChainStale) {
        const Segment* g = eh->Seg.data() + eh->SegHead;
        double* c = eh->d(F_Chain);
        const double* s = eh->d(F_s);
        for (int q = 0; q < eh->nSeg; q++) {
            const int end = q + 1 < eh->nSeg ? g[q + 1].First : eh->Head + eh->nValid;
            const double entryS = entryOf(g[q].ElemId);
            for (int k = std::max(g[q].First, eh->Head); k < end; k++)
                c[k] = entryS + s[k];
        }
        eh->ChainStale = false;
    }
    tRoadPathEvalOut out;   /* filled but its lane entries (1.7 kB: no zeroing of our own); the
                             * lane index is all a point keeps of the layout */
    while (eh->nValid < wanted && budget > 0) {
        while (elem < n && local > el[elem].Len) {
            local -= el[elem].Len;
            elem++;
        }
        if (elem >= n)
            break;
        double pos = local;
        const KeptElem& e = el[elem];
        const double extent = std::fabs(e.Exit - e.Entry);
        if (Env.Road && RoadGetObjectType(Env.Road, req->PathIds[elem]) == OT_Junction && e.Len > 0)
            pos *= extent / e.Len;
        tRoadPathEvalIn in{};
        in.s = e.Entry + (e.Exit >= e.Entry ? pos : -pos);
        in.t = 0;
        in.pathId = req->PathIds[elem];
        in.nextPathId = elem + 1 < n ? req->PathIds[elem + 1] : -1;
        if (roadPathEvalByCounts(eh->Eval, 0, &in, &out) != 0)
            return EHORIZON_ERR_PATHEVAL;
        Point p;
        p.s = local;
        p.sChain = entryOf(req->PathIds[elem]) + local;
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
        p.PathId = req->PathIds[elem];
        p.Dir = pathDir(p.PathId);
        /* the path's lateral position on its link, in its driving direction */
        p.t = out.pathOffset;
        pushPoint(eh, p);
        budget--;
        local += eh->Spacing;
    }
    const int np = std::min(eh->nValid, wanted);
    handOut(eh, req, np);
    req->sChain0 = along0;
    req->Wrap = 0;
    if (Env.Road) {
        const int* chain = eh->KeptIds;   /* the request's, as checked above */
        const tRoadPathChainReq creq{chain, ~0, S, eh->Length};
        if (eh->Flags & EHORIZON_TRFLIGHTS) {
            tRoadPathChainStop stops[3];
            /* A chain without a stop has none ahead of any position on it: asked once for the
             * kept chain, from before its start to beyond its end (each stop then lies at an
             * infinite distance within the infinite look-ahead). */
            if (eh->KeptStops < 0) {
                const tRoadPathChainReq all{chain, ~0, -HUGE_VAL, HUGE_VAL};
                eh->KeptStops = RoadGetPathChainStops(Env.Road, &all, stops) > 0 ? 1 : 0;
            }
            const int m = eh->KeptStops ? RoadGetPathChainStops(Env.Road, &creq, stops) : 0;
            for (int k = 0; k < m && req->nLights < EHORIZON_MAX_LIGHTS; k++) {
                req->Lights[req->nLights].Idx = TrfLight_GetIdxByObjId(stops[k].ctrlId);
                req->Lights[req->nLights].ds = stops[k].dist;
                req->nLights++;
            }
        }
        if (eh->Flags & EHORIZON_SPEEDLIMITS) {
            tRoadSpeedRegion sp[3];
            if (eh->nSpeedEl < 0 || eh->SpeedStamp != Env.Road->IterChanges) {
                eh->nSpeedEl = RoadPathChainSpeedsResolve(Env.Road, chain, eh->SpeedEl, EHORIZON_MAX_ELEMS);
                eh->SpeedStamp = Env.Road->IterChanges;
            }
            const int m = RoadPathChainSpeedsAlong(eh->SpeedEl, eh->nSpeedEl, S, eh->Length, sp);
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
    int32_t size;
    const double n = std::round(cfg->Length / cfg->Spacing);   /* half away from zero */
    if (!(n + 1 <= double(EHORIZON_MAX_POINTS))) {
        LogWarnF(EC_Init, "%s: maximum number of preview points exceeded. Number is limited to %d", nm,
                 int(EHORIZON_MAX_POINTS));
        size = EHORIZON_MAX_POINTS;
    } else {
        size = static_cast<int32_t>(n) + 1;
    }
    /* room for a quarter of Size beyond it before the points move (and at least a block) */
    const int cap = size + std::max(size / 4, int(EHORIZON_CURV_BLOCK));
    int8_t dAt[nDFields];
    int nStoredD = 0;
    for (int f = 0; f < nDFields; f++)
        dAt[f] = static_cast<int8_t>(f < nAlwaysD || (cfg->Flags & OptionalFlag[f - nAlwaysD]) ? nStoredD++ : -1);
    const size_t nD = static_cast<size_t>(cap) * nStoredD, nI = static_cast<size_t>(cap) * nIFields;
    const size_t nCurv = static_cast<size_t>(cap / EHORIZON_CURV_BLOCK + 1);
    const size_t at[] = {lineUp(sizeof(tEHorizonImpl)), sizeof(tRoadEvalHandle), lineUp(nD * sizeof(double)),
                         lineUp(nI * sizeof(int32_t)), lineUp(static_cast<size_t>(cap) * sizeof(Segment)),
                         nCurv * sizeof(double)};
    size_t bytes = 0;
    for (const size_t b : at)
        bytes += b;
    char* block = static_cast<char*>(Traffic_BlockAlloc(bytes));
    const bool inRegion = block != nullptr;
    if (!block)
        block = static_cast<char*>(::operator new(bytes, BlockAlign, std::nothrow));
    if (!block)
        return failed();
    auto* eh = new (block) tEHorizonImpl();
    static_cast<tEHorizon&>(*eh) = tEHorizon{};
    eh->InRegion = inRegion;
    char* next = block + at[0];
    void* evalMem = next;
    next += at[1];
    eh->D.p = reinterpret_cast<double*>(next);
    next += at[2];
    eh->I.p = reinterpret_cast<int32_t*>(next);
    next += at[3];
    eh->Seg.p = reinterpret_cast<Segment*>(next);
    next += at[4];
    eh->CurvMax.p = reinterpret_cast<double*>(next);
    std::fill_n(eh->D.p, nD, 0.0);
    std::fill_n(eh->I.p, nI, 0);
    std::fill_n(eh->Seg.p, cap, Segment{});
    std::fill_n(eh->CurvMax.p, nCurv, HUGE_VAL);
    tEHorizon& h = *eh;
    eh->Name = nm;
    h.Size = size;
    h.Mode = cfg->Mode;
    h.RouteId = cfg->RouteId;
    h.Flags = cfg->Flags;
    h.MaxNewPoints = cfg->MaxNewPoints;
    h.Spacing = cfg->Spacing;
    h.Length = cfg->Length;
    h.Reselect = 1;
    eh->Cap = cap;
    std::copy_n(dAt, nDFields, eh->DAt);
    clearRing(eh);
    const std::string owner = std::string("EHorizon ") + nm;
    h.Eval = RoadInitEvalHandle(evalMem, Env.Road, 0, cfg->Flags & EHORIZON_POINTFLAGS, owner.c_str());
    if (!h.Eval || (routeMode(&h) && routeInfo(&h) < 0)) {
        EHorizon_Delete(eh);
        return failed();
    }
    if ((h.Flags & EHORIZON_SPEEDLIMITS) && routeMode(&h)) {
        h.SpeedIter = RoadRouteNewSpeedIter(Env.Road, h.RouteId, h.Length, owner.c_str());
        if (!h.SpeedIter) {
            EHorizon_Delete(eh);
            return failed();
        }
    }
    return eh;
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
    req->nPoints = req->nRuns = req->nLights = req->nSpeed = 0;
    req->Pts = &impl(eh)->View;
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
        clearRing(impl(eh));
        eh->Reselect = 0;
    }
    int wanted = eh->Size;
    if (req->ReqLength > 0) {
        /* the size's bound first: a count beyond it does not fit an int */
        const double q = roundHalfAway(req->ReqLength / eh->Spacing);
        wanted = q < eh->Size ? static_cast<int>(q) + 1 : eh->Size;
    }
    return routeMode(eh) ? updateRoute(impl(eh), req, wanted, budget) : updatePath(impl(eh), req, wanted, budget);
}

int EHorizon_GetNPoints(const tEHorizon* eh)
{
    return eh ? eh->nNew : 0;
}

void EHorizon_Delete(tEHorizon* eh)
{
    if (!eh)
        return;
    tEHorizonImpl* h = impl(eh);
    RoadEndEvalHandle(h->Eval);
    if (h->SpeedIter)
        RoadRouteDeleteSpeedIter(h->SpeedIter);
    const bool inRegion = h->InRegion;
    h->~tEHorizonImpl();
    if (!inRegion)
        ::operator delete(static_cast<void*>(h), BlockAlign);
}
