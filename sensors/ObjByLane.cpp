/*
 * The object-by-lane evaluation. Everything an evaluation needs is sized when the handle is made
 * (candidate list, caches and lane arrays with room for every traffic object), so ObjByLane_Eval
 * allocates nothing; the full traffic list is scanned only at the update period.
 */
#include "sensors/ObjByLane.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "road/eval/roadPath.h"
#include "traffic/Traffic.h"
#include "traffic/TrafficInt.h"
#include "route/RouteUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char* kMod = "ObjectByLane:";
constexpr int kN = ObjByLane_nPathIds;
constexpr int kNIds = 20;
// Starting value for minima and maxima, and, negated, for the time of the last refresh. A new
// handle thus counts as long overdue and its first evaluation scans the traffic list.
constexpr double kBig = 1000000;

struct EvalFree {
    void operator()(tRoadEvalHandle* h) const { RoadDeleteEvalHandle(h); }
};

// One road evaluation handle with its latest result. Done marks a path already evaluated by
// chainLengths in the current call; it has to be cleared before the slot serves another call,
// because the path behind the slot can change.
struct tSlot {
    std::unique_ptr<tRoadEvalHandle, EvalFree> H;
    tRoadPathEvalOut Out{};
    int32_t Done = 0;
};

// A run of connected paths starting at the POI's path, index 0. Len[0] covers just the part from
// the POI to the end of that path, while the later entries hold whole lengths, so a running sum
// over Len gives distances from the POI.
struct tChain {
    int32_t n = 0;
    int32_t Ids[kN] = {};
    double  Len[kN] = {};
    double  Entry[kN] = {}, Exit[kN] = {};
};

struct tIdList {
    int32_t n = 0;
    int32_t Ids[kNIds] = {};
    bool has(int id) const { return std::find(Ids, Ids + n, id) != Ids + n; }
};

// Remembers per envelope point on which path it was last found and in which chain (OnFwd 1
// forward, 0 backward, -1 not found). It serves as the starting index of the next search. The
// arrays have no initial value here; HandleNew sets them to -1.
struct tCache {
    int32_t Stale = 1;
    int32_t OnFwd[6];
    int32_t PathId[6];
};

// Working record of one lane during an evaluation. Objs has room for every traffic object from the
// start, so nObj is the valid count and the rest is leftover from earlier calls.
struct tLane {
    int32_t ObjId = -1;
    double  LengthFront = 0, LengthRear = 0, Width = 0, tOff = 0;
    int32_t InDrvDir = 0;
    int32_t Slot = -1;
    int32_t DrvOn = 0;
    int32_t nObj = 0;
    std::vector<tObjByLaneObj> Objs;
};

// Lane object ids seen on one chain path for one group, nearest lane first. pointLane compares
// mapped points with them, so the position in Ids has to equal the lane's index in the handle's
// Lanes of that group.
struct tLaneIds {
    int32_t n = 0;
    int32_t Ids[3] = {-1, -1, -1};
};

} // namespace

// State kept between calls. The setters fill the inputs and the configuration; each ObjByLane_Eval
// rebuilds chains and lanes from them, while candidates, point caches and parent lists survive
// until they are refreshed or reset. Groups are indexed 0 left, 1 centre, 2 right throughout.
struct tObjByLaneHandle {
    /* inputs */
    double  PoiS = 0, PoiT = 0;
    int32_t Fwd[kN], Bwd[kN];
    double  RangeMin[3] = {}, RangeMax[3] = {};
    int32_t Mask[3] = {};
    /* configuration */
    int32_t nTraffic = 0;
    // With UpdPeriod at 0, as it is until a rate is set, every evaluation that gets that far
    // refreshes the candidates.
    double  UpdPeriod = 0, UpdDist = 0, tLastUpd = -kBig;
    double  MinLaneWidth = 0, LaneWidthFac = 0;
    int32_t DrvOn[ObjByLane_nLaneTypes] = {}, DrvOver[ObjByLane_nLaneTypes] = {};
    int32_t nObjMax[3] = {};
    int32_t nLanesMax[3] = {};
    /* POI state */
    int32_t RefDir = 1;
    double  Pos[3] = {};
    double  sPath = 0, tPath = 0;      /* on the path of the POI after its xyz evaluation */
    double  FrontLim = 0, RearLim = 0;
    tRoadPathEvalOut PoiOut{};         /* the first POI evaluation, on the first forward path */
    /* path slots */
    tSlot   SFwd[kN], SBwd[kN];
    /* chains */
    int32_t nBwdWin = 0;
    // Paths found by walking back from the first forward path. They become the backward chain when
    // the POI lies within that path's width.
    int32_t BwdWin[kN] = {};
    tChain  CF, CB;
    tIdList Links, Juncs;
    int32_t BuildHead = -1, BuildNFwd = -1, BuildNBwd = -1;
    /* objects */
    tTrafficEdgeDetectOpt* EdgeOpt = nullptr;
    std::vector<tTrafficObj*> Cand;
    int32_t nCand = 0;
    std::vector<tCache> Cache;
    std::vector<tTrafficObjEnvelope> Env;   /* of the candidates, this call */
    /* lanes */
    std::vector<tLane> Lanes[3];
    int32_t nActive[3] = {};
    // Indexed by chain (0 forward, 1 backward), group and position in the chain.
    tLaneIds LaneIds[2][3][kN];
    int32_t LaneDiff = 0;
    std::vector<tObjByLaneObj> WorkF, WorkR;
    int32_t LastWarnPath = -1, CurPath = -1;
    int32_t Ready = 0;

    // The path slots free their evaluation handles themselves; the edge-detection option is a raw
    // pointer and has to be released here.
    ~tObjByLaneHandle()
    {
        if (EdgeOpt != nullptr)
            Traffic_EdgeDetectOptDelete(EdgeOpt);
    }
};

namespace {

/* Lane type code to its slot in the DrvOn/DrvOver lists, -1 none. */
int laneSlot(int type)
{
    // The position in this table is the slot, so its order has to agree with the DrvOn and DrvOver
    // lists handed to ObjByLane_SetLaneTypes. Type 10 gives slot 2; type 5 is not listed and gives
    // -1.
    static const int codes[ObjByLane_nLaneTypes] = {0, 4, 10, 11, 12, 13, 14, 15, 16};
    for (int i = 0; i < ObjByLane_nLaneTypes; ++i)
        if (codes[i] == type)
            return i;
    return -1;
}

tRoadPath* pathOf(int id)
{
    // A negative id or an absent road gives NULL, so callers can pass the -1 of an empty entry
    // directly.
    return id >= 0 && Env.Road != nullptr ? RoadGetPath(Env.Road, id) : nullptr;
}

bool isLanePath(const tRoadPath* p)
{
    return p != nullptr && p->Type == OT_LanePath;
}

int parentLane(int pathId)
{
    int type = -1;
    const int par = RoadGetObjectParent(Env.Road, pathId, &type);
    // A path whose parent is something other than a lane, for instance on a junction, gives -1.
    return par >= 0 && RoadGetObjectType(Env.Road, par) == OT_Lane ? par : -1;
}

void clearOut(tObjByLaneOut* out)
{
    if (out == nullptr)
        return;
    for (auto& g : out->Lane)
        for (auto& l : g) {
            // ObjF and ObjR point to the caller's arrays. They are saved across the assignment,
            // which would otherwise lose them; the array contents stay as they are and the counts
            // tell what is valid.
            tObjByLaneObj* f = l.ObjF;
            tObjByLaneObj* r = l.ObjR;
            l = tObjByLaneOutLane{};
            l.ObjID = -1;
            l.Type = -1;
            l.ObjF = f;
            l.ObjR = r;
        }
    out->LaneDiff = 0;
    out->tPOI = out->tPath = 0;
    out->nLanes[0] = out->nLanes[1] = out->nLanes[2] = 0;
}

void resetCache(tCache& c)
{
    // A stale cache already holds -1 everywhere, so the fill can be skipped. Anything that writes
    // an entry must therefore clear Stale as well, as assignObjects does.
    if (c.Stale)
        return;
    c.Stale = 1;
    std::fill(c.OnFwd, c.OnFwd + 6, -1);
    std::fill(c.PathId, c.PathId + 6, -1);
}

// Common exit for failed evaluations: clears the output, makes the next call rebuild the parent
// lists and search every point from scratch, and passes the code through so that callers can write
// it as one return.
int reset(tObjByLaneHandle* h, tObjByLaneOut* out, int code)
{
    clearOut(out);
    h->BuildHead = h->BuildNFwd = h->BuildNBwd = -1;
    for (tCache& c : h->Cache)
        resetCache(c);
    for (tSlot& s : h->SFwd)
        s.Done = 0;
    for (tSlot& s : h->SBwd)
        s.Done = 0;
    return code;
}

// Mode 0 takes a and b as s and t on the path; the other mode takes a, b, c as global x, y, z and
// finds s and t. A result counts only when the call succeeds and its class is 1.
bool evalPath(tSlot& s, int mode, int pathId, double a, double b, double c = 0)
{
    tRoadPathEvalIn in{};
    in.pathId = pathId;
    in.nextPathId = -1;
    if (mode == 0) {
        in.s = a;
        in.t = b;
    } else {
        in.x = a;
        in.y = b;
        in.z = c;
    }
    return RoadPathEval(s.H.get(), nullptr, mode, &in, &s.Out) == 0 && s.Out.Class == 1;
}

bool inIds(const int32_t* ids, int n, int id)
{
    return id >= 0 && std::find(ids, ids + n, id) != ids + n;
}

double succPos(const tRoadPath* p, const tRoadPathConn& c)
{
    // A negative position on a connection stands for the end of the path: on an 80 m path, -1
    // gives 80 and 30 stays 30.
    return c.s < 0 ? p->Length : c.s;
}

/* The predecessor that continues a backward walk from p, NULL none. */
tRoadPath* predOf(const tRoadPath* p, bool first, double poiS, const int32_t* match, int nMatch)
{
    // A single predecessor joining at the very start leaves no choice, so neither its type nor the
    // match list is looked at.
    if (p->Pred.n == 1 && p->Pred.Items[0].s <= 0)
        return p->Pred.Items[0].Path;
    tRoadPath* byId = nullptr;
    for (int i = 0; i < p->Pred.n; ++i) {
        const tRoadPathConn& c = p->Pred.Items[i];
        // On the POI's own path, a branch joining beyond the POI is not behind it: with the POI at
        // 40, a connection at 55 is passed over and one at 10 is considered.
        if (c.Path == nullptr || (first && c.s > poiS))
            continue;
        if (isLanePath(c.Path))
            return c.Path;
        // Paths from the match list are a fallback, kept while the loop goes on looking for a lane
        // path. The first match wins.
        if (byId == nullptr && inIds(match, nMatch, c.Path->ObjId))
            byId = c.Path;
    }
    return byId;
}

/* The successor that continues a forward walk from p, NULL none. */
tRoadPath* succOf(const tRoadPath* p, bool first, double poiS, const int32_t* match, int nMatch)
{
    if (!isLanePath(p) && p->Succ.n == 1 && succPos(p, p->Succ.Items[0]) <= p->Length
        && (!first || poiS > succPos(p, p->Succ.Items[0])))
        return p->Succ.Items[0].Path;
    tRoadPath* byId = nullptr;
    for (int i = 0; i < p->Succ.n; ++i) {
        const tRoadPathConn& c = p->Succ.Items[i];
        // The mirror of the test in predOf: with the POI at 40, a branch leaving at 30 is passed
        // over, while one with position -1 on an 80 m path counts as 80 and is considered.
        if (c.Path == nullptr || (first && succPos(p, c) < poiS))
            continue;
        if (isLanePath(c.Path))
            return c.Path;
        if (byId == nullptr && inIds(match, nMatch, c.Path->ObjId))
            byId = c.Path;
    }
    return byId;
}

/* A chain from p0: successors (ahead) or predecessors. */
void walkChain(tChain& ch, tRoadPath* p0, bool succ, double poiS, const int32_t* match, int nMatch)
{
    ch.n = 0;
    // The limit of kN paths is also what ends the walk on a ring road, where the ids simply
    // repeat. The POI position matters on the first path alone, since later paths are entered from
    // their end.
    for (tRoadPath* p = p0; p != nullptr && ch.n < kN;) {
        ch.Ids[ch.n++] = p->ObjId;
        const bool first = ch.n == 1;
        p = succ ? succOf(p, first, poiS, match, nMatch) : predOf(p, first, poiS, match, nMatch);
    }
}

bool laneAccepted(const tObjByLaneHandle* h, int slot, double width)
{
    // A lane that may be driven on has to be wider than the minimum; one that may be driven over
    // is accepted at any width. With a minimum of 2 m, a 1.8 m drive-on lane is refused and a 0.3
    // m drive-over lane passes.
    return slot >= 0 && ((h->DrvOn[slot] != 0 && width > h->MinLaneWidth) || h->DrvOver[slot] != 0);
}

/* The candidate refresh: every visible, detectable object within reach of the POI. */
void updateCandidates(tObjByLaneHandle* h, const double lon[3])
{
    // The limits span the ranges of all groups with a lane count above 0 and include 0. They are
    // renewed here and nowhere else, so changed ranges reach the chain limits with the next
    // refresh, although the per-group test in assignObjects sees them at once.
    h->FrontLim = h->RearLim = 0;
    for (int g = 0; g < 3; ++g)
        if (h->Mask[g] > 0) {
            h->FrontLim = std::max(h->FrontLim, h->RangeMax[g]);
            h->RearLim = std::min(h->RearLim, h->RangeMin[g]);
        }
    // Radius of the coarse sphere around the POI: the longer of the two reaches.
    const double r0 = std::max(std::fabs(h->RearLim), h->FrontLim);
    h->nCand = 0;
    for (int i = 0; i < h->nTraffic; ++i) {
        tTrafficObj* o = Traffic_GetByIdx(i);
        bool cand = false;
        if (o != nullptr && o->State != 0 && (o->DetectMask & 1) != 0) {
            tTrafficObjEnvelope env{};
            env.ObjId = o->ObjId;
            if (Traffic_GetObjEnvelope(&env) == 0) {
                double d[3], d2 = 0, dl = 0;
                for (int c = 0; c < 3; ++c) {
                    d[c] = env.Q[c] - h->Pos[c];
                    d2 += d[c] * d[c];
                    dl += d[c] * lon[c];
                }
                const double r = env.Radius;
                // Sphere test first, then the extent along the path direction. With ranges -50 to
                // 150 and an object radius of 3, an object 152 m ahead passes (149 <= 150), while
                // one 60 m behind is inside the sphere but fails, as -57 is below -50.
                cand = (r0 + r) * (r0 + r) >= d2 && dl + r >= h->RearLim && dl - r <= h->FrontLim;
            }
        }
        if (cand)
            h->Cand[h->nCand++] = o;
        else
            resetCache(h->Cache[i]);
    }
    h->tLastUpd = SimCore.Time;
}

/* Signed lanes from the path's lane to the POI's lane in the layout, narrow lanes not counted. */
int laneDiff(const tRoadLaneLayout& lay, int pathLane)
{
    // 99 says that no difference can be given because the POI or the path has no lane. A path lane
    // that is missing from the layout gives 0 instead.
    if (lay.LaneIdx < 0 || pathLane < 0)
        return 99;
    auto pos = [&](int id, int* p) {
        for (int i = 0; i < lay.nLeft && i < ROAD_EVAL_MAX_LANES; ++i)
            if (lay.Left[i].ObjId == id) {
                *p = i + 1;
                return true;
            }
        for (int i = 0; i < lay.nRight && i < ROAD_EVAL_MAX_LANES; ++i)
            if (lay.Right[i].ObjId == id) {
                *p = -(i + 1);
                return true;
            }
        return false;
    };
    int a = 0;
    if (!pos(pathLane, &a))
        return 0;
    // Lanes are numbered outward from the reference line: left 1, 2, ... and right -1, -2, ...,
    // without a 0.
    const int b = lay.LaneSide == 1 ? -(lay.LaneIdx + 1) : lay.LaneIdx + 1;
    const auto entry = [&](int p) -> const tRoadLaneLayoutEntry& { return p > 0 ? lay.Left[p - 1] : lay.Right[-p - 1]; };
    const int step = b > a ? 1 : -1;
    int n = 0;
    // The start lane is not counted, the target lane is. From Left[0] (1) to Right[1] (-2) the
    // walk enters -1 and -2 and returns -2; if Right[0] has zero width, the result is -1.
    for (int p = a; p != b;) {
        p += step;
        if (p == 0)
            p += step;
        if (std::fabs(entry(p).Width) >= 1e-6)
            n += step;
    }
    return n;
}

/* Lane-type slot of the holding lane of a result. */
const tRoadLaneLayoutEntry* holding(const tRoadPathEvalOut& o)
{
    const tRoadLaneLayout& l = o.lanes;
    if (l.LaneIdx < 0 || l.LaneIdx >= ROAD_EVAL_MAX_LANES)
        return nullptr;
    // LaneSide 1 selects the right-hand array, any other value the left. An index beyond the
    // side's lane count gives NULL, which callers have to handle.
    if (l.LaneSide == 1)
        return l.LaneIdx < l.nRight ? &l.Right[l.LaneIdx] : nullptr;
    return l.LaneIdx < l.nLeft ? &l.Left[l.LaneIdx] : nullptr;
}

/* Lane presence from the lane path's interruption list at s. */
bool presentAt(const tRoadPath* lp, double s)
{
    bool on = lp->StartState != 0;
    // Each toggle at or before s flips the state, which needs the list in ascending order.
    // Starting present with toggles at 20 and 35, the lane exists at 10, is gone from 20 on and
    // exists again at 35.
    for (int i = 0; i < lp->nToggles && lp->Toggles[i] <= s; ++i)
        on = !on;
    return on;
}

/* Adds chain path k's part of a lane to its lengths; false when the lane does not continue. */
bool accumulate(tObjByLaneHandle* h, tLane& ln, int laneObjId, bool fwd, int k, bool& lookupFailed)
{
    const int lpId = RoadGetLanePathObjId(Env.Road, laneObjId);
    const tRoadPath* lp = pathOf(lpId);
    if (lp == nullptr) {
        // Tells a missing lane path apart from a lane that merely ends; walkLanes drops the whole
        // remaining walk in the first case and just narrows it in the second.
        lookupFailed = true;
        return false;
    }
    const tChain& ch = fwd ? h->CF : h->CB;
    if (k == 0)
        ln.InDrvDir = lp->Dir == h->RefDir ? 1 : -1;
    // Interruptions are evaluated for the forward chain alone; a lane in the backward chain
    // continues as long as its path can be looked up.
    if (!fwd) {
        ln.LengthRear += k == 0 ? h->sPath : ch.Len[k];
        return true;
    }
    if (!isLanePath(pathOf(ch.Ids[k])))
        return false;
    const double remaining = ch.Len[k];
    if (lp->nToggles > 0 && lp->StartState >= 0) {
        if (k == 0) {
            // A lane interrupted at the POI itself gains no front length, even if it resumes
            // further on.
            if (!presentAt(lp, h->sPath))
                return false;
            for (int i = 0; i < lp->nToggles; ++i)
                if (lp->Toggles[i] > h->sPath) {
                    // The first toggle past the POI ends the lane if it lies within this path.
                    // With the POI at 30, a toggle at 50 and 100 m remaining, 20 m are added and
                    // the lane stops.
                    if (lp->Toggles[i] - h->sPath <= remaining) {
                        ln.LengthFront += lp->Toggles[i] - h->sPath;
                        return false;
                    }
                    break;
                }
            ln.LengthFront += remaining;
            return true;
        }
        // On later paths the lane counts up to its first interruption: present at the start with
        // toggles at 20 and 35 adds 20 m. Either way it is not followed onto the next path.
        if (lp->StartState != 0)
            ln.LengthFront += lp->Toggles[0];
        return false;
    }
    ln.LengthFront += remaining;
    return true;
}

/* The neighbour lanes of one side along one chain. */
void walkLanes(tObjByLaneHandle* h, int g, int dir, bool fwd)
{
    const tChain& ch = fwd ? h->CF : h->CB;
    // Left and right are meant in driving direction, while the layout is ordered by the road. dir
    // -1 therefore swaps the side on which the walk goes outward.
    const int side = g == 0 ? dir : -dir;   /* +1 left of the path */
    // Number of lanes still being followed. It can shrink from path to path but not grow, so a
    // lane keeps the index it got on the first path.
    int cap = std::min({h->Mask[g], h->nLanesMax[g]});
    for (int k = 0; k < ch.n; ++k)
        h->LaneIds[fwd ? 0 : 1][g][k] = tLaneIds{};
    for (int k = 0; k < ch.n && cap > 0; ++k) {
        // Both chains begin on the POI's path, which is evaluated in forward slot 0 only; the
        // backward slot 0 holds no result for it.
        const tRoadPathEvalOut& o = k == 0 ? h->SFwd[0].Out : (fwd ? h->SFwd[k] : h->SBwd[k]).Out;
        // Neighbour lanes are defined on lane paths outside junctions; the first other path ends
        // the walk for the group.
        if (!isLanePath(pathOf(ch.Ids[k])) || o.onJunction)
            break;
        const tRoadLaneLayout& l = o.lanes;
        if (l.LaneIdx < 0)
            break;
        /* positions: left i -> i + 1, right i -> -(i + 1), no 0 */
        int p = l.LaneSide == 1 ? -(l.LaneIdx + 1) : l.LaneIdx + 1;
        tLaneIds& rec = h->LaneIds[fwd ? 0 : 1][g][k];
        int found = 0, nextCap = cap;
        bool failed = false;
        while (found < cap) {
            p += side;
            if (p == 0)
                p += side;
            if ((p > 0 && p > std::min(l.nLeft, (int)ROAD_EVAL_MAX_LANES)) || (p < 0 && -p > std::min(l.nRight, (int)ROAD_EVAL_MAX_LANES)))
                break;
            const tRoadLaneLayoutEntry& e = p > 0 ? l.Left[p - 1] : l.Right[-p - 1];
            const int slot = laneSlot(e.Type);
            // A lane of an unaccepted type hides everything beyond it, since the walk outward
            // stops here instead of stepping over it.
            if (!laneAccepted(h, slot, e.Width))
                break;
            tLane& ln = h->Lanes[g][found];
            // Identity, width and offset come from the POI's path. The backward walk fills them in
            // just where the forward walk left the record empty, for instance when the group has
            // no forward range.
            if (k == 0 && (fwd || ln.ObjId < 0)) {
                ln.ObjId = e.ObjId;
                ln.Width = e.Width;
                ln.tOff = dir * e.t;
                ln.Slot = slot;
                ln.DrvOn = h->DrvOn[slot];
            }
            rec.Ids[rec.n++] = e.ObjId;
            if (!accumulate(h, ln, e.ObjId, fwd, k, failed)) {
                if (failed) {
                    // Ids already recorded for this path are withdrawn together with the rest, so
                    // no point is assigned to a lane whose length is incomplete. On the first path
                    // the active count is not raised either.
                    for (int m = k; m < ch.n; ++m)
                        h->LaneIds[fwd ? 0 : 1][g][m] = tLaneIds{};
                    nextCap = 0;
                    break;
                }
                // A lane that ends here also cuts off those outside it on the next path. If index
                // 1 of three ends, the next path is searched for one lane, though the third still
                // gets its length on this one.
                nextCap = std::min(nextCap, found);
            }
            ++found;
        }
        if (failed)
            break;
        // The forward and the backward walk both report here, and the larger count stands.
        if (k == 0)
            h->nActive[g] = std::max(h->nActive[g], std::min(h->Mask[g], found));
        cap = std::min(nextCap, found);
    }
}

/* Chain lengths; false when the entry and exit of a chain path are not found. */
int chainLengths(tObjByLaneHandle* h, bool fwd, int dir, double limit)
{
    // Returns 0, -9 when an entry or exit is not found, or -8 when a path cannot be evaluated. It
    // has to run before walkLanes and pointLane, which use the lengths, the slot results and the
    // centre ids set here.
    tChain& ch = fwd ? h->CF : h->CB;
    // True for forward with dir 1 and for backward with dir -1.
    const bool ahead = fwd == (dir > 0);   /* the chain follows successors */
    double sum = 0;
    for (int k = 0; k < ch.n; ++k) {
        const int prev = k > 0 ? ch.Ids[k - 1] : -1, next = k + 1 < ch.n ? ch.Ids[k + 1] : -1;
        double entry = 0, exit = 0, len = 0;
        // The neighbours are passed in the order of the path's own direction, so they swap places
        // when the chain follows predecessors.
        if (RouteUtils_GetElemEntryExit(ch.Ids[k], ahead ? prev : next, ahead ? next : prev, &entry, &exit, &len) != 0)
            return -9;
        ch.Entry[k] = entry;
        ch.Exit[k] = exit;
        if (k == 0) {
            // Distance from the POI to where the chain leaves the path. With entry 0, exit 100 and
            // the POI at 30, this is 70 towards the successors and 30 towards the predecessors.
            ch.Len[0] = ahead ? exit - h->sPath : h->sPath - entry;
        } else {
            ch.Len[k] = len;
            tSlot& s = fwd ? h->SFwd[k] : h->SBwd[k];
            if (!s.Done) {
                // The layout and widths just after the start of the path stand for its whole
                // length in the later steps.
                if (!evalPath(s, 0, ch.Ids[k], 0.01, 0))
                    return -8;
                s.Done = 1;
            }
        }
        h->LaneIds[fwd ? 0 : 1][1][k].n = 1;
        // The centre lane of each path is the lane owning it. On paths without one this is -1,
        // which pointLane does not match.
        h->LaneIds[fwd ? 0 : 1][1][k].Ids[0] = parentLane(ch.Ids[k]);
        sum += ch.Len[k];
        // The chain is cut behind the path that reaches past the limit. Lengths 70, 100, 100 with
        // a limit of 150 keep two paths, and the sum stays at 170, so the centre length can exceed
        // the range.
        if (sum > limit) {
            ch.n = k + 1;
            break;
        }
    }
    if (fwd && ch.n > 0) {
        const tRoadPath* last = pathOf(ch.Ids[ch.n - 1]);
        const tRoadPath* first = pathOf(ch.Ids[0]);
        if (last != nullptr && first != nullptr)
            for (int i = 0; i < last->Succ.n; ++i)
                if (last->Succ.Items[i].Path == first) {
                    // On a ring the chain runs into its first path again. Adding that path lets
                    // objects whose distance assignObjects wraps around the ring pass the length
                    // test of the centre lane.
                    sum += first->Length;
                    break;
                }
    }
    tLane& c = h->Lanes[1][0];
    (fwd ? c.LengthFront : c.LengthRear) = sum;
    return 0;
}

void collectParents(tObjByLaneHandle* h, const tChain& ch)
{
    for (int k = 0; k < ch.n; ++k) {
        const tRoadPath* p = pathOf(ch.Ids[k]);
        if (p == nullptr)
            continue;
        // Parents other than links are taken as junctions. Once a list holds kNIds entries,
        // further ids are left out. The lists decide in ObjByLane_Eval which candidates stay.
        tIdList& l = RoadGetObjectType(Env.Road, p->ParentId) == OT_Link ? h->Links : h->Juncs;
        if (!l.has(p->ParentId) && l.n < kNIds)
            l.Ids[l.n++] = p->ParentId;
    }
}

/* The lane (group, index) a mapped point lies in on chain index k; false none. */
bool pointLane(tObjByLaneHandle* h, bool fwd, int k, const tTrafficEnvelopePath& q, double t, int& outside,
               int& g, int& j)
{
    // On a lane path the lane id decides, and a point in a lane that is not being followed is
    // dropped. Other paths have no lanes to compare, so the side is judged by the path's width.
    if (q.ObjType == OT_LanePath) {
        for (int gg = 0; gg < 3; ++gg) {
            const tLaneIds& rec = h->LaneIds[fwd ? 0 : 1][gg][k];
            for (int jj = 0; jj < rec.n; ++jj)
                if (rec.Ids[jj] == q.LaneId && rec.Ids[jj] >= 0) {
                    g = gg;
                    j = gg == 1 ? 0 : jj;
                    return gg != 1 || true;
                }
        }
        return false;
    }
    const tRoadPathEvalOut& o = k == 0 ? h->SFwd[0].Out : (fwd ? h->SFwd[k] : h->SBwd[k]).Out;
    const double lim[2] = {h->LaneWidthFac * std::fabs(o.widthLeft), -h->LaneWidthFac * std::fabs(o.widthRight)};
    // The limits belong to the path's own left and right, so t must come in unflipped, without the
    // dir factor.
    const int sideNow = t > lim[0] ? 1 : (t < lim[1] ? -1 : 0);
    // Points inside the width are centre. A point outside is refused but its side is remembered
    // for the object; a later point on the other side means that the object spans the path. With
    // limits of 1.75, t = 2.5 is refused and a following -2.1 gives centre.
    if (sideNow == 0 || (outside != 0 && outside != sideNow)) {
        g = 1;
        j = 0;
        return true;
    }
    outside = sideNow;
    return false;
}

/* The forward chain's last path leads back to its first. */
bool chainLoops(const tObjByLaneHandle* h)
{
    // A single path that is its own successor counts as a loop too.
    if (h->CF.n < 1)
        return false;
    const tRoadPath* last = pathOf(h->CF.Ids[h->CF.n - 1]);
    const tRoadPath* first = pathOf(h->CF.Ids[0]);
    if (last == nullptr || first == nullptr)
        return false;
    for (int i = 0; i < last->Succ.n; ++i)
        if (last->Succ.Items[i].Path == first)
            return true;
    return false;
}

void assignObjects(tObjByLaneHandle* h, int dir)
{
    for (auto& grp : h->Lanes)
        for (tLane& l : grp)
            l.nObj = 0;
    // Objects behind the POI but still on its path are found by the forward search with a negative
    // distance; the backward chain is needed for the paths before it.
    const bool rear = h->RearLim < 0;
    for (int c = 0; c < h->nCand; ++c) {
        const tTrafficObj* o = h->Cand[c];
        const tTrafficObjEnvelope& env = h->Env[c];
        tTrafficEdgeVis vis{};
        // Env[c] has to describe Cand[c]; the compaction in ObjByLane_Eval keeps the two arrays in
        // step.
        Traffic_EdgeDetect(h->EdgeOpt, h->Pos, &env, &vis);
        tCache& cache = h->Cache[o->ObjNo];
        double sMin = kBig, sMax = -kBig, tMin = kBig, tMax = -kBig, dNear = kBig;
        double lon[3] = {}, lat[3] = {};
        // outside carries over from point to point of one object, as pointLane needs it. Six pairs
        // suffice because each of at most six points adds one at most.
        int pairs[6][2], nPairs = 0, outside = 0;
        for (int pi = 0; pi < env.nPnts && pi < 6; ++pi) {
            if (vis.n[pi] <= 0)
                continue;
            tTrafficEnvelopePath q{};
            q.ObjId = o->ObjId;
            q.PntIdx = pi;
            // Keeps the distance above zero even when UpdDist is 0.
            q.MaxDist = std::max(h->UpdDist, 1e-9);
            int found = -1;
            bool onFwd = true;
            int start = 0;
            // The search starts at the path of the last hit. If the point is found on neither
            // chain, its entry is cleared further down and the next call searches from the
            // beginning.
            if (!cache.Stale && cache.PathId[pi] >= 0 && cache.OnFwd[pi] == 1)
                for (int k = 0; k < h->CF.n; ++k)
                    if (h->CF.Ids[k] == cache.PathId[pi])
                        start = k;
            for (int i = start; i < h->CF.n && found < 0;) {
                q.PathObjId = h->CF.Ids[i];
                // Each query offers a second path. For dir 1 this is the next one in the chain,
                // for dir -1 the one before.
                q.AltPathObjId = dir > 0 ? (i + 1 < h->CF.n ? h->CF.Ids[i + 1] : -1) : (i > 0 ? h->CF.Ids[i - 1] : -1);
                if (Traffic_GetObjEnvelopePath(&q) == 0) {
                    if (q.OutPathObjId == h->CF.Ids[i]) {
                        found = i;
                    } else if (dir > 0) {
                        // A hit on the alternative is accepted up to the exit of that path or when
                        // it is the last one. Otherwise the search moves on and asks for it again,
                        // now with its own successor as the alternative.
                        if (i + 1 == h->CF.n - 1 || q.s <= h->CF.Exit[i + 1])
                            found = i + 1;
                        else
                            i += 1;
                    } else {
                        found = i - 1;   /* the alternative behind belongs to itself */
                    }
                } else {
                    // With dir 1 a miss rules out both paths asked for, so a chain of five is
                    // covered by the pairs 0/1 and 2/3 and then 4. With dir -1 the alternative had
                    // its turn before, so the step is one.
                    i += dir > 0 ? 2 : 1;
                }
            }
            if (found < 0 && rear) {
                onFwd = false;
                // Index 0 is the POI's path, which the forward chain already covers.
                int bstart = 1;
                if (!cache.Stale && cache.PathId[pi] >= 0 && cache.OnFwd[pi] == 0)
                    for (int k = 1; k < h->CB.n; ++k)
                        if (h->CB.Ids[k] == cache.PathId[pi])
                            bstart = k;
                for (int j = bstart; j < h->CB.n && found < 0; ++j) {
                    q.PathObjId = h->CB.Ids[j];
                    q.AltPathObjId = -1;
                    if (Traffic_GetObjEnvelopePath(&q) == 0)
                        found = j;
                }
            }
            if (found < 0) {
                cache.PathId[pi] = -1;
                cache.OnFwd[pi] = -1;
                continue;
            }
            cache.Stale = 0;
            cache.PathId[pi] = onFwd ? h->CF.Ids[found] : h->CB.Ids[found];
            cache.OnFwd[pi] = onFwd ? 1 : 0;
            const tChain& ch = onFwd ? h->CF : h->CB;
            const tRoadPath* p = pathOf(ch.Ids[found]);
            const double L = p != nullptr ? p->Length : 0;
            double d;
            if (onFwd) {
                // Example for dir 1: the POI at 30 on a 100 m path leaves 70, so a point at 15 on
                // the next path, entered at 0, is 85 m ahead.
                double sum = 0;
                for (int k = 0; k < found; ++k)
                    sum += ch.Len[k];
                if (found == 0)
                    d = dir > 0 ? q.s - h->sPath : h->sPath - q.s;
                else
                    d = sum + (dir > 0 ? q.s - ch.Entry[found] : ch.Entry[found] - q.s);
            } else {
                // Example for dir 1: 30 m back to the start of the POI's path plus 10 m for a
                // point at 90 on a 100 m predecessor gives -40.
                double sum = ch.Len[0];
                for (int k = 1; k < found; ++k)
                    sum += ch.Len[k];
                d = -(sum + (dir > 0 ? L - q.s : q.s));
            }
            /* on a closed loop a point near the end of the chain can show up on its first path */
            if (onFwd && found == 0 && std::fabs(d) > 1.5 * h->FrontLim && chainLoops(h) && p != nullptr) {
                // Takes the other way round the ring. On a ring of one 400 m path with a front
                // limit of 150, POI 380 and point 10 give -370, beyond 225, which becomes 30; POI
                // 10 and point 390 give 380, which becomes -20.
                if (d < 0) {
                    d += L;
                    for (int k = 1; k < ch.n; ++k)
                        d += ch.Len[k];
                } else {
                    d -= L;
                }
            }
            const double t = dir * q.t;
            int g = -1, j = -1;
            if (!pointLane(h, onFwd, found, q, q.t, outside, g, j))
                continue;
            sMin = std::min(sMin, d);
            sMax = std::max(sMax, d);
            tMin = std::min(tMin, t);
            tMax = std::max(tMax, t);
            // The path directions of the point nearest to the POI represent the whole object, both
            // for the oncoming test and in the output.
            if (std::fabs(d) < dNear) {
                dNear = std::fabs(d);
                std::memcpy(lon, q.Long, sizeof lon);
                std::memcpy(lat, q.Lat, sizeof lat);
            }
            bool seen = false;
            for (int k = 0; k < nPairs; ++k)
                seen = seen || (pairs[k][0] == g && pairs[k][1] == j);
            if (!seen && nPairs < 6) {
                pairs[nPairs][0] = g;
                pairs[nPairs][1] = j;
                ++nPairs;
            }
        }
        // No visible point fell into a followed lane, so the object is left out of the result.
        if (nPairs == 0)
            continue;
        double v[3] = {o->v_0[0], o->v_0[1], o->v_0[2]};
        // At near standstill the velocity has no usable direction. The first column of the
        // object's rotation matrix takes its place, so a parked object is judged by its
        // orientation.
        if (std::fabs(o->LongVel) <= 0.01)
            for (int k = 0; k < 3; ++k)
                v[k] = o->Tr2Fr0[3 * k];
        const double ve = v[0] * lon[0] + v[1] * lon[1] + v[2] * lon[2];
        const int oncoming = dir > 0 ? (ve < 0) : (ve >= 0);
        for (int k = 0; k < nPairs; ++k) {
            const int g = pairs[k][0], j = pairs[k][1];
            if (j >= (int)h->Lanes[g].size())
                continue;
            tLane& ln = h->Lanes[g][j];
            // The extents belong to the whole object, so each lane it touches gets the same sMin
            // and sMax. An object at sMin -12 is left out of a lane that reaches 10 m back, yet
            // may be listed in a longer neighbour.
            const bool inLane = (sMin >= 0 && sMin <= ln.LengthFront) || (sMin < 0 && -sMin <= ln.LengthRear);
            if (!inLane || sMin < h->RangeMin[g] || sMin > h->RangeMax[g] || ln.nObj >= (int)ln.Objs.size())
                continue;
            tObjByLaneObj& e = ln.Objs[ln.nObj++];
            e.ObjID = o->ObjId;
            e.Oncoming = oncoming;
            e.sMin = sMin;
            e.sMax = sMax;
            e.tMin = tMin;
            e.tMax = tMax;
            e.VelLong = o->LongVel;
            for (int c3 = 0; c3 < 3; ++c3) {
                // Turned so that the vectors refer to the driving direction also on a path that
                // runs against it.
                e.Long[c3] = dir * lon[c3];
                e.Lat[c3] = dir * lat[c3];
            }
        }
    }
}

void fillResult(tObjByLaneHandle* h, tObjByLaneOut* out, double tPoi)
{
    out->LaneDiff = h->LaneDiff;
    out->tPOI = tPoi;
    const double tOffC = h->Lanes[1].empty() ? 0 : h->Lanes[1][0].tOff;
    out->tPath = tOffC - h->PoiOut.pathOffset;
    // Orders by distance regardless of sign, as rear objects have negative sMin.
    const auto byAbs = [](const tObjByLaneObj& a, const tObjByLaneObj& b) { return std::fabs(a.sMin) < std::fabs(b.sMin); };
    for (int g = 0; g < 3; ++g) {
        out->nLanes[g] = h->nActive[g];
        if (h->nActive[g] == 0) {
            for (tLane& l : h->Lanes[g]) {
                l.ObjId = -1;
                l.Slot = -1;
            }
            continue;
        }
        for (int j = 0; j < h->nActive[g]; ++j) {
            const tLane& ln = h->Lanes[g][j];
            tObjByLaneOutLane& ol = out->Lane[g][j];
            int nf = 0, nr = 0;
            for (int k = 0; k < ln.nObj; ++k) {
                const tObjByLaneObj& e = ln.Objs[k];
                // An object beside the POI goes into both lists: -2 to 3 counts as front and rear,
                // 5 to 9 as front, -9 to -5 as rear.
                if (e.sMax > 0)
                    h->WorkF[nf++] = e;
                if (e.sMin < 0 || e.sMax <= 0)
                    h->WorkR[nr++] = e;
            }
            std::sort(h->WorkF.begin(), h->WorkF.begin() + nf, byAbs);
            std::sort(h->WorkR.begin(), h->WorkR.begin() + nr, byAbs);
            // Cut after sorting, so the nearest objects remain. The caller's arrays must hold the
            // maxima set with ObjByLane_SetnObjMax.
            nf = std::min(nf, h->nObjMax[g]);
            nr = std::min(nr, h->nObjMax[g]);
            // Without an array the count is reported as 0, so a reader does not index into
            // nothing.
            ol.nObjF = ol.ObjF != nullptr ? nf : 0;
            ol.nObjR = ol.ObjR != nullptr ? nr : 0;
            if (ol.ObjF != nullptr)
                std::copy(h->WorkF.begin(), h->WorkF.begin() + nf, ol.ObjF);
            if (ol.ObjR != nullptr)
                std::copy(h->WorkR.begin(), h->WorkR.begin() + nr, ol.ObjR);
            ol.ObjID = ln.ObjId;
            // This is the slot from laneSlot, not the road's type code: a lane of type 10 is
            // reported as 2.
            ol.Type = ln.Slot;
            ol.DrvOn = ln.DrvOn;
            ol.LengthFront = ln.LengthFront;
            ol.LengthRear = ln.LengthRear;
            ol.Width = ln.Width;
            ol.InDrvDir = ln.InDrvDir;
            const double off = std::fabs(tOffC - ln.tOff);
            // The offset is a distance from the centre lane, given a negative sign for the right
            // group.
            ol.tPathOff = g == 2 ? -off : off;
        }
    }
}

// Deletes the handle. After a -5 from a setter that ends here, the caller's pointer is dead and
// must not be used or deleted again. The return value is constant; it merely lets the call stand
// in a return expression.
bool rejected(tObjByLaneHandle* h, const char* what)
{
    LogErrF(EC_Init, "%s: Invalid %s!", kMod, what);
    ObjByLane_HandleDelete(h);
    return true;
}

// Unlike rejected, this leaves the handle alone, so it stays usable after -12.
int invalid(const char* /*op*/)
{
    LogErrF(EC_Init, "%s: Invalid handle!", kMod);
    return -12;
}

} // namespace

tObjByLaneHandle* ObjByLane_HandleNew(int32_t* err)
{
    auto h = std::make_unique<tObjByLaneHandle>();
    // Fixes the capacity of all object arrays, so the traffic objects have to exist before the
    // handle is made.
    h->nTraffic = std::max(Traffic.nObjs, 0);
    h->Cand.assign(h->nTraffic, nullptr);
    h->Cache.assign(h->nTraffic, tCache{});
    for (tCache& c : h->Cache) {
        std::fill(c.OnFwd, c.OnFwd + 6, -1);
        std::fill(c.PathId, c.PathId + 6, -1);
    }
    h->Env.assign(h->nTraffic, tTrafficObjEnvelope{});
    h->WorkF.assign(h->nTraffic, tObjByLaneObj{});
    h->WorkR.assign(h->nTraffic, tObjByLaneObj{});
    std::fill(h->Fwd, h->Fwd + kN, -1);
    std::fill(h->Bwd, h->Bwd + kN, -1);
    h->EdgeOpt = Traffic_EdgeDetectOptNew("Sensor");
    bool ok = h->EdgeOpt != nullptr && Env.Road != nullptr;
    for (int i = 0; ok && i < kN; ++i) {
        // Forward slot 0 also asks for the path directions, because ObjByLane_Eval takes the
        // longitudinal direction for the candidate test from it.
        h->SFwd[i].H.reset(RoadNewEvalHandle(Env.Road, 0, i == 0 ? 0x302 | ROAD_EO_LONG | ROAD_EO_LAT : 0x300, nullptr));
        h->SBwd[i].H.reset(RoadNewEvalHandle(Env.Road, 0, 0x300, nullptr));
        ok = h->SFwd[i].H != nullptr && h->SBwd[i].H != nullptr;
    }
    // Whatever was created up to here is released with h on return.
    if (!ok) {
        LogErrF(EC_Init, "%s Error creating instance!", kMod);
        if (err != nullptr)
            *err = -2;
        return nullptr;
    }
    if (err != nullptr)
        *err = 0;
    return h.release();
}

void ObjByLane_HandleDelete(tObjByLaneHandle* h)
{
    delete h;
}

// Has to be called before the first evaluation, which refuses a handle that is not Ready. Null
// arguments give -12 and keep the handle; a count outside 0 to 3 deletes it and gives -5.
int ObjByLane_HandleSetLanes(tObjByLaneHandle* h, const int32_t nLanes[3])
{
    if (h == nullptr || nLanes == nullptr) {
        LogErrF(EC_Init, "%s Error creating instance!", kMod);
        return -12;
    }
    for (int g = 0; g < 3; ++g)
        if (nLanes[g] > 3 || nLanes[g] < 0) {
            LogErrF(EC_Init, "%s Error creating instance!", kMod);
            ObjByLane_HandleDelete(h);
            return -5;
        }
    for (int g = 0; g < 3; ++g) {
        h->nLanesMax[g] = nLanes[g];
        h->Lanes[g].assign(g == 1 ? std::max(nLanes[g], 1) : nLanes[g], tLane{});   /* the centre record always exists */
        for (tLane& l : h->Lanes[g])
            l.Objs.assign(h->nTraffic, tObjByLaneObj{});
    }
    h->Ready = 1;
    return 0;
}

int ObjByLane_SetnObjMax(tObjByLaneHandle* h, const int32_t n[3])
{
    if (h == nullptr || n == nullptr || n[0] < 0 || n[1] < 0 || n[2] < 0)
        return rejected(h, "nObjMax") ? -5 : -5;
    std::copy(n, n + 3, h->nObjMax);
    return 0;
}

int ObjByLane_SetUpdRate(tObjByLaneHandle* h, double rate)
{
    // Written as !(rate > 0) so that NaN is refused as well; the other setters test in the same
    // way. A rate above the cycle rate could not be met.
    if (h == nullptr || !(rate > 0) || rate > SimCore.CycPerSec)
        return rejected(h, "UpdRate") ? -5 : -5;
    h->UpdPeriod = 1 / rate;
    return 0;
}

int ObjByLane_SetUpdDist(tObjByLaneHandle* h, double d)
{
    if (h == nullptr || !(d >= 0))
        return rejected(h, "UpdDist") ? -5 : -5;
    h->UpdDist = d;
    return 0;
}

int ObjByLane_SetMinLaneWidth(tObjByLaneHandle* h, double w)
{
    if (h == nullptr || !(w >= 0))
        return rejected(h, "MinLaneWidth") ? -5 : -5;
    h->MinLaneWidth = w;
    return 0;
}

int ObjByLane_SetLaneWidthFac(tObjByLaneHandle* h, double f)
{
    if (h == nullptr || !(f >= 0))
        return rejected(h, "LaneWidthFac") ? -5 : -5;
    h->LaneWidthFac = f;
    return 0;
}

int ObjByLane_SetLaneTypes(tObjByLaneHandle* h, const int32_t drvOn[ObjByLane_nLaneTypes],
                           const int32_t drvOver[ObjByLane_nLaneTypes])
{
    if (h == nullptr || drvOn == nullptr || drvOver == nullptr)
        return invalid("lane types");
    std::copy(drvOn, drvOn + ObjByLane_nLaneTypes, h->DrvOn);
    std::copy(drvOver, drvOver + ObjByLane_nLaneTypes, h->DrvOver);
    return 0;
}

int ObjByLane_SetPOI(tObjByLaneHandle* h, const double poi[2])
{
    if (h == nullptr || poi == nullptr)
        return invalid("POI");
    h->PoiS = poi[0];
    h->PoiT = poi[1];
    return 0;
}

// Reads the full kN entries; the list ends at the first negative id. The first entry must be
// valid, or ObjByLane_Eval returns -5.
int ObjByLane_SetPathFwd(tObjByLaneHandle* h, const int32_t ids[ObjByLane_nPathIds])
{
    if (h == nullptr || ids == nullptr)
        return invalid("path");
    std::copy(ids, ids + kN, h->Fwd);
    return 0;
}

int ObjByLane_SetPathBwd(tObjByLaneHandle* h, const int32_t ids[ObjByLane_nPathIds])
{
    if (h == nullptr || ids == nullptr)
        return invalid("path");
    std::copy(ids, ids + kN, h->Bwd);
    return 0;
}

// One pair per group, with negative values behind the POI. A negative minimum in any group is what
// turns on the backward chain.
int ObjByLane_SetRanges(tObjByLaneHandle* h, const double rangeMin[3], const double rangeMax[3])
{
    if (h == nullptr || rangeMin == nullptr || rangeMax == nullptr)
        return invalid("ranges");
    std::copy(rangeMin, rangeMin + 3, h->RangeMin);
    std::copy(rangeMax, rangeMax + 3, h->RangeMax);
    return 0;
}

// The values are used as the number of lanes wanted per group, further limited by the counts from
// ObjByLane_SetLanes.
int ObjByLane_SetLaneMask(tObjByLaneHandle* h, const int32_t n[3])
{
    if (h == nullptr || n == nullptr)
        return invalid("lane mask");
    std::copy(n, n + 3, h->Mask);
    return 0;
}

int ObjByLane_Eval(tObjByLaneHandle* h, tObjByLaneOut* out)
{
    /* 1 */
    if (h == nullptr || !h->Ready || Env.Road == nullptr) {
        LogErrF(EC_Sim, "%s: Invalid handle!", kMod);
        return -1;
    }
    // Nothing to evaluate: no driving path, or no lanes asked for.
    if (h->Fwd[0] < 0 || h->Mask[0] + h->Mask[1] + h->Mask[2] <= 0)
        return reset(h, out, -5);
    /* 2, 3 */
    clearOut(out);
    int nFwd = 0;
    while (nFwd < kN && h->Fwd[nFwd] >= 0)
        ++nFwd;
    h->CurPath = h->Fwd[0];
    for (auto& grp : h->Lanes)
        for (tLane& l : grp) {
            l.ObjId = -1;
            l.Slot = -1;
            l.DrvOn = 0;
            l.LengthFront = l.LengthRear = l.Width = l.tOff = 0;
            l.InDrvDir = 0;
            l.nObj = 0;
        }
    h->nActive[0] = h->nActive[1] = h->nActive[2] = 0;

    /* 4: the POI on the first forward path, then that path at t = 0 */
    tSlot& s0 = h->SFwd[0];
    if (!evalPath(s0, 0, h->Fwd[0], h->PoiS, h->PoiT))
        return reset(h, out, -8);
    // Saved because the slot is evaluated again right away. The lane layout at the real POI is
    // needed later for LaneDiff and for finding its lane; the run at t = 0 supplies the widths and
    // the direction of the path.
    h->PoiOut = s0.Out;
    h->Pos[0] = s0.Out.x;
    h->Pos[1] = s0.Out.y;
    h->Pos[2] = s0.Out.z;
    h->sPath = s0.Out.pathS;
    h->tPath = s0.Out.pathT;
    if (!evalPath(s0, 0, h->Fwd[0], h->PoiS, 0))
        return reset(h, out, -8);
    const tRoadPath* fwd0 = s0.Out.path;
    if (fwd0 == nullptr)
        return reset(h, out, -8);
    // Reference for InDrvDir and for dir: whatever runs like the first forward path counts as
    // driving direction.
    h->RefDir = fwd0->Dir;

    /* 5 */
    if (SimCore.Time - h->tLastUpd >= h->UpdPeriod)
        updateCandidates(h, s0.Out.lonDir);

    /* 6 */
    h->nBwdWin = 0;
    bool anyRear = false;
    for (int g = 0; g < 3; ++g)
        anyRear = anyRear || h->RangeMin[g] < 0;
    int nBwdIn = 0;
    while (nBwdIn < kN && h->Bwd[nBwdIn] >= 0)
        ++nBwdIn;
    if (anyRear) {
        tChain w;
        // The walk follows the road's own connections; the caller's backward ids merely settle
        // branches without a lane path.
        walkChain(w, pathOf(h->Fwd[0]), false, h->PoiS, h->Bwd, nBwdIn);
        h->nBwdWin = w.n;
        std::copy(w.Ids, w.Ids + w.n, h->BwdWin);
    }

    /* 7 */
    const int pathLane = parentLane(h->Fwd[0]);
    h->LaneDiff = laneDiff(h->PoiOut.lanes, pathLane);
    double wl = std::fabs(s0.Out.widthLeft), wr = std::fabs(s0.Out.widthRight);
    // Paths that are not lane paths get their width scaled by the factor, as pointLane does for
    // objects.
    if (!isLanePath(fwd0)) {
        wl *= h->LaneWidthFac;
        wr *= h->LaneWidthFac;
    }
    const double hw = (wl + wr) * 0.5;
    const tRoadPath* poiPath = fwd0;
    int dir = 1;
    // Compared with the mean of both half widths: 1.8 and 1.7 give 1.75, so a POI at 1.6 is on the
    // path and one at -1.9 is off it.
    const bool onPath = std::fabs(h->PoiT) <= hw;
    if (onPath) {
        h->LaneDiff = 0;
    } else {
        if (h->PoiOut.lanes.LaneIdx < 0 && !h->PoiOut.onJunction)
            return -11;
        // Warns once per driving path instead of in every cycle; a change of the first forward
        // path allows the next warning.
        const bool warn = h->CurPath != h->LastWarnPath;
        if (h->PoiOut.onJunction) {
            if (warn)
                LogWarnF(EC_Sim, "ObjectByLane Sensor: POI is on a junction but not within bounds of the driving path. "
                                 "No information about objects can be collected outside the bounds. ZORDriver may not "
                                 "work correctly in this case.");
            h->LastWarnPath = h->CurPath;
            return -11;
        }
        // Beside the driving path, the evaluation is centred on the lane that holds the POI, and
        // the chains start from its path.
        poiPath = pathOf(RoadGetLanePathObjId(Env.Road, h->PoiOut.lanes.LaneId));
        if (poiPath == nullptr) {
            if (warn)
                LogWarnF(EC_Sim, "ObjectByLane Sensor: POI not on a lane");
            h->LastWarnPath = h->CurPath;
            return -11;
        }
        // From here on, dir -1 means that the chosen path runs against the driving direction. It
        // swaps successors with predecessors and left with right, and flips the sign of t.
        dir = poiPath->Dir == h->RefDir ? 1 : -1;
    }

    /* 8 */
    if (!evalPath(s0, 1, poiPath->ObjId, h->Pos[0], h->Pos[1], h->Pos[2]))
        return reset(h, out, -8);
    // s on the chosen path, which can differ from the driving path. Slot 0 now holds the result
    // for index 0 of both chains, as walkLanes and pointLane expect.
    h->sPath = s0.Out.pathS;

    /* 9 */
    if (onPath) {
        h->CF.n = nFwd;
        std::copy(h->Fwd, h->Fwd + nFwd, h->CF.Ids);
        // Without a backward range nBwdWin is 0, yet the chain keeps the POI's path as its head.
        h->CB.n = std::max(h->nBwdWin, 1);
        h->CB.Ids[0] = h->Fwd[0];
        std::copy(h->BwdWin, h->BwdWin + h->nBwdWin, h->CB.Ids);
    } else {
        tRoadPath* p = pathOf(poiPath->ObjId);
        // The backward walk uses the opposite connection type, so the two chains leave the POI's
        // path in different directions.
        walkChain(h->CF, p, dir > 0, h->sPath, h->Fwd, nFwd);
        walkChain(h->CB, p, dir < 0, h->sPath, h->Bwd, nBwdIn);
    }
    if (!anyRear)
        h->CB.n = std::min(h->CB.n, 1);

    /* 10 */
    if (h->CF.Ids[0] != h->BuildHead || nFwd != h->BuildNFwd || h->nBwdWin != h->BuildNBwd) {
        // Parents are collected anew when the head path or one of the two path counts changes, or
        // after a reset.
        h->Links.n = h->Juncs.n = 0;
        collectParents(h, h->CF);
        collectParents(h, h->CB);
        h->BuildHead = h->CF.Ids[0];
        h->BuildNFwd = nFwd;
        h->BuildNBwd = h->nBwdWin;
    }

    /* 11 */
    int kept = 0;
    // Compacts the candidates in place; kept does not overtake c, so no unread entry is
    // overwritten. An object dropped here returns with the next refresh at the earliest.
    for (int c = 0; c < h->nCand; ++c) {
        tTrafficObj* o = h->Cand[c];
        tTrafficObjEnvelope& env = h->Env[kept];
        env = tTrafficObjEnvelope{};
        env.ObjId = o->ObjId;
        if (Traffic_GetObjEnvelope(&env) != 0)
            continue;
        bool stay;
        if (!o->onJunction)
            stay = h->Links.has(o->LinkObjId)
                   || (env.CoM2Front > o->s2nextJunc && h->Juncs.has(o->nextJuncObjId))
                   || (env.Rear2CoM > o->s2lastJunc && h->Juncs.has(o->JuncObjId));
        else
            stay = h->Juncs.has(o->JuncObjId);
        if (!stay) {
            resetCache(h->Cache[o->ObjNo]);
            continue;
        }
        h->Cand[kept++] = o;
    }
    h->nCand = kept;

    /* 12 */
    int rc = chainLengths(h, true, dir, h->FrontLim);
    if (rc == 0 && anyRear)
        rc = chainLengths(h, false, dir, std::fabs(h->RearLim));
    // Past this point the chains end with the path that exceeds the range, which bounds all
    // further loops.
    if (rc != 0)
        return reset(h, out, rc);

    /* 13: centre lane, then the sides */
    {
        // The lengths of this record were set by chainLengths just before; only the remaining
        // fields are filled in.
        tLane& c = h->Lanes[1][0];
        c.Width = s0.Out.widthLeft + s0.Out.widthRight;
        c.tOff = dir * s0.Out.pathOffset;
        c.InDrvDir = dir;
        const tRoadLaneLayoutEntry* e = holding(s0.Out);
        // The lane holding the POI is preferred; without one, the lane of the driving path is
        // named.
        c.ObjId = e != nullptr ? e->ObjId : pathLane;
        c.Slot = s0.Out.onJunction ? 0 : (e != nullptr ? laneSlot(e->Type) : -1);
        c.DrvOn = c.Slot >= 0 ? h->DrvOn[c.Slot] : 0;
        h->nActive[1] = std::min(h->Mask[1], h->nLanesMax[1] > 0 ? 1 : 0);
    }
    // Steps over group 1, which is complete. Forward goes first, because the backward walk keeps
    // lane data already present.
    for (int g = 0; g < 3; g += 2) {
        if (h->RangeMax[g] > 0)
            walkLanes(h, g, dir, true);
        if (h->RangeMin[g] < 0)
            walkLanes(h, g, dir, false);
    }

    /* 14 */
    assignObjects(h, dir);

    /* 15 */
    if (out != nullptr) {
        if (!evalPath(s0, 1, h->CF.Ids[0], h->Pos[0], h->Pos[1], h->Pos[2]))
            return reset(h, out, -8);
        // The lateral position is given in driving direction, hence the sign.
        fillResult(h, out, dir * s0.Out.pathT);
    }

    /* 16 */
    for (tSlot& s : h->SFwd)
        s.Done = 0;
    // The next call may put other paths into the same slots, so they have to be evaluated again.
    for (tSlot& s : h->SBwd)
        s.Done = 0;
    return 0;
}

/* ---------------- quantities ---------------- */

namespace {

// Storage that quantities refer to when no real output exists. All parked objects share the one
// Obj, so the names exist without an array behind them.
struct tParking {
    tObjByLaneOut Out{};
    tObjByLaneObj Obj{};
};
tParking parking;

} // namespace

void ObjByLane_DeclQuants(tObjByLaneOut* out, int toParking, const char* prefix, const int32_t nLanes[3],
                          const int32_t nObj[3])
{
    if (prefix == nullptr || nLanes == nullptr || nObj == nullptr || (!toParking && out == nullptr))
        return;
    tObjByLaneOut* o = toParking ? &parking.Out : out;
    static const char* kLetter[3] = {"L", "C", "R"};
    tDDictPrefix* pfx = DDictPrefixNew("%s", prefix);
    DDefDouble4(pfx, "tPOI", "m", &o->tPOI, DVA_None);
    DDefDouble4(pfx, "tPath", "m", &o->tPath, DVA_None);
    DDefInt(pfx, "LaneDiff", "", &o->LaneDiff, DVA_None);
    char gp[256], lp[300], op[340];
    for (int g = 0; g < 3; ++g) {
        // The prefix has to bring its own separator. With "X." the names grow to
        // "X.LanesL.0.ObjF.2.sMin".
        std::snprintf(gp, sizeof gp, "%sLanes%s.", prefix, kLetter[g]);
        DDictPrefixSet(pfx, "%s", gp);
        DDefInt(pfx, "nLanes", "", &o->nLanes[g], DVA_None);
        for (int j = 0; j < std::min(nLanes[g], 3); ++j) {
            tObjByLaneOutLane& l = o->Lane[g][j];
            std::snprintf(lp, sizeof lp, "%s%d.", gp, j);
            DDictPrefixSet(pfx, "%s", lp);
            DDefInt(pfx, "ObjID", "", &l.ObjID, DVA_None);
            DDefInt(pfx, "Type", "", &l.Type, DVA_None);
            DDefStates(DDefInt(pfx, "DrvOn", "", &l.DrvOn, DVA_None), 2, 0);
            DDefDouble4(pfx, "LengthRear", "m", &l.LengthRear, DVA_None);
            DDefDouble4(pfx, "LengthFront", "m", &l.LengthFront, DVA_None);
            DDefDouble4(pfx, "Width", "m", &l.Width, DVA_None);
            DDefDouble4(pfx, "tPathOff", "m", &l.tPathOff, DVA_None);
            DDefInt(pfx, "InDrvDir", "", &l.InDrvDir, DVA_None);
            DDefInt(pfx, "nObjF", "", &l.nObjF, DVA_None);
            DDefInt(pfx, "nObjR", "", &l.nObjR, DVA_None);
            for (int fr = 0; fr < 2; ++fr) {
                tObjByLaneObj* arr = fr == 0 ? l.ObjF : l.ObjR;
                for (int k = 0; k < nObj[g]; ++k) {
                    // A lane without an object array defines no object quantities. With one, it
                    // must hold at least nObj[g] entries, because the address of each is handed to
                    // the dictionary.
                    tObjByLaneObj* e = toParking ? &parking.Obj : (arr != nullptr ? arr + k : nullptr);
                    if (e == nullptr)
                        break;
                    std::snprintf(op, sizeof op, "%sObj%s.%d.", lp, fr == 0 ? "F" : "R", k);
                    DDictPrefixSet(pfx, "%s", op);
                    DDefInt(pfx, "ObjID", "", &e->ObjID, DVA_None);
                    DDefStates(DDefInt(pfx, "Oncoming", "", &e->Oncoming, DVA_None), 2, 0);
                    DDefDouble4(pfx, "sMin", "m", &e->sMin, DVA_None);
                    DDefDouble4(pfx, "sMax", "m", &e->sMax, DVA_None);
                    DDefDouble4(pfx, "tMin", "m", &e->tMin, DVA_None);
                    DDefDouble4(pfx, "tMax", "m", &e->tMax, DVA_None);
                    DDefDouble4(pfx, "VelLong", "m/s", &e->VelLong, DVA_None);
                }
            }
        }
    }
    DDictPrefixDelete(pfx);
}

