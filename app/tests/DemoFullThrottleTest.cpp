// The demo's FullThrottle run as the program runs it: the demo car stands with the engine idling
// for 3 s, launches in first gear at full throttle and shifts up at 6000 rpm. Its figures and its
// course are compared with powertrain/tests/oracle_fullthrottle.py, which computes the same run
// from the component equations and the demo data (fixture tests/data/fullthrottle_oracle.txt),
// and the car's top speed with the oracle's balance of the engine's power against drag and
// rolling resistance.
#include "app/tests/DemoOracle.h"
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double Kmh = 1.0 / 3.6;

/* The oracle's fixture: its summary ("# key value") and its rows every 10 ms. */
struct Row {
    double t, vx, rotv, gear;
};
using Oracle = kstest::OracleFixture<Row>;

Oracle readOracle()
{
    return kstest::readOracleFixture<Row>(KS_POWERTRAIN_DATA "/fullthrottle_oracle.txt", [](std::istringstream& ss, Row& r) {
        return static_cast<bool>(ss >> r.t >> r.vx >> r.rotv >> r.gear);
    });
}

/* The time of the first record at which the channel reaches the value, -1 when none does. */
double firstAtLeast(const kstest::Erg& e, const std::string& name, double value)
{
    const auto& x = e[name];
    for (size_t i = 0; i < e.n; i++)
        if (x[i] >= value - 1e-9)
            return e["Time"][i];
    return -1;
}

class DemoFullThrottle : public kstest::DemoCopyTest {
protected:
    DemoFullThrottle() : DemoCopyTest("ks_fullthrottle_") {}
};

TEST_F(DemoFullThrottle, LaunchesAndShiftsAsTheOracle)
{
    const Oracle o = readOracle();
    ASSERT_GT(o.rows.size(), 1400u);
    ASSERT_EQ(o.fig.count("t_100kmh"), 1u);

    /* as "kestrion -projectdir examples/demo -tstop 15 +FullThrottle": with "+" the program
     * writes its SimEnd file END */
    const kstest::Erg e = kstest::runToErg(root, proj, out, "+FullThrottle", 15, {"-noyux"});
    ASSERT_GT(e.n, 14000u);
    const std::string end = kstest::readFile(root / "END");
    EXPECT_NE(end.find("EndState = SIM_END"), std::string::npos) << end;
    EXPECT_NE(end.find("nErrors = 0"), std::string::npos) << end;
    const auto& t = e["Time"];
    EXPECT_NEAR(t[e.n - 1], 15.0, 1.5e-3);

    /* the operator has started the engine before the run: Drive and the engine on throughout */
    for (size_t i = 0; i < e.n; i++) {
        ASSERT_EQ(e["PT.Control.OperationState"][i], 4) << t[i];
        ASSERT_EQ(e["PT.ECU.Engine_on"][i], 1) << t[i];
    }
    /* idling on the brake: the idle controller holds 800 rpm (83.78 rad/s) */
    for (size_t i = e.at(2.5); i < e.n && t[i] <= 3.0; i++) {
        ASSERT_NEAR(e["PT.Engine.rotv"][i], 83.78, 1.0) << t[i];
        ASSERT_LT(std::fabs(e["Car.vx"][i]), 0.01) << t[i];
    }

    /* the up-shifts: the driver's gear at once, the gearbox's when its ratio change of 0.2 s
     * ends; in fifth gear's place the run ends in third */
    const double t2 = firstAtLeast(e, "VC.GearNo", 2), t3 = firstAtLeast(e, "VC.GearNo", 3);
    EXPECT_NEAR(t2, 7.12, 0.2);
    EXPECT_NEAR(e["Car.vx"][e.at(t2)] / Kmh, 52.1, 2.0);
    EXPECT_NEAR(t3, 11.80, 0.3);
    EXPECT_NEAR(e["Car.vx"][e.at(t3)] / Kmh, 87.0, 2.5);
    EXPECT_NEAR(firstAtLeast(e, "PT.GearBox.GearNo", 2) - t2, 0.2, 1.5e-3);
    EXPECT_NEAR(firstAtLeast(e, "PT.GearBox.GearNo", 3) - t3, 0.2, 1.5e-3);
    EXPECT_EQ(e["VC.GearNo"][e.n - 1], 3);

    /* after the launch (the clutch closed at 4 s) the engine never runs far past the shift
     * speed of 628.3 rad/s */
    double rotvMax = 0;
    for (size_t i = e.at(4.0); i < e.n; i++)
        rotvMax = std::max(rotvMax, e["PT.Engine.rotv"][i]);
    EXPECT_LE(rotvMax, 634.0);
    const double t100 = firstAtLeast(e, "Car.vx", 100 * Kmh), t20 = firstAtLeast(e, "Car.vx", 20 * Kmh);
    EXPECT_NEAR(t100, 14.56, 0.40);
    EXPECT_NEAR(t100 - t20, 9.98, 0.26);
    /* 0-100 km/h from the launch at 3 s: 11.6 s, within the 9 to 13 s of a compact car of 82 kW */
    EXPECT_GE(t100 - 3.0, 9.0);
    EXPECT_LE(t100 - 3.0, 13.0);

    /* the run and the oracle agree within 3 %: its figures, and speed and engine speed every
     * 10 ms (a speed near 0 within 0.05 m/s) */
    const struct {
        const char* key;
        double run;
    } figs[] = {{"gear2_t", t2},        {"gear2_kmh", e["Car.vx"][e.at(t2)] / Kmh},
                {"gear3_t", t3},        {"gear3_kmh", e["Car.vx"][e.at(t3)] / Kmh},
                {"t_100kmh", t100},     {"t_20_100", t100 - t20},
                {"rotv_max_after_launch", rotvMax}, {"vx_end_kmh", e["Car.vx"][e.n - 1] / Kmh}};
    for (const auto& f : figs)
        EXPECT_NEAR(f.run / o.fig.at(f.key), 1.0, 0.03) << f.key << " " << f.run;
    double worstVx = 0, worstRotv = 0;
    int gearOff = 0;
    for (const auto& r : o.rows) {
        const size_t i = e.at(r.t);
        if (i == e.n)
            break;   /* the oracle's last row lies on the run's end */
        worstVx = std::max(worstVx, std::fabs(e["Car.vx"][i] - r.vx) / (0.03 * r.vx + 0.05));
        worstRotv = std::max(worstRotv, std::fabs(e["PT.Engine.rotv"][i] - r.rotv) / (0.03 * r.rotv));
        gearOff += e["VC.GearNo"][i] != r.gear;
    }
    EXPECT_LE(worstVx, 1.0);
    EXPECT_LE(worstRotv, 1.0);
    /* the driver's gear differs at most in the 10 ms samples right at a shift */
    EXPECT_LE(gearOff, 3);

    /* the end of the run: the operator and the idle wheel control bring the car from over
     * 100 km/h to rest well within the idle time limit of the project (60 s) */
    const std::string log = kstest::firstLog(proj);
    EXPECT_EQ(log.find("Couldn't get idle"), std::string::npos) << log;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(Idle phase: \d+ cycles \(([0-9.]+) s\))"))) << log;
    const double idle = std::stod(m[1]);
    /* 28 m/s at the body's 4 m/s^2, the operator's and the powertrain's steps to Absent */
    EXPECT_GT(idle, e["Car.vx"][e.n - 1] / 4.0);
    EXPECT_LT(idle, e["Car.vx"][e.n - 1] / 4.0 + 2.0);
}

/* The top speed: the car at full throttle in fifth gear on the straight, started once below
 * (180 km/h) and once above (210 km/h) the top speed the oracle computes from the engine's
 * full-load torque against drag and rolling resistance. It gains speed at the first, loses it at
 * the second, and the speed at which its acceleration, linear between the two, is 0 lies within
 * 2 % of the oracle's (200.5 km/h). */
TEST_F(DemoFullThrottle, TopSpeedLiesBetween180And210)
{
    const Oracle o = readOracle();
    ASSERT_EQ(o.fig.count("top_speed_kmh"), 1u);
    const double vTop = o.fig.at("top_speed_kmh");
    EXPECT_GT(vTop, 180.0);
    EXPECT_LT(vTop, 210.0);

    double v[2], a[2];
    const int start[2] = {180, 210};
    for (int k = 0; k < 2; k++) {
        const std::string name = "TopSpeed" + std::to_string(start[k]);
        std::ofstream(proj / "Data/TestRun" / name, std::ios::binary)
            << "#QUORVANT1 - Do not remove this line!\n"
               "FileIdent = Kestrion-TestRun 9\n"
               "Vehicle = DemoCar\n"
               "Road.Definition:\n\tFileIdent ZORRoad 4.5\n\tStraight 1000\n"
               "DrivMan.Init.Velocity = " << start[k] << "\n"
               "DrivMan.Init.GearNo = 5\n"
               "DrivMan.nDMan = 1\n"
               "DrivMan.Cmds:\n\tDM.GearNo = 5\n\tDM.Gas = 1\n\tDM.Clutch = 0\n\tDM.Brake = 0\n"
               "DStore.Format = erg\n"
               "DStore.Quantities:\n\tCar.vx PT.GearBox.GearNo VC.Gas\n";
        const kstest::Erg e = kstest::runToErg(root, proj, out, name, 3);
        ASSERT_GT(e.n, 2900u) << name;
        /* the pedal is down and the gear in from the start; the mean acceleration from 1 to 3 s,
         * after the start's settling */
        const size_t i1 = e.at(1.0), i3 = e.at(3.0) - 1;
        ASSERT_LT(i3, e.n);
        EXPECT_EQ(e["VC.Gas"][i1], 1.0);
        EXPECT_EQ(e["PT.GearBox.GearNo"][i3], 5);
        v[k] = 0.5 * (e["Car.vx"][i1] + e["Car.vx"][i3]) / Kmh;
        a[k] = (e["Car.vx"][i3] - e["Car.vx"][i1]) / (e["Time"][i3] - e["Time"][i1]);
    }
    EXPECT_GT(a[0], 0.0) << "at " << v[0] << " km/h";
    EXPECT_LT(a[1], 0.0) << "at " << v[1] << " km/h";
    const double vZero = v[0] + (v[1] - v[0]) * a[0] / (a[0] - a[1]);
    EXPECT_NEAR(vZero / vTop, 1.0, 0.02) << vZero;
}

} // namespace
