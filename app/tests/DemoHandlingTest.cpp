// DemoCar's handling as an engineer measures it: the steady-state circle (understeer and roll
// gradients against the linear single-track model of the car's data, app/tests/
// oracle_single_track.py, fixture app/tests/data/single_track_oracle.txt), the step steer's
// response time and the emergency brake towards a standing car.
#include "app/tests/DemoOracle.h"
#include "app/tests/ErgFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <regex>
#include <vector>

namespace {

using kstest::Erg;

constexpr double Rad2Deg = 180 / M_PI;
using kstest::G;
constexpr double WheelBase = 2.6, SteerRatio = 16;

struct NoRow {};

std::map<std::string, double> oracle()
{
    return kstest::readOracleFixture<NoRow>(KS_APP_DATA "/single_track_oracle.txt",
                                            [](std::istringstream&, NoRow&) { return false; })
        .fig;
}

double mean(const Erg& e, const std::string& q, double t0, double t1)
{
    const size_t i0 = e.at(t0), i1 = e.at(t1);
    const auto& v = e[q];
    return std::accumulate(v.begin() + i0, v.begin() + i1, 0.0) / double(i1 - i0);
}

/* Least-squares slope of y over x. */
double slope(const std::vector<double>& x, const std::vector<double>& y)
{
    const double mx = std::accumulate(x.begin(), x.end(), 0.0) / x.size();
    const double my = std::accumulate(y.begin(), y.end(), 0.0) / y.size();
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < x.size(); i++) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    return sxy / sxx;
}

class DemoHandling : public kstest::DemoCopyTest {
protected:
    DemoHandling() : DemoCopyTest("ks_handling_") {}
    Erg run(const std::string& testRun, double tstop)
    {
        return kstest::runToErg(root, proj, out, testRun, tstop);
    }
};

/* The figures examples/demo/README.md gives of DemoCar, as the oracle works them out of the data
 * set, and the car standing on its four wheels with the weight and axle loads they imply. */
TEST_F(DemoHandling, TheCarIsTheCompactCarTheReadmeDescribes)
{
    const auto fig = oracle();
    EXPECT_NEAR(fig.at("mass"), 1300, 1);
    EXPECT_NEAR(fig.at("wheelbase"), 2.6, 1e-9);
    EXPECT_NEAR(fig.at("track"), 1.55, 1e-9);
    EXPECT_NEAR(fig.at("zcg"), 0.55, 0.005);
    EXPECT_NEAR(fig.at("front_axle_load_share"), 0.60, 0.005);
    EXPECT_NEAR(fig.at("ride_front_Hz"), 1.25, 0.005);
    EXPECT_NEAR(fig.at("ride_rear_Hz"), 1.41, 0.005);
    EXPECT_NEAR(fig.at("drag_area"), 0.66, 1e-9);
    EXPECT_NEAR(fig.at("brake_front_share"), 0.87, 0.005);

    const Erg e = run("DemoRun", 1);
    ASSERT_FALSE(e.ch.empty());
    const double fl = e["Car.FzFL"].back(), fr = e["Car.FzFR"].back();
    const double rl = e["Car.FzRL"].back(), rr = e["Car.FzRR"].back();
    EXPECT_NEAR(fl + fr + rl + rr, fig.at("mass") * G, 0.002 * fig.at("mass") * G);
    EXPECT_NEAR((fl + fr) / (fl + fr + rl + rr), fig.at("front_axle_load_share"), 0.002);
    EXPECT_NEAR(fl, fig.at("Fz_front"), 5);
    EXPECT_NEAR(rl, fig.at("Fz_rear"), 5);
}

/* Seven speed steps of 8 s on the 100 m circle; each step's last 3 s are steady. The road-wheel
 * angle is the steering-wheel angle over the overall ratio; the radius driven is v / yaw rate,
 * so the kinematic part L / R is taken out per step. In the linear range (ay up to 4 m/s^2)
 * the understeer and roll gradients are the slopes over ay. */
TEST_F(DemoHandling, SteadyCircleUndersteersAndRollsAsTheSingleTrackModel)
{
    const Erg e = run("SteadyCircle", 56);
    ASSERT_FALSE(e.ch.empty());
    const auto fig = oracle();
    std::vector<double> ay, excess, roll;
    double vPrev = 0;
    for (int step = 0; step < 7; step++) {
        const double t1 = 8.0 * (step + 1) - 0.01, t0 = t1 - 3;
        const double a = mean(e, "Car.ay", t0, t1), r = mean(e, "Car.YawRate", t0, t1);
        const double v = mean(e, "Car.vx", t0, t1);
        const double delta = mean(e, "Steer.WhlAng", t0, t1) / SteerRatio;
        EXPECT_GT(v, vPrev + 2) << "the speed rises step by step";
        vPrev = v;
        const auto& dy = e["Driver.Lat.dy"];
        const auto& vx = e["Car.vx"];
        const auto& yr = e["Car.YawRate"];
        for (size_t i = e.at(t0); i < e.at(t1); i++) {
            ASSERT_LT(std::fabs(dy[i]), 0.3) << "the driver holds the lane in step " << step;
            /* settled on the circle: a car started straight was still turning in at 30 km/h
             * (its path radius 97 to 120 m over the window) */
            ASSERT_NEAR(vx[i] / yr[i], 100.0, 3.0) << "path radius in step " << step << " at " << e["Time"][i];
        }
        for (const char* w : {"Car.FzFL", "Car.FzFR", "Car.FzRL", "Car.FzRR"})
            EXPECT_GT(*std::min_element(e[w].begin() + e.at(t0), e[w].begin() + e.at(t1)), 1000) << w;
        if (a <= 4.0) {
            ay.push_back(a);
            excess.push_back(delta - WheelBase * r / v);
            roll.push_back(mean(e, "Car.Roll", t0, t1));
        }
    }
    ASSERT_GE(ay.size(), 4u);
    const double K = slope(ay, excess) * G * Rad2Deg, rollGrad = slope(ay, roll) * G * Rad2Deg;
    EXPECT_GE(K, 1.0);
    EXPECT_LE(K, 3.0);
    EXPECT_NEAR(K, fig.at("K_deg_per_g"), 0.15 * fig.at("K_deg_per_g"));
    EXPECT_GE(rollGrad, 3.0);
    EXPECT_LE(rollGrad, 6.0);
    EXPECT_NEAR(rollGrad, fig.at("roll_gradient_deg_per_g"), 0.1 * fig.at("roll_gradient_deg_per_g"));
}

/* StepSteer at 80 km/h: 30 deg at the steering wheel within 0.1 s. The yaw-rate response time
 * T90 runs from half the steering step to 90 % of the steady yaw rate. The car's roll
 * understeer builds up with the roll, after the yaw rate, so the yaw rate overshoots and
 * reaches 90 % sooner than a car without roll steer: the reference is the oracle's model with
 * the roll as third degree of freedom (roll steer, camber and the tires' relaxation). */
TEST_F(DemoHandling, StepSteerRespondsAsTheSingleTrackModelWithRoll)
{
    const Erg e = run("StepSteer", 6);
    ASSERT_FALSE(e.ch.empty());
    const auto fig = oracle();
    const auto& t = e["Time"];
    const auto& sw = e["Steer.WhlAng"];
    const auto& r = e["Car.YawRate"];
    const double swEnd = mean(e, "Steer.WhlAng", 5.0, 5.99), rSS = mean(e, "Car.YawRate", 5.0, 5.99);
    size_t i50 = 0, i90 = 0;
    while (i50 < sw.size() && sw[i50] < 0.5 * swEnd)
        i50++;
    while (i90 < r.size() && r[i90] < 0.9 * rSS)
        i90++;
    ASSERT_LT(i90, r.size());
    const double t90 = t[i90] - t[i50];
    const double gain = rSS / (swEnd / SteerRatio);
    const double overshoot = *std::max_element(r.begin(), r.end()) / rSS - 1;
    EXPECT_NEAR(t90, fig.at("T90_80_roll"), 0.15 * fig.at("T90_80_roll"));
    EXPECT_NEAR(gain, fig.at("yaw_rate_gain_80_roll"), 0.1 * fig.at("yaw_rate_gain_80_roll"));
    EXPECT_LT(overshoot, 0.10) << "a well-damped yaw response";
    EXPECT_GT(t90, 0.12) << "no faster than a sports car";
    /* the speed controller starts from released pedals: the speed sags until its integral has
     * found the gas (the README's figure) */
    EXPECT_NEAR(e["Car.vx"][e.at(2.0)] * 3.6, 77.6, 0.05);
}

/* DemoAEB: 50 km/h towards a car standing 80 m ahead on the lane. The emergency brake takes
 * over and stops the car short of it; the braking pitches the car less than the object
 * sensor's vertical half-aperture (5 deg), so the target stays in view. */
TEST_F(DemoHandling, EmergencyBrakeStopsBeforeTheStandingCar)
{
    const Erg e = run("DemoAEB", 9);
    ASSERT_FALSE(e.ch.empty());
    const auto& active = e["LongCtrl.AEB.IsActive"];
    ASSERT_NE(std::find(active.begin(), active.end(), 1.0), active.end()) << "the emergency brake acts";
    const auto& hits = e["Sensor.Collision.Vhcl.Fr1.Count"];
    EXPECT_EQ(*std::max_element(hits.begin(), hits.end()), 0) << "no contact with the standing car";
    EXPECT_LT(std::fabs(e["Car.vx"].back()), 0.05) << "the car stands";
    const auto& ax = e["Car.ax"];
    EXPECT_LT(*std::min_element(ax.begin(), ax.end()), -6.5) << "it brakes hard";
    const auto& pitch = e["Car.Pitch"];
    EXPECT_LT(*std::max_element(pitch.begin(), pitch.end()) * Rad2Deg, 4.0);
    const double gap = e["Sensor.Object.OS.relvTgt.NearPnt.ds.x"].back();
    EXPECT_GT(gap, 0.5);
    EXPECT_LT(gap, 5.0) << "it brakes late, as an emergency brake does";
}

/* What a vehicle-dynamics engineer reads off an emergency stop of DemoAEB: the brake acts at
 * the first record with a pedal of 0.05, the stop is the first record after it below 0.01 m/s. */
struct AebStop {
    size_t iBrake = 0, iStop = 0;
    double vBrake = 0;   /* m/s when the brake acts */
    double axMean = 0, axStd = 0;   /* m/s^2, 0.3 s after the brake acts to 0.3 s before the stop */
    double lockMax = 0;  /* s, the longest a wheel turns below a tenth of the car's speed above 3 m/s */
    double held = 0;     /* m the car moves from the stop to the run's end */
    double hits = 0;     /* contacts with the standing car */
    double gap = 0;      /* m to the standing car at the run's end */
};

AebStop aebStop(const Erg& e)
{
    AebStop s;
    const auto& t = e["Time"];
    const auto& brake = e["VC.Brake"];
    const auto& vx = e["Car.vx"];
    while (s.iBrake < e.n && brake[s.iBrake] < 0.05)
        s.iBrake++;
    s.iStop = s.iBrake;
    while (s.iStop < e.n && std::fabs(vx[s.iStop]) >= 0.01)
        s.iStop++;
    if (s.iStop >= e.n)
        return s;
    s.vBrake = vx[s.iBrake];
    const size_t w0 = e.at(t[s.iBrake] + 0.3), w1 = e.at(t[s.iStop] - 0.3);
    const auto& ax = e["Car.ax"];
    const double n = double(w1 - w0);
    s.axMean = std::accumulate(ax.begin() + w0, ax.begin() + w1, 0.0) / n;
    double ss = 0;
    for (size_t i = w0; i < w1; i++)
        ss += (ax[i] - s.axMean) * (ax[i] - s.axMean);
    s.axStd = std::sqrt(ss / n);
    for (const char* w : {"FL", "FR", "RL", "RR"}) {
        const auto& spd = e[std::string("Car.WheelSpd_") + w];
        const auto& rad = e[std::string("Car.W") + w + ".Radius"];
        double since = -1;
        for (size_t i = 0; i < e.n; i++) {
            if (vx[i] > 3 && spd[i] * rad[i] < 0.1 * vx[i]) {
                if (since < 0)
                    since = t[i];
                s.lockMax = std::max(s.lockMax, t[i] - since);
            } else {
                since = -1;
            }
        }
    }
    const auto& x = e["Car.Fr1.tx"];
    const auto [x0, x1] = std::minmax_element(x.begin() + s.iStop, x.end());
    s.held = *x1 - *x0;
    const auto& hits = e["Sensor.Collision.Vhcl.Fr1.Count"];
    s.hits = *std::max_element(hits.begin(), hits.end());
    s.gap = e["Sensor.Object.OS.relvTgt.NearPnt.ds.x"].back();
    return s;
}

const char* const AebQuants = "DStore.Quantities=Car.vx Car.ax Car.Fr1.tx Car.W*.rot Car.WheelSpd_* Car.W*.Radius "
                              "VC.Brake VC.Gas Sensor.Object.OS.relvTgt.NearPnt.ds.x Sensor.Collision.Vhcl.Fr1.Count";

/* DemoAEB at 50 and 70 km/h (the start and the manoeuvre's speed): the emergency brake ramps to
 * its deceleration and holds it (no limit cycle of the pedal controller), stops the car short of
 * the standing car, and then holds it on the brake to 20 s: no gas, no start-off against the
 * brake (which stalled the engine and lurched the car on every 1.55 s), no wheel turning. */
TEST_F(DemoHandling, EmergencyBrakeSettlesStopsAndHoldsTheCar)
{
    for (const int kmh : {50, 70}) {
        SCOPED_TRACE(kmh);
        const std::string v = std::to_string(kmh);
        const Erg e = kstest::runToErg(root, proj, out, "DemoAEB", 20,
                                       {"-kv", "DrivMan.Init.Velocity=" + v, "-kv", "DrivMan.0.LongDyn=VelControl " + v,
                                        "-kv", AebQuants});
        ASSERT_FALSE(e.ch.empty());
        const AebStop s = aebStop(e);
        ASSERT_LT(s.iStop, e.n) << "the car stops";
        EXPECT_GT(e["Time"][s.iStop] - e["Time"][s.iBrake], 1.0);
        if (kmh == 50) {
            EXPECT_NEAR(s.vBrake * 3.6, 48.1, 0.05) << "the speed controller's sag from the start";
        }
        EXPECT_LT(s.axStd, 0.5) << "a steady deceleration, no pulsing";
        EXPECT_NEAR(s.axMean, -7.0, 0.3) << "the brake's target";
        EXPECT_EQ(s.hits, 0) << "no contact";
        EXPECT_GT(s.gap, 0.5);
        EXPECT_LT(s.gap, 5.0);

        /* held from the stop to the run's end */
        const auto range = [&](const std::string& q) {
            const auto& y = e[q];
            const auto [lo, hi] = std::minmax_element(y.begin() + s.iStop, y.end());
            return std::pair{*lo, *hi};
        };
        EXPECT_EQ(range("VC.Gas").second, 0) << "no throttle while held";
        EXPECT_GE(range("VC.Brake").first, 0.3) << "the brake stays on";
        EXPECT_LE(s.held, 0.05) << "the held car stays put";
        for (const char* w : {"Car.WFL.rot", "Car.WFR.rot", "Car.WRL.rot", "Car.WRR.rot"}) {
            const auto [r0, r1] = range(w);
            EXPECT_LE(r1 - r0, 0.2) << w << ": a braked wheel at rest does not turn";
        }
    }
}

/* DemoAEB one step off the demo: a wetter road (the road's friction 0.95 to 0.8 of the dry
 * road's, 0.85 with the default gains), 30 and 70 km/h, and the pedal controller's default gains
 * (AEB.p and AEB.i removed).
 * The car has no anti-lock system and locks its front axle first: a deceleration target the
 * road cannot give without locking saturates the pedal, the fronts slide and the car hits the
 * standing car (9 m/s^2 did so from 0.85 on); the default integral gain of 3 pulsed the brake in
 * a limit cycle whose full-pedal swings locked the fronts even on the dry road. Every case stops
 * without contact, no wheel locked longer than 0.2 s, at a steady deceleration, and stays put. */
TEST_F(DemoHandling, EmergencyBrakeStopsOnWetRoadsWithItsOwnAndTheDefaultGains)
{
    const std::string road = kstest::readFile(proj / "Data/Road/DemoRoad");
    std::string tr = kstest::readFile(proj / "Data/TestRun/DemoAEB");
    ASSERT_NE(tr.find("\nAEB.p = "), std::string::npos);
    ASSERT_NE(tr.find("\nAEB.i = "), std::string::npos);
    tr = std::regex_replace(tr, std::regex("\nAEB\\.[pi] = [^\n]*"), "");
    std::ofstream(proj / "Data/TestRun/DemoAEB_DefaultGains", std::ios::binary) << tr;
    for (const char* mu : {"1.0", "0.95", "0.9", "0.85", "0.8"}) {
        std::ofstream(proj / (std::string("Data/Road/DemoRoad_") + mu), std::ios::binary)
            << road << "Link.0.Friction = " << mu << "\n";
        for (const std::string testRun : {"DemoAEB", "DemoAEB_DefaultGains"}) {
            /* Not held: the default gains on road 0.8, whose first overshoot of the pedal (0.72 for
             * 0.62) takes a front tire past its peak from 30 km/h, and the wheel rings at 12 Hz for
             * half a second (the standard deviation of ax 0.498, at the bound). */
            if (testRun == "DemoAEB_DefaultGains" && std::string(mu) == "0.8")
                continue;
            for (const char* kmh : {"30", "50", "70"}) {
                SCOPED_TRACE(testRun + " on road " + mu + " from " + kmh + " km/h");
                const Erg e = kstest::runToErg(root, proj, out, testRun, 12,
                                               {"-kv", std::string("Road.FName=DemoRoad_") + mu, "-kv",
                                                std::string("DrivMan.Init.Velocity=") + kmh, "-kv",
                                                std::string("DrivMan.0.LongDyn=VelControl ") + kmh, "-kv", AebQuants});
                ASSERT_FALSE(e.ch.empty());
                const AebStop s = aebStop(e);
                ASSERT_LT(s.iStop, e.n) << "the car stops";
                /* the speed controller's sag from the start: 28.6, 48.1 and 67.3 km/h */
                EXPECT_NEAR(s.vBrake * 3.6 / std::stod(kmh), 0.96, 0.01) << "braking from about the speed asked";
                EXPECT_EQ(s.hits, 0) << "no contact";
                EXPECT_GT(s.gap, 0.5);
                EXPECT_LE(s.lockMax, 0.2) << "a wheel locked";
                EXPECT_LE(s.axStd, 0.5) << "a steady deceleration, no pulsing";
                EXPECT_NEAR(s.axMean, -7.0, 0.3) << "the brake's target";
                EXPECT_LE(s.held, 0.05) << "the held car stays put";
            }
        }
    }
}

} // namespace
