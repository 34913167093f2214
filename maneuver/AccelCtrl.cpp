/*
 * AccelCtrl: a vehicle-control kind that replaces the pedal commands by a PI controller that
 * follows a desired longitudinal acceleration. The desired acceleration comes from the built-in
 * adaptive cruise control ("ACC": set speed with distance keeping to the relevant target of an
 * object sensor), from outside ("DVA": direct variable access or a plug-in writes
 * AccelCtrl.DesiredAx) or from a user function ("User").
 *
 * The record is global and shared by every instance: New returns its address, so only one
 * AccelCtrl per chain is meaningful. The ACC engages only through its key or a write to
 * AccelCtrl.ACC.IsActive; braking above the threshold disengages it.
 */
#include "maneuver/AdasKinds.h"
#include "maneuver/adasInt.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "maneuver/DrivMan.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "sensors/ObjectSensor.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cstring>
#include <string>

tAccelCtrl AccelCtrl{};

namespace {

double integrator = 0;                 /* of the pedal controller */
tAccelCtrlFunc userFunc = nullptr;

constexpr double kmh = 1.0 / 3.6;

void reset(void)
{
    AccelCtrl = tAccelCtrl{};
    AccelCtrl.ACC.DesiredAx = ACCELCTRL_NONE;
    AccelCtrl.DesiredAx = ACCELCTRL_NONE;
    integrator = 0;
}

} // namespace

void* AccelCtrl_New(tInfo* inf, const char*)
{
    reset();
    tAccelCtrl& ac = AccelCtrl;
    const int n0 = iGetErrorCount() + Log_nError;
    ac.ACC.IsActive = static_cast<signed char>(iGetIntDef(inf, "AccelCtrl.ACC.IsActive", 1) != 0);
    const double vInit = DrivMan.Init.Velocity;
    constexpr double unset = -1e300;
    const double desrSpd = iGetDoubleDef(inf, "AccelCtrl.ACC.DesrSpd", unset);   /* km/h */
    ac.ACC.DesiredSpd = desrSpd != unset ? desrSpd * kmh : vInit > 10 * kmh ? vInit : 100 * kmh;
    ac.ACC.DesiredTGap = iGetDoubleDef(inf, "AccelCtrl.ACC.DesrTGap", 1.8);
    ac.DistCtrl.kd = iGetDoubleDef(inf, "AccelCtrl.ACC.DistCtrl.kd", 36);
    ac.DistCtrl.kv = iGetDoubleDef(inf, "AccelCtrl.ACC.DistCtrl.kv", 2);
    ac.SpdCtrl.kv = iGetDoubleDef(inf, "AccelCtrl.ACC.SpdCtrl.kv", 13);
    ac.AxMin = iGetDoubleDef(inf, "AccelCtrl.ACC.AxMin", -2.5);
    ac.AxMax = iGetDoubleDef(inf, "AccelCtrl.ACC.AxMax", 1);
    ac.DistMin = iGetDoubleDef(inf, "AccelCtrl.ACC.DistMin", 20);
    ac.BrakeThreshold = iGetDoubleDef(inf, "AccelCtrl.ACC.BrakeThreshold", 0.2);
    ac.p = iGetDoubleDef(inf, "AccelCtrl.p", 0.001);
    ac.i = iGetDoubleDef(inf, "AccelCtrl.i", 1);

    const std::string func = iGetStringDef(inf, "AccelCtrl.DesrAccelFunc", "ACC");
    if (func == "ACC") {
        ac.DesrAccelFunc = AccelCtrl_ACC;
    } else if (func == "DVA") {
        ac.DesrAccelFunc = nullptr;
    } else if (func == "User") {
        ac.DesrAccelFunc = userFunc;
    } else {
        LogErrF(EC_Init, "AccelCtrl: no supported function '%s' for ax calculation", func.c_str());
        reset();
        return nullptr;
    }
    const char* sensor = iGetStringDef(inf, "AccelCtrl.ACC.RefObjectSensorName", "RadarL");
    ac.RefObjSensor = ObjectSensor_FindByName(sensor);
    if (ac.RefObjSensor < 0) {
        LogErrF(EC_Init, "%s: no ObjectSensor found with the name '%s'", "AccelCtrl.ACC", sensor);
        reset();
        return nullptr;
    }
    if (iGetErrorCount() + Log_nError != n0) {
        reset();
        return nullptr;
    }
    return &AccelCtrl;
}

void AccelCtrl_ACC(double)
{
    tAccelCtrl& ac = AccelCtrl;
    if (ac.RefObjSensor < 0 || ac.RefObjSensor >= ObjectSensorCount)
        return;
    const tObjectSensorObj& tgt = ObjectSensor[ac.RefObjSensor].relvTgt;
    const double d = tgt.NearPnt.ds_p;
    const double dv = tgt.NearPnt.dv_p;
    const double v = Vehicle.v;

    if (DrivMan.Brake > ac.BrakeThreshold)
        ac.ACC.IsActive = 0;   /* the driver brakes */
    ac.Time2Collision = dv < 0 ? d / -dv : 0;
    if (!ac.ACC.IsActive) {
        ac.ACC.DesiredSpd = v;   /* the set speed follows the vehicle */
        ac.ACC.DesiredAx = ac.DesiredAx = ACCELCTRL_NONE;
        return;
    }
    const double aV = (ac.ACC.DesiredSpd - v) / ac.SpdCtrl.kv;
    double a;
    if (!tgt.dtct) {
        a = std::max(-0.35, std::min(ac.AxMax, aV));
    } else {
        ac.ACC.DesiredDist = std::max((v + dv) * ac.ACC.DesiredTGap, ac.DistMin);
        const double aD = dv / ac.DistCtrl.kv + (d - ac.ACC.DesiredDist) / ac.DistCtrl.kd;
        a = std::max(ac.AxMin, std::min(ac.AxMax, std::min(aV, aD)));
    }
    ac.ACC.DesiredAx = ac.DesiredAx = a;
}

int AccelCtrl_Calc(void* handle, double dt)
{
    if (!handle || SimCore.State != SCState_Simulate || AppStartInfo.ModelCheck != 0)
        return 0;
    tAccelCtrl& ac = *static_cast<tAccelCtrl*>(handle);
    if (ac.DesrAccelFunc)
        ac.DesrAccelFunc(dt);
    if (ac.DesiredAx == ACCELCTRL_NONE) {
        integrator = VehicleControl.Gas;   /* a bumpless take-over when a demand appears */
        return 0;
    }
    Adas_PedalCtrl(integrator, ac.DesiredAx, Vehicle.PoI_a_1[0], ac.p, ac.i, dt);
    return 0;
}

void AccelCtrl_Delete(void*)
{
    reset();
}

void AccelCtrl_DeclQuants(void* handle)
{
    if (!handle)
        return;
    tAccelCtrl& ac = *static_cast<tAccelCtrl*>(handle);
    tDDictPrefix* pfx = DDictPrefixNew("AccelCtrl.");
    DDefDouble(pfx, "DesiredAx", "m/s^2", &ac.DesiredAx, DVA_DM);
    DDefStates(DDefChar(pfx, "ACC.IsActive", "", &ac.ACC.IsActive, DVA_DM), 2, 0);
    DDefDouble(pfx, "ACC.DesiredSpd", "m/s", &ac.ACC.DesiredSpd, DVA_DM);
    DDefDouble(pfx, "ACC.DesiredDist", "m", &ac.ACC.DesiredDist, DVA_None);
    DDefDouble(pfx, "ACC.DesiredTGap", "s", &ac.ACC.DesiredTGap, DVA_DM);
    DDefDouble(pfx, "ACC.DesiredAx", "m/s^2", &ac.ACC.DesiredAx, DVA_DM);
    DDefDouble(pfx, "ACC.Time2Collision", "s", &ac.Time2Collision, DVA_None);
    DDictPrefixDelete(pfx);
}

void AccelCtrl_SetUserFunc(tAccelCtrlFunc fn)
{
    userFunc = fn;
}

int VehicleControl_Register_AccelCtrl(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &AccelCtrl_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &AccelCtrl_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &AccelCtrl_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &AccelCtrl_DeclQuants);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_VehicleControl, "AccelCtrl", &d);
}
