#include "numerics/LinMap.h"
#include "mapTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

namespace {

const double kX[] = {0, 1, 2};
const float kY[] = {0, 10, 30};

} // namespace

TEST(LinMap, EvalInsideAtAndBeyondTheEnds)
{
    struct Case {
        double x, y, slope, integral;
    };
    /* y = 10x on [0, 1], 10 + 20(x - 1) on [1, 2]; extrapolated with the end slopes. */
    const Case cases[] = {{-0.5, -5, 10, 1.25}, {0, 0, 10, 0},    {0.5, 5, 10, 1.25},
                          {1, 10, 10, 5},       {1.5, 20, 20, 12.5}, {2, 30, 20, 25},
                          {3, 50, 20, 65}};
    for (int mode : {0, 1}) {
        Ptr<LinMap> map(LinMap_NewDbl(kX, kY, 3, mode));
        ASSERT_TRUE(map);
        EXPECT_EQ(map->invStep != 0, mode == 1);
        EXPECT_EQ(map->xValues.empty(), mode == 1);
        for (const Case& c : cases) {
            EXPECT_DOUBLE_EQ(LinMap_Eval(map.get(), c.x), c.y) << "mode " << mode << " x " << c.x;
            if (c.x != 1) {   /* an interior point: interval 0 when listed, 1 when equidistant */
                EXPECT_DOUBLE_EQ(LinMap_EvalSlope(map.get(), c.x), c.slope) << c.x;
            }
            EXPECT_DOUBLE_EQ(LinMap_EvalIntegral(map.get(), c.x), c.integral) << c.x;
            double y = 0;
            LinMap_EvalVec(map.get(), c.x, &y);
            EXPECT_DOUBLE_EQ(y, c.y);
            LinMap_EvalSlopeVec(map.get(), c.x, &y);
            EXPECT_DOUBLE_EQ(y, LinMap_EvalSlope(map.get(), c.x));
        }
        EXPECT_DOUBLE_EQ(LinMap_EvalSlope(map.get(), 1), mode == 1 ? 20 : 10);
        EXPECT_DOUBLE_EQ(LinMap_EvalInverse(map.get(), 40), 2.5);
        EXPECT_DOUBLE_EQ(LinMap_EvalInverse(map.get(), -10), -1);
        EXPECT_DOUBLE_EQ(LinMap_EvalInverse(map.get(), 20), 1.5);
        EXPECT_DOUBLE_EQ(LinMap_EvalInverse(map.get(), 5), 0.5);
    }
}

TEST(LinMap, EquidistantIntegralUsesTheStep)
{
    const double x3[] = {0, 2, 4};   /* step 2 */
    Ptr<LinMap> eq(LinMap_NewDbl(x3, kY, 3, 1));
    Ptr<LinMap> listed(LinMap_NewDbl(x3, kY, 3, 0));
    for (double at : {-1.0, 0.5, 2.0, 3.0, 5.0})
        EXPECT_DOUBLE_EQ(LinMap_EvalIntegral(eq.get(), at), LinMap_EvalIntegral(listed.get(), at));
    EXPECT_DOUBLE_EQ(LinMap_EvalIntegral(eq.get(), 3), 25);
}

TEST(LinMap, OnePointIsConstant)
{
    const double x = 3;
    const float y = 7;
    Ptr<LinMap> map(LinMap_NewDbl(&x, &y, 1, 0));
    ASSERT_TRUE(map);
    const double inf = std::numeric_limits<double>::infinity();
    for (double at : {-inf, -100.0, 3.0, 3.5, 1e6, inf}) {
        EXPECT_EQ(LinMap_Eval(map.get(), at), 7);
        EXPECT_EQ(LinMap_EvalSlope(map.get(), at), 0);
    }
}

TEST(LinMap, EqualNeighboursStoreAStep)
{
    const double x[] = {0, 1, 1, 2};
    const float y[] = {0, 10, 20, 30};
    Ptr<LinMap> map(LinMap_NewDbl(x, y, 4, 0));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->pairs[1].slope, 0);
    EXPECT_DOUBLE_EQ(LinMap_Eval(map.get(), 0.5), 5);
    EXPECT_DOUBLE_EQ(LinMap_Eval(map.get(), 1), 10);
    EXPECT_DOUBLE_EQ(LinMap_Eval(map.get(), 1.5), 25);

    const double bad[] = {0, 2, 1};
    EXPECT_EQ(LinMap_NewDbl(bad, kY, 3, 0), nullptr);
    EXPECT_EQ(LinMap_NewDbl(kX, kY, 0, 0), nullptr);
    const float badF[] = {0, 2, 1};
    EXPECT_EQ(LinMap_NewFlt(badF, kY, 3, 1), nullptr);
}

TEST(LinMap, EquidistantAxisWithoutLengthIsRefused)
{
    /* Its inverse step would be infinite. */
    const double x[] = {1, 1, 1};
    const float xf[] = {1, 1, 1};
    EXPECT_EQ(LinMap_NewInt(x, kY, 3, 1), nullptr);
    EXPECT_EQ(LinMap_NewDbl(x, kY, 3, 1), nullptr);
    EXPECT_EQ(LinMap_NewFlt(xf, kY, 3, 1), nullptr);
    EXPECT_EQ(LinMap_NewVecDbl(x, 3, kY, 1, 1), nullptr);
    EXPECT_EQ(LinMap_NewVecInt(x, 2, kY, 1, 1), nullptr);
    /* Listed, the same points are vertical steps and stay accepted. */
    Ptr<LinMap> listed(LinMap_NewDbl(x, kY, 3, 0));
    ASSERT_TRUE(listed);
    EXPECT_DOUBLE_EQ(LinMap_Eval(listed.get(), 0), 0);
    EXPECT_DOUBLE_EQ(LinMap_Eval(listed.get(), 1), 10);
    EXPECT_DOUBLE_EQ(LinMap_Eval(listed.get(), 2), 30);
}

TEST(LinMap, VectorMapContinuesTheLastInterval)
{
    /* Two elements: (0, 1, 3) and (100, 200, 100). */
    const float v[] = {0, 100, 1, 200, 3, 100};
    for (int mode : {0, 1}) {
        Ptr<LinMap> map(LinMap_NewVecDbl(kX, 3, v, 2, mode));
        ASSERT_TRUE(map);
        EXPECT_EQ(LinMap_GetCount(map.get()), 2);
        EXPECT_EQ(LinMap_GetVectorSize(map.get()), 2);
        EXPECT_EQ(map->pairs.size(), 4u);
        EXPECT_EQ(map->xEnd, 2);
        struct Case {
            double x, y0, y1, s0, s1;
        };
        for (Case c : {Case{-1, -1, 0, 1, 100}, {0.5, 0.5, 150, 1, 100}, {1.5, 2, 150, 2, -100},
                       {2, 3, 100, 2, -100}, {3, 5, 0, 2, -100}}) {
            double y[2], s[2];
            LinMap_EvalVec(map.get(), c.x, y);
            LinMap_EvalSlopeVec(map.get(), c.x, s);
            EXPECT_DOUBLE_EQ(y[0], c.y0) << mode << " " << c.x;
            EXPECT_DOUBLE_EQ(y[1], c.y1) << mode << " " << c.x;
            EXPECT_DOUBLE_EQ(s[0], c.s0);
            EXPECT_DOUBLE_EQ(s[1], c.s1);
        }
    }
    const float xf[] = {0, 1, 2};
    Ptr<LinMap> fromFloat(LinMap_NewVecFlt(xf, 3, v, 2, 0));
    ASSERT_TRUE(fromFloat);
    EXPECT_EQ(fromFloat->xValues, (std::vector<double>{0, 1}));
}

TEST(LinMap, XValues)
{
    Ptr<LinMap> listed(LinMap_NewDbl(kX, kY, 3, 0));
    EXPECT_EQ(LinMap_GetXValue(listed.get(), 1), 1);
    EXPECT_EQ(LinMap_GetXValue(listed.get(), 3), 0);
    EXPECT_EQ(LinMap_GetXValue(listed.get(), -1), 0);
    const double x[] = {0, 4};
    Ptr<LinMap> eq(LinMap_NewDbl(x, kY, 2, 1));
    EXPECT_EQ(LinMap_GetXValue(eq.get(), 5), 20);
}

TEST(LinMap, FromMDataAndResample)
{
    MData* md = MData_New(3, 0, 0, 1);
    for (int i = 0; i < 3; i++) {
        MData_SetX1Value(md, i, kX[i]);
        MData_SetValue(md, i, 0, 0, 0, kY[i]);
    }
    Ptr<LinMap> map(LinMap_NewFromMData(md, 0));
    ASSERT_TRUE(map);
    EXPECT_DOUBLE_EQ(LinMap_Eval(map.get(), 1.5), 20);

    Ptr<LinMap> re(LinMap_NewFromMDataResampled(md, 5));
    ASSERT_TRUE(re);
    EXPECT_EQ(re->invStep, 2);
    for (double at : {-1.0, 0.25, 0.5, 1.25, 2.0, 2.5})
        EXPECT_DOUBLE_EQ(LinMap_Eval(re.get(), at), LinMap_Eval(map.get(), at)) << at;
    EXPECT_EQ(LinMap_Resample(map.get(), 0), nullptr);
    /* One point: the value at the start, not a map of non-numbers. */
    Ptr<LinMap> one(LinMap_Resample(map.get(), 1));
    ASSERT_TRUE(one);
    EXPECT_EQ(LinMap_Eval(one.get(), 5), 0);

    MData_SetX1Value(md, 2, 1);   /* 0, 1, 1: not strictly increasing */
    EXPECT_EQ(LinMap_NewFromMData(md, 0), nullptr);
    MData_Delete(md);

    MData* vec = MData_New(2, 0, 0, 2);
    MData_SetX1Value(vec, 0, 0);
    MData_SetX1Value(vec, 1, 1);
    for (int k = 0; k < 4; k++)
        vec->values[(size_t)k] = (float)k;
    Ptr<LinMap> vmap(LinMap_NewFromMData(vec, 1));
    ASSERT_TRUE(vmap);
    double y[2];
    LinMap_EvalVec(vmap.get(), 0.5, y);
    EXPECT_DOUBLE_EQ(y[0], 1);
    EXPECT_DOUBLE_EQ(y[1], 2);
    MData_Delete(vec);
}

TEST(LinMap, CopyIsDeep)
{
    Ptr<LinMap> map(LinMap_NewDbl(kX, kY, 3, 0));
    Ptr<LinMap> copy(LinMap_Copy(map.get()));
    ASSERT_TRUE(copy);
    LinMap_Scale(map.get(), 2);
    EXPECT_DOUBLE_EQ(LinMap_Eval(copy.get(), 1.5), 20);
    EXPECT_DOUBLE_EQ(LinMap_Eval(map.get(), 1.5), 40);
    EXPECT_EQ(LinMap_Copy(nullptr), nullptr);
    LinMap_Delete(nullptr);
}

namespace linmap_hint_test {

/* The binary search alone (the interval function, which keeps no hint) and the map's line on
 * that interval: what every evaluation gave before the search hint. */
double searchedValue(const LinMap* map, double x)
{
    double local = x;
    const int32_t i = LinMap_IdxListed(map, &local);
    const LinMapPair& p = map->pairs[(size_t)i];
    return p.slope != 0 ? p.value + local * p.slope : (double)p.value;
}

/* x walking slowly, jumping, sitting on knots, beyond both ends, infinite and NaN. */
std::vector<double> walk()
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> xs;
    for (int k = -30; k <= 130; k++)
        xs.push_back(k * 0.037);
    for (double x : {2.0, 2.0, 1.0, 3.0, 0.0, 4.0, -1.0, 9.0, 1.5, -inf, 1.5, inf, 1.5,
                     std::nan(""), 1.5, 2.5, 0.5, 3.5})
        xs.push_back(x);
    for (int k = 130; k >= -30; k--)
        xs.push_back(k * 0.029);
    return xs;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace linmap_hint_test

/* The search hint never changes a result: ascending axes, equal neighbours, an axis out of
 * order (where the hint must not be trusted), and an axis shifted after it was evaluated. */
TEST(LinMap, SearchHintGivesTheSearchedValueBitForBit)
{
    using namespace linmap_hint_test;
    const double asc[] = {0, 1, 2, 3, 4};
    const double dup[] = {0, 1, 1, 2, 3, 3, 4};
    const double mixed[] = {0, 3, 1, 2, 4};
    const float y5[] = {0, 10, 30, 25, -5};
    const float y7[] = {0, 10, 12, 30, 25, 20, -5};
    struct Case {
        const char* name;
        const double* x;
        const float* y;
        int n;
    };
    /* the constructors refuse an axis out of order; a reader filling xValues itself does not */
    const Case cases[] = {{"ascending", asc, y5, 5}, {"equal neighbours", dup, y7, 7},
                          {"out of order", asc, y5, 5}};
    for (const Case& c : cases) {
        Ptr<LinMap> map(LinMap_NewDbl(c.x, c.y, c.n, 0));
        ASSERT_TRUE(map) << c.name;
        if (std::strcmp(c.name, "out of order") == 0)
            map->xValues.assign(mixed, mixed + 5);
        for (int pass = 0; pass < 2; pass++) {
            for (double x : walk()) {
                const double want = searchedValue(map.get(), x);
                EXPECT_TRUE(sameBits(LinMap_Eval(map.get(), x), want)) << c.name << " x " << x;
            }
            /* moved after use: the hint and the order must be found anew */
            LinMap* m = map.release();
            LinMap_ShiftX(&m, 0.25, 0);
            map.reset(m);
        }
        Ptr<LinMap> copy(LinMap_Copy(map.get()));
        for (double x : walk())
            EXPECT_TRUE(sameBits(LinMap_Eval(copy.get(), x), searchedValue(copy.get(), x))) << c.name;
    }
}

/* Threads evaluating one map at different x share its hint: each still gets its own results. */
TEST(LinMap, SearchHintSharedByThreads)
{
    using namespace linmap_hint_test;
    const double x[] = {0, 0.5, 1, 2, 3.5, 4, 6};
    const float y[] = {0, 1, 3, 2, 7, 5, 9};
    Ptr<LinMap> map(LinMap_NewDbl(x, y, 7, 0));
    ASSERT_TRUE(map);
    std::atomic<int> wrong{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; t++)
        ts.emplace_back([&, t] {
            for (int r = 0; r < 200; r++)
                for (double v : walk()) {
                    const double xv = v + 0.3 * t;
                    if (!sameBits(LinMap_Eval(map.get(), xv), searchedValue(map.get(), xv)))
                        wrong++;
                }
        });
    for (std::thread& th : ts)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace linmap_pair_test {

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace linmap_pair_test

/* A pair of maps evaluated together gives each map's own evaluation to the bit: on one
 * equidistant axis (where the interval is shared), and where the axes differ only in the sign of
 * a zero start, in the step, in the count or in being listed (where it must not be shared). */
TEST(LinMap, EvalPairGivesEachMapsOwnValue)
{
    using linmap_pair_test::sameBits;
    const double inf = std::numeric_limits<double>::infinity();
    const double x5[] = {0, 1, 2, 3, 4}, xNeg0[] = {-0.0, 1, 2, 3, 4}, x5Wide[] = {0, 2, 4, 6, 8};
    const double x4[] = {0, 1, 2, 4};
    const float yA[] = {0, 10, 30, 25, -5}, yB[] = {-0.0f, -4, 0, 7.5f, 7.5f}, yC[] = {1, 2, 3, 5};
    Ptr<LinMap> a(LinMap_NewDbl(x5, yA, 5, 1)), b(LinMap_NewDbl(x5, yB, 5, 1));
    Ptr<LinMap> neg0(LinMap_NewDbl(xNeg0, yB, 5, 1)), wide(LinMap_NewDbl(x5Wide, yB, 5, 1));
    Ptr<LinMap> four(LinMap_NewDbl(x4, yC, 4, 1)), listed(LinMap_NewDbl(x5, yB, 5, 0));
    Ptr<LinMap> listed4(LinMap_NewDbl(x4, yC, 4, 0)), one(LinMap_NewDbl(x5, yA, 1, 1));
    ASSERT_TRUE(a && b && neg0 && wide && four && listed && listed4 && one);
    const LinMap* partners[] = {a.get(), b.get(), neg0.get(), wide.get(), four.get(), listed.get(), listed4.get(),
                                one.get()};
    std::vector<double> xs = {-0.0, 0.0, 0.5, 1.0, 2.999, 4.0, 4.5, 9.0, -1.0, -1e300, 1e300, inf, -inf, std::nan("")};
    for (int k = -20; k <= 110; k++)
        xs.push_back(k * 0.043);
    for (const LinMap* p : partners)
        for (const LinMap* q : partners)
            for (double x : xs) {
                double yp = 1.0, yq = 1.0;
                LinMap_EvalPair(p, q, x, &yp, &yq);
                EXPECT_TRUE(sameBits(yp, LinMap_Eval(p, x))) << "x " << x;
                EXPECT_TRUE(sameBits(yq, LinMap_Eval(q, x))) << "x " << x;
            }
}

namespace linmap_bounds_test {

/* Probes of [lo, hi]: its ends, the knots inside it with their neighbours, and random points. */
std::vector<double> probes(const std::vector<double>& knots, double lo, double hi, std::mt19937& rng)
{
    std::vector<double> xs = {lo, hi};
    for (double k : knots)
        for (double x : {k, std::nextafter(k, -HUGE_VAL), std::nextafter(k, HUGE_VAL)})
            if (x >= lo && x <= hi)
                xs.push_back(x);
    const double a = std::isfinite(lo) ? lo : knots.front() - 1e6, b = std::isfinite(hi) ? hi : knots.back() + 1e6;
    std::uniform_real_distribution<double> u(a, b);
    for (int k = 0; k < 200; k++)
        xs.push_back(u(rng));
    return xs;
}

} // namespace linmap_bounds_test

/* The bounds hold every value the map gives in the range, equidistant and listed, with rising,
 * falling and flat ends, ranges inside, across and beyond the table and infinite ones; they are
 * the extremes within the rounding margin where the ends are flat, and open only where a line
 * leaves the range's side open. */
TEST(LinMap, ValueBoundsHoldEveryValueInTheRange)
{
    using linmap_bounds_test::probes;
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937 rng(125);
    std::uniform_real_distribution<float> val(-300.0f, 300.0f);
    std::uniform_real_distribution<double> gap(0.05, 40.0);
    int closed = 0;
    for (int trial = 0; trial < 400; trial++) {
        const int n = 2 + trial % 6;
        std::vector<double> x(n);
        std::vector<float> y(n);
        x[0] = gap(rng) - 20.0;
        for (int k = 0; k < n; k++) {
            if (k > 0)
                x[k] = x[k - 1] + (trial % 7 == 3 && k == 1 && n > 2 ? 0.0 : gap(rng));
            y[k] = val(rng);
        }
        if (trial % 3 == 0)
            y[1] = y[0];                 /* a flat start */
        if (trial % 5 == 0)
            y[n - 1] = y[n - 2];         /* a flat end */
        const int mode = trial % 2;
        Ptr<LinMap> map(LinMap_NewDbl(x.data(), y.data(), n, mode));
        ASSERT_TRUE(map);
        const double ranges[][2] = {{x[0], x[n - 1]}, {x[0] - 50.0, x[n - 1] + 50.0}, {-inf, inf},
                                    {x[0] + 0.3 * (x[n - 1] - x[0]), x[n - 1]}, {x[n - 1] + 1.0, x[n - 1] + 900.0},
                                    {-inf, x[0]}};
        for (const auto& r : ranges) {
            double lo = 0, hi = 0;
            LinMap_ValueBounds(map.get(), r[0], r[1], &lo, &hi);
            double ymin = inf, ymax = -inf;
            for (double px : probes(x, r[0], r[1], rng)) {
                const double v = LinMap_Eval(map.get(), px);
                if (std::isnan(v))
                    continue;
                ymin = std::min(ymin, v);
                ymax = std::max(ymax, v);
                ASSERT_LE(lo, v) << "trial " << trial << " x " << px;
                ASSERT_GE(hi, v) << "trial " << trial << " x " << px;
            }
            /* inside the table the bounds are the knots' extremes plus the margin */
            if (r[0] == x[0] && r[1] == x[n - 1]) {
                const auto [mn, mx] = std::minmax_element(y.begin(), y.end());
                EXPECT_NEAR(lo, *mn, 1e-3) << trial;
                EXPECT_NEAR(hi, *mx, 1e-3) << trial;
                closed++;
            }
            /* an infinite side is open unless the line there is flat */
            const float s0 = map->pairs[0].slope, s1 = map->pairs[(size_t)n - 1].slope;
            if (r[0] == -inf && r[1] == inf) {
                EXPECT_EQ(hi == inf, s0 != 0 || s1 != 0) << trial;
                EXPECT_EQ(lo == -inf, s0 != 0 || s1 != 0) << trial;
            }
        }
    }
    EXPECT_EQ(closed, 400);

    /* a range takes only the intervals its x fall into: a falling curve that ends at zero is
     * positive up to the knot before its zero */
    {
        const double x[] = {0, 100, 700, 800, 810};
        const float y[] = {50, 50, 3, 0, 0};
        Ptr<LinMap> map(LinMap_NewDbl(x, y, 5, 0));
        ASSERT_TRUE(map);
        double lo = 0, hi = 0;
        LinMap_ValueBounds(map.get(), 0.0, 700.0, &lo, &hi);
        EXPECT_GT(lo, 2.99);
        EXPECT_LT(hi, 50.01);
        LinMap_ValueBounds(map.get(), 0.0, std::nextafter(700.0, 1e9), &lo, &hi);
        EXPECT_LT(lo, 1e-6);   /* the next interval falls to the zero */
        /* flat pieces alone: their value exactly */
        LinMap_ValueBounds(map.get(), 805.0, inf, &lo, &hi);
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, 0.0);
    }

    /* a NaN range, a vector map and a non-finite table give no bounds */
    const double xs[] = {0, 1, 2};
    const float ys[] = {1, 2, 3}, vec[] = {1, 2, 3, 4, 5, 6}, bad[] = {1, std::numeric_limits<float>::infinity(), 3};
    Ptr<LinMap> m(LinMap_NewDbl(xs, ys, 3, 0)), v(LinMap_NewVecDbl(xs, 3, vec, 2, 0)), b(LinMap_NewDbl(xs, bad, 3, 0));
    ASSERT_TRUE(m && v && b);
    for (const auto& [map, lo0, hi0] : {std::tuple{m.get(), std::nan(""), 1.0}, std::tuple{v.get(), 0.0, 1.0},
                                        std::tuple{b.get(), 0.0, 1.0}}) {
        double lo = 0, hi = 0;
        LinMap_ValueBounds(map, lo0, hi0, &lo, &hi);
        EXPECT_EQ(lo, -inf);
        EXPECT_EQ(hi, inf);
    }
}
