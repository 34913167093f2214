// The object queries on routes, paths, scene objects and background images.
//
// Chain: three straight links along y = 0 whose junction-free parts span x 0..100, 120..220 and
// 240..340, joined by junctions at x = 110 and 230 whose arms lie 10 m out. A link's reference
// line reaches to the centre of a junction at its end, so link 1's runs from x = 110 and its
// lanes from s 10 to 110. One 3.5 m lane a side: the right lane paths run along the links at
// y = -1.75, the left ones against them at y = 1.75. Route A drives link 0, junction 0 and link 1
// on the right lanes, route B link 1, junction 1 and link 2: each is 100 + 20 + 100 m of
// reference line long.
//
// Ring: two half circles of radius 50 (out from the origin heading east, back from (0, 100)
// heading west) with a user path along each; at arc length u the heading is u / 50 on the first
// and pi + u / 50 on the second.
#include "road/eval/tests/roadLegacyRouteTestUtil.h"
#include "road/eval/tests/roadRouteTestUtil.h"
#include "road/core/roadSensObj.h"
#include "road/geometry/roadQuery.h"
#include "road/geometry/roadTrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

struct Ids {
    int n = 0;
    int* ids = nullptr;
    ~Ids() { std::free(ids); }
    std::vector<int> vec() const
    {
        return n > 0 ? std::vector<int>(ids, ids + n) : std::vector<int>{};
    }
};

std::vector<int> children(tRoad* r, int id)
{
    Ids c;
    c.n = RoadGetChildObjIds(r, id, &c.ids);
    EXPECT_GE(c.n, 0) << id;
    return c.vec();
}

std::vector<int> linkRoutes(tRoad* r, int linkId)
{
    Ids c;
    c.n = RoadGetLinkRouteObjIds(r, linkId, &c.ids);
    EXPECT_GE(c.n, 0) << linkId;
    return c.vec();
}

struct TwoRoutes : ::testing::Test, roadroute::Chain {
    int routeA = -1, routeB = -1;

    void SetUp() override
    {
        routeA = route({lp[0], cp[0], lp[1]});
        routeB = route({lp[1], cp[1], lp[2]});
        ASSERT_EQ(RoadRouteUpdate(r, routeA), 0);
        ASSERT_EQ(RoadRouteUpdate(r, routeB), 0);
    }
    /* The junction reference line cp[0] runs on runs from the arm at x = 100 to the one at 120
     * or back: +1 or -1. */
    double juncLineDir() const
    {
        const tRoadRefLine* rl = roadConPathOf(r, cp[0])->RefLine;
        return rl->EndPos[0] > rl->StartPos[0] ? 1 : -1;
    }
};

TEST_F(TwoRoutes, RoutesOfALink)
{
    EXPECT_EQ(linkRoutes(r, links[0]), std::vector<int>{routeA});
    EXPECT_EQ(linkRoutes(r, links[1]), (std::vector<int>{routeA, routeB}));
    EXPECT_EQ(linkRoutes(r, links[2]), std::vector<int>{routeB});
    Ids none;
    EXPECT_EQ(RoadGetLinkRouteObjIds(r, juncs[0], &none.ids), -7);
    EXPECT_EQ(none.ids, nullptr);
}

TEST_F(TwoRoutes, NumbersAndRanges)
{
    // Routes number by their slot in creation order; paths by the slot of their table.
    const tRoadJunction* j = junc(0);
    int cpSlot = -1;
    for (int k = 0; k < j->nConPathSlots; ++k)
        if (j->ConPaths[k] == cp[0])
            cpSlot = k;
    ASSERT_GE(cpSlot, 0);
    EXPECT_EQ(RoadGetObjectNo(r, routeA), 0);
    EXPECT_EQ(RoadGetObjectNo(r, routeB), 1);
    EXPECT_EQ(RoadGetObjectNo(r, cp[0]), cpSlot);
    const int no = RoadGetObjectNo(r, lp[2]);
    ASSERT_GE(no, 0);
    ASSERT_LT(no, r->LanePaths.nSlots);
    EXPECT_EQ(r->LanePaths.Slots[no], roadPathGetCommon(r, lp[2]));
    EXPECT_EQ(RoadGetObjectNo(r, RoadRouteGetDrvPathObjId(r, routeA)), -1);

    // The junction line stretch of cp[0]: 20 m between the arms, in the line's direction.
    const double c0 = juncLineDir() > 0 ? 0 : 20, c1 = 20 - c0;
    const double cpLen = roadPathGetLength(r, cp[0], 0);
    EXPECT_NEAR(cpLen, 20, 1e-6);   // a straight passage between aligned arms
    const struct {
        int id, kind;
        double s0, s1;
    } ranges[] = {
        {routeA, 0, 0, 220},  {routeA, 1, 0, 220},  {routeB, 2, 0, 220},
        {RoadRouteGetDrvPathObjId(r, routeA), 0, 0, 220},
        {lp[0], 0, 0, 100},   {lp[0], 1, 0, 100},   {lp[0], 2, 0, 100},
        {lpLeft[1], 0, 0, 100}, {lpLeft[1], 2, 110, 10},   // against its link
        {cp[0], 0, 0, cpLen}, {cp[0], 1, 0, cpLen}, {cp[0], 2, c0, c1},
    };
    for (const auto& c : ranges) {
        double a = -1, b = -1;
        ASSERT_EQ(RoadGetObjectRange(r, c.id, c.kind, &a, &b), 0) << c.id << " " << c.kind;
        EXPECT_NEAR(a, c.s0, 1e-6) << c.id << " " << c.kind;
        EXPECT_NEAR(b, c.s1, 1e-6) << c.id << " " << c.kind;
    }
}

TEST_F(TwoRoutes, DirectionsAndPositions)
{
    const double jd = juncLineDir();
    const struct {
        int id;
        double s;
        int rv;
        double dx, dy;
    } dirs[] = {
        {routeA, 50, 0, 1, 0},       {routeA, 110, 0, jd, 0},   // on the junction's line
        {routeA, 170, 0, 1, 0},      {routeB, 219, 0, 1, 0},
        {routeA, 221, -1, 0, 0},     {lp[1], 30, 0, 1, 0},
        {lpLeft[1], 30, 0, 1, 0},    // the line's direction, not the driving one
        {cp[0], 5, 0, jd, 0},        {lp[1], 101, -1, 0, 0},
    };
    for (const auto& c : dirs) {
        double d[2] = {9, 9};
        ASSERT_EQ(RoadGetObjectDirVec(r, c.id, c.s, d), c.rv) << c.id << " " << c.s;
        if (c.rv != 0)
            continue;
        EXPECT_NEAR(d[0], c.dx, 1e-9) << c.id << " " << c.s;
        EXPECT_NEAR(d[1], c.dy, 1e-9) << c.id << " " << c.s;
    }

    const int drvA = RoadRouteGetDrvPathObjId(r, routeA);
    const struct {
        int id;
        double place, x, y;
    } positions[] = {
        {routeA, 0, 0, -1.75},      {routeA, 0.3, 220, -1.75}, {routeA, 1, 220, -1.75},
        {routeB, -1, 120, -1.75},   {routeB, 2, 340, -1.75},   {drvA, 0, 0, -1.75},
        {drvA, 1, 220, -1.75},      {lp[0], 0, 0, -1.75},      {lp[0], 0.5, 100, -1.75},
        {lpLeft[0], 0, 100, 1.75},  {lpLeft[0], 1, 0, 1.75},   {cp[0], 0, 100, -1.75},
        {cp[0], 1e-10, 100, -1.75}, {cp[0], 0.2, 120, -1.75},
    };
    for (const auto& c : positions) {
        double p[2] = {-9, -9};
        ASSERT_EQ(RoadGetObjectPos(r, c.id, c.place, p), 0) << c.id << " " << c.place;
        EXPECT_NEAR(p[0], c.x, 1e-6) << c.id << " " << c.place;
        EXPECT_NEAR(p[1], c.y, 1e-6) << c.id << " " << c.place;
    }
}

TEST_F(TwoRoutes, Children)
{
    EXPECT_EQ(children(r, -1),
              (std::vector<int>{juncs[0], juncs[1], links[0], links[1], links[2], routeA, routeB}));
    EXPECT_EQ(children(r, routeA), (std::vector<int>{lp[0], cp[0], lp[1]}));
    EXPECT_EQ(children(r, routeB), (std::vector<int>{lp[1], cp[1], lp[2]}));
    EXPECT_TRUE(children(r, RoadRouteGetDrvPathObjId(r, routeA)).empty());
    EXPECT_TRUE(children(r, lp[0]).empty());

    // A junction's connection path owns the reference line of its curve; the junction lists its
    // connection paths first.
    const int own = RoadGetPathTrajRefLine(r, cp[0]);
    ASSERT_GE(own, 0);
    EXPECT_EQ(RoadGetObjectType(r, own), OT_RefLine);
    EXPECT_EQ(children(r, cp[0]), std::vector<int>{own});
    const std::vector<int> j = children(r, juncs[0]);
    ASSERT_GE(j.size(), 2u);
    EXPECT_EQ((std::set<int>{j[0], j[1]}), (std::set<int>{cp[0], cpBack[0]}));
    EXPECT_EQ(std::count(j.begin(), j.end(), own), 0);   // the path depends on it
}

/* Lane changes on a link are connection paths of the link; they have no own reference line. */
TEST_F(TwoRoutes, LinkConnectionPathsAreChildrenOfTheLink)
{
    tRoadLaneParam lane3 = {};
    lane3.Width[0] = lane3.Width[1] = 3.5;
    const int lane = RoadAddLane(r, link(1)->FirstLaneSection->ObjId, 1, &lane3, -1);
    ASSERT_GE(lane, 0);
    ASSERT_EQ(RoadAddLanePaths(r), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const int outer = roadroute::lanePathOf(r, lane);
    ASSERT_GE(outer, 0);
    tRoadConPathParam p = {};
    p.StartPath = lp[1];
    p.EndPath = outer;
    p.StartOffset = 20;
    p.EndOffset = 20;
    p.StartRef = 0;
    p.EndRef = 1;
    p.Param0 = 1;
    p.StartWidth = p.EndWidth = -1;
    const int change = RoadAddConPathWithId(r, links[1], 0, &p, -1, -1);
    ASSERT_GE(change, 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const std::vector<int> c = children(r, links[1]);
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c[0], change);
    EXPECT_EQ(c[1], roadtest::refLineId(r, links[1]));
    EXPECT_TRUE(children(r, change).empty());
    double a = -1, b = -1;
    ASSERT_EQ(RoadGetObjectRange(r, change, 2, &a, &b), 0);
    EXPECT_NEAR(a, 30, 1e-6);   // leaves the lane path 20 m after its start at s 10
    EXPECT_NEAR(b, 90, 1e-6);   // joins the outer one 20 m before its end at s 110
}

struct RingQuery : ::testing::Test, roadroute::Ring {};

TEST_F(RingQuery, CurvedRouteAndUserPaths)
{
    const int ring = route();
    ASSERT_EQ(RoadRouteUpdate(r, ring), 0);
    const double half = 50 * M_PI;
    const double tol = 1e-4;   // the line's cubic pieces follow the arcs to some 3e-5
    const struct {
        int id;
        double s, heading;
    } dirs[] = {
        {ring, half / 2, M_PI / 2},         {ring, half / 3, M_PI / 3},
        {ring, half * 1.5, 1.5 * M_PI},     {ring, half * 1.25, 1.25 * M_PI},
        {paths[0], half / 3, M_PI / 3},     {paths[1], half / 6, M_PI + M_PI / 6},
    };
    for (const auto& c : dirs) {
        double d[2];
        ASSERT_EQ(RoadGetObjectDirVec(r, c.id, c.s, d), 0) << c.id << " " << c.s;
        EXPECT_NEAR(d[0], std::cos(c.heading), tol) << c.id << " " << c.s;
        EXPECT_NEAR(d[1], std::sin(c.heading), tol) << c.id << " " << c.s;
    }

    double p[2];
    ASSERT_EQ(RoadGetObjectPos(r, paths[0], 1, p), 0);
    EXPECT_NEAR(p[0], 0, tol);
    EXPECT_NEAR(p[1], 100, tol);
    ASSERT_EQ(RoadGetObjectPos(r, ring, 0.5, p), 0);   // the end of the second half
    EXPECT_NEAR(p[0], 0, tol);
    EXPECT_NEAR(p[1], 0, tol);

    // A user path against its line: nodes at 10 and 60 seen from its start at 60.
    const int back = userPath(links[0], {{10, 0}, {60, 0}}, -1);
    double a = -1, b = -1;
    ASSERT_EQ(RoadGetObjectRange(r, back, 2, &a, &b), 0);
    EXPECT_NEAR(a, 60, 1e-9);
    EXPECT_NEAR(b, 10, 1e-9);
    ASSERT_EQ(RoadGetObjectRange(r, back, 0, &a, &b), 0);
    EXPECT_NEAR(a, 0, 1e-9);
    EXPECT_NEAR(b, 50, 1e-9);
    ASSERT_EQ(RoadGetObjectRange(r, paths[1], 2, &a, &b), 0);
    EXPECT_NEAR(a, 0, 1e-9);
    EXPECT_NEAR(b, half, tol);
    ASSERT_EQ(RoadGetObjectPos(r, back, 0, p), 0);   // (50 sin(60/50), 50 - 50 cos(60/50))
    EXPECT_NEAR(p[0], 50 * std::sin(1.2), tol);
    EXPECT_NEAR(p[1], 50 - 50 * std::cos(1.2), tol);

    // A user path lists its nodes; its link lists it before the reference line.
    const std::vector<int> nodes = children(r, back);
    ASSERT_EQ(nodes.size(), 2u);
    for (int n : nodes) {
        EXPECT_EQ(RoadGetObjectParent(r, n, nullptr), back);
        EXPECT_EQ(RoadGetObjectType(r, n), OT_UserPathNode);
    }
    const std::vector<int> lc = children(r, links[0]);
    ASSERT_GE(lc.size(), 3u);
    EXPECT_EQ((std::vector<int>{lc[0], lc[1], lc[2]}),
              (std::vector<int>{paths[0], back, roadtest::refLineId(r, links[0])}));
}

/* A route that enters a path after its start: the route s inside that element counts from the
 * entry, so the direction is the one at the entry plus the distance driven on. */
TEST_F(RingQuery, RouteEnteringAPathAfterItsStart)
{
    const int inner = userPath(links[0], {{0, 2}, {50 * M_PI, 2}});
    tRoadConPathParam p = {};
    p.StartPath = paths[0];
    p.EndPath = inner;
    p.StartOffset = 20;
    p.EndOffset = 60;
    p.Param0 = 1;
    p.StartWidth = p.EndWidth = -1;
    const int change = RoadAddConPathWithId(r, links[0], 0, &p, -1, -1);
    ASSERT_GE(change, 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const int lane = roadroute::addRoute(r, {paths[0], change, inner});
    ASSERT_EQ(RoadRouteUpdate(r, lane), 0);
    double a = -1, b = -1;
    ASSERT_EQ(RoadGetObjectRange(r, lane, 0, &a, &b), 0);
    ASSERT_NEAR(b, 50 * M_PI, 1e-6);   // 20 + 40 + the rest of the inner path from 60
    // Route s 70 lies 10 m into the inner path, entered at its s 60: line s 70, heading 1.4.
    double d[2];
    ASSERT_EQ(RoadGetObjectDirVec(r, lane, 70, d), 0);
    EXPECT_NEAR(d[0], std::cos(1.4), 1e-4);
    EXPECT_NEAR(d[1], std::sin(1.4), 1e-4);
    ASSERT_EQ(RoadGetObjectDirVec(r, lane, 30, d), 0);   // on the lane change
    EXPECT_NEAR(d[0], std::cos(0.6), 1e-4);
    EXPECT_NEAR(d[1], std::sin(0.6), 1e-4);
}

/* Routes of the older model: listed, numbered and measured, but placed nowhere. */
TEST(RoadQueryLegacyRoute, ListedNumberedAndMeasured)
{
    roadlegacy::LegacyChain m;
    const int first = roadlegacy::route(m.r, {{m.links[0], 0}, {m.links[1], 0}});
    const int second = roadlegacy::route(m.r, {{m.links[1], 0}, {m.links[2], 0}});
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(linkRoutes(m.r, m.links[1]), (std::vector<int>{first, second}));
    EXPECT_EQ(linkRoutes(m.r, m.links[0]), std::vector<int>{first});
    EXPECT_EQ(children(m.r, -1), (std::vector<int>{m.juncs[0], m.juncs[1], m.links[0], m.links[1],
                                                   m.links[2], first, second}));
    EXPECT_TRUE(children(m.r, first).empty());
    EXPECT_EQ(RoadGetObjectNo(m.r, second), 1);
    const double len = roadLegacyRouteGetLength(m.r, second);
    EXPECT_GT(len, 200);
    for (int kind : {0, 1, 2}) {
        double a = -1, b = -1;
        ASSERT_EQ(RoadGetObjectRange(m.r, second, kind, &a, &b), 0);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, len);
    }
    double p[2];
    EXPECT_EQ(RoadGetObjectPos(m.r, first, 0, p), -1);
    EXPECT_EQ(RoadGetObjectDirVec(m.r, first, 10, p), -1);

    // In the current model the route tables of that model count.
    roadroute::Chain c;
    Ids none;
    EXPECT_EQ(RoadGetLinkRouteObjIds(c.r, c.links[0], &none.ids), -21);
}

/* Barriers, markings, their connected list, a traffic-light control and background images on a
 * straight 100 m link along the x axis. */
TEST(RoadQueryScene, PositionsAndMembers)
{
    roadtest::RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    roadeval::LinkSpec spec;
    spec.segs = {roadeval::segment(ST_Straight, 100)};
    spec.margin = 2;
    const roadeval::BuiltLink link = roadeval::addLink(r, spec);
    r->StateFlags |= ROAD_SF_CTL_WANTED;

    tRoadTrfBarrierParam bp = {};
    bp.sStart = 10;
    bp.sEnd = 20;
    bp.t = -5;
    bp.kind = 2;
    const int barrier = RoadAddSensorObject(r, link.RefLineId, OT_TrfBarrier, &bp, -1);
    int marks[2];
    for (int k = 0; k < 2; ++k) {
        tRoadMarkingParam mp = {};
        mp.sStart = 30 + 10 * k;
        mp.sEnd = 40 + 10 * k;
        mp.t = 1;
        mp.width = 0.12;
        mp.lineType = 1;
        mp.patternLength1 = 3;
        mp.patternLength2 = 6;
        marks[k] = RoadAddSensorObject(r, link.RefLineId, OT_RoadMarking, &mp, -1);
        ASSERT_GE(marks[k], 0);
    }
    tRoadTrfLightCtrlParam cp = {};
    const int ctrl = RoadAddControl(r, OT_Control, &cp);
    const int idle = RoadAddControl(r, OT_Control, &cp);
    tRoadMountParam mo = {};
    mo.s = 60;
    mo.t = -4;
    mo.height = 3;
    mo.kind = 1;
    const int mount = RoadAddSensorObject(r, link.RefLineId, OT_Mount, &mo, -1);
    tRoadTrfLightParam lp = {ctrl, 3, 0, 1, 2.5, 0, 0, 0, 0, 0};
    const int light = RoadAddSensorObject(r, mount, OT_TrfLight, &lp, -1);
    tRoadMarkerParam sp = {};
    sp.DrvStop = {55, 0, 0, 0, 1, 0, ctrl, 2.0, nullptr};
    const int stop = RoadAddMarkerAuto(r, link.ObjId, OT_MarkerDrvStop, &sp);
    tRoadBgImageParam ip = {};
    ip.FName = const_cast<char*>("map.png");
    ip.Scale = 1;
    const int images[2] = {RoadAddBgImage(r, &ip, -1), RoadAddBgImage(r, &ip, -1)};
    for (int id : {barrier, ctrl, idle, mount, light, stop, images[0], images[1]})
        ASSERT_GE(id, 0);
    RoadDeleteBgImage(r, images[0]);   // the second keeps its number 1
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    ASSERT_EQ(roadTrackListsUpdate(r, 3), 0);
    const tRoadTrackList* track = roadTrackLineObj(r, marks[0], nullptr)->Track;
    ASSERT_NE(track, nullptr);
    ASSERT_GE(track->ctlId, 0);

    double lightPos[2];
    ASSERT_EQ(RoadGetObjectPos(r, light, 0, lightPos), 0);
    EXPECT_NEAR(lightPos[0], 60, 0.5);   // on the mount at (60, -4)
    EXPECT_NEAR(lightPos[1], -4, 0.5);
    const struct {
        int id;
        double place, x, y;
    } positions[] = {
        {barrier, 0, 10, -5},   {barrier, 0.5, 20, -5},  {barrier, 1, 20, -5},
        {marks[1], 0, 40, 1},   {marks[1], 0.9, 50, 1},  {track->ctlId, 0, 30, 1},
        {track->ctlId, 1, 50, 1}, {ctrl, 0.5, lightPos[0], lightPos[1]}, {idle, 0, 0, 0},
        {images[1], 0, 25, 25},   // the centre of the default hook's 50 x 50 picture
    };
    for (const auto& c : positions) {
        double p[2] = {-9, -9};
        ASSERT_EQ(RoadGetObjectPos(r, c.id, c.place, p), 0) << c.id << " " << c.place;
        EXPECT_NEAR(p[0], c.x, 1e-6) << c.id << " " << c.place;
        EXPECT_NEAR(p[1], c.y, 1e-6) << c.id << " " << c.place;
    }
    EXPECT_EQ(RoadGetObjectNo(r, images[1]), 1);
    EXPECT_EQ(children(r, ctrl), (std::vector<int>{light, stop}));
    EXPECT_TRUE(children(r, idle).empty());
    EXPECT_EQ(children(r, mount), std::vector<int>{light});
}

} // namespace
