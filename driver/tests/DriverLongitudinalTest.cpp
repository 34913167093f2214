/* The longitudinal controller: correlation and remote-control order, speed correction (tolerance
 * band, slip reduction, backward orders, drive cycle), gain adaptation, pedal logic (change-over,
 * acceleration limit, outside pedal limit, sampling period), the step (mode transitions, direct
 * pedal modes, repeated steps), the rally driver, the GG-exponent identification, the learning
 * runs' preview-time adaptation and the closed loop on the driver bench. */
#include "driver/course/tests/SdvTestSetup.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/tests/DrvLogCapture.h"
#include "driver/longitudinal/ZORDrvLod.h"
#include "driver/tests/DriverBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

struct UserSpeed {
    double v = 20, a = 0;
};

void userFunc(void* data, tZORDrvUserLod* rec)
{
    const auto* u = static_cast<const UserSpeed*>(data);
    rec->v = u->v;
    rec->a = u->a;
}

/* One instance with a flat acceleration map (3, -8, 6 m/s^2), the user speed function of
 * ControlMode 2 and the pedal knowledge of the parameter defaults. */
struct LongUnit : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    UserSpeed user;
    void SetUp() override
    {
        d = ZORDrv_New();
        auto& kl = d->Knowl.Long;
        kl.ThrottleAmp = kl.BrakeAmp = 0.4;
        kl.ThrottleVelRelease = kl.ThrottleVelPush = kl.BrakeVelRelease = kl.BrakeVelPush = 10;
        kl.ActuatorAccMax = 1000;
        kl.tPreviewAcc = 1.0;
        kl.tPreviewBra = 0.75;
        d->Long.AccuracyCoef = 1;
        d->Long.SmoothThrottleLimit = 1;
        d->Long.dtAccBrake = 0.001;
        d->Long.dtAccBrakeKind = 1;
        d->vx_l = d->vAbs = 20;
        d->ReCon.ADAS_LD_Coef = -99;
        setTime(0, 0.001);
        sdvFlatMap(d, 3, -8, 6, 40);
        d->Lod.ControlMode = 2;
        d->Lod.ControlModeOld = 2;
        d->Lod.UserLodData = &user;
        d->Lod.UserLodFunc = userFunc;
        ZORDrv_LongDynCommit(d);
    }
    void TearDown() override { ZORDrv_Finish(d); }
    void setTime(double t, double dt)
    {
        d->Time = d->TimeAcc = t;
        d->dt = dt;
        d->dtInv = 1 / dt;
        d->NewTimeStep = 1;
    }
    void next() { setTime(d->Time + d->dt, d->dt); }
    int count(const char* text) const
    {
        int n = 0;
        for (const auto& l : drvLogLines())
            n += l.text.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(LongUnit, ZuordAnswersFromTheSourceAndTheOrder)
{
    /* a ControlMode without a speed source leaves the outputs */
    d->Lod.ControlMode = 1;
    double v = -1, a = -2, dev = -3;
    int hint = 0;
    ZORDrv_LongDynZuord(d, &hint, 1, 50, 20, 1, &v, &a, &dev);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(a, -2);
    EXPECT_EQ(dev, -3);
    EXPECT_EQ(count("Confusion in lod->ControlMode."), 1);
    EXPECT_EQ(d->ErrState, 400);
    /* ControlMode 2 writes the position into the record */
    d->Lod.ControlMode = 2;
    d->sRoad = 40;
    user = {18, 0.5};
    ZORDrv_LongDynZuord(d, &hint, 1, 50, 20, 1, &v, &a, &dev);
    EXPECT_EQ(d->Lod.UserLod.s, 50);
    EXPECT_EQ(d->Lod.UserLod.ds, 10);
    EXPECT_EQ(v, 18);
    EXPECT_EQ(a, 0.5);
    EXPECT_EQ(dev, 2);
}

TEST(LongOrder, DriveMode1CapsTheProfile)
{
    tZORDrvInst* d = ZORDrv_New();
    ASSERT_TRUE(sdvStraight(d, 21, 5.0));
    std::vector<float> s(d->SDC.s, d->SDC.s + d->SDC.n), v(d->SDC.n, 20.0f), w(d->SDC.n, 0.01f);
    d->SDV.Sp = ZORDrv_GenApproxSpline(d->SDC.n, s.data(), v.data(), w.data(), 0);
    d->Lod.ControlMode = 0;
    d->ReCon.DriveMode = 1;
    struct Case {
        double order, vTrg, aTrg;
        int active;
    };
    for (const Case c : {Case{15, 15, 0, 1}, Case{25, 20, 0, 0}}) {
        d->ReCon.Speed = c.order;
        double vt, at, dev;
        int hint = 0;
        ZORDrv_LongDynZuord(d, &hint, 1, 50, 18, 1, &vt, &at, &dev);
        EXPECT_NEAR(vt, c.vTrg, 1e-3) << c.order;
        EXPECT_NEAR(at, c.aTrg, 1e-3) << c.order;
        EXPECT_EQ(d->Lod.SpeedOrderActive, c.active) << c.order;
        EXPECT_NEAR(dev, 18 - c.vTrg, 1e-3);
    }
    ZORDrv_Finish(d);
}

TEST_F(LongUnit, ToleranceBandOffGivesNoCorrection)
{
    d->Long.DevMax = 0.001;
    d->Lod.vTolCorr = 0.3;
    d->Lod.DevTol = 0.2;
    ZORDrv_LongDynSpeedCorr(d);
    EXPECT_EQ(d->Lod.DevTol, 0);
    EXPECT_EQ(d->Lod.vTolCorr, 0);
    EXPECT_EQ(d->Lod.TolFlag, 1);
    EXPECT_EQ(d->Lod.TolState, 0);
}

TEST_F(LongUnit, SlipReductionScalesTheTargetAndLogsOnce)
{
    d->Long.TractionControl = 1;
    d->Lod.Pedal = 0.3;
    d->Lod.tPreviewSpd = 1;
    user.v = 22;   /* 2 m/s to gain: axTrg 2 before the reduction */
    double slipMax = 0, slope;
    ZORDrv_TableEval(d->Lod.TabSlipLong, 20, &slipMax, &slope);
    ASSERT_GT(slipMax, 0);
    struct Case {
        double e, factor;
    };
    for (const Case c : {Case{0.1, 0.98}, Case{6, 0}}) {
        for (double& f : d->Fz)
            f = 3000;
        for (double& s : d->SlipWheel)
            s = slipMax * (1 + c.e);
        for (int i = 0; i < 3; ++i) {
            next();
            d->Lod.vDes = d->Lod.vTrgPre = 22;
            ZORDrv_LongDynSpeedCorr(d);
        }
        const double expected = std::min(2.0, 2 * d->Lod.axAccMax) * c.factor;
        EXPECT_NEAR(d->Lod.axTrg, expected, 0.02 * std::max(1.0, expected)) << c.e;
    }
    EXPECT_EQ(count("Slip reduction (ASR) active"), 1);
    EXPECT_EQ(d->Lod.SlipExcess, 5);
}

TEST_F(LongUnit, BackwardOrdersEndWithoutTarget)
{
    for (int mode : {3, 5}) {
        d->ReCon.DriveMode = mode;
        d->ReCon.Speed = 5;
        d->ReCon.Accel = 1;
        user.v = 25;
        next();
        ZORDrv_LongDynSpeedCorr(d);
        EXPECT_EQ(d->Lod.axTrg, 0) << mode;
    }
}

TEST_F(LongUnit, DriveCycleOffLeavesThePreviewTarget)
{
    d->Long.DriveCycle_Coef = 0;
    d->Long.DriveCycle_Tol = 2;
    d->Lod.vTrgPre = 17.5;
    d->Lod.DevVelPre = 1.25;
    ZORDrv_LongDynSpeedCorr(d);
    EXPECT_EQ(d->Lod.vTrgPre, 17.5);
    EXPECT_EQ(d->Lod.vDriveCycle, 0);
}

TEST_F(LongUnit, GainRawValueDeviationJumpAndDeadTime)
{
    /* a free pedal without speed deviation: max(0.5, |axDev|) * ThrottleAmp */
    d->Lod.axDev = 0.3;
    d->Lod.DevVel = 0;
    d->Lod.Pedal = 0.1;
    d->Lod.PedalLimState = 0;
    ZORDrv_LongDynGain(d);
    EXPECT_NEAR(d->Lod.GainRaw, 0.2, 1e-12);
    /* a jump of the deviation far above its memory keeps the previous gain, at least 0.25 */
    d->Lod.Gain = 0.1;
    d->Lod.axDev = 12;
    next();
    ZORDrv_LongDynGain(d);
    EXPECT_NEAR(d->Lod.GainRaw, 0.25, 1e-12);
    d->Lod.Gain = 0.6;
    ZORDrv_Filt2Set(&d->Lod.fGainDevBase, 0);
    next();
    ZORDrv_LongDynGain(d);
    EXPECT_NEAR(d->Lod.GainRaw, 0.6, 1e-12);
}

TEST_F(LongUnit, EngineDeadTimeHoldsTheGainLow)
{
    d->Knowl.Long.tPreEngDead = 0.3;
    d->Knowl.Long.ThrottleAmp = 2;   /* raw gain 1 without the hold */
    d->Lod.axTrg = 2;
    d->Lod.axDev = -2;
    d->Lod.Pedal = -0.1;
    d->Lod.axAccMax = 3;
    next();
    d->Lod.PedalOld = -0.1;
    ZORDrv_LongDynGain(d);
    double maxHeld = 0, tFree = -1;
    const double t0 = d->Time + d->dt;
    for (int i = 0; i < 600; ++i) {
        next();
        d->Lod.PedalOld = d->Lod.Pedal;
        d->Lod.Pedal = 0.2;   /* the throttle is pressed from t0 on */
        ZORDrv_LongDynGain(d);
        if (d->TimeAcc - t0 < 0.3 - 1e-9)
            maxHeld = std::max(maxHeld, d->Lod.Gain);
        else if (tFree < 0 && d->Lod.EngDTState == 2)
            tFree = d->TimeAcc - t0;
    }
    EXPECT_LE(maxHeld, 0.25 + 1e-12);
    EXPECT_NEAR(tFree, 0.3, 0.0015);
    EXPECT_GT(d->Lod.Gain, 0.5);
}

TEST_F(LongUnit, PedalChangeOverHoldsZero)
{
    d->Long.dtAccBrake = 0.3;
    d->Lod.Gain = 1;
    d->Lod.SmoothFac = 1;
    d->Lod.Pedal = d->Lod.PedalDem = d->Lod.PedalInt = 0.05;
    d->Lod.PedalOld = 0.05;
    ZORDrv_LongDynPedalReset(d, 1);
    /* a large positive deviation drives the pedal from throttle to brake */
    double tChange = -1, tEnd = -1;
    for (int i = 0; i < 1500; ++i) {
        next();
        d->Lod.axDev = 3;
        ZORDrv_Filt2Set(&d->Lod.fGain, 1);
        ZORDrv_LongDynPedal(d);
        if (tChange < 0 && d->Lod.PedalChange == -1)
            tChange = d->Time;
        if (tChange >= 0 && d->Lod.PedalChange == 0 && tEnd < 0)
            tEnd = d->Time;
        if (tChange >= 0 && tEnd < 0) {
            EXPECT_EQ(d->Lod.Pedal, 0) << d->Time;
        }
    }
    ASSERT_GT(tChange, 0);
    EXPECT_NEAR(tEnd - tChange, 0.3, 0.0015);
    EXPECT_LT(d->Lod.Pedal, -0.1);   /* the integrator went on from 0 towards the brake */
}

TEST_F(LongUnit, PedalFollowsAtTheAccelerationLimitWithoutAJump)
{
    d->Knowl.Long.ActuatorAccMax = d->Lod.PedalAccMax = 50;
    d->Lod.Gain = 1;
    double accMax = 0, jump = 0, prevRate = 0;
    for (int i = 0; i < 800; ++i) {
        next();
        d->Lod.axDev = i < 100 ? -30 : 0;   /* a demand that accelerates far too fast, then holds */
        ZORDrv_LongDynPedal(d);
        if (i > 0) {
            accMax = std::max(accMax, std::fabs(d->Lod.PedalRate - prevRate) / d->dt);
            jump = std::max(jump, std::fabs(d->Lod.PedalRate - prevRate));
        }
        prevRate = d->Lod.PedalRate;
        if (i == 20) {
            EXPECT_EQ(d->Lod.PedalLimState, 3);
        }
    }
    EXPECT_LE(accMax, 50 * (1 + 1e-9));
    EXPECT_NEAR(accMax, 50, 1e-6);   /* followed with exactly that acceleration */
    EXPECT_LE(jump, 50 * d->dt * (1 + 1e-9));
}

TEST_F(LongUnit, OutsidePedalLimitAfterItsDelay)
{
    d->Lod.Gain = 1;
    d->ReCon.ADAS_LD_Coef = 0.2;
    d->ReCon.ADAS_LD_T = 0.5;
    double maxRate = 0, prevLim = 1;
    for (int i = 0; i < 1500; ++i) {
        next();
        d->Lod.axDev = -5;   /* the controller wants full throttle */
        ZORDrv_LongDynPedal(d);
        const double t = d->Time;
        if (t > 0.5 + 0.02 && d->Lod.AdasCoefDelayed > -1) {
            maxRate = std::max(maxRate, (prevLim - d->Lod.AdasPedalLim) / d->dt);
            EXPECT_LE(d->Lod.Pedal, d->Lod.AdasPedalLim + 1e-12);
        }
        prevLim = d->Lod.AdasPedalLim;
        if (t < 0.49) {
            EXPECT_EQ(d->Lod.AdasCoefDelayed, -99) << t;
        }
    }
    EXPECT_NEAR(d->Lod.Pedal, 0.2, 1e-9);
    EXPECT_LE(maxRate, 2 + 1e-9);
}

TEST_F(LongUnit, SamplingPeriodOfThePedal)
{
    struct Case {
        double dt, T;
    };
    for (const Case c : {Case{0.001, 0.01}, Case{0.02, 0.02}}) {
        setTime(d->Time + c.dt, c.dt);
        ZORDrv_LongDynPedal(d);
        EXPECT_EQ(d->Lod.tPedalSample, c.T) << c.dt;
    }
}

TEST_F(LongUnit, ModeTransitions)
{
    struct Case {
        int from, to, active;
        double dur;
    };
    for (const Case c : {Case{0, 1, 1, 0.1}, Case{1, 0, 1, 1.0}, Case{0, 2, 0, 0}, Case{2, 3, 0, 0}, Case{3, 0, 0, 0}}) {
        d->Lod.ControlModeOld = c.from;
        d->Lod.ControlMode = c.to;
        d->Lod.TransActive = 0;
        d->TransDur = -1;
        next();
        ZORDrv_LongDynCoCo(d);
        EXPECT_EQ(d->Lod.TransActive, c.active) << c.from << "->" << c.to;
        if (c.active) {
            EXPECT_EQ(d->TransDur, c.dur);
            const double t0 = d->Time;
            while (d->Time - t0 < c.dur + 0.002) {
                next();
                ZORDrv_LongDynCoCo(d);
            }
            EXPECT_EQ(d->Lod.TransActive, 0);
        }
    }
}

TEST_F(LongUnit, DirectPedalModes)
{
    d->OperatingMode = 2303;
    d->Lod.axFullThrottle = 5;
    d->Lod.axFullBrake = 10;
    /* a throttle demand: axTrg 2.5 */
    d->Lod.ControlMode = d->Lod.ControlModeOld = 1;
    d->Lod.AxCmdAx1 = d->Lod.AxCmdAx2 = 2.5;
    d->Lod.Pedal = 0.3;
    d->Lod.PedalMax = 1;
    next();
    ZORDrv_LongDynCoCo(d);
    ASSERT_GT(d->Lod.Pedal, 0);
    EXPECT_NEAR(d->Gas, 0.5, 1e-12);
    EXPECT_EQ(d->Brake, 0);
    /* braking at 1.39 m/s: f = 0.5, -axTrg / axFullBrake = 0.5 */
    d->Lod.AxCmdAx1 = d->Lod.AxCmdAx2 = -5;
    d->vx_l = d->vAbs = 1.39;
    d->Lod.Pedal = d->Lod.PedalOld = d->Lod.PedalDem = -0.3;
    ZORDrv_LongDynPedalReset(d, 1);
    next();
    ZORDrv_LongDynCoCo(d);
    ASSERT_LT(d->Lod.Pedal, 0);
    EXPECT_NEAR(d->Brake, 0.25, 1e-3);
    EXPECT_EQ(d->Brake, d->BrakeLever);
    EXPECT_EQ(d->Gas, 0);
}

TEST(LongBench, RepeatedStepIsBitIdentical)
{
    DriverBenchSetup s;
    s.route.kind = 2;
    s.longitudinal = true;
    s.speed = 15;
    s.vTrg0 = s.vTrg1 = 20;
    DriverBench b(s);
    b.run(3);
    b.prepare();
    b.control();
    tZORDrvInst* d = b.inst();
    const double out[] = {d->Gas, d->Brake, d->Lod.Pedal, d->Lod.axTrg, d->Lod.axDev, d->Lod.Gain, d->Lod.DevVel};
    for (int k = 0; k < 2; ++k) {
        d->NewTimeStep = 0;
        ZORDrv_LongDynCoCo(d);
        const double again[] = {d->Gas, d->Brake, d->Lod.Pedal, d->Lod.axTrg, d->Lod.axDev, d->Lod.Gain, d->Lod.DevVel};
        EXPECT_EQ(std::memcmp(out, again, sizeof out), 0) << k;
    }
}

/* Steps that keep no copy for a repeat run as those that keep one: a start from standstill on
 * the oval with shifts and speed changes, both controllers, bit for bit. */
TEST(LongBench, StepsWithoutCopyRunAsWithIt)
{
    DriverBenchSetup s;
    s.route.kind = 1;
    s.speed = 0;
    s.longitudinal = true;
    s.manual = true;
    s.vTrg0 = 15;
    s.vTrg1 = 25;
    s.swing = 4;
    DriverBench with(s), without(s);
    without.inst()->SkipStepCopy = 1;
    for (int i = 0; i < 12000; ++i) {
        with.step();
        without.step();
        const tZORDrvInst *a = with.inst(), *b = without.inst();
        const double va[] = {a->Steer.Ang, a->Gas, a->Brake, a->Clutch, a->GearNo, a->Lod.Pedal, a->Lad.LatDev, a->sRoad};
        const double vb[] = {b->Steer.Ang, b->Gas, b->Brake, b->Clutch, b->GearNo, b->Lod.Pedal, b->Lad.LatDev, b->sRoad};
        ASSERT_EQ(std::memcmp(va, vb, sizeof va), 0) << i;
    }
    EXPECT_GT(without.v, 10);
    EXPECT_GE(without.gear, 2);
}

TEST(LongBench, HoldsAConstantSpeed)
{
    DriverBenchSetup s;
    s.route.kind = 2;
    s.longitudinal = true;
    s.speed = 18;
    s.vTrg0 = s.vTrg1 = 20;
    DriverBench b(s);
    b.run(10);
    double worst = 0;
    for (int i = 0; i < 10000; ++i) {
        b.step();
        worst = std::max(worst, std::fabs(b.inst()->Lod.DevVel));
    }
    EXPECT_LT(worst, 0.1);
    EXPECT_NEAR(b.v, 20, 0.1);
}

TEST(LongBench, OrderStepSettlesWithoutOvershootOfTheTarget)
{
    DriverBenchSetup s;
    s.route.kind = 2;
    s.longitudinal = true;
    s.speed = 15;
    s.vTrg0 = 15;
    s.vTrg1 = 25;
    s.tStep = 5;
    DriverBench b(s);
    double axTrgExcess = -1e9;
    for (int i = 0; i < 40000; ++i) {
        b.step();
        axTrgExcess = std::max(axTrgExcess, b.inst()->Lod.axTrg - 2 * b.inst()->Lod.axAccMax);
    }
    EXPECT_LE(axTrgExcess, 1e-12);
    EXPECT_NEAR(b.v, 25, 0.1);
}

/* Pedal rules that act after the integration: the engine-drag stop, the throttle hold after a
 * shift and the throttle release while the clutch opens. Gain 0 keeps the pedal at its old value
 * unless a rule moves it. */
TEST_F(LongUnit, PedalRulesAfterTheIntegration)
{
    auto& L = d->Lod;
    const double dt = d->dt;
    auto pedalStep = [&](double old) {
        L.Pedal = old;
        L.Gain = 0;
        next();
        ZORDrv_LongDynPedalReset(d, 1);
        ZORDrv_LongDynPedal(d);
        return L.Pedal;
    };
    /* engine-drag braking: the throttle leaves at 1/s, and only under all its conditions */
    d->Long.DragTorqueBraking = 1;
    d->Learn.axDragG1 = 1;
    d->ReCon.Decel = 1;
    L.StopMode = 1;
    L.StopOrder = 1;
    EXPECT_NEAR(pedalStep(0.05), 0.05 - dt, 1e-9);
    L.StopNear = 1;
    EXPECT_NEAR(pedalStep(0.05), 0.05, 1e-9);
    L.StopNear = 0;
    d->ReCon.Decel = 2;   /* more than 1.5 times the drag deceleration */
    EXPECT_NEAR(pedalStep(0.05), 0.05, 1e-9);
    L.StopMode = L.StopOrder = 0;
    d->Long.DragTorqueBraking = 0;

    /* the clutch opens towards neutral with throttle: 5/s; a fully open clutch: 100/s */
    d->DecShiftOn = 1;
    d->GearNo = 3;
    d->GearNoTrg = 0;
    d->Clutch = 0.5;
    EXPECT_NEAR(pedalStep(0.3), 0.3 - 5 * dt, 1e-9);
    EXPECT_EQ(L.ClutchInState, 1);
    d->Clutch = 1;
    EXPECT_NEAR(pedalStep(0.3), 0.3 - std::min(100.0, L.PedalVelMax) * dt, 1e-9);   /* the foot's own limit */
    EXPECT_EQ(L.ClutchInState, 2);
    for (int i = 0; i < 11; ++i)
        pedalStep(0.3);
    EXPECT_EQ(L.ClutchInState, 3);
    EXPECT_NEAR(pedalStep(0.3), 0.3, 1e-9);   /* released once; the rest is the shift's own */
    d->Clutch = 0;
    pedalStep(0.3);
    EXPECT_EQ(L.ClutchInState, 0);
    d->GearNoTrg = 3;
    pedalStep(0.3);
    EXPECT_EQ(L.ClutchInState, 0);

    /* throttle hold after a shift: the controller may not reach the brake until it ends */
    L.ShiftActive = 1;
    L.ShiftPhase = 2;
    L.TimeAtShift = d->Time;
    pedalStep(0.3);
    EXPECT_EQ(L.ShiftClutchState, 1);
    EXPECT_GE(L.Pedal, 0.0);
    /* after the shift: a braking target ends the hold */
    L.ShiftActive = L.ShiftPhase = 0;
    L.tShiftStart = d->TimeAcc - 5;
    L.axTrg = -1;
    pedalStep(0.3);
    EXPECT_EQ(L.ShiftClutchState, 0);
    d->DecShiftOn = 0;
}

/* The rally driver in a bend: the target acceleration from the drift angle's share of its limit;
 * on the straight the lateral preview time returns to its own value. */
TEST_F(LongUnit, RallyDriverHoldsTheDriftAngle)
{
    auto& L = d->Lod;
    ASSERT_TRUE(sdvRoadCourse(d, 100, 20, M_PI, 100));
    L.RallyActive = 2;   /* switched on, last seen on a straight */
    L.SideSlipLimit = 0.2;
    d->Lad.CurvDDC = 0.05;   /* left bend: the drift angle towards the centre is -SideSlip */
    d->Knowl.Lat.tPreview = 0.8;
    struct {
        double beta, latDev, pedal, slipRear;
        int state;
        double ax;
    } cases[] = {
        {0.1, 0, 0.3, 0, 7, -0.75 + 1.0},          /* r = -0.5 */
        {0.1, 0, 0.3, 0.3, 7, 0.25 * (1 - 0.25)},  /* rear slip 0.3: k = 0.25 */
        {0.1, 0, 0.3, 0.9, 7, 0.25 * -0.5},        /* k above 1.5 */
        {0.22, 0, 0.3, 0, 10, -0.75 - 0.4},        /* r = 0.1 */
        {0.3, 0, 0.3, 0, 11, 5 * (0.25 - 0.5) - 1.75},
        {0.3, 0, 0.0, 0, 12, 0},
        {0.02, 0, 0.3, 0, 5, 0.9},                 /* r = -0.9: no brake to release */
        {0.1, 6, 0.3, 0, 2, -0.5},                 /* off the line */
        {0.1, 6, 0.0, 0, 3, 0},
    };
    for (const auto& c : cases) {
        d->sRoad = 100 + 0.5 * 20 * M_PI;   /* mid-bend */
        d->SideSlip = -c.beta;
        d->Lad.LatDev = c.latDev;
        L.Pedal = c.pedal;
        d->In.Slip[2] = d->In.Slip[3] = c.slipRear;
        L.RallyState = 1;
        next();
        ZORDrv_LongDynSpeedCorr(d);
        EXPECT_EQ(L.RallyState, c.state) << c.beta << " " << c.latDev;
        EXPECT_NEAR(L.axTrg, c.ax, 1e-9) << c.beta << " " << c.latDev;
        EXPECT_NEAR(L.vDes, std::max(0.0, d->vx_l + L.tPreviewDDC * c.ax), 1e-9);
        EXPECT_NEAR(d->Lad.tPreview, 0.8 + 0.5, 1e-12);
    }
    /* out on the straight: state 99, the preview time falls at 0.25/s back to its own value */
    d->sRoad = 50;
    next();
    ZORDrv_LongDynSpeedCorr(d);
    EXPECT_EQ(L.RallyActive, 2);
    EXPECT_EQ(L.RallyState, 99);
    EXPECT_NEAR(d->Lad.tPreview, 1.3 - 0.25 * d->dt, 1e-12);
    for (int i = 0; i < 3000 && L.RallyState != 0; ++i) {
        next();
        ZORDrv_LongDynSpeedCorr(d);
    }
    EXPECT_EQ(L.RallyState, 0);
    EXPECT_EQ(d->Lad.tPreview, 0.8);
}

/* Operating mode 1004 reports the GG exponent once per braking; the identification changes
 * nothing else. */
TEST_F(LongUnit, GGExponentIdentificationReportsOncePerBraking)
{
    auto& L = d->Lod;
    d->Steer.Ang = 0.5;
    auto brake = [&](int om) {
        d->OperatingMode = om;
        for (int i = 0; i < 400; ++i) {
            /* the combined use grows, then eases a little */
            const double u = i < 200 ? 0.4 + 0.2 * i / 200.0 : 0.6 - 0.05 * (i - 200) / 200.0;
            d->ax_l = -8 * u;
            d->ay_l = 6 * u;
            d->ayJerk = i == 300 ? -1 : 1;
            next();
            ZORDrv_LongDynCoCo(d);
        }
        d->ax_l = d->ay_l = 0;
        next();
        ZORDrv_LongDynCoCo(d);
    };
    brake(1004);
    EXPECT_EQ(count("GGExpLearn (t="), 1);
    EXPECT_EQ(count("GGExpLearn ay_max (t="), 2);   /* the jerk turns at 300 and back at 301 */
    EXPECT_LT(L.GGExpIdAtMax, 0.0);   /* a braking exponent, where it grew fastest */
    EXPECT_EQ(L.GGExpLearnID, 0);
    brake(1004);
    EXPECT_EQ(count("GGExpLearn (t="), 2);
    brake(0);
    EXPECT_EQ(count("GGExpLearn (t="), 2);
    d->OperatingMode = 0;
}

/* A learning pass adapts the accelerating preview time once inside its check window: lengthened
 * while the car stays above the target, shortened after a pass that overshot more; the time then
 * ramps at 0.05 s per second, and a repeated step makes the same decision without counting it
 * twice. */
TEST_F(LongUnit, LearningPassAdaptsThePreviewTime)
{
    auto& L = d->Lod;
    auto& B = d->LearnBlk;
    d->Learn.ControllerDyn = 1;
    d->LearnBlk.Phase = 300;   /* the accelerating preview time is learnt */
    d->OperatingMode = 1001;
    d->Learn.vG2nEng075 = 20;
    B.Task.sCheck = 10;
    B.Task.sDevStop = 100;
    L.Pedal = 0.3;
    struct {
        double devLast, devNow, dv;
        int event, count;
        double factor;
        const char* line;
    } cases[] = {
        {0, 0, 1, 1, 1, 1.1, "Acc: ++++"},      /* 1 m/s above the target: lengthen */
        {0.5, 0.2, -1, -1, -1, 0.9, "Acc: ----"},   /* below it after a pass that overshot more */
        {0.1, 0.2, -1, 0, 0, 1.0, nullptr},     /* the last pass was the better one: nothing */
    };
    for (const auto& c : cases) {
        B.AdaptEvent = B.AdaptCountAcc = 0;
        B.DevVelAccMaxLast = c.devLast;
        B.DevVelAccMax = c.devNow;
        L.tPreviewRamp = 0;
        L.tPreviewAcc = L.tPreviewAccC = 1.0;
        user.v = d->vx_l;
        d->sRoad = 5;   /* before the window: the start deviation (0) is kept */
        L.Pedal = 0.3;
        next();
        ZORDrv_LongDynCoCo(d);
        user.v = d->vx_l - c.dv;
        d->sRoad = 50;
        L.Pedal = 0.3;
        next();
        ZORDrv_LongDynCoCo(d);
        const double tAcc = L.tPreviewAcc;
        const int ramp = L.tPreviewRamp;
        d->NewTimeStep = 0;   /* the same step once more */
        ZORDrv_LongDynCoCo(d);
        EXPECT_EQ(L.tPreviewAcc, tAcc);
        EXPECT_EQ(L.tPreviewRamp, ramp);
        EXPECT_EQ(B.AdaptEvent, c.event) << c.dv;
        EXPECT_EQ(B.AdaptCountAcc, c.count);
        if (c.line != nullptr) {
            EXPECT_EQ(count(c.line), 1);
        }
        if (c.event == 0)
            continue;
        EXPECT_NEAR(L.tPreviewNew, c.factor, 1e-12);
        EXPECT_NEAR(tAcc, 1.0 + 0.05 * d->dt * c.event, 1e-12);
        for (int i = 0; i < 3000 && L.tPreviewRamp != 0; ++i) {
            next();
            ZORDrv_LongDynCoCo(d);
        }
        EXPECT_EQ(L.tPreviewRamp, 0);
        EXPECT_NEAR(L.tPreviewAcc, c.factor, 1e-12);
        EXPECT_NEAR(d->Knowl.Long.tPreviewAcc, c.factor, 1e-12);
        EXPECT_EQ(B.AdaptCountAcc, c.count);   /* once per pass */
    }
    d->Learn.ControllerDyn = 0;
    d->LearnBlk.Phase = 0;
    d->OperatingMode = 0;
}

} // namespace

namespace {

/* The racing driver looks further ahead for its speed while the car works mostly laterally:
 * up to a quarter more per radian of combined-acceleration direction beyond 60 degrees. */
TEST_F(LongUnit, RacingDriverLengthensTheSpeedPreviewInCorners)
{
    struct Case {
        int race;
        double angle, factor;
    };
    const double halfPi = 1.5707963267948966;
    for (const Case c : {Case{1, halfPi, 1 + 0.5 * (halfPi - 1.0471975)}, Case{1, 1.0471975, 1},
                         Case{1, 0.78539814, 1}, Case{1, 0, 1}, Case{0, halfPi, 1}}) {
        d->Long.DrivMaxSpeed = c.race;
        d->Lod.tPreviewDDC = 0.8;
        d->Lod.GGAngle = c.angle;
        next();
        ZORDrv_LongDynCoCo(d);
        EXPECT_NEAR(d->Lod.tPreviewSpd, 0.8 * c.factor, 1e-12) << c.race << " " << c.angle;
    }
}

} // namespace
