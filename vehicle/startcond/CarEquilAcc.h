/*
 * The car's accelerations around an equilibrium's residual: reset before it, read by it. Shared
 * by the car's equilibria (vehicle/startcond) and the car-and-trailer equilibrium
 * (vehicle/trailer).
 *
 * Threads: the test-run start thread, while no cycle runs; writes the car record's accelerations.
 */
#ifndef KS_VEHICLE_STARTCOND_CAREQUILACC_H
#define KS_VEHICLE_STARTCOND_CAREQUILACC_H

/* Zeroes the body's, the flexible frame's, the mounted bodies' and the corners' accelerations. */
void CarEquil_ResetAcc(void);
/* Appends the flexible frame's and the mounted bodies' accelerations to f from index k; returns
 * the index behind them. */
int  CarEquil_GetFrameBodies(double* f, int k);

#endif
