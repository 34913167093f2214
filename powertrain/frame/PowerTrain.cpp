/*
 * The powertrain class frame: the public and private records, the start-up of a kind with the
 * Dummy fallback, the cycle (inputs, start conditions, the kind's step, outputs to the vehicle
 * and the power balance), the class quantities and the end of a test run.
 *
 * Lifecycle: PowerTrain_Init (program start) -> PowerTrain_New (start thread; on failure the
 * Dummy kind runs and the start fails) -> PowerTrain_Calc per cycle (main thread; the start
 * conditions once in StartLastCycle, the idle wheel control outside Start..Simulate) ->
 * PowerTrain_Delete (end thread). The vehicle's powertrain-present flag is 1 between a
 * successful New and the Delete.
 */
#include "powertrain/frame/ptFrameInt.h"
#include "powertrain/control/PTControl.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "records/VehicleRecord.h"
#include "records/VehicleState.h"
#include "records/VehicleControlRecord.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/CarRecord.h"
#include "records/PowerBalanceForms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

tPowerTrain PowerTrain;
tPowerTrainPriv powerTrain;

static_assert(std::is_trivially_copyable_v<tPowerTrain>, "PowerTrain is cleared bytewise");
static_assert(std::is_trivially_copyable_v<tPowerTrainPriv>, "powerTrain is cleared bytewise");

namespace {

/* Drive-line kind names that older data sets give as the powertrain kind. */
const char* const LegacyDriveLines[] = {"GenFront", "GenRear", "Gen2p2Front", "Gen2p2Rear", "Gen4WD"};

bool isLegacyDriveLine(const std::string& kind)
{
    return std::any_of(std::begin(LegacyDriveLines), std::end(LegacyDriveLines),
                       [&](const char* n) { return kind == n; });
}

/* Set while the fallback's own New runs: a failing fallback must not fall back again. */
bool inFallback = false;

void clearRecords(void)
{
    std::memset(&PowerTrain, 0, sizeof PowerTrain);
    std::memset(&powerTrain, 0, sizeof powerTrain);
    PowerTrain.ControlIF.StrategyMode = -1;
}

/* Sub-steps per cycle: "PowerTrain.OSRate" (else "PowerTrain.DL.OSRate") per millisecond,
 * 5 when neither gives at least 1. */
int readOSRate(tInfo* inf)
{
    int perMs = iGetIntDef(inf, "PowerTrain.OSRate", -1);
    if (perMs == -1)
        perMs = iGetIntDef(inf, "PowerTrain.DL.OSRate", -1);
    if (perMs < 1)
        perMs = 5;
    /* the product of the decimal step and 1000 may lie a rounding error above an integer */
    const int n = static_cast<int>(std::ceil(perMs * 1000.0 * SimCore.DeltaT - 1e-9));
    return n < 1 ? 1 : n;
}

void copyMount(tPTBody* dst, int entry)
{
    const tPTBodyMount& m = PTBodyMount[entry];
    dst->Mount = m.MountFrame;
    for (int k = 0; k < 3; k++) {
        dst->Angles[k] = m.ori[k];
        dst->Body.pos[k] = m.pos[k];
    }
}

/* Step 7: the configuration from the vehicle record and the car's body mountings. */
void configFromVehicle(tPowerTrainCfgIF* cfg)
{
    const int n = PT_nWheels();
    cfg->nWheels = n;
    for (int i = 0; i < n; i++) {
        double I = Vehicle.WhlIyy[PT_VhclWheelIdx(i)];
        if (!(I > 0.0)) {
            char what[64];
            std::snprintf(what, sizeof what, "Wheel %d inertia Iyy", i);
            LogErrF(EC_Init, "%s isn't allowed to be zero or negative", what);
            I = 0.7;
        }
        cfg->Iyy[i] = I;
    }
    cfg->DL_iDiff_mean = Vehicle.iDiff;
    cfg->Engine_rotv_idle = Vehicle.EngRotvIdle;
    cfg->Engine_rotv_max = Vehicle.EngRotvMax;
    cfg->WheelRadius = Vehicle.WhlRadius;
    cfg->Aero_Frcx = Vehicle.AeroDragFactor;

    tPowerTrainPriv& P = powerTrain;
    copyMount(&P.Engine.CfgIF.Bdy, PTBdy_Engine);
    copyMount(&P.Engine.CfgIF.Tank, PTBdy_EngineTank);
    copyMount(&P.GearBox.CfgIF.Bdy, PTBdy_GearBox);
    const int gbm[4] = {PTBdy_GearBoxM, PTBdy_GearBoxM1, PTBdy_GearBoxM2, PTBdy_GearBoxM3};
    const int mot[4] = {PTBdy_Motor, PTBdy_Motor1, PTBdy_Motor2, PTBdy_Motor3};
    for (int k = 0; k < 4; k++) {
        copyMount(&P.GearBoxM[k].CfgIF.Bdy, gbm[k]);
        copyMount(&P.Motor[k].CfgIF.Bdy, mot[k]);
    }
    copyMount(&P.PowerSupply.Cfg.BattLV.Bdy[0], PTBdy_BattLV0);
    copyMount(&P.PowerSupply.Cfg.BattLV.Bdy[1], PTBdy_BattLV1);
    copyMount(&P.PowerSupply.Cfg.BattHV.Bdy[0], PTBdy_BattHV0);
    copyMount(&P.PowerSupply.Cfg.BattHV.Bdy[1], PTBdy_BattHV1);
}

/* Step 9: the completed configuration back into the vehicle record, the bodies to the car. */
void configToVehicle(const tPowerTrainCfgIF* cfg, const tPTCarBodies& car)
{
    tVehicle& v = Vehicle;
    v.nFGears = std::clamp(cfg->nFGears, 0, PT_NGEARS - 1);
    v.nBGears = std::clamp(cfg->nBGears, 0, PT_NGEARS - 1);
    for (int k = 0; k <= v.nFGears; k++)
        v.iFGear[k] = cfg->iForwardGears[k];
    for (int k = 0; k <= v.nBGears; k++)
        v.iBGear[k] = cfg->iBackwardGears[k];
    v.StartEngineWithSST = cfg->StartEngineWithSST;
    v.iDiff = cfg->DL_iDiff_mean;
    v.GBKind = cfg->GBKind;
    v.EngRotvIdle = cfg->Engine_rotv_idle;
    v.PTKind = cfg->PTKind;
    v.EngRotvMax = cfg->Engine_rotv_max;
    v.vMax = cfg->Velocity_max;
    /* Only the built-in car carries the bodies: a vehicle-class model keeps its own masses. */
    if (v.KindUsed == VhclKind_BuiltIn && car.AddBodies && car.AddCornerBodies) {
        const tMassBody* b = cfg->Bdy;
        car.AddBodies(&b[0], &b[1], &b[4], &b[2], &b[3]);
        const tMassBody* corners[PT_NWHEELS];
        for (int i = 0; i < PT_NWHEELS; i++)
            corners[i] = &b[5 + i];
        car.AddCornerBodies(corners);
    }
}

/* Step 12: the Dummy kind from a parameter object of its own, so that the vehicle can still be
 * stepped. -1. */
int fallback(PTKindRef& ref, const tPTCarBodies& car)
{
    ref.release();
    if (inFallback)
        return -1;
    tInfo* tmp = InfoCreate();
    if (!tmp)
        return -1;
    InfoSetStringF(tmp, "FileIdent", "Kestrion-Car %d", 9);
    InfoSetString(tmp, "PowerTrain.Kind", "Dummy 1");
    for (const char* k : {"Wheel.fl.I", "Wheel.fr.I", "Wheel.rl.I", "Wheel.rr.I"})
        InfoSetString(tmp, k, "  0.4  1.0  0.4");
    InfoRemoveKeyValue("PowerTrain.Kind");
    InfoRemoveKeyValue("Vehicle:PowerTrain.Kind");
    inFallback = true;
    PowerTrain_New(tmp, car);
    inFallback = false;
    InfoParam_Bind(InfoParamId_PowerTrain, nullptr);   /* the object goes now */
    InfoDestroy(tmp);
    return -1;
}

const tPTClassSlot& ptSlot(void)
{
    return powerTrain.PT.K;
}

} // namespace

tPTMotorIF* PowerTrain_MotorIF(int idx)
{
    if (idx == -1)
        return &PowerTrain.ISGIF;
    return idx >= 0 && idx < PT_NMOTORS ? &PowerTrain.MotorIF[idx] : nullptr;
}

int PowerTrain_Init(void)
{
    clearRecords();
    PTBattery_FMU_Register();
    PTBatteryCU_FMU_Register();
    PTClutch_FMU_Register();
    PTControl_FMU_Register();
    PTControlOSM_FMU_Register();
    PTEngine_FMU_Register();
    PTEngineCU_FMU_Register();
    PTGearBox_FMU_Register();
    PTDriveLine_FMU_Register();
    PTDriveLineXWD_FMU_Register();
    PTGenCoupling_FMU_Register();
    PTMotor_FMU_Register();
    PTMotorCU_FMU_Register();
    PTPowerSupply_FMU_Register();
    PTTransmCU_FMU_Register();
    PowerTrain_FMU_Register();
    PowerTrainXWD_FMU_Register();
    return 0;
}

int PowerTrain_New(tInfo* vhcl, const tPTCarBodies& car)
{
    if (!vhcl)
        return -1;
    const int cls = ModelClass_PowerTrain;
    PTKindRef ref;
    const int found = ref.identify(vhcl, cls, "PowerTrain", nullptr, InfoParamId_PowerTrain);
    if (found < 0)
        return -1;
    if (found > 0)
        return fallback(ref, car);

    /* step 2 */
    const tModelClassDescr* d = ref.lookup(cls, ref.kind, ref.version);
    const int ver = ref.version < 0 ? 0 : ref.version;
    if (!d && isLegacyDriveLine(ref.kind)) {
        if (ref.separate)
            InfoSetStringF(ref.inf, "FileIdent", "Kestrion-PowerTrain-Generic %d", ver);
        else
            InfoSetStringF(ref.inf, "PowerTrain.Kind", "Generic %d", ver);
        InfoSetStringF(ref.inf, "PowerTrain.DL.Kind", "%s %d", ref.kind.c_str(), ver);
        ref.kind = "Generic";
        d = ref.lookup(cls, ref.kind, ref.version);
    }
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "PowerTrain", ref.kind.c_str(), ver);
        return fallback(ref, car);
    }
    const tModelClassDescr descr = *d;

    /* step 3: the records cleared first, so that the resets' start values (gearbox i = 1)
     * stay */
    clearRecords();
    PTEngine_Reset();
    PTClutch_Reset();
    PTGearBox_Reset();
    PTDriveLine_Reset();

    tPowerTrainPriv& P = powerTrain;
    tPowerTrainCfgIF* cfg = &P.PT.CfgIF;
    tInfo* inf = ref.inf;

    /* steps 4 to 6 */
    PowerTrain.OSRate = readOSRate(inf);
    P.DeltaT_Comp = iGetIntDef(inf, "PowerTrain.DL.FlexShaft", 0) != 0 ? -1.0 : SimCore.DeltaT / PowerTrain.OSRate;
    const double vxMinAll = iGetDoubleDef(inf, "PowerTrain.DL.Whl.vxMin", 0.0);
    for (int i = 0; i < PT_nWheels(); i++) {
        char key[64];
        std::snprintf(key, sizeof key, "PowerTrain.DL.W%s.vxMin", Vehicle_WheelName(PT_VhclWheelIdx(i)));
        P.vxMin[i] = iGetDoubleDef(inf, key, vxMinAll);
    }

    configFromVehicle(cfg);

    /* step 8 */
    void* inst = nullptr;
    if (auto fnNew = Model_SlotFunc<void*(tInfo*, tPowerTrainCfgIF*, const char*)>(&descr, MODEL_SLOT_NEW)) {
        inst = fnNew(inf, cfg, ref.separate ? "FileIdent" : "PowerTrain.Kind");
        if (!inst)
            return fallback(ref, car);
    } else {
        LogErrText(EC_General, "Powertrain without initialization function selected");
    }
    InfoParam_GetModelDescr(InfoParamId_PowerTrain, &descr, inst);
    PowerTrain.IF.CfgIF = cfg;

    configToVehicle(cfg, car);

    /* step 10: the New slot is not kept, as no other New may follow */
    PT_SlotSet(&P.PT.K, &descr, inst);
    P.PT.K.Descr.Slot[MODEL_SLOT_NEW - 1].Func = nullptr;
    PowerTrain_DeclQuants();
    if (auto decl = Model_DeclQuantsFunc(&descr))
        decl(inst);
    Vehicle.PTPresent = 1;
    Vehicle_SetStartSpeeds();

    /* step 11 */
    if (Vehicle.vMax < 0.1) {
        const bool heavy = Vehicle_nAxle > 0 || Vehicle.BodyMassCopy >= 3500.0;
        Vehicle.vMax = heavy ? 41.66666666666667 : 72.22222222222223;
    }
    PowerTrain_IdleCtrl_New(inf);
    ref.release();
    return 0;
}

namespace {

/* While the start cranks the engine (control unit in its start function, ignition on, the engine
 * control unit not yet seeing it run): the engine speed at the start of the current half second
 * and the half seconds in a row in which it rose less than a little. The engine runs only once
 * cranked above its idle speed: a starter that cannot turn it that fast would keep the start
 * waiting until the start's wall-time limit. */
struct tCrankWatch {
    double wRef;    /* rad/s, at the start of the window */
    double tWin;    /* s into the window */
    int    nStill;  /* windows in a row without a rise */
};
tCrankWatch crankWatch{};
constexpr double CrankWindow = 0.5;    /* s */
constexpr double CrankRise = 1.0;      /* rad/s in a window that still count as rising */
constexpr int    CrankStillMax = 2;    /* windows without a rise below idle: it cannot start */

int watchCrank(double dt)
{
    const tPTEngineCUIF& ecu = PowerTrain.EngineCUIF;
    const bool cranking = SimCore.State == SCState_StartSim && ptControl.OSMIF.OSMFunc == OSMFunc_Start &&
                          ecu.Ignition && !ecu.Engine_on && powerTrain.Engine.K.Inst;
    const double w = PowerTrain.EngineIF.rotv;
    if (!cranking) {
        crankWatch = {w, 0.0, 0};
        return 0;
    }
    crankWatch.tWin += dt;
    if (crankWatch.tWin < CrankWindow - 1e-9)
        return 0;
    crankWatch.nStill = w < crankWatch.wRef + CrankRise ? crankWatch.nStill + 1 : 0;
    crankWatch.wRef = w;
    crankWatch.tWin = 0.0;
    if (crankWatch.nStill < CrankStillMax)
        return 0;
    const double idle = powerTrain.EngineCU.CfgIF.rotv_idle;
    LogErrF(EC_Sim,
            "PowerTrain: the engine can't be started: the starter (PowerTrain.MotorISG) turns it up to %.0f rpm, "
            "below its idle speed of %.0f rpm (PowerTrain.Engine.nIdle), above which it counts as running",
            w / PT_RpmToRadS, idle / PT_RpmToRadS);
    crankWatch = {w, 0.0, 0};
    return -1;
}

} // namespace

int PowerTrain_Calc(double dt)
{
    const tSCState st = SimCore.State;
    if (st < SCState_Start || st > SCState_Simulate)
        PowerTrain_IdleWheels(dt);

    tPowerTrainIF& IF = PowerTrain.IF;
    const tPTClassSlot& K = ptSlot();
    if (st == SCState_StartLastCycle) {
        tPTStartCond sc{};
        sc.GearNo = DrivMan.Init.GearNo;
        sc.Clutch = DrivMan.Init.Clutch;
        for (int i = 0; i < PT_NWHEELS; i++)
            sc.Wheel_rotv[i] = i < PT_nWheels() ? Vehicle.WhlRotvStart[PT_VhclWheelIdx(i)] : 0.0;
        if (std::fabs(DrivMan.Init.Velocity) > 0.5555555555555556) {
            sc.Engine_rotv = Vehicle.EngRotvStart;
            sc.GearBoxOut_rotv = Vehicle.DriveRotvStart;
        } else {
            sc.Engine_rotv = PowerTrain.ClutchIF.rotv_in;
            sc.GearBoxOut_rotv = PowerTrain.GearBoxIF.rotv_out;
        }
        if (auto start = PT_Slot<int(void*, tPTStartCond*, tPowerTrainIF*)>(K, PT_SLOT_STARTCOND))
            if (start(K.Inst, &sc, &IF) < 0)
                return -1;
    }

    const tVehicleControl& vc = VehicleControl;
    IF.Key = vc.Key;
    IF.SST = vc.SST;
    IF.SelectorCtrl = vc.SelectorCtrl;
    IF.GearNoTrg = vc.GearNo;
    IF.Clutch = vc.Clutch;
    IF.Gas = vc.Gas;
    IF.Brake = vc.Brake;
    for (int k = 0; k < 5; k++)
        IF.UserSignal[k] = vc.UserSignal[k];
    IF.Velocity = Vehicle.v;
    if (powerTrain.PT.CfgIF.GBKind == GBKind_AutoNoManual && IF.SelectorCtrl == 2) {
        IF.SelectorCtrl = 1;
        IF.GearNoTrg = 0;
    }
    const int n = PT_nWheels();
    for (int i = 0; i < n; i++) {
        const tVehicleWheel* W = Vehicle.Wheel[PT_VhclWheelIdx(i)];
        if (W) {
            IF.WheelIn[i].Trq_Brake = W->Trq_Brake;
            IF.WheelIn[i].Trq_BrakeReg_trg = W->Trq_Reg_trg;
            IF.WheelIn[i].Trq_T2W = W->Trq_T2W;
            IF.WheelIn[i].Trq_WhlBearing = W->Trq_WhlBearing;
        }
        IF.DriveSrcIn[i].Trq_trg = Vehicle.Trq_DriveSrc_trg[i];
    }

    /* asked once for the whole cycle: the answer holds through it */
    powerTrain.PwrTermsOff = PowerCalcOn && !PowerBalance_Forms();
    auto calc = PT_Slot<int(void*, tPowerTrainIF*, double)>(K, MODEL_SLOT_CALC);
    int rv = calc ? calc(K.Inst, &IF, dt) : 0;
    PowerTrain_CalcDisabled();
    powerTrain.PwrTermsOff = 0;
    if (rv >= 0 && watchCrank(dt) < 0)
        rv = -1;
    return rv;
}

int PowerTrain_CalcDisabled(void)
{
    tPowerTrain& PT = PowerTrain;
    tPowerTrainPriv& P = powerTrain;
    P.PwrO_Engine = PT.EngineIF.Trq * PT.EngineIF.rotv;
    P.PwrI_Clutch = PT.ClutchIF.Trq_in * PT.ClutchIF.rotv_in;
    P.PwrO_Clutch = PT.ClutchIF.Trq_out * PT.ClutchIF.rotv_out;
    P.PwrI_GearBox = PT.GearBoxIF.Trq_in * PT.GearBoxIF.rotv_in;
    P.PwrO_GearBox = PT.GearBoxIF.Trq_out * PT.GearBoxIF.rotv_out;
    if (PT_FormsPowerTerms()) {
        auto& D = PowerDelta.PT;
        D.GearBox = P.PwrI_GearBox - P.PwrO_GearBox;
        D.Clutch = P.PwrI_Clutch - P.PwrO_Clutch;
        D.Engine = -P.PwrO_Engine;
        D.DriveLine = D.FDiff + D.RDiff + D.CDiff + D.HangOn + D.Shafts + D.Inert_DL + D.Spring_DL + D.Spare1 +
                      D.Spare2 + D.Spare3 + D.Spare4;
    }

    const tPowerTrainIF& IF = PT.IF;
    tVehicle& v = Vehicle;
    v.Ignition = IF.Ignition;
    v.OperationState = IF.OperationState;
    v.OperationError = IF.OperationError;
    v.GearNo = IF.GearNo;
    v.Engine_rotv = IF.Engine_rotv;
    v.iDiff = IF.DL_iDiff_mean;
    for (int k = 0; k < 3; k++) {
        v.Trq_Supp2Bdy1[k] = IF.Trq_Supp2Bdy1[k];
        v.Trq_Supp2Bdy1B[k] = IF.Trq_Supp2Bdy1B[k];
    }
    v.Trq_Supp2BdyEng[0] = IF.Trq_Supp2BdyEng[0];
    v.Trq_Supp2BdyEng[1] = IF.Trq_Supp2BdyEng[1];
    const int n = PT_nWheels();
    for (int i = 0; i < n; i++) {
        tVehicleWheel* W = v.Wheel[PT_VhclWheelIdx(i)];
        if (!W)
            continue;
        const auto& o = IF.WheelOut[i];
        W->Trq_B2WC = -o.Trq_B2W;
        W->rot = o.rot;
        W->rotv = o.rotv;
        W->Trq_Drive = o.Trq_Drive;
        W->Trq_DL2WC = o.Trq_Supp2WC;
        W->Trq_Reg = o.Trq_BrakeReg;
        W->Trq_Reg_max = o.Trq_BrakeReg_max;
    }
    return 0;
}

int PowerTrain_GetOperationState(void)
{
    if (SimCore.State == SCState_EndIdleGet && std::fabs(VehicleControl.Steering.Ang) > 0.017453292)
        return PowerTrain.IF.OperationState;
    return static_cast<int>(DrivMan.OperationState_trg);
}

int PowerTrain_Delete(void)
{
    tPTClassSlot& K = powerTrain.PT.K;
    K.Descr.Slot[MODEL_SLOT_NEW - 1].Func = nullptr;
    K.Descr.Slot[MODEL_SLOT_CALC - 1].Func = nullptr;
    tModelDeleteFunc del = Model_DeleteFunc(&K.Descr);
    void* inst = K.Inst;
    if (del && inst)
        del(inst);
    clearRecords();
    Vehicle.PTPresent = 0;
    return 0;
}

void PowerTrain_Cleanup(void)
{
}

int PowerTrain_DeclQuants(void)
{
    tPowerTrainIF& IF = PowerTrain.IF;
    PTPrefix p("PT.");
    DDefStates(DDefInt(p.get(), "Control.Ignition", "", &IF.Ignition, DVA_PTC), 2, 0);
    DDefStates(DDefInt(p.get(), "Control.OperationState", "", &IF.OperationState, DVA_PTC), 5, 0);
    DDefStates(DDefInt(p.get(), "Control.OperationError", "", &IF.OperationError, DVA_PTC), 3, -1);
    DDefDouble4(p.get(), "Engine.rotv", "rad/s", &IF.Engine_rotv, DVA_VC);
    DDefDouble4(p.get(), "DL.iDiff_mean", "", &IF.DL_iDiff_mean, DVA_VC);
    DDefInt(p.get(), "GearBox.GearNo", "", &IF.GearNo, DVA_VC);
    DDefDouble4(p.get(), "Trq_Supp2Bdy1.x", "Nm", &IF.Trq_Supp2Bdy1[0], DVA_VC);
    DDefDouble4(p.get(), "Trq_Supp2Bdy1.y", "Nm", &IF.Trq_Supp2Bdy1[1], DVA_VC);
    DDefDouble4(p.get(), "Trq_Supp2Bdy1B.x", "Nm", &IF.Trq_Supp2Bdy1B[0], DVA_VC);
    DDefDouble4(p.get(), "Trq_Supp2Bdy1B.y", "Nm", &IF.Trq_Supp2Bdy1B[1], DVA_VC);
    DDefDouble4(p.get(), "Trq_Supp2BdyEng.x", "Nm", &IF.Trq_Supp2BdyEng[0], DVA_VC);
    DDefDouble4(p.get(), "Trq_Supp2BdyEng.y", "Nm", &IF.Trq_Supp2BdyEng[1], DVA_VC);
    for (int i = 0; i < PT_nWheels(); i++) {
        char pre[32];
        std::snprintf(pre, sizeof pre, "PT.W%s.", Vehicle_WheelName(PT_VhclWheelIdx(i)));
        p.set(pre);
        auto& o = IF.WheelOut[i];
        DDefDouble4(p.get(), "rot", "rad", &o.rot, DVA_None);
        DDefDouble4(p.get(), "rotv", "rad/s", &o.rotv, DVA_None);
        DDefDouble4(p.get(), "Trq_Drive", "Nm", &o.Trq_Drive, DVA_VC);
        DDefDouble4(p.get(), "Trq_Supp2WC", "Nm", &o.Trq_Supp2WC, DVA_VC);
        DDefDouble4(p.get(), "Trq_B2W", "Nm", &o.Trq_B2W, DVA_None);
        DDefDouble4(p.get(), "Trq_BrakeReg", "Nm", &o.Trq_BrakeReg, DVA_None);
        DDefDouble4(p.get(), "Trq_BrakeReg_max", "Nm", &o.Trq_BrakeReg_max, DVA_None);
    }
    if (!PowerCalcOn)
        return 0;
    auto& D = PowerDelta.PT;
    p.set("PwrD.PT.");
    const struct {
        const char* name;
        double* addr;
    } entries[] = {{"Engine", &D.Engine},       {"ISG", &D.ISG},         {"Clutch", &D.Clutch},
                   {"GearBox", &D.GearBox},     {"PlanetGear", &D.PlanetGear}, {"FDiff", &D.FDiff},
                   {"RDiff", &D.RDiff},         {"CDiff", &D.CDiff},     {"HangOn", &D.HangOn},
                   {"Shafts", &D.Shafts},       {"DriveLine", &D.DriveLine}, {"Total", &D.Total},
                   {"Inert", &D.Inert},         {"Inert_DL", &D.Inert_DL}, {"Spring_DL", &D.Spring_DL},
                   {"Battery_LV", &D.Battery_LV}, {"Battery_HV", &D.Battery_HV},
                   {"PowerSupply", &D.PowerSupply}};
    for (const auto& e : entries)
        DDefDouble4(p.get(), e.name, "W", e.addr, DVA_None);
    const int nMotor = std::clamp(powerTrain.Control.CfgIF.nMotor, 0, static_cast<int>(PT_NMOTORS));
    for (int k = 0; k < nMotor; k++) {
        char mot[16], gbm[16];
        if (k == 0) {
            std::snprintf(mot, sizeof mot, "Motor");
            std::snprintf(gbm, sizeof gbm, "GearBoxM");
        } else {
            std::snprintf(mot, sizeof mot, "Motor%d", k);
            std::snprintf(gbm, sizeof gbm, "GearBoxM%d", k);
        }
        DDefDouble4(p.get(), mot, "W", &D.Motor[k], DVA_None);
        DDefDouble4(p.get(), gbm, "W", &D.GearBoxM[k], DVA_None);
    }
    return 0;
}
