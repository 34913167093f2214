/* The tire stand-still model. */
#include "tire/TireStandStill.h"

#include "base/Log.h"
#include "params/InfoAccess.h"
#include "tire/Tire.h"
#include "tire/TireInt.h"

#include <algorithm>
#include <cmath>
#include <memory>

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
    const double termMax = TireStandStill_kRateTermMax;
    ss->kzMaxLong = 1 / ss->DampLong <= termMax ? termMax : -1;
    ss->kzMaxSide = 1 / ss->DampSide <= termMax ? termMax : -1;
    /* The lengthwise spring holds a braked tire against its damper. On a level road its law
     * gives StiffLong_min * cLong (550 N/m), whose deflection left from the stop then relaxes
     * over DampLong / kL (18 s): a parked car creeps for as long as it stands. The floor keeps
     * that time no longer than the sideways state's on a level road, DampSide / (StiffSide_min
     * * cSide) (0.4 s); a tyre is no softer lengthwise than sideways. */
    ss->kLong_min = ss->StiffSide_min * ss->cSide * (ss->DampLong / ss->DampSide);
    ss->ForceSlip_gradInv = 1 / fsGrad;
    ss->Vel_StribeckInv2 = 1 / (vStribeck * vStribeck);
    return ss.release();
}

double TireStandStill_AtanY(const tTireStandStill* ss, const tTireIF* IF)
{
    const double vy = IF->P_v0_W[1];
    const double den = TireStandStill_AlphaDen(ss, std::fabs(IF->P_v0_W[0]));
    /* a tiny quotient by vMaxLat is atan2's result itself (vMaxLatPow2, see New) */
    const double q = vy * ss->vMaxLatInv;
    return den == ss->vMaxLat && ss->vMaxLatPow2 && std::fabs(q) < 0x1p-27 ? q : tiremath::atan2(vy, den);
}

int TireStandStill_CalcWith(tTireStandStill* ss, tTireIF* IF, double dt, double atanY)
{
    return TireStandStill_StepWith(ss, IF, dt, atanY);
}

int TireStandStill_Calc(tTireStandStill* ss, tTireIF* IF, double dt)
{
    return TireStandStill_StepWith(ss, IF, dt, TireStandStill_AtanY(ss, IF));
}

void TireStandStill_NormalNotUp(void)
{
    LogErrF(EC_General, "Road normal vector must be positive for the stand still model");
}

void TireStandStill_Delete(tTireStandStill* ss)
{
    std::unique_ptr<tTireStandStill>{ss};
}
