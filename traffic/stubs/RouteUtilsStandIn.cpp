/*
 * Stand-in for the route utilities until the traffic simulation is built: the route list is
 * empty but builds without error, a route s is taken as the s on its element, no element is
 * found, and no road offers a geographic coordinate system yet, so every conversion fails and
 * leaves its outputs alone.
 */
#include "traffic/RouteUtils.h"

int RouteUtils_Init(void)
{
    return 0;
}

void RouteUtils_Cleanup(void) {}

double RouteUtils_Route2LocalS(int, double s)
{
    return s;
}

int RouteUtils_Fr0ToGeo(double, double, double, double*, double*, double*)
{
    return -1;
}

int RouteUtils_GetElemEntryExit(int, int, int, double*, double*, double*)
{
    return -1;
}
