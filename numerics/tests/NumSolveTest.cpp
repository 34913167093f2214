/*
 * Checks the Newton solver and the matrix inversion it is paired with, by result code, solution
 * and number of residual evaluations. A Problem carries the equations and a counter; residual is
 * the callback that counts a call and forwards it, and solve supplies the work arrays. The second
 * half compares bits instead of tolerances: Num_NewtonSolveDiff against Num_NewtonSolve, with the
 * evaluated points recorded, and Num_InvertMat against a plain elimination written out here.
 * Changing the order of floating-point operations can therefore fail these tests even when the
 * results remain accurate.
 */
#include "numerics/NumSolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

/* A residual with a call counter; f(x) given by a lambda-like function of (x, f). */
struct Problem {
    // The members are filled by position in brace lists, so their order matters to the tests. fn
    // is a plain function pointer, which is why the lambdas passed to it capture nothing; data
    // they need comes through the Problem argument.
    int n;
    int calls = 0;
    void (*fn)(const Problem&, const double*, double*);
    std::vector<double> M, v;   /* for the linear case */
};

// The solver knows only the void pointer, so ctx must point to a Problem. Calls made straight to
// fn or linear, as when checking a solution, are not counted.
void residual(const double* x, double* f, void* ctx)
{
    auto p = static_cast<Problem*>(ctx);
    p->calls++;
    p->fn(*p, x, f);
}

// Computes f = M*x - v with M stored row by row; starting from -v lets the products be summed in
// place.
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
    // The caller owns the workspace: 2*n*n + 5*n doubles, so 33 for n = 3, and n ints for the
    // permutation.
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
    // For a linear system one step is enough: one evaluation at the start, n for the difference
    // columns and one at the new point, so 5 for n = 3.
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
        // The count is one start evaluation plus ten times n, so 51 for n = 5. After giving up
        // with 1, x must be exactly the start point again, with no leftover of a difference step.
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
    // The start point is tested before any difference column is formed, so a solved system costs a
    // single evaluation.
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
    // A tolerance of 0 must behave like 1e-14: same bits in x and the same number of calls.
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
    // The result depends on how much residual is left: 0.05 gives the negative code -2, 2 gives
    // the positive code 3. Neither case reaches the tolerance, so a caller has to look at the sign
    // and not just at zero.
    EXPECT_EQ(solve(near, x, 1e-10), -2);
    Problem far{1, 0, farFn, {}, {}};
    x = {1};
    EXPECT_EQ(solve(far, x, 1e-10), 3);
}

TEST(NumSolve, InvertSmallMatrices)
{
    int perm[2];
    // Both diagonal entries are 0, so this inverts only if the pivot is taken from off the
    // diagonal.
    double swap[] = {0, 1, 1, 0}, inv[4];
    EXPECT_EQ(Num_InvertMat(2, swap, inv, perm), 0);
    EXPECT_EQ(std::vector<double>(inv, inv + 4), (std::vector<double>{0, 1, 1, 0}));

    double zero[9] = {}, inv3[9];
    int perm3[3];
    // The result counts the pivots that could not be found: all 3 here. The inverse is then still
    // the identity it was started with (i % 4 == 0 picks the diagonal of a 3x3 array).
    EXPECT_EQ(Num_InvertMat(3, zero, inv3, perm3), 3);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(inv3[i], i % 4 == 0 ? 1 : 0);

    double singular[] = {1, 2, 2, 4};
    // The largest entry, 4, is the first pivot; it leaves 1 - 2*2/4 = 0, so one pivot is missing.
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
        // The inversion gets A as writable storage, so the product check needs its own copy of the
        // original values.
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

namespace numsolve_diff {
namespace {

/* The residual as both functions: diffFunc marks the model stale, func makes it current; a
 * stale model on return would be a by-product left out for good. Every point is recorded. */
struct Traced {
    // The base problem is only pointed to and has to outlive the trace. points holds n values per
    // evaluation, from both functions, in call order.
    Problem* p;
    bool stale = false;
    int diffCalls = 0;
    std::vector<double> points {};
};

void tracedFull(const double* x, double* f, void* ctx)
{
    auto t = static_cast<Traced*>(ctx);
    t->stale = false;
    t->points.insert(t->points.end(), x, x + t->p->n);
    residual(x, f, t->p);
}

void tracedDiff(const double* x, double* f, void* ctx)
{
    auto t = static_cast<Traced*>(ctx);
    t->stale = true;
    t->diffCalls++;
    t->points.insert(t->points.end(), x, x + t->p->n);
    residual(x, f, t->p);
}

TEST(NumSolveDiff, SameIterationBitForBitAndWhereTheSecondFunctionMayEnd)
{
    auto circle = [](const Problem&, const double* x, double* f) {
        f[0] = x[0] * x[0] + x[1] * x[1] - 4;
        f[1] = x[0] - x[1] * x[1] * x[1] / 2;
    };
    auto farFn = [](const Problem&, const double* x, double* f) { f[0] = x[0] * x[0] + 2; };
    struct Case {
        const char* what;
        Problem p;
        std::vector<double> x0;
        double tol;
    } cases[] = {
        {"converges", {2, 0, circle, {}, {}}, {1, 1}, 1e-12},
        {"no usable Jacobian", {3, 0, constant, {}, {}}, {0.5, 0.5, 0.5}, 1e-8},
        {"line searches fail, coordinate search", {1, 0, farFn, {}, {}}, {1}, 1e-10},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Problem ref = c.p;
        std::vector<double> xr = c.x0, xd = c.x0;
        // Each run has its own Problem, start vector and work arrays, so neither can see what the
        // other left behind.
        Traced tr{&ref}, td{&c.p};
        const int n = c.p.n;
        std::vector<double> Wr((size_t)(2 * n * n + 5 * n)), Wd(Wr.size());
        std::vector<int> pr((size_t)n), pd((size_t)n);
        const int rr = Num_NewtonSolve(n, tracedFull, xr.data(), Wr.data(), pr.data(), &tr, c.tol);
        const int rd = Num_NewtonSolveDiff(n, tracedFull, tracedDiff, xd.data(), Wd.data(),
                                           pd.data(), &td, c.tol);
        EXPECT_EQ(rd, rr);
        EXPECT_EQ(std::memcmp(xd.data(), xr.data(), sizeof(double) * n), 0);
        // The whole workspace is compared too, which catches a difference in intermediate values
        // that happens not to reach x.
        EXPECT_EQ(std::memcmp(Wd.data(), Wr.data(), sizeof(double) * Wr.size()), 0);
        ASSERT_EQ(td.points.size(), tr.points.size());
        EXPECT_EQ(std::memcmp(td.points.data(), tr.points.data(),
                              sizeof(double) * tr.points.size()), 0);
        /* a positive result follows func; one <= 0 may follow diffFunc, at x itself */
        if (rd > 0) {
            EXPECT_FALSE(td.stale);
        } else if (td.stale) {
            // The last n recorded values are the point of the final evaluation; it must be the
            // returned x, so that a caller can bring the model up to date with one call of func
            // there.
            EXPECT_EQ(std::memcmp(td.points.data() + td.points.size() - n, xd.data(),
                                  sizeof(double) * n), 0);
        }
        // Without this the test would also pass if diffFunc were never used.
        EXPECT_GT(td.diffCalls, 0);
    }
}

/* The Gauss-Jordan elimination of every column of A: the reference for the inverse's bits. */
int fullGaussJordan(int n, double* A, double* Ainv, int* perm)
{
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++)
            Ainv[i * n + j] = i == j ? 1.0 : 0.0;
        perm[i] = i;
    }
    auto swapRows = [n](double* M, int r1, int r2) {
        for (int c = 0; c < n; c++)
            std::swap(M[r1 * n + c], M[r2 * n + c]);
    };
    int result = 0;
    for (int j = 0; j < n; j++) {
        int d = j, p = j;
        // Starting below zero lets even a zero entry be chosen. A NaN never compares greater, so
        // it is not picked by the search; if nothing else is left, the default (j, j) stays.
        double best = -1;
        for (int k = j; k < n; k++)
            for (int l = j; l < n; l++)
                if (std::fabs(A[k * n + l]) > best) {
                    best = std::fabs(A[k * n + l]);
                    d = k;
                    p = l;
                }
        if (d != j) {
            swapRows(A, j, d);
            swapRows(Ainv, j, d);
        }
        if (p != j) {
            for (int r = 0; r < n; r++)
                std::swap(A[r * n + j], A[r * n + p]);
            std::swap(perm[j], perm[p]);
        }
        if (std::fabs(A[j * n + j]) < 1e-14) {
            // n - j columns are left without a pivot. Leaving the loop, and not the function,
            // still lets the column exchanges be undone below.
            result = n - j;
            break;
        }
        // Taken before the loop because that loop overwrites the pivot. Multiplying by the
        // reciprocal rounds differently from dividing, which matters for a comparison of bits.
        double inv = 1.0 / A[j * n + j];
        for (int c = 0; c < n; c++) {
            A[j * n + c] *= inv;
            Ainv[j * n + c] *= inv;
        }
        for (int k = 0; k < n; k++) {
            if (k == j)
                continue;
            // Saved first, since the loop turns this very entry into 0 when c reaches j.
            double g = A[k * n + j];
            for (int c = 0; c < n; c++) {
                A[k * n + c] -= g * A[j * n + c];
                Ainv[k * n + c] -= g * Ainv[j * n + c];
            }
        }
    }
    for (int k = 0; k < n; k++)
        while (perm[k] != k) {
            int q = perm[k];
            swapRows(Ainv, k, q);
            perm[k] = perm[q];
            perm[q] = q;
        }
    return result;
}

TEST(NumSolveInvert, InverseBitForBitAsTheFullElimination)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    const double nan = std::nan("");
    struct Case {
        const char* what;
        int n;
        std::vector<double> A;
    };
    std::vector<Case> cases;
    for (int n : {1, 4, 13, 44}) {
        Case dense{"dense", n, {}}, sparse{"sparse with signed zeros", n, {}};
        for (int k = 0; k < n * n; k++) {
            dense.A.push_back(u(rng));
            const double v = u(rng);
            /* difference columns of uncoupled unknowns: zeros of both signs */
            sparse.A.push_back(k % (n + 1) == 0 ? 2 + v : std::fabs(v) < 0.7 ? (v < 0 ? -0.0 : 0.0) : v);
        }
        cases.push_back(dense);
        cases.push_back(sparse);
    }
    Case singular{"singular at a later pivot", 5, {}};
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++)
            singular.A.push_back(i < 3 ? u(rng) : (i - 2) * singular.A[(size_t)j]);
    cases.push_back(singular);
    Case withNan{"a NaN entry", 6, {}};
    for (int k = 0; k < 36; k++)
        withNan.A.push_back(k == 20 ? nan : u(rng));
    cases.push_back(withNan);

    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what << " n=" << c.n);
        const size_t nn = (size_t)(c.n * c.n);
        // Both methods destroy their input, so each gets a copy.
        std::vector<double> a = c.A, b = c.A, ia(nn), ib(nn);
        std::vector<int> pa((size_t)c.n), pb((size_t)c.n);
        EXPECT_EQ(Num_InvertMat(c.n, a.data(), ia.data(), pa.data()),
                  fullGaussJordan(c.n, b.data(), ib.data(), pb.data()));
        /* a NaN's sign and payload follow the compiler's order of operands, not the method */
        for (size_t k = 0; k < nn; k++) {
            if (std::isnan(ib[k]))
                EXPECT_TRUE(std::isnan(ia[k])) << k;
            else
                EXPECT_EQ(std::memcmp(&ia[k], &ib[k], sizeof(double)), 0) << k;
        }
    }
}

} // namespace
} // namespace numsolve_diff
