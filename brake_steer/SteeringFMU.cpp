/*
 * FMU proxy of the steering class: a steering kind that no compiled code provides may be an FMU.
 * The FMU's own parameter file says which inputs it supports and prefers ("Steering.SInputKind",
 * "Steering.PrefByDriver"); New reads them into the class's configuration before the instance
 * is made, so the driver learns how to steer it.
 *
 * Threads: registration once in the main thread at program start (Steering_Init); New and
 * Delete in the test-run start and end threads, Calc in the simulation thread. No locks.
 */
#include "brake_steer/Steering.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "params/FileIdent.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int C = ModelClass_Steering;

void* steerNew(tInfo* inf, tSteeringCfgIF* cfg, const char* key)
{
    const char* instName = "Steering";
    const char* kind = FileIdent_CheckModelclass(inf, C, key, -1, -1, nullptr);
    if (!kind || !cfg)
        return nullptr;
    tFMU_Descr* entry = FMU_Find(C, kind);
    if (!entry) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", instName, kind);
        return nullptr;
    }
    if (Steering_ReadCfgIF(FMU_GetParamFile(entry), cfg, FMU_GetName(entry)) != 0)
        return nullptr;
    tFMU_Inst* fi = FMU_New(entry, nullptr, instName, inf, SimCore.DeltaT);
    if (!fi)
        return nullptr;
    auto* rec = static_cast<tSteeringCfgIF*>(std::calloc(1, sizeof(tSteeringCfgIF)));
    if (!rec) {
        LogErrF(EC_Init, "Steering: Out of memory.");
        return fi;
    }
    FMU_SetUserData(fi, rec);
    rec->Ang = cfg->Ang;
    FMU_SetAddr(fi, "CfgIF.Ang", &rec->Ang);
    rec->PosSign = cfg->PosSign;
    FMU_SetAddr(fi, "CfgIF.PosSign", &rec->PosSign);
    rec->SInputKind = cfg->SInputKind;
    FMU_SetAddr(fi, "CfgIF.SInputKind", &rec->SInputKind);
    rec->PrefByDriver = cfg->PrefByDriver;
    FMU_SetAddr(fi, "CfgIF.PrefByDriver", &rec->PrefByDriver);
    return fi;
}

int steerCalc(void* inst, tSteeringIF* IF, double dt)
{
    return FMU_Calc(static_cast<tFMU_Inst*>(inst), dt, IF) != 0 ? -1 : 0;
}

void steerDelete(void* inst)
{
    auto* fi = static_cast<tFMU_Inst*>(inst);
    std::free(FMU_GetUserData(fi));
    FMU_SetUserData(fi, nullptr);
    FMU_Delete(fi);
}

struct tSteerVar {
    const char* name;
    const char* unit;
    unsigned type;
    size_t off;
};

#define STEER_VAR(name, unit, field) {name, unit, DDT_Double, offsetof(tSteeringIF, field)}

constexpr tSteerVar Inputs[] = {
    {"SteerBy", "", DDT_Int, offsetof(tSteeringIF, SteerBy)},
    STEER_VAR("WhlAng", "rad", WhlAng),
    STEER_VAR("WhlAngVel", "rad/s", WhlAngVel),
    STEER_VAR("WhlAngAcc", "rad/s^2", WhlAngAcc),
    STEER_VAR("WhlTrq", "Nm", WhlTrq),
    STEER_VAR("AssistFrc", "N", AssistFrc),
    STEER_VAR("AssistTrqCol", "Nm", AssistTrqCol),
    STEER_VAR("AssistTrqPin", "Nm", AssistTrqPin),
    STEER_VAR("AssistFrc_Ext", "N", AssistFrc_Ext),
    STEER_VAR("AssistTrqCol_Ext", "Nm", AssistTrqCol_Ext),
    STEER_VAR("AssistTrqPin_Ext", "Nm", AssistTrqPin_Ext),
    STEER_VAR("L.Frc", "N", L.Frc),
    STEER_VAR("L.Inert", "kg", L.Inert),
    STEER_VAR("R.Frc", "N", R.Frc),
    STEER_VAR("R.Inert", "kg", R.Inert),
};

constexpr tSteerVar Outputs[] = {
    STEER_VAR("WhlAng", "rad", WhlAng),
    STEER_VAR("WhlAngVel", "rad/s", WhlAngVel),
    STEER_VAR("WhlAngAcc", "rad/s^2", WhlAngAcc),
    STEER_VAR("WhlTrq", "Nm", WhlTrq),
    STEER_VAR("WhlTrqStatic", "Nm", WhlTrqStatic),
    STEER_VAR("AssistFrc", "N", AssistFrc),
    STEER_VAR("AssistTrqCol", "Nm", AssistTrqCol),
    STEER_VAR("AssistTrqPin", "Nm", AssistTrqPin),
    STEER_VAR("L.q", "m", L.q),
    STEER_VAR("L.qp", "m/s", L.qp),
    STEER_VAR("L.qpp", "m/s^2", L.qpp),
    STEER_VAR("L.iSteer2q", "", L.iSteer2q),
    STEER_VAR("R.q", "m", R.q),
    STEER_VAR("R.qp", "m/s", R.qp),
    STEER_VAR("R.qpp", "m/s^2", R.qpp),
    STEER_VAR("R.iSteer2q", "", R.iSteer2q),
};

#undef STEER_VAR

}  // namespace

void Steering_FMU_Register(void)
{
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &steerNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &steerCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &steerDelete);
    FMU_Register_Proxy(C, &d);
    FMU_AddParam(C, "CfgIF.Ang", "rad", DDT_Double, nullptr, 0);
    FMU_AddParam(C, "CfgIF.PosSign", "", DDT_Double, nullptr, 0);
    FMU_AddParam(C, "CfgIF.SInputKind", "", DDT_Int, nullptr, 0);
    FMU_AddParam(C, "CfgIF.PrefByDriver", "", DDT_Int, nullptr, 0);
    for (const tSteerVar& v : Inputs)
        FMU_AddInput(C, v.name, v.unit, v.type, nullptr, (int)v.off);
    for (const tSteerVar& v : Outputs)
        FMU_AddOutput(C, v.name, v.unit, v.type, nullptr, (int)v.off);
    FMU_AddConfigStr(C, "Steering.SInputKind", "Optional. Specifies the supported input kind",
                     "by the user steering model.", "Following kinds are supported: Angle, Torque,",
                     "AngleAndTorque", nullptr);
    FMU_AddConfigStr(C, "Steering.PrefByDriver", "Optional. Specifies the preferred input kind",
                     "by the driver model.", "Following kinds are supported: Angle, Torque", nullptr);
}
