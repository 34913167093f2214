// Parametric splines of the road library: plane (and space) curves through point lists as one
// cubic spline per coordinate over a common parameter s, made close to the arc length.
//
// Builders take the point list, compute the parameter values (cumulative chords, optionally
// corrected by the turning angles, or re-measured along the fitted curve) and fit each
// coordinate with the interpolating or smoothing solves of RoadSpline.h, factoring once.
// Everything here is a pure computation on caller-owned data: no globals, no locks, no
// messages. Failures come back as NULL (builders), -50 (spline error) or -1 as each function
// says. A built record is only read by the evaluations, so any number of threads may evaluate
// one record at the same time; roadPSplineSetSeg is the only writer and belongs to its builder.
#pragma once

#include <cstdint>
#include <memory>

// Record of a plane parametric spline. Row i (0..count-2) of x and y is the interval
// [s_i, s_i+1] as in tRoadSpline: x = a + b*u + c*u^2 + d*u^3 with u = s - s_i. Row count-1 is
// no interval: {last coordinate, end direction component, 0, 0} for the interpolating types,
// zero for the smoothing types.
struct tRoadPSpline {
    int32_t count = 0;
    std::unique_ptr<double[]> s;     // m, count parameter values, s[0] = 0, increasing
    std::unique_ptr<double[][4]> x;  // count rows
    std::unique_ptr<double[][4]> y;  // count rows
};

// The same in three coordinates.
struct tRoadPSpline3 {
    int32_t count = 0;
    std::unique_ptr<double[]> s;
    std::unique_ptr<double[][4]> x;
    std::unique_ptr<double[][4]> y;
    std::unique_ptr<double[][4]> z;
};

// Parameterisation modes: 0, 2 chords; 1, 3 chords corrected by the turning angles at their
// ends (a circular arc's chord becomes about its arc length); 4, 5 chords, then the fitted
// curve re-measured by its arc length. The 3-D builders take the (x, y) projection's chords in
// modes 2 and 3.
enum {
    ROAD_PSPLINE_CHORD = 0,
    ROAD_PSPLINE_CORRECTED = 1,
    ROAD_PSPLINE_ARCLENGTH = 4,
};

// Builders. points holds n rows; params (n values, copied, no re-measuring then), weights (n
// values, needed for the smoothing types 6 to 8) and the start and end directions (2 resp. 3
// components, normalised on a copy; NULL or zero means none) may be NULL. The directions are
// the end slopes of type 2 and 7, the end second derivatives of type 8; types 0 and 6 ignore
// them. Without points, roadPSplineNew gives a record of n zeroed entries to be filled by
// roadPSplineSetSeg. NULL for n outside 3..5,000,000, types other than 0, 2, 6, 7, 8, a
// smoothing type with n < 5 or without weights, two consecutive points equal within 1e-9 in
// every coordinate, and any failing step.
tRoadPSpline *roadPSplineNew(int n, const double (*points)[2], const double *params, int type,
                             int mode, const double *weights, const double *dir0,
                             const double *dir1);
tRoadPSpline *roadPSplineFit(int n, const double (*points)[2], int type, int mode,
                             const double *weights, const double *dir0, const double *dir1);
// 0 and the pointer set to NULL; 1 when there is no record.
int roadPSplineDelete(tRoadPSpline **spline);

// A new array of n parameter values (release with free()): {0, distance} for two points, else
// those of a type-7 fit with roadSplineWeights(n, factor) for n > 4 and factor > 0, of a type-2
// fit otherwise. NULL for n < 2, n > 5,000,000 or a failing fit.
double *roadSplineArcParams(int n, const double (*points)[2], double factor, int mode,
                            const double *dir0, const double *dir1);

// s[0..n-1] from the chords; -1 for a chord shorter than 1e-9 or a correction that is not a
// number. A first point equal to the last (within 1e-9) closes the list for the corrections.
int roadPSplineChordParams(int n, const double *x, const double *y, int mode, double *s);
int roadPSpline3ChordParams(int n, const double *x, const double *y, const double *z, int mode,
                            double *s);
// Re-measures each interval by the length of a polyline of trunc(4*span) chords along it and
// rescales its rows to the new span, in place; (ex, ey, ez) is the curve's end point (ez and
// z unused when z is NULL). -1 when an interval's length exceeds 250 times its chord.
int roadPSplineArcLengthParam(int n, double ex, double ey, double ez, double *s,
                              double (*x)[4], double (*y)[4], double (*z)[4]);

double roadPSplineGetLength(const tRoadPSpline *spline); // s_n-1, -50.0 without a spline
int roadPSplineGetCount(const tRoadPSpline *spline);     // n, -50 without a spline
// Sets s_i and both rows of entry i; i, or -50 for i outside 0..n-1.
int roadPSplineSetSeg(tRoadPSpline *spline, int i, double s, const double xrow[4],
                      const double yrow[4]);
// The counterpart: s_i and copies of both rows; i or -50.
int roadPSplineGetSeg(const tRoadPSpline *spline, int i, double *s, double xrow[4],
                      double yrow[4]);

// Evaluations return the interval index, or -50 for no spline or s outside
// [-1e-9, s_n-1 + 1e-9] (outputs untouched). The tangent of roadPSplineEval is taken 1e-5
// inside the curve at its very ends.
int roadPSplineEval(const tRoadPSpline *spline, double s, double point[2], double tangent[2]);
int roadPSplineGetLocal(const tRoadPSpline *spline, double s, double *u, double xrow[4],
                        double yrow[4]);
// derivative (or, with normalise set, the unit tangent) and the signed curvature, positive
// turning left; both optional.
int roadPSplineEvalExt(const tRoadPSpline *spline, double s, double point[2],
                       double derivative[2], int normalise, double *curvature);
// Unit normal towards the centre of curvature and the curvature (1/m, not signed).
int roadPSplineCurvature(const tRoadPSpline *spline, double s, double normal[2],
                         double *curvature);
// At the start of interval i: 0, or -1 for no spline, a bad index or a vanishing derivative.
int roadPSplineSegTangent(const tRoadPSpline *spline, int i, double tangent[2]);
int roadPSplineSegCurvature(const tRoadPSpline *spline, int i, double normal[2],
                            double *curvature);
// Samples from s = 0 in steps while s < s_n-1: 1 with the normal, curvature and interval index
// of the first sample whose curvature exceeds limit, 0 when none does, -50 on a bad spline or
// step.
int roadPSplineFindCurvature(const tRoadPSpline *spline, double step, double limit,
                             double normal[2], double *curvature, int *index);
// Foot point of q on the curve, searched from the interval holding sStart forwards
// (direction 1) or backwards: 0 with st = (s, t), t positive to the left; -1 when none is
// found; -50 for a bad spline or sStart.
int roadPSplineProject(const tRoadPSpline *spline, int direction, double sStart,
                       const double q[2], double st[2]);

// count = trunc(s_n-1/step) + 1 points evenly spaced from 0 to s_n-1, in a new array of count
// rows (release with free()). 0, -1 without memory, -50 for no spline or a bad step.
int roadPSplineSampleStep(const tRoadPSpline *spline, double step, int *count,
                          double (**points)[2]);
// points[k] at k*s_n-1/(count+1) for k = 0..count-2 and the end point last; 0 or -50.
int roadPSplineSample(const tRoadPSpline *spline, int count, double (*points)[2]);

// The three-dimensional family: as the plane members, with three coordinates.
tRoadPSpline3 *roadPSpline3New(int n, const double (*points)[3], const double *params, int type,
                               int mode, const double *weights, const double *dir0,
                               const double *dir1);
tRoadPSpline3 *roadPSpline3Fit(int n, const double (*points)[3], int type, int mode,
                               const double *weights, const double *dir0, const double *dir1);
int roadPSpline3Delete(tRoadPSpline3 **spline);
double roadPSpline3GetLength(const tRoadPSpline3 *spline);
int roadPSpline3GetCount(const tRoadPSpline3 *spline);
// Point and unit tangent (no shift at the ends).
int roadPSpline3Eval(const tRoadPSpline3 *spline, double s, double point[3], double tangent[3]);
int roadPSpline3GetLocal(const tRoadPSpline3 *spline, double s, double *u, double xrow[4],
                         double yrow[4], double zrow[4]);
// Curvature |v x a|/|v|^3 and the unit principal normal ((v x a) x v, zero on a straight).
int roadPSpline3Curvature(const tRoadPSpline3 *spline, double s, double normal[3],
                          double *curvature);
int roadPSpline3FindCurvature(const tRoadPSpline3 *spline, double step, double limit,
                              double normal[3], double *curvature, int *index);
// Points step apart from s = 0, then the end point; new array as roadPSplineSampleStep.
int roadPSpline3SampleStep(const tRoadPSpline3 *spline, double step, int *count,
                           double (**points)[3]);
int roadPSpline3Sample(const tRoadPSpline3 *spline, int count, double (*points)[3]);
