/*
 * The driver-assistance kinds of the vehicle-control chain: AccelCtrl (adaptive cruise control
 * through a pedal controller that follows a desired acceleration), GenLongCtrl (emergency brake
 * and forward collision warning) and GenLatCtrl (lane keeping assist torque and lane departure
 * warning). Each registers as a kind of the model class VehicleControl; the chain creates,
 * steps and deletes them.
 *
 * AccelCtrl has one global record that every instance shares (New returns its address);
 * GenLongCtrl and GenLatCtrl have one heap record per instance. The pedal controller's
 * integrators are module-level, shared by the instances of a kind.
 *
 * Threads: New and Delete run in the test-run start thread (or the main thread at program end)
 * while no cycle runs; Calc runs in the main thread's cycle, where the records are also read
 * (quantities). No locks.
 */
#ifndef KS_MANEUVER_ADASKINDS_H
#define KS_MANEUVER_ADASKINDS_H

#include <cstdint>

struct tInfo;

/* ---------------- AccelCtrl ---------------- */

constexpr double ACCELCTRL_NONE = -99999;   /* "no desired acceleration" */

typedef void (*tAccelCtrlFunc)(double dt);

struct tAccelCtrl {
    struct {
        signed char IsActive;      /* the ACC is engaged */
        double DesiredSpd;         /* m/s, set speed */
        double DesiredDist;        /* m */
        double DesiredTGap;        /* s */
        double DesiredAx;          /* m/s^2, -99999 none */
    } ACC;
    int32_t RefObjSensor;          /* index of the reference object sensor */
    struct { double kd; double kv; } DistCtrl;   /* s^2, s */
    struct { double kv; } SpdCtrl;               /* s */
    double AxMin;                  /* m/s^2, lowest demand while following */
    double AxMax;                  /* m/s^2 */
    double DistMin;                /* m */
    double Time2Collision;         /* s, 0 when not approaching */
    double BrakeThreshold;         /* manoeuvre brake pedal above which the ACC disengages */
    double DesiredAx;              /* m/s^2 the pedal controller follows, -99999 none */
    double p, i;                   /* gains of the pedal controller */
    tAccelCtrlFunc DesrAccelFunc;  /* sets DesiredAx each cycle, or none */
};
extern tAccelCtrl AccelCtrl;

void* AccelCtrl_New(tInfo* inf, const char* key);
int   AccelCtrl_Calc(void* handle, double dt);
void  AccelCtrl_Delete(void* handle);
void  AccelCtrl_DeclQuants(void* handle);
/* The built-in adaptive cruise control, the function of "ACC". */
void  AccelCtrl_ACC(double dt);
/* The function of "User" (none by default). */
void  AccelCtrl_SetUserFunc(tAccelCtrlFunc fn);
int   VehicleControl_Register_AccelCtrl(void);

/* ---------------- GenLongCtrl ---------------- */

struct tGenLongCtrl {
    double  dDist;             /* m, vehicle front to the target's near point */
    double  dVel;              /* m/s, closing speed, positive approaching */
    double  dVelPrev;          /* m/s */
    double  TimePrev;          /* s, sensor time stamp of the previous evaluation */
    double  dDecel;            /* m/s^2, rate of change of dVel between sensor updates */
    double  Decel_req;         /* m/s^2, -1 none */
    double  Time2Collision;    /* s, -1 none */
    double  Time2Brake;        /* s, -1 none */
    struct {
        int32_t ObjId;         /* -1 none */
        double  Vel;           /* m/s */
        double  Decel;         /* m/s^2 */
    } Target;
    int32_t RefObjSensor;
    double  MountOffset;       /* m, sensor mounting point to the outer skin's front */
    int32_t SwitchedOn;        /* AEB enabled */
    int32_t IsActive;          /* AEB braking */
    double  Decel_trg;         /* m/s^2, -1 when not braking */
    double  Timer;             /* s */
    double  tau_B;             /* s, brake build-up time */
    double  Decel_max;         /* m/s^2, positive */
    double  dist_min;          /* m */
    double  p, i;
    double  t_wait;            /* s */
    struct {
        int32_t SwitchedOn;
        int32_t WarnLevel;     /* 0 none, 1 early, 2 acute */
    } FCW;
    double  tau_warnLevel1;    /* s */
    double  tau_warnLevel2;    /* s */
    int32_t LastTgtId;         /* target of the previous evaluation (for dDecel) */
    int32_t BrakeTgtId;        /* target the braking began for, -1 none */
    double  tSinceBrakeTgt;    /* s since that target was last the relevant one */
    int32_t LostHold;          /* braking on for that target, lost from view while braking */
    double  MoveTimer;         /* s, moving with no deceleration needed while braking */
    int32_t Stopped;           /* the braking brought the car to rest: it holds it */
};

void* GenLongCtrl_New(tInfo* inf, const char* key);
int   GenLongCtrl_Calc(void* rec, double dt);
void  GenLongCtrl_Delete(void* rec);
void  GenLongCtrl_DeclQuants(void* rec);
int   VehicleControl_Register_GenLongCtrl(void);

/* ---------------- GenLatCtrl ---------------- */

struct tGenLatCtrlLine {
    int32_t Idx;               /* line index in the sensor's list */
    int32_t exists;
    double  Width;             /* m */
    double  Pos;               /* m, lateral, positive to the left */
};

struct tGenLatCtrl {
    struct {
        int32_t SwitchedOn, IsActive, WasActive, UsePrioLines;
    } LKAS;
    double  CurveXY_trg;       /* 1/m */
    double  AssistTrq;         /* Nm, filtered */
    double  AssistTrq_raw;     /* Nm, limited, unfiltered */
    double  ErrPrev;           /* m */
    double  ErrInt;            /* m */
    double  kp, ki, kd;
    double  ey_int_max;        /* m */
    double  Vel_min;           /* m/s */
    double  AssistTrq_max;     /* Nm */
    double  sigma_beta;
    double  sigma_beta2y;
    double  sigma_v_dbl;       /* s/m */
    double  ay2Trq;            /* Nm s^2/m */
    double  LaneWidth_max;     /* m */
    double  LaneWidth_min;     /* m */
    double  t_filter_AssistTrq;/* s */
    struct {
        int32_t SwitchedOn, IsReady, IsActive;
        double  Vel_min;       /* m/s */
        double  dist_warn;     /* m */
    } LDW;
    double  DistToLeft;        /* m */
    double  DistToRight;       /* m */
    double  RoadCurve;         /* 1/m */
    double  RoadDevAng;        /* rad */
    double  DevDist;           /* m, offset to the left of the lane centre */
    int32_t LineSensor;
    int32_t RoadSensor;
    int32_t LineDetectMode;    /* 1 line sensor, 0 road sensor */
    double  HalfWidth;         /* m */
    double  WheelW;            /* m */
    int32_t nLinesL, nLinesR;
    int32_t ValidPairExists;
    tGenLatCtrlLine StdL, StdR, PrioL, PrioR;
    struct tBinding {
        void* Addr;
        void (*Write)(void* addr, double value);
    } LineIdxL, LineIdxR, LDSensorId;
    tBinding SteerTrqCol;      /* the steering's external column assist torque, Nm */
};

void* GenLatCtrl_New(tInfo* inf, const char* key);
int   GenLatCtrl_Calc(void* rec, double dt);
void  GenLatCtrl_Delete(void* rec);
void  GenLatCtrl_DeclQuants(void* rec);
int   VehicleControl_Register_GenLatCtrl(void);

#endif
