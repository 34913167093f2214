/*
 * The road sensor's lane helpers, which the vehicle's road contact and the traffic apply to their
 * own road evaluations: the lane holding a point and its left and right neighbours from a lane
 * layout, and the angle relative to a direction. A library of their own below the vehicle and the
 * traffic, so both reach them without the sensors.
 *
 * Threads: any; they keep no state.
 */
#ifndef KS_ROAD_EVAL_ROADSENSORLANES_H
#define KS_ROAD_EVAL_ROADSENSORLANES_H

#include <cstdint>

struct tRoadLaneLayout;
struct tRoadRouteEvalExtOut;

/* One lane seen from a road evaluation. */
struct tLaneInfo {
    int32_t LaneId;      /* index within its side's list from the centre line, from 0; -1 none */
    int32_t isRight;     /* 0 left list, 1 right list */
    double  Width;       /* m */
    double  tMidLane;    /* m, lateral coordinate of the lane middle, positive to the left */
    int32_t Type;        /* lane type of the road */
};

enum { ROADSENSOR_MAX_LANES = 30 };

/* One lane of a road sensor's lane layout, lists ordered from the centre line outwards. */
struct tRoadSensorLane {
    double  Width;       /* m */
    double  tMid;        /* m, lateral coordinate of the lane middle, positive to the left */
    int32_t Type;        /* lane type of the road */
    int32_t Info[2];     /* the road evaluation's two further lane integers */
};

/* The lane layout a road sensor keeps: counts, the lane holding the point and both lists. */
struct tRoadSensorLaneLayout {
    int32_t nLeft, nRight;
    int32_t LaneIdx;     /* index of the lane holding the point, -1 none */
    int32_t LaneSide;    /* its list: 0 left, 1 right */
    tRoadSensorLane Left[ROADSENSOR_MAX_LANES];
    tRoadSensorLane Right[ROADSENSOR_MAX_LANES];
};

/* Act, OnLeft and OnRight from a lane layout: the lane holding the point and its left and right
 * neighbours (LaneId -1 where there is none). Negative when no lane holds the point. */
int    RoadSensor_FindActLane(const tRoadSensorLaneLayout* layout, tLaneInfo* act, tLaneInfo* onLeft,
                              tLaneInfo* onRight);
/* The same for the lane layout of an extended route or path result. */
void   RoadSensor_EvalLanes(const tRoadRouteEvalExtOut* extLayout, tLaneInfo* act, tLaneInfo* onLeft,
                            tLaneInfo* onRight);
void   RoadSensor_EvalLanesIdx(const tRoadRouteEvalExtOut* extLayout, tLaneInfo* act,
                               tLaneInfo* onLeft, tLaneInfo* onRight);
/* The same for a lane layout of the road library's extended form (NULL: no lane); its entries
 * are read by its counts only (one past them reads as a zero entry). */
void   RoadSensor_EvalLaneLayout(const tRoadLaneLayout* layout, tLaneInfo* act, tLaneInfo* onLeft,
                                 tLaneInfo* onRight);
/* angle, brought into -pi..pi, minus the direction of dir (x, y), again in -pi..pi. */
double RoadSensor_RelAngle(const double dir[2], double angle);
/* The same for the direction's heading atan2(dir[1], dir[0]) given. */
double RoadSensor_RelAngleTo(double heading, double angle);

#endif
