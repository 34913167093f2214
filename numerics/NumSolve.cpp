/*
 * Newton solver with a finite-difference Jacobian, and Gauss-Jordan matrix inversion.
 *
 * Design notes of the Newton iteration (the callers, static equilibria and the multibody
 * suspension models, rely on its exact flow and result codes):
 * - The work array holds, in this order: inverse Jacobian (n^2), Jacobian (n^2), residual f(x),
 *   trial residual, trial point, previous point, step dx (n each).
 * - Invariant: previous = x + dx, the point one step back. The Jacobian columns are formed with
 *   exactly these steps, so after a failed line search (dx reset to -G) the difference step is G.
 * - The Jacobian age H forces a build: 20 at the start, 21 after a failed line search, and it
 *   counts accepted steps so that a Jacobian serves for up to 20 of them.
 * - Consecutive failed line searches widen the difference step b -> a -> c (sqrt(tol), tol^1/4,
 *   tol^1/8); the fourth failure runs a coordinate search and ends the iteration.
 * - A Jacobian singular at a later pivot is used as the inversion leaves it; only one without any
 *   pivot counts as unusable.
 */
#include "numerics/NumSolve.h"

#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kPivotMin = 1e-14;
constexpr int kMaxIter = 1000;
constexpr int kMaxBuilds = 10;
constexpr int kLineSearchTrials = 8;
constexpr int kCoordPasses = 10;
constexpr int kCoordTries = 1000;

double measure(const double* v, int n)
{
    double sum = 0;
    for (int i = 0; i < n; i++)
        sum += v[i] * v[i];
    return std::sqrt(sum) / n;
}

int grade(double r, double b)
{
    if (r < b)
        return 0;
    if (r < 1e-4)
        return -5;
    if (r < 1e-3)
        return -4;
    if (r < 1e-2)
        return -3;
    if (r < 0.1)
        return -2;
    if (r < 1)
        return -1;
    return 3;   /* also NaN */
}

struct Newton {
    int n;
    tNumResidualFunc func;
    tNumResidualFunc diffFunc;
    void* ctx;
    double* x;
    double* Jinv;
    double* J;
    double* f;
    double* ftrial;
    double* trial;
    double* prev;
    double* dx;
    int* perm;

    double eval(const double* at, double* out)
    {
        func(at, out, ctx);
        return measure(out, n);
    }

    /* a trial after which func follows, or the solver returns a result <= 0 at it */
    double evalDiff(const double* at, double* out)
    {
        diffFunc(at, out, ctx);
        return measure(out, n);
    }

    /* Jacobian by differences and its inverse; false when ten builds gave no pivot at all. */
    bool buildJacobian(double b)
    {
        double G = b;
        for (int build = 0; build < kMaxBuilds; build++) {
            for (int j = 0; j < n; j++) {
                if (std::fabs(dx[j]) < G) {
                    prev[j] = x[j] - G;
                    dx[j] = -G;
                }
                trial[j] = x[j];
            }
            for (int j = 0; j < n; j++) {
                trial[j] = prev[j];
                /* the last column by func: the model then stands as func leaves it */
                (j + 1 < n ? diffFunc : func)(trial, ftrial, ctx);
                trial[j] = x[j];
                double inv = 1.0 / dx[j];
                for (int i = 0; i < n; i++)
                    J[i * n + j] = (ftrial[i] - f[i]) * inv;
            }
            if (Num_InvertMat(n, J, Jinv, perm) != n)
                return true;
            G = std::sqrt(G);
        }
        return false;
    }

    /* Coordinate search from the last accepted point; lowers r in place. The caller evaluates
     * its result with func again. */
    void coordinateSearch(double b, double* r)
    {
        for (int j = 0; j < n; j++) {
            x[j] = prev[j];
            dx[j] = 0;
        }
        double G = b;
        int tries = 0;
        for (int pass = 0; pass < kCoordPasses && tries < kCoordTries; pass++) {
            int moves = 0;
            for (int j = 0; j < n && tries < kCoordTries; j++) {
                for (;;) {
                    if (tries >= kCoordTries)
                        break;
                    tries++;
                    x[j] = prev[j] - G;
                    double rn = evalDiff(x, f);
                    if (!(rn < *r)) {
                        x[j] = prev[j] + G;
                        rn = evalDiff(x, f);
                    }
                    if (rn < *r) {
                        prev[j] = x[j];
                        *r = rn;
                        moves++;
                        continue;   /* the same coordinate again */
                    }
                    x[j] = prev[j];
                    break;
                }
            }
            if (moves < n)
                G *= 0.1;
        }
    }
};

} // namespace

namespace {

/* dst[c] -= g * src[c]: two different rows */
inline void subScaledRow(double* __restrict dst, const double* __restrict src, double g, int n)
{
    for (int c = 0; c < n; c++)
        dst[c] -= g * src[c];
}

/* The largest |v[i]| of the non-NaN ones, -1 when there is none: m = |v| > m ? |v| : m in any
 * order, m never NaN (max keeps its second operand when one is NaN). */
inline double largestMagnitude(const double* v, int n)
{
    int i = 0;
    double m = -1;
#if defined(__SSE2__)
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d acc = _mm_set1_pd(-1.0);
    for (; i + 2 <= n; i += 2)
        acc = _mm_max_pd(_mm_andnot_pd(sign, _mm_loadu_pd(v + i)), acc);
    const double lo = _mm_cvtsd_f64(acc), hi = _mm_cvtsd_f64(_mm_unpackhi_pd(acc, acc));
    m = hi > lo ? hi : lo;
#endif
    for (; i < n; i++) {
        const double mag = std::fabs(v[i]);
        if (mag > m)
            m = mag;
    }
    return m;
}

} // namespace

int Num_InvertMat(int n, double* A, double* Ainv, int* perm)
{
    if (n < 1)
        return 0;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++)
            Ainv[i * n + j] = i == j ? 1.0 : 0.0;
        perm[i] = i;
    }
    auto swapRows = [n](double* M, int r1, int r2, int c0) {
        for (int c = c0; c < n; c++)
            std::swap(M[r1 * n + c], M[r2 * n + c]);
    };

    /* A's columns up to j are read no more after step j (the pivot search, the column swaps
     * and the multipliers look at later columns only): its rows are reduced from column j + 1
     * on, and what A is left holding is of no use to anyone */
    int result = 0;
    for (int j = 0; j < n; j++) {
        /* Full pivot search: the first element of largest magnitude in row-major order (a NaN
         * is never larger). The largest magnitude first, then the first place that holds it. */
        int d = j, p = j;
        double best = -1;
        for (int k = j; k < n; k++) {
            const double m = largestMagnitude(A + k * n + j, n - j);
            if (m > best) {
                best = m;
                d = k;
            }
        }
        if (best >= 0) {
            const double* row = A + d * n;
            p = j;
            while (!(std::fabs(row[p]) == best))
                p++;
        }
        if (d != j) {
            swapRows(A, j, d, j);
            swapRows(Ainv, j, d, 0);
        }
        if (p != j) {
            for (int r = 0; r < n; r++)
                std::swap(A[r * n + j], A[r * n + p]);
            std::swap(perm[j], perm[p]);
        }
        if (std::fabs(A[j * n + j]) < kPivotMin) {
            result = n - j;
            break;
        }
        const double inv = 1.0 / A[j * n + j];
        double* Aj = A + j * n;
        double* Ij = Ainv + j * n;
        for (int c = j + 1; c < n; c++)
            Aj[c] *= inv;
        for (int c = 0; c < n; c++)
            Ij[c] *= inv;
        const int tail = n - j - 1;
        for (int k = 0; k < n; k++) {
            if (k == j)
                continue;
            const double g = A[k * n + j];
            subScaledRow(A + k * n + j + 1, Aj + j + 1, g, tail);
            subScaledRow(Ainv + k * n, Ij, g, n);
        }
    }

    /* The column swaps permuted the unknowns: put the rows of the inverse back in order. */
    for (int k = 0; k < n; k++) {
        while (perm[k] != k) {
            int q = perm[k];
            swapRows(Ainv, k, q, 0);
            perm[k] = perm[q];
            perm[q] = q;
        }
    }
    return result;
}

int Num_NewtonSolve(int n, tNumResidualFunc func, double* x, double* W, int* perm, void* ctx,
                    double tol)
{
    return Num_NewtonSolveDiff(n, func, func, x, W, perm, ctx, tol);
}

int Num_NewtonSolveDiff(int n, tNumResidualFunc func, tNumResidualFunc diffFunc, double* x,
                        double* W, int* perm, void* ctx, double tol)
{
    double b, a;
    if (tol < 1e-14) {
        tol = 1e-14;
        b = 1e-7;
        a = 0.00031622776601683794;   /* 10^-3.5 */
    } else {
        b = std::sqrt(tol);
        a = std::sqrt(b);
    }
    const double c = std::sqrt(a);

    if (n < 1) {
        func(x, W, ctx);
        return 0;
    }

    const size_t nn = (size_t)n * (size_t)n;
    Newton nt{n,
              func,
              diffFunc != nullptr ? diffFunc : func,
              ctx,
              x,
              W,
              W + nn,
              W + 2 * nn,
              W + 2 * nn + n,
              W + 2 * nn + 2 * n,
              W + 2 * nn + 3 * n,
              W + 2 * nn + 4 * n,
              perm};

    for (int j = 0; j < n; j++)
        nt.dx[j] = 0;
    double r = nt.eval(x, nt.f);
    if (r <= b)
        return 0;

    int iter = 0, age = 20, stage = 0;
    double G = b;
    while (iter < kMaxIter) {
        if (age > 19) {
            if (!nt.buildJacobian(b))
                return 1;
            age = 0;
        }

        /* Newton step dx = J^-1 f; the new point is previous - dx. */
        for (int i = 0; i < n; i++) {
            double sum = 0;
            for (int k = 0; k < n; k++)
                sum += nt.Jinv[i * n + k] * nt.f[k];
            nt.dx[i] = sum;
        }
        for (int j = 0; j < n; j++)
            nt.prev[j] = x[j];
        double s = measure(nt.dx, n);

        /* a trial is followed by another evaluation, or the solver returns a result <= 0 at it;
         * only the last iteration may end with a positive result at an accepted trial */
        const bool lastIter = iter + 1 >= kMaxIter;
        bool accepted = false;
        for (int k = 0; k < kLineSearchTrials; k++) {
            for (int j = 0; j < n; j++)
                x[j] = nt.prev[j] - nt.dx[j];
            double rNew = lastIter ? nt.eval(x, nt.f) : nt.evalDiff(x, nt.f);
            if (rNew < r) {
                if (k == 0 && s * rNew <= tol)
                    return 0;
                if (rNew < b)
                    return 0;
                r = rNew;
                stage = 0;
                accepted = true;
                break;
            }
            for (int j = 0; j < n; j++)
                nt.dx[j] *= 0.5;
            s = measure(nt.dx, n);
        }
        if (accepted) {
            age++;
            iter++;
            continue;
        }

        switch (stage) {
        case 0:
            stage = 1;
            G = b;
            break;
        case 1:
            stage = 2;
            G = a;
            break;
        case 2:
            stage = 3;
            G = c;
            break;
        default:
            nt.coordinateSearch(b, &r);
            stage = 1;
            G = b;
            iter += 2000;
            break;
        }
        for (int j = 0; j < n; j++) {
            x[j] = nt.prev[j];
            nt.prev[j] = x[j] - G;
            nt.dx[j] = -G;
        }
        r = nt.eval(x, nt.f);
        age = 21;
        iter++;
    }
    return grade(r, b);
}
