/*
 * The strategy library: the record ptControl, the gas interpretation (the driver's torque
 * demand D), the engine-side modes Boost, Assist, LoadShift and engine drive, the engine-off
 * conditions StartStop and Coasting and the engine start, stop and synchronisation sequences.
 * Each Check gives its "in" threshold while another mode runs and its "out" threshold while its
 * own mode runs, which is the mode's hysteresis.
 */
#include "powertrain/control/PTControl.h"
#include "powertrain/control/ptStratInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "numerics/MData.h"
#include "params/InfoAccess.h"
#include "powertrain/frame/ptFrameInt.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Record shared by the whole library, zeroed at program start. PTStrat_DeclQuants registers
// addresses inside it with the data dictionary, so it has to stay one static object that never
// moves.
tPTControlLib ptControl{};

namespace {

using ptstrat::Keys;
using ptstrat::alloc;

// Marks an output as not commanded. It differs from 0.0, which is a real target: a torque target
// of 0.0 asks for zero torque, kNotSet asks for none.
constexpr double kNotSet = PT_NOTSET;
// 100 rpm in rad/s, the width of the band above idle speed in which drag torque and load shift
// torque are faded in.
constexpr double k100Rpm = 10.4719755;   /* rad/s */

int battLevel(const tPTControlCfgIF* cfg, int m)
{
    return PTStrat_MachCfg(cfg, m).Level;
}

// Any nonzero level selects the high voltage battery. SOC values are in percent, as the default
// limits and the division by 100 in PTStrat_LoadShift_Check show.
double socOf(const tPTControlIF* IF, int level)
{
    return level != 0 ? IF->BattHVIn.SOC : IF->BattLVIn.SOC;
}

/* Warns for each SOC threshold outside its battery's limits. */
void socWarn(const tPTControlCfgIF* cfg, const char* name, const char* mode, int level, double in, double out)
{
    const double lo = level != 0 ? cfg->BattHV.SOC_min : cfg->BattLV.SOC_min;
    const double hi = level != 0 ? cfg->BattHV.SOC_max : cfg->BattLV.SOC_max;
    if (in < lo || in > hi)
        LogWarnF(EC_Init, "%s %s mode: SOC_lim_in is outside of battery SOC limits", name, mode);
    if (out < lo || out > hi)
        LogWarnF(EC_Init, "%s %s mode: SOC_lim_out is outside of battery SOC limits", name, mode);
}

double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

/* Boost, Assist, LoadShift: socUp 1 when the mode needs SOC at or above its limit. */
tPTStratSOCBlock* socBlockNew(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg, int m,
                              const char* mode, double socDef, double rangeDef, bool socUp, bool ratio)
{
    auto* b = alloc<tPTStratSOCBlock>(name);
    if (!b)
        return nullptr;
    const Keys k(inf, prefix, mode);
    b->Active = k.i("Active", 1);
    // An inactive block is returned all the same, so null means a failed allocation only. The
    // Check functions answer 0 for both, and no later key is read.
    if (!b->Active)
        return b;
    b->Machine = m;
    b->BattLevel = battLevel(cfg, m);
    const double soc = k.d("SOC_lim", socDef), r = k.d("SOC_lim_range", rangeDef);
    // The in limit is always the stricter one. Boost with 27 and range 5 enters at 29.5 and holds
    // down to 24.5; LoadShift, which needs a low SOC, has 55 and range 10, so it enters at 50 and
    // holds up to 60.
    b->SOC_lim_in = socUp ? soc + r / 2 : soc - r / 2;
    b->SOC_lim_out = socUp ? soc - r / 2 : soc + r / 2;
    const double tr = k.d("Trq_lim_range", 4.0);
    // Offsets to a torque limit that the Check functions add, not absolute torques. The default
    // range of 4 gives +2 and -2.
    b->Trq_lim_in = tr / 2;
    b->Trq_lim_out = -tr / 2;
    b->rotv_idle = cfg->Engine.rotv_idle;
    // Ratio is read for the axle split layout alone. An invalid value is logged as an init error,
    // but the block is still completed and returned.
    if (ratio && cfg->PTKind == PTKind_HEV_AxleSplit) {
        b->Ratio = k.d("Ratio", 0.0);
        if (b->Ratio < 0.0 || b->Ratio > 1.0)
            LogErrF(EC_Init, "%sRatio must be between 0.0 and 1.0", k.prefix().c_str());
    }
    socWarn(cfg, name, mode, b->BattLevel, b->SOC_lim_in, b->SOC_lim_out);
    return b;
}

// Takes both engine and machine out of action: zero load, no torque target. Boost, Assist and
// LoadShift use it when they are called while the engine is not running, and then return -1.
void engineOff(tPTControlIF* IF, tPTControlMachineOut& mo)
{
    IF->EngineOut.Load = 0.0;
    IF->EngineOut.set_ISC = 0;
    IF->EngineOut.Trq_trg = kNotSet;
    mo.Load = 0.0;
    mo.Trq_trg = kNotSet;
}

/* The machine share f of Boost and Assist; false when nothing is to be done. */
bool share(const tPTStratSOCBlock* b, tPTControlIF* IF, double D, double B, int F, double* f, int* rv)
{
    *rv = 0;
    // With F zero and the engine off this branch is skipped, so that the test below switches the
    // outputs off in both cases.
    if (F == 0 && IF->EngineIn.Engine_on) {
        if (b->Ratio <= 0.0)
            return false;
        /* no demand, no share: a zero demand would divide by zero */
        if (D == 0.0)
            return false;
        *f = b->Ratio * B / D;
        return true;
    }
    if (!IF->EngineIn.Engine_on) {
        engineOff(IF, PTStrat_MachOut(IF, b->Machine));
        *rv = -1;
        return false;
    }
    // A Ratio of 1 leaves no share here; stopping also keeps f above zero, by which Assist divides
    // later.
    if (b->Ratio >= 1.0)
        return false;
    *f = 1.0 - b->Ratio;
    return true;
}

} // namespace

/* ======================= Library state ======================= */

tPTControlMachineIn& PTStrat_MachIn(tPTControlIF* IF, int m)
{
    // A negative index stands for the ISG. An index past the last motor is clamped to it, so the
    // access stays inside the array. The output and configuration lookups below use the same rule,
    // which keeps the three records of one machine together.
    return m < 0 ? IF->ISGIn : IF->MotorIn[std::min(m, PT_NMOTORS - 1)];
}

tPTControlMachineOut& PTStrat_MachOut(tPTControlIF* IF, int m)
{
    return m < 0 ? IF->ISGOut : IF->MotorOut[std::min(m, PT_NMOTORS - 1)];
}

const tPTControlMachineCfg& PTStrat_MachCfg(const tPTControlCfgIF* cfg, int m)
{
    return m < 0 ? cfg->ISG : cfg->Motor[std::min(m, PT_NMOTORS - 1)];
}

void PTStrat_DeclQuants(void)
{
    // The prefix is held by p, so it applies to the names built by p.get() as long as p is in
    // scope.
    PTPrefix p("PT.Control.");
    DDefStates(DDefInt(p.get(), "StrategyMode_trg", "", &ptControl.StrategyMode_trg, DVA_VC), 12, 0);
    DDefStates(DDefInt(p.get(), "StrategyMode_trg.SetManual", "", &ptControl.SetManual, DVA_VC), 2, 0);
    DDefDouble4(p.get(), "PwrExploited", "%", &ptControl.PwrExploited, DVA_None);
}

void PTStrat_Reset(void)
{
    // The maps have to be released before the memset, which would otherwise wipe the only pointers
    // to them. Afterwards the record is as at program start, and the gas interpretation must be
    // set up again before use.
    PTStrat_GasInterpret_Delete(&ptControl.GasInterpret);
    PTControlOSM_Delete();
    std::memset(&ptControl, 0, sizeof ptControl);
}

/* ======================= Gas interpretation ======================= */

namespace {

// Common exit for failures after a curve or map may exist: frees it, clears the pointers and
// passes on -1.
int curveFail(tPTGasInterpret* GI)
{
    PTStrat_GasInterpret_Delete(GI);
    return -1;
}

// Reads pairs of pedal position and normed torque, converts the torque to Nm and builds GI->Curve.
// TrqFull and TrqZero must be set before the call.
int readCurve(tPTGasInterpret* GI, tInfo* inf, const std::string& key, const char* name)
{
    int rows = 0;
    float* t = iGetTableFloat(inf, key.c_str(), 2, &rows);
    // free accepts null, so one branch serves both a failed read and an empty table.
    if (!t || rows < 1) {
        std::free(t);
        LogErrF(EC_Init, "%s: failed to read '%s'", name, key.c_str());
        return -1;
    }
    std::vector<float> x(rows), y(rows);
    for (int r = 0; r < rows; r++) {
        x[r] = t[2 * r];
        y[r] = t[2 * r + 1];
    }
    std::free(t);
    int bad = 0;
    // The four end point tests all run before the function gives up, so one start shows every
    // error. The ends must be exactly 0 and 1 because the pedal is clamped to that range and must
    // be covered by the curve. A table with a single row can't pass, as its one value would have
    // to be both.
    if (x.front() != 0.0f) {
        LogErrF(EC_Init, "%s: first pedal value in curve '%s' must be zero", name, key.c_str());
        bad = 1;
    }
    if (y.front() != 0.0f) {
        LogErrF(EC_Init, "%s: first normed torque value in curve '%s' must be zero", name, key.c_str());
        bad = 1;
    }
    if (x.back() != 1.0f) {
        LogErrF(EC_Init, "%s: last pedal value in curve '%s' must be one", name, key.c_str());
        bad = 1;
    }
    if (y.back() != 1.0f) {
        LogErrF(EC_Init, "%s: last normed torque value in curve '%s' must be one", name, key.c_str());
        bad = 1;
    }
    if (bad)
        return -1;
    // Normed 0 becomes TrqZero and normed 1 becomes TrqFull. With TrqFull 300 and TrqZero -50, a
    // value of 0.5 gives 125 Nm.
    for (float& v : y)
        v = static_cast<float>(v * (GI->TrqFull - GI->TrqZero) + GI->TrqZero);
    GI->Curve = LinMap_NewFlt(x.data(), y.data(), rows, 0);
    if (!GI->Curve) {
        LogErrF(EC_Init, "%s: can't initialize curve '%s'", name, key.c_str());
        return -1;
    }
    return 0;
}

// Counterpart of readCurve for a map over speed and pedal. The text lines and the intermediate
// data are held by unique_ptr and thus freed on every return; just the finished GI->Map remains.
int readMap(tPTGasInterpret* GI, tInfo* inf, const std::string& p, const char* name)
{
    const std::string key = p + "NormTrq";
    std::unique_ptr<const char*, void (*)(const char**)> lines(iGetTextOpt(inf, key.c_str()),
                                                              [](const char** l) { std::free(l); });
    if (!lines) {
        LogErrF(EC_Init, "%s: failed to read '%s'", name, key.c_str());
        return -1;
    }
    const double velAmp = iGetDouble(inf, (p + "VelAmp").c_str());
    // Written as a negated comparison so that NaN is refused too.
    if (!(velAmp > 0.0)) {
        LogErrF(EC_Init, "%s: Velocity is zero or negativ", name);
        return -1;
    }
    // VelAmp is in km/h and scales the normed speed axis to m/s, the unit of IF->Velocity with
    // which the map is evaluated. VelAmp 180 makes normed speed 1 equal to 50 m/s.
    std::unique_ptr<MData, void (*)(MData*)> md(
        MData_NewFromXYZLines(lines.get(), name, "normed speed", "normed gas pedal position", 0, velAmp / 3.6, 1.0, 1.0,
                              0.001),
        &MData2D_Delete);
    if (!md) {
        LogErrF(EC_Init, "%s: can't initialize curve '%s'", name, key.c_str());
        return -1;
    }
    const int n2 = md->x2Count;
    // Only the pedal axis must run exactly from 0 to 1. The speed axis has no such test.
    if (n2 < 1 || MData2D_GetX2Value(md.get(), 0) != 0.0) {
        LogErrF(EC_Init, "%s: first pedal value in curve '%s' must be zero", name, key.c_str());
        return -1;
    }
    if (MData2D_GetX2Value(md.get(), n2 - 1) != 1.0) {
        LogErrF(EC_Init, "%s: last pedal value in curve '%s' must be one", name, key.c_str());
        return -1;
    }
    for (int i = 0; i < md->x1Count; i++)
        for (int j = 0; j < n2; j++)
            MData2D_SetValue(md.get(), i, j, 0,
                             MData2D_GetValue(md.get(), i, j, 0) * (GI->TrqFull - GI->TrqZero) + GI->TrqZero);
    GI->Map = LinMap2D_NewFromMData(md.get(), 1, 1);
    if (!GI->Map) {
        LogErrF(EC_Init, "%s: can't initialize curve '%s'", name, key.c_str());
        return -1;
    }
    return 0;
}

} // namespace

int PTStrat_GasInterpret_New(tPTGasInterpret* GI, tInfo* inf, const char* prefix, const char* name,
                             tPTControlCfgIF* cfg)
{
    // Clears the record without freeing anything, so a Curve or Map from an earlier setup must
    // have been released by PTStrat_GasInterpret_Delete first.
    std::memset(GI, 0, sizeof *GI);
    const std::string p = std::string(prefix) + "GasInterpret.";
    // Errors are counted from here. Comparing with this count later reveals errors logged while
    // reading keys, for which the read calls themselves give no status.
    const int err0 = PT_ErrCount();
    const std::string modeKey = p + "Mode";
    const char* mode = iGetString(inf, modeKey.c_str());
    if (!mode)
        return -1;
    if (!std::strcmp(mode, "Linear"))
        GI->Mode = GIMode_Linear;
    else if (!std::strcmp(mode, "Curve2D"))
        GI->Mode = GIMode_Curve2D;
    else if (!std::strcmp(mode, "Curve"))
        GI->Mode = GIMode_Curve;
    else if (!std::strcmp(mode, "DVA"))
        GI->Mode = GIMode_DVA;
    else {
        LogErrF(EC_Init, "%s: %s = %s is not a valid gas interpreter mode.", name, modeKey.c_str(), mode);
        return -1;
    }
    const std::string refKey = p + "ReferencePoint";
    const char* ref = iGetStringDef(inf, (p + "RefPoint").c_str(), "AtEngine");
    if (!std::strcmp(ref, "AtEngine")) {
        GI->RefPoint = 0;
    } else if (!std::strcmp(ref, "AtWheels")) {
        // A torque demand at the wheels is accepted only as a speed dependent map in the axle
        // split layout; any other combination ends the setup.
        if (GI->Mode != GIMode_Curve2D || cfg->PTKind != PTKind_HEV_AxleSplit) {
            LogErrF(EC_Init, "%s: %s = %s is only possible with GIMode_Curve2D and PTKind_HEV_AxleSplit.", name,
                    refKey.c_str(), ref);
            return -1;
        }
        GI->RefPoint = 1;
    } else {
        LogErrF(EC_Init, "%s: %s = %s is not a valid reference point.", name, refKey.c_str(), ref);
        return -1;
    }
    GI->TrqFull = iGetDouble(inf, (p + "TrqFull").c_str());
    GI->TrqZero = iGetDouble(inf, (p + "TrqZero").c_str());
    // Checked before any curve is built, because the scaling of the curves uses both torques.
    if (PT_ErrCount() != err0)
        return -1;
    double vlimDef = 5.0;
    switch (GI->Mode) {
    case GIMode_Linear: GI->TrqSpan = GI->TrqFull - GI->TrqZero; break;
    case GIMode_Curve:
        if (readCurve(GI, inf, p + "NormTrq", name) < 0)
            return curveFail(GI);
        break;
    case GIMode_Curve2D:
        if (readMap(GI, inf, p, name) < 0)
            return curveFail(GI);
        // A map already depends on speed, so its default limit of -999 km/h (-277.5 m/s) lies
        // below any real speed and the velocity based fade in PTStrat_GasInterpret_Calc stays out
        // of effect.
        vlimDef = -999.0;
        break;
    default: break;
    }
    GI->v_lim_TrqDrag = iGetDoubleDef(inf, (p + "v_lim_TrqDrag").c_str(), vlimDef) / 3.6;
    GI->useEngIdleSpeedMode = static_cast<int>(iGetDoubleDef(inf, (p + "useEngIdleSpeedMode").c_str(), 1.0));
    GI->rotv_idle = cfg->Engine.rotv_idle;
    // By now a curve or map may exist, hence the exit through curveFail.
    if (PT_ErrCount() != err0)
        return curveFail(GI);
    PTPrefix q("PT.Control.GasInterpret.");
    // The dictionary gets the address of Trq_trg, so GI must not move while the quantity is in
    // use.
    DDefDouble4(q.get(), "Trq_trg", "Nm", &GI->Trq_trg, DVA_VC);
    return 0;
}

// Computes the demand in two steps: first the value from the pedal, then a fade of negative torque
// near idle speed or standstill, so that engine drag doesn't pull the drivetrain below that point.
void PTStrat_GasInterpret_Calc(tPTGasInterpret* GI, const tPTControlIF* IF)
{
    const double p = clamp01(IF->Gas);
    switch (GI->Mode) {
    case GIMode_Linear: GI->Trq_trg = p * GI->TrqSpan + GI->TrqZero; break;
    case GIMode_Curve: GI->Trq_trg = GI->Curve ? LinMap_Eval(GI->Curve, p) : GI->TrqZero; break;
    case GIMode_Curve2D: GI->Trq_trg = GI->Map ? LinMap2D_Eval(GI->Map, IF->Velocity, p) : GI->TrqZero; break;
    // DVA mode lands here: Trq_trg keeps the value it already has, for instance one written
    // through the quantity, and only passes the fade below.
    default: break;
    }
    double s, s0, w;
    // The fade follows engine speed only while the engine runs, in a layout ordered before the
    // serial hybrid and with useEngIdleSpeedMode set. In all other cases it follows vehicle speed.
    if (IF->EngineIn.Engine_on && IF->CfgIF && IF->CfgIF->PTKind < PTKind_HEV_Serial && GI->useEngIdleSpeedMode) {
        s = IF->EngineIn.rotv;
        s0 = GI->rotv_idle;
        w = k100Rpm;
    } else {
        s = IF->Velocity;
        s0 = GI->v_lim_TrqDrag;
        // 2 km/h in m/s. With the default limit of 5 km/h drag is zero up to 5 km/h and complete
        // from 7 km/h.
        w = 0.5555555555555556;
    }
    // The factor rises from 0 at s0 to 1 at s0 + w. The outer max lets it act on negative torque
    // only: -40 Nm in the middle of the band becomes -20, while +40 stays +40 because the scaled
    // 20 is smaller.
    if (s < s0 + w)
        GI->Trq_trg = std::max(GI->Trq_trg, GI->Trq_trg * (std::max(s, s0) - s0) / w);
}

void PTStrat_GasInterpret_Delete(tPTGasInterpret* GI)
{
    if (GI->Curve)
        LinMap_Delete(GI->Curve);
    if (GI->Map)
        LinMap2D_Delete(GI->Map);
    // With the pointers cleared a second call does nothing, so the failure path and PTStrat_Reset
    // may both run.
    GI->Curve = nullptr;
    GI->Map = nullptr;
}

/* ======================= Engine-side modes ======================= */

tPTStratSOCBlock* PTStrat_Boost_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg, int m)
{
    return socBlockNew(inf, prefix, name, cfg, m, "Boost", 27.0, 5.0, true, true);
}

tPTStratSOCBlock* PTStrat_Assist_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg, int m)
{
    return socBlockNew(inf, prefix, name, cfg, m, "Assist", 72.0, 5.0, true, true);
}

tPTStratSOCBlock* PTStrat_LoadShift_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg,
                                        int m)
{
    return socBlockNew(inf, prefix, name, cfg, m, "LoadShift", 55.0, 10.0, false, false);
}

// Boost is for a demand beyond the engine's full load torque. With TrqFull 200 and the default
// range it enters at 202 Nm and holds down to 198. A full load torque of 0 blocks the mode, as
// does a nonzero S.
int PTStrat_Boost_Check(const tPTStratSOCBlock* b, const tPTControlIF* IF, int mode, double D, int S)
{
    if (!b || !b->Active || S)
        return 0;
    const bool own = mode == StratMode_Boost;
    const double soc = socOf(IF, b->BattLevel), full = IF->EngineIn.TrqFull;
    if (soc < (own ? b->SOC_lim_out : b->SOC_lim_in) || full == 0.0)
        return 0;
    return D >= full + (own ? b->Trq_lim_out : b->Trq_lim_in);
}

// Assist covers the demand between optimum and full load torque. With TrqOpt 120 and TrqFull 200
// it enters from 122 to 198 Nm and holds from 118 to 202, so its upper end meets the entry of
// Boost at 202.
int PTStrat_Assist_Check(const tPTStratSOCBlock* b, const tPTControlIF* IF, int mode, double D, int S)
{
    if (!b || !b->Active || S)
        return 0;
    const bool own = mode == StratMode_Assist;
    const double soc = socOf(IF, b->BattLevel), opt = IF->EngineIn.TrqOpt, full = IF->EngineIn.TrqFull;
    if (soc < (own ? b->SOC_lim_out : b->SOC_lim_in) || opt == 0.0)
        return 0;
    const double r2 = b->Trq_lim_in;   /* half the range */
    return own ? (opt - r2 <= D && D <= full + r2) : (opt + r2 <= D && D <= full - r2);
}

// The lower the SOC, the higher the demand up to which charging is allowed. SOC 40 and TrqOpt 150
// give 90 Nm: entry at 88, hold up to 92.
int PTStrat_LoadShift_Check(const tPTStratSOCBlock* b, const tPTControlIF* IF, int mode, double D, int S)
{
    if (!b || !b->Active || S)
        return 0;
    const bool own = mode == StratMode_LoadShift;
    const double soc = socOf(IF, b->BattLevel), opt = IF->EngineIn.TrqOpt;
    if (soc > (own ? b->SOC_lim_out : b->SOC_lim_in) || IF->EngineIn.rotv < b->rotv_idle || opt == 0.0)
        return 0;
    // The offsets are swapped against Boost, since this is an upper limit: entry takes the
    // negative one, holding the positive one.
    return D <= (1.0 - soc / 100.0) * opt + (own ? b->Trq_lim_in : b->Trq_lim_out);
}

// The engine gives what it can up to full load and the machine adds its share of the rest. D 250,
// TrqFull 200 and f = 0.4 give 20 Nm, capped at TrqMot_max.
int PTStrat_Boost_Calc(const tPTStratSOCBlock* b, tPTControlIF* IF, double D, double B, int F, int S)
{
    double f = 0.0;
    int rv;
    if (!share(b, IF, D, B, F, &f, &rv))
        return rv;
    tPTControlMachineOut& mo = PTStrat_MachOut(IF, b->Machine);
    // A nonzero S forces the machine to zero torque and leaves the engine's target untouched.
    // Assist and LoadShift do the same.
    if (S) {
        mo.Trq_trg = 0.0;
        return 0;
    }
    const double E = std::min(D, IF->EngineIn.TrqFull);
    IF->EngineOut.Trq_trg = E;
    mo.Trq_trg = std::min(f * (D - E), PTStrat_MachIn(IF, b->Machine).TrqMot_max);
    return 0;
}

int PTStrat_Assist_Calc(const tPTStratSOCBlock* b, tPTControlIF* IF, double D, double B, int F, int S)
{
    double f = 0.0;
    int rv;
    if (!share(b, IF, D, B, F, &f, &rv))
        return rv;
    tPTControlMachineOut& mo = PTStrat_MachOut(IF, b->Machine);
    if (S) {
        mo.Trq_trg = 0.0;
        return 0;
    }
    double M = f * (D - IF->EngineIn.TrqOpt);
    M = std::min(std::max(M, 0.0), PTStrat_MachIn(IF, b->Machine).TrqMot_max);
    mo.Trq_trg = M;
    // Dividing by f turns the machine torque back into the part of the demand it covers. D 180,
    // TrqOpt 120 and f = 0.5 give M = 30 and an engine torque of 120. If the machine is limited to
    // 20, the engine takes over the remainder with 140.
    IF->EngineOut.Trq_trg = D - M / f;
    return 0;
}

int PTStrat_LoadShift_Calc(const tPTStratSOCBlock* b, tPTControlIF* IF, double D, int S)
{
    tPTControlMachineOut& mo = PTStrat_MachOut(IF, b->Machine);
    if (!IF->EngineIn.Engine_on) {
        engineOff(IF, mo);
        return -1;
    }
    const double n = IF->EngineIn.rotv;
    // Generator torque is negative, so max keeps it within the generator limit. D 60 and TrqOpt
    // 150 ask for -90 Nm; with TrqGen_max -70 the machine gets -70 and the engine 130.
    double M = std::max(D - IF->EngineIn.TrqOpt, PTStrat_MachIn(IF, b->Machine).TrqGen_max);
    // Fades the charging load to zero at idle speed, so that the generator doesn't stall the
    // engine. Half way through the band, 50 rpm above idle, M is halved.
    if (n < b->rotv_idle + k100Rpm)
        M *= (std::max(n, b->rotv_idle) - b->rotv_idle) / k100Rpm;
    if (S) {
        mo.Trq_trg = 0.0;
    } else {
        mo.Trq_trg = M;
        IF->EngineOut.Trq_trg = D - M;
    }
    return 0;
}

// Engine drive leaves the machine outputs alone, also on the -1 return with the engine off.
int PTStrat_EngDrive_Calc(tPTControlIF* IF, double D)
{
    if (!IF->EngineIn.Engine_on) {
        IF->EngineOut.Load = 0.0;
        IF->EngineOut.set_ISC = 0;
        IF->EngineOut.Trq_trg = kNotSet;
        return -1;
    }
    // std::clamp is undefined when the lower bound exceeds the upper one. The inner max rules that
    // out if TrqFull is below TrqDrag.
    IF->EngineOut.Trq_trg = std::clamp(D, IF->EngineIn.TrqDrag, std::max(IF->EngineIn.TrqDrag, IF->EngineIn.TrqFull));
    return 0;
}

void PTStrat_Boost_Delete(tPTStratSOCBlock* b)
{
    delete b;
}
void PTStrat_Assist_Delete(tPTStratSOCBlock* b)
{
    delete b;
}
void PTStrat_LoadShift_Delete(tPTStratSOCBlock* b)
{
    delete b;
}

/* ======================= StartStop and Coasting ======================= */

tPTStratStartStop* PTStrat_StartStop_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg,
                                         int m)
{
    auto* b = alloc<tPTStratStartStop>(name);
    if (!b)
        return nullptr;
    const Keys k(inf, prefix, "StartStop");
    b->Active = k.i("Active", 1);
    if (!b->Active)
        return b;
    b->Machine = m;
    b->BattLevel = battLevel(cfg, m);
    b->GBKind = cfg->GearBox.GBKind;
    // No gear seen yet. Unlike 0, this can't be taken for neutral, so the first cycle of the mode
    // doesn't count as engaging a gear.
    b->GearNoTrg_last = PT_NOTSET;
    b->SetAfterDriven = k.i("SetAfterDriven", 0);
    b->v_lim = k.d("v_lim", 8.0) / 3.6;
    double v = k.d("SOC_lim", 25.0), r = k.d("SOC_lim_range", 5.0);
    b->SOC_lim_in = v + r / 2;
    b->SOC_lim_out = v - r / 2;
    v = k.d("Clutch_lim", 0.95);
    r = k.d("Clutch_lim_range", 0.0);
    b->Clutch_lim_in = clamp01(v - r / 2);
    b->Clutch_lim_out = clamp01(v + r / 2);
    v = k.d("Gas_lim", 0.05);
    r = k.d("Gas_lim_range", 0.0);
    b->Gas_lim_in = clamp01(v + r / 2);
    b->Gas_lim_out = clamp01(v - r / 2);
    v = k.d("Brake_lim", 0.075);
    r = k.d("Brake_lim_range", 0.05);
    // Entering needs a firmer brake than staying: the defaults give 0.1 to enter and 0.05 to hold.
    b->Brake_lim_in = clamp01(v + r / 2);
    b->Brake_lim_out = clamp01(v - r / 2);
    socWarn(cfg, name, "StartStop", b->BattLevel, b->SOC_lim_in, b->SOC_lim_out);
    return b;
}

// Decides whether the engine may be off at low speed with the brake applied. It also updates the
// latches in b, so it isn't a pure query: skipping a call can lose a gear change or the note that
// the car has been driven.
int PTStrat_StartStop_Check(tPTStratStartStop* b, const tPTControlIF* IF, int mode)
{
    if (!b || !b->Active)
        return 0;
    const bool own = mode == StratMode_StartStop;
    const double v = IF->Velocity;
    // The latch, set when a gear is engaged during StartStop, ends only once the car has exceeded
    // v_lim. Until then the engine isn't stopped again while the driver is moving off.
    if (v > b->v_lim)
        b->GearLatch = 0;
    bool inhibit = false;
    // With SetAfterDriven a new stop is allowed only after the car has been faster than v_lim
    // since the last engine-off mode. The range tests depend on the numeric order of the StratMode
    // values. This must come before the early returns below, as the speeds that set Driven also
    // lead to a return of 0.
    if (b->SetAfterDriven) {
        if (mode >= StratMode_StartStop && mode <= StratMode_ElecDrive) {
            b->Driven = 0;
        } else if (mode >= StratMode_LoadShift && mode <= StratMode_EngDrive) {
            inhibit = b->Driven == 0;
            if (b->Driven == 0 && v > b->v_lim)
                b->Driven = 1;
        }
    }
    if (socOf(IF, b->BattLevel) < (own ? b->SOC_lim_out : b->SOC_lim_in) || v > b->v_lim)
        return 0;
    const bool released = IF->Brake < (own ? b->Brake_lim_out : b->Brake_lim_in);
    if (b->GBKind == GBKind_Manual) {
        // With a manual gearbox neutral is enough; with a gear engaged the clutch must be pressed.
        const bool gear = IF->GearNoTrg != 0 && IF->Clutch < (own ? b->Clutch_lim_out : b->Clutch_lim_in);
        if (own) {
            // Going from neutral to a gear while the mode runs announces that the driver wants to
            // move off.
            if (b->GearNoTrg_last == 0 && IF->GearNoTrg != 0)
                b->GearLatch = 1;
            b->GearNoTrg_last = IF->GearNoTrg;
        } else {
            b->GearNoTrg_last = PT_NOTSET;
        }
        if (released || gear)
            return 0;
    } else {
        b->GearNoTrg_last = PT_NOTSET;
        if (released)
            return 0;
    }
    if (b->GearLatch || IF->Gas > (own ? b->Gas_lim_out : b->Gas_lim_in))
        return 0;
    return inhibit ? 0 : 1;
}

tPTStratCoasting* PTStrat_Coasting_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg,
                                       int m)
{
    auto* b = alloc<tPTStratCoasting>(name);
    if (!b)
        return nullptr;
    const Keys k(inf, prefix, "Coasting");
    b->Active = k.i("Active", 1);
    if (!b->Active)
        return b;
    // The init error is logged but the block is still built, so the caller has to watch the error
    // count and not just the pointer.
    if (cfg->GearBox.GBKind == GBKind_Manual)
        LogErrF(EC_Init, "Strategy mode Coasting only for an automatic gearbox.");
    b->Machine = m;
    b->BattLevel = battLevel(cfg, m);
    b->EngineOn = iGetLongDef(inf, (k.prefix() + "EngineOn").c_str(), 0);
    b->v_lim = k.d("v_lim", 80.0) / 3.6;
    double v = k.d("SOC_lim", 25.0), r = k.d("SOC_lim_range", 5.0);
    b->SOC_lim_in = v + r / 2;
    b->SOC_lim_out = v - r / 2;
    v = k.d("Gas_lim", 0.01);
    r = k.d("Gas_lim_range", 0.0);
    b->Gas_lim_in = clamp01(v + r / 2);
    b->Gas_lim_out = clamp01(v - r / 2);
    v = k.d("Brake_lim", 0.01);
    r = k.d("Brake_lim_range", 0.0);
    b->Brake_lim_in = clamp01(v - r / 2);
    b->Brake_lim_out = clamp01(v + r / 2);
    socWarn(cfg, name, "Coasting", b->BattLevel, b->SOC_lim_in, b->SOC_lim_out);
    return b;
}

// Speed must lie between 1 m/s and v_lim, with the same limits for entering and holding; at
// standstill the mode never applies. SOC must be high enough, gas and brake nearly released.
int PTStrat_Coasting_Check(const tPTStratCoasting* b, const tPTControlIF* IF, int mode)
{
    if (!b || !b->Active)
        return 0;
    const bool own = mode == StratMode_Coasting;
    const double v = IF->Velocity;
    return socOf(IF, b->BattLevel) >= (own ? b->SOC_lim_out : b->SOC_lim_in) && v >= 1.0 && v <= b->v_lim &&
           IF->Gas <= (own ? b->Gas_lim_out : b->Gas_lim_in) && IF->Brake <= (own ? b->Brake_lim_out : b->Brake_lim_in);
}

void PTStrat_StartStop_Delete(tPTStratStartStop* b)
{
    delete b;
}
void PTStrat_Coasting_Delete(tPTStratCoasting* b)
{
    delete b;
}

/* ======================= Engine start, stop and synchronisation ======================= */

tPTStratEngStartStop* PTStrat_EngStartStop_New(tInfo* inf, const char* prefix, const char* name,
                                               tPTControlCfgIF*, int m)
{
    auto* b = alloc<tPTStratEngStartStop>(name);
    if (!b)
        return nullptr;
    b->Machine = m;
    b->EngStart_tObsv = Keys(inf, prefix, "EngStart").d("tObsv", 0.2);
    const Keys stop(inf, prefix, "EngStop");
    b->EngStop_tObsv = stop.d("tObsv", 1.0);
    b->EngStop_P_ISG = stop.d("P_ISG", 1.0);
    return b;
}

// Start and stop share Step and the timer, so this must run when one sequence is abandoned for the
// other, which would otherwise skip its first step. The Calc functions clear Step at their end but
// not the timer.
void PTStrat_EngStartStop_Reset(tPTStratEngStartStop* b)
{
    b->Step = 0;
    b->tObsv_count = 0.0;
}

namespace {
// Adds up time and returns 1 once t has passed, with Step cleared so that the sequence begins
// anew. With 0.2 s and a step of 1 ms this takes about 200 calls.
int observe(tPTStratEngStartStop* b, double dt, double t)
{
    b->tObsv_count += dt;
    if (b->tObsv_count < t)
        return 0;
    b->Step = 0;
    b->tObsv_count = 0.0;
    return 1;
}
} // namespace

int PTStrat_EngStart_Observe(tPTStratEngStartStop* b, double dt)
{
    return observe(b, dt, b->EngStart_tObsv);
}

int PTStrat_EngStop_Observe(tPTStratEngStartStop* b, double dt)
{
    return observe(b, dt, b->EngStop_tObsv);
}

// The first call only puts full load on the machine to crank the engine. Later calls wait for
// Engine_on, then hand over to idle speed control with zero torque targets and return 1. A start
// thus takes at least two calls.
int PTStrat_EngStart_Calc(tPTStratEngStartStop* b, tPTControlIF* IF)
{
    tPTControlMachineOut& mo = PTStrat_MachOut(IF, b->Machine);
    if (b->Step == 0) {
        mo.Load = 1.0;
        mo.Trq_trg = kNotSet;
        b->Step = 1;
        return 0;
    }
    if (!IF->EngineIn.Engine_on)
        return 0;
    IF->EngineOut.set_ISC = 1;
    IF->EngineOut.Load = kNotSet;
    IF->EngineOut.Trq_trg = 0.0;
    mo.Load = kNotSet;
    mo.Trq_trg = 0.0;
    b->Step = 0;
    return 1;
}

int PTStrat_EngStop_Calc(tPTStratEngStartStop* b, tPTControlIF* IF)
{
    tPTControlMachineOut& mo = PTStrat_MachOut(IF, b->Machine);
    const tPTControlMachineIn& mi = PTStrat_MachIn(IF, b->Machine);
    if (b->Step == 0) {
        IF->EngineOut.set_ISC = 0;
        IF->EngineOut.Load = 0.0;
        IF->EngineOut.Trq_trg = kNotSet;
        mo.Load = kNotSet;
        // No return here: braking starts in the same call that cuts the engine.
        b->Step = 1;
    }
    const double n = IF->EngineIn.rotv;
    // About 10 rpm, taken as standstill. Above it the machine brakes in proportion to speed: at
    // 100 rad/s and gain 1 it asks for -100 Nm, limited to what the generator can do.
    if (n >= 1.04719755) {
        mo.Trq_trg = std::clamp(-n * b->EngStop_P_ISG, mi.TrqGen_max, std::max(mi.TrqGen_max, mi.TrqMot_max));
        return 0;
    }
    mo.Load = 0.0;
    mo.Trq_trg = kNotSet;
    b->Step = 0;
    return 1;
}

tPTStratEngSync* PTStrat_EngSync_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg, int m)
{
    auto* b = alloc<tPTStratEngSync>(name);
    if (!b)
        return nullptr;
    const Keys k(inf, prefix, "EngSync");
    b->Machine = m;
    b->Grad_Clutch = k.d("Grad_Clutch", 10.0);
    b->Grad_EngTrq = k.d("Grad_EngTrq", 500.0);
    b->rotv_idle = cfg->Engine.rotv_idle;
    return b;
}

// Brings a running engine into the drive in three states: match its speed to the machine, move the
// clutch, then ramp up its torque. It returns 1 only in the call that completes the ramp and 0
// before.
int PTStrat_EngSync_Calc(tPTStratEngSync* b, tPTControlIF* IF, double D, double dt)
{
    tPTControlMachineOut& mo = PTStrat_MachOut(IF, b->Machine);
    const tPTControlMachineIn& mi = PTStrat_MachIn(IF, b->Machine);
    const double nc = mi.rotv;
    const bool p2 = IF->CfgIF && IF->CfgIF->PTKind == PTKind_HEV_Parallel_P2;
    // The inner max keeps the bounds in order for std::clamp should TrqMot_max be below
    // TrqGen_max.
    auto machLimit = [&mi](double t) { return std::clamp(t, mi.TrqGen_max, std::max(mi.TrqGen_max, mi.TrqMot_max)); };
    auto& E = IF->EngineOut;
    switch (b->State) {
    case 0:
        E.Trq_trg = kNotSet;
        E.rotv_trg = std::max(nc, b->rotv_idle);
        if (p2)
            mo.Trq_trg = machLimit(D);
        // The clutch may move once the engine turns faster than the machine. If the machine is
        // below idle speed the two can't be matched, so the sequence goes on at once.
        if (IF->EngineIn.rotv > nc || b->rotv_idle > nc)
            b->State = 1;
        return 0;
    case 1: {
        E.rotv_trg = std::max(nc, b->rotv_idle);
        E.Trq_trg = kNotSet;
        bool done;
        if (p2) {
            // The position is lowered from its present value. At the default gradient of 10 per
            // second the way from 1 to 0 takes 0.1 s.
            IF->ClutchOut.Pos -= dt * b->Grad_Clutch;
            done = IF->ClutchOut.Pos <= 0.0;
            if (done)
                IF->ClutchOut.Pos = 0.0;
        } else {
            const int k = IF->CfgIF ? IF->CfgIF->GearBox.ClKind : ClKind_Closed;
            tPTControlGearBoxOut& g = IF->GearBoxOut;
            // With a converter only Clutch_dis is moved, otherwise Clutch. Both must be at 0 to
            // finish, except for the dual clutch, where Clutch_dis isn't considered.
            if (k == ClKind_Converter) {
                g.Clutch_dis.Pos -= dt * b->Grad_Clutch;
                done = g.Clutch.Pos <= 0.0 && g.Clutch_dis.Pos <= 0.0;
            } else {
                g.Clutch.Pos -= dt * b->Grad_Clutch;
                done = g.Clutch.Pos <= 0.0 && (g.Clutch_dis.Pos <= 0.0 || k == ClKind_DualFriction);
            }
            if (done) {
                // Ends the position command on both clutches. The P2 branch instead holds its
                // separate clutch at exactly 0.
                g.Clutch.Pos = kNotSet;
                g.Clutch_dis.Pos = kNotSet;
            }
        }
        if (done) {
            E.rotv_trg = kNotSet;
            // The ramp begins at the torque the engine gives now, so the handover has no jump.
            E.Trq_trg = IF->EngineIn.Trq;
            b->State = 2;
        }
        return 0;
    }
    default: {
        // The ramp's progress is stored in E.Trq_trg itself, so nothing may overwrite that output
        // between calls. At 500 Nm/s, going from 0 to 150 Nm takes 0.3 s.
        const double e = E.Trq_trg + dt * b->Grad_EngTrq;
        E.Trq_trg = e;
        // The machine gives up what the engine takes on, which keeps the sum at D as long as the
        // machine's limits allow.
        if (p2)
            mo.Trq_trg = machLimit(D - e);
        const double full = IF->EngineIn.TrqFull;
        // Continues until the engine covers the demand or reaches full load. A full load torque of
        // 0 is ignored, as it would end the ramp at once. A demand at or below e finishes in this
        // call.
        if (D > e && (e < full || full == 0.0))
            return 0;
        E.Trq_trg = D;
        mo.Load = 0.0;
        mo.Trq_trg = kNotSet;
        b->State = 0;
        return 1;
    }
    }
}

void PTStrat_EngStartStop_Delete(tPTStratEngStartStop* b)
{
    delete b;
}
void PTStrat_EngSync_Delete(tPTStratEngSync* b)
{
    delete b;
}
