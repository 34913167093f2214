/* The speed-profile generation: the grid against the python oracle on the arc course (with the
 * shape of the profile there), the grid length, road speed factors, the GG rows, the start
 * curve that ends at the last grid point, a lateral limit of 0, a failed allocation of the limit
 * flags, and the flattening of a short hump.
 *
 * The oracle reads the course's curvature each metre from driver/tests/data/sdv_curv.txt; with
 * KS_SDV_WRITE_CURV set this test writes that file anew (then run driver/tests/oracle_sdv.py). */
#include "driver/course/sdvInt.h"
#include "driver/course/tests/SdvTestSetup.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zordrv_sdv::gridBuild;
using zordrv_sdv::gridRelease;

constexpr double kCruise = 100 / 3.6;   /* m/s */

struct SdvInit : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        d = ZORDrv_New();
        d->VhclWidth = 1.8;
    }
    void TearDown() override
    {
        gridRelease(d);
        ZORDrv_Finish(d);
    }
    /* the course issue's arc course: 200 m straight, radius 100 m over 90 degrees, 300 m */
    void arcCourse()
    {
        ASSERT_TRUE(sdvRoadCourse(d, 200, 100, M_PI / 2, 300));
        sdvFlatMap(d, 2, -4, 4, kCruise);
    }
    std::vector<float> grid() const { return {d->SDV.vGrid, d->SDV.vGrid + d->SDV.nGrid}; }
};

std::string dataFile(const char* name)
{
    return std::string(KS_DRIVER_DATA_DIR) + "/" + name;
}

TEST_F(SdvInit, ArcCourseGridAgreesWithTheOracle)
{
    arcCourse();
    ASSERT_EQ(gridBuild(d), 0);
    const int n = d->SDV.nGrid;
    ASSERT_EQ(n, (int)(d->SDC.sMax + 1.5));
    if (std::getenv("KS_SDV_WRITE_CURV")) {
        std::ofstream out(dataFile("sdv_curv.txt"));
        out.precision(17);
        out << "# s k: curvature of the arc course's splines each metre\n";
        int h = 0;
        for (int s = -6; s < n + 6; ++s)
            out << s << ' ' << ZORDrv_SDCGetCurv(d, &h, s, 1) << '\n';
    }
    /* the curvature the fixture was computed from is still the course's */
    std::ifstream kin(dataFile("sdv_curv.txt"));
    ASSERT_TRUE(kin.good());
    std::string line;
    int h = 0, nk = 0;
    while (std::getline(kin, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream is(line);
        double s, k;
        is >> s >> k;
        EXPECT_NEAR(ZORDrv_SDCGetCurv(d, &h, s, 1), k, 1e-9) << "s=" << s;
        ++nk;
    }
    EXPECT_EQ(nk, n + 12);

    std::ifstream in(dataFile("sdv_oracle.txt"));
    ASSERT_TRUE(in.good());
    int rows = 0, iBegin = -1;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream is(line);
        std::string key;
        is >> key;
        if (key == "iBegin") {
            is >> iBegin;
            continue;
        }
        const int i = std::stoi(key);
        double v, ax;
        is >> v >> ax;
        ASSERT_LT(i, n);
        EXPECT_NEAR(d->SDV.vGrid[i], v, 1e-6 * v) << "i=" << i;
        EXPECT_NEAR(d->SDV.axGrid[i], ax, 1e-6 * std::max(1.0, std::fabs(ax))) << "i=" << i;
        ++rows;
    }
    EXPECT_EQ(rows, n);
    EXPECT_EQ(d->SDV.iBegin, iBegin);
}

TEST_F(SdvInit, ArcCourseProfileShape)
{
    arcCourse();
    ASSERT_EQ(gridBuild(d), 0);
    const std::vector<float> g = grid();
    const std::vector<float> a(d->SDV.axGrid, d->SDV.axGrid + d->SDV.nGrid);
    const double a0 = 200, a1 = 200 + 100 * M_PI / 2;
    ZORDrv_SDVFlatten(d, d->tHoldSDV);
    ASSERT_EQ(ZORDrv_SDVInitVelSp(d), 0);
    const tZORDrvSpline* P = d->SDV.SpNew;
    int hint = 0, nBrake = 0, nAcc = 0;
    for (int i = 0; i < (int)g.size(); ++i) {
        if (i <= 140 || (i >= 470 && i < d->SDC.sMax)) {
            EXPECT_NEAR(g[i], kCruise, 1e-4) << i;
        }
        /* The course's curvature overshoots by 3 % where the arc begins and ends (its splines);
         * there the curve limit is 19.7 m/s, and on the GG diagram at the lateral limit hardly
         * any acceleration is left to regain 20 m/s inside the arc. */
        if (i >= a0 + 30 && i <= a1 - 30) {
            EXPECT_NEAR(g[i], 20.0, 0.015 * 20) << i;
        }
        /* braking at the limit before the arc, accelerating at the limit after it */
        if (i > 150 && i < a0 - 10 && g[i] < kCruise - 0.5 && g[i] > 21) {
            EXPECT_NEAR(a[i], -4, 0.05) << i;
            ++nBrake;
        }
        if (i > a1 + 10 && i < 460 && g[i] > 21 && g[i] < kCruise - 0.5) {
            EXPECT_NEAR(a[i], 2, 0.05) << i;
            ++nAcc;
        }
        if (i < d->SDC.sMax) {
            EXPECT_NEAR(zordrv_sdv::vel(d, P, i, &hint, 2), g[i], 0.02 * g[i]) << i;
        }
    }
    EXPECT_GT(nBrake, 20);
    EXPECT_GT(nAcc, 50);
}

TEST_F(SdvInit, GridLength)
{
    ASSERT_TRUE(sdvStraight(d, 9, 1.0));   /* an 8 m course */
    sdvFlatMap(d, 2, -4, 4, 20);
    struct {
        int lap;
        double sMax, sLapEnd;
        int nGrid;
    } cases[] = {{0, 8, 8, 10}, {1, 2000, 1000, 1501}, {1, 1400, 1000, 1401}, {0, 2000, 1000, 2001}};
    for (const auto& c : cases) {
        d->LapDriving = c.lap;
        d->SDC.sMax = c.sMax;
        d->SDC.sLapEnd = c.sLapEnd;
        ASSERT_EQ(gridBuild(d), 0);
        EXPECT_EQ(d->SDV.nGrid, c.nGrid) << c.sMax << " " << c.sLapEnd;
        /* beyond the course the curvature is 0: the straight-road speed */
        EXPECT_FLOAT_EQ(d->SDV.vGrid[c.nGrid - 1], 20.0f);
        gridRelease(d);
    }
}

/* A road speed list through the memory accounting (the course frees it). */
void setList(tZORDrvSList& l, const std::vector<std::pair<float, float>>& p)
{
    l.n = (int)p.size();
    l.s = static_cast<float*>(ZORDrv_malloc(l.n * 4));
    l.v = static_cast<float*>(ZORDrv_malloc(l.n * 4));
    for (int i = 0; i < l.n; ++i) {
        l.s[i] = p[i].first;
        l.v[i] = p[i].second;
    }
}

TEST_F(SdvInit, RoadSpeedFactorHalvesTheSpeeds)
{
    /* a straight: the curve limit sqrt(4 / 1e-6) everywhere, no cap (it would hide the factor) */
    ASSERT_TRUE(sdvStraight(d, 101, 5.0));
    sdvFlatMap(d, 2, -4, 4, 1e4);
    ASSERT_EQ(gridBuild(d), 0);
    const std::vector<float> full = grid();
    gridRelease(d);
    setList(d->SDC.ExtVel, {{0, 0.5f}});
    d->Long.SpeedFromRoad = 3;
    ASSERT_EQ(gridBuild(d), 0);
    for (int i = 0; i < d->SDV.nGrid; ++i) {
        ASSERT_FLOAT_EQ(full[i], 2000.0f) << i;
        ASSERT_NEAR(d->SDV.vGrid[i], 1000.0, 0.2) << i;
    }
    gridRelease(d);
    d->SDC.ExtVel.v[0] = 98;   /* 98 or more: unchanged */
    ASSERT_EQ(gridBuild(d), 0);
    EXPECT_EQ(grid(), full);
}

TEST_F(SdvInit, GGRowsBelowTwoGiveAConstantTable)
{
    arcCourse();
    /* exponent 1.6 in two equal rows, in one row, and no rows (exponent 1) against two rows of 1 */
    d->Long.GGExp_Acc[0] = d->Long.GGExp_Acc[1] = 1.6f;
    d->Long.GGExp_Brake[0] = d->Long.GGExp_Brake[1] = 1.6f;
    ASSERT_EQ(gridBuild(d), 0);
    const std::vector<float> two = grid();
    gridRelease(d);
    d->Long.nGGExp = 1;
    ASSERT_EQ(gridBuild(d), 0);
    EXPECT_EQ(grid(), two);
    double y = 0, slope = 0;
    ZORDrv_TableEval(d->Lod.TabGGExpBrakeNew, 40, &y, &slope);
    EXPECT_FLOAT_EQ(y, 1.6f);
    gridRelease(d);

    d->Long.GGExp_Acc[0] = d->Long.GGExp_Acc[1] = 1;
    d->Long.GGExp_Brake[0] = d->Long.GGExp_Brake[1] = 1;
    d->Long.nGGExp = 2;
    ASSERT_EQ(gridBuild(d), 0);
    const std::vector<float> ones = grid();
    gridRelease(d);
    d->Long.nGGExp = 0;
    ASSERT_EQ(gridBuild(d), 0);
    EXPECT_EQ(grid(), ones);
    ASSERT_NE(d->Lod.TabGGExpAccNew, nullptr);
    ZORDrv_TableEval(d->Lod.TabGGExpAccNew, 5, &y, &slope);
    EXPECT_EQ(y, 1.0);
}

TEST_F(SdvInit, NonPositiveLateralLimitGivesTheFloorSpeed)
{
    arcCourse();
    /* a learned map whose lateral limits are 0 or below */
    float x[6] = {0, 0.01f, 0.02f, 0.03f, 0.04f, 0.05f}, y[6] = {-1, -1, -1, 0, 0, 0};
    ZORDrv_SplineDelete(d->Lod.SpayCurv);
    d->Lod.SpayCurv = ZORDrv_ApproxSplineNew(6, x, y, 0);
    ASSERT_EQ(gridBuild(d), 0);
    for (float v : grid()) {
        ASSERT_TRUE(std::isfinite(v));
        EXPECT_FLOAT_EQ(v, 0.1f);
    }
}

TEST_F(SdvInit, StartCurveEndingAtTheLastPointGivesItsSpeedToTheHead)
{
    /* the host's road: curvature 1.25 K at 1..3 m, K from 4 m on; six points in a row within
     * 10 % of the mean end at the last grid index 9 */
    ASSERT_TRUE(sdvStraight(d, 9, 1.0));
    sdvFlatMap(d, 2, -4, 4, 30);
    d->Lad.ControlMode = 2;
    d->CbRoadEval = [](void*, tZORDrvCbReq* r) {
        r->Curv = r->s >= 0.5 && r->s < 3.5 ? 0.0125 : 0.01;
        return 0;
    };
    ASSERT_EQ(gridBuild(d), 0);
    EXPECT_EQ(d->SDV.nGrid, 10);
    EXPECT_EQ(d->SDV.iBegin, 9);
    EXPECT_EQ(d->SDV.iEnd, 9);
    for (float v : grid())
        EXPECT_NEAR(v, 20.0f, 1e-4);   /* sqrt(4 / 0.01) */
    d->Lad.ControlMode = 0;
}

int gAllocs = 0, gFailAt = 0;
void* failNthAlloc(size_t bytes)
{
    return ++gAllocs == gFailAt ? nullptr : std::malloc(bytes);
}

TEST_F(SdvInit, FailedLimitFlagsAreReportedLikeTheGrid)
{
    ASSERT_TRUE(sdvStraight(d, 21, 5.0));
    sdvFlatMap(d, 2, -4, 4, 20);
    setList(d->SDC.SpeedLim, {{0, 10}, {200, 10}});
    const int inUse = ZORDrv_MemInUseGet();
    gAllocs = 0;
    gFailAt = 6;   /* the five float arrays, then the flags */
    ZORDrv_MemTestHooks(failNthAlloc, nullptr);
    log.clear();
    EXPECT_EQ(ZORDrv_SDVInit(d, 0), -1);
    ZORDrv_MemTestHooks(nullptr, nullptr);
    ASSERT_EQ(gAllocs, 6);
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{401, "Internal Error: Not enough memory for sdv generation."}));
    EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "Function: ZORDrv_SDVInit"}));
    EXPECT_EQ(d->ErrState, 401);
    EXPECT_EQ(d->SDV.nGrid, 0);
    EXPECT_EQ(d->SDV.SpNew, nullptr);
    EXPECT_EQ(ZORDrv_MemInUseGet(), inUse);

    /* with memory the limit applies and flags the course points it set */
    d->ErrState = 0;
    ASSERT_EQ(ZORDrv_SDVInit(d, 0), 0);
    int hint = 0;
    EXPECT_NEAR(ZORDrv_SDVGetVel(d, 50, &hint, 2), 10, 0.05);
    EXPECT_EQ(d->SDC.PointFlags[10] & 1, 1);
}

TEST_F(SdvInit, FlatteningCutsAShortHumpBetweenTwoMinima)
{
    /* a hand grid: apex 10 m/s at 20, a hump to 12 m/s, a slower apex 9 m/s at 40 */
    tZORDrvSDV& V = d->SDV;
    const int n = 60;
    V.nGrid = n;
    V.vGrid = static_cast<float*>(ZORDrv_calloc(n, 4));
    V.axGrid = static_cast<float*>(ZORDrv_calloc(n, 4));
    auto shape = [](int i) {
        if (i <= 20)
            return 14.0 - 0.2 * i;
        if (i <= 30)
            return 10.0 + 0.2 * (i - 20);
        if (i <= 40)
            return 12.0 - 0.3 * (i - 30);
        return 9.0 + 0.2 * (i - 40);
    };
    auto fill = [&] {
        for (int i = 0; i < n; ++i)
            V.vGrid[i] = (float)shape(i);
        for (int i = 0; i + 1 < n; ++i)
            V.axGrid[i] = (float)(0.5 * (V.vGrid[i + 1] + V.vGrid[i]) * (V.vGrid[i + 1] - V.vGrid[i]));
        V.axGrid[n - 1] = V.axGrid[n - 2];
    };
    fill();
    V.iBegin = 0;
    V.iEnd = n - 1;
    ZORDrv_SDVFlatten(d, 3.0);
    /* held at 10 up to the first slower point (37, raised as well) */
    for (int i = 21; i <= 37; ++i)
        EXPECT_FLOAT_EQ(V.vGrid[i], 10.0f) << i;
    EXPECT_LT(V.vGrid[38], 10.0f);
    EXPECT_FLOAT_EQ(V.vGrid[40], 9.0f);   /* the second apex is not levelled */
    fill();
    ZORDrv_SDVFlatten(d, 0.005);   /* below 0.01 s nothing happens */
    EXPECT_FLOAT_EQ(V.vGrid[25], 11.0f);
}

} // namespace
