/*
 * The PowerTrain kind "AVL_CRUISE": the outside CRUISE library computes the whole powertrain.
 * The library runs a CRUISE vehicle project; signals pass through its interface modules
 * ("ports"), each known port served by a PTCruiseIF kind that copies values between the port and
 * tPowerTrainIF before and after every library step.
 *
 * Library life: unloaded -> loaded (New, or the registration with "Cruise.InitAtStartup") ->
 * started (StartUp, ini values, Initialize answered 2: initialised) -> ports scanned -> stepped
 * each cycle outside Idle -> Publish at the test-run end when it was stepped in Simulate -> ports
 * deleted, quantities parked, Exit, unloaded (PT_Cruise_Delete). A New that finds a started
 * library deletes it first, so each test run starts the library afresh.
 *
 * Threads: New and Delete run in the start and end threads and write all of the state below;
 * the main thread runs PT_Cruise_Calc and reads the port table, the library's operations and the
 * spare variables; the end hook runs in the end thread. Never at the same time, no locks.
 */
#include "powertrain/couplings/PTCouplings.h"
#include "powertrain/couplings/ptCruiseInt.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

// Set from "Cruise.Debug" by ReadCruiseSimParams. While it is 0, trace() prints nothing and
// SetCruiseIniValues does not list the values it has set.
int ptCruise_Debug = 0;

namespace {

constexpr const char* kKind = "AVL_CRUISE";

/* The library's exports and operations. */
typedef void (*tCruiseLogCB)(const char* fmt, ...);
typedef void (*tSetCallBack)(tCruiseLogCB cb);
typedef const char* (*tVersion)(void);
typedef int (*tReleaseMemory)(void* p);
typedef void* (*tLoadInterface)(void* p, int mode);
typedef int (*tStartUp)(const char* project);
typedef int (*tInitialize)(int a, int b);
// PT_Cruise_Calc takes a return of 1 as a good step and anything else as a failure, so the usual
// "0 is fine" does not hold here.
typedef int (*tOperate)(double t);
typedef int (*tPublish)(void);
typedef void (*tExit)(void);
typedef int (*tSetValue)(int comp, int a, int b, const char* name, double value, const char* unit, int c);
typedef int (*tGetValue)(int comp, const char* a, const char* b, const char* name, double* value, const char* unit,
                         int c);
typedef int (*tGetMap)(int comp, const char* compName, const char* query, const char* map, double** data, int* rows,
                       int* cols);
typedef const char* (*tErrText)(int code);
typedef double (*tGetIniValue)(const char* name);
typedef int (*tSetIniValue)(const char* name, double value);

// One interface module found in the CRUISE model. OutVals and InVals are addresses inside the
// library's own port record, so they lose their meaning when the library is unloaded, and
// UnloadCruise resets the whole entry.
struct tCruisePort {
    // Index in the library's port table, not in S.Ports, because ports of other names are passed
    // over. With the ports "A" and "ZOR_IF_Kestrion" the entry S.Ports[0] has Idx 1.
    int         Idx = 0;
    std::string Name;
    int         SkipQuants = 0;
    double*     OutVals = nullptr;   /* in the library: what the port gives to the CRUISE model */
    double*     InVals = nullptr;    /* what the CRUISE model gives to the port */
    tModelClassDescr Kind{};
    // Either may be null when the kind leaves the slot empty; PT_Cruise_Calc then skips that call
    // for the port.
    tPTCruiseIFStepFunc Before = nullptr, After = nullptr;
    void*       Inst = nullptr;
};

// One dictionary entry for a value that lives in the library. IsInt decides whether Addr is taken
// as int or as double, both when it is declared and when it is parked.
struct tCruiseQuant {
    std::string Name, Unit;
    int         IsInt = 0;
    void*       Addr = nullptr;
};

// Filled by ReadCruiseSimParams. FreeCruiseParams empties the three paths only; the numbers and
// UnsupportedRelease keep their values until the next read, which lets UnloadCruise still look at
// SkipExit.
struct tCruiseSettings {
    int         DevelVer = 0, SuppressOutputFiles = 1, SkipExit = 0, FixSignalHandler = 1, InitAtStartup = 0;
    std::string UnsupportedRelease = "NAN", LibraryPath, ProjectPath_other, ProjectPath_win32;
};

// There is one library and one model at a time, so the state is a single object and not an
// instance. PT_Cruise_New therefore returns a mere non-null token.
struct tCruiseState {
    void*          Lib = nullptr;
    const char*    Cruise = nullptr;   /* the interface object */
    tReleaseMemory ReleaseMemory = nullptr;
    // 1 only after Initialize has answered 2. UnloadCruise calls Exit on this condition, and
    // PT_Cruise_DeclQuants declares nothing without it.
    int            Initialised = 0;
    // Tells the end hook whether there are results to publish: set by a step in the Simulate
    // state, cleared at the end of PT_Cruise_New.
    int            OperatedInSimulate = 0;
    std::array<tCruisePort, cruise::NPORTS> Ports;
    // nPorts counts the ports found by the scan, nPortsNew those whose instance has been made.
    // PT_Cruise_Delete goes by nPortsNew, so it does not touch an entry without an instance.
    int            nPorts = 0, nPortsNew = 0;
    std::vector<tCruiseQuant> Quants;
    int            nDbl = 0, nInt = 0;
    // The spare variables must outlive the library, since parked quantities keep pointing at them
    // after the unload. As members of the file-level S they do.
    int32_t        SpareInt = 0;
    double         SpareDbl = 0.0;
    tCruiseSettings Set;
    /* the operations of the step, taken once at the start */
    tOperate       Operate = nullptr;
};
tCruiseState S;

void trace(const char* fmt, ...) KS_PRINTF(1, 2);
void trace(const char* fmt, ...)
{
    if (!ptCruise_Debug)
        return;
    va_list ap;
    va_start(ap, fmt);
    LogV(fmt, ap);
    va_end(ap);
}

/* The library's messages are informational lines, whatever it calls them; each message is one
 * line, with or without its own "\n". */
void cruiseLog(const char* fmt, ...)
{
    // A longer message is cut to the buffer by vsnprintf, which still ends it with a zero byte.
    char buf[LOG_LINE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt ? fmt : "", ap);
    va_end(ap);
    const size_t n = std::strlen(buf);
    // The n > 0 test keeps an empty message from reading before the buffer. The text goes through
    // "%s", so a percent sign left in the formatted message is not taken as a format again.
    Log(n > 0 && buf[n - 1] == '\n' ? "%s" : "%s\n", buf);
}

tInfo* simParams()
{
    return SimParameters;
}
// Without simulation parameters the default holds, so callers can ask at any time, including
// during registration.
int simInt(const char* key, int def)
{
    return simParams() ? iGetIntDef(simParams(), key, def) : def;
}
std::string simStrPlatform(const char* key, const char* def)
{
    const char* v = simParams() ? iGetStringPlatformDef(simParams(), key, def) : def;
    return v ? v : "";
}
std::string simStr(const char* key, const char* def)
{
    const char* v = simParams() ? iGetStringDef(simParams(), key, def) : def;
    return v ? v : "";
}

// Looks up an export and logs the missing name itself, so callers only have to test for null. Null
// is also the answer while no library is loaded.
void* proc(const char* name)
{
    void* p = S.Lib ? EnvUtils_GetProcAddress(S.Lib, name) : nullptr;
    if (!p)
        LogErrF(EC_Init, "PT %s: Unable to obtain address of \"%s\"", kKind, name);
    return p;
}

void ReadCruiseSimParams()
{
    trace("::: *** ReadCruiseSimParams()\n");
    tCruiseSettings& c = S.Set;
    // Read before the other settings so that the trace lines at the end of this function already
    // follow the new value; the trace above still follows the old one.
    ptCruise_Debug = simInt("Cruise.Debug", 0);
    c.DevelVer = simInt("Cruise.DevelVer", 0);
    c.UnsupportedRelease = simStrPlatform("Cruise.UnsupportedRelease", "NAN");
    const std::string lib = simStrPlatform("Cruise.LibraryPath", "lib/cruise_m.so");
    // The key is taken relative to the project directory. LibraryPath holds the joined path, which
    // is also the one shown in the log and in the load error.
    c.LibraryPath = EnvUtils_PathJoin(2, SimCore.Dir.Project, lib.c_str());
    c.ProjectPath_other = simStr("Cruise.ProjectPath_other", "");
    c.ProjectPath_win32 = simStr("Cruise.ProjectPath_win32", "");
    c.SuppressOutputFiles = simInt("Cruise.SuppressOutputFiles", 1);
    c.SkipExit = simInt("Cruise.SkipExit", 0);
    c.FixSignalHandler = simInt("Cruise.FixCruiseSignalHandlerMess", 1);
    c.InitAtStartup = simInt("Cruise.InitAtStartup", 0);
    trace("::: LibraryPath = %s\n", c.LibraryPath.c_str());
    trace("::: ProjectPath_win32 = %s\n", c.ProjectPath_win32.c_str());
    trace("::: ProjectPath_other = %s\n", c.ProjectPath_other.c_str());
    trace("::: SkipExit = %s\n", c.SkipExit ? "yes" : "no");
    trace("::: FixCruiseSignalHandlerMess = %s\n", c.FixSignalHandler ? "yes" : "no");
}

void FreeCruiseParams()
{
    trace("::: *** FreeCruiseParams()\n");
    S.Set.LibraryPath.clear();
    S.Set.ProjectPath_other.clear();
    S.Set.ProjectPath_win32.clear();
}

// On failure S.Lib stays null, and the caller has no library to unload. PT_Cruise_New then only
// clears the paths.
int LoadCruise()
{
    trace("::: *** LoadCruise()\n");
    S.Initialised = 0;
    Log("PT %s: Cruise library '%s'\n", kKind, S.Set.LibraryPath.c_str());
    S.Lib = EnvUtils_LoadLibrary(S.Set.LibraryPath.c_str());
    if (!S.Lib) {
        const char* why = EnvUtils_LoadError();
        LogErrF(EC_Init, "PT %s: Could not load Cruise library '%s': %s", kKind, S.Set.LibraryPath.c_str(),
                why ? why : "");
        return -1;
    }
    return 0;
}

// Assigning fresh entries also drops the addresses into the library and the kinds' step functions,
// so a later scan cannot pick up anything from the previous model.
void clearPorts()
{
    for (tCruisePort& p : S.Ports)
        p = tCruisePort{};
    S.nPorts = S.nPortsNew = 0;
}

// Copes with a start that broke off at any stage: Exit needs the interface object and a finished
// Initialize, the unload needs only the handle. Exit has to come first because its code is in the
// library.
void UnloadCruise()
{
    trace("::: *** UnloadCruise()\n");
    if (S.Cruise && S.Initialised && !S.Set.SkipExit) {
        trace("::: Call Cruise->Exit()\n");
        if (auto ex = cruise::op<void()>(S.Cruise, cruise::IF_Exit))
            ex();
    }
    if (S.Lib)
        EnvUtils_FreeLibrary(S.Lib);
    // These pointers lead into the library just released. PT_Cruise_New and the ptCruise_
    // functions below test them for null to learn whether they may call it.
    S.Lib = nullptr;
    S.Cruise = nullptr;
    S.ReleaseMemory = nullptr;
    S.Operate = nullptr;
    S.Initialised = 0;
    clearPorts();
    FreeCruiseParams();
}

// Goes through all three exports even when one is missing, so the log names each missing one
// before the start is refused.
int RedirectCruiseLogging()
{
    int rv = 0;
    for (const char* name : {"SetCallBackLogExt", "SetCallBackWarnExt", "SetCallBackErrExt"}) {
        auto set = reinterpret_cast<tSetCallBack>(proc(name));
        if (set)
            set(&cruiseLog);
        else
            rv = -1;
    }
    return rv;
}

bool beginsCase(const std::string& s, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

// Fills S.Ports from the model description. Ports with unrelated names are ignored, while an
// unknown kind, too many modules, a bad signal list, an old module name or a missing
// "ZOR_IF_Kestrion" ends the scan with an empty table and -1.
int FindCruiseInterfaceModules()
{
    const char* md = cruise::rd<const char*>(S.Cruise, cruise::IF_ModelDescr);
    clearPorts();
    if (!md) {
        LogErrF(EC_Init, "PT %s: Cruise model without description", kKind);
        return -1;
    }
    const int nPorts = cruise::rd<int>(md, cruise::MD_nPorts);
    const char* ports = cruise::rd<const char*>(md, cruise::MD_Ports);
    if (nPorts < 0 || (nPorts > 0 && !ports)) {
        LogErrF(EC_Init, "PT %s: Invalid number of Cruise ports %d", kKind, nPorts);
        return -1;
    }
    // "ZOR_IF_Kestrion" is compulsory, the "KS-DVA" module is not; a model with only the latter is
    // refused after the loop.
    bool main = false;
    auto fail = [] {
        clearPorts();
        return -1;
    };
    for (int i = 0; i < nPorts; i++) {
        const char* rec = ports + static_cast<size_t>(i) * cruise::PORT_Size;
        const std::string name = cruise::rdText(rec, cruise::PORT_Name, cruise::PORT_NameLen);
        // This test must stay ahead of the one for old modules, which refuses any other name
        // beginning with "KS-". A port "KS-DVA" is caught here and leaves through the continue,
        // while "KS-Old" falls through to the refusal.
        if (beginsCase(name, "ZOR_IF_") || beginsCase(name, "KS-DVA")) {
            // The full port name is the kind's name in the registry. A matching beginning is not
            // enough: without a registered kind the test run does not start.
            const tModelClassDescr* d = Model_Lookup(ModelClass_PTCruiseIF, name.c_str());
            if (!d) {
                LogErrF(EC_Init, "PT %s: Unknown Cruise interface module '%s'", kKind, name.c_str());
                return fail();
            }
            trace("::: Interface module '%s' at port index %d\n", name.c_str(), i);
            if (S.nPorts >= cruise::NPORTS) {
                LogErrF(EC_Init, "PT %s: Too many Cruise interface modules (max. %d)", kKind, cruise::NPORTS);
                return fail();
            }
            /* the signal lists index the descriptor tables and value areas: refused here when
             * they cannot */
            for (int dir = 0; dir < 2; dir++) {
                const int* nums = nullptr;
                if (cruise::SignalList(rec, dir, &nums) < 0) {
                    LogErrF(EC_Init, "PT %s: Cruise interface module '%s': %s signal list missing or longer than %d",
                            kKind, name.c_str(), dir == 0 ? "input" : "output", cruise::NSIGNALS);
                    return fail();
                }
            }
            tCruisePort& p = S.Ports[S.nPorts++];
            p.Idx = i;
            p.Name = name;
            // The addresses are taken once here and handed to Before and After in each cycle. The
            // record is read through a const pointer, but the step has to write OutVals, hence the
            // cast.
            p.OutVals = reinterpret_cast<double*>(const_cast<char*>(rec) + cruise::PORT_OutVals);
            p.InVals = reinterpret_cast<double*>(const_cast<char*>(rec) + cruise::PORT_InVals);
            p.Kind = *d;
            p.Before = Model_SlotFunc<int(void*, tPowerTrainIF*, double, double*)>(d, PTCRUISEIF_SLOT_BEFORE);
            p.After = Model_SlotFunc<int(void*, tPowerTrainIF*, double, double*)>(d, PTCRUISEIF_SLOT_AFTER);
            char key[720];
            std::snprintf(key, sizeof key, "Cruise.%s.SkipQuants", name.c_str());
            // The default depends on the module: the main module's signals become quantities
            // unless its key is set, those of the others only when "Cruise.<name>.SkipQuants" is
            // set to 0.
            p.SkipQuants = simInt(key, strcasecmp(name.c_str(), "ZOR_IF_Kestrion") == 0 ? 0 : 1);
            if (strcasecmp(name.c_str(), "ZOR_IF_Kestrion") == 0)
                main = true;
            continue;
        }
        if (beginsCase(name, "KS-") || strcasecmp(name.c_str(), "Kestrion") == 0 ||
            strcasecmp(name.c_str(), "Lunaspartan") == 0 || strcasecmp(name.c_str(), "Borvalinet") == 0) {
            LogErrF(EC_Init, "PT %s: Old/incompatible interface module '%s' found", kKind, name.c_str());
            return fail();
        }
    }
    if (!main) {
        LogErrF(EC_Init, "PT %s: Cruise interface module '%s' not found", kKind, "ZOR_IF_Kestrion");
        return fail();
    }
    return 0;
}

/* Versions are compared by their first six characters ("2019.2 build 7" is "2019.2"). */
bool versionIs(const std::string& v, const std::string& w)
{
    // A text shorter than six characters is compared as it is, so "2019" does not match "2019.2".
    // An UnsupportedRelease of "NAN" matches only a version text that is exactly "NAN".
    return v.substr(0, 6) == w.substr(0, 6);
}

// Called between StartUp and Initialize, so the values are in place when the model is initialised.
// The listing in debug mode reads them back from the library and so shows what it really holds.
int SetCruiseIniValues()
{
    trace("::: *** SetCruiseIniValues()\n");
    auto set = cruise::op<int(const char*, double)>(S.Cruise, cruise::IF_SetIniValue);
    auto get = cruise::op<double(const char*)>(S.Cruise, cruise::IF_GetIniValue);
    const struct {
        const char* name;
        double value;
    } vals[] = {{"ENDLESS_CYCLE", 1},       {"CRUISE_LOG", 0},       {"READ_LOG", 0},
                {"NOTREAD_LOG", 0},         {"PPD_FILES", 0},        {"MONITOR_FUSE", 0},
                {"NAN_CHECK", 0},           {"STANDALONE", 1},       {"PROFIL_VERBESSERUNG", 1},
                {"EFD_IN_GIDAS", 0},        {"EFD_OUTPUT_ACTIV", 1}, {"BIN_STORE", 1},
                {"GID_STORE", 0},           {"MAT_STORE", 0},
                {"SUPPRESS_OUTPUT_FILES", static_cast<double>(S.Set.SuppressOutputFiles)}};
    if (!set) {
        LogErrF(EC_Init, "PT %s: Cruise->SetIniValue() failed (returned %d)", kKind, -1);
        return -1;
    }
    int sum = 0;
    for (const auto& v : vals)
        sum += set(v.name, v.value);
    if (ptCruise_Debug && get) {
        Log(":::     Following ini values were set:\n");
        for (const auto& v : vals)
            Log(":::     %-22s  %g\n", (std::string(v.name) + ":").c_str(), get(v.name));
    }
    if (sum != 0) {
        LogErrF(EC_Init, "PT %s: Cruise->SetIniValue() failed (returned %d)", kKind, sum);
        return -1;
    }
    return 0;
}

/* The project file of the vehicle data set, in the form the library takes. */
int projectFile(tInfo* inf, std::string& path)
{
    const char* v = inf ? iGetStringPlatformDef(inf, "PowerTrain.Cruise.Project", nullptr) : nullptr;
    if (!v || !*v) {
        LogErrF(EC_Init, "PT %s: Missing vehicle key 'PowerTrain.%sProject'", kKind, "Cruise.");
        return -1;
    }
    /* "//server/..." is a network path: joining would fold its slashes */
    path = (v[0] == '/' && v[1] == '/') ? std::string(v) : std::string(EnvUtils_PathJoin(2, SimCore.Dir.Project, v));
    // A path with a single leading slash is translated by swapping its beginning. With
    // ProjectPath_other "/mnt/prj" and ProjectPath_win32 "P:", "/mnt/prj/car/a.prj" becomes
    // "P:/car/a.prj". Network paths and paths without a leading slash are left alone.
    if (path.size() >= 1 && path[0] == '/' && (path.size() < 2 || path[1] != '/')) {
        const std::string& other = S.Set.ProjectPath_other;
        // An empty ProjectPath_other matches any path, and ProjectPath_win32 is then just put in
        // front; with both empty the path stays as it was.
        if (path.compare(0, other.size(), other) != 0) {
            LogErrF(EC_Init, "PT %s: Directory <Cruise.ProjectPath_other> not recognized in %s", kKind, path.c_str());
            return -1;
        }
        path = S.Set.ProjectPath_win32 + path.substr(other.size());
    }
    trace("::: ProjectFile = \"%s\"\n", path.c_str());
    struct stat st;
    // Checked after the translation, so the translated path must be reachable from this process
    // too. A missing file is reported here by name instead of as a failed StartUp.
    if (::stat(path.c_str(), &st) != 0) {
        LogErrF(EC_Init, "PT %s: Error accessing '%s', %s", kKind, path.c_str(), std::strerror(errno));
        return -1;
    }
    return 0;
}

// Takes the loaded library to the initialised state and scans its ports. It cleans up nothing on
// failure; both callers answer a negative result with UnloadCruise.
int StartCruise(tInfo* inf)
{
    trace("::: *** StartCruise()\n");
    std::string v;
    if (auto ver = reinterpret_cast<tVersion>(proc("Version"))) {
        const char* t = ver();
        // The text belongs to the library, so it is copied, with at most 256 characters read in
        // case it is not terminated.
        v = t ? std::string(t, strnlen(t, 256)) : "";
    } else {
        // The substitute text matches none of the supported versions, so a library without
        // Version() is normally refused unless "Cruise.DevelVer" is set.
        v = "(Function Version() not available)";
    }
    trace("::: Version() = \"%s\"\n", v.c_str());
    bool supported = false;
    for (const char* s : {"2017.0", "2018.0", "2018.1", "2019.1", "2019.2"})
        supported = supported || versionIs(v, s);
    // Developer mode is asked first and accepts any version with a warning. Otherwise a listed
    // release passes silently, the one named in "Cruise.UnsupportedRelease" passes with a warning,
    // and the rest are refused.
    if (supported || S.Set.DevelVer) {
        if (S.Set.DevelVer)
            LogWarnText(EC_Init, "Developer Mode: No official support.");
    } else if (versionIs(v, S.Set.UnsupportedRelease)) {
        LogWarnF(EC_Init, "Warning: Caution AVL Cruise %s is currently not officially supported", v.c_str());
    } else {
        LogErrF(EC_Init, "PT %s: Unsupported Cruise library version '%s'", kKind, v.c_str());
        return -1;
    }

    std::string project;
    if (projectFile(inf, project) < 0)
        return -1;

    S.ReleaseMemory = reinterpret_cast<tReleaseMemory>(proc("ReleaseMemory"));
    auto load = reinterpret_cast<tLoadInterface>(proc("LoadInterface"));
    // Tested after both lookups, so the log names both exports when both are missing.
    if (!S.ReleaseMemory || !load)
        return -1;
    S.Cruise = static_cast<const char*>(load(nullptr, 4));
    if (!S.Cruise) {
        LogErrF(EC_Init, "PT %s: LoadInterface(NULL, 4) failed", kKind);
        return -1;
    }
    trace("::: Call Cruise->StartUp(ProjectFile)\n");
    auto startUp = cruise::op<int(const char*)>(S.Cruise, cruise::IF_StartUp);
    const int rs = startUp ? startUp(project.c_str()) : -1;
    if (rs != 0) {
        LogErrF(EC_Init, "PT %s: Cruise->StartUp() failed (returned %d)", kKind, rs);
        return -1;
    }
    if (SetCruiseIniValues() < 0)
        return -1;
    trace("::: Call Cruise->Initialize(0, 0)\n");
    auto init = cruise::op<int(int, int)>(S.Cruise, cruise::IF_Initialize);
    const int ri = init ? init(0, 0) : -1;
    if (ri != 2) {
        LogErrF(EC_Init, "PT %s: Cruise->Initialize() failed (returned %d)", kKind, ri);
        return -1;
    }
    // Set before the port scan, so that a scan that fails still leads to Exit when the library is
    // unloaded.
    S.Initialised = 1;
    // A missing operation is not reported here; PT_Cruise_Calc treats the null pointer as a failed
    // step.
    S.Operate = cruise::op<int(double)>(S.Cruise, cruise::IF_Operate);
    return FindCruiseInterfaceModules();
}

/* ---------------- Quantities ---------------- */

std::string blanksToUnderscore(std::string s)
{
    for (char& c : s)
        if (c == ' ')
            c = '_';
    return s;
}

// Strips the angle brackets the library may put around a unit: "<km/h>" gives "km/h", and "<nil>"
// and "<(int)>" mean no unit. A missing closing bracket is accepted, so "<deg" gives "deg".
std::string unitOf(const std::string& u)
{
    if (u == "<nil>" || u == "<(int)>" || u == "<nil" || u == "<(int)")
        return "";
    if (!u.empty() && u[0] == '<') {
        std::string t = u.substr(1);
        if (!t.empty() && t.back() == '>')
            t.pop_back();
        return t;
    }
    return u;
}

void addQuant(std::string name, std::string unit, int isInt, void* addr)
{
    // The first block is 59 entries and the size doubles after that, to 118, 236 and so on.
    // CreateQuantList gives back the surplus at the end.
    if (S.Quants.size() == S.Quants.capacity())
        S.Quants.reserve(S.Quants.empty() ? 59 : 2 * S.Quants.capacity());
    S.Quants.push_back(tCruiseQuant{blanksToUnderscore(std::move(name)), unitOf(unit), isInt, addr});
    (isInt ? S.nInt : S.nDbl)++;
}

// Frees the names as well, so it has to run after ParkCruiseQuants, which declares the quantities
// again by these names.
void DestroyQuantList()
{
    trace("::: DestroyQuantList()\n");
    S.Quants.clear();
    S.Quants.shrink_to_fit();
    S.nDbl = S.nInt = 0;
}

// Collects the names and addresses of the port signals and then of the Energy Flow Graphics
// variables; it declares nothing itself. It starts from an empty list, so a repeated declaration
// does not double the entries.
void CreateQuantList()
{
    trace("::: CreateQuantList()\n");
    DestroyQuantList();
    char name[1024];
    for (int k = 0; k < S.nPorts; k++) {
        const tCruisePort& p = S.Ports[k];
        if (p.SkipQuants)
            continue;
        const char* rec = ptCruise_PortRecord(p.Idx);
        const char* shortName = p.Name.c_str() + (p.Name.size() > 3 ? 3 : p.Name.size());
        for (int dir = 0; dir < 2; dir++) {
            const int* nums = nullptr;
            // The scan has already accepted these lists. If -1 came back, the loop below would not
            // run and nums would not be read.
            const int n = cruise::SignalList(rec, dir, &nums);
            for (int j = 0; j < n; j++) {
                const char* d = cruise::SignalDescr(rec, dir, nums[j]);
                if (!d || !cruise::SignalActive(d))
                    continue;
                const std::string sig = cruise::rdText(d, cruise::SIG_Name, cruise::SIG_NameLen);
                const std::string unit = cruise::rdText(d, cruise::SIG_Unit, cruise::SIG_UnitLen);
                // The module name loses its first three characters and the signal number gets two
                // digits. Input 7 "veh speed" of "KS-DVA" becomes "AVL_Cruise.DVA.in07.veh speed",
                // and addQuant turns the blank into an underscore.
                std::snprintf(name, sizeof name, "%s%s.%s%02d.%s", "AVL_Cruise.", shortName, dir == 0 ? "in" : "out",
                              nums[j], sig.c_str());
                if (dir == 0) {
                    // An input descriptor holds a pointer to the value, and the pointer that is
                    // set tells the type, double being tried first. With neither set the signal is
                    // logged and left out, and the list goes on.
                    if (auto dp = cruise::rd<double*>(d, cruise::SIG_InDblPtr))
                        addQuant(name, unit, 0, dp);
                    else if (auto ip = cruise::rd<int*>(d, cruise::SIG_InIntPtr))
                        addQuant(name, unit, 1, ip);
                    else
                        LogErrF(EC_Init, "PT %s: Invalid Cruise interface input port '%s'", kKind, sig.c_str());
                } else {
                    // An output value lies in the descriptor itself, so its address is the
                    // descriptor plus an offset, and a flag tells the type instead of a pointer.
                    char* base = const_cast<char*>(d);
                    if (cruise::rd<int>(d, cruise::SIG_OutDblFlag))
                        addQuant(name, unit, 0, base + cruise::SIG_OutDbl);
                    else if (cruise::rd<int>(d, cruise::SIG_OutIntFlag))
                        addQuant(name, unit, 1, base + cruise::SIG_OutInt);
                    else
                        LogErrF(EC_Init, "PT %s: Invalid Cruise interface output port '%s'", kKind, sig.c_str());
                }
            }
        }
    }
    const char* md = cruise::rd<const char*>(S.Cruise, cruise::IF_ModelDescr);
    const int nGroups = md ? cruise::rd<int>(md, cruise::MD_nGroups) : 0;
    const char* groups = md ? cruise::rd<const char*>(md, cruise::MD_Groups) : nullptr;
    for (int g = 0; groups && g < nGroups; g++) {
        const char* grp = groups + static_cast<size_t>(g) * cruise::EFG_Size;
        const std::string gname = cruise::rdText(grp, cruise::EFG_Name, cruise::EFG_NameLen);
        const int nVars = cruise::rd<int>(grp, cruise::EFG_nVars);
        const char* vars = cruise::rd<const char*>(grp, cruise::EFG_Vars);
        for (int v = 0; vars && v < nVars; v++) {
            const char* var = vars + static_cast<size_t>(v) * cruise::VAR_Size;
            auto val = cruise::rd<double*>(var, cruise::VAR_Value);
            if (!val) {
                LogErrF(EC_Init, "PT %s: Invalid Energy Flow Graphics variable '%s'", kKind,
                        cruise::rdText(var, cruise::VAR_Name, cruise::VAR_NameLen).c_str());
                continue;
            }
            // Group "Power" with the numbers 3 and 1 gives "AVL_Cruise.efg.Power.3.1". The
            // variable's own name appears only in the error message above.
            std::snprintf(name, sizeof name, "AVL_Cruise.efg.%s.%d.%d", gname.c_str(), cruise::rd<int>(var, cruise::VAR_Num1),
                          cruise::rd<int>(var, cruise::VAR_Num2));
            addQuant(name, cruise::rdText(var, cruise::VAR_Unit, cruise::VAR_UnitLen), 0, val);
        }
    }
    S.Quants.shrink_to_fit();
    trace("::: Total number of Cruise quantities: %d*D + %d*I = %d\n", S.nDbl, S.nInt, S.nDbl + S.nInt);
}

// Declares each listed quantity again under the same name and unit, but on a spare variable, so
// the dictionary no longer points into the library. It needs the list still filled and must run
// before the unload.
void ParkCruiseQuants()
{
    trace("::: ParkCruiseQuants()\n");
    S.SpareInt = 0;
    S.SpareDbl = 0.0;
    for (const tCruiseQuant& q : S.Quants) {
        if (q.IsInt)
            DDefInt(nullptr, q.Name.c_str(), q.Unit.c_str(), &S.SpareInt, DVA_None);
        else
            DDefDouble4(nullptr, q.Name.c_str(), q.Unit.c_str(), &S.SpareDbl, DVA_None);
    }
}

/* The group and port counts of the model description index the group array and the port table;
 * checked before the quantities are built. */
int checkGroups()
{
    // No null test is needed: the port scan in StartCruise has already refused a model without
    // description, and both callers run this check after it.
    const char* md = cruise::rd<const char*>(S.Cruise, cruise::IF_ModelDescr);
    const int nGroups = cruise::rd<int>(md, cruise::MD_nGroups);
    const char* groups = cruise::rd<const char*>(md, cruise::MD_Groups);
    if (nGroups < 0 || (nGroups > 0 && !groups)) {
        LogErrF(EC_Init, "PT %s: Invalid number of Energy Flow Graphics groups %d", kKind, nGroups);
        return -1;
    }
    for (int g = 0; g < nGroups; g++) {
        const char* grp = groups + static_cast<size_t>(g) * cruise::EFG_Size;
        const int nVars = cruise::rd<int>(grp, cruise::EFG_nVars);
        if (nVars < 0 || (nVars > 0 && !cruise::rd<const char*>(grp, cruise::EFG_Vars))) {
            LogErrF(EC_Init, "PT %s: Invalid number of Energy Flow Graphics variables %d in group %d", kKind, nVars, g);
            return -1;
        }
    }
    return 0;
}

// Runs through PT_Cruise_TestRun_End_Func while the library is still loaded. A run that ended
// before its first Simulate step publishes nothing. A failed Publish is logged and has no further
// effect.
void PT_Cruise_TestRun_End(void)
{
    trace("::: *** PT_Cruise_TestRun_End()\n");
    if (!S.OperatedInSimulate || !S.Cruise)
        return;
    trace("::: Call Cruise->Publish()\n");
    auto pub = cruise::op<int()>(S.Cruise, cruise::IF_Publish);
    const int r = pub ? pub() : -1;
    if (r != 0)
        LogErrF(EC_General, "PT %s: Cruise->Publish() failed (returned %d)", kKind, r);
}

void PT_Cruise_Delete(void* inst);
int  PT_Cruise_Calc(void* inst, tPowerTrainIF* IF, double dt);

void* PT_Cruise_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char* key)
{
    // Covers a library left from the previous test run as well as one loaded at registration. The
    // null argument only suppresses the trace line; the clean-up is the same.
    if (S.Cruise || S.Lib)
        PT_Cruise_Delete(nullptr);
    ReadCruiseSimParams();
    trace("::: *** PT_Cruise_New()\n");
    if (LoadCruise() < 0) {
        FreeCruiseParams();
        PT_Cruise_TestRun_End_Func = nullptr;
        return nullptr;
    }
    auto fail = [] {
        UnloadCruise();
        PT_Cruise_TestRun_End_Func = nullptr;
        return static_cast<void*>(nullptr);
    };
    if (RedirectCruiseLogging() < 0 || StartCruise(inf) < 0 || checkGroups() < 0)
        return fail();
    int ver = 0;
    if (!FileIdent_CheckModelclass(inf, ModelClass_PowerTrain, key, 1, 1, &ver))
        return fail();
    for (int k = 0; k < S.nPorts; k++) {
        tCruisePort& p = S.Ports[k];
        auto fnNew = Model_SlotFunc<void*(tInfo*, tPowerTrainCfgIF*, const char*, const char*, int)>(&p.Kind,
                                                                                                    MODEL_SLOT_NEW);
        // The kind gets its port index and can find the library's record with ptCruise_PortRecord.
        // A null instance ends the start of the whole powertrain.
        p.Inst = fnNew ? fnNew(inf, cfg, key, p.Name.c_str(), p.Idx) : nullptr;
        if (!p.Inst)
            return fail();
        // Raised only after the instance exists, so it is right at any point where the loop may
        // stop.
        S.nPortsNew = k + 1;
    }
    S.SpareInt = 0;
    S.SpareDbl = 0.0;
    // One step is made right away outside Idle, so PowerTrain.IF holds values of the new model
    // before the first regular cycle. It needs the port instances and therefore follows the loop.
    if (SimCore.State != SCState_Idle && PT_Cruise_Calc(reinterpret_cast<void*>(1), &PowerTrain.IF, SimCore.DeltaT) < 0)
        return fail();
    // Cleared after that step, which sets the flag itself in the Simulate state. The starting step
    // alone thus does not count as something to publish.
    S.OperatedInSimulate = 0;
    PT_Cruise_TestRun_End_Func = &PT_Cruise_TestRun_End;
    return reinterpret_cast<void*>(1);
}

// One cycle: the ports write their inputs, the library steps, the ports fetch the results. In Idle
// the library is not touched and 0 is returned, so the values in IF stay as they were.
int PT_Cruise_Calc(void*, tPowerTrainIF* IF, double dt)
{
    // Parked quantities share these two variables. Setting them back here removes whatever was
    // written to such a quantity since the last cycle.
    S.SpareInt = 0;
    S.SpareDbl = 0.0;
    if (SimCore.State == SCState_Idle)
        return 0;
    // Set before the step, so a run whose first Simulate step fails is still published at its end.
    if (SimCore.State == SCState_Simulate)
        S.OperatedInSimulate = 1;
    const int n = S.nPorts;
    for (int k = 0; k < n; k++) {
        tCruisePort& p = S.Ports[k];
        if (p.Before)
            p.Before(p.Inst, IF, dt, p.OutVals);
    }
    const int r = S.Operate ? S.Operate(-1.0) : -1;
    // On failure the After functions are skipped, so no results of the broken step reach IF.
    if (r != 1) {
        LogErrF(EC_Sim, "PT %s: Cruise->Operate(-1) failed (%d)", kKind, r);
        return -1;
    }
    for (int k = 0; k < n; k++) {
        tCruisePort& p = S.Ports[k];
        if (p.After)
            p.After(p.Inst, IF, dt, p.InVals);
    }
    return 0;
}

void PT_Cruise_DeclQuants(void*)
{
    trace("::: *** PT_Cruise_DeclQuants()\n");
    // The call may come while no model is running. There are no addresses to declare then, and a
    // later call with the library started does the work.
    if (!S.Cruise || !S.Initialised) {
        trace("::: Initial quantity declaration skipped\n");
        return;
    }
    CreateQuantList();
    trace("::: DeclareCruiseQuants()\n");
    for (tCruiseQuant& q : S.Quants) {
        if (q.IsInt)
            DDefInt(nullptr, q.Name.c_str(), q.Unit.c_str(), static_cast<int32_t*>(q.Addr), DVA_None);
        else
            DDefDouble4(nullptr, q.Name.c_str(), q.Unit.c_str(), static_cast<double*>(q.Addr), DVA_None);
    }
    for (int k = 0; k < S.nPorts; k++) {
        tCruisePort& p = S.Ports[k];
        if (auto decl = Model_SlotFunc<void(void*, const char*, int)>(&p.Kind, PTCRUISEIF_SLOT_DECLQUANTS))
            decl(p.Inst, p.Name.c_str(), p.Idx);
    }
}

// The order matters: instances go first, in reverse order of creation, while their ports still
// exist; then the quantities are parked, which needs their names; then the list is freed and the
// library unloaded. Without a library only the hook is cleared, so a second call does no harm.
void PT_Cruise_Delete(void* inst)
{
    if (inst)
        trace("::: *** PT_Cruise_Delete() / DeleteCruiseModel()\n");
    if (S.Lib) {
        for (int k = S.nPortsNew - 1; k >= 0; k--) {
            tCruisePort& p = S.Ports[k];
            if (auto del = Model_SlotFunc<void(void*)>(&p.Kind, PTCRUISEIF_SLOT_DELETE))
                del(p.Inst);
        }
        ParkCruiseQuants();
        DestroyQuantList();
        UnloadCruise();
    }
    PT_Cruise_TestRun_End_Func = nullptr;
}

} // namespace

/* ---------------- For the interface-module kinds ---------------- */

int cruise::SignalList(const char* port, int dir, const int** nums)
{
    // The first element is the count and the signal numbers follow: {3, 0, 4, 7} returns 3 with
    // *nums at 0, 4, 7. An empty list is valid and returns 0; on -1 *nums is left unchanged.
    const int* list = cruise::rd<const int*>(port, dir == 0 ? PORT_InList : PORT_OutList);
    if (!list)
        return -1;
    const int n = list[0];
    if (n < 0 || n > NSIGNALS)
        return -1;
    *nums = list + 1;
    return n;
}

const char* cruise::SignalDescr(const char* port, int dir, int num)
{
    // The numbers come from the model, and the scan checks only how many there are. This is where
    // each number itself is held within the descriptor table, so callers must expect null.
    if (num < 0 || num >= NSIGNALS)
        return nullptr;
    const char* descr = cruise::rd<const char*>(port, dir == 0 ? PORT_InDescr : PORT_OutDescr);
    return descr ? descr + static_cast<size_t>(num) * SIG_Size : nullptr;
}

// Looks the record up in the model description on each call and keeps no copy. The result points
// into the library and is valid only until UnloadCruise.
const char* ptCruise_PortRecord(int portIdx)
{
    if (!S.Cruise)
        return nullptr;
    const char* md = cruise::rd<const char*>(S.Cruise, cruise::IF_ModelDescr);
    if (!md || portIdx < 0 || portIdx >= cruise::rd<int>(md, cruise::MD_nPorts))
        return nullptr;
    return cruise::rd<const char*>(md, cruise::MD_Ports) + static_cast<size_t>(portIdx) * cruise::PORT_Size;
}

int ptCruise_GetMap(int comp, const char* compName, const char* query, const char* map, double** data, int* rows,
                    int* cols)
{
    auto f = S.Cruise ? cruise::op<int(int, const char*, const char*, const char*, double**, int*, int*)>(
                            S.Cruise, cruise::IF_GetMap)
                      : nullptr;
    *data = nullptr;
    *rows = *cols = 0;
    // -1 stands for a missing library or operation. The outputs have been reset before, so the
    // caller then sees a null pointer and a size of 0 by 0, not old values.
    return f ? f(comp, compName, query, map, data, rows, cols) : -1;
}

int ptCruise_GetValue(int comp, const char* name, double* value)
{
    auto f = S.Cruise ? cruise::op<int(int, const char*, const char*, const char*, double*, const char*, int)>(
                            S.Cruise, cruise::IF_GetValue)
                      : nullptr;
    // Without the library or the operation *value is not written, so the caller must look at the
    // return before using it.
    return f ? f(comp, nullptr, nullptr, name, value, nullptr, 0) : -1;
}

int ptCruise_SetValue(int comp, const char* name, double value, const char* unit)
{
    auto f = S.Cruise ? cruise::op<int(int, int, int, const char*, double, const char*, int)>(S.Cruise,
                                                                                           cruise::IF_SetValue)
                      : nullptr;
    return f ? f(comp, 0, 0, name, value, unit, 0) : -1;
}

const char* ptCruise_ErrText(int code)
{
    auto f = S.Cruise ? cruise::op<const char*(int)>(S.Cruise, cruise::IF_ErrText) : nullptr;
    const char* t = f ? f(code) : nullptr;
    // The result is never null and can go straight into a message, even after the library is gone.
    return t ? t : "";
}

int ptCruise_ReleaseMemory(void* p)
{
    return S.ReleaseMemory ? S.ReleaseMemory(p) : -1;
}

int PowerTrain_AVL_CRUISE_Register(void)
{
    // The variable's presence counts, not its value; even an empty one leaves out the kind and
    // both interface-module kinds.
    if (std::getenv("KS_CRUISE_SKIPREGISTER"))
        return 0;
    // The port kinds must be registered before a start at registration, because the port scan
    // looks them up by name and fails on an unknown one.
    PTCruiseIF_Main_Register();
    PTCruiseIF_DVA_Register();
    S.Lib = nullptr;
    S.Cruise = nullptr;
    DestroyQuantList();
    if (simInt("Cruise.InitAtStartup", 0) == 1) {
        ReadCruiseSimParams();
        // A failed start unloads the library again but does not stop the registration, so a test
        // run can still try with its own vehicle data. The steps stop at the first failure.
        if (LoadCruise() == 0 &&
            (RedirectCruiseLogging() < 0 || StartCruise(SimCore.VehicleInf) < 0 || checkGroups() < 0))
            UnloadCruise();
    }
    // Starts out zeroed, so the slots not set below stay empty.
    tModelClassDescr d{};
    d.Version = 1;
    d.CompatVersion = 1;
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PT_Cruise_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PT_Cruise_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PT_Cruise_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PT_Cruise_DeclQuants);
    Model_RegisterStd(ModelClass_PowerTrain, kKind, &d);
    return 0;
}
