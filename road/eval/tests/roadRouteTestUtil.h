/* Roads for the route tests: a chain of three straight links of 100 m joined by two junctions
 * (right-hand traffic, one 3.5 m lane a side, all lane and connection paths), and a ring of two
 * user paths that meet end to start. */
#ifndef KS_ROAD_EVAL_TESTS_ROADROUTETESTUTIL_H
#define KS_ROAD_EVAL_TESTS_ROADROUTETESTUTIL_H

#include "road/core/roadUpd.h"
#include "road/eval/roadRoute.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/tests/roadConnectTestUtil.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace roadroute {

/* A handle of the given flags on route routeId (RoadRouteSelect's mode), the road finished
 * first (2: already finished). */
inline roadeval::HandlePtr routeHandle(tRoad* r, int routeId, int flags, int mode = 0,
                                       const char* name = "route")
{
    EXPECT_GE(RoadBuilderFinish(r), 0);
    roadeval::HandlePtr h(RoadNewEvalHandle(r, 0, flags, name));
    EXPECT_EQ(RoadRouteSelect(h.get(), routeId, mode), 0);
    return h;
}

inline int lanePathOf(tRoad* r, int laneId)
{
    int type = -1;
    return static_cast<tRoadLane*>(roadObjGetData(r, laneId, &type))->LanePathId;
}

/* A route with a driving path of the given paths (not updated). */
inline int addRoute(tRoad* r, std::initializer_list<int> paths)
{
    const int route = RoadAddRoute(r);
    const int drv = RoadRouteAddDrvPath(r, route, -1);
    for (int p : paths)
        EXPECT_EQ(RoadAddPathToDrvPath(r, drv, p), 0) << p;
    return route;
}

struct RoadBase {
    roadtest::ConnectRoad c;
    tRoad* r = c.r;

    bool hasMsg(const std::string& text) const { return c.hasMsg(text); }
    int route(std::initializer_list<int> paths) { return addRoute(r, paths); }
    /* A user path on a link through (s, t) nodes, along the link. */
    int userPath(int linkObjId, std::initializer_list<std::pair<double, double>> nodes,
                 int dir = 1)
    {
        const tRoadUserPathParam prm = {1, 2, 2, dir, 0};
        const int id = RoadAddUserPathWithId(r, linkObjId, &prm, -1);
        const int rl = roadtest::refLineId(r, linkObjId);
        for (const auto& [s, t] : nodes) {
            const tRoadPathNodeParam n = {s, t, -999, 0, rl};
            EXPECT_GE(RoadAddPathNode(r, id, &n, -1), 0);
        }
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        return id;
    }
};

/* Link k runs from x = 120 k to 120 k + 100 along y = 0; junction k at x = 120 k + 110 joins
 * link k's end to link k + 1's start through arms 10 m from its centre. */
struct Chain : RoadBase {
    int links[3] = {-1, -1, -1};
    int juncs[2] = {-1, -1};
    int lp[3] = {-1, -1, -1};       /* right lanes: along the links */
    int lpLeft[3] = {-1, -1, -1};   /* left lanes: against them */
    int cp[2] = {-1, -1};           /* lp[k] -> lp[k + 1] through junction k */
    int cpBack[2] = {-1, -1};       /* lpLeft[k + 1] -> lpLeft[k] */

    Chain()
    {
        RoadSetDrivingSide(r, -1);
        int armIn[2], armOut[2];
        for (int k = 0; k < 2; ++k) {
            juncs[k] = c.junction(120.0 * k + 110, 0);
            armIn[k] = c.arm(juncs[k], 180);
            armOut[k] = c.arm(juncs[k], 0);
        }
        for (int k = 0; k < 3; ++k) {
            roadeval::LinkSpec spec;
            spec.x0 = 120.0 * k;
            spec.segs = {roadeval::segment(ST_Straight, 100)};
            const roadeval::BuiltLink b = roadeval::addLink(r, spec);
            links[k] = b.ObjId;
            EXPECT_GE(links[k], 0);
            if (k > 0) {
                EXPECT_EQ(RoadConnectLinkToJunctionArm(r, armOut[k - 1], links[k], 0, 0), 0);
            }
            if (k < 2) {
                EXPECT_EQ(RoadConnectLinkToJunctionArm(r, armIn[k], links[k], 1, 0), 0);
            }
            lp[k] = lanePathOf(r, b.LaneId[1]);
            lpLeft[k] = lanePathOf(r, b.LaneId[0]);
        }
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(RoadJunctionAutoConPaths(r, juncs[k]), 0);
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        for (int k = 0; k < 2; ++k) {
            cp[k] = ConPathExists(r, juncs[k], lp[k], lp[k + 1]);
            cpBack[k] = ConPathExists(r, juncs[k], lpLeft[k + 1], lpLeft[k]);
            EXPECT_GE(cp[k], 0);
            EXPECT_GE(cpBack[k], 0);
        }
    }
    tRoadLink* link(int k) const { return roadtest::linkRec(r, links[k]); }
    tRoadJunction* junc(int k) const { return c.junc(juncs[k]); }
};

/* A ring of two half circles of radius 50 m (out from (0, 0) heading east, back from (0, 100)
 * heading west), each with a user path along its reference line; the paths meet end to start. */
struct Ring : RoadBase {
    int links[2] = {-1, -1};
    int paths[2] = {-1, -1};

    Ring()
    {
        for (int k = 0; k < 2; ++k) {
            roadeval::LinkSpec spec;
            spec.y0 = 100.0 * k;
            spec.headingDeg = 180.0 * k;
            spec.segs = {roadeval::segment(ST_TurnLeft, 50, 180)};
            links[k] = roadeval::addLink(r, spec).ObjId;
        }
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        for (int k = 0; k < 2; ++k)
            paths[k] = userPath(links[k], {{0, 0}, {50 * M_PI, 0}});
    }
    int route() { return addRoute(r, {paths[0], paths[1]}); }
};

} // namespace roadroute

#endif
