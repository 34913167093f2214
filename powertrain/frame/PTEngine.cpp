/*
 * The engine class frame (class PTEngine, file id 33, key "PowerTrain.Engine") with the fuel
 * tank: the kind is fed the engine control unit's commands and the crank speed every sub-step,
 * the tank integrates consumption and an external flow. The tank level may go below zero; only
 * in Simulate is that reported, as "Empty fuel tank", every sub-step it lasts.
 *
 * State: the interface and the fuel fields in PowerTrain, the kind, configuration and tank in
 * powerTrain.Engine; New and Delete in the start and end threads, Calc in the main thread.
 */
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "numerics/NumUtil.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

/* An optional two-column curve (speed in rpm, torque in Nm) into *map: 0 (none given is fine),
 * -1 after msg when it cannot be built. */
int readCurve(tInfo* inf, const char* key, const char* msg, const std::string& label, LinMap** map)
{
    *map = nullptr;
    int rows = 0;
    double* t = iGetTableDef(inf, key, nullptr, 2, &rows);
    // A missing table is no error: *map stays null, and that is how a curve that was not given is
    // recognised later.
    if (!t)
        return 0;
    // The table comes column by column: with 3 rows, t[0] to t[2] are the speeds and t[3] to t[5]
    // the torques.
    std::vector<float> x(rows), y(rows);
    for (int k = 0; k < rows; k++) {
        x[k] = static_cast<float>(t[k] * PT_RpmToRadS);
        y[k] = static_cast<float>(t[rows + k]);
    }
    std::free(t);
    *map = LinMap_NewFlt(x.data(), y.data(), rows, 0);
    if (!*map) {
        // msg is itself the format, so each caller's text must hold two %s, first for the label
        // and then for the key.
        LogErrF(EC_Init, msg, label.c_str(), key);
        return -1;
    }
    return 0;
}

// Releases the three curves and clears both the pointers and the ownership flag, so that a later
// Delete or a repeated read does not free them again.
void freeMaps(tPTEngineCfgIF& cfg)
{
    for (LinMap** m : {&cfg.TrqFull, &cfg.TrqDrag, &cfg.TrqOpt}) {
        LinMap_Delete(*m);
        *m = nullptr;
    }
    cfg.OwnsMaps = 0;
}

} // namespace

// Also clears the fuel level and the external flow and torque, but not the tank record in
// powerTrain. It therefore belongs before PTEngine_New, which writes the level and the
// configuration pointer into the cleared records.
void PTEngine_Reset(void)
{
    std::memset(&PowerTrain.EngineIF, 0, sizeof PowerTrain.EngineIF);
    std::memset(&PowerTrain.Engine, 0, sizeof PowerTrain.Engine);
}

// Sets up the tank before the kind, because the kind's configuration takes the fuel density from
// it. The tank checks gather their errors in bad, so that one run reports them all before the New
// fails.
int PTEngine_New(tInfo* vhcl)
{
    const char* key = "PowerTrain.Engine";
    tPTEngineCfgIF& cfg = powerTrain.Engine.CfgIF;
    tPTFuelTank& T = powerTrain.Engine.Tank;
    bool bad = false;

    const double level = iGetDoubleDef(vhcl, "PowerTrain.Engine.FuelLevel", 80.0);
    // Written as a negated range so that a NaN is refused too; the volume and density checks below
    // do the same.
    if (!(level >= 0.0 && level <= 100.0)) {
        LogErrF(EC_Init, "%s: initial fuel tank filling must be in the range 0...100", key);
        bad = true;
    }
    T.TankVolume = iGetDoubleDef(vhcl, "PowerTrain.Engine.TankVolume", 50.0);
    if (!(T.TankVolume > 0.0)) {
        LogErrF(EC_Init, "%s: fuel tank volume must be positive", key);
        bad = true;
    }
    T.FuelDensity = iGetDoubleDef(vhcl, "PowerTrain.Engine.FuelDensity", 0.75);
    if (!(T.FuelDensity > 0.0)) {
        LogErrF(EC_Init, "%s: fuel density must be positive", key);
        bad = true;
    }
    T.FuelHeatValue = iGetDoubleDef(vhcl, "PowerTrain.Engine.FuelHeatValue", 11.3);
    T.EnergyPerLitre = T.FuelHeatValue * T.FuelDensity;
    T.TankVolume_inv = T.TankVolume > 0.0 ? 1.0 / T.TankVolume : 0.0;
    // With the defaults of 50 l and 80 % the content starts at 50 * 80 / 100 = 40 l.
    T.Content = T.TankVolume * level / 100.0;
    PowerTrain.Engine.FuelLevel = level;
    if (PT_ReadBodyInto(vhcl, "PowerTrain.Engine.Tank.Bdy", &cfg.Tank, 0) < 0)
        bad = true;
    if (bad) {
        // A zeroed tank has volume 0, which makes afterKind and PTEngine_Repeats pass over the
        // tank.
        T = tPTFuelTank{};
        return -1;
    }

    PTKindRef ref;
    if (ref.find(vhcl, ModelClass_PTEngine, key, nullptr, InfoParamId_PTEngine) != 0) {
        PT_SlotClear(&powerTrain.Engine.K);
        return -1;
    }
    // Must be in place before PT_KindNew, which hands cfg to the kind.
    cfg.FuelDensity = T.FuelDensity;
    void* inst;
    if (PT_KindNew(ref, &inst, &cfg, "") < 0) {
        PT_SlotClear(&powerTrain.Engine.K);
        return -1;
    }
    PowerTrain.EngineIF.CfgIF = &cfg;
    PT_SlotKeep(&powerTrain.Engine.K, ref, InfoParamId_PTEngine, inst);
    return 0;
}

namespace {

// Shared by PTEngine_Calc and PTEngine_Repeats, so that a trial step sees the same inputs as a
// real one. The crank angle and speed are those the clutch last returned, and the fuel level is
// the one before this step's consumption.
inline void takeInputs(tPTEngineIF& IF)
{
    const tPTEngineCUIF& ecu = PowerTrain.EngineCUIF;
    IF.Ignition = ecu.Ignition;
    IF.FuelCutOff = ecu.FuelCutOff;
    IF.Load = ecu.Load;
    IF.FuelLevel = PowerTrain.Engine.FuelLevel;
    IF.rot = PowerTrain.ClutchIF.rot_in;
    IF.rotv = PowerTrain.ClutchIF.rotv_in;
}

/* The tank's content after a step whose fuel flow is flow. */
inline double tankContent(const tPTFuelTank& T, double flow, double dt)
{
    // Limited only upwards: an external flow cannot fill the tank beyond its volume, but
    // consumption can take the content below zero. From 40 l, a flow of 0.002 l/s without external
    // flow over 0.001 s leaves 39.999998 l.
    return std::min(T.TankVolume, T.Content + (PowerTrain.Engine.FuelFlow_ext - flow) * dt);
}

/* The step after the kind's: the speed handed on and the tank. */
inline void afterKind(const tPTEngineIF& IF, double dt)
{
    PowerTrain.IF.Engine_rotv = IF.rotv;
    tPTFuelTank& T = powerTrain.Engine.Tank;
    if (T.TankVolume > 0.0) {
        T.Content = tankContent(T, IF.FuelFlow, dt);
        PowerTrain.Engine.FuelLevel = T.Content * T.TankVolume_inv * 100.0;
        // A level of exactly 0 is not reported yet, only one below it.
        if (SimCore.State == SCState_Simulate && PowerTrain.Engine.FuelLevel < 0.0)
            LogErrF(EC_Sim, "Empty fuel tank");
    }
}

} // namespace

// The tank is updated after the kind, since it needs the fuel flow the kind has just calculated.
// Without a calc function the flow stays as it was and the tank is still integrated with it.
int PTEngine_Calc(double dt)
{
    tPTEngineIF& IF = PowerTrain.EngineIF;
    takeInputs(IF);
    const tPTClassSlot& K = powerTrain.Engine.K;
    auto calc = PT_Slot<int(void*, tPTEngineIF*, double)>(K, MODEL_SLOT_CALC);
    const int rv = calc ? calc(K.Inst, &IF, dt) : 0;
    afterKind(IF, dt);
    return rv;
}

// Tells whether another step would leave the engine as it is, by comparing a trial on a separate
// interface record with the real one. The tank is only calculated here, never written.
bool PTEngine_Repeats(double dt)
{
    const tPTEngineIF& IF = PowerTrain.EngineIF;
    tPTEngineIF trial;
    if (!PT_TrialRepeats(powerTrain.Engine.K, IF, trial, dt, [](auto& t) { takeInputs(t); }))
        return false;
    /* the tank's level is an input of the kind: it must stay too, and an empty tank is
     * reported in every step */
    const tPTFuelTank& T = powerTrain.Engine.Tank;
    // Compared bit by bit, so the content counts as unchanged only if the step adds exactly
    // nothing after rounding, for example when external flow and consumption are equal or a full
    // tank is held at its volume.
    if (T.TankVolume > 0.0 && (std::bit_cast<uint64_t>(tankContent(T, trial.FuelFlow, dt)) !=
                                   std::bit_cast<uint64_t>(T.Content) ||
                               PowerTrain.Engine.FuelLevel < 0.0))
        return false;
    // The crank angle moves on in every step of a turning engine, so it is taken out of the
    // comparison; the speed stays in.
    trial.rot = IF.rot;
    return Num_SameBits(&trial, &IF, sizeof trial);
}

// The instance goes first, while the curves in the configuration still exist, and the curves only
// if PTEngine_ReadCommon made them.
int PTEngine_Delete(void)
{
    tPTEngineCfgIF& cfg = powerTrain.Engine.CfgIF;
    PT_SlotDelete(&powerTrain.Engine.K);
    if (cfg.OwnsMaps)
        freeMaps(cfg);
    return 0;
}

void PTEngine_DeclQuants(void)
{
    tPTEngineIF& IF = PowerTrain.EngineIF;
    PTPrefix p("PT.Engine.");
    DDefDouble4(p.get(), "Trq", "Nm", &IF.Trq, DVA_None);
    DDefDouble4(p.get(), "rot", "rad", &IF.rot, DVA_None);
    DDefDouble4(p.get(), "FuelFlow", "l/s", &IF.FuelFlow, DVA_None);
    DDefDouble4(p.get(), "FuelLevel", "%", &PowerTrain.Engine.FuelLevel, DVA_None);
    DDefDouble4(p.get(), "FuelFlow_ext", "l/s", &PowerTrain.Engine.FuelFlow_ext, DVA_VC);
    DDefDouble4(p.get(), "Trq_Ext2E", "Nm", &PowerTrain.Engine.Trq_Ext2E, DVA_VC);
    DDefDouble4(p.get(), "PwrO", "W", &powerTrain.PwrO_Engine, DVA_None);
}

// Reads what engine kinds have in common into cfg. Most errors are only logged and found at the
// end through the error count. The mounting angles in cfg->Bdy are used here but not read, so they
// must be set before the call.
int PTEngine_ReadCommon(tInfo* inf, tPTEngineCfgIF* cfg, const char* label)
{
    const int err0 = PT_ErrCount();
    const std::string name = std::string("PowerTrain.Engine ") + (label ? label : "");
    struct {
        const char* key;
        const char* what;
        double rpm;
        double* dst;
    } const speeds[] = {{"PowerTrain.Engine.rotv_off", "Engine off speed", 500.0, &cfg->rotv_off},
                        {"PowerTrain.Engine.rotv_max", "Engine maximum speed", 8000.0, &cfg->rotv_max},
                        {"PowerTrain.Engine.rotv_idle", "Engine idle speed", 800.0, &cfg->rotv_idle},
                        {"PowerTrain.Engine.rotv_opt", "Engine optimal speed", 2300.0, &cfg->rotv_opt}};
    for (const auto& s : speeds) {
        double v = iGetDoubleDef(inf, s.key, s.rpm);
        if (!(v > 0.0)) {
            LogErrF(EC_Init, "%s isn't allowed to be zero or negative", s.what);
            // The default lets the reading go on with a usable speed; the logged error still makes
            // the function return -1.
            v = s.rpm;
        }
        *s.dst = v * PT_RpmToRadS;
    }

    // readCurve overwrites the pointers, so curves of an earlier read would be lost if they were
    // not freed here.
    if (cfg->OwnsMaps)
        freeMaps(*cfg);
    readCurve(inf, "PowerTrain.Engine.TrqFull", "%s: Can't initalize engine full load torque look-up table '%s'",
              name, &cfg->TrqFull);
    readCurve(inf, "PowerTrain.Engine.TrqDrag", "%s: Can't initalize engine drag torque look-up table '%s'", name,
              &cfg->TrqDrag);
    readCurve(inf, "PowerTrain.Engine.TrqOpt",
              "%s: Can't initalize engine torque with opt. consumption look-up table '%s'", name, &cfg->TrqOpt);
    cfg->OwnsMaps = 1;

    const char* oriKey = "PowerTrain.Engine.Crankshaft.Orientation";
    const char* ori = iGetStringDef(inf, oriKey, "x-axis");
    static const char* const Axes[3] = {"x-axis", "y-axis", "z-axis"};
    int col = -1;
    for (int k = 0; k < 3; k++)
        if (ori && std::strcmp(ori, Axes[k]) == 0)
            col = k;
    if (col < 0) {
        LogErrF(EC_Init, "%s: %s = %s is not a valid crankshaft orientation", name.c_str(), oriKey, ori ? ori : "");
    } else {
        double R[3][3];
        PT_MountRotation(cfg->Bdy.Angles, R);
        // Column col of the mounting matrix is the chosen body axis seen in the vehicle frame.
        // With zero angles "x-axis" gives (1, 0, 0); with a third angle of 90 degrees it gives (0,
        // 1, 0).
        for (int k = 0; k < 3; k++)
            cfg->CrankAxis[k] = R[k][col];
    }

    if (PT_ReadBodyInto(inf, "PowerTrain.Engine.Bdy", &cfg->Bdy, 1) < 0)
        return -1;
    return PT_ErrCount() != err0 ? -1 : 0;
}

int PTEngine_ModelCheck(tInfo* mcInf)
{
    return PT_SlotModelCheck(powerTrain.Engine.K, mcInf);
}
