/*
 * Evaluation of the kinematic spline maps of the suspension models: values and slopes with the
 * arguments clamped into the map, and tz and the spring, damper and buffer lengths continued
 * linearly beyond the range of the (first) argument.
 *
 * Threads: both only read the map, allocate nothing and may run in any thread.
 */
#ifndef KS_VEHICLE_SUSPMBSMAP_H
#define KS_VEHICLE_SUSPMBSMAP_H

struct SplineMap;
struct SplineMap2D;

/* values and dy/dx at x (vectorSize each); always 0 */
int SuspMBS_EvalMap1D(const SplineMap* map, double x, double* val, double* dx);
/* values, d/dx1 and d/dx2 at (x1, x2); always 0 */
int SuspMBS_EvalMap2D(const SplineMap2D* map, double x1, double x2, double* val, double* dx1,
                      double* dx2);

#endif
