/*
 * Stands in for the speed profile until it is built: a constant profile at the start speed,
 * written as a two-point table into the pending slot; lookups give 0.
 */
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/stubs/ZORDrvStandIn.h"

static void pendingProfile(tZORDrvInst* inst, tZORDrvSpline** slot, double v0)
{
    if (ZORDrvStandIn.NoResult)
        return;
    const float s[2] = {0.0f, (float)(inst->SDC.sMax > 1 ? inst->SDC.sMax : 1.0)};
    const float v[2] = {(float)v0, (float)v0};
    ZORDrv_SplineDelete(*slot);
    *slot = ZORDrvStandIn_Spline(2, s, v);
}

int ZORDrv_SDVInit(tZORDrvInst* inst, double v0)
{
    ++ZORDrvStandIn.nSDVInit;
    pendingProfile(inst, &inst->SpNew, v0);
    return 0;
}

int ZORDrv_SDVGet(tZORDrvInst*, double, double* v, double* a)
{
    *v = *a = 0;
    return 0;
}

double ZORDrv_SDVGetVel(tZORDrvInst*, double, int*, int)
{
    return 0;
}

int ZORDrv_AnaFGenSpSDV(tZORDrvInst* inst)
{
    pendingProfile(inst, &inst->TaskSpSDVNew, 0);
    return 0;
}

int ZORDrv_SDVDriveNewLap(tZORDrvInst* inst)
{
    pendingProfile(inst, &inst->SpNew, inst->Start.v);
    return 0;
}

int ZORDrv_SDVWrite(tZORDrvInst*)
{
    return 0;
}
