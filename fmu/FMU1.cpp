/*
 * FMI 1.0 co-simulation (stand-alone) instance: the same record, naming, sampling, links,
 * parameter values and instance table as the FMI 2.0 instance (FMU2.cpp); only the calls into
 * the FMU differ. FMI 1.0 has no tunable parameters and no OSMP packaging, and its inputs are
 * set in every Calc, also in the cycles in which an undersampled FMU does not step.
 */
#include "fmu/fmuInt.h"

#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/RTExpr.h"

namespace {

// The member pointer names the cell member that carries Booleans: fmiBoolean is a char in FMI 1.0,
// while the FMI 2.0 instance passes &tFMU_Cell::i.
int FMU1_SetVars(tFMU_Inst* fi, int g)
{
    return fmu_set_slots(fi->Entry->F1, fi->Component, fi->Slot[g], fi->nSlot[g], &tFMU_Cell::c);
}

int FMU1_GetOutputs(tFMU_Inst* fi)
{
    return fmu_get_slots(fi->Entry->F1, fi->Component, fi->Slot[FMUVar_Output], fi->nSlot[FMUVar_Output],
                         &tFMU_Cell::c);
}

// Runs inputs, steps and outputs in this order and skips the later stages once one fails. A
// failure in any stage sets Failed, so later calls return -1 without entering the FMU.
int FMU1_Calc(tFMU_Inst* fi, double dt, void* io)
{
    if (fi->Failed)
        return -1;
    const tFMU1Funcs& f = fi->Entry->F1;
    int bad = fmuinst_inputs(fi, io);
    if (!bad)
        bad = FMU1_SetVars(fi, FMUVar_Input);
    if (!bad)
        bad = fmu_do_steps(f, fi, dt, fmiTrue, fmiPending, "fmiDoStep", "fmiOK");
    if (!bad) {
        bad = FMU1_GetOutputs(fi);
        // Accumulating with |= lets the remaining links and the expression run although an earlier
        // one failed; the collected result still fails the instance below.
        bad |= FMU_ApplyLinks(fi->IFLink, fi->nIFLink, io, FMU_LD_IF);
        bad |= FMU_ApplyLinks(fi->QLink, fi->nQLink, io, FMU_LD_DDict);
        if (fi->OutExpr && UDF_EvalFrame(fi->OutExpr, nullptr, io) != 0)
            bad = 1;
    }
    if (bad) {
        fi->Failed = 1;
        return -1;
    }
    return 0;
}

void terminate1(tFMU_Inst* fi)
{
    const tFMU1Funcs& f = fi->Entry->F1;
    if (_FMUDebug)
        Log("FMU: %s->fmiTerminateSlave()\n", fi->Name);
    f.TerminateSlave(fi->Component);
    if (_FMUDebug)
        Log("FMU: %s->fmiFreeSlaveInstance()\n", fi->Name);
    f.FreeSlaveInstance(fi->Component);
}

void FMU1_Delete(tFMU_Inst* fi)
{
    fmuinst_delete(fi, terminate1);
}

tFMU_Inst* cleanup1(tFMU_Inst* fi)
{
    return fmuinst_discard(fi, terminate1);
}

// For fmuinst_create, which must drop the component when there is no instance record to hand to
// terminate1.
void release1(const tFMU_Descr* e, void* c)
{
    e->F1.TerminateSlave(c);
    e->F1.FreeSlaveInstance(c);
}

// For a failure before fmiInitializeSlave has run: the slave is initialized first, so that
// fmiTerminateSlave in cleanup1 meets an initialized slave. The status is ignored because the
// instance is discarded either way.
tFMU_Inst* shutdown1(tFMU_Inst* fi)
{
    if (_FMUDebug)
        Log("FMU: %s->fmuInitializeSlave()\n", fi->Name);
    fi->Entry->F1.InitializeSlave(fi->Component, 0, fmiFalse, 0);
    return cleanup1(fi);
}

}  // namespace

tFMU_Inst* FMU1_New(tFMU_Descr* e, const char* suffix, const char* prefix, tInfo* paramFile, double dt)
{
    if (fmu_load_library(e) != 0)
        return nullptr;
    char* name = FMU_InstanceName(e, suffix);
    if (e->DebugLogging && e->LibUsers == 1)
        LogWarnF(EC_Init, "FMU '%s': Debug logging enabled", name);
    double timeout = 1;
    InfoGetDoubleDef(&timeout, e->PlugInfo, "FMU.Timeout", 1);
    const tFMU1Funcs& f = e->F1;
    const fmiCallbackFunctions cb = {FMU1_Logger, fmu_calloc, fmu_free, nullptr};
    if (_FMUDebug)
        Log("FMU: %s->fmiInstantiateSlave()\n", name);
    fmiComponent c = f.InstantiateSlave(name, e->Guid, e->LocationURI, "application/x-fmu-sharedlibrary", timeout,
                                        fmiFalse, fmiFalse, cb, e->DebugLogging ? fmiTrue : fmiFalse);
    if (_FMUDebug)
        Log("FMU: %s->fmiInstantiateSlave() = %p\n", name, c);
    tFMU_Inst* fi = fmuinst_create(e, name, prefix, c, 1, FMU1_Calc, FMU1_Delete, release1);
    if (!fi)
        return nullptr;
    static const int ParamGroups[] = {FMUVar_PreInit, FMUVar_Input};
    if (fmuinst_prepare(fi, dt, paramFile, ParamGroups, 2, 1) != 0)
        return shutdown1(fi);

    // A refused value is only noted here and examined after the initialization, when cleanup1 can
    // terminate the slave directly.
    int bad = FMU1_SetVars(fi, FMUVar_PreInit);
    bad |= FMU1_SetVars(fi, FMUVar_Input);
    if (_FMUDebug)
        Log("FMU: %s->fmuInitializeSlave()\n", fi->Name);
    if (f.InitializeSlave(c, 0, fmiFalse, 0) > fmiWarning) {
        LogErrF(EC_Init, "FMU '%s': fmiInitializeSlave(%s) failed", e->Name, fi->Name);
        return cleanup1(fi);
    }
    bad |= FMU1_GetOutputs(fi);
    if (bad)
        return cleanup1(fi);
    // Comes last, so that the table holds only completely created instances. The table keeps the
    // pointer, hence fi->Name, which lives as long as the instance; name was already freed in
    // fmuinst_create.
    fmuinst_add(e, c, fi->Name);
    return fi;
}
