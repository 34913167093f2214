/*
 * The route utilities as the traffic's users know them: they live with the environment
 * (route/), in a library of their own that the vehicle links without the traffic.
 */
#ifndef KS_TRAFFIC_ROUTEUTILS_H
#define KS_TRAFFIC_ROUTEUTILS_H

#include "route/RouteUtils.h"

#endif
