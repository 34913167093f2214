/*
 * The model-class registry (see base/Model.h).
 *
 * Entries are kept in registration order and searched backwards, so the latest registration of a
 * name wins a lookup that any version satisfies. Each entry is allocated on its own: lookups hand
 * out pointers to the entry's descriptor copy, which must survive later registrations.
 */
#include "base/Model.h"

#include "base/Log.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct ModelEntry {
    int              Class;
    std::string      Name;
    int              Flags;
    tModelClassDescr Descr;
};

struct ModelRegistry {
    std::vector<std::unique_ptr<ModelEntry>> Entries;
    tModelFMULookupFunc FMULookup = nullptr;
    void (*FMUInit)(void) = nullptr;
    void (*FMUCleanup)(void) = nullptr;
};

ModelRegistry modelReg;

constexpr std::array<const char*, ModelClass_Last + 1> classNames = [] {
    std::array<const char*, ModelClass_Last + 1> n{};
    n[ModelClass_Environment] = "Environment";
    n[ModelClass_PTEngineCU] = "PTEngineCU";
    n[ModelClass_PTEngine] = "PTEngine";
    n[ModelClass_PTMotorCU] = "PTMotorCU";
    n[ModelClass_PTMotor] = "PTMotor";
    n[ModelClass_PTTransmCU] = "PTTransmCU";
    n[ModelClass_PTClutch] = "PTClutch";
    n[ModelClass_PTGearBox] = "PTGearBox";
    n[ModelClass_PTDriveLine] = "PTDriveLine";
    n[ModelClass_PTDriveLineXWD] = "PTDriveLineXWD";
    n[ModelClass_PowerTrain] = "PowerTrain";
    n[ModelClass_PowerTrainXWD] = "PowerTrainXWD";
    n[ModelClass_PTControl] = "PTControl";
    n[ModelClass_PTControlOSM] = "PTControlOSM";
    n[ModelClass_PTGenCoupling] = "PTGenCoupling";
    n[ModelClass_PTBatteryCU] = "PTBatteryCU";
    n[ModelClass_PTBattery] = "PTBattery";
    n[ModelClass_PTPowerSupply] = "PTPowerSupply";
    n[ModelClass_Steering] = "Steering";
    n[ModelClass_Tire] = "Tire";
    n[ModelClass_TireCPMod] = "TireCPMod";
    n[ModelClass_Aero] = "Aero";
    n[ModelClass_SuspExtFrcs] = "SuspExtFrcs";
    n[ModelClass_SuspEF_Spring] = "SuspEF_Spring";
    n[ModelClass_SuspEF_Damper] = "SuspEF_Damper";
    n[ModelClass_SuspEF_Buffer] = "SuspEF_Buffer";
    n[ModelClass_SuspEF_Stabi] = "SuspEF_Stabi";
    n[ModelClass_VehicleControl] = "VehicleControl";
    n[ModelClass_VhclOperator] = "VhclOperator";
    n[ModelClass_UserDriver] = "UserDriver";
    n[ModelClass_TrfFollow] = "TrfFollow";
    n[ModelClass_GenericPlugin] = "GenericPlugin";
    n[ModelClass_PTCruiseIF] = "PTCruiseIF";
    n[ModelClass_Brake] = "Brake";
    n[ModelClass_HydBrakeSystem] = "HydBrakeSystem";
    n[ModelClass_HydBrakeControl] = "HydBrakeControl";
    n[ModelClass_AirBrakeControl] = "AirBrakeControl";
    n[ModelClass_SuspKnC] = "SuspKnC";
    n[ModelClass_SuspKnC_Kin] = "SuspKnC_Kin";
    n[ModelClass_SuspKnC_Com] = "SuspKnC_Com";
    n[ModelClass_Vehicle] = "Vehicle";
    return n;
}();

bool validClass(int cls)
{
    return cls >= ModelClass_First && cls <= ModelClass_Last;
}

bool versionMatches(const tModelClassDescr& d, int version)
{
    return version == 0 || (d.CompatVersion <= version && version <= d.Version);
}

const ModelEntry* findEntry(int cls, std::string_view name, int version)
{
    for (auto it = modelReg.Entries.rbegin(); it != modelReg.Entries.rend(); ++it) {
        const ModelEntry& e = **it;
        if (e.Class == cls && e.Name == name && versionMatches(e.Descr, version))
            return &e;
    }
    return nullptr;
}

} // namespace

/* ---------------- Registration ---------------- */

int Model_Register(int cls, const char* name, const tModelClassDescr* descr, int flags)
{
    if (!validClass(cls)) {
        LogErrF(EC_Init, "Model_Register(): Unsupported model class '%s'/%u for model '%s'",
                ModelClass_Name(cls), (unsigned)cls, name);
        return -2;
    }

    tModelClassDescr d = *descr;
    if (d.Version <= 0)
        d.Version = 1;
    if (d.CompatVersion <= 0)
        d.CompatVersion = d.Version;

    for (const auto& e : modelReg.Entries) {
        if (e->Class != cls || e->Name != name)
            continue;
        if (d.CompatVersion <= e->Descr.Version && e->Descr.CompatVersion <= d.Version) {
            LogErrF(EC_Init,
                    "Model_Register(): %s model '%s' already registered, tried to register "
                    "version %d/%d, found %d/%d",
                    ModelClass_Name(cls), name, d.Version, d.CompatVersion, e->Descr.Version,
                    e->Descr.CompatVersion);
            return -4;
        }
    }

    modelReg.Entries.push_back(std::make_unique<ModelEntry>(ModelEntry{cls, name, flags, d}));

    /* The kind declares its class-wide quantities once, before any instance exists. */
    if (auto declQuants = Model_DeclQuantsFunc(&d))
        declQuants(nullptr);
    return 0;
}

int Model_RegisterStd(int cls, const char* name, const tModelClassDescr* descr)
{
    return Model_Register(cls, name, descr, MODEL_FLAG_STD);
}

int Model_RegisterStdAnyVer(int cls, const char* name, const tModelClassDescr* descr)
{
    return Model_Register(cls, name, descr, MODEL_FLAG_STD | MODEL_FLAG_ANYVER);
}

int Model_RegisterUser(int cls, const char* name, const tModelClassDescr* descr)
{
    return Model_Register(cls, name, descr, 0);
}

/* ---------------- Lookup ---------------- */

const tModelClassDescr* Model_LookupFlags(int cls, const char* value, int* flags)
{
    if (!validClass(cls) || value == nullptr)
        return nullptr;

    char kind[128];
    int version = 0;
    if (std::sscanf(value, "%127s %d", kind, &version) < 1)
        return nullptr;

    if (const ModelEntry* e = findEntry(cls, kind, version)) {
        if (flags)
            *flags = e->Flags;
        return &e->Descr;
    }

    /* The version of the value plays no part for an FMU. */
    const tModelClassDescr* fmu = modelReg.FMULookup ? modelReg.FMULookup(cls, kind) : nullptr;
    if (fmu && flags)
        *flags = 0;
    return fmu;
}

const tModelClassDescr* Model_Lookup(int cls, const char* value)
{
    return Model_LookupFlags(cls, value, nullptr);
}

void Model_SetFMULookup(tModelFMULookupFunc fn)
{
    modelReg.FMULookup = fn;
}

void Model_SetFMUInitCleanup(void (*init)(void), void (*cleanup)(void))
{
    modelReg.FMUInit = init;
    modelReg.FMUCleanup = cleanup;
}

/* ---------------- Class names ---------------- */

const char* ModelClass_Name(int cls)
{
    if (validClass(cls) && classNames[cls])
        return classNames[cls];
    thread_local char buf[32];
    std::snprintf(buf, sizeof buf, "ModelClass_%u", (unsigned)cls);
    return buf;
}

int ModelClass_FromName(const char* name)
{
    if (name == nullptr)
        return 0;
    for (int cls = ModelClass_First; cls <= ModelClass_Last; cls++)
        if (classNames[cls] && std::strcmp(classNames[cls], name) == 0)
            return cls;
    return 0;
}

int ParamsChanged_IgnoreCheck(void*)
{
    return 0;
}

/* ---------------- Phases ---------------- */

void Model_Init(void)
{
    modelReg.Entries.clear();
    if (modelReg.FMUInit)
        modelReg.FMUInit();
}

void Model_Cleanup(void)
{
    if (modelReg.FMUCleanup)
        modelReg.FMUCleanup();
    modelReg.Entries.clear();
    modelReg.Entries.shrink_to_fit();
}
