// The driver's starting logic and its racing driver in whole runs of the program: DemoStart, where
// DemoCar stands in neutral on DemoRoad and the driver takes a gear, lets the clutch in and drives
// off at up to 50 km/h; DemoRace, where the racing driver laps the oval Oval at the car's limits,
// reports an internal lap time over every three laps and writes the learned limits back.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DemoStartRace : public kstest::DemoProjectTest {
protected:
    DemoStartRace() : DemoProjectTest("ks_demostartrace_") {}
};

TEST_F(DemoStartRace, DemoStartDrivesOffFromNeutral)
{
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoStart", 20, {"-noyux"});
    ASSERT_GT(e.n, 1000u);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    const auto& t = e["Time"];
    const auto& vx = e["Car.vx"];
    const auto& clutch = e["Driver.Clutch"];
    const auto& rotv = e["PT.Engine.rotv"];
    const auto& dy = e["Driver.Lat.dy"];
    EXPECT_EQ(e["PT.GearBox.GearNo"][0], 0);   /* standing in neutral */
    const double idle = rotv[0];
    double tMove = -1, tReach = -1, tClosed = -1, dyMax = 0;
    for (size_t i = 0; i < e.n; ++i) {
        if (tMove < 0 && vx[i] > 0.1)
            tMove = t[i];
        if (tReach < 0 && std::fabs(vx[i] - 13.9) <= 0.5)
            tReach = t[i];
        if (tMove > 0 && tClosed < 0 && clutch[i] < 1e-3)
            tClosed = t[i];
        if (tClosed > 0) {
            EXPECT_GT(rotv[i], 0.9 * idle) << t[i];
        }
        dyMax = std::max(dyMax, std::fabs(dy[i]));
    }
    ASSERT_GT(tMove, 0);
    EXPECT_LT(tMove, 3);
    ASSERT_GT(tReach, 0);
    EXPECT_LE(tReach, 15);
    EXPECT_GE(tReach, 7);   /* the driver's 2 m/s^2 allow no less */
    EXPECT_GT(tClosed, tMove);
    EXPECT_LE(dyMax, 0.6);
    EXPECT_GE(e["PT.GearBox.GearNo"][e.n - 1], 2);   /* shifted up on its own */
}

TEST_F(DemoStartRace, DemoRaceLapsFasterThanTheProfile)
{
    /* two internal laps at the bound below (2 x 125.7 s) fit: the checks need two */
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoRace", 260, {"-noyux"});
    ASSERT_GT(e.n, 1000u);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    struct Lap {
        double t, time;
        int no;
    };
    std::vector<Lap> laps;
    const std::string key = "racing driver (t = ";
    for (size_t p = log.find(key); p != std::string::npos; p = log.find(key, p + 1)) {
        Lap l{};
        double x, y, s;
        ASSERT_EQ(std::sscanf(log.c_str() + p,
                              "racing driver (t = %lf[s]): internal laptime for lap %d = %lf[s] (X/Y/s = %lf/%lf/%lf [m]).",
                              &l.t, &l.no, &l.time, &x, &y, &s),
                  6)
            << log.substr(p, 120);
        laps.push_back(l);
    }
    ASSERT_GE(laps.size(), 2u) << log;
    const auto& dist = e["Car.Distance"];
    double prevDist = 0;
    for (size_t k = 0; k < laps.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(laps[k].no, (int)k + 1);
        /* the normal profile needs 3 x 41.9 s for the three oval laps of one internal lap */
        EXPECT_LT(laps[k].time, 125.7);
        const double d = dist[e.at(laps[k].t)];
        EXPECT_NEAR(d - prevDist, 3 * 725.15, 0.02 * 3 * 725.15);
        prevDist = d;
    }
    /* Across each lap change the driver's deviation is measured against the lap the car is on:
     * it jumped from -0.12 to +4.9 m for a sample while the car stayed within 0.12 m of the
     * lane centre. Between two samples (1 ms) the car moves sideways by millimetres. */
    const auto& dy = e["Driver.Lat.dy"];
    double jump = 0, tJump = 0;
    for (size_t i = 1; i < e.n; ++i)
        if (std::fabs(dy[i] - dy[i - 1]) > jump) {
            jump = std::fabs(dy[i] - dy[i - 1]);
            tJump = e["Time"][i];
        }
    EXPECT_LE(jump, 0.1) << "at t = " << tJump;
    /* With the lateral knowledge DemoLearn learned of the car it keeps its line within 0.27 m at
     * the oval's turn-ins (7.4 m/s^2); with the library's 1.2 s preview it left it by 0.76 m. */
    double dyMax = 0;
    for (size_t i = 0; i < e.n; ++i)
        dyMax = std::max(dyMax, std::fabs(dy[i]));
    EXPECT_LE(dyMax, 0.3);
    /* the learned limits go back into the driver results */
    bool aero = false;
    std::error_code ec;
    for (const auto& f : fs::recursive_directory_iterator(proj / "SimOutput", ec))
        if (f.path().filename() == "DLR.info" && kstest::readFile(f.path()).find("Knowl.Vehicle.Aero:") != std::string::npos)
            aero = true;
    EXPECT_TRUE(aero);
}

} // namespace
