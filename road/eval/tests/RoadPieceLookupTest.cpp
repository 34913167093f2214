// The piece under a position on a handle that was used before: routes (with and without path
// mode, current and older model), lane paths and junction connection curves evaluated at their
// end after an earlier point give what a fresh handle gives, where the line ends in a curve.
#include "road/eval/roadLegacyRoute.h"
#include "road/eval/roadPath.h"
#include "road/eval/roadRoute.h"

#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/eval/tests/roadLegacyRouteTestUtil.h"
#include "road/eval/tests/roadRouteTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using roadeval::HandlePtr;

constexpr double Deg = M_PI / 180;
constexpr double Radius = 100, Turn = 60 * Deg, LaneT = -1.75;

/* Link 0 runs 300 m east from the origin into a junction at (310, 0) (arms 10 m out); link 1
 * leaves it at (320, 0) and runs 250 m east, then turns left on a 100 m radius by 60 deg. The
 * connection curve between the right lanes begins with a 15 deg left turn of 20 m radius, so
 * its last piece is the connecting one that brings it back onto the arm at (320, -1.75). */
struct ArcEnd : roadroute::RoadBase {
    int links[2] = {-1, -1};
    int lp[2] = {-1, -1};
    int cp = -1;

    explicit ArcEnd(bool legacy)
    {
        RoadSetDrivingSide(r, -1);
        const int junc = c.junction(310, 0);
        const int armIn = c.arm(junc, 180), armOut = c.arm(junc, 0);
        for (int k = 0; k < 2; ++k) {
            roadeval::LinkSpec spec;
            spec.x0 = 320.0 * k;
            if (k == 0)
                spec.segs = {roadeval::segment(ST_Straight, 300)};
            else
                spec.segs = {roadeval::segment(ST_Straight, 250),
                             roadeval::segment(ST_TurnLeft, Radius, Turn / Deg)};
            const roadeval::BuiltLink b = roadeval::addLink(r, spec);
            links[k] = b.ObjId;
            lp[k] = roadroute::lanePathOf(r, b.LaneId[1]);
            EXPECT_EQ(RoadConnectLinkToJunctionArm(r, k == 0 ? armIn : armOut, links[k], 1 - k, 0),
                      0);
        }
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        EXPECT_EQ(RoadJunctionAutoConPaths(r, junc), 0);
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        cp = ConPathExists(r, junc, lp[0], lp[1]);
        tRoadConPath* con = roadConPathOf(r, cp);
        if (con == nullptr || con->OwnCurve == nullptr || con->OwnCurve->FirstSeg == nullptr) {
            ADD_FAILURE() << "no connection curve";
            return;
        }
        tRoadSegmentParam bend = roadeval::segment(ST_TurnLeft, 20, 15);
        EXPECT_GE(RoadAddSegment(r, con->OwnCurve->ObjId, &bend, con->OwnCurve->FirstSeg->ObjId,
                                 -1, -1),
                  0);
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        EXPECT_GE(roadRefLineNPieces(con->OwnCurve), 3);
        if (legacy)
            roadlegacy::toLegacy(r);
    }
};

struct Result {
    int rv = -999;
    double x = 0, y = 0, heading = 0, curv = 0;
};

Result routeAt(tRoadEvalHandle* h, double s)
{
    const tRoadRouteEvalIn in = {s, 0, 0, 0, 0};
    tRoadRouteEvalOut o = {};
    Result res;
    res.rv = RoadRouteEval(h, nullptr, 0, &in, &o);
    res.x = o.x;
    res.y = o.y;
    res.heading = std::atan2(o.Long[1], o.Long[0]);
    res.curv = o.Curv;
    return res;
}

Result pathAt(tRoadEvalHandle* h, int path, double s)
{
    const tRoadPathEvalIn in = {s, 0, 0, 0, 0, path, -1};
    tRoadPathEvalOut o = {};
    Result res;
    res.rv = RoadPathEval(h, nullptr, 0, &in, &o);
    res.x = o.x;
    res.y = o.y;
    res.heading = std::atan2(o.lonDir[1], o.lonDir[0]);
    res.curv = o.curvature;
    return res;
}

TEST(RoadPieceLookup, EndOfALineOnAUsedHandleMatchesAFreshHandle)
{
    ArcEnd road(false), old(true);
    const int route = road.route({road.lp[0], road.cp, road.lp[1]});
    const int oldRoute = roadlegacy::route(old.r, {{old.links[0], 0}, {old.links[1], 0}});
    ASSERT_GE(RoadBuilderFinish(road.r), 0);
    ASSERT_GE(RoadBuilderFinish(old.r), 0);
    const double len = RoadRouteGetLength(road.r, route);
    const double oldLen = RoadRouteGetLength(old.r, oldRoute);
    const tRoadPath* lane = roadPathGetCommon(road.r, road.lp[1]);
    const tRoadConPath* con = roadConPathOf(road.r, road.cp);
    ASSERT_NE(lane, nullptr);
    ASSERT_NE(con, nullptr);

    // Link 1's end by hand: 250 m east of (320, 0), then the arc; the right lane centre lies
    // 1.75 m outside it, on a radius of 101.75 m.
    const double ex = 570 + Radius * std::sin(Turn), ey = Radius * (1 - std::cos(Turn));
    const double lx = ex - LaneT * std::sin(Turn), ly = ey + LaneT * std::cos(Turn);
    const double kLane = 1 / (Radius - LaneT);

    const int flags = ROAD_EO_LONG | ROAD_EO_CURV;
    using Eval = std::function<Result(tRoadEvalHandle*, double)>;
    struct Case {
        const char* what;
        tRoad* r;
        int route;        // -1: path evaluation
        int pathMode;
        Eval eval;
        double early, end;
        double x, y, heading, curv;   // NaN: not known by hand
    } cases[] = {
        {"route", road.r, route, 0, routeAt, 500, len, ex, ey, Turn, 1 / Radius},
        {"route in path mode", road.r, route, 1, routeAt, 500, len, lx, ly, Turn, kLane},
        {"older route", old.r, oldRoute, 0, routeAt, 500, oldLen, ex, ey, Turn, 1 / Radius},
        {"lane path", road.r, -1, 0,
         [&](tRoadEvalHandle* h, double s) { return pathAt(h, road.lp[1], s); }, 180,
         lane->Length, lx, ly, Turn, kLane},
        {"connection curve", road.r, -1, 0,
         [&](tRoadEvalHandle* h, double s) { return pathAt(h, road.cp, s); }, 1,
         con->OwnCurve->Length, 320, LaneT, 0, std::nan("")},
    };
    const auto handle = [&](const Case& c) {
        HandlePtr h(RoadNewEvalHandle(c.r, 0, flags, "lookup"));
        if (c.route >= 0) {
            EXPECT_EQ(RoadRouteSelect(h.get(), c.route, c.pathMode), 0) << c.what;
        }
        return h;
    };
    for (const Case& c : cases) {
        // The end itself, and an end that rounding put just beyond the line.
        for (const double s : {c.end, c.end + 0.5e-9}) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << s);
            HandlePtr used = handle(c);
            ASSERT_EQ(c.eval(used.get(), c.early).rv, 0);
            const Result a = c.eval(used.get(), s);
            HandlePtr fresh = handle(c);
            const Result b = c.eval(fresh.get(), s);
            ASSERT_EQ(a.rv, 0);
            ASSERT_EQ(b.rv, 0);
            EXPECT_NEAR(a.x, b.x, 1e-9);
            EXPECT_NEAR(a.y, b.y, 1e-9);
            EXPECT_NEAR(a.heading, b.heading, 1e-9);
            EXPECT_NEAR(a.curv, b.curv, 1e-12);

            EXPECT_NEAR(b.x, c.x, 1e-4);
            EXPECT_NEAR(b.y, c.y, 1e-4);
            EXPECT_NEAR(b.heading, c.heading, 1e-5);
            if (!std::isnan(c.curv)) {
                EXPECT_NEAR(b.curv, c.curv, c.curv * 0.003);   // cubic pieces
            }
        }
    }
}

} // namespace
