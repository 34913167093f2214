/*
 * Builds two-dimensional spline maps in float and double precision and compares their values and
 * slopes with results known by other means: a plane, a one-dimensional spline, central
 * differences, scalar maps and a resampled table. Tables run fastest along x1, so point (i, j)
 * sits at z[i + n1 * j]. The two mode arguments choose, per axis, between the listed points (0)
 * and even spacing between the ends (1).
 */
#include "numerics/SplineMap.h"
#include "mapTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const float kUnitAxis[] = {0, 1};
const float kCornerZ[] = {0, 1, 2, 3};   /* z(0,0), z(1,0), z(0,1), z(1,1) */

} // namespace

TEST(SplineMap2D, TwoByTwoGridIsBilinear)
{
    // The table is the plane x1 + 2 * x2. The last two points lie outside the unit square, where
    // the plane must continue: (-2, 3) gives -2 + 6 = 4.
    const double points[][2] = {{0.5, 0.5}, {0, 0}, {1, 1}, {0.25, 0.9}, {-2, 3}, {4, -1}};
    for (int mode1 : {0, 1}) {
        for (int mode2 : {0, 1}) {
            Ptr<SplineMap2D> map(SplineMap2D_New(kUnitAxis, 2, kUnitAxis, 2, kCornerZ, mode1, mode2));
            ASSERT_TRUE(map);
            EXPECT_DOUBLE_EQ(SplineMap2D_Eval(map.get(), 0.5, 0.5), 1.5);
            for (const auto& p : points) {
                EXPECT_DOUBLE_EQ(SplineMap2D_Eval(map.get(), p[0], p[1]), p[0] + 2 * p[1]);
                EXPECT_DOUBLE_EQ(SplineMap2D_EvalDX1(map.get(), p[0], p[1]), 1);
                EXPECT_DOUBLE_EQ(SplineMap2D_EvalDX2(map.get(), p[0], p[1]), 2);
            }
        }
    }
    // Stretching x2 to 10 keeps the centre value, 0.5 + 2 * 0.5 = 1.5 at x2 = 5, but the slope per
    // unit of x2 drops from 2 to 2 / 10 = 0.2.
    const float x2[] = {0, 10};
    Ptr<SplineMap2D> wide(SplineMap2D_New(kUnitAxis, 2, x2, 2, kCornerZ, 0, 1));
    ASSERT_TRUE(wide);
    EXPECT_DOUBLE_EQ(SplineMap2D_Eval(wide.get(), 0.5, 5), 1.5);
    EXPECT_DOUBLE_EQ(SplineMap2D_EvalDX2(wide.get(), 0.5, 5), 0.2);
    EXPECT_EQ(SplineMap2D_New(kUnitAxis, 1, kUnitAxis, 2, kCornerZ, 0, 0), nullptr);
    EXPECT_EQ(SplineMap2D_New(kUnitAxis, 2, kUnitAxis, 2, kCornerZ, 0, 3), nullptr);
}

TEST(SplineMap2D, TableOfX1OnlyGivesTheOneDimensionalSpline)
{
    const float x1[] = {0, 1, 2, 3.5}, x2[] = {-1, 0, 2};
    const float col[] = {0, 1, 0, 2};
    float z[12];
    // The three x2 rows repeat col, so the surface is constant along x2 and its x2 slope must be
    // exactly 0.
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 4; i++)
            z[i + 4 * j] = col[i];
    Ptr<SplineMap2D> map(SplineMap2D_New(x1, 4, x2, 3, z, 0, 0));
    Ptr<SplineMap> line(SplineMap_New(x1, col, 4, 0));
    ASSERT_TRUE(map && line);
    for (double a : {-0.5, 0.5, 1.5, 3.0, 4.0}) {
        for (double b : {-2.0, 0.5, 1.9, 3.0}) {
            EXPECT_NEAR(SplineMap2D_Eval(map.get(), a, b), SplineMap_Eval(line.get(), a), 1e-6);
            EXPECT_EQ(SplineMap2D_EvalDX2(map.get(), a, b), 0);
        }
    }
}

// The map functions come in as pointers so that one body serves both precisions. It returns void
// because ASSERT_NE leaves the function with a plain return.
template <typename Map, typename T>
void checkDerivatives(Map* (*make)(const T*, int32_t, const T*, int32_t, const T*, int, int),
                      double (*eval)(const Map*, double, double),
                      double (*dx1)(const Map*, double, double),
                      double (*dx2)(const Map*, double, double), void (*del)(Map*), double tol)
{
    const T x1[] = {0, 0.5, 1.5, 2, 3}, x2[] = {-1, 0, 1, 3};
    T z[20];
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 5; i++)
            z[i + 5 * j] = (T)(std::sin(1.3 * x1[i]) * std::cos(0.7 * x2[j]) + 0.1 * i * j);
    for (int mode1 : {0, 1}) {
        for (int mode2 : {0, 1}) {
            Map* map = make(x1, 5, x2, 4, z, mode1, mode2);
            ASSERT_NE(map, nullptr);
            // The probes stay more than h away from the cell borders of both modes, so the two
            // sides of a difference fall in the same piece. The first and last lie beyond the axis
            // ends.
            for (double a : {-0.4, 0.3, 1.1, 2.7, 3.5}) {
                for (double b : {-1.5, -0.2, 0.8, 2.2, 3.4}) {
                    // Dividing by 2 * h = 2e-4 magnifies an error in the values 5000 times: 1e-7
                    // becomes 5e-4, still within the 2e-3 that the float maps are given.
                    const double h = 1e-4;
                    double d1 = (eval(map, a + h, b) - eval(map, a - h, b)) / (2 * h);
                    double d2 = (eval(map, a, b + h) - eval(map, a, b - h)) / (2 * h);
                    EXPECT_NEAR(dx1(map, a, b), d1, tol) << mode1 << mode2 << " " << a << "," << b;
                    EXPECT_NEAR(dx2(map, a, b), d2, tol) << mode1 << mode2 << " " << a << "," << b;
                }
            }
            /* The listed map interpolates its table. */
            if (mode1 == 0 && mode2 == 0) {
                // Mode 1 spaces the points evenly, which would move x1 point 1 from 0.5 to 0.75,
                // so the table can be looked up at x1[i], x2[j] just when both axes are listed.
                for (int j = 0; j < 4; j++)
                    for (int i = 0; i < 5; i++)
                        EXPECT_NEAR(eval(map, x1[i], x2[j]), z[i + 5 * j], tol);
            }
            del(map);
        }
    }
}

TEST(SplineMap2D, DerivativesMatchCentralDifferences)
{
    checkDerivatives<SplineMap2D, float>(SplineMap2D_New, SplineMap2D_Eval, SplineMap2D_EvalDX1,
                                         SplineMap2D_EvalDX2, SplineMap2D_Delete, 2e-3);
    checkDerivatives<SplineMap2DDbl, double>(SplineMap2DDbl_New, SplineMap2DDbl_Eval,
                                             SplineMap2DDbl_EvalDX1, SplineMap2DDbl_EvalDX2,
                                             SplineMap2DDbl_Delete, 1e-6);
}

TEST(SplineMap2D, VectorMapsMatchScalarMaps)
{
    const double x1[] = {0, 1, 2}, x2[] = {0, 1, 3};
    double vec[18], s0[9], s1[9];
    // The elements of a grid point lie side by side: element e of point g is vec[2 * g + e].
    for (int g = 0; g < 9; g++) {
        s0[g] = vec[2 * g] = (g * 5) % 7;
        s1[g] = vec[2 * g + 1] = g - 4.5;
    }
    Ptr<SplineMap2DDbl> v(SplineMap2DDbl_NewVec(x1, 3, x2, 3, vec, 2, 1, 0));
    Ptr<SplineMap2DDbl> a(SplineMap2DDbl_New(x1, 3, x2, 3, s0, 1, 0));
    Ptr<SplineMap2DDbl> b(SplineMap2DDbl_New(x1, 3, x2, 3, s1, 1, 0));
    ASSERT_TRUE(v && a && b);
    for (double p : {-0.5, 0.7, 2.4}) {
        double out[2], d1[2], d2[2];
        SplineMap2DDbl_EvalVec(v.get(), p, p + 0.3, out);
        EXPECT_EQ(SplineMap2DDbl_EvalDX1Vec(v.get(), p, p + 0.3, d1), 0);
        EXPECT_EQ(SplineMap2DDbl_EvalDX2Vec(v.get(), p, p + 0.3, d2), 0);
        EXPECT_EQ(out[0], SplineMap2DDbl_Eval(a.get(), p, p + 0.3));
        EXPECT_EQ(out[1], SplineMap2DDbl_Eval(b.get(), p, p + 0.3));
        EXPECT_EQ(d1[1], SplineMap2DDbl_EvalDX1(b.get(), p, p + 0.3));
        EXPECT_EQ(d2[0], SplineMap2DDbl_EvalDX2(a.get(), p, p + 0.3));
    }
}

TEST(SplineMap2D, AxisWithoutLengthStaysFinite)
{
    /* Equidistant x2 with equal ends: inverse step 0, the first x2 line everywhere. */
    const float x1[] = {0, 1, 2}, x2[] = {5, 5, 5};
    float z[9];
    // The first x2 row is 0, 1, 2, so x1 = 1.5 gives 1.5; the second row would give 4.5.
    for (int g = 0; g < 9; g++)
        z[g] = (float)g;
    Ptr<SplineMap2D> map(SplineMap2D_New(x1, 3, x2, 3, z, 0, 1));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->x2InvStep, 0);
    for (const auto& c : map->cells)
        for (const auto& row : c.P)
            for (float v : row)
                EXPECT_TRUE(std::isfinite(v));
    for (double b : {0.0, 5.0, 9.0}) {
        EXPECT_NEAR(SplineMap2D_Eval(map.get(), 1.5, b), 1.5, 1e-6);
        EXPECT_EQ(SplineMap2D_EvalDX2(map.get(), 1.5, b), 0);
    }
    EXPECT_EQ(SplineMap2D_GetX2Value(map.get(), 2), 5);
}

TEST(SplineMap2D, FromMDataAndResampled)
{
    MData* md = MData_New(3, 3, 0, 1);
    for (int i = 0; i < 3; i++) {
        MData_SetX1Value(md, i, i);
        MData_SetX2Value(md, i, 2 * i);
        for (int j = 0; j < 3; j++)
            MData_SetValue(md, i, j, 0, 0, i + j);   /* z = x1 + x2 / 2 */
    }
    Ptr<SplineMap2DDbl> map(SplineMap2DDbl_NewFromMData(md, 0, 0));
    ASSERT_TRUE(map);
    EXPECT_NEAR(SplineMap2DDbl_Eval(map.get(), 1.5, 3), 3, 1e-12);
    // Five points over x1 = 0..2 are 0.5 apart, hence the inverse step 2. The plane survives
    // resampling: 1.25 + 1 / 2 = 1.75.
    Ptr<SplineMap2D> re(SplineMap2D_NewResampled(md, 5, 3));
    ASSERT_TRUE(re);
    EXPECT_EQ(re->x1InvStep, 2);
    EXPECT_NEAR(SplineMap2D_Eval(re.get(), 1.25, 1), 1.75, 1e-6);
    EXPECT_EQ(SplineMap2D_NewResampled(md, 1, 3), nullptr);
    // The x2 axis becomes 0, 2, 2, and equal neighbours in an MData axis are refused.
    MData_SetX2Value(md, 2, 2);
    EXPECT_EQ(SplineMap2D_NewFromMData(md, 0, 0), nullptr);
    MData_Delete(md);

    // Array records start empty and evaluate to 0; they go back through DeleteArray, not through a
    // Ptr.
    SplineMap2DDbl* empty = SplineMap2DDbl_NewArray(2);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SplineMap2DDbl_Eval(&empty[0], 1, 1), 0);
    SplineMap2DDbl_DeleteArray(empty);
}
