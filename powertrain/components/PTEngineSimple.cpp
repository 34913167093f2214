/*
 * The engine kinds Dummy, Linear, DVA and Sherpa of class PTEngine. Dummy only names the idle and
 * stall speeds; Linear is a torque linear in the load inside a speed range with a drag line at
 * zero load; DVA and Sherpa take their torque from a quantity that only outside writers set.
 * All fade the torque to zero within 2 rpm of standstill and mirror it for negative speeds.
 *
 * State: Dummy and Linear keep one module record each, overwritten by every New (so at most one
 * Linear engine exists, and it has no Delete); a DVA or Sherpa engine lives on the heap from New
 * to Delete and owns the three curves of the common engine reader. New, DeclQuants and Delete run
 * in the start and end threads, Calc in the main thread.
 */
#include "powertrain/components/PTEngineKinds.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "numerics/NumUtil.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr double RadSToRpm = 9.549296586;
constexpr double StandstillRamp = 0.20943951;   /* 2 rpm */

// The suffix goes between the class name and the dot: "1" gives "PowerTrain.Engine1.", a null
// suffix gives "PowerTrain.Engine.". Callers append the bare key name.
std::string prefix(const char* suffix)
{
    return std::string("PowerTrain.Engine") + (suffix ? suffix : "") + ".";
}

/* Kl15-off torque below key: negative, else reported and -80. */
double readKl15Off(tInfo* inf, const std::string& key, const char* word)
{
    double v = iGetDoubleDef(inf, key.c_str(), -80.0);
    // The negated comparison refuses NaN as well as zero and positive values.
    if (!(v < 0.0)) {
        LogErrF(EC_Init, "Engine torque for Kl15 off %s be negative ('%s')", word, key.c_str());
        v = -80.0;
    }
    return v;
}

// Zero, negative and NaN values are reported and replaced by 0.1, whatever def is.
double readInertia(tInfo* inf, const std::string& key, double def)
{
    double v = iGetDoubleDef(inf, key.c_str(), def);
    if (!(v > 0.0)) {
        LogErrF(EC_Init, "%s isn't allowed to be zero or negative", "Engine inertia");
        v = 0.1;
    }
    return v;
}

// Returns 0 even when no report file is open, so a missing file does not count as a failure here.
int modelCheckReport(const char* kind, double I)
{
    FILE* f = ModelCheck_GetFile();
    if (!f)
        return 0;
    std::fprintf(f, "### Engine.Kind = %s\n", kind);
    std::fprintf(f, "Engine.I =                %10.7f\n", I);
    std::fprintf(f, "\n");
    return 0;
}

// Fills the slots that all engine kinds here have in common. The kinds with Delete, DeclQuants or
// a model check add those slots to the returned descriptor before they register it.
template <class N, class C>
tModelClassDescr descr(N* fnNew, C* fnCalc)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, fnCalc);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &ParamsChanged_IgnoreCheck);
    return d;
}

/* ---------------- Dummy ---------------- */

struct tEngine_Dummy {
    double rotv_idle, rotv_off;
} EngDummy;

/* ---------------- Linear ---------------- */

struct tEngine_Linear {
    // PowerRatio is the torque at full load: Calc multiplies it by Load, so 200 at Load 0.5 gives
    // 100. All speeds are in rad/s, although their keys are read in rpm.
    double PowerRatio, TrqKl15Off, rotv_min, rotv_max, rotv_idle, rotv_off, I;
} EngLinear;

/* ---------------- DVA, Sherpa ---------------- */

struct tEngine_DVA {
    // Written from outside through the quantity that dvaDecl binds to this address. It is 0 after
    // New, so the engine gives no torque with the ignition on until a writer sets it.
    double  Trq;
    double  TrqKl15Off;
    double  rotv_idle, rotv_off, rotv_max, rotv_opt;
    // The three curves stay null until PTEngine_ReadCommon has succeeded; from then on dvaFree
    // deletes them.
    LinMap* TrqFull;
    LinMap* TrqDrag;
    LinMap* TrqOpt;
    double  I;
};

/* where the quantities point while no instance lives */
double DVATrqSpare, SherpaTrqSpare;

// Everything in which the two kinds differ. New, Delete and DeclQuants pass the matching record to
// the shared helpers, while Calc needs none because it reads only the instance.
struct tDVAKind {
    const char* kind;
    const char* quant;
    int         place;
    double*     spare;
};
const tDVAKind DVAKind{"DVA", "PT.Engine.DVA.Trq", DVA_VC, &DVATrqSpare};
const tDVAKind SherpaKind{"Sherpa", "PT.Engine.Sherpa.Trq", DVA_None, &SherpaTrqSpare};

void dvaDecl(const tDVAKind& k, double* addr)
{
    DDefDouble4(nullptr, k.quant, "Nm", addr, k.place);
}

// The quantity is bound to the spare variable before the instance is freed; otherwise the
// dictionary would keep an address inside deleted memory.
void dvaFree(const tDVAKind& k, tEngine_DVA* e)
{
    dvaDecl(k, k.spare);
    LinMap_Delete(e->TrqFull);
    LinMap_Delete(e->TrqDrag);
    LinMap_Delete(e->TrqOpt);
    delete e;
}

// Builds the instance in two stages: its own inertia and Kl15-off torque first, then the speeds
// and curves that the common reader has put into cfg. A null return leaves no instance behind.
void* dvaNew(const tDVAKind& k, tInfo* inf, tPTEngineCfgIF* cfg, const char* suffix)
{
    const std::string name = std::string("PowerTrain.Engine ") + k.kind;
    const std::string pre = prefix(suffix);
    auto* e = new (std::nothrow) tEngine_DVA{};
    if (!e) {
        LogErrF(EC_Init, "%s: Out of memory.", name.c_str());
        return nullptr;
    }
    e->I = readInertia(inf, pre + "I", 0.1);
    e->TrqKl15Off = readKl15Off(inf, pre + "TrqKl15Off", "has to");
    // On failure the curve pointers in e are still null, so dvaFree removes only the instance and
    // leaves whatever cfg holds alone.
    if (PTEngine_ReadCommon(inf, cfg, k.kind) < 0) {
        dvaFree(k, e);
        return nullptr;
    }
    e->rotv_off = cfg->rotv_off;
    e->rotv_max = cfg->rotv_max;
    e->rotv_idle = cfg->rotv_idle;
    e->rotv_opt = cfg->rotv_opt;
    e->TrqFull = cfg->TrqFull;
    e->TrqDrag = cfg->TrqDrag;
    e->TrqOpt = cfg->TrqOpt;
    /* the instance frees the curves now, not the engine class */
    cfg->OwnsMaps = 0;
    return e;
}

} // namespace

// Returns the address of the static record, so there is nothing to free. The defaults of 800 and
// 500 rpm become about 83.8 and 52.4 rad/s.
void* PTEngine_Dummy_New(tInfo* inf, tPTEngineCfgIF* cfg, const char*, const char* suffix)
{
    const std::string pre = prefix(suffix);
    EngDummy.rotv_idle = iGetDoubleDef(inf, (pre + "nIdle").c_str(), 800.0) * PT_RpmToRadS;
    EngDummy.rotv_off = iGetDoubleDef(inf, (pre + "rotvOff").c_str(), 500.0) * PT_RpmToRadS;
    cfg->rotv_idle = EngDummy.rotv_idle;
    cfg->rotv_off = EngDummy.rotv_off;
    return &EngDummy;
}

// Leaves the interface untouched: torque and inertia keep the values they had before the call.
int PTEngine_Dummy_Calc(void*, tPTEngineIF*, double)
{
    return 0;
}

// Reading goes on after most errors with a substitute value, so one start can report several
// problems. The error count at the end then decides whether the engine is accepted.
void* PTEngine_Linear_New(tInfo* inf, tPTEngineCfgIF* cfg, const char*, const char* suffix)
{
    const int err0 = PT_ErrCount();
    const std::string pre = prefix(suffix);
    tEngine_Linear& L = EngLinear;
    // The record is static and may hold the values of an earlier New, so it is cleared first.
    L = tEngine_Linear{};
    // An engine with a suffix inherits the inertia of the unsuffixed key when it has none of its
    // own; 0.1 applies only if both are absent.
    const double I0 = iGetDoubleDef(inf, "PowerTrain.Engine.I", 0.1);
    L.I = readInertia(inf, pre + "I", I0);
    L.PowerRatio = iGetDouble(inf, (pre + "PowerRatio").c_str());

    const std::string rangeKey = pre + "SpeedRange";
    double range[2] = {500.0, 7000.0};
    int rows = 0;
    // Three outcomes: one row of two numbers replaces the default range; another row count is an
    // error; a null table is an error only if the key exists, otherwise 500 to 7000 rpm stay.
    if (double* t = iGetTableDef(inf, rangeKey.c_str(), nullptr, 2, &rows)) {
        if (rows == 1) {
            range[0] = t[0];
            range[1] = t[1];
        } else {
            LogErrF(EC_Init, "Wrong number of elements or syntax error in '%s'", rangeKey.c_str());
        }
        // The table belongs to the caller and is freed here, after its numbers have been copied to
        // range.
        std::free(t);
    } else if (iKeyExists(inf, rangeKey.c_str())) {
        LogErrF(EC_Init, "Wrong number of elements or syntax error in '%s'", rangeKey.c_str());
    }
    L.rotv_min = range[0] * PT_RpmToRadS;
    L.rotv_max = range[1] * PT_RpmToRadS;
    // A lower bound of 0 is allowed. The strict order of the bounds keeps the divisor rotv_max -
    // rotv_min in Calc positive.
    if (!(L.rotv_min >= 0.0 && L.rotv_min < L.rotv_max))
        LogErrF(EC_Init, "Wrong SpeedRange boundary (rotv_Min=%5.1frpm, rotv_Max=%5.1frpm)", L.rotv_min * RadSToRpm,
                L.rotv_max * RadSToRpm);

    L.rotv_idle = iGetDoubleDef(inf, (pre + "nIdle").c_str(), 800.0) * PT_RpmToRadS;
    // The default is turned back into rpm because the key is read in rpm; the product then returns
    // to rad/s.
    L.rotv_off = iGetDoubleDef(inf, (pre + "rotvOff").c_str(), L.rotv_min * RadSToRpm) * PT_RpmToRadS;
    if (!(L.rotv_off > 0.0)) {
        // Also reached without the key when SpeedRange starts at 0, since the lower bound is the
        // default. The substitute equals 500 rpm.
        LogErrF(EC_Init, "No positive engine stalling velocity (%8.3frpm)", L.rotv_off * RadSToRpm);
        L.rotv_off = 52.3598775;
    }
    L.TrqKl15Off = readKl15Off(inf, pre + "TrqKl15Off", "has to");
    cfg->rotv_off = L.rotv_off;
    cfg->rotv_max = L.rotv_max;
    cfg->rotv_idle = L.rotv_idle;

    const std::string oriKey = pre + "Crankshaft.Orientation";
    const char* ori = iGetString(inf, oriKey.c_str());
    if (!ori)
        return nullptr;
    static const char* const Axes[3] = {"x-axis", "y-axis", "z-axis"};
    int col = -1;
    for (int k = 0; k < 3; k++)
        if (std::strcmp(ori, Axes[k]) == 0)
            col = k;
    // "y-axis" gives col 1, so the crank axis becomes the second column of the mounting rotation.
    // An unknown word leaves CrankAxis unwritten.
    if (col < 0) {
        LogErrF(EC_Init, "%s: %s is not a valid crankshaft orientation", pre.c_str(), ori);
    } else {
        double R[3][3];
        PT_MountRotation(cfg->Bdy.Angles, R);
        for (int k = 0; k < 3; k++)
            cfg->CrankAxis[k] = R[k][col];
    }
    if (PT_ReadBodyInto(inf, (pre + "Bdy").c_str(), &cfg->Bdy, 1) < 0)
        return nullptr;
    return PT_ErrCount() == err0 ? &EngLinear : nullptr;
}

// Computes the torque for the speed's absolute value first, then applies the sign and the
// standstill fade, so both directions of rotation share one characteristic.
int PTEngine_Linear_Calc(void* inst, tPTEngineIF* IF, double)
{
    const auto& L = *static_cast<const tEngine_Linear*>(inst);
    const double n = IF->rotv;
    const double an = std::fabs(n);
    double raw;
    if (!IF->Ignition) {
        raw = L.TrqKl15Off;
    } else if (IF->FuelLevel == 0.0 || IF->Load == 0.0) {
        // The drag line is 10 at rotv_min and falls to -90 both at standstill and at rotv_max.
        // With 500 to 7000 rpm it is -40 at 3750 rpm and crosses zero at 1150 rpm. With rotv_min 0
        // the first branch is never taken, so nothing is divided by zero.
        raw = an < L.rotv_min ? 10.0 - (100.0 / L.rotv_min) * (L.rotv_min - an)
                              : 10.0 - 100.0 * (an - L.rotv_min) / (L.rotv_max - L.rotv_min);
    } else {
        const double T = IF->Load * L.PowerRatio;
        // Below the range the torque runs from T down to -90 at standstill, where it meets the
        // drag line. T = 100 at half of rotv_min gives 100 - 0.5 * 190 = 5.
        if (an < L.rotv_min)
            raw = T + (an - L.rotv_min) * (90.0 + T) / L.rotv_min;
        else if (an > L.rotv_max)
            raw = T - (an - L.rotv_max) * T / 10.4719755;
        else
            raw = T;
    }
    // Flipping the sign keeps a braking torque directed against the rotation when the engine turns
    // backwards.
    if (n < 0.0)
        raw = -raw;
    IF->Trq = raw * Num_CosRamp(n, StandstillRamp);
    IF->Inert = L.I;
    return 0;
}

int PTEngine_Linear_ModelCheck(void* inst, tInfo*)
{
    return modelCheckReport("Linear", static_cast<tEngine_Linear*>(inst)->I);
}

void* PTEngine_DVA_New(tInfo* inf, tPTEngineCfgIF* cfg, const char*, const char* suffix)
{
    return dvaNew(DVAKind, inf, cfg, suffix);
}

void* PTEngine_Sherpa_New(tInfo* inf, tPTEngineCfgIF* cfg, const char*, const char* suffix)
{
    return dvaNew(SherpaKind, inf, cfg, suffix);
}

// Serves both outside-driven kinds. The ignition chooses between the written torque and the
// Kl15-off torque; load and fuel level have no influence.
int PTEngine_DVA_Calc(void* inst, tPTEngineIF* IF, double)
{
    const auto& e = *static_cast<const tEngine_DVA*>(inst);
    const double raw = IF->Ignition ? e.Trq : e.TrqKl15Off;
    IF->Trq = raw * (IF->rotv < 0.0 ? -1.0 : 1.0) * Num_CosRamp(IF->rotv, StandstillRamp);
    IF->Inert = e.I;
    return 0;
}

void PTEngine_DVA_Delete(void* inst)
{
    dvaFree(DVAKind, static_cast<tEngine_DVA*>(inst));
}

void PTEngine_Sherpa_Delete(void* inst)
{
    dvaFree(SherpaKind, static_cast<tEngine_DVA*>(inst));
}

// Moves the quantity from the spare variable to the live instance. Without an instance the binding
// stays as it is.
void PTEngine_DVA_DeclQuants(void* inst)
{
    if (inst)
        dvaDecl(DVAKind, &static_cast<tEngine_DVA*>(inst)->Trq);
}

void PTEngine_Sherpa_DeclQuants(void* inst)
{
    if (inst)
        dvaDecl(SherpaKind, &static_cast<tEngine_DVA*>(inst)->Trq);
}

int PTEngine_DVA_ModelCheck(void* inst, tInfo*)
{
    return modelCheckReport("DVA", static_cast<tEngine_DVA*>(inst)->I);
}

int PTEngine_Sherpa_ModelCheck(void* inst, tInfo*)
{
    return modelCheckReport("Sherpa", static_cast<tEngine_DVA*>(inst)->I);
}

void PTEngine_Dummy_Register(void)
{
    tModelClassDescr d = descr(&PTEngine_Dummy_New, &PTEngine_Dummy_Calc);
    Model_RegisterStd(ModelClass_PTEngine, "Dummy", &d);
}

void PTEngine_Linear_Register(void)
{
    tModelClassDescr d = descr(&PTEngine_Linear_New, &PTEngine_Linear_Calc);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTEngine_Linear_ModelCheck);
    Model_RegisterStd(ModelClass_PTEngine, "Linear", &d);
}

void PTEngine_DVA_Register(void)
{
    tModelClassDescr d = descr(&PTEngine_DVA_New, &PTEngine_DVA_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTEngine_DVA_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTEngine_DVA_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTEngine_DVA_ModelCheck);
    Model_RegisterUser(ModelClass_PTEngine, "DVA", &d);
}

// Shares Calc with DVA, but needs its own New, Delete and DeclQuants because these carry the kind
// record with the quantity name and spare address.
void PTEngine_Sherpa_Register(void)
{
    tModelClassDescr d = descr(&PTEngine_Sherpa_New, &PTEngine_DVA_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTEngine_Sherpa_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTEngine_Sherpa_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTEngine_Sherpa_ModelCheck);
    Model_RegisterUser(ModelClass_PTEngine, "Sherpa", &d);
}
