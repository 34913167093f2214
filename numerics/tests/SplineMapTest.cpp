/*
 * Checks the one-dimensional spline maps in float and double against hand-worked cubics,
 * difference quotients and each other. A cell holds a + b t + c t^2 + d t^3, with t measured from
 * the start of its interval, and the outer cells also serve queries beyond the ends. Mode 0 keeps
 * the listed axis points, while mode 1 uses just the two ends and spaces the points evenly. Maps
 * held in a Ptr are deleted with it; MData objects and map arrays are released by hand.
 */
#include "numerics/SplineMap.h"
#include "mapTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

TEST(SplineMap, NaturalSplineThroughThreePoints)
{
    const float x[] = {0, 1, 2}, y[] = {0, 1, 0};
    const double xd[] = {0, 1, 2}, yd[] = {0, 1, 0};
    Ptr<SplineMap> f(SplineMap_New(x, y, 3, 0));
    Ptr<SplineMapDbl> d(SplineMapDbl_New(xd, yd, 3, 0));
    ASSERT_TRUE(f && d);
    EXPECT_EQ(f->intervalCount, 2);
    // The map keeps the end point too, so a listed axis has one value more than there are
    // intervals.
    EXPECT_EQ(f->xValues.size(), 3u);
    // Natural ends have second derivative 0, so the middle one solves 4 * M = 6 * (0 - 2 + 0), M =
    // -3. Piece 0 then has d = -3 / 6 = -0.5 and b = 1 + 3 / 6 = 1.5; piece 1 has c = -3 / 2 =
    // -1.5.
    const float c0[] = {-0.5f, 0, 1.5f, 0}, c1[] = {0.5f, -1.5f, 0, 1};
    EXPECT_EQ(f->cells[0].d, c0[0]);
    EXPECT_EQ(f->cells[0].c, c0[1]);
    EXPECT_EQ(f->cells[0].b, c0[2]);
    EXPECT_EQ(f->cells[0].a, c0[3]);
    EXPECT_EQ(f->cells[1].d, c1[0]);
    EXPECT_EQ(f->cells[1].c, c1[1]);
    EXPECT_EQ(f->cells[1].b, c1[2]);
    EXPECT_EQ(f->cells[1].a, c1[3]);
    struct Case {
        double x, y, dy;
    };
    /* Piece 0: -0.5 x^3 + 1.5 x; piece 1: 0.5 t^3 - 1.5 t^2 + 1, t = x - 1. */
    for (Case c : {Case{0.5, 0.6875, 1.125}, {1, 1, 0}, {3, -1, 0}, {-1, -1, 0}, {0, 0, 1.5},
                   {2, 0, -1.5}, {1.5, 0.6875, -1.125}}) {
        // Beyond the ends the outer cubic continues and does not turn into a line: x = 3 means t =
        // 2 in piece 1, 4 - 6 + 1 = -1 with slope 6 - 6 = 0.
        EXPECT_DOUBLE_EQ(SplineMap_Eval(f.get(), c.x), c.y) << c.x;
        EXPECT_DOUBLE_EQ(SplineMapDbl_Eval(d.get(), c.x), c.y) << c.x;
        EXPECT_DOUBLE_EQ(SplineMap_EvalDeriv(f.get(), c.x), c.dy) << c.x;
        EXPECT_DOUBLE_EQ(SplineMapDbl_EvalDeriv(d.get(), c.x), c.dy) << c.x;
    }
}

TEST(SplineMap, OneAndTwoPoints)
{
    const double x1 = 4, y1 = 7;
    Ptr<SplineMapDbl> one(SplineMapDbl_New(&x1, &y1, 1, 0));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->intervalCount, 1);
    EXPECT_EQ(SplineMapDbl_GetXValue(one.get(), 0), 4);
    const double inf = std::numeric_limits<double>::infinity();
    // The infinities are included because a zero coefficient times an infinite t would give NaN
    // instead of the constant.
    for (double x : {-inf, -10.0, 4.0, 100.0, inf}) {
        EXPECT_EQ(SplineMapDbl_Eval(one.get(), x), 7);
        EXPECT_EQ(SplineMapDbl_EvalDeriv(one.get(), x), 0);
    }

    /* Two points: equidistant whatever the mode, a straight line continued beyond both ends. */
    const float x[] = {0, 2}, y[] = {1, 5};
    // Mode 2 is accepted here since two points fix the line by themselves; with three points the
    // same mode gives null below.
    for (int mode : {0, 1, 2}) {
        Ptr<SplineMap> line(SplineMap_New(x, y, 2, mode));
        ASSERT_TRUE(line) << mode;
        EXPECT_EQ(line->invStep, 0.5);
        for (double at : {-1.0, 1.0, 4.0}) {
            EXPECT_DOUBLE_EQ(SplineMap_Eval(line.get(), at), 1 + 2 * at);
            EXPECT_DOUBLE_EQ(SplineMap_EvalDeriv(line.get(), at), 2);
        }
    }
    const float x3[] = {0, 1, 2};
    EXPECT_EQ(SplineMap_New(x3, x3, 3, 2), nullptr);
    EXPECT_EQ(SplineMap_New(x3, x3, 0, 0), nullptr);
    // A listed axis must not fall: 2 is followed by 1.
    const float down[] = {0, 2, 1};
    EXPECT_EQ(SplineMap_New(down, x3, 3, 0), nullptr);
}

TEST(SplineMap, EquidistantModeIgnoresInteriorPoints)
{
    const double xa[] = {0, 0.1, 2}, xb[] = {0, 1, 2}, y[] = {0, 1, 0};
    Ptr<SplineMapDbl> a(SplineMapDbl_New(xa, y, 3, 1)), b(SplineMapDbl_New(xb, y, 3, 1));
    ASSERT_TRUE(a && b);
    // No axis is stored, so the 0.1 in xa is gone and both maps come from the same ends, count and
    // y; hence the exact comparison.
    EXPECT_TRUE(a->xValues.empty());
    for (double x : {-0.5, 0.3, 1.0, 1.7, 2.5}) {
        EXPECT_EQ(SplineMapDbl_Eval(a.get(), x), SplineMapDbl_Eval(b.get(), x));
        EXPECT_EQ(SplineMapDbl_EvalDeriv(a.get(), x), SplineMapDbl_EvalDeriv(b.get(), x));
    }
    // The point is worked out from the start and the even step, giving 1 and not the 0.1 that was
    // passed in.
    EXPECT_EQ(SplineMapDbl_GetXValue(a.get(), 1), 1);
}

TEST(SplineMap, EqualNeighboursAndAxesWithoutLengthStayFinite)
{
    /* Equal neighbours: the zero spacing gives straight pieces, the zero-width piece a constant. */
    const double x[] = {0, 1, 1, 2}, y[] = {0, 1, 2, 3};
    Ptr<SplineMapDbl> step(SplineMapDbl_New(x, y, 4, 0));
    ASSERT_TRUE(step);
    for (const auto& c : step->cells)
        EXPECT_TRUE(std::isfinite(c.d) && std::isfinite(c.c) && std::isfinite(c.b) &&
                    std::isfinite(c.a));
    EXPECT_DOUBLE_EQ(SplineMapDbl_Eval(step.get(), 0.5), 0.5);
    // At the double point the query belongs to the piece below, so it gives 1, the first of the
    // two y values there.
    EXPECT_DOUBLE_EQ(SplineMapDbl_Eval(step.get(), 1), 1);
    // The last piece runs from 2 at x = 1 to 3 at x = 2, halfway 2.5.
    EXPECT_DOUBLE_EQ(SplineMapDbl_Eval(step.get(), 1.5), 2.5);
    EXPECT_DOUBLE_EQ(SplineMapDbl_EvalDeriv(step.get(), 1.5), 1);

    /* All points equal, equidistant: inverse step 0, the first value everywhere. */
    const double same[] = {1, 1, 1};
    // Two points take the straight-line case and three the spline case; both have to cope with a
    // length of 0.
    for (int32_t n : {2, 3}) {
        Ptr<SplineMapDbl> flat(SplineMapDbl_New(same, y, n, 1));
        ASSERT_TRUE(flat);
        EXPECT_EQ(flat->invStep, 0);
        for (double at : {0.0, 1.0, 5.0}) {
            EXPECT_EQ(SplineMapDbl_Eval(flat.get(), at), 0);
            EXPECT_EQ(SplineMapDbl_EvalDeriv(flat.get(), at), 0);
        }
    }
    const double vec[] = {0, 10, 1, 11, 2, 12};
    Ptr<SplineMapDbl> flatVec(SplineMapDbl_NewVec(same, 3, vec, 2, 1));
    ASSERT_TRUE(flatVec);
    EXPECT_EQ(flatVec->invStep, 0);
    double out[2];
    SplineMapDbl_EvalVec(flatVec.get(), 3, out);
    // Element 1 of the first point is 10; the query at 3 lies beyond the common axis value 1.
    EXPECT_EQ(out[1], 10);
}

TEST(SplineMap, ListedQueryAtInteriorPointUsesThePieceBelow)
{
    const float x[] = {0, 1, 3, 4}, y[] = {2, -1, 5, 0};
    Ptr<SplineMap> map(SplineMap_New(x, y, 4, 0));
    ASSERT_TRUE(map);
    double t;
    // Calls the map's own interval search with the map's own fields. For x = 3 it has to return
    // piece 1 with t = 3 - 1 = 2, not piece 2 with t = 0.
    EXPECT_EQ(map->intervalFn(map->xStart, map->invStep, map->intervalCount, map->xValues.data(), 3,
                              &t),
              1);
    EXPECT_EQ(t, 2);
    // An interior point is evaluated at the far end of the piece below it, where the cubic is
    // rounded, so the match is near and not exact.
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(SplineMap_Eval(map.get(), x[i]), y[i], 1e-6);
}

TEST(SplineMap, DerivativeMatchesDifferences)
{
    const double x[] = {0, 0.5, 1.5, 2, 4}, y[] = {1, -2, 0.5, 3, 2};
    for (int mode : {0, 1}) {
        Ptr<SplineMapDbl> map(SplineMapDbl_New(x, y, 5, mode));
        // The probes keep clear of the axis points of both modes (mode 1 puts them at 0, 1, 2, 3,
        // 4), so a difference never spans two pieces.
        for (double at : {-0.7, 0.2, 0.9, 1.7, 3.1, 4.6}) {
            const double h = 1e-6;
            double diff =
                (SplineMapDbl_Eval(map.get(), at + h) - SplineMapDbl_Eval(map.get(), at - h)) /
                (2 * h);
            EXPECT_NEAR(SplineMapDbl_EvalDeriv(map.get(), at), diff, 1e-5) << mode << " " << at;
        }
    }
}

TEST(SplineMap, VectorMapsMatchScalarColumns)
{
    const float x[] = {0, 1, 2.5, 3};
    const float y[] = {0, 5, 1, 4, -1, 2, 3, 0};   /* two elements per point */
    const float c0[] = {0, 1, -1, 3}, c1[] = {5, 4, 2, 0};
    for (int mode : {0, 1}) {
        Ptr<SplineMap> v(SplineMap_NewVec(x, 4, y, 2, mode));
        Ptr<SplineMap> a(SplineMap_New(x, c0, 4, mode)), b(SplineMap_New(x, c1, 4, mode));
        ASSERT_TRUE(v && a && b);
        // Three intervals times two elements.
        EXPECT_EQ(v->cellCount, 6);
        for (double at : {-1.0, 0.4, 2.0, 2.9, 5.0}) {
            double out[2], der[2];
            SplineMap_EvalVec(v.get(), at, out);
            SplineMap_EvalDerivVec(v.get(), at, der);
            EXPECT_EQ(out[0], SplineMap_Eval(a.get(), at));
            EXPECT_EQ(out[1], SplineMap_Eval(b.get(), at));
            EXPECT_EQ(der[1], SplineMap_EvalDeriv(b.get(), at));
        }
    }
    // One point is enough for a scalar map but not for a vector map, and a vector size of 0 is
    // refused.
    EXPECT_EQ(SplineMap_NewVec(x, 1, y, 2, 0), nullptr);
    EXPECT_EQ(SplineMap_NewVec(x, 4, y, 0, 0), nullptr);
}

TEST(SplineMap, FromMDataAndResampled)
{
    MData* md = MData_New(4, 0, 0, 1);
    const double x[] = {0, 1, 2, 4}, y[] = {0, 1, 4, 16};
    for (int i = 0; i < 4; i++) {
        MData_SetX1Value(md, i, x[i]);
        MData_SetValue(md, i, 0, 0, 0, y[i]);
    }
    Ptr<SplineMapDbl> listed(SplineMapDbl_NewFromMData(md, 0));
    Ptr<SplineMapDbl> direct(SplineMapDbl_New(x, y, 4, 0));
    ASSERT_TRUE(listed && direct);
    EXPECT_EQ(SplineMapDbl_Eval(listed.get(), 3), SplineMapDbl_Eval(direct.get(), 3));

    Ptr<SplineMap> re(SplineMap_NewResampled(md, 5));
    ASSERT_TRUE(re);
    // Five points over 0..4 lie 1 apart.
    EXPECT_EQ(re->invStep, 1);
    // Point 3 is not in the table. Its sample comes from the listed spline, about 9.35, where a
    // straight line from 4 to 16 would give 10.
    for (int i = 0; i < 5; i++)
        EXPECT_NEAR(SplineMap_Eval(re.get(), i), SplineMapDbl_Eval(direct.get(), i), 1e-5);
    EXPECT_EQ(SplineMap_NewResampled(md, 1), nullptr);

    MData_SetX1Value(md, 2, 1);   /* 0, 1, 1, 4 */
    // Equal neighbours are refused when the table comes from MData, although SplineMapDbl_New
    // accepts them in a listed axis.
    EXPECT_EQ(SplineMap_NewFromMData(md, 0), nullptr);
    MData_Delete(md);
}

TEST(SplineMap, EmptyRecords)
{
    SplineMap* maps = SplineMap_NewArray(3);
    ASSERT_NE(maps, nullptr);
    // A fresh record already carries its format word but has no intervals, and evaluating it gives
    // 0.
    EXPECT_EQ(maps[2].formatWord, 1);
    EXPECT_EQ(maps[2].intervalCount, 0);
    EXPECT_EQ(SplineMap_Eval(&maps[1], 2.0), 0);
    SplineMap_DeleteArray(maps);
    EXPECT_EQ(SplineMapDbl_NewArray(0), nullptr);
    // Deleting null is allowed, so callers need no check of their own.
    SplineMap_Delete(nullptr);
    SplineMapDbl_Delete(nullptr);
}
