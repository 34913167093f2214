/*
 * The wheels of the demo car until the powertrain frame drives them (the clutches and gearboxes
 * work wires the frame into the vehicle glue and deletes this stand-in): each wheel turns
 * freely under its tire, bearing and brake torques, and rolls with the vehicle outside the test
 * run. The vehicle's operation state follows the ignition key.
 *
 * Threads: New and Delete run in the test-run start and end threads while no cycle runs; Calc in
 * the main thread. It writes only the vehicle's wheel records, operation state and ignition,
 * and the power balance. No locks.
 */
#ifndef KS_POWERTRAIN_STUBS_PTFREEWHEEL_H
#define KS_POWERTRAIN_STUBS_PTFREEWHEEL_H

struct tInfo;

/* All return 0. */
int PTFreeWheel_DeclQuants(void);
int PTFreeWheel_New(tInfo* vhcl);
int PTFreeWheel_Calc(double dt);
int PTFreeWheel_Delete(void);

#endif
