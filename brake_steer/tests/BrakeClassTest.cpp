// The brake class: kind lookup, amplification, the disabled path, drive-source targets, wheel
// counts, a failing kind and the pedal during StartSim.
#include "brake_steer/tests/BrakeTestUtil.h"

namespace {

// The kind text "HydESP 1" reaches the message as a name and a separate version, so a lookup that
// fails on either part can be told from the log. The start itself returns -1.
TEST_F(BrakeFixture, UnknownKindFailsTheStart)
{
    LogCatcher log;
    EXPECT_EQ(make({{"Brake.Kind", "HydESP 1"}}), -1);
    EXPECT_TRUE(log.has("Brake: Unknown kind 'HydESP', version 1")) << LogCatcher::text();
}

TEST_F(BrakeFixture, AmplifyScalesTheWholeTotalPerWheel)
{
    struct Case {
        const char* table;   /* nullptr: no key */
        double expect[4];
    };
    /* Service 100, park 10, external 5 Nm on every wheel. */
    const Case cases[] = {
        {nullptr, {115, 115, 115, 115}},
        {"1 1 0.5 0.5", {115, 115, 57.5, 57.5}},
        {"2", {230, 115, 115, 115}},   /* fewer values leave the others at 1 */
    };
    for (const Case& c : cases) {
        // Cases share one test body, so the fixture is torn down and set up again before each
        // make. TearDown comes first because the framework has already run SetUp, and the last
        // SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        ASSERT_EQ(make({{"Brake.Kind", "Fixed"}}, c.table ? tKeys{{"Brake.Torque.Amplify", c.table}} : tKeys{}), 0);
        BrakeSpy.Torque = 100;
        for (double& e : Brake.Trq_ext)
            e = 5;
        ASSERT_EQ(run(1, 0.001, 0), 0);
        for (int i = 0; i < 4; i++) {
            EXPECT_DOUBLE_EQ(Vehicle.Wheel[i]->Trq_Brake, c.expect[i]) << (c.table ? c.table : "none") << " " << i;
            EXPECT_DOUBLE_EQ(Brake.Trq_tot[i], c.expect[i]);
        }
    }
}

// A surplus fifth value is an error, whereas a table that is too short is accepted.
TEST_F(BrakeFixture, TooManyAmplifyValuesFailTheStart)
{
    EXPECT_EQ(make({{"Brake.Kind", "Fixed"}, {"Brake.Torque.Amplify", "1 1 1 1 1"}}), -1);
}

TEST_F(BrakeFixture, DisabledBrakePassesOutsideTorqueUnscaled)
{
    /* The program declares the quantities once; the vehicle set "none" as brake kind. */
    Brake_DeclQuants();
    // The quantities must be declared before this point, since the write request below finds its
    // target by name.
    BrakeDisabled = 1;
    ASSERT_EQ(WriteRequest_helper("Brake.Trq_FL_ext", DVAMode_Abs, -1, 0, 0, 300, nullptr), 0);
    // No run() here, so the request's place is applied by hand. It must come before
    // Brake_CalcDisabled, which passes the external torque on to the wheel.
    DVA_ApplyAtPlace(DVA_VC);
    EXPECT_EQ(Brake_CalcDisabled(0.001), 0);
    EXPECT_DOUBLE_EQ(Vehicle.Wheel[0]->Trq_Brake, 300);
    EXPECT_DOUBLE_EQ(Vehicle.Wheel[1]->Trq_Brake, 0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(Vehicle.Trq_DriveSrc_trg[i], Brake_NoRequest);
}

TEST_F(BrakeFixture, DummyRequestsNothingOfAnyDriveSource)
{
    // The 7 marks slots nobody wrote: slots 0 to 5 must turn into Brake_NoRequest, slot 6 must
    // keep it.
    for (double& t : Vehicle.Trq_DriveSrc_trg)
        t = 7;
    // Set before make, because the number of declared drive-source quantities follows the wheel
    // count.
    Vehicle.nWheels = 6;
    ASSERT_EQ(make({{"Brake.Kind", "Dummy"}}), 0);
    ASSERT_EQ(run(2, 0.001, 1), 0);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(Vehicle.Trq_DriveSrc_trg[i], Brake_NoRequest) << i;
        EXPECT_EQ(Vehicle.Wheel[i]->Trq_Brake, 0) << i;
    }
    /* Six wheels: six drive-source targets declared and served, slots 6 and 7 untouched. */
    EXPECT_NE(DDictFind("Brake.Trq_DriveSrc_trg_5"), nullptr);
    EXPECT_NE(DDictFind("Brake.Trq_RR2_tot"), nullptr);
    EXPECT_EQ(DDictFind("Brake.Trq_DriveSrc_trg_6"), nullptr);
    EXPECT_EQ(Vehicle.Trq_DriveSrc_trg[6], 7);
    EXPECT_EQ(Brake.Trq_DriveSrc_trg[7], Brake_NoRequest);
}

// The request changes what the vehicle receives, -50, while the brake's own record keeps
// Brake_NoRequest.
TEST_F(BrakeFixture, DriveSourceJobReplacesOnlyTheHandedValue)
{
    ASSERT_EQ(make({{"Brake.Kind", "Dummy"}}), 0);
    ASSERT_EQ(WriteRequest_helper("Brake.Trq_DriveSrc_trg_1", DVAMode_Abs, -1, 0, 0, -50, nullptr), 0);
    ASSERT_EQ(run(1, 0.001, 0), 0);
    EXPECT_EQ(Vehicle.Trq_DriveSrc_trg[1], -50);
    EXPECT_EQ(Brake.Trq_DriveSrc_trg[1], Brake_NoRequest);
}

// A failing kind makes the cycle return -1, yet the torques it wrote are still summed and handed
// over: 40 Nm service plus the spy's park share of a tenth, 4 Nm, gives 44.
TEST_F(BrakeFixture, FailingKindStillUpdatesTheWheels)
{
    ASSERT_EQ(make({{"Brake.Kind", "Fixed"}}), 0);
    BrakeSpy.Torque = 40;
    BrakeSpy.FailCalc = true;
    EXPECT_EQ(run(1, 0.001, 0), -1);
    EXPECT_DOUBLE_EQ(Vehicle.Wheel[3]->Trq_Brake, 44);
}

TEST_F(BrakeFixture, PedalIsZeroDuringStartSimAndDefaultsReturnAfterDelete)
{
    ASSERT_EQ(make({{"Brake.Kind", "Fixed"}}), 0);
    // During StartSim the kind is still calculated, but the 0.7 handed to run is replaced by 0;
    // the fourth call, in Simulate, sees it.
    SimCore.State = SCState_StartSim;
    run(3, 0.001, 0.7);
    EXPECT_EQ(BrakeSpy.PedalSeen, 0);
    EXPECT_EQ(BrakeSpy.nCalc, 3);
    SimCore.State = SCState_Simulate;
    Env.Temperature = 250;
    run(1, 0.001, 0.7);
    EXPECT_EQ(BrakeSpy.PedalSeen, 0.7);
    EXPECT_EQ(Brake.T_env, 250);

    // A nonzero value is put in first so that the reset by Brake_Delete becomes visible.
    Brake.Trq_ext[0] = 3;
    Brake_Delete();
    EXPECT_EQ(Brake.CfgIF, nullptr);
    EXPECT_EQ(Brake.Trq_WB[0], 0);
    EXPECT_EQ(Brake.Trq_ext[0], 0);
    EXPECT_EQ(Brake.Trq_DriveSrc_trg[0], Brake_NoRequest);
    EXPECT_EQ(Brake.HydCtrl.Trq_DriveSrc_trg[3], Brake_NoRequest);
    EXPECT_EQ(Brake_Calc(0.001), 0);   /* no kind any more: nothing runs */
    EXPECT_EQ(BrakeSpy.nCalc, 4);
}

} // namespace
