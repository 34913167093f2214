/*
 * The driver's course (static desired course): lookups along the course, its construction from
 * the road points with the junction choice and the lap handling, and the corner-cutting
 * optimisation. The record is tZORDrvSDC (driver/lib/ZORDrvCourse.h) inside the instance; the
 * course splines x(s), y(s) are the instance's SplX/SplY (current) and SplXWork/SplYWork (being
 * built, lookup variant 2).
 *
 * Lookups take the lateral ControlMode as the course source (0 own course, 1 none, 2 the host's
 * road callback), allocate nothing and take no lock. Every position lookup writes the lane-shift
 * results LatShift, LatShiftTrg and LatOffsLanes (atomically, relaxed: the GenSDC job calls it
 * too).
 *
 * Threads: ZORDrv_SDCInit runs in the start thread (in place on the current record) or as the
 * GenSDC job (on the job's own record, see tZORDrvSDCJob); ZORDrv_SDCJobTake, called by the job's
 * release in the thread that steps the driver, swaps the job's record and splines in at once.
 */
#ifndef KS_DRIVER_COURSE_ZORDRVSDC_H
#define KS_DRIVER_COURSE_ZORDRVSDC_H

#include "driver/lib/ZORDrvCourse.h"
#include "driver/lib/ZORDrvCtrl.h"

#include <cstdint>

/* ---- Lookups; variant 2 reads the work splines, any other value the current ones ---- */

/* Course point at s (with the lane-shift offset of traffic) and the unit left normal; *hint is
 * the interval, read as a guess and written back. Returns 0. */
int    ZORDrv_SDCGetPos(tZORDrvInst* inst, double s, int* hint, double* x, double* y, double* nx,
                        double* ny, int variant);
/* ZORDrv_SDCGetPos, then the tangent ZORDrv_SDCGetTangent(s, *hint, variant) gives after it,
 * in control mode 0 from the position's own evaluation. */
int    ZORDrv_SDCGetPosTangent(tZORDrvInst* inst, double s, int* hint, double* x, double* y, double* nx,
                               double* ny, int variant, double* dx, double* dy);
/* Course angle at s in interval i, rad: the angle of the tangent ZORDrv_SDCGetTangent gives. */
double ZORDrv_SDCGetAng(tZORDrvInst* inst, double s, int i, int variant);
/* The course tangent (*dx, *dy) at s in interval i, not normalised; std::atan2(*dy, *dx) is
 * ZORDrv_SDCGetAng to the bit, for a caller that needs the angle only now and then. */
void   ZORDrv_SDCGetTangent(tZORDrvInst* inst, double s, int i, int variant, double* dx, double* dy);
/* Signed curvature at s, 1/m (positive to the left); 0 beyond sMax and on an empty course. */
double ZORDrv_SDCGetCurv(tZORDrvInst* inst, int* hint, double s, int variant);
/* k[j] = ZORDrv_SDCGetCurv(inst, &hints[j], s[j], variant) for j = 0, 1, 2 in this order. */
void   ZORDrv_SDCGetCurv3(tZORDrvInst* inst, int* hints, const double* s, double* k, int variant);
/* Course coordinate *s of point P from the course point C at s0 (interval hint, read only), its
 * distance *ds along the course and its lateral distance *t (positive to the left). */
void   ZORDrv_SDCGetS(tZORDrvInst* inst, double xP, double yP, double s0, double xC, double yC,
                      int hint, double* s, double* ds, double* t, int variant);
/* The same as ZORDrv_SDCGetS(..., hint, ..., variant) right after ZORDrv_SDCGetPos(s0, &hint,
 * &xC, &yC, &nx, &ny, variant) gave C and its normal, for control mode 0: the tangent is the
 * normal turned back, so the spline is not evaluated again. */
void   ZORDrv_SDCGetSAtPos(tZORDrvInst* inst, double xP, double yP, double s0, double xC, double yC,
                           double nx, double ny, double* s, double* ds, double* t);
/* Speed reduced for crests, dips and slope (m/s), *ay scaled with it. */
void   ZORDrv_SDCCrestLimit(tZORDrvInst* inst, double s, int* hint, double* ay, double* v);
/* Lateral acceleration available on the inclined road from the level-road value a (m/s^2); only
 * the sign of dir (the course curvature) counts. */
double ZORDrv_SDCGetLatInc(tZORDrvInst* inst, double s, double dir, double a);
/* The level-road equivalent of the lateral acceleration a on the inclined road. */
double ZORDrv_SDCLatIncFlat(tZORDrvInst* inst, double s, double dir, double a);
/* Lateral inclination angle at s, rad; 0 without a profile. */
double ZORDrv_SDCGetLatIncAng(tZORDrvInst* inst, double s);
/* Vehicle position predicted after the preview time tp, m. */
void   ZORDrv_PredictPos(tZORDrvInst* inst, double tp, double* x, double* y);

/* ---- Construction ---- */

/* Extends one profile (s table *S, values *V, size *m) by repeating its lap part shifted by the
 * lap length L (m). */
void ZORDrv_AddPoints(tZORDrvInst* inst, double L, float** S, float** V, int32_t* m);
/* Sets iBOLap and iEOLap from where the points come back to earlier ones. Returns 0, or -1 when
 * the lap is not closed (reported; the lap then runs from the first to the last point). */
int  ZORDrv_FindEOLap(tZORDrvInst* inst);
/* 1 when the tail segment k -> k+1 cuts through the head point h (or the points are identical,
 * reported), else 0. */
int  ZORDrv_CheckCuttingPoint(tZORDrvInst* inst, int h, int k);

/* Rebuilds the point list for the junctions to be taken (step of the construction). */
void ZORDrv_Junction(tZORDrvInst* inst);
/* Intersection C of the line through A[ia] -> A[ia+1] with the line through B[ib] -> B[ib+1];
 * *g the side B runs to (+1 left, -1 right, 0 parallel), *e 0 when B[ib] already lies on that
 * side. Returns 0, or 1 for identical points (reported). */
int  ZORDrv_GetCutPoint(tZORDrvInst* inst, const float* ax, const float* ay, const float* bx,
                        const float* by, int ia, int ib, double* cx, double* cy, int* g, int* e);

/* Writes the course files of the course in the work splines (called when OutSdcv is set). */
void ZORDrv_SDCWrite(tZORDrvInst* inst);

/* ---- The GenSDC job's own record ---- */

/* Copies the road part the job builds on into the job's record: the stored road when reset is
 * set, else the current course. 0, or -1 (reported) when there is nothing to copy. */
int  ZORDrv_SDCJobPrepare(tZORDrvInst* inst, int reset);
/* In the release: when the job left both splines, swaps its record in as the current course and
 * installs the splines; otherwise drops what it left. Returns 1 when a new course was taken. */
int  ZORDrv_SDCJobTake(tZORDrvInst* inst);
/* Frees the job's record (instance deletion). */
void ZORDrv_SDCJobFree(tZORDrvInst* inst);

#endif
