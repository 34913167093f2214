/*
 * The parallel hybrid: the control kinds Parallel_P1 and Parallel_P2 stepped through
 * PTControl_Calc with the measurements set by hand (refused layouts, electric driving and the
 * engine start with K0 open, the clutch pedal's suppression), and the powertrain kind
 * HEV_Parallel with test kinds (the ISG's speed warning, the machine-to-wheel ratios, the
 * sub-step order).
 */
#include "ptHybridFixture.h"

#include "powertrain/kinds/PTHybridKinds.h"

#include <string>

namespace {

class PTParallelCtl : public PTHybridCtlFixture {
protected:
    void SetUp() override
    {
        PTHybridCtlFixture::SetUp();
        PTControl_Parallel_P1_Register();
        PTControl_Parallel_P2_Register();
    }
    /* P2 layout: ISG on LV, motor 0 on HV1, friction K0, automatic with converter. */
    void p2Layout()
    {
        powerTrain.PT.CfgIF.PTKind = PTKind_HEV_Parallel_P2;
        powerTrain.PT.CfgIF.GBKind = GBKind_AutoWithManual;
        powerTrain.ISG.CfgIF.Level = 0;
        powerTrain.MotorCU.CfgIF.nMotor = 1;
        powerTrain.Motor[0].CfgIF.Level = 1;
        powerTrain.Clutch.CfgIF.ClKind = ClKind_Friction;
        powerTrain.GearBox.CfgIF.ClKind = ClKind_Converter;
    }
    /* P1 layout: ISG on HV1 with a manual gearbox (no Coasting there). */
    void p1Layout(PTParams& p)
    {
        powerTrain.PT.CfgIF.PTKind = PTKind_HEV_Parallel_P1;
        powerTrain.PT.CfgIF.GBKind = GBKind_Manual;
        powerTrain.ISG.CfgIF.Level = 1;
        powerTrain.Clutch.CfgIF.ClKind = ClKind_Friction;
        p.set("PowerTrain.Control.Coasting.Active", "0");
    }
};

TEST_F(PTParallelCtl, P2RefusesOtherLayouts)
{
    struct Case {
        int ptKind, isgLevel, motLevel, k0, gbKind;
        const char* msg;
    } const cases[] = {
        {PTKind_HEV_Parallel_P1, 0, 1, ClKind_Friction, GBKind_AutoWithManual, "supports only Parallel P2 powertrain"},
        {PTKind_HEV_Parallel_P2, 1, 1, ClKind_Friction, GBKind_AutoWithManual, "supports only ISG motor on low voltage"},
        {PTKind_HEV_Parallel_P2, 0, 0, ClKind_Friction, GBKind_AutoWithManual,
         "supports only motor 0 on high voltage 1"},
        {PTKind_HEV_Parallel_P2, 0, 1, ClKind_Closed, GBKind_AutoWithManual,
         "supports only friction clutch for K0 clutch"},
        {PTKind_HEV_Parallel_P2, 0, 1, ClKind_Friction, GBKind_Manual,
         "supports only an automatic gearbox with converter or friction clutch"},
    };
    for (const Case& c : cases) {
        p2Layout();
        PTParams p;
        PTLog log;
        powerTrain.ISG.CfgIF.Level = c.isgLevel;
        powerTrain.Motor[0].CfgIF.Level = c.motLevel;
        powerTrain.Clutch.CfgIF.ClKind = c.k0;
        int rv = 0;
        {
            powerTrain.PT.CfgIF.PTKind = c.ptKind;
            p.set("PowerTrain.Control.Kind", "Parallel_P2");
            powerTrain.PT.CfgIF.GBKind = c.gbKind;
            rv = PTControl_New(p.inf);
        }
        EXPECT_EQ(rv, -1);
        EXPECT_TRUE(log.has(std::string("PowerTrain.Control Parallel_P2: ") + c.msg)) << log.all();
        EXPECT_EQ(powerTrain.Control.K.Inst, nullptr);
    }
    /* the P1 kind takes only P1 and Generic powertrains and its ISG on high voltage */
    PTParams p;
    PTLog log;
    powerTrain.PT.CfgIF.PTKind = PTKind_HEV_Parallel_P2;
    p.set("PowerTrain.Control.Kind", "Parallel_P1_Auto_Conv");
    EXPECT_EQ(PTControl_New(p.inf), -1);
    EXPECT_TRUE(log.has("PowerTrain.Control Parallel_P1: supports only Parallel P1 or Generic powertrain")) << log.all();
}

/* An automatic whose transmission control refuses manual selection is still an automatic. */
TEST_F(PTParallelCtl, P2AcceptsAnAutomaticWithoutManualSelection)
{
    p2Layout();
    PTParams p;
    powerTrain.PT.CfgIF.GBKind = GBKind_AutoNoManual;
    PTLog log;
    ASSERT_EQ(newCtl(p, "Parallel_P2_Auto_Conv"), 0) << log.all();
    EXPECT_EQ(ptControl.OSMCfg.Func_used[OSMFunc_PowerAcc], 0);
    EXPECT_EQ(powerTrain.Control.CfgIF.Velocity_max, -1.0);   /* no machine maps */
}

/* Standing with a full battery and a small demand the engine stops and motor 0 drives; a demand
 * beyond TrqFac_lim of the motor's limit starts the engine after EngStart.tObsv while motor 0
 * keeps driving with K0 open. */
TEST_F(PTParallelCtl, P2DrivesElectricallyAndStartsTheEngineWithK0Open)
{
    p2Layout();
    PTParams p;
    ASSERT_EQ(newCtl(p, "Parallel_P2"), 0);
    PowerTrain.MotorCUIF.MotorOut[0].TrqMot_max = 100.0;
    PowerTrain.MotorCUIF.MotorOut[0].TrqGen_max = -100.0;
    toDrive();
    In().Brake = 0.0;
    In().Gas = 0.2;   /* D = 28 Nm */
    EXPECT_NEAR(until([] { return mode() == StratMode_EngStop; }), 1000, 2);
    PowerTrain.EngineCUIF.rotv = 0.0;
    PowerTrain.EngineCUIF.Engine_on = 0;
    PTControl_Calc(0.001);
    ASSERT_EQ(mode(), StratMode_ElecDrive);
    PTControl_Calc(0.001);
    EXPECT_NEAR(C().MotorOut[0].Trq_trg, 28.0, 1e-9);
    EXPECT_EQ(C().EngineOut.Load, 0.0);

    In().Gas = 0.5;   /* D = 130 Nm > 0.9 * 100 Nm */
    EXPECT_NEAR(until([] { return mode() == StratMode_EngStart; }), 200, 2);
    PTControl_Calc(0.001);
    EXPECT_EQ(mode(), StratMode_EngStart);
    EXPECT_EQ(C().ClutchOut.Pos, 1.0);            /* K0 open */
    EXPECT_EQ(C().MotorOut[0].Trq_trg, 100.0);    /* motor 0 drives at its limit */
    EXPECT_EQ(C().ISGOut.Load, 1.0);              /* the ISG cranks */
    PowerTrain.EngineCUIF.Engine_on = 1;
    PTControl_Calc(0.001);
    EXPECT_EQ(mode(), StratMode_EngSync);
}

/* Braking without regenerative demand stays out of RegBrake; the maximum reported per wheel is
 * |raw ratio * generator limit| less the drag demand, in every mode. */
TEST_F(PTParallelCtl, P2RegenerativeLimitsPerWheel)
{
    p2Layout();
    PTParams p;
    ASSERT_EQ(newCtl(p, "Parallel_P2"), 0);
    PowerTrain.MotorCUIF.MotorOut[0].TrqMot_max = 100.0;
    PowerTrain.MotorCUIF.MotorOut[0].TrqGen_max = -100.0;
    for (int w = 0; w < 2; w++)
        C().MotorIn[0].i_M2W[w] = 8.0;
    toDrive();
    In().Velocity = 10.0;
    PowerTrain.BatteryCUIF.SOC_HV = 60.0;
    In().Gas = 0.0;   /* D = -40 Nm */
    for (const double demand : {0.0, 100.0}) {
        for (int w = 0; w < 4; w++)
            In().WheelIn[w].Trq_BrakeReg_trg = w == 0 ? demand : 0.0;
        PTControl_Calc(0.001);
        EXPECT_EQ(ptControl.StrategyMode_trg == StratMode_RegBrake, demand > 0.0) << demand;
        for (int w = 0; w < 4; w++) {
            EXPECT_NEAR(C().WheelOut[w].Trq_BrakeReg_max, w < 2 ? 8.0 * (100.0 - 40.0) : 0.0, 1e-9) << w;
            EXPECT_EQ(C().WheelOut[w].Trq_BrakeReg, 0.0) << w;   /* not yet in RegBrake */
        }
    }
}

/* The pressed clutch pedal of a manual gearbox keeps the P1 strategy out of LoadShift, Assist,
 * Boost and RegBrake; released, each is chosen. */
TEST_F(PTParallelCtl, P1ClutchPedalSuppressesHybridModes)
{
    struct Case {
        double soc, trqOpt, gas, regTrg;
        int want;
    } const cases[] = {
        {40.0, 200.0, 0.3, 0.0, StratMode_LoadShift},
        {80.0, 200.0, 0.6, 0.0, StratMode_Assist},
        {80.0, 0.0, 1.0, 0.0, StratMode_Boost},
        {60.0, 0.0, 0.0, 100.0, StratMode_RegBrake},
    };
    for (const Case& k : cases) {
        for (const double pedal : {0.0, 1.0}) {
            SCOPED_TRACE(std::to_string(k.want) + " pedal " + std::to_string(pedal));
            PTParams p;
            p1Layout(p);
            ASSERT_EQ(newCtl(p, "Parallel_P1", "400"), 0);
            PowerTrain.MotorCUIF.ISGOut.TrqMot_max = 100.0;
            PowerTrain.MotorCUIF.ISGOut.TrqGen_max = -100.0;
            toDrive();
            In().Brake = 0.0;
            In().Velocity = 10.0;
            PowerTrain.BatteryCUIF.SOC_HV = k.soc;
            PowerTrain.EngineCUIF.TrqOpt = k.trqOpt;
            In().Gas = k.gas;
            In().WheelIn[0].Trq_BrakeReg_trg = k.regTrg;
            PowerTrain.TransmCUIF.ClutchOut.Pos = pedal;
            PTControl_Calc(0.001);
            PTControl_Calc(0.001);
            EXPECT_EQ(mode(), pedal > 0.0 ? StratMode_EngDrive : k.want);
            if (pedal == 0.0 && k.want != StratMode_RegBrake) {
                EXPECT_NE(C().ISGOut.Trq_trg, 0.0);
            }
            PTControl_Delete();
            In() = tPowerTrainIF{};
        }
    }
}

/* ---------------- The powertrain kind ---------------- */

class PTParallelKind : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PowerTrain_HEV_Parallel_Register();
        pthybtest::registerSpeedKinds();
    }
    static PTParams& keys(PTParams& p, int p2)
    {
        p.genericKeys().set("PowerTrain.Kind", "HEV_Parallel").set("PowerTrain.Motor.Kind", "TMot");
        p.set("PowerTrain.Parallel_P2", p2 ? "1" : "0");
        return p;
    }
};

TEST_F(PTParallelKind, P1WarnsOfTheIsgSpeedLimitAndStarts)
{
    PTParams p;
    keys(p, 0).set("PowerTrain.Engine.Kind", "TEng6000").set("PowerTrain.MotorISG.Kind", "TIsg5000");
    Log_Reset();   /* the warnings of earlier tests may have reached the limit */
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
    EXPECT_TRUE(log.has("PowerTrain 'Parallel': maximum possible generator speed of ISG motor is less than the "
                        "maximum possible engine speed (5000 < 6000 rpm)"))
        << log.all();
    EXPECT_EQ(powerTrain.PT.CfgIF.PTKind, PTKind_HEV_Parallel_P1);
    EXPECT_EQ(powerTrain.MotorCU.CfgIF.nMotor, 0);
    EXPECT_EQ(powerTrain.Motor[0].K.Inst, nullptr);
}

TEST_F(PTParallelKind, P2StepsMotor0AfterTheIsg)
{
    PTParams p;
    keys(p, 1);
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
    EXPECT_FALSE(log.has("maximum possible generator speed"));
    EXPECT_EQ(powerTrain.PT.CfgIF.PTKind, PTKind_HEV_Parallel_P2);
    EXPECT_EQ(powerTrain.MotorCU.CfgIF.nMotor, 1);
    Tk.trace.clear();
    ASSERT_EQ(PowerTrain_Calc(0.001), 0);
    std::vector<std::string> want = {"Ctl 0.001"};
    for (int s = 0; s < PowerTrain.OSRate; s++)
        for (const char* c : {"ECU", "Eng", "MCU", "Mot", "Mot", "TCU", "Cl", "GB", "DL"})
            want.push_back(std::string(c) + " " + std::to_string(0.001 / PowerTrain.OSRate).substr(0, 6));
    ASSERT_EQ(Tk.trace.size(), want.size());
    for (size_t k = 0; k < want.size(); k++)
        EXPECT_EQ(Tk.trace[k].substr(0, Tk.trace[k].find(' ')), want[k].substr(0, want[k].find(' '))) << k;
}

/* ISG and motor 0 ratios to the wheels by the start elements: an open K0 cuts the ISG off,
 * motor 0 behind K0 keeps its path. */
TEST_F(PTParallelKind, MachineToWheelRatiosByStartElements)
{
    struct Case {
        int k0;
        double k0Ratio;
        int gbCl;
        double gbClRatio;
        double isg, mot;
    } const cases[] = {
        {ClKind_Friction, 1.0, ClKind_Friction, 1.0, 3.5 * 2.0, 3.5 * 2.0},
        {ClKind_Open, 1.0, ClKind_Friction, 1.0, 0.0, 3.5 * 2.0},
        {ClKind_Converter, 1.5, ClKind_Friction, 1.0, 3.5 * 2.0 * 1.5, 3.5 * 2.0},
        {ClKind_Friction, 1.0, ClKind_Converter, 1.2, 3.5 * 2.0 * 1.2, 3.5 * 2.0 * 1.2},
        {ClKind_Friction, 1.0, ClKind_Open, 1.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k0 * 10 + c.gbCl);
        Tk.clKind = c.k0;
        Tk.clutchRatio = c.k0Ratio;
        Tk.gbClKind = c.gbCl;
        Tk.gbClutchRatio = c.gbClRatio;
        PTParams p;
        keys(p, 1);
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
        PowerTrain_Calc(0.001);
        PowerTrain_Calc(0.001);
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(PowerTrain.ControlIF.ISGIn.i_M2W[i], c.isg, 1e-12) << i;
            EXPECT_NEAR(PowerTrain.ControlIF.MotorIn[0].i_M2W[i], c.mot, 1e-12) << i;
        }
        PowerTrain_Delete();
    }
}

} // namespace
