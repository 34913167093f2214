/*
 * The serial hybrid and the battery-electric powertrain: the control kinds Serial and BEV
 * stepped through PTControl_Calc with the measurements set by hand (refused layouts, the torque
 * shares, the engine speed target on the optimum line, the generator-power cut, the electric
 * modes, the outside torque request), and the powertrain kinds HEV_Serial and BEV with test
 * kinds (motor count, the forced open clutch, the refused manual gearboxes).
 */
#include "ptHybridFixture.h"

#include "numerics/LinMap.h"
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/kinds/PTHybridKinds.h"

#include <cmath>
#include <string>

namespace {

class PTElecCtl : public PTHybridCtlFixture {
protected:
    void SetUp() override
    {
        PTHybridCtlFixture::SetUp();
        PTControl_Serial_Register();
        PTControl_BEV_Register();
    }
    void TearDown() override
    {
        PTControl_Delete();
        for (LinMap* m : maps_)
            LinMap_Delete(m);
        PTHybridCtlFixture::TearDown();
    }
    /* n motors on HV1 with AMT gearboxes at the positions pos, ISG on HV1, 200 rad/s limits. */
    void layout(int ptKind, std::initializer_list<int> pos, int gbKind = GBKind_AutoWithManual)
    {
        tPowerTrainPriv& P = powerTrain;
        const int n = static_cast<int>(pos.size());
        P.PT.CfgIF.PTKind = ptKind;
        P.PT.CfgIF.GBKind = gbKind;
        P.PT.CfgIF.nWheels = 4;
        P.ISG.CfgIF.Level = 1;
        P.MotorCU.CfgIF.nMotor = P.TransmCU.CfgIF.nGearBoxM = n;
        int k = 0;
        for (int p : pos) {
            P.DriveLine.CfgIF.DriveSourcePos[k] = p;
            P.Motor[k].CfgIF.Level = 1;
            P.MotorCU.CfgIF.Motor[k].rotv_Mot_max = P.MotorCU.CfgIF.Motor[k].rotv_Gen_max = 1000.0;
            P.GearBoxM[k].CfgIF.GBKind = gbKind;
            P.GearBoxM[k].CfgIF.ClKind = gbKind == GBKind_NoGearBox ? ClKind_Closed : ClKind_Friction;
            PowerTrain.MotorCUIF.MotorOut[k].TrqMot_max = 1000.0;
            PowerTrain.MotorCUIF.MotorOut[k].TrqGen_max = -1000.0;
            for (int w = 0; w < 4; w++)
                PowerTrain.ControlIF.MotorIn[k].i_M2W[w] = 5.0;
            k++;
        }
    }
    LinMap* map(float y)
    {
        const float x[2] = {0.0f, 2000.0f}, v[2] = {y, y};
        maps_.push_back(LinMap_NewFlt(x, v, 2, 0));
        return maps_.back();
    }
    /* Key mode: from Absent through the start into Drive, pedals released, 10 m/s. */
    void toDrive()
    {
        In().Key = 1;
        ASSERT_GT(until([] { return C().OperationState == PTOperState_PowerOff; }), 0);
        In().Key = 4;
        In().Brake = 1.0;
        In().SelectorCtrl = 0;
        ASSERT_GT(until([] { return C().OperationState == PTOperState_Drive; }), 0);
        In().Key = 3;
        In().Brake = 0.0;
        In().SelectorCtrl = 1;
        In().Velocity = 10.0;
        ASSERT_EQ(mode(), StratMode_ElecDrive);
    }
    static double demand() { return ptControl.GasInterpret.Trq_trg; }
    std::vector<LinMap*> maps_;
};

TEST_F(PTElecCtl, RefusesOtherLayouts)
{
    struct Case {
        const char* kind;
        int ptKind;
        std::vector<int> pos;
        int gbKind, isgLevel;
        const char* msg;
    } const cases[] = {
        {"Serial", PTKind_BEV, {DSrcPos_Rear}, GBKind_AutoWithManual, 1, "Serial: supports only serial powertrain"},
        {"Serial", PTKind_HEV_Serial, {DSrcPos_FL}, GBKind_AutoWithManual, 1,
         "Serial: drive source 0 not connected to a differential"},
        {"Serial", PTKind_HEV_Serial, {DSrcPos_Front, DSrcPos_RL}, GBKind_AutoWithManual, 1,
         "Serial: please connect either to two wheels or to two differentials"},
        {"Serial", PTKind_HEV_Serial, {DSrcPos_Front, DSrcPos_Rear, DSrcPos_RL}, GBKind_AutoWithManual, 1,
         "Serial: one of the three drive sources should be connected to a front or rear differential"},
        {"Serial", PTKind_HEV_Serial, {DSrcPos_FL, DSrcPos_FR, DSrcPos_Rear, DSrcPos_RR}, GBKind_AutoWithManual, 1,
         "Serial: drive source 2 not connected to a wheel"},
        {"Serial", PTKind_HEV_Serial, {DSrcPos_Rear}, GBKind_AutoWithManual, 0,
         "Serial: supports only ISG motor on high voltage 1"},
        {"Serial", PTKind_HEV_Serial, {DSrcPos_Rear}, GBKind_NoGearBox, 1, "Serial: supports only AMT gearbox for motor 0"},
        {"BEV", PTKind_HEV_Serial, {DSrcPos_Rear}, GBKind_NoGearBox, 1, "BEV: supports only electric powertrain"},
        {"BEV", PTKind_BEV, {DSrcPos_Rear}, GBKind_AutoNoManual, 1,
         "BEV: supports only AMT gearbox or no gearbox for motor 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        layout(c.ptKind, {}, c.gbKind);
        int k = 0;
        for (int p : c.pos) {
            powerTrain.DriveLine.CfgIF.DriveSourcePos[k] = p;
            powerTrain.Motor[k].CfgIF.Level = 1;
            powerTrain.GearBoxM[k].CfgIF.GBKind = c.gbKind;
            powerTrain.GearBoxM[k].CfgIF.ClKind = ClKind_Friction;
            k++;
        }
        powerTrain.MotorCU.CfgIF.nMotor = powerTrain.TransmCU.CfgIF.nGearBoxM = k;
        powerTrain.ISG.CfgIF.Level = c.isgLevel;
        PTParams p;
        PTLog log;
        EXPECT_EQ(newCtl(p, c.kind), -1);
        EXPECT_TRUE(log.has(std::string("PowerTrain.Control ") + c.msg)) << log.all();
        EXPECT_EQ(powerTrain.Control.K.Inst, nullptr);
    }
}

/* The demand is split by position: four wheel motors with 0.6 at the front take 0.3, 0.3, 0.2
 * and 0.2; a single motor takes all whatever the front share. */
TEST_F(PTElecCtl, TorqueSharesByPosition)
{
    struct Case {
        const char* kind;
        int ptKind;
        std::vector<int> pos;
        const char* trqRatio;
        std::vector<double> share;
    } const cases[] = {
        {"Serial", PTKind_HEV_Serial, {DSrcPos_FL, DSrcPos_FR, DSrcPos_RL, DSrcPos_RR}, "0.6", {0.3, 0.3, 0.2, 0.2}},
        {"Serial", PTKind_HEV_Serial, {DSrcPos_Rear}, "0.3", {1.0}},
        {"BEV", PTKind_BEV, {DSrcPos_Front, DSrcPos_Rear}, "0.7", {0.7, 0.3}},
        {"BEV", PTKind_BEV, {DSrcPos_RL, DSrcPos_RR}, "0.7", {0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.pos.size()));
        layout(c.ptKind, {}, c.ptKind == PTKind_BEV ? GBKind_NoGearBox : GBKind_AutoWithManual);
        int k = 0;
        for (int p : c.pos) {
            powerTrain.DriveLine.CfgIF.DriveSourcePos[k] = p;
            powerTrain.Motor[k].CfgIF.Level = 1;
            powerTrain.GearBoxM[k].CfgIF.GBKind = c.ptKind == PTKind_BEV ? GBKind_NoGearBox : GBKind_AutoWithManual;
            powerTrain.GearBoxM[k].CfgIF.ClKind = ClKind_Friction;
            PowerTrain.MotorCUIF.MotorOut[k].TrqMot_max = 1000.0;
            k++;
        }
        powerTrain.MotorCU.CfgIF.nMotor = powerTrain.TransmCU.CfgIF.nGearBoxM = k;
        PTParams p;
        p.set("PowerTrain.Control.TrqRatio_f", c.trqRatio);
        ASSERT_EQ(newCtl(p, c.kind), 0);
        toDrive();
        In().Gas = 0.5;
        PTControl_Calc(0.001);
        ASSERT_EQ(mode(), StratMode_ElecDrive);
        ASSERT_GT(demand(), 0.0);
        for (int m = 0; m < k; m++)
            EXPECT_NEAR(C().MotorOut[m].Trq_trg, c.share[m] * demand(), 1e-9) << m;
        PTControl_Delete();
        In() = tPowerTrainIF{};
    }
}

/* Serial: with the engine running in EngDrive a demand power above the optimum line's maximum
 * drives the speed target to the speed of that maximum, the ISG holding it; the demand is cut
 * to what the generator supplies, and the demand quantity shows the cut value. */
TEST_F(PTElecCtl, SerialEngineDriveFollowsTheOptimumLine)
{
    layout(PTKind_HEV_Serial, {DSrcPos_Rear});
    powerTrain.Engine.CfgIF.rotv_idle = 80.0;
    powerTrain.Engine.CfgIF.rotv_max = 600.0;
    powerTrain.Engine.CfgIF.rotv_opt = 150.0;
    powerTrain.Engine.CfgIF.TrqOpt = map(100.0f);   /* power grows with speed: maximum at the top */
    powerTrain.MotorCU.CfgIF.ISG.rotv_Gen_max = 1000.0;
    PTParams p;
    p.set("PowerTrain.Control.Engine.rotv_max", "400");
    ASSERT_EQ(newCtl(p, "Serial"), 0);
    EXPECT_EQ(ptControl.OSMCfg.Func_used[OSMFunc_SkipStart], 0);
    toDrive();
    ptControl.SetManual = 1;
    ptControl.StrategyMode_trg = StratMode_EngDrive;
    ASSERT_GT(until([] { return mode() == StratMode_EngStart; }), 0);
    PowerTrain.EngineCUIF.Engine_on = 1;
    PowerTrain.EngineCUIF.rotv = 150.0;
    PowerTrain.EngineCUIF.TrqOpt = 100.0;
    PTControl_Calc(0.001);
    ASSERT_EQ(mode(), StratMode_EngDrive);

    /* motor at 200 rad/s asking 300 Nm: 60 kW, more than the 40 kW at 400 rad/s */
    PowerTrain.MotorCUIF.MotorIn[0].rotv = 200.0;
    In().Gas = 1.0;
    for (int k = 0; k < 3000; k++)
        PTControl_Calc(0.001);
    EXPECT_NEAR(C().ISGOut.rotv_trg, 399.95, 0.1);
    EXPECT_EQ(C().ISGOut.Trq_trg, PT_NOTSET);
    EXPECT_NEAR(C().EngineOut.Trq_trg, 300.0 * 200.0 / C().ISGOut.rotv_trg, 0.5);   /* 60 kW at that speed */

    /* a generator of 50 Nm at the held speed: 50 * 400 W over 200 rad/s allows 100 Nm */
    PowerTrain.MotorCUIF.ISGOut.TrqGen_max = -50.0;
    PTControl_Calc(0.001);
    const double cut = 50.0 * C().ISGOut.rotv_trg / 200.0;
    EXPECT_NEAR(demand(), cut, 0.5);
    EXPECT_NEAR(C().MotorOut[0].Trq_trg, demand(), 1e-9);
    const tDDictEntry* q = DDictFind("PT.Control.GasInterpret.Trq_trg");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(DDictRead(q), demand());
}

/* BEV: without braking and without negative demand the mode stays ElecDrive; a braking demand
 * goes to RegBrake and back, never outside the electric set. */
TEST_F(PTElecCtl, BevStaysInTheElectricModes)
{
    layout(PTKind_BEV, {DSrcPos_Rear}, GBKind_NoGearBox);
    PTParams p;
    ASSERT_EQ(newCtl(p, "BEV"), 0);
    toDrive();
    for (int k = 0; k < 2000; k++) {
        In().Gas = 0.2 + 0.8 * (k % 100) / 100.0;
        PTControl_Calc(0.001);
        ASSERT_EQ(mode(), StratMode_ElecDrive) << k;
    }
    In().Gas = 0.0;
    PowerTrain.BatteryCUIF.SOC_HV = 50.0;   /* room to charge */
    PowerTrain.MotorCUIF.MotorIn[0].Trq = -100.0;
    for (int w = 0; w < 4; w++)
        PowerTrain.IF.WheelIn[w].Trq_BrakeReg_trg = 500.0;
    for (int k = 0; k < 2000; k++) {
        PTControl_Calc(0.001);
        const int m = mode();
        ASSERT_TRUE(m == StratMode_RegBrake || m == StratMode_RegDrag || m == StratMode_ElecDrive) << m;
    }
    EXPECT_EQ(mode(), StratMode_RegBrake);
    EXPECT_GT(C().WheelOut[2].Trq_BrakeReg, 0.0);
}

/* An outside torque request for drive source 1 wins over motor 1's target, also over its
 * gearbox's request; motor 0 keeps its share. */
TEST_F(PTElecCtl, BevOutsideRequestOverridesMotorTarget)
{
    layout(PTKind_BEV, {DSrcPos_RL, DSrcPos_RR}, GBKind_NoGearBox);
    PTParams p;
    ASSERT_EQ(newCtl(p, "BEV_Auto_AMT"), 0);
    toDrive();
    In().Gas = 0.5;
    PowerTrain.TransmCUIF.GearBoxM_Out[1].Trq_DriveSrc_trg = 10.0;
    In().DriveSrcIn[1].Trq_trg = 77.0;
    PTControl_Calc(0.001);
    EXPECT_EQ(C().MotorOut[1].Trq_trg, 77.0);
    EXPECT_NEAR(C().MotorOut[0].Trq_trg, 0.5 * demand(), 1e-9);
    In().DriveSrcIn[1].Trq_trg = PT_NOTSET;
    PTControl_Calc(0.001);
    EXPECT_EQ(C().MotorOut[1].Trq_trg, 10.0);
}

/* The maximum speed from the motors alone: their full power against the aero drag, within the
 * speed limit through the differential; -1 without a motor curve or aero data. */
TEST_F(PTElecCtl, VelocityMaxFromTheMotors)
{
    struct Case {
        double aero;
        bool map;
        double want;
    } const cases[] = {{0.4, true, 1256.6 * 0.3 / 9.0}, {0.4, false, -1.0}, {0.0, true, -1.0},
                       {40.0, true, std::cbrt(250.0 * 1256.6 / 40.0)}};
    for (const Case& k : cases) {
        layout(PTKind_BEV, {DSrcPos_Rear}, GBKind_NoGearBox);
        powerTrain.PT.CfgIF.Aero_Frcx = k.aero;
        powerTrain.PT.CfgIF.WheelRadius = 0.3;
        powerTrain.PT.CfgIF.DL_iDiff_mean = 9.0;
        powerTrain.MotorCU.CfgIF.Motor[0].rotv_Mot_max = 1256.6;
        powerTrain.MotorCU.CfgIF.Motor[0].Ratio = 1.0;
        powerTrain.MotorCU.CfgIF.Motor[0].Mot.TrqMap = k.map ? map(250.0f) : nullptr;
        PTParams p;
        ASSERT_EQ(newCtl(p, "BEV"), 0);
        EXPECT_NEAR(powerTrain.Control.CfgIF.Velocity_max, k.want, 1e-3) << k.aero << " " << k.map;
        PTControl_Delete();
    }
    powerTrain.MotorCU.CfgIF.Motor[0].Mot.TrqMap = nullptr;
}

/* Serial in reverse: a motor gearbox whose ratio stays positive leaves the reversing to the
 * motor, which gets the negated demand. */
TEST_F(PTElecCtl, SerialReverseNegatesTheMotorDemand)
{
    layout(PTKind_HEV_Serial, {DSrcPos_Rear});
    PTParams p;
    ASSERT_EQ(newCtl(p, "Serial"), 0);
    toDrive();
    In().Gas = 0.5;
    struct Case {
        int selector;
        double i, sign;
    } const cases[] = {{1, 3.0, 1.0}, {-1, 3.0, -1.0}, {-1, -3.0, 1.0}};
    for (const Case& k : cases) {
        In().SelectorCtrl = k.selector;
        PowerTrain.TransmCUIF.GearBoxM_In[0].i = k.i;
        PTControl_Calc(0.001);
        ASSERT_EQ(mode(), StratMode_ElecDrive);
        EXPECT_NEAR(C().MotorOut[0].Trq_trg, k.sign * demand(), 1e-9) << k.selector << " " << k.i;
    }
}

/* ---------------- The powertrain kinds ---------------- */

class PTElecKind : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PowerTrain_HEV_Serial_Register();
        PowerTrain_BEV_Register();
        PTClutch_Open_Register();
        Tk.gbKind = GBKind_AutoWithManual;
    }
    static PTParams& keys(PTParams& p, const char* kind, const char* nMotor)
    {
        p.genericKeys().set("PowerTrain.Kind", kind);
        if (nMotor)
            p.set("PowerTrain.nMotor", nMotor);
        for (const char* k : {"PowerTrain.Motor.Kind", "PowerTrain.Motor1.Kind", "PowerTrain.Motor2.Kind",
                              "PowerTrain.Motor3.Kind"})
            p.set(k, "TMot");
        for (const char* k : {"PowerTrain.GearBoxM.Kind", "PowerTrain.GearBoxM1.Kind", "PowerTrain.GearBoxM2.Kind",
                              "PowerTrain.GearBoxM3.Kind"})
            p.set(k, "TGB");
        return p;
    }
};

TEST_F(PTElecKind, MotorCountLimitedToOneToFour)
{
    struct Case {
        const char* kind;
        const char* nMotor;
        int motors;
    } const cases[] = {{"HEV_Serial", "0", 1}, {"HEV_Serial", "6", 4}, {"BEV", "0", 1}, {"BEV", "6", 4},
                       {"BEV", nullptr, 1}, {"HEV_Serial", "2", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + (c.nMotor ? c.nMotor : "default"));
        PTParams p;
        keys(p, c.kind, c.nMotor);
        PTLog log;
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
        EXPECT_EQ(powerTrain.MotorCU.CfgIF.nMotor, c.motors);
        EXPECT_EQ(powerTrain.TransmCU.CfgIF.nGearBoxM, c.motors);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(powerTrain.Motor[k].K.Inst != nullptr, k < c.motors) << k;
            EXPECT_EQ(powerTrain.GearBoxM[k].K.Inst != nullptr, k < c.motors) << k;
        }
        const bool serial = std::string(c.kind) == "HEV_Serial";
        EXPECT_EQ(powerTrain.PT.CfgIF.PTKind, serial ? PTKind_HEV_Serial : PTKind_BEV);
        EXPECT_EQ(powerTrain.Engine.K.Inst != nullptr, serial);
        EXPECT_EQ(powerTrain.GearBox.K.Inst, nullptr);   /* no main gearbox */
        Tk.trace.clear();
        ASSERT_EQ(PowerTrain_Calc(0.001), 0);
        int mot = 0;
        for (const auto& t : Tk.trace)
            mot += t.rfind("Mot", 0) == 0;
        EXPECT_EQ(mot, (c.motors + (serial ? 1 : 0)) * PowerTrain.OSRate);
        PowerTrain_Delete();
    }
}

/* A friction clutch in the data set still gives the open clutch: the engine drives only the
 * generator. */
TEST_F(PTElecKind, SerialClutchIsAlwaysOpen)
{
    PTParams p;
    keys(p, "HEV_Serial", "1");
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
    EXPECT_EQ(std::string(iGetStringDef(p.inf, "PowerTrain.Clutch.Kind", "")), "Open 1");
    EXPECT_EQ(powerTrain.Clutch.CfgIF.ClKind, ClKind_Open);
}

/* Motor gearbox 0 is read below "PowerTrain.GearBoxM", not from the main gearbox's keys. */
TEST_F(PTElecKind, MotorGearBoxZeroHasItsOwnKeys)
{
    for (const char* kind : {"HEV_Serial", "BEV"}) {
        SCOPED_TRACE(kind);
        PTParams p;
        keys(p, kind, "1").set("PowerTrain.GearBoxM.Kind", "NoSuchGearBox");
        PTLog log;
        EXPECT_EQ(PowerTrain_New(p.inf, {}), -1);
        EXPECT_TRUE(log.has("PowerTrain.GearBoxM: Unknown kind 'NoSuchGearBox'")) << log.all();
        PowerTrain_Delete();
    }
}

/* Manual motor gearboxes: the serial kind takes one with one forward gear as NoGearBox and
 * refuses more gears; the battery-electric kind refuses any. */
TEST_F(PTElecKind, ManualGearBoxes)
{
    struct Case {
        const char* kind;
        int nF, nB;
        const char* msg;
    } const cases[] = {
        {"HEV_Serial", 2, 1, "HEV_Serial: manual gearbox only with one forward gear supported"},
        {"HEV_Serial", 1, 1, "HEV_Serial: manual gearbox only with one forward gear supported"},
        {"HEV_Serial", 1, 0, nullptr},
        {"BEV", 1, 0, "BEV: manual gearbox not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.nF));
        Tk.gbKind = GBKind_Manual;
        PTParams p;
        keys(p, c.kind, "1");
        Tk.gbNFGears = c.nF;
        Tk.gbNBGears = c.nB;
        PTLog log;
        const int rv = PowerTrain_New(p.inf, {});
        if (c.msg) {
            EXPECT_EQ(rv, -1);
            EXPECT_TRUE(log.has(c.msg)) << log.all();
        } else {
            ASSERT_EQ(rv, 0) << log.all();
            EXPECT_EQ(powerTrain.PT.CfgIF.GBKind, GBKind_NoGearBox);
        }
        PowerTrain_Delete();
    }
}

} // namespace
