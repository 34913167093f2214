/*
 * Evaluations of the environment's road for the other modules: the ego start point on the route or
 * road link of the environment record, the correction of the route start, and one evaluation of a
 * route at (s, t). They read Env (records/EnvRecord.h), which the environment fills at the test-run
 * start.
 *
 * Threads: whichever thread calls them, while the environment's road stays as it is (the test-run
 * start and end threads set it up and free it while no model cycle runs). No locks.
 */
#ifndef KS_ROUTE_ENVROUTE_H
#define KS_ROUTE_ENVROUTE_H

/* The start point on the ego route, moved by ds along and dt across it (m), with the heading
 * turned by the start yaw, its lateral (to the left) and the road normal; on a road link the
 * link's start point (ds and dt are not applied). Every output is a global 3-vector and may be
 * NULL. 0, or -1 with messages under the prefix. */
int Env_GetStartPos(const char* prefix, double ds, double dt, double pos[3], double heading[3],
                    double lateral[3], double up[3]);
/* Moves the route start forward to sMin when it lies before it (a warning naming the reason).
 * The start s in force; 0 without a route. */
double Env_StartPosCorrect(double sMin, const char* reason);
/* One evaluation of a route at (s, t): position, longitudinal, lateral and normal vectors
 * (global 3-vectors) and the distances to the left and right border; any output may be NULL.
 * 0 or -1 with messages under the prefix. */
int Env_EvalRoute(int routeObjId, int follow, int bumpMask, const char* prefix, double s,
                  double t, double pos[3], double lon[3], double lat[3], double normal[3],
                  double* borderL, double* borderR);
int Env_EvalRouteByIdx(int routeIdx, int follow, int bumpMask, const char* prefix, double s,
                       double t, double pos[3], double lon[3], double lat[3], double normal[3],
                       double* borderL, double* borderR);

#endif
