/*
 * Defaults, checks, application, read-back and print of the driver parameter record; see
 * ZORDrvParam.h. ZORDrv_ParamSet corrects what it can and reports each correction (level 325 and a
 * "Function:" line); it never fails. The record's counts are limited to their tables' capacities
 * before anything is copied, whatever the host filled in.
 */
#include "driver/lib/ZORDrvParam.h"

#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Factors into SI units: 50 km/h becomes 13.89 m/s, and 1000 rpm become 104.72 rad/s. kToDeg turns
// radians back into degrees for messages.
constexpr double kKmh = 1 / 3.6;
constexpr double kDeg = 0.017453292;
constexpr double kRpm = 0.104719755;
constexpr double kToDeg = 57.29577951;

// A negative count becomes 0, so the loops that use it simply do not run.
int clampCount(int n, int max)
{
    return std::clamp(n, 0, max);
}

// Cuts a text that is too long and always terminates the result. The source goes through "%s", so
// percent signs in it are copied literally; it must itself be terminated.
void copyText(char* dst, size_t size, const char* src)
{
    std::snprintf(dst, size, "%s", src);
}

// Logs the message at level 325 and the line naming the function at a level of its own, 1 unless
// the caller passes another.
void wrongValue(const char* text, int continuationLevel = 1)
{
    ZORDrv_Log(325, "%s", text);
    ZORDrv_Log(continuationLevel, "Function: ZORDrv_ParamSet");
}

// Logs the structure sizes this library was compiled with, so that they can be compared with the
// host's. Both ZORDrv_ParamSet and ZORDrv_ParamGet call it in operating mode 1003 only.
void sizeCheck(const char* func, double t)
{
    ZORDrv_Log(10, "%s", "");
    ZORDrv_Log(10, "%s (t=%f): Check of user structures size:", func, t);
    ZORDrv_Log(10, "     size of parameter structure tZORDrvParam = %d", (int)sizeof(tZORDrvParam));
    ZORDrv_Log(10, "     size of driver    structure tZORDrvDr    = %d", (int)sizeof(tZORDrvDr));
    ZORDrv_Log(10, "     size of driver    structure tZORDrvLite  = %d", (int)sizeof(tZORDrvLite));
}

/* The steering-wheel limits: absolute values of at least 1 deg. */
double steerLimit(double value, const char* name)
{
    // The sign is dropped first, so a limit given as -630 deg counts as 630 deg. An entry of -0.5
    // deg is reported as 0.5 deg and replaced by 1 deg; 0 is raised likewise.
    value = std::fabs(value);
    if (value < kDeg) {
        // The text is formatted before the value is replaced, so the message shows what the host
        // gave.
        char text[160];
        std::snprintf(text, sizeof text, "%s too small (%fdeg), has to be bigger than 1 deg.", name,
                      value * kToDeg);
        wrongValue(text);
        value = kDeg;
    }
    return value;
}

}  // namespace

// Fills the whole record so that the host need only change what differs. The first argument is not
// used. -9999 marks entries without a value of their own; of these, ZORDrv_ParamSet resolves only
// the engine speeds per gear and passes the others on as they are.
void ZORDrv_ParamDefaults(void*, tZORDrvParam* p)
{
    // Whatever is not listed below is 0 by this, among it the gear counts, the number of junctions
    // and the texts. The record must therefore stay plain data without constructors.
    std::memset(p, 0, sizeof *p);
    p->MultiStep = 1;
    p->OperatingMode = 1;
    p->AccTStep = 1;
    p->CourseShapeCoef = 1;
    p->PylonShiftFdCoef = 0.1;
    p->PylonShiftBkCoef = 0.1;

    p->Lat.RiderRollType = 3;
    p->Lat.AccuracyCoef = 1;
    p->Lat.StTrqRequestSensitivity = 1;
    p->Lat.StTrqRequestCompCoef = 1;

    p->Long.Active = 1;
    // One point is enough here: ZORDrv_ParamSet extends a single entry to two with the same
    // exponents.
    p->Long.nGGExp = 1;
    p->Long.GGExp_v[0] = (float)(50 * kKmh);
    p->Long.GGExp_Acc[0] = 1;
    p->Long.GGExp_Brake[0] = 1;
    p->Long.TractionControl = 1;
    // About 278 m/s, far above ordinary road speeds, so by default this value hardly acts as a
    // limit.
    p->Long.CruisingSpeed = 1000 * kKmh;
    p->Long.dtAccBrake = 0.1;
    p->Long.axMax = 2;
    p->Long.axMin = -4;
    p->Long.ayMax = 4;
    p->Long.SmoothThrottleLimit = 1;
    p->Long.AccuracyCoef = 1;
    p->Long.Rally_BrakeSlipCoef = 0.5;
    p->Long.Rally_SideSlipCoef = 0.5;
    p->Long.DriveCycle_Tol = 0.5;
    p->Long.SDVRandom_f = 1;
    p->GBKind = 1;

    p->DecShift.UseBrakePark = 1;
    p->DecShift.tSwitchGear = 0.5;
    p->DecShift.tSwitchGear_asCoef_down = -999;
    p->DecShift.tSSNeutralGear = -1;
    p->DecShift.nEngineIdle = 1000 * kRpm;
    // The tables per gear are indexed by gear number from 1; entry 0 is not used. Gear 1 gets real
    // values because it is the one the higher gears inherit from.
    p->DecShift.nEngMin[1] = 1000 * kRpm;
    p->DecShift.nEngMax[1] = 4000 * kRpm;
    // Up and down speeds of about 1047 and 10.4 rad/s lie far outside the range from nEngMin to
    // nEngMax.
    p->DecShift.nEngUp[1] = 9999 * kRpm;
    p->DecShift.nEngDown[1] = 99 * kRpm;
    // Runs up to and including ZORDrv_nGearMax, so the tables need one entry more than there are
    // gears. The marker makes every higher gear take over the value of the gear below in
    // ZORDrv_ParamSet.
    for (int g = 2; g <= ZORDrv_nGearMax; g++)
        p->DecShift.nEngMin[g] = p->DecShift.nEngMax[g] = p->DecShift.nEngUp[g] =
            p->DecShift.nEngDown[g] = -9999;

    p->Vehicle.LenFront = 1.2;
    p->Vehicle.LenRear = 1.6;
    p->Vehicle.Width = 1.8;
    p->Vehicle.Mass = 2000;
    p->Vehicle.Izz = 1800;

    p->Learn.Remember = 1;
    p->Learn.WeakSide = 1;
    p->Learn.JerkYRed = 0.05;
    p->Learn.PT_Kind = 1;
    p->Learn.PT_h_COG = 0.5;
    p->Learn.vIdle = 10 * kKmh;
    p->Learn.G2GearNo = -9999;
    p->Learn.G3GearNo = -9999;
    p->Learn.axBra_vG2nEng05 = -9999;
    p->Learn.axDragG1 = 0.5;

    // Angles are given in degrees here and stored in radians: the steering-wheel limit of 630 deg
    // becomes about 11.0 rad.
    auto& kl = p->Knowl.Lat;
    kl.LimitSideSlip = 10 * kDeg;
    kl.StWhlAngleMax = 630 * kDeg;
    kl.StWhlAngleVelMax = 500 * kDeg;
    kl.StWhlAngleAccMax = 3000 * kDeg;
    kl.StWhlTorqueMax = 20;
    kl.StWhlTorqueVelMax = 1000;
    // These times and the torque factors below reach the instance with their marker, since
    // ZORDrv_ParamSet copies them unchecked.
    kl.tPreview = kl.tYawPro = kl.tPreDyn = -9999;
    kl.StWhlTorqueAmplify = kl.StWhlTorqueAmplifyC = kl.StWhlTorqueAmplifyV = -9999;
    kl.RiderRollAmplify = 1;

    auto& ko = p->Knowl.Long;
    ko.tActionMin = 1;
    ko.tStart = 2;
    ko.tPreStart = 0.1;
    ko.StartRpmOffset = 500 * kRpm;
    ko.AccPosMax = 1;
    ko.BrakePedalFMax = 500;
    ko.BrakeLeverFMax = 150;
    ko.ThrottleVelRelease = ko.ThrottleVelPush = ko.BrakeVelRelease = ko.BrakeVelPush = 10;
    ko.ActuatorAccMax = 1000;
    ko.ThrottleAmp = ko.BrakeAmp = ko.ClutchAmp = 1;
    ko.RaceLearnRate = 0.75;
    ko.tPreviewAcc = 1.5;
    ko.tPreviewBra = 1;
    ko.tPreEngDyn = 0.1;
    ko.tPreBraDyn = 0.05;
    // Must agree with the number of points the loop below fills.
    ko.nSlipMax = 2;
    // Points at 10 and 20 km/h, stored as 2.78 and 5.56 m/s, with equal slip values, so the
    // characteristic is flat.
    for (int i = 0; i < 2; i++) {
        ko.SlipMax_v[i] = (float)(10 * (i + 1) * kKmh);
        ko.SlipMax_Long[i] = 0.2f;
        ko.SlipMax_Side[i] = 0.20135792f;
    }

    auto& kv = p->Knowl.Vehicle;
    kv.xJerkMax = 500;
    kv.yJerkMax = 500;
    kv.psiJerkMax = 5000 * kDeg;
    kv.t_TPacc = 0.001;
    kv.LimitSpeed = 500 * kKmh;
    kv.iDiff = 3.84;
    kv.rWheel = 0.3;
    const double ratios[] = {3.58, 2.05, 1.35, 0.95, 0.76};
    // The list of ratios starts at index 0, the gear table at 1. Gears above the fifth take 0.75,
    // which also keeps the index inside the list. The gear counts remain 0, so a host that uses
    // the ratios has to set them too.
    for (int g = 1; g <= ZORDrv_nGearMax; g++) {
        kv.iFGear[g] = g <= 5 ? ratios[g - 1] : 0.75;
        kv.iBGear[g] = 99999;
    }
    kv.Aero.n = 10;
    kv.Aero.Factor_axAccel = 1;
    kv.Aero.Factor_axDecel = 1;
    kv.Aero.Factor_ay = 0.95;
    // Ten points from 10 to 100 km/h with the same accelerations throughout, so the map does not
    // depend on speed until the host fills it in.
    for (int i = 0; i < 10; i++) {
        kv.Aero.v[i] = 10 * (i + 1) * kKmh;
        kv.Aero.axAccel[i] = 5;
        kv.Aero.axDecel[i] = -5;
        kv.Aero.ay[i] = 5;
    }

    p->Traffic.TimeGapMin = 1.8;
    p->Traffic.TimeGapMax = 3.6;
    p->Traffic.DistMin = 6;
    p->Traffic.DistMax = 250;
    p->Traffic.EcoCoef = 0.75;
    p->Traffic.Overtake_Rate = 1;
    p->Traffic.Overtake_dSpeedMin = 10 * kKmh;
    p->Traffic.Overtake_Multilane = 1;
}

// Takes the host's record over into the instance, section by section. Later sections rely on
// earlier ones, so their order matters: band mode moves limits already corrected, and the gear
// ratios need the shifting counts and the learning switches. Some completions are also written
// back into p, which is why it is not const. Parameterised is set at the end only while ErrState
// is below 300; otherwise it keeps its value.
void ZORDrv_ParamSet(tZORDrvInst* inst, tZORDrvParam* p)
{
    // Asks the record for the mode, because the instance receives it only further down.
    if (p->OperatingMode == 1003)
        sizeCheck("ZORDrv_ParamSet", inst->Time);
    inst->Dr.StepPart = 0;

    /* 1. Texts */
    copyText(inst->DrvFName, sizeof inst->DrvFName, p->DrvFName);
    copyText(inst->Learn.KnowlIdent, sizeof inst->Learn.KnowlIdent, p->Learn.KnowlIdent);
    copyText(inst->Learn.ResultIdent, sizeof inst->Learn.ResultIdent, p->Learn.ResultIdent);

    /* 2. Control information and course selection */
    inst->MultiStep = p->MultiStep;
    inst->OperatingMode = p->OperatingMode;
    inst->CheckIFData = p->CheckIFData;
    inst->AccTStep = p->AccTStep;
    inst->OutSdcv = p->OutSdcv;
    inst->VehicleClass = p->VehicleClass;
    inst->tStartActivity = p->tStartActivity;
    inst->IdentifyEndofCourse = p->IdentifyEndofCourse;
    inst->LapDriving = p->LapDriving;
    // Negative values are raised to 0 here, while the two coefficients that follow may have either
    // sign and pass unchanged.
    inst->CornerCutCoef = std::max(0.0, p->CornerCutCoef);
    inst->ApexShiftCoef = p->ApexShiftCoef;
    inst->CornerRoundCoef = p->CornerRoundCoef;
    inst->CourseShapeCoef = p->CourseShapeCoef;
    inst->PylonShiftFdCoef = p->PylonShiftFdCoef;
    inst->PylonShiftBkCoef = p->PylonShiftBkCoef;
    // Limited to -2..2 and kept under another name; ZORDrv_ParamGet returns the limited value as
    // LaneLineCoef.
    inst->JunLaneOffsCoef = std::clamp(p->LaneLineCoef, -2.0, 2.0);

    /* 3. Lateral dynamics */
    auto& lat = inst->Lat;
    lat.Disabled = p->Lat.Disabled;
    lat.SteerByTorque = p->Lat.SteerByTorque;
    lat.RiderRollType = p->Lat.RiderRollType;
    lat.TolDriveContraCourse = p->Lat.TolDriveContraCourse;
    // This limit and the reaction and dwell times below are lifted to 0 when negative. The value
    // as the host gave it is still stored in Given.LatDevMax.
    lat.DevMax = std::max(0.0, p->Lat.DevMax);
    lat.tReact = std::max(0.0, p->Lat.tReact);
    lat.DevProReact = std::max(0.0, p->Lat.DevProReact);
    lat.tDwell = std::max(0.0, p->Lat.tDwell);
    lat.StAHandOverHand = std::max(0.0, p->Lat.StAHandOverHand);
    lat.tHandOverHand = std::max(0.0, p->Lat.tHandOverHand);
    lat.AccuracyCoef = std::max(0.0, p->Lat.AccuracyCoef);
    lat.StTrqRequestSensitivity = std::max(0.0, p->Lat.StTrqRequestSensitivity);
    // The lower bound is 0.001 instead of 0, so this coefficient is never zero in the instance.
    lat.StTrqRequestCompCoef = std::max(0.001, p->Lat.StTrqRequestCompCoef);

    /* 4. GG exponents */
    auto& lon = inst->Long;
    lon.Active = p->Long.Active;
    const int nGG = clampCount(p->Long.nGGExp, ZORDrv_nGGExpMax);
    // Set before the branches, so a record without points leaves the characteristic empty instead
    // of keeping that of an earlier call. The message appears only if longitudinal control is
    // active.
    lon.nGGExp = 0;
    if (nGG == 0) {
        if (p->Long.Active)
            wrongValue("No values defined for GG-Exponent.");
    } else {
        // A single point gets a second one 10 m/s higher with the same exponents, so that an
        // interval exists: the default at 13.89 m/s is joined by one at 23.89 m/s. The completion
        // goes into the record too, and a repeated call then finds two points.
        if (nGG == 1) {
            p->Long.GGExp_v[1] = p->Long.GGExp_v[0] + 10.0f;
            p->Long.GGExp_Acc[1] = p->Long.GGExp_Acc[0];
            p->Long.GGExp_Brake[1] = p->Long.GGExp_Brake[0];
            p->Long.nGGExp = 2;
        }
        // The instance thus holds either no point or at least two.
        lon.nGGExp = nGG == 1 ? 2 : nGG;
        for (int i = 0; i < lon.nGGExp; i++) {
            lon.GGExp_v[i] = p->Long.GGExp_v[i];
            lon.GGExp_Acc[i] = p->Long.GGExp_Acc[i];
            lon.GGExp_Brake[i] = p->Long.GGExp_Brake[i];
        }
    }

    /* 5. Driving with maximal speed */
    lon.DrivMaxSpeed = p->Long.DrivMaxSpeed;
    // Only 0, 1 and 2 are accepted; 3 or -1 is reported and then treated as 0.
    if (lon.DrivMaxSpeed < 0 || lon.DrivMaxSpeed > 2) {
        wrongValue("Wrong value for drive with max speed.");
        lon.DrivMaxSpeed = 0;
    }

    /* 6. Longitudinal values */
    lon.UseAccOSpeed = p->Long.UseAccOSpeed;
    lon.TractionControl = p->Long.TractionControl;
    lon.SpeedFromRoad = p->Long.SpeedFromRoad;
    lon.LatInclFromRoad = p->Long.LatInclFromRoad;
    lon.CruisingSpeed = p->Long.CruisingSpeed;
    lon.dtAccBrakeKind = p->Long.dtAccBrakeKind;
    // The sign is dropped and at least 0.001 is kept, so this time is never zero. An entry of -0.1
    // works as 0.1, while Given.dtAccBrake still shows -0.1.
    lon.dtAccBrake = std::max(std::fabs(p->Long.dtAccBrake), 0.001);
    // The acceleration limits take the magnitude and stay off zero by 1e-10. axMin always ends up
    // negative, so 4 and -4 both give -4.
    lon.axMax = std::max(std::fabs(p->Long.axMax), 1e-10);
    lon.ayMax = std::max(std::fabs(p->Long.ayMax), 1e-10);
    lon.axMin = -std::max(std::fabs(p->Long.axMin), 1e-10);
    lon.DevMax = std::fabs(p->Long.DevMax);
    lon.tReact = std::max(0.0, p->Long.tReact);
    lon.SmoothCoef = std::max(0.0, p->Long.SmoothCoef);
    lon.SmoothThrottleLimit = std::max(0.0, p->Long.SmoothThrottleLimit);
    lon.AccuracyCoef = std::max(0.0, p->Long.AccuracyCoef);
    // A share between 0 and 1: 1.5 becomes 1, and a negative entry 0.
    lon.Road3DRedCoef = std::clamp(p->Long.Road3DRedCoef, 0.0, 1.0);

    /* 7. Rally and drive cycle */
    lon.RallyActive = p->Long.Rally_Active == 1;
    lon.Rally_BrakeSlipCoef = std::max(0.0, p->Long.Rally_BrakeSlipCoef);
    lon.Rally_SideSlipCoef = std::max(0.0, p->Long.Rally_SideSlipCoef);
    lon.DriveCycle_Coef = std::max(0.0, p->Long.DriveCycle_Coef);
    lon.DriveCycle_Tol = std::max(0.0, p->Long.DriveCycle_Tol);
    lon.DragTorqueBraking = p->Long.DragTorqueBraking;
    // The record holds km/h, the instance m/s; ZORDrv_ParamGet multiplies by 3.6 again.
    lon.SDVRandom_A = p->Long.SDVRandom_A / 3.6;
    // The instance keeps the period in place of the frequency: 0.5 gives 2. Frequencies below
    // 1e-6, among them 0 and negative ones, give the period 1e6, which avoids the division by
    // zero.
    lon.SDVRandom_T = p->Long.SDVRandom_f < 1e-6 ? 1e6 : 1 / p->Long.SDVRandom_f;

    /* 8. Band mode */
    lon.BandOn = lat.BandOn = 0;
    // In this mode the limits double as corners of a band. They are read from the instance,
    // already corrected, so this must follow sections 2, 3 and 6.
    if (p->OperatingMode == 123) {
        lon.BandOn = 1;
        lon.Band[0] = lon.axMin;
        lon.Band[1] = lon.axMax;
        // The third value lies at least 0.5 above the second: axMax 2 and ayMax 4 give 4, whereas
        // axMax 4 and ayMax 4 give 4.5.
        lon.Band[2] = std::max(lon.axMax + 0.5, lon.ayMax);
        lon.Band[3] = lon.DevMax * 3.6;
        lat.BandOn = 1;
        lat.Band[0] = inst->CornerCutCoef;
        lat.Band[1] = inst->ApexShiftCoef;
        // Same rule as for the longitudinal band: a corner cut of 0.3 and a rounding of 0.5 give
        // 0.8.
        lat.Band[2] = std::max(inst->CornerCutCoef + 0.5, inst->CornerRoundCoef);
        lat.Band[3] = lat.DevMax;
        // The permitted deviations now live in Band[3] and are cleared only after having been
        // copied there. A read-back in this mode therefore returns 0 for both.
        lon.DevMax = 0;
        lat.DevMax = 0;
    }

    /* 9. Drive line */
    inst->PowertrainKind = p->PTKind;
    inst->GBKind = p->GBKind;
    // Kind 1 always turns the shifting decision on; kind 2 does so only while neither the
    // controller dynamics nor the vehicle limits are being learned. The switches come from the
    // record, as the instance gets its own in section 12.
    inst->DecShiftOn =
        p->GBKind == 1 || (p->GBKind == 2 && !p->Learn.ControllerDyn && !p->Learn.VehicleLimits);

    /* 10. Shifting */
    auto& ds = inst->DecShift;
    ds.UseBrakePark = p->DecShift.UseBrakePark;
    // The limited counts bound the engine-speed loop below and, without Remember, also the copying
    // of the ratios in section 16.
    ds.nFGears = clampCount(p->DecShift.nFGears, ZORDrv_nGearMax);
    ds.nBGears = clampCount(p->DecShift.nBGears, ZORDrv_nGearMax);
    ds.tSwitchGear = p->DecShift.tSwitchGear;
    ds.tSwitchGear_asCoef = p->DecShift.tSwitchGear_asCoef;
    ds.tSwitchGear_asCoef_down = p->DecShift.tSwitchGear_asCoef_down;
    ds.tSwitchGearChange_Coef = p->DecShift.tSwitchGearChange_Coef;
    ds.tSSNeutralGear = p->DecShift.tSSNeutralGear;
    ds.nEngineIdle = p->DecShift.nEngineIdle;
    // The two pointer lists have the same order, so that one loop can treat the four tables alike.
    double* recTabs[4] = {p->DecShift.nEngMin, p->DecShift.nEngMax, p->DecShift.nEngUp,
                          p->DecShift.nEngDown};
    double* instTabs[4] = {inst->nEngMin, inst->nEngMax, inst->nEngUp, inst->nEngDown};
    for (int k = 0; k < 4; k++) {
        // Gear 1 is copied even when the number of gears is 0. It has no gear below to inherit
        // from, so the host must give it a real value.
        instTabs[k][1] = recTabs[k][1];
        // Ascending order lets a value pass through several gears: with three gears and only gear
        // 1 given as 4000 rpm, gear 2 takes it from gear 1 and gear 3 from gear 2, all 418.9
        // rad/s.
        for (int g = 2; g <= ds.nFGears; g++) {
            // Everything not above -9990 counts as not given, which covers the marker -9999 with
            // some margin. Written with a negation, the test treats a NaN the same way. The value
            // found is also entered in the record.
            if (!(recTabs[k][g] > -9990))
                recTabs[k][g] = recTabs[k][g - 1];   /* not given: the gear below's */
            instTabs[k][g] = recTabs[k][g];
        }
    }

    /* 11. Vehicle */
    auto& veh = inst->Vehicle;
    // Lengths, distances and inertias count by magnitude, so it does not matter which sign the
    // host uses for directions to the rear or to the right.
    veh.LenFront = std::fabs(p->Vehicle.LenFront);
    veh.LenRear = std::fabs(p->Vehicle.LenRear);
    veh.Mass = std::fabs(p->Vehicle.Mass);
    veh.Izz = std::fabs(p->Vehicle.Izz);
    veh.Drv2CarEndFront = std::fabs(p->Vehicle.Drv2CarEndFront);
    veh.Drv2CarEndRear = std::fabs(p->Vehicle.Drv2CarEndRear);
    veh.Drv2CarEndLeft = std::fabs(p->Vehicle.Drv2CarEndLeft);
    veh.Drv2CarEndRight = std::fabs(p->Vehicle.Drv2CarEndRight);
    veh.MinStartPos = std::fabs(p->Vehicle.MinStartPos);
    // Formed from the distances to the left and the right end; ZORDrv_ParamGet returns this sum as
    // Vehicle.Width.
    inst->VhclWidth = veh.Drv2CarEndLeft + veh.Drv2CarEndRight;
    // At least 2, so a record without lengths still gives a usable vehicle: 1.2 + 1.6 gives 2.8,
    // and 0 + 0 gives 2. ZORDrv_GetDevof3Points derives the window for its derivatives from
    // VhclLength.
    inst->VhclLength = std::max(2.0, veh.LenFront + veh.LenRear);
    inst->VhclLenBody = std::max(2.0, veh.Drv2CarEndFront + veh.Drv2CarEndRear);

    /* 12. Learning switches */
    auto& ln = inst->Learn;
    ln.Remember = p->Learn.Remember;
    ln.VehicleLimits = p->Learn.VehicleLimits;
    ln.ControllerDyn = p->Learn.ControllerDyn;
    ln.NoLaDy = p->Learn.NoLaDy;
    ln.KnowlFlag = p->Learn.KnowlFlag;
    ln.MinimizeYFlag = p->Learn.MinimizeYFlag;
    ln.MaxSpeed = p->Learn.MaxSpeed;
    // Same rule as for driving with maximal speed: numbers outside 0..2 are reported and become 0.
    if (ln.MaxSpeed < 0 || ln.MaxSpeed > 2) {
        wrongValue("Wrong value for learn max speed.");
        ln.MaxSpeed = 0;
    }
    // Reduced to a bare sign; 0 counts as 1.
    ln.WeakSide = p->Learn.WeakSide < 0 ? -1 : 1;

    /* 13. Vehicle knowledge */
    auto& kv = inst->Knowl.Vehicle;
    kv.xJerkMax = p->Knowl.Vehicle.xJerkMax;
    kv.yJerkMax = p->Knowl.Vehicle.yJerkMax;
    kv.psiJerkMax = p->Knowl.Vehicle.psiJerkMax;
    kv.t_TPacc = p->Knowl.Vehicle.t_TPacc;
    kv.LimitSpeed = p->Knowl.Vehicle.LimitSpeed;
    kv.iDiff = p->Knowl.Vehicle.iDiff;
    kv.rWheel = p->Knowl.Vehicle.rWheel;

    /* 14. Steering knowledge */
    auto& kl = inst->Knowl.Lat;
    kl.LimitSideSlip = std::fabs(p->Knowl.Lat.LimitSideSlip);
    kl.StWhlTorqueMax = std::fabs(p->Knowl.Lat.StWhlTorqueMax);
    kl.StWhlTorqueVelMax = std::fabs(p->Knowl.Lat.StWhlTorqueVelMax);
    // These three limits go through steerLimit and are at least 1 deg in magnitude afterwards. The
    // torque limits above only lose their sign and may be 0.
    kl.StWhlAngleMax = steerLimit(p->Knowl.Lat.StWhlAngleMax, "StWhlAngleMax");
    kl.StWhlAngleVelMax = steerLimit(p->Knowl.Lat.StWhlAngleVelMax, "StWhlAngleVelMax");
    kl.StWhlAngleAccMax = steerLimit(p->Knowl.Lat.StWhlAngleAccMax, "StWhlAngleAccMax");
    kl.tPreview = p->Knowl.Lat.tPreview;
    kl.tYawPro = p->Knowl.Lat.tYawPro;
    kl.tPreDyn = p->Knowl.Lat.tPreDyn;
    kl.StWhlTorqueAmplify = p->Knowl.Lat.StWhlTorqueAmplify;
    kl.StWhlTorqueAmplifyC = p->Knowl.Lat.StWhlTorqueAmplifyC;
    kl.StWhlTorqueAmplifyV = p->Knowl.Lat.StWhlTorqueAmplifyV;
    kl.RiderRollAmplify = p->Knowl.Lat.RiderRollAmplify;

    /* 15. Pedal knowledge */
    auto& ko = inst->Knowl.Long;
    const auto& po = p->Knowl.Long;
    // The three times are lifted to 0 when negative; most pedal values after them are taken over
    // without a check.
    ko.tActionMin = std::max(0.0, po.tActionMin);
    ko.tStart = std::max(0.0, po.tStart);
    ko.tPreStart = std::max(0.0, po.tPreStart);
    ko.StartRpmOffset = po.StartRpmOffset;
    ko.dtSwitchGear = po.dtSwitchGear;
    ko.AccPosMax = po.AccPosMax;
    ko.BrakePedalFMax = po.BrakePedalFMax;
    ko.BrakeLeverFMax = po.BrakeLeverFMax;
    // The pedal speeds count by magnitude, so a release speed may be given as negative. Section 20
    // keeps the signs as the host gave them.
    ko.ThrottleVelPush = std::fabs(po.ThrottleVelPush);
    ko.ThrottleVelRelease = std::fabs(po.ThrottleVelRelease);
    ko.BrakeVelPush = std::fabs(po.BrakeVelPush);
    ko.BrakeVelRelease = std::fabs(po.BrakeVelRelease);
    ko.ActuatorAccMax = std::fabs(po.ActuatorAccMax);
    ko.ThrottleAmp = po.ThrottleAmp;
    ko.BrakeAmp = po.BrakeAmp;
    ko.ClutchAmp = po.ClutchAmp;
    // Sits with the pedal knowledge in the record but with the learning data in the instance.
    // ZORDrv_ParamGet maps it back the same way.
    ln.RaceLearnRate = po.RaceLearnRate;
    ko.tPreviewAcc = po.tPreviewAcc;
    ko.tPreviewBra = po.tPreviewBra;
    ko.tPreEngDyn = po.tPreEngDyn;
    ko.tPreBraDyn = po.tPreBraDyn;
    ko.tPreEngDead = po.tPreEngDead;
    ko.tPreBraDead = po.tPreBraDead;
    ko.ThrottlePfP = po.ThrottlePfP;
    ko.BrakePfP = po.BrakePfP;
    // Takes the corrected time, so it has to follow the assignment of tActionMin above.
    inst->tHoldSDV = ko.tActionMin;

    /* 16. Gear ratios */
    const int nF = ln.Remember ? clampCount(p->Knowl.Vehicle.nFGear, ZORDrv_nGearMax) : ds.nFGears;
    const int nB = ln.Remember ? clampCount(p->Knowl.Vehicle.nBGear, ZORDrv_nGearMax) : ds.nBGears;
    kv.nFGear = nF;
    kv.nBGear = nB;
    // Gears run from 1 to the count inclusive. Entries above it keep what the instance held
    // before, so readers have to respect nFGear and nBGear.
    for (int g = 1; g <= nF; g++)
        kv.iFGear[g] = p->Knowl.Vehicle.iFGear[g];
    for (int g = 1; g <= nB; g++)
        kv.iBGear[g] = p->Knowl.Vehicle.iBGear[g];

    /* 17. Learned characteristics */
    const auto& pl = p->Learn;
    ln.JerkYRed = pl.JerkYRed;
    // Copies as many bytes as the instance's array holds, so this array must have the same type
    // and size in both structures.
    std::memcpy(ln.PT_SlipMax, pl.PT_SlipMax, sizeof ln.PT_SlipMax);
    ln.PT_Kind = pl.PT_Kind;
    ln.PT_h_COG = pl.PT_h_COG;
    ln.nEngineIdle = pl.nEngineIdle;
    ln.nEngineMax = pl.nEngineMax;
    ln.vIdle = pl.vIdle;
    ln.vMax = pl.vMax;
    ln.G2GearNo = pl.G2GearNo;
    ln.G3GearNo = pl.G3GearNo;
    ln.vG2nEng025 = pl.vG2nEng025;
    ln.vG2nEng075 = pl.vG2nEng075;
    ln.axBra_vG2nEng05 = pl.axBra_vG2nEng05;
    ln.axAccG2 = pl.axAccG2;
    ln.axDragG1 = std::fabs(pl.axDragG1);
    ln.tYawPro_YawAcc = pl.tYawPro_YawAcc;
    ln.tYawPro_StWhlA = pl.tYawPro_StWhlA;
    // One count governs all the learned tables below, which are indexed by gear from 1. The engine
    // groups of the record are flattened into single arrays here.
    ln.nLearn = clampCount(pl.nLearn, ZORDrv_nGearMax);
    for (int g = 1; g <= ln.nLearn; g++) {
        ln.vnEng05[g] = pl.vnEng05[g];
        ln.axAccMax[g] = pl.axAccMax[g];
        ln.Engine_PwrMax[g] = pl.Engine.PwrMax[g];
        ln.Engine_nPwrMax[g] = pl.Engine.nPwrMax[g];
        ln.Engine_TrqMax[g] = pl.Engine.TrqMax[g];
        ln.Engine_nTrqMax[g] = pl.Engine.nTrqMax[g];
        ln.nEngine_MaxSpeedMin[g] = pl.nEngine.MaxSpeedMin[g];
        ln.nEngine_MaxSpeedMax[g] = pl.nEngine.MaxSpeedMax[g];
        ln.nEngine_StandardMin[g] = pl.nEngine.StandardMin[g];
        ln.nEngine_StandardMax[g] = pl.nEngine.StandardMax[g];
        ln.ayMax[g] = pl.ayMax[g];
        ln.StWhlA_ayMax[g] = pl.StWhlA_ayMax[g];
    }
    inst->NoLearnNEng_S = pl.NoLearnNEng_S;
    // The ramp time shortens with the mode: 601 gives three quarters of the usual 25, 602 a half
    // and 604 a quarter. All other modes use 25.
    switch (p->OperatingMode) {
    case 601: inst->OLSRampTime = 18.75; break;
    case 602: inst->OLSRampTime = 12.5; break;
    case 604: inst->OLSRampTime = 6.25; break;
    default: inst->OLSRampTime = 25; break;
    }

    /* 18. Slip limits */
    ko.nSlipMax = 0;
    if (ln.Remember) {
        auto& pk = p->Knowl.Long;
        const int nSlip = clampCount(pk.nSlipMax, ZORDrv_nSlipMax);
        if (nSlip == 0) {
            // Reported only if stored knowledge is to be used; the line with the function name
            // goes out at level 10 here.
            wrongValue("No values defined for SlipMax.", 10);
        } else {
            // As with the GG exponents, a single point is continued 10 m/s further with the same
            // slip values, in the record too. One point at 5 m/s becomes two at 5 and 15 m/s.
            if (nSlip == 1) {
                pk.SlipMax_v[1] = pk.SlipMax_v[0] + 10.0f;
                pk.SlipMax_Long[1] = pk.SlipMax_Long[0];
                pk.SlipMax_Side[1] = pk.SlipMax_Side[0];
                pk.nSlipMax = 2;
            }
            ko.nSlipMax = nSlip == 1 ? 2 : nSlip;
            for (int i = 0; i < ko.nSlipMax; i++) {
                ko.SlipMax_v[i] = pk.SlipMax_v[i];
                ko.SlipMax_Long[i] = pk.SlipMax_Long[i];
                ko.SlipMax_Side[i] = pk.SlipMax_Side[i];
            }
        }
    }

    /* 19. Vehicle-dynamics map */
    const auto& pa = p->Knowl.Vehicle.Aero;
    // The three factors are kept at 0.01 or more, so a 0 or a negative entry cannot cancel or
    // reverse the map.
    kv.Factor_axAccel = std::max(0.01, pa.Factor_axAccel);
    kv.Factor_axDecel = std::max(0.01, pa.Factor_axDecel);
    kv.Factor_ay = std::max(0.01, pa.Factor_ay);
    kv.nAero = clampCount(pa.n, ZORDrv_nAeroMax);
    // The record holds this map in double, the instance in float; a value read back can therefore
    // differ in the last digits.
    for (int i = 0; i < kv.nAero; i++) {
        kv.Aero_v[i] = (float)pa.v[i];
        kv.Aero_axAccel[i] = (float)pa.axAccel[i];
        kv.Aero_axDecel[i] = (float)pa.axDecel[i];
        kv.Aero_ay[i] = (float)pa.ay[i];
    }

    /* 20. Values kept as given */
    auto& gv = inst->Given;
    gv.dtAccBrake = p->Long.dtAccBrake;
    gv.tSwitchGear = p->DecShift.tSwitchGear;
    gv.tSwitchGear_asCoef = p->DecShift.tSwitchGear_asCoef;
    gv.tSwitchGear_asCoef_down = p->DecShift.tSwitchGear_asCoef_down;
    gv.tSwitchGearChange_Coef = p->DecShift.tSwitchGearChange_Coef;
    gv.tSSNeutralGear = p->DecShift.tSSNeutralGear;
    gv.LongDevMax = p->Long.DevMax;
    gv.LatDevMax = p->Lat.DevMax;
    gv.StWhlAngleVelMax = p->Knowl.Lat.StWhlAngleVelMax;
    gv.StWhlAngleAccMax = p->Knowl.Lat.StWhlAngleAccMax;
    gv.tActionMin = po.tActionMin;
    gv.ThrottleVelRelease = po.ThrottleVelRelease;
    gv.ThrottleVelPush = po.ThrottleVelPush;
    gv.BrakeVelRelease = po.BrakeVelRelease;
    gv.BrakeVelPush = po.BrakeVelPush;
    gv.ActuatorAccMax = po.ActuatorAccMax;

    /* 21. Traffic and junctions */
    auto& tr = inst->Traffic;
    // Taken over without limits or messages, so the host is responsible for a sensible order of
    // minimum and maximum.
    tr.TimeGapMin = p->Traffic.TimeGapMin;
    tr.TimeGapMax = p->Traffic.TimeGapMax;
    tr.DistMin = p->Traffic.DistMin;
    tr.DistMax = p->Traffic.DistMax;
    tr.EcoCoef = p->Traffic.EcoCoef;
    tr.Overtake_Rate = p->Traffic.Overtake_Rate;
    tr.Overtake_dSpeedMin = p->Traffic.Overtake_dSpeedMin;
    tr.Overtake_Multilane = p->Traffic.Overtake_Multilane;
    auto& jn = inst->Junction;
    // ZORDrv_ParamGet loops over this count without checking it again, so it has to be limited
    // here.
    jn.No = clampCount(p->Junction.No, ZORDrv_nJunctionMax);
    jn.LapDriving = p->Junction.LapDriving;
    for (int i = 0; i < jn.No; i++) {
        jn.Dir[i] = p->Junction.Dir[i];
        jn.s_in[i] = p->Junction.s_in[i];
        jn.s_out[i] = p->Junction.s_out[i];
    }

    /* 22. */
    if (inst->ErrState < 300)
        inst->Parameterised = 1;
}

// Writes the instance's values back into the host's record. Traffic and junction data are always
// written, the learning switches if either flag is set, and the rest by flag. What comes back are
// the corrected values, not those kept in Given. Fields that are not written keep their contents,
// so p should be initialised, for example with ZORDrv_ParamDefaults.
void ZORDrv_ParamGet(tZORDrvInst* inst, tZORDrvParam* p, int settings, int knowledge)
{
    // The mode comes from the instance here, as the record may not hold it yet.
    if (inst->OperatingMode == 1003)
        sizeCheck("ZORDrv_ParamGet", inst->Time);

    p->Traffic.TimeGapMin = inst->Traffic.TimeGapMin;
    p->Traffic.TimeGapMax = inst->Traffic.TimeGapMax;
    p->Traffic.DistMin = inst->Traffic.DistMin;
    p->Traffic.DistMax = inst->Traffic.DistMax;
    p->Traffic.EcoCoef = inst->Traffic.EcoCoef;
    p->Traffic.Overtake_Rate = inst->Traffic.Overtake_Rate;
    p->Traffic.Overtake_dSpeedMin = inst->Traffic.Overtake_dSpeedMin;
    p->Traffic.Overtake_Multilane = inst->Traffic.Overtake_Multilane;
    p->Junction.No = inst->Junction.No;
    p->Junction.LapDriving = inst->Junction.LapDriving;
    // Junction entries of the record beyond the count are left as they were.
    for (int i = 0; i < inst->Junction.No; i++) {
        p->Junction.Dir[i] = inst->Junction.Dir[i];
        p->Junction.s_in[i] = inst->Junction.s_in[i];
        p->Junction.s_out[i] = inst->Junction.s_out[i];
    }

    const auto& ln = inst->Learn;
    // Both parts need these switches: they decide among other things whether ZORDrv_ParamSet uses
    // the stored gear counts and slip limits.
    if (settings || knowledge) {
        p->Learn.Remember = ln.Remember;
        p->Learn.VehicleLimits = ln.VehicleLimits;
        p->Learn.ControllerDyn = ln.ControllerDyn;
        p->Learn.NoLaDy = ln.NoLaDy;
        p->Learn.MaxSpeed = ln.MaxSpeed;
        p->Learn.KnowlFlag = ln.KnowlFlag;
        p->Learn.MinimizeYFlag = ln.MinimizeYFlag;
        p->Learn.WeakSide = ln.WeakSide;
        copyText(p->Learn.KnowlIdent, sizeof p->Learn.KnowlIdent, ln.KnowlIdent);
        copyText(p->Learn.ResultIdent, sizeof p->Learn.ResultIdent, ln.ResultIdent);
    }

    if (settings) {
        copyText(p->DrvFName, sizeof p->DrvFName, inst->DrvFName);
        p->OperatingMode = inst->OperatingMode;
        p->CheckIFData = inst->CheckIFData;
        p->AccTStep = inst->AccTStep;
        p->OutSdcv = inst->OutSdcv;
        p->VehicleClass = inst->VehicleClass;
        p->tStartActivity = inst->tStartActivity;
        p->IdentifyEndofCourse = inst->IdentifyEndofCourse;
        p->LapDriving = inst->LapDriving;
        p->CornerCutCoef = inst->CornerCutCoef;
        p->ApexShiftCoef = inst->ApexShiftCoef;
        p->CornerRoundCoef = inst->CornerRoundCoef;
        p->CourseShapeCoef = inst->CourseShapeCoef;
        p->PylonShiftFdCoef = inst->PylonShiftFdCoef;
        p->PylonShiftBkCoef = inst->PylonShiftBkCoef;
        // Returns the value limited to -2..2, so an entry of 3 comes back as 2.
        p->LaneLineCoef = inst->JunLaneOffsCoef;

        const auto& lat = inst->Lat;
        p->Lat.Disabled = lat.Disabled;
        p->Lat.SteerByTorque = lat.SteerByTorque;
        p->Lat.RiderRollType = lat.RiderRollType;
        p->Lat.TolDriveContraCourse = lat.TolDriveContraCourse;
        // Shows 0 in band mode, where ZORDrv_ParamSet has moved the deviation into the band.
        p->Lat.DevMax = lat.DevMax;
        p->Lat.tReact = lat.tReact;
        p->Lat.DevProReact = lat.DevProReact;
        p->Lat.tDwell = lat.tDwell;
        p->Lat.StAHandOverHand = lat.StAHandOverHand;
        p->Lat.tHandOverHand = lat.tHandOverHand;
        p->Lat.AccuracyCoef = lat.AccuracyCoef;
        p->Lat.StTrqRequestSensitivity = lat.StTrqRequestSensitivity;
        p->Lat.StTrqRequestCompCoef = lat.StTrqRequestCompCoef;

        const auto& lon = inst->Long;
        p->Long.Active = lon.Active;
        // With a count of 0 no point is written, and older points in the record stay behind the
        // zero count.
        p->Long.nGGExp = lon.nGGExp;
        for (int i = 0; i < lon.nGGExp; i++) {
            p->Long.GGExp_v[i] = lon.GGExp_v[i];
            p->Long.GGExp_Acc[i] = lon.GGExp_Acc[i];
            p->Long.GGExp_Brake[i] = lon.GGExp_Brake[i];
        }
        p->Long.TractionControl = lon.TractionControl;
        p->Long.UseAccOSpeed = lon.UseAccOSpeed;
        p->Long.DrivMaxSpeed = lon.DrivMaxSpeed;
        p->Long.SpeedFromRoad = lon.SpeedFromRoad;
        p->Long.LatInclFromRoad = lon.LatInclFromRoad;
        p->Long.CruisingSpeed = lon.CruisingSpeed;
        // At least 0.001 after ZORDrv_ParamSet, even if the host gave 0.
        p->Long.dtAccBrake = lon.dtAccBrake;
        p->Long.dtAccBrakeKind = lon.dtAccBrakeKind;
        p->Long.axMax = lon.axMax;
        p->Long.axMin = lon.axMin;
        p->Long.ayMax = lon.ayMax;
        p->Long.DevMax = lon.DevMax;
        p->Long.tReact = lon.tReact;
        p->Long.SmoothCoef = lon.SmoothCoef;
        p->Long.SmoothThrottleLimit = lon.SmoothThrottleLimit;
        p->Long.AccuracyCoef = lon.AccuracyCoef;
        p->Long.Road3DRedCoef = lon.Road3DRedCoef;
        // The record carries the flag as 0 or 1, which fits the test for exactly 1 when it is
        // applied again.
        p->Long.Rally_Active = lon.RallyActive ? 1 : 0;
        p->Long.Rally_BrakeSlipCoef = lon.Rally_BrakeSlipCoef;
        p->Long.Rally_SideSlipCoef = lon.Rally_SideSlipCoef;
        p->Long.DriveCycle_Coef = lon.DriveCycle_Coef;
        p->Long.DriveCycle_Tol = lon.DriveCycle_Tol;
        p->Long.DragTorqueBraking = lon.DragTorqueBraking;
        // Back to km/h: 10 m/s are returned as 36.
        p->Long.SDVRandom_A = lon.SDVRandom_A * 3.6;
        // Turns the period back into a frequency. An entry of 0 was stored as the period 1e6 and
        // comes back as 1e-6, which ZORDrv_ParamSet maps to practically the same period again.
        p->Long.SDVRandom_f = 1 / lon.SDVRandom_T;

        p->PTKind = inst->PowertrainKind;
        p->GBKind = inst->GBKind;
        const auto& ds = inst->DecShift;
        p->DecShift.UseBrakePark = ds.UseBrakePark;
        p->DecShift.nFGears = ds.nFGears;
        p->DecShift.nBGears = ds.nBGears;
        p->DecShift.tSwitchGear = ds.tSwitchGear;
        p->DecShift.tSwitchGear_asCoef = ds.tSwitchGear_asCoef;
        p->DecShift.tSwitchGear_asCoef_down = ds.tSwitchGear_asCoef_down;
        p->DecShift.tSwitchGearChange_Coef = ds.tSwitchGearChange_Coef;
        p->DecShift.tSSNeutralGear = ds.tSSNeutralGear;
        p->DecShift.nEngineIdle = ds.nEngineIdle;
        // Gear 1 is returned even when no gears are counted, matching ZORDrv_ParamSet, which
        // always takes it over. Markers in higher gears come back as the inherited values.
        const int top = std::max(1, ds.nFGears);
        for (int g = 1; g <= top; g++) {
            p->DecShift.nEngMin[g] = inst->nEngMin[g];
            p->DecShift.nEngMax[g] = inst->nEngMax[g];
            p->DecShift.nEngUp[g] = inst->nEngUp[g];
            p->DecShift.nEngDown[g] = inst->nEngDown[g];
        }

        p->Vehicle.LenFront = inst->Vehicle.LenFront;
        p->Vehicle.LenRear = inst->Vehicle.LenRear;
        // The sum of the distances to the left and the right end, not the width the host entered.
        p->Vehicle.Width = inst->VhclWidth;
        p->Vehicle.Mass = inst->Vehicle.Mass;
        p->Vehicle.Izz = inst->Vehicle.Izz;
    }

    if (knowledge) {
        const auto& kl = inst->Knowl.Lat;
        auto& pkl = p->Knowl.Lat;
        pkl.LimitSideSlip = kl.LimitSideSlip;
        // Returned in radians and at least 1 deg, like the two limits after it, so feeding them in
        // again raises no message.
        pkl.StWhlAngleMax = kl.StWhlAngleMax;
        pkl.StWhlAngleVelMax = kl.StWhlAngleVelMax;
        pkl.StWhlAngleAccMax = kl.StWhlAngleAccMax;
        pkl.StWhlTorqueMax = kl.StWhlTorqueMax;
        pkl.StWhlTorqueVelMax = kl.StWhlTorqueVelMax;
        pkl.tPreview = kl.tPreview;
        pkl.tYawPro = kl.tYawPro;
        pkl.tPreDyn = kl.tPreDyn;
        pkl.StWhlTorqueAmplify = kl.StWhlTorqueAmplify;
        pkl.StWhlTorqueAmplifyC = kl.StWhlTorqueAmplifyC;
        pkl.StWhlTorqueAmplifyV = kl.StWhlTorqueAmplifyV;
        pkl.RiderRollAmplify = kl.RiderRollAmplify;

        const auto& ko = inst->Knowl.Long;
        auto& pko = p->Knowl.Long;
        pko.tActionMin = ko.tActionMin;
        pko.tStart = ko.tStart;
        pko.tPreStart = ko.tPreStart;
        pko.StartRpmOffset = ko.StartRpmOffset;
        pko.dtSwitchGear = ko.dtSwitchGear;
        pko.AccPosMax = ko.AccPosMax;
        pko.BrakePedalFMax = ko.BrakePedalFMax;
        pko.BrakeLeverFMax = ko.BrakeLeverFMax;
        pko.ThrottleVelRelease = ko.ThrottleVelRelease;
        pko.ThrottleVelPush = ko.ThrottleVelPush;
        pko.BrakeVelRelease = ko.BrakeVelRelease;
        pko.BrakeVelPush = ko.BrakeVelPush;
        pko.ActuatorAccMax = ko.ActuatorAccMax;
        pko.ThrottleAmp = ko.ThrottleAmp;
        pko.BrakeAmp = ko.BrakeAmp;
        pko.ClutchAmp = ko.ClutchAmp;
        // Comes from the learning data, where ZORDrv_ParamSet put it.
        pko.RaceLearnRate = ln.RaceLearnRate;
        pko.tPreviewAcc = ko.tPreviewAcc;
        pko.tPreviewBra = ko.tPreviewBra;
        pko.tPreEngDyn = ko.tPreEngDyn;
        pko.tPreBraDyn = ko.tPreBraDyn;
        pko.tPreEngDead = ko.tPreEngDead;
        pko.tPreBraDead = ko.tPreBraDead;
        pko.ThrottlePfP = ko.ThrottlePfP;
        pko.BrakePfP = ko.BrakePfP;
        // An empty characteristic, as it results without Remember, is returned as two points with
        // equal slip values, so the record never shows fewer than the two points announced below.
        if (ko.nSlipMax == 0) {
            for (int i = 0; i < 2; i++) {
                pko.SlipMax_v[i] = (float)(10 * (i + 1));
                pko.SlipMax_Long[i] = 0.01f;
                pko.SlipMax_Side[i] = (float)kDeg;
            }
        } else {
            for (int i = 0; i < ko.nSlipMax; i++) {
                pko.SlipMax_v[i] = ko.SlipMax_v[i];
                pko.SlipMax_Long[i] = ko.SlipMax_Long[i];
                pko.SlipMax_Side[i] = ko.SlipMax_Side[i];
            }
            // ZORDrv_ParamSet itself leaves either none or at least two points; a single one
            // entered in another way is extended here by the same rule.
            if (ko.nSlipMax == 1) {
                pko.SlipMax_v[1] = ko.SlipMax_v[0] + 10.0f;
                pko.SlipMax_Long[1] = ko.SlipMax_Long[0];
                pko.SlipMax_Side[1] = ko.SlipMax_Side[0];
            }
        }
        // Written after the points and consistent with each case above: 0 and 1 become 2, larger
        // counts stay.
        pko.nSlipMax = std::max(2, ko.nSlipMax);

        const auto& kv = inst->Knowl.Vehicle;
        auto& pkv = p->Knowl.Vehicle;
        pkv.xJerkMax = kv.xJerkMax;
        pkv.yJerkMax = kv.yJerkMax;
        pkv.psiJerkMax = kv.psiJerkMax;
        pkv.t_TPacc = kv.t_TPacc;
        pkv.LimitSpeed = kv.LimitSpeed;
        pkv.iDiff = kv.iDiff;
        pkv.rWheel = kv.rWheel;
        // These are the counts chosen in section 16, so without Remember they are those of the
        // shifting section. The loops below use the same counts, and ratios of higher gears in the
        // record stay unchanged.
        pkv.nFGear = kv.nFGear;
        pkv.nBGear = kv.nBGear;
        for (int g = 1; g <= kv.nFGear; g++)
            pkv.iFGear[g] = kv.iFGear[g];
        for (int g = 1; g <= kv.nBGear; g++)
            pkv.iBGear[g] = kv.iBGear[g];
        // Returned after the lower bound, so a factor entered as 0 appears as 0.01.
        pkv.Aero.Factor_axAccel = kv.Factor_axAccel;
        pkv.Aero.Factor_axDecel = kv.Factor_axDecel;
        pkv.Aero.Factor_ay = kv.Factor_ay;
        pkv.Aero.n = kv.nAero;
        for (int i = 0; i < kv.nAero; i++) {
            pkv.Aero.v[i] = kv.Aero_v[i];
            pkv.Aero.axAccel[i] = kv.Aero_axAccel[i];
            pkv.Aero.axDecel[i] = kv.Aero_axDecel[i];
            pkv.Aero.ay[i] = kv.Aero_ay[i];
        }

        auto& pl = p->Learn;
        pl.JerkYRed = ln.JerkYRed;
        // The size is taken from the record's array this time, which again requires equal arrays
        // on both sides.
        std::memcpy(pl.PT_SlipMax, ln.PT_SlipMax, sizeof pl.PT_SlipMax);
        pl.PT_Kind = ln.PT_Kind;
        pl.PT_h_COG = ln.PT_h_COG;
        pl.nEngineIdle = ln.nEngineIdle;
        pl.nEngineMax = ln.nEngineMax;
        pl.vIdle = ln.vIdle;
        pl.vMax = ln.vMax;
        pl.G2GearNo = ln.G2GearNo;
        pl.G3GearNo = ln.G3GearNo;
        pl.vG2nEng025 = ln.vG2nEng025;
        pl.vG2nEng075 = ln.vG2nEng075;
        pl.axBra_vG2nEng05 = ln.axBra_vG2nEng05;
        pl.axAccG2 = ln.axAccG2;
        pl.axDragG1 = ln.axDragG1;
        pl.tYawPro_YawAcc = ln.tYawPro_YawAcc;
        pl.tYawPro_StWhlA = ln.tYawPro_StWhlA;
        pl.nLearn = ln.nLearn;
        // Reverses the flattening of ZORDrv_ParamSet: the single arrays go back into the Engine
        // and nEngine groups, for gears 1 to nLearn only.
        for (int g = 1; g <= ln.nLearn; g++) {
            pl.vnEng05[g] = ln.vnEng05[g];
            pl.axAccMax[g] = ln.axAccMax[g];
            pl.Engine.PwrMax[g] = ln.Engine_PwrMax[g];
            pl.Engine.nPwrMax[g] = ln.Engine_nPwrMax[g];
            pl.Engine.TrqMax[g] = ln.Engine_TrqMax[g];
            pl.Engine.nTrqMax[g] = ln.Engine_nTrqMax[g];
            pl.nEngine.MaxSpeedMin[g] = ln.nEngine_MaxSpeedMin[g];
            pl.nEngine.MaxSpeedMax[g] = ln.nEngine_MaxSpeedMax[g];
            pl.nEngine.StandardMin[g] = ln.nEngine_StandardMin[g];
            pl.nEngine.StandardMax[g] = ln.nEngine_StandardMax[g];
            pl.ayMax[g] = ln.ayMax[g];
            pl.StWhlA_ayMax[g] = ln.StWhlA_ayMax[g];
        }
        // Lies directly in the instance rather than in its learning data, hence the different
        // source.
        pl.NoLearnNEng_S = inst->NoLearnNEng_S;
    }
}
