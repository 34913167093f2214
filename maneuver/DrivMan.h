/*
 * Manoeuvre sequencer: the public record DrivMan through which the manoeuvres command the vehicle
 * each cycle (key, starter, user signals, gear, pedals, steering, rider lean, lights, operator
 * requests) and the initial state of the test run. The vehicle-control chain copies the commands
 * into VehicleControl; vehicle models read them only from there.
 *
 * Threads: the test-run start thread writes DrivMan (DrivMan_ReadInit) while no model cycle runs;
 * the main thread writes the commands every cycle; readers are the main thread's models and the
 * start thread's models after DrivMan_ReadInit. No locks.
 */
#ifndef KS_MANEUVER_DRIVMAN_H
#define KS_MANEUVER_DRIVMAN_H

#include "base/Log.h"
#include "base/Model.h"
#include "numerics/ControlPID.h"
#include "maneuver/VhclOperator.h"
#include "quantities/RTExpr.h"
#include "records/DrivManRecord.h"

#include <cstdint>

struct tInfo;
struct tRoadEvalHandle;
struct tRoadMarkerIter;
struct tRoadRouteSpeedIter;

/* The driver model's values offered to a user driver model (model class UserDriver); every field
 * is a port of the class. The "_out" fields are preset to the inputs, so a model that writes
 * nothing changes nothing. */
struct tUserDriver {
    int32_t Active;            /* the manoeuvre's longitudinal kind is "UserDriver" */
    int32_t SST;
    int32_t Key;
    int32_t GearNo;
    int32_t SelectorCtrl;
    double  Brake;
    double  BrakeLever;
    double  BrakePark;
    double  Clutch;
    double  Gas;
    double  Rider_RollAng;     /* rad */
    double  Rider_RollAngVel;  /* rad/s */
    int32_t SST_out;
    int32_t Key_out;
    int32_t SelectorCtrl_out;
    int32_t GearNo_out;
    double  Brake_out;
    double  BrakeLever_out;
    double  BrakePark_out;
    double  Clutch_out;
    double  Gas_out;
    double  Rider_RollAng_out;      /* rad */
    double  Rider_RollAngVel_out;   /* rad/s */
};

extern tUserDriver UserDriver;

/* One command of a manoeuvre. */
struct tDrivManCmd {
    uint8_t Done;              /* carried out; cleared when the manoeuvre is entered */
    int32_t Kind;              /* 1 Eval/Exec, 2 Log, 3 jump, 4 ExtInp, 5 DVA, 6 DStore, 8 key/state/switch */
    UDF*    Cond;              /* condition or expression, or NULL */
    double  TTrigger;          /* s, manoeuvre time of the command; -1 none */
    double  STrigger;          /* m, manoeuvre distance of the command; -1 none */
    char*   Text;              /* owned, or NULL */
};

/* A run of manoeuvre numbers in the history. */
struct tDrivManRange {
    int32_t First;
    int32_t Last;
};

/* Follower of one kind of road marker along the start route. */
struct tDrivManMarker {
    int32_t              Kind;        /* 0 driver speed, 1 stop, 4 trigger, 5 command, 6 jump */
    char*                Name;        /* owned copy of the marker type's name */
    tRoadMarkerIter*     Iter;
    tRoadRouteSpeedIter* SpeedIter;   /* driver-speed follower only */
    int32_t              Param;       /* the marker type's parameter */
    const void*          Data;        /* the current marker's parameters */
    int32_t              Lap;         /* lap of the next marker; -1 none */
    double               S;           /* m, route s of the next marker; 1e9 none */
};

/* One controller parameter set of the manoeuvre laws. */
struct tDrivManCtrlSet {
    double k, p, i, d;
    double LimitLow, LimitHigh;
    double tProg, tKeep;
};

/* Private state of the manoeuvre module, shared by its files. */
struct tDrivManPriv {
    tDrivManList List;   /* 1 */
    tDrivManUse  Use;    /* 2 */
    struct {   /* 3 */
        uint8_t DriveLaps;
        int32_t No;            /* "DM.Lap.No" */
        double  RouteLen, RouteLoopStart, LapLen, sFrontPrev;
        double  Time;          /* "DM.Lap.Time" */
        double  StartTime, Dist, StartDist;
    } Lap;
    struct {   /* 4 */
        int32_t Flags;
        int32_t n;
        struct tSign {
            double  s;
            double  StopTime;
            int32_t Lap;
        }* Sign;
    } VStop;
    tDrivManGearBox GearBox;   /* 5 */
    struct {   /* 6 */
        double v, v_LimitLo, v_LimitHi, vdelta, ax, Reserved;
    } Trgt;
    struct {   /* 7 */
        double tClutchRelease;
        tDrivManCtrlSet LongDynStart, LongDyn, LatDyn;
    } Ctrl;
    struct {   /* 8 */
        int32_t Target;
        double  dtDontShift, tDeclutchEnd, tClutchHoldEnd, tEngageEnd;
        double  GasReduction, GasBefore, tStart, tLast;
    } Shift;
    struct {   /* 9 */
        int32_t LongPassive, LatPassive, SavedLatPassive, SavedLongPassive;
    } Lite;
    struct {   /* 10: idle settings and the vehicle operator model */
        struct {
            int32_t OperatorActive;
            int32_t OperatorState;     /* -1 keep */
        } Idle;
        tModelClassDescr  Descr;       /* copy of the kind's descriptor */
        void*             Inst;
        tVhclOperatorCfg  Cfg;
        int32_t           Finished;
        int32_t           LastSimState;
    } Operator;
    struct {   /* 11 */
        double Start, Cur, Trgt;
    } LaneOffset;
    struct {   /* 12 */
        double SinusFreq;      /* Hz */
        UDF*   TestrunCmds;
        UDF*   ManeuverCmds;
        UDF*   TestManagerCmds;
    } Cmds;
    struct {   /* 13 */
        double ManStartDist, sRear, sFront;
        double sRearPrev;      /* the rear of the cycle before; NaN before the first */
    } Pos;
    struct {   /* 14 */
        int32_t Phase;         /* 0 approaching, 1 at the marker, 2 stopping */
        double  tEnd;
        tDrivManMarker StopMarker, SpeedMarker, CmdMarker, JumpMarker, TriggerMarker;
        double  TriggerStartDist, TriggerStartTime;
        double  TriggerPointDist, TriggerPointTime;
        int32_t TriggerPointId;
    } Stop;
    struct {   /* 15 */
        int32_t n, nAlloc;
        tDrivManRange* Range;
    } Hist;
    struct {   /* 16 */
        tModelClassDescr Descr;
        void*            Inst;
    } UserModel;
    double DummySink;   /* 17: rate and acceleration outputs of torque-mode ramps */
};

extern tDrivManPriv drivMan;

/* Reads the initial state from the simulation core's test run at every test-run start: 0, or -1
 * when the start position cannot be computed. */
int DrivMan_ReadInit(void);

/* Program start: clears DrivMan and UserDriver, registers the UserDriver FMU proxy and the
 * vehicle operator's class. */
int UserDriver_Init(void);
/* Program start: the "DM." quantities, the driver's and the "Driver." user-driver quantities. */
int UserDriver_DeclQuants(void);
/* Program end. */
void UserDriver_Cleanup(void);

/* Front-end ignition request: through the operator when it is active, else on the key. */
void DrivMan_SetKey(int on);
/* The manoeuvre history as text (" 0-2,5,3"; "*" in front when cut); length + 1, or 0 when size
 * is below 2. */
int DrivMan_Hist2Str(char* buf, int size);
/* Test-run load: no lap known. */
void DrivMan_ResetLap(void);
/* Formatted print into buf of size bytes, cut to fit; the result as vsnprintf's. */
int DrivMan_SPrintf(char* buf, int size, const char* fmt, ...) KS_PRINTF(3, 4);
int DrivMan_SScanf(const char* str, const char* fmt, ...);

/* FMU adapters of the class UserDriver. */
void* UserDriver_FMU_New(tInfo* inf, void* cfg, const char* key);
int   UserDriver_FMU_Calc(void* inst, double dt);
void  UserDriver_FMU_Delete(void* inst);

/* ---- Test-run set-up (DrivManSetup.cpp) ----
 * All in the test-run start and end threads while no model cycle runs: they write DrivMan (the
 * initial state, the cleared commands), drivMan (list, labels, controller and gearbox settings,
 * laps, followers, the user driver model) and drivManSnapshot; the main thread's step reads them
 * afterwards. */

/* The manoeuvre list, commands, controller and gearbox settings, marker followers and the
 * driver models of the test run: 0, -1 an error in the definition or one was logged, -2 the user
 * driver model was not selected or created. */
int  UserDriver_New(void);
/* Frees everything UserDriver_New made; also at its start and at program end. */
void UserDriver_Delete(void);
/* Reconfiguration start: the start gear again and the driver model re-created. */
int  DrivMan_StartDriver(void);
/* One manoeuvre from the keys prefix + name ("DrivMan.<n>." or "" for a built start manoeuvre):
 * 0 or -1. */
int  DrivMan_ReadManeuver(tInfo* inf, tDrivManManeuver* man, int no, const char* prefix);
/* Start manoeuvres from the external input's start values into buf (room for two): how many. */
int  DrivMan_ExtInpStartMans(tDrivManManeuver* buf);
/* 0, -1 the name does not start with a letter, -2 it exists. */
int  DrivMan_AddLabel(const char* name, int no);
/* Operation-state word ("absent" .. "drive", "user<n>", "keep") to its code; unknown words 0. */
int  DrivMan_OperatorStateCode(const char* word);

/* Snapshot mode: the list ends when the simulation time reaches TimeLimit (s) or the vehicle
 * distance DistLimit (m); the largest double when unlimited. UserDriver_New writes it, the step
 * reads it. */
struct tDrivManSnapshot {
    double TimeLimit;
    double DistLimit;
};
extern tDrivManSnapshot drivManSnapshot;

/* ---- The step and the manoeuvre laws (DrivManCalc.cpp) ----
 * Main thread, once per cycle in every simulation state. */

/* 0 go on, 1 the list is done, 2 idle reached in EndIdleGet, -1 the driver model's step failed,
 * -2 the user driver model's step failed. */
int  UserDriver_Calc(double dt);
/* Start and restart of the speed controller of a VelControl manoeuvre. 0. */
int  DrivMan_VelCtrlStart(tDrivManManeuver* man, double dt);

/* The request a lite driver hands to the velocity callback of VelExtInput. */
struct tDrivManVelRequest {
    double tAhead;             /* in: s, look-ahead beyond the current profile time */
    double Value;              /* out: m/s, the profile's speed there */
    double Slope;              /* out: m/s^2, its slope */
};
/* Velocity callback of VelExtInput handed to the lite driver (request: tDrivManVelRequest): 0,
 * or -1 with zero values. */
int  DrivMan_ExtInpVelocity(tDrivManManeuver* man, void* request);

/* Lateral laws evaluated by the step (while the manoeuvre runs and the laws are on). 0; the
 * steering controller -1 when a route evaluation fails, 0 without an evaluation handle. */
int  DrivMan_SinusCalc(tDrivManManeuver* man, double dt);
int  DrivMan_SinusSweepCalc(tDrivManManeuver* man, double dt);
int  DrivMan_SteerControlCalc(tDrivManManeuver* man, double dt);

/* ---- Command language (DrivManCmd.cpp) ----
 * The commands of a manoeuvre are compiled at the test-run start (start thread) or by the
 * front-end message "DMsmc" (main thread, message pump); they run in the main thread inside the
 * step. Jumps only set the pending jump that the next step carries out. */

enum {
    DRIVMAN_MAX_CMDS = 100,        /* commands per manoeuvre */
    DRIVMAN_MAX_EXPR_LINES = 1999, /* lines of one Eval/Exec block */
    DRIVMAN_MAX_MSG_CMDS = 99      /* command lines taken from one "DMsmc" */
};

/* Debug topics of drivMan.List.DebugMask. */
enum {
    DMDebug_Man = 1,
    DMDebug_Cmd = 2,
    DMDebug_RoadMarker = 4,
    DMDebug_ExtInp = 8
};

/* Compiles a NULL-terminated list of lines into man's command list, which must be empty: 0, or
 * -1 after a logged error (the list is then empty again). An unrecognised command word stops the
 * compilation with the commands before it and result 0. */
int  DrivMan_CompileCmds(tDrivManManeuver* man, char** lines);
/* Frees man's commands (texts and conditions). */
void DrivMan_FreeCmds(tDrivManManeuver* man);
/* Runs man's commands that are due; called by the step after the manoeuvre's laws. No allocation
 * unless a command fires. */
void DrivMan_CmdsCalc(tDrivManManeuver* man);

/* Parsers of one command text (manNo -1: a road marker): 1 with a heap text in *out (free()),
 * 0 nothing to store, -1 after a logged error. */
int  DrivMan_ParseLogCmd(int manNo, const char* cmd, char** out);
int  DrivMan_ParseDVACmd(int manNo, const char* cmd, char** out);
int  DrivMan_ParseDStoreCmd(int manNo, const char* cmd, char** out);
/* Carry out a stored DVA or DStore text: the result of the write request or the storage call. */
int  DrivMan_ExecDVACmd(const char* text, int manNo);
int  DrivMan_ExecDStoreCmd(const char* text);

/* Jump to a manoeuvre number, a relative "+n"/"-n" or a label: 0, -1 undefined label, -2 not in
 * the state Simulate. A later jump in the same cycle replaces an earlier one. */
int  DrivMan_Jump(const char* target);
/* Jump to manoeuvre number no (limited to the list): 0, or -2 outside Simulate. */
int  DrivMan_JumpToMan(int no);
/* Front-end messages "DMjmp" and "DMsmc": 0 taken, -1 not ours. msg is only read. */
int  DrivMan_HandleMsg(const char* msg, int len);
/* Debug mask from topic words ("Man", "Cmd", "RoadMarker", "ExtInp", numbers, "*"). */
void DrivMan_SetDebug(const char* topics);

/* ---------------- Road markers, laps and stop points ----------------
 * Only with a start route of the environment. The start thread writes the followers, the virtual
 * stop signs and the stop-point state (DrivMan_MarkerNew, DrivMan_MarkerDelete) while no model
 * cycle runs; the main thread writes them every cycle. */

/* Test-run start, after the route and lap values and the front position are set: the virtual
 * stop signs of a distance-based external-input measurement and the marker followers on the
 * start route. 0, or -1 when a follower or the stop-sign array cannot be made (logged). */
int  DrivMan_MarkerNew(void);
/* Test-run end: frees the followers' names and iterators and the virtual stop signs. */
void DrivMan_MarkerDelete(void);
/* Moves the follower to its next marker beyond its S (wrapping into the next lap when laps are
 * driven): 1 found, 0 none (Lap -1, S 1e9). */
int  DrivMan_MarkerNext(tDrivManMarker* m);
/* Each cycle: the route positions of the vehicle's front and rear, and the lap count. */
void DrivMan_RouteLaps(void);
/* Each cycle after DrivMan_RouteLaps: command, jump and trigger markers reached, the stop point
 * (DM.StopDist, DM.StopTime) and the speed limit ahead (DM.SpeedLimit). */
void DrivMan_RoadMarkers(void);
/* Start of every cycle: the external input's step at the vehicle's reference distance. 0. */
int  DrivMan_ExtInpSync(void);

#endif
