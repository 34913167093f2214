/* Driving at the limit: the speed-profile factor from the outer tyres' combined slip, and the
 * online learning of the acceleration map of the race driver. */
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvNum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

tZORDrvSpline* flat(double y)
{
    const float x[] = {0, 10, 20, 30, 40, 50}, yy[] = {(float)y, (float)y, (float)y, (float)y, (float)y, (float)y};
    return ZORDrv_ApproxSplineNew(6, x, yy, 0);
}

struct RaceLimits : ::testing::Test {
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        d = ZORDrv_New();
        auto& L = d->Lod;
        L.axAccMax = 5, L.axBraMax = 8, L.ayMax = 8;
        const float v[] = {0, 50}, sx[] = {0.1f, 0.1f}, sa[] = {0.1f, 0.1f};
        L.TabSlipLong = ZORDrv_TableNew(2, v, sx);
        L.TabSlipSide = ZORDrv_TableNew(2, v, sa);
        L.SpaxAccel = flat(6), L.SpaxBrake = flat(-9), L.Spay_vx = flat(9);
        L.RaceRate = 0.5, L.RaceRedStep = 0.05, L.RaceAngleMax = 0.5 * 0.5235988;
        d->Learn.RaceLearnRate = 0.5;
        d->NewTimeStep = 1;
        d->dt = 0.01, d->dtInv = 100;
        d->TimeAcc = d->Time = 10;
        d->vx_l = 20;
        L.Pedal = 0.5;
        auto& M = L.AccMap;
        M.nop = 10;
        L.MapBinV[0] = 1;
        for (int i = 0; i < 10; ++i) {
            M.v[i] = 5.0f * i;
            M.axAccel[i] = 3, M.axBrake[i] = -7, M.ay[i] = 6;
            if (i > 0)
                L.MapBinV[i] = M.v[i] + 2.5f;
        }
        L.MapBinMin = 50, L.MapBinMax = 0;
    }
    void TearDown() override { ZORDrv_Finish(d); }
    /* the outer (right, ay > 0) wheels slip longitudinally by s and sideways by alpha */
    void slip(double s, double alpha)
    {
        for (int w : {1, 3}) {
            d->SlipWheel[w] = s;
            d->SlipAngWhlAbs[w] = alpha;
        }
        d->Lod.SlipComb2 = std::min(1.0, std::hypot(s * std::cos(alpha), std::sin(alpha)));
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            d->TimeAcc = d->Time += d->dt;
            d->Lod.tLearnSample += d->dt;
            ZORDrv_LongDynRaceLimits(d);
        }
    }
};

TEST_F(RaceLimits, FactorTargetFromTheSlipMargin)
{
    d->ax_l = 0, d->ay_l = 7;   /* lateral operating point, above 60 degrees */
    struct {
        double s, alpha, target;
    } cases[] = {
        {0.1, 0, 0},        /* exactly at the limit */
        {0.05, 0, 0.05},    /* 0.05 below: the profile is raised */
        {0.3, 0, -0.1},     /* more than 0.1 above: lowered, at most by 0.1 */
        {0, 0.05, std::sin(0.1) - std::sin(0.05)},   /* pure side slip against the side-slip limit */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        slip(c.s, c.alpha);
        steps(3);
        EXPECT_NEAR(d->Lod.vFacSDVTrg, c.target, 1e-7);   /* the tables hold floats */
    }
}

TEST_F(RaceLimits, FactorReturnsToZero)
{
    struct {
        double ax, ay, pedal;
    } cases[] = {
        {0, 7, 0.999},     /* full throttle */
        {3.5, 5.6, 0.5},   /* between 30 and 60 degrees in the GG plane */
    };
    for (const auto& c : cases) {
        d->ax_l = c.ax, d->ay_l = c.ay, d->Lod.Pedal = c.pedal;
        slip(0.02, 0);
        ZORDrv_Filt2Set(&d->Lod.fvFacSDV, 0.08);
        d->Lod.vFacSDV = 0.08;
        steps(300);
        EXPECT_EQ(d->Lod.vFacSDVTrg, 0);
        EXPECT_LT(std::fabs(d->Lod.vFacSDV), 0.002);
        EXPECT_LE(std::fabs(d->Lod.vFacSDVRate), 0.01);
    }
}

TEST_F(RaceLimits, MapLearningRate)
{
    d->Learn.MaxSpeed = 1;
    auto& L = d->Lod;
    /* accelerating at full throttle, 11.5 degrees in the GG plane: half way to the measured 4.9 */
    d->ax_l = 4.9, d->ay_l = 0, L.Pedal = 1;
    ZORDrv_Filt2Set(&L.fAxLearn, 4.9);
    ZORDrv_Filt2Set(&L.fAyLearn, 0);
    slip(0.05, 0);
    L.tLearnSample = 0.02;
    ZORDrv_LongDynRaceLimits(d);
    EXPECT_EQ(L.MapBinCur, 4);
    EXPECT_NEAR(L.AccMap.axAccel[4], 0.5 * 3 + 0.5 * 4.9, 0.01);
    EXPECT_FLOAT_EQ(L.AccMap.axAccel[3], 3);
    EXPECT_EQ(L.MapBinMin, 4);
    EXPECT_EQ(L.MapBinMax, 4);
    EXPECT_DOUBLE_EQ(L.vMaxReached, 20);
    /* a lower measured limit leaves the bin */
    L.AccMap.axAccel[4] = 5.5;
    L.tLearnSample = 0.02;
    ZORDrv_LongDynRaceLimits(d);
    EXPECT_FLOAT_EQ(L.AccMap.axAccel[4], 5.5);

    /* lateral at 75 degrees: half way to a higher lateral limit */
    d->ax_l = 0.5, d->ay_l = 7.8, L.Pedal = 0.3;
    ZORDrv_Filt2Set(&L.fAxLearn, 0.5);
    ZORDrv_Filt2Set(&L.fAyLearn, 7.8);
    L.tLearnSample = 0.02;
    ZORDrv_LongDynRaceLimits(d);
    double axL, ayL;
    ZORDrv_GGLimit(20, 0.5, 7.8, &axL, &ayL, L.Spay_vx, L.SpaxAccel, L.SpaxBrake, nullptr, nullptr);
    EXPECT_NEAR(L.AccMap.ay[4], 0.5 * 6 + 0.5 * ayL, 1e-4);

    /* 45 degrees: the map stays */
    const auto before = L.AccMap;
    d->ax_l = 3.5, d->ay_l = 5.6;
    ZORDrv_Filt2Set(&L.fAxLearn, 3.5);
    ZORDrv_Filt2Set(&L.fAyLearn, 5.6);
    for (int i = 0; i < 50; ++i) {
        L.tLearnSample = 0.02;
        ZORDrv_LongDynRaceLimits(d);
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(L.AccMap.axAccel[i], before.axAccel[i]);
        EXPECT_FLOAT_EQ(L.AccMap.axBrake[i], before.axBrake[i]);
        EXPECT_FLOAT_EQ(L.AccMap.ay[i], before.ay[i]);
    }
}

TEST_F(RaceLimits, NoSampleWhileLearnAeroRuns)
{
    d->Learn.MaxSpeed = 1;
    auto& L = d->Lod;
    d->ax_l = 4.9, d->ay_l = 0.1, L.Pedal = 1;
    ZORDrv_Filt2Set(&L.fAxLearn, 4.9);
    d->ThState[ZORDrv_Job_LearnAero] = 1;
    L.tLearnSample = 0.02;
    ZORDrv_LongDynRaceLimits(d);
    EXPECT_FLOAT_EQ(L.AccMap.axAccel[4], 3);
    d->ThState[ZORDrv_Job_LearnAero] = 0;
}

}   // namespace
