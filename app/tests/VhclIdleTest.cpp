// The end of a test run whose car is still moving: the body is ramped down, the wheels follow
// it and a turned steering wheel is turned back, so the run comes to rest without running into
// the time limit.
#include "app/App.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "core/simCoreInt.h"
#include "records/VehicleControlRecord.h"
#include "vehicle/Car.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

/* The default rates of bringing a vehicle to rest: body 4 m/s^2, rotation 20 deg/s^2, and the
 * vehicle operator's steering wheel 30 deg/s after its wait of 0.5 s before each change of the
 * operation state (Drive to PowerOff, PowerOff to Absent). The powertrain's operation state
 * machine takes 0.3 s from Drive to PowerOff once the key is off with the car standing. */
constexpr double Deg = 0.017453292;
constexpr double BodyDecel = 4.0, RotDecel = 20 * Deg, SteerRate = 30 * Deg, OperatorWait = 0.5;
constexpr double DriveToOff = 0.3;

TEST(VhclIdle, AMovingCarAndItsWheelsComeToRestAtTheEnd)
{
    kstest::fs::path root, proj, out;
    kstest::copyDemo("ks_vhclidle_", root, proj, out);
    {
        std::ofstream f(proj / "Data/TestRun/DemoRun", std::ios::app);
        f << "DrivMan.Init.Velocity = 36\n";
    }
    int code = -1;
    /* not faster: the start thread's time limit counts simulated time */
    ASSERT_EQ(kstest::startInProcess({"kestrion", "-noyux", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=10",
                                      "-kv", "SimParam.TAccelIdle=1000", "-tstop", "0.2"},
                                     &code),
              0);
    const int warn0 = Log_nWarn;
    ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", "DemoRun", nullptr, nullptr), 0);
    ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_EndIdleGet; }));
    EXPECT_NEAR(Vehicle.v, 10.0, 0.05);
    /* 10 m/s at the default ramp of 4 m/s^2: 2.5 s; then the key goes off, the powertrain
     * reaches PowerOff and the operator waits before Absent. Far below the time limit. */
    int cycles = 0;
    ASSERT_TRUE(kstest::runUntil([&cycles] {
        cycles++;
        return SimCore.State != SCState_EndIdleGet;
    }));
    const double need = 10.0 / BodyDecel + DriveToOff + OperatorWait;
    EXPECT_GT(cycles * SimCore.DeltaT, need - 0.05);
    EXPECT_LT(cycles * SimCore.DeltaT, need + 0.05);
    EXPECT_EQ(Log_nWarn, warn0);
    ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Idle; }));
    for (int i = 0; i < Vehicle.nWheels; i++)
        EXPECT_EQ(Vehicle.Wheel[i]->rotv, 0.0) << i;

    SimCore_RequestShutdown();
    kstest::runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);
    std::error_code ec;
    kstest::fs::remove_all(root, ec);
}

/* A copy of SteadyTurn started at another speed: the steering wheel is turned to 8.25 deg within
 * 0.5 s and held to the end of the run. */
void writeHeldSteerRun(const kstest::fs::path& proj, const std::string& name, double kmh)
{
    std::string text = kstest::readFile(proj / "Data/TestRun/SteadyTurn");
    text = std::regex_replace(text, std::regex("DrivMan\\.Init\\.Velocity = [^\n]*"),
                              "DrivMan.Init.Velocity = " + std::to_string(kmh));
    std::ofstream(proj / "Data/TestRun" / name) << text;
}

TEST(VhclIdle, AHeldSteeringWheelIsTurnedBackAndTheCarComesToRest)
{
    kstest::fs::path root, proj, out;
    kstest::copyDemo("ks_vhclidle_", root, proj, out);
    /* at 36 km/h the body's ramp takes longest, from a start at rest the steering wheel's */
    const struct {
        const char* name;
        double kmh;
        bool steerLongest;
    } cases[] = {{"HeldSteer36", 36, false}, {"HeldSteer0", 0, true}};
    for (const auto& c : cases)
        writeHeldSteerRun(proj, c.name, c.kmh);
    int code = -1;
    ASSERT_EQ(kstest::startInProcess({"kestrion", "-noyux", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=10",
                                      "-kv", "SimParam.TAccelIdle=0.1", "-tstop", "0.8"},
                                     &code),
              0);
    const double dt = SimCore.DeltaT;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int warn0 = Log_nWarn;
        ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", c.name, nullptr, nullptr), 0);
        ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_EndIdleGet; }));
        const double steer0 = Vehicle.Steer.Ang;
        double v0 = 0, rot0 = 0;
        for (int k = 0; k < 3; k++) {
            v0 = std::max(v0, std::fabs(car.Fr1.v_1[k]));
            rot0 = std::max({rot0, std::fabs(car.Fr1.omega_1[k]), std::fabs(car.Fr1.rv_zyx[k])});
        }
        EXPECT_NEAR(steer0, 8.25 * Deg, 1e-9);
        /* the operator waits, then every step turns the wheel back by its rate, the last one onto
         * the centre */
        int cycles = 0, held = 0;
        double prev = steer0, worst = 0;
        ASSERT_TRUE(kstest::runUntil([&] {
            const double a = Vehicle.Steer.Ang;
            if (cycles > 0) {
                if (a != 0 && a != prev)
                    worst = std::max(worst, std::fabs(prev - a - SteerRate * dt));
                if (a == prev && a != 0)
                    held++;
                EXPECT_LE(a, prev);
            }
            prev = a;
            if (SimCore.State != SCState_EndIdleGet)
                return true;
            cycles++;
            return false;
        }));
        EXPECT_LT(worst, 1e-9);
        EXPECT_EQ(prev, 0.0);
        EXPECT_NEAR(held * dt, OperatorWait, 2 * dt);
        /* as long as the slowest of the three ramps (the operator's steering after its wait),
         * then the powertrain's way to PowerOff and the operator's wait before the key goes from
         * PowerOff to Absent */
        const double tSteer = OperatorWait + std::floor(steer0 / (SteerRate * dt) - 0.1) * dt;
        const double need = std::max({v0 / BodyDecel, rot0 / RotDecel, tSteer});
        EXPECT_EQ(need == tSteer, c.steerLongest) << v0 << " m/s, " << rot0 << " rad/s";
        /* (a few cycles pass between the operator's phases) */
        EXPECT_GE(cycles * dt, need + DriveToOff + OperatorWait - 3 * dt);
        EXPECT_LE(cycles * dt, need + DriveToOff + OperatorWait + 5 * dt);
        EXPECT_EQ(Log_nWarn, warn0);
        ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Idle; }));
        EXPECT_EQ(Vehicle.Steer.Ang, 0.0);
        for (int i = 0; i < Vehicle.nWheels; i++)
            EXPECT_EQ(Vehicle.Wheel[i]->rotv, 0.0) << i;
    }
    SimCore_RequestShutdown();
    kstest::runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);
    std::error_code ec;
    kstest::fs::remove_all(root, ec);
}

/* Every test run of the example project, braking, turning or rolling on at the end: each ends
 * cleanly, and its end, the vehicle brought to rest included, takes well under the idle limit.
 * The truck runs' open any-wheel-drive powertrain has no drive line model and says so once per
 * vehicle load: that warning, and no other, is theirs. */
constexpr const char* TruckRuns = "DemoRunTruck";
constexpr const char* TruckWarning = "No selected DriveLineXWD model";

/* The runs in six groups, each its own program in sorted order (every sixth name), so that
 * the groups run side by side. */
constexpr int RunGroups = 6;

class VhclIdleEveryRun : public ::testing::TestWithParam<int> {};

TEST_P(VhclIdleEveryRun, EndsAtOnce)
{
    kstest::fs::path root, proj, out;
    kstest::copyDemo("ks_vhclidle_", root, proj, out);
    std::vector<std::string> runs;
    for (const auto& f : kstest::fs::directory_iterator(proj / "Data/TestRun"))
        if (f.is_regular_file())
            runs.push_back(f.path().filename().string());
    /* DemoUSonic needs a render process for its sensors (it fails its start without one): the
     * ultrasonic demo test runs it against the stand-in process */
    runs.erase(std::remove(runs.begin(), runs.end(), "DemoUSonic"), runs.end());
    /* likewise the raw-signal radar and lidar demos (their own demo tests) */
    runs.erase(std::remove(runs.begin(), runs.end(), "DemoRadarRSI"), runs.end());
    runs.erase(std::remove(runs.begin(), runs.end(), "DemoLidarRSI"), runs.end());
    /* the learning demo stopped at 2 s warns that its learning did not finish: its own demo test
     * runs it to the learning's end */
    runs.erase(std::remove(runs.begin(), runs.end(), "DemoLearn"), runs.end());
    std::sort(runs.begin(), runs.end());
    ASSERT_GE(runs.size(), 7u * RunGroups);
    std::vector<std::string> mine;
    for (size_t i = GetParam(); i < runs.size(); i += RunGroups)
        mine.push_back(runs[i]);
    runs.swap(mine);
    int code = -1;
    /* the default idle limit of the project's simulation parameters */
    ASSERT_EQ(kstest::startInProcess({"kestrion", "-noyux", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000",
                                      "-kv", "SimParam.TAccelIdle=0.1", "-tstop", "2"},
                                     &code),
              0);
    for (const std::string& name : runs) {
        SCOPED_TRACE(name);
        const int warn0 = Log_nWarn, err0 = Log_nError;
        ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", name.c_str(), nullptr, nullptr), 0);
        ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_End; }));
        ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Idle; }));
        /* bringing the car to rest ends in simulated seconds, far below the idle time limit */
        EXPECT_LT(scPriv.IdleCycles * SimCore.DeltaT, 10.0);
        EXPECT_LE(Log_nWarn - warn0, name.rfind(TruckRuns, 0) == 0 ? 1 : 0);
        EXPECT_EQ(Log_nError, err0);
    }
    SimCore_RequestShutdown();
    kstest::runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);
    const std::string log = kstest::firstLog(proj);
    for (const std::string& name : runs)
        EXPECT_NE(log.find("SIM_END\t\tTest run '" + name + "' finished"), std::string::npos) << name;
    for (size_t at = log.find("WARNING"); at != std::string::npos;
         at = log.find("WARNING", at + 1)) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_NE(line.find(TruckWarning), std::string::npos) << line;
    }
    std::error_code ec;
    kstest::fs::remove_all(root, ec);
}

INSTANTIATE_TEST_SUITE_P(VhclIdle, VhclIdleEveryRun, ::testing::Range(0, RunGroups));

} // namespace
