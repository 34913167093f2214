/*
 * The control kinds "Parallel_P1" and "Parallel_P2" (each also as "..._Auto_Conv"): the
 * operating strategy of the parallel hybrid. In P1 the ISG on high voltage 1 is the hybrid
 * machine on the crankshaft; in P2 motor 0 sits between the engine clutch K0 and the gearbox,
 * and the ISG on the low-voltage net only starts the engine.
 *
 * Modes (ptControl.StrategyMode): engine off 0 StartStop, 3 Coasting (P2 also 2 RegDrag,
 * 4 ElecDrive); engine on 5 LoadShift, 6 Assist, 7 Boost, 8 EngDrive; transitions 9 EngStart,
 * 10 EngSync, 11 EngStop. In P1 the engine keeps running in RegBrake (1), so RegBrake changes
 * among the engine-on modes at once; in P2 RegBrake is electric and belongs to the engine-off
 * group. Off to on waits EngStart.tObsv and passes 9 (and 10), on to off waits EngStop.tObsv
 * and passes 11. In P2 motor 0 keeps driving with K0 open while the engine starts or stops; a
 * friction start element lets the K0 closing control close K0 by the slip torque once the
 * engine runs.
 *
 * New in the start thread, Calc in the main thread, Delete in the end thread; the instance and
 * the library record are written only there.
 */
#include "powertrain/control/PTControl.h"
#include "powertrain/control/ptHybridInt.h"

#include "base/Log.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using namespace pthybrid;

constexpr const char* kNameP1 = "PowerTrain.Control Parallel_P1";
constexpr const char* kNameP2 = "PowerTrain.Control Parallel_P2";
constexpr const char* kPrefix = "PowerTrain.Control.";

// alloc() zeroes the instance, so a block pointer is null until makeBlocks has filled it, and K0
// begins closed (0) with its closing control off.
struct tPTControl_Parallel {
    int P2;                  /* layout: 0 P1, 1 P2 */
    int nWheels;
    int GBKind;
    int K0Kind;              /* engine clutch kind */
    int GBClKind;            /* the gearbox's start element kind */
    // FricFlag and DualFricFlag are set for automatics only and never both; with a converter or a
    // manual gearbox both stay 0 and friction() is false.
    int FricFlag;            /* one friction clutch inside the automatic gearbox */
    int DualFricFlag;        /* two */
    int K0Ctrl;              /* P2: the K0 closing control is active */
    tPTStratSOCBlock*     Boost;
    tPTStratSOCBlock*     Assist;
    tPTStratSOCBlock*     LoadShift;
    tPTStratStartStop*    StartStop;
    tPTStratCoasting*     Coasting;
    tPTStratEngStartStop* EngSS;
    tPTStratEngSync*      EngSync;
    tPTStratRegBrake*     RegBrake;
    tPTStratRegDrag*      RegDrag;      /* P2 only */
    tPTStratElecDrive*    ElecDrive;    /* P2 only */
    tPTStratBattMan*      BattMan;
    tPTStratRatioTable    Ratios;
    double rotv_idle;        /* rad/s, P2 */
    // At 0.02 a torque difference of 50 Nm moves K0 by 50 * 0.02 * 0.001 = 0.001 in a cycle of
    // 0.001 s, so from open to closed in about 1 s.
    double I_Trq;            /* 1/(Nm s), gain of the K0 closing control */
    double K0Pos;            /* K0 position of the closing control, 0 closed .. 1 open */
};

bool friction(const tPTControl_Parallel& c)
{
    return c.FricFlag || c.DualFricFlag;
}

bool automatic(int gbKind)
{
    /* an automatic whose transmission control refuses manual selection is still an automatic */
    return gbKind == GBKind_AutoWithManual || gbKind == GBKind_AutoNoManual;
}

// Serves the New functions as clean-up too, so it has to cope with an instance on which only part
// of the blocks exists.
void parallelDelete(void* inst)
{
    auto* c = static_cast<tPTControl_Parallel*>(inst);
    if (!c)
        return;
    PTStrat_Boost_Delete(c->Boost);
    PTStrat_Assist_Delete(c->Assist);
    PTStrat_LoadShift_Delete(c->LoadShift);
    PTStrat_StartStop_Delete(c->StartStop);
    PTStrat_Coasting_Delete(c->Coasting);
    PTStrat_EngStartStop_Delete(c->EngSS);
    PTStrat_EngSync_Delete(c->EngSync);
    PTStrat_RegBrake_Delete(c->RegBrake);
    PTStrat_RegDrag_Delete(c->RegDrag);
    PTStrat_ElecDrive_Delete(c->ElecDrive);
    PTStrat_BattMan_Delete(c->BattMan);
    delete c;
}

/* The gearbox's start element: 0, or -1 after the message for one the kinds cannot drive. */
int startElementKind(tPTControl_Parallel& c, const tPTControlCfgIF* cfg, const char* name, const char* msg)
{
    c.GBClKind = cfg->GearBox.ClKind;
    switch (c.GBClKind) {
    case ClKind_Friction: c.FricFlag = 1; return 0;
    case ClKind_DualFriction: c.DualFricFlag = 1; return 0;
    case ClKind_Converter: return 0;
    default: LogErrF(EC_Init, msg, name); return -1;
    }
}

/* State machine, gas interpretation and blocks; false when one could not be made. */
bool makeBlocks(tPTControl_Parallel& c, tInfo* inf, tPTControlCfgIF* cfg, const char* name)
{
    // c.P2 and c.GBKind must be set before this call: they choose the hybrid machine and go to the
    // state machine.
    if (osmNew(inf, cfg, c.GBKind, kPrefix, name) < 0)
        return false;
    // -1 means the ISG and 0 motor 0, the machines that driveP1 and driveP2 later read through
    // ISGIn and MotorIn[0].
    const int hm = c.P2 ? 0 : -1;   /* the hybrid machine */
    // The chain stops at the first block that cannot be made; those after it stay null, and the
    // caller hands the instance to parallelDelete.
    if (!(c.Boost = PTStrat_Boost_New(inf, kPrefix, name, cfg, hm)) ||
        !(c.Assist = PTStrat_Assist_New(inf, kPrefix, name, cfg, hm)) ||
        !(c.LoadShift = PTStrat_LoadShift_New(inf, kPrefix, name, cfg, hm)) ||
        !(c.StartStop = PTStrat_StartStop_New(inf, kPrefix, name, cfg, -1)) ||
        !(c.EngSync = PTStrat_EngSync_New(inf, kPrefix, name, cfg, 0)) ||
        !(c.Coasting = PTStrat_Coasting_New(inf, kPrefix, name, cfg, -1)) ||
        !(c.EngSS = PTStrat_EngStartStop_New(inf, kPrefix, name, cfg, -1)) ||
        !(c.RegBrake = PTStrat_RegBrake_New(inf, kPrefix, name, cfg, hm)))
        return false;
    if (c.P2 && (!(c.RegDrag = PTStrat_RegDrag_New(inf, kPrefix, name, cfg, 0)) ||
                 !(c.ElecDrive = PTStrat_ElecDrive_New(inf, kPrefix, name, cfg, 0))))
        return false;
    if (!(c.BattMan = PTStrat_BattMan_New(inf, cfg, "PowerTrain.Control", hm, 1, 1, 0)) ||
        PTConsump_New(&ptControl.Consump, inf, kPrefix, name, cfg, 1, 1) < 0)
        return false;
    cfg->StartEngineWithSST = ptControl.OSMCfg.StartEngineWithSST;
    return true;
}

tPTControl_Parallel* alloc(const char* name)
{
    auto* c = new (std::nothrow) tPTControl_Parallel{};
    if (!c)
        LogErrF(EC_Init, "%s: Out of memory.", name);
    return c;
}

} // namespace

void PTControl_Parallel_CalcVelocityMax(tPTControlCfgIF* cfg)
{
    const bool p2 = cfg->PTKind == PTKind_HEV_Parallel_P2;
    if (!cfg->ISG.TrqMotMap || (p2 && !cfg->Motor[0].TrqMotMap)) {
        // In P2 motor 0 is compared with engine plus ISG, not added: 80 kW and 5 kW against 60 kW
        // give 85 kW, against 100 kW they give 100 kW. In P1 the sum of engine and ISG counts
        // alone.
        cfg->Velocity_max = -1.0;
        return;
    }
    cfg->Velocity_max = velocityMax(cfg, [cfg, p2](double w) {
        const double hybrid = LinMap_Eval(cfg->Engine.TrqFull, w) * w + machinePower(cfg->ISG, w);
        return p2 ? std::max(hybrid, machinePower(cfg->Motor[0], w)) : hybrid;
    });
}

namespace {

void* parallelP1New(tInfo* inf, tPTControlCfgIF* cfg, const char*)
{
    const char* name = kNameP1;
    if (cfg->PTKind > PTKind_HEV_Parallel_P1) {
        LogErrF(EC_Init, "%s: supports only Parallel P1 or Generic powertrain", name);
        return nullptr;
    }
    if (cfg->ISG.Level != 1) {
        LogErrF(EC_Init, "%s: supports only ISG motor on high voltage 1", name);
        return nullptr;
    }
    tPTControl_Parallel* c = alloc(name);
    if (!c)
        return nullptr;
    auto fail = [c] {
        parallelDelete(c);
        return nullptr;
    };
    c->GBKind = cfg->GearBox.GBKind;
    c->K0Kind = cfg->ClKind;
    // Clamped because the wheel loops index the ratio rows, whose second half begins at
    // PT_NWHEELS.
    c->nWheels = std::clamp(cfg->nWheels, 0, static_cast<int>(PT_NWHEELS));
    // An automatic has its start element inside the gearbox, so the clutch outside must be a
    // closed one. For the other gearboxes the clutch kind is only noted, for
    // gearBoxClutchFactor(), and the friction flags stay 0.
    if (automatic(c->GBKind)) {
        if (cfg->ClKind != ClKind_Closed) {
            LogErrF(EC_Init, "%s with an automatic gearbox only supports a closed clutch for K0 clutch", name);
            return fail();
        }
        if (startElementKind(*c, cfg, name, "%s: supports only an automatic gearbox with converter or friction clutch inside") < 0)
            return fail();
    } else {
        c->GBClKind = cfg->GearBox.ClKind;
    }
    if (!makeBlocks(*c, inf, cfg, name))
        return fail();
    PTControl_Parallel_CalcVelocityMax(cfg);
    return c;
}

void* parallelP2New(tInfo* inf, tPTControlCfgIF* cfg, const char*)
{
    const char* name = kNameP2;
    const char* msg = nullptr;
    // The first mismatch decides the message. Nothing has been allocated yet, so a plain return is
    // enough.
    if (cfg->PTKind != PTKind_HEV_Parallel_P2)
        msg = "%s: supports only Parallel P2 powertrain";
    else if (cfg->ISG.Level != 0)
        msg = "%s: supports only ISG motor on low voltage";
    else if (cfg->Motor[0].Level != 1)
        msg = "%s: supports only motor 0 on high voltage 1";
    else if (cfg->ClKind != ClKind_Friction)
        msg = "%s: supports only friction clutch for K0 clutch";
    else if (!automatic(cfg->GearBox.GBKind))
        msg = "%s: supports only an automatic gearbox with converter or friction clutch";
    if (msg) {
        LogErrF(EC_Init, msg, name);
        return nullptr;
    }
    tPTControl_Parallel* c = alloc(name);
    if (!c)
        return nullptr;
    auto fail = [c] {
        parallelDelete(c);
        return nullptr;
    };
    // Must come before makeBlocks, which would otherwise build for the ISG and leave out RegDrag
    // and ElecDrive, both used by driveP2.
    c->P2 = 1;
    if (startElementKind(*c, cfg, name, "%s: supports only an automatic gearbox with converter or friction clutch") < 0)
        return fail();
    c->nWheels = std::clamp(cfg->nWheels, 0, static_cast<int>(PT_NWHEELS));
    c->GBKind = cfg->GearBox.GBKind;   /* the driver's gear reaches the gearbox only with manual selection */
    c->K0Kind = ClKind_Friction;
    c->rotv_idle = cfg->Engine.rotv_idle;
    c->I_Trq = iGetDoubleDef(inf, "PowerTrain.Control.ClCtrl.I_Trq", 0.02);
    if (!makeBlocks(*c, inf, cfg, name))
        return fail();
    PTControl_Parallel_CalcVelocityMax(cfg);
    return c;
}

/* ---------------- Outputs shared by the states ---------------- */

void engineOffOutputs(tPTControlIF* IF)
{
    // Targets are withdrawn along with the loads, so that nothing set by an earlier strategy stays
    // in them.
    IF->EngineOut.Load = 0.0;
    IF->EngineOut.Trq_trg = IF->EngineOut.rotv_trg = NotSet;
    neutral(IF->ISGOut);
    IF->MotorOut[0].Load = 0.0;
    IF->MotorOut[0].Trq_trg = NotSet;
}

void offOutputs(const tPTControl_Parallel& c, tPTControlIF* IF)
{
    IF->Ignition = 0;
    IF->EngineOut.set_ISC = 0;
    IF->EngineOut.Load = 0.0;
    IF->ISGOut.Load = 0.0;
    IF->MotorOut[0].Load = 0.0;
    IF->ClutchOut.Pos = 0.0;
    IF->EngineOut.Trq_trg = IF->EngineOut.rotv_trg = NotSet;
    IF->ISGOut.Trq_trg = NotSet;
    IF->MotorOut[0].Trq_trg = NotSet;
    if (friction(c))
        IF->GearBoxOut.Clutch.Pos = 0.0;
    if (c.StartStop)
        c.StartStop->Driven = 0;
    IF->StrategyMode = StratMode_None;
}

/* The gearbox's start elements open (1) or released to the gearbox (NotSet). */
void startElements(const tPTControl_Parallel& c, tPTControlIF* IF, double pos)
{
    // With a converter or a manual gearbox neither test holds and nothing is written; with two
    // clutches both move together.
    if (c.FricFlag)
        IF->GearBoxOut.Clutch.Pos = pos;
    if (c.DualFricFlag)
        IF->GearBoxOut.Clutch.Pos = IF->GearBoxOut.Clutch_dis.Pos = pos;
}

/* Regenerative brake torques for the brake system from row of the ratio table: the maximum
 * from generator limit G, the applied one from machine torque T (RegBrake only). */
void wheelOutputs(const tPTControl_Parallel& c, tPTControlIF* IF, int row, double G, double T, bool reg)
{
    // The maximum takes the raw ratio from the first half of the row, the applied torque the
    // effective one from the second. With ratio 3, factor 0.5, G -100 Nm and T -40 Nm the maximum
    // is 300 Nm and the applied torque 1.5 * 40 = 60 Nm. Both are magnitudes, whatever the sign of
    // the machine torque.
    const double* r = c.Ratios.r[row];
    for (int w = 0; w < c.nWheels; w++) {
        IF->WheelOut[w].Trq_BrakeReg_max = std::fabs(r[w] * G);
        IF->WheelOut[w].Trq_BrakeReg = reg ? std::fabs(r[PT_NWHEELS + w] * T) : 0.0;
    }
}

/* The ratio row of the hybrid machine: raw from i_M2W, effective with factor f. */
void ratioRow(tPTControl_Parallel& c, int row, const double* iM2W, double f)
{
    // Row 0 belongs to the ISG of P1, row 1 to motor 0 of P2. It has to be filled before RegBrake
    // and wheelOutputs use the table in the same cycle. The second half starts at PT_NWHEELS even
    // with fewer wheels.
    double* r = c.Ratios.r[row];
    for (int w = 0; w < c.nWheels; w++) {
        r[w] = iM2W[w];
        r[PT_NWHEELS + w] = iM2W[w] * f;
    }
}

// Asks GBClKind and not friction(), so that the friction clutch of a manual gearbox counts too; a
// converter gives 1.0.
double gearBoxClutchFactor(const tPTControl_Parallel& c, const tPTControlIF* IF)
{
    return c.GBClKind == ClKind_Friction || c.GBClKind == ClKind_DualFriction ? IF->GearBoxIn.Clutch.TrqIn2Out : 1.0;
}

/* ---------------- P1 ---------------- */

void driveP1(tPTControl_Parallel& c, tPTControlIF* IF, double dt)
{
    // A reference: each assignment to mode changes the shared strategy mode at once, and the next
    // cycle begins from it.
    int& mode = ptControl.StrategyMode;
    const bool manual = c.GBKind == GBKind_Manual;
    bool Sreg = false, S = false;
    // An opening of 0.01 or more counts as open. RegBrake is told with any gearbox (Sreg), the
    // engine strategies only with a manual one (S). Clutch_dis is left out with two friction
    // clutches.
    if (IF->ClutchIn.Pos >= 0.01 || IF->GearBoxIn.Clutch.Pos >= 0.01 ||
        (!c.DualFricFlag && IF->GearBoxIn.Clutch_dis.Pos >= 0.01)) {
        Sreg = true;
        S = manual;
    }
    const double f0 = c.K0Kind == ClKind_Friction ? IF->ClutchIn.i_TrqIn2Out : 1.0;
    ratioRow(c, 0, IF->ISGIn.i_M2W, f0 * gearBoxClutchFactor(c, IF));
    PTStrat_GasInterpret_Calc(&ptControl.GasInterpret, IF);
    const double D = ptControl.GasInterpret.Trq_trg;
    PTStrat_MachineLimitsByBattery(IF, -1, 1);

    int target = ptControl.StrategyMode_trg;
    // The target is not chosen anew during EngStart, EngSync and EngStop, so a transition can end
    // in the mode it was begun for; with SetManual, StrategyMode_trg is used as it stands.
    // Otherwise the order of the checks is the priority: if StartStop and Coasting both apply,
    // StartStop wins, and the checks after the first hit are not called in that cycle.
    if (!ptControl.SetManual && !transition(mode)) {
        if (PTStrat_StartStop_Check(c.StartStop, IF, mode))
            target = StratMode_StartStop;
        else if (PTStrat_RegBrake_Check(c.RegBrake, IF, mode, D, Sreg))
            target = StratMode_RegBrake;
        else if (PTStrat_Coasting_Check(c.Coasting, IF, mode))
            target = StratMode_Coasting;
        else if (PTStrat_LoadShift_Check(c.LoadShift, IF, mode, D, S))
            target = StratMode_LoadShift;
        else if (PTStrat_Assist_Check(c.Assist, IF, mode, D, S))
            target = StratMode_Assist;
        else if (PTStrat_Boost_Check(c.Boost, IF, mode, D, S))
            target = StratMode_Boost;
        else
            target = StratMode_EngDrive;
        ptControl.StrategyMode_trg = target;
    }
    ptControl.StrategyMode_sel = target;

    /* the engine runs in RegBrake here */
    auto running = [](int m) { return m == StratMode_RegBrake || engineOn(m); };
    auto stopped = [](int m) { return m == StratMode_StartStop || m == StratMode_Coasting; };
    const bool tOn = engineOn(target);
    // Within the running group the mode changes at once and the observation is reset, so a wish to
    // stop that is given up in between has to be observed from the start again. While it is
    // observed, mode stays on the old strategy and differs from target.
    if (running(mode)) {
        if (stopped(target)) {
            if (PTStrat_EngStop_Observe(c.EngSS, dt))
                mode = StratMode_EngStop;
        } else if (running(target)) {
            mode = target;
            PTStrat_EngStartStop_Reset(c.EngSS);
        }
    } else if (stopped(mode)) {
        if (stopped(target) || target == StratMode_RegBrake) {
            mode = target;
            PTStrat_EngStartStop_Reset(c.EngSS);
        } else if (tOn && PTStrat_EngStart_Observe(c.EngSS, dt)) {
            mode = StratMode_EngStart;
        }
    }

    bool failed = false;
    switch (mode) {
    case StratMode_StartStop:
        // Closes Clutch_dis step by step from its last position: a gradient of 2 per second and dt
        // 0.001 s give 0.002 a cycle, 500 cycles from open to closed. max() ends the ramp at 0.
        if (!friction(c)) {
            double& p = IF->GearBoxOut.Clutch_dis.Pos;
            p = std::max(0.0, p - c.EngSync->Grad_Clutch * dt);
        }
        engineOffOutputs(IF);
        c.BattMan->Suspend = 0;
        break;
    case StratMode_RegBrake: PTStrat_RegBrake_Calc(c.RegBrake, IF, &c.Ratios, D, D, 0, Sreg); break;
    case StratMode_Coasting: engineOffOutputs(IF); break;
    case StratMode_LoadShift: failed = PTStrat_LoadShift_Calc(c.LoadShift, IF, D, S) < 0; break;
    case StratMode_Assist: failed = PTStrat_Assist_Calc(c.Assist, IF, D, 0.0, 1, S) < 0; break;
    case StratMode_Boost: failed = PTStrat_Boost_Calc(c.Boost, IF, D, 0.0, 1, S) < 0; break;
    case StratMode_EngDrive: failed = PTStrat_EngDrive_Calc(IF, D) < 0; break;
    case StratMode_EngStart:
        startElements(c, IF, 1.0);
        if (PTStrat_EngStart_Calc(c.EngSS, IF)) {
            // EngSync is passed only with an engine-on target and a velocity above 1.0. Otherwise
            // the target follows directly, and the start elements opened above must be released
            // here.
            if (tOn && IF->Velocity > 1.0) {
                mode = StratMode_EngSync;
            } else {
                mode = target;
                if (tOn)
                    IF->GearBoxOut.Clutch_dis.Pos = NotSet;
                startElements(c, IF, NotSet);
            }
        }
        break;
    case StratMode_EngSync:
        // The target can be an engine-off mode here, for instance when a strategy failed while the
        // stop was still being observed. The engine just started is then stopped again by EngStop.
        if (PTStrat_EngSync_Calc(c.EngSync, IF, D, dt))
            mode = tOn ? target : StratMode_EngStop;
        break;
    case StratMode_EngStop:
        // Without a friction start element Clutch_dis is opened only on the way to Coasting, where
        // it stays open; on the way to StartStop it is left as it is, and the ramp there closes
        // it.
        if (friction(c))
            startElements(c, IF, 1.0);
        else if (target == StratMode_Coasting)
            IF->GearBoxOut.Clutch_dis.Pos = 1.0;
        if (PTStrat_EngStop_Calc(c.EngSS, IF))
            mode = target;
        break;
    default: break;
    }
    // A strategy that reports failure hands over to EngStart, whose calculation begins in the next
    // cycle.
    if (failed)
        mode = StratMode_EngStart;

    // A torque requested by the gearbox overrides the strategy from RegBrake to EngDrive: the
    // engine carries it alone and the ISG gives 0. This has to follow the switch, which has
    // already set the strategy's torques, and precede PTStrat_BattMan_Calc, which runs with the
    // Suspend chosen here.
    const double req = torqueRequest(IF, 0, IF->GearBoxIn.Trq_DriveSrc_trg);
    if (!failed && mode >= StratMode_RegBrake && mode <= StratMode_EngDrive && isSet(req)) {
        c.BattMan->Suspend = 1;
        IF->EngineOut.Trq_trg = engineLimit(IF, req);
        IF->ISGOut.Trq_trg = 0.0;
    } else {
        c.BattMan->Suspend = 0;
    }
    wheelOutputs(c, IF, 0, IF->ISGIn.TrqGen_max, IF->ISGIn.Trq, mode == StratMode_RegBrake);
    PTStrat_BattMan_Calc(c.BattMan, IF, mode, dt);
    IF->StrategyMode = mode;
}

/* ---------------- P2 ---------------- */

/* Engine, ISG and motor 0 let go before a start or stop. */
void enterTransition(tPTControlIF* IF)
{
    // The torque target of motor 0 is not withdrawn, as electricWhileK0Open sets it anew in
    // EngStart and EngStop.
    IF->EngineOut.Load = 0.0;
    IF->ISGOut.Load = 0.0;
    IF->MotorOut[0].Load = 0.0;
    IF->EngineOut.Trq_trg = IF->EngineOut.rotv_trg = NotSet;
    IF->ISGOut.Trq_trg = NotSet;
}

/* K0 open, motor 0 drives the demand alone. */
void electricWhileK0Open(tPTControl_Parallel& c, tPTControlIF* IF, double D, bool Sfric)
{
    // Kept in the instance too, so that k0Control later closes from the open position.
    c.K0Pos = 1.0;
    IF->ClutchOut.Pos = 1.0;
    const tPTControlMachineIn& m = IF->MotorIn[0];
    // TrqGen_max is the lower limit: with -150 and 200 Nm a demand of 250 Nm gives 200 Nm. The
    // inner max() keeps the upper limit from lying below the lower one, for which std::clamp is
    // undefined. With the friction start element open, motor 0 gives no torque.
    IF->MotorOut[0].Trq_trg = Sfric ? 0.0 : std::clamp(D, m.TrqGen_max, std::max(m.TrqGen_max, m.TrqMot_max));
}

/* Closes K0 by its slip torque once the engine runs; ends closed. */
void k0Control(tPTControl_Parallel& c, tPTControlIF* IF, double dt)
{
    // With the control off and the engine at idle speed or above, the last position is held, 0
    // after a finished closing. If the engine falls below idle, K0 is opened and closed by its
    // slip again, so that the drive line does not pull the engine down further.
    if (!c.K0Ctrl) {
        if (IF->EngineIn.rotv >= c.rotv_idle) {
            IF->ClutchOut.Pos = c.K0Pos;
            return;
        }
        c.K0Ctrl = 1;
        c.K0Pos = 1.0;
    }
    // An integrator: while K0 takes in more torque than it passes on, it goes on closing. At 0 the
    // position is clamped and the control ends.
    c.K0Pos -= (IF->ClutchIn.Trq_in - IF->ClutchIn.Trq_out) * c.I_Trq * dt;
    if (c.K0Pos <= 0.0) {
        c.K0Pos = 0.0;
        c.K0Ctrl = 0;
    }
    IF->ClutchOut.Pos = c.K0Pos;
}

void driveP2(tPTControl_Parallel& c, tPTControlIF* IF, double dt)
{
    int& mode = ptControl.StrategyMode;
    // K0 is not looked at, as an open K0 does not part motor 0 from the gearbox. Sfric is narrower
    // than Sreg: with a converter it stays false, and only RegBrake is told of the open clutch.
    const bool Sreg = IF->GearBoxIn.Clutch.Pos >= 0.01;
    const bool Sfric = Sreg && friction(c);
    ratioRow(c, 1, IF->MotorIn[0].i_M2W, gearBoxClutchFactor(c, IF));
    PTStrat_GasInterpret_Calc(&ptControl.GasInterpret, IF);
    const double D = ptControl.GasInterpret.Trq_trg;
    PTStrat_MachineLimitsByBattery(IF, 0, 1);

    int target = ptControl.StrategyMode_trg;
    if (!ptControl.SetManual && !transition(mode)) {
        if (PTStrat_StartStop_Check(c.StartStop, IF, mode))
            target = StratMode_StartStop;
        else if (PTStrat_RegBrake_Check(c.RegBrake, IF, mode, D, Sreg))
            target = StratMode_RegBrake;
        else if (PTStrat_RegDrag_Check(c.RegDrag, IF, mode, D, Sfric))
            target = StratMode_RegDrag;
        else if (PTStrat_Coasting_Check(c.Coasting, IF, mode))
            target = StratMode_Coasting;
        else if (PTStrat_ElecDrive_Check(c.ElecDrive, IF, mode, D, 0))
            target = StratMode_ElecDrive;
        else if (PTStrat_LoadShift_Check(c.LoadShift, IF, mode, D, 0))
            target = StratMode_LoadShift;
        else if (PTStrat_Assist_Check(c.Assist, IF, mode, D, 0))
            target = StratMode_Assist;
        else if (PTStrat_Boost_Check(c.Boost, IF, mode, D, 0))
            target = StratMode_Boost;
        else
            target = StratMode_EngDrive;
        ptControl.StrategyMode_trg = target;
    }
    ptControl.StrategyMode_sel = target;
    const bool tOn = engineOn(target);

    // Within the engine-off or the engine-on group the mode changes at once, between them only
    // after the observation. enterTransition must come before the switch, where EngStart or
    // EngStop sets its own outputs in the same cycle.
    if (engineOff(mode)) {
        if (engineOff(target)) {
            mode = target;
            PTStrat_EngStartStop_Reset(c.EngSS);
        } else if (tOn && PTStrat_EngStart_Observe(c.EngSS, dt)) {
            enterTransition(IF);
            mode = StratMode_EngStart;
        }
    } else if (engineOn(mode)) {
        if (engineOn(target)) {
            mode = target;
            PTStrat_EngStartStop_Reset(c.EngSS);
        } else if (engineOff(target) && PTStrat_EngStop_Observe(c.EngSS, dt)) {
            enterTransition(IF);
            mode = StratMode_EngStop;
        }
    }

    bool failed = false;
    switch (mode) {
    case StratMode_RegBrake: PTStrat_RegBrake_Calc(c.RegBrake, IF, &c.Ratios, D, D, 1, Sreg); break;
    case StratMode_RegDrag: PTStrat_RegDrag_Calc(c.RegDrag, IF, D, Sfric); break;
    case StratMode_ElecDrive: {
        // In gears -1, 0 and 1 an open start element is not reported to ElecDrive; in gear 3 it
        // is. PT_NOTSET marks a missing gear and has to be ruled out before the magnitude counts.
        const int g = PowerTrain.TransmCUIF.GearBoxOut.GearNoTrg;
        PTStrat_ElecDrive_Calc(c.ElecDrive, IF, D, Sfric && g != PT_NOTSET && std::abs(g) > 1);
        break;
    }
    case StratMode_LoadShift: failed = PTStrat_LoadShift_Calc(c.LoadShift, IF, D, 0) < 0; break;
    case StratMode_Assist: failed = PTStrat_Assist_Calc(c.Assist, IF, D, 0.0, 1, 0) < 0; break;
    case StratMode_Boost: failed = PTStrat_Boost_Calc(c.Boost, IF, D, 0.0, 1, 0) < 0; break;
    case StratMode_EngDrive: failed = PTStrat_EngDrive_Calc(IF, D) < 0; break;
    case StratMode_StartStop:
    case StratMode_Coasting: engineOffOutputs(IF); break;
    case StratMode_EngStart:
        electricWhileK0Open(c, IF, D, Sfric);
        if (PTStrat_EngStart_Calc(c.EngSS, IF))
            mode = tOn ? StratMode_EngSync : StratMode_EngStop;
        break;
    case StratMode_EngSync:
        if (friction(c) && IF->ClutchIn.rotv_out < c.rotv_idle) {
            /* too slow to synchronise: the engine idles and K0 closes by its slip */
            if (tOn) {
                mode = target;
                // k0Control takes over from the open position that EngStart left in K0Pos, already
                // in this cycle below the switch.
                c.K0Ctrl = 1;
            } else {
                mode = StratMode_EngStop;
            }
        } else if (PTStrat_EngSync_Calc(c.EngSync, IF, D, dt)) {
            // Without this, k0Control would go on from the 1.0 left by EngStart and put out an
            // open K0 right after the synchronisation.
            c.K0Pos = 0.0;
            mode = tOn ? target : StratMode_EngStop;
        }
        break;
    case StratMode_EngStop:
        electricWhileK0Open(c, IF, D, Sfric);
        if (PTStrat_EngStop_Calc(c.EngSS, IF))
            mode = target;
        break;
    default: break;
    }
    // This way into EngStart bypasses the mode change above, so the outputs of the failed strategy
    // are withdrawn here.
    if (failed) {
        enterTransition(IF);
        mode = StratMode_EngStart;
    }
    /* also in the cycle that ends a synchronisation */
    if (!failed && friction(c) && engineOn(mode))
        k0Control(c, IF, dt);

    const double req = torqueRequest(IF, 0, IF->GearBoxIn.Trq_DriveSrc_trg);
    if (!failed && mode >= StratMode_RegBrake && mode <= StratMode_EngDrive && isSet(req)) {
        c.BattMan->Suspend = 1;
        const tPTControlMachineIn& m = IF->MotorIn[0];
        // The source that belongs to the mode carries the gearbox's request, motor 0 with the
        // engine off and otherwise the engine; the other one gets 0. The motor limit serves both
        // signs: with TrqMot_max 200 Nm a request of -250 Nm becomes -200 Nm.
        if (engineOff(mode)) {
            IF->MotorOut[0].Trq_trg = std::clamp(req, -m.TrqMot_max, m.TrqMot_max);
            IF->EngineOut.Trq_trg = 0.0;
        } else {
            IF->EngineOut.Trq_trg = engineLimit(IF, req);
            IF->MotorOut[0].Trq_trg = 0.0;
        }
        IF->ISGOut.Trq_trg = 0.0;
    } else {
        c.BattMan->Suspend = 0;
    }
    double R = std::fabs(IF->MotorIn[0].TrqGen_max), T = std::fabs(IF->MotorIn[0].Trq);
    // A negative demand already takes up part of the generator torque, and only the rest counts
    // for the brakes: TrqGen_max -150 Nm and D -30 Nm leave 120 Nm. The floor of 0 is needed
    // because wheelOutputs takes magnitudes: 20 less 30 would otherwise show up as 10.
    if (D < 0.0) {
        R = std::max(R - std::fabs(D), 0.0);
        T = std::max(T - std::fabs(D), 0.0);
    }
    wheelOutputs(c, IF, 1, R, T, mode == StratMode_RegBrake);
    PTStrat_BattMan_Calc(c.BattMan, IF, mode, dt);
    // Written last, so that the interface shows the mode after a transition that ended in this
    // cycle.
    IF->StrategyMode = mode;
}

/* ---------------- Both ---------------- */

/* What the parallel kinds do on their own around the shared cycle. */
struct ParallelParts {
    tPTControl_Parallel& c;
    void off(tPTControlIF* IF) const { offOutputs(c, IF); }
    void start(tPTControlIF* IF) const { startElements(c, IF, 1.0); }
    // Ends what start() began: the start elements go from open to NotSet, and motor 0 begins with
    // a torque target of 0 in place of a load.
    void started(tPTControlIF* IF) const
    {
        IF->EngineOut.rotv_trg = NotSet;
        IF->MotorOut[0].Trq_trg = 0.0;
        IF->MotorOut[0].Load = NotSet;
        startElements(c, IF, NotSet);
    }
    void skipStart(tPTControlIF* IF) const
    {
        // After a start that was given up the friction start element is closed, as in offOutputs,
        // and not released as in started().
        if (friction(c))
            IF->GearBoxOut.Clutch.Pos = 0.0;
    }
    void drive(tPTControlIF* IF, double dt) const
    {
        if (c.P2)
            driveP2(c, IF, dt);
        else
            driveP1(c, IF, dt);
    }
};

int parallelCalc(void* inst, tPTControlIF* IF, double dt)
{
    auto& c = *static_cast<tPTControl_Parallel*>(inst);
    return hybridCalc(ParallelParts{c}, IF, dt, c.GBKind);
}

void parallelDeclQuants(void* inst)
{
    if (inst)
        PTStrat_DeclQuants();
}

// The kinds differ only in New and share the other slots, so the instance itself has to tell the
// layout: parallelP2New sets P2, and drive() chooses by it.
void registerAs(const char* kind, void* (*fnNew)(tInfo*, tPTControlCfgIF*, const char*))
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &parallelCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &parallelDelete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &parallelDeclQuants);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTControl, kind, &d);
}

} // namespace

void PTControl_Parallel_P1_Register(void)
{
    // Both names get the same New function; whether the gearbox is automatic is taken from the
    // configuration, not from the name.
    registerAs("Parallel_P1", &parallelP1New);
    registerAs("Parallel_P1_Auto_Conv", &parallelP1New);
}

void PTControl_Parallel_P2_Register(void)
{
    registerAs("Parallel_P2", &parallelP2New);
    registerAs("Parallel_P2_Auto_Conv", &parallelP2New);
}
