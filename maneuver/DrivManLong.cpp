/*
 * The longitudinal manoeuvre laws: Driver, Stop and Backward (the driver model's pedals and
 * gears), VelExtInput (the lite driver following the measured velocity profile), Manual (pedal
 * and gear ramps by time) and VelControl (the module's own speed controller with start-off from
 * standstill, automatic shifting and requested gears). Main thread, inside the manoeuvre step;
 * nothing here allocates.
 *
 * Automatic shifting with a manual gearbox (drivMan.Shift, times from the shift start):
 *   declutch (clutch pressed, gas down by GasReduction) -> hold (new gear; a down shift goes on
 *   down while the engine would turn too slowly) -> engage (clutch and gas back) -> done.
 * A shift runs while drivMan.Shift.Target is not 0 (with the manual mode of an automatic
 * gearbox Target is the pending step instead).
 */
#include "maneuver/drivManInt.h"
#include "maneuver/VehicleControl.h"

#include "driver/Driver.h"
#include "quantities/ExtInp.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace dmint;

namespace {

constexpr double StartOffEngAccTarget = 20.943951;   /* rad/s^2, engine-speed drop the clutch holds */
constexpr double InBandMin = 0.1388888888888889;     /* m/s (0.5 km/h) */

tDrivMan& DM = DrivMan;

/* The driver model's (or the lite driver's) pedals and gears into DM. */
void copyDriverLong(const tDrivManManeuver& man, bool currentGearInManualMode)
{
    const int gb = gearBoxKind();
    DM.Gas = driver.Gas;
    DM.Brake = driver.Brake;
    DM.BrakeLever = driver.BrakeLever;
    DM.BrakePark = driver.BrakePark;
    if (gb != GB_Manual) {
        DM.SelectorCtrl = driver.SelectorCtrl;
        if (driver.SelectorCtrl == 2 && gb == GB_AutoWithManual)
            DM.GearNo = currentGearInManualMode ? driver.GearNo : driver.GearNoTrgt;
        else
            DM.GearNo = 0;
    } else if (man.LongGear) {
        DM.Clutch = driver.Clutch;
        DM.GearNo = driver.GearNo;
        DM.GearNo_Trgt = driver.GearNoTrgt;
        DM.Shifting = driver.Shifting;
    }
}

void longDriverCalc(const tDrivManManeuver& man)
{
    if (!DM.DriverOn || drivMan.Lite.LongPassive)
        return;
    copyDriverLong(man, false);
}

void longVelExtInputStart(tDrivManManeuver& man)
{
    if (!DM.DriverOn)
        return;
    auto& v = man.Long.VelExtInput;
    man.ProfileEnded = 0;
    v.StartDist = Vehicle.Distance;
    v.TOffset = man.Time;
    const auto& l = drivMan.List;
    if (man.No == 0) {
        v.Restart = 1;
    } else if (!v.Restart && l.iManPrev != l.iMan && l.iManPrev >= 0 && l.iManPrev < l.nMan) {
        const tDrivManManeuver& prev = l.Man[l.iManPrev];
        if (prev.LongKind == Long_VelExtInput) {
            v.StartDist = prev.Long.VelExtInput.StartDist;
            v.TOffset = prev.Long.VelExtInput.TOffset - prev.Time;
        }
    }
    Driver_LodInit(&man);
}

/* The channel's value at the reference ref, or dflt when the channel gives none. */
double channelOr(int ch, double ref, double dflt, double* slope = nullptr)
{
    double v = dflt, s = 0;
    const int rc = ExtInp_Interpolate(ref, ch, &v, &s);
    if (rc < 0 || rc == 1) {
        v = dflt;
        s = 0;
    }
    if (slope)
        *slope = s;
    return v;
}

void longVelExtInputCalc(tDrivManManeuver& man, double dt)
{
    if (!DM.DriverOn)
        return;
    const auto& v = man.Long.VelExtInput;
    const double tp = man.Time - v.TOffset;
    auto& trg = drivMan.Trgt;
    trg.v = channelOr(EXTINP_CH_VEL, tp, 0, &trg.ax);
    trg.vdelta = vx() - trg.v;
    trg.v_LimitLo = channelOr(EXTINP_CH_VELLO, tp, -1);
    trg.v_LimitHi = channelOr(EXTINP_CH_VELHI, tp, -1);
    if (Driver_LodCalc(&man) != 0)
        return;
    copyDriverLong(man, true);
    if (man.ProfileEnded)
        man.TimeLimit = man.Time - dt;
}

/* Offset blocks keep their given value: entering the manoeuvre again takes the offset from the
 * new start, not on top of the last one (the set-up leaves Start at 0). */
void applyOffset(uint8_t offset, double& value, double& start, double newStart)
{
    if (offset)
        value = value - start + newStart;
    start = newStart;
}

void longManualStart(tDrivManManeuver& man)
{
    auto& m = man.Long.Manual;
    /* the pedals as the set-up binds them */
    const struct {
        tDrivManLongRamp* r;
        double* out;
    } pedals[] = {{&m.Gas, &DM.Gas},
                  {&m.Brake, &DM.Brake},
                  {&m.BrakeLever, &DM.BrakeLever},
                  {&m.BrakePark, &DM.BrakePark},
                  {&m.Clutch, &DM.Clutch}};
    for (const auto& p : pedals) {
        if (!p.r->Out)
            p.r->Out = p.out;
        if (p.r->Active)
            applyOffset(p.r->Offset, p.r->Value, p.r->Start, *p.r->Out);
    }

    const int gb = gearBoxKind();
    if (gb == GB_AutoWithManual && DM.SelectorCtrl == 2) {
        DM.SelectorCtrl = 1;
        DM.GearNo = 0;
    }
    auto& g = m.Gear;
    if (!g.Active)
        return;
    const auto& box = drivMan.GearBox;
    if (gb == GB_Manual) {
        applyOffset(g.Offset, g.Value, g.Start, DM.GearNo);
        g.Value = std::clamp(g.Value, -static_cast<double>(box.nBGears), static_cast<double>(box.nFGears));
        g.ManualInAuto = 0;
        return;
    }
    m.Clutch.Active = 0;
    const int s = clampInt(DM.SelectorCtrl, -9, 1);
    /* the offset counts from the selector position; a gear commanded in manual mode last time
     * was counted from the selector 1, while Start held the vehicle's gear */
    const double oldBase = g.ManualInAuto ? 1.0 : g.Start;
    if (g.Offset)
        g.Value = g.Value - oldBase + s;
    g.Start = s;
    g.ManualInAuto = 0;
    if (gb == GB_AutoWithManual && s == 1 && g.Value > 1) {
        g.ManualInAuto = 1;
        g.Start = Vehicle.GearNo;
        g.Value = std::clamp(g.Value, 2.0, static_cast<double>(std::max(box.nFGears, 2)));
    } else {
        g.Value = std::clamp(g.Value, -9.0, 1.0);
    }
}

double rampValue(double t, double t0, double t1, double start, double value)
{
    if (t >= t1)
        return value;
    if (t >= t0)
        return start + (value - start) * (t - t0) / (t1 - t0);
    return start;
}

void longManualCalc(const tDrivManManeuver& man)
{
    const auto& m = man.Long.Manual;
    const double t = man.Time;
    for (const tDrivManLongRamp* r : {&m.Gas, &m.Brake, &m.BrakeLever, &m.BrakePark, &m.Clutch})
        if (r->Active)
            put(r->Out, rampValue(t, r->T0, r->T1, r->Start, r->Value));

    const auto& g = m.Gear;
    if (!g.Active)
        return;
    if (gearBoxKind() == GB_Manual) {
        if (t >= g.T1) {
            DM.Shifting = 0;
            DM.GearNo = intPart(g.Value);
        } else if (t >= g.T0) {
            /* out of the old gear, through neutral, into the new one */
            DM.Shifting = 1;
            const double f = (t - g.T0) / (g.T1 - g.T0);
            if (f < 0.25)
                DM.GearNo = intPart(g.Start);
            else if (f < 0.75)
                DM.GearNo = 0;
            else
                DM.GearNo = intPart(4 * g.Value * (f - 0.75));
        } else {
            DM.GearNo = intPart(g.Start);
        }
        return;
    }
    if (g.ManualInAuto) {
        if (t >= g.T1) {
            DM.SelectorCtrl = 2;
            DM.GearNo = intPart(g.Value);
        } else if (t >= g.T0) {
            DM.SelectorCtrl = 2;
            DM.GearNo = intPart(rampValue(t, g.T0, g.T1, g.Start, g.Value));
        } else {
            DM.SelectorCtrl = 1;
        }
        return;
    }
    DM.SelectorCtrl = intPart(rampValue(t, g.T0, g.T1, g.Start, g.Value));
}

/* ---- VelControl ---- */

bool shiftRunning()
{
    return drivMan.Shift.Target != 0;
}

double tProgLong()
{
    return drivMan.Ctrl.LongDyn.tProg;
}

/* Predicted speed in the manoeuvre's direction, not below 0. */
double predictedSpeed(const tDrivManManeuver& man)
{
    const double p = vx() + ax() * tProgLong();
    return std::max(man.Long.VelControl.Backward ? -p : p, 0.0);
}

double gearLimitDown(int g)
{
    return g >= 0 && g < VEHICLE_NGEARS ? drivMan.GearBox.LimitF[g].Down : 0;
}

double gearLimitUp(int g)
{
    return g >= 0 && g < VEHICLE_NGEARS ? drivMan.GearBox.LimitF[g].Up : DBL_MAX;
}

void startShift(int target)
{
    auto& s = drivMan.Shift;
    s.tStart = s.tLast = SimCore.Time;
    s.GasBefore = DM.Gas;
    s.Target = target;
    DM.Shifting = 1;
}

void armStartOff(tDrivManManeuver& man)
{
    auto& c = man.Long.VelControl;
    c.StartOff = 1;
    ControlPID_Reset(&c.PidStart);
    ControlPID_SetTarget(&c.PidStart, StartOffEngAccTarget);
}

/* The start-off rule: gas rising over the first second, the clutch let in so that the engine
 * speed falls no faster than the start controller's target. */
void startOffRule(tDrivManManeuver& man, double dt)
{
    auto& c = man.Long.VelControl;
    if (DM.Clutch == 0) {
        c.StartOff = 0;
        if (!shiftRunning())
            DM.Shifting = 0;
        return;
    }
    const double speed = c.Backward ? -vx() : vx();
    if (speed >= c.StartOffVel) {
        c.StartOff = 0;
        DM.Shifting = 0;
        return;
    }
    DM.Gas = c.StartOffGas * std::min(man.Time, 1.0);
    DM.Brake = DM.BrakeLever = 0;
    const double eng = Vehicle.Engine_rotv;
    const double e = dt > 0 ? -(eng - c.EngSpeedPrev) / dt : 0;
    c.EngSpeedPrev = eng;
    DM.Clutch = 1 - ControlPID_CalcDt(&c.PidStart, dt, e);
    DM.Shifting = 1;
}

void releaseClutch(double dt)
{
    const double tr = drivMan.Ctrl.tClutchRelease;
    if (DM.Clutch > 0)
        DM.Clutch = tr > 0 ? std::max(DM.Clutch - dt / tr, 0.0) : 0.0;
}

/* Automatic shifting with a manual gearbox. true when the step's start-off or clutch release
 * must be left out this cycle. */
bool autoShiftManual(tDrivManManeuver& man, double dt, bool mayStart)
{
    auto& c = man.Long.VelControl;
    auto& s = drivMan.Shift;
    const auto& box = drivMan.GearBox;
    const double now = SimCore.Time;
    const double eng = Vehicle.Engine_rotv;
    const int g = DM.GearNo;
    if (mayStart && g >= 1 && g <= 42 && !shiftRunning() && DM.Clutch != 1 && now - s.tLast > s.dtDontShift) {
        if (g > 1 && eng < gearLimitDown(g))
            startShift(g - 1);
        else if (g < box.nFGears && eng > gearLimitUp(g))
            startShift(g + 1);
    }
    if (!shiftRunning())
        return false;

    const double e = now - s.tStart;
    if (e < s.tDeclutchEnd) {
        const double f = e / s.tDeclutchEnd;
        DM.Clutch = f;
        DM.Gas = s.GasBefore * (1 - s.GasReduction * f);
        return false;
    }
    if (e < s.tClutchHoldEnd) {
        DM.Gas = (1 - s.GasReduction) * s.GasBefore;
        if (DM.GearNo != s.Target && s.Target < DM.GearNo) {
            /* a down shift goes on down while the engine would still turn too slowly */
            const double rW = Vehicle.WhlRadius;
            const double wheelRotv = rW > 0 ? std::fabs(vx()) / rW : 0;
            int t = s.Target;
            while (t > 1 && t < VEHICLE_NGEARS && gearLimitDown(t) >= wheelRotv * Vehicle.iDiff * box.iFGear[t])
                t--;
            s.Target = t;
        }
        DM.GearNo = s.Target;
        if (c.StartOff) {
            startOffRule(man, dt);
        } else {
            DM.Clutch = 1;
            releaseClutch(dt);
        }
        return true;
    }
    if (e < s.tEngageEnd) {
        const double f = 1 - (e - s.tClutchHoldEnd) / (s.tEngageEnd - s.tClutchHoldEnd);
        DM.Clutch = f;
        DM.Gas = s.GasBefore * (1 - s.GasReduction * f);
        return false;
    }
    DM.Clutch = 0;
    DM.GearNo = s.Target;
    s.tLast = now;
    s.Target = 0;
    DM.Shifting = 0;
    c.StartOff = 0;
    return true;
}

/* Automatic shifting through the manual mode of an automatic gearbox: a step up or down. */
void autoShiftAutoWithManual()
{
    auto& s = drivMan.Shift;
    const double now = SimCore.Time;
    const int g = Vehicle.GearNo;
    const int nF = std::max(drivMan.GearBox.nFGears, 1);
    if (s.Target != 0 && g == DM.GearNo) {
        s.Target = 0;
        s.tLast = now;
    }
    if (now - s.tLast > s.dtDontShift) {
        const double eng = Vehicle.Engine_rotv;
        if (g > 1 && eng < gearLimitDown(g))
            s.Target = -1;
        else if (g < nF && eng > gearLimitUp(g))
            s.Target = 1;
    }
    DM.GearNo = clampInt(g + s.Target, 1, nF);
    DM.SelectorCtrl = 2;
}

/* The vehicle-control chain brakes harder than the law asks (an emergency brake): the law goes on
 * as a driver does under such a brake. It starts no shift (a down shift under the brake jerks the
 * driven wheels); with a manual gearbox it presses the clutch once the engine would turn below
 * the gear's down limit or the car slows below the start-off speed, and keeps it pressed while
 * the brake lasts; below that speed it gives no gas, selects the start-off's gear and starts off
 * afresh once the brake lets go.
 * Starting off against the brake stalls the engine, and the operator's restart would start off
 * against it again. VehicleControl still holds the chain's commands of the last cycle here, to be
 * compared with the brake the manoeuvres left in that cycle (brakeLast).
 * true when the step's clutch rules are left out; noShift: no shift may start. */
bool underVehicleControlBrake(tDrivManManeuver& man, double brakeLast, bool& noShift)
{
    noShift = VehicleControl.Brake > brakeLast + 0.05;
    if (!noShift)
        return false;
    auto& c = man.Long.VelControl;
    const bool slow = std::fabs(vx()) < c.StartOffVel;
    if (slow)
        DM.Gas = 0;
    if (gearBoxKind() != GB_Manual)
        return false;
    const int g = DM.GearNo;
    const bool lugging = g >= 1 && g <= 42 && Vehicle.Engine_rotv < gearLimitDown(g);
    if (!slow && (shiftRunning() || (!lugging && DM.Clutch < 1)))
        return false;
    drivMan.Shift.Target = 0;   /* a shift under way ends here, with the clutch pressed */
    DM.Clutch = 1;
    DM.Shifting = 1;
    if (slow) {
        DM.GearNo = c.Backward ? -1 : 1;   /* the start-off's gear, chosen with the clutch pressed */
        armStartOff(man);
        c.EngSpeedPrev = Vehicle.Engine_rotv;
    }
    return true;
}

void longVelControlCalc(tDrivManManeuver& man, double dt)
{
    auto& c = man.Long.VelControl;
    auto& trg = drivMan.Trgt;
    const int gb = gearBoxKind();
    const double brakeLast = DM.Brake;   /* as the vehicle control took it last cycle */

    /* a target written from outside restarts the controller toward it */
    if (trg.v != c.Speed) {
        c.Speed = trg.v;
        DrivMan_VelCtrlStart(&man, dt);
        c.Reached = 0;
    }
    trg.vdelta = vx() - c.Speed;

    const double u = ControlPID_CalcDt(&c.Pid, dt, predictedSpeed(man));
    if (u >= 0) {
        DM.Brake = DM.BrakeLever = 0;
        DM.Gas = std::min(u, 1.0);
    } else {
        DM.Gas = 0;
        DM.Brake = DM.BrakeLever = std::min(-u, 1.0);
    }
    DM.BrakePark = 0;

    bool noShift = false;
    bool skipClutch = underVehicleControlBrake(man, brakeLast, noShift);
    if (c.AutoShift && !skipClutch) {
        if (gb == GB_Manual && c.ShiftState != 4)
            skipClutch = autoShiftManual(man, dt, !noShift);
        else if (gb == GB_AutoWithManual && !c.Backward && c.ShiftState == 0)
            autoShiftAutoWithManual();
    }
    if (!skipClutch) {
        if (c.StartOff)
            startOffRule(man, dt);
        else
            releaseClutch(dt);
    }

    const double speed = std::fabs(vx());
    if (!c.Reached && (c.InBand == -1 ? speed < c.Speed : speed > c.Speed)) {
        c.Reached = 1;
        c.TReached = man.Time;
        /* the controller goes on from a fifth of the gas it held (none after braking: the
         * gas pedal is never negative, so the brake is released) */
        const double out = DM.Gas < 0 ? 0.2 * DM.Brake : 0.2 * DM.Gas;
        ControlPID_Reset(&c.Pid);
        ControlPID_SetOutDt(&c.Pid, speed, out, dt);
        if (c.Gear != 0 && c.Gear != Vehicle.GearNo)
            c.ShiftState = 1;
    }

    auto& s = drivMan.Shift;
    const double now = SimCore.Time;
    switch (c.ShiftState) {
    case 1:
        if (!shiftRunning() && now - s.tLast > s.dtDontShift)
            c.ShiftState = 2;
        break;
    case 2:
        s.tStart = s.tLast = now;
        if (gb == GB_Manual) {
            DM.Shifting = 1;
            s.GasBefore = DM.Gas;
            s.Target = c.Gear;
        } else if (gb == GB_AutoWithManual) {
            DM.SelectorCtrl = 2;
            DM.GearNo = c.Gear;
        }
        c.ShiftState = 3;
        break;
    case 3:
        if (Vehicle.GearNo == c.Gear && !shiftRunning())
            c.ShiftState = 4;
        break;
    default: break;
    }

    if (c.EndWhenReached && c.Reached && man.Time - c.TReached >= c.TKeep &&
        (c.ShiftState == 0 || c.ShiftState == 4))
        man.TimeLimit = man.Time - dt;
}

} // namespace

/* ---------------- Start and cycle ---------------- */

void drivMan_LongStart(tDrivManManeuver& man, double dt)
{
    switch (man.LongKind) {
    case Long_Driver:
    case Long_Stop:
    case Long_Backward:
        if (DM.DriverOn)
            Driver_LongActivate(&man);
        break;
    case Long_VelExtInput: longVelExtInputStart(man); break;
    case Long_Manual: longManualStart(man); break;
    case Long_VelControl: {
        auto& c = man.Long.VelControl;
        /* a manoeuvre entered again has not reached its speed yet */
        c.Reached = 0;
        c.TReached = 0;
        c.ShiftState = 0;
        c.StartOff = 0;
        DrivMan_VelCtrlStart(&man, dt);
        break;
    }
    default: break;
    }
}

void drivMan_LongCalc(tDrivManManeuver& man, double dt, bool laws)
{
    switch (man.LongKind) {
    case Long_Driver:
    case Long_Stop:
    case Long_Backward: longDriverCalc(man); break;
    case Long_VelExtInput: longVelExtInputCalc(man, dt); break;
    case Long_Manual:
        if (laws)
            longManualCalc(man);
        break;
    case Long_VelControl:
        if (laws && Vehicle.OperationState == OperState_Drive)
            longVelControlCalc(man, dt);
        break;
    default: break;
    }
}

/* ---------------- Longitudinal entry points ---------------- */

int DrivMan_VelCtrlStart(tDrivManManeuver* man, double dt)
{
    auto& c = man->Long.VelControl;
    const double v = vx();
    const double cur = std::max(c.Backward ? -v : v, 0.0);
    if (cur <= c.Speed || std::fabs(cur - c.Speed) < std::max(InBandMin, 0.02 * c.Speed)) {
        c.InBand = 1;
        if (cur < c.StartOffVel)
            armStartOff(*man);
    } else {
        c.InBand = -1;
    }

    const int gb = gearBoxKind();
    if (gb == GB_Manual) {
        if (c.Backward && DM.GearNo >= 0)
            DM.GearNo = -1;
        else if (!c.Backward && DM.GearNo <= 0)
            DM.GearNo = 1;
    } else if (c.Backward) {
        DM.SelectorCtrl = -1;
    } else if (gb == GB_AutoWithManual && c.AutoShift) {
        DM.GearNo = clampInt(Vehicle.GearNo + drivMan.Shift.Target, 1, std::max(drivMan.GearBox.nFGears, 1));
        DM.SelectorCtrl = 2;
    } else {
        DM.SelectorCtrl = 1;
        DM.GearNo = 0;
    }

    ControlPID_SetTarget(&c.Pid, c.Speed);
    /* bumpless from the pedal as it stands, with the actual value the law will feed it */
    ControlPID_SetOutDt(&c.Pid, predictedSpeed(*man), DM.Gas, dt);
    drivMan.Trgt.v = c.Speed;
    c.EngSpeedPrev = Vehicle.Engine_rotv;
    return 0;
}

int DrivMan_ExtInpVelocity(tDrivManManeuver* man, void* request)
{
    auto* rq = static_cast<tDrivManVelRequest*>(request);
    if (!man || !rq)
        return -1;
    const double tp = man->Time - man->Long.VelExtInput.TOffset + rq->tAhead;
    double v = 0, s = 0;
    const int rc = ExtInp_Interpolate(tp, EXTINP_CH_VEL, &v, &s);
    if (rc < 0 || rc == 1) {
        rq->Value = rq->Slope = 0;
        return -1;
    }
    if (rc == 2 && !man->ProfileEnded) {
        man->ProfileEnded = 1;
        man->Long.VelExtInput.TEnd = man->Time;
    }
    rq->Value = v;
    rq->Slope = s;
    return 0;
}
