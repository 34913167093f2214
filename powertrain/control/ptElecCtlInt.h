/*
 * What the control kinds whose wheels are driven by traction motors only share (Serial, BEV):
 * motors 0..n-1 (machine k drives drive source k behind motor gearbox k), the layout checks of
 * their drive sources, the fixed torque shares, the ratio table, the battery limits shared by
 * torque share, the outside torque requests per motor and the regenerative brake torques
 * reported to the brakes. Main thread (the Calc helpers) and start thread (checks, blocks); the
 * state is the kind's record tPTElecMotors.
 */
#ifndef KS_POWERTRAIN_CONTROL_PTELECCTLINT_H
#define KS_POWERTRAIN_CONTROL_PTELECCTLINT_H

#include "powertrain/control/ptHybridInt.h"

#include "base/Log.h"
#include "powertrain/frame/ptFrameInt.h"
#include "quantities/DDict.h"

#include <new>

namespace ptelecctl {

using namespace pthybrid;

constexpr int kMaxMotors = 4;

struct tPTElecMotors {
    int nWheels, nMotor;         /* motors 0..nMotor-1 */
    int TwoAxle;                 /* two motors at the front and rear differentials */
    int DriveSrcPos[kMaxMotors];
    int GBKind;                  /* of the powertrain (motor gearbox 0), for the gear target */
    int GBM_GBKind[kMaxMotors];
    int GBM_ClKind[kMaxMotors];
    tPTStratRegBrake*  RegBrake[kMaxMotors];
    tPTStratRegDrag*   RegDrag[kMaxMotors];
    tPTStratElecDrive* ElecDrive[kMaxMotors];
    tPTStratBattMan*   BattMan;
    tPTStratRatioTable Ratios;   /* row k+1: motor k */
    double TrqShare[kMaxMotors]; /* of the demand */
    double T[kMaxMotors];        /* Nm, the motors' demands of this cycle */
    bool   Open[kMaxMotors];     /* the motor's gearbox clutch is open */
};

inline bool atAxle(int pos)
{
    return pos == DSrcPos_Front || pos == DSrcPos_Rear;
}
inline bool atWheel(int pos)
{
    return pos >= DSrcPos_FL && pos <= DSrcPos_RR;
}

/* Drive sources by motor count: 0, or -1 after the message; *twoAxle for two motors at the
 * front and rear differentials. */
inline int checkDriveSources(const tPTControlCfgIF* cfg, const char* name, int* twoAxle)
{
    const int n = cfg->nMotor;
    auto pos = [cfg](int k) { return cfg->DriveSource[k].Pos; };
    *twoAxle = 0;
    if (n == 1) {
        if (pos(0) != DSrcPos_Center && !atAxle(pos(0))) {
            LogErrF(EC_Init, "%s: drive source 0 not connected to a differential", name);
            return -1;
        }
    } else if (n == 2) {
        if (atAxle(pos(0)) && atAxle(pos(1))) {
            *twoAxle = 1;
        } else if (atAxle(pos(0)) || atAxle(pos(1))) {
            LogErrF(EC_Init, "%s: please connect either to two wheels or to two differentials", name);
            return -1;
        } else {
            for (int k = 0; k < 2; k++)
                if (!atWheel(pos(k))) {
                    LogErrF(EC_Init, "%s: drive source %d not connected to a wheel", name, k);
                    return -1;
                }
        }
    } else if (n == 3) {
        int axles = 0;
        for (int k = 0; k < 3; k++)
            axles += atAxle(pos(k));
        if (axles != 1) {
            LogErrF(EC_Init, "%s: one of the three drive sources should be connected to a front or rear differential",
                    name);
            return -1;
        }
    } else if (n == 4) {
        for (int k = 0; k < 4; k++)
            if (!atWheel(pos(k))) {
                LogErrF(EC_Init, "%s: drive source %d not connected to a wheel", name, k);
                return -1;
            }
    }
    return 0;
}

/* The checks both kinds start with: the powertrain kind (`kindWord` in the message), at least
 * one motor, and the drive sources. 0, or -1 after the message. */
inline int checkElecLayout(const tPTControlCfgIF* cfg, int ptKind, const char* kindWord, const char* name,
                           int* twoAxle)
{
    if (cfg->PTKind != ptKind) {
        LogErrF(EC_Init, "%s: supports only %s powertrain", name, kindWord);
        return -1;
    }
    if (cfg->nMotor <= 0) {
        LogErrF(EC_Init, "%s: number of electric motors must be greater than 0", name);
        return -1;
    }
    return checkDriveSources(cfg, name, twoAxle);
}

/* A zeroed record of the kind, or nullptr after the message. */
template <class Rec>
Rec* newElecRecord(const char* name)
{
    auto* c = new (std::nothrow) Rec{};
    if (!c)
        LogErrF(EC_Init, "%s: Out of memory.", name);
    return c;
}

/* What a new instance reports back to the powertrain configuration. */
inline void reportElecCfg(tPTControlCfgIF* cfg, const tPTElecMotors& m)
{
    cfg->StartEngineWithSST = ptControl.OSMCfg.StartEngineWithSST;
    cfg->Velocity_max = velocityMaxMotors(cfg, 0, m.nMotor);
}

/* The layout values of the record from the configuration. */
inline void copyLayout(tPTElecMotors& m, const tPTControlCfgIF* cfg, int twoAxle)
{
    m.nWheels = std::clamp(cfg->nWheels, 0, static_cast<int>(PT_NWHEELS));
    m.nMotor = std::clamp(cfg->nMotor, 1, kMaxMotors);
    m.TwoAxle = twoAxle;
    m.GBKind = cfg->GearBox.GBKind;
    for (int k = 0; k < m.nMotor; k++) {
        m.DriveSrcPos[k] = cfg->DriveSource[k].Pos;
        m.GBM_GBKind[k] = cfg->GearBoxM[k].GBKind;
        m.GBM_ClKind[k] = cfg->GearBoxM[k].ClKind;
    }
}

inline bool readsTrqRatio(const tPTElecMotors& m)
{
    return m.nMotor > 2 || m.TwoAxle;
}

/* RegBrake, RegDrag and ElecDrive of every motor and "TrqRatio_f" where it counts: 0 or -1. */
inline int newMotorBlocks(tPTElecMotors& m, tInfo* inf, tPTControlCfgIF* cfg, const char* prefix, const char* name)
{
    for (int k = 0; k < m.nMotor; k++)
        if (!(m.RegBrake[k] = PTStrat_RegBrake_New(inf, prefix, name, cfg, k)) ||
            !(m.RegDrag[k] = PTStrat_RegDrag_New(inf, prefix, name, cfg, k)) ||
            !(m.ElecDrive[k] = PTStrat_ElecDrive_New(inf, prefix, name, cfg, k)))
            return -1;
    ptControl.TrqRatio_f = readsTrqRatio(m) ? iGetDoubleDef(inf, "PowerTrain.Control.TrqRatio_f", 0.5) : 0.5;
    return 0;
}

inline void deleteMotorBlocks(tPTElecMotors& m)
{
    PTStrat_BattMan_Delete(m.BattMan);
    for (int k = 0; k < kMaxMotors; k++) {
        PTStrat_RegBrake_Delete(m.RegBrake[k]);
        PTStrat_RegDrag_Delete(m.RegDrag[k]);
        PTStrat_ElecDrive_Delete(m.ElecDrive[k]);
    }
}

inline void declTrqRatio(const tPTElecMotors& m)
{
    if (!readsTrqRatio(m))
        return;
    PTPrefix p("PT.Control.");
    DDefDouble4(p.get(), "TrqRatio_f", "", &ptControl.TrqRatio_f, DVA_IO_In);
}

/* Shares of the demand: one motor all, two half each or front/rear by TrqRatio_f, three or four
 * by position (a motor at the centre takes none). */
inline void torqueShares(tPTElecMotors& m)
{
    const double f = ptControl.TrqRatio_f;
    if (m.nMotor == 1) {
        m.TrqShare[0] = 1.0;
        return;
    }
    if (m.nMotor == 2 && !m.TwoAxle) {
        m.TrqShare[0] = m.TrqShare[1] = 0.5;
        return;
    }
    for (int k = 0; k < m.nMotor; k++) {
        switch (m.DriveSrcPos[k]) {
        case DSrcPos_Front: m.TrqShare[k] = f; break;
        case DSrcPos_FL:
        case DSrcPos_FR: m.TrqShare[k] = f / 2.0; break;
        case DSrcPos_Rear: m.TrqShare[k] = 1.0 - f; break;
        case DSrcPos_RL:
        case DSrcPos_RR: m.TrqShare[k] = (1.0 - f) / 2.0; break;
        default: m.TrqShare[k] = 0.0; break;
        }
    }
}

/* The ratio table (raw, and effective through a friction clutch of the motor gearbox). */
inline void ratioTable(tPTElecMotors& m, const tPTControlIF* IF)
{
    for (int k = 0; k < m.nMotor; k++) {
        const double fm = m.GBM_ClKind[k] == ClKind_Friction ? IF->GearBoxM_In[k].Clutch.TrqIn2Out : 1.0;
        double* r = m.Ratios.r[k + 1];
        for (int w = 0; w < m.nWheels; w++) {
            r[w] = IF->MotorIn[k].i_M2W[w];
            r[PT_NWHEELS + w] = r[w] * fm;
        }
    }
}

/* The motors' demands from the wheel demand W: by share, negated in reverse where the gearbox
 * does not reverse itself. */
inline void motorDemands(tPTElecMotors& m, const tPTControlIF* IF, double W)
{
    for (int k = 0; k < m.nMotor; k++) {
        double t = m.TrqShare[k] * W;
        if (IF->SelectorCtrl == -1 && (m.GBM_GBKind[k] == GBKind_NoGearBox || IF->GearBoxM_In[k].i > 0.0))
            t = -t;
        m.T[k] = t;
    }
}

/* Battery power P_mot (drive) and P_gen (feed back) shared by torque share. */
inline void batteryLimits(tPTElecMotors& m, tPTControlIF* IF, double Pmot, double Pgen)
{
    for (int k = 0; k < m.nMotor; k++) {
        tPTControlMachineIn& mi = IF->MotorIn[k];
        const double s = PTStrat_MachineEfficiency(&mi);
        const double w = std::max(std::fabs(mi.rotv), 1e-5);
        mi.TrqMot_max = std::min(mi.TrqMot_max, m.TrqShare[k] * s * Pmot / w);
        if (s > 0.0)
            mi.TrqGen_max = std::max(mi.TrqGen_max, m.TrqShare[k] * Pgen / s / w);
    }
}

inline double motorLimit(const tPTControlMachineIn& mi, double t)
{
    const double L = std::fabs(mi.TrqMot_max);
    return std::clamp(t, -L, L);
}

/* The outside request of drive source k wins over the motor gearbox's. */
inline void driveSourceRequests(const tPTElecMotors& m, tPTControlIF* IF)
{
    for (int k = 0; k < m.nMotor; k++) {
        const double r = torqueRequest(IF, k, IF->GearBoxM_In[k].Trq_DriveSrc_trg);
        if (isSet(r))
            IF->MotorOut[k].Trq_trg = motorLimit(IF->MotorIn[k], r);
    }
}

/* What the motors may brake at each wheel and, in RegBrake, what they brake. */
inline void brakeTorques(const tPTElecMotors& m, tPTControlIF* IF, int mode, double W)
{
    for (int w = 0; w < m.nWheels; w++)
        IF->WheelOut[w].Trq_BrakeReg = IF->WheelOut[w].Trq_BrakeReg_max = 0.0;
    for (int k = 0; k < m.nMotor; k++) {
        double G = std::fabs(IF->MotorIn[k].TrqGen_max), T = std::fabs(IF->MotorIn[k].Trq);
        if (W < 0.0) {
            G -= std::fabs(m.T[k]);
            T -= std::fabs(m.T[k]);
        }
        G = std::max(G, 0.0);
        T = std::max(T, 0.0);
        const double* r = m.Ratios.r[k + 1];
        for (int w = 0; w < m.nWheels; w++) {
            IF->WheelOut[w].Trq_BrakeReg_max += std::fabs(r[w] * G);
            if (mode == StratMode_RegBrake)
                IF->WheelOut[w].Trq_BrakeReg += std::fabs(r[PT_NWHEELS + w] * T);
        }
    }
}

/* The motors in the electric modes: RegBrake, RegDrag or ElecDrive of each. */
inline void electricMode(tPTElecMotors& m, tPTControlIF* IF, int mode, double W)
{
    for (int k = 0; k < m.nMotor; k++) {
        if (mode == StratMode_RegBrake)
            PTStrat_RegBrake_Calc(m.RegBrake[k], IF, &m.Ratios, W, m.T[k], 1, m.Open[k]);
        else if (mode == StratMode_RegDrag)
            PTStrat_RegDrag_Calc(m.RegDrag[k], IF, m.T[k], m.Open[k]);
        else if (mode == StratMode_ElecDrive)
            PTStrat_ElecDrive_Calc(m.ElecDrive[k], IF, m.T[k], m.Open[k]);
    }
}

/* Motors off: no load, no targets, their gearbox clutches closed. */
inline void motorsOff(const tPTElecMotors& m, tPTControlIF* IF)
{
    for (int k = 0; k < m.nMotor; k++) {
        neutral(IF->MotorOut[k]);
        IF->GearBoxM_Out[k].Clutch.Pos = 0.0;
    }
}

/* Motors at a start: zero torque, the rest left to their control units. */
inline void motorsStart(const tPTElecMotors& m, tPTControlIF* IF)
{
    for (int k = 0; k < m.nMotor; k++) {
        IF->MotorOut[k] = {NotSet, 0.0, NotSet};
        IF->GearBoxM_Out[k].Clutch.Pos = NotSet;
    }
}

/* One cycle of an electric-drive kind around the operation state machine: k.off(IF) for
 * Absent and PowerOff (then Ignition 1 for PowerOn), k.start(IF) for Start, which ends at once
 * in ElecDrive, k.drive(IF, dt) in Drive; the gear target last. 1 done, 0 going on, -1 when the
 * state machine failed. */
template <class Kind>
int elecCalc(Kind&& k, tPTControlIF* IF, double dt, int gbKind)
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
        IF->StrategyMode = StratMode_None;
        rv = 1;
        break;
    case OSMFunc_PowerOn:
        k.off(IF);
        IF->StrategyMode = StratMode_None;
        IF->Ignition = 1;
        rv = 1;
        break;
    case OSMFunc_Start:
        k.start(IF);
        ptControl.StrategyMode = StratMode_ElecDrive;
        rv = 1;
        break;
    case OSMFunc_Drive: k.drive(IF, dt); break;
    default: break;
    }
    ptControl.OSMIF.FuncReturn = rv;
    gearTarget(IF, gbKind);
    return rv;
}

/* The slots of a kind whose record Rec holds its motors in M and whose Parts{rec} has off, start
 * and drive (see elecCalc), registered under both its names. */
template <class Rec, class Parts>
int elecKindCalc(void* inst, tPTControlIF* IF, double dt)
{
    auto& c = *static_cast<Rec*>(inst);
    return elecCalc(Parts{c}, IF, dt, c.M.GBKind);
}

template <class Rec>
void elecKindDeclQuants(void* inst)
{
    if (!inst)
        return;
    PTStrat_DeclQuants();
    declTrqRatio(static_cast<Rec*>(inst)->M);
}

template <class Rec, class Parts>
void registerElecKind(void* (*newFn)(tInfo*, tPTControlCfgIF*, const char*), void (*deleteFn)(void*),
                      const char* amtName, const char* name)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, newFn);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &elecKindCalc<Rec, Parts>);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, deleteFn);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &elecKindDeclQuants<Rec>);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTControl, amtName, &d);
    Model_RegisterStd(ModelClass_PTControl, name, &d);
}

} // namespace ptelecctl

#endif
