/*
 * Test access to the stand-ins of the control and learning code: call counters and optional
 * hooks that run inside a stand-in (so a test can raise the error index from the lateral
 * controller, for example). Deleted with the last stand-in.
 */
#ifndef KS_DRIVER_LIB_STUBS_ZORDRVSTANDIN_H
#define KS_DRIVER_LIB_STUBS_ZORDRVSTANDIN_H

struct tZORDrvInst;
struct tZORDrvSpline;

struct tZORDrvStandIn {
    int nLat, nLong, nTrf, nLearnLat, nLearnLod, nSDVInit;
    int NoResult;                       /* the work stand-ins leave their pending slots empty */
    void (*LatHook)(tZORDrvInst* inst);
    void (*LongHook)(tZORDrvInst* inst);
};
extern tZORDrvStandIn ZORDrvStandIn;

tZORDrvSpline* ZORDrvStandIn_Spline(int n, const float* x, const float* y);

#endif
