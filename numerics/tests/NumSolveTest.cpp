#include "numerics/NumSolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

/* A residual with a call counter; f(x) given by a lambda-like function of (x, f). */
struct Problem {
    int n;
    int calls = 0;
    void (*fn)(const Problem&, const double*, double*);
    std::vector<double> M, v;   /* for the linear case */
};

void residual(const double* x, double* f, void* ctx)
{
    auto p = static_cast<Problem*>(ctx);
    p->calls++;
    p->fn(*p, x, f);
}

void linear(const Problem& p, const double* x, double* f)
{
    for (int i = 0; i < p.n; i++) {
        f[i] = -p.v[(size_t)i];
        for (int j = 0; j < p.n; j++)
            f[i] += p.M[(size_t)(i * p.n + j)] * x[j];
    }
}

void constant(const Problem& p, const double*, double* f)
{
    for (int i = 0; i < p.n; i++)
        f[i] = 1.0;
}

int solve(Problem& p, std::vector<double>& x, double tol)
{
    std::vector<double> W((size_t)(2 * p.n * p.n + 5 * p.n));
    std::vector<int> perm((size_t)p.n);
    return Num_NewtonSolve(p.n, residual, x.data(), W.data(), perm.data(), &p, tol);
}

} // namespace

TEST(NumSolve, LinearSystemInOneStep)
{
    const int n = 3;
    Problem p{n, 0, linear, {4, 1, 0, 1, 3, -1, 0, -1, 2}, {1, 2, 3}};
    std::vector<double> x(n, 0.0);
    EXPECT_EQ(solve(p, x, 1e-10), 0);
    EXPECT_EQ(p.calls, n + 2);
    std::vector<double> f(n);
    linear(p, x.data(), f.data());
    for (double r : f)
        EXPECT_NEAR(r, 0, 1e-8);
}

TEST(NumSolve, ConstantResidualHasNoJacobian)
{
    for (int n : {1, 2, 5}) {
        Problem p{n, 0, constant, {}, {}};
        std::vector<double> x(n, 0.5);
        EXPECT_EQ(solve(p, x, 1e-8), 1);
        EXPECT_EQ(p.calls, 10 * n + 1);
        EXPECT_EQ(x, std::vector<double>(n, 0.5));
    }
}

TEST(NumSolve, StartPointAlreadySolved)
{
    /* n = 4, residuals (1e-4, 0, 0, 0): the measure is 1e-4 / 4 = 2.5e-5, below sqrt(9e-10). */
    Problem p{4, 0, [](const Problem&, const double*, double* f) {
                  f[0] = 1e-4;
                  f[1] = f[2] = f[3] = 0;
              }, {}, {}};
    std::vector<double> x(4, 0.0);
    EXPECT_EQ(solve(p, x, 9e-10), 0);
    EXPECT_EQ(p.calls, 1);
}

TEST(NumSolve, NonlinearSystemAndZeroTolerance)
{
    auto circle = [](const Problem&, const double* x, double* f) {
        f[0] = x[0] * x[0] + x[1] * x[1] - 4;
        f[1] = x[0] - x[1] * x[1] * x[1] / 2;
    };
    Problem a{2, 0, circle, {}, {}}, b{2, 0, circle, {}, {}};
    std::vector<double> xa = {1, 1}, xb = {1, 1};
    EXPECT_EQ(solve(a, xa, 0), 0);
    EXPECT_EQ(solve(b, xb, 1e-14), 0);
    EXPECT_EQ(xa, xb);
    EXPECT_EQ(a.calls, b.calls);
    EXPECT_NEAR(xa[0] * xa[0] + xa[1] * xa[1], 4, 1e-6);   /* |f| / n below sqrt(1e-14) */
}

TEST(NumSolve, UnreachableZeroIsGraded)
{
    /* Minimum residual measure 0.05 (resp. 2) at x = 0. */
    auto nearFn = [](const Problem&, const double* x, double* f) { f[0] = x[0] * x[0] + 0.05; };
    auto farFn = [](const Problem&, const double* x, double* f) { f[0] = x[0] * x[0] + 2; };
    Problem near{1, 0, nearFn, {}, {}};
    std::vector<double> x = {1};
    EXPECT_EQ(solve(near, x, 1e-10), -2);
    Problem far{1, 0, farFn, {}, {}};
    x = {1};
    EXPECT_EQ(solve(far, x, 1e-10), 3);
}

TEST(NumSolve, InvertSmallMatrices)
{
    int perm[2];
    double swap[] = {0, 1, 1, 0}, inv[4];
    EXPECT_EQ(Num_InvertMat(2, swap, inv, perm), 0);
    EXPECT_EQ(std::vector<double>(inv, inv + 4), (std::vector<double>{0, 1, 1, 0}));

    double zero[9] = {}, inv3[9];
    int perm3[3];
    EXPECT_EQ(Num_InvertMat(3, zero, inv3, perm3), 3);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(inv3[i], i % 4 == 0 ? 1 : 0);

    double singular[] = {1, 2, 2, 4};
    EXPECT_EQ(Num_InvertMat(2, singular, inv, perm), 1);
    EXPECT_EQ(Num_InvertMat(0, nullptr, nullptr, nullptr), 0);
}

TEST(NumSolve, InverseTimesMatrixIsIdentity)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(-1, 1);
    const int n = 6;
    /* Diagonally dominant, and a general matrix whose pivots need row and column swaps. */
    for (double diag : {10.0, 0.0}) {
        std::vector<double> A((size_t)(n * n)), copy, inv((size_t)(n * n));
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                A[(size_t)(i * n + j)] = (i == j ? diag : 0) + u(rng);
        copy = A;
        std::vector<int> perm(n);
        ASSERT_EQ(Num_InvertMat(n, A.data(), inv.data(), perm.data()), 0);
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) {
                double s = 0;
                for (int k = 0; k < n; k++)
                    s += copy[(size_t)(i * n + k)] * inv[(size_t)(k * n + j)];
                EXPECT_NEAR(s, i == j ? 1 : 0, diag != 0 ? 1e-12 : 1e-10) << i << "," << j;
            }
        }
    }
}
