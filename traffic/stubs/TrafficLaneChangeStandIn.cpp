/*
 * Stand-in for the lane-change points of the road until they are built: a link has none, so
 * the autonomous drivers find no merge point and their merge logic stays idle.
 */
#include "traffic/TrafficInt.h"

int Traffic_LaneChangePointsNew(tRoad*, int, int)
{
    return 0;
}
