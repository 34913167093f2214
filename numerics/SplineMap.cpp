/*
 * One-dimensional natural cubic spline maps in float (SplineMap) and double (SplineMapDbl)
 * precision: construction from arrays or an MData, resampling and evaluation.
 *
 * Both precisions share one template; the coefficients are always computed in double and only
 * stored in the map's precision. Equal neighbouring x values and axes without length are
 * accepted and give finite pieces (straight or constant), never infinities.
 */
#include "numerics/SplineMap.h"
#include "numerics/numInt.h"
#include "numerics/splineInt.h"

#include <memory>
#include <new>

namespace splineint {

// Solves a tridiagonal system of m rows by forward elimination and back substitution, without row
// swaps. sub[j - 1] belongs to row j and sup[j - 1] to row j - 1, so the last entry of both arrays
// is not read. A zero pivot gives an all-zero solution instead of a division by zero, and
// splineCoeffs then produces straight pieces from it.
void splineSolveTridiag(const double* sub, const double* diag, const double* sup,
                        const double* rhs, double* sol, int32_t m)
{
    if (m <= 0)
        return;
    std::vector<double> gam((size_t)m);   /* super-diagonal over pivot, for the back substitution */
    auto zero = [&]() {
        for (int32_t j = 0; j < m; j++)
            sol[j] = 0;
    };
    double piv = diag[0];
    if (piv == 0) {
        zero();
        return;
    }
    sol[0] = rhs[0] / piv;
    for (int32_t j = 1; j < m; j++) {
        gam[(size_t)j] = sup[j - 1] / piv;
        // The pivot must be renewed after gam[j] is formed, because gam[j] needs the pivot of the
        // previous row.
        piv = diag[j] - sub[j - 1] * sup[j - 1] / piv;
        if (piv == 0) {
            zero();
            return;
        }
        sol[j] = (rhs[j] - sub[j - 1] * sol[j - 1]) / piv;
    }
    // The last unknown is already final after the elimination, so the substitution starts one row
    // above it; with m == 1 the loop does not run.
    for (int32_t j = m - 2; j >= 0; j--)
        sol[j] -= gam[(size_t)j + 1] * sol[j + 1];
}

// Writes four coefficients (d, c, b, a) for each of the N - 1 pieces, with t running from 0 to
// h[j]. The unknowns are the quadratic coefficients c at the points. For h = {1, 1} and y = {0, 1,
// 0} the single equation is 4 c[1] = -6, so c[1] = -1.5; piece 0 becomes -0.5 t^3 + 1.5 t, which
// is 1 at t = 1 as required.
void splineCoeffs(const double* h, const double* y, int32_t N, double* out)
{
    int32_t n = N - 1;
    std::vector<double> c((size_t)N, 0.0);
    bool zeroSpacing = false;
    // One zero spacing anywhere skips the system for the whole curve, because the right-hand side
    // divides by every h. All c then stay 0 and each piece with length becomes the straight line
    // between its two points.
    for (int32_t j = 0; j < n; j++)
        zeroSpacing = zeroSpacing || h[j] == 0;
    int32_t m = N - 2;
    if (!zeroSpacing && m > 0) {
        std::vector<double> sub((size_t)m), diag((size_t)m), sup((size_t)m), rhs((size_t)m);
        for (int32_t j = 1; j <= m; j++) {
            diag[(size_t)j - 1] = 2 * (h[j - 1] + h[j]);
            sub[(size_t)j - 1] = h[j];   /* row j + 1 on unknown j, equal to row j on j + 1 */
            sup[(size_t)j - 1] = h[j];
            rhs[(size_t)j - 1] = 3 * (y[j + 1] - y[j]) / h[j] - 3 * (y[j] - y[j - 1]) / h[j - 1];
        }
        // The solution goes to the inner points 1 to N - 2. c[0] and c[N - 1] keep their 0, which
        // is the natural end condition of no curvature at the borders.
        splineSolveTridiag(sub.data(), diag.data(), sup.data(), rhs.data(), c.data() + 1, m);
    }
    for (int32_t j = 0; j < n; j++) {
        double* p = out + 4 * (size_t)j;
        // A piece without length is constant at the value of its left point; the slope formula
        // below would divide by zero.
        if (h[j] == 0) {
            p[0] = p[1] = p[2] = 0;
        } else {
            p[0] = (c[(size_t)j + 1] - c[(size_t)j]) / (3 * h[j]);
            p[1] = c[(size_t)j];
            p[2] = (y[j + 1] - y[j]) / h[j] - h[j] * (2 * c[(size_t)j] + c[(size_t)j + 1]) / 3;
        }
        p[3] = y[j];
    }
}

} // namespace splineint

using namespace splineint;

namespace {

/* Scalar or vector map over N points; the caller has checked N, the mode and the vector size. */
template <typename Map, typename T>
Map* build1D(const T* x, int32_t N, const T* y, int32_t V, int mode)
{
    if (!nonDecreasing(x, N))
        return nullptr;
    // A single point still gets one piece, so that evaluation has a cell to read.
    int32_t n = N == 1 ? 1 : N - 1;
    int32_t cellCount = numint::mulCount(n, V);
    if (cellCount < 0)
        return nullptr;
    try {
        auto map = std::make_unique<Map>();
        map->intervalCount = n;
        map->vectorSize = V;
        map->cellCount = cellCount;
        map->xStart = (double)x[0];
        map->xEnd = (double)x[N - 1];
        /* An axis without length takes the equidistant form (inverse step 0) in either mode,
         * so that it evaluates as its binary form reads back. */
        if (mode == 1 || map->xStart == map->xEnd) {
            map->invStep = equidistInvStep(n, map->xStart, map->xEnd);
            map->intervalFn = Idx<T>::equidist;
        } else {
            // The inverse step 0 is also a marker: evaluation and getXValue take it to mean that
            // no scaling between steps and axis units applies.
            map->invStep = 0;
            map->xValues.assign(x, x + N);
            map->intervalFn = Idx<T>::listed;
        }
        map->cells.resize((size_t)cellCount);
        if (N == 1) {
            // With only the constant term set, the cell returns y[k] for whatever local coordinate
            // comes in.
            for (int32_t k = 0; k < V; k++)
                map->cells[(size_t)k] = {0, 0, 0, y[k]};
            return map.release();
        }
        // The flag follows the inverse step and not the mode, since an equidistant axis without
        // length has an inverse step of 0 as well.
        std::vector<double> h = splineSpacings(x, N, map->invStep != 0);
        std::vector<double> col((size_t)N), coef(4 * (size_t)n);
        // Each vector element is an independent spline over the same spacings. Its values are
        // gathered from the interleaved table first: with V = 2, element 1 of point 3 is y[7]. col
        // and coef are overwritten for each element.
        for (int32_t k = 0; k < V; k++) {
            for (int32_t j = 0; j < N; j++)
                col[(size_t)j] = (double)y[(size_t)k + (size_t)V * (size_t)j];
            splineCoeffs(h.data(), col.data(), N, coef.data());
            for (int32_t i = 0; i < n; i++) {
                const double* p = coef.data() + 4 * (size_t)i;
                map->cells[(size_t)i * (size_t)V + (size_t)k] = {(T)p[0], (T)p[1], (T)p[2],
                                                                   (T)p[3]};
            }
        }
        return map.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Below three points the mode is replaced before it is checked, so any mode value is accepted
// there. Two points have no inner unknown and give a straight line.
template <typename Map, typename T>
Map* newScalar(const T* x, const T* y, int32_t N, int mode)
{
    if (N < 1 || x == nullptr || y == nullptr)
        return nullptr;
    if (N < 3)
        mode = 1;
    else if (mode != 0 && mode != 1)
        return nullptr;
    return build1D<Map, T>(x, N, y, 1, mode);
}

// Unlike the scalar form this needs at least two points; a vector table with one point returns
// null.
template <typename Map, typename T>
Map* newVec(const T* x, int32_t N, const T* y, int32_t V, int mode)
{
    if (N < 2 || V < 1 || x == nullptr || y == nullptr)
        return nullptr;
    if (N == 2)
        mode = 1;
    else if (mode != 0 && mode != 1)
        return nullptr;
    return build1D<Map, T>(x, N, y, V, mode);
}

// Copies the x1 axis and the values into the map's precision before building. In float, close
// points such as 1.0 and 1.00000001 become equal, which is why build1D has to cope with repeated x
// values.
template <typename Map, typename T>
Map* newFromMData(const MData* md, int mode)
{
    if (md == nullptr)
        return nullptr;
    int32_t N = md->x1Count, V = md->vectorSize;
    if (!mdataAxisIncreasing(md, MData_GetX1Value, N))
        return nullptr;
    // The vectors must really hold as many entries as the counts claim, or the iterator ranges
    // below would run past their ends.
    if (N < 1 || V < 1 || md->x1Values.size() < (size_t)N ||
        md->values.size() < (size_t)N * (size_t)V)
        return nullptr;
    try {
        std::vector<T> x(md->x1Values.begin(), md->x1Values.begin() + N);
        std::vector<T> y(md->values.begin(), md->values.begin() + (ptrdiff_t)N * V);
        if (V == 1)
            return newScalar<Map, T>(x.data(), y.data(), N, mode);
        return newVec<Map, T>(x.data(), N, y.data(), V, mode);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

template <typename Map>
double evalAt(const Map* map, double x, int32_t k, bool deriv)
{
    Piece p = interval(map->intervalFn, map->xStart, map->invStep, map->intervalCount,
                       map->xValues.data(), x);
    double t = p.t;
    const auto& c = map->cells[(size_t)p.i * (size_t)map->vectorSize + (size_t)k];
    if (!deriv)
        return cubicAt(c.d, c.c, c.b, c.a, t);
    double dy = cubicAt(0, 3.0 * c.d, 2.0 * c.c, c.b, t);
    return map->invStep != 0 ? dy * map->invStep : dy;
}

/* An empty record (from NewArray, or a file with zero counts) evaluates to 0. */
template <typename Map>
double eval1(const Map* map, double x, bool deriv)
{
    // On a vector map the scalar evaluation returns element 0.
    if (map->cells.empty())
        return 0;
    return evalAt(map, x, 0, deriv);
}

// Searches the interval once and uses it for all elements, which lie next to each other in the
// cell table. out needs room for vectorSize values and is left untouched when vectorSize is below
// 1.
template <typename Map>
void evalVec(const Map* map, double x, double* out, bool deriv)
{
    int32_t V = map->vectorSize;
    if (V < 1)
        return;
    if (map->cells.empty()) {
        for (int32_t k = 0; k < V; k++)
            out[k] = 0;
        return;
    }
    Piece p = interval(map->intervalFn, map->xStart, map->invStep, map->intervalCount,
                       map->xValues.data(), x);
    double t = p.t;
    const auto* c = map->cells.data() + (size_t)p.i * (size_t)V;
    double f = deriv && map->invStep != 0 ? map->invStep : 1.0;
    for (int32_t k = 0; k < V; k++) {
        out[k] = deriv ? cubicAt(0, 3.0 * c[k].d, 2.0 * c[k].c, c[k].b, t) * f
                       : cubicAt(c[k].d, c[k].c, c[k].b, c[k].a, t);
    }
}

// An equidistant axis computes its points without a range check, so start 10 with inverse step 2
// gives 11.5 for i = 3 and also extrapolates for a negative i. A listed axis returns 0 outside its
// range.
template <typename Map>
double getXValue(const Map* map, int32_t i)
{
    if (map->invStep != 0)
        return map->xStart + i / map->invStep;
    if (map->xValues.empty())
        return map->xStart;   /* one point, or an equidistant axis without length */
    if (i >= 0 && (size_t)i < map->xValues.size())
        return map->xValues[(size_t)i];
    return 0;
}

// Fits a listed spline through the table, samples it at m evenly spaced points and fits an
// equidistant spline through the samples. The result meets the first spline at the sample points
// and may differ slightly between them.
template <typename Map, typename T, typename Eval, typename EvalVec>
Map* newResampled(const MData* md, int32_t m, Eval eval, EvalVec evalVector)
{
    if (m < 2)
        return nullptr;
    std::unique_ptr<Map> listed(newFromMData<Map, T>(md, 0));
    if (!listed)
        return nullptr;
    int32_t V = listed->vectorSize;
    std::unique_ptr<MData, void (*)(MData*)> out(MData_New(m, 0, 0, V), MData_Delete);
    if (!out)
        return nullptr;
    try {
        std::vector<double> vals((size_t)V);
        for (int32_t i = 0; i < m; i++) {
            // From 0 to 10 with m = 5 the samples lie at 0, 2.5, 5, 7.5 and 10. The division by m
            // - 1 is the reason for refusing m below 2.
            double x = listed->xStart + (listed->xEnd - listed->xStart) / (m - 1) * i;
            MData_SetX1Value(out.get(), i, x);
            if (V == 1) {
                MData_SetValue(out.get(), i, 0, 0, 0, eval(listed.get(), x));
            } else {
                evalVector(listed.get(), x, vals.data());
                for (int32_t k = 0; k < V; k++)
                    MData_SetValue(out.get(), i, 0, 0, k, vals[(size_t)k]);
            }
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The new map copies what it needs, so the sample table can be freed on return.
    return newFromMData<Map, T>(out.get(), 1);
}

} // namespace

/* The functions of one precision P (SplineMap: float tables, SplineMapDbl: double) with its
 * table type T: both written once, on the templates above. */
#define SPLINEMAP_API(P, T) \
    int32_t P##_IdxEquidist(double start, double invStep, int32_t n, const T*, double x, double* t) \
    { return numint::idxEquidist(start, invStep, n, x, t); } \
    int32_t P##_IdxListed(double, double, int32_t n, const T* axis, double x, double* t) \
    { return numint::idxListed(axis, n, x, t); } \
    P* P##_New(const T* x, const T* y, int32_t n, int mode) { return newScalar<P, T>(x, y, n, mode); } \
    P* P##_NewVec(const T* x, int32_t n, const T* y, int32_t vectorSize, int mode) \
    { return newVec<P, T>(x, n, y, vectorSize, mode); } \
    P* P##_NewFromMData(const MData* md, int mode) { return newFromMData<P, T>(md, mode); } \
    P* P##_NewResampled(const MData* md, int32_t m) { return newResampled<P, T>(md, m, P##_Eval, P##_EvalVec); } \
    P* P##_NewArray(int32_t n) { return newArray<P>(n); } \
    void P##_DeleteArray(P* maps) { std::unique_ptr<P[]> owned(maps); } \
    void P##_Delete(P* map) { std::unique_ptr<P> owned(map); } \
    double P##_Eval(const P* map, double x) { return eval1(map, x, false); } \
    void P##_EvalVec(const P* map, double x, double* out) { evalVec(map, x, out, false); } \
    double P##_EvalDeriv(const P* map, double x) { return eval1(map, x, true); } \
    void P##_EvalDerivVec(const P* map, double x, double* out) { evalVec(map, x, out, true); } \
    double P##_GetXStart(const P* map) { return map->xStart; } \
    double P##_GetXEnd(const P* map) { return map->xEnd; } \
    int32_t P##_GetIntervalCount(const P* map) { return map->intervalCount; } \
    int32_t P##_GetVectorSize(const P* map) { return map->vectorSize; } \
    double P##_GetXValue(const P* map, int32_t i) { return getXValue(map, i); }

// Maps from NewArray must go to DeleteArray and single maps to Delete, as the two release with
// delete[] and delete respectively. Both interval functions take the full parameter list, though
// each uses only part of it, so that either fits the record's function pointer.
SPLINEMAP_API(SplineMap, float)
SPLINEMAP_API(SplineMapDbl, double)
