/* The courses of the lateral learning: the straight's points, end and weak-side deviation, the
 * curve's radius, circle length and point count, its turning side and a start at standstill. */
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sdc_learn_test {

struct SDCLearnT : ::testing::Test {
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        d = ZORDrv_New();
        d->Start = {100.0, 50.0, -20.0, 0.3, 10.0};   /* s, x, y, heading, speed */
        d->Learn.WeakSide = 1;
        d->LearnBlk.LearnGear = 2;
        d->Learn.ayMax[2] = 8;
    }
    void TearDown() override { ZORDrv_Finish(d); }
    double heading(int i) const
    {
        const auto& c = d->SDC;
        return std::atan2(c.y[i + 1] - c.y[i], c.x[i + 1] - c.x[i]);
    }
    /* Radius of the circle through three points. */
    double radius(int i) const
    {
        const auto& c = d->SDC;
        const double ax = c.x[i - 1], ay = c.y[i - 1], bx = c.x[i], by = c.y[i], cx = c.x[i + 1], cy = c.y[i + 1];
        const double ab = std::hypot(bx - ax, by - ay), bc = std::hypot(cx - bx, cy - by), ca = std::hypot(ax - cx, ay - cy);
        const double cross = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        return ab * bc * ca / (2 * std::fabs(cross));
    }
    /* Turning side at point i: positive to the left. */
    double side(int i) const
    {
        const auto& c = d->SDC;
        return (c.x[i] - c.x[i - 1]) * (c.y[i + 1] - c.y[i]) - (c.y[i] - c.y[i - 1]) * (c.x[i + 1] - c.x[i]);
    }
};

TEST_F(SDCLearnT, StraightPointsEndAndDirection)
{
    for (int side : {1, -1}) {
        d->Learn.WeakSide = side;
        ZORDrv_GenSDCStraight(d);
        const auto& c = d->SDC;
        ASSERT_EQ(c.n, 250);
        EXPECT_FLOAT_EQ(c.x[0], 50);
        EXPECT_FLOAT_EQ(c.y[0], -20);
        for (int i = 1; i < c.n; ++i) {
            EXPECT_FLOAT_EQ(c.s[i] - c.s[i - 1], 10);
            EXPECT_NEAR(std::hypot(c.x[i] - c.x[i - 1], c.y[i] - c.y[i - 1]), 10, 1e-3);
            EXPECT_EQ(c.WidthLeft[i], 0);
        }
        EXPECT_NEAR(d->LearnBlk.sLearnEnd, 100 + 2240, 1e-9);
        EXPECT_NEAR(heading(10), 0.3 + side * 0.017453292, 1e-5) << side;
    }
}

TEST_F(SDCLearnT, CurveRadiusAndCount)
{
    ZORDrv_GenSDCCurve(d);
    const auto& c = d->SDC;
    ASSERT_EQ(c.n, 220);   /* c = 20 circle points */
    /* 10^2 / (0.5 * 8); each step goes 5 m ahead and twice the arc's offset sideways, which
     * lengthens it and the radius by a few per cent */
    EXPECT_NEAR(radius(110), 25, 0.03 * 25);
    EXPECT_NEAR(c.s[120] - c.s[119], 5, 0.1);
    EXPECT_GT(side(110), 0);   /* turns left */
    EXPECT_NEAR(d->LearnBlk.sLearnEnd, c.s[169] + 250, 1e-3);
    EXPECT_NEAR(c.s[219] - c.s[218], 10, 1e-3);
    EXPECT_NEAR(heading(0), 0.3, 1e-6);
}

TEST_F(SDCLearnT, LowLearnedLimitAndWeakSide)
{
    const struct { double ay; int side; double R; } cases[] = {{1.5, 1, 100}, {0, 1, 100}, {8, -1, 25}};
    for (const auto& k : cases) {
        d->Learn.ayMax[2] = k.ay;
        d->Learn.WeakSide = k.side;
        ZORDrv_GenSDCCurve(d);
        EXPECT_NEAR(radius(110), k.R, 0.03 * k.R) << k.ay;
        EXPECT_EQ(side(110) > 0, k.side > 0) << k.side;
        EXPECT_EQ(side(75) > 0, k.side > 0) << k.side;
    }
}

TEST_F(SDCLearnT, StandstillGivesAFiniteCourse)
{
    d->Start.v = 0;
    ZORDrv_GenSDCCurve(d);
    const auto& c = d->SDC;
    ASSERT_EQ(c.n, 200);
    for (int i = 0; i < c.n; ++i) {
        ASSERT_TRUE(std::isfinite(c.x[i]) && std::isfinite(c.y[i]) && std::isfinite(c.s[i])) << i;
        if (i > 0) {
            EXPECT_GT(c.s[i], c.s[i - 1]) << i;
        }
    }
    EXPECT_TRUE(std::isfinite(d->LearnBlk.sLearnEnd));
}

TEST_F(SDCLearnT, GrownPointsGetTheRoadsWeightAndNoFlags)
{
    ZORDrv_GenSDCStraight(d);   /* from an empty record: every point is new */
    for (int i = 0; i < d->SDC.n; ++i) {
        ASSERT_EQ(d->SDC.Weight[i], 0.01f) << i;
        ASSERT_EQ(d->SDC.PointFlags[i], 0) << i;
    }
    d->SDC.Weight[3] = 0.5f;
    d->SDC.PointFlags[3] = 7;
    d->Start.v = 20;
    ZORDrv_GenSDCCurve(d);      /* 240 points: the first 250 keep theirs */
    EXPECT_EQ(d->SDC.n, 240);
    EXPECT_EQ(d->SDC.Weight[3], 0.5f);
    EXPECT_EQ(d->SDC.PointFlags[3], 7);
    d->Start.v = 30;
    ZORDrv_GenSDCCurve(d);      /* 260 points: the 20 grown ones start as the road's */
    for (int i = 240; i < 260; ++i) {
        EXPECT_EQ(d->SDC.Weight[i], 0.01f) << i;
        EXPECT_EQ(d->SDC.PointFlags[i], 0) << i;
    }
}

} // namespace
