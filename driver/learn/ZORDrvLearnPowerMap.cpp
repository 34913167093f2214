/*
 * The power map of the full-throttle run and the engine-speed limits identified from it.
 *
 * ZORDrv_LearnPowerMap (the LearnPowerMap job, started once gear 1 has been run up) replaces the
 * coarse initial grid (500 rpm steps) by an equidistant grid scaled to the engine's power peak and
 * resamples gear 1 onto it. ZORDrv_LearnNEng (at the end of a vehicle-limits run) completes every
 * gear's row by extrapolation below the first and beyond the reference point, then finds per gear
 * pair the optimal upshift speed (where the next gear gives more power at the same road speed) and
 * the next gear's lowest useful speed.
 *
 * The map lives in the learning block; the identified limits are the saved windows of the
 * longitudinal block (LearnSaveNEngMin/Max, row g - 1 = gear g), copied into the parameters'
 * "Driver.Learn.nEngine.MaxSpeed" and ".Standard" tables for the host. Engine speeds in rad/s,
 * printed in rpm; powers in W. The job runs in a worker thread while the procedure that started it
 * waits and records nothing; ZORDrv_LearnNEng runs in the thread that finishes the driver. The
 * only allocations are the piecewise-linear tables, at most two at a time.
 */
#include "driver/learn/ZORDrvLearn.h"

#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kToRpm = 9.549296586;

double tabAt(tZORDrvSpline* t, double x)
{
    double y = 0, dy = 0;
    ZORDrv_TableEval(t, x, &y, &dy);
    return y;
}

/* The visited range, clamped to the grid. */
void visited(const tZORDrvLearn& B, int* lo, int* hi)
{
    *lo = std::max(0, (int)B.CH_MinInd);
    *hi = std::min(ZORDrv_nPwrMap - 1, (int)B.CH_MaxInd);
}

void dumpMap(const tZORDrvInst* inst, int lo, int hi, int nG)
{
    const auto& M = inst->LearnBlk.PowerMap;
    for (int k = lo; k <= hi; ++k) {
        ZORDrv_Log(2, "i=%3d n_eng[rpm] = %7.0f  p_eng[W] =", k, M.nEng[k] * kToRpm);
        for (int g = 1; g <= nG; ++g)
            ZORDrv_Log(2, "  %7.0f", (double)M.Pwr[g][k]);
        ZORDrv_Log(10, " \n");
    }
}

/* Step 2 of the identification for one gear's row P over the grid n. */
void extrapolate(float* P, const float* n, int lo, int hi, int q)
{
    int a0 = -1;
    for (int k = lo; k <= hi; ++k)
        if (P[k] > 0.1f) {
            a0 = k;
            break;
        }
    if (a0 < 0)
        return;   /* nothing recorded in this gear */
    /* below the first recorded point the power grows with the engine speed */
    for (int k = a0 - 1; k >= lo; --k)
        P[k] = P[a0] * n[k] / n[a0];

    int a = a0;
    if (lo < hi) {
        a = lo;
        while (a < hi - 1 && P[a + 1] > P[a])
            ++a;
        float t = P[a];
        if (P[lo] <= 0) {
            t = 0;
            a = a0;
        }
        for (int k = hi; k >= lo; --k)
            if (P[k] > 0.1f && P[k] < t) {
                t = P[k];
                a = k;
            }
        int from = q;
        if (a < q && a + 1 < hi && P[a + 1] >= t) {
            int c = a + 1;
            while (c < hi - 1 && P[c + 1] >= P[c])
                ++c;
            t = P[c];
            from = c;
        }
        for (int k = from; k <= hi; ++k)
            if (P[k] > 0.1f && P[k] <= t) {
                t = P[k];
                a = k;
            }
    }
    /* beyond the reference point the power falls as the inverse of the engine speed */
    for (int k = a + 1; k <= hi; ++k)
        P[k] = P[a] * n[a] / n[k];
}

/* Engine speed of the first largest power of a row over the visited points. */
double peakSpeed(const float* x, const float* P, int N)
{
    int best = 0;
    for (int i = 1; i < N; ++i)
        if (P[i] > P[best])
            best = i;
    return x[best];
}

} // namespace

int ZORDrv_LearnPowerMap(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& M = B.PowerMap;
    const int hi = std::min((int)B.CH_MaxInd, ZORDrv_nPwrMap - 1);
    /* Fewer than two recorded points make no table: the grid and gear 1's row stay as they are. */
    if (hi < 1)
        return 0;
    tZORDrvSpline* tab = ZORDrv_TableNew(hi + 1, M.nEng, M.Pwr[1]);
    if (tab == nullptr)
        return 0;
    const int lg = std::clamp((int)B.LearnGear, 0, (int)ZORDrv_nGearMax);
    const double nHat = inst->Learn.Engine_nPwrMax[lg];
    const float c = (float)std::max({(double)M.nEng[hi], nHat, inst->nEng});
    const float step = (float)((nHat + 100) / 50);
    for (int i = 0; i < ZORDrv_nPwrMap; ++i)
        M.nEng[i] = (float)(i + 1) * step;
    int last = 0;
    for (int j = 0; j < ZORDrv_nPwrMap && M.nEng[j] <= c; ++j) {
        M.Pwr[1][j] = (float)tabAt(tab, M.nEng[j]);
        last = j;
    }
    if (inst->OperatingMode == 1001) {
        ZORDrv_Log(10, "LearnProc (t=%f): ZORDrv_LearnPowerMap:  power map 1st gear (reorganized) -> CH_MaxInd= %d  \n",
                   inst->Time, last);
        ZORDrv_Log(10, "n_eng[rpm] = ");
        for (int j = 0; j <= last; ++j)
            ZORDrv_Log(2, " %g ", M.nEng[j] * kToRpm);
        ZORDrv_Log(10, " \n");
        ZORDrv_Log(10, "p_eng[kW]  = ");
        for (int j = 0; j <= last; ++j)
            ZORDrv_Log(2, " %g ", M.Pwr[1][j] / 1000.0);
        ZORDrv_Log(10, " \n");
    }
    B.CH_MinInd = 100;
    B.CH_MaxInd = 0;
    ZORDrv_TableDelete(tab);
    return 0;
}

int ZORDrv_LearnNEng(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& M = B.PowerMap;
    auto& L = inst->Lod;
    const auto& Ln = inst->Learn;
    const bool dbg = inst->OperatingMode == 1001;
    int lo, hi;
    visited(B, &lo, &hi);
    const int nF = std::clamp((int)inst->DecShift.nFGears, 0, ZORDrv_nPwrGear - 1);
    const int nG = std::clamp((int)B.nGears, 0, std::min((int)ZORDrv_nLearnGear, ZORDrv_nPwrGear - 1));
    auto nmin = [&L](int g) -> double& { return L.LearnSaveNEngMin[g - 1]; };   /* g = 1 .. 32 */
    auto nmax = [&L](int g) -> double& { return L.LearnSaveNEngMax[g - 1]; };
    /* The upshift search starts from the highest engine speed the full-throttle run reached in
     * each gear (kept in the parameters' table); a gear it did not reach keeps its window. From
     * the window the learning opens, a first gear whose next never gives more power was left
     * with 95 % of 999999 rpm. */
    for (int g = 1; g <= nG; ++g)
        if (Ln.nEngine_MaxSpeedMax[g] > 0)
            nmax(g) = Ln.nEngine_MaxSpeedMax[g];

    if (dbg) {
        ZORDrv_Log(10, "ZORDrv_LearnNEng (t=%f): power map -> CH_MinInd=%d CH_MaxInd= %d  \n", inst->Time, lo, hi);
        dumpMap(inst, lo, hi, nF);
    }
    if (lo <= hi) {
        const int q = (int)(lo + 0.25 * (hi - lo));
        for (int g = 1; g <= nF; ++g)
            extrapolate(M.Pwr[g], M.nEng, lo, hi, q);
    }
    if (dbg) {
        ZORDrv_Log(10, "ZORDrv_LearnNEng (t=%f): power map -> CH_MinInd=%d CH_MaxInd= %d  (extrapolated)\n", inst->Time,
                   lo, hi);
        dumpMap(inst, lo, hi, nF);
    }
    if (hi < lo)
        return 1;
    const int N = hi - lo + 1;
    const float* x = M.nEng + lo;
    if (N == 1)
        return 1;
    const double xLo = x[0], xHi = x[N - 1];
    const float delta = (float)((xHi - xLo) / (5.0 * N));

    double nHat = peakSpeed(x, M.Pwr[1] + lo, N);
    tZORDrvSpline* Tg = nG >= 2 ? ZORDrv_TableNew(N, x, M.Pwr[1] + lo) : nullptr;
    for (int g = 1; g < nG && Tg != nullptr; ++g) {
        tZORDrvSpline* Tn = ZORDrv_TableNew(N, x, M.Pwr[g + 1] + lo);
        if (Tn == nullptr)
            break;
        const double nHatN = peakSpeed(x, M.Pwr[g + 1] + lo, N);
        const double ig = L.iFGearW[g], in = L.iFGearW[g + 1];
        const double r = ig != 0 && in != 0 ? in / ig : 1.0;
        if (dbg) {
            ZORDrv_Log(10, "\n Max. rpm in gear=%d (NoP = %d, n[rpm], p[W]):", g, N);
            ZORDrv_Log(10, " pmax in gear %d at n = %.0f  pmax in next gear %d at n = %.0f", g, nHat * kToRpm, g + 1,
                       nHatN * kToRpm);
            ZORDrv_Log(10, " Max rpm found, if p%d > p%d", g + 1, g);
            for (int i = 0; i < N; ++i)
                ZORDrv_Log(10, "i=%d \t n%d = %.0f \t n%d = %.0f  \t p%d = %.0f \t p%d = %.0f \n", i, g, x[i] * kToRpm,
                           g + 1, x[i] * r * kToRpm, g, tabAt(Tg, x[i]), g + 1, tabAt(Tn, x[i] * r));
        }
        /* upshift speed: the first speed from the power peak on where the next gear gives more */
        bool found = false;
        if (delta > 0)
            for (double s = nHat; s < xHi; s += delta)
                if (tabAt(Tg, s) < tabAt(Tn, s * r)) {
                    nmax(g) = s;
                    found = true;
                    break;
                }
        if (!found) {
            nmax(g) *= 0.95;
            ZORDrv_Log(100, "High optimal max. engine rpm (%frpm) in gear %d.", nmax(g) * kToRpm, g);
            ZORDrv_Log(10, "Function: ZORDrv_LearnNEng");
            ZORDrv_ErrRaise(inst, 100);
        }
        const double pHat = tabAt(Tg, nHat), pS = tabAt(Tg, nmax(g));
        const double thr = std::max(0.99 * pHat, pS);
        if (dbg) {
            ZORDrv_Log(10, "\n Min. rpm in gear=%d (n[rpm], p[W]):", g + 1);
            ZORDrv_Log(10, " pmax = %.0f in gear %d at n = %.0f", pHat, g, nHat * kToRpm);
            ZORDrv_Log(10, " p_s = %.0f in gear %d at NEngMax_S = %.0f", pS, g, nmax(g) * kToRpm);
            ZORDrv_Log(10, " Min rpm found, if p%d < 0.99*pmax(%.0f) or p%d < p_s", g, 0.99 * pHat, g);
        }
        /* the next gear's lowest speed: going down from the peak, where this gear falls below thr */
        double s = g == 1 ? std::min(nHat, xLo + 0.5 * (xHi - xLo)) : nHat;
        found = false;
        while (delta > 0 && s > xLo) {
            const double p = tabAt(Tg, s);
            if (dbg)
                ZORDrv_Log(10, "n%d = %.0f \t  p%d = %.0f\n", g, s * kToRpm, g, p);
            if (p < thr) {
                nmin(g + 1) = s * r;
                found = true;
                break;
            }
            s -= delta;
        }
        if (!found) {
            ZORDrv_Log(200, "Problems in identifying the optimal min. engine rpm in gear %d.", g + 1);
            ZORDrv_Log(10, "Function: ZORDrv_LearnNEng");
            ZORDrv_ErrRaise(inst, 200);
            nmin(g + 1) = 0.9 * nHat * r;
        }
        ZORDrv_TableDelete(Tg);
        Tg = Tn;
        nHat = nHatN;
    }
    ZORDrv_TableDelete(Tg);

    for (int k = 1; k < nG; ++k)
        if (nmin(k) > 0.75 * nmax(k)) {
            if (dbg)
                ZORDrv_Log(10, "ZORDrv_LearnNEng (t=%f): plausibility check: nmin(%d) (=%.0frpm) > 0.75*nmax(%d) (=%.0frpm)  \n",
                           inst->Time, k, nmin(k) * kToRpm, k, 0.75 * nmax(k) * kToRpm);
            nmin(k) = std::max(0.75 * nmax(k), Ln.nEngineIdle);
            if (dbg)
                ZORDrv_Log(10, "ZORDrv_LearnNEng (t=%f): corrected           nmin(%d) = %.0f rpm  \n", inst->Time, k,
                           nmin(k) * kToRpm);
        }
    if (nG >= 1) {
        nmin(1) = Ln.nEngineIdle;
        nmax(nG) = Ln.nEngineMax;
    }
    for (int k = 1; k <= nG - 2; ++k)
        if (nmax(k) < nmin(k + 1)) {
            if (dbg)
                ZORDrv_Log(10, "ZORDrv_LearnNEng (t=%f): plausibility check: nmax(%d) (=%.0frpm) > nmin(%d) (=%.0frpm)  \n",
                           inst->Time, k, nmax(k) * kToRpm, k + 1, nmin(k + 1) * kToRpm);
            nmin(k + 1) = std::max(0.9 * nmax(k), Ln.nEngineIdle);
            if (dbg)
                ZORDrv_Log(10, "ZORDrv_LearnNEng (t=%f): corrected           nmax(%d) (=%.0frpm) < nmin(%d) (=%.0frpm)  \n",
                           inst->Time, k, nmax(k) * kToRpm, k + 1, nmin(k + 1) * kToRpm);
        }

    auto& P = inst->Learn;
    const int nS = std::min(nF, (int)ZORDrv_nLearnGear);
    if (inst->NoLearnNEng_S == 1 && nS > 0)
        for (int g = 1; g <= nS; ++g) {
            P.nEngine_StandardMin[g] = nmin(g);
            P.nEngine_StandardMax[g] = nmax(g);
            nmin(g) = L.LearnSaveNEngMin2[g - 1];
            nmax(g) = L.LearnSaveNEngMax2[g - 1];
        }
    /* the host writes the parameters' tables back */
    const int nOut = std::max(nG, nS);
    for (int g = 1; g <= nOut; ++g) {
        P.nEngine_MaxSpeedMin[g] = nmin(g);
        P.nEngine_MaxSpeedMax[g] = nmax(g);
    }
    P.nLearn = std::max((int)P.nLearn, nOut);
    return 0;
}
