/*
 * FMI 1.0 co-simulation (stand-alone) instance: the same record, naming, sampling, links,
 * parameter values and instance table as the FMI 2.0 instance (FMU2.cpp); only the calls into
 * the FMU differ. FMI 1.0 has no tunable parameters and no OSMP packaging, and its inputs are
 * set in every Calc, also in the cycles in which an undersampled FMU does not step.
 */
#include "cosim/fmu/fmuInt.h"

#include <cstdlib>
#include <cstring>

#include "core/Log.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/RTExpr.h"

namespace {

// Slot[g] and nSlot[g] list the variables of group g, so the start values and the cyclic inputs go
// out through the same path. A result other than 0 counts as a failure for the callers.
int FMU1_SetVars(tFMU_Inst* fi, int g)
{
    return fmu_set_slots(fi->Entry->F1, fi->Component, fi->Slot[g], fi->nSlot[g], &tFMU_Cell::c);
}

int FMU1_GetOutputs(tFMU_Inst* fi)
{
    return fmu_get_slots(fi->Entry->F1, fi->Component, fi->Slot[FMUVar_Output], fi->nSlot[FMUVar_Output],
                         &tFMU_Cell::c);
}

// One cycle: links and the input expression fill the input cells, the cells go to the FMU, it
// steps, and the outputs travel back through the links. The first failure skips the stages that
// follow it.
int FMU1_Calc(tFMU_Inst* fi, double dt, void* io)
{
    // A failure is latched in Failed at the end of this function, so a broken FMU is not called
    // again by later cycles.
    if (fi->Failed)
        return -1;
    const tFMU1Funcs& f = fi->Entry->F1;
    int bad = FMU_ApplyLinks(fi->InLink, fi->nInLink, io, FMU_LD_FMUIn);
    // Evaluated after the links, so an expression can build on or replace what a link has just
    // delivered.
    if (!bad && fi->InExpr && UDF_EvalFrame(fi->InExpr, nullptr, io) != 0)
        bad = 1;
    if (!bad)
        bad = FMU1_SetVars(fi, FMUVar_Input);
    if (!bad) {
        double h = 0;
        // n may be 0 in a cycle in which an undersampled FMU rests; the loop is then skipped, but
        // the outputs are still read and passed on.
        const int n = fmuinst_steps(fi, dt, &h);
        for (int i = 0; i < n; i++) {
            // Stricter than the initialisation: even fmiWarning ends the run here. FMUTime is the
            // start of the step, so with n = 2 and h = 0.0005 from 1.0 the calls get 1.0 and
            // 1.0005, and FMUTime ends at 1.001.
            const fmiStatus st = f.DoStep(fi->Component, fi->FMUTime, h, fmiTrue);
            if (st != fmiOK) {
                LogErrF(EC_Sim,
                        "FMU '%s': Calculation step failed at T=%gs, FMU's fmiDoStep() returned %u (expected 0/fmiOK)",
                        fi->Name, fi->FMUTime, (unsigned)st);
                // fmiPending means the FMU is still computing the step on its own, so it is
                // cancelled before the instance is given up.
                if (st == fmiPending)
                    f.CancelStep(fi->Component);
                bad = 1;
                break;
            }
            fi->FMUTime += h;
        }
    }
    if (!bad) {
        bad = FMU1_GetOutputs(fi);
        // The results are gathered with |=, so one failing link group does not keep the others
        // from being served in this cycle.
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

// The order matters: the slave's functions live in the library, so it is terminated before the
// unload, and Entry is fetched before fi is freed.
void FMU1_Delete(tFMU_Inst* fi)
{
    if (fi->UserData)
        LogWarnF(EC_Init, "FMU '%s': Context pointer still set, potential memory leak?", fi->Name);
    terminate1(fi);
    fmuinst_remove(fi->Component);
    tFMU_Descr* e = fi->Entry;
    fmu_unload_library(e);
    fmuinst_free(fi);
}

// For an instance that FMU1_New has not yet entered in the table, hence no fmuinst_remove. The
// null result lets the caller return it directly.
tFMU_Inst* cleanup1(tFMU_Inst* fi)
{
    terminate1(fi);
    tFMU_Descr* e = fi->Entry;
    fmuinst_free(fi);
    fmu_unload_library(e);
    return nullptr;
}

// For failures between instantiation and initialisation: the slave is initialised first, so that
// cleanup1 terminates one that has been through that state. The result is ignored, as the instance
// is dropped anyway.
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
    // LibUsers is 1 only for the first user of the library, so further instances do not repeat the
    // warning.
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
    if (!c) {
        free(name);
        fmu_unload_library(e);
        return nullptr;
    }
    tFMU_Inst* fi = fmuinst_alloc(e, name, prefix, c, 1);
    free(name);
    if (!fi) {
        f.TerminateSlave(c);
        f.FreeSlaveInstance(c);
        fmu_unload_library(e);
        return nullptr;
    }
    fi->Calc = FMU1_Calc;
    fi->Delete = FMU1_Delete;
    tInfo* pi = e->PlugInfo;
    if (iGetBoolDef(pi, "FMU.Inputs.ShowInDDict", 0)) {
        fmuinst_show(fi, FMUVar_Input, "In", DVA_None);
        fi->InputsShown = 1;
    }
    if (iGetBoolDef(pi, "FMU.Outputs.ShowInDDict", 0)) {
        fmuinst_show(fi, FMUVar_Output, "Out", DVA_None);
        fi->OutputsShown = 1;
    }
    if (fmuinst_sampling(fi, dt) != 0)
        return shutdown1(fi);
    if (FMU_LinksSetup(fi) != 0)
        return shutdown1(fi);
    static const int ParamGroups[] = {FMUVar_PreInit, FMUVar_Input};
    if (fmuinst_params(fi, paramFile, ParamGroups, 2, 1) != 0)
        return shutdown1(fi);

    // Start values must reach the slave before fmiInitializeSlave. A failure is only remembered
    // here and acted on after the initialisation, where cleanup1 is the matching way out.
    int bad = FMU1_SetVars(fi, FMUVar_PreInit);
    bad |= FMU1_SetVars(fi, FMUVar_Input);
    if (_FMUDebug)
        Log("FMU: %s->fmuInitializeSlave()\n", fi->Name);
    // fmiOK (0) and fmiWarning (1) pass; fmiDiscard (2) and above fail.
    if (f.InitializeSlave(c, 0, fmiFalse, 0) > fmiWarning) {
        LogErrF(EC_Init, "FMU '%s': fmiInitializeSlave(%s) failed", e->Name, fi->Name);
        return cleanup1(fi);
    }
    // Read once here, so the output cells hold the FMU's initial values before the first Calc.
    bad |= FMU1_GetOutputs(fi);
    if (bad)
        return cleanup1(fi);
    // Entered last, so the table does not get an instance whose set-up failed.
    fmuinst_add(e, c, fi->Name);
    return fi;
}
