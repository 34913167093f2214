/*
 * The host side of the two lite instances: their settings from the host's copy of the
 * parameter record, the set-up at a manoeuvre's start and the step of each of its cycles, with
 * the full driver's hand-over (driverInt.h). driver.Lite[0] belongs to LiteLat, Lite[1] to
 * LiteLong. Set-up in the main thread at the manoeuvre start; nothing here allocates.
 */
#include "driver/driverInt.h"

#include "driver/lib/ZORDrvInit.h"
#include "driver/lib/ZORDrvInst.h"
#include "records/DrivManRecord.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cstring>

namespace {

enum { kLongVelExt = 2, kGBManual = 1 };

/* The manoeuvre the manoeuvre module marks as the previous one, NULL when none. */
const tDrivManManeuver* previousManeuver()
{
    if (driverManList == nullptr)
        return nullptr;
    const auto& l = *driverManList;
    if (l.iManPrev < 0 || l.iManPrev >= l.nMan || l.Man == nullptr)
        return nullptr;
    return &l.Man[l.iManPrev];
}

} // namespace

// Returns 1 when the controller has to start afresh and 0 when the new manoeuvre keeps the kind of
// the previous one; the set-up functions pass the result on to the library. Only the kind of the
// asked axis counts, so a change of LatKind alone leaves the longitudinal answer at 0. Without a
// different previous manoeuvre there is nothing to continue, hence 1.
int Driver_LiteRestart(const tDrivManManeuver* man, bool lon)
{
    const tDrivManManeuver* prev = previousManeuver();
    if (prev == nullptr || prev == man)
        return 1;
    return lon ? prev->LongKind != man->LongKind : prev->LatKind != man->LatKind;
}

// Clears the whole record and copies the settings over from driver.Param. A field without an
// assignment here stays zero, so a new member of the record needs its own line. Values special to
// a manoeuvre must be set after this call, as Driver_LodInit does. The pointer must not be NULL.
void Driver_LiteParamFill(tZORDrvLite* lite)
{
    const tZORDrvParam& P = driver.Param;
    tZORDrvLite& L = *lite;
    std::memset(lite, 0, sizeof *lite);
    L.AccTStep = 1;
    L.Lat_SteerByTorque = P.Lat.SteerByTorque;
    L.VehicleClass = P.VehicleClass;
    L.Vehicle_LenFront = P.Vehicle.LenFront;
    L.Vehicle_LenRear = P.Vehicle.LenRear;
    L.Vehicle_Mass = P.Vehicle.Mass;
    const auto& KV = P.Knowl.Vehicle;
    const auto& KLa = P.Knowl.Lat;
    const auto& KLo = P.Knowl.Long;
    L.Knowl_Vehicle_xJerkMax = KV.xJerkMax;
    L.Knowl_Vehicle_yJerkMax = KV.yJerkMax;
    L.Knowl_Vehicle_psiJerkMax = KV.psiJerkMax;
    L.Knowl_Vehicle_t_TPacc = KV.t_TPacc;
    L.Knowl_Vehicle_LimitSpeed = KV.LimitSpeed;
    L.Lat_DevMax = P.Lat.DevMax;
    L.Lat_tReact = P.Lat.tReact;
    L.Lat_DevProReact = P.Lat.DevProReact;
    L.Lat_tDwell = P.Lat.tDwell;
    L.Lat_StAHandOverHand = P.Lat.StAHandOverHand;
    L.Lat_tHandOverHand = P.Lat.tHandOverHand;
    L.Lat_AccuracyCoef = P.Lat.AccuracyCoef;
    L.Knowl_Lat_LimitSideSlip = KLa.LimitSideSlip;
    L.Knowl_Lat_StWhlAngleMax = KLa.StWhlAngleMax;
    L.Knowl_Lat_StWhlAngleVelMax = KLa.StWhlAngleVelMax;
    L.Knowl_Lat_StWhlAngleAccMax = KLa.StWhlAngleAccMax;
    L.Knowl_Lat_StWhlTorqueMax = KLa.StWhlTorqueMax;
    L.Knowl_Lat_StWhlTorqueVelMax = KLa.StWhlTorqueVelMax;
    L.Long_DevMax = P.Long.DevMax;
    L.Long_tReact = P.Long.tReact;
    L.Long_SmoothCoef = P.Long.SmoothCoef;
    L.Long_SmoothThrottleLimit = P.Long.SmoothThrottleLimit;
    L.Long_AccuracyCoef = P.Long.AccuracyCoef;
    L.Long_TractionControl = P.Long.TractionControl;
    L.Long_DriveCycle_Coef = P.Long.DriveCycle_Coef;
    L.Long_DriveCycle_Tol = P.Long.DriveCycle_Tol;
    L.Long_DragTorqueBraking = P.Long.DragTorqueBraking;
    L.Long_SDVRandom_A = P.Long.SDVRandom_A;
    L.Long_SDVRandom_f = P.Long.SDVRandom_f;
    L.Knowl_Long_ThrottleVelRelease = KLo.ThrottleVelRelease;
    L.Knowl_Long_ThrottleVelPush = KLo.ThrottleVelPush;
    L.Knowl_Long_BrakeVelRelease = KLo.BrakeVelRelease;
    L.Knowl_Long_BrakeVelPush = KLo.BrakeVelPush;
    L.Knowl_Long_ActuatorAccMax = KLo.ActuatorAccMax;
    L.Knowl_Long_StartRpmOffset = KLo.StartRpmOffset;
    L.Knowl_Long_tActionMin = KLo.tActionMin;
    L.Knowl_Long_tPreStart = KLo.tPreStart;
    L.Knowl_Long_dtSwitchGear = KLo.dtSwitchGear;
    L.Knowl_Lat_tPreview = KLa.tPreview;
    L.Knowl_Long_tPreviewAcc = KLo.tPreviewAcc;
    L.Knowl_Long_tPreviewBra = KLo.tPreviewBra;
    L.Knowl_Lat_tYawPro = KLa.tYawPro;
    L.Knowl_Lat_tPreDyn = KLa.tPreDyn;
    L.Knowl_Lat_StWhlTorqueAmplify = KLa.StWhlTorqueAmplify;
    L.Knowl_Lat_StWhlTorqueAmplifyC = KLa.StWhlTorqueAmplifyC;
    L.Knowl_Lat_StWhlTorqueAmplifyV = KLa.StWhlTorqueAmplifyV;
    L.Knowl_Lat_RiderRollAmplify = KLa.RiderRollAmplify;
    L.Lat_RiderRollType = P.Lat.RiderRollType;
    L.Knowl_Long_tPreEngDyn = KLo.tPreEngDyn;
    L.Knowl_Long_tPreBraDyn = KLo.tPreBraDyn;
    L.Knowl_Long_ThrottleAmp = KLo.ThrottleAmp;
    L.Knowl_Long_BrakeAmp = KLo.BrakeAmp;
    L.Knowl_Long_ClutchAmp = KLo.ClutchAmp;
    L.Knowl_Long_AccPosMax = KLo.AccPosMax;
    L.Knowl_Long_BrakePedalFMax = KLo.BrakePedalFMax;
    L.Knowl_Long_BrakeLeverFMax = KLo.BrakeLeverFMax;
    L.Long_dtAccBrake = P.Long.dtAccBrake;
    L.Long_dtAccBrakeKind = P.Long.dtAccBrakeKind;
    L.DecShift_tSwitchGear = P.DecShift.tSwitchGear;
    L.DecShift_tSwitchGear_asCoef = P.DecShift.tSwitchGear_asCoef;
    L.DecShift_tSwitchGear_asCoef_down = P.DecShift.tSwitchGear_asCoef_down;
    L.DecShift_tSwitchGearChange_Coef = P.DecShift.tSwitchGearChange_Coef;
    L.DecShift_tSSNeutralGear = P.DecShift.tSSNeutralGear;
    L.Further = 0;
    L.PTKind = P.PTKind;
    L.GBKind = P.GBKind;
    L.DecShift_UseBrakePark = P.DecShift.UseBrakePark;
    L.nFGears = P.DecShift.nFGears;
    L.nBGears = P.DecShift.nBGears;
    L.DecShift_nEngineIdle = P.DecShift.nEngineIdle;
    L.Learn_vIdle = P.Learn.vIdle;
    L.Knowl_Vehicle_rWheel = KV.rWheel;
    L.Knowl_Vehicle_iDiff = KV.iDiff;
    // The length comes from the source array, so the destination must hold at least as many
    // elements.
    std::copy(std::begin(KV.iFGear), std::end(KV.iFGear), L.Knowl_Vehicle_iFGear);
    std::copy(std::begin(KV.iBGear), std::end(KV.iBGear), L.Knowl_Vehicle_iBGear);
    // Slot 0 takes nFGear or nBGear in place of the copied element, so both lines must stay behind
    // the copies, which would otherwise overwrite them. The ratios from index 1 on are left as
    // copied.
    L.Knowl_Vehicle_iFGear[0] = KV.nFGear;
    L.Knowl_Vehicle_iBGear[0] = KV.nBGear;
    std::copy(std::begin(P.DecShift.nEngMin), std::end(P.DecShift.nEngMin), L.nEngMin);
    std::copy(std::begin(P.DecShift.nEngMax), std::end(P.DecShift.nEngMax), L.nEngMax);
    L.Knowl_Long_tPreEngDead = KLo.tPreEngDead;
    L.Knowl_Long_tPreBraDead = KLo.tPreBraDead;
    L.Knowl_Long_ThrottlePfP = KLo.ThrottlePfP;
    L.Knowl_Long_BrakePfP = KLo.BrakePfP;
    L.ControlMode = -1;   /* the speed function is chosen by the manoeuvre */
}

// Prepares the longitudinal instance in a fixed order: settings, restart decision, the manoeuvre's
// own overrides, hand-over, then the library's set-up, which reads the finished record. A missing
// instance or manoeuvre counts as nothing to do and returns 0.
int Driver_LodInit(tDrivManManeuver* man)
{
    tDriver& d = driver;
    tZORDrvInst* lite = d.LiteLong;
    if (lite == nullptr || man == nullptr)
        return 0;
    tZORDrvLite& L = d.Lite[1];
    // Filling the record anew at each manoeuvre start also drops the overrides of the manoeuvre
    // before, such as control mode 3, the user function and the shift speeds.
    Driver_LiteParamFill(&L);
    const int restart = Driver_LiteRestart(man, true);
    if (man->LongKind == kLongVelExt) {
        const auto& v = man->Long.VelExtInput;
        L.ControlMode = 3;
        // The record keeps a pointer to the manoeuvre, not a copy, so the manoeuvre must stay
        // valid for as long as the velocity function can be called with it.
        L.LongUserData = man;
        L.LongUserFunc = reinterpret_cast<void*>(v.VelocityFcn);
        L.DecShift_tSwitchGear = v.tSwitchGear;
        L.Long_dtAccBrake = 0;
        /* the manoeuvre's shift speeds replace the engine-speed windows for its gears */
        const int nF = std::clamp((int)Vehicle.nFGears, 0, (int)ZORDrv_nGearMax);
        // Slot 0 gets only an upper speed; nEngMin[0] keeps the value from the parameters.
        L.nEngMax[0] = v.nUpShift[0];
        // With 6 forward gears the slots 1 to 6 are replaced and higher ones keep the parameter
        // values. The clamp on nF stops a larger gear count from running past ZORDrv_nGearMax.
        for (int g = 1; g <= nF; ++g) {
            L.nEngMax[g] = v.nUpShift[g];
            L.nEngMin[g] = v.nDownShift[g];
        }
    }
    // Target gear and shifting state live in the shared driver record and would otherwise carry
    // over from the manoeuvre before.
    if (Vehicle.GBKind == kGBManual && man->LongGear == 0)
        d.GearNoTrgt = d.Shifting = 0;
    Driver_HandOver(lite, man, 0, 0);
    lite->Dr.sRoad[0] = Vehicle.Distance;
    // Only a negative library result becomes -1; zero and positive results both count as success.
    return ZORDrv_IniLod(lite, &L, restart) < 0 ? -1 : 0;
}

// One longitudinal cycle: the inputs are handed over and the road position set before the library
// computes, and the outputs are fetched afterwards, so they belong to this cycle.
int Driver_LodCalc(tDrivManManeuver* man)
{
    tZORDrvInst* lite = driver.LiteLong;
    if (lite == nullptr)
        return 0;
    Driver_HandOver(lite, man, 0, 0);
    lite->Dr.sRoad[0] = Vehicle.Distance;
    ZORDrv_FunLod(lite);
    /* always the longitudinal outputs: the manoeuvre asked for the lite driver */
    Driver_TakeLongOutputs(lite, man);
    return 0;
}

// The lateral counterpart of Driver_LodInit. It passes Lite[0] on as it stands, without filling it
// or applying overrides, and takes the restart decision from LatKind.
int Driver_LadInit(tDrivManManeuver* man)
{
    tZORDrvInst* lite = driver.LiteLat;
    if (lite == nullptr || man == nullptr)
        return 0;
    const int restart = Driver_LiteRestart(man, false);
    Driver_HandOver(lite, man, 0, 0);
    lite->Dr.sRoad[0] = Vehicle.Distance;
    return ZORDrv_IniLad(lite, &driver.Lite[0], restart) < 0 ? -1 : 0;
}

int Driver_LadCalc(void)
{
    tZORDrvInst* lite = driver.LiteLat;
    if (lite == nullptr)
        return 0;
    // The lateral step has no manoeuvre at hand and passes NULL in its place.
    Driver_HandOver(lite, nullptr, 0, 0);
    lite->Dr.sRoad[0] = Vehicle.Distance;
    ZORDrv_FunLad(lite);
    // Unlike the longitudinal step, the steering outputs are taken over only while LiteFlag is 0;
    // with another value the step is still computed but its steering result is not fetched.
    if (lite->Dr.LiteFlag == 0)
        Driver_TakeSteerOutputs(lite);
    return 0;
}
