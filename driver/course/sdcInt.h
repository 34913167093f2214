/*
 * Internal to driver/course: the lookups on a given record (the current one, or the GenSDC job's
 * while it builds), array helpers through the memory accounting, and the construction's report.
 */
#ifndef KS_DRIVER_COURSE_SDCINT_H
#define KS_DRIVER_COURSE_SDCINT_H

#include "driver/course/ZORDrvSDC.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvMem.h"

#include <cstdint>
#include <cstring>

namespace zordrv_sdc {

/* What a construction works on: the record, and the values it decides beside the points. */
struct Build {
    tZORDrvInst* inst;
    tZORDrvSDC&  c;
    int32_t&     lap;       /* LapDriving */
    int32_t&     iStart;
    bool         job;       /* running as the GenSDC job */
};

int    pos(tZORDrvInst* inst, const tZORDrvSDC& c, double s, int* hint, double* x, double* y,
           double* nx, double* ny, int variant);
double curv(tZORDrvInst* inst, const tZORDrvSDC& c, int* hint, double s, int variant);
/* Unit left normal of the splines at s, without the lane offset; (0, 0) without splines. */
void   normalAt(tZORDrvInst* inst, const tZORDrvSDC& c, double s, int* hint, int variant, double* nx, double* ny);

/* The report rule of the construction: the message, "Function: <func>", and the code into the
 * error index (the level unless given). */
void report(tZORDrvInst* inst, int level, int code, const char* func, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

/* The joint search of the lap extension over the curvature magnitudes k: the pair (p, q) and the
 * search start b it ended with; nEnd counts the passes that found nothing. */
struct JointPair {
    int b, p, q;
};
JointPair jointSearch(const double* k, int iB, int iE, double kmax, int a, int& nEnd);

void corner(Build& b, double u);   /* the corner-cutting optimisation */
void junction(Build& b);           /* the junction choice on the record */

using zordrv_mem::allocN;
using zordrv_mem::freeN;
using zordrv_mem::resizeN;

/* Resizes every per-point array of the record to n points; false when one failed (the record
 * then keeps its old count, the arrays that did grow are larger than needed). */
bool resizePoints(tZORDrvSDC& c, int n);
void freeList(tZORDrvSList& l);
void freeRecord(tZORDrvSDC& c);

} // namespace zordrv_sdc

#endif
