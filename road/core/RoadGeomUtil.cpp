// Small numerical helpers of the road library: conversions between polynomial, Hermite and
// Bezier forms of a cubic piece, a least-squares polynomial fit, Catmull-Rom and Hermite grid
// interpolation, and plane geometry (lines, cubic pieces, polygons), polynomial roots and the
// road's pseudo-random generator.
//
// All functions are pure and constant-time (the fit is bounded by its 200 points, the arc-length
// measurement of a Hermite piece by 1000 chords); none allocates. Tolerances are absolute, as
// everywhere in the road library: 1e-9 for "zero".
#include "road/core/RoadSpline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace {

constexpr double kTol = 1e-9;
// Sizes the stack arrays of roadPolyFit, which rejects a larger n before it fills them; raising it
// costs stack, as val holds one row of this length for each degree from 0 to kFitMaxDegree.
constexpr int kFitMaxPoints = 200;
constexpr int kFitMaxDegree = 4;

// Horner evaluation with the constant term first, the coefficient order used for power forms
// throughout. All four entries are read, so a lower degree has to be padded with zeros.
double polyValue(const double p[4], double t) {
    return p[0] + t * (p[1] + t * (p[2] + t * p[3]));
}

// Coefficients of a cubic on [0, 1] rescaled to the parameter range [0, len].
void rescalePoly(double p[4], double len) {
    // The value at the new parameter t is the old one at t / len, so the coefficient of power i is
    // divided by len to the i. With len 2, 4u^2 becomes t^2, which still reaches 4 at the end of
    // the range. len must not be zero.
    p[1] /= len;
    p[2] /= len * len;
    p[3] /= len * len * len;
}

} // namespace

// The normal polynomial is the derivative of the position turned a quarter left, (-y', x'), hence
// the factors 1, 2 and 3 and one coefficient fewer. It is not of unit length unless the derivative
// is. It is computed from x and y as they stand, so it has to be called again after they change;
// the straight piece x = t, y = 0 gets the normal (0, 1).
void roadPieceSetNormals(tRoadRefLinePiece *pt) {
    pt->nx[0] = -pt->y[1];
    pt->nx[1] = -2.0 * pt->y[2];
    pt->nx[2] = -3.0 * pt->y[3];
    pt->ny[0] = pt->x[1];
    pt->ny[1] = 2.0 * pt->x[2];
    pt->ny[2] = 3.0 * pt->x[3];
}

// ---------------------------------------------------------------------------------------------
// Polynomials
// ---------------------------------------------------------------------------------------------

int roadPolyShift(int degree, double shift, double offset, const double *p, double *out)
{
    // Writes p(t - shift) + offset and returns 0, or -1 with out untouched for a degree outside 0
    // to 3. For 1 + 2t + 3t^2 shifted by 1 the result is 2 - 4t + 3t^2. The work goes through q,
    // so out may be the same array as p.
    if (degree < 0 || degree > 3)
        return -1;
    const double a = shift;
    double q[4] = {0.0, 0.0, 0.0, 0.0};
    if (degree >= 2 && std::fabs(a) < kTol) {
        for (int i = 0; i <= degree; i++)
            q[i] = p[i];
    } else {
        // p(t - a) expanded by the binomial rule, coefficient by coefficient.
        const double c0 = p[0];
        // Coefficients above the degree are taken as zero instead of being read, so p needs just
        // degree + 1 entries.
        const double c1 = degree >= 1 ? p[1] : 0.0;
        const double c2 = degree >= 2 ? p[2] : 0.0;
        const double c3 = degree >= 3 ? p[3] : 0.0;
        q[0] = c0 - a * (c1 - a * (c2 - a * c3));
        q[1] = c1 - a * (2.0 * c2 - 3.0 * a * c3);
        q[2] = c2 - 3.0 * a * c3;
        q[3] = c3;
    }
    q[0] += offset;
    for (int i = 0; i <= degree; i++)
        out[i] = q[i];
    return 0;
}

// Produces valScale * p(t / argScale): f starts at valScale and loses one factor argScale per
// power. With argScale 2 and valScale 3, t^2 becomes 0.75t^2. argScale must not be zero; the
// degree is not limited here, and p may be scaled in place.
void roadPolyScale(int degree, double argScale, double valScale, const double *p, double *out)
{
    double f = valScale;
    for (int i = 0; i <= degree; i++) {
        out[i] = p[i] * f;
        f /= argScale;
    }
}

// Describes the same curve run from its far end, p(length - t). The new coefficients are the
// Taylor terms of p at length, with the odd ones negated: t^2 over length 2 turns into 4 - 4t +
// t^2. A degree outside 0 to 3 returns without writing to out.
void roadPolyReverse(int degree, double length, const double *p, double *out)
{
    if (degree < 0 || degree > 3)
        return;
    double c[4] = {0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i <= degree; i++)
        c[i] = p[i];
    const double L = length;
    const double q[4] = {
        polyValue(c, L),
        -(c[1] + L * (2.0 * c[2] + 3.0 * c[3] * L)),
        c[2] + 3.0 * c[3] * L,
        -c[3],
    };
    for (int i = 0; i <= degree; i++)
        out[i] = q[i];
}

// Finds the extremes over [0, length], taking length as non-negative. A constant or a straight
// line is settled from its end values; otherwise the two ends are compared with the turning points
// that fall inside. For t - t^2 on [0, 1] both ends give 0 and the turning point at 0.5 gives
// 0.25, so the range is 0 to 0.25.
int roadPolyGetRange(double length, const double p[4], double *min, double *max)
{
    const double c0 = p[0], c1 = p[1], c2 = p[2], c3 = p[3];
    const double L = length;
    if (std::fabs(c1) < kTol && std::fabs(c2) < kTol && std::fabs(c3) < kTol) {
        *min = *max = c0;
        return 0;
    }
    if (std::fabs(c2) < kTol && std::fabs(c3) < kTol) {
        const double e = c0 + c1 * L;
        *min = c1 > 0.0 ? c0 : e;
        *max = c1 > 0.0 ? e : c0;
        return 0;
    }
    double lo = std::min(c0, polyValue(p, L));
    double hi = std::max(c0, polyValue(p, L));
    auto consider = [&](double t) {
        const double v = polyValue(p, t);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    // Without a cubic term the derivative has a single zero. c2 cannot be near zero here, because
    // the linear case has already returned, so the division holds.
    if (std::fabs(c3) < kTol) {
        const double t = -c1 / (2.0 * c2);
        if (t >= 0.0 && t <= L)
            consider(t);
    } else {
        // Discriminant of the derivative c1 + 2*c2*t + 3*c3*t^2. When it is negative the cubic is
        // monotonic and the end values already give the range.
        const double disc = 4.0 * c2 * c2 - 12.0 * c1 * c3;
        if (disc >= 0.0) {
            const double sq = std::sqrt(disc);
            for (double t : {(-2.0 * c2 - sq) / (6.0 * c3), (-2.0 * c2 + sq) / (6.0 * c3)})
                if (t > 0.0 && t < L)
                    consider(t);
        }
    }
    *min = lo;
    *max = hi;
    return 0;
}

// Least-squares fit of pts[i][1] over pts[i][0]; the third component is ignored. It builds
// polynomials orthogonal over the given points, so each coefficient comes from its own division
// and no linear system is solved. out receives degree + 1 coefficients, constant first, and is
// written just before the successful return; the failing paths return -1 and leave it alone.
int roadPolyFit(int degree, int n, const double (*pts)[3], double *out)
{
    if (degree < 0 || degree > kFitMaxDegree || n < 0 || n > kFitMaxPoints || !pts || !out)
        return -1;
    const int m = degree;

    // A degree-m fit needs m+1 distinct abscissae; with fewer the orthogonal polynomials vanish
    // on every point and the expansion would divide by zero.
    double xs[kFitMaxPoints];
    for (int i = 0; i < n; i++)
        xs[i] = pts[i][0];
    // Sorting brings equal abscissae together, as std::unique drops adjacent duplicates only. It
    // works on the copy xs, and the points themselves keep their order and their repeated
    // abscissae, which all count in the fit.
    std::sort(xs, xs + n);
    const int distinct = static_cast<int>(std::unique(xs, xs + n) - xs);
    if (distinct < m + 1)
        return -1;

    // Orthogonal polynomials over the points: power coefficients of P_k and their values.
    double P[kFitMaxDegree + 1][kFitMaxDegree + 1] = {};
    double val[kFitMaxDegree + 1][kFitMaxPoints];
    double norm[kFitMaxDegree + 1] = {};
    double result[kFitMaxDegree + 1] = {};
    P[0][0] = 1.0;
    // Traced for degree 1 on (0,1), (1,3), (2,5): P_0 contributes 9/3 = 3, then alpha is 3/3 = 1,
    // so P_1 = t - 1 with values -1, 0, 1. Its share is 4/2 = 2, and 3 + 2(t - 1) gives 1 + 2t.
    for (int k = 0; k <= m; k++) {
        if (k == 0) {
            for (int i = 0; i < n; i++)
                val[0][i] = 1.0;
        } else {
            double sxp = 0.0;
            for (int i = 0; i < n; i++)
                sxp += pts[i][0] * val[k - 1][i] * val[k - 1][i];
            // Three-term recurrence P_k = (t - alpha) * P_(k-1) - beta * P_(k-2). These two
            // factors make the new polynomial orthogonal to the earlier ones, and they need the
            // norms stored in the previous passes, so k must run upwards.
            const double alpha = sxp / norm[k - 1];
            const double beta = k >= 2 ? norm[k - 1] / norm[k - 2] : 0.0;
            for (int j = 0; j <= k; j++) {
                double c = (j >= 1 ? P[k - 1][j - 1] : 0.0) - alpha * P[k - 1][j];
                if (k >= 2)
                    c -= beta * P[k - 2][j];
                P[k][j] = c;
            }
            // The values follow the same recurrence as the coefficients, which spares evaluating
            // P_k from its powers. Both forms must use the same alpha and beta, or result would no
            // longer match the projections.
            for (int i = 0; i < n; i++) {
                double v = (pts[i][0] - alpha) * val[k - 1][i];
                if (k >= 2)
                    v -= beta * val[k - 2][i];
                val[k][i] = v;
            }
        }
        double s2 = 0.0, sy = 0.0;
        for (int i = 0; i < n; i++) {
            s2 += val[k][i] * val[k][i];
            sy += pts[i][1] * val[k][i];
        }
        // Written as a negated comparison so that a NaN fails too, not just a zero sum.
        if (!(s2 > 0.0))
            return -1;
        norm[k] = s2;
        const double gamma = sy / s2;
        // Adds the projection onto P_k, converted to powers of t. Orthogonality means the shares
        // added earlier stay valid when the degree grows.
        for (int j = 0; j <= k; j++)
            result[j] += gamma * P[k][j];
    }
    for (int j = 0; j <= m; j++)
        if (!std::isfinite(result[j]))
            return -1;
    // Copied after the finiteness check, so that out does not receive a partial or infinite
    // result.
    for (int j = 0; j <= m; j++)
        out[j] = result[j];
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Hermite and Bezier pieces
// ---------------------------------------------------------------------------------------------

void roadHermiteToPoly(double p0, double p1, double m0, double m1, double out[4])
{
    // p0 and p1 are the values at 0 and 1, m0 and m1 the derivatives there with respect to the
    // unit parameter. The last two coefficients follow from the conditions at 1: values 0 and 1
    // with zero slopes give 3t^2 - 2t^3.
    out[0] = p0;
    out[1] = m0;
    out[2] = 3.0 * (p1 - p0) - 2.0 * m0 - m1;
    out[3] = 2.0 * (p0 - p1) + m0 + m1;
}

namespace {

// A conversion of one coordinate's Hermite data applied to each coordinate of a point.
using tHermiteConv = void (*)(double, double, double, double, double *);

// The results are laid out by coordinate: out[0..3] for x, out[4..7] for y, and so on. out
// therefore needs 4 * dim entries.
void perCoordinate(tHermiteConv conv, int dim, const double *P0, const double *P1,
                   const double *T0, const double *T1, double *out)
{
    for (int d = 0; d < dim; d++)
        conv(P0[d], P1[d], T0[d], T1[d], out + 4 * d);
}

} // namespace

void roadHermiteToPoly2D(const double P0[2], const double P1[2], const double T0[2],
                         const double T1[2], double out[8])
{
    perCoordinate(roadHermiteToPoly, 2, P0, P1, T0, T1, out);
}

void roadHermiteToPoly3D(const double P0[3], const double P1[3], const double T0[3],
                         const double T1[3], double out[12])
{
    perCoordinate(roadHermiteToPoly, 3, P0, P1, T0, T1, out);
}

// h is ordered value at 0, value at 1, slope at 0, slope at 1; roadHermitePatchEvalGrad relies on
// the same order for its rows.
double roadHermiteEval(double u, const double h[4])
{
    double p[4];
    roadHermiteToPoly(h[0], h[1], h[2], h[3], p);
    return polyValue(p, u);
}

// The inner control points lie a third of the end slope away from the ends, because a cubic Bezier
// starts with the derivative 3 * (b1 - b0). Values 0 and 3 with both slopes 3 give the evenly
// spaced points 0, 1, 2, 3.
void roadHermiteToBezier(double p0, double p1, double m0, double m1, double out[4])
{
    out[0] = p0;
    out[1] = p0 + m0 / 3.0;
    out[2] = p1 - m1 / 3.0;
    out[3] = p1;
}

void roadHermiteToBezier2D(const double P0[2], const double P1[2], const double T0[2],
                           const double T1[2], double out[8])
{
    perCoordinate(roadHermiteToBezier, 2, P0, P1, T0, T1, out);
}

void roadHermiteToBezier3D(const double P0[3], const double P1[3], const double T0[3],
                           const double T1[3], double out[12])
{
    perCoordinate(roadHermiteToBezier, 3, P0, P1, T0, T1, out);
}

void roadBezierToPoly(const double b[4], double out[4])
{
    // Computed in full before the copy, so out may be the same array as b; roadPolyToBezier works
    // the same way in the other direction.
    const double q[4] = {
        b[0],
        3.0 * (b[1] - b[0]),
        3.0 * b[0] - 6.0 * b[1] + 3.0 * b[2],
        -b[0] + 3.0 * b[1] - 3.0 * b[2] + b[3],
    };
    std::memcpy(out, q, sizeof q);
}

void roadPolyToBezier(const double c[4], double out[4])
{
    const double q[4] = {
        c[0],
        c[0] + c[1] / 3.0,
        c[0] + 2.0 * c[1] / 3.0 + c[2] / 3.0,
        c[0] + c[1] + c[2] + c[3],
    };
    std::memcpy(out, q, sizeof q);
}

double roadBezierEval(const double b[4], double u)
{
    // Bernstein form with the weights v^3, 3v^2u, 3vu^2 and u^3, which sum to 1. At u = 0 and u =
    // 1 it returns the end control points exactly.
    const double v = 1.0 - u;
    return v * v * v * b[0] + 3.0 * v * v * u * b[1] + 3.0 * v * u * u * b[2] + u * u * u * b[3];
}

void roadBezierEval2D(const double bx[4], const double by[4], double u, double out[2])
{
    out[0] = roadBezierEval(bx, u);
    out[1] = roadBezierEval(by, u);
}

void roadBezierToCurve2D(const double bx[4], const double by[4], tRoadRefLinePiece *pt)
{
    // The chord serves as parameter length: cheap, but not the arc length of the piece.
    const double g = std::hypot(bx[3] - bx[0], by[3] - by[0]);
    // Converts on [0, 1] first and stretches afterwards to [0, g], so the piece ends at parameter
    // ds = g. The end control points must differ, since g is the divisor. The normals come last
    // because they are derived from the rescaled coefficients.
    roadBezierToPoly(bx, pt->x);
    roadBezierToPoly(by, pt->y);
    rescalePoly(pt->x, g);
    rescalePoly(pt->y, g);
    pt->aux = 0;
    pt->s = 0.0;
    pt->ds = g;
    pt->tBound[0] = -1e9;
    pt->tBound[1] = 1e9;
    roadPieceSetNormals(pt);
}

// Undoes the rescaling of roadBezierToCurve2D: multiplying coefficient i by ds to the i brings the
// parameter back from [0, ds] to [0, 1], where the Bezier form is defined. pt->ds must thus be the
// parameter length of x and y.
void roadCurveToBezier2D(const tRoadRefLinePiece *pt, double bx[4], double by[4])
{
    const double g = pt->ds;
    double px[4], py[4];
    double f = 1.0;
    for (int i = 0; i < 4; i++) {
        px[i] = pt->x[i] * f;
        py[i] = pt->y[i] * f;
        f *= g;
    }
    roadPolyToBezier(px, bx);
    roadPolyToBezier(py, by);
}

namespace {

// Unit length in place; a vector shorter than 1e-9 is scaled by its length instead, which
// makes it practically zero rather than dividing by nearly nothing.
void normaliseTangent(double T[2]) {
    const double len = std::hypot(T[0], T[1]);
    if (len < kTol) {
        T[0] *= len;
        T[1] *= len;
    } else {
        T[0] /= len;
        T[1] /= len;
    }
}

} // namespace

// Builds the cubic through P0 and P1 with the given end directions and stores it in pt over [0,
// length]. Returns that length, or -1 with pt untouched. T0 and T1 are normalised in the caller's
// arrays, even on failure. pt->s must be set beforehand, because sNext is computed from it.
double roadHermiteCurve2D(const double P0[2], const double P1[2], double T0[2], double T1[2],
                          int scaleByChord, int arcLength, tRoadRefLinePiece *pt)
{
    normaliseTangent(T0);
    normaliseTangent(T1);
    const double r = std::hypot(P1[0] - P0[0], P1[1] - P0[1]);
    // With scaleByChord the unit tangents grow to the chord length r. Dividing by r later makes
    // the derivative at both ends a unit vector again when the chord is also the parameter length;
    // otherwise the tangents keep length 1 on the unit parameter.
    const double sc = scaleByChord ? r : 1.0;
    double px[4], py[4];
    roadHermiteToPoly(P0[0], P1[0], T0[0] * sc, T1[0] * sc, px);
    roadHermiteToPoly(P0[1], P1[1], T0[1] * sc, T1[1] * sc, py);

    double length;
    if (!arcLength) {
        // A piece of zero chord cannot be put on [0, r].
        if (r < kTol)
            return -1.0;
        rescalePoly(px, r);
        rescalePoly(py, r);
        length = r;
    } else {
        // A chord under 0.25 m is still measured, with one chord at least: left at parameter
        // length 1, a connection of a few centimetres would count as a metre along the line.
        const int N = r > 250.0 ? 1000
                      : r < kTol ? 0
                                 : std::max(1, static_cast<int>(std::trunc(4.0 * r)));
        length = 1.0;
        if (N > 0) {
            double J = 0.0;
            double xPrev = px[0], yPrev = py[0];
            for (int k = 1; k <= N; k++) {
                const double u = static_cast<double>(k) / N;
                const double xk = polyValue(px, u), yk = polyValue(py, u);
                // Sums the chords between evenly spaced parameters. The first and last samples are
                // P0 and P1, so apart from rounding J is at least r and cannot vanish in the
                // divisions below.
                J += std::hypot(xk - xPrev, yk - yPrev);
                xPrev = xk;
                yPrev = yk;
            }
            // A length of 1 within the tolerance needs no rescaling, as the coefficients are
            // already on [0, 1].
            if (std::fabs(J - 1.0) > kTol) {
                // A curve more than 250 times longer than its chord is rejected, before pt has
                // been written.
                if (J > 250.0 * r)
                    return -1.0;
                rescalePoly(px, J);
                rescalePoly(py, J);
            }
            length = J;
        }
    }
    std::memcpy(pt->x, px, sizeof px);
    std::memcpy(pt->y, py, sizeof py);
    roadPieceSetNormals(pt);
    pt->ds = length;
    pt->sNext = pt->s + length;
    return length;
}

// ---------------------------------------------------------------------------------------------
// Grid interpolation
// ---------------------------------------------------------------------------------------------

double roadBilinearInterp(double x, double y, const double xr[2], const double yr[2],
                          const double z[4])
{
    // The corner values run along x first: z[0] at (x0, y0), z[1] at (x1, y0), z[2] at (x0, y1),
    // z[3] at (x1, y1). A position outside the cell is extrapolated, not clamped, and both ranges
    // need a non-zero width.
    const double x0 = xr[0], x1 = xr[1], y0 = yr[0], y1 = yr[1];
    return ((x1 - x) * (y1 - y) * z[0] + (x - x0) * (y1 - y) * z[1] + (x1 - x) * (y - y0) * z[2] +
            (x - x0) * (y - y0) * z[3]) /
           ((x1 - x0) * (y1 - y0));
}

namespace {

// Catmull-Rom piece between p1 and p2 as power coefficients in u.
void catmullRomPoly(const double p[4], double out[4]) {
    // At u = 0 the piece gives p[1] and at u = 1 p[2], with the slopes (p[2] - p[0]) / 2 and (p[3]
    // - p[1]) / 2. A neighbouring piece has the same slope at the shared sample, so pieces join
    // without a kink. The samples 0, 1, 2, 3 give 1 + u.
    out[0] = p[1];
    out[1] = 0.5 * (p[2] - p[0]);
    out[2] = 0.5 * (2.0 * p[0] - 5.0 * p[1] + 4.0 * p[2] - p[3]);
    out[3] = 0.5 * (3.0 * p[1] - p[0] - 3.0 * p[2] + p[3]);
}

// Derivative with respect to u, thus per sample spacing; a caller working in metres has to divide
// by the spacing.
double catmullRomSlope(double u, const double p[4]) {
    double c[4];
    catmullRomPoly(p, c);
    return c[1] + u * (2.0 * c[2] + 3.0 * c[3] * u);
}

} // namespace

double roadCatmullRomEval(double u, const double p[4])
{
    double c[4];
    catmullRomPoly(p, c);
    return polyValue(c, u);
}

// Interpolates the four rows along v, then the four results along u. The grid index is 4 * (u
// index) + (v index), and the cell covered lies between indices 1 and 2, so u = v = 0 returns
// grid[5].
double roadGridInterp(double u, double v, const double grid[16])
{
    double g[4];
    for (int i = 0; i < 4; i++)
        g[i] = roadCatmullRomEval(v, grid + 4 * i);
    return roadCatmullRomEval(u, g);
}

// Same value as roadGridInterp, plus the partial derivatives per cell; du and dv may each be null.
double roadGridInterpGrad(double u, double v, const double grid[16], double *du, double *dv)
{
    double g[4], gv[4];
    for (int i = 0; i < 4; i++) {
        g[i] = roadCatmullRomEval(v, grid + 4 * i);
        gv[i] = catmullRomSlope(v, grid + 4 * i);
    }
    if (du)
        *du = catmullRomSlope(u, g);
    if (dv)
        *dv = roadCatmullRomEval(u, gv); // the outer interpolation is linear in its samples
    return roadCatmullRomEval(u, g);
}

// The block index is 16 * (u index) + 4 * (v index) + (w index), so u = v = w = 0 returns
// block[21]. Each 16-value slice goes through roadGridInterp before the last pass along u.
double roadGridInterp3D(double u, double v, double w, const double block[64])
{
    double g[4];
    for (int i = 0; i < 4; i++)
        g[i] = roadGridInterp(v, w, block + 16 * i);
    return roadCatmullRomEval(u, g);
}

// Each row of patch is Hermite data along u. The four row results then serve as Hermite data along
// v: rows 0 and 1 give the values at v = 0 and v = 1, rows 2 and 3 the v slopes there. Both
// gradients are per unit parameter, and either pointer may be null.
double roadHermitePatchEvalGrad(double u, double v, const double patch[16], double *du,
                                double *dv)
{
    double g[4], gu[4];
    for (int i = 0; i < 4; i++) {
        double c[4];
        const double *h = patch + 4 * i;
        roadHermiteToPoly(h[0], h[1], h[2], h[3], c);
        g[i] = polyValue(c, u);
        gu[i] = c[1] + u * (2.0 * c[2] + 3.0 * c[3] * u);
    }
    double c[4];
    roadHermiteToPoly(g[0], g[1], g[2], g[3], c);
    if (dv)
        *dv = c[1] + v * (2.0 * c[2] + 3.0 * c[3] * v);
    // The Hermite form is linear in its data, so the u derivative of the patch is the same v
    // interpolation applied to the u slopes of the rows.
    if (du)
        *du = roadHermiteEval(v, gu);
    return polyValue(c, v);
}

double roadHermitePatchEval(double u, double v, const double patch[16])
{
    return roadHermitePatchEvalGrad(u, v, patch, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Plane geometry
// ---------------------------------------------------------------------------------------------

void roadLocalToGlobal2D(const double origin[2], double sn, double cs, double u, double v,
                         double out[2])
{
    // Turns (u, v) by the angle with sine sn and cosine cs, then moves it to origin; u = 2, v = 0
    // with sn = 1, cs = 0 lands 2 above the origin. Both results are computed before out is
    // written, so out may be origin itself.
    const double x = origin[0] + u * cs - v * sn;
    const double y = origin[1] + u * sn + v * cs;
    out[0] = x;
    out[1] = y;
}

// Tests the points against the infinite line through pts[0] and dir, which is a second point on
// that line and not a direction vector. Returns 1 at the first point farther away than limit,
// otherwise 0, also for fewer than two points.
int roadPolylineDeviates(double limit, int n, const double (*pts)[3], const double dir[3],
                         double *deviation)
{
    if (n <= 1 || !pts || !dir)
        return 0;
    const double *p0 = pts[0];
    const double e[3] = {dir[0] - p0[0], dir[1] - p0[1], dir[2] - p0[2]};
    const double elen = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    for (int k = 0; k < n; k++) {
        const double d[3] = {pts[k][0] - p0[0], pts[k][1] - p0[1], pts[k][2] - p0[2]};
        double dist2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // By Pythagoras the squared offset is the squared distance from pts[0] less the squared
        // projection on the line. When dir coincides with pts[0] there is no line, and the plain
        // distance from that point is used.
        if (elen >= kTol) {
            const double proj = (d[0] * e[0] + d[1] * e[1] + d[2] * e[2]) / elen;
            dist2 -= proj * proj;
        }
        // Overwritten for each point, so it ends as the distance of the point that exceeded the
        // limit, or of the last one when none did. Rounding can leave dist2 slightly negative,
        // hence the clamp before the root.
        if (deviation)
            *deviation = std::sqrt(std::max(dist2, 0.0));
        if (limit * limit < dist2)
            return 1;
    }
    return 0;
}

// Even-odd rule: counts the edges crossed by a ray from p towards larger x. In the unit square the
// point (0.5, 0.5) meets the edge at x = 1 but not the one at x = 0, one crossing, so it is
// inside. The vertex order may be either way round, and the last vertex joins the first without
// being repeated.
int roadPointInPolygon(const double p[2], int n, const double (*vertices)[2])
{
    if (n <= 0 || !vertices)
        return 0;
    const double x = p[0], y = p[1];
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const double *Pi = vertices[i];
        const double *Pj = vertices[j];
        // Classifying vertices as above or not makes a vertex on the ray belong to one side, so a
        // crossing there is not counted twice. Edges with both ends on one side are skipped,
        // horizontal ones included, which keeps the division below from meeting a zero height.
        const bool above_i = Pi[1] - y > kTol;
        const bool above_j = Pj[1] - y > kTol;
        if (above_i == above_j)
            continue;
        const double xc = Pi[0] + (Pj[0] - Pi[0]) * (y - Pi[1]) / (Pj[1] - Pi[1]);
        if (xc - x > kTol)
            inside = !inside;
    }
    return inside ? 1 : 0;
}

// Advances the caller's state by three steps per call and joins 11, 10 and 10 bits taken from
// above bit 15 of the successive states. The result lies between 0 and 2^31 - 1. The arithmetic
// relies on unsigned wrap-around, and the same starting state repeats the same sequence.
int roadRandNext(uint32_t *state)
{
    uint32_t s = *state;
    s = 1103515245u * s + 12345u;
    const uint32_t hi = (s >> 16) % 2048u;
    s = 1103515245u * s + 12345u;
    const uint32_t mid = (s >> 16) % 1024u;
    s = 1103515245u * s + 12345u;
    const uint32_t lo = (s >> 16) % 1024u;
    *state = s;
    return static_cast<int>(((hi << 10 | mid) << 10) ^ lo);
}

// In each array entry 0 is the base coordinate and entry 1 the direction. Returns 0 with the
// crossing of the infinite lines; t and u are not limited to a range. For nearly parallel lines it
// returns 2 for like directions, 3 for opposite ones and 4 when no axis has both components above
// the tolerance, and writes no output.
int roadIntersectLines(const double x1[2], const double y1[2], const double x2[2],
                       const double y2[2], double point[2], double *t, double *u)
{
    const double dx1 = x1[1], dy1 = y1[1], dx2 = x2[1], dy2 = y2[1];
    const double D = dy1 * dx2 - dx1 * dy2;
    // D is the cross product of the directions, so the limit depends on their lengths; for unit
    // vectors it is the sine of the angle between them.
    if (std::fabs(D) < 0.001) {
        if (std::fabs(dx1) > kTol && std::fabs(dx2) > kTol)
            return dx1 * dx2 > 0.0 ? 2 : 3;
        if (std::fabs(dy1) > kTol && std::fabs(dy2) > kTol)
            return dy1 * dy2 > 0.0 ? 2 : 3;
        return 4;
    }
    // Cramer's rule on x1 + t*dx1 = x2 + u*dx2, y1 + t*dy1 = y2 + u*dy2.
    const double tt = ((x1[0] - x2[0]) * dy2 + dx2 * (y2[0] - y1[0])) / D;
    const double uu = ((x1[0] - x2[0]) * dy1 + dx1 * (y2[0] - y1[0])) / D;
    if (point) {
        point[0] = x1[0] + tt * dx1;
        point[1] = y1[0] + tt * dy1;
    }
    if (t)
        *t = tt;
    if (u)
        *u = uu;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Roots
// ---------------------------------------------------------------------------------------------

int roadQuadRoots(const double c[3], double roots[2])
{
    // A vanishing square term reports no roots even if a linear term remains; callers that can
    // meet a straight line must solve it themselves, as roadIntersectLineCubic does.
    if (std::fabs(c[2]) < kTol)
        return 0;
    const double disc = c[1] * c[1] - 4.0 * c[0] * c[2];
    // A nearly zero discriminant counts as one double root, even if rounding made it slightly
    // negative. This test must therefore precede the one for negative values.
    if (std::fabs(disc) < kTol) {
        roots[0] = -c[1] / (2.0 * c[2]);
        return 1;
    }
    if (disc < 0.0)
        return 0;
    const double sq = std::sqrt(disc);
    roots[0] = (-c[1] - sq) / (2.0 * c[2]);
    roots[1] = (sq - c[1]) / (2.0 * c[2]);
    return 2;
}

// Returns the number of roots to read, but roots needs room for three, since some branches fill
// entries beyond that number. A cubic term below the tolerance hands the lower three coefficients
// to roadQuadRoots.
int roadCubicRoots(const double c[4], double roots[3])
{
    if (std::fabs(c[3]) < kTol)
        return roadQuadRoots(c, roots);

    // Dividing by c[3] and substituting x = t - e removes the square term and leaves t^3 + p*t +
    // q. The sign of g then tells the cases apart, and subtracting e turns the roots back to x.
    const double A = c[2] / c[3], B = c[1] / c[3], C = c[0] / c[3];
    const double e = A / 3.0;
    const double p = B - A * e;
    const double q = C - B * e + 2.0 * e * e * e;
    const double g = q * q / 4.0 + p * p * p / 27.0;

    // One real root by Cardano's formula (for g >= 0).
    auto cardano = [&](double gg) {
        const double sg = std::sqrt(std::max(gg, 0.0));
        const double U = std::cbrt(-q / 2.0 + sg);
        const double V = std::cbrt(-q / 2.0 - sg);
        return std::pair<double, double>(U, V);
    };

    // Three distinct real roots, found by trigonometry because Cardano's formula would need
    // complex numbers. For -6 + 11x - 6x^2 + x^3, p = -1 and q = 0, so phi is 30 degrees and the
    // roots come out as 3, 2, 1.
    if (g < -kTol) {
        // g < 0 needs p < 0; rounding may still push the cosine a hair beyond 1.
        const double arg = std::clamp(std::sqrt(-27.0 / (p * p * p)) * (-q / 2.0), -1.0, 1.0);
        const double phi = std::acos(arg) / 3.0;
        const double m = 2.0 * std::sqrt(-p / 3.0);
        roots[0] = m * std::cos(phi) - e;
        roots[1] = -m * std::cos(phi + std::numbers::pi / 3.0) - e;
        roots[2] = -m * std::cos(phi - std::numbers::pi / 3.0) - e;
        return 3;
    }
    if (g >= kTol) {
        const auto [U, V] = cardano(g);
        roots[0] = U + V - e;
        if (std::fabs(U - V) > kTol)
            return 1;
        roots[1] = roots[2] = -(U + V) / 2.0 - e;
        return 3;
    }
    // With g and q both near zero p is small as well, and the three roots fall together at -e; it
    // is reported once.
    if (std::fabs(q) < kTol) {
        roots[0] = roots[1] = roots[2] = -e;
        return 1;
    }
    if (std::fabs(p) < kTol) {
        // A double root needs |q| = 2(|p|/3)^1.5, far below 1e-9 here: t^3 + q is left, with a
        // single real root (the double-root formula would divide by p).
        const auto [U, V] = cardano(g);
        roots[0] = U + V - e;
        return 1;
    }
    // One simple and one double root, the double one reported once. For x^3 - 3x + 2, p = -3 and q
    // = 2 give the simple root -2 and the double root 1.
    roots[0] = 3.0 * q / p - e;
    roots[1] = roots[2] = -3.0 * q / (2.0 * p) - e;
    return 2;
}

// Crosses a straight line (lx, ly) with a cubic piece, keeping t and u inside their closed ranges.
// Returns 0 with the crossing, or -1 with the outputs untouched; the optional outputs may be null.
// A line with square or cubic terms is refused.
int roadIntersectLineCubic(const double lx[4], const double ly[4], const double trange[2],
                           const double cx[4], const double cy[4], const double urange[2],
                           double point[2], double *t, double *u)
{
    auto isLinear = [](const double p[4]) {
        return std::fabs(p[2]) < kTol && std::fabs(p[3]) < kTol;
    };
    if (!isLinear(lx) || !isLinear(ly))
        return -1;
    const double x0 = lx[0], dx = lx[1], y0 = ly[0], dy = ly[1];
    const double t0 = trange[0], t1 = trange[1], u0 = urange[0], u1 = urange[1];

    // Two straight pieces go through roadIntersectLines, and its parallel codes become -1, also
    // when the pieces overlap.
    if (isLinear(cx) && isLinear(cy)) {
        double pt[2], tt, uu;
        const double l1x[2] = {x0, dx}, l1y[2] = {y0, dy};
        const double l2x[2] = {cx[0], cx[1]}, l2y[2] = {cy[0], cy[1]};
        if (roadIntersectLines(l1x, l1y, l2x, l2y, pt, &tt, &uu) != 0)
            return -1;
        if (!(tt >= t0 && tt <= t1 && uu >= u0 && uu <= u1))
            return -1;
        if (point) {
            point[0] = pt[0];
            point[1] = pt[1];
        }
        if (t)
            *t = tt;
        if (u)
            *u = uu;
        return 0;
    }

    // The curve point lies on the line: one polynomial in u.
    double f[4];
    // Dividing by a direction component that is not near zero gives the slope r. A vertical line
    // has no dy / dx, so the roles of x and y are swapped for it.
    const bool byX = std::fabs(dx) >= kTol;
    const bool byY = !byX && std::fabs(dy) >= kTol;
    if (byX) {
        const double r = dy / dx;
        for (int i = 0; i < 4; i++)
            f[i] = cy[i] - r * cx[i];
        // Adds the line's own offset, so that f(u) is the curve's y less the line's y at the same
        // x. For a line along the x axis f is simply cy.
        f[0] += -y0 + r * x0;
    } else if (byY) {
        const double r = dx / dy;
        for (int i = 0; i < 4; i++)
            f[i] = cx[i] - r * cy[i];
        f[0] += -x0 + r * y0;
    } else {
        for (int i = 0; i < 4; i++)
            f[i] = cx[i];
        f[0] -= x0;
    }

    double roots[3];
    int count;
    if (std::fabs(f[3]) < kTol) {
        // A curve can be cubic in x and y and still leave a polynomial of lower degree here, when
        // the higher terms cancel along the line. If f vanishes altogether the curve runs within
        // the line, and roadQuadRoots finds no root, so the result is -1.
        if (std::fabs(f[2]) < kTol && std::fabs(f[1]) >= kTol) {
            // Linear in u: the quadratic rule alone would report no crossing.
            roots[0] = -f[0] / f[1];
            count = 1;
        } else {
            count = roadQuadRoots(f, roots);
        }
        if (count == 0 || (count == 1 && !(roots[0] >= u0 && roots[0] <= u1)))
            return -1;
    } else {
        count = roadCubicRoots(f, roots);
        if (count == 0)
            return -1;
    }

    bool found = false;
    double bestT = 0.0, bestU = 0.0, bestP[2] = {0.0, 0.0};
    for (int k = 0; k < count; k++) {
        const double uu = roots[k];
        if (!(uu >= u0 && uu <= u1))
            continue;
        const double px = polyValue(cx, uu), py = polyValue(cy, uu);
        double tt;
        if (!byX && !byY) {
            // The line is a point: the first root in range decides alone.
            if (std::fabs(px - x0) > kTol || std::fabs(py - y0) > kTol)
                return -1;
            found = true;
            bestT = 0.0;
            bestU = uu;
            bestP[0] = px;
            bestP[1] = py;
            break;
        }
        // Recovers t from the same coordinate that was divided by above, the one whose direction
        // component is known not to be near zero.
        tt = byX ? (px - x0) / dx : (py - y0) / dy;
        if (!(tt >= t0 && tt <= t1))
            continue;
        // Among several crossings the one with the smallest |t| wins, the nearest to the line's
        // base point and not the first along the curve. With the x axis as line and the curve x =
        // u, y = 2 - 3u + u^2, the roots 1 and 2 give t = 1 and t = 2, and t = 1 is kept.
        if (!found || std::fabs(tt) < std::fabs(bestT)) {
            found = true;
            bestT = tt;
            bestU = uu;
            bestP[0] = px;
            bestP[1] = py;
        }
    }
    if (!found)
        return -1;
    if (point) {
        point[0] = bestP[0];
        point[1] = bestP[1];
    }
    if (t)
        *t = bestT;
    if (u)
        *u = bestU;
    return 0;
}
