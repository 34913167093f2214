/*
 * The driver's step ZORDrv_Eval and the conversion steps it shares with the initialisation and
 * the lite functions: pedal mapping, steering and pedal feedback, input copy, step acceptance,
 * state preparation and output copy. The step allocates nothing and formats text only for
 * messages.
 *
 * States: inactive (time below tStartActivity: outputs refreshed only) -> stepping -> stopped (an
 * index of 300 or more, 102 end of course or 328 learning finished at the end of a step) -> fade
 * over 2 s -> outputs 0. A stopped driver never resumes (Stopped is never cleared).
 */
#include "driver/lib/ZORDrvApi.h"

#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvThread.h"
#include "numerics/DetMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// Piecewise map of a pedal position, normalised to its maximum, to the controllers' scale. Travel
// below the point P is shrunk to a tenth, the rest is stretched linearly from p to 1, so full
// pedal stays 1. With P = 0.1 and p = 0.01, 0.05 gives 0.005 and 0.55 gives 0.01 + 0.45 * 0.99 /
// 0.9 = 0.505. The two branches meet without a jump only if p is P / 10. Zero and negative values
// pass unchanged.
double ZORDrv_PedalToInternal(double value, double P, double p)
{
    if (value <= 0)
        return value;
    if (value < P)
        return value / 10.0;
    return p + (value - P) * (1.0 - p) / (1.0 - P);
}

// The inverse of ZORDrv_PedalToInternal, with the two points in swapped argument order. With p =
// 0.01 and P = 0.1, 0.505 returns to 0.1 + 0.495 * 0.9 / 0.99 = 0.55. Change both functions
// together, or a pedal that is only passed through will drift.
double ZORDrv_PedalFromInternal(double value, double p, double P)
{
    if (value <= 0)
        return value;
    if (value < p)
        return value * 10.0;
    return P + (value - p) * (1.0 - P) / (1.0 - p);
}

static double safeDiv(double a, double b)
{
    // A maximum of 0 in the knowledge data yields a feedback of 0 instead of an infinity or NaN
    // that would spread into the controllers.
    return b != 0.0 ? a / b : 0.0;
}

void ZORDrv_SteerFeedback(tZORDrvInst* inst)
{
    // With torque steering the angle in Steer.Ang is left as it stands; the torque is taken over
    // in both cases.
    if (!inst->Lat.SteerByTorque)
        inst->Steer.Ang = inst->Dr.SteerAngAct;
    inst->Steer.Trq = inst->Dr.SteerTrqAct;
}

// Starts the longitudinal half from what the host reports, not from the last command. The pedals
// are normalised by their maxima and mapped to the internal scale, which longitudinalHalf reverses
// after the controller has run.
void ZORDrv_PedalFeedback(tZORDrvInst* inst)
{
    const auto& K = inst->Knowl.Long;
    const tZORDrvDr& D = inst->Dr;
    inst->Gas = ZORDrv_PedalToInternal(safeDiv(D.PedalFb[0], K.AccPosMax), K.ThrottlePfP, inst->ThrottlePfPInt);
    inst->Brake = ZORDrv_PedalToInternal(safeDiv(D.PedalFb[1], K.BrakePedalFMax), K.BrakePfP, inst->BrakePfPInt);
    inst->BrakeLever = safeDiv(D.PedalFb[2], K.BrakeLeverFMax);
    // One signed command: negative for braking, positive for gas. The brake wins when both pedals
    // are pressed, unless ForceGas is set; Gas 0.2 with Brake 0.3 gives -0.3.
    inst->LongCmd = inst->Brake > 0 && !inst->ForceGas ? -inst->Brake : inst->Gas;
    inst->Selector = D.Selector;
    inst->ClutchHost = D.PedalFb[3];
    // The engaged gear counts only if the shift request is present now and was also recorded by
    // ZORDrv_AcceptStep; in other cases the host's GearNo is used.
    if ((inst->GBKind == 1 || inst->GBKind == 2) && D.ShiftRequest && inst->ReCon.ShiftReqPrev)
        inst->GearNo = D.GearFb;
    else
        inst->GearNo = D.GearNo;
}

// Copies the host's block into the working state. It has to run before ZORDrv_StatePrep, which
// corrects axG, ayG and YawAcc in place in some operating modes.
void ZORDrv_InputCopy(tZORDrvInst* inst)
{
    const tZORDrvDr& D = inst->Dr;
    inst->Time = D.Time;
    inst->xVhcl = D.x;
    inst->yVhcl = D.y;
    inst->vxG = D.vx;
    inst->vyG = D.vy;
    inst->vzG = D.vz;
    inst->axG = D.ax;
    inst->ayG = D.ay;
    inst->Heading = D.Yaw;
    inst->YawRate = D.YawRate;
    inst->YawAcc = D.YawAcc;
    inst->Steer.AngAct = D.StWhlAng;
    inst->StTrqRequest = D.StWhlTrq - D.SteerTrqAct;
    inst->nEng = D.nEngine;
    for (int i = 0; i < 4; ++i) {
        // Slip and wheel load are kept as magnitudes, while the side slip angle is kept both
        // signed and absolute.
        inst->SlipWheel[i] = std::fabs(D.Slip[i]);
        inst->SlipAngWhl[i] = D.SideSlip[i];
        inst->SlipAngWhlAbs[i] = std::fabs(D.SideSlip[i]);
        inst->Fz[i] = std::fabs(D.Fz[i]);
    }
    inst->RollVhcl = D.Roll;
    inst->RollVelVhcl = D.RollVel;
    inst->RollAccVhcl = D.RollAcc;
    inst->ArticAngle = D.ArticAngle;
    // A learning run leaves here, so its lateral offsets are not touched and no random number is
    // drawn.
    if (ZORDrv_Learning(inst))
        return;
    double off2 = D.LatOffset2;
    if (inst->Long.SDVRandom_A > 1e-6) {
        // A period of zero or less becomes 1e6 s, which in practice means one draw for the whole
        // run.
        const double period = inst->Long.SDVRandom_T > 0 ? inst->Long.SDVRandom_T : 1e6;
        // The drawn value is held for one period. Setting tRandLast to the current time also keeps
        // a repeated call at the same time from drawing again.
        if (inst->Time > inst->tRandLast + period) {
            ZORDrv_Random(&inst->vSDVRandom, &inst->RandState);
            inst->tRandLast = inst->Time;
        }
        off2 += inst->Long.SDVRandom_A * inst->vSDVRandom;
    }
    // lateralHalf switches these filters on after this copy, at the first time above 0. Offsets
    // are therefore 0 up to and including that call and then build up from 0 instead of jumping to
    // the host's value.
    if (!inst->OffsFiltOn) {
        inst->SDCOffset = inst->SDCOffset2 = 0;
        return;
    }
    inst->SDCOffset = ZORDrv_Filt2(&inst->Filt.Offs, D.LatOffset, 0.25, 0.125, inst->dt);
    inst->SDCOffset2 = ZORDrv_Filt2(&inst->Filt.Offs2, off2, 0.25, 0.125, inst->dt);
}

// Closes the previous step: filter states are committed, then the host's orders are taken over. It
// runs only for a new time step, so repeated calls of one step keep the same orders and filter
// from the same accepted state. A filter added to ZORDrv_StatePrep or ZORDrv_InputCopy has to be
// listed here too.
void ZORDrv_AcceptStep(tZORDrvInst* inst)
{
    auto& F = inst->Filt;
    ZORDrv_Filt2AcceptAll(F.Beta, F.BetaRatePeak, F.Vz, F.VzDev, F.ax, F.ay, F.psiAcc, F.ax2, F.ay2,
                          F.psiAcc2, F.Fz, F.StAcc, F.YawPro, F.FzFront, F.FzFrontFast, F.FrontVar, F.Offs, F.Offs2);
    // The threshold that frontLoadFluctuation compares with stays fixed during the repeats of a
    // step.
    inst->FrontLoadKeep = inst->FrontLoadVar;
    if (ZORDrv_Learning(inst)) {
        inst->ReCon.Speed = -99;
        /* no outside pedal limit: a zero left here would read as an order to hold the pedal at
         * 0, and the learning run's start would get no throttle */
        inst->ReCon.ADAS_LD_Coef = -99;
        /* the gear feedback's record of the last step: without it a learning run's gear would
         * follow the box's engaged gear, and a manual box that engages later than the short
         * gear command of a learning phase would never leave its gear */
        inst->ReCon.ShiftReqPrev = inst->Dr.ShiftRequest;
        return;
    }
    const tZORDrvDr& D = inst->Dr;
    inst->HostWait = D.WaitFlag;
    if (inst->GBKind == 2) {
        /* the host's shifting flag: the driver shifts, but stands aside of the start */
        const int on = inst->ReCon.ShiftReqPrev != 0;
        auto& L = inst->Lod;
        // Only the rising edge clears the shift and start state; while the request lasts, the
        // state is left alone.
        if (on && !inst->DecShiftOn)
            L.Neutral = L.ShiftActive = L.ShiftPhase = L.ShiftClutchState = L.StartState = L.StartCount = 0;
        inst->DecShiftOn = on;
        inst->ReConHoldFlag = on;
        L.ShiftInstant = on ? -1 : 0;
    }
    inst->ReCon.Speed = D.Speed;
    inst->ReCon.GearNoReq = D.SetGearRequest;
    inst->LatPassive = D.LatPassive;
    inst->ReCon.LongPassive = D.LongPassive;
    inst->Long.passive = D.LongPassive;
    inst->ReCon.DriveMode = D.DriveMode;
    // The sign is dropped and a floor applied, so -3 becomes 3 and 0 becomes 0.01. Users of both
    // limits can rely on a positive number.
    inst->ReCon.Decel = std::max(0.01, std::fabs(D.Decel));
    inst->ReCon.Accel = std::max(0.01, std::fabs(D.Accel));
    inst->ReCon.StopTime = D.StopTime;
    inst->ReCon.Trf_Consider = D.TrfConsider;
    inst->ReCon.Trf_Overtake = D.TrfOvertake;
    inst->ReCon.ADAS_LD_Coef = D.ADAS_LD_Coef;
    inst->ReCon.ADAS_LD_T = D.ADAS_LD_T;
    // ReqVal is packed as four CtrlVal entries at 0 to 3, five ReqVal entries at 4 to 8 and the
    // articulation angle at 9. ZORDrv_OutputCopy writes to the same CtrlVal array, so the input
    // has to be read before this call's outputs are copied.
    for (int i = 0; i < 4; ++i)
        inst->ReCon.ReqVal[i] = D.CtrlVal[i];
    for (int i = 0; i < 5; ++i)
        inst->ReCon.ReqVal[4 + i] = D.ReqVal[i];
    inst->ReCon.ReqVal[9] = D.ArticAngle;
    inst->ReCon.JunDir = D.JunDir;
    inst->ReCon.ShiftReqPrev = D.ShiftRequest;
}

/* The yaw prognosis: the contact factor (calm wheel loads, calm steering, small preview deviation)
 * scales the yaw-prognosis time, and the speed weight blends the dynamic preview time. */
static void previewGain(tZORDrvInst* inst, double yawAccF)
{
    const double dt = inst->dt;
    // Speed weight: 0 up to 5 m/s, 1 from 15 m/s, and 0.5 at 10 m/s. M is the complementary
    // low-speed share.
    double L = std::clamp((inst->vx_l - 5) / 10, 0.0, 1.0);
    double M = 1.0 - L;
    if (inst->VehicleClass == 2) {
        inst->YawProFac = 1;
        inst->tYawProEff = inst->tYawProW;
        // Shortens the prognosis time from 5 m/s on without a step: the factor is 1 at 5 m/s,
        // 0.575 at 10 m/s and approaches 0.15 at high speed.
        if (inst->vx_l >= 5)
            inst->tYawProEff *= 1 - 0.85 * (1 - 5 / inst->vx_l);
    } else {
        const double F = std::max(100.0, inst->Fz[0] + inst->Fz[1] + inst->Fz[2] + inst->Fz[3]);
        const double Ff = ZORDrv_Filt2(&inst->Filt.Fz, F, 0.1, 0.05, dt);
        const double m = inst->Vehicle.Mass > 0 ? inst->Vehicle.Mass : 1.0;
        // Load deviation from its filtered value, relative to the weight. For 1500 kg (14715 N) a
        // deviation of 5 percent gives 0.5, and 9 percent or more gives the floor of 0.1.
        double q = std::clamp(1.0 - 10.0 * std::fabs(F - Ff) / (9.81 * m), 0.1, 1.0);
        if (!inst->Lat.SteerByTorque && inst->Knowl.Lat.StWhlAngleAccMax > 0) {
            const double r = ZORDrv_Filt2(&inst->Filt.StAcc,
                                          std::fabs(inst->Dr.StWhlAngAcc) / inst->Knowl.Lat.StWhlAngleAccMax, 1, 0.5, dt);
            // Steering acceleration up to a quarter of its maximum has no influence. Above that it
            // caps the factor, for example r = 0.4 limits it to 0.6.
            if (r > 0.25)
                q = std::min(q, std::max(0.1, 1.0 - r));
        }
        /* A preview deviation beyond the tolerated one makes the prognosis shorter. */
        const double over = inst->LatDevPrevAbsF - inst->Lat.DevMax;
        if (inst->DrvDir > 0 && over >= 0)
            q = std::min(q, std::max(0.1, 1.0 - over));
        if (inst->LatPassive)
            q = 0;
        /* Compared with the factor of the previous accepted step, so a repeated call agrees. */
        const tZORDrvFilt2& f = inst->Filt.YawPro;
        // A falling factor is filtered with constants ten times smaller than a rising one, so the
        // prognosis shortens quickly when contact is disturbed and recovers slowly.
        const bool falling = q < 2.0 * f.s1 - f.s2;
        inst->YawProFac = ZORDrv_Filt2(&inst->Filt.YawPro, q, falling ? 0.1 : 1, falling ? 0.05 : 0.5, dt);
        inst->tYawProEff = 5.0 * inst->tYawProW * inst->YawProFac;
        // Below a factor of 0.2 the low-speed share shrinks as well: 0.1 halves M. From 15 m/s on
        // M is 0, so the contact factor no longer acts on PreDynGain.
        if (5.0 * inst->YawProFac <= 1.0)
            M *= 5.0 * inst->YawProFac;
    }
    // A ReactFac of 1 leaves the gain alone, and a departure to either side reduces it by half the
    // difference, so 0.6 gives a factor of 0.8.
    inst->PreDynGain = inst->tPreDynW * (M + L) * (1 - 0.5 * std::fabs(1 - inst->ReactFac));
    inst->YawRatePred = inst->tYawProEff * yawAccF + inst->YawRate;
    // Accelerations that follow from turning at the predicted yaw rate. At 20 m/s and 0.3 rad/s
    // the lateral one is 6 m/s2. Both need the course-frame speeds that ZORDrv_StatePrep has set
    // before.
    inst->axVehicle = -inst->YawRatePred * inst->vy_l;
    inst->ayVehicle = inst->YawRatePred * inst->vx_l;
}

/* Wheel lift: all four wheels, or with learned knowledge in use the driven pair that the
 * learning found (PT_Kind 0 front-driven, 1 rear-driven; all-wheel drive keeps all four). */
static void liftOff(tZORDrvInst* inst)
{
    const double* Fz = inst->Fz;
    const bool front = Fz[0] < 10 && Fz[1] < 10;
    const bool rear = Fz[2] < 10 && Fz[3] < 10;
    bool lifted = front && rear;
    if (inst->Learn.Remember && !lifted)
        lifted = (inst->Learn.PT_Kind == 0 && front) || (inst->Learn.PT_Kind == 1 && rear);
    // The flag is 0 on the ground, -1 just lifted, 1 lifted for more than 0.01 s and 2 for the
    // time after landing. With last contact at 3.000 s, a lift reads -1 at 3.005 s and 1 at 3.011
    // s; landing at 3.300 s gives 2 until more than 0.5 s have passed. A hop that ends while the
    // flag is -1 goes straight back to 0.
    int& st = inst->WheelStateFlag;
    if (lifted) {
        st = inst->Time - inst->tWheelContact > 0.01 ? 1 : -1;
    } else if (st == 1) {
        st = 2;
        inst->tWheelContact = inst->Time;
    } else if (st == 2) {
        if (inst->Time - inst->tWheelContact > 0.5)
            st = 0;
    } else {
        st = 0;
        // While the wheels stay on the ground this time moves along, so that a lift is measured
        // from the last contact. In state 2 it stands still and holds the landing time.
        inst->tWheelContact = inst->Time;
    }
}

/* The gain of the front-load residual grows with the learned preview time: a driver who looks far
 * ahead feels the road's unevenness through the front axle more. */
static double frontLoadGain(double tPreview)
{
    // Both limits join the linear part without a jump: 50 * 0.025 = 1.25 and 50 * 4 = 200.
    if (tPreview < 0.025)
        return 1.25;
    if (tPreview > 4)
        return 200;
    return 50 * tPreview;
}

/* Fast changes of the front-axle load relative to its slow average (an uneven road). */
static void frontLoadFluctuation(tZORDrvInst* inst)
{
    const double dt = inst->dt;
    const double sum = inst->Fz[0] + inst->Fz[1];
    /* Both averages restart with the current load at the start, and also when the first active
     * step comes later (the slow average would otherwise rise from 0 for tens of seconds). */
    if (inst->Time < 0.1 || !(inst->Filt.FzFront.s1 > 0)) {
        ZORDrv_Filt2Set(&inst->Filt.FzFront, sum);
        // Starts the fast filter at the ratio the lines below will compute, including their 100 N
        // floor, so the first residual is 0.
        ZORDrv_Filt2Set(&inst->Filt.FzFrontFast, sum > 100.0 ? 1.0 : sum / 100.0);
    }
    const double avg = std::max(100.0, ZORDrv_Filt2(&inst->Filt.FzFront, sum, 10, 5, dt));
    const double ratio = sum / avg;
    const double residual = ratio - ZORDrv_Filt2(&inst->Filt.FzFrontFast, ratio, 0.0025, 0.00125, dt);
    // With a preview time of 1 s the gain is 50, so a residual of 0.01 gives 0.5. Larger products
    // are cut at 1 before squaring.
    const double e = std::min(1.0, std::fabs(residual * frontLoadGain(inst->Knowl.Lat.tPreview)));
    double var;
    // The variance builds up only when driving forwards with a fluctuation above the value of the
    // last accepted step. Otherwise it decays towards 0 with constants five times larger. The
    // limit of 0.1 applies to the result, not to the filter state.
    if (inst->DrvDir > 0 && e > inst->FrontLoadKeep)
        var = ZORDrv_Filt2(&inst->Filt.FrontVar, e * e, 1, 0.5, dt);
    else
        var = ZORDrv_Filt2(&inst->Filt.FrontVar, 0, 5, 2.5, dt);
    inst->FrontLoadVar = std::min(var, 0.1);
}

/* The speed below which the direction of motion is noise, not motion (m/s). */
constexpr double kStandSpeed = 0.01;

// Turns the copied host data into the state the controllers use. The order matters: direction of
// motion, side slip, course frame, speeds and accelerations in that frame, slope correction, jerk
// limits and filters. The helpers called at the end read these results.
void ZORDrv_StatePrep(tZORDrvInst* inst)
{
    const double dt = inst->dt;
    double vx = inst->vxG, vy = inst->vyG;
    const double chi = detmath::atan2(vy, vx);
    double sc, cc;
    detmath::sincos(chi, &sc, &cc);
    // Speed along the motion angle, hence not negative. Pure sideways motion with a cosine of
    // exactly 0 uses the sine; at rest atan2 gives 0 and the result is 0.
    double v = cc != 0.0 ? vx / cc : vy / sc;
    if (!std::isfinite(v))
        v = 0;

    if (inst->OperatingMode == 501 && inst->Time > 0 && dt != 0) {
        // In mode 501 the host's accelerations are replaced by differences from the values
        // longitudinalHalf stored. A speed change of 0.005 m/s in 0.001 s gives 5 m/s2.
        inst->axG = (vx - inst->vxOld) * inst->dtInv;
        inst->ayG = (vy - inst->vyOld) * inst->dtInv;
        inst->YawAcc = (inst->YawRate - inst->YawRateOld) * inst->dtInv;
    } else if (inst->OperatingMode == 502) {
        inst->axG = std::clamp(inst->axG, -40.0, 40.0);
        inst->ayG = std::clamp(inst->ayG, -40.0, 40.0);
        inst->YawAcc = std::clamp(inst->YawAcc, -10.0, 10.0);
    }

    const double psi = inst->Heading;
    double sp, cp;
    detmath::sincos(psi, &sp, &cp);
    // Cosine of the angle between heading and motion: near 1 when driving forwards, near -1 when
    // driving backwards.
    const double arg = cp * cc + sp * sc;
    /* A standing car's velocity is numerical noise of a few micrometres a second, and its angle
     * to the heading flips the direction of travel from step to step: a car standing on a lap's
     * begin changed laps backwards and forwards (laps of 0.01 s). Below kStandSpeed the car keeps
     * the direction it last moved in, forwards before it first moves. */
    if (v >= kStandSpeed)
        inst->MoveDir = ZORDrv_MoveDirOf(arg);
    else if (inst->MoveDir == 0)
        inst->MoveDir = 1;

    const double u = cp * vx + sp * vy;
    const double w = cp * vy - sp * vx;
    const double betaPrev = inst->SideSlip;
    // The forward speed is held at 1 m/s or more, so creeping or reversing gives no large angles.
    // With u = 0.05 and w = 0.1 the result before filtering is about 0.1 rad instead of 1.1.
    inst->SideSlip = ZORDrv_Filt2(&inst->Filt.Beta, detmath::atan2(w, std::max(1.0, u)), 0.05, 0.025, dt);
    inst->SideSlipRate = (inst->SideSlip - betaPrev) * inst->dtInv;

    /* Course frame: below 2.5 km/h it turns from the heading towards the motion. */
    double frame = chi;
    if (v < 0.6944444) {
        const double h = psi + (inst->MoveDir < 0 ? kPi : 0.0);
        // The remainder takes the shorter way round, so the frame does not swing through a full
        // turn when the two angles lie on either side of pi. At half the limit speed and d = 0.4
        // the frame lies 0.2 from h.
        double d = std::remainder(chi - h, 2 * kPi);
        frame = h + d * std::max(0.0, v) / 0.6944444;
        // At low speed a change of drive mode sets the direction before the car moves: modes 3 and
        // 5 mean backwards, mode 2 keeps the present direction. Above the limit the measured
        // motion decides.
        if (inst->ReCon.DriveMode != inst->ReCon.DriveModeOld && inst->ReCon.DriveMode != 2)
            inst->DrvDir = inst->ReCon.DriveMode == 3 || inst->ReCon.DriveMode == 5 ? -1 : 1;
    } else {
        inst->DrvDir = inst->MoveDir;
    }
    if (inst->DrvDir == 0)
        inst->DrvDir = 1;
    // Yaw is the angle of the course frame from here on; the body's own angle stays in Heading.
    inst->Yaw = frame;
    detmath::sincos(frame, &inst->sinYaw, &inst->cosYaw);
    inst->vAbs = std::fabs(v);
    inst->vx_l = inst->cosYaw * vx + inst->sinYaw * vy;
    inst->vy_l = inst->cosYaw * vy - inst->sinYaw * vx;
    double ax = inst->cosYaw * inst->axG + inst->sinYaw * inst->ayG;
    double ay = inst->cosYaw * inst->ayG - inst->sinYaw * inst->axG;

    const double vz = ZORDrv_Filt2(&inst->Filt.Vz, inst->vzG, 0.5, 0.25, dt);
    inst->VertSpeedDev = ZORDrv_Filt2(&inst->Filt.VzDev, std::fabs(inst->vzG - vz), 2, 1, dt);
    // With at least three height points the gradient comes from the road at sRoad. Otherwise it is
    // climb speed over forward speed, and 0 below 1 m/s, where the quotient would be mostly noise.
    if (inst->SDC.ZPos.n >= 3) {
        double dzds = 0;
        ZORDrv_GetDev1of3Points(inst->SDC.ZPos.s, inst->SDC.ZPos.v, inst->SDC.ZPos.n, &inst->ZHint, inst->sRoad, &dzds);
        inst->Gradient = dzds;
    } else {
        inst->Gradient = std::fabs(inst->vx_l) >= 1.0 ? vz / inst->vx_l : 0.0;
    }
    // Converts horizontal values to values along the slope. A gradient of 0.1 gives a factor of
    // about 1.005, so 20 m/s becomes 20.1. The lateral components are not scaled.
    const double slope = std::sqrt(1.0 + inst->Gradient * inst->Gradient);
    inst->vAbs *= slope;
    inst->vx_l *= slope;
    ax *= slope;

    double psiAcc = inst->YawAcc;
    if (inst->vAbs > 0.2777778) {
        const auto& KV = inst->Knowl.Vehicle;
        auto limit = [&](double val, double old, double lim, double* jerk) {
            *jerk = (val - old) * inst->dtInv;
            // Only a growing magnitude is limited; a fall passes at once, and a limit of 0
            // switches the check off. From 2 to 5 with a limit of 100 and dt = 0.001 the result is
            // 2.1, while the stored jerk stays at the unlimited 3000.
            if (lim > 0 && std::fabs(*jerk) > lim && std::fabs(val) > std::fabs(old))
                val = old + std::copysign(lim * dt, val - old);
            return val;
        };
        ax = limit(ax, inst->ax_lOld, KV.xJerkMax, &inst->axJerk);
        ay = limit(ay, inst->ay_lOld, KV.yJerkMax, &inst->ayJerk);
        psiAcc = limit(psiAcc, inst->YawAccOld, KV.psiJerkMax, &inst->psiJerk);
    } else {
        inst->axJerk = inst->ayJerk = inst->psiJerk = 0;
    }
    const double T = inst->Knowl.Vehicle.t_TPacc;
    auto two = [&](tZORDrvFilt2* a, tZORDrvFilt2* b, double x) {
        const double y1 = ZORDrv_Filt2(a, x, T, T / 2, dt);
        // The added dt keeps the second stage's constants above zero even when t_TPacc is 0.
        return ZORDrv_Filt2(b, y1, T / 2 + dt, T / 4 + dt, dt);
    };
    inst->ax_l = two(&inst->Filt.ax, &inst->Filt.ax2, ax);
    inst->ay_l = two(&inst->Filt.ay, &inst->Filt.ay2, ay);
    const double yawAccF = two(&inst->Filt.psiAcc, &inst->Filt.psiAcc2, psiAcc);
    inst->aAbs = std::hypot(inst->ax_l, inst->ay_l);

    previewGain(inst, yawAccF);

    // Mean front slip angle weighted by wheel load. The 10 N floor keeps the divisor positive with
    // both wheels in the air. Loads of 3000 and 1000 N with 0.04 and 0.08 rad give 0.05, which is
    // halved at 5 m/s.
    const double w0 = std::max(10.0, inst->Fz[0]), w1 = std::max(10.0, inst->Fz[1]);
    inst->SideSlipFront = (inst->SlipAngWhl[0] * w0 + inst->SlipAngWhl[1] * w1) / (w0 + w1)
                          * std::clamp(inst->vAbs / 10.0, 0.2, 1.0);
    // A missing reference of 0 leaves the last valid one in use.
    if (inst->Dr.EngineRef > 1e-6)
        inst->EngineRef = inst->Dr.EngineRef;

    liftOff(inst);
    frontLoadFluctuation(inst);
}

/* Selector and gear by gearbox kind. */
static void selectorOut(tZORDrvInst* inst)
{
    tZORDrvDr& D = inst->Dr;
    const int mode = inst->ReCon.DriveMode;
    // Mode 2 has no direction of its own and follows the current driving direction.
    const bool back = mode == 3 || mode == 5 || (mode == 2 && inst->DrvDir < 0);
    int sel;
    switch (inst->GBKind) {
    case 1:
        sel = 0;
        // Outside a shift request the engaged gear is sent back as the command, so the output asks
        // for no change.
        if (!D.ShiftRequest)
            D.GearNoOut = D.GearNoTrgOut = D.GearFb;
        break;
    case 0:
    case 3:
        sel = back ? -1 : 1;
        D.GearNoOut = D.GearNoTrgOut = 0;
        break;
    case 2:
        if (ZORDrv_Learning(inst)) {
            sel = 1;
        } else if (back) {
            sel = -1;
        } else {
            sel = 1;
            D.GearNoOut = D.GearNoTrgOut = D.ShiftRequest ? 2 : D.GearFb;
        }
        break;
    default: sel = -9; break;
    }
    // For kind 3 leaving selector -9 or 0 is delayed: the present position is repeated while
    // SelState is 1, and the new one goes out once the state has reached 2. This function starts
    // the wait and stamps its time, but does not itself advance 1 to 2.
    if (inst->GearLogicCnt > 0 && !ZORDrv_Learning(inst) && inst->GBKind == 3 && (D.Selector == -9 || D.Selector == 0)
        && (sel == -1 || sel == 1)) {
        switch (inst->SelState) {
        case 0: inst->SelState = 1; inst->tSel = inst->Time; sel = D.Selector; break;
        case 1: sel = D.Selector; break;
        case 2: inst->SelState = 3; inst->tSel = inst->Time; break;
        default: break;
        }
        if (inst->Long.passive && inst->SelState == 0)
            inst->SelState = 1;
    } else if (inst->SelState == 1 || inst->SelState == 5) {
        inst->SelState = 0;
    }
    D.SelectorCtrl = sel;
}

// Publishes the state in the host's units. The pedals must already be mapped by
// ZORDrv_PedalFromInternal, since only the maxima are applied here.
void ZORDrv_OutputCopy(tZORDrvInst* inst)
{
    tZORDrvDr& D = inst->Dr;
    const auto& K = inst->Knowl.Long;
    // Lesser indices stay internal: 200 is reported as 0, while 102 and values from 300 on reach
    // the host.
    D.ErrInd = inst->ErrState >= 300 || inst->ErrState == 102 ? inst->ErrState : 0;
    D.SteerAng = inst->Steer.Ang;
    D.SteerAngVel = inst->Steer.AngVel;
    D.SteerAngAcc = inst->Steer.AngAcc;
    D.SteerTrq = inst->Steer.Trq;
    D.Gas = inst->Gas * K.AccPosMax;
    D.Brake = inst->Brake * K.BrakePedalFMax;
    D.BrakeLever = inst->BrakeLever * K.BrakeLeverFMax;
    D.LongValue = inst->LongValue;
    D.Clutch = inst->Clutch;
    D.GearNoOut = inst->GearNo;
    D.GearNoTrgOut = inst->GearNoTrg;
    // Has to follow the gear assignments, because depending on the gearbox kind it replaces both
    // gear outputs.
    selectorOut(inst);
    D.BrakePark = inst->BrakePark;
    D.LearnPhase = inst->LearnBlk.Phase;
    D.sRoad[0] = D.sRoad[1] = inst->sRoad;
    D.RiderRollAng = inst->Rider.RollAng;
    D.RiderRollVel = inst->Rider.RollVel;
    D.CourseValue = inst->CourseValue;
    for (int i = 0; i < 4; ++i)
        D.CtrlVal[i] = inst->CtrlOut[i];
    inst->Vals[16] = inst->Steer.Trq;
}

// Running totals over the evaluated calls, condensed into one number for comparing runs. Signed
// quantities such as steering and accelerations enter as magnitudes, so that left and right do not
// cancel out.
static void sumCheck(tZORDrvInst* inst)
{
    auto& S = inst->Sum;
    S.Dt += inst->dt;
    S.GearNo += inst->GearNo;
    S.StWhlAngle += std::fabs(inst->Steer.Ang);
    S.StWhlTorque += std::fabs(inst->Steer.Trq);
    S.RiderRoll += std::fabs(inst->Rider.RollAng);
    S.vact += std::fabs(inst->vAbs);
    S.ax_l += std::fabs(inst->ax_l);
    S.ay_l += std::fabs(inst->ay_l);
    S.LatDev += std::fabs(inst->Vals[1]);
    S.DevVel += std::fabs(inst->Vals[2]);
    S.Gas += inst->Gas;
    S.Clutch += inst->Clutch;
    S.Brake += inst->Brake;
    S.BrakeLever += inst->BrakeLever;
    S.Lateral = S.StWhlAngle + S.StWhlTorque + S.RiderRoll;
    S.Longitudinal = S.Gas + S.Clutch + S.Brake + S.BrakeLever + S.GearNo / 10;
    S.All = S.Longitudinal + S.Lateral + S.Dt + S.vact + S.ax_l + S.ay_l + S.LatDev + S.DevVel;
    inst->Dr.SumCheck = S.All;
}

// Compares with the block of the last evaluated call. The check grows with CheckIFData: motion,
// engine, gear and slips first, from 2 on also the time, from 3 on also the step and passive
// flags.
static bool inputUnchanged(const tZORDrvInst* inst)
{
    const tZORDrvDr& a = inst->Dr;
    const tZORDrvDr& b = inst->In;
    if (!inst->InValid)
        return false;
    const double va[] = {a.x, a.y, a.vx, a.vy, a.vz, a.ax, a.ay, a.Yaw, a.YawRate, a.YawAcc, a.StWhlAng,
                         a.StWhlAngVel, a.StWhlAngAcc, a.StWhlTrq, a.nEngine, a.GearNo, a.GearFb};
    const double vb[] = {b.x, b.y, b.vx, b.vy, b.vz, b.ax, b.ay, b.Yaw, b.YawRate, b.YawAcc, b.StWhlAng,
                         b.StWhlAngVel, b.StWhlAngAcc, b.StWhlTrq, b.nEngine, b.GearNo, b.GearFb};
    // A comparison of bytes, not of values: a NaN with the same bits counts as unchanged, while
    // 0.0 and -0.0 count as different.
    if (std::memcmp(va, vb, sizeof va) != 0 || std::memcmp(a.Slip, b.Slip, sizeof a.Slip) != 0
        || std::memcmp(a.SideSlip, b.SideSlip, sizeof a.SideSlip) != 0)
        return false;
    if (inst->CheckIFData >= 2 && a.Time != inst->Time)
        return false;
    if (inst->CheckIFData >= 3
        && (a.AccStep != b.AccStep || a.WaitFlag != b.WaitFlag || a.LongPassive != b.LongPassive
            || a.LatPassive != b.LatPassive))
        return false;
    return true;
}

/* Returns 1 when the call ends after the output copy (unchanged input). */
static int lateralHalf(tZORDrvInst* inst)
{
    // Leaves before In is renewed, so the reference remains the last call that was really
    // evaluated.
    if (inst->CheckIFData != 0 && inputUnchanged(inst)) {
        ZORDrv_OutputCopy(inst);
        return 1;
    }
    /* Only the check of unchanged inputs compares the whole block; the controllers read the
     * slips of the last evaluated call. */
    if (inst->CheckIFData != 0) {
        inst->In = inst->Dr;
        inst->InValid = 1;
    } else {
        /* a fixed-size copy; GCC makes std::copy here a call of memcpy */
        static_assert(sizeof inst->In.Slip == sizeof inst->Dr.Slip);
        std::memcpy(inst->In.Slip, inst->Dr.Slip, sizeof inst->In.Slip);
        inst->InValid = 0;
    }
    ZORDrv_SteerFeedback(inst);
    ZORDrv_InputCopy(inst);
    if (!inst->OffsFiltOn && inst->Time > 0) {
        inst->OffsFiltOn = 1;
        ZORDrv_Filt2Set(&inst->Filt.Offs, 0);
        ZORDrv_Filt2Set(&inst->Filt.Offs2, 0);
    }

    // Decides whether this call opens a step or repeats one. With 1 the host's flag decides, with
    // -1 each call is new, and otherwise time must have run more than 0.01 s past TimeAccPrev.
    if (inst->AccTStep == 1)
        inst->NewTimeStep = inst->Dr.AccStep != 0;
    else if (inst->AccTStep == -1)
        inst->NewTimeStep = 1;
    else
        inst->NewTimeStep = inst->Time > inst->TimeAccPrev + 0.01;
    if (inst->NewTimeStep) {
        inst->SkipStepCopy = inst->AccTStep == -1 || (inst->AccTStep == 1 && inst->HostStepsAccepted != 0);
    } else if (inst->SkipStepCopy) {
        /* the host promised accepted steps only: this repeat finds no copy to start from */
        ZORDrv_Log(400, "Repeated time step at time = %f, but the host announced accepted steps only.", inst->Time);
        ZORDrv_Log(10, "Function: ZORDrv_Eval");
        ZORDrv_ErrRaise(inst, 400);
    }

    double dt;
    if (inst->NewTimeStep) {
        // The commit has to come before the sensor, state and controller calls below, which filter
        // from the accepted state and read the new orders.
        ZORDrv_AcceptStep(inst);
        if (!(inst->Time > inst->TimeAcc)) {
            ZORDrv_Log(300, "Problems with Accepted Time Step: actual time = accepted time = %f!!!", inst->Time);
            ZORDrv_Log(10, "Function: ZORDrv_Eval");
            ZORDrv_ErrRaise(inst, 300);
            dt = inst->Time - inst->TimeAccPrev;
        } else {
            // The last call's time becomes the start of the new step. After a call at 1.000 s, a
            // new step at 1.001 s gets dt = 0.001, and a repeat at 1.001 s gets the same, because
            // TimeAccPrev stays at 1.000.
            inst->TimeAccPrev = inst->TimeAcc;
            dt = inst->Time - inst->TimeAccPrev;
        }
    } else {
        dt = inst->Time - inst->TimeAccPrev;
    }
    inst->TimeAcc = inst->Time;

    if (dt <= 0) {
        ZORDrv_Log(200, "Problems with Accepted Time Step at time = %f: dt = %f ", inst->Time, dt);
        ZORDrv_Log(10, "Function: ZORDrv_Eval");
        ZORDrv_ErrRaise(inst, 200);
        // dt and its inverse are replaced as a pair, so the rest of the call can still divide.
        // Index 200 lies below the stopping limit, whereas the 300 raised for an oversized step
        // lies on it.
        inst->dt = 1e-6;
        inst->dtInv = 1000000;
    } else if (dt > 0.02) {
        ZORDrv_Log(300, "Time stepsize too big at time = %f: dt = %f (> 0.02s)", inst->Time, dt);
        ZORDrv_Log(10, "Function: ZORDrv_Eval");
        ZORDrv_ErrRaise(inst, 300);
        inst->dt = 0.02;
        inst->dtInv = 50;
    } else {
        inst->dt = dt;
        inst->dtInv = 1.0 / dt;
    }
    inst->tCtrl[0] += inst->dt;
    inst->tCtrl[1] += inst->dt;

    const bool learning = ZORDrv_Learning(inst);
    if (!learning)
        ZORDrv_TrfSensor_Get(inst);
    ZORDrv_StatePrep(inst);
    if (!learning)
        ZORDrv_LatDynCoCo(inst);
    else
        ZORDrv_LearnProcLat(inst);

    if (inst->NewTimeStep) {
        if (inst->Time < 0.01 || inst->ReCon.DriveMode != inst->ReCon.DriveModeOld)
            inst->vFolModeChange = inst->vx_l;
        // Updated last, since ZORDrv_StatePrep detects a change of mode by comparing with the old
        // one.
        inst->ReCon.DriveModeOld = inst->ReCon.DriveMode;
    }
    return 0;
}

/* The host's additional-order switch hands the lateral and longitudinal orders to the user
 * functions (order id 10) and back; the orders it replaced are kept to be restored. */
static void additionalOrder(tZORDrvInst* inst)
{
    auto& sw = inst->OrderSwap;
    // Acts on the change only. Without the Active test a second call would save the already
    // swapped order 10 as the one to restore.
    if (inst->Dr.AddDrivOrder == 1 && !sw.Active) {
        sw.LatKind = sw.LongKind = -1;   /* -1: that half was not swapped */
        if (inst->Order.lad_ID == 10) {
            sw.LatKind = inst->LatOrderKind;
            inst->LatOrderKind = inst->Order.lad_ID;
        }
        if (inst->Order.lod_ID == 10) {
            sw.LongKind = inst->LongOrderKind;
            inst->LongOrderKind = inst->Order.lod_ID;
        }
        sw.Active = 1;
    } else if (inst->Dr.AddDrivOrder == 0 && sw.Active) {
        if (sw.LatKind != -1)
            inst->LatOrderKind = sw.LatKind;
        if (sw.LongKind != -1)
            inst->LongOrderKind = sw.LongKind;
        sw.Active = 0;
    }
}

// Pedal feedback, controller and mapping back to the host's scale, in this order. When the
// controller is not active or not requested, the host's pedals pass through both mappings and come
// out as they went in.
static void longitudinalHalf(tZORDrvInst* inst)
{
    ZORDrv_PedalFeedback(inst);
    if (inst->Long.Active && inst->Dr.LongRequest != 0) {
        if (!ZORDrv_Learning(inst))
            ZORDrv_LongDynCoCo(inst);
        else if (inst->DecShiftOn)
            ZORDrv_LearnProcLod_DecSHift(inst);
        else
            ZORDrv_LearnProcLod_NoDShift(inst);
    }
    const auto& K = inst->Knowl.Long;
    inst->Gas = ZORDrv_PedalFromInternal(inst->Gas, inst->ThrottlePfPInt, K.ThrottlePfP);
    inst->Brake = ZORDrv_PedalFromInternal(inst->Brake, inst->BrakePfPInt, K.BrakePfP);
    // The starting point of the fade after a stop. The pedals are stored after the mapping, in the
    // form ZORDrv_OutputCopy expects.
    auto& H = inst->Held;
    H.StAng = inst->Steer.Ang;
    H.StTrq = inst->Steer.Trq;
    H.RollAng = inst->Rider.RollAng;
    H.RollVel = inst->Rider.RollVel;
    H.Gas = inst->Gas;
    H.Brake = inst->Brake;
    H.BrakeLever = inst->BrakeLever;
    H.Time = inst->Time;
    // References for the next step's differences and jerk limits. They must be stored after
    // ZORDrv_StatePrep has used the old ones.
    if (inst->NewTimeStep) {
        inst->ax_lOld = inst->ax_l;
        inst->ay_lOld = inst->ay_l;
        inst->YawAccOld = inst->YawAcc;
        inst->vxOld = inst->vxG;
        inst->vyOld = inst->vyG;
        inst->YawRateOld = inst->YawRate;
        /* the race driver's sample and LearnAero timers */
        inst->Lod.tLearnSample += inst->dt;
        inst->Lod.tLearnAero = inst->Lod.tLearnAeroC = inst->Lod.tLearnAeroC + inst->dt;
    }
    additionalOrder(inst);
}

// Returns 0 while the driver is working or inactive, 400 for a null instance and the stopping
// index from the stop on.
int ZORDrv_Eval(tZORDrvInst* inst)
{
    if (inst == nullptr) {
        ZORDrv_Log(400, "No drv struct available.");
        ZORDrv_Log(10, "Function: ZORDrv_Eval");
        return 400;
    }
    // The index is collected anew in each call until the driver has stopped; after that it is
    // kept.
    if (!inst->Stopped)
        inst->ErrState = 0;
    if (!inst->ModeMsgDone) {
        ZORDrv_Log(100, "  MultiStep mode = %d  MultiThread mode = %d", inst->MultiStep, ZORDrv_Thread_Multi);
        inst->ModeMsgDone = 1;
    }
    if (inst->Dr.Time < inst->tStartActivity) {
        // Keeps the step clock 1 ms behind while waiting, so the first active step has a positive
        // dt. A last inactive call at 0.999 s followed by one at 1.000 s gives 0.002 s.
        inst->TimeAcc = inst->TimeAccPrev = inst->Dr.Time - 0.001;
        inst->tLearnStart = inst->Dr.Time;
        ZORDrv_OutputCopy(inst);
        return 0;
    }
    if (inst->Stopped) {
        const double t = inst->Dr.Time - inst->tStop;
        const auto& H = inst->Held;
        // Half a cosine wave: 1 at the stop, 0.5 after 1 s and 0 from 2 s on. It scales the
        // steering angle, pedals and brake lever, while steering torque and rider roll are held at
        // their last values.
        const double k = t >= 2.0 ? 0.0 : (1.0 + detmath::cos(kPi * t / 2.0)) / 2.0;
        inst->Steer.Ang = H.StAng * k;
        inst->Gas = H.Gas * k;
        inst->Brake = H.Brake * k;
        inst->BrakeLever = H.BrakeLever * k;
        inst->Steer.AngVel = inst->Steer.AngAcc = 0;
        inst->Steer.Trq = H.StTrq;
        inst->Rider.RollAng = H.RollAng;
        inst->Rider.RollVel = H.RollVel;
        ZORDrv_OutputCopy(inst);
        return inst->StopErr;
    }

    const int ms = inst->MultiStep;
    // In mode 2 the host calls twice per step, part 0 before part 1, because the longitudinal half
    // uses the NewTimeStep and state set by the lateral one. In mode 1 one call does both.
    const bool lat = ms == 1 || (ms == 2 && inst->Dr.StepPart == 0);
    const bool lon = ms == 1 || (ms == 2 && inst->Dr.StepPart == 1);
    // Unchanged input also skips the longitudinal half, the sums and the stop check.
    if (lat && lateralHalf(inst))
        return 0;
    if (lon)
        longitudinalHalf(inst);
    ZORDrv_OutputCopy(inst);
    if (inst->OperatingMode == 6666)
        sumCheck(inst);

    const int err = inst->ErrState;
    // Tested first because 328 is above 300 and would otherwise be reported as a problem.
    if (err == 328) {
        ZORDrv_Log(100, "Learning procedure successful finished (time = %f).", inst->Time);
        ZORDrv_Log(10, "Function: ZORDrv_Eval");
        inst->Stopped = 1;
        inst->StopErr = 328;
        inst->tStop = inst->Time;
        return 328;
    }
    if (err < 300 && err != 102)
        return 0;
    ZORDrv_Log(200, "Problems for driver: I'm stopping my activities (time = %f, ErrInd = %d).", inst->Time, err);
    ZORDrv_Log(10, "Function: ZORDrv_Eval");
    // Of the values that get here only 102 is below 300. The return value and StopErr become 200,
    // while the outputs copied above already carry 102 for this call.
    if (inst->ErrState < 300)
        inst->ErrState = 200;
    inst->Stopped = 1;
    inst->StopErr = inst->ErrState;
    inst->tStop = inst->Time;
    return inst->ErrState;
}
