/* Corner cutting: the optimisation's report, the corridor it keeps, the width ramps, a straight
 * course and a coefficient below the optimisation's threshold. */
#include "driver/course/tests/SdcTestCourse.h"
#include "driver/lib/tests/DrvLogCapture.h"
#include "driver/lib/tests/DrvTestRoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct SdcOpt : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        d = ZORDrv_New();
        d->VhclWidth = 1.8;
        drvTestRoad() = DrvTestRoad{};
        drvTestRoad().L1 = 200;
        drvTestRoad().R = 100;
        drvTestRoad().Arc = M_PI / 2;
        drvTestRoad().L2 = 300;
        drvTestRoad().Width = 3.5;
        tZORDrvIOFuncs io = drvTestIO();
        ASSERT_EQ(ZORDrv_IOInit(d, &io), 0);
        ASSERT_EQ(ZORDrv_RoadGet(d), 0);
    }
    void TearDown() override { ZORDrv_Finish(d); }
    int lineIndex(const std::string& prefix) const
    {
        for (size_t i = 0; i < log.lines().size(); ++i)
            if (log.lines()[i].text.rfind(prefix, 0) == 0)
                return (int)i;
        return -1;
    }
};

TEST_F(SdcOpt, CornerCuttingStaysInItsCorridor)
{
    d->CornerCutCoef = 0.5;
    const int n0 = d->SDC.n;
    std::vector<float> wl0(d->SDC.WidthLeft, d->SDC.WidthLeft + n0);
    ASSERT_EQ(ZORDrv_SDCInit(d), 0);
    EXPECT_EQ(d->ErrState, 0);
    const int at = lineIndex("Generating SDC: Course optimization successful.");
    ASSERT_GE(at, 1);
    const auto& L = log.lines();
    ASSERT_GE((int)L.size(), at + 6);
    EXPECT_EQ(L[at - 1], (DrvLogLine{10, " "}));
    EXPECT_EQ(L[at + 1].text, "\t   Numbers of spline points: " + std::to_string(n0) + " ");
    int loops = -1, crossing = -1;
    EXPECT_EQ(std::sscanf(L[at + 2].text.c_str(), "\t   Numbers of optimization loops: %d ", &loops), 1);
    EXPECT_EQ(L[at + 3].text.rfind("\t   Max. distance lane borders crossed:  ", 0), 0u);
    EXPECT_EQ(std::sscanf(L[at + 4].text.c_str(), "\t   %d road points", &crossing), 1);
    EXPECT_EQ(L[at + 5], (DrvLogLine{10, "Function: ZORDrv_SDCInit"}));
    EXPECT_GE(loops, 0);
    EXPECT_LE(loops, 51);

    /* every road point but the counted ones lies in its corridor around the final course */
    const tZORDrvSDC& c = d->SDC;
    const double h = d->VhclWidth / 2;
    int outside = 0, hint = 0;
    for (int m = 0; m < c.n; ++m) {
        if (c.s[m] > c.sMax - 1.5)
            continue;
        double best = 1e10, bestS = 0;
        for (double s = std::max(0.0, c.s[m] - 5.0); s <= std::min(c.sMax, c.s[m] + 5.0); s += 0.01) {
            double x, y, nx, ny;
            ZORDrv_SDCGetPos(d, s, &hint, &x, &y, &nx, &ny, 2);
            const double dd = std::hypot(x - c.x[m], y - c.y[m]);
            if (dd < best) {
                best = dd;
                bestS = s;
            }
        }
        int kh = 0;
        const double k = ZORDrv_SDCGetCurv(d, &kh, c.s[m], 2);
        (void)bestS;
        const double W = k >= 0 ? c.WidthLeft[m] : c.WidthRight[m];
        const double am = 0.5 * std::max(0.05, W - h);
        if (best > am + 0.02)
            ++outside;
    }
    EXPECT_LE(outside, crossing);
    RecordProperty("loops", loops);
    RecordProperty("crossing", crossing);
    /* the course really cuts: in the arc it runs inside the road's centre line */
    double x, y, nx, ny;
    ZORDrv_SDCGetPos(d, 200 + 100 * M_PI / 4, &hint, &x, &y, &nx, &ny, 2);
    const double r = std::hypot(x - 200, y - 100);
    EXPECT_LT(r, 99.7);

    /* the start ramp narrows the first points to the half vehicle width and grows */
    const double R = std::min(100.0, c.sMax / 10);   /* no curve near the start shrinks it */
    EXPECT_NEAR(c.WidthLeft[1], h + (wl0[1] - h) * std::pow(c.s[1] / R, 2), 1e-4);
    EXPECT_LT(c.WidthLeft[1], wl0[1]);
    /* and the end ramp narrows the last one to it */
    EXPECT_NEAR(c.WidthLeft[c.n - 1], h, 1e-5);
}

TEST_F(SdcOpt, StraightCourseNeedsNoLoopAndSmallCoefficientsNoOptimisation)
{
    std::vector<SdcPoint> p = {{0, 0}};
    sdcLine(p, 800, 0, 10);
    sdcSetPoints(d, p, 3.5);
    d->CornerCutCoef = 0.5;
    ZORDrv_SDCInit(d);
    const int at = lineIndex("Generating SDC: Course optimization successful.");
    ASSERT_GE(at, 0);
    EXPECT_EQ(log.lines()[at + 2].text, "\t   Numbers of optimization loops: 0 ");
    EXPECT_EQ(log.lines()[at + 4].text, "\t   0 road points (0.000 %) crossed (avg. dist. 0.00m).");

    sdcSetPoints(d, p, 3.5);
    d->CornerCutCoef = 0.005;
    log.clear();
    ZORDrv_SDCInit(d);
    EXPECT_EQ(lineIndex("Generating SDC: Course optimization successful."), -1);
    EXPECT_NE(d->SplXWork, nullptr);
    EXPECT_EQ(d->SDC.WidthLeft[1], 3.5f);   /* no narrowing either */
    for (int i = 0; i < d->SDC.n; ++i)
        ASSERT_EQ(d->SDC.Weight[i], 0.01f);
}

} // namespace
