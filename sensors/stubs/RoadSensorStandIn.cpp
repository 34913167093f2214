/*
 * Stand-in for the road sensor helpers until the ideal sensors are built: the relative angle is
 * the real one; the lane evaluation reports zero lanes, since no road gives lane layouts yet.
 */
#include "sensors/RoadSensor.h"

#include <cmath>
#include <initializer_list>

namespace {

double wrapPi(double a)
{
    return std::remainder(a, 2 * M_PI);
}

} // namespace

void RoadSensor_EvalLanes(const tRoadRouteEvalExtOut*, tLaneInfo* act, tLaneInfo* onLeft, tLaneInfo* onRight)
{
    for (tLaneInfo* l : {act, onLeft, onRight})
        if (l)
            *l = tLaneInfo{};
}

double RoadSensor_RelAngle(const double dir[2], double angle)
{
    return wrapPi(wrapPi(angle) - std::atan2(dir[1], dir[0]));
}
