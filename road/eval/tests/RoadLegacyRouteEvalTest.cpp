// Evaluating routes of the older model: s/t to points on links and passages (ends of the
// route, against the link), points back to s/t from near and far hints, route following with
// its path, the result frame, border distances and widths, and the extended element position.
#include "road/eval/roadLegacyRoute.h"

#include "road/eval/tests/roadLegacyRouteTestUtil.h"
#include "road/eval/tests/roadRouteTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using roadeval::HandlePtr;
using roadlegacy::LegacyChain;
using roadlegacy::Loop;

HandlePtr legacyHandle(tRoad* r, int routeId, int flags, int follow = 0)
{
    return roadroute::routeHandle(r, routeId, flags, follow, "legacy");
}

int evalST(tRoadEvalHandle* h, double s, double t, tRoadRouteEvalOut* out,
           const char* prefix = nullptr)
{
    const tRoadRouteEvalIn in = {s, t, 0, 0, 0};
    return RoadRouteEval(h, prefix, 0, &in, out);
}

int evalXY(tRoadEvalHandle* h, double x, double y, double hint, tRoadRouteEvalOut* out)
{
    const tRoadRouteEvalIn in = {hint, 0, x, y, 0};
    return RoadRouteEval(h, nullptr, 1, &in, out);
}

constexpr int AllFlags = 0x17F;

/* LegacyChain route along all three links: link k's usable part is x in [120 k, 120 k + 100] on
 * y = 0, passages of 20 m between them; route s = x throughout. */
struct ChainRoute : LegacyChain {
    int id = roadlegacy::route(r, {{links[0], 0}, {links[1], 0}, {links[2], 0}});
    double len = RoadRouteGetLength(r, id);
};

TEST(RoadLegacyRouteEval, StPointsAlongTheRouteAndItsEnds)
{
    ChainRoute f;
    ASSERT_NEAR(f.len, 340, 1e-9);
    HandlePtr h = legacyHandle(f.r, f.id, AllFlags);
    struct Case { double s, t, x, y; };
    const Case cases[] = {
        {0, 0, 0, 0}, {50, 1.5, 50, 1.5}, {110, -1, 110, -1},   // passage
        {119.999, 0, 119.999, 0}, {250, 2, 250, 2}, {340, 0, 340, 0},   // s = length: last element
    };
    for (const Case& c : cases) {
        tRoadRouteEvalOut o = {};
        ASSERT_EQ(evalST(h.get(), c.s, c.t, &o), 0) << c.s;
        EXPECT_NEAR(o.x, c.x, 1e-6) << c.s;
        EXPECT_NEAR(o.y, c.y, 1e-6) << c.s;
        EXPECT_NEAR(o.s, c.s, 1e-12);
        EXPECT_NEAR(o.t, c.t, 1e-12);
        EXPECT_NEAR(o.Long[0], 1, 1e-6) << c.s;
        EXPECT_NEAR(o.Lat[1], 1, 1e-6) << c.s;
        EXPECT_NEAR(o.Normal[2], 1, 1e-6) << c.s;
    }
    tRoadRouteEvalOut o = {};
    EXPECT_EQ(evalST(h.get(), f.len + 2e-9, 0, &o), -120);
    EXPECT_EQ(evalST(h.get(), f.len + 1e-10, 0, &o), 0);
    EXPECT_EQ(evalST(h.get(), -2e-9, 0, &o), -120);
    // Without a prefix nothing is printed, with one the message names the position.
    EXPECT_EQ(evalST(h.get(), 400, 0, &o, "T:"), -120);

    // A lateral position that is not a number gives no point: -125 on a link; on a passage
    // its lateral bounds refuse it first. The next good call recovers.
    const double nan = std::nan("");
    EXPECT_EQ(evalST(h.get(), 50, nan, &o), -125);
    EXPECT_EQ(evalST(h.get(), 110, nan, &o), -120);
    EXPECT_EQ(evalST(h.get(), 50, 0, &o), 0);
    EXPECT_NEAR(o.x, 50, 1e-6);
}

TEST(RoadLegacyRouteEval, AgainstTheLinksTheFrameAndTTurnRound)
{
    LegacyChain f;
    const int id = roadlegacy::route(f.r, {{f.links[2], 1}, {f.links[1], 1}});
    HandlePtr h = legacyHandle(f.r, id, AllFlags);
    tRoadRouteEvalOut o = {};
    ASSERT_EQ(evalST(h.get(), 10, 1.0, &o), 0);
    EXPECT_NEAR(o.x, 330, 1e-6);   // 10 m from link 2's end border, heading -x
    EXPECT_NEAR(o.y, -1.0, 1e-6);  // left of the travel direction is -y
    EXPECT_NEAR(o.Long[0], -1, 1e-6);
    EXPECT_NEAR(o.Lat[1], -1, 1e-6);
    EXPECT_EQ(roadRouteElemIsForward(h.get()), 0);
    // Border distances from the point: one 3.5 m lane a side, 1 m to the left of the centre.
    EXPECT_NEAR(o.Border[0], 2.5, 1e-6);
    EXPECT_NEAR(o.Border[1], 4.5, 1e-6);

    tRoadRouteEvalOut back = {};
    ASSERT_EQ(evalXY(h.get(), o.x, o.y, 10, &back), 0);
    EXPECT_NEAR(back.s, 10, 1e-6);
    EXPECT_NEAR(back.t, 1.0, 1e-6);
}

TEST(RoadLegacyRouteEval, PointsFoundFromNearAndFarHints)
{
    ChainRoute f;
    HandlePtr h = legacyHandle(f.r, f.id, AllFlags);
    struct Case { double x, y, hint, s, t; };
    const Case cases[] = {
        {30, 1, 30, 30, 1},      // cached element
        {31, 1, 30, 31, 1},      // a step on
        {110, 0.5, 100, 110, 0.5},   // onto the passage
        {125, -1, 110, 125, -1},     // the next element
        {300, 0, 5, 300, 0},         // far hint: element search or the global search
        {60, 2, 330, 60, 2},         // and back
    };
    for (const Case& c : cases) {
        tRoadRouteEvalOut o = {};
        ASSERT_EQ(evalXY(h.get(), c.x, c.y, c.hint, &o), 0) << c.x;
        EXPECT_NEAR(o.s, c.s, 1e-6) << c.x;
        EXPECT_NEAR(o.t, c.t, 1e-6) << c.x;
        EXPECT_NEAR(o.Long[0], 1, 1e-6) << c.x;
    }
    tRoadRouteEvalOut o = {};
    EXPECT_EQ(evalXY(h.get(), 50, 500, 50, &o), -120);
}

TEST(RoadLegacyRouteEval, LoopPassageEvaluatesAndRoundTrips)
{
    Loop f;
    const int id = roadlegacy::route(f.r, {{f.link, 0}});
    HandlePtr h = legacyHandle(f.r, id, AllFlags);
    const tRoadLegacyRouteElem* e = roadLegacyRouteElem(roadlegacy::rec(f.r, id), 0);
    const double L = roadLegacyElemLinkLen(e), len = RoadRouteGetLength(f.r, id);
    tRoadRouteEvalOut o = {};
    // Halfway along the passage from the north arm (0, 10) heading south to the east arm
    // (10, 0) heading east: the Hermite curve bends towards the junction centre, symmetric.
    ASSERT_EQ(evalST(h.get(), L + 0.5 * e->Passage.ds, 0, &o), 0);
    EXPECT_NEAR(o.x, o.y, 1e-9);
    // Hermite midpoint: (P0 + P1) / 2 + (T0 - T1) / 8 with tangents of the chord's length.
    EXPECT_NEAR(o.x, 5 - std::hypot(10.0, 10.0) / 8, 1e-6);
    tRoadRouteEvalOut back = {};
    ASSERT_EQ(evalXY(h.get(), o.x, o.y, L, &back), 0);
    EXPECT_NEAR(back.s, o.s, 1e-5);
    EXPECT_NEAR(back.t, 0, 1e-5);
    // s = length is on the last element's end.
    ASSERT_EQ(evalST(h.get(), len, 0, &o), 0);
    EXPECT_NEAR(o.x, 10, 1e-3);
    EXPECT_NEAR(o.y, 0, 1e-3);
}

TEST(RoadLegacyRouteEval, FollowingMeasuresTFromThePath)
{
    ChainRoute f;
    ASSERT_EQ(roadLegacyRouteBuild(f.r, f.id, -1), 0);
    HandlePtr h = legacyHandle(f.r, f.id, AllFlags, 1);
    tRoadRouteEvalOut o = {};
    ASSERT_EQ(evalST(h.get(), 50, 0.5, &o), 0);
    EXPECT_NEAR(o.y, -1.25, 1e-6);   // right lane centre + 0.5
    EXPECT_NEAR(o.t, 0.5, 1e-9);
    // Border distances from the right lane (3.5 m) at its centre.
    ASSERT_EQ(evalST(h.get(), 50, 0, &o), 0);
    EXPECT_NEAR(o.Border[0], 1.75, 1e-6);
    EXPECT_NEAR(o.Border[1], 1.75, 1e-6);
    // On a passage the borders from the path are 0.5 m either side.
    ASSERT_EQ(evalST(h.get(), 110, 0, &o), 0);
    EXPECT_DOUBLE_EQ(o.Border[0], 0.5);
    EXPECT_DOUBLE_EQ(o.Border[1], 0.5);

    double l = 0, rr = 0;
    EXPECT_EQ(RoadRouteGetWidth(h.get(), 250, &l, &rr), 0);
    EXPECT_NEAR(l, 1.75, 1e-6);
    EXPECT_NEAR(rr, 1.75, 1e-6);
    EXPECT_EQ(RoadRouteGetWidth(h.get(), 400, &l, &rr), -1);
}

TEST(RoadLegacyRouteEval, WidthsEdgesAndTheExtendedElementPosition)
{
    ChainRoute f;
    HandlePtr h = legacyHandle(f.r, f.id, AllFlags);
    double l = 0, rr = 0;
    EXPECT_EQ(RoadRouteGetWidth(h.get(), 150, &l, &rr), 0);
    EXPECT_NEAR(l, 3.5, 1e-6);
    EXPECT_NEAR(rr, 3.5, 1e-6);
    EXPECT_EQ(roadLegacyRouteGetEdgesT(h.get(), 150, &l, &rr), 0);
    EXPECT_NEAR(l, 3.5, 1e-6);
    EXPECT_NEAR(rr, -3.5, 1e-6);
    EXPECT_EQ(roadLegacyRouteGetEdgesT(h.get(), 110, &l, &rr), 0);   // passage
    EXPECT_EQ(l, 0);
    EXPECT_EQ(roadLegacyRouteGetEdgesT(h.get(), 500, &l, &rr), -1);

    const tRoadRouteEvalIn in = {130, 0, 0, 0, 0};
    tRoadRouteEvalExtOut x = {};
    ASSERT_EQ(RoadRouteEvalExt(h.get(), nullptr, 0, &in, &x), 0);
    EXPECT_EQ(x.LinkObjId, f.links[1]);
    EXPECT_EQ(x.OnJunction, 0);
    EXPECT_NEAR(x.ElemS0, 120, 1e-9);
    EXPECT_NEAR(x.ElemLinkEndS, 220, 1e-9);
    EXPECT_NEAR(x.DistToLinkEnd, 90, 1e-9);
    EXPECT_NEAR(x.DistFromLinkStart, 10, 1e-9);
    EXPECT_EQ(x.NextJuncObjId, f.juncs[1]);
    const tRoadRouteEvalIn onJ = {230, 0, 0, 0, 0};
    ASSERT_EQ(RoadRouteEvalExt(h.get(), nullptr, 0, &onJ, &x), 0);
    EXPECT_EQ(x.OnJunction, 1);
    EXPECT_EQ(x.JuncObjId, f.juncs[1]);
    EXPECT_EQ(x.LinkObjId, f.links[1]);   // the remembered link
    EXPECT_EQ(x.NextJuncObjId, -1);       // the last element has no junction
}

} // namespace
