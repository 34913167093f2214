/*
 * Stand-in for the traffic object step until the motion is built: every object stands where it
 * started.
 */
#include "traffic/TrafficInt.h"

int Traffic_ObjStep(int, double)
{
    return 0;
}
