/* The frame of the learning run (wheel-slip limiter, phase change and its message, the accepted-
 * step rule) and the learning helpers (gear windows, preview times from the mass, the recording
 * of the acceleration limits). */
#include "driver/learn/ZORDrvLearn.h"
#include "driver/learn/learnInt.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace learn_frame_test {

constexpr double kRpm = 0.104719755;

struct LearnFrameT : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        d = ZORDrv_New();
        d->dt = 0.001;
        d->dtInv = 1000;
        d->NewTimeStep = 1;
    }
    void TearDown() override { ZORDrv_Finish(d); }
    bool logged(int level, const std::string& text) const
    {
        for (const auto& l : log.lines())
            if (l.level == level && l.text == text)
                return true;
        return false;
    }
    /* The gas factor after the limiter has settled at a constant largest slip. */
    double settledGas(double slip)
    {
        d->LearnBlk.Phase = ZORDrv_LPhase_VMAX;
        for (double& s : d->SlipWheel)
            s = 0.05;
        d->SlipWheel[3] = slip;
        for (int i = 0; i < 5000; ++i) {
            d->Time += d->dt;
            d->Gas = 1;
            ZORDrv_LearnSlipLimit(d);
        }
        return d->Gas;
    }
};

TEST(LearnSlipRaw, GasFactorOfTheLargestSlip)
{
    const struct { double slip, raw; } cases[] = {{0.1, 1}, {0.2, 1}, {0.3, 0.5}, {0.38, 0.1}, {0.5, 0.1}, {0.9, 0.1}};
    for (const auto& c : cases)
        EXPECT_NEAR(ZORDrv_LearnGasSlipRaw(c.slip), c.raw, 1e-12) << c.slip;
}

TEST_F(LearnFrameT, SlipLimiterSettlesAtTheRawFactor)
{
    EXPECT_NEAR(settledGas(0.3), 0.5, 1e-6);
    EXPECT_NEAR(settledGas(0.45), 0.1, 1e-6);
    /* released gas resets the filter: the next push is not limited by the old slip */
    d->Gas = 0;
    ZORDrv_LearnSlipLimit(d);
    for (double& s : d->SlipWheel)
        s = 0;
    d->Gas = 0.8;
    ZORDrv_LearnSlipLimit(d);
    EXPECT_NEAR(d->Gas, 0.8, 1e-12);
}

TEST_F(LearnFrameT, SlipLimiterStartsWithoutReduction)
{
    ZORDrv_LearnStart(d);
    d->LearnBlk.Phase = ZORDrv_LPhase_Idle_Stand_gpfp;
    d->Gas = 0.6;
    d->Brake = 0.4;
    ZORDrv_LearnSlipLimit(d);
    EXPECT_NEAR(d->Gas, 0.6, 1e-12);
    EXPECT_NEAR(d->Brake, 0.4, 1e-12);
}

TEST_F(LearnFrameT, SlipLimiterOnlyAfterTheIdlePhases)
{
    d->LearnBlk.Phase = ZORDrv_LPhase_IdleFin;
    for (double& s : d->SlipWheel)
        s = 0.9;
    d->Gas = 1;
    ZORDrv_LearnSlipLimit(d);
    EXPECT_EQ(d->Gas, 1);
}

TEST_F(LearnFrameT, BrakeSlipReducesTheBrakeWhileRising)
{
    d->LearnBlk.Phase = ZORDrv_LPhase_VMAX_Brake;
    double slip = 0.1;
    for (int i = 0; i < 2000; ++i) {
        d->Time += d->dt;
        slip = std::min(0.3, slip + 0.001);
        d->SlipWheel[0] = d->SlipWheel[2] = slip;
        d->Brake = 1;
        ZORDrv_LearnSlipLimit(d);
    }
    /* a front slip of 0.3 with the rear alike: k = 2, raw factor 0.1 */
    EXPECT_NEAR(d->Brake, 0.1, 0.02);
    EXPECT_NEAR(d->LearnBlk.BrakeSlipFactor, d->Brake, 1e-12);
}

/* The brake's measure counts either axle: a rear pair slipping alone limits the brake as a front
 * pair does, and a front axle ahead of the rear keeps its mean of the two. */
TEST_F(LearnFrameT, BrakeSlipOfEitherAxleReducesTheBrake)
{
    const struct {
        double front, rear, brake;   /* slips held; the brake after 2 s */
    } cases[] = {
        {0.3, 0.3, 0.1},    /* both: the measure 0.3, raw factor 0.1 */
        {0.05, 0.3, 0.1},   /* the rear alone: it counts on its own (before: the front's 0.05, no cut) */
        {0.3, 0.05, 0.25},  /* the front ahead: (0.3 + 0.05) / 2 = 0.175, raw factor 0.25 */
        {0.05, 0.05, 1.0},  /* neither */
    };
    for (const auto& c : cases) {
        ZORDrv_LearnStart(d);
        d->LearnBlk.Phase = ZORDrv_LPhase_VMAX_Brake;
        for (int i = 0; i < 2000; ++i) {
            d->Time += d->dt;
            /* rising to the held slips within 0.3 s, as a wheel does */
            const double r = std::min(1.0, i / 300.0);
            d->SlipWheel[0] = d->SlipWheel[1] = r * c.front;
            d->SlipWheel[2] = d->SlipWheel[3] = r * c.rear;
            d->Brake = 1;
            ZORDrv_LearnSlipLimit(d);
        }
        EXPECT_NEAR(d->Brake, c.brake, 0.02) << c.front << " " << c.rear;
    }
}

TEST_F(LearnFrameT, PhaseChangeLogsInMode1001)
{
    d->OperatingMode = 1001;
    d->Time = 12.5;
    d->Gas = 0.7;
    d->LearnBlk.Phase = ZORDrv_LPhase_VMAX_Init;
    EXPECT_EQ(ZORDrv_LearnPhaseChange(d, ZORDrv_LPhase_VMAX, 1), 1);
    EXPECT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_VMAX);
    EXPECT_EQ(d->LearnBlk.tPhase, 12.5);
    EXPECT_EQ(d->LearnBlk.GasSaved, 0.7);
    EXPECT_TRUE(logged(10, "LearnProc (t=12.500000): ZORDrv_LPhase_VMAX\n"));
    log.clear();
    d->OperatingMode = 0;
    ZORDrv_LearnPhaseChange(d, ZORDrv_LPhase_VMAX_RT, 1);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(LearnFrameT, RepeatedStepChangesNoPhaseAfterTheIdlePhases)
{
    d->NewTimeStep = 0;
    /* the time-driven phases change on any call */
    for (int ph : {ZORDrv_LPhase_Idle, ZORDrv_LPhase_Idle_Drive, ZORDrv_LPhase_Idle_Stand_gpfp,
                   ZORDrv_LPhase_Idle_Prep_bpfp, ZORDrv_LPhase_Idle_Check_bpfp, ZORDrv_LPhase_VMAX_Init}) {
        d->LearnBlk.Phase = ph;
        EXPECT_EQ(ZORDrv_LearnPhaseChange(d, ZORDrv_LPhase_VMAX, 1), 1) << ph;
    }
    for (int ph : {ZORDrv_LPhase_Idle_Stand, ZORDrv_LPhase_IdleFin, ZORDrv_LPhase_VMAX, ZORDrv_LPhase_OLS_VConst,
                   ZORDrv_LPhase_tyawpro, ZORDrv_LPhase_CLS}) {
        d->LearnBlk.Phase = ph;
        d->LearnBlk.tPhase = 3;
        EXPECT_EQ(ZORDrv_LearnPhaseChange(d, ZORDrv_LPhase_FIN, 1), 0) << ph;
        EXPECT_EQ(d->LearnBlk.Phase, ph);
        EXPECT_EQ(d->LearnBlk.tPhase, 3);
    }
}

TEST_F(LearnFrameT, PhaseNamesAndRamps)
{
    EXPECT_STREQ(ZORDrv_LearnPhaseName(ZORDrv_LPhase_G2nEng05_BPKm01), "ZORDrv_LPhase_G2nEng05_BPKm01");
    EXPECT_STREQ(ZORDrv_LearnPhaseName(90), "ZORDrv_LPhase_VMAX_Init");
    EXPECT_EQ(ZORDrv_LearnPhaseName(91), nullptr);
    EXPECT_EQ(ZORDrv_EnumID_LearnPhase, 8100000);
    d->LearnBlk.tPhase = 1;
    d->Time = 1.5;
    EXPECT_NEAR(ZORDrv_LearnRampUp(d, 2), 0.5 * (1 - std::cos(M_PI / 4)), 1e-12);
    EXPECT_NEAR(ZORDrv_LearnRampDown(d, 2), 0.5 * (1 + std::cos(M_PI / 4)), 1e-12);
    d->Time = 9;
    EXPECT_EQ(ZORDrv_LearnRampUp(d, 2), 1);
    EXPECT_EQ(ZORDrv_LearnRampDown(d, 2), 0);
}

TEST_F(LearnFrameT, WorkerCheckTakesOverAeroAndAdvancesTheMode)
{
    d->LearnBlk.AccLearnMode = 2;
    d->ThState[ZORDrv_Job_LearnAero] = 2;
    d->ThState[ZORDrv_Job_LearnPowerMap] = 2;
    d->Lod.MapBinMin = 3;
    d->Lod.MapBinMax = 20;
    d->NewTimeStep = 0;
    ZORDrv_LearnWorkerCheck(d);
    EXPECT_EQ(d->ThState[ZORDrv_Job_LearnAero], 2);   /* not on a repeated step */
    d->NewTimeStep = 1;
    ZORDrv_LearnWorkerCheck(d);
    EXPECT_EQ(d->ThState[ZORDrv_Job_LearnAero], 0);
    EXPECT_EQ(d->ThState[ZORDrv_Job_LearnPowerMap], 0);
    EXPECT_EQ(d->LearnBlk.AccLearnMode, 3);
    EXPECT_EQ(d->Lod.MapBinMin, 50);
    EXPECT_EQ(d->Lod.MapBinMax, 0);
    d->ThState[ZORDrv_Job_LearnAero] = 2;
    ZORDrv_LearnWorkerCheck(d);
    EXPECT_EQ(d->LearnBlk.AccLearnMode, 3);   /* stays at the lateral characteristic */
}

struct LearnGearT : LearnFrameT {
    void SetUp() override
    {
        LearnFrameT::SetUp();
        d->Learn.nEngineIdle = 800 * kRpm;
        d->Learn.nEngineMax = 6400 * kRpm;
        d->LearnBlk.nGears = 5;
        ZORDrv_LearnNEngFractions(d);
    }
};

TEST_F(LearnGearT, ForceGearShapesTheWindows)
{
    const auto& B = d->LearnBlk;
    const double nI = d->Learn.nEngineIdle, nM = d->Learn.nEngineMax;
    EXPECT_NEAR(B.nEng0125, 1500 * kRpm, 1e-9);
    EXPECT_NEAR(B.nEng05, 3600 * kRpm, 1e-9);
    struct Win { double lo, hi; };
    const struct { int g; Win w[6]; } cases[] = {
        {3, {{}, {nI, B.nEng0125}, {nI, B.nEng0125}, {B.nEng0125, 1.2 * nM}, {B.nEng0625, nM}, {B.nEng05, nM}}},
        {5, {{}, {nI, B.nEng0125}, {nI, B.nEng0125}, {nI, B.nEng0125}, {nI, B.nEng0125}, {B.nEng0125, 1.2 * nM}}},
        {-1, {{}, {B.nEng0125, B.nEng075}, {B.nEng0125, B.nEng075}, {B.nEng0125, B.nEng075}, {B.nEng0125, B.nEng075},
              {B.nEng0125, B.nEng075}}},
    };
    for (const auto& c : cases) {
        ZORDrv_LearnForceGear(d, c.g);
        for (int k = 1; k <= 5; ++k) {
            EXPECT_DOUBLE_EQ(d->nEngMin[k], c.w[k].lo) << "g " << c.g << " gear " << k;
            EXPECT_DOUBLE_EQ(d->nEngMax[k], c.w[k].hi) << "g " << c.g << " gear " << k;
        }
    }
}

TEST_F(LearnFrameT, PreviewTimesGrowWithTheMass)
{
    const struct { double m, acc; } cases[] = {{800, 1.5}, {1000, 1.5}, {2250, 1.7}, {3500, 1.9}, {38000, 2.5}};
    for (const auto& c : cases) {
        d->Vehicle.Mass = c.m;
        d->Knowl.Long.tPreviewAcc = 1.5;
        d->Knowl.Long.tPreviewBra = 1.125;
        ZORDrv_LearnPreviewFromMass(d);
        EXPECT_NEAR(d->Knowl.Long.tPreviewAcc, c.acc, 1e-12) << c.m;
        EXPECT_NEAR(d->Knowl.Long.tPreviewBra, 0.75 * c.acc, 1e-12) << c.m;
    }
}

TEST_F(LearnFrameT, ResetLongStopsTheMovementsAndSetsThePedal)
{
    d->Time = 50;
    d->Lod.tPreviewAcc = 1.2;
    d->Lod.tPreviewBra = 0.9;
    d->Lod.tDynDir = d->Lod.RampDir = 1;
    ZORDrv_LearnResetLong(d, 0);
    EXPECT_EQ(d->Lod.tDynDir, 0);
    EXPECT_EQ(d->Lod.RampDir, 0);
    EXPECT_EQ(d->Lod.tDynT0, -50);
    EXPECT_EQ(d->Lod.tSwitch, -50);
    EXPECT_EQ(d->Lod.tPreviewDDC, 1.2);
    EXPECT_EQ(d->Lod.AccBraState, -1);
    ZORDrv_LearnResetLong(d, 0.3);
    EXPECT_EQ(d->Lod.AccBraState, 1);
    EXPECT_EQ(d->Lod.Pedal, 0.3);
    EXPECT_EQ(d->Lod.PedalOld, 0.3);
}

struct LearnAccLimitsT : LearnFrameT {
    void SetUp() override
    {
        LearnFrameT::SetUp();
        d->Learn.VehicleLimits = 1;
        auto& M = d->Lod.AccMap;
        M.nop = 5;
        for (int i = 0; i < 5; ++i) {
            M.v[i] = (float)(5.0 * i);
            d->Lod.MapBinV[i] = (float)(5.0 * i + 2.5);
            M.axAccel[i] = 1;
            M.axBrake[i] = -1;
            M.ay[i] = 1;
        }
    }
    void sample(double vx, double ax, double ay, double dtSince)
    {
        d->vx_l = vx;
        d->ax_l = ax;
        d->ay_l = ay;
        d->Lod.tLearnSample += dtSince;
        ZORDrv_LearnAccLimits(d);
    }
};

TEST_F(LearnAccLimitsT, RecordsOncePer10msWithTheModesSign)
{
    auto& M = d->Lod.AccMap;
    d->LearnBlk.AccLearnMode = 1;
    sample(9, 3, 0, 0.02);      /* bin 2 (7.5 .. 12.5 m/s) */
    EXPECT_EQ(M.axAccel[2], 3.0f);
    sample(9, 4, 0, 0.005);     /* within 0.01 s of the last sample */
    EXPECT_EQ(M.axAccel[2], 3.0f);
    sample(9, 4, 0, 0.006);
    EXPECT_EQ(M.axAccel[2], 4.0f);
    sample(9, -5, 0, 0.02);     /* a deceleration never enters mode 1 */
    EXPECT_EQ(M.axAccel[2], 4.0f);
    EXPECT_EQ(M.axBrake[2], -1.0f);

    d->LearnBlk.AccLearnMode = 2;
    sample(9, 5, 0, 0.02);
    EXPECT_EQ(M.axBrake[2], -1.0f);
    EXPECT_EQ(M.axAccel[2], 4.0f);
    sample(9, -6, 0, 0.02);
    EXPECT_EQ(M.axBrake[2], -6.0f);
}

TEST_F(LearnAccLimitsT, Bin1IsCopiedIntoBin0)
{
    auto& M = d->Lod.AccMap;
    d->LearnBlk.AccLearnMode = 3;
    sample(1, 0, -7, 0.02);     /* below the first bound: bin 0 + 1 */
    EXPECT_EQ(M.ay[1], 7.0f);
    EXPECT_EQ(M.ay[0], 7.0f);
    sample(9, 0, 8, 0.02);
    EXPECT_EQ(M.ay[2], 8.0f);
    EXPECT_EQ(M.ay[0], 7.0f);
}

TEST_F(LearnAccLimitsT, CrossSlopeFromTheRoadRecordsTheLevelRoadLimit)
{
    auto& C = d->SDC.LatInc;
    C.n = 2;
    C.s = zordrv_mem::allocN<float>(2);
    C.v = zordrv_mem::allocN<float>(2);
    C.s[0] = 0, C.s[1] = 1000, C.v[0] = C.v[1] = 0.1f;   /* tangent of the cross slope */
    d->Long.LatInclFromRoad = 1;
    d->Lad.CurvDDC = 0.01;
    d->sRoad = 300;
    d->LearnBlk.AccLearnMode = 3;
    sample(9, 0, 5, 0.02);
    /* the slope leans out of the turn: the level road carries more */
    const double pe = -std::atan(0.1f), g = 9.81;
    const double flat = g * (std::cos(pe) * 5 - g * std::sin(pe)) / (std::sin(pe) * 5 + g * std::cos(pe));
    EXPECT_NEAR(d->Lod.AccMap.ay[2], flat, 1e-5);
    EXPECT_GT(flat, 6);
}

/* A learning run that loses the car keeps what it measures meanwhile out of its tables: braking
 * from top speed that spins the car (DemoLearn's phase 130 once yawed through -420 deg and
 * rolled backwards) gave decelerations and lateral accelerations beyond the car's limits. */
TEST_F(LearnAccLimitsT, ALostCarIsLoggedAndNotLearned)
{
    auto& M = d->Lod.AccMap;
    d->LearnBlk.AccLearnMode = 2;
    d->LearnBlk.Phase = ZORDrv_LPhase_VMAX_Brake;
    for (double& f : d->Fz)
        f = 3000;
    struct Lost {
        const char* why;
        double vxG, axG, ayG, yawRate, sideSlip, fzRear, roll;
        double slip[4] = {0, 0, 0, 0};
    } cases[] = {
        {"the car slides", 20, -9, 5, 1.5, 0.5, 3000, 0},
        {"the car goes backwards", -3, -9, 0, 0, 0, 3000, 0},
        {"a wheel pair lifts", 20, -11, 0, 0, 0, 40, 0},
        {"roll angle above 20 deg", 20, -9, 0, 0, 0, 3000, 0.4},
        /* DemoCar's rear axle locked braking from top speed: its sliding tires gave the table */
        {"a wheel pair locks", 20, -10.5, 0, 0, 0, 3000, 0, {0.05, 0.05, 1, 1}},
        /* a front and a rear wheel locked on one side of a split road */
        {"a wheel pair locks", 20, -6, 0, 0, 0, 3000, 0, {1, 0.05, 0.95, 0.05}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        log.clear();
        d->Time += 3;   /* each a situation of its own: more than 2 s after the last sign */
        d->vxG = c.vxG;
        d->axG = c.axG;
        d->ayG = c.ayG;
        d->YawRate = c.yawRate;
        d->SideSlip = c.sideSlip;
        d->Fz[2] = d->Fz[3] = c.fzRear;
        d->RollVhcl = c.roll;
        std::copy(c.slip, c.slip + 4, d->SlipWheel);
        sample(9, -12, 0, 0.02);
        EXPECT_EQ(M.axBrake[2], -1.0f);
        sample(9, -12, 0, 0.02);   /* logged once a situation */
        /* a warning for the first of the phase, information for the further ones */
        const int level = &c == cases ? 200 : 100;
        int n = 0;
        for (const auto& l : log.lines())
            n += (l.level == 200 || l.level == 100) && l.text.find(c.why) != std::string::npos;
        EXPECT_EQ(n, 1);
        EXPECT_EQ(log.lines().front().level, level);
        EXPECT_GE(d->ErrState, level);
        d->ErrState = 0;
        /* settled again: held for 0.5 s, then learned */
        d->vxG = 20, d->axG = -9, d->ayG = d->YawRate = d->SideSlip = d->RollVhcl = 0;
        d->Fz[2] = d->Fz[3] = 3000;
        std::fill(d->SlipWheel, d->SlipWheel + 4, 0.05);
        d->Time += 0.3;
        sample(9, -12, 0, 0.02);
        EXPECT_EQ(M.axBrake[2], -1.0f);
        d->Time += 0.3;
        sample(9, -8, 0, 0.02);
        EXPECT_EQ(M.axBrake[2], -8.0f);
        M.axBrake[2] = -1;
    }
}

/* A car is lost before the signs show: an oversteering car yaws away for a second or so while its
 * lateral acceleration still climbs to a peak it cannot hold. What the recording took in the
 * second before the watch saw the car go is dropped with it, and the further signs of the same
 * spin are the same situation. */
TEST_F(LearnAccLimitsT, TheBuildUpBeforeALostCarIsDroppedToo)
{
    auto& M = d->Lod.AccMap;
    d->LearnBlk.AccLearnMode = 3;
    d->LearnBlk.Phase = ZORDrv_LPhase_OLS_VConst;
    for (double& f : d->Fz)
        f = 3000;
    auto underControl = [&] { d->vxG = 20, d->axG = d->ayG = d->YawRate = d->SideSlip = d->RollVhcl = 0; };
    auto slides = [&] { d->vxG = 20, d->axG = 0, d->ayG = 5, d->YawRate = 1.5, d->SideSlip = 0.5; };
    underControl();
    d->Time = 10;
    for (; d->Time < 12; d->Time += 0.1)
        sample(9, 0, 5, 0.02);
    EXPECT_EQ(M.ay[2], 5.0f);
    for (double a = 5.5; a <= 8; a += 0.5, d->Time += 0.15)
        sample(9, 0, a, 0.02);   /* the build-up: the watch sees nothing yet */
    EXPECT_EQ(M.ay[2], 8.0f);
    log.clear();
    slides();
    sample(9, 0, 8, 0.02);
    EXPECT_EQ(M.ay[2], 5.0f);   /* back to what it was at least 1 s before */
    /* the spin shows another sign after a moment: the same situation, and what came in between
     * goes too */
    d->Time += 0.8;
    underControl();
    sample(9, 0, 7, 0.02);
    d->Time += 0.8;
    d->vxG = -3;
    sample(9, 0, 7, 0.02);
    int n = 0;
    for (const auto& l : log.lines())
        n += l.text.find("critical situation") != std::string::npos;
    EXPECT_EQ(n, 1);
    EXPECT_EQ(M.ay[2], 5.0f);
}

} // namespace
