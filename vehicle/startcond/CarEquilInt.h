/*
 * The work state the car's equilibria share between their sequences and residual functions,
 * and the helpers of both sequences. Private to vehicle/startcond (and its tests).
 */
#ifndef KS_VEHICLE_STARTCOND_CAREQUILINT_H
#define KS_VEHICLE_STARTCOND_CAREQUILINT_H

#include "vehicle/startcond/CarEquilAcc.h"

enum {
    CAREQUIL_NUNK = 30,                                  /* unknowns at most */
    CAREQUIL_NWORK = 2 * CAREQUIL_NUNK * CAREQUIL_NUNK + 5 * CAREQUIL_NUNK + 2
};

struct tCarEquil {
    int    nErrStart;                  /* Log_nError when the calculation started */
    int    nIter;                      /* residual evaluations of the current solve */
    int    nUnk;                       /* unknowns of the current solve */
    double x[CAREQUIL_NUNK];           /* offsets handed to the solver */
    double x0[CAREQUIL_NUNK + 2];      /* base values of the unknowns */
    double work[CAREQUIL_NWORK];       /* the solver's work area */
    double l0Saved[8];                 /* m, unloaded spring lengths at a spring-preload solve's start */
};

extern tCarEquil carEquil;

/* Base values of the body-position system: height, roll, pitch, per corner the open spring's
 * unloaded length or q0, the flexible frame's two angles, and with withBodies the coordinates of
 * each mounted body that is on. Returns the count. */
int  CarEquil_ModelBase(double* x0, bool withBodies);
/* Writes the mounted bodies' and the flexible frame's values from x (starting at index k) into
 * the car; returns the index behind them. */
int  CarEquil_PutFrameBodies(const double* x0, const double* x, int k);
/* Switches the mounted bodies off (their forces on the carrying frames and their generalized
 * forces read 0 meanwhile) and remembers which were on; Restore switches those on again. */
void CarEquil_BodiesOff(int on[3]);
void CarEquil_BodiesRestore(const int on[3]);
/* 1 when at least one mounted body is on. */
int  CarEquil_AnyBodyOn(void);
/* Residuals of the wheel speeds of a rolling car: per wheel the spin torque of its tires and
 * bearing, so that each tire's longitudinal force carries its rolling resistance. */
void Car_GlsWheelTrq(const double* x, double* f, void*);
double CarEquil_WheelSpinTorque(int i);
/* The solver run of one phase on the prepared x0 and nUnk: offsets from 1e-5, tolerance 1e-6;
 * returns the solver's result. */
int  CarEquil_Solve(void (*func)(const double*, double*, void*));

#endif
