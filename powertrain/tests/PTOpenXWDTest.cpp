/* The open any-wheel-drive powertrain "OpenXWD": variant selection and set-up, the outside
 * powertrain's configuration reader, the cycle by simulation state, the wheel step, DVA mode, the
 * power balance and the guard of a wheel without inertia. The outside models are test kinds of
 * the classes PTDriveLineXWD ("TDLX") and PowerTrainXWD ("TPTX"). */
#include "powertrain/tests/ptTestKinds.h"

#include "powertrain/PowerTrainXWD.h"
#include "quantities/DDict.h"

#include <cmath>

namespace ptxwdtest {

/* What the outside test kinds and the machine/TCU test kinds saw and return. */
struct tXWDTk {
    int dlCalls = 0, ptCalls = 0;
    std::vector<int> dlSources;
    double dlDriveTrq = 0.0;       /* DriveIn.Trq_in the drive line last saw */
    double wheelTrq = 0.0;         /* WheelOut[].Trq_Drive they return */
    double wheelInert = 0.0;       /* WheelOut[].Inert_in */
    double driveRotv = 0.0;        /* DriveOut.rotv_in */
    int nMotor = 0, nGearBoxM = 0; /* what TPTX puts into its configuration */
    double genMaxRpm = 9000.0;     /* the ISG's generator speed limit of "XMot" */
    int tcuGears[2] = {-1, -1};
    tPowerTrainXWDCfgIF* ptCfg = nullptr;
};
tXWDTk Xk;

void* dlxNew(tInfo* inf, tPTDriveLineXWDCfgIF* cfg, const char* kind)
{
    return PTDriveLineXWD_ReadCommon(inf, cfg, kind) < 0 ? nullptr : &Xk;
}
int dlxCalc(void*, tPTDriveLineXWDIF* IF, double dt, int source)
{
    Tk.trace.push_back("DLX " + std::to_string(dt).substr(0, 6));
    Xk.dlCalls++;
    Xk.dlSources.push_back(source);
    Xk.dlDriveTrq = IF->DriveIn.Trq_in;
    for (auto& w : IF->WheelOut)
        w = {Xk.wheelInert, Xk.wheelTrq, 0.0};
    IF->DriveOut.rotv_in = Xk.driveRotv;
    IF->Trq_Supp2Bdy1 = {1.0, 2.0, 3.0};
    IF->iDiff_mean = 3.7;
    return 0;
}
void* ptxNew(tInfo*, tPowerTrainXWDCfgIF* cfg, const char*)
{
    Xk.ptCfg = cfg;
    cfg->PTKind = PTKind_BEV;
    cfg->nMotor = Xk.nMotor;
    cfg->nGearBoxM = Xk.nGearBoxM;
    return &Xk;
}
int ptxCalc(void*, tPowerTrainXWDIF* IF, double)
{
    Xk.ptCalls++;
    for (int k = 0; k < PT_NMOTORS; k++)
        IF->MotorOut.m[k] = {10.0 * (k + 1), 2.0, 0.0, 0.0, 1000.0, {}};
    for (int k = 0; k < PT_NGEARBOXM; k++) {
        auto& g = IF->GearBoxM_Out.GB_m[k];
        g.Trq_in = 5.0;
        g.rotv_in = 100.0;
        g.Trq_out = 20.0;
        g.rotv_out = 24.0;
    }
    IF->Trq_Supp2Bdy1 = {7.0, 8.0, 9.0};
    for (auto& w : IF->WheelOut)
        w = {Xk.wheelInert, Xk.wheelTrq, 0.0};
    return 0;
}
void noDelete(void*)
{
}
void* xmotNew(tInfo*, tPTMotorCfgIF* cfg, const char*, const char*)
{
    cfg->rotv_Gen_max = Xk.genMaxRpm * 0.104719755;
    return &Xk;
}
int xmotCalc(void*, tPTMotorIF*, double)
{
    return 0;
}
void* xengNew(tInfo*, tPTEngineCfgIF* cfg, const char*, const char*)
{
    cfg->rotv_max = 8000.0 * 0.104719755;
    return &Xk;
}
int xengCalc(void*, tPTEngineIF*, double dt)
{
    Tk.trace.push_back("Eng " + std::to_string(dt).substr(0, 6));
    return 0;
}
void* xtcuNew(tInfo*, tPTTransmCUCfgIF*, const char*)
{
    return &Xk;
}
int xtcuCalc(void*, tPTTransmCUIF*, double)
{
    return 0;
}
int xtcuStart(void*, const int* gear, tPTTransmCUIF*)
{
    Xk.tcuGears[0] = gear[0];
    Xk.tcuGears[1] = gear[1];
    return 0;
}

template <class N, class C>
void reg(int cls, const char* name, N* fnNew, C* fnCalc, void* start = nullptr)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, fnCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &noDelete);
    if (start)
        d.Slot[PT_SLOT_STARTCOND - 1].Func = reinterpret_cast<tModelFunc>(start);
    Model_RegisterStd(cls, name, &d);
}

class PTOpenXWDTest : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PowerTrain_OpenXWD_Register();
        reg(ModelClass_PTDriveLineXWD, "TDLX", &dlxNew, &dlxCalc);
        reg(ModelClass_PowerTrainXWD, "TPTX", &ptxNew, &ptxCalc);
        reg(ModelClass_PTMotor, "XMot", &xmotNew, &xmotCalc);
        reg(ModelClass_PTEngine, "XEng", &xengNew, &xengCalc);
        reg(ModelClass_PTTransmCU, "XTCU", &xtcuNew, &xtcuCalc, reinterpret_cast<void*>(&xtcuStart));
        Xk = tXWDTk{};
    }
    void TearDown() override
    {
        PowerTrain_Delete();
        PowerTrainXWD_Release(&PTOpenXWD);
        PTFixture::TearDown();
    }
    /* Variant 0 with the test kinds of every component. */
    static PTParams& withEngine(PTParams& p)
    {
        return p.set("PowerTrain.Kind", "OpenXWD")
            .set("PowerTrain.DL.Interface.Kind", "WithEngine")
            .set("PowerTrain.DL.DriveSourcePos", "Front")
            .set("PowerTrain.Engine.Kind", "XEng")
            .set("PowerTrain.Clutch.Kind", "TCl")
            .set("PowerTrain.GearBox.Kind", "TGB")
            .set("PowerTrain.ECU.Kind", "TECU")
            .set("PowerTrain.MCU.Kind", "TMCU")
            .set("PowerTrain.MotorISG.Kind", "XMot")
            .set("PowerTrain.TCU.Kind", "TTCU")
            .set("PowerTrain.Control.Kind", "TCtl");
    }
    /* Variant 2 without a selected outside model: DVA mode, a BEV configuration. */
    static PTParams& outsideDVA(PTParams& p)
    {
        return p.set("PowerTrain.Kind", "OpenXWD")
            .set("PowerTrain.Control.Kind", "TCtl")
            .set("PowerTrain.PTKind", "BEV")
            .set("PowerTrain.DL.DriveSourcePos", "Front");
    }
    static int newPT(PTParams& p, PTLog& log)
    {
        const int rv = PowerTrain_New(p.inf, {});
        EXPECT_EQ(rv, 0) << log.all();
        return rv;
    }
    static tPTOpenXWD& R() { return PTOpenXWD; }
    static tPowerTrainIF& IF() { return PowerTrain.IF; }
};

TEST_F(PTOpenXWDTest, VariantByInterfaceKind)
{
    struct Case {
        const char* value;   /* nullptr: key missing */
        int variant;
    } const cases[] = {{nullptr, 2}, {"", 2}, {"Other", 2}, {"WithEngine", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        PTParams p;
        if (c.variant == 0)
            withEngine(p);
        else
            outsideDVA(p);
        if (c.value)
            p.set("PowerTrain.DL.Interface.Kind", c.value);
        ErrClass_ResetDefaults();   /* each case warns once */
        /* each case a dictionary of its own */
        DDict_Cleanup();
        DDict_Init();
        PTLog log;
        ASSERT_EQ(newPT(p, log), 0);
        EXPECT_EQ(powerTrain.PT.K.Inst, static_cast<void*>(&PTOpenXWD));
        EXPECT_EQ(R().Variant, c.variant);
        EXPECT_EQ(R().DVAMode, 1);
        const char* what = c.variant == 2 ? "No selected PowerTrainXWD model" : "No selected DriveLineXWD model";
        EXPECT_TRUE(log.has(std::string("PowerTrain OpenXWD: ") + what +
                            "; calculation using DVA is possible, but without 'integration substepping'"))
            << log.all();
        PowerTrain_Delete();
    }
}

TEST_F(PTOpenXWDTest, WithEngineSetUp)
{
    /* the ISG's generator limit below the engine's maximum speed only warns */
    {
        Xk.genMaxRpm = 6000.0;
        PTParams p;
        withEngine(p).set("PowerTrain.Engine.rotv_max", "8000");
        PTLog log;
        ASSERT_EQ(newPT(p, log), 0);
        EXPECT_TRUE(log.has("PowerTrain 'OpenXWD with engine': maximum possible generator speed of ISG motor is less "
                            "than the maximum possible engine speed (6000 < 8000 rpm)"))
            << log.all();
        EXPECT_EQ(powerTrain.PT.CfgIF.PTKind, PTKind_Generic);
        EXPECT_EQ(Vehicle.iDiff, 3.0);   /* "PowerTrain.DL.iDiff_mean" default in DVA mode */
        PowerTrain_Delete();
    }
    /* an automatic gearbox whose control unit has no manual mode reaches the vehicle as such */
    Xk.genMaxRpm = 9000.0;
    Tk.gbKind = GBKind_AutoWithManual;
    PTParams p;
    withEngine(p).set("PowerTrain.DLXWD.Kind", "TDLX").set("PowerTrain.DL.iDiff_mean", "4.2");
    PTLog log;
    ASSERT_EQ(newPT(p, log), 0);
    EXPECT_FALSE(log.has("WARNING")) << log.all();
    EXPECT_EQ(R().DVAMode, 0);
    EXPECT_EQ(Vehicle.GBKind, GBKind_AutoNoManual);
    EXPECT_EQ(Vehicle.iDiff, 4.2);
    EXPECT_EQ(Vehicle.nFGears, 2);
}

TEST_F(PTOpenXWDTest, WithEngineCycleFeedsTheOutsideDriveLine)
{
    PTParams p;
    withEngine(p).set("PowerTrain.DLXWD.Kind", "TDLX");
    PTLog log;
    ASSERT_EQ(newPT(p, log), 0);
    Xk.driveRotv = 42.0;
    Xk.wheelTrq = 10.0;
    Xk.wheelInert = 0.5;
    PowerTrain.GearBoxIF.Trq_out = 0.0;
    Tk.trace.clear();
    ASSERT_EQ(PowerTrain_OpenXWD_Calc(nullptr, &IF(), 0.001), 0);
    std::vector<std::string> want = {"Ctl 0.001"};
    for (int s = 0; s < 5; s++)
        for (const char* c : {"ECU 0.0002", "Eng 0.0002", "MCU 0.0002", "TCU 0.0002", "Cl 0.0002", "GB 0.0002",
                              "DLX 0.0002"})
            want.push_back(c);
    EXPECT_EQ(Tk.trace, want);
    EXPECT_EQ(Xk.dlSources, std::vector<int>(5, -1));
    EXPECT_EQ(PowerTrain.GearBoxIF.rotv_out, 42.0);
    EXPECT_EQ(IF().DL_iDiff_mean, 3.7);
    /* the drive line's support torque is added to the cleared accumulator once per sub-step */
    EXPECT_EQ(IF().Trq_Supp2Bdy1[2], 3.0);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(IF().WheelOut[i].Trq_Drive, 10.0);
        EXPECT_EQ(R().Inert_in[i], 0.5);
    }
}

TEST_F(PTOpenXWDTest, WithMotorStartGearInSecondEntry)
{
    PTParams p;
    p.set("PowerTrain.Kind", "OpenXWD")
        .set("PowerTrain.DL.Interface.Kind", "WithMotor")
        .set("PowerTrain.DL.DriveSourcePos", "Rear")
        .set("PowerTrain.GearBoxM.Kind", "TGB")
        .set("PowerTrain.Motor.Kind", "XMot")
        .set("PowerTrain.MCU.Kind", "TMCU")
        .set("PowerTrain.TCU.Kind", "XTCU")
        .set("PowerTrain.Control.Kind", "TCtl");
    PTLog log;
    ASSERT_EQ(newPT(p, log), 0);
    EXPECT_EQ(R().Variant, 1);
    EXPECT_EQ(powerTrain.PT.CfgIF.PTKind, PTKind_BEV);
    EXPECT_EQ(powerTrain.DriveLine.CfgIF.DriveSourcePos[0], DSrcPos_Rear);
    EXPECT_EQ(powerTrain.TransmCU.CfgIF.nGearBoxM, 1);
    DrivMan.Init.GearNo = 2;
    SimCore.State = SCState_StartLastCycle;
    IF().GearNo = 7;
    IF().Engine_rotv = 55.0;
    IF().Trq_Supp2BdyEng[0] = 5.0;
    ASSERT_EQ(PowerTrain_Calc(0.001), 0);
    EXPECT_EQ(Xk.tcuGears[0], 0);
    EXPECT_EQ(Xk.tcuGears[1], 2);
    /* gear and engine speed stay as they were; the engine support torque is 0 */
    EXPECT_EQ(IF().GearNo, 7);
    EXPECT_EQ(IF().Engine_rotv, 55.0);
    EXPECT_EQ(IF().Trq_Supp2BdyEng[0], 0.0);
}

TEST_F(PTOpenXWDTest, ReaderKeysAndErrors)
{
    /* a BEV reads none of the engine, ISG, clutch and gearbox keys; other kinds need them */
    {
        PTParams p;
        p.set("PowerTrain.PTKind", "BEV").set("PowerTrain.DL.DriveSourcePos", "FL");
        PTLog log;
        EXPECT_EQ(PowerTrainXWD_ReadCfg(p.inf, "DVA"), 0) << log.all();
        EXPECT_EQ(log.errors(), 0);
        EXPECT_EQ(R().PTCfg.PTKind, PTKind_BEV);
        EXPECT_EQ(R().PTCfg.DriveLine.iDiff_mean, 3.0);
        EXPECT_EQ(R().PTCfg.BattHV.Voltage, 12.0);
        EXPECT_EQ(R().PTCfg.DriveLine.ds[0].Pos, DSrcPos_FL);
    }
    {
        PTParams p;
        p.set("PowerTrain.PTKind", "Generic");
        PTLog log;
        EXPECT_EQ(PowerTrainXWD_ReadCfg(p.inf, "DVA"), -1);
        EXPECT_TRUE(log.has("PowerTrain.Engine.TrqFull")) << log.all();
        PowerTrainXWD_Release(&PTOpenXWD);
    }
    /* a motor table whose speeds fall ends the reader */
    {
        PTParams p;
        p.set("PowerTrain.PTKind", "BEV").set("PowerTrain.nMotor", "1").set("PowerTrain.DL.DriveSourcePos", "FL");
        p.text("PowerTrain.Motor.Mot.TrqMap", {"0 200", "3000 150", "2000 100"});
        p.text("PowerTrain.Motor.Gen.TrqMap", {"0 -200", "3000 -150"});
        p.set("PowerTrain.Motor.VoltageLevel", "HV1");
        PTLog log;
        EXPECT_EQ(PowerTrainXWD_ReadCfg(p.inf, "DVA"), -1);
        EXPECT_TRUE(log.has("PowerTrainXWD DVA: Can't initalize maximum motor torque look-up table "
                            "'PowerTrain.Motor.Mot.TrqMap'"))
            << log.all();
        EXPECT_FALSE(log.has("generator")) << log.all();
        PowerTrainXWD_Release(&PTOpenXWD);
    }
    /* an unknown drive-source name is reported and leaves the position */
    {
        PTParams p;
        p.set("PowerTrain.DL.DriveSourcePos", "Middle");
        PTLog log;
        int pos = 0;
        PTDriveLineXWD_ReadDriveSourcePos(p.inf, "PowerTrain OpenXWD", &pos);
        EXPECT_EQ(pos, 0);
        EXPECT_TRUE(log.has("PowerTrain OpenXWD: PowerTrain.DL.DriveSourcePos = Middle is not a valid Drive Source "
                            "Position. Following kinds are supported: NoPosition, Center, Front, Rear, FL, FR, RL, RR"))
            << log.all();
    }
}

TEST_F(PTOpenXWDTest, WheelAccelerationOnlyWhenListed)
{
    ScopedSimParams simParams;
    for (bool listed : {false, true}) {
        SCOPED_TRACE(listed);
        DDict_Cleanup();
        DDict_Init();
        InfoSetString(SimParameters, "DataDict.AddQuants", listed ? "PowerTrain-OpenXWD" : "Engine-Mapping");
        PTParams p;
        outsideDVA(p);
        PTLog log;
        ASSERT_EQ(newPT(p, log), 0);
        for (const char* w : {"FL", "FR", "RL", "RR"}) {
            const std::string pre = std::string("PT.W") + w + ".";
            EXPECT_NE(DDictFind((pre + "Inert_in").c_str()), nullptr) << w;
            EXPECT_EQ(DDictFind((pre + "rota").c_str()) != nullptr, listed) << w;
        }
        PowerTrain_Delete();
    }
}

/* The cycle in DVA mode of the outside powertrain: the wheels by simulation state. */
class PTOpenXWDCycle : public PTOpenXWDTest {
protected:
    void SetUp() override
    {
        PTOpenXWDTest::SetUp();
        /* a fresh dictionary: the mirror test finds the quantities this New declares */
        DDict_Cleanup();
        DDict_Init();
        PTParams p;
        outsideDVA(p);
        PTLog log;
        ASSERT_EQ(newPT(p, log), 0);
        for (int i = 0; i < 4; i++) {
            IF().WheelOut[i].rotv = 10.0;
            IF().WheelOut[i].rot = 1.0;
            IF().WheelOut[i].Trq_Drive = 100.0;
        }
        Tk.trace.clear();
    }
};

TEST_F(PTOpenXWDCycle, WheelsByState)
{
    struct Case {
        tSCState state;
        double rotv;   /* after one cycle of 5 sub-steps of 0.0002 s */
        double rot;
    } const cases[] = {
        {SCState_EndIdleSet, 0.0, 1.0},
        {SCState_Idle, 10.0, 1.0 + 10.0 * 0.001},
        {SCState_Pause, 10.0, 1.0 + 10.0 * 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SimCore.State = c.state;
        for (int i = 0; i < 4; i++) {
            IF().WheelOut[i].rotv = 10.0;
            IF().WheelOut[i].rot = 1.0;
        }
        ASSERT_EQ(PowerTrain_OpenXWD_Calc(nullptr, &IF(), 0.001), 0);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(IF().WheelOut[i].rotv, c.rotv) << i;
            EXPECT_NEAR(IF().WheelOut[i].rot, c.rot, 1e-12) << i;
            EXPECT_EQ(R().Wheel[i].rota, 0.0) << i;
        }
    }
    /* OSRate 0: the control unit only, the wheels stay */
    SimCore.State = SCState_Simulate;
    PowerTrain.OSRate = 0;
    Tk.trace.clear();
    const double rot0 = IF().WheelOut[0].rot;
    ASSERT_EQ(PowerTrain_OpenXWD_Calc(nullptr, &IF(), 0.001), 0);
    EXPECT_EQ(Tk.trace, std::vector<std::string>{"Ctl 0.001"});
    EXPECT_EQ(IF().WheelOut[0].rotv, 10.0);
    EXPECT_EQ(IF().WheelOut[0].rot, rot0);
}

TEST_F(PTOpenXWDCycle, WheelIntegrationInSimulate)
{
    /* drive 100 Nm, tire -40 Nm, scaled inertia 1.2 and outside inertia 0.3 kgm2: 40 rad/s2 */
    SimCore.State = SCState_Simulate;
    for (int i = 0; i < 4; i++) {
        R().Wheel[i].Iyy = 1.2;
        R().Inert_in[i] = 0.3;
        IF().WheelIn[i].Trq_T2W = -40.0;
    }
    PowerTrain.OSRate = 1;
    ASSERT_EQ(PowerTrain_OpenXWD_Calc(nullptr, &IF(), 0.0002), 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(R().Wheel[i].rota, 40.0, 1e-12);
        EXPECT_NEAR(IF().WheelOut[i].rotv, 10.008, 1e-12);
        EXPECT_NEAR(IF().WheelOut[i].rot, 1.0 + 10.008 * 0.0002, 1e-12);   /* with the new speed */
    }
    PowerTrain.OSRate = 5;
    ASSERT_EQ(PowerTrain_OpenXWD_Calc(nullptr, &IF(), 0.001), 0);
    EXPECT_NEAR(IF().WheelOut[0].rotv, 10.008 + 5 * 0.008, 1e-12);
}

TEST_F(PTOpenXWDCycle, WheelWithoutInertiaStaysFinite)
{
    SimCore.State = SCState_Simulate;
    R().Inert_in[1] = -R().Wheel[1].Iyy;   /* the outside model cancels the wheel's inertia */
    R().Inert_in[2] = -5.0;
    PTLog log;
    for (int c = 0; c < 3; c++)
        ASSERT_EQ(PowerTrain_OpenXWD_Calc(nullptr, &IF(), 0.001), 0);
    for (int i : {1, 2}) {
        EXPECT_TRUE(std::isfinite(IF().WheelOut[i].rotv)) << i;
        EXPECT_EQ(IF().WheelOut[i].rotv, 10.0) << i;
        EXPECT_EQ(R().Wheel[i].rota, 0.0) << i;
    }
    EXPECT_GT(IF().WheelOut[0].rotv, 10.0);
    int warnings = 0;
    for (size_t pos = 0; (pos = log.all().find("has no positive inertia", pos)) != std::string::npos; pos++)
        warnings++;
    EXPECT_EQ(warnings, 1) << log.all();
}

TEST_F(PTOpenXWDCycle, DVAModeOperationStateAndMirror)
{
    struct Case {
        tSCState state;
        int want;
    } const cases[] = {{SCState_StartSim, 4}, {SCState_StartLastCycle, 4}, {SCState_End, 0},
                       {SCState_EndIdleGet, 0}, {SCState_EndIdleSet, 0}, {SCState_EndClean, 0},
                       {SCState_EndWait, 0}, {SCState_EndLastCycle, 0}, {SCState_Simulate, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SimCore.State = c.state;
        PowerTrain.ControlIF.OperationState = 2;   /* what the control unit hands on */
        PowerTrain_OpenXWD_Calc(nullptr, &IF(), 0.001);
        EXPECT_EQ(IF().OperationState, c.want);
    }
    EXPECT_EQ(Xk.ptCalls, 0);
    /* without an engine control unit the mirror takes the DVA write into the unit's interface */
    SimCore.State = SCState_Simulate;
    tDDictEntry* e = DDictFind("PT.Engine.Trq");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Place, DVA_VC);
    DDictWrite(e, 123.0);
    PowerTrain.OSRate = 1;
    PowerTrain_OpenXWD_Calc(nullptr, &IF(), 0.001);
    EXPECT_EQ(PowerTrain.EngineCUIF.Trq, 123.0);
}

/* One program runs cars of several kinds, and a quantity keeps its type for the program's life:
 * the outside powertrain's "PT.ECU.Engine_on" is the engine control unit's char, before and after
 * a kind with that unit, and in DVA mode a write of it stays in the unit's interface. */
TEST_F(PTOpenXWDTest, EngineOnIsTheUnitsFlagInEveryKind)
{
    DDict_Cleanup();
    DDict_Init();
    for (const bool outside : {false, true, false}) {
        SCOPED_TRACE(outside ? "outside powertrain in DVA mode" : "with engine control unit");
        PTParams p;
        if (outside)
            outsideDVA(p);
        else
            withEngine(p);
        PTLog log;
        const int errors = Log_nError;
        ASSERT_EQ(newPT(p, log), 0);
        EXPECT_EQ(Log_nError, errors) << log.all();
        tDDictEntry* e = DDictFind("PT.ECU.Engine_on");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Type, DDT_Char);
        EXPECT_EQ(e->nStates, 2);
        EXPECT_EQ(e->Addr, static_cast<void*>(&PowerTrain.EngineCUIF.Engine_on));
        if (outside) {
            EXPECT_EQ(e->Place, DVA_VC);
            SimCore.State = SCState_Simulate;
            PowerTrain.OSRate = 1;
            DDictWrite(e, 1.0);
            PowerTrain_OpenXWD_Calc(nullptr, &IF(), 0.001);
            EXPECT_EQ(PowerTrain.EngineCUIF.Engine_on, 1);
            EXPECT_EQ(DDictRead(e), 1.0);
        }
        PowerTrain_Delete();
        PowerTrainXWD_Release(&PTOpenXWD);
    }
}

TEST_F(PTOpenXWDTest, OutsidePowerTrainBooksMotorsAndGearBoxes)
{
    PowerCalcOn = 1;
    Xk.nMotor = 3;
    Xk.nGearBoxM = 1;
    Xk.wheelTrq = 50.0;
    PTParams p;
    p.set("PowerTrain.Kind", "OpenXWD").set("PowerTrain.Control.Kind", "TCtl").set("PowerTrain.PTXWD.Kind", "TPTX");
    PTLog log;
    ASSERT_EQ(newPT(p, log), 0);
    EXPECT_EQ(R().DVAMode, 0);
    EXPECT_EQ(R().nMotor, 3);
    EXPECT_EQ(R().nGearBoxM, 1);
    ASSERT_EQ(PowerTrain_OpenXWD_Calc(nullptr, &IF(), 0.001), 0);
    EXPECT_EQ(Xk.ptCalls, 5);
    const auto& D = PowerDelta.PT;
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(D.Motor[k], 1000.0 - 2.0 * 10.0 * (k + 1)) << k;
    EXPECT_EQ(D.Motor[3], 0.0);
    EXPECT_EQ(D.GearBoxM[0], 5.0 * 100.0 - 20.0 * 24.0);
    EXPECT_EQ(D.GearBoxM[1], 0.0);
    /* the support torques are assigned, not summed over the sub-steps */
    EXPECT_EQ(IF().Trq_Supp2Bdy1[0], 7.0);
    EXPECT_EQ(IF().WheelOut[3].Trq_Drive, 50.0);
    /* without a transmission control unit kind its status is the outside model's */
    R().PTIF.TCU_Status = 3;
    ASSERT_EQ(PowerTrain_OpenXWD_Calc(nullptr, &IF(), 0.001), 0);
    EXPECT_EQ(PowerTrain.TransmCUIF.Status, 3);
}

} // namespace ptxwdtest
