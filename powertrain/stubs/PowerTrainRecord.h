/*
 * Stand-in for the powertrain's public record until the powertrain frame declares it: the
 * values the vehicle's status report reads. Zero while no powertrain runs.
 *
 * Threads: written by the powertrain in the main thread (and its New in the start thread while
 * no cycle runs); read by the vehicle's reports in the same threads. No locks.
 */
#ifndef KS_POWERTRAIN_STUBS_POWERTRAINRECORD_H
#define KS_POWERTRAIN_STUBS_POWERTRAINRECORD_H

#include <cstdint>

enum { PT_NWHEELS = 8 };

/* A rotating shaft end. */
struct tPTShaft {
    double rot;     /* rad */
    double rotv;    /* rad/s */
    double Trq;     /* Nm */
};

struct tPowerTrainRec {
    tPTShaft Engine;
    tPTShaft ClutchIn, ClutchOut;
    tPTShaft GearBoxIn, GearBoxOut;
    int32_t  GearNo;                    /* negative reverse, 0 neutral */
    double   iGear;                     /* ratio of the engaged gear */
    struct {
        double Trq_DL2W;                /* Nm, drive line to wheel */
        double rot;                     /* rad */
        double rotv;                    /* rad/s */
    } Wheel[PT_NWHEELS];                /* FL, FR, RL, RR, RL2, RR2, FL2, FR2 */
};

extern tPowerTrainRec PowerTrain;

#endif
