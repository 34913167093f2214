// Lane-change points of the road, on straight test roads built in code: lanes a side, user
// paths that change lanes or join a lane path, and the lists the traffic module keeps per link.
#include "traffic/TrafficInt.h"

#include "road/core/roadUpd.h"
#include "road/eval/tests/roadEvalTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using roadeval::LinkSpec;
using roadeval::segment;

class LaneChangePts : public ::testing::Test {
protected:
    roadtest::RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    roadeval::BuiltLink link;
    std::vector<int> rightLanes;   // right side, inner first

    /* A straight link of len m with one 3.5 m lane on the left and the given right lanes
     * ({width, type}, inner first). */
    void build(double len, std::vector<std::pair<double, int>> right)
    {
        LinkSpec spec;
        spec.segs = {segment(ST_Straight, len)};
        spec.laneWidth = right.empty() ? 3.5 : right[0].first;
        link = roadeval::addLink(r, spec);
        ASSERT_GE(link.ObjId, 0);
        rightLanes = {link.LaneId[1]};
        if (!right.empty()) {
            tRoadLaneParam inner = {{right[0].first, right[0].first}, 0, right[0].second, {0, 0, 0}, 0, nullptr};
            ASSERT_EQ(RoadSetLane(r, link.LaneId[1], &inner), 0);
        }
        for (size_t k = 1; k < right.size(); k++) {
            const tRoadLaneParam lp = {{right[k].first, right[k].first}, 0, right[k].second, {0, 0, 0}, 0, nullptr};
            const int id = RoadAddLane(r, link.LaneSectionId, 1, &lp, -1);
            ASSERT_GE(id, 0);
            rightLanes.push_back(id);
        }
        ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    }
    /* A user path along the line through (s, t) nodes. */
    int userPath(std::initializer_list<std::pair<double, double>> nodes)
    {
        const tRoadUserPathParam prm = {1, -1, -1, 1, 0};
        const int id = RoadAddUserPathWithId(r, link.ObjId, &prm, -1);
        EXPECT_GE(id, 0);
        for (const auto& [s, t] : nodes) {
            const tRoadPathNodeParam n = {s, t, 0, 0, link.RefLineId};
            EXPECT_GE(RoadAddPathNode(r, id, &n, -1), 0);
        }
        return id;
    }
    int lanePath(int laneId) { return RoadGetLanePathObjId(r, laneId); }

    /* Finishes the road and analyses every link in both directions as the traffic start does. */
    int analyse()
    {
        EXPECT_EQ(RoadBuilderFinish(r), 0);
        return Traffic_LinkInfoNew(r);
    }
    void TearDown() override { Traffic_LinkInfoDelete(); }

    const tLaneChangePoint* points(int dir, int* n) { return Traffic_LaneChangePoints(link.ObjId, dir, n); }
    static int entryOf(const tLaneChangePoint& p, int path)
    {
        for (int k = 0; k < p.nEntries; k++)
            if (p.E[k].PathObjId == path)
                return k;
        return -1;
    }
};

TEST_F(LaneChangePts, OneLaneADirectionGivesEmptyLists)
{
    build(300, {});
    ASSERT_EQ(analyse(), 0);
    int n = -1;
    EXPECT_EQ(points(1, &n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(points(-1, &n), nullptr);
    EXPECT_EQ(n, 0);
}

/* On a road of several links each link's id finds its own lists, whatever the order of the
 * links; an id that is no link finds none. */
TEST_F(LaneChangePts, EachLinkIdFindsItsOwnPoints)
{
    struct Case {
        double len, from, to;   /* m, the user path's change from the outer to the inner lane; 0 none */
        roadeval::BuiltLink link;
    };
    std::vector<Case> cases = {{300, 100, 160, {}}, {250, 0, 0, {}}, {400, 250, 310, {}}, {300, 30, 90, {}}};
    for (Case& c : cases) {
        build(c.len, {{3.5, 0}, {3.5, 0}});
        if (c.to > 0)
            userPath({{0, -5.25}, {c.from, -5.25}, {c.to, -1.75}, {c.len, -1.75}});
        c.link = link;
    }
    ASSERT_EQ(analyse(), 0);
    for (auto it = cases.rbegin(); it != cases.rend(); ++it) {
        SCOPED_TRACE(it->link.ObjId);
        int n = -1;
        const tLaneChangePoint* p = Traffic_LaneChangePoints(it->link.ObjId, 1, &n);
        if (it->to == 0) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(n, 0);
            continue;
        }
        ASSERT_EQ(n, 1);
        EXPECT_GT(p[0].Pos, it->to - 20);
        EXPECT_LE(p[0].Pos, it->to);
    }
    for (const int id : {-1, cases[0].link.RefLineId, cases.back().link.ObjId + 10000}) {
        int n = -1;
        EXPECT_EQ(Traffic_LaneChangePoints(id, 1, &n), nullptr) << id;
        EXPECT_EQ(n, 0);
    }
}

/* What the road says of a path at a link position (path s from 0): its lateral position and
 * its margin in the lane holding it. */
struct PathAt {
    double t, margin;
};
PathAt pathAt(tRoad* r, int path, double p)
{
    roadeval::HandlePtr h(RoadNewEvalHandle(r, 0, ROAD_EO_LANES, "test"));
    tRoadPathEvalIn in = {};
    in.s = p;
    in.pathId = path;
    in.nextPathId = -1;
    tRoadPathEvalOut out;
    EXPECT_EQ(RoadPathEval(h.get(), nullptr, 0, &in, &out), 0);
    const tRoadLaneLayout& l = out.lanes;
    const tRoadLaneLayoutEntry& e = l.LaneSide == 0 ? l.Left[l.LaneIdx] : l.Right[l.LaneIdx];
    const double t = out.pathOffset;
    return {t, std::min(t - (e.t - e.Width / 2), e.t + e.Width / 2 - t)};
}

/* A user path joining the inner lane from the outer one: one point where it has settled there,
 * the user path ending (flag 0) towards the inner lane (+1) and its zone starting where its
 * margin was last at least 1 m. The paths also come within 1 m some 15 m earlier: that meeting
 * shares the point. */
TEST_F(LaneChangePts, AUserPathChangingLanesEndsAtItsNewLane)
{
    build(300, {{3.5, 0}, {3.5, 0}});
    const int up = userPath({{0, -5.25}, {100, -5.25}, {160, -1.75}, {300, -1.75}});
    const int inner = lanePath(rightLanes[0]);
    ASSERT_EQ(analyse(), 0);
    int n = 0;
    const tLaneChangePoint* p = points(1, &n);
    ASSERT_EQ(n, 1);
    EXPECT_GT(p[0].Pos, 140);
    EXPECT_LE(p[0].Pos, 160);
    ASSERT_EQ(p[0].nEntries, 2);
    const int eu = entryOf(p[0], up), ei = entryOf(p[0], inner);
    ASSERT_GE(eu, 0);
    ASSERT_GE(ei, 0);
    EXPECT_EQ(p[0].E[eu].Continues, 0);
    EXPECT_EQ(p[0].E[eu].MergeDir, 1);
    EXPECT_EQ(p[0].E[ei].Continues, 1);
    EXPECT_EQ(p[0].E[ei].MergeDir, 0);
    const double zone = p[0].E[eu].ZoneStart;
    EXPECT_EQ(p[0].E[ei].ZoneStart, zone);
    EXPECT_GE(pathAt(r, up, zone).margin, 1.0);
    for (double s = zone + 1; s < p[0].Pos - 10; s += 1)
        ASSERT_LT(pathAt(r, up, s).margin, 1.0) << s;
    /* the pair's own meeting: the first metre within 1 m of the inner lane's centre */
    double meet = 0;
    while (meet < 300 && std::fabs(pathAt(r, up, meet).t + 1.75) >= 1)
        meet += 1;
    EXPECT_GE(p[0].Pos - meet, 10);
    EXPECT_LE(p[0].Pos - meet, 20);
    EXPECT_EQ(p[0].Friction, 1.0);
    EXPECT_EQ(p[0].vLimit, -1);   /* no speed marker: no limit */
    EXPECT_EQ(points(-1, &n), nullptr);
}

/* The zone of the path that ends by what the margins say: both margins above 1 m where the
 * walk back stops (both continue, the zone 50 m before), an ending path whose margin stays
 * below 1 m for long (at most 99 m back). */
TEST_F(LaneChangePts, ZoneStartsByTheMargins)
{
    {
        build(300, {{6, 0}});   /* a user path closing in on the centre of a 6 m lane */
        const int up = userPath({{0, -5.5}, {200, -3.5}, {300, -3.5}});
        ASSERT_EQ(analyse(), 0);
        int n = 0;
        const tLaneChangePoint* p = points(1, &n);
        ASSERT_EQ(n, 1);
        EXPECT_LT(std::fabs(pathAt(r, up, p[0].Pos).t + 3), 1);
        EXPECT_GE(std::fabs(pathAt(r, up, p[0].Pos - 1).t + 3), 1);
        ASSERT_EQ(p[0].nEntries, 2);
        for (int e = 0; e < 2; e++) {
            EXPECT_EQ(p[0].E[e].Continues, 1);
            EXPECT_EQ(p[0].E[e].MergeDir, 0);
            EXPECT_EQ(p[0].E[e].ZoneStart, p[0].Pos - 50);
        }
    }
    TearDown();
    road.reset(RoadNew());
    r = road.get();
    {
        build(700, {{3.5, 0}, {3.5, 0}});   /* a lane change over 500 m */
        const int up = userPath({{0, -5.25}, {100, -5.25}, {600, -1.75}, {700, -1.75}});
        ASSERT_EQ(analyse(), 0);
        int n = 0;
        const tLaneChangePoint* p = points(1, &n);
        ASSERT_EQ(n, 1);
        const int eu = entryOf(p[0], up);
        ASSERT_GE(eu, 0);
        EXPECT_EQ(p[0].E[eu].Continues, 0);
        EXPECT_EQ(p[0].E[eu].ZoneStart, p[0].Pos - 99);
        EXPECT_LT(pathAt(r, up, p[0].Pos - 99).margin, 1);
    }
}

/* A user path from the outermost to the innermost lane across a 5 cm strip that it never
 * samples: a strip of type 10 does not count, so the change is one lane step (merge direction
 * 2); a strip of a driving lane makes it two and the change is dropped, leaving only the
 * paths' meeting (direction 0). */
TEST_F(LaneChangePts, ALaneOfType10InBetweenIsNoLaneStep)
{
    const struct {
        int type, dir;
    } cases[] = {{10, 2}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TearDown();
        road.reset(RoadNew());
        r = road.get();
        build(300, {{3.5, 0}, {0.05, c.type}, {3.5, 0}});
        const int up = userPath({{0, -5.3}, {100, -5.3}, {107, -1.75}, {300, -1.75}});
        ASSERT_EQ(analyse(), 0);
        int n = 0;
        const tLaneChangePoint* p = points(1, &n);
        ASSERT_EQ(n, 1);
        const int eu = entryOf(p[0], up);
        ASSERT_GE(eu, 0);
        EXPECT_EQ(p[0].E[eu].MergeDir, c.dir);
        EXPECT_GE(entryOf(p[0], lanePath(rightLanes[0])), 0);
    }
}

/* Points of several paths come out by position, whatever the order of the paths. */
TEST_F(LaneChangePts, PointsAreSortedByPosition)
{
    build(400, {{3.5, 0}, {3.5, 0}});
    userPath({{0, -5.25}, {250, -5.25}, {310, -1.75}, {400, -1.75}});
    userPath({{0, -5.25}, {60, -5.25}, {120, -1.75}, {400, -1.75}});
    ASSERT_EQ(analyse(), 0);
    int n = 0;
    const tLaneChangePoint* p = points(1, &n);
    ASSERT_EQ(n, 2);
    EXPECT_LT(p[0].Pos, 130);
    EXPECT_GT(p[1].Pos, 280);
}

} // namespace
