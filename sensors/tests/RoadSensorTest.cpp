#include "sensors/RoadSensor.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST(RoadSensorEvalLanes, GivesZeroLanes)
{
    tLaneInfo act{7, 1, 3.5, 2, 4}, left = act, right = act;
    RoadSensor_EvalLanes(nullptr, &act, &left, &right);
    for (const tLaneInfo* l : {&act, &left, &right}) {
        EXPECT_EQ(l->LaneId, 0);
        EXPECT_EQ(l->Width, 0);
    }
}

} // namespace
