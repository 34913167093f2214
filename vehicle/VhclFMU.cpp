/*
 * FMU proxies of the aerodynamics class and of the external suspension forces with their four
 * component classes. The five suspension proxies share one adapter: they differ only in the
 * class number, the instance name and the interface record their variables point into.
 */
#include "vehicle/VhclFMU.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "params/FileIdent.h"
#include "vehicle/Car.h"
#include "vehicle/SuspExtFrcs.h"
#include "vehicle/Vehicle.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

/* The FMUs see the car's first four wheels only, whatever the vehicle has. */
constexpr int FMU_NWHEELS = 4;

// The text becomes the instance name and the prefix of the lookup error. Every class number not
// listed falls to the default, so a further suspension class needs its own case or its instances
// would be called "Aero".
const char* className(int cls)
{
    switch (cls) {
    case ModelClass_SuspEF_Spring: return "SuspExtFrcs.Spring";
    case ModelClass_SuspEF_Damper: return "SuspExtFrcs.Damper";
    case ModelClass_SuspEF_Buffer: return "SuspExtFrcs.Buffer";
    case ModelClass_SuspEF_Stabi:  return "SuspExtFrcs.Stabi";
    case ModelClass_SuspExtFrcs:   return "SuspExtFrcs";
    default:                       return "Aero";
    }
}

/* Steps 1 to 4 of every New: kind, catalogue entry, instance. */
tFMU_Inst* newInstance(tInfo* inf, int cls, const char* key, const char* instName)
{
    // A null kind ends creation without a message from this function; the callers pass the null on
    // as their own result.
    const char* kind = FileIdent_CheckModelclass(inf, cls, key, -1, -1, nullptr);
    if (!kind)
        return nullptr;
    // The catalogue is searched under the class number as well as the kind, so a failure here
    // means that the check above accepted a kind with no entry in that class.
    tFMU_Descr* entry = FMU_Find(cls, kind);
    if (!entry) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", instName, kind);
        return nullptr;
    }
    return FMU_New(entry, nullptr, instName, inf, SimCore.DeltaT);
}

/* ---- Aero ---- */

void* aeroNew(tInfo* inf, const char* key)
{
    return newInstance(inf, ModelClass_Aero, key, className(ModelClass_Aero));
}

// The interface record goes to FMU_Calc as the base for the byte offsets declared in
// Aero_FMU_Register, so it must be a tAeroIF. Any non-zero result is reduced to -1.
int aeroCalc(void* inst, void* IF, double dt)
{
    return FMU_Calc(static_cast<tFMU_Inst*>(inst), dt, IF) != 0 ? -1 : 0;
}

void aeroDelete(void* inst)
{
    FMU_Delete(static_cast<tFMU_Inst*>(inst));
}

/* ---- SuspExtFrcs and its components ---- */

template <int Cls>
void* suspNew(tInfo* inf, const tSuspExtFrcsCfg* cfg, const char* key)
{
    tFMU_Inst* inst = newInstance(inf, Cls, key, className(Cls));
    if (!inst)
        return nullptr;
    // The instance gets its own record because its parameters are bound by address, while cfg
    // belongs to the caller. It comes from calloc, so suspDelete has to release it with free.
    auto* rec = static_cast<tSuspExtFrcsCfg*>(std::calloc(1, sizeof(tSuspExtFrcsCfg)));
    if (!rec) {
        LogErrF(EC_Init, "SuspExtFrcs: Out of memory.");
        return inst;
    }
    FMU_SetUserData(inst, rec);
    // Without a configuration both parameters read 0. Only these two fields are copied; the rest
    // of the record stays zero.
    rec->VehicleClassId = cfg ? cfg->VehicleClassId : 0;
    // The name must match the one declared in registerSusp, which gives no address there because
    // the record exists only per instance.
    FMU_SetAddr(inst, "CfgIF.VehicleClassId", &rec->VehicleClassId);
    rec->nWheels = cfg ? cfg->nWheels : 0;
    FMU_SetAddr(inst, "CfgIF.nWheels", &rec->nWheels);
    return inst;
}

// One function serves all five classes because it never looks into IF: the offsets declared for
// the class decide whether it is read as a tSuspExtFrcsIF or a tSuspEFIF.
int suspCalc(void* inst, void* IF, double dt)
{
    /* The FMU first runs in the start phase of the run: set-up states leave the forces alone. */
    if (SimCore.State < SCState_StartSim)
        return 0;
    return FMU_Calc(static_cast<tFMU_Inst*>(inst), dt, IF) != 0 ? -1 : 0;
}

// The record is fetched and freed while the instance still exists, and the pointer is cleared
// before FMU_Delete so that no stale address remains attached. An instance without a record is
// fine, since free accepts null.
void suspDelete(void* inst)
{
    auto* fi = static_cast<tFMU_Inst*>(inst);
    std::free(FMU_GetUserData(fi));
    FMU_SetUserData(fi, nullptr);
    FMU_Delete(fi);
}

// New receives no class number, so the template builds it into a separate suspNew for each class;
// Calc and Delete are shared.
template <int Cls>
void registerSusp(void)
{
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &suspNew<Cls>);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &suspCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &suspDelete);
    FMU_Register_Proxy(Cls, &d);
    FMU_AddParam(Cls, "CfgIF.VehicleClassId", "", DDT_Int, nullptr, 0);
    FMU_AddParam(Cls, "CfgIF.nWheels", "", DDT_Int, nullptr, 0);
}

/* One element kind of the suspension: its variable stem and where its three arrays lie in the
 * interface record of a proxy. */
struct tSuspElem {
    const char* stem;   /* "Spring" gives "lSpring_FL", "vSpring_FL", "FrcSpring_FL" */
    // Byte offsets of the length, velocity and force arrays, each holding one double per wheel.
    size_t l, v, frc;
};

// The stems form the variable names and the offsets select the data, so both must describe the
// same element within a row.
constexpr tSuspElem ExtFrcsElems[] = {
    {"Spring", offsetof(tSuspExtFrcsIF, lSpring), offsetof(tSuspExtFrcsIF, vSpring), offsetof(tSuspExtFrcsIF, FrcSpring)},
    {"Damp", offsetof(tSuspExtFrcsIF, lDamp), offsetof(tSuspExtFrcsIF, vDamp), offsetof(tSuspExtFrcsIF, FrcDamp)},
    {"Buf", offsetof(tSuspExtFrcsIF, lBuf), offsetof(tSuspExtFrcsIF, vBuf), offsetof(tSuspExtFrcsIF, FrcBuf)},
    {"Stabi", offsetof(tSuspExtFrcsIF, lStabi), offsetof(tSuspExtFrcsIF, vStabi), offsetof(tSuspExtFrcsIF, FrcStabi)},
};

// With 8-byte doubles, wheel 2 of an array starting at offset 96 gives 96 + 8 * 2 = 112.
int wheelOffset(size_t base, int wheel)
{
    return static_cast<int>(base + sizeof(double) * static_cast<size_t>(wheel));
}

// Declares two variables for one wheel of one element, a length in m and a velocity in m/s. The
// wheel suffix is always taken from vehicle class 1, whichever vehicle is loaded later.
void declareInputs(int cls, const tSuspElem& e, int wheel)
{
    const char* w = Vehicle_WheelNameByClass(1, wheel);
    char name[64];
    std::snprintf(name, sizeof name, "l%s_%s", e.stem, w);
    FMU_AddInput(cls, name, "m", DDT_Double, nullptr, wheelOffset(e.l, wheel));
    std::snprintf(name, sizeof name, "v%s_%s", e.stem, w);
    FMU_AddInput(cls, name, "m/s", DDT_Double, nullptr, wheelOffset(e.v, wheel));
}

// The suffix comes from the same call as in declareInputs, so a force and its inputs end alike for
// the same wheel.
void declareOutput(int cls, const tSuspElem& e, int wheel)
{
    char name[64];
    std::snprintf(name, sizeof name, "Frc%s_%s", e.stem, Vehicle_WheelNameByClass(1, wheel));
    FMU_AddOutput(cls, name, "N", DDT_Double, nullptr, wheelOffset(e.frc, wheel));
}

/* A component class: its element's inputs and output in a tSuspEFIF. */
template <int Cls>
void registerComponent(const char* stem)
{
    registerSusp<Cls>();
    // A component's record has just one l, v and Frc array, so the offsets are the same for all
    // four components and the stem only shapes the names.
    const tSuspElem e {stem, offsetof(tSuspEFIF, l), offsetof(tSuspEFIF, v), offsetof(tSuspEFIF, Frc)};
    // All inputs are declared before the first output, which gives eight inputs followed by four
    // outputs.
    for (int i = 0; i < FMU_NWHEELS; i++)
        declareInputs(Cls, e, i);
    for (int i = 0; i < FMU_NWHEELS; i++)
        declareOutput(Cls, e, i);
}

}  // namespace

// Declares four scalar inputs and nine outputs as offsets into tAeroIF. Vectors are split into
// components: Frc_1.z lies two doubles after the start of Frc_1, which is 16 bytes with 8-byte
// doubles.
void Aero_FMU_Register(void)
{
    constexpr int C = ModelClass_Aero;
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &aeroNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &aeroCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &aeroDelete);
    FMU_Register_Proxy(C, &d);
    static const char* const xyz[] = {"x", "y", "z"};
    char name[32];
    for (int i = 0; i < 3; i++) {
        std::snprintf(name, sizeof name, "ApproachVel_1.%s", xyz[i]);
        FMU_AddInput(C, name, "m/s", DDT_Double, nullptr, (int)(offsetof(tAeroIF, ApproachVel_1) + i * sizeof(double)));
    }
    FMU_AddInput(C, "tau_1", "rad", DDT_Double, nullptr, (int)offsetof(tAeroIF, tau_1));
    const struct { const char* name; const char* unit; size_t off; } outs[] = {
        {"PoA_1", "m", offsetof(tAeroIF, PoA_1)},
        {"Frc_1", "N", offsetof(tAeroIF, Frc_1)},
        {"Trq_1", "Nm", offsetof(tAeroIF, Trq_1)},
    };
    for (const auto& o : outs)
        for (int i = 0; i < 3; i++) {
            std::snprintf(name, sizeof name, "%s.%s", o.name, xyz[i]);
            FMU_AddOutput(C, name, o.unit, DDT_Double, nullptr, (int)(o.off + i * sizeof(double)));
        }
}

// The wheel is the outer loop, so the four elements of one wheel are declared together before the
// next wheel follows. This makes 32 inputs, then 16 outputs.
void SuspExtFrcs_FMU_Register(void)
{
    constexpr int C = ModelClass_SuspExtFrcs;
    registerSusp<C>();
    for (int i = 0; i < FMU_NWHEELS; i++)
        for (const tSuspElem& e : ExtFrcsElems)
            declareInputs(C, e, i);
    for (int i = 0; i < FMU_NWHEELS; i++)
        for (const tSuspElem& e : ExtFrcsElems)
            declareOutput(C, e, i);
}

void SuspEF_Spring_FMU_Register(void)
{
    registerComponent<ModelClass_SuspEF_Spring>("Spring");
}

void SuspEF_Damper_FMU_Register(void)
{
    // The stem is "Damp", not the "Damper" of the class name, so the variables are named as in the
    // combined class, for example lDamp and FrcDamp with the wheel suffix. The buffer's "Buf"
    // follows the same rule.
    registerComponent<ModelClass_SuspEF_Damper>("Damp");
}

void SuspEF_Buffer_FMU_Register(void)
{
    registerComponent<ModelClass_SuspEF_Buffer>("Buf");
}

void SuspEF_Stabi_FMU_Register(void)
{
    registerComponent<ModelClass_SuspEF_Stabi>("Stabi");
}
