/* The longitudinal learning procedures, phase by phase on a bare instance: the decisions of the
 * phase table with and without shifting, driven by setting the phase state and the vehicle
 * signals the phase reads. */
#include "driver/learn/ZORDrvLearn.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/ZORDrvThread.h"
#include "driver/lib/tests/DrvLogCapture.h"
#include "driver/tests/DriverBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace learn_lod_test {

constexpr double kRpm = 0.104719755;

using Proc = int (*)(tZORDrvInst*);

struct LearnLodT : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        d = ZORDrv_New();
        d->dt = 0.001;
        d->dtInv = 1000;
        d->NewTimeStep = 1;
        d->Time = 100;
        d->OperatingMode = 0;
        d->Learn.nEngineIdle = 800 * kRpm;
        d->Learn.nEngineMax = 6000 * kRpm;
        d->DecShift.nEngineIdle = 800 * kRpm;
        d->DecShift.nFGears = 5;
        ZORDrv_LearnStart(d);
        d->LearnBlk.nGears = 5;
        d->Learn.G2GearNo = 2;
        d->Learn.G3GearNo = 3;
        d->Knowl.Vehicle.LimitSpeed = 80;
        for (float& n : d->LearnBlk.PowerMap.nEng)
            n = (float)(500.0 * ((&n - d->LearnBlk.PowerMap.nEng) + 1) * kRpm);
        d->LearnBlk.CH_MinInd = 100;
        d->LearnBlk.CH_MaxInd = 0;
    }
    void TearDown() override
    {
        d->Learn.VehicleLimits = d->Learn.ControllerDyn = 0;
        ZORDrv_Finish(d);
    }
    int count(int level, const std::string& text) const
    {
        int n = 0;
        for (const auto& l : log.lines())
            if (l.level == level && l.text == text)
                ++n;
        return n;
    }
    bool logged(int level, const std::string& text) const { return count(level, text) > 0; }
    void phase(int32_t p, double x)
    {
        d->LearnBlk.Phase = p;
        d->LearnBlk.tPhase = d->Time - x;
    }
};

TEST_F(LearnLodT, GasFreePlayBelowItsThresholdStoresZero)
{
    /* with shifting the free play is (g - 0.05) 0.9 and kept above 0.01; without (g - 0.05) 0.8,
     * kept above 0.05 */
    const struct {
        bool shift;
        double gas, pfp;
    } cases[] = {
        {true, 0.06, 0.0}, {true, 0.065, 0.0135}, {true, 0.30, 0.225},
        {false, 0.11, 0.0}, {false, 0.12, 0.056}, {false, 0.30, 0.2},
    };
    for (const auto& c : cases) {
        phase(ZORDrv_LPhase_Idle_Stand_gpfp, 20);
        d->LearnBlk.tMark = d->LearnBlk.tMark2 = d->Time - 20;
        d->LearnBlk.GasSaved = c.gas;
        d->nEng = 2000 * kRpm;
        d->ax_l = 1;
        (c.shift ? ZORDrv_LearnProcLod_DecSHift : ZORDrv_LearnProcLod_NoDShift)(d);
        EXPECT_NEAR(d->Knowl.Long.ThrottlePfP, c.pfp, 1e-12) << c.shift << " " << c.gas;
        EXPECT_NEAR(d->ThrottlePfPInt, 0.1 * c.pfp, 1e-12);
        EXPECT_EQ(d->LearnBlk.Phase, c.shift ? ZORDrv_LPhase_Idle_Stand : ZORDrv_LPhase_Idle_Check_bpfp);
    }
}

TEST_F(LearnLodT, FullThrottleEndWithoutAccG2SampleGivesThree)
{
    for (Proc p : {ZORDrv_LearnProcLod_DecSHift, ZORDrv_LearnProcLod_NoDShift}) {
        phase(ZORDrv_LPhase_VMAX, 5);
        d->GearNo = 2;
        d->LearnBlk.LearnGear = 2;
        d->LearnBlk.nAccG2 = 0;
        d->Learn.axAccG2 = 0;
        d->vx_l = d->vAbs = 90;   /* above the limit speed: the gear ends */
        d->nEng = 3000 * kRpm;
        p(d);
        EXPECT_NE(d->LearnBlk.Phase, ZORDrv_LPhase_VMAX);
        EXPECT_NEAR(d->Learn.axAccG2, 3.0, 1e-12);
        EXPECT_NEAR(d->LearnBlk.AccG2Ratio, 1.0, 1e-12);
    }
}

TEST_F(LearnLodT, DrivenAxleFromTheSignedWheelSlips)
{
    /* a rear-driven car: the undriven front wheels slip a little backwards (rolling resistance),
     * the rear wheels forwards; only a forward slip counts as drive slip */
    for (Proc p : {ZORDrv_LearnProcLod_DecSHift, ZORDrv_LearnProcLod_NoDShift}) {
        ZORDrv_LearnStart(d);
        d->LearnBlk.nGears = 5;
        const double slips[4] = {-0.003, -0.003, 0.04, 0.04};
        for (int i = 0; i < 4; ++i) {
            d->Dr.Slip[i] = slips[i];
            d->SlipWheel[i] = std::fabs(slips[i]);
            d->Fz[i] = 3000;
        }
        /* first gear, accelerating hard: the slips are sampled */
        phase(ZORDrv_LPhase_VMAX, 1);
        d->GearNo = 1;
        d->LearnBlk.LearnGear = 1;
        d->vx_l = d->vAbs = 10;
        d->ax_l = 3;
        d->nEng = 3000 * kRpm;
        p(d);
        ASSERT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_VMAX);
        /* top gear above the limit speed: the full-throttle run ends and names the driven axle */
        phase(ZORDrv_LPhase_VMAX, 5);
        d->GearNo = 5;
        d->LearnBlk.LearnGear = 5;
        d->vx_l = d->vAbs = 90;
        d->ax_l = 0.5;
        p(d);
        EXPECT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_VMAX_Brake);
        EXPECT_EQ(d->Learn.PT_Kind, 1);
        EXPECT_NEAR(d->Learn.PT_SlipMax[2], 0.04, 1e-12);
        EXPECT_LE(d->Learn.PT_SlipMax[0], 0.0);
    }
}

TEST_F(LearnLodT, G2MovesUpWhenItsLowSpeedIsBelow30kmh)
{
    const struct {
        int gear;
        double vG2nEng075;   /* m/s */
        int g2;
    } cases[] = {
        {2, 10, 3},   /* vG2nEng025 = 10 nEng025 / nEng075 < 8.33 m/s: up */
        {2, 40, 2},   /* fast enough */
        {4, 10, 4},   /* the second-highest gear stays */
    };
    for (const auto& c : cases) {
        phase(ZORDrv_LPhase_VMAX_RT, 5);
        d->LearnBlk.tMark = d->Time - 5;
        d->GearNo = c.gear;
        d->Learn.G2GearNo = c.gear;
        d->Learn.G3GearNo = c.gear + 1;
        d->Learn.vG2nEng075 = c.vG2nEng075;
        d->Learn.vIdle = 2;
        d->vx_l = 1;
        d->nEng = d->LearnBlk.nEng025;
        ZORDrv_LearnProcLod_DecSHift(d);
        EXPECT_EQ(d->Learn.G2GearNo, c.g2) << c.gear << " " << c.vG2nEng075;
        EXPECT_GT(d->Learn.G3GearNo, d->Learn.G2GearNo);
        EXPECT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_VMAX_CG);
    }
}

TEST_F(LearnLodT, PreviewSlowDownDestinationIsBoundedAt30kmh)
{
    const struct {
        double tPreviewBra, dv;
        bool warned;
    } cases[] = {
        {1.0, 30 / 3.6 - 10, true},   /* lengthened to 2 s, the destination falls to 5.8 m/s */
        {0.1, -1.0, false},           /* not lengthened: no correction */
    };
    for (const auto& c : cases) {
        log.clear();
        phase(ZORDrv_LPhase_tPreviewAcc, 1);
        d->LearnBlk.SubPhase = 1;
        d->LearnBlk.Task.vAtVehicle = 10;
        d->Learn.vG2nEng025 = 9;
        d->Learn.axBra_vG2nEng05 = -5;
        d->Lod.tPreviewBra = c.tPreviewBra;
        d->Lod.tPreviewAcc = 1;
        ZORDrv_LearnProcLod_DecSHift(d);
        EXPECT_NEAR(d->LearnBlk.Task.dv, c.dv, 1e-9) << c.tPreviewBra;
        EXPECT_EQ(logged(200, "Problems with generating speed profile. Destination speed is too small (20.9 km/h) -> "
                              "set to 30 km/h"),
                  c.warned);
        EXPECT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_tPreviewAcc);
        if (d->ThState[ZORDrv_Job_AnaFGenSpSDV] == 2)
            ZORDrv_Th_Detach_AnaFGenSpSDV(d);
    }
}

TEST_F(LearnLodT, EngineSpeedBeyondThePowerMapGridIsStillRecorded)
{
    phase(ZORDrv_LPhase_VMAX, 1);
    d->GearNo = 3;
    d->Learn.nEngineMax = 99999;   /* no new maximum in this test */
    d->nEng = 60000 * kRpm;
    d->ax_l = 2;
    d->Vehicle.Mass = 1000;
    d->Lod.rWheelW = 0.3;
    d->Lod.iDiffW = 4;
    d->Lod.iFGearW[3] = 1;
    d->vx_l = 10;
    ZORDrv_LearnProcLod_DecSHift(d);
    EXPECT_TRUE(logged(200, "Problems in locating the engine rpm for the powermap."));
    EXPECT_EQ(d->LearnBlk.CH_MaxInd, ZORDrv_nPwrMap - 1);
    const double P = (double)(float)(2.0 * 1000 * 0.3 / 4 * 60000 * kRpm);
    EXPECT_NEAR(d->LearnBlk.PowerMap.Pwr[3][ZORDrv_nPwrMap - 1], P, 1e-3 * P);
}

TEST_F(LearnLodT, WrongPhaseWarnsOnEveryCallAndStays)
{
    const struct {
        Proc p;
        const char* text;
    } cases[] = {
        {ZORDrv_LearnProcLod_DecSHift, "Wrong phase in function ZORDrv_LearnProcLod_DecSHift"},
        {ZORDrv_LearnProcLod_NoDShift, "Wrong phase in function ZORDrv_LearnProcLod_NoDShift"},
    };
    for (const auto& c : cases) {
        log.clear();
        d->ErrState = 0;
        d->LearnBlk.Phase = 77;
        for (int i = 0; i < 3; ++i) {
            d->NewTimeStep = i != 1;
            c.p(d);
        }
        EXPECT_EQ(d->LearnBlk.Phase, 77);
        EXPECT_EQ(count(200, c.text), 3);
        EXPECT_EQ(d->ErrState, 200);
    }
    /* the phases the procedure without shifting does not know */
    for (int32_t p : {10, 20, 40, 110, 120, 420}) {
        log.clear();
        d->LearnBlk.Phase = p;
        ZORDrv_LearnProcLod_NoDShift(d);
        EXPECT_EQ(d->LearnBlk.Phase, p);
        EXPECT_TRUE(logged(200, "Wrong phase in function ZORDrv_LearnProcLod_NoDShift")) << p;
    }
}

TEST_F(LearnLodT, FinalPhaseKeepsTheSuccessIndex)
{
    for (Proc p : {ZORDrv_LearnProcLod_DecSHift, ZORDrv_LearnProcLod_NoDShift}) {
        d->ErrState = 0;
        d->Learn.RaceLearnRate = 0;
        phase(ZORDrv_LPhase_FIN, 0);
        p(d);
        EXPECT_EQ(d->ErrState, 328);
        EXPECT_EQ(d->Learn.RaceLearnRate, 0.75);
        EXPECT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_FIN);
    }
}

TEST_F(LearnLodT, HighStartSpeedWarnsAndGoesOn)
{
    const struct {
        double v;
        bool warned;
    } cases[] = {{25, true}, {15, false}};
    for (const auto& c : cases) {
        log.clear();
        d->ErrState = 0;
        phase(ZORDrv_LPhase_Idle, 10.5);
        d->vx_l = d->vAbs = c.v;
        d->Lod.StartState = 0;
        ZORDrv_LearnProcLod_DecSHift(d);
        EXPECT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_Idle_Drive);
        EXPECT_EQ(logged(200, "High initial vehicle speed leads to long simulation time for learning idle speed."),
                  c.warned);
        EXPECT_EQ(d->ErrState, c.warned ? 200 : 0);
    }
}

TEST_F(LearnLodT, ControllerDynAloneSkipsTheVehicleLimitPhases)
{
    /* brake free play: to constant speed in G2 instead of the full-throttle run */
    for (Proc p : {ZORDrv_LearnProcLod_DecSHift, ZORDrv_LearnProcLod_NoDShift}) {
        d->Learn.VehicleLimits = 0;
        d->Learn.ControllerDyn = 1;
        phase(ZORDrv_LPhase_Idle_Check_bpfp, 20);
        d->LearnBlk.tMark = d->Time - 5;
        d->Learn.axAccG2 = 2;
        p(d);
        EXPECT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_G2nEng05);
        EXPECT_EQ(d->Lod.ControlMode, 1);
    }
}

/* The start from rest: the acceleration command counts from the phase start, so a phase entered
 * late in the run still asks for 1 m/s^2. */
TEST_F(LearnLodT, IdleStandAsksForAccelerationWhenEnteredLate)
{
    phase(ZORDrv_LPhase_Idle_Stand, 0);
    d->Lod.StartState = 1;
    ZORDrv_LearnProcLod_DecSHift(d);
    EXPECT_EQ(d->Lod.ControlMode, 1);
    EXPECT_EQ(d->Lod.AxCmdT1, d->Time + 100);
    EXPECT_EQ(d->Lod.AxCmdT2, d->Time + 12);
    EXPECT_EQ(d->Lod.axTrg, 1.0);
}

/* The end of the preview loop: after more than 20 runs, to the phase the switches choose. */
TEST_F(LearnLodT, PreviewLoopEndsAfterTwentyRuns)
{
    const struct {
        int vehicleLimits, noLaDy;
        int32_t next;
    } cases[] = {
        {1, 0, ZORDrv_LPhase_OLS_VConst_Init},
        {0, 0, ZORDrv_LPhase_tyawpro_Init},
        {1, 1, ZORDrv_LPhase_FIN},
    };
    for (const auto& c : cases) {
        d->Learn.VehicleLimits = c.vehicleLimits;
        d->Learn.ControllerDyn = 1;
        d->Learn.NoLaDy = c.noLaDy;
        phase(ZORDrv_LPhase_tPreviewBra, 1);
        d->LearnBlk.SubPhase = 0;
        d->LearnBlk.nPreviewRuns = 20;
        d->LearnBlk.ConvCount = 0;
        d->LearnBlk.AdaptEvent = 2;
        d->LearnBlk.AdaptCountBra = 1;   /* an adaptation: no convergence */
        d->ThState[ZORDrv_Job_AnaFGenSpSDV] = 2;
        ZORDrv_LearnProcLod_DecSHift(d);
        EXPECT_EQ(d->LearnBlk.nPreviewRuns, 21);
        EXPECT_EQ(d->LearnBlk.Phase, c.next) << c.vehicleLimits << c.noLaDy;
    }
}

/* ---- without shifting ---- */

TEST_F(LearnLodT, NoShiftFullThrottleEndSetsTheG2Speeds)
{
    const struct {
        double vMax, f075;
    } cases[] = {{200 / 3.6, 0.4}, {100 / 3.6, 0.66}, {80 / 3.6, 0.66}};
    for (const auto& c : cases) {
        phase(ZORDrv_LPhase_VMAX, 5);
        d->Learn.vMax = c.vMax;
        d->vx_l = d->vAbs = 90;   /* beyond the limit speed: the run ends */
        d->Knowl.Vehicle.LimitSpeed = 100;
        d->vx_l = d->vAbs = 0.5 * c.vMax;
        d->ax_l = -1;   /* below the noise level */
        d->LearnBlk.axLimitstat = 0.1;
        ZORDrv_Filt2Set(&d->LearnBlk.AxEndFilt, -1);
        ZORDrv_LearnProcLod_NoDShift(d);
        ASSERT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_VMAX_Brake) << c.vMax;
        EXPECT_NEAR(d->Learn.vG2nEng025, 0.25 * c.vMax, 1e-9);
        EXPECT_NEAR(d->Learn.vG2nEng075, c.f075 * c.vMax, 1e-9) << c.vMax * 3.6;
        EXPECT_EQ(d->Learn.axBra_vG2nEng05, -9999);
    }
}

/* The full braking's pedal rises over 1 s (a step to the body's pitch, over 0.1 s, unloaded a
 * rear wheel to 50 N), the clutch is pressed within 0.1 s as before; a rear axle slipping more
 * than the front one lowers the pedal for the rest of the stop, a front axle at its grip does not. */
TEST_F(LearnLodT, FullBrakingRisesOverOneSecondAndYieldsToTheRearAxle)
{
    auto enter = [&](double x) {
        phase(ZORDrv_LPhase_VMAX_Brake, x);
        d->vx_l = d->vAbs = 50;
        d->Learn.vMax = 55;
        d->Learn.vIdle = 1.5;
        d->Clutch = 0;
        for (double& s : d->SlipWheel)
            s = 0;
    };
    const struct {
        double x, brake, clutch;
    } ramp[] = {{0.15, 0.5 * (1 - std::cos(M_PI * 0.05)), 0.5}, {0.6, 0.5, 1}, {1.1, 1, 1}};
    for (const auto& c : ramp) {
        enter(c.x);
        ZORDrv_LearnProcLod_DecSHift(d);
        EXPECT_NEAR(d->Brake, c.brake, 1e-9) << c.x;
        EXPECT_NEAR(d->Clutch, c.clutch, 1e-9) << c.x;
    }
    const struct {
        double front, rear;
        bool lowered;
    } slips[] = {{0.05, 0.3, true}, {0.15, 0.12, false}, {0.05, 0.08, false}};
    for (const auto& c : slips) {
        enter(2);
        d->LearnBlk.BrakeSaved = 1;
        d->SlipWheel[0] = d->SlipWheel[1] = c.front;
        d->SlipWheel[2] = d->SlipWheel[3] = c.rear;
        for (int i = 0; i < 100; ++i) {
            d->Time += d->dt;
            ZORDrv_LearnProcLod_DecSHift(d);
        }
        /* 0.1 s at 10 (0.3 - 0.1) per second: 0.2 less */
        EXPECT_NEAR(d->LearnBlk.BrakeSaved, c.lowered ? std::pow(1 - 0.001 * 10 * 0.2, 100) : 1.0, 1e-3)
            << c.front << " " << c.rear;
    }
}

/* The gear the full braking ends in comes in rev-matched: the clutch stays pressed while the
 * throttle blips the engine towards the gear's speed, then comes in over 0.3 s, and only then does
 * the learning drive on. Without an engine speed, or with an engine that does not get there
 * within 2 s, it comes in all the same. Before, the clutch dropped from pressed to in within one
 * step on an engine at idle where first gear needed 3.7 times that. */
TEST_F(LearnLodT, TheGearAfterTheFullBrakingIsRevMatchedBeforeItsClutchComesIn)
{
    const double nGear = 3.9 * 3.3 * 7.7 / 0.316;   /* first gear at 7.7 m/s, rad/s */
    const struct {
        int32_t ptKind;
        double nEng, wait;   /* the engine speed held; how long the clutch stays pressed, s */
    } cases[] = {
        {0, 0.95 * nGear, 0.05}, {0, 85, 2.0}, {2, 85, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ptKind) + " " + std::to_string(c.nEng));
        ZORDrv_LearnStart(d);
        d->LearnBlk.nGears = 5;
        phase(ZORDrv_LPhase_VMAX_BrakeFin, 0);
        d->LearnBlk.tMark2 = 0;
        d->PowertrainKind = c.ptKind;
        d->GearNo = d->GearNoTrg = 1;
        d->Lod.iFGearW[1] = 3.9;
        d->Lod.iDiffW = 3.3;
        d->Lod.rWheelW = 0.316;
        d->vx_l = d->vAbs = 7.7;
        d->aAbs = 0.5;   /* the phase's own end condition holds throughout */
        d->nEng = c.nEng;
        double pressedUntil = -1, inAt = -1, gasMax = 0;
        const double t0 = d->Time;
        for (int i = 0; i < 3000 && d->LearnBlk.Phase == ZORDrv_LPhase_VMAX_BrakeFin; ++i) {
            d->Time += d->dt;
            ZORDrv_LearnProcLod_DecSHift(d);
            if (d->Clutch >= 1)
                pressedUntil = d->Time - t0;
            else if (inAt < 0 && d->Clutch <= 0)
                inAt = d->Time - t0;
            gasMax = std::max(gasMax, d->Gas);
        }
        EXPECT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_G2nEng05);
        EXPECT_NEAR(pressedUntil, c.wait, 0.002);
        EXPECT_NEAR(inAt, c.wait + 0.3, 0.002);
        /* the blip: three times the relative shortfall, at most 0.4; the phase's own 0.1 else */
        EXPECT_NEAR(gasMax, c.ptKind > 1 ? 0.1 : std::clamp(3 * (nGear - c.nEng) / nGear, 0.1, 0.4), 1e-6);
    }
}

TEST_F(LearnLodT, NoShiftBrakeEndGivesFiveSpeedLevels)
{
    phase(ZORDrv_LPhase_VMAX_BrakeFin, 1);
    d->Learn.vMax = 48;
    d->aAbs = 0.5;
    d->LearnBlk.nGears = 1;
    ZORDrv_LearnProcLod_NoDShift(d);
    ASSERT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_G2nEng05);
    EXPECT_EQ(d->LearnBlk.nGears, 5);
    EXPECT_EQ(d->LearnBlk.LearnGear, 1);
    for (int g = 1; g <= 5; ++g) {
        EXPECT_NEAR(d->Learn.vnEng05[g], g * 8.0, 1e-12) << g;
        EXPECT_EQ(d->Learn.axAccMax[g], 1.0);
    }
    /* no power map: the engine-speed limits are not learned */
    EXPECT_EQ(ZORDrv_LearnNEng(d), 1);
}

TEST_F(LearnLodT, NoShiftIdleSpeedWithoutEngineSpeed)
{
    const struct {
        int noEngineSpeed;
        double vIdle;
    } cases[] = {{1, 15 / 3.6}, {0, 1.2}};
    for (const auto& c : cases) {
        log.clear();
        d->ErrState = 0;
        d->LearnBlk.NoEngineSpeed = c.noEngineSpeed;
        phase(ZORDrv_LPhase_IdleFin, 6);
        d->vx_l = d->vAbs = 1.2;
        ZORDrv_LearnProcLod_NoDShift(d);
        EXPECT_NEAR(d->Learn.vIdle, c.vIdle, 1e-12);
        EXPECT_EQ(logged(100, "Engine speed not available -> ZORDrv_LPhase_Idle used approximation"),
                  c.noEngineSpeed == 1);
        EXPECT_EQ(d->ErrState, c.noEngineSpeed ? 200 : 0);
        EXPECT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_Idle_Stand_gpfp);
    }
}

TEST_F(LearnLodT, NoShiftGasReleaseHoldsZeroAfterItsRamp)
{
    phase(ZORDrv_LPhase_G2nEng05_GPS0, 0.0125);
    d->LearnBlk.GasSaved = 0.3;
    d->NewTimeStep = 0;
    ZORDrv_LearnProcLod_NoDShift(d);
    EXPECT_NEAR(d->Gas, 0.15, 1e-9);   /* half-way down the 0.025 s ramp */
    for (double x : {0.025, 0.5, 1.9}) {
        phase(ZORDrv_LPhase_G2nEng05_GPS0, x);
        ZORDrv_LearnProcLod_NoDShift(d);
        EXPECT_EQ(d->Gas, 0.0) << x;
        EXPECT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_G2nEng05_GPS0);
    }
}

TEST_F(LearnLodT, NoShiftCreepReleasesTheGasAtFiveKmh)
{
    phase(ZORDrv_LPhase_Idle, 2);
    d->LearnBlk.GasSaved = 0.5;
    d->vx_l = d->vAbs = 5 / 3.6 + 0.01;
    ZORDrv_LearnProcLod_NoDShift(d);
    EXPECT_NEAR(d->LearnBlk.tPhase, d->Time - 10, 1e-12);
}

} // namespace learn_lod_test


namespace learn_lod_test {

/* The braking characteristic the bench's stop from top speed leaves: the plant's full-pedal
 * deceleration (m 1160 kg; the brake, rolling and drive-line forces `F0`, N, and the air's
 * 0.5 1.2 0.7 v^2) at every bin up to the highest speed the run reached, and no characteristic
 * that failed. A plant whose map was never sampled learned 0 at every speed. */
void expectPlantBraking(const tZORDrvInst* d, const std::vector<DrvLogLine>& log, double F0)
{
    for (const auto& l : log)
        EXPECT_TRUE(l.level < 303 || l.level > 307) << l.level << " " << l.text;
    const auto& M = d->Lod.AccMap;
    int bins = 0;
    for (int i = 0; i < M.nop && M.v[i] <= d->Lod.vMaxReached; ++i, ++bins) {
        const double v = M.v[i], ax = -(F0 + 0.5 * 1.2 * 0.7 * v * v) / 1160;
        EXPECT_NEAR(M.axBrake[i], ax, 0.04 * -ax) << v * 3.6 << " km/h";
    }
    EXPECT_GE(bins, 10);   /* 20 to 110 km/h at least */
}

/* The whole learning run with shifting on the manual-box plant (rear-wheel drive, idle 800 rpm,
 * five gears, mu 1) up to the closing run, which the lateral procedure drives on a course of its
 * own that the bench does not provide: the phase sequence and the learned values against the
 * plant. */
TEST(LearnLodBench, RunWithShiftingLearnsThePlant)
{
    DrvLogCapture log;
    DriverBenchSetup s;
    s.route.kind = 2;
    s.speed = 0;
    s.longitudinal = s.manual = true;
    s.learnLong = true;
    DriverBench b(s);
    tZORDrvInst* d = b.inst();
    std::string seq;
    int32_t last = -1;
    for (int i = 0; i < 800000 && last != ZORDrv_LPhase_CLS && last != ZORDrv_LPhase_FIN; ++i) {
        b.step();
        if (d->LearnBlk.Phase != last) {
            last = d->LearnBlk.Phase;
            seq += std::to_string(last) + " ";
        }
    }
    /* stood at the start: gas free play then the controller's start; one full-throttle pass per
     * gear, the preview runs until they converge, one open-loop pass per gear from G2 */
    EXPECT_TRUE(std::regex_match(seq, std::regex("1 35 10 30 40 45 90 (100 110 120 ){4}100 130 140 200 210 220 230 240 "
                                                 "(300 310 )+400 410 420 500 510 520 560 600 ")))
        << seq;
    const auto& Ln = d->Learn;
    EXPECT_NEAR(Ln.nEngineIdle, 800 * kRpm, 0.01 * 800 * kRpm);
    const double vCreep = 800 * kRpm * 0.3 / (3.84 * 3.58);   /* 1.83 m/s */
    EXPECT_NEAR(Ln.vIdle, vCreep, 0.03 * vCreep);
    /* top speed of the plant in fifth gear: full-load torque 220 - 0.0015 (n - 350)^2 Nm (n in
     * rad/s) through 0.76 x 3.84 on 0.3 m against rolling (0.012 m g) and drag (0.5 1.2 0.7 v^2) */
    double lo = 20, hi = 80;
    for (int k = 0; k < 100; ++k) {
        const double v = 0.5 * (lo + hi), n = v / 0.3 * 0.76 * 3.84;
        const double F = std::max(60.0, 220 - 0.0015 * (n - 350) * (n - 350)) * 0.76 * 3.84 / 0.3;
        (F > 0.012 * 1160 * 9.81 + 0.5 * 1.2 * 0.7 * v * v ? lo : hi) = v;
    }
    EXPECT_NEAR(Ln.vMax, lo, 0.03 * lo);
    EXPECT_EQ(Ln.PT_Kind, 1);   /* rear-wheel drive */
    for (int g = Ln.G2GearNo; g <= 5; ++g)
        EXPECT_NEAR(Ln.ayMax[g], 9.81, 0.981) << g;
    EXPECT_GE(d->Knowl.Lat.tPreview, 0.3);
    EXPECT_LE(d->Knowl.Lat.tPreview, 5.0);
    /* the engine-speed limits as the run's end identifies them from the power map: each gear's
     * lower bound at or below the upper bound of the gear before */
    ASSERT_EQ(ZORDrv_LearnNEng(d), 0);
    for (int k = 1; k <= 5 - 2; ++k)
        EXPECT_LE(Ln.nEngine_MaxSpeedMin[k + 1], Ln.nEngine_MaxSpeedMax[k]) << k;
    /* the clutch is pressed in the stop: 4000 Nm on 0.3 m and rolling */
    expectPlantBraking(d, log.lines(), 4000 / 0.3 + 0.012 * 1160 * 9.81);
}

} // namespace learn_lod_test

namespace learn_lod_test {

/* The whole learning run without shifting on the plant with one fixed ratio and an idling engine
 * (900 rpm; the bench's learning set-up starts from 800 rpm), up to the closing run: the phase
 * sequence, the learned idle and top speed, the five speed levels and the driven axle. */
TEST(LearnLodBench, RunWithoutShiftingLearnsThePlant)
{
    DrvLogCapture log;
    DriverBenchSetup s;
    s.route.kind = 2;
    s.speed = 0;
    s.longitudinal = true;
    s.idleRpm = 900;
    s.learnLong = true;
    DriverBench b(s);
    tZORDrvInst* d = b.inst();
    ASSERT_EQ(d->DecShiftOn, 0);
    std::string seq;
    int32_t last = -1;
    for (int i = 0; i < 800000 && last != ZORDrv_LPhase_CLS && last != ZORDrv_LPhase_FIN; ++i) {
        b.step();
        if (d->LearnBlk.Phase != last) {
            last = d->LearnBlk.Phase;
            seq += std::to_string(last) + " ";
        }
    }
    EXPECT_TRUE(std::regex_match(seq, std::regex("1 30 35 45 90 100 130 140 200 210 220 230 240 (300 310 )+400 410 "
                                                 "500 510 520 560 600 ")))
        << seq;
    const auto& Ln = d->Learn;
    EXPECT_NEAR(Ln.nEngineIdle, 900 * kRpm, 0.01 * 900 * kRpm);
    /* the plant: overall ratio 5 on 0.3078 m, full-load torque 220 - 0.0015 (n - 350)^2 Nm (at
     * least 60), creep torque 30 (1 - n/idle) Nm, rolling 0.012 m g and drag 0.5 1.2 0.7 v^2 */
    const double k = 5 / 0.3078, m = 1160, idle = 900 * kRpm;
    auto resist = [&](double v) { return 0.012 * m * 9.81 + 0.5 * 1.2 * 0.7 * v * v; };
    auto bisect = [](auto drives, double lo, double hi) {
        for (int i = 0; i < 100; ++i) {
            const double v = 0.5 * (lo + hi);
            (drives(v) ? lo : hi) = v;
        }
        return lo;
    };
    const double vTop = bisect([&](double v) {
        return std::max(60.0, 220 - 0.0015 * (v * k - 350) * (v * k - 350)) * k > resist(v);
    }, 10, 80);
    const double vCreep = bisect([&](double v) { return 30 * (1 - v * k / idle) * k > resist(v); }, 0, idle / k);
    EXPECT_NEAR(Ln.vMax, vTop, 0.03 * vTop);
    /* the idle speed is the speed 5 s into the roll-out after the creep to 5 km/h: on its way
     * up to the creep speed */
    EXPECT_GT(Ln.vIdle, 1.388889);
    EXPECT_LT(Ln.vIdle, vCreep);
    EXPECT_EQ(Ln.PT_Kind, 1);   /* rear-wheel drive */
    /* five speed levels at 1/6 to 5/6 of the top speed; above 100 km/h the G2 speed at 0.75 of
     * the engine range is 0.4 of it */
    EXPECT_EQ(d->LearnBlk.nGears, 5);
    for (int g = 1; g <= 5; ++g) {
        EXPECT_NEAR(Ln.vnEng05[g], g * Ln.vMax / 6, 1e-6 * Ln.vMax) << g;
        EXPECT_NEAR(Ln.ayMax[g], 9.81, 0.981) << g;
    }
    ASSERT_GT(Ln.vMax, 27.78);
    EXPECT_NEAR(Ln.vG2nEng075, 0.4 * Ln.vMax, 1e-9);
    /* no power map without shifting */
    EXPECT_EQ(ZORDrv_LearnNEng(d), 1);
    /* 4000 Nm on 0.3078 m, rolling and the closed throttle's 15 Nm through the ratio 5 */
    expectPlantBraking(d, log.lines(), 4000 / 0.3078 + 0.012 * m * 9.81 + 15 * k);
}

} // namespace learn_lod_test
