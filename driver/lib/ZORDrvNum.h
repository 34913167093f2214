/*
 * The driver library's numeric toolbox: a cubic smoothing spline with per-point weights (from
 * which course, speed profile and learned characteristics are built), piecewise-linear tables,
 * interval searches in ascending float arrays, a sort with a companion array, derivative, angle
 * and distance helpers, a predicting filter, a random generator and string helpers.
 *
 * Arrays are 32-bit floats; all computation is in double. Arrays are allocated through the memory
 * accounting (ZORDrvMem.h), the small spline and table records with the plain allocator.
 * Construction allocates; evaluation and search never do, and start from the caller's last
 * interval because lookups along a course or time axis move in small steps.
 *
 * Threads: no shared state; a spline or table keeps its last interval, so one record is not
 * evaluated from two threads at once.
 */
#ifndef KS_DRIVER_LIB_ZORDRVNUM_H
#define KS_DRIVER_LIB_ZORDRVNUM_H

struct tZORDrvInst;

/* A smoothing spline, or a piecewise-linear table (a = values, b = slopes, c and d null).
 * Spline: y = ((d*h + c)*h + b)*h + a with h = X - knot, X = x / xScale - xOffset, and the result
 * (yOffset + y) * yScale. */
struct tZORDrvSpline {
    int    n;            /* knots */
    int    iHint;        /* interval of the last lookup */
    int    Equidistant;  /* 1: the interval comes from x0 and InvDx (the generation sets 0) */
    float  x0;           /* first knot */
    float  InvDx;        /* n / (x_0 - x_{n-1}) when asked for, else 1 */
    float* x;            /* own knots, or null: the caller passes them at each evaluation */
    float* a;
    float* b;
    float* c;            /* spline: half the second derivative */
    float* d;
    float  xScale, yScale;
    float  xOffset, yOffset;
};

tZORDrvSpline* ZORDrv_GenApproxSpline(int n, const float* x, const float* y, const float* w, int flag);
tZORDrvSpline* ZORDrv_ApproxSplineNew(int n, const float* x, const float* y, int flag);
/* Returns ddy; below the first and beyond the last knot the end value with zero derivatives. */
double ZORDrv_SplineEval(tZORDrvSpline* sp, const float* knots, double x, double* y, double* dy,
                         double* ddy);
/* y alone, as ZORDrv_SplineEval gives it. */
double ZORDrv_SplineValue(tZORDrvSpline* sp, const float* knots, double x);
tZORDrvSpline* ZORDrv_SplineAlloc(int n);
tZORDrvSpline* ZORDrv_SplineCopy(const tZORDrvSpline* sp);
void ZORDrv_SplineDelete(tZORDrvSpline* sp);

tZORDrvSpline* ZORDrv_TableNew(int n, const float* x, const float* y);   /* null for n <= 1 */
void ZORDrv_TableEval(tZORDrvSpline* tab, double x, double* y, double* slope);   /* null: no change */
tZORDrvSpline* ZORDrv_TableAlloc(int n);
void ZORDrv_TableDelete(tZORDrvSpline* tab);

/* The largest i in 0..n-1 with x[i] <= value, 0 before x[0]. */
int  ZORDrv_BSearch(const float* x, int n, float value);
/* ZORDrv_BSearchHint past its first test. */
int  ZORDrv_BSearchHintNear(const float* x, int n, int hint, float value);
/* The same search, first at the interval hint and its neighbours. The interval of the hint
 * itself, which most look-ups of a step hit, is tested inline at the caller. */
inline int ZORDrv_BSearchHint(const float* x, int n, int hint, float value)
{
    if (hint >= 0 && hint < n - 2 && x[hint] <= value && value < x[hint + 1])
        return hint;
    return ZORDrv_BSearchHintNear(x, n, hint, value);
}
void ZORDrv_SortIdx(float* values, float* companion, int n);

void   ZORDrv_GetDev1of3Points(const float* x, const float* y, int n, int* hint, double x0, double* dydx);
void   ZORDrv_GetDevof3Points(tZORDrvInst* inst, const float* x, const float* y, int n, int* hint,
                              double x0, double* y0, double* dy, double* ddy);
double ZORDrv_AngleOf3Points(const float* x, const float* y, int k);
/* along and across (positive to the left of A -> B) of P relative to the line A -> B. */
void   ZORDrv_GetDistfrom2P(tZORDrvInst* inst, double px, double py, double ax, double ay, double bx,
                            double by, double* along, double* across);
double ZORDrv_SegmentCrossDist(double x1, double y1, double x2, double y2, double x3, double y3,
                               double x4, double y4);
/* The cubic through the four points at x (Newton's divided differences). Inline: the ring
 * buffer's look-up passes its nine arguments in registers and on the stack otherwise. */
inline double ZORDrv_Interp4(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                             double y3, double x)
{
    const double f01 = (y1 - y0) / (x1 - x0);
    const double f12 = (y2 - y1) / (x2 - x1);
    const double f23 = (y3 - y2) / (x3 - x2);
    const double f012 = (f12 - f01) / (x2 - x0);
    const double f123 = (f23 - f12) / (x3 - x1);
    const double f0123 = (f123 - f012) / (x3 - x0);
    return y0 + (x - x0) * (f01 + (x - x1) * (f012 + (x - x2) * f0123));
}

/* Direction of motion from the cosine of the angle between heading and course: 1 where
 * acos(clamped cosArg) <= 1.57079628, else -1 (a NaN counts as -1: it is clamped to -1). */
int    ZORDrv_MoveDirOf(double cosArg);

/* Filter state: base of the fast filter, base of the slow filter, fast output, slow output. */
double ZORDrv_PredFilter(double* state, double u, double dt, double T, int accept);
void   ZORDrv_FilterInit(double* state, double value);
void   ZORDrv_FilterShift(double* state, double delta);

void  ZORDrv_Random(double* result, int* state);
/* Base 2..36; a negative value in another base than 10 is written as its unsigned 32-bit value.
 * The buffer takes at least 34 characters. */
char* ZORDrv_itoa(int value, char* buf, int base);
int   ZORDrv_stricmp(const char* s1, const char* s2);
int   ZORDrv_strnicmp(const char* s1, const char* s2, int n);

#endif
