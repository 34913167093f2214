/*
 * The detailed steering kind "Pfeffer": steering wheel and upper column, intermediate shaft with
 * a non-uniform joint, the springs in series down to the rack, friction, damping, end stops, a
 * torque sensor on the torsion bar and an exchangeable power-assistance module (hydraulic,
 * electric, written from outside or a user function). Integrated with a fixed number of
 * sub-steps per call.
 *
 * Threads: New and Delete run in the test-run start and end threads, Calc, SaveState and
 * RestoreState in the main thread (or the start thread during a model check). The user-function
 * setters are for the application's init or register phase; New reads what is installed then.
 * The process-wide SteerPfeffer_Trq_Eext is written by New and by outside writers (DVA) only.
 */
#ifndef KS_BRAKE_STEER_STEERPFEFFER_H
#define KS_BRAKE_STEER_STEERPFEFFER_H

#include "brake_steer/Steering.h"

/* The "User" column joint: fills Ratio and AngOut from AngIn and VelIn. */
struct tSteerPfefferColumnIO {
    double AngIn;    /* rad */
    double VelIn;    /* rad/s */
    double Ratio;    /* dAngOut/dAngIn */
    double AngOut;   /* rad */
};
typedef void tSteerPfefferUserColumnFunc(tSteerPfefferColumnIO* io, double h);
/* The "User" power-assistance step (instance, interface, sub-step). */
typedef void tSteerPfefferUserPAMFunc(void* inst, tSteeringIF* IF, double h);
/* "User" boosts: the static demand (Pa for hydraulic, A for electric) at the measured torque. */
typedef double tSteerPfefferUserBoostFunc(tSteeringIF* IF, double trqMeas, double h);

void* Steering_Pfeffer_New(tInfo* inf, tSteeringCfgIF* cfg, const char* key);
int   Steering_Pfeffer_Calc(void* inst, tSteeringIF* IF, double dt);   /* 0, -1 numerical instability */
void  Steering_Pfeffer_Delete(void* inst);
void  Steering_Pfeffer_SaveState(void* inst);
void  Steering_Pfeffer_RestoreState(void* inst);
void  Steering_Pfeffer_Register(void);

/* Install process-wide; NULL is ignored. */
void SteerPfeffer_SetUserColumn(tSteerPfefferUserColumnFunc* fn);
void SteerPfeffer_SetUserPAM(tSteerPfefferUserPAMFunc* fn);
void SteerPfeffer_SetUserHydBoost(tSteerPfefferUserBoostFunc* fn);
void SteerPfeffer_SetUserElecBoost(tSteerPfefferUserBoostFunc* fn);

/* Boost characteristics "<prefix>BoostCurve" and "<prefix>BoostMap", values times scale.
 * NULL (the curve after an error message; the map also silently when absent). */
struct LinMap;
struct LinMap2D;
LinMap*   SteerPfeffer_BoostCurveNew(tInfo* inf, const char* prefix, double scale);
LinMap2D* SteerPfeffer_BoostMapNew(tInfo* inf, const char* prefix, const char* valueName, double scale);

/* Nm, added to the motor torque of every electric assistance ("Steer.Pfeffer.EPS.Trq_Eext"). */
extern double SteerPfeffer_Trq_Eext;

/* The friction element, open to the tests: stiffness k, limits for negative and positive
 * friction, pressure factor cp (N/Pa); Step moves it to velocity u, position s, pressure p. */
struct tSteerPfefferFriction {
    double k = 0;
    double Fneg = 0, Fpos = 0;
    double cp = 0;
    int    Dir = 0;       /* 1 moving positive, -1 negative, 0 not yet moved */
    double l = 0;         /* travel on the current branch at the reversal */
    double sRev = 0;      /* position of the last reversal */
    double F = 0;         /* force or torque without the pressure factor */
    double Fout = 0;      /* with it */
};
void SteerPfeffer_Friction(tSteerPfefferFriction* e, double u, double s, double p);

/* The sub-step count and the assistance kind code of an instance (tests, benchmarks). */
int SteerPfeffer_nSubSteps(const void* inst);

#endif
