/*
 * Stands in for the catalogue and the instance table with one in-memory state, so that lookup,
 * creation, stepping and deletion run without loading an FMU. A test first adds entries and sets
 * the switches; FMU_Find hands out an entry, FMU_New makes a record and a handle from it, and
 * FMU_Calc, FMU_SetAddr and FMU_Delete write to the record through the handle. The test reads the
 * same records back. Reset frees entries, records and handles together, so no pointer got before
 * it may be used after it. Captured log lines are separate state that Reset leaves alone.
 */
#include "fmu/testing/FMUTestDouble.h"

#include "base/Log.h"

#include <set>

struct tFMU_Descr {
    int cls;
    std::string name;
    std::string aux;
    // Tells a null auxiliary model from an empty name: FMU_GetAuxModel gives null for the first
    // and "" for the second.
    bool hasAux;
    tInfo* paramFile;
};

struct tFMU_Inst {
    // Not owned: the record belongs to State::instances, where its address stays the same while
    // the vector grows.
    fmu_double::Instance* rec;
};

namespace {

struct State {
    std::vector<std::unique_ptr<tFMU_Descr>> entries;
    std::vector<std::unique_ptr<fmu_double::Instance>> instances;
    std::vector<std::unique_ptr<tFMU_Inst>> handles;
    std::set<std::string> refused;
    fmu_double::StepFunc step;
    bool failNew = false;
    bool failSteps = false;
    bool recordSteps = true;
};

State& st()
{
    static State s;
    return s;
}

}  // namespace

namespace fmu_double {

void Reset()
{
    st() = State {};
}

void AddEntry(int cls, const char* name, const char* auxModel, tInfo* paramFile)
{
    st().entries.push_back(std::make_unique<tFMU_Descr>(
        tFMU_Descr {cls, name, auxModel ? auxModel : "", auxModel != nullptr, paramFile}));
}

void SetStep(StepFunc f)
{
    st().step = std::move(f);
}

void FailNew(bool fail)
{
    st().failNew = fail;
}

void FailSteps(bool fail)
{
    st().failSteps = fail;
}

void RecordSteps(bool record)
{
    st().recordSteps = record;
}

void RefuseAddr(const char* name)
{
    st().refused.insert(name);
}

const std::vector<std::unique_ptr<Instance>>& Instances()
{
    return st().instances;
}

Instance* Last()
{
    return st().instances.empty() ? nullptr : st().instances.back().get();
}

int LiveCount()
{
    // Deleted records stay in the list, so its size would count too many.
    int n = 0;
    for (const auto& i : st().instances)
        n += i->deleted ? 0 : 1;
    return n;
}

namespace {
std::vector<std::string> gLogLines;
tLogHook gPrevHook = nullptr;

int keepLine(int kind, const char* line)
{
    if (kind != 0)
        gLogLines.emplace_back(line);
    return 1;
}
}  // namespace

LogLines::LogLines()
{
    gLogLines.clear();
    // There is one slot for the previous hook: a second object alive at the same time would
    // overwrite it.
    gPrevHook = Log_SetHook(keepLine);
}

LogLines::~LogLines()
{
    Log_SetHook(gPrevHook);
    gLogLines.clear();
}

bool LogLines::Has(const std::string& text) const
{
    for (const auto& l : gLogLines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

void LogLines::Clear()
{
    gLogLines.clear();
}

}  // namespace fmu_double

/* The catalogue and instance-table calls the registry, the settings and the loggers make: with the
 * double they see the double's entries and no live FMU. */
struct tFMU_ScalarVar;
tFMU_Descr* fmucat_get_entry(int cls, const char* name);
void fmucat_init(void);
void fmucat_cleanup(void);
void fmuinst_init(void);
void fmuinst_cleanup(void);
tFMU_Descr* fmuinst_entry_of(void* component);
tFMU_Descr* fmuinst_entry_named(const char* instName);
tFMU_ScalarVar* FMU_FindVarByRef(const tFMU_Descr* e, int type, uint32_t vr);

tFMU_Descr* fmucat_get_entry(int cls, const char* name)
{
    return FMU_Find(cls, name);
}

void fmucat_init(void)
{
}

void fmucat_cleanup(void)
{
}

void fmuinst_init(void)
{
}

void fmuinst_cleanup(void)
{
}

tFMU_Descr* fmuinst_entry_of(void*)
{
    return nullptr;
}

tFMU_Descr* fmuinst_entry_named(const char*)
{
    return nullptr;
}

tFMU_ScalarVar* FMU_FindVarByRef(const tFMU_Descr*, int, uint32_t)
{
    return nullptr;
}

const char* FMU_GetFMIVersion(const tFMU_Descr*)
{
    return "2.0";
}

tFMU_Descr* FMU_Find(int cls, const char* name)
{
    if (!name)
        return nullptr;
    // The first match wins, so a second entry of the same class and name is never handed out.
    for (const auto& e : st().entries)
        if (e->cls == cls && e->name == name)
            return e.get();
    return nullptr;
}

const char* FMU_GetName(const tFMU_Descr* entry)
{
    return entry ? entry->name.c_str() : "";
}

tInfo* FMU_GetParamFile(const tFMU_Descr* entry)
{
    return entry ? entry->paramFile : nullptr;
}

const char* FMU_GetAuxModel(const tFMU_Descr* entry)
{
    return entry && entry->hasAux ? entry->aux.c_str() : nullptr;
}

tFMU_Inst* FMU_New(tFMU_Descr* entry, const char* suffix, const char* prefix, tInfo* paramFile, double dt)
{
    // A refused creation leaves no record, so Instances() and LiveCount() don't change.
    if (!entry || st().failNew)
        return nullptr;
    auto rec = std::make_unique<fmu_double::Instance>();
    rec->entry = entry->name;
    rec->cls = entry->cls;
    rec->suffix = suffix ? suffix : "";
    rec->prefix = prefix ? prefix : "";
    rec->paramFile = paramFile;
    rec->dt = dt;
    // Takes the raw pointer before the next line moves rec away; in the other order the handle
    // would hold null.
    st().handles.push_back(std::make_unique<tFMU_Inst>(tFMU_Inst {rec.get()}));
    st().instances.push_back(std::move(rec));
    return st().handles.back().get();
}

int FMU_Calc(tFMU_Inst* inst, double dt, void* io)
{
    // State still owns a deleted instance, so a late step reads valid memory and gives -1, without
    // being recorded.
    if (!inst || inst->rec->deleted)
        return -1;
    // Recorded before the failure switch is looked at, so steps failed by FailSteps appear in
    // stepDt too.
    if (st().recordSteps)
        inst->rec->stepDt.push_back(dt);
    if (st().failSteps)
        return -1;
    return st().step ? st().step(*inst->rec, dt, io) : 0;
}

void FMU_Delete(tFMU_Inst* inst)
{
    if (inst)
        inst->rec->deleted = true;
}

void FMU_SetUserData(tFMU_Inst* inst, void* data)
{
    if (inst)
        inst->rec->userData = data;
}

void* FMU_GetUserData(tFMU_Inst* inst)
{
    return inst ? inst->rec->userData : nullptr;
}

int FMU_SetAddr(tFMU_Inst* inst, const char* name, void* addr)
{
    // Names are refused for all instances alike, and a refusal leaves an earlier binding of the
    // name as it was.
    if (!inst || !name || st().refused.count(name))
        return -1;
    inst->rec->addr[name] = addr;
    return 0;
}
