/*
 * The Brake kinds Dummy and Hyd. Hyd joins a hydraulic system (class HydBrakeSystem) and a
 * control unit (class HydBrakeControl): each cycle the control unit runs on the system's state of
 * the previous step, then the access point BC, then the system on this step's commands.
 *
 * The interface records live in the unit's tBrakeIF (Brake, TrBrake or TrBrake2 by vehicle
 * class); the class resets them at its Delete, not this kind.
 */
#include "brake_steer/Brake.h"
#include "brake_steer/BrakeKinds.h"

#include "base/Log.h"
#include "base/Model.h"
#include "numerics/LinMap.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "quantities/ExtInp.h"
#include "fmu/Plugins.h"
#include "records/VehicleRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

/* One sub-model: its configuration, its interface record, its kind's descriptor and instance. */
struct tHydHolder {
    // The interface record's CfgIF points at this member, so the holder lives on the heap and must
    // not move while the instance exists.
    tHydBrakeCfgIF Cfg{};
    // Points into the unit's tBrakeIF and is not owned; Calc casts it back to the control or
    // system record.
    void* IF = nullptr;
    // A copy of the registry's descriptor, so that Calc and Delete find the kind's functions
    // without another lookup.
    tModelClassDescr Descr{};
    void* instance = nullptr;
};

struct tHydInst {
    // Both entries stay null until Brake_Hyd_DeclQuants has run; Calc tests them before use.
    tDDictEntry* UsePMCInputQuant = nullptr;
    tDDictEntry* PMCInQuant = nullptr;
    std::unique_ptr<tHydHolder> Sys;
    std::unique_ptr<tHydHolder> Ctrl;
    int VehicleClassId = 0;
};

// Only the address matters: Dummy has no state, but its New must return something non-null to
// count as successful.
char dummyMarker;

const char* const kMsgName = "Brake Hyd";

/* n wheel values set to +0: the usual counts as fixed-size stores, where GCC makes the loop a call
 * of memset. */
void zeroWheels(double* dst, int n)
{
    switch (n) {
    case 2: std::memset(dst, 0, 2 * sizeof(double)); return;
    case 4: std::memset(dst, 0, 4 * sizeof(double)); return;
    default:
        for (int i = 0; i < n; i++)
            dst[i] = 0;
    }
}

/* n wheel values from one interface record into another. The arrays never overlap; a copy of
 * the usual wheel counts is a few vector moves, where a loop would first test at run time
 * whether the records overlap. */
void copyWheels(double* dst, const double* src, int n)
{
    // A count outside these cases, such as 3, takes the loop; zero or a negative count copies
    // nothing.
    switch (n) {
    case 2: std::memcpy(dst, src, 2 * sizeof(double)); return;
    case 4: std::memcpy(dst, src, 4 * sizeof(double)); return;
    case 6: std::memcpy(dst, src, 6 * sizeof(double)); return;
    case 8: std::memcpy(dst, src, 8 * sizeof(double)); return;
    default:
        for (int i = 0; i < n; i++)
            dst[i] = src[i];
    }
}

// Accepts a null holder, which is what a New that failed early leaves behind.
void deleteSystem(tHydHolder* h)
{
    if (!h)
        return;
    auto del = Model_SlotFunc<void(void*)>(&h->Descr, MODEL_SLOT_DELETE);
    if (h->instance && del)
        del(h->instance);
    h->instance = nullptr;
    // The kind's Delete has run by now, so it could still use the maps. Maps of an FMU system are
    // not marked as owned and were freed by that Delete, so freeing them here as well would be a
    // double free.
    if (h->Cfg.MapsOwned) {
        LinMap_Delete(h->Cfg.Ped2pMC);
        for (LinMap*& m : h->Cfg.Trq_stat)
            LinMap_Delete(m);
    }
    // Drops the map pointers just freed, so nothing reachable through CfgIF still refers to them.
    h->Cfg = tHydBrakeCfgIF{};
}

// Frees no maps, because the torque maps in the control unit's configuration are copies of the
// system's pointers.
void deleteControl(tHydHolder* h)
{
    if (!h)
        return;
    auto del = Model_SlotFunc<void(void*)>(&h->Descr, MODEL_SLOT_DELETE);
    if (h->instance && del)
        del(h->instance);
    h->instance = nullptr;
}

/* Undoes a partly made instance; the interface records no longer point to its holders. */
void *failNew(tHydInst* inst, tBrakeIF* unit)
{
    // Either holder may not have been made yet, depending on how far New came; both helpers return
    // at once on null.
    deleteControl(inst->Ctrl.get());
    deleteSystem(inst->Sys.get());
    // Both links are cleared before the holders they point into are destroyed with the instance.
    unit->HydCtrl.CfgIF = nullptr;
    unit->HydSys.CfgIF = nullptr;
    std::unique_ptr<tHydInst> own(inst);   /* frees it */
    return nullptr;
}

/* Releases a separate parameter file of a sub-model once its kind has read it. */
void releaseSeparate(const tIdentifiedParams& ip, int id)
{
    // Without a separate file the parameters are part of the vehicle's own set, which others still
    // read, so only a separate one is marked.
    if (ip.SeparateFile)
        InfoParam_MarkForDeletion(id);
}

// Builds the registry key "<kind> <version>" and also returns the version for the error message. A
// negative version counts as 0: "HydBasic" with version -1 gives "HydBasic 0".
std::string kindValue(const tIdentifiedParams& ip, int* version)
{
    *version = ip.Version < 0 ? 0 : ip.Version;
    return std::string(ip.KindName) + " " + std::to_string(*version);
}

} // namespace

/* ---------------- Dummy ---------------- */

void* Brake_Dummy_New(tInfo* inf, tBrakeCfgIF*, const char* key)
{
    return FileIdent_CheckModelclass(inf, ModelClass_Brake, key, -1, -1, nullptr) ? &dummyMarker : nullptr;
}

int Brake_Dummy_Calc(void*, tBrakeIF*, double)
{
    // The interface record is left as it is, so the torques keep whatever values they already
    // have.
    return 0;
}

int Brake_Dummy_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &Brake_Dummy_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &Brake_Dummy_Calc);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_Brake, "Dummy", &d);
}

/* ---------------- Hyd ---------------- */

void* Brake_Hyd_New(tInfo* inf, tBrakeCfgIF* bcfg, const char*)
{
    // Read ahead of the null check below, hence the fallback to 0 for a missing configuration.
    const int vclass = bcfg ? bcfg->VehicleClassId : 0;
    // Classes 4 and 5 have parameter slots of their own, so that several units of one vehicle do
    // not replace each other's sets; every other class uses the plain one.
    const int sysId = vclass == 4 ? InfoParamId_TrBrakeSystem
                      : vclass == 5 ? InfoParamId_Tr2BrakeSystem : InfoParamId_BrakeSystem;
    const int ctrlId = vclass == 4 ? InfoParamId_TrBrakeControl
                       : vclass == 5 ? InfoParamId_Tr2BrakeControl : InfoParamId_BrakeControl;
    if (!inf || !bcfg)
        return nullptr;
    // Held as a raw pointer from here on, so each later failure has to leave through failNew,
    // which frees it and clears the links in the unit's record.
    tHydInst* inst = std::make_unique<tHydInst>().release();
    inst->VehicleClassId = vclass;
    tBrakeIF* unit = Brake_UnitRecord(vclass);

    /* The hydraulic system */
    tIdentifiedParams sip{};
    tInfo* sysInf = Vehicle_IdentifyParams(&sip, inf, ModelClass_HydBrakeSystem, "Brake.System", nullptr);
    if (!sysInf)
        return failNew(inst, unit);
    // Bound before any further check, because releaseSeparate refers to the set by this id on the
    // failure paths too.
    InfoParam_Bind(sysId, sysInf);
    if (!sip.KindName) {
        releaseSeparate(sip, sysId);
        return failNew(inst, unit);
    }
    int version = 0;
    std::string kind = sip.KindName;
    // Classes above 3 get their own variant of this kind: "PresDistrib" version 2 in class 4 is
    // looked up as "TrPresDistrib 2". The error message below shows the replaced name.
    if (vclass > 3 && kind == "PresDistrib")
        kind = "TrPresDistrib";
    std::string value = kind + " " + std::to_string(sip.Version < 0 ? 0 : sip.Version);
    version = sip.Version < 0 ? 0 : sip.Version;
    int flags = 0;
    const tModelClassDescr* d = Model_LookupFlags(ModelClass_HydBrakeSystem, value.c_str(), &flags);
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Brake.System", kind.c_str(), version);
        releaseSeparate(sip, sysId);
        return failNew(inst, unit);
    }
    inst->Sys = std::make_unique<tHydHolder>();
    tHydHolder* sys = inst->Sys.get();
    sys->IF = &unit->HydSys;
    // Linked before the kind's New is called, so the configuration can already be reached through
    // the interface record at that time.
    unit->HydSys.CfgIF = &sys->Cfg;
    sys->Descr = *d;
    if (auto newFn = Model_SlotFunc<void*(tInfo*, tHydBrakeCfgIF*, const char*)>(d, MODEL_SLOT_NEW)) {
        // Filled in before New because kinds read it there; the FMU proxy, for one, copies the
        // class, wheel count and brake kind from it.
        sys->Cfg.nWheels = bcfg->nWheels;
        sys->Cfg.BrakeKind = BrakeKind_Hyd;
        sys->Cfg.KindName = "Hyd";
        sys->Cfg.VehicleClassId = vclass;
        // The kind's name is found under "FileIdent" in a separate file, but under
        // "Brake.System.Kind" when the system is described within the vehicle's own parameters.
        sys->instance = newFn(sysInf, &sys->Cfg, sip.SeparateFile ? "FileIdent" : "Brake.System.Kind");
        // A kind that makes an instance must also be able to delete it; one without a Delete is
        // refused here rather than at the end of the run.
        if (!sys->instance || !Model_SlotFunc<void(void*)>(d, MODEL_SLOT_DELETE)) {
            releaseSeparate(sip, sysId);
            return failNew(inst, unit);
        }
        InfoParam_GetModelDescr(sysId, d, sys->instance);
        Brake_HydSys_Ped2pMC = sys->Cfg.Ped2pMC;
    }
    // The signature is only a placeholder for testing whether the slot is filled. The check is
    // needed because Brake_Hyd_Calc calls the function without testing it.
    if (!Model_SlotFunc<void(void)>(d, MODEL_SLOT_CALC)) {
        releaseSeparate(sip, sysId);
        return failNew(inst, unit);
    }
    if (auto decl = Model_SlotFunc<void(void*)>(d, MODEL_SLOT_DECLQUANTS))
        decl(sys->instance);
    // The separate file can go only now, after New and the declaration of quantities have had
    // their chance to use it.
    releaseSeparate(sip, sysId);

    /* The control unit */
    tIdentifiedParams cip{};
    // The system comes first because the control unit takes over its configuration, including the
    // maps that the system's New has read.
    tInfo* ctrlInf = Vehicle_IdentifyParams(&cip, inf, ModelClass_HydBrakeControl, "Brake.Control", "HydBasic 1");
    if (!ctrlInf)
        return failNew(inst, unit);
    InfoParam_Bind(ctrlId, ctrlInf);
    if (!cip.KindName) {
        releaseSeparate(cip, ctrlId);
        return failNew(inst, unit);
    }
    value = kindValue(cip, &version);
    d = Model_Lookup(ModelClass_HydBrakeControl, value.c_str());
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Brake.Control", cip.KindName, version);
        releaseSeparate(cip, ctrlId);
        return failNew(inst, unit);
    }
    inst->Ctrl = std::make_unique<tHydHolder>();
    tHydHolder* ctrl = inst->Ctrl.get();
    tBrakeIF* ctrlUnit = Brake_UnitRecord(sys->Cfg.VehicleClassId);
    ctrl->IF = &ctrlUnit->HydCtrl;
    ctrlUnit->HydCtrl.CfgIF = &ctrl->Cfg;
    ctrl->Descr = *d;
    if (auto newFn = Model_SlotFunc<void*(tInfo*, tHydBrakeCfgIF*, const char*)>(d, MODEL_SLOT_NEW)) {
        // The control unit inherits the values from the system's configuration as they stand after
        // its New, not from bcfg. The torque maps are shared pointers that stay with the system.
        ctrl->Cfg.nWheels = sys->Cfg.nWheels;
        ctrl->Cfg.KindName = sys->Cfg.KindName;
        for (int i = 0; i < BRAKE_NWHEELS; i++)
            ctrl->Cfg.Trq_stat[i] = sys->Cfg.Trq_stat[i];
        ctrl->Cfg.BrakeKind = sys->Cfg.BrakeKind;
        ctrl->Cfg.VehicleClassId = sys->Cfg.VehicleClassId;
        ctrl->instance = newFn(ctrlInf, &ctrl->Cfg, cip.SeparateFile ? "FileIdent" : "Brake.Control.Kind");
        if (!ctrl->instance || !Model_SlotFunc<void(void*)>(d, MODEL_SLOT_DELETE)) {
            releaseSeparate(cip, ctrlId);
            return failNew(inst, unit);
        }
        InfoParam_GetModelDescr(ctrlId, d, ctrl->instance);
    }
    if (!Model_SlotFunc<void(void)>(d, MODEL_SLOT_CALC)) {
        releaseSeparate(cip, ctrlId);
        return failNew(inst, unit);
    }
    if (auto decl = Model_SlotFunc<void(void*)>(d, MODEL_SLOT_DECLQUANTS))
        decl(ctrl->instance);
    releaseSeparate(cip, ctrlId);

    // The value started as the system's BrakeKind_Hyd, but the control kind had access to its
    // configuration in New and may have entered another one, so the test comes last.
    if (ctrl->Cfg.BrakeKind != BrakeKind_Hyd) {
        LogErrF(EC_Init, "%s: Controlmodel must be of type 'HydBrake'", kMsgName);
        return failNew(inst, unit);
    }
    auto* C = static_cast<tHydBrakeControlIF*>(ctrl->IF);
    // Start values for the wheels in use, bounded by the array size as well; from the first Calc
    // on they are overwritten with those of the unit's record.
    for (int i = 0; i < bcfg->nWheels && i < BRAKE_NWHEELS; i++) {
        C->Trq_Reg_max[i] = 1000000.0;
        C->Trq_Reg[i] = 0;
    }
    return inst;
}

int Brake_Hyd_Calc(void* vinst, tBrakeIF* B, double dt)
{
    auto* inst = static_cast<tHydInst*>(vinst);
    auto* C = static_cast<tHydBrakeControlIF*>(inst->Ctrl->IF);
    auto* S = static_cast<tHydBrakeSystemIF*>(inst->Sys->IF);
    const int n = inst->Sys->Cfg.nWheels;

    C->Pedal = B->Pedal;
    C->Park = B->Park;
    C->T_env = B->T_env;
    // The system has not run yet in this call, so these are its results of the previous step. That
    // delay breaks the loop in which each model needs the other's output.
    C->Rel_SW = S->Rel_SW;
    C->pMC = S->pMC;
    C->PuRetVolt = S->PuRetVolt;
    C->PedFrc = S->PedFrc;
    C->PedTravel = S->PedTravel;
    C->PistTravel = S->PistTravel;
    C->DiaphTravel = S->DiaphTravel;
    for (int k = 0; k < BRAKE_NAUX; k++)
        C->Aux[k] = S->Aux[k];
    copyWheels(C->Trq_Reg_max, B->Trq_Reg_max, n);
    copyWheels(C->Trq_Reg, B->Trq_Reg, n);
    copyWheels(C->pWB, S->pWB, n);
    copyWheels(C->Trq_WB, S->Trq_WB, n);
    copyWheels(C->Trq_PB, S->Trq_PB, n);

    auto ctrlCalc = Model_SlotFunc<int(void*, tHydBrakeControlIF*, double)>(&inst->Ctrl->Descr, MODEL_SLOT_CALC);
    // A failure ends the step before the system runs, so the unit's wheel torques keep their
    // values from the last step.
    if (ctrlCalc(inst->Ctrl->instance, C, dt) < 0)
        return -1;
    // Taken over before the access point, so a change made there to the control unit's record no
    // longer reaches these two targets in this step.
    copyWheels(B->Trq_Reg_trg, C->Trq_Reg_trg, n);
    copyWheels(B->Trq_DriveSrc_trg, C->Trq_DriveSrc_trg, n);

    // The order matters: overrides are applied between the two plug-in calls, and only then are
    // the commands copied, so changes made to them here still act on the system in the same step.
    Plugins_CalcBefore(DVA_BC, dt);
    DVA_ApplyAtPlace(DVA_BC);
    Plugins_CalcAfter(DVA_BC, dt);

    // Pedal and Park come from the control unit's record and not from B, so that a value changed
    // by the control unit or at the access point takes effect.
    S->Pedal = C->Pedal;
    S->Park = C->Park;
    S->PumpCtrl = C->PumpCtrl;
    S->BooSignal = C->BooSignal;
    S->T_env = B->T_env;
    for (int k = 0; k < BRAKE_NVALVES; k++)
        S->Valve[k] = C->Valve[k];
    // A system kind that does not compute a parking torque thus delivers 0 instead of an old
    // value. The control unit has already received last step's torque above.
    zeroWheels(S->Trq_PB, n);
    // The measured pressure applies only to classes below 4. Channel numbers start at 1, hence the
    // subtraction for the array index.
    if (inst->VehicleClassId < 4) {
        const tExtInpChannel& pmc = ExtInp_IF[EXTINP_CH_PMC - 1];
        if (pmc.Active) {
            /* Stays set for the rest of the run, keeping the last measured pressure. */
            S->Use_pMCInput = 1;
            S->pMC_in = pmc.Value;
        }
    }
    // Applied after the external input so that a direct override wins over it. These two are
    // handled here because they are declared as private and so belong to no access point.
    if (inst->UsePMCInputQuant)
        S->Use_pMCInput = (int32_t)DVA_ApplyToValue(inst->UsePMCInputQuant, S->Use_pMCInput);
    if (inst->PMCInQuant)
        S->pMC_in = DVA_ApplyToValue(inst->PMCInQuant, S->pMC_in);

    auto sysCalc = Model_SlotFunc<int(void*, tHydBrakeSystemIF*, double)>(&inst->Sys->Descr, MODEL_SLOT_CALC);
    // On failure the unit's brake torques are not updated, although its regenerative targets
    // already are.
    if (sysCalc(inst->Sys->instance, S, dt) < 0)
        return -1;
    copyWheels(B->Trq_WB, S->Trq_WB, n);
    copyWheels(B->Trq_PB, S->Trq_PB, n);
    return 0;
}

void Brake_Hyd_Delete(void* vinst)
{
    auto* inst = static_cast<tHydInst*>(vinst);
    if (!inst)
        return;
    deleteSystem(inst->Sys.get());
    inst->Sys.reset();
    deleteControl(inst->Ctrl.get());
    inst->Ctrl.reset();
    std::unique_ptr<tHydInst> own(inst);   /* frees it */
}

void Brake_Hyd_DeclQuants(void* vinst)
{
    auto* inst = static_cast<tHydInst*>(vinst);
    if (!inst)
        return;
    // This is the same record the holders' IF pointers refer to, so the quantities show the very
    // values Calc works on.
    tBrakeIF* unit = Brake_UnitRecord(inst->VehicleClassId);
    tHydBrakeControlIF* C = &unit->HydCtrl;
    tHydBrakeSystemIF* S = &unit->HydSys;
    tDDictPrefix* pfx = DDictPrefixNew("%sBrake.Hyd.", Brake_UnitPrefix(inst->VehicleClassId));
    // DVA_BC ties the control unit's commands to the access point that Calc runs between the two
    // models, the one moment when an override is neither overwritten by the control unit nor too
    // late for the system.
    DDefDouble4(pfx, "CU.Pedal", "", &C->Pedal, DVA_BC);
    DDefDouble4(pfx, "CU.Park", "", &C->Park, DVA_BC);
    static const char* const valveNames[12] = {
        "CU.Valve_In_FL", "CU.Valve_In_FR", "CU.Valve_In_RL", "CU.Valve_In_RR",
        "CU.Valve_Out_FL", "CU.Valve_Out_FR", "CU.Valve_Out_RL", "CU.Valve_Out_RR",
        "CU.Valve_PV_0", "CU.Valve_PV_1", "CU.Valve_SV_0", "CU.Valve_SV_1"};
    // Covers the first 12 valves in index order. The numbering of the names starts at 0, so
    // "CU.Valve_PV_0" is Valve[8], which the FMU interface calls "Valve.PV_1".
    for (int k = 0; k < 12; k++)
        DDefDouble4(pfx, valveNames[k], "", &C->Valve[k], DVA_BC);
    DDefDouble4(pfx, "CU.PumpCtrl", "", &C->PumpCtrl, DVA_BC);
    DDefDouble4(pfx, "CU.BooSignal", "", &C->BooSignal, DVA_BC);
    DDefStates(DDefInt(pfx, "Sys.Rel_SW", "", &S->Rel_SW, DVA_None), 2, 0);
    DDefDouble4(pfx, "Sys.PuRetVolt", "V", &S->PuRetVolt, DVA_None);
    DDefDouble4(pfx, "Sys.PedFrc", "N", &S->PedFrc, DVA_None);
    DDefDouble4(pfx, "Sys.PedTravel", "m", &S->PedTravel, DVA_None);
    DDefDouble4(pfx, "Sys.PistTravel", "m", &S->PistTravel, DVA_None);
    DDefDouble4(pfx, "Sys.DiaphTravel", "m", &S->DiaphTravel, DVA_None);
    // The entry is kept because Calc applies the override itself, right after the external input
    // has been taken over.
    inst->UsePMCInputQuant = DDefInt(pfx, "Sys.Use_pMCInput", "", &S->Use_pMCInput, DVA_Private);
    DDefStates(inst->UsePMCInputQuant, 2, 0);
    inst->PMCInQuant = DDefDouble4(pfx, "Sys.pMC_in", "bar", &S->pMC_in, DVA_Private);
    DDefDouble4(pfx, "Sys.pMC", "bar", &S->pMC, DVA_None);
    // Without a system there is no wheel count and no wheel pressure is declared; otherwise only
    // the wheels present get a quantity.
    const int n = inst->Sys ? inst->Sys->Cfg.nWheels : 0;
    for (int i = 0; i < n && i < BRAKE_NWHEELS; i++)
        DDefDouble4(pfx, (std::string("Sys.pWB_") + Vehicle_WheelName(i)).c_str(), "bar", &S->pWB[i], DVA_None);
    DDictPrefixDelete(pfx);
}

int Brake_Hyd_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &Brake_Hyd_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &Brake_Hyd_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &Brake_Hyd_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &Brake_Hyd_DeclQuants);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_Brake, "Hyd", &d);
}

/* ---------------- Static maps from the parameters ---------------- */

namespace {

/* A two-column table (pedal, value) as a listed-axis map; *bad when the axis falls. */
LinMap* readPedalMap(tInfo* inf, const char* key, bool* bad)
{
    int rows = 0;
    // A missing table gives null and leaves *bad untouched, so the caller's false stands and the
    // map counts as optional.
    float* t = iGetTableFloatDef(inf, key, nullptr, 2, &rows);
    if (!t)
        return nullptr;
    // The table is stored column by column: with 3 rows, t[0..2] are the pedal positions and
    // t[3..5] the values. An empty table gives no map and is therefore reported as bad.
    LinMap* m = rows > 0 ? LinMap_NewFlt(t, t + rows, rows, 0) : nullptr;
    free(t);
    *bad = !m;
    return m;
}

} // namespace

int HydBrake_ReadStaticMaps(tInfo* inf, tHydBrakeCfgIF* cfg, const char* kindName)
{
    // The error count at entry, taken from both counters. Comparing with it at the end reveals
    // errors logged while reading that did not show up as a bad map.
    const int sum0 = iGetErrorCount() + Log_nError;
    const std::string msg = std::string("Brake.System ") + (kindName ? kindName : "");
    char key[128];
    for (int i = 0; i < BRAKE_NWHEELS; i++) {
        snprintf(key, sizeof key, "%sWheel.%i.Trq_stat", "Brake.System.", i);
        bool bad = false;
        // Stored before the check, so on a failure the maps of the earlier wheels remain in cfg
        // and the caller has to free them.
        cfg->Trq_stat[i] = readPedalMap(inf, key, &bad);
        if (bad) {
            LogErrF(EC_Init, "%s: Can't initalize static brake torque map for Tire %i '%s'", msg.c_str(), i, key);
            return -1;
        }
    }
    snprintf(key, sizeof key, "%sPed2pMC", "Brake.System.");
    bool bad = false;
    cfg->Ped2pMC = readPedalMap(inf, key, &bad);
    if (bad) {
        LogErrF(EC_Init, "%s: Can't initalize static map for master cylinder pressure '%s'", msg.c_str(), key);
        return -1;
    }
    // Only new errors count: with 2 at entry and 3 now the result is -1, even though each map read
    // so far is still in cfg.
    return iGetErrorCount() + Log_nError > sum0 ? -1 : 0;
}
