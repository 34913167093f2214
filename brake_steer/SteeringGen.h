/*
 * Operations of the kinds GenAngle and GenTorque, open to the test rig and the tests; the class
 * reaches them through the model registry.
 *
 * Threads: as the steering class (New in the test-run start thread, the rest in the main thread).
 */
#ifndef KS_BRAKE_STEER_STEERINGGEN_H
#define KS_BRAKE_STEER_STEERINGGEN_H

#include "brake_steer/Steering.h"

void* Steering_GenAngle_New(tInfo* inf, tSteeringCfgIF* cfg, const char* key);
int   Steering_GenAngle_Calc(void* inst, tSteeringIF* IF, double dt);
void* Steering_GenTorque_New(tInfo* inf, tSteeringCfgIF* cfg, const char* key);
int   Steering_GenTorque_Calc(void* inst, tSteeringIF* IF, double dt);

/* GenTorque's end-stop force (N) at its current rack state, and a way to set that state. */
double Steering_GenTorque_StopForce(const void* inst);
void   Steering_GenTorque_SetRack(void* inst, double x, double v);

#endif
