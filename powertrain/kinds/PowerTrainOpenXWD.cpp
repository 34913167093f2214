/*
 * The powertrain kind "OpenXWD": set-up, clean-up, start conditions and quantities (the cycle is
 * in PowerTrainOpenXWDCalc.cpp). The variant is chosen by "PowerTrain.DL.Interface.Kind":
 * "WithEngine" (0) and "WithMotor" (1) drive an outside drive line (PTDriveLineXWD below
 * "PowerTrain.DLXWD") by the built-in engine or motor 0; anything else (2) couples an outside
 * complete powertrain (PowerTrainXWD below "PowerTrain.PTXWD") under the built-in control units.
 * Without a selected outside model the kind warns and runs in DVA mode.
 *
 * A failing component New makes New return NULL at once; the components made before stay (the
 * frame's fallback clears the records). The record PTOpenXWD is cleared by New and Delete. The
 * outside models' parameters are bound to the drive line's file id, which no built-in drive line
 * uses in this kind.
 */
#include "powertrain/PowerTrainXWD.h"
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/PowerBalanceRecord.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

// Holds the one record through which the set-up, the start conditions, the quantities and the
// clean-up of this kind share their state. New clears it, settles Variant first and then runs that
// variant's set-up, then makes the control, and declares the quantities last. The set-up steps
// build on each other: gear data, speed limits and flags are read from class configurations that
// an earlier step has filled. For an outside powertrain its configuration is copied into the
// built-in classes before the control units are made. Start conditions and Delete branch on
// Variant, and Delete also on the flags for the selected units, so these fields must stay intact
// until Delete has finished.
tPTOpenXWD PTOpenXWD;

// Adding a member such as a std::string to the record stops the build here, because memset on it
// would be undefined behaviour.
static_assert(std::is_trivially_copyable_v<tPTOpenXWD>, "PTOpenXWD is cleared bytewise");

namespace {

constexpr const char* KindName = "PowerTrain OpenXWD";
constexpr int OutsideFileId = InfoParamId_PTDriveLine;
// This is 60 / (2 pi), so 100 rad/s gives about 954.93 rpm. It is used for the text of a warning
// only; the comparison itself is made in rad/s.
constexpr double RadSToRpm = 9.549296586;

// Works through the addresses of the record's own pointers and sets each to null after its delete,
// so that a second call does not hand over the same map again. New and PowerTrainXWD_Release both
// call it and can follow each other without harm to the pointers.
void freeMaps(tPTOpenXWD& R)
{
    for (LinMap** m : {&R.EngTrqFull, &R.EngTrqDrag, &R.EngTrqOpt, &R.ISGMot, &R.ISGGen}) {
        LinMap_Delete(*m);
        *m = nullptr;
    }
    for (int k = 0; k < PT_NMOTORS; k++) {
        LinMap_Delete(R.MotMot[k]);
        LinMap_Delete(R.MotGen[k]);
        R.MotMot[k] = R.MotGen[k] = nullptr;
    }
}

void releaseDriveLine(tPTOpenXWD& R)
{
    // The delete function and the instance are read out of the slot before it is cleared, and the
    // call comes last, when slot and interface have already been reset. In DVA mode no instance
    // was kept, so nothing is called.
    tModelDeleteFunc del = Model_DeleteFunc(&R.DL.Descr);
    void* inst = R.DL.Inst;
    PT_SlotClear(&R.DL);
    std::memset(&R.DLIF, 0, sizeof R.DLIF);
    if (del && inst)
        del(inst);
}

void addBody(tPowerTrainCfgIF* cfg, const tPTBody& b)
{
    PT_AddBody(cfg, &b.Body, b.Mount);
}

// Needs a gearbox whose configuration is already filled. The counts are limited to PT_NGEARS - 1
// because they serve as the highest valid index of the ratio arrays, not as their length.
void copyGears(tPowerTrainCfgIF* cfg, const tPTGearBoxCfgIF& gb)
{
    cfg->nFGears = std::clamp(gb.nFGears, 0, PT_NGEARS - 1);
    cfg->nBGears = std::clamp(gb.nBGears, 0, PT_NGEARS - 1);
    // The comparison includes the count itself, so with nFGears = 6 the entries 0 to 6 are copied
    // and the remaining ones become 0. Entry 0 is taken over even when the count is 0.
    for (int k = 0; k < PT_NGEARS; k++) {
        cfg->iForwardGears[k] = k <= cfg->nFGears ? gb.iForwardGears[k] : 0.0;
        cfg->iBackwardGears[k] = k <= cfg->nBGears ? gb.iBackwardGears[k] : 0.0;
    }
    cfg->GBKind = gb.GBKind;
}

// Call this after copyGears, which would overwrite the changed GBKind, and after AutoWithMan of
// the transmission control unit has been settled.
void autoWithManualRule(tPowerTrainCfgIF* cfg)
{
    if (cfg->GBKind == GBKind_AutoWithManual && powerTrain.TransmCU.CfgIF.AutoWithMan == 0)
        cfg->GBKind = GBKind_AutoNoManual;
}

/* The power supply and the battery control unit with their bodies: 0 or -1. */
int newSupply(tInfo* inf, tPowerTrainCfgIF* cfg)
{
    tPowerTrainPriv& P = powerTrain;
    if (PTPowerSupply_New(inf) < 0)
        return -1;
    for (const tPTBody* b : {&P.PowerSupply.Cfg.BattLV.Bdy[0], &P.PowerSupply.Cfg.BattLV.Bdy[1],
                             &P.PowerSupply.Cfg.BattHV.Bdy[0], &P.PowerSupply.Cfg.BattHV.Bdy[1]})
        addBody(cfg, *b);
    return PTBatteryCU_New(inf) < 0 ? -1 : 0;
}

/* The outside drive line of variants 0 and 1, or DVA mode without one: 0 or -1. */
int newDriveLine(tInfo* inf, tPowerTrainCfgIF* cfg, bool firstSource)
{
    // With firstSource set, the position of drive source 0 is written into the built-in drive line
    // configuration: from the parameters in DVA mode, otherwise from what the outside model
    // reported in ds0. Only the motor variant asks for it.
    tPTOpenXWD& R = PTOpenXWD;
    int* pos0 = &powerTrain.DriveLine.CfgIF.DriveSourcePos[0];
    if (PT_NoKindSelected(inf, "PowerTrain.DLXWD", ModelClass_PTDriveLineXWD)) {
        LogWarnF(EC_Init, "%s: No selected DriveLineXWD model; calculation using DVA is possible, but without "
                          "'integration substepping'", KindName);
        R.DVAMode = 1;
        cfg->DL_iDiff_mean = iGetDoubleDef(inf, "PowerTrain.DL.iDiff_mean", 3.0);
        if (firstSource)
            PTDriveLineXWD_ReadDriveSourcePos(inf, KindName, pos0);
        return 0;
    }
    // The wheel count must be in DLCfg before the New, because the outside model is handed that
    // same structure and may size its data by it.
    R.DLCfg.nWheels = R.nWheels;
    if (PTDriveLineXWD_New(inf) < 0)
        return -1;
    if (firstSource)
        *pos0 = R.DLCfg.ds0.Pos;
    cfg->DL_iDiff_mean = R.DLCfg.iDiff_mean;
    return 0;
}

// The calls depend on each other: copyGears needs the gearbox, the speed check needs both the
// engine and the ISG, and autoWithManualRule needs the transmission control unit. The first
// failing step ends the sequence through the short-circuit tests.
bool newWithEngine(tInfo* inf, tPowerTrainCfgIF* cfg)
{
    tPowerTrainPriv& P = powerTrain;
    cfg->PTKind = PTKind_Generic;
    if (newSupply(inf, cfg) < 0 || newDriveLine(inf, cfg, false) < 0 || PTGearBox_New(inf) < 0)
        return false;
    copyGears(cfg, P.GearBox.CfgIF);
    addBody(cfg, P.GearBox.CfgIF.Bdy);
    if (PTClutch_New(inf) < 0 || PTEngine_New(inf) < 0)
        return false;
    const tPTEngineCfgIF& eng = P.Engine.CfgIF;
    cfg->Engine_rotv_max = eng.rotv_max;
    cfg->Engine_rotv_idle = eng.rotv_idle;
    addBody(cfg, eng.Bdy);
    addBody(cfg, eng.Tank);
    // Index -1 addresses the ISG instead of a numbered traction motor; its configuration is then
    // read from P.ISG, and Delete uses the same index.
    if (PTMotor_New(inf, -1) < 0)
        return false;
    const double genMax = P.ISG.CfgIF.rotv_Gen_max;
    // An ISG that is too slow is reported but does not end the set-up. With an engine maximum of
    // 700 rad/s and a generator maximum of 600 rad/s the text shows 5729.58 < 6684.51 rpm.
    if (eng.rotv_max > genMax)
        LogWarnF(EC_Init, "PowerTrain 'OpenXWD with engine': maximum possible generator speed of ISG motor is less "
                          "than the maximum possible engine speed (%g < %g rpm)",
                 genMax * RadSToRpm, eng.rotv_max * RadSToRpm);
    if (PTTransmCU_New(inf) < 0)
        return false;
    autoWithManualRule(cfg);
    return PTEngineCU_New(inf) >= 0 && PTMotorCU_New(inf) >= 0;
}

// The gear data come from motor gearbox 0, since this variant makes no main gearbox. The counts of
// motor gearboxes and motors are written into the control unit configurations before the New of
// the unit concerned, so that each unit finds its count when it is made.
bool newWithMotor(tInfo* inf, tPowerTrainCfgIF* cfg)
{
    tPowerTrainPriv& P = powerTrain;
    tPTOpenXWD& R = PTOpenXWD;
    cfg->PTKind = PTKind_BEV;
    if (newSupply(inf, cfg) < 0 || newDriveLine(inf, cfg, true) < 0 || PTGearBoxM_New(inf, 0) < 0)
        return false;
    copyGears(cfg, P.GearBoxM[0].CfgIF);
    addBody(cfg, P.GearBoxM[0].CfgIF.Bdy);
    if (PTMotor_New(inf, 0) < 0)
        return false;
    addBody(cfg, P.Motor[0].CfgIF.Bdy);
    P.TransmCU.CfgIF.nGearBoxM = 1;
    if (PTTransmCU_New(inf) < 0)
        return false;
    autoWithManualRule(cfg);
    P.MotorCU.CfgIF.nMotor = 1;
    R.nMotor = 1;
    R.nGearBoxM = 1;
    return PTMotorCU_New(inf) >= 0;
}

// Gives the motor and the motor control unit the same ratio, torque maps and speed limits, so that
// requests and delivered torque rest on the same data. A change to one half normally needs the
// same change in the other; Level goes to the motor only.
void machineToClasses(const tPTControlMachineCfg& m, tPTMotorCfgIF* mot, tPTMotorCUMachineCfg* cu)
{
    mot->Level = m.Level;
    mot->Ratio = m.Ratio;
    mot->Mot.TrqMap = m.TrqMotMap;
    mot->rotv_Mot_max = m.rotv_Mot_max;
    mot->Gen.TrqMap = m.TrqGenMap;
    mot->rotv_Gen_max = m.rotv_Gen_max;
    cu->Ratio = m.Ratio;
    cu->Mot.TrqMap = m.TrqMotMap;
    cu->rotv_Mot_max = m.rotv_Mot_max;
    cu->Gen.TrqMap = m.TrqGenMap;
    cu->rotv_Gen_max = m.rotv_Gen_max;
}

// Limits the counts like copyGears but takes over all ratios without zeroing those above the
// count. For the main gearbox copyGears does the zeroing later, when the data move on into the
// powertrain configuration.
void gearBoxToClass(const tPTControlGearBoxCfg& src, tPTGearBoxCfgIF* gb)
{
    gb->GBKind = src.GBKind;
    gb->ClKind = src.ClKind;
    gb->nFGears = std::clamp(src.nFGears, 0, PT_NGEARS - 1);
    gb->nBGears = std::clamp(src.nBGears, 0, PT_NGEARS - 1);
    for (int k = 0; k < PT_NGEARS; k++) {
        gb->iForwardGears[k] = src.iForwardGears[k];
        gb->iBackwardGears[k] = src.iBackwardGears[k];
    }
}

/* Step 5.3: the outside configuration into the built-in classes. */
void outsideCfgToClasses(tPowerTrainCfgIF* cfg)
{
    // The outside model replaces engine, clutch, gearboxes and motors, so their built-in classes
    // are not made by a New in this variant. Their configurations are filled by hand here, and
    // this has to happen before the control units are made and before newOutside copies the limits
    // and gears back into cfg.
    tPowerTrainPriv& P = powerTrain;
    const tPowerTrainXWDCfgIF& c = PTOpenXWD.PTCfg;
    cfg->PTKind = c.PTKind;
    cfg->DL_iDiff_mean = c.DriveLine.iDiff_mean;
    tPTEngineCfgIF& eng = P.Engine.CfgIF;
    eng.rotv_off = c.Engine.rotv_off;
    eng.rotv_max = c.Engine.rotv_max;
    eng.rotv_idle = c.Engine.rotv_idle;
    eng.rotv_opt = c.Engine.rotv_opt;
    eng.TrqFull = c.Engine.TrqFull;
    eng.TrqDrag = c.Engine.TrqDrag;
    eng.TrqOpt = c.Engine.TrqOpt;
    eng.OwnsMaps = 0;   /* the maps are the record's */
    P.Engine.Tank.EnergyPerLitre = c.Engine.Fuel_l2kWh;
    P.Clutch.CfgIF.ClKind = c.ClKind;
    gearBoxToClass(c.GearBox, &P.GearBox.CfgIF);
    P.TransmCU.CfgIF.nGearBoxM = c.nGearBoxM;
    for (int k = 0; k < c.nGearBoxM; k++)
        gearBoxToClass(c.GearBoxM[k], &P.GearBoxM[k].CfgIF);
    for (int k = 0; k < PT_NDRIVESRC; k++)
        P.DriveLine.CfgIF.DriveSourcePos[k] = c.DriveLine.ds[k].Pos;
    machineToClasses(c.ISG, &P.ISG.CfgIF, &P.MotorCU.CfgIF.ISG);
    P.MotorCU.CfgIF.nMotor = c.nMotor;
    for (int k = 0; k < PT_NMOTORS; k++)
        machineToClasses(c.Motor[k], &P.Motor[k].CfgIF, &P.MotorCU.CfgIF.Motor[k]);
    // The power supply and the battery control unit get the same limits, capacity and voltage from
    // one source. The targets are generic parameters because the two structures differ: the
    // voltage is called Voltage_oc in one and Voltage in the other.
    auto batt = [](const tPTXWDBattCfg& b, auto& ps, auto& bcu) {
        ps.SOC_min = bcu.SOC_min = b.SOC_min;
        ps.SOC_max = bcu.SOC_max = b.SOC_max;
        ps.Capacity = bcu.Capacity = b.Capacity;
        ps.Voltage_oc = bcu.Voltage = b.Voltage;
    };
    batt(c.BattLV, P.PowerSupply.Cfg.BattLV, P.BatteryCU.Cfg.BattLV);
    batt(c.BattHV, P.PowerSupply.Cfg.BattHV, P.BatteryCU.Cfg.BattHV);
}

/* Step 5.2: the outside powertrain below "PowerTrain.PTXWD": 0 or -1 (released). */
int newOutsidePowerTrain(tInfo* inf)
{
    tPTOpenXWD& R = PTOpenXWD;
    // Set before PT_KindNew, which passes PTCfg to the outside model to be filled.
    R.PTCfg.nWheels = R.nWheels;
    PTKindRef ref;
    if (ref.find(inf, ModelClass_PowerTrainXWD, "PowerTrain.PTXWD", nullptr, OutsideFileId) != 0) {
        PowerTrainXWD_Release(&R);
        return -1;
    }
    void* inst = nullptr;
    // A model is accepted only with an instance, a delete function and a calculation function. The
    // instance enters the slot at the very end, so on a failure here PowerTrainXWD_Release cannot
    // find it and it has to be deleted directly.
    if (PT_KindNew(ref, &inst, &R.PTCfg) < 0 || !inst || !Model_DeleteFunc(ref.descr) ||
        !Model_CalcFunc(ref.descr)) {
        if (auto del = Model_DeleteFunc(ref.descr); del && inst)
            del(inst);
        PowerTrainXWD_Release(&R);
        return -1;
    }
    R.PTIF.CfgIF = &R.PTCfg;
    PT_SlotKeep(&R.PT, ref, OutsideFileId, inst);
    return 0;
}

bool newOutside(tInfo* inf, tPowerTrainCfgIF* cfg)
{
    tPowerTrainPriv& P = powerTrain;
    tPTOpenXWD& R = PTOpenXWD;
    if (PT_NoKindSelected(inf, "PowerTrain.PTXWD", ModelClass_PowerTrainXWD)) {
        LogWarnF(EC_Init, "%s: No selected PowerTrainXWD model; calculation using DVA is possible, but without "
                          "'integration substepping'", KindName);
        R.DVAMode = 1;
        // Without a model nobody else fills the interface, so its configuration pointer is set
        // here and the configuration is read from the parameters. From outsideCfgToClasses on,
        // both cases run the same way.
        R.PTIF.CfgIF = &R.PTCfg;
        if (PowerTrainXWD_ReadCfg(inf, "DVA") < 0)
            return false;
    } else if (newOutsidePowerTrain(inf) < 0) {
        return false;
    }
    outsideCfgToClasses(cfg);

    if (PTTransmCU_New(inf) < 0)
        return false;
    // The New above runs whether or not a kind is selected; the flag records only the selection.
    // Without one, AutoWithMan comes from the parameters for autoWithManualRule below: the default
    // 1 keeps GBKind_AutoWithManual, while 0 turns it into GBKind_AutoNoManual.
    if (!PT_NoKindSelected(inf, "PowerTrain.TCU", ModelClass_PTTransmCU))
        R.TCU_used = 1;
    else
        P.TransmCU.CfgIF.AutoWithMan = iGetIntDef(inf, "PowerTrain.TCU.AutoWithMan", 1);
    // Engine, motor and battery control units are made only when a kind is selected. The flag is
    // used again later: Delete releases only flagged units, and declMirrors declares the outside
    // powertrain's values for the unflagged ones.
    if (!PT_NoKindSelected(inf, "PowerTrain.ECU", ModelClass_PTEngineCU)) {
        R.ECU_used = 1;
        if (PTEngineCU_New(inf) < 0)
            return false;
    }
    if (!PT_NoKindSelected(inf, "PowerTrain.MCU", ModelClass_PTMotorCU)) {
        R.MCU_used = 1;
        if (PTMotorCU_New(inf) < 0)
            return false;
    }
    if (!PT_NoKindSelected(inf, "PowerTrain.BCU", ModelClass_PTBatteryCU)) {
        R.BCU_used = 1;
        if (PTBatteryCU_New(inf) < 0)
            return false;
    }
    cfg->GBKind = P.GearBox.CfgIF.GBKind;
    cfg->Engine_rotv_max = P.Engine.CfgIF.rotv_max;
    cfg->Engine_rotv_idle = P.Engine.CfgIF.rotv_idle;
    copyGears(cfg, P.GearBox.CfgIF);
    autoWithManualRule(cfg);
    // The record's counts bound the loops over the motor and motor gearbox arrays in declMirrors,
    // so they are limited to the array sizes even if the configuration asks for more.
    R.nMotor = std::clamp(P.MotorCU.CfgIF.nMotor, 0, static_cast<int>(PT_NMOTORS));
    R.nGearBoxM = std::clamp(P.TransmCU.CfgIF.nGearBoxM, 0, static_cast<int>(PT_NGEARBOXM));
    return true;
}

/* Declares name below the prefix on a double or an int of the outside powertrain interface, or
 * on a flag of a unit's interface. */
class MirrorDecl {
public:
    explicit MirrorDecl(int place) : p_(""), place_(place) {}
    // The prefix stays in force until the next call of at, so all declarations chained or written
    // after it share it: at("PT.ECU.") followed by i("Status", ...) declares "PT.ECU.Status".
    MirrorDecl& at(const std::string& prefix)
    {
        p_.set(prefix.c_str());
        return *this;
    }
    MirrorDecl& d(const char* name, const char* unit, double* addr)
    {
        DDefDouble4(p_.get(), name, unit, addr, place_);
        return *this;
    }
    MirrorDecl& i(const char* name, int* addr)
    {
        DDefInt(p_.get(), name, "", addr, place_);
        return *this;
    }
    /* a flag of two states, as the built-in unit declares the same name */
    MirrorDecl& flag(const char* name, signed char* addr)
    {
        DDefStates(DDefChar(p_.get(), name, "", addr, place_), 2, 0);
        return *this;
    }

private:
    PTPrefix p_;
    int place_;
};

// The first item carries no number: base "PT.Motor" gives "PT.Motor." for k = 0 and "PT.Motor2."
// for k = 2.
std::string numbered(const char* base, int k)
{
    return k == 0 ? std::string(base) + "." : std::string(base) + std::to_string(k) + ".";
}

void declMachine(MirrorDecl& q, tPTXWDMachineOut& m, int nWheels)
{
    q.d("rotv", "rad/s", &m.rotv).d("Trq", "Nm", &m.Trq).d("PwrElec", "W", &m.PwrElec);
    // The two wheel indices must not be mixed up: k runs over the powertrain's own wheels and
    // selects the value, while PT_VhclWheelIdx turns it into the vehicle's wheel index for the
    // name only.
    for (int k = 0; k < nWheels; k++) {
        char name[32];
        std::snprintf(name, sizeof name, "i_M2W.%s", Vehicle_WheelName(PT_VhclWheelIdx(k)));
        q.d(name, "", &m.i_M2W[k]);
    }
}

// The longer names keep a clutch inside a gearbox apart from the gearbox itself, which declares
// its own Trq_in below the same prefix: "PT.GearBox.Clutch.Trq_in" beside "PT.GearBox.Trq_in".
void declClutchState(MirrorDecl& q, tPTXWDClutchState& c, bool withPrefix)
{
    q.d(withPrefix ? "Clutch.Trq_in" : "Trq_in", "Nm", &c.Trq_in)
        .d(withPrefix ? "Clutch.Trq_out" : "Trq_out", "Nm", &c.Trq_out)
        .d(withPrefix ? "Clutch.rotv_in" : "rotv_in", "rad/s", &c.rotv_in)
        .d(withPrefix ? "Clutch.rotv_out" : "rotv_out", "rad/s", &c.rotv_out)
        .d(withPrefix ? "Clutch.i_TrqIn2Out" : "i_TrqIn2Out", "", &c.i_TrqIn2Out);
}

/* Variant 2: the quantities of the outside powertrain's measurements. */
void declMirrors(tPTOpenXWD& R)
{
    tPowerTrainXWDIF& X = R.PTIF;
    // In DVA mode there is no model to produce these values, so they are declared with a write
    // place and can be supplied by direct variable access. With a model they are outputs and get
    // none.
    MirrorDecl q(R.DVAMode ? DVA_VC : DVA_None);
    const int nw = R.nWheels;
    if (!R.ECU_used) {
        /* "Engine_on" is the engine control unit's char in every other kind: a quantity keeps its
         * type for the program's life, so an int here would be refused after a run of those
         * kinds (and theirs after this). It is the unit interface's flag, which the outside
         * powertrain's int is copied into (in DVA mode the write goes there directly). */
        q.at("PT.ECU.").i("Status", &X.ECU_Status).flag("Engine_on", &PowerTrain.EngineCUIF.Engine_on);
        q.d("TrqDrag", "Nm", &X.EngineOut.TrqDrag).d("TrqFull", "Nm", &X.EngineOut.TrqFull);
        q.d("TrqOpt", "Nm", &X.EngineOut.TrqOpt);
        q.at("PT.Engine.").d("Trq", "Nm", &X.EngineOut.Trq).d("FuelFlow", "l/s", &X.EngineOut.FuelFlow);
    }
    if (!R.MCU_used) {
        q.at("PT.MCU.").i("Status", &X.MCU_Status);
        q.d("ISG.TrqMot_max", "Nm", &X.ISGOut.TrqMot_max).d("ISG.TrqGen_max", "Nm", &X.ISGOut.TrqGen_max);
        for (int k = 0; k < R.nMotor; k++)
            q.at(numbered("PT.MCU.Motor", k))
                .d("TrqMot_max", "Nm", &X.MotorOut.m[k].TrqMot_max)
                .d("TrqGen_max", "Nm", &X.MotorOut.m[k].TrqGen_max);
    }
    q.at("PT.MotorISG.");
    declMachine(q, X.ISGOut, nw);
    for (int k = 0; k < R.nMotor; k++) {
        q.at(numbered("PT.Motor", k));
        declMachine(q, X.MotorOut.m[k], nw);
    }
    if (!R.TCU_used) {
        q.at("PT.TCU.").i("Status", &X.TCU_Status).d("Clutch.Pos", "", &X.ClutchOut.Pos);
        q.d("GB.Clutch.Pos", "", &X.GearBoxOut.Clutch.Pos).d("GB.Trq_DriveSrc_trg", "Nm", &X.GearBoxOut.Trq_DriveSrc_trg);
        for (int k = 0; k < R.nGearBoxM; k++)
            q.at(k == 0 ? std::string("PT.TCU.GB_M.") : numbered("PT.TCU.GB_M", k))
                .d("Clutch.Pos", "", &X.GearBoxM_Out.GB_m[k].Clutch.Pos)
                .d("Trq_DriveSrc_trg", "Nm", &X.GearBoxM_Out.GB_m[k].Trq_DriveSrc_trg);
    }
    q.at("PT.Clutch.").d("Trq_in", "Nm", &X.ClutchOut.Trq_in).d("Trq_out", "Nm", &X.ClutchOut.Trq_out);
    q.d("rotv_in", "rad/s", &X.ClutchOut.rotv_in).d("rotv_out", "rad/s", &X.ClutchOut.rotv_out);
    q.d("i_TrqIn2Out", "", &X.ClutchOut.i_TrqIn2Out);
    // Shared by the main gearbox and the motor gearboxes. The gear number is declared here for the
    // motor gearboxes only, for example "PT.GearBoxM.GearNo" and "PT.GearBoxM1.GearNo".
    auto gearBox = [&](const std::string& pre, tPTXWDGearBoxOut& g, bool withGear) {
        q.at(pre);
        if (withGear)
            q.i("GearNo", &g.GearNo);
        q.d("i", "", &g.i).d("Trq_in", "Nm", &g.Trq_in).d("Trq_out", "Nm", &g.Trq_out);
        q.d("rotv_in", "rad/s", &g.rotv_in).d("rotv_out", "rad/s", &g.rotv_out);
        declClutchState(q, g.Clutch, true);
    };
    gearBox("PT.GearBox.", X.GearBoxOut, false);
    for (int k = 0; k < R.nGearBoxM; k++)
        gearBox(numbered("PT.GearBoxM", k), X.GearBoxM_Out.GB_m[k], true);
    auto& S = X.PwrSupplyOut;
    q.at("PT.PwrSupply.").d("LV.Pwr", "W", &S.Pwr_LV).d("HV1.Pwr", "W", &S.Pwr_HV1).d("HV2.Pwr", "W", &S.Pwr_HV2);
    q.d("LV.Voltage", "V", &S.Voltage_LV).d("HV1.Voltage", "V", &S.Voltage_HV1).d("HV2.Voltage", "V", &S.Voltage_HV2);
    q.d("Pwr_HV1toLV", "W", &S.Pwr_HV1toLV).d("Pwr_HV1toHV2", "W", &S.Pwr_HV1toHV2);
    q.d("Pwr_HV1toLV_max", "W", &S.Pwr_HV1toLV_max).d("Pwr_HV1toHV2_max", "W", &S.Pwr_HV1toHV2_max);
    q.d("Eta_HV1toLV", "", &S.Eta_HV1toLV).d("Eta_HV1toHV2", "", &S.Eta_HV1toHV2);
    if (!R.BCU_used) {
        q.at("PT.BCU.").i("Status", &X.BCU_Status).d("SOC_LV", "%", &X.BattLVOut.SOC);
        q.d("SOH_LV", "%", &X.BattLVOut.SOH).d("SOC_HV", "%", &X.BattHVOut.SOC).d("SOH_HV", "%", &X.BattHVOut.SOH);
    }
    for (auto [pre, b] : {std::pair{"PT.BattLV.", &X.BattLVOut}, std::pair{"PT.BattHV.", &X.BattHVOut}}) {
        q.at(pre).d("Current", "A", &b->Current).d("AOC", "Ah", &b->AOC).d("Energy", "kWh", &b->Energy);
        q.d("Temp", "K", &b->Temp).d("Pwr_max", "W", &b->Pwr_max);
    }
}

// The declarations register addresses inside the record. They stay valid after Delete because the
// record has static storage and is cleared in place, never freed; moving it to the heap would
// leave dangling addresses behind.
void declQuants(tPTOpenXWD& R)
{
    const bool rota = SimParam_IsAddQuant("PowerTrain-OpenXWD") != 0;
    for (int i = 0; i < R.nWheels; i++) {
        char pre[32];
        std::snprintf(pre, sizeof pre, "PT.W%s.", Vehicle_WheelName(PT_VhclWheelIdx(i)));
        PTPrefix p(pre);
        DDefDouble4(p.get(), "Inert_in", "kgm2", &R.Inert_in[i], DVA_VC);
        if (rota)
            DDefDouble4(p.get(), "rota", "rad/s^2", &R.Wheel[i].rota, DVA_None);
    }
    if (R.Variant == 0) {
        PTEngineCU_DeclQuants();
        PTEngine_DeclQuants();
        PTClutch_DeclQuants();
        PTGearBox_DeclQuants();
    } else if (R.Variant == 2) {
        declMirrors(R);
    }
    // The power terms are declared only when the power calculation is on and no outside model
    // computes them. An outside powertrain has two terms beyond the five of the drive line: Inert
    // and PowerSupply.
    if (!PowerCalcOn || !R.DVAMode)
        return;
    PTPrefix p("PT.PowerDelta.");
    if (R.Variant == 2) {
        auto& D = R.PTIF.PowerDelta;
        for (auto [name, addr] : {std::pair{"Diffs", &D.Diffs}, std::pair{"Shafts", &D.Shafts},
                                  std::pair{"Spring_DL", &D.Spring_DL}, std::pair{"Inert_DL", &D.Inert_DL},
                                  std::pair{"PlanetGear", &D.PlanetGear}, std::pair{"Inert", &D.Inert},
                                  std::pair{"PowerSupply", &D.PowerSupply}})
            DDefDouble4(p.get(), name, "W", addr, DVA_VC);
    } else {
        auto& D = R.DLIF.PowerDelta;
        for (auto [name, addr] : {std::pair{"Diffs", &D.Diffs}, std::pair{"Shafts", &D.Shafts},
                                  std::pair{"Spring_DL", &D.Spring_DL}, std::pair{"Inert_DL", &D.Inert_DL},
                                  std::pair{"PlanetGear", &D.PlanetGear}})
            DDefDouble4(p.get(), name, "W", addr, DVA_VC);
    }
}

} // namespace

// Returns 1 when no kind is selected and 0 when one is. The keys are tested first, and the
// parameters are identified only if at least one key is present with a value.
int PT_NoKindSelected(tInfo* inf, const char* prefix, int cls)
{
    const std::string pre(prefix);
    bool given = false;
    for (const char* suffix : {".Kind", ".FName"}) {
        const std::string key = pre + suffix;
        if (!iKeyExists(inf, key.c_str()))
            continue;
        // A key that is present but empty counts as a deliberate "none" and decides at once: an
        // empty ".Kind" gives 1 even if ".FName" has a value.
        if (!iKeyHasValue(inf, key.c_str()))
            return 1;
        given = true;
    }
    /* without either key no kind is named: the identification would only report it missing */
    if (!given)
        return 1;
    tIdentifiedParams ip{};
    tInfo* p = Vehicle_IdentifyParams(&ip, inf, cls, prefix, nullptr);
    // The answer is formed before InfoDestroy, since KindName may refer to data of the parameter
    // file. That file is destroyed only when the identification opened a separate one; otherwise p
    // is not this function's to free.
    const bool none = !p || !ip.KindName;
    if (p && ip.SeparateFile)
        InfoDestroy(p);
    return none ? 1 : 0;
}

int PTDriveLineXWD_New(tInfo* inf)
{
    tPTOpenXWD& R = PTOpenXWD;
    PTKindRef ref;
    void* inst = nullptr;
    // Common exit for all failures. If the search itself fails, inst is still null and nothing is
    // deleted; after that the instance must be deleted here, because the slot gets it only in the
    // last step.
    auto fail = [&] {
        if (auto del = Model_DeleteFunc(ref.descr ? ref.descr : &R.DL.Descr); del && inst)
            del(inst);
        PT_SlotClear(&R.DL);
        std::memset(&R.DLIF, 0, sizeof R.DLIF);
        return -1;
    };
    if (ref.find(inf, ModelClass_PTDriveLineXWD, "PowerTrain.DLXWD", nullptr, OutsideFileId) != 0)
        return fail();
    if (PT_KindNew(ref, &inst, &R.DLCfg) < 0 || !inst || !Model_DeleteFunc(ref.descr) || !Model_CalcFunc(ref.descr))
        return fail();
    R.DLIF.CfgIF = &R.DLCfg;
    PT_SlotKeep(&R.DL, ref, OutsideFileId, inst);
    return 0;
}

// A null argument means the global record. Calling it again does no further work on the model,
// since the slot is empty by then. The maps are freed last, so that they still exist while the
// outside model's own delete runs.
void PowerTrainXWD_Release(tPTOpenXWD* rec)
{
    tPTOpenXWD& R = rec ? *rec : PTOpenXWD;
    tModelDeleteFunc del = Model_DeleteFunc(&R.PT.Descr);
    void* inst = R.PT.Inst;
    PT_SlotClear(&R.PT);
    if (del && inst)
        del(inst);
    std::memset(&R.PTCfg, 0, sizeof R.PTCfg);
    std::memset(&R.PTIF, 0, sizeof R.PTIF);
    freeMaps(R);
}

void* PowerTrain_OpenXWD_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char*)
{
    const int err0 = PT_ErrCount();
    tPTOpenXWD& R = PTOpenXWD;
    /* a New that failed before leaves its maps behind: they go before the record is cleared */
    freeMaps(R);
    std::memset(&R, 0, sizeof R);

    const char* iface = iGetStringDef(inf, "PowerTrain.DL.Interface.Kind", "");
    const std::string kind = iface ? iface : "";
    // The comparison is exact and case-sensitive, so a missing key, an empty value or "withengine"
    // all lead to variant 2.
    R.Variant = kind == "WithEngine" ? 0 : kind == "WithMotor" ? 1 : 2;
    R.nWheels = std::clamp(cfg->nWheels, 0, static_cast<int>(PT_NWHEELS));
    for (int i = 0; i < R.nWheels; i++)
        R.Wheel[i].Iyy = cfg->Iyy[i];

    const bool ok = R.Variant == 0 ? newWithEngine(inf, cfg) : R.Variant == 1 ? newWithMotor(inf, cfg) : newOutside(inf, cfg);
    if (!ok || PTControl_New(inf) < 0)
        return nullptr;
    tPTControlCfgIF& ctl = powerTrain.Control.CfgIF;
    // Written after PTControl_New so that the outside powertrain's planetary gear data are the
    // ones that remain in the control's configuration.
    if (R.Variant == 2) {
        ctl.nPlanetGear = R.PTCfg.nPlanetGear;
        ctl.PlanetGear.Ratio = R.PTCfg.PlanetGear.Ratio;
    }
    cfg->Velocity_max = ctl.Velocity_max;
    cfg->StartEngineWithSST = ctl.StartEngineWithSST;

    declQuants(R);
    // Checked after the declarations so that their errors count too. Any error logged since the
    // start makes New fail, even if the component that logged it reported success.
    if (PT_ErrCount() != err0)
        return nullptr;
    return &R;
}

void PowerTrain_OpenXWD_Delete(void* inst)
{
    tPTOpenXWD& R = inst ? *static_cast<tPTOpenXWD*>(inst) : PTOpenXWD;
    PTControl_Delete();
    switch (R.Variant) {
    case 0:
        PTEngineCU_Delete();
        PTEngine_Delete();
        PTMotorCU_Delete();
        PTMotor_Delete(-1);
        PTTransmCU_Delete();
        PTClutch_Delete();
        PTGearBox_Delete();
        break;
    case 1:
        PTMotorCU_Delete();
        PTMotor_Delete(0);
        PTTransmCU_Delete();
        PTGearBoxM_Delete(0);
        break;
    // This branch returns early because the outside powertrain variant makes neither a drive line
    // slot nor the built-in power supply. PowerTrainXWD_Release must come before the memset, which
    // would lose the map pointers and the instance.
    default:
        if (R.ECU_used)
            PTEngineCU_Delete();
        if (R.TCU_used)
            PTTransmCU_Delete();
        if (R.MCU_used)
            PTMotorCU_Delete();
        if (R.BCU_used)
            PTBatteryCU_Delete();
        PowerTrainXWD_Release(&R);
        std::memset(&R, 0, sizeof R);
        return;
    }
    releaseDriveLine(R);
    PTBatteryCU_Delete();
    PTPowerSupply_Delete();
    // Comes last because Variant and the drive line slot are needed up to this point.
    std::memset(&R, 0, sizeof R);
}

int PowerTrain_OpenXWD_StartCond(void* inst, tPTStartCond* sc, tPowerTrainIF* IF)
{
    tPTOpenXWD& R = inst ? *static_cast<tPTOpenXWD*>(inst) : PTOpenXWD;
    for (int i = 0; i < R.nWheels; i++)
        IF->WheelOut[i].rotv = sc->Wheel_rotv[i];
    // Entry 0 is the main gearbox and the entries from 1 on are the motor gearboxes. With GearNo =
    // 3 the engine variant and the outside powertrain pass 3 in entry 0, while the motor variant
    // passes it in entry 1 and leaves entry 0 at 0.
    int gears[1 + PT_NGEARBOXM] = {};
    const tPTGearBoxStartCond gb{sc->GearNo, sc->GearBoxOut_rotv, 1.0, sc->Engine_rotv};
    if (R.Variant == 0) {
        // The clutch position of the start conditions counts only for a manual gearbox; with any
        // other kind the clutch starts at 1.0.
        const tPTClutchStartCond cl{powerTrain.PT.CfgIF.GBKind == GBKind_Manual ? sc->Clutch : 1.0, sc->Engine_rotv};
        if (PTClutch_StartCond(&cl) < 0 || PTGearBox_StartCond(&gb) < 0)
            return -1;
        gears[0] = sc->GearNo;
        if (PTTransmCU_StartCond(gears) < 0)
            return -1;
    } else if (R.Variant == 1) {
        const tPTClassSlot& K = powerTrain.GearBoxM[0].K;
        if (auto start = PT_Slot<int(void*, const tPTGearBoxStartCond*, tPTGearBoxIF*)>(K, PT_SLOT_STARTCOND))
            if (start(K.Inst, &gb, &PowerTrain.GearBoxMIF[0]) < 0)
                return -1;
        gears[1] = sc->GearNo;
        if (PTTransmCU_StartCond(gears) < 0)
            return -1;
    }
    if (R.Variant != 2) {
        // A start function is optional for an outside model. In DVA mode the slot is empty, so the
        // step is skipped and the start conditions still succeed.
        if (auto start = PT_Slot<int(void*, const double*, tPTDriveLineXWDIF*)>(R.DL, PT_SLOT_STARTCOND))
            if (start(R.DL.Inst, sc->Wheel_rotv, &R.DLIF) < 0)
                return -1;
        return 0;
    }
    gears[0] = sc->GearNo;
    if (PTTransmCU_StartCond(gears) < 0)
        return -1;
    if (auto start = PT_Slot<int(void*, tPTStartCond*, tPowerTrainXWDIF*)>(R.PT, PT_SLOT_STARTCOND))
        if (start(R.PT.Inst, sc, &R.PTIF) < 0)
            return -1;
    return 0;
}

void PowerTrain_OpenXWD_Register(void)
{
    // The descriptor starts zeroed, so a slot not set here stays empty. There is none for
    // declaring quantities, because New does that itself.
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PowerTrain_OpenXWD_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PowerTrain_OpenXWD_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PowerTrain_OpenXWD_Delete);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PowerTrain_OpenXWD_StartCond);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PowerTrain, "OpenXWD", &d);
}
