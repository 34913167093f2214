/*
 * Driving at the limit (ZORDrv_LongDynRaceLimits): how far the outer tyres are from their slip
 * limits becomes the speed-profile factor vFacSDV (the profile lookups of mode 1 multiply by
 * 1 + vFacSDV); when the racing driver learns its maximal speeds it also adapts the acceleration
 * map bin by bin and starts the LearnAero job, then a new speed profile, when enough has changed.
 *
 * Called by the speed correction once per call while the race driver is on. Its state lies in the
 * step's saved block (see ZORDrvLongDyn.cpp), so a repeated call starts from the committed values.
 * The map is written only while the LearnAero job is idle; the jobs are started and released only
 * here, in the stepping thread.
 */
#include "driver/longitudinal/ZORDrvLod.h"

#include "driver/course/ZORDrvSDC.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvThread.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr double k30 = 0.5235988, k60 = 1.0471975, kHalfPi = 1.5707963267948966;

double filt(tZORDrvFilt2& f, double x, double T1, double T2, double dt)
{
    ZORDrv_Filt2Accept(&f);
    return ZORDrv_Filt2(&f, x, T1, T2, dt);
}

/* Time constants of the learning filters from the utilisation x of a limit. */
void learnTau(double x, double* T1)
{
    if (x > 1)
        *T1 = 0.5;
    else if (x >= 0.1)
        *T1 = x / 2;
    else
        *T1 = 0.05;
}

double table(tZORDrvSpline* t, double x, double dflt)
{
    double y = dflt, slope;
    ZORDrv_TableEval(t, x, &y, &slope);
    return y;
}

}   // namespace

void ZORDrv_LongDynRaceLimits(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const bool acc = inst->NewTimeStep != 0 || L.Replay != 0;
    const double dt = inst->dt, vx = inst->vx_l, ax = inst->ax_l, ay = inst->ay_l;
    const double tShift2 = L.tShift2 != nullptr ? *L.tShift2 : 0.0;

    /* 1 */
    if (acc)
        L.SlipComb2C = L.SlipComb2;
    /* 2, 3: operating point and steadiness */
    if (acc) {
        const double rx = std::fabs(ax) / std::max(1e-6, ax >= 0 ? L.axAccMax : L.axBraMax);
        const double ry = std::fabs(ay) / std::max(1e-6, L.ayMax);
        if (rx < 0.3 && ry > 0.6)
            L.GGAngle = std::asin(std::min(1.0, ry));
        else if (rx > 0.6 && ry < 0.3)
            L.GGAngle = std::acos(std::min(1.0, rx));
        else
            L.GGAngle = 0.78539814;
        L.GGSteady = inst->Lad.OffCourseState == 0 && L.ShiftPhase == 0 && inst->TimeAcc - L.tShiftStart > tShift2;
    }
    /* 4: combined slips of the outer wheels */
    const int w0 = ay < 0 ? 0 : 1, w1 = ay < 0 ? 2 : 3;
    double r[2], phi[2];
    for (int k = 0; k < 2; ++k) {
        const int w = k == 0 ? w0 : w1;
        const double s = inst->SlipWheel[w], a = inst->SlipAngWhlAbs[w];
        const double x = s * std::cos(a), y = std::sin(a);
        r[k] = std::sqrt(x * x + y * y);
        phi[k] = std::atan2(y, x);
    }
    if (r[1] > r[0]) {
        std::swap(r[0], r[1]);
        std::swap(phi[0], phi[1]);
    }
    L.SlipComb1 = std::min(1.0, r[0]);
    L.SlipComb2 = std::min(1.0, r[1]);
    /* 5: weighting of the two wheels */
    const double wr = inst->Learn.RaceLearnRate * 0.667;
    const double wb = wr > 1 ? 1.0 : wr < 0 ? 0.0 : wr;
    const double R = (1 - wb) * L.SlipComb1 + wb * L.SlipComb2;
    const double Phi = (1 - wb) * phi[0] + wb * phi[1];
    /* 6: limit in the direction of the slip */
    const double sxMax = table(L.TabSlipLong, vx, 0.2), aMax = table(L.TabSlipSide, vx, 0.1);
    L.SlipLimDir = std::fabs(std::sin(Phi)) * std::sin(aMax) + std::fabs(std::cos(Phi)) * sxMax;
    L.SlipExcessGG = R - L.SlipLimDir;
    L.SlipMargin = 1.5 * L.SlipLimDir - L.SlipComb1;
    /* 7: rate of the smaller slip */
    {
        const double d = std::fabs(L.SlipComb2 - L.SlipComb2C) * inst->dtInv;
        const bool up = d > L.SlipRate;
        L.SlipRate = filt(L.fSlipRate, d, up ? 0.25 : 1.0, up ? 0.125 : 0.5, dt);
        if (acc && std::fabs(L.Pedal) < 0.99)
            L.SlipExcessInt += L.SlipExcessGG * dt;
    }
    /* 8: the profile factor */
    {
        const double prev = L.vFacSDV;
        double trg = 0;
        if (!(L.Pedal >= 0.999 || !L.GGSteady || L.SlipRate >= 0.1))
            trg = std::clamp(-L.SlipExcessGG, -0.1, 0.1);
        if (L.GGAngle > k30 && L.GGAngle < k60)
            trg = 0;
        L.vFacSDVTrg = trg;
        const bool slow = trg != 0 && std::fabs(trg) > std::fabs(prev);
        L.vFacSDV = filt(L.fvFacSDV, trg, slow ? 1.0 : 0.25, slow ? 0.5 : 0.125, dt);
        L.vFacSDVRate = std::clamp((L.vFacSDV - prev) * inst->dtInv, -0.01, 0.01);
    }
    if (!inst->Learn.MaxSpeed)
        return;

    /* the worker writes its state word when it ends (release); read it as such */
    auto state = [inst](int job) {
        return std::atomic_ref<int32_t>(inst->ThState[job]).load(std::memory_order_acquire);
    };
    const bool aeroIdle = state(ZORDrv_Job_LearnAero) == 0;
    if (acc && L.GGSteady && aeroIdle) {
        /* 9: one map sample every 0.01 s */
        if (L.tLearnSample > 0.01) {
            L.tLearnSample = 0;
            ZORDrv_LongDynMapSample(inst);
        }
        /* 10: LearnAero when the factor has moved far enough */
        if (L.tLearnAero > 10 && std::fabs(L.vFacSDV) > 0.025)
            L.tLearnAero = L.tLearnAeroC = 61;
        if (L.tLearnAero > 60 && std::fabs(ay) < 0.25 * L.ayMax && std::fabs(inst->ayJerk) < 0.5 && ax > -1) {
            L.tLearnAero = L.tLearnAeroC = 0;
            ZORDrv_Th_Create_LearnAero(inst);
        }
    }
    /* 11: take the results over */
    if (state(ZORDrv_Job_LearnAero) == 2) {
        ZORDrv_Th_Detach_LearnAero(inst);
        ZORDrv_Th_Create_GenSDV(inst);
    }
    if (state(ZORDrv_Job_GenSDV) == 2)
        ZORDrv_Th_Detach_GenSDV(inst);
}

void ZORDrv_LongDynMapSample(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    tZORDrvAccMap& M = L.AccMap;
    const double vx = inst->vx_l, ax = inst->ax_l, dt = inst->dt;
    /* with the cross slope from the road, the limit of a level road is recorded */
    const double ay = inst->Long.LatInclFromRoad
                          ? ZORDrv_SDCLatIncFlat(inst, inst->sRoad, std::fabs(inst->Lad.CurvDDC), inst->ay_l)
                          : inst->ay_l;
    L.vMaxReached = std::max(L.vMaxReached, vx);
    const int n = std::clamp((int)M.nop, 0, (int)ZORDrv_nAccMapMax);
    if (vx < 0 || n < 2)
        return;
    int bin = ZORDrv_BSearch(L.MapBinV, n - 1, (float)vx);
    if (bin < n - 1)
        ++bin;
    if (bin != L.MapBinCur) {
        L.MapBinPrev = L.MapBinCur;
        L.MapBinCur = bin;
    }
    L.MapBinMin = std::min(L.MapBinMin, bin);
    L.MapBinMax = std::max(L.MapBinMax, bin);
    const int prev = std::clamp((int)L.MapBinPrev, 0, n - 1);
    auto copyLow = [&](float* a) {
        if (bin == 1)
            a[0] = a[1];
    };
    if (inst->Learn.VehicleLimits) {
        switch (inst->LearnBlk.AccLearnMode) {
        case 1:
            if (ax > M.axAccel[bin])
                M.axAccel[bin] = (float)ax, copyLow(M.axAccel);
            break;
        case 2:
            if (ax < M.axBrake[bin])
                M.axBrake[bin] = (float)ax, copyLow(M.axBrake);
            break;
        case 3:
            if (std::fabs(ay) > M.ay[bin])
                M.ay[bin] = (float)std::fabs(ay), copyLow(M.ay);
            break;
        default: break;
        }
        return;
    }
    const double k = 1 - inst->Learn.RaceLearnRate;
    double T;
    learnTau(std::fabs(ay / std::max(1e-6, L.ayMax)) * k, &T);
    L.ayLearnF = filt(L.fAyLearn, ay, T, T / 2, dt);
    if (ax < 0)
        learnTau(std::fabs(ax / std::max(1e-6, L.axBraMax)) * k, &T);
    else
        T = 0.1;
    L.axLearnF = filt(L.fAxLearn, ax, T, T / 2, dt);
    double axL = 0, ayL = 0;
    ZORDrv_GGLimit(vx, L.axLearnF, L.ayLearnF, &axL, &ayL, L.Spay_vx, L.SpaxAccel, L.SpaxBrake, L.TabGGExpAcc,
                   L.TabGGExpBrake);
    const double rate = L.RaceRate, red = L.RaceRedStep;
    const bool sideslip = inst->Lad.SideslipState != 0;
    if (L.GGAngle < k30) {
        if (axL > 0 && inst->axJerk <= 0 && L.Pedal > 0.99) {
            float* A = M.axAccel;
            if (sideslip) {
                A[bin] -= (float)(0.1 * red), A[prev] -= (float)(0.1 * red);
            } else if (L.vFacSDV < -0.01) {
                A[bin] += (float)(L.vFacSDV * red), A[prev] += (float)(L.vFacSDV * red);
            } else if (A[bin] < axL && L.GGAngle < L.RaceAngleMax) {
                A[bin] = (float)(axL * rate + A[bin] * (1 - rate));
                copyLow(A);
            }
        } else if (axL < 0) {
            float* B = M.axBrake;
            if (sideslip) {
                B[bin] += (float)(0.1 * red), B[prev] += (float)(0.1 * red);
            } else if (L.vFacSDV < -0.01) {
                B[bin] -= (float)(L.vFacSDV * red), B[prev] -= (float)(L.vFacSDV * red);
            } else if (B[bin] > axL && L.GGAngle < L.RaceAngleMax) {
                B[bin] = (float)(axL * rate + B[bin] * (1 - rate));
                copyLow(B);
            }
        }
    } else if (L.GGAngle > k60) {
        float* Y = M.ay;
        if (sideslip) {
            Y[bin] -= (float)(0.1 * red), Y[prev] -= (float)(0.1 * red);
        } else if (L.vFacSDV < -0.01) {
            Y[bin] -= (float)(std::fabs(L.vFacSDV) * red), Y[prev] -= (float)(std::fabs(L.vFacSDV) * red);
        } else if (L.GGAngle > kHalfPi - L.RaceAngleMax && Y[bin] < std::fabs(ayL)) {
            Y[bin] = (float)((1 - rate) * Y[bin] + rate * std::fabs(ayL));
            copyLow(Y);
        }
    }
}
