// The tire library's grid spline: clamped one-dimensional splines against scipy's CubicSpline
// (oracle_tirelib.py), linear data in two and four dimensions, the mixed derivative of x1 x2,
// extrapolation, the generation's messages, short axes, and the tridiagonal solver.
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

// Lets unique_ptr release a grid through GridSplineFree instead of delete. The deleter is not run
// for a null pointer, so a refused GridSplineNew can be held as well.
struct GridFree {
    void operator()(tGridSpline* g) const { GridSplineFree(g); }
};
using GridPtr = std::unique_ptr<tGridSpline, GridFree>;

using tirelibtest::numbers;

/* A grid spline over the given axes, filled from f and generated; stdout is returned. */
template <class F>
GridPtr makeGrid(const std::vector<std::vector<double>>& axes, F f, std::string* out = nullptr)
{
    // The points are numbered along one flat index p, and (p / Stride[k]) % Size[k] recovers the
    // index on axis k. For sizes 5 and 4 the strides are 4 and 1, so p = 7 is node (1, 3).
    const int d = static_cast<int>(axes.size());
    std::vector<int> sizes;
    for (const auto& a : axes)
        sizes.push_back(static_cast<int>(a.size()));
    GridPtr g(GridSplineNew(d, sizes.data()));
    for (int k = 0; k < d; k++)
        for (int i = 0; i < sizes[static_cast<size_t>(k)]; i++)
            g->Axis[k][i] = axes[static_cast<size_t>(k)][static_cast<size_t>(i)];
    for (int p = 0; p < g->nPoints; p++) {
        std::vector<double> x(static_cast<size_t>(d));
        for (int k = 0; k < d; k++)
            x[static_cast<size_t>(k)] = g->Axis[k][(p / g->Stride[k]) % g->Size[k]];
        // Entry 0 of a point is its value and must be set before generation, which derives the
        // slopes from it. The narrowing to float is one reason the tests compare with about 1e-5
        // rather than double precision.
        g->Coef[p][0] = static_cast<float>(f(x));
    }
    testing::internal::CaptureStdout();
    // The return value is 0 even for the axes below that make the generation print a message, so
    // the captured text is the only sign of trouble here. ASSERT_EQ cannot be used because this
    // function returns a value.
    EXPECT_EQ(GridSplineGenerate(g.get()), 0);
    const std::string text = testing::internal::GetCapturedStdout();
    // A caller that passes out takes over the check of the text; without it any printed message
    // fails the test.
    if (out != nullptr)
        *out = text;
    else
        EXPECT_EQ(text, "");
    return g;
}

} // namespace

TEST(TireLibGridSpline, OneAxisMatchesClampedCubicSpline)
{
    const auto rows = fixtureRows("grid_1d.txt");
    int cases = 0;
    // The loop has no step of its own: each case consumes three rows (axis, values, slopes) and
    // then its run of "E" rows, which leaves r at the next case.
    for (size_t r = 0; r < rows.size();) {
        const auto axis = numbers(rows[r++]);
        const auto vals = numbers(rows[r++]);
        const auto slopes = numbers(rows[r++]);
        const int n = static_cast<int>(axis.size());
        GridPtr g(GridSplineNew(1, &n));
        std::vector<double*> axes{const_cast<double*>(axis.data())};
        testing::internal::CaptureStdout();
        GridSplineGenerateFrom(axes.data(), vals.data(), g.get());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Starting at 1 keeps the tolerance at 2e-6 for small data and makes it relative to the
        // largest value for large data.
        double scale = 1;
        for (double v : vals)
            scale = std::fmax(scale, std::fabs(v));
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(g->Coef[i][1], slopes[static_cast<size_t>(i)], 2e-6 * scale) << i;
        // The bound is tested before rows[r] is read, since the last case ends with the file and
        // not with another axis row.
        for (; r < rows.size() && rows[r][0] == "E"; r++) {
            const double x = std::atof(rows[r][1].c_str());
            EXPECT_NEAR(GridSplineEval(&x, g.get()), std::atof(rows[r][2].c_str()), 2e-6 * scale) << x;
        }
        cases++;
    }
    // Without this count an empty fixture would pass, because the loop would not run at all.
    EXPECT_EQ(cases, 2);
}

TEST(TireLibGridSpline, CubeSlopesAndExtrapolation)
{
    GridPtr g = makeGrid({{0, 1, 2, 3}}, [](const std::vector<double>& x) { return x[0] * x[0] * x[0]; });
    // With the end slopes -0.5 and 22 the inner two follow from m0 + 4 m1 + m2 = 3 (y2 - y0): -0.5
    // + 11.2 + 13.3 = 24 and 2.8 + 53.2 + 22 = 78.
    const double slopes[] = {-0.5, 2.8, 13.3, 22};
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(g->Coef[i][1], slopes[i], 1e-5);
    // The two sides extrapolate differently. Below the axis the first cell's cubic -0.5 t + 1.2
    // t^2 + 0.3 t^3 goes on, giving 0.5 + 1.2 - 0.3 = 1.4 at t = -1; above it the curve is a
    // straight line with the end slope.
    double below = -1, above = 4, last = 3;
    EXPECT_NEAR(GridSplineEval(&below, g.get()), 1.4, 1e-5);  /* first cell's cubic */
    EXPECT_NEAR(GridSplineEval(&above, g.get()), 49, 1e-4);   /* 27 + 22 (4 - 3) */
    EXPECT_NEAR(GridSplineEval(&last, g.get()), 27, 1e-4);
}

TEST(TireLibGridSpline, LinearDataIsReproducedInTwoAndFourDimensions)
{
    auto lin2 = [](const std::vector<double>& x) { return 3 - 0.5 * x[0] + 2 * x[1]; };
    GridPtr g = makeGrid({{-1, 0, 0.5, 2, 3.5}, {0, 0.2, 1, 1.1, 2, 4}}, lin2);
    std::srand(3);
    for (int i = 0; i < 50; i++) {
        // The points span -2 to 4 and -1 to 5, wider than the axes, so linear data must also
        // survive extrapolation on both sides.
        std::vector<double> x{-2 + 6.0 * std::rand() / RAND_MAX, -1 + 6.0 * std::rand() / RAND_MAX};
        EXPECT_NEAR(GridSplineEval(x.data(), g.get()), lin2(x), 1e-4) << x[0] << " " << x[1];
    }

    auto lin4 = [](const std::vector<double>& x) { return 1 + x[0] - 2 * x[1] + 0.5 * x[2] + 4 * x[3]; };
    GridPtr g4 = makeGrid({{0, 1, 2, 3}, {0, 0.5, 1, 2}, {-1, 0, 0.5, 1}, {0, 2, 2.2, 2.5}}, lin4);
    for (int i = 0; i < 20; i++) {
        // These points stay within the four axes, so this part covers interpolation alone.
        std::vector<double> x{3.0 * std::rand() / RAND_MAX, 2.0 * std::rand() / RAND_MAX,
                              -1 + 2.0 * std::rand() / RAND_MAX, 2.5 * std::rand() / RAND_MAX};
        EXPECT_NEAR(GridSplineEval(x.data(), g4.get()), lin4(x), 1e-4);
    }
}

TEST(TireLibGridSpline, MixedDerivativeOfProductOnlyOnTheBoundary)
{
    auto prod = [](const std::vector<double>& x) { return x[0] * x[1]; };
    GridPtr g = makeGrid({{0, 1, 2, 3, 4}, {0, 1, 2, 3}}, prod);
    // The coefficient index of a mixed derivative is the sum of the CStride entries of the axes
    // involved.
    const int mixed = g->CStride[0] + g->CStride[1];
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 4; j++) {
            // The exact mixed derivative of x1 x2 is 1 at each node, but the generation stores 0
            // at the inner ones. The test pins this down, so a change that fills them will fail
            // here.
            const bool boundary = i == 0 || i == 4 || j == 0 || j == 3;
            EXPECT_NEAR(g->Coef[i * 4 + j][mixed], boundary ? 1.0 : 0.0, 1e-5) << i << "," << j;
        }
    std::vector<double> node{2, 1}, inside{1.3, 1.6}, edge{0, 2.5};
    EXPECT_NEAR(GridSplineEval(node.data(), g.get()), 2, 1e-5);
    EXPECT_NEAR(GridSplineEval(edge.data(), g.get()), 0, 1e-5);
    // All four corners of this cell are inner nodes with a mixed derivative of 0, so the result
    // must miss the product 2.08 although the nodes themselves are met.
    EXPECT_GT(std::fabs(GridSplineEval(inside.data(), g.get()) - 1.3 * 1.6), 1e-3);
}

TEST(TireLibGridSpline, GenerationMessagesAndShortAxes)
{
    auto f = [](const std::vector<double>& x) { return x[0] * x[0]; };
    std::string out;
    // Three points leave one inner slope, and trdiag returns 1 for a single unknown. The slope at
    // x = 1 stays 0, not the 2 of the parabola.
    GridPtr three = makeGrid({{0, 1, 2}}, f, &out);
    EXPECT_EQ(out, "\n*** Fehler in biku_rb_gen_dSdx beim Aufruf von trdiag! \n");
    EXPECT_EQ(three->Coef[1][1], 0.0f);

    // The repeated node 1 makes the second interval zero, which the message names with zero-based
    // numbers: dx[1] on axis 0.
    GridPtr dup = makeGrid({{0, 1, 1, 2, 3}}, f, &out);
    EXPECT_EQ(out, "\n*** Fehler in biku_rb_gen:\n dx[1] in  0.-dim. =        0\n\n");

    /* A two-point axis gets no slopes along it; the values at the nodes stay. */
    auto g2 = [](const std::vector<double>& x) { return 1 + x[0] + x[1] * x[1]; };
    GridPtr two = makeGrid({{0, 1}, {0, 1, 2, 3}}, g2);
    for (double a : {0.0, 1.0})
        for (double b : {0.0, 1.0, 2.0, 3.0}) {
            std::vector<double> x{a, b};
            EXPECT_NEAR(GridSplineEval(x.data(), two.get()), g2(x), 1e-5);
        }
    const int one = 1;
    GridPtr single(GridSplineNew(1, &one));
    // One point has no interval at all, so the spline is the constant 5 at whatever x is asked
    // for.
    single->Coef[0][0] = 5;
    EXPECT_EQ(GridSplineGenerate(single.get()), 0);
    double x = 0.3;
    EXPECT_EQ(GridSplineEval(&x, single.get()), 5);
    const int bad[] = {0};
    EXPECT_EQ(GridSplineNew(1, bad), nullptr);
    EXPECT_EQ(GridSplineNew(0, &one), nullptr);
}

TEST(TireLibGridSpline, TridiagonalSolverAndGridWalk)
{
    // lo[0] and up[2] lie outside the matrix. The rows give 4 + 1 = 5, 1 + 4 + 1 = 6 and 1 + 4 =
    // 5, and the solution overwrites b.
    double lo[] = {0, 1, 1}, di[] = {4, 4, 4}, up[] = {1, 1, 0};
    double b[] = {5, 6, 5};   /* solution 1, 1, 1 */
    ASSERT_EQ(trdiag(3, lo, di, up, b, 0), 0);
    for (double v : b)
        EXPECT_NEAR(v, 1, 1e-14);
    // The last argument 1 reuses what the first call left in lo, di and up, so this call must come
    // after it with those arrays untouched. The rows check as 4 + 2, 1 + 8 + 3 and 2 + 12.
    double b2[] = {6, 12, 14};   /* solution 1, 2, 3 with the stored factorization */
    ASSERT_EQ(trdiag(3, lo, di, up, b2, 1), 0);
    EXPECT_NEAR(b2[0], 1, 1e-14);
    EXPECT_NEAR(b2[1], 2, 1e-14);
    EXPECT_NEAR(b2[2], 3, 1e-14);
    EXPECT_EQ(trdiag(1, lo, di, up, b, 0), 1);
    EXPECT_EQ(trdiag(3, nullptr, di, up, b, 0), 1);
    // The matrix with rows (0, 1) and (1, 0) can be inverted, but its first pivot is zero and the
    // solver returns 2 instead of exchanging rows.
    double zl[] = {0, 1}, zd[] = {0, 1}, zu[] = {1, 0}, zb[] = {1, 1};
    EXPECT_EQ(trdiag(2, zl, zd, zu, zb, 0), 2);

    std::vector<std::pair<int, int>> seen;
    int counters[2];
    const int bounds[] = {2, 3};
    // The callback captures nothing and reaches seen through ctx. The last index must run fastest,
    // matching strides where the last axis has stride 1.
    gridForEach(0, 2, counters, bounds,
                [](const int* idx, void* ctx) {
                    static_cast<std::vector<std::pair<int, int>>*>(ctx)->emplace_back(idx[0], idx[1]);
                },
                &seen);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
    const int strides[] = {3, 1}, idx[] = {1, 2};
    // 1 * 3 + 2 * 1 = 5; the next call puts 0 in place of the index on axis 0, which leaves 0 * 3
    // + 2 * 1 = 2.
    EXPECT_EQ(gridIndex(2, strides, idx), 5);
    EXPECT_EQ(gridIndexWith(0, 0, idx, 2, strides), 2);
}
