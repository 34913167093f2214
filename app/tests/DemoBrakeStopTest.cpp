// The demo car rolling and braking to a stop, as the program runs the demo's BrakeStop test run
// and its copies with other tires and brake systems. The expected figures come from the tire and
// brake data sets by hand formulas, not from the program.
#include "app/App.h"
#include "app/tests/DemoOracle.h"
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "core/SimCore.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "tire/adapters/TireFTire.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::Erg;
using kstest::readFile;

/* The demo car and its tire (DemoCar, Tire/DemoTire.tir): its mass (Body, WheelCarrier.*,
 * Wheel.*), the wheels' spin inertia (Wheel.*.I), and its aerodynamics (Aero.*: drag coefficient
 * 0.30 head-on on 2.2 m^2) in the default air of a test run without air keys (1.205 kg/m^3). */
constexpr double Mass = 1300.0, Iyy = 0.85;
using kstest::G;
constexpr double CxA = 0.30 * 2.2, Rho = 1.205;
constexpr double R0 = 0.316, Cz = 210000.0, Fz0 = 4000.0;
constexpr double Breff = 8.4, Dreff = 0.27, Freff = 0.07, Qsy1 = 0.01;
/* Its drive line (Vehicle/DemoPowerTrain.inc) in neutral turns with the rear wheels: the
 * gearbox output (0.05 kgm2, the kind's default) and the differential input (0.01) at the
 * differential's ratio 3.9, and one differential output (0.01) on each wheel. Per rear wheel,
 * kgm2; about 10 kg of the car's mass at the rolling radius. */
constexpr double RearIyyDL = ((0.05 + 0.01) * 3.9 * 3.9 + 2 * 0.01) / 2;
/* Braking with 30 % pedal, by hand: 30 bar give 600 N m on each front wheel and 90 N m on each
 * rear one; with the load moved forward by the braking (m a h / l = 1300 kg * 3.43 * 0.55 m /
 * 2.6 m = 943 N: 4296 N on a front wheel, 2078 N on a rear one) these torques over the rolling
 * radii (0.3071 and 0.3084 m) are 4491 N and the rolling resistance adds 131 N, over the car's
 * 1300 kg and the 46 kg of the wheels' and drive line's inertia: m/s^2 */
constexpr double BrakeDecel = 3.43;

/* Effective rolling radius of the Magic Formula 5.2 tire at a wheel load. The car's tires act on
 * their wheels' spin at this radius (the vehicle's default "Vehicle.Tire.TrqT2W_withEffRollRadius
 * = 1"): a wheel whose spin follows the car's deceleration a gives the road the force
 * (T + My - Iyy a / re) / re of its brake's torque T and its rolling resistance moment My. */
double rollRadius(double fz)
{
    const double rho = fz / Fz0;
    return R0 - Fz0 / Cz * (Dreff * std::atan(Breff * rho) + Freff * rho);
}

using kstest::Wheels;

class DemoBrakeStop : public ::testing::Test {
protected:
    fs::path root, proj, out;

    void SetUp() override
    {
        kstest::copyDemo("ks_brakestop_", root, proj, out);
        kstest::brakeRunsPastTheStop(proj);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(root, ec);
    }

    /* A copy of BrakeStop in the project under another name, with these changes: "Vehicle" the
     * car's data set, pedal false for a run without braking. */
    void copyBrakeStop(const std::string& name, const std::string& vehicle, bool pedal = true)
    {
        std::string tr = readFile(proj / "Data/TestRun/BrakeStop");
        if (!vehicle.empty())
            tr = std::regex_replace(tr, std::regex("\nVehicle = DemoCar\n"), "\nVehicle = " + vehicle + "\n");
        if (!pedal)
            tr = std::regex_replace(tr, std::regex("\nDrivMan.1.Brake = [^\n]*\n"), "\nDrivMan.1.Brake = 0 0 0\n");
        std::ofstream(proj / "Data/TestRun" / name, std::ios::binary) << tr;
    }
    void writeFile(const fs::path& rel, const std::string& text)
    {
        std::ofstream(proj / rel, std::ios::binary) << text;
    }

    /* Runs a test run of the project in batch for tstop seconds; its result file. env goes before
     * the program (shell words). */
    Erg run(const std::string& testRun, double tstop, const std::vector<std::string>& extra = {},
            const std::string& env = "")
    {
        return kstest::runToErg(root, proj, out, testRun, tstop, extra, env);
    }
    std::string log() { return kstest::firstLog(proj); }
};

/* The mean of a channel over [t0, t1). */
double mean(const Erg& e, const std::string& name, double t0, double t1)
{
    const size_t a = e.at(t0), b = e.at(t1);
    double s = 0;
    for (size_t i = a; i < b; i++)
        s += e[name][i];
    return b > a ? s / (double)(b - a) : NAN;
}

/* Held by the brake from the record stop on: the wheels do not turn again. The body, pitched
 * forward by the braking, rocks back on its springs and tires; Car.vx, taken on the ground below
 * the body, swings with it. Released from the braking pitch (about 0.048 rad: 760 N moved onto
 * each front wheel at 3.7 m/s^2, over the ride rates of the springs and tires) the pitch mode
 * (0.85 Hz) moves that point at most 0.048 rad * 5.35 1/s * 0.7 m = 0.18 m/s; its dampers take
 * about 0.3 of its critical damping, so the swing falls to a seventh each period (1.2 s) and is
 * below 1 cm/s three seconds later. */
void expectHeldAfter(const Erg& e, size_t stop)
{
    for (size_t i = stop; i < e.n; i++) {
        for (const char* w : Wheels)
            ASSERT_LT(std::fabs(e[std::string("Car.WheelSpd_") + w][i]), 1e-3) << w << " at " << e["Time"][i];
        ASSERT_LT(std::fabs(e["Car.vx"][i]), 0.2) << e["Time"][i];
        if (e["Time"][i] > e["Time"][stop] + 3.0) {
            ASSERT_LT(std::fabs(e["Car.vx"][i]), 0.01) << e["Time"][i];
        }
    }
}

/* The deceleration the wheels' torques and the air give at record i: the brakes' torques and
 * the tires' rolling resistance, each over its wheel's rolling radius at the wheel's load, and the
 * aerodynamic drag at the car's speed (no wind), over the car's mass with the inertia of the
 * wheels and of the drive line behind the rear ones at their radii. */
double decelOfTheLoads(const Erg& e, size_t i, bool air = true)
{
    const double vx = e["Car.vx"][i];
    double frc = air ? 0.5 * Rho * CxA * vx * vx : 0.0, inertia = Mass;
    for (const char* w : Wheels) {
        const double fz = e[std::string("Car.Fz") + w][i];
        const double r = rollRadius(fz);
        const double my = Qsy1 * fz * R0;
        frc += (e[std::string("Brake.Trq_WB_") + w][i] + my) / r;
        inertia += (Iyy + (w[0] == 'R' ? RearIyyDL : 0.0)) / (r * r);
    }
    return frc / inertia;
}

/* Rolling without a pedal: start speed, wheel spin at the rolling radius, straight run and the
 * deceleration of the rolling resistance and the air alone. */
TEST_F(DemoBrakeStop, RollsStraightOnItsRollingResistance)
{
    copyBrakeStop("BrakeStopRoll", "", false);
    const Erg e = run("BrakeStopRoll", 8);
    ASSERT_GT(e.n, 7000u);
    /* the start speed is along the road; the braking of the rolling resistance and the drag
     * pitches the body nose down by about a mrad against it, which its own x axis sees:
     * 20 (1 - cos) = 1e-5 */
    EXPECT_NEAR(e["Car.vx"][0], 20.0, 2e-5);

    /* at the static wheel loads (3824.0 N front, 2549.8 N rear: the masses and positions of the
     * data set) and 20 m/s: rolling resistance 78.7 + 52.3 N, drag 159.1 N, over 1300 kg and
     * the wheels' and drive line's 45.8 kg */
    const double fzF = 3824.0, fzR = 2549.8;
    EXPECT_NEAR(rollRadius(fzF), 0.30728, 5e-6);
    EXPECT_NEAR(rollRadius(fzR), 0.30802, 5e-6);
    const double my = 2 * Qsy1 * R0 * (fzF / rollRadius(fzF) + fzR / rollRadius(fzR));
    const double m = Mass + 2 * Iyy / (rollRadius(fzF) * rollRadius(fzF)) +
                     2 * (Iyy + RearIyyDL) / (rollRadius(fzR) * rollRadius(fzR));
    const double ax20 = (my + 0.5 * Rho * CxA * 400) / m;
    EXPECT_NEAR(ax20, 0.2155, 0.002);

    double sum = 0, sumLoads = 0;
    size_t n = 0;
    for (size_t i = e.at(2.0); i < e.n; i++, n++) {
        const double vx = e["Car.vx"][i];
        for (const char* w : Wheels) {
            const double re = rollRadius(e[std::string("Car.Fz") + w][i]);
            ASSERT_NEAR(e[std::string("Car.WheelSpd_") + w][i] * re / vx, 1.0, 0.01) << w << " at " << e["Time"][i];
        }
        ASSERT_LT(std::fabs(e["Car.YawRate"][i]), 0.001) << e["Time"][i];
        const double loads = decelOfTheLoads(e, i);
        ASSERT_NEAR(-e["Car.ax"][i], loads, 0.03) << e["Time"][i];
        sum += -e["Car.ax"][i];
        sumLoads += loads;
    }
    ASSERT_GT(n, 5000u);
    EXPECT_NEAR(sum / n, sumLoads / n, 0.01);
    /* the drag falls with the speed: 17.6 m/s at 8 s */
    EXPECT_NEAR(sumLoads / n, 0.20, 0.01);
}

/* The braking run: pressures and torques of the pressure-distribution brake, the deceleration
 * they give, and where and when the car comes to rest. */
TEST_F(DemoBrakeStop, BrakesToAStop)
{
    const Erg e = run("BrakeStop", 12);
    ASSERT_GT(e.n, 11000u);

    /* 30 % pedal: 30 bar, 20 and 3 N m per bar front and rear */
    for (size_t i = e.at(1.5); i < e.n; i++) {
        ASSERT_NEAR(e["Brake.Hyd.Sys.pMC"][i], 30.0, 0.3) << e["Time"][i];
        ASSERT_NEAR(e["Brake.Trq_WB_FL"][i], 600.0, 6.0) << e["Time"][i];
        ASSERT_NEAR(e["Brake.Trq_WB_RL"][i], 90.0, 0.9) << e["Time"][i];
    }

    size_t stop = e.n;
    for (size_t i = e.at(1.0); i < e.n && stop == e.n; i++)
        if (e["Car.vx"][i] < 0.01)
            stop = i;
    ASSERT_LT(stop, e.n) << "the car does not stop";
    int checked = 0;
    for (size_t i = e.at(2.0); i < e.n && e["Car.vx"][i] > 3; i++) {
        ASSERT_NEAR(-e["Car.ax"][i] / decelOfTheLoads(e, i), 1.0, 0.03) << e["Time"][i];
        /* the brakes and the rolling resistance alone: steady, the drag (159 N at 20 m/s, 4 N
         * at 3 m/s) comes on top */
        ASSERT_NEAR(decelOfTheLoads(e, i, false), BrakeDecel, 0.04) << e["Time"][i];
        checked++;
    }
    EXPECT_GT(checked, 3000);

    const double tRest = e["Time"][stop] - 1.0;
    const double dist = e["Car.Distance"][stop] - e["Car.Distance"][e.at(1.0)];
    /* from 19.8 m/s at 1 s at the mean deceleration of 3.48 m/s^2 (the brakes' 3.43 and the
     * drag's mean over the stop, 0.05): 5.69 s and 56.3 m, and the pressure's build-up in its
     * first 0.1 s */
    EXPECT_NEAR(tRest, 5.77, 0.3);
    EXPECT_NEAR(dist, 57.1, 3.0);
    expectHeldAfter(e, stop);
}

/* The mean deceleration while braking at full pressure, from 2 s to the last record above 3 m/s. */
double brakingDecel(const Erg& e)
{
    size_t b = e.at(2.0);
    while (b < e.n && e["Car.vx"][b] > 3)
        b++;
    return -mean(e, "Car.ax", 2.0, e["Time"][b > 0 ? b - 1 : 0]);
}

/* The index of the first record from the pedal step on below 0.01 m/s, n when there is none. */
size_t restIndex(const Erg& e)
{
    for (size_t i = e.at(1.0); i < e.n; i++)
        if (e["Car.vx"][i] < 0.01)
            return i;
    return e.n;
}

/* The first time from the pedal step on at which a wheel turns slower than a tenth of the car's
 * speed while the car moves faster than 3 m/s: locked. Infinity when it never does. */
double lockTime(const Erg& e, const char* w)
{
    const std::string r = std::string("Car.W") + w + ".Radius";
    for (size_t i = e.at(1.0); i < e.n; i++) {
        const double vx = e["Car.vx"][i];
        if (vx > 3 && e[std::string("Car.WheelSpd_") + w][i] * e[r][i] < 0.1 * vx)
            return e["Time"][i];
    }
    return INFINITY;
}

/* DemoCar's brake balance: a rear share of its brake torques per bar below the ideal one at the
 * tires' friction (oracle app/tests/brake_balance_oracle.py, from the load transfer and the
 * tire's friction over its load), so that on every road up to the tires' friction the front
 * axle reaches its friction first. Full pedal from 100 km/h on the dry road and on roads of 0.6
 * and 0.3 of the tires' friction: the front wheels lock, a rear wheel never before them. Before,
 * 18 and 5 N m/bar (21.7 % on the rear, the ideal share 16 %) locked the rear wheels at 1.5 s and
 * the front ones at 3.0 s on the dry road. */
TEST_F(DemoBrakeStop, FullPedalLocksTheFrontAxleFirstOnEveryRoad)
{
    struct Row {
        double lam, zIdeal, phiIdeal, zFront, zRear;
    };
    const auto o = kstest::readOracleFixture<Row>(KS_APP_DATA "/brake_balance_oracle.txt", [](std::istringstream& ss, Row& r) {
        return static_cast<bool>(ss >> r.lam >> r.zIdeal >> r.phiIdeal >> r.zFront >> r.zRear);
    });
    ASSERT_EQ(o.rows.size(), 10u);
    /* the fixture is the data set's: its rear share is that of the car's torques per bar */
    std::smatch m;
    const std::string car = readFile(proj / "Data/Vehicle/DemoCar");
    ASSERT_TRUE(std::regex_search(car, m, std::regex("\nBrake\\.System\\.pWB2Trq = ([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+)\n")));
    const double f = std::stod(m[1]) + std::stod(m[2]), r = std::stod(m[3]) + std::stod(m[4]);
    EXPECT_NEAR(o.fig.at("phi_installed"), r / (f + r), 1e-5);
    EXPECT_LT(o.fig.at("phi_installed"), o.fig.at("phi_ideal_max"));
    for (const Row& row : o.rows)
        EXPECT_LT(row.zFront, row.zRear) << "road " << row.lam;

    const std::vector<std::string> full = {"-kv", "DrivMan.1.Brake=1 0 0", "-kv", "DrivMan.Init.Velocity=100"};
    const std::string tire = readFile(proj / "Data/Tire/DemoTire");
    for (const double lam : {1.0, 0.6, 0.3}) {
        SCOPED_TRACE("road " + std::to_string(lam));
        std::string testRun = "BrakeStop";
        if (lam < 1) {
            const std::string name = "DemoTire_" + std::to_string(int(lam * 10));
            writeFile("Data/Tire/" + name, tire + "Scale.LMUX = " + std::to_string(lam) + "\nScale.LMUY = " + std::to_string(lam) + "\n");
            writeFile("Data/Vehicle/DemoCar_" + name,
                      std::regex_replace(car, std::regex("(Tire\\.[0-3]) = DemoTire\n"), "$1 = " + name + "\n"));
            testRun = "BrakeStop_" + name;
            copyBrakeStop(testRun, "DemoCar_" + name);
        }
        const Erg e = run(testRun, 9, full);
        ASSERT_GT(e.n, 8000u) << log();
        const double front = std::min(lockTime(e, "FL"), lockTime(e, "FR"));
        ASSERT_LT(front, 2.0) << "the front wheels do not lock";
        for (const char* w : {"RL", "RR"})
            EXPECT_GT(lockTime(e, w), front) << w;
    }
}

/* A full-pedal stop as a driver brakes, the pedal pressed fully within 0.2 s, from 60 to 140 km/h
 * on the dry road and on roads of friction 0.5 and 0.3 (a copy of DemoRoad with
 * "Link.0.Friction"): the front axle locks first, and the lowest rear wheel load over the stop's
 * quasi-static rear load at its mean deceleration (the standing car's less m a h / (2 l); the
 * mean over the pedal on above 0.5 m/s) is the README's figure. On the wet roads the fronts
 * lock at the pedal's rise and the rear keeps 0.78 to 0.87 of that load. On the dry road the
 * front wheels brake at their grip (1.16 g) until they lock, 0.7 to 0.9 s after the pedal, and
 * the car then slides at 0.8 g: the body's pitch overshoot at the peak takes the rear down to
 * 0.28 to 0.31 of the load at the mean (0.42 of the load at the peak). Half of it would take a
 * braking without that peak (an anti-lock system's), a pressure that builds up over 0.25 s, or
 * rear rebound damping above critical with little anti-dive. */
TEST_F(DemoBrakeStop, FullPedalStopWithADriversPedalLocksTheFrontsAndKeepsTheRearLoaded)
{
    /* the README's 0.28 to 0.31 on the dry road and 0.78 to 0.87 on the others, within 0.02 */
    struct Case {
        double kmh, friction, lo, hi;
    };
    const std::string road = readFile(proj / "Data/Road/DemoRoad");
    for (const Case c : {Case {60, 1.0, 0.26, 0.33}, Case {100, 1.0, 0.26, 0.33}, Case {140, 1.0, 0.26, 0.33},
                         Case {60, 0.5, 0.76, 0.89}, Case {100, 0.5, 0.76, 0.89}, Case {60, 0.3, 0.76, 0.89},
                         Case {100, 0.3, 0.76, 0.89}}) {
        SCOPED_TRACE(std::to_string(c.kmh) + " km/h, road " + std::to_string(c.friction));
        std::vector<std::string> kv = {"-kv", "DrivMan.1.Brake=1 0 0.2", "-kv",
                                       "DrivMan.Init.Velocity=" + std::to_string(c.kmh)};
        if (c.friction < 1) {
            const std::string name = "DemoRoad_" + std::to_string(int(c.friction * 10));
            writeFile("Data/Road/" + name, road + "Link.0.Friction = " + std::to_string(c.friction) + "\n");
            kv.insert(kv.end(), {"-kv", "Road.FName=" + name});
        }
        /* the pedal at 1 s, the stop from 140 km/h at 0.8 g or from 100 km/h at 0.2 g */
        const double tstop = 2 + c.kmh / 3.6 / (7.0 * c.friction);
        const Erg e = run("BrakeStop", tstop, kv);
        ASSERT_GT(e.n, size_t(1000 * (tstop - 0.1))) << log();
        const auto& b = e["DM.Brake"];
        const auto& vx = e["Car.vx"];
        size_t i0 = e.at(1.0);
        while (i0 < e.n && b[i0] <= 0.02)
            ++i0;
        ASSERT_LT(i0, e.at(1.1)) << "no pedal";
        double sum = 0, fz = INFINITY;
        size_t j = i0;
        for (; j < e.n && vx[j] > 0.5; ++j) {
            sum -= e["Car.ax"][j];
            fz = std::min({fz, e["Car.FzRL"][j], e["Car.FzRR"][j]});
        }
        ASSERT_LT(j, e.n) << "the car did not stop";
        const double decel = sum / double(j - i0);
        const double fzQs = (e["Car.FzRL"][0] + e["Car.FzRR"][0]) / 2 - Mass * decel * 0.55 / (2 * 2.6);
        EXPECT_GE(fz / fzQs, c.lo) << "mean deceleration " << decel << " m/s^2";
        EXPECT_LE(fz / fzQs, c.hi) << "mean deceleration " << decel << " m/s^2";
        const double front = std::min(lockTime(e, "FL"), lockTime(e, "FR"));
        ASSERT_LT(front, 2.0) << "the front wheels do not lock";
        for (const char* w : {"RL", "RR"})
            EXPECT_GT(lockTime(e, w), front) << w;
    }
}

/* The same stop from 100 km/h in the pitch plane against vehicle/tests/pitch_oracle.py (the body,
 * the unsprung masses on their side-view paths, springs, dampers and buffers of their data, the
 * tires' vertical stiffness; the brakes on the wheel carriers, the tires' torque on the wheels at
 * their effective rolling radius), driven by the tire forces of this run, which the fixture
 * carries: while those forces are the fixture's, the wheel loads and the pitch are the oracle's.
 * Its lowest rear load comes 0.6 s after the pedal, as the front wheels reach their grip. */
TEST_F(DemoBrakeStop, FullPedalStopPitchesAsThePitchPlaneOracle)
{
    struct Row {
        double t, fxF, fxR, fzF, fzR, pitch;
    };
    const auto o = kstest::readOracleFixture<Row>(KS_APP_DATA "/pitch_oracle.txt", [](std::istringstream& ss, Row& r) {
        return static_cast<bool>(ss >> r.t >> r.fxF >> r.fxR >> r.fzF >> r.fzR >> r.pitch);
    });
    ASSERT_GT(o.rows.size(), 1000u);
    const Erg e = run("BrakeStop", 4.2,
                      {"-kv", "DrivMan.1.Brake=1 0 0.2", "-kv", "DrivMan.Init.Velocity=100", "-kv",
                       "DStore.Quantities=DM.Brake Car.vx Car.Pitch Car.FzFL Car.FzFR Car.FzRL Car.FzRR "
                       "Car.FxFL Car.FxFR Car.FxRL Car.FxRR"});
    ASSERT_GT(e.n, 4000u) << log();
    double worstR = 0, worstF = 0, worstPitch = 0, fzMin = INFINITY;
    for (const Row& r : o.rows) {
        const size_t i = e.at(r.t);
        ASSERT_LT(i, e.n);
        /* the oracle's inputs: else its fixture is another car's, to be recorded again */
        ASSERT_NEAR(e["Car.FxFL"][i] + e["Car.FxFR"][i], r.fxF, 20.0) << "at " << r.t;
        ASSERT_NEAR(e["Car.FxRL"][i] + e["Car.FxRR"][i], r.fxR, 20.0) << "at " << r.t;
        const double fzR = (e["Car.FzRL"][i] + e["Car.FzRR"][i]) / 2;
        const double fzF = (e["Car.FzFL"][i] + e["Car.FzFR"][i]) / 2;
        worstR = std::max(worstR, std::fabs(fzR - r.fzR));
        worstF = std::max(worstF, std::fabs(fzF - r.fzF));
        worstPitch = std::max(worstPitch, std::fabs(e["Car.Pitch"][i] - r.pitch));
        fzMin = std::min(fzMin, fzR);
    }
    /* 1.5 % of the load moved, 3 % of the largest pitch (0.048 rad); the tire's torque at the
     * loaded radius instead of the rolling radius gives about 65 N at the rear minimum */
    EXPECT_LT(worstR, 30.0);
    EXPECT_LT(worstF, 30.0);
    EXPECT_LT(worstPitch, 0.0015);
    EXPECT_NEAR(fzMin, o.fig.at("FzR_min"), 15.0);
}

/* The emergency brake of DemoAEB (a standing car ahead) locks no rear wheel while the car moves. */
TEST_F(DemoBrakeStop, EmergencyBrakeLocksNoRearWheel)
{
    const Erg e = run("DemoAEB", 10, {"-kv", "DStore.Quantities=Car.vx VC.Brake Car.WheelSpd_RL Car.WheelSpd_RR Car.WRL.Radius Car.WRR.Radius"});
    ASSERT_GT(e.n, 9000u) << log();
    double brake = 0;
    for (size_t i = 0; i < e.n; i++)
        brake = std::max(brake, e["VC.Brake"][i]);
    EXPECT_GT(brake, 0.5);   /* it did brake */
    for (const char* w : {"RL", "RR"})
        EXPECT_EQ(lockTime(e, w), INFINITY) << w;
}

/* The tire library's ZORTIRE over the model file made from the demo tire rolls and stops like the
 * Magic Formula tire: the same deceleration and the same wheel loads. */
TEST_F(DemoBrakeStop, TireLibraryTireStopsLikeTheMagicFormulaTire)
{
    const Erg mf = run("BrakeStop", 12);
    const Erg zor = run("BrakeStopZOR", 12);
    ASSERT_GT(mf.n, 11000u);
    ASSERT_GT(zor.n, 11000u) << log();
    EXPECT_NEAR(brakingDecel(zor) / brakingDecel(mf), 1.0, 0.05);
    for (const char* w : Wheels) {
        const std::string fz = std::string("Car.Fz") + w;
        EXPECT_NEAR(mean(zor, fz, 0.5, 1.0) / mean(mf, fz, 0.5, 1.0), 1.0, 0.01) << w << " rolling";
        EXPECT_NEAR(mean(zor, fz, 2.5, 4.0) / mean(mf, fz, 2.5, 4.0), 1.0, 0.01) << w << " braking";
    }
    EXPECT_LT(restIndex(zor), zor.n);
}

/* A ZORTIRE tire fitted from the measurements of the demo tire (the tire tests' TYDEX fixture)
 * stops the car like the tire of the model file. */
TEST_F(DemoBrakeStop, MeasuredTireStopsLikeTheModelFileTire)
{
    writeFile("Data/Tire/DemoTire_Meas", "#QUORVANT1 - Do not remove this line!\n"
                                         "FileIdent = Kestrion-Tire-ZORTIRE 2\n"
                                         "ITFName = " KS_TIRE_DATA "/meas_overview.tdx\n");
    std::string car = readFile(proj / "Data/Vehicle/DemoCarZOR");
    car = std::regex_replace(car, std::regex("DemoTire_ZOR"), "DemoTire_Meas");
    writeFile("Data/Vehicle/DemoCarMeas", car);
    copyBrakeStop("BrakeStopMeas", "DemoCarMeas");
    const Erg zor = run("BrakeStopZOR", 12);
    const Erg meas = run("BrakeStopMeas", 12);
    ASSERT_GT(zor.n, 11000u);
    ASSERT_GT(meas.n, 11000u) << log();
    EXPECT_NEAR(brakingDecel(meas) / brakingDecel(zor), 1.0, 0.05);
    EXPECT_LT(restIndex(meas), meas.n);
}

/* The ESP brake system stops the car on the road's first straight (200 m) and holds it. */
TEST_F(DemoBrakeStop, EspBrakeSystemStopsTheCarOnTheFirstStraight)
{
    const Erg e = run("BrakeStopESP", 12);
    ASSERT_GT(e.n, 11000u);
    const size_t stop = restIndex(e);
    ASSERT_LT(stop, e.n) << "the car does not stop";
    EXPECT_LT(e["Car.Road.sRoad"][stop], 200.0);
    expectHeldAfter(e, stop);
    /* both circuits work: every wheel has its pressure once built up */
    for (const char* w : Wheels)
        EXPECT_GT(e[std::string("Brake.Hyd.Sys.pWB_") + w][e.at(2.0)], 5.0) << w;
}

/* The outside tire libraries' kinds over their stand-in libraries (linear tire laws): the car
 * stops, and the four tires share one load of the library, released when the run ends. */
TEST_F(DemoBrakeStop, OutsideLibraryTiresStopTheCar)
{
    fs::copy_file(proj / "Data/Tire/DemoTire.tir", proj / "Data/Tire/DemoTire_Tass.tir");
    writeFile("Data/Tire/DemoTire.tpf", "SolverMode = 1\nCalcFrame = 1\nVERTICAL_STIFFNESS = 210000\n"
                                        "UNLOADED_RADIUS = 0.316\nWIDTH = 0.205\nASPECT_RATIO = 0.55\n"
                                        "RIM_RADIUS = 0.2032\n");
    writeFile("Data/Tire/DemoTire.ftr", "stand-in tire\n");
    const struct {
        const char* Kind;
        const char* Tire;
        std::vector<std::string> Args;
        std::string Env;
        const char* Unloaded;   /* the line that tells the library's unloading */
    } kinds[] = {
        {"TameTire", "FileIdent = Kestrion-Tire-TameTire 1\nPropertyFile = DemoTire.tpf\n",
         {"-kv", "TameTire.LibPath=" KS_STANDIN_TAME, "-kv", "TameTire.Debug=1"}, "", "::: *** Unload Library\n"},
        {"TASS_MF", "FileIdent = Kestrion-Tire-TASS_MF 1\nAdamsPropertyFile = DemoTire_Tass.tir\n"
                    "Vertical.Q_RE0 = 1\nVertical.Q_FZ2 = 0\nTyreSide = auto\nContactMethod = smooth_road\nDynamics = linear\nSlipForces = combined\n",
         {"-kv", "TASS_MF.LibPath=" KS_STANDIN_MFSWIFT, "-kv", "TASS_MF.Debug=1"}, "", "::: ** Unload Library\n"},
        {"FTire", "FileIdent = Kestrion-Tire-FTire 1\nTirePropertyFile = DemoTire.ftr\n",
         {"-kv", "FTire.Debug=1"}, std::string(KS_FTIRE_HOME_ENV "=") + KS_STANDIN_FTIRE_HOME + " ",
         "FTire: stand-in library unloaded\n"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.Kind);
        const std::string name = std::string("DemoTire_") + k.Kind;
        writeFile("Data/Tire/" + name, std::string("#QUORVANT1 - Do not remove this line!\n") + k.Tire);
        std::string car = readFile(proj / "Data/Vehicle/DemoCar");
        car = std::regex_replace(car, std::regex("(Tire\\.[0-3]) = DemoTire\n"), "$1 = " + name + "\n");
        writeFile("Data/Vehicle/DemoCar_" + std::string(k.Kind), car);
        copyBrakeStop(std::string("BrakeStop_") + k.Kind, std::string("DemoCar_") + k.Kind);
        const Erg e = run(std::string("BrakeStop_") + k.Kind, 12, k.Args, k.Env);
        ASSERT_GT(e.n, 11000u) << log();
        EXPECT_LT(restIndex(e), e.n) << "the car does not stop";
        /* the brakes' deceleration of the braking run above, within the tolerance of a tire that
         * stops like the Magic Formula tire */
        EXPECT_NEAR(brakingDecel(e) / BrakeDecel, 1.0, 0.05);
        const std::string text = log();
        const auto count = [&text](const std::string& what) {
            size_t n = 0;
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
                n++;
            return n;
        };
        EXPECT_EQ(count("*** Load Library"), 1u) << text;
        /* unloaded once, after the run */
        EXPECT_EQ(count(k.Unloaded), 1u) << text;
        EXPECT_GT(text.find(k.Unloaded), text.find("SIM_END")) << text;
    }
}

/* Valve commands of the ESP car's front-left wheel, as direct variable access jobs while it
 * brakes: inlet shut and outlet open lower that wheel's pressure towards the low-pressure
 * accumulator's (2 to 5 bar), the front right keeps its pressure. In this process, so that the
 * jobs can be posted at a chosen time. */
TEST_F(DemoBrakeStop, EspValveJobsReleaseOneWheel)
{
    int code = -1;
    ASSERT_EQ(kstest::startInProcess({"kestrion", "-noyux", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "4"},
                                     &code),
              0)
        << code;
    using kstest::runUntil;
    ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", "BrakeStopESP", nullptr, nullptr), 0);
    ASSERT_TRUE(runUntil([] { return SimCore.State == SCState_Simulate && SimCore.Time >= 2.5; }));
    tDDictEntry* fl = DDictFind("Brake.Hyd.Sys.pWB_FL");
    tDDictEntry* fr = DDictFind("Brake.Hyd.Sys.pWB_FR");
    ASSERT_NE(fl, nullptr);
    ASSERT_NE(fr, nullptr);
    const double p0 = DDictRead(fl), pFR = DDictRead(fr);
    EXPECT_GT(p0, 10.0);
    EXPECT_NEAR(DDictRead(fl), pFR, 0.01 * pFR);
    ASSERT_EQ(WriteRequest_helper("Brake.Hyd.CU.Valve_In_FL", DVAMode_Abs, -1, 0, 0, 1, nullptr), 0);
    ASSERT_EQ(WriteRequest_helper("Brake.Hyd.CU.Valve_Out_FL", DVAMode_Abs, -1, 0, 0, 1, nullptr), 0);
    ASSERT_TRUE(runUntil([] { return SimCore.Time >= 3.0; }));
    EXPECT_LT(DDictRead(fl), 6.0);
    EXPECT_GE(DDictRead(fl), 0.0);
    EXPECT_NEAR(DDictRead(fr), pFR, 0.02 * pFR);
    SimCore_RequestShutdown();
    runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);
}

} // namespace
