/*
 * The motor control unit class PTMotorCU (file id 34, key "PowerTrain.MCU") and its kind
 * "Basic": for the ISG and each traction motor the control unit's speed target, torque target
 * or load becomes a load command -1..1, with a speed limiter near the machine's maximum speed;
 * each machine's present motor and generator torque limits are published.
 *
 * State: the interface in PowerTrain.MotorCUIF, kind and configuration in powerTrain.MotorCU,
 * the "Basic" instance on the heap. New and Delete run in the start and end threads, Calc in
 * the main thread, which alone writes the interface and the instance during the cycle.
 */
#include "powertrain/components/PTEngineKinds.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

namespace {

constexpr const char* MCUKey = "PowerTrain.MCU";
constexpr double MCUNotSet = PT_NOTSET;
constexpr int MCUMaxMotors = 4;   /* traction motors the powertrain holds */

struct tMCUMachine {
    struct { double p, i, Load_P, Load_I; } TrqCtrl, RotvCtrl;
    struct { double p, Load; } MaxSpeed;
    tPTMotorCUMachineCfg Cfg;
    tPTCurveLookup* Lookup;   /* shared with the machine's kind; NULL: none */
};

struct tMotorCU_Basic {
    int         nMotor;
    tMCUMachine ISG;
    tMCUMachine Motor[PT_NMOTORS];
};

void readMachine(tInfo* inf, const std::string& pre, tMCUMachine& m)
{
    auto d = [&](const char* k, double def) { return iGetDoubleDef(inf, (pre + k).c_str(), def); };
    m.TrqCtrl.p = d("TrqCtrl.p", 0.002);
    m.TrqCtrl.i = d("TrqCtrl.i", 5.0);
    m.RotvCtrl.p = d("RotvCtrl.p", 0.1);
    m.RotvCtrl.i = d("RotvCtrl.i", 50.0);
    m.MaxSpeed.p = d("MaxSpeed.p", 1.0);
}

/* A load command alone (no speed or torque target) in a sub-step that leaves the limits to the
 * last one: what calcMachine does there, without a call, so that this common case costs no
 * frame. false when calcMachine must run. */
inline bool loadCommandOnly(tMCUMachine& m, const tPTMotorCUMachineIn& in,
                            tPTMotorCUMachineOut& out)
{
    const double L = out.Load;
    if (in.rotv_trg != MCUNotSet || in.Trq_trg != MCUNotSet || L == MCUNotSet || PT_BooksSubStep())
        return false;
    m.TrqCtrl.Load_I = m.RotvCtrl.Load_I = 0.0;
    out.Load = std::clamp(L, -1.0, 1.0);
    if (out.Load != 0.0) {
        /* without a torque target the mode is the speed's */
        const double n = in.rotv;
        const double c = (n < 0.5 ? std::fabs(m.Cfg.rotv_Mot_max) : std::fabs(m.Cfg.rotv_Gen_max)) - 1.0;
        if (std::fabs(n) > c) {
            m.MaxSpeed.Load = (c - std::fabs(n)) * m.MaxSpeed.p;
            out.Load = std::clamp(out.Load + m.MaxSpeed.Load, -1.0, 1.0);
        }
    }
    return true;
}

void calcMachine(tMCUMachine& m, int no, const tPTMotorCUMachineIn& in, tPTMotorCUMachineOut& out,
                                   double dt)
{
    const double n = in.rotv, Tt = in.Trq_trg, nt = in.rotv_trg, L = out.Load;
    const bool motor = (Tt >= 0.0 && n >= -0.5) || (Tt < 0.0 && n < 0.5);
    const double w = m.Cfg.Ratio * std::fabs(n);
    /* the limits feed only a torque target here and the control unit after the cycle: an early
     * sub-step of a Generic cycle without a torque target leaves them to the last one */
    if (PT_BooksSubStep() || (nt == MCUNotSet && Tt != MCUNotSet)) {
        /* a machine whose motor and generator limits are one curve looks it up once */
        const LinMap* motMap = m.Cfg.Mot.TrqMap;
        const LinMap* genMap = m.Cfg.Gen.TrqMap;
        const double motTrq = motMap ? PT_CurveEval(m.Lookup, motMap, w) : 0.0;
        if (motMap)
            out.TrqMot_max = motTrq * m.Cfg.Ratio;
        if (genMap)
            out.TrqGen_max = -(genMap == motMap ? motTrq : LinMap_Eval(genMap, w)) * m.Cfg.Ratio;
    }
    const double c = (motor ? std::fabs(m.Cfg.rotv_Mot_max) : std::fabs(m.Cfg.rotv_Gen_max)) - 1.0;
    const double lim = motor ? out.TrqMot_max : std::fabs(out.TrqGen_max);
    double load;
    if (nt != MCUNotSet) {
        const double e = std::clamp(nt, -c, c) - n;
        m.RotvCtrl.Load_I = std::clamp(m.RotvCtrl.Load_I + m.RotvCtrl.i * e * dt, -1.0, 1.0);
        m.RotvCtrl.Load_P = m.RotvCtrl.p * e;
        load = m.RotvCtrl.Load_P + m.RotvCtrl.Load_I;
        m.TrqCtrl.Load_I = 0.0;
    } else if (Tt != MCUNotSet) {
        const double T = std::clamp(Tt, -lim, lim);
        const double ref = motor ? out.TrqMot_max : std::fabs(out.TrqGen_max);
        const double ff = ref != 0.0 ? T / ref : 0.0;
        const double e = T - in.Trq;
        m.TrqCtrl.Load_I = std::clamp(m.TrqCtrl.Load_I + m.TrqCtrl.i * e * dt, -1.0, 1.0);
        m.TrqCtrl.Load_P = m.TrqCtrl.p * e;
        load = m.TrqCtrl.Load_P + m.TrqCtrl.Load_I + ff;
        m.RotvCtrl.Load_I = 0.0;
    } else if (L == MCUNotSet) {
        LogWarnF(EC_Sim, "MCU Basic motor %d: target speed, torque and load are simultaneously set to NOTSET", no);
        out.Load = 0.0;
        return;
    } else {
        load = L;
        m.TrqCtrl.Load_I = m.RotvCtrl.Load_I = 0.0;
    }
    out.Load = std::clamp(load, -1.0, 1.0);
    if (std::fabs(n) > c && nt == MCUNotSet && (Tt != MCUNotSet || out.Load != 0.0)) {
        m.MaxSpeed.Load = (c - std::fabs(n)) * m.MaxSpeed.p;
        out.Load = std::clamp(out.Load + m.MaxSpeed.Load, -1.0, 1.0);
    }
}

/* Whether every machine was steady (see PTMotorCU_Basic_Calc). */
bool calcMotors(tMotorCU_Basic& b, tPTMotorCUIF* IF, double dt)
{
    bool steady = true;
    for (int j = 0; j < b.nMotor; j++)
        if (!loadCommandOnly(b.Motor[j], IF->MotorIn[j], IF->MotorOut[j])) {
            calcMachine(b.Motor[j], j, IF->MotorIn[j], IF->MotorOut[j], dt);
            steady = false;
        } else {
            steady = steady && IF->MotorOut[j].Load == 0.0;
        }
    return steady;
}

void copyMachine(tPTMotorCUMachineCfg* dst, const tPTMotorCfgIF& src)
{
    *dst = {src.Ratio, {src.Mot.TrqMap}, src.rotv_Mot_max, {src.Gen.TrqMap}, src.rotv_Gen_max};
}

std::string motorKey(int j)
{
    return j == 0 ? std::string("Motor.") : "Motor" + std::to_string(j) + ".";
}

} // namespace

void* PTMotorCU_Basic_New(tInfo* inf, tPTMotorCUCfgIF* cfg, const char*)
{
    const std::string pre = std::string(MCUKey) + ".";
    const std::string name = std::string(MCUKey) + " Basic";
    if (cfg->nMotor < 0 || cfg->nMotor > MCUMaxMotors) {
        LogErrF(EC_Init, "%s: %d traction motors, at most %d are supported", name.c_str(), cfg->nMotor, MCUMaxMotors);
        return nullptr;
    }
    auto* b = new (std::nothrow) tMotorCU_Basic{};
    if (!b) {
        LogErrF(EC_Init, "%s: Out of memory.", name.c_str());
        return nullptr;
    }
    b->nMotor = cfg->nMotor;
    b->ISG.Cfg = cfg->ISG;
    readMachine(inf, pre + "MotorISG.", b->ISG);
    b->ISG.Lookup = PT_MachineLookup(-1);
    for (int j = 0; j < b->nMotor; j++) {
        b->Motor[j].Cfg = cfg->Motor[j];
        readMachine(inf, pre + motorKey(j), b->Motor[j]);
        b->Motor[j].Lookup = PT_MachineLookup(j);
    }
    return b;
}

int PTMotorCU_Basic_Calc(void* inst, tPTMotorCUIF* IF, double dt)
{
    auto& b = *static_cast<tMotorCU_Basic*>(inst);
    /* Steady: switched off, or a zero load command alone for every machine in an early sub-step,
     * which reads neither the machine's speed nor its torque and leaves the controllers cleared */
    int& steady = powerTrain.MotorCU.EarlySteady;
    if (!IF->Ignition) {
        IF->ISGOut = tPTMotorCUMachineOut{};
        for (auto& o : IF->MotorOut)
            o = tPTMotorCUMachineOut{};
        steady = 1;
        return 0;
    }
    bool s = loadCommandOnly(b.ISG, IF->ISGIn, IF->ISGOut);
    if (!s)
        calcMachine(b.ISG, -1, IF->ISGIn, IF->ISGOut, dt);
    else
        s = IF->ISGOut.Load == 0.0;
    if (b.nMotor > 0)
        s = calcMotors(b, IF, dt) && s;
    steady = s;
    return 0;
}

void PTMotorCU_Basic_Delete(void* inst)
{
    delete static_cast<tMotorCU_Basic*>(inst);
}

void PTMotorCU_Basic_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTMotorCU_Basic_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTMotorCU_Basic_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTMotorCU_Basic_Delete);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTMotorCU, "Basic", &d);
}

/* ---------------- class frame ---------------- */

int PTMotorCU_New(tInfo* vhcl)
{
    auto& S = powerTrain.MotorCU;
    PT_SlotClear(&S.K);
    S.EarlySteady = 0;
    const int nMotor = std::clamp(S.CfgIF.nMotor, 0, static_cast<int>(PT_NMOTORS));
    copyMachine(&S.CfgIF.ISG, powerTrain.ISG.CfgIF);
    for (int k = 0; k < nMotor; k++)
        copyMachine(&S.CfgIF.Motor[k], powerTrain.Motor[k].CfgIF);
    PTKindRef ref;
    if (ref.find(vhcl, ModelClass_PTMotorCU, MCUKey, nullptr, InfoParamId_PTMotorCU) != 0)
        return -1;
    void* inst;
    if (PT_KindNew(ref, &inst, &S.CfgIF) < 0 || !inst)
        return -1;
    if (!Model_DeleteFunc(ref.descr) || !Model_CalcFunc(ref.descr)) {
        if (auto del = Model_DeleteFunc(ref.descr))
            del(inst);
        return -1;
    }
    tPTMotorCUIF& IF = PowerTrain.MotorCUIF;
    IF.CfgIF = &S.CfgIF;
    PT_SlotKeep(&S.K, ref, InfoParamId_PTMotorCU, inst);
    DDefInt(nullptr, "PT.MCU.Status", "", &IF.Status, DVA_None);
    auto decl = [](const char* pfx, tPTMotorCUMachineOut& o) {
        PTPrefix p(pfx);
        DDefDouble4(p.get(), "Load", "", &o.Load, DVA_None);
        DDefDouble4(p.get(), "TrqMot_max", "Nm", &o.TrqMot_max, DVA_None);
        DDefDouble4(p.get(), "TrqGen_max", "Nm", &o.TrqGen_max, DVA_None);
    };
    decl("PT.MCU.ISG.", IF.ISGOut);
    for (int j = 0; j < std::min(nMotor, 4); j++)
        decl(j == 0 ? "PT.MCU.Motor." : ("PT.MCU.Motor" + std::to_string(j) + ".").c_str(), IF.MotorOut[j]);
    return 0;
}

int PTMotorCU_Calc(double dt)
{
    /* in a Generic cycle's early sub-steps after the first the commands are the cycle's: a kind
     * that the first left steady would only write the same again */
    if (powerTrain.MotorCU.EarlySteady && PT_CycleInputsInPlace() && !PT_BooksSubStep())
        return 0;
    tPTMotorCUIF& IF = PowerTrain.MotorCUIF;
    const tPTControlIF& C = PowerTrain.ControlIF;
    IF.Ignition = C.Ignition;
    auto copy = [](tPTMotorCUMachineIn& in, tPTMotorCUMachineOut& out, const tPTControlMachineOut& trg,
                   const tPTMotorIF& m) {
        out.Load = trg.Load;
        in.Trq_trg = trg.Trq_trg;
        in.rotv_trg = trg.rotv_trg;
        in.Trq = m.Trq;
        in.rotv = m.rotv;
        in.PwrElec = m.PwrElec;
    };
    copy(IF.ISGIn, IF.ISGOut, C.ISGOut, PowerTrain.ISGIF);
    const int nMotor = std::clamp(powerTrain.MotorCU.CfgIF.nMotor, 0, MCUMaxMotors);
    for (int k = 0; k < nMotor; k++)
        copy(IF.MotorIn[k], IF.MotorOut[k], C.MotorOut[k], PowerTrain.MotorIF[k]);
    const tPTClassSlot& K = powerTrain.MotorCU.K;
    if (auto calc = PT_Slot<int(void*, tPTMotorCUIF*, double)>(K, MODEL_SLOT_CALC))
        calc(K.Inst, &IF, dt);
    return 0;
}

void PTMotorCU_Delete(void)
{
    PT_SlotDelete(&powerTrain.MotorCU.K);
    powerTrain.MotorCU.EarlySteady = 0;
}
