// The manoeuvre laws run by the step: the lateral kinds against the reference values of
// laws_oracle.py, the steering mirror in torque mode, the steering controller, and the speed
// controller VelControl with start-off, automatic shifting and requested gears, the Manual
// ramps and the external velocity profile. Records are filled as the test-run set-up leaves them.
#include "maneuver/tests/drivManStepFixture.h"

#include "maneuver/drivManInt.h"
#include "params/Info.h"
#include "road/eval/tests/roadLookAheadTestUtil.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace dmlaws {

using dmtest::Dt;

// Cut to nine decimals. Writing Pi / 180 instead would move a 10 degree amplitude by about 5.2e-9
// rad, more than the 1e-9 the angle comparison with the reference values allows.
constexpr double Deg = 0.017453292;
constexpr double Pi = 3.14159265358979323846;
constexpr double Kmh = 1 / 3.6;

// Fixture with one fixed set of controller gains, shift times and gear ratios. Several tests
// repeat these numbers as literals in their expectations, so a change in SetUp has to be carried
// through to them.
class DrivManLaws : public dmtest::DrivManStep {
protected:
    void SetUp() override
    {
        DrivManStep::SetUp();
        auto& ctrl = drivMan.Ctrl;
        // With 1 s the clutch is released by exactly Dt per cycle, which is the term the start-off
        // and shift tests subtract.
        ctrl.tClutchRelease = 1;
        // These records are filled by position, so reordering their members would change the gains
        // without an error.
        ctrl.LongDyn = {1, 1e-5, 0.1, 2e-5, -0.2, 1, 1, 1};
        ctrl.LongDynStart = {1, 5e-6, 0.01, 5e-9, 0, 1, 0, 0};
        ctrl.LatDyn = {1, 0.001, 7, 0.001, -600 * Deg, 600 * Deg, 1, 0.1};
        auto& s = drivMan.Shift;
        // The three times below count from the start of a shift and must rise: declutch until 0.1
        // s, hold until 0.2 s, engage until 0.45 s. A GasReduction of 0.8 leaves a fifth of the
        // gas during the hold.
        s.dtDontShift = 0.2;
        s.GasReduction = 0.8;
        s.tDeclutchEnd = 0.1;
        s.tClutchHoldEnd = 0.2;
        s.tEngageEnd = 0.45;
        auto& g = drivMan.GearBox;
        g.nFGears = 5;
        g.nBGears = 1;
        // Index 0 is neutral and keeps ratio 0, so the index equals the gear number and the loop
        // runs up to nFGears inclusive.
        const double ratios[] = {0, 3.5, 2.1, 1.4, 1.0, 0.8};
        for (int i = 0; i <= 5; i++)
            g.iFGear[i] = ratios[i];
        g.iBGear[1] = 3.2;
        for (int i = 0; i < VEHICLE_NGEARS; i++) {
            // Upper and lower engine speed in rad/s, equal to 4500 and 1500 rpm. All gears get the
            // same pair, so an expected shift does not depend on the gear the test starts in.
            g.LimitF[i] = {471.2388975, 157.0796325};
            g.LimitB[i] = g.LimitF[i];
        }
        Vehicle.WhlRadius = 0.3;
        Vehicle.iDiff = 3.5;
        // Below the lower limit of 157 rad/s, so a test that must not see a down shift sets a
        // speed between the limits itself, such as 300.
        Vehicle.Engine_rotv = 100;
    }

    /* "VelControl v tol sens e aM aA" as the set-up reads it. */
    void velControl(tDrivManManeuver& m, double kmh, double tolKmh = 0, int end = 0, int aM = 1, int aA = 0,
                    int gear = 0)
    {
        m.LongKind = 6;
        auto& c = m.Long.VelControl;
        // The sign goes into Backward and the speed stays a magnitude: -20 km/h becomes 5.556 m/s
        // with Backward set.
        c.Speed = std::fabs(kmh) * Kmh;
        c.Backward = kmh < 0;
        c.EndWhenReached = end != 0;
        const int gb = Vehicle.GBKind;
        // The gearbox kind decides which flag counts: aM for kind 1, aA for kind 2, none for other
        // kinds. With the defaults aM = 1 and aA = 0, only kind 1 shifts by itself. Vehicle.GBKind
        // must therefore be set before this helper is called.
        c.AutoShift = gb == 1 ? aM != 0 : gb == 2 ? aA != 0 : 0;
        m.LongGear = c.AutoShift;
        const auto& ctrl = drivMan.Ctrl;
        c.TKeep = ctrl.LongDyn.tKeep;
        // The order is k, p, i, d, tolerance in m/s, lower limit, upper limit. Both limits are
        // capped at 1, whatever the configured values are.
        const double pid[] = {1, ctrl.LongDyn.p, ctrl.LongDyn.i, ctrl.LongDyn.d, std::fabs(tolKmh) * Kmh,
                              std::min(ctrl.LongDyn.LimitLow, 1.0), std::min(ctrl.LongDyn.LimitHigh, 1.0)};
        // A fatal assertion may only stand in a function returning void. It leaves this helper,
        // not the calling test.
        ASSERT_EQ(ControlPID_Init(&c.Pid, 1, 7, pid), 0);
        c.StartOffVel = 4.166666666666667;
        // The speed in m/s is used as a number here: 4.17 clamps to 1, so the start-off in these
        // tests works up to full gas.
        c.StartOffGas = std::clamp(c.StartOffVel, 0.1, 1.0);
        const auto& st = ctrl.LongDynStart;
        const double pidStart[] = {st.k, st.p, st.i, st.d, 0, st.LimitLow, st.LimitHigh};
        ASSERT_EQ(ControlPID_Init(&c.PidStart, 1, 7, pidStart), 0);
        // A requested gear is stored for kind 1 with automatic shifting and for kind 2 in either
        // case. Otherwise the record keeps the gear it had.
        if ((c.AutoShift && gb == 1) || gb == 2)
            c.Gear = gear;
    }
    void speed(double v) { Vehicle.PoI_v_1[0] = v; }
};

/* ---------------- Lateral laws against the reference values ---------------- */

struct Sample {
    // Cycle number within the manoeuvre, compared with Time / Dt rounded to the nearest integer.
    int k;
    double v, r, a;   /* a: NaN when not written */
};

// Keyed by the case names of the test below. A name may lack an end cycle, which means the
// manoeuvre must not end, or a duration, which is then not compared.
struct Oracle {
    std::map<std::string, std::vector<Sample>> samples;
    std::map<std::string, int> endCycle;
    std::map<std::string, double> duration;
};

const Oracle& oracle()
{
    // A local static is initialised on the first call, so the file is read once per process. The
    // check inside is non-fatal because the lambda returns a value; with no file the maps stay
    // empty and the test stops at its own lookup.
    static Oracle o = [] {
        Oracle r;
        std::ifstream in(KS_TEST_DATA_DIR "/laws_oracle.txt");
        EXPECT_TRUE(in.good()) << "laws_oracle.txt (python3 maneuver/tests/laws_oracle.py)";
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream is(line);
            // The acceleration is read as text because stream extraction into a double does not
            // dependably accept "nan".
            std::string kind, name, a;
            is >> kind >> name;
            if (kind == "sample") {
                Sample s{};
                is >> s.k >> s.v >> s.r >> a;
                s.a = a == "nan" ? NAN : std::stod(a);
                r.samples[name].push_back(s);
            } else if (kind == "end") {
                is >> r.endCycle[name];
            } else if (kind == "duration") {
                is >> r.duration[name];
            }
        }
        return r;
    }();
    return o;
}

/* "Step A t0 dt [abs|offset] [smooth]" in angle mode. */
void stepRamp(tDrivManManeuver& m, double aDeg, double t0, double dt, bool smooth)
{
    m.LatKind = 2;
    m.SteerMode = 1;
    auto& r = m.Lat.Step.Steer;
    r.Active = 1;
    r.Smooth = smooth;
    r.Value = aDeg * Deg;
    r.T0 = t0;
    // A negative dt counts as 0, so the ramp never ends before it starts.
    r.T1 = t0 + std::max(dt, 0.0);
    // A ramp shorter than one cycle gets a very large rate instead of a division by zero. A dt of
    // 0.5 s gives 2 per second, halved to 1 for the smooth form.
    r.Rate = dt < Dt ? 1e10 : 1 / dt;
    if (smooth)
        r.Rate /= 2;
    // The law writes value, rate and acceleration through these pointers. That is what lets the
    // same ramp drive a torque in a later test, with the last two led to a sink.
    r.Out[0] = &DrivMan.Steer.Ang;
    r.Out[1] = &DrivMan.Steer.AngVel;
    r.Out[2] = &DrivMan.Steer.AngAcc;
}

/* "SinusSweep A0 A1 freq f0 f1 t0 n offset|abs mode end" in angle mode: the stored values. */
void sweep(tDrivManManeuver& m, double a0Deg, double a1Deg, double f0, double f1, double t0, double n,
           bool offset, int mode, int end)
{
    m.LatKind = 4;
    m.SteerMode = 1;
    m.LatOffset = offset;
    auto& s = m.Lat.SinusSweep;
    // Equal frequencies would make the duration formula of mode 2 compute 0 / 0. The case
    // sweep_lin passes mode 2 with 1 Hz at both ends to go through this fallback.
    if (mode == 2 && f0 == f1)
        mode = 1;
    s.Mode = mode;
    s.EndFlag = end;
    // Number of periods divided by the mean frequency. In mode 2 from 0.5 to 2 Hz, 10 periods take
    // 10 * ln 4 / 1.5 = 9.242 s; in the other modes the mean is (f0 + f1) / 2, so 4 periods from
    // 0.5 to 1.5 Hz take 4 s.
    const double T = mode == 2 ? n * std::log(f1 / f0) / (f1 - f0) : 2 * n / (f0 + f1);
    s.Amp0 = a0Deg * Deg;
    s.Amp1 = a1Deg * Deg;
    s.Omega0 = 2 * Pi * f0;
    s.Omega1 = 2 * Pi * f1;
    s.T0 = t0;
    s.TEnd = t0 + T;
    s.InvDuration = T > 0 ? 1 / T : 10000;
    s.AmpRate = (s.Amp1 - s.Amp0) / T;
    s.OmegaRate = (s.Omega1 - s.Omega0) / T;
    s.Out[0] = &DrivMan.Steer.Ang;
    s.Out[1] = &DrivMan.Steer.AngVel;
    s.Out[2] = &DrivMan.Steer.AngAcc;
}

/* "Sinus A per|freq x t0 n offset|abs smooth phase end" in angle mode. */
void sinus(tDrivManManeuver& m, double aDeg, double period, double t0, double n, bool offset, int smooth,
           double phaseDeg, int end)
{
    m.LatKind = 3;
    m.SteerMode = 1;
    m.LatOffset = offset;
    auto& s = m.Lat.Sinus;
    s.Amplitude = aDeg * Deg;
    // Takes a period in seconds; the case sinus_phase starts from a frequency of 0.8 Hz and passes
    // 1 / 0.8 = 1.25 s.
    s.Period = period;
    s.T0 = t0;
    s.nPeriods = n;
    s.Smooth = smooth;
    s.Phase = phaseDeg * Deg;
    s.EndFlag = end;
}

// Runs the cases one after another on the same fixture. A case runs cycle by cycle, and where the
// cycle number meets the next reference sample, the angle and its derivatives are compared.
TEST_F(DrivManLaws, LateralKindsFollowTheReferenceValues)
{
    struct Case {
        const char* name;
        double steerBefore;      /* steering angle when the manoeuvre starts */
        // A plain function pointer, so the lambdas in the table cannot capture anything; all
        // values of a case stand in its call.
        void (*make)(tDrivManManeuver&);
    } cases[] = {
        {"step_lin", 0, [](tDrivManManeuver& m) { stepRamp(m, 10, 1, 0.5, false); }},
        {"step_cos", 0.03, [](tDrivManManeuver& m) { stepRamp(m, 10, 1, 0.5, true); }},
        {"sweep_exp", 0.01, [](tDrivManManeuver& m) { sweep(m, 5, 10, 0.5, 2, 0, 10, true, 2, 1); }},
        {"sweep_lin", 0.02, [](tDrivManManeuver& m) { sweep(m, 5, 5, 1, 1, 0, 3, false, 2, 0); }},
        {"sweep_cos", 0, [](tDrivManManeuver& m) { sweep(m, 2, 4, 0.5, 1.5, 0.5, 4, false, 3, 1); }},
        {"sinus_smooth", 0.02, [](tDrivManManeuver& m) { sinus(m, 5, 2, 0.5, 1.5, false, 1, 0, 1); }},
        {"sinus_phase", 0.015, [](tDrivManManeuver& m) { sinus(m, 3, 1 / 0.8, 0.2, 2.25, true, 0, 30, 0); }},
    };
    const Oracle& o = oracle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = o.samples.find(c.name);
        ASSERT_NE(it, o.samples.end());
        makeList(2);
        // The list is put back to its first manoeuvre by hand, with no jump pending, because the
        // previous case may have left it further on.
        drivMan.List.iMan = 0;
        drivMan.List.iJump = -1;
        drivMan.List.ManState = 1;
        man(0).TimeLimit = 100;   /* the end flag ends a sweep whatever the limit */
        c.make(man(0));
        // The check reads the sweep's record, so a duration in the reference file may only belong
        // to a sweep case.
        if (o.duration.count(c.name)) {
            EXPECT_NEAR(man(0).Lat.SinusSweep.TEnd - man(0).Lat.SinusSweep.T0, o.duration.at(c.name), 1e-9);
        }
        // Set before the first cycle, since offset laws and blends take their base from the angle
        // found at the start.
        DrivMan.Steer.Ang = c.steerBefore;
        DrivMan.Steer.AngVel = DrivMan.Steer.AngAcc = 0;
        // -1 stands for "does not end" and is also the start value of ended, so one comparison
        // covers both kinds of case.
        const int endK = o.endCycle.count(c.name) ? o.endCycle.at(c.name) : -1;
        // Runs two cycles past the last sample or the expected end, whichever is later, so that an
        // end that comes late or not at all is noticed.
        const int lastK = std::max(it->second.back().k, endK) + 2;
        size_t next = 0;
        int ended = -1;
        for (int cyc = 0; cyc <= lastK && ended < 0; cyc++) {
            cycle();
            // Rounded rather than truncated, because a time summed from Dt may lie just below a
            // whole number of cycles.
            const int k = static_cast<int>(std::lround(man(0).Time / Dt));
            if (man(0).State == 2)
                ended = k;
            // Samples must be sorted by rising k. One that is missed blocks all that follow, and
            // the count after the loop then fails.
            if (next < it->second.size() && it->second[next].k == k) {
                const Sample& s = it->second[next++];
                EXPECT_NEAR(DrivMan.Steer.Ang, s.v, 1e-9) << "k=" << k;
                EXPECT_NEAR(DrivMan.Steer.AngVel, s.r, 1e-7) << "k=" << k;
                if (!std::isnan(s.a)) {
                    // Absolute up to 1 rad/s^2 and relative above that: at 200 rad/s^2 the
                    // tolerance is 0.002.
                    EXPECT_NEAR(DrivMan.Steer.AngAcc, s.a, 1e-5 * std::max(1.0, std::fabs(s.a))) << "k=" << k;
                }
            }
        }
        EXPECT_EQ(next, it->second.size()) << "every sample reached";
        EXPECT_EQ(ended, endK);
    }
}

TEST_F(DrivManLaws, TheSinesShowTheirFrequencyWhileTheyRun)
{
    makeList(1);
    sweep(man(0), 5, 5, 1, 1, 0, 3, false, 1, 0);
    // Three periods at 1 Hz last 3 s, so 1.5 s lies in the middle of the sweep and 3.1 s just
    // after it.
    while (man(0).Time < 1.5)
        cycle();
    EXPECT_NEAR(drivMan.Cmds.SinusFreq, 1.0, 1e-12);
    while (man(0).Time < 3.1)
        cycle();
    EXPECT_EQ(drivMan.Cmds.SinusFreq, 0);
    EXPECT_EQ(DrivMan.Steer.Ang, 0) << "the base of an absolute sweep";
}

TEST_F(DrivManLaws, ATorqueStepWritesOnlyTheTorqueAndTheAngleFollowsTheVehicle)
{
    makeList(1);
    tDrivManManeuver& m = man(0);
    m.LatKind = 2;
    m.SteerMode = 2;
    auto& r = m.Lat.Step.Steer;
    r.Active = 1;
    r.Value = 3;   /* Nm */
    r.T0 = 0.01;
    r.T1 = 0.02;
    // The inverse of the ramp time: 1 / (0.02 - 0.01) = 100 per second.
    r.Rate = 100;
    r.Out[0] = &DrivMan.Steer.Trq;
    r.Out[1] = r.Out[2] = &drivMan.DummySink;
    auto& rider = m.Lat.Step.Rider;
    rider.Active = 1;
    rider.Value = 0.05;
    rider.T0 = 0;
    rider.T1 = 0.01;
    rider.Rate = 100;
    // Arbitrary marks. They must be unchanged at the end, which shows that a torque law leaves the
    // rate and acceleration of the angle alone.
    DrivMan.Steer.AngVel = 7;
    DrivMan.Steer.AngAcc = 9;
    for (int k = 0; k < 40; k++) {
        Vehicle.Steer.Ang = 0.001 * k;
        cycle();
        if (k > 0) {
            EXPECT_EQ(DrivMan.Steer.Ang, Vehicle.Steer.Ang) << k;
        }
    }
    EXPECT_DOUBLE_EQ(DrivMan.Steer.Trq, 3);
    EXPECT_EQ(DrivMan.Steer.AngVel, 7);
    EXPECT_EQ(DrivMan.Steer.AngAcc, 9);
    EXPECT_EQ(DrivMan.SteerBy, 2u);
    EXPECT_DOUBLE_EQ(DrivMan.Rider.RollAng, 0.05);
}

/* ---------------- SteerControl ---------------- */

TEST_F(DrivManLaws, TheSteeringControllerSteersBackToTheRouteAndZeroAtRest)
{
    roadahead::Straight road;
    road.makeRoute();
    ASSERT_EQ(RoadBuilderFinish(road.r), 0);
    drivMan.Lap.RouteLen = 1000;
    // The deleter releases the handle even when an assertion leaves the test early. Being declared
    // after the road, the handle is destroyed before it.
    const std::unique_ptr<tRoadEvalHandle, void (*)(tRoadEvalHandle*)> handle(
        RoadNewEvalHandle(road.r, 0, 0x7, "SteerControl"), RoadDeleteEvalHandle);
    tRoadEvalHandle* h = handle.get();
    ASSERT_NE(h, nullptr);
    ASSERT_GE(RoadRouteSelect(h, road.route, 0), 0);

    struct Case {
        int steerMode;
        double vx, t, deadBand;
        int expectSign;     /* of the command after 0.2 s; 0: exactly 0 */
    } cases[] = {
        {1, 0, 0.8, 0, 0},      /* at rest: angle 0 */
        {2, 0.02, 0.8, 0, 0},   /* below 0.1 km/h: torque 0 */
        {1, 10, 0.8, 0, -1},    /* left of the route: steer right */
        {1, 10, -0.8, 0, 1},
        {1, 10, 0.8, 1.0, 0},   /* inside the dead band */
    };
    for (const Case& c : cases) {
        // Gives the cases distinct numbers in the failure text: 8, 10, 1008, 992 and 1009.
        SCOPED_TRACE(c.vx * 100 + c.t * 10 + c.deadBand);
        makeList(1);
        tDrivManManeuver& m = man(0);
        m.LatKind = 5;
        m.SteerMode = c.steerMode;
        auto& sc = m.Lat.SteerControl;
        const auto& lat = drivMan.Ctrl.LatDyn;
        const double pid[] = {1, lat.p, lat.i, lat.d, 0, lat.LimitLow, lat.LimitHigh};
        ASSERT_EQ(ControlPID_Init(&sc.Pid, 1, 7, pid), 0);
        sc.RoadEval = h;
        sc.SteerRateMax = 500 * Deg;
        // The last case sets 1.0 m against an offset of 0.8 m, so the deviation counts as none.
        sc.DeadBand = c.deadBand;
        sc.GainP = 0.7;
        sc.GainI = 0.3;
        sc.GainD = 0.1;

        tRoadRouteEvalIn in{};
        tRoadRouteEvalOut at{};
        // Route coordinates are turned into a world position, with positive t to the left.
        // Vehicle.sRoad is set to the same 100 m below so that both descriptions of the place
        // agree.
        in.s = 100;
        in.t = c.t;
        ASSERT_EQ(RoadRouteEval(h, nullptr, 0, &in, &at), 0);
        Vehicle.PoI[0] = at.x;
        Vehicle.PoI[1] = at.y;
        Vehicle.PoI[2] = at.z;
        Vehicle.sRoad = 100;
        Vehicle.YawRate = 0;
        speed(c.vx);
        const bool moving = c.vx > 1;
        /* at rest from a command that must go; moving from straight ahead */
        DrivMan.Steer.Ang = DrivMan.Steer.Trq = moving ? 0 : 0.2;
        DrivMan.Steer.AngVel = 0;
        double maxStep = 0;
        for (int k = 0; k < 200; k++) {
            const double prev = DrivMan.Steer.Ang;
            cycle();
            Vehicle.Distance = 0;   /* held in place */
            // The first cycle is left out, and so are the cases at rest, where the command may
            // drop from 0.2 to 0 faster than the rate limit.
            if (k > 0 && moving) {
                maxStep = std::max(maxStep, std::fabs(DrivMan.Steer.Ang - prev));
                EXPECT_NEAR(DrivMan.Steer.AngVel, (DrivMan.Steer.Ang - prev) / Dt, 1e-6);
            }
        }
        const double cmd = c.steerMode == 2 ? DrivMan.Steer.Trq : DrivMan.Steer.Ang;
        if (c.expectSign == 0) {
            EXPECT_NEAR(cmd, 0, 1e-9);
        } else {
            // Multiplying by the expected sign lets one comparison serve both sides: for -1 the
            // command must be below -0.01.
            EXPECT_GT(cmd * c.expectSign, 0.01);
        }
        EXPECT_LE(maxStep, 500 * Deg * Dt + 1e-12);
    }
}

/* ---------------- VelControl ---------------- */

TEST_F(DrivManLaws, VelControlBackwardEngagesReverse)
{
    // A manual gearbox (kind 1) gets gear -1 and an untouched selector. The other two kinds get
    // selector -1 and keep gear 0.
    struct Case {
        int gbKind;
        int gearNo, selector;
    } cases[] = {{1, -1, 0}, {3, 0, -1}, {2, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gbKind);
        Vehicle.GBKind = c.gbKind;
        makeList(1);
        velControl(man(0), -20);
        DrivMan.GearNo = 0;
        DrivMan.SelectorCtrl = 0;
        cycle();
        const auto& v = man(0).Long.VelControl;
        EXPECT_NEAR(v.Speed, 5.555555555555555, 1e-12);
        EXPECT_NEAR(drivMan.Trgt.v, 5.555555555555555, 1e-12);
        EXPECT_EQ(v.InBand, 1);
        EXPECT_EQ(DrivMan.GearNo, c.gearNo);
        EXPECT_EQ(DrivMan.SelectorCtrl, c.selector);
        EXPECT_EQ(man(0).LongGear, c.gbKind == 1 ? 1 : 0);
    }
}

TEST_F(DrivManLaws, VelControlCountsTheSpeedReachedFromEitherSideAndGoesOnBumplessly)
{
    // inBand holds the side the speed comes from: -1 from above, 1 from below. The slope leads
    // towards the target.
    struct Case {
        double from, to;   /* m/s */
        int inBand;
        double slope;      /* m/s per cycle of the test vehicle */
    } cases[] = {{20, 10, -1, -0.01}, {5, 10, 1, 0.01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        makeList(1);
        // The helper takes km/h, so the target is converted back: 10 m/s is passed as 36.
        velControl(man(0), c.to / Kmh, 0, 1);
        speed(c.from);
        DrivMan.Gas = DrivMan.Brake = DrivMan.Clutch = 0;
        cycle();
        auto& v = man(0).Long.VelControl;
        EXPECT_EQ(v.InBand, c.inBand);
        EXPECT_EQ(v.StartOff, 0);
        int k = 0;
        // From 20 m/s the target is 1000 cycles away, from 5 m/s 500, so 2000 cycles leave room
        // and still stop a run that never gets there.
        while (!v.Reached && k++ < 2000) {
            speed(Vehicle.PoI_v_1[0] + c.slope);
            cycle();
        }
        ASSERT_EQ(v.Reached, 1);
        // The speed must have passed the target, not merely come close to it.
        EXPECT_EQ(c.inBand == -1 ? Vehicle.PoI_v_1[0] < c.to : Vehicle.PoI_v_1[0] > c.to, true);
        /* the controller restarts from a fifth of the gas it held: after braking from 0, so
         * the brake is released */
        if (c.inBand == -1)
            EXPECT_GT(DrivMan.Brake, 0.01);
        else
            EXPECT_GT(DrivMan.Gas, 0.01);
        EXPECT_NEAR(v.Pid.k * v.Pid.Out, 0.2 * DrivMan.Gas, 1e-12);
        EXPECT_EQ(v.Pid.Target0, v.Speed);
        /* held for TKeep, then the manoeuvre ends */
        const double tReached = v.TReached;
        // k runs on from the loop above, so 4000 bounds both loops together.
        while (man(0).State != 2 && k++ < 4000)
            cycle();
        EXPECT_NEAR(man(0).Time - tReached, 1.0, 1.5 * Dt);
    }
}

TEST_F(DrivManLaws, ATargetWrittenFromOutsideRestartsVelControl)
{
    makeList(1);
    velControl(man(0), 36);
    speed(10.1);
    cycle();
    auto& v = man(0).Long.VelControl;
    EXPECT_EQ(v.InBand, 1) << "within 2 % of 10 m/s";
    for (int k = 0; k < 10; k++)
        cycle();
    ASSERT_EQ(v.Reached, 1);
    // Writes the shared target and not the manoeuvre's own Speed; the next cycle must take it over
    // and begin a new approach.
    drivMan.Trgt.v = 15;
    cycle();
    EXPECT_EQ(v.Speed, 15);
    EXPECT_EQ(v.Reached, 0);
    // 10.1 m/s is now below the target of 15, so this is the approach from below.
    EXPECT_EQ(v.InBand, 1);
    EXPECT_EQ(v.Pid.Target0, 15);
    EXPECT_NEAR(drivMan.Trgt.vdelta, 10.1 - 15, 1e-12);
}

TEST_F(DrivManLaws, VelControlStartsOffFromStandstillWithAManualGearbox)
{
    makeList(1);
    velControl(man(0), 30);
    speed(0);
    // Clutch pressed and neutral, so the first gear seen after one cycle comes from the law.
    DrivMan.Clutch = 1;
    DrivMan.GearNo = 0;
    cycle();
    auto& v = man(0).Long.VelControl;
    ASSERT_EQ(v.StartOff, 1);
    EXPECT_EQ(DrivMan.GearNo, 1);
    double clutchPrev = 1;
    int k = 0;
    while (v.StartOff && k++ < 8000) {
        /* the test vehicle pulls with the engaged part of the clutch */
        speed(Vehicle.PoI_v_1[0] + 3 * (1 - DrivMan.Clutch) * DrivMan.Gas * Dt);
        cycle();
        // The checks below hold during the start-off and not in the cycle that ends it.
        if (!v.StartOff)
            break;
        // The gas rises linearly over the first second: with StartOffGas 1 it is 0.25 after 0.25
        // s.
        EXPECT_NEAR(DrivMan.Gas, v.StartOffGas * std::min(man(0).Time, 1.0), 1e-12);
        EXPECT_EQ(DrivMan.Brake, 0);
        EXPECT_EQ(DrivMan.Shifting, 1);
        EXPECT_LE(DrivMan.Clutch, clutchPrev + 1e-12);
        clutchPrev = DrivMan.Clutch;
    }
    EXPECT_EQ(v.StartOff, 0);
    EXPECT_GE(Vehicle.PoI_v_1[0], v.StartOffVel);
    EXPECT_GT(DrivMan.Clutch, 0.05) << "the speed ended the start-off, not the clutch";
    // The clutch must still be partly pressed here, or the release step checked below would have
    // nothing to act on.
    EXPECT_LT(DrivMan.Clutch, 0.95);
    EXPECT_EQ(DrivMan.Shifting, 0);
    /* afterwards the clutch is released at 1/tClutchRelease */
    const double c0 = DrivMan.Clutch;
    cycle();
    EXPECT_NEAR(DrivMan.Clutch, c0 - Dt, 1e-12);
}

/* The vehicle-control chain brakes harder than the law asks (an emergency brake; VehicleControl
 * holds the chain's commands of the last cycle): the law starts no shift, presses the clutch
 * when the engine would lug or the car is slower than the start-off speed, gives no gas below
 * that speed, and starts off afresh once the brake lets go, never against it. */
TEST_F(DrivManLaws, VelControlWaitsUnderTheVehicleControlsBrake)
{
    makeList(1);
    velControl(man(0), 50);
    speed(10);
    DrivMan.GearNo = 3;
    DrivMan.Clutch = 0;
    cycle();
    auto& v = man(0).Long.VelControl;
    const auto& s = drivMan.Shift;
    /* under the brake at 10 m/s with the engine below the down limit: no shift, clutch pressed */
    VehicleControl.Brake = 1;
    Vehicle.Engine_rotv = 100;
    SimCore.Time = 1.0;
    for (int k = 0; k < 50; k++)
        cycle();
    EXPECT_EQ(s.Target, 0) << "no down shift under the brake";
    EXPECT_EQ(DrivMan.GearNo, 3);
    EXPECT_EQ(DrivMan.Clutch, 1);
    EXPECT_GT(DrivMan.Gas, 0) << "above the start-off speed the law's gas stands (the chain overrides it)";
    /* slower than the start-off speed under the brake: no gas, clutch pressed, first gear, a
     * start-off armed */
    speed(0);
    // Fatal checks, so a failure stops at its first cycle instead of being reported up to 2000
    // times.
    for (int k = 0; k < 2000; k++) {
        cycle();
        ASSERT_EQ(DrivMan.Clutch, 1) << k;
        ASSERT_EQ(DrivMan.Gas, 0) << k;
    }
    EXPECT_EQ(v.StartOff, 1);
    EXPECT_EQ(s.Target, 0);
    EXPECT_EQ(DrivMan.GearNo, 1) << "the start-off's gear";
    /* the brake lets go: the start-off lets the clutch in with gas */
    VehicleControl.Brake = 0;
    for (int k = 0; k < 200; k++)
        cycle();
    EXPECT_GT(DrivMan.Gas, 0);
    EXPECT_LT(DrivMan.Clutch, 1);
    EXPECT_EQ(v.StartOff, 1);
    /* without the chain's brake the same lugging engine shifts down */
    VehicleControl.Brake = 0;
    speed(10);
    DrivMan.GearNo = 3;
    DrivMan.Clutch = 0;
    // The start-off armed at standstill is cleared by hand, since the car is simply set to 10 m/s
    // here without having driven off.
    v.StartOff = 0;
    // One second is longer than the dtDontShift of 0.2 s from SetUp.
    SimCore.Time += 1.0;
    cycle();
    EXPECT_EQ(s.Target, 2);
}

TEST_F(DrivManLaws, AnAutomaticShiftTakesTheGasDownAndBackWithTheClutch)
{
    makeList(1);
    velControl(man(0), 72);
    // 5 m/s below the target of 20, so the law gives gas and the shift has something to reduce.
    speed(15);
    SimCore.Time = 1.0;
    DrivMan.GearNo = 2;
    DrivMan.Clutch = 0;
    // Between the limits of 157 and 471 rad/s, where neither shift direction is due.
    Vehicle.Engine_rotv = 300;
    for (int k = 0; k < 300; k++)
        cycle();
    ASSERT_EQ(DrivMan.GearNo, 2);
    ASSERT_EQ(drivMan.Shift.Target, 0);
    Vehicle.Engine_rotv = 500;   /* above the up limit of 471 rad/s */
    cycle();
    const auto& s = drivMan.Shift;
    ASSERT_EQ(s.Target, 3);
    const double gb = s.GasBefore, t0 = s.tStart;
    EXPECT_GT(gb, 0);
    // Back between the limits at once, so the shift has to finish without the condition that
    // started it and no further one follows.
    Vehicle.Engine_rotv = 300;
    while (s.Target != 0) {
        cycle();
        const double e = SimCore.Time - t0;
        if (s.Target == 0)
            break;
        EXPECT_EQ(DrivMan.Shifting, 1);
        // The small margins leave out cycles that fall on a phase boundary, where rounding decides
        // which phase applies. Halfway through the declutching, at 0.05 s, the gas is 0.6 of its
        // earlier value and the clutch 0.5 - Dt.
        if (e < 0.1 - 1e-9) {
            EXPECT_NEAR(DrivMan.Gas, gb * (1 - 0.8 * e / 0.1), 1e-9) << e;
            EXPECT_NEAR(DrivMan.Clutch, e / 0.1 - Dt, 1e-9) << "released by dt/tClutchRelease too";
            EXPECT_EQ(DrivMan.GearNo, 2);
        } else if (e > 0.1 + 1e-9 && e < 0.2 - 1e-9) {
            EXPECT_NEAR(DrivMan.Gas, 0.2 * gb, 1e-9) << e;
            EXPECT_NEAR(DrivMan.Clutch, 1 - Dt, 1e-9);
            EXPECT_EQ(DrivMan.GearNo, 3);
        } else if (e > 0.2 + 1e-9 && e < 0.45 - 1e-9) {
            // f falls from 1 to 0 during the engaging: at 0.325 s it is 0.5, which gives 0.6 of
            // the earlier gas again.
            const double f = 1 - (e - 0.2) / 0.25;
            EXPECT_NEAR(DrivMan.Gas, gb * (1 - 0.8 * f), 1e-9) << e;
            EXPECT_NEAR(DrivMan.Clutch, f - Dt, 1e-9);
        }
    }
    EXPECT_NEAR(SimCore.Time - t0, 0.45, 1.5 * Dt);
    EXPECT_EQ(DrivMan.GearNo, 3);
    EXPECT_EQ(DrivMan.Clutch, 0);
    EXPECT_EQ(DrivMan.Shifting, 0);
}

TEST_F(DrivManLaws, ARequestedGearIsShiftedIntoAfterTheSpeedIsReached)
{
    Vehicle.GBKind = 2;
    Vehicle.GearNo = 2;
    makeList(1);
    // Gearbox kind 2 with aA = 0: automatic shifting is off, yet the requested gear 3 is stored.
    velControl(man(0), 36, 0, 1, 1, 0, 3);
    speed(10.1);
    cycle();
    auto& v = man(0).Long.VelControl;
    EXPECT_EQ(DrivMan.SelectorCtrl, 1);
    std::vector<int> states;
    for (int k = 0; k < 2000 && man(0).State != 2; k++) {
        // A state is recorded when it changes, so the vector holds the sequence and not the length
        // of the phases.
        cycle();
        if (states.empty() || states.back() != v.ShiftState)
            states.push_back(v.ShiftState);
        // The gearbox answers after a delay, so the law has to wait in state 3 until
        // Vehicle.GearNo shows the requested gear.
        if (v.ShiftState == 3 && k > 50)
            Vehicle.GearNo = DrivMan.GearNo;   /* the gearbox follows the manual mode */
    }
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(DrivMan.SelectorCtrl, 2);
    EXPECT_EQ(DrivMan.GearNo, 3);
    EXPECT_EQ(man(0).State, 2) << "ended once reached, held and shifted";
}

/* ---------------- Manual ---------------- */

TEST_F(DrivManLaws, TheManualGearRampGoesThroughNeutral)
{
    makeList(1);
    tDrivManManeuver& m = man(0);
    m.LongKind = 5;
    auto& g = m.Long.Manual.Gear;
    g.Active = 1;
    g.Value = 3;
    g.T0 = 0;
    g.T1 = 1;
    DrivMan.GearNo = 2;
    std::map<int, int> gearAt;   /* ms -> gear */
    for (int k = 0; k < 1100; k++) {
        cycle();
        // Looking up a time that was not recorded would yield 0, the same as neutral, so the times
        // checked below must be ones the loop reaches.
        gearAt[static_cast<int>(std::lround(m.Time * 1000))] = DrivMan.GearNo;
        if (m.Time > 0.01 && m.Time < 0.999) {
            EXPECT_EQ(DrivMan.Shifting, 1);
        }
    }
    // The old gear stays for the first quarter of the second, then neutral. In the last quarter
    // the gear counts up to 3 in equal parts of 0.25 / 3 s, which puts the changes at about 833,
    // 917 and 1000 ms.
    const struct {
        int ms, gear;
    } expect[] = {{1, 2}, {249, 2}, {251, 0}, {749, 0}, {833, 0}, {834, 1}, {916, 1},
                  {917, 2}, {999, 2}, {1001, 3}, {1050, 3}};
    for (const auto& e : expect)
        EXPECT_EQ(gearAt[e.ms], e.gear) << e.ms << " ms";
    EXPECT_EQ(DrivMan.Shifting, 0);
}

TEST_F(DrivManLaws, ManualOffsetsCountFromEachEntryOfTheManoeuvre)
{
    makeList(2);
    tDrivManManeuver& m = man(0);
    m.LongKind = 5;
    auto& gas = m.Long.Manual.Gas;
    gas.Active = 1;
    gas.Offset = 1;
    gas.Value = 0.2;
    gas.Out = &DrivMan.Gas;
    for (int entry = 0; entry < 2; entry++) {
        DrivMan_JumpToMan(0);
        // Set after the jump is requested and before the cycle that carries it out, so 0.1 is the
        // base found at entry.
        DrivMan.Gas = 0.1;
        cycle();
        // A second cycle shows that the offset is not added again: the gas stays at 0.1 + 0.2 and
        // does not grow to 0.5.
        cycle();
        EXPECT_NEAR(DrivMan.Gas, 0.3, 1e-12) << "entry " << entry;
        // Leaves the manoeuvre so that the next pass enters it anew and takes a new base.
        DrivMan_JumpToMan(1);
        cycle();
    }
}

/* ---------------- VelExtInput ---------------- */

TEST_F(DrivManLaws, TheExternalVelocityProfileRunsOnAcrossManoeuvresAndEndsThem)
{
    namespace fs = std::filesystem;
    // The process number keeps test runs that overlap from sharing a directory.
    const fs::path dir = fs::temp_directory_path() / ("ks_dmlaws_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "profile";
    // The unnamed stream is closed at the end of the statement, so the file is complete before
    // ExtInp_New reads it. The speed rises from 10 to 12 m/s in the first second and then stays.
    std::ofstream(file) << "#QUORVANT1 - Do not remove this line!\n"
                        << "FileIdent = Kestrion-ExtInput 1\nChannels = Time Velocity\nData:\n"
                        << "\t0 10\n\t1 12\n\t2 12\n";
    tInfo* tr = InfoCreate();
    InfoSetString(tr, "ExtInp.FName", file.c_str());
    ASSERT_EQ(ExtInp_New(tr), 0);

    makeList(2);
    for (int i = 0; i < 2; i++) {
        man(i).LongKind = 2;
        man(i).Long.VelExtInput.VelocityFcn = DrivMan_ExtInpVelocity;
    }
    man(0).TimeLimit = 0.5;
    man(1).Long.VelExtInput.Restart = 0;   /* goes on with the profile */
    DrivMan.DriverOn = 1;
    speed(10.5);
    cycle();
    for (int k = 0; k < 499; k++)
        cycle();
    EXPECT_EQ(DrivMan.ManNo, 0);
    // The first second of the profile climbs by 2 m/s per second, which is also the expected
    // acceleration.
    EXPECT_NEAR(drivMan.Trgt.v, 10 + 2 * man(0).Time, 1e-9);
    EXPECT_NEAR(drivMan.Trgt.ax, 2, 1e-9);
    cycle();
    cycle();
    ASSERT_EQ(DrivMan.ManNo, 1);
    // The second manoeuvre's own time starts again, while the profile goes on from the 0.499 s the
    // first one used.
    EXPECT_NEAR(drivMan.Trgt.v, 10 + 2 * (0.499 + man(1).Time), 1e-9);
    EXPECT_NEAR(drivMan.Trgt.vdelta, 10.5 - drivMan.Trgt.v, 1e-12);

    /* the lite driver asks beyond the end of the profile: the manoeuvre ends */
    tDrivManVelRequest rq{0.5, -1, -1};
    EXPECT_EQ(DrivMan_ExtInpVelocity(&man(1), &rq), 0);
    EXPECT_EQ(man(1).ProfileEnded, 0);
    EXPECT_NEAR(rq.Value, 12, 1e-9);
    // 5 s ahead lies past the last sample at 2 s. The function still returns 0; the end shows in
    // ProfileEnded and TEnd.
    rq.tAhead = 5;
    EXPECT_EQ(DrivMan_ExtInpVelocity(&man(1), &rq), 0);
    EXPECT_EQ(man(1).ProfileEnded, 1);
    EXPECT_EQ(man(1).Long.VelExtInput.TEnd, man(1).Time);
    EXPECT_EQ(cycle(), 1) << "the last manoeuvre ended: the list is done";

    ExtInp_Delete();
    InfoDestroy(tr);
    fs::remove_all(dir);
}

/* ---------------- Indicator ---------------- */

TEST_F(DrivManLaws, TheDriversLaneChangePhasesSetTheIndicatorAndClearItOnce)
{
    struct Case {
        int phase, leftHand;
        int indicator;
    } cases[] = {{1, 0, 1}, {2, 0, 1}, {3, 0, 0}, {4, 0, 0}, {5, 0, -1}, {1, 1, -1}, {5, 1, 1}, {0, 0, 0}, {6, 0, 0}};
    // leftHand mirrors the sign: phase 1 gives 1 without it and -1 with it. Phases 3 and 4 and
    // values outside 1 to 5 give 0.
    for (const Case& c : cases)
        EXPECT_EQ(drivMan_LaneChangeIndicator(c.phase, c.leftHand), c.indicator) << c.phase << c.leftHand;

    // Follows one record through a sequence, so the order of the calls matters: each expectation
    // depends on whether the driver was the last to switch the indicator.
    DrivMan.Lights.Indicator = 0;
    drivMan_DriverIndicator(1, 1, 0);
    EXPECT_EQ(DrivMan.Lights.Indicator, 1);
    EXPECT_EQ(drivMan_DriverSwitchedIndicator(), 1);
    drivMan_DriverIndicator(0, 1, 0);
    EXPECT_EQ(DrivMan.Lights.Indicator, 0);
    DrivMan.Lights.Indicator = -1;   /* switched by someone else */
    drivMan_DriverIndicator(0, 1, 0);
    EXPECT_EQ(DrivMan.Lights.Indicator, -1) << "cleared only once";
    drivMan_DriverIndicator(2, 0, 0);
    EXPECT_EQ(DrivMan.Lights.Indicator, -1) << "the driver does not manage the indicator";
    // The indicator already stands at -1, but this call makes it the driver's again, so the
    // manoeuvre below may clear it.
    drivMan_DriverIndicator(5, 1, 0);
    makeList(1);
    man(0).LatKind = 2;
    cycle();
    EXPECT_EQ(DrivMan.Lights.Indicator, 0) << "a manoeuvre of another lateral kind clears it";
    EXPECT_EQ(drivMan_DriverSwitchedIndicator(), 0);
}

} // namespace dmlaws
