/*
 * The generic vehicle record's own state at a test run's start and end: the start speeds of the
 * wheels and the engine from the manoeuvres' initial state, and the per-run outputs cleared. They
 * read and write nothing but the shared records, so every model that sets up or ends a run (the
 * vehicle, the powertrain, the manoeuvres) calls them here.
 *
 * Threads: the test-run start and end threads, while no model cycle runs; no locks.
 */
#ifndef KS_RECORDS_VEHICLESTATE_H
#define KS_RECORDS_VEHICLESTATE_H

/* Zeroes the per-run outputs when the vehicle objects are deleted. */
void Vehicle_ClearState(void);
/* Start speeds of the wheels and the engine from DrivMan.Init; slots already set stay. 0. */
int  Vehicle_SetStartSpeeds(void);

#endif
