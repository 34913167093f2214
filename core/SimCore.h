/*
 * The simulation core: global state, start-up, the state machine and the test-run start and end.
 *
 * Who calls what: the application part (app/) owns main() and the loop; each pass calls
 * App_In (which starts with SimCore_In: wait for the cycle, apply the requested state), then
 * App_StateStep (SimCore_StateStep: the state machine), then App_Out (ending with SimCore_Out).
 * The core calls back into the application through the hooks of tSimCoreAppIF for the module
 * chains (New, Calc, Delete) whose order the application part owns.
 *
 * State diagram (SimCore_StateStep; requests through SimCore_SetNextState take effect at the
 * next SimCore_In):
 *
 *   Init -> Idle <-----------------------------------------------------------------+
 *           |  "simstart", batch run                                               |
 *           v                                                                      |
 *         Start -> StartWait (thread "sim_start" runs the start) -+-> End          |
 *                     | start done                                |     ^          |
 *                     v                                           |     | error,   |
 *                  StartWaitAnim -> StartSim (ramp-up, up to 500x real time)   "Stop", |
 *                                     -> StartLastCycle -> Simulate <-> Pause  Tstop   |
 *                                                              |                   |
 *   End -> EndIdleGet (vehicle to rest) -> EndIdleSet -> EndClean (thread "sim_stop")
 *       -> EndWait -> EndLastCycle -> Idle, or ShutDown when one is pending.
 *
 * Threads: the state machine runs in the main thread. The start and end work run in their
 * thread kinds while the main thread keeps running its in and out phases; in batch and
 * single-thread mode they run inline. The contract between them:
 *
 *   Handover. The main thread creates "sim_start" in the state Start and joins it in StartWait;
 *   it creates "sim_stop" in EndClean and joins it in EndWait. Creation and join order every
 *   access: what one side wrote before is seen by the other after.
 *
 *   Before the start thread runs (main thread, state Start): the run's counters and flags are
 *   reset and the application's TestRun_Prepare hook runs (the expression state).
 *   The start thread may write: SimCore.TestRun (StartNo, WCStart), TestRunInf, VehicleInf,
 *   SimParam and ECUParam (read anew) and ECUParamNew, RandomSeed, RandomSeedUsed, TStop,
 *   VhclReloaded, BodyFrameRegister, LogVerbose, the error classes (under their lock), the staged simulation
 *   parameters, the animation stores (emptied, then filled by the publishing New steps), and
 *   whatever the modules' New steps declare (quantities, jobs of their own).
 *   It does not write DeltaT, the pacing values or the time limits: a re-read is staged and the
 *   main thread applies it after the join, on the way to StartWaitAnim.
 *   Meanwhile the main thread reads only: State, NextState, Time, CycleNo (which it keeps
 *   counting, atomically: the models the start thread builds may read it), the pacing values
 *   and its own time stamps; it does not walk the data dictionary, apply jobs or run scripts
 *   (StartWait), and the communication link samples no quantities.
 *
 *   Before the end thread runs (main thread, state EndClean): the figures of the end report are
 *   copied (cycles, time, the idle phase; the CPU times and the real-time factor of the Simulate
 *   phase were taken when it ended, SimCore.TCPU is written then) and the
 *   application's TestRun_Release hook frees what the in and out phases use (jobs, scripts,
 *   audits).
 *   The end thread may write: the modules' Delete state (parked quantities), TestRun.NotFirst,
 *   the SimEnd file, the log. It reads the copied figures, never CycleNo, Time stamps or TCPU.
 *   Meanwhile the main thread keeps counting cycles and time stamps and, as in StartWait, does
 *   not walk the dictionary, apply jobs or run scripts (EndWait).
 *
 *   Any thread: the log, the error-class actions (atomic flags the main thread takes up in
 *   SimCore_In) and the status texts of the front end (their own lock).
 *
 *   The signal watch (a thread of its own, started with the signal handlers) reads only the
 *   signal count and whether a start or an end runs (atomic). When a SIGINT or SIGTERM finds a
 *   start or an end that has not ended 0.5 s later, it writes the log's last lines, closes the
 *   log and ends the process with exit code 1: they may compute for a long time, in batch mode
 *   in the main thread, which then sees no signal. Every other phase ends on the signal in the
 *   main thread's next pass (SimCore_In).
 */
#ifndef KS_CORE_SIMCORE_H
#define KS_CORE_SIMCORE_H

#include <cstdint>

struct tInfo;
struct tDStoreFile;

enum tSCState {
    SCState_Unknown = 0,
    SCState_Init,
    SCState_Idle,
    SCState_Start,
    SCState_StartWait,
    SCState_StartWaitAnim,
    SCState_StartSim,
    SCState_StartLastCycle,
    SCState_Simulate,
    SCState_End,
    SCState_EndIdleGet,
    SCState_EndIdleSet,
    SCState_EndClean,
    SCState_EndWait,
    SCState_EndLastCycle,
    SCState_ShutDown,
    SCState_Pause,
    SCState_NumStates
};

/* Slots of the module CPU times, sampled every TSInterval cycles. */
enum tSCTimeSlot {
    TS_CycleBegin = 0,
    TS_In,
    TS_DrivMan,
    TS_Traffic,
    TS_VehicleControl,
    TS_Vehicle,
    TS_Trailer,
    TS_Brake,
    TS_PowerTrain,
    TS_Sensors,
    TS_User,
    TS_Out,
    TS_Poll,
    TS_EvalSend,
    TS_Total,
    TS_nSlots
};

enum { SC_PATH_SIZE = 4097, SC_NAME_SIZE = 256 };

struct tSimCore {
    tSCState State;
    tSCState NextState;

    double   DeltaT;           /* s, cycle time */
    int      CycPerSec;        /* round(1/DeltaT) */
    uint32_t CycleNo;          /* loop passes minus paused ones */
    uint32_t CycleNoStart;     /* CycleNo at the test-run start */
    double   Time;             /* s, simulated; advances only in Simulate */
    double   TimeWC;           /* s, wall clock, advanced by every cycle wait */
    double   AppTime;          /* s, application time given to the communication poll */
    double   TStampCycleBegin; /* cycle clock, s, refreshed every TSInterval cycles */
    double   TStampData;       /* cycle clock, s, of the cycle's quantity data */
    double   TCycleBegin;      /* cycle clock, s, taken at every cycle begin (main thread) */
    double   TAccel;           /* time acceleration while simulating */
    double   TAccelIdle;       /* time acceleration outside a run */
    double   TStop;            /* s, end of the run; <= 0: none ("-tstop") */

    tInfo* SimParam;           /* simulation parameters ("Kestrion-SimParameters 3") */
    tInfo* ECUParam;           /* ECU parameters ("Kestrion-ECUParameters 3") */
    int    ECUParamNew;        /* read anew for this start */
    tInfo* TestRunInf;
    tInfo* VehicleInf;
    tInfo* TrailerInf[2];
    tInfo* StartupInf;         /* start-up file, NULL when none */
    tInfo* ModelCheckInf;      /* only while a model check runs */
    tInfo* SnapshotInf;
    int    nTrailer;           /* 0..2 */
    int    TrailerAttached;
    int    VhclClass;          /* 0 Generic, 1 Car, 2 MCycle, 3 Truck, 4 Trailer, 5 Trailer2 */

    struct {
        char Home[SC_PATH_SIZE];       /* installation (KS_HOME) */
        char Project[SC_PATH_SIZE];
        char Data[SC_PATH_SIZE];       /* base of Config, TestRun, Vehicle, Misc, Tire */
        char SimInput[SC_PATH_SIZE];
        char SimOutput[SC_PATH_SIZE];  /* result folder */
        char SubProject[SC_NAME_SIZE]; /* output subfolder ("-subproject") */
        char Output[SC_PATH_SIZE];     /* output folder of the run (default: the host folder) */
        char Host[SC_PATH_SIZE];       /* SimOutput/<host> */
        char ModelCheck[SC_PATH_SIZE];
        char Log[SC_PATH_SIZE];
        char LogFile[SC_PATH_SIZE];
        char ConfigExt[SC_NAME_SIZE];  /* "-configext" */
    } Dir;
    char HostName[SC_NAME_SIZE];       /* "unknown" when none */

    struct {
        char Name[SC_NAME_SIZE];       /* test run of the start request; "" before the first */
        char FName[SC_PATH_SIZE];      /* temporary file name (the name when none) */
        char User[SC_NAME_SIZE];
        char Variation[SC_NAME_SIZE];
        char ResultName[SC_NAME_SIZE]; /* the "%t" of result paths */
        int  StartNo;                  /* "SC.Start.No" */
        int  FromCmdLine;              /* a test run was named on the command line */
        int  NotFirst;                 /* not the internal first run */
        int  StartCompleted;
        int  GPUSensorAllowed;
        double WCStart;                /* wall clock at the start, s since 1970 */
    } TestRun;

    int RandomSeed;
    int RandomSeedUsed;
    int SimNetId = -1;                 /* -1 none, also in a record no start-up filled */
    struct {
        int    Active;
        double dx, dy;
    } Reco;
    int VhclReloaded;
    int BodyFrameRegister;             /* 1: the requested body frames are registered at this start */
    int Snapshot;
    int TestMgr;
    int ModelCheckReq;
    int Learning;                      /* the test run lets the driver learn (SimCoreHooks.LearnRequested) */
    int LogVerbose;
    int PrintInterval;                 /* cycles between screen prints */

    struct {
        int          Mode;             /* 0, 1, 2: the storage mode of the start request */
        int32_t      msHistory;        /* ms of history kept for a save; negative: unlimited */
        tDStoreFile* File;
        int          SaveCmdUsed;
    } DStore;

    double TCPU[TS_nSlots];            /* s, mean module times of the last report */
};

struct tSimCorePriv {
    int  LogAnim, LogAnmWait, LogGPUSensor;   /* "SimCore.Log" topics */
    char WorkDir[SC_PATH_SIZE];               /* absolute working directory with '/' */
    unsigned char AnmVerbose;
};

struct tAppStartInfo {
    unsigned char Verbose;
    unsigned char ModelCheck;     /* bit 0 before, bit 1 after the static conditions */
    int           DiagOutput;     /* "-c" */
    unsigned char Snapshot;       /* bit 0 */
    int           Screen;         /* "-screen" */
    int           LearnRequested;
    char          StartInfo[SC_NAME_SIZE];
};

extern tSimCore      SimCore;
extern tSimCorePriv  simCore;
extern tAppStartInfo AppStartInfo;
extern double        DeltaT;      /* the current cycle time, s */
extern double        TimeGlobal;  /* sum of all cycle times, s */
extern int           SimStartReady;
extern void        (*EnvironmentOtherIO)(double dt);
extern void        (*PT_Cruise_TestRun_End_Func)(void);

/* The chains of the application part, called by the core. Unset hooks do nothing. */
struct tSimCoreAppIF {
    void (*TestRun_Prepare)(void);       /* main thread, just before the start thread runs */
    int  (*TestRun_Start)(void);         /* New chain (start thread): 0 or the failing code */
    void (*TestRun_Release)(void);       /* main thread, just before the end thread runs:
                                          * what the main thread uses every cycle goes here */
    int  (*TestRun_End)(void);           /* Delete chain (end thread) */
    int  (*Calc)(double dt);             /* one model cycle: 0, or negative to end the run */
    int  (*CalcWait)(double dt);         /* StartWait: the user calc hook only */
    int  (*RampUpReady)(void);           /* StartSim: 1 when every ramp-up condition holds */
    int  (*StartPending)(void);          /* StartSim: non-zero while a start (XCP, CCP) is pending */
    void (*StartFinalize)(void);         /* StartLastCycle */
    void (*StartHandshake)(void);        /* StartSim, once the ramp-up holds: may clear SimStartReady */
    int  (*GetIdle)(double dt);          /* EndIdleGet: 1 when the vehicle is at rest */
    void (*IgnitionOff)(void);           /* GetIdle gave up */
    void (*TestRun_Closing)(int abort);  /* End: timing, audits, storage */
};
void SimCore_SetAppIF(const tSimCoreAppIF* app);

/* ---- start-up, in this order ---- */
int  SimCore_Init(void);                          /* steps 1 and 2 */
int  SimCore_ParseCmdLine(int argc, char** argv, int (*appParser)(int argc, char** argv, int i));
int  SimCore_InitProject(void);                   /* step 5 */
void SimCore_InstallSignals(void);                /* step 7, unless "-nhs" / "-nhfe" */
int  SimCore_SystemStart(void);                   /* "config.info", dump options */
int  SimCore_FirstRun(void);                      /* step 8 */
/* The core's part of a test-run start (start thread): loads the test run and the vehicle, then
 * calls the application's New chain. 0 or negative. */
int  SimCore_TestRun_Start(void);
/* The core's part of a test-run end, called last by the application's end chain. */
int  SimCore_TestRun_End(void);
void SimCore_PrintUsage(const char* prog);
void SimCore_EnterFatalMode(void);
/* Ends the whole process at once with the given code, from any thread, for an error that
 * leaves nothing to go on with: the log is flushed first; no clean-up runs. */
[[noreturn]] void SimCore_FatalExit(int code);
int  SimCore_IsBatch(void);
int  SimCore_DumpDictRequested(void);             /* "-dump-dict" */
const char* SimCore_DumpPlugIfsPath(void);        /* "-dump-plugifs <file>"; NULL when not given */
int64_t SimCore_DStoreBufSize(void);              /* "-dstorebufsize" bytes; 0 when not given */
int  SimCore_ExitCode(void);                      /* after the loop */
/* After the loop, before SimCore_Cleanup: a batch run that did not end cleanly (exit code not 0)
 * says so in one line on standard error: its end state, its first error and the log's path. */
void SimCore_BatchEndLine(void);
/* The program could not start (a refused option, no project, unreadable configuration): one
 * line on standard error, "kestrion: start-up failed: <the first error>", with "; log '<path>'"
 * once a log file is open. */
void SimCore_StartUpFailedLine(void);
/* In the out phase of the pass whose cycle reached -tstop (the state is End already): 1, the
 * application stores that cycle as the run's last sample. */
int  SimCore_StoreLastCycle(void);
/* Main thread: the states entered since the last call, oldest first (at most max, the latest
 * kept), for a status message each; the number. With states NULL only their number. */
int  SimCore_TakeStateTrail(int* states, int max);
void SimCore_Cleanup(void);
/* After SimCore_Cleanup: executes the program again when a restart was requested (no return
 * on success; 127 after "ERROR: Failed to execute ..."), else returns 0. */
int  SimCore_DoRestart(void);

/* ---- the loop ---- */
int  SimCore_In(void);            /* wait, apply NextState, error and signal checks; 1 ends */
int  SimCore_StateStep(void);     /* 1 ends the loop */
void SimCore_Out(void);           /* end-of-cycle bookkeeping */
void SimCore_TStamp(int slot);
void SimCore_SimLoad(void);
extern int    SimCore_SimLoadMode;     /* "SC.SimLoad.Mode" */
extern double SimCore_SimLoadTime;     /* "SC.SimLoad.Time", ms */

/* ---- operations ---- */
void SimCore_SetNextState(tSCState s);
int  SimCore_StartTestRun(const char* subfolder, const char* user, const char* testrun,
                          const char* trfile, const char* variation);
void SimCore_StopTestRun(int flag);
void SimCore_AbortTestRun(void);
const char* SimCore_StateName(int s);
int  SimCore_AppStopped(void);
int  SimCore_ThreadsBusy(void);           /* a start or end thread runs (or was given up) */
void SimCore_RequestShutdown(void);
/* Restart after clean-up in workDir (NULL: the current one) with these arguments (NULL: the
 * original ones); always our own program file. */
void SimCore_RequestRestart(const char* workDir, int argc, const char* const* argv);
int  SimCore_SetTAccel(double taccel);
const char* SimCore_FindConfigFile(const char* name);
void SimCore_SetInstance(const char* id);
const char* SimCore_GetInstance(void);
void SimCore_AddModuleName(const char* name);
int  SimCore_HasModuleName(const char* name);
/* The test run's seed, for the modules that draw random numbers (traffic, the radar, ultrasonic
 * and camera sensors) at their start; marks it as used, so that the result file records it and,
 * when it came from the clock, the end of the run logs it. */
int  SimCore_GetRandomSeed(void);
void SimCore_SetDistFunc(double (*distFunc)(void));
int  SimParam_Read(tInfo* inf, int atStart);

/* Hooks of modules built later (rest bus, GPU sensors, data dictionary, storage). */
struct tSimCoreHooks {
    int  (*RBS_Param_Get)(tInfo* inf, const char* prefix);
    int  (*RBS_Init)(void);
    void (*GPUSensor_ReadTimeout)(tInfo* inf);
    void (*DictReady)(void);                  /* publish the data dictionary */
    int  (*StorageStart)(void);
    void (*StorageStop)(int saveHistory);
    void (*SimEndValues)(tInfo* inf);         /* quantity values of the SimEnd file */
    /* Main thread, as a simulated run ends (before the vehicle is brought to rest and the
     * modules' Deletes): keeps the values SimEndValues writes, those of the last stored sample. */
    void (*SimEndSnapshot)(void);
    int  (*ErgFiles)(const char** names, int max);
    void (*StatusText)(const char* text);     /* a status text for the front end */
    /* Animation stores: emptied at each test-run start (start thread) before the New chain, the
     * vehicle's messages too when the vehicle data set was reloaded; freed at program end. */
    void (*AnimTestRunStart)(int vhclReloaded);
    /* The vehicle loader (start thread): fills an empty data set when the test run names no
     * vehicle, and is told of every data set it has (re)loaded, of whatever vehicle kind. */
    void (*VehicleDefault)(tInfo* inf);
    void (*VehicleLoaded)(tInfo* inf);
    void (*AnimCleanup)(void);
    /* The plug-interfaces file of the FMU import, checked and rewritten by the system start. */
    int  (*PlugIfsOutdated)(const char* path);
    int  (*PlugIfsWrite)(const char* path, const char* creator);
    /* The FMU import's settings, read after the simulation parameters at every test-run start
     * but the internal first one (start thread). */
    void (*FMUReadSettings)(void);
    /* At every test-run start (start thread), once the test run is loaded: whether it lets the
     * driver learn; the answer is kept in SimCore.Learning (0 while unset). */
    int  (*LearnRequested)(tInfo* testRun);
    /* The instance coupling: init at the project init (before the simulation parameters),
     * partner start at the system start (negative fails it), clean-up last. */
    void (*SimNetInit)(void);
    int  (*SimNetStartApps)(void);
    void (*SimNetCleanup)(void);
    /* Its test-run steps: start early in the start thread (negative fails the start; not for
     * the internal first run), mapping before the dictionary is published, end last. */
    int  (*SimNetTestRunStart)(void);
    int  (*SimNetTestRunMap)(void);
    int  (*SimNetTestRunEnd)(void);
    /* The outside sensor processes and the viewers' run commands (main thread): a process's
     * ready message, the check when the start-up wait ends (0 ends the run), the count of the
     * processes in use before simulating, the wait for their results at each cycle begin in
     * Simulate, and SimStarted (1) / SimStopped (0) to every viewer. */
    void (*GPUSensor_Ready)(int client);
    int  (*GPUSensor_CheckReady)(void);
    void (*GPUSensor_CountUsed)(void);
    void (*GPUSensor_CycleBegin)(void);
    void (*AnimSimCmd)(int started);
    /* 1 while an outside sensor process assigned to the run being started has not answered
     * ready (main thread): the start-up wait holds for it (see SimCoreState.cpp). */
    int  (*GPUSensor_StartPending)(void);
};
extern tSimCoreHooks SimCoreHooks;

/* Animation wait: clients that must be ready before a run starts simulating. */
void AnmWait_MarkAsReady(int client, double dur);
void AnmWait_MarkAsBusyRel(int client, float s);
int  AnmWait_AllReady(void);

/* For the front-end link. */
int    SimCore_NoYux(void);                 /* "-noyux": no communication */
/* "-ngpu <n>" (-1 when not given) and "-startsensors" (0/1) of the command line. */
void   SimCore_GPUSensorOpts(int* nGpu, int* startSensors);
double SimCore_GetDist(void);               /* m, driven distance (0 without a distance source) */
/* A reconfiguration of the running test run ("reco"): sets SimCore.Reco with the start offsets
 * (m, vehicle axes) and keeps the vehicle data set to load ("" keeps it), then requests Start. */
int    SimCore_RequestReconfig(double dx, double dy, const char* vehicle);
const char* SimCore_RecoVehicle(void);

#endif
