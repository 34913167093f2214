/*
 * The tire stand-still model: below small speeds slip and slip angle come from two elastic,
 * damped states (longitudinal, lateral) instead of velocity quotients, so that a vehicle can
 * stand on a slope and drive off without chatter. Used by the table and formula tire kinds.
 *
 * Threads: made and freed with its kind instance in the test-run start and end threads; Calc
 * runs in the cycle of whichever thread calls the tire. No shared state.
 */
#ifndef KS_TIRE_TIRESTANDSTILL_H
#define KS_TIRE_TIRESTANDSTILL_H

#include "numerics/NumUtil.h"
#include "tire/Tire.h"
#include "tire/TireInt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

struct tInfo;

struct tTireStandStill {
    /* parameters */
    double vMax, vMaxInv;              /* m/s, s/m */
    double vMaxLong, vMaxLongInv;
    double vMaxLat, vMaxLatInv;
    int    vMaxLatPow2;                /* 1: vMaxLat a power of two, at most 1 m/s */
    double cLong, cSide;
    double StiffLong_min, StiffLong_max, StiffLong_grad, StiffLong_offset;   /* N/m */
    double StiffSide_min, StiffSide_max, StiffSide_grad, StiffSide_offset;   /* N/m */
    double DampLong, DampSide;                                               /* N s/m */
    double kLong_min;                  /* N/m, floor of kL (see New) */
    double kzMaxLong, kzMaxSide;       /* the rates' spring-term bound, -1: none (see Calc) */
    double StateVarLong_gradmax, StateVarSide_gradmax;                       /* m/s */
    double ForceSlip_gradInv;                                                /* 1/N */
    double Vel_StribeckInv2;                                                 /* s²/m² */
    /* state */
    int32_t Mode;                      /* 0 rolling, 2 stand-still active */
    double  zL, zS;                    /* m */
    double  zLp, zSp;                  /* m/s, last rates */
    double  FL, FS;                    /* N */
};

/* A model from the tire file's "StandStill." keys, or NULL after the error. */
tTireStandStill* TireStandStill_New(tInfo* inf);
/* Sets Slp and Alpha from P_v0_W, vBelt and Nev_0. 0, or -1 (road normal not upwards in
 * stand-still; Slp and Alpha keep their values). dt <= 0 resets the active states. */
int  TireStandStill_Calc(tTireStandStill* ss, tTireIF* IF, double dt);
/* the bound of the rate's spring and damper terms: their difference stays finite */
constexpr double TireStandStill_kRateTermMax = 0x1p1000;

namespace tire_standstill {

/* s/|s| outside the band, a smooth cubic through 0 inside it. */
inline double smoothSign(double s, double band)
{
    const double u = std::fabs(s) / band;
    if (u >= 1)
        return s > 0 ? 1 : -1;
    return (s / band) * (1.5 * u - 0.5 * u * u * u);
}

/* A standing tire's speeds are tiny, and so are these arguments. Below 2^-54 exp rounds to 1
 * and for |q| below 2^-27 atan(q) rounds to q (its next term is under half an ulp), the
 * library's own results (the tire tests walk the range): the calls are skipped there. */
inline double expS(double x)
{
    return std::fabs(x) < 0x1p-54 ? 1.0 : tiremath::exp(x);
}

/* A state's rate (g(v)/D - k/D z)(1 - e) + v e, e = exp(-v² w). Where exp rounds to one the
 * first product is a signed zero and the rate is v itself, so the smooth sign is not formed;
 * v = 0 keeps the sum (its zero's sign comes from the product), and so does a spring term
 * beyond kzMax, which with the bounded damper term keeps the difference finite (an infinite or
 * NaN difference times zero is NaN). kzMax is negative for an unbounded damper term. */
inline double stateRate(double v, double band, double w, double D, double kzMax, double k,
                        double z)
{
    const double x = -v * v * w;
    const double kz = k / D * z;
    if (std::fabs(x) < 0x1p-54 && std::fabs(v) > 0 && std::fabs(kz) <= kzMax)
        return v;
    const double e = expS(x);
    return (smoothSign(v, band) / D - kz) * (1 - e) + v * e;
}

} // namespace tire_standstill

/* The error of a road normal that does not point upwards. */
void TireStandStill_NormalNotUp(void);

/* The slip angle's arc tangent is atan2(P_v0_W.y, this) of |P_v0_W.x| = ax: ax itself above
 * vMax or vMaxLat, else vMaxLat. A kind that steps its tires side by side forms the arc tangents
 * at once (TireStandStill_StepWith). */
inline double TireStandStill_AlphaDen(const tTireStandStill* ss, double ax)
{
    return ax > ss->vMax || ax > ss->vMaxLat ? ax : ss->vMaxLat;
}

/* TireStandStill_Calc with the arc tangent given: atanY = atan2(P_v0_W.y,
 * TireStandStill_AlphaDen(ss, |P_v0_W.x|)). */
inline int TireStandStill_StepWith(tTireStandStill* ss, tTireIF* IF, double dt, double atanY)
{
    using namespace tire_standstill;
    const double vx = IF->P_v0_W[0], vy = IF->P_v0_W[1];
    const double ax = std::fabs(vx);
    const double s = IF->vBelt - vx;
    const double h = dt > 0 ? dt : 0;   /* static evaluations: reset, no integration */

    if (ax > ss->vMax) {
        ss->Mode = 0;
        IF->Slp = s / ax;
        ss->zL = 0;
        IF->Alpha = atanY;
        ss->zS = 0;
        return 0;
    }
    const double* n = IF->Nev_0;
    if (!(n[2] > 0)) {
        TireStandStill_NormalNotUp();
        return -1;
    }
    ss->Mode = 2;
    double slp = (ax * ss->vMaxInv) * (s * ss->vMaxInv);

    if (ax < ss->vMaxLong) {
        const double cL = std::clamp(std::fabs(n[0] / n[2]) * ss->StiffLong_grad -
                                     ss->StiffLong_offset, ss->StiffLong_min, ss->StiffLong_max);
        const double kL = std::max(cL * ss->cLong, ss->kLong_min);
        if (dt <= 0)
            ss->zL = 0;
        double rate = stateRate(s, 0.01, ss->Vel_StribeckInv2, ss->DampLong, ss->kzMaxLong,
                                kL, ss->zL);
        rate = std::clamp(rate, -ss->StateVarLong_gradmax, ss->StateVarLong_gradmax);
        ss->zL += rate * h;
        ss->zLp = rate;
        ss->FL = rate * ss->DampLong + ss->zL * kL;
        slp += (ss->vMaxLong - ax) * ss->vMaxLongInv * ss->FL * ss->ForceSlip_gradInv;
    }
    IF->Slp = slp;

    if (ax > ss->vMaxLat) {
        IF->Alpha = atanY;
        return 0;
    }
    const double cS = std::clamp(std::fabs(n[1] / n[2]) * ss->StiffSide_grad -
                                 ss->StiffSide_offset, ss->StiffSide_min, ss->StiffSide_max);
    const double kS = cS * ss->cSide;
    if (dt <= 0)
        ss->zS = 0;
    double rate = stateRate(vy, 0.1, ss->Vel_StribeckInv2, ss->DampSide, ss->kzMaxSide, kS,
                            ss->zS);
    rate = std::clamp(rate, -ss->StateVarSide_gradmax, ss->StateVarSide_gradmax);
    ss->zS += h * rate;
    ss->zSp = rate;
    ss->FS = ss->zS * kS + rate * ss->DampSide;
    IF->Alpha = atanY * (ax * ss->vMaxLatInv) +
                ss->FS * (ss->vMaxLat - ax) * ss->vMaxLatInv * ss->ForceSlip_gradInv;
    return 0;
}

/* TireStandStill_StepWith, not inline. */
int TireStandStill_CalcWith(tTireStandStill* ss, tTireIF* IF, double dt, double atanY);

/* The rolling case inline, for a kind whose tire mostly rolls and which forms the slip angles
 * itself (the Magic Formula, for a car's tires at once): above vMax the states are simply off
 * and Slp is set, and true leaves Alpha = atanY to the caller; otherwise
 * TireStandStill_CalcWith, whose result goes to *rc, and false. */
inline bool TireStandStill_RollingSlip(tTireStandStill* ss, tTireIF* IF, double dt, double atanY,
                                       int* rc)
{
    const double vx = IF->P_v0_W[0];
    const double ax = std::fabs(vx);
    if (!(ax > ss->vMax)) {
        *rc = TireStandStill_CalcWith(ss, IF, dt, atanY);
        return false;
    }
    ss->Mode = 0;
    IF->Slp = (IF->vBelt - vx) / ax;
    ss->zL = 0;
    ss->zS = 0;
    *rc = 0;
    return true;
}
/* The slip angle's arc tangent of TireStandStill_Calc: atan2(P_v0_W.y,
 * TireStandStill_AlphaDen(ss, |P_v0_W.x|)). */
double TireStandStill_AtanY(const tTireStandStill* ss, const tTireIF* IF);
/* TireStandStill_Calc by way of the rolling case: the same results. */
inline int TireStandStill_CalcRolling(tTireStandStill* ss, tTireIF* IF, double dt)
{
    int rc = 0;
    const double atanY = TireStandStill_AtanY(ss, IF);
    if (TireStandStill_RollingSlip(ss, IF, dt, atanY, &rc))
        IF->Alpha = atanY;
    return rc;
}
/* m/s: below this belt speed a kind fades its rolling resistance moment Trq_W.y out by
 * Num_CosRamp of the belt speed (the Magic Formula's group step: in its lanes). */
constexpr double TireStandStill_vBeltFade = 0.01;
/* Fades Trq_W.y out at belt speeds below TireStandStill_vBeltFade. 0. */
inline int TireStandStill_FadeRollTrq(tTireStandStill* /*ss*/, tTireIF* IF)
{
    if (!(std::fabs(IF->vBelt) >= TireStandStill_vBeltFade))
        IF->Trq_W[1] *= Num_CosRamp(IF->vBelt, TireStandStill_vBeltFade);
    return 0;
}
void TireStandStill_Delete(tTireStandStill* ss);

#endif
