/*
 * The core's part of the test-run start and end: the test run, the vehicle data set, the error
 * classes, the simulation parameters read anew, and the SimEnd file (start and end threads, see
 * the thread contract in SimCore.h).
 */
#include "base/KSThread.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"
#include "simCoreInt.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

const char* const scDummyTestRun = "~SimCore.DummyTestRun";

namespace {

int loadTestRun(void)
{
    tInfo* inf = InfoCreate();
    const char* name = SimCore.TestRun.Name;
    if (strcmp(name, scDummyTestRun) == 0) {
        /* The internal first run: one manoeuvre on a straight road of 1000 m. */
        InfoSetString(inf, "FileIdent", "Kestrion-TestRun 9");
        const char* desc[] = {"Internal test run: one manoeuvre on a straight road of 1000 m", nullptr};
        InfoSetText(inf, "Description", desc);
        InfoSetString(inf, "Vehicle", "");
        const char* road[] = {"FileIdent ZORRoad 4.5", "Straight 1000", nullptr};
        InfoSetText(inf, "Road.Definition", road);
        InfoSetString(inf, "DrivMan.nDMan", "1");
        /* the models take their dummy data where a data set would be needed (tires) */
        InfoSetString(inf, "~SimCore.DummyTestRun", "1");
    } else {
        std::string path = EnvUtils_IsAbsPath(SimCore.TestRun.FName)
                               ? std::string(SimCore.TestRun.FName)
                               : std::string(EnvUtils_PathJoin(3, SimCore.Dir.Data, "TestRun", SimCore.TestRun.FName));
        InfoDestroy(inf);
        std::string what = std::string("Test run '") + name + "'";
        inf = scReadParamFile(path.c_str(), "TestRun", 9, what.c_str());
        if (!inf)
            return -1;
    }
    InfoDestroy(SimCore.TestRunInf);
    SimCore.TestRunInf = inf;
    return 0;
}

/* "ErrorClass.<n>.Action", ".Save", ".Text", ".WarningLimit" ("<count> <interval s>"). */
int readErrorClasses(tInfo* inf)
{
    ErrClass_ResetDefaults();
    int rv = 0;
    for (int ec = 0; ec < EC_nClasses; ec++) {
        char key[64];
        snprintf(key, sizeof key, "ErrorClass.%d.Action", ec);
        const char* a = iGetStringDef(inf, key, nullptr);
        if (a && *a) {
            int action = ErrClass_ActionFromName(a);
            if (action < 0) {
                LogErrF(EC_Init, "%s: unknown action '%s'", key, a);
                rv = -1;
            } else {
                ErrClass_SetAction(ec, action);
            }
        }
        snprintf(key, sizeof key, "ErrorClass.%d.Save", ec);
        if (iKeyHasValue(inf, key))
            ErrClass_SetSave(ec, iGetBoolDef(inf, key, 1));
        snprintf(key, sizeof key, "ErrorClass.%d.Text", ec);
        const char* t = iGetStringDef(inf, key, nullptr);
        if (t && *t)
            ErrClass_SetText(ec, t);
        snprintf(key, sizeof key, "ErrorClass.%d.WarningLimit", ec);
        const char* w = iGetStringDef(inf, key, nullptr);
        if (w && *w) {
            int n = 0;
            double dt = 0;
            if (sscanf(w, "%d %lf", &n, &dt) != 2 || !(dt > 0)) {
                LogErrF(EC_Init, "%s: '<count> <interval>' expected, found '%s'", key, w);
                rv = -1;
            } else {
                ErrClass_SetWarnLimit(ec, n, dt);
            }
        }
    }
    return rv;
}

/* The vehicle data set of the test run, read anew by the rule "Vehicle.Reload" (Always, Skip, or
 * Auto: when the name or the file's time changed). Without a vehicle named the application fills
 * a default data set. Every vehicle identity is accepted here; the vehicle models check theirs. */
int loadVehicle(void)
{
    tInfo* tr = SimCore.TestRunInf;
    const char* name = iGetStringDef(tr, "Vehicle", "");
    if (SimCore.Reco.Active && SimCore_RecoVehicle()[0])
        name = SimCore_RecoVehicle();   /* a reconfiguration may swap the vehicle */
    SimCore.VhclReloaded = 0;
    const char* rule = iGetStringDef(tr, "Vehicle.Reload", iGetStringDef(SimCore.SimParam, "Vehicle.Reload", "Auto"));
    const bool always = !Str_CaseCmp(rule, "Always");
    tInfo* inf = nullptr;
    std::string path;
    int64_t mtime = 0;
    if (!name || !*name) {
        if (SimCore.VehicleInf && scPriv.VehicleDefault && !always)
            return 0;
        inf = InfoCreate();
        if (SimCoreHooks.VehicleDefault)
            SimCoreHooks.VehicleDefault(inf);
        name = "(default)";
    } else {
        path = EnvUtils_IsAbsPath(name) ? std::string(name)
                                        : std::string(EnvUtils_PathJoin(3, SimCore.Dir.Data, "Vehicle", name));
        mtime = EnvUtils_FileModTime(path.c_str());
        bool same = SimCore.VehicleInf && !scPriv.VehicleDefault && scPriv.VehicleName == path;
        bool reload;
        if (always)
            reload = true;
        else if (!Str_CaseCmp(rule, "Skip"))
            reload = !same;
        else
            reload = !same || mtime != scPriv.VehicleMTime;
        if (!reload)
            return 0;
        std::string what = std::string("Vehicle data set '") + name + "'";
        inf = scReadParamFile(path.c_str(), nullptr, 0, what.c_str());
        if (!inf)
            return -1;
    }
    InfoDestroy(SimCore.VehicleInf);
    SimCore.VehicleInf = inf;
    scPriv.VehicleName = path;
    scPriv.VehicleMTime = mtime;
    scPriv.VehicleDefault = path.empty();
    SimCore.VhclReloaded = 1;
    if (SimCoreHooks.VehicleLoaded)
        SimCoreHooks.VehicleLoaded(inf);
    Log("Vehicle data set '%s' loaded\n", name);
    return 0;
}

/* The trailer data sets "Trailer" and "Trailer2" (the second only with the first) below
 * Data/Trailer, by the vehicle's reload rule; a reloaded or dropped trailer makes the vehicle
 * count as reloaded, so that its models are made anew. */
int loadTrailers(void)
{
    tInfo* tr = SimCore.TestRunInf;
    const char* rule = iGetStringDef(tr, "Vehicle.Reload", iGetStringDef(SimCore.SimParam, "Vehicle.Reload", "Auto"));
    const bool always = !Str_CaseCmp(rule, "Always"), skip = !Str_CaseCmp(rule, "Skip");
    const char* keys[2] = {"Trailer", "Trailer2"};
    int n = 0;
    for (int k = 0; k < 2; k++) {
        const char* name = iGetStringDef(tr, keys[k], "");
        if (!name || !*name || (k == 1 && n == 0))
            break;
        const std::string path = EnvUtils_IsAbsPath(name) ? std::string(name)
                                                          : std::string(EnvUtils_PathJoin(3, SimCore.Dir.Data, "Trailer", name));
        const int64_t mtime = EnvUtils_FileModTime(path.c_str());
        const bool same = SimCore.TrailerInf[k] && scPriv.TrailerName[k] == path;
        if (!always && same && (skip || mtime == scPriv.TrailerMTime[k])) {
            n++;
            continue;
        }
        const std::string what = std::string("Trailer data set '") + name + "'";
        tInfo* inf = scReadParamFile(path.c_str(), nullptr, 0, what.c_str());
        if (!inf)
            return -1;
        InfoDestroy(SimCore.TrailerInf[k]);
        SimCore.TrailerInf[k] = inf;
        scPriv.TrailerName[k] = path;
        scPriv.TrailerMTime[k] = mtime;
        SimCore.VhclReloaded = 1;
        Log("Trailer data set '%s' loaded\n", name);
        n++;
    }
    for (int k = n; k < 2; k++) {
        if (SimCore.TrailerInf[k])
            SimCore.VhclReloaded = 1;
        InfoDestroy(SimCore.TrailerInf[k]);
        SimCore.TrailerInf[k] = nullptr;
        scPriv.TrailerName[k].clear();
        scPriv.TrailerMTime[k] = 0;
    }
    SimCore.nTrailer = n;
    SimCore.TrailerAttached = n > 0 ? 1 : 0;
    return 0;
}

void reloadParamsIfChanged(void)
{
    std::string sp = SimCore_FindConfigFile("SimParameters");
    int64_t mt = EnvUtils_FileModTime(sp.c_str());
    if (mt != 0 && mt != scPriv.SimParamMTime) {
        const tInfoMsgList* msgs = nullptr;
        if (InfoRead(&msgs, SimCore.SimParam, sp.c_str()) == 0) {
            scPriv.SimParamMTime = mt;
            SimParam_Read(SimCore.SimParam, 0);
            Log("Simulation parameters '%s' read anew\n", sp.c_str());
        } else {
            LogErrF(EC_Init, "Can't read simulation parameters '%s'", sp.c_str());
        }
    }
    std::string ecu = SimCore_FindConfigFile("ECUParameters");
    mt = EnvUtils_FileModTime(ecu.c_str());
    SimCore.ECUParamNew = 0;
    if (mt != 0 && mt != scPriv.ECUParamMTime) {
        const tInfoMsgList* msgs = nullptr;
        if (InfoRead(&msgs, SimCore.ECUParam, ecu.c_str()) == 0) {
            scPriv.ECUParamMTime = mt;
            SimCore.ECUParamNew = 1;
        } else {
            LogErrF(EC_Init, "Can't read ECU parameters '%s'", ecu.c_str());
        }
    }
}

void writeSimEnd(void)
{
    if (!SimCore.StartupInf || !SimCore.TestRun.NotFirst)
        return;   /* the internal first run is no test run of the user's */
    const char* fname = iGetStringDef(SimCore.StartupInf, "SimEnd", "");
    if (!fname || !*fname)
        return;
    std::string path = EnvUtils_IsAbsPath(fname) ? std::string(fname)
                                                 : std::string(EnvUtils_PathJoin(2, simCore.WorkDir, fname));
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "FileIdent", "Kestrion-TestRunFinished 1");
    InfoSetDouble(inf, "Time", SimCore.Time);
    InfoSetDouble(inf, "Dist", scPriv.DistFunc ? scPriv.DistFunc() : 0.0);
    InfoSetString(inf, "EndState", scPriv.EndAbort ? "SIM_ABORT" : "SIM_END");
    InfoSetInt(inf, "nWarnings", Log_nWarn - scRun.nWarnRunStart);
    InfoSetInt(inf, "nErrors", Log_nError - scRun.nErrorRunStart);
    enum { maxErg = 16 };
    const char* erg[maxErg + 1] = {};   /* room for the closing NULL after the last name */
    int nErg = SimCoreHooks.ErgFiles ? SimCoreHooks.ErgFiles(erg, maxErg) : 0;
    nErg = nErg < 0 ? 0 : nErg > maxErg ? maxErg : nErg;
    erg[nErg] = nullptr;
    InfoSetInt(inf, "nErgfiles", nErg);
    InfoSetText(inf, "Ergfiles", erg);
    InfoSetString(inf, "Logfile", Log_FileName());
    if (iGetBoolDef(SimCore.StartupInf, "DumpDDict", 0) && SimCoreHooks.SimEndValues)
        SimCoreHooks.SimEndValues(inf);
    /* Readers poll for this file: InfoWrite lets it appear whole under its final name (a ".tmp"
     * file renamed), or not at all. */
    if (InfoWrite(inf, path.c_str()) != 0)
        LogErrF(EC_General, "Can't write SimEnd file '%s'", path.c_str());
    InfoDestroy(inf);
}

/* The vehicle's start-condition snapshot of the run, when it was asked for: "<test run>_snapshot"
 * in the run's output folder, beside its results. The object is used up either way. */
void writeSnapshot(void)
{
    tInfo* inf = SimCore.SnapshotInf;
    SimCore.SnapshotInf = nullptr;
    if (inf == nullptr)
        return;
    if (AppStartInfo.Snapshot & 1) {
        const std::string name =
            std::string(SimCore.TestRun.ResultName[0] ? SimCore.TestRun.ResultName : "Result") + "_snapshot";
        const std::string path = SimCore.Dir.Output[0] ? std::string(EnvUtils_PathJoin(2, SimCore.Dir.Output, name.c_str()))
                                                       : name;
        /* InfoWrite renames a finished temporary file: a crash leaves the old file or none */
        if (EnvUtils_MkDirForFile(path.c_str()) != 0 || InfoWrite(inf, path.c_str()) != 0)
            LogErrF(EC_General, "Can't write snapshot file '%s'", path.c_str());
        else
            Log("Snapshot written to '%s'\n", path.c_str());
    }
    InfoDestroy(inf);
}


} // namespace

/* Keys of the run's files that nothing read while a key a slip away was asked for in vain: a
 * misspelling that would otherwise leave the run on the default without a word. Also after a
 * failed start, where the misspelling may be its cause. The main thread calls it once the start
 * thread has ended: a start thread that was given up never reaches it. */
void scWarnMisspeltKeys(void)
{
    if (strcmp(SimCore.TestRun.Name, scDummyTestRun) == 0)
        return;
    std::vector<tInfo*> list{SimCore.TestRunInf, SimCore.VehicleInf, SimCore.TrailerInf[0], SimCore.TrailerInf[1],
                             SimCore.SimParam, SimCore.ECUParam};
    /* the models' own files (tire data sets with their property files, axle files, ...), a file
     * the wheels share named once */
    for (int id = 0; id <= InfoParamId_Max; id++)
        list.push_back(InfoParam_GetBound(id));
    iWarnNearMissesOf(list.data(), (int)list.size(), SimCore.Dir.Project);
    /* after every object's check: an override is a slip only where no object read it */
    iWarnKeyValueMisses();
}

int scTestRunStartCore(void)
{
    return SimCore_TestRun_Start();
}

void scTestRunEndCore(void)
{
    SimCore_TestRun_End();
}

int SimCore_TestRun_Start(void)
{
    int nErr = Log_nError;
    SimCore.TestRun.StartNo++;
    SimCore.BodyFrameRegister = 1;
    SimCore.TestRun.WCStart = SysGetTime1970();
    LogTagF("SIM_START", "%sTest run '%s' (start %d), user '%s'", AppStartInfo.StartInfo, SimCore.TestRun.Name,
            SimCore.TestRun.StartNo, SimCore.TestRun.User);
    scStatus("Preprocessing");

    int rv = 0;
    if (SimCoreHooks.SimNetTestRunStart && strcmp(SimCore.TestRun.Name, scDummyTestRun) != 0 &&
        SimCoreHooks.SimNetTestRunStart() < 0)
        rv = -1;
    if (SimCore.TestRun.NotFirst) {
        reloadParamsIfChanged();
        if (SimCoreHooks.FMUReadSettings)
            SimCoreHooks.FMUReadSettings();
    }
    const tSCParams& par = scPriv.StagedValid ? scPriv.Staged : scPriv.Par;
    if (SimCore_IsBatch() && (par.TAccelBad || par.TAccel <= 0.01)) {
        /* A value that is no number, or one of 0.01 or less (below 0.001 it is limited to that),
         * would start the run paused, and a batch run has no one to resume it: refused, in the one
         * message about it. */
        LogErrF(EC_Init, "Time acceleration '%s' (%s%s) is refused: a batch run needs a number above 0.01 (at most "
                "0.01 starts the run paused, and nothing resumes a batch run; above 1000 it is limited to 1000)",
                par.TAccelText.c_str(), par.TAccelFromOpt ? "option -taccel" : "SimParam.TAccel",
                par.TAccelFromOpt ? "" : (std::string(", file '") + InfoGetFileName(SimCore.SimParam) + "'").c_str());
        rv = -1;
    } else if (rv != 0 || loadTestRun() != 0) {
        rv = -1;
    } else {
        /* the test run's own verbosity, else the simulation parameters', else "-v" */
        SimCore.LogVerbose = iKeyHasValue(SimCore.TestRunInf, "Log.Verbose")
                                 ? iGetIntDef(SimCore.TestRunInf, "Log.Verbose", 0)
                                 : par.LogVerbose >= 0 ? par.LogVerbose : scPriv.Opts.Verbose;
        if (SimCore.LogVerbose >= 2)
            Log("Log verbosity %d: DeltaT %g s, TAccel %g\n", SimCore.LogVerbose, par.DeltaT, par.TAccel);
    }
    SimCore.Learning = rv == 0 && SimCoreHooks.LearnRequested ? SimCoreHooks.LearnRequested(SimCore.TestRunInf) != 0 : 0;
    if (rv == 0 && readErrorClasses(SimCore.TestRunInf) != 0)
        rv = -1;
    if (rv == 0) {
        int seed = iGetIntDef(SimCore.TestRunInf, "RandomSeed", 0);
        scRun.SeedGiven = seed >= 1;
        SimCore.RandomSeed = seed >= 1 ? seed : (int)((int64_t)(SysGetTime1970() * 1000.0) & 0x7fffffff);
        SimCore.RandomSeedUsed = 0;
        SimCore.TStop = scPriv.Opts.TStop;
        if (loadVehicle() != 0 || loadTrailers() != 0)
            rv = -1;
    }
    /* The stores hold the scene of the run being started, also when its start fails early. */
    if (SimCoreHooks.AnimTestRunStart)
        SimCoreHooks.AnimTestRunStart(SimCore.VhclReloaded);
    if (rv == 0 && scApp.TestRun_Start) {
        rv = scApp.TestRun_Start();
        if (rv != 0 && Log_nError == nErr)
            LogErrF(EC_Init, "Failure occured while starting %s (rv=%d)", SimCore.TestRun.Name, rv);
    }
    if (rv == 0 && Log_nError != nErr)
        rv = -1;
    if (rv == 0 && SimCoreHooks.SimNetTestRunMap)
        SimCoreHooks.SimNetTestRunMap();   /* its errors fail the start through the count below */
    if (rv == 0 && Log_nError != nErr)
        rv = -1;
    if (rv == 0) {
        if (SimCoreHooks.DictReady)
            SimCoreHooks.DictReady();
        if (SimCoreHooks.StorageStart && SimCoreHooks.StorageStart() != 0)
            rv = -1;
    }
    /* an error anywhere in the start, up to its last step, means a failed start */
    if (rv == 0 && Log_nError != nErr)
        rv = -1;
    return rv;
}

int SimCore_TestRun_End(void)
{
    if (PT_Cruise_TestRun_End_Func)
        PT_Cruise_TestRun_End_Func();
    int errors = Log_nError - scRun.nErrorRunStart, warnings = Log_nWarn - scRun.nWarnRunStart;
    const tSCRunStats& st = scPriv.Stats;
    LogTagF("SIM", "%sTest run '%s': %.3f s simulated, %u cycles, %d errors, %d warnings", AppStartInfo.StartInfo,
            SimCore.TestRun.Name, st.Time, st.Cycles, errors, warnings);
    /* A seed from the clock is known from the log alone: logged when a model drew numbers from it. */
    if (SimCore.RandomSeedUsed && !scRun.SeedGiven)
        Log("Current random seed value = %d\n", SimCore.RandomSeed);
    scTcpuReport(st);
    if (scPriv.EndAbort || scPriv.StartFailed)
        LogTagF("SIM_ABORT", "%sTest run '%s' aborted", AppStartInfo.StartInfo, SimCore.TestRun.Name);
    else
        LogTagF("SIM_END", "%sTest run '%s' finished", AppStartInfo.StartInfo, SimCore.TestRun.Name);
    writeSnapshot();
    writeSimEnd();
    SimCore.TestRun.NotFirst = 1;
    if (SimCoreHooks.SimNetTestRunEnd)
        SimCoreHooks.SimNetTestRunEnd();
    Log_Flush();
    return 0;
}
