/*
 * A small PID controller with output limits, an overall gain and a tolerance band with
 * hysteresis, used by the manoeuvre step, the steering, the powertrain's idle control and the
 * trailer.
 *
 * Every user owns its records; the functions keep no state of their own, so any thread may step
 * its own records. A step neither allocates nor formats.
 *
 * The tolerance band: while the error stays within +-Tol the output is held. When it leaves the
 * band the effective Target is moved by Tol toward the actual value and the controller regulates
 * until the actual value crosses the nominal Target0; then the output is held again. With
 * Tol <= 0 the output is held for one step at the start and after each such crossing. The
 * integral keeps growing while the output is held.
 */
#ifndef KS_NUMERICS_CONTROLPID_H
#define KS_NUMERICS_CONTROLPID_H

#include <cstdio>

enum { ControlPID_Kind_PID = 1 };   /* the only known kind; other kinds do nothing */

struct tControlPID {
    int    Kind;
    double Target;     /* effective target, moved by the tolerance logic */
    double OutMin;     /* lower limit of the result */
    double OutMax;     /* upper limit of the result */
    double Tol;        /* half width of the tolerance band */
    double Error;      /* Target - actual of the last step */
    double dError;     /* derivative of the error of the last step, per s */
    double Out;        /* last output before the overall gain: a step's result is k * Out */
    double Integral;   /* sum of the errors */
    double k;          /* overall gain, > 0 */
    double p;          /* proportional gain */
    double i;          /* integral gain */
    double d;          /* derivative gain */
    int    Band;       /* 0 inside the band (held), 1 left it upward (actual below), -1 downward */
    double Target0;    /* nominal target as last set */
};

/* Clears the record and sets Kind; for kind 1 and n == 7 reads params = k, p, i, d, tolerance,
 * OutMin, OutMax (k and tolerance by absolute value, Tol = |tolerance| / 2). 0; -1 for another
 * kind or count (record left cleared) or for k == 0, which is then used as 0.001. */
int ControlPID_Init(tControlPID* pid, int kind, int n, const double* params);
void ControlPID_SetTarget(tControlPID* pid, double value);   /* Target = Target0 = value */
void ControlPID_Reset(tControlPID* pid);   /* Band, Out, Integral, Error, dError = 0 */

/* One step toward the target with actual value y; the result lies within OutMin..OutMax. dt 0
 * returns the last result and changes nothing. */
double ControlPID_CalcDt(tControlPID* pid, double dt, double y);
/* The same step with the integral term not multiplied by dt. */
double ControlPID_Calc(tControlPID* pid, double dt, double y);

/* Presets the controller to continue from the result u (clamped to the limits). 0; -1 for an
 * unknown kind. SetOut uses i unscaled, SetOutDt i * dt when dt > 0. */
int ControlPID_SetOutDt(tControlPID* pid, double y, double u, double dt);
int ControlPID_SetOut(tControlPID* pid, double y, double u);

void ControlPID_Print(const tControlPID* pid, FILE* fp);

#endif
