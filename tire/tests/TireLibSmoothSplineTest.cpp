// The tire library's smoothing spline and its packed symmetric indefinite solver, against the
// scipy/numpy/LAPACK fixtures of oracle_tirelib.py, plus the fit's refusals and the
// allocation list.
#include "tire/library/tireLibInt.h"
#include "tire/tests/tireLibTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Three groups of tests drive a spline fit, a packed matrix solver and an allocation list through
// their C interfaces. A spline is made for fixed sizes, filled by fit, which rearranges the points
// and calls alpha2, and then read by SmoothSplineEval; fitting again replaces its coefficients. In
// the solver tests the factor call leaves its result in the matrix and pivot arrays, which the
// solve then needs unchanged. Fixture rows are walked by one running index, so each block must be
// read in file order.
struct SplineFree {
    void operator()(tSmoothSpline* s) const { SmoothSplineFree(s); }
};
using SplinePtr = std::unique_ptr<tSmoothSpline, SplineFree>;

using tirelibtest::numbers;

/* Fits n inputs of N points given point by point; returns the result of alpha2. */
int fit(tSmoothSpline* s, const std::vector<std::vector<double>>& pts, const std::vector<double>& y,
        double rho, const std::vector<double>& w, const std::vector<double>& scale)
{
    const int n = s->n, N = s->N;
    // alpha2 takes the inputs one after the other, N values each, so the points are transposed.
    // With n = 2 and N = 3, input 1 of point 1 lands at 1 * 3 + 1 = 4.
    std::vector<double> x(static_cast<size_t>(n * N));
    for (int i = 0; i < N; i++)
        for (int j = 0; j < n; j++)
            x[static_cast<size_t>(j * N + i)] = pts[static_cast<size_t>(i)][static_cast<size_t>(j)];
    return alpha2(x.data(), y.data(), rho, w.data(), scale.data(), s);
}

} // namespace

TEST(TireLibSmoothSpline, OneInputInterpolatesAndSmooths)
{
    const std::vector<std::vector<double>> pts{{0}, {1}, {2}, {3}};
    const std::vector<double> y{0, 1, 4, 9}, w(4, 1.0);
    SplinePtr s(SmoothSplineNew(1, 4, 2));
    // c counts the polynomial terms below the order: for one input and order 2 these are the
    // constant and the linear term.
    ASSERT_EQ(s->c, 2);
    ASSERT_EQ(fit(s.get(), pts, y, 0, w, {1}), 0);
    for (int i = 0; i < 4; i++) {
        double x = i;
        EXPECT_NEAR(SmoothSplineEval(&x, s.get()), y[static_cast<size_t>(i)], 1e-10);
    }
    ASSERT_EQ(fit(s.get(), pts, y, 1e-2, w, {1}), 0);
    // The corrections to y are -, +, +, - 0.005155. They sum to zero, also when multiplied by x (1
    // + 2 - 3 = 0), so smoothing leaves the straight-line part of the data alone.
    const double smoothed[] = {-0.005155, 1.005155, 4.005155, 8.994845};
    for (int i = 0; i < 4; i++) {
        double x = i;
        EXPECT_NEAR(SmoothSplineEval(&x, s.get()), smoothed[i], 1e-6);
    }
    ASSERT_EQ(fit(s.get(), pts, y, 0.1, w, {1}), 0);
    double x0 = 0;
    EXPECT_NEAR(SmoothSplineEval(&x0, s.get()), -0.0493, 1e-4);
}

TEST(TireLibSmoothSpline, MatchesRadialBasisInterpolatorOnScatteredPoints)
{
    const auto rows = fixtureRows("smooth_rbf.txt");
    size_t r = 0;
    int cases = 0;
    while (r < rows.size()) {
        ASSERT_EQ(rows[r][0], "C");
        const int n = std::atoi(rows[r][1].c_str());
        const int N = std::atoi(rows[r][2].c_str());
        const double rho = std::atof(rows[r][3].c_str());
        // The header row holds the tag, n, N and rho, so the scales start at field 4.
        const std::vector<double> scale = numbers(rows[r], 4);
        r++;
        std::vector<std::vector<double>> pts;
        std::vector<double> y;
        for (int i = 0; i < N; i++, r++) {
            auto v = numbers(rows[r]);
            y.push_back(v.back());
            v.pop_back();
            pts.push_back(v);
        }
        SplinePtr s(SmoothSplineNew(n, N, 2));
        ASSERT_EQ(fit(s.get(), pts, y, rho, std::vector<double>(static_cast<size_t>(N), 1.0), scale), 0);
        // The tolerance grows with the largest value of the case but never drops below 1e-8.
        double big = 0;
        for (double v : y)
            big = std::fmax(big, std::fabs(v));
        // Stops at the next header or at the end, which is where the outer loop expects r to
        // stand.
        for (; r < rows.size() && rows[r][0] == "E"; r++) {
            auto v = numbers(rows[r]);
            const double want = v.back();
            EXPECT_NEAR(SmoothSplineEval(v.data(), s.get()), want, 1e-8 * std::fmax(1.0, big))
                << "n " << n << " rho " << rho << " row " << r;
        }
        cases++;
    }
    // Guards against a fixture that is empty or cut short, which would otherwise pass without
    // checking anything.
    EXPECT_EQ(cases, 6);
}

TEST(TireLibSmoothSpline, OrderThreeReproducesAQuadratic)
{
    // A full quadratic in three inputs has 1 + 3 + 6 = 10 terms, the c expected below. It lies
    // within the polynomial part of order 3, so the fit must reproduce it outside the sampled box
    // too.
    auto q = [](const std::vector<double>& x) {
        return 3 + 2e-4 * x[0] - 40 * x[1] + 7 * x[2] + 1e-8 * x[0] * x[0] + 2e-3 * x[0] * x[1]
               - 90 * x[1] * x[2] + 300 * x[2] * x[2];
    };
    std::srand(7);
    // The product is formed in double before the division, so no integer division cuts the
    // fraction off.
    auto uni = [](double lo, double hi) { return lo + (hi - lo) * std::rand() / RAND_MAX; };
    std::vector<std::vector<double>> pts;
    std::vector<double> y;
    for (int i = 0; i < 30; i++) {
        pts.push_back({uni(1000, 8000), uni(-0.2, 0.2), uni(-0.1, 0.1)});
        y.push_back(q(pts.back()));
    }
    SplinePtr s(SmoothSplineNew(3, 30, 3));
    ASSERT_EQ(s->c, 10);
    ASSERT_EQ(fit(s.get(), pts, y, 0, std::vector<double>(30, 1.0), {0.25, 1, 0.75}), 0);
    for (int i = 0; i < 20; i++) {
        // These ranges reach beyond those of the fitted points, for example 500 to 9000 against
        // 1000 to 8000.
        std::vector<double> x{uni(500, 9000), uni(-0.3, 0.3), uni(-0.15, 0.15)};
        EXPECT_NEAR(SmoothSplineEval(x.data(), s.get()), q(x), 1e-9 * std::fmax(1.0, std::fabs(q(x))));
    }
    SplinePtr four(SmoothSplineNew(3, 30, 4));
    EXPECT_EQ(four->c, 20);
}

TEST(TireLibSmoothSpline, RefusalsKeepTheCoefficients)
{
    const std::vector<std::vector<double>> pts{{0}, {1}, {2}, {3}};
    const std::vector<double> y{0, 1, 4, 9};
    SplinePtr s(SmoothSplineNew(1, 4, 2));
    ASSERT_EQ(fit(s.get(), pts, y, 0, {1, 1, 1, 1}, {1}), 0);
    // Coef holds N + c numbers, here 4 + 2 = 6.
    const std::vector<double> good(s->Coef, s->Coef + 6);
    auto same = [&] { return std::vector<double>(s->Coef, s->Coef + 6) == good; };

    EXPECT_EQ(fit(s.get(), pts, y, 1e-4, {1, 0, 1, 1}, {1}), 2);
    EXPECT_TRUE(same());
    // This fit succeeds and writes Coef anew, so the later comparisons with good also require that
    // the changed weight left no trace in the result.
    EXPECT_EQ(fit(s.get(), pts, y, 0, {1, 0, 1, 1}, {1}), 0);   /* weights unread at rho 0 */
    // Two points share x = 2 with different values, which no interpolating curve can meet.
    EXPECT_EQ(fit(s.get(), {{0}, {1}, {2}, {2}}, {0, 1, 4, 5}, 0, {1, 1, 1, 1}, {1}), 1);
    EXPECT_TRUE(same());
    EXPECT_EQ(fit(s.get(), {{2}, {2}, {2}, {2}}, y, 0, {1, 1, 1, 1}, {1}), 1);
    EXPECT_TRUE(same());

    // An order of 5 is accepted when the spline is made; the refusal comes from alpha2, with a
    // message on stderr.
    SplinePtr five(SmoothSplineNew(1, 4, 5));
    testing::internal::CaptureStderr();
    EXPECT_EQ(fit(five.get(), pts, y, 0, {1, 1, 1, 1}, {1}), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "alpha2: Formel nur fuer M = 2 ... 4\n");
    EXPECT_EQ(SmoothSplineNew(10, 4, 2), nullptr);
}

TEST(TireLibSymPacked, MatchesNumpySolveAndLapackConditionEstimate)
{
    const auto rows = fixtureRows("sym_solve.txt");
    size_t r = 0;
    int cases = 0;
    while (r < rows.size()) {
        ASSERT_EQ(rows[r][0], "M");
        const int m = std::atoi(rows[r][1].c_str());
        const double rcondLapack = std::atof(rows[r][3].c_str());
        r++;
        std::vector<double> ap(static_cast<size_t>(m * (m + 1) / 2));
        for (int i = 0; i < m; i++, r++) {
            const auto row = numbers(rows[r]);
            // Stores the upper triangle column by column. Element (1, 2) goes to 2 * 3 / 2 + 1 =
            // 4.
            for (int j = i; j < m; j++)
                ap[static_cast<size_t>(j * (j + 1) / 2 + i)] = row[static_cast<size_t>(j)];
        }
        std::vector<double> b = numbers(rows[r++]);
        const std::vector<double> x = numbers(rows[r++]);
        std::vector<int> kpvt(static_cast<size_t>(m));
        // Starts at an impossible value, so a call that leaves rcond unwritten fails the lower
        // bound.
        double rcond = -1;
        ASSERT_EQ(symPackedFactorCond(ap.data(), m, kpvt.data(), &rcond), 0);
        // Both figures are estimates, so agreement within a factor of ten is enough.
        EXPECT_GT(rcond, rcondLapack / 10) << "m " << m;
        EXPECT_LT(rcond, rcondLapack * 10) << "m " << m;
        // Works on the factors now held in ap and on the pivots in kpvt, and overwrites the
        // right-hand side b with the solution.
        symPackedSolve(ap.data(), m, kpvt.data(), b.data());
        double err = 0, norm = 0;
        for (int i = 0; i < m; i++) {
            err = std::fmax(err, std::fabs(b[static_cast<size_t>(i)] - x[static_cast<size_t>(i)]));
            norm = std::fmax(norm, std::fabs(x[static_cast<size_t>(i)]));
        }
        EXPECT_LT(err, 1e-10 * norm) << "m " << m;
        cases++;
    }
    EXPECT_EQ(cases, 8);
}

TEST(TireLibSymPacked, ZeroPivotAndSingularMatrix)
{
    /* [[1, 2], [2, 4]] is singular; [[1, 0], [0, 0]] has a zero last column. */
    double ap[] = {1, 2, 4};
    int kpvt[2];
    double rcond = 1;
    ASSERT_EQ(symPackedFactorCond(ap, 2, kpvt, &rcond), 0);
    // A singular matrix still returns 0 above; it shows in an rcond so small that adding it to 1
    // changes nothing.
    EXPECT_EQ(rcond + 1.0, 1.0);
    double zero[] = {1, 0, 0};
    // The plain factor call does report a zero pivot; the 2 matches the one-based number of the
    // zero column.
    EXPECT_EQ(symPackedFactor(zero, 2, kpvt), 2);
}

TEST(TireLibAllocList, BlocksAreZeroedAndFreedTogether)
{
    tAllocList* l = allocListNew();
    auto* v = static_cast<double*>(allocListAdd(l, ALLOC_VECTOR, 100, 0));
    auto* e = static_cast<int*>(allocListAdd(l, ALLOC_ELEMENTS, 50, sizeof(int)));
    ASSERT_NE(v, nullptr);
    ASSERT_NE(e, nullptr);
    // Reading the last element checks that the whole requested length is there and zeroed.
    EXPECT_EQ(v[99], 0.0);
    EXPECT_EQ(e[49], 0);
    EXPECT_EQ(allocListOk(l), 1);
    EXPECT_EQ(allocListAdd(l, 7, 5, 4), nullptr);   /* unknown kind */
    // One failed request marks the whole list as failed, so a caller can make several requests and
    // check once at the end.
    EXPECT_EQ(allocListOk(l), 0);
    allocListFree(l);
    // A null list is accepted by add, ok and free alike, so a failed allocListNew needs no check
    // of its own.
    EXPECT_EQ(allocListAdd(nullptr, ALLOC_VECTOR, 1, 0), nullptr);
    EXPECT_EQ(allocListOk(nullptr), 0);
    allocListFree(nullptr);
}
