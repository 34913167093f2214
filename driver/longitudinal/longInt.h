/*
 * Internal to driver/longitudinal: small helpers shared by the controller step, the starting logic
 * and the gear and clutch logic. The step saves its state when an accepted step begins and a
 * repeated call restores it and runs as that accepted call (Replay), so "accepted" below is true
 * for both; filters are stepped once per call from their saved stages.
 */
#ifndef KS_DRIVER_LONGITUDINAL_LONGINT_H
#define KS_DRIVER_LONGITUDINAL_LONGINT_H

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvInst.h"

#include <cmath>

namespace zordrv_long {

inline bool accepted(const tZORDrvInst* inst)
{
    return inst->NewTimeStep != 0 || inst->Lod.Replay != 0;
}

inline double filt(tZORDrvFilt2& f, double x, double T1, double T2, double dt)
{
    ZORDrv_Filt2Accept(&f);
    return ZORDrv_Filt2(&f, x, T1, T2, dt);
}

/* The nearest gear, halves away from zero. Gear numbers are whole, and a whole number converts
 * without the rounding call (a few steps ask it every cycle); anything else, NaN included,
 * takes lround. */
inline int gearOf(double g)
{
    if (std::fabs(g) < 1e9) {
        const long t = (long)g;
        if ((double)t == g)
            return (int)t;
    }
    return (int)std::lround(g);
}

/* The ratio of a gear (negative for reverse); gear 1 for neutral and out-of-range gears. */
inline double gearRatio(const tZORDrvInst* inst, int g)
{
    const auto& L = inst->Lod;
    if (g < 0 && -g < ZORDrv_nGearW)
        return -L.iBGearW[-g];
    if (g > 0 && g < ZORDrv_nGearW)
        return L.iFGearW[g];
    return L.iFGearW[1];
}

/* The second mark of the active shift-time set (gear engaged), 0 before the sets exist. */
inline double tShiftSecond(const tZORDrvInst* inst)
{
    return inst->Lod.tShift2 != nullptr ? *inst->Lod.tShift2 : 0.0;
}

inline bool backwardOrder(const tZORDrvInst* inst)
{
    const int dm = inst->ReCon.DriveMode;
    return dm == 3 || dm == 5 || (dm == 2 && inst->DrvDir == -1);
}

}   // namespace zordrv_long

/* The pedal phases of the starting logic, run by the pedal controller (ZORDrvLongStart.cpp). */
void ZORDrv_LongDynStartPedal(tZORDrvInst* inst);

#endif
