/* The lateral learning procedure and the critical situations of the open-loop runs, on the driver
 * bench with the learn phases set directly: the open-loop ramp against the plant's limit, the end
 * of the capture when the tyres slide, the mirrored manoeuvres, the steer-back's reference and
 * reduction, the evaluation of the steering step, the closing laps, the torque amplification, and
 * the detection, stabilisation and restart of a critical situation. */
#include "driver/learn/ZORDrvLearn.h"
#include "driver/learn/learnInt.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvThread.h"
#include "driver/lib/tests/DrvLogCapture.h"
#include "driver/tests/DriverBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace learn_lat_test {

constexpr double kG = 9.81, kRpm = 0.104719755, kDeg = 0.017453292;

bool logged(const DrvLogCapture& log, int level, const std::string& prefix)
{
    for (const auto& l : log.lines())
        if (l.level == level && l.text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

/* The bench on a straight at 20 m/s, the lateral procedure in phase 410 of gear 3 with the
 * open-loop ramp started at t = 0. */
struct OlsBench {
    DriverBench b;
    tZORDrvInst* d;
    explicit OlsBench(double mu, double amp, int side = 1, int vclass = 0, bool staticLoads = false)
        : b(setup(mu, vclass, staticLoads)), d(b.inst())
    {
        auto& B = d->LearnBlk;
        B.Phase = ZORDrv_LPhase_OLS_VConst;
        B.SubPhase = 2;
        B.SteerBackState = 99;
        B.LearnGear = 3;
        B.tOLS = 0;
        B.OLS_StWhlAMax = amp;
        d->OLSRampTime = 12.5;
        d->Learn.WeakSide = side;
    }
    static DriverBenchSetup setup(double mu, int vclass, bool staticLoads)
    {
        DriverBenchSetup s;
        s.vehicleClass = vclass;
        s.staticLoads = staticLoads;
        s.route.kind = 2;
        s.speed = 20;
        s.mu = mu;
        s.learnLat = true;
        return s;
    }
};

TEST(LearnLatOls, RampFindsThePlantsLateralLimit)
{
    OlsBench o(0.8, 3.0);
    double tEnd = -1;
    for (int i = 0; i < 16000 && tEnd < 0; ++i) {
        o.b.step();
        if (o.d->LearnBlk.tOLS != 0)
            tEnd = o.b.time();
    }
    ASSERT_GT(tEnd, 0) << "the ramp never ended";
    EXPECT_NEAR(o.d->Learn.ayMax[3], 0.8 * kG, 0.1 * 0.8 * kG);
    EXPECT_LT(tEnd, 12.5);   /* ended before the ramp's full length */
    EXPECT_GT(o.d->Learn.StWhlA_ayMax[3], 0.17);
    /* the hold: the angle stays at the amplitude reached */
    o.b.run(0.1);
    EXPECT_NEAR(o.d->Steer.Ang, o.d->Learn.StWhlA_ayMax[3], 1e-9);
    EXPECT_GT(o.d->Knowl.Lat.LimitSideSlip, 0.3);   /* 1.5 x the front slip angle at the limit */
}

TEST(LearnLatOls, SmallAnglesNeverCaptureAndPhase420StoresTheNextGear)
{
    OlsBench o(0.8, 3.0);
    o.d->LearnBlk.Phase = ZORDrv_LPhase_OLS_VMax;
    /* 10 degrees of the 3 rad ramp are reached after about 1.5 s */
    o.b.run(1.0);
    EXPECT_EQ(o.d->Learn.ayMax[4], 0);
    EXPECT_EQ(o.d->LearnBlk.tMarkSteer, o.b.time());
    o.b.run(4.0);
    EXPECT_GT(o.d->Learn.ayMax[4], 1);
    EXPECT_GT(o.d->Learn.StWhlA_ayMax[4], 0.17);
    EXPECT_EQ(o.d->Learn.ayMax[3], 0);
    EXPECT_EQ(o.d->Learn.StWhlA_ayMax[3], 0);
}

TEST(LearnLatOls, TruckWithALiftingWheelEndsTheRampAtOnce)
{
    /* enough grip to unload the inner wheels of the bench's plant */
    OlsBench o(1.6, 3.0, 1, 1);
    double tLift = -1, tEnd = -1;
    for (int i = 0; i < 16000 && tEnd < 0; ++i) {
        o.b.step();
        if (tLift < 0 && std::min(o.b.fz[0], o.b.fz[2]) < 100)
            tLift = o.b.time();
        if (o.d->LearnBlk.tOLS != 0)
            tEnd = o.b.time();
    }
    ASSERT_GT(tLift, 0);
    ASSERT_GT(tEnd, 0);
    EXPECT_NEAR(tEnd, tLift, 0.0015);   /* the step that sees the light wheel */
}

TEST(LearnLatOls, SlidingTyresStopTheCaptureAndEndTheRamp)
{
    /* a grip the ramp never reaches: the side-slip angles pass 25 degrees while ay still grows
     * (on wheel loads that stay: the inner wheels of so much grip would lift first, and a lifted
     * pair is a lost car whose measurements are not learned) */
    OlsBench o(3.0, 6.0, 1, 0, true);
    const double ayAtSlide = 0.4363323 / DriverBench::kAlphaGain;   /* demanded ay of 25 degrees */
    double tLastMax = -1, best = 0, tEnd = -1;
    for (int i = 0; i < 16000 && tEnd < 0; ++i) {
        o.b.step();
        if (o.d->Learn.ayMax[3] > best) {
            best = o.d->Learn.ayMax[3];
            tLastMax = o.b.time();
        }
        if (o.d->LearnBlk.tOLS != 0)
            tEnd = o.b.time();
    }
    ASSERT_GT(tEnd, 0);
    EXPECT_NEAR(best, ayAtSlide, 0.5);
    EXPECT_LT(best, 3.0 * kG);
    EXPECT_NEAR(tEnd - tLastMax, 1.5, 0.01);
}

TEST(LearnLatOls, WeakSideMirrorsAndTheDecayKeepsTheSign)
{
    OlsBench right(0.8, 3.0, -1), left(0.8, 3.0, 1);
    right.b.run(3);
    left.b.run(3);
    EXPECT_GT(left.d->Steer.Ang, 0.1);
    EXPECT_DOUBLE_EQ(right.d->Steer.Ang, -left.d->Steer.Ang);
    EXPECT_LT(right.b.ay, -1);
    /* the run ended: the angle decays from its committed value with its sign */
    right.d->LearnBlk.SubPhase = 3;
    const double a0 = right.d->Steer.Ang;
    right.b.step();
    EXPECT_NEAR(right.d->Steer.Ang, a0 * (1 - 0.5 * 0.001), 1e-12);
    right.b.run(1);
    EXPECT_LT(right.d->Steer.Ang, 0);
}

struct LearnLatT : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        d = ZORDrv_New();
        d->dt = 0.001;
        d->dtInv = 1000;
        d->NewTimeStep = 1;
        d->Learn.WeakSide = 1;
    }
    void TearDown() override { ZORDrv_Finish(d); }
};

TEST_F(LearnLatT, SteerBackReplacesAMissingReference)
{
    d->Time = 7.25;
    d->LearnBlk.LearnGear = 4;
    d->LearnBlk.SteerBackState = 0;
    d->Learn.MinimizeYFlag = 1;
    d->sinYaw = 0.5;   /* heading away from the line */
    ZORDrv_SteerBackToX(d, 0.3);
    EXPECT_EQ(d->LearnBlk.OLS_ayMax, 10);
    EXPECT_TRUE(logged(log, 200, "OLS_ayMax = 0 changed to 10 (t = 7.250000, Gear = 4)\n"));
    EXPECT_TRUE(logged(log, 10, "Function: ZORDrv_SteerBackToX"));
    EXPECT_EQ(d->ErrState, 200);
    EXPECT_EQ(d->LearnBlk.SteerBackState, 1);
    EXPECT_EQ(d->LearnBlk.SteerBackAmp, 0.3);
}

TEST_F(LearnLatT, SteerBackRunsInHoldsAndOut)
{
    auto& B = d->LearnBlk;
    d->Learn.ayMax[0] = 8;
    d->Learn.MinimizeYFlag = 1;
    d->sinYaw = 0.5;   /* 30 degrees away from the line */
    auto run = [&](double seconds) {
        const int n = (int)std::lround(seconds / d->dt);
        for (int i = 0; i < n; ++i) {
            d->Time += d->dt;
            ZORDrv_SteerBackToX(d, 0);
        }
    };
    d->Time = 10;
    ZORDrv_SteerBackToX(d, 0.4);
    EXPECT_EQ(B.SteerBackState, 1);
    run(2);
    EXPECT_NEAR(d->Steer.Ang, 0.2, 1e-3);   /* half-way up the 4 s ramp */
    run(2.01);
    EXPECT_EQ(B.SteerBackState, 2);
    run(50);
    EXPECT_EQ(B.SteerBackState, 2);         /* still heading away: held */
    EXPECT_NEAR(d->Steer.Ang, 0.4, 1e-12);
    d->sinYaw = 0.1;                        /* within 10 degrees */
    run(0.002);
    EXPECT_EQ(B.SteerBackState, 3);
    run(1.0);
    EXPECT_NEAR(d->Steer.Ang, 0.2, 1e-2);   /* half-way out of the 2 s ramp */
    run(1.1);
    EXPECT_EQ(B.SteerBackState, 4);
    EXPECT_EQ(d->Steer.Ang, 0);
    run(5.1);
    EXPECT_EQ(B.SteerBackState, 99);
    /* already heading back, or no minimising of the offset: finished at once */
    for (auto [sinYaw, flag] : {std::pair{0.2, 1}, std::pair{0.5, 0}}) {
        d->sinYaw = sinYaw;
        d->Learn.MinimizeYFlag = flag;
        B.SteerBackState = 0;
        ZORDrv_SteerBackToX(d, 0.4);
        EXPECT_EQ(B.SteerBackState, 99) << sinYaw;
    }
}

TEST_F(LearnLatT, SteerBackFactorAtTheLateralLimit)
{
    auto& B = d->LearnBlk;
    d->Learn.ayMax[0] = 8;
    d->Learn.MinimizeYFlag = 1;
    d->sinYaw = 0.5;
    ZORDrv_SteerBackToX(d, 0.3);   /* start: the reference is the gear's limit */
    const struct { double ay, fac; } cases[] = {{0.3 * 8, 1.0}, {0.725 * 8, 0.1}, {0.95 * 8, 0.1}, {0.6 * 8, 0.6}};
    for (const auto& c : cases) {
        ZORDrv_Filt2Set(&B.SteerBackFilt, 1);
        B.SteerBackFac = 1;
        d->ay_l = -c.ay;
        for (int i = 0; i < 20000; ++i) {
            d->Time += d->dt;
            ZORDrv_SteerBackToX(d, 0);
        }
        EXPECT_NEAR(B.SteerBackFac, c.fac, 1e-3) << c.ay;
    }
}

TEST_F(LearnLatT, EvaluationOfTheSteeringStep)
{
    struct Case {
        double tYawRateMax, tYawProW, tPreDynW, dtMax;
        double tPreview, tYawPro, tPreDyn;
        const char* msg;
        int level;
    };
    const Case cases[] = {
        {0.1, 0.1, 0.1, 0.005, 0.3, 0.1, 0.1, "Learnprocedure: problems with identification of Knowl.LatDyn.tPreview (1)", 100},
        {3.4, 0.1, 0.1, 0.005, 3.5, 0.1, 0.1, "Learnprocedure: problems with identification of Knowl.LatDyn.tPreview (2)", 100},
        {0.5, 0.3, 0.1, 0.005, 0.8, 0.2, 0.1, "Learnprocedure: problems with identification of Knowl.LatDyn.tYawPro (2)", 100},
        {0.5, 0.1, 0.3, 0.005, 0.6, 0.1, 0.25, "Learnprocedure: problems with identification of Knowl.LatDyn.tPreDyn (2)", 100},
        {0.5, 0.1, 0.1, 0.02, 0.6, 0.1, 0.1, "Learnprocedure: problems with identification of Knowl.LatDyn.tPreDyn and .tYawPro", 200},
        {0.5, 0.1, 0.1, 0.01, 0.6, 0.1, 0.1, nullptr, 0},
    };
    for (const Case& c : cases) {
        log.clear();
        d->ErrState = 0;
        d->ThState[ZORDrv_Job_GENSDC_Straight] = 0;
        auto& B = d->LearnBlk;
        B.tYawRateMax = c.tYawRateMax;
        d->tYawProW = c.tYawProW;
        d->tPreDynW = c.tPreDynW;
        B.dtMax = c.dtMax;
        ZORDrv_LearnLatEvaluate(d);
        EXPECT_NEAR(d->Lad.tPreview, c.tPreview, 1e-12);
        EXPECT_NEAR(d->Knowl.Lat.tPreview, c.tPreview, 1e-12);
        EXPECT_NEAR(d->Knowl.Lat.tYawPro, c.tYawPro, 1e-12);
        EXPECT_NEAR(d->Knowl.Lat.tPreDyn, c.tPreDyn, 1e-12);
        if (c.msg != nullptr) {
            EXPECT_TRUE(logged(log, c.level, c.msg)) << c.msg;
            EXPECT_TRUE(logged(log, 10, "Function: ZORDrv_LearnProcLat, Phase: ZORDrv_LPhase_tyawpro"));
            EXPECT_EQ(d->ErrState, 100);
        } else {
            EXPECT_TRUE(log.lines().empty());
            EXPECT_EQ(d->ErrState, 0);
        }
        EXPECT_EQ(B.TyawStep, 6);
        EXPECT_EQ(B.dtMax, -99);
        EXPECT_EQ(d->ThState[ZORDrv_Job_GENSDC_Straight], 2);   /* the check's straight, built at once */
        EXPECT_EQ(d->SDC.n, 250);
    }
}

TEST_F(LearnLatT, ClosingLapsLengthenThePreviewUpTo5s)
{
    auto& B = d->LearnBlk;
    d->vAbs = 30;   /* threshold 0.12 m */
    const struct { double dy, t0, t1; } cases[] = {{0.11, 1.0, 1.025}, {0.13, 1.0, 1.0}, {0.0, 4.95, 5.0}, {0.05, 2.0, 2.07}};
    for (const auto& c : cases) {
        B.nPreviewRuns = B.ConvCount = B.AdaptEvent = 0;
        d->Lad.tPreview = c.t0;
        B.dyMax = c.dy;
        EXPECT_EQ(ZORDrv_LearnLatLapEnd(d), 0);
        EXPECT_NEAR(d->Lad.tPreview, c.t1, 1e-12) << c.dy;
        EXPECT_EQ(B.dyMax, 0);
    }
}

TEST_F(LearnLatT, ClosingLapsEndAfter21LapsOrTwoQuietOnes)
{
    auto& B = d->LearnBlk;
    B.Phase = ZORDrv_LPhase_CLS;
    d->vAbs = 30;
    d->Lad.tPreview = 1;
    int laps = 0;
    while (laps < 30 && B.Phase == ZORDrv_LPhase_CLS) {
        B.dyMax = 0;   /* every lap lengthens */
        ZORDrv_LearnLatLapEnd(d);
        ++laps;
    }
    EXPECT_EQ(laps, 21);
    EXPECT_EQ(B.Phase, ZORDrv_LPhase_FIN);
    EXPECT_LE(d->Lad.tPreview, 5.0);

    B.Phase = ZORDrv_LPhase_CLS;
    B.nPreviewRuns = B.ConvCount = 0;
    B.AdaptEvent = 1;
    B.dyMax = 0;
    EXPECT_EQ(ZORDrv_LearnLatLapEnd(d), 0);   /* lengthened */
    B.dyMax = 1;
    EXPECT_EQ(ZORDrv_LearnLatLapEnd(d), 0);   /* first quiet lap */
    B.dyMax = 1;
    EXPECT_EQ(ZORDrv_LearnLatLapEnd(d), 1);   /* second: the run ends */
    EXPECT_EQ(B.nPreviewRuns, 3);
    EXPECT_EQ(B.SubPhase, 0);
}

TEST_F(LearnLatT, TorqueAmplificationGrowsTo101ThenQuarters)
{
    auto& W = d->Lad.StWhlTorqueAmplifyW;
    auto& B = d->LearnBlk;
    B.sLearnEnd = 1e9;
    W = 1;
    B.hfs = 0;
    int calls = 0;
    while (ZORDrv_LearnLatTorqueAmp(d) == 0 && calls < 200)
        ++calls;
    EXPECT_EQ(calls, 99);   /* 2 .. 100, then 101 */
    EXPECT_DOUBLE_EQ(W, 25.25);
    EXPECT_TRUE(logged(log, 10, "Steering torque amplification identified (hfs = 0, StWhlTorqueAmplify = 25.25)."));
    EXPECT_EQ(d->ErrState, 200);
    /* high-frequency steering below 1.1 halves it */
    W = 1;
    B.hfs = 0.3;
    EXPECT_EQ(ZORDrv_LearnLatTorqueAmp(d), 0);
    EXPECT_DOUBLE_EQ(W, 0.5);
    EXPECT_EQ(ZORDrv_LearnLatTorqueAmp(d), 0);
    EXPECT_DOUBLE_EQ(W, 0.25);
}

TEST_F(LearnLatT, DynCheckRaisesTheAmplificationOnceASecond)
{
    DriverBenchSetup s;
    s.route.kind = 2;
    s.learnLat = true;
    DriverBench b(s);
    tZORDrvInst* i = b.inst();
    i->Lat.SteerByTorque = 1;
    i->LearnBlk.Phase = ZORDrv_LPhase_tdynCheck;
    i->LearnBlk.sLearnEnd = 1e9;
    i->Lad.StWhlTorqueAmplifyW = 1;
    b.run(3.5);
    EXPECT_DOUBLE_EQ(i->Lad.StWhlTorqueAmplifyW, 4);
}

TEST_F(LearnLatT, UnknownSteeringStepIsReported)
{
    d->LearnBlk.Phase = ZORDrv_LPhase_tyawpro;
    d->LearnBlk.SubPhase = 2;
    d->LearnBlk.TyawStep = 42;
    d->Steer.Ang = 0.3;
    ZORDrv_LearnProcLat(d);
    EXPECT_EQ(d->Steer.Ang, 0);
    EXPECT_TRUE(logged(log, 100, "Learnprocedure: problems with manoever definition!!!"));
    EXPECT_EQ(d->ErrState, 200);
}

TEST_F(LearnLatT, AngleStepMeasuresTheYawResponse)
{
    /* a first-order yaw response to the steering, after a dead time of 30 ms */
    auto& B = d->LearnBlk;
    B.Phase = ZORDrv_LPhase_tyawpro;
    B.SubPhase = 2;
    B.StWhlStepAmp = 1.0;
    B.tOLS = 0;
    B.dtMax = 0;
    /* left by an earlier step: the angle step starts its own references */
    B.PreDynRateMax = 99;
    B.YawRateRef = 5;
    double r = 0, rPrev = 0;
    double hist[64] = {};
    for (int k = 0; k < 5000 && B.TyawStep < 3; ++k) {
        d->Time = d->TimeAcc = (k + 1) * 0.001;
        for (int j = 63; j > 0; --j)
            hist[j] = hist[j - 1];
        hist[0] = d->Steer.Ang;
        rPrev = r;
        r += (0.3 * hist[30] - r) * 0.001 / 0.1;
        d->YawRate = r;
        d->YawAcc = (r - rPrev) / 0.001;
        d->ay_l = 20 * r;
        ZORDrv_LearnProcLat(d);
    }
    EXPECT_EQ(B.TyawStep, 3);
    EXPECT_GT(B.YawRateMaxS, 0.1);
    EXPECT_EQ(B.dtMax, 0.001);
    /* the yaw acceleration peaks after the dead time and the steering ramp's middle */
    EXPECT_GT(d->Knowl.Lat.tYawPro, 0.0);
    EXPECT_LT(d->Knowl.Lat.tYawPro, 0.3);
    EXPECT_GT(d->tPreDynW, 0.03);
    EXPECT_LT(B.PreDynRateMax, 99);
}

/* ---- Critical situations ---- */

struct CritBench : ::testing::Test {
    DrvLogCapture log;
    DriverBench b{setup()};
    tZORDrvInst* d = b.inst();
    static DriverBenchSetup setup()
    {
        DriverBenchSetup s;
        s.route.kind = 2;
        s.speed = 20;
        s.longitudinal = true;
        return s;
    }
    void SetUp() override
    {
        auto& B = d->LearnBlk;
        B.Phase = ZORDrv_LPhase_OLS_VConst;
        B.SubPhase = 2;
        B.LearnGear = 3;
        B.nGears = 5;
        d->Learn.ayMax[3] = 5;
        for (int g = 1; g <= 5; ++g)
            d->Learn.vnEng05[g] = 4.0 * g;
        d->Learn.nEngineIdle = 800 * kRpm;
        d->Learn.nEngineMax = 6000 * kRpm;
        ZORDrv_LearnNEngFractions(d);
    }
    /* One call with the heading-frame accelerations an (normal) and ak (yaw rate x speed). */
    void call(double an, double ak, double beta, double roll, double fzL, double fzR)
    {
        b.prepare();
        d->ayG = an;
        d->axG = 0;
        d->YawRate = ak / d->vxG;
        d->SideSlip = beta;
        d->RollVhcl = roll;
        d->Fz[0] = d->Fz[2] = fzL / 2;
        d->Fz[1] = d->Fz[3] = fzR / 2;
        ZORDrv_LearnProcCritSit(d);
        b.move();
    }
};

TEST_F(CritBench, DetectionTable)
{
    const struct { const char* what; double an, ak, beta, roll, fzL, fzR; int flag; } cases[] = {
        {"slide", 12, 6, 0.1, 0, 5000, 5000, 1},
        {"opposite signs", 12, -6, 0.1, 0, 5000, 5000, 0},
        {"small side slip", 12, 6, 0.05, 0, 5000, 5000, 0},
        {"within the limit", 8, 6, 0.1, 0, 5000, 5000, 0},
        {"roll 30 deg", 0.5, 0.5, 0, 30 * kDeg, 5000, 5000, 1},
        {"left wheels lift", 3, 3, 0, 0, 60, 9000, 1},
        {"right wheels lift", -3, -3, 0, 0, 9000, 60, 1},
        {"outer wheels light", -3, -3, 0, 0, 60, 9000, 0},
        {"no load test below 1 m/s2", 0.9, 0.9, 0, 0, 0, 0, 0},
        {"no load test above -1 m/s2", -0.9, -0.9, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        d->LearnBlk.KritFlag = 0;
        d->LearnBlk.Phase = ZORDrv_LPhase_OLS_VConst;
        d->ErrState = 0;
        /* each case a situation of its own for the watch */
        d->LearnBlk.CritWatch = 0;
        d->LearnBlk.tCritEnd = 0;
        d->LearnBlk.CritWarnPhase = 0;
        call(c.an, c.ak, c.beta, c.roll, c.fzL, c.fzR);
        EXPECT_EQ(d->LearnBlk.KritFlag, c.flag) << c.what;
        EXPECT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_OLS_VConst) << c.what;
        /* the slides, rolls and lifting pairs are lost cars, and the watch reports them */
        EXPECT_EQ(d->ErrState, c.flag ? 200 : 0) << c.what;
    }
}

TEST_F(CritBench, RollingBackwardsHoldsTheBrakeNearAQuarter)
{
    auto& B = d->LearnBlk;
    B.KritFlag = 2;
    double brake = 0;
    for (int i = 0; i < 100; ++i) {
        b.prepare();
        B.tPhase = b.time() - 20;   /* after the acceleration command, before 25.5 s */
        d->DrvDir = -1;
        d->vAbs = 1;
        d->Brake = brake;
        ZORDrv_LearnProcCritSit(d);
        EXPECT_NEAR(d->Brake, std::min(0.25, brake + 0.01), 1e-12) << i;
        brake = d->Brake;
    }
    EXPECT_EQ(brake, 0.25);
}

TEST_F(CritBench, TooSlowOrStallingStartsTheHandling)
{
    d->OperatingMode = 1001;
    d->Learn.vnEng05[3] = 50;   /* 20 m/s is below half of it */
    call(0, 0, 0, 0, 5000, 5000);
    EXPECT_EQ(d->LearnBlk.KritFlag, 1);
    EXPECT_TRUE(logged(log, 10, "ZORDrv_LearnProcCritSit (t="));
    d->LearnBlk.KritFlag = 0;
    d->Learn.vnEng05[3] = 12;
    d->Learn.nEngineIdle = 400;   /* the engine turns below 1.1 x idle */
    call(0, 0, 0, 0, 5000, 5000);
    EXPECT_EQ(d->LearnBlk.KritFlag, 1);
    d->LearnBlk.KritFlag = 0;
    d->PowertrainKind = 2;   /* no engine speed: no stall test */
    call(0, 0, 0, 0, 5000, 5000);
    EXPECT_EQ(d->LearnBlk.KritFlag, 0);
}

TEST_F(CritBench, RollBeyond45DegEndsTheRun)
{
    call(0.5, 0.5, 0, 46.5 * kDeg, 5000, 5000);
    EXPECT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_FIN);
    EXPECT_TRUE(logged(log, 400, "LearnProc (t="));
    const std::string head = "roll angle > 45deg (", tail = ")): procedure will be stopped -> ZORDrv_LPhase_FIN\n";
    double deg = 0;
    for (const auto& l : log.lines()) {
        const auto p = l.text.find(head);
        if (l.level == 400 && p != std::string::npos && l.text.size() > tail.size()
            && l.text.compare(l.text.size() - tail.size(), tail.size(), tail) == 0)
            deg = std::stod(l.text.substr(p + head.size()));
    }
    EXPECT_NEAR(deg, 46.5, 1e-4);
    EXPECT_EQ(d->ErrState, 400);
    ZORDrv_ErrRaise(d, 328);   /* the final phase's success code */
    EXPECT_EQ(d->ErrState, 400);
    /* also in the middle of a restart */
    d->LearnBlk.Phase = ZORDrv_LPhase_OLS_VConst;
    d->LearnBlk.KritFlag = 2;
    d->LearnBlk.tPhase = b.time() - 5;
    call(0, 0, 0, -50 * kDeg, 5000, 5000);
    EXPECT_EQ(d->LearnBlk.Phase, ZORDrv_LPhase_FIN);
}

TEST_F(CritBench, StableCarRestartsThenHandsBack)
{
    auto& B = d->LearnBlk;
    call(12, 6, 0.1, 0, 5000, 5000);
    ASSERT_EQ(B.KritFlag, 1);
    /* clutch open and gas released, then stable: steering 0 and no lateral acceleration */
    for (int i = 0; i < 300 && B.KritFlag == 1; ++i)
        call(0, 0, 0, 0, 5000, 5000);
    ASSERT_EQ(B.KritFlag, 2);
    EXPECT_EQ(d->Clutch, 1);
    EXPECT_NEAR(b.time() - B.tPhase, 2, 1e-9);
    EXPECT_GT(b.time(), 0.2);
    for (int g = 1; g <= 5; ++g) {
        EXPECT_DOUBLE_EQ(d->nEngMin[g], B.nEng0125);
        EXPECT_DOUBLE_EQ(d->nEngMax[g], B.nEng075);
    }
    /* at the run's speed again, steady: the restart hands back with SubPhase 3 */
    B.tPhase = b.time() - 20;
    B.Task.vAtVehicle = 15;
    B.SteerBackState = 99;
    d->Learn.StWhlA_ayMax[2] = 2.5;
    b.prepare();
    d->ax_l = 0;
    ZORDrv_LearnProcCritSit(d);
    EXPECT_EQ(B.KritFlag, 0);
    EXPECT_EQ(B.SubPhase, 3);
    EXPECT_EQ(d->Lod.ControlMode, 0);
    EXPECT_DOUBLE_EQ(B.OLS_StWhlAMax, 2.5);
}

TEST_F(CritBench, RestartBrakesDownToTheLowestGear)
{
    auto& B = d->LearnBlk;
    B.KritFlag = 2;
    B.ClutchKrit = 1;
    B.tPhase = b.time() - 2;
    call(0, 0, 0, 0, 5000, 5000);
    /* at 20 m/s the highest gear below the speed is 4 (16 m/s): braking starts */
    EXPECT_EQ(d->GearNoTrg, 4);
    EXPECT_EQ(d->Clutch, 1);
    double vMin = b.v;
    for (int i = 0; i < 3000; ++i) {
        call(0, 0, 0, 0, 5000, 5000);
        vMin = std::min(vMin, b.v);
    }
    /* the restart gear follows the speed down, so the brake holds until the speed of gear 1;
     * then it is released into the acceleration command */
    EXPECT_LT(vMin, 4);
    EXPECT_GT(vMin, 0);
    EXPECT_EQ(d->Lod.ControlMode, 1);
}

} // namespace

namespace learn_lat_test {

/* The frame's course-driving task and acceleration command, on the longitudinal bench. */
TEST_F(CritBench, TaskDrivingWaitsForTheEndAndTheProfileJob)
{
    auto& B = d->LearnBlk;
    B.Task.Kind = 4;
    B.SubPhase = 0;
    b.prepare();
    EXPECT_EQ(ZORDrv_LearnDriveTask(d), 0);
    EXPECT_EQ(d->Lod.ControlMode, 0);
    B.SubPhase = 1;
    d->ThState[ZORDrv_Job_AnaFGenSpSDV] = 1;
    EXPECT_EQ(ZORDrv_LearnDriveTask(d), 0);   /* the profile job still runs */
    d->ThState[ZORDrv_Job_AnaFGenSpSDV] = 2;
    d->NewTimeStep = 0;
    EXPECT_EQ(ZORDrv_LearnDriveTask(d), 0);   /* no take-over on a repeated step */
    d->NewTimeStep = 1;
    EXPECT_EQ(ZORDrv_LearnDriveTask(d), 1);
    EXPECT_EQ(d->ThState[ZORDrv_Job_AnaFGenSpSDV], 0);
    B.Task.Kind = 2;
    EXPECT_EQ(ZORDrv_LearnDriveTask(d), 1);

    ZORDrv_LearnAccCmd(d, 5, 1.5, 6, 0);
    EXPECT_EQ(d->Lod.ControlMode, 1);
    EXPECT_EQ(d->Lod.AxCmdT1, 5);
    EXPECT_EQ(d->Lod.AxCmdAx1, 1.5);
    EXPECT_EQ(d->Lod.AxCmdT2, 6);
    EXPECT_EQ(d->Lod.AxCmdAx2, 0);
}

} // namespace learn_lat_test

namespace learn_lat_test {

/* The end of the steering step on the bench: evaluation, the check's straight built by the course
 * jobs and the restart on it. */
TEST(LearnLatCourse, SteeringStepHandsOverToTheGeneratedStraight)
{
    DrvLogCapture log;
    DriverBenchSetup s;
    s.route.kind = 2;
    s.learnLat = true;
    DriverBench b(s);
    tZORDrvInst* d = b.inst();
    auto& B = d->LearnBlk;
    d->Learn.WeakSide = 1;
    d->tYawProW = 0.05;
    d->tPreDynW = 0.1;
    B.tYawRateMax = 0.6;
    B.Phase = ZORDrv_LPhase_tyawpro;
    B.SubPhase = 2;
    B.TyawStep = 3;
    B.tOLS = -5;
    d->RoadAvail = 1;        /* the course construction works on the generated points */
    d->sLearn = d->sRoad;    /* the longitudinal procedure's travelled distance */
    for (int i = 0; i < 100 && B.SubPhase != 1; ++i)
        b.step();
    ASSERT_EQ(B.SubPhase, 1);
    EXPECT_EQ(B.TyawStep, 6);
    EXPECT_NEAR(d->Knowl.Lat.tPreview, 0.65, 1e-12);
    EXPECT_EQ(d->Lad.ControlMode, 0);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GENSDC_Straight], 0);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDC], 0);
    EXPECT_EQ(d->SDC.n, 250);

    /* the straight starts at the car, one degree to the weak side */
    EXPECT_NEAR(d->SDC.x[0], b.x, 0.1);
    EXPECT_NEAR(std::atan2(d->SDC.y[249] - d->SDC.y[0], d->SDC.x[249] - d->SDC.x[0]), 0.017453292, 1e-5);
    EXPECT_NE(d->SplX, nullptr);
    EXPECT_EQ(d->ErrState, 0);
    double x, y, dir;
    int idx = 0;
    ZORDrv_SDCGetPos(d, 45, &x, &y, &dir, &idx);   /* the built course follows the points */
    EXPECT_NEAR(y, 35 * std::sin(0.017453292), 0.01);
    EXPECT_NEAR(dir, 0.017453292, 1e-4);
}

} // namespace learn_lat_test
