/*
 * The cycle pacing, the module CPU times and their report, and the simulated time of the log's
 * TIME lines (the main thread's; the end report works from the copy taken before the end thread
 * starts).
 */
#include "base/Log.h"
#include "core/SimCore.h"
#include "core/SimCoreStamp.h"
#include "base/Utils.h"
#include "simCoreInt.h"

#include <atomic>

namespace {

const char* const slotNames[TS_nSlots] = {
    "CycleBegin", "In", "DrivMan", "Traffic", "VehicleControl", "Vehicle", "Trailer", "Brake",
    "PowerTrain", "Sensors", "User", "Out", "poll", "evaluate+send", "Total",
};

} // namespace

/* The factor of the time account for a state: DeltaT / factor is added per cycle. A batch run
 * starts and ends directly in the main thread, with no start or end thread to poll and no front
 * end to wait for: the idle pace (DeltaT / TAccelIdle, 10 ms a pass by default) of the passes
 * from Idle to StartWaitAnim, and of those from EndClean to the loop's end, would only delay it
 * (by some 30 ms at the start, 10 to 20 ms at the end), so they go at real-time pace (DeltaT a
 * pass), which still sleeps while a late viewer or render process is waited for. */
double scPaceFactor(tSCState s)
{
    switch (s) {
    case SCState_Start:
    case SCState_StartWait:
    case SCState_StartWaitAnim:
    case SCState_EndClean:
    case SCState_EndWait:
    case SCState_EndLastCycle: return SimCore_IsBatch() ? 1.0 : SimCore.TAccelIdle;
    case SCState_StartSim: return 500.0;
    case SCState_StartLastCycle:
    case SCState_Simulate:
    case SCState_End:
    case SCState_EndIdleGet:
    case SCState_EndIdleSet: return SimCore.TAccel;
    default: return SimCore.TAccelIdle;
    }
}

namespace {

double logTimeSource(void)
{
    return scRun.LogTime.load(std::memory_order_relaxed);
}

} // namespace

double scPace(void)
{
    double now = SysGetTime();
    if (scPriv.LastWait == 0)
        scPriv.LastWait = now;
    double elapsed = now - scPriv.LastWait;
    scPriv.LastWait = now;
    SimCore.TimeWC += elapsed;
    /* a batch run's pass that leaves Idle is paced as the start it enters */
    const tSCState s = SimCore_IsBatch() && SimCore.State == SCState_Idle ? SimCore.NextState : SimCore.State;
    if (scPriv.ShutdownPending && ((s >= SCState_End && s <= SCState_EndClean) || s == SCState_EndLastCycle)) {
        /* the program ends: the passes that close the run owe no time (at a long cycle time each
         * would sleep 0.2 s); the one that waits for the end thread keeps its pace */
        scPriv.Account = 0;
        return now;
    }
    scPriv.Account += SimCore.DeltaT / scPaceFactor(s) - elapsed;
    if (scPriv.Account > scPriv.Par.MinSleep) {
        double s = scPriv.Account < 0.2 ? scPriv.Account : 0.2;
        SysSleep(s);   /* whole milliseconds */
        return SysGetTime();
    }
    if (scPriv.Account < -0.05)
        scPriv.Account = -0.05;   /* do not race to catch up a long stall */
    return now;   /* a pass that did not sleep begins at the clock it just read */
}

/* A pause, or its end, must not inherit the time owed (or the deficit) of the pace before it: a
 * quick resume would run slow until a stale surplus of DeltaT/TAccel per cycle was slept off.
 * Time.WC keeps counting. */
void scPaceRestart(void)
{
    double now = SysGetTime();
    if (scPriv.LastWait != 0)
        SimCore.TimeWC += now - scPriv.LastWait;
    scPriv.LastWait = now;
    scPriv.Account = 0;
}

/* From the snapshot: only a run that simulated has figures (a failed start has none). */
void scTcpuReport(const tSCRunStats& st)
{
    if (!st.Simulated)
        return;
    if (st.TSCount > 0) {
        Log("TCPU mean values (TSInterval: %d cycles, tTS: %5.3f us):\n", scPriv.Par.TSInterval,
            scPriv.TSOverhead * 1e6);
        for (int s = TS_In; s < TS_nSlots; s++)
            Log("  %-16s %10.3f us\n", slotNames[s], st.TCPU[s] * 1e6);
    }
    if (st.Wall > 0)
        Log("Real-time factor: %.3f (%.3f s simulated in %.3f s)\n", st.SimTime / st.Wall, st.SimTime, st.Wall);
    Log("Idle phase: %u cycles (%.3f s) in %.3f s\n", st.IdleCycles, st.IdleTime, st.IdleWall);
}

/* The Simulate phase's figures, when the run leaves it for End: the CPU means and the real-time
 * factor describe the simulation, not the bringing to rest that follows. */
void scTakeSimStats(void)
{
    tSCRunStats& st = scPriv.Stats;
    const double now = SysGetTime();
    st.TSCount = scPriv.TSCount;
    for (int s = TS_In; s < TS_nSlots && st.TSCount > 0; s++)
        SimCore.TCPU[s] = st.TCPU[s] = scPriv.TSSum[s] / st.TSCount;
    st.Wall = now - scPriv.WallSimStart;
    st.SimTime = SimCore.Time - scPriv.SimTimeStart;
}

/* Main thread, before the end thread starts: the figures of the end report. */
void scTakeRunStats(void)
{
    tSCRunStats& st = scPriv.Stats;
    if (!scPriv.RunSimulated)
        st = tSCRunStats{};
    st.Cycles = SimCore.CycleNo - SimCore.CycleNoStart;
    st.Time = SimCore.Time;
    st.Simulated = scPriv.RunSimulated;
    if (!st.Simulated)
        return;
    st.IdleCycles = scPriv.IdleCycles;
    st.IdleTime = scPriv.IdleCycles * SimCore.DeltaT;
    st.IdleWall = scPriv.IdleWallStart > 0 ? SysGetTime() - scPriv.IdleWallStart : 0;
}

void scInstallLogTime(void)
{
    scRun.LogTime = 0;
    Log_SetTimeSource(logTimeSource);
}

int SimCore_TStampCycle = 1;   /* scPriv.TSCycle == 0, kept beside it */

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

void SimCore_Out(void)
{
    SimCore_TStamp(TS_Total);
    scPriv.TSCycle = (scPriv.TSCycle + 1) % scPriv.Par.TSInterval;
    SimCore_TStampCycle = scPriv.TSCycle == 0;
    scPriv.PassNo++;
    if (SimCore.State == SCState_Pause)
        scPriv.PausedPasses++;
    /* atomic: a test-run start thread's models read it while the main thread counts on */
    std::atomic_ref<uint32_t>(SimCore.CycleNo).store(scPriv.PassNo - scPriv.PausedPasses, std::memory_order_relaxed);
    if (scPriv.StoreLastCycle) {
        scPriv.StoreLastCycle = 0;
        scSimEndSnapshot();   /* after the out phase stored the run's last cycle */
    }
    Log_Poll();
}
