/*
 * The lateral learning procedure: during a learning run ZORDrv_LearnProcLat takes the place of the
 * lateral controller. It steers straight ahead in the longitudinal phases, ramps the steering open
 * loop in the OLS runs to find each gear's lateral limit (Learn.ayMax, Learn.StWhlA_ayMax, the
 * side-slip table and limit), steps the steering in phase 520 to identify the yaw response times
 * (tYawPro, tPreDyn) and the preview time, checks them for high-frequency steering on a generated
 * curve (560) and lengthens the preview time in closing laps (600) until two laps in a row need no
 * lengthening. ZORDrv_SteerBackToX steers the car back towards the learning course's line, its
 * angle reduced while the lateral acceleration exceeds half the reference.
 *
 * The longitudinal procedure owns the phase sequence (Phase, SubPhase, tOLS, LearnGear, the request
 * SteerBackState = 0); this one reads them and advances SubPhase at the end of its manoeuvres.
 * Every output is multiplied by Learn.WeakSide (-1 mirrors the manoeuvres to the right).
 *
 * Decisions and measurements happen on accepted steps only; a repeated step recomputes the outputs
 * from the stored times and values. The course jobs (GenSDC, GENSDC_Curve, GENSDC_Straight) are
 * started and taken over only here; while one runs the steering is held. No allocation.
 */
#include "driver/learn/ZORDrvLearn.h"

#include "driver/learn/learnInt.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvThread.h"

#include <algorithm>
#include <cmath>

namespace {

// Angles in this code are in radians. The constants below are 10, 15 and 25 degrees, and a rate of
// 500 degrees per second.
constexpr double kPi = 3.14159265358979323846;
constexpr double k10Deg = 0.17453292, k15Deg = 0.26179938, k25Deg = 0.4363323;
constexpr double k500DegS = 8.726646;   /* rad/s */

bool dbg(const tZORDrvInst* inst)
{
    return inst->OperatingMode == 1001;
}

// Keeps a gear number usable as an index, including the LearnGear + 1 that several callers pass.
// The upper end is ZORDrv_nGearMax + 1, so the per-gear arrays read with it need ZORDrv_nGearMax +
// 2 entries.
int gearIdx(int g)
{
    return std::clamp(g, 0, (int)ZORDrv_nGearMax + 1);
}

// Writes just the mode and the request for the lateral controller. The steering itself comes from
// the ZORDrv_LatDynCoCo call that follows in the driving phases; in IdleFin no such call follows
// and the last steering output stays.
void straightAhead(tZORDrvInst* inst)
{
    inst->Lad.ControlMode = 1;
    inst->LatMode1[0] = 99999;
    inst->LatMode1[1] = 0;
    inst->LatMode1[2] = 100000;
    inst->LatMode1[3] = 0;
}

/* A problem of the yaw-step evaluation: message, detail lines, the function line and code 100. */
void evalReport(tZORDrvInst* inst, int level, const char* what, const char* l2, double v, const char* l3)
{
    // The level applies to the headline alone; the detail lines go out at 10. Both l2 and l3 are
    // format strings and must each hold exactly one floating-point conversion, for v and for the
    // time.
    ZORDrv_Log(level, "Learnprocedure: problems with identification of %s", what);
    ZORDrv_Log(10, l2, v);
    ZORDrv_Log(10, l3, inst->Time);
    ZORDrv_Log(10, "Function: ZORDrv_LearnProcLat, Phase: ZORDrv_LPhase_tyawpro");
    ZORDrv_ErrRaise(inst, 100);
}

/* The open-loop run with gear index g: a slow steering ramp at constant speed until the lateral
 * acceleration stops growing, a hold and the return. */
void openLoop(tZORDrvInst* inst, int g)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    inst->Lad.ControlMode = 0;
    g = gearIdx(g);
    // B.tOLS is the time base of the whole manoeuvre: x below T is the ramp, then come 2.5 s of
    // hold, the return and a straight stretch up to T + 10. Moving tOLS therefore jumps to another
    // part of the run.
    const double T = inst->OLSRampTime, x = inst->Time - B.tOLS, sign = Ln.WeakSide;
    const bool acc = inst->NewTimeStep != 0;
    if (B.SubPhase != 2 || B.KritFlag != 0) {
        // A half-cosine ramp of height A and duration Tk has its steepest slope at A * pi / (2 *
        // Tk). This Tk puts that slope at 500 degrees per second; an amplitude of 3 rad gives 0.54
        // s.
        const double Tk = (B.OLS_StWhlAMax / 8.726646) * kPi / 2;
        if (B.KritFlag == 1 && x < Tk) {
            // With KritFlag 1 the angle is led from the full ramp amplitude to zero along a
            // cosine. The lower bound on the divisor keeps a zero amplitude from dividing by zero.
            inst->Steer.Ang = 0.5 * (1 + std::cos(kPi * x / std::max(Tk, 0.001))) * B.OLS_StWhlAMax * sign;
        } else {
            /* the angle decays from its committed value and keeps its sign */
            const double a = inst->Lad.SteerAngOld;
            // Each step takes off the share 0.5 * dt, so the angle fades with a time constant of
            // about 2 s; at dt = 0.001 the factor is 0.9995. Below 1e-6 rad it is set to zero so
            // that the decay comes to an end.
            inst->Steer.Ang = std::fabs(a) <= 1e-6 ? 0.0 : (1 - 0.5 * inst->dt) * a;
        }
        return;
    }
    if (x < T) {
        const double a = 0.5 * (1 - std::cos(kPi * x / std::max(T, 0.001))) * B.OLS_StWhlAMax;
        if (acc) {
            // The limit recording writes the map that the LearnAero job reads, so it has to wait
            // until that job is idle.
            if (ZORDrv_LearnJobState(inst, ZORDrv_Job_LearnAero) == 0)
                ZORDrv_LearnAccLimits(inst);
            // Follows the ramp on each accepted step. When the ramp is cut short, the last angle
            // written here is the one the hold and the return start from, which keeps the steering
            // nearly continuous.
            Ln.StWhlA_ayMax[g] = std::fabs(a);
            B.JerkF = ZORDrv_LearnFilt(inst, &B.JerkFilt, inst->ayJerk, 0.5, 0.25) * sign;
            // Up to about 10 degrees nothing is judged and the mark simply moves along with the
            // time. The timeouts below therefore count from the moment the steering passes 10
            // degrees.
            if (std::fabs(a) <= 0.17452006980802792) {
                B.tMarkSteer = inst->Time;
            } else {
                if (std::fabs(B.JerkF) > B.JerkMax) {
                    // JerkMax is the reference for the end-of-growth test below. For the gear
                    // G3GearNo, a quarter of the angle at the latest jerk peak is also kept as
                    // tYawPro_StWhlA.
                    B.JerkMax = std::fabs(B.JerkF);
                    if (B.LearnGear == Ln.G3GearNo)
                        Ln.tYawPro_StWhlA = 0.25 * std::fabs(a);
                }
                const double* al = inst->SlipAngWhlAbs;
                // The smallest of the four slip angles has to exceed 25 degrees, so a slide means
                // that all four wheels slip that far. Wheel lift is the opposite kind of test: one
                // wheel load below 100 is enough, and it counts for vehicle class 1 alone.
                const bool slide = std::min({al[0], al[1], al[2], al[3], 999.0}) > k25Deg;
                const double* fz = inst->Fz;
                const bool lift = inst->VehicleClass == 1 && std::min({fz[0], fz[1], fz[2], fz[3], 9999.0}) < 100;
                // Setting the mark 99 s back makes the 1.5 s timeout below true in this same step,
                // so a lifted wheel ends the ramp at once, whatever JerkYRed is.
                if (lift)
                    B.tMarkSteer = inst->Time - 99;
                /* a car being lost gives no limit of the car */
                const bool lost = ZORDrv_LearnCritWatch(inst);
                // The limit is still growing while the filtered jerk stays above the share
                // JerkYRed of its peak: with a share of 0.2 and a peak of 10, until it falls to 2.
                // Once this fails, a nonzero JerkYRed ends the ramp immediately; with zero, the
                // ramp goes on until 1.5 s have passed since the last mark.
                if (!slide && !lift && !lost && inst->Time < B.tMarkSteer + 2 && B.JerkF > B.JerkMax * Ln.JerkYRed) {
                    /* the outer wheels of the turn */
                    const int front = inst->YawRate < 0 ? 0 : 1, rear = front + 2;
                    // The stored limit can only rise here, and each new maximum renews the mark.
                    // The ramp thus continues as long as new maxima keep coming within the time
                    // limit.
                    if (std::fabs(inst->ay_l) > Ln.ayMax[g]) {
                        Ln.ayMax[g] = std::fabs(inst->ay_l);
                        B.tMarkSteer = inst->Time;
                    }
                    auto& K = inst->Knowl.Long;
                    const double ar = al[rear];
                    // The slip table counts from zero while gears count from one, hence g - 1; the
                    // clamp keeps gear 0 and gears beyond the table inside it.
                    const int row = std::clamp(g - 1, 0, (int)ZORDrv_nSlipMax - 1);
                    // A row changes only when the outer rear wheel exceeds its stored side slip,
                    // so speed, longitudinal and side value of a row belong to the same instant.
                    // The longitudinal value is the tangent of the slip angle.
                    if (ar > K.SlipMax_Side[row]) {
                        K.SlipMax_v[row] = (float)inst->vx_l;
                        K.SlipMax_Long[row] = (float)std::tan(ar);
                        K.SlipMax_Side[row] = (float)ar;
                        K.nSlipMax = row + 1;
                    }
                    auto& KL = inst->Knowl.Lat;
                    // The side-slip limit is one and a half times the largest outer front slip
                    // angle seen over the runs; an angle of 0.1 rad gives 0.15.
                    KL.LimitSideSlip = std::max(KL.LimitSideSlip, 1.5 * al[front]);
                } else if (inst->Time - B.tMarkSteer > 1.5 || Ln.JerkYRed != 0) {
                    // On the next step x is past T + 2.25 and falls into the hold. This step still
                    // puts out the ramp angle, because x was taken before the change.
                    B.tOLS = inst->Time - (T + 2.25);   /* ends the ramp, 0.25 s of holding left */
                }
            }
        }
        inst->Steer.Ang = a * sign;
        return;
    }
    if (x < T + 2.5) {
        inst->Steer.Ang = Ln.StWhlA_ayMax[g] * sign;
        return;
    }
    const double A = Ln.StWhlA_ayMax[g];
    // The same peak-slope rule as for Tk, here with 250 degrees per second, so the return is half
    // as fast; an angle of 2 rad takes 0.72 s.
    const double Tr = (A / 4.363323) * kPi / 2;
    if (x < T + 2.5 + Tr)
        inst->Steer.Ang = 0.5 * (1 + std::cos(kPi * (x - T - 2.5) / std::max(Tr, 0.001))) * A * sign;
    else
        inst->Steer.Ang = 0;
    // The straight stretch after the return lets the car settle before SubPhase 3 marks the run as
    // done. The angle reached becomes the amplitude of the next ramp only if it is above 1 rad; a
    // smaller one leaves the old amplitude in place.
    if (x >= T + 10 && acc) {
        B.SubPhase = 3;
        if (A > 1)
            B.OLS_StWhlAMax = A;
        else if (dbg(inst))
            ZORDrv_Log(10, "ZORDrv_LearnProcLat (t=%f): StWhlA_ayMax[%d] = %f (<1)\n", inst->Time, g, A);
    }
}

void steerBackMirrored(tZORDrvInst* inst, double amp)
{
    // The steer-back works without regard to the learning side, so the mirroring has to be applied
    // here, once per call.
    ZORDrv_SteerBackToX(inst, amp);
    inst->Steer.Ang *= inst->Learn.WeakSide;
}

/* Phases 410 and 420: the steer-back the longitudinal procedure asked for, or the open-loop run. */
void olsRun(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    const auto& Ln = inst->Learn;
    // The run at maximum speed stores its limit under the index after the learning gear, so it
    // does not mix with that gear's own entry.
    const int gOL = B.Phase == ZORDrv_LPhase_OLS_VMax ? B.LearnGear + 1 : B.LearnGear;
    // SteerBackState 0 is the request, 1 to 4 are the manoeuvre under way and 99 is its end. This
    // flag decides whether a request may start now; a manoeuvre already under way is carried on in
    // either case.
    const bool want = (B.SubPhase == 4 && B.KritFlag != 1) || (B.SubPhase != 4 && B.KritFlag == 2);
    if (want) {
        if (B.SteerBackState == 0) {
            const int g = gearIdx(B.LearnGear), g1 = gearIdx(B.LearnGear + 1);
            // The amplitude is half of this gear's limit angle, scaled by the ratio of the two
            // gears' vnEng05 values and at least 10 degrees. With values of 20 and 30 and a limit
            // angle of 2 rad it is 0.67 rad. The test for more than 1 also keeps the division away
            // from zero.
            const double r = g <= inst->DecShift.nFGears && Ln.vnEng05[g1] > 1 ? Ln.vnEng05[g] / Ln.vnEng05[g1] : 1;
            steerBackMirrored(inst, std::max(0.5 * Ln.StWhlA_ayMax[g] * r, k10Deg));
        } else if (B.SteerBackState == 99) {
            openLoop(inst, gOL);
        } else {
            // The zero is not an amplitude in effect: ZORDrv_SteerBackToX takes the amplitude in
            // state 0 and uses its stored copy afterwards.
            steerBackMirrored(inst, 0);
        }
    } else if (B.SteerBackState == 0 || B.SteerBackState == 99) {
        openLoop(inst, gOL);
    } else {
        steerBackMirrored(inst, 0);
    }
}

/* Phases 500 and 510: the steer-back before the steering step. */
void yawSteerBack(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    // SubPhase and KritFlag together tell whether a new steer-back may begin. Otherwise one that
    // is under way is still brought to its end, so the steering does not stop halfway.
    const bool start = (B.SubPhase < 2 && B.KritFlag != 1) || (B.SubPhase >= 2 && B.KritFlag == 2);
    const int s = B.SteerBackState;
    if (start) {
        if (s == 99)
            return;
        if (s == 0) {
            // Rewinds the step sequence of phase 520, so that each steer-back is followed by a
            // complete steering step from its first waiting stage.
            B.TyawStep = 0;
            steerBackMirrored(inst, 0.5 * inst->Learn.StWhlA_ayMax[gearIdx(B.LearnGear + 1)]);
        } else {
            steerBackMirrored(inst, 0);
        }
    } else if (s != 0 && s != 99) {
        steerBackMirrored(inst, 0);
    }
}

/* Phase 520: the steering step and its measurements. */
void steeringStep(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    auto& Lad = inst->Lad;
    const bool acc = inst->NewTimeStep != 0;
    const double t = inst->Time, sign = Ln.WeakSide;
    /* the actual steering's rates, as the lateral controller derives them */
    Lad.AngActOld = Lad.AngActNow;
    Lad.AngActNow = inst->Steer.AngAct;
    Lad.AngVelAct = (Lad.AngActNow - Lad.AngActOld) * inst->dtInv;
    // Outside SubPhase 2 the steering is released, but the actual steering's rates above are still
    // kept up, so the first step of the manoeuvre has a valid velocity.
    if (B.SubPhase != 2) {
        inst->Steer.Ang = inst->Steer.Trq = 0;
        return;
    }
    const bool torque = inst->Lat.SteerByTorque == 1;
    const double amp = B.StWhlStepAmp;
    // With steering by angle, the rise is timed for a peak of 500 degrees per second; an amplitude
    // of 1 rad gives 0.18 s. With torque it is the fixed rise time of the torque.
    const double Ts = torque ? 0.02 : (amp / 8.726646) * kPi / 2;
    const double angAct = inst->Steer.AngAct, velAct = Lad.AngVelAct;
    const int before = B.TyawStep;
    int step = before;
    double ang = 0, trq = 0;
    const double x = t - B.tOLS, y = t - B.tStep;
    // By angle the stages run 0, 1, 2, 3 and by torque 0, 101 to 106; both then join at 4, 5, 6
    // for the evaluation and the course jobs. Stages that set no output leave angle and torque at
    // zero.
    switch (step) {
    case 0:
        if (acc && x >= 1) {
            B.tOLS = t;
            B.tStep0 = inst->TimeAcc;
            B.TrqHold = 0;
            step = torque ? 101 : 1;
            if (!torque) {
                /* the angle step's references start with the step */
                B.YawRateRef = inst->YawRate;
                B.PreDynRateMax = 0;
            }
        }
        break;
    case 1:
        ang = 0.5 * (1 - std::cos(kPi * x / std::max(Ts, 0.001))) * amp;
        // tOLS is deliberately left at the start of the step here. Stage 2 continues on the same
        // clock, which is why it subtracts Ts, and the measurements below need the time since the
        // step began.
        if (acc && x >= Ts)
            step = 2;
        break;
    case 2:
        ang = 0.5 * (1 + std::cos(kPi * (x - Ts) / 3)) * amp;
        if (acc && x >= 3) {
            B.tOLS = t;
            B.YawRateRef = inst->YawRate;
            step = 3;
        }
        break;
    case 3:
        if (acc && x >= 5) {
            B.tOLS = t;
            step = 4;
        }
        break;
    case 4:
        // The evaluation starts the straight-course job, so the sequence waits until that job is
        // idle.
        if (acc && ZORDrv_LearnJobState(inst, ZORDrv_Job_GENSDC_Straight) == 0) {
            B.tOLS = t;
            step = 5;
        }
        break;
    case 5:
        if (acc) {
            ZORDrv_LearnLatEvaluate(inst);
            // ZORDrv_LearnLatEvaluate sets TyawStep to 6 itself. It has to be read back, because
            // the assignment after the switch would otherwise restore 5 and evaluate again.
            step = B.TyawStep;
        }
        break;
    case 6:
        if (acc) {
            // State 2 is a finished job that still has to be taken over. The straight is detached
            // before the course build starts, and the driver restarts on the course only after
            // that build is detached too.
            if (ZORDrv_LearnJobState(inst, ZORDrv_Job_GENSDC_Straight) == 2) {
                ZORDrv_Th_Detach_GENSDC_Straight(inst);
                ZORDrv_Th_Create_GenSDC(inst);
            }
            if (ZORDrv_LearnJobState(inst, ZORDrv_Job_GenSDC) == 2) {
                ZORDrv_Th_Detach_GenSDC(inst);
                ZORDrv_LatDynStart(inst);
                B.SubPhase = 1;
            }
        }
        break;
    case 101:
        // The torque rises by 5 within 0.02 s, and the second term takes it back as the steering
        // wheel gets faster. From standstill it would reach 13.7; at 500 degrees per second it is
        // 5.
        trq = 0.5 * (1 - std::cos(kPi * std::min(x, Ts) / std::max(Ts, 0.001))) * 5 + (k500DegS - velAct);
        if (acc && (std::fabs(velAct) > k500DegS || std::fabs(angAct) > amp)) {
            B.TrqHold = trq;
            B.tStep = t;
            step = 102;
        }
        break;
    case 102:
        trq = B.TrqHold;
        // The same limits end the hold as ended the rise, so a wheel that is still too fast or too
        // far leaves this stage on the next accepted step.
        if (acc && (std::fabs(angAct) > amp || std::fabs(velAct) > k500DegS)) {
            B.tStep = t;
            step = 103;
        }
        break;
    case 103:
        // The cosine runs from 1 to -1 within 0.01 s and turns the held torque into an opposite
        // one, which stops the wheel and sends it back.
        trq = B.TrqHold * std::cos(kPi * y / 0.01);
        if (acc && y >= 0.01) {
            B.TrqHold = trq;
            B.PreDynRateMax = 0;
            B.tStep0 = inst->TimeAcc;
            B.YawRateRef = inst->YawRate;
            step = 104;
        }
        break;
    case 104:
        trq = B.TrqHold;
        // Velocity and angle of opposite sign mean that the wheel is moving back towards the
        // centre; from then on the torque is faded out.
        if (acc && velAct * angAct < 0) {
            B.tStep = t;
            step = 105;
        }
        break;
    case 105:
        trq = 0.5 * (1 + std::cos(kPi * y / 0.01)) * B.TrqHold;
        if (acc && y >= 0.01) {
            B.TrqHold = trq;
            B.tStep = t;
            step = 106;
        }
        break;
    case 106:
        if (acc && y >= 3)
            step = 4;
        break;
    default:
        if (acc) {
            ZORDrv_Log(100, "Learnprocedure: problems with manoever definition!!!");
            ZORDrv_Log(10, "Function: ZORDrv_LearnProcLat, Phase: ZORDrv_LPhase_tyawpro");
            ZORDrv_ErrRaise(inst, 200);
        }
        break;
    }
    if (acc) {
        // The stage is committed on accepted steps alone. The measurements below go by the stage
        // in force before this step, since the car's present motion results from that one.
        B.TyawStep = step;
        const bool left = step != before;
        /* dynamic preview time by angle: the yaw-rate build-up rate of the step */
        if (before == 2 || (before == 1 && step == 2)) {
            const double d = t - B.tStep0;
            // This is the mean yaw-rate slope since the step began, and the time at which it is
            // largest becomes tPreDynW. Gains of 0.1 at 0.1 s, 0.3 at 0.2 s and 0.36 at 0.3 s give
            // slopes of 1, 1.5 and 1.2, so 0.2 s is kept.
            const double r = d > 0 ? std::fabs(inst->YawRate - B.YawRateRef) / d : 0;
            if (r > B.PreDynRateMax) {
                B.PreDynRateMax = r;
                inst->tPreDynW = d;
            }
        }
        /* dynamic preview time by torque: the time of the yaw-rate peak after the reversal */
        if ((before >= 104 && before <= 106) || (before == 103 && step == 104)) {
            if (std::fabs(inst->YawRate) > B.PreDynRateMax) {
                B.PreDynRateMax = std::fabs(inst->YawRate);
                inst->tPreDynW = t - B.tStep0;
            } else {
                // The first accepted step without a new maximum ends the search: no yaw rate
                // exceeds this value, so later peaks cannot replace the first one.
                B.PreDynRateMax = 1e10;
            }
        }
        const bool proper = before == 2 || (before >= 102 && before <= 106) || ((before == 1 || before == 101) && left);
        if (proper) {
            const double xm = t - B.tOLS;
            if (inst->ay_l * sign > B.AyMaxS)
                B.AyMaxS = inst->ay_l * sign;
            if (inst->YawRate * sign > B.YawRateMaxS) {
                B.YawRateMaxS = inst->YawRate * sign;
                B.tYawRateMax = xm;
            }
            // The first peak of the yaw acceleration is sought between 0.015 and 0.5 s after the
            // step began. The first value that does not exceed the stored maximum closes the
            // search.
            if (B.tYawProFound == 0 && xm > 0.015 && xm < 0.5) {
                B.dtMax = std::max(B.dtMax, inst->dt);
                if (inst->YawAcc * sign > Ln.tYawPro_YawAcc) {
                    Ln.tYawPro_YawAcc = inst->YawAcc * sign;
                    // The response time counts from the middle of the steering rise. A peak at
                    // 0.25 s with a rise of 0.18 s gives 0.16 s.
                    inst->tYawProW = inst->Knowl.Lat.tYawPro = xm - 0.5 * Ts;
                } else {
                    B.tYawProFound = 1;
                }
            }
        }
    }
    inst->Steer.Ang = ang * sign;
    inst->Steer.Trq = trq * sign;
}

/* While a course job runs the steering is held. Returns true when one is busy. */
bool holdWhileBusy(tZORDrvInst* inst, bool straightToo)
{
    // A finished job that has not been detached counts as busy too, so the steering stays held
    // until the hand-over has taken the course.
    const bool busy = ZORDrv_LearnJobState(inst, ZORDrv_Job_GENSDC_Curve) != 0 || ZORDrv_LearnJobState(inst, ZORDrv_Job_GenSDC) != 0
                      || (straightToo && ZORDrv_LearnJobState(inst, ZORDrv_Job_GENSDC_Straight) != 0);
    if (busy) {
        inst->Steer.AngVel = inst->Steer.AngAcc = 0;
        inst->Steer.Ang = inst->Lad.SteerAngOld;
    }
    return busy;
}

/* The hand-over of a generated course: curve job -> course build -> restart on it. */
void courseHandOver(tZORDrvInst* inst, bool restart)
{
    // Starting or detaching a job cannot be undone by repeating a step, so it waits for an
    // accepted one.
    if (!inst->NewTimeStep)
        return;
    if (ZORDrv_LearnJobState(inst, ZORDrv_Job_GENSDC_Curve) == 2) {
        ZORDrv_Th_Detach_GENSDC_Curve(inst);
        ZORDrv_Th_Create_GenSDC(inst);
    }
    if (ZORDrv_LearnJobState(inst, ZORDrv_Job_GenSDC) == 2) {
        ZORDrv_Th_Detach_GenSDC(inst);
        if (restart) {
            ZORDrv_LatDynStart(inst);
            inst->LearnBlk.SubPhase = 1;
        }
    }
}

/* Phase 560: the generated curve driven by the controller, checked for high-frequency steering. */
void dynCheck(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    if (holdWhileBusy(inst, false)) {
        courseHandOver(inst, true);
        return;
    }
    ZORDrv_LatDynCoCo(inst);
    if (!inst->NewTimeStep)
        return;
    if (inst->Lat.SteerByTorque == 1) {
        const double u = inst->Lad.TrqOld;
        // The high-frequency measure is built in two stages: a filtered mean of the signal, then
        // the filtered size of the deviation from it. A slow steering movement mostly goes into
        // the mean and hardly shows in hfs.
        const double m = ZORDrv_LearnFilt(inst, &B.HfsMeanFilt, u, 0.05, 0.025);
        B.hfs = ZORDrv_LearnFilt(inst, &B.HfsDevFilt, std::fabs(u - m), 0.5, 0.25);
        // The amplification is changed at most once per second, which gives the measure time to
        // react to the last change. A nonzero result ends the search and starts the curve for the
        // closing laps.
        if (inst->Time - B.tOLS > 1) {
            B.tOLS = inst->Time;
            if (ZORDrv_LearnLatTorqueAmp(inst))
                ZORDrv_Th_Create_GENSDC_Curve(inst);
        }
        return;
    }
    const double a = inst->Lad.SteerAngOld;
    const double m = ZORDrv_LearnFilt(inst, &B.HfsMeanFilt, a, 0.5, 0.25);
    B.hfs = ZORDrv_LearnFilt(inst, &B.HfsDevFilt, std::fabs(a - m), 0.5, 0.25);
    if (inst->Time - B.tOLS <= 2.5)
        return;
    // Below half a degree of deviation the steering counts as smooth. The end of the course also
    // closes the check, so the reduction cannot go on without end.
    if (B.hfs < 0.008726646 || inst->sRoad > B.sLearnEnd) {
        ZORDrv_Th_Create_GENSDC_Curve(inst);
        return;
    }
    if (B.HfsReported == 0) {
        ZORDrv_Log(200, "Learn procedure (t=%gs):", inst->Time);
        ZORDrv_Log(10, "High frequency in steering identified (hfs = %gdeg).", B.hfs * 57.29577951);
        ZORDrv_Log(10, "Knowl.LatDyn.tYawPro (%gs) and .tPreDyn (%gs) will be reduced.", inst->tYawProW, inst->tPreDynW);
        ZORDrv_Log(10, "Function: ZORDrv_LearnProcLat, Phase: ZORDrv_LPhase_tdynCheck");
        ZORDrv_ErrRaise(inst, 200);
        B.HfsReported = 1;
        /* the reductions start from the times in use */
        ZORDrv_Filt2Set(&B.tYawProFilt, inst->tYawProW);
        ZORDrv_Filt2Set(&B.tPreDynFilt, inst->tPreDynW);
    }
    // Both times glide towards nearly zero on each accepted step until the steering is smooth, and
    // the stored knowledge is kept equal to the values in use.
    inst->tYawProW = inst->Knowl.Lat.tYawPro = ZORDrv_LearnFilt(inst, &B.tYawProFilt, 0.0001, 10, 5);
    inst->tPreDynW = inst->Knowl.Lat.tPreDyn = ZORDrv_LearnFilt(inst, &B.tPreDynFilt, 0.0001, 10, 5);
}

/* Phase 600: closing laps on generated curves. */
void closingLaps(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    const bool busy = holdWhileBusy(inst, true);
    if (!busy) {
        ZORDrv_LatDynCoCo(inst);
        const double c = inst->Lad.CurvPreview, dev = inst->Lad.LatDev;
        // Only deviations with the same sign as the previewed curvature count, so dyMax measures
        // how far the car goes to one side of the line in the curves.
        if ((c > 0.001 && dev > 0) || (c < -0.001 && dev < 0))
            B.dyMax = std::max(B.dyMax, std::fabs(dev));
        // The lap end is judged once per course. A nonzero result means that the procedure has
        // finished, and no further curve is generated.
        if (inst->NewTimeStep && inst->sRoad > B.sLearnEnd && ZORDrv_LearnLatLapEnd(inst) == 0)
            ZORDrv_Th_Create_GENSDC_Curve(inst);
    }
    courseHandOver(inst, false);
}

} // namespace

void ZORDrv_LearnLatEvaluate(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Lad = inst->Lad;
    // The preview time is the time of the largest yaw rate plus the yaw response time. The sum
    // uses the response time as measured, before it is limited below, so a measured value out of
    // range also shows in tPreview.
    Lad.tPreview = B.tYawRateMax + inst->tYawProW;
    if (Lad.tPreview < 0.3) {
        evalReport(inst, 100, "Knowl.LatDyn.tPreview (1)", "value = %fs seems to be too small, typically it's bigger than 0.3s",
                   Lad.tPreview, "value will be set to 0.3s, please check the vehicle lat. acceleration before time %fs");
        Lad.tPreview = 0.3;
    } else if (Lad.tPreview > 3) {
        evalReport(inst, 100, "Knowl.LatDyn.tPreview (2)", "value = %fs seems to be too big, typically it's smaller than 3s",
                   Lad.tPreview, "value will be kept, please check the vehicle lat. acceleration before time %fs");
    }
    if (inst->tYawProW < 0.01) {
        evalReport(inst, 100, "Knowl.LatDyn.tYawPro (1)", "value = %fs seems to be too small, typically it's bigger than 0.01s",
                   inst->tYawProW, "value will be set to 0.01, please check the vehicle yaw acceleration before time %fs");
        inst->tYawProW = 0.01;
    } else if (inst->tYawProW > 0.2) {
        evalReport(inst, 100, "Knowl.LatDyn.tYawPro (2)", "value = %fs seems to be too big, typically it's smaller than 0.2s",
                   inst->tYawProW, "value will be set to 0.2, please check the vehicle yaw acceleration before time %fs");
        inst->tYawProW = 0.2;
    }
    if (inst->tPreDynW < 0.02) {
        evalReport(inst, 100, "Knowl.LatDyn.tPreDyn (1)", "value = %fs seems to be too small, typically it's bigger than 0.02s",
                   inst->tPreDynW, "value will be set to 0.02s, please check the vehicle yaw acceleration before time %fs");
        inst->tPreDynW = 0.02;
    } else if (inst->tPreDynW > 0.25) {
        evalReport(inst, 100, "Knowl.LatDyn.tPreDyn (2)", "value = %fs seems to be too big, typically it's smaller than 0.25s",
                   inst->tPreDynW, "value will be set to 0.25, please check the vehicle yaw acceleration before time %fs");
        inst->tPreDynW = 0.25;
    }
    // The largest step size during the peak search is checked because coarse steps blur the
    // measured times. The results are used all the same; this is a report.
    if (B.dtMax > 0.011) {
        ZORDrv_Log(200, "Learnprocedure: problems with identification of Knowl.LatDyn.tPreDyn and .tYawPro");
        ZORDrv_Log(10, "solver step size was bigger (%fs) than 0.011s, should be limited to 0.01s.", B.dtMax);
        ZORDrv_Log(10, "Function: ZORDrv_LearnProcLat, Phase: ZORDrv_LPhase_tyawpro");
        ZORDrv_ErrRaise(inst, 100);
    }
    Lad.ControlMode = 0;
    inst->GenSDC_ResetRoad = 0;
    auto& K = inst->Knowl.Lat;
    // The limited times go into the stored knowledge before the job for the straight is started
    // and the step sequence moves on.
    K.tPreview = Lad.tPreview;
    K.tYawPro = inst->tYawProW;
    K.tPreDyn = inst->tPreDynW;
    B.dtMax = -99;
    ZORDrv_Th_Create_GENSDC_Straight(inst);
    B.TyawStep = 6;
    B.tOLS = inst->Time;
}

// Searches the steering-torque amplification by trial: it grows by 1 per call until the steering
// starts to oscillate, then a quarter of that value is kept. Returns 1 when the search is over and
// 0 to go on.
int ZORDrv_LearnLatTorqueAmp(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& W = inst->Lad.StWhlTorqueAmplifyW;
    double A = W;
    // If even an amplification near 1 makes the steering oscillate, it is halved and tried again
    // instead of being accepted.
    if (A < 1.1 && B.hfs > 0.25) {
        W = A / 2;
        return 0;
    }
    A += 1;
    if (B.hfs > 0.25 || A > 100) {
        // The factor 0.25 keeps a distance from the oscillating value. At an amplification of 11
        // and hfs of 0.3, A becomes 12 and the result is 3. Beyond 100 the search stops even
        // without oscillation.
        W = 0.25 * A;
        if (B.HfsReported == 0) {
            ZORDrv_Log(100, "Learn procedure (t=%gs):", inst->Time);
            ZORDrv_Log(10, "Steering torque amplification identified (hfs = %g, StWhlTorqueAmplify = %g).", B.hfs, W);
            ZORDrv_Log(10, "Function: ZORDrv_LearnProcLat, Phase: ZORDrv_LPhase_tdynCheck");
            ZORDrv_ErrRaise(inst, 200);
            B.HfsReported = 1;
        }
        return 1;
    }
    W = A;
    return inst->sRoad > B.sLearnEnd ? 1 : 0;
}

int ZORDrv_LearnLatLapEnd(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Lad = inst->Lad;
    // The required deviation grows with speed and joins the fixed 0.1 without a jump at 25; at a
    // speed of 40 it is 0.16.
    const double d = inst->vAbs >= 25 ? 0.004 * inst->vAbs : 0.1;
    if (B.dyMax < d) {
        // The preview time grows by the shortfall, at least 0.025 s and up to a total of 5 s. With
        // 0.16 required and 0.10 reached it is lengthened by 0.06 s.
        Lad.tPreview = std::min(5.0, Lad.tPreview + std::max(0.025, d - B.dyMax));
        inst->Knowl.Lat.tPreview = Lad.tPreview;
        B.AdaptEvent += 1;
        if (dbg(inst))
            ZORDrv_Log(1, "ZORDrv_LearnProcLat: +++ t=%f, tPreview=%f dy_max=%f\n", inst->Time, Lad.tPreview, B.dyMax);
    }
    B.dyMax = 0;
    bool mayEnd = false;
    // A lap without lengthening raises the count, and one with lengthening sets it back to zero,
    // so the two good laps have to follow each other directly.
    if (B.AdaptEvent == 0) {
        B.ConvCount += 1;
        mayEnd = B.ConvCount > 1;
    } else {
        B.AdaptEvent = B.ConvCount = 0;
    }
    B.nPreviewRuns += 1;
    // The run counter ends the learning even if the preview time has not settled, so the laps
    // cannot go on for ever.
    if (B.nPreviewRuns > 20 || mayEnd) {
        B.SubPhase = 0;
        B.Phase = ZORDrv_LPhase_FIN;
        B.tOLS = inst->Time;
        if (dbg(inst))
            ZORDrv_Log(10, "LearnProc (t=%f): ZORDrv_LPhase_FIN\n", inst->Time);
        return 1;
    }
    return 0;
}

void ZORDrv_SteerBackToX(tZORDrvInst* inst, double amp)
{
    auto& B = inst->LearnBlk;
    const double t = inst->Time;
    const bool acc = inst->NewTimeStep != 0;
    const double len = (B.Task.sEnd - B.Task.s0) + 1000;
    // The sideways offset divided by the course length plus 1000 gives a gentle target slope back
    // to the line. An offset of 50 with a length of 2000 asks for 0.025. head is the mismatch
    // between this slope and the sine of the yaw angle.
    const double h = std::clamp(len != 0 ? inst->yVhcl / len : 0.0, -0.9, 0.9);
    const double head = std::fabs(h + inst->sinYaw);
    double y = 0;
    const double x = t - B.tOLS;
    switch (B.SteerBackState) {
    case 0:
        if (!acc)
            break;
        B.SteerBackState = 1;
        B.SteerBackAmp = amp;
        /* the reduction starts settled at none, not from the filter's last or initial state */
        B.SteerBackFac = 1;
        ZORDrv_Filt2Set(&B.SteerBackFilt, 1);
        B.tOLS = t;
        // The gear's lateral limit is the reference for the reduction at the end of this function.
        // It may still be zero if no run has measured it, and then 10 is used to avoid dividing by
        // zero.
        B.OLS_ayMax = inst->Learn.ayMax[gearIdx(B.LearnGear)];
        if (B.OLS_ayMax == 0) {
            ZORDrv_Log(200, "OLS_ayMax = 0 changed to 10 (t = %f, Gear = %d)\n", t, (int)B.LearnGear);
            ZORDrv_Log(10, "Function: ZORDrv_SteerBackToX");
            ZORDrv_ErrRaise(inst, 200);
            B.OLS_ayMax = 10;
        }
        // With a heading already close to the target, or with MinimizeYFlag off, the manoeuvre is
        // skipped and reported as done at once.
        if (head < k15Deg || inst->Learn.MinimizeYFlag == 0)
            B.SteerBackState = 99;
        break;
    case 1:
        y = 0.5 * (1 - std::cos(kPi * x / 4)) * B.SteerBackAmp;
        if (acc && x >= 4)
            B.SteerBackState = 2;
        break;
    case 2:
        y = B.SteerBackAmp;
        // tOLS still dates from the start of the ramp, so the 100 s limit includes its 4 s. The
        // limit ends the turn if the wanted heading is not reached.
        if (acc && (head < k10Deg || x > 100)) {
            B.tOLS = t;
            B.SteerBackState = 3;
        }
        break;
    case 3:
        y = 0.5 * (1 + std::cos(kPi * x / 2)) * B.SteerBackAmp;
        if (acc && x > 2) {
            B.tOLS = t;
            B.SteerBackState = 4;
        }
        break;
    case 4:
        // Five seconds of straight running let the car settle before state 99 releases the
        // manoeuvre that follows.
        if (acc && x > 5) {
            B.tOLS = t;
            B.SteerBackState = 99;
        }
        break;
    default: break;
    }
    /* the angle shrinks while the lateral acceleration exceeds half the reference */
    const double ref = B.OLS_ayMax != 0 ? B.OLS_ayMax : 10;
    // q is zero at half the reference and grows by 4 per unit of the ratio. With a reference of 10
    // and an acceleration of 6 it is 0.4, so the angle is reduced towards 0.6. From a ratio of
    // 0.725 the target stays at 0.1, so some steering remains.
    const double q = (std::fabs(inst->ay_l / ref) - 0.5) * 4;
    double f;
    if (q < 0 || (q <= 0.9 && 1 - q > 0.999)) {
        B.SteerBackFac = 1;
        f = ZORDrv_LearnFilt(inst, &B.SteerBackFilt, 1.0, 1.0, 0.5);
    } else {
        const double target = q <= 0.9 ? 1 - q : 1 - 0.9;
        // Taking the smaller value keeps the reduction from easing while the acceleration is still
        // above the threshold. It relaxes through the other branch, once the acceleration has
        // dropped.
        B.SteerBackFac = std::min(B.SteerBackFac, target);
        f = ZORDrv_LearnFilt(inst, &B.SteerBackFilt, B.SteerBackFac, 0.25, 0.125);
    }
    B.SteerBackFac = f;
    inst->Steer.Ang = y * f;
}

int ZORDrv_LearnProcLat(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Lad = inst->Lad;
    // The phase is copied because the handlers may change B.Phase during the call; the rates at
    // the end must be formed for the phase that was actually handled.
    const int ph = B.Phase;
    const bool steerPhase = ph == 400 || ph == 410 || ph == 420 || ph == 500 || ph == 510 || ph == 520;
    // In these phases the steering comes from the manoeuvres, so the last output is committed here
    // before a new one is formed. A repeated step skips this and starts from the same old values,
    // which makes its result independent of the rejected one.
    if (steerPhase && inst->NewTimeStep) {
        Lad.SteerAngOld = inst->Steer.Ang;
        Lad.SteerAngVelOld = inst->Steer.AngVel;
        Lad.SteerAngAccOld = inst->Steer.AngAcc;
        Lad.TrqOld = inst->Steer.Trq;
    }
    switch (ph) {
    case ZORDrv_LPhase_IdleFin: straightAhead(inst); return 0;
    case ZORDrv_LPhase_VMAX:
    case ZORDrv_LPhase_VMAX_RT:
    case ZORDrv_LPhase_VMAX_CG:
    case ZORDrv_LPhase_VMAX_Brake:
    case ZORDrv_LPhase_VMAX_BrakeFin:
    case ZORDrv_LPhase_G2nEng05:
    case ZORDrv_LPhase_G2nEng05_GPSp01:
    case ZORDrv_LPhase_G2nEng05_GPS0:
    case ZORDrv_LPhase_G2nEng05_BPKp01:
    case ZORDrv_LPhase_G2nEng05_BPKm01:
    case ZORDrv_LPhase_tPreviewAcc:
    case ZORDrv_LPhase_tPreviewBra:
        straightAhead(inst);
        ZORDrv_LatDynCoCo(inst);
        break;
    case ZORDrv_LPhase_OLS_VConst_Init: openLoop(inst, B.LearnGear); break;
    case ZORDrv_LPhase_OLS_VConst:
    case ZORDrv_LPhase_OLS_VMax: olsRun(inst); break;
    case ZORDrv_LPhase_tyawpro_Init:
    case ZORDrv_LPhase_tyawpro_VConst: yawSteerBack(inst); break;
    case ZORDrv_LPhase_tyawpro: steeringStep(inst); break;
    case ZORDrv_LPhase_tdynCheck: dynCheck(inst); break;
    case ZORDrv_LPhase_CLS: closingLaps(inst); break;
    default: inst->Steer.Ang = inst->Steer.AngVel = inst->Steer.AngAcc = 0; break;
    }
    if (steerPhase) {
        if (inst->Lat.SteerByTorque == 1)
            ZORDrv_LatDynSteerTorque(inst);
        // The rates are differences from the committed values, so they need the final angle and
        // must come after the torque steering and the handlers. The velocity has to be formed
        // before the acceleration that uses it.
        inst->Steer.AngVel = (inst->Steer.Ang - Lad.SteerAngOld) * inst->dtInv;
        inst->Steer.AngAcc = (inst->Steer.AngVel - Lad.SteerAngVelOld) * inst->dtInv;
    }
    return 0;
}
