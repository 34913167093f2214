/* The test kinds and the fixture of the powertrain tests. */
#include "powertrain/tests/ptTestKinds.h"

#include "fmu/FMU.h"
#include "quantities/DDict.h"

#include <cstdio>

// Each test kind hands out the address of this one record as its instance, so the functions below
// ignore their instance pointer and use Tk directly. Before a step a test sets in Tk the ratios
// and kinds to report; the New, Calc and start functions copy them out and leave behind what they
// received. The Calc functions also append to one common trace, which shows the order in which the
// classes ran. PTFixture::SetUp registers the kinds, resets Tk and then initialises the
// powertrain, so a test changes Tk after SetUp.
tPTTestKinds Tk;

namespace pttest {

// The step is written with %g, so mark("Eng", 0.001) leaves "Eng 0.001"; tests have to compare
// against that short form.
void mark(const char* cls, double dt)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %g", cls, dt);
    Tk.trace.emplace_back(buf);
}

/* powertrain */
void* ptNew(tInfo*, tPowerTrainCfgIF* cfg, const char* key)
{
    // The failure comes before the records are written, so ptKey and ptCfg keep their earlier
    // values when New fails.
    if (Tk.newFails)
        return nullptr;
    Tk.ptKey = key;
    Tk.ptCfg = cfg;
    cfg->GBKind = Tk.ptCfgGBKind;
    return &Tk;
}
int ptCalc(void*, tPowerTrainIF*, double dt)
{
    mark("PT", dt);
    return 0;
}
// The instance is the global Tk, which was not allocated, so there is nothing to free.
void noDelete(void*)
{
}

/* engine */
void* engNew(tInfo*, tPTEngineCfgIF*, const char*, const char*)
{
    return Tk.newFails ? nullptr : &Tk;
}
int engCalc(void*, tPTEngineIF* IF, double dt)
{
    mark("Eng", dt);
    IF->FuelFlow = 0.0;
    return 0;
}

/* clutch */
void* clNew(tInfo*, tPTClutchCfgIF* cfg, const char*, const char*)
{
    cfg->ClKind = Tk.clKind;
    return &Tk;
}
int clCalc(void*, tPTClutchIF* IF, double dt)
{
    mark("Cl", dt);
    IF->i_TrqIn2Out = Tk.clutchRatio;
    return 0;
}
int clStart(void*, const tPTClutchStartCond* sc, tPTClutchIF*)
{
    // The condition is copied, so a test can still read it after the caller's structure is gone.
    Tk.clStart = *sc;
    return 0;
}

/* gearbox */
void* gbNew(tInfo*, tPTGearBoxCfgIF* cfg, const char*, const char*)
{
    cfg->GBKind = Tk.gbKind;
    cfg->ClKind = Tk.gbClKind;
    cfg->nFGears = Tk.gbNFGears;
    // Ratios are indexed by gear number from 1. They are written whatever gbNFGears says: with a
    // count of 3, the entry of gear 3 is left as the caller had it.
    cfg->iForwardGears[1] = 3.0;
    cfg->iForwardGears[2] = 1.5;
    cfg->nBGears = Tk.gbNBGears;
    cfg->iBackwardGears[1] = -3.0;
    return &Tk;
}
int gbCalc(void*, tPTGearBoxIF* IF, double dt)
{
    mark("GB", dt);
    // One entry is added per Calc, so the index into gbTrqIn is the number of the gearbox step.
    Tk.gbTrqIn.push_back(IF->Trq_in);
    IF->i_TrqIn2Out = Tk.gbRatio;
    IF->ClutchOut.i_TrqIn2Out = Tk.gbClutchRatio;
    return 0;
}
int gbStart(void*, const tPTGearBoxStartCond* sc, tPTGearBoxIF*)
{
    Tk.gbStart = *sc;
    return 0;
}

/* drive line */
void* dlNew(tInfo* inf, tPTDriveLineCfgIF* cfg, const char* key)
{
    Tk.dlKey = key;
    // A missing key is recorded as an empty string.
    Tk.dlKindValue = iGetStringDef(inf, "PowerTrain.DL.Kind", "");
    Tk.dlFileIdent = iGetStringDef(inf, "FileIdent", "");
    cfg->nDriveSource = Tk.dlCount;
    // All positions are copied, not only the first dlCount.
    for (int k = 0; k < PT_NDRIVESRC; k++)
        cfg->DriveSourcePos[k] = Tk.dlPos[k];
    cfg->iDiff_mean = 4.1;
    return &Tk;
}
int dlCalc(void*, tPTDriveLineIF* IF, double dt)
{
    mark("DL", dt);
    Tk.dlDriveTrq.push_back(IF->DriveIn[0].Trq_in);
    // The new row stays valid as a reference because nothing else is appended before the loop has
    // filled it.
    auto& src = Tk.dlSrcTrq.emplace_back();
    for (int k = 0; k < PT_NDRIVESRC; k++)
        src[k] = IF->DriveIn[k].Trq_in;
    for (double& r : IF->DriveOut[0].i_D2W)
        r = Tk.dlRatio;
    IF->DriveOut[0].rotv_in = Tk.dlOutSpeed;
    IF->iDiff_mean = 4.1;
    return 0;
}
int dlStart(void*, const double* w, tPTDriveLineIF*)
{
    // Reads PT_NWHEELS speeds, so the caller's array must hold at least that many.
    Tk.dlStart.assign(w, w + PT_NWHEELS);
    return 0;
}

/* control units and machines */
void* ecuNew(tInfo*, tPTEngineCUCfgIF*, const char*)
{
    return &Tk;
}
int ecuCalc(void*, tPTEngineCUIF*, double dt)
{
    mark("ECU", dt);
    return 0;
}
void* mcuNew(tInfo*, tPTMotorCUCfgIF*, const char*)
{
    return &Tk;
}
int mcuCalc(void*, tPTMotorCUIF*, double dt)
{
    mark("MCU", dt);
    return 0;
}
void* motNew(tInfo*, tPTMotorCfgIF*, const char*, const char*)
{
    return &Tk;
}
int motCalc(void*, tPTMotorIF*, double dt)
{
    mark("Mot", dt);
    return 0;
}
void* tcuNew(tInfo*, tPTTransmCUCfgIF*, const char*)
{
    return &Tk;
}
int tcuCalc(void*, tPTTransmCUIF*, double dt)
{
    mark("TCU", dt);
    return 0;
}
int tcuStart(void*, const int* gear, tPTTransmCUIF*)
{
    // Only the first entry of the gear array is kept.
    Tk.tcuStart = gear[0];
    return 0;
}
void* ctlNew(tInfo*, tPTControlCfgIF*, const char*)
{
    return &Tk;
}
int ctlCalc(void*, tPTControlIF*, double dt)
{
    mark("Ctl", dt);
    return 0;
}

// Fills a descriptor and registers it under the name. A null fnNew leaves the New slot empty, and
// a null start leaves out the start-condition slot.
template <class N, class C>
void reg(int cls, const char* name, N* fnNew, C* fnCalc, void* start = nullptr)
{
    tModelClassDescr d{};
    if (fnNew)
        Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, fnCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &noDelete);
    // Slot numbers count from 1 while the array counts from 0, hence the subtraction.
    if (start)
        d.Slot[PT_SLOT_STARTCOND - 1].Func = reinterpret_cast<tModelFunc>(start);
    Model_RegisterStd(cls, name, &d);
}

} // namespace pttest

void PTTest_RegisterKinds(void)
{
    using namespace pttest;
    reg(ModelClass_PowerTrain, "TPT", &ptNew, &ptCalc);
    // The cast gives the template a function type to deduce N from; a bare nullptr would not
    // compile.
    reg(ModelClass_PowerTrain, "TPTNoNew", static_cast<tPowerTrainNewFunc>(nullptr), &ptCalc);
    reg(ModelClass_PTEngine, "TEng", &engNew, &engCalc);
    reg(ModelClass_PTClutch, "TCl", &clNew, &clCalc, reinterpret_cast<void*>(&clStart));
    reg(ModelClass_PTGearBox, "TGB", &gbNew, &gbCalc, reinterpret_cast<void*>(&gbStart));
    for (const char* name : {"TDL", "Gen4WD"})
        reg(ModelClass_PTDriveLine, name, &dlNew, &dlCalc, reinterpret_cast<void*>(&dlStart));
    reg(ModelClass_PTEngineCU, "TECU", &ecuNew, &ecuCalc);
    reg(ModelClass_PTMotorCU, "TMCU", &mcuNew, &mcuCalc);
    reg(ModelClass_PTMotor, "TMot", &motNew, &motCalc);
    reg(ModelClass_PTTransmCU, "TTCU", &tcuNew, &tcuCalc, reinterpret_cast<void*>(&tcuStart));
    reg(ModelClass_PTControl, "TCtl", &ctlNew, &ctlCalc);
}

void PTFixture::SetUp()
{
    // Both values are global and are put back in TearDown, so they have to be read before SetUp
    // overwrites them.
    state0_ = SimCore.State;
    dt0_ = SimCore.DeltaT;
    /* the powertrain kinds only: the test drive line takes the name of the real Gen4WD */
    Model_Init();
    PowerTrain_Generic_Register();
    PowerTrain_Dummy_Register();
    PTTest_RegisterKinds();
    // Drops the trace, the recorded values and the settings of the test before.
    Tk = tPTTestKinds{};
    // The vehicle record is initialised first, since the lines below set only the fields these
    // tests need.
    Vehicle_Init();
    Vehicle.nWheels = 4;
    for (int i = 0; i < 4; i++) {
        Vehicle.WhlIyy[i] = 1.0;
        Vehicle.WheelCfg[i].NomRadius = 0.3;
    }
    Vehicle.WhlRadius = 0.3;
    Vehicle.EngRotvIdle = 80.0;
    Vehicle.EngRotvMax = 600.0;
    Vehicle.iDiff = 3.0;
    Vehicle.BodyMassCopy = 1500.0;
    Vehicle_nAxle = 0;
    DrivMan.Init = tDrivManInit{};
    DrivMan.OperationState_trg = 0;
    VehicleControl = tVehicleControl{};
    SimCore.DeltaT = 0.001;
    SimCore.State = SCState_Simulate;
    SimCore.VhclClass = 1;
    PowerCalcOn = 0;
    PowerDelta = tPowerDelta{};
    /* a fresh dictionary: a kind that ran before may have declared a quantity of the same name
     * with another type */
    DDict_Cleanup();
    DDict_Init();
    PowerTrain_Init();
}

// The powertrain is deleted while its models are still registered and its parameters still bound;
// only then are the bindings, the registry and the proxies taken down.
void PTFixture::TearDown()
{
    PowerTrain_Delete();
    // A binding may point to a parameter set local to the test body, which is already destroyed
    // when TearDown runs, so none may remain.
    for (int id : {InfoParamId_PTControl, InfoParamId_PowerTrain, InfoParamId_PTEngineCU, InfoParamId_PTEngine,
                   InfoParamId_PTMotorCU, InfoParamId_PTISG, InfoParamId_PTMotor0, InfoParamId_PTTransmCU,
                   InfoParamId_PTClutch, InfoParamId_PTGearBox, InfoParamId_PTDriveLine,
                   InfoParamId_PTBatteryCU, InfoParamId_PTPowerSupply})
        InfoParam_Bind(id, nullptr);
    Model_Cleanup();
    FMU_Cleanup();   /* PowerTrain_Init registers the classes' FMU proxies; the next test registers anew */
    SimCore.State = state0_;
    SimCore.DeltaT = dt0_;
    PowerCalcOn = 0;
    Vehicle_Init();
    /* the warning limit counts per time window across tests: a test's warnings must not
     * silence the next test's */
    ErrClass_ResetDefaults();
}
