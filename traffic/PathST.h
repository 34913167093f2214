/*
 * Path with time and speed profile ("s_abs_PathST"): a table of points in route coordinates
 * (position, heading, curvature, time to reach, speed) turned into path parts, each a plane
 * quintic curve with an arc-length parameterisation and a quintic speed profile over time.
 *
 * Threads: PathST_Init and PathST_Delete run in the test-run start and end threads;
 * PathST_StartRamp and PathST_StartRelative at a manoeuvre start and PathST_Eval every update run
 * in the main thread's traffic step and allocate nothing. No locks.
 */
#ifndef KS_TRAFFIC_PATHST_H
#define KS_TRAFFIC_PATHST_H

#include "traffic/TrafficInt.h"

/* Reads prefix + "PathST" (6 columns) into pst, whose absolute flag is set: 0, or -1 after the
 * logged failure (nothing kept). */
int    PathST_Init(tInfo* inf, tTrafficPathSel* sel, tPathST* pst, const char* prefix);
void   PathST_Delete(tPathST* pst);
/* The curve between p0 and p1 (route s, t) with headings and curvatures (rad, rad/m). */
void   PathST_PartBuild(tPathSTPart* part, const double p0[2], const double p1[2], double psi0, double psi1,
                        double k0, double k1);
/* Route s and t at the elapsed manoeuvre time tau (the trajectory's own coordinates). 0. */
int    PathST_Eval(const tTrafficMan* man, double tau, double* s, double* t);
/* Route advance per metre travelled at (s, t) of the selection's route; 1 when not known. */
double PathST_RouteScale(tTrafficPathSel* sel, const double p[2]);
/* The ramp from the object (p, v, a, heading psi relative to the route) to the first point:
 * 0, or -1 when the first point lies on the wrong side. */
int    PathST_StartRamp(tTrafficMan* man, tTrafficPathSel* sel, const double p[2], double v, double a, double psi);
/* Refits a relative trajectory to leave the object with its heading. 0. */
int    PathST_StartRelative(tTrafficMan* man, tTrafficPathSel* sel, const double p[2], double v, double a,
                            double psi);
/* The arc length of a part at the curve parameter u (the sum of the chords used by the build). */
double PathST_PolyEval(const double* c, int deg, double x);

#endif
