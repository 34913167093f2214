// The demo's driver runs as whole runs of the program: DemoDriver, where the driver model steers
// DemoCar from a standing start, drives off and stops it 50 m on; with "-mcbefore" the model check writes the
// driver's course along DemoRoad. The stops of DemoDriver, DemoDrive and DemoStop hold the car
// until a later manoeuvre drives on. DemoDrive writes the driver's course and speed profile; the
// profile is checked against the curve limit of its lateral 4 m/s^2 and against
// driver/tests/oracle_sdv.py fed with the profile's own curvature.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DemoDriver : public kstest::DemoProjectTest {
protected:
    DemoDriver() : DemoProjectTest("ks_demodrv_") {}

    /* The model check's output folder of the run. */
    fs::path modelCheckDir() const
    {
        std::error_code ec;
        for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
            if (fs::exists(host.path() / "ModelCheck"))
                return host.path() / "ModelCheck";
        return {};
    }
};

TEST_F(DemoDriver, DrivesOffAndStops50mOn)
{
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoDriver", 15, {"-noyux"});
    ASSERT_GT(e.n, 100u);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    /* the manoeuvres' list is registered at start-up: the driver does not warn of it */
    EXPECT_EQ(log.find("Driver_SetManeuverList"), std::string::npos) << log;
    const size_t last = e.n - 1;
    const auto& man = e["DM.ManNo"];
    const auto& dist = e["Car.Distance"];
    size_t order = 0;
    while (order < e.n && man[order] != 1)
        ++order;
    ASSERT_LT(order, e.n);
    EXPECT_NEAR(dist[order], 20, 0.5);
    /* the rest distance counts from the order's own start, from its first cycle on */
    EXPECT_NEAR(e["Driver.ReCon.StopDist"][order], 30, 0.05);
    EXPECT_NEAR(e["DM.StopDist"][order], 30, 0.05);
    EXPECT_NEAR(e["Driver.ReCon.StopDist"][order + 1], 30, 0.05);
    EXPECT_EQ(e["Driver.ReCon.DriveMode"][last], 2);
    EXPECT_EQ(e["Driver.ReCon.Decel"][last], 3);
    /* at rest 50 m from the start, the remaining distance used up */
    EXPECT_LT(std::fabs(e["Car.vx"][last]), 0.01);
    EXPECT_NEAR(dist[last], 50, 0.5);
    EXPECT_NEAR(e["Driver.ReCon.StopDist"][last], 0, 0.1);
    EXPECT_NEAR(e["DM.StopDist"][last], e["Driver.ReCon.StopDist"][last], 1e-3);
}

/* The driver's stops hold the car: from the moment the car stands (its speed first down to 0)
 * until a later manoeuvre asks for speed, no wheel turns and the brake pedal stays at least at
 * the value that stopped the car (it may rise), beside the parking brake that sets at rest; a
 * run that stops and then drives on drives off. DemoDriver stops at a distance, DemoDrive at
 * once at 3 m/s^2, DemoStop at a distance from 50 km/h; the stop-and-go variant of DemoDriver
 * ends its stop after 12 s and drives on towards 30 km/h.
 * The car's body still moves some millimetres while its wheels stand: the tyres' stand-still
 * states spring back from the braking force and then creep; that belongs to the tyre model. */
TEST_F(DemoDriver, StopsHoldTheCarUntilAskedToDriveOn)
{
    const std::string q = "DStore.Quantities=DM.ManNo DM.Brake DM.Gas DM.BrakePark Car.vx Car.WheelSpd_FL "
                          "Car.WheelSpd_FR Car.WheelSpd_RL Car.WheelSpd_RR";
    struct Case {
        const char* run;
        double tstop;
        std::vector<std::string> kv;
        bool drivesOn;
    };
    const Case cases[] = {
        {"DemoDriver", 15, {}, false},
        {"DemoDrive", 30, {"-kv", "DStore.Format=erg"}, false},
        {"DemoStop", 20, {}, false},
        {"DemoDriver", 30,
         {"-kv", "DrivMan.nDMan=3", "-kv", "DrivMan.1.TimeLimit=12", "-kv", "DrivMan.2.LatDyn=Driver", "-kv",
          "DrivMan.2.LongDyn=Driver 1 0 30"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.run) + (c.drivesOn ? " stop and go" : ""));
        std::vector<std::string> args = {"-noyux", "-kv", q};
        args.insert(args.end(), c.kv.begin(), c.kv.end());
        const kstest::Erg e = kstest::runToErg(root, proj, out, c.run, c.tstop, args);
        ASSERT_GT(e.n, 1000u);
        const auto &t = e["Time"], &man = e["DM.ManNo"], &v = e["Car.vx"], &brake = e["DM.Brake"];
        size_t rest = 0;
        while (rest < e.n && !(man[rest] == 1 && v[rest] <= 0))
            ++rest;
        ASSERT_LT(rest, e.n) << "never at rest";
        size_t end = rest;   /* the hold ends where a later manoeuvre asks for speed */
        while (end < e.n && man[end] == 1)
            ++end;
        ASSERT_GT(t[end - 1] - t[rest], 2.5) << "a short hold";
        EXPECT_GT(brake[rest], 0.005) << "braking as the car comes to rest, at " << t[rest];
        double lowest = brake[rest], turn[4] = {0, 0, 0, 0};
        const char* wheel[4] = {"Car.WheelSpd_FL", "Car.WheelSpd_FR", "Car.WheelSpd_RL", "Car.WheelSpd_RR"};
        /* the tyres' spring-back reverses the body up to 30 ms before a gently braked wheel
         * ends its last roll (under 1e-3 rad): the hold is counted from 0.1 s on */
        const size_t held = e.at(t[rest] + 0.1);
        for (size_t i = rest + 1; i < end; ++i) {
            lowest = std::min(lowest, brake[i]);
            for (int w = 0; w < 4 && i > held; ++w)
                turn[w] += std::fabs(e[wheel[w]][i]) * (t[i] - t[i - 1]);
        }
        /* the stop order's own easing of the holding brake (0.1/s) before the rock-back makes the
         * driver press again is the only fall */
        EXPECT_GT(lowest, brake[rest] - 0.02) << "the foot brake let go at rest";
        for (int w = 0; w < 4; ++w)
            EXPECT_LT(turn[w], 5e-4) << wheel[w] << " turns by " << turn[w] << " rad at rest";
        EXPECT_NEAR(e["DM.BrakePark"][end - 1], 1.0, 1e-3);
        if (!c.drivesOn) {
            EXPECT_EQ(end, e.n);
            continue;
        }
        /* driving on: brake and parking brake released, 30 km/h within 10 s of the order */
        ASSERT_LT(end, e.n);
        const size_t later = e.at(t[end] + 10);
        ASSERT_LT(later, e.n);
        EXPECT_NEAR(v[later], 30 / 3.6, 0.5);
        EXPECT_EQ(brake[later], 0.0);
        EXPECT_EQ(e["DM.BrakePark"][later], 0.0);
        EXPECT_GT(e["DM.Gas"][later], 0.0);
    }
}

TEST_F(DemoDriver, ModelCheckWritesTheCourse)
{
    kstest::runToErg(root, proj, out, "DemoDriver", 0.5, {"-noyux", "-mcbefore"});
    const fs::path dir = modelCheckDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(fs::exists(dir / "Driver_sdcv.erg.info")) << dir;
    const kstest::Erg c = kstest::readErg(dir / "Driver_sdcv.erg");
    /* the course model of DemoRoad has 375 points (the pylon gate at s 20 m adds its own), the
     * last one is not written */
    EXPECT_NEAR((double)c.n, 374, 5);
    /* The course follows the right lane's centre, 1.75 m outside the reference line in the
     * left turn: along the route (Road.s) it runs from 0.1 m to the route's end with points
     * 0.97 m apart through the arc, while the course's own s is longer by the lane's detour. */
    const auto& s = c["SDC.s"];
    const auto& r = c["Road.s"];
    ASSERT_EQ(r.size(), c.n);
    EXPECT_NEAR(s.front(), 0.1, 1e-4);
    EXPECT_NEAR(r.front(), 0.1, 1e-3);
    EXPECT_NEAR(r.back(), 656.5, 0.5);
    EXPECT_NEAR(s.back() - r.back(), 1.75 * M_PI / 2, 0.1);
    double gapArc = 0, side = 0;
    for (size_t i = 1; i < c.n; i++)
        if (r[i] > 200 && r[i] < 357) {
            gapArc = std::max(gapArc, r[i] - r[i - 1]);
        }
    for (double t : c["Road.Side"])
        side = std::max(side, std::fabs(t));
    EXPECT_LE(gapArc, 0.97 + 1e-4);
    EXPECT_LE(side, 0.01);
    const std::string info = kstest::readFile(dir.string() + "/Driver_sdcv.erg.info");
    EXPECT_NE(info.find("Driver.Version"), std::string::npos);
}

/* The rows of a whitespace-separated number table. */
std::vector<std::vector<double>> table(const fs::path& file)
{
    std::vector<std::vector<double>> rows;
    std::ifstream f(file);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::vector<double> r;
        double x;
        while (in >> x)
            r.push_back(x);
        if (!r.empty())
            rows.push_back(r);
    }
    return rows;
}

/* A python3 with numpy for the oracle, "" when there is none. */
std::string oraclePython()
{
    for (const char* p : {"/usr/bin/python3", "python3"})
        if (std::system((std::string(p) + " -c 'import numpy' > /dev/null 2>&1").c_str()) == 0)
            return p;
    return "";
}

TEST_F(DemoDriver, DemoDriveWritesCourseAndSpeedProfile)
{
    const pid_t pid = kstest::spawnProgram(root, out, {"-noyux", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000",
                                                       "-tstop", "1", "DemoDrive"});
    int code = -1;
    ASSERT_EQ(Plat_WaitProcess(pid, 300, &code), 0);
    kstest::reap(pid);
    ASSERT_EQ(code, 0) << kstest::readFile(out);
    const fs::path so = proj / "SimOutput";
    for (const char* ext : {".sdc", ".sdc.gdl", ".sdc.info", ".sdv", ".sdv.gdl", ".sdv.info"})
        EXPECT_TRUE(fs::exists(so / (std::string("DemoDrive") + ext))) << ext;
    EXPECT_EQ(table(so / "DemoDrive.sdc").front().size(), 14u);

    /* s v ax ay k t, one row each metre; cruising at 500 km/h, the flat map 2, -4, 4 m/s^2 */
    const auto sdv = table(so / "DemoDrive.sdv");
    ASSERT_GT(sdv.size(), 600u);
    ASSERT_EQ(sdv.front().size(), 6u);
    double worst = 0;
    for (const auto& r : sdv)
        if (r[0] > 265 && r[0] < 295) {   /* the middle of the arc, 201 to 359 m along the lane */
            ASSERT_GT(std::fabs(r[4]), 0.009) << r[0];
            worst = std::max(worst, std::fabs(r[1] / std::sqrt(4 / std::fabs(r[4])) - 1));
        }
    EXPECT_LT(worst, 0.01);
    EXPECT_NEAR(std::sqrt(4 * 101.75), 20.17, 0.01);   /* the right lane's centre in the arc */
    EXPECT_NEAR(sdv.front()[1], 44.6, 1.0);   /* braking at 4 m/s^2 back from the arc */
    EXPECT_NEAR(sdv.back()[1], 40.0, 1.0);    /* accelerating at 2 m/s^2 after it */

    const std::string py = oraclePython();
    if (py.empty())
        GTEST_SKIP() << "no python3 with numpy for the oracle";
    const fs::path curv = root / "k.txt", grid = root / "grid.txt";
    {
        std::ofstream f(curv);
        const int n = (int)sdv.size();
        for (int i = -6; i <= n + 5; ++i)
            f << i << " " << (i >= 0 && i < n ? sdv[i][4] : 0.0) << "\n";
    }
    const std::string cmd = py + " '" KS_DRIVER_ORACLE "' '" + curv.string() + "' 500 '" + grid.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<double> ov;
    for (const auto& r : table(grid))
        if (r.size() == 3)
            ov.push_back(r[1]);
    ASSERT_EQ(ov.size(), sdv.size());
    double dev = 0;
    for (size_t i = 0; i < ov.size(); ++i)
        dev = std::max(dev, std::fabs(sdv[i][1] / ov[i] - 1));
    EXPECT_LT(dev, 0.02);
}

/* A test series runs many test runs of one project at once: every file a run writes (the driver's
 * course and profile, the results, the log) is its own or written under a name of its own, so
 * eight DemoDrive runs started together all end cleanly with the results of a run alone. */
TEST_F(DemoDriver, EightRunsSideBySideInOneProjectEndLikeOneAlone)
{
    const std::vector<std::string> args = {"-noyux", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000",
                                           "-tstop", "2", "DemoDrive"};
    std::vector<pid_t> pids;
    for (int i = 0; i < 8; ++i)
        pids.push_back(kstest::spawnProgram(root, root / ("run" + std::to_string(i) + ".txt"), args));
    for (int i = 0; i < 8; ++i) {
        int code = -1;
        EXPECT_EQ(Plat_WaitProcess(pids[i], 600, &code), 0);
        kstest::reap(pids[i]);
        EXPECT_EQ(code, 0) << kstest::readFile(root / ("run" + std::to_string(i) + ".txt"));
    }
    std::vector<fs::path> results;
    for (const auto& f : fs::recursive_directory_iterator(proj / "SimOutput")) {
        EXPECT_EQ(f.path().filename().string().find(".tmp"), std::string::npos) << f.path();
        if (f.path().extension() == ".dat")
            results.push_back(f.path());
        if (f.path().extension() == ".log") {
            EXPECT_NE(kstest::readFile(f.path()).find("SIM_END"), std::string::npos) << f.path();
        }
    }
    ASSERT_EQ(results.size(), 8u);

    fs::rename(proj / "SimOutput", root / "side_by_side");
    const pid_t pid = kstest::spawnProgram(root, out, args);
    int code = -1;
    ASSERT_EQ(Plat_WaitProcess(pid, 300, &code), 0);
    kstest::reap(pid);
    ASSERT_EQ(code, 0) << kstest::readFile(out);
    std::string alone;
    for (const auto& f : fs::recursive_directory_iterator(proj / "SimOutput"))
        if (f.path().extension() == ".dat")
            alone = kstest::readFile(f.path());
    ASSERT_FALSE(alone.empty());
    for (const auto& r : results)
        EXPECT_TRUE(kstest::readFile(root / "side_by_side" / fs::relative(r, proj / "SimOutput")) == alone) << r;
}

} // namespace
