/*
 * The lateral manoeuvre laws: Driver (the driver model's steering and its indicator), Step
 * (steering and rider-lean ramps, linear or half cosine), Sinus (with smooth build-up and
 * fade-out), SinusSweep (linear, exponential or cosine frequency sweep) and SteerControl (the
 * module's own route-following controller). Each kind is prepared when its manoeuvre starts and
 * evaluated every cycle while it runs; in angle mode a law writes the steering angle, rate and
 * acceleration and the torque shows the vehicle's, in torque mode the reverse. Main thread, inside
 * the manoeuvre step; nothing here allocates.
 */
#include "maneuver/drivManInt.h"

#include "driver/Driver.h"
#include "maneuver/Env.h"
#include "road/Road.h"

#include <algorithm>
#include <cmath>

using namespace dmint;

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double SteerCtrlMinSpeed = 0.027777777777777776;   /* m/s (0.1 km/h) */

// DM is DrivMan; drivMan, spelt with a small d, is a different object. Both are written in this
// code, so mind the case.
tDrivMan& DM = DrivMan;

/* The driver switched the indicator and has not cleared it. */
int driverSwitchedIndicator = 0;

/* The ramp, sine and sweep outputs as the set-up binds them: angle, rate and acceleration in
 * angle mode, the torque and the dummy sink in torque mode. A record filled without them gets
 * the same binding here. */
void bindSteerOutputs(const tDrivManManeuver& man, double* out[3])
{
    // Out[0] alone marks a record as bound. The sine and sweep evaluations call this as well as
    // their starts, so their writes have a target either way.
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
    // The starts read their initial value from the same DM.Steer fields, so after a change between
    // angle and torque mode the next law finds the vehicle's last value there, not an old command.
    if (torqueMode(man))
        DM.Steer.Ang = Vehicle.Steer.Ang;
    else
        DM.Steer.Trq = Vehicle.Steer.Trq;
}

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
    // Returning here leaves the steering, the rider lean and the indicator as they stand.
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
    // Without a road the traffic counts as right-hand.
    const int leftHand = Env.Road != nullptr && RoadGetDrivingSide(Env.Road) == 1;
    drivMan_DriverIndicator(driverLaneChangePhase(), driver.Trf.SetIndicator, leftHand);
}

void stepRampStart(tDrivManLatRamp& r)
{
    if (!r.Active)
        return;
    // Base is taken once, when the manoeuvre starts, not at T0. With Base 0.2 and Value 0.5,
    // Offset gives Delta 0.5 and an end value of 0.7; without Offset, Delta is 0.3 and the ramp
    // ends at 0.5.
    r.Base = r.Out[0] ? *r.Out[0] : 0;
    r.Delta = r.Offset ? r.Value : r.Value - r.Base;
    r.Slope = r.Delta * r.Rate;
}

// The value follows directly from the time since T0 instead of being summed up cycle by cycle, so
// no error builds up and the end value is exactly Base + Delta.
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
            // The half cosine has covered Delta when w * u is Pi, that is after 1 / (2 * Rate);
            // the linear ramp needs 1 / Rate. Rate and T1 must fit the chosen shape, or the output
            // jumps at T1.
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
    // With the steering ramp inactive, DM.Steer is not touched at all, so a step with rider lean
    // alone leaves the steering as it was.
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
    // Before T0 the output holds cur. From T0 on the sine swings around b, which is cur with
    // LatOffset and 0 without it.
    const double b = man.LatOffset ? cur : 0;
    s.OutBefore = cur;
    s.BaseBuildUp = s.BaseMain = s.BaseFade = b;
    s.AmpBuildUp = s.AmpFade = 0;
    s.AmpMain = A;
    s.Reserved = 0;
    if (!s.Smooth) {
        s.TBuildUp = s.T0;
        // TFade equal to TMain leaves no fade part, and the evaluation goes straight from the main
        // part to Final.
        s.TMain = s.TFade = s.T0 + timesPeriod(n, T);
        /* the sine ends where its main part left it, phase included */
        s.Final = b + A * std::sin(2 * Pi * n + s.Phase);
        return;
    }
    s.Final = b + A * std::sin(2 * Pi * n);
    // The build-up replaces the first quarter period and ends on the first crest, where the rate
    // is zero. A sine shorter than a quarter period gets none, as TBuildUp then equals T0.
    s.TBuildUp = n >= 0.25 ? s.T0 + T / 4 : s.T0;
    s.AmpBuildUp = A / 2;
    const int q = static_cast<int>(std::floor(4 * n));
    // m is the last odd quarter not beyond the end, so the main part stops on a crest or trough
    // and the fade takes over at zero rate. For n = 1, q = 4 gives m = 3: the main part ends after
    // 0.75 periods at b - A, and the fade with AmpFade A / 2 brings it to b. For n = 1.3, q = 5 is
    // odd and stays. Below a quarter period m is 0 and the fade is the whole movement.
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
    // The controller is seeded with the command now in force, in the quantity it is going to
    // write.
    const double cur = torqueMode(man) ? DM.Steer.Trq : DM.Steer.Ang;
    ControlPID_SetOutDt(&c.Pid, 0, cur, dt);
    /* a manoeuvre entered again starts without the deviation of its last run */
    c.DevIntegral = 0;
    c.DevPrev = 0;
}

} // namespace

/* ---------------- Start and cycle ---------------- */

void drivMan_LatStart(tDrivManManeuver& man, double dt)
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

void drivMan_LatCalc(tDrivManManeuver& man, double dt, bool laws)
{
    // The driver law runs even when laws is false; the others are skipped then. SteerControl also
    // needs the vehicle to be in the drive state.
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

/* ---------------- Driver indicator ---------------- */

int drivMan_LaneChangeIndicator(int phase, int leftHandTraffic)
{
    const int overtake = leftHandTraffic ? -1 : 1;
    // In right-hand traffic phases 1 and 2 give 1 and phase 5 gives -1; left-hand traffic swaps
    // the signs. Phases 3 and 4 give 0.
    switch (phase) {
    case 1:
    case 2: return overtake;
    case 5: return -overtake;
    default: return 0;
    }
}

void drivMan_DriverIndicator(int phase, int managed, int leftHandTraffic)
{
    // In phases 3 and 4 the indicator is off but still counts as switched by the driver.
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
    // An indicator that the driver did not switch is left alone.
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
    // Phases are chosen with half a cycle added, so a rounding error in t cannot move a switch by
    // one cycle. The formulas below still use t itself.
    const double tau = t + dt / 2;
    const double T = s.Period;
    double y, yp = 0, ypp = 0;
    if (tau < s.T0) {
        y = s.OutBefore;
    } else if (s.Smooth && tau < s.TBuildUp) {
        // Twice the sine's frequency: phi reaches Pi after T / 4, where 1 - cos is 2 and the
        // output is A above the base.
        const double w = 4 * Pi / T;
        const double phi = w * (t - s.T0);
        y = s.BaseBuildUp + s.AmpBuildUp * (1 - std::cos(phi));
        yp = s.AmpBuildUp * w * std::sin(phi);
        ypp = s.AmpBuildUp * w * w * std::cos(phi);
    } else if (tau < s.TMain) {
        // The published frequency stays at 1 / T through the fade, until the last branch sets it
        // to 0.
        drivMan.Cmds.SinusFreq = 1 / T;
        const double w = 2 * Pi / T;
        const double phi = w * (t - s.T0) + s.Phase;
        y = s.BaseMain + s.AmpMain * std::sin(phi);
        yp = s.AmpMain * w * std::cos(phi);
        ypp = -s.AmpMain * w * w * std::sin(phi);
    } else if (s.Smooth && tau < s.TFade) {
        // The divisor cannot be zero here: this branch needs tau at or past TMain and still before
        // TFade.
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
    // The margin of 1.5 cycles makes this true one cycle before the end: with dt 0.001 and TFade
    // 2.0, first at t = 1.999. The limit set then already lies behind the current time.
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
    // The output rests at Base both before and after the sweep, whatever the phase at TEnd.
    if (tau < s.T0 || tau >= s.TEnd) {
        drivMan.Cmds.SinusFreq = 0;
    } else {
        const double u = t - s.T0;
        const double a = s.Amp0 + u * s.AmpRate;
        const double w0 = s.Omega0, w1 = s.Omega1;
        double th, w, wd;
        // The exponential sweep needs two positive frequencies. If one is not, or if both are
        // equal and lnR is 0, which would divide by zero below, the linear formula is used. From 1
        // to 4 rad/s in 2 s, lnR is 0.693 and w is 2 after 1 s.
        const double lnR = s.Mode == 2 && w0 > 0 && w1 > 0 ? s.InvDuration * std::log(w1 / w0) : 0;
        if (s.Mode == 2 && lnR != 0) {
            const double ru = std::exp(lnR * u);
            th = w0 / lnR * (ru - 1);
            w = w0 * ru;
            wd = w * lnR;
        } else if (s.Mode == 3) {
            // The frequency follows a half cosine from w0 to w1, so its rate of change wd is zero
            // at both ends.
            const double k = Pi * s.InvDuration;
            const double h = (w1 - w0) / 2;
            th = h * (u - std::sin(k * u) / k) + w0 * u;
            w = (1 - std::cos(k * u)) * h + w0;
            wd = h * k * std::sin(k * u);
        } else {
            // The phase is the integral of the frequency, not w * u. From 0 to 2 Pi rad/s in 10 s
            // it reaches 10 Pi, five turns, where w * u would give ten.
            th = 0.5 * s.OmegaRate * u * u + w0 * u;
            w = s.OmegaRate * u + w0;
            wd = s.OmegaRate;
        }
        const double sn = std::sin(th), cs = std::cos(th);
        y = s.Base + a * sn;
        // The amplitude changes with time too, so the product rule adds the AmpRate terms here and
        // in the next line. A change to th or a must be carried into both derivatives.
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
    // Without a route evaluation the steering command keeps its last value.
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
    // The band is subtracted, not just cut out, so e grows from 0 without a jump. With a band of
    // 0.1, t = 0.25 gives 0.15, t = -0.25 gives -0.15 and t = 0.05 gives 0.
    const double e = std::fabs(t) <= c.DeadBand ? 0 : t - std::copysign(c.DeadBand, t);
    c.DevIntegral += e * dt;

    const double v = vx();
    const double tProg = drivMan.Ctrl.LatDyn.tProg;
    double L = v * tProg;
    // The preview is at least 2 m long, as a very short one would say little about the road's
    // turn: 2 m/s with tProg 0.5 gives 1 m, raised to 2. Down to -0.5 it still looks ahead, below
    // that backwards.
    L = L >= -0.5 ? std::max(L, 2.0) : std::min(L, -2.0);
    double sPrev = here.s;
    if (std::fabs(v) > 0.1) {
        const auto& lap = drivMan.Lap;
        const double len = lap.RouteLen > 0 ? lap.RouteLen : Env.Route.Length;
        sPrev = here.s + L;
        // With the loop starting at 100, a lap of 1000 and a length of 1100, a preview at 1105
        // wraps to 105.
        if (lap.DriveLaps && Env.Route.Closed && lap.LapLen > 0) {
            /* beyond the end the preview continues in the next lap */
            if (sPrev > len)
                sPrev = lap.RouteLoopStart + std::fmod(sPrev - lap.RouteLoopStart, lap.LapLen);
            else if (sPrev < 0)
                sPrev = std::max(sPrev + lap.LapLen, 0.0);
        } else if (len > 0) {
            // On an open route the preview stops at the route's ends.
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
    // Rounding can lift the product of two equal directions slightly above 1, for which acos gives
    // NaN, hence the clamp.
    const double alpha = std::acos(std::clamp(dot, -1.0, 1.0));
    const double sign = side >= 0 ? 1.0 : -1.0;

    if (std::fabs(v) > SteerCtrlMinSpeed) {
        // The wanted yaw rate turns the vehicle by alpha within tProg: 0.1 rad in 0.5 s asks for
        // 0.2 rad/s. With tProg 0 the wanted rate is 0.
        double y = Vehicle.YawRate - (tProg > 0 ? sign * alpha / tProg : 0);
        if (v < 0)
            y = -y;
        double u = ControlPID_CalcDt(&c.Pid, dt, y);
        // These terms are subtracted, so a positive deviation lowers the command. They come on top
        // of the controller's output, which is why angle mode limits the sum again below.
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
            // The rate limit comes last and wins over the range: the angle moves at most
            // SteerRateMax * dt per cycle.
            a = std::clamp(a, prev - step, prev + step);
            if (dt > 0) {
                const double vel = (a - prev) / dt;
                // The acceleration needs the previous rate, so it must be computed before AngVel
                // is overwritten.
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
    // This is kept up to date below the minimum speed too, so the derivative term sees no jump
    // when the vehicle drives off.
    c.DevPrev = e;
    return 0;
}
