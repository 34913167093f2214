/*
 * The simulation core: global records, start-up, project, simulation parameters, operations,
 * clean-up and restart. The state machine is in SimCoreState.cpp, pacing and CPU times in
 * SimCorePace.cpp, the test-run start and end (loading, SimEnd file) in SimCoreTestRun.cpp.
 */
#include "base/Log.h"
#include "base/KSThread.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "core/SimCoreStamp.h"
#include "base/Utils.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "params/FileIdent.h"
#include "platform/Platform.h"
#include "simCoreInt.h"

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <string>
#include <unistd.h>

tSimCore      SimCore;
tSimCorePriv  simCore;
tAppStartInfo AppStartInfo;
double        DeltaT = 0.001;
double        TimeGlobal = 0;
int           SimStartReady = 0;
void        (*EnvironmentOtherIO)(double dt) = nullptr;
void        (*PT_Cruise_TestRun_End_Func)(void) = nullptr;
tSimCoreHooks SimCoreHooks;
int           SimCore_SimLoadMode = 0;
double        SimCore_SimLoadTime = 0;

tSCPriv       scPriv;
tSimCoreAppIF scApp;

namespace {

void copyStr(char* dst, size_t size, const std::string& s)
{
    snprintf(dst, size, "%s", s.c_str());
}

const char* const stateNames[SCState_NumStates + 1] = {
    "Unknown", "Init", "Idle", "Start", "StartWait", "StartWaitAnim", "StartSim", "StartLastCycle",
    "Simulate", "End", "EndIdleGet", "EndIdleSet", "EndClean", "EndWait", "EndLastCycle", "ShutDown",
    "Pause", "NumStates",
};

/* The project: the given folder, else the working directory or up to three levels above it,
 * whichever holds a data directory with a "Config" folder. */
int findProject(std::string& project)
{
    const tSCOpts& o = scPriv.Opts;
    std::string data = o.DataDir.empty() ? "Data" : o.DataDir;
    if (!o.ProjectDir.empty()) {
        project = EnvUtils_AbsPath(o.ProjectDir.c_str());
        if (!EnvUtils_IsDir(project.c_str())) {
            LogErrF(EC_Init, "Project folder '%s' not found (option -projectdir)", o.ProjectDir.c_str());
            return -1;
        }
        return 0;
    }
    std::string dir = EnvUtils_AbsPath(".");
    for (int up = 0; up <= 3; up++) {
        std::string cfg = EnvUtils_IsAbsPath(data.c_str()) ? EnvUtils_PathJoin(2, data.c_str(), "Config")
                                                           : EnvUtils_PathJoin(3, dir.c_str(), data.c_str(), "Config");
        if (EnvUtils_IsDir(cfg.c_str())) {
            project = dir;
            return 0;
        }
        std::string parent = EnvUtils_DirName(dir.c_str());
        if (parent == dir)
            break;
        dir = parent;
    }
    LogErrF(EC_Init, "No project folder found: no folder '%s/Config' here or up to three levels above",
            data.c_str());
    return -1;
}

int requireDir(const char* base, const char* name)
{
    const char* p = EnvUtils_PathJoin(2, base, name);
    if (EnvUtils_IsDir(p))
        return 0;
    LogErrF(EC_Init, "Folder '%s' not found: a project's data folder holds Config, TestRun and Vehicle", p);
    return -1;
}

/* Whether a file of the configuration folder ends in "." ext. */
bool configExtUsed(const std::string& ext)
{
    std::error_code ec;
    const std::string tail = "." + ext;
    for (const auto& e : std::filesystem::directory_iterator(EnvUtils_PathJoin(2, SimCore.Dir.Data, "Config"), ec)) {
        const std::string n = e.path().filename().string();
        if (n.size() > tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    }
    return false;
}

} // namespace

tInfo* scReadParamFile(const char* path, const char* kind, int version, const char* what)
{
    if (!EnvUtils_IsFile(path)) {
        /* a pipe, a device or a folder under that name is there, just no file to read */
        int err = 0;
        if (FILE* fp = Plat_OpenRegular(path, PLAT_INPUT_FILE_MAX, &err))
            fclose(fp);
        if (err == ENOENT || err == 0)
            LogErrF(EC_Init, "%s not found (file '%s')", what, path);
        else
            LogErrF(EC_Init, "%s can't be read: '%s' is %s", what, path,
                    err == EINVAL ? "no regular file (a pipe or a device)" : Plat_OpenRegularWhy(err));
        return nullptr;
    }
    tInfo* inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    int rv = InfoRead(&msgs, inf, path);
    if (rv != 0) {
        if (rv > 0)
            iPrintErrors(msgs);
        LogErrF(EC_Init, "%s: can't read file '%s'", what, path);
        InfoDestroy(inf);
        return nullptr;
    }
    if (kind && FileIdent_Check(inf, kind, version, version, nullptr) != 0) {   /* logs its own error */
        InfoDestroy(inf);
        return nullptr;
    }
    if (SimCore.LogVerbose >= 1)
        Log("%s read from '%s'\n", what, path);
    return inf;
}

double scClamp(double v, double lo, double hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

/* " in file '<name>'" after a value read from a file, for the messages below. */
static std::string inFile(const char* file)
{
    /* an object made in memory has a name in parentheses, no file */
    return file && *file && *file != '(' ? std::string(" in file '") + file + "'" : std::string();
}

double scSettingValue(const char* name, double v, double def, double lo, double hi, const char* file)
{
    /* Written so that NaN fails every test: a comparison with NaN is false. */
    if (!std::isfinite(v) || (lo > 0 && !(v > 0))) {
        LogWarnNoteF(EC_Init, "%s = %g%s is invalid, using %g", name, v, inFile(file).c_str(), def);
        return def;
    }
    if (v < lo || v > hi) {
        /* the value is taken, limited: said as a warning, as every value taken otherwise than given */
        double c = scClamp(v, lo, hi);
        LogWarnNoteF(EC_Init, "%s = %g%s is out of range [%g, %g], using %g", name, v, inFile(file).c_str(), lo, hi, c);
        return c;
    }
    return v;
}

double scSetting(const char* name, const char* text, double def, double lo, double hi, const char* file)
{
    if (!text)
        return def;
    char* end = nullptr;
    double v = strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t'))
        end++;
    if (end == text || *end != '\0') {
        LogWarnNoteF(EC_Init, "%s = '%s'%s is no number, using %g", name, text, inFile(file).c_str(), def);
        return def;
    }
    return scSettingValue(name, v, def, lo, hi, file);
}

int scParseDouble(const char* s, double* out)
{
    if (!s || !*s)
        return -1;
    char* end;
    double v = strtod(s, &end);
    if (*end != '\0' || !std::isfinite(v))
        return -1;
    *out = v;
    return 0;
}

void SimCore_SetAppIF(const tSimCoreAppIF* app)
{
    scApp = app ? *app : tSimCoreAppIF{};
}

int SimCore_Init(void)
{
    Log_Init();
    KSTh_Init();
    Plat_IgnoreSigPipe();
    for (tInfo* inf : {SimCore.SimParam, SimCore.ECUParam, SimCore.TestRunInf, SimCore.VehicleInf,
                       SimCore.TrailerInf[0], SimCore.TrailerInf[1], SimCore.StartupInf, SimCore.ModelCheckInf,
                       SimCore.SnapshotInf})
        InfoDestroy(inf);
    SimCore = tSimCore{};
    simCore = tSimCorePriv{};
    AppStartInfo = tAppStartInfo{};
    scPriv = tSCPriv{};
    SimCore_TStampCycle = 1;
    scResetRun();
    scInstallLogTime();
    SimCore.State = SimCore.NextState = SCState_Init;
    SimCore.SimNetId = -1;
    SimCore.DeltaT = DeltaT = 0.001;
    SimCore.CycPerSec = 1000;
    SimCore.TAccel = 1;
    SimCore.TAccelIdle = 0.1;
    TimeGlobal = 0;
    SimCore.SimParam = SimParameters = InfoCreate();
    SimCore.ECUParam = InfoCreate();
    InfoSetString(SimCore.SimParam, "FileIdent", "Kestrion-SimParameters 3");
    InfoSetString(SimCore.ECUParam, "FileIdent", "Kestrion-ECUParameters 3");
    snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "Data");
    snprintf(SimCore.Dir.SimInput, sizeof SimCore.Dir.SimInput, "SimInput");
    snprintf(SimCore.Dir.SimOutput, sizeof SimCore.Dir.SimOutput, "SimOutput");
    Plat_GetCwd(simCore.WorkDir, sizeof simCore.WorkDir);

    /* KS_HOME: the folder above the one holding the program, when the environment lacks it. */
    const char* home = getenv("KS_HOME");
    if (home && *home) {
        snprintf(SimCore.Dir.Home, sizeof SimCore.Dir.Home, "%s", home);
    } else {
        char exe[SC_PATH_SIZE];
        if (Plat_ExePath(exe, sizeof exe) == 0) {
            std::string bin = EnvUtils_DirName(exe);
            snprintf(SimCore.Dir.Home, sizeof SimCore.Dir.Home, "%s", EnvUtils_DirName(bin.c_str()));
            EnvUtils_SetEnv("KS_HOME", SimCore.Dir.Home);
        }
    }
    if (Plat_HostName(SimCore.HostName, sizeof SimCore.HostName) != 0 || !SimCore.HostName[0])
        snprintf(SimCore.HostName, sizeof SimCore.HostName, "unknown");
    return 0;
}

int SimCore_IsBatch(void)
{
    return scPriv.Opts.Batch;
}

const char* SimCore_DumpPlugIfsPath(void)
{
    return scPriv.Opts.DumpPlugIfs.empty() ? nullptr : scPriv.Opts.DumpPlugIfs.c_str();
}

int SimCore_DumpDictRequested(void)
{
    return scPriv.Opts.DumpDict;
}

/* The core's values of the simulation parameters, without touching the running state. */
static void readParams(tInfo* inf, tSCParams& p)
{
    /* KS_DELTAT wins over "-dt", which wins over the parameter file. */
    const char* env = getenv("KS_DELTAT");
    const char* file = InfoGetFileName(inf);   /* named in the messages of a value taken otherwise */
    if (env && *env) {
        p.DeltaT = scSetting("KS_DELTAT", env, 0.001, 1e-8, 1.0);
    } else if (scPriv.Opts.DtSet) {
        p.DeltaT = scSettingValue("Option '-dt'", scPriv.Opts.Dt, 0.001, 1e-8, 1.0);
    } else {
        p.DeltaT = scSetting("SimParam.DeltaT", iGetStringDef(inf, "SimParam.DeltaT", nullptr), 0.001, 1e-8, 1.0,
                             file);
    }

    /* "-taccel" gives only the default of SimParam.TAccel: checked (and warned about) when used. */
    const char* taccel = iGetStringDef(inf, "SimParam.TAccel", nullptr);
    double opt = scPriv.Opts.TAccel;
    p.TAccelFromOpt = !taccel;
    {
        /* whether the value as given is a number in range: a batch run refuses any other */
        char* end = nullptr;
        const double v = taccel ? strtod(taccel, &end) : opt;
        while (taccel && end && (*end == ' ' || *end == '\t'))
            end++;
        /* limited to 0.001 .. 1000 like every source; at 0.01 or less the run starts paused */
        p.TAccelBad = (taccel && (end == taccel || *end != '\0')) || !(std::min(v, 1000.0) > 0.01);
        char buf[64];
        snprintf(buf, sizeof buf, "%g", opt);
        p.TAccelText = taccel ? taccel : buf;
    }
    if (SimCore_IsBatch() && p.TAccelBad)
        p.TAccel = 1;   /* the start refuses it, with the one message that names it */
    else if (!taccel)
        p.TAccel = scSettingValue("Option '-taccel'", opt, 1.0, 0.001, 1000);
    else
        p.TAccel = scSetting("SimParam.TAccel", taccel,
                             opt > 0 && std::isfinite(opt) ? scClamp(opt, 0.001, 1000) : 1.0, 0.001, 1000, file);
    p.TAccelIdle = scSetting("SimParam.TAccelIdle", iGetStringDef(inf, "SimParam.TAccelIdle", nullptr),
                             scClamp(0.1, 0.001, p.TAccel), 0.001, p.TAccel, file);

    const char* timer = iGetStringDef(inf, "OfficeCycleTimer", "default");
    if (!strcmp(timer, "hires"))
        p.MinSleep = 0.002;
    else if (!strcmp(timer, "ultra"))
        p.MinSleep = 0.00001;
    else
        p.MinSleep = 0.01;

    p.TSInterval = iGetIntDef(inf, "TSInterval", 19);
    if (p.TSInterval < 1)
        p.TSInterval = 1;
    /* A NaN limit would never be reached. */
    p.SimStartTimeLimit = scSetting("SimStart.TimeLimit", iGetStringDef(inf, "SimStart.TimeLimit", nullptr), 240,
                                    -HUGE_VAL, HUGE_VAL, file);
    p.SimEndTimeLimit = scSetting("SimEnd.TimeLimit", iGetStringDef(inf, "SimEnd.TimeLimit", nullptr), 60,
                                  -HUGE_VAL, HUGE_VAL, file);
    p.GetIdleTimeLimit = scSetting("GetIdle.TimeLimit", iGetStringDef(inf, "GetIdle.TimeLimit", nullptr), 60,
                                   -HUGE_VAL, HUGE_VAL, file);
    p.dtScreen = scSetting("Log.dtScreen", iGetStringDef(inf, "Log.dtScreen", nullptr), 0, -HUGE_VAL, HUGE_VAL, file);
    p.LogVerbose = iKeyHasValue(inf, "Log.Verbose") ? iGetIntDef(inf, "Log.Verbose", 0) : -1;

    const char* topics = iGetStringDef(inf, "SimCore.Log", "");
    bool all = strcmp(topics, "*") == 0;
    p.LogAnim = all || strstr(topics, "Anim") != nullptr;
    p.LogAnmWait = all || strstr(topics, "AnmWait") != nullptr;
    p.LogGPUSensor = all || strstr(topics, "GPUSensor") != nullptr;
}

void scApplyParams(const tSCParams& p)
{
    scPriv.Par = p;
    simCore.LogAnim = p.LogAnim;
    simCore.LogAnmWait = p.LogAnmWait;
    simCore.LogGPUSensor = p.LogGPUSensor;
    SimCore.DeltaT = DeltaT = p.DeltaT;
    SimCore.CycPerSec = (int)std::lround(1.0 / p.DeltaT);
    SimCore.TAccel = p.TAccel;
    SimCore.TAccelIdle = p.TAccelIdle;
    SimCore.PrintInterval = p.dtScreen > 0 ? (int)std::lround(p.dtScreen / p.DeltaT) : 2000;
}

int SimParam_Read(tInfo* inf, int atStart)
{
    int rv = 0;
    int nErr = iGetErrorCount();
    tSCParams p;
    readParams(inf, p);
    if (atStart) {
        scApplyParams(p);
        SimCore.LogVerbose = p.LogVerbose >= 0 ? p.LogVerbose : scPriv.Opts.Verbose;
    } else {
        /* A re-read in the start thread: pacing and limits are the main thread's, it takes them
         * over after the join. */
        scPriv.Staged = p;
        scPriv.StagedValid = 1;
    }

    if (SimCoreHooks.RBS_Param_Get && SimCoreHooks.RBS_Param_Get(inf, nullptr) != 0)
        rv = -2;
    else if (SimCoreHooks.RBS_Init && SimCoreHooks.RBS_Init() != 0)
        rv = -4;
    if (SimCoreHooks.GPUSensor_ReadTimeout)
        SimCoreHooks.GPUSensor_ReadTimeout(inf);
    if (rv == 0 && iGetErrorCount() != nErr)
        rv = -1;
    return rv;
}

int SimCore_InitProject(void)
{
    const tSCOpts& o = scPriv.Opts;
    int nErr = Log_nError;
    std::string project;
    if (findProject(project) != 0)
        return -1;
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", project.c_str());

    /* A joined path that does not fit comes back as ""; a start on it would write into the
     * working folder, so every folder is checked before anything is created. */
    bool pathsOk = true;
    auto setPath = [&](char* dst, size_t size, const std::string& path, const char* what) {
        if (path.empty() || path.size() >= size) {
            if (pathsOk)
                LogErrF(EC_Init, "The path of the %s folder or file can't be formed (longer than %d characters)",
                        what, (int)size - 1);
            pathsOk = false;
            dst[0] = '\0';
            return;
        }
        copyStr(dst, size, path);
    };
    auto inProject = [&](const std::string& opt, const char* def) {
        std::string d = opt.empty() ? def : opt;
        return std::string(EnvUtils_IsAbsPath(d.c_str()) ? EnvUtils_PathJoin(1, d.c_str())
                                                         : EnvUtils_PathJoin(2, SimCore.Dir.Project, d.c_str()));
    };
    /* Host and subproject name one folder each: never a path that leads elsewhere. */
    auto plainName = [&](const std::string& v, const char* opt) {
        if (v.empty() || v == "." || v == ".." || v.find('/') != std::string::npos ||
            v.find('\\') != std::string::npos) {
            LogErrF(EC_Init, "Option '%s': '%s' is no folder name", opt, v.c_str());
            return false;
        }
        return true;
    };
    if (!o.HostDir.empty() && !plainName(o.HostDir, "-hostdir"))
        return -1;
    if (!o.SubProject.empty() && !plainName(o.SubProject, "-subproject"))
        return -1;
    setPath(SimCore.Dir.Data, sizeof SimCore.Dir.Data, inProject(o.DataDir, "Data"), "data");
    setPath(SimCore.Dir.SimInput, sizeof SimCore.Dir.SimInput, inProject(o.SimInputDir, "SimInput"), "SimInput");
    setPath(SimCore.Dir.SimOutput, sizeof SimCore.Dir.SimOutput, inProject(o.SimOutputDir, "SimOutput"),
            "SimOutput");
    copyStr(SimCore.Dir.SubProject, sizeof SimCore.Dir.SubProject, o.SubProject);
    copyStr(SimCore.Dir.ConfigExt, sizeof SimCore.Dir.ConfigExt, o.ConfigExt);
    if (!o.KsHome.empty())
        setPath(SimCore.Dir.Home, sizeof SimCore.Dir.Home, EnvUtils_AbsPath(o.KsHome.c_str()), "installation");
    if (!pathsOk)
        return -1;

    /* Checked before anything is created: a wrong folder gets no SimOutput. */
    if (requireDir(SimCore.Dir.Data, "Config") || requireDir(SimCore.Dir.Data, "TestRun") ||
        requireDir(SimCore.Dir.Data, "Vehicle"))
        return -1;
    /* Folders and an extension given by name that match nothing: a slip would run on the
     * defaults without a word. */
    if (!o.SimInputDir.empty() && !EnvUtils_IsDir(SimCore.Dir.SimInput)) {
        LogErrF(EC_Init, "Option '-siminput %s': folder '%s' not found", o.SimInputDir.c_str(), SimCore.Dir.SimInput);
        return -1;
    }
    if (!o.ConfigExt.empty() && !configExtUsed(o.ConfigExt)) {
        LogErrF(EC_Init, "Option '-configext %s': no file '<name>.%s' in '%s'", o.ConfigExt.c_str(),
                o.ConfigExt.c_str(), EnvUtils_PathJoin(2, SimCore.Dir.Data, "Config"));
        return -1;
    }

    /* SimOutput/<host>/Log and the log file: all formed before the first folder is made. */
    std::string host = o.HostDir.empty() ? SimCore.HostName : o.HostDir;
    setPath(SimCore.Dir.Host, sizeof SimCore.Dir.Host, EnvUtils_PathJoin(2, SimCore.Dir.SimOutput, host.c_str()),
            "host");
    setPath(SimCore.Dir.Output, sizeof SimCore.Dir.Output,
            o.SubProject.empty() ? std::string(SimCore.Dir.Host)
                                 : std::string(EnvUtils_PathJoin(2, SimCore.Dir.Host, o.SubProject.c_str())),
            "output");
    setPath(SimCore.Dir.Log, sizeof SimCore.Dir.Log,
            o.LogDir.empty() ? std::string(EnvUtils_PathJoin(2, SimCore.Dir.Host, "Log")) : inProject(o.LogDir, "Log"),
            "log");
    std::string stamp;   /* of a log file named by the program */
    char stampBuf[64];
    if (!o.LogFile.empty()) {
        setPath(SimCore.Dir.LogFile, sizeof SimCore.Dir.LogFile, inProject(o.LogFile, ""), "log file");
    } else {
        stamp = SysStrFTime(stampBuf, sizeof stampBuf, "%Y%m%d_%H%M%S", nullptr);
        char name[SC_NAME_SIZE + 80];
        snprintf(name, sizeof name, "%s_%s.log", host.c_str(), stamp.c_str());
        setPath(SimCore.Dir.LogFile, sizeof SimCore.Dir.LogFile, EnvUtils_PathJoin(2, SimCore.Dir.Log, name),
                "log file");
    }
    if (!pathsOk)
        return -1;
    if (EnvUtils_MkDirP(SimCore.Dir.Log) != 0 || EnvUtils_MkDirP(SimCore.Dir.Output) != 0) {
        LogErrF(EC_Init, "Can't create the output folder '%s'", SimCore.Dir.Log);
        return -1;
    }
    /* Programs started in the same second on one host each get their own log: the file is
     * claimed by an exclusive create, with a suffix on collision (never appended to). */
    for (int n = 1; !stamp.empty() && Plat_CreateNew(SimCore.Dir.LogFile) == EEXIST && n < 1000; n++) {
        char name[SC_NAME_SIZE + 80];
        snprintf(name, sizeof name, "%s_%s_%d.log", host.c_str(), stamp.c_str(), n);
        setPath(SimCore.Dir.LogFile, sizeof SimCore.Dir.LogFile, EnvUtils_PathJoin(2, SimCore.Dir.Log, name),
                "log file");
        if (!pathsOk)
            return -1;
    }

    EnvUtils_MkDirForFile(SimCore.Dir.LogFile);
    if (Log_OpenFile(SimCore.Dir.LogFile) != 0) {
        LogErrF(EC_Init, "Can't open log file '%s': %s", SimCore.Dir.LogFile, strerror(errno));
        return -1;
    }
    Log_SetScreen(o.Screen);
    Log_StartWriter();
    LogTagF("SYSTEM_START", "Kestrion %s (%s), host '%s', project '%s'", SimCoreInfo.Version, SimCoreInfo.Platform,
            SimCore.HostName, SimCore.Dir.Project);

    /* After the data storage set-up: the model registry (and with it the FMU catalogue). */
    Model_Init();

    /* Named values and key-value overrides from the command line. */
    for (const auto& nv : o.NamedValues) {
        size_t eq = nv.find('=');
        InfoSetNamedValue(nv.substr(0, eq).c_str(), nv.substr(eq + 1).c_str());
    }
    for (const auto& kv : o.KeyValues) {
        size_t eq = kv.find('=');
        InfoSetKeyValue(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str());
    }

    if (SimCoreHooks.SimNetInit)
        SimCoreHooks.SimNetInit();

    /* Simulation and ECU parameters. */
    std::string sp = SimCore_FindConfigFile("SimParameters");
    tInfo* inf = scReadParamFile(sp.c_str(), "SimParameters", 3, "Simulation parameters");
    if (!inf)
        return -1;
    InfoDestroy(SimCore.SimParam);
    SimCore.SimParam = SimParameters = inf;
    scPriv.SimParamMTime = EnvUtils_FileModTime(sp.c_str());
    if (SimParam_Read(SimCore.SimParam, 1) != 0) {
        LogErrF(EC_Init, "Simulation parameters '%s' could not be read", sp.c_str());
        return -1;
    }
    std::string ecu = SimCore_FindConfigFile("ECUParameters");
    if (EnvUtils_IsFile(ecu.c_str())) {   /* optional */
        inf = scReadParamFile(ecu.c_str(), "ECUParameters", 3, "ECU parameters");
        if (!inf)
            return -1;
        InfoDestroy(SimCore.ECUParam);
        SimCore.ECUParam = inf;
    }
    scPriv.ECUParamMTime = EnvUtils_FileModTime(ecu.c_str());

    /* The data search path: the data folder, then the project and the installation. */
    std::string homeData = SimCore.Dir.Home[0] ? EnvUtils_PathJoin(2, SimCore.Dir.Home, "Data") : "";
    const char* dirs[] = {SimCore.Dir.Data, SimCore.Dir.Project, homeData.empty() ? nullptr : homeData.c_str(), nullptr};
    InfoSetSearchDirs(dirs);

    /* The start-up file, or the one that "+testrun" stands for. */
    if (o.Plus) {
        SimCore.StartupInf = InfoCreate();
        InfoSetString(SimCore.StartupInf, "FileIdent", "Kestrion-Startup 1");
        InfoSetString(SimCore.StartupInf, "SimEnd", "END");
        InfoSetString(SimCore.StartupInf, "DumpDDict", "1");
    } else if (!o.StartArg.empty() && !o.Batch) {
        SimCore.StartupInf = InfoCreate();
        const tInfoMsgList* msgs = nullptr;
        std::string path = EnvUtils_IsAbsPath(o.StartArg.c_str())
                               ? o.StartArg
                               : std::string(EnvUtils_PathJoin(2, simCore.WorkDir, o.StartArg.c_str()));
        if (InfoRead(&msgs, SimCore.StartupInf, path.c_str()) != 0) {
            iPrintErrors(msgs);
            LogErrF(EC_Init, "Can't read start-up file '%s'", path.c_str());
            return -1;
        }
    }
    return Log_nError != nErr ? -1 : 0;
}

const char* SimCore_FindConfigFile(const char* name)
{
    thread_local char buf[SC_PATH_SIZE];
    snprintf(buf, sizeof buf, "%s", EnvUtils_PathJoin(3, SimCore.Dir.Data, "Config", name));
    if (SimCore.Dir.ConfigExt[0]) {
        std::string ext = std::string(buf) + "." + SimCore.Dir.ConfigExt;
        if (EnvUtils_IsFile(ext.c_str()))
            snprintf(buf, sizeof buf, "%s", ext.c_str());
    }
    return buf;
}

namespace {

/* A SIGINT or SIGTERM asks for a shut-down, which the state machine carries out once the running
 * test run has ended. A test-run start is one step of it that may compute for a long time (in
 * batch mode in the main thread, which then sees no signal at all): when a signal finds a start
 * running and the start has not ended half a second later, the program ends here, its log
 * closed with the lines of an end, with exit code 1. Nothing else is open during a start: the
 * result files are opened by its last step. */
constexpr double startGraceS = 0.5;

[[noreturn]] void endStuckStart(void)
{
    Log("Signal received, and the start of test run '%s' did not end within %g s: Simulation program "
        "terminates\n", SimCore.TestRun.Name, startGraceS);
    LogTagF("SHUTDOWN", "Kestrion %s: end of program", SimCoreInfo.Version);
    Log_Flush();
    const std::string log = Log_FileName();
    Log_Close();
    if (SimCore_IsBatch())
        fprintf(stderr, "kestrion: test run '%s' did not end cleanly (interrupted by a signal in its start); log '%s'\n",
                SimCore.TestRun.Name, log.c_str());
    fflush(stdout);
    fflush(stderr);
    _exit(1);
}

void watchSignals(void)
{
    const int before = Plat_SignalCount();   /* of the program this process was before (tests) */
    double since = -1;   /* since when a start runs with a signal received */
    for (;;) {
        SysSleep(0.02);
        if (Plat_SignalCount() == before || !scRun.StartRunning.load()) {
            since = -1;
            continue;
        }
        const double now = SysGetTime();
        if (since < 0)
            since = now;
        else if (now - since >= startGraceS)
            endStuckStart();
    }
}

} // namespace

void SimCore_InstallSignals(void)
{
    const tSCOpts& o = scPriv.Opts;
    if (o.NoSigHandlers || o.NoFatalHandlers)
        return;
#ifdef KS_SANITIZED
    Plat_InstallSignalHandlers(0);   /* keep the sanitizers' own reports visible */
#else
    Plat_InstallSignalHandlers(1);
#endif
    /* one watch per process: a forked child has none of its parent's threads */
    static std::atomic<int> watchPid{0};
    const int pid = Plat_GetPid();
    if (watchPid.exchange(pid) != pid)
        std::thread(watchSignals).detach();
}

int SimCore_SystemStart(void)
{
    /* "config.info": what this program instance runs with, for the front end and for support. */
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "FileIdent", "Kestrion-Config 1");
    InfoSetString(inf, "Version", SimCoreInfo.Version);
    InfoSetString(inf, "Platform", SimCoreInfo.Platform);
    InfoSetString(inf, "BuildStamp", SimCoreInfo.BuildStamp);
    InfoSetString(inf, "HostName", SimCore.HostName);
    InfoSetString(inf, "ProjectDir", SimCore.Dir.Project);
    InfoSetString(inf, "DataDir", SimCore.Dir.Data);
    InfoSetString(inf, "LogFile", SimCore.Dir.LogFile);
    InfoSetInt(inf, "Pid", Plat_GetPid());
    char stamp[64];
    InfoSetString(inf, "StartTime", SysStrFTime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", nullptr));
    std::string args;
    for (const auto& a : scPriv.Args)
        args += (args.empty() ? "" : " ") + a;
    InfoSetString(inf, "CmdLine", args.c_str());
    /* rewritten at every start and of no use once this instance is gone: no wait for the disk */
    int rv = InfoWriteNoSync(inf, EnvUtils_PathJoin(2, SimCore.Dir.Host, "config.info"));
    InfoDestroy(inf);
    if (rv != 0) {
        LogErrF(EC_Init, "Can't write '%s'", EnvUtils_PathJoin(2, SimCore.Dir.Host, "config.info"));
        return -1;
    }
    /* The plug-interfaces file: the project's, or without a "Plugins" folder there the
     * installation's, is checked; an outdated one is written anew for the project. A failure
     * to write is only a warning. */
    if (SimCoreHooks.PlugIfsOutdated && SimCoreHooks.PlugIfsWrite) {
        std::string projPlugins = EnvUtils_PathJoin(2, SimCore.Dir.Project, "Plugins");
        std::string checked = EnvUtils_IsDir(projPlugins.c_str()) || !SimCore.Dir.Home[0]
                                  ? projPlugins
                                  : std::string(EnvUtils_PathJoin(2, SimCore.Dir.Home, "Plugins"));
        if (SimCoreHooks.PlugIfsOutdated((checked + "/PlugInterfaces").c_str()))
            SimCoreHooks.PlugIfsWrite((projPlugins + "/PlugInterfaces").c_str(), SimCoreInfo.BuildStamp);
    }
    if (SimCoreHooks.SimNetStartApps && SimCoreHooks.SimNetStartApps() < 0)
        return -1;
    LogTagF("APPLICATION", "%sKestrion %s, %s", AppStartInfo.StartInfo, SimCoreInfo.Version, SimCoreInfo.Platform);
    LogTagF("COMPILED", "%s", SimCoreInfo.BuildStamp);
    return 0;
}

void SimCore_EnterFatalMode(void)
{
    scPriv.Fatal = 1;
    SimCore.State = SimCore.NextState = SCState_Idle;
    Log("FATAL ERROR - Application stopped\n");
    Log("Eliminate the error and restart the application\n");
    if (SimCoreHooks.StatusText) {
        SimCoreHooks.StatusText("FATAL ERROR - Application stopped");
        SimCoreHooks.StatusText("Eliminate the error and restart the application");
    }
}

void SimCore_FatalExit(int code)
{
    /* Other threads may still run: no destructors or exit handlers, only the written texts. */
    Log_Flush();
    std::fflush(nullptr);
    _exit(code);
}

int SimCore_AppStopped(void)
{
    return scPriv.Fatal || scPriv.Stuck;
}

int SimCore_ThreadsBusy(void)
{
    return scPriv.Stuck || KSTh_AnyRunning(uint64_t(1) << KSTh_SimStart | uint64_t(1) << KSTh_SimStop);
}

void SimCore_RequestShutdown(void)
{
    scPriv.ShutdownPending = 1;
    Plat_SetShutdownPending(1);
}

void SimCore_RequestRestart(const char* workDir, int argc, const char* const* argv)
{
    scPriv.Restart = 1;
    scPriv.RestartDir = workDir && *workDir ? workDir : simCore.WorkDir;
    scPriv.RestartArgs.clear();
    if (argv) {
        for (int i = 0; i < argc; i++)
            if (argv[i])
                scPriv.RestartArgs.emplace_back(argv[i]);
    } else {
        scPriv.RestartArgs = scPriv.Args;
    }
    SimCore_RequestShutdown();
}

int SimCore_DoRestart(void)
{
    if (!scPriv.Restart)
        return 0;
    /* Our own program file only: a restart request never names what to run. */
    char exe[SC_PATH_SIZE];
    if (Plat_ExePath(exe, sizeof exe) != 0)
        snprintf(exe, sizeof exe, "%s", scPriv.ProgPath ? scPriv.ProgPath : "kestrion");
    std::vector<const char*> av;
    av.push_back(exe);
    for (const auto& a : scPriv.RestartArgs)
        av.push_back(a.c_str());
    av.push_back(nullptr);
    if (!scPriv.RestartDir.empty())
        Plat_ChDir(scPriv.RestartDir.c_str());
    int err = Plat_ExecSelf(exe, av.data());
    fprintf(stderr, "ERROR: Failed to execute '%s': %s\n", exe, strerror(err));
    return 127;
}

int SimCore_ExitCode(void)
{
    if (scPriv.Fatal || scPriv.Stuck)
        return 1;   /* also after giving up a start or end thread: the program ended abnormally */
    /* A batch run that failed, aborted or was interrupted must not report success. */
    if (scPriv.Opts.Batch && (scPriv.BatchFailed || scPriv.SignalsSeen > 0))
        return 1;
    /* nor one that logged an error where no run was there to end: in its end, after it */
    if (scPriv.Opts.Batch && Log_nError > 0)
        return 1;
    return 0;
}

int SimCore_TakeStateTrail(int* states, int max)
{
    if (!states)
        return scPriv.nStateTrail;   /* only a look */
    const int n = std::min(scPriv.nStateTrail, max);
    std::copy(scPriv.StateTrail + scPriv.nStateTrail - n, scPriv.StateTrail + scPriv.nStateTrail, states);
    scPriv.nStateTrail = 0;
    return n;
}

int SimCore_StoreLastCycle(void)
{
    return scPriv.StoreLastCycle;
}

void SimCore_BatchEndLine(void)
{
    if (!scPriv.Opts.Batch || SimCore_ExitCode() == 0)
        return;
    const char* state = scPriv.Fatal            ? "fatal error"
                        : scPriv.Stuck          ? "a start or end thread given up"
                        : scPriv.SignalsSeen > 0 ? "interrupted by a signal"
                        : scPriv.StartFailed || !scPriv.RunSimulated ? "SIM_ABORT, start failed"
                        : scPriv.BatchFailed                         ? "SIM_ABORT"
                                                                     : "SIM_END with an error logged";
    char err[LOG_LINE_SIZE];
    if (!Log_FirstError(err, sizeof err))
        snprintf(err, sizeof err, "no error logged");
    const char* log = Log_FileName();
    fprintf(stderr, "kestrion: test run '%s' did not end cleanly (%s at %.3f s): %s; log '%s'\n",
            SimCore.TestRun.Name, state, SimCore.Time, err,
            strcmp(log, "@LogBuffer@") == 0 ? "(none, not opened)" : log);
    fflush(stderr);
}

void SimCore_StartUpFailedLine(void)
{
    char err[LOG_LINE_SIZE];
    if (!Log_FirstError(err, sizeof err))
        snprintf(err, sizeof err, "no error logged");
    const char* log = Log_FileName();
    if (strcmp(log, "@LogBuffer@") == 0)
        fprintf(stderr, "kestrion: start-up failed: %s\n", err);
    else
        fprintf(stderr, "kestrion: start-up failed: %s; log '%s'\n", err, log);
    fflush(stderr);
}

void SimCore_Cleanup(void)
{
    LogTagF("SHUTDOWN", "Kestrion %s: end of program", SimCoreInfo.Version);
    for (tInfo** pp : {&SimCore.SimParam, &SimCore.ECUParam, &SimCore.TestRunInf, &SimCore.VehicleInf,
                       &SimCore.TrailerInf[0], &SimCore.TrailerInf[1], &SimCore.StartupInf, &SimCore.ModelCheckInf,
                       &SimCore.SnapshotInf}) {
        InfoDestroy(*pp);
        *pp = nullptr;
    }
    if (SimCoreHooks.AnimCleanup)
        SimCoreHooks.AnimCleanup();
    Model_Cleanup();
    /* the last module: its helper thread must end before the thread table forgets it */
    if (SimCoreHooks.SimNetCleanup)
        SimCoreHooks.SimNetCleanup();
    Log_StopWriter();
    KSTh_Cleanup();
    Log_Flush();
}

/* ---------------- operations ---------------- */

/* The state sequence: which state may follow which (the core's own steps and the requests). */
bool scTransitionAllowed(tSCState from, tSCState to)
{
    auto any = [to](std::initializer_list<tSCState> l) {
        for (tSCState s : l)
            if (s == to)
                return true;
        return false;
    };
    switch (from) {
    case SCState_Unknown:
    case SCState_Init: return any({SCState_Idle});
    case SCState_Idle: return any({SCState_Start, SCState_ShutDown});
    case SCState_Start: return any({SCState_StartWait, SCState_Idle});
    case SCState_StartWait: return any({SCState_StartWaitAnim, SCState_End, SCState_Idle});
    case SCState_StartWaitAnim: return any({SCState_StartSim, SCState_End});
    case SCState_StartSim: return any({SCState_StartLastCycle, SCState_End});
    case SCState_StartLastCycle: return any({SCState_Simulate, SCState_Pause, SCState_End});
    case SCState_Simulate: return any({SCState_Pause, SCState_End});
    case SCState_Pause: return any({SCState_Simulate, SCState_End});
    case SCState_End: return any({SCState_EndIdleGet});
    case SCState_EndIdleGet: return any({SCState_EndIdleSet});
    case SCState_EndIdleSet: return any({SCState_EndClean});
    case SCState_EndClean: return any({SCState_EndWait});
    case SCState_EndWait: return any({SCState_EndLastCycle, SCState_Idle});
    case SCState_EndLastCycle: return any({SCState_Idle, SCState_ShutDown, SCState_Start});
    default: return false;
    }
}

int scRequestState(tSCState s)
{
    if (s == SimCore.State && SimCore.NextState == SimCore.State)
        return 0;   /* already there */
    if (SimCore.NextState == SCState_End && SimCore.State != SCState_End && s != SCState_End) {
        LogWarnF(EC_General, "State change to '%s' refused: the test run is ending", SimCore_StateName(s));
        return -1;
    }
    if (s <= SCState_Unknown || s >= SCState_NumStates || !scTransitionAllowed(SimCore.State, s)) {
        LogWarnF(EC_General, "State change from '%s' to '%s' refused", SimCore_StateName(SimCore.State),
                 SimCore_StateName(s));
        return -1;
    }
    SimCore.NextState = s;
    return 0;
}

void SimCore_SetNextState(tSCState s)
{
    scRequestState(s);
}

const char* SimCore_StateName(int s)
{
    return s >= 0 && s <= SCState_NumStates ? stateNames[s] : "";
}

static void setName(char* dst, size_t size, const char* s, const char* def)
{
    bool empty = !s || !*s || strspn(s, "\r\n") == strlen(s);
    snprintf(dst, size, "%s", empty ? def : s);
    dst[strcspn(dst, "\r\n")] = '\0';
}

void scSetTestRun(const char* subfolder, const char* user, const char* testrun, const char* trfile,
                  const char* variation)
{
    setName(SimCore.TestRun.User, sizeof SimCore.TestRun.User, user, "unknown");
    setName(SimCore.TestRun.Name, sizeof SimCore.TestRun.Name, testrun, "unknown");
    snprintf(SimCore.TestRun.FName, sizeof SimCore.TestRun.FName, "%s",
             trfile && *trfile ? trfile : SimCore.TestRun.Name);
    snprintf(SimCore.TestRun.Variation, sizeof SimCore.TestRun.Variation, "%s", variation ? variation : "");
    snprintf(SimCore.TestRun.ResultName, sizeof SimCore.TestRun.ResultName, "%s",
             EnvUtils_BaseName(SimCore.TestRun.Name));
    if (subfolder) {
        snprintf(SimCore.Dir.SubProject, sizeof SimCore.Dir.SubProject, "%s", subfolder);
        snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s",
                 *subfolder ? EnvUtils_PathJoin(2, SimCore.Dir.Host, subfolder) : SimCore.Dir.Host);
    }
    scPriv.StopRequested = 0;
}

int SimCore_StartTestRun(const char* subfolder, const char* user, const char* testrun, const char* trfile,
                         const char* variation)
{
    /* Refused before anything of the running test run changes. */
    if (!scTransitionAllowed(SimCore.State, SCState_Start) || SimCore.NextState != SimCore.State) {
        LogWarnF(EC_General, "State change from '%s' to '%s' refused", SimCore_StateName(SimCore.State),
                 SimCore_StateName(SCState_Start));
        return -1;
    }
    scSetTestRun(subfolder, user, testrun, trfile, variation);
    SimCore.NextState = SCState_Start;
    return 0;
}

void SimCore_StopTestRun(int flag)
{
    (void)flag;
    tSCState s = SimCore.State;
    if (s == SCState_Start || s == SCState_StartWait || SimCore.NextState == SCState_Start) {
        scPriv.StopRequested = 1;   /* taken up once the start work is done */
    } else if ((s >= SCState_StartWaitAnim && s <= SCState_Simulate) || s == SCState_Pause) {
        scPriv.StopRequested = 1;
        SimCore_SetNextState(SCState_End);
    }
}

void SimCore_AbortTestRun(void)
{
    scPriv.EndAbort = 1;
    SimCore_StopTestRun(0);
}

int SimCore_SetTAccel(double taccel)
{
    if (!(taccel > 0) || !std::isfinite(taccel))
        return -1;
    SimCore.TAccel = scSettingValue("Time acceleration", taccel, 1, 0.001, 1000);
    if (SimCore.State == SCState_Pause && SimCore.TAccel > 0.01)
        SimCore_SetNextState(SCState_Simulate);
    else if (SimCore.State == SCState_Simulate && SimCore.TAccel <= 0.01)
        SimCore_SetNextState(SCState_Pause);
    return 0;
}

void SimCore_SetInstance(const char* id)
{
    scPriv.Instance = id ? id : "";
}

const char* SimCore_GetInstance(void)
{
    return scPriv.Instance.c_str();
}

void SimCore_AddModuleName(const char* name)
{
    if (name && *name && !SimCore_HasModuleName(name))
        scPriv.Modules.emplace_back(name);
}

int SimCore_HasModuleName(const char* name)
{
    if (!name)
        return 0;
    for (const auto& m : scPriv.Modules)
        if (m == name)
            return 1;
    return 0;
}

int SimCore_GetRandomSeed(void)
{
    SimCore.RandomSeedUsed = 1;
    return SimCore.RandomSeed;
}

void SimCore_SetDistFunc(double (*distFunc)(void))
{
    scPriv.DistFunc = distFunc;
}

/* ---------------- for the front-end link ---------------- */

void SimCore_GPUSensorOpts(int* nGpu, int* startSensors)
{
    if (nGpu)
        *nGpu = scPriv.Opts.NGpu;
    if (startSensors)
        *startSensors = scPriv.Opts.StartSensors;
}

int SimCore_NoYux(void)
{
    return scPriv.Opts.NoYux;
}

double SimCore_GetDist(void)
{
    return scPriv.DistFunc ? scPriv.DistFunc() : 0.0;
}

int SimCore_RequestReconfig(double dx, double dy, const char* vehicle)
{
    if (SimCore.State != SCState_Simulate && SimCore.State != SCState_Pause)
        return -1;
    /* The running test run ends as usual; its end starts it again with the new configuration. */
    SimCore.Reco.Active = 1;
    SimCore.Reco.dx = dx;
    SimCore.Reco.dy = dy;
    scRun.RecoVehicle = vehicle ? vehicle : "";
    scPriv.RecoPending = 1;
    SimCore_StopTestRun(0);
    return 0;
}

const char* SimCore_RecoVehicle(void)
{
    return scRun.RecoVehicle.c_str();
}
