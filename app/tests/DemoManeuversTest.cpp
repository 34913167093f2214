// The demo's test runs as their manoeuvres drive them, without "-tstop": BrakeStop rolls for a
// second and brakes until the car stands, SteadyTurn steers by a ramp and ends after 8 s, and
// Maneuvers slows to 36 km/h under the speed controller before it brakes. The speed-control
// figures of the braking's start come from maneuver/tests/oracle_velctrl.py: the controller and
// the manoeuvres written from their equations over a point mass fitted to the demo car's
// braking and coasting in neutral. Maneuvers runs in fourth gear, where the engine's drag,
// the controller's down-shift and its gas act on the car, which that point mass has not: the
// figures from reaching the speed on are the program's, measured with the drive line.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class DemoManeuvers : public kstest::DemoProjectTest {
protected:
    DemoManeuvers() : DemoProjectTest("ks_demoman_") {}

    /* The whole run until its manoeuvres end it. */
    kstest::Erg run(const std::string& testRun)
    {
        kstest::Erg e = kstest::runToErg(root, proj, out, testRun, -1, {"-noyux"});
        log = kstest::firstLog(proj);
        return e;
    }
    /* The first record from which the condition holds on every later record of the channel. */
    static double timeFrom(const kstest::Erg& e, const std::string& name, double value)
    {
        const auto& t = e["Time"];
        const auto& x = e[name];
        size_t k = e.n;
        while (k > 0 && x[k - 1] == value)
            k--;
        return k < e.n ? t[k] : -1;
    }
    /* The first record where the channel falls below the value. */
    static double timeBelow(const kstest::Erg& e, const std::string& name, double value)
    {
        const auto& x = e[name];
        for (size_t i = 0; i < e.n; i++)
            if (x[i] < value)
                return e["Time"][i];
        return -1;
    }
    std::string log;
};

TEST_F(DemoManeuvers, BrakeStopEndsWhenTheCarStands)
{
    const kstest::Erg e = run("BrakeStop");
    ASSERT_GT(e.n, 1000u);
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("Couldn't get idle within"), std::string::npos) << log;
    const auto& t = e["Time"];
    const auto& man = e["DM.ManNo"];
    const auto& brake = e["DM.Brake"];
    /* the first manoeuvre from the first simulated cycle (the record at 0 s is the last start
     * cycle's, before any manoeuvre), the second after its second */
    EXPECT_EQ(man[0], -2);
    EXPECT_EQ(man[1], 0);
    EXPECT_NEAR(timeFrom(e, "DM.ManNo", 1), 1.0, 1.5e-3);
    EXPECT_NEAR(timeFrom(e, "DM.Brake", 0.3), 1.001, 1.5e-3);
    for (size_t i = 0; i < e.n && t[i] < 0.999; i++)
        ASSERT_EQ(brake[i], 0) << t[i];
    /* measured; in neutral the drive line turns with the rear wheels (about 10 kg more mass at
     * the rolling radius). By hand (DemoBrakeStopTest): from 19.8 m/s at 1 s at the mean
     * deceleration of 3.48 m/s^2, 5.69 s and 56.3 m of braking after the pressure's build-up;
     * the speed falls below 10 m/s sooner than half way, the drag being largest at first */
    EXPECT_NEAR(timeBelow(e, "Car.vx", 10), 3.857, 0.02);
    EXPECT_NEAR(timeBelow(e, "Car.vx", 0.01), 6.767, 0.02);
    /* the end condition holds in the last cycle */
    EXPECT_NEAR(t[e.n - 1], timeBelow(e, "Car.vx", 0.01), 2.5e-3);
    EXPECT_NEAR(e["Car.Distance"][e.n - 1], 77.18, 0.1);
}

TEST_F(DemoManeuvers, SteadyTurnSteersByItsRampForEightSeconds)
{
    const kstest::Erg e = run("SteadyTurn");
    ASSERT_GT(e.n, 1000u);
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
    const auto& t = e["Time"];
    EXPECT_NEAR(t[e.n - 1], 8.0, 1.5e-3);
    /* 8.25 deg, reached 0.5 s after the manoeuvre's laws began (the cycle after its start) */
    const auto& ang = e["VC.Steer.Ang"];
    EXPECT_NEAR(timeFrom(e, "VC.Steer.Ang", ang[e.n - 1]), 0.5, 2.5e-3);
    EXPECT_NEAR(ang[e.n - 1], 8.25 * 0.017453292, 1e-12);
    EXPECT_NEAR(ang[e.n - 1], 0.143990, 1e-6);
    /* linear on the way */
    const size_t h = e.at(0.25);
    EXPECT_NEAR(ang[h] / ang[e.n - 1], t[h] / 0.5, 5e-3);
    /* measured: without gas the car coasts from 20 to 18.32 m/s in the 8 s; the linear
     * single-track model of the car (app/tests/oracle_single_track.py, understeer gradient
     * 1.37 deg/g) gives v delta / (l + K v^2) = 0.0482 rad/s there for the road-wheel angle of
     * 0.144 / 16 rad, 0.7 % above; ay = v r */
    const size_t end = e.at(7.99);
    EXPECT_NEAR(e["Car.ay"][end], 0.8784, 0.8784 * 0.005);
    EXPECT_NEAR(e["Car.YawRate"][end], 0.04787, 0.04787 * 0.005);
}

/* Test runs whose manoeuvres cannot run end at once with exit 1 and the error that says why:
 * DemoRun without any manoeuvre, or with one that needs the driver model, which is not there. */
TEST_F(DemoManeuvers, ARunWithoutItsManoeuvresDoesNotStart)
{
    const struct {
        const char* key;
        const char* message;
    } cases[] = {
        {"DrivMan.nDMan = 0", "DrivMan: No maneuver defined"},
        /* the driver refuses a results file outside the output folder */
        {"DrivMan.nDMan = 1\nDrivMan.0.LatDyn = Driver\nDriver.Learn.ResultFName = ../x", "'Driver.Learn.ResultFName'"},
        {"DrivMan.nDMan = 1\nDrivMan.0.LongDyn = Warp 9", "Man 0: Unknown LongDyn 'Warp 9'"},
    };
    const fs::path file = proj / "Data/TestRun/DemoRun";
    const std::string demoRun = kstest::readFile(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::string tr = demoRun;
        const std::string one = "DrivMan.nDMan = 1\n";
        const size_t at = tr.find(one);
        ASSERT_NE(at, std::string::npos);
        tr.replace(at, one.size(), std::string(c.key) + "\n");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << tr;
        fs::remove_all(proj / "SimOutput");
        pid_t pid = kstest::spawnProgram(root, out, {"-noyux", "-projectdir", proj.string(), "-kv",
                                                     "SimParam.TAccel=1000", "-tstop", "1", "DemoRun"});
        int code = -1;
        ASSERT_EQ(Plat_WaitProcess(pid, 60, &code), 0);
        kstest::reap(pid);
        const std::string text = kstest::readFile(out) + kstest::firstLog(proj);
        EXPECT_EQ(code, 1) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(text.find("SIMULATE\t"), std::string::npos) << text;
    }
}

/* The figures of the oracle: name, value, band. */
std::map<std::string, std::pair<double, double>> oracleFigures()
{
    std::map<std::string, std::pair<double, double>> f;
    std::ifstream in(KS_MANEUVER_DATA "/velctrl_oracle.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ss(line);
        std::string name;
        double v = 0, band = 0;
        ss >> name >> v >> band;
        f[name] = {v, band};
    }
    return f;
}

TEST_F(DemoManeuvers, SpeedControlSlowsTheCarThenItBrakes)
{
    const auto fig = oracleFigures();
    ASSERT_EQ(fig.size(), 7u);
    const kstest::Erg e = run("Maneuvers");
    ASSERT_GT(e.n, 1000u);
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
    const auto& t = e["Time"];
    const auto& man = e["DM.ManNo"];
    const auto& brake = e["DM.Brake"];
    const auto& gas = e["DM.Gas"];
    const auto& vx = e["Car.vx"];
    auto near = [&](const char* name, double value) {
        const auto& [v, band] = fig.at(name);
        EXPECT_NEAR(value, v, band) << name;
    };
    /* measured with the drive line in fourth gear (the oracle's point mass: 5.254, 6.255,
     * 9.727 m/s, 9.140), in the oracle's bands */
    const std::map<std::string, std::pair<double, double>> measured = {
        {"t_vx10", {4.937, 0.1}}, {"man2_start", {5.939, 0.1}}, {"vx_man2", {9.613, 0.1}}, {"t_end", {8.807, 0.15}}};
    auto nearMeasured = [&](const char* name, double value) {
        const auto& [v, band] = measured.at(name);
        EXPECT_NEAR(value, v, band) << name;
    };

    /* manoeuvre 1 from 1 s: the brake saturates at the controller's lower limit, 0.2 */
    size_t m1 = 0;
    while (m1 < e.n && man[m1] < 1)
        m1++;
    ASSERT_LT(m1, e.n);
    near("man1_start", t[m1]);
    double tBrake = -1, maxBrake = 0;
    size_t m2 = m1;
    while (m2 < e.n && man[m2] < 2) {
        if (tBrake < 0 && brake[m2] >= 0.2 - 1e-12)
            tBrake = t[m2];
        maxBrake = std::fmax(maxBrake, brake[m2]);
        if (brake[m2] > 0) {
            ASSERT_EQ(gas[m2], 0) << t[m2];
        }
        m2++;
    }
    ASSERT_LT(m2, e.n);
    near("t_brake02", tBrake);
    EXPECT_LE(maxBrake, 0.2 + 1e-12);
    /* the speed is reached below 10 m/s; from the next cycle the brake is off */
    const double tReached = timeBelow(e, "Car.vx", 10);
    nearMeasured("t_vx10", tReached);
    /* on the way the engine falls below the controller's down-shift speed (1500 rpm): one shift
     * from fourth to third gear */
    const auto& gear = e["DM.GearNo"];
    int shifts = 0;
    for (size_t i = 1; i < e.n; i++)
        if (gear[i] != gear[i - 1]) {
            shifts++;
            EXPECT_EQ(gear[i - 1], 4) << t[i];
            EXPECT_EQ(gear[i], 3) << t[i];
            EXPECT_GT(t[i], tBrake);
            EXPECT_LT(t[i], tReached);
        }
    EXPECT_EQ(shifts, 1);
    /* (the step sees the speed of the cycle before: it counts the speed reached one cycle after
     * the record that shows it) */
    const size_t r = e.at(tReached) + 1;
    for (size_t i = r + 1; i < m2; i++)
        ASSERT_EQ(brake[i], 0) << t[i];
    /* held for a second, then manoeuvre 2 brakes until the car stands */
    nearMeasured("man2_start", t[m2]);
    nearMeasured("vx_man2", vx[m2]);
    /* the controller holds the speed with the gas, which now drives the car */
    EXPECT_GT(gas[m2 - 1], 0.0);
    nearMeasured("t_end", t[e.n - 1]);
    EXPECT_LT(vx[e.n - 1], 0.01);
}

} // namespace
