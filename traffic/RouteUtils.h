/*
 * Route utilities of the traffic simulation: the route list of the environment's road and the
 * conversions its users need.
 *
 * Threads: RouteUtils_Init and RouteUtils_Cleanup run in the test-run start and end threads
 * while no model cycle runs; the conversions run in the main thread's cycle and in the start
 * thread.
 */
#ifndef KS_TRAFFIC_ROUTEUTILS_H
#define KS_TRAFFIC_ROUTEUTILS_H

/* Builds the route list of the environment's road: 0, negative on failure. */
int RouteUtils_Init(void);
/* Frees the route list. */
void RouteUtils_Cleanup(void);
/* The s on the route element that contains route s (m). */
double RouteUtils_Route2LocalS(int routeObjId, double s);

/* Entry and exit position of a road element (a path or a link) between its neighbours (-1 none)
 * along the element, and its length (m): 0, or -1 when an element is not found. */
int RouteUtils_GetElemEntryExit(int elemId, int prevId, int nextId, double* entry, double* exit,
                                double* length);

/* A point in Fr0 (m) to longitude and latitude (rad) and elevation (m): the road library's
 * result, negative when the road has no geographic system, 0 without a road. */
int RouteUtils_Fr0ToGeo(double x, double y, double z, double* lon, double* lat, double* elev);

#endif
