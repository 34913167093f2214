/*
 * The public manoeuvre record DrivMan: through it the manoeuvres command the vehicle each cycle
 * (key, starter, user signals, gear, pedals, steering, rider lean, lights, operator requests),
 * and it holds the initial state of the test run. The manoeuvre sequencer (maneuver/DrivMan.h)
 * writes it; the vehicle-control chain copies the commands into VehicleControl.
 *
 * Threads: the test-run start thread writes DrivMan while no model cycle runs; the main thread
 * writes the commands every cycle; readers are the main thread's models and the start thread's
 * models after the initial state is read. No locks.
 */
#ifndef KS_RECORDS_DRIVMAN_H
#define KS_RECORDS_DRIVMAN_H

#include <cstdint>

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

/* The most manoeuvres of a list ("DrivMan.nDMan"): it sizes the list and its reading loop, the
 * traffic's manoeuvre lists alike. */
enum { DRIVMAN_MAX_MAN = 10000 };

#endif
