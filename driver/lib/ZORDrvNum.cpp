/*
 * The driver library's numeric toolbox; see ZORDrvNum.h.
 *
 * The smoothing spline minimises sum w_i (y_i - g(x_i))^2 + integral g''(x)^2 dx over natural
 * cubic splines g (Reinsch): with c = g''/2 at the inner knots it solves the symmetric five-band
 * system (3R + Q^T V Q) c = 3 Q^T y, V = diag(6 / w), and takes the smoothed values
 * a = y - V Q c / 3.
 */
#include "driver/lib/ZORDrvNum.h"

#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvMem.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

/* Bytes of count elements of size elem, or -1 beyond the accounting's int sizes. */
int arrayBytes(long long count, long long elem)
{
    // The product is formed in long long and compared before it is narrowed. For the 11 n doubles
    // of the spline's work block, n = 24403223 gives 2147483624 bytes and passes, while one knot
    // more gives 2147483712 and yields -1.
    if (count < 0 || count * elem > INT_MAX)
        return -1;
    return (int)(count * elem);
}

// Magnitudes up to 1e-20 become exactly 0, so rounding residue is not carried along the band
// elimination. A NaN fails the comparison and is returned as it is.
double flushTiny(double v)
{
    return std::fabs(v) <= 1e-20 ? 0.0 : v;
}

/* A spacing of (nearly) zero keeps its sign and becomes 1e-20. */
double guardSpacing(double dx)
{
    // Zero of either sign is not below 0 and gives +1e-20. The callers divide by the result, so
    // the quotient becomes huge but stays defined.
    return dx < 0 ? -1e-20 : 1e-20;
}

// Common exit for a system that cannot be solved: it releases the work block and the half-built
// spline, so the caller must touch neither afterwards and only returns null. workBytes has to be
// the size of the allocation, since ZORDrv_free is given the size along with the pointer.
void splineFail(tZORDrvSpline* sp, double* work, int workBytes)
{
    ZORDrv_Log(308, "Can't generate sdc-spline!");
    ZORDrv_Log(10, "Function: ZORDrv_GenApproxSpline");
    ZORDrv_free(workBytes, work);
    ZORDrv_SplineDelete(sp);
}

}  // namespace

// All four coefficient arrays lie in one zeroed block of 4 n floats headed by a. The record starts
// with no own knots, hint 0, offsets 0 and scales 1, so that X equals x until a caller sets a
// scaling.
tZORDrvSpline* ZORDrv_SplineAlloc(int n)
{
    // This check also guarantees that the int products 4 * n below, and those in
    // ZORDrv_SplineDelete, cannot overflow.
    int bytes = arrayBytes(4LL * n, sizeof(float));
    if (n <= 0 || bytes < 0)
        return nullptr;
    auto* sp = static_cast<tZORDrvSpline*>(std::calloc(1, sizeof(tZORDrvSpline)));
    if (sp == nullptr)
        return nullptr;
    auto* coef = static_cast<float*>(ZORDrv_calloc(4 * n, sizeof(float)));
    if (coef == nullptr) {
        std::free(sp);
        return nullptr;
    }
    // n must keep this value for the life of the record, because the sizes passed to ZORDrv_free
    // are computed from it.
    sp->n = n;
    sp->a = coef;
    sp->b = coef + n;
    sp->c = coef + 2 * n;
    sp->d = coef + 3 * n;
    sp->InvDx = 1.0f;
    sp->xScale = sp->yScale = 1.0f;
    return sp;
}

// Takes null. b, c and d point into the block of a and are not released themselves. A table must
// go to ZORDrv_TableDelete instead: there x heads the common block and a points inside it.
void ZORDrv_SplineDelete(tZORDrvSpline* sp)
{
    if (sp == nullptr)
        return;
    if (sp->x != nullptr)
        ZORDrv_free(sp->n * (int)sizeof(float), sp->x);
    if (sp->a != nullptr)
        ZORDrv_free(4 * sp->n * (int)sizeof(float), sp->a);
    std::free(sp);
}

// Deep copy: the result shares no array with the source and has to be deleted on its own. The
// source needs all four coefficient arrays, which a table does not have.
tZORDrvSpline* ZORDrv_SplineCopy(const tZORDrvSpline* src)
{
    if (src == nullptr)
        return nullptr;
    tZORDrvSpline* sp = ZORDrv_SplineAlloc(src->n);
    if (sp == nullptr)
        return nullptr;
    // The record assignment overwrites the new pointers with the source's, so the address of the
    // new block is saved first and a to d are rebuilt from it.
    float* coef = sp->a;
    *sp = *src;
    sp->a = coef;
    sp->b = coef + sp->n;
    sp->c = coef + 2 * sp->n;
    sp->d = coef + 3 * sp->n;
    // Cleared before the allocation below: if that fails, ZORDrv_SplineDelete would otherwise
    // release the source's knots.
    sp->x = nullptr;
    const size_t bytes = (size_t)sp->n * sizeof(float);
    std::memcpy(sp->a, src->a, bytes);
    std::memcpy(sp->b, src->b, bytes);
    std::memcpy(sp->c, src->c, bytes);
    std::memcpy(sp->d, src->d, bytes);
    if (src->x != nullptr) {
        sp->x = static_cast<float*>(ZORDrv_malloc((int)bytes));
        if (sp->x == nullptr) {
            ZORDrv_SplineDelete(sp);
            return nullptr;
        }
        std::memcpy(sp->x, src->x, bytes);
    }
    return sp;
}

// Builds the band system, eliminates forward, substitutes back for c and derives a, b and d per
// interval. The knots are not stored: the caller either passes them at each evaluation or attaches
// an array, as ZORDrv_ApproxSplineNew does. The caller owns the result.
tZORDrvSpline* ZORDrv_GenApproxSpline(int n, const float* x, const float* y, const float* w, int flag)
{
    /* Below two knots there is no interval to fit. */
    if (n < 2 || x == nullptr || y == nullptr || w == nullptr)
        return nullptr;
    const int workBytes = arrayBytes(11LL * n, sizeof(double));
    if (workBytes < 0)
        return nullptr;
    tZORDrvSpline* sp = ZORDrv_SplineAlloc(n);
    if (sp == nullptr)
        return nullptr;
    auto* work = static_cast<double*>(ZORDrv_malloc(workBytes));
    if (work == nullptr) {
        ZORDrv_SplineDelete(sp);
        return nullptr;
    }
    // The eleven work arrays are consecutive slices of n doubles each, so one release at the end
    // or in splineFail covers them all.
    double* h = work;
    double* r = h + n;
    double* v = r + n;
    double* s = v + n;
    double* m = s + n;
    double* D = m + n;     /* band: diagonal, first and second off-diagonal, right side */
    double* E = D + n;
    double* F = E + n;
    double* R = F + n;
    double* c = R + n;
    double* a = c + n;

    sp->Equidistant = 0;
    sp->x0 = x[0];
    const double span = (double)x[0] - (double)x[n - 1];
    sp->InvDx = flag && span != 0 ? (float)(n / span) : 1.0f;

    // h keeps the true spacing, while r, its reciprocal, is replaced for coincident knots so that
    // nothing divides by 0. Knots 0, 2, 2, 3 give h = 2, 0, 1 and r = 0.5, 0.5, 1.
    for (int i = 0; i < n - 1; i++) {
        h[i] = (double)x[i + 1] - (double)x[i];
        if (std::fabs(h[i]) <= 1e-20)
            r[i] = i > 0 ? r[i - 1] : 1.0;   /* coincident knots reuse the previous spacing */
        else
            r[i] = 1.0 / h[i];
        m[i] = ((double)y[i + 1] - (double)y[i]) * r[i];
    }
    // A larger weight makes v smaller and draws the curve closer to the point: weight 500 gives
    // 0.012, weight 1000 gives 0.006.
    for (int i = 0; i < n; i++)
        v[i] = 6.0 / (double)w[i];
    // The end entries are set because the loop for the smoothed values reads s at every knot; c is
    // 0 there, so they contribute nothing.
    s[0] = s[n - 1] = 0;
    for (int i = 1; i < n - 1; i++)
        s[i] = r[i - 1] + r[i];

    // With n = 2 there are no unknowns: the loops over M do not run, c stays 0 and the result is
    // the straight line through both points.
    const int M = n - 2;   /* unknowns c_1 .. c_{n-2} at band rows 0 .. M-1 */
    // Row k belongs to knot k + 1. E and F couple it to the next two rows and are 0 where those do
    // not exist. With spacing 1 and all weights 500, an inner row has D = 4.072, E = 0.952 and F =
    // 0.012. Points on a straight line give R = 0 and hence no curvature.
    for (int k = 0; k < M; k++) {
        const int i = k + 1;
        D[k] = 2 * (h[i - 1] + h[i]) + v[i - 1] * r[i - 1] * r[i - 1] + v[i] * s[i] * s[i] +
               v[i + 1] * r[i] * r[i];
        E[k] = k + 1 < M ? h[i] - v[i] * r[i] * s[i] - v[i + 1] * r[i] * s[i + 1] : 0;
        F[k] = k + 2 < M ? v[i + 1] * r[i] * r[i + 1] : 0;
        R[k] = 3 * (m[i] - m[i - 1]);
    }
    for (int k = 0; k < M; k++) {
        /* A weight of 0 or below gives no finite system either. */
        if (!(std::fabs(D[k]) > 1e-30) || !std::isfinite(D[k]) || !std::isfinite(E[k]) ||
            !std::isfinite(F[k])) {
            splineFail(sp, work, workBytes);
            return nullptr;
        }
    }
    /* Elimination along the band without pivoting; the reduced matrix stays symmetric. */
    for (int k = 0; k < M; k++) {
        // Tested again because the elimination of up to two earlier rows has changed this pivot
        // since the first check. The negated comparison also catches a NaN.
        if (!(std::fabs(D[k]) > 1e-30)) {
            splineFail(sp, work, workBytes);
            return nullptr;
        }
        // Row k is taken out of row k + 1. Its own E and F stay unscaled, as the back substitution
        // divides by D[k]. With the values 4.072, 0.952 and 0.012 the factor is 0.2338, and the
        // next pivot falls from 4.072 to about 3.849.
        if (k + 1 < M) {
            const double f1 = flushTiny(E[k] / D[k]);
            D[k + 1] = flushTiny(D[k + 1] - f1 * E[k]);
            E[k + 1] = flushTiny(E[k + 1] - f1 * F[k]);
            R[k + 1] = flushTiny(R[k + 1] - f1 * R[k]);
        }
        // The second off-diagonal reaches row k + 2, where it changes only the diagonal and the
        // right side. The entry between rows k + 1 and k + 2 was already corrected through f1.
        if (k + 2 < M) {
            const double f2 = flushTiny(F[k] / D[k]);
            D[k + 2] = flushTiny(D[k + 2] - f2 * F[k]);
            R[k + 2] = flushTiny(R[k + 2] - f2 * R[k]);
        }
    }
    // Natural end condition: no curvature at the first and the last knot.
    c[0] = c[n - 1] = 0;
    // Runs from the last row upwards, since each c needs the two that follow it. Row k solves for
    // c[k + 1], hence the offsets k + 2 and k + 3 for its neighbours.
    for (int k = M - 1; k >= 0; k--) {
        double sum = R[k];
        if (k + 1 < M)
            sum -= E[k] * c[k + 2];
        if (k + 2 < M)
            sum -= F[k] * c[k + 3];
        c[k + 1] = flushTiny(sum / D[k]);
    }

    // q is the change of slope of c at the knot, and the terms of intervals outside the range are
    // dropped. Where c is 0 all around, q is 0 and the point itself is kept.
    for (int i = 0; i < n; i++) {
        double q = -s[i] * c[i];
        if (i > 0)
            q += r[i - 1] * c[i - 1];
        if (i < n - 1)
            q += r[i] * c[i + 1];
        a[i] = (double)y[i] - v[i] / 3 * q;
    }
    // b and d are chosen so that the cubic reaches a[i + 1] at the end of the interval and its
    // second derivative runs linearly from c[i] to c[i + 1]. Only here are the results narrowed to
    // float.
    for (int i = 0; i < n - 1; i++) {
        sp->a[i] = (float)a[i];
        sp->b[i] = (float)(r[i] * (a[i + 1] - a[i]) - (2 * c[i] + c[i + 1]) * h[i] / 3);
        sp->c[i] = (float)c[i];
        sp->d[i] = (float)((c[i + 1] - c[i]) * r[i] / 3);
    }
    // No interval starts at the last knot, but an evaluation exactly on it uses this index with
    // distance 0. It then gets the end value and the slope repeated from the interval before.
    sp->a[n - 1] = (float)a[n - 1];
    sp->b[n - 1] = sp->b[n - 2];
    sp->c[n - 1] = 0;
    sp->d[n - 1] = 0;
    ZORDrv_free(workBytes, work);
    return sp;
}

// Shifts and scales the points so that each axis spans about 10 units, which makes the constant
// weights act alike whatever the units of x and y. It needs at least five points and returns a
// spline that owns its scaled knots.
tZORDrvSpline* ZORDrv_ApproxSplineNew(int n, const float* x, const float* y, int flag)
{
    if (n <= 4 || x == nullptr || y == nullptr)
        return nullptr;
    const int bytes = arrayBytes(n, sizeof(float));
    if (bytes < 0)
        return nullptr;
    double xmin = x[0], xmax = x[0], ymin = y[0], ymax = y[0];
    for (int i = 1; i < n; i++) {
        xmin = std::fmin(xmin, x[i]);
        xmax = std::fmax(xmax, x[i]);
        ymin = std::fmin(ymin, y[i]);
        ymax = std::fmax(ymax, y[i]);
    }
    // For x from 100 to 300, sx is 20 and ox is 5, so the scaled knots run from 0 to 10. The lower
    // bound 1e-5 takes over for ranges below 1e-4 and keeps the division defined when all values
    // are equal.
    const double sx = std::fmax(1e-5, 0.1 * (xmax - xmin));
    const double sy = std::fmax(1e-5, 0.1 * (ymax - ymin));
    // The offsets are in scaled units, as the evaluation expects them: it subtracts xOffset after
    // dividing by xScale and adds yOffset before multiplying by yScale.
    const double ox = x[0] / sx;
    const double oy = y[0] / sy;

    auto* X = static_cast<float*>(ZORDrv_malloc(bytes));    /* becomes the spline's own knots */
    auto* Y = static_cast<float*>(ZORDrv_malloc(bytes));
    auto* W = static_cast<float*>(ZORDrv_malloc(bytes));
    tZORDrvSpline* sp = nullptr;
    if (X != nullptr && Y != nullptr && W != nullptr) {
        for (int i = 0; i < n; i++) {
            X[i] = (float)(x[i] / sx - ox);
            Y[i] = (float)(y[i] / sy - oy);
            W[i] = 500.0f;
        }
        // The ends weigh double, so the curve is held closer to the first and the last point.
        W[0] = W[n - 1] = 1000.0f;
        sp = ZORDrv_GenApproxSpline(n, X, Y, W, flag);
    }
    if (W != nullptr)
        ZORDrv_free(bytes, W);
    if (Y != nullptr)
        ZORDrv_free(bytes, Y);
    // X is released here only when no spline took it over; this covers a failed allocation as well
    // as a failed fit.
    if (sp == nullptr) {
        if (X != nullptr)
            ZORDrv_free(bytes, X);
        return nullptr;
    }
    // From here on ZORDrv_SplineDelete releases X; its size n * sizeof(float) equals the bytes
    // allocated above.
    sp->x = X;
    sp->xScale = (float)sx;
    sp->yScale = (float)sy;
    sp->xOffset = (float)ox;
    sp->yOffset = (float)oy;
    return sp;
}

namespace {

/* y, and with Deriv dy and ddy, of the spline at x; one body for both forms so that their
 * values agree to the bit. */
template <bool Deriv>
double splineEval(tZORDrvSpline* sp, const float* knots, double x, double* y, double* dy, double* ddy)
{
    // Knots owned by the spline take precedence over the caller's array, which is then ignored.
    const float* kn = sp->x != nullptr ? sp->x : knots;
    const int n = sp->n;
    const double X = x / sp->xScale - sp->xOffset;
    double Y, dY = 0, ddY = 0;
    const double first = kn != nullptr ? kn[0] : sp->x0;
    // Also taken when there is nothing to locate an interval with: a single knot, or neither knots
    // nor equidistant spacing. The derivatives then stay 0, as below the first knot.
    if (X <= first || n < 2 || (kn == nullptr && !sp->Equidistant)) {
        Y = sp->a[0];
    } else if (kn != nullptr && X > kn[n - 1]) {
        Y = sp->a[n - 1];
    } else {
        int i;
        // Equidistant splines compute the interval directly. With x0 = 1 and InvDx = 2, X = 2.2
        // gives 2.4, truncated to i = 2; the knot is 2 and the distance 0.2.
        if (sp->Equidistant) {
            i = (int)((X - sp->x0) * sp->InvDx);
            i = i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
        } else {
            /* The same interval as a binary search, found from the last one first. */
            i = ZORDrv_BSearchHint(kn, n, sp->iHint, (float)X);
            sp->iHint = i;
        }
        const double knot = kn != nullptr ? kn[i] : sp->x0 + i / sp->InvDx;
        // The search compares floats while X is a double, so an X just below a knot may round up
        // to it. hh is then a tiny negative number, which the cubic takes without a jump.
        const double hh = X - knot;
        const double a = sp->a[i], b = sp->b[i], c = sp->c[i], d = sp->d[i];
        Y = ((d * hh + c) * hh + b) * hh + a;
        if constexpr (Deriv) {
            dY = (3 * d * hh + 2 * c) * hh + b;
            ddY = 6 * d * hh + 2 * c;
        }
    }
    // The chain rule turns derivatives by X into derivatives by x: one division by xs for each
    // order.
    const double ys = sp->yScale, xs = sp->xScale;
    *y = (sp->yOffset + Y) * ys;
    if constexpr (Deriv) {
        *dy = dY * ys / xs;
        /* d2y/dx2 of y = ys (Y + oy), X = x / xs - ox. */
        *ddy = ddY * ys / (xs * xs);
        return *ddy;
    } else {
        return 0;
    }
}

} // namespace

// Writes all three outputs, so none of the pointers may be null. It also moves the spline's
// interval hint, which is why the record is not const.
double ZORDrv_SplineEval(tZORDrvSpline* sp, const float* knots, double x, double* y, double* dy,
                         double* ddy)
{
    return splineEval<true>(sp, knots, x, y, dy, ddy);
}

// The null derivative pointers are never touched, because the form without Deriv contains no code
// that writes them.
double ZORDrv_SplineValue(tZORDrvSpline* sp, const float* knots, double x)
{
    double y = 0;
    splineEval<false>(sp, knots, x, &y, nullptr, nullptr);
    return y;
}

// x, a and b share one zeroed block of 3 n floats headed by x, in contrast to a spline, whose
// block is headed by a. c and d stay null.
tZORDrvSpline* ZORDrv_TableAlloc(int n)
{
    if (n <= 0 || arrayBytes(3LL * n, sizeof(float)) < 0)
        return nullptr;
    auto* tab = static_cast<tZORDrvSpline*>(std::calloc(1, sizeof(tZORDrvSpline)));
    if (tab == nullptr)
        return nullptr;
    auto* block = static_cast<float*>(ZORDrv_calloc(3 * n, sizeof(float)));
    if (block == nullptr) {
        std::free(tab);
        return nullptr;
    }
    tab->n = n;
    tab->x = block;
    tab->a = block + n;
    tab->b = block + 2 * n;
    tab->InvDx = 1.0f;
    tab->xScale = tab->yScale = 1.0f;
    return tab;
}

// Releasing x releases the values and slopes too. The size comes from n, which must be unchanged
// since the allocation.
void ZORDrv_TableDelete(tZORDrvSpline* tab)
{
    if (tab == nullptr)
        return;
    if (tab->x != nullptr)
        ZORDrv_free(3 * tab->n * (int)sizeof(float), tab->x);
    std::free(tab);
}

// Copies the points, so the caller's arrays may go afterwards, and stores the slope of each
// interval. x has to ascend strictly, because the slope divides by the spacing and the look-up
// searches by it.
tZORDrvSpline* ZORDrv_TableNew(int n, const float* x, const float* y)
{
    if (n <= 1 || x == nullptr || y == nullptr)
        return nullptr;
    tZORDrvSpline* tab = ZORDrv_TableAlloc(n);
    if (tab == nullptr)
        return nullptr;
    tab->x0 = x[0];
    for (int i = 0; i < n; i++) {
        tab->x[i] = x[i];
        tab->a[i] = y[i];
    }
    for (int i = 0; i < n - 1; i++)
        tab->b[i] = (float)(((double)y[i + 1] - y[i]) / ((double)x[i + 1] - x[i]));
    tab->b[n - 1] = 0;
    return tab;
}

// Outside the knots the end value is held with slope 0, and that includes x exactly on the first
// knot. Knots 0, 10, 20 with values 0, 5, 25 have slopes 0.5 and 2, so x = 15 gives 5 * 2 + 5 =
// 15.
void ZORDrv_TableEval(tZORDrvSpline* tab, double x, double* y, double* slope)
{
    if (tab == nullptr)
        return;
    const int n = tab->n;
    if (x <= tab->x[0]) {
        *y = tab->a[0];
        *slope = 0;
    } else if (x > tab->x[n - 1]) {
        *y = tab->a[n - 1];
        *slope = 0;
    } else {
        // Searching only n - 1 entries limits i to n - 2, so x on the last knot still uses the
        // last interval and its slope.
        const int i = ZORDrv_BSearchHint(tab->x, n - 1, tab->iHint, (float)x);
        tab->iHint = i;
        *y = (x - tab->x[i]) * tab->b[i] + tab->a[i];
        *slope = tab->b[i];
    }
}

// Halves the range lo..hi, which always holds the answer. In 1, 3, 5, 7 the value 5 first moves lo
// to 2, then 7 moves hi to 2. With n = 0 nothing is read and 0 is returned.
int ZORDrv_BSearch(const float* x, int n, float value)
{
    int lo = 0, hi = n - 1;
    while (hi > lo) {
        // Rounded up on purpose: with hi = lo + 1, rounding down would give mid = lo, and lo = mid
        // would loop forever.
        const int mid = (lo + hi + 1) / 2;
        if (value < x[mid])
            hi = mid - 1;
        else
            lo = mid;
    }
    return lo < 0 ? 0 : lo;
}

// Tries the interval after the hint, then the one before, and falls back to the full search. The
// bound hint < n - 2 keeps x[hint + 2] inside the array; a stale or negative hint costs time but
// does not change the result.
int ZORDrv_BSearchHintNear(const float* x, int n, int hint, float value)
{
    if (hint >= 0 && hint < n - 2) {
        if (x[hint + 1] <= value && value < x[hint + 2])
            return hint + 1;
        if (hint > 0 && x[hint - 1] <= value && value < x[hint])
            return hint - 1;
    }
    return ZORDrv_BSearch(x, n, value);
}

// Sorts ascending in place and moves the companion entries along; companion may be null. Equal
// values may change their order.
void ZORDrv_SortIdx(float* values, float* companion, int n)
{
    /* Quicksort around the middle value; the larger part is handled by the loop, the smaller by
     * recursion, so the depth stays logarithmic. */
    struct Sorter {
        float* v;
        float* c;
        void swap(int i, int j)
        {
            std::swap(v[i], v[j]);
            if (c != nullptr)
                std::swap(c[i], c[j]);
        }
        void sort(int lo, int hi)
        {
            while (lo < hi) {
                // Held by value, because the swaps below may move the element it was read from.
                const float pivot = v[(lo + hi) / 2];
                int i = lo, j = hi;
                // Both scans stop at values equal to the pivot, which keeps them inside the range.
                // Afterwards lo..j holds nothing above the pivot and i..hi nothing below it.
                while (i <= j) {
                    while (v[i] < pivot)
                        i++;
                    while (v[j] > pivot)
                        j--;
                    if (i <= j) {
                        swap(i, j);
                        i++;
                        j--;
                    }
                }
                if (j - lo < hi - i) {
                    sort(lo, j);
                    lo = i;
                } else {
                    sort(i, hi);
                    hi = j;
                }
            }
        }
    };
    if (values == nullptr || n < 2)
        return;
    Sorter{values, companion}.sort(0, n - 1);
}

// Slope at the point found for x0, as the plain mean of the slopes on both sides. Points (0, 0),
// (1, 2), (3, 4) have slopes 2 and 1, giving 1.5.
void ZORDrv_GetDev1of3Points(const float* x, const float* y, int n, int* hint, double x0, double* dydx)
{
    if (n <= 2) {
        *dydx = 0;
        return;
    }
    int i = ZORDrv_BSearchHint(x, n, *hint, (float)x0);
    *hint = i;
    // The hint keeps the interval really found; only the point used is moved inwards, so that a
    // neighbour exists on each side.
    i = i < 1 ? 1 : (i > n - 2 ? n - 2 : i);
    double dx1 = (double)x[i] - x[i - 1];
    double dx2 = (double)x[i + 1] - x[i];
    if (std::fabs(dx1) < 1e-20) {
        ZORDrv_Log(200, "Problems in calculation of gradient dx1 (%f)", dx1);
        ZORDrv_Log(10, "Function: ZORDrv_GetDev1of3Points");
        dx1 = guardSpacing(dx1);
    }
    if (std::fabs(dx2) < 1e-20) {
        ZORDrv_Log(200, "Problems in calculation of gradient dx2 (%f)", dx2);
        ZORDrv_Log(10, "Function: ZORDrv_GetDev1of3Points");
        dx2 = guardSpacing(dx2);
    }
    *dydx = 0.5 * (((double)y[i] - y[i - 1]) / dx1 + ((double)y[i + 1] - y[i]) / dx2);
}

// The value is interpolated linearly at x0, while the derivatives are averaged over a window of
// about one and a half vehicle lengths to each side, which evens out noise in the points. Outside
// the points the end value is held with zero derivatives and the hint is left alone.
void ZORDrv_GetDevof3Points(tZORDrvInst* inst, const float* x, const float* y, int n, int* hint,
                            double x0, double* y0, double* dy, double* ddy)
{
    if (n <= 4) {
        *y0 = *dy = *ddy = 0;
        return;
    }
    if (x0 < x[0]) {
        *y0 = y[0];
        *dy = *ddy = 0;
        return;
    }
    if (x0 > x[n - 1]) {
        *y0 = y[n - 1];
        *dy = *ddy = 0;
        return;
    }
    int i = ZORDrv_BSearchHint(x, n, *hint, (float)x0);
    if (i > n - 2)
        i = n - 2;
    *hint = i;
    const double span = (double)x[i + 1] - x[i];
    *y0 = span != 0 ? y[i] + (x0 - x[i]) * ((double)y[i + 1] - y[i]) / span : y[i];

    const double wheelBase = inst != nullptr ? inst->VhclLength : 2.0;
    // A vehicle length of 2.8 gives a reach of 4.2; without an instance, or for anything shorter
    // than 2, it is 3.
    const double reach = 1.5 * (wheelBase > 2.0 ? wheelBase : 2.0);
    int e = i;
    while (e > 1 && std::fabs(x0 - x[e - 1]) < reach)
        e--;
    int u = i + 1;
    while (u < n - 2 && std::fabs((double)x[u + 1] - x0) < reach)
        u++;
    // With fewer than three intervals the window is reset to the direct neighbours of i. At i = 0
    // this leaves a single interval and therefore a second derivative of 0.
    if (u - e <= 2) {
        e = i - 1 < 0 ? 0 : i - 1;
        u = i + 1 > n - 1 ? n - 1 : i + 1;
    }

    double sumK = 0, sumKK = 0, kPrev = 0, dxPrev = 0;
    for (int j = e; j < u; j++) {
        double dx = (double)x[j + 1] - x[j];
        if (std::fabs(dx) < 1e-20) {
            ZORDrv_Log(200, "Problems in calculation of gradient dx=%f at s=%f", dx, (double)x[i]);
            ZORDrv_Log(10, "Function: ZORDrv_GetDevof3Points");
            dx = guardSpacing(dx);
        }
        const double k = ((double)y[j + 1] - y[j]) / dx;
        sumK += k;
        // Change of slope times the mean reciprocal spacing. For y = x * x at 0, 1, 2 the slopes
        // are 1 and 3, giving 0.5 * 2 * (1 + 1) = 2.
        if (j > e)
            sumKK += 0.5 * (k - kPrev) * (1 / dx + 1 / dxPrev);
        kPrev = k;
        dxPrev = dx;
    }
    const int intervals = u - e;
    *dy = sumK / intervals;
    *ddy = intervals > 1 ? sumKK / (intervals - 1) : 0;
}

// Unsigned change of direction at point k - 1 between the segments ending and starting there, from
// 0 to pi. The points (0, 0), (1, 0), (1, 1) with k = 2 give pi / 2.
double ZORDrv_AngleOf3Points(const float* x, const float* y, int k)
{
    if (k <= 1)
        return 0;
    const double ux = (double)x[k - 1] - x[k - 2], uy = (double)y[k - 1] - y[k - 2];
    const double vx = (double)x[k] - x[k - 1], vy = (double)y[k] - y[k - 1];
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    if (lu == 0 || lv == 0)
        return 0;   /* a repeated point has no direction */
    // Rounding can push the cosine slightly past 1 or -1, where acos gives NaN; hence the two
    // limits below.
    const double dot = (ux * vx + uy * vy) / (lu * lv);
    if (dot > 1)
        return 0;
    return std::acos(dot < -1 ? -1 : dot);
}

// For A = (0, 0), B = (10, 0) and P = (3, 2), along is 3 and across is 2. If A and B coincide,
// error 400 is reported and both outputs keep their former contents, so callers should set them
// beforehand.
void ZORDrv_GetDistfrom2P(tZORDrvInst* inst, double px, double py, double ax, double ay, double bx,
                          double by, double* along, double* across)
{
    const double L = std::hypot(bx - ax, by - ay);
    if (L < 1e-10) {
        ZORDrv_Log(400, "no straight defined - ds = 0 (t=%.3f, P1=%f/%f, P2=%f/%f)",
                   inst != nullptr ? inst->Time : 0.0, ax, ay, bx, by);
        ZORDrv_Log(10, "Function: ZORDrv_GetDistfrom2P");
        if (inst != nullptr)
            ZORDrv_ErrRaise(inst, 400);
        return;
    }
    const double ux = (bx - ax) / L, uy = (by - ay) / L;
    *along = (px - ax) * ux + (py - ay) * uy;
    *across = (py - ay) * ux - (px - ax) * uy;
}

// Mean distance of the crossing point from the midpoints of both segments: 0 when they cross in
// their middles. mu and lambda are not limited to 0..1, so the crossing may lie on the extensions.
// Nearly parallel directions give 1000.
double ZORDrv_SegmentCrossDist(double x1, double y1, double x2, double y2, double x3, double y3,
                               double x4, double y4)
{
    /* P1 + mu (P2 - P1) = P3 + lambda (P4 - P3) */
    const double d1x = x2 - x1, d1y = y2 - y1, d2x = x4 - x3, d2y = y4 - y3;
    const double rx = x3 - x1, ry = y3 - y1;
    const double det = d2x * d1y - d1x * d2y;
    if (std::fabs(det) < 1e-10)
        return 1000;
    const double mu = (d2x * ry - rx * d2y) / det;
    const double lambda = (d1x * ry - d1y * rx) / det;
    return 0.5 * (std::fabs(lambda - 0.5) * std::hypot(d2x, d2y) +
                  std::fabs(mu - 0.5) * std::hypot(d1x, d1y));
}

int ZORDrv_MoveDirOf(double cosArg)
{
    /* acos(x) is near pi/2 - x for small x: from 1e-6 on it is below pi/2 - 1e-6, far under the
     * limit (pi/2 - 4.7e-8); from 0 down it is at least acos(0) = pi/2, over it. Only the band
     * between needs the arc cosine. */
    if (cosArg >= 1e-6)
        return 1;
    if (cosArg <= 0.0)
        return -1;
    // A NaN passes both tests above, and the comparison below then fails for it, giving -1.
    const double delta = std::acos(cosArg);
    return delta <= 1.57079628 ? 1 : -1;
}

// Two first-order lags with time constants 0.1 T and 0.15 T; their difference extrapolates the
// trend. With a zero state, u = 1, T = 1 and dt = 0.1, fast is 0.5, slow is 0.4 and the result
// 0.7.
double ZORDrv_PredFilter(double* state, double u, double dt, double T, int accept)
{
    // The outputs of the previous call become the base only now. Calls with accept = 0 therefore
    // repeat the same step from an unchanged base.
    if (accept) {
        state[0] = state[2];
        state[1] = state[3];
    }
    const double df = 0.1 * T + dt, ds = 0.15 * T + dt;
    /* Without time constant and step the filter passes the input on. */
    const double fast = df != 0 ? state[0] + (u - state[0]) * dt / df : u;
    const double slow = ds != 0 ? state[1] + (u - state[1]) * dt / ds : u;
    state[2] = fast;
    state[3] = slow;
    return fast + 2 * (fast - slow);
}

// Base and outputs start equal, so the filter rests at value whether or not the first call
// accepts.
void ZORDrv_FilterInit(double* state, double value)
{
    state[0] = state[1] = state[2] = state[3] = value;
}

// Shifts base and pending outputs together, so a moved reference of the input causes no transient.
void ZORDrv_FilterShift(double* state, double delta)
{
    for (int i = 0; i < 4; i++)
        state[i] += delta;
}

// Linear congruential generator modulo 2^31 whose whole state is the caller's int; equal seeds
// give equal sequences. State 0 leads to 12345 and the result -0.9999885; the results lie in -1 to
// just below 1.
void ZORDrv_Random(double* result, int* state)
{
    const uint64_t next = ((uint64_t)(uint32_t)*state * 1103515245u + 12345u) & 0x7fffffffu;
    *state = (int)next;
    *result = 2.0 * (double)next * (1.0 / 2147483648.0) - 1.0;
}

// Digits are produced from the lowest up and then reversed in place. -5 in base 10 is first stored
// as "5-"; -1 in base 16 gives "ffffffff". An unsupported base gives an empty text.
char* ZORDrv_itoa(int value, char* buf, int base)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (base < 2 || base > 36) {
        buf[0] = '\0';
        return buf;
    }
    // Zero needs its own branch, as the digit loop would write nothing for it.
    if (value == 0) {
        buf[0] = '0';
        buf[1] = '\0';
        return buf;
    }
    const bool minus = value < 0 && base == 10;
    /* Negative values in other bases have their two's-complement digits. */
    uint32_t u = minus ? 0u - (uint32_t)value : (uint32_t)value;
    int len = 0;
    while (u != 0) {
        buf[len++] = digits[u % (uint32_t)base];
        u /= (uint32_t)base;
    }
    if (minus)
        buf[len++] = '-';
    buf[len] = '\0';
    for (int i = 0, j = len - 1; i < j; i++, j--)
        std::swap(buf[i], buf[j]);
    return buf;
}

namespace {

// Folds only the letters A to Z, independent of the locale. Through unsigned char, bytes above 127
// sort after the ASCII characters.
int lowerByte(const char* s, int i)
{
    int c = (unsigned char)s[i];
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

}  // namespace

// Returns -1, 0 or 1. At most n characters are compared, and n of 0 or below counts as equal.
int ZORDrv_strnicmp(const char* s1, const char* s2, int n)
{
    for (int i = 0; i < n; i++) {
        const int a = lowerByte(s1, i), b = lowerByte(s2, i);
        if (a != b)
            return a < b ? -1 : 1;
        // Both strings end here, so reading must stop.
        if (a == 0)
            return 0;
    }
    return 0;
}

// The limit is out of reach in practice, so the terminating zero ends the comparison.
int ZORDrv_stricmp(const char* s1, const char* s2)
{
    return ZORDrv_strnicmp(s1, s2, INT_MAX);
}
