// The driver's lateral controller in whole runs of the program: DemoSteer, where the driver
// steers DemoCar along DemoRoad at 50 km/h while the manoeuvres' speed controller holds the
// speed, and DemoLap, lap after lap round the oval Oval with the driver's own speed profile. The
// 2.2 m wide car keeps 0.65 m each side in its 3.5 m lane, so the driver's lateral deviation stays
// within 0.6 m. DemoDrive checks the longitudinal controller on DemoRoad and its stop order.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "app/tests/StoreQuants.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class DemoSteerLap : public kstest::DemoProjectTest {
protected:
    DemoSteerLap() : DemoProjectTest("ks_demosteer_") {}
};

/* Runs the test run and reads its ASCII result: a line of names, a line of units, the records. */
kstest::Erg runToAscii(const fs::path& root, const fs::path& proj, const fs::path& out, const std::string& run,
                       double tstop)
{
    fs::remove_all(proj / "SimOutput");
    const pid_t pid = kstest::spawnProgram(root, out, {"-noyux", "-projectdir", proj.string(), "-kv",
                                                       "SimParam.TAccel=1000", "-tstop", std::to_string(tstop), run});
    int code = -1;
    EXPECT_EQ(Plat_WaitProcess(pid, 300, &code), 0);
    kstest::reap(pid);
    EXPECT_EQ(code, 0) << kstest::readFile(out);
    kstest::Erg e;
    std::error_code ec;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
        for (const auto& f : fs::directory_iterator(host.path(), ec)) {
            if (f.path().extension() != ".dat")
                continue;
            std::ifstream in(f.path());
            std::string line;
            std::vector<std::string> names;
            std::getline(in, line);
            std::istringstream hs(line);
            for (std::string n; hs >> n;)
                names.push_back(n);
            std::getline(in, line);   /* units */
            while (std::getline(in, line)) {
                std::istringstream ls(line);
                double v;
                for (size_t k = 0; k < names.size() && ls >> v; ++k)
                    e.ch[names[k]].push_back(v);
            }
            e.n = e.ch.count("Time") != 0 ? e.ch["Time"].size() : 0;
            return e;
        }
    ADD_FAILURE() << "no result file\n" << kstest::readFile(out);
    return e;
}

/* The largest |Driver.Lat.dy| of the records from index i0 on whose s lies in [s0, s1]. */
double worstDy(const kstest::Erg& e, size_t i0, double s0, double s1)
{
    double worst = 0;
    const auto& dy = e["Driver.Lat.dy"];
    const auto& s = e["Car.Road.sRoad"];
    for (size_t i = i0; i < e.n; ++i)
        if (s[i] >= s0 && s[i] <= s1)
            worst = std::max(worst, std::fabs(dy[i]));
    return worst;
}

TEST_F(DemoSteerLap, DemoSteerKeepsTheLane)
{
    const kstest::Erg e = runToAscii(root, proj, out, "DemoSteer", 45);
    ASSERT_GT(e.n, 1000u);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    const size_t i1 = e.at(1.0);
    EXPECT_LE(worstDy(e, i1, -1e9, 1e9), 0.6);
    /* the turn of the right lane: 200 m on, radius 101.75 m over 90 degrees */
    const double arc0 = 200, arc = 101.75 * M_PI / 2;
    EXPECT_LE(worstDy(e, i1, arc0 + arc / 3, arc0 + 2 * arc / 3), 0.2);
    EXPECT_GT(e["Car.Road.sRoad"][e.n - 1], arc0 + arc + 100);   /* through the turn */
    EXPECT_GT(std::fabs(e["Driver.Steer.Ang"][e.at(20)]), 0.1);   /* steered in the turn */
}

TEST_F(DemoSteerLap, DemoLapDrivesThreeLaps)
{
    /* The car starts and stays in third gear (the driver leaves the gearbox alone); the driver's
     * own lap change at its lap end (2458 m, three times round the oval) falls at about 150 s,
     * so the run goes on for 160 s. */
    const kstest::Erg e = runToAscii(root, proj, out, "DemoLap", 160);
    ASSERT_GT(e.n, 1000u);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    EXPECT_NE(log.find("New lap started (t="), std::string::npos) << log;
    EXPECT_GT(e["Car.Distance"][e.n - 1], 3 * 725.15);
    EXPECT_LE(worstDy(e, e.at(1.0), -1e9, 1e9), 0.6);
    for (double g : e["PT.GearBox.GearNo"])
        ASSERT_EQ(g, 3);

    /* The second lap against the speed profile capped at 70 km/h: turns at sqrt(4 * 51.75),
     * braking at 4 and accelerating at 2 m/s^2 on the straights, 44.19 s. */
    const auto& t = e["Time"];
    const auto& dist = e["Car.Distance"];
    double t1 = -1, t2 = -1;
    for (size_t i = 0; i < e.n; ++i) {
        if (t1 < 0 && dist[i] >= 725.15)
            t1 = t[i];
        if (t2 < 0 && dist[i] >= 1450.3)
            t2 = t[i];
    }
    ASSERT_GT(t2, t1);
    EXPECT_NEAR(t2 - t1, 44.19, 0.05 * 44.19);
    /* mid-turn of the second lap's first turn: 200 m straight, then the half circle */
    const double lane = M_PI * 51.75, mid = 725.15 + 200 + lane / 2;
    for (size_t i = 0; i < e.n; ++i)
        if (std::fabs(dist[i] - mid) < lane / 6) {
            EXPECT_NEAR(e["Car.vx"][i], std::sqrt(4 * 51.75), 0.03 * 14.39) << dist[i];
        }
}

/* DemoDrive over 30 s: the longitudinal controller follows the profile on the first straight
 * and through the arc (201 to 359 m), then the stop order brakes the car at 3 m/s^2. */
TEST_F(DemoSteerLap, DemoDriveFollowsTheProfileAndStops)
{
    kstest::storeToo(proj / "Data/TestRun/DemoDrive", "Car.ax PT.GearBox.GearNo");
    const kstest::Erg e = runToAscii(root, proj, out, "DemoDrive", 30);
    ASSERT_GT(e.n, 1000u);
    const auto& t = e["Time"];
    const auto& vx = e["Car.vx"];
    const auto& s = e["Car.Road.sRoad"];
    const auto& dv = e["Driver.Long.dv"];
    const auto& dy = e["Driver.Lat.dy"];
    double tArc = -1;
    for (size_t i = 0; i < e.n && tArc < 0; ++i)
        if (s[i] >= 201)
            tArc = t[i];
    ASSERT_GT(tArc, 3);
    double dvStraight = 0, dyMax = 0, vMin = 1e9, vMax = -1e9;
    for (size_t i = 1; i < e.n; ++i) {
        if (t[i] < tArc - 3)
            dvStraight = std::max(dvStraight, std::fabs(dv[i]));
        if (t[i] < 18)
            dyMax = std::max(dyMax, std::fabs(dy[i]));
        if (s[i] > 253.7 && s[i] < 306.3 && t[i] < 18) {
            vMin = std::min(vMin, vx[i]);
            vMax = std::max(vMax, vx[i]);
        }
    }
    EXPECT_LE(dvStraight, 0.5);
    /* with every learned key (the README's 0.16 m; 0.461 m with the 32 keys it once carried) */
    EXPECT_NEAR(dyMax, 0.16, 0.005);
    EXPECT_GE(vMin, 20.17 * 0.97);
    EXPECT_LE(vMax, 20.17 * 1.03);
    /* the stop: mean deceleration from 20 to 5 m/s, then at rest */
    double t20 = -1, t5 = -1;
    for (size_t i = 1; i < e.n; ++i) {
        if (t[i] > 18 && t20 < 0 && vx[i] <= 20)
            t20 = t[i];
        if (t[i] > 18 && t5 < 0 && vx[i] <= 5)
            t5 = t[i];
    }
    ASSERT_GT(t20, 0);
    ASSERT_GT(t5, t20);
    EXPECT_NEAR(15 / (t5 - t20), 3, 0.3);
    /* The stop's downshifts (fifth to third, then first with the clutch pressed) do not jerk
     * the braking car: the driver blips the throttle while the clutch is open, and presses the
     * clutch before the idle governor holds the engine up against the wheels. Without them the
     * deceleration ran from -1.47 to -4.25 m/s^2 around its 3. */
    const auto& ax = e["Car.ax"];
    const auto& gear = e["PT.GearBox.GearNo"];
    double axSum = 0, axMin = 1e9, axMax = -1e9;
    size_t nBrake = 0;
    int downshifts = 0;
    for (size_t i = 1; i < e.n; ++i)
        if (t[i] > 19.5 && vx[i] > 1) {
            axSum += ax[i];
            nBrake++;
            axMin = std::min(axMin, ax[i]);
            axMax = std::max(axMax, ax[i]);
            downshifts += gear[i] < gear[i - 1];
        }
    ASSERT_GT(nBrake, 1000u);
    EXPECT_GE(downshifts, 3);
    EXPECT_LE(axSum / nBrake - axMin, 0.5);
    EXPECT_LE(axMax - axSum / nBrake, 0.5);
    for (size_t i = 1; i < e.n; ++i)
        if (t[i] > 29.5) {
            ASSERT_LT(std::fabs(vx[i]), 0.01) << t[i];
        }
}

} // namespace
