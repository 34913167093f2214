/*
 * Smoothing spline over scattered points of one to nine inputs: a polyharmonic radial-basis
 * spline of order M = 2..4 (thin-plate kernel for M = 2) with a polynomial part of total degree
 * below M. rho = 0 interpolates; rho > 0 approximates with per-point weights. The inputs are
 * normalized to a given half range around the centre of the points, so that the kernel sees
 * comparable scales for load, slip and angle.
 *
 * A fit writes the record's normalization and coefficients; evaluation writes only its work
 * point, so one record is evaluated from one thread at a time.
 */
#include "tire/library/tireLibInt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

/* Monomials of total degree below m in n variables. */
int polyTerms(int n, int M)
{
    if (M <= 0)
        return 0;
    const int m = M <= 4 ? M : 5;
    long c = 1;
    for (int i = 1; i <= m - 1; i++)
        c = c * (n + i) / i;
    return static_cast<int>(c);
}

/* Kernel of the squared distance s; 0 at s = 0. */
inline double kernel(double s, int M)
{
    if (s <= 0)
        return 0;
    const double l = std::log(s);
    switch (M) {
    case 2:  return s * l;
    case 3:  return s * s * l;
    default: return s * s * s * l;
    }
}

/* The polynomial terms at point p in the record's order: constant, linear (M >= 2), for M >= 3
 * the products p_j p_k (k <= j), for M >= 4 p_j p_k p_l (l <= k <= j). */
template <class F>
void forEachTerm(const double* p, int n, int M, F&& f)
{
    int t = 0;
    if (M >= 1)
        f(t++, 1.0);
    if (M >= 2)
        for (int j = 0; j < n; j++)
            f(t++, p[j]);
    if (M >= 3)
        for (int j = 0; j < n; j++)
            for (int k = 0; k <= j; k++)
                f(t++, p[j] * p[k]);
    if (M >= 4)
        for (int j = 0; j < n; j++)
            for (int k = 0; k <= j; k++)
                for (int l = 0; l <= k; l++)
                    f(t++, p[j] * p[k] * p[l]);
}

inline long packed(int i, int k)  /* 1-based, i <= k */
{
    return static_cast<long>(k) * (k - 1) / 2 + i - 1;
}

} // namespace

tSmoothSpline* SmoothSplineNew(int n, int N, int M)
{
    if (n < 1 || n > 9 || N < 1)
        return nullptr;
    auto* s = static_cast<tSmoothSpline*>(std::calloc(1, sizeof(tSmoothSpline)));
    if (s == nullptr)
        return nullptr;
    s->n = n;
    s->N = N;
    s->M = M;
    s->c = polyTerms(n, M);
    const auto un = static_cast<size_t>(n);
    s->Offset = static_cast<int*>(std::calloc(un, sizeof(int)));
    s->Coord = static_cast<double*>(std::calloc(un * static_cast<size_t>(N), sizeof(double)));
    s->Coef = static_cast<double*>(std::calloc(static_cast<size_t>(N + s->c), sizeof(double)));
    s->Work = static_cast<double*>(std::calloc(un, sizeof(double)));
    s->Min = static_cast<double*>(std::calloc(un, sizeof(double)));
    s->Max = static_cast<double*>(std::calloc(un, sizeof(double)));
    s->Centre = static_cast<double*>(std::calloc(un, sizeof(double)));
    s->HalfRange = static_cast<double*>(std::calloc(un, sizeof(double)));
    s->Scale = static_cast<double*>(std::calloc(un, sizeof(double)));
    if (!s->Offset || !s->Coord || !s->Coef || !s->Work || !s->Min || !s->Max || !s->Centre
        || !s->HalfRange || !s->Scale) {
        SmoothSplineFree(s);
        return nullptr;
    }
    for (int j = 0; j < n; j++)
        s->Offset[j] = j * N;
    return s;
}

void SmoothSplineFree(tSmoothSpline* s)
{
    if (s == nullptr)
        return;
    std::free(s->Offset);
    std::free(s->Coord);
    std::free(s->Coef);
    std::free(s->Work);
    std::free(s->Min);
    std::free(s->Max);
    std::free(s->Centre);
    std::free(s->HalfRange);
    std::free(s->Scale);
    std::free(s);
}

int alpha2(const double* x, const double* y, double rho, const double* w, const double* scale,
           tSmoothSpline* s)
{
    const int n = s->n;
    const int N = s->N;
    const int M = s->M;
    const int c = s->c;
    const int m = N + c;

    /* An input whose points all share one value cannot be normalized: refused before the
     * record changes, like a singular system. */
    for (int j = 0; j < n; j++) {
        double lo = x[j * N], hi = x[j * N];
        for (int i = 1; i < N; i++) {
            lo = std::fmin(lo, x[j * N + i]);
            hi = std::fmax(hi, x[j * N + i]);
        }
        if (!(hi > lo))
            return 1;
    }

    for (int j = 0; j < n; j++)
        s->Scale[j] = scale[j];

    tAllocList* mem = allocListNew();
    auto* ap = static_cast<double*>(allocListAdd(mem, ALLOC_VECTOR, static_cast<int>(static_cast<long>(m) * (m + 1) / 2), 0));
    auto* kpvt = static_cast<int*>(allocListAdd(mem, ALLOC_ELEMENTS, m, sizeof(int)));
    if (mem == nullptr || !allocListOk(mem)) {
        allocListFree(mem);
        return 3;
    }

    for (int j = 0; j < n; j++) {
        double lo = x[j * N], hi = x[j * N];
        for (int i = 1; i < N; i++) {
            lo = std::fmin(lo, x[j * N + i]);
            hi = std::fmax(hi, x[j * N + i]);
        }
        s->Min[j] = lo;
        s->Max[j] = hi;
        s->Centre[j] = (lo + hi) / 2;
        s->HalfRange[j] = (hi - lo) / 2;
        for (int i = 0; i < N; i++)
            s->Coord[j * N + i] = (x[j * N + i] - s->Centre[j]) * s->Scale[j] / s->HalfRange[j];
    }

    if (M <= 1 || M > 4) {
        std::fprintf(stderr, "alpha2: Formel nur fuer M = 2 ... 4\n");
        allocListFree(mem);
        return 3;
    }

    /* Kernel block with the smoothing on its diagonal. */
    for (int k = 1; k <= N; k++) {
        for (int i = 1; i < k; i++) {
            double d2 = 0;
            for (int j = 0; j < n; j++) {
                const double d = s->Coord[j * N + i - 1] - s->Coord[j * N + k - 1];
                d2 += d * d;
            }
            ap[packed(i, k)] = kernel(d2, M);
        }
        if (rho != 0) {
            if (w[k - 1] <= 0) {
                allocListFree(mem);
                return 2;
            }
            ap[packed(k, k)] = rho / w[k - 1];
        } else {
            ap[packed(k, k)] = 0;
        }
    }
    /* Polynomial columns; their block against the polynomial rows stays 0. */
    double p[9];
    for (int i = 1; i <= N; i++) {
        for (int j = 0; j < n; j++)
            p[j] = s->Coord[j * N + i - 1];
        forEachTerm(p, n, M, [&](int t, double v) { ap[packed(i, N + 1 + t)] = v; });
    }

    double rcond = 0;
    const int rc = symPackedFactorCond(ap, m, kpvt, &rcond);
    if (rc != 0) {
        allocListFree(mem);
        return rc;
    }
    if (rcond + 1.0 == 1.0) {
        allocListFree(mem);
        return 1;
    }
    for (int i = 0; i < N; i++)
        s->Coef[i] = y[i];
    for (int i = N; i < m; i++)
        s->Coef[i] = 0;
    symPackedSolve(ap, m, kpvt, s->Coef);
    allocListFree(mem);
    return 0;
}

double SmoothSplineEval(const double* x, tSmoothSpline* s)
{
    const int n = s->n;
    const int N = s->N;
    for (int j = 0; j < n; j++)
        s->Work[j] = (x[j] - s->Centre[j]) * s->Scale[j] / s->HalfRange[j];
    double v = 0;
    const double* poly = s->Coef + N;
    forEachTerm(s->Work, n, s->M, [&](int t, double term) { v += poly[t] * term; });
    for (int i = 0; i < N; i++) {
        double d2 = 0;
        for (int j = 0; j < n; j++) {
            const double d = s->Work[j] - s->Coord[j * N + i];
            d2 += d * d;
        }
        v += s->Coef[i] * kernel(d2, s->M);
    }
    return v;
}
