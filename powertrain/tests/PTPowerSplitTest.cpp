/*
 * The power-split hybrid: the powertrain kind HEV_PowerSplit with test kinds (the limits of the
 * planetary data, the carrier speed from ring and sun, the split of the carrier torque by the
 * efficiency factor, the start conditions) and the control kind PowerSplit stepped through
 * PTControl_Calc with hand-set measurements (refused layouts, the full-load map in place of the
 * optimum map, the target in reverse, the targets left unset).
 */
#include "ptHybridFixture.h"

#include "numerics/LinMap.h"
#include "powertrain/kinds/PTHybridKinds.h"
#include "powertrain/kinds/ptPowerSplitInt.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

class PTPowerSplitKind : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PowerTrain_HEV_PowerSplit_Register();
    }
    static PTParams& keys(PTParams& p)
    {
        return p.genericKeys().set("PowerTrain.Kind", "HEV_PowerSplit").set("PowerTrain.Motor.Kind", "TMot");
    }
};

TEST_F(PTPowerSplitKind, PlanetDataLimitedAndAbsolute)
{
    struct Case {
        const char *eta, *ratio, *iSun;
        double Eta, Eta_inv, Ratio, I_sun;
    } const cases[] = {
        {"0", "2.6", "0.002", 0.001, 1000.0, 2.6, 0.002},
        {"1.5", "-3", "-0.004", 1.0, 1.0, 3.0, 0.004},
        {"0.8", "2.6", "0.002", 0.8, 1.25, 2.6, 0.002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eta);
        PTParams p;
        keys(p).set("PowerTrain.PlanetGear.Eta", c.eta)
            .set("PowerTrain.PlanetGear.Ratio", c.ratio)
            .set("PowerTrain.PlanetGear.I_sun", c.iSun);
        PTLog log;
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
        const ptpsplit::tPlanetGear& pg = ptpsplit::state();
        EXPECT_DOUBLE_EQ(pg.Eta, c.Eta);
        EXPECT_DOUBLE_EQ(pg.Eta_inv, c.Eta_inv);
        EXPECT_DOUBLE_EQ(pg.Ratio, c.Ratio);
        EXPECT_DOUBLE_EQ(pg.I_sun, c.I_sun);
        EXPECT_EQ(pg.Trq_CageInert, 0.0);
        EXPECT_EQ(powerTrain.PT.CfgIF.PTKind, PTKind_HEV_PowerSplit);
        EXPECT_EQ(powerTrain.Control.CfgIF.nPlanetGear, 1);
        EXPECT_DOUBLE_EQ(powerTrain.Control.CfgIF.PlanetGear.Ratio, c.Ratio);
        EXPECT_EQ(MyPTGeneric.DynOSRate.Active, 0);
        PowerTrain_Delete();
    }
}

/* c 2.6 with the ring at 100 rad/s and the sun at -50 rad/s puts the crank at 58.3333 rad/s;
 * no carrier torque, so the sun keeps its speed. */
TEST_F(PTPowerSplitKind, CarrierSpeedFromRingAndSun)
{
    PTParams p;
    keys(p);
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
    Tk.dlOutSpeed = 100.0;
    PowerTrain.DriveLineIF.DriveOut[0].rotv_in = 100.0;
    PowerTrain.ISGIF.rotv = -50.0;
    PowerTrain.ISGIF.Inert = 0.1;
    ASSERT_EQ(PowerTrain_Calc(0.001), 0);
    EXPECT_NEAR(PowerTrain.ClutchIF.rotv_in, 58.333333, 1e-5);
    EXPECT_NEAR(PowerTrain.MotorIF[0].rotv, 100.0, 1e-12);
    EXPECT_NEAR(PowerTrain.ISGIF.rotv, -50.0, 1e-12);
}

/* The ring's share of the carrier torque (here 100 Nm from outside on the crank) by the
 * efficiency factor: with eta 1 c/(1+c) = 0.722222 (the sun 0.277778) at every speed
 * difference; with eta 0.5 Eta_inv when the sun overruns the carrier by 0.1 rad/s, Eta when it
 * lags by 0.1 rad/s and their mean at equal speeds. Engine and carrier without inertia, so that
 * the whole carrier torque is split. */
TEST_F(PTPowerSplitKind, CarrierTorqueSplitByEfficiencyFactor)
{
    struct Case {
        const char* eta;
        double dw, f;
    } const cases[] = {{"1", 0.1, 1.0}, {"1", -5.0, 1.0}, {"0.5", 0.1, 2.0}, {"0.5", -0.1, 0.5},
                       {"0.5", 0.0, 1.25}, {"0.5", 0.05, 1.625}};
    const double c = 2.6;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.eta) + " " + std::to_string(k.dw));
        PTParams p;
        keys(p).set("PowerTrain.PlanetGear.Eta", k.eta).set("PowerTrain.PlanetGear.I_cage", "0");
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
        PowerTrain.EngineIF.Inert = 0.0;
        PowerTrain.Engine.Trq_Ext2E = 100.0;
        PowerTrain.ClutchIF.rotv_in = 50.0;
        PowerTrain.ISGIF.rotv = 50.0 + k.dw;
        PowerTrain.ISGIF.Inert = 1.0;
        Tk.dlDriveTrq.clear();
        ASSERT_EQ(PowerTrain_Calc(0.001), 0);
        ASSERT_FALSE(Tk.dlDriveTrq.empty());
        EXPECT_NEAR(Tk.dlDriveTrq[0], 100.0 * k.f * c / (1.0 + k.f * c), 1e-9);
        if (std::string(k.eta) == "1") {
            EXPECT_NEAR(Tk.dlDriveTrq[0], 72.2222, 1e-4);
        }
        /* the sun takes the rest: its acceleration over 1 + I_sun */
        const double h = 0.001 / PowerTrain.OSRate;
        EXPECT_GT(PowerTrain.ISGIF.rotv, 50.0 + k.dw + h * 100.0 / (1.0 + k.f * c) / 1.002 * 0.999);
        PowerTrain.Engine.Trq_Ext2E = 0.0;
        PowerTrain_Delete();
    }
    EXPECT_NEAR(ptpsplit::sunShare(c, 1.0), 0.277778, 1e-6);
}

/* The start conditions put the ring and motor 0 at the gearbox output speed and the sun at
 * rest; the crankshaft keeps its speed. The crank then follows the set's kinematics: the jump
 * the start conditions made is no acceleration and books no carrier inertia torque. */
TEST_F(PTPowerSplitKind, StartConditionsAndCarrierInertia)
{
    PTParams p;
    keys(p).set("PowerTrain.PlanetGear.I_cage", "0.5");
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
    PowerTrain.ClutchIF.rotv_in = 33.0;
    PowerTrain.ISGIF.rotv = 7.0;
    tPTStartCond sc{};
    sc.GearBoxOut_rotv = 20.0;
    for (int i = 0; i < 4; i++)
        sc.Wheel_rotv[i] = 5.0;
    ASSERT_EQ(PowerTrain_HEV_PowerSplit_StartCond(&MyPTGeneric, &sc, &PowerTrain.IF), 0);
    EXPECT_EQ(PowerTrain.ClutchIF.rotv_in, 33.0);
    EXPECT_EQ(PowerTrain.ISGIF.rotv, 0.0);
    EXPECT_EQ(PowerTrain.MotorIF[0].rotv, 20.0);
    EXPECT_EQ(PowerTrain.DriveLineIF.DriveOut[0].rotv_in, 20.0);
    EXPECT_EQ(PowerTrain.IF.WheelOut[3].rotv, 5.0);

    Tk.dlOutSpeed = 20.0;
    PowerTrain.EngineIF.Inert = 0.5;
    ASSERT_EQ(PowerTrain_Calc(0.001), 0);
    const double wc = 2.6 * 20.0 / 3.6;   /* the sun at rest */
    EXPECT_NEAR(PowerTrain.ClutchIF.rotv_in, wc, 1e-9);
    EXPECT_EQ(ptpsplit::state().Trq_CageInert, 0.0);
}

/* With the ring held (the test drive line keeps its speed) sun and carrier move as one: the
 * sun's acceleration and the ring's torque against pt_powersplit_oracle.py, in the same
 * sub-step, for a plausible set of inertias (ISG 0.005, engine 0.15 kgm2, below the limit
 * (1 + c)^2 (I_ISG + I_sun) > I_engine + I_cage that a carrier torque of the previous cycle
 * needed) and others. */
TEST_F(PTPowerSplitKind, CarrierInertiaCoupledInTheSubStepAgainstTheOracle)
{
    std::ifstream f(std::string(KS_TEST_DATA_DIR) + "/pt_powersplit_oracle.csv");
    ASSERT_TRUE(f.good());
    std::string line;
    int n = 0;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        double c, Js, Jc, Te, Tisg, as, Tring;
        in >> c >> Js >> Jc >> Te >> Tisg >> as >> Tring;
        ASSERT_FALSE(in.fail()) << line;
        SCOPED_TRACE(line);
        PTParams p;
        keys(p).set("PowerTrain.PlanetGear.Ratio", std::to_string(c).c_str())
            .set("PowerTrain.PlanetGear.I_sun", "0.002")
            .set("PowerTrain.PlanetGear.I_cage", "0.005");
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
        Tk.dlOutSpeed = 50.0;
        PowerTrain.DriveLineIF.DriveOut[0].rotv_in = 50.0;
        PowerTrain.ISGIF.rotv = 100.0;
        PowerTrain.ISGIF.Inert = Js - 0.002;
        PowerTrain.ISGIF.Trq = Tisg;
        PowerTrain.EngineIF.Inert = Jc - 0.005;
        PowerTrain.Engine.Trq_Ext2E = Te;
        Tk.dlDriveTrq.clear();
        ASSERT_EQ(PowerTrain_Calc(0.001), 0);
        ASSERT_FALSE(Tk.dlDriveTrq.empty());
        EXPECT_NEAR(Tk.dlDriveTrq[0], Tring, 1e-7);
        EXPECT_NEAR(PowerTrain.ISGIF.rotv, 100.0 + as * 0.001, 1e-7);
        EXPECT_NEAR(ptpsplit::state().Trq_CageInert, Jc * as / (1.0 + c), 1e-7);
        PowerTrain.Engine.Trq_Ext2E = 0.0;
        PowerTrain.ISGIF.Trq = 0.0;
        PowerTrain_Delete();
        n++;
    }
    EXPECT_EQ(n, 4);
}

/* A generator of 0.005 kgm2 on an engine of 0.15 kgm2 after a pulse of the ISG's torque: the sun
 * keeps the speed the pulse gave it for 30 s (the carrier torque of the previous cycle made it
 * diverge within 0.1 s). */
TEST_F(PTPowerSplitKind, SmallGeneratorInertiaStaysStable)
{
    PTParams p;
    keys(p);
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
    Tk.dlOutSpeed = 50.0;
    PowerTrain.DriveLineIF.DriveOut[0].rotv_in = 50.0;
    PowerTrain.ISGIF.rotv = 100.0;
    PowerTrain.ClutchIF.rotv_in = ptpsplit::carrierSpeed(2.6, 50.0, 100.0);
    PowerTrain.ISGIF.Inert = 0.005;
    PowerTrain.EngineIF.Inert = 0.15;
    const double Jeff = 0.007 + 0.155 / (3.6 * 3.6);
    PowerTrain.ISGIF.Trq = 10.0;
    for (int k = 0; k < 10; k++)
        ASSERT_EQ(PowerTrain_Calc(0.001), 0);
    PowerTrain.ISGIF.Trq = 0.0;
    const double ws = 100.0 + 10.0 * 0.01 / Jeff;
    for (int k = 0; k < 30000; k++) {
        ASSERT_EQ(PowerTrain_Calc(0.001), 0);
        ASSERT_NEAR(PowerTrain.ISGIF.rotv, ws, 1e-6) << k;
    }
    EXPECT_NEAR(PowerTrain.ClutchIF.rotv_in, ptpsplit::carrierSpeed(2.6, 50.0, ws), 1e-6);
}

/* ---------------- The control kind ---------------- */

class PTPowerSplitCtl : public PTHybridCtlFixture {
protected:
    void SetUp() override
    {
        PTHybridCtlFixture::SetUp();
        PTControl_PowerSplit_Register();
    }
    void TearDown() override
    {
        PTControl_Delete();
        for (LinMap* m : maps_)
            LinMap_Delete(m);
        powerTrain.Control.CfgIF.nPlanetGear = 0;
        PTHybridCtlFixture::TearDown();
    }
    void layout()
    {
        tPowerTrainPriv& P = powerTrain;
        P.PT.CfgIF.PTKind = PTKind_HEV_PowerSplit;
        P.PT.CfgIF.nWheels = 4;
        P.Control.CfgIF.nPlanetGear = 1;
        P.Control.CfgIF.PlanetGear.Ratio = 2.6;
        P.ISG.CfgIF.Level = 2;
        P.Motor[0].CfgIF.Level = 2;
        P.MotorCU.CfgIF.nMotor = 1;
        P.MotorCU.CfgIF.ISG.rotv_Mot_max = P.MotorCU.CfgIF.ISG.rotv_Gen_max = 100.0;   /* 95 rad/s usable */
        P.MotorCU.CfgIF.Motor[0].rotv_Mot_max = P.MotorCU.CfgIF.Motor[0].rotv_Gen_max = 1000.0;
        P.Engine.CfgIF.rotv_idle = 80.0;
        P.Engine.CfgIF.rotv_max = 600.0;
        P.Engine.CfgIF.TrqFull = map(200.0f);
        PowerTrain.MotorCUIF.MotorOut[0].TrqMot_max = 300.0;
        PowerTrain.MotorCUIF.MotorOut[0].TrqGen_max = -300.0;
        PowerTrain.PowerSupplyIF.Pwr_HV1toHV2_max = 1e6;
        PowerTrain.PowerSupplyIF.Eta_HV1toHV2 = 1.0;
        for (int w = 0; w < 4; w++)
            C().MotorIn[0].i_M2W[w] = 5.0;
    }
    LinMap* map(float y)
    {
        const float x[2] = {0.0f, 2000.0f}, v[2] = {y, y};
        maps_.push_back(LinMap_NewFlt(x, v, 2, 0));
        return maps_.back();
    }
    static void expectNeutral(bool loadsZero)
    {
        for (double t : {C().EngineOut.Trq_trg, C().EngineOut.rotv_trg, C().ISGOut.Trq_trg, C().ISGOut.rotv_trg,
                         C().MotorOut[0].Trq_trg, C().MotorOut[0].rotv_trg})
            EXPECT_EQ(t, PT_NOTSET);
        if (loadsZero) {
            for (double l : {C().EngineOut.Load, C().ISGOut.Load, C().MotorOut[0].Load})
                EXPECT_EQ(l, 0.0);
        }
    }
    std::vector<LinMap*> maps_;
};

TEST_F(PTPowerSplitCtl, RefusesOtherLayouts)
{
    struct Case {
        int ptKind, nPG, isgLevel, motLevel;
        const char* msg;
    } const cases[] = {
        {PTKind_HEV_Serial, 1, 2, 2, "supports only powersplit powertrain"},
        {PTKind_HEV_PowerSplit, 0, 2, 2, "supports only powersplit powertrain with one planet gear"},
        {PTKind_HEV_PowerSplit, 1, 1, 2, "supports only ISG motor on high voltage 2"},
        {PTKind_HEV_PowerSplit, 1, 2, 1, "supports only motor 0 on high voltage 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        layout();
        powerTrain.PT.CfgIF.PTKind = c.ptKind;
        powerTrain.Control.CfgIF.nPlanetGear = c.nPG;
        powerTrain.ISG.CfgIF.Level = c.isgLevel;
        powerTrain.Motor[0].CfgIF.Level = c.motLevel;
        PTParams p;
        PTLog log;
        EXPECT_EQ(newCtl(p, "PowerSplit"), -1);
        EXPECT_TRUE(log.has(std::string("PowerTrain.Control PowerSplit: ") + c.msg)) << log.all();
    }
}

/* Without the optimum-torque map only a warning: the full-load map serves; its power peaks at
 * the top of the search. Every target stays unset with the loads 0 while the power is off. */
TEST_F(PTPowerSplitCtl, FullLoadMapAndUnsetTargets)
{
    layout();
    PTParams p;
    PTLog log;
    ASSERT_EQ(newCtl(p, "PowerSplit"), 0) << log.all();
    EXPECT_TRUE(log.has("PowerTrain.Control PowerSplit: map for engine torque with optimal fuel consumption not "
                        "available; full load map is used instead"))
        << log.all();
    EXPECT_EQ(log.errors(), 0);
    EXPECT_EQ(ptControl.OSMCfg.Func_used[OSMFunc_SkipStart], 0);
    In().Key = 1;
    ASSERT_GT(until([] { return C().OperationState == PTOperState_PowerOff; }), 0);
    expectNeutral(true);
    EXPECT_EQ(C().StrategyMode, StratMode_None);
    In().Key = 2;
    PTControl_Calc(0.001);
    expectNeutral(true);
}

/* In reverse with no engine-off mode possible (c w_M above the ISG's limit) and no LoadShift or
 * Boost, the target is ElecDrive; forward it is EngDrive. */
TEST_F(PTPowerSplitCtl, ReverseTargetsElectricDrive)
{
    struct Case {
        int selector, want;
    } const cases[] = {{-1, StratMode_ElecDrive}, {1, StratMode_EngDrive}};
    for (const Case& k : cases) {
        layout();
        PTParams p;
        p.set("PowerTrain.Control.LoadShift.Active", "0").set("PowerTrain.Control.Boost.Active", "0");
        ASSERT_EQ(newCtl(p, "PowerSplit"), 0);
        In().Key = 1;
        ASSERT_GT(until([] { return C().OperationState == PTOperState_PowerOff; }), 0);
        In().Key = 4;
        In().Brake = 1.0;
        ASSERT_GT(until([] { return C().OperationState == PTOperState_Drive; }), 0);
        In().Key = 3;
        In().Brake = 0.0;
        In().SelectorCtrl = k.selector;
        In().Gas = 0.5;
        In().Velocity = 10.0;
        PowerTrain.MotorCUIF.MotorIn[0].rotv = 100.0;   /* 260 rad/s at the sun with the engine at rest */
        PTControl_Calc(0.001);
        EXPECT_EQ(ptControl.StrategyMode_trg, k.want) << k.selector;
        PTControl_Delete();
        In() = tPowerTrainIF{};
    }
}

} // namespace
