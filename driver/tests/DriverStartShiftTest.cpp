/* The starting logic, gear shifting, clutch and parking brake of the longitudinal controller: on
 * the driver bench with its manual box (clutch, five gears, idle governor, stall, parking brake)
 * and, for single rules, on one controller step with a prepared state. */
#include "driver/tests/DriverBench.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kRpm = 0.104719755;

DriverBenchSetup manualSetup(double vTrg)
{
    DriverBenchSetup s;
    s.route.kind = 2;
    s.speed = 0;
    s.longitudinal = true;
    s.manual = true;
    s.vTrg0 = s.vTrg1 = vTrg;
    return s;
}

struct Sample {
    double t, v, nEng, clutch, pedal, brakePark, startBrake;
    int startState, shiftPhase, gear, gearTrg;
};

std::vector<Sample> runTrace(DriverBench& b, double seconds)
{
    std::vector<Sample> out;
    const int n = (int)std::lround(seconds / 0.001);
    for (int i = 0; i < n; ++i) {
        b.step();
        const tZORDrvInst* d = b.inst();
        out.push_back({b.time(), b.v, b.nEng, d->Clutch, d->Lod.Pedal, d->BrakePark, d->Lod.StartBrake, d->Lod.StartState,
                       d->Lod.ShiftPhase, (int)std::lround(d->GearNo), (int)std::lround(d->GearNoTrg)});
    }
    return out;
}

TEST(DriverStart, FromRestThroughTheLaunch)
{
    DrvLogCapture log;
    struct {
        double tStart, rpmOffset;
    } cases[] = {{0.5, 400}, {0.05, 400}, {1.0, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tStart);
        auto s = manualSetup(10);
        s.tStart = c.tStart;
        s.startRpmOffset = c.rpmOffset;
        DriverBench b(s);
        const auto tr = runTrace(b, 20);
        const double idle = DriverBench::kIdle, vIdle = b.inst()->Learn.vIdle;
        /* gear 1 is taken, the brake held while preparing for max(0.1 s, tStart) */
        double tPrepEnd = -1, tLaunch = -1, tClosed = -1, tDone = -1;
        int launchRiseSteps = 0;
        double nMaxRise = 0;
        for (const auto& x : tr) {
            if (x.startState == 1) {
                EXPECT_LE(x.pedal, 1e-9) << x.t;
                EXPECT_NEAR(x.clutch, 1.0, 1e-9) << x.t;
            }
            if (x.startState == 2 && tLaunch < 0)
                tLaunch = x.t;
            if (x.startState == 2 && x.shiftPhase == 1) {
                ++launchRiseSteps;
                nMaxRise = std::max(nMaxRise, x.nEng);
            }
            if (tPrepEnd < 0 && x.startState != 1 && x.t > 0.002)
                tPrepEnd = x.t;
            if (tLaunch > 0 && tClosed < 0 && x.clutch < 1e-6)
                tClosed = x.t;
            if (tLaunch > 0 && tDone < 0 && x.startState == 0)
                tDone = x.t;
            if (tClosed > 0) {
                EXPECT_GT(x.nEng, 0.9 * idle) << x.t;
            }
        }
        ASSERT_GT(tLaunch, 0);
        EXPECT_EQ(tr[(size_t)(tLaunch / 0.001)].gear, 1);
        EXPECT_GE(tPrepEnd, std::max(0.1, c.tStart));
        ASSERT_GT(tClosed, 0);
        ASSERT_GT(tDone, 0);
        EXPECT_GT(tr[(size_t)(tDone / 0.001) - 1].v, vIdle);
        if (c.rpmOffset * kRpm < 1) {
            EXPECT_LE(launchRiseSteps, 1);   /* no engine-speed rise */
        } else {
            EXPECT_GT(launchRiseSteps, 10);
            EXPECT_GT(nMaxRise, idle + 0.25 * c.rpmOffset * kRpm - 1);
        }
        EXPECT_FALSE(b.stalled);
        EXPECT_NEAR(tr.back().v, 10, 0.5);
    }
}

TEST(DriverShift, FullThrottleShiftsUpAtTheMaximalEngineSpeed)
{
    DriverBench b(manualSetup(45));
    const auto tr = runTrace(b, 40);
    const double nMax = 5500 * kRpm;
    int upshifts = 0;
    for (size_t i = 1; i < tr.size(); ++i) {
        if (tr[i].startState == 0 && tr[i].gearTrg == tr[i - 1].gearTrg + 1 && tr[i - 1].gear >= 1 &&
            tr[i - 1].pedal >= 0.5) {   /* not the upshift at constant speed */
            ++upshifts;
            EXPECT_GE(tr[i].nEng, nMax - 3) << "gear " << tr[i - 1].gear << " t " << tr[i].t;
            EXPECT_LE(tr[i].nEng, nMax + 25);
        }
    }
    EXPECT_GE(upshifts, 3);
    EXPECT_FALSE(b.stalled);
}

TEST(DriverShift, InstantShiftsLeaveTheClutchAlone)
{
    auto s = manualSetup(45);
    s.tSwitchGear = 0.01;
    DriverBench b(s);
    const auto tr = runTrace(b, 30);
    int changes = 0;
    for (size_t i = 1; i < tr.size(); ++i) {
        if (tr[i].startState != 0 || tr[i - 1].startState != 0)
            continue;
        EXPECT_EQ(tr[i].clutch, 0.0) << tr[i].t;
        changes += tr[i].gear != tr[i - 1].gear;
    }
    EXPECT_GE(changes, 3);
}

TEST(DriverStart, RunRollingInNeutralLeavesTheStartIdle)
{
    DriverBench b(manualSetup(15));
    b.v = 15;
    b.inst()->Clutch = 0;
    const auto tr = runTrace(b, 5);
    EXPECT_EQ(tr.front().startState, 0);
    for (const auto& x : tr)
        EXPECT_NE(x.startState, 1);
    EXPECT_GE(tr.back().gear, 3);   /* the flying-start rule picks the highest gear above its minimum */
    EXPECT_NE(b.inst()->Lod.FlyingStart, 1);
}

/* Rolling in neutral too slowly for second gear (1052 rpm at 4.2 m/s, its minimum 1200) but fast
 * enough for first (1838 rpm): the flying start engages first. Handed to the starting logic, the
 * car rolled on in neutral with the clutch released until it had slowed down to a launch. */
TEST(DriverStart, RollingTooSlowlyForSecondGearTakesFirst)
{
    DriverBench b(manualSetup(8));
    b.v = 4.2;
    b.inst()->Clutch = 0;
    const auto tr = runTrace(b, 6);
    double tGear = -1;
    for (const auto& x : tr)
        if (tGear < 0 && x.gear == 1)
            tGear = x.t;
    ASSERT_GT(tGear, 0);
    EXPECT_LT(tGear, 0.5);
    for (const auto& x : tr)
        EXPECT_NE(x.startState, 1) << x.t;
    EXPECT_GT(tr.back().v, 6);
    EXPECT_FALSE(b.stalled);
}

TEST(DriverStart, BackwardsOrders)
{
    /* at rest: the reverse gear */
    auto s = manualSetup(0);
    s.vBackOrder = 2;
    DriverBench b(s);
    runTrace(b, 2);
    EXPECT_EQ((int)std::lround(b.inst()->GearNo), -1);

    /* rolling forwards faster than 1 km/h: first a stop */
    DriverBench f(manualSetup(5));
    runTrace(f, 15);
    ASSERT_GT(f.v, 4);
    tZORDrvInst* d = f.inst();
    f.prepare();
    d->ReCon.DriveMode = 3;
    d->ReCon.Decel = 2;
    d->DrvDir = -1;
    f.control();
    EXPECT_EQ(d->ReCon.DriveMode, 2);
    EXPECT_GT((int)std::lround(d->GearNo), 0);
}

/* One controller step on a prepared state for the single rules of the clutch. */
struct ClutchRules : ::testing::Test {
    DriverBench b{manualSetup(10)};
    tZORDrvInst* d = b.inst();
    void SetUp() override
    {
        runTrace(b, 20);   /* driving in a gear, the start finished */
        ASSERT_EQ(d->Lod.StartState, 0);
    }
};

TEST_F(ClutchRules, BrakingEngineBelowIdleOpensTheClutchUntilThePedalRises)
{
    auto& L = d->Lod;
    const double idle = d->DecShift.nEngineIdle;
    d->GearNo = d->GearNoTrg = 3;
    d->vx_l = 0.5;   /* the wheels impose far less than idle in third */
    d->nEng = idle;
    d->Clutch = 0;
    d->Time = d->TimeAcc = d->Time + 0.001;
    struct {
        double pedal;
        int flag;
    } steps[] = {{-0.3, 1}, {-0.05, 1}, {-0.02, 1}, {0.0, 0}};
    double clutch = 0;
    for (const auto& s : steps) {
        for (int i = 0; i < 50; ++i) {
            L.Pedal = s.pedal;
            L.tShiftStart = d->TimeAcc;   /* no downshift now */
            ZORDrv_LongDynGearClutch(d);
            d->Time = d->TimeAcc = d->Time + 0.001;
        }
        EXPECT_EQ(L.ClutchOpenFlag, s.flag) << s.pedal;
        EXPECT_EQ(L.ShiftActive, 0);
        if (s.flag) {
            EXPECT_GT(d->Clutch, clutch);
            clutch = d->Clutch;
        }
    }
}

/* Braking in a gear whose wheel-imposed engine speed has fallen just below idle: the clutch
 * opens before the idle governor has to hold the engine up against the wheels and pushes the
 * braked car; braking lightly, or above idle, it stays closed. */
TEST_F(ClutchRules, BrakingWheelsDraggingTheEngineToIdleOpenTheClutch)
{
    auto& L = d->Lod;
    const double idle = d->DecShift.nEngineIdle;
    struct {
        double nWhlPerIdle, pedal;
        int flag;
    } cases[] = {{0.97, -0.3, 1}, {1.03, -0.3, 0}, {0.97, -0.05, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nWhlPerIdle);
        SCOPED_TRACE(c.pedal);
        d->GearNo = d->GearNoTrg = 3;
        L.GearRatio = L.iFGearW[3];
        d->vx_l = d->vAbs = c.nWhlPerIdle * idle * L.rWheelW / (L.iDiffW * L.iFGearW[3]);
        d->nEng = idle;
        d->Clutch = 0;
        L.ClutchOpenFlag = 0;
        ZORDrv_Filt2Set(&L.fnEngWhl, c.nWhlPerIdle * idle);
        for (int i = 0; i < 50; ++i) {
            L.Pedal = c.pedal;
            L.tShiftStart = d->TimeAcc;   /* no downshift now */
            ZORDrv_LongDynGearClutch(d);
            d->Time = d->TimeAcc = d->Time + 0.001;
        }
        EXPECT_EQ(L.ClutchOpenFlag, c.flag);
        EXPECT_EQ(d->Clutch > 0.01, c.flag == 1);
    }
}

TEST_F(ClutchRules, LaunchPressingRates)
{
    auto& L = d->Lod;
    const double idle = d->DecShift.nEngineIdle;
    L.StartState = 2;
    L.ShiftPhase = 3;
    d->GearNo = d->GearNoTrg = 1;
    d->vx_l = 0.05;
    L.vTrgGear = 5;
    L.Pedal = 0;
    d->nEng = 0.9 * idle;
    struct {
        double clutch, slipStart, minRate, maxRate;
    } cases[] = {
        {0.5, 99, 10 * 0.05 / 0.95, 1e9},     /* engine at 0.9 idle: at least 0.53 per second */
        {0.5, 0.45, 0.5 * 10 * 0.05 / 0.95 - 1e-9, 0.5 * 10 * 0.05 / 0.95 + 1e-6},   /* 0.05 beyond */
        {0.549, 0.45, 0.0, 0.011 * 10 * 0.05 / 0.95},   /* 0.099 beyond: 1 % */
    };
    for (const auto& c : cases) {
        d->Clutch = c.clutch;
        L.ClutchLast = c.clutch;
        L.ClutchSlipStart = c.slipStart;
        ZORDrv_LongDynGearClutch(d);
        EXPECT_GE(L.LaunchClutchRate, c.minRate) << c.clutch;
        EXPECT_LE(L.LaunchClutchRate, c.maxRate) << c.clutch;
    }
}

TEST_F(ClutchRules, ShiftTimingGuards)
{
    auto& L = d->Lod;
    const double T = d->DecShift.tSwitchGear;
    d->GearNo = d->GearNoTrg = 3;
    L.ShiftActive = L.ShiftPhase = 0;
    struct {
        double nEng, ax, sinceStart, sinceEnd;
        int shift;
    } cases[] = {
        {100, -1, 2 * T + 0.1 - 0.05, 5, 0},    /* downshift too soon after the last start */
        {100, -1, 2 * T + 0.1 + 0.05, 5, -1},
        {600, 0, 5, 0.4, 0},                    /* upshift within 0.5 s of the last end */
        {600, 0, 5, 0.6, 1},
    };
    for (const auto& c : cases) {
        d->Time = d->TimeAcc = d->Time + 0.001;
        d->nEng = c.nEng;
        d->ax_l = c.ax;
        d->vx_l = 12;
        L.Pedal = c.ax < 0 ? -0.2 : 0.5;
        L.axTrgGear = c.ax < 0 ? -1 : 0.5;
        L.ShiftActive = L.ShiftPhase = 0;
        L.tShiftStart = d->TimeAcc - c.sinceStart;
        L.tShiftEnd = d->TimeAcc - c.sinceEnd;
        ZORDrv_LongDynGearClutch(d);
        EXPECT_EQ(L.ShiftActive, c.shift) << c.nEng << " " << c.sinceStart << " " << c.sinceEnd;
    }
}

TEST_F(ClutchRules, LaggingHostClutchCancelsTheShift)
{
    auto& L = d->Lod;
    d->GearNo = d->GearNoTrg = 2;
    d->nEng = 600;
    L.Pedal = 0.5;
    L.axTrgGear = 0.5;
    L.tShiftEnd = d->TimeAcc - 5;
    L.tShiftStart = d->TimeAcc - 5;
    bool cancelled = false, engaged = false;
    for (int i = 0; i < 2000 && !cancelled; ++i) {
        d->Time = d->TimeAcc = d->Time + 0.001;
        d->ClutchHost = 0;   /* the host's clutch never opens */
        ZORDrv_LongDynGearClutch(d);
        engaged |= (int)std::lround(d->GearNo) == 3;
        if (i > 0 && L.ShiftActive == 0)
            cancelled = true;
    }
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(engaged);
    EXPECT_EQ(d->GearNoTrg, d->GearNo);
    EXPECT_EQ(d->Clutch, 0.0);
}

TEST(DriverParkBrake, SetAtRestReleasedByTheThrottle)
{
    DriverBenchSetup s;
    s.route.kind = 2;
    s.speed = 0;
    s.longitudinal = true;
    s.vTrg0 = 0;
    s.vTrg1 = 8;
    s.tStep = 2;
    DriverBench b(s);
    b.inst()->DecShift.UseBrakePark = 1;
    double parkAtRest = 0, gasAtRelease = -1;
    int state = 0;
    for (int i = 0; i < 6000; ++i) {
        b.step();
        const tZORDrvInst* d = b.inst();
        if (b.time() < 2)
            parkAtRest = d->BrakePark;
        if (state == 1 && d->Lod.BrakeParkState == 2 && gasAtRelease < 0)
            gasAtRelease = d->Gas;
        state = d->Lod.BrakeParkState;
    }
    EXPECT_NEAR(parkAtRest, 1.0, 1e-6);
    EXPECT_GT(gasAtRelease, 0.01);
    EXPECT_LT(gasAtRelease, 0.1);
    EXPECT_EQ(b.inst()->BrakePark, 0.0);
    EXPECT_GT(b.v, 1);

    /* released while moving: a brake set from outside above the filter is released from where it
     * stands, by the filter's first step from it, not dropped to the filter's value */
    ASSERT_EQ(b.inst()->Lod.BrakeParkState, 0);
    b.inst()->BrakePark = 0.8;
    b.step();
    const double dt = 0.001, f1 = 0.8 * 0.1 / (0.1 + dt), f2 = 0.8 + (f1 - 0.8) * dt / (0.05 + dt);
    EXPECT_NEAR(b.inst()->BrakePark, 2 * f1 - f2, 1e-12);
    for (int i = 0; i < 2000; ++i)
        b.step();
    EXPECT_EQ(b.inst()->BrakePark, 0.0);
}

/* Braked to rest with the parking brake in use: the parking brake sets from 0.1 m/s on over
 * some 0.3 s, and the foot brake that stopped the car stays on beside it until the launch, at
 * least at the start's holding brake (the pedal the start began with), so the car's brake never
 * drops while it still rolls; then the car drives off as from a standing start (the foot leaves
 * the brake, the launch releases the parking brake). */
TEST(DriverParkBrake, FootBrakeThatStoppedTheCarStaysUntilTheLaunch)
{
    DriverBenchSetup s = manualSetup(8);
    s.useBrakePark = 1;
    s.vTrg1 = 0;
    s.swing = 10;   /* 8 m/s, at 10 s a stop, at 20 s 8 m/s again */
    DriverBench b(s);
    const std::vector<Sample> tr = runTrace(b, 30);
    size_t set = 0;   /* the parking brake begins to set */
    while (set < tr.size() && !(tr[set].t > 10 && tr[set].brakePark > 0))
        ++set;
    ASSERT_LT(set, tr.size());
    EXPECT_GT(tr[set].v, 0.01) << "the parking brake sets while the car still rolls";
    ASSERT_EQ(tr[set].startState, 1);
    EXPECT_LT(tr[set].startBrake, -0.1) << "a real brake as the car comes to rest";
    size_t launch = set;   /* the start leaves its preparing state */
    while (launch < tr.size() && tr[launch].startState == 1)
        ++launch;
    ASSERT_LT(launch, tr.size());
    EXPECT_GT(tr[launch].t, 20);
    double worst = -1;   /* the pedal above the start's holding brake (positive: eased off) */
    for (size_t i = set; i < launch; ++i)
        worst = std::max(worst, tr[i].pedal - tr[i].startBrake);
    EXPECT_LE(worst, 1e-9) << "the foot brake eased off before the launch";
    EXPECT_NEAR(tr[launch - 1].brakePark, 1.0, 1e-6);
    /* the drive-off: the parking brake released, the car under way */
    EXPECT_EQ(tr.back().brakePark, 0.0);
    EXPECT_GT(tr.back().v, 5);
    EXPECT_GT(tr.back().pedal, 0);
}

TEST(DriverStart, CourseEndWarning)
{
    DrvLogCapture log;
    DriverBench b(manualSetup(10));
    tZORDrvInst* d = b.inst();
    b.prepare();
    auto& L = d->Lod;
    L.ControlMode = 0;
    L.StartState = 1;
    L.StartPhase = 4;
    L.tStartBegin = -10;
    L.sClamp = 99.5;
    L.vTrgGear = 5;
    d->SDC.n = 2;
    d->SDC.sMax = 100;
    d->ReCon.DriveMode = 4;   /* an acceleration order: no start search */
    d->ReCon.Accel = 1;
    ZORDrv_LongDynStartingLogic(d);
    bool found = false;
    for (size_t i = 0; i + 1 < log.lines().size(); ++i)
        if (log.lines()[i] == DrvLogLine{100, "Car close to end of course, not enough road information available. "
                                               "Control problems are possible."}) {
            found = true;
            EXPECT_EQ(log.lines()[i + 1].level, 10);
            EXPECT_EQ(log.lines()[i + 1].text.rfind("Function: ZORDrv_LongDynStartingLogic (t=", 0), 0u);
        }
    EXPECT_TRUE(found);
    d->SDC.n = 0;
}



/* A user speed function over the preview time: v0 until tStop, 0 up to tGo, then vGo. */
struct TimedSpeed {
    double tStop = 0, tGo = 1e9, v0 = 0, vGo = 0;
    int calls = 0;
};

void timedSpeed(void* data, tZORDrvUserLod* rec)
{
    auto* u = static_cast<TimedSpeed*>(data);
    ++u->calls;
    rec->v = rec->dt < u->tStop ? u->v0 : rec->dt < u->tGo ? 0 : u->vGo;
    rec->a = 0;
}


TEST_F(ClutchRules, Mode1005HoldsTheBrakingDownshiftUntilThePedalRises)
{
    auto& L = d->Lod;
    d->OperatingMode = 1005;
    d->GearNo = d->GearNoTrg = 5;
    d->vx_l = d->vAbs = 4;   /* far below the minimal engine speed of fifth */
    d->nEng = L.iFGearW[5] * d->vAbs / L.rWheelW * L.iDiffW;
    d->ax_l = -2;
    L.axTrgGear = -2;
    L.tShiftStart = L.tShiftEnd = d->TimeAcc - 5;
    for (int i = 0; i < 100; ++i) {
        d->Time = d->TimeAcc = d->Time + 0.001;
        L.Pedal = -0.3;
        ZORDrv_LongDynGearClutch(d);
        ASSERT_EQ(L.ShiftActive, 0) << i;
    }
    EXPECT_EQ(L.DownHeld, 1);
    /* the pedal rises: one shift straight to the lowest gear the engine speed allows */
    int k = 5;
    while (k > 1 && L.iFGearW[k] * d->vAbs / L.rWheelW * L.iDiffW < d->nEngMin[k])
        --k;
    ASSERT_LT(k, 4);
    d->Time = d->TimeAcc = d->Time + 0.001;
    L.Pedal = -0.01;
    ZORDrv_LongDynGearClutch(d);
    EXPECT_EQ(L.ShiftActive, -1);
    EXPECT_EQ(L.GearSteps, 5 - k);
    EXPECT_EQ(L.DownHeld, 0);
}

TEST_F(ClutchRules, WithoutMode1005TheBrakingDownshiftGoesAtOnce)
{
    auto& L = d->Lod;
    d->GearNo = d->GearNoTrg = 5;
    d->vx_l = d->vAbs = 4;
    d->nEng = L.iFGearW[5] * d->vAbs / L.rWheelW * L.iDiffW;
    d->ax_l = -2;
    L.axTrgGear = -2;
    L.Pedal = -0.3;
    L.tShiftStart = L.tShiftEnd = d->TimeAcc - 5;
    d->Time = d->TimeAcc = d->Time + 0.001;
    ZORDrv_LongDynGearClutch(d);
    EXPECT_EQ(L.ShiftActive, -1);
    EXPECT_EQ(L.GearSteps, 1);
}

TEST_F(ClutchRules, HostShiftingHoldLeavesTheStartingLogicIdle)
{
    auto& L = d->Lod;
    d->ReConHoldFlag = 1;
    L.StartState = 1;
    L.ShiftPhase = 3;
    d->Time = d->TimeAcc = d->Time + 0.001;
    ZORDrv_LongDynStartingLogic(d);
    EXPECT_EQ(L.StartState, 0);
    EXPECT_EQ(L.ShiftPhase, 0);
}

/* Standing in neutral with the user speed function of ControlMode 3: the function is asked ahead
 * and a speed within the stand's time keeps the gear in. */
TEST_F(ClutchRules, NeutralQueryOfTheUserSpeedFunction)
{
    auto& L = d->Lod;
    const double tSS = 2;
    d->DecShift.tSSNeutralGear = tSS;
    const double tEnd = 2 * d->DecShift.tSwitchGear + tSS;
    struct {
        TimedSpeed u;
        int neutral;
    } cases[] = {
        {{0, 1e9, 0, 0}, 2},                 /* stands for good: neutral */
        {{0, 0.5 * tEnd, 0, 3}, 4},          /* moves off within the stand's time */
        {{0, tEnd + 1, 0, 3}, 2},            /* moves off only later */
        {{0.5, 1e9, 5, 0}, 2},               /* rolls to a stop, then stands */
    };
    for (auto& c : cases) {
        L.ControlMode = 3;
        L.UserLodFunc = timedSpeed;
        L.UserLodData = &c.u;
        L.StartState = 1;
        L.StartPhase = 3;
        L.Neutral = 1;
        L.ShiftPhase = 0;
        d->GearNo = d->GearNoTrg = 1;
        d->Clutch = 0;
        d->vx_l = d->vAbs = 0;
        d->HostWait = 1;   /* the start waits in its phase 2 */
        L.StartPhase = 2;
        L.tShiftStart = L.tStartBegin = d->TimeAcc - 5;
        d->Time = d->TimeAcc = d->Time + 0.001;
        ZORDrv_LongDynStartingLogic(d);
        EXPECT_EQ(L.Neutral == 4 ? 4 : 2, c.neutral) << c.u.tGo << " " << L.Neutral;
        EXPECT_GE(c.u.calls, 1);
        EXPECT_LE(c.u.calls, 21 + 200);
    }
    L.ControlMode = 0;
    d->HostWait = 0;
}

} // namespace

namespace {

/* Braking from 25 to 8 m/s in fourth gear the driver shifts down as the engine falls to its
 * minimum speed. While the clutch is open it blips the throttle towards the lower gear's engine
 * speed, so the clutch begins to carry on an engine near that speed and passes little torque;
 * through a closed clutch no throttle reaches the car while braking. Without the blip the engine
 * was still falling when the clutch closed (35 % below the lower gear's speed) and the clutch
 * spun it up with 170 Nm, a dip of 2 m/s^2 in the bench car's deceleration. */
TEST(DriverShift, BrakingDownshiftMatchesTheEngineSpeedBeforeTheClutchCloses)
{
    auto s = manualSetup(25);
    s.vTrg1 = 8;
    s.tStep = 40;
    DriverBench b(s);
    const tZORDrvInst* d = b.inst();
    b.run(40);
    ASSERT_EQ((int)std::lround(d->GearNo), 4);
    constexpr double ratio[] = {0, 3.58, 2.05, 1.35, 0.95, 0.76}, toEngine = 3.84 / 0.3;
    int downshifts = 0;
    double slipAtBite = 0, trqClosing = 0, gasThroughClosedClutch = 0;
    bool closing = false;
    for (int i = 0; i < 5000; ++i) {
        const double clutchOld = d->Clutch;
        b.step();
        const int g = (int)std::lround(d->GearNo);
        if (d->Lod.ShiftActive < 0 && clutchOld >= 0.9 && d->Clutch < 0.9) {
            closing = true;
            const double nWhl = b.v * toEngine * ratio[g];
            slipAtBite = std::max(slipAtBite, std::fabs(b.nEng - nWhl) / nWhl);
        }
        if (closing)
            trqClosing = std::max(trqClosing, std::fabs(b.trqClutch));
        if (closing && d->Lod.ShiftActive == 0) {
            closing = false;
            downshifts++;
        }
        if (d->Clutch < 0.01 && d->Lod.Pedal < 0)
            gasThroughClosedClutch = std::max(gasThroughClosedClutch, d->Gas);
    }
    EXPECT_EQ(downshifts, 1);
    EXPECT_EQ((int)std::lround(d->GearNo), 3);
    EXPECT_LT(slipAtBite, 0.1);
    EXPECT_LT(trqClosing, 60);
    EXPECT_EQ(gasThroughClosedClutch, 0.0);
}

} // namespace
