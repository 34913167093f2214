/*
 * Steering class: the public record Steering through which the class, the selected steering
 * kind, the car's equations of motion and outside models exchange the steering signals, and the
 * phase entry points the car calls.
 *
 * Threads: New, NewDisabled and Delete run in the test-run start and end threads while no model
 * cycle runs; everything else, and every access to Steering, in the main thread. No locks.
 */
#ifndef KS_BRAKE_STEER_STEERING_H
#define KS_BRAKE_STEER_STEERING_H

#include <cstdint>

struct tInfo;

/* How the current manoeuvre steers (tSteeringIF::SteerBy). */
enum {
    SteerBy_Unknown = 0,   /* "SB unknown" */
    SteerBy_Angle = 1,     /* "SB Angle" */
    SteerBy_Torque = 2     /* "SB Torque" */
};

/* Input a steering kind needs (tSteeringCfgIF::SInputKind) and prefers from the driver. */
enum {
    SteerInput_Angle = 0,
    SteerInput_Torque = 1,
    SteerInput_AngleAndTorque = 2
};

/* Configuration handed to a kind's New. */
struct tSteeringCfgIF {
    double  Ang;             /* rad, initial steering-wheel angle */
    double  PosSign;         /* +1 or -1: sign that makes a positive wheel angle steer positive */
    int32_t SInputKind;      /* SteerInput_* */
    int32_t PrefByDriver;    /* 0 angle, 1 torque */
};

/* One steered wheel. Front wheels: Frc and Inert in, q.. and iSteer2q out. Rear wheels of a
 * two-axle car: Frc and Inert written the same way, q and qp in from outside. The car, which
 * stands above the steering, writes Frc and Inert of its corners before every step (the front
 * wheels with the second front axle's share added in vehicles of more than five wheels, the rear
 * wheels in a two-axle car); the steering only reads them. */
struct tSteeringIFWheel {
    double Frc;              /* N, generalized force of the corner on its steer coordinate */
    double Inert;            /* kg, generalized inertia on it */
    double q;                /* m, steer coordinate (rack displacement at the wheel) */
    double qp;               /* m/s */
    double qpp;              /* m/s^2 */
    double iSteer2q;         /* m/rad, steer coordinate per steering-wheel angle */
};

struct tSteeringIF {
    tSteeringCfgIF* CfgIF;       /* the configuration record of the class */
    int32_t SteerBy;             /* SteerBy_* */
    double  WhlAng;              /* rad, steering-wheel angle */
    double  WhlAngVel;           /* rad/s */
    double  WhlAngAcc;           /* rad/s^2 */
    double  WhlTrq;              /* Nm, hand torque */
    double  WhlTrqStatic;        /* Nm, torque that holds the wheel loads */
    double  AssistFrc;           /* N, power assistance on the rack */
    double  AssistTrqCol;        /* Nm, on the column */
    double  AssistTrqPin;        /* Nm, on the pinion */
    double  AssistFrc_Ext;       /* N, external assistance (outside writers) */
    double  AssistTrqCol_Ext;    /* Nm */
    double  AssistTrqPin_Ext;    /* Nm */
    tSteeringIFWheel L;          /* left front wheel */
    tSteeringIFWheel R;          /* right front wheel */
    tSteeringIFWheel RL;         /* rear left (rear-wheel steering of a two-axle car) */
    tSteeringIFWheel RR;         /* rear right */
};

extern tSteeringIF Steering;

/* The car's front corners for the sign test of the position sign: puts the steer coordinate of
 * both front corners to q (m), runs the corners' kinematics and gives the left front wheel's steer
 * angle (rad); false, touching nothing, without both front corners. NULL where no car stands
 * under the steering: the sign then stays positive. */
typedef bool tSteeringFrontKin(double q, double* angle);

/* Phase entry points; all return 0 on success. */
int  Steering_Init(void);
int  Steering_DeclQuants(void);
int  Steering_New(tInfo* vhcl, tSteeringFrontKin* frontKin);           /* 0 or negative */
int  Steering_NewDisabled(tInfo* vhcl, tSteeringFrontKin* frontKin);   /* 0, non-zero on failure */
int  Steering_Calc(double dt);            /* 1 (set-up phases), 0, or negative */
int  Steering_CalcDisabled(double dt);    /* 1 or 0 */
int  Steering_Delete(void);
int  Steering_Cleanup(void);

/* Centre ratio and PosSign (the sign test on frontKin); 0 or -1. */
int  Steering_RatioInit(tInfo* inf, tSteeringFrontKin* frontKin);
int  Steering_ReadCfgIF(tInfo* inf, tSteeringCfgIF* cfg, const char* name);   /* 0 or -1 */
int  Steering_ModelCheck(tInfo* inf);     /* checks nothing; 0 */
void Steering_SaveState(void);
void Steering_RestoreState(void);
const char* Steering_SteerByName(int steerBy);


/* Centre ratio (m/rad) found by the last Steering_RatioInit. */
double Steering_CentreRatio(void);

/* Ratio characteristic of a "Steering.Rack2StWhl" table: position, ratio and inverse maps (owned
 * by the caller, freed with LinMap_Delete) and the kind code 1 Variable, 2 Mapping. 0 or -1. */
struct LinMap;
int  Steering_RatioCharNew(tInfo* inf, const char* key, const char* name, LinMap** posMap,
                           LinMap** ratioMap, LinMap** invMap, int* kind, double posSign);

/* The kinds, registered at program start; the FMU proxy of the class. */
void Steering_Dummy_Register(void);
void Steering_GenAngle_Register(void);
void Steering_GenTorque_Register(void);
void Steering_FMU_Register(void);

#endif
