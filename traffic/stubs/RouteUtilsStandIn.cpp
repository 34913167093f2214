/*
 * Stand-in for the route utilities until the traffic simulation is built: no road offers a
 * geographic coordinate system yet, so every conversion fails and leaves its outputs alone.
 */
#include "traffic/RouteUtils.h"

int RouteUtils_Fr0ToGeo(double, double, double, double*, double*, double*)
{
    return -1;
}
