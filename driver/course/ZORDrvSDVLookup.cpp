/*
 * Lookups of the speed profile (see ZORDrvSDV.h), the learning task's speed that replaces the
 * profile during a learning run, the task's step spline and the racing lap.
 *
 * Profile spline: per knot i the cubic a + b t + c t^2 + d t^3, t = s - s_i, valid from s_i on
 * (the first cubic continues before the first knot). The knots are the course's s, or the
 * spline's own. After a course rebuild the active profile may still be the one built on the old
 * course until the new profile is taken over; the interval then stays inside the spline.
 */
#include "driver/course/sdvInt.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zordrv_sdv {
namespace {

constexpr double kPi = 3.141592653589793;

struct Where {
    int i = 0;       /* interval */
    int n = 0;       /* knots */
    double t = 0;    /* s - knot i */
    bool beyond = false;
};

double clampS(tZORDrvInst* inst, double s, int mode)
{
    if (mode == 2)
        return s;
    const int on = std::atomic_ref<int32_t>(inst->Lod.sClampOn).load(std::memory_order_relaxed);
    return on == 1 && s <= inst->Lod.sClamp ? inst->Lod.sClamp : s;
}

Where locate(const tZORDrvInst* inst, const tZORDrvSpline* P, double s, int* hint)
{
    Where w;
    const tZORDrvSDC& C = inst->SDC;
    const float* kn = P->x != nullptr ? P->x : C.s;
    w.n = P->x != nullptr ? P->n : std::min(C.n, P->n);
    if (w.n < 1 || kn == nullptr) {
        w.n = 0;
        return w;
    }
    if (P->x == nullptr && C.Equidist)
        w.i = std::clamp((int)((s - C.sStart) * C.InvDs), 0, w.n - 1);
    else
        w.i = ZORDrv_BSearchHint(kn, w.n, *hint, (float)s);
    *hint = w.i;
    w.t = s - kn[w.i];
    w.beyond = (float)s > kn[w.n - 1];
    return w;
}

double cubic(const tZORDrvSpline* P, int i, double t)
{
    return ((P->d[i] * t + P->c[i]) * t + P->b[i]) * t + P->a[i];
}

int phaseFlag(bool b)
{
    return b ? 1 : 0;
}

}  // namespace

namespace {

/* The speed at a located s (w.n > 0). */
double velAt(tZORDrvInst* inst, const tZORDrvSpline* P, const Where& w, double s, int mode)
{
    double v;
    if (w.i < w.n - 1) {
        v = cubic(P, w.i, w.t);
    } else {
        v = P->a[w.n - 1];
        /* Only strictly beyond the last knot: the fit evaluates the last point itself, and a
         * rebuild during the run must not end the drive there. */
        if (w.beyond && inst->IdentifyEndofCourse && inst->ErrState == 0 && inst->Time > 0.01) {
            ZORDrv_Log(102, "End of road identified (s=%.3fm)", s);
            ZORDrv_Log(10, "\tsimulation time = %.3f s", inst->Time);
            ZORDrv_Log(10, "Function: ZORDrv_SDVGetVel");
            inst->ErrState = 102;
        }
    }
    if (mode == 1)
        v *= 1 + inst->Lod.vFacSDV;
    return std::max(v, 0.2);
}

/* The acceleration at a located s (w.n > 0). */
double axAt(const tZORDrvInst* inst, const tZORDrvSpline* P, const Where& w, int mode)
{
    if (w.i >= w.n - 1)
        return 0;
    const double v = cubic(P, w.i, w.t);
    if (v < 0)
        return 0;
    const float d3 = 3.0f * P->d[w.i], c2 = 2.0f * P->c[w.i];
    double a = v * ((d3 * w.t + c2) * w.t + P->b[w.i]);
    if (mode == 1)
        a *= 1 + inst->Lod.vFacSDV;
    return a;
}

/* Whether locating s again from the hint w left would find w itself: computed intervals do not
 * depend on the hint, and a searched one is kept when s lies inside it. */
bool locatesAgain(const tZORDrvInst* inst, const tZORDrvSpline* P, const Where& w, double s)
{
    if (P->x == nullptr && inst->SDC.Equidist)
        return true;
    const float* kn = P->x != nullptr ? P->x : inst->SDC.s;
    const float f = (float)s;
    return w.i >= 0 && w.i < w.n - 2 && kn[w.i] <= f && f < kn[w.i + 1];
}

} // namespace

double vel(tZORDrvInst* inst, const tZORDrvSpline* P, double s, int* hint, int mode)
{
    s = clampS(inst, s, mode);
    if (P == nullptr)
        return 0.2;
    const Where w = locate(inst, P, s, hint);
    if (w.n == 0)
        return 0.2;
    return velAt(inst, P, w, s, mode);
}

double ax(tZORDrvInst* inst, const tZORDrvSpline* P, double s, int* hint, int mode)
{
    s = clampS(inst, s, mode);
    if (P == nullptr)
        return 0;
    const Where w = locate(inst, P, s, hint);
    if (w.n == 0)
        return 0;
    return axAt(inst, P, w, mode);
}

void velAx(tZORDrvInst* inst, const tZORDrvSpline* P, double s, int* hint, int mode, double* v, double* a)
{
    s = clampS(inst, s, mode);
    if (P == nullptr) {
        *v = 0.2;
        *a = 0;
        return;
    }
    Where w = locate(inst, P, s, hint);
    if (w.n == 0) {
        *v = 0.2;
        *a = 0;
        return;
    }
    *v = velAt(inst, P, w, s, mode);
    /* the acceleration's own look-up would start from the hint the speed's left */
    if (!locatesAgain(inst, P, w, s))
        w = locate(inst, P, s, hint);
    *a = w.n == 0 ? 0 : axAt(inst, P, w, mode);
}

double taskVel(tZORDrvInst* inst, double s)
{
    tZORDrvLearn& Lb = inst->LearnBlk;
    tZORDrvLearnTask& T = Lb.Task;
    double v = 0;
    switch (T.Kind) {
    case 1: {
        const double x = T.Len != 0 ? (s - T.s0) / T.Len : 0;
        const double k = std::trunc(std::clamp(x, -1e9, 1e9));
        const double f = x - k;
        v = T.vStart + T.dv * (k + 0.5 * (1 - std::cos(kPi * f)));
        Lb.SubPhase = phaseFlag(f > 0.99);
        break;
    }
    case 2:
        v = T.vStart;
        if (Lb.SubPhase == 0 && s > T.sEnd)
            Lb.SubPhase = 1;
        break;
    case 3:
        if (s < T.s1)
            v = T.vStart;
        else if (s < T.s2)
            v = T.vStart + T.dv * 0.5 * (1 - std::cos(kPi * (s - T.s1) / T.Len));
        else
            v = T.vStart + T.dv;
        Lb.SubPhase = s < T.s2 ? 0 : phaseFlag(s >= T.sEnd);
        break;
    case 4:
        v = charAt(T.SpSDV, s);
        if (Lb.SubPhase == 0 && s > T.sEnd)
            Lb.SubPhase = 1;
        break;
    default: break;
    }
    if (s <= inst->sLearn + 1e-6)
        T.vAtVehicle = v;
    return v;
}

double taskAx(tZORDrvInst* inst, double s)
{
    tZORDrvLearn& Lb = inst->LearnBlk;
    const tZORDrvLearnTask& T = Lb.Task;
    const double gain = T.Len != 0 ? T.dv * 0.5 * kPi / T.Len : 0;
    switch (T.Kind) {
    case 1: {
        const double x = T.Len != 0 ? (s - T.s0) / T.Len : 0;
        const double f = x - std::trunc(std::clamp(x, -1e9, 1e9));
        Lb.SubPhase = phaseFlag(f > 0.99);
        return std::sin(kPi * f) * gain * inst->vAbs;
    }
    case 3:
        Lb.SubPhase = s < T.s2 ? 0 : phaseFlag(s >= T.sEnd);
        if (s >= T.s1 && s < T.s2)
            return std::sin(kPi * (s - T.s1) / T.Len) * gain * inst->vAbs;
        return 0;
    case 4: {
        double dy = 0;
        charAt(T.SpSDV, s, &dy);
        if (Lb.SubPhase == 0 && s > T.sEnd)
            Lb.SubPhase = 1;
        return dy * inst->vAbs;
    }
    default: return 0;
    }
}

} // namespace zordrv_sdv

using namespace zordrv_sdv;

double ZORDrv_SDVGetVel(tZORDrvInst* inst, double s, int* hint, int mode)
{
    if (learning(inst))
        return taskVel(inst, s);
    return vel(inst, mode == 2 ? inst->SDV.SpNew : inst->SDV.Sp, s, hint, mode);
}

double ZORDrv_SDVGetAx(tZORDrvInst* inst, double s, int* hint, int mode)
{
    if (learning(inst))
        return taskAx(inst, s);
    return ax(inst, mode == 2 ? inst->SDV.SpNew : inst->SDV.Sp, s, hint, mode);
}

void ZORDrv_SDVGetVelAx(tZORDrvInst* inst, double s, int* hint, int mode, double* v, double* a)
{
    if (learning(inst)) {
        *v = taskVel(inst, s);
        *a = taskAx(inst, s);
        return;
    }
    velAx(inst, mode == 2 ? inst->SDV.SpNew : inst->SDV.Sp, s, hint, mode, v, a);
}

int ZORDrv_SDVGet(tZORDrvInst* inst, double s, double* v, double* a)
{
    std::atomic_ref<int32_t>(inst->Lod.sClampOn).store(0, std::memory_order_relaxed);
    *v = ZORDrv_SDVGetVel(inst, s, &inst->SDV.HintV, 0);
    *a = ZORDrv_SDVGetAx(inst, s, &inst->SDV.HintAx, 0);
    return 0;
}

int ZORDrv_AnaFGenSpSDV(tZORDrvInst* inst)
{
    tZORDrvLearnTask& T = inst->LearnBlk.Task;
    float s[21], v[21];
    for (int k = 0; k < 10; ++k) {
        s[k] = (float)(T.s0 + k * (T.s1 - T.s0) / 10);
        v[k] = (float)T.vStart;
    }
    /* the steepest part early when speeding up, late when slowing down */
    const float q = T.dv >= 0 ? 0.33f : 0.66f;
    s[10] = (float)(T.s1 + (T.s2 - T.s1) * q);
    v[10] = (float)(T.vStart + 0.5 * T.dv);
    for (int k = 1; k <= 10; ++k) {
        s[10 + k] = (float)(T.s2 + k * (T.sEnd - T.s2) / 10);
        v[10 + k] = (float)(T.vStart + T.dv);
    }
    ZORDrv_SplineDelete(T.SpSDVNew);
    T.SpSDVNew = ZORDrv_ApproxSplineNew(21, s, v, 0);
    if (T.SpSDVNew != nullptr)
        return 0;
    ZORDrv_Log(300, "Can't generate SpSDV.");
    ZORDrv_Log(10, "Function: ZORDrv_Eval");
    ZORDrv_ErrRaise(inst, 300);
    return -1;
}

int ZORDrv_SDVDriveNewLap(tZORDrvInst* inst)
{
    tZORDrvSDV& V = inst->SDV;
    ++V.LapCount;
    if (inst->Long.Active == 0)
        return 0;
    ZORDrv_SDVInit(inst, V.vStartGen);
    const auto& ln = inst->Learn;
    if ((ln.KnowlFlag < 2 || ln.KnowlFlag == 3) && (ln.ControllerDyn || ln.VehicleLimits || ln.MaxSpeed)) {
        ZORDrv_StoreSpAero(inst, 2);
        ZORDrv_ParamNotify(inst);
    }
    /* the lap time is the lateral controller's, taken at the lap change that started this job */
    ZORDrv_Log(100, "racing driver (t = %.3f[s]): internal laptime for lap %d = %.3f[s] (X/Y/s = %.3f/%.3f/%.3f [m]).\n",
               inst->Time, V.LapCount, inst->Lad.tLap, inst->xVhcl, inst->yVhcl, inst->sRoad);
    ZORDrv_ErrRaise(inst, 100);
    return 0;
}
