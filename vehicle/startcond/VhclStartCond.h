/*
 * The built-in car's start conditions: the "VhclStartCond." settings read at every test-run
 * start, the static equilibrium that puts the car at rest on its wheels and on the road before
 * the run (and the shorter one of the model check), and the snapshot that writes the car's state
 * at the run's end back as settings of the same form.
 *
 * Kinds: 0 "default" (full equilibrium), 1 "substmodel" (like default, each spring replaced by a
 * linear substitute while the start is computed), 2 "value" (the settings are the start state),
 * 3 "KinCfg" (spring preloads adjusted to the given body position first, then as default).
 *
 * Threads: reading and the equilibria run in the test-run start thread, capture and writing in
 * the test-run end thread, never at the same time and never while a cycle runs. The module's
 * work records are not reentrant. No locks.
 */
#ifndef KS_VEHICLE_STARTCOND_VHCLSTARTCOND_H
#define KS_VEHICLE_STARTCOND_VHCLSTARTCOND_H

#include <cstdint>

struct tInfo;

enum {
    VSC_Default = 0,
    VSC_SubstModel = 1,
    VSC_Value = 2,
    VSC_KinCfg = 3
};

/* Start values of one wheel corner. */
struct tVhclStartCondCorner {
    double q[3];          /* q0 (m, wheel travel), q1, q2 */
    double Spring_l0;     /* m, the spring's unloaded length */
    int8_t FrcGiven;      /* the substitute characteristic below is present */
    double Frc_l0;        /* m, its unloaded length */
    double Frc_c;         /* N/m, its stiffness */
    int8_t rotvGiven;     /* the wheel speed was prescribed (kind "value") */
    double rotv;          /* rad/s, start wheel speed */
};

/* The settings of one test-run start, cleared at every read. */
struct tVhclStartCond {
    int32_t Kind;             /* VSC_* */
    double  Fr1_v_0[3];       /* m/s */
    double  Fr1_t_0[3];       /* m */
    double  Fr1_r_zyx[3];     /* rad: roll, pitch, yaw */
    double  Fr1B_r[3];        /* rad, rear frame part about x, y (z stays 0) */
    struct {
        double t[3];          /* m, in its mount frame */
        double r_xy[2];       /* rad */
    } Body[3];                /* cab, platform, engine */
    tVhclStartCondCorner Corner[8];
};

/* Reads the settings from inf (when not NULL), then the test run, then the vehicle data set: a
 * key counts from the first object that sets it. 0, or -1 when errors were counted (logged in
 * class EC_Init; the reading goes on). */
int VhclStartCond_Read(tInfo* inf);
/* Up to *n numbers of a text into values: blanks separate, '#' ends the list, any other
 * character takes a slot without changing it; slots not reached keep their values. 0, or -1 for
 * a sign or point that starts no number. */
int VhclStartCond_ParseNumbers(const char* text, double* values, int* n);
/* Test-run end, built-in car: takes the car's current state into the snapshot buffer; 0. */
int VhclStartCond_Save(void);
/* Writes the snapshot buffer as "VhclStartCond." keys into SimCore.SnapshotInf (made when
 * missing); 0. */
int VhclStartCond_Write(void);

/* Residual functions of the equilibria in the solver's callback form (ctx unused). */
void Car_GlsModel(const double* x, double* f, void* ctx);
void Car_GlsKinCfg(const double* x, double* f, void* ctx);
void Car_GlsTireSlip(const double* x, double* f, void* ctx);
/* With a log verbosity above 3: one line of the unknowns and residuals of an evaluation. */
void Car_EquilTrace(int n, const double* x, const double* f, const char* label);
/* The body's and the corners' coordinates with their accelerations, into the log. */
void Car_PrintEquilState(void);
/* Rim speeds and longitudinal slips of the car's tires, into the log. */
void Car_PrintWheelSpin(void);

#endif
