/*
 * The control kind Generic of a conventional powertrain (engine with starter, start clutch,
 * gearbox, no traction motors): it steps the consumption counters and the state machine,
 * carries out the requested function (ignition, cranking, driving) and turns the gas pedal or
 * the transmission control unit's torque request into the engine command.
 */
#include "powertrain/control/PTControl.h"

#include "base/Log.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <new>

namespace {

// Construction reads the parameters and fills the shared record ptControl. After that each genCalc
// call advances the counters and the state machine, and the function the state machine asks for
// decides which engine and starter outputs are written. The result goes back through
// ptControl.OSMIF.FuncReturn: 1 for done, 0 for still running, -1 for a failed drive. The gearbox
// outputs come last and depend on the gearbox kind alone, not on the function. The instance holds
// configuration only; the running state lives in ptControl.
constexpr const char* kName = "PowerTrain.Control Generic";
constexpr double kNotSet = PT_NOTSET;

struct tPTControl_Generic {
    int GBKind;
    struct { int Active; } GasInterpret;
};

void* genNew(tInfo* inf, tPTControlCfgIF* cfg, const char*)
{
    if (cfg->PTKind != PTKind_Generic) {
        LogErrF(EC_Init, "%s: supports only Generic powertrain", kName);
        return nullptr;
    }
    auto* g = new (std::nothrow) tPTControl_Generic{};
    if (!g) {
        LogErrF(EC_Init, "%s: Out of memory.", kName);
        return nullptr;
    }
    g->GBKind = cfg->GearBox.GBKind;
    // Active also decides whether the interpreter in ptControl is set up below, so drive may use
    // it only when this is nonzero.
    g->GasInterpret.Active = iGetIntDef(inf, "PowerTrain.Control.GasInterpret.Active", 0);
    tPTControlOSMCfg& o = ptControl.OSMCfg;
    o.GBKind = g->GBKind;
    o.StartEngineWithSST = iGetIntDef(inf, "PowerTrain.Control.StartEngineWithSST", 0);
    // Filled in ahead of PTControlOSM_New, which gets no configuration argument of its own.
    for (int f = 0; f < OSMFunc_Count; f++)
        o.Func_used[f] = f != OSMFunc_None;
    if (PTControlOSM_New(inf) < 0 ||
        (g->GasInterpret.Active &&
         PTStrat_GasInterpret_New(&ptControl.GasInterpret, inf, "PowerTrain.Control.", kName, cfg) < 0) ||
        PTConsump_New(&ptControl.Consump, inf, "PowerTrain.Control.", kName, cfg, 1, 0) < 0) {
        delete g;
        return nullptr;
    }
    cfg->StartEngineWithSST = o.StartEngineWithSST;
    PTControl_CalcVelocityMax(cfg);
    return g;
}

void engineIdle(tPTControlIF* IF)
{
    IF->EngineOut.set_ISC = 0;
    IF->EngineOut.Load = 0.0;
    IF->ISGOut.Load = 0.0;
    IF->EngineOut.Trq_trg = kNotSet;
    IF->ISGOut.Trq_trg = kNotSet;
    IF->StrategyMode = StratMode_None;
}

// Takes the engine command from one source, in falling priority: transmission control unit,
// external torque request, gas pedal. An engine that is not running gives -1, which genCalc passes
// on as the function's result.
int drive(const tPTControl_Generic& g, tPTControlIF* IF)
{
    auto& E = IF->EngineOut;
    if (!IF->EngineIn.Engine_on) {
        E.set_ISC = 0;
        E.Load = 0.0;
        E.Trq_trg = kNotSet;
        return -1;
    }
    const double tcu = IF->GearBoxIn.Trq_DriveSrc_trg;
    const double ext = IF->DriveSrcIn[0].Trq_trg;
    // The upper bound is raised to the drag torque if full torque lies below it, because
    // std::clamp is undefined for crossed bounds. With drag -40 and full 200 a request of 250
    // gives 200; with drag -20 and full -30 the result is -20.
    auto limit = [IF](double t) { return std::clamp(t, IF->EngineIn.TrqDrag, std::max(IF->EngineIn.TrqDrag, IF->EngineIn.TrqFull)); };
    if (tcu != kNotSet || ext != kNotSet) {
        E.Load = kNotSet;
        E.Trq_trg = limit(tcu != kNotSet ? tcu : ext);
    } else if (!g.GasInterpret.Active) {
        E.Load = IF->Gas;
        E.Trq_trg = kNotSet;
    } else {
        PTStrat_GasInterpret_Calc(&ptControl.GasInterpret, IF);
        const double t = ptControl.GasInterpret.Trq_trg;
        E.Load = kNotSet;
        // The marker for "no request" must bypass the limit, which would turn it into a real
        // torque.
        E.Trq_trg = t == kNotSet ? kNotSet : limit(t);
    }
    return 0;
}

int genCalc(void* inst, tPTControlIF* IF, double dt)
{
    const auto& g = *static_cast<tPTControl_Generic*>(inst);
    // The counters run before the state machine, so they also advance in a cycle that ends early
    // with -1.
    PTConsump_Calc(&ptControl.Consump, IF, dt);
    PTStrat_PwrExploited_Calc(IF, dt);
    if (PTControlOSM_Calc(dt) < 0)
        return -1;
    int rv = 0;
    switch (ptControl.OSMIF.OSMFunc) {
    case OSMFunc_Absent:
    case OSMFunc_PowerOff:
    case OSMFunc_PowerAcc:
        IF->Ignition = 0;
        engineIdle(IF);
        rv = 1;
        break;
    case OSMFunc_PowerOn:
        IF->Ignition = 1;
        engineIdle(IF);
        rv = 1;
        break;
    case OSMFunc_Start:
        // The starter is loaded each cycle while the result stays 0; in the cycle that finds the
        // engine running, the load is taken back before the outputs leave.
        IF->ISGOut.Load = 1.0;
        if (IF->EngineIn.Engine_on) {
            IF->StrategyMode = StratMode_EngDrive;
            IF->ISGOut.Load = 0.0;
            IF->EngineOut.set_ISC = 1;
            if (g.GasInterpret.Active) {
                IF->EngineOut.Trq_trg = 0.0;
                IF->EngineOut.Load = kNotSet;
            } else {
                IF->EngineOut.Load = 0.0;
                IF->EngineOut.Trq_trg = kNotSet;
            }
            rv = 1;
        }
        break;
    case OSMFunc_SkipStart:
        IF->ISGOut.Load = 0.0;
        rv = 1;
        break;
    case OSMFunc_Drive:
        rv = drive(g, IF);
        break;
    default:
        break;
    }
    ptControl.OSMIF.FuncReturn = rv;
    // A manual gearbox gets the driver's gear and clutch in every state, even with the ignition
    // off. An automatic one gets a gear only while driving with SelectorCtrl 2; otherwise the
    // target is marked as not set.
    if (g.GBKind == GBKind_Manual) {
        IF->GearBoxOut.GearNoTrg = IF->GearNoTrg;
        IF->ClutchOut.Pos = IF->Clutch;
    } else if (g.GBKind == GBKind_AutoWithManual && IF->SelectorCtrl == 2 &&
               IF->OperationState == PTOperState_Drive) {
        IF->GearBoxOut.GearNoTrg = IF->GearNoTrg;
    } else {
        IF->GearBoxOut.GearNoTrg = PT_NOTSET;
    }
    return rv;
}

void genDelete(void* inst)
{
    delete static_cast<tPTControl_Generic*>(inst);
}

} // namespace

void PTControl_Generic_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &genNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &genCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &genDelete);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTControl, "Generic", &d);
}
