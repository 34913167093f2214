/* The junction choice: a crossing taken from the parameters turns onto the crossing road at the
 * cut point; requests choose the junction by the vehicle's place on the course. */
#include "driver/course/tests/SdcTestCourse.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

/* Main road along x from 0 to 200 m, a link down to (100, -100), and the crossing road from
 * there up through (100, 0) to (100, 100), all in one point list. */
std::vector<SdcPoint> crossingList()
{
    std::vector<SdcPoint> p = {{0, 0}};
    sdcLine(p, 200, 0, 5);
    sdcLine(p, 100, -100, 10);
    sdcLine(p, 100, 100, 5);
    return p;
}

struct SdcJunction : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    double sOut = 0;   /* s of (100, 0) on the crossing road */
    void SetUp() override
    {
        d = ZORDrv_New();
        const auto p = crossingList();
        sdcSetPoints(d, p);
        for (int i = 60; i < d->SDC.n; ++i)
            if (d->SDC.x[i] == 100 && d->SDC.y[i] == 0)
                sOut = d->SDC.s[i];
        d->Junction.No = 2;
        d->Junction.s_in[0] = 100;
        d->Junction.s_out[0] = sOut;
        d->Junction.s_in[1] = 150;
        d->Junction.s_out[1] = sOut + 30;
    }
    void TearDown() override { ZORDrv_Finish(d); }
};

TEST_F(SdcJunction, CrossingTakenTurnsOntoTheCrossingRoad)
{
    ASSERT_GT(sOut, 300);
    d->Junction.Dir[0] = 1;   /* B runs to the left: the left turn */
    d->Junction.LapDriving = 0;
    d->Start.s = 77;
    ZORDrv_Junction(d);
    const tZORDrvSDC& c = d->SDC;
    ASSERT_GT(c.n, 30);
    EXPECT_EQ(d->Start.s, 0);   /* from the first point */
    bool joint = false;
    for (int i = 0; i < c.n; ++i) {
        EXPECT_FALSE(c.x[i] > 101 && std::fabs(c.y[i]) < 1) << i;   /* nothing of the main road beyond */
        EXPECT_GE(c.y[i], -0.001) << i;                              /* nor of the link */
        if (std::fabs(c.x[i] - 100) < 1e-4 && std::fabs(c.y[i] - 3) < 1e-4)
            joint = true;   /* departing point half the enlarged width beyond the cut (100, 0) */
        if (i > 0) {
            EXPECT_GT(c.s[i], c.s[i - 1]);
        }
    }
    EXPECT_TRUE(joint);
    /* the arriving point: the crossing road's width before the cut */
    bool arrive = false;
    for (int i = 0; i < c.n; ++i)
        arrive = arrive || (std::fabs(c.x[i] - 96) < 1e-4 && c.y[i] == 0 && c.WidthLeft[i] == 3.0f);
    EXPECT_TRUE(arrive);
    EXPECT_NEAR(c.x[c.n - 1], 100, 1e-4);
    EXPECT_GT(c.y[c.n - 1], 80);
    EXPECT_EQ(c.sMax, c.s[c.n - 1]);
}

TEST_F(SdcJunction, NothingToTakeChangesNothing)
{
    const int n = d->SDC.n;
    d->Start.s = 77;
    ZORDrv_Junction(d);   /* every Dir 0 */
    EXPECT_EQ(d->SDC.n, n);
    EXPECT_EQ(d->Start.s, 77);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SdcJunction, RequestsBeforeBetweenAndBeyondTheJunctions)
{
    struct {
        double x, y;
        int idx, mode;
        bool spliced;
    } cases[] = {
        {20, 0, 0, 1, true},      /* before: the first junction, entered at s_in */
        {120, 0, 1, 1, true},     /* between: the nearest crossing ahead, s_in of the second */
        {100, 95, 0, 0, false},   /* beyond all: nothing */
    };
    for (const auto& k : cases) {
        ZORDrv_Finish(d);   /* a fresh course per request; the last finish closed the log */
        SetUp();
        ZORDrv_LogInitHook(drvLogCaptureHook);
        d->ReCon.JunDir = 1;
        d->Start.x = k.x;
        d->Start.y = k.y;
        d->Start.phi = k.y > 0 ? M_PI / 2 : 0;   /* along the course */
        const int n = d->SDC.n;
        log.clear();
        ZORDrv_Junction(d);
        EXPECT_EQ(d->JunIdx, k.idx) << k.x;
        EXPECT_EQ(d->JunMode, k.mode) << k.x;
        EXPECT_EQ(d->SDC.n != n, k.spliced) << k.x;
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines()[0].text.rfind("ReCon.JunDir: sact 1  ", 0), 0u) << log.lines()[0].text;
        if (k.spliced) {
            EXPECT_EQ(d->JunDirStored, 1);
        }
    }
}

} // namespace
