/* The powertrain class frame: the start-up of a kind with its fallback, the sub-step count, the
 * configuration from and back into the vehicle record, the cycle's inputs and outputs, the idle
 * wheel control outside the run and the class quantities. */
#include "powertrain/tests/ptTestKinds.h"

#include "quantities/DDict.h"
#include "vehicle/Car.h"
#include "vehicle/PowerBalance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Exercises the powertrain frame through PowerTrain_New, PowerTrain_Calc and PowerTrain_Delete and
// checks what passes between the vehicle, control and powertrain records. A typical case picks a
// test kind by key, runs New, sets inputs in Vehicle or VehicleControl, steps, and reads the
// result from PowerTrain, Vehicle or Tk, the shared record in which the test kinds note what they
// were given. The records are global, so loops that make a powertrain delete it before the next
// case, and some globals are put back by hand. Power terms, operation state, wheel loads and the
// configuration reader are also tested without any New.
class PTFrame : public PTFixture {};

TEST_F(PTFrame, UnknownKindOrFailedNewLeavesTheDummyRunning)
{
    // Two ways to end up with the fallback: a name that is not registered, and a registered kind
    // whose New fails because of Tk.newFails. A null message means the log is not checked.
    struct Case {
        const char* kind;
        bool newFails;
        const char* message;
    } const cases[] = {
        {"Foo 1", false, "PowerTrain: Unknown kind 'Foo', version 1"},
        {"TPT", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PTParams p;
        p.set("PowerTrain.Kind", c.kind);
        Tk.newFails = c.newFails;
        PTLog log;
        // The -1 reports the failure although a powertrain now exists, so the caller may go on
        // stepping and still has to delete it.
        EXPECT_EQ(PowerTrain_New(p.inf, {}), -1);
        if (c.message) {
            EXPECT_TRUE(log.has(c.message)) << log.all();
        }
        /* the Dummy kind runs: present, stepped, and the wheels stand still */
        EXPECT_EQ(Vehicle.PTPresent, 1);
        ASSERT_NE(powerTrain.PT.K.Inst, nullptr);
        EXPECT_NE(powerTrain.PT.K.Inst, static_cast<void*>(&Tk));
        // Speed and tire torque start away from zero, so the zeros below are the work of the step.
        Vehicle.Wheel[0]->rotv = 5.0;
        Vehicle.Wheel[0]->Trq_T2W = 100.0;
        EXPECT_EQ(PowerTrain_Calc(0.001), 0);
        EXPECT_EQ(Vehicle.Wheel[0]->rotv, 0.0);
        EXPECT_EQ(Vehicle.Wheel[0]->Trq_Drive, 0.0);
        // An empty trace proves that the test kind was not stepped in place of the Dummy.
        EXPECT_TRUE(Tk.trace.empty());
        PowerTrain_Delete();
        EXPECT_EQ(Vehicle.PTPresent, 0);
    }
}

TEST_F(PTFrame, KindWithoutNewIsReported)
{
    PTParams p;
    p.set("PowerTrain.Kind", "TPTNoNew");
    PTLog log;
    // Unlike a New that fails, a New that is absent gives a message but no error, and the chosen
    // kind stays in place.
    EXPECT_EQ(PowerTrain_New(p.inf, {}), 0);
    EXPECT_TRUE(log.has("Powertrain without initialization function selected")) << log.all();
    EXPECT_EQ(PowerTrain_Calc(0.001), 0);
    // One entry means the chosen kind's own Calc ran; the Dummy would have left the trace empty.
    ASSERT_EQ(Tk.trace.size(), 1u);
}

TEST_F(PTFrame, LegacyDriveLineKindRunsAsGeneric)
{
    /* in the vehicle data set */
    {
        PTParams p;
        // The old name splits in two: "Gen4WD 1" becomes the kind of the drive line, and
        // PowerTrain.Kind is rewritten in the parameter set to "Generic 1".
        p.genericKeys().set("PowerTrain.Kind", "Gen4WD 1");
        p.set("PowerTrain.DL.Kind", "TDL");   /* replaced by the legacy name */
        PTLog log;
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
        EXPECT_EQ(Tk.dlKindValue, "Gen4WD 1");
        EXPECT_EQ(std::string(iGetStringDef(p.inf, "PowerTrain.Kind", "")), "Generic 1");
        EXPECT_EQ(powerTrain.PT.K.Inst, static_cast<void*>(&MyPTGeneric));
        EXPECT_EQ(Tk.ptKey, "");   /* the Generic kind, not the test kind, was made */
        PowerTrain_Delete();
    }
    /* in a separate file, whose identity is rewritten */
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ks_pt_legacy_" + std::to_string(::getpid()) + ".ptr")).string();
    {
        // The enclosing block closes the stream, so the file is complete on disk before New reads
        // it.
        std::ofstream f(path);
        f << "FileIdent = Kestrion-PowerTrain-Gen4WD 1\n";
        // The drive line is the one component without a key here; its kind has to come from the
        // file identity.
        const char* const keys[][2] = {{"Engine", "TEng"}, {"Clutch", "TCl"}, {"GearBox", "TGB"},
                                       {"ECU", "TECU"},    {"MCU", "TMCU"},   {"MotorISG", "TMot"},
                                       {"TCU", "TTCU"},    {"Control", "TCtl"}};
        for (const auto& k : keys)
            f << "PowerTrain." << k[0] << ".Kind = " << k[1] << "\n";
    }
    PTParams p;
    p.set("PowerTrain.FName", path.c_str());
    PTLog log;
    // This check does not leave the test on failure, so the temporary file is still removed at the
    // end.
    EXPECT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
    EXPECT_EQ(Tk.dlFileIdent, "Kestrion-PowerTrain-Generic 1");
    EXPECT_EQ(Tk.dlKindValue, "Gen4WD 1");
    EXPECT_EQ(Tk.dlKey, "PowerTrain.DL.Kind");
    PowerTrain_Delete();
    std::filesystem::remove(path);
}

TEST_F(PTFrame, SubStepCountFromTheKeysAndTheCycleTime)
{
    // The count grows with the cycle time: OSRate 2 at 0.002 s gives 4 sub-steps, and 0.002 / 4 =
    // 0.0005 s. Without a key, or with 0, it is 5, so 0.001 / 5 = 0.0002 s. PowerTrain.DL.OSRate
    // is accepted as well. With FlexShaft on the count stays 5, but DeltaT_Comp becomes -1.0.
    struct Case {
        const char* key;
        const char* value;
        double dt;
        int osRate;
        double compStep;
    } const cases[] = {
        {"PowerTrain.OSRate", "2", 0.002, 4, 0.0005},
        {nullptr, nullptr, 0.001, 5, 0.0002},
        {"PowerTrain.OSRate", "0", 0.001, 5, 0.0002},
        {"PowerTrain.DL.OSRate", "3", 0.001, 3, 0.001 / 3},
        {"PowerTrain.DL.FlexShaft", "1", 0.001, 5, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "none");
        // Set before New, because the count and the step are formed there; no cycle runs in this
        // test.
        SimCore.DeltaT = c.dt;
        PTParams p;
        p.set("PowerTrain.Kind", "TPT");
        if (c.key)
            p.set(c.key, c.value);
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
        EXPECT_EQ(PowerTrain.OSRate, c.osRate);
        EXPECT_NEAR(powerTrain.DeltaT_Comp, c.compStep, 1e-15);
        PowerTrain_Delete();
    }
}

TEST_F(PTFrame, ConfigurationFromTheVehicleAndBack)
{
    // An inertia that is not positive is reported and replaced by 0.7, and New still returns 0.
    // Wheel 1 keeps its own 1.0.
    Vehicle.WhlIyy[0] = -1.0;
    Vehicle.AeroDragFactor = 0.4;
    // The kind's New writes this into its configuration, and the frame must carry it back into
    // Vehicle.GBKind.
    Tk.ptCfgGBKind = GBKind_AutoNoManual;
    PTParams p;
    p.set("PowerTrain.Kind", "TPT");
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
    EXPECT_TRUE(log.has("Wheel 0 inertia Iyy isn't allowed to be zero or negative")) << log.all();
    ASSERT_NE(Tk.ptCfg, nullptr);
    EXPECT_EQ(Tk.ptCfg->Iyy[0], 0.7);
    EXPECT_EQ(Tk.ptCfg->Iyy[1], 1.0);
    EXPECT_EQ(Tk.ptCfg->nWheels, 4);
    EXPECT_EQ(Tk.ptCfg->Aero_Frcx, 0.4);
    EXPECT_EQ(Tk.ptKey, "PowerTrain.Kind");
    // The interface points at the very configuration the kind was given, not at a second copy.
    EXPECT_EQ(PowerTrain.IF.CfgIF, Tk.ptCfg);
    EXPECT_EQ(Vehicle.GBKind, GBKind_AutoNoManual);
    EXPECT_EQ(Vehicle.PTPresent, 1);
}

/* What the car received: the bodies by their place in the configuration. */
struct CarSeen {
    int calls = 0, cornerCalls = 0;
    const tMassBody* bodies[5] = {};
    const tMassBody* corners[PT_NWHEELS] = {};
};
// At namespace scope because the recorder's lambdas capture nothing.
CarSeen carSeen;

TEST_F(PTFixture, OnlyTheBuiltInCarTakesTheBodies)
{
    // The first function takes the five single bodies, the second the array of wheel corners. Both
    // must be called exactly once or not at all.
    const tPTCarBodies recorder{
        [](const tMassBody* a, const tMassBody* b, const tMassBody* eng, const tMassBody* cab, const tMassBody* plf) {
            carSeen.calls++;
            const tMassBody* all[5] = {a, b, eng, cab, plf};
            std::copy(all, all + 5, carSeen.bodies);
            return 0;
        },
        [](const tMassBody* const b[PT_NWHEELS]) {
            carSeen.cornerCalls++;
            std::copy(b, b + PT_NWHEELS, carSeen.corners);
            return 0;
        }};
    struct Case {
        int kind;
        bool hooks;
        int calls;
    } const cases[] = {
        {VhclKind_BuiltIn, true, 1},
        {VhclKind_Model, true, 0},    /* a vehicle-class model keeps its own masses */
        {VhclKind_BuiltIn, false, 0}, /* the powertrain alone: nobody to hand them to */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.hooks);
        carSeen = CarSeen{};
        Vehicle.KindUsed = c.kind;
        PTParams p;
        p.set("PowerTrain.Kind", "TPT");
        // An empty tPTCarBodies stands for the absence of a receiver, and New must succeed with it
        // too.
        ASSERT_EQ(PowerTrain_New(p.inf, c.hooks ? recorder : tPTCarBodies{}), 0);
        EXPECT_EQ(carSeen.calls, c.calls);
        EXPECT_EQ(carSeen.cornerCalls, c.calls);
        if (c.calls) {
            /* Fr1A, Fr1B, the engine frame, the cab, the platform; then the corners */
            const tMassBody* bdy = Tk.ptCfg->Bdy;
            // The order of the arguments is not that of the array: the engine frame is the third
            // argument but has index 4, after the cab at 2 and the platform at 3. Comparing
            // addresses also shows that the car gets pointers into the kind's configuration, which
            // are of use only while that configuration lives.
            const tMassBody* want[5] = {&bdy[0], &bdy[1], &bdy[4], &bdy[2], &bdy[3]};
            for (int k = 0; k < 5; k++)
                EXPECT_EQ(carSeen.bodies[k], want[k]) << k;
            // The corners follow the five single bodies, so corner 2 is bdy[7].
            for (int i = 0; i < PT_NWHEELS; i++)
                EXPECT_EQ(carSeen.corners[i], &bdy[5 + i]) << i;
        }
        PowerTrain_Delete();
    }
}

TEST_F(PTFrame, MaximumSpeedDefaultByMassAndAxles)
{
    // The two speeds are 150 km/h and 260 km/h in m/s. At 3500 the lower one already applies, and
    // an axle code of 1 forces it even at 1500.
    struct Case {
        double mass;
        int axleCode;
        double vMax;
    } const cases[] = {
        {4000.0, 0, 41.66666666666667},
        {1500.0, 0, 72.22222222222223},
        {3500.0, 0, 41.66666666666667},
        {1500.0, 1, 41.66666666666667},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        Vehicle.BodyMassCopy = c.mass;
        Vehicle_nAxle = c.axleCode;
        PTParams p;
        p.set("PowerTrain.Kind", "TPT");
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
        EXPECT_EQ(Vehicle.vMax, c.vMax);
        PowerTrain_Delete();
    }
    // New reads this global, so a value left at 1 would lower the default speed in later tests.
    Vehicle_nAxle = 0;
}

TEST_F(PTFrame, AutomaticWithoutManualModeTakesNoManualSelection)
{
    // The driver asks for selector 2 and gear 3 throughout. Only the automatic without a manual
    // mode turns this into selector 1 and gear 0; the other two kinds pass it on unchanged.
    struct Case {
        int gbKind;
        int selector, gear;
    } const cases[] = {{GBKind_AutoNoManual, 1, 0}, {GBKind_AutoWithManual, 2, 3}, {GBKind_Manual, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gbKind);
        // The gearbox kind reaches the frame through the configuration that the test kind fills in
        // its New.
        Tk.ptCfgGBKind = c.gbKind;
        PTParams p;
        p.set("PowerTrain.Kind", "TPT");
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
        VehicleControl.SelectorCtrl = 2;
        VehicleControl.GearNo = 3;
        PowerTrain_Calc(0.001);
        EXPECT_EQ(PowerTrain.IF.SelectorCtrl, c.selector);
        EXPECT_EQ(PowerTrain.IF.GearNoTrg, c.gear);
        PowerTrain_Delete();
    }
}

TEST_F(PTFrame, CycleInputsAndOutputs)
{
    PTParams p;
    p.set("PowerTrain.Kind", "TPT");
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
    VehicleControl.Key = 3;
    VehicleControl.Gas = 0.25;
    VehicleControl.UserSignal[4] = 1;
    Vehicle.v = 12.5;
    Vehicle.Wheel[2]->Trq_Brake = 300.0;
    Vehicle.Wheel[2]->Trq_Reg_trg = -40.0;
    Vehicle.Trq_DriveSrc_trg[1] = 55.0;
    tPowerTrainIF& IF = PowerTrain.IF;
    // The test kind leaves these outputs alone, so they can be set before the step and looked for
    // on the wheel after it. In order they arrive as rot, rotv, Trq_B2WC, Trq_Drive, Trq_DL2WC,
    // Trq_Reg and Trq_Reg_max.
    IF.WheelOut[2] = {1.5, 20.0, 100.0, 200.0, 7.0, -30.0, -90.0};
    IF.Trq_Supp2Bdy1[2] = 11.0;
    IF.Trq_Supp2BdyEng[1] = -6.0;
    IF.GearNo = 2;
    ASSERT_EQ(PowerTrain_Calc(0.001), 0);
    EXPECT_EQ(IF.Key, 3);
    EXPECT_EQ(IF.Gas, 0.25);
    EXPECT_EQ(IF.UserSignal[4], 1);
    EXPECT_EQ(IF.Velocity, 12.5);
    EXPECT_EQ(IF.WheelIn[2].Trq_Brake, 300.0);
    EXPECT_EQ(IF.WheelIn[2].Trq_BrakeReg_trg, -40.0);
    EXPECT_EQ(IF.DriveSrcIn[1].Trq_trg, 55.0);
    const tVehicleWheel& W = *Vehicle.Wheel[2];
    EXPECT_EQ(W.rot, 1.5);
    EXPECT_EQ(W.rotv, 20.0);
    // The one wheel output here whose sign turns: 100.0 acts on the wheel, and its reaction is
    // -100.0.
    EXPECT_EQ(W.Trq_B2WC, -100.0);
    EXPECT_EQ(W.Trq_Drive, 200.0);
    EXPECT_EQ(W.Trq_DL2WC, 7.0);
    EXPECT_EQ(W.Trq_Reg, -30.0);
    EXPECT_EQ(W.Trq_Reg_max, -90.0);
    EXPECT_EQ(Vehicle.Trq_Supp2Bdy1[2], 11.0);
    EXPECT_EQ(Vehicle.Trq_Supp2BdyEng[1], -6.0);
    EXPECT_EQ(Vehicle.GearNo, 2);
}

TEST_F(PTFrame, PowerBalanceOfEngineClutchAndGearbox)
{
    PowerCalcOn = 1;
    tPowerTrain& PT = PowerTrain;
    PT.EngineIF.Trq = 100.0;
    PT.EngineIF.rotv = 200.0;
    // Cleared first, so no other clutch field left from before can enter the loss.
    PT.ClutchIF = {};
    PT.ClutchIF.Trq_in = 100.0;
    PT.ClutchIF.rotv_in = 200.0;
    PT.ClutchIF.Trq_out = 95.0;
    PT.ClutchIF.rotv_out = 200.0;
    PT.GearBoxIF.Trq_in = 95.0;
    PT.GearBoxIF.rotv_in = 200.0;
    PT.GearBoxIF.Trq_out = 280.0;
    PT.GearBoxIF.rotv_out = 66.0;
    PowerDelta.PT.FDiff = 10.0;
    PowerDelta.PT.Spare2 = 1.0;
    PowerDelta.PT.Inert_DL = 5.0;
    // Needs no New: the terms are formed from the component records as they stand, given
    // PowerCalcOn.
    EXPECT_EQ(PowerTrain_CalcDisabled(), 0);
    // Power fed in counts as negative, 100 * 200 = 20000 W here, while PwrO_Engine keeps the
    // positive value.
    EXPECT_EQ(PowerDelta.PT.Engine, -20000.0);
    // Losses are input minus output: 100 * 200 - 95 * 200 = 1000 W in the clutch and 95 * 200 -
    // 280 * 66 = 520 W in the gearbox.
    EXPECT_EQ(PowerDelta.PT.Clutch, 1000.0);
    EXPECT_NEAR(PowerDelta.PT.GearBox, 19000.0 - 18480.0, 1e-9);
    // The drive line term is the sum of its parts, 10 + 1 + 5.
    EXPECT_EQ(PowerDelta.PT.DriveLine, 16.0);
    EXPECT_EQ(powerTrain.PwrO_Engine, 20000.0);
}

/* In the simulation phase the balance's own terms are formed only in a cycle that forms the
 * balance; the powertrain's power quantities always, and a unit stepped outside PowerTrain_Calc
 * forms the terms with PowerCalcOn alone. */
TEST_F(PTFrame, PowerTermsOnlyInACycleThatFormsTheBalance)
{
    PTParams p;
    p.set("PowerTrain.Kind", "TPT");
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
    ASSERT_EQ(DDict_Init(), 0);
    PowerCalcOn = 1;
    // The quantities are declared before PowerBalance_Forms takes the names, and that call is made
    // in the preparation phase. Only then does the phase change to SP_Sim, where the terms depend
    // on a reader.
    PowerTrain_DeclQuants();
    Car.SimPhase = SP_PrepModel;
    PowerBalance_Forms();   /* takes the balance's names */
    Car.SimPhase = SP_Sim;
    PowerTrain.EngineIF.Trq = 100.0;
    PowerTrain.EngineIF.rotv = 200.0;
    struct Case {
        const char* what;
        bool reader;
        bool formed;
    } const cases[] = {{"no reader", false, false}, {"a reader", true, true}, {"reader gone", false, false}};
    for (const Case& c : cases) {
        if (c.reader)
            DDictReadAllBegin();
        // Makes each case a new cycle, so that whether the balance is formed is decided afresh.
        SimCore.CycleNo++;
        // 7.0 is a marker: it survives the step when the term is not formed and otherwise gives
        // way to -100 * 200 = -20000.
        PowerDelta.PT.Engine = 7.0;
        powerTrain.PwrO_Engine = 0.0;
        EXPECT_EQ(PowerTrain_Calc(0.001), 0) << c.what;
        EXPECT_EQ(PowerDelta.PT.Engine, c.formed ? -20000.0 : 7.0) << c.what;
        EXPECT_EQ(powerTrain.PwrO_Engine, 20000.0) << c.what;
        // The switch has to be back at 0 when the cycle ends. If it stayed on, the
        // PowerTrain_CalcDisabled call after the loop would skip its terms, as no reader is open
        // there.
        EXPECT_EQ(powerTrain.PwrTermsOff, 0) << c.what;
        // Each begin is paired with an end inside its case; the last case relies on the reader
        // being gone.
        if (c.reader)
            DDictReadAllEnd();
    }
    PowerTrain_CalcDisabled();
    EXPECT_EQ(PowerDelta.PT.Engine, -20000.0);
    DDict_Cleanup();
    Car.SimPhase = 0;
}

TEST_F(PTFrame, IdleWheelsOutsideTheRun)
{
    PTParams p;
    p.set("PowerTrain.Kind", "TPT");
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
    /* the default gain is the larger of 50 and 50 Iyy */
    EXPECT_EQ(powerTrain.IdleCtrl[0].p, 50.0);
    // With the belt speeds at 8.0 the wheels lag the vehicle by 2.0 m/s, which is the error the
    // idle control works on.
    Vehicle.v = 10.0;
    for (int i = 0; i < 4; i++)
        Vehicle.Wheel[i]->vBelt = 8.0;
    SimCore.State = SCState_EndIdleGet;
    for (int k = 0; k < 3; k++)
        PowerTrain_Calc(0.001);
    /* a wheel slower than the vehicle is driven on */
    EXPECT_GT(Vehicle.Wheel[0]->Trq_T2W, 0.0);
    EXPECT_EQ(powerTrain.IdleCtrl[0].Target, 10.0);
    // Leaving the idle must clear both the torque and the target, or the last control torque would
    // be carried into the run.
    SimCore.State = SCState_EndIdleSet;
    PowerTrain_Calc(0.001);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Vehicle.Wheel[i]->Trq_T2W, 0.0) << i;
        EXPECT_EQ(powerTrain.IdleCtrl[i].Target, 0.0) << i;
    }
    /* in the run the tire torques are the tires' */
    SimCore.State = SCState_Simulate;
    Vehicle.Wheel[0]->Trq_T2W = 33.0;
    PowerTrain_Calc(0.001);
    EXPECT_EQ(Vehicle.Wheel[0]->Trq_T2W, 33.0);
}

TEST_F(PTFrame, OperationStateForOutsideModels)
{
    // The current state and the requested state differ, so the result tells which of them was
    // returned.
    PowerTrain.IF.OperationState = PTOperState_Drive;
    DrivMan.OperationState_trg = PTOperState_PowerOff;
    // In EndIdleGet a steering angle of 2 degrees to either side selects the current state, and
    // 0.5 degrees is too small and gives the target. In Simulate the angle has no say: 2 degrees
    // give the target as well.
    struct Case {
        tSCState state;
        double steerDeg;
        int want;
    } const cases[] = {
        {SCState_EndIdleGet, 2.0, PTOperState_Drive},
        {SCState_EndIdleGet, -2.0, PTOperState_Drive},
        {SCState_EndIdleGet, 0.5, PTOperState_PowerOff},
        {SCState_Simulate, 2.0, PTOperState_PowerOff},
    };
    for (const Case& c : cases) {
        SimCore.State = c.state;
        VehicleControl.Steering.Ang = c.steerDeg * M_PI / 180.0;
        EXPECT_EQ(PowerTrain_GetOperationState(), c.want) << c.steerDeg;
    }
}

TEST_F(PTFrame, ClassQuantities)
{
    DDict_Init();
    PowerCalcOn = 1;
    // A single motor is declared as PwrD.PT.Motor without a number, which is why Motor1 must be
    // missing below.
    powerTrain.Control.CfgIF.nMotor = 1;
    PowerTrain_DeclQuants();
    for (const char* name :
         {"PT.Control.Ignition", "PT.Control.OperationState", "PT.Control.OperationError", "PT.Engine.rotv",
          "PT.DL.iDiff_mean", "PT.GearBox.GearNo", "PT.Trq_Supp2Bdy1.x", "PT.Trq_Supp2BdyEng.y", "PT.WFL.rotv",
          "PT.WRR.Trq_BrakeReg_max", "PT.WRL.Trq_Supp2WC", "PwrD.PT.Engine", "PwrD.PT.PowerSupply",
          "PwrD.PT.DriveLine", "PwrD.PT.Motor", "PwrD.PT.GearBoxM"})
        EXPECT_NE(DDictFind(name), nullptr) << name;
    // Trq_Supp2Bdy1 does have an element with index 2, but only x and y are declared as
    // quantities.
    for (const char* name : {"PT.WRL2.rotv", "PwrD.PT.Motor1", "PT.Trq_Supp2Bdy1.z"})
        EXPECT_EQ(DDictFind(name), nullptr) << name;
    const tDDictEntry* e = DDictFind("PT.Control.OperationError");
    ASSERT_NE(e, nullptr);
    // Three states starting at -1 cover the values -1, 0 and 1.
    EXPECT_EQ(e->nStates, 3);
    EXPECT_EQ(e->FirstState, -1);
    EXPECT_EQ(e->Place, DVA_PTC);
    EXPECT_EQ(DDictFind("PT.WFL.Trq_Drive")->Place, DVA_VC);
    DDict_Cleanup();
}

TEST_F(PTFrame, ReadCfgIFOfAnOutsideModel)
{
    PTParams p;
    p.set("PowerTrain.PTKind", "HEV_Serial").set("PowerTrain.GearBox.GBKind", "Manual");
    // The number of gears comes from the length of the list: four ratios give nFGears = 4, with
    // the last one at index 4.
    p.set("PowerTrain.GearBox.iForwardGears", "4 2.5 1.5 1").set("PowerTrain.Engine.rotv_idle", "1000");
    tPowerTrainCfgIF cfg{};
    EXPECT_EQ(PowerTrain_ReadCfgIF(p.inf, &cfg, "FMU"), 0);
    EXPECT_EQ(cfg.PTKind, PTKind_HEV_Serial);
    EXPECT_EQ(cfg.nFGears, 4);
    EXPECT_EQ(cfg.iForwardGears[4], 1.0);
    EXPECT_EQ(cfg.StartEngineWithSST, 1);
    // The key is in rpm. The tolerance of 1e-9 ties the result to a factor of 0.104719755; 1000 *
    // pi / 30 is 104.7197551 and would differ by about 1.2e-7.
    EXPECT_NEAR(cfg.Engine_rotv_idle, 104.719755, 1e-9);
    EXPECT_NEAR(cfg.Velocity_max, 72.22222222222223, 1e-12);

    // The same cfg is read again on purpose, so that the check after the failure can see the
    // earlier Manual.
    p.set("PowerTrain.GearBox.GBKind", "CVT");
    PTLog log;
    EXPECT_EQ(PowerTrain_ReadCfgIF(p.inf, &cfg, "FMU"), -1);
    EXPECT_TRUE(log.has("PowerTrain FMU:  PowerTrain.GearBox.GBKind = CVT is not a valid Gearbox kind.")) << log.all();
    EXPECT_EQ(cfg.GBKind, GBKind_Manual);   /* the previous value stays */
}

TEST_F(PTFrame, DisabledPowertrainIdlesInDrive)
{
    // Without the key the engine idles at 80.0 rad/s; a given value is in rpm and is converted.
    struct Case {
        const char* rpm;
        double rotv;
    } const cases[] = {{nullptr, 80.0}, {"1000", 104.719755}};
    for (const Case& c : cases) {
        PTParams p;
        if (c.rpm)
            p.set("PowerTrain.Engine.rotv", c.rpm);
        // Takes the place of New: it alone has to leave the powertrain present and in Drive, and
        // no cycle is run.
        EXPECT_EQ(PowerTrain_InitExtIdle(p.inf), 0);
        EXPECT_NEAR(PowerTrain.IF.Engine_rotv, c.rotv, 1e-6);
        EXPECT_EQ(PowerTrain.IF.OperationState, PTOperState_Drive);
        EXPECT_EQ(Vehicle.PTPresent, 1);
    }
}

TEST_F(PTFrame, WheelLoadsOfSelfIntegratingKinds)
{
    tPowerTrainIF& IF = PowerTrain.IF;
    const double Iyy[4] = {1.0, 1.0, 2.0, 2.0};
    double scaled[4], ext[4];
    /* no brake anywhere: no brake torque, the loads are the tire and bearing torques */
    IF.WheelIn[0].Trq_T2W = -50.0;
    IF.WheelIn[0].Trq_WhlBearing = -2.0;
    IF.WheelOut[0].rotv = 10.0;
    PT_WheelLoads(0.001, Iyy, scaled, ext);
    EXPECT_EQ(IF.WheelOut[0].Trq_B2W, 0.0);
    // The external load is the plain sum, -50 - 2 = -52; the inertias come back unscaled.
    EXPECT_EQ(ext[0], -52.0);
    EXPECT_EQ(scaled[2], 2.0);
    /* braking: the brake opposes the wheel's torque, at most what stops it within the step */
    IF.WheelIn[1].Trq_Brake = 1e6;
    IF.WheelOut[1].rotv = 0.001;
    IF.WheelIn[0].Trq_Brake = 100.0;
    PT_WheelLoads(0.001, Iyy, scaled, ext);
    // Torque that would stop wheel 0 within the step: 1.001 * 0.55 * 10 / 0.001 - 52 = 5453.5. The
    // requested 100 is below it and acts in full. For wheel 1 the same sum gives 0.55055, far
    // below 1e6, so the brake is cut to that and cannot turn the wheel backwards.
    const double T0 = (1.0 + 0.001) * 0.55 * 10.0 / 0.001 - 52.0;
    EXPECT_EQ(IF.WheelOut[0].Trq_B2W, -100.0);   /* less than T0 */
    EXPECT_GT(T0, 100.0);
    EXPECT_NEAR(IF.WheelOut[1].Trq_B2W, -(1.0 + 0.001) * 0.55 * 0.001 / 0.001, 1e-12);
    /* in the idle states no brake acts; at low speed in Simulate the inertias grow */
    SimCore.State = SCState_EndIdleGet;
    PT_WheelLoads(0.001, Iyy, scaled, ext);
    EXPECT_EQ(IF.WheelOut[0].Trq_B2W, 0.0);
    SimCore.State = SCState_Simulate;
    powerTrain.vxMin[0] = 2.0;
    // The inertia is scaled by vxMin / v: 2.0 / 0.5 = 4 makes 8.0 out of 2.0.
    Vehicle.v = 0.5;
    PT_WheelLoads(0.001, Iyy, scaled, ext);
    EXPECT_EQ(scaled[2], 8.0);
    // Here the ratio would be 2.0 / 0.1 = 20, yet 2.0 only grows to 20.0: the factor is held at
    // 10, which keeps the inertia finite near standstill.
    Vehicle.v = 0.1;
    PT_WheelLoads(0.001, Iyy, scaled, ext);
    EXPECT_EQ(scaled[2], 20.0);
}

} // namespace
