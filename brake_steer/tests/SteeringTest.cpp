// The steering class and its simple kinds: kind lookup, centre ratio, configuration reading, the
// phases of a cycle, the angle controller, the ratio characteristics, GenAngle and GenTorque.
#include "brake_steer/Steering.h"
#include "brake_steer/SteeringGen.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "records/VehicleControlRecord.h"
#include "numerics/LinMap.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

using tKeys = std::initializer_list<std::pair<const char*, const char*>>;

/* A kind that wants torque and computes nothing: the class's controller does the work. */
struct tTrqSpy {
    // Counts the calls of trqCalc since the last reset, which tells a phase that runs the kind
    // from one that stops after the input step.
    int nCalc = 0;
    double seen[4] = {};   /* L.Frc, L.Inert, R.Frc, RL.Frc of the last Calc */
} trqSpy;
// Only its address matters: trqNew hands it out as a non-null instance, so nothing is allocated
// and no delete slot is registered.
char trqMarker;
// The torque input kind set here is what switches the class's controller on by default. The tests
// that let it run rely on that and set no switch themselves.
void* trqNew(tInfo*, tSteeringCfgIF* cfg, const char*)
{
    cfg->SInputKind = SteerInput_Torque;
    return &trqMarker;
}
// Copies the loads at the moment of the call, before the class can clear them at rest. It writes
// nothing to IF, so any wheel torque or rack position seen after a step comes from the class or
// from the test itself.
int trqCalc(void*, tSteeringIF* IF, double)
{
    trqSpy.nCalc++;
    trqSpy.seen[0] = IF->L.Frc;
    trqSpy.seen[1] = IF->L.Inert;
    trqSpy.seen[2] = IF->R.Frc;
    trqSpy.seen[3] = IF->RL.Frc;
    return 0;
}

// Both lookups must succeed to return early. If just one kind were tested, a registry filled by
// other code with GenTorque but without the spy would pass as complete.
void registerKinds()
{
    /* again after a test that cleared the registry ran before */
    if (Model_Lookup(ModelClass_Steering, "TrqSpy") && Model_Lookup(ModelClass_Steering, "GenTorque"))
        return;
    // Starts from an empty registry before the kinds are entered, so the order here matters.
    Model_Init();
    Steering_Dummy_Register();
    Steering_GenAngle_Register();
    Steering_GenTorque_Register();
    // Value-initialised, so the slots other than New and Calc stay empty.
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &trqNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &trqCalc);
    Model_RegisterStd(ModelClass_Steering, "TrqSpy", &d);
}

// Builds a parameter tree from key/value pairs. The caller owns the result and must pass it to
// InfoDestroy. A key given with an empty value is still set, which differs from leaving the key
// out.
tInfo* infoWith(tKeys keys)
{
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "FileIdent", "Kestrion-Car 9");
    for (const auto& [k, v] : keys)
        InfoSetString(inf, k, v);
    return inf;
}

// Resets the global model state around each test and owns the vehicle's parameter tree. Some tests
// call SetUp a second time halfway through to get a fresh steering; the tree then stays in vhcl
// until make replaces it.
struct SteeringFixture : ::testing::Test {
    tInfo* vhcl = nullptr;
    tSteeringCfgIF cfg{};

    void SetUp() override
    {
        registerKinds();
        Log_Reset();
        DDict_Init();
        Vehicle_Init();
        Vehicle.nWheels = 4;
        // Tests start in the simulation phase, where the input step, the kind and the outputs run.
        // Tests of other phases overwrite this after make.
        Car.SimPhase = SP_Sim;
        SimCore.ModelCheckInf = nullptr;
        DrivMan = tDrivMan{};
        VehicleControl = tVehicleControl{};
        Steering_Init();
        trqSpy = tTrqSpy{};
        cfg = tSteeringCfgIF{0, 1, 0, 0};
    }
    void TearDown() override
    {
        // The steering goes first, while the tree it was built from still exists; the parameter
        // binding is undone next, and the tree is destroyed last so that nothing bound points into
        // freed memory.
        Steering_Delete();
        DDict_Cleanup();
        InfoParam_Bind(InfoParamId_Steering, nullptr);
        InfoDestroy(vhcl);
        vhcl = nullptr;
        Log_Reset();
    }
    // Replaces the tree of an earlier call and returns the result of Steering_New, 0 or -1. It
    // does not delete an existing steering, so a test that builds several calls Steering_Delete or
    // SetUp in between.
    int make(tKeys keys)
    {
        InfoDestroy(vhcl);
        vhcl = infoWith(keys);
        return Steering_New(vhcl, nullptr);
    }
    // Sets only the driver's command. Steering.WhlAng and its derivatives change when the next
    // Steering_Calc or Steering_CalcDisabled runs its input step. Angles are in rad.
    void steerAngle(double ang, double vel = 0, double acc = 0)
    {
        DrivMan.SteerBy = SteerBy_Angle;
        VehicleControl.Steering.Ang = ang;
        VehicleControl.Steering.AngVel = vel;
        VehicleControl.Steering.AngAcc = acc;
    }
};

/* ---------------- The class ---------------- */

TEST_F(SteeringFixture, CentreRatioFromSingleValueOrTable)
{
    // The key gives the wheel angle per rack travel in rad/m and the centre ratio is its inverse
    // in m/rad, so 100 becomes 0.01. Tables hold pairs of angle in degrees and ratio. A null kind
    // leaves the kind key out.
    struct Case {
        const char* ratio;
        const char* kind;
        double centre;
    };
    // In the fourth case the rows at angle 0 give 100 and then 200; the later one wins and 1/200 =
    // 0.005. In the Mapping case the rows list positions, so the ratio is the slope: 0.05 m over
    // 90 degrees, times 57.2958 degrees per rad, is 0.0318 m/rad.
    const Case cases[] = {
        {"100", nullptr, 0.01},
        {"", nullptr, 0.01},                        /* no value: silent default */
        {"10 20 30", nullptr, 0.01},                /* odd count: silent default */
        {"-10 50 0 100 0 200 10 50", nullptr, 0.005},   /* the later angle-0 row is the centre */
        {"-90 -0.05 0 0 90 0.05", "Mapping", 0.05 / 90 * 57.29578121995553},
    };
    for (const Case& c : cases) {
        InfoDestroy(vhcl);
        vhcl = infoWith({{"Steering.Rack2StWhl", c.ratio}});
        if (c.kind)
            InfoSetString(vhcl, "Steering.Ratio.Kind", c.kind);
        // Created inside the loop so that each case checks only its own messages. The defaults
        // must come without a warning.
        LogCatcher log;
        ASSERT_EQ(Steering_RatioInit(vhcl, nullptr), 0) << c.ratio;
        EXPECT_NEAR(Steering_CentreRatio(), c.centre, 1e-6) << c.ratio;
        EXPECT_FALSE(log.has("Missing")) << c.ratio;
    }
}

TEST_F(SteeringFixture, CentreRowMissingWarnsAndTakesTheMiddle)
{
    // Three rows and none at angle 0: the middle row, 10 200, supplies the ratio, 1/200 = 0.005.
    // The start goes on with a warning, whereas the ratio characteristic of the kinds refuses a
    // table without that row.
    vhcl = infoWith({{"Steering.Rack2StWhl", "-10 50 10 200 20 50"}});
    LogCatcher log;
    ASSERT_EQ(Steering_RatioInit(vhcl, nullptr), 0);
    EXPECT_TRUE(log.has("Missing steering rack/wheel ratio for steer angle = 0.0"));
    EXPECT_NEAR(Steering_CentreRatio(), 0.005, 1e-9);
}

TEST_F(SteeringFixture, NewFailures)
{
    // An initializer_list is only a view of its elements. The arrays behind these lists live as
    // long as cases, because they are bound in its braced initialiser.
    struct Case {
        tKeys keys;
        const char* message;
    };
    // The word after the kind is its version, so "X 1" asks for version 1 of X. The last case has
    // an odd count of numbers: the class itself takes its silent default there, and it is the kind
    // that refuses the key.
    const Case cases[] = {
        {{{"Steering.Kind", "X 1"}}, "Steering: Unknown kind 'X', version 1"},
        {{{"Steering.Kind", "GenAngle"}, {"Steering.Rack2StWhl", "0"}}, "Steering rack/wheel ratio is zero."},
        {{{"Steering.Kind", "GenAngle"}, {"Steering.Rack2StWhl", "-10 50 0 0 10 50"}},
         "Steering rack/wheel ratio is zero."},
        {{{"Steering.Kind", "GenAngle"}}, "Steering GenAngle: Missing steering ratio, key 'Steering.Rack2StWhl'"},
        {{{"Steering.Kind", "GenTorque"}, {"Steering.Rack2StWhl", "1 2 3"}},
         "Steering GenTorque: Missing steering ratio, key 'Steering.Rack2StWhl'"},
    };
    for (const Case& c : cases) {
        LogCatcher log;
        EXPECT_EQ(make(c.keys), -1) << c.message;
        EXPECT_TRUE(log.has(c.message)) << LogCatcher::text();
        // Clears what the failed start left behind, so that the next case begins from no steering.
        Steering_Delete();
    }
}

TEST_F(SteeringFixture, ReadCfgIF)
{
    // SteerByTorque is one key with two effects: it sets both the input kind and the driver's
    // preference to 1. The angle is given in degrees and stored in rad, 30 becoming 0.5236.
    vhcl = infoWith({{"Steering.Angle", "30"}, {"Steering.SteerByTorque", "1"}, {"Steering.PosSign", "-1"}});
    ASSERT_EQ(Steering_ReadCfgIF(vhcl, &cfg, "Steering"), 0);
    EXPECT_NEAR(cfg.Ang, 0.52359876, 1e-8);
    EXPECT_EQ(cfg.PosSign, -1);
    EXPECT_EQ(cfg.SInputKind, 1);
    EXPECT_EQ(cfg.PrefByDriver, 1);

    /* The default angle is cut to whole degrees. */
    tSteeringCfgIF c2{0.2, 1, 0, 0};
    // Without the angle key the value already in the structure is the default. 0.2 rad is 11.46
    // degrees, which is cut to 11 and stored as 0.19199 rad.
    tInfo* empty = infoWith({});
    ASSERT_EQ(Steering_ReadCfgIF(empty, &c2, "Steering"), 0);
    EXPECT_NEAR(c2.Ang, 11 * 0.017453292, 1e-12);
    InfoDestroy(empty);

    struct Case {
        const char* key;
        const char* value;
        int rc;
        int kind;
        const char* message;
    };
    // Names are compared with case, so "angle" is refused. A kind of -1 in this table means that
    // SInputKind is not checked for that row.
    const Case cases[] = {
        {"Steering.SInputKind", "AngleAndTorque", 0, 2, nullptr},
        {"Steering.SInputKind", "angle", -1, -1, "Steering: 'angle' is not a valid steering input kind"},
        {"Steering.PrefByDriver", "Brake", -1, -1, "Steering: 'Brake' is not a valid steering input kind for the driver"},
    };
    for (const Case& c : cases) {
        tInfo* inf = infoWith({{c.key, c.value}});
        tSteeringCfgIF k{};
        LogCatcher log;
        EXPECT_EQ(Steering_ReadCfgIF(inf, &k, "Steering"), c.rc) << c.value;
        if (c.kind >= 0) {
            EXPECT_EQ(k.SInputKind, c.kind);
        }
        if (c.message) {
            EXPECT_TRUE(log.has(c.message)) << LogCatcher::text();
        }
        InfoDestroy(inf);
    }
}

TEST_F(SteeringFixture, SteerByNames)
{
    EXPECT_STREQ(Steering_SteerByName(0), "SB unknown");
    EXPECT_STREQ(Steering_SteerByName(1), "SB Angle");
    EXPECT_STREQ(Steering_SteerByName(2), "SB Torque");
    // A value beyond the known ones gives an empty string and not a null pointer; EXPECT_STREQ
    // tells the two apart.
    EXPECT_STREQ(Steering_SteerByName(3), "");
}

TEST_F(SteeringFixture, PhasesOfACycle)
{
    ASSERT_EQ(make({{"Steering.Kind", "TrqSpy"}, {"Steering.Rack2StWhl", "100"}}), 0);
    steerAngle(0.3);

    /* Set-up phases: the input step only. */
    Car.SimPhase = SP_PrepModel;
    // The return value 1 marks a step that ended after the input. The command has reached
    // Steering.WhlAng, but the vehicle's copy is still 0 because the output part did not run.
    EXPECT_EQ(Steering_Calc(0.001), 1);
    EXPECT_EQ(trqSpy.nCalc, 0);
    EXPECT_DOUBLE_EQ(Steering.WhlAng, 0.3);
    EXPECT_DOUBLE_EQ(Vehicle.Steer.Ang, 0);

    /* A steer-by value of 3 keeps the inputs; the kind still runs. */
    Car.SimPhase = SP_Sim;
    DrivMan.SteerBy = 3;
    // A command that must not get through: WhlAng keeps the 0.3 of the step before, and it is this
    // kept value that now reaches Vehicle.Steer.
    VehicleControl.Steering.Ang = 0.9;
    EXPECT_EQ(Steering_Calc(0.001), 0);
    EXPECT_EQ(trqSpy.nCalc, 1);
    EXPECT_DOUBLE_EQ(Steering.WhlAng, 0.3);
    EXPECT_DOUBLE_EQ(Vehicle.Steer.Ang, 0.3);

    /* At rest the outputs are zero whatever was computed. */
    for (unsigned phase : {SP_EndIdleSet, SP_Idle}) {
        Car.SimPhase = phase;
        steerAngle(0.3);
        // Set by hand because the spy never writes it. Without a value other than zero beforehand,
        // the check below would not show that the class clears it.
        Steering.AssistFrc = 5;
        EXPECT_EQ(Steering_Calc(0.001), 0);
        EXPECT_EQ(Steering.WhlAng, 0);
        EXPECT_EQ(Steering.WhlTrq, 0);
        EXPECT_EQ(Steering.AssistFrc, 0);
        EXPECT_EQ(Vehicle.Steer.Ang, 0);
        EXPECT_EQ(Vehicle.Steer.Trq, 0);
    }
}

TEST_F(SteeringFixture, ControllerSteppedTwiceWhileBringingToRest)
{
    /* With both switches at their defaults (on for a torque kind) the controller runs in the
     * input step and again in phases 8 and 9; the second result stands. */
    ASSERT_EQ(make({{"Steering.Kind", "TrqSpy"}, {"Steering.Rack2StWhl", "100"}}), 0);
    /* The controller holds its output for its first step: one step per cycle gives 0, two give
     * p e + i (2 e) dt = 2 + 0.1 with the entry angle 0 both times. */
    steerAngle(0.1);
    // In this phase the controller is stepped once per cycle, so its held first output, 0, is what
    // remains.
    Car.SimPhase = SP_Sim;
    Steering_Calc(0.001);
    EXPECT_EQ(Steering.WhlTrq, 0);

    // A fresh steering puts the controller back before its first step; otherwise the second part
    // would start from the history of the first.
    SetUp();
    ASSERT_EQ(make({{"Steering.Kind", "TrqSpy"}, {"Steering.Rack2StWhl", "100"}}), 0);
    steerAngle(0.1);
    Car.SimPhase = SP_End;
    Steering_Calc(0.001);
    // With an error e = 0.1 rad, the 2 means a gain p of 20, and the 0.1 means i = 500, as 500 *
    // 0.2 * 0.001 = 0.1. The sum of errors counts both steps, hence 2 e, although just one cycle
    // was run.
    EXPECT_NEAR(Steering.WhlTrq, 2.1, 1e-9);

    /* Without the idle controller the command passes through kinematically. */
    SetUp();
    ASSERT_EQ(make({{"Steering.Kind", "TrqSpy"}, {"Steering.Rack2StWhl", "100"}, {"Steering.GetIdle.CtrlOn", "0"}}), 0);
    // The spy supplies no ratio of its own, so the test sets it. The class multiplies the command
    // and its derivatives by it: 0.2 * 0.01 = 0.002 for q, 0.4 * 0.01 for qp and 0.8 * 0.01 for
    // qpp.
    Steering.L.iSteer2q = Steering.R.iSteer2q = 0.01;
    steerAngle(0.2, 0.4, 0.8);
    Car.SimPhase = SP_EndIdleGet;
    Steering_Calc(0.001);
    EXPECT_DOUBLE_EQ(Steering.L.q, 0.002);
    EXPECT_DOUBLE_EQ(Steering.R.qp, 0.004);
    EXPECT_DOUBLE_EQ(Steering.L.qpp, 0.008);
}

// Checks that changing from torque to angle steering causes no jump. While torque is commanded,
// the controller's state is led along with the applied torque, so it can take over from there.
TEST_F(SteeringFixture, TorqueSteeringKeepsControllerOnAppliedTorque)
{
    ASSERT_EQ(make({{"Steering.Kind", "TrqSpy"}, {"Steering.Rack2StWhl", "100"}}), 0);
    DrivMan.SteerBy = SteerBy_Torque;
    VehicleControl.Steering.Trq = 7;
    // Set by hand; with the spy nothing moves the wheel during the 20 steps.
    Steering.WhlAng = 0.25;
    for (int k = 0; k < 20; k++)
        Steering_Calc(0.001);
    EXPECT_DOUBLE_EQ(Vehicle.Steer.Trq, 7);

    // The same angle as the wheel already has, so the error is zero and the torque left is the one
    // the controller stored. Another angle would add a share for the error and hide a jump.
    steerAngle(0.25);
    Steering_Calc(0.001);
    EXPECT_NEAR(Steering.WhlTrq, 7, 1e-6);
}

// A disabled steering still reads its configuration interface and takes the driver's input, but
// computes no outputs for the vehicle.
TEST_F(SteeringFixture, DisabledRunsTheInputOnly)
{
    vhcl = infoWith({{"Steering.Rack2StWhl", "100"}, {"Steering.Angle", "30"}});
    ASSERT_EQ(Steering_NewDisabled(vhcl, nullptr), 0);
    ASSERT_NE(Steering.CfgIF, nullptr);
    EXPECT_NEAR(Steering.CfgIF->Ang, 0.52359876, 1e-8);
    steerAngle(0.4);
    // A marker value: it must survive the step, which shows that the vehicle's copy is not written
    // at all, not even with the right angle.
    Vehicle.Steer.Ang = -1;
    EXPECT_EQ(Steering_CalcDisabled(0.001), 0);
    EXPECT_DOUBLE_EQ(Steering.WhlAng, 0.4);
    EXPECT_EQ(Vehicle.Steer.Ang, -1);
    // In a set-up phase the disabled calculation also returns 1, as Steering_Calc does.
    Car.SimPhase = SP_PrepModelKO;
    EXPECT_EQ(Steering_CalcDisabled(0.001), 1);
}

/* The car writes the wheel loads into the steering's inputs before each step: the kind sees them
 * as written, the step keeps them, and only at rest (phases 10 and 11) are they cleared. */
TEST_F(SteeringFixture, TheKindSeesTheWheelLoadsTheCarWrote)
{
    struct Case {
        uint32_t phase;
        double after;   /* L.Frc after the step */
    };
    // The rest phases differ from the others only in what happens after the kind has run: the kind
    // still sees 100, and the class clears the value afterwards.
    const Case cases[] = {{SP_Sim, 100}, {SP_End, 100}, {SP_EndIdleSet, 0}, {SP_Idle, 0}};
    ASSERT_EQ(make({{"Steering.Kind", "TrqSpy"}, {"Steering.Rack2StWhl", "100"}}), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        Car.SimPhase = c.phase;
        // Written again for each case, because the rest phases clear the front load and would
        // leave nothing for the next case to see.
        Steering.L.Frc = 100;
        Steering.L.Inert = 1;
        Steering.R.Frc = 200;
        Steering.RL.Frc = 300;
        // Reset so that nCalc must be exactly 1 and the values seen belong to this step.
        trqSpy = tTrqSpy{};
        steerAngle(0);
        ASSERT_EQ(Steering_Calc(0.001), 0);
        EXPECT_EQ(trqSpy.nCalc, 1);
        EXPECT_EQ(trqSpy.seen[0], 100);
        EXPECT_EQ(trqSpy.seen[1], 1);
        EXPECT_EQ(trqSpy.seen[2], 200);
        EXPECT_EQ(trqSpy.seen[3], 300);
        EXPECT_EQ(Steering.L.Frc, c.after);
        EXPECT_EQ(Steering.RL.Frc, 300);   /* the rear wheels' are the outside's */
    }
}

/* ---------------- Ratio characteristics ---------------- */

struct RatioMaps {
    // Filled by Steering_RatioCharNew: rack position over angle, ratio over angle, and angle over
    // position.
    LinMap *pos = nullptr, *ratio = nullptr, *inv = nullptr;
    // 1 for a Variable table, 2 for a Mapping table.
    int kind = 0;
    // Frees the maps, so a test uses a new object for each characteristic and need not clean up
    // when a check ends it early.
    ~RatioMaps()
    {
        LinMap_Delete(pos);
        LinMap_Delete(ratio);
        LinMap_Delete(inv);
    }
};

// Passes the GenAngle name as the prefix of the messages, which is why the expected texts begin
// with it although no such kind is built. posSign turns the direction of the rack.
int ratioChar(tInfo* inf, RatioMaps& m, double posSign)
{
    return Steering_RatioCharNew(inf, "Steering.Rack2StWhl", "Steering GenAngle", &m.pos, &m.ratio, &m.inv,
                                 &m.kind, posSign);
}

TEST_F(SteeringFixture, VariableTableIsExtendedAndIntegrated)
{
    // Given in rad/m, so the ends have 1/50 = 0.02 m/rad and the centre 1/100 = 0.01 m/rad.
    vhcl = infoWith({{"Steering.Rack2StWhl", "-500 50 0 100 500 50"}});
    for (double sign : {1.0, -1.0}) {
        RatioMaps m;
        ASSERT_EQ(ratioChar(vhcl, m, sign), 0);
        EXPECT_EQ(m.kind, 1);
        EXPECT_NEAR(LinMap_Eval(m.ratio, 0), 0.01 * sign, 2e-5);
        /* The linear ratio 0.01..0.02 m/rad over 500 deg integrates to 0.130900 m. */
        const double a500 = 500 * 0.017453292;
        // The mean ratio 0.015 m/rad times 500 degrees, which is 8.7266 rad, gives 0.1309 m.
        EXPECT_NEAR(LinMap_Eval(m.pos, a500), 0.1309 * sign, 1e-4);
        // The position is zero at the centre and the table is symmetric, so positions must be odd
        // in the angle. 12 rad is about 688 degrees and lies beyond the table, in its extension;
        // 0.3 and 4 lie within.
        for (double a : {0.3, 4.0, 12.0})
            EXPECT_NEAR(LinMap_Eval(m.pos, -a), -LinMap_Eval(m.pos, a), 1e-6) << a;
        /* The extension reaches 1000 deg with the end ratio 0.02 m/rad. */
        EXPECT_NEAR(LinMap_Eval(m.ratio, 17.0), 0.02 * sign, 1e-4);
        // The inverse map must lead back from a position to its angle, for either sign of the rack
        // direction.
        EXPECT_NEAR(LinMap_Eval(m.inv, LinMap_Eval(m.pos, 3.0)), 3.0, 1e-3);
    }
}

TEST_F(SteeringFixture, RatioCharacteristicErrors)
{
    struct Case {
        const char* table;
        const char* kind;
        const char* message;
    };
    // The zero ratio in the second case has no inverse in m/rad. In the third the last angle falls
    // from 0 to -600. The Mapping table has just three rows, too few for the map; five rows pass
    // in the next test.
    const Case cases[] = {
        {"-500 50 10 100 500 50", nullptr, "Steering GenAngle: Missing steer angle=0.0, key 'Steering.Rack2StWhl'"},
        {"-500 50 0 100 500 0", nullptr, "Steering GenAngle: Wrong steering ratio, angle= 500.000deg"},
        {"-500 50 0 100 -600 50", nullptr, "Steering GenAngle: Steering angle not increasing, angle=-600.000deg"},
        {"-90 -0.05 0 0 90 0.05", "Mapping", "Can't create steer ratio characteristic (7)"},
    };
    for (const Case& c : cases) {
        InfoDestroy(vhcl);
        vhcl = infoWith({{"Steering.Rack2StWhl", c.table}});
        if (c.kind)
            InfoSetString(vhcl, "Steering.Ratio.Kind", c.kind);
        RatioMaps m;
        LogCatcher log;
        EXPECT_EQ(ratioChar(vhcl, m, 1), -1) << c.table;
        EXPECT_TRUE(log.has(c.message)) << LogCatcher::text();
    }
}

TEST_F(SteeringFixture, RatioKindNamesAreExact)
{
    /* Equal consecutive angles pass; "mapping" is not a kind and the table is read as Variable. */
    vhcl = infoWith({{"Steering.Rack2StWhl", "-500 50 0 100 0 100 500 50"}, {"Steering.Ratio.Kind", "mapping"}});
    RatioMaps m;
    LogCatcher log;
    // The unsupported name is logged, but the call still succeeds, with kind 1.
    EXPECT_EQ(ratioChar(vhcl, m, 1), 0);
    EXPECT_EQ(m.kind, 1);
    EXPECT_TRUE(log.has("Steering GenAngle: the kind 'mapping' not supported"));

    /* A Mapping table of enough rows gives the positions it lists. */
    InfoDestroy(vhcl);
    vhcl = infoWith({{"Steering.Rack2StWhl", "-90 -0.05 -45 -0.025 0 0 45 0.025 90 0.05"},
                     {"Steering.Ratio.Kind", "Mapping"}});
    RatioMaps mp;
    ASSERT_EQ(ratioChar(vhcl, mp, -1), 0);
    EXPECT_EQ(mp.kind, 2);
    // The row at 45 degrees lists 0.025 m, and the sign -1 turns it round.
    EXPECT_NEAR(LinMap_Eval(mp.pos, 45 * 0.017453292), -0.025, 1e-4);
}

/* ---------------- GenAngle ---------------- */

TEST_F(SteeringFixture, GenAngleKinematics)
{
    ASSERT_EQ(make({{"Steering.Kind", "GenAngle"}, {"Steering.Rack2StWhl", "100"}, {"Steering.Cfg.PosSign", "1"}}), 0);
    steerAngle(0.5, 1.0, 2.0);
    Steering.L.Frc = Steering.R.Frc = 1000;   /* no corners: the loads stay as set */
    ASSERT_EQ(Steering_Calc(0.001), 0);
    // The ratio 100 rad/m makes 0.01 m per rad, so angle 0.5, speed 1.0 and acceleration 2.0
    // become 0.005, 0.01 and 0.02 on both sides.
    EXPECT_DOUBLE_EQ(Steering.L.q, 0.005);
    EXPECT_DOUBLE_EQ(Steering.R.q, 0.005);
    EXPECT_DOUBLE_EQ(Steering.L.qp, 0.01);
    EXPECT_DOUBLE_EQ(Steering.R.qpp, 0.02);
    EXPECT_EQ(Steering.CfgIF->SInputKind, SteerInput_Angle);
    EXPECT_DOUBLE_EQ(Vehicle.Steer.Ang, 0.5);
}

TEST_F(SteeringFixture, GenAngleTorquesAndTorqueSteering)
{
    tInfo* inf = infoWith({{"Steering.Rack2StWhl", "100"}});
    // The kind is built and stepped directly, without the class. The test therefore sets SteerBy
    // and WhlAng itself, which Steering_Calc would take from the driver, and must delete the
    // instance at the end.
    void* g = Steering_GenAngle_New(inf, &cfg, "Steering.Kind");
    ASSERT_NE(g, nullptr);
    Steering.SteerBy = SteerBy_Angle;
    Steering.WhlAng = 0.5;
    Steering.L.Frc = Steering.R.Frc = 1000;
    ASSERT_EQ(Steering_GenAngle_Calc(g, &Steering, 0.001), 0);
    EXPECT_DOUBLE_EQ(Steering.L.q, 0.005);
    // Both rack loads times the ratio: (1000 + 1000) * 0.01 = 20 Nm. The torque at the wheel has
    // the opposite sign.
    EXPECT_DOUBLE_EQ(Steering.WhlTrqStatic, 20);
    EXPECT_DOUBLE_EQ(Steering.WhlTrq, -20);

    Steering.SteerBy = SteerBy_Torque;
    LogCatcher log;
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(Steering_GenAngle_Calc(g, &Steering, 0.001), -1);
    const std::string& t = LogCatcher::text();
    const char* msg = "Steering System only support SteerBy_Angle maneuver";
    EXPECT_NE(t.find(msg), std::string::npos);
    // Each of the three steps fails, but the message is logged once: its first and last occurrence
    // are the same.
    EXPECT_EQ(t.find(msg), t.rfind(msg));
    Model_SlotFunc<void(void*)>(Model_Lookup(ModelClass_Steering, "GenAngle"), MODEL_SLOT_DELETE)(g);
    InfoDestroy(inf);
}

TEST_F(SteeringFixture, ClassicIsGenAngle)
{
    // Slot numbers count from 1 and the array from 0, hence the minus one.
    EXPECT_EQ(Model_Lookup(ModelClass_Steering, "Classic")->Slot[MODEL_SLOT_CALC - 1].Func,
              Model_Lookup(ModelClass_Steering, "GenAngle")->Slot[MODEL_SLOT_CALC - 1].Func);
}

/* ---------------- GenTorque ---------------- */

struct GenTorqueFixture : SteeringFixture {
    tInfo* inf = nullptr;
    void* g = nullptr;
    // Points Steering.CfgIF at the fixture's configuration, since no Steering_New has provided
    // one. An earlier instance and tree are not freed here, so a second call needs a TearDown
    // first. g is null when the kind refuses its keys.
    void makeKind(tKeys keys)
    {
        inf = infoWith(keys);
        cfg.PosSign = 1;
        Steering.CfgIF = &cfg;
        g = Steering_GenTorque_New(inf, &cfg, "Steering.Kind");
    }
    // Deletes the instance while its tree and the registry entry are still there, and then lets
    // the base fixture clear the rest. A start that failed leaves g null and nothing to delete.
    void TearDown() override
    {
        if (g)
            Model_SlotFunc<void(void*)>(Model_Lookup(ModelClass_Steering, "GenTorque"), MODEL_SLOT_DELETE)(g);
        InfoDestroy(inf);
        SteeringFixture::TearDown();
    }
};

TEST_F(GenTorqueFixture, ZeroRatioFillsButFails)
{
    LogCatcher log;
    makeKind({{"Steering.Rack2StWhl", "0"}});
    EXPECT_EQ(g, nullptr);
    EXPECT_TRUE(log.has("Steering ratio rack/wheel 'Steering.Rack2StWhl' not defined or zero."));
}

/* The rack's equation divides by rack mass plus wheel inertia: impossible values fail the start. */
TEST_F(GenTorqueFixture, ImpossibleRackMassOrWheelInertiaFails)
{
    struct Case {
        const char* mass;
        const char* inertia;
        // One of the two values may be zero, but not both. A negative value is refused even if the
        // other one is positive, as in the first and third cases.
        bool ok;
    } cases[] = {{"-1", "0.001", false}, {"0", "0", false}, {"10", "-0.5", false},
                 {"0", "0.001", true},   {"10", "0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mass) + " " + c.inertia);
        TearDown();
        SetUp();
        // Drops the pointer to the instance that TearDown has just deleted.
        g = nullptr;
        LogCatcher log;
        makeKind({{"Steering.Rack2StWhl", "100"}, {"Steering.Rack.mass", c.mass}, {"Steering.Wheel.I", c.inertia}});
        EXPECT_EQ(g != nullptr, c.ok);
        EXPECT_EQ(log.has("Illegal value for keys 'Steering.Rack.mass' and 'Steering.Wheel.I'"), !c.ok)
            << LogCatcher::text();
    }
}

TEST_F(GenTorqueFixture, TorqueDrivesRackToClosedFormSpeed)
{
    makeKind({{"Steering.Rack2StWhl", "100"}});
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(cfg.SInputKind, SteerInput_AngleAndTorque);
    EXPECT_EQ(cfg.PrefByDriver, 1);
    Steering.SteerBy = SteerBy_Torque;
    /* 3 Nm with assistance over r = 100 against d_w r^2 + d_r = 10050 N s/m, m_eq = 20 kg. */
    for (int k = 0; k < 50; k++) {
        // Set before each step, because WhlTrq is an input when steering by torque and a result
        // when steering by angle.
        Steering.WhlTrq = 1;
        ASSERT_EQ(Steering_GenTorque_Calc(g, &Steering, 0.001), 0);
    }
    // The 3 Nm act on the rack as 3 * 100 = 300 N, giving 0.02985 m/s. The time constant is 20 /
    // 10050, about 2 ms, so the 50 steps of 1 ms are ample for settling.
    const double vss = 300.0 / 10050.0;
    EXPECT_NEAR(Steering.L.qp, vss, 1e-3 * vss);
    EXPECT_NEAR(Steering.WhlAngVel, 100 * Steering.L.qp, 1e-12);
    EXPECT_NEAR(Steering.WhlAng, 100 * Steering.L.q, 1e-12);

    /* RestoreState repeats a step exactly. */
    auto save = Model_SlotFunc<void(void*)>(Model_Lookup(ModelClass_Steering, "GenTorque"), 5);
    auto restore = Model_SlotFunc<void(void*)>(Model_Lookup(ModelClass_Steering, "GenTorque"), 6);
    save(g);
    // The save slot receives only the instance, so the test copies the interface itself; both must
    // go back before the step is repeated.
    const tSteeringIF before = Steering;
    Steering_GenTorque_Calc(g, &Steering, 0.001);
    const double q1 = Steering.L.q, v1 = Steering.L.qp;
    restore(g);
    Steering = before;
    Steering_GenTorque_Calc(g, &Steering, 0.001);
    EXPECT_EQ(Steering.L.q, q1);
    EXPECT_EQ(Steering.L.qp, v1);

    /* The rig's rack lock keeps x and v. */
    Vehicle.RackLock = 1;
    // Taken while the rack is moving, so equal values afterwards show that the lock holds the
    // speed too instead of stopping the rack.
    const double q2 = Steering.L.q, v2 = Steering.L.qp;
    Steering_GenTorque_Calc(g, &Steering, 0.001);
    EXPECT_EQ(Steering.L.q, q2);
    EXPECT_EQ(Steering.L.qp, v2);
    Vehicle.RackLock = 0;
}

TEST_F(GenTorqueFixture, EndStopIdleAndAngleDrive)
{
    makeKind({{"Steering.Rack2StWhl", "100"}});
    ASSERT_NE(g, nullptr);
    Steering_GenTorque_SetRack(g, 0.081, 0);
    // The stop pushes back towards the centre, with the same size on both sides.
    EXPECT_NEAR(Steering_GenTorque_StopForce(g), -1000, 1e-6);
    Steering_GenTorque_SetRack(g, -0.081, 0);
    EXPECT_NEAR(Steering_GenTorque_StopForce(g), 1000, 1e-6);

    /* Idle follows the angle with the rack at rest. */
    Car.SimPhase = SP_Idle;
    // The torque mode is chosen on purpose: at idle the rack follows the angle in spite of it, 0.3
    // * 0.01 = 0.003 m, and the position -0.081 set above is dropped.
    Steering.SteerBy = SteerBy_Torque;
    Steering.WhlAng = 0.3;
    ASSERT_EQ(Steering_GenTorque_Calc(g, &Steering, 0.001), 0);
    EXPECT_DOUBLE_EQ(Steering.L.q, 0.003);
    EXPECT_EQ(Steering.L.qp, 0);
    EXPECT_EQ(Steering.R.qpp, 0);

    /* Angle drive: the torque that holds the wheel loads and moves the rack. */
    Car.SimPhase = SP_Sim;
    Steering.SteerBy = SteerBy_Angle;
    Steering.WhlAng = 0.3;
    Steering.WhlAngVel = 0;
    Steering.WhlAngAcc = 0;
    Steering.WhlTrq = 0;
    Steering.L.Frc = Steering.R.Frc = 500;
    ASSERT_EQ(Steering_GenTorque_Calc(g, &Steering, 0.001), 0);
    // The rack already stands at the 0.003 m that belong to 0.3 rad, so no torque is needed to
    // move it. Only the loads remain: 500 + 500 = 1000 N times 0.01 m/rad is 10 Nm.
    EXPECT_NEAR(Steering.WhlTrq, -0.01 * 1000, 1e-9);
    EXPECT_NEAR(Steering.WhlTrqStatic, 10, 1e-9);
}

} // namespace
