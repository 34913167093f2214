/*
 * Lane-change points of the road: where two paths of a link come together (a lane that ends at
 * its neighbour, a user path that leaves its lane for another), the point, the paths involved,
 * which of them ends, the side it merges to and where the merge zone begins. Built once per test
 * run inside Traffic_New, read by the autonomous drivers' merge logic.
 */
#include "traffic/TrafficInt.h"

#include "base/Log.h"
#include "road/Road.h"
#include "road/eval/roadPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct HandleFree {
    void operator()(tRoadEvalHandle* h) const { RoadDeleteEvalHandle(h); }
};
using HandlePtr = std::unique_ptr<tRoadEvalHandle, HandleFree>;

/* Lane types that never count as a lane between two lanes of a change. */
constexpr int LaneTypeNoStep = 10;

struct Sample {
    double t = 0;        /* m, lateral position on the link, signed by the path direction */
    double dtds = 0;
    double margin = 0;   /* m, to the nearer border of the lane holding the point */
    double c = 0;        /* m, that lane's centre */
    int    code = 0;     /* i + 2 left, -i - 2 right; 0 no lane */
    int    laneId = -1;
};

struct PathRec {
    int    id = -1;
    int    type = 0;
    int    first = 0, last = -1, n = 0;   /* link positions of the samples (whole metres) */
    bool   skip = false;
    double o = 0;                         /* m, start offset on the link */
    double end = 0;                       /* m */
    std::vector<Sample> smp;

    bool covers(int p) const { return p >= first && p <= last; }
    const Sample& at(int p) const { return smp[static_cast<size_t>(p - first)]; }
};

using List = tTrafficLinkInfo;

/* The lane holding the point of an evaluation: its layout entry and code; false: none. */
bool laneOf(const tRoadLaneLayout& l, tRoadLaneLayoutEntry* e, int* code)
{
    if (l.LaneIdx < 0 || l.LaneIdx >= ROAD_EVAL_MAX_LANES)
        return false;
    const bool left = l.LaneSide == 0;
    if (l.LaneIdx >= (left ? l.nLeft : l.nRight))
        return false;
    *e = left ? l.Left[l.LaneIdx] : l.Right[l.LaneIdx];
    *code = left ? l.LaneIdx + 2 : -l.LaneIdx - 2;
    return true;
}

int evalPath(tRoadEvalHandle* h, int pathId, double s, tRoadPathEvalOut* out)
{
    tRoadPathEvalIn in = {};
    in.s = s;
    in.t = 0;
    in.pathId = pathId;
    in.nextPathId = -1;
    return RoadPathEval(h, nullptr, 0, &in, out);
}

/* Steps 2 and 3: extent and samples of one path; false when memory or a handle fails. */
bool samplePath(tRoad* road, PathRec& p)
{
    const tRoadPath* rp = roadPathGetCommon(road, p.id);
    if (rp == nullptr) {
        p.skip = true;
        return true;
    }
    if (p.type == OT_LanePath) {
        p.o = 0;
        p.end = rp->Length;
        p.first = 0;
    } else {
        double back = 0, ahead = 0, backEnd = 0;
        if (RoadGetPathDistances(road, p.id, 0, &back, &ahead) != 0 ||
            RoadGetPathDistances(road, p.id, rp->Length, &backEnd, &ahead) != 0) {
            p.skip = true;
            return true;
        }
        p.o = back;
        p.end = backEnd;
        p.first = p.o > 0 ? static_cast<int>(std::floor(p.o)) + 1 : 0;
    }
    p.last = static_cast<int>(std::floor(p.end));
    p.n = p.last - p.first + 1;
    if (p.n < 4) {
        p.skip = true;
        return true;
    }
    HandlePtr h(RoadNewEvalHandle(road, 0, ROAD_EO_LANES, "Traffic"));
    if (!h)
        return false;
    p.smp.resize(static_cast<size_t>(p.n));
    for (int k = 0; k < p.n; k++) {
        tRoadPathEvalOut out;
        if (evalPath(h.get(), p.id, p.first + k - p.o, &out) != 0) {
            p.skip = true;
            return true;
        }
        Sample& s = p.smp[static_cast<size_t>(k)];
        s.t = out.pathOffset;
        s.dtds = out.pathOffsetSlope;
        tRoadLaneLayoutEntry e;
        if (laneOf(out.lanes, &e, &s.code)) {
            s.c = e.t;
            s.laneId = e.ObjId;
            s.margin = std::min(s.t - (s.c - 0.5 * e.Width), s.c + 0.5 * e.Width - s.t);
        }
    }
    return true;
}

/* Lane steps of a change from code g to code h at the evaluation of W: 1 plus the counting
 * lanes strictly between them. */
int laneSteps(const tRoadLaneLayout& l, int g, int h)
{
    int steps = 1;
    const int lo = std::min(std::abs(g), std::abs(h)), hi = std::max(std::abs(g), std::abs(h));
    const bool left = g > 0;
    const int n = left ? l.nLeft : l.nRight;
    for (int a = lo + 1; a < hi; a++) {
        const int i = a - 2;
        if (i < 0 || i >= n || i >= ROAD_EVAL_MAX_LANES)
            continue;
        const tRoadLaneLayoutEntry& e = left ? l.Left[i] : l.Right[i];
        if (e.Width >= 0.01 && e.Type != LaneTypeNoStep)
            steps++;
    }
    return steps;
}

int findEntry(const tLaneChangePoint& pt, int pathId)
{
    for (int k = 0; k < pt.nEntries; k++)
        if (pt.E[k].PathObjId == pathId)
            return k;
    return -1;
}

} // namespace

/* The list of a direction as one array with its counts. */
struct tLcpList {
    int32_t* n;
    int32_t* nAlloc;
    tLaneChangePoint** pnts;
};

static tLcpList lcpList(tTrafficLinkInfo* li, int dir)
{
    const int k = dir > 0 ? 0 : 1;
    return {&li->nPnts[k], &li->nAlloc[k], &li->Pnts[k]};
}

int Traffic_LaneChangePointAdd(tRoad* road, tTrafficLinkInfo* li, int dir, double a, double zone, int pathA,
                               double oA, int flagA, int pathB, int flagB, int mergeDir)
{
    tLcpList l = lcpList(li, dir);
    tLaneChangePoint* pt = nullptr;
    for (int k = 0; k < *l.n; k++) {
        tLaneChangePoint& c = (*l.pnts)[k];
        if (std::fabs(c.Pos - a) > 20)
            continue;
        const int ea = findEntry(c, pathA), eb = findEntry(c, pathB);
        if (ea < 0 && eb < 0)
            continue;
        pt = &c;
        if (ea > 0 || eb > 0)
            break;
    }
    if (flagA == 1 && flagB == 1 && a - zone <= 49)
        zone = std::max(a - 50, 0.0);

    if (pt == nullptr) {
        tLaneChangePoint np = {};
        np.Pos = a;
        HandlePtr h(RoadNewEvalHandle(road, 0, ROAD_EO_FRICTION | ROAD_EO_GRADE, "Traffic"));
        if (!h)
            return -1;
        tRoadPathEvalOut out;
        if (evalPath(h.get(), pathA, a - oA, &out) != 0)
            return -1;
        np.Friction = out.friction;
        np.Slope = std::atan(out.grade);
        const int chain[2] = {pathA, -1};
        tRoadPathChainReq req = {chain, 0, a - oA, 10};
        tRoadSpeedRegion sp[3];
        if (RoadGetPathChainSpeeds(road, &req, sp) <= 0)
            return -1;
        np.vLimit = sp[0].speed > 0 ? sp[0].speed : -1;
        if (*l.n >= *l.nAlloc) {
            const int cap = *l.nAlloc > 0 ? 2 * *l.nAlloc : 5;
            void* p = std::realloc(*l.pnts, static_cast<size_t>(cap) * sizeof(tLaneChangePoint));
            if (p == nullptr)
                return -1;
            *l.pnts = static_cast<tLaneChangePoint*>(p);
            std::memset(*l.pnts + *l.nAlloc, 0, static_cast<size_t>(cap - *l.nAlloc) * sizeof(tLaneChangePoint));
            *l.nAlloc = cap;
        }
        pt = &(*l.pnts)[(*l.n)++];
        *pt = np;
    }
    if (findEntry(*pt, pathA) < 0 && pt->nEntries < LCP_MAX_ENTRIES)
        pt->E[pt->nEntries++] = {pathA, flagA, mergeDir, zone};
    if (findEntry(*pt, pathB) < 0 && pt->nEntries < LCP_MAX_ENTRIES)
        pt->E[pt->nEntries++] = {pathB, flagB, 0, zone};
    return 0;
}

namespace {

/* Decides which path ends and where the zone starts, and records the point. */
int laneChangeZone(tRoad* road, tTrafficLinkInfo* li, int dir, int a, const PathRec& A, const PathRec& B,
                   int mergeDir)
{
    const int lo = std::max({A.first, B.first, 0});
    int i = a;
    for (int steps = 0; steps < 50 && i > lo && A.at(i).margin > 0.2 && B.at(i).margin > 0.2; steps++)
        i--;
    const double mA = A.at(i).margin, mB = B.at(i).margin;
    if (mA < 1 && mB < 1)
        return 0;
    /* the zone of an ending path starts where its margin was last at least 1 m */
    const auto zoneOf = [&](const PathRec& P) {
        int z = i;
        const int stop = std::max(a - 99, P.first);
        while (z > stop && P.at(z).margin < 1)
            z--;
        return z;
    };
    if (mA > 1) {
        if (mB > 1)
            return Traffic_LaneChangePointAdd(road, li, dir, a, i, A.id, A.o, 1, B.id, 1, mergeDir);
        return Traffic_LaneChangePointAdd(road, li, dir, a, zoneOf(B), A.id, A.o, 1, B.id, 0, mergeDir);
    }
    return Traffic_LaneChangePointAdd(road, li, dir, a, zoneOf(A), A.id, A.o, 0, B.id, 1, mergeDir);
}

/* Step 4: lane changes along a user path. */
int userPathChanges(tRoad* road, tTrafficLinkInfo* li, int dir, const PathRec& A)
{
    HandlePtr h;
    int T = -1, W = -1;
    bool changing = false;
    const auto settled = [&](int k) {
        const Sample& s = A.smp[static_cast<size_t>(k)];
        return std::fabs(s.t - s.c) < 1 && std::fabs(s.dtds) < 0.05;
    };
    for (int k = 0; k < A.n; k++) {
        const Sample& s = A.smp[static_cast<size_t>(k)];
        if (!changing) {
            if (settled(k)) {
                T = k;
                continue;
            }
            if (T < 0 || s.code == A.smp[static_cast<size_t>(T)].code)
                continue;
            changing = true;
            W = k;
        }
        const bool last = k == A.n - 1;
        if (!last && !settled(k))
            continue;
        changing = false;
        const int G = A.smp[static_cast<size_t>(W)].code, H = A.smp[static_cast<size_t>(T)].code;
        T = -1;
        if (G == H || G == 0 || H == 0 || (G > 0) != (H > 0))
            continue;
        if (!h) {
            h.reset(RoadNewEvalHandle(road, 0, ROAD_EO_LANES, "Traffic"));
            if (!h)
                return -1;
        }
        tRoadPathEvalOut out;
        if (std::abs(G - H) > 1) {
            if (evalPath(h.get(), A.id, A.first + W - A.o, &out) != 0 || laneSteps(out.lanes, G, H) != 1)
                continue;
        }
        /* the lane the path settles in, as a second path record over the user path's range */
        const int laneId = A.smp[static_cast<size_t>(std::max(0, k - 1))].laneId;
        PathRec B;
        B.id = laneId >= 0 ? RoadGetLanePathObjId(road, laneId) : -1;
        if (B.id < 0)
            return 0;
        B.type = OT_LanePath;
        B.first = A.first;
        B.last = A.last;
        B.n = A.n;
        const int at = std::max(B.first, A.first + W);
        tRoadLaneLayoutEntry e;
        int code = 0;
        if (evalPath(h.get(), B.id, at, &out) != 0 || !laneOf(out.lanes, &e, &code) || 0.5 * e.Width < 1)
            return 0;
        B.smp.assign(static_cast<size_t>(B.n), Sample{});
        for (Sample& bs : B.smp)
            bs.margin = 0.5 * e.Width;
        if (laneChangeZone(road, li, dir, A.first + k, A, B, G - H) != 0)
            return -1;
    }
    return 0;
}

/* Step 5: pairs of paths that come within 1 m of each other. */
int pathsMeet(tRoad* road, tTrafficLinkInfo* li, int dir, const PathRec& A, const PathRec& B)
{
    const int lo = std::max(A.first, B.first), hi = std::min(A.last, B.last);
    if (hi - lo + 1 <= 2)
        return 0;
    bool apart = std::fabs(A.at(lo).t - B.at(lo).t) > 1;
    for (int p = lo + 1; p <= hi; p++) {
        const double d = std::fabs(A.at(p).t - B.at(p).t);
        if (d > 1) {
            apart = true;
        } else if (apart && d < 1) {
            apart = false;
            if (laneChangeZone(road, li, dir, p, A, B, 0) != 0)
                return -1;
        }
    }
    return 0;
}

} // namespace

int Traffic_LaneChangePointsNew(tRoad* road, int linkIdx, int dir)
{
    if (traffic.LinkInfo == nullptr || linkIdx < 0 || linkIdx >= traffic.nLinks)
        return 0;
    tTrafficLinkInfo* li = &traffic.LinkInfo[linkIdx];
    int* ids = nullptr;
    const int n = RoadGetPathObjIds(road, li->ObjId, 1 | 2, &ids);
    std::unique_ptr<int, decltype(&std::free)> own(ids, &std::free);
    if (n <= 0 || ids == nullptr)
        return 0;

    std::vector<PathRec> paths;
    for (int k = 0; k < n; k++) {
        if (RoadGetPathDir(road, ids[k]) != dir)
            continue;
        PathRec p;
        p.id = ids[k];
        p.type = RoadGetObjectType(road, ids[k]);
        if (!samplePath(road, p))
            return -1;
        paths.push_back(std::move(p));
    }
    for (const PathRec& p : paths)
        if (!p.skip && p.type == OT_UserPath && userPathChanges(road, li, dir, p) != 0)
            return -1;
    for (size_t a = 0; a < paths.size(); a++)
        for (size_t b = a + 1; b < paths.size(); b++)
            if (!paths[a].skip && !paths[b].skip && pathsMeet(road, li, dir, paths[a], paths[b]) != 0)
                return -1;

    /* by position; the comparison truncates to whole metres, which insertion sort tolerates */
    tLcpList l = lcpList(li, dir);
    tLaneChangePoint* pts = *l.pnts;
    for (int k = 1; k < *l.n; k++) {
        const tLaneChangePoint x = pts[k];
        int j = k - 1;
        while (j >= 0 && static_cast<int>(pts[j].Pos - x.Pos) > 0) {
            pts[j + 1] = pts[j];
            j--;
        }
        pts[j + 1] = x;
    }
    return 0;
}

int Traffic_LinkInfoNew(tRoad* road)
{
    Traffic_LinkInfoDelete();
    const int nLinks = RoadGetLinkCount(road);
    if (nLinks <= 0)
        return 0;
    traffic.LinkInfo = static_cast<tTrafficLinkInfo*>(std::calloc(static_cast<size_t>(nLinks), sizeof(tTrafficLinkInfo)));
    if (!traffic.LinkInfo) {
        LogErrF(EC_Init, "Traffic: failed to allocate memory for link info");
        return -1;
    }
    traffic.nLinks = nLinks;
    int lo = INT32_MAX, hi = -1;
    for (int l = 0; l < nLinks; l++) {
        const int id = traffic.LinkInfo[l].ObjId = RoadGetLinkObjId(road, l);
        if (id >= 0) {
            lo = std::min(lo, id);
            hi = std::max(hi, id);
        }
    }
    if (hi >= 0) {
        /* one entry an id of the span of the link ids: no more than the road's own table of
         * objects by id */
        traffic.LinkIdxById = static_cast<int32_t*>(std::malloc(static_cast<size_t>(hi - lo + 1) * sizeof(int32_t)));
        if (!traffic.LinkIdxById) {
            LogErrF(EC_Init, "Traffic: failed to allocate memory for link info");
            return -1;
        }
        traffic.LinkIdBase = lo;
        traffic.nLinkIds = hi - lo + 1;
        std::fill(traffic.LinkIdxById, traffic.LinkIdxById + traffic.nLinkIds, -1);
        for (int l = nLinks - 1; l >= 0; l--)   /* of a repeated id the first slot, as a scan finds it */
            if (traffic.LinkInfo[l].ObjId >= 0)
                traffic.LinkIdxById[traffic.LinkInfo[l].ObjId - lo] = l;
    }
    for (int l = 0; l < nLinks; l++)
        if (Traffic_LaneChangePointsNew(road, l, 1) != 0 || Traffic_LaneChangePointsNew(road, l, -1) != 0)
            return -1;
    return 0;
}

void Traffic_LinkInfoDelete(void)
{
    for (int l = 0; l < traffic.nLinks && traffic.LinkInfo != nullptr; l++) {
        std::free(traffic.LinkInfo[l].Pnts[0]);
        std::free(traffic.LinkInfo[l].Pnts[1]);
    }
    std::free(traffic.LinkInfo);
    std::free(traffic.LinkIdxById);
    traffic.LinkInfo = nullptr;
    traffic.LinkIdxById = nullptr;
    traffic.nLinks = traffic.nLinkIds = traffic.LinkIdBase = 0;
}

const tLaneChangePoint* Traffic_LaneChangePoints(int linkObjId, int dir, int* n)
{
    *n = 0;
    const int64_t at = static_cast<int64_t>(linkObjId) - traffic.LinkIdBase;
    if (traffic.LinkIdxById == nullptr || at < 0 || at >= traffic.nLinkIds || traffic.LinkIdxById[at] < 0)
        return nullptr;
    const tTrafficLinkInfo& li = traffic.LinkInfo[traffic.LinkIdxById[at]];
    const int k = dir > 0 ? 0 : 1;
    *n = li.nPnts[k];
    return li.nPnts[k] > 0 ? li.Pnts[k] : nullptr;
}
