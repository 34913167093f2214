/* The course construction: curvature of the road splines on an imported arc course, the point
 * clean-up, the lap search and lap extension with their reports, the start point, and the joint
 * search that must end with a step of 0. */
#include "driver/course/sdcInt.h"
#include "driver/course/tests/SdcTestCourse.h"
#include "driver/lib/tests/DrvLogCapture.h"
#include "driver/lib/tests/DrvTestRoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct SdcInit : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        d = ZORDrv_New();
        d->Long.CruisingSpeed = 30;
        d->Long.axMax = 3;
        d->Long.axMin = -6;
        d->VhclWidth = 1.8;
    }
    void TearDown() override { ZORDrv_Finish(d); }
    bool logged(int level, const std::string& text) const
    {
        for (const auto& l : log.lines())
            if (l.level == level && l.text.rfind(text, 0) == 0)
                return true;
        return false;
    }
    void moveWork()
    {
        ZORDrv_SplineDelete(d->SplX);
        ZORDrv_SplineDelete(d->SplY);
        d->SplX = d->SplXWork;
        d->SplY = d->SplYWork;
        d->SplXWork = d->SplYWork = nullptr;
    }
};

/* Straight 200 m, left arc of radius 100 m over 90 degrees, straight 300 m, through the import. */
void importArcCourse(tZORDrvInst* d)
{
    drvTestRoad() = DrvTestRoad{};
    drvTestRoad().L1 = 200;
    drvTestRoad().R = 100;
    drvTestRoad().Arc = M_PI / 2;
    drvTestRoad().L2 = 300;
    tZORDrvIOFuncs io = drvTestIO();
    ASSERT_EQ(ZORDrv_IOInit(d, &io), 0);
    ASSERT_EQ(ZORDrv_RoadGet(d), 0);
}

TEST_F(SdcInit, ArcCourseCurvature)
{
    importArcCourse(d);
    ASSERT_EQ(ZORDrv_SDCInit(d), 0);
    EXPECT_EQ(d->ErrState, 0);
    ASSERT_NE(d->SplXWork, nullptr);
    moveWork();
    const double a0 = 200, a1 = 200 + 100 * M_PI / 2;
    int hint = 0, checked = 0;
    for (double s = 0; s <= d->SDC.sMax; s += 0.5) {
        const double k = ZORDrv_SDCGetCurv(d, &hint, s, 1);
        if (s > a0 + 30 && s < a1 - 30) {
            EXPECT_NEAR(k, 0.01, 0.005 * 0.01) << "s=" << s;
            ++checked;
        } else if (s < a0 - 20 || s > a1 + 20) {
            EXPECT_LT(std::fabs(k), 1e-4) << "s=" << s;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(d->SDC.iEOLap, d->SDC.n - 1);
    EXPECT_EQ(d->SDC.sLapEnd, d->SDC.s[d->SDC.n - 1]);
    EXPECT_EQ(d->SDC.sStart, d->SDC.s[0]);
    EXPECT_EQ(d->SDC.Equidist, 0);
    EXPECT_EQ(d->SDC.x_new, nullptr);
}

TEST_F(SdcInit, NearDuplicatesAndPreconditions)
{
    std::vector<SdcPoint> p = {{0, 0}, {10, 0}, {20, 0}, {20.02, 0}, {20.04, 0}, {30, 0}, {40, 0}};
    sdcSetPoints(d, p, 2.0, {0, 10, 20, 20, 20, 30, 40});
    ZORDrv_SDCInit(d);
    const tZORDrvSDC& c = d->SDC;
    ASSERT_EQ(c.n, 6);   /* of three equal s the second goes, the third stays */
    EXPECT_FLOAT_EQ(c.x[2], 20);
    EXPECT_FLOAT_EQ(c.x[3], 20.04f);
    EXPECT_FLOAT_EQ(c.x[4], 30);

    sdcSetPoints(d, {{0, 0}, {10, 0}, {20, 0}});
    log.clear();
    ZORDrv_SDCInit(d);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{316, "Too few course points (n=3)."}));
    EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "Function: ZORDrv_SDCInit"}));
    EXPECT_EQ(d->ErrState, 316);
    EXPECT_EQ(d->SplXWork, nullptr);

    d->ErrState = 0;
    d->RoadAvail = 0;
    log.clear();
    ZORDrv_SDCInit(d);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{400, "ZORDrv_SDCInit: No roadstruct available."}));
}

TEST_F(SdcInit, ContraryDirections)
{
    struct {
        double turnDeg, len;
        bool replaced;
    } cases[] = {{150, 20, true}, {130, 20, false}, {130, 5, true}, {100, 5, false}};
    for (const auto& k : cases) {
        const double a = k.turnDeg * M_PI / 180;
        const double x3 = 40 + k.len * std::cos(a), y3 = k.len * std::sin(a);
        std::vector<SdcPoint> p = {{0, 0}, {20, 0}, {40, 0}, {x3, y3}, {x3 + 20 * std::cos(a), y3 + 20 * std::sin(a)}};
        sdcSetPoints(d, p);
        log.clear();
        d->ErrState = 0;
        ZORDrv_SDCInit(d);
        EXPECT_EQ(logged(200, "Road points 1 2 3 have contrary directions, will be exchanged.   Pi-2=(20.000000; 0.000000)"),
                  k.replaced)
            << k.turnDeg << " deg, " << k.len << " m";
        if (k.replaced) {
            EXPECT_TRUE(logged(10, " Point 2 will be corrected:"));
            EXPECT_NEAR(d->SDC.x[2], (20 + x3) / 2, 1e-4);
            EXPECT_EQ(d->ErrState, 200);
        } else {
            EXPECT_EQ(d->SDC.x[2], 40);
        }
    }
}

TEST_F(SdcInit, LapSearch)
{
    /* closed within 3 mm: the whole list is the lap, no warning */
    for (int n : {12, 60}) {
        sdcSetPoints(d, sdcCircle(50, n - 1, 0.003));
        log.clear();
        EXPECT_EQ(ZORDrv_FindEOLap(d), 0);
        EXPECT_EQ(d->SDC.iBOLap, 0);
        EXPECT_EQ(d->SDC.iEOLap, n - 1);
        EXPECT_TRUE(log.lines().empty()) << n;
    }
    /* an open list */
    std::vector<SdcPoint> open = {{0, 0}};
    sdcLine(open, 300, 0, 10);
    sdcSetPoints(d, open);
    log.clear();
    EXPECT_EQ(ZORDrv_FindEOLap(d), -1);
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{400, "Course not closed. Problems in identifying the end of lap."}));
    EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "So the last point of road will be connected with the first point."}));
    EXPECT_EQ(log.lines()[2], (DrvLogLine{10, "Function: ZORDrv_FindEOLap"}));
    EXPECT_EQ(d->ErrState, 400);
    EXPECT_EQ(d->SDC.iBOLap, 0);
    EXPECT_EQ(d->SDC.iEOLap, d->SDC.n - 1);
}

TEST_F(SdcInit, LapDrivingReports)
{
    /* an open straight driven in laps: not closed, and no curve to join the lap in */
    std::vector<SdcPoint> open = {{0, 0}};
    sdcLine(open, 500, 0, 10);
    sdcSetPoints(d, open);
    d->LapDriving = 1;
    ZORDrv_SDCInit(d);
    EXPECT_TRUE(logged(400, "Course not closed. Problems in identifying the end of lap."));
    EXPECT_TRUE(logged(200, "Problems in finding start/end of lap: max. curvature  0.00000 1/m indicates very big curves "));
    EXPECT_TRUE(logged(10, "Lap driving not possible (switched off)."));
    EXPECT_EQ(d->LapDriving, 0);
    EXPECT_EQ(d->SDC.n, (int)open.size());

    /* a closed circle with weak deceleration: the warning, and the laps are added */
    sdcSetPoints(d, sdcCircle(100, 126, 0.002));
    d->LapDriving = 1;
    d->Long.axMin = -0.05;
    d->ErrState = 0;
    log.clear();
    ZORDrv_SDCInit(d);
    EXPECT_TRUE(logged(200, "Longitudinal decceleration too low, can lead to problems in lap driving"));
    EXPECT_EQ(d->LapDriving, 1);
    const tZORDrvSDC& c = d->SDC;
    EXPECT_GT(c.n, 127);
    EXPECT_GT(c.sMax, 2 * M_PI * 100);
    EXPECT_LT(c.iBOLap, c.iEOLap);
    EXPECT_NEAR(c.sLapEnd - c.sLapBegin, 2 * M_PI * 100, 1.0);   /* one lap between the markers */
    for (int i = 1; i < c.n; ++i)
        ASSERT_GT(c.s[i], c.s[i - 1]);
    EXPECT_NE(d->SplXWork, nullptr);
}

TEST_F(SdcInit, StartPoint)
{
    std::vector<SdcPoint> p = {{0, 0}};
    sdcLine(p, 200, 0, 10);
    struct {
        double x, y;
        int iStart;
        bool found;
    } cases[] = {{52, 3, 6, true}, {0, 0, 1, true}, {1e4, 1e4, -1, false}};
    for (const auto& k : cases) {
        sdcSetPoints(d, p);
        d->Start.s = 1e6;   /* beyond the course: searched from the vehicle */
        d->xVhcl = k.x;
        d->yVhcl = k.y;
        d->GenSDC_StartIdx = -1;
        d->ErrState = 0;
        log.clear();
        ZORDrv_SDCInit(d);
        EXPECT_EQ(d->GenSDC_StartIdx, k.iStart);
        EXPECT_EQ(logged(316, "Starting distance of the car (1e+06) is too big. Bigger than the lenght of the course (200)."),
                  !k.found);
        EXPECT_NE(d->SplXWork, nullptr);   /* the road splines stay */
    }
}

TEST(SdcJointSearch, EndsWhereTheCurvaturePassesItsPeakAndWithAStepOfZero)
{
    using zordrv_sdc::jointSearch;
    /* a peak at 6 and a fall behind it */
    const double peak[] = {0.01, 0.01, 0.012, 0.014, 0.016, 0.018, 0.02, 0.015, 0.01, 0.01, 0.01, 0.01};
    int nEnd = 0;
    auto r = jointSearch(peak, 0, 11, 0.02, 3, nEnd);
    EXPECT_EQ(r.p, 6);
    EXPECT_EQ(r.q, 7);
    EXPECT_EQ(nEnd, 0);
    /* constant curvature: no joint in any pass; with a step of 0 the search ends at once with
     * (iE, iE) */
    const double flat[12] = {0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01};
    for (int a : {0, 1}) {
        nEnd = 0;
        r = jointSearch(flat, 2, 11, 0.01, a, nEnd);
        EXPECT_EQ(r.p, 11);
        EXPECT_EQ(r.q, 11);
        EXPECT_EQ(r.b, 2);
        EXPECT_EQ(nEnd, 0);
    }
    /* a step of 2 moves the start back until it falls below 1 */
    nEnd = 0;
    r = jointSearch(flat, 1, 11, 0.01, 3, nEnd);
    EXPECT_EQ(r.q, 11);
    EXPECT_LT(r.b, 1);
    EXPECT_EQ(nEnd, 1);
}

} // namespace
