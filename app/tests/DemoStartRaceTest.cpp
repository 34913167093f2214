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
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DemoStartRace : public kstest::DemoProjectTest {
protected:
    DemoStartRace() : DemoProjectTest("ks_demostartrace_") {}
};

struct RacingLap {
    double t, time;
    int no;
};

/* The racing driver's internal lap times, in the order it logged them. */
std::vector<RacingLap> racingLaps(const std::string& log)
{
    std::vector<RacingLap> laps;
    const std::string key = "racing driver (t = ";
    for (size_t p = log.find(key); p != std::string::npos; p = log.find(key, p + 1)) {
        RacingLap l{};
        double x, y, s;
        const int n = std::sscanf(log.c_str() + p,
                                  "racing driver (t = %lf[s]): internal laptime for lap %d = %lf[s] (X/Y/s = %lf/%lf/%lf [m]).",
                                  &l.t, &l.no, &l.time, &x, &y, &s);
        EXPECT_EQ(n, 6) << log.substr(p, 120);
        if (n == 6)
            laps.push_back(l);
    }
    return laps;
}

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
    const std::vector<RacingLap> laps = racingLaps(log);
    ASSERT_GE(laps.size(), 2u) << log;
    const auto& dist = e["Car.Distance"];
    double prevDist = 0;
    for (size_t k = 0; k < laps.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(laps[k].no, (int)k + 1);
        /* the normal profile needs 3 x 41.9 s for the three oval laps of one internal lap */
        EXPECT_LT(laps[k].time, 125.7);
        EXPECT_NEAR(laps[k].time, 101, 3);   /* 105 s in fifth gear throughout */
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

/* The racing driver's gears: it shifts up where the remembered engine speeds say the next gear
 * gives more power and, braking, down below a gear's lowest useful speed; it took fifth at the
 * start and kept it (1417 to 2586 rpm), started in third it was in fifth within 0.66 s. The demo,
 * and one step off it: started in third at 50 km/h, and with other remembered speeds. */
/* Started standing on the oval's lap begin, the racing driver counts its first lap when it has
 * driven one: the standing car's velocity noise of micrometres a second had flipped its
 * direction of travel and changed laps backwards and forwards (four laps of 0.01-0.3 s). */
TEST_F(DemoStartRace, DemoRaceFromStandstillCountsOnlyLapsItDrove)
{
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoRace", 115,
                                           {"-noyux", "-kv", "DrivMan.Init.Velocity=0"});
    ASSERT_GT(e.n, 1000u);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
    EXPECT_EQ(e["Car.vx"][0], 0);
    const std::vector<RacingLap> laps = racingLaps(log);
    ASSERT_EQ(laps.size(), 1u) << log;
    EXPECT_EQ(laps[0].no, 1);
    EXPECT_GT(laps[0].time, 95);   /* three oval laps from standing */
    EXPECT_LT(laps[0].time, 115);
    EXPECT_NEAR(e["Car.Distance"][e.at(laps[0].t)], 3 * 725.15, 0.02 * 3 * 725.15);
}

TEST_F(DemoStartRace, DemoRaceShiftsAtTheRememberedEngineSpeeds)
{
    const std::string demoTable = "\t800\t6620\n\t2626\t6357\n\t3745\t6334\n\t3567\t6264\n\t3222\t6968\n";
    struct Case {
        const char* what;
        std::string start, table;
        double rpm[6][2];   /* gear 1 .. 5: lowest useful, upshift */
        int gearsUsed;
    } cases[] = {
        {"the demo", "", "", {{0, 0}, {800, 6620}, {2626, 6357}, {3745, 6334}, {3567, 6264}, {3222, 6968}}, 3},
        {"started in third at 50 km/h", "DrivMan.Init.Velocity = 50\nDrivMan.Init.GearNo = 3\n", "",
         {{0, 0}, {800, 6620}, {2626, 6357}, {3745, 6334}, {3567, 6264}, {3222, 6968}}, 2},
        {"other remembered speeds", "", "\t800\t5600\n\t2300\t5400\n\t3100\t5300\n\t3000\t5200\n\t2800\t6968\n",
         {{0, 0}, {800, 5600}, {2300, 5400}, {3100, 5300}, {3000, 5200}, {2800, 6968}}, 3},
    };
    const std::string run = kstest::readFile(proj / "Data/TestRun/DemoRace");
    ASSERT_NE(run.find(demoTable), std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string tr = run;
        if (!c.table.empty())
            tr.replace(tr.find(demoTable), demoTable.size(), c.table);
        std::ofstream(proj / "Data/TestRun/DemoRace", std::ios::binary) << tr << c.start;
        const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoRace", 120, {"-noyux"});
        ASSERT_GT(e.n, 1000u);
        EXPECT_EQ(kstest::firstLog(proj).find("ERROR"), std::string::npos);
        const auto& t = e["Time"];
        const auto& gear = e["Driver.GearNo"];
        const auto& rotv = e["PT.Engine.rotv"];
        const auto& gas = e["DM.Gas"];
        const auto& brake = e["DM.Brake"];
        const auto& dy = e["Driver.Lat.dy"];
        constexpr double toRpm = 9.549296586;
        std::vector<bool> used(6, false);
        double peak = 0, tChange = 0, tFull = 0, tFullHigh = 0, dyMax = 0;
        int ups = 0, downs = 0;
        for (size_t i = 1; i < e.n; ++i) {
            const int g0 = (int)std::lround(gear[i - 1]), g = (int)std::lround(gear[i]);
            const double rpm = rotv[i - 1] * toRpm;
            ASSERT_TRUE(g >= 0 && g <= 5) << t[i];
            used[g] = true;
            if (t[i] - tChange > 0.5)   /* the engine has come down to the new gear */
                peak = std::max(peak, rpm);
            if (g == g0 + 1 && g0 >= 1) {
                /* the highest engine speed of the gear is its upshift speed (the clutch opens,
                 * the throttle closes and the engine runs down before the gear changes) */
                EXPECT_NEAR(peak, c.rpm[g0][1], 60) << "up from " << g0 << " at t = " << t[i];
                ++ups;
            }
            if (g == g0 - 1 && g >= 1) {
                EXPECT_LE(rpm, c.rpm[g0][0] + 30) << "down from " << g0 << " at t = " << t[i];
                EXPECT_GT(brake[i - 1], 0.01) << t[i];
                ++downs;
            }
            if (g != g0) {
                peak = 0;
                tChange = t[i];
            }
            if (gas[i] > 0.99 && t[i] > 1) {
                tFull += t[i] - t[i - 1];
                if (rotv[i] * toRpm > 4000)
                    tFullHigh += t[i] - t[i - 1];
            }
            dyMax = std::max(dyMax, std::fabs(dy[i]));
        }
        EXPECT_EQ((int)std::count(used.begin() + 1, used.end(), true), c.gearsUsed);
        EXPECT_FALSE(used[4] || used[5]);   /* the oval's 63 to 105 km/h never ask for them */
        EXPECT_GE(ups, 5);
        EXPECT_GE(downs, 5);
        EXPECT_LE(dyMax, 0.3);
        if (c.start.empty()) {
            /* started in third it accelerates below third's lowest useful speed until it first brakes */
            ASSERT_GT(tFull, 10);
            EXPECT_GT(tFullHigh, 0.8 * tFull) << tFull;
        }
    }
}

} // namespace
