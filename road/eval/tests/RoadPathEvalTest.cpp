// Path evaluation: s/t and point placement, going on to the following path, the refusals, the
// results with and without output flags on links and junctions, and the placement on a
// route's current driving-path element.
#include "road/eval/roadRoute.h"

#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/eval/tests/roadLookAheadTestUtil.h"
#include "road/geometry/roadLane.h"
#include "road/eval/tests/roadRouteTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using roadeval::HandlePtr;
using roadroute::Chain;

// Finishes the road before making the handle, so a test adds its lanes, routes and connection
// paths before calling this. A failed finish is only recorded and the test goes on; the returned
// pointer owns the handle.
HandlePtr handle(tRoad* r, int flags)
{
    EXPECT_GE(RoadBuilderFinish(r), 0);
    return HandlePtr(RoadNewEvalHandle(r, 0, flags, "traffic"));
}

// Mode 0 of RoadPathEval: the place is given by s and t along the path, and x, y, z are passed as
// zeros. A next of -1 means that there is no following path to go on to.
int evalST(tRoadEvalHandle* h, int path, int next, double s, double t, tRoadPathEvalOut* out)
{
    tRoadPathEvalIn in = {s, t, 0, 0, 0, path, next};
    return RoadPathEval(h, nullptr, 0, &in, out);
}

// Mode 1 of RoadPathEval: the place is given as a point, and s and t are passed as zeros. The s
// found is read back from out->pathS.
int evalXY(tRoadEvalHandle* h, int path, int next, double x, double y, double z,
           tRoadPathEvalOut* out)
{
    tRoadPathEvalIn in = {0, 0, x, y, z, path, next};
    return RoadPathEval(h, nullptr, 1, &in, out);
}

TEST(RoadPathEval, RefusalsAndNotFound)
{
    Chain c;
    // The route is added and the road updated first, because the table below needs the object id
    // of the route's driving path.
    const int route = c.route({c.lp[0]});
    ASSERT_EQ(RoadBuilderUpdate(c.r, MAX_PHASES), 0);
    HandlePtr h = handle(c.r, 0);
    tRoadPathEvalOut out;
    // Two kinds of failure are kept apart: -7 for an id that does not name a usable path, -1 for a
    // place that is not found. The same unused id 1 << 30 gives -7 as the path but -1 as the
    // following path, where it counts as if none were given.
    struct Case {
        const char* what;
        int path, next;
        double s;
        int want;
    } cases[] = {
        {"path -1", -1, -1, 10, -7},
        {"beyond the registry", 1 << 30, -1, 10, -7},
        {"a link", c.links[0], -1, 10, -7},
        {"a driving path", RoadRouteGetDrvPathObjId(c.r, route), -1, 10, -7},
        {"beyond the path", c.cp[0], -1, 50, -1},
        {"following object is no path", c.cp[0], c.links[1], 50, -7},
        {"following id is empty", c.cp[0], 1 << 30, 50, -1},
    };
    // One handle serves all the cases, so each refusal is also asked of a handle that has just
    // refused another.
    for (const Case& k : cases)
        EXPECT_EQ(evalST(h.get(), k.path, k.next, k.s, 0, &out), k.want) << k.what;
    // The input pointer is null here too, so the missing handle has to be answered before the
    // input is looked at.
    EXPECT_EQ(RoadPathEval(nullptr, nullptr, 0, nullptr, &out), -111);
}

TEST(RoadPathEval, GoesOnToTheNextPathBeyondTheFirstOnesEnd)
{
    Chain c;
    HandlePtr h = handle(c.r, ROAD_EO_CURV);
    tRoadPathEvalOut out;
    // 50 lies past the end of cp[0], which alone gives -1 (see the refusals above), so the
    // following path takes over.
    ASSERT_EQ(evalST(h.get(), c.cp[0], c.lp[1], 50, 0.5, &out), 0);
    EXPECT_EQ(out.path, roadPathGetCommon(c.r, c.lp[1]));
    // The s is taken as it stands on the following path: 50 stays 50 and is not reduced by the
    // length of cp[0]. The t of 0.5 carries over in the same way.
    EXPECT_NEAR(out.pathS, 50, 1e-6);
    EXPECT_NEAR(out.pathT, 0.5, 1e-6);
    EXPECT_EQ(out.linkObjId, c.links[1]);
    EXPECT_EQ(out.onJunction, 0);
    /* Within the first path it stays there. */
    ASSERT_EQ(evalST(h.get(), c.cp[0], c.lp[1], 5, 0, &out), 0);
    EXPECT_EQ(out.path, roadPathGetCommon(c.r, c.cp[0]));
    EXPECT_EQ(out.onJunction, 1);
}

TEST(RoadPathEval, OutputFlagsZeroFillOnlyThePlace)
{
    Chain c;
    HandlePtr h = handle(c.r, 0);
    // Left without initial values on purpose of the checks below: the zeros they expect must be
    // written by the evaluation itself, even for results whose flag is not set.
    tRoadPathEvalOut out;
    ASSERT_EQ(evalST(h.get(), c.lp[0], -1, 30, 0.2, &out), 0);
    EXPECT_NEAR(out.pathS, 30, 1e-6);
    EXPECT_EQ(out.linkObjId, c.links[0]);
    EXPECT_EQ(out.friction, 1.0);
    // A plain sign that the place was filled in, unlike the flagged results below.
    EXPECT_NE(out.z + out.x, 0);
    EXPECT_EQ(out.curvature, 0);
    EXPECT_EQ(out.widthLeft + out.widthRight, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out.normal[i] + out.lonDir[i] + out.latDir[i], 0) << i;
    EXPECT_EQ(out.distAhead + out.distBack, 0);
}

TEST(RoadPathEval, ResultsOnALinkAndOnAJunction)
{
    Chain c;
    // ROAD_EO_LANES is left out, as this test reads no lane entries.
    const int all = ROAD_EO_NORMAL | ROAD_EO_LONG | ROAD_EO_LAT | ROAD_EO_CURV | ROAD_EO_WIDTH;
    HandlePtr h = handle(c.r, all);
    tRoadPathEvalOut out;
    /* The left lane runs against its link: its frame looks back along x. */
    ASSERT_EQ(evalST(h.get(), c.lpLeft[1], -1, 30, 0, &out), 0);
    EXPECT_NEAR(out.lonDir[0], -1, 1e-9);
    EXPECT_NEAR(out.latDir[1], -1, 1e-9);
    EXPECT_NEAR(out.normal[2], 1, 1e-9);
    // At t 0 the position is on the lane's centre, so the 3.5 m are split evenly, 1.75 m to each
    // side.
    EXPECT_NEAR(out.widthLeft + out.widthRight, 3.5, 1e-6);
    EXPECT_NEAR(out.widthLeft, out.widthRight, 1e-6);
    /* The lane centre lies 1.75 m left of the line: right of the path's own direction. */
    EXPECT_NEAR(out.pathOffset, -1.75, 1e-6);
    EXPECT_EQ(out.nextJuncObjId, c.juncs[0]);
    const tRoadLink* link = c.link(1);
    // On a link the two distances add up to the stretch between the link positions that
    // roadEvalLinkS gives for its two ends, whichever way the path runs.
    EXPECT_NEAR(out.distAhead + out.distBack, roadEvalLinkS(link, 1) - roadEvalLinkS(link, 0), 1e-6);
    EXPECT_NEAR(out.distAhead, out.pathS - 0, 40);

    ASSERT_EQ(evalST(h.get(), c.cp[1], -1, 8, 0, &out), 0);
    EXPECT_EQ(out.onJunction, 1);
    // On a connection path the junction is reported as the one the path is on, in juncObjId, and
    // there is no next one.
    EXPECT_EQ(out.nextJuncObjId, -1);
    EXPECT_EQ(out.juncObjId, c.juncs[1]);
    // The sum is the path's Extent, its length along the base line, and not the Length of its own
    // curve; the two can differ on a junction.
    EXPECT_NEAR(out.distAhead + out.distBack, roadPathGetCommon(c.r, c.cp[1])->Extent, 1e-9);
    EXPECT_NEAR(out.lonDir[0], 1, 1e-3);
}

TEST(RoadPathEval, PointModeFindsThePointAndDropsTheCacheOnAJump)
{
    Chain c;
    HandlePtr h = handle(c.r, ROAD_EO_LONG);
    tRoadPathEvalOut out;
    ASSERT_EQ(evalXY(h.get(), c.lp[1], -1, 160, -1.5, 0, &out), 0);
    EXPECT_NEAR(out.x, 160, 1e-6);
    // From the centre at -1.75 to the point at -1.5 is 0.25 m to the left, and left is positive t.
    EXPECT_NEAR(out.pathT, 0.25, 1e-6);   /* the right lane's centre is at -1.75 */
    const double s0 = out.pathS;
    /* 2.5 m above with the same x, y: located afresh, same place. */
    ASSERT_EQ(evalXY(h.get(), c.lp[1], -1, 160, -1.5, 2.5, &out), 0);
    EXPECT_NEAR(out.pathS, s0, 1e-6);
    // The z that comes back is the road's height at the place, not the 2.5 that was passed in.
    EXPECT_NEAR(out.z, 0, 1e-6);
    /* A point of another link is not on the path. */
    EXPECT_EQ(evalXY(h.get(), c.lp[1], -1, 50, -1.5, 0, &out), -1);
}

TEST(RoadPathEval, PointModeTakesTheLaneChangeBeyondWhereItLeaves)
{
    roadahead::Straight st;
    const tRoadLaneParam lane = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
    // A second lane on the same side gives the lane change somewhere to go.
    ASSERT_GE(RoadAddLane(st.r, st.link.LaneSectionId, 1, &lane, -1), 0);
    // The update has to come before the lane path ids are read from the section below.
    ASSERT_EQ(st.update(), 0);
    int type = -1;
    const auto* ls = static_cast<tRoadLaneSection*>(roadObjGetData(st.r, st.link.LaneSectionId, &type));
    const int inner = ls->Lanes[1][0]->LanePathId, outer = ls->Lanes[1][1]->LanePathId;
    // The lane change leaves the inner lane's path at 200 and reaches the outer one's at 300.
    const tRoadConPathParam cp = {200, 300, 1.0, -1, -1, 0, 0, inner, outer, 31};
    const int change = RoadAddConPathWithId(st.r, st.link.ObjId, 0, &cp, -1, -1);
    ASSERT_GE(change, 0);
    ASSERT_EQ(st.update(), 0);
    HandlePtr h = handle(st.r, 0);
    tRoadPathEvalOut out;
    // At x 150 the change has not begun, so the first path keeps the point although a following
    // path is given.
    ASSERT_EQ(evalXY(h.get(), inner, change, 150, -1.75, 0, &out), 0);
    EXPECT_EQ(out.path, roadPathGetCommon(st.r, inner));
    // Only x differs from the call before; y is still -1.75. Being past 200 is therefore what
    // moves the result to the lane change.
    ASSERT_EQ(evalXY(h.get(), inner, change, 250, -1.75, 0, &out), 0);
    EXPECT_EQ(out.path, roadPathGetCommon(st.r, change));
    // 250 - 200 = 50 along the base line; the tolerance of 0.5 leaves room for the change's own
    // curve being slightly longer.
    EXPECT_NEAR(out.pathS, 50, 0.5);
}

/* The evaluation for callers that read the layout by its counts writes what the plain one
 * writes, byte for byte, but the lane entries past the counts, which it leaves; with a layout of
 * the caller's own the layout goes there whole (widths from it too) and the result's stays. */
TEST(RoadPathEval, ByCountsLeavesOnlyTheEntriesPastTheCounts)
{
    Chain c;
    const int all = ROAD_EO_NORMAL | ROAD_EO_LONG | ROAD_EO_LAT | ROAD_EO_CURV | ROAD_EO_WIDTH | ROAD_EO_LANES;
    // Each way of calling has a handle of its own, so nothing one call keeps in its handle can
    // help another to the right answer.
    HandlePtr plain = handle(c.r, all), counted = handle(c.r, all), apart = handle(c.r, all);
    struct Case {
        const char* what;
        int point, path, next;
        double s, t, x, y;
    } const cases[] = {
        {"a lane path", 0, c.lp[0], -1, 30, 0.4, 0, 0},
        {"against its link", 0, c.lpLeft[1], -1, 30, 0, 0, 0},
        {"on a junction", 0, c.cp[1], -1, 8, 0, 0, 0},
        {"on to the next path", 0, c.cp[0], c.lp[1], 50, 0.5, 0, 0},
        {"a point", 1, c.lp[1], -1, 0, 0, 160, -1.5},
        {"a point off the path", 1, c.lp[1], -1, 0, 0, 50, -1.5},
    };
    // The bytes up to the first lane entry: all that stands before the layout, and the layout's
    // own part ahead of Left. Up to here the two results must agree whole.
    constexpr size_t head = offsetof(tRoadPathEvalOut, lanes) + offsetof(tRoadLaneLayout, Left);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tRoadPathEvalOut a, b;
        // Both results start from the same pattern, so bytes that neither call writes, padding
        // included, compare equal, and a lane entry left alone can be told from one that was
        // written.
        std::memset(&a, 0x5a, sizeof a);
        std::memset(&b, 0x5a, sizeof b);
        const tRoadPathEvalIn in = {k.s, k.t, k.x, k.y, 0, k.path, k.next};
        const int rv = RoadPathEval(plain.get(), nullptr, k.point, &in, &a);
        // The return codes must agree on failure as well. The last case, x 50 on lp[1], fails, and
        // its results are then not compared.
        ASSERT_EQ(roadPathEvalByCounts(counted.get(), k.point, &in, &b), rv);
        if (rv != 0)
            continue;
        const auto* pa = reinterpret_cast<const unsigned char*>(&a);
        const auto* pb = reinterpret_cast<const unsigned char*>(&b);
        EXPECT_EQ(std::memcmp(pa, pb, head), 0);
        EXPECT_EQ(a.path, b.path);
        roadeval::expectLanesByCounts(a.lanes, b.lanes, 0x5a);

        tRoadPathEvalOut d;
        tRoadLaneLayout own;
        std::memset(&d, 0x5a, sizeof d);
        std::memset(static_cast<void*>(&own), 0x5a, sizeof own);
        // The fifth argument sends the layout to the caller's own record in place of the one
        // inside the result.
        ASSERT_EQ(roadPathEvalByCounts(apart.get(), k.point, &in, &d, &own), 0);
        const auto* pd = reinterpret_cast<const unsigned char*>(&d);
        // Stops at lanes, since the layout inside d is meant to stay unwritten, which the last
        // check of the loop confirms byte by byte.
        EXPECT_EQ(std::memcmp(pa, pd, offsetof(tRoadPathEvalOut, lanes)), 0);
        EXPECT_EQ(a.path, d.path);
        EXPECT_EQ(std::memcmp(&a.lanes, &own, offsetof(tRoadLaneLayout, Left)), 0);
        roadeval::expectLanesByCounts(a.lanes, own, 0x5a);
        const auto* left = reinterpret_cast<const unsigned char*>(&d.lanes);
        EXPECT_TRUE(std::all_of(left, left + sizeof d.lanes, [](unsigned char x) { return x == 0x5a; }));
    }
}

/* The direction of a path from the last piece is the road's query's, bit for bit, from any
 * piece and for either direction of a path, and fails where the query does. */
TEST(RoadPathEval, DirectionFromTheLastPieceIsTheRoadsQuerys)
{
    roadtest::RoadPtr road{RoadNew()};
    roadeval::LinkSpec spec;
    const double a = 0.6, r = 300;
    spec.segs = {roadeval::segment(ST_Straight, 40), roadeval::segment(ST_ClothLeft, ROAD_INF_RADIUS, r, a),
                 roadeval::segment(ST_TurnLeft, r, 5), roadeval::segment(ST_ClothLeft, r, ROAD_INF_RADIUS, a),
                 roadeval::segment(ST_Straight, 50)};
    const roadeval::BuiltLink link = roadeval::addLink(road.get(), spec);
    ASSERT_GE(link.ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    int type = -1;
    const auto* rl = static_cast<const tRoadRefLine*>(roadObjGetData(road.get(), link.RefLineId, &type));
    ASSERT_NE(rl, nullptr);
    // The last entry is not counted as a piece, so the borders between pieces are the entries 1 to
    // nPieces - 1.
    const int nPieces = rl->Pieces.Count - 1;
    ASSERT_GE(nPieces, 4);
    // The link's lanes run in opposite directions, which covers path s rising with the line's s
    // and falling against it.
    for (const int lane : link.LaneId) {
        const int path = roadroute::lanePathOf(road.get(), lane);
        const tRoadPath* p = roadPathGetCommon(road.get(), path);
        ASSERT_NE(p, nullptr);
        // Just outside and exactly on both ends, then two places inside that are not tied to any
        // piece border.
        std::vector<double> at = {-1, 0, p->Length, p->Length + 1, 0.37 * p->Length, 0.81 * p->Length};
        /* the piece ends, where the lookup must pick the piece the query picks */
        for (int i = 1; i < nPieces; i++) {
            double s = 0;
            // A border is known by its s on the line and is turned into this lane path's s first.
            // Each one gives five places: the border, the nearest double on either side, and 1e-9
            // to either side.
            if (roadPathRefSToSOf(const_cast<tRoadPath*>(p), rl->Pieces.Items[i]->s, 0, &s) == 0)
                at.insert(at.end(), {s, std::nextafter(s, -1.0), std::nextafter(s, 1e9), s + 1e-9, s - 1e-9});
        }
        for (const double s : at) {
            double want[2] = {0, 0};
            // Every failure code of the query becomes -1, the one code that the functions under
            // test give.
            const int rv = RoadGetObjectDirVec(road.get(), path, s, want) == 0 ? 0 : -1;
            // The hints go past both ends of the valid pieces: with 4 pieces they run from -3 to
            // 6. A wrong or impossible hint may cost a longer search but must not change the
            // result.
            for (int hint = -3; hint <= nPieces + 2; hint++) {
                SCOPED_TRACE(testing::Message() << "lane " << lane << " s " << s << " from piece " << hint);
                double got[2] = {0, 0};
                // The call replaces the hint with the piece it used, so it gets a copy and the
                // loop counter stays as it is.
                int piece = hint;
                ASSERT_EQ(roadPathDirVecAlong(road.get(), path, s, &piece, got), rv);
                /* the record in hand takes the same piece and gives the same bits */
                double own[2] = {0, 0};
                int ownPiece = hint;
                ASSERT_EQ(roadPathDirVecAlongOf(const_cast<tRoadPath*>(p), s, &ownPiece, own), rv);
                EXPECT_EQ(ownPiece, piece);
                if (rv == 0) {
                    // Compared as bytes, which is stricter than ==: 0.0 and -0.0 would count as
                    // different.
                    EXPECT_EQ(std::memcmp(got, want, sizeof got), 0);
                    EXPECT_EQ(std::memcmp(own, want, sizeof own), 0);
                }
            }
        }
    }
    double d[2];
    int piece = 0;
    EXPECT_EQ(roadPathDirVecAlong(road.get(), link.ObjId, 10, &piece, d), -1);   /* a link is no path */
    EXPECT_EQ(roadPathDirVecAlongOf(nullptr, 10, &piece, d), -1);
}

/* A route's direction from the last piece (its driving element's path's) is the road's query's
 * for the route, bit for bit, from any piece: along and against a curved link's lanes, and on a
 * route through two junctions (their connection paths' own lines) in either direction, at the
 * elements' ends and just beside them; it fails where the query does, and without a route. */
TEST(RoadPathEval, RouteDirectionFromTheLastPieceIsTheRoadsQuerys)
{
    roadtest::RoadPtr curved{RoadNew()};
    roadeval::LinkSpec spec;
    spec.segs = {roadeval::segment(ST_Straight, 40), roadeval::segment(ST_ClothLeft, ROAD_INF_RADIUS, 300, 0.6),
                 roadeval::segment(ST_TurnLeft, 300, 5), roadeval::segment(ST_ClothLeft, 300, ROAD_INF_RADIUS, 0.6),
                 roadeval::segment(ST_Straight, 50)};
    const roadeval::BuiltLink link = roadeval::addLink(curved.get(), spec);
    ASSERT_GE(link.ObjId, 0);
    // Lane 1 runs along the link and lane 0 against it, so the two routes cover both directions on
    // the same curved line.
    const int along = roadroute::addRoute(curved.get(), {roadroute::lanePathOf(curved.get(), link.LaneId[1])});
    const int against = roadroute::addRoute(curved.get(), {roadroute::lanePathOf(curved.get(), link.LaneId[0])});
    ASSERT_EQ(RoadBuilderFinish(curved.get()), 0);
    Chain c;
    const int forth = c.route({c.lp[0], c.cp[0], c.lp[1], c.cp[1], c.lp[2]});
    // The way back names the left lanes' paths and the return connection paths in the reverse
    // order, since a route lists its paths in the order they are driven.
    const int back = c.route({c.lpLeft[2], c.cpBack[1], c.lpLeft[1], c.cpBack[0], c.lpLeft[0]});
    ASSERT_EQ(RoadBuilderUpdate(c.r, MAX_PHASES), 0);
    ASSERT_EQ(RoadBuilderFinish(c.r), 0);
    const std::pair<tRoad*, int> routes[] = {{curved.get(), along}, {curved.get(), against}, {c.r, forth}, {c.r, back}};
    for (const auto& [road, id] : routes) {
        int type = -1;
        const auto* r = static_cast<const tRoadRoute*>(roadObjGetData(road, id, &type));
        // The cast above checks nothing, so the type is confirmed before any field of the route is
        // read.
        ASSERT_EQ(type, OT_Route);
        ASSERT_NE(r->DrvPath, nullptr);
        const tRoadDrvPath& dp = *r->DrvPath;
        // Besides the clear misses by 1, places only 1e-12 outside the route: whether those are
        // accepted is left to the query, and the function must decide likewise.
        std::vector<double> at = {-1, -1e-12, 0, dp.RefLength, dp.RefLength + 1e-12, dp.RefLength + 1};
        for (int k = 0; k < dp.nElems; k++) {
            // RouteS0 is where the element begins along the route. With RouteS0 40 and RefLength
            // 100 the places are 40, 77 and 140, each with four close neighbours. The end of one
            // element is thus tried along with the start of the next.
            const double s0 = dp.Elems[k].RouteS0, len = dp.Elems[k].RefLength;
            for (const double s : {s0, s0 + 0.37 * len, s0 + len})
                at.insert(at.end(), {s, std::nextafter(s, -1.0), std::nextafter(s, 1e9), s + 1e-9, s - 1e-9});
        }
        int nOk = 0;
        for (const double s : at) {
            double want[2] = {0, 0};
            const int rv = RoadGetObjectDirVec(road, id, s, want) == 0 ? 0 : -1;
            nOk += rv == 0;
            // A fixed range, since the elements may lie on different lines: a hint left from one
            // can be out of range for another.
            for (int hint = -3; hint <= 12; hint++) {
                SCOPED_TRACE(testing::Message() << "route " << id << " s " << s << " from piece " << hint);
                double got[2] = {0, 0};
                int piece = hint;
                ASSERT_EQ(roadRouteDirVecAlongOf(r, s, &piece, got), rv);
                if (rv == 0) {
                    EXPECT_EQ(std::memcmp(got, want, sizeof got), 0);
                }
            }
        }
        // Guards against a run in which both sides merely fail alike. A route of one element has 6
        // + 15 = 21 places, so at least 11 must succeed.
        EXPECT_GT(nOk, static_cast<int>(at.size()) / 2);
    }
    double d[2];
    int piece = 0;
    EXPECT_EQ(roadRouteDirVecAlongOf(nullptr, 10, &piece, d), -1);
}

TEST(RoadPathEval, CurrentDrivingPathElement)
{
    Chain c;
    const int route = c.route({c.lp[0], c.cp[0], c.lp[1]});
    ASSERT_EQ(RoadBuilderUpdate(c.r, MAX_PHASES), 0);
    HandlePtr h = handle(c.r, 0);
    // The order matters: the route is selected, then evaluated at 30, and that evaluation leaves
    // the handle on the driving-path element used below.
    ASSERT_EQ(RoadRouteSelect(h.get(), route, 1), 0);
    tRoadRouteEvalIn rin = {30, 0, 0, 0, 0};
    tRoadRouteEvalOut rout = {};
    ASSERT_EQ(RoadRouteEval(h.get(), nullptr, 0, &rin, &rout), 0);
    // Both path ids are -1 because the path is taken from the handle's current element; s 40 is
    // measured on that path.
    const tRoadPathEvalIn in = {40, 0, 0, 0, 0, -1, -1};
    EXPECT_EQ(roadPathEvalCurrentElem(h.get(), nullptr, 0, &in), 0);
    // This call has no output record, so the place is read from the handle itself.
    EXPECT_EQ(h->Path, roadPathGetCommon(c.r, c.lp[0]));
    EXPECT_NEAR(h->PathS, 40, 1e-6);
    const tRoadPathEvalIn far = {5000, 0, 0, 0, 0, -1, -1};
    // A place past the element's path fails; it does not go on to the route's next element.
    EXPECT_EQ(roadPathEvalCurrentElem(h.get(), nullptr, 0, &far), -1);
}

} // namespace
