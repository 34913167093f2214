/*
 * Checks the numeric helpers of the driver, from splines, tables and interval searches to
 * geometry, a filter and text conversion. Expected values come from a reference file, from
 * functions with known derivatives or from numbers worked by hand. Splines and tables are held by
 * unique_ptr types that call the library's delete functions when the test body ends; after that
 * the fixture compares the memory counter with its value at the start, so a block not given back
 * fails the test that took it. The captured log shows which refusals are reported and which are
 * silent.
 */
#include "driver/lib/ZORDrvNum.h"

#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// unique_ptr skips the deleter for a null pointer, so a refused fit needs no special handling.
struct SplineDeleter {
    void operator()(tZORDrvSpline* sp) const { ZORDrv_SplineDelete(sp); }
};
using SplinePtr = std::unique_ptr<tZORDrvSpline, SplineDeleter>;

// Tables share the struct type of splines but have a delete call of their own. Two pointer types
// keep the calls from being mixed up.
struct TableDeleter {
    void operator()(tZORDrvSpline* t) const { ZORDrv_TableDelete(t); }
};
using TablePtr = std::unique_ptr<tZORDrvSpline, TableDeleter>;

// One reference spline: the float knots, values and weights handed to the fit, and the
// coefficients a and c expected at each knot. The five vectors have the same length.
struct OracleSet {
    std::vector<float> x, y, w;
    std::vector<double> a, c;
};

// A line "set" starts a new spline, and other lines hold x, y, w, a and c of one knot; blank lines
// and those starting with # are skipped. The first data line has to be "set", since back() needs
// an element. If the file can't be opened the list is empty, which the caller's check of the count
// reports.
std::vector<OracleSet> readOracle()
{
    std::ifstream f(std::string(KS_TEST_DATA_DIR) + "/spline_oracle.txt");
    std::vector<OracleSet> sets;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        std::string word;
        ls >> word;
        if (word == "set") {
            sets.emplace_back();
            continue;
        }
        // x is converted from the word already taken off the line for the "set" test; the stream
        // continues with y.
        double x = std::stod(word), y, w, a, c;
        ls >> y >> w >> a >> c;
        sets.back().x.push_back((float)x);
        sets.back().y.push_back((float)y);
        sets.back().w.push_back((float)w);
        sets.back().a.push_back(a);
        sets.back().c.push_back(c);
    }
    return sets;
}

}  // namespace

/* Outside the anonymous namespace: the tests derive from it. */
class ZORDrvNumTest : public testing::Test {
protected:
    // Remembers the present count instead of assuming 0, so bytes still counted from before are
    // not charged to this test.
    void SetUp() override { inUse = ZORDrv_MemInUseGet(); }
    /* Every test gives back what it took. */
    void TearDown() override { EXPECT_EQ(ZORDrv_MemInUseGet(), inUse); }
    int inUse = 0;
    DrvLogCapture log;
};

TEST_F(ZORDrvNumTest, SmoothingSplineMatchesTheReference)
{
    const std::vector<OracleSet> sets = readOracle();
    ASSERT_EQ(sets.size(), 3u);
    for (const OracleSet& s : sets) {
        const int n = (int)s.x.size();
        SCOPED_TRACE(n);
        SplinePtr sp(ZORDrv_GenApproxSpline(n, s.x.data(), s.y.data(), s.w.data(), 0));
        ASSERT_NE(sp, nullptr);
        const auto [lo, hi] = std::minmax_element(s.y.begin(), s.y.end());
        // The tolerance follows the range of the values: a set whose y spans 20 allows 2e-4.
        const double tol = 1e-5 * (*hi - *lo);
        for (int i = 0; i < n; i++) {
            EXPECT_NEAR(sp->a[i], s.a[i], tol) << "knot " << i;
            EXPECT_NEAR(sp->c[i], s.c[i], tol) << "knot " << i;
        }
        /* The polynomials join: each interval ends at the next knot's value. */
        for (int i = 0; i + 1 < n; i++) {
            // Widened before the subtraction, so that h doesn't pick up a float rounding error.
            const double h = (double)s.x[i + 1] - s.x[i];
            // Horner form of a + b h + c h^2 + d h^3, with h measured from the left knot. The
            // right side is the fitted a, not y, because smoothing may move the curve off the
            // points.
            const double end = ((sp->d[i] * h + sp->c[i]) * h + sp->b[i]) * h + sp->a[i];
            EXPECT_NEAR(end, sp->a[i + 1], tol) << "interval " << i;
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ZORDrvNumTest, SplineKeepsALineAndSurvivesCoincidentKnots)
{
    const float x[] = {0, 1, 2.5f, 3, 5};
    float y[5];
    const float w[] = {1, 0.5f, 2, 1, 1};
    for (int i = 0; i < 5; i++)
        y[i] = 2 * x[i] - 1;
    // A straight line has no curvature to smooth away, so the fit has to return it in spite of the
    // uneven knots and weights.
    SplinePtr sp(ZORDrv_GenApproxSpline(5, x, y, w, 0));
    ASSERT_NE(sp, nullptr);
    for (double t : {0.1, 0.7, 2.0, 4.9}) {
        double v, dv, ddv;
        // This spline is evaluated with the caller's knots, so x must be the array it was fitted
        // to. The ones from ZORDrv_ApproxSplineNew carry their own and are given null.
        ZORDrv_SplineEval(sp.get(), x, t, &v, &dv, &ddv);
        EXPECT_NEAR(v, 2 * t - 1, 1e-5) << t;
        EXPECT_NEAR(dv, 2, 1e-5) << t;
        EXPECT_NEAR(ddv, 0, 1e-5) << t;
    }
    /* At and below the first knot, beyond the last: the end values, no slope. */
    double v, dv, ddv;
    ZORDrv_SplineEval(sp.get(), x, -3, &v, &dv, &ddv);
    EXPECT_NEAR(v, -1, 1e-6);
    EXPECT_EQ(dv, 0);
    EXPECT_EQ(ddv, 0);
    ZORDrv_SplineEval(sp.get(), x, 7, &v, &dv, &ddv);
    EXPECT_NEAR(v, 9, 1e-5);
    EXPECT_EQ(dv, 0);

    // Knots 1 and 3 occur twice, the first pair even with different values (1 and 1.2). Such an
    // interval has length 0, and dividing by it would give infinities or NaN; the test asks for
    // finite coefficients, not for particular ones.
    const float xc[] = {0, 1, 1, 2, 3, 3, 4};
    const float yc[] = {0, 1, 1.2f, 0, 2, 2, 1};
    const float wc[] = {1, 1, 1, 1, 1, 1, 1};
    SplinePtr co(ZORDrv_GenApproxSpline(7, xc, yc, wc, 0));
    ASSERT_NE(co, nullptr);
    for (int i = 0; i < 7; i++) {
        EXPECT_TRUE(std::isfinite(co->a[i]) && std::isfinite(co->b[i]) && std::isfinite(co->c[i]) &&
                    std::isfinite(co->d[i]))
            << i;
    }
}

TEST_F(ZORDrvNumTest, SplineRefusesWhatItCannotFit)
{
    const float x[] = {0, 1, 2, 3};
    const float y[] = {1, 2, 0, 1};
    const float w[] = {1, 0, 1, 1};
    // Too few knots are refused without a log line, whereas the weight of 0 further down is
    // reported.
    EXPECT_EQ(ZORDrv_GenApproxSpline(1, x, y, w, 0), nullptr);   /* one knot: no interval */
    EXPECT_EQ(ZORDrv_GenApproxSpline(0, x, y, w, 0), nullptr);
    EXPECT_TRUE(log.lines().empty());
    /* A weight of 0 gives no finite system. */
    EXPECT_EQ(ZORDrv_GenApproxSpline(4, x, y, w, 0), nullptr);
    EXPECT_EQ(log.lines(), (std::vector<DrvLogLine>{{308, "Can't generate sdc-spline!"},
                                                    {10, "Function: ZORDrv_GenApproxSpline"}}));
    const float w1[] = {1, 1, 1, 1};
    SplinePtr two(ZORDrv_GenApproxSpline(2, x, y, w1, 1));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two->InvDx, 2.0f / (0 - 1));   /* n / (x_0 - x_{n-1}), as asked for */
    EXPECT_EQ(two->Equidistant, 0);
}

TEST_F(ZORDrvNumTest, ApproxSplineWorksInTheCallersUnits)
{
    /* y = 0.5 x^2 over x in 100..110: its own scaled knots, and derivatives in x and y units. */
    std::vector<float> x(41), y(41);
    for (int i = 0; i < 41; i++) {
        x[i] = 100 + 0.25f * i;
        y[i] = 0.5f * (x[i] - 100) * (x[i] - 100) + 20;
    }
    // Four points are too few for this call, though ZORDrv_GenApproxSpline accepts two.
    EXPECT_EQ(ZORDrv_ApproxSplineNew(4, x.data(), y.data(), 0), nullptr);
    SplinePtr sp(ZORDrv_ApproxSplineNew(41, x.data(), y.data(), 0));
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(sp->x, nullptr);
    // x spans 10 and y spans 50 (20 to 70), so the scales 1 and 5 are a tenth of the span.
    EXPECT_FLOAT_EQ(sp->xScale, 1.0f);
    EXPECT_FLOAT_EQ(sp->yScale, 5.0f);
    double v, dv, ddv;
    // At 105 the parabola gives 0.5 * 25 + 20 = 32.5, with slope 5 and curvature 1. The return
    // value is the second derivative, not the function value.
    const double ret = ZORDrv_SplineEval(sp.get(), nullptr, 105, &v, &dv, &ddv);
    EXPECT_NEAR(v, 32.5, 0.02);
    EXPECT_NEAR(dv, 5, 0.02);
    EXPECT_NEAR(ddv, 1, 0.05);   /* d2y/dx2, not scaled by the y scale twice */
    EXPECT_EQ(ret, ddv);

    SplinePtr copy(ZORDrv_SplineCopy(sp.get()));
    ASSERT_NE(copy, nullptr);
    // The copy has knots of its own, so the two splines can be deleted independently and in any
    // order.
    EXPECT_NE(copy->x, sp->x);
    double v2, dv2, ddv2;
    ZORDrv_SplineEval(copy.get(), nullptr, 105, &v2, &dv2, &ddv2);
    EXPECT_EQ(v2, v);

    /* the value alone is the full evaluation's, and moves the interval hint the same way */
    for (double at : {90.0, 100.0, 101.3, 105.0, 109.99, 110.0, 120.0, 102.0}) {
        ZORDrv_SplineEval(sp.get(), nullptr, at, &v, &dv, &ddv);
        EXPECT_EQ(ZORDrv_SplineValue(copy.get(), nullptr, at), v) << at;
        EXPECT_EQ(copy->iHint, sp->iHint) << at;
    }
}

TEST_F(ZORDrvNumTest, TablesInterpolateAndKeepTheirEnds)
{
    const float x[] = {0, 1, 3, 4};
    const float y[] = {1, 3, -1, -1};
    EXPECT_EQ(ZORDrv_TableNew(1, x, y), nullptr);
    double v = 42, s = 43;
    // 42 and 43 are markers: a null table leaves both outputs untouched.
    ZORDrv_TableEval(nullptr, 1.5, &v, &s);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(s, 43);

    TablePtr tab(ZORDrv_TableNew(4, x, y));
    ASSERT_NE(tab, nullptr);
    // At 2, between (1, 3) and (3, -1), the slope is -4 / 2 = -2 and the value 3 - 2 = 1. The knot
    // at 3 takes the slope 0 of the interval to its right. The first knot already counts as
    // outside, hence slope 0 there and not 2.
    struct Case {
        double x, y, slope;
    } cases[] = {{-1, 1, 0}, {0, 1, 0}, {0.5, 2, 2}, {2, 1, -2}, {3, -1, 0}, {4, -1, 0}, {9, -1, 0},
                 {0.25, 1.5, 2}};
    for (const Case& c : cases) {
        ZORDrv_TableEval(tab.get(), c.x, &v, &s);
        EXPECT_DOUBLE_EQ(v, c.y) << c.x;
        EXPECT_DOUBLE_EQ(s, c.slope) << c.x;
    }
}

TEST_F(ZORDrvNumTest, SearchesFindTheIntervalFromAnyHint)
{
    const float x[] = {0, 1, 2, 4, 8, 9, 10};
    const int n = 7;
    // The answer is the index of the last knot not above the value, held within 0 and n - 1: 4
    // gives 3, while 3.99 still gives 2.
    EXPECT_EQ(ZORDrv_BSearch(x, n, -5), 0);
    EXPECT_EQ(ZORDrv_BSearch(x, n, 50), n - 1);
    EXPECT_EQ(ZORDrv_BSearch(x, n, 10), n - 1);
    EXPECT_EQ(ZORDrv_BSearch(x, n, 4), 3);
    EXPECT_EQ(ZORDrv_BSearch(x, n, 3.99f), 2);
    // Steps of 0.25 are exact in float, so the loop hits the knots themselves and not just values
    // near them. The hints run from -1 to n, one beyond the valid indices on either side.
    for (float v = -1; v <= 11; v += 0.25f) {
        const int expected = ZORDrv_BSearch(x, n, v);
        for (int hint = -1; hint <= n; hint++)
            EXPECT_EQ(ZORDrv_BSearchHint(x, n, hint, v), expected) << v << " hint " << hint;
    }
    /* no hint holds a NaN: the search's answer, the last interval */
    for (int hint = -1; hint <= n; hint++)
        EXPECT_EQ(ZORDrv_BSearchHint(x, n, hint, std::nanf("")), ZORDrv_BSearch(x, n, std::nanf(""))) << hint;
}

TEST_F(ZORDrvNumTest, SortCarriesTheCompanion)
{
    // The value 3 occurs twice. Its companions are equal too, as they are computed from the value,
    // so the check doesn't depend on the order of equal elements.
    std::vector<float> v = {5, 3, 9, 1, 3, 7, 0, 2};
    std::vector<float> c;
    for (float e : v)
        c.push_back(e * 10 + 1);
    ZORDrv_SortIdx(v.data(), c.data(), (int)v.size());
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    for (size_t i = 0; i < v.size(); i++)
        EXPECT_EQ(c[i], v[i] * 10 + 1);
}

TEST_F(ZORDrvNumTest, DerivativesOfPointLists)
{
    /* y = x^2 on evenly spaced points: slope 2x, curvature 2. */
    std::vector<float> x, y;
    for (int i = 0; i <= 40; i++) {
        x.push_back(0.5f * i);
        y.push_back(x.back() * x.back());
    }
    int hint = 0;
    double d;
    // The tolerance has room for a slope taken to one side: the chord from 10 to 10.5 has 20.5
    // instead of 20.
    ZORDrv_GetDev1of3Points(x.data(), y.data(), 41, &hint, 10.0, &d);
    EXPECT_NEAR(d, 20, 0.6);
    // Two points are not enough. d still holds about 20 from the call before, so the 0 shows that
    // the output is written.
    ZORDrv_GetDev1of3Points(x.data(), y.data(), 2, &hint, 10.0, &d);
    EXPECT_EQ(d, 0);

    tZORDrvInst inst{};
    inst.VhclLength = 2;
    double v, dv, ddv;
    ZORDrv_GetDevof3Points(&inst, x.data(), y.data(), 41, &hint, 10.25, &v, &dv, &ddv);
    // The value is interpolated linearly between the points at 10 and 10.5, which gives 105.125
    // and not the 105.0625 of the parabola.
    EXPECT_NEAR(v, 0.5 * (100 + 110.25), 1e-4);
    EXPECT_NEAR(dv, 20.5, 0.01);
    EXPECT_NEAR(ddv, 2, 1e-3);
    ZORDrv_GetDevof3Points(&inst, x.data(), y.data(), 41, &hint, -1, &v, &dv, &ddv);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(dv, 0);
    ZORDrv_GetDevof3Points(&inst, x.data(), y.data(), 4, &hint, 1, &v, &dv, &ddv);
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(log.lines().empty());

    /* A repeated point is reported and counts as 1e-20. */
    const float xs[] = {0, 1, 1, 2};
    const float ys[] = {0, 1, 1, 2};
    // The hint was left by the 41 point list and is restarted for the short one.
    hint = 0;
    ZORDrv_GetDev1of3Points(xs, ys, 4, &hint, 1.5, &d);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].level, 200);
    EXPECT_EQ(log.lines()[0].text.rfind("Problems in calculation of gradient dx1 (", 0), 0u);
    EXPECT_TRUE(std::isfinite(d));
}

TEST_F(ZORDrvNumTest, GeometryHelpers)
{
    const float px[] = {0, 1, 1, 1};
    const float py[] = {0, 0, 1, 1};
    // The index names the last of the three points. 2 takes the corner (0,0), (1,0), (1,1), a
    // quarter turn; 1 has too few points before it.
    EXPECT_NEAR(ZORDrv_AngleOf3Points(px, py, 2), M_PI / 2, 1e-12);
    EXPECT_EQ(ZORDrv_AngleOf3Points(px, py, 1), 0);
    EXPECT_EQ(ZORDrv_AngleOf3Points(px, py, 3), 0);   /* a repeated point has no direction */

    tZORDrvInst inst{};
    inst.Time = 2.5;
    double along = 7, across = 8;
    // From A = (1,1) towards B = (5,1), the point (3,2) lies 2 along and 1 to the side.
    ZORDrv_GetDistfrom2P(&inst, 3, 2, 1, 1, 5, 1, &along, &across);
    EXPECT_DOUBLE_EQ(along, 2);
    EXPECT_DOUBLE_EQ(across, 1);   /* left of A -> B */
    ZORDrv_GetDistfrom2P(&inst, 3, 2, 1, 1, 1, 1, &along, &across);
    EXPECT_DOUBLE_EQ(along, 2);
    EXPECT_EQ(inst.ErrState, 400);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{400, "no straight defined - ds = 0 (t=2.500, P1=1.000000/1.000000, P2=1.000000/1.000000)"}));
    // An error state already set is kept: 310 is not replaced by 400.
    inst.ErrState = 310;
    ZORDrv_GetDistfrom2P(&inst, 3, 2, 1, 1, 1, 1, &along, &across);
    EXPECT_EQ(inst.ErrState, 310);

    /* Two segments crossing at both midpoints; parallel lines. */
    EXPECT_NEAR(ZORDrv_SegmentCrossDist(-1, 0, 1, 0, 0, -1, 0, 1), 0, 1e-12);
    // The lines meet at (3,0), which is 2 from the midpoint (1,0) of the first segment and 0 from
    // that of the second; the result is the mean, 1. Parallel lines have no such point and give
    // 1000.
    EXPECT_NEAR(ZORDrv_SegmentCrossDist(0, 0, 2, 0, 3, -1, 3, 1), 0.5 * (0 + 1.0 * 2), 1e-12);
    EXPECT_EQ(ZORDrv_SegmentCrossDist(0, 0, 1, 0, 0, 1, 1, 1), 1000);
    /* Newton's form through four points of a cubic reproduces it. */
    auto cubic = [](double t) { return t * t * t - 2 * t + 1; };
    EXPECT_NEAR(ZORDrv_Interp4(0, cubic(0), 1, cubic(1), 3, cubic(3), 4, cubic(4), 2.2), cubic(2.2), 1e-12);
}

TEST_F(ZORDrvNumTest, PredictingFilter)
{
    double st[4];
    ZORDrv_FilterInit(st, 3);
    EXPECT_DOUBLE_EQ(ZORDrv_PredFilter(st, 3, 0.01, 1, 1), 3);
    /* Trying inputs without accepting recomputes from the same base. */
    const double first = ZORDrv_PredFilter(st, 5, 0.01, 1, 0);
    EXPECT_DOUBLE_EQ(ZORDrv_PredFilter(st, 5, 0.01, 1, 0), first);
    // The steps are 0.1818 and 0.125. The output adds twice their difference to the fast value,
    // 3.1818 + 0.1136 = 3.2955, and so runs ahead of it.
    const double fast = 3 + 2 * 0.01 / 0.11, slow = 3 + 2 * 0.01 / 0.16;
    EXPECT_DOUBLE_EQ(first, fast + 2 * (fast - slow));
    ZORDrv_FilterShift(st, 1);
    // st[0] is still the accepted 3 before the shift, because the trials passed 0 as the last
    // argument. st[3] holds the slow value of the latest trial, and the shift moves both by 1.
    EXPECT_DOUBLE_EQ(st[0], 4);
    EXPECT_DOUBLE_EQ(st[3], slow + 1);
    EXPECT_DOUBLE_EQ(ZORDrv_PredFilter(st, 9, 0, 0, 1), 9);   /* no time constant, no step */
}

TEST_F(ZORDrvNumTest, RandomAndTextHelpers)
{
    int state = 0;
    double r;
    ZORDrv_Random(&r, &state);
    EXPECT_EQ(state, 12345);
    // This is 12345 / 2^30 - 1. States from 0 up to 2^31 - 1 thus map to -1 inclusive up to 1
    // exclusive, the range checked in the loop.
    EXPECT_NEAR(r, -0.9999885028, 1e-10);
    for (int i = 0; i < 1000; i++) {
        ZORDrv_Random(&r, &state);
        ASSERT_TRUE(r >= -1 && r < 1);
        ASSERT_GE(state, 0);
    }

    // A minus sign appears in base 10 alone; base 16 and 2 show the 32 bits as unsigned, so -1
    // becomes ffffffff. Bases 1 and 37 give an empty text. INT_MIN is listed because its negation
    // doesn't fit an int.
    struct Case {
        int value, base;
        const char* text;
    } cases[] = {{-255, 10, "-255"}, {255, 16, "ff"}, {0, 2, "0"}, {5, 2, "101"}, {35, 36, "z"},
                 {-1, 16, "ffffffff"}, {INT_MIN, 10, "-2147483648"}, {INT_MIN, 2, "10000000000000000000000000000000"},
                 {7, 1, ""}, {7, 37, ""}};
    for (const Case& c : cases) {
        // The longest text is INT_MIN in base 2, 32 digits and the terminator.
        char buf[40];
        EXPECT_STREQ(ZORDrv_itoa(c.value, buf, c.base), c.text) << c.value << " base " << c.base;
    }

    EXPECT_EQ(ZORDrv_stricmp("Hello", "hELLO"), 0);
    EXPECT_EQ(ZORDrv_stricmp("abc", "abd"), -1);
    EXPECT_EQ(ZORDrv_stricmp("abd", "ABC"), 1);
    EXPECT_EQ(ZORDrv_stricmp("ab", "abc"), -1);
    // The byte is 228 unsigned but would be -28 as a signed char and sort before "a".
    EXPECT_EQ(ZORDrv_stricmp("\xe4", "a"), 1);   /* bytes compare unsigned */
    EXPECT_EQ(ZORDrv_strnicmp("abcX", "ABCY", 3), 0);
    // A count of 0 or below compares nothing, so the texts are equal.
    EXPECT_EQ(ZORDrv_strnicmp("x", "y", 0), 0);
    EXPECT_EQ(ZORDrv_strnicmp("x", "y", -2), 0);
}

namespace zordrv_num_movedir {

/* The direction of motion skips the arc cosine away from its limit: the same answer as the arc
 * cosine's comparison for every cosine, at the band's ends, around the limit itself (cos of
 * pi/2 - 4.7e-8), for zeros, subnormals, values out of [-1, 1], infinities and NaN. */
TEST(ZORDrvMoveDir, AsTheArcCosineComparison)
{
    // The limit lies about 4.68e-8 below pi/2, so a cosine of 0 already counts as backwards (-1).
    // Values above 1 give angle 0 and so 1. A NaN fails the first comparison, comes out of
    // std::max as -1.0 and gives -1.
    auto byAcos = [](double arg) {
        const double delta = arg > 1.0 ? 0.0 : std::acos(std::max(-1.0, arg));
        return delta <= 1.57079628 ? 1 : -1;
    };
    std::vector<double> args = {0.0, -0.0, 1e-6, 1e-7, 1e-300, 4.9e-324, -4.9e-324, 1.0, 2.0, -1.0, -2.0,
                                0.5, -0.5, HUGE_VAL, -HUGE_VAL, std::nan("")};
    // Visits 2000 neighbouring doubles on each side of the starting values, as a shortcut that is
    // off by a few last bits would show up nowhere else.
    for (double x : {1e-6, 4.67e-8, 4.68e-8, 4.6794896e-8, 4.7e-8}) {
        double lo = x, hi = x;
        for (int i = 0; i < 2000; i++) {
            lo = std::nextafter(lo, 0.0);
            hi = std::nextafter(hi, 1.0);
            args.push_back(lo);
            args.push_back(hi);
        }
    }
    for (int i = -200000; i <= 200000; i++) {
        // The fine steps reach 2e-6 to either side of 0, the coarse ones in the next line the
        // whole range from -1 to 1.
        args.push_back(i * 1e-11);   /* through the whole band and beyond */
        args.push_back(i * 5e-6);
    }
    int moves = 0, back = 0;
    for (double a : args) {
        const int want = byAcos(a);
        // ASSERT stops at the first mismatch; the list has more than 800000 values, and a wrong
        // limit could fail for a great many of them.
        ASSERT_EQ(ZORDrv_MoveDirOf(a), want) << a;
        (want > 0 ? moves : back)++;
    }
    // Makes sure that the list really exercised both directions.
    EXPECT_GT(moves, 1000);
    EXPECT_GT(back, 1000);
}

} // namespace zordrv_num_movedir
