/*
 * What the trailer's start equilibrium and the car-and-trailer equilibrium share: resetting the
 * accelerations the residuals read, and the verdict on a solver result. Private to
 * vehicle/trailer (and its tests).
 *
 * Threads: the test-run start thread, while no cycle runs.
 */
#ifndef KS_VEHICLE_TRAILER_TRAILEREQUILINT_H
#define KS_VEHICLE_TRAILER_TRAILEREQUILINT_H

struct tTrailerModel;

/* Zeroes the body's, the drawbar's and pivot's, all six corners' coordinate and all six wheels'
 * angular accelerations. */
void TrailerEquil_ResetAcc(tTrailerModel* tr);
/* A solve fails only on a positive result (1); an iteration limit reached with a residual
 * still above 1e-3 (-3 .. -1) is taken but warned about, naming the solve by text (0). */
int  TrailerEquil_Verdict(int refal, const char* text, int nIter);
/* The trailer's number of wheels, limited to the six corners. */
int  TrailerEquil_nWheel(const tTrailerModel* tr);

#endif
