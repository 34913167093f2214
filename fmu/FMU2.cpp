/*
 * FMU instances: the generic operations (FMU_New chooses FMI 1.0 or 2.0 by the entry's version,
 * the others call through the instance's five slots), the parts both versions share (variable
 * slots, sampling, parameter values, quantities, freeing), the instance table that the loggers
 * use to find an FMU's entry, and the FMI 2.0 co-simulation instance.
 *
 * Per cycle (FMU_Calc, main thread) nothing is allocated or formatted: slots, links and
 * expressions are prepared in New. A failed step is logged once; the instance then refuses every
 * further step silently until it is deleted.
 */
#include "fmu/fmuInt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/RTExpr.h"

namespace {

// A row borrows both pointers: Name is the instance's own string, so the row has to leave the
// table before the instance is freed.
struct tInstPair {
    tFMU_Descr* Entry;
    void*       Component;
    const char* Name;        /* the instance's own name */
};
// Holds an instance from the end of its New until its Delete; one that is still being created is
// not found here.
std::vector<tInstPair> instTable;

/* Where the quantities of a deleted instance point, so that the dictionary never points into
 * freed memory. */
double  dummyDouble;
int32_t dummyInt;
signed char dummyChar;

// FMI 2.0 hands the callbacks over by pointer and the FMU may use them as long as it lives, so
// they have static storage. FMI 1.0 takes the structure by value, which is why FMU1_New can build
// it on the stack.
const fmi2CallbackFunctions Callbacks2 = {FMU2_Logger, fmu_calloc, fmu_free, nullptr, nullptr};

// NULL becomes an empty heap string, so the copy can be printed, compared and freed like any
// other.
char* dupStr(const char* s)
{
    return strdup(s ? s : "");
}

}  // namespace

/* ---------------- instance table ---------------- */

KS_FMU_REPLACEABLE void fmuinst_init(void)
{
    instTable.clear();
    instTable.reserve(4);
}

KS_FMU_REPLACEABLE void fmuinst_cleanup(void)
{
    instTable.clear();
    instTable.shrink_to_fit();
}

int fmuinst_add(tFMU_Descr* e, void* component, const char* name)
{
    instTable.push_back({e, component, name});
    return 0;
}

KS_FMU_REPLACEABLE tFMU_Descr* fmuinst_entry_named(const char* instName)
{
    if (!instName)
        return nullptr;
    for (const tInstPair& p : instTable)
        if (std::strcmp(p.Name, instName) == 0)
            return p.Entry;
    return nullptr;
}

// Searches by component, which is unique among live instances, and not by name. A miss is logged
// and returned as -1, and the table stays unchanged.
int fmuinst_remove(void* component)
{
    for (size_t i = 0; i < instTable.size(); i++) {
        if (instTable[i].Component == component) {
            // The last row fills the gap, so removal shifts nothing but does not keep the order of
            // the rows.
            instTable[i] = instTable.back();
            instTable.pop_back();
            return 0;
        }
    }
    LogErrF(EC_Init, "Internal error, FMU instance not found\n");
    return -1;
}

KS_FMU_REPLACEABLE tFMU_Descr* fmuinst_entry_of(void* component)
{
    if (!component)
        return nullptr;
    for (const tInstPair& p : instTable)
        if (p.Component == component)
            return p.Entry;
    return nullptr;
}

/* ---------------- generic operations ---------------- */

char* FMU_InstanceName(const tFMU_Descr* e, const char* suffix)
{
    char buf[1024];
    if (suffix)
        std::snprintf(buf, sizeof buf, "%s.%s", e->Name, suffix);
    else if (e->LibUsers <= 1)
        std::snprintf(buf, sizeof buf, "%s", e->Name);
    else
        std::snprintf(buf, sizeof buf, "%s.%d", e->Name, e->LibUsers - 1);
    return strdup(buf);
}

KS_FMU_REPLACEABLE tFMU_Inst* FMU_New(tFMU_Descr* entry, const char* suffix, const char* prefix, tInfo* paramFile, double dt)
{
    if (!entry)
        return nullptr;
    // Only the exact text "1.0" selects FMI 1.0; an entry without a version is treated as FMI 2.0.
    if (entry->FmiVersion && std::strcmp(entry->FmiVersion, "1.0") == 0)
        return FMU1_New(entry, suffix, prefix, paramFile, dt);
    return FMU2_New(entry, suffix, prefix, paramFile, dt);
}

// A NULL instance yields -1, the same result as a failed step, so a model whose New failed needs
// no check of its own before calling.
KS_FMU_REPLACEABLE int FMU_Calc(tFMU_Inst* fi, double dt, void* io)
{
    return fi ? fi->Calc(fi, dt, io) : -1;
}

KS_FMU_REPLACEABLE void FMU_Delete(tFMU_Inst* fi)
{
    if (fi)
        fi->Delete(fi);
}

KS_FMU_REPLACEABLE void FMU_SetUserData(tFMU_Inst* fi, void* data)
{
    if (fi)
        fi->SetUserData(fi, data);
}

KS_FMU_REPLACEABLE void* FMU_GetUserData(tFMU_Inst* fi)
{
    return fi ? fi->GetUserData(fi) : nullptr;
}

KS_FMU_REPLACEABLE int FMU_SetAddr(tFMU_Inst* fi, const char* name, void* addr)
{
    return fi ? fi->SetAddr(fi, name, addr) : -1;
}

/* ---------------- shared parts ---------------- */

namespace {

void setUserData(tFMU_Inst* fi, void* data)
{
    fi->UserData = data;
}

void* getUserData(tFMU_Inst* fi)
{
    return fi->UserData;
}

}  // namespace

// Rebinds a variable in the instance's private copy of the interface; the class's proxy and other
// instances keep their addresses. Flags do not matter for the search, since the mask covers
// inputs, outputs and parameters.
int fmuinst_setaddr(tFMU_Inst* fi, const char* name, void* addr)
{
    tFMU_IFVar* v = FMU_FindIFVar(fi->IFVar, name, FMU_IFVAR_IN | FMU_IFVAR_OUT | FMU_IFVAR_PARAM);
    if (!v) {
        LogErrF(EC_Init, "FMU '%s': FMU_SetAddr(%s): No such variable", fi->Name, name ? name : "");
        return -1;
    }
    // A variable located by an offset is found through the I/O record passed to Calc, so it cannot
    // also take a fixed address.
    if (v->Offset != 0) {
        LogErrF(EC_Init, "FMU '%s': FMU_SetAddr(%s): Variable was previously declared IF-relative", fi->Name, name);
        return -1;
    }
    v->Addr = addr;
    return 0;
}

// Builds the record without calling the FMU: the five operation slots except Calc and Delete,
// which fmuinst_create fills in, a private copy of the interface variables, and the FMU's
// variables sorted into one slot array per group. The strings passed in are copied; the component
// is only stored.
tFMU_Inst* fmuinst_alloc(tFMU_Descr* e, const char* name, const char* prefix, void* component, int fmi1)
{
    auto* fi = static_cast<tFMU_Inst*>(calloc(1, sizeof(tFMU_Inst)));
    if (!fi)
        return nullptr;
    fi->SetUserData = setUserData;
    fi->GetUserData = getUserData;
    fi->SetAddr = fmuinst_setaddr;
    fi->Entry = e;
    fi->Name = dupStr(name);
    fi->Prefix = dupStr(prefix);
    fi->Component = component;
    fi->IsFMI1 = fmi1;

    /* the class's interface as it is now: a later re-registration leaves this instance alone */
    const tFMU_Proxy* p = FMU_GetProxy((int)e->ModelClass);
    const int n = p && p->Registered ? p->nVar : 0;
    // The extra entry stays zeroed by calloc and ends the array for FMU_FindIFVar, which gets no
    // count. It also gives a class without a proxy a valid, empty array.
    fi->IFVar = static_cast<tFMU_IFVar*>(calloc((size_t)n + 1, sizeof(tFMU_IFVar)));
    fi->nIFVar = n;
    fi->IFVarCap = n;
    for (int i = 0; i < n && fi->IFVar; i++) {
        fi->IFVar[i] = p->Var[i];
        // The structure copy above took over the proxy's string pointers; they are replaced by own
        // copies, because fmuinst_free frees them and a re-registration may change the proxy.
        fi->IFVar[i].Name = dupStr(p->Var[i].Name);
        fi->IFVar[i].Unit = dupStr(p->Var[i].Unit);
    }

    // First pass: the arrays are sized by counting, so that they never have to grow. A group
    // number beyond the last one is counted in the last group; the second pass must clamp in the
    // same way, or it would write past an array.
    int count[FMUVar_nGroups] = {};
    for (int i = 0; i < e->nVar; i++)
        count[std::min<unsigned>(e->Var[i].Group, FMUVar_nGroups - 1)]++;
    for (int g = 0; g < FMUVar_nGroups; g++)
        fi->Slot[g] = static_cast<tFMU_VarSlot*>(calloc((size_t)count[g] + 1, sizeof(tFMU_VarSlot)));
    for (int i = 0; i < e->nVar; i++) {
        tFMU_ScalarVar* v = &e->Var[i];
        const int g = (int)std::min<unsigned>(v->Group, FMUVar_nGroups - 1);
        // nSlot serves as the fill position here and ends up equal to count[g].
        tFMU_VarSlot& s = fi->Slot[g][fi->nSlot[g]++];
        s.Var = v;
        switch (v->Type) {
        case FMUT_Real:
            s.Read = DDTypeInfo[DDT_Double].Read;
            s.Write = DDTypeInfo[DDT_Double].Write;
            // The address points into the slot itself, as do the quantities that fmuinst_show
            // declares, so a slot array must not be moved or reallocated while the instance lives.
            s.Addr = &s.Value.d;
            break;
        case FMUT_Boolean:
            // fmiBoolean is a char, so an int accessor would reach beyond the value that the FMI
            // 1.0 calls read and write.
            if (fmi1) {
                s.Read = DDTypeInfo[DDT_Char].Read;
                s.Write = DDTypeInfo[DDT_Char].Write;
                s.Addr = &s.Value.c;
                break;
            }
            [[fallthrough]];   /* fmi2Boolean is an int */
        case FMUT_Integer:
        case FMUT_Enum:
            s.Read = DDTypeInfo[DDT_Int].Read;
            s.Write = DDTypeInfo[DDT_Int].Write;
            s.Addr = &s.Value.i;
            break;
        default: break;   /* String: no accessors, the cell holds a heap text */
        }
    }
    return fi;
}

// Declares the cells of a group as quantities named "FMU.", instance name, word and variable name.
// Quant records which slots were declared; unshow relies on it and must be given the same word and
// place to form the same definitions.
void fmuinst_show(tFMU_Inst* fi, int group, const char* word, int place)
{
    char name[1024];
    for (int i = 0; i < fi->nSlot[group]; i++) {
        tFMU_VarSlot& s = fi->Slot[group][i];
        const tFMU_ScalarVar* v = s.Var;
        std::snprintf(name, sizeof name, "FMU.%s.%s.%s", fi->Name, word, v->Name);
        const char* unit = v->Unit ? v->Unit : "";
        if (v->Type == FMUT_Real)
            s.Quant = DDefDouble(nullptr, name, unit, &s.Value.d, place);
        else if (v->Type == FMUT_Integer)
            s.Quant = DDefInt(nullptr, name, unit, &s.Value.i, place);
        else if (v->Type == FMUT_Boolean)
            s.Quant = DDefStates(DDefChar(nullptr, name, unit, reinterpret_cast<signed char*>(&s.Value.c), place), 2, 0);
        else
            break;   /* the declaration of a group stops at its first String or Enumeration */
    }
}

namespace {

/* Point the quantities of a group at the dummies again. */
void unshow(tFMU_Inst* fi, int group, const char* word, int place)
{
    char name[1024];
    for (int i = 0; i < fi->nSlot[group]; i++) {
        tFMU_VarSlot& s = fi->Slot[group][i];
        // Slots after the point where the declaration stopped have no quantity, and redefining
        // them would create new ones.
        if (!s.Quant)
            continue;
        std::snprintf(name, sizeof name, "FMU.%s.%s.%s", fi->Name, word, s.Var->Name);
        const char* unit = s.Var->Unit ? s.Var->Unit : "";
        if (s.Var->Type == FMUT_Real)
            DDefDouble(nullptr, name, unit, &dummyDouble, place);
        else if (s.Var->Type == FMUT_Integer)
            DDefInt(nullptr, name, unit, &dummyInt, place);
        else
            DDefChar(nullptr, name, unit, &dummyChar, place);
        s.Quant = nullptr;
    }
}

}  // namespace

// Frees what fmuinst_alloc, the parameter step and the link setup attached to the instance, but
// does not terminate the FMU or release its library; the callers do that. It reads the entry and
// its variable descriptions, so both must still exist.
void fmuinst_free(tFMU_Inst* fi)
{
    if (!fi)
        return;
    // The quantities have to be redirected first, while the slots they point into and the instance
    // name that forms their names still exist.
    if (fi->InputsShown)
        unshow(fi, FMUVar_Input, "In", DVA_None);
    if (fi->OutputsShown)
        unshow(fi, FMUVar_Output, "Out", DVA_None);
    if (fi->TunablesShown)
        unshow(fi, FMUVar_Tunable, "Par", DVA_IO_In);
    const tFMU_OSMPConn* c = fi->Entry->OSMP;
    // The input message of the last step is still held, since FMU2_Calc releases it only when it
    // makes the next one. These records hang on the entry, not on the instance, so the pointer is
    // cleared to keep a later Calc or free from releasing it twice.
    for (unsigned i = 0; c && !fi->IsFMI1 && i < c->nIn; i++) {
        tFMU_OSMPInput* in = c->In[i];
        if (in && in->Ptr) {
            in->Release(in->Ptr);
            in->Ptr = nullptr;
            in->Size = 0;
        }
    }
    for (int g = 0; g < FMUVar_nGroups; g++) {
        for (int i = 0; i < fi->nSlot[g]; i++) {
            tFMU_VarSlot& s = fi->Slot[g][i];
            // Only String cells own memory. Value and LastSent are separate copies, hence two
            // frees.
            if (s.Var->Type == FMUT_String) {
                free(s.Value.s);
                free(s.LastSent.s);
            }
        }
        free(fi->Slot[g]);
    }
    FMU_FreeLinks(fi);
    for (int i = 0; i < fi->nIFVar; i++) {
        free(fi->IFVar[i].Name);
        free(fi->IFVar[i].Unit);
    }
    free(fi->IFVar);
    free(fi->Name);
    free(fi->Prefix);
    free(fi);
}

namespace {

/* Both steps are whole numbers of this many parts of a second (within 1e-9). */
double scaleFor(double a, double m)
{
    double k = 1;
    auto whole = [](double x) { return std::fabs(x - std::floor(x + 0.5)) <= 1e-9 * std::max(1.0, std::fabs(x)); };
    // Example: for 0.0015 and 0.003 the loop goes on to 10000, which gives 15 and 30. The third
    // condition keeps scaling while the smaller step would still round to 0, which a very small
    // step passes as "whole". The limit of 1e12 ends the loop for steps such as 1/3 that no power
    // of ten makes whole.
    while (k < 1e12 && (!whole(a * k) || !whole(m * k) || std::min(a, m) * k + 0.5 < 1))
        k *= 10;
    return k;
}

}  // namespace

// Relates the application's step a to the FMU's own step m and stores the result for
// fmuinst_steps. Equal steps give OverSamp 1; a longer application step gives OverSamp above 1; a
// shorter one sets UnderSamp, and the FMU then steps only in some cycles. A ratio that is not a
// whole number is refused with -1.
int fmuinst_sampling(tFMU_Inst* fi, double a)
{
    const char* nm = fi->Entry->Name;
    // Without a positive FMU.DeltaT the FMU follows the application's step.
    double m = iGetDoubleDef(fi->Entry->PlugInfo, "FMU.DeltaT", -1);
    if (a <= 0 && m > 0) {
        LogErrF(EC_Init, "FMU '%s': Fixed FMU sample time specified, but variable sample time required\n", nm);
        return -1;
    }
    if (m <= 0)
        m = a;
    fi->FMUStep = m;
    fi->OverSamp = 0;
    fi->UnderSamp = 0;
    fi->UnderCnt = 0;
    fi->CycleOffset = 0;
    // With a variable step, FMUStep is not positive here, which tells fmuinst_steps to pass each
    // dt through unchanged.
    if (a <= 0) {
        if (_FMUDebug)
            Log("FMU: FMU '%s': Sampling dtapp=%g dtmodel=%g\n", nm, a, m);
        return 0;
    }
    const double hi = std::max(a, m), lo = std::min(a, m);
    // Bounds the factor before it is cast to int below.
    if ((int64_t)(hi / lo + 0.5) > 1000000000LL) {
        LogErrF(EC_Init, "FMU '%s': Factor between global step size and FMU step size exceeds 1e9", nm);
        return -1;
    }
    /* Rounding each step to a whole number after scaling by ten until the smaller one reaches 1
     * took 0.0015 for 0.002 (and refused 0.0015 against 0.003): scale until both are whole. */
    const double k = scaleFor(a, m);
    const int64_t A = (int64_t)(a * k + 0.5), M = (int64_t)(m * k + 0.5);
    if (A < M) {
        if (M % A != 0) {
            LogErrF(EC_Init, "FMU '%s': The sample times of FMU and application have to be integer multiples\n", nm);
            return -1;
        }
        // Example: a = 0.001 and m = 0.01 scale to 1 and 10, so U is 10. UnderCnt starts at 9, so
        // that with offset 0 the very first cycle already steps.
        const int U = (int)(M / A);
        fi->OverSamp = 1;
        fi->UnderSamp = U;
        fi->UnderCnt = U - 1;
        int off = iGetLongDef(fi->Entry->PlugInfo, "FMU.CycleOffset", 0);
        if (off < 0 || off > U - 1) {
            // Wraps the offset into the range, also for negative values, where % alone would give
            // a negative result: with U = 10, -1 becomes 9 and 12 becomes 2.
            const int fixed = ((off % U) + U) % U;
            LogWarnF(EC_Init,
                     "FMU '%s': cycle offset has to be in range 0 - %d (for specified step size %.4f). A value of %d "
                     "will be used.",
                     nm, U - 1, m, fixed);
            off = fixed;
        }
        fi->CycleOffset = off;
    } else if (A > M) {
        if (A % M != 0) {
            LogErrF(EC_Init, "FMU '%s': The sample times of FMU and application have to be integer multiples\n", nm);
            return -1;
        }
        // Example: a = 0.01 and m = 0.002 scale to 10 and 2, which gives five FMU steps per cycle.
        fi->OverSamp = (int)(A / M);
    } else {
        fi->OverSamp = 1;
    }
    if (_FMUDebug)
        Log("FMU: FMU '%s': Sampling dtapp=%g dtmodel=%g OverSampFac=%d UnderSampFac=%d\n", nm, a, m, fi->OverSamp,
            fi->UnderSamp);
    return 0;
}

// Returns how many steps the FMU takes in this cycle and their length in *h; with 0 steps *h is
// left unset. While undersampling it advances the cycle counter, so it must be called exactly once
// per cycle.
int fmuinst_steps(tFMU_Inst* fi, double dt, double* h)
{
    if (fi->FMUStep <= 0) {
        *h = dt;
        return 1;
    }
    if (fi->UnderSamp > 0) {
        fi->UnderCnt++;
        // Example with UnderSamp 4 and CycleOffset 1: the counter starts at 3, the first call
        // reaches 4 and 4 - 1 is not 4, the second reaches 5 and steps. The counter restarts at 1,
        // so the next step follows four calls later. The offset is thus the number of cycles
        // before the first step.
        if (fi->UnderCnt - fi->CycleOffset != fi->UnderSamp)
            return 0;
        fi->UnderCnt = fi->CycleOffset;
        *h = fi->FMUStep;
        return 1;
    }
    const int n = std::max(fi->OverSamp, 1);
    *h = dt / n;
    return n;
}

// Fills the cells of the given groups, first from the FMU's start values and then, where allowed,
// from the parameter file, which wins. Nothing is sent to the FMU here; New does that afterwards.
// A slot with neither source keeps its zeroed cell.
int fmuinst_params(tFMU_Inst* fi, tInfo* pf, const int* groups, int nGroups, int fmi1)
{
    tFMU_Descr* e = fi->Entry;
    int nMap = 0;
    tFMU_ParamMap* maps = FMU_ReadParamMappings(e->PlugInfo, &nMap);
    for (int i = 0; i < nMap; i++) {
        bool known = false;
        for (int j = 0; j < e->nVar && !known; j++)
            known = std::strcmp(e->Var[j].Name, maps[i].Param) == 0;
        // An unknown name in a mapping only draws a warning, as no slot will ask for it.
        if (!known)
            LogWarnF(EC_Init, "FMU '%s': Parameter mappings: Unknown parameter '%s'", e->Name, maps[i].Param);
    }
    int rv = 0;
    for (int gi = 0; gi < nGroups; gi++) {
        const int g = groups[gi];
        for (int i = 0; i < fi->nSlot[g]; i++) {
            tFMU_VarSlot& s = fi->Slot[g][i];
            const tFMU_ScalarVar* v = s.Var;
            if (v->HasStart) {
                switch (v->Type) {
                case FMUT_Real:
                    // LastSent gets the same value because New sends the cells itself; otherwise
                    // sendTunables would take the initial values for a change in the first step.
                    s.Value.d = s.LastSent.d = v->Start;
                    if (_FMUDebug)
                        Log("FMU: Update param '%s' from start value: %g\n", v->Name, v->Start);
                    break;
                case FMUT_Integer:
                case FMUT_Enum:
                    s.Value.i = s.LastSent.i = (int32_t)v->Start;
                    if (_FMUDebug)
                        Log("FMU: Update param '%s' from start value: %d\n", v->Name, (int)v->Start);
                    break;
                case FMUT_Boolean:
                    if (fmi1)
                        s.Value.c = v->Start != 0 ? 1 : 0;
                    else
                        s.Value.i = v->Start != 0 ? 1 : 0;
                    s.LastSent.i = (int32_t)v->Start;
                    if (_FMUDebug)
                        Log("FMU: Update param '%s' from start value: %d\n", v->Name, (int)v->Start);
                    break;
                case FMUT_String:
                    free(s.Value.s);
                    free(s.LastSent.s);
                    s.Value.s = dupStr(v->StartText);
                    s.LastSent.s = dupStr(v->StartText);
                    if (_FMUDebug)
                        Log("FMU: Update param '%s' from start value: '%s'\n", v->Name, v->StartText);
                    break;
                default: break;
                }
            }
            // The start values are already in place, so leaving here is a complete result and no
            // error.
            if (!e->InitParamStartValues || !pf)
                continue;
            char keyBuf[1024];
            // A mapping replaces the whole key. Without one the key is the instance's prefix, a
            // dot and the variable name.
            const char* key = FMU_MapParam(maps, nMap, v->Name);
            if (!key) {
                std::snprintf(keyBuf, sizeof keyBuf, "%s.%s", fi->Prefix, v->Name);
                key = keyBuf;
            }
            const int kind = InfoGetKeyKind(pf, key);
            // The loop goes on after the error, so that one start reports all the invalid entries;
            // rv makes the creation fail at the end, after the mappings are freed.
            if (kind == 2) {
                LogErrF(EC_Init, "Parameter '%s': Invalid quorvant entry '%s'", v->Name, key);
                rv = -1;
                continue;
            }
            if (kind != 1) {
                if (_FMUDebug)
                    Log("FMU: Update param '%s' from '%s': No quorvant entry\n", v->Name, key);
                continue;
            }
            switch (v->Type) {
            case FMUT_Real:
                s.Value.d = s.LastSent.d = iGetDouble(pf, key);
                if (_FMUDebug)
                    Log("FMU: Update param '%s' from '%s': %g\n", v->Name, key, s.Value.d);
                break;
            case FMUT_Integer:
            case FMUT_Enum:
                s.Value.i = s.LastSent.i = iGetInt(pf, key);
                if (_FMUDebug)
                    Log("FMU: Update param '%s' from '%s': %d\n", v->Name, key, (int)s.Value.i);
                break;
            case FMUT_Boolean: {
                const int b = iGetBool(pf, key) ? 1 : 0;
                if (fmi1)
                    s.Value.c = (char)b;
                else
                    s.Value.i = b;
                s.LastSent.i = b;
                if (_FMUDebug)
                    Log("FMU: Update param '%s' from '%s': %d\n", v->Name, key, b);
                break;
            }
            case FMUT_String: {
                const char* t = iGetString(pf, key);
                // A start value may have filled both texts just before, so they are freed before
                // being replaced.
                free(s.Value.s);
                free(s.LastSent.s);
                s.Value.s = dupStr(t);
                s.LastSent.s = dupStr(t);
                if (_FMUDebug)
                    Log("FMU: Update param '%s' from '%s': %s\n", v->Name, key, s.Value.s);
                break;
            }
            default: LogWarnF(EC_Init, "Parameter '%s' ignored; unexpected type %u", v->Name, (unsigned)v->Type); break;
            }
        }
    }
    FMU_FreeParamMappings(maps, nMap);
    return rv;
}

// Common part of both New functions after the instantiation. It takes ownership of name and frees
// it on each path, so callers go on with fi->Name. When it returns NULL, the component and the
// library use are already given back and the caller must not clean up again.
tFMU_Inst* fmuinst_create(tFMU_Descr* e, char* name, const char* prefix, void* c, int fmi1,
                          int (*calc)(tFMU_Inst*, double, void*), void (*del)(tFMU_Inst*),
                          void (*release)(const tFMU_Descr*, void*))
{
    if (!c) {
        free(name);
        fmu_unload_library(e);
        return nullptr;
    }
    tFMU_Inst* fi = fmuinst_alloc(e, name, prefix, c, fmi1);
    free(name);
    if (!fi) {
        release(e, c);
        fmu_unload_library(e);
        return nullptr;
    }
    fi->Calc = calc;
    fi->Delete = del;
    tInfo* pi = e->PlugInfo;
    if (iGetBoolDef(pi, "FMU.Inputs.ShowInDDict", 0)) {
        fmuinst_show(fi, FMUVar_Input, "In", DVA_None);
        fi->InputsShown = 1;
    }
    if (iGetBoolDef(pi, "FMU.Outputs.ShowInDDict", 0)) {
        fmuinst_show(fi, FMUVar_Output, "Out", DVA_None);
        fi->OutputsShown = 1;
    }
    return fi;
}

// Stops at the first part that fails. Both New functions call it before the FMU is initialized,
// and so answer a failure with their shutdown function, which completes the initialization before
// terminating.
int fmuinst_prepare(tFMU_Inst* fi, double dt, tInfo* paramFile, const int* groups, int nGroups, int fmi1)
{
    if (fmuinst_sampling(fi, dt) != 0)
        return -1;
    if (FMU_LinksSetup(fi) != 0)
        return -1;
    if (fmuinst_params(fi, paramFile, groups, nGroups, fmi1) != 0)
        return -1;
    return 0;
}

// The expression runs after the links and is skipped when a link failed. Both only fill cells;
// passing them to the FMU is a separate step.
int fmuinst_inputs(tFMU_Inst* fi, void* io)
{
    int bad = FMU_ApplyLinks(fi->InLink, fi->nInLink, io, FMU_LD_FMUIn);
    if (!bad && fi->InExpr && UDF_EvalFrame(fi->InExpr, nullptr, io) != 0)
        bad = 1;
    return bad;
}

// For an instance that is in the table. The row stays until after the termination, so that
// messages from these last calls can still be matched to their entry, and goes before fmuinst_free
// releases the name it points to.
void fmuinst_delete(tFMU_Inst* fi, void (*terminate)(tFMU_Inst*))
{
    // The context belongs to the user's code, so it is reported and not freed.
    if (fi->UserData)
        LogWarnF(EC_Init, "FMU '%s': Context pointer still set, potential memory leak?", fi->Name);
    terminate(fi);
    fmuinst_remove(fi->Component);
    tFMU_Descr* e = fi->Entry;
    fmu_unload_library(e);
    fmuinst_free(fi);
}

// For an instance whose creation failed: it has not been entered in the table yet, so there is no
// row to remove. Returning NULL lets New pass the result straight on.
tFMU_Inst* fmuinst_discard(tFMU_Inst* fi, void (*terminate)(tFMU_Inst*))
{
    terminate(fi);
    tFMU_Descr* e = fi->Entry;
    fmuinst_free(fi);
    fmu_unload_library(e);
    return nullptr;
}

/* ---------------- FMI 2.0 ---------------- */

namespace {

int setVars2(tFMU_Inst* fi, int g)
{
    return fmu_set_slots(fi->Entry->F2, fi->Component, fi->Slot[g], fi->nSlot[g], &tFMU_Cell::i);
}

int getVars2(tFMU_Inst* fi, int g)
{
    return fmu_get_slots(fi->Entry->F2, fi->Component, fi->Slot[g], fi->nSlot[g], &tFMU_Cell::i);
}

/* Changed tunables go out before the step; unchanged ones are never sent again. */
int sendTunables(tFMU_Inst* fi)
{
    // One changed value is enough to send the whole group, since setVars2 works by group. LastSent
    // is updated before the sending; a failed send needs no repeat because the instance then
    // refuses further steps.
    bool changed = false;
    for (int i = 0; i < fi->nSlot[FMUVar_Tunable]; i++) {
        tFMU_VarSlot& s = fi->Slot[FMUVar_Tunable][i];
        switch (s.Var->Type) {
        case FMUT_Real:
            if (s.Value.d != s.LastSent.d) {
                s.LastSent.d = s.Value.d;
                changed = true;
            }
            break;
        case FMUT_Integer:
        case FMUT_Boolean:
        case FMUT_Enum:
            if (s.Value.i != s.LastSent.i) {
                s.LastSent.i = s.Value.i;
                changed = true;
            }
            break;
        case FMUT_String:
            // Texts are compared by content, because Value and LastSent are separate allocations.
            if (s.Value.s && s.LastSent.s && std::strcmp(s.Value.s, s.LastSent.s) != 0) {
                free(s.LastSent.s);
                s.LastSent.s = strdup(s.Value.s);
                changed = true;
            }
            break;
        default: break;
        }
    }
    return changed ? setVars2(fi, FMUVar_Tunable) : 0;
}

// Makes or releases the configuration messages, which exist only during initialization. It does
// nothing unless the OSMP version compares equal to 1.0.0. Each create call in New must be
// followed by the release call before New returns.
void configs2(tFMU_Inst* fi, bool create)
{
    tFMU_OSMPConn* c = fi->Entry->OSMP;
    static const unsigned char V100[4] = {1, 0, 0, 0};
    if (!c || FMU_OSMP_CmpVersion(c->Version, V100) != 0)
        return;
    for (unsigned i = 0; i < c->nCfg; i++) {
        tFMU_OSMPInput* r = c->Cfg[i];
        if (!r)
            continue;
        if (create) {
            r->Create(&r->Ptr, &r->Size);
        } else if (r->Ptr) {
            r->Release(r->Ptr);
            r->Ptr = nullptr;
            r->Size = 0;
        }
    }
}

int FMU2_Calc(tFMU_Inst* fi, double dt, void* io)
{
    if (fi->Failed)
        return -1;
    const tFMU2Funcs& f = fi->Entry->F2;
    tFMU_OSMPConn* osmp = fi->Entry->OSMP;
    int bad = 0;
    // True in cycles in which the FMU will step. The + 1 anticipates the increment that
    // fmuinst_steps makes before its own comparison, so the two conditions must be changed
    // together. In other cycles inputs and tunables are left alone, and a tunable changed in
    // between is found at the next step.
    if (fi->UnderSamp == 0 || fi->UnderSamp == fi->UnderCnt - fi->CycleOffset + 1) {
        for (unsigned i = 0; osmp && i < osmp->nIn; i++) {
            tFMU_OSMPInput* r = osmp->In[i];
            if (!r)
                continue;
            // The previous message is kept until its successor is due, so the memory stays valid
            // throughout the step that uses it.
            if (r->Ptr) {
                r->Release(r->Ptr);
                r->Ptr = nullptr;
                r->Size = 0;
            }
            r->Create(&r->Ptr, &r->Size);
        }
        bad = fmuinst_inputs(fi, io);
        if (!bad)
            bad = sendTunables(fi);
        if (!bad)
            bad = setVars2(fi, FMUVar_Input);
    }
    if (!bad)
        bad = fmu_do_steps(f, fi, dt, fmi2True, fmi2Pending, "fmi2DoStep", "fmi2OK");
    if (!bad) {
        // Not tied to the undersampling test above: outputs are also read and passed on in cycles
        // without a step.
        bad = getVars2(fi, FMUVar_Output);
        bad |= FMU_ApplyLinks(fi->IFLink, fi->nIFLink, io, FMU_LD_IF);
        bad |= FMU_ApplyLinks(fi->QLink, fi->nQLink, io, FMU_LD_DDict);
        bad |= FMU_ApplyLinks(fi->OsmpLink, fi->nOsmpLink, io, FMU_LD_OSMP);
        if (fi->OutExpr && UDF_EvalFrame(fi->OutExpr, nullptr, io) != 0)
            bad = 1;
        for (unsigned i = 0; osmp && i < osmp->nOut; i++)
            if (tFMU_OSMPOutput* r = osmp->Out[i])
                r->Receive(r->Ptr, r->Size);
    }
    if (bad) {
        fi->Failed = 1;
        return -1;
    }
    return 0;
}

void terminate2(tFMU_Inst* fi, const char* tName, const char* fName)
{
    const tFMU2Funcs& f = fi->Entry->F2;
    if (_FMUDebug)
        Log("FMU: %s->%s()\n", fi->Name, tName);
    f.Terminate(fi->Component);
    if (_FMUDebug)
        Log("FMU: %s->%s()\n", fi->Name, fName);
    f.FreeInstance(fi->Component);
}

void FMU2_Delete(tFMU_Inst* fi)
{
    fmuinst_delete(fi, [](tFMU_Inst* i) { terminate2(i, "fmi2TerminateSlave", "fmi2FreeSlaveInstance"); });
}

/* Creation failed after instantiation: the FMU is shut down properly, the library released. */
tFMU_Inst* cleanup2(tFMU_Inst* fi)
{
    return fmuinst_discard(fi, [](tFMU_Inst* i) { terminate2(i, "fmi2Terminate", "fmi2FreeInstance"); });
}

void release2(const tFMU_Descr* e, void* c)
{
    e->F2.Terminate(c);
    e->F2.FreeInstance(c);
}

// For a failure between instantiation and initialization. FMI 2.0 does not allow fmi2Terminate
// directly after fmi2Instantiate, so the FMU is led through the initialization mode first; the
// statuses are ignored because it is discarded anyway.
tFMU_Inst* shutdown2(tFMU_Inst* fi)
{
    const tFMU2Funcs& f = fi->Entry->F2;
    if (_FMUDebug)
        Log("FMU: %s->fmi2EnterInitializationMode()\n", fi->Name);
    f.EnterInitializationMode(fi->Component);
    if (_FMUDebug)
        Log("FMU: %s->fmi2ExitInitializationMode()\n", fi->Name);
    f.ExitInitializationMode(fi->Component);
    return cleanup2(fi);
}

}  // namespace

tFMU_Inst* FMU2_New(tFMU_Descr* e, const char* suffix, const char* prefix, tInfo* paramFile, double dt)
{
    if (fmu_load_library(e) != 0)
        return nullptr;
    char* name = FMU_InstanceName(e, suffix);
    const std::string resources = std::string(e->LocationURI) + "/resources";
    if (e->DebugLogging && e->LibUsers == 1)
        LogWarnF(EC_Init, "FMU '%s': Debug logging enabled", name);
    const tFMU2Funcs& f = e->F2;
    fmi2Component c = f.Instantiate(name, fmi2CoSimulation, e->Guid, resources.c_str(), &Callbacks2, fmi2False,
                                    e->DebugLogging ? fmi2True : fmi2False);
    if (_FMUDebug)
        Log("FMU: %s->fmi2Instantiate() = %p\n", name, c);
    tFMU_Inst* fi = fmuinst_create(e, name, prefix, c, 0, FMU2_Calc, FMU2_Delete, release2);
    if (!fi)
        return nullptr;
    // Tunables are shown unless switched off, unlike inputs and outputs. A value written to such a
    // quantity lands in the slot's cell, where sendTunables notices it.
    if (iGetBoolDef(e->PlugInfo, "FMU.Tunables.ShowInDDict", 1)) {
        fmuinst_show(fi, FMUVar_Tunable, "Par", DVA_IO_In);
        fi->TunablesShown = 1;
    }
    // FMI 2.0 requires this call before the initialization mode. Start time is 0, with neither a
    // tolerance nor a stop time defined.
    f.SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0);
    if (_FMUDebug)
        Log("FMU: %s->fmi2SetupExperiment()\n", fi->Name);

    static const int ParamGroups[] = {FMUVar_PreInit, FMUVar_Fixed, FMUVar_Tunable, FMUVar_Input};
    if (fmuinst_prepare(fi, dt, paramFile, ParamGroups, 4, 0) != 0)
        return shutdown2(fi);

    int bad = setVars2(fi, FMUVar_PreInit);
    // ParamsEarly decides on which side of fmi2EnterInitializationMode the fixed and tunable
    // parameters are sent; the second test below is its complement, so they go out exactly once.
    if (e->ParamsEarly) {
        bad |= setVars2(fi, FMUVar_Fixed);
        bad |= setVars2(fi, FMUVar_Tunable);
    }
    if (_FMUDebug)
        Log("FMU: %s->fmi2EnterInitializationMode()\n", fi->Name);
    // fmi2OK and fmi2Warning pass. On failure cleanup2 is enough, as the configuration messages do
    // not exist yet.
    if (f.EnterInitializationMode(c) > fmi2Warning) {
        LogErrF(EC_Init, "FMU '%s': fmi2EnterInitializationMode(%s) failed", e->Name, fi->Name);
        return cleanup2(fi);
    }
    configs2(fi, true);
    if (!e->ParamsEarly) {
        bad |= setVars2(fi, FMUVar_Fixed);
        bad |= setVars2(fi, FMUVar_Tunable);
    }
    bad |= setVars2(fi, FMUVar_Input);
    // Read after all parameters and inputs are set, so that calculated parameters and initial
    // outputs reflect them.
    bad |= getVars2(fi, FMUVar_CalcParam);
    bad |= getVars2(fi, FMUVar_Output);
    f.ExitInitializationMode(c);
    if (_FMUDebug)
        Log("FMU: %s->fmi2ExitInitializationMode()\n", fi->Name);
    // Released before bad is examined, so that a failed creation does not leave the messages
    // behind.
    configs2(fi, false);
    if (bad)
        return cleanup2(fi);
    fmuinst_add(e, c, fi->Name);
    return fi;
}
