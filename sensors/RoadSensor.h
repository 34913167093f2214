/*
 * Road sensor helpers the vehicle uses: the lane record of a road evaluation and the angle
 * relative to a direction.
 *
 * Threads: main thread, in the model cycle; no state.
 */
#ifndef KS_SENSORS_ROADSENSOR_H
#define KS_SENSORS_ROADSENSOR_H

#include <cstdint>

struct tRoadRouteEvalExtOut;

/* One lane seen from a road evaluation. */
struct tLaneInfo {
    int32_t LaneId;      /* index within its side's list from the centre line, from 0; -1 none */
    int32_t isRight;     /* 0 left list, 1 right list */
    double  Width;       /* m */
    double  tMidLane;    /* m, lateral coordinate of the lane middle, positive to the left */
    int32_t Type;        /* lane type of the road */
};

/* The lane that holds the evaluated point and its left and right neighbours. */
void   RoadSensor_EvalLanes(const tRoadRouteEvalExtOut* extLayout, tLaneInfo* act, tLaneInfo* onLeft,
                            tLaneInfo* onRight);
/* angle, brought into -pi..pi, minus the direction of dir (x, y), again in -pi..pi. */
double RoadSensor_RelAngle(const double dir[2], double angle);

#endif
