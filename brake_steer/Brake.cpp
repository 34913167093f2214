/*
 * The brake class: creates the data set's brake kind at each test-run start, fills the
 * interface inputs each cycle, runs the kind and hands wheel torques, regenerative targets and
 * drive-source targets to the vehicle.
 *
 * State: Brake (public) and brake (private). After Brake_Init and after every Delete the
 * interface holds its defaults: zero, with every drive-source target Brake_NoRequest.
 */
#include "brake_steer/Brake.h"
#include "brake_steer/BrakeFMU.h"
#include "brake_steer/BrakeKinds.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "records/VehicleRecord.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

tBrakeIF Brake{};
int32_t BrakeDisabled = 1;

namespace {

struct tBrakePriv {
    tModelClassDescr Descr;                  /* slots 1-4 of the kind; cleared at Delete */
    tBrakeCfgIF Cfg;
    void* instance;
    tDDictEntry* DriveSrcQuant[BRAKE_NWHEELS];
    double Amplify[BRAKE_NWHEELS];           /* per-wheel factor on the total torque */
};

tBrakePriv brake{};

/* The part of tBrakeIF an outside brake model sees, and the control record's defaults. */
struct tBrakeDefaults {
    tBrakeIF Head;
    tHydBrakeControlIF HydCtrl;
};
tBrakeDefaults defaults{};

void copyDefaults(tBrakeIF& b)
{
    /* The first ten fields: up to and including Trq_DriveSrc_trg. */
    std::memcpy(&b, &defaults.Head, offsetof(tBrakeIF, Trq_tot));
    b.HydCtrl = defaults.HydCtrl;
    std::memset(b.Trq_tot, 0, sizeof b.Trq_tot);
    std::memset(b.Trq_ext, 0, sizeof b.Trq_ext);
    b.HydSys = tHydBrakeSystemIF{};
}

int wheelCount(void)
{
    int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > BRAKE_NWHEELS ? BRAKE_NWHEELS : n;
}

void declWheelQuants(int nWheels)
{
    DDefDouble4(nullptr, "Brake.Pedal", "", &Brake.Pedal, DVA_None);
    DDefDouble4(nullptr, "Brake.Park", "", &Brake.Park, DVA_None);
    tDDictPrefix* pfx = DDictPrefixNew("Brake.");
    char name[64];
    for (int i = 0; i < BRAKE_NWHEELS; i++)
        brake.DriveSrcQuant[i] = nullptr;
    for (int i = 0; i < nWheels; i++) {
        const std::string w = Vehicle_WheelName(i);
        DDefDouble4(pfx, ("Trq_WB_" + w).c_str(), "Nm", &Brake.Trq_WB[i], DVA_None);
        DDefDouble4(pfx, ("Trq_PB_" + w).c_str(), "Nm", &Brake.Trq_PB[i], DVA_None);
        DDefDouble4(pfx, ("Trq_Reg_trg_" + w).c_str(), "Nm", &Brake.Trq_Reg_trg[i], DVA_BC);
        snprintf(name, sizeof name, "Trq_%s_ext", w.c_str());
        DDefDouble4(pfx, name, "Nm", &Brake.Trq_ext[i], DVA_VC);
        snprintf(name, sizeof name, "Trq_%s_tot", w.c_str());
        DDefDouble4(pfx, name, "Nm", &Brake.Trq_tot[i], DVA_None);
        snprintf(name, sizeof name, "Trq_DriveSrc_trg_%d", i);
        brake.DriveSrcQuant[i] = DDefDouble4(pfx, name, "Nm", &Brake.Trq_DriveSrc_trg[i], DVA_Private);
    }
    DDictPrefixDelete(pfx);
}

/* Steps shared by Brake_Calc and Brake_CalcDisabled: totals to the wheels, targets to the
 * drive sources. */
void handOut(int n)
{
    for (int i = 0; i < n; i++) {
        double tot = Brake.Trq_WB[i] + Brake.Trq_PB[i] + Brake.Trq_ext[i];
        if (!BrakeDisabled)
            tot *= brake.Amplify[i];
        Brake.Trq_tot[i] = tot;
        tVehicleWheel* w = Vehicle.Wheel[i];
        if (w) {
            w->Trq_Reg_trg = Brake.Trq_Reg_trg[i];
            w->Trq_Brake = tot;
        }
    }
    for (int i = 0; i < n; i++)
        Vehicle.Trq_DriveSrc_trg[i] = brake.DriveSrcQuant[i]
                                          ? DVA_ApplyToValue(brake.DriveSrcQuant[i], Brake.Trq_DriveSrc_trg[i])
                                          : Brake.Trq_DriveSrc_trg[i];
}

void releaseSeparate(const tIdentifiedParams& ip)
{
    if (ip.SeparateFile)
        InfoParam_MarkForDeletion(InfoParamId_Brake);
}

} // namespace

const char* Brake_UnitPrefix(int vehicleClassId)
{
    return vehicleClassId == 4 ? "Tr." : vehicleClassId == 5 ? "Tr2." : "";
}

tBrakeIF* Brake_UnitRecord(int vehicleClassId)
{
    return vehicleClassId == 4 ? &TrBrake : vehicleClassId == 5 ? &TrBrake2 : &Brake;
}

int Brake_Init(void)
{
    Brake = tBrakeIF{};
    brake = tBrakePriv{};
    defaults = tBrakeDefaults{};
    for (int i = 0; i < BRAKE_NWHEELS; i++) {
        defaults.Head.Trq_DriveSrc_trg[i] = Brake_NoRequest;
        defaults.HydCtrl.Trq_DriveSrc_trg[i] = Brake_NoRequest;
    }
    copyDefaults(Brake);
    Brake_FMU_Register();
    HydBrakeSystem_FMU_Register();
    HydBrakeControl_FMU_Register();
    return 0;
}

int Brake_DeclQuants(void)
{
    /* Before any vehicle is read the car counts as four-wheeled, as the vehicle's own
     * quantities do, so that outside torques can be set on a disabled brake. */
    const int n = wheelCount();
    declWheelQuants(n < 4 ? 4 : n);
    return 0;
}

int Brake_New(tInfo* vhcl)
{
    const int nErr0 = iGetErrorCount();
    tIdentifiedParams ip{};
    tInfo* inf = Vehicle_IdentifyParams(&ip, vhcl, ModelClass_Brake, "Brake", nullptr);
    if (!inf)
        return -1;
    InfoParam_Bind(InfoParamId_Brake, inf);
    if (!ip.KindName) {
        releaseSeparate(ip);
        return -1;
    }
    const std::string kind = ip.KindName;
    const int version = ip.Version < 0 ? 0 : ip.Version;
    const std::string value = kind + " " + std::to_string(version);
    const tModelClassDescr* d = Model_Lookup(ModelClass_Brake, value.c_str());
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Brake", kind.c_str(), version);
        releaseSeparate(ip);
        return -1;
    }

    brake = tBrakePriv{};
    const int n = wheelCount();
    for (double& a : brake.Amplify)
        a = 1.0;
    int rows = 0;
    iGetTableBufOpt(vhcl, "Brake.Torque.Amplify", brake.Amplify, n, 1, &rows);

    brake.Descr.Slot[MODEL_SLOT_NEW - 1] = d->Slot[MODEL_SLOT_NEW - 1];
    Brake.CfgIF = &brake.Cfg;
    brake.Cfg.VehicleClassId = SimCore.VhclClass;
    brake.Cfg.nWheels = n;

    auto newFn = Model_SlotFunc<void*(tInfo*, tBrakeCfgIF*, const char*)>(d, MODEL_SLOT_NEW);
    if (newFn) {
        brake.instance = newFn(inf, &brake.Cfg, ip.SeparateFile ? "FileIdent" : "Brake.Kind");
        if (!brake.instance) {
            releaseSeparate(ip);
            return -1;
        }
        InfoParam_GetModelDescr(InfoParamId_Brake, d, brake.instance);
    }
    for (int s : {MODEL_SLOT_CALC, MODEL_SLOT_DELETE, MODEL_SLOT_DECLQUANTS})
        brake.Descr.Slot[s - 1] = d->Slot[s - 1];
    if (auto decl = Model_SlotFunc<void(void*)>(&brake.Descr, MODEL_SLOT_DECLQUANTS))
        decl(brake.instance);
    declWheelQuants(n);
    releaseSeparate(ip);
    return iGetErrorCount() > nErr0 ? -1 : 0;
}

int Brake_CalcIn(void)
{
    if (SimCore.State == SCState_StartSim)
        Brake.Pedal = 0;
    Brake.T_env = Env.Temperature;
    const int n = brake.Cfg.nWheels;
    for (int i = 0; i < n; i++) {
        const tVehicleWheel* w = Vehicle.Wheel[i];
        if (!w)
            continue;
        Brake.Trq_Reg_max[i] = w->Trq_Reg_max;
        Brake.Trq_Reg[i] = w->Trq_Reg;
    }
    return 0;
}

int Brake_Calc(double dt)
{
    Brake_CalcIn();
    bool failed = false;
    if (auto calc = Model_SlotFunc<int(void*, tBrakeIF*, double)>(&brake.Descr, MODEL_SLOT_CALC))
        failed = calc(brake.instance, &Brake, dt) < 0;
    handOut(brake.Cfg.nWheels);
    return failed ? -1 : 0;
}

int Brake_KindHasCalc(void)
{
    return Model_SlotFunc<int(void*, tBrakeIF*, double)>(&brake.Descr, MODEL_SLOT_CALC) != nullptr;
}

int Brake_KindCalc(double dt)
{
    auto calc = Model_SlotFunc<int(void*, tBrakeIF*, double)>(&brake.Descr, MODEL_SLOT_CALC);
    return calc ? calc(brake.instance, &Brake, dt) : 0;
}

int Brake_CalcDisabled(double)
{
    /* No New ran: the wheel count is the vehicle's. */
    const int n = wheelCount();
    handOut(n);
    return 0;
}

int Brake_Delete(void)
{
    void* inst = brake.instance;
    auto del = Model_SlotFunc<void(void*)>(&brake.Descr, MODEL_SLOT_DELETE);
    brake.Descr = tModelClassDescr{};
    if (inst && del)
        del(inst);
    brake.instance = nullptr;
    copyDefaults(Brake);
    return 0;
}

int Brake_Cleanup(void)
{
    return 0;
}
