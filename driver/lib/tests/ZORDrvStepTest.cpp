/* The driver's step: start of activity, time-step checks, multi-step
 * modes, unchanged input, the stop with its fade-out, the end-of-step indices, pedal mapping, and
 * the state preparation (yaw prognosis, wheel lift, front-axle load fluctuation). */
#include "driver/lib/ZORDrvApi.h"
#include "driver/longitudinal/ZORDrvLod.h"
#include "driver/lib/tests/DrvLogCapture.h"
#include "driver/lib/tests/DrvTestRoad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool hasPrefix(const DrvLogCapture& log, int level, const std::string& text)
{
    for (const auto& l : log.lines())
        if (l.level == level && l.text.compare(0, text.size(), text) == 0)
            return true;
    return false;
}

struct StepFixture : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;

    void SetUp() override
    {
        ZORDrvLongProbe = tZORDrvLongProbe{};
        d = ZORDrv_New();
        tZORDrvIOFuncs io = drvTestIO();
        ASSERT_EQ(ZORDrv_IOInit(d, &io), 0);
        d->MultiStep = 1;
        d->AccTStep = 1;
        d->Long.Active = 1;
        d->Dr.LongRequest = 1;
        d->Knowl.Long.AccPosMax = d->Knowl.Long.BrakePedalFMax = d->Knowl.Long.BrakeLeverFMax = 1;
        d->Knowl.Vehicle.t_TPacc = 0.1;
        d->Vehicle.Mass = 1500;
        d->Dr.vx = 10;
        for (double& f : d->Dr.Fz)
            f = 3500;
    }
    void TearDown() override
    {
        ZORDrvLongProbe = tZORDrvLongProbe{};
        ZORDrv_Finish(d);
    }
    int step(double t, int acc = 1)
    {
        d->Dr.Time = t;
        d->Dr.AccStep = acc;
        return ZORDrv_Eval(d);
    }
};

TEST_F(StepFixture, BeforeActivityOnlyOutputs)
{
    d->tStartActivity = 1.0;
    d->Steer.Ang = 0.3;
    EXPECT_EQ(step(0.5), 0);
    EXPECT_EQ(ZORDrvLongProbe.nCalls, 0);
    EXPECT_EQ(d->Lad.tBufPutA, 0.0);   /* the lateral step's last demand sample: none yet */
    EXPECT_EQ(d->Dr.SteerAng, 0.3);
    EXPECT_NEAR(d->TimeAcc, 0.499, 1e-12);
    EXPECT_EQ(step(0.99), 0);   /* the host calls every cycle: the last inactive call is close */
    EXPECT_EQ(step(1.0), 0);
    EXPECT_EQ(d->Lad.tBufPutA, 1.0);
    EXPECT_EQ(ZORDrvLongProbe.nCalls, 1);
}

TEST_F(StepFixture, TimeStepLimits)
{
    EXPECT_EQ(step(0.01), 0);
    EXPECT_EQ(step(0.03), 0);   /* exactly 0.02 */
    EXPECT_DOUBLE_EQ(d->dt, 0.02);
    EXPECT_EQ(step(0.0501), 300);
    EXPECT_TRUE(hasPrefix(log, 300, "Time stepsize too big at time = 0.050100: dt = 0.020100 (> 0.02s)"));
    EXPECT_TRUE(hasPrefix(log, 200, "Problems for driver: I'm stopping my activities"));
    EXPECT_EQ(d->dt, 0.02);
    EXPECT_EQ(d->Stopped, 1);
    const double lat = d->Lad.tBufPutA;
    EXPECT_EQ(step(0.06), 300);
    EXPECT_EQ(d->Lad.tBufPutA, lat);   /* stopped: no controller runs again */
}

TEST_F(StepFixture, NonPositiveStepWarnsAndContinues)
{
    d->AccTStep = 0;   /* new steps by time: the first call at 0 is none, so dt is 0 */
    EXPECT_EQ(step(0.0), 0);
    EXPECT_EQ(d->dt, 1e-6);
    EXPECT_EQ(d->dtInv, 1000000);
    EXPECT_TRUE(hasPrefix(log, 200, "Problems with Accepted Time Step at time = 0.000000: dt = 0.000000 "));
    EXPECT_EQ(d->Stopped, 0);
}

TEST_F(StepFixture, MultiStepModes)
{
    d->MultiStep = 0;
    d->Steer.Ang = 0.2;
    EXPECT_EQ(step(0.01), 0);
    EXPECT_EQ(ZORDrvLongProbe.nCalls, 0);
    EXPECT_EQ(d->Lad.tBufPutA, 0.0);
    EXPECT_EQ(d->Dr.SteerAng, 0.2);

    d->MultiStep = 2;
    d->Dr.StepPart = 0;
    step(0.02);
    EXPECT_EQ(d->Lad.tBufPutA, 0.02);
    EXPECT_EQ(ZORDrvLongProbe.nCalls, 0);
    d->Dr.StepPart = 1;
    d->Lad.tBufPutA = -1;
    step(0.02, 0);
    EXPECT_EQ(d->Lad.tBufPutA, -1.0);
    EXPECT_EQ(ZORDrvLongProbe.nCalls, 1);
}

TEST_F(StepFixture, UnchangedInputRunsNoController)
{
    d->CheckIFData = 1;
    step(0.01);
    EXPECT_EQ(d->Lad.tBufPutA, 0.01);
    EXPECT_EQ(step(0.02), 0);   /* only the time changed: CheckIFData 1 ignores it */
    EXPECT_EQ(d->Lad.tBufPutA, 0.01);
    EXPECT_EQ(ZORDrvLongProbe.nCalls, 1);
    d->Dr.vx = 11;
    step(0.03);
    EXPECT_EQ(d->Lad.tBufPutA, 0.03);
}

void holdSteer(tZORDrvInst* inst)
{
    inst->Steer.Ang = 0.4;
    if (inst->Time >= 0.1)
        inst->ErrState = 300;
}

TEST_F(StepFixture, StopFadesOutOverTwoSeconds)
{
    ZORDrvLongProbe.BeforeStart = holdSteer;   /* runs after the lateral step */
    for (int i = 1; i <= 10; ++i)
        step(0.01 * i);
    ASSERT_EQ(d->Stopped, 1);
    const double tStop = 0.1;
    struct { double dt, share; } cases[] = {{0.0, 1.0}, {1.0, 0.5}, {2.0, 0.0}, {3.5, 0.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(step(tStop + c.dt), 300);
        EXPECT_NEAR(d->Dr.SteerAng, 0.4 * c.share, 1e-12) << c.dt;
        EXPECT_EQ(d->Dr.SteerAngVel, 0.0);
    }
}

void endOfCourse(tZORDrvInst* inst)
{
    inst->ErrState = 102;
}
void learnDone(tZORDrvInst* inst)
{
    inst->ErrState = 328;
}

TEST_F(StepFixture, EndOfStepIndices)
{
    ZORDrvLongProbe.BeforeStart = endOfCourse;
    EXPECT_EQ(step(0.01), 200);
    EXPECT_EQ(d->Stopped, 1);
    EXPECT_EQ(d->Dr.ErrInd, 102);   /* the output step saw 102 */

    ZORDrvLongProbe.BeforeStart = learnDone;
    tZORDrvInst* e = ZORDrv_New();
    tZORDrvIOFuncs io = drvTestIO();
    ZORDrv_IOInit(e, &io);
    e->MultiStep = 1;
    e->AccTStep = 1;
    e->Long.Active = 1;
    e->Dr.LongRequest = 1;
    e->Dr.Time = 0.01;
    e->Dr.AccStep = 1;
    EXPECT_EQ(ZORDrv_Eval(e), 328);
    EXPECT_TRUE(hasPrefix(log, 100, "Learning procedure successful finished (time = 0.010000)."));
    EXPECT_EQ(e->Stopped, 1);
    ZORDrv_Finish(e);
}

/* Yaw prognosis and front-axle load fluctuation against stateprep_model.py: a car at 10 m/s whose
 * front loads swing at 3 Hz from 0.5 s on while the preview deviation grows past the tolerated
 * one; three learned preview times give the three gains of the load residual. */
TEST_F(StepFixture, StatePrepAgainstModel)
{
    struct Row { int c; double t, fac, eff, gain, flv; };
    std::vector<Row> rows;
    std::ifstream f(std::string(KS_TEST_DATA_DIR) + "/stateprep_oracle.txt");
    ASSERT_TRUE(f.good());
    for (std::string line; std::getline(f, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        Row r{};
        in >> r.c >> r.t >> r.fac >> r.eff >> r.gain >> r.flv;
        rows.push_back(r);
    }
    ASSERT_EQ(rows.size(), 1200u);
    const double tPreview[] = {-9999, 1.0, 10.0}, amp[] = {500, 500, 2000};
    for (int c = 0; c < 3; ++c) {
        tZORDrvInst* e = ZORDrv_New();
        tZORDrvIOFuncs io = drvTestIO();
        ASSERT_EQ(ZORDrv_IOInit(e, &io), 0);
        e->MultiStep = 1;
        e->AccTStep = 1;
        e->Knowl.Vehicle.t_TPacc = 0.1;
        e->Vehicle.Mass = 1500;
        e->Knowl.Lat.tPreview = tPreview[c];
        e->tYawProW = 0.02;
        e->tPreDynW = 0.04;
        e->ReactFac = 0.6;
        e->Lat.DevMax = 0.2;
        e->Lat.Disabled = 1;   /* the lateral step then leaves the reaction factor as given */
        e->Dr.vx = 10;
        double maxVar = 0;
        for (const Row& r : rows) {
            if (r.c != c)
                continue;
            const double a = r.t > 0.5 ? amp[c] * std::sin(2 * M_PI * 3 * (r.t - 0.5)) : 0.0;
            e->Dr.Fz[0] = e->Dr.Fz[1] = 3500 + a;
            e->Dr.Fz[2] = e->Dr.Fz[3] = 3500;
            e->LatDevPrevAbsF = std::max(0.0, (r.t - 1.0) * 0.5);
            e->Dr.Time = r.t;
            e->Dr.AccStep = 1;
            ASSERT_EQ(ZORDrv_Eval(e), 0) << r.t;
            ASSERT_NEAR(e->YawProFac, r.fac, 1e-9) << c << " " << r.t;
            ASSERT_NEAR(e->tYawProEff, r.eff, 1e-10) << c << " " << r.t;
            ASSERT_NEAR(e->PreDynGain, r.gain, 1e-10) << c << " " << r.t;
            ASSERT_NEAR(e->FrontLoadVar, r.flv, 1e-9) << c << " " << r.t;
            maxVar = std::max(maxVar, e->FrontLoadVar);
        }
        /* value sets 23 and 24 expose the last two */
        EXPECT_EQ(*ZORDrv_GetValsAdr(e, 23), e->PreDynGain);
        EXPECT_EQ(*ZORDrv_GetValsAdr(e, 24), e->tYawProEff);
        EXPECT_LE(maxVar, 0.1);
        if (c == 2) {
            EXPECT_EQ(maxVar, 0.1);   /* large swings reach the cap */
        }
        ZORDrv_Finish(e);
    }
}

/* The direction of travel comes from the velocity's angle to the heading; a standing car's
 * velocity of micrometres a second has no direction: it keeps the one it last moved in. */
TEST_F(StepFixture, StandingCarKeepsItsDirectionOfTravel)
{
    struct Case { double vx, vy; int dir; };
    const Case seq[] = {
        {-1e-6, 0, 1},      /* at the start it stands: forwards */
        {2e-6, -1e-6, 1},
        {-2e-6, 1e-6, 1},
        {-0.5, 0, -1},      /* reversing */
        {1e-6, 0, -1},      /* standing after reversing */
        {-3e-6, 2e-6, -1},
        {0.02, 0, 1},       /* moving forwards at 2 cm/s */
        {-0.009, 0, 1},     /* noise below 1 cm/s */
        {-0.011, 0, -1},
    };
    int i = 0;
    for (const Case& c : seq) {
        d->Dr.vx = c.vx;
        d->Dr.vy = c.vy;
        step(0.01 * ++i);
        EXPECT_EQ(d->MoveDir, c.dir) << "step " << i << ": " << c.vx << ", " << c.vy;
    }
}

/* A driver that becomes active late starts its load averages from the current loads: steady
 * loads give no fluctuation. */
TEST_F(StepFixture, LateStartHasNoLoadFluctuation)
{
    d->tStartActivity = 1.0;
    d->Knowl.Lat.tPreview = 1.0;
    for (int i = 95; i <= 150; ++i) {
        step(0.01 * i);
        ASSERT_EQ(d->FrontLoadVar, 0.0) << i;
    }
}

/* A repeated evaluation of one step starts from the same saved values. */
TEST_F(StepFixture, StatePrepRepeatsWithinAStep)
{
    d->Knowl.Lat.tPreview = 1.0;
    d->tYawProW = 0.02;
    for (int i = 1; i <= 60; ++i) {
        d->Dr.Fz[0] = d->Dr.Fz[1] = 3500 + 400 * std::sin(i * 0.7);
        step(0.01 * i);
    }
    const double fac = d->YawProFac, var = d->FrontLoadVar, eff = d->tYawProEff;
    ASSERT_GT(var, 0.0);
    for (int k = 0; k < 3; ++k) {
        step(0.6, 0);
        EXPECT_EQ(d->YawProFac, fac);
        EXPECT_EQ(d->FrontLoadVar, var);
        EXPECT_EQ(d->tYawProEff, eff);
    }
}

/* A host without repeats spares the copies; a repeat that comes all the same is an error, and
 * repeats by time keep their copies whatever the host announced. */
TEST_F(StepFixture, HostWithoutRepeats)
{
    d->HostStepsAccepted = 1;
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(step(0.01 * i), 0);
    EXPECT_EQ(d->SkipStepCopy, 1);
    EXPECT_EQ(step(0.05, 0), 400);
    EXPECT_TRUE(hasPrefix(log, 400, "Repeated time step at time = 0.050000"));

    /* new steps by time may be repeated whatever the host says */
    const struct { int accTStep, host, skip; } cases[] = {{1, 0, 0}, {1, 1, 1}, {-1, 0, 1}, {0, 1, 0}};
    for (const auto& c : cases) {
        tZORDrvInst* e = ZORDrv_New();
        tZORDrvIOFuncs io = drvTestIO();
        ASSERT_EQ(ZORDrv_IOInit(e, &io), 0);
        e->MultiStep = 1;
        e->AccTStep = c.accTStep;
        e->HostStepsAccepted = c.host;
        e->Dr.Time = 0.02;
        e->Dr.AccStep = 1;
        ZORDrv_Eval(e);
        EXPECT_EQ(e->NewTimeStep, 1) << c.accTStep;
        EXPECT_EQ(e->SkipStepCopy, c.skip) << c.accTStep << " " << c.host;
        ZORDrv_Finish(e);
    }
}

TEST_F(StepFixture, MotorcyclePreviewGain)
{
    d->VehicleClass = 2;
    d->tYawProW = 0.1;
    d->tPreDynW = 0.1;
    d->ReactFac = 1;
    struct { double vx, eff, gain; } cases[] = {
        {4.0, 0.1, 0.1},                            /* below 5 m/s: unchanged, L 0 */
        {10.0, 0.1 * (1 - 0.85 * 0.5), 0.1},        /* L 0.5, M 0.5 */
        {20.0, 0.1 * (1 - 0.85 * 0.75), 0.1},       /* L 1 */
    };
    double t = 0;
    for (const auto& c : cases) {
        d->Dr.vx = c.vx;
        step(t += 0.01);
        EXPECT_EQ(d->YawProFac, 1.0) << c.vx;
        EXPECT_NEAR(d->tYawProEff, c.eff, 1e-12) << c.vx;
        EXPECT_NEAR(d->PreDynGain, c.gain, 1e-12) << c.vx;
    }
}

/* Wheel lift: all four wheels always; with learned knowledge in use the driven pair the learning
 * found (PT_Kind 0 front, 1 rear; 2 all-wheel keeps all four). */
TEST_F(StepFixture, LiftOffByDrivenPair)
{
    struct {
        int remember, ptKind;
        double fz[4];
        int flag;   /* after two lifted steps */
    } cases[] = {
        {0, 0, {0, 0, 0, 0}, 1},
        {0, 0, {0, 0, 3000, 3000}, 0},      /* front pair up, but no learned knowledge */
        {1, 0, {0, 0, 3000, 3000}, 1},
        {1, 0, {3000, 3000, 0, 0}, 0},
        {1, 1, {3000, 3000, 0, 0}, 1},
        {1, 1, {0, 0, 3000, 3000}, 0},
        {1, 2, {0, 0, 3000, 3000}, 0},
        {1, 2, {5, 5, 5, 5}, 1},
        {1, 0, {0, 20, 3000, 3000}, 0},     /* one front wheel still carries */
    };
    for (const auto& c : cases) {
        tZORDrvInst* e = ZORDrv_New();
        tZORDrvIOFuncs io = drvTestIO();
        ASSERT_EQ(ZORDrv_IOInit(e, &io), 0);
        e->MultiStep = 1;
        e->AccTStep = 1;
        e->Learn.Remember = c.remember;
        e->Learn.PT_Kind = c.ptKind;
        e->Dr.vx = 10;
        for (double& fz : e->Dr.Fz)
            fz = 3000;
        auto at = [&](double t) { e->Dr.Time = t; e->Dr.AccStep = 1; ZORDrv_Eval(e); return e->WheelStateFlag; };
        EXPECT_EQ(at(0.01), 0);
        for (int i = 0; i < 4; ++i)
            e->Dr.Fz[i] = c.fz[i];
        const int first = at(0.02);
        EXPECT_EQ(first, c.flag ? -1 : 0) << c.remember << c.ptKind;   /* within 0.01 s of contact */
        EXPECT_EQ(at(0.03), c.flag) << c.remember << c.ptKind;
        if (c.flag) {
            for (double& fz : e->Dr.Fz)
                fz = 3000;
            EXPECT_EQ(at(0.04), 2);   /* landing */
            for (int i = 5; i <= 53; ++i)
                at(0.01 * i);
            EXPECT_EQ(e->WheelStateFlag, 2);
            EXPECT_EQ(at(0.55), 0);   /* 0.51 s after the landing */
        }
        ZORDrv_Finish(e);
    }
}

/* The additional-order switch swaps only the halves whose user order is selected, keeps the
 * swap while it stays on, and restores the replaced kinds when it goes off. */
TEST_F(StepFixture, AdditionalOrderSwapsToTheUserOrders)
{
    const struct {
        int lad, lod;
        int latSwapped, longSwapped;
    } cases[] = {{10, 10, 10, 10}, {10, -1, 10, 2}, {-1, 10, 1, 10}, {-1, -1, 1, 2}};
    double t = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lad * 100 + c.lod);
        d->LatOrderKind = 1;
        d->LongOrderKind = 2;
        d->Order.lad_ID = c.lad;
        d->Order.lod_ID = c.lod;
        d->Dr.AddDrivOrder = 1;
        step(t += 0.01);
        EXPECT_EQ(d->OrderSwap.Active, 1);
        EXPECT_EQ(d->LatOrderKind, c.latSwapped);
        EXPECT_EQ(d->LongOrderKind, c.longSwapped);
        step(t += 0.01);   /* still on: nothing is swapped twice */
        EXPECT_EQ(d->LatOrderKind, c.latSwapped);
        d->Dr.AddDrivOrder = 0;
        step(t += 0.01);
        EXPECT_EQ(d->OrderSwap.Active, 0);
        EXPECT_EQ(d->LatOrderKind, 1);
        EXPECT_EQ(d->LongOrderKind, 2);
    }
}

/* A learning run copies none of the host's orders; what it leaves must still read as no order:
 * no outside pedal limit, and the gear feedback's record of the shift request goes on, so that
 * the driver's own gear command holds while a manual box engages it. */
TEST_F(StepFixture, LearningCopiesNoOrderButKeepsTheGearFeedback)
{
    d->GBKind = 1;
    d->Learn.VehicleLimits = 1;
    d->ReCon.ADAS_LD_Coef = 0;
    d->Dr.ADAS_LD_Coef = 0.5;
    d->Dr.ShiftRequest = 1;
    d->Dr.GearFb = 2;   /* the driver's last gear command, fed back */
    d->Dr.GearNo = 1;   /* the box has not engaged it yet */
    ZORDrv_AcceptStep(d);
    EXPECT_EQ(d->ReCon.ADAS_LD_Coef, -99);
    EXPECT_EQ(d->ReCon.ShiftReqPrev, 1);
    ZORDrv_PedalFeedback(d);
    EXPECT_EQ(d->GearNo, 2);
    /* the host's own shifting leaves the box's gear */
    d->Dr.ShiftRequest = 0;
    ZORDrv_AcceptStep(d);
    ZORDrv_PedalFeedback(d);
    EXPECT_EQ(d->GearNo, 1);
    d->Learn.VehicleLimits = 0;
}

TEST(DrvPedal, MappingWithFreePlay)
{
    const double P = 0.2, p = 0.02;
    struct { double in, internal; } cases[] = {{0.1, 0.01}, {0.6, 0.51}, {0.0, 0.0}, {-0.1, -0.1}, {1.0, 1.0}};
    for (const auto& c : cases) {
        const double i = ZORDrv_PedalToInternal(c.in, P, p);
        EXPECT_NEAR(i, c.internal, 1e-12) << c.in;
        EXPECT_NEAR(ZORDrv_PedalFromInternal(i, p, P), c.in, 1e-12) << c.in;
    }
}

TEST(DrvFilt2, RepeatedEvaluationGivesTheSameResult)
{
    tZORDrvFilt2 f{};
    ZORDrv_Filt2Set(&f, 0);
    const double a = ZORDrv_Filt2(&f, 1.0, 0.1, 0.05, 0.01);
    EXPECT_EQ(ZORDrv_Filt2(&f, 1.0, 0.1, 0.05, 0.01), a);
    /* one stage: 1/11; second: (1/11)/6; output 2 f1 - f2 */
    EXPECT_NEAR(a, 2.0 / 11 - 1.0 / 66, 1e-15);
    ZORDrv_Filt2Accept(&f);
    EXPECT_GT(ZORDrv_Filt2(&f, 1.0, 0.1, 0.05, 0.01), a);
}

} // namespace
