/*
 * Test access to the stand-ins of the control and learning code: call counters and optional
 * hooks that run inside a stand-in (so a test can raise the error index from the longitudinal
 * controller, for example). Deleted with the last stand-in.
 */
#ifndef KS_DRIVER_LIB_STUBS_ZORDRVSTANDIN_H
#define KS_DRIVER_LIB_STUBS_ZORDRVSTANDIN_H

struct tZORDrvInst;

struct tZORDrvStandIn {
    int nLong, nTrf, nLearnLat, nLearnLod;
    void (*LatHook)(tZORDrvInst* inst);
    void (*LongHook)(tZORDrvInst* inst);
};
extern tZORDrvStandIn ZORDrvStandIn;

#endif
