/* Internal to the lateral controller (ZORDrvLatDyn.cpp, ZORDrvLatSteer.cpp). */
#ifndef KS_DRIVER_LATERAL_LADINT_H
#define KS_DRIVER_LATERAL_LADINT_H

struct tZORDrvInst;

/* Lag2 on a state {x1 committed, x2 committed, x1, x2}: the committed values are taken over from
 * the new ones first, since every call of the step starts from the state of the last step. */
inline double ladLag2(double* f, double u, double T1, double T2, double dt)
{
    f[0] = f[2];
    f[1] = f[3];
    f[2] = f[0] + (u - f[0]) * dt / (T1 + dt);
    f[3] = f[1] + (f[2] - f[1]) * dt / (T2 + dt);
    return 2 * f[2] - f[3];
}

/* Set while a step is evaluated again: its messages and codes were given the first time. */
extern thread_local int ladQuiet;
void ladLog(tZORDrvInst* inst, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void ladErr(tZORDrvInst* inst, int code);
bool ladLearnCD(const tZORDrvInst* inst);
void ladGainRamp(tZORDrvInst* inst);
/* Reaction model, sideslip limit and the steering actuator (classes other than 2). */
void ladSteer(tZORDrvInst* inst);
/* The actuator limits alone (step P), for the tests. */
void ladLimits(tZORDrvInst* inst);

#endif
