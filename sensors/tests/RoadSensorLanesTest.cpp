#include "road/eval/RoadSensorLanes.h"

#include "road/Road.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(RoadSensorRelAngle, IsTheWrappedDifferenceToTheDirection)
{
    struct Case {
        double dx, dy, angle, expect;
    } cases[] = {
        {0, 1, 0, -M_PI / 2},
        {1, 0, 3 * M_PI / 2, -M_PI / 2},
        {-1, 0, 0, -M_PI},          /* -pi stays in range */
        {-1, -1e-9, M_PI / 2, -M_PI / 2},
        {1, 1, 10 * M_PI + 0.1, 0.1 - M_PI / 4},
        {0, -2, M_PI, -M_PI / 2},   /* pi - (-pi/2) wraps back */
    };
    for (const Case& c : cases) {
        const double dir[2] = {c.dx, c.dy};
        const double r = RoadSensor_RelAngle(dir, c.angle);
        EXPECT_NEAR(std::fabs(r) == M_PI ? -M_PI : r, c.expect, 1e-8) << c.dx << "," << c.dy << " " << c.angle;
        EXPECT_LE(std::fabs(r), M_PI);
    }
}

/* A road of nLeft lanes left and nRight right, each lane 3 m + 0.1 m per index from the centre,
 * its middle t and its type telling side and index apart. */
tRoadRouteEvalExtOut extRoad(int nLeft, int nRight, int idx, int side)
{
    tRoadRouteEvalExtOut ext{};
    ext.Lanes.nLeft = nLeft;
    ext.Lanes.nRight = nRight;
    ext.Lanes.LaneIdx = idx;
    ext.Lanes.LaneSide = side;
    for (int k = 0; k < ROAD_EVAL_MAX_LANES; k++) {
        ext.Lanes.Left[k] = {3 + 0.1 * k, 1.5 + 3.0 * k, 100 + k, 0};
        ext.Lanes.Right[k] = {3 + 0.1 * k, -1.5 - 3.0 * k, 200 + k, 0};
    }
    return ext;
}

TEST(RoadSensorEvalLanes, FindsTheHoldingLaneAndItsNeighbours)
{
    /* Expected lanes as {index, side}; index -1 is none. Types 100 + k left, 200 + k right. */
    struct Lane {
        int id, side;
    };
    struct Case {
        int nLeft, nRight, idx, side;
        Lane act, left, right;
    } cases[] = {
        {1, 2, 0, 1, {0, 1}, {0, 0}, {1, 1}},    /* right of the centre: left neighbour across it */
        {0, 2, 0, 1, {0, 1}, {-1, 0}, {1, 1}},   /* one-way road: nothing across the centre */
        {1, 3, 2, 1, {2, 1}, {1, 1}, {-1, 0}},   /* outermost right lane */
        {2, 1, 0, 0, {0, 0}, {1, 0}, {0, 1}},    /* left of the centre: right neighbour across */
        {2, 0, 0, 0, {0, 0}, {1, 0}, {-1, 0}},
        {3, 1, 2, 0, {2, 0}, {-1, 0}, {1, 0}},   /* outermost left lane */
        {2, 2, -1, 1, {-1, 0}, {-1, 0}, {-1, 0}}, /* off the lanes */
        {2, 2, 30, 1, {-1, 0}, {-1, 0}, {-1, 0}}, /* an index beyond the lists names no lane */
    };
    for (const Case& c : cases) {
        const tRoadRouteEvalExtOut ext = extRoad(c.nLeft, c.nRight, c.idx, c.side);
        tLaneInfo got[2][3];
        RoadSensor_EvalLanes(&ext, &got[0][0], &got[0][1], &got[0][2]);
        RoadSensor_EvalLanesIdx(&ext, &got[1][0], &got[1][1], &got[1][2]);
        const Lane want[3] = {c.act, c.left, c.right};
        for (int form = 0; form < 2; form++) {
            for (int w = 0; w < 3; w++) {
                const tLaneInfo& l = got[form][w];
                SCOPED_TRACE(testing::Message() << "case " << c.nLeft << "/" << c.nRight << " idx "
                                                << c.idx << " side " << c.side << " which " << w);
                EXPECT_EQ(l.LaneId, want[w].id);
                if (want[w].id < 0) {
                    EXPECT_EQ(l.Width, 0);
                    continue;
                }
                const int k = want[w].id;
                EXPECT_EQ(l.isRight, want[w].side);
                EXPECT_DOUBLE_EQ(l.Width, 3 + 0.1 * k);
                EXPECT_DOUBLE_EQ(l.tMidLane, want[w].side ? -1.5 - 3.0 * k : 1.5 + 3.0 * k);
                EXPECT_EQ(l.Type, (want[w].side ? 200 : 100) + k);
            }
        }
    }
}

TEST(RoadSensorEvalLanes, WithoutResultGivesNoLane)
{
    tLaneInfo act{7, 1, 3.5, 2, 4}, left = act, right = act;
    RoadSensor_EvalLanes(nullptr, &act, &left, &right);
    for (const tLaneInfo* l : {&act, &left, &right}) {
        EXPECT_EQ(l->LaneId, -1);
        EXPECT_EQ(l->Width, 0);
    }
}

/* Entries past a list's count are not read: a result (or a bare layout) whose entries there
 * hold anything gives what one with zero entries gives, also where the current lane is named on
 * an empty side. */
TEST(RoadSensorEvalLanes, EntriesPastTheCountsReadAsZero)
{
    struct Case {
        int nLeft, nRight, idx, side;
    } const cases[] = {{1, 0, 0, 1}, {0, 1, 0, 0}, {2, 1, 1, 1}, {1, 2, 1, 0}, {2, 2, 1, 1}};
    for (const Case& c : cases) {
        tRoadRouteEvalExtOut zero = extRoad(c.nLeft, c.nRight, c.idx, c.side);
        tRoadRouteEvalExtOut junk = zero;
        for (int k = 0; k < ROAD_EVAL_MAX_LANES; k++) {
            for (int side = 0; side < 2; side++) {
                tRoadLaneLayoutEntry& z = side == 0 ? zero.Lanes.Left[k] : zero.Lanes.Right[k];
                tRoadLaneLayoutEntry& j = side == 0 ? junk.Lanes.Left[k] : junk.Lanes.Right[k];
                if (k >= (side == 0 ? c.nLeft : c.nRight)) {
                    z = {};
                    j = {7.5, -9.25, 55, 66};
                }
            }
        }
        tLaneInfo a[3], b[3], l[3];
        RoadSensor_EvalLanes(&zero, &a[0], &a[1], &a[2]);
        RoadSensor_EvalLanes(&junk, &b[0], &b[1], &b[2]);
        RoadSensor_EvalLaneLayout(&junk.Lanes, &l[0], &l[1], &l[2]);
        for (int w = 0; w < 3; w++) {
            SCOPED_TRACE(testing::Message() << c.nLeft << "/" << c.nRight << " idx " << c.idx
                                            << " side " << c.side << " which " << w);
            for (const tLaneInfo* x : {&b[w], &l[w]}) {
                EXPECT_EQ(a[w].LaneId, x->LaneId);
                EXPECT_EQ(a[w].isRight, x->isRight);
                EXPECT_EQ(a[w].Width, x->Width);
                EXPECT_EQ(a[w].tMidLane, x->tMidLane);
                EXPECT_EQ(a[w].Type, x->Type);
            }
        }
    }
}

/* The wrap of the angle into one turn without the library below 2 pi in magnitude gives what
 * the library's remainder gives, to the bit: signed zeros, subnormals, the neighbours of 2 pi on
 * both sides of both signs, random angles within and beyond a turn; infinities and NaN take
 * the library's way (NaN). */
TEST(RoadSensorRelAngle, WrapWithinATurnGivesTheRemaindersBits)
{
    const double turn = 2 * M_PI;
    std::vector<double> angles = {0.0, -0.0, 5e-324, -5e-324, 1e-300, M_PI, -M_PI, turn, -turn,
                                  INFINITY, -INFINITY, NAN, 1e300, -7 * turn};
    for (double a : {turn, -turn, M_PI, 0.5 * turn})
        for (int k = 0; k < 50; k++) {
            angles.push_back(a);
            a = std::nextafter(a, 0.0);
        }
    for (double a : {turn, -turn})
        for (int k = 0; k < 50; k++) {
            a = std::nextafter(a, a * 2);
            angles.push_back(a);
        }
    std::mt19937_64 rng(125);
    std::uniform_real_distribution<double> u(-3 * turn, 3 * turn);
    for (int k = 0; k < 20000; k++)
        angles.push_back(u(rng));
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (const double heading : {0.0, -0.0, 0.3, -M_PI, 3.0})
        for (const double a : angles) {
            const double got = RoadSensor_RelAngleTo(heading, a);
            const double want = RoadSensor_RelAngleTo(heading, std::fmod(a, turn));
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << a;
            else
                EXPECT_EQ(bits(got), bits(want)) << a << " heading " << heading;
        }
    const double dir[2] = {0.6, -0.8};
    EXPECT_EQ(bits(RoadSensor_RelAngle(dir, 1.0)),
              bits(RoadSensor_RelAngleTo(std::atan2(-0.8, 0.6), 1.0)));
}

} // namespace
