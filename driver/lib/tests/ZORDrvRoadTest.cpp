/* The course import on routes built in code: sampling of a straight against the model of
 * course_model.py, arcs, short routes, pylon gates, speed limits, lap driving, the learning
 * straight, a held error code, the fill spacing and the stored copy. */
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCourse.h"
#include "driver/lib/tests/DrvLogCapture.h"
#include "driver/lib/tests/DrvTestRoad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct RoadFixture : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        drvTestRoad() = DrvTestRoad{};
        d = ZORDrv_New();
        tZORDrvIOFuncs io = drvTestIO();
        ASSERT_EQ(ZORDrv_IOInit(d, &io), 0);
    }
    void TearDown() override { ZORDrv_Finish(d); }
    double gap(int i) const
    {
        return std::hypot(d->SDC.x[i] - d->SDC.x[i - 1], d->SDC.y[i] - d->SDC.y[i - 1]);
    }
};

std::vector<double> readColumn(const std::string& name)
{
    std::ifstream f(std::string(KS_TEST_DATA_DIR) + "/" + name);
    std::vector<double> v;
    std::string line;
    while (std::getline(f, line))
        if (!line.empty() && line[0] != '#')
            v.push_back(std::stod(line));
    return v;
}

TEST_F(RoadFixture, StraightFollowsTheModel)
{
    drvTestRoad().L1 = 1000;
    ASSERT_EQ(ZORDrv_RoadGet(d), 0);
    const std::vector<double> ref = readColumn("course_straight1000.txt");
    ASSERT_EQ(ref.size(), 148u);
    ASSERT_EQ(d->SDC.n, 148);
    for (int i = 0; i < d->SDC.n; ++i)
        EXPECT_NEAR(d->SDC.s[i], ref[i], 2e-3) << i;
    EXPECT_EQ(d->SDC.s[d->SDC.n - 1], 1000.0f);
    for (int i = 1; i < d->SDC.n; ++i) {
        EXPECT_LE(gap(i), 10.0 + 1e-4) << i;   /* grows towards 10 m, never above */
        if (d->SDC.x[i] > 962) {
            EXPECT_NEAR(gap(i), 0.97, 0.44) << i;   /* the last point closes at the end */
        }
        EXPECT_EQ(d->SDC.Weight[i], 0.01f);
        EXPECT_EQ(d->SDC.WidthLeft[i], 2.0f);
    }
    EXPECT_EQ(d->SDC.ZPos.n, 0);
    EXPECT_EQ(d->SDC.LatInc.n, 0);
    EXPECT_EQ(d->RoadAvail, 1);
    EXPECT_DOUBLE_EQ(d->SDC.sMax, 1000.0);
}

TEST_F(RoadFixture, ArcIsSampledEvery097m)
{
    DrvTestRoad& r = drvTestRoad();
    r.L1 = 200;
    r.R = 100;
    r.Arc = M_PI / 2;
    r.L2 = 200;
    ASSERT_EQ(ZORDrv_RoadGet(d), 0);
    int inArc = 0;
    for (int i = 1; i < d->SDC.n; ++i) {
        const double x = d->SDC.x[i], y = d->SDC.y[i];
        if (x > 205 && y > 1 && y < 95) {   /* well inside the arc */
            EXPECT_NEAR(gap(i), 0.97, 0.01) << i;
            EXPECT_NEAR(std::hypot(x - 200, y - 100), 100, 1e-3);
            ++inArc;
        }
    }
    EXPECT_GT(inArc, 100);
}

TEST_F(RoadFixture, ShortRouteGivesOnePointAtItsEnd)
{
    drvTestRoad().L1 = 0.5;
    ASSERT_EQ(ZORDrv_RoadGet(d), 0);
    ASSERT_EQ(d->SDC.n, 1);
    EXPECT_EQ(d->SDC.s[0], 0.5f);
    EXPECT_EQ(d->SDC.x[0], 0.5f);
    EXPECT_EQ(d->SDC.ZPos.n, 0);
}

TEST_F(RoadFixture, HeightListFollowsARisingRoad)
{
    DrvTestRoad& r = drvTestRoad();
    r.L1 = 600;
    r.Grade = 0.05;
    r.GradeStart = 300;
    ASSERT_EQ(ZORDrv_RoadGet(d), 0);
    const tZORDrvSList& z = d->SDC.ZPos;
    ASSERT_GT(z.n, 10);
    EXPECT_EQ(d->SDC.LatInc.n, 0);
    int flatBefore = 0;
    for (int i = 0; i < z.n; ++i) {
        if (i > 0) {
            EXPECT_GT(z.s[i], z.s[i - 1]) << i;
        }
        /* On a straight the course s is the route s. */
        EXPECT_NEAR(z.v[i], 0.05 * std::max(0.0, (double)z.s[i] - 300), 2e-3) << i;
        if (z.s[i] > 250 && z.s[i] < 300 && z.v[i] == 0)
            ++flatBefore;
    }
    EXPECT_EQ(flatBefore, 2);   /* the flat road just before the rise is marked */
    EXPECT_NEAR(z.v[z.n - 1], 15.0, 1e-3);
}

TEST(DrvCourse, PieceFillSpacing)
{
    struct { double len, spacing; } cases[] = {{15, 1.0}, {30, 1.5}, {0.8, 0.0}, {1.0, 0.0}, {12.5, 12.5 / 12}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ZORDrv_CoursePieceSpacing(c.len), c.spacing) << c.len;
}

TEST_F(RoadFixture, PylonGatesGivePointsWithHalfTheirWidth)
{
    DrvTestRoad& r = drvTestRoad();
    r.L1 = 300;
    const double gates[] = {100, 110, 120, 130, 140, 150};
    for (double s : gates)
        r.Marker.insert(r.Marker.end(), {s, 0.5, 0, s, 3.0});
    ASSERT_EQ(ZORDrv_RoadGet(d), 0);
    for (size_t g = 0; g < std::size(gates); ++g) {
        int hit = -1;
        for (int i = 0; i < d->SDC.n; ++i)
            if (std::fabs(d->SDC.x[i] - gates[g]) < 1e-4 && std::fabs(d->SDC.y[i] - 0.5) < 1e-6)
                hit = i;
        ASSERT_GE(hit, 0) << gates[g];
        const double half = (g == 0 || g + 1 == std::size(gates)) ? 1.35 : 1.5;
        EXPECT_NEAR(d->SDC.WidthLeft[hit], half, 1e-6) << gates[g];
        EXPECT_NEAR(d->SDC.WidthRight[hit], half, 1e-6) << gates[g];
    }
    for (int i = 1; i < d->SDC.n; ++i)
        EXPECT_LE(gap(i), 10.1) << i;
}

TEST_F(RoadFixture, SpeedLimitsCloserThan02mAreDropped)
{
    drvTestRoad().Speed = {0, 10, 0.1, 20, 0.3, 30, 0.45, 35, 100, 40};
    ASSERT_EQ(ZORDrv_RoadGet(d), 0);
    ASSERT_EQ(d->SDC.SpeedLim.n, 3);
    EXPECT_EQ(d->SDC.SpeedLim.s[1], 0.3f);
    EXPECT_EQ(d->SDC.SpeedLim.v[2], 40.0f);
}

TEST_F(RoadFixture, LapDrivingWithoutLoopIsSwitchedOff)
{
    drvTestRoad().L1 = 400;
    d->LapDriving = 1;
    ASSERT_EQ(ZORDrv_RoadGet(d), 0);
    EXPECT_EQ(d->LapDriving, 0);
    EXPECT_DOUBLE_EQ(d->SDC.sLapEnd, 400.0);

    drvTestRoad().Loop = -1;
    d->LapDriving = 1;
    EXPECT_EQ(ZORDrv_RoadGet(d), 400);
    EXPECT_EQ(log.lines().back().text, "Function: ZORDrv_RoadGetFromZORROAD");
}

TEST_F(RoadFixture, LearningDrivesTheTenPointStraight)
{
    drvTestRoad().Arc = 1.0;
    d->Learn.ControllerDyn = 1;
    d->LapDriving = 1;
    ASSERT_EQ(ZORDrv_RoadGet(d), 0);
    ASSERT_EQ(d->SDC.n, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(d->SDC.s[i], 100.0f * i);
        EXPECT_EQ(d->SDC.x[i], 100.0f * i);
        EXPECT_EQ(d->SDC.y[i], 0.0f);
    }
    EXPECT_EQ(d->SDC.sMax, 900);
    EXPECT_EQ(d->LapDriving, 0);
    EXPECT_EQ(d->SDCSaved.n, 0);
    d->Learn.ControllerDyn = 0;
}

TEST_F(RoadFixture, HeldErrorEndsTheImportWithAnEmptyCourse)
{
    d->ErrState = 300;
    EXPECT_EQ(ZORDrv_RoadGet(d), 300);
    EXPECT_EQ(d->SDC.n, 0);
    EXPECT_EQ(d->RoadAvail, 0);
    EXPECT_EQ(ZORDrv_ResetRoad(d), -1);
}

TEST_F(RoadFixture, ResetRoadRestoresTheStoredCourse)
{
    drvTestRoad().L1 = 100;
    ASSERT_EQ(ZORDrv_RoadGet(d), 0);
    const int n = d->SDC.n;
    const float x5 = d->SDC.x[5];
    d->SDC.x[5] = -1;
    ASSERT_EQ(ZORDrv_ResetRoad(d), 0);
    EXPECT_EQ(d->SDC.n, n);
    EXPECT_EQ(d->SDC.x[5], x5);
}

/* A lane change between two rows of pylon gates: three gates on y = 0 and three on a parallel row
 * beside it. At the fifth gate the corner at the start of the second row is shifted: the point
 * before it moves on along the diagonal by PylonShiftFdCoef x L, the gate point moves back along
 * the second row by PylonShiftBkCoef x L (L the fill spacing before the gate). Rows that are only
 * 0.5 m apart, or a second row that is not parallel, are left alone. */
TEST_F(RoadFixture, LaneChangeCornerIsShifted)
{
    struct {
        double fd, bk, y3, y4, y5;
        bool reworked;
    } cases[] = {
        {0.5, 0.5, 3, 3, 3, true},
        {0.3, 0.1, -3, -3, -3, true},
        {0, 0, 3, 3, 3, true},            /* no shift: the gates stay course points */
        {0.5, 0.5, 0.5, 0.5, 0.5, false}, /* less than 1 m sideways */
        {0.5, 0.5, 3, 3.5, 4, false},     /* second row turns by 1.9 deg */
    };
    for (const auto& c : cases) {
        ZORDrv_Finish(d);
        drvTestRoad() = DrvTestRoad{};
        d = ZORDrv_New();
        tZORDrvIOFuncs io = drvTestIO();
        ASSERT_EQ(ZORDrv_IOInit(d, &io), 0);
        DrvTestRoad& r = drvTestRoad();
        r.L1 = 300;
        d->PylonShiftFdCoef = c.fd;
        d->PylonShiftBkCoef = c.bk;
        const double gx[] = {100, 115, 130, 145, 160, 175}, gy[] = {0, 0, 0, c.y3, c.y4, c.y5};
        for (int g = 0; g < 6; ++g)
            r.Marker.insert(r.Marker.end(), {gx[g], gy[g], 0, gx[g], 3.0});
        ASSERT_EQ(ZORDrv_RoadGet(d), 0);

        auto find = [&](double x, double y) {
            for (int i = 0; i < d->SDC.n; ++i)
                if (std::fabs(d->SDC.x[i] - x) < 2e-3 && std::fabs(d->SDC.y[i] - y) < 2e-3)
                    return i;
            return -1;
        };
        const bool shifted = c.reworked && (c.fd > 0 || c.bk > 0);
        for (int g = 0; g < 6; ++g) {
            if (!(shifted && g == 3)) {
                EXPECT_GE(find(gx[g], gy[g]), 0) << c.fd << " gate " << g;
            }
        }
        if (shifted) {
            EXPECT_LT(find(gx[3], gy[3]), 0) << c.fd;
            /* the diagonal from gate 2 to gate 3 is filled at len/15 */
            const double len = std::hypot(gx[3] - gx[2], gy[3] - gy[2]), sp = len / 15;
            const double ux = (gx[3] - gx[2]) / len, uy = (gy[3] - gy[2]) / len;
            const int p1 = find(gx[2] + (14 + c.fd) * sp * ux, gy[2] + (14 + c.fd) * sp * uy);
            const int p2 = find(gx[3] - c.bk * sp, gy[3]);
            ASSERT_GE(p1, 0) << c.fd;
            ASSERT_EQ(p2, p1 + 1) << c.fd;
            EXPECT_NEAR(d->SDC.WidthLeft[p2], 1.5, 1e-6);
            EXPECT_EQ(find(gx[2] + 14 * sp * ux, gy[2] + 14 * sp * uy), -1) << c.fd;   /* the old point went */
        }
        /* s stays the sum of the planar distances */
        for (int i = 1; i < d->SDC.n; ++i)
            ASSERT_NEAR(d->SDC.s[i] - d->SDC.s[i - 1], gap(i), 2e-4) << c.fd << " " << i;
    }
}

} // namespace
