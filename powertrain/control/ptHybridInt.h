/*
 * What the hybrid control kinds (Micro, Parallel, AxleSplit) share: the gear target of the
 * driver, the neutral targets of the machines, the engine-off and off outputs, the outside
 * drive-source torque request, the cycle around the operation state machine and the maximum-speed
 * estimates with the machines' power (engine side, traction motors). Main
 * thread (the Calcs) and start thread (the estimate); no state of its own.
 */
#ifndef KS_POWERTRAIN_CONTROL_PTHYBRIDINT_H
#define KS_POWERTRAIN_CONTROL_PTHYBRIDINT_H

#include "powertrain/control/PTControl.h"

#include "numerics/LinMap.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <cmath>

namespace pthybrid {

constexpr double NotSet = PT_NOTSET;

inline bool isSet(double v)
{
    return v != NotSet;
}

inline bool engineOn(int mode)
{
    return mode >= StratMode_LoadShift && mode <= StratMode_EngDrive;
}
inline bool engineOff(int mode)
{
    return mode >= StratMode_StartStop && mode <= StratMode_ElecDrive;
}
inline bool transition(int mode)
{
    return mode >= StratMode_EngStart;
}

inline void neutral(tPTControlMachineOut& m)
{
    m.Load = 0.0;
    m.Trq_trg = NotSet;
    m.rotv_trg = NotSet;
}

/* The driver's gear target: a manual gearbox takes gear and clutch pedal, an automatic with
 * manual selection the gear in Drive with selector 2, otherwise none. */
inline void gearTarget(tPTControlIF* IF, int gbKind)
{
    if (gbKind == GBKind_Manual) {
        IF->GearBoxOut.GearNoTrg = IF->GearNoTrg;
        IF->ClutchOut.Pos = IF->Clutch;
    } else if (gbKind == GBKind_AutoWithManual && IF->SelectorCtrl == 2 && IF->OperationState == PTOperState_Drive) {
        IF->GearBoxOut.GearNoTrg = IF->GearNoTrg;
    } else {
        IF->GearBoxOut.GearNoTrg = PT_NOTSET;
    }
}

/* The outside torque request of drive source ds, else the transmission's (tcu), NotSet when
 * neither is set: the outside one wins. */
inline double torqueRequest(const tPTControlIF* IF, int ds, double tcu)
{
    const double ext = IF->DriveSrcIn[ds].Trq_trg;
    return isSet(ext) ? ext : tcu;
}

inline double engineLimit(const tPTControlIF* IF, double t)
{
    return std::clamp(t, IF->EngineIn.TrqDrag, std::max(IF->EngineIn.TrqDrag, IF->EngineIn.TrqFull));
}

/* One cycle of a hybrid kind: consumption, exploited power, the operation state machine and the
 * outputs of its function, then the driver's gear target. k supplies what differs by kind:
 * off(IF) the off outputs; start(IF) the start elements at a start, started(IF) the rest once the
 * engine runs; skipStart(IF); drive(IF, dt). The function's return (1 done, 0 going on), -1 when
 * the state machine failed. */
template <class Kind>
int hybridCalc(Kind&& k, tPTControlIF* IF, double dt, int gbKind)
{
    PTConsump_Calc(&ptControl.Consump, IF, dt);
    PTStrat_PwrExploited_Calc(IF, dt);
    if (PTControlOSM_Calc(dt) < 0)
        return -1;
    int rv = 0;
    switch (ptControl.OSMIF.OSMFunc) {
    case OSMFunc_Absent:
    case OSMFunc_PowerOff:
        k.off(IF);
        rv = 1;
        break;
    case OSMFunc_PowerOn:
        k.off(IF);
        IF->Ignition = 1;
        rv = 1;
        break;
    case OSMFunc_Start:
        IF->ISGOut.Load = 1.0;
        k.start(IF);
        if (IF->EngineIn.Engine_on) {
            ptControl.StrategyMode = StratMode_EngDrive;
            IF->EngineOut.set_ISC = 1;
            IF->EngineOut.Load = NotSet;
            IF->EngineOut.Trq_trg = 0.0;
            IF->ISGOut.Trq_trg = 0.0;
            IF->ISGOut.Load = NotSet;
            k.started(IF);
            rv = 1;
        }
        break;
    case OSMFunc_SkipStart:
        IF->ISGOut.Load = 0.0;
        k.skipStart(IF);
        rv = 1;
        break;
    case OSMFunc_Drive:
        k.drive(IF, dt);
        break;
    default:
        break;
    }
    ptControl.OSMIF.FuncReturn = rv;
    gearTarget(IF, gbKind);
    return rv;
}

/* The operation state machine of a hybrid kind (no accessory state; the states switched by the
 * start-stop button unless "StartEngineWithSST" is 0; without skipStart no start may be skipped)
 * and the gas interpretation below prefix: 0, or -1 when either could not be made. */
inline int osmNew(tInfo* inf, tPTControlCfgIF* cfg, int gbKind, const char* prefix, const char* name,
                  bool skipStart = true)
{
    tPTControlOSMCfg& o = ptControl.OSMCfg;
    o.GBKind = gbKind;
    o.StartEngineWithSST = iGetIntDef(inf, "PowerTrain.Control.StartEngineWithSST", 1);
    for (int& f : o.Func_used)
        f = 0;
    for (int f : {OSMFunc_Absent, OSMFunc_PowerOff, OSMFunc_PowerOn, OSMFunc_Start, OSMFunc_SkipStart, OSMFunc_Drive})
        o.Func_used[f] = 1;
    o.Func_used[OSMFunc_SkipStart] = skipStart ? 1 : 0;
    if (PTControlOSM_New(inf) < 0 || PTStrat_GasInterpret_New(&ptControl.GasInterpret, inf, prefix, name, cfg) < 0)
        return -1;
    return 0;
}

/* Highest speed at which the drive power still beats the aero drag in top gear; the power at
 * engine speed w is power(w). -1 when the data are missing. */
template <class Power>
double velocityMax(const tPTControlCfgIF* cfg, Power power)
{
    if (!cfg->Engine.TrqFull || cfg->Aero_Frcx <= 1e-6 || cfg->DL_iDiff_mean <= 1e-6 || cfg->WheelRadius <= 1e-6)
        return -1.0;
    const int nf = std::clamp(cfg->GearBox.nFGears, 0, PT_NGEARS - 1);
    double iTop = cfg->GearBox.iForwardGears[nf];
    if (iTop <= 1e-6)
        iTop = 1.0;
    const double w0 = cfg->Engine.rotv_idle, w1 = cfg->Engine.rotv_max;
    constexpr int n = 500;
    double v = 0.0;
    for (int k = 0; k < n; k++) {
        const double w = w0 + (w1 - w0) * k / (n - 1);
        v = w * cfg->WheelRadius / iTop / cfg->DL_iDiff_mean;
        if (power(w) - cfg->Aero_Frcx * v * v * v <= 0.0)
            break;
    }
    return v;
}

/* Highest speed from the full power of motors k0..k1-1 against the aero drag, within each
 * motor's speed limit through its top gear and, at an axle, the differential; -1 without aero
 * data or a motor curve. */
inline double velocityMaxMotors(const tPTControlCfgIF* cfg, int k0, int k1)
{
    if (cfg->Aero_Frcx <= 1e-6 || cfg->DL_iDiff_mean <= 1e-6 || cfg->WheelRadius <= 1e-6)
        return -1.0;
    double P = 0.0;
    for (int k = k0; k < k1; k++) {
        const tPTControlMachineCfg& mc = cfg->Motor[k];
        if (!mc.TrqMotMap)
            return -1.0;
        const double w = mc.rotv_Mot_max * mc.Ratio;
        P += LinMap_Eval(mc.TrqMotMap, w) * w;
    }
    double v = std::cbrt(P / cfg->Aero_Frcx);
    for (int k = k0; k < k1; k++) {
        const tPTControlGearBoxCfg& g = cfg->GearBoxM[k];
        double iTop = g.iForwardGears[std::clamp(g.nFGears, 0, PT_NGEARS - 1)];
        if (iTop <= 1e-6)
            iTop = 1.0;
        const int pos = cfg->DriveSource[k].Pos;
        const double d = pos >= DSrcPos_Center && pos <= DSrcPos_Rear ? cfg->DL_iDiff_mean : 1.0;
        v = std::min(v, cfg->Motor[k].rotv_Mot_max * cfg->WheelRadius / iTop / d);
    }
    return v;
}

/* Motor-mode power of machine c at its own speed r * w while w is below its limit. */
inline double machinePower(const tPTControlMachineCfg& c, double w)
{
    if (!c.TrqMotMap || w >= c.rotv_Mot_max)
        return 0.0;
    const double wm = c.Ratio * w;
    return LinMap_Eval(c.TrqMotMap, wm) * wm;
}

} // namespace pthybrid

#endif
