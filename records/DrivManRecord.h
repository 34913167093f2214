/*
 * The public manoeuvre record DrivMan: through it the manoeuvres command the vehicle each cycle
 * (key, starter, user signals, gear, pedals, steering, rider lean, lights, operator requests),
 * and it holds the initial state of the test run. The manoeuvre sequencer (maneuver/DrivMan.h)
 * writes it; the vehicle-control chain copies the commands into VehicleControl. Below it, the
 * types of one manoeuvre and of the parts of the sequencer's private state that the driver and
 * the powertrain's model check read: the sequencer owns their instance (drivMan) and hands them
 * over at program start.
 *
 * Threads: the test-run start thread writes DrivMan while no model cycle runs; the main thread
 * writes the commands every cycle; readers are the main thread's models and the start thread's
 * models after the initial state is read. No locks.
 */
#ifndef KS_RECORDS_DRIVMANRECORD_H
#define KS_RECORDS_DRIVMANRECORD_H

#include "numerics/ControlPID.h"

#include <cstdint>

struct tRoadEvalHandle;
struct tDrivManCmd;
typedef struct tUDF UDF;

/* Initial state of the test run (DrivMan_ReadInit). */
struct tDrivManInit {
    int32_t GearNo;            /* "DrivMan.Init.GearNo" */
    int32_t SelectorCtrl;      /* automatic gearboxes: 1 forward, 0 neutral, -1 reverse; else 0 */
    double  SteerAng;          /* rad, initial steering-wheel angle */
    double  Velocity;          /* m/s, initial velocity */
    double  Clutch;            /* 1 when the initial speed is at most 15 km/h, else 0 */
    int32_t OperatorActive;
    int32_t OperatorState;     /* operator state code, -1 keep */
    double  StartS;            /* m, start moved for an attached trailer */
    double  LaneOffset;        /* m */
    double  StartPos[3];       /* m, from the environment */
    double  StartDir[3];       /* unit heading at the start position */
};

struct tDrivMan {
    int32_t  ManNo;            /* "DM.ManNo"; -2 before the first manoeuvre and after the run */
    double   ManDist;          /* m */
    double   ManStartDist;     /* m, "Vhcl.Distance" at the manoeuvre start */
    double   ManTime;          /* s */
    double   ManStartTime;     /* s */
    uint32_t SteerBy;          /* 0 not set, 1 angle, 2 torque */
    int32_t  SST;              /* starter switch */
    uint32_t Key;              /* 0 out, 1 off, 2 accessory, 3 on, 4 starter */
    int32_t  UserSignal[5];
    int32_t  SelectorCtrl;     /* -9..1 lever positions, 2 manual mode */
    int32_t  GearNo;           /* negative reverse, 0 neutral */
    double   Brake;            /* 0..1 */
    double   BrakeLever;       /* 0..1, motorcycle hand brake */
    double   BrakePark;        /* 0..1 ("DM.BrakePark", "DM.Handbrake") */
    double   Clutch;           /* 0..1, 1 pressed */
    double   Gas;              /* 0..1 */
    struct {
        double Ang;            /* rad */
        double AngVel;         /* rad/s */
        double AngAcc;         /* rad/s^2 */
        double Trq;            /* Nm */
    } Steer;
    struct {
        double RollAng;        /* rad */
        double RollVel;        /* rad/s */
    } Rider;
    int32_t  ExtInpState;      /* 0 off, 1 start values, 2 replay on, 3 replay paused */
    uint8_t  DriverOn;         /* the driver model was created for this run */
    uint8_t  UserDriverOn;     /* a manoeuvre uses the longitudinal kind "UserDriver" */
    double   LaneOffset;       /* m */
    double   SpeedOffset;      /* m/s */
    int32_t  Shifting;         /* a gear shift is in progress */
    int32_t  GearNo_Trgt;      /* "DM.GearNo.Trgt": the gear the running shift aims at */
    double   StopTime;         /* s, -1 none */
    double   StopDist;         /* m, -1 none */
    double   SpeedLimit;       /* m/s, -1 none */
    struct {
        int32_t MainLight;
        int32_t HighBeam;
        int32_t Indicator;     /* -1 right, 0 off, 1 left */
        int32_t FogFront;
        int32_t FogRear;
        int32_t Hazard;
    } Lights;
    int32_t  OperatorActive;
    uint32_t OperationState_trg;   /* 0 absent, 1 power off, 2 accessory, 3 on, 4 drive, 5+ user */
    tDrivManInit Init;
};

extern tDrivMan DrivMan;

struct tDrivManLabel {
    char    Name[32];
    int32_t ManNo;
};

/* Ramp of a lateral Step (steering or rider lean). */
struct tDrivManLatRamp {
    int32_t Smooth;            /* cosine ramp instead of linear */
    int32_t Active;
    uint8_t Offset;
    double  Value;             /* target */
    double  T0, T1;            /* s, start and end of the ramp */
    double  Base;              /* value at the manoeuvre start */
    double  Rate;              /* 1/ramp time; 1e10 below one cycle; halved when smooth */
    double  Delta;             /* change over the ramp */
    double  Slope;             /* Delta * Rate */
    double* Out[3];            /* value, rate, acceleration */
};

/* Ramp of a Manual longitudinal kind. */
struct tDrivManLongRamp {
    int32_t Active;
    uint8_t Offset;
    double  T0, T1;            /* s */
    double  Value;
    double  Start;
    double* Out;
};

struct tDrivManManeuver;
typedef int (*tDrivManVelocityFunc)(tDrivManManeuver* man, void* request);

/* One manoeuvre of the list. */
struct tDrivManManeuver {
    int32_t      No;           /* n of "DrivMan.<n>."; -1, -2 start manoeuvres of a measurement */
    int32_t      State;        /* 0 not started, 1 running, 2 ended */
    double       Time;         /* s */
    double       TimeLimit;    /* s; largest double when unlimited */
    UDF*         EndCondition;
    double       Dist;         /* m */
    double       DistLimit;    /* m; largest double when unlimited */
    int32_t      nCmds;
    tDrivManCmd* Cmds;         /* owned */
    int32_t      ExtInpMode;   /* 0 none, 1 "ExtInp file" command, 2 start manoeuvre, 3 replay */
    int32_t      LatKind;      /* 0 none, 1 Driver, 2 Step, 3 Sinus, 4 SinusSweep, 5 SteerControl */
    uint8_t      LatOffset;    /* values relative to the manoeuvre start */
    int32_t      SteerMode;    /* 1 angle, 2 torque */
    union {
        struct {
            double LatOffsetTarget;   /* m */
        } Driver;
        struct {
            tDrivManLatRamp Steer;
            tDrivManLatRamp Rider;
        } Step;
        struct {
            int32_t Smooth;
            int32_t EndFlag;
            double  Amplitude;
            double  Period;           /* s */
            double  nPeriods;
            double  Phase;            /* rad */
            double  T0;               /* s */
            double  TBuildUp, TMain, TFade;   /* s, ends of the three parts */
            double  OutBefore;
            double  BaseBuildUp, BaseMain, BaseFade;
            double  Final;
            double  Reserved;
            double  AmpBuildUp, AmpMain, AmpFade;   /* half, full, half amplitude */
            double* Out[3];
        } Sinus;
        struct {
            int32_t EndFlag;
            int32_t Mode;             /* 1 linear, 2 exponential, 3 cosine */
            double  Base;
            double  OmegaRate;        /* rad/s^2 */
            double  AmpRate;          /* 1/s */
            double  InvDuration;      /* 1/s */
            double  T0;               /* s */
            double  Amp0;
            double  Omega0;           /* rad/s */
            double  TEnd;             /* s */
            double  Amp1;
            double  Omega1;           /* rad/s */
            double* Out[3];
        } SinusSweep;
        struct {
            tControlPID      Pid;
            tRoadEvalHandle* RoadEval;
            double SteerRateMax;      /* rad/s */
            double DeadBand;          /* m */
            double DevIntegral;       /* m s */
            double DevPrev;           /* m */
            double GainP, GainI, GainD;
        } SteerControl;
    } Lat;
    int32_t      LongKind;     /* 0 none, 1 Driver, 2 VelExtInput, 3 Stop, 4 Backward, 5 Manual, 6 VelControl */
    int32_t      LongOffset;
    int32_t      LongGear;
    int32_t      ProfileEnded;
    union {
        struct {
            double  Speed;            /* m/s */
            uint8_t SpeedGiven;
            uint8_t IsUserDriver;
        } Driver;
        struct {
            int32_t Restart;
            double  TEnd;             /* s */
            double  TOffset;          /* s */
            double  StartDist;        /* m */
            double  nDownShift[43];   /* rad/s, gears 0..42 */
            double  nUpShift[43];
            double  tSwitchGear;      /* s */
            tDrivManVelocityFunc VelocityFcn;
        } VelExtInput;
        struct {
            double Decel;             /* m/s^2 */
            double StopDist;          /* m, 0 none */
        } Stop;
        struct {
            double Speed;             /* m/s */
            double Accel;             /* m/s^2 */
        } Backward;
        struct {
            tDrivManLongRamp Gas, Brake, BrakeLever, BrakePark, Clutch;
            struct {
                int32_t Active;
                uint8_t Offset;
                double  T0, T1;
                double  Value;
                double  Start;
                uint8_t ManualInAuto;
            } Gear;
        } Manual;
        struct {
            double      Speed;        /* m/s, magnitude */
            uint8_t     EndWhenReached;
            uint8_t     AutoShift;
            uint8_t     Backward;
            tControlPID Pid;          /* speed */
            int32_t     InBand;       /* 1 started below or in the band, -1 above */
            int32_t     Reached;
            double      TReached;     /* s */
            double      TKeep;        /* s */
            double      StartOffVel;  /* m/s */
            double      StartOffGas;
            int32_t     StartOff;
            tControlPID PidStart;     /* clutch of the start-off */
            double      EngSpeedPrev; /* rad/s */
            int32_t     Gear;         /* 0 none */
            int32_t     ShiftState;   /* 0 none, 1 differs, 2 due, 3 shifting, 4 done */
        } VelControl;
    } Long;
};

/* The manoeuvre list of the manoeuvre module's private state (drivMan.List): the driver reads the
 * previous manoeuvre from it. */
struct tDrivManList {
    int32_t ManState;      /* 1 start pending, 2 running, 4 ended */
    int32_t iMan;
    int32_t iManPrev;
    int32_t iJump;         /* -1 none */
    int32_t First;         /* start manoeuvres before manoeuvre 0 */
    int32_t nDMan;         /* "DrivMan.nDMan" */
    int32_t nMan;
    int32_t nManAlloc;
    tDrivManManeuver* Man;
    uint32_t DebugMask;
};

/* What the list uses (drivMan.Use): the driver reads whether the steering is by torque. */
struct tDrivManUse {
    int32_t LatDriver, LatLite, SteerByTrq, LongDriver, LongLite, StartManBuilt;
    int32_t nLabel, nLabelAlloc;
    tDrivManLabel* Label;
};

/* The gearbox settings of the manoeuvres (drivMan.GearBox): the powertrain's model check shifts
 * at their limits. */
struct tDrivManGearBox {
    int32_t nFGears, nBGears;
    double  iFGear[43];    /* 1..42 */
    double  iBGear[43];
    struct tLimit {
        double Up, Down;   /* rad/s */
    } LimitF[43], LimitB[43];
};

/* The most manoeuvres of a list ("DrivMan.nDMan"): it sizes the list and its reading loop, the
 * traffic's manoeuvre lists alike. */
enum { DRIVMAN_MAX_MAN = 10000 };

#endif
