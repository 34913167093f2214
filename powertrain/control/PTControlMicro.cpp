/*
 * The control kind "Micro": a conventional engine with the ISG on the low-voltage net. The
 * engine stops at standstill (StartStop) and, optionally, while coasting; the ISG restarts it,
 * boosts at full load and charges the battery in engine drive. Generic and parallel-P1
 * powertrains only.
 *
 * Modes (ptControl.StrategyMode): engine off 0 StartStop, 3 Coasting; engine on 7 Boost,
 * 8 EngDrive; transitions 9 EngStart, 10 EngSync, 11 EngStop. Off to on waits EngStart.tObsv and
 * passes 9 (and 10 above 1 m/s); on to off waits EngStop.tObsv and passes 11, except Coasting
 * with "EngineOn" 1, which keeps the engine running and stops it at once for StartStop. Boost
 * falls back to engine drive before a stop is observed.
 *
 * New in the start thread, Calc in the main thread, Delete in the end thread; the instance and
 * the library record are written only there.
 */
#include "powertrain/control/PTControl.h"
#include "powertrain/control/ptHybridInt.h"

#include "base/Log.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <new>

namespace {

using namespace pthybrid;

// Each driving cycle first picks a target mode, then moves the current mode towards it, and
// finally writes the engine, ISG and clutch outputs of the mode reached. Mode and target persist
// in ptControl between cycles, while the strategy blocks belong to the instance and keep their own
// observation and ramp data. Battery management runs last, because it needs the final mode and the
// suspend flag. The shared hybridCalc cycle reaches this code through MicroParts, which supplies
// the steps peculiar to this kind.
constexpr const char* kName = "PowerTrain.Control Micro";
constexpr const char* kPrefix = "PowerTrain.Control.";

struct tPTControl_Micro {
    int GBKind;
    int FricFlag;            /* one friction clutch inside the automatic gearbox */
    int DualFricFlag;        /* two */
    tPTStratSOCBlock*     Boost;
    tPTStratStartStop*    StartStop;
    tPTStratEngStartStop* EngSS;
    tPTStratCoasting*     Coasting;
    tPTStratEngSync*      EngSync;
    tPTStratBattMan*      BattMan;
};

// Also the failure path of microNew: the instance starts zeroed, so blocks not yet created arrive
// here as null pointers.
void microDelete(void* inst)
{
    auto* c = static_cast<tPTControl_Micro*>(inst);
    if (!c)
        return;
    PTStrat_Boost_Delete(c->Boost);
    PTStrat_StartStop_Delete(c->StartStop);
    PTStrat_EngStartStop_Delete(c->EngSS);
    PTStrat_EngSync_Delete(c->EngSync);
    PTStrat_Coasting_Delete(c->Coasting);
    PTStrat_BattMan_Delete(c->BattMan);
    delete c;
}

void* microNew(tInfo* inf, tPTControlCfgIF* cfg, const char*)
{
    // Relies on the order of the enumeration: any kind sorted above parallel P1 is refused.
    if (cfg->PTKind > PTKind_HEV_Parallel_P1) {
        LogErrF(EC_Init, "%s: supports only Generic or Parallel P1 powertrain", kName);
        return nullptr;
    }
    if (cfg->ISG.Level != 0) {
        LogErrF(EC_Init, "%s: supports only ISG motor on low voltage", kName);
        return nullptr;
    }
    auto* c = new (std::nothrow) tPTControl_Micro{};
    if (!c) {
        LogErrF(EC_Init, "%s: Out of memory.", kName);
        return nullptr;
    }
    auto fail = [c] {
        microDelete(c);
        return nullptr;
    };
    c->GBKind = cfg->GearBox.GBKind;
    // Only this gearbox kind can set a clutch flag. Manual gearboxes and automatics with a
    // converter keep both at 0, and drive then works with Clutch_dis instead.
    if (c->GBKind == GBKind_AutoWithManual) {
        if (cfg->ClKind != ClKind_Closed) {
            LogErrF(EC_Init, "%s with an automatic gearbox only supports a closed clutch for K0 clutch", kName);
            return fail();
        }
        switch (cfg->GearBox.ClKind) {
        case ClKind_Friction: c->FricFlag = 1; break;
        case ClKind_DualFriction: c->DualFricFlag = 1; break;
        case ClKind_Converter: break;
        default:
            LogErrF(EC_Init, "%s: supports only an automatic gearbox with converter or friction clutch inside", kName);
            return fail();
        }
    }
    if (osmNew(inf, cfg, c->GBKind, kPrefix, kName) < 0)
        return fail();
    // The chain stops at the first block that fails, and fail() then releases those already made.
    if (!(c->Boost = PTStrat_Boost_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->StartStop = PTStrat_StartStop_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->EngSS = PTStrat_EngStartStop_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->EngSync = PTStrat_EngSync_New(inf, kPrefix, kName, cfg, 0)) ||
        !(c->Coasting = PTStrat_Coasting_New(inf, kPrefix, kName, cfg, -1)) ||
        !(c->BattMan = PTStrat_BattMan_New(inf, cfg, "PowerTrain.Control", -1, 1, 0, 0)) ||
        PTConsump_New(&ptControl.Consump, inf, kPrefix, kName, cfg, 1, 1) < 0)
        return fail();
    cfg->StartEngineWithSST = ptControl.OSMCfg.StartEngineWithSST;
    // Without a motor torque map the ISG's share is unknown, so -1 is stored in place of a speed.
    if (!cfg->ISG.TrqMotMap)
        cfg->Velocity_max = -1.0;
    else
        cfg->Velocity_max = velocityMax(cfg, [cfg](double w) {
            // Engine and ISG power are added at the same speed w: a full torque of 200 at w = 300
            // gives 60000, and a machine power of 10000 makes it 70000.
            return LinMap_Eval(cfg->Engine.TrqFull, w) * w + machinePower(cfg->ISG, w);
        });
    return c;
}

void offOutputs(const tPTControl_Micro& c, tPTControlIF* IF)
{
    IF->Ignition = 0;
    IF->EngineOut.set_ISC = 0;
    IF->EngineOut.Load = 0.0;
    IF->ISGOut.Load = 0.0;
    IF->EngineOut.Trq_trg = NotSet;
    IF->ISGOut.Trq_trg = NotSet;
    if (c.FricFlag)
        IF->GearBoxOut.Clutch.Pos = 0.0;
    if (c.StartStop)
        c.StartStop->Driven = 0;
    IF->StrategyMode = StratMode_None;
}

// Unlike offOutputs this leaves ignition and idle control alone and clears the speed targets too,
// since the engine is to be restarted from here.
void engineOffOutputs(tPTControlIF* IF)
{
    IF->EngineOut.Load = 0.0;
    IF->ISGOut.Load = 0.0;
    IF->EngineOut.Trq_trg = IF->EngineOut.rotv_trg = NotSet;
    IF->ISGOut.Trq_trg = IF->ISGOut.rotv_trg = NotSet;
}

/* The gearbox's start elements open (1) or released to the gearbox (NotSet). */
void startElements(const tPTControl_Micro& c, tPTControlIF* IF, double pos)
{
    if (c.FricFlag)
        IF->GearBoxOut.Clutch.Pos = pos;
    if (c.DualFricFlag)
        IF->GearBoxOut.Clutch.Pos = IF->GearBoxOut.Clutch_dis.Pos = pos;
}

void drive(tPTControl_Micro& c, tPTControlIF* IF, double dt)
{
    // A reference, so each assignment below changes the mode the next cycle starts from.
    int& mode = ptControl.StrategyMode;
    // True only with a manual gearbox whose clutch position, on either signal, has reached 0.01;
    // both boost calls receive it.
    const bool S = (IF->ClutchIn.Pos >= 0.01 || IF->GearBoxIn.Clutch.Pos >= 0.01) && c.GBKind == GBKind_Manual;
    PTStrat_GasInterpret_Calc(&ptControl.GasInterpret, IF);
    const double D = ptControl.GasInterpret.Trq_trg;

    int target = ptControl.StrategyMode_trg;
    // During a transition the stored target is kept, so a start or stop under way is not
    // redirected by these checks. Otherwise the first check that holds wins, and the later ones
    // are not called in that cycle.
    if (!ptControl.SetManual && !transition(mode)) {
        if (PTStrat_StartStop_Check(c.StartStop, IF, mode))
            target = StratMode_StartStop;
        else if (PTStrat_Coasting_Check(c.Coasting, IF, mode))
            target = StratMode_Coasting;
        else if (PTStrat_Boost_Check(c.Boost, IF, mode, D, S))
            target = StratMode_Boost;
        else
            target = StratMode_EngDrive;
        ptControl.StrategyMode_trg = target;
    }
    ptControl.StrategyMode_sel = target;
    const bool tOff = target == StratMode_StartStop || target == StratMode_Coasting;
    const bool coastOn = c.Coasting && c.Coasting->EngineOn;

    // First step: choose the mode. Its outputs are written by the second switch in the same cycle,
    // whereas a mode set inside that second switch takes effect one cycle later.
    if (!transition(mode)) {
        switch (mode) {
        case StratMode_StartStop:
        case StratMode_Coasting:
            if (tOff && mode == StratMode_Coasting && target == StratMode_StartStop && coastOn) {
                /* the engine kept running while coasting: it stops now, without observation */
                mode = StratMode_EngStop;
                if (c.FricFlag)
                    IF->GearBoxOut.Clutch.Pos = 1.0;
                if (c.DualFricFlag)
                    IF->GearBoxOut.Clutch.Pos = IF->GearBoxOut.Clutch_dis.Pos = 1.0;
            } else if (tOff) {
                mode = target;
                // Resetting while the engine is still wanted off makes the waiting time count only
                // for an uninterrupted start request.
                PTStrat_EngStartStop_Reset(c.EngSS);
            } else if (PTStrat_EngStart_Observe(c.EngSS, dt)) {
                mode = StratMode_EngStart;
            }
            break;
        case StratMode_Boost:
            // The stop observation begins in the next cycle, from engine drive.
            mode = tOff ? StratMode_EngDrive : target;
            PTStrat_EngStartStop_Reset(c.EngSS);
            break;
        default:   /* engine drive */
            if (!tOff) {
                mode = target;
                PTStrat_EngStartStop_Reset(c.EngSS);
            } else if (PTStrat_EngStop_Observe(c.EngSS, dt)) {
                mode = StratMode_EngStop;
            }
            break;
        }
    }

    bool failed = false;
    switch (mode) {
    case StratMode_StartStop:
        if (!c.FricFlag && !c.DualFricFlag) {
            double& p = IF->GearBoxOut.Clutch_dis.Pos;
            // Closes the clutch by a ramp instead of a jump, never below 0. From position 1.0 with
            // a gradient of 5 and dt 0.001 the first cycle gives 0.995, and 0 is reached after
            // about 200 cycles.
            p = std::max(0.0, p - c.EngSync->Grad_Clutch * dt);
        }
        engineOffOutputs(IF);
        break;
    case StratMode_Coasting:
        engineOffOutputs(IF);
        break;
    case StratMode_Boost:
        // A negative result here or in engine drive sends the mode back to EngStart after the
        // switch.
        if (PTStrat_Boost_Calc(c.Boost, IF, D, 0.0, 1, S) < 0)
            failed = true;
        break;
    case StratMode_EngDrive:
        if (PTStrat_EngDrive_Calc(IF, D) < 0)
            failed = true;
        break;
    case StratMode_EngStart:
        startElements(c, IF, 1.0);
        if (PTStrat_EngStart_Calc(c.EngSS, IF)) {
            // The target may be engine-off by now, for example after a failed engine drive during
            // the stop observation; the finished start then leads straight into a stop.
            if (tOff) {
                mode = StratMode_EngStop;
                // Above 1 m/s the start elements stay open for the synchronisation that follows;
                // at 0.5 m/s there is nothing to synchronise, so they are released and the target
                // is entered directly.
                startElements(c, IF, NotSet);
            } else if (IF->Velocity > 1.0) {
                mode = StratMode_EngSync;
            } else {
                mode = target;
                startElements(c, IF, NotSet);
                IF->GearBoxOut.Clutch_dis.Pos = NotSet;
            }
        }
        break;
    case StratMode_EngSync:
        if (PTStrat_EngSync_Calc(c.EngSync, IF, D, dt))
            mode = tOff ? StratMode_EngStop : target;
        break;
    case StratMode_EngStop:
        if (c.FricFlag || c.DualFricFlag)
            startElements(c, IF, 1.0);
        else if (target == StratMode_Coasting)
            IF->GearBoxOut.Clutch_dis.Pos = 1.0;
        // Skips PTStrat_EngStop_Calc, which is how the engine stays on while coasting.
        if (target == StratMode_Coasting && coastOn)
            mode = StratMode_Coasting;
        else if (PTStrat_EngStop_Calc(c.EngSS, IF))
            mode = target;
        break;
    default:
        break;
    }
    if (failed)
        mode = StratMode_EngStart;

    // Must follow the switch, because it overwrites the torques that boost or engine drive has
    // just set. The engine then carries the whole request within its limits and the ISG gets zero.
    // In engine-off modes and transitions the request has no effect.
    const double req = torqueRequest(IF, 0, IF->GearBoxIn.Trq_DriveSrc_trg);
    if (!failed && (mode == StratMode_Boost || mode == StratMode_EngDrive) && isSet(req)) {
        // Set before PTStrat_BattMan_Calc runs, and cleared in the first cycle without such a
        // request.
        c.BattMan->Suspend = 1;
        IF->EngineOut.Trq_trg = engineLimit(IF, req);
        IF->ISGOut.Trq_trg = 0.0;
    } else {
        c.BattMan->Suspend = 0;
    }
    PTStrat_BattMan_Calc(c.BattMan, IF, mode, dt);
    IF->StrategyMode = mode;
}

/* What the Micro kind does on its own around the shared cycle. */
struct MicroParts {
    tPTControl_Micro& c;
    void off(tPTControlIF* IF) const { offOutputs(c, IF); }
    void start(tPTControlIF* IF) const
    {
        if (c.FricFlag)
            IF->GearBoxOut.Clutch.Pos = 1.0;
    }
    void started(tPTControlIF* IF) const
    {
        if (c.FricFlag)
            IF->GearBoxOut.Clutch.Pos = NotSet;
    }
    void skipStart(tPTControlIF* IF) const
    {
        if (c.FricFlag)
            IF->GearBoxOut.Clutch.Pos = 0.0;
    }
    // The leading :: is needed: inside the struct the plain name would find this two-argument
    // member instead of the function above.
    void drive(tPTControlIF* IF, double dt) const { ::drive(c, IF, dt); }
};

int microCalc(void* inst, tPTControlIF* IF, double dt)
{
    auto& c = *static_cast<tPTControl_Micro*>(inst);
    return hybridCalc(MicroParts{c}, IF, dt, c.GBKind);
}

void microDeclQuants(void* inst)
{
    // Without an instance no quantities are declared.
    if (inst)
        PTStrat_DeclQuants();
}

} // namespace

void PTControl_Micro_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &microNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &microCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &microDelete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &microDeclQuants);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTControl, "Micro", &d);
}
