/*
 * Trailer brake: one brake of the brake class per trailer (TrBrake, TrBrake2), made from the
 * trailer data set and stepped after the vehicle's own brake. Any brake kind may serve; NoBrake,
 * Overrun and OverrunFric exist for trailers only, and the hydraulic system TrPresDistrib stands
 * in for PresDistrib when the hydraulic kind serves a trailer.
 *
 * Threads: Init and the registrations run in the main thread at program start; New and Delete
 * in the test-run start and end threads and write TrBrake, TrBrake2, Trbrake and Trbrake2; Calc
 * runs in the simulation thread, which alone writes the records while the model cycle runs. The
 * main thread reads them only between those phases. No locks.
 */
#ifndef KS_BRAKE_STEER_TRBRAKE_H
#define KS_BRAKE_STEER_TRBRAKE_H

#include "brake_steer/Brake.h"
#include "base/Model.h"

/* What the glue keeps of a trailer's brake kind. */
struct tTrBrakeGlue {
    tModelClassDescr Descr;   /* New, Calc, Delete and DeclQuants of the kind; cleared at Delete */
    tBrakeCfgIF Cfg;          /* handed to the kind's New: vehicle class 4 or 5, wheel count */
    void* instance;           /* NULL for kinds without New */
    int   nWheels;            /* 2 * "nAxle", what the sums run over */
};

extern tTrBrakeGlue Trbrake;    /* first trailer */
extern tTrBrakeGlue Trbrake2;   /* second trailer */

/* What the trailer brakes read of the trailers, which stand above them. For trailer k (0 the
 * first, 1 the second): NAxle its axle count (0 before its data set is read), Hitch its hitch
 * after the last step and its tire radius, BodyMass its body's mass (kg). The vehicle glue hands
 * the trailers' view (Trailer_BrakeView) to TrBrake_New, which keeps it for the kinds until
 * TrBrake_Delete. An empty member reads as a trailer before its data set is read: no axles, no
 * hitch force, no mass. */
struct tTrBrakeHitch {
    double Frc;          /* N, hitch force on the trailer along the hitch frame's x */
    double dt, dv, da;   /* m, m/s, m/s^2: towing minus trailer side along it */
    double TireRadius;   /* m, wheel centre to contact point of the trailer's corner 0 */
};
struct tTrBrakeTrailers {
    int    (*NAxle)(int k);
    void   (*Hitch)(int k, tTrBrakeHitch* h);
    double (*BodyMass)(int k);
};
/* The view TrBrake_New was given (all null outside New to Delete), for the kinds. */
const tTrBrakeTrailers& TrBrake_Trailers(void);

/* Program start: both brake records and both glue states zero. 0. */
int  TrBrake_Init(void);
/* "Tr.Brake." of the first trailer; "Tr2.Brake." too when two trailer data sets are loaded. 0. */
int  TrBrake_DeclQuants(void);
/* The wheel torques of one brake record under the prefix, for wheels below nWheels. */
void TrBrake_DeclQuantsOne(tBrakeIF* B, int nWheels, const char* prefix);
/* Test-run start, after the trailers' New, with the trailers' view: 0, or -1 (errors logged; a
 * failing first brake skips the second). */
int  TrBrake_New(const tTrBrakeTrailers& trailers);
/* One step of both brakes: 0, or -1 when a kind's Calc failed. No allocation. */
int  TrBrake_Calc(double dt);
/* Frees the kinds' instances, zeroes both records and forgets the trailers' view. 0. */
int  TrBrake_Delete(void);
int  TrBrake_Cleanup(void);

/* Registrations of the trailer kinds (model registration phase); Model_RegisterStd's result. */
int TrBrake_NoBrake_Register(void);
int TrBrake_Overrun_Register(void);
int TrBrake_OverrunFric_Register(void);
int HydBrakeSystem_TrPresDistrib_Register(void);

/* The kinds' operations, for the registrations and the tests. */
void* TrBrake_NoBrake_New(tInfo* inf, tBrakeCfgIF* cfg, const char* key);
int   TrBrake_NoBrake_Calc(void* inst, tBrakeIF* IF, double dt);
void* TrBrake_Overrun_New(tInfo* inf, tBrakeCfgIF* cfg, const char* key);
int   TrBrake_Overrun_Calc(void* inst, tBrakeIF* IF, double dt);
void  TrBrake_Overrun_Delete(void* inst);
void* TrBrake_OverrunFric_New(tInfo* inf, tBrakeCfgIF* cfg, const char* key);
int   TrBrake_OverrunFric_Calc(void* inst, tBrakeIF* IF, double dt);
void  TrBrake_OverrunFric_Delete(void* inst);
void* HydBrakeSystem_TrPresDistrib_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char* key);
int   HydBrakeSystem_TrPresDistrib_Calc(void* inst, tHydBrakeSystemIF* IF, double dt);
void  HydBrakeSystem_TrPresDistrib_Delete(void* inst);

/* The build-up lag's time constants of TrPresDistrib for a build-up time T (s, any sign), as New
 * takes them: a, b; *corrected 1 when T was raised to 80 ms. */
void  TrPresDistrib_TimeConstants(double T, double* a, double* b, int* corrected);

#endif
