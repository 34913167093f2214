/*
 * The lite driver functions: creation, per-manoeuvre set-up, step and end of the lateral and the
 * longitudinal lite instance; see ZORDrvInit.h.
 *
 * States of a lite instance: created -> set up (IniLad / IniLod; a failed set-up stops it) ->
 * stepping (FunLad / FunLod) -> stopped (an index of 300 or more, or 102: the commands fade out
 * over 2 s) -> ended (EndLad). The lateral course of control mode 0 lives in the course record
 * (freed with the instance); the longitudinal speed points become the knots of the speed-profile
 * spline, which owns them. The steps allocate nothing.
 */
#include "driver/lib/ZORDrvInit.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/ZORDrvNum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>

// Runs a simulated driver that either only steers or only works the pedals. A set-up first checks
// the order and turns given points into a course or a speed spline; with restart 1 it then loads
// settings, start values and time base. A step takes over feedback and host inputs, settles the
// time step, prepares the state, runs one controller, and keeps its outputs for a later fade
// before writing them back. This marker is shared by the instances: the creation that finds it
// unset sees to the log, and the end that leaves no active driver resets it.
int ZORDrv_LiteMarker = 0;

namespace {

constexpr double kPi = 3.14159265358979323846;

// With no instance there is no error index to raise, so the 400 exists only in the log and in the
// return value.
int noInstance(const char* func)
{
    ZORDrv_Log(400, "No drv struct available.");
    ZORDrv_Log(10, "Function: %s", func);
    return 400;
}

// The result is the stored index, which can differ from level: if 401 is already stored, a new 400
// leaves it in place and 401 is returned. The stop flag decides whether later steps only fade out.
int fail(tZORDrvInst* inst, int level, const char* msg, const char* func, bool stop)
{
    ZORDrv_Log(level, "%s", msg);
    ZORDrv_Log(10, "Function: %s", func);
    ZORDrv_ErrRaise(inst, level);
    if (stop)
        ZORDrv_StopInst(inst);
    return inst->ErrState;
}

// An unknown mode always stops the instance, whatever the restart argument was. The mode has
// already been stored as the order kind by then.
int undefinedMode(tZORDrvInst* inst, int mode, const char* func)
{
    ZORDrv_Log(400, "undefined ControlMode (=%d (allowed: 0,1,2).", mode);
    ZORDrv_Log(10, "Function: %s", func);
    ZORDrv_ErrRaise(inst, 400);
    return ZORDrv_StopInst(inst);
}

float* allocF(int n)
{
    return static_cast<float*>(ZORDrv_malloc(n * (int)sizeof(float)));
}

// The memory functions work with sizes, so n must be the count used for the allocation. The
// pointer is nulled afterwards, which makes a second call harmless.
void freeF(float*& p, int n)
{
    if (p != nullptr)
        ZORDrv_free(n * (int)sizeof(float), p);
    p = nullptr;
}

/* The lite course uses six arrays of the course record and the flags the construction adds;
 * the others stay empty. */
void freeLiteCourse(tZORDrvInst* inst)
{
    // c.n must keep the old length until every array has been released, because each size is
    // computed from it; it is zeroed last.
    auto& c = inst->SDC;
    for (float** p : {&c.s, &c.x, &c.y, &c.WidthLeft, &c.WidthRight, &c.Weight})
        freeF(*p, c.n);
    /* the course construction gives the points their flags */
    if (c.PointFlags != nullptr)
        ZORDrv_free(c.n * (int)sizeof(int32_t), c.PointFlags);
    c.PointFlags = nullptr;
    c.n = 0;
    inst->LiteCourse = 0;
}

/* The given points moved so that the first lies at the vehicle and the first segment points
 * along the vehicle's yaw angle. */
int buildLiteCourse(tZORDrvInst* inst, const tZORDrvLite* lite)
{
    const int n = lite->n_road;
    // Releasing the old course first also leaves all six pointers null, which the clean-up after a
    // failed allocation relies on.
    freeLiteCourse(inst);
    auto& c = inst->SDC;
    float** arrays[] = {&c.s, &c.x, &c.y, &c.WidthLeft, &c.WidthRight, &c.Weight};
    for (float** p : arrays) {
        *p = allocF(n);
        // All six arrays are released again, those not yet allocated being null and skipped. c.n
        // is still 0 here, so the record stays consistent as an empty course.
        if (*p == nullptr) {
            for (float** q : arrays)
                freeF(*q, n);
            return fail(inst, 401, "Can't allocate course points.", "ZORDrv_IniLad", false);
        }
    }
    c.n = n;
    const double x0 = lite->x_road[0], y0 = lite->y_road[0];
    // A single point gives no direction, so the rotation stays 0 and the course is just that point
    // at the vehicle.
    double rot = 0;
    if (n >= 2)
        rot = inst->Dr.Yaw - std::atan2(lite->y_road[1] - y0, lite->x_road[1] - x0);
    // Example: the first segment points along +x and the yaw is 90 degrees, so rot is 90 degrees,
    // cr 0 and sr 1. A point 10 m along x from the first one then lands 10 m along +y from the
    // vehicle.
    const double cr = std::cos(rot), sr = std::sin(rot);
    double s = 0;
    for (int i = 0; i < n; ++i) {
        const double dx = lite->x_road[i] - x0, dy = lite->y_road[i] - y0;
        const double x = inst->Dr.x + cr * dx - sr * dy;
        const double y = inst->Dr.y + sr * dx + cr * dy;
        if (i > 0)
            s += std::hypot(x - c.x[i - 1], y - c.y[i - 1]);
        // The running length is summed in double and rounded only when stored. It is measured
        // between the moved points, starts at 0 and never decreases; the last value becomes sMax.
        c.s[i] = (float)s;
        c.x[i] = (float)x;
        c.y[i] = (float)y;
        c.WidthLeft[i] = c.WidthRight[i] = 0;
        c.Weight[i] = 0.01f;   /* the given course is followed closely */
    }
    c.sMax = s;
    inst->LiteCourse = 1;
    return 0;
}

// The previous course positions are copied after ZORDrv_SDCInit, so they start equal to the follow
// positions as that call leaves them, not to those of an earlier course.
void liteCourseInit(tZORDrvInst* inst)
{
    ZORDrv_SDCInit(inst);
    inst->sCoursePrev[0] = inst->Follow.s[0];
    inst->sCoursePrev[1] = inst->Follow.s[1];
}

/* The speed points as knots of a smoothing spline: at least 5, the last speed repeated 10 m
 * apart. The spline keeps the distance array as its knots. */
int buildSpeedProfile(tZORDrvInst* inst, const tZORDrvLite* lite)
{
    const int nGiven = lite->n_speed;
    // Example with sStartSpeed 50 and the points (0 m, 10 m/s) and (100 m, 20 m/s): the knots lie
    // at 50, 150, 160, 170 and 180 m with speeds 10, 20, 20, 20 and 20. At least one given point
    // is required, since the filling reads the entry before it.
    const int n = std::max(5, nGiven);
    float* s = allocF(n);
    float* v = allocF(n);
    float* w = allocF(n);
    // Any of the three may be missing; freeF skips the null ones. The profile of the previous
    // manoeuvre is untouched at this point.
    if (s == nullptr || v == nullptr || w == nullptr) {
        freeF(s, n);
        freeF(v, n);
        freeF(w, n);
        return fail(inst, 401, "Can't allocate 'we'.", "ZORDrv_IniLod", false);
    }
    for (int i = 0; i < n; ++i) {
        if (i < nGiven) {
            s[i] = (float)(lite->sStartSpeed + lite->s_speed[i]);
            v[i] = (float)lite->v_speed[i];
        } else {
            s[i] = (float)(s[i - 1] + 10.0);
            v[i] = v[i - 1];
        }
        w[i] = 0.01f;
    }
    // The old spline goes before the new one is made, so after a failure no profile is left and
    // the pointer is null.
    ZORDrv_SplineDelete(inst->SDV.Sp);
    inst->SDV.Sp = ZORDrv_GenApproxSpline(n, s, v, w, 0);
    // Speeds and weights are needed only while the spline is generated, but s must outlive this
    // function: it is released here only on failure.
    freeF(v, n);
    freeF(w, n);
    if (inst->SDV.Sp == nullptr) {
        freeF(s, n);
        ZORDrv_Log(400, "%s", "Can't generate spline.");
        ZORDrv_Log(10, "%s", "Function: zordrv_lodyini");
        ZORDrv_ErrRaise(inst, 400);
        return inst->ErrState;
    }
    // From here on the spline owns s, so it must not be freed separately. The assignment comes
    // before the optional output of the profile.
    inst->SDV.Sp->x = s;
    if (inst->OutSdcv)
        ZORDrv_SDVWrite(inst);
    return 0;
}

/* The accepted-step rule of the step, without its messages: dt at least 1e-10. */
void liteTimeStep(tZORDrvInst* inst)
{
    // With AccTStep 1 the host's flag decides. Otherwise a step counts as accepted once more than
    // 0.01 s have passed since the base time: with a base of 1.000 s, a call at 1.005 s is not
    // accepted and one at 1.011 s is.
    if (inst->AccTStep == 1)
        inst->NewTimeStep = inst->Dr.AccStep != 0;
    else
        inst->NewTimeStep = inst->Time > inst->TimeAccPrev + 0.01;
    if (inst->NewTimeStep) {
        ZORDrv_AcceptStep(inst);
        // TimeAcc still holds the time of the preceding call here and becomes the new base. If
        // time has not advanced the base stays, which keeps dt from collapsing.
        if (inst->Time > inst->TimeAcc)
            inst->TimeAccPrev = inst->TimeAcc;
    }
    inst->TimeAcc = inst->Time;
    inst->dt = std::max(1e-10, inst->Time - inst->TimeAccPrev);
    // The lower bound on dt, which also covers time running backwards, keeps this division finite.
    inst->dtInv = 1.0 / inst->dt;
}

// Half a cosine wave from 1 to 0, without a kink at either end: 1 at the stop, 0.5 after 1 s, 0
// from 2 s on. It uses the host's time, as ZORDrv_StopInst does for tStop.
double fadeFactor(const tZORDrvInst* inst)
{
    const double t = inst->Dr.Time - inst->tStop;
    return t >= 2.0 ? 0.0 : (1.0 + std::cos(kPi * t / 2.0)) / 2.0;
}

// Called for accepted steps only. A repeated trial step must still find the values of the last
// accepted one, or differences formed from them would refer to a discarded trial.
void saveDerivativeBase(tZORDrvInst* inst)
{
    inst->ax_lOld = inst->ax_l;
    inst->ay_lOld = inst->ay_l;
    inst->YawAccOld = inst->YawAcc;
    inst->vxOld = inst->vxG;
    inst->vyOld = inst->vyG;
    inst->YawRateOld = inst->YawRate;
}

// Index 102 stops the driver although it lies below 300; other lower levels are reported as 0. The
// steps clear the index at their start, so only messages raised since then count here.
int stepResult(tZORDrvInst* inst)
{
    if (inst->ErrState < 300 && inst->ErrState != 102)
        return 0;
    return ZORDrv_StopInst(inst);
}

/* A gear count given as a double: whole gears within the ratio tables. */
int gearCount(double n)
{
    // Fractions are cut off and the range is enforced, so the result can index the ratio tables:
    // 5.9 gives 5, -1 gives 0, and a value that is not finite gives 0.
    return std::isfinite(n) ? std::clamp((int)n, 0, (int)ZORDrv_nGearMax) : 0;
}

// The index is the gear number, and entry 0 is left alone because the record keeps the gear count
// there. Gears above n are zeroed so that no ratio of an earlier manoeuvre survives, and both
// copies stay equal.
void copyRatios(const double* src, int n, double* knowl, double* ctrl)
{
    for (int g = 1; g <= ZORDrv_nGearMax; ++g)
        knowl[g] = ctrl[g] = g <= n ? src[g] : 0.0;
}

// Grows with the fourth power, so it reacts mainly near the top: 0 gives 2, 0.5 gives 5.125 and
// 0.999 about 51.8. Above 0.999 it jumps to 99; this is tested before the clamp, so values above 1
// get 99 too.
double accuracyGain(double c)
{
    if (c > 0.999)
        return 99;
    c = std::clamp(c, 0.0, 1.0);
    return 2 + 50 * c * c * c * c;
}

// Loads a restart's settings, then start values. The preview and yaw times must be stored before
// ZORDrv_LatDynPreviewSet is called, and ZORDrv_IniLad prepares the state only after this
// function, so that it works with the new settings.
void latSettings(tZORDrvInst* inst, const tZORDrvLite* L)
{
    inst->AccTStep = L->AccTStep;
    inst->MultiStep = 1;
    inst->Long.Active = 0;
    inst->Dr.LiteFlag = 1;
    inst->LiteMode = 1;
    inst->VehicleClass = L->VehicleClass;
    auto& lat = inst->Lat;
    lat.DevMax = L->Lat_DevMax;
    lat.tReact = L->Lat_tReact;
    lat.DevProReact = L->Lat_DevProReact;
    lat.tDwell = L->Lat_tDwell;
    lat.StAHandOverHand = L->Lat_StAHandOverHand;
    lat.tHandOverHand = L->Lat_tHandOverHand;
    lat.SteerByTorque = L->Lat_SteerByTorque;
    lat.RiderRollType = (int32_t)L->Lat_RiderRollType;
    auto& kl = inst->Knowl.Lat;
    kl.tPreview = L->Knowl_Lat_tPreview;
    kl.tYawPro = L->Knowl_Lat_tYawPro;
    kl.tPreDyn = L->Knowl_Lat_tPreDyn;
    /* the lite controller steers with the record's times (the full driver's knowledge) */
    ZORDrv_LatDynPreviewSet(inst);
    kl.StWhlTorqueAmplify = L->Knowl_Lat_StWhlTorqueAmplify;
    kl.StWhlTorqueAmplifyC = L->Knowl_Lat_StWhlTorqueAmplifyC;
    kl.StWhlTorqueAmplifyV = L->Knowl_Lat_StWhlTorqueAmplifyV;
    kl.RiderRollAmplify = L->Knowl_Lat_RiderRollAmplify;
    inst->Vehicle.LenFront = L->Vehicle_LenFront;
    inst->Vehicle.LenRear = L->Vehicle_LenRear;
    inst->Vehicle.Mass = std::fabs(L->Vehicle_Mass);
    auto& kv = inst->Knowl.Vehicle;
    kv.xJerkMax = L->Knowl_Vehicle_xJerkMax;
    kv.yJerkMax = L->Knowl_Vehicle_yJerkMax;
    kv.psiJerkMax = L->Knowl_Vehicle_psiJerkMax;
    kv.t_TPacc = L->Knowl_Vehicle_t_TPacc;
    kv.LimitSpeed = L->Knowl_Vehicle_LimitSpeed;
    kl.StWhlAngleMax = L->Knowl_Lat_StWhlAngleMax;
    kl.StWhlAngleVelMax = L->Knowl_Lat_StWhlAngleVelMax;
    kl.StWhlAngleAccMax = L->Knowl_Lat_StWhlAngleAccMax;
    kl.StWhlTorqueMax = L->Knowl_Lat_StWhlTorqueMax;
    kl.StWhlTorqueVelMax = L->Knowl_Lat_StWhlTorqueVelMax;
    inst->CornerCutCoef = 0;

    lat.AccuracyCoef = L->Lat_AccuracyCoef;
    inst->LatAccGain = accuracyGain(L->Lat_AccuracyCoef);
    // The complement is usually negative: a coefficient of 0.5 has gain 5.125 and complement
    // -4.125. At the top setting it is 0 instead of 1 - 99. The filter is set to the same value,
    // so it begins without a transient.
    inst->LatAccCompl = L->Lat_AccuracyCoef > 0.999 ? 0.0 : 1.0 - inst->LatAccGain;
    ZORDrv_Filt2Set(&inst->LatAccFilt, inst->LatAccCompl);

    inst->tStartActivity = inst->Dr.Time;
    // Steering starts from the angle and torque the host reports, so the takeover begins without a
    // jump.
    inst->Steer.Ang = inst->Dr.SteerAngAct;
    inst->Steer.Trq = inst->Dr.SteerTrqAct;
    auto& ko = inst->Knowl.Long;
    ko.AccPosMax = ko.BrakePedalFMax = ko.BrakeLeverFMax = 1;
    inst->Dr.vz = 0;
    inst->dt = 0.001;
    inst->dtInv = 1000;
    // Both times are put 1 ms before the host's time, matching the dt of 0.001 above, so the first
    // step has a usable interval.
    inst->TimeAcc = inst->TimeAccPrev = inst->Dr.Time - 0.001;
}

// The order matters: settings and ratios first, then inputs and prepared state, and the
// controller's initialisation last, once the pedal thresholds are known.
void longSettings(tZORDrvInst* inst, const tZORDrvLite* L)
{
    inst->MultiStep = 1;
    inst->AccTStep = L->AccTStep;
    inst->Long.Active = 1;
    auto& lon = inst->Long;
    lon.DevMax = inst->Given.LongDevMax = std::fabs(L->Long_DevMax);
    /* The record's two accuracy coefficients in their order: lateral, then longitudinal. */
    inst->LongAcc1 = std::clamp(L->Lat_AccuracyCoef, 0.0, 1.0);
    // The fifth root lifts small values strongly: 0.5 becomes about 0.87, while 0 and 1 stay as
    // they are.
    inst->LongAcc1Pow = std::pow(inst->LongAcc1, 0.2);
    lon.AccuracyCoef = L->Long_AccuracyCoef;
    inst->LongAccGain = accuracyGain(L->Long_AccuracyCoef);
    lon.tReact = L->Long_tReact;
    lon.SmoothCoef = L->Long_SmoothCoef;
    lon.SmoothThrottleLimit = L->Long_SmoothThrottleLimit;
    lon.TractionControl = L->Long_TractionControl;
    lon.DriveCycle_Coef = L->Long_DriveCycle_Coef;
    lon.DriveCycle_Tol = L->Long_DriveCycle_Tol;
    lon.DragTorqueBraking = L->Long_DragTorqueBraking;
    lon.SDVRandom_A = L->Long_SDVRandom_A / 3.6;   /* km/h in the record */
    // The record gives a frequency, the controller a period: 0.1 Hz becomes 10 s. Below 1e-6,
    // including 0 and negative values, the period is fixed at 1000000 s, which avoids a division
    // by zero.
    lon.SDVRandom_T = L->Long_SDVRandom_f < 1e-6 ? 1000000.0 : 1.0 / L->Long_SDVRandom_f;

    const double m = std::fabs(L->Vehicle_Mass);
    inst->Vehicle.Mass = m;
    inst->Vehicle.LenFront = L->Vehicle_LenFront;
    inst->Vehicle.LenRear = L->Vehicle_LenRear;
    auto& kv = inst->Knowl.Vehicle;
    kv.xJerkMax = L->Knowl_Vehicle_xJerkMax;
    kv.yJerkMax = L->Knowl_Vehicle_yJerkMax;
    kv.psiJerkMax = L->Knowl_Vehicle_psiJerkMax;
    kv.t_TPacc = L->Knowl_Vehicle_t_TPacc;
    kv.LimitSpeed = L->Knowl_Vehicle_LimitSpeed;
    auto& ko = inst->Knowl.Long;
    ko.ThrottleVelRelease = L->Knowl_Long_ThrottleVelRelease;
    ko.ThrottleVelPush = L->Knowl_Long_ThrottleVelPush;
    ko.BrakeVelRelease = L->Knowl_Long_BrakeVelRelease;
    ko.BrakeVelPush = L->Knowl_Long_BrakeVelPush;
    ko.ActuatorAccMax = L->Knowl_Long_ActuatorAccMax;
    ko.AccPosMax = L->Knowl_Long_AccPosMax;
    ko.BrakePedalFMax = L->Knowl_Long_BrakePedalFMax;
    ko.BrakeLeverFMax = L->Knowl_Long_BrakeLeverFMax;
    ko.StartRpmOffset = L->Knowl_Long_StartRpmOffset;
    ko.tActionMin = L->Knowl_Long_tActionMin;
    ko.tPreStart = L->Knowl_Long_tPreStart;
    ko.dtSwitchGear = L->Knowl_Long_dtSwitchGear;
    /* Heavier vehicles look further ahead. */
    const double extra = m <= 1000 ? 0.0 : m <= 3500 ? 0.4 * (m - 1000) / 2500 : 0.4 + 0.6 * (m - 3500) / 34500;
    // The mass supplement in seconds is 0 up to 1000 kg, 0.2 at 2250 kg, 0.4 at 3500 kg and 1.0 at
    // 38000 kg, and it keeps growing beyond that. Record and controller get the same sum.
    ko.tPreviewAcc = inst->Lod.tPreviewAcc = L->Knowl_Long_tPreviewAcc + extra;
    ko.tPreviewBra = inst->Lod.tPreviewBra = L->Knowl_Long_tPreviewBra + extra;
    ko.tPreEngDyn = L->Knowl_Long_tPreEngDyn;
    ko.tPreBraDyn = L->Knowl_Long_tPreBraDyn;
    ko.ThrottleAmp = L->Knowl_Long_ThrottleAmp;
    ko.BrakeAmp = L->Knowl_Long_BrakeAmp;
    ko.ClutchAmp = L->Knowl_Long_ClutchAmp;
    lon.dtAccBrake = L->Long_dtAccBrake;
    lon.dtAccBrakeKind = L->Long_dtAccBrakeKind;
    auto& ds = inst->DecShift;
    ds.tSwitchGear = L->DecShift_tSwitchGear;
    ds.tSwitchGear_asCoef = L->DecShift_tSwitchGear_asCoef;
    ds.tSwitchGear_asCoef_down = L->DecShift_tSwitchGear_asCoef_down;
    ds.tSwitchGearChange_Coef = L->DecShift_tSwitchGearChange_Coef;
    ds.tSSNeutralGear = L->DecShift_tSSNeutralGear;
    ZORDrv_SetDriveChar(inst);

    const tZORDrvDr& D = inst->Dr;
    inst->Gas = D.PedalFb[0];
    inst->Brake = D.PedalFb[1];
    inst->Clutch = D.PedalFb[3];
    inst->BrakePark = D.PedalFb[4];
    // One signed command stands for both pedals, and the brake wins: brake 0.3 gives -0.3 even
    // with gas applied, and gas 0.4 without brake gives 0.4.
    inst->LongCmd = inst->Brake > 0 ? -inst->Brake : inst->Gas;
    inst->LodSpeedLimit = 9999;
    inst->LodTau = 0.05;
    inst->tStartActivity = D.Time;
    inst->sRoad = L->sStartSpeed;

    inst->PowertrainKind = L->PTKind;
    inst->GBKind = L->GBKind;
    inst->DecShiftOn = L->GBKind == 1 || L->GBKind == 2;
    ds.nFGears = gearCount(L->nFGears);
    ds.nBGears = gearCount(L->nBGears);
    ds.nEngineIdle = L->DecShift_nEngineIdle;
    ds.UseBrakePark = L->DecShift_UseBrakePark;
    inst->Learn.vIdle = L->Learn_vIdle;
    kv.rWheel = inst->CtrlVhcl.rWheel = L->Knowl_Vehicle_rWheel;
    kv.iDiff = inst->CtrlVhcl.iDiff = L->Knowl_Vehicle_iDiff;
    // Entry 0 of each ratio array in the record holds the number of gears, the ratios follow from
    // entry 1. The count is limited before it is used to copy them.
    kv.nFGear = inst->CtrlVhcl.nFGear = gearCount(L->Knowl_Vehicle_iFGear[0]);
    kv.nBGear = inst->CtrlVhcl.nBGear = gearCount(L->Knowl_Vehicle_iBGear[0]);
    copyRatios(L->Knowl_Vehicle_iFGear, kv.nFGear, kv.iFGear, inst->CtrlVhcl.iFGear);
    copyRatios(L->Knowl_Vehicle_iBGear, kv.nBGear, kv.iBGear, inst->CtrlVhcl.iBGear);
    for (int g = 1; g <= ZORDrv_nGearMax; ++g) {
        inst->nEngMin[g] = L->nEngMin[g];
        inst->nEngMax[g] = L->nEngMax[g];
    }

    inst->Dr.AccStep = 1;
    inst->Dr.LiteFlag = 1;
    // Makes the next ZORDrv_FunLod estimate the engine speed once, and that step clears the flag
    // again.
    inst->Dr.FreshSetUp = 1;
    inst->LiteMode = 1;
    inst->dt = 0.001;
    inst->dtInv = 1000;
    inst->TimeAcc = inst->TimeAccPrev = D.Time - 0.001;
    ZORDrv_InputCopy(inst);
    ZORDrv_StatePrep(inst);
    ko.tPreEngDead = L->Knowl_Long_tPreEngDead;
    ko.tPreBraDead = L->Knowl_Long_tPreBraDead;
    ko.ThrottlePfP = L->Knowl_Long_ThrottlePfP;
    ko.BrakePfP = L->Knowl_Long_BrakePfP;
    // The internal thresholds must follow the record's values, because ZORDrv_FunLod passes both
    // to the pedal conversion.
    inst->ThrottlePfPInt = 0.1 * ko.ThrottlePfP;
    inst->BrakePfPInt = 0.1 * ko.BrakePfP;
    ZORDrv_LongDynInitCont(inst);
}

/* Engine speed from the speed at a fresh set-up: the wheel's speed through the current gear. */
void estimateEngineSpeed(tZORDrvInst* inst)
{
    const auto& cv = inst->CtrlVhcl;
    const int gear = (int)inst->GearNo;
    double ratio = 0;
    if (gear > 0 && gear <= cv.nFGear)
        ratio = cv.iFGear[gear];
    else if (gear < 0 && -gear <= cv.nBGear)
        ratio = cv.iBGear[-gear];
    // Without a positive radius nEng keeps its value. The filter is set either way, so it starts
    // at the speed in use.
    if (cv.rWheel > 0)
        inst->nEng = std::fabs(inst->vx_l) / cv.rWheel * cv.iDiff * ratio;
    ZORDrv_Filt2Set(&inst->nEngFilt, inst->nEng);
}

}  // namespace

tZORDrvInst* ZORDrv_liteNew(const char* logName, int vehicleClass)
{
    tZORDrvInst* inst = ZORDrv_New();
    if (inst == nullptr)
        return nullptr;
    inst->VehicleClass = vehicleClass;
    // Later instances share the log that is already there; their logName is ignored.
    if (ZORDrv_LiteMarker == ZORDrv_LiteMarkerSet)
        return inst;
    ZORDrv_LiteMarker = ZORDrv_LiteMarkerSet;
    ZORDrv_LogBanner(0);
    std::snprintf(inst->DrvFName, sizeof inst->DrvFName, "%s",
                  logName != nullptr && logName[0] != '\0' ? logName : "./ZORDriver-lite");
    if (!ZORDrvLog.active) {
        ZORDrv_LogOpen(inst->DrvFName);
        ZORDrv_Log(0, " ZORDrv-LogFile: '%s'\n\n", ZORDrvLog.FName);
    }
    // Tested again because ZORDrv_LogOpen may have failed. Resetting the marker lets the next
    // creation try once more.
    if (!ZORDrvLog.active) {
        ZORDrv_Log(401, "Can't allocate new driver (II).");
        ZORDrv_Log(10, "Function: ZORDrv_liteNew");
        /* No instance is handed out: release it instead of leaving it alive and counted. */
        ZORDrv_LiteMarker = 0;
        --Drv_nlwd_active;
        ZORDrv_Delete(inst);
        return nullptr;
    }
    return inst;
}

int ZORDrv_IniLad(tZORDrvInst* inst, const tZORDrvLite* lite, int restart)
{
    if (inst == nullptr || lite == nullptr)
        return noInstance("ZORDrv_IniLad");
    const int mode = lite->ControlMode;
    inst->LatOrderKind = mode;
    /* The controller's course source: the ramp has none, the others follow the lite course. */
    inst->Lad.ControlMode = mode == 1 ? 1 : 0;
    switch (mode) {
    case 0:
        if (lite->n_road <= 0 || lite->x_road == nullptr || lite->y_road == nullptr)
            return fail(inst, 400, "No course defined (ControlMode=0 and n_road=0).", "ZORDrv_IniLad", true);
        // The course is built before the settings are loaded, so a failure here leaves the
        // controller settings as they were.
        if (buildLiteCourse(inst, lite) != 0)
            return inst->ErrState;
        break;
    case 1:
        std::copy(lite->Mode1, lite->Mode1 + 4, inst->LatMode1);
        // The third value is kept at least 0.5 above the first: with 1.0 and 1.2 it becomes 1.5.
        inst->LatMode1[2] = std::max(inst->LatMode1[2], inst->LatMode1[0] + 0.5);
        break;
    case 2:
        inst->LatUserData = lite->LatUserData;
        inst->LatUserFunc = lite->LatUserFunc;
        break;
    default:
        return undefinedMode(inst, mode, "ZORDrv_IniLad");
    }

    if (restart == 1) {
        // The state is prepared from the fresh inputs before the course is initialised, and the
        // steering controller starts last, when settings, state and course are all in place.
        latSettings(inst, lite);
        ZORDrv_InputCopy(inst);
        ZORDrv_StatePrep(inst);
        if (mode == 0)
            liteCourseInit(inst);
        ZORDrv_LatDynStart(inst);
        std::fill(std::begin(inst->UserCourse), std::end(inst->UserCourse), 0.0);
        ZORDrv_Filt2Set(&inst->UserCourseFilt, 0);
    } else if (mode == 0) {
        // Without a restart only the course is replaced; settings, time base and steering state
        // carry on from the running manoeuvre.
        liteCourseInit(inst);
    }
    if (inst->ErrState < 300)
        return 0;
    return ZORDrv_StopInst(inst);
}

int ZORDrv_FunLad(tZORDrvInst* inst)
{
    if (inst == nullptr)
        return noInstance("ZORDrv_FunLad");
    // Each step judges only its own messages. An earlier stop is not lost, since Stopped and
    // StopErr are kept apart from the index.
    inst->ErrState = 0;
    ZORDrv_SteerFeedback(inst);
    ZORDrv_InputCopy(inst);
    if (inst->Stopped) {
        // Only the angle fades; torque and rider roll stay at their last values. An instance
        // stopped before its first step has zeros here, as the block is zero-filled at creation.
        const double k = fadeFactor(inst);
        const auto& H = inst->Held;
        inst->Steer.Ang = H.StAng * k;
        inst->Steer.AngVel = inst->Steer.AngAcc = 0;
        inst->Steer.Trq = H.StTrq;
        inst->Rider.RollAng = H.RollAng;
        inst->Rider.RollVel = H.RollVel;
        ZORDrv_OutputCopy(inst);
        return 1;
    }
    inst->LatCourseV = inst->vAbs;
    liteTimeStep(inst);
    ZORDrv_StatePrep(inst);
    ZORDrv_LatDynCoCo(inst);
    auto& H = inst->Held;
    // Stored before the result is judged, so the step that causes the stop supplies the values
    // from which the fade starts.
    H.StAng = inst->Steer.Ang;
    H.StTrq = inst->Steer.Trq;
    H.RollAng = inst->Rider.RollAng;
    H.RollVel = inst->Rider.RollVel;
    H.Time = inst->Time;
    if (inst->NewTimeStep)
        saveDerivativeBase(inst);
    ZORDrv_OutputCopy(inst);
    inst->Dr.sRoad[0] = inst->sRoad;
    return stepResult(inst);
}

int ZORDrv_IniLod(tZORDrvInst* inst, const tZORDrvLite* lite, int restart)
{
    if (inst == nullptr || lite == nullptr)
        return noInstance("ZORDrv_IniLod");
    const int mode = lite->ControlMode;
    inst->LongOrderKind = inst->LongOrderKindCopy = mode;
    switch (mode) {
    case 0:
        if (lite->n_speed <= 0 || lite->s_speed == nullptr || lite->v_speed == nullptr)
            return fail(inst, 400, "No speed defined (ControlMode=0 and n_speed=0).", "ZORDrv_IniLod", true);
        // As with the steering course, the profile is exchanged first; without a restart it is the
        // only thing that changes in this mode.
        if (buildSpeedProfile(inst, lite) != 0)
            return inst->ErrState;
        break;
    case 1:
        std::copy(lite->Mode1, lite->Mode1 + 4, inst->LongMode1);
        inst->LongMode1[2] = std::max(inst->LongMode1[2], inst->LongMode1[0] + 0.5);
        break;
    case 2:
    case 3:
        inst->LongUserData = lite->LongUserData;
        inst->LongUserFunc = lite->LongUserFunc;
        break;
    default:
        return undefinedMode(inst, mode, "ZORDrv_IniLod");
    }
    if (restart == 1)
        longSettings(inst, lite);
    return 0;
}

int ZORDrv_FunLod(tZORDrvInst* inst)
{
    if (inst == nullptr)
        return noInstance("ZORDrv_FunLod");
    inst->ErrState = 0;
    ZORDrv_PedalFeedback(inst);
    ZORDrv_InputCopy(inst);
    // The course position is an input here, supplied by the host, whereas ZORDrv_FunLad reports it
    // in the same element.
    inst->sRoad = inst->Dr.sRoad[0];
    if (inst->Stopped) {
        const double k = fadeFactor(inst);
        const auto& H = inst->Held;
        inst->Gas = H.Gas * k;
        inst->Brake = H.Brake * k;
        inst->BrakeLever = H.BrakeLever * k;
        ZORDrv_OutputCopy(inst);
        return 1;
    }
    if (inst->Dr.FreshSetUp == 1) {
        inst->Dr.FreshSetUp = 0;
        estimateEngineSpeed(inst);
    }
    liteTimeStep(inst);
    ZORDrv_StatePrep(inst);
    ZORDrv_LongDynCoCo(inst);
    const auto& K = inst->Knowl.Long;
    // The controller works in its internal pedal scale. The held values below are taken after the
    // conversion, so the fade can scale them without converting again.
    inst->Gas = ZORDrv_PedalFromInternal(inst->Gas, inst->ThrottlePfPInt, K.ThrottlePfP);
    inst->Brake = ZORDrv_PedalFromInternal(inst->Brake, inst->BrakePfPInt, K.BrakePfP);
    auto& H = inst->Held;
    H.Gas = inst->Gas;
    H.Brake = inst->Brake;
    H.BrakeLever = inst->BrakeLever;
    H.Time = inst->Time;
    if (inst->NewTimeStep) {
        saveDerivativeBase(inst);
        inst->ShiftReqSaved = inst->Dr.ShiftRequest;
        /* The course reference speed follows the speed within the requested rates. */
        const double target = inst->vx_l;
        const double up = inst->ReCon.Accel * inst->dt, down = inst->ReCon.Decel * inst->dt;
        // Example: reference 19 m/s, speed 20 m/s, Accel 2 and dt 0.01 allow a rise of 0.02,
        // giving 19.02 m/s. With both rates 0 the reference stands still. The rates must not be
        // negative, as the lower bound may not exceed the upper.
        inst->vFolModeChange = std::clamp(target, inst->vFolModeChange - down, inst->vFolModeChange + up);
    }
    ZORDrv_OutputCopy(inst);
    return stepResult(inst);
}

// Serves both kinds, since nothing here depends on the controller. When the finish reports a
// problem, marker and log callback stay as they are.
int ZORDrv_EndLad(tZORDrvInst* inst)
{
    if (ZORDrv_Finish(inst) != 0) {
        ZORDrv_Log(400, "Problems in finish procedure.");
        ZORDrv_Log(10, "Function: ZORDrv_EndLod/ZORDrv_EndLad");
        return 400;
    }
    // With the last active driver gone, the next ZORDrv_liteNew counts as the first again and sees
    // to the log itself.
    if (ZORDrv_LiteMarker == ZORDrv_LiteMarkerSet && Drv_nlwd_active <= 0) {
        ZORDrv_LiteMarker = 0;
        ZORDrvLog.RawFunc = nullptr;
    }
    return 0;
}

int ZORDrv_EndLod(tZORDrvInst* inst)
{
    return ZORDrv_EndLad(inst);
}
