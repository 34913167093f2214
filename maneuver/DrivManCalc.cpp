/*
 * The manoeuvre step (UserDriver_Calc) and the laws of the lateral and longitudinal manoeuvre
 * kinds. The step runs once per cycle in the main thread, in every simulation state; it switches
 * between the manoeuvres of drivMan.List, runs the current manoeuvre's laws, the driver model, a
 * user driver model, the command sets and commands, the road markers and the vehicle operator,
 * and leaves its commands for the vehicle in DrivMan.
 *
 * Manoeuvre sequencing (drivMan.List.ManState and the record's State):
 *
 *   pending jump ──(start of the next Simulate step)──> ManState 1, record State 0
 *   record State 0 ──(manoeuvre start, step 10)──> ManState 2, State 1
 *   State 1 ──(time/distance limit or end condition, step 8)──> State 2, ManState 4
 *   ManState 4 ──(not the last record, step 14)──> ManState 1, next record pending
 *   ManState 4 on the last record ──> result 1 (the core ends the run)
 *
 * So the first manoeuvre starts in the first Simulate cycle, a manoeuvre's laws run from the
 * cycle after its start, and a jump requested anywhere acts at the start of the next step. A
 * last manoeuvre with TimeLimit 0 is a closing manoeuvre: when the run stops (states End to
 * EndLastCycle) while another one is current, it is entered once, so that its start actions
 * and time-0 commands run.
 *
 * The step allocates only when the manoeuvre history is full and doubles; it formats only when
 * a command fires or an error is logged. Everything it needs was prepared by the set-up.
 */
#include "maneuver/DrivMan.h"

#include "core/Log.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "driver/Driver.h"
#include "maneuver/Env.h"
#include "maneuver/drivManInt.h"
#include "numerics/LinMap.h"
#include "quantities/ExtInp.h"
#include "quantities/RTExpr.h"
#include "road/Road.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

double DrivMan_SnapshotTimeLimit = DBL_MAX;
double DrivMan_SnapshotDistLimit = DBL_MAX;

namespace {

constexpr double Pi = 3.14159265358979323846;

enum tLatKind { Lat_None = 0, Lat_Driver = 1, Lat_Step = 2, Lat_Sinus = 3, Lat_SinusSweep = 4, Lat_SteerControl = 5 };
enum tLongKind {
    Long_None = 0,
    Long_Driver = 1,
    Long_VelExtInput = 2,
    Long_Stop = 3,
    Long_Backward = 4,
    Long_Manual = 5,
    Long_VelControl = 6
};
enum { ManState_Entered = 1, ManState_Running = 2, ManState_Ended = 4 };
enum { GB_None = 0, GB_Manual = 1, GB_AutoWithManual = 2, GB_AutoNoManual = 3 };
enum { SteerMode_Angle = 1, SteerMode_Torque = 2 };

constexpr double StartOffEngAccTarget = 20.943951;   /* rad/s^2, engine-speed drop the clutch holds */
constexpr double InBandMin = 0.1388888888888889;     /* m/s (0.5 km/h) */
constexpr double SteerCtrlMinSpeed = 0.027777777777777776;   /* m/s (0.1 km/h) */
constexpr double MinReplayDt = 1e-4;                 /* s */

tDrivMan& DM = DrivMan;

/* The driver switched the indicator and has not cleared it. */
int driverSwitchedIndicator = 0;

double vx()
{
    return Vehicle.PoI_v_1[0];
}

double ax()
{
    return Vehicle.PoI_a_1[0];
}

bool isMCycle()
{
    return SimCore.VhclClass == VhclClass_MCycle;
}

bool hasStartRoute()
{
    return Env.Road != nullptr && Env.Route.ObjId >= 0;
}

bool torqueMode(const tDrivManManeuver& man)
{
    return man.SteerMode == SteerMode_Torque;
}

/* A pedal limited to 0..1; a value that is not a number counts as released. */
double pedal(double v)
{
    if (!(v > 0))
        return 0;
    return v > 1 ? 1 : v;
}

void put(double* p, double v)
{
    if (p)
        *p = v;
}

/* The ramp, sine and sweep outputs as the set-up binds them: angle, rate and acceleration in
 * angle mode, the torque and the dummy sink in torque mode. A record filled without them gets
 * the same binding here. */
void bindSteerOutputs(const tDrivManManeuver& man, double* out[3])
{
    if (out[0])
        return;
    if (torqueMode(man)) {
        out[0] = &DM.Steer.Trq;
        out[1] = out[2] = &drivMan.DummySink;
    } else {
        out[0] = &DM.Steer.Ang;
        out[1] = &DM.Steer.AngVel;
        out[2] = &DM.Steer.AngAcc;
    }
}

/* The non-commanded steering value shows the vehicle's. */
void mirrorSteer(const tDrivManManeuver& man)
{
    if (torqueMode(man))
        DM.Steer.Ang = Vehicle.Steer.Ang;
    else
        DM.Steer.Trq = Vehicle.Steer.Trq;
}

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

/* Truncation toward 0 of a value that may be out of int's range or not a number. */
int intPart(double v)
{
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return 0;
    return static_cast<int>(v);
}

/* ---------------- Driver passivity bookkeeping ---------------- */

void makeLongPassive()
{
    auto& l = drivMan.Lite;
    if (l.LongPassive)
        return;
    l.SavedLongPassive = Driver_IsLongPassive();
    if (!l.SavedLongPassive)
        Driver_SetLongPassive();
    l.LongPassive = 1;
}

void withdrawLongPassive()
{
    auto& l = drivMan.Lite;
    if (!l.LongPassive)
        return;
    if (!l.SavedLongPassive)
        Driver_ClrLongPassive();
    l.LongPassive = 0;
}

void makeLatPassive()
{
    auto& l = drivMan.Lite;
    if (l.LatPassive)
        return;
    l.SavedLatPassive = Driver_IsLatPassive();
    if (!l.SavedLatPassive)
        Driver_SetLatPassive();
    l.LatPassive = 1;
}

void withdrawLatPassive()
{
    auto& l = drivMan.Lite;
    if (!l.LatPassive)
        return;
    if (!l.SavedLatPassive)
        Driver_ClrLatPassive();
    l.LatPassive = 0;
}

/* ================= Lateral laws ================= */

void latDriverStart(const tDrivManManeuver& man)
{
    drivMan.LaneOffset.Trgt = man.Lat.Driver.LatOffsetTarget;
    if (DM.DriverOn)
        Driver_LatActivate();
}

/* The lane-change phase the driver reports; the driver host offers none yet. */
int driverLaneChangePhase()
{
    return 0;
}

void latDriverCalc(const tDrivManManeuver& man)
{
    if (!DM.DriverOn || drivMan.Lite.LatPassive)
        return;
    if (torqueMode(man)) {
        DM.Steer.Trq = driver.SteerTrq;
        DM.Steer.Ang = Vehicle.Steer.Ang;
    } else {
        DM.Steer.Ang = driver.SteerAng;
        DM.Steer.AngVel = driver.SteerAngVel;
        DM.Steer.AngAcc = driver.SteerAngAcc;
        DM.Steer.Trq = Vehicle.Steer.Trq;
    }
    if (isMCycle()) {
        DM.Rider.RollAng = driver.RiderQ;
        DM.Rider.RollVel = driver.RiderQp;
    }
    const int leftHand = Env.Road != nullptr && RoadGetDrivingSide(Env.Road) == 1;
    drivMan_DriverIndicator(driverLaneChangePhase(), driver.Trf.SetIndicator, leftHand);
}

void stepRampStart(tDrivManLatRamp& r)
{
    if (!r.Active)
        return;
    r.Base = r.Out[0] ? *r.Out[0] : 0;
    r.Delta = r.Offset ? r.Value : r.Value - r.Base;
    r.Slope = r.Delta * r.Rate;
}

void stepRampCalc(const tDrivManLatRamp& r, double t)
{
    if (!r.Active)
        return;
    if (t < r.T0) {
        /* the acceleration is left as it stands before the ramp */
        put(r.Out[0], r.Base);
        put(r.Out[1], 0);
    } else if (t < r.T1) {
        const double u = t - r.T0;
        if (r.Smooth) {
            const double w = 2 * Pi * r.Rate;
            const double h = r.Delta / 2;
            put(r.Out[0], r.Base + h * (1 - std::cos(w * u)));
            put(r.Out[1], h * w * std::sin(w * u));
            put(r.Out[2], h * w * w * std::cos(w * u));
        } else {
            put(r.Out[0], r.Base + r.Slope * u);
            put(r.Out[1], r.Slope);
            put(r.Out[2], 0);
        }
    } else {
        put(r.Out[0], r.Base + r.Delta);
        put(r.Out[1], 0);
        put(r.Out[2], 0);
    }
}

void latStepStart(tDrivManManeuver& man)
{
    auto& s = man.Lat.Step;
    bindSteerOutputs(man, s.Steer.Out);
    if (!s.Rider.Out[0]) {
        s.Rider.Out[0] = &DM.Rider.RollAng;
        s.Rider.Out[1] = &DM.Rider.RollVel;
        s.Rider.Out[2] = &drivMan.DummySink;
    }
    stepRampStart(s.Steer);
    stepRampStart(s.Rider);
}

void latStepCalc(const tDrivManManeuver& man)
{
    const auto& s = man.Lat.Step;
    stepRampCalc(s.Steer, man.Time);
    if (s.Steer.Active)
        mirrorSteer(man);
    stepRampCalc(s.Rider, man.Time);
}

/* n·T without the 0·inf of a sine whose frequency is 0. */
double timesPeriod(double n, double T)
{
    return n == 0 ? 0 : n * T;
}

void latSinusStart(tDrivManManeuver& man)
{
    auto& s = man.Lat.Sinus;
    bindSteerOutputs(man, s.Out);
    const double cur = s.Out[0] ? *s.Out[0] : 0;
    const double n = s.nPeriods, T = s.Period, A = s.Amplitude;
    const double b = man.LatOffset ? cur : 0;
    s.OutBefore = cur;
    s.BaseBuildUp = s.BaseMain = s.BaseFade = b;
    s.AmpBuildUp = s.AmpFade = 0;
    s.AmpMain = A;
    s.Reserved = 0;
    if (!s.Smooth) {
        s.TBuildUp = s.T0;
        s.TMain = s.TFade = s.T0 + timesPeriod(n, T);
        /* the sine ends where its main part left it, phase included */
        s.Final = b + A * std::sin(2 * Pi * n + s.Phase);
        return;
    }
    s.Final = b + A * std::sin(2 * Pi * n);
    s.TBuildUp = n >= 0.25 ? s.T0 + T / 4 : s.T0;
    s.AmpBuildUp = A / 2;
    const int q = static_cast<int>(std::floor(4 * n));
    const int m = n < 0.25 ? 0 : (q % 2 != 0 ? q : q - 1);
    s.TMain = s.T0 + timesPeriod(m / 4.0, T);
    s.TFade = s.T0 + timesPeriod(n, T);
    s.BaseFade = b + A * std::sin(2 * Pi * m / 4.0);
    s.AmpFade = (std::sin(2 * Pi * n) - std::sin(2 * Pi * m / 4.0)) * A / 2;
}

void latSinusSweepStart(tDrivManManeuver& man)
{
    auto& s = man.Lat.SinusSweep;
    bindSteerOutputs(man, s.Out);
    s.Base = man.LatOffset && s.Out[0] ? *s.Out[0] : 0;
}

void latSteerControlStart(tDrivManManeuver& man, double dt)
{
    auto& c = man.Lat.SteerControl;
    const double cur = torqueMode(man) ? DM.Steer.Trq : DM.Steer.Ang;
    ControlPID_SetOutDt(&c.Pid, 0, cur, dt);
    /* a manoeuvre entered again starts without the deviation of its last run */
    c.DevIntegral = 0;
    c.DevPrev = 0;
}

/* ================= Longitudinal laws ================= */

int gearBoxKind()
{
    return Vehicle.GBKind;
}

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
    for (tDrivManLongRamp* r : {&m.Gas, &m.Brake, &m.BrakeLever, &m.BrakePark, &m.Clutch})
        if (r->Active)
            applyOffset(r->Offset, r->Value, r->Start, r->Out ? *r->Out : 0);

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
bool autoShiftManual(tDrivManManeuver& man, double dt)
{
    auto& c = man.Long.VelControl;
    auto& s = drivMan.Shift;
    const auto& box = drivMan.GearBox;
    const double now = SimCore.Time;
    const double eng = Vehicle.Engine_rotv;
    const int g = DM.GearNo;
    if (g >= 1 && g <= 42 && !shiftRunning() && DM.Clutch != 1 && now - s.tLast > s.dtDontShift) {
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

void longVelControlCalc(tDrivManManeuver& man, double dt)
{
    auto& c = man.Long.VelControl;
    auto& trg = drivMan.Trgt;
    const int gb = gearBoxKind();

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

    bool skipClutch = false;
    if (c.AutoShift) {
        if (gb == GB_Manual && c.ShiftState != 4)
            skipClutch = autoShiftManual(man, dt);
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
        /* the controller goes on from a fifth of the pedal it held, with the pedal's sign */
        const double out = DM.Gas > 0 || DM.Brake <= 0 ? 0.2 * DM.Gas : -0.2 * DM.Brake;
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

/* ================= The manoeuvre's start and cycle ================= */

bool lawsOn()
{
    return DM.OperatorActive == 0 || drivMan.Operator.Finished != 0;
}

void latStart(tDrivManManeuver& man, double dt)
{
    switch (man.LatKind) {
    case Lat_Driver: latDriverStart(man); break;
    case Lat_Step: latStepStart(man); break;
    case Lat_Sinus: latSinusStart(man); break;
    case Lat_SinusSweep: latSinusSweepStart(man); break;
    case Lat_SteerControl: latSteerControlStart(man, dt); break;
    default: break;
    }
}

void longStart(tDrivManManeuver& man, double dt)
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

void latCalc(tDrivManManeuver& man, double dt, bool laws)
{
    switch (man.LatKind) {
    case Lat_Driver: latDriverCalc(man); break;
    case Lat_Step:
        if (laws)
            latStepCalc(man);
        break;
    case Lat_Sinus:
        if (laws)
            DrivMan_SinusCalc(&man, dt);
        break;
    case Lat_SinusSweep:
        if (laws)
            DrivMan_SinusSweepCalc(&man, dt);
        break;
    case Lat_SteerControl:
        if (laws && Vehicle.OperationState == OperState_Drive)
            DrivMan_SteerControlCalc(&man, dt);
        break;
    default: break;
    }
}

void longCalc(tDrivManManeuver& man, double dt, bool laws)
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

/* Step 8: the manoeuvre that runs. */
void runManeuver(tDrivManManeuver& man, double dt, bool laws)
{
    man.Time += dt;
    man.Dist = Vehicle.Distance - drivMan.Pos.ManStartDist;

    auto& lo = drivMan.LaneOffset;
    if (lo.Trgt != lo.Cur) {
        double p = 0;
        if (man.DistLimit < DBL_MAX)
            p = man.DistLimit > 0 ? man.Dist / man.DistLimit : 1;
        else if (man.TimeLimit < DBL_MAX)
            p = man.TimeLimit > 0 ? man.Time / man.TimeLimit : 1;
        p = std::min(p, 1.0);
        lo.Cur = lo.Start + p * (lo.Trgt - lo.Start);
    }

    latCalc(man, dt, laws);
    longCalc(man, dt, laws);

    bool end = !(man.TimeLimit > man.Time + 1.5 * dt && man.DistLimit > man.Dist);
    if (!end && man.EndCondition) {
        double v = 0;
        end = UDF_Eval(man.EndCondition, &v) == 0 && v != 0;
    }
    if (end) {
        man.State = 2;
        drivMan.List.ManState = ManState_Ended;
    }
}

/* Step 10: entering the manoeuvre. */
void startManeuver(tDrivManManeuver& man, double dt, bool laws)
{
    auto& l = drivMan.List;
    DM.ManStartDist = Vehicle.Distance;
    DM.ManNo = man.No;
    l.ManState = ManState_Entered;
    DM.ManStartTime = SimCore.Time;
    if (DM.DriverOn)
        Driver_SetPassive();
    drivMan.Pos.ManStartDist = Vehicle.Distance;
    man.Time = man.Dist = 0;
    drivMan.LaneOffset.Start = drivMan.LaneOffset.Trgt = drivMan.LaneOffset.Cur;

    latStart(man, dt);
    longStart(man, dt);

    if (man.ExtInpMode == 3)
        DM.ExtInpState = 2;
    else if (man.ExtInpMode == 2)
        DM.ExtInpState = 1;

    drivMan.Cmds.SinusFreq = 0;
    if (man.LatKind != Lat_Driver)
        drivMan_ClearDriverIndicator();
    l.ManState = ManState_Running;
    man.State = 1;
    if (laws && man.LatKind == Lat_Sinus)
        DrivMan_SinusCalc(&man, dt);
    else if (laws && man.LatKind == Lat_SinusSweep)
        DrivMan_SinusSweepCalc(&man, dt);
}

/* Step 12: the manoeuvre numbers run so far, as ranges. */
void addToHistory(int no)
{
    auto& h = drivMan.Hist;
    const int n = std::max(no, 0);
    if (h.n > 0) {
        tDrivManRange& last = h.Range[h.n - 1];
        if (last.Last == n)
            return;
        if (last.Last == n - 1) {
            last.Last = n;
            return;
        }
    }
    if (h.n >= h.nAlloc) {
        const int cap = h.nAlloc > 0 ? 2 * h.nAlloc : 3;
        void* p = std::realloc(h.Range, static_cast<size_t>(cap) * sizeof(tDrivManRange));
        if (!p) {
            LogErrF(EC_Sim, "DrivMan: Out of memory.");
            return;
        }
        h.Range = static_cast<tDrivManRange*>(p);
        h.nAlloc = cap;
    }
    h.Range[h.n++] = {n, n};
}

/* Step 14, the second half: the snapshot limits and leaving the route end the list. */
bool listEndsHere()
{
    if (SimCore.Time >= DrivMan_SnapshotTimeLimit || Vehicle.Distance >= DrivMan_SnapshotDistLimit)
        return true;
    if (!hasStartRoute() || drivMan.Lap.DriveLaps)
        return false;
    const double len = drivMan.Lap.RouteLen > 0 ? drivMan.Lap.RouteLen : Env.Route.Length;
    if (!(len > 0))
        return false;
    const double front = drivMan.Pos.sFront, rear = drivMan.Pos.sRear;
    if (gearBoxKind() == GB_Manual)
        return DM.GearNo >= 0 ? front > len : rear < 0;
    return DM.SelectorCtrl == -1 ? rear < 0 : DM.SelectorCtrl >= 0 && front > len;
}

void evalCmdSet(UDF*& set)
{
    if (!set)
        return;
    if (UDF_Eval(set, nullptr) != 0) {
        /* a failing set runs no more */
        UDF_Delete(set);
        set = nullptr;
    }
}

void idleOperatorSettings()
{
    const auto& idle = drivMan.Operator.Idle;
    DM.OperatorActive = idle.OperatorActive;
    if (idle.OperatorState != -1)
        DM.OperationState_trg = static_cast<uint32_t>(idle.OperatorState);
}

/* Step 5: the driver model and the user driver model. */
int driverStep(tDrivManManeuver& man)
{
    int rv = 0;
    if (Driver_Calc(&man) != 0)
        rv = -1;
    tUserDriver& u = UserDriver;
    u.Active = man.LongKind == Long_Driver && man.Long.Driver.IsUserDriver;
    u.SST = DM.SST;
    u.Key = static_cast<int32_t>(DM.Key);
    u.GearNo = driver.GearNo;
    u.SelectorCtrl = driver.SelectorCtrl;
    u.Brake = driver.Brake;
    u.BrakeLever = driver.BrakeLever;
    u.BrakePark = driver.BrakePark;
    u.Clutch = driver.Clutch;
    u.Gas = driver.Gas;
    u.Rider_RollAng = driver.RiderQ;
    u.Rider_RollAngVel = driver.RiderQp;
    u.SST_out = u.SST;
    u.Key_out = u.Key;
    u.GearNo_out = u.GearNo;
    u.SelectorCtrl_out = u.SelectorCtrl;
    u.Brake_out = u.Brake;
    u.BrakeLever_out = u.BrakeLever;
    u.BrakePark_out = u.BrakePark;
    u.Clutch_out = u.Clutch;
    u.Gas_out = u.Gas;
    u.Rider_RollAng_out = u.Rider_RollAng;
    u.Rider_RollAngVel_out = u.Rider_RollAngVel;

    auto& um = drivMan.UserModel;
    using tUserCalc = int(void*, double);
    if (tUserCalc* calc = um.Inst ? Model_SlotFunc<tUserCalc>(&um.Descr, MODEL_SLOT_CALC) : nullptr) {
        if (calc(um.Inst, SimCore.DeltaT) != 0 && rv == 0)
            rv = -2;
    }
    if (u.Active) {
        driver.GearNo = u.GearNo_out;
        driver.SelectorCtrl = u.SelectorCtrl_out;
        driver.Brake = u.Brake_out;
        driver.BrakeLever = u.BrakeLever_out;
        driver.BrakePark = u.BrakePark_out;
        driver.Clutch = u.Clutch_out;
        driver.Gas = u.Gas_out;
        driver.RiderQ = u.Rider_RollAng_out;
        driver.RiderQp = u.Rider_RollAngVel_out;
        DM.SST = u.SST_out;
        DM.Key = static_cast<uint32_t>(u.Key_out);
    }
    return rv;
}

/* Step 16: who drives while the operator works the controls. */
void driverPassivity()
{
    if (lawsOn()) {
        if (Vehicle.OperationState == OperState_Drive)
            withdrawLongPassive();
        else
            makeLongPassive();
        withdrawLatPassive();
    } else {
        makeLongPassive();
        makeLatPassive();
    }
}

/* Step 18: the replayed measurement. */
void externalInput(double dt, double steerAng0, double steerVel0)
{
    const auto ch = [](int c) -> const tExtInpChannel& { return ExtInp_IF[c - 1]; };
    const double h = std::max(dt, MinReplayDt);
    const tExtInpChannel& ang = ch(EXTINP_CH_STEERANG);
    const tExtInpChannel& trq = ch(EXTINP_CH_STEERTRQ);
    if (ang.Active) {
        DM.Steer.Ang = ang.Value;
        DM.Steer.AngVel = (DM.Steer.Ang - steerAng0) / h;
        DM.Steer.AngAcc = (DM.Steer.AngVel - steerVel0) / h;
        DM.SteerBy = 1;
    }
    if (trq.Active) {
        DM.Steer.Trq = trq.Value;
        DM.SteerBy = 2;
    }
    if ((ang.Active || trq.Active) && DM.DriverOn) {
        if (DM.ExtInpState == 2)
            Driver_SetLatPassive();
        else if (DM.ExtInpState == 3)
            Driver_ClrLatPassive();
    }
    if (ch(EXTINP_CH_GAS).Active)
        DM.Gas = ch(EXTINP_CH_GAS).Value;
    if (ch(EXTINP_CH_BRAKELEVER).Active)
        DM.BrakeLever = ch(EXTINP_CH_BRAKELEVER).Value;
    if (ch(EXTINP_CH_PARKBRAKE).Active)
        DM.BrakePark = ch(EXTINP_CH_PARKBRAKE).Value;
    const tExtInpChannel& pmc = ch(EXTINP_CH_PMC);
    if (ch(EXTINP_CH_BRAKE).Active)
        DM.Brake = ch(EXTINP_CH_BRAKE).Value;
    else if (ExtInp_File_BrakePedalFromPres && pmc.Active && Brake_HydSys_Ped2pMC)
        DM.Brake = LinMap_EvalInverse(static_cast<const LinMap*>(Brake_HydSys_Ped2pMC), pmc.Value);

    const tExtInpChannel& clutch = ch(EXTINP_CH_CLUTCH);
    const tExtInpChannel& gear = ch(EXTINP_CH_GEAR);
    const tExtInpChannel& sel = ch(EXTINP_CH_SELECTOR);
    /* a measured gear is a whole number; the nearest one survives the interpolation */
    const int gearNo = gear.Active ? intPart(std::round(gear.Value)) : 0;
    const int gb = gearBoxKind();
    if (gb == GB_Manual) {
        if (clutch.Active)
            DM.Clutch = clutch.Value;
        if (gear.Active) {
            if (clutch.Active) {
                DM.GearNo = gearNo;
                driver.SetGearNo = -99;
            } else {
                driver.SetGearNo = gearNo;
            }
        }
    } else {
        if (sel.Active)
            DM.SelectorCtrl = intPart(sel.Value);
        if (gb == GB_AutoWithManual && gear.Active) {
            DM.SelectorCtrl = 2;
            DM.GearNo = gearNo;
        }
    }

    if (ExtInp_File_RefCh == EXTINP_CH_DISTREF) {
        auto& trg = drivMan.Trgt;
        const tExtInpChannel& v = ch(EXTINP_CH_VEL);
        trg.v = v.Active ? v.Value : -1;
        trg.vdelta = v.Active ? vx() - trg.v : 0;
        trg.v_LimitLo = ch(EXTINP_CH_VELLO).Active ? ch(EXTINP_CH_VELLO).Value : -1;
        trg.v_LimitHi = ch(EXTINP_CH_VELHI).Active ? ch(EXTINP_CH_VELHI).Value : -1;
    }
}

/* Steps 3 to 14, in Simulate or for the closing manoeuvre. */
int maneuverStep(double dt, int state)
{
    auto& l = drivMan.List;
    int rv = 0;

    l.iManPrev = l.iMan;
    if (l.iJump >= 0) {
        l.iMan = std::min(l.iJump, l.nMan - 1);
        l.iJump = -1;
        l.ManState = ManState_Entered;
        tDrivManManeuver& m = l.Man[l.iMan];
        m.State = 0;
        for (int i = 0; i < m.nCmds; i++)
            m.Cmds[i].Done = 0;
    }
    if (l.iMan < 0 || l.iMan >= l.nMan)
        l.iMan = 0;
    tDrivManManeuver& man = l.Man[l.iMan];

    if (hasStartRoute()) {
        DrivMan_RouteLaps();
        DrivMan_RoadMarkers();
    }

    if (DM.DriverOn && state < SCState_End)
        rv = driverStep(man);

    if (state == SCState_Simulate && !SimCore.TestMgr) {
        evalCmdSet(drivMan.Cmds.TestrunCmds);
        evalCmdSet(drivMan.Cmds.ManeuverCmds);
    }

    const bool laws = lawsOn();
    bool active = false;
    if (man.State == 1 && l.ManState == ManState_Running) {
        runManeuver(man, dt, laws);
        active = true;
    }
    if (man.State == 2) {
        l.ManState = ManState_Ended;
    } else if (man.State == 0) {
        startManeuver(man, dt, laws);
        active = true;
    }

    if (man.SteerMode != 0)
        DM.SteerBy = static_cast<uint32_t>(man.SteerMode);
    DM.LaneOffset = drivMan.LaneOffset.Cur;
    DM.ManNo = man.No;
    DM.ManTime = SimCore.Time - DM.ManStartTime;
    DM.ManDist = Vehicle.Distance - DM.ManStartDist;
    RTExpr_SetCycleState(DM.ManNo, SimCore.Time, Vehicle.Distance);

    addToHistory(DM.ManNo);

    if (active)
        DrivMan_CmdsCalc(&man);

    /* a jump asked for in this cycle wins over the end of the list */
    if (l.ManState == ManState_Ended && (l.iJump >= 0 || l.iMan < l.nMan - 1)) {
        l.ManState = ManState_Entered;
        if (l.iJump < 0)
            l.iJump = l.iMan + 1;
    }
    if (listEndsHere())
        l.ManState = ManState_Ended;
    if (rv == 0 && l.ManState == ManState_Ended)
        rv = 1;
    return rv;
}

} // namespace

/* ---------------- Driver indicator ---------------- */

int drivMan_LaneChangeIndicator(int phase, int leftHandTraffic)
{
    const int overtake = leftHandTraffic ? -1 : 1;
    switch (phase) {
    case 1:
    case 2: return overtake;
    case 5: return -overtake;
    default: return 0;
    }
}

void drivMan_DriverIndicator(int phase, int managed, int leftHandTraffic)
{
    if (phase >= 1 && phase <= 5 && managed) {
        driverSwitchedIndicator = 1;
        DM.Lights.Indicator = drivMan_LaneChangeIndicator(phase, leftHandTraffic);
    } else {
        drivMan_ClearDriverIndicator();
    }
}

int drivMan_DriverSwitchedIndicator(void)
{
    return driverSwitchedIndicator;
}

void drivMan_ClearDriverIndicator(void)
{
    if (!driverSwitchedIndicator)
        return;
    DM.Lights.Indicator = 0;
    driverSwitchedIndicator = 0;
}

/* ---------------- Lateral laws with their own entry points ---------------- */

int DrivMan_SinusCalc(tDrivManManeuver* man, double dt)
{
    auto& s = man->Lat.Sinus;
    bindSteerOutputs(*man, s.Out);
    const double t = man->Time;
    const double tau = t + dt / 2;
    const double T = s.Period;
    double y, yp = 0, ypp = 0;
    if (tau < s.T0) {
        y = s.OutBefore;
    } else if (s.Smooth && tau < s.TBuildUp) {
        const double w = 4 * Pi / T;
        const double phi = w * (t - s.T0);
        y = s.BaseBuildUp + s.AmpBuildUp * (1 - std::cos(phi));
        yp = s.AmpBuildUp * w * std::sin(phi);
        ypp = s.AmpBuildUp * w * w * std::cos(phi);
    } else if (tau < s.TMain) {
        drivMan.Cmds.SinusFreq = 1 / T;
        const double w = 2 * Pi / T;
        const double phi = w * (t - s.T0) + s.Phase;
        y = s.BaseMain + s.AmpMain * std::sin(phi);
        yp = s.AmpMain * w * std::cos(phi);
        ypp = -s.AmpMain * w * w * std::sin(phi);
    } else if (s.Smooth && tau < s.TFade) {
        const double w = Pi / (s.TFade - s.TMain);
        const double phi = w * (t - s.TMain);
        y = s.BaseFade + s.AmpFade * (1 - std::cos(phi));
        yp = s.AmpFade * w * std::sin(phi);
        ypp = s.AmpFade * w * w * std::cos(phi);
    } else {
        drivMan.Cmds.SinusFreq = 0;
        y = s.Final;
    }
    put(s.Out[0], y);
    put(s.Out[1], yp);
    put(s.Out[2], ypp);
    if (s.EndFlag && s.TMain <= t + 1.5 * dt && s.TFade <= t + 1.5 * dt)
        man->TimeLimit = t - dt;
    mirrorSteer(*man);
    return 0;
}

int DrivMan_SinusSweepCalc(tDrivManManeuver* man, double dt)
{
    auto& s = man->Lat.SinusSweep;
    bindSteerOutputs(*man, s.Out);
    const double t = man->Time;
    const double tau = t + dt / 2;
    double y = s.Base, yp = 0, ypp = 0;
    if (tau < s.T0 || tau >= s.TEnd) {
        drivMan.Cmds.SinusFreq = 0;
    } else {
        const double u = t - s.T0;
        const double a = s.Amp0 + u * s.AmpRate;
        const double w0 = s.Omega0, w1 = s.Omega1;
        double th, w, wd;
        const double lnR = s.Mode == 2 && w0 > 0 && w1 > 0 ? s.InvDuration * std::log(w1 / w0) : 0;
        if (s.Mode == 2 && lnR != 0) {
            const double ru = std::exp(lnR * u);
            th = w0 / lnR * (ru - 1);
            w = w0 * ru;
            wd = w * lnR;
        } else if (s.Mode == 3) {
            const double k = Pi * s.InvDuration;
            const double h = (w1 - w0) / 2;
            th = h * (u - std::sin(k * u) / k) + w0 * u;
            w = (1 - std::cos(k * u)) * h + w0;
            wd = h * k * std::sin(k * u);
        } else {
            th = 0.5 * s.OmegaRate * u * u + w0 * u;
            w = s.OmegaRate * u + w0;
            wd = s.OmegaRate;
        }
        const double sn = std::sin(th), cs = std::cos(th);
        y = s.Base + a * sn;
        yp = a * w * cs + s.AmpRate * sn;
        ypp = -a * w * w * sn + a * wd * cs + 2 * s.AmpRate * w * cs;
        drivMan.Cmds.SinusFreq = w / (2 * Pi);
    }
    put(s.Out[0], y);
    put(s.Out[1], yp);
    put(s.Out[2], ypp);
    if (s.EndFlag && s.TEnd <= t + 1.5 * dt)
        man->TimeLimit = t - dt;
    mirrorSteer(*man);
    return 0;
}

int DrivMan_SteerControlCalc(tDrivManManeuver* man, double dt)
{
    auto& c = man->Lat.SteerControl;
    if (!c.RoadEval)
        return 0;
    static const char* const Prefix = "DrivMan, LatDyn SteerControl: ";
    tRoadRouteEvalIn in{};
    tRoadRouteEvalOut here{};
    in.s = Vehicle.sRoad;
    in.x = Vehicle.PoI[0];
    in.y = Vehicle.PoI[1];
    in.z = Vehicle.PoI[2];
    if (RoadRouteEval(c.RoadEval, Prefix, 1, &in, &here) != 0)
        return -1;

    /* the deviation beyond the dead band */
    const double t = here.t;
    const double e = std::fabs(t) <= c.DeadBand ? 0 : t - std::copysign(c.DeadBand, t);
    c.DevIntegral += e * dt;

    const double v = vx();
    const double tProg = drivMan.Ctrl.LatDyn.tProg;
    double L = v * tProg;
    L = L >= -0.5 ? std::max(L, 2.0) : std::min(L, -2.0);
    double sPrev = here.s;
    if (std::fabs(v) > 0.1) {
        const auto& lap = drivMan.Lap;
        const double len = lap.RouteLen > 0 ? lap.RouteLen : Env.Route.Length;
        sPrev = here.s + L;
        if (lap.DriveLaps && Env.Route.Closed && lap.LapLen > 0) {
            /* beyond the end the preview continues in the next lap */
            if (sPrev > len)
                sPrev = lap.RouteLoopStart + std::fmod(sPrev - lap.RouteLoopStart, lap.LapLen);
            else if (sPrev < 0)
                sPrev = std::max(sPrev + lap.LapLen, 0.0);
        } else if (len > 0) {
            sPrev = std::clamp(sPrev, 0.0, len);
        }
    }
    tRoadRouteEvalIn pin{};
    tRoadRouteEvalOut ahead{};
    pin.s = sPrev;
    if (RoadRouteEval(c.RoadEval, Prefix, 0, &pin, &ahead) != 0)
        return -1;
    double dot = 0, side = 0;
    for (int k = 0; k < 3; k++) {
        dot += here.Long[k] * ahead.Long[k];
        side += here.Lat[k] * ahead.Long[k];
    }
    const double alpha = std::acos(std::clamp(dot, -1.0, 1.0));
    const double sign = side >= 0 ? 1.0 : -1.0;

    if (std::fabs(v) > SteerCtrlMinSpeed) {
        double y = Vehicle.YawRate - (tProg > 0 ? sign * alpha / tProg : 0);
        if (v < 0)
            y = -y;
        double u = ControlPID_CalcDt(&c.Pid, dt, y);
        u -= c.DevIntegral * c.GainI + c.GainP * e;
        if (dt > 0)
            u -= (e - c.DevPrev) / dt * c.GainD;
        if (torqueMode(*man)) {
            DM.Steer.Trq = u;
            DM.Steer.Ang = Vehicle.Steer.Ang;
        } else {
            const double prev = DM.Steer.Ang;
            double a = std::clamp(u, c.Pid.OutMin, c.Pid.OutMax);
            const double step = c.SteerRateMax * dt;
            a = std::clamp(a, prev - step, prev + step);
            if (dt > 0) {
                const double vel = (a - prev) / dt;
                DM.Steer.AngAcc = (vel - DM.Steer.AngVel) / dt;
                DM.Steer.AngVel = vel;
            }
            DM.Steer.Ang = a;
            DM.Steer.Trq = Vehicle.Steer.Trq;
        }
    } else if (torqueMode(*man)) {
        DM.Steer.Trq = 0;
    } else {
        DM.Steer.Ang = 0;
    }
    c.DevPrev = e;
    return 0;
}

/* ---------------- Longitudinal entry points ---------------- */

int DrivMan_VelCtrlStart(tDrivManManeuver* man, double dt)
{
    auto& c = man->Long.VelControl;
    const double v = vx();
    const double cur = std::max(c.Backward ? -v : v, 0.0);
    if (cur <= c.Speed || std::fabs(cur - c.Speed) < std::max(InBandMin, 0.02 * c.Speed)) {
        c.InBand = 1;
        if (cur < c.StartOffVel) {
            c.StartOff = 1;
            ControlPID_Reset(&c.PidStart);
            ControlPID_SetTarget(&c.PidStart, StartOffEngAccTarget);
        }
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

/* ---------------- The step ---------------- */

int UserDriver_Calc(double dt)
{
    const double steerAng0 = DM.Steer.Ang, steerVel0 = DM.Steer.AngVel;
    const int state = SimCore.State;
    int rv = 0;

    switch (state) {
    case SCState_StartSim:
        DM.OperatorActive = DM.Init.OperatorActive;
        if (DM.Init.OperatorState != -1)
            DM.OperationState_trg = static_cast<uint32_t>(DM.Init.OperatorState);
        break;
    case SCState_EndIdleGet:
        idleOperatorSettings();
        if (drivMan.Operator.Finished)
            rv = 2;
        break;
    case SCState_EndIdleSet:
    case SCState_EndClean:
    case SCState_EndWait:
    case SCState_EndLastCycle:
        idleOperatorSettings();
        if (DM.DriverOn)
            Driver_ResetOutputs();
        break;
    default: break;
    }

    auto& l = drivMan.List;
    bool listStep = state == SCState_Simulate;
    if (state >= SCState_End && state <= SCState_EndLastCycle && l.nMan > 0 && l.iMan < l.nMan - 1 &&
        l.Man[l.nMan - 1].TimeLimit == 0) {
        /* the closing manoeuvre, entered once */
        l.iJump = l.nMan - 1;
        listStep = true;
    }
    if (listStep && l.Man && l.nMan > 0) {
        const int r = maneuverStep(dt, state);
        if (rv == 0)
            rv = r;
    }

    VhclOperator_Calc(dt);

    if (state == SCState_Simulate && DM.DriverOn)
        driverPassivity();

    DM.Clutch = pedal(DM.Clutch);
    DM.Gas = pedal(DM.Gas);
    DM.Brake = pedal(DM.Brake);
    DM.BrakePark = pedal(DM.BrakePark);
    if (isMCycle())
        DM.BrakeLever = pedal(DM.BrakeLever);

    if (DM.ExtInpState > 0 && state == SCState_Simulate && DM.ManNo >= 0)
        externalInput(dt, steerAng0, steerVel0);

    if (state == SCState_Simulate && SimCore.TestMgr) {
        evalCmdSet(drivMan.Cmds.TestrunCmds);
        evalCmdSet(drivMan.Cmds.ManeuverCmds);
        evalCmdSet(drivMan.Cmds.TestManagerCmds);
    }
    return rv;
}
