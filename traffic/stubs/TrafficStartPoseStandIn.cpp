/*
 * Stand-in for the start placement of the traffic objects until it is built: an object starts
 * with the pose as read (orientation and speed from its parameters), not placed on the road.
 */
#include "traffic/TrafficInt.h"

#include <cstring>

int Traffic_StartPose(int i)
{
    tTrafficObj& o = traffic.Objs[i];
    std::memcpy(o.r, o.rInit, sizeof o.r);
    std::memcpy(o.Tr2Fr0, o.RotInit, sizeof o.Tr2Fr0);
    o.LongVel = o.vInit;
    return 0;
}
