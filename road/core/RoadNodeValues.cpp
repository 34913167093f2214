/*
 * Values of 1D nodes: one cubic piece per node, computed from the node values, slopes and
 * interpolation kinds, and the operations that place, turn round and thin node lists.
 */
#include "road/core/RoadSpline.h"
#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"
#include "road/core/roadRefConv.h"
#include "road/core/roadUpd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr double Eps = 1e-9;
constexpr double SnapTol = 0.015 + Eps;   /* a position this close to 0 or the end lies there */

// An unset value or slope is a marker number, not a flag, so every use of Value or Slope as input
// has to pass this test first.
bool isSet(double v) { return std::fabs(v - ROAD_NODE_UNSET) > Eps; }
bool near(double a, double b) { return std::fabs(a - b) <= Eps; }

/* The value field of the two node records that carry pieces. */
double& val(tRoadNode1D& n) { return n.Value; }
double& val(tRoadUserPathNode& n) { return n.t; }

// The cast does not check the record type; the public functions test the list's Kind before they
// get here.
template <class N>
N& nodeAt(const tRoadNodeList* list, int i)
{
    return *reinterpret_cast<N*>(list->Items[i]);
}

// The piece is a + b*u + c*u^2 + d*u^3, with u measured from the node's own s and valid up to the
// next node.
template <class N>
void setPiece(N& n, double a, double b, double c, double d)
{
    n.a = a;
    n.b = b;
    n.c = c;
    n.d = d;
}

/* How pieces are computed: completion of profile nodes or of user path nodes. */
struct tPieceCtx {
    const tRoadNodeList* List;
    // Nodes beyond Last are not looked at for slopes, so what lies past the completed range has no
    // effect on it.
    int  Last;          /* last node of the range */
    bool Complete;      /* false: user path nodes */
    double Smoothing;
    // Written by hermitePiece and read by startSlope for the node after it, so the nodes must be
    // worked through in ascending order.
    double PrevEndSlope = 0;   /* m1 of the interval before the current node */
    // Differs from the node's own value where that is unset and had to be derived from slopes. The
    // buffer belongs to a tNodeValues that must outlive this context.
    double* Y;                 /* the value each node's piece starts from (tNodeValues) */
};

/* The values of a range of nodes, on the stack for the few nodes a profile or a lane's width has
 * (the heap's only for more): every lane and profile of a road being read is completed. */
class tNodeValues {
public:
    tNodeValues(size_t n, double init)
    {
        // Up to 16 values fit in the array; from 17 on the vector is used. Of the array only the
        // first n entries are initialised.
        if (n > local_.size())
            heap_.assign(n, init);
        else
            std::fill_n(local_.begin(), n, init);
    }
    // The heap vector is non-empty exactly when the constructor chose it, so no separate flag is
    // needed.
    double* data() { return heap_.empty() ? local_.data() : heap_.data(); }

private:
    std::array<double, 16> local_;
    std::vector<double> heap_;
};

/* Start slope of node j's interval. */
template <class N>
double startSlope(const tPieceCtx& cx, int j)
{
    N& n = nodeAt<N>(cx.List, j);
    if (isSet(n.Slope))
        return n.Slope;
    // The first node has no piece before it to continue, so without a slope of its own it starts
    // level.
    if (j == 0)
        return 0.0;
    N& p = nodeAt<N>(cx.List, j - 1);
    const double dsp = p.Head.ds;
    switch (p.Interp) {
    case NI_Linear: return dsp > Eps ? (n.a - p.a) / dsp : 0.0;
    // Taking the previous interval's end slope makes the two pieces join without a kink.
    case NI_Cubic: return cx.PrevEndSlope;
    // The derivative of the previous polynomial at its end. With b = 0.1, c = 0.01, d = 0 and a
    // length of 10 this gives 0.1 + 0.2 = 0.3.
    case NI_Poly: return p.b + 2.0 * p.c * dsp + 3.0 * p.d * dsp * dsp;
    default: return 0.0;
    }
}

/* End slope of node j's interval. */
template <class N>
double endSlope(const tPieceCtx& cx, int j)
{
    // Past the range there is nothing to aim at, so the end is level. The same holds further down
    // when the next node is the last one and has no slope.
    if (j + 1 > cx.Last)
        return 0.0;
    N& n1 = nodeAt<N>(cx.List, j + 1);
    if (isSet(n1.Slope))
        return n1.Slope;
    if (j + 2 > cx.Last)
        return 0.0;
    N& n0 = nodeAt<N>(cx.List, j);
    N& n2 = nodeAt<N>(cx.List, j + 2);
    const double ds0 = n0.Head.ds, ds1 = n1.Head.ds;
    // The slope at the next node is the rise over both intervals around it. Values 0, 2 and 6 at a
    // spacing of 10 give 6 / 20 = 0.3.
    if (n1.Interp == NI_Cubic && ds0 + ds1 > Eps)
        return (val(n2) - val(n0)) / (ds0 + ds1);
    // If a straight piece follows, the curve ends in that piece's direction. With the same values
    // this is (6 - 2) / 10 = 0.4.
    if (n1.Interp == NI_Linear && ds1 > Eps)
        return (val(n2) - val(n1)) / ds1;
    return 0.0;
}

/* Hermite piece of node j from y0 to y1 over its interval. */
template <class N>
void hermitePiece(tPieceCtx& cx, int j, double y0, double y1)
{
    N& n = nodeAt<N>(cx.List, j);
    const double ds = n.Head.ds;
    const double m0 = startSlope<N>(cx, j);
    const double m1 = endSlope<N>(cx, j);
    double h[4], p[4];
    // The Hermite form works on an interval of length 1, so the slopes are multiplied by ds here
    // and the result is scaled back to the real length below.
    roadHermiteToPoly(y0, y1, m0 * ds, m1 * ds, h);
    // An interval of no length cannot be scaled; the piece is then just the start value and slope.
    if (ds > Eps)
        roadPolyScale(3, ds, 1.0, h, p);
    else
        p[0] = y0, p[1] = m0, p[2] = p[3] = 0.0;
    setPiece(n, p[0], p[1], p[2], p[3]);
    // Must be kept for the next node, whose start slope may be this one.
    cx.PrevEndSlope = m1;
}

/* Fits one spline through the nodes r0..r1 and gives every node but the last its interval. */
template <class N>
void fitRun(tPieceCtx& cx, int r0, int r1)
{
    const int n = r1 - r0 + 1;
    if (n < 3)
        return;
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    // Positions are counted from the run's first node.
    const double sBase = cx.List->Items[r0]->s;
    for (int k = 0; k < n; ++k) {
        x[static_cast<size_t>(k)] = cx.List->Items[r0 + k]->s - sBase;
        y[static_cast<size_t>(k)] = cx.Y[static_cast<size_t>(r0 + k)];
    }
    // Slope at an end of the run: the node's own if set, the direction of the straight piece if
    // one starts there, else level.
    auto endOf = [&](int i) {
        N& nd = nodeAt<N>(cx.List, i);
        if (isSet(nd.Slope))
            return nd.Slope;
        if (nd.Interp == NI_Linear && i + 1 < cx.List->Count && nd.Head.ds > Eps)
            return (val(nodeAt<N>(cx.List, i + 1)) - cx.Y[static_cast<size_t>(i)]) / nd.Head.ds;
        return 0.0;
    };
    const double e0 = endOf(r0), e1 = endOf(r1);
    tRoadSpline* sp = nullptr;
    // Smoothing takes effect from five nodes on; shorter runs get the spline through their exact
    // values even when a smoothing factor is given.
    if (std::fabs(cx.Smoothing) < Eps || n < 5) {
        sp = roadSplineNew(n, x.data(), y.data(), ROAD_SPLINE_SLOPES, nullptr, e0, e1);
    } else {
        double* w = roadSplineWeights(n, cx.Smoothing);
        // Without weights no spline is made, and the run ends like any other failed fit.
        if (w != nullptr)
            sp = roadSplineNew(n, x.data(), y.data(), ROAD_SPLINE_SMOOTH_SLOPES, w, e0, e1);
        free(w);
    }
    if (sp == nullptr)
        return;   /* the run keeps its Hermite pieces */
    // A run of n nodes has n - 1 intervals, and coefficient set k belongs to node r0 + k. A set
    // that cannot be read leaves that node its Hermite piece.
    for (int k = 0; k < n - 1; ++k) {
        double c[4];
        if (roadSplineGetCoef(sp, k, c) >= 0)
            setPiece(nodeAt<N>(cx.List, r0 + k), c[0], c[1], c[2], c[3]);
    }
    roadSplineDelete(&sp);
}

// Automatic nodes have the id -1 and no object, so nothing can depend on them by id.
void markChanged(tRoad* road, const tRoadNodeHead* node)
{
    if (road != nullptr && node->Id != -1)
        roadUpdMarkDependants(road, roadObjEntry(road, node->Id));
}

/* An automatic node record: refObj -2, no id. */
tRoadNode1D autoNode(int refKind, double value, double slope, int interp)
{
    tRoadNode1D n{};
    n.Head.Id = -1;
    n.sRefKind = refKind;
    n.sOffset = 0.0;
    n.Value = value;
    n.Slope = slope;
    n.Interp = interp;
    n.RefObj = ROAD_NODE_AUTO_REF;
    return n;
}

// Renews an automatic node in place, so that it follows changed defaults without being removed and
// inserted again. Its interpolation kind is overwritten too.
void refreshAuto(tRoadNode1D& n, int refKind, double value, double slope, int interp)
{
    n.sOffset = 0.0;
    n.sRefKind = refKind;
    n.Value = value;
    n.Slope = slope;
    n.Interp = interp;
}

int ownerType(const tRoad* road, const tRoadNodeList* list)
{
    const tRoadObj* e = road != nullptr ? roadObjEntry(road, list->OwnerId) : nullptr;
    return e != nullptr ? e->Type : -1;
}

/* Takes the node array away from the list (the list is then empty with its capacity). */
std::vector<tRoadNodeHead*> detach(tRoad* road, tRoadNodeList* list)
{
    std::vector<tRoadNodeHead*> old(list->Items, list->Items + list->Count);
    roadNodeItemsRelease(road, list->Items, list->Capacity);
    list->Items = nullptr;
    list->Count = 0;
    return old;
}

/* Frees an old record that a copy replaced; its object goes too when no copy took its id. */
void dropOld(tRoad* road, const tRoadNodeList* list, tRoadNodeHead* node)
{
    if (node->Id != -1 && road != nullptr && list->OwnerId != -1) {
        tRoadObj* e = roadObjEntry(road, node->Id);
        // A match means the object was not moved to a copy. This is why dropOld may be called only
        // after the insertion of the same node.
        if (e != nullptr && e->Record == node)
            roadObjDel(road, node->Id);
    }
    roadNodeRelease(road, list->Kind, node);
}

} // namespace

// Returns the index of the piece used, or -1 if the list is empty or s lies outside it. Either
// output may be NULL. The pieces must have been computed before.
int roadNodeListEvalPoly(const tRoadNodeList* list, double s, double* value, double* slope)
{
    if (list == nullptr || list->Kind != NK_Node1D || list->Count <= 0 || list->Items == nullptr)
        return -1;
    const int n = list->Count;
    // The list's end is the last node's s; nothing is extrapolated beyond it.
    if (s < -Eps || s > list->Items[n - 1]->s + Eps)
        return -1;
    const int i = near(s, list->Items[0]->s) ? 0 : roadNodeListFind(list, s, -1, nullptr);
    if (i < 0)
        return -1;
    const auto* nd = reinterpret_cast<const tRoadNode1D*>(list->Items[i]);
    const double u = s - nd->Head.s;
    // With a = 2, b = 0.1, c = 0.01, d = 0 and u = 10 the value is 4, and the slope below is 0.3.
    if (value != nullptr)
        *value = ((nd->d * u + nd->c) * u + nd->b) * u + nd->a;
    if (slope != nullptr)
        *slope = (3.0 * nd->d * u + 2.0 * nd->c) * u + nd->b;
    return i;
}

// Takes the extremes of each piece over its interval, so a bulge between two nodes counts as well.
// For an empty list it returns 0 without writing min or max.
int roadNodeListGetRange(tRoad*, const tRoadNodeList* list, double* min, double* max)
{
    if (list == nullptr || list->Count <= 0 || list->Items == nullptr || list->Kind != NK_Node1D)
        return 0;
    double lo = 0, hi = 0;
    for (int i = 0; i < list->Count; ++i) {
        const auto* nd = reinterpret_cast<const tRoadNode1D*>(list->Items[i]);
        const double p[4] = {nd->a, nd->b, nd->c, nd->d};
        double a, b;
        roadPolyGetRange(nd->Head.ds, p, &a, &b);
        // The first piece sets both bounds; starting from 0 would put 0 into the range of a list
        // that never reaches it.
        lo = i == 0 ? a : std::min(lo, a);
        hi = i == 0 ? b : std::max(hi, b);
    }
    if (min != nullptr)
        *min = lo;
    if (max != nullptr)
        *max = hi;
    return 0;
}

// Works in two steps: it makes sure of a start and an end node, then walks the nodes once,
// carrying the running value v, and gives each its piece. Cubic nodes first get a Hermite piece,
// and stretches without given slopes are then replaced by a common spline. The nodes' ds must be
// right beforehand. A negative s0 or s1 inserts no node at that end.
void roadNodeListComplete(tRoad* road, tRoadNodeList* list, int interp, double smoothing,
                          double s0, double value0, double slope0, int keepStart, double s1,
                          double value1, double slope1, int keepEnd)
{
    if (list == nullptr || list->Kind != NK_Node1D)
        return;
    /* Automatic start and end nodes: an insertion where a node lies changes nothing. */
    if (s0 >= -Eps && (keepStart || list->Count == 0 || !near(list->Items[0]->s, s0))) {
        const tRoadNode1D n = autoNode(0, value0, slope0, interp);
        roadNodeListInsert(road, list, s0, &n, -1);
    } else if (list->Count > 0) {
        auto& first = nodeAt<tRoadNode1D>(list, 0);
        if (first.RefObj == ROAD_NODE_AUTO_REF)
            refreshAuto(first, 0, value0, slope0, interp);
    }
    // With a single node the end node is added in any case, as a piece needs two nodes.
    if (s1 >= -Eps && (keepEnd || list->Items == nullptr || list->Count == 1 ||
                       !near(list->Items[list->Count - 1]->s, s1))) {
        const tRoadNode1D n = autoNode(1, value1, slope1, interp);
        roadNodeListInsert(road, list, s1, &n, -1);
    } else if (list->Count >= 2) {
        auto& last = nodeAt<tRoadNode1D>(list, list->Count - 1);
        if (last.RefObj == ROAD_NODE_AUTO_REF)
            refreshAuto(last, 1, value1, slope1, interp);
    }
    if (list->Count < 2)
        return;

    int end = list->Count - 1;
    // Nodes behind s1 are left out of the computation and keep the pieces they have.
    if (s1 > Eps) {
        while (end > 0 && list->Items[end]->s > s1 + Eps)
            --end;
        if (end == 0)
            return;
    }
    tNodeValues y(static_cast<size_t>(end + 1), ROAD_NODE_UNSET);
    tPieceCtx cx{list, end, true, smoothing, 0.0, y.data()};
    // The value at the current node. It is carried from interval to interval, so a node without a
    // value starts where the piece before it ended.
    double v = val(nodeAt<tRoadNode1D>(list, 0));
    if (!isSet(v))
        v = value0;
    int runStart = -1;
    // A run needs at least three nodes for a spline, so its ends must be two or more indices
    // apart. A shorter one keeps its Hermite pieces.
    auto closeRun = [&](int j) {
        if (runStart >= 0 && j - runStart >= 2)
            fitRun<tRoadNode1D>(cx, runStart, j);
        runStart = -1;
    };
    for (int j = 0; j <= end; ++j) {
        auto& n = nodeAt<tRoadNode1D>(list, j);
        const bool last = j == end;
        if (last && !isSet(v)) {
            const double dsPrev = list->Items[j - 1]->ds;
            // The last node falls back on its own value, then on the value before it plus its
            // slope over the interval, then on 0.
            v = isSet(n.Value) ? n.Value
                : isSet(n.Slope) ? cx.Y[static_cast<size_t>(j - 1)] + n.Slope * dsPrev : 0.0;
        }
        // Must stand before closeRun, because the spline also goes through this node.
        cx.Y[static_cast<size_t>(j)] = v;
        // A run ends at a node with a given slope, at a node that is not cubic, or at the last
        // one; that node still belongs to it. Closing comes before the node's own piece is
        // computed, so a new run can begin here.
        if (runStart >= 0 && (isSet(n.Slope) || n.Interp != NI_Cubic || last))
            closeRun(j);
        double y1;
        double ds = n.Head.ds;
        if (!last) {
            auto& nx = nodeAt<tRoadNode1D>(list, j + 1);
            y1 = nx.Value;
            if (!isSet(y1)) {
                if (!isSet(n.Slope))
                    continue;   /* neither value nor slope to go by: no piece */
                /* An unset next slope continues with this node's slope. */
                const double m1 = isSet(nx.Slope) ? nx.Slope : n.Slope;
                // A missing value follows from the mean slope over the interval. From 10 with
                // slopes 0.02 and 0.04 over 50, the next value is 10 + 0.06 * 50 / 2 = 11.5.
                y1 = v + (n.Slope + m1) * ds / 2.0;
            }
        } else {
            ds = list->Items[j - 1]->ds;
            y1 = v;
        }
        switch (n.Interp) {
        case NI_Linear:
            setPiece(n, v, (!last && ds >= Eps) ? (y1 - v) / ds : 0.0, 0.0, 0.0);
            break;
        case NI_StepStart: setPiece(n, v, 0.0, 0.0, 0.0); break;
        // The piece holds the next node's value over the whole interval, so the jump is at this
        // node; with NI_StepStart it is at the next one.
        case NI_StepEnd: setPiece(n, y1, 0.0, 0.0, 0.0); break;
        case NI_Cubic:
            if (last) {
                // No interval follows, so the last node just carries on in its start slope.
                setPiece(n, v, startSlope<tRoadNode1D>(cx, j), 0.0, 0.0);
            } else {
                hermitePiece<tRoadNode1D>(cx, j, v, y1);
                // The run starts one node early if that node is cubic, so the interval leading to
                // the first unset slope is part of the spline. With slopes given at nodes 0 and 3
                // only, node 1 opens the run at 0, node 3 closes it, and one spline covers 0 to 3.
                if (runStart < 0 && !isSet(n.Slope))
                    runStart = (j > 0 && nodeAt<tRoadNode1D>(list, j - 1).Interp == NI_Cubic) ? j - 1 : j;
            }
            break;
        default: break;   /* NI_Poly and unknown kinds keep their piece */
        }
        markChanged(road, &n.Head);
        // Hands the end value on to the next node.
        v = y1;
    }
}

// The same scheme as roadNodeListComplete for user path nodes. It is simpler because t is taken as
// given: no values are derived, no nodes are added, and the interpolation kind neither selects the
// piece nor ends a run.
void roadNodeListFillUnset(tRoad*, tRoadNodeList* list, double smoothing)
{
    if (list == nullptr || list->Kind != NK_UserPathNode || list->Count <= 0 ||
        list->Items == nullptr)
        return;
    const int last = list->Count - 1;
    tNodeValues y(static_cast<size_t>(last + 1), 0.0);
    tPieceCtx cx{list, last, false, smoothing, 0.0, y.data()};
    // All values are known at the start, so the buffer is filled in one go.
    for (int j = 0; j <= last; ++j)
        cx.Y[static_cast<size_t>(j)] = nodeAt<tRoadUserPathNode>(list, j).t;
    int runStart = -1;
    for (int j = 0; j <= last; ++j) {
        auto& n = nodeAt<tRoadUserPathNode>(list, j);
        // The run is fitted before the current node gets its piece, as a given slope ends one run
        // and may begin the next.
        if (runStart >= 0 && (isSet(n.Slope) || j == last)) {
            if (j - runStart >= 2)
                fitRun<tRoadUserPathNode>(cx, runStart, j);
            runStart = -1;
        }
        if (j == last) {
            setPiece(n, n.t, startSlope<tRoadUserPathNode>(cx, j), 0.0, 0.0);
            break;
        }
        hermitePiece<tRoadUserPathNode>(cx, j, n.t, nodeAt<tRoadUserPathNode>(list, j + 1).t);
        if (runStart < 0 && !isSet(n.Slope))
            runStart = j > 0 ? j - 1 : j;
    }
}

// Works out every node's s anew from its offset and reference, then rebuilds the list in that
// order. The inputs sOffset, sRefKind and RefObj are left as they are, so it can be repeated
// whenever the length changes.
void roadNodeListRescale(tRoad* road, const tRoadObj* refLine, tRoadNodeList* list, double length)
{
    if (list == nullptr || list->Kind != NK_Node1D || list->Count <= 0 || list->Items == nullptr)
        return;
    const double L = length;
    /* Widths of a lane and offsets under a lane section are given on the lane section. */
    double lsLen = -1.0;
    if (const tRoadObj* owner = road != nullptr ? roadObjEntry(road, list->OwnerId) : nullptr) {
        const tRoadObj* ls = nullptr;
        if ((owner->Type == OT_Lane || owner->Type == OT_LatOffset) && owner->Parent != nullptr &&
            owner->Parent->Type == OT_LaneSection)
            ls = owner->Parent;
        tRoadRefGeom g{};
        if (ls != nullptr && roadObjOpGeom(road, ls, &g) == 0)
            lsLen = g.Length;
    }
    double refLen = L;
    if (refLine != nullptr) {
        tRoadRefGeom g{};
        if (roadObjOpGeom(road, refLine, &g) == 0)
            refLen = g.Length;
    }
    const int n = list->Count;
    std::vector<double> pos(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto& nd = nodeAt<tRoadNode1D>(list, i);
        double p, E;
        if (nd.RefObj == ROAD_NODE_AUTO_REF) {
            // An automatic node has no offset to go by: the first stays at the start and any other
            // goes to the end.
            p = i == 0 ? 0.0 : L;
            E = L;
        } else if (nd.RefObj == -1 && lsLen >= 0.0) {
            // Kinds 0 and 2 count from the section's start, the others back from its end. On a
            // section of length 40, an offset of 10 gives 10 or 30.
            p = (nd.sRefKind == 0 || nd.sRefKind == 2) ? nd.sOffset : lsLen - nd.sOffset;
            E = lsLen;
        } else if (refLine != nullptr) {
            p = roadObjCalcRefS(road, OT_Node1D, refLine, nd.RefObj, nd.sOffset, nd.sRefKind, 0, 0);
            E = refLen;
        } else {
            // Without any reference the node can only be put at one of the two ends, by its index.
            p = i == 0 ? 0.0 : L;
            E = L;
        }
        // Only nodes measured from the opposite end snap. On a length of 100, an offset of 99.99
        // from the end gives 0.01 and becomes 0, and 99.99 from the start becomes 100. A node set
        // 0.01 from the start by its own offset keeps that distance.
        if (std::fabs(p) <= SnapTol) {
            if (nd.sRefKind == 1)
                p = 0.0;
        } else if (std::fabs(p - E) <= SnapTol && nd.sRefKind == 0) {
            p = E;
        }
        pos[static_cast<size_t>(i)] = p;
    }
    // With one node there is nothing to sort; its interval simply runs to the end.
    if (n == 1) {
        auto& nd = nodeAt<tRoadNode1D>(list, 0);
        nd.Head.s = nd.RefObj == ROAD_NODE_AUTO_REF ? 0.0 : pos[0];
        nd.Head.sNext = L;
        nd.Head.ds = L - nd.Head.s;
        return;
    }
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // The sort is stable, so nodes at equal positions are inserted in their former order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return pos[static_cast<size_t>(a)] < pos[static_cast<size_t>(b)]; });
    // From here on the list is empty, which is why all positions were computed before.
    std::vector<tRoadNodeHead*> old = detach(road, list);
    for (int i : order) {
        tRoadNodeHead* node = old[static_cast<size_t>(i)];
        const double p = pos[static_cast<size_t>(i)];
        const bool automatic = reinterpret_cast<tRoadNode1D*>(node)->RefObj == ROAD_NODE_AUTO_REF;
        // A node beyond either end is not inserted, and dropOld then deletes its object too.
        // Shortening an owner can thus remove nodes for good.
        if (p >= -Eps && p <= L + Eps) {
            const bool occupied = std::any_of(list->Items, list->Items + list->Count,
                                              [&](const tRoadNodeHead* h) { return near(h->s, p); });
            // An automatic node gives way to one already placed at the same spot.
            if (!(automatic && occupied))
                roadNodeListInsert(road, list, p, node, node->Id);
        }
        /* Nodes placed took their object along; the others lose it here. */
        dropOld(road, list, node);
    }
}

// Turns the list round on the given length. Each node moves to its mirrored place, while the data
// of an interval moves from the node at its old start to the node at its old end.
void roadNodeListReverse(tRoad* road, tRoadNodeList* list, double length)
{
    if (list == nullptr || list->Kind != NK_Node1D || list->Count <= 0 || list->Items == nullptr)
        return;
    const double L = length;
    const int owner = ownerType(road, list);
    // These values point sideways or across, so they change sign with the direction. Their slopes
    // then do not, since value and s are both reversed: 0.5 with slope 0.1 becomes -0.5 with slope
    // 0.1. For other owners the value stays and the slope is negated.
    const bool negValue = owner == OT_SlopeProfile || owner == OT_LatOffset;
    const int n = list->Count;
    std::vector<tRoadNodeHead*> old = detach(road, list);
    auto at = [&](int i) -> tRoadNode1D& { return *reinterpret_cast<tRoadNode1D*>(old[static_cast<size_t>(i)]); };
    for (int i = n - 1; i >= 0; --i) {
        tRoadNode1D r = at(i);
        bool automatic = r.RefObj == ROAD_NODE_AUTO_REF;
        // The old last node becomes the first. Left automatic, its interpolation kind would be
        // overwritten by refreshAuto at the next completion; as an ordinary node it keeps the kind
        // it takes over below.
        if (i == n - 1 && n > 2) {
            const int before = at(n - 2).Interp;
            if (before != NI_Cubic && !(owner == OT_Lane && before != NI_Poly)) {
                automatic = false;
                r.RefObj = -1;
            }
        }
        double s;
        if (automatic) {
            s = i == 0 ? L : 0.0;
            r.sRefKind = i == 0 ? 1 : 0;
            r.sOffset = 0.0;
        } else {
            // Swapping the reference end keeps sOffset valid. With L = 100, an offset of 30 from
            // the start becomes s = 70, given as 30 from the end.
            s = r.sRefKind == 0 ? L - r.sOffset : r.sOffset;
            r.sRefKind = r.sRefKind == 0 ? 1 : 0;
        }
        // The kind describes the interval after a node, which in the new direction is the one that
        // lay before it. The old first node has none before it and takes the old last node's kind.
        int interp = i > 0 ? at(i - 1).Interp : at(n - 1).Interp;
        // A step at the start of an interval lies at its end when seen from the other side, and
        // the reverse.
        if (i > 0 && interp == NI_StepStart)
            interp = NI_StepEnd;
        else if (i > 0 && interp == NI_StepEnd)
            interp = NI_StepStart;
        r.Interp = interp;
        if (negValue) {
            if (isSet(r.Value))
                r.Value = -r.Value;
        } else if (isSet(r.Slope)) {
            r.Slope = -r.Slope;
        }
        if (interp == NI_Poly) {
            const tRoadNode1D& src = i > 0 ? at(i - 1) : at(n - 1);
            const double p[4] = {src.a, src.b, src.c, src.d};
            double q[4];
            // The polynomial is rewritten to run backwards over its interval; for the new last
            // node that length is 0.
            roadPolyReverse(3, i > 0 ? src.Head.ds : 0.0, p, q);
            const double sign = negValue ? -1.0 : 1.0;
            setPiece(r, sign * q[0], sign * q[1], sign * q[2], sign * q[3]);
            // The value and slope are read off the reversed piece and replace those set above, so
            // the node agrees with its polynomial.
            r.Value = r.a;
            r.Slope = r.b;
        }
        roadNodeListInsert(road, list, s, &r, r.Head.Id);
    }
    // The old records are freed after the loop, because each step still reads a neighbour's
    // record.
    for (tRoadNodeHead* node : old)
        dropOld(road, list, node);
}

// Drops the nodes that a polyline within the tolerance does not need. It walks forward and
// collects points until the next one leaves the corridor, then keeps the node before it. The
// pieces must be complete, as values and slopes are read from them and not from the input fields.
int roadNodeListThin(tRoad* road, tRoadNodeList* list, double tolerance, int slopeMode)
{
    if (list == nullptr || list->Count < 2 || list->Items == nullptr || list->Kind != NK_Node1D)
        return -1;
    const int n = list->Count;
    tRoadNodeList fresh{0, list->Capacity, list->Kind, list->OwnerId, nullptr};
    auto emit = [&](int i, double s) {
        const auto& src = nodeAt<tRoadNode1D>(list, i);
        tRoadNode1D r{};
        // Kept nodes are new records without ids, so none of them is tied to the object of the
        // node it came from.
        r.Head.Id = -1;
        r.sRefKind = src.sRefKind;
        r.sOffset = src.sOffset;
        r.RefObj = src.RefObj;
        r.Value = src.a;
        // Mode 0 keeps the computed slope and mode 1 makes every node level; any other mode leaves
        // the slope unset for a later completion to find.
        r.Slope = slopeMode == 0 ? src.b : (slopeMode == 1 ? 0.0 : ROAD_NODE_UNSET);
        r.Interp = NI_Cubic;
        roadNodeListInsert(road, &fresh, s, &r, -1);
    };
    std::vector<double> pts;   /* x, y, z of the points since the corridor start */
    auto point = [&](int i) {
        const auto& nd = nodeAt<tRoadNode1D>(list, i);
        pts.insert(pts.end(), {nd.Head.s, nd.a, 0.0});
    };
    emit(0, 0.0);
    point(0);
    for (int i = 1; i < n - 1; ++i) {
        const auto& nd = nodeAt<tRoadNode1D>(list, i);
        const double dir[3] = {nd.Head.s, nd.a, 0.0};
        const int m = static_cast<int>(pts.size() / 3);
        // Fewer than two points give no direction to deviate from, so the node is accepted.
        const bool within = m < 2 ||
            roadPolylineDeviates(tolerance, m, reinterpret_cast<const double(*)[3]>(pts.data()), dir, nullptr) == 0;
        // The new corridor starts at the node that broke the old one. If node 5 deviates, node 4
        // is kept and the points are collected again from 5.
        if (!within) {
            emit(i - 1, list->Items[i - 1]->s);
            pts.clear();
        }
        point(i);
    }
    // The loop emits at most node n - 3, so this one cannot come twice. With two nodes it would be
    // node 0, which is already there.
    if (n - 2 > 0)
        emit(n - 2, list->Items[n - 2]->s);
    /* The last node stays, so the thinned list ends where the list ended. */
    emit(n - 1, list->Items[n - 1]->s);
    // The old list is cleared only now, since emit reads its nodes. The new array then passes to
    // the list, and fresh must not be cleared.
    roadNodeListClear(road, list);
    list->Items = fresh.Items;
    list->Count = fresh.Count;
    list->Capacity = fresh.Capacity;
    return 0;
}
