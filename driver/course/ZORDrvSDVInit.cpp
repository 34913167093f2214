/*
 * Generation of the speed profile (see ZORDrvSDV.h). On a grid of one point per metre: the curve
 * limit of every point from the lateral-acceleration characteristic over curvature, a moving
 * average, the road's speed limits, then a forward pass that accelerates and a backward pass that
 * brakes within the GG diagram of the vehicle (ZORDrv_SDVLimits), the head, the flattening of
 * short humps, and a smoothing spline fitted twice through the grid at the course points.
 *
 * Grid arrays are float; every value is computed in double and rounded where it is stored. The
 * curvature is always that of the current course splines.
 */
#include "driver/course/sdvInt.h"

#include "driver/course/ZORDrvSDC.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvRBuf.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zordrv_sdv {
namespace {

template <class T> T* allocGrid(int n)
{
    return static_cast<T*>(ZORDrv_calloc(n, (int)sizeof(T)));
}

// ZORDrv_free is given the byte count, so n must be the count used for the allocation. Clearing
// the pointer makes a second release do nothing.
template <class T> void freeGrid(T*& p, int n)
{
    if (p != nullptr)
        ZORDrv_free(n * (int)sizeof(T), p);
    p = nullptr;
}

/* Curvature of the current course; one hint per lookup pattern keeps the searches short. */
struct Curv {
    tZORDrvInst* inst;
    // Slot 0 follows the point itself, slots 1 and 2 its neighbours, so a jump of up to 5 m does
    // not disturb the main walk's search.
    int h[3] = {0, 0, 0};
    double operator()(double s, int k = 0) { return ZORDrv_SDCGetCurv(inst, &h[k], s, 1); }
};

/* A larger curvature of the same sign at the other point takes over. */
void sameSideMax(double& ke, double kx)
{
    // The product keeps the sign: 0.01 becomes 0.02 beside 0.02 but stays beside -0.03. A ke of 0
    // stays 0.
    if (std::fabs(kx) > std::fabs(ke) && ke * kx > 0)
        ke = kx;
}

/* v of the curve limit; a lateral limit of 0 or less (a learned map may have one) gives the
 * floor speed instead of the square root of a negative number. */
double curveSpeed(double ay, double k)
{
    // From v * v * |k| = ay: 4 m/s^2 at a curvature of 0.01 gives 20 m/s. On a straight the 1e-6
    // gives 2000 m/s, left for the cruising speed to cut.
    return ay > 0 ? std::sqrt(ay / std::max(std::fabs(k), 1e-6)) : 0.1;
}

/* A road list interpolated linearly at s; s at or beyond the last entry gives the last value. */
double interp(const tZORDrvSList& l, int i, double s)
{
    if (i >= l.n - 1)
        return l.v[l.n - 1];
    const double ds = (double)l.s[i + 1] - l.s[i];
    return ds != 0 ? l.v[i] + (s - l.s[i]) * ((double)l.v[i + 1] - l.v[i]) / ds : l.v[i];
}

// Replaces the curve limits and both passes when SpeedFromRoad is 1. Needs a list with at least
// one entry and a grid of at least two points; gridBuild sees to both.
void roadProfile(tZORDrvInst* inst)
{
    tZORDrvSDV& V = inst->SDV;
    const tZORDrvSList& r = inst->SDC.ExtVel;
    for (int i = 0; i < V.nGrid; ++i) {
        double v;
        if (i < r.s[0]) {
            /* from the vehicle to the first road entry on a straight line */
            const double ds = (double)r.s[0] - inst->sRoad;
            // A car at sRoad 0 doing 10 m/s, with a first entry of 20 m/s at 100 m, gets 15 m/s at
            // 50 m.
            v = ds != 0 ? inst->vx_l + (i - inst->sRoad) * (r.v[0] - inst->vx_l) / ds : r.v[0];
        } else {
            v = interp(r, ZORDrv_BSearch(r.s, r.n, (float)i), i);
        }
        V.vGrid[i] = (float)v;
        if (i >= 1)
            V.axGrid[i - 1] = (float)((double)V.vGrid[i] * ((double)V.vGrid[i] - V.vGrid[i - 1]));
    }
    V.axGrid[V.nGrid - 1] = V.axGrid[V.nGrid - 2];
    V.iEnd = V.nGrid - 1;
}

/* A GG-exponent table over speed from the rows (speed, exponent). Fewer than two rows give a
 * constant table: the one row's exponent, or 1 without rows. */
tZORDrvSpline* ggTable(int n, const float* v, const float* e)
{
    // The sort works on these copies, so the parameter rows keep their order; the count is clamped
    // to the array size.
    float x[ZORDrv_nGGExpMax], y[ZORDrv_nGGExpMax];
    n = std::clamp(n, 0, (int)ZORDrv_nGGExpMax);
    if (n < 2) {
        x[0] = n == 1 ? v[0] : 0.0f;
        y[0] = n == 1 ? e[0] : 1.0f;
        x[1] = x[0] + 10.0f;
        y[1] = y[0];
        return ZORDrv_TableNew(2, x, y);
    }
    std::copy(v, v + n, x);
    std::copy(e, e + n, y);
    ZORDrv_SortIdx(x, y, n);
    return ZORDrv_TableNew(n, x, y);
}

// A pending table not yet taken over is deleted before it is replaced. The active tables stay
// untouched, while the passes of this generation already read the new ones.
void ggTables(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const auto& lon = inst->Long;
    ZORDrv_TableDelete(L.TabGGExpAccNew);
    L.TabGGExpAccNew = ggTable(lon.nGGExp, lon.GGExp_v, lon.GGExp_Acc);
    ZORDrv_TableDelete(L.TabGGExpBrakeNew);
    L.TabGGExpBrakeNew = ggTable(lon.nGGExp, lon.GGExp_v, lon.GGExp_Brake);
}

/* The clamped copies are stored back only when they change: the cycle reads them meanwhile. */
void clampStore(double& x, double lo, double hi)
{
    const double c = std::clamp(x, lo, hi);
    if (c != x)
        x = c;
}

// Looks for a steady curve at the start: the mean |curvature| of points 1 to 49 (fewer on a short
// grid), then the sixth point in a row within 10 % of it. For a mean of 0.02 that is 0.018 to
// 0.022. The earliest result is 6; a mean up to 0.001, or no such run, gives 0.
int startIndex(tZORDrvSDV& V, Curv& k)
{
    const int m = std::min(V.nGrid, 50);
    if (V.nGrid < 2 || m < 2)
        return 0;
    double kbar = 0;
    for (int u = 1; u < m; ++u)
        kbar += std::fabs(k(u));
    kbar /= m - 1;
    if (!(kbar > 0.001))
        return 0;
    int c = 0;
    for (int u = 1; u < m; ++u) {
        c = std::fabs(std::fabs(k(u)) - kbar) / kbar < 0.1 ? c + 1 : 0;
        if (c > 5)
            return u;
    }
    return 0;
}

void curveLimits(tZORDrvInst* inst, Curv& k, const tZORDrvSpline* spCurv, double s0)
{
    tZORDrvSDV& V = inst->SDV;
    const auto& lon = inst->Long;
    const double scale = inst->Lod.AxAyScale;
    const tZORDrvSList& road = inst->SDC.ExtVel;
    int zHint = 0;

    V.axGrid[V.iBegin] = 0;
    const double k0 = std::max(std::fabs(k(s0)), 1e-6);
    double ay0 = charAt(spCurv, k0) * scale;
    if (lon.LatInclFromRoad)
        ay0 = ZORDrv_SDCGetLatInc(inst, s0, k0, ay0);
    V.ayLim[V.iBegin] = (float)ay0;
    V.vGrid[V.iBegin] = (float)std::min(curveSpeed(ay0, k0), lon.CruisingSpeed);

    for (int i = V.iBegin + 1; i < V.nGrid; ++i) {
        const double s = i;
        V.axGrid[i] = 0;
        // The distance comes from the speed just stored for the previous point, so the grid must
        // be filled in ascending order. Taking the larger curvature ahead and behind spreads a
        // curve's limit by up to 5 m to both sides.
        const double d = std::min((double)V.vGrid[i - 1], 5.0);
        double ke = k(s);
        sameSideMax(ke, k(s + d, 1));
        sameSideMax(ke, k(s - d, 2));
        double ay = charAt(spCurv, std::fabs(ke)) * scale;
        if (lon.LatInclFromRoad)
            ay = ZORDrv_SDCGetLatInc(inst, s, ke, ay);
        double v = curveSpeed(ay, ke);
        ZORDrv_SDCCrestLimit(inst, s, &zHint, &ay, &v);
        V.ayLim[i] = (float)ay;
        if (road.n > 0 && (lon.SpeedFromRoad == 2 || lon.SpeedFromRoad == 3)) {
            const bool before = s < road.s[0];
            // The road value is held from entry to entry, not interpolated. Mode 2 uses it as a
            // ceiling, mode 3 as a factor, where 0.9 means 90 % and values of 98 or more are
            // ignored. Before the first entry mode 3 does nothing.
            const double vr = before ? 1000.0 : road.v[ZORDrv_BSearch(road.s, road.n, (float)s)];
            if (lon.SpeedFromRoad == 2)
                v = std::min(v, vr);
            else if (!before && vr < 98)
                v *= vr;
        }
        // Comes after the road factor, so that a factor above 1 cannot lift the speed over the
        // cruising speed.
        v = std::min(v, lon.CruisingSpeed);
        V.vGrid[i] = (float)std::max(v, 0.1);
    }
}

void movingAverage(tZORDrvSDV& V, Curv& k, double s0)
{
    const int b = V.iBegin, e = V.iEnd;
    for (int i = b + 1; i <= e; ++i) {
        // The half width grows with speed: 0 below 40 m/s, 1 at 50 m/s (three points), 2 at 90 m/s
        // (five points).
        const int w = V.vGrid[i] < 4 ? 0 : (int)(0.025 * V.vGrid[i]);
        /* Centred on i and inside [b, e]: near both ends of a short grid the nearer end bounds
         * the half width. */
        const int r = std::min({w, i - b, e - i});
        const int lo = i - r, hi = i + r;
        double sum = 0;
        for (int j = lo; j <= hi; ++j)
            sum += V.vGrid[j];
        // Stored apart until all means are done, as later points still need the unaveraged speeds
        // of earlier ones.
        V.vMean[i] = (float)(sum / (hi - lo + 1));
    }
    V.ayGrid[b] = (float)(k(s0) * V.vGrid[b] * V.vGrid[b]);
    for (int i = b + 1; i <= e; ++i) {
        V.vGrid[i] = V.vMean[i];
        // Mean speed times speed difference over one metre is v dv/ds: from 10 to 12 m/s it is 22
        // m/s^2.
        V.axGrid[i - 1] = (float)(0.5 * ((double)V.vGrid[i] + V.vGrid[i - 1]) * ((double)V.vGrid[i] - V.vGrid[i - 1]));
        V.ayGrid[i] = (float)(k(i) * V.vGrid[i] * V.vGrid[i]);
    }
    V.axGrid[e] = V.axGrid[e - 1];
}

void speedLimits(tZORDrvInst* inst)
{
    tZORDrvSDV& V = inst->SDV;
    const tZORDrvSList& l = inst->SDC.SpeedLim;
    for (int i = V.iBegin + 1; i <= V.iEnd; ++i) {
        bool has = false;
        double lim = 0;
        // No limit applies outside the list, nor in an interval with an entry above 99 at either
        // end.
        if (!(i < l.s[0]) && !(i > l.s[l.n - 1])) {
            const int j = ZORDrv_BSearch(l.s, l.n, (float)i);
            if (j >= l.n - 1) {
                has = true;
                lim = l.v[l.n - 1];
            } else if (!(l.v[j] > 99) && !(l.v[j + 1] > 99)) {
                has = true;
                lim = interp(l, j, i);
            }
        }
        // The flag marks points that a limit really lowered, not every point where one exists; the
        // passes and the course's PointFlags rely on it.
        if (has && V.vGrid[i] > lim) {
            V.vGrid[i] = (float)lim;
            V.LimFlag[i] = 1;
        } else {
            V.LimFlag[i] = 0;
        }
        V.axGrid[i - 1] = (float)(0.5 * ((double)V.vGrid[i] + V.vGrid[i - 1]) * ((double)V.vGrid[i] - V.vGrid[i - 1]));
    }
}

// Steps one metre at a time: the acceleration available at the present speed and lateral load
// gives the speed at the next point. Where the grid is already slower, or a road limit set the
// speed, the grid value stands and the pass goes on from it.
void forwardPass(tZORDrvInst* inst, Curv& k, const tZORDrvSpline* spAcc, double s0)
{
    tZORDrvSDV& V = inst->SDV;
    tZORDrvSpline acc = *spAcc;   /* own hint: the cycle may evaluate the same spline */
    int slope = 0, c = V.iBegin;
    double vc = V.vGrid[c], ayc = V.ayGrid[c], sc = s0;
    for (;;) {
        const double a = ZORDrv_SDVLimits(inst, sc, vc, ayc, V.ayLim[c], &acc, inst->Lod.TabGGExpAccNew, &slope);
        const int t = c + 1;
        sc += 1;
        if (t > V.iEnd)
            break;
        if (V.LimFlag != nullptr && V.LimFlag[t] == 1) {
            c = t;
            vc = V.vGrid[t];
            ayc = V.ayGrid[t];
            continue;
        }
        // 20 m/s with 3 m/s^2 gives sqrt(400 + 6), about 20.15 m/s.
        const double vn = vc + a * ZORDrv_TimeToDist(1.0, vc, a);
        // Looks behind the point, so on leaving a curve its larger curvature still counts; the
        // backward pass looks ahead instead.
        double ke = k(t);
        sameSideMax(ke, k(t - std::min(vn, 5.0), 1));
        if (vn > V.vGrid[t] + 1e-10) {
            c = t;
            vc = V.vGrid[t];
            ayc = V.ayGrid[t];
            continue;
        }
        V.vGrid[t] = (float)vn;
        V.axGrid[c] = (float)a;
        V.ayGrid[t] = (float)(vn * vn * ke);
        c = t;
        vc = vn;
        ayc = V.ayGrid[t];
    }
}

// Runs after the forward pass, so it brakes from speeds that acceleration can reach. It needs at
// least one interval, as it reads ayGrid and ayLim at c - 1. The speed at iBegin is not set here
// but by the head in gridBuild.
void backwardPass(tZORDrvInst* inst, Curv& k, const tZORDrvSpline* spBrake)
{
    tZORDrvSDV& V = inst->SDV;
    if (V.iBegin > V.iEnd - 1)
        return;
    tZORDrvSpline brake = *spBrake;
    int slope = 0, c = V.iEnd;
    double vc = V.vGrid[c], ayc = V.ayGrid[c - 1], sc = V.iEnd;
    for (;;) {
        const double a =
            ZORDrv_SDVLimits(inst, sc, vc, ayc, V.ayLim[c - 1], &brake, inst->Lod.TabGGExpBrakeNew, &slope);
        const int t = c - 1;
        sc -= 1;
        if (t <= V.iBegin)
            break;
        if (V.LimFlag != nullptr && t - 1 > 0 && V.LimFlag[t - 1] == 1 && V.LimFlag[t - 2] == 1) {
            c = t;
            vc = V.vGrid[t];
            ayc = V.ayGrid[t - 1];
            continue;
        }
        // a is negative when braking, so the speed rises going backwards: 20 m/s with -8 m/s^2
        // gives sqrt(400 + 16), about 20.4 m/s.
        const double vn = vc - a * ZORDrv_TimeToDist(1.0, vc, -a);
        double ke = k(t);
        sameSideMax(ke, k(t + std::min(vn, 5.0), 1));
        const double ayn = vn * vn * ke;
        if (vn > V.vGrid[t - 1] + 1e-10) {
            c = t;
            vc = V.vGrid[t];
            ayc = V.ayGrid[t - 1];
            continue;
        }
        V.vGrid[t] = (float)vn;
        V.axGrid[t] = (float)a;
        V.ayGrid[t - 1] = (float)ayn;
        c = t;
        vc = vn;
        ayc = ayn;
    }
}

/* 401: a grid array could not be had; everything allocated so far goes. */
int outOfMemory(tZORDrvInst* inst)
{
    // Needs nGrid still at the allocated count; arrays that could not be had are null and are
    // skipped.
    gridRelease(inst);
    ZORDrv_Log(401, "Internal Error: Not enough memory for sdv generation.");
    ZORDrv_Log(10, "Function: ZORDrv_SDVInit");
    ZORDrv_ErrRaise(inst, 401);
    return -1;
}

}  // namespace

bool learning(const tZORDrvInst* inst)
{
    return ZORDrv_Learning(inst);
}

// Evaluates a copy, so the interval hint in the shared spline is not written. A missing
// characteristic reads as 0 and leaves dyOut unset; curveSpeed turns such a 0 into its floor
// speed.
double charAt(const tZORDrvSpline* sp, double x, double* dyOut)
{
    if (sp == nullptr)
        return 0;
    tZORDrvSpline own = *sp;
    double y, dy, ddy;
    ZORDrv_SplineEval(&own, nullptr, x, &y, &dy, &ddy);
    if (dyOut != nullptr)
        *dyOut = dy;
    return y;
}

// nGrid is cleared last, because each free needs it as the size. The 0 then tells
// ZORDrv_SDVGridGetVel that there is nothing to read.
void gridRelease(tZORDrvInst* inst)
{
    tZORDrvSDV& V = inst->SDV;
    const int n = V.nGrid;
    freeGrid(V.vGrid, n);
    freeGrid(V.axGrid, n);
    freeGrid(V.LimFlag, n);
    freeGrid(V.ayLim, n);
    freeGrid(V.ayGrid, n);
    freeGrid(V.vMean, n);
    V.nGrid = 0;
}

// On success the grid stays allocated and the caller must release it. A leftover grid is released
// first, before nGrid takes the new count.
int gridBuild(tZORDrvInst* inst)
{
    tZORDrvSDV& V = inst->SDV;
    tZORDrvSDC& C = inst->SDC;
    auto& lon = inst->Long;
    gridRelease(inst);
    V.iBegin = V.iEnd = 0;

    // A racing lap needs no more than 500 m past the lap end: sLapEnd 3000 m and sMax 6000 m give
    // 3501 points, the last at 3500 m. The 1.5 is one point for s = 0 plus rounding to the nearest
    // metre.
    const double L = inst->LapDriving == 1 && C.sMax > C.sLapEnd + 500 ? C.sLapEnd + 500 + 1.5 : C.sMax + 1.5;
    const int n = std::max(10, (int)std::min(L, 1e9));
    V.nGrid = n;
    V.vGrid = allocGrid<float>(n);
    V.axGrid = allocGrid<float>(n);
    V.ayLim = allocGrid<float>(n);
    V.ayGrid = allocGrid<float>(n);
    V.vMean = allocGrid<float>(n);
    if (C.SpeedLim.n > 0)
        V.LimFlag = allocGrid<int32_t>(n);
    if (V.vGrid == nullptr || V.axGrid == nullptr || V.ayLim == nullptr || V.ayGrid == nullptr || V.vMean == nullptr
        || (C.SpeedLim.n > 0 && V.LimFlag == nullptr))
        return outOfMemory(inst);

    clampStore(lon.axMax, 1e-10, HUGE_VAL);
    clampStore(lon.axMin, -HUGE_VAL, -1e-10);
    clampStore(lon.ayMax, 1e-10, HUGE_VAL);
    // Without road speeds the setting drops to 0, which keeps the code below from reading an empty
    // list.
    if (C.ExtVel.n < 1 && lon.SpeedFromRoad != 0)
        lon.SpeedFromRoad = 0;
    if (lon.SpeedFromRoad == 1) {
        roadProfile(inst);
        return 0;
    }

    ggTables(inst);
    const tZORDrvLod& Lod = inst->Lod;
    Curv k{inst};
    V.iBegin = startIndex(V, k);
    const double s0 = V.iBegin;
    curveLimits(inst, k, Lod.SpayCurv, s0);
    V.iEnd = V.nGrid - 1;
    V.axGrid[V.iEnd] = V.axGrid[V.iEnd - 1];
    // On a short grid startIndex can return the last index, which leaves no interval to average.
    if (V.iEnd < V.iBegin + 1) {
        V.ayGrid[V.iBegin] = (float)(k(s0) * V.vGrid[V.iBegin] * V.vGrid[V.iBegin]);
    } else {
        // The averaging comes before the road limits, as it would otherwise smear their edges and
        // lift speeds beside them. Both passes follow, so that they work on the limited speeds.
        movingAverage(V, k, s0);
        if (C.SpeedLim.n > 0)
            speedLimits(inst);
    }
    /* Without characteristics nothing limits the passes: the curve limits stand. */
    if (Lod.SpaxAccel != nullptr)
        forwardPass(inst, k, Lod.SpaxAccel, s0);
    if (Lod.SpaxBrake != nullptr)
        backwardPass(inst, k, Lod.SpaxBrake);
    /* The head carries the speed of the point after iBegin (of iBegin itself when it is the last). */
    const float head = V.vGrid[std::min(V.iBegin + 1, V.iEnd)];
    for (int i = 0; i <= V.iBegin; ++i) {
        V.vGrid[i] = head;
        V.axGrid[i] = 0;
    }
    return 0;
}

} // namespace zordrv_sdv

using namespace zordrv_sdv;

// The grid lives only inside this call: it is released after the fit whether that succeeded or
// not, and gridBuild has released it itself when it fails. The files are written only after a good
// fit, and their result does not change the return value.
int ZORDrv_SDVInit(tZORDrvInst* inst, double)
{
    if (gridBuild(inst) != 0)
        return -1;
    if (inst->Learn.ControllerDyn)
        ZORDrv_SDVFlatten(inst, 2.0);
    else
        ZORDrv_SDVFlatten(inst, inst->tHoldSDV);
    const int rv = ZORDrv_SDVInitVelSp(inst);
    if (rv == 0 && inst->OutSdcv)
        ZORDrv_SDVWrite(inst);
    gridRelease(inst);
    return rv;
}

// Goes from one speed minimum to the next (ax turns from negative to positive) and searches both
// ways, over the distance driven in tHold, for the nearest lower speed. If there is one, the hump
// in between is levelled at vm, so a hump takes the speed of the higher of its two minima. At 20
// m/s and 2 s the reach is 40 m.
void ZORDrv_SDVFlatten(tZORDrvInst* inst, double tHold)
{
    if (tHold < 0.01)
        return;
    tZORDrvSDV& V = inst->SDV;
    float* v = V.vGrid;
    float* a = V.axGrid;
    const int hi = std::min(V.iEnd, V.nGrid - 1);
    int i = V.iBegin + 1;
    while (i <= hi) {
        if (!(a[i] > 1e-10 && a[i - 1] < -1e-10)) {
            ++i;
            continue;
        }
        const float vm = v[i];
        const int w = (int)(vm * tHold);
        const int j0 = std::max(i - w, V.iBegin + 1);
        if (j0 < i - 1) {
            int k = i - 1;
            while (k > j0 && !(v[k] < vm))
                --k;
            // k at j0 counts as nothing lower found: the hump lasts long enough and stays. The
            // points between k and i are not below vm, so levelling them can only lower the speed.
            if (k > j0 && k < i - 2) {
                for (int j = k + 2; j <= i - 1; ++j)
                    v[j] = vm;
                for (int j = k + 1; j <= i - 2; ++j)
                    a[j] = 0;
            }
        }
        int j1 = i + w;
        if (j1 >= hi)
            j1 = hi - 1;
        if (j1 > i + 1) {
            int k = i + 1;
            while (k < j1 && !(v[k] < vm))
                ++k;
            if (k < j1) {
                for (int j = i + 1; j <= k; ++j)
                    v[j] = vm;
                for (int j = i; j <= k - 1; ++j)
                    a[j] = 0;
                i = k + 1;
                continue;
            }
        }
        ++i;
    }
}

double ZORDrv_SDVGridGetVel(tZORDrvInst* inst, double s, int mode, int* flag)
{
    const tZORDrvSDV& V = inst->SDV;
    *flag = 0;
    if (V.nGrid < 1 || V.vGrid == nullptr)
        return 0;
    s = std::max(s, 0.0);
    // The cap keeps the cast in range for a very large s. At 12.25 between 20 and 22 m/s the
    // result is 20.5 m/s, while the flag is that of point 12 alone.
    const int k = (int)std::min(s, (double)V.nGrid);
    double v;
    if (k < V.nGrid - 1)
        v = V.vGrid[k] + ((double)V.vGrid[k + 1] - V.vGrid[k]) * (s - k);
    else
        v = V.vGrid[V.nGrid - 1];
    if (V.LimFlag != nullptr && k < V.nGrid)
        *flag = V.LimFlag[k];
    if (mode == 1)
        v *= 1 + inst->Lod.DevVel;
    return v;
}

int ZORDrv_SDVInitVelSp(tZORDrvInst* inst)
{
    tZORDrvSDV& V = inst->SDV;
    tZORDrvSDC& C = inst->SDC;
    const int n = C.n;
    auto* we = n > 0 ? static_cast<float*>(ZORDrv_malloc(n * (int)sizeof(float))) : nullptr;
    auto* v = n > 0 ? static_cast<float*>(ZORDrv_malloc(n * (int)sizeof(float))) : nullptr;
    auto release = [&] {
        if (we != nullptr)
            ZORDrv_free(n * (int)sizeof(float), we);
        if (v != nullptr)
            ZORDrv_free(n * (int)sizeof(float), v);
    };
    auto fail = [&](int code, const char* msg) {
        ZORDrv_Log(code, "%s", msg);
        ZORDrv_Log(10, "Function: ZORDrv_SDVInitVelSp");
        ZORDrv_ErrRaise(inst, code);
        release();
        return -1;
    };
    if (n < 1)
        return fail(400, "Can't generate spline (1).");   /* no course points to fit at */
    if (we == nullptr || v == nullptr)
        return fail(401, "Can't allocate 'we' or 'v'.");
    // Samples the grid at the course points, which become the knots. The limit flags are only
    // added to PointFlags; nothing here clears those of an earlier generation.
    for (int j = 0; j < n; ++j) {
        we[j] = 0.01f;
        const double sj = std::max((double)C.s[j], 0.0);
        const int k = (int)std::min(sj, (double)V.nGrid);
        const double g = k < V.nGrid - 1 ? V.vGrid[k] + ((double)V.vGrid[k + 1] - V.vGrid[k]) * (sj - k)
                                         : V.vGrid[V.nGrid - 1];
        v[j] = (float)std::max(g, 0.1);
        /* written only where a limit applies: the cycle may read the flags meanwhile */
        if (V.LimFlag != nullptr && k < V.nGrid && V.LimFlag[k] != 0 && C.PointFlags != nullptr)
            C.PointFlags[j] |= V.LimFlag[k];
    }
    // Deleting first and storing the result directly means that a failed fit leaves SpNew null, so
    // ZORDrv_SDVTakeOver keeps the active profile.
    ZORDrv_SplineDelete(V.SpNew);
    V.SpNew = ZORDrv_GenApproxSpline(n, C.s, v, we, 0);
    if (V.SpNew == nullptr)
        return fail(400, "Can't generate spline (1).");
    std::atomic_ref<int32_t>(inst->Lod.sClampOn).store(0, std::memory_order_relaxed);
    const bool learn = learning(inst);
    int hint = 0;
    for (int j = 0; j < n; ++j) {
        // The second fit pulls harder where the first one missed: a deviation of 0.02 m/s raises
        // the weight from 0.01 to 0.21. In a learning run the deviation is taken from the task's
        // speed instead of the first fit.
        const double vt = learn ? taskVel(inst, C.s[j]) : vel(inst, V.SpNew, C.s[j], &hint, 2);
        we[j] = (float)(we[j] * (1 + 1000 * std::fabs(vt - v[j])));
    }
    ZORDrv_SplineDelete(V.SpNew);
    V.SpNew = ZORDrv_GenApproxSpline(n, C.s, v, we, 0);
    if (V.SpNew == nullptr)
        return fail(400, "Can't generate spline (2).");
    release();
    return 0;
}

// Ownership moves with the pointer: the replaced object is deleted and the pending pointer
// cleared, so a repeated call changes nothing. Profile and tables are swapped independently, each
// only when a new one is pending. Pointers to the old objects must not be used afterwards.
void ZORDrv_SDVTakeOver(tZORDrvInst* inst)
{
    tZORDrvSDV& V = inst->SDV;
    if (V.SpNew != nullptr) {
        ZORDrv_SplineDelete(V.Sp);
        V.Sp = V.SpNew;
        V.SpNew = nullptr;
    }
    tZORDrvLod& L = inst->Lod;
    if (L.TabGGExpAccNew != nullptr) {
        ZORDrv_TableDelete(L.TabGGExpAcc);
        L.TabGGExpAcc = L.TabGGExpAccNew;
        L.TabGGExpAccNew = nullptr;
    }
    if (L.TabGGExpBrakeNew != nullptr) {
        ZORDrv_TableDelete(L.TabGGExpBrake);
        L.TabGGExpBrake = L.TabGGExpBrakeNew;
        L.TabGGExpBrakeNew = nullptr;
    }
}
