// Following routes with an evaluation handle: selection, the s/t and point locations with their
// edge cases, the route results (frame, curvature, widths, the extended element position) and a
// handle whose route is deleted.
#include "road/eval/roadRoute.h"

#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/eval/tests/roadRouteTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

using roadeval::HandlePtr;
using roadroute::Chain;

HandlePtr handleOn(tRoad* r, int routeId, int flags, int pathMode = 0)
{
    return roadroute::routeHandle(r, routeId, flags, pathMode);
}

tRoadRouteEvalOut evalST(tRoadEvalHandle* h, double s, double t, int* rv = nullptr)
{
    tRoadRouteEvalIn in = {s, t, 0, 0, 0};
    tRoadRouteEvalOut out = {};
    const int r = RoadRouteEval(h, nullptr, 0, &in, &out);
    if (rv != nullptr)
        *rv = r;
    else
        EXPECT_EQ(r, 0) << "s " << s << " t " << t;
    return out;
}

tRoadRouteEvalOut evalXY(tRoadEvalHandle* h, double x, double y, double z, double hint,
                         int* rv = nullptr)
{
    tRoadRouteEvalIn in = {hint, 0, x, y, z};
    tRoadRouteEvalOut out = {};
    const int r = RoadRouteEval(h, nullptr, 1, &in, &out);
    if (rv != nullptr)
        *rv = r;
    else
        EXPECT_EQ(r, 0) << "x " << x << " y " << y;
    return out;
}

/* A quarter circle of 100 m radius (50 pi m long) with its right lane path. */
struct Arc : roadroute::RoadBase {
    int link = -1, lp = -1;
    Arc()
    {
        RoadSetDrivingSide(r, -1);
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_TurnLeft, 100, 90)};
        const roadeval::BuiltLink b = roadeval::addLink(r, spec);
        link = b.ObjId;
        lp = roadroute::lanePathOf(r, b.LaneId[1]);
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    }
};

TEST(RoadRouteEval, StPointStRoundTripsOverACurveAndAJunction)
{
    Arc arc;
    const int route = arc.route({arc.lp});
    HandlePtr h = handleOn(arc.r, route, 0x3F);
    const double len = RoadRouteGetLength(arc.r, route);
    ASSERT_NEAR(len, 50 * M_PI, 1e-6);
    for (const double s : {0.0, 10.0, 60.0, len - 1}) {
        for (const double t : {-1.0, 0.0, 1.5}) {
            const tRoadRouteEvalOut a = evalST(h.get(), s, t);
            const tRoadRouteEvalOut b = evalXY(h.get(), a.x, a.y, a.z, s + 3);
            EXPECT_NEAR(b.s, s, 1e-6);
            EXPECT_NEAR(b.t, t, 1e-6);
            EXPECT_NEAR(a.Curv, 0.01, 0.01 * 0.003) << s;
        }
    }

    // Path mode follows the offset curves: the right lane's centre 1.75 m outside the arc, a
    // user path 1 m inside it.
    const int up = arc.userPath(arc.link, {{0, 1}, {len, 1}});
    const int r3 = arc.route({up});
    HandlePtr hp = handleOn(arc.r, route, 0x20, 1);
    EXPECT_NEAR(evalST(hp.get(), 60, 0).Curv, 1 / 101.75, 0.003 / 101.75);   // cubic pieces
    ASSERT_EQ(RoadRouteSelect(hp.get(), r3, 1), 0);
    EXPECT_NEAR(evalST(hp.get(), 60, 0).Curv, 1 / 99.0, 0.003 / 99.0);

    Chain c;
    const int r2 = c.route({c.lp[0], c.cp[0], c.lp[1], c.cp[1], c.lp[2]});
    HandlePtr h2 = handleOn(c.r, r2, 0x3F);
    const tRoadRoute* rt = roadRouteOf(c.r, r2);
    const double pass = rt->Elems[0].Pass->s;
    for (const double s : {50.0, pass + 1, pass + 5, rt->Elems[1].s0 + 2}) {
        const tRoadRouteEvalOut a = evalST(h2.get(), s, -1.75);
        const tRoadRouteEvalOut b = evalXY(h2.get(), a.x, a.y, a.z, s);
        EXPECT_NEAR(b.s, s, 1e-6);
        EXPECT_NEAR(b.t, -1.75, 1e-6);
        EXPECT_NEAR(a.y, -1.75, 1e-6);
    }
    // On the passage the handle stands on the junction.
    tRoadRouteEvalExtOut ext = {};
    const tRoadRouteEvalIn in = {pass + 5, 0, 0, 0, 0};
    ASSERT_EQ(RoadRouteEvalExt(h2.get(), nullptr, 0, &in, &ext), 0);
    EXPECT_EQ(ext.OnJunction, 1);
    EXPECT_EQ(ext.JuncObjId, c.juncs[0]);
    EXPECT_EQ(ext.NextJuncObjId, -1);
    EXPECT_NEAR(ext.DistFromLinkStart, 5, 1e-9);

    // Widths on the passage: no road edges there; at the current s nothing is located again.
    double l = -1, rr = -1;
    EXPECT_EQ(RoadRouteGetRoadWidth(h2.get(), pass + 5, &l, &rr), 0);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(rr, 0);
    evalST(h2.get(), 50, 1);
    EXPECT_EQ(RoadRouteGetWidth(h2.get(), 50, &l, &rr), 0);
    EXPECT_EQ(h2->RouteT, 1);   // placed at t 0 only when it had to locate
    EXPECT_NEAR(l, 3.5, 1e-9);
    EXPECT_EQ(RoadRouteGetRoadWidth(h2.get(), -1, &l, &rr), -1);
}

TEST(RoadRouteEval, EdgesOfTheSLocation)
{
    Chain c;
    const int route = c.route({c.lp[0], c.cp[0], c.lp[1], c.cp[1], c.lp[2]});
    HandlePtr h = handleOn(c.r, route, 0);
    const tRoadRoute* rt = roadRouteOf(c.r, route);
    struct Case {
        double s;
        int rv;
        int elem;
        double routeS;
    } cases[] = {
        {rt->Length, 0, 2, rt->Length},               // the route's end: last element
        {rt->Elems[1].s0, 0, 1, rt->Elems[1].s0},     // an element's end: the next one
        {-0.5e-9, 0, 0, -0.5e-9},
        {-2e-9, -120, -1, 0},
        {rt->Length + 2e-9, -120, -1, 0},
    };
    for (const Case& k : cases) {
        int rv = 0;
        const tRoadRouteEvalOut o = evalST(h.get(), k.s, 0, &rv);
        EXPECT_EQ(rv, k.rv) << k.s - rt->Length;
        if (rv != 0)
            continue;
        EXPECT_EQ(h->RouteElem, k.elem) << k.s;
        EXPECT_EQ(o.s, k.routeS);
    }
    evalST(h.get(), -0.5e-9, 0);
    EXPECT_EQ(h->s, 0);   // a link s this close to 0 is 0

    // Messages: a prefix, one blank, the text; an empty prefix, the text alone.
    roadeval::LogCapture log;
    RoadRouteSetName(c.r, route, "ring");
    tRoadRouteEvalIn in = {-1, 0, 0, 0, 0};
    tRoadRouteEvalOut out = {};
    EXPECT_EQ(RoadRouteEval(h.get(), "Driver", 0, &in, &out), -120);
    EXPECT_EQ(RoadRouteEval(h.get(), "", 0, &in, &out), -120);
    in = {5, 0, 5000, 5000, 0};
    EXPECT_EQ(RoadRouteEval(h.get(), "Driver", 1, &in, &out), -120);
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0], "2:Driver st (-1.00 0.00) not found on Route 'ring' ");
    EXPECT_EQ(log.lines()[1], "2:st (-1.00 0.00) not found on Route 'ring' ");
    EXPECT_EQ(log.lines()[2], "2:Driver xyz (5000.00 5000.00 0.00) at 5.000 not found on Road");
}

TEST(RoadRouteEval, APointOnALinkPassedTwiceTakesThePassOfTheHint)
{
    roadroute::Ring ring;
    const int route = ring.route();
    tRoadDrvPath* dp = roadRouteOf(ring.r, route)->DrvPath;
    ASSERT_EQ(RoadAddPathToDrvPath(ring.r, dp->ObjId, ring.paths[0]), 0);
    ASSERT_EQ(RoadAddPathToDrvPath(ring.r, dp->ObjId, ring.paths[1]), 0);
    HandlePtr h = handleOn(ring.r, route, 0);
    const tRoadRoute* rt = roadRouteOf(ring.r, route);
    ASSERT_EQ(rt->nElems, 4);
    const double half = 50 * M_PI;
    // The point 10 m along the first half circle, 1 m to its left.
    const tRoadRouteEvalOut first = evalST(h.get(), 10, 1);
    for (const double hint : {12.0, 2 * half + 12}) {
        RoadResetEvalHandle(h.get(), nullptr);
        ASSERT_EQ(RoadRouteSelect(h.get(), route, 0), 0);
        const tRoadRouteEvalOut o = evalXY(h.get(), first.x, first.y, first.z, hint);
        EXPECT_NEAR(o.s, hint - 2, 1e-6) << hint;
        EXPECT_NEAR(o.t, 1, 1e-6);
    }
    // The loop runs over all four elements; s/t does not wrap.
    double loopS = -1, loopLength = -1;
    ASSERT_EQ(RoadRouteGetLoop(ring.r, route, &loopS, &loopLength), 1);
    int rv = 0;
    evalST(h.get(), rt->Length + 1, 0, &rv);
    EXPECT_EQ(rv, -120);
}

TEST(RoadRouteEval, PathModeMeasuresFromTheLaneCentreAndSelectionKeepsIt)
{
    Chain c;
    const int along = c.route({c.lp[0]});
    const int against = c.route({c.lpLeft[0]});
    HandlePtr h = handleOn(c.r, along, 0x1FF, 1);
    EXPECT_EQ(h->PathMode, 1);
    // Along the link: the right lane's centre at link t -1.75 is route t 0.
    tRoadRouteEvalOut o = evalXY(h.get(), 40, -1.75, 0, 40);
    EXPECT_NEAR(o.t, 0, 1e-9);
    EXPECT_NEAR(o.s, 40, 1e-9);
    EXPECT_NEAR(o.Border[0], 1.75, 1e-9);   // to the lane's borders
    EXPECT_NEAR(o.Border[1], 1.75, 1e-9);
    // Against the link (path direction -1): the left lane's centre at link t 1.75.
    ASSERT_EQ(RoadRouteSelect(h.get(), against, 0), 0);
    EXPECT_EQ(h->PathMode, 1);   // flag 0 keeps path mode
    o = evalXY(h.get(), 40, 1.75, 0, 60);
    EXPECT_NEAR(o.t, 0, 1e-9);
    EXPECT_NEAR(o.s, 60, 1e-9);
    EXPECT_NEAR(o.Long[0], -1, 1e-9);   // driving direction
    EXPECT_NEAR(o.Lat[1], -1, 1e-9);    // its left is the link's right

    // Without path mode, against the link: t from the reference line, borders swapped.
    HandlePtr g = handleOn(c.r, against, 0x1FF, 0);
    o = evalST(g.get(), 60, 1);
    EXPECT_NEAR(o.y, -1, 1e-9);
    EXPECT_NEAR(o.Border[0], 3.5, 1e-9);   // left of the driving direction: the link's right
    EXPECT_NEAR(o.Border[1], 3.5, 1e-9);
    EXPECT_NEAR(o.Lat[1], -1, 1e-9);
    double l = 0, rr = 0;
    EXPECT_EQ(RoadRouteGetWidth(g.get(), 60, &l, &rr), 0);
    EXPECT_NEAR(l, 3.5, 1e-9);
    EXPECT_EQ(RoadRouteGetRoadWidth(g.get(), 30, &l, &rr), 0);
    EXPECT_NEAR(l, 3.5, 1e-9);
    EXPECT_NEAR(rr, -3.5, 1e-9);

    // Output flags 0: position, s, t, friction and class only.
    HandlePtr z = handleOn(c.r, along, 0, 0);
    o = evalST(z.get(), 20, 0);
    EXPECT_EQ(o.Normal[2], 0);
    EXPECT_EQ(o.Long[0], 0);
    EXPECT_EQ(o.Curv, 0);
    EXPECT_NEAR(o.x, 20, 1e-9);
    EXPECT_EQ(o.Friction, 1.0);
}

TEST(RoadRouteEval, ExtendedResultOnARouteStartingInsideItsLink)
{
    Chain c;
    const int up = c.userPath(c.links[0], {{30, 0}, {80, 0}});
    const int route = c.route({up});
    HandlePtr h = handleOn(c.r, route, 0x1);
    tRoadRouteEvalExtOut ext = {};
    const tRoadRouteEvalIn in = {5, 0, 0, 0, 0};
    ASSERT_EQ(RoadRouteEvalExt(h.get(), nullptr, 0, &in, &ext), 0);
    EXPECT_NEAR(ext.DistFromLinkStart, 35, 1e-9);
    EXPECT_NEAR(ext.DistToLinkEnd, 65, 1e-6);
    EXPECT_EQ(ext.LinkObjId, c.links[0]);
    EXPECT_EQ(ext.NextJuncObjId, c.juncs[0]);
    EXPECT_EQ(ext.OnJunction, 0);
    EXPECT_EQ(ext.Path, roadPathGetCommon(c.r, up));
}

/* The extended evaluation for callers that read the layout by its counts writes what the plain
 * one writes, byte for byte, but the lane entries past the counts, which it leaves; along the
 * route over links and a junction, by s and by point. */
TEST(RoadRouteEval, ExtendedByCountsLeavesOnlyTheEntriesPastTheCounts)
{
    Chain c;
    const int route = c.route({c.lp[0], c.cp[0], c.lp[1], c.cp[1], c.lp[2]});
    const int flags = 0x227 | ROAD_EO_WIDTH;
    HandlePtr plain = handleOn(c.r, route, flags), counted = handleOn(c.r, route, flags);
    constexpr size_t head = offsetof(tRoadRouteEvalExtOut, Lanes) + offsetof(tRoadLaneLayout, Left);
    constexpr size_t tail = offsetof(tRoadRouteEvalExtOut, OnJunction);
    int laned = 0;
    for (const int mode : {0, 1}) {
        for (double s = 3; s < 340; s += 17) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " s " << s);
            tRoadRouteEvalExtOut a, b;
            std::memset(&a, 0x5a, sizeof a);
            std::memset(&b, 0x5a, sizeof b);
            const tRoadRouteEvalIn in = {s, 0.3, s, -1.5, 0};
            const int rv = RoadRouteEvalExt(plain.get(), nullptr, mode, &in, &a);
            ASSERT_EQ(roadRouteEvalExtByCounts(counted.get(), mode, &in, &b), rv);
            if (rv != 0)
                continue;
            const auto* pa = reinterpret_cast<const unsigned char*>(&a);
            const auto* pb = reinterpret_cast<const unsigned char*>(&b);
            EXPECT_EQ(std::memcmp(pa, pb, head), 0);
            EXPECT_EQ(std::memcmp(pa + tail, pb + tail, sizeof a - tail), 0);
            laned += a.Lanes.nLeft + a.Lanes.nRight > 0;
            roadeval::expectLanesByCounts(a.Lanes, b.Lanes, 0x5a);
        }
    }
    EXPECT_GT(laned, 10);
}

TEST(RoadRouteEval, SelectionErrorsAndADeletedRoute)
{
    Chain c;
    const int route = c.route({c.lp[0], c.cp[0], c.lp[1]});
    RoadRouteSetName(c.r, route, "r1");
    HandlePtr h = handleOn(c.r, route, 0);
    EXPECT_EQ(RoadRouteSelect(h.get(), c.links[0], 0), -21);
    EXPECT_EQ(RoadRouteSelect(h.get(), 99999, 0), -21);
    EXPECT_EQ(RoadRouteSelectByIdx(h.get(), 7, 0), -21);
    EXPECT_EQ(RoadRouteSelectByName(h.get(), "none", 0), -21);
    EXPECT_EQ(RoadRouteSelectByName(h.get(), "r1", 0), 0);
    EXPECT_EQ(RoadRouteGetSelectedIdx(h.get()), 0);
    EXPECT_EQ(RoadRouteSelectByIdx(nullptr, 0, 0), -111);

    HandlePtr fresh(RoadNewEvalHandle(c.r, 0, 0, "none"));
    tRoadRouteEvalIn in = {5, 0, 0, 0, 0};
    tRoadRouteEvalOut out = {};
    EXPECT_EQ(RoadRouteEval(fresh.get(), "x", 0, &in, &out), -112);

    evalST(h.get(), 150, 0);
    RoadRouteDelete(c.r, route);
    ASSERT_EQ(RoadBuilderFinish(c.r), 0);
    // A new route may take the freed id; the handle still answers for the deleted one.
    const int again = c.route({c.lp[2]});
    ASSERT_EQ(RoadBuilderFinish(c.r), 0);
    (void)again;
    EXPECT_EQ(RoadRouteEval(h.get(), nullptr, 0, &in, &out), -112);
    EXPECT_EQ(RoadRouteGetSelectedIdx(h.get()), -112);
}

} // namespace

namespace routeEvalPair {

/* A handle's state without what differs between two handles by construction (name, counter of
 * taken locations) and without its kept data, each checked against its inputs before use (the
 * route frame is kept only by the one-call form). */
tRoadEvalHandle stateOf(const tRoadEvalHandle* h)
{
    tRoadEvalHandle s;
    std::memcpy(static_cast<void*>(&s), h, sizeof s);
    s.Name = nullptr;
    s.nTaken = 0;
    const size_t kept = offsetof(tRoadEvalHandle, SegEnds);
    std::memset(reinterpret_cast<unsigned char*>(&s) + kept, 0, sizeof s - kept);
    return s;
}

bool sameState(const tRoadEvalHandle* a, const tRoadEvalHandle* b)
{
    const tRoadEvalHandle x = stateOf(a), y = stateOf(b);
    return std::memcmp(&x, &y, sizeof x) == 0;
}

/* Grade and slope as the rise of the direction over its horizontal length (0 when vertical),
 * bit for bit: a flat road's zero rise keeps its sign without the hypot. */
void expectRise(const double dir[3], double got)
{
    const double hl = std::hypot(dir[0], dir[1]);
    const double want = hl > 0 ? dir[2] / hl : 0.0;
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << want << " " << got;
}

} // namespace routeEvalPair

/* The route and path evaluation of one point in one call must give what the two calls give, bit
 * for bit, in both results (the path's lane list, not asked for, left as it was) and in the
 * handles' states, whether the path handle takes the route handle's location or searches
 * itself: along links, through junction passages, on a route starting inside its link at an odd
 * s, along a path turning away from the link, standing still, stepping back, jumping, off the
 * road and at a NaN point. */
TEST(RoadRouteEval, PathOfTheSamePointGivesWhatItsOwnSearchGives)
{
    Chain c;
    const int odd = c.userPath(c.links[0], {{30.123456789, -1.75}, {95.3, -1.75}});
    const int chain = c.route({c.lp[0], c.cp[0], c.lp[1], c.cp[1], c.lp[2]});
    const int inside = c.route({odd});
    // A path turning away from the reference line: its frame is not the route's.
    const int turning = c.route({c.userPath(c.links[0], {{30.5, -1.75}, {95.5, -4.5}})});
    struct Walk {
        int route;
        double x0, x1;
        int failed;   // the off-road and the NaN point
    };
    for (const Walk& w :
         {Walk{chain, 2, 335, 2}, Walk{inside, 31, 95, 2}, Walk{turning, 31, 95, 2}}) {
        SCOPED_TRACE(testing::Message() << "route " << w.route);
        HandlePtr r1 = handleOn(c.r, w.route, 0x27F), r2 = handleOn(c.r, w.route, 0x27F);
        HandlePtr p1 = handleOn(c.r, w.route, 0x7F, 1), p2 = handleOn(c.r, w.route, 0x7F, 1);
        // Arm positions the route handles lack (as a junction point of the path's own left
        // them): a point on a link neither reads nor writes them, so the path takes the
        // route's location and keeps its own.
        constexpr int lastArm = ROAD_EVAL_N_ARM_SLOTS - 1;
        p1->ArmSlots[lastArm].t = p2->ArmSlots[lastArm].t = 0.25;
        std::vector<std::array<double, 3>> pts;
        const int n = 900;
        for (int i = 0; i <= n; i++) {
            const double x = w.x0 + (w.x1 - w.x0) * i / n;
            pts.push_back({x, -1.75 + 0.4 * std::sin(0.05 * i), 0});
            if (i % 97 == 0) {                       // standing, then a step back
                pts.push_back(pts.back());
                pts.push_back(pts.back());
                pts.push_back({x - 0.5, pts.back()[1], 0});
            }
        }
        pts.insert(pts.begin() + 300, {0.5 * (w.x0 + w.x1), 30, 0});   // off the road
        pts.insert(pts.begin() + 400, {NAN, 0, 0});
        pts.insert(pts.begin() + 500, {w.x0 + 5, -1.75, 0});            // a jump back
        double s = 0;
        int taken = 0, failed = 0;
        for (const auto& p : pts) {
            const tRoadRouteEvalIn in = {s, 0, p[0], p[1], p[2]};
            tRoadRouteEvalExtOut ext1, ext2 = {};
            tRoadRouteEvalOut path1, path2 = {};
            std::memset(static_cast<void*>(&ext1), 0x5A, sizeof ext1);   // the call fills them
            std::memset(static_cast<void*>(&path1), 0x5A, sizeof path1);
            int prv1 = 0, prv2 = 1;
            const int n0 = p1->nTaken;
            const int rv1 = RoadRouteEvalExtPath(r1.get(), nullptr, p1.get(), nullptr, 2, &in,
                                                 &ext1, &path1, &prv1);
            const int rv2 = RoadRouteEvalExt(r2.get(), nullptr, 2, &in, &ext2);
            if (rv2 == 0) {
                tRoadRouteEvalIn pin = in;
                pin.s = ext2.s;
                prv2 = RoadRouteEval(p2.get(), nullptr, 2, &pin, &path2);
            }
            taken += p1->nTaken - n0;
            SCOPED_TRACE(testing::Message() << "x " << p[0] << " y " << p[1]);
            ASSERT_EQ(rv1, rv2);
            ASSERT_TRUE(routeEvalPair::sameState(r1.get(), r2.get()));
            if (rv1 != 0) {
                failed++;
                continue;
            }
            // The route's lane entries past its counts are left as they were.
            {
                const size_t lanes = offsetof(tRoadRouteEvalExtOut, Lanes);
                const size_t left = lanes + offsetof(tRoadLaneLayout, Left);
                const size_t after = offsetof(tRoadRouteEvalExtOut, OnJunction);
                const auto* b1 = reinterpret_cast<const unsigned char*>(&ext1);
                const auto* b2 = reinterpret_cast<const unsigned char*>(&ext2);
                EXPECT_EQ(std::memcmp(b1, b2, left), 0);
                EXPECT_EQ(std::memcmp(b1 + after, b2 + after, sizeof ext1 - after), 0);
                const tRoadLaneLayout& l1 = ext1.Lanes;
                const tRoadLaneLayout& l2 = ext2.Lanes;
                for (int k = 0; k < ROAD_EVAL_MAX_LANES; k++) {
                    const tRoadLaneLayoutEntry* e1[2] = {&l1.Left[k], &l1.Right[k]};
                    const tRoadLaneLayoutEntry* e2[2] = {&l2.Left[k], &l2.Right[k]};
                    const int count[2] = {l1.nLeft, l1.nRight};
                    for (int side = 0; side < 2; side++) {
                        if (k < count[side])
                            EXPECT_EQ(std::memcmp(e1[side], e2[side], sizeof *e1[side]), 0) << k;
                        else
                            EXPECT_EQ(e1[side]->Type, 0x5A5A5A5A) << k;
                    }
                }
            }
            routeEvalPair::expectRise(ext1.Long, ext1.Grade);
            routeEvalPair::expectRise(ext1.Lat, ext1.Slope);
            ASSERT_EQ(prv1, prv2);
            ASSERT_TRUE(routeEvalPair::sameState(p1.get(), p2.get()));
            if (prv1 == 0) {
                // The path flags ask for no lanes: the lane list is left as it was.
                EXPECT_EQ(std::memcmp(&path1, &path2, offsetof(tRoadRouteEvalOut, Lanes)), 0);
                EXPECT_EQ(path1.Lanes.nLeft, 0x5A5A5A5A);
            }
            s = ext1.s;
        }
        EXPECT_EQ(failed, w.failed);
        // Most points are taken over; the passages, the first point and those after a failure
        // or a jump are searched by the path handle itself.
        EXPECT_GT(taken, static_cast<int>(pts.size()) / 2);
        EXPECT_LT(taken, static_cast<int>(pts.size()) - 5);
        EXPECT_EQ(p2->nTaken, 0);
    }
}

/* The car's road sensor, cycle by cycle along pts: a geometry handle evaluates the point, then
 * the route and path handles, every third cycle without a path result (the path handle still
 * located) and every fourth without the route's lane layout. Every result, code and handle
 * state must be what the same calls with every result give, but for the layout left out (zero)
 * and the route handle's lane id, which the cycles without it leave as it was. The counts of the points the geometry handle failed on and of those it found on link
 * onLink (-1 none). */
struct SensorWalk {
    int failed = 0, routeFailed = 0, onLink = 0;
    int lanesLeftOut = 0;   // cycles whose layout, left out, had lanes
};
struct SensorPt {
    double x, y, z;
};
SensorWalk sensorWalk(tRoad* r, int route, const std::vector<SensorPt>& pts, int onLink)
{
    HandlePtr r1 = handleOn(r, route, 0x21F), r2 = handleOn(r, route, 0x21F);
    HandlePtr p1 = handleOn(r, route, 0x1F, 1), p2 = handleOn(r, route, 0x1F, 1);
    HandlePtr g1(RoadNewEvalHandle(r, 0, ROAD_EO_NORMAL, "geo"));
    HandlePtr g2(RoadNewEvalHandle(r, 0, ROAD_EO_NORMAL, "geo"));
    SensorWalk w;
    double s = 0;
    int cycle = 0;
    for (const SensorPt& q : pts) {
        const bool layout = cycle % 4 != 2;
        const bool pathResult = cycle++ % 3 != 1;
        SCOPED_TRACE(testing::Message() << "x " << q.x << " y " << q.y << " z " << q.z);
        const double p[3] = {q.x, q.y, q.z};
        tRoadGeoEvalOut geo1, geo2;
        const int grv1 = RoadGeoEval(g1.get(), nullptr, p, &geo1);
        const int grv2 = RoadGeoEval(g2.get(), nullptr, p, &geo2);
        EXPECT_EQ(grv1, grv2);
        EXPECT_TRUE(routeEvalPair::sameState(g1.get(), g2.get()));
        if (grv1 != 0 || grv2 != 0) {
            w.failed++;
            continue;
        }
        EXPECT_EQ(std::memcmp(&geo1, &geo2, sizeof geo1), 0);
        if (g1->Link != nullptr && g1->Link->ObjId == onLink)
            w.onLink++;
        const tRoadRouteEvalIn in = {s, 0, q.x, q.y, q.z};
        tRoadRouteEvalExtOut ext1, ext2;
        tRoadRouteEvalOut path1, path2;
        for (void* o : {static_cast<void*>(&ext1), static_cast<void*>(&ext2)})
            std::memset(o, 0, sizeof ext1);
        for (void* o : {static_cast<void*>(&path1), static_cast<void*>(&path2)})
            std::memset(o, 0, sizeof path1);
        int prv1 = 1, prv2 = 1;
        const int rv1 = RoadRouteEvalExtPath(r1.get(), nullptr, p1.get(), nullptr,
                                             layout ? 2 : 2 | ROAD_RE_NO_LANES, &in, &ext1,
                                             pathResult ? &path1 : nullptr, &prv1);
        const int rv2 = RoadRouteEvalExtPath(r2.get(), nullptr, p2.get(), nullptr, 2, &in, &ext2,
                                             &path2, &prv2);
        EXPECT_EQ(rv1, rv2);
        EXPECT_EQ(prv1, prv2);
        tRoadEvalHandle route1 = routeEvalPair::stateOf(r1.get());
        const tRoadEvalHandle route2 = routeEvalPair::stateOf(r2.get());
        if (!layout)
            route1.LaneId = route2.LaneId;
        EXPECT_EQ(std::memcmp(&route1, &route2, sizeof route1), 0);
        EXPECT_TRUE(routeEvalPair::sameState(p1.get(), p2.get()));
        if (rv1 != 0) {
            w.routeFailed++;
            continue;
        }
        if (layout) {
            EXPECT_EQ(std::memcmp(&ext1, &ext2, sizeof ext1), 0);
        } else {
            const size_t lanes = offsetof(tRoadRouteEvalExtOut, Lanes);
            const size_t after = lanes + sizeof(tRoadLaneLayout);
            const auto* b1 = reinterpret_cast<const unsigned char*>(&ext1);
            const auto* b2 = reinterpret_cast<const unsigned char*>(&ext2);
            EXPECT_EQ(std::memcmp(b1, b2, lanes), 0);
            EXPECT_EQ(std::memcmp(b1 + after, b2 + after, sizeof ext1 - after), 0);
            EXPECT_TRUE(std::all_of(b1 + lanes, b1 + after, [](unsigned char b) { return b == 0; }));
            if (ext2.Lanes.nLeft + ext2.Lanes.nRight > 0)
                w.lanesLeftOut++;
        }
        if (pathResult) {
            EXPECT_EQ(std::memcmp(&path1, &path2, sizeof path1), 0);
        }
        s = ext1.s;
        if (testing::Test::HasFailure())
            break;
    }
    return w;
}

/* Along a chain of links through two junction passages and under a bridge, where the geometry
 * handle, once on the bridge alone, keeps to it by height while the route handle stays below;
 * and on an arc whose first point the two handles find by different searches, a few ulp apart,
 * standing there and driving on. */
TEST(RoadRouteEval, APathWithoutResultLeavesEveryHandleAsWithResults)
{
    Chain c;
    // The bridge: a link 5 m up, crossing the middle link at x = 170.
    roadeval::LinkSpec upper;
    upper.segs = {roadeval::segment(ST_Straight, 200)};
    upper.x0 = 170;
    upper.y0 = -100;
    upper.z0 = 5;
    upper.headingDeg = 90;
    const int bridge = roadeval::addLink(c.r, upper).ObjId;
    ASSERT_GE(bridge, 0);
    ASSERT_EQ(RoadBuilderUpdate(c.r, MAX_PHASES), 0);
    std::vector<SensorPt> pts;
    const int n = 1200;
    for (int i = 0; i <= n; i++) {
        const double x = 2 + 333.0 * i / n;
        // lifted to the bridge's height where it crosses
        const bool up = x > 167.5 && x < 172.5;
        pts.push_back({x, -1.75 + 0.4 * std::sin(0.05 * i), up ? 4.9 : 0.0});
        if (i % 97 == 0) {   // standing, then a step back
            pts.push_back(pts.back());
            pts.push_back({x - 0.5, pts.back().y, pts.back().z});
        }
    }
    const auto at = [&](double x) {
        return std::find_if(pts.begin(), pts.end(), [x](const SensorPt& p) { return p.x > x; });
    };
    // On the bridge alone: the geometry handle goes over to it, the route handle fails.
    pts.insert(at(167.5), {170, 30, 4.9});
    pts.insert(at(90), {NAN, 0, 0});
    const int chain = c.route({c.lp[0], c.cp[0], c.lp[1], c.cp[1], c.lp[2]});
    const SensorWalk w = sensorWalk(c.r, chain, pts, bridge);
    EXPECT_EQ(w.failed, 1);   // the NaN point
    EXPECT_EQ(w.routeFailed, 1);
    EXPECT_GT(w.onLink, 10);
    EXPECT_GT(w.lanesLeftOut, 100);

    Arc arc;
    const SensorPt start = {100 * std::sin(0.3) + 0.01, 100 - 100 * std::cos(0.3) - 1.7, 0};
    std::vector<SensorPt> onArc(5, start);
    for (int i = 1; i <= 200; i++) {
        const double a = 0.3 + 0.002 * i;
        onArc.push_back({101.7 * std::sin(a), 100 - 101.7 * std::cos(a), 0});
    }
    const int route = arc.route({arc.lp});
    const SensorWalk wa = sensorWalk(arc.r, route, onArc, arc.link);
    EXPECT_EQ(wa.failed + wa.routeFailed, 0);
    EXPECT_EQ(wa.onLink, static_cast<int>(onArc.size()));
}

/* A failed try on an element without a passage leaves the handle's junction-arm positions as
 * they were, and the point then found is what a fresh handle finds: located on the second
 * element and jumping back to the first with its s as hint, the first try goes to the third
 * (plain) element, the second try's link part takes the point. */
TEST(RoadRouteEval, AFailedTryOnAPlainElementKeepsTheArmPositions)
{
    Chain c;
    const int chain = c.route({c.lp[0], c.cp[0], c.lp[1], c.cp[1], c.lp[2]});
    HandlePtr h = handleOn(c.r, chain, 0x27F), fresh = handleOn(c.r, chain, 0x27F);
    const tRoadRouteEvalOut on1 = evalXY(h.get(), 150, -1.75, 0, 150);
    ASSERT_EQ(h->RouteElem, 1);
    ASSERT_EQ(h->Link, c.link(1));
    for (int a = 0; a < ROAD_EVAL_N_ARM_SLOTS; a++)
        h->ArmSlots[a] = {a, 1.5 + a, 0.25 + a};
    tRoadEvalArmSlot arms[ROAD_EVAL_N_ARM_SLOTS];
    std::memcpy(static_cast<void*>(arms), h->ArmSlots, sizeof arms);
    const double hint = 50;
    ASSERT_LT(hint, on1.s - 60);   // out of the second element's range
    const tRoadRouteEvalOut back = evalXY(h.get(), 50, -1.75, 0, hint);
    const tRoadRouteEvalOut want = evalXY(fresh.get(), 50, -1.75, 0, hint);
    EXPECT_EQ(h->RouteElem, 0);
    EXPECT_EQ(std::memcmp(static_cast<const void*>(h->ArmSlots), arms, sizeof arms), 0);
    EXPECT_EQ(std::memcmp(&back, &want, sizeof back), 0);
    EXPECT_EQ(back.s, 50);
}
