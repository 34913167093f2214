/*
 * Lookups along the driver's course (see ZORDrvSDC.h): position with the left normal, angle,
 * curvature, the s of a point beside the course, the full record of one point, and the 3-D
 * corrections of the height and lateral-inclination profiles; the position prediction.
 *
 * Spline record: per point i the cubic a + b t + c t^2 + d t^3, t = s - s_i, valid from s_i on;
 * the last point's cubic continues beyond the course. Coefficients are floats, evaluation is in
 * double. A lookup on a record whose splines have fewer sets than points (a rebuild in place has
 * changed the points but not yet the current splines) stays inside the splines.
 */
#include "driver/course/sdcInt.h"

#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"
#include "numerics/DetMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>

namespace zordrv_sdc {
namespace {

constexpr double kG = 9.81;   /* m/s^2 */

/* The lane-shift fields are shared with the GenSDC job, which looks up positions too. */
template <class T> T loadRelaxed(T& v)
{
    return std::atomic_ref<T>(v).load(std::memory_order_relaxed);
}
template <class T> void storeRelaxed(T& v, T value)
{
    std::atomic_ref<T>(v).store(value, std::memory_order_relaxed);
}

void splines(tZORDrvInst* inst, int variant, const tZORDrvSpline*& sx, const tZORDrvSpline*& sy)
{
    sx = variant == 2 ? inst->SplXWork : inst->SplX;
    sy = variant == 2 ? inst->SplYWork : inst->SplY;
}

/* Interval of s: computed for equidistant points, else searched from the hint. Inline in the
 * look-ups, whose hint most often holds. */
inline int interval(const tZORDrvSDC& c, double s, int hint, bool* searched)
{
    int i;
    if (c.Equidist) {
        i = (int)((s - c.sStart) * c.InvDs);
        *searched = false;
    } else {
        i = ZORDrv_BSearchHint(c.s, c.n, hint, (float)s);
        *searched = true;
    }
    return std::clamp(i, 0, std::max(0, c.n - 1));
}

/* The interval usable in both splines. */
int limitTo(int i, const tZORDrvSpline* sx, const tZORDrvSpline* sy)
{
    const int n = std::min(sx->n, sy->n);
    return std::clamp(i, 0, n - 1);
}

struct Eval {
    double x = 0, y = 0, dx = 0, dy = 0, ddx = 0, ddy = 0;
};

/* Inlined into each look-up, so that the terms it does not read (most want only the slope) are
 * not computed. */
inline Eval evalAt(const tZORDrvSpline* sx, const tZORDrvSpline* sy, int i, double t)
{
    Eval e;
    e.x = ((sx->d[i] * t + sx->c[i]) * t + sx->b[i]) * t + sx->a[i];
    e.y = ((sy->d[i] * t + sy->c[i]) * t + sy->b[i]) * t + sy->a[i];
    e.dx = sx->b[i] + 2.0 * sx->c[i] * t + 3.0 * sx->d[i] * t * t;
    e.dy = sy->b[i] + 2.0 * sy->c[i] * t + 3.0 * sy->d[i] * t * t;
    e.ddx = 2.0 * sx->c[i] + 6.0 * sx->d[i] * t;
    e.ddy = 2.0 * sy->c[i] + 6.0 * sy->d[i] * t;
    return e;
}

void normalOf(double dx, double dy, double* nx, double* ny)
{
    const double L = std::max(1e-10, std::sqrt(dx * dx + dy * dy));
    *nx = -dy / L;
    *ny = dx / L;
}

double curvOf(const Eval& e)
{
    const double v = std::sqrt(e.dx * e.dx + e.dy * e.dy);
    if (v <= 1e-20)
        return 0;
    return (e.dx * e.ddy - e.dy * e.ddx) / (v * v * v);
}

/* A lookup's report: the message, the time line where asked, its function line. */
void lookupReport(tZORDrvInst* inst, int level, bool timeLine, const char* func, bool raise, const char* fmt, ...)
    __attribute__((format(printf, 6, 7)));
void lookupReport(tZORDrvInst* inst, int level, bool timeLine, const char* func, bool raise, const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ZORDrv_Log(level, "%s", buf);
    if (timeLine)
        ZORDrv_Log(10, "\tsimulation time = %.3f s", inst->Time);
    ZORDrv_Log(10, "Function: %s", func);
    if (raise)
        ZORDrv_ErrRaise(inst, level);
}

/* ControlMode 2: the host's road at s fills CbReq. */
void askHost(tZORDrvInst* inst, double s, const char* func)
{
    tZORDrvCbReq& r = inst->CbReq;
    r.s = s;
    r.sRel = s - inst->sRoad;
    int rv = 0;
    if (inst->CbRoadEval != nullptr)
        rv = inst->CbRoadEval(inst->CbUserData, &r);
    else
        r.x = r.y = r.dx = r.dy = r.Curv = 0;
    if (inst->IdentifyEndofCourse && rv > 0)
        lookupReport(inst, 102, true, func, true, "End of road identified (s=%.3fm)", s);
}

/* The offset of traffic's lane shift along the normal; writes the shared lane-shift results.
 * Inline in both forms of the position look-up. */
inline double laneOffset(tZORDrvInst* inst)
{
    storeRelaxed(inst->LatOffsLanes, 0.0);
    const double L = loadRelaxed(inst->LaneWidth);
    const int32_t ovt = loadRelaxed(inst->OvtState);
    double c, d;
    if (ovt == 2) {
        storeRelaxed(inst->LatShift, 0.0);
        c = 0;
        d = L;
    } else if (ovt == 12) {
        storeRelaxed(inst->LatShiftTrg, L);
        storeRelaxed(inst->LatShift, L);
        c = L;
        d = 0;
    } else {
        c = loadRelaxed(inst->LatShift);
        d = ovt < 3 || ovt == 4 ? 0 : L;
    }
    const double lanes = loadRelaxed(inst->nLaneShift) * L + d;
    storeRelaxed(inst->LatOffsLanes, lanes);
    return (lanes + c) * loadRelaxed(inst->LatShiftSide) + loadRelaxed(inst->SDCOffset);
}

/* Height-profile gradient g, q = sqrt(1 + g^2) and the vertical radius R (> 0 crest). */
void vertical(tZORDrvInst* inst, double s, int* hint, double* g, double* q, double* R)
{
    const tZORDrvSList& z = inst->SDC.ZPos;
    double z0, k;
    ZORDrv_GetDevof3Points(inst, z.s, z.v, z.n, hint, s, &z0, g, &k);
    *q = std::sqrt(1 + *g * *g);
    const double kv = k / (*q * *q * *q);
    if (std::fabs(kv) <= 1e-4)
        *R = 1e10;
    else if (std::fabs(kv) <= 1)
        *R = -1 / kv;
    else
        *R = kv > 0 ? -1.0 : 1.0;
}

double latIncValue(const tZORDrvSList& l, double s)
{
    if (l.n < 1)
        return 0;
    const int i = ZORDrv_BSearch(l.s, l.n, (float)s);
    if (i == l.n - 1)
        return l.v[i];
    if (i == 0 && s < l.s[0])
        /* A profile starting at s = 0 has no ramp before it: its first value holds there. */
        return l.s[0] != 0 ? l.v[0] * s / l.s[0] : l.v[0];
    const double ds = (double)l.s[i + 1] - l.s[i];
    return ds != 0 ? l.v[i] + (s - l.s[i]) * ((double)l.v[i + 1] - l.v[i]) / ds : l.v[i];
}

/* The effective angle: an inclination towards the inside of the curve helps. */
double effectiveAngle(tZORDrvInst* inst, double s, double dir)
{
    const double phi = std::atan(latIncValue(inst->SDC.LatInc, s));
    const double c = inst->Long.Road3DRedCoef;
    return dir * phi <= 0 ? std::fabs(phi) * (1 - c) : -std::fabs(phi) * (1 + c);
}

} // namespace

namespace {

/* pos, and where tan is given in control mode 0, the tangent of its own evaluation: (0, 0)
 * without splines, as ZORDrv_SDCGetTangent(s, *hint) gives it after the look-up. */
inline int posWith(tZORDrvInst* inst, const tZORDrvSDC& c, double s, int* hint, double* x,
                   double* y, double* nx, double* ny, int variant, double* tan)
{
    const tZORDrvSpline *sx, *sy;
    splines(inst, variant, sx, sy);
    const bool haveSplines = sx != nullptr && sy != nullptr && c.n > 0;
    double dx = 0, dy = 0;
    const int mode = inst->Lad.ControlMode;
    if (mode == 2) {
        askHost(inst, s, "ZORDrv_SDCGetPos");
        *x = inst->CbReq.x;
        *y = inst->CbReq.y;
        dx = inst->CbReq.dx;
        dy = inst->CbReq.dy;
        *hint = 0;
    } else if (mode == 1) {
        lookupReport(inst, 400, true, "ZORDrv_SDCGetPos", false, "Lateral acceleration controlled, program bug");
        *x = *y = 0;
        *hint = 0;
        if (haveSplines) {
            dx = sx->b[0];
            dy = sy->b[0];
        }
    } else {
        if (inst->IdentifyEndofCourse && s > c.sMax)
            lookupReport(inst, 102, true, "ZORDrv_SDCGetPos", true, "End of road identified (s=%.3fm, roadlen=%.3fm)", s,
                         c.sMax);
        if (inst->MoveDir == -1 && inst->vAbs > 0.5 && inst->Time > 0.1 && s + 0.5 < c.sStart
            && (inst->LapDriving == 0 || (inst->LapDriving == 1 && s < c.sLapBeginFirst - 1)))
            lookupReport(inst, 102, true, "ZORDrv_SDCGetPos", true,
                         "Begin of road identified (s=%.3fm, roadstart=%.3fm (for lap driving: %.3fm))", s, c.sStart,
                         c.sLapBeginFirst);
        if (haveSplines) {
            bool searched;
            const int i = limitTo(interval(c, s, *hint, &searched), sx, sy);
            const Eval e = evalAt(sx, sy, i, s - c.s[i]);
            *x = e.x;
            *y = e.y;
            dx = e.dx;
            dy = e.dy;
            *hint = i;
        } else {
            *x = *y = 0;
        }
        if (tan) {
            tan[0] = dx;
            tan[1] = dy;
        }
    }
    normalOf(dx, dy, nx, ny);
    const double o = laneOffset(inst);
    if (std::fabs(o) > 0.001) {
        *x += *nx * o;
        *y += *ny * o;
    }
    return 0;
}

} // namespace

int pos(tZORDrvInst* inst, const tZORDrvSDC& c, double s, int* hint, double* x, double* y, double* nx,
        double* ny, int variant)
{
    return posWith(inst, c, s, hint, x, y, nx, ny, variant, nullptr);
}

namespace {

/* curv's own course past its checks of the count and the control mode. Inline in both forms. */
inline double curvOwn(const tZORDrvSDC& c, const tZORDrvSpline* sx, const tZORDrvSpline* sy,
                      int* hint, double s)
{
    if (s > c.sMax)
        return 0;
    if (sx == nullptr || sy == nullptr)
        return 0;
    bool searched;
    const int i = limitTo(interval(c, s, *hint, &searched), sx, sy);
    if (searched)
        *hint = i;
    return curvOf(evalAt(sx, sy, i, s - c.s[i]));
}

} // namespace

double curv(tZORDrvInst* inst, const tZORDrvSDC& c, int* hint, double s, int variant)
{
    if (c.n == 0)
        return 0;
    if (inst->Lad.ControlMode == 2) {
        askHost(inst, s, "ZORDrv_SDCGetCurv");
        *hint = 0;
        return inst->CbReq.Curv;
    }
    const tZORDrvSpline *sx, *sy;
    splines(inst, variant, sx, sy);
    return curvOwn(c, sx, sy, hint, s);
}

void normalAt(tZORDrvInst* inst, const tZORDrvSDC& c, double s, int* hint, int variant, double* nx, double* ny)
{
    const tZORDrvSpline *sx, *sy;
    splines(inst, variant, sx, sy);
    double dx = 0, dy = 0;
    if (sx != nullptr && sy != nullptr && c.n > 0) {
        bool searched;
        const int i = limitTo(interval(c, s, *hint, &searched), sx, sy);
        *hint = i;
        const Eval e = evalAt(sx, sy, i, s - c.s[i]);
        dx = e.dx;
        dy = e.dy;
    }
    normalOf(dx, dy, nx, ny);
}

} // namespace zordrv_sdc

using namespace zordrv_sdc;

int ZORDrv_SDCGetPos(tZORDrvInst* inst, double s, int* hint, double* x, double* y, double* nx, double* ny,
                     int variant)
{
    return pos(inst, inst->SDC, s, hint, x, y, nx, ny, variant);
}

int ZORDrv_SDCGetPosTangent(tZORDrvInst* inst, double s, int* hint, double* x, double* y, double* nx, double* ny,
                            int variant, double* dx, double* dy)
{
    if (inst->Lad.ControlMode != 0) {
        pos(inst, inst->SDC, s, hint, x, y, nx, ny, variant);
        ZORDrv_SDCGetTangent(inst, s, *hint, variant, dx, dy);
        return 0;
    }
    /* Mode 0: the tangent's interval, limited as ZORDrv_SDCGetTangent limits it, is the one
     * the position was evaluated in, and no look-up reads anything the position writes. */
    double tan[2];
    posWith(inst, inst->SDC, s, hint, x, y, nx, ny, variant, tan);
    *dx = tan[0];
    *dy = tan[1];
    return 0;
}

/* The form the API's target lookup uses: the direction as the course angle. */
int ZORDrv_SDCGetPos(tZORDrvInst* inst, double s, double* x, double* y, double* dir, int* idx)
{
    double nx, ny;
    pos(inst, inst->SDC, s, idx, x, y, &nx, &ny, 1);
    *dir = std::atan2(-nx, ny);
    return 0;
}

void ZORDrv_SDCGetTangent(tZORDrvInst* inst, double s, int i, int variant, double* dx, double* dy)
{
    if (inst->Lad.ControlMode == 2) {
        askHost(inst, s, "ZORDrv_SDCGetAng");
        *dx = inst->CbReq.dx;
        *dy = inst->CbReq.dy;
        return;
    }
    const tZORDrvSDC& c = inst->SDC;
    const tZORDrvSpline *sx, *sy;
    splines(inst, variant, sx, sy);
    /* Without a course the angle is 0: atan2(+0, +0) is +0. */
    *dx = *dy = 0;
    if (sx == nullptr || sy == nullptr || c.n == 0)
        return;
    i = limitTo(std::min(i, c.n - 1), sx, sy);
    const Eval e = evalAt(sx, sy, i, s - c.s[i]);
    *dx = e.dx;
    *dy = e.dy;
}

double ZORDrv_SDCGetAng(tZORDrvInst* inst, double s, int i, int variant)
{
    double dx, dy;
    ZORDrv_SDCGetTangent(inst, s, i, variant, &dx, &dy);
    return std::atan2(dy, dx);
}

double ZORDrv_SDCGetCurv(tZORDrvInst* inst, int* hint, double s, int variant)
{
    return curv(inst, inst->SDC, hint, s, variant);
}

/* No look-up reads what another writes but its own hint: the checks and the splines are shared. */
void ZORDrv_SDCGetCurv3(tZORDrvInst* inst, int* hints, const double* s, double* k, int variant)
{
    const tZORDrvSDC& c = inst->SDC;
    if (c.n == 0 || inst->Lad.ControlMode == 2) {
        for (int j = 0; j < 3; j++)
            k[j] = curv(inst, c, &hints[j], s[j], variant);
        return;
    }
    const tZORDrvSpline *sx, *sy;
    splines(inst, variant, sx, sy);
    k[0] = curvOwn(c, sx, sy, &hints[0], s[0]);
    k[1] = curvOwn(c, sx, sy, &hints[1], s[1]);
    k[2] = curvOwn(c, sx, sy, &hints[2], s[2]);
}

namespace {

/* P against the course tangent (tx, ty) at C, course point s0; the end of the course clamps. */
void projectOnTangent(tZORDrvInst* inst, double xP, double yP, double s0, double xC, double yC, double tx,
                      double ty, double* s, double* ds, double* t)
{
    const tZORDrvSDC& c = inst->SDC;
    *ds = (xP - xC) * tx + (yP - yC) * ty;
    *t = tx * (yP - yC) - ty * (xP - xC);
    *s = s0 + *ds;
    if (inst->IdentifyEndofCourse && inst->Lad.ControlMode == 0 && *s > c.sMax) {
        /* Reported once while the end is the standing report. */
        if (inst->ErrState != 102) {
            ZORDrv_Log(102, "End of road identified (t=%.3f, s=%.3fm, roadlen=%.3fm) (2)", inst->Time, *s, c.sMax);
            ZORDrv_Log(10, "Function: ZORDrv_SDCGetS");
            ZORDrv_ErrRaise(inst, 102);
        }
        *s = c.sMax;
    }
}

} // namespace

void ZORDrv_SDCGetS(tZORDrvInst* inst, double xP, double yP, double s0, double xC, double yC, int hint, double* s,
                    double* ds, double* t, int variant)
{
    const tZORDrvSDC& c = inst->SDC;
    double dx = 0, dy = 0;
    if (inst->Lad.ControlMode == 2) {
        askHost(inst, s0, "ZORDrv_SDCGetS");
        dx = inst->CbReq.dx;
        dy = inst->CbReq.dy;
    } else {
        const tZORDrvSpline *sx, *sy;
        splines(inst, variant, sx, sy);
        if (sx != nullptr && sy != nullptr && c.n > 0) {
            const int i = limitTo(std::min(hint, c.n - 1), sx, sy);
            const Eval e = evalAt(sx, sy, i, s0 - c.s[i]);
            dx = e.dx;
            dy = e.dy;
        }
    }
    const double L = std::max(1e-10, std::sqrt(dx * dx + dy * dy));
    projectOnTangent(inst, xP, yP, s0, xC, yC, dx / L, dy / L, s, ds, t);
}

/* In mode 0 the position's normal is (-dy, dx) / L of the same interval, s and L: ny and -nx are
 * the tangent's dx / L and dy / L to the bit (a negated quotient is the quotient of the negated
 * dividend). Without splines both are zero vectors of the same signs. */
void ZORDrv_SDCGetSAtPos(tZORDrvInst* inst, double xP, double yP, double s0, double xC, double yC, double nx,
                         double ny, double* s, double* ds, double* t)
{
    projectOnTangent(inst, xP, yP, s0, xC, yC, ny, -nx, s, ds, t);
}

int ZORDrv_SDCGet(tZORDrvInst* inst, int i, double* s, double* x, double* y, double* z, double* dz, double* ddz,
                  double* curvOut, double* weight, double* wl, double* wr, double* lx, double* ly, double* cx,
                  double* cy, double* rx, double* ry)
{
    const tZORDrvSDC& c = inst->SDC;
    if (i < 0 || i >= c.n) {
        for (double* p : {s, x, y, z, dz, ddz, curvOut, weight, wl, wr, lx, ly, cx, cy, rx, ry})
            *p = 0;
        ZORDrv_Log(400, "Course point %d does not exist (n=%d).", i, c.n);
        ZORDrv_Log(10, "Function: ZORDrv_SDCGet");
        return -1;
    }
    *s = c.s[i];
    *weight = c.Weight[i];
    int hint = 0;
    double nx, ny;
    pos(inst, c, *s, &hint, x, y, &nx, &ny, 1);
    *curvOut = curv(inst, c, &hint, *s, 1);
    int zHint = 0;
    ZORDrv_GetDevof3Points(inst, c.ZPos.s, c.ZPos.v, c.ZPos.n, &zHint, *s, z, dz, ddz);
    const double h = inst->VhclWidth / 2;
    *wl = inst->CornerCutCoef * std::max(0.05, c.WidthLeft[i] - h);
    *wr = -inst->CornerCutCoef * std::max(0.05, c.WidthRight[i] - h);
    *cx = c.x[i];
    *cy = c.y[i];
    *lx = *cx + *wl * nx;
    *ly = *cy + *wl * ny;
    *rx = *cx + *wr * nx;
    *ry = *cy + *wr * ny;
    return 0;
}

int ZORDrv_SDCGetNPoints(tZORDrvInst* inst)
{
    return inst->SDC.n;
}

void ZORDrv_SlopeCorr(tZORDrvInst* inst, double s, double v, int* hint, double* a)
{
    if (inst->SDC.ZPos.n < 5)
        return;
    double g, q, R;
    vertical(inst, s, hint, &g, &q, &R);
    const double ag = kG * g / q;
    if ((*a > 0 && *a > ag) || (*a < 0 && *a < ag))
        *a -= ag;
    else
        *a = 0;
    *a *= std::max(0.0, 1 - v * v / (R * kG));
}

void ZORDrv_SDCCrestLimit(tZORDrvInst* inst, double s, int* hint, double* ay, double* v)
{
    if (inst->SDC.ZPos.n < 5)
        return;
    double g, q, R;
    vertical(inst, s, hint, &g, &q, &R);
    const double vIn = *v, c = inst->Long.Road3DRedCoef;
    const double vlim = R > 0 ? 0.95 * (1 - c) * std::sqrt(kG * R) - 2
                              : (1 + (1 - c) * vIn * vIn / (kG * std::fabs(R))) * vIn;
    if (vlim < *v)
        *v = vlim;
    if (R > 0 && R < 10000) {
        const double vm = *v, h = 0.025 * vm * vm, q2 = 1.05 * (1 + c) / (kG * R);
        double w = vm * vm - h;
        /* h > 0 whenever w > 0, so the loop ends */
        while (w > 0 && 1 - q2 * w >= 0 && (1 - q2 * w) * vIn * vIn <= w)
            w -= h;
        if (w >= 0 && std::sqrt(w) < *v)
            *v = std::sqrt(w);
    }
    *v *= std::sqrt(1 / q);
    if (*v < 2.7777777777777777)
        *v = vIn;
    else
        *ay *= (*v / vIn) * (*v / vIn);
}

double ZORDrv_SDCGetLatIncAng(tZORDrvInst* inst, double s)
{
    return std::atan(latIncValue(inst->SDC.LatInc, s));
}

double ZORDrv_SDCGetLatInc(tZORDrvInst* inst, double s, double dir, double a)
{
    const double pe = effectiveAngle(inst, s, dir);
    const double mu = a / kG;
    double sp, cp;
    detmath::sincos(pe, &sp, &cp);
    const double r = kG * (cp * mu + sp) / std::max(0.01, cp - sp * mu);
    if (r >= 0)
        return r;
    ZORDrv_Log(200, "LatInc too big (t=%.3f, s=%.3fm, LatInc=%.3fdeg, ay_LatInc=%.3fm/ss) (1)", inst->Time, s,
               ZORDrv_SDCGetLatIncAng(inst, s) * 57.29577951, r);
    ZORDrv_Log(10, "Lateral acceleration is set to zero -> vehicle may stop here.");
    ZORDrv_Log(10, "Function: ZORDrv_SDCGetLatInc");
    ZORDrv_ErrRaise(inst, 200);
    return 0.1;
}

double ZORDrv_SDCLatIncFlat(tZORDrvInst* inst, double s, double dir, double a)
{
    const double pe = effectiveAngle(inst, s, dir);
    const double aa = std::fabs(a);
    double sp, cp;
    detmath::sincos(pe, &sp, &cp);
    return kG * (cp * aa - kG * sp) / std::max(0.01, sp * aa + kG * cp);
}

void ZORDrv_PredictPos(tZORDrvInst* inst, double tp, double* x, double* y)
{
    double b = inst->vx_l * tp + inst->axVehicle * tp * tp / 2;
    double c = inst->vy_l * tp + inst->ayVehicle * tp * tp / 2;
    if (inst->vAbs < 2.5) {
        c = c * inst->vAbs / 2.5;
        b = b * inst->vAbs / 2.5 + (2.5 - inst->vAbs);
    }
    *x = inst->xVhcl + inst->cosYaw * b - inst->sinYaw * c;
    *y = inst->yVhcl + inst->sinYaw * b + inst->cosYaw * c;
}
