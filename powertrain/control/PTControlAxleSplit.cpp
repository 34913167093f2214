/*
 * The control kinds "AxleSplit" and "AxleSplit_Auto_AMT" (one slot set under both names): the
 * operating strategy of the axle-split hybrid. The engine with the ISG drives one axle through
 * the main gearbox; one traction motor drives the other axle's differential, or two motors
 * drive one wheel each, every motor behind its own AMT gearbox. Machine slot k (1, 2) is
 * traction motor k with motor gearbox k; slot 0 stands for the ISG.
 *
 * Modes (ptControl.StrategyMode): engine off 0 StartStop, 1 RegBrake, 2 RegDrag, 3 Coasting,
 * 4 ElecDrive; engine on 5 LoadShift, 6 Assist, 7 Boost, 8 EngDrive; transitions 9 EngStart,
 * 10 EngSync, 11 EngStop. Within a group the mode changes at once; off to on waits
 * EngStart.tObsv and passes 9 and 10 (speed matching, then closing the gearbox clutch while
 * the motors carry what it does not yet pass on), on to off waits EngStop.tObsv and passes 11.
 * A motor turning faster than 95 % of its speed limit is decoupled by its AMT clutch (states
 * 0..4: open, brake to 0, follow the clutch output, close), and meanwhile the electric modes
 * cannot be chosen.
 *
 * New in the start thread, Calc in the main thread, Delete in the end thread; the instance and
 * the library record are written only there.
 */
#include "powertrain/control/PTControl.h"
#include "powertrain/control/ptHybridInt.h"

#include "base/Log.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "powertrain/frame/ptFrameInt.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using namespace pthybrid;

constexpr const char* kName = "PowerTrain.Control AxleSplit";
constexpr const char* kPrefix = "PowerTrain.Control.";
// Bounds the per-motor arrays below. A larger value needs more than wider arrays: ratios() knows
// one motor on an axle or two on its wheels, and sharedBatteryLimits() splits the power by a fixed
// two.
constexpr int kMaxMotors = 2;   /* traction motors */

// Holds configuration copied once by axleSplitNew() next to state that lives from cycle to cycle
// (MClutchState, EngSyncPhase, Pwr_add). The instance is created with all members zero, which
// means motors coupled, speed matching as the first synchronisation phase, and null pointers for
// blocks not yet built.
struct tPTControl_AxleSplit {
    int nWheels;
    int nMotor;                  /* machine slots with slot 0: 1 + traction motors */
    int DriveSrcPos[3];
    int GBKind;                  /* main gearbox: automatic, with or without manual selection */
    int ClKind;                  /* powertrain clutch */
    int GB_ClKind;               /* main gearbox's clutch: friction or converter */
    int GBM_ClKind[kMaxMotors];
    int GB_Friction;
    tPTStratSOCBlock*     Boost[1 + kMaxMotors];    /* [0] the ISG, [k] motor k */
    tPTStratSOCBlock*     Assist[1 + kMaxMotors];
    tPTStratSOCBlock*     LoadShift;
    tPTStratStartStop*    StartStop;
    tPTStratCoasting*     Coasting;
    tPTStratEngStartStop* EngStartStop;
    tPTStratRegBrake*     RegBrake[kMaxMotors];     /* [k-1] motor k */
    tPTStratRegDrag*      RegDrag[kMaxMotors];
    tPTStratElecDrive*    ElecDrive[kMaxMotors];
    tPTStratBattMan*      BattMan;
    tPTStratRatioTable    Ratios;
    double i_Eng2M_theo;         /* engine-shaft to motor-shaft torque for the same wheel torque */
    double iInv_M, iInv_Eng;     /* inverse axle ratios, 0 for a zero ratio */
    int    MClutchState[kMaxMotors];
    double rotv_M_lim[kMaxMotors];   /* rad/s, decoupling speed */
    int    EngSyncPhase;             /* 0 speed matching, 1 clutch closing */
    double Engine_rotv_idle;         /* rad/s */
    double ClutchDisRate;            /* 1/s, converter clutch closing during synchronisation */
    double t_filter_Pwr_add;         /* s */
    double Pwr_add;                  /* W, filtered other HV1 loads (two motors) */
};

int motors(const tPTControl_AxleSplit& c)
{
    return c.nMotor - 1;
}

// Also the clean-up path of axleSplitNew(), so it can meet a half-built instance. The loops run
// over all slots, not just the configured ones, so with one motor the slots of motor 2 are passed
// on as null; the block delete functions have to cope with that.
void axleSplitDelete(void* inst)
{
    auto* c = static_cast<tPTControl_AxleSplit*>(inst);
    if (!c)
        return;
    for (int k = 0; k <= kMaxMotors; k++) {
        PTStrat_Boost_Delete(c->Boost[k]);
        PTStrat_Assist_Delete(c->Assist[k]);
    }
    PTStrat_LoadShift_Delete(c->LoadShift);
    PTStrat_StartStop_Delete(c->StartStop);
    PTStrat_Coasting_Delete(c->Coasting);
    PTStrat_EngStartStop_Delete(c->EngStartStop);
    PTStrat_BattMan_Delete(c->BattMan);
    for (int k = 0; k < kMaxMotors; k++) {
        PTStrat_RegBrake_Delete(c->RegBrake[k]);
        PTStrat_RegDrag_Delete(c->RegDrag[k]);
        PTStrat_ElecDrive_Delete(c->ElecDrive[k]);
    }
    delete c;
}

bool atAxle(int pos)
{
    return pos == DSrcPos_Front || pos == DSrcPos_Rear;
}
bool atWheel(int pos)
{
    return pos >= DSrcPos_FL && pos <= DSrcPos_RR;
}

/* The layout checks before the instance exists: 0, or -1 after the message. */
int checkLayout(const tPTControlCfgIF* cfg)
{
    if (cfg->PTKind != PTKind_HEV_AxleSplit) {
        LogErrF(EC_Init, "%s: supports only AxleSplit powertrain", kName);
        return -1;
    }
    if (!atAxle(cfg->DriveSource[0].Pos)) {
        LogErrF(EC_Init, "%s: drive source 0 not connected to front or rear differential", kName);
        return -1;
    }
    if (cfg->nMotor == 2 && !atAxle(cfg->DriveSource[1].Pos)) {
        LogErrF(EC_Init, "%s: drive source 1 not connected to front or rear differential", kName);
        return -1;
    }
    if (cfg->nMotor == 3)
        for (int k = 1; k <= 2; k++)
            if (!atWheel(cfg->DriveSource[k].Pos)) {
                LogErrF(EC_Init, "%s: drive source %d not connected to a wheel", kName, k);
                return -1;
            }
    if (cfg->ISG.Level != 1) {
        LogErrF(EC_Init, "%s: supports only ISG motor on high voltage 1", kName);
        return -1;
    }
    for (int k = 1; k < cfg->nMotor; k++)
        if (cfg->Motor[k].Level != 1) {
            LogErrF(EC_Init, "%s: supports only motor %d on high voltage 1", kName, k);
            return -1;
        }
    for (int k = 1; k < cfg->nMotor; k++)
        if (cfg->GearBoxM[k].GBKind != GBKind_AutoWithManual || cfg->GearBoxM[k].ClKind != ClKind_Friction) {
            LogErrF(EC_Init, "%s: supports only AMT gearbox for motor %d", kName, k);
            return -1;
        }
    return 0;
}

} // namespace

// The result is preset to -1 so that each early return reports "cannot be computed". A negative
// motor result ends the calculation, whereas a negative engine result still leaves the motors'
// speed in the final maximum.
void PTControl_AxleSplit_CalcVelocityMax(tPTControlCfgIF* cfg)
{
    cfg->Velocity_max = -1.0;
    if (!cfg->Engine.TrqFull || !cfg->ISG.TrqMotMap)
        return;
    // The same clamp as for nMotor in axleSplitNew(), so the speed is computed for the motors that
    // will really be driven.
    const int nm = std::clamp(cfg->nMotor, 1, 1 + kMaxMotors);
    const double vM = velocityMaxMotors(cfg, 1, nm);
    if (vM < 0.0)
        return;
    const tPTControlMachineCfg& isg = cfg->ISG;
    // The power available at engine speed w. The ISG turns with the engine and adds its power just
    // below its own speed limit. With 200 Nm engine and 50 Nm ISG torque at 300 rad/s the sum is
    // 60 kW + 15 kW = 75 kW; above the ISG limit the engine's share remains alone.
    const double vE = velocityMax(cfg, [cfg, &isg](double w) {
        const double p = LinMap_Eval(cfg->Engine.TrqFull, w) * w;
        return w < isg.rotv_Mot_max ? p + LinMap_Eval(isg.TrqMotMap, w) * w : p;
    });
    cfg->Velocity_max = std::max(vE, vM);
}

namespace {

// Builds the instance in one pass. Once it exists, each failure has to leave through fail(), which
// releases the blocks built so far; a plain return would leak them.
void* axleSplitNew(tInfo* inf, tPTControlCfgIF* cfg, const char*)
{
    if (checkLayout(cfg) < 0)
        return nullptr;
    // The braces zero all members. fail() depends on it, because axleSplitDelete() reads every
    // block pointer.
    auto* c = new (std::nothrow) tPTControl_AxleSplit{};
    if (!c) {
        LogErrF(EC_Init, "%s: Out of memory.", kName);
        return nullptr;
    }
    auto fail = [c] {
        axleSplitDelete(c);
        return nullptr;
    };
    const tPTControlGearBoxCfg& gb = cfg->GearBox;
    /* an automatic whose transmission control refuses manual selection is still an automatic */
    if ((gb.GBKind != GBKind_AutoWithManual && gb.GBKind != GBKind_AutoNoManual) ||
        (gb.ClKind != ClKind_Friction && gb.ClKind != ClKind_Converter)) {
        LogErrF(EC_Init, "%s: supports only an automatic gearbox with converter or friction clutch", kName);
        return fail();
    }
    c->GB_Friction = gb.ClKind == ClKind_Friction;
    c->GBKind = gb.GBKind;
    c->nWheels = std::clamp(cfg->nWheels, 0, static_cast<int>(PT_NWHEELS));
    c->nMotor = std::clamp(cfg->nMotor, 1, 1 + kMaxMotors);
    for (int k = 0; k < 3; k++)
        c->DriveSrcPos[k] = cfg->DriveSource[k].Pos;
    c->ClKind = cfg->ClKind;
    c->GB_ClKind = gb.ClKind;
    for (int k = 1; k < c->nMotor; k++) {
        c->GBM_ClKind[k - 1] = cfg->GearBoxM[k].ClKind;
        // The smaller of the motor and generator limits counts, since the motor may overspeed in
        // either role. Limits of 1000 and 900 rad/s give 0.95 * 900 = 855 rad/s.
        c->rotv_M_lim[k - 1] = 0.95 * std::min(cfg->Motor[k].rotv_Mot_max, cfg->Motor[k].rotv_Gen_max);
    }
    c->t_filter_Pwr_add = iGetDoubleDef(inf, "PowerTrain.Control.t_filter_Pwr_add", 0.2);
    const int nFit = iGetIntDef(inf, "PowerTrain.Control.EngSync.Impeller.nFit", 50);
    // nFit acts as a closing time in milliseconds: the default 50 gives 20 1/s, so the disconnect
    // clutch moves from 1 to 0 in 0.05 s. The lower bound of 1 prevents a division by zero.
    c->ClutchDisRate = 1000.0 / std::max(nFit, 1);

    if (osmNew(inf, cfg, gb.GBKind, kPrefix, kName) < 0)
        return fail();
    if (!(c->Boost[0] = PTStrat_Boost_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->Assist[0] = PTStrat_Assist_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->LoadShift = PTStrat_LoadShift_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->StartStop = PTStrat_StartStop_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->Coasting = PTStrat_Coasting_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->EngStartStop = PTStrat_EngStartStop_New(inf, kPrefix, kName, cfg, -1)))
        return fail();
    c->Engine_rotv_idle = cfg->Engine.rotv_idle;
    // With nMotor 1 this loop does not run and the electric blocks stay null, which is why
    // chooseTarget() tests for a motor before it uses them.
    for (int k = 1; k < c->nMotor; k++)
        if (!(c->Boost[k] = PTStrat_Boost_New(inf, kPrefix, kName, cfg, k)) ||
            !(c->Assist[k] = PTStrat_Assist_New(inf, kPrefix, kName, cfg, k)) ||
            !(c->RegBrake[k - 1] = PTStrat_RegBrake_New(inf, kPrefix, kName, cfg, k)) ||
            !(c->RegDrag[k - 1] = PTStrat_RegDrag_New(inf, kPrefix, kName, cfg, k)) ||
            !(c->ElecDrive[k - 1] = PTStrat_ElecDrive_New(inf, kPrefix, kName, cfg, k)))
            return fail();
    if (!(c->BattMan = PTStrat_BattMan_New(inf, cfg, "PowerTrain.Control", -1, 1, 1, 0)) ||
        PTConsump_New(&ptControl.Consump, inf, kPrefix, kName, cfg, 1, 1) < 0)
        return fail();
    cfg->StartEngineWithSST = ptControl.OSMCfg.StartEngineWithSST;
    PTControl_AxleSplit_CalcVelocityMax(cfg);
    return c;
}

/* ---------------- Outputs shared by the states ---------------- */

void engineNeutral(tPTControlIF* IF)
{
    IF->EngineOut.Load = 0.0;
    IF->EngineOut.Trq_trg = IF->EngineOut.rotv_trg = NotSet;
}

// The output blocks keep their values between cycles, so a mode that writes just some of them
// would inherit the rest from its predecessor. drive() therefore calls this when it enters a start
// or stop transition.
void allNeutral(const tPTControl_AxleSplit& c, tPTControlIF* IF)
{
    engineNeutral(IF);
    neutral(IF->ISGOut);
    for (int k = 1; k < c.nMotor; k++)
        neutral(IF->MotorOut[k]);
}

// Clutch positions run from 0 closed to 1 open. With the power off the friction clutch and the
// motor clutches are closed, while a converter gearbox gets both its clutch targets withdrawn.
// Driven is cleared so that the start-stop block does not carry an earlier drive into the next
// one.
void allOff(const tPTControl_AxleSplit& c, tPTControlIF* IF)
{
    IF->Ignition = 0;
    IF->EngineOut.set_ISC = 0;
    engineNeutral(IF);
    neutral(IF->ISGOut);
    if (c.GB_Friction)
        IF->GearBoxOut.Clutch.Pos = 0.0;
    else
        IF->GearBoxOut.Clutch.Pos = IF->GearBoxOut.Clutch_dis.Pos = NotSet;
    for (int k = 1; k < c.nMotor; k++) {
        neutral(IF->MotorOut[k]);
        IF->GearBoxM_Out[k].Clutch.Pos = 0.0;
    }
    if (c.StartStop)
        c.StartStop->Driven = 0;
    IF->StrategyMode = StratMode_None;
}

/* The main gearbox's clutch opened for an engine start or stop. */
void openGearBoxClutch(const tPTControl_AxleSplit& c, tPTControlIF* IF)
{
    if (c.GB_Friction)
        IF->GearBoxOut.Clutch.Pos = 1.0;
    else
        IF->GearBoxOut.Clutch_dis.Pos = 1.0;
}

// The motoring limit bounds both signs: with TrqMot_max 200 Nm a request of -300 Nm becomes -200
// Nm. In drive() the battery limits have already been applied to TrqMot_max when this is used.
double motorLimit(const tPTControlMachineIn& m, double t)
{
    const double L = std::fabs(m.TrqMot_max);
    return std::clamp(t, -L, L);
}

/* The traction motors drive torque t alone (not while a motor clutch is open). */
void motorsDrive(const tPTControl_AxleSplit& c, tPTControlIF* IF, double t, bool open)
{
    if (open)
        return;
    for (int k = 1; k < c.nMotor; k++)
        IF->MotorOut[k].Trq_trg = motorLimit(IF->MotorIn[k], t);
}

/* ---------------- Driving ---------------- */

/* Over-speed decoupling of motor k; sets *open and *decoupled (never clears them). */
void decouple(tPTControl_AxleSplit& c, tPTControlIF* IF, int k, double dt, bool* open, bool* decoupled)
{
    int& st = c.MClutchState[k - 1];
    // The clutch ramp is 50 1/s: with a cycle of 0.001 s the position changes by 0.05, so a full
    // stroke takes about 20 cycles.
    const double L = c.rotv_M_lim[k - 1], step = 50.0 * dt;
    // A reference into the output block, which stores the position between cycles; the ramps in
    // states 1 and 4 continue from the value left there.
    double& pos = IF->GearBoxM_Out[k].Clutch.Pos;
    const tPTControlClutchState& cl = IF->GearBoxM_In[k].Clutch;
    tPTControlMachineOut& mo = IF->MotorOut[k];
    bool d = true;
    switch (st) {
    case 0:
        mo.rotv_trg = NotSet;
        pos = NotSet;
        if (std::fabs(IF->MotorIn[k].rotv) > L) {
            // The ramp starts from the measured position, because the output held NotSet until now
            // and cannot be added to.
            pos = cl.Pos;
            st = 1;
        } else {
            d = false;
        }
        break;
    case 1:
        pos += step;
        if (pos >= 1.0) {
            pos = 1.0;
            st = 2;
        }
        break;
    case 2:
        mo.rotv_trg = 0.0;
        // Re-coupling waits for the gearbox side to fall below the limit, not the motor, which has
        // been braked to 0 and would pass at once. Closing earlier would pull the motor back over
        // its limit.
        if (std::fabs(cl.rotv_out) < L)
            st = 3;
        break;
    case 3:
        mo.rotv_trg = cl.rotv_out;
        // The clutch closes just when both sides agree within 0.5 rad/s, so the motor is not
        // jerked to speed. The speed target is withdrawn first, otherwise it would work against
        // the closing clutch.
        if (std::fabs(cl.rotv_out - IF->MotorIn[k].rotv) < 0.5) {
            mo.rotv_trg = NotSet;
            st = 4;
        }
        break;
    default:
        pos -= step;
        if (pos <= 0.0) {
            pos = 0.0;
            st = 0;
            d = false;
        }
        break;
    }
    *decoupled = *decoupled || d;
    *open = *open || cl.Pos >= 0.01;
}

/* Ratio tables, axle ratios and the engine-to-motor torque ratio of this cycle. */
void ratios(tPTControl_AxleSplit& c, tPTControlIF* IF)
{
    const double fe = (c.ClKind == ClKind_Friction ? IF->ClutchIn.i_TrqIn2Out : 1.0) *
                      (c.GB_ClKind == ClKind_Friction ? IF->GearBoxIn.Clutch.TrqIn2Out : 1.0);
    double* r = c.Ratios.r[0];
    for (int w = 0; w < c.nWheels; w++) {
        r[w] = IF->ISGIn.i_M2W[w];
        r[PT_NWHEELS + w] = r[w] * fe;
    }
    for (int k = 1; k < c.nMotor; k++) {
        const double fm = c.GBM_ClKind[k - 1] == ClKind_Friction ? IF->GearBoxM_In[k].Clutch.TrqIn2Out : 1.0;
        double* m = c.Ratios.r[k + 1];
        for (int w = 0; w < c.nWheels; w++) {
            m[w] = IF->MotorIn[k].i_M2W[w];
            m[PT_NWHEELS + w] = m[w] * fm;
        }
    }
    /* wheel slots 0 FL, 1 FR, 2 RL, 3 RR */
    const int eng = c.DriveSrcPos[0] == DSrcPos_Front ? 0 : 2, oth = 2 - eng;
    const double E = 0.5 * (IF->ISGIn.i_M2W[eng] + IF->ISGIn.i_M2W[eng + 1]);
    double M = 1.0;
    if (motors(c) >= 1) {
        const double s = IF->MotorIn[1].i_M2W[oth] + IF->MotorIn[1].i_M2W[oth + 1];
        // A motor on the differential reaches both wheels, so its two ratios are averaged. A wheel
        // motor has a ratio for one wheel and 0 for the other, so the sum picks out the one that
        // counts.
        M = motors(c) == 1 ? 0.5 * s : s;
    }
    c.iInv_Eng = E != 0.0 ? 1.0 / E : 0.0;
    if (M != 0.0) {
        // With E = 12 and M = 8 the factor is 1.5: 100 Nm at the engine shaft correspond to 150 Nm
        // at the motor shaft. If the main gearbox gives ratio 0, the factor and iInv_Eng become 0
        // as well.
        c.i_Eng2M_theo = E / M;
        c.iInv_M = 1.0 / M;
    } else {
        c.i_Eng2M_theo = c.iInv_M = 0.0;
    }
    // In reverse the factor must have the opposite sign to the motor gearbox ratio, whatever ratio
    // the main gearbox reports at that moment. A factor of 1.5 with a positive motor gearbox ratio
    // becomes -1.5; a factor that is already negative is left alone.
    if (IF->SelectorCtrl == -1 && motors(c) >= 1) {
        const bool gPos = IF->GearBoxM_In[1].i >= 0.0;
        if ((c.i_Eng2M_theo >= 0.0) == gPos)
            c.i_Eng2M_theo = -c.i_Eng2M_theo;
    }
}

/* The battery's power shared by two motors, with the other HV1 loads filtered. */
void sharedBatteryLimits(tPTControl_AxleSplit& c, tPTControlIF* IF, double dt)
{
    const double P1 = IF->MotorIn[1].PwrElec, P2 = IF->MotorIn[2].PwrElec;
    // First-order low-pass filter in implicit form; the step factor dt / (T + dt) stays below 1
    // for a positive T, so the value cannot overshoot. With T = 0.2 s and dt = 0.001 s about 0.5 %
    // of the difference is taken over per cycle.
    c.Pwr_add += (IF->PwrSupplyIn.Pwr_HV1 - P1 - P2 - c.Pwr_add) * dt / (c.t_filter_Pwr_add + dt);
    const double P = IF->BattHVIn.Pwr_max - 50.0;
    const double Pmot = std::max((P - c.Pwr_add) / 2.0, 0.0);
    const double Pgen = std::min((-P - c.Pwr_add) / 2.0, 0.0);
    for (int k = 1; k <= 2; k++) {
        tPTControlMachineIn& m = IF->MotorIn[k];
        const double s = PTStrat_MachineEfficiency(&m);
        // The floor avoids a division by zero at standstill; the resulting power limit is then so
        // large that the machine's own torque limit normally holds.
        const double w = std::max(std::fabs(m.rotv), 1e-5);
        // Generator torques are negative, hence min() here and max() below, both of which move the
        // limit towards 0. At 200 rad/s and efficiency 0.9, 24000 W allow 108 Nm and -26000 W
        // allow about -144 Nm. Efficiency 0 skips the generator limit, where it would be a
        // divisor.
        m.TrqMot_max = std::min(m.TrqMot_max, s * Pmot / w);
        if (s > 0.0)
            m.TrqGen_max = std::max(m.TrqGen_max, Pgen / s / w);
    }
}

// The order is the priority: the first block that agrees wins, and EngDrive is the fallback, so
// there is a target in each case. Motor 1's blocks decide for both motors, and the ISG's blocks
// decide the engine-on modes. The decoupling flag goes to the motor-driven modes alone; the
// engine-on checks pass 0, so a decoupled motor does not hinder them.
int chooseTarget(const tPTControl_AxleSplit& c, const tPTControlIF* IF, int mode, double TE, double TM, bool d)
{
    const bool mot = motors(c) >= 1;
    if (PTStrat_StartStop_Check(c.StartStop, IF, mode))
        return StratMode_StartStop;
    if (mot && PTStrat_RegBrake_Check(c.RegBrake[0], IF, mode, TE, d))
        return StratMode_RegBrake;
    if (mot && PTStrat_RegDrag_Check(c.RegDrag[0], IF, mode, TE, d))
        return StratMode_RegDrag;
    if (PTStrat_Coasting_Check(c.Coasting, IF, mode))
        return StratMode_Coasting;
    if (mot && PTStrat_ElecDrive_Check(c.ElecDrive[0], IF, mode, TM, d))
        return StratMode_ElecDrive;
    if (PTStrat_LoadShift_Check(c.LoadShift, IF, mode, TE, 0))
        return StratMode_LoadShift;
    if (PTStrat_Assist_Check(c.Assist[0], IF, mode, TE, 0))
        return StratMode_Assist;
    if (PTStrat_Boost_Check(c.Boost[0], IF, mode, TE, 0))
        return StratMode_Boost;
    return StratMode_EngDrive;
}

/* Engine synchronisation after a start: true when the gearbox clutch is closed. */
bool engSync(tPTControl_AxleSplit& c, tPTControlIF* IF, double TE, bool open, double dt)
{
    const double out = IF->GearBoxIn.Clutch.rotv_out;
    if (c.EngSyncPhase == 0) {
        // Below idle speed the engine cannot follow the clutch output. With idle 80 rad/s an
        // output of 150 sets the target 150, but an output of 20 sets 80, and the phase then ends
        // at once because the speeds could never meet.
        IF->EngineOut.rotv_trg = std::max(out, c.Engine_rotv_idle);
        IF->EngineOut.Trq_trg = NotSet;
        for (int k = 1; k < c.nMotor; k++)
            IF->MotorOut[k].Trq_trg = open ? 0.0 : motorLimit(IF->MotorIn[k], c.i_Eng2M_theo * TE);
        if (std::fabs(IF->EngineIn.rotv - out) < 0.5 || out < c.Engine_rotv_idle) {
            IF->EngineOut.rotv_trg = NotSet;
            IF->EngineOut.Trq_trg = engineLimit(IF, TE);
            c.EngSyncPhase = 1;
        }
        return false;
    }
    // Hands the gearbox clutch back to the transmission control, which closes it; this function
    // afterwards just watches the measured position. For a converter gearbox the disconnect clutch
    // is ramped here instead.
    IF->GearBoxOut.Clutch.Pos = NotSet;
    if (!c.GB_Friction) {
        double& p = IF->GearBoxOut.Clutch_dis.Pos;
        p = std::max(p - c.ClutchDisRate * dt, 0.0);
    }
    IF->EngineOut.Trq_trg = engineLimit(IF, TE);
    // The motors fill the gap between the demand and the torque the clutch already passes on. With
    // TE 200 Nm, 120 Nm through the clutch and a factor of 1.5 each motor gets 80 * 1.5 = 120 Nm.
    // A zero or negative gap gives 0.
    const double x = TE - IF->GearBoxIn.Clutch.Trq_out;
    for (int k = 1; k < c.nMotor; k++)
        IF->MotorOut[k].Trq_trg = x > 0.0 && !open ? motorLimit(IF->MotorIn[k], x * c.i_Eng2M_theo) : 0.0;
    const bool closed = c.GB_Friction ? IF->GearBoxIn.Clutch.Pos < 1e-9 : IF->GearBoxIn.Clutch_dis.Pos < 1e-9;
    if (!closed)
        return false;
    c.EngSyncPhase = 0;
    for (int k = 1; k < c.nMotor; k++) {
        IF->MotorOut[k].Trq_trg = NotSet;
        IF->MotorOut[k].Load = 0.0;
    }
    return true;
}

// One cycle in fixed order: motor clutches, ratios, demand, battery limits, choice of target, mode
// change, the mode's outputs, torque requests, regeneration figures, battery management. Each step
// uses results of the earlier ones: TM needs the ratios, and the mode calculations need the
// reduced torque limits. A mode entered in the change step already runs in the same cycle.
void drive(tPTControl_AxleSplit& c, tPTControlIF* IF, double dt)
{
    int& mode = ptControl.StrategyMode;
    bool open = false, decoupled = false;
    for (int k = 1; k < c.nMotor; k++)
        decouple(c, IF, k, dt, &open, &decoupled);
    ratios(c, IF);

    PTStrat_GasInterpret_Calc(&ptControl.GasInterpret, IF);
    const double D = ptControl.GasInterpret.Trq_trg;
    double TE, TM;
    if (ptControl.GasInterpret.RefPoint == 0) {
        TE = D;
        TM = c.i_Eng2M_theo * D;
    } else {
        // A demand at the wheels is halved for the two wheels of an axle before it is divided by
        // the ratio. D = 2000 Nm with an engine ratio of 5 gives TE = 1000 / 5 = 200 Nm.
        TE = c.iInv_Eng * D / 2.0;
        TM = c.iInv_M * D / 2.0;
    }

    PTStrat_MachineLimitsByBattery(IF, -1, 1);
    if (motors(c) == 1)
        PTStrat_MachineLimitsByBattery(IF, 1, 1);
    else if (motors(c) == 2)
        sharedBatteryLimits(c, IF, dt);

    // Taken before any mode change, so the choice below is frozen for the whole transition and a
    // new demand cannot redirect it halfway.
    const bool trans = transition(mode);
    int target = ptControl.StrategyMode_trg;
    if (!ptControl.SetManual && !trans) {
        target = chooseTarget(c, IF, mode, TE, TM, decoupled);
        ptControl.StrategyMode_trg = target;
    }
    // StrategyMode_sel is the mode in which a running transition ends. In manual operation
    // StrategyMode_trg is not written here and can change at any time, so sel is held during a
    // transition: if trg goes from 8 to 1 during synchronisation, the mode still becomes 8 and the
    // stop is handled afterwards.
    if (!(ptControl.SetManual && trans))
        ptControl.StrategyMode_sel = target;

    // A change within the group resets the observation, so a request for the other group has to
    // stand without interruption until its wait is over. A target that belongs to neither group
    // leaves the mode as it is.
    if (!trans) {
        if (engineOff(mode)) {
            if (engineOff(target)) {
                mode = target;
                PTStrat_EngStartStop_Reset(c.EngStartStop);
            } else if (engineOn(target) && PTStrat_EngStart_Observe(c.EngStartStop, dt)) {
                allNeutral(c, IF);
                mode = StratMode_EngStart;
            }
        } else if (engineOn(mode)) {
            if (engineOn(target)) {
                mode = target;
                PTStrat_EngStartStop_Reset(c.EngStartStop);
            } else if (engineOff(target) && PTStrat_EngStop_Observe(c.EngStartStop, dt)) {
                allNeutral(c, IF);
                mode = StratMode_EngStop;
            }
        }
    }

    bool skipRequests = false;
    switch (mode) {
    case StratMode_StartStop:
    case StratMode_Coasting: allNeutral(c, IF); break;
    case StratMode_RegBrake:
        for (int k = 1; k < c.nMotor; k++)
            PTStrat_RegBrake_Calc(c.RegBrake[k - 1], IF, &c.Ratios, TE, TM, 1, open);
        break;
    case StratMode_RegDrag:
        for (int k = 1; k < c.nMotor; k++)
            PTStrat_RegDrag_Calc(c.RegDrag[k - 1], IF, TM, open);
        break;
    case StratMode_ElecDrive:
        for (int k = 1; k < c.nMotor; k++)
            PTStrat_ElecDrive_Calc(c.ElecDrive[k - 1], IF, TM, open);
        break;
    case StratMode_LoadShift:
        // A negative result sends the mode back to EngStart without the observation wait; the
        // start itself runs from the next cycle, as the switch has already been passed. Assist,
        // Boost and EngDrive do the same.
        if (PTStrat_LoadShift_Calc(c.LoadShift, IF, TE, 0) < 0)
            mode = StratMode_EngStart;
        break;
    case StratMode_Assist:
    case StratMode_Boost: {
        const bool boost = mode == StratMode_Boost;
        auto calc = boost ? &PTStrat_Boost_Calc : &PTStrat_Assist_Calc;
        tPTStratSOCBlock* const* b = boost ? c.Boost : c.Assist;
        // The ISG's call passes F = 1 and S = 0, the motors' calls F = 0 and S = open, so an open
        // motor clutch affects just the motors' share.
        if (calc(b[0], IF, TE, TM, 1, 0) < 0)
            mode = StratMode_EngStart;
        for (int k = 1; k < c.nMotor; k++)
            calc(b[k], IF, TE, TM, 0, open);
        break;
    }
    case StratMode_EngDrive:
        if (PTStrat_EngDrive_Calc(IF, TE) < 0)
            mode = StratMode_EngStart;
        break;
    case StratMode_EngStart:
        openGearBoxClutch(c, IF);
        motorsDrive(c, IF, TM, open);
        if (PTStrat_EngStart_Calc(c.EngStartStop, IF)) {
            mode = StratMode_EngSync;
            c.BattMan->Suspend = 0;
            skipRequests = true;
        }
        break;
    // engSync() clears its phase in the cycle it returns true, so the mode has to leave EngSync in
    // that same cycle; otherwise speed matching would start anew.
    case StratMode_EngSync:
        if (engSync(c, IF, TE, open, dt))
            mode = ptControl.StrategyMode_sel;
        break;
    case StratMode_EngStop:
        openGearBoxClutch(c, IF);
        if (!c.GB_Friction)
            IF->GearBoxOut.Clutch.Pos = 0.0;
        motorsDrive(c, IF, TM, open);
        if (PTStrat_EngStop_Calc(c.EngStartStop, IF))
            mode = ptControl.StrategyMode_sel;
        break;
    default: break;
    }

    if (!skipRequests) {
        // Torque requests of the transmission control come after the switch so that they override
        // the mode's own targets. While one acts on the engine, the ISG is set to 0 and battery
        // management is suspended, since both would falsify the requested torque at the drive
        // source.
        const double req = torqueRequest(IF, 0, IF->GearBoxIn.Trq_DriveSrc_trg);
        if (engineOn(mode) && isSet(req)) {
            IF->EngineOut.Trq_trg = engineLimit(IF, req);
            IF->ISGOut.Trq_trg = 0.0;
            c.BattMan->Suspend = 1;
        } else {
            c.BattMan->Suspend = 0;
        }
        // This range test relies on the numbering of tPTStrategyMode: RegBrake, RegDrag, Coasting
        // and ElecDrive must stay adjacent.
        if (mode >= StratMode_RegBrake && mode <= StratMode_ElecDrive)
            for (int k = 1; k < c.nMotor; k++) {
                const double r = torqueRequest(IF, k, IF->GearBoxM_In[k].Trq_DriveSrc_trg);
                if (isSet(r))
                    IF->MotorOut[k].Trq_trg = motorLimit(IF->MotorIn[k], r);
            }
    }

    // Both figures are summed over the motors below, so they have to start from 0 in each cycle.
    for (int w = 0; w < c.nWheels; w++)
        IF->WheelOut[w].Trq_BrakeReg = IF->WheelOut[w].Trq_BrakeReg_max = 0.0;
    for (int k = 1; k < c.nMotor; k++) {
        double G = std::fabs(IF->MotorIn[k].TrqGen_max), T = std::fabs(IF->MotorIn[k].Trq);
        // With a negative demand part of the generator torque already serves as drag and is not
        // available for braking. With TrqGen_max -250 Nm and TM -50 Nm, 200 Nm remain; at a wheel
        // ratio of 8 that is 1600 Nm for the wheel. The clamps to 0 cover a drag larger than the
        // torque.
        if (TE < 0.0) {
            G -= std::fabs(TM);
            T -= std::fabs(TM);
        }
        G = std::max(G, 0.0);
        T = std::max(T, 0.0);
        const double* r = c.Ratios.r[k + 1];
        for (int w = 0; w < c.nWheels; w++) {
            // The possible brake torque uses the plain ratio, the one really acting uses the ratio
            // reduced by the motor clutch and is reported in RegBrake mode alone.
            IF->WheelOut[w].Trq_BrakeReg_max += std::fabs(r[w] * G);
            if (mode == StratMode_RegBrake)
                IF->WheelOut[w].Trq_BrakeReg += std::fabs(r[PT_NWHEELS + w] * T);
        }
    }
    // Comes last because it needs the final mode of this cycle and the Suspend flag set above.
    PTStrat_BattMan_Calc(c.BattMan, IF, mode, dt);
    IF->StrategyMode = mode;
}

/* What the axle-split kind does on its own around the shared cycle. */
struct AxleSplitParts {
    tPTControl_AxleSplit& c;
    void off(tPTControlIF* IF) const { allOff(c, IF); }
    // Opens a friction clutch so that the engine is cranked without dragging the driveline along.
    void start(tPTControlIF* IF) const
    {
        if (c.GB_Friction)
            IF->GearBoxOut.Clutch.Pos = 1.0;
        else
            IF->GearBoxOut.Clutch_dis.Pos = NotSet;
    }
    // Withdraws what the start phase had set, so that drive() begins without old speed targets or
    // a forced open clutch.
    void started(tPTControlIF* IF) const
    {
        IF->EngineOut.rotv_trg = NotSet;
        IF->ISGOut.rotv_trg = NotSet;
        if (c.GB_Friction)
            IF->GearBoxOut.Clutch.Pos = NotSet;
        for (int k = 1; k < c.nMotor; k++) {
            IF->MotorOut[k] = {NotSet, 0.0, NotSet};
            IF->GearBoxM_Out[k].Clutch.Pos = NotSet;
        }
    }
    // Without a start phase there is nothing to separate, so the friction clutch is commanded
    // closed straight away.
    void skipStart(tPTControlIF* IF) const
    {
        if (c.GB_Friction)
            IF->GearBoxOut.Clutch.Pos = 0.0;
        else
            IF->GearBoxOut.Clutch_dis.Pos = NotSet;
        for (int k = 1; k < c.nMotor; k++)
            IF->GearBoxM_Out[k].Clutch.Pos = NotSet;
    }
    // The leading :: is needed: inside the struct the name drive means this member, which hides
    // the free function.
    void drive(tPTControlIF* IF, double dt) const { ::drive(c, IF, dt); }
};

int axleSplitCalc(void* inst, tPTControlIF* IF, double dt)
{
    auto& c = *static_cast<tPTControl_AxleSplit*>(inst);
    return hybridCalc(AxleSplitParts{c}, IF, dt, c.GBKind);
}

void axleSplitDeclQuants(void* inst)
{
    if (!inst)
        return;
    PTStrat_DeclQuants();
    if (SimParam_IsAddQuant("PTControl-AxleSplit")) {
        PTPrefix p("PT.Control.");
        // The quantity points straight into the instance, so it is valid just as long as the
        // instance lives. It shows the value after the sign correction for reverse.
        DDefDouble4(p.get(), "i_Eng2M_theo", "", &static_cast<tPTControl_AxleSplit*>(inst)->i_Eng2M_theo, DVA_None);
    }
}

} // namespace

void PTControl_AxleSplit_Register(void)
{
    // Zero-initialised, so slots not assigned below stay empty.
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &axleSplitNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &axleSplitCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &axleSplitDelete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &axleSplitDeclQuants);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTControl, "AxleSplit_Auto_AMT", &d);
    Model_RegisterStd(ModelClass_PTControl, "AxleSplit", &d);
}
