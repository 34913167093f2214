/*
 * Road sensor helpers: the lane holding a point and its neighbours, and the relative angle.
 */
#include "sensors/RoadSensorLanes.h"

#include "road/Road.h"

#include <algorithm>
#include <cmath>

// Copies the lane list of a road evaluation into a sensor's own layout and picks from it the lane
// at the evaluated point and the lanes beside it. The three evaluation entry points all end in
// RoadSensor_FindActLane, which can also be called with a ready sensor layout. RoadSensor_RelAngle
// stands apart and shares no data with the lane code.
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

void laneOf(const tRoadSensorLaneLayout& L, int idx, int side, tLaneInfo* out)
{
    const tRoadSensorLane& e = side == 0 ? L.Left[idx] : L.Right[idx];
    *out = {idx, side, e.Width, e.tMid, e.Type};
}

void fromExt(const tRoadLaneLayout& in, tRoadSensorLaneLayout* out)
{
    out->nLeft = in.nLeft;
    out->nRight = in.nRight;
    out->LaneIdx = in.LaneIdx;
    out->LaneSide = in.LaneSide;
    for (int k = 0; k < ROADSENSOR_MAX_LANES; k++) {
        const tRoadLaneLayoutEntry* src[2] = {&in.Left[k], &in.Right[k]};
        tRoadSensorLane* dst[2] = {&out->Left[k], &out->Right[k]};
        for (int side = 0; side < 2; side++)
            *dst[side] = {src[side]->Width, src[side]->t, src[side]->Type, {src[side]->ObjId, 0}};
    }
}

void evalLayout(const tRoadLaneLayout* in, tLaneInfo* act, tLaneInfo* onLeft, tLaneInfo* onRight)
{
    tRoadSensorLaneLayout L{};
    // A zeroed layout has LaneIdx 0, which names the first left lane; -1 makes a null input end as
    // no lane at all.
    L.LaneIdx = -1;
    if (in != nullptr)
        fromExt(*in, &L);
    RoadSensor_FindActLane(&L, act, onLeft, onRight);
}

void evalExt(const tRoadRouteEvalExtOut* ext, tLaneInfo* act, tLaneInfo* onLeft, tLaneInfo* onRight)
{
    evalLayout(ext != nullptr ? &ext->Lanes : nullptr, act, onLeft, onRight);
}

} // namespace

int RoadSensor_FindActLane(const tRoadSensorLaneLayout* L, tLaneInfo* act, tLaneInfo* onLeft,
                           tLaneInfo* onRight)
{
    for (tLaneInfo* l : {act, onLeft, onRight}) {
        *l = tLaneInfo{};
        // Written before any return, so a missing neighbour reads as -1 and not as lane 0.
        l->LaneId = -1;
    }
    const int k = L != nullptr ? L->LaneIdx : -1;
    if (k < 0)
        return k;
    /* An index beyond the lists' room names no entry; reading it would run past the layout. */
    if (k >= ROADSENSOR_MAX_LANES)
        return -1;
    const int side = L->LaneSide == 1 ? 1 : 0;
    const int nLeft = std::min<int>(L->nLeft, ROADSENSOR_MAX_LANES);
    const int nRight = std::min<int>(L->nRight, ROADSENSOR_MAX_LANES);
    laneOf(*L, k, side, act);
    // Index 0 lies next to the middle on both sides, so going left lowers the index on the right
    // side and raises it on the left. With nLeft 2, nRight 1 and right lane 0, onLeft becomes left
    // lane 0 and onRight keeps LaneId -1.
    if (side == 1) {
        if (k > 0)
            laneOf(*L, k - 1, 1, onLeft);
        else if (nLeft > 0)
            laneOf(*L, 0, 0, onLeft);
        if (k < nRight - 1)
            laneOf(*L, k + 1, 1, onRight);
    } else {
        if (k < nLeft - 1)
            laneOf(*L, k + 1, 0, onLeft);
        if (k > 0)
            laneOf(*L, k - 1, 0, onRight);
        else if (nRight > 0)
            laneOf(*L, 0, 1, onRight);
    }
    return k;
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

double RoadSensor_RelAngle(const double dir[2], double angle)
{
    const double h = std::atan2(dir[1], dir[0]);
    // After fmod and the inner wrap both angles lie within half a turn, so their difference needs
    // at most one more turn. For dir (-1, 0) and angle -3, h is pi, the difference -6.142 and the
    // result 0.142.
    return oncePi(oncePi(std::fmod(angle, 2 * M_PI)) - h);
}
