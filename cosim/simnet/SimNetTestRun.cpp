/*
 * SimNet at the start and the end of every test run: the role mapping of a base test run, the
 * role-specific test runs of the secondaries, the master's synchronisation parameters, the key
 * values and named values handed to the secondaries, the traffic indices of the own vehicle and
 * trailers, the result names and result information, and the wait for the secondaries' result
 * files at the end.
 *
 * SimNet_TestRun_Start and SimNet_TestRun_Map run in the test-run start thread,
 * SimNet_TestRun_End in the end thread, SimNet_RampUpReady in the main thread. Meanwhile the
 * main thread keeps running SimNet_In and SimNet_Out: the start and end steps hold the record
 * lock (simnetInt.h), the end step lets it go while it waits. The early-message queue is
 * rebuilt under its lock. simnet_RoleTestRun runs in the main thread, under the record lock of
 * SimNet_In.
 */
#include "cosim/simnet/simnetInt.h"
#include "cosim/simnet/simnetShm.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/Params.h"
#include "platform/Platform.h"
#include "quantities/DStore.h"
#include "traffic/Traffic.h"
#include "traffic/TrfLight.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The result prefixes the log messages and is also compared with the target of a key value in
// simnet_KeyValues, so another fallback name would change which key values this application
// accepts.
const char* label(void)
{
    return SimNet.AppName ? SimNet.AppName : "SimNet";
}

bool isMaster(void)
{
    return SimNet.AppType == SimNet_AppType_Master;
}

// This has to stay an array: simnet_KeyValues takes its length with sizeof minus one, which would
// give a pointer's size if it were declared as a pointer.
const char kKvPrefix[] = "SimNet.KeyValue.";

/* The file's reader messages, one line each. */
void logReaderLines(const tInfoMsgList* msgs, const char* path)
{
    // A null list prints nothing, so callers can pass the pointer on even when no reader ever ran.
    for (int i = 0; msgs && i < msgs->Count; i++)
        Log("%s, Line %d: '%s'\n", msgs->Msg[i].File ? msgs->Msg[i].File : path, msgs->Msg[i].Line,
            msgs->Msg[i].Text ? msgs->Msg[i].Text : "");
}

/* A test-run file below the data folder's TestRun; NULL after the reader failed. */
tInfo* readTestRun(const std::string& name, const tInfoMsgList** msgs)
{
    // An absolute name is taken as it is; only a relative one is placed below the TestRun folder.
    const std::string path = EnvUtils_IsAbsPath(name.c_str())
                                 ? name
                                 : std::string(EnvUtils_PathJoin(3, SimCore.Dir.Data, "TestRun", name.c_str()));
    // A file that is not there also gives nullptr, but without a reader run, so msgs keeps what
    // the caller put in and no reader lines can be printed for it.
    if (!EnvUtils_IsFile(path.c_str()))
        return nullptr;
    tInfo* inf = InfoCreate();
    if (!inf)
        return nullptr;
    // The handle goes to the caller only on success, so a failed read has to destroy it here; msgs
    // still describes the failure afterwards.
    if (iReadFile(msgs, inf, path.c_str(), label()) < 0) {
        InfoDestroy(inf);
        return nullptr;
    }
    return inf;
}

// Destroys the handle at the end of the scope, which covers the many early returns below. There
// must be one owner for each handle, because a copy of this struct would destroy the same handle a
// second time.
struct InfoOwner {
    tInfo* p = nullptr;
    ~InfoOwner() { InfoDestroy(p); }
};

/* The search directories for relative parameter-file names, set again at every start as at the
 * project init (the data folder, the project, the installation's data), with the shared data
 * pools of the project file "Config/Project" after the project (relative ones below it): a
 * partner may have been started with a list of its own meanwhile. */
void setSearchDirs(void)
{
    // The strings are collected here in search order and handed over at the end; an empty data or
    // project folder adds no entry.
    std::vector<std::string> dirs;
    if (SimCore.Dir.Data[0])
        dirs.emplace_back(SimCore.Dir.Data);
    if (SimCore.Dir.Project[0])
        dirs.emplace_back(SimCore.Dir.Project);
    const std::string project = EnvUtils_PathJoin(3, SimCore.Dir.Data, "Config", "Project");
    // The project file is optional: when it is absent or unreadable the list is simply built
    // without the shared pools.
    if (SimCore.Dir.Data[0] && EnvUtils_IsFile(project.c_str())) {
        InfoOwner inf{InfoCreate()};
        if (inf.p && iReadFile(nullptr, inf.p, project.c_str(), label()) >= 0) {
            for (const char* key : {"DataPool.Shared", "DataPool.Shared2"}) {
                const char* v = iGetStringDef(inf.p, key, nullptr);
                // An unset pool key and an empty one are treated alike, so neither puts the bare
                // project folder into the list a second time.
                if (!v || !*v)
                    continue;
                dirs.emplace_back(EnvUtils_IsAbsPath(v) ? std::string(v)
                                                        : std::string(EnvUtils_PathJoin(2, SimCore.Dir.Project, v)));
            }
        }
    }
    if (SimCore.Dir.Home[0])
        dirs.emplace_back(EnvUtils_PathJoin(2, SimCore.Dir.Home, "Data"));
    // The pointers are taken only once dirs is complete, since a later emplace_back could move the
    // strings and leave earlier pointers dangling. The closing nullptr marks the end of the list.
    std::vector<const char*> ptrs;
    for (const std::string& d : dirs)
        ptrs.push_back(d.c_str());
    ptrs.push_back(nullptr);
    InfoSetSearchDirs(ptrs.data());
}

// Only reports; the caller has already set the value. The limit is printed twice, as the bound
// that was violated and as the value now in use.
void warnSync(const char* name, const char* rel, unsigned long long limit)
{
    LogWarnF(EC_Sim, "%s: Disagreement in synchronization parameters detected: '%s' %s than '%llu' is not valid! "
             "Parameter value has been set to '%llu' internally.", label(), name, rel, limit, limit);
}

/* The master's synchronisation parameters from SimNetParameters, with their limits. */
int readSyncParams(void)
{
    InfoOwner inf{InfoCreate()};
    const tInfoMsgList* msgs = nullptr;
    const char* path = SimCore_FindConfigFile("SimNetParameters");
    // Without this file the master cannot start, unlike the other keys below, which fall back to a
    // default each.
    if (!inf.p || iReadFile(&msgs, inf.p, path, label()) < 0) {
        LogErrF(EC_Sim, "%s: Cannot read SimNetParameters file!", label());
        Log("SimNet simulation cannot be started.\n");
        logReaderLines(msgs, path);
        return -1;
    }
    tSimNet_SimParams& sp = SimNet.SimParams;
    SimNet.Debug = iGetIntDef(inf.p, "Debug", 0);
    SimNet.TestRunEndTimeout = iGetDoubleDef(inf.p, "TestRun_End_Timeout", 5);
    sp.DStoreSlaves = iGetIntDef(inf.p, "DStoreSlaves", 0) ? 1 : 0;
    // This starts with the allocated number of applications; mapRoles lowers it to the number that
    // really has a role.
    sp.nApps = SimNet.nAlloc;
    /* negative values count as too large, as for an unsigned count */
    const double tsRaw = iGetDoubleDef(inf.p, "Sync.tStart", 1);
    // The upper bound of 1e18 keeps the conversion to an unsigned integer in range. Fractions are
    // cut, so 0.5 becomes 0 and is raised to 1 further down.
    unsigned long long tStart = tsRaw < 0 ? ~0ull : (unsigned long long)std::trunc(std::min(tsRaw, 1e18));
    const int dtRaw = iGetIntDef(inf.p, "Sync.dt", 10);
    unsigned long long dt = dtRaw < 0 ? ~0ull : (unsigned long long)dtRaw;
    // dt is limited before tStart because the limit of tStart depends on it. A negative dt arrives
    // here as the largest unsigned value and so ends at 100.
    if (dt < 1) {
        dt = 1;
        warnSync("Sync.dt", "less", 1);
    } else if (dt > 100) {
        dt = 100;
        warnSync("Sync.dt", "greater", 100);
    }
    // tStart may not exceed the cycle. With dt = 5 and tStart = 20 it becomes 5 here; with dt = 50
    // it passes this test and is cut to 10 below.
    if (tStart > dt) {
        tStart = dt;
        LogWarnF(EC_Sim, "%s: Disagreement in synchronization parameters detected: 'Sync.dt' less than 'Sync.tStart' is "
                 "not valid! Value of 'Sync.tStart' has been set to '%llu' internally.", label(), tStart);
    }
    // dt is at least 1 by now, so raising tStart to 1 cannot push it above dt again.
    if (tStart < 1) {
        tStart = 1;
        warnSync("Sync.tStart", "less", 1);
    } else if (tStart > 10) {
        tStart = 10;
        warnSync("Sync.tStart", "greater", 10);
    }
    sp.tStart = tStart;
    sp.dt = dt;
    sp.OutOffset = 0;
    sp.Timeout = iGetDoubleDef(inf.p, "Sync.Timeout", 5);
    // The cycle in seconds, from dt in milliseconds. The gains are scaled with it: dt = 10 gives T
    // = 0.01, so the defaults yield K_pos = 2 * 0.1 / 0.0001 = 2000 and K_vel = 0.5 / 0.01 = 50.
    // The lower limit of dt rules out a division by zero.
    const double T = (double)dt * 0.001;
    sp.K_pos = 2 * iGetDoubleDef(inf.p, "Sync.K_pos", 0.1) / (T * T);
    sp.K_vel = iGetDoubleDef(inf.p, "Sync.K_vel", 0.5) / T;
    sp.K_Filter = iGetDoubleDef(inf.p, "Sync.K_Filter", 0.01);
    // Only the timeouts of the active mode are read; those of the other mode keep their earlier
    // values.
    if (SimNet.Mode == SimNet_Mode_UDP) {
        // The clamp comes before the cast so that the number fits the 32-bit field, whatever the
        // file holds.
        sp.EthTimeout = (int32_t)std::trunc(std::clamp(iGetDoubleDef(inf.p, "Eth.Timeout", 5), 0.0, 86400.0));
        sp.Timeout_StartLastCycle = iGetDoubleDef(inf.p, "Sync.Timeout_StartLastCycle", 20);
        SimNet.TimeoutIdle = iGetDoubleDef(inf.p, "Sync.Timeout_Idle", 2);
    } else {
        sp.ShMTimeout = iGetDoubleDef(inf.p, "ShM.Timeout", 999);
    }
    sp.Debug = (uint8_t)SimNet.Debug;
    /* read again at every start: its misspelt keys are named with the run's */
    iWarnNearMisses(inf.p, SimCore.Dir.Project);
    return 0;
}

void clearRoles(void)
{
    std::fill(SimNet.Role.begin(), SimNet.Role.end(), 0);
}

/* The fields of a mapping line (tab-separated). */
std::vector<std::string> fields(const char* line)
{
    std::vector<std::string> f;
    std::string_view s(line);
    size_t p = 0;
    for (;;) {
        const size_t q = s.find('\t', p);
        f.emplace_back(s.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p));
        if (q == std::string_view::npos)
            break;
        p = q + 1;
    }
    for (std::string& x : f) {   /* blanks around a field are no part of it */
        // Only spaces are trimmed. A field made of nothing but spaces becomes empty and thus
        // counts as not filled in.
        const size_t a = x.find_first_not_of(' ');
        const size_t b = x.find_last_not_of(' ');
        x = a == std::string::npos ? std::string() : x.substr(a, b - a + 1);
    }
    return f;
}

/* An application has been heard from once its state arrived. */
bool heardFrom(int i)
{
    // The own application counts at once, as there is no need to wait for a message from itself.
    return i == SimNet.AppID || SimNet.App[(size_t)i].Basic.SCState != SCState_Unknown;
}

/* Result: 1 mapped with an own role, 0 SimNet off for the run, -1 failed. */
int mapRoles(tInfo* tr)
{
    const char** lines = iGetTextOpt(tr, "SimNet.Map");
    if (!lines) {
        LogWarnF(EC_Sim, "%s: SimNet is disabled for current TestRun. Missing additional parameter '%s'.", label(),
                 "SimNet.Map");
        Log("Please create a mapping with the SimNet GUI.\n");
        return 0;
    }
    // Role names of the last run must go first, or an application dropped from the mapping would
    // keep its old role.
    for (tSimNetApp& a : SimNet.App)
        a.RoleName[0] = '\0';
    if (isMaster())
        clearRoles();
    const int nApps = simnet_nApps(), own = SimNet.AppID;
    int nRoles = 0, count = 0;
    SimNet.nTrlObjs = 0;
    for (int l = 0; lines[l]; l++) {
        const std::vector<std::string> f = fields(lines[l]);
        // A line without a role name is no mapping: it counts neither as a role nor for its
        // trailers.
        if (f.size() < 2 || f[1].empty())
            continue;
        // The role is counted before its application is looked up, so a role whose application has
        // not been heard from makes the comparison with count fail later.
        nRoles++;
        // The fourth and fifth fields each stand for one trailer object when filled.
        // SimNet_TestRun_Map subtracts this sum from the traffic objects.
        if (isMaster())
            SimNet.nTrlObjs += (f.size() > 3 && !f[3].empty()) + (f.size() > 4 && !f[4].empty());
        // The own application is not counted in the loop; it is added once afterwards, when its
        // role is known.
        if (f[0] == SimNet.App[(size_t)own].Name) {
            snprintf(SimNet.App[(size_t)own].RoleName, sizeof SimNet.App[0].RoleName, "%s", f[1].c_str());
            continue;
        }
        for (int j = 0; j < nApps; j++) {
            if (j == own || f[0] != SimNet.App[(size_t)j].Name || !heardFrom(j))
                continue;
            snprintf(SimNet.App[(size_t)j].RoleName, sizeof SimNet.App[0].RoleName, "%s", f[1].c_str());
            // An application mapped in two lines raises count once but nRoles twice, so the master
            // then refuses the start.
            if (isMaster() && !SimNet.Role[(size_t)j]) {
                SimNet.Role[(size_t)j] = 1;
                count++;
            }
            break;
        }
    }
    // One call releases the whole list, so the lines must not be used after this point; fields has
    // already copied what is needed.
    free(lines);
    // Within this method the name hides the function ownRole, which reads the role from a test run
    // instead of from the shared state.
    const bool ownRole = SimNet.RoleName && SimNet.RoleName[0];
    SimNet.SimParams.nRoles = nRoles;
    if (isMaster()) {
        if (ownRole) {
            SimNet.Role[(size_t)own] = 1;
            count++;
        }
        // With three mapped roles and one partner not heard from, count is 2 and the start is
        // refused.
        if (count < nRoles) {
            LogErrF(EC_Sim, "%s: Number of running applications is not sufficient for a SimNet simulation with "
                    "current mapping!", label());
            Log("Please start a higher number of applications or update\n");
            Log("the mapping in the SimNet Base TestRun with the SimNet GUI.\n");
            return -1;
        }
        // Applications that run but have no role are taken out of the number; it is never raised
        // here.
        if (count < SimNet.SimParams.nApps)
            SimNet.SimParams.nApps = count;
        // The synchronisation count in shared memory has to follow the reduced number, as
        // applications without a role take no part in the run.
        if (SimNet.Mode == SimNet_Mode_ShM && SimNet.ShM)
            SM_SyncSetCount(SimNet.ShM, SimNet.SimParams.nApps);
        if (!ownRole) {
            LogErrF(EC_Sim, "%s: Master application not assigned to any traffic object! Simulation cannot be started.",
                    label());
            Log("Please check the mapping in the SimNet GUI.\n");
            return -1;
        }
    } else if (!ownRole) {
        LogWarnF(EC_Sim, "%s: Application not assigned to any traffic object!", label());
        Log("Application will not take part in SimNet simulation.\n");
        return 0;
    }
    return 1;
}

/* The walk over a block of name NUL value NUL pairs. */
template <class F> void eachPair(const char* block, uint32_t len, F fn)
{
    // The length is part of the data that was handed over, so it is bounded by the block size
    // before it is used.
    len = std::min<uint32_t>(len, SIMNET_VALDATA_MAX);
    uint32_t p = 0;
    while (p < len) {
        const void* z1 = memchr(block + p, '\0', len - p);
        if (!z1)
            break;
        const uint32_t v = (uint32_t)(static_cast<const char*>(z1) - block) + 1;
        if (v >= len)
            break;
        const void* z2 = memchr(block + v, '\0', len - v);
        if (!z2)
            break;
        fn(block + p, block + v);
        p = (uint32_t)(static_cast<const char*>(z2) - block) + 1;
    }
}

// Tells whether a key value addressed elsewhere has a receiver at all. The caller has dealt with
// the own role before, so only the roles of the others are compared.
bool isOtherTarget(const std::string& target)
{
    const int n = simnet_nApps();
    for (int i = 0; i < n; i++) {
        if (target == SimNet.App[(size_t)i].Name)
            return true;
        // An application without a role has an empty name here, which must not match an empty
        // target.
        if (i != SimNet.AppID && SimNet.App[(size_t)i].RoleName[0] && target == SimNet.App[(size_t)i].RoleName)
            return true;
    }
    return false;
}

/* The role-specific test run of a secondary for role in the base test run tr (file fname,
 * test-run name name): its file name in *found. -1 when it cannot be found, with the errors
 * unless quiet. */
int findRoleTestRun(tInfo* tr, const std::string& role, const char* fname, const char* name, bool quiet,
                    std::string* found)
{
    const std::string key = "SimNet.Map." + role + ".TestRun";
    std::string trName = iGetStringDef(tr, key.c_str(), "") ? iGetStringDef(tr, key.c_str(), "") : "";
    if (trName.empty()) {
        const char* base = iGetStringDef(tr, "SimNet.TestRun.FName", "");
        if (base && *base)
            trName = std::string(base) + "_" + role;
    }
    if (trName.empty()) {
        if (!quiet)
            LogErrF(EC_Sim, "%s: Cannot read key '%s' from TestRun '%s'! Role-specific TestRun cannot be identified.",
                    label(), key.c_str(), fname);
        return -1;
    }
    // The folder of the base test run is tried first, then the name relative to the TestRun
    // folder, so a test run next to its base wins over one of the same name elsewhere.
    const std::string dir = EnvUtils_DirName(name);
    const std::string cands[] = {std::string(EnvUtils_PathJoin(2, dir.c_str(), trName.c_str())), trName};
    const tInfoMsgList* msgs = nullptr;
    for (const std::string& c : cands) {
        // The file is read in full only to prove that it is readable; the contents are dropped at
        // the end of the pass.
        InfoOwner inf{readTestRun(c, &msgs)};
        if (!inf.p)
            continue;
        *found = c;
        return 0;
    }
    if (!quiet) {
        LogErrF(EC_Sim, "%s: Cannot read TestRun './%s'!", label(), trName.c_str());
        logReaderLines(msgs, trName.c_str());
    }
    return -1;
}

/* The own role in the mapping of a base test run; "" when it maps none. */
std::string ownRole(tInfo* tr)
{
    const char** lines = iGetTextOpt(tr, "SimNet.Map");
    std::string role;
    for (int l = 0; lines && lines[l] && role.empty(); l++) {
        const std::vector<std::string> f = fields(lines[l]);
        if (f.size() >= 2 && !f[1].empty() && f[0] == SimNet.App[(size_t)SimNet.AppID].Name)
            role = f[1];
    }
    free(lines);
    return role;
}

// The previous hook goes back to the file it was taken from, which is remembered since the current
// result file may be another one by now. If the flag stayed on, the next start would not hook its
// own file.
void removeInfoHook(void)
{
    if (!SimNet.DStoreHookOn)
        return;
    DStoreSetInfoHook(SimNet.DStoreHookFile, SimNet.PrevDStoreInfoHook);
    SimNet.DStoreHookOn = 0;
    SimNet.PrevDStoreInfoHook = nullptr;
    SimNet.DStoreHookFile = nullptr;
}

// The whole field is zeroed first so that no bytes of a longer earlier text remain in the
// parameters. A text that is too long is cut to size - 1 and stays terminated; null gives an empty
// field. The size must be at least 1.
void setStrField(char* dst, size_t size, const char* src)
{
    memset(dst, 0, size);
    const size_t n = src ? std::min(strlen(src), size - 1) : 0;
    if (n)
        memcpy(dst, src, n);
}

/* Every occurrence of spec in s replaced by val. */
void replaceAll(std::string& s, std::string_view spec, const std::string& val)
{
    // The search goes on behind the inserted value, so a value that contains the specifier itself
    // is not replaced again without end. The specifier must not be empty.
    for (size_t p = s.find(spec); p != std::string::npos; p = s.find(spec, p + val.size()))
        s.replace(p, spec.size(), val);
}

// The name comes from the test run's SimNet entries if one is set, and is then placed in the
// folder of the loaded test run; otherwise the loaded file name serves. This lets a role-specific
// test run store under the name of its base.
std::string resultName(void)
{
    tInfo* tr = SimCore.TestRunInf;
    const char* n = tr ? iGetStringDef(tr, "SimNet.TestRun.Name", "") : "";
    if (!n || !*n)
        n = tr ? iGetStringDef(tr, "SimNet.TestRun.FName", "") : "";
    std::string r;
    if (n && *n)
        r = EnvUtils_PathJoin(2, EnvUtils_DirName(SimCore.TestRun.FName), n);
    else
        r = SimCore.TestRun.FName;
    // A leading "./" is removed, so "./Demo" and "Demo" give the same result name.
    if (r.rfind("./", 0) == 0)
        r.erase(0, 2);
    return r;
}

/* The own traffic index and those of the own trailers, with the trailers' lengths. */
void ownIndices(void)
{
    tSimNet_VhclDataRec r;
    // The record is kept as raw bytes, so it is copied out, changed and copied back as a whole at
    // the end; changes to r alone have no effect.
    memcpy(&r, SimNet.VhclData[(size_t)SimNet.AppID].Bytes, sizeof r);
    // -1 means not found. It is set before the search so that an index from an earlier mapping
    // cannot remain.
    r.Vhcl.TrfIdx = -1;
    for (tSimNet_TrElm& t : r.Tr)
        t.TrfIdx = -1;
    for (int i = 0; i < Traffic.nObjs; i++) {
        const tTrafficObj* o = Traffic_GetByIdx(i);
        if (o && SimNet.RoleName && strcmp(o->Name, SimNet.RoleName) == 0) {
            r.Vhcl.TrfIdx = i;
            break;
        }
    }
    // The number is limited to the size of the trailer array, which also bounds the loop below.
    r.nTrailer = std::clamp(SimCore.nTrailer, 0, (int)SIMNET_MAX_TRAILERS);
    for (int g = 1; g <= r.nTrailer; g++) {
        char name[32];
        // Trailers are found by a name built from the vehicle's index, so the vehicle must be
        // looked up first: index 3 and the second trailer give "T03Tr2".
        snprintf(name, sizeof name, "T%02dTr%d", r.Vhcl.TrfIdx, g);
        for (int i = 0; i < Traffic.nObjs; i++) {
            const tTrafficObj* o = Traffic_GetByIdx(i);
            if (o && strcmp(o->Name, name) == 0) {
                r.Tr[g - 1].TrfIdx = i;
                break;
            }
        }
        const char* skin = SimCore.TrailerInf[g - 1] ? iGetStringDef(SimCore.TrailerInf[g - 1], "Vehicle.OuterSkin", "")
                                                     : "";
        // Takes the first number of the text without its sign, as atof stops at the first
        // character that does not belong to it: "-4.2 1 0" gives 4.2. Without an entry the length
        // is 0.
        r.Tr[g - 1].d = skin && *skin ? std::fabs(atof(skin)) : 0.0;
    }
    memcpy(SimNet.VhclData[(size_t)SimNet.AppID].Bytes, &r, sizeof r);
}

// The master builds a common base path and puts it into the shared parameters; a secondary uses
// the one it finds there. Both then append their own role, so that the result files of a run lie
// side by side and differ in the role alone.
int setResultPaths(void)
{
    tDStoreFile* f = SimCore.DStore.File;
    const std::string res = resultName();
    tSimNet_SimParams& sp = SimNet.SimParams;
    std::string path;
    if (isMaster()) {
        // The storage mode travels with the parameters, as secondaries take it over when they are
        // to store too.
        sp.TestRun.DStoreMode = (uint8_t)SimCore.DStore.Mode;
        DStoreSetup_SetResultName(res.c_str());
        const time_t t = (time_t)SimCore.TestRun.WCStart;
        struct tm tmv;
        localtime_r(&t, &tmv);
        char ts[16];
        // The start time is fixed to text here once, so that all applications use the same one:
        // 9:05:07 becomes "090507".
        snprintf(ts, sizeof ts, "%02d%02d%02d", tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
        const char* specv = SimCore.SimParam ? iGetStringDef(SimCore.SimParam, "DStore.OutPath", nullptr) : nullptr;
        std::string spec = specv && *specv ? specv : "%o/%r/%D/%t/%f_%T%?_s";
        // Only what must be equal on all applications is filled in: host name, result name and
        // time. Other specifiers, such as "%D" or "%t", stay in the text; the case matters, "%t"
        // is not "%T".
        replaceAll(spec, "%r", SimCore.HostName);
        replaceAll(spec, "%f", EnvUtils_BaseName(res.c_str()));
        replaceAll(spec, "%T", ts);
        if (spec.size() >= sizeof sp.ResBasePath)
            LogWarnF(EC_Sim, "%s: The result path '%s' is longer than %d characters and has been cut", label(),
                     spec.c_str(), (int)sizeof sp.ResBasePath - 1);
        setStrField(sp.ResBasePath, sizeof sp.ResBasePath, spec.c_str());
    } else {
        DStoreSetup_SetResultName(res.c_str());
        // Without DStoreSlaves the master's mode is ignored and mode 1 is used.
        SimCore.DStore.Mode = sp.DStoreSlaves ? sp.TestRun.DStoreMode : 1;
    }
    // One byte larger than the field and zeroed, so the text is terminated even if the field is
    // filled to its last byte.
    char base[sizeof sp.ResBasePath + 1] = {};
    memcpy(base, sp.ResBasePath, sizeof sp.ResBasePath);
    path = std::string(base) + "_" + (SimNet.RoleName ? SimNet.RoleName : "");
    // Without a result file there is nothing to set, and the step still counts as done.
    if (f)
        DStoreSetPath(f, path.c_str());
    return 1;
}

} // namespace

// Translates the master's base test run into the one of the own role before it is loaded. It
// applies to a secondary only, once the master has announced configuration 2; with false the
// outputs are left untouched.
bool simnet_RoleTestRun(const char* fname, const char* name, std::string* roleFName, std::string* roleName)
{
    if (isMaster() || SimNet.App.empty() || SimNet.SimParams.TestRun.Cfg != 2)
        return false;
    const tInfoMsgList* msgs = nullptr;   /* quiet: the start reports what is wrong */
    InfoOwner tr{readTestRun(fname, &msgs)};
    if (!tr.p)
        return false;
    const std::string role = ownRole(tr.p);
    std::string found;
    if (role.empty() || findRoleTestRun(tr.p, role, fname, name, true, &found) != 0)
        return false;
    // SimNet_TestRun_Start needs the base again, since the mapping stands in it and not in the
    // role's test run. They are stored only after the search succeeded, so a failed request leaves
    // no base behind.
    SimNet.RoleBaseFName = fname;
    SimNet.RoleBaseName = name;
    *roleFName = found;
    *roleName = found.rfind("./", 0) == 0 ? found.substr(2) : found;
    return true;
}

// Returns the new fill level, or the old one when the pair does not fit, so a too long pair is
// skipped whole and a later, shorter one can still go in.
uint32_t simnet_PackPair(char* block, uint32_t used, const char* name, const char* value, const char* what)
{
    // Both closing NULs count: name "ab" and value "1" need 5 bytes, and a level of 10 becomes 15.
    const size_t need = strlen(name) + 1 + strlen(value) + 1;
    // The level is checked first, as the subtraction on unsigned numbers would wrap round
    // otherwise.
    if (used > SIMNET_VALDATA_MAX || need > SIMNET_VALDATA_MAX - used) {
        LogWarnF(EC_Sim, "%s: %s '%s' does not fit into the %d bytes handed to the other applications and is left out",
                 label(), what, name, (int)SIMNET_VALDATA_MAX);
        return used;
    }
    memcpy(block + used, name, strlen(name) + 1);
    memcpy(block + used + strlen(name) + 1, value, strlen(value) + 1);
    return used + (uint32_t)need;
}

// Packs the list on the master and unpacks it on a secondary, which must therefore have received
// the parameters before.
int simnet_NamedValues(void)
{
    tSimNet_SimParams& sp = SimNet.SimParams;
    if (isMaster()) {
        uint32_t used = 0;
        const int n = InfoGetNamedValueCount();
        for (int i = 0; i < n; i++) {
            const char *name = nullptr, *value = nullptr;
            if (InfoGetNamedValueByIndex(i, &name, &value) == 0 && name && value)
                used = simnet_PackPair(sp.NValBytes, used, name, value, "Named value");
        }
        sp.NVal.Len = used;
        return 0;
    }
    // The secondary's list is replaced, not extended, so values of an earlier run do not stay in
    // force.
    InfoClearNamedValues();
    /* the values are copied first: setting them reorders the library's list */
    std::vector<std::pair<std::string, std::string>> pairs;
    eachPair(sp.NValBytes, sp.NVal.Len, [&](const char* n, const char* v) { pairs.emplace_back(n, v); });
    for (const auto& [n, v] : pairs)
        InfoSetNamedValue(n.c_str(), v.c_str());
    return 0;
}

// The master packs its key values, then master and secondaries walk the same block and each takes
// the entries addressed to it. Keys without the SimNet prefix stay as they are on the master and
// are not taken over by a secondary.
int simnet_KeyValues(void)
{
    tSimNet_SimParams& sp = SimNet.SimParams;
    if (isMaster()) {
        uint32_t used = 0;
        const int n = InfoGetKeyValueCount();
        for (int i = 0; i < n; i++) {
            const char *key = nullptr, *value = nullptr;
            char** lines = nullptr;
            if (InfoGetKeyValueByIndex(i, &key, &value, &lines) != 0)
                continue;
            // The lines belong to the caller after the query and are not handed on, so they are
            // freed before any of the tests below can skip the entry.
            if (lines)
                StrVec_Free(lines);
            if (!key || !value || strcmp(key, "DrivMan.Cmds") == 0)
                continue;
            used = simnet_PackPair(sp.KValBytes, used, key, value, "KeyValue");
        }
        sp.KVal.Len = used;
    } else {
        InfoClearKeyValues();
    }
    // The pairs are copied before any are applied, because removing and setting key values changes
    // the list. The master reads back its packed block as well, so an entry that did not fit is
    // not applied there either.
    std::vector<std::pair<std::string, std::string>> pairs;
    eachPair(sp.KValBytes, sp.KVal.Len, [&](const char* k, const char* v) { pairs.emplace_back(k, v); });
    const size_t plen = sizeof kKvPrefix - 1;
    for (const auto& [full, value] : pairs) {
        if (full.compare(0, plen, kKvPrefix) != 0)
            continue;
        const std::string rest = full.substr(plen);
        // The first dot ends the target and later ones belong to the key:
        // "SimNet.KeyValue.T00.Vehicle.Mass" gives target "T00" and key "Vehicle.Mass".
        const size_t dot = rest.find('.');
        if (dot == std::string::npos) {
            // Only the master warns, or every application would report the same entry.
            if (isMaster()) {
                LogWarnF(EC_Sim, "%s: KeyValue with Name '%s' is not valid for SimNet!", label(), full.c_str());
                Log("Please use the following pattern:\n");
                Log("%s<AppName or RoleName>.<Key>\n", kKvPrefix);
            }
            continue;
        }
        const std::string target = rest.substr(0, dot), key = rest.substr(dot + 1);
        if (target == "Global" || target == label() || (SimNet.RoleName && target == SimNet.RoleName)) {
            // The master drops the addressed form and keeps the plain key. A secondary emptied its
            // list above and has nothing to remove.
            if (isMaster())
                InfoRemoveKeyValue(full.c_str());
            InfoSetKeyValue(key.c_str(), value.c_str());
            if (SimNet.Debug)
                Log("%s: KeyValue '%s' = '%s' has been set successfully.\n", label(), key.c_str(), value.c_str());
        } else if (isMaster() && !isOtherTarget(target)) {
            LogWarnF(EC_Sim, "%s: KeyValue with Name '%s' is not valid for SimNet!", label(), full.c_str());
            Log("'%s' is no assigned Application or Role in the current SimNet scenario.\n", target.c_str());
        }
    }
    return 0;
}

// Result: 1 when this application takes part, 0 when the run goes on without SimNet, -1 when it
// must not start. The order matters: parameters first, then the jobs that depend on them, then the
// mapping, and only then the values addressed by role.
int SimNet_TestRun_Start(void)
{
    std::lock_guard<std::recursive_mutex> g(simnet_RecordLock());
    if (SimNet.AppType == SimNet_AppType_None || SimNet.Mode == SimNet_Mode_Off || SimNet.App.empty())
        return 0;
    if (SimNet.Debug == 2)
        Log("%s: %s Start\n", label(), "SimNet_TestRun_Start");
    // The run counts as off until the last line, so every early return leaves it off and
    // SimNet_TestRun_Map then does nothing.
    SimNet.RunOn = 0;
    SimNet.SyncLost = 0;
    SimNet.LastShareTime = -1;
    std::fill(SimNet.DStoreDone.begin(), SimNet.DStoreDone.end(), 0);
    SimNet.TrfCursor = -1;
    SimNet.SimCycle = -1;
    {
        // The traffic indices of the last run no longer hold; they stay at -1 until
        // SimNet_TestRun_Map has looked them up in the new traffic.
        tSimNet_VhclDataRec r;
        memcpy(&r, SimNet.VhclData[(size_t)SimNet.AppID].Bytes, sizeof r);
        r.Vhcl.TrfIdx = -1;
        for (tSimNet_TrElm& t : r.Tr)
            t.TrfIdx = -1;
        memcpy(SimNet.VhclData[(size_t)SimNet.AppID].Bytes, &r, sizeof r);
    }
    removeInfoHook();

    // Only the master reads the file. A secondary works with the parameters it was given, so that
    // all keep the same cycle.
    if (isMaster() && readSyncParams() != 0)
        return -1;
    tSimNet_SimParams& sp = SimNet.SimParams;
    if (SimNet.ShM && sp.ShMTimeout > 0)
        SM_SetTimeout(SimNet.ShM, sp.ShMTimeout);
    // Both jobs run with the same dt and differ in the start value, tStart for the input and 0 for
    // the output. On the master this has to follow readSyncParams, which limits both numbers.
    KSCJob_Setup(SimNet.JobIn, (uint32_t)sp.tStart, (uint32_t)sp.dt, KSCJob_KindPrep);
    KSCJob_Setup(SimNet.JobOut, 0, (uint32_t)sp.dt, KSCJob_KindPlain);
    if (SimNet.Mode == SimNet_Mode_UDP && SimNet.QueueLockInit) {
        KSTh_MutexLock(&SimNet.QueueLock);
        // There is at least one slot even for a length of 0, and the three arrays must always have
        // the same number of slots.
        const size_t n = (size_t)std::max(SimNet.QueueLength, 1);
        SimNet.Queue.assign(n * SIMNET_QUEUE_SLOT, 0);
        SimNet.QueueUse.assign(n, -1);
        SimNet.QueueLen.assign(n, 0);
        SimNet.nQueued = 0;
        KSTh_MutexUnlock(&SimNet.QueueLock);
    }
    setSearchDirs();

    /* a secondary's role-specific test run was requested for the master's base test run: the
     * mapping is the base's */
    std::string baseF = SimCore.TestRun.FName, baseN = SimCore.TestRun.Name;
    if (!isMaster() && !SimNet.RoleBaseFName.empty()) {
        baseF = SimNet.RoleBaseFName;
        baseN = SimNet.RoleBaseName;
    }
    // The remembered base is good for one start; left in place, it would be taken for the mapping
    // of the next test run as well.
    SimNet.RoleBaseFName.clear();
    SimNet.RoleBaseName.clear();
    const tInfoMsgList* msgs = nullptr;
    // The base is read anew into its own handle, because the test run loaded by a secondary may be
    // the role-specific one.
    InfoOwner tr{readTestRun(baseF, &msgs)};
    if (!tr.p) {
        LogErrF(EC_Sim, "%s: Cannot read TestRun '%s'!", label(), baseF.c_str());
        logReaderLines(msgs, baseF.c_str());
        return -1;
    }
    int cfg;
    if (isMaster()) {
        cfg = iGetIntDef(tr.p, "SimNet.TestRun.Cfg", 0);
        if (cfg == 0) {
            LogWarnF(EC_Sim, "%s: SimNet is disabled for current TestRun. Specific parameters not set.", label());
            // A path set by setResultPaths in an earlier run would otherwise still apply to this
            // run without SimNet.
            if (SimCore.DStore.File && DStoreGetPath(SimCore.DStore.File))
                DStoreSetPath(SimCore.DStore.File, "");
            return 0;
        }
        // Brings CfgState up to date and gives the application to name in the error; the index is
        // limited before it is used to look up the state.
        int idx = 0;
        simnet_StateUpdate(&idx);
        if (SimNet.CfgState != SimNet_State_Idle) {
            idx = std::clamp(idx, 0, SimNet.nAlloc - 1);
            LogErrF(EC_Sim, "%s: Cannot start simulation because application '%s%02d' is not in state 'Idle' "
                    "(State = '%s')!", "SimNet", "SimNet", idx, SimCore_StateName(SimNet.App[(size_t)idx].Basic.SCState));
            if (SimNet.Mode == SimNet_Mode_ShM)
                Log("Right-click to change Session Log.\n");
            return -1;
        }
    } else {
        // A secondary goes by the master's parameters, not by the file: where the base test run
        // says 3, the master works with 3 and announces 2.
        cfg = sp.TestRun.Cfg;
        if (cfg == 0) {
            LogWarnF(EC_Sim, "%s: SimNet is disabled for current TestRun. Specific parameters not set.", label());
            return 0;
        }
    }
    // Zero and failure are both passed on unchanged, with the run still marked as off.
    const int mrv = mapRoles(tr.p);
    if (mrv <= 0)
        return mrv;
    if (SimNet.Debug)
        Log("%s: Role = '%s'\n", label(), SimNet.RoleName);
    switch (cfg) {
    case 3:
        simnet_NamedValues();
        simnet_KeyValues();
        if (isMaster()) {
            setStrField(sp.TestRun.User, sizeof sp.TestRun.User, SimCore.TestRun.User);
            setStrField(sp.TestRun.Name, sizeof sp.TestRun.Name, SimCore.TestRun.Name);
            setStrField(sp.TestRun.FName, sizeof sp.TestRun.FName, SimCore.TestRun.FName);
            // This is the signal for the secondaries: simnet_RoleTestRun and their own start act
            // on 2. The values and names are filled in before it.
            sp.TestRun.Cfg = 2;
            SimNet.SimStart = 1;
        }
        break;
    case 2:
        // A master whose test run says 2 runs without SimNet, so the role marks made by mapRoles
        // are taken back.
        if (isMaster()) {
            clearRoles();
            return 0;
        }
        simnet_NamedValues();
        simnet_KeyValues();
        {
            /* the core's test-run names are the main thread's: the role's test run is requested
             * under its own names (simnet_RoleTestRun), here it is only checked */
            std::string found;
            if (findRoleTestRun(tr.p, SimNet.RoleName, baseF.c_str(), baseN.c_str(), false, &found) != 0)
                return -1;
            // The names are compared as text. They agree when the test run was requested through
            // simnet_RoleTestRun, since both get the name from findRoleTestRun for the same base.
            if (found != SimCore.TestRun.FName) {
                LogErrF(EC_Sim, "%s: TestRun '%s' is not the role-specific TestRun '%s' of role '%s'!", label(),
                        SimCore.TestRun.FName, found.c_str(), SimNet.RoleName);
                return -1;
            }
        }
        break;
    case 1:
        LogErrF(EC_Sim, "%s: Role-specific TestRun for the loaded Base TestRun have not been created successfully!",
                label());
        Log("Please try to create Role-specific TestRuns with the SimNet GUI again.\n");
        return -1;
    default:
        // An unknown value is no failure: the role marks are withdrawn and the run goes on alone.
        clearRoles();
        LogWarnF(EC_Sim, "%s: Additional TestRun parameter 'SimNet.TestRun.Cfg' not set properly!", label());
        Log("Please recreate the SimNet Base TestRun with the SimNet GUI.\n");
        Log("Starting default Kestrion simulation.\n");
        return 0;
    }
    tDStoreFile* f = SimCore.DStore.File;
    // The previous hook is kept, as simnet_DStoreInfoHook calls it first and removeInfoHook puts
    // it back.
    if (f && DStoreGetInfo(f) && !SimNet.DStoreHookOn) {
        SimNet.PrevDStoreInfoHook = DStoreSetInfoHook(f, simnet_DStoreInfoHook);
        SimNet.DStoreHookFile = f;
        SimNet.DStoreHookOn = 1;
    }
    if (SimNet.Debug == 2)
        Log("%s: %s End\n", label(), "SimNet_TestRun_Start");
    SimNet.RunOn = 1;
    return 1;
}

// Runs after the start step, once the traffic objects exist, as the counts and indices are taken
// from them. Results are as for the start.
int SimNet_TestRun_Map(void)
{
    std::lock_guard<std::recursive_mutex> g(simnet_RecordLock());
    if (SimNet.AppType == SimNet_AppType_None || SimNet.Mode == SimNet_Mode_Off || !SimNet.RunOn || SimNet.App.empty())
        return 0;
    // These kinds of run are done by this application alone, so SimNet is switched off again
    // although the start had succeeded.
    if (SimCore.ModelCheckReq || SimCore.ModelCheckInf || SimCore.Snapshot || SimCore.Learning) {
        SimNet.SimStart = 0;
        SimNet.RunOn = 0;
        return 0;
    }
    tSimNet_SimParams& sp = SimNet.SimParams;
    if (isMaster()) {
        // What remains are the objects no application drives: with 12 objects, 2 trailers and 3
        // roles, 7 are left. It relies on both counts from mapRoles.
        sp.nTrfObjs = Traffic.nObjs - SimNet.nTrlObjs - sp.nRoles;
        sp.nTLCtrl = std::clamp(TrfLight.nLights, 0, (int)SIMNET_MAX_TLCTRL);
    }
    ownIndices();
    if (SimNet.Debug)
        Log("\nnTraffic = %d\nnRoles = %d\nnApps = %d\nnTrfObjs = %d\nnTrailers = %d\n\n", Traffic.nObjs, sp.nRoles,
            sp.nApps, sp.nTrfObjs, SimNet.nTrlObjs);
    if (isMaster()) {
        // A negative number means that the mapping names more vehicles and trailers than the
        // traffic contains.
        if (sp.nTrfObjs < 0) {
            LogErrF(EC_Sim, "%s: Inconsistent TestRun parameters! Simulation cannot be started.", label());
            return -1;
        }
        if (sp.nTrfObjs > SIMNET_MAX_TRFOBJS) {
            LogErrF(EC_Sim, "%s: TestRun has too many unassigned traffic objects!", label());
            Log("Currently a maximum number of '%d' is supported by SimNet.\n", (int)SIMNET_MAX_TRFOBJS);
            Log("Please reduce the total number of traffic objects to '%d' or less to start the simulation.\n",
                sp.nApps + SIMNET_MAX_TRFOBJS);
            // The number is reset because it is part of the shared parameters and exceeds the
            // limit set for them.
            sp.nTrfObjs = 0;
            return -1;
        }
        // Without a pending start the result paths are left alone, and the step still succeeds.
        if (SimNet.SimStart != 1)
            return 1;
    }
    return setResultPaths();
}

// Moves a pending start from 1 to 2 once the start has completed, or withdraws it with 0 when it
// has not. Any other value stays as it is.
int SimNet_RampUpReady(void)
{
    if (isMaster() && SimNet.Mode != SimNet_Mode_Off && SimNet.RunOn) {
        if (!SimCore.TestRun.StartCompleted)
            SimNet.SimStart = 0;
        else if (SimNet.SimStart == 1)
            SimNet.SimStart = 2;
    }
    return 1;
}

int SimNet_TestRun_End(void)
{
    // This needs a lock that can be released while waiting. The mutex is recursive and one unlock
    // gives up one level, so the calling thread must not hold it already, or the main thread would
    // stay locked out for the whole wait.
    std::unique_lock<std::recursive_mutex> g(simnet_RecordLock());
    if (SimNet.AppType == SimNet_AppType_None || SimNet.App.empty())
        return 0;
    // When no run got under way there are no result files to wait for, and only the data is
    // cleared.
    if (SimNet.Mode == SimNet_Mode_Off || !SimNet.RunOn || SimNet.State <= SimNet_State_Idle) {
        simnet_Reset();
        return 0;
    }
    const int own = SimNet.AppID;
    // On a secondary this mark outlives simnet_Reset and is cleared by the next start, so the
    // master can still learn of it afterwards.
    SimNet.DStoreDone[(size_t)own] = 1;
    if (!isMaster()) {
        if (SimNet.Debug == 3)
            Log("%s: %s End (0)\n", label(), "SimNet_TestRun_End");
        simnet_Reset();
        return 0;
    }
    if (SimNet.Debug)
        Log("%s: %s Wait for DStores\n", label(), "SimNet_TestRun_End");
    const double t0 = SysGetTime();
    const int n = simnet_nApps();
    // The wait ends when all are done, when the time is up, or when the state moves on.
    while (SimNet.State == SimNet_State_End || SimNet.State == SimNet_State_EndWait) {
        bool all = true;
        // Only applications with a role count, so simnet_Reset, which clears the roles on the
        // master, must come after the wait.
        for (int i = 0; i < n; i++)
            if (SimNet.Role[(size_t)i] && !SimNet.DStoreDone[(size_t)i])
                all = false;
        if (all)
            break;
        // The limit in seconds comes from TestRun_End_Timeout; after it the end goes on without
        // the late partners.
        if (SysGetTime() - t0 > SimNet.TestRunEndTimeout) {
            if (SimNet.Debug)
                Log("%s: %s Timeout for DStores\n", label(), "SimNet_TestRun_End");
            break;
        }
        /* the main thread's exchange brings the partners' flags meanwhile */
        void (*poll)(double) = SimNet.PollHook;
        // The hook was copied under the lock and is called without it. The lock is taken again
        // before the flags are looked at in the next pass.
        g.unlock();
        if (poll)
            poll(SimCore.Time);   /* the front end stays served while the partners store */
        // Ten milliseconds, so that the loop does not occupy a processor.
        Plat_SleepNs(10000000);
        g.lock();
    }
    SimNet.DStoreDone[(size_t)own] = 0;
    if (SimNet.Debug == 3)
        Log("%s: %s End\n", label(), "SimNet_TestRun_End");
    simnet_Reset();
    return 1;
}

// The hook is called from the thread of the end step, not from the main thread, and without the
// record lock. Null switches it off.
void SimNet_SetPollHook(void (*poll)(double time))
{
    SimNet.PollHook = poll;
}

// Clears what belongs to a single run and keeps the sizes of all arrays. It empties the role
// names, so whatever needs them has to be done before.
void simnet_Reset(void)
{
    if (SimNet.App.empty())
        return;
    // Role marks and object counts are kept by the master, so a secondary leaves them alone.
    if (isMaster()) {
        clearRoles();
        SimNet.SimParams.nTrfObjs = 0;
        SimNet.nTrlObjs = 0;
    }
    for (tSimNet_VhclData& v : SimNet.VhclData)
        v = tSimNet_VhclData{};
    for (tSimNet_Vhcl& v : SimNet.Vhcl)
        v = tSimNet_Vhcl{};
    memset(SimNet.Trf, 0, sizeof SimNet.Trf);
    memset(SimNet.TrfSnap, 0, sizeof SimNet.TrfSnap);
    memset(SimNet.TrfState, 0, sizeof SimNet.TrfState);
    memset(SimNet.TrfPrev, 0, sizeof SimNet.TrfPrev);
    memset(SimNet.TrfInit, 0, sizeof SimNet.TrfInit);
    for (auto* v : {&SimNet.Received, &SimNet.XInitVhcl, &SimNet.XInitTr1, &SimNet.XInitTr2})
        std::fill(v->begin(), v->end(), 0);
    for (tSimNetApp& a : SimNet.App)
        a.RoleName[0] = '\0';
}

// Adds to the result information who wrote the file and where the partners' files are, so that the
// results of a run can be found from any of them.
void simnet_DStoreInfoHook(tDStoreFile* f, tInfo* info)
{
    // The earlier hook runs first and in every case, even when there are no applications to
    // report.
    if (SimNet.PrevDStoreInfoHook)
        SimNet.PrevDStoreInfoHook(f, info);
    if (!info || SimNet.App.empty())
        return;
    const char* role = SimNet.RoleName ? SimNet.RoleName : "";
    iSetStringF(info, "SimNet.Result.AppID", "%02d", SimNet.AppID);
    iSetStringF(info, "SimNet.Result.Role", "%s", role);
    const char* cur = DStoreSetup_GetCurrentPath();
    const std::string path = cur ? cur : "";
    iSetStringF(info, (std::string("SimNet.Result.") + role + ".FPath").c_str(), "./%s.erg", path.c_str());
    // The partners' paths are derived from the own one, which works because setResultPaths gives
    // all the same base. Own role "T00", path "out/Demo_T00" and partner "T01" give
    // "./out/Demo_T01.erg"; whatever follows the role is dropped.
    const size_t at = *role ? path.find(role) : std::string::npos;
    const int n = simnet_nApps();
    // Without DStoreSlaves, or when the own role does not occur in the path, no partner paths are
    // entered.
    if (SimNet.SimParams.DStoreSlaves && at != std::string::npos) {
        for (int i = 0; i < n; i++) {
            const char* r = SimNet.App[(size_t)i].RoleName;
            if (i == SimNet.AppID || !r[0])
                continue;
            iSetStringF(info, (std::string("SimNet.Result.") + r + ".FPath").c_str(), "./%s%s.erg",
                        path.substr(0, at).c_str(), r);
        }
    }
    // The role names stand in the order of the application numbers, the own one included.
    std::string roles;
    for (int i = 0; i < n; i++) {
        if (!roles.empty())
            roles += ' ';
        roles += SimNet.App[(size_t)i].RoleName;
    }
    iSetStringF(info, "SimNet.Result.Roles", "%s", roles.c_str());
    InfoAddCommentAfter(info, "SimNet.Result.Roles", nullptr);
}
