/*
 * Learning of the acceleration characteristics: LearnAero cleans the speed-binned samples of the
 * acceleration map and fits new limit characteristics into the learned slots (SpaxAccelLearn,
 * SpaxBrakeLearn, Spay_vxLearn, SpayCurvLearn); ZORDrv_StoreSpAero samples a set of
 * characteristics onto the speed column of the knowledge table (Knowl.Vehicle.Aero_*).
 *
 * Two variants: LearnAeroVeli in a vehicle-limits learning run (one characteristic per pass,
 * chosen by LearnBlk.AccLearnMode, each with its envelope rule) and LearnAeroRace for the racing
 * driver (all characteristics in one pass, no envelope).
 *
 * Threads: LearnAero is the job of the LearnAero worker and may run in the worker's thread while
 * the driver steps. It writes the acceleration map (whose recording is suspended while the job
 * runs), Long.axMax/axMin and the learned slots only; the active slots are read through a private
 * record without the interval hint, because an evaluation moves that hint and the stepping thread
 * evaluates the same splines. The release of the job (driver/lib) moves the
 * learned slots in, in the stepping thread. ZORDrv_StoreSpAero runs in the stepping thread.
 */
#include "driver/learn/learnInt.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kBins = ZORDrv_nAccMapMax;
using Col = std::array<double, kBins>;

/* Evaluates a spline that another thread may evaluate at the same time: on a private record that
 * shares the coefficients but not the interval hint, the one field an evaluation writes. */
double evalShared(const tZORDrvSpline* sp, const float* knots, double x)
{
    tZORDrvSpline tmp{};
    tmp.n = sp->n;
    tmp.Equidistant = sp->Equidistant;
    tmp.x0 = sp->x0;
    tmp.InvDx = sp->InvDx;
    tmp.x = sp->x;
    tmp.a = sp->a;
    tmp.b = sp->b;
    tmp.c = sp->c;
    tmp.d = sp->d;
    tmp.xScale = sp->xScale;
    tmp.yScale = sp->yScale;
    tmp.xOffset = sp->xOffset;
    tmp.yOffset = sp->yOffset;
    double y = 0, dy, ddy;
    ZORDrv_SplineEval(&tmp, knots, x, &y, &dy, &ddy);
    return y;
}

double evalOwn(tZORDrvSpline* sp, const float* knots, double x)
{
    double y = 0, dy, ddy;
    ZORDrv_SplineEval(sp, knots, x, &y, &dy, &ddy);
    return y;
}

/* Fits the values over the bin speeds into *slot (an earlier unclaimed result is dropped). */
bool fit(tZORDrvSpline** slot, int n, const float* v, const Col& r)
{
    ZORDrv_SplineDelete(*slot);
    *slot = nullptr;
    float y[kBins];
    for (int i = 0; i < n; ++i)
        y[i] = (float)r[i];
    *slot = ZORDrv_ApproxSplineNew(n, v, y, 0);
    return *slot != nullptr;
}

void fitFailed(tZORDrvInst* inst, int code, const char* msg, const char* fcn)
{
    ZORDrv_Log(code, "%s", msg);
    ZORDrv_Log(10, "Function: %s", fcn);
    if (inst->ErrState <= 299)
        inst->ErrState = code;
}

void evalBack(tZORDrvSpline* sp, int n, const float* v, float* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = (float)evalOwn(sp, nullptr, v[i]);
}

/* The visited range, kept inside the map (an empty range, as after a reset, is one bin). */
void visited(const tZORDrvInst* inst, int n, int* mi, int* ma)
{
    *mi = std::clamp((int)inst->Lod.MapBinMin, 0, n - 1);
    *ma = std::clamp((int)inst->Lod.MapBinMax, 0, n - 1);
}

void load(const float* a, int n, Col& c)
{
    for (int i = 0; i < n; ++i)
        c[i] = a[i];
}


/* the least deceleration that counts as a measured braking limit, m/s^2 */
constexpr double kBrakeMin = 0.5;

const char* const kAccelMsg = "Can't generate axAccel-characteristic.";
const char* const kBrakeMsg = "Can't generate axBrake-characteristic.";
const char* const kLatMsg = "Can't generate ay-characteristic (Spay_vx).";

}   // namespace

void ZORDrv_AeroEnvAccel(const double* c, int n, double* r)
{
    if (n <= 0)
        return;
    std::copy(c, c + n, r);
    int p = 0;
    double best = 0;
    for (int i = 0; i < n; ++i)
        if (c[i] > best) {
            best = c[i];
            p = i;
        }
    for (int o = 0; o < p;) {
        int q;
        double s;
        if (c[o] > c[o + 1] && o + 1 < p - 1) {
            q = p - 1;
            for (int k = o + 2; k <= p - 1; ++k)
                if (c[k] >= c[o]) {
                    q = k;
                    break;
                }
            s = std::max(0.0, (c[q] - c[o]) / (q - o));
        } else {
            q = o + 1;
            s = std::max(0.0, c[o + 1] - c[o]);
        }
        for (int k = o + 1; k <= q; ++k)
            r[k] = c[o] + s * (k - o);
        o = q;
    }
    for (int g = n - 1; g > p;) {
        int m;
        double s;
        if (c[g] > c[g - 1] && g - 1 > p) {
            m = p;
            for (int i = g - 2; i >= p; --i)
                if (c[i] >= c[g]) {
                    m = i;
                    break;
                }
            s = (c[m] - c[g]) / (g - m);
        } else {
            m = g - 1;
            s = c[g - 1] - c[g];
        }
        for (int k = g - 1; k >= m; --k)
            r[k] = c[g] + s * (g - k);
        g = m;
    }
    r[0] = c[0];
    r[n - 1] = c[n - 1];
}

void ZORDrv_AeroEnvBrake(const double* b, int n, double* r)
{
    if (n <= 0)
        return;
    r[0] = b[0];
    double w = b[0];
    for (int o = 0; o < n - 1;) {
        int q;
        double s;
        if (b[o + 1] > w) {
            q = n - 1;
            for (int k = o + 2; k <= n - 1; ++k)
                if (b[k] <= w) {
                    q = k;
                    break;
                }
            s = std::min(0.0, (b[q] - w) / (q - o));
        } else {
            q = o + 1;
            s = std::min(0.0, b[o + 1] - w);
        }
        for (int k = o + 1; k <= q; ++k)
            r[k] = w + s * (k - o);
        o = q;
        w = b[q];
    }
}

void ZORDrv_AeroEnvLat(const double* y, int n, double* r)
{
    if (n <= 0)
        return;
    r[0] = y[0];
    double w = y[0];
    for (int o = 0; o < n - 1;) {
        int q = std::min(o + 2, n - 1);
        while (q < n - 1 && !(y[q + 1] != 0 && y[q + 1] < y[q]))
            ++q;
        const double s = (y[q] - w) / (q - o);
        for (int k = o + 1; k <= q; ++k)
            r[k] = w + s * (k - o);
        o = q;
        w = y[q];
    }
}

/* One characteristic of a vehicle-limits learning run (LearnBlk.AccLearnMode). */
static void LearnAeroVeli(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    tZORDrvAccMap& M = L.AccMap;
    const int n = std::clamp((int)M.nop, 0, kBins);
    if (n == 0)
        return;
    int mi, ma;
    visited(inst, n, &mi, &ma);
    Col c{}, r{};
    switch (inst->LearnBlk.AccLearnMode) {
    case 1: {
        for (int i = 0; i < mi; ++i)
            M.axAccel[i] = M.axAccel[mi];
        for (int i = ma; i < n; ++i)
            M.axAccel[i] = std::max(M.axAccel[i], 1.0f);
        load(M.axAccel, n, c);
        ZORDrv_AeroEnvAccel(c.data(), n, r.data());
        if (!fit(&L.SpaxAccelLearn, n, M.v, r)) {
            fitFailed(inst, 303, kAccelMsg, "LearnAeroVeli");
            return;
        }
        evalBack(L.SpaxAccelLearn, n, M.v, M.axAccel);
        break;
    }
    case 2: {
        /* a stop whose every sample was left out (a locked wheel pair, a slide) leaves the bins
         * at 0: fitted, that is a car that cannot brake, and the speed profile would never brake */
        bool braked = false;
        for (int k = mi; k <= ma; ++k)
            braked = braked || M.axBrake[k] < -kBrakeMin;
        if (!braked) {
            ZORDrv_SplineDelete(L.SpaxBrakeLearn);
            L.SpaxBrakeLearn = nullptr;
            ZORDrv_Log(305, "%s", kBrakeMsg);
            ZORDrv_Log(10, "\tno braking deceleration was measured in the stop from top speed");
            ZORDrv_Log(10, "Function: LearnAeroVeli");
            if (inst->ErrState <= 299)
                inst->ErrState = 305;
            return;
        }
        double sum = M.axBrake[mi];
        int cnt = 1;
        for (int k = mi + 1; k <= n - 1 && M.v[k] * 3.6 < 80; ++k) {
            sum += M.axBrake[k];
            ++cnt;
        }
        const float mean = (float)(sum / cnt);
        for (int i = 0; i < mi; ++i)
            M.axBrake[i] = mean;
        for (int i = ma + 1; i < n; ++i)
            M.axBrake[i] = M.axBrake[ma];
        load(M.axBrake, n, c);
        ZORDrv_AeroEnvBrake(c.data(), n, r.data());
        if (!fit(&L.SpaxBrakeLearn, n, M.v, r)) {
            fitFailed(inst, 305, kBrakeMsg, "LearnAeroVeli");
            return;
        }
        evalBack(L.SpaxBrakeLearn, n, M.v, M.axBrake);
        break;
    }
    case 3: {
        float* Y = M.ay;
        for (int i = 0; i < mi; ++i)
            Y[i] = Y[mi];
        for (int i = ma + 1; i < n; ++i)
            Y[i] = Y[ma];
        if (inst->VehicleClass == 0) {
            constexpr double v50 = 13.888888888888889;
            int k50 = 0;
            if (M.v[0] <= v50) {
                k50 = n - 1;
                for (int k = 1; k < n; ++k)
                    if (M.v[k] > v50) {
                        k50 = k;
                        break;
                    }
            }
            float x = (float)std::max(0.75 * M.axAccel[0], (double)Y[k50]);
            x = (float)std::max(0.75 * std::fabs((double)M.axBrake[0]), (double)x);
            for (int i = 0; i <= k50; ++i)
                Y[i] = x;
        }
        /* End point on the line through the first bin and the highest sample of the upper half,
         * but never above that sample: beyond the fastest lateral run nothing was measured, and
         * the car's lift takes grip away there. Without a visited bin above the first there is
         * no slope and the end keeps Y[0]. */
        int h = ma;
        for (int i = ma; i > ma / 2; --i)
            if (Y[i] >= Y[h])
                h = i;
        if (h == 0) {
            Y[n - 1] = Y[0];
        } else {
            const float slope = (Y[h] - Y[0]) / (float)h;
            Y[n - 1] = std::min((float)(Y[0] + (double)slope * (n - 1)), Y[h]);
        }
        load(Y, n, c);
        ZORDrv_AeroEnvLat(c.data(), n, r.data());
        if (!fit(&L.Spay_vxLearn, n, M.v, r))
            fitFailed(inst, 307, kLatMsg, "LearnAeroVeli");
        /* the samples stay as they are: later lateral passes build on them */
        break;
    }
    default: break;
    }
}

/* All characteristics of the racing driver at once, without envelopes. */
static void LearnAeroRace(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    tZORDrvAccMap& M = L.AccMap;
    const int n = std::clamp((int)M.nop, 0, kBins);
    if (n == 0)
        return;
    int mi, ma;
    visited(inst, n, &mi, &ma);
    Col r{};
    for (int i = 0; i < n; ++i)
        r[i] = std::max((double)M.axAccel[i], 1.0);
    if (fit(&L.SpaxAccelLearn, n, M.v, r))
        evalBack(L.SpaxAccelLearn, n, M.v, M.axAccel);
    else
        fitFailed(inst, 303, kAccelMsg, "LearnAeroRace");

    /* the unvisited part of the active characteristic is moved to join the last visited bin */
    auto joined = [&](const float* a, const tZORDrvSpline* active) {
        for (int i = 0; i < n; ++i)
            r[i] = a[i];
        const double d = active != nullptr ? a[ma] - evalShared(active, M.v, M.v[ma]) : 0.0;
        for (int i = ma + 1; i < n; ++i)
            r[i] = a[i] + d;
    };
    joined(M.axBrake, L.SpaxBrake);
    if (fit(&L.SpaxBrakeLearn, n, M.v, r))
        evalBack(L.SpaxBrakeLearn, n, M.v, M.axBrake);
    else
        fitFailed(inst, 305, kBrakeMsg, "LearnAeroRace");

    joined(M.ay, L.Spay_vx);
    if (!fit(&L.Spay_vxLearn, n, M.v, r)) {
        fitFailed(inst, 307, kLatMsg, "LearnAeroRace");
    } else {
        float kappa[kBins], a[kBins];
        for (int i = 0; i < n; ++i) {
            a[i] = (float)evalOwn(L.Spay_vxLearn, nullptr, M.v[i]);
            const float q = M.v[i] * M.v[i];
            kappa[i] = (float)(a[i] / std::max((double)q, 1.0));
        }
        ZORDrv_SortIdx(kappa, a, n);
        ZORDrv_SplineDelete(L.SpayCurvLearn);
        L.SpayCurvLearn = ZORDrv_ApproxSplineNew(n, kappa, a, 0);
        if (L.SpayCurvLearn == nullptr)
            fitFailed(inst, 307, "Can't generate ay-characteristic.", "LearnAero");
        evalBack(L.Spay_vxLearn, n, M.v, M.ay);
    }
    if (inst->Learn.KnowlFlag == 2) {
        ZORDrv_StoreSpAero(inst, 1);
        ZORDrv_ParamNotify(inst);
    }
}

int LearnAero(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const tZORDrvAccMap& M = L.AccMap;
    const int n = std::clamp((int)M.nop, 0, kBins);
    for (int i = 0; i < n && M.v[i] <= L.vMaxReached; ++i) {
        inst->Long.axMax = std::max(inst->Long.axMax, (double)M.axAccel[i]);
        inst->Long.axMin = std::min(inst->Long.axMin, (double)M.axBrake[i]);
    }
    if (inst->Learn.VehicleLimits)
        LearnAeroVeli(inst);
    else
        LearnAeroRace(inst);
    return 0;
}

int ZORDrv_StoreSpAero(tZORDrvInst* inst, int source)
{
    tZORDrvLod& L = inst->Lod;
    tZORDrvSpline* sp[3];
    if (source == 1) {
        sp[0] = L.SpaxAccelLearn, sp[1] = L.SpaxBrakeLearn, sp[2] = L.Spay_vxLearn;
    } else if (source == 2) {
        sp[0] = L.SpaxAccel, sp[1] = L.SpaxBrake, sp[2] = L.Spay_vx;
    } else {
        return 0;
    }
    if (sp[0] == nullptr || sp[1] == nullptr || sp[2] == nullptr)
        return 0;
    auto& K = inst->Knowl.Vehicle;
    int N = std::min((int)K.nAero, (int)ZORDrv_nAeroMax);
    /* without two rows there is no speed step to trim or extend by */
    if (N < 2)
        return 0;
    const double u = inst->Learn.vMax;
    const float dv = K.Aero_v[N - 1] - K.Aero_v[N - 2];
    if (N > 5 && K.Aero_v[N - 1] > u) {
        int keep = 5;
        for (int i = N - 1; i >= 5; --i)
            if (K.Aero_v[i - 1] <= u) {
                keep = i;
                break;
            }
        N = keep;
    } else if (N <= 48 && K.Aero_v[N - 1] < u) {
        /* only a table that was not trimmed grows: a trimmed one already ends at the last speed
         * not above vMax, and growing it again would undo the trim by one row */
        while (N < 49) {
            K.Aero_v[N] = K.Aero_v[N - 1] + dv;
            ++N;
            if (K.Aero_v[N - 1] >= u || dv <= 0)
                break;
        }
    }
    K.nAero = N;
    const bool lat = inst->Learn.NoLaDy == 0;
    for (int i = 0; i < N; ++i) {
        const double v = K.Aero_v[i];
        K.Aero_axAccel[i] = (float)evalOwn(sp[0], L.AccMap.v, v);
        K.Aero_axDecel[i] = (float)evalOwn(sp[1], L.AccMap.v, v);
        if (lat)
            K.Aero_ay[i] = (float)evalOwn(sp[2], L.AccMap.v, v);
        if (!inst->Learn.VehicleLimits) {
            K.Aero_axAccel[i] = (float)((double)K.Aero_axAccel[i] / K.Factor_axAccel);
            K.Aero_axDecel[i] = (float)((double)K.Aero_axDecel[i] / K.Factor_axDecel);
            if (lat)
                K.Aero_ay[i] = (float)((double)K.Aero_ay[i] / K.Factor_ay);
        }
    }
    if (inst->OperatingMode == 1001) {
        ZORDrv_Log(10, "ZORDrv_StoreSpAero (t=%f): \n", inst->Time);
        for (int i = 0; i < N; ++i)
            ZORDrv_Log(10, "ZORDrv_StoreSpAero (t=%f): i=%d vx=%f axa=%f axb=%f ay=%f\n", inst->Time, i,
                       K.Aero_v[i] * 3.6, K.Aero_axAccel[i], K.Aero_axDecel[i], K.Aero_ay[i]);
        ZORDrv_Log(10, "\n");
    }
    return 0;
}
