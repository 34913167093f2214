/*
 * Checks table interpolation in two and three dimensions against values that can be worked out by
 * hand. The tables passed to the constructors run fastest along x1, then x2, then x3, and in
 * vector maps the elements of one grid point lie side by side. A test builds a map from axes,
 * table and one mode per axis, evaluates it, and compares the result with a formula or with a
 * second map built another way. Random points come from generators with fixed seeds, so a failure
 * can be repeated.
 */
#include "numerics/LinMap.h"
#include "mapTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

const double kUnit[] = {0, 1};
// Equals x1 + 2 x2 at the four corners, so inside the unit square the bilinear result is that same
// sum.
const float kZ[] = {0, 1, 2, 3};   /* z(0,0), z(1,0), z(0,1), z(1,1) */

} // namespace

TEST(LinMap2D, BilinearInsideClampedOutside)
{
    struct Case {
        double x1, x2, z;
    };
    // The expected z is x1 + 2 x2 after each coordinate is clamped to 0 .. 1: (-5, 0.5) becomes
    // (0, 0.5) and gives 1, (0.5, -1) becomes (0.5, 0) and gives 0.5.
    const Case cases[] = {{0.5, 0.5, 1.5}, {-5, 0.5, 1.0}, {5, 5, 3},   {1, 1, 3},   {0, 0, 0},
                          {0.25, 0, 0.25}, {0, 0.75, 1.5}, {1, 0.5, 2}, {0.5, -1, 0.5}};
    // All four mode pairs must give the same values, since the points 0 and 1 are evenly spaced
    // and fit either form of axis.
    for (int mode1 : {0, 1}) {
        for (int mode2 : {0, 1}) {
            Ptr<LinMap2D> map(LinMap2D_NewDbl(kUnit, 2, kUnit, 2, kZ, mode1, mode2));
            ASSERT_TRUE(map);
            for (const Case& c : cases)
                EXPECT_DOUBLE_EQ(LinMap2D_Eval(map.get(), c.x1, c.x2), c.z)
                    << mode1 << mode2 << " at " << c.x1 << ", " << c.x2;
        }
    }
}

/* An equidistant axis far outside (beyond int32 steps, infinite), at its ends and a rounding
 * step inside the last line; NaN gives NaN. */
TEST(LinMap2D, EquidistantAxisEdges)
{
    const double x1[] = {0, 1, 2}, x2[] = {0, 1};
    const float z[] = {0, 1, 2, 10, 11, 12};   /* i + 10 j */
    Ptr<LinMap2D> map(LinMap2D_NewDbl(x1, 3, x2, 2, z, 1, 1));
    ASSERT_TRUE(map);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x1, x2, z;
    };
    // Compared exactly, not within a tolerance. With a step of 1 the fraction just below 2 is
    // exact, so the result must be that same double and not be rounded up to the table value 2. At
    // (-inf, 0.5) x1 clamps to 0 and the result is halfway between 0 and 10.
    const Case cases[] = {{1e12, 0, 2},     {3e9, 1, 12},  {inf, 1, 12}, {-inf, 0.5, 5},
                          {-1e12, -3e9, 0}, {2, 1, 12},    {-0.0, 0, 0}, {1.5, -0.0, 1.5},
                          {std::nextafter(2.0, 0.0), 0, std::nextafter(2.0, 0.0)},
                          {0, std::nextafter(1.0, 0.0), 10 * std::nextafter(1.0, 0.0)}};
    for (const Case& c : cases)
        EXPECT_EQ(LinMap2D_Eval(map.get(), c.x1, c.x2), c.z) << c.x1 << ", " << c.x2;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is tried on one axis at a time, so a valid coordinate on the other axis can't hide it.
    EXPECT_TRUE(std::isnan(LinMap2D_Eval(map.get(), nan, 0.5)));
    EXPECT_TRUE(std::isnan(LinMap2D_Eval(map.get(), 0.5, nan)));
}

TEST(LinMap2D, SinglePointAxisIsConstantAlongIt)
{
    const double x2 = 7;
    const float z[] = {1, 3, 5};   /* along x1 = 0, 1, 2 */
    const double x1[] = {0, 1, 2};
    Ptr<LinMap2D> map(LinMap2D_NewDbl(x1, 3, &x2, 1, z, 0, 0));
    ASSERT_TRUE(map);
    // One x2 point is given but the map holds two grid lines with a non-zero inverse step, even
    // though mode 0 was asked for.
    EXPECT_EQ(map->x2Count, 2);
    EXPECT_NE(map->x2InvStep, 0);
    // Below, on, just above and far beyond the only point; x1 = 1.5 lies midway between 3 and 5,
    // hence 4 each time.
    for (double b : {-3.0, 7.0, 7.5, 100.0})
        EXPECT_DOUBLE_EQ(LinMap2D_Eval(map.get(), 1.5, b), 4);
}

TEST(LinMap2D, RefusesBadAxes)
{
    const double same[] = {0, 0};
    const double down[] = {1, 0.5, 2};
    const float z[9] = {};
    // An axis must strictly increase: equal points, a step back and a count of 0 each give NULL,
    // on whichever axis they occur.
    EXPECT_EQ(LinMap2D_NewDbl(same, 2, kUnit, 2, z, 0, 0), nullptr);
    EXPECT_EQ(LinMap2D_NewDbl(kUnit, 2, down, 3, z, 0, 0), nullptr);
    EXPECT_EQ(LinMap2D_NewDbl(kUnit, 0, kUnit, 2, z, 0, 0), nullptr);
    EXPECT_EQ(LinMap3D_NewDbl(down, 3, kUnit, 2, kUnit, 2, z, 0, 0, 0), nullptr);
    EXPECT_EQ(LinMap3D_NewDbl(kUnit, 2, kUnit, 2, same, 2, z, 0, 0, 0), nullptr);
}

TEST(LinMap2D, ListedAndEquidistantAgree)
{
    const double x1[] = {-1, 0, 1, 2}, x2[] = {0, 0.5, 1};
    float z[12];
    // Gives -1.5, 0.5, 2.5, -0.5, 1.5 and repeats after five values; as a row has four,
    // neighbouring rows differ and a mixed-up index shows.
    for (int i = 0; i < 12; i++)
        z[i] = (float)((i * 7) % 5) - 1.5f;
    Ptr<LinMap2D> eq(LinMap2D_NewDbl(x1, 4, x2, 3, z, 1, 1));
    Ptr<LinMap2D> li(LinMap2D_NewDbl(x1, 4, x2, 3, z, 0, 0));
    std::mt19937 rng(5);
    // Both ranges reach past the ends of their axes, so clamping is compared too. The tolerance
    // below is needed because the two axis forms get the fraction by different arithmetic.
    std::uniform_real_distribution<double> d1(-2, 3), d2(-0.5, 1.5);
    for (int k = 0; k < 200; k++) {
        double a = d1(rng), b = d2(rng);
        EXPECT_NEAR(LinMap2D_Eval(eq.get(), a, b), LinMap2D_Eval(li.get(), a, b), 1e-12);
    }
    /* Grid points, the last ones included, give the table values. */
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_DOUBLE_EQ(LinMap2D_Eval(li.get(), x1[i], x2[j]), z[i + 4 * j]);
}

TEST(LinMap2D, VectorMapsMatchScalarMaps)
{
    const double x1[] = {0, 1, 3}, x2[] = {0, 2}, x3[] = {-1, 0, 1};
    const int n = 3 * 2 * 3, m = 2;
    float vec[n * m], s0[n], s1[n];
    for (int g = 0; g < n; g++) {
        // Element 0 bends along the grid and element 1 falls steadily, so swapped elements or a
        // wrong stride give different results.
        s0[g] = vec[g * m] = (float)(g * g % 7);
        s1[g] = vec[g * m + 1] = (float)(10 - g);
    }
    Ptr<LinMap3D> v(LinMap3D_NewVecDbl(x1, 3, x2, 2, x3, 3, vec, m, 0, 1, 0));
    Ptr<LinMap3D> a(LinMap3D_NewDbl(x1, 3, x2, 2, x3, 3, s0, 0, 1, 0));
    Ptr<LinMap3D> b(LinMap3D_NewDbl(x1, 3, x2, 2, x3, 3, s1, 0, 1, 0));
    ASSERT_TRUE(v && a && b);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> d(-1.5, 3.5);
    for (int k = 0; k < 100; k++) {
        double p = d(rng), q = d(rng), r = d(rng), out[2];
        LinMap3D_EvalVec(v.get(), p, q, r, out);
        EXPECT_DOUBLE_EQ(out[0], LinMap3D_Eval(a.get(), p, q, r));
        EXPECT_DOUBLE_EQ(out[1], LinMap3D_Eval(b.get(), p, q, r));
    }

    // Uses the first 3 * 2 grid points of the same tables. The x1 points are unevenly spaced
    // although mode 1 is passed, so results are compared only with scalar maps built with the same
    // modes, not with the table.
    Ptr<LinMap2D> v2(LinMap2D_NewVecInt(x1, 3, x2, 2, vec, m, 1, 0));
    Ptr<LinMap2D> a2(LinMap2D_NewDbl(x1, 3, x2, 2, s0, 1, 0));
    ASSERT_TRUE(v2 && a2);
    Ptr<LinMap2D> b2(LinMap2D_NewDbl(x1, 3, x2, 2, s1, 1, 0));
    ASSERT_TRUE(b2);
    double out[2];
    LinMap2D_EvalVec(v2.get(), 2.2, 1.3, out);
    EXPECT_DOUBLE_EQ(out[0], LinMap2D_Eval(a2.get(), 2.2, 1.3));
    /* every element of the vector lookup (one cell search for all) as its own map, on grid
     * points, inside and outside */
    for (int k = 0; k < 100; k++) {
        // The first six rounds visit each pair of x1 and x2 points once (k = 4 gives x1[1],
        // x2[1]); the rest are random.
        const double p = k < 6 ? x1[k % 3] : d(rng), q = k < 6 ? x2[k / 3] : d(rng);
        LinMap2D_EvalVec(v2.get(), p, q, out);
        EXPECT_DOUBLE_EQ(out[0], LinMap2D_Eval(a2.get(), p, q)) << p << " " << q;
        EXPECT_DOUBLE_EQ(out[1], LinMap2D_Eval(b2.get(), p, q)) << p << " " << q;
    }

    // A vector map of one element keeps its table where the scalar lookup finds it.
    Ptr<LinMap2D> one2(LinMap2D_NewVecInt(x1, 3, x2, 2, s0, 1, 1, 0));
    // The modes repeat those of the scalar map it is compared with; other modes could place the
    // uneven x1 points differently.
    Ptr<LinMap3D> one3(LinMap3D_NewVecDbl(x1, 3, x2, 2, x3, 3, s0, 1, 0, 1, 0));
    ASSERT_TRUE(one2 && one3);
    LinMap2D_EvalVec(one2.get(), 2.2, 1.3, out);
    EXPECT_DOUBLE_EQ(out[0], LinMap2D_Eval(a2.get(), 2.2, 1.3));
    LinMap3D_EvalVec(one3.get(), 0.7, 1.1, 0.2, out);
    EXPECT_DOUBLE_EQ(out[0], LinMap3D_Eval(a.get(), 0.7, 1.1, 0.2));
}

TEST(LinMap3D, TrilinearAndClamped)
{
    float z[8];
    // Each bit of g is the index on one axis, so z[g] equals g: g = 5 is x1 = 1, x2 = 0, x3 = 1
    // and gives 1 + 4.
    for (int g = 0; g < 8; g++)
        z[g] = (float)((g & 1) + 2 * ((g >> 1) & 1) + 4 * (g >> 2));   /* x1 + 2 x2 + 4 x3 */
    for (int mode : {0, 1}) {
        Ptr<LinMap3D> map(LinMap3D_NewDbl(kUnit, 2, kUnit, 2, kUnit, 2, z, mode, mode, mode));
        ASSERT_TRUE(map);
        struct Case {
            double a, b, c, z;
        };
        for (Case c : {Case{0.5, 0.5, 0.5, 3.5}, {0.25, 0, 1, 4.25}, {2, 2, 2, 7}, {-1, -1, -1, 0},
                       {1, 1, 1, 7}, {0, 0.5, 0, 1}, {0, 0, 0.5, 2}})
            EXPECT_DOUBLE_EQ(LinMap3D_Eval(map.get(), c.a, c.b, c.c), c.z) << c.a << c.b << c.c;
    }
}

TEST(LinMap2D, FromMDataAndResample)
{
    MData* md = MData_New(3, 2, 0, 1);
    const double x1[] = {0, 1, 3};
    for (int i = 0; i < 3; i++)
        MData_SetX1Value(md, i, x1[i]);
    MData_SetX2Value(md, 0, 0);
    MData_SetX2Value(md, 1, 1);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 2; j++)
            MData_SetValue(md, i, j, 0, 0, x1[i] + 10 * j);   /* z = x1 + 10 x2 */
    Ptr<LinMap2D> map(LinMap2D_NewFromMData(md, 0, 0));
    ASSERT_TRUE(map);
    EXPECT_DOUBLE_EQ(LinMap2D_Eval(map.get(), 2, 0.5), 7);
    Ptr<LinMap2D> re(LinMap2D_NewFromMDataResampled(md, 7, 3));
    ASSERT_TRUE(re);
    // Seven points over 0 .. 3 are 0.5 apart, so the inverse step is 2. The data is linear, so
    // resampling loses nothing: 2.25 + 10 * 0.25 = 4.75, between the new grid lines.
    EXPECT_EQ(re->x1InvStep, 2);
    EXPECT_DOUBLE_EQ(LinMap2D_Eval(re.get(), 2.25, 0.25), 4.75);
    EXPECT_EQ(LinMap2D_Resample(map.get(), 0, 3), nullptr);

    // Both x2 points are now 0, which makes the axis unusable for a map.
    MData_SetX2Value(md, 1, 0);
    EXPECT_EQ(LinMap2D_NewFromMData(md, 0, 0), nullptr);
    MData_Delete(md);

    MData* md3 = MData_New(2, 2, 2, 1);
    for (int i = 0; i < 2; i++) {
        MData_SetX1Value(md3, i, i);
        MData_SetX2Value(md3, i, i);
        MData_SetX3Value(md3, i, i);
    }
    for (int g = 0; g < 8; g++)
        md3->values[(size_t)g] = (float)g;
    Ptr<LinMap3D> m3(LinMap3D_NewFromMDataResampled(md3, 3, 3, 3));
    ASSERT_TRUE(m3);
    // The centre of the cell is the mean of 0 .. 7, which is 3.5 whichever axis runs fastest in
    // the values.
    EXPECT_DOUBLE_EQ(LinMap3D_Eval(m3.get(), 0.5, 0.5, 0.5), 3.5);
    MData_Delete(md3);
}
