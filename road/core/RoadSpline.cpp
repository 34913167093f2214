// Cubic splines y(x) of the road library: the interpolating builder (natural or with end
// slopes), the smoothing builder (natural, end slopes or end curvatures), and their evaluation.
//
// Both kinds solve for c_i, half the second derivative at each knot, and then write one
// coefficient row {a, b, c, d} per interval. The interpolating system is tridiagonal and is
// factored once by the Thomas algorithm; the smoothing system (the interpolating one with the
// knot values a_i = y_i - J_i/w_i substituted, J_i the jump of y''' at x_i) is symmetric
// pentadiagonal and positive definite, factored once as L*diag*L^T without pivoting. The
// factor steps are separate from the solves so that the parametric splines can factor their
// parameter values once and solve per coordinate.
//
// Spline abscissae start at 0: the evaluation shortcut for |x| <= 1e-9 relies on it.
#include "road/core/RoadSpline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr int kSplineErr = -50;
constexpr int kNoMem = -4;
constexpr double kTol = 1e-9;

bool isInterpType(int type) {
    return type == ROAD_SPLINE_NATURAL || type == ROAD_SPLINE_SLOPES;
}

bool isSmoothType(int type) {
    return type >= ROAD_SPLINE_SMOOTH_NATURAL && type <= ROAD_SPLINE_SMOOTH_CURV;
}

double polyValue(const double p[4], double t) {
    return p[0] + t * (p[1] + t * (p[2] + t * p[3]));
}

double polySlope(const double p[4], double t) {
    return p[1] + t * (2.0 * p[2] + 3.0 * p[3] * t);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Interpolating factor and solve
// ---------------------------------------------------------------------------------------------

int roadSplineTriFactor(int type, const double *x, double *h, double *diag, double *ratio, int n)
{
    // Types 1, 3, 4 and 5 have no end equations: the system would stay singular.
    if (n < 3 || !isInterpType(type) || !x || !h || !diag || !ratio)
        return kSplineErr;
    for (int i = 0; i < n - 1; i++) {
        h[i] = x[i + 1] - x[i];
        if (!(h[i] >= 0.0)) // decreasing or not-a-number abscissae
            return kSplineErr;
    }
    h[n - 1] = 0.0;

    // Row k belongs to node k+1; for end slopes the end unknowns are eliminated into the first
    // and last row, which changes their diagonals (both at once for three points).
    const int m = n - 2;
    for (int k = 0; k < m; k++) {
        double d = 2.0 * (h[k] + h[k + 1]);
        if (type == ROAD_SPLINE_SLOPES) {
            if (k == 0)
                d -= 0.5 * h[0];
            if (k == m - 1)
                d -= 0.5 * h[n - 2];
        }
        if (k > 0)
            d -= h[k] * ratio[k - 1];
        if (d == 0.0) // only zero widths make a pivot vanish
            return kSplineErr;
        diag[k] = d;
        ratio[k] = h[k + 1] / d;
    }
    return 0;
}

int roadSplineTriSolve(int type, double (*coef)[4], const double *y, double *c, const double *h,
                       const double *diag, const double *ratio, double end0, double end1, int n)
{
    if (n < 3 || !isInterpType(type) || !coef || !y || !c || !h || !diag || !ratio)
        return kSplineErr;
    for (int i = 0; i < n - 1; i++)
        if (h[i] == 0.0)
            return kSplineErr;

    const int m = n - 2;
    const double delta0 = (y[1] - y[0]) / h[0];
    const double deltaLast = (y[n - 1] - y[n - 2]) / h[n - 2];

    // Forward substitution; z_k is kept in c[k+1], where back substitution turns it into c_k+1.
    double deltaPrev = delta0;
    for (int k = 0; k < m; k++) {
        const double delta = (y[k + 2] - y[k + 1]) / h[k + 1];
        double r = 3.0 * (delta - deltaPrev);
        if (type == ROAD_SPLINE_SLOPES) {
            if (k == 0)
                r -= 1.5 * (delta0 - end0);
            if (k == m - 1)
                r += 1.5 * (deltaLast - end1);
        }
        c[k + 1] = k == 0 ? r : r - c[k] * ratio[k - 1];
        deltaPrev = delta;
    }
    c[n - 2] /= diag[m - 1];
    for (int k = m - 2; k >= 0; k--)
        c[k + 1] = c[k + 1] / diag[k] - ratio[k] * c[k + 2];

    if (type == ROAD_SPLINE_SLOPES) {
        c[n - 1] = (3.0 * (end1 - deltaLast) - h[n - 2] * c[n - 2]) / (2.0 * h[n - 2]);
        c[0] = (3.0 * (delta0 - end0) - h[0] * c[1]) / (2.0 * h[0]);
    } else {
        c[0] = 0.0;
        c[n - 1] = 0.0;
        end1 = 0.0;
    }

    for (int i = 0; i < n - 1; i++) {
        const double hi = h[i];
        const double delta = (y[i + 1] - y[i]) / hi;
        coef[i][0] = y[i];
        coef[i][1] = delta - hi * (2.0 * c[i] + c[i + 1]) / 3.0;
        coef[i][2] = c[i];
        coef[i][3] = (c[i + 1] - c[i]) / (3.0 * hi);
    }
    coef[n - 1][0] = y[n - 1];
    coef[n - 1][1] = end1;
    coef[n - 1][2] = 0.0;
    coef[n - 1][3] = 0.0;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Smoothing factor and solve
// ---------------------------------------------------------------------------------------------

double *roadSplineWeights(int n, double factor)
{
    if (n < 1)
        return nullptr;
    auto *w = static_cast<double *>(std::calloc(static_cast<size_t>(n), sizeof(double)));
    if (!w)
        return nullptr;
    double inner;
    if (std::fabs(factor - 1.0) <= kTol || factor > 1.000000001)
        inner = 1e-9;
    else if (std::fabs(factor) < kTol)
        inner = 1e9;
    else
        inner = 1e-9 * std::pow(factor, -9.0);
    for (int i = 1; i < n - 1; i++)
        w[i] = inner;
    // The end points are held practically fixed.
    w[0] = 1e8;
    w[n - 1] = 1e8;
    return w;
}

namespace {

// Range of unknowns kept in the pentadiagonal system: type 7 keeps both end unknowns (their
// slope equations are rows of the same symmetric system), types 6 and 8 fix them.
int smoothFirst(const tRoadSmoothFactor &f) { return f.type == ROAD_SPLINE_SMOOTH_SLOPES ? 0 : 1; }
int smoothLast(const tRoadSmoothFactor &f) { return f.type == ROAD_SPLINE_SMOOTH_SLOPES ? f.n - 1 : f.n - 2; }

// Entries of T + Q^T*diag(D)*Q, where row j of Q^T gives the jump J_j/2 in terms of c. At the
// ends the missing neighbour terms drop out, which makes the end rows the slope equations.
double smoothDiag(const tRoadSmoothFactor &f, int j)
{
    const int n = f.n;
    double a = f.D[j] * f.k[j] * f.k[j];
    if (j >= 1)
        a += 2.0 * f.h[j - 1] + f.D[j - 1] / (f.h[j - 1] * f.h[j - 1]);
    if (j <= n - 2)
        a += 2.0 * f.h[j] + f.D[j + 1] / (f.h[j] * f.h[j]);
    return a;
}

double smoothOff1(const tRoadSmoothFactor &f, int j) // row j, column j+1
{
    return f.h[j] - (f.D[j] * f.k[j] + f.D[j + 1] * f.k[j + 1]) / f.h[j];
}

double smoothOff2(const tRoadSmoothFactor &f, int j) // row j, column j+2
{
    return f.D[j + 1] / (f.h[j] * f.h[j + 1]);
}

// Half the jump of y''' at node i.
double halfJump(const double *c, const tRoadSmoothFactor &f, int i)
{
    double jump = 0.0;
    if (i <= f.n - 2)
        jump += (c[i + 1] - c[i]) / f.h[i];
    if (i >= 1)
        jump -= (c[i] - c[i - 1]) / f.h[i - 1];
    return jump;
}

int smoothSolve(int type, double (*coef)[4], const double *y, double *c, const double *w,
                const tRoadSmoothFactor *fp, double end0, double end1, int n)
{
    if (!fp || fp->type != type || fp->n != n || n < 3 || !coef || !y || !c || !w)
        return kSplineErr;
    const tRoadSmoothFactor &f = *fp;
    const int first = smoothFirst(f);
    const int last = smoothLast(f);

    // Right sides 3*(Q^T*y) of the kept rows, with the known or given end terms moved over.
    for (int j = first; j <= last; j++) {
        double r = 0.0;
        if (j <= n - 2)
            r += (y[j + 1] - y[j]) / f.h[j];
        if (j >= 1)
            r -= (y[j] - y[j - 1]) / f.h[j - 1];
        c[j] = 3.0 * r;
    }
    if (type == ROAD_SPLINE_SMOOTH_SLOPES) {
        c[0] -= 3.0 * end0;
        c[n - 1] += 3.0 * end1;
    } else {
        const double c0 = 0.5 * end0;
        const double cn = 0.5 * end1;
        c[1] -= smoothOff1(f, 0) * c0;
        if (2 <= n - 2)
            c[2] -= smoothOff2(f, 0) * c0;
        c[n - 2] -= smoothOff1(f, n - 2) * cn;
        if (n - 3 >= 1)
            c[n - 3] -= smoothOff2(f, n - 3) * cn;
        c[0] = c0;
        c[n - 1] = cn;
    }

    // Forward substitution with the unit lower factor, then the diagonal and the transpose.
    for (int j = first + 1; j <= last; j++) {
        c[j] -= f.band1[j - 1] * c[j - 1];
        if (j - 2 >= first)
            c[j] -= f.band2[j - 2] * c[j - 2];
    }
    for (int j = last; j >= first; j--) {
        double v = c[j] / f.piv[j];
        if (j + 1 <= last)
            v -= f.band1[j] * c[j + 1];
        if (j + 2 <= last)
            v -= f.band2[j] * c[j + 2];
        c[j] = v;
    }

    // Smoothed knot values a_i = y_i - J_i/w_i, then the rows; the last row stays zero.
    double aCur = y[0] - 2.0 * halfJump(c, f, 0) / w[0];
    for (int i = 0; i < n - 1; i++) {
        const double aNext = y[i + 1] - 2.0 * halfJump(c, f, i + 1) / w[i + 1];
        const double hi = f.h[i];
        coef[i][0] = aCur;
        coef[i][1] = (aNext - aCur) / hi - hi * (2.0 * c[i] + c[i + 1]) / 3.0;
        coef[i][2] = c[i];
        coef[i][3] = (c[i + 1] - c[i]) / (3.0 * hi);
        aCur = aNext;
    }
    for (int q = 0; q < 4; q++)
        coef[n - 1][q] = 0.0;
    return 0;
}

} // namespace

int roadSmoothSplineFactor(int type, const double *x, const double *w, tRoadSmoothFactor *f, int n)
{
    if (!isSmoothType(type) || n < 3 || !x || !w || !f)
        return kSplineErr;
    try {
        f->h.assign(n, 0.0);
        f->D.assign(n, 0.0);
        f->k.assign(n, 0.0);
        f->piv.assign(n, 0.0);
        f->band1.assign(n, 0.0);
        f->band2.assign(n, 0.0);
    } catch (const std::bad_alloc &) {
        return kNoMem;
    }
    f->type = 0; // not usable until the factor is complete
    f->n = n;
    for (int i = 0; i < n - 1; i++) {
        f->h[i] = x[i + 1] - x[i];
        if (!(f->h[i] > 0.0)) // equal or decreasing abscissae
            return kSplineErr;
    }
    for (int i = 0; i < n; i++) {
        if (!(w[i] > 0.0) || !std::isfinite(w[i]))
            return kSplineErr;
        f->D[i] = 6.0 / w[i];
        f->k[i] = (i >= 1 ? 1.0 / f->h[i - 1] : 0.0) + (i <= n - 2 ? 1.0 / f->h[i] : 0.0);
    }

    f->type = type;
    const int first = smoothFirst(*f);
    const int last = smoothLast(*f);
    for (int j = first; j <= last; j++) {
        double d = smoothDiag(*f, j);
        if (j - 1 >= first)
            d -= f->band1[j - 1] * f->band1[j - 1] * f->piv[j - 1];
        if (j - 2 >= first)
            d -= f->band2[j - 2] * f->band2[j - 2] * f->piv[j - 2];
        if (!(d > 0.0) || !std::isfinite(d)) {
            f->type = 0;
            return kSplineErr;
        }
        f->piv[j] = d;
        if (j + 1 <= last) {
            double b = smoothOff1(*f, j);
            if (j - 1 >= first)
                b -= f->band2[j - 1] * f->band1[j - 1] * f->piv[j - 1];
            f->band1[j] = b / d;
        }
        if (j + 2 <= last)
            f->band2[j] = smoothOff2(*f, j) / d;
    }
    return 0;
}

int roadSmoothSplineSolve(double (*coef)[4], const double *y, double *c, const double *w,
                          const tRoadSmoothFactor *f, double end0, double end1, int n)
{
    if (!f || (f->type != ROAD_SPLINE_SMOOTH_NATURAL && f->type != ROAD_SPLINE_SMOOTH_CURV))
        return kSplineErr;
    if (f->type == ROAD_SPLINE_SMOOTH_NATURAL)
        end0 = end1 = 0.0;
    return smoothSolve(f->type, coef, y, c, w, f, end0, end1, n);
}

int roadSmoothSplineSolveSlopes(double (*coef)[4], const double *y, double *c, const double *w,
                                const tRoadSmoothFactor *f, double end0, double end1, int n)
{
    return smoothSolve(ROAD_SPLINE_SMOOTH_SLOPES, coef, y, c, w, f, end0, end1, n);
}

int roadSmoothSplineSolveType(int type, double (*coef)[4], const double *y, double *c,
                              const double *w, const tRoadSmoothFactor *f, double end0,
                              double end1, int n)
{
    switch (type) {
    case ROAD_SPLINE_SMOOTH_NATURAL:
    case ROAD_SPLINE_SMOOTH_CURV:
        if (!f || f->type != type)
            return kSplineErr;
        return roadSmoothSplineSolve(coef, y, c, w, f, end0, end1, n);
    case ROAD_SPLINE_SMOOTH_SLOPES:
        return roadSmoothSplineSolveSlopes(coef, y, c, w, f, end0, end1, n);
    default:
        return kSplineErr;
    }
}

// ---------------------------------------------------------------------------------------------
// Builder and record
// ---------------------------------------------------------------------------------------------

tRoadSpline *roadSplineNew(int n, const double *x, const double *y, int type,
                           const double *weights, double end0, double end1)
{
    if (!x || !y || n < 3 || n > ROAD_SPLINE_MAX_POINTS)
        return nullptr;
    if (type < 0 || type > 10 || type == 9 || type == 10)
        return nullptr;
    if (type > 5 && (n < 5 || !weights))
        return nullptr;

    try {
        // Every element is written below: no zeroing of arrays that may be 200 MB.
        const auto un = static_cast<size_t>(n);
        auto spline = std::make_unique<tRoadSpline>();
        spline->count = n;
        spline->x = std::make_unique_for_overwrite<double[]>(un);
        spline->coef = std::make_unique_for_overwrite<double[][4]>(un);
        for (int i = 0; i < n; i++)
            spline->x[i] = x[i];
        auto work = std::make_unique_for_overwrite<double[]>(4 * un);
        double *c = work.get();

        if (type <= 5) {
            if (type == ROAD_SPLINE_NATURAL)
                end0 = end1 = 0.0;
            double *h = c + un, *diag = h + un, *ratio = diag + un;
            if (roadSplineTriFactor(type, x, h, diag, ratio, n) != 0)
                return nullptr;
            if (roadSplineTriSolve(type, spline->coef.get(), y, c, h, diag, ratio, end0, end1,
                                   n) != 0)
                return nullptr;
        } else {
            if (type == ROAD_SPLINE_SMOOTH_NATURAL)
                end0 = end1 = 0.0;
            tRoadSmoothFactor f;
            if (roadSmoothSplineFactor(type, x, weights, &f, n) != 0)
                return nullptr;
            if (roadSmoothSplineSolveType(type, spline->coef.get(), y, c, weights, &f, end0,
                                          end1, n) != 0)
                return nullptr;
        }
        return spline.release();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

int roadSplineDelete(tRoadSpline **spline)
{
    if (!spline || !*spline)
        return kSplineErr;
    std::unique_ptr<tRoadSpline> owned(*spline);
    *spline = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Evaluation and access
// ---------------------------------------------------------------------------------------------

int roadSplineFindInterval(const double *x, int n, double xv)
{
    // The negated comparison also refuses not-a-number, which the search could never place.
    if (!x || n < 2 || !(xv >= -kTol) || xv > x[n - 1] + kTol)
        return kSplineErr;
    if (std::fabs(xv) <= kTol)
        return 0;
    if (xv >= x[n - 2])
        return n - 2;
    if (n < 3 || xv < x[0]) // nothing before a first abscissa other than 0
        return kSplineErr;
    // The last interval whose start is not after xv. Knots are usually spaced about evenly, so
    // the search starts where an even spacing puts xv and widens in doubling steps (at most seven
    // probes) to bracket xv, x[lo] <= xv < x[hi]; what is not bracketed by then is left to the
    // halving over the rest of the range, so uneven knots cost at most those probes more.
    const double span = x[n - 2] - x[0];
    int g = span > 0.0 ? static_cast<int>((xv - x[0]) / span * (n - 2)) : 0;
    g = std::clamp(g, 0, n - 3);
    int lo = 0;     // x[0] <= xv was settled above
    int hi = n - 2; // and so was x[n-2] > xv
    constexpr int kMaxStep = 64;
    if (x[g] <= xv) {
        lo = g;
        for (int step = 1; step <= kMaxStep && lo + step < n - 2; step *= 2) {
            if (x[lo + step] > xv) {
                hi = lo + step;
                break;
            }
            lo += step;
        }
    } else {
        hi = g;
        for (int step = 1; step <= kMaxStep && hi - step > 0; step *= 2) {
            if (x[hi - step] <= xv) {
                lo = hi - step;
                break;
            }
            hi -= step;
        }
    }
    // Halving without a branch per level inside the bracket; on an inner knot this gives the
    // interval that starts there.
    const double *base = x + lo;
    int len = hi - lo;
    while (len > 1) {
        const int half = len / 2;
        base = base[half] <= xv ? base + half : base;
        len -= half;
    }
    return static_cast<int>(base - x);
}

namespace {

int splineInterval(const tRoadSpline *spline, double xv)
{
    if (!spline)
        return kSplineErr;
    return roadSplineFindInterval(spline->x.get(), spline->count, xv);
}

} // namespace

int roadSplineEval(const tRoadSpline *spline, double x, double *y)
{
    const int i = splineInterval(spline, x);
    if (i < 0)
        return i;
    if (y)
        *y = polyValue(spline->coef[i], x - spline->x[i]);
    return i;
}

int roadSplineEvalSlope(const tRoadSpline *spline, double x, double *dy)
{
    const int i = splineInterval(spline, x);
    if (i < 0)
        return i;
    if (dy)
        *dy = polySlope(spline->coef[i], x - spline->x[i]);
    return i;
}

int roadSplineGetLocal(const tRoadSpline *spline, double x, double *t, double coef[4])
{
    const int i = splineInterval(spline, x);
    if (i < 0)
        return i;
    if (t)
        *t = x - spline->x[i];
    if (coef)
        for (int q = 0; q < 4; q++)
            coef[q] = spline->coef[i][q];
    return i;
}

int roadSplineGetCoef(const tRoadSpline *spline, int i, double out[4])
{
    if (!spline || !spline->coef || i < 0 || i > spline->count - 2)
        return kSplineErr;
    if (out)
        for (int q = 0; q < 4; q++)
            out[q] = spline->coef[i][q];
    return i;
}

double roadSplineGetLength(const tRoadSpline *spline)
{
    if (!spline || !spline->x || spline->count < 1)
        return -50.0;
    return spline->x[spline->count - 1];
}

int roadSplineGetCount(const tRoadSpline *spline)
{
    return spline ? spline->count : kSplineErr;
}

int roadSplineGetX(const tRoadSpline *spline, int i, double *x)
{
    if (!spline || !spline->x || i < 0 || i > spline->count - 3)
        return kSplineErr;
    if (x)
        *x = spline->x[i];
    return i;
}

int roadSplineSampleCount(const tRoadSpline *spline, double step, int *count, double **buf)
{
    if (!spline || !count)
        return kSplineErr;
    const double q = roadSplineGetLength(spline) / step;
    if (!(step > 0.0) || !(q >= 0.0) || !(q < static_cast<double>(INT_MAX - 1)))
        return kSplineErr;
    *count = static_cast<int>(std::trunc(q)) + 1;
    if (buf) {
        std::free(*buf);
        *buf = static_cast<double *>(std::calloc(static_cast<size_t>(*count), sizeof(double)));
        if (!*buf)
            return -1;
    }
    return 0;
}

int roadSplineSample(const tRoadSpline *spline, int count, double *values)
{
    if (!spline || !values || count < 1 || spline->count < 3)
        return kSplineErr;
    const int n = spline->count;
    const double length = spline->x[n - 1];
    for (int k = 0; k < count - 1; k++) {
        const double xk = k * length / (count + 1);
        const int i = roadSplineFindInterval(spline->x.get(), n, xk);
        values[k] = i < 0 ? 0.0 : polyValue(spline->coef[i], xk - spline->x[i]);
    }
    values[count - 1] = polyValue(spline->coef[n - 2], length - spline->x[n - 2]);
    return 0;
}

double roadSpline3Points(const double p0[2], const double p1[2], const double p2[2],
                         double slope0, double slope2, double row0[4], double row1[4])
{
    const double h0 = p1[0] - p0[0];
    const double h1 = p2[0] - p1[0];
    const double d0 = (p1[1] - p0[1]) / h0;
    const double d1 = (p2[1] - p1[1]) / h1;
    const double c1 = (3.0 * (d1 - d0) + slope0 - slope2) / (h0 + h1);
    const double c0 = (3.0 * (d0 - slope0) - h0 * c1) / (2.0 * h0);
    const double c2 = (3.0 * (slope2 - d1) - h1 * c1) / (2.0 * h1);
    row0[0] = p0[1];
    row0[1] = d0 - h0 * (2.0 * c0 + c1) / 3.0;
    row0[2] = c0;
    row0[3] = (c1 - c0) / (3.0 * h0);
    row1[0] = p1[1];
    row1[1] = d1 - h1 * (2.0 * c1 + c2) / 3.0;
    row1[2] = c1;
    row1[3] = (c2 - c1) / (3.0 * h1);
    return c1;
}
