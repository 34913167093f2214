/* The simulation core's own state, shared by its source files (core internal). */
#ifndef KS_CORE_SIMCOREINT_H
#define KS_CORE_SIMCOREINT_H

#include "core/SimCore.h"

#include <atomic>
#include <string>
#include <vector>

/* What the command line and the environment asked for. */
struct tSCOpts {
    int    Verbose = 0;
    int    Screen = 0;
    std::string LogFile;
    int    NoSigHandlers = 0;        /* "-nhs" */
    int    NoFatalHandlers = 0;      /* "-nhfe" */
    int    SingleThread = 0;         /* "-sst", batch, "-trfn" */
    int    DStore = 0;               /* "-dstore" */
    int    Bench = 0, QBench = 0;
    std::string ProjectDir, DataDir, SimInputDir, SimOutputDir, LogDir, SubProject, HostDir;
    std::string KsHome, ConfigExt, User, TestRun, TrFName, Instance;
    int    LogSt = 0, LogMt = 0, DStoreSt = 0;
    int64_t DStoreBufSize = 0;
    double TAccel = 1.0;             /* only the default of SimParam.TAccel */
    double TStop = 0;
    double Dt = 0;                   /* "-dt": like KS_DELTAT */
    int    DtSet = 0;
    int    Prec = 0;
    int    SimNetId = -1;
    int    StartSensors = 0, NGpu = -1;
    std::vector<std::string> NamedValues, KeyValues;   /* "-nv name=value", "-kv key=value" */
    int    NoYux = 0;
    std::string DumpPlugIfs;
    int    DumpDict = 0;
    int    Compat = 0;               /* 91, 100 or 10 */
    std::string StartArg;            /* last plain argument */
    int    Plus = 0;                 /* it had a leading '+' */
    int    Batch = 0;
    /* thread priorities: main, logging, dstore, driver, sim_start, sim_stop */
    int    Prio[6] = {0, 0, 0, 0, 0, 0};
    int    PrioSet[6] = {0, 0, 0, 0, 0, 0};
    int    RtPrio = 0;               /* SIMNETPRIO_RT: no XCP acquisition thread */
};

/* Values read from the simulation parameters. */
struct tSCParams {
    double DeltaT = 0.001;
    double TAccel = 1.0;
    int    TAccelFromOpt = 1;        /* no SimParam.TAccel: "-taccel" gave it */
    int    TAccelBad = 0;            /* the value given was no number or out of [0.001, 1000] */
    std::string TAccelText;          /* the value as given, for a batch run's refusal */
    double TAccelIdle = 0.1;
    double MinSleep = 0.01;          /* of OfficeCycleTimer */
    int    TSInterval = 19;
    double SimStartTimeLimit = 240;
    double SimEndTimeLimit = 60;
    double GetIdleTimeLimit = 60;
    double dtScreen = 0;
    int    LogVerbose = -1;          /* "Log.Verbose"; -1 when not given */
    int    LogAnim = 0, LogAnmWait = 0, LogGPUSensor = 0;   /* "SimCore.Log" topics */
};

/* The figures of a test run's end report, taken by the main thread before the end thread starts
 * (the main thread keeps counting cycles and time stamps while the end thread reports). Those of
 * the Simulate phase are taken when it ends, so that bringing the vehicle to rest, which runs
 * at its own pace, counts apart. */
struct tSCRunStats {
    int      Simulated = 0;          /* the run reached Simulate: the figures below are valid */
    uint32_t Cycles = 0;
    double   Time = 0;               /* s, simulated */
    double   SimTime = 0;            /* s, simulated in the Simulate phase */
    double   Wall = 0;               /* s, wall time of the Simulate phase */
    int      TSCount = 0;            /* CPU-time samples of the Simulate phase */
    double   TCPU[TS_nSlots] = {};
    uint32_t IdleCycles = 0;         /* the idle phase: EndIdleGet and EndIdleSet */
    double   IdleTime = 0;           /* s, its cycles times DeltaT */
    double   IdleWall = 0;           /* s, its wall time */
};

struct tSCPriv {
    tSCOpts   Opts;
    tSCParams Par;
    const char* ProgPath = nullptr;
    std::vector<std::string> Args;   /* the arguments after KS_CMDLINE */
    int   Fatal = 0;
    int   Stuck = 0;                 /* a start or end thread was given up */
    int   ShutdownPending = 0;
    int   Restart = 0;
    std::string RestartDir;
    std::vector<std::string> RestartArgs;
    int   BatchFailed = 0;           /* the batch run failed to start or aborted */
    int   SignalsSeen = 0;
    /* a SIGINT or SIGTERM ended the running test run, or kept it from starting: set by the main
     * thread before the end work starts, read by it */
    int   EndBySignal = 0;
    const char* EndSignal = "";      /* that signal's name */
    int   nErrorPrev = 0;            /* Log_nError at the previous cycle */
    int   EndAbort = 0;              /* the running test run ends as aborted */
    int   StoreLastCycle = 0;        /* this pass ended the run at -tstop: its out phase stores it */
    /* the states entered since the status messages last looked (main thread), oldest first:
     * a pass may run through several, and the front end hears of each */
    int   StateTrail[16] = {};
    int   nStateTrail = 0;
    int   StartFailed = 0;
    int   StopRequested = 0;         /* stop action or "Stop" */
    int   RecoPending = 0;           /* the end of the run starts it again ("reco") */
    double ThreadTime = 0;           /* s of cycles the start or end thread has been running */
    double StateEnter = 0;
    int   StateCycles = 0;
    std::string Instance;
    std::vector<std::string> Modules;
    double (*DistFunc)(void) = nullptr;
    tSCParams Staged;                /* re-read by the start thread, applied after the join */
    int   StagedValid = 0;
    tSCRunStats Stats;
    int   RunSimulated = 0;          /* the running test run reached Simulate */
    int64_t SimParamMTime = 0;
    int64_t ECUParamMTime = 0;
    std::string VehicleName;
    int64_t VehicleMTime = 0;
    bool VehicleDefault = false;   /* VehicleInf holds the default data set (no vehicle named) */
    std::string TrailerName[2];    /* paths of the loaded trailer data sets, "" for none */
    int64_t TrailerMTime[2] = {0, 0};
    /* pacing */
    double Account = 0;
    double LastWait = 0;
    /* the idle phase of the running test run */
    double IdleWallStart = 0;
    uint32_t IdleCycles = 0;
    /* CPU times */
    double TSSum[TS_nSlots] = {};
    double TSLast = 0;
    int    TSCount = 0;
    int    TSCycle = 0;
    double TSOverhead = 0;
    double WallSimStart = 0;
    double SimTimeStart = 0;
    uint32_t PassNo = 0;
    uint32_t PausedPasses = 0;
};

/* The run state of the state machine and of the test-run start and end, in one record. The
 * atomics may be set by any thread that logs (error-class actions); the rest is the main
 * thread's and, across the handovers, the start and end threads' (see SimCore.h). */
enum { SC_ANM_CLIENTS = 20 };
struct tSCRun {
    std::atomic<int>    AbortNow{0};
    std::atomic<int>    StopNow{0};
    std::atomic<int>    Save{0};             /* the class that ended the run asks for the history */
    std::atomic<double> AbortDelay{-1};      /* delay of a pending abortN, s */
    std::atomic<int>    StartResult{0};
    std::atomic<int>    InRunErrHook{0};     /* a run is being started or simulated */
    std::atomic<double> LogTime{0};          /* the simulated time, for the log's TIME lines */
    std::atomic<int>    StartRunning{0};     /* the start work runs (its thread or inline): the
                                                signal watch reads it */
    std::atomic<int>    EndRunning{0};       /* the end work runs, likewise */
    double   AbortAt = -1;                   /* simulated time of a delayed abort */
    uint64_t SimCycles = 0;                  /* cycles in Simulate of the running test run */
    int      SeedGiven = 0;                  /* the test run gave its "RandomSeed" */
    int      nErrorRunStart = 0, nWarnRunStart = 0;
    std::string RecoVehicle;                 /* vehicle of a reconfiguration, "" keeps it */
    struct {
        int    Used;
        double BusyUntil;                    /* cycle clock, s */
    } Anm[SC_ANM_CLIENTS] = {};              /* the animation wait's clients */
};

extern tSCPriv scPriv;
extern tSCRun scRun;
extern const char* const scDummyTestRun;   /* the internal first run */
extern tSimCoreAppIF scApp;

int  scParseDouble(const char* s, double* out);
void scSetState(tSCState s);
void scSimEndSnapshot(void);       /* main thread: the SimEnd values kept as the run ends */
void scApplyParams(const tSCParams& p);
void scResetRun(void);
void scStatus(const char* text);   /* a status text for the front end */
double scPace(void);               /* waits for the cycle; the clock (s) after the wait */
double scPaceFactor(tSCState s);   /* DeltaT / factor is the account's gain of a pass in state s */
void scPaceRestart(void);          /* the account starts anew from now */
void scTakeSimStats(void);         /* main thread, when a run leaves Simulate (or Pause) */
void scTakeRunStats(void);         /* main thread, before the end thread */
void scTcpuReport(const tSCRunStats& st);
void scInstallLogTime(void);
bool scTransitionAllowed(tSCState from, tSCState to);
int  scRequestState(tSCState s);   /* a requested state change: 0, or -1 after the warning */
/* The test run of the next start, without requesting it. */
void scSetTestRun(const char* subfolder, const char* user, const char* testrun, const char* trfile,
                  const char* variation);       /* the log's TIME lines follow the simulated time */
int  scTestRunStartCore(void);     /* the start work (thread or inline) */
void scWarnMisspeltKeys(void);     /* after the start work, in the main thread */
void scTestRunEndCore(void);       /* the end work */
void scRunFirst(void);
double scClamp(double v, double lo, double hi);
/* A numeric setting named `name` (key, option or variable) checked against [lo, hi]: NaN, an
 * infinity, text that is no number and, when lo > 0, a value <= 0 give a warning and `def`; a
 * value outside the range is limited to it with a warning. The warnings name the file the value
 * came from, when given. `text` NULL: not set, `def`. */
double scSetting(const char* name, const char* text, double def, double lo, double hi, const char* file = nullptr);
double scSettingValue(const char* name, double v, double def, double lo, double hi, const char* file = nullptr);
/* Reads a parameter file that must carry "Kestrion-<kind> <version>" (kind NULL: any identity,
 * which the file's readers check); NULL after an error naming `what` ("Test run 'X'"). */
tInfo* scReadParamFile(const char* path, const char* kind, int version, const char* what);

#endif
