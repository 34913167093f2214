/*
 * Stands in for the course code of the driver control until it is built: the course points are
 * the imported ones, the other point values 0; a flat course, whose slope correction changes
 * nothing. The course generation writes straight x(s), y(s) tables of the points into the pending
 * slots.
 */
#include "driver/lib/ZORDrvCourse.h"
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

void ZORDrv_SlopeCorr(tZORDrvInst*, double, double, int*, double*)
{
}

int ZORDrv_SDCInit(tZORDrvInst* inst)
{
    ++ZORDrvStandIn.nSDCInit;
    inst->GenSDC_StartIdx = 0;
    if (ZORDrvStandIn.NoResult || inst->SDC.n < 2)
        return 0;
    ZORDrv_SplineDelete(inst->SplXWork);
    ZORDrv_SplineDelete(inst->SplYWork);
    inst->SplXWork = ZORDrvStandIn_Spline(inst->SDC.n, inst->SDC.s, inst->SDC.x);
    inst->SplYWork = ZORDrvStandIn_Spline(inst->SDC.n, inst->SDC.s, inst->SDC.y);
    return 0;
}

int ZORDrv_SDCGet(tZORDrvInst* inst, int i, double* s, double* x, double* y, double* z, double* dz,
                  double* ddz, double* curv, double* weight, double* wl, double* wr, double* lx,
                  double* ly, double* cx, double* cy, double* rx, double* ry)
{
    double* zero[] = {z, dz, ddz, curv, weight, wl, wr, lx, ly, cx, cy, rx, ry};
    for (double* p : zero)
        if (p)
            *p = 0;
    if (i < 0 || i >= inst->SDC.n) {
        *s = *x = *y = 0;
        return -1;
    }
    *s = inst->SDC.s[i];
    *x = inst->SDC.x[i];
    *y = inst->SDC.y[i];
    return 0;
}

int ZORDrv_SDCGetNPoints(tZORDrvInst* inst)
{
    return inst->SDC.n;
}

int ZORDrv_SDCGetPos(tZORDrvInst*, double, double* x, double* y, double* dir, int* idx)
{
    *x = *y = *dir = 0;
    *idx = 0;
    return 0;
}

void ZORDrv_GenSDCCurve(tZORDrvInst*)
{
}

void ZORDrv_GenSDCStraight(tZORDrvInst*)
{
}
