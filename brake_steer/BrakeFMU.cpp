/*
 * FMU proxies of the brake classes. Each proxy declares once which fields of its class's
 * interface record an FMU reads and writes; the instance it makes is the kind instance.
 *
 * An FMU brake exchanges the first four wheels and drive sources only (a car's FL..RR, d0..d3):
 * that is the interface the FMUs are built against, whatever the vehicle's wheel count.
 *
 * Ownership: the instance's user data is a heap record with the configuration values the
 * "CfgIF." parameters are bound to; the hydraulic system's record also owns the static maps its
 * New read (the configuration does not mark them owned), so its Delete frees them.
 */
#include "brake_steer/BrakeFMU.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "numerics/LinMap.h"
#include "params/FileIdent.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>

namespace {

/* The wheels and drive sources an FMU brake exchanges. */
constexpr int FMU_NWHEELS = 4;

// The position in this list is the index into the record's Valve array, so the order must match
// it: "Valve.PV_1" is entry 8 and lies 8 * sizeof(double) = 64 bytes after Valve[0]. The system
// declares these names as inputs and the control unit declares them as outputs.
const char* const ValveNames[BRAKE_NVALVES] = {
    "Valve.FL_Inlet",  "Valve.FR_Inlet",  "Valve.RL_Inlet",  "Valve.RR_Inlet",
    "Valve.FL_Outlet", "Valve.FR_Outlet", "Valve.RL_Outlet", "Valve.RR_Outlet",
    "Valve.PV_1",      "Valve.PV_2",      "Valve.SV_1",      "Valve.SV_2",
    "Valve.V_1",       "Valve.V_2",       "Valve.V_3",       "Valve.V_4"};

/* User data of an instance. */
struct tFMUCfg {
    // The FMU instance is given the addresses of these three numbers, so the record must stay at
    // one place in memory for as long as the instance lives.
    int VehicleClassId = 0;
    int nWheels = 0;
    int BrakeKind = 0;
    // Non-null only once the maps have been published there; deleteInstance takes that as the sign
    // that it has pointers to clear.
    tHydBrakeCfgIF* HydCfg = nullptr;   /* system only: the configuration holding our maps */
    LinMap* Trq_stat[BRAKE_NWHEELS] = {};
    LinMap* Ped2pMC = nullptr;
    ~tFMUCfg()
    {
        for (LinMap* m : Trq_stat)
            LinMap_Delete(m);
        LinMap_Delete(Ped2pMC);
    }
};

int off(size_t o)
{
    return static_cast<int>(o);
}

/* Declaration helpers: one field of the record at byte offset o. */
void in(int cls, const char* name, const char* unit, size_t o, unsigned type = DDT_Double)
{
    // No address is declared, only the offset within the record, since the record itself arrives
    // with each FMU_Calc as its io argument. One declaration thus serves every instance of the
    // class.
    FMU_AddInput(cls, name, unit, type, nullptr, off(o));
}
void out(int cls, const char* name, const char* unit, size_t o, unsigned type = DDT_Double)
{
    FMU_AddOutput(cls, name, unit, type, nullptr, off(o));
}
void params(int cls, bool hyd)
{
    // Parameters get neither address nor offset here. newInstance binds them for each instance
    // with FMU_SetAddr under the same names, so a name changed here must be changed there too.
    FMU_AddParam(cls, "CfgIF.VehicleClassId", "", DDT_Int, nullptr, 0);
    FMU_AddParam(cls, "CfgIF.nWheels", "", DDT_Int, nullptr, 0);
    // A class declared with hyd set must also pass a non-null brakeKind to newInstance, or this
    // parameter stays without an address.
    if (hyd)
        FMU_AddParam(cls, "CfgIF.BrakeKind", "", DDT_Int, nullptr, 0);
}

/* "<prefix>.<wheel>" for wheel i of a car. */
const char* wheelKey(char* buf, size_t n, const char* prefix, int i)
{
    // The wheel names are taken for class 1 whatever the vehicle, so wheel 0 with prefix "Trq_WB"
    // gives "Trq_WB.FL". The result is the caller's own buffer and holds only until the next call
    // with it.
    std::snprintf(buf, n, "%s.%s", prefix, Vehicle_WheelNameByClass(1, i));
    return buf;
}

// The functions come in with their full types, so each class keeps its own record type in New and
// Calc without casts at the call.
template <class FNew, class FCalc, class FDel>
void registerProxy(int cls, FNew* newFn, FCalc* calcFn, FDel* delFn)
{
    // Value-initialised so that the slots not set below stay empty; the proxies offer no function
    // for declaring quantities, for instance.
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, newFn);
    Model_SetSlot(&d, MODEL_SLOT_CALC, calcFn);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, delFn);
    FMU_Register_Proxy(cls, &d);
}

/* Every proxy's New; with hydCfg (the system) the static maps are read between the lookup and
 * the instance. */
tFMU_Inst* newInstance(int cls, const char* clsName, const char* memMsg, tInfo* inf, const char* key,
                       int vclass, int nWheels, const int* brakeKind, tHydBrakeCfgIF* hydCfg)
{
    // Gives the kind name found under key, which is then looked up as the name of a catalogue
    // entry. Null ends New with no message from here.
    const char* kind = FileIdent_CheckModelclass(inf, cls, key, -1, -1, nullptr);
    if (!kind)
        return nullptr;
    tFMU_Descr* entry = FMU_Find(cls, kind);
    if (!entry) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", clsName, kind);
        return nullptr;
    }
    // The nothrow form turns a failed allocation into a null pointer, which is handled further
    // down. Until release() the pointer also frees the record on every early return.
    std::unique_ptr<tFMUCfg> ucfg(new (std::nothrow) tFMUCfg);
    tFMUCfg fallback;   /* owns what was read when no user data could be made */
    tFMUCfg& owner = ucfg ? *ucfg : fallback;
    if (hydCfg) {
        /* The maps of the plug-in file, so that the control unit gets static maps. */
        tHydBrakeCfgIF maps{};
        // A failed read can leave some maps made: if wheel 2 has a bad table, wheels 0 and 1 are
        // already filled. Ownership is therefore taken over before rv is looked at, and the return
        // then frees them.
        const int rv = HydBrake_ReadStaticMaps(FMU_GetParamFile(entry), &maps, FMU_GetName(entry));
        for (int i = 0; i < BRAKE_NWHEELS; i++)
            owner.Trq_stat[i] = maps.Trq_stat[i];
        owner.Ped2pMC = maps.Ped2pMC;
        if (rv < 0)
            return nullptr;
        // The configuration gets the pointers only when the heap record owns the maps. Maps held
        // by the fallback die on return and would leave it pointing at freed memory.
        if (ucfg) {
            for (int i = 0; i < BRAKE_NWHEELS; i++)
                hydCfg->Trq_stat[i] = maps.Trq_stat[i];
            hydCfg->Ped2pMC = maps.Ped2pMC;
            ucfg->HydCfg = hydCfg;
        }
    }
    tFMU_Inst* fi = FMU_New(entry, nullptr, clsName, inf, SimCore.DeltaT);
    if (!fi) {
        // Returning destroys ucfg and the maps with it, so the configuration has to let go of them
        // first.
        if (hydCfg && ucfg) {
            for (LinMap*& m : hydCfg->Trq_stat)
                m = nullptr;
            hydCfg->Ped2pMC = nullptr;
        }
        return nullptr;
    }
    // The instance is still handed out, with its "CfgIF." parameters unbound and no maps in the
    // configuration; deleteInstance accepts such an instance without user data.
    if (!ucfg) {
        LogErrF(EC_Init, "%s", memMsg);
        return fi;
    }
    // The values are copied into the record instead of binding the caller's variables, so the
    // bound addresses depend on nothing but the instance's own user data.
    ucfg->VehicleClassId = vclass;
    ucfg->nWheels = nWheels;
    FMU_SetUserData(fi, ucfg.get());
    FMU_SetAddr(fi, "CfgIF.VehicleClassId", &ucfg->VehicleClassId);
    FMU_SetAddr(fi, "CfgIF.nWheels", &ucfg->nWheels);
    if (brakeKind) {
        ucfg->BrakeKind = *brakeKind;
        FMU_SetAddr(fi, "CfgIF.BrakeKind", &ucfg->BrakeKind);
    }
    // From here the instance's user data is the only reference to the record, and deleteInstance
    // takes ownership back from it.
    ucfg.release();
    return fi;
}

int calcInstance(void* inst, void* io, double dt)
{
    // Any non-zero result becomes -1, positive ones included: 3 would otherwise pass the "< 0"
    // test that Brake_Hyd_Calc applies to its sub-models. Note that FMU_Calc takes dt before the
    // record.
    return FMU_Calc(static_cast<tFMU_Inst*>(inst), dt, io) != 0 ? -1 : 0;
}

void deleteInstance(void* inst)
{
    auto* fi = static_cast<tFMU_Inst*>(inst);
    // The record is destroyed at the end of this function, after FMU_Delete, so the addresses
    // bound to the instance stay valid while it is being taken down.
    std::unique_ptr<tFMUCfg> ucfg(static_cast<tFMUCfg*>(FMU_GetUserData(fi)));
    // This writes into the configuration, which must therefore outlive the instance; deleteSystem
    // keeps to that by resetting its Cfg only after calling the kind's Delete.
    if (ucfg && ucfg->HydCfg) {
        /* the maps go now: leave nothing in the configuration that points at them */
        for (LinMap*& m : ucfg->HydCfg->Trq_stat)
            m = nullptr;
        ucfg->HydCfg->Ped2pMC = nullptr;
    }
    FMU_SetUserData(fi, nullptr);
    FMU_Delete(fi);
}

} // namespace

/* ---------------- Brake ---------------- */

void* Brake_FMU_New(tInfo* inf, tBrakeCfgIF* cfg, const char* key)
{
    // The two null arguments mean that no brake kind is bound, matching params(c, false) at
    // registration, and that no static maps are read.
    return newInstance(ModelClass_Brake, "Brake", "Brake: Out of memory.", inf, key, cfg->VehicleClassId,
                       cfg->nWheels, nullptr, nullptr);
}

int Brake_FMU_Calc(void* inst, tBrakeIF* IF, double dt)
{
    return calcInstance(inst, IF, dt);
}

void Brake_FMU_Delete(void* inst)
{
    deleteInstance(inst);
}

void Brake_FMU_Register(void)
{
    const int c = ModelClass_Brake;
    registerProxy(c, &Brake_FMU_New, &Brake_FMU_Calc,
                  &Brake_FMU_Delete);
    params(c, false);
    in(c, "T_env", "K", offsetof(tBrakeIF, T_env));
    in(c, "Pedal", "", offsetof(tBrakeIF, Pedal));
    in(c, "Park", "", offsetof(tBrakeIF, Park));
    char k[64];
    for (int i = 0; i < FMU_NWHEELS; i++) {
        // Byte distance of wheel i within an array of doubles: wheel 2 lies 16 bytes after the
        // array's start. It fits each array below because all of them hold one double per wheel.
        const size_t d = i * sizeof(double);
        in(c, wheelKey(k, sizeof k, "Trq_Reg_max", i), "Nm", offsetof(tBrakeIF, Trq_Reg_max) + d);
        in(c, wheelKey(k, sizeof k, "Trq_Reg", i), "Nm", offsetof(tBrakeIF, Trq_Reg) + d);
        out(c, wheelKey(k, sizeof k, "Trq_WB", i), "Nm", offsetof(tBrakeIF, Trq_WB) + d);
        out(c, wheelKey(k, sizeof k, "Trq_PB", i), "Nm", offsetof(tBrakeIF, Trq_PB) + d);
        out(c, wheelKey(k, sizeof k, "Trq_Reg_trg", i), "Nm", offsetof(tBrakeIF, Trq_Reg_trg) + d);
    }
    for (int i = 0; i < FMU_NWHEELS; i++) {
        std::snprintf(k, sizeof k, "Trq_DriveSrc_trg.d%i", i);
        out(c, k, "Nm", offsetof(tBrakeIF, Trq_DriveSrc_trg) + i * sizeof(double));
    }
}

/* ---------------- HydBrakeSystem ---------------- */

void* HydBrakeSystem_FMU_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char* key)
{
    // The configuration is passed twice: its BrakeKind is copied for the parameter, and the record
    // itself receives the static maps.
    return newInstance(ModelClass_HydBrakeSystem, "Brake.System", "HydBrake: Out of memory.", inf, key,
                       cfg->VehicleClassId, cfg->nWheels, &cfg->BrakeKind, cfg);
}

int HydBrakeSystem_FMU_Calc(void* inst, tHydBrakeSystemIF* IF, double dt)
{
    return calcInstance(inst, IF, dt);
}

void HydBrakeSystem_FMU_Delete(void* inst)
{
    deleteInstance(inst);
}

void HydBrakeSystem_FMU_Register(void)
{
    using S = tHydBrakeSystemIF;
    const int c = ModelClass_HydBrakeSystem;
    registerProxy(c, &HydBrakeSystem_FMU_New,
                  &HydBrakeSystem_FMU_Calc,
                  &HydBrakeSystem_FMU_Delete);
    params(c, true);
    in(c, "T_env", "K", offsetof(S, T_env));
    in(c, "Pedal", "", offsetof(S, Pedal));
    in(c, "Park", "", offsetof(S, Park));
    // The type must be given for the integer fields, as the default would treat the four bytes of
    // an int32_t as a double and touch the field behind it.
    in(c, "Use_pMCInput", "", offsetof(S, Use_pMCInput), DDT_Int);
    in(c, "pMC_in", "bar", offsetof(S, pMC_in));
    for (int v = 0; v < BRAKE_NVALVES; v++)
        in(c, ValveNames[v], "", offsetof(S, Valve) + v * sizeof(double));
    in(c, "PumpCtrl", "", offsetof(S, PumpCtrl));
    in(c, "BooSignal", "", offsetof(S, BooSignal));
    out(c, "Rel_SW", "", offsetof(S, Rel_SW), DDT_Int);
    out(c, "pMC", "bar", offsetof(S, pMC));
    out(c, "PuRetVolt", "V", offsetof(S, PuRetVolt));
    out(c, "PedFrc", "N", offsetof(S, PedFrc));
    out(c, "PedTravel", "m", offsetof(S, PedTravel));
    out(c, "PistTravel", "m", offsetof(S, PistTravel));
    out(c, "DiaphTravel", "m", offsetof(S, DiaphTravel));
    char k[64];
    for (int i = 0; i < FMU_NWHEELS; i++) {
        const size_t d = i * sizeof(double);
        out(c, wheelKey(k, sizeof k, "Trq_WB", i), "Nm", offsetof(S, Trq_WB) + d);
        out(c, wheelKey(k, sizeof k, "Trq_PB", i), "Nm", offsetof(S, Trq_PB) + d);
        out(c, wheelKey(k, sizeof k, "pWB", i), "bar", offsetof(S, pWB) + d);
    }
    // These keys are the ones HydBrake_ReadStaticMaps reads from the FMU's parameter file, so the
    // spelling must agree with the formats used there.
    FMU_AddConfigTxt(c, "Brake.System.Wheel.0.Trq_stat", "One dimensional characteristic mapping for the",
                     "static brake torque at each wheel (absolute value)",
                     "depending on the brake pedal position (0...1).", nullptr);
    // The text list ends at the null pointer; wheels 1 to 3 pass it at once and so list their key
    // without repeating the explanation given for wheel 0.
    for (int i = 1; i < FMU_NWHEELS; i++) {
        std::snprintf(k, sizeof k, "Brake.System.Wheel.%i.Trq_stat", i);
        FMU_AddConfigTxt(c, k, nullptr);
    }
    FMU_AddConfigTxt(c, "Brake.System.Ped2pMC", "One dimensional characteristic mapping for the",
                     "static master cylinder pressure depending on", "the brake pedal position (0...1).", nullptr);
}

/* ---------------- HydBrakeControl ---------------- */

void* HydBrakeControl_FMU_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char* key)
{
    // No configuration is passed for maps: the control unit's torque maps are the system's, copied
    // into its configuration by Brake_Hyd_New before this runs.
    return newInstance(ModelClass_HydBrakeControl, "Brake.Control", "HydBrakeCU: Out of memory.", inf, key,
                       cfg->VehicleClassId, cfg->nWheels, &cfg->BrakeKind, nullptr);
}

int HydBrakeControl_FMU_Calc(void* inst, tHydBrakeControlIF* IF, double dt)
{
    return calcInstance(inst, IF, dt);
}

void HydBrakeControl_FMU_Delete(void* inst)
{
    deleteInstance(inst);
}

void HydBrakeControl_FMU_Register(void)
{
    using C = tHydBrakeControlIF;
    const int c = ModelClass_HydBrakeControl;
    registerProxy(c, &HydBrakeControl_FMU_New,
                  &HydBrakeControl_FMU_Calc,
                  &HydBrakeControl_FMU_Delete);
    params(c, true);
    in(c, "T_env", "K", offsetof(C, T_env));
    in(c, "Pedal", "", offsetof(C, Pedal));
    in(c, "Park", "", offsetof(C, Park));
    in(c, "Rel_SW", "", offsetof(C, Rel_SW), DDT_Int);
    in(c, "pMC", "bar", offsetof(C, pMC));
    in(c, "PuRetVolt", "V", offsetof(C, PuRetVolt));
    in(c, "PedFrc", "N", offsetof(C, PedFrc));
    in(c, "PedTravel", "m", offsetof(C, PedTravel));
    in(c, "PistTravel", "m", offsetof(C, PistTravel));
    in(c, "DiaphTravel", "m", offsetof(C, DiaphTravel));
    char k[64];
    for (int i = 0; i < FMU_NWHEELS; i++) {
        const size_t d = i * sizeof(double);
        in(c, wheelKey(k, sizeof k, "Trq_Reg_max", i), "Nm", offsetof(C, Trq_Reg_max) + d);
        in(c, wheelKey(k, sizeof k, "Trq_Reg", i), "Nm", offsetof(C, Trq_Reg) + d);
        in(c, wheelKey(k, sizeof k, "Trq_WB", i), "Nm", offsetof(C, Trq_WB) + d);
        in(c, wheelKey(k, sizeof k, "Trq_PB", i), "Nm", offsetof(C, Trq_PB) + d);
        in(c, wheelKey(k, sizeof k, "pWB", i), "bar", offsetof(C, pWB) + d);
        out(c, wheelKey(k, sizeof k, "Trq_Reg_trg", i), "Nm", offsetof(C, Trq_Reg_trg) + d);
    }
    for (int i = 0; i < FMU_NWHEELS; i++) {
        std::snprintf(k, sizeof k, "Trq_DriveSrc_trg.d%i", i);
        out(c, k, "Nm", offsetof(C, Trq_DriveSrc_trg) + i * sizeof(double));
    }
    // Pedal and Park are declared in both directions at the same offsets. The driver's value goes
    // in, and what the FMU writes back replaces it in the record, from where Brake_Hyd_Calc hands
    // it to the hydraulic system.
    out(c, "Pedal", "", offsetof(C, Pedal));
    out(c, "Park", "", offsetof(C, Park));
    for (int v = 0; v < BRAKE_NVALVES; v++)
        out(c, ValveNames[v], "", offsetof(C, Valve) + v * sizeof(double));
    out(c, "PumpCtrl", "", offsetof(C, PumpCtrl));
    out(c, "BooSignal", "", offsetof(C, BooSignal));
}
