/*
 * FMU proxies of the tire class and of the contact-point modifier class.
 */
#include "tire/TireFMU.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

/* The configuration record of a contact-point FMU. */
struct tTireCPModFMUCfg {
    int32_t TireNo;
    int32_t Side;
    int32_t Twin;
};

// instName serves only the error message; the search itself goes by class and kind. Callers get
// null when there is no such FMU and stop before they create an instance.
tFMU_Descr* findEntry(int cls, const char* kind, const char* instName)
{
    tFMU_Descr* entry = FMU_Find(cls, kind);
    if (!entry)
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", instName, kind);
    return entry;
}

// Points the instance's three configuration variables at the caller's integers. The FMU library is
// given addresses, so these must lie in heap memory tied to the instance, not on the stack. The
// names must match those in declareCfg.
void bindCfg(tFMU_Inst* inst, int32_t* tireNo, int32_t* side, int32_t* twin)
{
    FMU_SetAddr(inst, "CfgIF.TireNo", tireNo);
    FMU_SetAddr(inst, "CfgIF.Side", side);
    FMU_SetAddr(inst, "CfgIF.Twin", twin);
}

// Declares the three parameters for the class as a whole, with no address, because each instance
// has its own storage; bindCfg supplies that in tireNew and cpModNew.
void declareCfg(int cls)
{
    FMU_AddParam(cls, "CfgIF.TireNo", "", DDT_Int, nullptr, 0);
    FMU_AddParam(cls, "CfgIF.Side", "", DDT_Int, nullptr, 0);
    FMU_AddParam(cls, "CfgIF.Twin", "", DDT_Int, nullptr, 0);
}

/* What the common data's reading may have set up besides plain values. */
void freeCommon(tTireCommon* tc)
{
    TireCPMod_Delete(tc->CPMod);
    tc->CPMod = nullptr;
    TireCommon_FreeRoad(tc);
}

/* ---- Tire ---- */

void* tireNew(tInfo* inf, const char* /*dir*/, int tireNo, int side, int twin)
{
    // The longest possible name, "Tire." with an 11-character 32-bit number and the terminator,
    // takes 17 bytes.
    char instName[32];
    std::snprintf(instName, sizeof instName, "Tire.%i", tireNo);
    const char* kind = FileIdent_CheckVariant(inf, "Tire", 0, 1, nullptr);
    if (!kind)
        return nullptr;
    tFMU_Descr* entry = findEntry(ModelClass_Tire, kind, instName);
    if (!entry)
        return nullptr;
    // Zeroed memory leaves Inst null until FMU_New succeeds. It comes from calloc, so tireDelete
    // releases it with free.
    auto* T = static_cast<tTireFMU*>(std::calloc(1, sizeof(tTireFMU)));
    if (!T) {
        LogErrF(EC_Init, "%s: Out of memory.", instName);
        return nullptr;
    }
    TireCommon_Init(&T->Common);
    // The FMU is instantiated only once the common data has been read. If either step fails there
    // is no FMU instance to delete, so the common data's resources and the record are all that
    // must go.
    if (TireCommon_Read(&T->Common, inf, tireNo, side, twin) != 0
        || !(T->Inst = FMU_New(entry, nullptr, instName, inf, SimCore.DeltaT))) {
        freeCommon(&T->Common);
        std::free(T);
        return nullptr;
    }
    // Comes from the FMU's own parameter file, not from the tire's data set inf: it is a property
    // of the model, the same for every tire that uses it.
    T->ConsidersCalcMode = iGetBoolDef(FMU_GetParamFile(entry), "Tire.ConsidersCalcMode", 0);
    T->TireNo = tireNo;
    T->Side = side;
    T->Twin = twin;
    bindCfg(T->Inst, &T->TireNo, &T->Side, &T->Twin);
    return T;
}

int tireCalc(void* inst, void* vIF, double dt)
{
    auto* T = static_cast<tTireFMU*>(inst);
    auto* IF = static_cast<tTireIF*>(vIF);
    // With ConsidersCalcMode 0, any mode but TireCalcSim skips the FMU and falls through to the
    // substitutes; with 1 the FMU is stepped in all modes. Any nonzero FMU result becomes -1.
    if (T->ConsidersCalcMode || IF->TireCalcMode == TireCalcSim)
        return FMU_Calc(T->Inst, dt, IF) != 0 ? -1 : 0;
    /* Set-up modes: free rolling at the tire radius; the road contact's Frc_W.z stands. */
    const double r = T->Common.KinRollRadius;
    IF->Slp = IF->Alpha = IF->TurnSlp = 0;
    IF->rBelt_eff = r;
    IF->Frc_W[0] = IF->Frc_W[1] = 0;
    IF->Trq_W[0] = IF->Trq_W[1] = IF->Trq_W[2] = 0;
    // The belt moves as fast as the rim turns it, in keeping with zero slip: r = 0.3 m at 10 rad/s
    // gives 3 m/s.
    IF->vBelt = r * IF->Rim_rotv;
    return 0;
}

void tireDelete(void* inst)
{
    auto* T = static_cast<tTireFMU*>(inst);
    if (!T)
        return;
    // The instance goes first: its pointer is stored in T, and its configuration variables are
    // bound to fields of T.
    FMU_Delete(T->Inst);
    std::free(T);
}

/* ---- TireCPMod ---- */

void* cpModNew(tInfo* inf, int tireNo, int side, int twin)
{
    const char* instName = "TireCPMod";
    const char* kind = FileIdent_CheckModelclass(inf, ModelClass_TireCPMod, "TireCPMod", -1, -1, nullptr);
    if (!kind)
        return nullptr;
    tFMU_Descr* entry = findEntry(ModelClass_TireCPMod, kind, instName);
    // A failed lookup and a failed instantiation both end in a null fi, so one test covers them.
    tFMU_Inst* fi = entry ? FMU_New(entry, nullptr, instName, inf, SimCore.DeltaT) : nullptr;
    if (!fi)
        return nullptr;
    // The handle returned to the class is the FMU instance itself, not a wrapper as for the tire,
    // so the bound values need a record of their own.
    auto* cfg = static_cast<tTireCPModFMUCfg*>(std::calloc(1, sizeof(tTireCPModFMUCfg)));
    if (!cfg) {
        LogErrF(EC_Init, "TireCPMod: Out of memory.");
        return fi;
    }
    // The instance's user data is the only link to the record; cpModDelete finds it there.
    FMU_SetUserData(fi, cfg);
    cfg->TireNo = tireNo;
    cfg->Side = side;
    cfg->Twin = twin;
    bindCfg(fi, &cfg->TireNo, &cfg->Side, &cfg->Twin);
    return fi;
}

int cpModCalc(void* inst, void* IF, double dt)
{
    return FMU_Calc(static_cast<tFMU_Inst*>(inst), dt, IF) != 0 ? -1 : 0;
}

void cpModDelete(void* inst)
{
    auto* fi = static_cast<tFMU_Inst*>(inst);
    // Has to be fetched while fi still exists. Without a record the pointer is null, which free
    // accepts.
    std::free(FMU_GetUserData(fi));
    FMU_SetUserData(fi, nullptr);
    FMU_Delete(fi);
}

// Byte offset of component i of a double vector: a field at 40 has its component 2 at 40 + 8 * 2 =
// 56.
int vecAt(size_t field, int i)
{
    return static_cast<int>(field + sizeof(double) * static_cast<size_t>(i));
}

/* Three components "<stem>.x" ... (or with the given endings) of a vector field. */
void declareVec(int cls, int flags, const char* stem, const char* unit, size_t field, const char* const ends[3])
{
    char name[64];
    for (int i = 0; i < 3; i++) {
        // "Trq_W" with RXYZ gives Trq_W.rx, Trq_W.ry and Trq_W.rz. A name beyond 63 characters
        // would be cut off.
        std::snprintf(name, sizeof name, "%s.%s", stem, ends[i]);
        // The flags are tested as bits, so passing both would declare each component twice, as
        // input and as output, at the same offset.
        if (flags & FMU_IFVAR_IN)
            FMU_AddInput(cls, name, unit, DDT_Double, nullptr, vecAt(field, i));
        if (flags & FMU_IFVAR_OUT)
            FMU_AddOutput(cls, name, unit, DDT_Double, nullptr, vecAt(field, i));
    }
}

constexpr const char* XYZ[3] = {"x", "y", "z"};
constexpr const char* RXYZ[3] = {"rx", "ry", "rz"};

}  // namespace

void Tire_FMU_Register(void)
{
    constexpr int C = ModelClass_Tire;
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &tireNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &tireCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &tireDelete);
    FMU_Register_Proxy(C, &d);
    declareCfg(C);

    // Offsets count from the start of tTireIF, the record tireCalc hands to FMU_Calc; unit and
    // data type must fit the field.
    FMU_AddInput(C, "TireCalcMode", "", DDT_UInt, nullptr, (int)offsetof(tTireIF, TireCalcMode));
    declareVec(C, FMU_IFVAR_IN, "P_v0_W", "m/s", offsetof(tTireIF, P_v0_W), XYZ);
    FMU_AddInput(C, "Rim_rot", "rad", DDT_Double, nullptr, (int)offsetof(tTireIF, Rim_rot));
    FMU_AddInput(C, "Rim_rotv", "rad/s", DDT_Double, nullptr, (int)offsetof(tTireIF, Rim_rotv));
    FMU_AddInput(C, "Rim_turnv", "rad/s", DDT_Double, nullptr, (int)offsetof(tTireIF, Rim_turnv));
    FMU_AddInput(C, "InclinAngle", "rad", DDT_Double, nullptr, (int)offsetof(tTireIF, InclinAngle));
    FMU_AddInput(C, "muRoad", "", DDT_Double, nullptr, (int)offsetof(tTireIF, muRoad));
    // Forces and torques are declared here as inputs and below as outputs on the same fields, so
    // the FMU can read what they hold before its step, such as the road contact's vertical force.
    declareVec(C, FMU_IFVAR_IN, "Frc_W", "N", offsetof(tTireIF, Frc_W), XYZ);
    declareVec(C, FMU_IFVAR_IN, "Trq_W", "Nm", offsetof(tTireIF, Trq_W), RXYZ);

    FMU_AddOutput(C, "Slp", "", DDT_Double, nullptr, (int)offsetof(tTireIF, Slp));
    FMU_AddOutput(C, "Alpha", "rad", DDT_Double, nullptr, (int)offsetof(tTireIF, Alpha));
    FMU_AddOutput(C, "TurnSlp", "1/m", DDT_Double, nullptr, (int)offsetof(tTireIF, TurnSlp));
    FMU_AddOutput(C, "rBelt_eff", "m", DDT_Double, nullptr, (int)offsetof(tTireIF, rBelt_eff));
    FMU_AddOutput(C, "vBelt", "m/s", DDT_Double, nullptr, (int)offsetof(tTireIF, vBelt));
    declareVec(C, FMU_IFVAR_OUT, "Frc_W", "N", offsetof(tTireIF, Frc_W), XYZ);
    declareVec(C, FMU_IFVAR_OUT, "Trq_W", "Nm", offsetof(tTireIF, Trq_W), RXYZ);

    // The key must be spelled as in tireNew, which reads it.
    FMU_AddConfigStr(C, "Tire.ConsidersCalcMode", "Determines, whether this model fully considers the tire calc mode",
                     "input signal. If not, for all calc modes except 6=TireCalcSim the",
                     "tire model will not be invoked and substitute values are provided.",
                     "Optional parameter, default is 0 (no)", nullptr);
}

void TireCPMod_FMU_Register(void)
{
    constexpr int C = ModelClass_TireCPMod;
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &cpModNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &cpModCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &cpModDelete);
    FMU_Register_Proxy(C, &d);
    declareCfg(C);
    /* the FMU may change every value it is given */
    for (int flags : {FMU_IFVAR_IN, FMU_IFVAR_OUT}) {
        declareVec(C, flags, "CP_0", "m", offsetof(tTireCPModIF, CP_0), XYZ);
        declareVec(C, flags, "CP_Vel_0", "m/s", offsetof(tTireCPModIF, CP_Vel_0), XYZ);
        declareVec(C, flags, "Nev_0", "", offsetof(tTireCPModIF, Nev_0), XYZ);
        // Both functions take the same arguments, so one pointer serves either direction. Each
        // pass declares 11 values, three vectors of three and two scalars, at the same offsets as
        // the other pass.
        auto add = flags == FMU_IFVAR_IN ? &FMU_AddInput : &FMU_AddOutput;
        add(C, "Fric", "", DDT_Double, nullptr, (int)offsetof(tTireCPModIF, Fric));
        add(C, "onRoad", "", DDT_Int, nullptr, (int)offsetof(tTireCPModIF, onRoad));
    }
}
