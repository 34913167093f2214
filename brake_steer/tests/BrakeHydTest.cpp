// The hydraulic brake Hyd: sub-model lookup and its failures, the default control unit, the
// order control unit - point BC - system, the given master-cylinder pressure by DVA and by the
// external input, and the trailer's system kind.
#include "brake_steer/tests/BrakeTestUtil.h"

#include "base/Model.h"
#include "params/Info.h"
#include "fmu/Plugins.h"

#include <cmath>
#include <string>

namespace {

// The cases fail at successive stages: the system lookup, the control unit lookup, and the type
// check of a control unit that was found but belongs to another brake kind.
TEST_F(BrakeFixture, HydLookupFailures)
{
    struct Case {
        tKeys keys;
        const char* message;
    };
    const Case cases[] = {
        {{{"Brake.Kind", "Hyd"}, {"Brake.System.Kind", "Nope 1"}}, "Brake.System: Unknown kind 'Nope', version 1"},
        {{{"Brake.Kind", "Hyd"}, {"Brake.System.Kind", "TestSys"}, {"Brake.Control.Kind", "Nope 2"}},
         "Brake.Control: Unknown kind 'Nope', version 2"},
        {{{"Brake.Kind", "Hyd"}, {"Brake.System.Kind", "TestSys"}, {"Brake.Control.Kind", "AirCtl"}},
         "Brake Hyd: Controlmodel must be of type 'HydBrake'"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        LogCatcher log;
        EXPECT_EQ(make(c.keys), -1) << c.message;
        EXPECT_TRUE(log.has(c.message)) << LogCatcher::text();
        /* Nothing points into the freed holders. */
        EXPECT_EQ(Brake.HydCtrl.CfgIF, nullptr);
        EXPECT_EQ(Brake.HydSys.CfgIF, nullptr);
    }
}

TEST_F(BrakeFixture, HydBasicIsTheDefaultControlUnit)
{
    // A mode is given because HydBasic declares its coverage quantities only with a working
    // controller; their presence is what identifies the unit here.
    ASSERT_EQ(make(hydBrakeKeys, {{"Brake.Control.Mode", "Parallel"}}), 0);
    EXPECT_NE(DDictFind("Brake.Hyd.CU.Basic.regCover_FL"), nullptr);
    EXPECT_NE(DDictFind("Brake.Hyd.Sys.pWB_RR"), nullptr);
    // The control unit gets the system's own map pointers, so the torque it wants at a pedal
    // position rests on the same maps.
    EXPECT_EQ(Brake.HydCtrl.CfgIF->Trq_stat[0], Brake.HydSys.CfgIF->Trq_stat[0]);
    EXPECT_EQ(Brake_HydSys_Ped2pMC, Brake.HydSys.CfgIF->Ped2pMC);
    /* Until the first cycle the control unit sees unlimited regenerative torque. */
    EXPECT_EQ(Brake.HydCtrl.Trq_Reg_max[3], 1000000.0);
    // The limit is set at the vehicle's wheel and arrives in the control unit's record through one
    // cycle.
    Vehicle.Wheel[3]->Trq_Reg_max = 250;
    run(1, 0.001, 0);
    EXPECT_EQ(Brake.HydCtrl.Trq_Reg_max[3], 250);
}

// Half a second is enough to settle: pedal 0.3 gives 30 bar, and with 14 Nm/bar in front and 8
// Nm/bar at the rear 420 and 240 Nm, checked to one percent. Park at 0.5 then adds 500 Nm at the
// rear wheel and nothing at the front.
TEST_F(BrakeFixture, DemoBrakeBuildsItsPressureAndTorques)
{
    ASSERT_EQ(make(hydBrakeKeys), 0);
    ASSERT_EQ(run(500, 0.001, 0.3), 0);
    EXPECT_NEAR(Brake.HydSys.pMC, 30, 1e-9);
    EXPECT_NEAR(Brake.Trq_WB[0], 420, 4.2);
    EXPECT_NEAR(Brake.Trq_WB[2], 240, 2.4);
    EXPECT_NEAR(Vehicle.Wheel[2]->Trq_Brake, 240, 2.4);
    Brake.Park = 0.5;
    run(1, 0.001, 0.3);
    EXPECT_NEAR(Vehicle.Wheel[2]->Trq_Brake, 240 + 500, 2.4);
    EXPECT_NEAR(Vehicle.Wheel[0]->Trq_Brake, 420, 4.2);
}

// Both requests are needed: the first switches the system to the given pressure, the second
// supplies it. The pedal stays at 0, so the 50 bar at the wheels can come from the input alone.
TEST_F(BrakeFixture, GivenMasterCylinderPressureByJobs)
{
    ASSERT_EQ(make(hydBrakeKeys), 0);
    ASSERT_EQ(WriteRequest_helper("Brake.Hyd.Sys.Use_pMCInput", DVAMode_Abs, -1, 0, 0, 1, nullptr), 0);
    ASSERT_EQ(WriteRequest_helper("Brake.Hyd.Sys.pMC_in", DVAMode_Abs, -1, 0, 0, 50, nullptr), 0);
    run(1000, 0.001, 0);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(Brake.HydSys.pWB[i], 50, 0.01) << i;
    EXPECT_EQ(Brake.HydSys.PedFrc, 0);   /* the pedal force still follows the pedal */
}

// The request lands between the two sub-models: the control unit has already worked with 0.2 when
// the pedal becomes 0.5 for the system, whose pressure is then 0.5 * 100 = 50 bar.
TEST_F(BrakeFixture, PedalJobChangesWhatTheSystemSeesOnly)
{
    ASSERT_EQ(make({{"Brake.Kind", "Hyd"}, {"Brake.System.Kind", "PresDistrib"},
                    {"Brake.System.PedalAct2pMC", "100"}, {"Brake.System.pWB2Trq", "10 10 10 10"},
                    {"Brake.Control.Kind", "Spy"}}),
              0);
    ASSERT_EQ(WriteRequest_helper("Brake.Hyd.CU.Pedal", DVAMode_Abs, -1, 0, 0, 0.5, nullptr), 0);
    run(1, 0.001, 0.2);
    EXPECT_EQ(BrakeSpy.PedalSeen, 0.2);
    EXPECT_EQ(Brake.HydSys.Pedal, 0.5);
    EXPECT_NEAR(Brake.HydSys.pMC, 50, 1e-9);
    /* The control unit's targets reach the brake interface. */
    EXPECT_EQ(Brake.Trq_Reg_trg[2], 1);
}

// The control unit runs before the system, so when the system fails in the second cycle the new
// targets (2, from the spy's second call) are handed over while the torques stay at 10 instead of
// 20. The cycle returns -1, and the wheels still receive the 10 Nm.
TEST_F(BrakeFixture, FailingSystemKeepsTorquesButHandsOverTargets)
{
    ASSERT_EQ(make({{"Brake.Kind", "Hyd"}, {"Brake.System.Kind", "TestSys"}, {"Brake.Control.Kind", "Spy"}}), 0);
    BrakeSpy.Torque = 10;
    ASSERT_EQ(run(1, 0.001, 0), 0);
    BrakeSpy.Torque = 20;
    BrakeSpy.FailCalc = true;
    EXPECT_EQ(run(1, 0.001, 0), -1);
    EXPECT_EQ(Brake.Trq_WB[0], 10);
    EXPECT_EQ(Brake.Trq_Reg_trg[0], 2);
    EXPECT_EQ(Vehicle.Wheel[0]->Trq_Brake, 10);
}

/* Every wheel count from one to eight: the wheels of the car are handed between the unit, the
 * control unit and the system, the slots above them are left as they are. */
TEST_F(BrakeFixture, HydHandsOverTheCarsWheelsOnly)
{
    for (int n = 1; n <= BRAKE_NWHEELS; n++) {
        TearDown();
        SetUp();
        // Must be set before make, which builds the brake for this wheel count.
        Vehicle.nWheels = n;
        ASSERT_EQ(make({{"Brake.Kind", "Hyd"}, {"Brake.System.Kind", "TestSys"}, {"Brake.Control.Kind", "Spy"}}), 0)
            << n;
        tBrakeIF& B = Brake;
        tHydBrakeControlIF& C = B.HydCtrl;
        tHydBrakeSystemIF& S = B.HydSys;
        // Each source array gets its own range of numbers and each destination -1, so a missing
        // copy, a swapped array and a write above the wheel count all show. With three wheels,
        // C.pWB[2] becomes 12 and C.pWB[3] stays -1.
        for (int i = 0; i < BRAKE_NWHEELS; i++) {
            B.Trq_Reg_max[i] = 100 + i;
            B.Trq_Reg[i] = 110 + i;
            // The cycle refreshes the brake's regenerative values from the vehicle's wheels, so
            // the same numbers are placed there; otherwise the seeds in B would be overwritten.
            if (i < n && Vehicle.Wheel[i]) {
                Vehicle.Wheel[i]->Trq_Reg_max = 100 + i;
                Vehicle.Wheel[i]->Trq_Reg = 110 + i;
            }
            S.pWB[i] = 10 + i;
            S.Trq_WB[i] = 20 + i;
            S.Trq_PB[i] = 30 + i;
            C.Trq_Reg_max[i] = C.Trq_Reg[i] = C.pWB[i] = C.Trq_WB[i] = C.Trq_PB[i] = -1;
            C.Trq_DriveSrc_trg[i] = 50 + i;
            B.Trq_Reg_trg[i] = B.Trq_DriveSrc_trg[i] = B.Trq_WB[i] = B.Trq_PB[i] = -1;
        }
        BrakeSpy.Torque = 7;
        ASSERT_EQ(run(1, 0.001, 0), 0) << n;
        for (int i = 0; i < BRAKE_NWHEELS; i++) {
            const bool in = i < n;
            SCOPED_TRACE("wheels " + std::to_string(n) + ", slot " + std::to_string(i));
            EXPECT_EQ(C.Trq_Reg_max[i], in ? 100 + i : -1);
            EXPECT_EQ(C.Trq_Reg[i], in ? 110 + i : -1);
            EXPECT_EQ(C.pWB[i], in ? 10 + i : -1);
            // The control unit sees the system's torques from before this cycle, 20 + i, while the
            // brake hands out the new 7: the unit runs first and the system after it.
            EXPECT_EQ(C.Trq_WB[i], in ? 20 + i : -1);
            EXPECT_EQ(C.Trq_PB[i], in ? 30 + i : -1);
            EXPECT_EQ(B.Trq_Reg_trg[i], in ? 1 : -1);
            EXPECT_EQ(B.Trq_DriveSrc_trg[i], in ? 50 + i : -1);
            EXPECT_EQ(B.Trq_WB[i], in ? 7 : -1);
            EXPECT_EQ(B.Trq_PB[i], in ? 0 : -1);
        }
    }
}

// Channel constants count from 1 and the array from 0, hence the - 1. The 20 bar at wheel 0 gives
// 20 * 14 = 280 Nm, exact because the measured value is not filtered.
TEST_F(BrakeFixture, ExternalInputPressures)
{
    ASSERT_EQ(make(hydBrakeKeys), 0);
    /* A measured wheel pressure replaces the model's at its wheel only. */
    ExtInp_IF[EXTINP_CH_PBRAKE0 - 1].Active = 1;
    ExtInp_IF[EXTINP_CH_PBRAKE0 - 1].Value = 20;
    run(10, 0.001, 0);
    EXPECT_EQ(Brake.HydSys.pWB[0], 20);
    EXPECT_EQ(Brake.Trq_WB[0], 280);
    EXPECT_NEAR(Brake.HydSys.pWB[1], 0, 1e-9);

    /* The measured master-cylinder pressure holds after its channel stops. */
    ExtInp_IF[EXTINP_CH_PMC - 1].Active = 1;
    ExtInp_IF[EXTINP_CH_PMC - 1].Value = 40;
    run(1, 0.001, 0);
    // Stopping the channel does not switch back to the pedal: the flag and the last 40 bar remain,
    // although the pedal is at 0.
    ExtInp_IF[EXTINP_CH_PMC - 1].Active = 0;
    run(1, 0.001, 0);
    EXPECT_EQ(Brake.HydSys.Use_pMCInput, 1);
    EXPECT_EQ(Brake.HydSys.pMC, 40);
}

TEST_F(BrakeFixture, TrailerUsesItsOwnSystemKindAndIgnoresTheMeasuredPressure)
{
    vhcl = infoWith(hydBrakeKeys);
    /* what only the trailer's system reads: its torque gains, no build-up */
    InfoSetString(vhcl, "Brake.System.pMC2Trq", "3 3 2 2");
    // A zero build-up time also cancels the response delay in TrPresDistrib, so its pressure
    // follows the pedal directly.
    InfoSetString(vhcl, "Brake.System.tBuildUp", "0");
    // The channel is active on purpose: it would feed the car's brake, and the trailer's must
    // leave Use_pMCInput at 0.
    ExtInp_IF[EXTINP_CH_PMC - 1].Active = 1;
    ExtInp_IF[EXTINP_CH_PMC - 1].Value = 40;
    // Wheel count and vehicle class are both 4 here; as a class, 4 is the first trailer.
    tBrakeCfgIF cfg{4, 4};
    LogCatcher log;
    void* inst = Brake_Hyd_New(vhcl, &cfg, "Brake.Kind");
    ASSERT_NE(inst, nullptr) << LogCatcher::text();
    EXPECT_EQ(TrBrake.HydSys.CfgIF->VehicleClassId, 4);
    Brake_Hyd_DeclQuants(inst);
    EXPECT_NE(DDictFind("Tr.Brake.Hyd.Sys.pMC"), nullptr);
    EXPECT_EQ(Brake_Hyd_Calc(inst, &TrBrake, 0.001), 0);
    EXPECT_EQ(TrBrake.HydSys.Use_pMCInput, 0);
    Brake_Hyd_Delete(inst);
    // TrBrake is global, so it is reset to keep later tests from starting with this one's values.
    TrBrake = tBrakeIF{};
}

} // namespace

namespace {

/* A generic plug-in of the test: counts its calls before and after the point. */
int bcCalls[2] = {0, 0};
// The third letter tells the two plug-ins apart: 'B' in "BCBefore", 'A' in "BCAfter". The instance
// is a string literal, which must be neither written nor freed, so no delete function is
// registered.
void* bcNew(tInfo*, const char* name)
{
    return const_cast<char*>(name[2] == 'B' ? "before" : "after");
}
int bcCalc(void* inst, double)
{
    bcCalls[std::string(static_cast<const char*>(inst)) == "before" ? 0 : 1]++;
    return 0;
}

TEST_F(BrakeFixture, PluginsAtPointBCRunInsideTheBrake)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &bcNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &bcCalc);
    // Registration outlives the test, so a repeated run in the same process finds the kinds and
    // skips it.
    for (const char* k : {"BCBefore", "BCAfter"})
        if (!Model_Lookup(ModelClass_GenericPlugin, k)) {
            ASSERT_EQ(Model_RegisterUser(ModelClass_GenericPlugin, k, &d), 0);
        }
    tInfo* tr = InfoCreate();
    InfoSetString(tr, "GenericPlugin.BCBefore.AbsPlace", "BC");
    InfoSetString(tr, "GenericPlugin.BCBefore.LocalPos", "-1");
    // Without a LocalPos the plug-in runs after the point; the -1 above puts the other one before
    // it.
    InfoSetString(tr, "GenericPlugin.BCAfter.AbsPlace", "BC");
    tInfo* saved = SimCore.TestRunInf;
    SimCore.TestRunInf = tr;
    ASSERT_EQ(Plugins_Init(), 0);
    ASSERT_EQ(Plugins_New(), 0);
    ASSERT_EQ(make(hydBrakeKeys), 0);
    // Reset after make, so that the counts cover just the three cycles that follow.
    bcCalls[0] = bcCalls[1] = 0;
    run(3, 0.001, 0.3);
    EXPECT_EQ(bcCalls[0], 3);
    EXPECT_EQ(bcCalls[1], 3);
    Plugins_Cleanup();
    // The global must point back to the saved set before the test's own set is destroyed.
    SimCore.TestRunInf = saved;
    InfoDestroy(tr);
}

}  // namespace
