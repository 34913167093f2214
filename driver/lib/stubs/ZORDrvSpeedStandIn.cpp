/*
 * Stands in for the speed profile until it is built: a constant profile at the start speed,
 * written as a two-point table into the pending slot; lookups give 0.
 */
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/stubs/ZORDrvStandIn.h"

tZORDrvStandIn ZORDrvStandIn;

/* A piecewise-linear spline record (freed with ZORDrv_SplineDelete like every spline). */
tZORDrvSpline* ZORDrvStandIn_Spline(int n, const float* x, const float* y)
{
    if (n < 2)
        return nullptr;
    tZORDrvSpline* sp = ZORDrv_SplineAlloc(n);
    if (sp == nullptr)
        return nullptr;
    sp->x = static_cast<float*>(ZORDrv_malloc(n * (int)sizeof(float)));
    if (sp->x == nullptr) {
        ZORDrv_SplineDelete(sp);
        return nullptr;
    }
    sp->x0 = x[0];
    for (int i = 0; i < n; ++i) {
        sp->x[i] = x[i];
        sp->a[i] = y[i];
        sp->b[i] = i + 1 < n && x[i + 1] != x[i] ? (float)(((double)y[i + 1] - y[i]) / ((double)x[i + 1] - x[i])) : 0.0f;
    }
    return sp;
}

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
