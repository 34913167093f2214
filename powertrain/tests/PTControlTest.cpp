/*
 * The control unit's class frame, its maximum-speed estimate, the control kind Generic and the
 * operation state machine, stepped through PTControl_Calc on the powertrain records.
 */
#include "ptTestKinds.h"
#include "powertrain/tests/ptOracleRows.h"

#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/Info.h"
#include "powertrain/control/PTControl.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "fmu/Plugins.h"

#include <fstream>
#include <map>
#include <sstream>

namespace {

// Maps the oracle file's row names to numbers. The test using it asserts that the map is not empty
// first, because at() throws on a missing row name.
std::map<std::string, double> oracle()
{
    return pttest::namedOracle("pt_control_oracle.csv");
}

// The tests work on the global records powerTrain, PowerTrain and ptControl rather than on objects
// of their own. Anything a test creates or binds there must therefore be undone in TearDown.
class PTCtl : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTControl_Generic_Register();
        PTControlOSM_Generic_Register();
        // PTControl_New declares its quantities in the dictionary, so the dictionary has to stand
        // before newCtl is called.
        DDict_Init();
    }
    void TearDown() override
    {
        // Runs after each test, including those that created no control unit or whose New failed.
        // Direct-access writes are made on dictionary entries, so they are released while the
        // dictionary still exists.
        PTControl_Delete();
        // The PTParams of a test are locals of its body and already gone here, so the binding is
        // dropped.
        InfoParam_Bind(InfoParamId_PTControlOSM, nullptr);
        DVA_ReleaseAll();
        DDict_Cleanup();
        PTFixture::TearDown();
    }
    // Fills the configuration that PTControl_New reads and hands on its result: 0 on success, -1
    // on refusal. The PTParams object must outlive the use of the control unit.
    int newCtl(PTParams& p, int gbKind = GBKind_Manual, int ptKind = PTKind_Generic)
    {
        powerTrain.PT.CfgIF.PTKind = ptKind;
        powerTrain.PT.CfgIF.GBKind = gbKind;
        powerTrain.PT.CfgIF.nWheels = 4;
        /* no torque requests, as the transmission control unit and the vehicle leave them */
        PowerTrain.TransmCUIF.GearBoxOut.Trq_DriveSrc_trg = PT_NOTSET;
        // Zero would be a real torque value. Only the unset marker lets the Generic kind command
        // the engine by load, as GenericInDriveCommandsTheEngine checks.
        for (auto& d : PowerTrain.IF.DriveSrcIn)
            d.Trq_trg = PT_NOTSET;
        return PTControl_New(p.inf);
    }
    static tPTControlIF& C() { return PowerTrain.ControlIF; }
    static tPowerTrainIF& In() { return PowerTrain.IF; }
    static int state() { return C().OperationState; }
    static int func() { return ptControl.OSMIF.OSMFunc; }
    /* Cycles until pred holds (at most n): the count, or -1. */
    template <class P>
    int until(P pred, int n = 20000)
    {
        for (int k = 1; k <= n; k++) {
            PTControl_Calc(0.001);
            if (pred())
                return k;
        }
        return -1;
    }
    /* Key mode, manual gearbox: from Absent through the start into Drive. */
    void toDrive()
    {
        In().Key = 1;
        ASSERT_GT(until([] { return state() == PTOperState_PowerOff; }), 0);
        In().Key = 4;
        In().Brake = 1.0;
        In().Clutch = 1.0;
        In().GearNoTrg = 0;
        In().SelectorCtrl = 0;
        // No engine control unit is stepped in this fixture, so the running engine is reported by
        // hand; the start ends in Drive on it.
        PowerTrain.EngineCUIF.Engine_on = 1;
        ASSERT_GT(until([] { return state() == PTOperState_Drive; }), 0);
        In().Key = 3;
        In().Brake = 0.0;
    }
    // Builds a two-point map with the same torque at 0 and 1000, so interpolation between them
    // gives that torque too. The caller owns the map and has to delete it.
    static LinMap* flat(double trq)
    {
        const float x[2] = {0.0f, 1000.0f}, y[2] = {static_cast<float>(trq), static_cast<float>(trq)};
        return LinMap_NewFlt(x, y, 2, 0);
    }
};

/* ======================= Class frame ======================= */

TEST_F(PTCtl, NoKindKeyGivesGenericAndAnUnknownKindFails)
{
    {
        PTParams p;
        ASSERT_EQ(newCtl(p), 0);
        // The slot's calc function is compared with that of the registered kind, which identifies
        // the chosen kind without any cycle being run.
        EXPECT_EQ(Model_CalcFunc(&powerTrain.Control.K.Descr),
                  Model_CalcFunc(Model_Lookup(ModelClass_PTControl, "Generic")));
        PTControl_Delete();
    }
    PTLog log;
    PTParams p;
    // The key holds name and version in one string; the message expected below shows them taken
    // apart.
    p.set("PowerTrain.Control.Kind", "Foo 1");
    EXPECT_EQ(newCtl(p), -1);
    EXPECT_TRUE(log.has("PowerTrain.Control: Unknown kind 'Foo', version 1")) << log.all();
    EXPECT_EQ(Model_CalcFunc(&powerTrain.Control.K.Descr), nullptr);
}

// No cycle is run here, so the values checked are what New itself leaves behind.
TEST_F(PTCtl, NewPresetsTargetsAndDeclaresTheConfiguredMotors)
{
    PTParams p;
    p.set("PowerTrain.Control.Kind", "TCtl");
    powerTrain.MotorCU.CfgIF.nMotor = 2;
    ASSERT_EQ(newCtl(p), 0);
    const tPTControlIF& c = C();
    // The samples include MotorOut[7] although two motors are configured: the preset covers the
    // array beyond the configured count.
    for (double v : {c.EngineOut.Trq_trg, c.EngineOut.rotv_trg, c.ISGOut.Trq_trg, c.ISGOut.rotv_trg,
                     c.MotorOut[0].Trq_trg, c.MotorOut[7].rotv_trg, c.ClutchOut.Pos, c.ClutchOut.Trq_out_trg,
                     c.GearBoxOut.Trq_out_trg, c.GearBoxOut.Clutch.Pos, c.GearBoxM_Out[3].rotv_in_trg,
                     c.GearBoxOut.i_trg, c.PwrSupplyOut.Pwr_HV1toLV_trg})
        EXPECT_EQ(v, -99999.0);
    EXPECT_EQ(c.GearBoxOut.GearNoTrg, -99999);
    EXPECT_EQ(c.EngineOut.FuelCutOff, -99999);
    // Loads start at 0 and not at the unset marker, so a load command is valid from the beginning.
    EXPECT_EQ(c.EngineOut.Load, 0.0);
    EXPECT_EQ(c.ISGOut.Load, 0.0);
    EXPECT_EQ(c.MotorOut[1].Load, 0.0);
    const tDDictEntry* sm = DDictFind("PT.Control.StrategyMode");
    ASSERT_NE(sm, nullptr);
    EXPECT_EQ(DDictRead(sm), -1.0);
    EXPECT_EQ(sm->nStates, 13);
    // The first motor carries no number in its name and the second is Motor1. With nMotor = 2 the
    // names Motor and Motor1 exist, while Motor2 does not.
    EXPECT_NE(DDictFind("PT.Control.Motor.Load"), nullptr);
    EXPECT_NE(DDictFind("PT.Control.Motor1.Load"), nullptr);
    EXPECT_EQ(DDictFind("PT.Control.Motor2.Load"), nullptr);
    EXPECT_EQ(DDictFind("PT.Control.GB_M.GearNoTrg"), nullptr);
    PTControl_Delete();

    // Entries of the first unit would still be found by name, so the dictionary is rebuilt before
    // the absence of motors is checked.
    DDict_Cleanup();
    DDict_Init();
    powerTrain.MotorCU.CfgIF.nMotor = 0;
    ASSERT_EQ(newCtl(p), 0);
    EXPECT_EQ(DDictFind("PT.Control.Motor.Load"), nullptr);
    EXPECT_NE(DDictFind("PT.Control.ISG.Load"), nullptr);
}

// Follows one written value through a whole cycle: the control step applies it at its end, and the
// engine control unit, stepped afterwards, already reads it.
TEST_F(PTCtl, DirectAccessAtPTCReachesTheEngineControlUnitInTheSameCycle)
{
    PTParams p;
    ASSERT_EQ(newCtl(p), 0);
    p.set("PowerTrain.ECU.Kind", "TECU");
    ASSERT_EQ(PTEngineCU_New(p.inf), 0);
    tDDictEntry* e = DDictFind("PT.Control.Engine.Trq_trg");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Place, DVA_PTC);
    In().Key = 1;
    PTControl_Calc(0.001);
    EXPECT_EQ(C().EngineOut.Trq_trg, -99999.0);   /* the kind's own value */
    // Written between two cycles, the 50.0 has to survive the kind's own assignment of -99999 in
    // the next control step. That works only if the write is applied after the kind has
    // calculated.
    ASSERT_EQ(DVA_WriteQuantValue(e, 50.0), 0);
    PTControl_Calc(0.001);
    PTEngineCU_Calc(0.001);
    EXPECT_EQ(PowerTrain.EngineCUIF.Trq_trg, 50.0);
    PTEngineCU_Delete();
}

/* A generic plug-in at PTC sees the control unit's outputs before the point's writes. */
double ptcSeen = 0;
// The instance is the address of a global, so it needs no delete slot and the test can read the
// result directly.
void* ptcNew(tInfo*, const char*)
{
    return &ptcSeen;
}
int ptcCalc(void* inst, double)
{
    *static_cast<double*>(inst) = PowerTrain.ControlIF.EngineOut.Trq_trg;
    return 0;
}

TEST_F(PTCtl, APluginAtPTCRunsAtTheEndOfTheControlStep)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &ptcNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &ptcCalc);
    // Registers the name only if it is still unknown, so running the test again in one process
    // does not register it twice.
    if (!Model_Lookup(ModelClass_GenericPlugin, "PTCSpy")) {
        ASSERT_EQ(Model_RegisterUser(ModelClass_GenericPlugin, "PTCSpy", &d), 0);
    }
    tInfo* tr = InfoCreate();
    InfoSetString(tr, "GenericPlugin.PTCSpy.AbsPlace", "PTC");
    InfoSetString(tr, "GenericPlugin.PTCSpy.LocalPos", "-1");
    // The plug-in keys are looked up in the global test run record. The old pointer is put back
    // before tr is destroyed, so the global never points to freed data.
    tInfo* saved = SimCore.TestRunInf;
    SimCore.TestRunInf = tr;
    ASSERT_EQ(Plugins_Init(), 0);
    ASSERT_EQ(Plugins_New(), 0);
    PTParams p;
    ASSERT_EQ(newCtl(p), 0);
    In().Key = 1;
    // Zero differs from the unset marker. If the plug-in did not run, or ran before the kind wrote
    // its target, the check below would see another value than -99999.
    ptcSeen = 0;
    PTControl_Calc(0.001);
    EXPECT_EQ(ptcSeen, -99999.0);   /* the kind's own value, written before the plug-in ran */
    Plugins_Cleanup();
    SimCore.TestRunInf = saved;
    InfoDestroy(tr);
}

// The wheel force is 200 * 3.5 / 0.3 = 2333 N. With coefficient 2.0 it balances the drag near
// sqrt(2333 / 2) = 34.2 m/s. With 0.4 the balance would lie at 76 m/s, so the engine limit
// decides: 628.32 / 3.5 * 0.3 = 53.856 m/s. Without drag there is no estimate and the result is
// -1.
TEST_F(PTCtl, VelocityMaxAgainstOracle)
{
    const auto o = oracle();
    ASSERT_FALSE(o.empty());
    LinMap* full = flat(200.0);
    tPTControlCfgIF cfg{};
    cfg.Engine.TrqFull = full;
    // The factor is pi/30, from rpm to rad/s: 800 rpm are 83.78 rad/s and 6000 rpm are 628.32
    // rad/s.
    cfg.Engine.rotv_idle = 800 * 0.104719755;
    cfg.Engine.rotv_max = 6000 * 0.104719755;
    cfg.GearBox.nFGears = 1;
    // Gears are counted from 1, so the ratio of the only gear goes to index 1.
    cfg.GearBox.iForwardGears[1] = 1.0;
    cfg.DL_iDiff_mean = 3.5;
    cfg.WheelRadius = 0.3;
    struct { double c; const char* key; double want; } cases[] = {
        {2.0, "vmax_2.0", 34.2131}, {0.4, "vmax_0.4", 53.8559}, {0.0, "vmax_0.0", -1.0}};
    for (const auto& k : cases) {
        cfg.Aero_Frcx = k.c;
        PTControl_CalcVelocityMax(&cfg);
        EXPECT_NEAR(cfg.Velocity_max, o.at(k.key), 1e-6) << k.c;
        // The literals are rounded to four decimals, hence the wider tolerance than against the
        // oracle. They also guard against a changed oracle file.
        EXPECT_NEAR(cfg.Velocity_max, k.want, 1e-4) << k.c;
    }
    // Coefficient 2.0 gave a speed above, so the missing full-load map is the only reason for the
    // -1.
    cfg.Aero_Frcx = 2.0;
    cfg.Engine.TrqFull = nullptr;
    PTControl_CalcVelocityMax(&cfg);
    EXPECT_EQ(cfg.Velocity_max, -1.0);
    LinMap_Delete(full);
}

TEST_F(PTCtl, ReadCommonConvertsTheSpeed)
{
    PTParams p;
    // The key is in km/h and the configuration in m/s: 180 / 3.6 = 50.
    p.set("PowerTrain.Control.Velocity_max", "180").set("PowerTrain.Control.StartEngineWithSST", "1");
    tPTControlCfgIF cfg{};
    EXPECT_EQ(PTControl_ReadCommon(p.inf, &cfg, "FMU"), 0);
    EXPECT_NEAR(cfg.Velocity_max, 50.0, 1e-9);
    EXPECT_EQ(cfg.StartEngineWithSST, 1);
}

/* ======================= Generic kind ======================= */

TEST_F(PTCtl, GenericRefusesAHybridPowertrain)
{
    PTLog log;
    PTParams p;
    EXPECT_EQ(newCtl(p, GBKind_Manual, PTKind_HEV_Parallel_P1), -1);
    EXPECT_TRUE(log.has("PowerTrain.Control Generic: supports only Generic powertrain")) << log.all();
}

// Without a torque request the gas pedal becomes the load and the torque target stays unset. With
// a request it is the other way round, so one of the two is unset in each checked cycle.
TEST_F(PTCtl, GenericInDriveCommandsTheEngine)
{
    PTParams p;
    ASSERT_EQ(newCtl(p), 0);
    PowerTrain.EngineCUIF.TrqFull = 300.0;
    PowerTrain.EngineCUIF.TrqDrag = -40.0;
    toDrive();
    In().Gas = 0.4;
    PTControl_Calc(0.001);
    EXPECT_EQ(C().EngineOut.Load, 0.4);
    EXPECT_EQ(C().EngineOut.Trq_trg, -99999.0);
    EXPECT_EQ(C().StrategyMode, StratMode_EngDrive);

    // Limits are 300 and -40. The transmission's 500 is cut to 300 and also wins over an external
    // 100. If the transmission asks for nothing, the external 100 counts. A request of -80 is
    // raised to the drag torque of -40.
    struct { double tcu, ext, want; } cases[] = {
        {500.0, -99999.0, 300.0}, {500.0, 100.0, 300.0}, {-99999.0, 100.0, 100.0}, {-80.0, -99999.0, -40.0}};
    for (const auto& k : cases) {
        PowerTrain.TransmCUIF.GearBoxOut.Trq_DriveSrc_trg = k.tcu;
        In().DriveSrcIn[0].Trq_trg = k.ext;
        EXPECT_EQ(PTControl_Calc(0.001), 0);
        EXPECT_EQ(C().EngineOut.Trq_trg, k.want) << k.tcu << " " << k.ext;
        EXPECT_EQ(C().EngineOut.Load, -99999.0);
    }
}

// With a manual gearbox the driver's gear and clutch pass straight through.
TEST_F(PTCtl, GenericGearTargetsByGearBoxKind)
{
    PTParams p;
    ASSERT_EQ(newCtl(p), 0);
    toDrive();
    In().GearNoTrg = 3;
    In().Clutch = 0.2;
    PTControl_Calc(0.001);
    EXPECT_EQ(C().GearBoxOut.GearNoTrg, 3);
    EXPECT_EQ(C().ClutchOut.Pos, 0.2);
    PTControl_Delete();

    PowerTrain_Init();
    ASSERT_EQ(newCtl(p, GBKind_AutoNoManual), 0);
    In().Key = 3;
    In().GearNoTrg = 3;
    In().SelectorCtrl = 2;
    PTControl_Calc(0.001);
    // The automatic without manual mode does not take over the driver's gear 3; the target stays
    // unset.
    EXPECT_EQ(C().GearBoxOut.GearNoTrg, -99999);
}

// The engine is lost while in Drive. Load and set_ISC drop to 0 in the same cycle, and the state
// falls back to PowerOn with the ignition still on, not to PowerOff.
TEST_F(PTCtl, GenericStalledEngineLeavesDrive)
{
    PTParams p;
    ASSERT_EQ(newCtl(p), 0);
    toDrive();
    PowerTrain.EngineCUIF.Engine_on = 0;
    EXPECT_EQ(PTControl_Calc(0.001), -1);   /* no cycle failure, the state machine reads it */
    EXPECT_EQ(C().EngineOut.Load, 0.0);
    EXPECT_EQ(C().EngineOut.set_ISC, 0);
    EXPECT_GT(until([] { return state() == PTOperState_PowerOn; }, 5), 0);
    EXPECT_EQ(C().Ignition, 1);
}

/* ======================= State machine ======================= */

TEST_F(PTCtl, KeyModeSequences)
{
    PTParams p;
    ASSERT_EQ(newCtl(p), 0);
    EXPECT_EQ(state(), PTOperState_Absent);
    In().Key = 1;
    ASSERT_GT(until([] { return state() == PTOperState_PowerOff; }, 5), 0);

    /* key 1 to 3 in one step: accessory after 0.3 s, on after another 0.3 s */
    In().Key = 3;
    // The two waits run one after the other, each starting when its state is reached, so key 3
    // takes about 600 cycles in all. The tolerance of 3 allows for cycles spent on the
    // transitions.
    const int nAcc = until([] { return state() == PTOperState_PowerAcc; });
    EXPECT_NEAR(nAcc, 300, 3);
    const int nOn = until([] { return state() == PTOperState_PowerOn; });
    EXPECT_NEAR(nOn, 300, 3);
    EXPECT_EQ(C().Ignition, 1);

    /* start-ready (brake 0.3, gear 0, clutch 0.9) with key 4: the start in the next cycle */
    In().Brake = 0.3;
    In().GearNoTrg = 0;
    In().Clutch = 0.9;
    In().Key = 4;
    PTControl_Calc(0.001);
    EXPECT_EQ(func(), OSMFunc_Start);
    EXPECT_EQ(C().ISGOut.Load, 1.0);

    /* releasing the key while cranking: SkipStart, then back to on */
    PTControl_Calc(0.001);
    In().Key = 3;
    std::vector<int> funcs;
    // The function is recorded in each cycle because SkipStart lasts only briefly. Waiting for
    // OSMFunc_None as well keeps the loop from ending while the start is still being abandoned.
    const int n = until([&] {
        funcs.push_back(func());
        return state() == PTOperState_PowerOn && func() == OSMFunc_None;
    }, 10);
    EXPECT_GT(n, 0);
    EXPECT_NE(std::find(funcs.begin(), funcs.end(), OSMFunc_SkipStart), funcs.end());
    EXPECT_EQ(C().ISGOut.Load, 0.0);

    /* key 0 in power off: absent, and the absent function asked once more */
    In().Key = 1;
    In().Brake = 0.0;
    ASSERT_GT(until([] { return state() == PTOperState_PowerOff; }), 0);
    In().Key = 0;
    PTControl_Calc(0.001);
    EXPECT_EQ(state(), PTOperState_Absent);
    EXPECT_EQ(func(), OSMFunc_Absent);
}

// In Idle the hold times shrink: both waits, about 600 cycles in KeyModeSequences, must be over in
// fewer than 20.
TEST_F(PTCtl, KeyModeTimesAreShortOutsideTheRunningTestRun)
{
    PTParams p;
    ASSERT_EQ(newCtl(p), 0);
    SimCore.State = SCState_Idle;
    In().Key = 3;
    EXPECT_LT(until([] { return state() == PTOperState_PowerOn; }), 20);
}

// The key stays at 1 throughout and the button alone moves the state. Between presses one cycle
// runs with the button released, so that the next press counts as a new one.
TEST_F(PTCtl, ButtonModeSequences)
{
    PTParams p;
    p.set("PowerTrain.Control.StartEngineWithSST", "1");
    ASSERT_EQ(newCtl(p, GBKind_AutoNoManual), 0);
    In().Key = 1;
    ASSERT_GT(until([] { return state() == PTOperState_PowerOff; }, 5), 0);

    /* a press without brake: accessory after 0.3 s */
    In().SST = 1;
    EXPECT_NEAR(until([] { return state() == PTOperState_PowerAcc; }), 300, 3);
    In().SST = 0;
    PTControl_Calc(0.001);
    /* back to off: on after 0.3 s of holding and off after another 3 s */
    In().SST = 1;
    EXPECT_NEAR(until([] { return state() == PTOperState_PowerOn; }), 300, 3);
    // Counted from PowerOn within the same uninterrupted press, so the button is held for about
    // 3.3 s altogether.
    EXPECT_NEAR(until([] { return state() == PTOperState_PowerOff; }), 3000, 3);
    In().SST = 0;
    PTControl_Calc(0.001);

    /* brake and selector 0 held 0.8 s start the engine */
    In().Brake = 1.0;
    In().SelectorCtrl = 0;
    In().SST = 1;
    EXPECT_NEAR(until([] { return func() == OSMFunc_Start; }), 800, 5);
    PowerTrain.EngineCUIF.Engine_on = 1;
    EXPECT_GT(until([] { return state() == PTOperState_Drive; }, 5), 0);
    In().SST = 0;
    In().Brake = 0.0;
    PTControl_Calc(0.001);

    /* at 50 km/h the button must be held 5 s */
    In().Velocity = 50 / 3.6;
    In().SST = 1;
    EXPECT_NEAR(until([] { return state() == PTOperState_PowerOff; }), 5000, 5);
}

TEST_F(PTCtl, ButtonModeStandstillStopNeedsTheBrake)
{
    PTParams p;
    p.set("PowerTrain.Control.StartEngineWithSST", "1");
    ASSERT_EQ(newCtl(p, GBKind_AutoNoManual), 0);
    SimCore.State = SCState_Idle;   /* quick way into drive */
    In().Key = 1;
    In().Brake = 1.0;
    In().SelectorCtrl = -9;
    In().SST = 1;
    PowerTrain.EngineCUIF.Engine_on = 1;
    ASSERT_GT(until([] { return state() == PTOperState_Drive; }, 50), 0);
    // The real hold times return before the part that is measured.
    SimCore.State = SCState_Simulate;
    In().SST = 0;
    PTControl_Calc(0.001);
    In().SST = 1;
    In().Brake = 0.0;
    // 4000 cycles are longer than the 3 s hold, so -1 here means that the button alone does not
    // stop the engine.
    EXPECT_EQ(until([] { return state() != PTOperState_Drive; }, 4000), -1);
    In().Brake = 1.0;
    // The button has been down all along; the 3 s count from the moment the brake is pressed.
    EXPECT_NEAR(until([] { return state() == PTOperState_PowerOff; }), 3000, 3);
}

TEST_F(PTCtl, KindWithoutDriveCannotRunTheStateMachine)
{
    PTLog log;
    PTParams p;
    // Clearing the whole record leaves PowerOn as the only function in use, so the state machine
    // finds no drive function.
    ptControl.OSMCfg = tPTControlOSMCfg{};
    ptControl.OSMCfg.Func_used[OSMFunc_PowerOn] = 1;
    EXPECT_EQ(PTControlOSM_New(p.inf), -1);
    EXPECT_TRUE(log.has("PowerTrain.ControlOSM Generic: failed to initialize operation state machine")) << log.all();
    // ptControl is global and keeps the reduced configuration beyond this test, hence the reset.
    PTStrat_Reset();
}

} // namespace
