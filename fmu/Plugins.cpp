/*
 * Generic plug-ins. The table is rebuilt only when something asks for it (a plug-in that always
 * reloads, a changed listing file, a changed separate file); otherwise the instances keep running
 * across test runs. While the table is rebuilt the active count is 0, so the cycle's walks call
 * nothing.
 */
#include "fmu/Plugins.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "fmu/FMU.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "params/StrVec.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

// Written by setActive under the lock, but atomic, so it can be tested without taking the mutex.
std::atomic<int> Plugins_ActiveHint{0};

namespace {

constexpr const char* ClassName = "GenericPlugin";
constexpr int nFiles = 5;
// Typed as a pointer to text, so the end mark is passed with the same type as the description
// lines before it.
const char* const End = nullptr;   /* ends the description lines */

// What Plugins_New remembers about a parameter file between test runs; Modified holds the result
// of the latest fileCheck.
struct tParFile {
    tInfo**     Slot;       /* the core's slot holding the file's current object */
    const char* Name;
    std::string FName {};   /* last seen; empty: none */
    bool        HasFName = false;
    int         ModTime = 0;
    int         Modified = 0;
};

// One listed plug-in. define creates the record without an instance; the last loop of Plugins_New
// creates the instance. There is no destructor: moving or dropping a record releases nothing, so
// Inst must go through deleteInstance and an owned Inf through InfoDestroy.
struct tGenPlugin {
    std::string Name;
    int   AbsPlace = 0;
    int   LocalPos = 0;
    int   FileIdx = 0;
    int   Reload = PLUGIN_RELOAD_ALWAYS;
    tInfo* Inf = nullptr;      /* parameter source */
    bool  OwnsInf = false;     /* Inf is the separate file, read for this plug-in */
    std::string ExtFName;      /* empty: the keys lie in the listing file */
    int   ExtModified = 0;
    int   ExtModTime = 0;
    int   Version[2] = {0, 0};
    tPluginNewFunc New = nullptr;
    tPluginCalcFunc Calc = nullptr;
    tPluginDeleteFunc Delete = nullptr;
    tPluginDeclQuantsFunc DeclQuants = nullptr;
    void* Inst = nullptr;
};

struct tPlugins {
    // The position in this array is the FileIdx stored in the records.
    tParFile Files[nFiles] = {
        {&SimCore.SimParam, "SimParameters"}, {&SimCore.TestRunInf, "TestRun"},
        {&SimCore.VehicleInf, "Vehicle"},     {&SimCore.TrailerInf[0], "Trailer"},
        {&SimCore.TrailerInf[1], "Trailer2"}};
    std::vector<tGenPlugin> Table;
    int nActive = 0;                 /* guarded by Lock; Plugins_ActiveHint is nActive != 0 */
    int InAllSimStates = 1;          /* written at Init only */
    std::atomic<int> Debug{0};
    std::mutex Lock;
};

tPlugins Plg;

bool dbg(void)
{
    return Plg.Debug.load(std::memory_order_relaxed) != 0;
}

// Builds parameter names: key("Foo", ".Reload") gives "GenericPlugin.Foo.Reload", and a NULL
// suffix gives "GenericPlugin.Foo".
std::string key(const std::string& name, const char* suffix)
{
    return std::string(ClassName) + "." + name + (suffix ? suffix : "");
}

// Taking the lock waits for a walk in progress, because Plugins_WalkActive holds it throughout.
// After setActive(0) the table and its instances can therefore be changed; n must otherwise not
// exceed the table size.
void setActive(int n)
{
    std::lock_guard<std::mutex> g(Plg.Lock);
    Plg.nActive = n;
    Plugins_ActiveHint.store(n != 0 ? 1 : 0, std::memory_order_release);
}

// Does nothing without an instance, so it may be called again for the same record. Only the
// instance goes; the record stays and can get a new one.
void deleteInstance(tGenPlugin& p)
{
    if (p.Inst == nullptr)
        return;
    if (dbg())
        std::printf("GenPlugin:     %s.Delete()\n", p.Name.c_str());
    if (p.Delete)
        p.Delete(p.Inst);
    p.Inst = nullptr;
}

/* Drops record idx (its instance must be gone); the last record takes its slot, the next
 * successful New sorts again. */
void removeAt(size_t idx)
{
    tGenPlugin& p = Plg.Table[idx];
    if (dbg())
        std::printf("GenPlugin:     %s Removed ()\n", p.Name.c_str());
    // The parameters must be released before the next step, which overwrites the record and with
    // it the pointer.
    if (p.OwnsInf)
        InfoDestroy(p.Inf);
    // The test avoids moving the last record onto itself.
    if (idx + 1 != Plg.Table.size())
        Plg.Table[idx] = std::move(Plg.Table.back());
    Plg.Table.pop_back();
}

void deleteAndRemove(size_t idx)
{
    deleteInstance(Plg.Table[idx]);
    removeAt(idx);
}

const char* fileNameOf(tInfo* inf)
{
    return inf != nullptr ? InfoGetFileName(inf) : nullptr;
}

/* Compares a file's name and modification time with what was seen last; sets modified. */
void fileCheck(tInfo* inf, std::string& fname, bool& has, int& modTime, int& modified)
{
    const char* name = fileNameOf(inf);
    if (name == nullptr) {
        modified = has ? 1 : 0;
        has = false;
        fname.clear();
        modTime = 0;
        return;
    }
    const int t = static_cast<int>(EnvUtils_FileModTime(name));
    // Names that differ only in case count as the same file, and then the modification time
    // decides. A time that went backwards also counts as a change.
    if (has && strcasecmp(fname.c_str(), name) == 0) {
        modified = t != modTime ? 1 : 0;
        modTime = t;
        return;
    }
    fname = name;
    has = true;
    modTime = t;
    modified = 1;
}

// The match is case-sensitive; -1 stands for an unknown word and is turned into an error by
// define.
int reloadFromName(const char* v)
{
    if (std::strcmp(v, "Always") == 0)
        return PLUGIN_RELOAD_ALWAYS;
    if (std::strcmp(v, "Skip") == 0)
        return PLUGIN_RELOAD_SKIP;
    if (std::strcmp(v, "Auto") == 0)
        return PLUGIN_RELOAD_AUTO;
    return -1;
}

/* The "Reload" value a plug-in's parameter source reads now. */
int reloadNow(const tGenPlugin& p)
{
    const char* v = iGetStringDef(p.Inf, key(p.Name, ".Reload").c_str(), "Always");
    return v ? reloadFromName(v) : PLUGIN_RELOAD_ALWAYS;
}

// The same name may occur under two files while the table is being built, so both name and file
// must match; Plugins_New rejects such pairs later.
int findIdx(const std::string& name, int fileIdx)
{
    for (size_t i = 0; i < Plg.Table.size(); i++)
        if (Plg.Table[i].Name == name && Plg.Table[i].FileIdx == fileIdx)
            return static_cast<int>(i);
    return -1;
}

// Called by define and again just before New, so an instance starts with the functions registered
// at that time.
void copyOps(tGenPlugin& p, const tModelClassDescr* d)
{
    p.Version[0] = d->Version;
    p.Version[1] = d->CompatVersion;
    p.New = Model_SlotFunc<void*(tInfo*, const char*)>(d, MODEL_SLOT_NEW);
    p.Calc = Model_SlotFunc<int(void*, double)>(d, MODEL_SLOT_CALC);
    p.Delete = Model_SlotFunc<void(void*)>(d, MODEL_SLOT_DELETE);
    p.DeclQuants = Model_SlotFunc<void(void*)>(d, MODEL_SLOT_DECLQUANTS);
}

/* Defines one plug-in listed in a parameter file. 0 or -1 (logged). */
int define(tInfo* listing, int fileIdx, const std::string& name)
{
    // Returns the listing itself when the keys lie there, otherwise an object read from a separate
    // file, which must be destroyed by its holder.
    tInfo* src = FileIdent_FindSeparateFile(listing, key(name, nullptr).c_str());
    if (src == nullptr)
        return -1;
    const bool separate = src != listing;
    /* the separate file is ours until a record takes it */
    struct Owner {
        tInfo* inf;
        ~Owner() { InfoDestroy(inf); }
    } owner{separate ? src : nullptr};
    std::string where;
    if (!separate) {
        where = std::string("quorvant '") + InfoGetFileName(listing) + "'";
    } else {
        // A separate file states which model it is for; it is accepted only if that is the listed
        // name.
        const char* variant = FileIdent_CheckVariant(src, ClassName, -1, -1, nullptr);
        if (variant == nullptr || name != variant) {
            LogErrF(EC_Init, "Model %s: External file is for model '%s', external File for Model '%s' needed.",
                    name.c_str(), variant ? variant : "", name.c_str());
            return -1;
        }
        where = "external file";
    }
    const std::string kPlace = key(name, ".AbsPlace");
    const char* place = iGetStringDef(src, kPlace.c_str(), nullptr);
    if (place == nullptr || place[0] == '\0') {
        LogErrF(EC_Init, "Model %s: Missing parameter %s in %s.", name.c_str(), kPlace.c_str(), where.c_str());
        return -1;
    }
    const int absPlace = DDictDVAPlaceFromName(place);
    // The comparison relies on the access points being numbered in order from DVA_IO_In to
    // DVA_IO_Out; anything outside is an error.
    if (absPlace < DVA_IO_In || absPlace > DVA_IO_Out) {
        LogErrF(EC_Init, "Model %s: %s = %s is not a valid position in %s.", name.c_str(), kPlace.c_str(), place,
                where.c_str());
        return -1;
    }
    const int localPos = iGetIntDef(src, key(name, ".LocalPos").c_str(), 0);
    const std::string kReload = key(name, ".Reload");
    const char* rv = iGetStringDef(src, kReload.c_str(), "Always");
    const int reload = rv ? reloadFromName(rv) : PLUGIN_RELOAD_ALWAYS;
    if (reload < 0) {
        LogErrF(EC_Init, "Model %s: %s = %s is not a valid option in %s.", name.c_str(), kReload.c_str(), rv,
                where.c_str());
        return -1;
    }
    // All parameters are checked by now, so bad ones leave the old record alone. Skip before and
    // Skip now keeps record and instance; any other combination deletes both before the new record
    // is added, which keeps name and file unique in the table.
    const int old = findIdx(name, fileIdx);
    if (old >= 0) {
        if (Plg.Table[old].Reload == PLUGIN_RELOAD_SKIP && reload == PLUGIN_RELOAD_SKIP)
            return 0;
        deleteAndRemove(static_cast<size_t>(old));
    }
    const tModelClassDescr* d = Model_Lookup(ModelClass_GenericPlugin, name.c_str());
    if (d == nullptr) {
        LogErrF(EC_Init, "%s: Unknown model '%s'", ClassName, name.c_str());
        return -1;
    }
    tGenPlugin p;
    p.Name = name;
    p.FileIdx = fileIdx;
    p.Inf = src;
    p.AbsPlace = absPlace;
    p.LocalPos = localPos;
    p.Reload = reload;
    copyOps(p, d);
    // The record becomes the owner. Clearing owner.inf is essential: the guard would otherwise
    // destroy the parameters on return while the record still uses them.
    if (separate) {
        p.OwnsInf = true;
        p.ExtFName = InfoGetFileName(src);
        p.ExtModTime = static_cast<int>(EnvUtils_FileModTime(p.ExtFName.c_str()));
        owner.inf = nullptr;
    }
    // Grows by doubling, 2, 4, 8 and so on. A new block moves the records, so references into the
    // table do not survive a call of define.
    if (Plg.Table.size() == Plg.Table.capacity())
        Plg.Table.reserve(std::max<size_t>(2, 2 * Plg.Table.capacity()));
    Plg.Table.push_back(std::move(p));
    return 0;
}

/* The failure path: no record stays, every instance is deleted with its record, and the next
 * start sees every parameter file as modified. */
int fail(void)
{
    while (!Plg.Table.empty())
        deleteAndRemove(Plg.Table.size() - 1);
    for (tParFile& f : Plg.Files) {
        f.FName.clear();
        f.HasFName = false;
        f.ModTime = 0;
    }
    return -1;
}

// Returns copies, so the key list can be freed here; a missing file gives an empty list.
std::vector<std::string> listedNames(tInfo* inf)
{
    std::vector<std::string> out;
    if (inf == nullptr)
        return out;
    char** list = InfoGetKeyList(inf, ClassName, INFO_KEYLIST_CHILDNAMES);
    for (char** l = list; l != nullptr && *l != nullptr; l++)
        out.emplace_back(*l);
    StrVec_Free(list);
    return out;
}

bool listed(const std::vector<std::string>& names, const std::string& n)
{
    return std::find(names.begin(), names.end(), n) != names.end();
}

/* The reason for a rebuild, printed with debug on; false when everything keeps running. */
bool rebuildNeeded(void)
{
    int T = 0;
    for (const tGenPlugin& p : Plg.Table) {
        // A changed separate file counts unless the plug-in was Skip and still reads as Skip.
        if (!p.ExtModified)
            continue;
        if (p.Reload == PLUGIN_RELOAD_SKIP) {
            if (reloadNow(p) == PLUGIN_RELOAD_SKIP)
                continue;
            if (dbg())
                std::printf("GenPlugin: Reinit needed because Plugin (%s) isn't Reload_Skip anymore\n", p.Name.c_str());
        }
        T++;
    }
    if (T > 0) {
        if (dbg())
            std::printf("GenPlugin: Reinit needed because %i Plugins have modified external Files\n", T);
        return true;
    }
    // One plug-in with Always, which is also the default, is enough for a rebuild at each test
    // run. The others need not restart: the rebuild keeps instances it has no reason to replace.
    for (const tGenPlugin& p : Plg.Table) {
        if (p.Reload == PLUGIN_RELOAD_ALWAYS) {
            if (dbg())
                std::printf("GenPlugin: Reinit needed because at least one Plugin (%s) has Reload_Always\n",
                            p.Name.c_str());
            return true;
        }
    }
    for (int f = 0; f < nFiles; f++) {
        if (!Plg.Files[f].Modified)
            continue;
        const char* fname = Plg.Files[f].Name;
        // For a changed listing file four things count: an Auto plug-in from it, a name not yet in
        // the table, a record no longer listed, and a Skip plug-in that now reads otherwise. A
        // file changed in other places only does not disturb its Skip plug-ins.
        for (const tGenPlugin& p : Plg.Table) {
            if (p.FileIdx == f && p.Reload == PLUGIN_RELOAD_AUTO) {
                if (dbg())
                    std::printf("GenPlugin: Reinit needed because Plugin (%s) has Reload_Auto and Quorvant (%s) was "
                                "modified\n", p.Name.c_str(), fname);
                return true;
            }
        }
        const std::vector<std::string> names = listedNames(*Plg.Files[f].Slot);
        for (const std::string& n : names) {
            if (findIdx(n, f) < 0) {
                if (dbg())
                    std::printf("GenPlugin: Reinit needed because Plugin (%s) is new\n", n.c_str());
                return true;
            }
        }
        for (const tGenPlugin& p : Plg.Table) {
            if (p.FileIdx != f)
                continue;
            if (!listed(names, p.Name)) {
                if (dbg())
                    std::printf("GenPlugin: Reinit needed because Plugin (%s) isn't included in Quorvant (%s) "
                                "anymore\n", p.Name.c_str(), fname);
                return true;
            }
            if (p.Reload == PLUGIN_RELOAD_SKIP && reloadNow(p) != PLUGIN_RELOAD_SKIP) {
                if (dbg())
                    std::printf("GenPlugin: Reinit needed because Plugin (%s) isn't Reload_Skip anymore\n",
                                p.Name.c_str());
                return true;
            }
        }
    }
    return false;
}

/* FMU plug-ins: the adapters the class's proxy carries. */
void* fmuNew(tInfo* inf, const char* name)
{
    tFMU_Descr* entry = FMU_Find(ModelClass_GenericPlugin, name);
    if (entry == nullptr) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", ClassName, name);
        return nullptr;
    }
    std::string prefix;
    try {
        prefix = std::string(ClassName) + "." + name;
    } catch (const std::bad_alloc&) {
        LogErrF(EC_Init, "GenericPlugin: Out of memory.");
        return nullptr;
    }
    return FMU_New(entry, nullptr, prefix.c_str(), inf, SimCore.DeltaT);
}

// Reduces each nonzero result to -1, the failure value of the Calc slot.
int fmuCalc(void* inst, double dt)
{
    return FMU_Calc(static_cast<tFMU_Inst*>(inst), dt, nullptr) != 0 ? -1 : 0;
}

void fmuDelete(void* inst)
{
    FMU_Delete(static_cast<tFMU_Inst*>(inst));
}

}  // namespace

// Drops the state of an earlier use, then registers the adapters through which FMUs become
// plug-ins, with descriptions of their parameters. Plug-ins themselves are created only by
// Plugins_New.
int Plugins_Init(void)
{
    Plugins_Cleanup();
    Plg.InAllSimStates = SimCore.SimParam ? iGetIntDef(SimCore.SimParam, "GenPlugins.InAllSimStates", 1) : 1;
    Plg.Table.reserve(2);
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &fmuNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &fmuCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &fmuDelete);
    FMU_Register_Proxy(ModelClass_GenericPlugin, &d);
    FMU_AddConfigStr(ModelClass_GenericPlugin, "GenericPlugin.<Modelname>.AbsPlace",
                     "Specifies the place of model invocation, a DVA access point.",
                     "Possible values: IO_In, DM, VC, PTC, IO_Out", End);
    FMU_AddConfigStr(ModelClass_GenericPlugin, "GenericPlugin.<Modelname>.LocalPos",
                     "Optional. Specifies the position relative to AbsPlace and the",
                     "order of invocation in case of more than one model at that place.",
                     "If <0, the model will be called BEFORE the access point,",
                     "If >=0,  the model will be called AFTER the access point,", "Default is 0", End);
    FMU_AddConfigStr(ModelClass_GenericPlugin, "GenericPlugin.<Modelname>.Reload",
                     "Optional. Specifies if the model is reloaded.", "Possible values: Always, Skip, Auto",
                     "Default is Always.", End);
    return 0;
}

// Brings the table in line with the current parameter files: detect changes, drop what is
// outdated, read the definitions again, sort, then create the missing instances. Returns 0 also
// when nothing changed or no plug-in is listed. After a failure the table is empty and nothing is
// active.
int Plugins_New(void)
{
    if (dbg())
        std::printf("GenPlugin: Plugins_New()\n");
    Plg.Debug = SimCore.SimParam ? iGetIntDef(SimCore.SimParam, "GenPlugins.Debug", 0) : 0;

    for (tParFile& f : Plg.Files)
        fileCheck(*f.Slot, f.FName, f.HasFName, f.ModTime, f.Modified);
    // The core's slots may hold other objects than at the last start, so records without a
    // separate file are pointed at the current ones before anything reads through Inf.
    for (tGenPlugin& p : Plg.Table)
        if (p.ExtFName.empty())
            p.Inf = *Plg.Files[p.FileIdx].Slot;
    if (dbg()) {
        std::printf("GenPlugin: Info to all usable quorvants:\n");
        for (const tParFile& f : Plg.Files)
            std::printf("GenPlugin: Quorvant '%s' InfPointer %p FName '%s' ModTime %li modified '%i'\n", f.Name,
                        static_cast<void*>(*f.Slot), f.FName.c_str(), static_cast<long>(f.ModTime), f.Modified);
    }

    for (tGenPlugin& p : Plg.Table) {
        if (p.ExtFName.empty())
            continue;
        const int t = static_cast<int>(EnvUtils_FileModTime(p.ExtFName.c_str()));
        // Compared with the time stored when the file was last looked at, and stored again below,
        // so one change triggers at most one rebuild.
        p.ExtModified = t != p.ExtModTime ? 1 : 0;
        if (!p.ExtModified)
            continue;
        p.ExtModTime = t;
        tInfo* listing = *Plg.Files[p.FileIdx].Slot;
        // Only finds out whether a separate file still applies. An object read for this is
        // destroyed again below, and define reads the file once more during a rebuild.
        tInfo* src = listing ? FileIdent_FindSeparateFile(listing, key(p.Name, nullptr).c_str()) : nullptr;
        if (src == nullptr) {
            // fail deletes records, so the walks must be stopped first.
            setActive(0);
            return fail();
        }
        if (src == listing) {
            p.ExtFName.clear();
            p.ExtModTime = 0;
        } else {
            InfoDestroy(src);
        }
    }

    if (!rebuildNeeded()) {
        if (dbg())
            std::printf("GenPlugin: No changes, all Plugins will continue running. No reinit needed.\n");
        return 0;
    }

    // From here until the last setActive no walk reaches the table; a walk that is still running
    // ends before this call returns.
    setActive(0);
    {
        // Names and file indices are copied first because define removes and moves records, which
        // would upset a loop over the table itself.
        std::vector<std::pair<std::string, int>> redo;
        for (size_t i = Plg.Table.size(); i-- > 0;)
            if (Plg.Table[i].ExtModified)
                redo.emplace_back(Plg.Table[i].Name, Plg.Table[i].FileIdx);
        for (const auto& r : redo) {
            tInfo* listing = *Plg.Files[r.second].Slot;
            if (listing == nullptr || define(listing, r.second, r.first) < 0)
                return fail();
        }
    }
    // Only the instance goes here. The record stays with its parameters if its file is unchanged,
    // and gets a new instance in the last loop.
    for (tGenPlugin& p : Plg.Table)
        if (p.Reload == PLUGIN_RELOAD_ALWAYS)
            deleteInstance(p);

    for (int f = 0; f < nFiles; f++) {
        tParFile& pf = Plg.Files[f];
        if (!pf.Modified)
            continue;
        // Going backwards is what makes removal work: the last record moves into the free slot,
        // and it has been checked already. Example: removing B from A, B, C, D puts D into slot 1,
        // and the loop goes on with A.
        for (size_t i = Plg.Table.size(); i-- > 0;)
            if (Plg.Table[i].FileIdx == f && Plg.Table[i].Reload != PLUGIN_RELOAD_SKIP)
                deleteAndRemove(i);
        tInfo* inf = *pf.Slot;
        const std::vector<std::string> names = listedNames(inf);
        if (!names.empty()) {
            // Only Skip records are left for this file. Those still listed stay and are checked
            // again by define; the others go.
            for (size_t i = Plg.Table.size(); i-- > 0;) {
                if (Plg.Table[i].FileIdx == f && !listed(names, Plg.Table[i].Name)) {
                    if (dbg())
                        std::printf("GenPlugin: Plugin %s isn't part of the simulation anymore.\n",
                                    Plg.Table[i].Name.c_str());
                    deleteAndRemove(i);
                }
            }
            for (const std::string& n : names)
                if (define(inf, f, n) < 0)
                    return fail();
            if (dbg())
                std::printf("GenPlugin: %i Generic Plugins found in Quorvant '%s'.\n", static_cast<int>(names.size()),
                            pf.Name);
        } else {
            // Nothing is listed any more, so the Skip records of this file go as well.
            for (size_t i = Plg.Table.size(); i-- > 0;)
                if (Plg.Table[i].FileIdx == f)
                    deleteAndRemove(i);
            if (dbg())
                std::printf("GenPlugin: No Generic Plugins found in Quorvant '%s'.\n", pf.Name);
        }
    }
    if (dbg())
        std::printf("GenPlugin: A total of %i GenericPlugins found \n", static_cast<int>(Plg.Table.size()));
    // The active count is still 0, which is correct for an empty table.
    if (Plg.Table.empty())
        return 0;

    auto& tab = Plg.Table;
    // Finds a plug-in listed in two files, which define can't see as it looks for duplicates
    // within one file. It also makes names unique, so the sort below has no ties.
    for (size_t i = 0; i < tab.size(); i++) {
        for (size_t j = i + 1; j < tab.size(); j++) {
            if (tab[i].Name == tab[j].Name) {
                LogErrF(EC_Init, "Model %s: Can only be included once. Included in quorvant '%s' and '%s'.",
                        tab[i].Name.c_str(), Plg.Files[tab[i].FileIdx].Name, Plg.Files[tab[j].FileIdx].Name);
                return fail();
            }
        }
    }
    // This is the order in which a walk calls the plug-ins. Example: at one place, LocalPos -2, -1
    // and 0 give the first two in the walk before the access point, in that order, and the third
    // in the walk after it.
    std::sort(tab.begin(), tab.end(), [](const tGenPlugin& a, const tGenPlugin& b) {
        if (a.AbsPlace != b.AbsPlace)
            return a.AbsPlace < b.AbsPlace;
        if (a.LocalPos != b.LocalPos)
            return a.LocalPos < b.LocalPos;
        return std::strcmp(a.Name.c_str(), b.Name.c_str()) < 0;
    });
    if (dbg()) {
        std::printf("GenPlugin: Order of all Generic Plugins in this simulation:\n");
        for (const tGenPlugin& p : tab)
            std::printf("GenPlugin: %s DVA %s LocalPos %i reload %i extFile %i file '%s'\n", p.Name.c_str(),
                        DDictDVAPlaceName(p.AbsPlace), p.LocalPos, p.Reload, p.ExtFName.empty() ? 0 : 1,
                        Plg.Files[p.FileIdx].Name);
    }

    for (tGenPlugin& p : tab) {
        // Plug-ins kept running still have their instance and are passed over; New is called for
        // new, redefined and Always ones.
        if (p.Inst != nullptr)
            continue;
        if (dbg())
            std::printf("GenPlugin:     %s.New()\n", p.Name.c_str());
        // Looked up again because an Always record from an unchanged file was not redefined and
        // still holds the functions of an earlier start.
        const tModelClassDescr* d = Model_Lookup(ModelClass_GenericPlugin, p.Name.c_str());
        if (d == nullptr) {
            LogErrF(EC_Init, "GenericPlugin: Unknown model '%s'", p.Name.c_str());
            return fail();
        }
        copyOps(p, d);
        p.Inst = p.New ? p.New(p.Inf, p.Name.c_str()) : nullptr;
        if (p.Inst == nullptr)
            return fail();
        if (p.DeclQuants)
            p.DeclQuants(p.Inst);
    }
    // Must come last: a walk may call Calc as soon as the count is set, so each record needs its
    // instance by then.
    setActive(static_cast<int>(tab.size()));
    return 0;
}

// Runs the plug-ins of one place whose LocalPos is negative (before) or not negative (after), in
// table order. With InAllSimStates 0 it works only in the Simulate state. The results of Calc are
// ignored.
void Plugins_WalkActive(int place, double dt, bool before)
{
    if (!Plg.InAllSimStates && SimCore.State != SCState_Simulate)
        return;
    // Held during all the Calc calls, so the table can't change under them. A Calc function must
    // not call Plugins_ActiveCount, which takes the same non-recursive mutex.
    std::lock_guard<std::mutex> g(Plg.Lock);
    const int n = Plg.nActive;
    if (n == 0)
        return;
    // With debug on, the calls are printed only at time 0 of the simulation, not in every cycle.
    const bool announce = dbg() && SimCore.State == SCState_Simulate && SimCore.Time == 0;
    for (int i = 0; i < n; i++) {
        tGenPlugin& p = Plg.Table[static_cast<size_t>(i)];
        if (p.AbsPlace != place || (p.LocalPos < 0) != before || p.Calc == nullptr)
            continue;
        if (announce)
            std::printf(before ? "GenPlugin: Plugins_CalcBefore(%s) %s.Calc()\n"
                               : "GenPlugin: Plugins_CalcAfter(%s) %s.Calc()\n",
                        DDictDVAPlaceName(place), p.Name.c_str());
        p.Calc(p.Inst, dt);
    }
}

// Stops the walks, then deletes all instances before any parameter object, so that a Delete
// function still finds the parameters its instance was given.
void Plugins_Cleanup(void)
{
    setActive(0);
    for (tGenPlugin& p : Plg.Table)
        deleteInstance(p);
    for (tGenPlugin& p : Plg.Table)
        if (p.OwnsInf)
            InfoDestroy(p.Inf);
    // The swap with an empty vector also gives the memory back, which clear would not do.
    std::vector<tGenPlugin>().swap(Plg.Table);
    for (tParFile& f : Plg.Files) {
        f.FName.clear();
        f.HasFName = false;
        f.ModTime = 0;
        f.Modified = 0;
    }
}

// Counts the records, while Plugins_ActiveCount gives those the walks may call; during a rebuild
// the second is 0 though records exist.
int Plugins_Count(void)
{
    return static_cast<int>(Plg.Table.size());
}

int Plugins_ActiveCount(void)
{
    std::lock_guard<std::mutex> g(Plg.Lock);
    return Plg.nActive;
}

// The text belongs to the record, so the pointer must not be kept across Plugins_New or
// Plugins_Cleanup.
const char* Plugins_Name(int idx)
{
    return idx >= 0 && idx < Plugins_Count() ? Plg.Table[static_cast<size_t>(idx)].Name.c_str() : nullptr;
}

int Plugins_Place(int idx)
{
    return idx >= 0 && idx < Plugins_Count() ? Plg.Table[static_cast<size_t>(idx)].AbsPlace : -1;
}

// -1 is also a possible LocalPos, so test idx against Plugins_Count to recognise a bad index.
int Plugins_LocalPos(int idx)
{
    return idx >= 0 && idx < Plugins_Count() ? Plg.Table[static_cast<size_t>(idx)].LocalPos : -1;
}

// NULL means a bad index or a record whose instance is not created; the plug-in keeps ownership,
// so callers must not free it.
void* Plugins_Instance(int idx)
{
    return idx >= 0 && idx < Plugins_Count() ? Plg.Table[static_cast<size_t>(idx)].Inst : nullptr;
}
