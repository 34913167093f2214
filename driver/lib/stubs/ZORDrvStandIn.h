/*
 * Test access to the stand-ins of the learning code: call counters and optional hooks that run
 * inside a stand-in. The longitudinal controller step counts its calls in nLong and runs LongHook
 * before its starting logic, so the step tests can raise the error index from inside a step.
 * Deleted with the last stand-in.
 */
#ifndef KS_DRIVER_LIB_STUBS_ZORDRVSTANDIN_H
#define KS_DRIVER_LIB_STUBS_ZORDRVSTANDIN_H

struct tZORDrvInst;

struct tZORDrvStandIn {
    int nLong, nTrf, nLearnLod;
    void (*LongHook)(tZORDrvInst* inst);
};
extern tZORDrvStandIn ZORDrvStandIn;

#endif
