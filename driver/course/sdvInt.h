/*
 * Internal to driver/course: the speed profile's grid steps (run separately by the tests, which
 * look at the grid before it is released), the spline lookups on a given profile, and the task
 * speed of a learning run.
 */
#ifndef KS_DRIVER_COURSE_SDVINT_H
#define KS_DRIVER_COURSE_SDVINT_H

#include "driver/course/ZORDrvSDV.h"

namespace zordrv_sdv {

/* Steps 1 to 16 of the generation (or the road profile): leaves the grid. 0, or -1 when the
 * arrays could not be had (reported, nothing left). */
int  gridBuild(tZORDrvInst* inst);
/* Releases the grid and its work arrays; nGrid 0. */
void gridRelease(tZORDrvInst* inst);

/* Profile speed and acceleration of spline P at s (mode 0, 1 or 2 as the public lookups). A
 * missing spline gives 0.2 m/s and 0 m/s^2. */
double vel(tZORDrvInst* inst, const tZORDrvSpline* P, double s, int* hint, int mode);
double ax(tZORDrvInst* inst, const tZORDrvSpline* P, double s, int* hint, int mode);
/* Both, as vel then ax with the same hint would give them, with one interval search. */
void   velAx(tZORDrvInst* inst, const tZORDrvSpline* P, double s, int* hint, int mode, double* v, double* a);

/* The learning task's speed and acceleration at s (writes SubPhase, Task.vAtVehicle). */
double taskVel(tZORDrvInst* inst, double s);
double taskAx(tZORDrvInst* inst, double s);

/* Value of a spline with its own knots, without touching its interval hint (another thread may
 * evaluate the same characteristic). 0 for a missing spline. */
double charAt(const tZORDrvSpline* sp, double x, double* dy = nullptr);

bool learning(const tZORDrvInst* inst);

} // namespace zordrv_sdv

#endif
