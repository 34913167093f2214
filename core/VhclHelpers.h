/*
 * Helpers the vehicle models share: bringing a body to rest at the end of a run (GetIdle), the
 * input reference point of a vehicle data set, and the names of simulation phases and vehicle
 * classes.
 *
 * Threads: GetIdle_Calc runs in the model cycle and only touches the records it is given. The
 * input reference point is one module value, read at the test-run start and used while the
 * vehicle and trailer parameters are read; nothing else may run then.
 */
#ifndef KS_CORE_VHCLHELPERS_H
#define KS_CORE_VHCLHELPERS_H

#include "core/BodyFrameRecord.h"

struct tInfo;

/* The cycle time in s; the core's cycle sets it. dt <= 0 in GetIdle_Calc means this one. */
extern double DeltaT;

/* ---------------- Bringing a body to rest ---------------- */

struct tGetIdle {
    double BodyDecel;       /* m/s^2, velocity ramp of the body */
    double RotVelDecel;     /* rad/s^2, ramp of the angular velocity and angle rates */
    struct {
        double BodyVel;     /* m/s */
        double BodyAcc;     /* m/s^2 */
        double RotVel;      /* rad/s */
        double RotAcc;      /* rad/s^2 */
    } Limit;

    /* Ramp state, taken from the frame on the first GetIdle_Calc after GetIdle_ReadParams. */
    int    Started;
    double v_1[3];          /* m/s */
    double omega_1[3];      /* rad/s */
    double rv_zyx[3];       /* rad/s */
};

/* Zeroes *gi and reads the "GetIdle." keys of the simulation parameters as magnitudes, in SI,
 * each clamped to 0.1 .. 1e38. */
void GetIdle_ReadParams(tInfo* inf, tGetIdle* gi);
/* One step of ramping v_1, omega_1 and rv_zyx of the frame towards zero, within the limits; sets
 * a_1, alpha_1 and ra_zyx to the change over dt (dt <= 0: DeltaT). 1 when all are at rest. */
int  GetIdle_Calc(tBodyFrame* fr, tGetIdle* gi, double dt);

/* ---------------- Input reference point ---------------- */

/* Reads the optional key "RefPointInputSystem" (up to three numbers, missing ones 0), keeps it
 * as the input reference point and copies it to out. 0. */
int  RefPointInputSystem_Read(tInfo* inf, double out[3]);
void RefPointInputSystem_Sub(double pos[3]);   /* input coordinates to body-frame coordinates */
void RefPointInputSystem_Add(double pos[3]);   /* body-frame coordinates to input coordinates */

/* ---------------- Names ---------------- */

/* Simulation phases 0..11 of car and trailers: "SP unknown" .. "SP Idle"; "" otherwise. */
const char* SPState_Name(int phase);

enum tVhclClass {
    VhclClass_Generic = 0,
    VhclClass_Car = 1,
    VhclClass_MCycle = 2,
    VhclClass_Truck = 3,
    VhclClass_Trailer = 4,
    VhclClass_Trailer2 = 5
};

/* "Car", "MCycle", "Truck", "Trailer", "Trailer2"; "Generic" for any other value. */
const char* VhclClass_Name(int cls);

#endif
