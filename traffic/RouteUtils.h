/*
 * Route utilities of the traffic simulation: what the vehicle uses of them.
 *
 * Threads: main thread, in the model cycle.
 */
#ifndef KS_TRAFFIC_ROUTEUTILS_H
#define KS_TRAFFIC_ROUTEUTILS_H

/* A point in Fr0 (m) to longitude and latitude (rad) and elevation (m): the road library's
 * result, negative when the road has no geographic system, 0 without a road. */
int RouteUtils_Fr0ToGeo(double x, double y, double z, double* lon, double* lat, double* elev);

#endif
