/* The driver's step through the stand-ins: start of activity, time-step checks, multi-step
 * modes, unchanged input, the stop with its fade-out, the end-of-step indices, pedal mapping. */
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/stubs/ZORDrvStandIn.h"
#include "driver/lib/tests/DrvLogCapture.h"
#include "driver/lib/tests/DrvTestRoad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
        ZORDrvStandIn = tZORDrvStandIn{};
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
        ZORDrvStandIn = tZORDrvStandIn{};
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
    EXPECT_EQ(ZORDrvStandIn.nLat + ZORDrvStandIn.nLong + ZORDrvStandIn.nTrf, 0);
    EXPECT_EQ(d->Dr.SteerAng, 0.3);
    EXPECT_NEAR(d->TimeAcc, 0.499, 1e-12);
    EXPECT_EQ(step(0.99), 0);   /* the host calls every cycle: the last inactive call is close */
    EXPECT_EQ(step(1.0), 0);
    EXPECT_EQ(ZORDrvStandIn.nLat, 1);
    EXPECT_EQ(ZORDrvStandIn.nLong, 1);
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
    const int lat = ZORDrvStandIn.nLat;
    EXPECT_EQ(step(0.06), 300);
    EXPECT_EQ(ZORDrvStandIn.nLat, lat);   /* stopped: no controller runs again */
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
    EXPECT_EQ(ZORDrvStandIn.nLat + ZORDrvStandIn.nLong, 0);
    EXPECT_EQ(d->Dr.SteerAng, 0.2);

    d->MultiStep = 2;
    d->Dr.StepPart = 0;
    step(0.02);
    EXPECT_EQ(ZORDrvStandIn.nLat, 1);
    EXPECT_EQ(ZORDrvStandIn.nLong, 0);
    d->Dr.StepPart = 1;
    step(0.02, 0);
    EXPECT_EQ(ZORDrvStandIn.nLat, 1);
    EXPECT_EQ(ZORDrvStandIn.nLong, 1);
}

TEST_F(StepFixture, UnchangedInputRunsNoController)
{
    d->CheckIFData = 1;
    step(0.01);
    EXPECT_EQ(ZORDrvStandIn.nLat, 1);
    EXPECT_EQ(step(0.02), 0);   /* only the time changed: CheckIFData 1 ignores it */
    EXPECT_EQ(ZORDrvStandIn.nLat, 1);
    EXPECT_EQ(ZORDrvStandIn.nLong, 1);
    d->Dr.vx = 11;
    step(0.03);
    EXPECT_EQ(ZORDrvStandIn.nLat, 2);
}

void holdSteer(tZORDrvInst* inst)
{
    inst->Steer.Ang = 0.4;
    if (inst->Time >= 0.1)
        inst->ErrState = 300;
}

TEST_F(StepFixture, StopFadesOutOverTwoSeconds)
{
    ZORDrvStandIn.LatHook = holdSteer;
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
    ZORDrvStandIn.LatHook = endOfCourse;
    EXPECT_EQ(step(0.01), 200);
    EXPECT_EQ(d->Stopped, 1);
    EXPECT_EQ(d->Dr.ErrInd, 102);   /* the output step saw 102 */

    ZORDrvStandIn.LatHook = learnDone;
    tZORDrvInst* e = ZORDrv_New();
    tZORDrvIOFuncs io = drvTestIO();
    ZORDrv_IOInit(e, &io);
    e->MultiStep = 1;
    e->AccTStep = 1;
    e->Dr.Time = 0.01;
    e->Dr.AccStep = 1;
    EXPECT_EQ(ZORDrv_Eval(e), 328);
    EXPECT_TRUE(hasPrefix(log, 100, "Learning procedure successful finished (time = 0.010000)."));
    EXPECT_EQ(e->Stopped, 1);
    ZORDrv_Finish(e);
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
