/*
 * Relaxation of the tyre forces: a first-order lag on Fx, Fy, Mx and Mz of one instance, so
 * that the forces build up over a rolling distance. Called by the tyre routine once per
 * evaluation at positive rolling speed; runs in the thread that calculates the tyre.
 *
 * State (tTireCtx::Relax): the previous set, then the current set, each Fx, Fy, carried, Mx,
 * carried, Mz. Only a step with the update flag moves the current set into the previous one,
 * so repeated evaluations inside one step all start from the same state.
 */
#include "tire/library/TireLib.h"

#include <cmath>

namespace {

enum { RX = 0, RY = 1, RC1 = 2, RMX = 3, RC2 = 4, RMZ = 5, RCUR = 6 };

} // namespace

void TireRelax(tTireInst* ti, double v)
{
    tTireCtx* ctx = ti->Ctx;
    const tTireParams* par = ctx->Chars->Params;
    double* prev = ctx->Relax;
    double* cur = ctx->Relax + RCUR;

    /* Every speed up to 10 m/s counts as 10 m/s. */
    const double g = v > 10 ? 1 / v : 0.1;
    const double Fz = ti->Frc_A[2];
    /* Without a load range of the characteristics the lag takes its full length for any
     * load, and none without load. */
    const double loadFactor = ctx->FzMax > 0 ? 1 - std::exp(-3 * Fz / ctx->FzMax) : (Fz > 0 ? 1.0 : 0.0);
    const double tau0 = 1.35 * ctx->RelaxBase * loadFactor * g;

    double Fx = ti->Frc_A[0], Fy = ti->Frc_A[1];
    double Mx = ti->Trq_A[0], Mz = ti->Trq_A[2];
    const double rx = Fz >= 1 ? std::fabs(Fx) / Fz : std::fabs(Fx);
    const double ry = Fz >= 1 ? std::fabs(Fy) / Fz : std::fabs(Fy);
    const double taux = tau0 * std::exp(-30 * std::fabs(ti->LongSlip) * rx) * par->RelaxLenLong;
    const double tauy = tau0 * std::exp(-10 * std::fabs(ti->SlipAngle) * ry) * par->RelaxLenLat;

    if (ti->Job == 2) {
        prev[RX] = cur[RX] = Fx;
        prev[RY] = cur[RY] = Fy;
        prev[RMX] = cur[RMX] = Mx;
        prev[RMZ] = cur[RMZ] = Mz;
        cur[RC1] = prev[RC1];
        cur[RC2] = prev[RC2];
    }
    if (ti->Update) {
        prev[RX] = cur[RX];
        prev[RY] = cur[RY];
        prev[RMX] = cur[RMX];
        prev[RMZ] = cur[RMZ];
    }

    /* Backward Euler of tau y' + y = u; a zero time constant passes the input even at dt 0. */
    const double dt = ti->dt;
    const double kx = taux + dt != 0 ? dt / (taux + dt) : 1.0;
    const double ky = tauy + dt != 0 ? dt / (tauy + dt) : 1.0;
    Fx = prev[RX] + kx * (Fx - prev[RX]);
    Fy = prev[RY] + ky * (Fy - prev[RY]);
    Mx = prev[RMX] + ky * (Mx - prev[RMX]);
    Mz = prev[RMZ] + ky * (Mz - prev[RMZ]);
    cur[RX] = ti->Frc_A[0] = Fx;
    cur[RY] = ti->Frc_A[1] = Fy;
    cur[RMX] = ti->Trq_A[0] = Mx;
    cur[RMZ] = ti->Trq_A[2] = Mz;
}
