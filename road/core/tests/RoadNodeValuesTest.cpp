/*
 * Checks how node lists get their polynomial pieces and how they are evaluated, reversed, rescaled
 * and thinned. A list is filled with bare nodes, then roadNodeListComplete or
 * roadNodeListFillUnset works out the coefficients a to d that hold from a node to the next, and
 * the evaluation reads those. Expected splines are built directly with roadSplineNew, so the
 * spline tests check which kind was chosen and how it was cut into pieces. Tests that look at
 * object ids use a real road; the others pass a null one.
 */
#include "road/core/RoadSpline.h"
#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"
#include "road/core/tests/roadTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using roadtest::RoadPtr;

namespace {

// Clears its nodes when it goes out of scope. Road may be null for work on values alone; if it is
// set, the road must outlive the list.
struct ValueList : tRoadNodeList {
    tRoad* Road;
    explicit ValueList(int kind = NK_Node1D, tRoad* road = nullptr, int owner = -1)
        : tRoadNodeList{0, 0, kind, owner, nullptr}, Road(road) {}
    ~ValueList() { roadNodeListClear(Road, this); }
    // An unchecked cast that fits NK_Node1D lists only. Tests on user path nodes cast Items
    // themselves.
    tRoadNode1D& n(int i) const { return *reinterpret_cast<tRoadNode1D*>(Items[i]); }
};

using roadtest::SplinePtr;

struct NodeSpec {
    double s, value, slope;
    int interp;
    int refKind = 0;
};

// A failed ASSERT in here leaves only this helper, not the calling test. The s of a spec serves
// both as list key and as sOffset, whatever its refKind.
void addNodes(ValueList& l, const std::vector<NodeSpec>& specs)
{
    for (const auto& sp : specs) {
        tRoadNode1D r = {};
        r.Head.Id = -1;
        r.sRefKind = sp.refKind;
        r.sOffset = sp.s;
        r.Value = sp.value;
        r.Slope = sp.slope;
        r.Interp = sp.interp;
        r.RefObj = -1;
        ASSERT_GE(roadNodeListInsert(l.Road, &l, sp.s, &r, -1), 0);
    }
}

// Takes at most four numbers in the order a, b, c, d. k has already moved on when the message is
// built, hence the k - 1.
void expectPiece(const tRoadNode1D& n, std::initializer_list<double> want)
{
    const double got[4] = {n.a, n.b, n.c, n.d};
    int k = 0;
    for (double w : want)
        EXPECT_NEAR(got[k++], w, 1e-12) << "coefficient " << k - 1 << " at s " << n.Head.s;
}

constexpr double U = ROAD_NODE_UNSET;

TEST(RoadNodeValues, LinearCompletionAndEvaluation)
{
    ValueList l;
    addNodes(l, {{0, 0, U, NI_Linear}, {10, 1, U, NI_Linear}, {20, 1, U, NI_Linear}});
    // The nodes already reach from 0 to 20, so no automatic node is added at either end and the
    // count stays 3.
    roadNodeListComplete(nullptr, &l, NI_Linear, 0, 0, 0, U, 0, 20, 1, U, 0);
    ASSERT_EQ(l.Count, 3);
    // The slope comes from the next node: (1 - 0) / 10 = 0.1, then (1 - 1) / 10 = 0. The last node
    // has no next one and gets a constant.
    expectPiece(l.n(0), {0, 0.1, 0, 0});
    expectPiece(l.n(1), {1, 0, 0, 0});
    expectPiece(l.n(2), {1, 0, 0, 0});

    double v = 0, m = 0;
    // The result is the index of the node whose piece covers s, here 0, with the value 0 + 0.1 * 5
    // = 0.5.
    EXPECT_EQ(roadNodeListEvalPoly(&l, 5, &v, &m), 0);
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_DOUBLE_EQ(m, 0.1);
    // The last s still counts as the end of piece 1, not as a piece of node 2. The slope output
    // may be null.
    EXPECT_EQ(roadNodeListEvalPoly(&l, 20, &v, nullptr), 1);
    EXPECT_DOUBLE_EQ(v, 1);
    EXPECT_EQ(roadNodeListEvalPoly(&l, 20 + 1e-6, &v, &m), -1);
    EXPECT_EQ(roadNodeListEvalPoly(&l, -1e-6, &v, &m), -1);

    // Both start at 7, outside the expected range, so a call that leaves them untouched would fail
    // the checks.
    double lo = 7, hi = 7;
    roadNodeListGetRange(nullptr, &l, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 0);
    EXPECT_DOUBLE_EQ(hi, 1);

    ValueList other(NK_UserPathNode);
    EXPECT_EQ(roadNodeListEvalPoly(&other, 0, &v, &m), -1);
}

TEST(RoadNodeValues, AutomaticNodesAreAddedOnceAndRefreshed)
{
    ValueList l;
    // An empty list receives a node at each end, marked with ROAD_NODE_AUTO_REF. sRefKind 0 ties
    // the first to the start and 1 ties the last to the end.
    roadNodeListComplete(nullptr, &l, NI_Linear, 0, 0, 3, U, 0, 100, 3, U, 0);
    ASSERT_EQ(l.Count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(l.n(i).RefObj, ROAD_NODE_AUTO_REF);
        EXPECT_EQ(l.n(i).sRefKind, i);
        expectPiece(l.n(i), {3, 0, 0, 0});
    }
    EXPECT_DOUBLE_EQ(l.Items[1]->s, 100);

    // The marked nodes are recognised on the second run. Without that, each completion would add
    // another pair.
    roadNodeListComplete(nullptr, &l, NI_Linear, 0, 0, 3, U, 0, 100, 3, U, 0);
    EXPECT_EQ(l.Count, 2);

    /* Without a start s the automatic first node only takes the new start value. */
    roadNodeListComplete(nullptr, &l, NI_Linear, 0, -1, 5, U, 0, 100, 3, U, 0);
    ASSERT_EQ(l.Count, 2);
    EXPECT_DOUBLE_EQ(l.n(0).Value, 5);
    expectPiece(l.n(0), {5, -0.02, 0, 0});
}

/* Runs of cubic nodes without slope are one spline: interpolating below five nodes or without
 * smoothing, smoothing otherwise. */
TEST(RoadNodeValues, CubicRunsTakeTheSplineOfTheirKind)
{
    const std::vector<double> xs = {0, 10, 25, 30, 45}, ys = {1, 2, 0, 3, 2};
    const struct { int n; double smoothing; int type; } cases[] = {
        {5, 0.0, ROAD_SPLINE_SLOPES}, {5, 0.5, ROAD_SPLINE_SMOOTH_SLOPES},
        {4, 0.5, ROAD_SPLINE_SLOPES},
    };
    for (const auto& c : cases) {
        ValueList l;
        std::vector<NodeSpec> specs;
        for (int i = 0; i < c.n; ++i)
            specs.push_back({xs[i], ys[i], U, NI_Cubic});
        addNodes(l, specs);
        roadNodeListComplete(nullptr, &l, NI_Cubic, c.smoothing, 0, ys[0], U, 0, xs[c.n - 1],
                             ys[c.n - 1], U, 0);
        ASSERT_EQ(l.Count, c.n);

        // Weights are needed for the smoothing type alone. The caller owns the array and frees it
        // once the spline is built; for the other types w is null, which free accepts.
        double* w = c.type == ROAD_SPLINE_SMOOTH_SLOPES ? roadSplineWeights(c.n, c.smoothing)
                                                        : nullptr;
        SplinePtr sp(roadSplineNew(c.n, xs.data(), ys.data(), c.type, w, 0, 0));
        free(w);
        ASSERT_NE(sp, nullptr);
        // n nodes make n - 1 pieces, so the last node is checked separately below.
        for (int i = 0; i + 1 < c.n; ++i) {
            double coef[4];
            ASSERT_EQ(roadSplineGetCoef(sp.get(), i, coef), i);
            SCOPED_TRACE(::testing::Message() << "n " << c.n << " smoothing " << c.smoothing);
            expectPiece(l.n(i), {coef[0], coef[1], coef[2], coef[3]});
        }
        // An interpolating spline has to hit the last value. A smoothing one may miss it, so that
        // check only rules out gross errors.
        EXPECT_NEAR(l.n(c.n - 1).a, ys[c.n - 1], c.type == ROAD_SPLINE_SLOPES ? 1e-12 : 10);
    }
}

/* A cubic node with a given slope between linear neighbours: the Hermite piece meets both values
 * and takes the slopes at its ends. */
TEST(RoadNodeValues, HermitePieceHonoursGivenSlopes)
{
    ValueList l;
    // On the first piece, 0 to 1 over length 10 with slopes 0.2 and -0.1 gives a = 0, b = 0.2, c =
    // 0, d = -0.001. At 10 the value is 2 - 1 = 1 and the slope 0.2 - 0.3 = -0.1.
    addNodes(l, {{0, 0, 0.2, NI_Cubic}, {10, 1, -0.1, NI_Cubic}, {20, 2, U, NI_Linear}});
    roadNodeListComplete(nullptr, &l, NI_Cubic, 0, 0, 0, U, 0, 20, 2, U, 0);
    double v, m;
    ASSERT_EQ(roadNodeListEvalPoly(&l, 0, &v, &m), 0);
    EXPECT_NEAR(m, 0.2, 1e-12);
    ASSERT_EQ(roadNodeListEvalPoly(&l, 10 - 1e-6, &v, &m), 0);
    EXPECT_NEAR(v, 1, 1e-6);
    EXPECT_NEAR(m, -0.1, 1e-6);
    // A joint belongs to the piece that starts there, so s 10 gives index 1, while the point just
    // before it gave index 0. Both sides must show the slope -0.1.
    ASSERT_EQ(roadNodeListEvalPoly(&l, 10, &v, &m), 1);
    EXPECT_NEAR(m, -0.1, 1e-12);
    ASSERT_EQ(roadNodeListEvalPoly(&l, 20 - 1e-6, &v, &m), 1);
    EXPECT_NEAR(v, 2, 1e-6);
}

TEST(RoadNodeValues, UserPathNodesGetOneSpline)
{
    ValueList l(NK_UserPathNode);
    const double xs[] = {0, 10, 30}, ts[] = {0, 1, -1};
    for (int i = 0; i < 3; ++i) {
        tRoadUserPathNode r = {};
        r.Head.Id = -1;
        r.t = ts[i];
        r.Slope = U;
        ASSERT_GE(roadNodeListInsert(nullptr, &l, xs[i], &r, -1), 0);
    }
    // User path nodes carry t in place of Value, and with smoothing 0 the three of them should
    // match the interpolating spline through (xs, ts).
    roadNodeListFillUnset(nullptr, &l, 0);
    SplinePtr sp(roadSplineNew(3, xs, ts, ROAD_SPLINE_SLOPES, nullptr, 0, 0));
    ASSERT_NE(sp, nullptr);
    for (int i = 0; i < 2; ++i) {
        double c[4];
        ASSERT_EQ(roadSplineGetCoef(sp.get(), i, c), i);
        const auto& n = *reinterpret_cast<tRoadUserPathNode*>(l.Items[i]);
        EXPECT_NEAR(n.a, c[0], 1e-12);
        EXPECT_NEAR(n.b, c[1], 1e-12);
        EXPECT_NEAR(n.c, c[2], 1e-12);
        EXPECT_NEAR(n.d, c[3], 1e-12);
    }
    // No piece starts at the last node, yet its a must still hold its own t.
    EXPECT_DOUBLE_EQ(reinterpret_cast<tRoadUserPathNode*>(l.Items[2])->a, -1);
}

/* Turning a profile round: positions from the other end, and the sign goes to the slope of an
 * elevation, to the value of a grade. Node objects follow their new records. */
TEST(RoadNodeValues, ReverseProfiles)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    for (int type : {OT_ElevProfile, OT_SlopeProfile}) {
        int record = 0;
        const int owner = roadObjAdd(road.get(), -1, type, &record, -1);
        ASSERT_GE(owner, 0);
        ValueList l(NK_Node1D, road.get(), owner);
        addNodes(l, {{0, 10, U, NI_Linear}, {40, 12, 0.05, NI_Linear}, {100, 15, U, NI_Linear}});
        const int middleId = l.Items[1]->Id;
        roadNodeListReverse(road.get(), &l, 100);
        ASSERT_EQ(l.Count, 3);
        const bool grade = type == OT_SlopeProfile;
        // Position 40 becomes 100 - 40 = 60. An elevation of 12 stays and its slope 0.05 turns
        // negative; a grade of 12 turns to -12 and keeps 0.05, as the two sign changes cancel. An
        // unset slope must stay unset and not be negated.
        const struct { double s, value, slope; } want[] = {
            {0, grade ? -15.0 : 15.0, U}, {60, grade ? -12.0 : 12.0, grade ? 0.05 : -0.05},
            {100, grade ? -10.0 : 10.0, U}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(l.Items[i]->s, want[i].s);
            EXPECT_DOUBLE_EQ(l.n(i).Value, want[i].value);
            EXPECT_DOUBLE_EQ(l.n(i).Slope, want[i].slope);
            EXPECT_EQ(l.n(i).sRefKind, 1);
        }
        EXPECT_EQ(l.Items[1]->Id, middleId);
        EXPECT_EQ(roadObjEntry(road.get(), middleId)->Record, l.Items[1]);
    }
}

/* Width nodes of a lane are given on its lane section: they move, snap or go with its length. */
TEST(RoadNodeValues, RescaleOnTheLaneSection)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    // Static, so the address given to the override stays valid for as long as the override is set.
    static const tRoadObjOps ops = [] {
        tRoadObjOps o = {};
        o.TypeLo = o.TypeHi = OT_LaneSection;
        o.Geom = [](const tRoad*, const tRoadObj*, tRoadRefGeom* g) {
            g->Length = 80;
            return 0;
        };
        return o;
    }();
    roadObjOpsSetOverride(&ops);
    int record = 0;
    const int section = roadObjAdd(road.get(), -1, OT_LaneSection, &record, -1);
    const int lane = roadObjAdd(road.get(), section, OT_Lane, &record, -1);
    ASSERT_GE(lane, 0);
    {
        ValueList l(NK_Node1D, road.get(), lane);
        // On a length of 80, the node at 30 with refKind 1 counts from the end and moves to 80 -
        // 30 = 50, 79.99 snaps to 80, and 90 lies beyond the end and is dropped.
        addNodes(l, {{0, 3, U, NI_Linear}, {30, 3.5, U, NI_Linear, 1},
                     {79.99, 3.2, U, NI_Linear}, {90, 3, U, NI_Linear}});
        // Read before the rescale, since the node and its record are gone afterwards.
        const int gone = l.Items[3]->Id;
        roadNodeListRescale(road.get(), nullptr, &l, 80);
        ASSERT_EQ(l.Count, 3);
        EXPECT_DOUBLE_EQ(l.Items[0]->s, 0);
        EXPECT_DOUBLE_EQ(l.Items[1]->s, 50);
        EXPECT_DOUBLE_EQ(l.n(1).Value, 3.5);
        EXPECT_DOUBLE_EQ(l.Items[2]->s, 80);
        EXPECT_EQ(roadObjEntry(road.get(), gone), nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(roadObjEntry(road.get(), l.Items[i]->Id)->Record, l.Items[i]);
    }
    roadObjOpsSetOverride(nullptr);
}

TEST(RoadNodeValues, ThinKeepsCornersAndTheLastNode)
{
    // want lists the s of the surviving nodes, which here equals their index in a. On the straight
    // run 1 and 2 go, but 3, next to the last node, stays. With a peak at 2 only node 1 goes.
    const struct { std::vector<double> a; std::vector<double> want; } cases[] = {
        {{0, 1, 2, 3, 4}, {0, 3, 4}},
        {{0, 1, 2, 1, 0}, {0, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        ValueList l;
        std::vector<NodeSpec> specs;
        for (size_t i = 0; i < c.a.size(); ++i)
            specs.push_back({double(i), c.a[i], U, NI_Linear});
        addNodes(l, specs);
        // The list was not completed, so a is filled by hand with the same numbers as Value.
        for (int i = 0; i < l.Count; ++i)
            l.n(i).a = c.a[static_cast<size_t>(i)];
        ASSERT_EQ(roadNodeListThin(nullptr, &l, 0.01, 2), 0);
        ASSERT_EQ(l.Count, static_cast<int>(c.want.size()));
        for (int i = 0; i < l.Count; ++i) {
            EXPECT_DOUBLE_EQ(l.Items[i]->s, c.want[static_cast<size_t>(i)]);
            EXPECT_DOUBLE_EQ(l.n(i).Value, c.a[static_cast<size_t>(c.want[static_cast<size_t>(i)])]);
            EXPECT_DOUBLE_EQ(l.n(i).Slope, U);
            // The survivors went in as linear nodes and come out as cubic ones with unset slope,
            // ready for a spline to be laid through them.
            EXPECT_EQ(l.n(i).Interp, NI_Cubic);
        }
    }
    ValueList one;
    addNodes(one, {{0, 1, U, NI_Linear}});
    // A single node leaves nothing to thin and returns -1, as does a null list.
    EXPECT_EQ(roadNodeListThin(nullptr, &one, 0.01, 0), -1);
    EXPECT_EQ(roadNodeListThin(nullptr, nullptr, 0.01, 0), -1);
}

} // namespace
