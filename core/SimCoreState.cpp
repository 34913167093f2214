/*
 * The state machine of the simulation core, the internal first run and the animation wait (see
 * the state diagram and the thread contract in SimCore.h).
 *
 * Flags set by the error-class actions may come from any thread that logs, so they are the
 * atomics of the run record.
 */
#include "base/KSThread.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "core/SimCoreStamp.h"
#include "base/Utils.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"
#include "simCoreInt.h"

#include <algorithm>
#include <iterator>
#include <atomic>
#include <cstdlib>
#include <cstring>

tSCRun scRun;

namespace {

bool inRunState(tSCState s)
{
    return (s >= SCState_StartWait && s <= SCState_Simulate) || s == SCState_Pause;
}

void onErrAction(int ec, int action)
{
    if (!scRun.InRunErrHook)
        return;
    tErrClass cls;
    if (ErrClass_GetCopy(ec, &cls) == 0 && cls.Save)
        scRun.Save = 1;
    switch (action) {
    case EA_Stop: scRun.StopNow = 1; break;
    case EA_Abort: scRun.AbortNow = 1; break;
    default: {
        double d = ErrClass_ActionDelay(action);
        double cur = scRun.AbortDelay.load();
        if (d > 0 && (cur < 0 || d < cur))
            scRun.AbortDelay = d;
        break;
    }
    }
}

void endRun(int abort)
{
    if (abort)
        scPriv.EndAbort = 1;
    scSetState(SCState_End);
}

void startThreadFn(void*)
{
    scRun.StartRunning = 1;
    scRun.StartResult = scTestRunStartCore();
    scRun.StartRunning = 0;
}

/* A render process that registered while the run started may not even have said busy when the
 * start thread ends (its answer to the configuration is still on its way); the start-up wait
 * holds for an assigned process until its ready, at most as long as the start waits for the
 * processes to register. */
constexpr double GPUReadyWaitMax = 5.0;   // s of wall time in StartWaitAnim

bool gpuStartPending(void)
{
    return SimCoreHooks.GPUSensor_StartPending && SimCoreHooks.GPUSensor_StartPending() &&
           SysGetTime() - scPriv.StateEnter < GPUReadyWaitMax;
}

void endThreadFn(void*)
{
    if (scApp.TestRun_End)
        scApp.TestRun_End();
    else
        scTestRunEndCore();
}

} // namespace

void scStatus(const char* text)
{
    if (SimCoreHooks.StatusText)
        SimCoreHooks.StatusText(text);
}

void scResetRun(void)
{
    scRun.AbortNow = scRun.StopNow = scRun.Save = 0;
    scRun.AbortDelay = -1;
    scRun.StartResult = 0;
    scRun.InRunErrHook = 0;
    scRun.LogTime = 0;
    scRun.AbortAt = -1;
    scRun.SimCycles = 0;
    scRun.SeedGiven = 0;
    scRun.nErrorRunStart = scRun.nWarnRunStart = 0;
    scRun.RecoVehicle.clear();
    for (auto& c : scRun.Anm)
        c = {};
}

/* ---------------- the state machine ---------------- */

void scSimEndSnapshot(void)
{
    if (SimCoreHooks.SimEndSnapshot && SimCore.StartupInf && iGetBoolDef(SimCore.StartupInf, "DumpDDict", 0))
        SimCoreHooks.SimEndSnapshot();
}

void scSetState(tSCState s)
{
    if (s == SimCore.State)
        return;
    if (s == SCState_Pause || SimCore.State == SCState_Pause)
        scPaceRestart();
    /* the parameter files' misses are noted for the misspelt-key check at the end of a start:
     * in the model cycles from then on a getter keeps nothing */
    if (s == SCState_StartWaitAnim)
        InfoSetMissNotes(0);
    else if (s == SCState_Start || s == SCState_Idle)
        InfoSetMissNotes(1);
    if (s == SCState_End && scPriv.RunSimulated) {
        scTakeSimStats();
        /* the SimEnd file's values: what the last stored sample holds, before the idle phase
         * moves the vehicle and the Deletes reset the modules' quantities */
        if (!scPriv.StoreLastCycle)
            scSimEndSnapshot();
    }
    SimCore.State = SimCore.NextState = s;
    if (scPriv.nStateTrail == (int)std::size(scPriv.StateTrail)) {
        std::copy(scPriv.StateTrail + 1, scPriv.StateTrail + scPriv.nStateTrail, scPriv.StateTrail);
        scPriv.nStateTrail--;
    }
    scPriv.StateTrail[scPriv.nStateTrail++] = s;
    scPriv.StateEnter = SysGetTime();
    scPriv.StateCycles = 0;
    scPriv.ThreadTime = 0;
}

int SimCore_In(void)
{
    SimCore.TCycleBegin = scPace();   /* every cycle: the rest bus times its frames by it */
    SimCore_TStampIf(TS_CycleBegin);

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
        double d = scRun.AbortDelay.exchange(-1);
        if (d > 0 && scRun.AbortAt < 0)
            scRun.AbortAt = SimCore.Time + d;
        if (scRun.AbortNow.exchange(0))
            endRun(1);
        else if (scRun.StopNow.exchange(0))
            endRun(0);
        else if (scRun.AbortAt >= 0 && SimCore.Time >= scRun.AbortAt)
            endRun(1);
        else if (newErr && scRun.AbortAt < 0)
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
    scRun.InRunErrHook = 0;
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
    scRun.LogTime.store(SimCore.Time, std::memory_order_relaxed);
    return rv;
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
        scPriv.EndAbort = scPriv.StartFailed = scPriv.StoreLastCycle = 0;
        scRun.AbortNow = scRun.StopNow = scRun.Save = 0;
        scRun.AbortDelay = -1;
        scRun.AbortAt = -1;
        scRun.nErrorRunStart = Log_nError;
        scRun.nWarnRunStart = Log_nWarn;
        Log_MarkFirstError();   /* the end line of a failed batch run names this run's first error */
        scPriv.RunSimulated = 0;
        scPriv.Stats = tSCRunStats{};
        scPriv.IdleWallStart = 0;
        scPriv.IdleCycles = 0;
        scPriv.StagedValid = 0;
        scRun.InRunErrHook = 1;
        scRun.StartResult = 0;
        if (scApp.TestRun_Prepare)
            scApp.TestRun_Prepare();
        scSetState(SCState_StartWait);
        if (KSTh_Create(KSTh_SimStart, startThreadFn) != 0)
            scRun.StartResult = -1;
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
        {
            const int nErr = Log_nError;
            if (scPriv.StagedValid) {
                scApplyParams(scPriv.Staged);   /* the start thread's re-read, taken over now */
                scPriv.StagedValid = 0;
            }
            scWarnMisspeltKeys();
            /* an error of these last steps of the start fails it as one of the start thread's */
            if (Log_nError != nErr)
                scRun.StartResult = -1;
        }
        scPriv.nErrorPrev = Log_nError;   /* the start judged its own errors */
        scRun.AbortNow = scRun.StopNow = 0;
        scRun.AbortDelay = -1;
        if (scRun.StartResult != 0) {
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
        if (AnmWait_AllReady() && !gpuStartPending()) {
            if (SimCoreHooks.GPUSensor_CheckReady && !SimCoreHooks.GPUSensor_CheckReady())
                endRun(1);
            else
                scSetState(SCState_StartSim);
        }
        break;

    case SCState_StartSim: {
        SimStartReady = 1;
        int ready = scApp.RampUpReady ? scApp.RampUpReady() : 1;
        if (calc(dt) < 0) {
            endRun(1);
            break;
        }
        if (ready && scApp.StartHandshake)
            scApp.StartHandshake();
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
        scStatus("Running");
        for (double& v : scPriv.TSSum)
            v = 0;
        scPriv.TSCount = 0;
        scPriv.WallSimStart = SysGetTime();
        scPriv.SimTimeStart = SimCore.Time;
        scRun.SimCycles = 0;
        scPriv.RunSimulated = 1;
        if (SimCoreHooks.GPUSensor_CountUsed)
            SimCoreHooks.GPUSensor_CountUsed();
        if (SimCoreHooks.AnimSimCmd)
            SimCoreHooks.AnimSimCmd(1);
        scSetState(SimCore.TAccel <= 0.01 ? SCState_Pause : SCState_Simulate);
        break;

    case SCState_Simulate:
        /* counted, not summed, so that long runs keep exact multiples of the cycle time */
        SimCore.Time = ++scRun.SimCycles * dt;
        scRun.LogTime.store(SimCore.Time, std::memory_order_relaxed);   /* messages of this cycle */
        if (SimCoreHooks.GPUSensor_CycleBegin)
            SimCoreHooks.GPUSensor_CycleBegin();
        if (calc(dt) < 0) {
            endRun(1);
            break;
        }
        if (SimCore.TStop > 0 && SimCore.Time >= SimCore.TStop - 0.5 * dt) {
            /* this last cycle is still stored by this pass's out phase, which then keeps the
             * SimEnd values */
            scPriv.StoreLastCycle = 1;
            endRun(0);
        }
        break;

    case SCState_Pause:
        break;

    case SCState_End:
        scRun.InRunErrHook = 0;
        if (SimCoreHooks.AnimSimCmd)
            SimCoreHooks.AnimSimCmd(0);
        if (scApp.TestRun_Closing)
            scApp.TestRun_Closing(scPriv.EndAbort);
        if (SimCoreHooks.StorageStop)
            SimCoreHooks.StorageStop(scPriv.EndAbort && scRun.Save);
        scPriv.IdleWallStart = SysGetTime();
        scPriv.IdleCycles = 0;
        scSetState(SCState_EndIdleGet);
        break;

    case SCState_EndIdleGet: {
        scPriv.IdleCycles++;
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
        /* One model cycle puts the vehicle at rest (its reset branch) before the end. */
        scPriv.IdleCycles++;
        calc(dt);
        scSetState(SCState_EndClean);
        break;

    case SCState_EndClean:
        scTakeRunStats();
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
            scStatus("Idle");
        }
        break;

    case SCState_ShutDown:
        return 1;

    default:
        break;
    }
    return 0;
}

/* ---------------- test-run start and end ---------------- */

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
    scSetTestRun(nullptr, "unknown", first && *first ? first : scDummyTestRun, nullptr, nullptr);
    SimCore.TestRun.GPUSensorAllowed = 0;
    scSetState(SCState_StartWait);
    scRun.nErrorRunStart = Log_nError;
    scRun.nWarnRunStart = Log_nWarn;
    if (scApp.TestRun_Prepare)
        scApp.TestRun_Prepare();
    int rv = SimCore_TestRun_Start();
    if (scPriv.StagedValid) {
        scApplyParams(scPriv.Staged);
        scPriv.StagedValid = 0;
    }
    scWarnMisspeltKeys();
    scSetState(SCState_EndClean);
    scPriv.RunSimulated = 0;
    scTakeRunStats();
    if (scApp.TestRun_Release)
        scApp.TestRun_Release();
    if (scApp.TestRun_End)
        scApp.TestRun_End();
    else
        SimCore_TestRun_End();
    scPriv.EndAbort = 0;
    SimCore.Time = 0;
    scSetState(SCState_Idle);
    scPriv.nStateTrail = 0;   /* the internal first run's states are no front end's news */
    scPriv.nErrorPrev = Log_nError;
    LogTagF("IDLE", "%sReady", AppStartInfo.StartInfo);
    scStatus("Idle");
    return rv;
}

/* ---------------- animation wait ---------------- */

void AnmWait_MarkAsReady(int client, double dur)
{
    (void)dur;
    if (SimCoreHooks.GPUSensor_Ready)
        SimCoreHooks.GPUSensor_Ready(client);
    if (client < 0 || client >= SC_ANM_CLIENTS)
        return;
    scRun.Anm[client].Used = 1;
    scRun.Anm[client].BusyUntil = 0;
}

void AnmWait_MarkAsBusyRel(int client, float s)
{
    if (client < 0 || client >= SC_ANM_CLIENTS)
        return;
    scRun.Anm[client].Used = 1;
    scRun.Anm[client].BusyUntil = SysGetTime() + s;
}

int AnmWait_AllReady(void)
{
    double now = SysGetTime();
    for (const auto& c : scRun.Anm)
        if (c.Used && c.BusyUntil > now)
            return 0;
    return 1;
}
