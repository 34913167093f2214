/*
 * The control kinds "Serial" and "Serial_Auto_AMT" (one slot set under both names): the
 * operating strategy of the serial hybrid. The traction motors (0..3, each behind its own AMT
 * gearbox) always carry the driver's wheel torque demand W, split by fixed shares; the engine
 * with the ISG as generator only supplies electric power. In the engine-on modes the control
 * computes the power the motors need, chooses an engine speed on the optimum-torque line that
 * covers it (a bounded search up to Engine_rotv_Pmax), lets the ISG hold that speed and gives
 * the engine the matching torque; in EngDrive W is cut to what the generator can supply.
 *
 * Modes: engine off {1 RegBrake, 2 RegDrag, 4 ElecDrive}, engine on {5 LoadShift, 7 Boost,
 * 8 EngDrive}; within a group at once, off to on through 9 EngStart after EngStart.tObsv and
 * then EngDrive, on to off through 11 EngStop after EngStop.tObsv and then ElecDrive. A start
 * ends in ElecDrive without cranking the engine; no start can be skipped.
 *
 * New in the start thread, Calc in the main thread, Delete in the end thread; the instance and
 * the library record are written only there.
 */
#include "powertrain/control/PTControl.h"
#include "powertrain/control/ptElecCtlInt.h"

#include "params/InfoAccess.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace ptelecctl;

constexpr const char* kName = "PowerTrain.Control Serial";
constexpr const char* kPrefix = "PowerTrain.Control.";
constexpr double kRadS2Rpm = 9.549296586;

struct tPTControl_Serial {
    tPTElecMotors M;
    tPTStratSOCBlock*     Boost;
    tPTStratSOCBlock*     LoadShift;
    tPTStratEngStartStop* EngStartStop;
    LinMap* Engine_TrqOptMap;    /* optimum torque over speed, or the full-load curve */
    double dPdrotv;              /* W s/rad, slope of the optimum-line power */
    double Engine_rotv_min;      /* rad/s, lowest speed target */
    double Engine_rotv_Pmax;     /* rad/s, speed of maximum optimum-line power */
    double Engine_rotv_opt;      /* rad/s, filtered speed target */
    double t_filter_rotv_opt, t_filter_Pwr_add;   /* s */
    double Pwr_add;              /* W, filtered other HV1 loads */
};

double optTrq(const tPTControl_Serial& c, double w)
{
    /* without any engine curve the engine cannot be asked for power */
    return c.Engine_TrqOptMap ? LinMap_Eval(c.Engine_TrqOptMap, w) : 0.0;
}

void serialDelete(void* inst)
{
    auto* c = static_cast<tPTControl_Serial*>(inst);
    if (!c)
        return;
    PTStrat_Boost_Delete(c->Boost);
    PTStrat_LoadShift_Delete(c->LoadShift);
    PTStrat_EngStartStop_Delete(c->EngStartStop);
    deleteMotorBlocks(c->M);
    delete c;
}

int checkLayout(const tPTControlCfgIF* cfg, int* twoAxle)
{
    if (checkElecLayout(cfg, PTKind_HEV_Serial, "serial", kName, twoAxle) < 0)
        return -1;
    if (cfg->ISG.Level != 1) {
        LogErrF(EC_Init, "%s: supports only ISG motor on high voltage 1", kName);
        return -1;
    }
    const int n = std::min(cfg->nMotor, kMaxMotors);
    for (int k = 0; k < n; k++)
        if (cfg->Motor[k].Level != 1) {
            LogErrF(EC_Init, "%s: supports only motor %d on high voltage 1", kName, k);
            return -1;
        }
    for (int k = 0; k < n; k++)
        if (cfg->GearBoxM[k].GBKind != GBKind_AutoWithManual || cfg->GearBoxM[k].ClKind != ClKind_Friction) {
            LogErrF(EC_Init, "%s: supports only AMT gearbox for motor %d", kName, k);
            return -1;
        }
    return 0;
}

/* The optimum line: its lowest speed, the speed of its maximum power and the power slope. */
void optimumLine(tPTControl_Serial& c, tInfo* inf, const tPTControlCfgIF* cfg)
{
    const double idle = cfg->Engine.rotv_idle, max = std::max(cfg->Engine.rotv_max, idle);
    c.Engine_rotv_min = std::clamp(iGetDoubleDef(inf, "PowerTrain.Control.Engine.rotv_min", cfg->Engine.rotv_opt), idle, max);
    const double lim = std::clamp(iGetDoubleDef(inf, "PowerTrain.Control.Engine.rotv_max", cfg->Engine.rotv_max), idle, max);
    c.Engine_TrqOptMap = cfg->Engine.TrqOpt;
    if (!c.Engine_TrqOptMap) {
        LogWarnF(EC_Init,
                 "%s: map for engine torque with optimal fuel consumption not available; full load map is used instead",
                 kName);
        c.Engine_TrqOptMap = cfg->Engine.TrqFull;
    }
    const double w0 = c.Engine_rotv_min, P0 = optTrq(c, w0) * w0;
    double Pmax = P0;
    c.Engine_rotv_Pmax = w0;
    for (double w = w0; w < lim; w += 0.05) {
        const double P = optTrq(c, w) * w;
        if (P > Pmax) {
            Pmax = P;
            c.Engine_rotv_Pmax = w;
        }
    }
    c.dPdrotv = c.Engine_rotv_Pmax > w0 ? (Pmax - P0) / (c.Engine_rotv_Pmax - w0) : 0.0;

    const tPTControlMachineCfg& isg = cfg->ISG;
    if (isg.rotv_Gen_max < cfg->Engine.rotv_max)
        LogWarnF(EC_Init,
                 "%s: maximum possible generator speed of starter generator is less than engine maximum speed "
                 "(%4.2f < %4.2f rpm)",
                 kName, isg.rotv_Gen_max * kRadS2Rpm, cfg->Engine.rotv_max * kRadS2Rpm);
    if (isg.TrqGenMap) {
        double Pgen = 0.0;
        for (double w = 0.0; w < isg.rotv_Gen_max; w += 0.05)
            Pgen = std::max(Pgen, std::fabs(LinMap_Eval(isg.TrqGenMap, w) * w));
        if (Pmax > Pgen)
            LogWarnF(EC_Init,
                     "%s: maximum possible generator power is less than  maximum engine optimal power "
                     "(%4.2f < %4.2f kW)",
                     kName, Pgen * 0.001, Pmax * 0.001);
    }
}

void* serialNew(tInfo* inf, tPTControlCfgIF* cfg, const char*)
{
    int twoAxle = 0;
    if (checkLayout(cfg, &twoAxle) < 0)
        return nullptr;
    auto* c = newElecRecord<tPTControl_Serial>(kName);
    if (!c)
        return nullptr;
    auto fail = [c] {
        serialDelete(c);
        return nullptr;
    };
    copyLayout(c->M, cfg, twoAxle);
    optimumLine(*c, inf, cfg);
    c->t_filter_rotv_opt = iGetDoubleDef(inf, "PowerTrain.Control.t_filter_rotv_opt", 0.1);
    c->t_filter_Pwr_add = iGetDoubleDef(inf, "PowerTrain.Control.t_filter_Pwr_add", 0.2);

    if (osmNew(inf, cfg, cfg->GearBoxM[0].GBKind, kPrefix, kName, false) < 0)
        return fail();
    if (!(c->EngStartStop = PTStrat_EngStartStop_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->Boost = PTStrat_Boost_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->LoadShift = PTStrat_LoadShift_New(inf, kPrefix, kName, cfg, -1)) ||
        newMotorBlocks(c->M, inf, cfg, kPrefix, kName) < 0)
        return fail();
    /* the motors always carry the demand: no torque condition on electric driving */
    for (int k = 0; k < c->M.nMotor; k++)
        c->M.ElecDrive[k]->TrqFac_lim_in = c->M.ElecDrive[k]->TrqFac_lim_out = 1e99;
    if (!(c->M.BattMan = PTStrat_BattMan_New(inf, cfg, "PowerTrain.Control", -1, 1, 1, 1)) ||
        PTConsump_New(&ptControl.Consump, inf, kPrefix, kName, cfg, 1, 1) < 0)
        return fail();
    reportElecCfg(cfg, c->M);
    return c;
}

void engineOff(tPTControlIF* IF)
{
    IF->EngineOut.Load = 0.0;
    IF->EngineOut.Trq_trg = IF->EngineOut.rotv_trg = NotSet;
    neutral(IF->ISGOut);
}

void allNeutral(const tPTControl_Serial& c, tPTControlIF* IF)
{
    engineOff(IF);
    for (int k = 0; k < c.M.nMotor; k++)
        neutral(IF->MotorOut[k]);
}

/* The speed on the optimum line whose power covers PE, from the last target, filtered. */
void engineSpeedTarget(tPTControl_Serial& c, double PE, double dt)
{
    const double wb = c.Engine_rotv_opt;
    const double d = c.dPdrotv > 0.0 ? (PE - optTrq(c, wb) * wb) / c.dPdrotv : 0.0;
    double w = std::clamp(wb + d * (d > 0.0 ? 0.9 : 1.1), c.Engine_rotv_min, std::max(c.Engine_rotv_min, c.Engine_rotv_Pmax));
    while (optTrq(c, w) * w < PE && w < c.Engine_rotv_Pmax)
        w += 0.1;
    w = std::min(w, std::max(c.Engine_rotv_Pmax, c.Engine_rotv_min));
    c.Engine_rotv_opt += (w - c.Engine_rotv_opt) * dt / (c.t_filter_rotv_opt + dt);
}

/* The motors' speed weighted by their shares, for the generator-power limit. */
double motorSpeed(const tPTElecMotors& m, const tPTControlIF* IF)
{
    auto w = [IF](int k) { return IF->MotorIn[k].rotv; };
    switch (m.nMotor) {
    case 1: return w(0);
    case 2: return m.TwoAxle ? m.TrqShare[0] * w(0) + m.TrqShare[1] * w(1) : 0.5 * (w(0) + w(1));
    case 3: return m.TrqShare[0] * w(0) + m.TrqShare[1] * w(1) + m.TrqShare[2] * w(2);
    default: {
        const double f = ptControl.TrqRatio_f;
        return f * 0.5 * (w(0) + w(1)) + (1.0 - f) * 0.5 * (w(2) + w(3));
    }
    }
}

int chooseTarget(const tPTControl_Serial& c, const tPTControlIF* IF, int mode, double W, double TG)
{
    if (PTStrat_RegBrake_Check(c.M.RegBrake[0], IF, mode, W, 0))
        return StratMode_RegBrake;
    if (PTStrat_RegDrag_Check(c.M.RegDrag[0], IF, mode, W, 0))
        return StratMode_RegDrag;
    if (PTStrat_ElecDrive_Check(c.M.ElecDrive[0], IF, mode, W, 0))
        return StratMode_ElecDrive;
    if (PTStrat_LoadShift_Check(c.LoadShift, IF, mode, TG, 0))
        return StratMode_LoadShift;
    /* only the Boost block's activity and charge decide here; the torque is the engine's */
    if (PTStrat_Boost_Check(c.Boost, IF, mode, 99999.0, 0)) {
        const double off = mode == StratMode_Boost ? c.Boost->Trq_lim_out : c.Boost->Trq_lim_in;
        return TG >= IF->EngineIn.TrqOpt + off ? StratMode_Boost : ptControl.StrategyMode_trg;
    }
    return StratMode_EngDrive;
}

bool serialEngineOn(int mode)
{
    return mode == StratMode_LoadShift || mode == StratMode_Boost || mode == StratMode_EngDrive;
}
bool serialEngineOff(int mode)
{
    return mode == StratMode_RegBrake || mode == StratMode_RegDrag || mode == StratMode_ElecDrive;
}

void drive(tPTControl_Serial& c, tPTControlIF* IF, double dt)
{
    tPTElecMotors& m = c.M;
    int& mode = ptControl.StrategyMode;
    ratioTable(m, IF);
    for (int k = 0; k < m.nMotor; k++)
        m.Open[k] = IF->GearBoxM_In[k].Clutch.Pos >= 0.01;

    PTStrat_GasInterpret_Calc(&ptControl.GasInterpret, IF);
    double W = ptControl.GasInterpret.Trq_trg;
    torqueShares(m);

    /* the electric power the demand needs, and the engine power that covers it */
    double Pel = 0.0, Pmech = 0.0, Pdem = 0.0;
    for (int k = 0; k < m.nMotor; k++) {
        const tPTControlMachineIn& mi = IF->MotorIn[k];
        Pel += mi.PwrElec;
        Pmech += mi.Trq * mi.rotv;
        Pdem += m.TrqShare[k] * W * mi.rotv;
    }
    double etaM = 1.0;
    if (Pmech > 0.001 && Pel > 0.001)
        etaM = Pmech / Pel;
    else if (Pmech < -0.001 && Pel < -0.001)
        etaM = Pel / Pmech;
    const double etaG = PTStrat_MachineEfficiency(&IF->ISGIn);
    const double PE = etaG > 0.0 ? std::max(0.0, Pdem / etaM) / etaG : 0.0;
    engineSpeedTarget(c, PE, dt);
    const double TG = c.Engine_rotv_opt > 0.0 ? PE / c.Engine_rotv_opt : 0.0;

    c.Pwr_add += (IF->PwrSupplyIn.Pwr_HV1 - Pel - c.Pwr_add) * dt / (c.t_filter_Pwr_add + dt);
    const double P = IF->BattHVIn.Pwr_max - 50.0;
    batteryLimits(m, IF, std::max(0.0, P - c.Pwr_add), std::min(0.0, -P - c.Pwr_add));

    const bool trans = transition(mode);
    if (!ptControl.SetManual)
        ptControl.StrategyMode_trg = chooseTarget(c, IF, mode, W, TG);
    const int target = ptControl.StrategyMode_trg;
    if (!(ptControl.SetManual && trans))
        ptControl.StrategyMode_sel = target;

    if (!trans) {
        if (serialEngineOff(mode)) {
            if (serialEngineOff(target)) {
                mode = target;
                PTStrat_EngStartStop_Reset(c.EngStartStop);
            } else if (serialEngineOn(target) && PTStrat_EngStart_Observe(c.EngStartStop, dt)) {
                allNeutral(c, IF);
                mode = StratMode_EngStart;
            }
        } else if (serialEngineOn(mode)) {
            if (serialEngineOn(target)) {
                mode = target;
                PTStrat_EngStartStop_Reset(c.EngStartStop);
            } else if (serialEngineOff(target) && PTStrat_EngStop_Observe(c.EngStartStop, dt)) {
                allNeutral(c, IF);
                mode = StratMode_EngStop;
            }
        }
    }

    if (mode == StratMode_EngDrive) {
        /* the motors get no more than the generator supplies */
        const double PG = etaM * etaG * std::min(IF->EngineIn.TrqFull, std::fabs(IF->ISGIn.TrqGen_max)) * c.Engine_rotv_opt;
        W = std::min(W, PG / std::max(std::fabs(motorSpeed(m, IF)), 0.01));
        ptControl.GasInterpret.Trq_trg = W;
    }
    motorDemands(m, IF, W);

    switch (mode) {
    case StratMode_RegBrake:
    case StratMode_RegDrag: electricMode(m, IF, mode, W); break;
    case StratMode_LoadShift:
    case StratMode_Boost:
    case StratMode_EngDrive: {
        const double f = mode == StratMode_LoadShift ? IF->EngineIn.TrqOpt : std::max(TG, 0.0);
        const bool running = PTStrat_EngDrive_Calc(IF, f) >= 0;
        IF->ISGOut.rotv_trg = c.Engine_rotv_opt;   /* the ISG holds the engine speed */
        IF->ISGOut.Trq_trg = NotSet;
        if (!running)
            mode = StratMode_EngStart;
        break;
    }
    case StratMode_EngStart:
        if (PTStrat_EngStart_Calc(c.EngStartStop, IF))
            mode = StratMode_EngDrive;
        break;
    case StratMode_EngStop:
        if (PTStrat_EngStop_Calc(c.EngStartStop, IF))
            mode = StratMode_ElecDrive;
        break;
    default: break;
    }

    const bool regen = mode == StratMode_RegBrake || mode == StratMode_RegDrag;
    if (!(regen && ptControl.StrategyMode_trg <= StratMode_ElecDrive))
        for (int k = 0; k < m.nMotor; k++) {
            PTStrat_ElecDrive_Calc(m.ElecDrive[k], IF, m.T[k], m.Open[k]);
            IF->MotorOut[k].Load = NotSet;
        }
    driveSourceRequests(m, IF);
    brakeTorques(m, IF, mode, W);
    PTStrat_BattMan_Calc(m.BattMan, IF, mode, dt);
    IF->StrategyMode = mode;
}

struct SerialParts {
    tPTControl_Serial& c;
    void off(tPTControlIF* IF) const
    {
        IF->Ignition = 0;
        IF->EngineOut.set_ISC = 0;
        engineOff(IF);
        motorsOff(c.M, IF);
    }
    void start(tPTControlIF* IF) const
    {
        IF->EngineOut.Trq_trg = 0.0;
        IF->EngineOut.Load = IF->EngineOut.rotv_trg = NotSet;
        IF->ISGOut = {NotSet, 0.0, NotSet};
        motorsStart(c.M, IF);
    }
    void drive(tPTControlIF* IF, double dt) const { ::drive(c, IF, dt); }
};

} // namespace

void PTControl_Serial_Register(void)
{
    registerElecKind<tPTControl_Serial, SerialParts>(&serialNew, &serialDelete, "Serial_Auto_AMT", "Serial");
}
