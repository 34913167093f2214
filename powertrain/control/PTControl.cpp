/*
 * The class frame of the powertrain control unit: the kind lookup (default "Generic 1"), the
 * configuration handed to the kind, the measurement copy into PowerTrain.ControlIF, the class
 * quantities "PT.Control." and the access point PTC at the end of the step, where plug-ins and
 * direct variable access may overwrite the targets before the components read them.
 */
#include "powertrain/control/PTControl.h"

#include "brake_steer/BrakeKinds.h"
#include "base/Log.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "powertrain/frame/ptFrameInt.h"
#include "powertrain/frame/ptGearBoxCfg.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "fmu/Plugins.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

namespace {

// PT_NOTSET as a double, for the double targets; the integer targets take PT_NOTSET itself. It is
// written once at the end of PTControl_New and not again in PTControl_Calc, so a target that the
// kind has written keeps its last value until something overwrites it.
constexpr double kNotSet = PT_NOTSET;

// Joins two sources: the voltage level comes from the machine's own configuration, ratio, torque
// maps and speed limits from the motor control unit's.
void copyMachineCfg(tPTControlMachineCfg* dst, const tPTMotorCUMachineCfg& mc, int level)
{
    dst->Level = level;
    dst->Ratio = mc.Ratio;
    dst->TrqMotMap = mc.Mot.TrqMap;
    dst->rotv_Mot_max = mc.rotv_Mot_max;
    dst->TrqGenMap = mc.Gen.TrqMap;
    dst->rotv_Gen_max = mc.rotv_Gen_max;
}

// Brings a count into 0..max, so that loops over it stay inside the fixed arrays: -1 becomes 0,
// and a count above max becomes max.
int clampCount(int n, int max)
{
    return std::clamp(n, 0, max);
}

/* The configuration of the kind from the components made before the control unit. */
void fillCfg(tPTControlCfgIF& c)
{
    const tPowerTrainPriv& P = powerTrain;
    const tPowerTrainCfgIF& pc = P.PT.CfgIF;
    const tPTEngineCfgIF& eng = P.Engine.CfgIF;
    /* the planetary set is the one thing the powertrain kind hands over in the record itself */
    const int nPlanetGear = c.nPlanetGear;
    // Has to be read before the reset below, which would wipe it.
    const double pgRatio = c.PlanetGear.Ratio;
    // Drops whatever an earlier set-up left. StartEngineWithSST is not filled in this function; it
    // gets its value when PTControl_ReadCommon runs on the record.
    c = tPTControlCfgIF{};
    c.nPlanetGear = nPlanetGear;
    c.PlanetGear.Ratio = pgRatio;
    c.PTKind = pc.PTKind;
    c.ClKind = P.Clutch.CfgIF.ClKind;
    c.nMotor = clampCount(P.MotorCU.CfgIF.nMotor, PT_NMOTORS);
    c.nGearBoxM = clampCount(P.TransmCU.CfgIF.nGearBoxM, PT_NGEARBOXM);
    /* the vehicle has at most 8 wheels; more cannot reach here */
    assert(pc.nWheels <= PT_NWHEELS);
    // The assert vanishes in a build with NDEBUG; the clamp still keeps the wheel loops of
    // PTControl_Calc and copyInputs within PT_NWHEELS.
    c.nWheels = clampCount(pc.nWheels, PT_NWHEELS);
    c.WheelRadius = pc.WheelRadius;
    c.Aero_Frcx = pc.Aero_Frcx;
    c.DL_iDiff_mean = pc.DL_iDiff_mean;
    for (int k = 0; k < PT_NDRIVESRC; k++)
        c.DriveSource[k].Pos = P.DriveLine.CfgIF.DriveSourcePos[k];
    const tPTBatteryCUCfg& b = P.BatteryCU.Cfg;
    // The values are assigned by position, so their order must follow the members of the battery
    // record; all are plain numbers and a swap would compile.
    c.BattLV = {b.BattLV.SOC_min, b.BattLV.SOC_max, b.BattLV.Capacity, b.BattLV.Voltage};
    c.BattHV = {b.BattHV.SOC_min, b.BattHV.SOC_max, b.BattHV.Capacity, b.BattHV.Voltage};
    c.Engine.Fuel_l2kWh = P.Engine.Tank.EnergyPerLitre;
    c.Engine.rotv_max = eng.rotv_max;
    c.Engine.rotv_idle = eng.rotv_idle;
    c.Engine.rotv_opt = eng.rotv_opt;
    c.Engine.TrqFull = eng.TrqFull;
    c.Engine.TrqDrag = eng.TrqDrag;
    c.Engine.TrqOpt = eng.TrqOpt;
    copyMachineCfg(&c.ISG, P.MotorCU.CfgIF.ISG, P.ISG.CfgIF.Level);
    for (int k = 0; k < c.nMotor; k++)
        copyMachineCfg(&c.Motor[k], P.MotorCU.CfgIF.Motor[k], P.Motor[k].CfgIF.Level);
    PT_GearBoxCfgForControl(&c.GearBox, P.GearBox.CfgIF);
    // Must stay after PT_GearBoxCfgForControl, so that the powertrain's view of the kind is the
    // one that remains.
    c.GearBox.GBKind = pc.GBKind;   /* the powertrain's view: AutoWithManual may become AutoNoManual */
    for (int k = 0; k < c.nGearBoxM; k++)
        PT_GearBoxCfgForControl(&c.GearBoxM[k], P.GearBoxM[k].CfgIF);
    // A starting value: PTControl_ReadCommon and PTControl_CalcVelocityMax both replace it when
    // they are called on this record.
    c.Velocity_max = pc.Velocity_max;
}

// Puts the targets into their neutral state: loads 0, the other targets "not set". It covers all
// motors and motor gearboxes, not just the configured ones. PTControl_New calls it after the
// kind's New and quantity declaration, so values that those put into these targets do not survive.
void presetOutputs(tPTControlIF& C)
{
    auto trg = [](tPTControlClutchTrg& t) { t = {kNotSet, kNotSet, kNotSet}; };
    auto gbOut = [&](tPTControlGearBoxOut& g) {
        g.GearNoTrg = PT_NOTSET;
        g.GearNoTrg_dis = PT_NOTSET;
        g.set_ParkBrake = PT_NOTSET;
        g.i_trg = kNotSet;
        g.rotv_in_trg = kNotSet;
        g.Trq_out_trg = kNotSet;
        trg(g.Clutch);
        trg(g.Clutch_dis);
    };
    C.EngineOut.FuelCutOff = PT_NOTSET;
    C.EngineOut.Load = 0.0;
    C.EngineOut.Trq_trg = kNotSet;
    C.EngineOut.rotv_trg = kNotSet;
    C.ISGOut = {0.0, kNotSet, kNotSet};
    for (auto& m : C.MotorOut)
        m = {0.0, kNotSet, kNotSet};
    trg(C.ClutchOut);
    gbOut(C.GearBoxOut);
    for (auto& g : C.GearBoxM_Out)
        gbOut(g);
    C.PwrSupplyOut.Pwr_HV1toLV_trg = kNotSet;
    C.StrategyMode = StratMode_None;
}

// Declares a double with the access place DVA_PTC, the one PTControl_Calc applies after the kind's
// step. A target declared with another place would not be overwritten at that point.
void defD(tDDictPrefix* p, const char* name, const char* unit, double* addr)
{
    DDefDouble4(p, name, unit, addr, DVA_PTC);
}

void machineQuants(const char* prefix, tPTControlMachineOut& m)
{
    PTPrefix p(prefix);
    defD(p.get(), "Load", "", &m.Load);
    defD(p.get(), "Trq_trg", "Nm", &m.Trq_trg);
    defD(p.get(), "rotv_trg", "rad/s", &m.rotv_trg);
}

// Declares the three targets of one clutch below the caller's prefix. The longest name in use,
// "Clutch_dis.rotv_out_trg", has 23 characters and fits the buffer easily; a longer group name
// would be cut by snprintf without a message.
void clutchQuants(tDDictPrefix* p, const char* group, tPTControlClutchTrg& c)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s.Pos", group);
    defD(p, name, "", &c.Pos);
    std::snprintf(name, sizeof name, "%s.Trq_out_trg", group);
    defD(p, name, "Nm", &c.Trq_out_trg);
    std::snprintf(name, sizeof name, "%s.rotv_out_trg", group);
    defD(p, name, "rad/s", &c.rotv_out_trg);
}

// Declares quantities only for the configured motors and motor gearboxes, so cfg must hold its
// final counts before the call.
void declClassQuants(tPTControlIF& C, const tPTControlCfgIF& cfg)
{
    {
        PTPrefix p("PT.Control.");
        DDefStates(DDefInt(p.get(), "StrategyMode", "", &C.StrategyMode, DVA_None), 13, -1);
    }
    {
        PTPrefix p("PT.Control.Engine.");
        DDefInt(p.get(), "set_ISC", "", &C.EngineOut.set_ISC, DVA_PTC);
        DDefInt(p.get(), "FuelCutOff", "", &C.EngineOut.FuelCutOff, DVA_PTC);
        defD(p.get(), "Load", "", &C.EngineOut.Load);
        defD(p.get(), "Trq_trg", "Nm", &C.EngineOut.Trq_trg);
        defD(p.get(), "rotv_trg", "rad/s", &C.EngineOut.rotv_trg);
    }
    machineQuants("PT.Control.ISG.", C.ISGOut);
    char buf[64];
    // The first motor carries no number: with nMotor = 3 the prefixes are "PT.Control.Motor.",
    // "PT.Control.Motor1." and "PT.Control.Motor2.". The motor gearboxes below follow the same
    // rule.
    for (int k = 0; k < cfg.nMotor; k++) {
        if (k == 0)
            std::snprintf(buf, sizeof buf, "PT.Control.Motor.");
        else
            std::snprintf(buf, sizeof buf, "PT.Control.Motor%d.", k);
        machineQuants(buf, C.MotorOut[k]);
    }
    {
        PTPrefix p("PT.Control.Clutch.");
        defD(p.get(), "Pos", "", &C.ClutchOut.Pos);
        defD(p.get(), "Trq_out_trg", "Nm", &C.ClutchOut.Trq_out_trg);
        defD(p.get(), "rotv_out_trg", "rad/s", &C.ClutchOut.rotv_out_trg);
    }
    {
        PTPrefix p("PT.Control.GB.");
        tPTControlGearBoxOut& g = C.GearBoxOut;
        DDefInt(p.get(), "GearNoTrg", "", &g.GearNoTrg, DVA_PTC);
        DDefInt(p.get(), "GearNoTrg_dis", "", &g.GearNoTrg_dis, DVA_PTC);
        defD(p.get(), "i_trg", "", &g.i_trg);
        defD(p.get(), "Trq_out_trg", "Nm", &g.Trq_out_trg);
        defD(p.get(), "rotv_in_trg", "rad/s", &g.rotv_in_trg);
        clutchQuants(p.get(), "Clutch", g.Clutch);
        clutchQuants(p.get(), "Clutch_dis", g.Clutch_dis);
    }
    for (int k = 0; k < cfg.nGearBoxM; k++) {
        if (k == 0)
            std::snprintf(buf, sizeof buf, "PT.Control.GB_M.");
        else
            std::snprintf(buf, sizeof buf, "PT.Control.GB_M%d.", k);
        PTPrefix p(buf);
        tPTControlGearBoxOut& g = C.GearBoxM_Out[k];
        DDefInt(p.get(), "GearNoTrg", "", &g.GearNoTrg, DVA_PTC);
        defD(p.get(), "Trq_out_trg", "Nm", &g.Trq_out_trg);
        defD(p.get(), "rotv_in_trg", "rad/s", &g.rotv_in_trg);
        clutchQuants(p.get(), "Clutch", g.Clutch);
    }
    {
        PTPrefix p("PT.Control.PwrSupply.");
        defD(p.get(), "Pwr_HV1toLV_trg", "W", &C.PwrSupplyOut.Pwr_HV1toLV_trg);
    }
}

// The shared way out of a failed PTControl_New. The instance is deleted first, because the delete
// function is looked up through ref.descr and ref is released last. inst may be null, when the
// lookup failed or the kind's New returned nothing; then only the slot, the strategy and ref are
// cleaned up.
void fail(tPTClassSlot& K, PTKindRef& ref, void* inst)
{
    auto del = ref.descr ? Model_DeleteFunc(ref.descr) : nullptr;
    if (del && inst)
        del(inst);
    PT_SlotClear(&K);
    PTStrat_Reset();
    ref.release();
}

void copyMachineIn(tPTControlMachineIn& dst, const tPTMotorCUMachineIn& in, const tPTMotorCUMachineOut& out)
{
    dst.rotv = in.rotv;
    dst.Trq = in.Trq;
    dst.PwrElec = in.PwrElec;
    dst.TrqMot_max = out.TrqMot_max;
    dst.TrqGen_max = out.TrqGen_max;
}

// The position is passed separately because it stands in the output block of the transmission
// control unit, whereas speeds and torques stand in its input block.
void copyClutchState(tPTControlClutchState& dst, const tPTTransmCUClutchIn& in, double pos)
{
    dst.Pos = pos;
    dst.rotv_in = in.rotv_in;
    dst.rotv_out = in.rotv_out;
    dst.Trq_in = in.Trq_in;
    dst.Trq_out = in.Trq_out;
    dst.TrqIn2Out = in.i_TrqIn2Out;
}

void copyGearBoxIn(tPTControlGearBoxIn& dst, const tPTTransmCUGearBoxIn& in, const tPTTransmCUGearBoxOut& out)
{
    dst.GearNo = in.GearNo;
    dst.GearNo_dis = in.GearNo_dis;
    dst.Trq_DriveSrc_trg = out.Trq_DriveSrc_trg;
    dst.i = in.i;
    dst.rotv_in = in.rotv_in;
    dst.rotv_out = in.rotv_out;
    dst.Trq_in = in.Trq_in;
    dst.Trq_out = in.Trq_out;
    copyClutchState(dst.Clutch, in.Clutch, out.Clutch.Pos);
    copyClutchState(dst.Clutch_dis, in.Clutch_dis, out.Clutch_dis.Pos);
}

// Seven doubles in a row, assigned by position: the compiler would not notice two swapped
// arguments, so callers must keep this order.
void copyBatt(tPTControlBattIn& dst, double soc, double soh, double cur, double aoc, double temp, double energy,
              double pmax)
{
    dst = {soc, soh, cur, aoc, temp, energy, pmax};
}

// Gathers the inputs of one step from the interface blocks of the powertrain and its control
// units. Motors, motor gearboxes and wheels are copied up to the counts in cfg; entries beyond
// them are not refreshed.
void copyInputs(tPTControlIF& C, const tPTControlCfgIF& cfg)
{
    const tPowerTrain& PT = PowerTrain;
    const tPowerTrainIF& IF = PT.IF;
    C.Key = IF.Key;
    C.SST = IF.SST;
    C.SelectorCtrl = IF.SelectorCtrl;
    C.GearNoTrg = IF.GearNoTrg;
    C.Clutch = IF.Clutch;
    C.Gas = IF.Gas;
    C.Brake = IF.Brake;
    C.Velocity = IF.Velocity;
    for (int k = 0; k < 5; k++)
        C.UserSignal[k] = IF.UserSignal[k];

    const tPTEngineCUIF& ecu = PT.EngineCUIF;
    C.ECU_Status = ecu.Status;
    C.EngineIn.Engine_on = ecu.Engine_on;
    C.EngineIn.rotv = ecu.rotv;
    C.EngineIn.Trq = ecu.Trq;
    C.EngineIn.TrqDrag = ecu.TrqDrag;
    C.EngineIn.TrqFull = ecu.TrqFull;
    C.EngineIn.TrqOpt = ecu.TrqOpt;
    C.EngineIn.FuelFlow = ecu.FuelFlow;

    const tPTMotorCUIF& mcu = PT.MotorCUIF;
    C.MCU_Status = mcu.Status;
    copyMachineIn(C.ISGIn, mcu.ISGIn, mcu.ISGOut);
    for (int k = 0; k < cfg.nMotor; k++)
        copyMachineIn(C.MotorIn[k], mcu.MotorIn[k], mcu.MotorOut[k]);

    const tPTTransmCUIF& tcu = PT.TransmCUIF;
    C.TCU_Status = tcu.Status;
    C.ClutchIn.Pos = tcu.ClutchOut.Pos;
    C.ClutchIn.rotv_in = tcu.ClutchIn.rotv_in;
    C.ClutchIn.rotv_out = tcu.ClutchIn.rotv_out;
    C.ClutchIn.Trq_in = tcu.ClutchIn.Trq_in;
    C.ClutchIn.Trq_out = tcu.ClutchIn.Trq_out;
    C.ClutchIn.i_TrqIn2Out = tcu.ClutchIn.i_TrqIn2Out;
    copyGearBoxIn(C.GearBoxIn, tcu.GearBoxIn, tcu.GearBoxOut);
    for (int k = 0; k < cfg.nGearBoxM; k++)
        copyGearBoxIn(C.GearBoxM_In[k], tcu.GearBoxM_In[k], tcu.GearBoxM_Out[k]);

    const tPTBatteryCUIF& bcu = PT.BatteryCUIF;
    C.BCU_Status = bcu.Status;
    // State of charge and state of health come from the battery control unit itself, the remaining
    // values from its block for the battery.
    copyBatt(C.BattLVIn, bcu.SOC_LV, bcu.SOH_LV, bcu.BattLV.Current, bcu.BattLV.AOC, bcu.BattLV.Temp,
             bcu.BattLV.Energy, bcu.BattLV.Pwr_max);
    copyBatt(C.BattHVIn, bcu.SOC_HV, bcu.SOH_HV, bcu.BattHV.Current, bcu.BattHV.AOC, bcu.BattHV.Temp,
             bcu.BattHV.Energy, bcu.BattHV.Pwr_max);

    const tPTPowerSupplyIF& ps = PT.PowerSupplyIF;
    auto& pi = C.PwrSupplyIn;
    PT_CopyPowerSupply(pi, ps);

    for (int i = 0; i < cfg.nWheels; i++)
        C.WheelIn[i].Trq_BrakeReg_trg = IF.WheelIn[i].Trq_BrakeReg_trg;
    /* the usual wheel counts as fixed-size copies, a few vector moves: GCC makes the loop a call
     * of memmove */
    switch (cfg.nWheels) {
    // Copies whole elements, while the default case copies Trq_trg alone. Source and destination
    // elements must therefore keep the same layout, and a further member that the kinds need has
    // to be added to the default loop too.
    case 2: std::memcpy(C.DriveSrcIn, IF.DriveSrcIn, 2 * sizeof C.DriveSrcIn[0]); break;
    case 4: std::memcpy(C.DriveSrcIn, IF.DriveSrcIn, 4 * sizeof C.DriveSrcIn[0]); break;
    default:
        for (int i = 0; i < cfg.nWheels; i++)
            C.DriveSrcIn[i].Trq_trg = IF.DriveSrcIn[i].Trq_trg;
    }
}

} // namespace

// Reads the keys common to the kinds. Success is judged by comparing the error count before and
// after, so errors logged earlier do not make it fail.
int PTControl_ReadCommon(tInfo* inf, tPTControlCfgIF* cfg, const char*)
{
    const int err0 = PT_ErrCount();
    cfg->StartEngineWithSST = iGetIntDef(inf, "PowerTrain.Control.StartEngineWithSST", 0);
    // Given in whole km/h and stored in m/s: the default 260 becomes about 72.2 m/s.
    cfg->Velocity_max = iGetIntDef(inf, "PowerTrain.Control.Velocity_max", 260) * PT_KmhToMS;
    return PT_ErrCount() != err0 ? -1 : 0;
}

// Estimates the top speed in the highest forward gear: it steps the engine speed from idle to
// maximum and stops where the full-load power no longer exceeds the aerodynamic drag power.
// Rolling resistance and driveline losses are not considered. Without a full-load map, or with
// drag factor, axle ratio or wheel radius practically 0, the result is -1.
void PTControl_CalcVelocityMax(tPTControlCfgIF* cfg)
{
    const LinMap* full = cfg->Engine.TrqFull;
    if (!full || cfg->Aero_Frcx <= 1e-6 || cfg->DL_iDiff_mean <= 1e-6 || cfg->WheelRadius <= 1e-6) {
        cfg->Velocity_max = -1.0;
        return;
    }
    // The ratios are indexed by gear number, so six forward gears read entry 6; the clamp keeps
    // the index inside the array.
    const int nf = std::clamp(cfg->GearBox.nFGears, 0, PT_NGEARS - 1);
    double iTop = cfg->GearBox.iForwardGears[nf];
    // A missing ratio counts as direct drive, which also avoids a division by 0 below.
    if (iTop <= 1e-6)
        iTop = 1.0;
    const double w0 = cfg->Engine.rotv_idle, w1 = cfg->Engine.rotv_max;
    constexpr int n = 500;
    double v = 0.0;
    for (int k = 0; k < n; k++) {
        // Covers both ends: k = 0 gives w0 and k = 499 gives w1. The product is formed in double
        // before the division, so no integer division occurs.
        const double w = w0 + (w1 - w0) * k / (n - 1);
        v = w * cfg->WheelRadius / iTop / cfg->DL_iDiff_mean;
        const double P = w * LinMap_Eval(full, w);
        // Drag force grows with v squared, drag power with v cubed. With w = 600 rad/s, radius 0.3
        // m, gear 0.8 and axle 3, v is 75 m/s; a factor of 0.4 then takes 168750 W, and 250 Nm
        // deliver only 150000 W, so the search ends. If no point breaks the loop, v is the speed
        // at rotv_max.
        if (P - cfg->Aero_Frcx * v * v * v <= 0.0)
            break;
    }
    cfg->Velocity_max = v;
}

// Finds the kind, creates its instance and only then fills the class slot, which is cleared at the
// start. After a failure the slot is therefore empty and PTControl_Calc runs no kind.
int PTControl_New(tInfo* vhcl)
{
    tPTClassSlot& K = powerTrain.Control.K;
    tPTControlCfgIF& cfg = powerTrain.Control.CfgIF;
    tPTControlIF& C = PowerTrain.ControlIF;
    PT_SlotClear(&K);
    PTKindRef ref;
    const int found = ref.find(vhcl, ModelClass_PTControl, "PowerTrain.Control", "Generic 1", InfoParamId_PTControl);
    if (found != 0) {
        if (found > 0)
            LogErrF(EC_Init, "PowerTrain.Control: No kind given");
        fail(K, ref, nullptr);
        return -1;
    }
    void* inst = nullptr;
    if (auto fnNew = Model_SlotFunc<void*(tInfo*, tPTControlCfgIF*, const char*)>(ref.descr, MODEL_SLOT_NEW)) {
        fillCfg(cfg);
        inst = fnNew(ref.inf, &cfg, ref.kindKey.c_str());
        // A kind that has a New must return an instance and also have a delete function, as
        // nothing else could free that instance.
        if (!inst || !Model_DeleteFunc(ref.descr)) {
            fail(K, ref, inst);
            return -1;
        }
        InfoParam_GetModelDescr(InfoParamId_PTControl, ref.descr, inst);
    }
    if (!Model_CalcFunc(ref.descr)) {
        fail(K, ref, inst);
        return -1;
    }
    PT_SlotSet(&K, ref.descr, inst);
    // Set after the kind's New, which has to use the cfg pointer it is given, and before the kind
    // declares its quantities.
    C.CfgIF = &cfg;
    if (auto decl = Model_DeclQuantsFunc(ref.descr))
        decl(inst);
    declClassQuants(C, cfg);
    presetOutputs(C);
    ref.release();
    return 0;
}

// One step: collect the inputs, run the kind, pass its results on, then open the access point. The
// kind's return value is handed back only at the end, so an error does not skip the access point.
// Without a kind the result is 0.
int PTControl_Calc(double dt)
{
    tPTControlIF& C = PowerTrain.ControlIF;
    const tPTControlCfgIF& cfg = powerTrain.Control.CfgIF;
    copyInputs(C, cfg);
    const tPTClassSlot& K = powerTrain.Control.K;
    auto calc = PT_Slot<int(void*, tPTControlIF*, double)>(K, MODEL_SLOT_CALC);
    const int rv = calc ? calc(K.Inst, &C, dt) : 0;
    tPowerTrainIF& IF = PowerTrain.IF;
    // Taken over before the access point: a change made there to these fields of C does not reach
    // PowerTrain.IF in this step.
    IF.Ignition = C.Ignition;
    IF.OperationState = C.OperationState;
    IF.OperationError = C.OperationError;
    for (int i = 0; i < cfg.nWheels; i++) {
        IF.WheelOut[i].Trq_BrakeReg = C.WheelOut[i].Trq_BrakeReg;
        IF.WheelOut[i].Trq_BrakeReg_max = C.WheelOut[i].Trq_BrakeReg_max;
    }
    // The order decides who wins: direct variable access overwrites what the first plug-in call
    // set, and the second call sees the result and has the last word.
    Plugins_CalcBefore(DVA_PTC, dt);
    DVA_ApplyAtPlace(DVA_PTC);
    Plugins_CalcAfter(DVA_PTC, dt);
    return rv;
}

// Same order as in fail: first the instance, then the strategy state.
void PTControl_Delete(void)
{
    PT_SlotDelete(&powerTrain.Control.K);
    PTStrat_Reset();
}
