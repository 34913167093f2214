/* The steering law of the lateral controller after the lateral-acceleration error: tolerated
 * deviation and gain, reaction model, sideslip-limit manoeuvre, the steering actuator with its
 * 0.01 s integration grid, steering by torque and the motorcycle rider. */
#include "driver/lateral/ZORDrvLad.h"
#include "driver/lateral/ladInt.h"

#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Degrees per radian. It is used only in the log texts; the calculations stay in radians.
constexpr double kDeg = 57.29577951;

// Gives 1 for zero and never 0, so a limit multiplied by it keeps its full size.
double sgn(double v)
{
    return v < 0 ? -1 : 1;
}

/* The gain part shared by the course modes and the ramp mode. */
void gain(tZORDrvInst* inst, bool ramp)
{
    tZORDrvLad& L = inst->Lad;
    const double dt = inst->dt, v = inst->vAbs;
    const bool sbt = inst->Lat.SteerByTorque == 1, fwd = inst->MoveDir == 1;
    L.SteerGainPrev2 = L.SteerGainPrev;
    L.SteerGainFPrev = L.SteerGainF;
    L.SteerGainPrev = L.SteerGain;
    if (v > 5) {
        // Falls with the square of speed: 0.5 at v = 5 and 0.125 at v = 10. The low-speed formulas
        // below also give 0.5 at v = 5, so the gain does not jump where the branches meet.
        L.GainSpeedFac = 12.5 / (v * v);
        // A curvature change of 0.05 gives a factor of 2, and the cap of 2.5 is reached at 0.075.
        // The rally factor of 5 is applied after the cap.
        L.GainCurvFac = ramp ? 1 : std::min(2.5, 20 * L.CurvChange + 1) * (inst->Lod.RallyActive == 1 ? 5 : 1);
    } else {
        if (sbt)
            L.GainSpeedFac = 0.25 * (5 - v) + 0.5;
        else if (ramp)
            L.GainSpeedFac = 5 - v + 0.5;
        else
            L.GainSpeedFac = fwd ? std::min(5.0, 5 - v + 0.5) : 2.5 * (5 - v) + 0.5;
        L.GainCurvFac = 1;
    }
    double g;
    bool held = false;
    // No steering is wanted here, so the gain filter is fed with zero and SteerGain fades out
    // instead of dropping. The early return leaves SteerGainF and GainHold as they were.
    if (!ramp && (L.DevState == 0 || inst->LatPassive || v <= 0.1388888888888889)) {
        // Arms the torque hold that integrate and ZORDrv_LatDynSteerTorque work through. Being
        // slow is not enough to arm it; the deviation must be tolerated or the lateral control
        // passive.
        if ((L.DevState == 0 || inst->LatPassive) && L.TrqHoldState == 0 && sbt)
            L.TrqHoldState = 1;
        L.ayErrMean = std::min(4.5, std::fabs(L.ayErr));
        ZORDrv_FilterInit(L.FiltAyErrMean, L.ayErrMean);
        L.SteerGainPrev = L.SteerGainPrev2 = L.SteerGainFPrev = 0;
        L.tGainFilt = inst->tGainFiltMin;
        L.SteerGain = ladLag2(L.FiltGain, 0, L.tGainFilt, L.tGainFilt / 2, dt);
        L.SteerUnrest = ladLag2(L.FiltUnrest, 0, 1, 0.5, dt);
        return;
    }
    if (ramp && inst->LatPassive) {
        L.ayErrMean = std::min(4.5, std::fabs(L.ayErr));
        ZORDrv_FilterInit(L.FiltAyErrMean, L.ayErrMean);
        g = 0;
        held = true;
    } else {
        if (!ramp)
            L.TrqHoldState = 0;
        /* fixed-size copies: GCC makes std::copy here a call of memcpy with the size reckoned at
         * run time, and the caller's live values spilled around it */
        double saved[4];
        static_assert(sizeof saved == sizeof L.FiltAyErrMean);
        // The next filter pass is a trial with zero input, so its state is kept in order to take
        // the pass back if the gain turns out to rise.
        std::memcpy(saved, L.FiltAyErrMean, sizeof saved);
        L.ayErrMean = ladLag2(L.FiltAyErrMean, 0, 2.5, 1.25, dt);
        const double x = std::fabs(L.ayErr) - L.ayErrMean;
        // With an error more than 5 above its mean, the gain is kept rather than raised. An error
        // of 8 over a mean of 2 gives x = 6 and keeps the previous gain, at least 0.25; x = 4
        // would instead scale the base gain by 2.
        if (x > 5)
            g = std::max(0.25, L.SteerGainPrev);
        else
            g = std::max(1.0, inst->SteerGainBase * L.GainSpeedFac * L.GainLengthFac * L.GainCurvFac
                                  * std::max(0.5, x / 2));
        // When the gain rises, the filter is rewound and fed with the real error. The mean
        // therefore climbs with the error while the gain grows and decays towards zero otherwise,
        // and x is measured against it in the next cycle.
        if (g > L.SteerGainPrev) {
            std::memcpy(L.FiltAyErrMean, saved, sizeof saved);
            L.ayErrMean = ladLag2(L.FiltAyErrMean, std::fabs(L.ayErr), 2.5, 1.25, dt);
        }
    }
    g += inst->VertSpeedDev;
    if (inst->Long.DrivMaxSpeed || inst->Learn.MaxSpeed || (ramp && held)) {
        L.tGainFilt = inst->tGainFiltMin;
    } else if (L.SteerGainF < L.FiltGain[2]) {
        // The quick one-stage lag lying below the stored filter state selects the slow time
        // constant. It is divided by at least 2, so a previous gain of 4 uses a quarter of
        // tGainFiltSlow and one of 1 uses half.
        L.tGainFilt = inst->tGainFiltSlow / std::max(2.0, L.SteerGainPrev);
    } else {
        L.tGainFilt = inst->tGainFiltMin;
        if (v <= (ramp ? 0.1388888888888889 : 1.3888888888888888))
            L.tGainFilt = inst->tGainFiltSlow;
    }
    // During the sideslip manoeuvre the gain may not exceed the value held from before it, nor 5.
    // GainHold is refreshed in every other state, including the negative ones that follow the
    // manoeuvre.
    if (L.SideslipState >= 1)
        g = std::min({5.0, g, L.GainHold});
    else
        L.GainHold = L.SteerGainPrev;
    if (inst->Fz[0] < 10 && inst->Fz[1] < 10)
        g = 0;
    // Writing the lag as dt / (T + dt) keeps its weight below 1 for a long cycle too, so
    // SteerGainF cannot overshoot g.
    L.SteerGainF = L.SteerGainFPrev + (g - L.SteerGainFPrev) * dt / (std::min(0.1, L.tGainFilt) + dt);
    L.SteerGain = ladLag2(L.FiltGain, g, L.tGainFilt, L.tGainFilt / 2, dt);

    /* Steering unrest: fast steering accelerations lower the gain. */
    const double r = inst->Steer.AngAcc / std::max(0.017453292, inst->Knowl.Lat.StWhlAngleAccMax);
    // Subtracting the shortly lagged ratio from the ratio itself leaves just the fast changes of
    // steering acceleration; a steady acceleration does not count as unrest.
    L.SteerAccRatioF = ladLag2(L.FiltAccRatio, r, 0.0025, 0.00125, dt);
    // The factor joins its bounds without a step: 200 * 0.025 = 5 and 200 * 4 = 800. With
    // GainSpeedFac 0.5 it is 100, so a difference of 0.006 gives u = 0.6.
    const double k = L.GainSpeedFac < 0.025 ? 5 : L.GainSpeedFac > 4 ? 800 : 200 * L.GainSpeedFac;
    double u = std::min(1.0, std::fabs(k * (r - L.SteerAccRatioF)));
    if (!fwd && !ramp)
        u *= std::max(0.25, 1 - 0.5 * std::fabs(inst->SDCOffset));
    double y;
    // Unrest builds up with a short time constant, 0.01 s from rest, and fades with 1 s. Outside
    // ReactState 0 it can only fade, so the strong steering of a reaction does not lower its own
    // gain.
    if (L.ReactState == 0 && u > L.SteerUnrest && (!ramp || fwd)) {
        const double T = L.SteerUnrest + 0.01;
        y = ladLag2(L.FiltUnrest, u * u, T, T / 2, dt);
    } else {
        y = ladLag2(L.FiltUnrest, 0, 1, 0.5, dt);
    }
    double f;
    if (fwd || ramp) {
        // The stored unrest and the factor are capped as a pair, so forward driving keeps at least
        // 40 % of the gain before the load term, and reversing in a course mode 20 %. An unrest of
        // 0.3 leaves 70 %.
        L.SteerUnrest = std::min(0.6, y);
        f = y > 0.6 ? 0.4 : 1 - y;
    } else {
        L.SteerUnrest = std::min(0.8, y);
        f = y > 0.8 ? 0.2 : 1 - y;
    }
    f += inst->FrontLoadVar;
    if (f <= 1)
        L.SteerGain *= f;
}

/* Reaction model: ReactFac. */
void reaction(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    const auto& lat = inst->Lat;
    const double dt = inst->dt, t = inst->Time;
    const bool act = lat.SteerByTorque == 1;
    const double a = act ? L.AngActNow : inst->Steer.Ang;
    const double aOld = act ? L.AngActOld : L.SteerAngOld;
    const double w = act ? L.AngVelAct : inst->Steer.AngVel;
    const double wOld = act ? L.AngVelActOld : L.SteerAngVelOld;
    // A steering reversal counts only beyond about 20 degrees of wheel angle, so small corrections
    // around the centre do not trigger a pause.
    const bool rev = (w < 0) != (wOld < 0) && std::fabs(a) > 0.34906584;
    // A leaky integral of the error size. A constant error of 1 settles near 2, and without error
    // the value halves in about 1.4 s.
    L.ayErrInt = (std::fabs(L.ayErr) * dt + L.ayErrInt) * (1 - 0.5 * dt);
    const bool active = (lat.DevMax <= 0.001 && lat.tReact > 0) || lat.DevProReact > 0;
    if (active) {
        if (L.ReactState == 0) {
            if (L.SideslipState == 0 && std::fabs(L.ayErr) > 1 && std::fabs(L.ayErrInt) > 0.2) {
                L.tReactMark = t;
                L.ReactState = 1;
            }
            L.ReactFacMem = 0.5;
        }
    } else {
        L.ReactFacMem = 1;
    }
    const bool below3 = L.ReactState < 3;
    const double h = lat.StAHandOverHand;
    const bool crossed = (std::fabs(aOld) < h && std::fabs(a) > h) || (std::fabs(aOld) > h && std::fabs(a) < h);
    if (rev && lat.tDwell > 0 && L.ayErrInt > 1 && below3) {
        L.tReactMark = t;
        L.ReactState = 3;
        L.tHold = lat.tDwell;
        // Pulled below the threshold of 1, so that the same built-up error cannot start another
        // dwell straight after this one.
        L.ayErrInt = 0.25;
    } else if (crossed && below3 && lat.tHandOverHand > 0) {
        L.tReactMark = t;
        L.ReactState = 3;
        L.tHold = lat.tHandOverHand;
    }
    double& F = inst->ReactFac;
    switch (L.ReactState) {
    case 3:
        // The factor stays at 0.05 in the cycle that leaves this state; state 4 takes effect in
        // the next one.
        if (t - L.tReactMark > L.tHold)
            L.ReactState = 4;
        F = L.ReactFacMem = 0.05;
        break;
    case 1:
        // Both conditions must be over before the driver reacts: the delay has to run out and the
        // deviation has to exceed DevProReact.
        if (t - L.tReactMark <= lat.tReact || L.LatDevPrevAbs <= lat.DevProReact) {
            F = L.ReactFacMem = 0.01;
        } else {
            L.ReactState = 2;
            L.tReactMark = L.tReactMark2 = t;
            F = L.ReactFacMem = 2;
        }
        break;
    case 2:
        // The mark is moved along while the error integral is above 0.2, so state 2 ends only
        // after 2 s of small error, not 2 s after it began.
        if (std::fabs(L.ayErrInt) > 0.2)
            L.tReactMark = t;
        if (t - L.tReactMark > 2)
            L.ReactState = 0;
        if (rev) {
            F = L.ReactFacMem = 1;
            L.ayErrInt = 0.25;
        } else if (t - L.tReactMark2 > 0.5 && L.ReactFacMem > 1.1 && (a < 0) != (aOld < 0)) {
            F = L.ReactFacMem = 1;
        } else {
            F = L.ReactFacMem;
        }
        break;
    case 4:
        F = L.ReactFacMem = 1;
        // tReactMark still holds the start of state 3, hence the hold time in the sum: state 4
        // lasts about 0.25 s itself.
        if (t - L.tReactMark > L.tHold + 0.25) {
            L.ReactState = 2;
            L.tReactMark = L.tReactMark2 = t;
        }
        break;
    default:
        F = L.ReactFacMem;
        break;
    }
}

// Only writes the log line; the caller sets the new state. The text in n tells which condition
// ended the manoeuvre.
void sideslipEnd(tZORDrvInst* inst, double limit, const char* n)
{
    ladLog(inst, 100, "Sideslip limit maneuver finished (t=%.4f s=%.3f Sideslip=%.3f|%.3f deg). (%s) ", inst->Time,
           inst->sRoad, inst->SideSlipFront * kDeg, limit * kDeg, n);
}

/* Sideslip-limit manoeuvre and the steering-angle limit. */
void sideslip(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    const double Ls = inst->Knowl.Lat.LimitSideSlip, t = inst->Time;
    const double ssf = inst->SideSlipFront;
    // Excess relative to the limit: a slip of 0.105 at a limit of 0.1 gives 0.05, which is still
    // tolerated. The floor of the divisor keeps a zero limit from dividing by zero.
    L.SideslipExcess = (std::fabs(ssf) - Ls) / std::max(0.017453292, Ls);
    int32_t& st = L.SideslipState;
    if (L.RallyState == 0) {
        if (st == 0 && !inst->LatPassive && L.OffCourseState == 0 && inst->vAbs > 0.6944444444444444
            && inst->MoveDir == 1) {
            if (L.SideslipExcess <= 0.05) {
                // Moves the earliest start along while the slip is acceptable, so the excess has
                // to last over 0.01 s. The maximum keeps a longer lockout set further below.
                L.tSideslip = std::max(L.tSideslip, t + 0.01);
            } else if (L.tSideslip < t) {
                L.SideslipAtEntry = ssf;
                const double a = std::fabs(inst->Steer.Ang);
                // Above about 50 degrees the wheel is also held by the angle limit. The hold angle
                // leaves 20 % of room, so 1.0 rad allows 1.2 rad, and it never exceeds the limit
                // in force.
                st = a > 0.8726646 ? 2 : 1;
                L.StWhlAngleHold = std::min(L.StWhlAngleLim, 1.2 * std::max(0.17453292, a));
                ladLog(inst, 100,
                       "Sideslip limit detected (t=%.4f s=%.3f Sideslip: act|limit=%.3f|%.3f deg, SteerAng: "
                       "act|limit=%.3f|%.3f deg), steer angle will be kept constant.",
                       t, inst->sRoad, ssf * kDeg, Ls * kDeg, inst->Steer.Ang * kDeg, L.StWhlAngleHold * kDeg);
            }
        }
        if (st == 1 || st == 2) {
            const double ang = inst->Steer.Ang;
            if (L.SideslipAtEntry * ssf < 0) {
                st = -3;
                sideslipEnd(inst, Ls, "I");
            } else if ((L.SteerRateDem > 0 && ang < 0) || (L.SteerRateDem < 0 && ang > 0)) {
                st = -3;
                sideslipEnd(inst, Ls, "V");
            } else if (st == 2 && std::fabs(ang) < 0.75 * L.StWhlAngleLim && L.SideslipExcess < 0) {
                st = -3;
                sideslipEnd(inst, Ls, "II");
            } else if (L.OffCourseState != 0) {
                st = 0;
                sideslipEnd(inst, Ls, "III");
            } else if (inst->LatPassive) {
                st = 0;
                sideslipEnd(inst, Ls, "IV");
            }
        }
        // After the slip has dropped below the limit, state -4 lasts 1 s; tSideslip is then set
        // another second ahead, which delays a new start.
        if (st == -3) {
            if (L.SideslipExcess < 0) {
                st = -4;
                L.tSideslip = t + 1;
            }
        } else if (st == -4 && L.tSideslip < t) {
            st = 0;
            L.tSideslip = t + 1;
        }
    }
    // The full angle is allowed up to a speed of 15, half of it at 30, and a quarter from 60 on.
    double trg = inst->Knowl.Lat.StWhlAngleMax * 15 / std::clamp(inst->vAbs, 15.0, 60.0);
    double T1 = 2.5, T2 = 1.25;
    if (st == 2) {
        trg = std::min(trg, L.StWhlAngleHold);
        T1 = 0.1;
        T2 = 0.05;
    }
    L.StWhlAngleLimTrg = trg;
    // While the wheel rests on the limit (state 1, set by ladSteer in the previous cycle), the
    // limit may shrink but not grow.
    if (L.SteerLimState != 1 || trg < L.StWhlAngleLim)
        L.StWhlAngleLim = ladLag2(L.FiltAngleLim, trg, T1, T2, inst->dt);
}

/* O: the steering-wheel angle demand on the 0.01 s grid. */
void integrate(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    auto& S = inst->Steer;
    const double dt = inst->dt;
    if (inst->Lat.SteerByTorque == 1) {
        L.StWhlAngleLim += L.StWhlAngleMaxAdd;
        if (inst->LatPassive) {
            S.Ang = S.AngAct;
            S.AngVel = L.AngVelAct;
            S.AngAcc = L.AngAccAct;
        }
    }
    /* Cycle times above 0.01 s keep the grid at the cycle time instead of alternating. */
    L.tBufDelay = L.tBufSample = std::max(dt, 0.01);
    // Pins the demand to the actual angle. It comes before the buffer writes, so the history also
    // holds this angle and steering resumes from where the wheel is.
    if (L.TrqHoldState > 0) {
        S.Ang = L.StWhlAngleDem = S.AngAct;
        S.AngVel = S.AngAcc = 0;
        L.StWhlAngleVelDem = L.StWhlAngleAccDem = 0;
    }
    // The buffers take last cycle's values before new ones are computed. The small time threshold
    // keeps a repeated call at the same time from storing a second sample.
    if (inst->Time - L.tBufPutA > 0.001 * L.tBufDelay) {
        L.tBufPutA = inst->Time;
        ZORDrv_RBufPut(&L.RBufSteerDem, inst->TimeAcc, L.StWhlAngleDem);
    }
    if (inst->Time - L.tBufPutB > 0.001 * L.tBufDelay) {
        L.tBufPutB = inst->Time;
        ZORDrv_RBufPut(&L.RBufSteerInt, inst->TimeAcc, L.SteerInt);
    }
    L.SteerIntAcc = L.SteerInt;
    // These copies must be taken before the demand is renewed: ladLimits and class33 start from
    // them and form their differences against them.
    L.SteerAngOld = S.Ang;
    L.SteerAngVelOld = S.AngVel;
    L.SteerAngAccOld = S.AngAcc;
    L.StWhlAngleDemOld = L.StWhlAngleDem;
    L.StWhlAngleVelDemOld = L.StWhlAngleVelDem;
    L.StWhlAngleAccDemOld = L.StWhlAngleAccDem;

    // With gain 1, error 2 and factor 1 the rate is -0.02 on a 0.01 s grid. The integral then
    // grows by -0.0002 per step, which divided by 0.01 adds -0.02 to the demand each step: -2 per
    // second, the product of gain and error.
    L.SteerRateDem = -L.tBufDelay * L.SteerGain * L.ayErr * inst->ReactFac;
    L.SteerInt = L.SteerIntAcc + L.SteerRateDem * dt;
    L.SteerIntDelayed = ZORDrv_RBufGet(&L.RBufSteerInt, inst->Time - L.tBufSample, ZORDrvRBuf_Cubic);
    L.SteerRateDem = (L.SteerInt - L.SteerIntDelayed) / L.tBufSample;
    L.StWhlAngleDem = ZORDrv_RBufGet(&L.RBufSteerDem, inst->Time - L.tBufDelay, ZORDrvRBuf_Cubic) + L.SteerRateDem;
    L.StWhlAngleDem = ZORDrv_PredFilter(L.FiltSteerDem, L.StWhlAngleDem, dt, L.tPredFilt, 1);
    if (inst->Lat.AccuracyCoef < 0.999) {
        // Outside the tolerance the pull uses LatAccuracyExp; otherwise its time factor goes to
        // 1000, which makes it very weak. The lag eases the change between the two.
        const double T = std::fabs(L.LatDev) > L.DevTol && L.DevState != 0 ? L.LatAccuracyExp : 1000;
        L.tAccuracy = ladLag2(L.FiltAccuracy, T, 0.5, 0.25, dt);
        /* The pull runs on from the first pass (taken as committed), so the new demand is not
         * thrown away; its time factor starts negative and is kept at 1 s or more, where the
         * pass would divide by nearly zero. */
        L.StWhlAngleDem = ZORDrv_PredFilter(L.FiltSteerDem, 0, dt, std::max(L.tAccuracy, 1.0), 1);
    }
    L.StWhlAngleVelDem = (L.StWhlAngleDem - L.StWhlAngleDemOld) * inst->dtInv;
    L.StWhlAngleAccDem = (L.StWhlAngleVelDem - L.StWhlAngleVelDemOld) * inst->dtInv;
    S.AngAcc = L.StWhlAngleAccDem;
}

} // namespace

/* P: acceleration, velocity and the catch-up of the free actuator. */
void ladLimits(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    auto& S = inst->Steer;
    const double dt = inst->dt, dtInv = inst->dtInv;
    /* The knowledge keeps its limits at 1 deg or more; an instance set up without it does too. */
    const double A = std::max(0.017453292, inst->Knowl.Lat.StWhlAngleAccMax);
    const double V = std::max(0.017453292, inst->Knowl.Lat.StWhlAngleVelMax) + L.StWhlAngleVelMaxAdd;
    const double a = L.StWhlAngleAccDem;
    const double d0 = L.SteerAngOld, w0 = L.SteerAngVelOld;
    int32_t& st = L.SteerLimState;
    bool shift = false;
    if (st == 3) {
        // The limit is left at 99 % of its value, not at the value itself, so the state does not
        // flicker. The velocity limit does the same with a margin that grows with dt: 1 % at 0.001
        // s.
        if (std::fabs(a) < 0.99 * A) {
            st = 0;
            shift = true;
        }
    } else if (st == 2) {
        if (std::fabs(a * dt + w0) < (1 - 10 * dt) * V) {
            st = 0;
            shift = true;
        }
    }
    if (st != 2 && st != 3) {
        if (std::fabs(a) > A)
            st = 3;
        else if (std::fabs(a * dt + w0) > V)
            st = 2;
    }
    double d = 0, w = 0;
    if (st == 3) {
        w = sgn(a) * A * dt + w0;
        // Accelerating at the limit can run into the velocity limit within the same cycle. The
        // angle is then computed by the next block, so the order of the two blocks matters.
        if (std::fabs(w) > V)
            st = 2;
        else
            d = w * dt + d0;
    }
    if (st == 2) {
        w = sgn(a * dt + w0) * V;
        d = d0 + w * dt;
    }
    if (st == 2 || st == 3) {
        // Restarts the correction at its weakest, with time factor 10 and value 0, so that leaving
        // a limit does not bring a jolt from the built-up difference.
        L.AccLimCorrFac = 10;
        L.StWhlAngleCorr = 0;
        ZORDrv_FilterInit(L.FiltCorrFac, 10);
        ZORDrv_FilterInit(L.FiltAngleCorr, 0);
    } else {
        if (shift) {
            // The offset between where the actuator and the demand would each coast to in this
            // cycle. With dt 0.01, angles 1.0 and 1.2 and velocities 5 and 3 it is 0.02 - 0.2 =
            // -0.18. Filter, buffer and both demand values move by it together; otherwise the old
            // level would return from the buffer.
            const double sig = dt * (w0 - L.StWhlAngleVelDemOld) + (d0 - L.StWhlAngleDemOld);
            ZORDrv_FilterShift(L.FiltSteerDem, sig);
            ZORDrv_RBufShift(&L.RBufSteerDem, sig);
            L.StWhlAngleDem += sig;
            L.StWhlAngleDemOld += sig;
        }
        w = a * dt + w0;
        d = w * dt + d0;
        // integrate has left the demanded acceleration in S.AngAcc. Below a tenth of the limit the
        // correction works with factor 1; at half the limit the factor is 5, so strong steering is
        // corrected more slowly.
        const double c = std::fabs(S.AngAcc) * 10 / A;
        L.AccLimCorrFac = c < 1 ? ladLag2(L.FiltCorrFac, 1, 0.01, 0.005, dt)
                                : ladLag2(L.FiltCorrFac, c, 0.01 * c, 0.005 * c, dt);
        // The remaining mismatch between actuator and demand, in velocity plus a tenth of the
        // acceleration, is worked off through the angle. Tiny values are set to zero to keep
        // rounding noise out of the filter.
        double e = (L.SteerAngAccOld - L.StWhlAngleAccDemOld) * 0.1 + (L.SteerAngVelOld - L.StWhlAngleVelDemOld);
        if (std::fabs(e) < 1e-8)
            e = 0;
        const double F = L.AccLimCorrFac;
        L.StWhlAngleCorr = ladLag2(L.FiltAngleCorr, e, F, F / 2, dt);
        d -= L.StWhlAngleCorr * dt;
    }
    // Velocity and acceleration are derived again from the final angle, so all three agree after
    // the correction. If the acceleration now exceeds its limit, the angle is rebuilt from the
    // clamped value.
    w = (d - d0) * dtInv;
    double al = (w - w0) * dtInv;
    if (std::fabs(al) > A) {
        al = sgn(al) * A;
        w = al * dt + w0;
        d = w * dt + d0;
    }
    S.Ang = d;
    S.AngVel = w;
    S.AngAcc = al;
}

namespace {

/* Q: the steering law of vehicle class 33. */
void class33(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    auto& S = inst->Steer;
    inst->tYawProW = inst->tPreDynW = 0;
    const double d = L.CurvPreview < 0 ? -L.LatDev : L.LatDev;
    const double g = ladLag2(L.Filt33, std::min(2.5, d), 20, 10, inst->dt);
    S.Ang = (L.CurvDDC * (3 - g) + inst->ArticAngle) * 50;
    S.AngVel = (S.Ang - L.SteerAngOld) * inst->dtInv;
    S.AngAcc = (S.AngVel - L.SteerAngVelOld) * inst->dtInv;
}

} // namespace

// The text is built only when logging is on, and cut to the buffer size. Passing it on through
// "%s" keeps percent signs in the finished text from being read as formats.
void ladLog(tZORDrvInst*, int level, const char* fmt, ...)
{
    if (ladQuiet)
        return;
    char buf[ZORDrvLog_MsgLen];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ZORDrv_Log(level, "%s", buf);
}

// Decides whether a deviation is tolerated before gain() turns that into a steering gain. DevState
// 0 lets the car drift, 2 corrects, 3 waits for the return to settle, and 1 steers continuously.
// ReactPhase delays the change from 0 to 2 by the reaction time.
void ZORDrv_LatDynGain(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    const auto& lat = inst->Lat;
    const double dt = inst->dt, t = inst->Time;
    if (lat.DevMax <= 0.001) {
        L.ReactPhase = 0;
        L.DevState = 1;
        L.DevTol = 0;
        L.LatOffset = 0;
    } else {
        const double ld = std::fabs(L.LatDev);
        L.DevTol = lat.DevMax;
        // Beyond the allowed deviation the tolerance shrinks by the overshoot: with DevMax 0.5, a
        // deviation of 0.7 leaves 0.3, and from 1.0 on nothing is tolerated.
        if (ld > lat.DevMax)
            L.DevTol = std::max(0.0, 2 * lat.DevMax - ld);
        const double a = std::fabs(L.LatDevPrev);
        auto resetA = [&] {
            ZORDrv_FilterInit(L.FiltLatOffsA, L.LatOffset);
            L.LatDevSign = L.LatDevPrev < 0 ? -1 : 1;
        };
        // One cycle is spent clearing the finished reaction before a new one can start.
        if (L.DevState == 0 && L.ReactPhase == 2) {
            L.ReactPhase = 0;
        } else {
            if (a > L.DevTol && L.DevState == 0 && L.ReactPhase <= 0) {
                resetA();
                if (L.ReactPhase == 0) {
                    L.ReactPhase = 1;
                    L.tReactStart = t;
                    L.tReactDur = lat.tReact;
                    if (ld > L.DevTol)
                        L.tReactDur *= 2 * L.DevTol - ld;
                } else if (L.ReactPhase == -99) {
                    L.DevState = 2;
                }
            }
            if (L.ReactPhase == 1 && t - L.tReactStart > L.tReactDur) {
                L.ReactPhase = 2;
                L.DevState = 2;
                resetA();
            }
            if (L.DevState == 2) {
                // The correction counts as working once the deviation shrinks while still on the
                // side where it began. Tolerance returns after another 0.5 s, if the deviation is
                // then below DevMax.
                if (L.LatDevSign * L.LatDev > 0 && ld < std::fabs(L.LatDevOld)) {
                    L.DevState = 3;
                    L.tDevSettle = t;
                }
            } else if (L.DevState == 3 && ld < lat.DevMax && t > L.tDevSettle + 0.5) {
                L.DevState = 0;
                L.tDevSettle = t;
            }
        }
        if (L.ReactPhase == 1)
            L.DevTol = a;
        // While drifting with the gain faded out, the offset creeps towards the tolerance on
        // steady curvature and returns to zero quicker when the curvature changes. SteerGain is
        // still last cycle's value, as gain() runs at the end.
        if (L.DevState == 0 && L.SteerGain < 0.0001) {
            L.LatOffset = L.CurvChange <= 0.0001 ? ladLag2(L.FiltLatOffsB, L.DevTol, 10, 5, dt)
                                                 : ladLag2(L.FiltLatOffsB, 0, 1, 0.5, dt);
        } else {
            const double in = L.DevState == 2 ? (1 - 40 * dt) * L.LatOffset : 0;
            const double y = ladLag2(L.FiltLatOffsA, in, 2, 1, dt);
            L.LatOffset = ladLag2(L.FiltLatOffsB, y, 20, 10, dt);
        }
    }
    gain(inst, false);
}

// The ramp has no tolerated deviation: state 1 keeps the accuracy pull in integrate available and
// the offset is cleared. gain() itself does not check DevState in this mode.
void ladGainRamp(tZORDrvInst* inst)
{
    inst->Lad.LatOffset = 0;
    inst->Lad.DevState = 1;
    gain(inst, true);
}

// The order is fixed by the data: reaction supplies ReactFac, sideslip the angle limit, integrate
// the demand and ladLimits the reachable motion. SteerGain has to be set beforehand by
// ZORDrv_LatDynGain or ladGainRamp. The torque comes last because it follows the final angle.
void ladSteer(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    auto& S = inst->Steer;
    reaction(inst);
    sideslip(inst);
    integrate(inst);
    ladLimits(inst);
    if (inst->VehicleClass == 33)
        class33(inst);
    /* R: the angle limit. */
    if (std::fabs(S.Ang) < L.StWhlAngleLim) {
        if (L.SteerLimState == 1)
            L.SteerLimState = 0;
    } else {
        // State 1 overrides the velocity and acceleration states. The clamped angle, with zero
        // velocity, becomes the starting point of ladLimits in the next cycle.
        L.SteerLimState = 1;
    }
    if (L.SteerLimState == 1) {
        S.Ang = sgn(S.Ang) * L.StWhlAngleLim;
        S.AngVel = S.AngAcc = 0;
    }
    if (inst->Lat.SteerByTorque == 1) {
        ZORDrv_LatDynSteerTorque(inst);
        if (ladLearnCD(inst))
            inst->Knowl.Lat.StWhlTorqueAmplify = L.StWhlTorqueAmplifyW;
    }
}

// Converts the gap between demanded and actual wheel motion into a torque limited in size and
// rate. While TrqHoldState is above 0 the torque is held: state 2 waits for 0.25 s of standstill,
// 3 lowers the torque slowly until the wheel moves, and 4 keeps what is left.
void ZORDrv_LatDynSteerTorque(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    auto& S = inst->Steer;
    const double dt = inst->dt, t = inst->Time;
    L.TrqOld = S.Trq;
    L.TrqCorrOld = L.TrqCorr;
    const double Tc = ((S.Ang - S.AngAct) * 100 * L.StWhlTorqueAmplifyCW + (S.AngVel - L.AngVelAct) * L.StWhlTorqueAmplifyVW)
                      * L.StWhlTorqueAmplifyW * inst->YawProFac;
    double T, T0;
    if (L.TrqHoldState <= 0) {
        // TrqCorr is the gap between law and held torque. A law of 8 against a held 3 stores 5, so
        // the first free cycle still gives 3 if the law is unchanged; the gap then fades with a
        // time constant of 0.5 s.
        T = Tc - L.TrqCorr;
        L.TrqCorr = L.TrqCorrOld * (1 - dt / (0.5 + dt));
        T0 = L.TrqOld;
    } else {
        T = L.TrqOld;
        if (L.TrqHoldState == 1) {
            L.TrqHoldState = 2;
            L.tTrqHold = t;
        } else if (L.TrqHoldState == 2) {
            if (std::fabs(L.AngVelAct) >= 0.0001)
                L.tTrqHold = t;
            else if (t - L.tTrqHold > 0.25) {
                L.TrqHoldState = 3;
                L.tTrqHold = t;
            }
        } else if (L.TrqHoldState == 3) {
            if (std::fabs(L.AngVelAct) < 0.002) {
                T = L.TrqOld * (1 - dt);
                // The base is lowered along with the torque. The rate below is then zero, and the
                // result, TrqOld plus rate times dt, is the lowered value.
                L.TrqOld = T;
            } else if (t - L.tTrqHold > 0.05) {
                L.TrqHoldState = 4;
            }
        }
        L.TrqCorr = L.TrqCorrOld = Tc - T;
        T0 = T;
    }
    const double Tm = inst->Knowl.Lat.StWhlTorqueMax;
    T = std::clamp(T, -Tm, Tm);
    double r = (T - T0) / dt;
    const double V = inst->Knowl.Lat.StWhlTorqueVelMax;
    double b = 0;
    if (std::fabs(r) > V) {
        // A rate 30 % over the limit blends 0.3 of the actual motion into the demand, at most 0.8.
        // This keeps the demand from running away from a wheel that the limited torque cannot move
        // fast enough.
        b = std::min(0.8, std::fabs(r) / V - 1);
        r = std::clamp(r, -V, V);
    }
    L.TrqBlend = ladLag2(L.FiltTrqBlend, b, 0.25, 0.125, dt);
    const double w = L.TrqBlend;
    S.Ang = S.AngAct * w + S.Ang * (1 - w);
    S.AngVel = L.AngVelAct * w + S.AngVel * (1 - w);
    S.AngAcc = L.AngAccAct * w + S.AngAcc * (1 - w);
    const double q = inst->StTrqRequest;
    const auto& lat = inst->Lat;
    bool ret = true;
    if (std::fabs(q) > 0.01) {
        L.TrqReqState = 1;
        L.TrqReqStep = q * lat.StTrqRequestSensitivity * dt;
        // The sum remembers how much angle torque requests have added, so that the same amount can
        // be taken back later.
        L.TrqReqSum += L.TrqReqStep;
        S.Ang += L.TrqReqStep;
    } else {
        L.TrqReqStep = std::min(std::fabs(L.TrqReqStep) + 0.001 * dt, lat.StTrqRequestCompCoef * dt);
        ret = L.TrqReqState != 0;
    }
    if (ret) {
        // At most a tenth of the last step is taken back per cycle, also while a request is
        // active. After the request the step grows slowly up to its cap, so the return starts
        // gently. State 2 marks a sum worth removing, and state 0 ends the return.
        const double l = std::min(dt, 0.1 * std::fabs(L.TrqReqStep));
        if (std::fabs(L.TrqReqSum) <= l) {
            if (L.TrqReqState == 2) {
                L.TrqReqSum = 0;
                L.TrqReqState = 0;
            }
        } else {
            if (std::fabs(L.TrqReqSum) > lat.StTrqRequestCompCoef * l)
                L.TrqReqState = 2;
            const double dl = sgn(L.TrqReqSum) * l;
            L.TrqReqSum -= dl;
            S.Ang -= dl;
        }
    }
    S.Trq = L.TrqOld + r * dt;
}

// Steers a motorcycle by torque through a wanted roll angle, using the same delayed-buffer scheme
// as integrate, then lets the rider lean. The buffers take last cycle's values first, and the old
// rider angle and velocity are saved for the differences at the end.
void ZORDrv_MC_Eval(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    auto& R = inst->Rider;
    const double dt = inst->dt, vx = inst->vx_l;
    const double e = L.ayErr;
    L.RiderRollAngOld = R.RollAng;
    L.RiderRollVelOld = R.RollVel;
    L.tMCBufA += dt;
    if (L.tMCBufA > 0.001 * L.tBufDelay) {
        L.tMCBufA = 0;
        ZORDrv_RBufPut(&L.RBufMCRoll, inst->TimeAcc, inst->Steer.Trq);
    }
    L.tMCBufB += dt;
    if (L.tMCBufB > 0.001 * L.tBufSample) {
        L.tMCBufB = 0;
        ZORDrv_RBufPut(&L.RBufMCRollInt, inst->TimeAcc, L.RollInt);
    }
    L.RollIntAcc = L.RollInt;

    const double ef = ladLag2(L.FiltMCErr, e, 0.5, 0.25, dt);
    const double g = L.PrevFacDelayed >= 0 ? 2 * (2 - L.PrevFacDelayed) : 0;
    // Fast changes of the error lower the gain: a deviation of 0.2 from the lagged error gives
    // 0.8, and above 0.5 the factor stays at 0.5.
    const double dev = std::fabs(0.1 * (e - ef));
    const double h = dev > 0.5 ? 0.5 : 1 - dev;
    // Both states are read before ladLag2 changes them; their order selects the faster or slower
    // time constants.
    const double x1c = L.FiltMCGain[2];
    const double x1before = L.FiltMCGain[0];
    const bool fell = x1c < x1before;
    L.RollGainAdapt = 1 + ladLag2(L.FiltMCGain, g * h * L.StWhlTorqueAmplifyCW, fell ? 1 : 2, fell ? 0.5 : 1, dt);

    // The roll angle at which gravity balances the wanted lateral acceleration: an error of 9.81
    // gives 45 degrees.
    double phi = vx > 2 ? std::atan2(std::clamp(e, -10.0, 10.0), 9.81) : 0;
    const double F = inst->Fz[0];
    // With little load on the first wheel the roll demand fades into turning the bars back to
    // centre. A load of 50 mixes both half and half, and at 100 the formula joins the normal case
    // without a step.
    if (F < 100)
        phi = phi * 0.01 * F - 0.01 * (100 - F) * inst->Steer.AngAct;
    L.RollGainSpeed = L.StWhlTorqueAmplifyW * 5 / std::max(vx, 5.0);
    L.RollRateDem = L.StWhlTorqueAmplifyVW * (L.RollGainAdapt - 1) * phi
                    + (3 * phi - 2 * inst->RollVelVhcl - inst->RollAccVhcl) * L.RollGainSpeed * L.RollGainAdapt;
    L.RollInt = L.RollIntAcc + L.RollRateDem * dt;
    const double ts = std::max(dt, 0.01);
    L.tBufDelay = L.tBufSample = ts;
    L.RollIntDelayed = ZORDrv_RBufGet(&L.RBufMCRollInt, inst->Time - L.tBufSample, ZORDrvRBuf_Cubic);
    // From here on RollRateDem is the averaged growth over one grid step, no longer the raw
    // demand; the rider types below use this value.
    L.RollRateDem = (L.RollInt - L.RollIntDelayed) / L.tBufSample;
    const double trq = ZORDrv_RBufGet(&L.RBufMCRoll, inst->Time - L.tBufDelay, ZORDrvRBuf_Cubic) + L.RollRateDem;
    inst->Steer.Trq = std::clamp(ZORDrv_PredFilter(L.FiltMCTrq, trq, dt, L.tPredFilt, 1), -100.0, 100.0);

    // The rider leans fully up to 30 degrees of own roll angle and not at all at 60. Speed scales
    // this too, from nothing at 2.5 to full effect at 12.5.
    double w = std::min(1.0, (1.04719752 - std::fabs(R.RollAng)) / 0.52359876);
    if (vx < 2.5)
        w = 0;
    else if (0.1 * (vx - 2.5) <= 1)
        w *= 0.1 * (vx - 2.5);
    const double k = w * L.RollGainSpeed * L.RiderRollAmplifyW;
    double trg, T1, T2;
    switch (inst->Lat.RiderRollType) {
    case 0:
        trg = 0;
        T1 = 1.0;
        T2 = 0.5;
        break;
    case 1:
        trg = k * 0.01 * inst->Steer.Trq;
        T1 = 0.5;
        T2 = 0.25;
        break;
    case 2:
        trg = k * L.RollRateDem;
        T1 = 2.0;
        T2 = 1.0;
        break;
    case 3:   /* accepted, though the message below names 0 to 2 */
        trg = k * 0.005 * inst->Steer.Trq + 0.5 * k * L.RollRateDem;
        T1 = 1.0;
        T2 = 0.5;
        break;
    default:
        ladLog(inst, 400, "Wrong RiderRollTyp (%d), set 0 ... 2", inst->Lat.RiderRollType);
        ladLog(inst, 10, "Function: ZORDrv_MC_Eval");
        ladErr(inst, 400);
        // Leaves with the rider unchanged, but the new steering torque is already set.
        return;
    }
    R.RollAng = ladLag2(L.FiltRider, trg, T1, T2, dt);
    R.RollVel = (R.RollAng - L.RiderRollAngOld) * inst->dtInv;
    R.RollAcc = (R.RollVel - L.RiderRollVelOld) * inst->dtInv;
}
