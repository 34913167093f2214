/*
 * Following the chosen target: filtered target speed and acceleration, desired and relaxed
 * distance, and the state machine that turns the gap into the remote-control order of the
 * longitudinal controller.
 */
#include "driver/traffic/ZORDrvTrf.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvInst.h"

#include <algorithm>
#include <cmath>

namespace {

/* A filter whose working states are committed at once and stepped again with the same input. */
double filtTwice(tZORDrvFilt2* f, double x, double T1, double T2, double dt)
{
    ZORDrv_Filt2(f, x, T1, T2, dt);
    ZORDrv_Filt2Accept(f);
    return ZORDrv_Filt2(f, x, T1, T2, dt);
}

} // namespace

// Runs in stages: filter the target's speed and acceleration, work out the desired and relaxed
// distances, derive the margin left after braking, pick a speed command u with its state n, then
// blend and filter u and write it to inst->ReCon. The early returns skip that order, but with a
// target present its speed filters are stepped before the first state check, so they are current
// when following starts.
void ZORDrv_TrfFollow(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    tZORDrvLod& L = inst->Lod;
    auto& rc = inst->ReCon;
    const tZORDrvTrfTarget& Tg = T.TrgFol != nullptr ? *T.TrgFol : T.TrgOwn;
    const double v = inst->vx_l, dt = inst->dt;

    if (!Tg.Targ_Dtct) {
        // Only the following states are cleared here; 4, 5 and 27 to 31 are set by
        // ZORDrv_TrfDriveModes and must survive a missing target.
        if (T.TrfState >= 11 && T.TrfState <= 25) {
            T.TrfState = 0;
            T.FollowBrake = 0;
        }
        T.FollowFiltersOn = 0;
        T.aTargF = 0;
        ZORDrv_Filt2Set(&T.faTarg, 0);
        ZORDrv_Filt2Set(&T.faRel, 0);
        ZORDrv_Filt2Set(&T.fGap, 0);
        // The negative preset marks a fresh target: while the filtered value is below zero, the
        // gap filter gets time constants of zero.
        ZORDrv_Filt2Set(&T.fK, -0.01);
        T.GapErr = 0;
        return;
    }
    const double vT = v + Tg.dSpeed;
    // On the first step with a target the speed filter and its previous value start at the present
    // speed, so the first derivative does not see a jump from an old target.
    if (T.FollowFiltersOn == 0) {
        T.FollowFiltersOn = 1;
        ZORDrv_Filt2Set(&T.fvTarg, vT);
        T.vTargPrev = vT;
    }
    const double s = std::fabs(L.axTrg);
    // A larger longitudinal target acceleration shortens the lag: axTrg 0.4 gives 0.6 s and 0.3 s,
    // above 0.9 it stays at 0.1 s and 0.05 s.
    const double T1 = s > 0.9 ? 0.1 : 1 - s, T2 = s > 0.9 ? 0.05 : (1 - s) / 2;
    T.vTargF = ZORDrv_Filt2(&T.fvTarg, vT, T1, T2, dt);
    double a = (T.vTargF - T.vTargPrev) * inst->dtInv;
    if (std::fabs(a) > 20)
        a = T.faTarg.s2;   /* a jump of the object, not an acceleration */
    const double T3 = s <= 1 ? (1.5 - s) * 0.1 : 0.05, T4 = s <= 1 ? (1.5 - s) * 0.05 : 0.025;
    T.aTargF = ZORDrv_Filt2(&T.faTarg, a, T3, T4, dt);
    T.vTargPrev = T.vTargF;
    T.aRelF = ZORDrv_Filt2(&T.faRel, T.aTargF - inst->ax_l, T3, T4, dt);

    if (!(T.TrfState == 0 || (T.TrfState >= 10 && T.TrfState <= 26)))
        return;
    T.TrfStatePrev = T.TrfState;
    if (T.TrfState < 11) {
        ZORDrv_Filt2Set(&T.faCmd, 0);
        ZORDrv_Filt2Set(&T.fvCmd, v);
        T.vCmdStart = v;
        // Five seconds in the past is beyond the 0.5 s blend window, so no old blend is continued
        // when following starts.
        T.tCmdChange = inst->Time - 5;
    }
    // The preview grows with the car's speed up to 5 m/s and is capped by the target's speed: at 3
    // m/s the target is extrapolated by at most 0.6 s.
    double tp = std::min(L.tPreviewDDC * std::clamp(0.2 * v, 0.0, 1.0), 0.2 * T.vTargF);
    double vA = T.vTargF + T.aTargF * tp;
    double c;
    if (vA < 0) {
        vA = 0;
        c = v;
    } else {
        c = v - vA;
    }
    const double vm = (T.vTargF + v) / 2;
    // The time gap applies to the mean of both speeds: target 20, car 24 and 1.5 s give 33 m. The
    // floor of 1 m also keeps the division for GapRatio defined.
    T.DistDesired = T.DistDesired2 = std::max({T.TimeGapMin * vm, T.DistMin, 1.0});
    double x = 0;
    // From OvtStatus 1 on x stays 0, so the relaxed distance falls to DistMin. Otherwise it
    // shrinks further below 10 m/s; at 5 m/s it is halved.
    if (T.OvtStatus < 1) {
        x = T.TimeGapMax * vm;
        if (0.1 * v <= 1)
            x *= 0.1 * v;
        x = std::max(0.0, x);
    }
    T.DistRelax = std::min(std::max(x, T.DistMin), T.DistMax);
    // Takes off the distance lost to closing during the filter time T3: -10 m/s and 0.15 s shorten
    // the gap by 1.5 m.
    const double r = L.StartState == 0 ? std::min(0.0, Tg.dSpeed * T3) : 0;

    double e;
    const bool fm23 = T.FolMode == 2 || T.FolMode == 3;
    if (fm23 && T.OvtStatus == 1) {
        e = (T.PathLaneDiff == 0 && T.TrgOwn.Targ_Dtct == 1 ? r + std::min(Tg.dDist, T.TrgOwn.dDist)
                                                              : r + Tg.dDist) -
            T.DistDesired;
        T.ShrinkOn = 0;
    } else if (fm23 && T.OvtStatus < 1 && T.PathLaneDiff == 0) {
        // The first step only starts the clock. After that the desired distance gives way by 1 m
        // per second down to DistMin, so 20 m have become 15 m after 5 s at constant speed.
        if (!T.ShrinkOn) {
            T.ShrinkOn = 1;
            T.tShrink = 0;
            e = r + Tg.dDist - T.DistDesired;
        } else {
            T.tShrink += dt;
            T.DistDesired2 = std::max(T.DistMin, T.DistDesired - T.tShrink);
            e = Tg.dDist - T.DistDesired2;
        }
    } else {
        if (fm23)
            T.ShrinkOn = 0;
        e = r + Tg.dDist - T.DistDesired;
    }
    if (Tg.Passed)
        ZORDrv_Filt2Set(&T.fK, -0.01);
    // The gap filter becomes slower with speed: its first time constant tends to 0.5 s at 2.5 m/s
    // and to 1 s from 5 m/s on.
    const double k = std::min(1.0, 0.2 * v);
    double kF = ZORDrv_Filt2(&T.fK, k, 0.5, 0.25, dt);
    double Tg1 = 0, Tg2 = 0;
    if (kF >= 0) {
        if (inst->NewTimeStep)
            kF = filtTwice(&T.fK, k, 0.5, 0.25, dt);
        Tg1 = kF;
        Tg2 = kF / 2;
    }
    T.GapErr = ZORDrv_Filt2(&T.fGap, e, Tg1, Tg2, dt);
    T.GapRatio = T.GapErr / T.DistDesired;
    const double rho = ZORDrv_Filt2(&T.fRho, (T.GapRatio - T.GapRatioPrev) / dt, 0.5, 0.25, dt);
    T.GapRatioPrev = T.GapRatio;
    T.GapRange = T.DistRelax - T.DistDesired;
    if (T.GapRange < 1)
        T.GapRange = 1;
    // R places the gap between the desired distance (0) and the relaxed one (1). With 20 m
    // desired, 60 m relaxed and a gap of 30 m it is 0.25. The 1 m floor of GapRange avoids a
    // division by zero.
    const double R = std::max(T.GapErr, 1e-5) / T.GapRange;
    T.GapRatioRelax = R;

    double aL;
    // The limit is a deceleration while closing by more than 0.5 m/s and an acceleration
    // otherwise. Both have a positive floor because aL is a divisor below.
    if (c > 0.5) {
        aL = std::min(1.0, 0.2 * v) * std::min(rc.Decel, L.axBraMax);
        if (aL < 1)
            aL = 1;
    } else {
        aL = std::max(0.1, std::min(rc.Accel, L.axAccMax));
    }
    const double dtAB = inst->Long.dtAccBrake;
    // Distance needed to match the target's speed, plus the way covered while changing from gas to
    // brake. Closing at 6 m/s with aL 3, 20 m/s and 0.2 s needs 6 + 4 = 10 m, before the relative
    // acceleration term. GapMargin is what remains of the gap error after that.
    T.dBrake = c > 0 ? c * c / (2 * aL) + dtAB * v - T3 * T3 * T.aRelF / 2 : 0;
    T.GapMargin = T.GapErr - T.dBrake;

    if ((T.FolMode == 0 || T.OvtLaneSameDir != 1) && T.OvtStatus >= 1 && T.OvtStatus <= 9 && T.OvtStatus != 5 &&
        T.OvtStatus != 6 && (T.PathLaneDiff != 0 || inst->LatShift > 0.5 || T.GapErr > 0)) {
        if (T.TrfState >= 11 && T.TrfState <= 25) {
            T.TrfState = 0;
            T.FollowBrake = 0;
        }
        // While overtaking suspends the following, its last speed command is passed on only in a
        // step where the drive mode differs from the previous one.
        if (T.DriveModePrevStep != rc.DriveMode)
            rc.Speed = T.vCmd;
        T.DriveModePrevStep = rc.DriveMode;
        return;
    }
    T.DriveModePrevStep = rc.DriveMode;

    bool toStep22Only = false;
    if (R >= 1 && T.TrfState > 12 && T.TrfState != 28) {
        // Following is dropped when the car almost stands with plenty of margin, or when the
        // target is beyond DistMax, is not braking and no gear shift runs.
        if ((v < 1 && T.GapMargin > std::max(10.0, 2 * T.DistDesired)) ||
            (Tg.dDist > T.DistMax && T.GapMargin > 0 && T.aTargF > -0.1 && L.ShiftActive == 0)) {
            T.FollowBrake = 0;
            T.TrfState = 0;
            if (T.GapMargin >= 0)
                return;
            toStep22Only = true;
        } else if (T.aRelF > 0.1 && Tg.dSpeed > 0 && L.ShiftActive == 0) {
            T.TrfState = 11;
        } else if (T.GapMargin >= 0 && T.TrfState < 11) {
            return;
        }
    } else if (T.GapMargin >= 0 && T.TrfState < 11) {
        // Following does not begin before the margin is used up; a target far enough ahead leaves
        // the order as it is.
        return;
    }
    if (!toStep22Only && T.FollowBrake == 0 && T.TrfState > 11)
        T.FollowBrake = 1;

    /* Speed command u and the new state n. */
    const double q = std::max(std::fabs(Tg.dSpeed / aL), std::clamp(T.vCmdLast, 1.0, 5.0));
    const double dB = std::min(T.dBrake, T.GapErr);
    const double vIdle = inst->Learn.vIdle;
    double u = 0;
    int n = 0;
    bool skipLimit = false, noBlend = false;
    if ((L.StartState == 1 || L.StartState == 2) && (T.GapMargin > 0 || vIdle > T.vTargF)) {
        if (L.StartState == 1 && T.GapMargin > 2.5 * vIdle) {
            T.FollowBrake = 0;
            T.TrfState = 0;
            if (rc.Speed < 0) {
                u = rc.Speed;
                n = 19;
                skipLimit = true;
            } else {
                T.vCmdLast = 0;
                u = 0;
                n = 0;
                noBlend = true;
            }
        } else {
            // Start of motion: the car takes the target's speed once that exceeds the idle speed.
            // Below it, StartState 1 keeps standing and StartState 2 creeps at idle speed.
            n = 12;
            u = vIdle < T.vTargF ? T.vTargF : (L.StartState == 1 ? 0 : vIdle);
        }
    } else if (T.FollowBrake == 1 && T.FolMode == 0 && T.OvtStatus < 1 && T.OvtStatus != -6 &&
               T.TimeGapSpread == 1 && T.vCmdLast < (dB / q + vA) * 1.25 && (R > 0.001 || rho > -0.1)) {
        const double e0 = T.EcoFac, d = Tg.dSpeed;
        double ar, f;
        if (R < 0.25) {
            // The pull back grows with the square of the shortfall: R 0.05 gives -0.4 m/s2, and
            // closing at 2 m/s with an EcoFac of 0.5 adds -0.375. Stronger braking passes the 0.5
            // s filter, its release the 10 s one; the branch above 0.75 mirrors this for
            // accelerating.
            n = 15;
            ar = -10 * (0.25 - R) * (0.25 - R) + (d < 0 ? 0.25 * d * (1 - e0 / 2) : 0);
            f = ar < T.aCmdPrev ? ZORDrv_Filt2(&T.faCmd, ar, 0.5, 0.25, dt) : ZORDrv_Filt2(&T.faCmd, ar, 10, 5, dt);
        } else if (R <= 0.75) {
            /* Inside the band the car matches the target's speed. A term of -0.3 d (0.9 - e0)
             * with a 10 s filter speeds up while closing and, with the eco factor near 0.9,
             * vanishes: the gap then drifts through the band and swings between its edges
             * (about 23 to 68 m at 15 m/s). Matching at 0.3 d with the short filter lets the
             * gap settle where the car entered the band. */
            n = 16;
            ar = 0.3 * d;
            f = ZORDrv_Filt2(&T.faCmd, ar, 0.5, 0.25, dt);
        } else {
            n = 14;
            ar = (R - 0.75) * 0.1 * (1 - e0) + (d > 0 ? 0.25 * d * (1 - e0 / 2) : 0);
            f = ar > T.aCmdPrev ? ZORDrv_Filt2(&T.faCmd, ar, 0.5, 0.25, dt) : ZORDrv_Filt2(&T.faCmd, ar, 10, 5, dt);
        }
        T.aCmd = f;
        T.aCmdPrev = T.aCmd;
        // The band control integrates its acceleration onto the last command, so vCmdLast has to
        // be carried over from step to step.
        u = T.vCmdLast + T.aCmd * dt;
    } else {
        n = 18;
        const double dd = (T.FolMode == 2 || T.FolMode == 3) ? T.DistDesired2 : T.DistDesired;
        const double h = Tg.dSpeed * Tg.dSpeed / 2;
        // Constant deceleration that removes the speed difference within the gap error: closing at
        // 10 m/s with 25 m left needs 2 m/s2. The floor of 1.01 m also covers a zero or negative
        // error.
        double ab = h / std::max(1.01, T.GapErr);
        if (ab > 12) {
            // At low speed relative to the distance, the whole gap less one second of travel is
            // used instead. With -10 m/s, GapErr 2, dd 20 and v 15 the 25 m/s2 become 50 / 7,
            // about 7.1.
            if (v < dd) {
                const double g = dd + T.GapErr - v;
                ab = g >= 1 ? h / g : h;
            }
            if (ab > 12)
                ab = 12;
        }
        if (ab <= 12 && Tg.dDist < dd)
            ab = std::max(ab, 0.5);
        // The speed command is set ahead by the preview time, since the order below divides by it
        // again to get an acceleration. The pedal change time is added when braking from gas or
        // accelerating from brake.
        const double t = L.tPreviewDDC, tb = dtAB + t;
        const double m2 = std::max(2 * dd, T.DistRelax);
        const double ac = std::min(L.axAccMax, std::max(ab, 0.5));
        const bool ped = L.Pedal >= 0;
        if (Tg.dSpeed < 0)
            u = v - ab * (ped ? tb : t);
        else if (T.GapErr > T.DistMin)
            u = v + ac * (ped ? t : tb);
        else
            u = v - 0.1 * (T.DistMin - T.GapErr) * (ped ? t : tb);
        if (T.GapErr > T.DistMin && T.GapErr > m2)
            u += 0.1 * t * (T.GapErr - m2);
        // If the band control takes over next, its acceleration filter starts from full use of the
        // limit.
        ZORDrv_Filt2Set(&T.faCmd, -aL);
    }

    const int s0 = T.TrfState;
    if (!noBlend) {
        if (!skipLimit) {
            if (s0 > 17 && L.dvOvt > 0) {
                // In these states the extra overtaking speed is reduced here, at half the rate off
                // the own lane; ZORDrv_TrfOvtSpeedDecay then leaves it alone.
                const double aLp = T.PathLaneDiff != 0 ? aL / 2 : aL;
                L.dvOvt = T.dvOvtCmd = std::max(0.0, L.dvOvt - aLp * dt);
            }
            if (u > rc.Speed) {
                u = rc.Speed;
                n = 19;
            }
        }
        // While decelerating, the remembered command may not fall straight to u: from 20 to 12 it
        // is kept at 15.012, just above the 1.25 ratio.
        T.vCmdLast = (u > 0 && T.vCmdLast > 1.25 * u && inst->ax_l < 0) ? 1.251 * u : u;
        // Leaving state 11 starts no blend, as the command filter was set to the car's speed just
        // before.
        if (n != s0 && s0 != 11) {
            T.tCmdChange = inst->Time;
            T.CmdBlend = 1;
        }
    }
    double blended = u;
    const double tau = inst->Time - T.tCmdChange;
    if (T.CmdBlend == 1 && tau < 0.5) {
        double start = T.vCmdStart;
        if (T.aTargF < -0.5)
            start = std::min(u, T.vCmd);
        // At 0.1 s the new command counts 20 percent: from 20 to 10 m/s it gives 18. The result
        // becomes the next start value, so the transition runs faster than a straight line.
        blended = 2 * tau * u + (1 - 2 * tau) * start;
    } else {
        T.CmdBlend = 0;
    }
    T.vCmdStart = blended;
    T.vCmd = ZORDrv_Filt2(&T.fvCmd, blended, 0.5, 0.25, dt);

    /* The order to the longitudinal controller. */
    const double tPre = std::max(1e-3, L.tPreviewDDC);
    const double g = T.GapErr;
    if (s0 == 0) {
        // The step that enters following writes no speed or drive mode yet; orders begin with the
        // next step.
        T.TrfState = 11;
    } else if (v < 0.1 && vA < 0.5 && (n == 12 || n == 13) && s0 < 20) {
        if (rc.Trf_Overtake == 1 && T.OvtStatus == 0) {
            rc.Speed = T.vCmd;
            T.TrfState = n;
            rc.Decel = 0;
            L.TrfCmdActive = 1;
            rc.DriveMode = 1;
            rc.Accel = (T.vCmd - v) / tPre;
        } else {
            T.TrfState = 21;
            rc.DriveMode = 2;
            rc.Decel = aL;
            rc.Speed = T.vCmd;
            L.TrfCmdActive = 1;
        }
    } else if (T.GapMargin < 2 &&
               ((L.StartState == 0 ? (v < vIdle || (u < vIdle && v < 5.5556)) : u < 0.5) || (g < 2 && v < 5))) {
        rc.DriveMode = 2;
        L.TrfCmdActive = 1;
        rc.Speed = T.vCmd;
        // The closer the car, the harder it brakes: above 1 m by the deceleration needed, from 1 m
        // to 0 with one to two times the limit (1.5 at 0.5 m), below that at full limits.
        if (g > 1) {
            T.TrfState = 22;
            const double gp = L.Pedal >= 0 ? std::max(0.1, g - v * dtAB) : std::max(0.1, g);
            rc.Decel = std::min({std::max(0.0, Tg.dSpeed * Tg.dSpeed / (2 * gp)), aL, L.axBraMax});
        } else if (g > 0 || v < 0.5556) {
            T.TrfState = 23;
            const double f = g < 0 ? 2 : 2 - g;
            rc.Decel = std::max(1.0, f * std::min(aL, L.axBraMax));
        } else if (g > -0.5) {
            T.TrfState = 24;
            rc.Decel = std::max({1.0, aL, L.axBraMax});
        } else {
            T.TrfState = 25;
            rc.Decel = 99;   /* the emergency: as hard as the vehicle can */
            L.StartPhase = 2;
        }
    } else {
        T.TrfState = n;
        rc.Speed = std::max(0.0, T.vCmd);
        // Speed error over the preview time, split by sign: 19 ordered at 20 m/s with 0.5 s gives
        // Decel 2 and Accel 0.
        const double ao = (T.vCmd - v) / tPre;
        rc.Accel = std::max(0.0, ao);
        rc.Decel = std::max(0.0, -ao);
        L.TrfCmdActive = 1;
        rc.DriveMode = 1;
    }
    if (inst->Dr.DriveMode == 2 && rc.Decel < std::fabs(inst->Dr.Decel))
        rc.Decel = std::max(0.05, std::fabs(inst->Dr.Decel));
}

// Lets the extra overtaking speed fade at 0.5 m/s per second while FolMode is set, so 2 m/s are
// gone after 4 s; with FolMode 0 the value in dvOvtCmd is applied again.
void ZORDrv_TrfOvtSpeedDecay(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    double& dv = inst->Lod.dvOvt;
    if (T.TrfState > 17 && dv > 0)
        return;
    if (T.FolMode != 0)
        dv = T.dvOvtCmd = std::max(0.0, dv - 0.5 * inst->dt);
    else
        dv = T.dvOvtCmd;
}
