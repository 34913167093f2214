/*
 * Overtaking: the decision to pass the vehicle ahead, the lateral shift of the course onto the
 * lane of the overtaking side, passing with an extra speed, the return and the aborts.
 */
#include "driver/traffic/ZORDrvTrf.h"

#include "driver/course/ZORDrvSDC.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/longitudinal/ZORDrvLod.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

double dSpeedMin(const tZORDrvInst* inst) { return inst->Traffic.Overtake_dSpeedMin; }

// Reach of the search for oncoming traffic, 2.5 times the normal look-ahead. With ViewAheadBase
// 42, 20 m/s and a 5 s horizon it is 2.5 * 150 = 375 m. Without a detected vehicle that doubles to
// 750 m; with one at 400 m it stays 10 m beyond it, at 410 m, so that the vehicle is not lost at
// the edge of the view. Both callers cap the result at 2.5 * DistMax.
double oncomingView(const tZORDrvInst* inst)
{
    const tZORDrvTrf& T = inst->Trf;
    const double g = T.TimeGapSpread == 1 ? std::max(5.0, T.TimeGapMax) : 5.0;
    double d1 = 2.5 * std::max(T.ViewAheadBase, 1.5 * inst->vx_l * g);
    return T.TrgOnc.Targ_Dtct ? std::max(d1, T.TrgOnc.dDist + 10) : 2 * d1;
}

// Restarts the phase clock only on a real change, so a phase that is confirmed in each step keeps
// its start time. A caller that passes tau has it zeroed too, which lets the cosine blends later
// in the same step start at their beginning.
void setStatus(tZORDrvInst* inst, int s, double* tau)
{
    tZORDrvTrf& T = inst->Trf;
    if (s != T.OvtStatus) {
        T.OvtStatus = s;
        T.tOvtStatus = inst->Time;
        if (tau != nullptr)
            *tau = 0;
    }
}

/* Extra speed of a running manoeuvre. */
void extraSpeed(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    const tZORDrvLod& L = inst->Lod;
    double& c = T.dvOvtCmd;
    const double dt = inst->dt;
    // LatShiftTrg still holds the shift of the previous step here. Past half the shift the command
    // grows by (1 - Pedal) per second, hence not at all on a full pedal, and stops at the minimum
    // surplus.
    if (T.OvtStatus > 0 && inst->vAbs > 5.5556 && inst->LatShiftTrg > 0.5 * T.OvtShift) {
        c = std::min(dSpeedMin(inst), c + (1 - L.Pedal) * dt);
    } else if (T.OvtStatus > 0 && inst->vAbs > 5.5556 && T.TrgOwn.Targ_Dtct && T.TrgOwn.dDist < T.DistMin) {
        c = std::max(-5.5556, c - L.axBraMax * dt);
    } else if (T.OvtStatus != -5) {
        // Otherwise the command runs back to zero from either side. The max and min against zero
        // keep a long step from overshooting into the other sign.
        if (c > 0)
            c = std::max(0.0, c - L.axBraMax * std::max(0.1, L.Pedal) * dt);
        else if (c < 0)
            c = std::min(0.0, c + std::max({0.1, -10 * L.Pedal, L.Pedal}) * L.axAccMax * dt);
    }
}

} // namespace

// Plans the lane change from OvtShift, ayOvt and speed and leaves the results in inst->Trf. Call
// it again whenever OvtShift or the speed has changed, because the blends and the gap tests read
// LCTime, tOvt and OvtDist from there.
void ZORDrv_TrfLaneChangeTime(tZORDrvInst* inst, int withRate)
{
    tZORDrvTrf& T = inst->Trf;
    double vO = T.TrfState != 0 ? inst->vAbs : (inst->vAbs + inst->Lod.vTrgPre) / 2;
    vO += dSpeedMin(inst);
    T.ayOvt = std::max(1.0, inst->Lod.ayMax);
    /* A target already beyond the lane's path gives a negative shift: nothing to move then. */
    const double shift = std::max(0.0, T.OvtShift);
    // A cosine blend over time T peaks at shift * pi^2 / (2 * T^2) lateral acceleration; solved
    // for T this gives the root. A shift of 3.5 m at 3 m/s^2 takes about 2.4 s.
    T.LCTime = kPi * std::sqrt(0.5 * shift / T.ayOvt);
    T.LCLength = T.LCTime * std::max(6.9444, vO);
    const double rate = inst->Traffic.Overtake_Rate;
    // A rate below 1 stretches the time, 0.5 giving 1.5 times as long. LCLength is computed before
    // this and keeps the unstretched time.
    if (withRate != 0 && rate <= 1)
        T.LCTime *= 2 - rate;
    // Keeps the mean lateral speed at or below half the forward speed: 3.5 m at 2 m/s need at
    // least 3.5 s. Below 1 m/s the divisor is left out, so standstill does not divide by zero.
    if (shift > 0.001)
        T.LCTime = std::max(T.LCTime, inst->vx_l < 1 ? 2 * shift : 2 * shift / inst->vx_l);
    // Three lane change times plus the time to slide past the target's length. With 2.4 s, a 5 m
    // target at 20 m/s and vO 25 m/s that is 7.2 + 1 = 8.2 s, and OvtDist becomes 205 m. The 1 m/s
    // floor covers a target as fast as the own vehicle.
    T.tOvt = 3 * T.LCTime + T.TrgOwn.Length / std::max(1.0, vO - T.vTargF);
    T.OvtDist = T.tOvt * std::max(6.9444, vO);
}

// One step of the manoeuvre. OvtStatus 0 is idle, a negative value names the reason of a refusal
// and is decided anew in the next step, 1 to 3 pull out, 4 holds the full shift, 5 and 6 return, 7
// moves out again, and 8 to 12 handle a conflict with oncoming traffic. Each path writes a wished
// LatShift, which the rate limit at the end ties to the shift of the previous step; paths that
// return early skip that limit.
void ZORDrv_TrfOvertake(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    tZORDrvLod& L = inst->Lod;
    auto& rc = inst->ReCon;
    tZORDrvTrfTarget& O = T.TrgOwn;
    tZORDrvTrfTarget& N = T.TrgOnc;
    const double dt = inst->dt, v = inst->vx_l;
    const double rate = inst->Traffic.Overtake_Rate;
    double& ls = inst->LatShift;
    double& lst = inst->LatShiftTrg;
    if (T.OvtShift < 0)
        T.OvtShift = 0;   /* see ZORDrv_TrfLaneChangeTime: a negative shift counts as none */
    const double shift = T.OvtShift;

    // Remembers the shift reached in the last step before anything below changes it; the blends
    // and the rate limit measure from this value.
    if (inst->NewTimeStep)
        lst = ls;
    // By default the shift fades at 1 m/s, so a refused manoeuvre glides back without further
    // code. Phases 4 and 7 are exempt, and the other running phases mostly overwrite the value.
    if (T.OvtStatus != 4 && T.OvtStatus != 7)
        ls = std::max(0.0, ls - dt);
    if (L.dvOvt > 0)
        L.dvOvt = std::max(0.0, L.dvOvt - 0.1 * dt);

    const int ovtSide = T.LeftHandTraffic ? 2 : 0;
    bool decide = false;
    if (T.OvtStatus > 0) {
        /* running: below */
    } else if (rc.Trf_Overtake == 1 && T.OvtStatus < 0 && O.Targ_Dtct) {
        decide = true;
    } else if (rc.Trf_Overtake == 1 && T.OvtStatus == 0 && T.Out3L.SLane[ovtSide].inDrvDir != 0 && O.Targ_Dtct) {
        decide = true;
    } else {
        if (!(rc.Trf_Overtake == 1 && T.OvtStatus == 0 && T.Out3L.SLane[ovtSide].inDrvDir == 0))
            T.OvtStatus = 0;
        N.Targ_Dtct = 0;
        L.dvOvt = T.dvOvtCmd = std::max(0.0, L.dvOvt - 0.5 * dt);
        return;
    }

    bool checks = false;   /* the checks of a manoeuvre about to start */
    if (decide) {
        // OvtBlockedUntil keeps the decision shut until the vehicle has passed the road position
        // where the scan below found an obstacle. While this gate is shut a refusal stays as it is
        // and no start check runs, since decide implies a status below 1.
        if (!(inst->Time > 1 && inst->sRoad > T.OvtBlockedUntil && T.TrfState > 0 && T.TrfState != 11 &&
              T.OvtStatus < 1)) {
            checks = T.OvtStatus == 1;
        } else {
            N.viewDist = std::min(oncomingView(inst), 2.5 * T.DistMax);
            ZORDrv_TrfTargetSideLane(inst, 20, 1, &N);
            ZORDrv_TrfLaneChangeTime(inst, 1);
            // Provisional start: the tests that follow overwrite the 1 with their negative reason,
            // and the start checks run only if it survives.
            T.OvtStatus = 1;
            double vT = 0, aT = 0, dev = 0;
            int hint = 0;
            ZORDrv_LongDynZuord(inst, &hint, L.tPreviewSpd, L.sPreview, v, 0, &vT, &aT, &dev);
            // Passing needs the looked-up speed to exceed the target's by the minimum surplus. For
            // a target at 20 m/s and a surplus of 5, anything below 25 m/s refuses.
            if (vT < T.vTargF + dSpeedMin(inst)) {
                T.OvtStatus = -1;
                T.tOvtStatus = inst->Time;
                return;
            }
            for (int g = 0; g < 3; ++g) {
                const tZORDrvTrfLane& ln = T.Out.Lanes[g][0];
                // Only groups with exactly one lane are tested: that lane must reach 100 m ahead
                // and be 1.5 vehicle widths wide, the value LaneWidthMinOvt gets at start-up.
                if (T.Out.nLanes[g] == 1 && (ln.LengthFront < 100 || ln.Width < T.LaneWidthMinOvt)) {
                    T.OvtStatus = -14;
                    T.tOvtStatus = inst->Time;
                    return;
                }
            }
            T.tOvtStatus = inst->Time;
            if (inst->LaneWidth < T.LaneWidthMinOvt)
                T.OvtStatus = -9;
            const double gA = std::max(T.DistDesired / 2, T.DistMin);
            // GapStart is the distance to the target at which the full shift must be reached,
            // DistToStart the way left until then. With DistDesired 40, DistMin 5, shift 3.5 and a
            // target at 50 m, gA is 20, GapStart 20 and DistToStart 30. At 25 m GapStart shrinks
            // to 15 and DistToStart to 10.
            T.GapStart = std::max(1.1 * shift, std::min(gA, O.dDist - gA / 2));
            T.DistToStart = O.dDist - T.GapStart;
            // Still too far away: wait, and let a negative extra speed recover so that the gap can
            // close.
            if (T.DistToStart > 1.5 * T.LCLength) {
                T.OvtStatus = -4;
                if (T.dvOvtCmd < 0)
                    T.dvOvtCmd += rc.Accel * dt;
                ZORDrv_TrfOvtSpeedDecay(inst);
            }
            // Too close to build the shift smoothly behind a moving target, so drop back first. In
            // the example above 10 is below 0.95 * 15 = 14.25 and refuses, while 30 against 19
            // passes.
            if (T.vTargF > 1.3889 && ls < 1 && T.DistToStart < 0.95 * T.GapStart) {
                T.OvtStatus = -5;
                T.tOvtStatus = inst->Time;
                T.dvOvtCmd = std::max(-inst->vAbs, T.dvOvtCmd - 0.5 * dt);
                ZORDrv_TrfOvtSpeedDecay(inst);
            }
            if (O.CutIn == 1)
                T.OvtStatus = -12;
            checks = T.OvtStatus == 1;
        }
    } else {
        N.viewDist = std::min(std::max(oncomingView(inst), T.OvtDist), 2.5 * T.DistMax);
        ZORDrv_TrfTargetSideLane(inst, 20, 1, &N);
        ZORDrv_TrfLaneChangeTime(inst, 1);
        checks = T.OvtStatus == 1;
    }

    if (checks) {
        const double vIdle = inst->Learn.vIdle;
        // A nearly full pedal without the needed closing speed means there is no power left for
        // passing. This opens a 5 s window, of which only the first second refuses: opened at 10
        // s, it blocks until 11 s and then lets attempts through until it runs out near 15 s.
        if ((T.vTargF > 1.3889 && L.Pedal > 0.9 && T.aRelF > -0.1 && O.dSpeed > -dSpeedMin(inst)) ||
            inst->Time + 0.1 < T.tFullThrottle) {
            if (T.tFullThrottle < inst->Time)
                T.tFullThrottle = inst->Time + 5;
            if (inst->Time + 4 < T.tFullThrottle) {
                T.OvtStatus = -13;
                T.tOvtStatus = inst->Time;
                T.dvOvtCmd = std::max(-(inst->vAbs - vIdle), T.dvOvtCmd - L.axBraMax * dt);
            }
        } else {
            T.tFullThrottle = -99;
        }
        // The whole manoeuvre must fit into the lane length known for the target. Once the shift
        // has reached 1 m this no longer stops it.
        if (T.vTargF > 1.3889 && T.OvtDist > O.LaneLength && ls < 1) {
            T.OvtStatus = -11;
            T.tOvtStatus = inst->Time;
            if (T.GapErr >= T.DistDesired)
                T.dvOvtCmd += T.dvOvtCmd >= 0 ? -L.axAccMax * dt : L.axAccMax * dt;
            else
                T.dvOvtCmd = std::max(-(inst->vAbs - vIdle), T.dvOvtCmd - L.axBraMax * dt);
        }
        if (v > 2.7778 && T.PathLaneDiff == 0 && (O.dDist > T.DistDesired || ls < 1)) {
            const double cf = rate <= 1 ? 2 - rate : 1;
            const double angVhcl = std::atan2(inst->Lad.TanCourseVhcl[1], inst->Lad.TanCourseVhcl[0]);
            // Looks at ten points up to twice the passing distance, from far to near, so that the
            // first hit is the furthest obstacle and OvtBlockedUntil covers all nearer ones. With
            // OvtDist 205 and rate 1 the points lie 41 m apart.
            for (int i = 10; i >= 1; --i) {
                const double sx = inst->sRoad + std::min(1000.0, 0.2 * i * T.OvtDist * cf);
                int hint = 0;
                // The floor on the curvature keeps a straight road from dividing by zero and makes
                // its curve speed practically unlimited.
                const double kap = std::max(1e-6, std::fabs(ZORDrv_SDCGetCurv(inst, &hint, sx, 0)));
                int blk = 0;
                // The curve must be passable at passing speed: at 3 m/s^2 a 200 m radius allows
                // 24.5 m/s, too little for 20 + 5.
                if (std::sqrt(T.ayOvt / kap) < inst->vAbs + dSpeedMin(inst))
                    blk = -6;
                else if (std::fabs(std::sin(angVhcl - ZORDrv_SDCGetAng(inst, sx, 0, 0))) >
                         0.866 * (0.5 * rate + 0.5))
                    blk = -8;
                if (blk != 0) {
                    T.OvtStatus = blk;
                    T.OvtBlockedUntil = sx;
                    ls = std::max(0.0, lst - 0.5 * dt);
                    break;
                }
            }
        }
        if (T.OvtStatus == 1) {
            // dSpeed + v is the oncoming vehicle's own speed, negative when it approaches. At -20
            // m/s over 8.2 s it covers 164 m; from 300 m away only 136 m remain, less than the 205
            // m needed, and the start is refused. From 400 m it would pass.
            if (N.Targ_Dtct && (N.dSpeed + v) * T.tOvt + N.dDist - T.OvtDist < 0) {
                T.OvtStatus = -3;
                if (T.OvtLaneSameDir == -1)
                    T.OncBlock = 1;
                return;
            }
            // OncBlock latches the refusal on a lane of opposite direction until the vehicle is
            // neither detected nor marked as passed. The step in which it clears still returns, so
            // pulling out begins one step later at the earliest.
            if (T.OncBlock == 1) {
                if (!N.Targ_Dtct && N.Passed == 0)
                    T.OncBlock = 0;
                return;
            }
            T.TrgRear.viewDist = T.ViewBehindBase * std::max(1.0, 0.2 * v);
            ZORDrv_TrfTargetRear(inst, 20);
            const tZORDrvTrfTarget& Rr = T.TrgRear;
            if (Rr.Targ_Dtct && !Rr.Valid) {
                T.OvtStatus = -10;
            } else if (Rr.Targ_Dtct && Rr.Valid && Rr.dDist - 10 * Rr.dSpeed - T.DistMin < 0) {
                T.OvtStatus = -10;
                return;
            }
        }
    }

    /* Oncoming block, then the part every running or refused manoeuvre shares. */
    if (T.OncBlock == 1) {
        if (!N.Targ_Dtct && N.Passed == 0) {
            T.OncBlock = 0;
        } else {
            return;
        }
    }
    if (!(T.TrfState >= 18 && L.dvOvt > 0)) {
        // The command takes effect only while FolMode is 0; otherwise it is pulled along with the
        // fading speed, so no old value jumps in later.
        if (T.FolMode == 0)
            L.dvOvt = T.dvOvtCmd;
        else
            L.dvOvt = T.dvOvtCmd = std::max(0.0, L.dvOvt - 0.5 * dt);
    }
    double tau = std::max(0.0, inst->Time - T.tOvtStatus);
    const int st = T.OvtStatus;

    if (st >= 1 && st <= 3) {
        if (!O.Targ_Dtct) {
            T.GapNow = -1;
            if (st == 1 && 1.25 * T.DistToStart < -1 && T.TrfState <= 19)
                setStatus(inst, -7, &tau);
            ls = lst - dt;
            if (ls <= 0) {
                ls = 0;
                setStatus(inst, 0, &tau);
            }
        } else {
            T.GapNow = O.dDist - T.GapStart;
            // The gap has grown beyond 1.25 times the way at the start, for example over 37.5 m
            // from 30 m: the target is getting away and the attempt ends.
            if (st == 1 && 1.25 * T.DistToStart < T.GapNow && T.TrfState <= 19)
                setStatus(inst, -7, &tau);
            if (T.GapNow <= 0) {
                ls = shift;
            } else {
                // Share of the way still to go, 1 at the start and 0 at full shift. Under 1 m the
                // division is left out, as a tiny divisor would make the share explode.
                const double rho = T.DistToStart < 1 ? T.GapNow : T.GapNow / T.DistToStart;
                if (rho > 1 && T.vTargF < 2.7778) {
                    setStatus(inst, -5, &tau);
                    T.dvOvtCmd = std::max(-inst->vAbs, T.dvOvtCmd - L.axBraMax * dt);
                }
                // Squaring moves the shift early: at half the way x is 0.75 and the shift already
                // 85 percent. Closing speed adds up to a factor of 2, so at 5 m/s closing the same
                // point gives 1.125 and asks for the full shift.
                double x = rho < 0 ? 1 : rho > 1 ? 0 : 1 - rho * rho;
                const double k = -0.1 * O.dSpeed;
                if (k >= 0)
                    x *= k > 1 ? 2 : 1 + k;
                ls = x > 1 ? shift : x < 0 ? 0 : shift * (1 - std::cos(kPi * x)) / 2;
            }
        }
        if (N.Targ_Dtct && T.OvtStatus >= 1 && T.OvtStatus <= 3) {
            // On a lane of opposite direction the time balance of the start check applies again;
            // on a lane of the same direction the vehicle there must simply be further away than
            // the target.
            const double e = T.OvtLaneSameDir == -1 ? (N.dSpeed + v) * T.tOvt + N.dDist - T.OvtDist
                                                    : N.dDist - O.dDist;
            if (N.dDist > 0 && e < 0) {
                setStatus(inst, O.Targ_Dtct && O.dDist < T.GapStart ? 7 : 6, &tau);
                // The shift reached so far becomes the new amplitude, so a return blends from the
                // present position instead of jumping to the full shift, and the lane change time
                // is recalculated to match.
                T.OvtShift = std::max(0.0, lst);
                ZORDrv_TrfLaneChangeTime(inst, 0);
            }
        }
    }

    if (T.OvtStatus > 0) {
        const bool abort = L.StopMode != 0 || T.TrfState > 20 ||
                           (inst->Dr.StopDist > 0 && inst->Dr.StopDist < std::max(200.0, T.OvtDist));
        const double sh = T.OvtShift;
        // This is evaluated in each step, so a lasting abort moves on: with FolMode 0, phase 4
        // becomes 6 now and 8 in the next step.
        if (abort) {
            switch (T.OvtStatus) {
            case 1: case 2: setStatus(inst, 0, &tau); ls = 0; break;
            case 3: case 4: if (T.FolMode == 0) setStatus(inst, 6, &tau); break;
            case 5: setStatus(inst, 7, &tau); break;
            case 6: case 7: setStatus(inst, 8, &tau); break;
            default: break;
            }
        }
        switch (T.OvtStatus) {
        case 1:
            if (O.Targ_Dtct && O.dDist < 1)
                setStatus(inst, ls > sh - 0.001 ? 4 : 2, &tau);
            else if (ls > sh - 0.001 || (O.Targ_Dtct && O.dDist < T.GapStart))
                setStatus(inst, 3, &tau);
            break;
        case 2:
            if (ls > sh - 0.001 || (O.Targ_Dtct && O.dDist < T.GapStart))
                setStatus(inst, 4, &tau);
            break;
        case 3:
            if (O.Targ_Dtct)
                setStatus(inst, 4, &tau);
            break;
        case 4:
            ls = sh;
            if (O.Passed == 1 || !O.Targ_Dtct) {
                ZORDrv_TrfLaneChangeTime(inst, 0);
                if (!O.Targ_Dtct || O.dDist > 0.5 * T.OvtDist)
                    setStatus(inst, 5, &tau);
            }
            break;
        case 5: {
            ZORDrv_TrfLaneChangeTime(inst, 0);
            bool back = true;
            if (O.Targ_Dtct) {
                const double m = std::max(T.DistDesired, 2 * T.VhclLengthDrv);
                double b = O.dSpeed * O.dSpeed / 2;
                if (L.axBraMax >= 1)
                    b /= L.axBraMax;
                // Returning needs the desired distance or two vehicle lengths, the way lost to a
                // faster target during the rest of the lane change, and the distance to brake off
                // the speed difference. If one is missing the vehicle moves out again through
                // phase 7.
                if (!(O.dDist >= std::max(m, (T.LCTime - tau) * -O.dSpeed) && O.dDist >= std::max(m, b))) {
                    setStatus(inst, 7, &tau);
                    back = false;
                }
            }
            if (back) {
                const double minStart = std::fabs(inst->Vehicle.MinStartPos);
                // ReturnObjDist is negative for an object behind, and its initial -999 counts as
                // free. With minStart 2 and a margin of 12.5, an object at -10 gives 4.5 and
                // blocks, one at -20 gives -5.5 and clears. While blocked the clock is restarted
                // in each step, so the return begins with its full blend.
                if (minStart + T.ReturnObjDist + std::max(0.5 * v * T.TimeGapMin, T.DistMin) > 0) {
                    ls = sh;
                    T.tOvtStatus = inst->Time;
                } else if (tau < T.LCTime) {
                    ls = sh * (1 + std::cos(kPi * tau / T.LCTime)) / 2;
                } else {
                    setStatus(inst, 0, &tau);
                    ls = 0;
                }
            }
            break;
        }
        case 6:
            if (tau < T.LCTime && ls > 1e-6)
                ls = sh * (1 + std::cos(kPi * tau / T.LCTime)) / 2;
            else {
                setStatus(inst, 0, &tau);
                ls = 0;
            }
            break;
        case 7: {
            // Full shift per second when the target is near, slower when it is far: at 60 m with
            // GapStart 20 the divisor is 2.
            const double den = T.GapStart > 0 ? std::max(1.0, (O.dDist - T.GapStart) / T.GapStart) : 1.0;
            ls = lst + dt * sh / den;
            if (ls >= sh - 0.001) {
                setStatus(inst, 4, &tau);
                ls = sh;
            }
            break;
        }
        default:
            break;
        }
    }

    if (T.OvtStatus >= 1 && T.OvtStatus <= 7 && N.Targ_Dtct) {
        if (T.PathLaneDiff != 0) {
            const double D = O.dDist + O.Length + T.VhclLengthDrv;
            if (D < 0 || (D / std::max(5.5556, O.dSpeed) + T.LCTime) * N.dSpeed + N.dDist - D -
                                 T.LCTime * std::max(5.5556, v) <
                             0)
                setStatus(inst, 8, &tau);
        } else {
            ZORDrv_TrfLaneChangeTime(inst, 1);
            if (N.dDist > 10 && (v + N.dSpeed) * T.tOvt + N.dDist - T.OvtDist < 0)
                setStatus(inst, 8, &tau);
        }
    }

    // Runs after the phase changes, so it sees the new status. Its command was already copied to
    // dvOvt above and therefore acts from the next step.
    if (T.OvtStatus > 0)
        extraSpeed(inst);

    if (T.OvtStatus >= 8) {
        const double vAbs = inst->vAbs;
        if (O.Targ_Dtct && N.Targ_Dtct) {
            double b = -v * O.dSpeed;
            if (L.axBraMax >= 1)
                b /= L.axBraMax;
            if (T.OvtStatus == 9 || T.OvtStatus == 10 || T.OvtStatus == 8) {
                if (O.dDist < T.GapStart || O.dDist < b) {
                    setStatus(inst, 9, &tau);
                    if (vAbs <= 8.3333)
                        T.dvOvtCmd = 8.3333 - vAbs;
                    else
                        T.dvOvtCmd = std::min(0.0, T.dvOvtCmd - (T.DistMin / std::max(T.DistMin, O.dDist - T.DistMin) + 1) *
                                                                     L.axBraMax * dt);
                } else {
                    setStatus(inst, 10, &tau);
                    if (vAbs <= 8.3333) {
                        T.dvOvtCmd = 8.3333;
                    } else {
                        rc.Accel = 0;
                        // Enough room to slow down behind the target, so a direct deceleration is
                        // ordered: 10 m/s too fast at 50 m gives 2 m/s^2. TrfCmdActive is cleared
                        // at the start of each traffic step and has to be raised again here.
                        double d = O.dSpeed * O.dSpeed / (O.dDist < 1 ? 1 : O.dDist);
                        if (T.PathLaneDiff != 0 && d < L.axBraMax)
                            d /= 2;
                        rc.Decel = d;
                        L.TrfCmdActive = 1;
                        rc.DriveMode = 2;
                        T.dvOvtCmd = 0;
                        rc.Speed = v - rc.Decel * L.tPreviewDDC;
                    }
                }
                // The base is zeroed together with the shift, otherwise the rate limit below would
                // hold the old shift back.
                lst = ls = 0;
            }
        } else if (!O.Targ_Dtct && !N.Targ_Dtct) {
            if (T.OvtStatus != 12) {
                setStatus(inst, 12, &tau);
                T.OvtShift = std::max(0.0, lst);
                ZORDrv_TrfLaneChangeTime(inst, 0);
                double t12 = N.dDist;
                if (N.dSpeed <= -1)
                    t12 /= -N.dSpeed;
                // Shortens the return to the time N leaves, but not below half: from 2.4 s, 60 m
                // at 40 m/s gives 1.5 s, and 20 m gives 1.2 s.
                T.LCTime = std::max(0.5 * T.LCTime, std::min(T.LCTime, t12));
            }
            if (tau < T.LCTime)
                ls = T.OvtShift * (1 + std::cos(kPi * tau / std::max(1e-3, T.LCTime))) / 2;
        } else {
            setStatus(inst, 11, &tau);
            if (ls > 1e-6)
                ls = std::max(0.0, lst - dt);
            else
                setStatus(inst, 0, &tau);
        }
        // std::clamp requires an upper bound not below the lower one; a negative OvtShift would
        // break that, which makes its zeroing on entry necessary.
        ls = std::clamp(ls, 0.0, T.OvtShift);
        if ((T.OvtStatus == 11 || T.OvtStatus == 12) && (ls < 0.1 * T.OvtShift || T.PathLaneDiff == 0))
            setStatus(inst, 0, &tau);
        if ((T.OvtStatus == 9 || T.OvtStatus == 10) && T.PathLaneDiff == 0)
            setStatus(inst, 0, &tau);
    }

    /* Rate limit of the shift: a phase may jump, the lateral motion may not. */
    const double sh = T.OvtShift;
    // Half rate when leaving the lane, full rate from half the shift on. With ayOvt 3 and a 0.01 s
    // step the shift moves 0.015 m per step at first and 0.03 m later; a standing target triples
    // this.
    double f = sh < 1 ? 2 * lst : 2 * lst / sh;
    f = std::clamp(f, 0.5, 1.0);
    double r = f * T.ayOvt * dt;
    if (T.vTargF < 6.9444)
        r *= 1 + 2 * (6.9444 - T.vTargF) / 6.9444;
    ls = std::clamp(ls, lst - r, lst + r);
    if (ls < 0)
        ls = 0;
}
