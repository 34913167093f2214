/* The lateral controller: initialisation, restart, course correlation and the per-cycle step up to
 * the lateral-acceleration error, with the preview, off-course, trailer and lap handling. The
 * steering law after the error (gain, reaction, sideslip limit, actuator, torque, rider) is in
 * ZORDrvLatSteer.cpp. */
#include "driver/lateral/ZORDrvLad.h"
#include "driver/lateral/ladInt.h"

#include "driver/course/ZORDrvSDC.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvThread.h"

#include <algorithm>
#include <cmath>

namespace {

// Degrees per radian. It only scales values for the log lines; the limits themselves are compared
// and stored in radians.
constexpr double kDeg = 57.29577951;
// A knowledge value at or below this counts as not given. The mark lies far below zero because
// real values may be negative, such as the -0.1 s default of tYawPro for vehicle class 2.
constexpr double kUnset = -9990;

// Decides between the two sources of demand in ZORDrv_LatDynCoCo: modes 0 and 2 follow a course,
// any other mode takes the lateral acceleration ramp and makes no course look-ups there.
bool courseMode(const tZORDrvInst* inst)
{
    return inst->Lad.ControlMode == 0 || inst->Lad.ControlMode == 2;
}

// Replaces only the values that are still unset, so given or learned values survive a further
// initialisation. Class 2 has its own set of defaults.
void fillKnowledge(tZORDrvInst* inst)
{
    auto& k = inst->Knowl.Lat;
    const bool mc = inst->VehicleClass == 2;
    auto fill = [](double& v, double d) {
        if (v <= kUnset)
            v = d;
    };
    fill(k.tPreview, mc ? 1.0 : 1.2);
    fill(k.tYawPro, mc ? -0.1 : 0.02);
    fill(k.tPreDyn, mc ? 0.1 : 0.04);
    fill(k.StWhlTorqueAmplify, mc ? 2.5 : 1.0);
    fill(k.StWhlTorqueAmplifyC, mc ? 2.5 : 1.0);
    fill(k.StWhlTorqueAmplifyV, 1.0);
    /* Not in the list of filled values, but read by the rider model: unset counts as 1. */
    fill(k.RiderRollAmplify, 1.0);
}

/* A correction of basic learning: one warning, the two detail lines and the function line. */
void correction(tZORDrvInst* inst, double& v, double nv, double unit, const char* msg, const char* oldFmt,
                const char* newFmt, bool printNew)
{
    // The headline and the old value are logged before v is overwritten at the end, because v
    // refers to the stored parameter itself.
    ZORDrv_Log(200, "%s", msg);
    ZORDrv_Log(10, oldFmt, v * unit);
    // Without printNew the text for the new value is already complete and contains no conversion,
    // so it is printed as plain text instead of being used as a format.
    if (printNew)
        ZORDrv_Log(10, newFmt, nv * unit);
    else
        ZORDrv_Log(10, "%s", newFmt);
    ZORDrv_Log(10, "Function: ZORDrv_LatDynInit");
    ZORDrv_ErrRaise(inst, 200);
    v = nv;
}

// Learning needs a driver without tolerance, delay or dwell and with wide steering limits. Each
// parameter is checked on its own, so each one that has to change gives its own warning, and a
// second run finds nothing left to correct.
void basicLearning(tZORDrvInst* inst)
{
    auto& lat = inst->Lat;
    auto& k = inst->Knowl.Lat;
    if (lat.DevMax != 0)
        correction(inst, lat.DevMax, 0, 1,
                   "Correction of tolerated speed deviation (lateral controller): For basic learning tolerated speed "
                   "deviation is set to zero",
                   "  Old tolerated speed deviation = %.3f m", "  New tolerated speed deviation = 0.0 m", false);
    if (lat.tReact != 0)
        correction(inst, lat.tReact, 0, 1,
                   "Correction of reaction time (lateral controller): For basic learning reaction time is set to zero",
                   "  Old reaction time = %.3f s", "  New reaction time = 0.0 s", false);
    if (lat.DevProReact != 0)
        correction(inst, lat.DevProReact, 0, 1,
                   "Correction of reaction deviation (lateral controller): For basic learning reaction deviation is "
                   "set to zero",
                   "  Old reaction deviation = %.3f m", "  New reaction deviation = 0.0 m", false);
    if (lat.tDwell != 0)
        correction(inst, lat.tDwell, 0, 1,
                   "Correction of Dwell at steering amplitude (lateral controller): For basic learning Dwell is set to "
                   "zero",
                   "  Old Dwell = %.3f s", "  New Dwell = 0.0 s", false);
    if (lat.tHandOverHand != 0)
        correction(inst, lat.tHandOverHand, 0, 1,
                   "Correction of tHandOverHand at steering amplitude (lateral controller): For basic learning "
                   "tHandOverHand is set to zero",
                   "  Old tHandOverHand = %.3f s", "  New tHandOverHand = 0.0 s", false);
    // The three limits are compared with a value one degree below the new one: 10.978 rad is 629
    // deg, while the new value is 630 deg. A limit that misses the target only by rounding is
    // therefore left alone and gives no warning. Larger limits are kept.
    if (k.StWhlAngleMax < 10.978120668)
        correction(inst, k.StWhlAngleMax, 10.99557396, kDeg,
                   "Correction of max. steering vel. (lateral controller): For basic learning max. steering angle is "
                   "set to 630 deg",
                   "  Old Knowl.LatDyn.StWhlAngleMax = %.3f deg", "  New Knowl.LatDyn.StWhlAngleMax = %.3f deg", true);
    if (k.StWhlAngleVelMax < 8.709192708)
        correction(inst, k.StWhlAngleVelMax, 8.726646, kDeg,
                   "Correction of max. steering vel. (lateral controller): For basic learning max. steering vel. is "
                   "set to 500 deg/s",
                   "  Old Knowl.LatDyn.StWhlAngleVelMax = %.3f deg", "  New Knowl.LatDyn.StWhlAngleVelMax = %.3f deg",
                   true);
    if (k.StWhlAngleAccMax < 52.342422708)
        correction(inst, k.StWhlAngleAccMax, 52.359876, kDeg,
                   "Correction of max. steering acc. (lateral controller): For basic learning max. steering acc. is "
                   "set to 3000 deg/ss",
                   "  Old Knowl.LatDyn.StWhlAngleAccMax = %.3f deg", "  New Knowl.LatDyn.StWhlAngleAccMax = %.3f deg",
                   true);
}

// Sets up one history with a constant start value. A failure is raised as an error, but the start
// carries on with the remaining histories.
void initHist(tZORDrvInst* inst, tZORDrvRBuf* rb, int tag, double t, double v)
{
    const int rv = ZORDrv_RBufInit(rb, tag, t, 0.01, v);
    if (rv != 0)
        ZORDrv_ErrRaise(inst, rv);
}

/* The copy a repeated step starts from: the block without its histories, the parts of the
 * histories a step moves besides appending, and the instance values the step writes. Not made
 * where no step is repeated (SkipStepCopy). */
void saveStep(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    const tZORDrvRBuf* b[7] = {&L.RBufPrevFacDelay, &L.RBufPrevFac, &L.RBufPrevFacMin, &L.RBufSteerDem,
                               &L.RBufSteerInt, &L.RBufMCRoll, &L.RBufMCRollInt};
    // The samples of the histories are not copied. Resetting the offsets, together with the extra
    // state of the minimum history below, takes the place of a full copy.
    for (int i = 0; i < 7; ++i)
        L.BufOffset[i] = b[i]->Offset;
    L.MinHead = L.RBufPrevFacMin.Head;
    L.MinTail = L.RBufPrevFacMin.Tail;
    L.MinPhase = L.RBufPrevFacMin.ExtPhase;
    L.MinCandT = L.RBufPrevFacMin.CandT;
    L.MinCandV = L.RBufPrevFacMin.CandV;
    // The order of this list is the contract with restoreStep, which reads the values back by
    // index. A new entry needs the same position there, and the count must be changed in the array
    // and in the copy.
    const double v[16] = {inst->sRoad, inst->Steer.Ang, inst->Steer.AngVel, inst->Steer.AngAcc, inst->Steer.Trq,
                          inst->Rider.RollAng, inst->Rider.RollVel, inst->Rider.RollAcc, inst->ReactFac,
                          inst->tYawProW, inst->tPreDynW, inst->LatDevPrevAbsF, inst->Knowl.Lat.tPreview,
                          inst->Lod.sClamp, inst->Lod.sPreview, inst->Knowl.Lat.StWhlTorqueAmplify};
    std::copy(v, v + 16, L.InstSave);
    L.InstSaveI[0] = inst->LearnBlk.AdaptEvent;
    // The cast picks only the value part of the block, so the histories stay out of the copy.
    L.Committed = static_cast<const tZORDrvLadVals&>(L);
}

// Undoes what the last evaluation of this step wrote. The saved copy is only read, so a step can
// be repeated several times and starts from the same state each time.
void restoreStep(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    static_cast<tZORDrvLadVals&>(L) = L.Committed;
    tZORDrvRBuf* b[7] = {&L.RBufPrevFacDelay, &L.RBufPrevFac, &L.RBufPrevFacMin, &L.RBufSteerDem,
                         &L.RBufSteerInt, &L.RBufMCRoll, &L.RBufMCRollInt};
    for (int i = 0; i < 7; ++i)
        b[i]->Offset = L.BufOffset[i];
    L.RBufPrevFacMin.Head = L.MinHead;
    L.RBufPrevFacMin.Tail = L.MinTail;
    L.RBufPrevFacMin.ExtPhase = L.MinPhase;
    L.RBufPrevFacMin.CandT = L.MinCandT;
    L.RBufPrevFacMin.CandV = L.MinCandV;
    const double* v = L.InstSave;
    inst->sRoad = v[0];
    inst->Steer.Ang = v[1];
    inst->Steer.AngVel = v[2];
    inst->Steer.AngAcc = v[3];
    inst->Steer.Trq = v[4];
    inst->Rider.RollAng = v[5];
    inst->Rider.RollVel = v[6];
    inst->Rider.RollAcc = v[7];
    inst->ReactFac = v[8];
    inst->tYawProW = v[9];
    inst->tPreDynW = v[10];
    inst->LatDevPrevAbsF = v[11];
    inst->Knowl.Lat.tPreview = v[12];
    inst->Lod.sClamp = v[13];
    inst->Lod.sPreview = v[14];
    inst->Knowl.Lat.StWhlTorqueAmplify = v[15];
    inst->LearnBlk.AdaptEvent = L.InstSaveI[0];
}

/* A: the filtered curvature ahead, which the trailer stabilisation reads. */
void curvAhead(tZORDrvInst* inst)
{
    // This runs before the preview is updated in the same step, so CurvPreview, dsPreview and
    // CurvDDC still hold the results of the last step.
    tZORDrvLad& L = inst->Lad;
    const double dt = inst->dt;
    double c = 0;
    /* Without a course (ramp mode) there is nothing to look at, and the look-ups would report it. */
    if (courseMode(inst))
        c = std::fabs(ZORDrv_SDCGetCurv(inst, &L.HintAhead, inst->sRoad + std::max(L.dsPreview, 5 * inst->vAbs), 0));
    // The larger of the curvature far ahead and that at the preview point. The far point lies at
    // least 5 s of travel ahead, for example 100 m at 20 m/s.
    double cx = std::max(c, std::fabs(L.CurvPreview));
    const double k = std::fabs(L.CurvDDC);
    double T1, T2;
    // CurvMaxFilt works like a peak hold. It follows a rise almost at once, is nearly frozen by
    // the filter times 100 and 50 while the demand grows or has fallen below half the peak, and
    // otherwise moves with times of about a second.
    if (L.CurvMaxFilt < cx) {
        T1 = 0.01;
        T2 = 0.005;
    } else if (L.CurvAheadFilt < c) {
        T1 = 1.0;
        T2 = 0.5;
    } else if (k > L.CurvDDCAbsPrev || k < L.CurvMaxFilt / 2 || std::fabs(L.CurvPreview) < L.CurvMaxFilt / 2) {
        T1 = 100;
        T2 = 50;
    } else {
        T1 = 1.0;
        T2 = 0.5;
    }
    // 6.944 m/s is 25 km/h. Below that the curvature counts in proportion to speed, so 3.47 m/s
    // halves it, and when rolling backwards it counts as zero. The scaling comes after the choice
    // of filter times, which uses the full value.
    const double r = inst->vx_l / 6.944444444444445;
    if (r < 0)
        cx = 0;
    else if (r <= 1)
        cx *= r;
    L.CurvMaxFilt = ladLag2(L.FiltCurvMax, cx, T1, T2, dt);
    L.CurvDDCAbsPrev = k;
    L.CurvAheadFilt = ladLag2(L.FiltCurvAhead, c, 0.5, 0.25, dt);
}

/* C: curvature and its change at the preview distance. */
void curvPreview(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    // The look-ahead uses twice the basic preview time or the current dynamic one, whichever is
    // longer, and is at least 5 m. Class 33 samples 30 m further back.
    const double d = inst->vAbs * std::max(2 * L.tPreview, L.tPreviewDyn);
    const double sc = inst->sRoad + std::max(5.0, d) - (inst->VehicleClass == 33 ? 30 : 0);
    const double at[3] = {sc - 5, sc - 1, sc};
    double k[3];
    ZORDrv_SDCGetCurv3(inst, L.HintPrev, at, k, 0);
    const double c5 = k[0], c1 = k[1], c0 = k[2];
    // Curvature change per metre, taken once as a mean over 5 m and once over the last metre, so
    // that a short sharp change is not averaged away. With 0.005, 0.0085 and 0.010 the results are
    // 0.001 and 0.0015, and 0.0015 is used.
    double m = std::max(std::fabs(c0 - c5) / 5, std::fabs(c0 - c1));
    const double offOld = L.SDCOffsetOld;
    // The old offset is updated even at standstill. Otherwise an offset changed while standing
    // would show up as one large rate in the first moving step.
    L.SDCOffsetOld = inst->SDCOffset;
    // The rate is divided by the speed, so it is formed only above 0.1 m/s; below that, and in
    // reverse, the last rate is kept and not added to the change.
    if (inst->vx_l > 0.1) {
        L.CurvLaneOffsRate = (inst->SDCOffset - offOld) / inst->dt / inst->vx_l;
        m += std::fabs(L.CurvLaneOffsRate);
    }
    L.CurvPreview = c0;
    // Multiplying by speed turns the change per metre into a change per second: 0.0015 per metre
    // at 20 m/s gives 0.03.
    L.CurvChange = m * inst->vAbs;
    if (inst->VehicleClass == 33) {
        // The search hint is copied so that the look-up 45 m further back does not move the hint
        // kept for the preview point.
        int h = L.HintPrev[0];
        L.CurvChange40 = (c0 - ZORDrv_SDCGetCurv(inst, &h, sc - 45, 0)) / 5;
    }
}

/* D: trailer stabilisation. */
void trailerStab(tZORDrvInst* inst)
{
    // TrlStabState is 0 when idle, 1 while active and 2 while fading out. This function only sets
    // 1 and 2; the way back to 0 is in previewTarget, once the added preview time has run down.
    tZORDrvLad& L = inst->Lad;
    int32_t& st = L.TrlStabState;
    const bool fwd = inst->MoveDir == 1;
    // Close to the braking limit, at 90 percent of it, the stabilisation is neither started nor
    // continued.
    const double axLim = 0.9 * std::fabs(inst->Lod.axBraMax);
    const bool calm = inst->FrontLoadVar < 0.01 && fwd && L.CurvMaxFilt < 0.01;
    const bool quiet = L.OffCourseState == 0 && L.SideslipState == 0 && fwd && L.CurvMaxFilt <= 0.01
                       && std::fabs(inst->ax_l) <= axLim;
    // tTrlStab has two meanings. In state 1 it is the end of the active phase, otherwise it holds
    // off a new start. A disturbance sets it 7 s ahead, and since the test below subtracts 2 s, a
    // start is possible about 5 s after the disturbance has ended.
    auto block = [&] {
        if (!quiet)
            L.tTrlStab = inst->TimeAcc + 7;
    };
    if (!calm) {
        if (st == 1)
            st = 2;
        else
            block();
    } else if (L.OffCourseState != 0 || L.SideslipState != 0) {
        if (st == 1)
            st = 2;
        else
            L.tTrlStab = inst->TimeAcc + 7;
    } else if (inst->Time <= L.tTrlStab - 2 || inst->Long.DrivMaxSpeed || inst->Learn.MaxSpeed
               || std::fabs(inst->ax_l) >= axLim) {
        if (st == 1)
            st = 2;
        else
            block();
    } else {
        const auto& S = inst->Steer;
        // A turning point of the steering: its speed changed sign since the last step, with more
        // than 100 deg/s^2 of acceleration and more than 25 deg of angle.
        const bool osc = (S.AngVel < 0) != (L.SteerAngVelOld < 0) && std::fabs(S.AngAcc) > 1.7453292
                         && std::fabs(S.Ang) > 0.4363323;
        // The turning point counts only if the lateral acceleration is still growing and points
        // against the steering angle, meaning that the driver is already countersteering and the
        // vehicle keeps swinging.
        const bool counter = osc && std::fabs(inst->ay_l) > std::fabs(inst->ay_lOld) && std::fabs(inst->ay_l) > 0.5
                             && std::fabs(inst->ayJerk) > 2 && S.Ang * inst->ay_l < 0;
        // A fade-out may be interrupted by a new activation. Once active, the state lasts 2 s and
        // then fades; further turning points do not extend it.
        if ((st == 0 || st == 2) && counter) {
            st = 1;
            L.tTrlStab = inst->TimeAcc + 2;
            ladLog(inst, 100, "Trailer stabilisation actived (t=%f, s=%f).", inst->Time, inst->sRoad);
        } else if (st == 1 && inst->TimeAcc > L.tTrlStab) {
            st = 2;
        }
    }
}

/* E: preview factor and preview-time target, every 0.01 s. */
void previewTarget(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    // Between two updates tPreviewTrg keeps its last value, and offCourseAndPreview continues to
    // filter towards it in every step.
    if (!(inst->Time - L.tPrevFacUpd > 0.01))
        return;
    const bool mc = inst->VehicleClass == 2;
    const double vx = std::fabs(inst->vx_l);
    L.tPrevFacUpd = inst->Time;
    if (mc) {
        // The factor runs from 2 on steady curvature down to 1.5, without a jump, since 25 *
        // CurvChange = 0.5 gives 1.5 in both cases.
        L.PrevFac = 25 * L.CurvChange > 0.5 ? 1.5 : 2 - 25 * L.CurvChange;
    } else {
        // Here the factor runs from 2 down to 1, and falls sooner at higher speed. With 25 m/s and
        // a change of 0.005, q is 1.5 * 50 * 0.005 = 0.375 and the factor 1.625.
        const double q = (2 * vx / 100 + 1) * 50 * L.CurvChange;
        L.PrevFac = q > 1 ? 1 : 2 - q;
    }
    const int rv = ZORDrv_RBufPutExt(&L.RBufPrevFacMin, &L.RBufPrevFac, inst->Time, L.PrevFac);
    if (rv != 0)
        ladErr(inst, rv);
    // Outside class 2 this is the same time with which curvPreview looks ahead. A change of
    // curvature seen at that point thus keeps the preview short until the vehicle has roughly
    // arrived there.
    const double w = mc ? 2 * L.tPreviewDyn : std::max(2 * L.tPreview, L.tPreviewDyn);
    double m = L.PrevFac;
    // In the first 3 s after a start and below 1 m/s the current factor is used instead of the
    // minimum over the window. The window is limited to 10 s and never reaches before time zero.
    if (!(inst->Time <= L.tStart + 3.01 || vx < 1))
        m = ZORDrv_RBufMinSince(&L.RBufPrevFacMin, &L.RBufPrevFac, std::max(0.0, inst->Time - std::min(10.0, w)));
    L.PrevFacDelayed = ZORDrv_RBufDelay(&L.RBufPrevFacDelay, inst->Time, m, 0.5);
    if (mc) {
        // For class 2 the preview time grows with the square of the speed: at 30 m/s the factor is
        // 1.342. The result is limited to 10 s.
        L.PrevFacSpeed = L.PrevFacDelayed * (0.00038 * inst->vx_l * inst->vx_l + 1);
        L.tPreviewTrg = std::min(10.0, L.PrevFacSpeed * L.tPreview);
    } else {
        // While controller dynamics are learned the factor does not depend on speed. Otherwise it
        // shrinks with speed: a delayed factor of 2 at 20 m/s becomes 1.8, which with a basic time
        // of 1.2 s gives 2.16 s.
        if (ladLearnCD(inst))
            L.PrevFacSpeed = std::max(0.5, L.PrevFacDelayed);
        else
            L.PrevFacSpeed = std::max(0.5, L.PrevFacDelayed * (1 - 0.5 * vx / 100));
        L.tPreviewTrg = std::min(3.0, L.PrevFacSpeed * L.tPreview);
    }
    if (vx < 10) {
        // At low speed the preview time is stretched so that the preview point stays about 2.5 m
        // ahead: 2.5 s at 1 m/s, and 10 s from 0.25 m/s downwards, where both expressions meet.
        double g = vx < 0.25 ? 10 : 2.5 / vx;
        const auto& S = inst->Steer;
        // If the wheel is still being turned away from the centre, the stretch is reduced by the
        // share of steering range already used, to help the vehicle turn in tightly. At 1 m/s and
        // half the limit 2.5 s become 1.25 s; 1 s is the lower bound.
        if (L.OffCourseState == 0 && (vx < 0.25 || g > 1) && (S.Ang < 0) == (S.AngVel < 0)) {
            // A limit of zero would divide by zero, so 1 rad stands in.
            const double lim = L.StWhlAngleLim > 0 ? L.StWhlAngleLim : 1;
            g = std::max(1.0, g * std::max(0.2, 1 - std::fabs(S.Ang / lim)));
        }
        // This comes after the limits of 3 s and 10 s on purpose of order: at crawling speed the
        // target may exceed them.
        L.tPreviewTrg = std::max(g, L.tPreviewTrg);
    }
    // In reverse the preview is extended by the time needed for three vehicle lengths. A 4 m
    // vehicle at 2 m/s gets 6 s more; below 0.5 m/s the divisor is held so that the time stays
    // finite.
    if (inst->MoveDir == -1)
        L.tPreviewTrg += 3 * inst->VhclLength / std::max(0.5, vx);
    // The extra preview time changes by 0.01 s per update, which is about one second per second,
    // and is carried over when the state changes. Neither the start nor the end of the
    // stabilisation makes the target jump.
    if (L.TrlStabState == 1) {
        L.tPreviewTrg = std::min(3.0, L.tPreviewTrg + L.TrlStabAdd);
        if (L.TrlStabAdd < 3)
            L.TrlStabAdd += 0.01;
    } else if (L.TrlStabState == 2) {
        if (L.TrlStabAdd > 0)
            L.TrlStabAdd -= 0.01;
        if (L.TrlStabAdd <= 0) {
            L.TrlStabState = 0;
            ladLog(inst, 100, "Trailer stabilisation finished -> deactived (t=%f, s=%f).", inst->Time, inst->sRoad);
        }
        L.tPreviewTrg = std::min(3.0, L.tPreviewTrg + L.TrlStabAdd);
    }
}

/* F and G: off-course detection and manoeuvre, then the preview time. */
void offCourseAndPreview(tZORDrvInst* inst)
{
    // OffCourseState 0 is normal driving, 2 the first half second after detection, 1 the phase
    // with growing preview and 3 the return to the normal preview. The numbers are not in the
    // order of time: the usual path is 0, 2, 1, 3, 0.
    tZORDrvLad& L = inst->Lad;
    int32_t& st = L.OffCourseState;
    const double dt = inst->dt;
    const double lat = std::fabs(L.LatDev);
    // The tolerated deviation plus the largest of three allowances. With DevTol 0, OffCourseDevMin
    // 12 m and 30 m/s the terms are 12, 1.2 and a small acceleration part, so the threshold is
    // 11.9 m.
    const double thr = L.DevTol + std::max({L.OffCourseDevMin, 0.04 * inst->vAbs, 0.2 * inst->aAbs}) - 0.1;
    auto detected = [&](const char* n) {
        st = 2;
        ladLog(inst, 100, "Off course detected (t=%f s=%f LatDev=%fm, CurvDDC=%f 1/m), slow down for 5s and restart again. (%s)",
               inst->Time, inst->sRoad, L.LatDev, L.CurvDDC, n);
        ladLog(inst, 10, "Function: ZORDrv_LatDynCoCo");
        ladErr(inst, 100);
    };
    if (!inst->LatPassive && inst->Lat.DevMax < 1000 && std::fabs(inst->SDCOffset) < 0.1) {
        // First criterion: the preview point has fallen more than 1 m behind the vehicle although
        // it drives forward. It also restarts the timer in the later states, which holds them for
        // as long as the condition lasts.
        if (inst->vAbs > 5 && inst->MoveDir == 1 && L.sPreview < inst->sRoad - 1) {
            if (st == 0)
                detected("I");
            L.tOffCourse = inst->Time;
        }
        // Second criterion: the lateral deviation itself. If the first one has just fired, the
        // state is already 2 and the event is not reported twice.
        if (thr < lat && (st == 0 || st == 1)) {
            if (st == 0)
                detected("II");
            L.tOffCourse = inst->Time;
        }
    }
    if (st == 2 && inst->Time - L.tOffCourse > 0.5) {
        st = 1;
        L.tOffCourse = inst->Time;
    }
    // The phase ends 2 s after the deviation was last beyond the threshold, or at once when the
    // deviation changes sign, that is when the vehicle has crossed the course.
    if (st == 1 && ((inst->Time - L.tOffCourse > 2 && lat < thr) || L.LatDev * L.LatDevOld < 0)) {
        st = 3;
        L.tOffCourse = inst->Time;
    }
    // Slow or passive driving goes straight to the return phase and restarts its 5 s timer in each
    // step.
    if (st >= 1 && st <= 3 && (inst->vx_l < 5 || inst->LatPassive)) {
        st = 3;
        L.tOffCourse = inst->Time;
    }

    // Upper bound for the lengthened preview: four times the basic time, kept between 2 s and 3 s.
    // A basic time of 0.6 s gives 2.4 s, one of 1.2 s gives 3 s.
    const double cap = 4 * L.tPreview < 2 ? 2 : std::min(3.0, 4 * L.tPreview);
    double trg = L.tPreviewTrg, T1 = 1.0, T2 = 0.5;
    // Shortening the preview uses fast filter times and lengthening slow ones, so the driver
    // reacts quickly to a curve and relaxes gradually after it.
    auto normal = [&] {
        trg = L.tPreviewTrg;
        if (!(L.tPreviewDynOld < L.tPreviewTrg)) {
            T1 = 0.05;
            T2 = 0.025;
        }
    };
    if (st == 1) {
        // The ramp builds on the value of the last step, taken in ZORDrv_LatDynCoCo before
        // anything changed it, and grows by 0.5 s per second. The very short filter times let the
        // ramp pass almost unchanged.
        trg = std::min(L.tPreviewDynOld + 0.5 * dt, cap);
        T1 = 0.001;
        T2 = 0.0005;
    } else if (st == 3) {
        // The return lasts while the deviation is beyond the threshold, or for up to 5 s unless
        // the normal target is already longer than the current preview. Waiting for that point
        // lets the normal preview take over without a drop.
        if (lat >= thr || (inst->Time - L.tOffCourse <= 5 && !(L.tPreviewTrg > L.tPreviewDynOld))) {
            trg = std::min(3.0, std::max(1.0, lat / thr) * std::max(L.tPreview, L.tPreviewDynOld - 0.5 * dt));
            T1 = 0.001;
            T2 = 0.0005;
        } else {
            ladLog(inst, 100, "Off course maneuver finished (t=%f s=%f LatDev=%fm, CurvDDC=%f 1/m).", inst->Time,
                   inst->sRoad, L.LatDev, L.CurvDDC);
            st = 0;
            normal();
        }
    } else {
        normal();
    }
    // Outside state 0 and -4 the sideslip state overrides the result chosen above and lengthens
    // the preview four times as fast as the off-course phase. State -4 keeps the target and only
    // selects slow filter times.
    if (L.SideslipState != 0 && L.SideslipState != -4) {
        trg = std::min(L.tPreviewDynOld + 2 * dt, cap);
        T1 = 0.001;
        T2 = 0.0005;
    } else if (L.SideslipState == -4) {
        T1 = 1.0;
        T2 = 0.5;
    }
    L.tPreviewDyn = ladLag2(L.FiltPreviewDyn, trg, T1, T2, dt);
}

/* H: the preview point and its correlation; returns the target relative to the vehicle. */
void previewPoint(tZORDrvInst* inst, double* dLong, double* dLat)
{
    tZORDrvLad& L = inst->Lad;
    const double dt = inst->dt;
    // The point where the vehicle is expected after the preview time; it is projected onto the
    // course below to find the target.
    ZORDrv_PredictPos(inst, L.tPreviewDyn, &L.xPrev, &L.yPrev);
    if (inst->MoveDir == 1) {
        double x;
        if (L.OffCourseState < 2)
            x = L.sPreview >= inst->sRoad + 1 ? 0 : (L.sPreviewMax - L.sPreview) + std::max(5.0, 2 * inst->vAbs);
        else
            x = std::max(L.sPreviewMax - L.sPreview, std::fabs(L.LatDev));
        // The advance is reduced below 18 m/s and for deviations below 9 m. At 8 m/s and 4 m both
        // factors are 0.5, which leaves a quarter.
        const double f1 = inst->vAbs / 20 + 0.1, f2 = std::fabs(L.LatDev) / 10 + 0.1;
        if (f1 <= 1)
            x *= f1;
        if (f2 <= 1)
            x *= f2;
        if (x <= 1)
            L.sAdvMin = ladLag2(L.FiltSAdvMin, 0, 2.5, 1.25, dt);
        else if (x < L.sAdvMin)
            L.sAdvMin = ladLag2(L.FiltSAdvMin, x, 2.5, 1.25, dt);
        else
            L.sAdvMin = ladLag2(L.FiltSAdvMin, x, 0.5, 0.25, dt);
    } else {
        L.sAdvMin = ladLag2(L.FiltSAdvMin, 0, 2.5, 1.25, dt);
    }
    // The search starts from the result of the last step, so these lines must run before the
    // correlation overwrites the record.
    L.CorrPrev.s0 = L.sPreview;
    L.CorrPrev.x0 = L.CorrPrev.x;
    L.CorrPrev.y0 = L.CorrPrev.y;
    // Taken before the new correlation: the distance belongs to the last preview point and the
    // current vehicle coordinate. The lap change of the next step uses it to place the new preview
    // point.
    L.dsPreview = L.sPreview - inst->sRoad;
    ZORDrv_LatDynZuord(inst, &L.CorrPrev, L.sAdvMin, L.xPrev, L.yPrev, &L.sPreview, dLong, dLat, &L.LatDevPrev);
    L.sPreviewMax = std::max(L.sPreviewMax, L.sPreview);
    L.LatDevPrevAbs = std::fabs(L.LatDevPrev);
    inst->LatDevPrevAbsF = ladLag2(L.FiltLatDevPrevAbs, L.LatDevPrevAbs, 0.5, 0.25, dt);
    if (inst->VehicleClass != 2)
        ZORDrv_LatDynGain(inst);
    // The lateral offset moves the target along the course normal, already expressed in vehicle
    // axes. In state 0 the side follows the current deviation and is remembered; the other states
    // keep that side, so the target cannot flip across the course. State 1 uses no offset.
    if (L.DevState != 1) {
        double s;
        if (L.DevState == 0) {
            s = L.LatDevPrev < 0 ? -1 : 1;
            L.LatDevSign = s;
        } else {
            s = L.LatDevSign < 0 ? -1 : 1;
        }
        *dLong += L.CorrPrev.NormLong * L.LatOffset * s;
        *dLat += L.CorrPrev.NormLat * L.LatOffset * s;
    }
}

/* I: the curvature limit and the demanded curvature. */
void curvDemand(tZORDrvInst* inst, double dLong, double dLat)
{
    tZORDrvLad& L = inst->Lad;
    const double dt = inst->dt;
    const auto& S = inst->Steer;
    // CurvDDCMax moves between 0.25 and 0.5, radii of 4 m and 2 m. It opens only when more than
    // half the steering range is in use, and closes again off course or while the wheel turns
    // back. The full way takes half a second.
    if (L.OffCourseState != 0 || (S.Ang < 0) != (S.AngVel < 0)) {
        if (L.CurvDDCMax > 0.25)
            L.CurvDDCMax -= 0.5 * dt;
    } else if (L.CurvDDCMax < 0.5 && std::fabs(S.Ang) > 0.5 * L.StWhlAngleLim) {
        L.CurvDDCMax += 0.5 * dt;
    }
    double cmax = L.CurvDDCMax;
    const double vx = inst->vx_l;
    if (!inst->Lat.TolDriveContraCourse && std::fabs(vx) > 1 && L.UserFunc == 0) {
        /* Without longitudinal dynamics nobody sets the longitudinal limit; the driver's own
         * lateral limit stands in, or the limit would follow |ay| and never let the driver turn
         * from a straight into a curve. */
        const double ayMax = inst->Long.Active ? inst->Lod.ayMax : inst->Long.ayMax;
        // The limit allows twice the largest of three lateral accelerations: what the curve needs
        // at the target speed, the permitted value and the present one. With 8 m/s^2 at 20 m/s
        // this is 16 / 400 = 0.04, a radius of 25 m.
        const double a = std::max({L.vTrgPre * L.vTrgPre * std::fabs(L.CurvPreview), std::fabs(ayMax),
                                   std::fabs(inst->ay_l)});
        cmax = std::min(cmax, 2 * a / (vx * vx));
    }
    // Replaces both limits above. As ZORDrv_LatDynCircle gives at most 0.5 for a point ahead, the
    // value 1 is reached only when the target is beside or behind the vehicle.
    if (inst->VehicleClass == 33)
        cmax = 1;
    const double k = ZORDrv_LatDynCircle(dLong, dLat, cmax);
    /* The rate is that of the filtered demand: measured against the total of the last step, the
     * feed-forward added there would feed back on itself with a gain of 2.5 PreDynGain / dt. */
    L.CurvDDCPrev = 2 * L.FiltCurvDDC[2] - L.FiltCurvDDC[3];
    L.CurvDDC = ladLag2(L.FiltCurvDDC, k, 0.05, 0.025, dt);
    if (inst->VehicleClass == 33)
        L.CurvDDC -= 0.5 * L.CurvChange40;
    double r = (L.CurvDDC - L.CurvDDCPrev) * inst->dtInv;
    // Close to the course the rate counts up to double: factor 2 at no deviation, 1.5 at 0.5 m,
    // and 1 from 1 m on, without a step.
    if (inst->LatDevPrevAbsF < 1)
        r *= 2 - inst->LatDevPrevAbsF;
    L.CurvDDCRate = ladLag2(L.FiltCurvDDCRate, r, 0.05, 0.025, dt);
    // The feed-forward is added after the filter and never enters the filter state, which the rate
    // calculation above relies on.
    double f = L.CurvDDCRate * 2.5 * inst->PreDynGain;
    if (inst->VehicleClass == 2) {
        // For class 2 the feed-forward is raised from about 36 m/s on; at 45 m/s the factor is
        // 1.54. Below that it stays as it is.
        const double p = 0.00076 * vx * vx;
        if (p >= 1)
            f *= p;
    }
    L.CurvDDC += f;
}

/* J: preview-time adaptation of learn phase 600. */
void previewAdapt(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    const double dt = inst->dt;
    L.CurvPreviewF = ladLag2(L.FiltCurvPreview, L.CurvPreview, 0.1, 0.05, dt);
    // Deviations below this margin cause no adaptation: 0.5 m up to 25 m/s, 0.8 m at 40 m/s.
    const double c = L.CurvPreview, lat = L.LatDev, m = 0.02 * std::max(25.0, inst->vAbs);
    // The curvature exceeds its own filtered value only while it is building up, so a curve is
    // judged at its entry. Very tight curves, with radii of 20 m or less, are left out.
    const bool rising = std::fabs(c) > std::fabs(L.CurvPreviewF) && std::fabs(c) < 0.05;
    if (std::fabs(lat) <= 2) {
        // A deviation with the same sign as the curvature shortens the preview time by a tenth,
        // the opposite sign lengthens it by 0.1 s. PreviewAdaptState must be 0, so one change is
        // completed before the next is considered.
        if ((c > 0.001 && lat > m) || (c < -0.001 && lat < -m)) {
            if (L.tPreview > 0.3 && rising && L.PreviewAdaptState == 0) {
                inst->LearnBlk.AdaptEvent -= 1;
                L.PreviewAdaptState = -1;
                L.tPreviewNew = 0.9 * L.tPreview;
                if (inst->OperatingMode == 1001)
                    ladLog(inst, 1, "ZORDrv_LatDynCoCo: --- t=%f, tPreviewNew=%f, tPreview=%f \n", inst->Time,
                           L.tPreviewNew, L.tPreview);
            }
        } else if ((c > 0.001 && lat < -m) || (c < -0.001 && lat > m)) {
            if (rising && L.PreviewAdaptState == 0) {
                inst->LearnBlk.AdaptEvent += 1;
                L.PreviewAdaptState = 1;
                L.tPreviewNew = std::min(5.0, L.tPreview + 0.1);
                if (inst->OperatingMode == 1001)
                    ladLog(inst, 1, "ZORDrv_LatDynCoCo: +++ t=%f, tPreviewNew=%f, tPreview=%f \n", inst->Time,
                           L.tPreviewNew, L.tPreview);
            }
        } else if (L.PreviewAdaptState == 2) {
            // State 2 means the new time has been reached. It is released only when neither
            // deviation case applies any more, which prevents several changes within one curve
            // entry.
            L.PreviewAdaptState = 0;
        }
    }
    // The preview time moves at 0.25 s per second instead of jumping. From 1.2 s to 1.08 s takes
    // about half a second.
    if (L.PreviewAdaptState == -1) {
        L.tPreview = L.tPreviewOld - 0.25 * dt;
        if (L.tPreview <= L.tPreviewNew)
            L.PreviewAdaptState = 2;
    } else if (L.PreviewAdaptState == 1) {
        L.tPreview = L.tPreviewOld + 0.25 * dt;
        if (L.tPreview >= L.tPreviewNew)
            L.PreviewAdaptState = 2;
    }
    // The knowledge is updated in every step of this phase. That is why saveStep also keeps this
    // value, or a repeated step would learn twice.
    inst->Knowl.Lat.tPreview = L.tPreview;
}

/* Lap change of lap driving (step B). */
void lapChange(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    const tZORDrvSDC& c = inst->SDC;
    bool lap = false;
    if (inst->MoveDir == 1) {
        // Going forward, the lap changes when the preview point reaches the lap end, not the
        // vehicle. The vehicle coordinate is set to the lap begin while the vehicle itself is
        // still short of the lap end.
        if (L.sPreview >= c.sLapEnd) {
            const double s1 = c.sLapBegin;
            if (inst->OperatingMode == 1001) {
                ladLog(inst, 100, "New lap started (t=%fs s=%fm sPreview=%fm sLapBegin=%fm sLapEnd=%fm).", inst->Time,
                       inst->sRoad, L.sPreview, c.sLapBegin, c.sLapEnd);
                ladLog(inst, 10, "Function: ZORDrv_LatDynCoCo");
                ladErr(inst, 100);
            }
            // Coordinates ahead of the vehicle move by the same amount as its own, so their
            // distance to it is kept. Values of zero or less are taken as not set and stay
            // unchanged.
            const double shift = s1 - inst->sRoad;
            if (inst->Lod.sClamp > 0)
                inst->Lod.sClamp += shift;
            if (L.OvtBlockedUntil > 0)
                L.OvtBlockedUntil += shift;
            L.CorrVhcl.Index = L.CorrPrev.Index = 0;
            inst->sRoad = s1;
            L.sPreview = s1 + L.dsPreview;
            lap = true;
        }
    } else if (inst->Time - L.tStart > 0.01) {
        // CorrPrev.s0 is where the last preview correlation started and sPreview where it ended,
        // so this detects that the preview point passed the lap begin backwards in that step.
        const bool crossed = L.CorrPrev.s0 > c.sLapBegin && c.sLapBegin >= L.sPreview;
        if (crossed || c.sStart >= L.sPreview + 0.55) {
            if (crossed)
                L.sPreview = c.sStart >= c.sLapEnd + 0.55 ? c.sLapEndFirst : c.sLapEnd;
            else
                L.sPreview = c.sLapEndFirst;
            L.CorrVhcl.Index = L.CorrPrev.Index = c.iEOLap;
            // The vehicle lies behind the preview point by the old preview distance; in reverse
            // dsPreview is usually negative, so the coordinate is kept from running past the
            // course end.
            inst->sRoad = std::min(c.sMax, L.sPreview - L.dsPreview);
            lap = true;
        }
    }
    // Both correlation records must be moved to the new coordinates. Left at the old place, the
    // next search would begin a whole lap away.
    if (lap) {
        int h = L.CorrVhcl.Index;
        double nx, ny;
        L.CorrVhcl.s0 = inst->sRoad;
        ZORDrv_SDCGetPos(inst, inst->sRoad, &h, &L.CorrVhcl.x0, &L.CorrVhcl.y0, &nx, &ny, 0);
        L.CorrVhcl.x = L.CorrVhcl.x0;
        L.CorrVhcl.y = L.CorrVhcl.y0;
        h = L.CorrPrev.Index;
        // The furthest preview point is reset too. The value of the old lap would otherwise ask
        // previewPoint for an advance of nearly a lap.
        L.sPreviewMax = L.CorrPrev.s0 = L.sPreview;
        ZORDrv_SDCGetPos(inst, L.sPreview, &h, &L.CorrPrev.x0, &L.CorrPrev.y0, &nx, &ny, 0);
        L.CorrPrev.x = L.CorrPrev.x0;
        L.CorrPrev.y = L.CorrPrev.y0;
        L.nLaps += 1;
        inst->Lod.sPreview = inst->sRoad + L.PreviewDist;
        L.SlipExcessInt = 0;
        L.tLap = inst->Time - L.tLapStart;
        L.tLapStart = inst->Time;
        // The job is started only in the first evaluation of a step, since a repeated step
        // restores the values but cannot take back a started thread.
        if (inst->Learn.MaxSpeed && inst->NewTimeStep)
            ZORDrv_Th_Create_SDVDriveNewLap(inst);
    }
    // Polled in each new step, apart from the lap change itself, because the job may finish at any
    // time during the lap.
    if (inst->NewTimeStep && inst->ThState[ZORDrv_Job_SDVDriveNewLap] == 2)
        ZORDrv_Th_Detach_SDVDriveNewLap(inst);
}

} // namespace

/* Repeated evaluations must not report twice; per thread, as drivers may step in several. */
thread_local int ladQuiet = 0;

bool ladLearnCD(const tZORDrvInst* inst)
{
    return inst->Learn.ControllerDyn && !inst->Learn.NoLaDy;
}

// Errors raised on the way through the controller go through here, so a repeated evaluation of the
// same step stays silent. Outside ZORDrv_LatDynCoCo ladQuiet is 0 and errors are raised normally.
void ladErr(tZORDrvInst* inst, int code)
{
    if (!ladQuiet)
        ZORDrv_ErrRaise(inst, code);
}

// Curvature of the circle that starts at the vehicle along its longitudinal axis and passes
// through the target. For a point 10 m ahead and 1 m to the side the radius is (100 + 1) / 2 =
// 50.5 m and the curvature 0.0198. The sign is that of dLat.
double ZORDrv_LatDynCircle(double dLong, double dLat, double cmax)
{
    const double sg = dLat < 0 ? -1 : 1;
    // No useful circle exists for a target beside or behind the vehicle, so the full limit towards
    // its side is returned.
    if (!(dLong > 0))
        return cmax * sg;
    // A target straight ahead needs no curvature; returning here also avoids the division by dLat
    // below.
    if (std::fabs(dLat) <= 1e-20)
        return 0;
    const double R = std::fabs((dLong * dLong / dLat + dLat) / 2);
    double k = R < 2 ? 0.5 : 1 / R;
    if (k > cmax)
        k = cmax;
    return k * sg;
}

// Lateral acceleration that makes the path follow the given curvature, from the relation curvature
// = (vx * ay - vy * ax) / v^3 solved for ay. Without sideways motion it reduces to curv * vx^2,
// for example 0.01 at 20 m/s gives 4 m/s^2. At standstill the relation has no solution and 0 is
// returned.
double ZORDrv_LatDynAyDem(double curv, double vx, double vy, double axVehicle)
{
    if (std::fabs(vx) < 1e-10)
        return 0;
    const double v = std::sqrt(vx * vx + vy * vy);
    return (curv * v * v * v + vy * axVehicle) / vx;
}

namespace {

/* ZORDrv_LatDynZuord; where tan is given and the correlation leaves *sInOut at its final s, also
 * the course tangent there that ZORDrv_SDCGetTangent(*sInOut, rec->Index) gives, with true. */
bool zuord(tZORDrvInst* inst, tZORDrvLadCorr* rec, double sAdvMin, double x, double y, double* sInOut,
           double* dLong, double* dLat, double* dist, double* tan)
{
    const double sIn = *sInOut;
    // Tolerance of the search along the course: the distance driven in one step, but at least 0.25
    // m.
    const double base = std::max(0.25, inst->vx_l * inst->dt);
    const int err0 = inst->ErrState;
    double s, a, d;
    int idx = rec->Index;
    double cx, cy, nx, ny;
    // The first projection starts from the point found in the last step. Each further one starts
    // from the course point just found, until the remaining residual a is within the tolerance.
    ZORDrv_SDCGetS(inst, x, y, rec->s0, rec->x0, rec->y0, rec->Index, &s, &a, &d, 0);
    double aPrev = a;
    double sFrom = s;
    /* with the course's own splines the projection reuses the position's normal */
    const bool atPos = inst->Lad.ControlMode == 0;
    ZORDrv_SDCGetPos(inst, s, &idx, &cx, &cy, &nx, &ny, 0);
    if (atPos)
        ZORDrv_SDCGetSAtPos(inst, x, y, s, cx, cy, nx, ny, &s, &a, &d);
    else
        ZORDrv_SDCGetS(inst, x, y, s, cx, cy, idx, &s, &a, &d, 0);
    double tol = base;
    int n = 0;
    /* A code raised by the look-ups of this correlation ends it; a code standing from before
     * does not keep every later correlation from iterating. */
    while (s > inst->SDC.sStart && std::fabs(a) > tol && inst->ErrState == err0) {
        if (++n > 100) {
            ladLog(inst, 311, "No course correlation possible (s=%fm P=(%f; %f)).", s, x, y);
            ladLog(inst, 10, "Function: ZORDrv_LatDynZuord");
            ladErr(inst, 311);
            break;
        }
        // A change of sign in the residual means the search overshot, so it continues from the
        // middle of the last two coordinates. If it still swings after 49 rounds, the present
        // coordinate plus the larger residual is accepted without an error.
        if ((a < 0) != (aPrev < 0)) {
            if (n > 49) {
                s += std::max(a, aPrev);
                break;
            }
            s = (sFrom + s) / 2;
        }
        aPrev = a;
        sFrom = s;
        ZORDrv_SDCGetPos(inst, s, &idx, &cx, &cy, &nx, &ny, 0);
        if (atPos)
            ZORDrv_SDCGetSAtPos(inst, x, y, s, cx, cy, nx, ny, &s, &a, &d);
        else
            ZORDrv_SDCGetS(inst, x, y, s, cx, cy, idx, &s, &a, &d, 0);
        // Far from the course the tolerance is widened by a thousandth of the distance; 50 m away
        // it is 0.3 m instead of 0.25 m.
        tol = std::fabs(d) * 0.001 + base;
    }
    double dd = d;
    bool atEnd = false;
    // If the point found lies too little ahead, the target is pushed to sIn + sAdvMin. In that
    // case *sInOut keeps its incoming value, only the record and the outputs describe the advanced
    // point, and the distance is the plain, unsigned one to that point.
    if (!inst->Lat.TolDriveContraCourse && sAdvMin > 0.1 && s < sIn + sAdvMin) {
        s = sIn + sAdvMin;
        ZORDrv_SDCGetPos(inst, s, &idx, &cx, &cy, &nx, &ny, 0);
        dd = std::hypot(x - cx, y - cy);
    } else {
        *sInOut = s;
        atEnd = tan != nullptr;
    }
    if (atEnd)
        ZORDrv_SDCGetPosTangent(inst, s, &idx, &cx, &cy, &nx, &ny, 0, &tan[0], &tan[1]);
    else
        ZORDrv_SDCGetPos(inst, s, &idx, &cx, &cy, &nx, &ny, 0);
    rec->x = cx;
    rec->y = cy;
    // Turns the vector from the vehicle to the course point, and the course normal, into vehicle
    // axes, so that previewPoint can add an offset directly.
    const double c = inst->cosYaw, sn = inst->sinYaw;
    *dLong = (cx - inst->xVhcl) * c + (cy - inst->yVhcl) * sn;
    *dLat = (cy - inst->yVhcl) * c - (cx - inst->xVhcl) * sn;
    rec->NormLong = c * nx + sn * ny;
    rec->NormLat = c * ny - sn * nx;
    *dist = dd;
    rec->Index = idx;
    // Tells the caller whether the tangent was filled in; if not, it has to look it up itself.
    return atEnd;
}

/* A lap that begins at the course's first point (the racing driver's laps) puts the vehicle's
 * coordinate at the lap begin while the car is still on the lap that ends there, which the
 * course holds only one lap period further on: measured against the course before its start the
 * deviation jumped by metres at every lap change. */
bool behindLapBegin(const tZORDrvInst* inst)
{
    const tZORDrvSDC& c = inst->SDC;
    // The small margin covers a coordinate set exactly to the course start by lapChange. The last
    // condition makes sure that the course really reaches one lap period further on.
    return inst->LapDriving && c.sLapPeriod > 0 && inst->sRoad <= c.sStart + 1e-6 &&
           inst->sRoad + c.sLapPeriod < c.sMax;
}

/* The car correlated one lap period on, where the same road lies; its coordinate stays on the
 * new lap (before its begin) so that the preview distance and the lap bookkeeping are kept. */
void correlateBehindLapBegin(tZORDrvInst* inst, double* dl, double* dlat)
{
    tZORDrvLad& L = inst->Lad;
    const double period = inst->SDC.sLapPeriod;
    // The search works on a copy, because its coordinates lie one period ahead. Only the results
    // that hold for both laps are copied back. With a period of 5000 m a coordinate of -30 is
    // searched at 4970 and, after 1 m of driving, becomes -29.
    tZORDrvLadCorr rec = L.CorrVhcl;
    double s = inst->sRoad + period, nx, ny;
    int h = 0;
    ZORDrv_SDCGetPos(inst, s, &h, &rec.x0, &rec.y0, &nx, &ny, 0);
    rec.Index = h;
    rec.s0 = s;
    if (!zuord(inst, &rec, 0, inst->xVhcl, inst->yVhcl, &s, dl, dlat, &L.LatDev, L.TanCourseVhcl))
        ZORDrv_SDCGetTangent(inst, s, rec.Index, 0, &L.TanCourseVhcl[0], &L.TanCourseVhcl[1]);
    inst->sRoad = s - period;
    L.CorrVhcl.x = rec.x;
    L.CorrVhcl.y = rec.y;
    L.CorrVhcl.NormLong = rec.NormLong;
    L.CorrVhcl.NormLat = rec.NormLat;
    L.CorrVhcl.Index = 0;   /* the search hint of the points near the course's start */
}

} // namespace

int ZORDrv_LatDynZuord(tZORDrvInst* inst, tZORDrvLadCorr* rec, double sAdvMin, double x, double y, double* sInOut,
                       double* dLong, double* dLat, double* dist)
{
    zuord(inst, rec, sAdvMin, x, y, sInOut, dLong, dLat, dist, nullptr);
    return rec->Index;
}

int ZORDrv_LatDynInit(tZORDrvInst* inst)
{
    if (inst == nullptr)
        return -1;
    tZORDrvLad& L = inst->Lad;
    const auto& lrn = inst->Learn;
    // Must come first: the values copied below would otherwise still carry the mark for unset.
    fillKnowledge(inst);
    auto& k = inst->Knowl.Lat;
    double a;
    // Full accuracy, or learning of the controller, uses the fixed exponent 99. Otherwise it rises
    // with the fourth power of the coefficient, which is first limited to 0..1: 0.5 gives 2 + 50 *
    // 0.0625 = 5.125, and the filter starts at -4.125.
    if (lrn.ControllerDyn || inst->Lat.AccuracyCoef > 0.999) {
        L.LatAccuracyExp = 99;
        a = 0;
    } else {
        const double c = std::clamp(inst->Lat.AccuracyCoef, 0.0, 1.0);
        L.LatAccuracyExp = 2 + 50 * c * c * c * c;
        a = 1 - L.LatAccuracyExp;
    }
    ZORDrv_FilterInit(L.FiltAccuracy, a);
    L.tAccuracy = a;
    L.tPreview = k.tPreview;
    inst->tYawProW = k.tYawPro;
    inst->tPreDynW = k.tPreDyn;
    L.StWhlTorqueAmplifyW = k.StWhlTorqueAmplify;
    L.StWhlTorqueAmplifyCW = k.StWhlTorqueAmplifyC;
    L.StWhlTorqueAmplifyVW = k.StWhlTorqueAmplifyV;
    L.RiderRollAmplifyW = k.RiderRollAmplify;
    // When nothing is to be remembered, or the controller dynamics are to be learned, the working
    // values are set to basic ones and written back to the knowledge, so that both agree
    // afterwards.
    if (!lrn.Remember || ladLearnCD(inst)) {
        const double m = inst->Vehicle.Mass;
        // Heavier vehicles look further ahead: 0.16 s more at 2000 kg, 0.4 s at 3500 kg, where the
        // second slope begins, and 1 s at 38000 kg. Class 2 is set to 1.0 s below regardless of
        // its mass.
        if (m > 1000)
            L.tPreview += m <= 3500 ? 0.4 * (m - 1000) / 2500 : 0.4 + 0.6 * (m - 3500) / 34500;
        inst->tYawProW = 0.02;
        inst->tPreDynW = 0.04;
        if (inst->VehicleClass == 2) {
            L.tPreview = 1.0;
            inst->tYawProW = -0.1;
            inst->tPreDynW = 0.1;
            L.StWhlTorqueAmplifyW = L.StWhlTorqueAmplifyCW = 2.5;
            L.StWhlTorqueAmplifyVW = L.RiderRollAmplifyW = 1.0;
        } else {
            L.StWhlTorqueAmplifyW = L.StWhlTorqueAmplifyCW = L.StWhlTorqueAmplifyVW = 1.0;
        }
        k.tPreview = L.tPreview;
        k.tYawPro = inst->tYawProW;
        k.tPreDyn = inst->tPreDynW;
        k.StWhlTorqueAmplify = L.StWhlTorqueAmplifyW;
        k.StWhlTorqueAmplifyC = L.StWhlTorqueAmplifyCW;
        k.StWhlTorqueAmplifyV = 1;
    }
    L.DevTol = L.tPreview * inst->Lat.DevMax;
    if (ladLearnCD(inst))
        basicLearning(inst);
    if (L.ControlMode == 0 && inst->SDC.n >= 2) {
        // The new splines replace the old ones only if the course was set up without error and
        // both exist; otherwise the old pair stays in use. Ownership moves with the pointers, and
        // the work pointers are cleared so that no spline has two owners.
        if (ZORDrv_SDCInit(inst) == 0 && inst->SplXWork != nullptr && inst->SplYWork != nullptr) {
            ZORDrv_SplineDelete(inst->SplX);
            ZORDrv_SplineDelete(inst->SplY);
            inst->SplX = inst->SplXWork;
            inst->SplY = inst->SplYWork;
            inst->SplXWork = inst->SplYWork = nullptr;
        }
    }
    return ZORDrv_LatDynStart(inst);
}

// Takes over the preview knowledge and the values derived from it without restarting the rest of
// the controller; histories, correlation and steering state stay as they are.
void ZORDrv_LatDynPreviewSet(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    const auto& k = inst->Knowl.Lat;
    L.tPreview = L.tPreviewNew = k.tPreview;
    inst->tYawProW = k.tYawPro;
    inst->tPreDynW = k.tPreDyn;
    L.OffCourseDevMin = std::max(5.0, 10 * L.tPreview);
    L.tPreviewDyn = L.tPreviewTrg = 2 * L.tPreview;
    ZORDrv_FilterInit(L.FiltPreviewDyn, L.tPreviewDyn);
    L.DevTol = L.tPreview * inst->Lat.DevMax;
}

int ZORDrv_LatDynStart(tZORDrvInst* inst)
{
    if (inst == nullptr)
        return -1;
    tZORDrvLad& L = inst->Lad;
    auto& S = inst->Steer;
    L.tPreviewNew = L.tPreview;
    L.PreviewAdaptState = 0;
    L.OffCourseState = 0;
    L.OffCourseDevMin = std::max(5.0, 10 * L.tPreview);
    L.CurvDDCMax = 0.25;
    L.tPreviewDyn = L.tPreviewTrg = 2 * L.tPreview;
    L.PrevFac = 2;
    L.HintAhead = L.HintPrev[0] = L.HintPrev[1] = L.HintPrev[2] = 0;
    L.SteerAngOld = S.Ang;
    L.SteerAngVelOld = L.SteerAngAccOld = 0;

    L.tPrevFacUpd = inst->Time;
    // If the activity begins later than now, the histories start at that later time.
    L.tStart = std::max(inst->tStartActivity, inst->Time);
    // The histories of the preview factor are filled with 2, the same value PrevFac starts with,
    // so the minimum and the delay show no false change at the start.
    ZORDrv_RBufInitHist(&L.RBufPrevFacDelay, 101, L.tStart, 0.01, 0.5, 2.0);
    ZORDrv_RBufInitHist(&L.RBufPrevFacMin, 103, L.tStart, 0.01, 0.5, 2.0);
    initHist(inst, &L.RBufPrevFac, 102, L.tStart, 2.0);

    ZORDrv_FilterInit(L.FiltPreviewDyn, L.tPreviewDyn);
    ZORDrv_FilterInit(L.FiltCurvPreview, 0);
    L.CurvPreviewF = 0;
    L.dsPreview = 0;
    L.DevState = 0;
    L.sPreviewMax = 0;
    L.CurvDDCPrev = 0;
    L.sPreview = inst->sRoad + std::max(5.0, inst->vAbs * L.tPreviewDyn);
    for (double* f : {L.FiltSAdvMin, L.FiltCurvDDC, L.FiltCurvDDCRate, L.FiltTrqBlend, L.FiltMCTrq})
        ZORDrv_FilterInit(f, 0);
    L.sAdvMin = L.CurvDDC = L.CurvDDCRate = L.TrqBlend = 0;

    L.ReactPhase = inst->Lat.tReact < 0.01 ? -99 : 0;
    L.tReactStart = L.tReactDur = 0;
    L.tDevSettle = -2.9;
    L.SteerGain = L.SteerGainF = L.SteerGainPrev = L.SteerGainPrev2 = L.SteerGainFPrev = 1;
    L.SteerLimState = 0;
    L.ayErrMean = 0;
    L.GainLengthFac = std::min(5.0, 0.4 * inst->VhclLength);
    ZORDrv_FilterInit(L.FiltGain, 1);
    ZORDrv_FilterInit(L.FiltAccRatio, 0);
    ZORDrv_FilterInit(L.FiltUnrest, 0);
    ZORDrv_FilterInit(L.FiltAyErrMean, 0);
    L.SteerAccRatioF = L.SteerUnrest = 0;

    L.SideslipState = 0;
    // The angle limit is full up to 15 m/s and then falls with speed: half at 30 m/s, a quarter
    // from 60 m/s on. The filter starts at the same value and so has nothing to settle.
    L.StWhlAngleLim = L.StWhlAngleHold =
        inst->Knowl.Lat.StWhlAngleMax * 15 / std::clamp(inst->vAbs, 15.0, 60.0);
    L.StWhlAngleLimTrg = L.StWhlAngleLim;
    ZORDrv_FilterInit(L.FiltAngleLim, L.StWhlAngleLim);

    // All steering demands begin at the present wheel angle, and the rates at zero, so that the
    // driver takes over the wheel without a jerk.
    L.StWhlAngleDem = L.SteerAngOld = L.StWhlAngleDemOld = L.SteerInt = L.SteerIntAcc = L.SteerIntDelayed = S.Ang;
    S.AngVel = S.AngAcc = L.SteerRateDem = 0;
    L.StWhlAngleVelDem = L.StWhlAngleAccDem = L.StWhlAngleVelDemOld = L.StWhlAngleAccDemOld = 0;
    L.StWhlAngleCorr = 0;
    ZORDrv_FilterInit(L.FiltSteerDem, S.Ang);
    L.tBufDelay = 0.01;
    L.tPredFilt = 0.1;
    L.tBufSample = 0.01;
    initHist(inst, &L.RBufSteerDem, 104, L.tStart, L.StWhlAngleDem);
    initHist(inst, &L.RBufSteerInt, 105, L.tStart, L.SteerInt);
    initHist(inst, &L.RBufMCRoll, 106, L.tStart, 0);
    initHist(inst, &L.RBufMCRollInt, 107, L.tStart, 0);

    const bool sbt = inst->Lat.SteerByTorque == 1;
    // Steering by torque gets some reserve over the limits: 50 deg of angle and 200 deg/s of
    // speed.
    L.StWhlAngleMaxAdd = sbt ? 0.8726646 : 0;
    L.StWhlAngleVelMaxAdd = sbt ? 3.4906584 : 0;
    L.tBufPutA = L.tBufPutB = L.tStart;
    L.tGainFilt = 0.01;
    for (double* f : {L.FiltLatDevPrevAbs, L.Filt33, L.FiltLatOffsA, L.FiltLatOffsB})
        ZORDrv_FilterInit(f, 0);
    inst->LatDevPrevAbsF = 1;
    L.AccLimCorrFac = 10;
    ZORDrv_FilterInit(L.FiltCorrFac, 10);
    ZORDrv_FilterInit(L.FiltAngleCorr, 0);
    // Old and new angle are both set to the actual one. A difference left here would be divided by
    // the time step and appear as a huge steering speed in the first step.
    L.AngActOld = L.AngActNow = S.AngAct;
    L.AngVelAct = L.AngVelActOld = L.AngAccAct = 0;
    L.RiderRollAngOld = inst->Rider.RollAng;
    L.RiderRollVelOld = inst->Rider.RollVel;
    L.SDCOffsetOld = inst->SDCOffset;

    // While vehicle limits or controller dynamics are learned, the start makes no course
    // correlation.
    if (!inst->Learn.VehicleLimits && !inst->Learn.ControllerDyn) {
        const bool course = courseMode(inst);
        double dl, dlat, nx, ny;
        L.CorrVhcl.Index = 0;
        L.CorrVhcl.s0 = inst->sRoad;
        if (course) {
            int h = 0;
            ZORDrv_SDCGetPos(inst, inst->sRoad, &h, &L.CorrVhcl.x0, &L.CorrVhcl.y0, &nx, &ny, 0);
            // The correlation also corrects inst->sRoad, so the anchor of the next search is set
            // again afterwards from the corrected coordinate.
            ZORDrv_LatDynZuord(inst, &L.CorrVhcl, 0, inst->xVhcl, inst->yVhcl, &inst->sRoad, &dl, &dlat, &L.LatDev);
        }
        L.CorrPrev.Index = 0;
        L.CorrVhcl.s0 = inst->sRoad;
        L.CorrVhcl.x0 = L.CorrVhcl.x;
        L.CorrVhcl.y0 = L.CorrVhcl.y;
        const double d = std::max(5.0, 0.5 * inst->aAbs * inst->dt * inst->dt + inst->vAbs * inst->dt);
        L.CorrPrev.s0 = inst->sRoad + d;
        if (course) {
            int h = 0;
            ZORDrv_SDCGetPos(inst, L.CorrPrev.s0, &h, &L.CorrPrev.x0, &L.CorrPrev.y0, &nx, &ny, 0);
            L.sPreview = L.CorrPrev.s0;
            // A point lying on the course is correlated with itself. This fills the preview
            // record, including its normal and index, before the first step uses it.
            ZORDrv_LatDynZuord(inst, &L.CorrPrev, 0, L.CorrPrev.x0, L.CorrPrev.y0, &L.sPreview, &dl, &dlat,
                               &L.LatDevPrev);
        }
        L.CorrPrev.s0 = L.sPreview;
        L.CorrPrev.x0 = L.CorrPrev.x;
        L.CorrPrev.y0 = L.CorrPrev.y;
    }
    // Equal values keep the test for a change of sign in offCourseAndPreview from reacting in the
    // first step.
    L.LatDevOld = L.LatDev;
    inst->Vals[1] = L.LatDev;
    /* A restart is where the next step starts from. */
    saveStep(inst);
    return 0;
}

// Moves both records to a given place on a new course. The preview coordinate keeps its distance
// to the vehicle, while both searches start from the same point and index.
void ZORDrv_LatDynCourseReset(tZORDrvInst* inst, int index, double s, double x, double y)
{
    tZORDrvLad& L = inst->Lad;
    L.CorrVhcl.Index = L.CorrPrev.Index = index;
    L.CorrVhcl.s0 = s;
    L.CorrVhcl.x = L.CorrVhcl.x0 = x;
    L.CorrVhcl.y = L.CorrVhcl.y0 = y;
    L.sPreview = L.sPreviewMax = L.CorrPrev.s0 = s + L.dsPreview;
    L.CorrPrev.x = L.CorrPrev.x0 = x;
    L.CorrPrev.y = L.CorrPrev.y0 = y;
    /* a repeated step after the release starts from the new course too */
    L.Committed.CorrVhcl = L.CorrVhcl;
    L.Committed.CorrPrev = L.CorrPrev;
    L.Committed.sPreview = L.Committed.sPreviewMax = L.sPreview;
}

void ZORDrv_EmptyHook(void)
{
}

int ZORDrv_LatDynCoCo(tZORDrvInst* inst)
{
    tZORDrvLad& L = inst->Lad;
    // A new step stores its starting state, a repeated one goes back to it. With SkipStepCopy no
    // copy is made, so the caller must not repeat a step then.
    if (inst->NewTimeStep) {
        if (!inst->SkipStepCopy)
            saveStep(inst);
    } else {
        restoreStep(inst);
    }
    ladQuiet = !inst->NewTimeStep;
    const double dt = inst->dt;
    const int cls = inst->VehicleClass;

    /* The actual steering's rates, for the torque model and the reaction to the actual wheel. */
    L.AngActOld = L.AngActNow;
    L.AngActNow = inst->Steer.AngAct;
    L.AngVelActOld = L.AngVelAct;
    L.AngVelAct = (L.AngActNow - L.AngActOld) * inst->dtInv;
    L.AngAccAct = (L.AngVelAct - L.AngVelActOld) * inst->dtInv;

    /* The rate is that of the filtered error: measured against the last step's total, the
     * feed-forward added there fed back on itself with a gain of PreDynGain / dt and, with the
     * dynamic preview times of 0.09 s, alternated between its clamps at +-5 m/s^2 every step. */
    const double ayErrLast = 2 * L.FiltAyErr[2] - L.FiltAyErr[3];
    curvAhead(inst);
    // These are kept before the functions below change them, because the ramps of the preview time
    // build on the values of the last step.
    L.tPreviewOld = L.tPreview;
    L.tPreviewDynOld = L.tPreviewDyn;
    double ayErr;
    if (courseMode(inst)) {
        L.CorrVhcl.s0 = inst->sRoad;
        L.CorrVhcl.x0 = L.CorrVhcl.x;
        L.CorrVhcl.y0 = L.CorrVhcl.y;
        L.LatDevOld = L.LatDev;
        double dl, dlat;
        /* the tangent at the vehicle from the correlation's last look-up, which was there */
        if (behindLapBegin(inst))
            correlateBehindLapBegin(inst, &dl, &dlat);
        else if (!zuord(inst, &L.CorrVhcl, 0, inst->xVhcl, inst->yVhcl, &inst->sRoad, &dl, &dlat, &L.LatDev,
                        L.TanCourseVhcl))
            ZORDrv_SDCGetTangent(inst, inst->sRoad, L.CorrVhcl.Index, 0, &L.TanCourseVhcl[0], &L.TanCourseVhcl[1]);
        // Placed after the vehicle's correlation and before the preview, so that the look-ups that
        // follow already use the coordinates of the new lap.
        if (inst->LapDriving)
            lapChange(inst);
        // The order matters, as each step feeds the next: the curvature change sets the preview
        // target, the off-course handling turns it into the preview time, this gives the preview
        // point, and from the point follows the demanded curvature.
        curvPreview(inst);
        trailerStab(inst);
        previewTarget(inst);
        offCourseAndPreview(inst);
        double dLong, dLat;
        previewPoint(inst, &dLong, &dLat);
        curvDemand(inst, dLong, dLat);
        if (ladLearnCD(inst) && inst->LearnBlk.Phase == 600 && L.OffCourseState == 0)
            previewAdapt(inst);
        const double ayDem = ZORDrv_LatDynAyDem(L.CurvDDC, inst->vx_l, inst->vy_l, inst->axVehicle);
        // In reverse the demand enters with the opposite sign.
        ayErr = inst->MoveDir == 1 ? inst->ayVehicle - ayDem : inst->ayVehicle + ayDem;
    } else {
        if (cls != 2)
            ladGainRamp(inst);
        /* The ramp T0, ay0, T1, ay1 as the lateral user function or the learning set it. */
        const double t = inst->TimeAcc, T0 = inst->LatMode1[0], a0 = inst->LatMode1[1];
        const double T1 = inst->LatMode1[2], a1 = inst->LatMode1[3];
        double ayDem;
        if (t < T0)
            ayDem = a0;
        else if (t < T1)
            ayDem = a0 + (1 - std::cos(M_PI * (t - T0) / (T1 - T0))) * (a1 - a0) / 2;
        else
            ayDem = a1;
        ayErr = std::clamp(inst->ayVehicle - ayDem, -20.0, 20.0);
    }
    L.ayErr = ladLag2(L.FiltAyErr, ayErr, 0.01, 0.005, dt);

    if (cls == 2) {
        if (inst->Lat.Disabled != 1)
            ZORDrv_MC_Eval(inst);
    } else {
        L.ayErrPrev = ayErrLast;
        // Up to 1 m/s the filter is fed zero instead of the rate, so an old rate fades out rather
        // than being held.
        const double r = (L.ayErr - L.ayErrPrev) * inst->dtInv;
        L.ayErrRate = ladLag2(L.FiltAyErrRate, inst->vx_l > 1 ? r : 0, 0.05, 0.025, dt);
        // The feed-forward is limited to 5 m/s^2 either way and is added after filtering. The
        // error is computed even when lateral control is disabled; only the steering law is then
        // left out.
        L.ayErr += std::clamp(L.ayErrRate * inst->PreDynGain, -5.0, 5.0);
        if (inst->Lat.Disabled != 1)
            ladSteer(inst);
    }
    inst->Vals[1] = L.LatDev;
    // Quiet mode ends with the step, so that later calls on this thread report their errors again.
    ladQuiet = 0;
    return 0;
}
