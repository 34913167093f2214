/*
 * Stand-in for the traffic input from files until it is built: no file is read and no channel
 * exists.
 */
#include "traffic/TrafficInt.h"

int TrafficIFF_Init(tInfo*)
{
    return 0;
}

void TrafficIFF_Delete(void) {}

int TrafficIFF_Interp(int, double, double*)
{
    return -1;
}
