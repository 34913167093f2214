/*
 * Internal helpers of the spline maps: the natural cubic coefficients shared by the one- and
 * two-dimensional constructors, and the interval functions picked by precision.
 */
#ifndef KS_NUMERICS_SPLINEINT_H
#define KS_NUMERICS_SPLINEINT_H

#include "numerics/SplineMap.h"
#include "numerics/numInt.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace splineint {

using numint::mdataAxisIncreasing;
using numint::nonDecreasing;

/* Tridiagonal system by forward elimination and back substitution; a pivot of exactly 0 sets the
 * whole solution to 0 (the spline then falls back to straight pieces). */
void splineSolveTridiag(const double* sub, const double* diag, const double* sup,
                        const double* rhs, double* sol, int32_t m);

/* Pieces of the natural cubic spline through N >= 2 values y with the spacings h[0 .. N-2]:
 * out[4 j .. 4 j + 3] = d, c, b, a of piece j. A zero spacing anywhere gives straight pieces, and
 * a zero-width piece is the constant y[j]. */
void splineCoeffs(const double* h, const double* y, int32_t N, double* out);

/* Spacings of an axis: 1 (one step) when the axis counts in steps, else the point distances. */
template <typename T>
std::vector<double> splineSpacings(const T* x, int32_t N, bool steps)
{
    std::vector<double> h((size_t)(N > 1 ? N - 1 : 0));
    for (int32_t j = 0; j + 1 < N; j++)
        h[(size_t)j] = steps ? 1.0 : (double)x[j + 1] - (double)x[j];
    return h;
}

/* Inverse step of an equidistant axis; 0 when the axis has no length (evaluation then stays on
 * the first piece instead of producing non-finite values). The binary form can't tell such an
 * axis from a listed one of equal points, so both take this form. */
inline double equidistInvStep(int32_t intervals, double start, double end)
{
    return start < end ? intervals / (end - start) : 0.0;
}

/* d t^3 + c t^2 + b t + a by Horner's rule. At an infinite t (x = +-inf) the highest non-zero
 * term decides: Horner's rule would give 0 * inf = NaN for a constant piece, and a map of one
 * point must give its value for every x. */
inline double cubicAt(double d, double c, double b, double a, double t)
{
    if (std::isfinite(t)) [[likely]]
        return ((d * t + c) * t + b) * t + a;
    return d != 0 ? d * t * t * t : c != 0 ? c * t * t : b != 0 ? b * t : a;
}

/* A listed axis read from a file whose points all lie on its start (and end): an axis without
 * length, which takes the equidistant form with inverse step 0. */
template <typename T>
bool listedWithoutLength(const std::vector<T>& values, double start, double end)
{
    /* Bit for bit, so that writing the map again gives the same bytes (-0 is not 0 here). */
    T s = (T)start;
    if (start != end || (double)s != start)
        return false;
    for (T v : values)
        if (std::memcmp(&v, &s, sizeof(T)) != 0)
            return false;
    return true;
}

template <typename T> struct Idx;
template <> struct Idx<float> {
    static constexpr tSplineIntervalFunc<float> equidist = SplineMap_IdxEquidist;
    static constexpr tSplineIntervalFunc<float> listed = SplineMap_IdxListed;
};
template <> struct Idx<double> {
    static constexpr tSplineIntervalFunc<double> equidist = SplineMapDbl_IdxEquidist;
    static constexpr tSplineIntervalFunc<double> listed = SplineMapDbl_IdxListed;
};

/* n empty records (format word 1) for the NewArray operations. */
template <typename Map>
Map* newArray(int32_t n)
{
    if (n <= 0)
        return nullptr;
    return new (std::nothrow) Map[(size_t)n]();
}

/* Piece index and local coordinate of x on one axis. */
struct Piece {
    int32_t i;
    double t;
};

/* The stored interval function decides; the two standard ones are inlined (and keep t in a
 * register), any other is called. */
template <typename T>
inline Piece interval(tSplineIntervalFunc<T> fn, double start, double invStep, int32_t n,
                      const T* axis, double x)
{
    double t;
    int32_t i;
    if (fn == Idx<T>::equidist) {
        i = numint::idxEquidist(start, invStep, n, x, &t);
    } else if (fn == Idx<T>::listed) {
        i = numint::idxListed(axis, n, x, &t);
    } else {
        double tFn;
        i = fn(start, invStep, n, axis, x, &tFn);
        t = tFn;
    }
    return {i, t};
}

} // namespace splineint

#endif
