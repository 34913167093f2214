/*
 * GenLongCtrl: a vehicle-control kind with an autonomous emergency brake (AEB) and a forward
 * collision warning (FCW). It watches the relevant target of one object sensor: when the time
 * the brake needs exceeds the time to collision it takes over the pedals and brakes with a
 * fixed deceleration, and it warns shortly before that point.
 *
 * Times without a value: -1 means "not evaluated" (no traffic target, not approaching, vehicle
 * nearly at rest). A time to collision of a decelerating target whose closing speed reaches 0
 * before contact has no value at all (NaN): every comparison with it is false, so it neither
 * activates nor releases the brake and raises no warning. A target whose times were not
 * evaluated raises no warning either.
 *
 * A target lost from view while the brake acts for it does not release the brake: the braking's
 * own pitch can take it out of the sensor's vertical aperture, and releasing would let the car
 * pitch back, see it again and brake again, until it hits what it warned of. While the target
 * the braking began for was the relevant one within the last LostHoldWindow, its loss keeps the
 * braking on until the car stands (then released after t_wait as behind a standing target) or
 * the sensor sees that target again clear of the car's path (detected, not the relevant one).
 *
 * Two timers: Timer counts the time at rest (the release after t_wait), MoveTimer the time in
 * motion with no deceleration needed (the release 0.25 s after the threat is gone). One timer for
 * both let a car that had stood for a quarter of a second be released by the first lurch above
 * 0.2 m/s. Once the braking has brought the car to rest it holds it: a push or a lurch does not
 * release it; only the rest rule (t_wait with no braking needed) or switching the brake off does.
 */
#include "maneuver/AdasKinds.h"
#include "maneuver/adasInt.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "sensors/ObjectSensor.h"
#include "traffic/Traffic.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

const char* const Name = "VehicleControl GenLongCtrl";
constexpr double LostHoldWindow = 1.0;   /* s */
double integrator = 0;          /* of the pedal controller, shared by the instances */
tGenLongCtrl placeholder{};     /* the quantities point here once a record is freed */

void declare(tGenLongCtrl& r)
{
    tDDictPrefix* pfx = DDictPrefixNew("LongCtrl.AEB.");
    DDefDouble(pfx, "dDist", "m", &r.dDist, DVA_None);
    DDefDouble(pfx, "dVel", "m/s", &r.dVel, DVA_None);
    DDefDouble(pfx, "dDecel", "m/s^2", &r.dDecel, DVA_None);
    DDefDouble(pfx, "Decel_req", "m/s^2", &r.Decel_req, DVA_None);
    DDefDouble(pfx, "Time2Collision", "s", &r.Time2Collision, DVA_None);
    DDefDouble(pfx, "Time2Brake", "s", &r.Time2Brake, DVA_None);
    DDefInt(pfx, "Target.ObjId", "", &r.Target.ObjId, DVA_IO_In);
    DDefDouble(pfx, "Target.Vel", "m/s", &r.Target.Vel, DVA_None);
    DDefDouble(pfx, "Target.Decel", "m/s^2", &r.Target.Decel, DVA_None);
    DDefStates(DDefInt(pfx, "SwitchedOn", "", &r.SwitchedOn, DVA_IO_In), 2, 0);
    DDefStates(DDefInt(pfx, "IsActive", "", &r.IsActive, DVA_None), 2, 0);
    DDefDouble(pfx, "Decel_trg", "m/s^2", &r.Decel_trg, DVA_None);
    DDictPrefixSet(pfx, "LongCtrl.FCW.");
    DDefStates(DDefInt(pfx, "SwitchedOn", "", &r.FCW.SwitchedOn, DVA_IO_In), 2, 0);
    DDefStates(DDefInt(pfx, "WarnLevel", "", &r.FCW.WarnLevel, DVA_None), 4, 0);
    DDictPrefixDelete(pfx);
}

/* Step 2: the target's data and the three times. */
void evalTarget(tGenLongCtrl& r, const tObjectSensor& sens)
{
    r.Time2Brake = r.Time2Collision = r.Decel_req = -1;
    r.Target.ObjId = sens.relvTgt.ObjId;
    const tTrafficObj* obj = Traffic_GetByObjId(r.Target.ObjId);
    if (!obj) {
        r.LastTgtId = -1;
        return;
    }
    r.dDist = sens.relvTgt.NearPnt.ds_p - r.MountOffset;
    r.Target.Vel = obj->LongVel;
    r.Target.Decel = -obj->LongAcc;
    r.dVel = -sens.relvTgt.NearPnt.dv_p;
    const double t = sens.TimeStamp;
    if (r.Target.ObjId != r.LastTgtId)
        r.dDecel = 0;
    else if (t > r.TimePrev)
        r.dDecel = (r.dVel - r.dVelPrev) / (t - r.TimePrev);
    r.LastTgtId = r.Target.ObjId;
    r.dVelPrev = r.dVel;
    r.TimePrev = t;

    if (r.dDist < r.dist_min) {
        r.Time2Brake = 0;
        r.Time2Collision = -1;
        r.Decel_req = r.Decel_max;
        return;
    }
    if (!(Vehicle.v > 0.1 && r.dVel > 0 && r.dDist > 0))
        return;
    if (std::fabs(r.Target.Decel) < 0.1) {
        r.Time2Brake = r.dVel / (2 * r.Decel_max) + r.tau_B;
        r.Time2Collision = r.dDist / r.dVel;
        r.Decel_req = r.dVel * r.dVel / (2 * r.dDist);
        return;
    }
    r.Time2Brake = (r.dDecel * r.tau_B + r.dVel) / (2 * (r.Decel_max - r.Target.Decel)) + r.tau_B;
    if (r.dDecel != 0) {
        const double rad = 2 * r.dDecel * r.dDist + r.dVel * r.dVel;
        r.Time2Collision = rad >= 0 ? (std::sqrt(rad) - r.dVel) / r.dDecel : std::numeric_limits<double>::quiet_NaN();
    } else {
        r.Time2Collision = r.dDist / r.dVel;
    }
    r.Decel_req = r.dVel * r.dVel / (2 * r.dDist) + r.Target.Decel;
}

void release(tGenLongCtrl& r)
{
    r.IsActive = 0;
    r.Timer = 0;
    r.MoveTimer = 0;
    r.Stopped = 0;
    r.Decel_trg = -1;
    r.BrakeTgtId = -1;
    r.LostHold = 0;
}

/* No relevant target while braking: whether the braking goes on for the target it began for,
 * lost from view a moment ago (see the file's head). */
bool holdsForLostTarget(tGenLongCtrl& r, double dt)
{
    if (!r.IsActive || r.BrakeTgtId < 0)
        return false;
    r.tSinceBrakeTgt += dt;
    if (!r.LostHold && r.tSinceBrakeTgt > LostHoldWindow)
        return false;
    const tObjectSensorObj* seen = ObjectSensor_GetObjByObjId(r.RefObjSensor, r.BrakeTgtId);
    if (seen && seen->dtct)
        return false;   /* in view again, but out of the path */
    r.LostHold = 1;
    if (Vehicle.v < 0.2) {
        r.Timer += dt;
        if (r.Timer > r.t_wait)
            return false;
    }
    return true;
}

} // namespace

void* GenLongCtrl_New(tInfo* inf, const char*)
{
    auto r = std::make_unique<tGenLongCtrl>();
    *r = tGenLongCtrl{};
    const int n0 = iGetErrorCount() + Log_nError;
    integrator = 0;
    r->IsActive = 0;
    r->Decel_trg = -1;
    r->Target.ObjId = -1;
    r->LastTgtId = -1;
    r->BrakeTgtId = -1;
    r->Time2Brake = r->Time2Collision = r->Decel_req = -1;
    r->SwitchedOn = iGetIntDef(inf, "AEB.SwitchedOn", 1);
    r->t_wait = iGetDoubleDef(inf, "AEB.t_wait", 5);
    r->tau_B = iGetDoubleDef(inf, "AEB.tau_B", 0.2);
    r->dist_min = iGetDoubleDef(inf, "AEB.dist_min", 5);
    /* The integral gain's default is the adaptive cruise control's, 1, not 3: with a car whose full
     * pedal gives about 1 g, 3 moves the pedal faster than a hydraulic brake builds pressure
     * (a crossover near 5 Hz), the braking pulses in a limit cycle and each swing to the full
     * pedal locks the front wheels; then the sliding tires give less than the target, the pedal
     * stays at 1 and the car slides into what it braked for. */
    r->p = iGetDoubleDef(inf, "AEB.p", 0.001);
    r->i = iGetDoubleDef(inf, "AEB.i", 1);
    r->Decel_max = std::fabs(iGetDoubleDef(inf, "AEB.Decel_max", 6));
    const char* sensor = iGetStringDef(inf, "AEB.RefObjectSensorName", "FrontRadar");
    r->RefObjSensor = ObjectSensor_FindByName(sensor);
    if (r->RefObjSensor < 0) {
        LogErrF(EC_Init, "%s: no ObjectSensor found with the name '%s'", Name, sensor);
        return nullptr;
    }
    r->MountOffset = Vehicle.OuterSkin[3] - ObjectSensor[r->RefObjSensor].mount.pos[0];
    r->FCW.SwitchedOn = iGetIntDef(inf, "FCW.SwitchedOn", 1);
    r->tau_warnLevel1 = iGetDoubleDef(inf, "FCW.tau_warnLevel1", 2);
    r->tau_warnLevel2 = iGetDoubleDef(inf, "FCW.tau_warnLevel2", 1);
    if (iGetErrorCount() + Log_nError != n0)
        return nullptr;
    return r.release();
}

int GenLongCtrl_Calc(void* rec, double dt)
{
    if (!rec || SimCore.State != SCState_Simulate || dt < 1e-9)
        return 0;
    tGenLongCtrl& r = *static_cast<tGenLongCtrl*>(rec);
    if (r.RefObjSensor < 0 || r.RefObjSensor >= ObjectSensorCount)
        return 0;
    evalTarget(r, ObjectSensor[r.RefObjSensor]);

    const bool target = r.Target.ObjId != -1;
    if (r.SwitchedOn && target) {
        if (r.Time2Brake > r.Time2Collision && !r.IsActive) {
            r.IsActive = 1;
            r.Timer = 0;
            r.Decel_trg = r.Decel_max;
            r.BrakeTgtId = r.Target.ObjId;
            /* an emergency brake begins from the released pedals, never from the throttle the
             * manoeuvre held (a standing start's full gas would drive the car on for a moment) */
            integrator = std::min(integrator, 0.0);
        }
        if (r.Target.ObjId == r.BrakeTgtId) {
            r.tSinceBrakeTgt = 0;
            r.LostHold = 0;
        } else {
            r.tSinceBrakeTgt += dt;
        }
        if (r.IsActive) {
            if (Vehicle.v < 0.2) {
                r.Stopped = 1;
                r.Timer += dt;
                if (r.Timer > r.t_wait && r.Time2Collision >= r.Time2Brake)
                    release(r);
            } else if (!r.Stopped) {
                if (r.Decel_req < 0)
                    r.MoveTimer += dt;
                if (r.MoveTimer > 0.25)
                    release(r);
            }
        }
        if (r.Decel_trg >= 0)
            Adas_PedalCtrl(integrator, -r.Decel_trg, Vehicle.PoI_a_1[0], r.p, r.i, dt);
        else
            integrator = VehicleControl.Gas;
    } else if (r.SwitchedOn && holdsForLostTarget(r, dt)) {
        Adas_PedalCtrl(integrator, -r.Decel_trg, Vehicle.PoI_a_1[0], r.p, r.i, dt);
    } else {
        release(r);
        integrator = VehicleControl.Gas;
    }

    r.FCW.WarnLevel = 0;
    const bool evaluated = !(r.Time2Brake == -1 && r.Time2Collision == -1);
    if (r.FCW.SwitchedOn && target && evaluated) {
        if (r.Time2Collision < r.Time2Brake + r.tau_warnLevel2)
            r.FCW.WarnLevel = 2;
        else if (r.Time2Collision < r.Time2Brake + r.tau_warnLevel1)
            r.FCW.WarnLevel = 1;
    }
    return 0;
}

void GenLongCtrl_Delete(void* rec)
{
    if (!rec)
        return;
    declare(placeholder);   /* the dictionary must not refer to the freed record */
    delete static_cast<tGenLongCtrl*>(rec);
}

void GenLongCtrl_DeclQuants(void* rec)
{
    if (rec)
        declare(*static_cast<tGenLongCtrl*>(rec));
}

int VehicleControl_Register_GenLongCtrl(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &GenLongCtrl_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &GenLongCtrl_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &GenLongCtrl_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &GenLongCtrl_DeclQuants);
    return Model_RegisterStd(ModelClass_VehicleControl, "GenLongCtrl", &d);
}
