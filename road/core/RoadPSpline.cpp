// Parametric splines of the road library: builders, parameterisation, evaluation, projection
// and sampling, for plane curves (tRoadPSpline) and space curves (tRoadPSpline3).
//
// The plane and space members differ only in the number of coordinates and in two details of
// the chord correction (the plane one knows closed lists and skips the end factor of a
// vanishing turn), so both are built from the same templates over the coordinate count.
// Each coordinate is an ordinary cubic spline over the shared parameter values: the factor of
// the tridiagonal or pentadiagonal system depends on those values only and is computed once.
#include "road/core/RoadPSpline.h"

#include "road/core/RoadSpline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

namespace {

constexpr int kSplineErr = -50;
constexpr double kTol = 1e-9;

// Not-a-number and the infinities fail every comparison below that is written negated.
using Vec = std::array<double, 3>;

double dot(const Vec &a, const Vec &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec add(const Vec &a, const Vec &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec scaled(const Vec &a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
Vec cross(const Vec &a, const Vec &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double polyValue(const double p[4], double u) { return p[0] + u * (p[1] + u * (p[2] + u * p[3])); }
double polySlope(const double p[4], double u) { return p[1] + u * (2.0 * p[2] + 3.0 * p[3] * u); }
double polyCurv(const double p[4], double u) { return 2.0 * p[2] + 6.0 * p[3] * u; }

template <int D> struct Record;
template <> struct Record<2> {
    using Type = tRoadPSpline;
};
template <> struct Record<3> {
    using Type = tRoadPSpline3;
};
template <int D> using RecordT = typename Record<D>::Type;

template <int D> std::array<double (*)[4], D> rowsOf(const RecordT<D> &r)
{
    if constexpr (D == 2)
        return {r.x.get(), r.y.get()};
    else
        return {r.x.get(), r.y.get(), r.z.get()};
}

template <int D> std::unique_ptr<RecordT<D>> allocRecord(int n, bool zeroed)
{
    auto r = std::make_unique<RecordT<D>>();
    const auto un = static_cast<size_t>(n);
    r->count = n;
    auto rows = [&] {
        return zeroed ? std::make_unique<double[][4]>(un)
                      : std::make_unique_for_overwrite<double[][4]>(un);
    };
    r->s = zeroed ? std::make_unique<double[]>(un) : std::make_unique_for_overwrite<double[]>(un);
    r->x = rows();
    r->y = rows();
    if constexpr (D == 3)
        r->z = rows();
    return r;
}

// ---------------------------------------------------------------------------------------------
// Parameterisation
// ---------------------------------------------------------------------------------------------

// phi/sin(phi) for the angle phi between a and b: the ratio of a circular arc to its chord.
double turnFactor(const Vec &a, const Vec &b, bool plane)
{
    const double ab = dot(a, b);
    const double q = ab * ab / (dot(a, a) * dot(b, b));
    if (plane ? std::fabs(q - 1.0) <= kTol : q >= 1.0)
        return 1.0;
    const double sigma = std::sqrt(1.0 - q);
    const double phi = ab >= 0.0 ? std::asin(sigma) : std::numbers::pi - std::asin(sigma);
    return phi / sigma;
}

// coord[k] is the k-th coordinate array (dims of them).
int chordParams(int n, const double *const *coord, int dims, bool plane, int mode, double *s)
{
    if (n < 2 || n > ROAD_SPLINE_MAX_POINTS || !s)
        return -1;
    for (int k = 0; k < dims; k++)
        if (!coord[k])
            return -1;
    try {
        // chord[i+1] is the chord from point i to i+1; chord[0] and chord[n] are the extra
        // chords before the first and after the last point.
        std::vector<Vec> chord(static_cast<size_t>(n) + 1, Vec{});
        s[0] = 0.0;
        for (int i = 0; i < n - 1; i++) {
            Vec &d = chord[i + 1];
            for (int k = 0; k < dims; k++)
                d[k] = coord[k][i + 1] - coord[k][i];
            const double len = std::sqrt(dot(d, d));
            if (!(len >= kTol))
                return -1;
            s[i + 1] = s[i] + len;
        }
        if ((mode != 1 && mode != 3) || n < 3)
            return 0;

        bool closed = plane;
        for (int k = 0; k < dims && closed; k++)
            closed = std::fabs(coord[k][n - 1] - coord[k][0]) <= kTol;
        if (closed) {
            chord[0] = chord[n - 1];
            chord[n] = chord[1];
        } else {
            // Mirror images of the second and the last but one chord about their neighbours.
            auto mirror = [](const Vec &axis, const Vec &v) {
                return add(scaled(axis, 2.0 * dot(axis, v) / dot(axis, axis)), scaled(v, -1.0));
            };
            chord[0] = mirror(chord[1], chord[2]);
            chord[n] = mirror(chord[n - 1], chord[n - 2]);
        }
        for (int i = 0; i < n - 1; i++) {
            const Vec &prev = chord[i], &cur = chord[i + 1], &next = chord[i + 2];
            const double fStart = turnFactor(prev, add(prev, cur), plane);
            const Vec curNext = add(cur, next);
            const double fEnd = plane && dot(curNext, curNext) * dot(next, next) < kTol
                                    ? 1.0
                                    : turnFactor(next, curNext, plane);
            const double len = std::sqrt(dot(cur, cur)) * 0.5 * (fStart + fEnd);
            if (std::isnan(len))
                return -1;
            s[i + 1] = s[i] + len;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

constexpr double kMaxArcSpan = 1e8; // m

int arcLengthParam(int n, const double *end, double *s, double (*const *rows)[4], int dims)
{
    if (n < 2 || n > ROAD_SPLINE_MAX_POINTS || !s)
        return -1;
    for (int k = 0; k < dims; k++)
        if (!rows[k])
            return -1;
    double oldStart = s[0];
    for (int i = 0; i < n - 1; i++) {
        const double oldEnd = s[i + 1];
        const double l = oldEnd - oldStart;
        // A span beyond 100,000 km is no road; its polyline would not finish in useful time.
        if (!(l >= 0.0) || !(l <= kMaxArcSpan))
            return -1;
        // Polyline of four chords per parameter unit along the interval.
        const auto chords = static_cast<long long>(4.0 * l);
        double m = l;
        if (chords > 0) {
            m = 0.0;
            Vec prev{};
            for (int k = 0; k < dims; k++)
                prev[k] = rows[k][i][0];
            for (long long j = 1; j <= chords; j++) {
                const double u = static_cast<double>(j) * l / static_cast<double>(chords);
                Vec p{};
                for (int k = 0; k < dims; k++)
                    p[k] = polyValue(rows[k][i], u);
                const Vec d = add(p, scaled(prev, -1.0));
                m += std::sqrt(dot(d, d));
                prev = p;
            }
        }
        if (std::fabs(m - l) > kTol) {
            const double r = m / l;
            for (int k = 0; k < dims; k++) {
                rows[k][i][1] /= r;
                rows[k][i][2] /= r * r;
                rows[k][i][3] /= r * r * r;
            }
        }
        Vec chord{};
        for (int k = 0; k < dims; k++)
            chord[k] = (i + 1 < n - 1 ? rows[k][i + 1][0] : end[k]) - rows[k][i][0];
        if (m > 250.0 * std::sqrt(dot(chord, chord)) || !(m >= 0.0))
            return -1;
        s[i + 1] = s[i] + m;
        oldStart = oldEnd;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Builder
// ---------------------------------------------------------------------------------------------

Vec unitDirection(const double *dir, int dims)
{
    Vec v{};
    if (!dir)
        return v;
    for (int k = 0; k < dims; k++)
        v[k] = dir[k];
    const double len = std::sqrt(dot(v, v));
    if (!(len > 0.0) || !std::isfinite(len))
        return Vec{};
    for (int k = 0; k < dims; k++)
        v[k] /= len;
    return v;
}

template <int D>
RecordT<D> *psplineNew(int n, const double (*points)[D], const double *params, int type,
                       int mode, const double *weights, const double *dir0, const double *dir1)
{
    try {
        if (!points) {
            if (n < 0 || n > ROAD_SPLINE_MAX_POINTS)
                return nullptr;
            return allocRecord<D>(n, true).release();
        }
        if (n < 3 || n > ROAD_SPLINE_MAX_POINTS)
            return nullptr;
        // Types 1, 3, 4 and 5 have no end equations; 9, 10 and above define no spline (left
        // through, a type above 10 would hand out a record without coefficients).
        const bool smooth = type >= ROAD_SPLINE_SMOOTH_NATURAL && type <= ROAD_SPLINE_SMOOTH_CURV;
        if (type != ROAD_SPLINE_NATURAL && type != ROAD_SPLINE_SLOPES && !smooth)
            return nullptr;
        if (smooth && (n < 5 || !weights))
            return nullptr;
        for (int i = 0; i < n - 1; i++) {
            bool same = true;
            for (int k = 0; k < D && same; k++)
                same = std::fabs(points[i + 1][k] - points[i][k]) <= kTol;
            if (same)
                return nullptr;
        }

        auto rec = allocRecord<D>(n, false);
        const auto un = static_cast<size_t>(n);
        std::vector<double> coord(D * un);
        std::array<const double *, D> cols{};
        for (int k = 0; k < D; k++) {
            double *col = coord.data() + k * un;
            for (int i = 0; i < n; i++)
                col[i] = points[i][k];
            cols[k] = col;
        }

        double *s = rec->s.get();
        if (params) {
            for (int i = 0; i < n; i++)
                s[i] = params[i];
        } else {
            // The space builder takes the plane projection's chords in modes 2 and 3.
            const int dims = D == 3 && (mode == 2 || mode == 3) ? 2 : D;
            if (chordParams(n, cols.data(), dims, D == 2, mode, s) != 0)
                return nullptr;
        }

        const Vec e0 = unitDirection(dir0, D);
        const Vec e1 = unitDirection(dir1, D);
        const auto rows = rowsOf<D>(*rec);
        std::vector<double> c(un);
        if (!smooth) {
            std::vector<double> work(3 * un);
            double *h = work.data(), *diag = h + un, *ratio = diag + un;
            if (roadSplineTriFactor(type, s, h, diag, ratio, n) != 0)
                return nullptr;
            for (int k = 0; k < D; k++) {
                const bool slopes = type == ROAD_SPLINE_SLOPES;
                if (roadSplineTriSolve(type, rows[k], cols[k], c.data(), h, diag, ratio,
                                       slopes ? e0[k] : 0.0, slopes ? e1[k] : 0.0, n) != 0)
                    return nullptr;
            }
        } else {
            tRoadSmoothFactor f;
            if (roadSmoothSplineFactor(type, s, weights, &f, n) != 0)
                return nullptr;
            const bool ends = type != ROAD_SPLINE_SMOOTH_NATURAL;
            for (int k = 0; k < D; k++)
                if (roadSmoothSplineSolveType(type, rows[k], cols[k], c.data(), weights, &f,
                                              ends ? e0[k] : 0.0, ends ? e1[k] : 0.0, n) != 0)
                    return nullptr;
        }

        if (!params && (mode == 4 || mode == 5)) {
            if (arcLengthParam(n, points[n - 1], s, rows.data(), D) != 0)
                return nullptr;
        }
        return rec.release();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Evaluation helpers shared by both records
// ---------------------------------------------------------------------------------------------

template <int D> int findInterval(const RecordT<D> *r, double s)
{
    if (!r || !r->s || !r->x || r->count < 2)
        return kSplineErr;
    return roadSplineFindInterval(r->s.get(), r->count, s);
}

struct Local {
    Vec p{}, v{}, a{}; // point, first and second derivative
};

template <int D> Local localAt(const RecordT<D> &r, int i, double u, double uDeriv)
{
    Local l;
    const auto rows = rowsOf<D>(r);
    for (int k = 0; k < D; k++) {
        l.p[k] = polyValue(rows[k][i], u);
        l.v[k] = polySlope(rows[k][i], uDeriv);
        l.a[k] = polyCurv(rows[k][i], uDeriv);
    }
    return l;
}

template <int D> void store(const Vec &v, double *out)
{
    if (out)
        for (int k = 0; k < D; k++)
            out[k] = v[k];
}

template <int D> int getLocal(const RecordT<D> *r, double s, double *u, double *const *rowsOut)
{
    const int i = findInterval<D>(r, s);
    if (i < 0)
        return i;
    if (u)
        *u = s - r->s[i];
    const auto rows = rowsOf<D>(*r);
    for (int k = 0; k < D; k++)
        if (rowsOut[k])
            for (int q = 0; q < 4; q++)
                rowsOut[k][q] = rows[k][i][q];
    return i;
}

// Plane: unit normal towards the centre (the left normal on a straight) and unsigned
// curvature. Space: principal normal (zero on a straight) and curvature.
template <int D> void curvatureOf(const Local &l, Vec &normal, double &kappa)
{
    normal = Vec{};
    kappa = 0.0;
    const double speed = std::sqrt(dot(l.v, l.v));
    if (!(speed > 0.0))
        return;
    if constexpr (D == 2) {
        const double turn = l.v[0] * l.a[1] - l.v[1] * l.a[0];
        kappa = std::fabs(turn) / (speed * speed * speed);
        const double sign = turn < 0.0 ? -1.0 : 1.0;
        normal = {-l.v[1] * sign / speed, l.v[0] * sign / speed, 0.0};
    } else {
        const Vec va = cross(l.v, l.a);
        const double lva = std::sqrt(dot(va, va));
        kappa = lva / (speed * speed * speed);
        const Vec pn = cross(va, l.v);
        const double lpn = std::sqrt(dot(pn, pn));
        if (lpn > 0.0)
            normal = scaled(pn, 1.0 / lpn);
    }
}

template <int D> int curvatureAt(const RecordT<D> *r, double s, double *normal, double *kappa)
{
    const int i = findInterval<D>(r, s);
    if (i < 0)
        return i;
    const double u = s - r->s[i];
    Vec nv;
    double k;
    curvatureOf<D>(localAt<D>(*r, i, u, u), nv, k);
    store<D>(nv, normal);
    if (kappa)
        *kappa = k;
    return i;
}

// Samples are bounded like point lists, so that a tiny step cannot ask for a huge array or an
// endless walk.
constexpr double kMaxSamples = ROAD_SPLINE_MAX_POINTS;

template <int D>
int findCurvature(const RecordT<D> *r, double step, double limit, double *normal,
                  double *curvature, int *index)
{
    if (!r || !r->s || r->count < 2 || !(step > 0.0))
        return kSplineErr;
    const double len = r->s[r->count - 1];
    if (!(len / step <= kMaxSamples))
        return kSplineErr;
    for (long long k = 0;; k++) {
        const double s = static_cast<double>(k) * step;
        if (!(s < len))
            return 0;
        double nv[3], kappa;
        const int i = curvatureAt<D>(r, s, nv, &kappa);
        if (i < 0)
            return kSplineErr;
        if (kappa > limit) {
            for (int q = 0; q < D && normal; q++)
                normal[q] = nv[q];
            if (curvature)
                *curvature = kappa;
            if (index)
                *index = i;
            return 1;
        }
    }
}

template <int D> bool pointAt(const RecordT<D> &r, double s, double *out)
{
    const int i = findInterval<D>(&r, s);
    if (i < 0)
        return false;
    const auto rows = rowsOf<D>(r);
    for (int k = 0; k < D; k++)
        out[k] = polyValue(rows[k][i], s - r.s[i]);
    return true;
}

template <int D> int sample(const RecordT<D> *r, int count, double (*points)[D])
{
    if (!r || !r->s || r->count < 2 || count < 1 || !points)
        return kSplineErr;
    const double len = r->s[r->count - 1];
    for (int k = 0; k < count - 1; k++)
        if (!pointAt<D>(*r, k * len / (count + 1), points[k]))
            return kSplineErr;
    return pointAt<D>(*r, len, points[count - 1]) ? 0 : kSplineErr;
}

template <int D> int sampleAt(const RecordT<D> &r, int count, double (*pts)[D], auto sAt)
{
    for (int k = 0; k < count; k++)
        if (!pointAt<D>(r, sAt(k), pts[k]))
            return kSplineErr;
    return 0;
}

template <int D> double (*allocSamples(int count))[D]
{
    return static_cast<double(*)[D]>(std::malloc(static_cast<size_t>(count) * sizeof(double[D])));
}

template <int D> int deleteRecord(RecordT<D> **r)
{
    if (!r || !*r)
        return 1;
    std::unique_ptr<RecordT<D>> owned(*r);
    *r = nullptr;
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Plane members
// ---------------------------------------------------------------------------------------------

int roadPSplineChordParams(int n, const double *x, const double *y, int mode, double *s)
{
    const double *coord[2] = {x, y};
    return chordParams(n, coord, 2, true, mode, s);
}

int roadPSpline3ChordParams(int n, const double *x, const double *y, const double *z, int mode,
                            double *s)
{
    const double *coord[3] = {x, y, z};
    return chordParams(n, coord, 3, false, mode, s);
}

int roadPSplineArcLengthParam(int n, double ex, double ey, double ez, double *s,
                              double (*x)[4], double (*y)[4], double (*z)[4])
{
    const double end[3] = {ex, ey, ez};
    double (*rows[3])[4] = {x, y, z};
    return arcLengthParam(n, end, s, rows, z ? 3 : 2);
}

tRoadPSpline *roadPSplineNew(int n, const double (*points)[2], const double *params, int type,
                             int mode, const double *weights, const double *dir0,
                             const double *dir1)
{
    return psplineNew<2>(n, points, params, type, mode, weights, dir0, dir1);
}

tRoadPSpline *roadPSplineFit(int n, const double (*points)[2], int type, int mode,
                             const double *weights, const double *dir0, const double *dir1)
{
    if (!points)
        return nullptr;
    return psplineNew<2>(n, points, nullptr, type, mode, weights, dir0, dir1);
}

int roadPSplineDelete(tRoadPSpline **spline) { return deleteRecord<2>(spline); }

double *roadSplineArcParams(int n, const double (*points)[2], double factor, int mode,
                            const double *dir0, const double *dir1)
{
    if (!points || n < 2 || n > ROAD_SPLINE_MAX_POINTS)
        return nullptr;
    auto *out = static_cast<double *>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
    if (!out)
        return nullptr;
    if (n == 2) {
        out[0] = 0.0;
        out[1] = std::hypot(points[1][0] - points[0][0], points[1][1] - points[0][1]);
        return out;
    }
    const bool smooth = n > 4 && factor > 0.0;
    double *w = smooth ? roadSplineWeights(n, factor) : nullptr;
    tRoadPSpline *fit = nullptr;
    if (!smooth || w)
        fit = roadPSplineFit(n, points, smooth ? ROAD_SPLINE_SMOOTH_SLOPES : ROAD_SPLINE_SLOPES,
                             mode, w, dir0, dir1);
    std::free(w);
    if (!fit) {
        std::free(out);
        return nullptr;
    }
    for (int i = 0; i < n; i++)
        out[i] = fit->s[i];
    roadPSplineDelete(&fit);
    return out;
}

double roadPSplineGetLength(const tRoadPSpline *spline)
{
    if (!spline || !spline->s || spline->count < 1)
        return kSplineErr;
    return spline->s[spline->count - 1];
}

int roadPSplineGetCount(const tRoadPSpline *spline)
{
    return spline ? spline->count : kSplineErr;
}

int roadPSplineSetSeg(tRoadPSpline *spline, int i, double s, const double xrow[4],
                      const double yrow[4])
{
    if (!spline || !spline->s || i < 0 || i >= spline->count || !xrow || !yrow)
        return kSplineErr;
    spline->s[i] = s;
    for (int q = 0; q < 4; q++) {
        spline->x[i][q] = xrow[q];
        spline->y[i][q] = yrow[q];
    }
    return i;
}

int roadPSplineGetSeg(const tRoadPSpline *spline, int i, double *s, double xrow[4],
                      double yrow[4])
{
    if (!spline || !spline->s || i < 0 || i >= spline->count)
        return kSplineErr;
    if (s)
        *s = spline->s[i];
    for (int q = 0; q < 4; q++) {
        if (xrow)
            xrow[q] = spline->x[i][q];
        if (yrow)
            yrow[q] = spline->y[i][q];
    }
    return i;
}

int roadPSplineEval(const tRoadPSpline *spline, double s, double point[2], double tangent[2])
{
    const int i = findInterval<2>(spline, s);
    if (i < 0)
        return i;
    const double u = s - spline->s[i];
    // At the very ends the derivative is taken just inside, where a clamped end with a zero
    // direction still has a direction.
    double uDeriv = u;
    if (std::fabs(s - spline->s[spline->count - 1]) <= kTol)
        uDeriv -= 1e-5;
    else if (std::fabs(s) < kTol)
        uDeriv += 1e-5;
    const Local l = localAt<2>(*spline, i, u, uDeriv);
    store<2>(l.p, point);
    if (tangent) {
        const double len = std::hypot(l.v[0], l.v[1]);
        const double f = len < kTol ? len : 1.0 / len;
        tangent[0] = l.v[0] * f;
        tangent[1] = l.v[1] * f;
    }
    return i;
}

int roadPSplineGetLocal(const tRoadPSpline *spline, double s, double *u, double xrow[4],
                        double yrow[4])
{
    double *const rows[2] = {xrow, yrow};
    return getLocal<2>(spline, s, u, rows);
}

int roadPSplineEvalExt(const tRoadPSpline *spline, double s, double point[2],
                       double derivative[2], int normalise, double *curvature)
{
    const int i = findInterval<2>(spline, s);
    if (i < 0)
        return i;
    const double u = s - spline->s[i];
    const Local l = localAt<2>(*spline, i, u, u);
    store<2>(l.p, point);
    const double speed = std::hypot(l.v[0], l.v[1]);
    if (derivative) {
        const double f = normalise && speed > 0.0 ? 1.0 / speed : 1.0;
        derivative[0] = l.v[0] * f;
        derivative[1] = l.v[1] * f;
    }
    if (curvature)
        *curvature = speed > 0.0
                         ? (l.v[0] * l.a[1] - l.v[1] * l.a[0]) / (speed * speed * speed)
                         : 0.0;
    return i;
}

int roadPSplineCurvature(const tRoadPSpline *spline, double s, double normal[2],
                         double *curvature)
{
    return curvatureAt<2>(spline, s, normal, curvature);
}

int roadPSplineSegTangent(const tRoadPSpline *spline, int i, double tangent[2])
{
    if (!spline || !spline->x || i < 0 || i > spline->count - 2)
        return -1;
    const double bx = spline->x[i][1], by = spline->y[i][1];
    const double len = std::hypot(bx, by);
    if (!(len >= kTol))
        return -1;
    if (tangent) {
        tangent[0] = bx / len;
        tangent[1] = by / len;
    }
    return 0;
}

int roadPSplineSegCurvature(const tRoadPSpline *spline, int i, double normal[2],
                            double *curvature)
{
    if (!spline || !spline->x || i < 0 || i > spline->count - 2)
        return -1;
    const Local l = localAt<2>(*spline, i, 0.0, 0.0);
    if (!(std::hypot(l.v[0], l.v[1]) >= kTol))
        return -1;
    Vec nv;
    double k;
    curvatureOf<2>(l, nv, k);
    store<2>(nv, normal);
    if (curvature)
        *curvature = k;
    return 0;
}

int roadPSplineFindCurvature(const tRoadPSpline *spline, double step, double limit,
                             double normal[2], double *curvature, int *index)
{
    return findCurvature<2>(spline, step, limit, normal, curvature, index);
}

namespace {

// Foot point in one interval: u in [0, L] with (P(u) - Q).P'(u) = 0, or false.
bool footPoint(const tRoadPSpline &r, int i, const double q[2], double u, double &foot)
{
    const double L = r.s[i + 1] - r.s[i];
    auto g = [&](double v, double *dg) {
        const Local l = localAt<2>(r, i, v, v);
        const double dx = l.p[0] - q[0], dy = l.p[1] - q[1];
        if (dg)
            *dg = l.v[0] * l.v[0] + l.v[1] * l.v[1] + dx * l.a[0] + dy * l.a[1];
        return dx * l.v[0] + dy * l.v[1];
    };
    if (std::fabs(g(0.0, nullptr)) <= kTol) {
        foot = 0.0;
        return true;
    }
    if (std::fabs(g(L, nullptr)) <= kTol) {
        foot = L;
        return true;
    }
    int outside = 0;
    for (int it = 0; it < 15; it++) {
        double dg;
        const double gv = g(u, &dg);
        if (!(dg != 0.0))
            return false;
        u -= gv / dg;
        if (!std::isfinite(u))
            return false;
        if (u >= -kTol && u <= L + kTol) {
            if (std::fabs(g(u, nullptr)) < 1e-6) {
                foot = std::clamp(u, 0.0, L);
                return true;
            }
        } else {
            if (++outside == 8)
                return false;
            u = std::clamp(u, -0.01, L + 0.01);
        }
    }
    return false;
}

} // namespace

int roadPSplineProject(const tRoadPSpline *spline, int direction, double sStart,
                       const double q[2], double st[2])
{
    const int first = findInterval<2>(spline, sStart);
    if (first < 0 || !q)
        return kSplineErr;
    const bool forwards = direction == 1;
    const int n = spline->count;
    for (int i = first; i >= 0 && i <= n - 2; i += forwards ? 1 : -1) {
        const double L = spline->s[i + 1] - spline->s[i];
        const double u0 = i == first ? sStart - spline->s[i] : (forwards ? 0.05 : 0.95) * L;
        double u;
        if (!footPoint(*spline, i, q, u0, u))
            continue;
        const double s = spline->s[i] + u;
        // Intervals are visited in order, so the first acceptable foot point is the nearest.
        if (forwards ? s < sStart - kTol : s > sStart + kTol)
            continue;
        const Local l = localAt<2>(*spline, i, u, u);
        const double ax = std::fabs(l.v[0]), ay = std::fabs(l.v[1]);
        if (ax < kTol && ay < kTol)
            continue;
        const double speed = std::hypot(l.v[0], l.v[1]);
        const double t = ax >= ay ? speed * (q[1] - l.p[1]) / l.v[0]
                                  : speed * (q[0] - l.p[0]) / -l.v[1];
        if (st) {
            st[0] = s;
            st[1] = t;
        }
        return 0;
    }
    return -1;
}

int roadPSplineSampleStep(const tRoadPSpline *spline, double step, int *count,
                          double (**points)[2])
{
    if (!spline || !spline->s || spline->count < 2 || !count || !points)
        return kSplineErr;
    const double len = spline->s[spline->count - 1];
    const double c = std::trunc(len / step) + 1.0;
    if (!(step > 0.0) || !(c >= 1.0 && c <= kMaxSamples))
        return kSplineErr;
    const int nc = static_cast<int>(c);
    double(*pts)[2] = allocSamples<2>(nc);
    if (!pts)
        return -1;
    const int rc = sampleAt<2>(*spline, nc, pts,
                               [&](int k) { return nc > 1 ? k * len / (nc - 1) : 0.0; });
    if (rc != 0) {
        std::free(pts);
        return rc;
    }
    *count = nc;
    *points = pts;
    return 0;
}

int roadPSplineSample(const tRoadPSpline *spline, int count, double (*points)[2])
{
    return sample<2>(spline, count, points);
}

// ---------------------------------------------------------------------------------------------
// Space members
// ---------------------------------------------------------------------------------------------

tRoadPSpline3 *roadPSpline3New(int n, const double (*points)[3], const double *params, int type,
                               int mode, const double *weights, const double *dir0,
                               const double *dir1)
{
    return psplineNew<3>(n, points, params, type, mode, weights, dir0, dir1);
}

tRoadPSpline3 *roadPSpline3Fit(int n, const double (*points)[3], int type, int mode,
                               const double *weights, const double *dir0, const double *dir1)
{
    if (!points)
        return nullptr;
    return psplineNew<3>(n, points, nullptr, type, mode, weights, dir0, dir1);
}

int roadPSpline3Delete(tRoadPSpline3 **spline) { return deleteRecord<3>(spline); }

double roadPSpline3GetLength(const tRoadPSpline3 *spline)
{
    if (!spline || !spline->s || spline->count < 1)
        return kSplineErr;
    return spline->s[spline->count - 1];
}

int roadPSpline3GetCount(const tRoadPSpline3 *spline)
{
    return spline ? spline->count : kSplineErr;
}

int roadPSpline3Eval(const tRoadPSpline3 *spline, double s, double point[3], double tangent[3])
{
    const int i = findInterval<3>(spline, s);
    if (i < 0)
        return i;
    const double u = s - spline->s[i];
    const Local l = localAt<3>(*spline, i, u, u);
    store<3>(l.p, point);
    if (tangent) {
        const double len = std::sqrt(dot(l.v, l.v));
        store<3>(len >= kTol ? scaled(l.v, 1.0 / len) : l.v, tangent);
    }
    return i;
}

int roadPSpline3GetLocal(const tRoadPSpline3 *spline, double s, double *u, double xrow[4],
                         double yrow[4], double zrow[4])
{
    double *const rows[3] = {xrow, yrow, zrow};
    return getLocal<3>(spline, s, u, rows);
}

int roadPSpline3Curvature(const tRoadPSpline3 *spline, double s, double normal[3],
                          double *curvature)
{
    return curvatureAt<3>(spline, s, normal, curvature);
}

int roadPSpline3FindCurvature(const tRoadPSpline3 *spline, double step, double limit,
                              double normal[3], double *curvature, int *index)
{
    return findCurvature<3>(spline, step, limit, normal, curvature, index);
}

int roadPSpline3SampleStep(const tRoadPSpline3 *spline, double step, int *count,
                           double (**points)[3])
{
    if (!spline || !spline->s || spline->count < 2 || !count || !points)
        return kSplineErr;
    const double len = spline->s[spline->count - 1];
    // Points at k*step strictly before the end (by more than the s tolerance), then the end.
    const double inner = std::ceil((len - kTol) / step);
    if (!(step > 0.0) || !(inner >= 0.0 && inner + 1.0 <= kMaxSamples))
        return kSplineErr;
    const int nc = static_cast<int>(inner) + 1;
    double(*pts)[3] = allocSamples<3>(nc);
    if (!pts)
        return -1;
    const int rc = sampleAt<3>(*spline, nc, pts,
                               [&](int k) { return k == nc - 1 ? len : k * step; });
    if (rc != 0) {
        std::free(pts);
        return rc;
    }
    *count = nc;
    *points = pts;
    return 0;
}

int roadPSpline3Sample(const tRoadPSpline3 *spline, int count, double (*points)[3])
{
    return sample<3>(spline, count, points);
}
