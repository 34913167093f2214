/* The tire stand-still model. */
#include "tire/TireStandStill.h"

#include "core/Log.h"
#include "params/InfoAccess.h"
#include "tire/Tire.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

/* the bound of the rate's spring and damper terms: their difference stays finite */
constexpr double kRateTermMax = 0x1p1000;

/* s/|s| outside the band, a smooth cubic through 0 inside it. */
double smoothSign(double s, double band)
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
    return std::fabs(x) < 0x1p-54 ? 1.0 : std::exp(x);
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

} // namespace

tTireStandStill* TireStandStill_New(tInfo* inf)
{
    auto ss = std::make_unique<tTireStandStill>();
    const auto get = [inf](const char* key, double def) { return iGetDoubleDef(inf, key, def); };
    ss->vMax = get("StandStill.vMax", 2.0);
    if (ss->vMax < 0.001)
        ss->vMax = 0.001;
    ss->vMaxInv = 1 / ss->vMax;
    ss->vMaxLong = get("StandStill.vMaxLong", 0.5);
    ss->vMaxLongInv = ss->vMaxLong > 0 ? 1 / ss->vMaxLong : 0;
    /* 0 would make the slip angle 0/0 at exact standstill: the same floor as for vMax. */
    ss->vMaxLat = get("StandStill.vMaxLat", 0.25);
    if (ss->vMaxLat < 0.001)
        ss->vMaxLat = 0.001;
    ss->vMaxLatInv = 1 / ss->vMaxLat;
    /* y / vMaxLat is y * vMaxLatInv to the bit for a power of two up to 1 (only the exponent
     * changes, upwards), so a tiny quotient is atan2's result itself */
    int e = 0;
    ss->vMaxLatPow2 = std::frexp(ss->vMaxLat, &e) == 0.5 && ss->vMaxLat <= 1;
    ss->cLong = std::max(0.001, get("StandStill.cLong", 0.01));
    ss->cSide = std::max(0.001, get("StandStill.cSide", 0.2));
    ss->StiffLong_min = get("StandStill.StiffLong_min", 55000);
    ss->StiffLong_max = get("StandStill.StiffLong_max", 1.4e8);
    ss->StiffLong_grad = get("StandStill.StiffLong_grad", 3e7);
    ss->StiffLong_offset = get("StandStill.StiffLong_offset", 50000);
    ss->StiffSide_min = get("StandStill.StiffSide_min", 125000);
    ss->StiffSide_max = get("StandStill.StiffSide_max", 1400000);
    ss->StiffSide_grad = get("StandStill.StiffSide_grad", 3000000);
    ss->StiffSide_offset = get("StandStill.StiffSide_offset", 50000);
    ss->DampLong = get("StandStill.DampLong", 10000);
    ss->DampSide = get("StandStill.DampSide", 10000);
    ss->StateVarLong_gradmax = get("StandStill.StateVarLong_gradmax", 0.15);
    ss->StateVarSide_gradmax = get("StandStill.StateVarSide_gradmax", 1);
    const double fsGrad = get("StandStill.ForceSlip_grad", 125000);
    const double vStribeck = get("StandStill.Vel_Stribeck", 10);

    if (!(ss->DampLong > 0) || !(ss->DampSide > 0)) {
        LogErrF(EC_Init, "Damping of the standstill model must be positive.");
        return nullptr;
    }
    if (!(fsGrad > 0)) {
        LogErrF(EC_Init, "Force-slip gradient of the standstill model must be positive.");
        return nullptr;
    }
    if (!(vStribeck > 0)) {
        LogErrF(EC_Init, "Stribeck velocity of the standstill model must be positive.");
        return nullptr;
    }
    /* |g/D| <= 1/D: the damper terms within the rate's bound, or no spring term passes */
    ss->kzMaxLong = 1 / ss->DampLong <= kRateTermMax ? kRateTermMax : -1;
    ss->kzMaxSide = 1 / ss->DampSide <= kRateTermMax ? kRateTermMax : -1;
    ss->ForceSlip_gradInv = 1 / fsGrad;
    ss->Vel_StribeckInv2 = 1 / (vStribeck * vStribeck);
    return ss.release();
}

int TireStandStill_Calc(tTireStandStill* ss, tTireIF* IF, double dt)
{
    const double vx = IF->P_v0_W[0], vy = IF->P_v0_W[1];
    const double ax = std::fabs(vx);
    const double s = IF->vBelt - vx;
    ss->dt = dt;
    const double h = dt > 0 ? dt : 0;   /* static evaluations: reset, no integration */

    if (ax > ss->vMax) {
        ss->Mode = 0;
        IF->Slp = s / ax;
        ss->zL = 0;
        IF->Alpha = std::atan2(vy, ax);
        ss->zS = 0;
        return 0;
    }
    const double* n = IF->Nev_0;
    if (!(n[2] > 0)) {
        LogErrF(EC_General, "Road normal vector must be positive for the stand still model");
        return -1;
    }
    ss->Mode = 2;
    double slp = (ax * ss->vMaxInv) * (s * ss->vMaxInv);

    if (ax < ss->vMaxLong) {
        const double cL = std::clamp(std::fabs(n[0] / n[2]) * ss->StiffLong_grad -
                                     ss->StiffLong_offset, ss->StiffLong_min, ss->StiffLong_max);
        const double kL = cL * ss->cLong;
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
        IF->Alpha = std::atan2(vy, ax);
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
    const double q = vy * ss->vMaxLatInv;
    const double alpha0 =
        ss->vMaxLatPow2 && std::fabs(q) < 0x1p-27 ? q : std::atan2(vy, ss->vMaxLat);
    IF->Alpha = alpha0 * (ax * ss->vMaxLatInv) +
                ss->FS * (ss->vMaxLat - ax) * ss->vMaxLatInv * ss->ForceSlip_gradInv;
    return 0;
}

void TireStandStill_Delete(tTireStandStill* ss)
{
    std::unique_ptr<tTireStandStill>{ss};
}
