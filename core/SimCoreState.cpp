/*
 * The state machine of the simulation core, the cycle pacing, the module CPU times and the
 * core's part of the test-run start and end (see the state diagram and the thread contract in
 * SimCore.h).
 *
 * Flags set by the error-class actions may come from any thread that logs, so they are atomics.
 * The end report works from a snapshot the main thread takes before the end thread starts; a
 * re-read of the simulation parameters is staged by the start thread and applied by the main
 * thread after the join.
 */
#include "core/KSThread.h"
#include "core/Log.h"
#include "core/SimCore.h"
#include "core/Utils.h"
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

namespace {

constexpr const char* dummyTestRun = "~SimCore.DummyTestRun";

std::atomic<int>    errAbortNow{0};
std::atomic<int>    errStopNow{0};
std::atomic<int>    errSave{0};
std::atomic<double> errAbortDelay{-1};   /* delay of a pending abortN, s */
std::atomic<int>    startResult{0};
std::atomic<int>    inRunErrHook{0};     /* a run is being started or simulated */
std::atomic<double> logTime{0};          /* the simulated time, for the log's TIME lines */
double abortAt = -1;
uint64_t simCycles = 0;                  /* cycles in Simulate of the running test run */
int    nErrorRunStart = 0, nWarnRunStart = 0;

const char* const slotNames[TS_nSlots] = {
    "CycleBegin", "In", "DrivMan", "Traffic", "VehicleControl", "Vehicle", "Trailer", "Brake",
    "PowerTrain", "Sensors", "User", "Out", "poll", "evaluate+send", "Total",
};

/* ---- animation wait ---- */
constexpr int nAnmClients = 20;
struct AnmClient {
    int    Used;
    double BusyUntil;   /* cycle clock, s */
};
AnmClient anmClients[nAnmClients];

bool inRunState(tSCState s)
{
    return (s >= SCState_StartWait && s <= SCState_Simulate) || s == SCState_Pause;
}

void onErrAction(int ec, int action)
{
    if (!inRunErrHook)
        return;
    tErrClass cls;
    if (ErrClass_GetCopy(ec, &cls) == 0 && cls.Save)
        errSave = 1;
    switch (action) {
    case EA_Stop: errStopNow = 1; break;
    case EA_Abort: errAbortNow = 1; break;
    default: {
        double d = ErrClass_ActionDelay(action);
        double cur = errAbortDelay.load();
        if (d > 0 && (cur < 0 || d < cur))
            errAbortDelay = d;
        break;
    }
    }
}

/* The factor of the time account for a state: DeltaT / factor is added per cycle. */
double paceFactor(tSCState s)
{
    switch (s) {
    case SCState_StartSim: return 500.0;
    case SCState_StartLastCycle:
    case SCState_Simulate:
    case SCState_End:
    case SCState_EndIdleGet:
    case SCState_EndIdleSet: return SimCore.TAccel;
    default: return SimCore.TAccelIdle;
    }
}

void pace()
{
    double now = SysGetTime();
    if (scPriv.LastWait == 0)
        scPriv.LastWait = now;
    double elapsed = now - scPriv.LastWait;
    scPriv.LastWait = now;
    SimCore.TimeWC += elapsed;
    scPriv.Account += SimCore.DeltaT / paceFactor(SimCore.State) - elapsed;
    if (scPriv.Account > scPriv.Par.MinSleep) {
        double s = scPriv.Account < 0.2 ? scPriv.Account : 0.2;
        SysSleep(s);   /* whole milliseconds */
    } else if (scPriv.Account < -0.05) {
        scPriv.Account = -0.05;   /* do not race to catch up a long stall */
    }
}

void status(const char* text)
{
    if (SimCoreHooks.StatusText)
        SimCoreHooks.StatusText(text);
}

void endRun(int abort)
{
    if (abort)
        scPriv.EndAbort = 1;
    scSetState(SCState_End);
}

/* ---- test-run files ---- */

int loadTestRun(void)
{
    tInfo* inf = InfoCreate();
    const char* name = SimCore.TestRun.Name;
    if (strcmp(name, dummyTestRun) == 0) {
        /* The internal first run: one manoeuvre on a straight road of 1000 m. */
        InfoSetString(inf, "FileIdent", "Kestrion-TestRun 9");
        const char* desc[] = {"Internal test run: one manoeuvre on a straight road of 1000 m", nullptr};
        InfoSetText(inf, "Description", desc);
        InfoSetString(inf, "Vehicle", "");
        InfoSetString(inf, "Road.Length", "1000");
        InfoSetString(inf, "DrivMan.nDMan", "1");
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

int loadVehicle(void)
{
    tInfo* tr = SimCore.TestRunInf;
    const char* name = iGetStringDef(tr, "Vehicle", "");
    if (SimCore.Reco.Active && SimCore_RecoVehicle()[0])
        name = SimCore_RecoVehicle();   /* a reconfiguration may swap the vehicle */
    SimCore.VhclReloaded = 0;
    if (!name || !*name) {
        InfoDestroy(SimCore.VehicleInf);
        SimCore.VehicleInf = nullptr;
        scPriv.VehicleName.clear();
        return 0;
    }
    std::string path = EnvUtils_IsAbsPath(name) ? std::string(name)
                                                : std::string(EnvUtils_PathJoin(3, SimCore.Dir.Data, "Vehicle", name));
    int64_t mtime = EnvUtils_FileModTime(path.c_str());
    const char* rule = iGetStringDef(tr, "Vehicle.Reload", iGetStringDef(SimCore.SimParam, "Vehicle.Reload", "Auto"));
    bool same = SimCore.VehicleInf && scPriv.VehicleName == path;
    bool reload;
    if (!Str_CaseCmp(rule, "Always"))
        reload = true;
    else if (!Str_CaseCmp(rule, "Skip"))
        reload = !same;
    else
        reload = !same || mtime != scPriv.VehicleMTime;
    if (!reload)
        return 0;
    std::string what = std::string("Vehicle data set '") + name + "'";
    tInfo* inf = scReadParamFile(path.c_str(), "Car", 9, what.c_str());
    if (!inf)
        return -1;
    InfoDestroy(SimCore.VehicleInf);
    SimCore.VehicleInf = inf;
    scPriv.VehicleName = path;
    scPriv.VehicleMTime = mtime;
    SimCore.VhclReloaded = 1;
    Log("Vehicle data set '%s' loaded\n", name);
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

void startThreadFn(void*)
{
    startResult = scTestRunStartCore();
}

void endThreadFn(void*)
{
    if (scApp.TestRun_End)
        scApp.TestRun_End();
    else
        scTestRunEndCore();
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
    InfoSetInt(inf, "nWarnings", Log_nWarn - nWarnRunStart);
    InfoSetInt(inf, "nErrors", Log_nError - nErrorRunStart);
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

/* From the snapshot: only a run that simulated has figures (a failed start has none). */
void tcpuReport(const tSCRunStats& st)
{
    if (!st.Simulated || st.TSCount == 0)
        return;
    Log("TCPU mean values (TSInterval: %d cycles, tTS: %5.3f us):\n", scPriv.Par.TSInterval, scPriv.TSOverhead * 1e6);
    for (int s = TS_In; s < TS_nSlots; s++)
        Log("  %-16s %10.3f us\n", slotNames[s], st.TCPU[s] * 1e6);
    if (st.Wall > 0)
        Log("Real-time factor: %.3f (%.3f s simulated in %.3f s)\n", st.SimTime / st.Wall, st.SimTime, st.Wall);
}

/* Main thread, before the end thread starts: the figures of the end report. */
void takeRunStats(void)
{
    tSCRunStats& st = scPriv.Stats;
    st = tSCRunStats{};
    st.Cycles = SimCore.CycleNo - SimCore.CycleNoStart;
    st.Time = SimCore.Time;
    st.Simulated = scPriv.RunSimulated;
    if (!st.Simulated)
        return;
    st.TSCount = scPriv.TSCount;
    for (int s = TS_In; s < TS_nSlots && st.TSCount > 0; s++)
        SimCore.TCPU[s] = st.TCPU[s] = scPriv.TSSum[s] / st.TSCount;
    st.Wall = SysGetTime() - scPriv.WallSimStart;
    st.SimTime = SimCore.Time - scPriv.SimTimeStart;
}

double logTimeSource(void)
{
    return logTime.load(std::memory_order_relaxed);
}

} // namespace

/* ---------------- the state machine ---------------- */

void scSetState(tSCState s)
{
    if (s == SimCore.State)
        return;
    SimCore.State = SimCore.NextState = s;
    scPriv.StateEnter = SysGetTime();
    scPriv.StateCycles = 0;
    scPriv.ThreadTime = 0;
}

void SimCore_TStamp(int slot)
{
    if (scPriv.TSCycle != 0 || slot < 0 || slot >= TS_nSlots)
        return;
    double t = SysGetTime();
    if (slot == TS_CycleBegin) {
        SimCore.TStampCycleBegin = t;
    } else if (slot == TS_Total) {
        scPriv.TSSum[TS_Total] += t - SimCore.TStampCycleBegin;
        scPriv.TSCount++;
    } else {
        scPriv.TSSum[slot] += t - scPriv.TSLast;
    }
    scPriv.TSLast = t;
}

void SimCore_SimLoad(void)
{
    if (SimCore_SimLoadMode == 1 && SimCore_SimLoadTime > 0) {
        double until = SysGetTime() + SimCore_SimLoadTime * 1e-3;
        while (SysGetTime() < until) {
        }
    } else if (SimCore_SimLoadMode == 2 && SimCore_SimLoadTime > 0 && scPriv.TSCycle == 0) {
        scPriv.TSSum[TS_User] += SimCore_SimLoadTime * 1e-3;
    }
}

int SimCore_In(void)
{
    pace();
    SimCore_TStamp(TS_CycleBegin);

    int sig = Plat_SignalCount();
    if (sig > scPriv.SignalsSeen) {
        scPriv.SignalsSeen = sig;
        Log("Signal received, initiate shutdown\n");
        SimCore_RequestShutdown();
        if (inRunState(SimCore.State))
            SimCore_StopTestRun(0);
    }

    if (SimCore.NextState != SimCore.State)
        scSetState(SimCore.NextState);

    int nErr = Log_nError;
    bool newErr = nErr != scPriv.nErrorPrev;
    scPriv.nErrorPrev = nErr;
    tSCState s = SimCore.State;
    if ((s >= SCState_StartWaitAnim && s <= SCState_Simulate) || s == SCState_Pause) {
        double d = errAbortDelay.exchange(-1);
        if (d > 0 && abortAt < 0)
            abortAt = SimCore.Time + d;
        if (errAbortNow.exchange(0))
            endRun(1);
        else if (errStopNow.exchange(0))
            endRun(0);
        else if (abortAt >= 0 && SimCore.Time >= abortAt)
            endRun(1);
        else if (newErr && abortAt < 0)
            endRun(1);
    }
    return 0;
}

/* A start or end thread still running after its time limit (counted in cycles) is given up:
 * it cannot be killed safely, so from then on no module runs and a restart is recommended. */
static bool threadOverrun(int kind, double limit, double dt, const char* msg)
{
    scPriv.ThreadTime += dt;
    if (scPriv.ThreadTime <= limit)
        return false;
    LogErrF(EC_General, "%s", msg);
    KSTh_Cancel(kind);
    scPriv.Stuck = 1;
    scPriv.BatchFailed = 1;
    inRunErrHook = 0;
    scSetState(SCState_Idle);
    return true;
}

static int calc(double dt)
{
    return scApp.Calc ? scApp.Calc(dt) : 0;
}

static int stateStep(void);

int SimCore_StateStep(void)
{
    int rv = stateStep();
    SimCore.AppTime = SimCore.Time;   /* the time the out phase's poll and senders stamp with */
    logTime.store(SimCore.Time, std::memory_order_relaxed);
    return rv;
}

void scInstallLogTime(void)
{
    logTime = 0;
    Log_SetTimeSource(logTimeSource);
}

static int stateStep(void)
{
    const double dt = SimCore.DeltaT;
    TimeGlobal += dt;
    scPriv.StateCycles++;

    if (SimCore_AppStopped()) {
        /* Fatal-error mode: no model runs, messages are still answered, until a shut-down. */
        return scPriv.ShutdownPending ? 1 : 0;
    }

    switch (SimCore.State) {
    case SCState_Unknown:
    case SCState_Init:
        scSetState(SCState_Idle);
        break;

    case SCState_Idle:
        if (scPriv.ShutdownPending) {
            scSetState(SCState_ShutDown);
            return 1;
        }
        if (calc(dt) < 0)
            Log("Model cycle failed in state Idle\n");
        break;

    case SCState_Start:
        if (SimCore_ThreadsBusy()) {
            LogErrF(EC_General, "Cannot start simulation, pre/postprocessing still running");
            scSetState(SCState_Idle);
            break;
        }
        SimCore.Time = 0;
        SimCore.CycleNoStart = SimCore.CycleNo;
        SimCore.TestRun.StartCompleted = 0;
        scPriv.EndAbort = scPriv.StartFailed = 0;
        errAbortNow = errStopNow = errSave = 0;
        errAbortDelay = -1;
        abortAt = -1;
        nErrorRunStart = Log_nError;
        nWarnRunStart = Log_nWarn;
        scPriv.RunSimulated = 0;
        scPriv.StagedValid = 0;
        inRunErrHook = 1;
        startResult = 0;
        if (scApp.TestRun_Prepare)
            scApp.TestRun_Prepare();
        scSetState(SCState_StartWait);
        if (KSTh_Create(KSTh_SimStart, startThreadFn) != 0)
            startResult = -1;
        break;

    case SCState_StartWait:
        if (scApp.CalcWait)
            scApp.CalcWait(dt);
        if (KSTh_IsRunning(KSTh_SimStart)) {
            if (threadOverrun(KSTh_SimStart, scPriv.Par.SimStartTimeLimit, dt,
                              "SimStart thread cancelled (timeout), program restart recommended"))
                return SimCore_IsBatch() ? 1 : 0;
            break;
        }
        KSTh_Join(KSTh_SimStart, 1.0);
        if (scPriv.StagedValid) {
            scApplyParams(scPriv.Staged);   /* the start thread's re-read, taken over now */
            scPriv.StagedValid = 0;
        }
        scPriv.nErrorPrev = Log_nError;   /* the start judged its own errors */
        errAbortNow = errStopNow = 0;
        errAbortDelay = -1;
        if (startResult != 0) {
            scPriv.StartFailed = 1;
            endRun(1);
        } else if (scPriv.StopRequested) {
            endRun(0);
        } else {
            SimCore.TestRun.StartCompleted = 1;
            scSetState(SCState_StartWaitAnim);
        }
        break;

    case SCState_StartWaitAnim:
        if (AnmWait_AllReady())
            scSetState(SCState_StartSim);
        break;

    case SCState_StartSim: {
        SimStartReady = 1;
        int ready = scApp.RampUpReady ? scApp.RampUpReady() : 1;
        if (calc(dt) < 0) {
            endRun(1);
            break;
        }
        int pending = scApp.StartPending ? scApp.StartPending() : 0;
        if (ready && SimStartReady && !pending) {
            scSetState(SCState_StartLastCycle);
        } else if (SysGetTime() - scPriv.StateEnter > scPriv.Par.SimStartTimeLimit) {
            LogErrF(EC_General, "Start hasn't finished within %g seconds. Testrun aborted.",
                    scPriv.Par.SimStartTimeLimit);
            endRun(1);
        }
        break;
    }

    case SCState_StartLastCycle:
        if (calc(dt) < 0) {
            endRun(1);
            break;
        }
        if (scApp.StartFinalize)
            scApp.StartFinalize();
        LogTagF("SIMULATE", "%sTest run '%s' running", AppStartInfo.StartInfo, SimCore.TestRun.Name);
        status("Running");
        for (double& v : scPriv.TSSum)
            v = 0;
        scPriv.TSCount = 0;
        scPriv.WallSimStart = SysGetTime();
        scPriv.SimTimeStart = SimCore.Time;
        simCycles = 0;
        scPriv.RunSimulated = 1;
        scSetState(SimCore.TAccel <= 0.01 ? SCState_Pause : SCState_Simulate);
        break;

    case SCState_Simulate:
        /* counted, not summed, so that long runs keep exact multiples of the cycle time */
        SimCore.Time = ++simCycles * dt;
        logTime.store(SimCore.Time, std::memory_order_relaxed);   /* messages of this cycle */
        if (calc(dt) < 0) {
            endRun(1);
            break;
        }
        if (SimCore.TStop > 0 && SimCore.Time >= SimCore.TStop - 0.5 * dt)
            endRun(0);
        break;

    case SCState_Pause:
        break;

    case SCState_End:
        inRunErrHook = 0;
        if (scApp.TestRun_Closing)
            scApp.TestRun_Closing(scPriv.EndAbort);
        if (SimCoreHooks.StorageStop)
            SimCoreHooks.StorageStop(scPriv.EndAbort && errSave);
        scSetState(SCState_EndIdleGet);
        break;

    case SCState_EndIdleGet: {
        int idle = scApp.GetIdle ? scApp.GetIdle(dt) : 1;
        if (idle) {
            scSetState(SCState_EndIdleSet);
        } else if (scPriv.StateCycles * dt > scPriv.Par.GetIdleTimeLimit) {
            LogWarnF(EC_General, "Couldn't get idle within %g seconds. GetIdle aborted, ignition switched off.",
                     scPriv.Par.GetIdleTimeLimit);
            if (scApp.IgnitionOff)
                scApp.IgnitionOff();
            scSetState(SCState_EndIdleSet);
        }
        break;
    }

    case SCState_EndIdleSet:
        scSetState(SCState_EndClean);
        break;

    case SCState_EndClean:
        takeRunStats();
        if (scApp.TestRun_Release)
            scApp.TestRun_Release();
        scSetState(SCState_EndWait);
        KSTh_Create(KSTh_SimStop, endThreadFn);
        break;

    case SCState_EndWait:
        if (KSTh_IsRunning(KSTh_SimStop)) {
            if (threadOverrun(KSTh_SimStop, scPriv.Par.SimEndTimeLimit, dt,
                              "SimEnd thread cancelled (timeout), program restart recommended"))
                return SimCore_IsBatch() ? 1 : 0;
            break;
        }
        KSTh_Join(KSTh_SimStop, 1.0);
        if (scPriv.StartFailed || scPriv.EndAbort)
            scPriv.BatchFailed = 1;
        if (SimCore_IsBatch())
            return 1;
        scSetState(SCState_EndLastCycle);
        break;

    case SCState_EndLastCycle:
        if (scPriv.RecoPending && !scPriv.ShutdownPending && !scPriv.EndAbort) {
            scPriv.RecoPending = 0;
            scPriv.StopRequested = 0;
            scSetState(SCState_Start);   /* the same test run, reconfigured */
            break;
        }
        scPriv.RecoPending = 0;
        SimCore.Reco.Active = 0;
        scSetState(scPriv.ShutdownPending ? SCState_ShutDown : SCState_Idle);
        if (SimCore.State == SCState_Idle) {
            LogTagF("IDLE", "%sReady", AppStartInfo.StartInfo);
            status("Idle");
        }
        break;

    case SCState_ShutDown:
        return 1;

    default:
        break;
    }
    return 0;
}

void SimCore_Out(void)
{
    SimCore_TStamp(TS_Total);
    scPriv.TSCycle = (scPriv.TSCycle + 1) % scPriv.Par.TSInterval;
    scPriv.PassNo++;
    if (SimCore.State == SCState_Pause)
        scPriv.PausedPasses++;
    SimCore.CycleNo = scPriv.PassNo - scPriv.PausedPasses;
    Log_Poll();
}

/* ---------------- test-run start and end ---------------- */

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
    SimCore.TestRun.WCStart = SysGetTime1970();
    LogTagF("SIM_START", "%sTest run '%s' (start %d), user '%s'", AppStartInfo.StartInfo, SimCore.TestRun.Name,
            SimCore.TestRun.StartNo, SimCore.TestRun.User);
    status("Preprocessing");

    int rv = 0;
    if (SimCore.TestRun.NotFirst)
        reloadParamsIfChanged();
    if (loadTestRun() != 0) {
        rv = -1;
    } else {
        /* the test run's own verbosity, else the simulation parameters', else "-v" */
        const tSCParams& par = scPriv.StagedValid ? scPriv.Staged : scPriv.Par;
        SimCore.LogVerbose = iKeyHasValue(SimCore.TestRunInf, "Log.Verbose")
                                 ? iGetIntDef(SimCore.TestRunInf, "Log.Verbose", 0)
                                 : par.LogVerbose >= 0 ? par.LogVerbose : scPriv.Opts.Verbose;
        if (SimCore.LogVerbose >= 2)
            Log("Log verbosity %d: DeltaT %g s, TAccel %g\n", SimCore.LogVerbose, par.DeltaT, par.TAccel);
    }
    if (rv == 0 && readErrorClasses(SimCore.TestRunInf) != 0)
        rv = -1;
    if (rv == 0) {
        int seed = iGetIntDef(SimCore.TestRunInf, "RandomSeed", 0);
        SimCore.RandomSeed = seed >= 1 ? seed : (int)((int64_t)(SysGetTime1970() * 1000.0) & 0x7fffffff);
        SimCore.RandomSeedUsed = 0;
        SimCore.TStop = scPriv.Opts.TStop;
        if (loadVehicle() != 0)
            rv = -1;
    }
    if (rv == 0 && scApp.TestRun_Start) {
        rv = scApp.TestRun_Start();
        if (rv != 0 && Log_nError == nErr)
            LogErrF(EC_Init, "Failure occured while starting %s (rv=%d)", SimCore.TestRun.Name, rv);
    }
    if (rv == 0 && Log_nError != nErr)
        rv = -1;
    if (rv == 0) {
        if (SimCoreHooks.DictReady)
            SimCoreHooks.DictReady();
        if (SimCoreHooks.StorageStart && SimCoreHooks.StorageStart() != 0)
            rv = -1;
    }
    return rv;
}

int SimCore_TestRun_End(void)
{
    if (PT_Cruise_TestRun_End_Func)
        PT_Cruise_TestRun_End_Func();
    int errors = Log_nError - nErrorRunStart, warnings = Log_nWarn - nWarnRunStart;
    const tSCRunStats& st = scPriv.Stats;
    LogTagF("SIM", "%sTest run '%s': %.3f s simulated, %u cycles, %d errors, %d warnings", AppStartInfo.StartInfo,
            SimCore.TestRun.Name, st.Time, st.Cycles, errors, warnings);
    if (SimCore.RandomSeedUsed)
        Log("Current random seed value = %d\n", SimCore.RandomSeed);
    tcpuReport(st);
    if (scPriv.EndAbort || scPriv.StartFailed)
        LogTagF("SIM_ABORT", "%sTest run '%s' aborted", AppStartInfo.StartInfo, SimCore.TestRun.Name);
    else
        LogTagF("SIM_END", "%sTest run '%s' finished", AppStartInfo.StartInfo, SimCore.TestRun.Name);
    writeSimEnd();
    SimCore.TestRun.NotFirst = 1;
    Log_Flush();
    return 0;
}

int SimCore_FirstRun(void)
{
    ErrClass_SetActionHook(onErrAction);
    /* the cost of one time stamp, for the CPU-time report */
    double t0 = SysGetTime();
    for (int i = 0; i < 100; i++)
        SysGetTime();
    scPriv.TSOverhead = (SysGetTime() - t0) / 101.0;

    const tSCOpts& o = scPriv.Opts;
    if (o.Batch) {
        SimCore.TestRun.FromCmdLine = 1;
        SimCore.TestRun.NotFirst = 1;
        SimCore.TestRun.GPUSensorAllowed = 1;
        scSetTestRun(nullptr, o.User.empty() ? getenv("USER") : o.User.c_str(), o.TestRun.c_str(),
                     o.TrFName.empty() ? nullptr : o.TrFName.c_str(), nullptr);
        scSetState(SCState_Idle);
        SimCore.NextState = SCState_Start;
        return 0;
    }

    /* The internal first run, started and ended at once, so every model exists in Idle. */
    const char* first = SimCore.StartupInf ? iGetStringDef(SimCore.StartupInf, "TestRun", "") : "";
    scSetTestRun(nullptr, "unknown", first && *first ? first : dummyTestRun, nullptr, nullptr);
    SimCore.TestRun.GPUSensorAllowed = 0;
    scSetState(SCState_StartWait);
    nErrorRunStart = Log_nError;
    nWarnRunStart = Log_nWarn;
    if (scApp.TestRun_Prepare)
        scApp.TestRun_Prepare();
    int rv = SimCore_TestRun_Start();
    if (scPriv.StagedValid) {
        scApplyParams(scPriv.Staged);
        scPriv.StagedValid = 0;
    }
    scSetState(SCState_EndClean);
    scPriv.RunSimulated = 0;
    takeRunStats();
    if (scApp.TestRun_Release)
        scApp.TestRun_Release();
    if (scApp.TestRun_End)
        scApp.TestRun_End();
    else
        SimCore_TestRun_End();
    scPriv.EndAbort = 0;
    SimCore.Time = 0;
    scSetState(SCState_Idle);
    scPriv.nErrorPrev = Log_nError;
    LogTagF("IDLE", "%sReady", AppStartInfo.StartInfo);
    status("Idle");
    return rv;
}

/* ---------------- animation wait ---------------- */

void AnmWait_MarkAsReady(int client, double dur)
{
    (void)dur;
    if (client < 0 || client >= nAnmClients)
        return;
    anmClients[client].Used = 1;
    anmClients[client].BusyUntil = 0;
}

void AnmWait_MarkAsBusyRel(int client, float s)
{
    if (client < 0 || client >= nAnmClients)
        return;
    anmClients[client].Used = 1;
    anmClients[client].BusyUntil = SysGetTime() + s;
}

int AnmWait_AllReady(void)
{
    double now = SysGetTime();
    for (const AnmClient& c : anmClients)
        if (c.Used && c.BusyUntil > now)
            return 0;
    return 1;
}
