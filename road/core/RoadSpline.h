// Numerical module of the road library: cubic splines y(x) (interpolating and smoothing),
// conversions between polynomial, Hermite and Bezier pieces, grid interpolation, plane geometry,
// polynomial roots and the road's small pseudo-random generator.
//
// Everything here is a pure computation on caller-owned data: no globals, no locks, no messages.
// Failures come back as the road library's codes (-50 spline error, -4 no memory, -1 for the
// helpers that say so) or as NULL where a record is returned. Any number of threads may call any
// function at the same time; `roadRandNext` keeps its state in the caller's word, so each thread
// needs its own. A built spline is never changed, so threads may evaluate one spline together.
//
// Curve pieces are cubic polynomials {c0, c1, c2, c3} on a local parameter that starts at 0,
// constant first. Spline abscissae are offsets from the first point: x_0 = 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Cubic spline y(x)
// ---------------------------------------------------------------------------------------------

// End-condition types of roadSplineNew: 0 natural, 2 end slopes given (interpolating);
// 6 natural, 7 end slopes, 8 end second derivatives (smoothing, need n >= 5 and weights).
enum {
    ROAD_SPLINE_NATURAL = 0,
    ROAD_SPLINE_SLOPES = 2,
    ROAD_SPLINE_SMOOTH_NATURAL = 6,
    ROAD_SPLINE_SMOOTH_SLOPES = 7,
    ROAD_SPLINE_SMOOTH_CURV = 8,
};

constexpr int ROAD_SPLINE_MAX_POINTS = 5000000;

// One spline, built in one call by roadSplineNew and released with roadSplineDelete.
// Row i (0..count-2) of coef is interval [x_i, x_i+1]: y = a + b*t + c*t^2 + d*t^3, t = x - x_i.
// Row count-1 is no interval: {y_n-1, end slope argument, 0, 0} for the interpolating types,
// zero for the smoothing types. c is half the second derivative at x_i.
struct tRoadSpline {
    int32_t count = 0;
    std::unique_ptr<double[]> x;        // count abscissae, strictly increasing, x[0] = 0
    std::unique_ptr<double[][4]> coef;  // count rows {a, b, c, d}
};

tRoadSpline *roadSplineNew(int n, const double *x, const double *y, int type,
                           const double *weights, double end0, double end1);
int roadSplineDelete(tRoadSpline **spline);

int roadSplineGetCoef(const tRoadSpline *spline, int i, double out[4]);
int roadSplineEval(const tRoadSpline *spline, double x, double *y);
int roadSplineEvalSlope(const tRoadSpline *spline, double x, double *dy);
int roadSplineGetLocal(const tRoadSpline *spline, double x, double *t, double coef[4]);
double roadSplineGetLength(const tRoadSpline *spline);
int roadSplineGetCount(const tRoadSpline *spline);
int roadSplineGetX(const tRoadSpline *spline, int i, double *x);

// count = trunc(length/step) + 1. When buf is given, the buffer it points at (malloc'ed, or
// NULL) is released and a new zeroed one of count doubles is handed back in its place, to be
// released by the caller with free(). -50 for a NULL spline or a step that gives no finite
// count, -1 when the buffer cannot be allocated.
int roadSplineSampleCount(const tRoadSpline *spline, double step, int *count, double **buf);
// values[k] = y(k*length/(count+1)) for k = 0..count-2, values[count-1] = y(length).
int roadSplineSample(const tRoadSpline *spline, int count, double *values);

// Type-2 spline through three points {x, y} with end slopes; writes the two interval rows and
// returns the middle node's c.
double roadSpline3Points(const double p0[2], const double p1[2], const double p2[2],
                         double slope0, double slope2, double row0[4], double row1[4]);

// Interval search shared by all spline evaluations (also on parametric splines' parameter
// values): the index i of [x_i, x_i+1] holding xv, or -50 outside [-1e-9, x_n-1 + 1e-9].
int roadSplineFindInterval(const double *x, int n, double xv);

// Factor and solve steps of the interpolating types 0 and 2. The caller owns h, diag and ratio
// (n doubles each) and may solve several right sides (coordinates) with one factor. Other types
// and decreasing abscissae are refused with -50; a zero-width interval is refused by the solve
// (or already by the factor where it leaves a zero pivot).
int roadSplineTriFactor(int type, const double *x, double *h, double *diag, double *ratio, int n);
int roadSplineTriSolve(int type, double (*coef)[4], const double *y, double *c, const double *h,
                       const double *diag, const double *ratio, double end0, double end1, int n);

// ---------------------------------------------------------------------------------------------
// Smoothing cubic spline
// ---------------------------------------------------------------------------------------------

// New array of n weights for a smoothing factor (release with free()), NULL without memory.
double *roadSplineWeights(int n, double factor);

// Factor of a point set for the smoothing types: widths, D = 6/w, the sums of inverse widths k,
// and the pivots and two multiplier bands of the symmetric pentadiagonal elimination. Type 7
// keeps both end unknowns in the system; types 6 and 8 keep only the inner ones.
struct tRoadSmoothFactor {
    int type = 0;
    int n = 0;
    std::vector<double> h, D, k;
    std::vector<double> piv, band1, band2;
};

int roadSmoothSplineFactor(int type, const double *x, const double *w, tRoadSmoothFactor *f,
                           int n);
// Types 6 and 8: end0/end1 are the end second derivatives (0 for type 6).
int roadSmoothSplineSolve(double (*coef)[4], const double *y, double *c, const double *w,
                          const tRoadSmoothFactor *f, double end0, double end1, int n);
// Type 7: end0/end1 are the end slopes.
int roadSmoothSplineSolveSlopes(double (*coef)[4], const double *y, double *c, const double *w,
                                const tRoadSmoothFactor *f, double end0, double end1, int n);
int roadSmoothSplineSolveType(int type, double (*coef)[4], const double *y, double *c,
                              const double *w, const tRoadSmoothFactor *f, double end0,
                              double end1, int n);

// ---------------------------------------------------------------------------------------------
// Polynomial, Hermite, Bezier and grid interpolation helpers
// ---------------------------------------------------------------------------------------------

// One cubic piece of a reference line (node kind NK_RefLinePoint). The head matches every node
// record: id, s, sNext, ds. With u = s - piece s: x(u), y(u) cubics, (nx, ny) = (-y'(u), x'(u))
// the unnormalised left normal, (ny, -nx) the unnormalised tangent.
struct tRoadRefLinePiece {
    int32_t id;          // always -1 in a reference line's table
    int32_t aux;         // second 32-bit value of the record; its meaning belongs to the line
    double s;            // m
    double sNext;        // m
    double ds;           // m, parameter length of the piece
    double tBound[2];    // lowest and highest t of the road over the piece (1e9, -1e9 unknown)
    double x[4];         // x(u), u in [0, ds]
    double y[4];         // y(u)
    double nx[3];        // -y'(u)
    double ny[3];        // x'(u)
};

// The left-normal quadratics of a piece from its x and y cubics.
void roadPieceSetNormals(tRoadRefLinePiece *pt);

int roadPolyShift(int degree, double shift, double offset, const double *p, double *out);
void roadPolyScale(int degree, double argScale, double valScale, const double *p, double *out);
void roadPolyReverse(int degree, double length, const double *p, double *out);
int roadPolyGetRange(double length, const double p[4], double *min, double *max);
int roadPolyFit(int degree, int n, const double (*pts)[3], double *out);

void roadHermiteToPoly(double p0, double p1, double m0, double m1, double out[4]);
void roadHermiteToPoly2D(const double P0[2], const double P1[2], const double T0[2],
                         const double T1[2], double out[8]);
void roadHermiteToPoly3D(const double P0[3], const double P1[3], const double T0[3],
                         const double T1[3], double out[12]);
double roadHermiteEval(double u, const double h[4]);
void roadHermiteToBezier(double p0, double p1, double m0, double m1, double out[4]);
void roadHermiteToBezier2D(const double P0[2], const double P1[2], const double T0[2],
                           const double T1[2], double out[8]);
void roadHermiteToBezier3D(const double P0[3], const double P1[3], const double T0[3],
                           const double T1[3], double out[12]);
void roadBezierToPoly(const double b[4], double out[4]);
void roadPolyToBezier(const double c[4], double out[4]);
double roadBezierEval(const double b[4], double u);
void roadBezierEval2D(const double bx[4], const double by[4], double u, double out[2]);
void roadBezierToCurve2D(const double bx[4], const double by[4], tRoadRefLinePiece *pt);
void roadCurveToBezier2D(const tRoadRefLinePiece *pt, double bx[4], double by[4]);
// T0 and T1 are normalised in place. Returns the piece's parameter length, or -1 (node left
// unwritten) when the arc-length measurement exceeds 250 chords or the chord is too short to
// scale by.
double roadHermiteCurve2D(const double P0[2], const double P1[2], double T0[2], double T1[2],
                          int scaleByChord, int arcLength, tRoadRefLinePiece *pt);

double roadBilinearInterp(double x, double y, const double xr[2], const double yr[2],
                          const double z[4]);
double roadCatmullRomEval(double u, const double p[4]);
double roadGridInterp(double u, double v, const double grid[16]);
double roadGridInterpGrad(double u, double v, const double grid[16], double *du, double *dv);
double roadGridInterp3D(double u, double v, double w, const double block[64]);
double roadHermitePatchEval(double u, double v, const double patch[16]);
double roadHermitePatchEvalGrad(double u, double v, const double patch[16], double *du,
                                double *dv);

// ---------------------------------------------------------------------------------------------
// Geometry helpers, root solvers and random numbers
// ---------------------------------------------------------------------------------------------

void roadLocalToGlobal2D(const double origin[2], double sn, double cs, double u, double v,
                         double out[2]);
int roadPolylineDeviates(double limit, int n, const double (*pts)[3], const double dir[3],
                         double *deviation);
int roadPointInPolygon(const double p[2], int n, const double (*vertices)[2]);
int roadRandNext(uint32_t *state);
// Lines as {x, dx} and {y, dy}. 0 with the crossing (point, t on line 1, u on line 2);
// 2 (same way), 3 (opposite) or 4 (undecided) for nearly parallel lines, outputs untouched.
int roadIntersectLines(const double x1[2], const double y1[2], const double x2[2],
                       const double y2[2], double point[2], double *t, double *u);
int roadQuadRoots(const double c[3], double roots[2]);
int roadCubicRoots(const double c[4], double roots[3]);
int roadIntersectLineCubic(const double lx[4], const double ly[4], const double trange[2],
                           const double cx[4], const double cy[4], const double urange[2],
                           double point[2], double *t, double *u);
