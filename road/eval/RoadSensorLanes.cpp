/*
 * Road sensor helpers: the lane holding a point and its neighbours, and the relative angle.
 */
#include "road/eval/RoadSensorLanes.h"

#include "road/Road.h"
#include "numerics/DetMath.h"

#include <algorithm>
#include <cmath>

static_assert(int(ROADSENSOR_MAX_LANES) == int(ROAD_EVAL_MAX_LANES), "a sensor layout holds every lane");

namespace {

/* One turn added or taken away: inputs lie within two turns. */
double oncePi(double a)
{
    if (a > M_PI)
        return a - 2 * M_PI;
    if (a < -M_PI)
        return a + 2 * M_PI;
    return a;
}

/* The lane holding the point and its neighbours from any layout with the sensor layout's
 * fields (counts, LaneIdx, LaneSide, Left/Right lists); `at(idx, side, out)` reads one entry. */
template <class Layout, class At>
int findActLane(const Layout& L, tLaneInfo* act, tLaneInfo* onLeft, tLaneInfo* onRight, At at)
{
    for (tLaneInfo* l : {act, onLeft, onRight}) {
        *l = tLaneInfo{};
        l->LaneId = -1;
    }
    const int k = L.LaneIdx;
    if (k < 0)
        return k;
    /* An index beyond the lists' room names no entry; reading it would run past the layout. */
    if (k >= ROADSENSOR_MAX_LANES)
        return -1;
    const int side = L.LaneSide == 1 ? 1 : 0;
    const int nLeft = std::min<int>(L.nLeft, ROADSENSOR_MAX_LANES);
    const int nRight = std::min<int>(L.nRight, ROADSENSOR_MAX_LANES);
    at(k, side, act);
    if (side == 1) {
        if (k > 0)
            at(k - 1, 1, onLeft);
        else if (nLeft > 0)
            at(0, 0, onLeft);
        if (k < nRight - 1)
            at(k + 1, 1, onRight);
    } else {
        if (k < nLeft - 1)
            at(k + 1, 0, onLeft);
        if (k > 0)
            at(k - 1, 0, onRight);
        else if (nRight > 0)
            at(0, 1, onRight);
    }
    return k;
}

/* Straight from the road library's layout: only the three lanes are read, no copy of the lists.
 * A layout need not hold its entries past its counts (the traffic's path results and the car's
 * sensor call leave them as they were): those read as the zero entries the other calls give. */
void evalLayout(const tRoadLaneLayout* in, tLaneInfo* act, tLaneInfo* onLeft, tLaneInfo* onRight)
{
    if (in == nullptr) {
        tRoadSensorLaneLayout none{};
        none.LaneIdx = -1;
        RoadSensor_FindActLane(&none, act, onLeft, onRight);
        return;
    }
    findActLane(*in, act, onLeft, onRight, [in](int idx, int side, tLaneInfo* out) {
        if (idx >= (side == 0 ? in->nLeft : in->nRight)) {
            *out = {idx, side, 0.0, 0.0, 0};
            return;
        }
        const tRoadLaneLayoutEntry& e = side == 0 ? in->Left[idx] : in->Right[idx];
        *out = {idx, side, e.Width, e.t, e.Type};
    });
}

void evalExt(const tRoadRouteEvalExtOut* ext, tLaneInfo* act, tLaneInfo* onLeft, tLaneInfo* onRight)
{
    evalLayout(ext != nullptr ? &ext->Lanes : nullptr, act, onLeft, onRight);
}

} // namespace

int RoadSensor_FindActLane(const tRoadSensorLaneLayout* L, tLaneInfo* act, tLaneInfo* onLeft,
                           tLaneInfo* onRight)
{
    if (L == nullptr) {
        tRoadSensorLaneLayout none{};
        none.LaneIdx = -1;
        return RoadSensor_FindActLane(&none, act, onLeft, onRight);
    }
    return findActLane(*L, act, onLeft, onRight, [L](int idx, int side, tLaneInfo* out) {
        const tRoadSensorLane& e = side == 0 ? L->Left[idx] : L->Right[idx];
        *out = {idx, side, e.Width, e.tMid, e.Type};
    });
}

void RoadSensor_EvalLanes(const tRoadRouteEvalExtOut* ext, tLaneInfo* act, tLaneInfo* onLeft,
                          tLaneInfo* onRight)
{
    evalExt(ext, act, onLeft, onRight);
}

void RoadSensor_EvalLanesIdx(const tRoadRouteEvalExtOut* ext, tLaneInfo* act, tLaneInfo* onLeft,
                             tLaneInfo* onRight)
{
    evalExt(ext, act, onLeft, onRight);
}

void RoadSensor_EvalLaneLayout(const tRoadLaneLayout* layout, tLaneInfo* act, tLaneInfo* onLeft,
                               tLaneInfo* onRight)
{
    evalLayout(layout, act, onLeft, onRight);
}

double RoadSensor_RelAngleTo(double heading, double angle)
{
    /* fmod(angle, 2 pi) is the angle itself, signed zero and all, below 2 pi in magnitude: the
     * library call only for larger angles, infinities and NaN */
    const double a = std::fabs(angle) < 2 * M_PI ? angle : std::fmod(angle, 2 * M_PI);
    return oncePi(oncePi(a) - heading);
}

double RoadSensor_RelAngle(const double dir[2], double angle)
{
    return RoadSensor_RelAngleTo(detmath::atan2(dir[1], dir[0]), angle);
}
