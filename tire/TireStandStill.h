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
    double kzMaxLong, kzMaxSide;       /* the rates' spring-term bound, -1: none (see Calc) */
    double StateVarLong_gradmax, StateVarSide_gradmax;                       /* m/s */
    double ForceSlip_gradInv;                                                /* 1/N */
    double Vel_StribeckInv2;                                                 /* s²/m² */
    /* state */
    double  dt;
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
/* The same with the rolling case inline, for a kind whose tire mostly rolls: it reads Slp and
 * Alpha right after, and above vMax the states are simply off. */
inline int TireStandStill_CalcRolling(tTireStandStill* ss, tTireIF* IF, double dt)
{
    const double vx = IF->P_v0_W[0];
    const double ax = std::fabs(vx);
    if (!(ax > ss->vMax))
        return TireStandStill_Calc(ss, IF, dt);
    ss->dt = dt;
    ss->Mode = 0;
    IF->Slp = (IF->vBelt - vx) / ax;
    ss->zL = 0;
    IF->Alpha = std::atan2(IF->P_v0_W[1], ax);
    ss->zS = 0;
    return 0;
}
/* Fades Trq_W.y out at belt speeds below 0.01 m/s. 0. Inline: every step of a standing tire
 * calls it, and from 0.01 m/s on the ramp is 1, x * 1 is x in every bit, so only the test
 * remains of it for a rolling one. */
inline int TireStandStill_FadeRollTrq(tTireStandStill*, tTireIF* IF)
{
    if (!(std::fabs(IF->vBelt) >= 0.01))
        IF->Trq_W[1] *= Num_CosRamp(IF->vBelt, 0.01);
    return 0;
}
void TireStandStill_Delete(tTireStandStill* ss);

#endif
