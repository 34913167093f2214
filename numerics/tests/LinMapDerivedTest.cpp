/*
 * Checks the maps that are computed from other data: cubic resampling into value, integral and
 * derivative maps, sums, series, scaling and shifting along x. The resample helper gathers the
 * outputs of one resampling call in a struct that owns them. Expected values come from simple
 * curves such as y = 2x, so they can be worked out by hand. Besides results, the tests fix what a
 * caller gets back on refusal: a result code, untouched outputs or a null map.
 */
#include "numerics/LinMap.h"
#include "mapTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Owns the value, integral and derivative maps of one call. count goes in as the wanted number of
// points and comes back as the number used.
struct Resampled {
    int result = 0;
    int32_t count = 0;
    Ptr<LinMap> v, i, d;
};

// The points are taken by value, so a test can pass brace lists and the callee gets arrays it may
// write to.
Resampled resample(std::vector<double> x, std::vector<float> y, int32_t count, int refine,
                   double slopeFactor = 1)
{
    Resampled r;
    // Start as null because a refused call can leave the outputs untouched; the Ptrs below would
    // otherwise take over garbage.
    LinMap *v = nullptr, *i = nullptr, *d = nullptr;
    r.count = count;
    r.result = LinMap_NewCubicResampleDbl(x.data(), y.data(), (int32_t)x.size(), 1.0, &r.count,
                                          refine, slopeFactor, &v, &i, &d);
    r.v.reset(v);
    r.i.reset(i);
    r.d.reset(d);
    return r;
}

} // namespace

TEST(LinMapDerived, CubicResampleNeedsFourPoints)
{
    double x[] = {0, 1, 2};
    float y[] = {0, 1, 2};
    // A non-null address that is compared but not dereferenced. It tells an output that was left
    // alone from one that was set to null.
    LinMap* sentinel = reinterpret_cast<LinMap*>(&x[0]);
    LinMap *v = sentinel, *i = sentinel, *d = sentinel;
    int32_t count = 5;
    EXPECT_EQ(LinMap_NewCubicResampleDbl(x, y, 3, 1, &count, 0, 1, &v, &i, &d), -1);
    EXPECT_EQ(v, sentinel);
    EXPECT_EQ(i, sentinel);
    EXPECT_EQ(d, sentinel);
}

TEST(LinMapDerived, CubicResampleOfALineStaysOnIt)
{
    for (double a : {1.0, 0.0}) {
        // 7 points over [0, 3] give a step of 0.5, so 0.25 and 1.75 are checked between samples
        // and the others on them.
        Resampled r = resample({0, 1, 2, 3}, {0, 2, 4, 6}, 7, 0, a);
        EXPECT_EQ(r.result, 0);
        ASSERT_TRUE(r.v && r.i && r.d);
        EXPECT_EQ(LinMap_GetCount(r.v.get()), 7);
        EXPECT_NE(r.v->invStep, 0);
        for (double x : {0.0, 0.25, 1.0, 1.75, 2.5, 3.0}) {
            EXPECT_NEAR(LinMap_Eval(r.v.get(), x), 2 * x, 1e-5) << a << " " << x;
            EXPECT_NEAR(LinMap_Eval(r.d.get(), x), 2, 1e-5) << a << " " << x;
        }
        /* The running integral restarts its base at every new input interval: at 0.5 it is
         * -0.25 (minus the area below y = 2x from 0, the value being positive). */
        EXPECT_NEAR(LinMap_Eval(r.i.get(), 0.5), -0.25, 1e-6);
    }
}

TEST(LinMapDerived, FallingAxisGivesTheSameMapsAndIsRestored)
{
    std::vector<double> x = {3, 2, 1, 0};
    std::vector<float> y = {9, 4, 1, 0};
    // The same parabola y = x * x with a rising axis, as reference. 13 points over [0, 3] give a
    // step of 0.25.
    Resampled rise = resample({0, 1, 2, 3}, {0, 1, 4, 9}, 13, 0);
    LinMap *v = nullptr, *d = nullptr;
    int32_t count = 13;
    // The integral output is null here: a caller may ask for some of the maps and leave out the
    // rest.
    EXPECT_EQ(LinMap_NewCubicResampleDbl(x.data(), y.data(), 4, 1.0, &count, 0, 1, &v, nullptr, &d),
              0);
    Ptr<LinMap> fv(v), fd(d);
    EXPECT_EQ(x, (std::vector<double>{3, 2, 1, 0}));
    EXPECT_EQ(y, (std::vector<float>{9, 4, 1, 0}));
    // Compared for exact equality, not within a tolerance: the direction of the input must not
    // change even the rounding.
    for (double at : {0.0, 0.3, 1.1, 2.9})
        EXPECT_EQ(LinMap_Eval(fv.get(), at), LinMap_Eval(rise.v.get(), at));

    /* The float entry converts x and behaves the same. */
    const float xf[] = {3, 2, 1, 0};
    LinMap* vf = nullptr;
    // The count is read and written by the call, so it is set again before the next one.
    count = 13;
    EXPECT_EQ(LinMap_NewCubicResample(xf, y.data(), 4, 1.0, &count, 0, 1, &vf, nullptr, nullptr),
              0);
    Ptr<LinMap> pf(vf);
    EXPECT_EQ(LinMap_Eval(pf.get(), 1.1), LinMap_Eval(rise.v.get(), 1.1));
}

TEST(LinMapDerived, RefineCount)
{
    std::vector<double> x;
    std::vector<float> y;
    for (int i = 0; i <= 10; i++) {
        x.push_back(i * 0.1);
        y.push_back((float)(i * i));
    }
    // Refining takes two points per smallest interval: length 1 over width 0.1 is 10, so 20 points
    // replace the 5 asked for.
    Resampled r = resample(x, y, 5, 1);
    EXPECT_EQ(r.count, 20);
    ASSERT_TRUE(r.v);
    EXPECT_EQ(LinMap_GetCount(r.v.get()), 20);
}

TEST(LinMapDerived, RefineIgnoresZeroWidthIntervals)
{
    /* The smallest positive width (0.5) decides, not the zero-width interval at 0.5. */
    Resampled r = resample({0, 0.5, 0.5, 1, 1.5}, {0, 1, 1, 2, 3}, 3, 1);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.count, 6);
    ASSERT_TRUE(r.v && r.i && r.d);
    for (int k = 0; k < 6; k++) {
        double x = LinMap_GetXValue(r.v.get(), k);
        EXPECT_TRUE(std::isfinite(LinMap_Eval(r.v.get(), x)));
        EXPECT_TRUE(std::isfinite(LinMap_Eval(r.d.get(), x)));
        EXPECT_TRUE(std::isfinite(LinMap_Eval(r.i.get(), x)));
    }
    /* Only equal x values: nothing to refine by, and no axis length: no maps. */
    Resampled flat = resample({1, 1, 1, 1}, {0, 1, 2, 3}, 3, 1);
    EXPECT_EQ(flat.result, 0);
    EXPECT_EQ(flat.count, 3);
    EXPECT_FALSE(flat.v);
}

TEST(LinMapDerived, SlopeFactorWithThreeEqualXStaysFinite)
{
    /* The centred secant at the middle 1 has no width; its slope is taken as 0. */
    Resampled r = resample({0, 1, 1, 1, 2}, {0, 1, 2, 3, 4}, 9, 0, 1.0);
    ASSERT_TRUE(r.v && r.d);
    // 9 points over [0, 2] step by 0.25, so k = 4 falls exactly on the triple point at 1.
    for (int k = 0; k < 9; k++) {
        double x = LinMap_GetXValue(r.v.get(), k);
        EXPECT_TRUE(std::isfinite(LinMap_Eval(r.v.get(), x))) << x;
        EXPECT_TRUE(std::isfinite(LinMap_Eval(r.d.get(), x))) << x;
    }
}

TEST(LinMapDerived, ResampleCountLimits)
{
    for (int32_t count : {1, 0, -4}) {
        Resampled r = resample({0, 1, 2, 3}, {0, 1, 2, 3}, count, 0);
        // The result is 0 although no map was made, so a caller has to test the pointers and not
        // just the result.
        EXPECT_EQ(r.result, 0);
        EXPECT_FALSE(r.v || r.i || r.d) << count;
    }
    /* A refined count beyond int32 is refused, and the caller's count stays. */
    Resampled big = resample({0, 1e-9, 1, 2}, {0, 1, 2, 3}, 3, 1);
    EXPECT_EQ(big.result, 0);
    EXPECT_EQ(big.count, 3);
    EXPECT_FALSE(big.v || big.i || big.d);
}

TEST(LinMapDerived, Sum)
{
    const double xa[] = {0, 2}, xb[] = {1, 3};
    const float ya[] = {0, 2}, yb[] = {10, 10};
    Ptr<LinMap> a(LinMap_NewDbl(xa, ya, 2, 0)), b(LinMap_NewDbl(xb, yb, 2, 1));
    Ptr<LinMap> sum(LinMap_NewSum(a.get(), b.get()));
    ASSERT_TRUE(sum);
    // The sum takes the points of both axes, the shared stretch included. Outside its own range a
    // map goes on with its end slope: at 2.5 the first gives 2.5 and the sum 12.5.
    EXPECT_EQ(sum->xValues, (std::vector<double>{0, 1, 2, 3}));
    for (double x : {-1.0, 0.5, 1.5, 2.5, 4.0})
        EXPECT_DOUBLE_EQ(LinMap_Eval(sum.get(), x), x + 10) << x;
}

TEST(LinMapDerived, SeriesOfTwoSprings)
{
    const double x[] = {0, 1};
    const float y[] = {0, 10};
    Ptr<LinMap> a(LinMap_NewDbl(x, y, 2, 0)), b(LinMap_NewDbl(x, y, 2, 1));
    Ptr<LinMap> s(LinMap_NewSeries(a.get(), b.get()));
    ASSERT_TRUE(s);
    // In series the x values add at equal y: y = 10 needs 1 + 1 = 2, so the slope halves from 10
    // to 5.
    EXPECT_EQ(s->xValues, (std::vector<double>{0, 2}));
    EXPECT_DOUBLE_EQ(LinMap_Eval(s.get(), 2), 10);
    EXPECT_DOUBLE_EQ(LinMap_Eval(s.get(), 1), 5);

    /* Sums that overflow give no map instead of an axis with an infinite point. */
    const double far[] = {0, 1.5e308};
    Ptr<LinMap> c(LinMap_NewDbl(far, y, 2, 1));
    ASSERT_TRUE(c);
    EXPECT_EQ(LinMap_NewSeries(c.get(), c.get()), nullptr);
}

TEST(LinMapDerived, ScaleAllPairs)
{
    const double x[] = {0, 1, 2};
    const float v[] = {1, 2, 3, 4, 5, 6};
    Ptr<LinMap> vec(LinMap_NewVecDbl(x, 3, v, 2, 0));
    // The map has 2 intervals of 2 elements, so 4 pairs must be scaled, value and slope alike. x =
    // 1.5 lies in the second interval and would show it if the loop ended after 2 pairs.
    LinMap_Scale(vec.get(), 2);
    double out[2];
    LinMap_EvalVec(vec.get(), 1.5, out);
    EXPECT_DOUBLE_EQ(out[0], 8);    /* 2 * (3 + 0.5 * 2) */
    EXPECT_DOUBLE_EQ(out[1], 10);   /* 2 * (4 + 0.5 * 2) */
}

TEST(LinMapDerived, ShiftX)
{
    const double x[] = {0, 1, 2};
    const float y[] = {1, 2, 4};
    // Held as a raw pointer because the shift takes its address and may replace the map or set it
    // to null.
    LinMap* m = LinMap_NewDbl(x, y, 3, 1);
    LinMap_ShiftX(&m, 0.5, 1);
    ASSERT_NE(m, nullptr);
    // The points move to 0.5, 1.5 and 2.5 and the origin (0, 0) is put in front. The steps are no
    // longer equal, so the equidistant map becomes a listed one.
    EXPECT_EQ(m->xValues, (std::vector<double>{0, 0.5, 1.5, 2.5}));
    EXPECT_DOUBLE_EQ(LinMap_Eval(m, 0.25), 0.5);
    EXPECT_DOUBLE_EQ(LinMap_Eval(m, 0.5), 1);
    EXPECT_DOUBLE_EQ(LinMap_Eval(m, 2.5), 4);
    LinMap_Delete(m);

    m = LinMap_NewDbl(x, y, 3, 0);
    LinMap_ShiftX(&m, -0.5, 1);
    // A shift to the left adds no origin; the stored start and end have to move along with the
    // axis.
    EXPECT_EQ(m->xValues, (std::vector<double>{-0.5, 0.5, 1.5}));
    EXPECT_EQ(m->xStart, -0.5);
    EXPECT_EQ(m->xEnd, 1.5);
    LinMap_ShiftX(&m, 0, 1);
    EXPECT_DOUBLE_EQ(LinMap_Eval(m, 0.5), 2);
    LinMap_Delete(m);

    /* Inserting the origin before an axis that starts below -dx: no map. */
    const double neg[] = {-3, 1};
    // Shifted by 1 the axis starts at -2, so a point at 0 in front of it would break the rising
    // order.
    m = LinMap_NewDbl(neg, y, 2, 0);
    LinMap_ShiftX(&m, 1, 1);
    EXPECT_EQ(m, nullptr);
}
