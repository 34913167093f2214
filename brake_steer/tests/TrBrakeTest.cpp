/* The trailer brake: the glue's kind lookup, wheel count, totals and pedal reset, and the kinds
 * NoBrake, Overrun, OverrunFric and TrPresDistrib against figures worked out by hand. */
#include "brake_steer/TrBrake.h"
#include "brake_steer/tests/BrakeTestUtil.h"
#include "vehicle/Trailer.h"

#include <cmath>

namespace {

// Gives each trailer a parameter tree of its own and resets the global brake, trailer and
// simulation state. A test fills the trees first and then calls TrBrake_New, which reads them.
class TrBrakeTest : public ::testing::Test {
protected:
    tInfo* inf[2] = {nullptr, nullptr};

    void SetUp() override
    {
        registerBrakeKinds();
        // The trailer's kinds are entered only if NoBrake is absent, so they are not registered
        // again for each test.
        if (Model_Lookup(ModelClass_Brake, "NoBrake") == nullptr) {
            TrBrake_NoBrake_Register();
            TrBrake_Overrun_Register();
            TrBrake_OverrunFric_Register();
        }
        Log_Reset();
        ErrClass_ResetDefaults();
        DDict_Init();
        Trailer_Init();
        TrBrake_Init();
        SimCore.State = SCState_Simulate;
        SimCore.Time = 0;
        Env.Temperature = 293.15;
        BrakeSpy = tBrakeSpy{};
        // Both trees exist even for one trailer; a test with two only has to raise nTrailer and
        // set the keys.
        for (int k = 0; k < 2; k++) {
            inf[k] = InfoCreate();
            SimCore.TrailerInf[k] = inf[k];
        }
        SimCore.nTrailer = 1;
        /* two-axle trailers on tires of 0.3 m */
        for (tTrailerModel* tr : {&trailer, &trailer2}) {
            tr->nAxle = 2;
            tr->nWheel = 4;
            // This is the lever arm r in the overrun torque, and the expected figures below depend
            // on it.
            tr->TireOut[0]->CP_dist = 0.3;
        }
    }
    void TearDown() override
    {
        // The brakes are deleted and the parameter bindings undone before the trees they refer to
        // are destroyed.
        TrBrake_Delete();
        for (int id : {InfoParamId_TrBrake, InfoParamId_Tr2Brake, InfoParamId_TrBrakeSystem,
                       InfoParamId_TrBrakeControl})
            InfoParam_Bind(id, nullptr);
        for (int k = 0; k < 2; k++) {
            // The global pointer is cleared before the tree behind it goes.
            SimCore.TrailerInf[k] = nullptr;
            InfoDestroy(inf[k]);
        }
        SimCore.nTrailer = 0;
        DDict_Cleanup();
        Trailer_Init();
        Log_Reset();
    }
    void set(int k, const char* key, const char* value) { InfoSetString(inf[k], key, value); }
    // Gives trailer k an overrun brake with ratio 2 and a threshold of 200 N. The delay is passed
    // as text, in seconds.
    void overrun(int k, const char* delay)
    {
        set(k, "Brake.Kind", "Overrun 1");
        set(k, "Brake.Ratio", "2");
        set(k, "Brake.Fmin", "-200");   /* its magnitude counts */
        set(k, "Brake.Delay", delay);
    }
};

TEST_F(TrBrakeTest, WithoutKeysNoBrakeGivesZeroTorquesAndTheTotalsOfParkAndOutside)
{
    LogCatcher log;
    ASSERT_EQ(TrBrake_New(Trailer_BrakeView()), 0) << LogCatcher::text();
    // Four wheels decide which quantities exist: the rear right is in the dictionary, the middle
    // left of a third axle is not.
    EXPECT_EQ(Trbrake.nWheels, 4);
    EXPECT_EQ(Trbrake.Cfg.VehicleClassId, 4);
    EXPECT_NE(DDictFind("Tr.Brake.Trq_WB_RR"), nullptr);
    EXPECT_NE(DDictFind("Tr.Brake.Trq_FL_ext"), nullptr);
    EXPECT_EQ(DDictFind("Tr.Brake.Trq_WB_ML"), nullptr);
    // The loop covers all six places, also the two without a wheel, so that old torques are shown
    // to be overwritten everywhere.
    for (int i = 0; i < 6; i++)
        TrBrake.Trq_WB[i] = 99;
    TrBrake.Trq_PB[1] = 10;
    TrBrake.Trq_ext[1] = 5;
    ASSERT_EQ(TrBrake_Calc(0.001), 0);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(TrBrake.Trq_WB[i], 0.0) << i;
    // The total of wheel 1 is 0 from the brake, 10 from the parking brake and 5 from outside.
    EXPECT_EQ(TrBrake.Trq_tot[1], 15.0);
    EXPECT_EQ(TrBrake.T_env, 293.15);
    EXPECT_EQ(Log_nError, 0);
}

TEST_F(TrBrakeTest, OverrunTorquePerWheelFromThePushOnTheHitch)
{
    /* (-F - Fmin) * Ratio * r / 4 wheels, lagged by Delay from wheel 0's torque */
    const struct {
        const char* delay;
        double F, T0, expect;
    } cases[] = {
        {"0", -1200, 0, 150},        /* at once without a lag */
        {"0", -200, 0, 0},           /* exactly the threshold: no torque */
        {"0", -150, 80, 0},          /* below it: released at once */
        {"0.1", -1200, 0, 150 * 0.001 / 0.101},   /* 1.4851 after one step of 1 ms */
        {"0.1", -1200, 100, (150 * 0.001 + 100 * 0.1) / 0.101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.delay << " " << c.F);
        overrun(0, c.delay);
        ASSERT_EQ(TrBrake_New(Trailer_BrakeView()), 0);
        trailer.Hitch.Frc2Tr_1[0] = c.F;
        // Only wheel 0 is given the old torque, because the lag starts from that one and all four
        // wheels then receive the same result.
        TrBrake.Trq_WB[0] = c.T0;
        ASSERT_EQ(TrBrake_Calc(0.001), 0);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(TrBrake.Trq_WB[i], c.expect, 1e-9) << i;
        EXPECT_EQ(TrBrake.Trq_WB[4], 0.0);
        // The delay is read when the brake is built, so each case needs a new one.
        TrBrake_Delete();
    }
    EXPECT_NEAR(150 * 0.001 / 0.101, 1.4851, 5e-5);
}

TEST_F(TrBrakeTest, OverrunWithoutDelayInAStepOfNoTimeTakesTheTargetInsteadOfNaN)
{
    overrun(0, "0");
    ASSERT_EQ(TrBrake_New(Trailer_BrakeView()), 0);
    trailer.Hitch.Frc2Tr_1[0] = -1200;
    // With no delay and no time the lag formula would divide 0 by 0.
    ASSERT_EQ(TrBrake_Calc(0.0), 0);
    EXPECT_EQ(TrBrake.Trq_WB[0], 150.0);
}

TEST_F(TrBrakeTest, EachTrailersOverrunBrakeReactsToItsOwnHitch)
{
    SimCore.nTrailer = 2;
    overrun(0, "0");
    overrun(1, "0");
    ASSERT_EQ(TrBrake_New(Trailer_BrakeView()), 0);
    EXPECT_EQ(Trbrake2.Cfg.VehicleClassId, 5);
    EXPECT_NE(DDictFind("Tr2.Brake.Trq_RL_tot"), nullptr);
    trailer.Hitch.Frc2Tr_1[0] = -1200;
    trailer2.Hitch.Frc2Tr_1[0] = -600;
    ASSERT_EQ(TrBrake_Calc(0.001), 0);
    EXPECT_NEAR(TrBrake.Trq_WB[2], 150, 1e-9);
    // The smaller push gives (600 - 200) * 2 * 0.3 / 4 = 60 Nm. If both brakes read the first
    // hitch, this would be 150.
    EXPECT_NEAR(TrBrake2.Trq_WB[2], 60, 1e-9);
    EXPECT_NEAR(TrBrake2.Trq_tot[2], 60, 1e-9);
}

TEST_F(TrBrakeTest, OverrunFricBrakesOnlyBeyondThePushThreshold)
{
    set(0, "Brake.Kind", "OverrunFric 1");
    set(0, "Brake.Ratio", "2");
    set(0, "Brake.Fmin", "200");
    set(0, "Brake.Fric.Adjust", "1");
    set(0, "Brake.Fric.myG", "0.5");
    set(0, "Brake.Fric.myH", "0.6");
    trailer.Body.mass = 500;
    ASSERT_EQ(TrBrake_New(Trailer_BrakeView()), 0);
    // A push of 100 N is below the threshold of 200 N, so the torque must stay zero.
    trailer.Hitch.Frc2Tr_1[0] = -100;
    ASSERT_EQ(TrBrake_Calc(0.001), 0);
    EXPECT_EQ(TrBrake.Trq_WB[0], 0.0);
    trailer.Hitch.Frc2Tr_1[0] = -1200;
    trailer.Hitch.dv_1[0] = 0.1;   /* the device slides */
    SimCore.Time = 0.001;
    ASSERT_EQ(TrBrake_Calc(0.001), 0);
    // No figure is compared here: the torque must be positive, finite and the same on the first
    // and last wheel.
    EXPECT_GT(TrBrake.Trq_WB[0], 0.0);
    EXPECT_TRUE(std::isfinite(TrBrake.Trq_WB[0]));
    EXPECT_EQ(TrBrake.Trq_WB[3], TrBrake.Trq_WB[0]);
}

TEST_F(TrBrakeTest, MissingOverrunKeysAndUnknownKindsFailNew)
{
    set(0, "Brake.Kind", "Overrun 1");
    {
        // The inner block ends the first catcher before the next one starts, so each start is
        // judged by its own messages.
        LogCatcher log;
        EXPECT_EQ(TrBrake_New(Trailer_BrakeView()), -1);
        EXPECT_TRUE(log.has("Brake.Ratio")) << LogCatcher::text();
    }
    TrBrake_Delete();
    set(0, "Brake.Kind", "Drum 2");
    LogCatcher log;
    EXPECT_EQ(TrBrake_New(Trailer_BrakeView()), -1);
    EXPECT_TRUE(log.has("Brake: Unknown kind 'Drum', version 2")) << LogCatcher::text();
}

TEST_F(TrBrakeTest, TheFirstFailingBrakeSkipsTheSecondAndThePedalIsZeroInStartSim)
{
    SimCore.nTrailer = 2;
    set(0, "Brake.Kind", "Fixed");
    set(1, "Brake.Kind", "Fixed");
    ASSERT_EQ(TrBrake_New(Trailer_BrakeView()), 0);
    BrakeSpy.Torque = 40;
    BrakeSpy.FailCalc = true;
    EXPECT_EQ(TrBrake_Calc(0.001), -1);
    // One call in total: the first brake failed and the second was not stepped, so its total stays
    // zero.
    EXPECT_EQ(BrakeSpy.nCalc, 1);
    EXPECT_EQ(TrBrake.Trq_tot[0], 44.0);   /* the totals still follow */
    EXPECT_EQ(TrBrake2.Trq_tot[0], 0.0);
    BrakeSpy.FailCalc = false;
    SimCore.State = SCState_StartSim;
    TrBrake.Pedal = TrBrake2.Pedal = 0.7;
    EXPECT_EQ(TrBrake_Calc(0.001), 0);
    // Both brakes run again, which adds two calls to the one before. The pedal of 0.7 is cleared
    // before the kinds are called, as PedalSeen shows, and not just afterwards.
    EXPECT_EQ(BrakeSpy.nCalc, 3);
    EXPECT_EQ(BrakeSpy.PedalSeen, 0.0);
    EXPECT_EQ(TrBrake.Pedal, 0.0);
    EXPECT_EQ(TrBrake2.Pedal, 0.0);
}

TEST_F(TrBrakeTest, BuildUpTimeConstants)
{
    // Both constants are proportional to the build-up time: a = 0.0861 T and b = 0.6601 T. For
    // 0.05 the time is raised to 0.08, giving 0.006888 and 0.052808, and the flag is set; 0.08
    // itself passes unflagged. Zero stays zero and a negative time counts by its magnitude.
    const struct {
        double T, a, b;
        int corrected;
    } cases[] = {{0.05, 0.006888, 0.052808, 1}, {0, 0, 0, 0}, {0.08, 0.006888, 0.052808, 0},
                 {-0.3, 0.0861 * 0.3, 0.6601 * 0.3, 0}, {0.2, 0.01722, 0.13202, 0}};
    for (const auto& c : cases) {
        // Start values that no case expects, so an output left unwritten is noticed.
        double a = -1, b = -1;
        int corr = -1;
        TrPresDistrib_TimeConstants(c.T, &a, &b, &corr);
        EXPECT_NEAR(a, c.a, 1e-12) << c.T;
        EXPECT_NEAR(b, c.b, 1e-12) << c.T;
        EXPECT_EQ(corr, c.corrected) << c.T;
    }
}

/* The pressure system alone, on a system interface of its own. */
struct PresDistribCase : TrBrakeTest {
    tHydBrakeCfgIF cfg{4, 4, BrakeKind_Hyd, "Hyd", {}, nullptr, 0};
    tHydBrakeSystemIF S{};
    void* P = nullptr;
    // Sets torque factors of 10 Nm/bar for wheels 0 and 1 and 5 Nm/bar for wheels 2 and 3. A null
    // build-up time leaves the key out and so tests the default.
    void make(const char* tBuildUp)
    {
        set(0, "Brake.System.pMC2Trq", "10 10 5 5");
        if (tBuildUp)
            set(0, "Brake.System.tBuildUp", tBuildUp);
        P = HydBrakeSystem_TrPresDistrib_New(inf[0], &cfg, "Brake.System.Kind");
        ASSERT_NE(P, nullptr);
    }
    // The system is deleted before the base class destroys the tree it was built from.
    void TearDown() override
    {
        if (P)
            HydBrakeSystem_TrPresDistrib_Delete(P);
        TrBrakeTest::TearDown();
    }
    // The clock is moved on after the calculation, so the system sees the time at the start of its
    // step.
    void step(double dt)
    {
        HydBrakeSystem_TrPresDistrib_Calc(P, &S, dt);
        SimCore.Time += dt;
    }
};

TEST_F(PresDistribCase, AShortBuildUpWarnsAndIsCorrectedTo80ms)
{
    LogCatcher log;
    make("0.05");
    EXPECT_TRUE(log.has("HydBrakeSystem 'TrPresDistrib': build-up time can only be zero or greater than 80ms. "
                        "Time is corrected to 80ms"))
        << LogCatcher::text();
    // The correction is a warning and not an error, and the system is still created.
    EXPECT_EQ(Log_nError, 0);
}

TEST_F(PresDistribCase, WithoutBuildUpThePressureFollowsAtOnce)
{
    make("0");
    S.Pedal = 0.5;
    step(0.001);
    // A full pedal stands for 100 bar, so half gives 50 bar; times 10 and 5 Nm/bar this makes 500
    // and 250 Nm.
    EXPECT_EQ(S.pMC, 50.0);
    EXPECT_EQ(S.Trq_WB[0], 500.0);
    EXPECT_EQ(S.Trq_WB[3], 250.0);
    /* the given pressure replaces the pedal's */
    S.Use_pMCInput = 1;
    // The pedal is still at 0.5, so 20 bar instead of 50 shows which source is used: 20 * 10 = 200
    // Nm.
    S.pMC_in = 20;
    step(0.001);
    EXPECT_EQ(S.pMC, 20.0);
    EXPECT_EQ(S.Trq_WB[1], 200.0);
}

TEST_F(PresDistribCase, TheDefaultBuildUpWaitsTheResponseTimeThenSettles)
{
    make(nullptr);   /* tResp 0.05 s, tBuildUp 0.2 s */
    S.Pedal = 1;
    double prev = 0;
    for (int k = 0; k < 2000; k++) {
        // Read before the step, which moves the clock on.
        const double t = SimCore.Time;
        step(0.001);
        // The small margin keeps the rounding of the summed time from deciding the step at the
        // very end of the response time.
        if (t < 0.05 - 1e-9) {
            ASSERT_EQ(S.Trq_WB[0], 0.0) << t;
        }
        ASSERT_GE(S.Trq_WB[0], prev - 1e-9) << t;   /* the two real poles do not overshoot */
        prev = S.Trq_WB[0];
    }
    /* 1.95 s of build-up is many time constants (at most 0.13 s): at the 100 bar of the pedal */
    EXPECT_NEAR(S.Trq_WB[0], 1000.0, 1.0);
    EXPECT_NEAR(S.Trq_WB[2], 500.0, 0.5);
}

} // namespace
