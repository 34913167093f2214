// The control units: HydBasic's regenerative targets, valve and pump commands and coverage as a
// table of cases, its NoController forms and its silence before Simulate; the kind checks of
// HydBasic, HydHIL and AirBasic.
#include "brake_steer/tests/BrakeTestUtil.h"

#include "numerics/LinMap.h"

namespace {

// Drives the control unit directly, without the brake class around it: the test fills the inputs
// in C, calls Calc and reads the commands back from the same record.
struct HydBasic : BrakeFixture {
    tHydBrakeCfgIF cfg{};
    tHydBrakeControlIF C{};
    LinMap* map = nullptr;
    // Null until create has run, and again after a test has deleted the unit itself. Both create
    // and TearDown hand it to Delete, so it must not keep the address of a freed unit.
    void* inst = nullptr;

    void SetUp() override
    {
        BrakeFixture::SetUp();
        /* 2000 Nm at full pedal: 1000 Nm at pedal 0.5. */
        const float x[2] = {0, 1}, y[2] = {0, 2000};
        // One map serves all the wheels, so it is deleted once, in TearDown, and not per wheel.
        map = LinMap_NewFlt(x, y, 2, 0);
        cfg.BrakeKind = BrakeKind_Hyd;
        cfg.nWheels = 4;
        for (int i = 0; i < 4; i++)
            cfg.Trq_stat[i] = map;
    }
    void TearDown() override
    {
        // The unit goes before the map, since it was created from a configuration that points to
        // that map.
        HydBrakeControl_HydBasic_Delete(inst);
        LinMap_Delete(map);
        BrakeFixture::TearDown();
    }
    // Replaces the previous unit and parameter set, so a test can call it once per case. The
    // record C is cleared as well, otherwise commands or inputs of the case before would show up
    // in the next; inputs must therefore be set after this call.
    void* create(tKeys keys)
    {
        HydBrakeControl_HydBasic_Delete(inst);
        InfoDestroy(vhcl);
        vhcl = infoWith(keys);
        C = tHydBrakeControlIF{};
        inst = HydBrakeControl_HydBasic_New(vhcl, &cfg, "Brake.Control.Kind");
        return inst;
    }
};

// The inlet command is 1 - u and the outlet command -u, both limited to 0..1, and the pump runs
// when u is negative. Case "u -0.4": 1000 - 0 - 1040 = -40 Nm, so inlet 1, outlet 0.4, pump on.
// Case "u 0.25": 1000 - 200 - 775 = 25 Nm, so inlet 0.75. Coverage is reg / (reg + WB), and 0 when
// both torques are zero.
TEST_F(HydBasic, BlendingAndValveCases)
{
    struct Case {
        const char* what;
        const char* mode;
        const char* ratio;
        double pedal, regMax, trqReg, trqWB;
        double trg, inlet, outlet, pump, cover;
    };
    /* Proportional gain 0.01, no integral part: u = dTrq / 100 with dTrq = desired - reg - WB. */
    const Case cases[] = {
        {"parallel limited", "Parallel", "0.5", 0.5, 300, 0, 1000, 300, 1, 0, 0, 0},
        {"serial full torque", "Serial", "0.3", 0.5, 1e6, 0, 1000, 1000, 1, 0, 0, 0},
        {"u -0.4", "Parallel", "0.5", 0.5, 1e6, 0, 1040, 500, 1, 0.4, 1, 0},
        {"u -2", "Parallel", "0.5", 0.5, 1e6, 0, 1200, 500, 1, 1, 1, 0},
        {"u 1.5", "Parallel", "0.5", 0.5, 1e6, 0, 850, 500, 0, 0, 0, 0},
        {"u 0.25", "Parallel", "0.5", 0.5, 1e6, 200, 775, 500, 0.75, 0, 0, 200 / 975.0},
        {"coverage", "Parallel", "0.5", 0.5, 1e6, 200, 600, 500, 0, 0, 0, 0.25},
        {"released", "Parallel", "0.5", 0, 1e6, 0, 0, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The integral gain is set to 0 so that one step gives the whole answer; the proportional
        // gain is left to its default, the 0.01 used in the table.
        ASSERT_NE(create({{"Brake.Control.Mode", c.mode}, {"Brake.Control.Ratio", c.ratio},
                          {"Brake.Control.TrqCtrl.i", "0"}}),
                  nullptr);
        // The quantities point into the unit just created, so they are declared anew for each case
        // and the coverage is looked up again below.
        HydBrakeControl_HydBasic_DeclQuants(inst);
        C.Pedal = c.pedal;
        for (int i = 0; i < 4; i++) {
            C.Trq_Reg_max[i] = c.regMax;
            C.Trq_Reg[i] = c.trqReg;
            C.Trq_WB[i] = c.trqWB;
        }
        ASSERT_EQ(HydBrakeControl_HydBasic_Calc(inst, &C, 0.001), 0);
        // All four wheels get the same inputs, so the target is checked on wheel 1, the valves on
        // the rear left and the coverage on the rear right. Parallel gives ratio times desired
        // torque, limited to Trq_Reg_max: 0.5 * 1000 = 500, cut to 300. Serial takes the full 1000
        // in spite of its ratio of 0.3.
        EXPECT_DOUBLE_EQ(C.Trq_Reg_trg[1], c.trg) << c.what;
        EXPECT_NEAR(C.Valve[BrakeValve_RL_Inlet], c.inlet, 1e-12) << c.what;
        EXPECT_NEAR(C.Valve[BrakeValve_RL_Outlet], c.outlet, 1e-12) << c.what;
        EXPECT_EQ(C.PumpCtrl, c.pump) << c.what;
        int type = 0;
        auto* cover = static_cast<double*>(DDictLookup("Brake.Hyd.CU.Basic.regCover_RR", &type, nullptr, nullptr));
        ASSERT_NE(cover, nullptr);
        EXPECT_NEAR(*cover, c.cover, 1e-12) << c.what;
    }
}

TEST_F(HydBasic, CoverageAndIntegralPart)
{
    // With the proportional gain at 0 only the integral part moves the inlet.
    ASSERT_NE(create({{"Brake.Control.Mode", "Parallel"}, {"Brake.Control.TrqCtrl.p", "0"}}), nullptr);
    HydBrakeControl_HydBasic_DeclQuants(inst);
    int type = 0;
    auto* cover = static_cast<double*>(DDictLookup("Brake.Hyd.CU.Basic.regCover_FL", &type, nullptr, nullptr));
    auto* dTrq = static_cast<double*>(DDictLookup("Brake.Hyd.CU.Basic.dTrq_FL", &type, nullptr, nullptr));
    ASSERT_NE(cover, nullptr);
    ASSERT_NE(dTrq, nullptr);
    C.Pedal = 0.5;
    C.Trq_Reg[0] = 200;
    C.Trq_WB[0] = 600;
    /* The integral part uses the error accumulated before this step: 0, then 200, then 400. */
    const double inlets[3] = {1, 1 - 0.01 * 200 * 0.1, 1 - 0.01 * 400 * 0.1};
    // The error stays at 1000 - 200 - 600 = 200 Nm, and with steps of 0.1 s and a gain of 0.01 the
    // inlet goes 1, 0.8, 0.6.
    for (double inlet : inlets) {
        HydBrakeControl_HydBasic_Calc(inst, &C, 0.1);
        EXPECT_NEAR(C.Valve[BrakeValve_FL_Inlet], inlet, 1e-12);
    }
    EXPECT_DOUBLE_EQ(*cover, 0.25);
    EXPECT_DOUBLE_EQ(*dTrq, 200);
    /* After Delete the quantities no longer point into the freed unit. */
    HydBrakeControl_HydBasic_Delete(inst);
    // Cleared so that TearDown does not delete the unit a second time.
    inst = nullptr;
    // Looked up again because the old pointer led into the freed unit. The name stays declared and
    // now leads to a value of 0.
    cover = static_cast<double*>(DDictLookup("Brake.Hyd.CU.Basic.regCover_FL", &type, nullptr, nullptr));
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(*cover, 0);
}

TEST_F(HydBasic, NoControllerFormsAndBeforeSimulate)
{
    // Mode texts are case-sensitive: "parallel" does not select "Parallel" and leaves the unit
    // without a controller, like a missing key. New still succeeds, no quantities are declared and
    // nothing is logged.
    LogCatcher log;
    /* No mode key, and an unknown mode text (silently). */
    for (const char* mode : {static_cast<const char*>(nullptr), "parallel"}) {
        ASSERT_NE(create(mode ? tKeys{{"Brake.Control.Mode", mode}} : tKeys{}), nullptr);
        HydBrakeControl_HydBasic_DeclQuants(inst);
        C.Pedal = 1;
        EXPECT_EQ(HydBrakeControl_HydBasic_Calc(inst, &C, 0.001), 0);
        EXPECT_EQ(C.Trq_Reg_trg[0], 0);
        EXPECT_EQ(C.Valve[BrakeValve_FL_Inlet], 0);
    }
    EXPECT_EQ(DDictFind("Brake.Hyd.CU.Basic.regCover_FL"), nullptr);
    EXPECT_EQ(LogCatcher::text(), "");

    /* A missing static map warns and disables the controller. */
    cfg.Trq_stat[2] = nullptr;
    // One missing map disables the controller for the whole unit, but New still returns an
    // instance, so the start goes on with a warning.
    ASSERT_NE(create({{"Brake.Control.Mode", "Serial"}}), nullptr);
    EXPECT_TRUE(log.has("Brake.Control HydBasic: Brake static torque map of wheel 2 is not defined; controller is "
                        "disabled"));
    C.Pedal = 1;
    HydBrakeControl_HydBasic_Calc(inst, &C, 0.001);
    EXPECT_EQ(C.Trq_Reg_trg[0], 0);
    // The configuration is shared with the next create, which needs its maps complete again.
    cfg.Trq_stat[2] = map;

    /* Before Simulate it writes nothing. */
    ASSERT_NE(create({{"Brake.Control.Mode", "Parallel"}}), nullptr);
    SimCore.State = SCState_StartSim;
    C.Pedal = 1;
    // In Simulate a full pedal with no torque at the wheel would give u = 20 and an inlet of 0, so
    // the 0.3 that remains shows that the step was skipped.
    C.Valve[BrakeValve_FL_Inlet] = 0.3;
    HydBrakeControl_HydBasic_Calc(inst, &C, 0.001);
    EXPECT_EQ(C.Trq_Reg_trg[0], 0);
    EXPECT_EQ(C.Valve[BrakeValve_FL_Inlet], 0.3);
}

// No ratio key is given, so the target of 500 out of 1000 Nm desired also fixes the default ratio
// at 0.5. The slots from BrakeValve_PV_1 on must stay 0: wheels 4 and 5 have no valves of their
// own and must not spill into them.
TEST_F(HydBasic, WheelsBeyondFourGetTargetsButNoValves)
{
    cfg.nWheels = 6;
    cfg.Trq_stat[4] = cfg.Trq_stat[5] = map;
    ASSERT_NE(create({{"Brake.Control.Mode", "Parallel"}}), nullptr);
    C.Pedal = 0.5;
    for (int i = 0; i < 6; i++)
        C.Trq_Reg_max[i] = 1e6;
    HydBrakeControl_HydBasic_Calc(inst, &C, 0.001);
    EXPECT_EQ(C.Trq_Reg_trg[5], 500);
    for (int k = BrakeValve_PV_1; k < BRAKE_NVALVES; k++)
        EXPECT_EQ(C.Valve[k], 0) << k;
}

// The parameter set is null in these calls, so the outcome rests on the configuration alone. The
// messages show the brake kind as a number, 1 for Hyd and 2 for Air.
TEST_F(BrakeFixture, ControlUnitsCheckTheBrakeKind)
{
    LogCatcher log;
    tHydBrakeCfgIF cfg{};
    cfg.nWheels = 4;
    cfg.BrakeKind = BrakeKind_Air;
    EXPECT_EQ(HydBrakeControl_HydBasic_New(nullptr, &cfg, ""), nullptr);
    EXPECT_TRUE(log.has("Brake.Control: Wrong Brake kind '2', 'HydBasic' can only be used with 'HydBrake'"));
    EXPECT_EQ(HydBrakeControl_HydHIL_New(nullptr, &cfg, ""), nullptr);
    EXPECT_TRUE(log.has("'HydHIL' can only be used with 'HydBrake'"));
    void* air = AirBrakeControl_AirBasic_New(nullptr, &cfg, "");
    ASSERT_NE(air, nullptr);
    // Reads the start of the instance as an int, so this check depends on the wheel count being
    // its first member.
    EXPECT_EQ(*static_cast<int*>(air), 4);
    AirBrakeControl_AirBasic_Delete(air);
    cfg.BrakeKind = BrakeKind_Hyd;
    EXPECT_EQ(AirBrakeControl_AirBasic_New(nullptr, &cfg, ""), nullptr);
    EXPECT_TRUE(log.has("Brake.Control: Wrong Brake kind '1', 'AirBasic' can only be used with 'AirBrake'"));
    EXPECT_NE(HydBrakeControl_HydHIL_New(nullptr, &cfg, ""), nullptr);
}

// The unit computes no commands of its own: the inlet value written to its quantity reaches the
// system unchanged, and the regenerative targets stay at 0 even with the pedal at 0.5.
TEST_F(BrakeFixture, HydHILCommandsComeFromOutside)
{
    ASSERT_EQ(make(hydBrakeKeys, {{"Brake.Control.Kind", "HydHIL"}}), 0);
    ASSERT_EQ(WriteRequest_helper("Brake.Hyd.CU.Valve_In_FL", DVAMode_Abs, -1, 0, 0, 0.6, nullptr), 0);
    run(1, 0.001, 0.5);
    EXPECT_EQ(Brake.HydSys.Valve[BrakeValve_FL_Inlet], 0.6);
    EXPECT_EQ(Brake.Trq_DriveSrc_trg[0], Brake_NoRequest);
    EXPECT_EQ(Brake.Trq_Reg_trg[0], 0);
}

} // namespace
