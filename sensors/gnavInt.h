/*
 * Private state of the satellite navigation sensor, shared by its three source files.
 */
#ifndef KS_SENSORS_GNAVINT_H
#define KS_SENSORS_GNAVINT_H

#include "numerics/NumUtil.h"
#include "sensors/GNavSensor.h"

struct tGNavSlot {
    double         EphState, IonoState, TropoState;   /* m, error-process states */
    tGNavEphemeris Eph;
};

struct tGNavSensorPriv {
    int32_t ShowDDict;
    int32_t UpdCount;
    int32_t CyclesPerUpd;
    int32_t OffsetCount;
    int32_t nCycleOffset;
    int32_t RcvClkErrOn, CommonModeOn, IonoModelOn, TropoModelOn, RcvNoiseOn;
    double  EphErrStd, EphErrCorrTime;      /* m, s */
    double  IonoErrStd, IonoErrCorrTime;
    double  TropoErrStd, TropoErrCorrTime;
    double  Alpha[4], Beta[4];
    double  RcvClkStd, RcvClkCorrTime;      /* m, s */
    double  NoiseStdPsr;                    /* m */
    double  NoiseStdRr;                     /* m/s */
    double  ClockState;                     /* m */
    tGNavSlot Slot[GNAV_NSAT + 1];          /* indexed by PRN */
    tRand   Rng;                            /* deviates; seeded from the test run */
    int32_t HaveFix;                        /* an earlier update gave ECEF a position */
};

/* Kepler's equation from the broadcast start value; |E(k+1) - E(k)| <= tol, at most 22 iterates. */
double GNav_Kepler(double M, double e, double tol);

#endif
