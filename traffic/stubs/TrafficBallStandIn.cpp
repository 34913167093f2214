/*
 * Stand-in for the ball model's parameters until the ball motion is built: nothing to read.
 */
#include "traffic/TrafficInt.h"

int Traffic_BallParamsRead(tInfo*, int, tTrafficBall*)
{
    return 0;
}
