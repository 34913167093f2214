/*
 * The axle-split hybrid: the control kind AxleSplit stepped through PTControl_Calc with the
 * measurements set by hand (refused layouts, the demand split with RefPoint AtWheels, the
 * shared battery limit of two motors, the converter's closing rate in the synchronisation, the
 * manual electric target, the maximum speed), and the powertrain kind HEV_AxleSplit with test
 * kinds (machine slots, ratio entries).
 */
#include "ptHybridFixture.h"

#include "numerics/LinMap.h"
#include "powertrain/kinds/PTHybridKinds.h"

#include <string>

namespace {

class PTAxleSplitCtl : public PTHybridCtlFixture {
protected:
    void SetUp() override
    {
        PTHybridCtlFixture::SetUp();
        PTControl_AxleSplit_Register();
    }
    void TearDown() override
    {
        PTControl_Delete();
        for (LinMap* m : maps_)
            LinMap_Delete(m);
        PTHybridCtlFixture::TearDown();
    }
    /* Engine at the front, one motor at the rear differential or two at the rear wheels, all
     * on HV1, AMT motor gearboxes, main gearbox with converter. */
    void layout(int nTraction, int gbClKind = ClKind_Converter)
    {
        tPowerTrainPriv& P = powerTrain;
        P.PT.CfgIF.PTKind = PTKind_HEV_AxleSplit;
        P.PT.CfgIF.GBKind = GBKind_AutoWithManual;
        P.PT.CfgIF.nWheels = 4;
        P.GearBox.CfgIF.ClKind = gbClKind;
        P.Clutch.CfgIF.ClKind = ClKind_Closed;
        P.ISG.CfgIF.Level = 1;
        P.MotorCU.CfgIF.nMotor = P.TransmCU.CfgIF.nGearBoxM = nTraction + 1;
        P.DriveLine.CfgIF.DriveSourcePos[0] = DSrcPos_Front;
        P.DriveLine.CfgIF.DriveSourcePos[1] = nTraction == 1 ? DSrcPos_Rear : DSrcPos_RL;
        P.DriveLine.CfgIF.DriveSourcePos[2] = DSrcPos_RR;
        for (int k = 1; k <= nTraction; k++) {
            P.Motor[k].CfgIF.Level = 1;
            P.MotorCU.CfgIF.Motor[k].rotv_Mot_max = P.MotorCU.CfgIF.Motor[k].rotv_Gen_max = 1000.0;
            P.GearBoxM[k].CfgIF.GBKind = GBKind_AutoWithManual;
            P.GearBoxM[k].CfgIF.ClKind = ClKind_Friction;
            PowerTrain.MotorCUIF.MotorOut[k].TrqMot_max = 200.0;
            PowerTrain.MotorCUIF.MotorOut[k].TrqGen_max = -200.0;
        }
        /* engine axle ratio 10, the motors' 5 (per wheel with two motors: their sum is 5) */
        tPTControlIF& C = PowerTrain.ControlIF;
        for (int w = 0; w < 4; w++) {
            C.ISGIn.i_M2W[w] = w < 2 ? 10.0 : 0.0;
            C.MotorIn[1].i_M2W[w] = w < 2 ? 0.0 : nTraction == 1 ? 5.0 : w == 2 ? 5.0 : 0.0;
            C.MotorIn[2].i_M2W[w] = w == 3 ? 5.0 : 0.0;
        }
    }
    int newCtl(PTParams& p, const char* kind = "AxleSplit")
    {
        return PTHybridCtlFixture::newCtl(p, kind);
    }
    LinMap* map(float y)
    {
        const float x[2] = {0.0f, 2000.0f}, v[2] = {y, y};
        maps_.push_back(LinMap_NewFlt(x, v, 2, 0));
        return maps_.back();
    }
    /* Drive at 10 m/s. */
    void toDrive()
    {
        PTHybridCtlFixture::toDrive();
        In().Velocity = 10.0;
    }
    /* With the manual flag from engine drive to ElecDrive: EngStop after EngStop.tObsv. */
    void toElecDrive()
    {
        ptControl.SetManual = 1;
        ptControl.StrategyMode_trg = StratMode_ElecDrive;
        EXPECT_NEAR(until([] { return mode() == StratMode_EngStop; }), 1000, 2);
        PowerTrain.EngineCUIF.rotv = 0.0;
        PowerTrain.EngineCUIF.Engine_on = 0;
        PTControl_Calc(0.001);
        ASSERT_EQ(mode(), StratMode_ElecDrive);
    }
    std::vector<LinMap*> maps_;
};

TEST_F(PTAxleSplitCtl, RefusesOtherLayouts)
{
    struct Case {
        int nTraction, ptKind, pos0, pos2, isgLevel, gbmCl;
        const char* msg;
    } const cases[] = {
        {1, PTKind_HEV_Parallel_P2, DSrcPos_Front, DSrcPos_RR, 1, ClKind_Friction, "supports only AxleSplit powertrain"},
        {1, PTKind_HEV_AxleSplit, DSrcPos_FL, DSrcPos_RR, 1, ClKind_Friction,
         "drive source 0 not connected to front or rear differential"},
        {2, PTKind_HEV_AxleSplit, DSrcPos_Front, DSrcPos_Rear, 1, ClKind_Friction,
         "drive source 2 not connected to a wheel"},
        {1, PTKind_HEV_AxleSplit, DSrcPos_Front, DSrcPos_RR, 0, ClKind_Friction,
         "supports only ISG motor on high voltage 1"},
        {2, PTKind_HEV_AxleSplit, DSrcPos_Front, DSrcPos_RR, 1, ClKind_Converter,
         "supports only AMT gearbox for motor 1"},
    };
    for (const Case& c : cases) {
        layout(c.nTraction);
        powerTrain.PT.CfgIF.PTKind = c.ptKind;
        powerTrain.DriveLine.CfgIF.DriveSourcePos[0] = c.pos0;
        powerTrain.DriveLine.CfgIF.DriveSourcePos[2] = c.pos2;
        powerTrain.ISG.CfgIF.Level = c.isgLevel;
        powerTrain.GearBoxM[1].CfgIF.ClKind = c.gbmCl;
        PTParams p;
        PTLog log;
        EXPECT_EQ(newCtl(p), -1);
        EXPECT_TRUE(log.has(std::string("PowerTrain.Control AxleSplit: ") + c.msg)) << log.all();
        EXPECT_EQ(powerTrain.Control.K.Inst, nullptr);
    }
}

/* Both names are one slot set. */
TEST_F(PTAxleSplitCtl, BothNamesShareTheOperations)
{
    const tModelClassDescr* a = Model_Lookup(ModelClass_PTControl, "AxleSplit");
    const tModelClassDescr* b = Model_Lookup(ModelClass_PTControl, "AxleSplit_Auto_AMT");
    ASSERT_TRUE(a && b);
    for (int s : {MODEL_SLOT_NEW, MODEL_SLOT_CALC, MODEL_SLOT_DELETE, MODEL_SLOT_DECLQUANTS})
        EXPECT_EQ(a->Slot[s - 1].Func, b->Slot[s - 1].Func) << s;
}

/* A wheel demand with RefPoint AtWheels goes half to each axle through the inverse axle
 * ratios: 1000 Nm give 500 Nm per axle, 50 Nm at the engine shaft (ratio 10) and 100 Nm at
 * the motor (ratio 5). */
TEST_F(PTAxleSplitCtl, WheelDemandSplitsHalfPerAxle)
{
    layout(1);
    PTParams p;
    ASSERT_EQ(newCtl(p), 0);   /* the records; then the wheel-torque interpretation */
    PTControl_Delete();
    p.set("PowerTrain.Control.GasInterpret.RefPoint", "AtWheels")
        .set("PowerTrain.Control.GasInterpret.Mode", "Curve2D")
        .set("PowerTrain.Control.GasInterpret.VelAmp", "100")
        .text("PowerTrain.Control.GasInterpret.NormTrq", {"0 0 0", "0 1 1", "1 0 0", "1 1 1"});
    p.set("PowerTrain.Control.GasInterpret.TrqFull", "1000").set("PowerTrain.Control.GasInterpret.TrqZero", "0");
    PTLog log;
    ASSERT_EQ(PTControl_New(p.inf), 0) << log.all();
    toDrive();
    In().Gas = 1.0;
    PTControl_Calc(0.001);
    ASSERT_EQ(mode(), StratMode_EngDrive);
    EXPECT_NEAR(C().EngineOut.Trq_trg, 50.0, 1e-9);
    toElecDrive();
    PTControl_Calc(0.001);
    EXPECT_NEAR(C().MotorOut[1].Trq_trg, 100.0, 1e-9);
}

/* Two motors share the battery: at most 50 W and no other load leave them no motor torque. */
TEST_F(PTAxleSplitCtl, TwoMotorsWithoutBatteryPowerGetNoMotorTorque)
{
    layout(2);
    PTParams p;
    ASSERT_EQ(newCtl(p), 0);
    toDrive();
    for (const double pmax : {50.0, 10.0, 1e6}) {
        PowerTrain.BatteryCUIF.BattHV.Pwr_max = pmax;
        PTControl_Calc(0.001);
        for (int k = 1; k <= 2; k++)
            EXPECT_EQ(C().MotorIn[k].TrqMot_max, pmax > 50.0 ? 200.0 : 0.0) << pmax << " motor " << k;
    }
}

/* The converter's clutch closes during the synchronisation at 1000 / nFit per second. */
TEST_F(PTAxleSplitCtl, ConverterClosesByImpellerFit)
{
    struct Case {
        const char* nFit;
        double rate;
    } const cases[] = {{"50", 20.0}, {"0", 1000.0}, {"-3", 1000.0}, {"200", 5.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.nFit);
        layout(1);
        PTParams p;
        p.set("PowerTrain.Control.EngSync.Impeller.nFit", k.nFit);
        ASSERT_EQ(newCtl(p), 0);
        toDrive();
        toElecDrive();
        ptControl.StrategyMode_trg = StratMode_EngDrive;
        EXPECT_NEAR(until([] { return mode() == StratMode_EngStart; }), 200, 2);
        EXPECT_EQ(C().GearBoxOut.Clutch_dis.Pos, 1.0);
        PowerTrain.EngineCUIF.Engine_on = 1;
        PowerTrain.EngineCUIF.rotv = 100.0;
        PowerTrain.TransmCUIF.GearBoxIn.Clutch.rotv_out = 100.0;
        PowerTrain.TransmCUIF.GearBoxOut.Clutch_dis.Pos = 1.0;   /* measured: open */
        ASSERT_GT(until([] { return mode() == StratMode_EngSync; }), 0);
        PTControl_Calc(0.001);   /* speeds matched: closing begins */
        PTControl_Calc(0.001);
        EXPECT_NEAR(C().GearBoxOut.Clutch_dis.Pos, std::max(1.0 - k.rate * 0.001, 0.0), 1e-9);
        PTControl_Calc(0.001);
        EXPECT_NEAR(C().GearBoxOut.Clutch_dis.Pos, std::max(1.0 - 2.0 * k.rate * 0.001, 0.0), 1e-9);
        PowerTrain.TransmCUIF.GearBoxOut.Clutch_dis.Pos = 0.0;   /* measured: closed */
        PTControl_Calc(0.001);
        PTControl_Calc(0.001);
        EXPECT_EQ(mode(), StratMode_EngDrive);
        PTControl_Delete();
        In() = tPowerTrainIF{};
        PowerTrain.TransmCUIF = tPTTransmCUIF{};
    }
}

/* A motor above 95 % of its speed limit (950 rad/s) opens its AMT clutch within 0.02 s, is
 * braked to 0, follows the clutch output and closes again within 0.02 s; meanwhile electric
 * driving cannot be chosen. */
TEST_F(PTAxleSplitCtl, OverSpeedingMotorIsDecoupled)
{
    layout(1);
    PTParams p;
    p.set("PowerTrain.Control.Coasting.Active", "0");
    ASSERT_EQ(newCtl(p), 0);
    toDrive();
    PTControl_Calc(0.001);
    ASSERT_EQ(ptControl.StrategyMode_trg, StratMode_ElecDrive);
    auto pos = [] { return C().GearBoxM_Out[1].Clutch.Pos; };
    PowerTrain.MotorCUIF.MotorIn[1].rotv = 960.0;
    PTControl_Calc(0.001);
    EXPECT_EQ(pos(), 0.0);   /* held at the measured position */
    EXPECT_NE(ptControl.StrategyMode_trg, StratMode_ElecDrive);
    EXPECT_NEAR(until([&] { return pos() >= 1.0; }), 20, 1);
    PTControl_Calc(0.001);
    EXPECT_EQ(C().MotorOut[1].rotv_trg, 0.0);
    PowerTrain.TransmCUIF.GearBoxM_In[1].Clutch.rotv_out = 900.0;
    PTControl_Calc(0.001);
    PTControl_Calc(0.001);
    EXPECT_EQ(C().MotorOut[1].rotv_trg, 900.0);
    EXPECT_NE(ptControl.StrategyMode_trg, StratMode_ElecDrive);
    PowerTrain.MotorCUIF.MotorIn[1].rotv = 900.2;
    PTControl_Calc(0.001);
    EXPECT_EQ(C().MotorOut[1].rotv_trg, PT_NOTSET);
    EXPECT_NEAR(until([&] { return pos() <= 0.0; }), 20, 1);
    EXPECT_EQ(ptControl.StrategyMode_trg, StratMode_ElecDrive);   /* the closing cycle frees it */
}

/* With the manual flag and target ElecDrive the running engine stops after EngStop.tObsv and
 * the mode then stays ElecDrive, the motor taking the demand. */
TEST_F(PTAxleSplitCtl, ManualElectricTargetStopsTheEngine)
{
    layout(1);
    PTParams p;
    ASSERT_EQ(newCtl(p, "AxleSplit_Auto_AMT"), 0);
    toDrive();
    In().Gas = 0.5;   /* 130 Nm at the engine shaft, 260 Nm at the motor: limited to 200 */
    toElecDrive();
    for (int k = 0; k < 3000; k++)
        PTControl_Calc(0.001);
    EXPECT_EQ(mode(), StratMode_ElecDrive);
    EXPECT_EQ(C().MotorOut[1].Trq_trg, 200.0);
    EXPECT_EQ(C().EngineOut.Load, 0.0);
}

/* The driver's gear reaches the gearbox only with the selector at 2 in Drive and a transmission
 * control that accepts manual selection. */
TEST_F(PTAxleSplitCtl, GearTargetOnlyWithManualSelection)
{
    struct Case {
        int gbKind, selector, want;
    } const cases[] = {
        {GBKind_AutoWithManual, 2, 3}, {GBKind_AutoWithManual, 1, PT_NOTSET}, {GBKind_AutoNoManual, 2, PT_NOTSET}};
    for (const Case& k : cases) {
        layout(1);
        powerTrain.PT.CfgIF.GBKind = k.gbKind;
        PTParams p;
        ASSERT_EQ(newCtl(p), 0);
        toDrive();
        In().SelectorCtrl = k.selector;
        In().GearNoTrg = 3;
        PTControl_Calc(0.001);
        EXPECT_EQ(C().GearBoxOut.GearNoTrg, k.want) << k.gbKind << " " << k.selector;
        PTControl_Delete();
        In() = tPowerTrainIF{};
    }
}

TEST_F(PTAxleSplitCtl, VelocityMaxNeedsAeroAndMaps)
{
    struct Case {
        double aero;
        bool maps, positive;
    } const cases[] = {{0.0, true, false}, {0.4, false, false}, {0.4, true, true}};
    for (const Case& k : cases) {
        layout(1);
        powerTrain.PT.CfgIF.Aero_Frcx = k.aero;
        powerTrain.PT.CfgIF.WheelRadius = 0.3;
        powerTrain.PT.CfgIF.DL_iDiff_mean = 3.0;
        powerTrain.Engine.CfgIF.rotv_idle = 80.0;
        powerTrain.Engine.CfgIF.rotv_max = 600.0;
        powerTrain.Engine.CfgIF.TrqFull = k.maps ? map(200.0f) : nullptr;
        powerTrain.MotorCU.CfgIF.ISG.Mot.TrqMap = k.maps ? map(20.0f) : nullptr;
        powerTrain.MotorCU.CfgIF.Motor[1].Mot.TrqMap = k.maps ? map(100.0f) : nullptr;
        powerTrain.MotorCU.CfgIF.Motor[1].Ratio = 1.0;
        PTParams p;
        ASSERT_EQ(newCtl(p), 0);
        if (k.positive)
            EXPECT_GT(powerTrain.Control.CfgIF.Velocity_max, 0.0);
        else
            EXPECT_EQ(powerTrain.Control.CfgIF.Velocity_max, -1.0);
        PTControl_Delete();
    }
    powerTrain.Engine.CfgIF.TrqFull = nullptr;
    powerTrain.MotorCU.CfgIF.ISG.Mot.TrqMap = powerTrain.MotorCU.CfgIF.Motor[1].Mot.TrqMap = nullptr;
}

/* ---------------- The powertrain kind ---------------- */

class PTAxleSplitKind : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PowerTrain_HEV_AxleSplit_Register();
        pthybtest::registerSpeedKinds();
    }
    static PTParams& keys(PTParams& p, const char* nMotor)
    {
        p.genericKeys().set("PowerTrain.Kind", "HEV_AxleSplit");
        if (nMotor)
            p.set("PowerTrain.nMotor", nMotor);
        for (const char* k : {"PowerTrain.Motor1.Kind", "PowerTrain.Motor2.Kind"})
            p.set(k, "TMot");
        for (const char* k : {"PowerTrain.GearBoxM1.Kind", "PowerTrain.GearBoxM2.Kind"})
            p.set(k, "TGB");
        return p;
    }
};

TEST_F(PTAxleSplitKind, MotorSlotsFromTheMotorCount)
{
    struct Case {
        const char* nMotor;
        int slots;
    } const cases[] = {{"0", 1}, {"1", 2}, {"5", 3}, {"-1", 1}, {nullptr, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nMotor ? c.nMotor : "default");
        PTParams p;
        keys(p, c.nMotor);
        PTLog log;
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
        EXPECT_EQ(powerTrain.PT.CfgIF.PTKind, PTKind_HEV_AxleSplit);
        EXPECT_EQ(powerTrain.MotorCU.CfgIF.nMotor, c.slots);
        EXPECT_EQ(powerTrain.TransmCU.CfgIF.nGearBoxM, c.slots);
        for (int k = 1; k <= 2; k++) {
            EXPECT_EQ(powerTrain.Motor[k].K.Inst != nullptr, k < c.slots) << k;
            EXPECT_EQ(powerTrain.GearBoxM[k].K.Inst != nullptr, k < c.slots) << k;
        }
        Tk.trace.clear();
        ASSERT_EQ(PowerTrain_Calc(0.001), 0);
        /* ISG and the traction motors in every sub-step, the rate left as it was */
        int mot = 0;
        for (const auto& t : Tk.trace)
            mot += t.rfind("Mot", 0) == 0;
        EXPECT_EQ(mot, c.slots * PowerTrain.OSRate);
        EXPECT_EQ(MyPTGeneric.DynOSRate.Active, 0);
        PowerTrain_Delete();
    }
}

TEST_F(PTAxleSplitKind, WarnsOfTheIsgSpeedLimitAndStarts)
{
    PTParams p;
    keys(p, "1").set("PowerTrain.Engine.Kind", "TEng6000").set("PowerTrain.MotorISG.Kind", "TIsg5000");
    Log_Reset();   /* the warnings of earlier tests may have reached the limit */
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
    EXPECT_TRUE(log.has("PowerTrain 'AxleSplit': maximum possible generator speed of ISG motor is less than the "
                        "maximum possible engine speed (5000 < 6000 rpm)"))
        << log.all();
}

/* Only the first nWheels ratio entries are written; an open clutch cuts the engine off. */
TEST_F(PTAxleSplitKind, RatioEntriesOfTheWheelsOnly)
{
    struct Case {
        int clKind;
        double isg;
    } const cases[] = {{ClKind_Closed, 3.5 * 2.0}, {ClKind_Open, 0.0}};
    for (const Case& c : cases) {
        Tk.clKind = c.clKind;
        PTParams p;
        keys(p, "1");
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0);
        for (int w = 0; w < PT_NWHEELS; w++)
            PowerTrain.ControlIF.ISGIn.i_M2W[w] = PowerTrain.ControlIF.MotorIn[1].i_M2W[w] = 42.0;
        PowerTrain_Calc(0.001);
        PowerTrain_Calc(0.001);
        for (int w = 0; w < PT_NWHEELS; w++) {
            EXPECT_NEAR(PowerTrain.ControlIF.ISGIn.i_M2W[w], w < 4 ? c.isg : 42.0, 1e-12) << w;
            EXPECT_EQ(PowerTrain.ControlIF.MotorIn[1].i_M2W[w] == 42.0, w >= 4) << w;
        }
        PowerTrain_Delete();
    }
}

} // namespace
