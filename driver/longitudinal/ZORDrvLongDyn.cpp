/*
 * The longitudinal controller step (ZORDrv_LongDynCoCo) with its parts: the correlation with the
 * speed source (profile or user function), the speed correction that turns the target into the
 * target acceleration axTrg and the filtered deviation axDev, the gain adaptation and the pedal
 * logic that integrates the deviation into one combined pedal (> 0 throttle, < 0 brake).
 *
 * Repeated steps: the host may call the step again at an unchanged time (NewTimeStep 0). The step
 * saves its state (the block from DevVel up to the ring buffers) when an accepted step begins and
 * a repeated call restores it and runs like that accepted call (Replay), so it gives the same
 * outputs; the ring buffers only take samples whose time advanced, so they need no copy. A host
 * that never repeats a step spares the save (SkipStepCopy).
 *
 * Threads: runs in the thread that steps the driver; no locks, no allocation.
 */
#include "driver/longitudinal/ZORDrvLod.h"
#include "driver/longitudinal/longInt.h"

#include "driver/course/ZORDrvSDV.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvRBuf.h"
#include "driver/longitudinal/ZORDrvLod.h"
#include "driver/course/ZORDrvSDC.h"
#include "driver/learn/ZORDrvLearn.h"
#include "numerics/DetMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// The bytes from DevVel up to, but without, RBufDem are saved and restored as one block, so a
// field's place in the struct decides how it behaves in a repeated step. A value the step changes
// belongs between the two marks, or a repeated call starts from the already advanced value.
// tPreviewAcc and tPreviewBra lie before the block and therefore need the committed copies
// tPreviewAccC and tPreviewBraC inside it.
constexpr size_t kStepBegin = offsetof(tZORDrvLod, DevVel);
constexpr size_t kStepEnd = offsetof(tZORDrvLod, RBufDem);
// Stops the build when added fields make the block larger than StepCommit, instead of letting the
// memcpy calls run past the array.
static_assert(kStepEnd > kStepBegin && kStepEnd - kStepBegin <= sizeof(tZORDrvLod::StepCommit),
              "the committed step state outgrew its copy");

// True in an accepted step and also in a repeated call while Replay is set, so both take the same
// branches and give the same result. Work that may happen only once per time step, such as a log
// line or the ramp of vFolModeChange, has to test NewTimeStep instead.
bool accepted(const tZORDrvInst* inst)
{
    return inst->NewTimeStep != 0 || inst->Lod.Replay != 0;
}

/* Two-stage filter stepped once per call; the step's save and restore make its saved stages
 * those of the last accepted step. */
double filt(tZORDrvFilt2& f, double x, double T1, double T2, double dt)
{
    ZORDrv_Filt2Accept(&f);
    return ZORDrv_Filt2(&f, x, T1, T2, dt);
}

// Zero counts as positive, so the result is never 0 and can be multiplied with a limit.
double sgn(double x)
{
    return x < 0 ? -1.0 : 1.0;
}

// Does not test the characteristic for NULL; the callers do that first. They pass AccMap.v as
// knots for SpaxAccel and SpaxBrake and null for SpayCurv and the remembered limits.
double splineAt(tZORDrvSpline* sp, const float* knots, double x)
{
    return ZORDrv_SplineValue(sp, knots, x);
}

// The flag is atomic because jobs outside the driver's thread write it too; relaxed order is
// enough as no other data is published through it. Within a step the target at the vehicle is read
// with 0, so that it belongs to the true position, and the look-ahead targets are read with 1 in
// drive modes 0 and 1.
void setClamp(tZORDrvInst* inst, int on)
{
    std::atomic_ref<int32_t>(inst->Lod.sClampOn).store(on, std::memory_order_relaxed);
}

/* Part of the gain adaptation shared by both callers; inSpeedCorr selects the variant of the
 * speed correction (raw gain 0 inside the tolerance band, other hold and time-constant rules). */
void gainAdapt(tZORDrvInst* inst, bool inSpeedCorr)
{
    // Builds a raw gain g from the acceleration deviation, passes it through the caps for limits,
    // holds and dead times, then filters it into Gain. L.Gain is written at the very end, so up to
    // there GainPrev is the gain the pedal logic used last.
    tZORDrvLod& L = inst->Lod;
    const auto& K = inst->Knowl.Long;
    const double dt = inst->dt;
    const bool acc = accepted(inst);
    if (acc) {
        // The order matters: GainPrev2 takes the older value before GainPrev is overwritten.
        // GainFastC keeps the start value of the fast filter further down.
        L.GainPrev2 = L.GainPrev;
        L.GainFastC = L.GainFast;
        L.GainPrev = L.Gain;
    }
    const double axDevAbs = std::fabs(L.axDev);
    // Start value for the case that no branch below sets a gain: while the foot changes between
    // the pedals the last gain is kept.
    double g = L.GainPrev;
    // Remembers whether the base filter was already accepted in this call, so that the second use
    // below does not accept it again.
    bool devBaseStepped = false;
    const bool passive = inst->Long.passive != 0 || (inSpeedCorr && L.TolFlag == 0);
    if (L.PedalChange == 0) {
        if (passive) {
            // While the deviation is tolerated the raw gain is 0 and the base follows the
            // deviation. When control resumes, only what exceeds the base counts: a deviation of 4
            // leaves a base of 4, the excess starts near 0 and the gain starts from its floor
            // instead of jumping. Above 9.5 the base stays at 9.5.
            L.GainDevBase = std::min(9.5, axDevAbs);
            ZORDrv_Filt2Set(&L.fGainDevBase, L.GainDevBase);
            g = 0;
        } else {
            // With control active the base decays towards 0, so a deviation that does not go away
            // counts more and more and the gain rises with it.
            L.GainDevBase = filt(L.fGainDevBase, 0, 2.5, 1.25, dt);
            devBaseStepped = true;
            const double e = axDevAbs - L.GainDevBase;
            // For an excess above 10 the gain is not derived from the deviation; the last one is
            // kept, but at least 0.25.
            if (e > 10) {
                g = std::max(0.25, L.GainPrev);
            } else {
                const double A = L.Pedal < 0 ? K.BrakeAmp : K.ThrottleAmp;
                // The excess counts as at least 0.5, and the speed deviation adds up to one more
                // amplitude while no pedal limit is active. With A = 0.4, e = 1 and DevVel = 3 the
                // gain is 0.4 + 0.4 * 0.2 * 3 = 0.64; the sum is capped at 1.
                g = std::max(0.5, e) * A;
                if (L.PedalLimState == 0)
                    g += A * 0.2 * std::min(5.0, std::fabs(L.DevVel));
                g = std::min(1.0, g);
            }
        }
    }
    /* clutch engagement after a shift */
    if (L.StartState == 0 && L.ShiftPhase == 5) {
        // PedalAtShift is -99 when no pedal was remembered, and then the first branch cannot
        // match. Otherwise the gain grows by a tenth of the missing throttle: remembered 0.8 and
        // present 0.3 give a factor of 1.05.
        const double P0 = L.PedalAtShift;
        bool set = false;
        if (L.Pedal >= 0 && L.Pedal < P0) {
            g *= 1 + (P0 - L.Pedal) * 0.1;
            set = true;
        } else if (L.Pedal < 0) {
            L.GainDevBase = axDevAbs;
            ZORDrv_Filt2Set(&L.fGainDevBase, axDevAbs);
            g = std::min(0.25, g);
            set = true;
        }
        if (set) {
            // All gain memories take the new value together, so neither filter lags behind it and
            // the test for a rising gain below finds no rise.
            L.GainFast = L.GainFastC = L.GainPrev = L.GainPrev2 = g;
            ZORDrv_Filt2Set(&L.fGain, g);
        }
    }
    // A rising gain pulls the base towards the present deviation instead of towards 0. The excess
    // shrinks again, which keeps a lasting deviation from driving the gain up without end.
    if (g > L.GainPrev) {
        if (!devBaseStepped)
            ZORDrv_Filt2Accept(&L.fGainDevBase);
        L.GainDevBase = ZORDrv_Filt2(&L.fGainDevBase, axDevAbs, 2.5, 1.25, dt);
    }
    /* limits */
    if (inst->Lad.OffCourseState == 1 || inst->Lad.SideslipState != 0)
        g = std::min(0.5, g);
    // At the pedal stop the product of gain and deviation is held to 5, so that the integral does
    // not run away: a deviation of 20 allows 0.25 and one of 10 allows 0.5, which is also the cap
    // below 10. At the velocity limit (state 2) the gain may fall but not rise.
    if (L.PedalLimState == 1)
        g = axDevAbs >= 10 ? std::min(g, 5 / axDevAbs) : std::min(0.5, g);
    else if (L.PedalLimState == 2)
        g = std::min(g, L.GainPrev);
    else if (L.PedalLimState == 3) {
        // The hold time counts from the last call in which the pedal's acceleration limit was
        // active, because each such call sets the start again.
        L.GainHoldState = 1;
        L.GainHoldT0 = inst->Time;
    }
    // After the limit ends the gain stays free for 0.1 s, is then kept from rising above its last
    // value until 0.5 s have passed, and is free again after that. The time test runs before the
    // cap, so an expired hold has no effect in this call.
    if (L.GainHoldState != 0) {
        const double d = inst->Time - L.GainHoldT0;
        if (d > 0.5)
            L.GainHoldState = 0;
        else if (d > 0.1)
            L.GainHoldState = 3;
        if (L.GainHoldState == 3)
            g = std::min({inSpeedCorr ? 1.0 : 5.0, g, L.GainPrev});
    }
    // Where the car can brake harder than at 16.67 m/s the same pedal movement has more effect, so
    // the gain is divided by the ratio of the two limits. With 10 m/s^2 now and 8 at the
    // reference, a gain of 0.5 becomes 0.4. The divisor is at least 1, so the gain is never raised
    // here, and a reference near 0 is left out as it could not be divided by.
    if (inSpeedCorr && L.Pedal < -0.001 && L.SpaxBrake != nullptr) {
        const double ref = splineAt(L.SpaxBrake, L.AccMap.v, 16.666667);
        if (std::fabs(ref) > 1e-10)
            g /= std::max(1.0, std::fabs(splineAt(L.SpaxBrake, L.AccMap.v, inst->vx_l) / ref));
    }
    /* time constant of the final filter */
    if (inSpeedCorr) {
        // GainFast still holds the value of the previous step here; it is updated further down. A
        // rising or tolerated gain uses TransDur and a falling one TransDurDef. With a preview
        // deviation of exactly 0 the former time constant stays.
        if (L.GainFast >= L.GainPrev2 || L.TolFlag == 0)
            L.GainTC = inst->TransDur;
        else if (std::fabs(L.DevVelPre) > 0)
            L.GainTC = inst->TransDurDef;
        if (L.PedalLimState == 1 || inst->Long.passive)
            L.GainTC = inst->TransDur;
    } else {
        L.GainTC = (L.TransActive || L.PedalLimState == 1 || L.GainFast >= L.GainPrev2) ? inst->TransDur
                                                                                      : inst->TransDurDef;
    }
    /* dead times of engine and brake after a pedal is first pressed */
    const bool learning = inst->Learn.VehicleLimits || inst->Learn.ControllerDyn;
    // The gain is adapted before the pedal logic runs, so L.Pedal is the pedal of the last step
    // and PedalOld the one of the step before. A product of the two that is zero or negative means
    // that the pedal has just been pressed.
    const double prevPedal = L.PedalOld;
    if ((!learning && K.tPreEngDead > 0.05) || inst->LearnBlk.Phase > 230) {
        const double d = K.tPreEngDead;
        // The longer the dead time, the lower the gain allowed while the engine has not answered
        // yet: 0.1 s gives 0.4 and 0.4 s gives the floor of 0.25. In the start states 1 to 3 the
        // floor is 0.1.
        const double mE = (L.StartState == 0 || L.StartState > 3) ? std::max(0.25, 0.5 - d) : std::max(0.1, 0.5 - d);
        // Three states: 0 waits for the throttle to be pressed with a target above 0.1, 1 is the
        // dead time itself, 2 follows until the throttle is released. A step may pass from 0 to 1
        // and already apply the cap.
        if (L.EngDTState == 0) {
            if (acc && prevPedal * L.Pedal <= 0 && L.Pedal > 0 && (inSpeedCorr || L.ShiftActive == 0) &&
                L.axTrg > 0.1) {
                L.EngDTState = 1;
                L.EngDTT0 = inst->TimeAcc;
            }
        }
        if (L.EngDTState == 1) {
            if (L.axTrg > 0.1) {
                // The filter is set to the capped value as well, otherwise its memory of a larger
                // gain would keep integrating throttle the engine cannot show yet.
                g = std::min(mE, g);
                ZORDrv_Filt2Set(&L.fGain, g);
            }
            // The dead time ends early when the car already exceeds its acceleration limit, and is
            // dropped when the driver goes to the brake.
            if (inst->ax_l > L.axAccMax || inst->TimeAcc - L.EngDTT0 > d)
                L.EngDTState = 2;
            else if (L.Pedal < -0.001)
                L.EngDTState = 0;
        } else if (L.EngDTState == 2) {
            // After the dead time a car still more than 1 m/s^2 short of the target gets a lower
            // gain, since the shortfall is partly delay. With mE = 0.4 and axDevF = -3 the gain is
            // 0.45 - 0.2 = 0.25; it does not fall below 0.05. The time constant of 0.001 s makes
            // it act almost at once.
            if (L.Pedal > 0.05 && L.axDevF < -1 && L.axTrg > 0.1) {
                L.GainTC = 0.001;
                g = mE + 0.05 - std::min(mE, -0.1 * (L.axDevF + 1));
            }
            if (L.Pedal <= 0)
                L.EngDTState = 0;
        }
    }
    // The same three states for the brake, with the signs turned and a floor of 0.1 in all start
    // states.
    if ((!learning && K.tPreBraDead > 0.05) || inst->LearnBlk.Phase > 230) {
        const double mB = std::max(0.1, 0.5 - K.tPreBraDead);
        if (L.BraDTState == 0) {
            if (acc && prevPedal * L.Pedal <= 0 && L.Pedal < 0 && L.axTrg < -0.1) {
                L.BraDTState = 1;
                L.BraDTT0 = inst->TimeAcc;
            }
        }
        if (L.BraDTState == 1) {
            if (L.axTrg < -0.1) {
                g = std::min(mB, g);
                ZORDrv_Filt2Set(&L.fGain, g);
            }
            if (inst->ax_l < -L.axBraMax || inst->TimeAcc - L.BraDTT0 > K.tPreBraDead)
                L.BraDTState = 2;
            else if (L.Pedal > 0.001)
                L.BraDTState = 0;
        } else if (L.BraDTState == 2) {
            // Here a positive filtered deviation means that the car brakes less than asked. With
            // mB = 0.3 and axDevF = 1 the gain is 0.35 - 0.1 = 0.25.
            if (L.Pedal < -0.05 && L.axDevF > 0 && L.axTrg < -0.1) {
                L.GainTC = 0.001;
                g = mB + 0.05 - std::min(mB, 0.1 * L.axDevF);
            }
            if (L.Pedal >= 0)
                L.BraDTState = 0;
        }
    }
    /* smoothing */
    if (inst->WheelStateFlag == 1 && prevPedal >= 0) {
        // A gain of 0 stops the integration, so the demand is not built up further in this state;
        // the short time constant lets it take effect without the usual smoothing.
        g = 0;
        L.GainTC = 0.001;
    }
    L.GainRaw = g;
    // First-order step from the committed value with a time constant of at most 0.1 s; at 0.1 s
    // and dt = 0.001 it covers 1/101 of the gap. GainFast does not drive the pedal: the next step
    // compares it with GainPrev2 to tell a rising gain from a falling one.
    L.GainFast = L.GainFastC + (g - L.GainFastC) * dt / (std::min(0.1, L.GainTC) + dt);
    double gain = filt(L.fGain, g, L.GainTC, L.GainTC / 2, dt);
    /* jitter of the pedal reduces the gain */
    const double pf = filt(L.fJitPedal, L.Pedal, 0.0025, 0.00125, dt);
    double j = 0;
    // Jitter is the distance of the pedal from its own lightly filtered value, times 100, so a
    // distance of 0.005 counts as 0.5. Shifts, pedal changes and a pedal working against the
    // target are left out because the pedal moves quickly there on purpose.
    if (L.ShiftPhase == 0 && inst->TimeAcc > L.JitT0 + 0.25 && L.axTrg * L.Pedal > 0 && L.PedalChange == 0)
        j = std::fabs(L.Pedal - pf) * 100;
    // A pedal above 0.9 puts the mark 1 s back, so the wait of 0.25 s has already passed in the
    // next step. For a lower pedal the mark is the present time and the wait begins again. It is
    // set after the test above, which therefore sees the mark of the step before.
    if (acc)
        L.JitT0 = L.Pedal > 0.9 ? inst->TimeAcc - 1 : inst->TimeAcc;
    const double J = filt(L.fJit, j, 0.5, 0.25, dt);
    if (J < 0) {
        L.JitFac = 0;
    } else {
        L.JitFac = J;
        // The jitter takes away at most 90 % of the gain: J = 0.3 leaves 0.7 of it, and from J =
        // 0.9 on a tenth remains.
        gain *= std::max(0.1, 1 - J);
    }
    L.Gain = gain;
}

/* Preview-time adaptation of the learning runs: once per pass over the task's check window the
 * braking or accelerating preview time is lengthened when the car stayed on the wrong side of the
 * target, and shortened when the last pass overshot more than this one; the time then ramps. */
void previewAdapt(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    tZORDrvLearn& B = inst->LearnBlk;
    const int ph = inst->LearnBlk.Phase;
    // AdaptEvent must still be 0, which limits the adaptation to one decision; the decision itself
    // sets it to a non-zero code.
    if (inst->Learn.ControllerDyn && accepted(inst) && B.AdaptEvent == 0 &&
        (ph == ZORDrv_LPhase_tPreviewAcc || ph == ZORDrv_LPhase_tPreviewBra)) {
        const double s = inst->sRoad;
        // Up to the check window the deviation is only recorded. Its last value is the reference
        // against which the window is judged.
        if (s < B.Task.sCheck) {
            L.DevVelStart = L.DevVel;
        } else if (s < B.Task.sDevStop) {
            const double dvMin = 0.01 * inst->Learn.vG2nEng075;
            const char* fmt = nullptr;
            double d = 0;
            if (L.Pedal < -0.01) {
                // DevVel is speed minus target. On the negative side only the change since the
                // window began counts: -0.5 after a start of -0.2 gives d = -0.3 and lengthens the
                // time, while -0.5 after a start of -0.8 gives +0.3, as the car is already coming
                // back. The throttle branch mirrors this.
                d = L.DevVel < 0 ? L.DevVel - L.DevVelStart : L.DevVel;
                if (L.tPreviewBra > 0.4 && d > 0 && B.DevVelBraMaxLast > dvMin && B.DevVelBraMaxLast > B.DevVelBraMax) {
                    // One decision changes the time by a tenth, for example from 1.0 to 0.9 s or
                    // to 1.1 s. The bounds of 0.4 and 2.9 s are tested on the old value, so the
                    // result stays between 0.36 and 3.19 s.
                    L.tPreviewNew = 0.9 * L.tPreviewBra;
                    --B.AdaptCountBra;
                    // The code carries both facts the ramp needs: the size tells the pedal (2
                    // brake, 1 throttle) and the sign tells whether the time grows or shrinks.
                    B.AdaptEvent = L.tPreviewRamp = -2;
                    fmt = "ZORDrv_LongDynSpeedCorr: Bra: ---- t=%f, tPreviewNew=%f, tPreviewBra=%f, tPreviewDDC=%f | "
                          "vx_l=%f, DevVel=%f\n";
                } else if (L.tPreviewBra < 2.9 && d < 0) {
                    L.tPreviewNew = 1.1 * L.tPreviewBra;
                    ++B.AdaptCountBra;
                    B.AdaptEvent = L.tPreviewRamp = 2;
                    fmt = "ZORDrv_LongDynSpeedCorr: Bra: ++++ t=%f, tPreviewNew=%f, tPreviewBra=%f, tPreviewDDC=%f | "
                          "vx_l=%f, DevVel=%f\n";
                }
            } else if (L.Pedal > 0.01) {
                d = L.DevVel > 0 ? L.DevVel - L.DevVelStart : L.DevVel;
                if (L.tPreviewAcc > 0.4 && d < 0 && B.DevVelAccMaxLast > dvMin && B.DevVelAccMaxLast > B.DevVelAccMax) {
                    L.tPreviewNew = 0.9 * L.tPreviewAcc;
                    --B.AdaptCountAcc;
                    B.AdaptEvent = L.tPreviewRamp = -1;
                    fmt = "ZORDrv_LongDynSpeedCorr: Acc: ---- t=%f, tPreviewNew=%f, tPreviewAcc=%f, tPreviewDDC=%f | "
                          "vx_l=%f, DevVel=%f\n";
                } else if (L.tPreviewAcc < 2.9 && d > 0) {
                    L.tPreviewNew = 1.1 * L.tPreviewAcc;
                    ++B.AdaptCountAcc;
                    B.AdaptEvent = L.tPreviewRamp = 1;
                    fmt = "ZORDrv_LongDynSpeedCorr: Acc: ++++ t=%f, tPreviewNew=%f, tPreviewAcc=%f, tPreviewDDC=%f | "
                          "vx_l=%f, DevVel=%f\n";
                }
            }
            if (fmt != nullptr) {
                // Both values lie behind the saved block, so a repeated call can still read them
                // after its state was restored.
                L.tAdaptEvent = inst->Time;
                L.tPreviewNewAdapt = L.tPreviewNew;
            }
            // Tied to NewTimeStep, so that a repeated call does not log the same decision twice.
            if (fmt != nullptr && inst->OperatingMode == 1001 && inst->NewTimeStep) {
                const double cur = std::abs(L.tPreviewRamp) == 2 ? L.tPreviewBra : L.tPreviewAcc;
                ZORDrv_Log(10, fmt, inst->Time, L.tPreviewNew, cur, L.tPreviewDDC, inst->vx_l, d);
            }
        }
    }
    // In a repeated call AdaptEvent is still set from the first one, so the decision above is
    // skipped, while the restore has put tPreviewRamp and tPreviewNew back to their state before
    // the decision. Without this block the repeated step would not ramp and would differ from the
    // first.
    if (L.Replay && B.AdaptEvent != 0 && L.tAdaptEvent == inst->Time) {
        /* the decision was made by the first call of this step; the counts stay as they are */
        L.tPreviewRamp = B.AdaptEvent;
        L.tPreviewNew = L.tPreviewNewAdapt;
    }
    /* the ramp runs in every call, from the committed value */
    if (L.tPreviewRamp != 0) {
        const bool bra = std::abs(L.tPreviewRamp) == 2;
        const double from = bra ? L.tPreviewBraC : L.tPreviewAccC;
        // The time moves by 0.05 s per second, so a change from 1.0 to 1.1 s takes 2 s and the
        // driver's behaviour does not jump. Starting from the committed copy keeps a repeated call
        // from taking the step twice.
        const double step = 0.05 * inst->dt;
        double t;
        if (L.tPreviewRamp > 0) {
            t = from + step;
            // The last step lands exactly on the new time and ends the ramp.
            if (t >= L.tPreviewNew) {
                t = L.tPreviewNew;
                L.tPreviewRamp = 0;
            }
        } else {
            t = from - step;
            if (t <= L.tPreviewNew) {
                t = L.tPreviewNew;
                L.tPreviewRamp = 0;
            }
        }
        (bra ? L.tPreviewBra : L.tPreviewAcc) = t;
    }
}

/* The lateral preview time returns to its own value after a drift (rally state 99). */
void rallyPreviewBack(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    // Every state of the drift leads into the return state 99, which ends by itself once the
    // lateral preview time has its own value again.
    if (L.RallyState > 0)
        L.RallyState = 99;
    if (L.RallyState == 99 && accepted(inst)) {
        double& tp = inst->Lad.tPreview;
        const double t0 = inst->Knowl.Lat.tPreview;
        // The time returns at 0.25 s per second; the 0.5 s added at the start of a drift is gone
        // after 2 s.
        tp -= 0.25 * inst->dt;
        if (tp <= t0) {
            tp = t0;
            L.RallyState = 0;
        }
    }
}

/* The rally driver: in a bend the target acceleration holds the drift angle near its limit. */
void rallyDriver(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const double c = ZORDrv_SDCGetCurv(inst, &L.HintRally, inst->sRoad, 1);
    /* the return state 99 counts as out of the drift, not as one of the drift states 10 to 12 */
    if (std::fabs(c) < 0.01 && (L.RallyState < 10 || L.RallyState == 99)) {
        // Outside a bend the function returns without touching axTrg, so the target of the speed
        // correction stays in force. A drift in the states 10 to 12 is carried on even where the
        // course has become straight.
        L.RallyActive = 2;
        rallyPreviewBack(inst);
        return;
    }
    // Entry into a bend. It also runs when the return above has ended with state 0 while
    // RallyActive is still 1. The longer lateral preview is set from the knowledge value, not
    // added to the present one, so it cannot grow with repeated entries.
    if ((std::fabs(c) > 0.01 && L.RallyActive != 1) || (L.RallyActive == 1 && L.RallyState == 0)) {
        L.RallyActive = 1;
        L.RallyState = 1;
        inst->Lad.tPreview = inst->Knowl.Lat.tPreview + 0.5;
    }
    // The sign is turned by the curvature so that left and right bends share the rules below.
    const double beta = inst->Lad.CurvDDC >= 0 ? -inst->SideSlip : inst->SideSlip;
    // r is 0 at the side-slip limit, -1 without side slip and positive beyond the limit. The floor
    // of 1e-6 avoids a division by zero.
    const double r = beta / std::max(1e-6, L.SideSlipLimit) - 1;
    double a;
    if (std::fabs(inst->Lad.LatDev) <= 5) {
        bool zero = false;
        // The target is a chain of straight lines that meet at their ends: 0.75 at r = -0.75, 0 at
        // r = -0.375, -0.75 at r = 0 and -1.75 at r = 0.25. Below -0.75 it is -r, again 0.75 at
        // the joint. More drift angle therefore means less throttle, without a jump between the
        // states.
        if (r >= -0.75 && r < 0) {
            L.RallyState = 7;
            a = -0.75 - 2 * r;
        } else if (r >= 0 && r < 0.25) {
            L.RallyState = 10;
            a = -0.75 - 4 * r;
        } else if (r >= 0.25) {
            // Far beyond the limit and with the throttle almost closed there is nothing left to
            // release. The target is 0 and skips the slip rule and the clamp below.
            if (L.Pedal <= 0.05) {
                L.RallyState = 12;
                a = 0;
                zero = true;
            } else {
                L.RallyState = 11;
                a = 5 * (0.25 - r) - 1.75;
            }
        } else {
            // States below 5 belong to the entry of the bend: while the brake is pressed
            // RallyBrake follows it, and once it is used up the state goes on to 5 and in the next
            // call to 6.
            if (L.RallyState < 5) {
                if (inst->Brake > 0) {
                    L.RallyState = 4;
                    L.RallyBrake = inst->Brake - 10 * inst->dt;
                }
                if (L.RallyBrake <= 0)
                    L.RallyState = 5;
            } else {
                L.RallyState = 6;
            }
            a = -r;
        }
        if (!zero) {
            if (a > 0) {
                // Rear slip cuts an accelerating target: up to 0.2 nothing changes, 0.4 halves it,
                // 0.6 brings it to 0, and from 0.8 on it turns into a deceleration of half the
                // size. At k = 1.5 both formulas give -0.5, so there is no step.
                const double sr = std::max(inst->In.Slip[2], inst->In.Slip[3]);
                const double k = 2.5 * sr - 0.5;
                if (k > 1.5)
                    a *= -0.5;
                else if (k >= 0)
                    a *= 1 - k;
                if (a > 0 && inst->ax_l < 0)
                    a = std::max(inst->ax_l, a);
            }
            a = std::clamp(a, -10.0, 10.0);
        }
    } else if (L.Pedal <= 0.05) {
        // More than 5 away from the line the drift is given up: the car slows gently with -0.5
        // until the throttle is nearly closed and then rolls with target 0.
        L.RallyState = 3;
        a = 0;
    } else {
        L.RallyState = 2;
        a = -0.5;
    }
    // Replaces the target that the speed correction has just worked out, and sets the target
    // speeds to match it so that the gear logic sees the same wish. The slip reduction that
    // follows still applies to this value.
    L.axTrg = a;
    L.axTrgGear = a;
    L.vTrgGear = L.vTrgPre = L.vDes = std::max(0.0, inst->vx_l + L.tPreviewDDC * a);
}

/* Identification of the GG exponent from braking points (operating mode 1004); it only reports. */
void ggExpIdent(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    if (L.SpayCurv == nullptr || L.SpaxAccel == nullptr || L.SpaxBrake == nullptr)
        return;
    const double dt = inst->dt, vx = inst->vx_l;
    const double A = splineAt(L.SpayCurv, nullptr, std::fabs(inst->Lad.CurvDDC));
    // The reference for the longitudinal share is the brake limit while slowing; otherwise it is
    // the larger of the acceleration limit and the lateral limit. The floor after it keeps the
    // division in the identification possible.
    double X = inst->ax_l < 0 ? splineAt(L.SpaxBrake, L.AccMap.v, std::fabs(vx))
                              : std::max(splineAt(L.SpaxAccel, L.AccMap.v, std::fabs(vx)), A);
    X = std::max(1e-10, std::fabs(X));
    const double n = ZORDrv_GGExpFromPoint(inst->ax_l, inst->ay_l, X, L.ayMax);
    // Points from -0.75 upwards do not count as an identification: the value and its filter go
    // back to 0, so a later point starts without old memory.
    if (n >= -0.75) {
        ZORDrv_Filt2Set(&L.fGGExpID, n);
        L.GGExpLearnID = 0;
    } else {
        L.GGExpLearnID = filt(L.fGGExpID, n, 0.025, 0.0125, dt);
    }
    const double id = std::fabs(L.GGExpLearnID), last = std::fabs(L.GGExpLast);
    // As long as the size of the value grows, the function looks for the moment of its steepest
    // rise and keeps the value, speed and time of that moment. GGExpPrevAbs was set at the
    // beginning of the accepted step.
    if (L.GGExpPrevAbs > 0.1 && last > 0.1 && id > last) {
        L.GGExpRate = filt(L.fGGExpRate, std::max(0.0, (id - L.GGExpPrevAbs) / dt), 0.1, 0.05, dt);
        if (L.GGExpRate > L.GGExpRateMax) {
            L.GGExpRateMax = L.GGExpRate;
            L.GGExpIdAtMax = L.GGExpLearnID;
            L.GGExpVel = vx;
            L.GGExpTime = inst->Time;
        }
        L.GGExpLast = L.GGExpLearnID;
    } else {
        ZORDrv_Filt2Set(&L.fGGExpRate, 0);
        L.GGExpRate = L.GGExpRateMax = 0;
        if (id <= last) {
            // When the value stops growing it is reported once. The mark 999 then lies above the
            // test for 990 and blocks further reports until the value or the steering angle has
            // gone back to 0.1 or less, which sets GGExpLast to 0.
            if (id <= 0.1 || inst->Steer.Ang <= 0.1) {
                L.GGExpLast = 0;
            } else if (L.GGExpLast <= 990) {
                ZORDrv_Log(10, "GGExpLearn (t=%f): Vel=%f GGExpLearnID=%f\n", L.GGExpTime, L.GGExpVel * 3.6,
                           L.GGExpIdAtMax);
                L.GGExpLast = 999;
            }
        } else {
            L.GGExpLast = L.GGExpLearnID;
        }
    }
    // A change of sign in the lateral jerk marks a peak or trough of the lateral acceleration,
    // which is worth a line of its own.
    if (id > 0.1 && inst->ayJerk * L.GGExpJerkOld < 0)
        ZORDrv_Log(10, "GGExpLearn ay_max (t=%f): Vel=%f GGExpLearnID=%f\n", inst->Time, vx * 3.6, L.GGExpLearnID);
    L.GGExpJerkOld = inst->ayJerk;
}

} // namespace

/* ------------------------------------------------------------------------------------------ */

void ZORDrv_LongDynZuord(tZORDrvInst* inst, int* hint, double dtPre, double s, double vCmp, int applyOrder,
                         double* vTrg, double* aTrg, double* dev)
{
    // Returns the target speed and acceleration at one point together with the deviation vCmp
    // minus target, so a positive deviation means too fast. Each caller has its own interval hint,
    // because the points lie at different places of the profile.
    tZORDrvLod& L = inst->Lod;
    double v, a;
    switch (L.ControlMode) {
    case 0:
        ZORDrv_SDVGetVelAx(inst, s, hint, 1, &v, &a);
        break;
    case 2:
    case 3:
        if (L.ControlMode == 2) {
            // The position is used by ControlMode 2 and the time by 3; only the field of the
            // active mode is written. Without a user function the last answer in UserLod is used
            // again.
            L.UserLod.s = s;
            L.UserLod.ds = s - inst->sRoad;
        } else {
            L.UserLod.dt = dtPre;
        }
        if (L.UserLodFunc != nullptr)
            L.UserLodFunc(L.UserLodData, &L.UserLod);
        v = L.UserLod.v;
        a = L.UserLod.a;
        break;
    default:
        // Returns before the outputs are written, so the caller keeps its former values and the
        // raised error has to stop the run. ControlMode 1 has no speed source and must not come
        // here.
        ZORDrv_Log(400, "Confusion in lod->ControlMode.");
        ZORDrv_Log(10, "Function: ZORDrv_LongDynZuord");
        ZORDrv_ErrRaise(inst, 400);
        return;
    }
    // Remote orders can only lower the speed of the profile. Learning runs, LiteMode and callers
    // that pass applyOrder 0 are left out.
    if (L.ControlMode == 0 && !inst->Learn.VehicleLimits && !inst->Learn.ControllerDyn && !inst->LiteMode &&
        applyOrder) {
        const auto& rc = inst->ReCon;
        if (rc.DriveMode == 3) {
            v = std::min(v, std::fabs(rc.Speed));
        } else if (rc.DriveMode == 1) {
            // A profile speed of 30 against an order of 20 gives 20 with acceleration 0 and sets
            // the flag. The flag follows the point looked up last, so the order of the lookups in
            // a step decides what the speed correction finds in it.
            if (v > rc.Speed) {
                L.SpeedOrderActive = 1;
                v = std::fabs(rc.Speed);
                a = 0;
            } else {
                L.SpeedOrderActive = 0;
            }
        }
    }
    *vTrg = v;
    *aTrg = a;
    *dev = vCmp - v;
}

// Expects vTrgPre, axTrgPre and DevVelPre from the preview lookup made just before by the
// controller step. It corrects the desired speed vDes through tolerance, orders and limiter, and
// ends with axTrg and axDev for the pedal logic. Its parts depend on their order: the gain needs
// the tolerance flag, the gear target needs the limits, and the slip reduction must come last as
// it scales the finished target.
void ZORDrv_LongDynSpeedCorr(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const auto& lad = inst->Lad;
    const double dt = inst->dt, vx = inst->vx_l;
    const bool acc = accepted(inst);
    const bool race = inst->Long.DrivMaxSpeed || inst->Learn.MaxSpeed;

    /* 1, 2 (the preview times live outside the saved block: a repeated step keeps the committed
     * copies the step saved, see ZORDrv_LongDynCoCo) */
    if (inst->NewTimeStep) {
        L.tPreviewAccC = L.tPreviewAcc;
        L.tPreviewBraC = L.tPreviewBra;
    }
    /* 3: limits at the current speed */
    if (acc) {
        // The limits are read by the size of the speed, so that driving backwards uses the same
        // characteristics. Their floor of 1e-10 lets later code divide by them.
        const double va = std::fabs(vx);
        if (!inst->LiteMode) {
            if (L.SpaxAccel)
                L.axAccMax = std::max(1e-10, std::fabs(splineAt(L.SpaxAccel, L.AccMap.v, va)));
            if (L.SpaxBrake)
                L.axBraMax = std::max(1e-10, std::fabs(splineAt(L.SpaxBrake, L.AccMap.v, va)));
            if (L.SpayCurv)
                L.ayMax = std::max(1e-10, std::fabs(splineAt(L.SpayCurv, nullptr, std::fabs(lad.CurvDDC))));
        } else if (L.StartState == 0) {
            // In LiteMode the characteristics are not used; the limits are the largest values the
            // car has shown so far and can only grow here. The start is left out.
            L.axAccMax = std::max(L.axAccMax, inst->ax_l);
            L.axBraMax = std::max(L.axBraMax, -inst->ax_l);
            L.ayMax = std::max(L.ayMax, std::fabs(inst->ay_l));
        }
        // With a user speed function both limits become one value that covers the acceleration
        // asked for, is at least 0.5 and decays by 1 % per second. A demand above the car's
        // characteristic is thus not cut straight away.
        if (L.ControlMode == 2 || L.ControlMode == 3)
            L.axAccMax = L.axBraMax = std::max(0.5, (1 - 0.01 * dt) * std::max(L.axAccMax, L.UserLod.a));
        if (inst->Learn.Remember) {
            if (L.SpaxAlimit)
                L.axFullThrottle = std::max(1e-10, std::fabs(splineAt(L.SpaxAlimit, nullptr, va)));
            if (L.SpaxBlimit)
                L.axFullBrake = std::max(1e-10, std::fabs(splineAt(L.SpaxBlimit, nullptr, va)));
        }
        // Running maxima of the limits. They bound how fast the reference speed of a remote order
        // may move.
        L.ReConAccelOut = std::max(L.ReConAccelOut, L.axAccMax);
        L.ReConDecelOut = std::max(L.ReConDecelOut, L.axBraMax);
    }
    /* 4 */
    if (race)
        ZORDrv_LongDynRaceLimits(inst);
    /* 5: target at the vehicle */
    if (inst->Time > 0) {
        // The clamp is off for this lookup only as long as no look-ahead lookup follows, which
        // sets it again.
        setClamp(inst, 0);
        double a;
        ZORDrv_LongDynZuord(inst, &L.HintVhcl, 0, inst->sRoad, vx, 1, &L.vTrgVhcl, &a, &L.DevVel);
    }
    /* 6: drive-cycle offset */
    if (inst->Long.DriveCycle_Coef > 0) {
        // cos(atan(a)) equals 1 / sqrt(1 + a^2), so the tolerance widens where the target speed is
        // steep: with axTrgPre = 1 a tolerance of 0.5 becomes 0.707.
        L.DriveCycleTolS = inst->Long.DriveCycle_Tol / std::max(0.001, std::cos(std::atan(L.axTrgPre)));
        // While slowing the driver aims at the upper edge of the band, otherwise at the lower one,
        // which saves changes of speed. The offset grows from 0 at standstill to its full size at
        // 6.94 m/s.
        double x = L.axTrgC <= -0.1 ? L.DriveCycleTolS : -L.DriveCycleTolS;
        x *= std::clamp(vx / 6.944444, 0.0, 1.0);
        // An upward offset may use only the room up to the cornering speed, worked out at the end
        // of the last step; without room it is 0. A downward offset needs no such bound.
        const double y = L.vDriveCycleMax > 0 ? std::min(x, L.vDriveCycleMax) : std::min(x, 0.0);
        L.vDriveCycle = filt(L.fDriveCycle, y, 0.5, 0.25, dt);
        // Target and deviation are moved by the same amount in opposite directions, so the
        // deviation still fits the target.
        L.DevVelPre -= L.vDriveCycle;
        L.vTrgPre += L.vDriveCycle;
    }
    /* 7: rates */
    if (acc) {
        // axTrgC and DevVelPreC were set at the start of the step, before anything was changed, so
        // these are rates over exactly one step.
        L.axTrgRate = (L.axTrg - L.axTrgC) * inst->dtInv;
        L.DevVelPreRate = filt(L.fDevVelPreRate, (L.DevVelPre - L.DevVelPreC) * inst->dtInv, 1.0, 0.5, dt);
    }
    /* 8: tolerated speed deviation */
    if (inst->Long.DevMax > 0.001) {
        const double absDev = std::fabs(L.DevVel), absPre = std::fabs(L.DevVelPre);
        // The band grows with the preview time and narrows once the car has left it: with 0.6 and
        // a deviation of 0.9 it becomes 2 * 0.6 - 0.9 = 0.3, and from 1.2 on it is 0.
        L.DevTol = inst->Long.DevMax * L.tPreviewDDC;
        if (absDev > L.DevTol)
            L.DevTol = std::max(0.0, 2 * L.DevTol - absDev);
        if (acc) {
            // TolFlag 0 means that the deviation is tolerated and the gain stays passive; 2 means
            // that the driver corrects. TolState 1 is the reaction time in between.
            if (absPre > L.DevTol && L.TolFlag == 0 && L.TolState < 1)
                L.TolFlag = 2;
            // Near standstill the band would be as large as the target itself, so the driver
            // corrects there regardless of the deviation.
            if (2 * inst->Learn.vIdle + L.DevTol > L.vTrgPre)
                L.TolFlag = 2;
        }
        // The wish to correct is first taken back for the length of the reaction time, so the
        // driver does not answer at once.
        if (L.TolFlag == 2 && L.TolState == 0) {
            L.TolState = 1;
            L.TolFlag = 0;
            L.tTolStart = inst->Time;
            // The band used here is already the narrowed one. From a first band of 0.6 a deviation
            // of 0.65 leaves 0.55 and a wait of 0.45 * tReact; a deviation of 0.9 leaves 0.3, the
            // wait becomes negative and the correction begins in this call.
            L.tTolWait = absDev > L.DevTol ? (2 * L.DevTol - absDev) * inst->Long.tReact : inst->Long.tReact;
            if (L.tTolWait < 0)
                L.TolState = L.TolFlag = 2;
        }
        if (L.TolState == 1) {
            if (inst->Time - L.tTolStart <= L.tTolWait) {
                // During the reaction time the present preview deviation is taken as the band, so
                // it counts as tolerated.
                L.DevTol = absPre;
            } else {
                L.TolState = L.TolFlag = 2;
            }
        } else if (L.TolState == 2 && L.TolFlag == 0) {
            L.TolState = 0;
        }
        if (acc && L.TolFlag == 2) {
            // The correction ends only after 0.5 s in which the deviation was inside three
            // quarters of the band and changed slowly. The gap between 75 % and the full band
            // keeps the driver from switching back and forth.
            if (std::fabs(L.DevVelPreRate) > 1 || absPre > 0.75 * L.DevTol)
                L.tTolQuiet = inst->Time;
            if (inst->Time > L.tTolQuiet + 0.5) {
                L.TolFlag = 0;
                L.tTolQuiet = inst->Time;
            }
        }
        // Only after a long tolerated phase and with a steady target does the driver accept a
        // lasting offset, which builds up with 1 s. In all other cases it fades with 20 s, so the
        // target speed does not jump.
        if (L.TolFlag == 0 && inst->Time > L.tTolQuiet + 4.0)
            L.vTolCorr = filt(L.fTolCorr, std::fabs(L.axTrgRate) <= 0.1 ? L.DevTol : 0.0, 1.0, 0.5, dt);
        else
            L.vTolCorr = filt(L.fTolCorr, 0, 20, 10, dt);
    } else {
        // Without a permitted deviation the flag is 1: neither tolerated nor waiting, so the gain
        // is not made passive by the tolerance. The filter is cleared so that no old offset
        // returns later.
        L.TolState = 0;
        L.TolFlag = 1;
        L.DevTol = L.vTolCorr = 0;
        ZORDrv_Filt2Set(&L.fTolCorr, 0);
    }
    /* 9: gain of the pedal controller */
    gainAdapt(inst, true);
    /* 10, 11: target at the gear preview point */
    L.tPreviewGear = L.tPreviewGear0;
    // Gears are chosen for a point at least one shift time ahead, since the new gear is not in
    // effect earlier. During the start the time for engaging a gear is added while the clutch is
    // open or the box is in neutral.
    if (L.StartState == 0) {
        if (L.tShift1 != nullptr)
            L.tPreviewGear = std::max(L.tPreviewGear, *L.tShift1);
    } else if (inst->DecShiftOn && (inst->Clutch > 0.95 || inst->GearNo == 0)) {
        L.tPreviewGear += inst->DecShift.tSwitchGear;
    }
    L.tPreviewGear = std::max(L.tPreviewGear, 1e-3);
    // Uses at least the speed vIdle, so that a standing car also looks ahead and finds the target
    // it has to start for.
    L.sPreviewGear = inst->sRoad + std::max(vx, inst->Learn.vIdle) * L.tPreviewGear;
    // From here on vDes is the target the following parts change; vTrgPre stays the profile's
    // answer they compare with.
    L.vDes = L.vTrgPre;
    if (inst->ReCon.DriveMode == 0 || inst->ReCon.DriveMode == 1)
        setClamp(inst, 1);
    ZORDrv_LongDynZuord(inst, &L.HintGear, L.tPreviewGear, L.sPreviewGear, vx, 1, &L.vTrgGear, &L.axTrgGear,
                        &L.DevVelGear);
    if (L.ControlMode == 0) {
        // The gear logic gets only a speed the car can reach in the preview time: at 20 m/s, 1 s
        // and a limit of 3 m/s^2 a target of 30 becomes 23 and axTrgGear 3. The lower bound of
        // 0.72 m/s gives a standing car a usable target.
        if (L.vTrgGear > vx)
            L.vTrgGear = std::min(L.vTrgGear, std::max(0.722222, vx + L.tPreviewGear * L.axAccMax));
        else
            L.vTrgGear = std::max(L.vTrgGear, std::max(0.0, vx - L.tPreviewGear * L.axBraMax));
        L.axTrgGear = (L.vTrgGear - vx) / L.tPreviewGear;
    }
    /* 12: preview-time adaptation of the learning runs */
    previewAdapt(inst);
    // Written back in each call, so the knowledge holds the learned times, including those in the
    // middle of a ramp.
    inst->Knowl.Long.tPreviewAcc = L.tPreviewAcc;
    inst->Knowl.Long.tPreviewBra = L.tPreviewBra;
    // Has to follow the adaptation, because the ramp between the two preview times in the
    // controller step runs over this range and in this order.
    L.tPreviewMin = std::min(L.tPreviewAcc, L.tPreviewBra);
    L.tPreviewDiff = std::fabs(L.tPreviewAcc - L.tPreviewBra);
    L.tPreviewOrder = L.tPreviewAcc >= L.tPreviewBra ? 1 : -1;
    const bool skipOrders = inst->Learn.VehicleLimits || inst->Learn.ControllerDyn || inst->LiteMode;
    if (!skipOrders) {
        /* 13: remote-control orders */
        const auto& rc = inst->ReCon;
        // The order is approached from the ramped reference speed, not from the speed of the car.
        // With a reference of 15, an order of 20, an acceleration of 2 and a preview of 1 s the
        // desired speed is 17; as the reference rises, it ends at 20.
        if (L.SpeedOrderActive == 1) {
            const double vRef = inst->vFolModeChange;
            if (rc.DriveMode == 1) {
                double a = 0;
                if (rc.Speed > vRef) {
                    // A traffic command brings its own rates; without one the car's limits at the
                    // present speed are used.
                    a = L.TrfCmdActive ? rc.Accel : L.axAccMax;
                    L.vDes = std::min(rc.Speed, vRef + L.tPreviewSpd * a);
                } else if (rc.Speed < vRef) {
                    a = -(L.TrfCmdActive ? rc.Decel : L.axBraMax);
                    L.vDes = std::max(rc.Speed, vRef + L.tPreviewSpd * a);
                } else {
                    L.vDes = rc.Speed;
                }
                L.axTrgGear = a;
            } else if (rc.DriveMode == 3) {
                L.axTrgGear = rc.Accel;
                if (rc.Speed > vRef) {
                    L.vDes = std::min(rc.Speed, vRef + L.tPreviewSpd * rc.Accel);
                } else if (rc.Speed < vRef) {
                    L.vDes = std::max(rc.Speed, vRef - L.tPreviewSpd * rc.Accel);
                } else {
                    L.vDes = rc.Speed;
                    L.axTrgGear = 0;
                }
                // The profile wins where it is slower than the order, so the order cannot take the
                // car too fast into a bend.
                if (L.vTrgPre < L.vDes) {
                    L.vDes = L.vTrgPre;
                    L.axTrgGear = L.axTrgPre;
                }
            }
        } else {
            // The offset moves the target towards the car: below the target it is lowered, above
            // it raised. The car may then rest inside the band without pedal work.
            L.vDes += L.DevVelPre < 0 ? -std::fabs(L.vTolCorr) : std::fabs(L.vTolCorr);
        }
        /* 14: acceleration limiter (not where a road speed limit sets the profile) */
        bool roadLimit = false;
        const auto& sdc = inst->SDC;
        if (L.ControlMode == 0 && sdc.n > 1 && sdc.s != nullptr && sdc.PointFlags != nullptr) {
            // The flags belong to the course point of the preview position, the same point the
            // desired speed was read at.
            L.HintAx = ZORDrv_BSearchHint(sdc.s, sdc.n, L.HintAx, (float)L.sPreview);
            roadLimit = (sdc.PointFlags[L.HintAx] & 1) != 0;
        }
        if (!race && L.vDes > vx && L.vDes > 0.277778 && !roadLimit) {
            const double a = rc.DriveMode == 3 ? std::fabs(rc.Accel) : L.axAccMax;
            // The overtaking and random speeds are taken off here because they are added again
            // when axTrg is formed; without that the target would exceed a. At 20 m/s with a = 3,
            // a preview of 1 s and neither of them the desired speed is cut to 23.
            const double vMax = vx + a * L.tPreviewDDC - (L.dvOvt + inst->vSDVRandom);
            bool limit = false;
            // The limiter starts in drive mode 1, or in mode 0 without full throttle. In the other
            // cases it can only go on if it is already active, and it ends when the target comes
            // within reach after the start.
            if (rc.DriveMode == 1 || (rc.DriveMode == 0 && L.FullThrottle == 0)) {
                if (L.vDes > vMax) {
                    L.AccLimActive = 1;
                    limit = true;
                }
            } else if (L.AccLimActive == 1) {
                if (L.vDes > vMax)
                    limit = true;
                else if (L.StartState == 0)
                    L.AccLimActive = 0;
            }
            if (limit) {
                // The shortfall against the profile is intended while the limiter works, so the
                // deviations are set to match the limited target.
                L.DevVel = 0;
                L.vDes = vMax;
                L.axTrgGear = a;
                L.DevVelPre = L.tPreviewDDC * (inst->ax_l - a);
            }
        }
    }
    /* 15: speed offset of the lateral manoeuvres */
    if (vx > 5 && (lad.OffCourseState == 1 || lad.OffCourseState == 2 || lad.SideslipState != 0)) {
        // While the car is off course or sliding, throttle pushes the speed offset down and
        // braking lets it come back towards 0, so the driver does not accelerate further in this
        // state. A positive side-slip state weighs the throttle five times as much as a negative
        // one.
        if (lad.OffCourseState == 1 || lad.OffCourseState == 2)
            L.vOffsLat -= inst->Gas;
        else
            L.vOffsLat -= (lad.SideslipState > 0 ? 10 : 2) * inst->Gas;
        if (lad.SteerLimState == 1) {
            L.tOffsLat = inst->Brake >= 0.1 ? 1.0 : 0.5;
            if (inst->Brake >= 0.1 && L.vOffsLat < 0)
                L.vOffsLat += inst->Brake;
        } else {
            L.tOffsLat = inst->Brake == 0 ? 2.0 : 0.5;
            if (inst->Brake != 0 && L.vOffsLat < 0)
                L.vOffsLat += inst->Brake;
        }
    } else if ((vx > 5 && lad.OffCourseState == 3 && inst->Gas < 0.5) ||
               (lad.OffCourseState == 0 && lad.SideslipState == 0 && std::fabs(L.vOffsLat) > 1e-5)) {
        // Only the input goes to 0; the filter behind it fades the offset out with the last time
        // constant, so the target does not jump.
        L.vOffsLat = 0;
    }
    const double vOffs = filt(L.fOffsLat, L.vOffsLat, L.tOffsLat, L.tOffsLat / 2, dt);
    /* 16: target acceleration */
    L.axTrg = std::min((L.dvOvt + L.vDes + inst->vSDVRandom + vOffs - vx) / std::max(1e-3, L.tPreviewSpd),
                       2 * L.axAccMax);
    /* 17: the rally driver */
    if (L.RallyActive)
        rallyDriver(inst);
    else
        rallyPreviewBack(inst);
    /* 18: slip reduction */
    if (inst->Long.TractionControl == 1 && L.axTrg > 0 && !inst->LiteMode && (L.StartState == 0 || L.StartState >= 3) &&
        L.Pedal > 0.05) {
        // Each axle is represented by its more heavily loaded wheel, as a wheel that is nearly off
        // the ground can spin without mattering for the grip. With remembered data the driven axle
        // alone decides for the kinds 0 and 1.
        const double* Fz = inst->Fz;
        const double front = Fz[0] > Fz[1] ? inst->SlipWheel[0] : inst->SlipWheel[1];
        const double rear = Fz[2] > Fz[3] ? inst->SlipWheel[2] : inst->SlipWheel[3];
        double slip = std::max(front, rear);
        if (inst->Learn.Remember)
            slip = inst->Learn.PT_Kind == 0 ? front : inst->Learn.PT_Kind == 1 ? rear : slip;
        double slipMax = 0.2, slope;
        ZORDrv_TableEval(L.TabSlipLong, vx, &slipMax, &slope);
        slipMax = std::max(slipMax, 1e-6);
        // e is the excess relative to the permitted slip. With 0.1 permitted, a slip of 0.15 gives
        // e = 0.5 and leaves 90 % of the target; from 0.6 on (e = 5) the target is 0.
        const double e = (slip - slipMax) / slipMax;
        double factor = 1;
        bool activate = false;
        if (e < 0) {
            L.SlipExcess = 0;
            // The reduction counts as active for at least 5 s, so slip moving about the limit does
            // not begin it again and again.
            if (L.AsrActive && inst->Time - L.tAsrOn > 5)
                L.AsrActive = 0;
        } else if (e <= 5) {
            L.SlipExcess = e;
            factor = 1 - 0.2 * e;
            if (!L.AsrActive && e > 0.01)
                activate = true;
            else if (L.AsrActive && e < 1e-5 && inst->Time - L.tAsrOn > 5)
                L.AsrActive = 0;
        } else {
            L.SlipExcess = 5;
            factor = 0;
            activate = !L.AsrActive;
        }
        if (activate) {
            L.AsrActive = 1;
            L.tAsrOn = inst->Time;
            if (L.tAsrLog != inst->Time) {   /* a repeated step does not log again */
                L.tAsrLog = inst->Time;
                ZORDrv_Log(100,
                           "Slip reduction (ASR) active (t=%.3f s=%.3f slip_krit=%.3f%%, SlipxMax=%.3f%%), throttle "
                           "will be reduced.",
                           inst->Time, inst->sRoad, slip * 100, slipMax * 100);
            }
        }
        L.axTrg *= factor;
    } else {
        L.AsrActive = 0;
    }
    /* 19, 20 */
    L.axDev = filt(L.fAxDev, inst->Long.passive ? 0.0 : inst->ax_l - L.axTrg, 0.01, 0.005, dt);
    // The target is cleared only after axDev was formed from it. The pedal logic therefore still
    // works on the real deviation, while what reads axTrg later in the step sees 0.
    const int dm = inst->ReCon.DriveMode;
    if (dm == 3 || dm == 5 || (dm == 2 && inst->DrvDir == -1))
        L.axTrg = 0;
}

// The variant for steps that do not take their target from the speed correction: the stop order of
// drive mode 2 and the acceleration command. It has no tolerance band and other rules for hold and
// time constant.
void ZORDrv_LongDynGain(tZORDrvInst* inst)
{
    gainAdapt(inst, false);
}

// Brings a pedal position that was set directly back to what the foot can reach from PedalOld in
// one step. With PedalOld 0, a wish of 0.5, a velocity of 5 and dt = 0.01 the pedal becomes 0.05.
// For dir 1 it does not pass below 0, or below the old position if that was on the brake side; -1
// is the mirror image, and other values allow the whole range.
void ZORDrv_LongDynPedalMove(tZORDrvInst* inst, int dir)
{
    tZORDrvLod& L = inst->Lod;
    const double vmax = std::fabs(L.PedalVelMax), amax = std::fabs(L.PedalAccMax);
    L.PedalRate = std::clamp((L.Pedal - L.PedalOld) * inst->dtInv, -vmax, vmax);
    // The acceleration is kept for the next step's history but does not limit this movement; only
    // the velocity does.
    L.PedalAcc = std::clamp((L.PedalRate - L.PedalRatePrev) * inst->dtInv, -amax, amax);
    const double p = L.PedalOld + L.PedalRate * inst->dt;
    if (dir == 1)
        L.Pedal = std::min(std::max(p, L.PedalOld < 0 ? L.PedalOld : 0.0), L.PedalMax);
    else if (dir == -1)
        L.Pedal = std::min(std::max(p, -L.PedalMax), L.PedalOld > 0 ? L.PedalOld : 0.0);
    else
        L.Pedal = std::clamp(p, -L.PedalMax, L.PedalMax);
}

// Lets integral and demand start again from PedalOld, so the caller sets PedalOld first to the
// position the foot should start from. With full = 1 the demand, its rates and the correction are
// reset too; otherwise the demand goes on from its present value.
void ZORDrv_LongDynPedalReset(tZORDrvInst* inst, int full)
{
    tZORDrvLod& L = inst->Lod;
    L.PedalRatePrev = L.PedalRate = L.PedalAccPrev = L.PedalAcc = 0;
    L.PedalOld2 = L.PedalOld;
    if (full == 1) {
        L.PedalDemPrev = L.PedalDem = L.PedalOld;
        L.PedalDemRate = L.PedalDemRatePrev = L.PedalDemAcc = L.PedalDemAccPrev = 0;
        L.PedalCorr = 0;
    }
    L.PedalInt = L.PedalIntPrev = L.PedalOld;
    // -99 stands for no remembered pedal; the code that reads it tests for negative or positive
    // values.
    L.PedalAtShift = -99;
    ZORDrv_FilterInit(L.PedalDemFiltS, L.PedalDem);
    // The buffers and the filter are filled with the new values, because the demand is built on
    // what they held one sample time ago and an old entry would bring the former pedal back.
    ZORDrv_RBufInit(&L.RBufDem, 1, inst->TimeAcc, 0.01, L.PedalDem);
    ZORDrv_RBufInit(&L.RBufInt, 2, inst->TimeAcc, 0.01, L.PedalInt);
    // Set back by 0.01 s so that the next call stores a sample.
    L.tRBufDem = L.tRBufInt = inst->TimeAcc - 0.01;
    ZORDrv_Filt2Set(&L.fCorrK, 0);
    ZORDrv_Filt2Set(&L.fCorrJ, L.PedalCorr);
}

// The path is deviation times gain, integral, demand, limited pedal. After that a fixed series of
// overrides for start, orders, shifts, pedal change and parking brake acts on L.Pedal directly,
// and the last lines bring the result within the foot's velocity again. A later override wins over
// an earlier one, so a new one has to be placed with care.
void ZORDrv_LongDynPedal(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const auto& K = inst->Knowl.Long;
    const double dt = inst->dt, dtInv = inst->dtInv;
    const bool acc = accepted(inst);

    /* 1, 2 */
    const double T = std::max(dt, 0.01);
    L.tPedalSample = T;
    if (acc) {
        // A repeated call has the same time as the last sample and stores nothing, which is why
        // the buffers need no saved copy.
        if (inst->TimeAcc - L.tRBufDem > 0.001 * T) {
            ZORDrv_RBufPut(&L.RBufDem, inst->TimeAcc, L.PedalDem);
            L.tRBufDem = inst->TimeAcc;
        }
        if (inst->TimeAcc - L.tRBufInt > 0.001 * T) {
            ZORDrv_RBufPut(&L.RBufInt, inst->TimeAcc, L.PedalInt);
            L.tRBufInt = inst->TimeAcc;
        }
        if (inst->Time - L.tRBufOrder > 0.01) {
            ZORDrv_RBufPut(&L.RBufOrder, inst->Time, inst->ReCon.ADAS_LD_Coef);
            L.tRBufOrder = inst->Time;
        }
        // All former values are moved on before any new one is computed. From here PedalOld is the
        // pedal given out by the last step, and the rates, limits and overrides below are measured
        // from it.
        L.PedalIntPrev = L.PedalInt;
        L.PedalDemPrev = L.PedalDem;
        L.PedalDemRatePrev = L.PedalDemRate;
        L.PedalDemAccPrev = L.PedalDemAcc;
        L.PedalOld2 = L.PedalOld;
        L.PedalOld = L.Pedal;
        L.PedalRatePrev = L.PedalRate;
        L.PedalAccPrev = L.PedalAcc;
        L.PedalVelMaxC = L.PedalVelMax;
        L.AdasPedalLimC = L.AdasPedalLim;
    }
    // The velocity limit is the one worked out at the end of the previous step, so it stays the
    // same through this whole call.
    const double velMax = L.PedalVelMaxC, accMax = L.PedalAccMax;

    /* 3: integration with dead time */
    const double u = -L.Gain * L.axDev * L.SmoothFac * T;
    // The integral's growth over one sample time, divided by that time, is the mean of u; it is
    // added to the demand of one sample time ago. With a gain of 0.5, axDev = -2, SmoothFac 1 and
    // T = 0.01 this adds 0.01 per 0.01 s, so the pedal rises at 1 per second. Too much
    // acceleration makes u negative and lowers it.
    L.PedalInt = L.PedalIntPrev + u * dt;
    const double d = (L.PedalInt - ZORDrv_RBufGet(&L.RBufInt, inst->Time - T, ZORDrvRBuf_Cubic)) / T;
    L.PedalDem = ZORDrv_RBufGet(&L.RBufDem, inst->Time - T, ZORDrvRBuf_Cubic) + d;
    L.PedalDem = ZORDrv_PredFilter(L.PedalDemFiltS, L.PedalDem, dt, L.tPedalDem, acc);
    if (L.StartState == 0 && inst->Long.AccuracyCoef < 0.999 && inst->vx_l > 5) {
        /* a less accurate driver lets the demand sink towards zero at speed (first order) */
        const double k = std::clamp((2 * inst->vx_l - 10) / 5, 0.0, 1.0);
        // At 5 m/s the time constant is 99 s and the sinking can hardly be seen; from 7.5 m/s on
        // it is AccuracyExp. Dividing by SmoothFac slows the sinking for a driver who moves the
        // pedal gently.
        const double Ta = ((1 - k) * 99 + k * L.AccuracyExp) / std::max(0.001, L.SmoothFac);
        L.PedalDem -= L.PedalDem * dt / (Ta + dt);
    }
    /* 4 */
    L.PedalDemRate = (L.PedalDem - L.PedalDemPrev) * dtInv;
    L.PedalDemAcc = (L.PedalDemRate - L.PedalDemRatePrev) * dtInv;
    L.PedalAcc = L.PedalDemAcc;
    /* 5: limiter with anti-windup */
    if (std::fabs(L.PedalAcc) > accMax) {
        // State 3 is the acceleration limit, 2 the velocity limit, 1 the pedal stop and 0 no
        // limit. The gain adaptation of the next step reads the state and holds the gain back, so
        // the integral does not run ahead of the foot.
        L.PedalLimState = 3;
        L.PedalAcc = sgn(L.PedalAcc) * accMax;
    } else if (L.PedalLimState == 3 || L.PedalLimState == 2) {
        L.PedalLimState = 0;
        /* the demand is moved onto the pedal so that following it again makes no jump */
        const double delta = (L.PedalOld - L.PedalDemPrev) + dt * (L.PedalRatePrev - L.PedalDemRatePrev);
        // Filter, buffer, demand and previous demand must be moved by the same amount. If one were
        // left out, its old level would come back with the next delayed read or show up as a false
        // rate.
        ZORDrv_FilterShift(L.PedalDemFiltS, delta);
        ZORDrv_RBufShift(&L.RBufDem, delta);
        L.PedalDem += delta;
        L.PedalDemPrev += delta;
        L.PedalDemRate = (L.PedalDem - L.PedalDemPrev) * dtInv;
        L.PedalDemAcc = (L.PedalDemRate - L.PedalDemRatePrev) * dtInv;
        L.PedalAcc = std::clamp(L.PedalDemAcc, -accMax, accMax);
    }
    // Pedal velocity and position are summed up from the acceleration, so all limits act on the
    // movement of the foot and the position has no jump.
    L.PedalRate = L.PedalAcc * dt + L.PedalRatePrev;
    if (std::fabs(L.PedalRate) > velMax)
        L.PedalLimState = 2;
    if (L.PedalLimState == 2) {
        // At the velocity limit the foot moves on at constant speed, hence the acceleration of 0.
        L.PedalRate = sgn(L.PedalRate) * velMax;
        L.PedalAcc = 0;
    }
    L.Pedal = L.PedalRate * dt + L.PedalOld;
    if (L.PedalLimState == 0) {
        // The harder the foot is accelerated, the slower the correction works: k runs from 1 to 10
        // and the time constant from 0.01 to 0.1 s.
        const double k = std::max(1.0, 10 * std::fabs(L.PedalAcc) / accMax);
        const double kf = std::max(1e-3, filt(L.fCorrK, k, 0.01 * k, 0.005 * k, dt));
        // What is left between the movement of the pedal and that of the demand is worked off bit
        // by bit; differences below 1e-8 are rounding and are set to 0.
        double j = (L.PedalAccPrev - L.PedalDemAccPrev) * dt * 100 + (L.PedalRatePrev - L.PedalDemRatePrev);
        if (std::fabs(j) < 1e-8)
            j = 0;
        L.PedalCorr = filt(L.fCorrJ, j, kf, kf / 2, dt);
        L.Pedal -= L.PedalCorr * dt;
    } else {
        // While a limit holds the pedal the difference is wanted, so the correction is kept at 0
        // and starts slowly afterwards.
        ZORDrv_Filt2Set(&L.fCorrK, 10);
        ZORDrv_Filt2Set(&L.fCorrJ, 0);
    }
    /* 6: the starting logic's brake and launch throttle */
    if (L.StartState == 1 || L.StartState == 2 || L.StartState == 4)
        ZORDrv_LongDynStartPedal(inst);
    else
        L.StartPedalFlag = 0;
    /* 7: rate and acceleration check */
    auto limitAcc = [&]() {
        L.PedalRate = (L.Pedal - L.PedalOld) * dtInv;
        L.PedalAcc = (L.PedalRate - L.PedalRatePrev) * dtInv;
        // Only the acceleration is limited here. When it is exceeded, rate and position are worked
        // out again from the limited value so that all three fit together.
        if (std::fabs(L.PedalAcc) > accMax) {
            L.PedalAcc = sgn(L.PedalAcc) * accMax;
            L.PedalRate = L.PedalRatePrev + L.PedalAcc * dt;
            L.Pedal = L.PedalOld + L.PedalRate * dt;
        }
    };
    limitAcc();
    /* 8: saturation */
    if (std::fabs(L.Pedal) >= L.PedalMax) {
        // Reaching the stop ends the movement, so the rate is 0 and the next step starts from rest
        // instead of from the speed of the impact.
        L.PedalLimState = 1;
        L.Pedal = sgn(L.Pedal) * L.PedalMax;
        L.PedalRate = L.PedalAcc = 0;
    } else if (L.PedalLimState == 1) {
        L.PedalLimState = 0;
    }
    /* 9: outside pedal limit, delayed */
    const auto inRange = [](double c) { return c >= -1 && c <= 1; };
    const double Td = inst->ReCon.ADAS_LD_T;
    // A coefficient outside -1 to 1 means that there is no order. The delayed one is tested as
    // well, so an order that has just been withdrawn goes on acting until its delay has passed.
    if ((inRange(inst->ReCon.ADAS_LD_Coef) || inRange(L.AdasCoefDelayed)) && Td < 10 && inst->Time > Td) {
        L.AdasCoefDelayed = ZORDrv_RBufGet(&L.RBufOrder, inst->Time - Td, ZORDrvRBuf_Step);
        if (!inRange(L.AdasCoefDelayed)) {
            L.AdasCoefDelayed = -99;
            // Without an order the limit follows the pedal, so the next order starts from where
            // the foot is.
            L.AdasPedalLim = L.Pedal;
        } else {
            // The limit moves faster for a shorter delay: below 0.2 s it may move by 5 per second
            // and at 0.5 s by 2, but at least by 1 and not faster than the foot.
            const double v = std::clamp(Td < 0.2 ? 5.0 : 1 / Td, 1.0, std::max(1.0, velMax));
            const double order = L.AdasCoefDelayed;
            double lim = L.AdasPedalLimC;
            if (L.PedalChange == 0) {
                if (std::fabs(order) <= v * dt)
                    lim = 0;
                else
                    lim += std::clamp(order - lim, -v * dt, v * dt);
            }
            L.AdasPedalLim = lim;
            // The order can only take throttle away or add brake; a pedal below the limit is left
            // alone.
            if (L.Pedal > lim) {
                L.Pedal = lim;
                L.PedalRate = (L.Pedal - L.PedalOld) * dtInv;
                L.PedalAcc = (L.PedalRate - L.PedalRatePrev) * dtInv;
            }
        }
    } else {
        L.AdasCoefDelayed = -99;
        L.AdasPedalLim = L.Pedal;
    }
    /* 10: no throttle while the clutch is pressed to save the engine */
    if (L.ClutchForced == 1 && L.Pedal > 0) {
        L.Pedal = 0;
        L.PedalRate = L.PedalAcc = 0;
    }
    /* 12: the throttle during a gear change */
    if (L.StartState == 0 && L.ShiftActive != 0 && L.Pedal > 1e-6 && L.StopMode == 0) {
        if (L.ShiftPhase >= 1 && L.ShiftPhase <= 3) {
            // The throttle closes on a half cosine that begins after dtSwitchGear and lasts half
            // the first shift time. With a shift time of 0.2 s and no dtSwitchGear it is at half
            // after 0.05 s and at 0 after 0.1 s.
            double t = inst->Time - L.TimeAtShift;
            if (K.dtSwitchGear > 0)
                t -= K.dtSwitchGear;
            const double h = 0.5 * (L.tShift1 != nullptr ? *L.tShift1 : 0.0);
            // As long as the movement has not begun the pedal is remembered afresh, so the cosine
            // starts from the last real position. For very short shifts the throttle is not closed
            // here.
            if (h <= 0.02 || t <= dt || L.PedalAtShift < 0)
                L.PedalAtShift = L.Pedal;
            else if (t >= h)
                L.Pedal = 0;
            else
                L.Pedal = L.PedalAtShift * std::max(0.0, 1 - 0.5 * (1 - detmath::cos(M_PI * t / h)));
            L.ShiftPedalRate = 0.001;
            ZORDrv_Filt2Set(&L.fShiftPedal, 0.001);
        } else if (L.ShiftPhase == 4) {
            // Less than 10 rad/s of slip means that the engine has caught up; the flag then stays
            // set until the shift is over or the throttle is closed.
            if (L.nEngSlip < 10)
                L.EngSpeedCatch = 1;
            if (L.EngSpeedCatch == 0 || L.nEngSlip <= -10 || (inst->Clutch > 0.5 && K.tPreEngDead > 0.05)) {
                // Looks ahead by the engine's own delay, otherwise the throttle would answer too
                // late and the engine would overshoot the speed wanted for the clutch.
                const double n = inst->nEng + (inst->nEng - L.nEngLast) * dtInv * L.tPreEngDynInit;
                double k = L.PedalRatePrev <= 0 ? 0.1 : L.ShiftActive < 1 ? 1.0 : 20.0;
                if (L.ShiftActive >= 1 && L.PedalRatePrev > 0 && K.tPreEngDead > 0.05)
                    k = (1 - inst->Clutch) * 20;
                if (K.tPreEngDead > 0.05)
                    k *= L.Gain;
                // An engine slower than nEngWhl gets more throttle and a faster one less. With 400
                // against 380 rad/s and k = 20 the throttle moves by 1 per second.
                const double rate = (L.nEngWhl - n) * k / std::max(0.1, L.nEngWhl);
                L.ShiftPedalRate = filt(L.fShiftPedal, rate, 0.05, 0.025, dt);
                L.Pedal = std::clamp(L.PedalOld + L.ShiftPedalRate * dt, 0.0, L.PedalMax);
            }
        } else {
            L.PedalAtShift = -99;
        }
    } else {
        L.EngSpeedCatch = 0;
    }
    // FullThrottle is not updated during a shift with throttle, so it keeps what the driver did
    // before the shift.
    if (L.ShiftActive == 0 || L.Pedal <= 1e-6) {
        L.FullThrottle = L.Pedal > 0.99 ? 1 : 0;
        L.PedalAtShift = -99;
    }
    /* 13: the throttle held on the throttle side after a shift. Only where the hold can also end:
     * begun for the race driver or without the driver's shifting it would never be left, and
     * the driver could not brake again. */
    const bool holdRules = inst->DecShiftOn && !(inst->Long.DrivMaxSpeed || inst->Learn.MaxSpeed);
    if (acc && holdRules && L.ShiftActive != 0 && L.PedalAtShift > 0)
        L.ShiftClutchState = 1;
    if (L.ShiftClutchState == 1) {
        L.Pedal = std::clamp(L.Pedal, 0.0, L.PedalMax);
        if (acc && holdRules) {
            // The hold ends at once for a downshift. After the shift it ends when the shift time
            // plus a short margin is over (0.3 s gives 0.4 s) and neither excess acceleration nor
            // a closed throttle with a non-braking target keeps it.
            if (L.ShiftActive < 0) {
                L.ShiftClutchState = 0;
            } else if (L.ShiftActive == 0) {
                const double tsw = inst->DecShift.tSwitchGear;
                const bool inShiftTime = inst->TimeAcc - L.tShiftStart <= tsw + std::min(0.1, 0.5 * tsw) &&
                                         inst->TimeAcc >= tsw + 0.2;
                const bool keep = inShiftTime || (L.axTrg >= 0 && (inst->ax_l >= 1.1 * L.axAccMax ||
                                                                    (L.Pedal <= 0.01 && L.StopMode == 0)));
                if (!keep) {
                    L.ShiftClutchState = 0;
                    // The demand may have run to the brake side while the pedal was held at 0 or
                    // above; starting again from PedalOld keeps the foot from jumping there.
                    ZORDrv_LongDynPedalReset(inst, 1);
                }
            }
        }
    }
    /* 14: velocity limit of the foot */
    double vTarget;
    // Pressing and releasing have their own speeds on both pedals. The result is smoothed over
    // 0.05 s and limits the foot from the next step on.
    if (L.Pedal > 0)
        vTarget = L.Pedal > L.PedalOld ? K.ThrottleVelPush : K.ThrottleVelRelease;
    else
        vTarget = L.Pedal <= L.PedalOld ? K.BrakeVelPush : K.BrakeVelRelease;
    L.PedalVelMax = std::max(1e-3, filt(L.fVelMax, vTarget, 0.05, 0.025, dt));
    /* 15: changing between throttle and brake */
    const double dtAB = inst->Long.dtAccBrake;
    if (L.StartState == 2 || L.ShiftClutchState != 0) {
        L.PedalChangeMax = 0;
    } else {
        // Keeps the largest pedal since the last change. Unless it exceeded 0.01, a change of sign
        // is only trembling about zero and moves no foot.
        L.PedalChangeMax = std::max(L.PedalChangeMax, std::fabs(L.Pedal));
        // The sign is compared with the pedal before the last one, and both have to differ from 0.
        // The waiting time after the former change keeps the foot from going back at once.
        if (L.PedalChange == 0 && L.PedalChangeMax > 0.01 && inst->TimeAcc - L.tPedalChange > dtAB + 0.01 &&
            std::fabs(L.Pedal) > 1e-6 && std::fabs(L.PedalOld2) > 1e-6 && L.Pedal * L.PedalOld2 < 0) {
            L.tPedalChange = inst->TimeAcc;
            if (L.Pedal < 0) {
                L.PedalChange = -1;
                // A fast release shortens the way to the brake: at the full foot speed the whole
                // dtAccBrake is credited, at half the speed half of it.
                if (inst->Long.dtAccBrakeKind == 0)
                    L.tPedalChange -= std::fabs(L.PedalRate) / std::max(1.0, velMax) * dtAB;
            } else {
                L.PedalChange = 1;
            }
        }
    }
    if (L.PedalChange != 0) {
        if (dtAB == 0 || inst->TimeAcc - L.tPedalChange >= dtAB) {
            L.PedalChange = 0;
            L.PedalChangeMax = 0;
            L.Pedal = 0;
            // The reset takes its start value from PedalOld, so that has to be 0 before the call.
            // The demand gathered while the foot was in the air is dropped, and the new pedal
            // begins from its rest position.
            L.PedalOld = 0;
            ZORDrv_LongDynPedalReset(inst, 1);
        } else {
            /* the foot moves between the pedals */
            L.Pedal = L.PedalRate = L.PedalAcc = 0;
            L.PedalOld = L.PedalRatePrev = L.PedalAccPrev = 0;
        }
    }
    /* 16: a stop order braked by the engine's drag alone */
    if (inst->Long.DragTorqueBraking > 0.01 && inst->ReCon.Decel < 1.5 * inst->Learn.axDragG1 && L.StopMode == 1 &&
        L.StopNear == 0 && L.StopOrder == 1 && L.Pedal < 0.1)
        L.Pedal = std::max(0.0, L.PedalOld - dt);
    /* 17: trailer stabilisation takes the throttle back */
    if (inst->Lad.TrlStabState > 0 && L.Pedal > 0)
        L.Pedal = std::max(0.0, L.PedalOld - dt);
    /* 18: no brake pedal while the parking brake holds the car, except after the foot brake
     * has stopped it: the parking brake begins to set at 0.1 m/s, takes some 0.3 s and often
     * acts on one axle only, so letting the foot go then drops the car's brake while it still
     * rolls. That foot stays, as the starting logic works it, until the start launches
     * (StartState 2 or 4), when the driver is asked to move off again. */
    const bool footHolds = L.StartState == 1 && L.StartBrake < -1e-3;
    if (L.BrakeParkState == 1 && L.Pedal < 0 && !footHolds) {
        // The pedal is asked to go to 0, but the movement is limited to the foot's velocity, so
        // the brake is released over several steps if it was pressed far.
        L.Pedal = 0;
        ZORDrv_LongDynPedalMove(inst, -1);
    }
    /* 19: the throttle is released while the clutch opens */
    if (inst->DecShiftOn && L.StartState <= 1) {
        if (acc) {
            // State 1 closes the throttle ahead of neutral and state 2 when the clutch is already
            // open. State 1 is given up if the throttle has been closed for 0.1 s and the clutch
            // did not open. State 2 lasts ten steps, and state 3 blocks a new release until the
            // clutch has closed again.
            if (L.ClutchInState == 0 && L.PedalOld > 0.0001) {
                if (inst->GearNoTrg == 0) {
                    L.ClutchInState = 1;
                    L.tClutchIn = inst->TimeAcc;
                } else if (inst->Clutch > 0.99) {
                    L.ClutchInState = 2;
                    L.tClutchIn = inst->TimeAcc;
                }
            } else if (L.ClutchInState == 1) {
                if (inst->Clutch > 0.99) {
                    L.ClutchInState = 2;
                    L.tClutchIn = inst->TimeAcc;
                } else if (L.PedalOld >= 1e-6) {
                    L.tClutchIn = inst->TimeAcc;
                } else if (inst->TimeAcc - L.tClutchIn > 0.1) {
                    L.ClutchInState = 0;
                }
            } else if (L.ClutchInState == 2) {
                if (inst->TimeAcc - L.tClutchIn > 10 * dt)
                    L.ClutchInState = 3;
            } else if (L.ClutchInState == 3 && inst->Clutch < 0.1) {
                L.ClutchInState = 0;
            }
        }
        // The slow release takes 5 per second, closing half throttle in 0.1 s; the fast one takes
        // 100 per second, which leaves the foot's own velocity limit below as the real bound.
        if (L.ClutchInState == 1)
            L.Pedal = std::max(0.0, L.PedalOld - 5 * dt);
        else if (L.ClutchInState == 2)
            L.Pedal = std::max(0.0, L.PedalOld - 100 * dt);
    }
    /* 20: final limits */
    L.PedalRate = std::clamp((L.Pedal - L.PedalOld) * dtInv, -velMax, velMax);
    L.PedalAcc = std::clamp((L.PedalRate - L.PedalRatePrev) * dtInv, -accMax, accMax);
    L.Pedal = std::clamp(L.PedalOld + L.PedalRate * dt, -L.PedalMax, L.PedalMax);
}

/* ------------------------------------------------------------------------------------------ */

void ZORDrv_LongDynCommit(tZORDrvInst* inst)
{
    // Needed after a restart because a repeated call would otherwise restore the state from before
    // it and undo the reset.
    tZORDrvLod& L = inst->Lod;
    std::memcpy(L.StepCommit, reinterpret_cast<unsigned char*>(&L) + kStepBegin, kStepEnd - kStepBegin);
}

// A global starts with zeros, so the hook is null and the counter 0 until a test sets them.
tZORDrvLongProbe ZORDrvLongProbe;

// One controller step: commit or restore, target, preview ramps, damping, start and gear logic,
// smoothing, pedal, outputs. The pedal logic needs Gain, axDev and SmoothFac of the same call, so
// it comes after all of them, while the parts before it see the pedal of the last step. The return
// value is 0 in every case.
int ZORDrv_LongDynCoCo(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    auto* base = reinterpret_cast<unsigned char*>(&L);
    if (inst->NewTimeStep) {
        // This and the two copies below have to be set before the block is saved, as they lie
        // inside it and a repeated call reads them from there.
        L.GGExpPrevAbs = std::fabs(L.GGExpLearnID);
        L.tPreviewAccC = L.tPreviewAcc;
        L.tPreviewBraC = L.tPreviewBra;
        if (!inst->SkipStepCopy)
            std::memcpy(L.StepCommit, base + kStepBegin, kStepEnd - kStepBegin);
        /* the reference speed of a remote-control order follows the corrected target at the
         * order's limits (once per accepted step, before the step reads it) */
        const double d = L.vDes - inst->vFolModeChange;
        // vFolModeChange lies outside the block and is not restored, so it may move only here in
        // the accepted branch. With a limit of 3 m/s^2 and dt = 0.01 it moves by at most 0.03 m/s
        // per step.
        inst->vFolModeChange += std::clamp(d, -L.ReConDecelOut * inst->dt, L.ReConAccelOut * inst->dt);
    } else {
        std::memcpy(base + kStepBegin, L.StepCommit, kStepEnd - kStepBegin);
        // Makes the repeated call pass as an accepted one in all parts; it is cleared again at the
        // end of the step.
        L.Replay = 1;
    }
    const double dt = inst->dt, vx = inst->vx_l, Time = inst->Time;
    const int dm = inst->ReCon.DriveMode;
    const bool race = inst->Long.DrivMaxSpeed || inst->Learn.MaxSpeed;
    const bool learning = inst->Learn.ControllerDyn || inst->Learn.VehicleLimits;
    // Kept here because both fields are overwritten before the rate of the deviation and the rate
    // of the target are formed from them.
    const double axDevPrev = L.axDev, axTrgPrePrev = L.axTrgPre;
    L.axTrgC = L.axTrg;
    L.DevVelPreC = L.DevVelPre;

    /* 1, 2: mode transition */
    if (L.ControlMode != L.ControlModeOld && (L.ControlMode == 1 || L.ControlModeOld == 1)) {
        // Only entering or leaving the acceleration command needs a transition. Entering takes 0.1
        // s and uses a quarter of the dynamics times, so 0.4 s becomes 0.1 s; leaving takes 1 s
        // and goes back to the full times.
        const bool entering = L.ControlMode == 1;
        L.TransActive = 1;
        L.TransT0 = Time;
        inst->TransDur = entering ? 0.1 : 1.0;
        const double f = entering ? 0.25 : 1.0;
        const double e = L.tPreEngDynInit * f, b = L.tPreBraDynInit * f;
        // The smaller time is the lower end of the ramp and the difference its length; the sign
        // tells whether the engine's or the brake's value is the upper end.
        L.tDynMin = std::min(e, b);
        L.tDynRange = std::fabs(e - b);
        L.tDynSign = e >= b ? 1 : -1;
        if (L.AccBraState == 1 || L.AccBraState == -1)
            L.tDynDir = L.AccBraState;
        if (L.tDyn <= L.tDynMin)
            L.tDynDir = 1;
        else if (L.tDyn >= L.tDynMin + L.tDynRange)
            L.tDynDir = -1;
        L.tDynT0 = Time;
    }
    if (L.TransActive && Time - L.TransT0 > inst->TransDur)
        L.TransActive = 0;
    L.ControlModeOld = L.ControlMode;

    if (L.ControlMode == 0 || L.ControlMode == 2 || L.ControlMode == 3) {
        /* 3: desired speed at the preview point */
        L.tPreviewSpd = std::max(1e-3, L.tPreviewDDC);
        if (race) {
            /* mostly lateral: look further ahead for the speed */
            const double g = 2.0 * (L.GGAngle - 1.0471975);
            // The extension starts at an angle of 60 degrees in the GG plane. At 90 degrees g is
            // 1.05 and the preview grows by about 26 %.
            if (g >= 0)
                L.tPreviewSpd *= 1.0 + 0.25 * g;
        }
        // At least 0.5 m ahead, so a standing car also reads a target in front of it.
        L.PreviewDist = filt(L.fPreviewDist, std::max(0.5, vx * L.tPreviewSpd), 0.1, 0.05, dt);
        // The preview point only moves on in the driving direction. When the car slows and the
        // distance shrinks, it waits instead of running back over the profile.
        if (dm == 3)
            L.sPreview = std::min(L.sPreview, inst->sRoad - L.PreviewDist);
        else
            L.sPreview = std::max(L.sPreview, inst->sRoad + L.PreviewDist);
        const bool shifting = L.ShiftActive != 0;
        // The speed expected at the preview point is compared with the target there. During a
        // shift the acceleration drops for a moment, so the prediction is filtered with 1 s
        // instead of 0.05 s to keep this from looking like a real loss of speed.
        L.vPred = filt(L.fPred, std::max(0.0, vx + inst->ax_l * L.tPreviewSpd), shifting ? 1.0 : 0.05,
                       shifting ? 0.5 : 0.025, dt);
        if (dm < 2)
            setClamp(inst, 1);
        ZORDrv_LongDynZuord(inst, &L.HintPre, L.tPreviewSpd, L.sPreview, L.vPred, 1, &L.vTrgPre, &L.axTrgPre,
                            &L.DevVelPre);
        // In these phases a change of the target says nothing about the course ahead, so the
        // measure fades to 0 and the preview time regains its full length.
        if (race || learning || Time <= 0.1 || L.Pedal <= -0.5 || L.Pedal >= 0.9 || L.StartState != 0 || shifting) {
            L.aDesRate = filt(L.fDesRate, 0, 0.25, 0.125, dt);
        } else {
            const double lim = std::max(1e-10, L.AccBraState == 1 ? L.axAccMax : L.axBraMax);
            // The change of the target acceleration per metre, weighted by the speed deviation (up
            // to 1 m/s) and by the reserve left to the car's limit. It is 0 when the target
            // already asks for the limit.
            const double x = std::fabs(L.axTrgPre - axTrgPrePrev) * inst->dtInv / std::max(1.0, vx) *
                             std::min(1.0, std::fabs(L.DevVelPre)) * std::max(0.0, (lim - std::fabs(L.axTrgPre)) / lim);
            // Rises quickly with 0.25 s and falls slowly with 5 s, so the shorter preview lasts
            // through a busy stretch; a value near 0 lets it end quickly.
            const bool fast = x > L.aDesRate || x < 1e-6;
            L.aDesRate = filt(L.fDesRate, x, fast ? 0.25 : 5.0, fast ? 0.125 : 2.5, dt);
        }
        bool corr = true;
        if (dm == 2) {
            ZORDrv_LongDynGain(inst);
            L.axTrg = -inst->ReCon.Decel;
            L.vDes = std::max(0.0, vx + L.axTrg * L.tPreviewDDC);
            // The order for a deceleration is followed only if it leads to a lower speed than the
            // profile. Then the speed correction is left out, since it would replace axTrg and
            // axDev. Otherwise the profile is the stricter one and the correction runs as usual.
            if (L.vDes < L.vTrgPre) {
                L.StopOrder = 1;
                L.DevVel = 0;
                L.vTrgPre = L.vDes;
                L.axDev = inst->ax_l + inst->ReCon.Decel;
                L.DevVelPre = std::max(0.0, L.tPreviewDDC * L.axDev);
                corr = false;
            }
        }
        if (corr) {
            ZORDrv_LongDynSpeedCorr(inst);
            L.StopOrder = 0;
        }
    } else {
        /* 4: acceleration command */
        ZORDrv_LongDynGain(inst);
        double a;
        // Drive modes 4 and 5 take the acceleration directly from the host; otherwise it comes
        // from the stored command with its two times.
        if (dm == 4 || dm == 5) {
            a = inst->ReCon.Accel;
            L.axTrgGear = L.axTrg = a;
            L.vTrgGear = L.vTrgPre = L.vDes = std::max(0.0, vx + a * L.tPreviewDDC);
            L.axDev = inst->ax_l - a;
        } else {
            const double t = inst->TimeAcc;
            // Before the first time the first value holds, after the second time the second one,
            // and between them a half cosine joins both without a kink: from 1 to 3 m/s^2 it gives
            // 2 halfway. If the times are equal or reversed the value changes in one step at
            // AxCmdT2, so the blend cannot divide by zero.
            if (t < L.AxCmdT1 || L.AxCmdT2 <= L.AxCmdT1)
                a = t < L.AxCmdT2 ? L.AxCmdAx1 : L.AxCmdAx2;
            else if (t >= L.AxCmdT2)
                a = L.AxCmdAx2;
            else
                a = L.AxCmdAx1 + (1 - detmath::cos(M_PI * (t - L.AxCmdT1) / (L.AxCmdT2 - L.AxCmdT1))) / 2 *
                                     (L.AxCmdAx2 - L.AxCmdAx1);
            L.axTrgGear = L.axTrg = a;
            L.tPreviewGear = L.tPreviewGear0 + (L.StartState == 0 ? inst->DecShift.tSwitchGear : 0.0);
            L.vTrgGear = std::max(0.0, vx + a * L.tPreviewGear);
            L.vTrgPre = L.vDes = std::max(0.0, vx + a * L.tPreviewDDC);
            // Bounded so that a jump of the command or of the measured acceleration does not throw
            // the pedal integral far off.
            L.axDev = std::clamp(inst->ax_l - a, -20.0, 20.0);
        }
    }

    /* 5: preview and dynamics switching */
    {
        // The pedal logic runs later in this call, so this is the pedal of the last step.
        const double p = L.Pedal;
        L.tDynOld = L.tDyn;
        bool switched = false;
        auto accSwitch = [&]() {
            L.SwitchFlag = 0;
            L.RampDir = L.tDynDir = L.AccBraState = 1;
            L.tSwitch = L.tDynT0 = Time;
            switched = true;
        };
        auto braSwitch = [&]() {
            L.SwitchFlag = 0;
            L.RampDir = L.tDynDir = L.AccBraState = -1;
            L.tSwitch = L.tDynT0 = Time;
            switched = true;
        };
        if (inst->Long.passive != 1) {
            // A change of sign only arms the switch; it fires when the target passes 0.1 m/s^2. A
            // target moving about zero therefore does not toggle between the two preview times. A
            // pedal already pressed on the other side arms it as well.
            if ((L.axTrg > 0 && (L.axTrgOld <= 0 || inst->vAbs < inst->Learn.vIdle)) || (p > 0.025 && L.AccBraState == -1))
                L.SwitchFlag = 1;
            if (L.SwitchFlag != 0 && L.axTrg > 0.1)
                accSwitch();
            if ((L.axTrg < 0 && L.axTrgOld >= 0) || (p < -0.025 && L.AccBraState == 1))
                L.SwitchFlag = -1;
            if (!switched && L.SwitchFlag != 0 && L.axTrg < -0.1)
                braSwitch();
            // Catches the case that no change of sign was seen: the pedal is pressed, the last
            // switch is long past and no ramp is running, but the preview time is still not that
            // of this pedal.
            if (!switched && Time - L.tSwitch > 2 * L.tPreviewCur && L.RampDir == 0) {
                if (p > 0.025 && std::fabs(L.tPreviewCur - L.tPreviewAcc) > 0.001)
                    accSwitch();
                else if (p < -0.025 && std::fabs(L.tPreviewCur - L.tPreviewBra) > 0.001)
                    braSwitch();
            }
        } else {
            if (p > 0.025 && std::fabs(L.tPreviewCur - L.tPreviewAcc) > 0.001)
                accSwitch();
            else if (p < -0.025 && std::fabs(L.tPreviewCur - L.tPreviewBra) > 0.001)
                braSwitch();
        }
        const auto follows = [&](int dir) { return dir == 1 ? p > 0.01 : dir == -1 ? p < -0.01 : false; };
        // The ramp counts as done when its full length in time has passed and the foot is on the
        // pedal it was started for.
        if (Time - L.tSwitch > L.tPreviewDiff && follows(L.RampDir))
            L.RampDir = 0;
        if (Time - L.tDynT0 > L.tDynRange && follows(L.tDynDir))
            L.tDynDir = 0;
        if (L.RampDir != 0) {
            const double lo = L.tPreviewMin, hi = L.tPreviewMin + L.tPreviewDiff;
            // tPreviewOrder turns the direction so that the ramp ends at the time of the new pedal
            // whichever of the two is longer. With 1.2 s accelerating and 0.8 s braking, changing
            // to the brake goes down at 1 s per second and takes 0.4 s.
            const double t = L.tPreviewCur + L.RampDir * L.tPreviewOrder * dt;
            L.tPreviewCur = std::clamp(t, lo, hi);
            if (t <= lo || t >= hi)
                L.RampDir = 0;
        }
        // A quickly changing target shortens the preview so the driver follows it more closely: a
        // measure of 0.1 divides it by 1.5, and from 0.2 on it is halved.
        L.tPreviewDDC = L.tPreviewCur / (1 + std::min(1.0, 5 * L.aDesRate));
        // While the car is hardly moving a longer preview makes the start gentler. The addition
        // ends at vIdle, and the total is capped at twice the accelerating preview time.
        if (L.StartState > 1 && std::fabs(vx) < inst->Learn.vIdle)
            L.tPreviewDDC = std::min(L.tPreviewDDC + 2 * (inst->Learn.vIdle - std::fabs(vx)), 2 * L.tPreviewAcc);
        // Taken before the drive-cycle extension below, so that this does not change the point the
        // gears are chosen for.
        L.tPreviewGear0 = L.tPreviewDDC;
        if (inst->Long.DriveCycle_Coef > 0 && L.ControlMode != 1) {
            // Adds a deviation halfway between the car and the preview point, so that a swing of
            // the speed between the two is noticed.
            const double th = (L.tPreviewDDC + L.DCExt) / 2;
            double v2, a2, e2;
            ZORDrv_LongDynZuord(inst, &L.HintDC, th, inst->sRoad + th * vx, std::max(0.0, vx + inst->ax_l * th), 1, &v2,
                                &a2, &e2);
            const double e1 = std::fabs(L.DevVel), e3 = std::fabs(L.DevVelPre), Tol = L.DriveCycleTolS;
            e2 = std::fabs(e2);
            // The mean of the three deviations counts, unless one alone is outside the tolerance
            // and larger; then that one decides.
            double e = (e1 + e2 + e3) * 0.333;
            for (double ei : {e1, e2, e3})
                if (ei > Tol && ei > e)
                    e = ei;
            // Inside the tolerance the extension grows and outside it shrinks, in both cases with
            // the square of the deviation. At half the tolerance q is 0.25 and it grows by 0.75 *
            // DriveCycle_Coef per second. It stays between 0 and 2 s.
            const double q = std::pow(e / std::max(0.001, Tol), 2);
            if (q < 1)
                L.DCInt = std::min(2.0, L.DCInt + inst->Long.DriveCycle_Coef * (1 - q) * dt);
            else
                L.DCInt = std::max(0.0, L.DCInt - (q - 1) * dt);
            // Without room up to the cornering speed the driver must not look further ahead and
            // cut the target, so the extension is dropped.
            if (L.vDriveCycleMax <= 0)
                L.DCInt = 0;
            const double r = std::clamp(inst->vAbs / std::max(1e-3, inst->Learn.vIdle), 0.0, 1.0);
            // Near standstill both the integral and the filter times shrink with the speed, so a
            // start begins without an old extension.
            L.DCInt *= r;
            L.DCExt = filt(L.fDCExt, L.DCInt, 2 * r, r, dt);
            L.tPreviewDDC += L.DCExt;
        }
        if (L.tDynDir != 0) {
            const double lo = L.tDynMin, hi = L.tDynMin + L.tDynRange;
            // The dynamics compensation moves at 1 s per second between the engine's and the
            // brake's time; the product of direction and sign picks the end it runs to.
            const double t = L.tDynOld + L.tDynDir * L.tDynSign * dt;
            L.tDyn = std::clamp(t, lo, hi);
            if ((L.tDynDir * L.tDynSign > 0 && t >= hi) || (L.tDynDir * L.tDynSign < 0 && t <= lo))
                L.tDynDir = 0;
        }
        L.axTrgOld = L.axTrg;
    }

    /* 6: deviation damping */
    {
        // Starts, shifts and pedal changes make the acceleration jump for reasons the pedal should
        // not answer, so the rate is fed with 0 there.
        const bool hold = L.StartState != 0 || L.ShiftActive != 0 || L.PedalChange != 0 || vx <= 1;
        L.dAxDev = filt(L.fDAxDev, hold ? 0.0 : (L.axDev - axDevPrev) * inst->dtInv, 0.05, 0.025, dt);
        // Acts only when the deviation is already shrinking, and takes off what it will lose
        // during the dynamics time: a deviation of 2 falling by 4 per second with tDyn = 0.3
        // becomes 2 - 1.2 = 0.8. The pedal is thus eased before the target is reached and
        // overshoots less.
        if (L.dAxDev * L.axDev < 0) {
            const double k = L.AsrActive ? std::max(0.3, L.tDyn) : L.tDyn;
            L.axDev += std::clamp(L.dAxDev * k, -5.0, 5.0);
        }
        L.axDevF = filt(L.fAxDevF, L.axDev, 0.5, 0.25, dt);
    }

    /* 7 to 9: starting logic, gears, clutch and parking brake */
    ++ZORDrvLongProbe.nCalls;
    if (ZORDrvLongProbe.BeforeStart != nullptr)
        ZORDrvLongProbe.BeforeStart(inst);
    ZORDrv_LongDynStartingLogic(inst);
    ZORDrv_LongDynGearClutch(inst);

    /* 10: throttle smoothing factor */
    {
        double a;
        if (L.ShiftActive == 0 && accepted(inst)) {
            const double s = L.SmoothExp;
            if (s > 0) {
                // A foot already in strong acceleration lowers the factor, at most by half.
                a = std::max(0.5, 1 - std::fabs(L.PedalAcc) / std::max(1e-6, 0.5 * inst->Knowl.Long.ActuatorAccMax));
                // A small pedal is moved more gently: with SmoothExp 1 and half pedal the factor
                // is 0.26, and near full pedal it has no more effect. It multiplies the
                // integration, so 1 means no smoothing.
                const double b = L.Pedal * L.Pedal + 1.01 - s;
                if (b <= 1)
                    a *= b;
                // Below 5 m/s there is no smoothing, from 7.5 m/s on it is full, with a straight
                // blend between, since starting needs quick pedal work.
                const double c = (2 * vx - 10) / 5;
                a = c < 0 ? 1.0 : c <= 1 ? a * c + 1 - c : a;
                // The same kind of blend for a car that is too fast: between 2 and 3 m/s above the
                // target the smoothing fades out, so braking is not delayed.
                const double d = 3 - L.DevVelPre;
                a = d < 0 ? 1.0 : d <= 1 ? a * d + 1 - d : a;
            } else {
                a = 1;
            }
            const double Lm = inst->Long.SmoothThrottleLimit;
            if (Lm < 1) {
                // Holds the throttle near the permitted value when more is asked for. With a limit
                // of 0.6 a pedal of 0.5 gives f = -0.25 and a factor of 0.375; at 0.56 the factor
                // is 0 and the throttle rises no further.
                const double f = (Lm - 1.5 * L.Pedal) / std::max(0.001, Lm);
                if (f < 0 && L.axDev < 0)
                    a *= std::clamp(2.5 * f + 1, 0.0, 1.0);
            }
        } else {
            // During a shift the factor returns towards 1, so the pedal is free to act when the
            // clutch closes.
            a = L.SmoothFac + 10 * dt;
        }
        L.SmoothFac = filt(L.fSmooth, std::clamp(a, 0.0, 1.0), 1.0, 0.5, dt);
    }

    /* 11: pedal logic */
    ZORDrv_LongDynPedal(inst);

    /* 12: outputs */
    const double p = L.Pedal;
    const int om = inst->OperatingMode;
    if (p > 0) {
        inst->Gas = p;
        inst->Brake = inst->BrakeLever = 0;
        // In these operating modes the throttle comes straight from the target acceleration.
        // L.Pedal stays the controller's own value, so its history is not disturbed.
        if ((om == 2301 || om == 2303) && L.ShiftActive == 0)
            inst->Gas = std::clamp(L.axTrg / std::max(1e-10, L.axFullThrottle), 0.0, 1.0);
    } else if (p < 0) {
        inst->Gas = L.GasBlip;   /* heel and toe */
        inst->Brake = inst->BrakeLever = -p;
        if (om == 2302 || om == 2303) {
            // Below 2.78 m/s the direct brake is scaled down with the speed, to a tenth at the
            // least, so the car does not stop with a jerk: 1.39 m/s gives half the brake.
            const double f = std::clamp(vx / 2.78, 0.1, 1.0);
            inst->Brake = inst->BrakeLever =
                f * std::min(1.0, std::max(0.0, -L.axTrg / std::max(1e-10, L.axFullBrake)));
        }
    } else {
        inst->Brake = inst->BrakeLever = 0;
        inst->Gas = L.GasBlip;
    }
    /* 13 */
    L.vDriveCycleMax = std::sqrt(1.1 * L.ayMax / std::max(0.001, std::fabs(inst->Lad.CurvPreviewF))) - L.vDes;
    /* 14: rally braking keeps the rear sliding with the brake of the front */
    if (L.RallyActive == 1 && inst->Learn.PT_Kind == 1 && L.StartState == 0) {
        const double* sl = inst->In.Slip;
        // The front slip is corrected by the mean rear slip only at its ends: what exceeds 1 is
        // taken off, and a mean of 0 or less is added. Between 0 and 1 the rear does not count.
        double sf = 0.5 * (sl[0] + sl[1]);
        const double q = sl[2] + sl[3];
        if (q / 2 - 1 >= 0)
            sf -= q / 2 - 1;
        else if (q <= 0)
            sf += q / 2;
        double u = inst->Long.Rally_BrakeSlipCoef * 0.01 + sf;
        // The brake change fades out when the side slip hardly grows: a rate of 0.015 halves it,
        // and from 0.01 down it is 0.
        if (inst->SideSlipRate < 0.02)
            u *= std::max(0.0, (inst->SideSlipRate - 0.01) * 100);
        // Integrated from its own last value and lowered while the car is slowing, so the brake
        // does not stay on longer than the slide needs. It replaces only Brake; BrakeLever keeps
        // the value of the pedal logic.
        L.RallyBrake = std::clamp(L.RallyBrake + u * dt + std::min(0.0, inst->ax_l + 0.01) * dt, 0.0, 1.0);
        inst->Brake = L.RallyBrake;
    } else {
        L.RallyBrake = 0;
    }
    /* 15: GG-exponent identification */
    if (om == 1004)
        ggExpIdent(inst);

    inst->Vals[2] = L.DevVel;
    // Cleared after all parts have run, because they take the accepted branches in a repeated call
    // only while it is set.
    L.Replay = 0;
    return 0;
}
