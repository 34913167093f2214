/*
 * Internal to driver/learn: the envelope rules of the characteristic learning, kept apart from
 * the pass so the tests can check each rule on its own. Each works on one column of n (at most
 * ZORDrv_nAccMapMax) speed bins, in double precision; r receives the values to fit. Beside them
 * the decisions of the learning procedures that the tests check without driving a whole run.
 */
#ifndef KS_DRIVER_LEARN_LEARNINT_H
#define KS_DRIVER_LEARN_LEARNINT_H

/* Acceleration limit: rises to the first peak and falls after it, dips bridged by lines. */
void ZORDrv_AeroEnvAccel(const double* c, int n, double* r);
/* Deceleration limit (negative): never rises with speed, weaker braking bridged. */
void ZORDrv_AeroEnvBrake(const double* b, int n, double* r);
/* Lateral limit: straight lines from peak to peak, zero samples never end a segment. */
void ZORDrv_AeroEnvLat(const double* y, int n, double* r);

struct tZORDrvInst;

/* A job's state word (0 idle, 1 running, 2 finished), read as a worker thread publishes it. */
int ZORDrv_LearnJobState(const tZORDrvInst* inst, int job);
/* Raw gas factor of the wheel-slip limiter for the largest wheel slip. */
double ZORDrv_LearnGasSlipRaw(double slip);
/* Lateral procedure: the evaluation of the steering step (TyawStep 5), the once-a-second step of
 * the torque amplification in phase 560 (1: the check ends) and the end of a closing lap in phase
 * 600 (1: the run ends). */
void ZORDrv_LearnLatEvaluate(tZORDrvInst* inst);
int  ZORDrv_LearnLatTorqueAmp(tZORDrvInst* inst);
int  ZORDrv_LearnLatLapEnd(tZORDrvInst* inst);

#endif
