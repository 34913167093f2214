/*
 * Tensor-product cubic spline on a rectangular grid of d dimensions (the bicubic spline of
 * de Boor for any d), used for the characteristics of tyre model files.
 *
 * Generation works in place on the coefficient arrays. For every non-empty set S of
 * dimensions (in ascending order of its bit mask, dimension j at bit d-1-j, so that every
 * subset comes first) it estimates the end values of the derivative d^S f along the highest
 * dimension of S, then solves one clamped spline per grid line for each dimension of S. For
 * the set of all dimensions only the boundary lines are solved, so the highest mixed
 * derivative stays 0 at interior points. Finally every cell's corner data become the 4^d
 * coefficients of its polynomial, stored at its lower corner.
 *
 * Evaluation is on the per-step path: bisection per axis and one Horner scheme, in single
 * precision up to d = 3, without allocation. Generation is reentrant (its working state lives
 * in a record on the caller's stack) and runs in the test-run start thread.
 */
#include "tire/library/tireLibInt.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

constexpr double MachEps = 2.220446049250313e-16;

/* Working state of one generation. */
struct tGridGenWork {
    tGridSpline* g;
    int S;                              /* current set as a bit mask */
    int k;                              /* dimension of the current lines */
    bool endsOnly;                      /* lines only through first and last indices */
    int counters[32];
    int bounds[32];
    std::vector<double> lower, diag, upper, rhs, h, line;
    int rep;                            /* 0 until the pass's matrix is factored */
    std::vector<double> buf;            /* 4^d cell data */
    std::vector<std::array<double, 16>> conv;   /* per dimension, row-major 4x4 */
};

bool inSet(const tGridSpline* g, int S, int j)
{
    return (S >> (g->d - 1 - j)) & 1;
}

/* Coefficient entry holding the nodal derivative d^S f. */
int entryOf(const tGridSpline* g, int S)
{
    int e = 0;
    for (int j = 0; j < g->d; j++)
        if (inSet(g, S, j))
            e += g->CStride[j];
    return e;
}

int highestDim(const tGridSpline* g, int S)
{
    for (int j = g->d - 1; j >= 0; j--)
        if (inSet(g, S, j))
            return j;
    return -1;
}

/* The point indices of the current line, from the walker's counters. */
void lineIndex(const tGridGenWork& w, const int* counters, int* idx)
{
    const tGridSpline* g = w.g;
    for (int j = 0; j < g->d; j++)
        idx[j] = (w.endsOnly && counters[j] == 1) ? g->Size[j] - 1 : counters[j];
}

/* Visits every line of dimension k of the work's set. */
void forEachLine(tGridGenWork& w, tGridVisit visit)
{
    const tGridSpline* g = w.g;
    w.endsOnly = w.S == (1 << g->d) - 1;
    for (int j = 0; j < g->d; j++) {
        w.counters[j] = 0;
        w.bounds[j] = j == w.k ? 1 : (w.endsOnly ? (g->Size[j] < 2 ? g->Size[j] : 2) : g->Size[j]);
    }
    gridForEach(0, g->d, w.counters, w.bounds, visit, &w);
}

void endSlopesOfLine(const int* counters, void* ctx)
{
    auto& w = *static_cast<tGridGenWork*>(ctx);
    tGridSpline* g = w.g;
    int idx[32];
    lineIndex(w, counters, idx);
    const int n = g->Size[w.k];
    const double* a = g->Axis[w.k];
    const int from = entryOf(g, w.S & ~(1 << (g->d - 1 - w.k)));
    const int to = entryOf(g, w.S);
    auto gv = [&](int i) {
        return static_cast<double>(g->Coef[gridIndexWith(i, w.k, idx, g->d, g->Stride)][from]);
    };
    const double h0 = a[1] - a[0], h1 = a[2] - a[1];
    const double hp = a[n - 2] - a[n - 3], hq = a[n - 1] - a[n - 2];
    const double first = (1 / h0 + 0.5 / (h0 + h1)) * (gv(1) - gv(0)) - h0 * (gv(2) - gv(1)) / (2 * h1 * (h0 + h1));
    const double last = (1 / hq + 0.5 / (hp + hq)) * (gv(n - 1) - gv(n - 2))
                        - hq * (gv(n - 2) - gv(n - 3)) / (2 * hp * (hp + hq));
    g->Coef[gridIndexWith(0, w.k, idx, g->d, g->Stride)][to] = static_cast<float>(first);
    g->Coef[gridIndexWith(n - 1, w.k, idx, g->d, g->Stride)][to] = static_cast<float>(last);
}

/* One line of a derivative pass (biku_rb_gen_dSdx). */
void solveLine(const int* counters, void* ctx)
{
    auto& w = *static_cast<tGridGenWork*>(ctx);
    tGridSpline* g = w.g;
    int idx[32];
    lineIndex(w, counters, idx);
    const int n = g->Size[w.k];
    const int m = n - 2;
    const int from = entryOf(g, w.S & ~(1 << (g->d - 1 - w.k)));
    const int to = entryOf(g, w.S);
    auto at = [&](int i) -> float* { return g->Coef[gridIndexWith(i, w.k, idx, g->d, g->Stride)]; };
    const std::vector<double>& h = w.h;
    for (int i = 0; i < m; i++) {
        const double g0 = at(i)[from], g1 = at(i + 1)[from], g2 = at(i + 2)[from];
        w.rhs[static_cast<size_t>(i)] = 3 * ((g2 - g1) / (h[static_cast<size_t>(i) + 1] * h[static_cast<size_t>(i) + 1])
                                             + (g1 - g0) / (h[static_cast<size_t>(i)] * h[static_cast<size_t>(i)]));
    }
    if (m > 0) {
        w.rhs[0] -= at(0)[to] / h[0];
        w.rhs[static_cast<size_t>(m) - 1] -= at(n - 1)[to] / h[static_cast<size_t>(n) - 2];
    }
    const int rc = trdiag(m, w.lower.data(), w.diag.data(), w.upper.data(), w.rhs.data(), w.rep);
    w.rep = 1;
    if (rc != 0) {
        std::printf("\n*** Fehler in biku_rb_gen_dSdx beim Aufruf von trdiag! \n");
        return;
    }
    for (int i = 0; i < m; i++)
        at(i + 1)[to] = static_cast<float>(w.rhs[static_cast<size_t>(i)]);
}

/* One derivative pass of the work's set along dimension k (biku_rb_gen). */
void derivativePass(tGridGenWork& w)
{
    tGridSpline* g = w.g;
    const int n = g->Size[w.k];
    const double* a = g->Axis[w.k];
    try {
        w.h.assign(static_cast<size_t>(n - 1), 0.0);
        const size_t m = static_cast<size_t>(n - 2);
        w.lower.assign(m, 0.0);
        w.diag.assign(m, 0.0);
        w.upper.assign(m, 0.0);
        w.rhs.assign(m, 0.0);
    } catch (const std::bad_alloc&) {
        std::printf("\n*** Fehler in biku_gen_r beim Speicher allokieren! \n");
        return;
    }
    for (int i = 0; i < n - 1; i++) {
        w.h[static_cast<size_t>(i)] = a[i + 1] - a[i];
        if (w.h[static_cast<size_t>(i)] <= 0) {
            std::printf("\n*** Fehler in biku_rb_gen:\n dx[%d] in %2d.-dim. = %8.4g\n\n", i, w.k,
                        w.h[static_cast<size_t>(i)]);
            return;
        }
    }
    for (int i = 0; i < n - 2; i++) {
        const auto u = static_cast<size_t>(i);
        w.lower[u] = 1 / w.h[u];
        w.upper[u] = 1 / w.h[u + 1];
        w.diag[u] = 2 * (1 / w.h[u] + 1 / w.h[u + 1]);
    }
    w.rep = 0;
    forEachLine(w, solveLine);
}

/* The matrix turning (f(0), f'(0), f(h), f'(h)) of a cubic on [0, h] into its coefficients. */
std::array<double, 16> hermiteToPower(double h)
{
    const double h2 = h * h, h3 = h2 * h;
    return {1, 0, 0, 0,
            0, 1, 0, 0,
            -3 / h2, -2 / h, 3 / h2, -1 / h,
            2 / h3, 1 / h2, -2 / h3, 1 / h2};
}

void cellCoefficients(const int* cell, void* ctx)
{
    auto& w = *static_cast<tGridGenWork*>(ctx);
    tGridSpline* g = w.g;
    const int d = g->d;
    for (int k = 0; k < d; k++)
        w.conv[static_cast<size_t>(k)] = hermiteToPower(g->Axis[k][cell[k] + 1] - g->Axis[k][cell[k]]);

    /* Nodal data of the 2^d corners. */
    int idx[32];
    for (int corner = 0; corner < (1 << d); corner++) {
        for (int k = 0; k < d; k++)
            idx[k] = cell[k] + ((corner >> (d - 1 - k)) & 1);
        const float* c = g->Coef[gridIndex(d, g->Stride, idx)];
        for (int S = 0; S < (1 << d); S++) {
            int pos = 0;
            for (int k = 0; k < d; k++)
                pos += (((S >> (d - 1 - k)) & 1) + 2 * ((corner >> (d - 1 - k)) & 1)) * g->CStride[k];
            w.buf[static_cast<size_t>(pos)] = c[entryOf(g, S)];
        }
    }
    /* Hermite data to power coefficients, one dimension after the other. */
    for (int k = 0; k < d; k++) {
        const int cs = g->CStride[k];
        const auto& M = w.conv[static_cast<size_t>(k)];
        for (int pos = 0; pos < g->nCoef; pos++) {
            if ((pos / cs) % 4 != 0)
                continue;
            double v[4], r[4];
            for (int e = 0; e < 4; e++)
                v[e] = w.buf[static_cast<size_t>(pos + e * cs)];
            for (int e = 0; e < 4; e++)
                r[e] = M[static_cast<size_t>(4 * e)] * v[0] + M[static_cast<size_t>(4 * e + 1)] * v[1]
                       + M[static_cast<size_t>(4 * e + 2)] * v[2] + M[static_cast<size_t>(4 * e + 3)] * v[3];
            for (int e = 0; e < 4; e++)
                w.buf[static_cast<size_t>(pos + e * cs)] = r[e];
        }
    }
    float* out = g->Coef[gridIndex(d, g->Stride, cell)];
    for (int e = 0; e < g->nCoef; e++)
        out[e] = static_cast<float>(w.buf[static_cast<size_t>(e)]);
}

/* Cell index along one axis: below the axis 0, above it the last point, else a_i <= x <= a_i+1. */
inline int findCell(const double* a, int n, double x)
{
    if (x < a[0])
        return 0;
    if (x > a[n - 1])
        return n - 1;
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (x < a[mid])
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

inline float horner1(const float* c, float t)
{
    return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
}

double hornerD(const float* c, const tGridSpline* g, int level, const double* t)
{
    if (level == g->d - 1)
        return ((c[3] * t[level] + c[2]) * t[level] + c[1]) * t[level] + c[0];
    const int cs = g->CStride[level];
    double r = 0;
    for (int e = 3; e >= 0; e--)
        r = r * t[level] + hornerD(c + e * cs, g, level + 1, t);
    return r;
}

} // namespace

int trdiag(int n, double* lower, double* diag, double* upper, double* b, int rep)
{
    if (n < 2 || lower == nullptr || diag == nullptr || upper == nullptr || b == nullptr)
        return 1;
    if (rep == 0) {
        for (int i = 1; i < n; i++) {
            if (std::fabs(diag[i - 1]) < MachEps)
                return 2;
            lower[i] /= diag[i - 1];
            diag[i] -= lower[i] * upper[i - 1];
        }
    }
    if (std::fabs(diag[n - 1]) < MachEps)
        return 2;
    for (int i = 1; i < n; i++)
        b[i] -= lower[i] * b[i - 1];
    b[n - 1] /= diag[n - 1];
    for (int i = n - 2; i >= 0; i--)
        b[i] = (b[i] - upper[i] * b[i + 1]) / diag[i];
    return 0;
}

void gridForEach(int depth, int d, int* counters, const int* bounds, tGridVisit visit, void* ctx)
{
    if (depth >= d) {
        visit(counters, ctx);
        return;
    }
    for (counters[depth] = 0; counters[depth] < bounds[depth]; counters[depth]++)
        gridForEach(depth + 1, d, counters, bounds, visit, ctx);
}

int gridIndex(int d, const int* strides, const int* idx)
{
    int p = 0;
    for (int k = 0; k < d; k++)
        p += strides[k] * idx[k];
    return p;
}

int gridIndexWith(int value, int k, const int* idx, int d, const int* strides)
{
    return gridIndex(d, strides, idx) + strides[k] * (value - idx[k]);
}

tGridSpline* GridSplineNew(int d, const int* sizes)
{
    /* 4^d coefficients per point: beyond 8 dimensions a grid point alone needs 256 KiB. */
    if (d < 1 || d > 8 || sizes == nullptr)
        return nullptr;
    long points = 1;
    for (int k = 0; k < d; k++) {
        if (sizes[k] < 1)
            return nullptr;
        points *= sizes[k];
        if (points > (1L << 24))
            return nullptr;
    }
    auto* g = static_cast<tGridSpline*>(std::calloc(1, sizeof(tGridSpline)));
    g->d = d;
    g->nCoef = 1 << (2 * d);
    g->nPoints = static_cast<int>(points);
    g->Size = static_cast<int*>(std::calloc(static_cast<size_t>(d), sizeof(int)));
    g->Stride = static_cast<int*>(std::calloc(static_cast<size_t>(d), sizeof(int)));
    g->CStride = static_cast<int*>(std::calloc(static_cast<size_t>(d), sizeof(int)));
    g->Axis = static_cast<double**>(std::calloc(static_cast<size_t>(d), sizeof(double*)));
    g->Coef = static_cast<float**>(std::calloc(static_cast<size_t>(points), sizeof(float*)));
    if (!g->Size || !g->Stride || !g->CStride || !g->Axis || !g->Coef) {
        GridSplineFree(g);
        return nullptr;
    }
    for (int k = d - 1, stride = 1, cstride = 1; k >= 0; k--) {
        g->Size[k] = sizes[k];
        g->Stride[k] = stride;
        g->CStride[k] = cstride;
        stride *= sizes[k];
        cstride *= 4;
    }
    for (int k = 0; k < d; k++) {
        g->Axis[k] = static_cast<double*>(std::calloc(static_cast<size_t>(sizes[k]), sizeof(double)));
        if (g->Axis[k] == nullptr) {
            GridSplineFree(g);
            return nullptr;
        }
    }
    for (long p = 0; p < points; p++) {
        g->Coef[p] = static_cast<float*>(std::calloc(static_cast<size_t>(g->nCoef), sizeof(float)));
        if (g->Coef[p] == nullptr) {
            GridSplineFree(g);
            return nullptr;
        }
    }
    return g;
}

void GridSplineFree(tGridSpline* g)
{
    if (g == nullptr)
        return;
    if (g->Axis != nullptr)
        for (int k = 0; k < g->d; k++)
            std::free(g->Axis[k]);
    if (g->Coef != nullptr)
        for (int p = 0; p < g->nPoints; p++)
            std::free(g->Coef[p]);
    std::free(g->Size);
    std::free(g->Stride);
    std::free(g->CStride);
    std::free(g->Axis);
    std::free(g->Coef);
    std::free(g);
}

int GridSplineGenerate(tGridSpline* g)
{
    const int d = g->d;
    tGridGenWork w{};
    w.g = g;
    w.buf.assign(static_cast<size_t>(g->nCoef), 0.0);
    w.conv.resize(static_cast<size_t>(d));

    for (int S = 1; S < (1 << d); S++) {
        w.S = S;
        /* End values along the highest dimension of S; an axis of fewer than three points has
         * none, and the parabola needs four positive spacings. */
        w.k = highestDim(g, S);
        const int n = g->Size[w.k];
        const double* a = g->Axis[w.k];
        if (n >= 3 && a[1] - a[0] > 0 && a[2] - a[1] > 0 && a[n - 2] - a[n - 3] > 0
            && a[n - 1] - a[n - 2] > 0)
            forEachLine(w, endSlopesOfLine);
        for (int k = 0; k < d; k++) {
            if (!inSet(g, S, k) || g->Size[k] < 3)
                continue;
            w.k = k;
            derivativePass(w);
        }
    }

    int cell[32], bounds[32];
    for (int k = 0; k < d; k++) {
        bounds[k] = g->Size[k] - 1;
        if (bounds[k] < 1)
            return 0;
    }
    gridForEach(0, d, cell, bounds, cellCoefficients, &w);
    return 0;
}

int GridSplineGenerateFrom(double* const* axes, const double* values, tGridSpline* g)
{
    for (int k = 0; k < g->d; k++)
        for (int i = 0; i < g->Size[k]; i++)
            g->Axis[k][i] = axes[k][i];
    for (int p = 0; p < g->nPoints; p++)
        g->Coef[p][0] = static_cast<float>(values[p]);
    return GridSplineGenerate(g);
}

double GridSplineEval(const double* x, const tGridSpline* g)
{
    const int d = g->d;
    int p = 0;
    double td[8];
    float t[8];
    for (int k = 0; k < d; k++) {
        const double* a = g->Axis[k];
        const int i = findCell(a, g->Size[k], x[k]);
        p += g->Stride[k] * i;
        t[k] = static_cast<float>(x[k] - a[i]);
        td[k] = t[k];
    }
    const float* c = g->Coef[p];
    switch (d) {
    case 1:
        return horner1(c, t[0]);
    case 2: {
        float r = 0;
        for (int e = 3; e >= 0; e--)
            r = r * t[0] + horner1(c + 4 * e, t[1]);
        return r;
    }
    case 3: {
        float r0 = 0;
        for (int e0 = 3; e0 >= 0; e0--) {
            float r1 = 0;
            for (int e1 = 3; e1 >= 0; e1--)
                r1 = r1 * t[1] + horner1(c + 16 * e0 + 4 * e1, t[2]);
            r0 = r0 * t[0] + r1;
        }
        return r0;
    }
    default:
        return hornerD(c, g, 0, td);
    }
}
