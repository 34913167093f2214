/*
 * Powertrain frame: the phase entry points the vehicle calls. The powertrain writes its support
 * torques and wheel drive torques into the vehicle record before the car's calculation.
 *
 * Threads: New and Delete run in the test-run start and end threads while no model cycle runs;
 * Calc in the main thread. No locks.
 */
#ifndef KS_POWERTRAIN_POWERTRAIN_H
#define KS_POWERTRAIN_POWERTRAIN_H

struct tInfo;

/* All return 0 on success, -1 on failure (Calc: the kind's result). */
int PowerTrain_DeclQuants(void);
int PowerTrain_New(tInfo* vhcl);
int PowerTrain_Calc(double dt);
int PowerTrain_Delete(void);

#endif
