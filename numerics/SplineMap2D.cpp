/*
 * Two-dimensional bicubic spline maps in float (SplineMap2D) and double (SplineMap2DDbl)
 * precision, built from natural cubic splines along both axes: construction from arrays or an
 * MData, resampling, and evaluation of the value and both partial derivatives.
 *
 * Construction: for every x1 point a spline along x2; then, for every x2 piece and each of its
 * four coefficients, a spline along x1 through that coefficient at the x1 points. Row r of a cell
 * is that x1 spline's piece, so row 0 carries the u^3 terms. The intermediate x2 coefficients are
 * stored in the map's precision, as the one-dimensional map of that precision would hold them.
 */
#include "numerics/SplineMap.h"
#include "numerics/numInt.h"
#include "numerics/splineInt.h"

#include <memory>
#include <new>

using namespace splineint;

namespace {

// equidist is kept apart from invStep because an axis without length is equidistant and yet has an
// inverse step of 0.
struct Axis2D {
    double start, end, invStep;
    bool equidist;
};

template <typename T>
Axis2D makeAxis(const T* x, int32_t N, int mode)
{
    /* without length: the equidistant form in either mode, as its binary form reads back */
    Axis2D ax{(double)x[0], (double)x[N - 1], 0.0, mode == 1 || x[0] == x[N - 1]};
    // A listed axis keeps the inverse step 0, which later tells partScale and axisValue that there
    // is no step to apply.
    if (ax.equidist)
        ax.invStep = equidistInvStep(N - 1, ax.start, ax.end);
    return ax;
}

// Builds the map in two passes of one-dimensional splines, first along x2 and then along x1. Both
// axes need at least two points, and the modes must be 0 or 1 even for two points, where the
// one-dimensional map would override them. The caller owns the result; bad input or lack of memory
// gives null.
template <typename Map, typename T>
Map* build2D(const T* x1, int32_t N1, const T* x2, int32_t N2, const T* z, int32_t V, int mode1,
             int mode2)
{
    if (N1 <= 1 || N2 <= 1 || V < 1 || (mode1 != 0 && mode1 != 1) || (mode2 != 0 && mode2 != 1))
        return nullptr;
    if (x1 == nullptr || x2 == nullptr || z == nullptr || !nonDecreasing(x1, N1) ||
        !nonDecreasing(x2, N2))
        return nullptr;
    int32_t K1 = N1 - 1, K2 = N2 - 1;
    int32_t cells12 = numint::mulCount(K1, K2);
    // The product is formed in two checked steps, and a failure of the first is passed on as -1
    // rather than multiplied by V.
    int32_t cellCount = cells12 < 0 ? -1 : numint::mulCount(cells12, V);
    if (cellCount < 0)
        return nullptr;
    try {
        auto map = std::make_unique<Map>();
        Axis2D a1 = makeAxis(x1, N1, mode1), a2 = makeAxis(x2, N2, mode2);
        map->x1IntervalCount = K1;
        map->x2IntervalCount = K2;
        map->vectorSize = V;
        map->cellCount = cellCount;
        map->x1Start = a1.start;
        map->x1End = a1.end;
        map->x1InvStep = a1.invStep;
        map->x2Start = a2.start;
        map->x2End = a2.end;
        map->x2InvStep = a2.invStep;
        map->x1IntervalFn = a1.equidist ? Idx<T>::equidist : Idx<T>::listed;
        map->x2IntervalFn = a2.equidist ? Idx<T>::equidist : Idx<T>::listed;
        // Only a listed axis stores its points; an equidistant one is described fully by start,
        // end and inverse step.
        if (!a1.equidist)
            map->x1Values.assign(x1, x1 + N1);
        if (!a2.equidist)
            map->x2Values.assign(x2, x2 + N2);
        map->cells.resize((size_t)cellCount);

        std::vector<double> h1 = splineSpacings(x1, N1, a1.invStep != 0);
        std::vector<double> h2 = splineSpacings(x2, N2, a2.invStep != 0);
        /* x2 coefficients at every x1 point: along2[(p * K2 + j) * 4 + r] */
        std::vector<T> along2((size_t)N1 * (size_t)K2 * 4);
        // Both passes share these buffers, so they are sized for the longer of the two axes.
        std::vector<double> col((size_t)(N1 > N2 ? N1 : N2));
        std::vector<double> coef(4 * (size_t)(K1 > K2 ? K1 : K2));
        for (int32_t k = 0; k < V; k++) {
            // First pass: for a fixed x1 point p, element k is collected along x2. With N1 = 3 and
            // V = 2, element 1 at p = 1, q = 2 is z[1 + 2 * (1 + 3 * 2)] = z[15].
            for (int32_t p = 0; p < N1; p++) {
                for (int32_t q = 0; q < N2; q++) {
                    size_t g = (size_t)p + (size_t)N1 * (size_t)q;
                    col[(size_t)q] = (double)z[(size_t)k + (size_t)V * g];
                }
                splineCoeffs(h2.data(), col.data(), N2, coef.data());
                for (size_t c = 0; c < 4 * (size_t)K2; c++)
                    along2[(size_t)p * K2 * 4 + c] = (T)coef[c];
            }
            // Second pass: each x2 coefficient is treated as a function of x1 and splined through
            // the N1 points. With N1 = 3 and K2 = 2, the entry for p = 2, j = 1, r = 3 is index (2
            // * 2 + 1) * 4 + 3 = 23, the last of 24.
            for (int32_t j = 0; j < K2; j++) {
                for (int r = 0; r < 4; r++) {
                    for (int32_t p = 0; p < N1; p++)
                        col[(size_t)p] = (double)along2[((size_t)p * K2 + j) * 4 + r];
                    splineCoeffs(h1.data(), col.data(), N1, coef.data());
                    for (int32_t i = 0; i < K1; i++) {
                        // Cells are counted in pieces, so the stride is K1 here, whereas the input
                        // table uses N1. locate depends on the same order.
                        size_t g = (size_t)i + (size_t)K1 * (size_t)j;
                        auto& cell = map->cells[(size_t)k + (size_t)V * g];
                        // r selects the power of u and s the power of t, both from the cube down
                        // to the constant. For z = x1 * x2 on the points 0 and 1 of both axes,
                        // only P[2][2] is 1, and the cell gives t * u.
                        for (int s = 0; s < 4; s++)
                            cell.P[r][s] = (T)coef[4 * (size_t)i + s];
                    }
                }
            }
        }
        return map.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Copies both axes and the values into the map's precision and hands them to build2D. An axis with
// a single point passes the checks here but is refused there.
template <typename Map, typename T>
Map* newFromMData(const MData* md, int mode1, int mode2)
{
    if (md == nullptr)
        return nullptr;
    int32_t N1 = md->x1Count, N2 = md->x2Count, V = md->vectorSize;
    if (!mdataAxisIncreasing(md, MData_GetX1Value, N1) ||
        !mdataAxisIncreasing(md, MData_GetX2Value, N2))
        return nullptr;
    // The copies below take as many entries as the counts say, so the vectors are checked to be at
    // least that long.
    if (N1 < 1 || N2 < 1 || V < 1 || md->x1Values.size() < (size_t)N1 ||
        md->x2Values.size() < (size_t)N2 ||
        md->values.size() < (size_t)N1 * (size_t)N2 * (size_t)V)
        return nullptr;
    try {
        std::vector<T> x1(md->x1Values.begin(), md->x1Values.begin() + N1);
        std::vector<T> x2(md->x2Values.begin(), md->x2Values.begin() + N2);
        // The cast makes the whole product ptrdiff_t, so that it is not computed in 32 bits.
        std::vector<T> z(md->values.begin(), md->values.begin() + (ptrdiff_t)N1 * N2 * V);
        return build2D<Map, T>(x1.data(), N1, x2.data(), N2, z.data(), V, mode1, mode2);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Selects the value or a partial derivative as a template argument, so the choice costs nothing
// while evaluating.
enum class Part { Value, DX1, DX2 };

// Reduces the four rows along t to R and then evaluates R along u. t belongs to x1, so DX1
// differentiates in the first stage and DX2 in the second. With only P[2][2] = 1, t = 0.25 and u =
// 0.5, the value is 0.125, DX1 is 0.5 and DX2 is 0.25, all still per local unit.
template <Part part, typename T>
inline double evalCell(const tSplineCell2D<T>& c, double t, double u)
{
    double R[4];
    for (int r = 0; r < 4; r++) {
        const T* P = c.P[r];
        if constexpr (part == Part::DX1)
            R[r] = (3.0 * P[0] * t + 2.0 * P[1]) * t + P[2];
        else
            R[r] = ((P[0] * t + P[1]) * t + P[2]) * t + P[3];
    }
    if constexpr (part == Part::DX2)
        return (3.0 * R[0] * u + 2.0 * R[1]) * u + R[2];
    else
        return ((R[0] * u + R[1]) * u + R[2]) * u + R[3];
}

// Finds the piece on each axis and returns the index of element 0 of that cell; the other elements
// follow directly. With V = 2 and K1 = 3, pieces 1 and 2 give 2 * (1 + 3 * 2) = 14. The callers
// rule out a map without cells first, since the index would point at nothing.
template <typename Map>
inline size_t locate(const Map* map, double x1, double x2, double* t, double* u)
{
    Piece p1 = interval(map->x1IntervalFn, map->x1Start, map->x1InvStep, map->x1IntervalCount,
                        map->x1Values.data(), x1);
    Piece p2 = interval(map->x2IntervalFn, map->x2Start, map->x2InvStep, map->x2IntervalCount,
                        map->x2Values.data(), x2);
    *t = p1.t;
    *u = p2.t;
    return (size_t)map->vectorSize * ((size_t)p1.i + (size_t)map->x1IntervalCount * (size_t)p2.i);
}

// Chain-rule factor that turns a derivative per step into one per axis unit. The plain value and a
// listed axis both end up with 0 here, which is replaced by 1 so that callers can multiply without
// a test.
template <Part part>
inline double partScale(double x1InvStep, double x2InvStep)
{
    double f = part == Part::DX1 ? x1InvStep : part == Part::DX2 ? x2InvStep : 0.0;
    return f != 0 ? f : 1.0;
}

/* An empty record (from NewArray, or a file with zero counts) evaluates to 0. */
template <Part part, typename Map>
double eval2(const Map* map, double x1, double x2)
{
    // On a vector map this evaluates element 0 only.
    if (map->cells.empty())
        return 0;
    double t, u;
    size_t cell = locate(map, x1, x2, &t, &u);
    return evalCell<part>(map->cells[cell], t, u) * partScale<part>(map->x1InvStep, map->x2InvStep);
}

// Locates the cell once and evaluates its V elements with the same t, u and factor. out must hold
// vectorSize values; it is not written when vectorSize is below 1. The return value is 0 on every
// path.
template <Part part, typename Map>
int evalVec2(const Map* map, double x1, double x2, double* out)
{
    int32_t V = map->vectorSize;
    if (V < 1)
        return 0;
    if (map->cells.empty()) {
        for (int32_t k = 0; k < V; k++)
            out[k] = 0;
        return 0;
    }
    double t, u;
    const auto* c = map->cells.data() + locate(map, x1, x2, &t, &u);
    double f = partScale<part>(map->x1InvStep, map->x2InvStep);
    for (int32_t k = 0; k < V; k++)
        out[k] = evalCell<part>(c[k], t, u) * f;
    return 0;
}

// The inverse step is tested first, because an equidistant axis has no stored points. In that case
// i is not range-checked and the formula extrapolates, while a listed axis answers 0 for an index
// outside its points.
template <typename T>
double axisValue(double start, double invStep, const std::vector<T>& values, int32_t i)
{
    if (invStep != 0)
        return start + i / invStep;
    if (values.empty())
        return start;   /* an equidistant axis without length */
    if (i >= 0 && (size_t)i < values.size())
        return values[(size_t)i];
    return 0;
}

// Samples a spline with two listed axes on an even m1 by m2 grid and builds an equidistant map
// from the samples. Both counts must be at least 2, because the grid steps divide by m1 - 1 and m2
// - 1.
template <typename Map, typename T, typename Eval, typename EvalVec>
Map* newResampled(const MData* md, int32_t m1, int32_t m2, Eval eval, EvalVec evalVector)
{
    if (m1 < 2 || m2 < 2)
        return nullptr;
    std::unique_ptr<Map> listed(newFromMData<Map, T>(md, 0, 0));
    if (!listed)
        return nullptr;
    int32_t V = listed->vectorSize;
    // MData_Delete as the deleter frees the sample table on every exit, including the one after an
    // exception.
    std::unique_ptr<MData, void (*)(MData*)> out(MData_New(m1, m2, 0, V), MData_Delete);
    if (!out)
        return nullptr;
    try {
        std::vector<double> vals((size_t)V);
        // Both axes are filled before any value, because the loop below reads the coordinates back
        // from the table and evaluates at exactly those.
        for (int32_t p = 0; p < m1; p++)
            MData_SetX1Value(out.get(), p,
                             listed->x1Start + (listed->x1End - listed->x1Start) / (m1 - 1) * p);
        for (int32_t q = 0; q < m2; q++)
            MData_SetX2Value(out.get(), q,
                             listed->x2Start + (listed->x2End - listed->x2Start) / (m2 - 1) * q);
        for (int32_t q = 0; q < m2; q++) {
            for (int32_t p = 0; p < m1; p++) {
                double a = MData_GetX1Value(out.get(), p), b = MData_GetX2Value(out.get(), q);
                if (V == 1) {
                    MData_SetValue(out.get(), p, q, 0, 0, eval(listed.get(), a, b));
                } else {
                    evalVector(listed.get(), a, b, vals.data());
                    for (int32_t k = 0; k < V; k++)
                        MData_SetValue(out.get(), p, q, 0, k, vals[(size_t)k]);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Mode 1 on both axes is justified by the even grid just written; build2D takes only the end
    // points of each axis from it.
    return newFromMData<Map, T>(out.get(), 1, 1);
}

} // namespace

/* The functions of one precision P (SplineMap2D: float tables, SplineMap2DDbl: double) with
 * its table type T: both written once, on the templates above. */
#define SPLINEMAP2D_API(P, T) \
    P* P##_New(const T* x1, int32_t n1, const T* x2, int32_t n2, const T* z, int mode1, int mode2) \
    { return build2D<P, T>(x1, n1, x2, n2, z, 1, mode1, mode2); } \
    P* P##_NewVec(const T* x1, int32_t n1, const T* x2, int32_t n2, const T* z, int32_t vectorSize, int mode1, \
                  int mode2) \
    { return build2D<P, T>(x1, n1, x2, n2, z, vectorSize, mode1, mode2); } \
    P* P##_NewFromMData(const MData* md, int mode1, int mode2) { return newFromMData<P, T>(md, mode1, mode2); } \
    P* P##_NewResampled(const MData* md, int32_t m1, int32_t m2) \
    { return newResampled<P, T>(md, m1, m2, P##_Eval, P##_EvalVec); } \
    P* P##_NewArray(int32_t n) { return newArray<P>(n); } \
    void P##_DeleteArray(P* maps) { std::unique_ptr<P[]> owned(maps); } \
    void P##_Delete(P* map) { std::unique_ptr<P> owned(map); } \
    double P##_Eval(const P* map, double x1, double x2) { return eval2<Part::Value>(map, x1, x2); } \
    void P##_EvalVec(const P* map, double x1, double x2, double* out) { evalVec2<Part::Value>(map, x1, x2, out); } \
    double P##_EvalDX1(const P* map, double x1, double x2) { return eval2<Part::DX1>(map, x1, x2); } \
    double P##_EvalDX2(const P* map, double x1, double x2) { return eval2<Part::DX2>(map, x1, x2); } \
    int P##_EvalDX1Vec(const P* map, double x1, double x2, double* out) \
    { return evalVec2<Part::DX1>(map, x1, x2, out); } \
    int P##_EvalDX2Vec(const P* map, double x1, double x2, double* out) \
    { return evalVec2<Part::DX2>(map, x1, x2, out); } \
    double P##_GetX1Start(const P* map) { return map->x1Start; } \
    double P##_GetX1End(const P* map) { return map->x1End; } \
    double P##_GetX2Start(const P* map) { return map->x2Start; } \
    double P##_GetX2End(const P* map) { return map->x2End; } \
    int32_t P##_GetX1IntervalCount(const P* map) { return map->x1IntervalCount; } \
    int32_t P##_GetX2IntervalCount(const P* map) { return map->x2IntervalCount; } \
    int32_t P##_GetVectorSize(const P* map) { return map->vectorSize; } \
    double P##_GetX1Value(const P* map, int32_t i) \
    { return axisValue(map->x1Start, map->x1InvStep, map->x1Values, i); } \
    double P##_GetX2Value(const P* map, int32_t i) \
    { return axisValue(map->x2Start, map->x2InvStep, map->x2Values, i); }

// Each line defines the whole set of functions declared in the header for one precision. The
// resampling function passes its own precision's Eval and EvalVec to the template.
SPLINEMAP2D_API(SplineMap2D, float)
SPLINEMAP2D_API(SplineMap2DDbl, double)
