/*
 * The engine control unit class PTEngineCU (file id 32, key "PowerTrain.ECU") and its kind
 * "Basic": the control unit's speed target, torque target or load demand becomes the engine's
 * load 0..1, with the torque limits other models set at the access point PTC, an idle-speed
 * controller and the fuel cut-off; the engine's full-load, drag and optimal torques at the
 * current speed are published for the strategies.
 *
 * State: the interface in PowerTrain.EngineCUIF, kind and configuration in powerTrain.EngineCU,
 * the "Basic" instance on the heap. New and Delete run in the start and end threads, Calc in
 * the main thread, which alone writes the interface and the instance during the cycle; the four
 * limit fields of the instance are written by direct variable access at PTC in that thread too.
 */
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "numerics/NumUtil.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr const char* ClassKey = "PowerTrain.ECU";
constexpr double NotSet = PT_NOTSET;

struct tEngineCU_Basic {
    double  rotv_idle, rotv_off, rotv_max;
    LinMap* TrqFull;
    LinMap* TrqDrag;
    LinMap* TrqOpt;
    /* bounds of the full-load and drag curves from the off speed up to CurveSpeedMax (the lower
     * end of both maps' tables), for the load demand of an early sub-step */
    double  CurveSpeedMax, FullMax, DragMin;
    double  Trq_lim_max, TrqMaxI, Load_lim_max;
    double  Trq_lim_min, TrqMinI, Load_lim_min;
    struct {
        double p, i, i_ctrl_min, i_ctrl_max;
        int    WithFeedForward;
        double Load_P, Load_I;
    } TrqCtrl;
    struct {
        double p, i, Load_P, Load_I;
    } RotvCtrl;
    struct {
        int    Active;
        double rotvOff, p, i, LoadMax;
        double Err, Load, Load_P, Load_I;
    } ISCtrl;
    double nFuelCutOff;
};

void reset(tPTEngineCUIF* IF)
{
    IF->Engine_on = 0;
    IF->FuelCutOff = 0;
    IF->Load = 0.0;
    IF->TrqDrag = IF->TrqFull = IF->TrqOpt = 0.0;
}

double span(double v, double lo, double hi)
{
    return hi != lo ? (v - lo) / (hi - lo) : 0.0;
}

} // namespace

void* PTEngineCU_Basic_New(tInfo* inf, tPTEngineCUCfgIF* cfg, const char*)
{
    const std::string pre = std::string(ClassKey) + ".";
    const std::string name = std::string(ClassKey) + " Basic";
    auto* b = new (std::nothrow) tEngineCU_Basic{};
    if (!b) {
        LogErrF(EC_Init, "%s: Out of memory.", name.c_str());
        return nullptr;
    }
    b->rotv_idle = cfg->rotv_idle;
    b->rotv_off = cfg->rotv_off;
    b->rotv_max = cfg->rotv_max;
    b->TrqFull = cfg->TrqFull;
    b->TrqDrag = cfg->TrqDrag;
    b->TrqOpt = cfg->TrqOpt;
    b->CurveSpeedMax = -std::numeric_limits<double>::infinity();
    if (b->TrqFull && b->TrqDrag) {
        double lo, hi;
        b->CurveSpeedMax = std::min(b->TrqFull->xEnd, b->TrqDrag->xEnd);
        LinMap_ValueBounds(b->TrqFull, b->rotv_off, b->CurveSpeedMax, &lo, &b->FullMax);
        LinMap_ValueBounds(b->TrqDrag, b->rotv_off, b->CurveSpeedMax, &b->DragMin, &hi);
    }
    b->Trq_lim_max = 1e7;
    b->Load_lim_max = 1.0;
    b->Trq_lim_min = NotSet;
    b->Load_lim_min = NotSet;
    auto d = [&](const char* k, double def) { return iGetDoubleDef(inf, (pre + k).c_str(), def); };
    auto i = [&](const char* k, int def) { return iGetIntDef(inf, (pre + k).c_str(), def); };
    b->TrqCtrl.p = d("TrqCtrl.p", 0.002);
    b->TrqCtrl.i = d("TrqCtrl.i", 5.0);
    b->TrqCtrl.i_ctrl_min = d("TrqCtrl.i_ctrl_min", -0.1);
    b->TrqCtrl.i_ctrl_max = d("TrqCtrl.i_ctrl_max", 1.0);
    b->TrqCtrl.WithFeedForward = i("TrqCtrl.WithFeedForward", 1);
    b->RotvCtrl.p = d("RotvCtrl.p", 0.1);
    b->RotvCtrl.i = d("RotvCtrl.i", 50.0);
    const double idleRpm = cfg->rotv_idle / PT_RpmToRadS;
    b->ISCtrl.Active = i("ISCtrl.Active", 1);
    const int offRpm = i("ISCtrl.rotvOff", static_cast<int>(idleRpm + 200.0));
    b->ISCtrl.rotvOff = std::max(offRpm * PT_RpmToRadS, b->rotv_idle);
    b->ISCtrl.p = d("ISCtrl.p", 0.1);
    b->ISCtrl.i = d("ISCtrl.i", 50.0);
    b->ISCtrl.LoadMax = d("ISCtrl.LoadMax", 1.0);
    b->nFuelCutOff = d("nFuelCutOff", 2.0 * idleRpm) * PT_RpmToRadS;
    return b;
}

int PTEngineCU_Basic_Calc(void* inst, tPTEngineCUIF* IF, double dt)
{
    auto& b = *static_cast<tEngineCU_Basic*>(inst);
    const double n = IF->rotv;
    if (!IF->Ignition) {
        reset(IF);
        return 0;
    }
    if (!IF->Engine_on) {
        if (n > b.rotv_idle) {
            IF->Engine_on = 1;
        } else {
            reset(IF);
            return 0;
        }
    }
    if (n < b.rotv_off) {
        reset(IF);
        return 0;
    }
    /* The published curves are read only after the cycle; inside it only a speed or torque
     * target and the load limits read them. An early sub-step of a Generic cycle with a load
     * demand whose limits the curves cannot reach at this speed takes their bounds instead,
     * which decide the limits' tests as the values would. */
    const bool early = !PT_BooksSubStep();
    double full, drag;
    if (early && IF->rotv_trg == NotSet && IF->Trq_trg == NotSet && n <= b.CurveSpeedMax &&
        b.FullMax <= b.Trq_lim_max && b.Trq_lim_min <= b.DragMin) {
        full = b.FullMax;
        drag = b.DragMin;
    } else {
        if (b.TrqFull && b.TrqDrag) {
            /* the engine kinds build both curves on one speed axis */
            double f, d;
            LinMap_EvalPair(b.TrqFull, b.TrqDrag, n, &f, &d);
            IF->TrqFull = std::max(f, 0.0);
            IF->TrqDrag = std::min(d, 0.0);
        } else {
            /* a missing curve publishes 0, as a stopped engine does */
            IF->TrqFull = b.TrqFull ? std::max(LinMap_Eval(b.TrqFull, n), 0.0) : 0.0;
            IF->TrqDrag = b.TrqDrag ? std::min(LinMap_Eval(b.TrqDrag, n), 0.0) : 0.0;
        }
        full = IF->TrqFull;
        drag = IF->TrqDrag;
    }
    if (!early)
        IF->TrqOpt = b.TrqOpt ? std::max(LinMap_Eval(b.TrqOpt, n), 0.0) : 0.0;

    double load;
    if (IF->rotv_trg != NotSet) {
        const double trg = IF->rotv_trg < b.rotv_idle ? b.rotv_idle : std::min(b.rotv_max, IF->rotv_trg);
        const double e = trg - n;
        b.RotvCtrl.Load_I = std::clamp(b.RotvCtrl.Load_I + b.RotvCtrl.i * e * dt, 0.0, 1.0);
        b.RotvCtrl.Load_P = b.RotvCtrl.p * e;
        load = b.RotvCtrl.Load_P + b.RotvCtrl.Load_I;
        b.TrqCtrl.Load_I = b.TrqMaxI = b.TrqMinI = 0.0;
    } else if (IF->Trq_trg != NotSet) {
        double T = IF->Trq_trg < drag ? drag : std::min(full, IF->Trq_trg);
        T = b.Trq_lim_min > T ? b.Trq_lim_min : std::min(b.Trq_lim_max, T);
        const double ff = b.TrqCtrl.WithFeedForward ? span(T, drag, full) : 0.0;
        const double e = T - IF->Trq;
        b.TrqCtrl.Load_I =
            std::clamp(b.TrqCtrl.Load_I + b.TrqCtrl.i * e * dt, b.TrqCtrl.i_ctrl_min, b.TrqCtrl.i_ctrl_max);
        b.TrqCtrl.Load_P = b.TrqCtrl.p * e;
        load = b.TrqCtrl.Load_P + b.TrqCtrl.Load_I + ff;
        b.RotvCtrl.Load_I = b.TrqMaxI = b.TrqMinI = 0.0;
    } else if (IF->Load == NotSet) {
        LogWarnF(EC_Sim, "ECU Basic: target speed, torque and load are simultaneously set to NOTSET");
        reset(IF);
        return 0;
    } else {
        b.TrqCtrl.Load_I = b.RotvCtrl.Load_I = 0.0;
        double cmax = 1.0, cmin = 0.0;
        if (full > b.Trq_lim_max) {
            b.Trq_lim_max = std::max(drag, b.Trq_lim_max);
            b.TrqMaxI = std::clamp(b.TrqMaxI + b.TrqCtrl.i * (b.Trq_lim_max - IF->Trq) * dt, -1.0, 1.0);
            cmax = span(b.Trq_lim_max, drag, full) + b.TrqMaxI;
        } else {
            b.TrqMaxI = 0.0;
        }
        if (b.Trq_lim_min > drag) {
            b.Trq_lim_min = std::min(b.Trq_lim_min, full);
            b.TrqMinI = std::clamp(b.TrqMinI + b.TrqCtrl.i * (b.Trq_lim_min - IF->Trq) * dt, -1.0, 1.0);
            cmin = span(b.Trq_lim_min, drag, full) + b.TrqMinI;
        } else {
            b.TrqMinI = 0.0;
        }
        load = cmin > IF->Load ? cmin : std::min(cmax, IF->Load);
    }

    b.Load_lim_min = std::clamp(b.Load_lim_min, 0.0, 1.0);
    b.Load_lim_max = std::clamp(b.Load_lim_max, 0.0, 1.0);
    load = load < b.Load_lim_min ? b.Load_lim_min : std::min(b.Load_lim_max, load);
    IF->Load = load;

    /* the idle-speed controller stays out of a test-run start that still waits for its model
     * check, but runs inside the check itself */
    const bool mcPending = AppStartInfo.ModelCheck != 0 && !Vehicle.PTModelCheck;
    if (b.ISCtrl.Active && IF->set_ISC && n < b.ISCtrl.rotvOff && !mcPending) {
        b.ISCtrl.Err = b.rotv_idle - n;
        double I;
        if (IF->Load < 0.001) {
            b.ISCtrl.Load_I = std::clamp(b.ISCtrl.Load_I + b.ISCtrl.i * b.ISCtrl.Err * dt, 0.0, b.ISCtrl.LoadMax);
            I = b.ISCtrl.Load_I;
        } else {
            const double f = std::clamp(1.0 - span(n, b.rotv_idle, b.ISCtrl.rotvOff), 0.0, 1.0);
            I = b.ISCtrl.Load_I * f;
        }
        b.ISCtrl.Load_P = std::max(0.0, b.ISCtrl.p * b.ISCtrl.Err);
        b.ISCtrl.Load = std::min(b.ISCtrl.Load_P + I, b.ISCtrl.LoadMax);
        IF->Load += b.ISCtrl.Load;
    } else {
        b.ISCtrl.Load = b.ISCtrl.Load_P = b.ISCtrl.Load_I = 0.0;
    }

    if (IF->FuelCutOff == PT_NOTSET) {
        IF->FuelCutOff = n >= b.nFuelCutOff && IF->Load <= 0.001 ? 1 : 0;
    } else if (IF->FuelCutOff == 1) {
        IF->Load = 0.0;
        b.TrqCtrl.Load_I = b.RotvCtrl.Load_I = b.ISCtrl.Load_I = 0.0;
    }
    return 0;
}

namespace {

/* What a step writes into the instance; the rest is set in New. */
inline std::array<double*, 14> written(tEngineCU_Basic& b)
{
    return {&b.Trq_lim_max,       &b.TrqMaxI,          &b.Load_lim_max,    &b.Trq_lim_min,     &b.TrqMinI,
            &b.Load_lim_min,      &b.TrqCtrl.Load_P,   &b.TrqCtrl.Load_I,  &b.RotvCtrl.Load_P, &b.RotvCtrl.Load_I,
            &b.ISCtrl.Err,        &b.ISCtrl.Load,      &b.ISCtrl.Load_P,   &b.ISCtrl.Load_I};
}

} // namespace

/* Reads no angle: the state alone decides. The trial step runs on the instance itself, with
 * what it writes there kept aside and put back. */
int PTEngineCU_Basic_Repeats(void* inst, tPTEngineCUIF* trial, double dt)
{
    /* that step would warn */
    if (trial->rotv_trg == NotSet && trial->Trq_trg == NotSet && trial->Load == NotSet)
        return 0;
    const std::array<double*, 14> w = written(*static_cast<tEngineCU_Basic*>(inst));
    double kept[14];
    for (int k = 0; k < 14; k++)
        kept[k] = *w[k];
    PTEngineCU_Basic_Calc(inst, trial, dt);
    uint64_t diff = 0;
    for (int k = 0; k < 14; k++) {
        diff |= std::bit_cast<uint64_t>(*w[k]) ^ std::bit_cast<uint64_t>(kept[k]);
        *w[k] = kept[k];
    }
    return diff == 0;
}

void PTEngineCU_Basic_Delete(void* inst)
{
    delete static_cast<tEngineCU_Basic*>(inst);
}

void PTEngineCU_Basic_DeclQuants(void* inst)
{
    if (!inst)
        return;
    auto& b = *static_cast<tEngineCU_Basic*>(inst);
    PTPrefix p("PT.ECU.");
    DDefDouble4(p.get(), "Trq_lim_max", "Nm", &b.Trq_lim_max, DVA_PTC);
    DDefDouble4(p.get(), "Load_lim_max", "", &b.Load_lim_max, DVA_PTC);
    DDefDouble4(p.get(), "Trq_lim_min", "Nm", &b.Trq_lim_min, DVA_PTC);
    DDefDouble4(p.get(), "Load_lim_min", "", &b.Load_lim_min, DVA_PTC);
    if (!SimParam_IsAddQuant("ECU-Basic"))
        return;
    DDefDouble4(p.get(), "ISCtrl.Load", "", &b.ISCtrl.Load, DVA_None);
    DDefDouble4(p.get(), "ISCtrl.Load_P", "", &b.ISCtrl.Load_P, DVA_None);
    DDefDouble4(p.get(), "ISCtrl.Load_I", "", &b.ISCtrl.Load_I, DVA_None);
    DDefDouble4(p.get(), "TrqCtrl.Load_P", "", &b.TrqCtrl.Load_P, DVA_None);
    DDefDouble4(p.get(), "TrqCtrl.Load_I", "", &b.TrqCtrl.Load_I, DVA_None);
    DDefDouble4(p.get(), "RotvCtrl.Load_P", "", &b.RotvCtrl.Load_P, DVA_None);
    DDefDouble4(p.get(), "RotvCtrl.Load_I", "", &b.RotvCtrl.Load_I, DVA_None);
}

void PTEngineCU_Basic_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTEngineCU_Basic_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTEngineCU_Basic_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTEngineCU_Basic_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTEngineCU_Basic_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_REPEATS, &PTEngineCU_Basic_Repeats);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTEngineCU, "Basic", &d);
}

/* ---------------- class frame ---------------- */

int PTEngineCU_New(tInfo* vhcl)
{
    auto& S = powerTrain.EngineCU;
    PT_SlotClear(&S.K);
    const tPTEngineCfgIF& eng = powerTrain.Engine.CfgIF;
    S.CfgIF = {eng.rotv_off, eng.rotv_max, eng.rotv_idle, eng.rotv_opt, eng.TrqFull, eng.TrqDrag, eng.TrqOpt};
    PTKindRef ref;
    if (ref.find(vhcl, ModelClass_PTEngineCU, ClassKey, nullptr, InfoParamId_PTEngineCU) != 0)
        return -1;
    void* inst;
    if (PT_KindNew(ref, &inst, &S.CfgIF) < 0 || !inst)
        return -1;
    if (!Model_DeleteFunc(ref.descr) || !Model_CalcFunc(ref.descr)) {
        if (auto del = Model_DeleteFunc(ref.descr))
            del(inst);
        return -1;
    }
    PowerTrain.EngineCUIF.CfgIF = &S.CfgIF;
    PT_SlotKeep(&S.K, ref, InfoParamId_PTEngineCU, inst);
    return 0;
}

namespace {

/* The inputs of a step; Load and FuelCutOff, which the kind overwrites, only with commands. */
inline void takeInputs(tPTEngineCUIF& IF, bool commands)
{
    const tPTControlIF& C = PowerTrain.ControlIF;
    const tPTEngineIF& E = PowerTrain.EngineIF;
    IF.Ignition = C.Ignition;
    IF.set_ISC = C.EngineOut.set_ISC;
    if (commands) {
        IF.FuelCutOff = C.EngineOut.FuelCutOff;
        IF.Load = C.EngineOut.Load;
    }
    IF.Trq_trg = C.EngineOut.Trq_trg;
    IF.rotv_trg = C.EngineOut.rotv_trg;
    IF.rot = E.rot;
    IF.rotv = E.rotv;
    IF.FuelFlow = E.FuelFlow;
    IF.Trq = E.Trq + PowerTrain.Engine.Trq_Ext2E;
}

} // namespace

bool PTEngineCU_Repeats(double dt)
{
    if (PT_BooksSubStep())
        return false;
    tPTEngineCUIF& IF = PowerTrain.EngineCUIF;
    tPTEngineCUIF trial;
    if (!PT_TrialRepeats(powerTrain.EngineCU.K, IF, trial, dt,
                         [](tPTEngineCUIF& t) { takeInputs(t, true); }))
        return false;
    /* the angle is read by no kind that repeats */
    trial.rot = IF.rot;
    return Num_SameBits(&trial, &IF, sizeof trial);
}

int PTEngineCU_Calc(double dt)
{
    tPTEngineCUIF& IF = PowerTrain.EngineCUIF;
    takeInputs(IF, true);
    const tPTClassSlot& K = powerTrain.EngineCU.K;
    if (auto calc = PT_Slot<int(void*, tPTEngineCUIF*, double)>(K, MODEL_SLOT_CALC)) {
        calc(K.Inst, &IF, dt);
        /* the published curves are read after the cycle: the sub-step that books them adds the
         * external torque once to what the unit wrote */
        if (PT_BooksSubStep()) {
            const double ext = PowerTrain.Engine.Trq_Ext2E;
            IF.TrqDrag += ext;
            IF.TrqFull += ext;
            IF.TrqOpt += ext;
        }
    }
    return 0;
}

int PTEngineCU_Delete(void)
{
    PT_SlotDelete(&powerTrain.EngineCU.K);
    return 0;
}

void PTEngineCU_DeclQuants(void)
{
    tPTEngineCUIF& IF = PowerTrain.EngineCUIF;
    PTPrefix p("PT.ECU.");
    DDefInt(p.get(), "Status", "", &IF.Status, DVA_None);
    DDefInt(p.get(), "FuelCutOff", "", &IF.FuelCutOff, DVA_None);
    DDefStates(DDefChar(p.get(), "Engine_on", "", &IF.Engine_on, DVA_None), 2, 0);
    DDefDouble4(p.get(), "Load", "", &IF.Load, DVA_None);
    DDefDouble4(p.get(), "TrqDrag", "Nm", &IF.TrqDrag, DVA_None);
    DDefDouble4(p.get(), "TrqFull", "Nm", &IF.TrqFull, DVA_None);
    DDefDouble4(p.get(), "TrqOpt", "Nm", &IF.TrqOpt, DVA_None);
}
