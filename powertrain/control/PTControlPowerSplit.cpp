/*
 * The control kind "PowerSplit": the operating strategy of the power-split hybrid (one
 * planetary set: engine on the carrier, ISG on the sun, ring and motor 0 on the drive line).
 * The driver's demand is a torque at the ring shaft. While the engine runs, the control asks
 * it for the power the demand needs at a speed on its torque map (a bounded search up to
 * Engine_rotv_Pmax), sets that crankshaft speed through the ISG's speed target (the planetary
 * kinematics w_c = (c w_r + w_s)/(1 + c)) and lets motor 0 make up the ring torque the engine's
 * share k = Eta c/(1 + Eta c) does not supply; the efficiency Eta of the set is estimated from
 * the torques. Motor 0's limits are narrowed by the HV1-to-HV2 converter and the battery.
 *
 * Modes: engine off 0 StartStop, 1 RegBrake, 2 RegDrag, 3 Coasting, 4 ElecDrive; engine on
 * 5 LoadShift, 7 Boost, 8 EngDrive; sequences 9 EngStart, 11 EngStop. Within a group at once;
 * off to on through EngStart after EngStart.tObsv, on to off through EngStop after
 * EngStop.tObsv, each left into the pending mode. A start ends in ElecDrive; no start can be
 * skipped. Engine-off modes cannot be chosen while c w_M would overspeed the ISG.
 *
 * New in the start thread, Calc in the main thread, Delete in the end thread; the instance and
 * the library record are written only there.
 */
#include "powertrain/control/PTControl.h"
#include "powertrain/control/ptElecCtlInt.h"

#include "params/InfoAccess.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using namespace pthybrid;

constexpr const char* kName = "PowerTrain.Control PowerSplit";
constexpr const char* kPrefix = "PowerTrain.Control.";

struct tPTControl_PowerSplit {
    int nWheels, nMotor;
    tPTStratSOCBlock*     Boost;         /* the ISG's */
    tPTStratSOCBlock*     LoadShift;
    tPTStratStartStop*    StartStop;
    tPTStratCoasting*     Coasting;
    tPTStratEngStartStop* EngStartStop;
    tPTStratRegBrake*     RegBrake;      /* motor 0's */
    tPTStratRegDrag*      RegDrag;
    tPTStratElecDrive*    ElecDrive;
    tPTStratBattMan*      BattMan;
    tPTStratRatioTable    Ratios;        /* row 1: motor 0 */
    double Ratio;                        /* c */
    double Eta_PG, Eta_PG_out;           /* filtered efficiency estimate and its copy */
    double t_filter_PG_Eta;              /* s */
    double RatioRing;                    /* c/(1 + c) */
    double TrqShareRing;                 /* Eta c/(1 + Eta c) */
    double Engine_rotv_idle, Engine_rotv_max, Engine_rotv_min;   /* rad/s */
    double Engine_rotv_Pmax;             /* rad/s */
    double Engine_Pmax;                  /* W */
    double Engine_dPdrotv;               /* W s/rad */
    LinMap* Engine_TrqMap;               /* optimum torque, or the full-load curve */
    double Engine_rotv_opt;              /* rad/s, filtered speed target */
    double Pwr_add;                      /* W, filtered other HV2 loads */
    double ISG_rotv_max;                 /* rad/s */
    double Motor_rotv_lim;               /* rad/s */
    double t_filter_rotv_opt, t_filter_Pwr_add;   /* s */
    double c_Trq_v_max;                  /* Nm s/rad */
};

double mapTrq(const tPTControl_PowerSplit& c, double w)
{
    return c.Engine_TrqMap ? LinMap_Eval(c.Engine_TrqMap, w) : 0.0;
}

void psDelete(void* inst)
{
    auto* c = static_cast<tPTControl_PowerSplit*>(inst);
    if (!c)
        return;
    PTStrat_EngStartStop_Delete(c->EngStartStop);
    PTStrat_Boost_Delete(c->Boost);
    PTStrat_LoadShift_Delete(c->LoadShift);
    PTStrat_StartStop_Delete(c->StartStop);
    PTStrat_Coasting_Delete(c->Coasting);
    PTStrat_RegBrake_Delete(c->RegBrake);
    PTStrat_RegDrag_Delete(c->RegDrag);
    PTStrat_ElecDrive_Delete(c->ElecDrive);
    PTStrat_BattMan_Delete(c->BattMan);
    delete c;
}

int checkLayout(const tPTControlCfgIF* cfg)
{
    if (cfg->PTKind != PTKind_HEV_PowerSplit) {
        LogErrF(EC_Init, "%s: supports only powersplit powertrain", kName);
        return -1;
    }
    if (cfg->nPlanetGear != 1) {
        LogErrF(EC_Init, "%s: supports only powersplit powertrain with one planet gear", kName);
        return -1;
    }
    if (cfg->ISG.Level != 2) {
        LogErrF(EC_Init, "%s: supports only ISG motor on high voltage 2", kName);
        return -1;
    }
    const int n = std::clamp(cfg->nMotor, 0, static_cast<int>(PT_NMOTORS));
    for (int k = 0; k < n; k++)
        if (cfg->Motor[k].Level != 2) {
            LogErrF(EC_Init, "%s: supports only motor %d on high voltage 2", kName, k);
            return -1;
        }
    return 0;
}

/* The engine's map, its maximum power and the slope of the power over speed. */
void engineMap(tPTControl_PowerSplit& c, tInfo* inf, const tPTControlCfgIF* cfg)
{
    const double rmin = iGetDoubleDef(inf, "PowerTrain.Control.Engine.rotv_min", 104.719755);
    c.Engine_rotv_min = c.Engine_rotv_idle > rmin ? c.Engine_rotv_idle : std::min(c.Engine_rotv_max, rmin);
    c.Engine_TrqMap = cfg->Engine.TrqOpt;
    if (!c.Engine_TrqMap) {
        LogWarnF(EC_Init,
                 "%s: map for engine torque with optimal fuel consumption not available; full load map is used instead",
                 kName);
        c.Engine_TrqMap = cfg->Engine.TrqFull;
    }
    const double w0 = c.Engine_rotv_min, Plo = mapTrq(c, w0) * w0;
    c.Engine_rotv_Pmax = c.Engine_rotv_max;
    double Pmax = -1e99;
    for (double w = w0; w < c.Engine_rotv_max; w += 0.05) {
        const double P = mapTrq(c, w) * w;
        if (P > Pmax) {
            Pmax = P;
            c.Engine_rotv_Pmax = w;
        }
    }
    c.Engine_Pmax = Pmax;
    /* a search that did not run, or peaked at its first speed, leaves no slope */
    const double span = c.Engine_rotv_Pmax - w0;
    c.Engine_dPdrotv = span > 0.0 && Pmax > -1e99 ? (Pmax - Plo) / span : 0.0;
}

/* Highest speed of the engine path (the sun at rest) and of the electric path; -1 without the
 * data. */
double velocityMax(const tPTControl_PowerSplit& c, const tPTControlCfgIF* cfg)
{
    const tPTControlMachineCfg& m0 = cfg->Motor[0];
    if (!cfg->Engine.TrqFull || !m0.TrqMotMap || cfg->Aero_Frcx <= 1e-6 || cfg->DL_iDiff_mean <= 1e-6 ||
        cfg->WheelRadius <= 1e-6 || c.Ratio <= 0.0)
        return -1.0;
    const double toV = cfg->WheelRadius / cfg->DL_iDiff_mean;
    double vE = 0.0;
    const double wTop = std::min(c.Engine_rotv_Pmax, c.RatioRing * m0.rotv_Mot_max);
    for (double w = c.Engine_rotv_idle; w <= wTop; w += 0.104719755) {
        vE = (c.Ratio + 1.0) * w / c.Ratio * toV;
        if (cfg->Aero_Frcx * vE * vE * vE > LinMap_Eval(cfg->Engine.TrqFull, w) * w)
            break;
    }
    const double wM = m0.Ratio * m0.rotv_Mot_max;
    double vM = std::cbrt(std::max(0.0, LinMap_Eval(m0.TrqMotMap, wM) * wM) / cfg->Aero_Frcx);
    vM = std::min(vM, std::min(cfg->ISG.rotv_Gen_max / c.Ratio, m0.rotv_Mot_max) * toV);
    return std::max(vE, vM);
}

void* psNew(tInfo* inf, tPTControlCfgIF* cfg, const char*)
{
    if (checkLayout(cfg) < 0)
        return nullptr;
    auto* c = new (std::nothrow) tPTControl_PowerSplit{};
    if (!c) {
        LogErrF(EC_Init, "%s: Out of memory.", kName);
        return nullptr;
    }
    auto fail = [c] {
        psDelete(c);
        return nullptr;
    };
    c->nWheels = std::clamp(cfg->nWheels, 0, static_cast<int>(PT_NWHEELS));
    c->nMotor = cfg->nMotor;
    c->Ratio = cfg->PlanetGear.Ratio;
    c->Eta_PG = c->Eta_PG_out = 1.0;
    c->RatioRing = c->Ratio / (1.0 + c->Ratio);
    c->TrqShareRing = c->RatioRing;
    c->ISG_rotv_max = 0.95 * std::min(std::fabs(cfg->ISG.rotv_Mot_max), std::fabs(cfg->ISG.rotv_Gen_max));
    c->Motor_rotv_lim = std::fabs(cfg->Motor[0].rotv_Mot_max) - 20.0;
    c->Engine_rotv_idle = cfg->Engine.rotv_idle;
    c->Engine_rotv_max = cfg->Engine.rotv_max;
    engineMap(*c, inf, cfg);
    c->t_filter_rotv_opt = iGetDoubleDef(inf, "PowerTrain.Control.t_filter_rotv_opt", 0.3);
    c->t_filter_Pwr_add = iGetDoubleDef(inf, "PowerTrain.Control.t_filter_Pwr_add", 0.2);
    c->c_Trq_v_max = iGetDoubleDef(inf, "PowerTrain.Control.c_Trq_v_max", 30.0);
    c->t_filter_PG_Eta = iGetDoubleDef(inf, "PowerTrain.Control.t_filter_PG_Eta", 5.0);

    if (osmNew(inf, cfg, GBKind_NoGearBox, kPrefix, kName, false) < 0)
        return fail();
    if (!(c->EngStartStop = PTStrat_EngStartStop_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->Boost = PTStrat_Boost_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->LoadShift = PTStrat_LoadShift_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->StartStop = PTStrat_StartStop_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->Coasting = PTStrat_Coasting_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->RegBrake = PTStrat_RegBrake_New(inf, kPrefix, kName, cfg, 0)) ||
        !(c->RegDrag = PTStrat_RegDrag_New(inf, kPrefix, kName, cfg, 0)) ||
        !(c->ElecDrive = PTStrat_ElecDrive_New(inf, kPrefix, kName, cfg, 0)) ||
        !(c->BattMan = PTStrat_BattMan_New(inf, cfg, "PowerTrain.Control", 0, 0, 1, 0)) ||
        PTConsump_New(&ptControl.Consump, inf, kPrefix, kName, cfg, 1, 1) < 0)
        return fail();
    cfg->StartEngineWithSST = ptControl.OSMCfg.StartEngineWithSST;
    cfg->Velocity_max = velocityMax(*c, cfg);
    return c;
}

void allOff(tPTControlIF* IF)
{
    IF->Ignition = 0;
    IF->EngineOut.set_ISC = 0;
    IF->EngineOut.Load = 0.0;
    IF->EngineOut.Trq_trg = IF->EngineOut.rotv_trg = NotSet;
    neutral(IF->ISGOut);
    neutral(IF->MotorOut[0]);
}

/* The three loads 0, the six targets not set. */
void allNeutral(tPTControlIF* IF)
{
    IF->EngineOut.Load = 0.0;
    IF->EngineOut.Trq_trg = IF->EngineOut.rotv_trg = NotSet;
    neutral(IF->ISGOut);
    neutral(IF->MotorOut[0]);
}

int chooseTarget(const tPTControl_PowerSplit& c, const tPTControlIF* IF, int mode, double T, double Treq, double wM)
{
    if (c.Ratio * wM <= c.ISG_rotv_max) {
        /* the engine may stand without overspeeding the ISG */
        if (PTStrat_StartStop_Check(c.StartStop, IF, mode))
            return StratMode_StartStop;
        if (PTStrat_RegBrake_Check(c.RegBrake, IF, mode, T, 0))
            return StratMode_RegBrake;
        if (PTStrat_RegDrag_Check(c.RegDrag, IF, mode, T, 0))
            return StratMode_RegDrag;
        if (PTStrat_Coasting_Check(c.Coasting, IF, mode))
            return StratMode_Coasting;
        if (PTStrat_ElecDrive_Check(c.ElecDrive, IF, mode, T, 0))
            return StratMode_ElecDrive;
    }
    if (PTStrat_LoadShift_Check(c.LoadShift, IF, mode, Treq, 0))
        return StratMode_LoadShift;
    if (PTStrat_Boost_Check(c.Boost, IF, mode, Treq, 0))
        return StratMode_Boost;
    return IF->SelectorCtrl == -1 ? StratMode_ElecDrive : StratMode_EngDrive;
}

/* The speed target of the engine for the power Preq, filtered; the torque request. */
double engineSpeedTarget(tPTControl_PowerSplit& c, double Preq, double wM, double dt)
{
    const double whi = std::min(c.Engine_rotv_Pmax, (c.ISG_rotv_max + c.Ratio * wM) / (1.0 + c.Ratio));
    const double wp = c.Engine_rotv_opt;
    const double d = c.Engine_dPdrotv != 0.0 ? (Preq - mapTrq(c, wp) * wp) / c.Engine_dPdrotv : 0.0;
    const double west = wp + (d > 0.0 ? 0.9 : 1.1) * d;
    double w = west < c.Engine_rotv_min ? c.Engine_rotv_min : std::min(whi, west);
    w = std::max(w, c.RatioRing * wM);
    while (Preq > mapTrq(c, w) * w && w < whi)
        w += 0.1;
    w = std::min(w, whi);
    c.Engine_rotv_opt += (w - c.Engine_rotv_opt) * dt / (c.t_filter_rotv_opt + dt);
    return c.Engine_rotv_opt > 0.0 ? Preq / c.Engine_rotv_opt : 0.0;
}

/* Motor 0's limits through the HV1-to-HV2 converter and the battery. */
void motorLimits(tPTControl_PowerSplit& c, tPTControlIF* IF, double etaM, double dt)
{
    const auto& ps = IF->PwrSupplyIn;
    tPTControlMachineIn& m0 = IF->MotorIn[0];
    c.Pwr_add += (ps.Pwr_HV2 - m0.PwrElec + ps.Pwr_HV1toHV2 - c.Pwr_add) * dt / (c.t_filter_Pwr_add + dt);
    const double w = std::max(1e-5, std::fabs(m0.rotv));
    const double eM = etaM > 0.0 ? etaM : 1e-3;
    const double Pc = ps.Pwr_HV1toHV2_max - 50.0;
    const double M1 = eM * std::max(0.0, Pc - c.Pwr_add) / w;
    const double G1 = std::min(0.0, -Pc - c.Pwr_add) / eM / w;
    const double eta = ps.Eta_HV1toHV2, inv = eta != 0.0 ? 1.0 / eta : 0.0;
    const double e = ps.Pwr_HV1toHV2 >= 0.0 ? inv : eta;
    const double Po = ps.Pwr_HV1 - ps.Pwr_HV1toHV2 * e;
    const double Pb = IF->BattHVIn.Pwr_max - 50.0;
    const double M2 = eM * std::max(0.0, (Pb - Po) * eta - c.Pwr_add) / w;
    const double G2 = std::min(0.0, (-Pb - Po) * inv - c.Pwr_add) / eM / w;
    m0.TrqMot_max = std::min({m0.TrqMot_max, M1, M2});
    m0.TrqGen_max = std::max({m0.TrqGen_max, G1, G2});
}

bool psEngineOn(int mode)
{
    return mode == StratMode_LoadShift || mode == StratMode_Boost || mode == StratMode_EngDrive;
}

void drive(tPTControl_PowerSplit& c, tPTControlIF* IF, double dt)
{
    int& mode = ptControl.StrategyMode;
    const tPTControlMachineIn& m0 = IF->MotorIn[0];
    const double etaM = PTStrat_MachineEfficiency(&m0), etaI = PTStrat_MachineEfficiency(&IF->ISGIn);
    const double wM = m0.rotv, cr = c.Ratio;
    const bool rev = IF->SelectorCtrl == -1;

    for (int w = 0; w < c.nWheels; w++)
        c.Ratios.r[1][w] = c.Ratios.r[1][PT_NWHEELS + w] = m0.i_M2W[w];
    PTStrat_GasInterpret_Calc(&ptControl.GasInterpret, IF);
    double& T = ptControl.GasInterpret.Trq_trg;
    if (wM > c.Motor_rotv_lim)
        T -= c.c_Trq_v_max * (wM - c.Motor_rotv_lim);

    /* the efficiency of the set from the torques, filtered */
    const bool on = IF->EngineIn.Engine_on != 0;
    double meas = 1.0;
    if (on) {
        const double TDL = PowerTrain.DriveLineIF.DriveIn[0].Trq_in;
        const double a = IF->EngineIn.Trq + m0.Trq - TDL, b = TDL - m0.Trq;
        if (a > 0.0 && b > 0.0 && cr > 0.0)
            meas = std::clamp(b / (cr * a), 0.8, 1.25);
    }
    c.Eta_PG += (meas - c.Eta_PG) * dt / (c.t_filter_PG_Eta + dt);
    c.Eta_PG_out = c.Eta_PG;
    const double k = c.Eta_PG * cr / (1.0 + c.Eta_PG * cr);
    c.TrqShareRing = k;

    double kr = k, ks = 1.0 / (1.0 + c.Eta_PG * cr);
    if (on && IF->EngineIn.rotv > 1e-3) {
        kr = k * wM / IF->EngineIn.rotv;
        ks = IF->ISGIn.rotv / ((1.0 + c.Eta_PG * cr) * IF->EngineIn.rotv);
    }
    kr = std::clamp(kr, 0.0, 1.0);
    ks = std::clamp(ks, 0.0, 1.0);
    const double etaSys = std::clamp(kr + ks * etaM * etaI, 0.001, 1.0);

    const double Preq = std::max(0.0, std::fabs(wM) * T) / etaSys;
    const double Treq = engineSpeedTarget(c, Preq, wM, dt);
    motorLimits(c, IF, etaM, dt);

    const bool seq = mode == StratMode_EngStart || mode == StratMode_EngStop;
    if (!ptControl.SetManual && !seq)
        ptControl.StrategyMode_trg = chooseTarget(c, IF, mode, T, Treq, wM);
    const int target = ptControl.StrategyMode_trg;
    const bool inGroups = mode >= StratMode_StartStop && mode <= StratMode_EngDrive;
    if (!(ptControl.SetManual && !inGroups))
        ptControl.StrategyMode_sel = target;
    if (inGroups) {
        if (psEngineOn(mode)) {
            if (psEngineOn(target)) {
                PTStrat_EngStartStop_Reset(c.EngStartStop);
                mode = target;
            } else if (engineOff(target) && PTStrat_EngStop_Observe(c.EngStartStop, dt)) {
                allNeutral(IF);
                mode = StratMode_EngStop;
            }
        } else if (engineOff(mode)) {
            if (psEngineOn(target)) {
                if (PTStrat_EngStart_Observe(c.EngStartStop, dt)) {
                    allNeutral(IF);
                    mode = StratMode_EngStart;
                }
            } else if (engineOff(target)) {
                PTStrat_EngStartStop_Reset(c.EngStartStop);
                mode = target;
            }
        }
    }

    /* motor 0's torque in the electric-drive sense: the demand less the engine's ring share */
    auto elecP = [&] { return (rev ? -1.0 : 1.0) * std::max(0.0, T) - c.RatioRing * IF->EngineIn.Trq; };
    double wE = 0.0, P = 0.0;
    switch (mode) {
    case StratMode_StartStop:
    case StratMode_Coasting:
        allNeutral(IF);
        break;
    case StratMode_RegBrake: PTStrat_RegBrake_Calc(c.RegBrake, IF, &c.Ratios, T, T, 1, 0); break;
    case StratMode_RegDrag:
        P = (rev ? -1.0 : 1.0) * std::min(0.0, T);
        PTStrat_RegDrag_Calc(c.RegDrag, IF, P, 0);
        break;
    case StratMode_ElecDrive:
        P = elecP();
        PTStrat_ElecDrive_Calc(c.ElecDrive, IF, P, 0);
        break;
    case StratMode_LoadShift:
    case StratMode_Boost:
    case StratMode_EngDrive: {
        const double req = mode == StratMode_LoadShift ? IF->EngineIn.TrqOpt : Treq;
        if (PTStrat_EngDrive_Calc(IF, req) < 0) {
            mode = StratMode_EngStart;
            P = T;
        } else {
            P = T - k * IF->EngineOut.Trq_trg;
            if (mode == StratMode_EngDrive)
                P = std::min(P, std::fabs(IF->ISGIn.PwrElec) * etaM / std::max(0.01, std::fabs(wM)));
        }
        PTStrat_ElecDrive_Calc(c.ElecDrive, IF, P, 0);
        wE = c.Engine_rotv_opt;
        break;
    }
    case StratMode_EngStart:
        wE = c.Engine_rotv_idle + 10.0;
        if (IF->EngineIn.Engine_on) {
            IF->EngineOut.set_ISC = 1;
            mode = ptControl.StrategyMode_sel;
        }
        P = elecP();
        PTStrat_ElecDrive_Calc(c.ElecDrive, IF, P, 0);
        break;
    case StratMode_EngStop:
        IF->EngineOut.set_ISC = 0;
        if (!IF->EngineIn.Engine_on)
            mode = ptControl.StrategyMode_sel;
        P = elecP();
        PTStrat_ElecDrive_Calc(c.ElecDrive, IF, P, 0);
        break;
    default: break;
    }

    /* the ISG sets the crankshaft speed through the set */
    IF->ISGOut.rotv_trg = std::clamp((1.0 + cr) * wE - cr * wM, -c.ISG_rotv_max, c.ISG_rotv_max);

    double G = std::fabs(IF->MotorIn[0].TrqGen_max), M = std::fabs(IF->MotorIn[0].Trq);
    if (T < 0.0) {
        G -= std::fabs(P);
        M -= std::fabs(P);
    }
    G = std::max(G, 0.0);
    M = std::max(M, 0.0);
    for (int w = 0; w < c.nWheels; w++) {
        const double r = c.Ratios.r[1][w];
        IF->WheelOut[w].Trq_BrakeReg_max = std::fabs(r * G);
        IF->WheelOut[w].Trq_BrakeReg = mode == StratMode_RegBrake ? std::fabs(r * M) : 0.0;
    }
    PTStrat_BattMan_Calc(c.BattMan, IF, mode, dt);

    /* charging in engine drive: the motor gives up torque the engine makes, the ISG stores it */
    tPTStratBattManRec& R = c.BattMan->HV;
    if (mode == StratMode_EngDrive && wM > 0.0 && k > 0.0) {
        const double e = IF->BattHVIn.SOC - R.SOC_trg;
        if (e < 0.0) {
            R.Int_SOC = std::clamp(R.Int_SOC + R.i_SOC * e * dt, R.Pwr_Gen_max, 0.0);
        } else {
            R.Int_Pwr += R.Int_SOC;
            R.Int_SOC = 0.0;
        }
        R.Int_Pwr = std::clamp(R.Int_Pwr - R.i_Pwr * IF->PwrSupplyIn.Pwr_HV1 * dt, R.Pwr_Gen_max, 0.0);
        const double Pch = std::clamp(R.Int_SOC + R.Int_Pwr, R.Pwr_Gen_max, 0.0);
        const double dT = std::max({kr * Pch / wM, IF->MotorOut[0].Trq_trg - IF->MotorIn[0].TrqMot_max,
                                    k * (IF->EngineOut.Trq_trg - IF->EngineIn.TrqFull)});
        IF->MotorOut[0].Trq_trg += dT;
        IF->EngineOut.Trq_trg -= dT / k;
    } else {
        R.Int_SOC = R.Int_Pwr = 0.0;
    }
    IF->StrategyMode = mode;
}

struct PowerSplitParts {
    tPTControl_PowerSplit& c;
    void off(tPTControlIF* IF) const { allOff(IF); }
    void start(tPTControlIF* IF) const
    {
        IF->EngineOut.Load = 0.0;
        IF->EngineOut.Trq_trg = IF->EngineOut.rotv_trg = NotSet;
        IF->ISGOut = {NotSet, NotSet, 0.0};   /* the ISG holds the sun at rest */
        IF->MotorOut[0] = {NotSet, 0.0, NotSet};
    }
    void drive(tPTControlIF* IF, double dt) const { ::drive(c, IF, dt); }
};

int psCalc(void* inst, tPTControlIF* IF, double dt)
{
    auto& c = *static_cast<tPTControl_PowerSplit*>(inst);
    return ptelecctl::elecCalc(PowerSplitParts{c}, IF, dt, GBKind_NoGearBox);
}

void psDeclQuants(void* inst)
{
    if (inst)
        PTStrat_DeclQuants();
}

} // namespace

void PTControl_PowerSplit_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &psNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &psCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &psDelete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &psDeclQuants);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTControl, "PowerSplit", &d);
}
