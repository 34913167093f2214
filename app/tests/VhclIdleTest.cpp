// The end of a test run whose car is still moving: the body is ramped down and the wheels follow
// it, so the run comes to rest without running into the time limit.
#include "app/App.h"
#include "app/tests/ProgramTestSupport.h"
#include "core/Log.h"
#include "core/SimCore.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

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
    /* 10 m/s at the default ramp of 4 m/s^2: 2.5 s, far below the time limit */
    int cycles = 0;
    ASSERT_TRUE(kstest::runUntil([&cycles] {
        cycles++;
        return SimCore.State != SCState_EndIdleGet;
    }));
    EXPECT_LT(cycles * SimCore.DeltaT, 3.0);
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

} // namespace
