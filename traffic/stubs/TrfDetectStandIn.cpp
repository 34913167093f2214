/*
 * Stand-in for the autonomous traffic's shared detection until it is built: nothing is kept.
 */
#include "traffic/TrafficInt.h"

int TrfDetect_New(int)
{
    return 0;
}

void TrfDetect_Delete(void) {}

int TrfDetect_InitHorizon(int)
{
    return 0;
}
