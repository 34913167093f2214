#include "maneuver/DrivMan.h"
#include "maneuver/Env.h"
#include "maneuver/VehicleControl.h"

#include "core/SimCore.h"
#include "params/Info.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TestRun {
    TestRun() { SimCore.TestRunInf = InfoCreate(); }
    ~TestRun()
    {
        InfoDestroy(SimCore.TestRunInf);
        SimCore.TestRunInf = nullptr;
    }
};

/* The initial state in SI units; the clutch is pressed up to 15 km/h either way. */
TEST(DrivManReadInit, ConvertsTheTestRunsInitialState)
{
    struct Case {
        const char* velocity;
        double v;
        double clutch;
    } cases[] = {
        {"36", 10.0, 0},
        {"15", 4.166666666666667, 1},
        {"15.01", 15.01 / 3.6, 0},
        {"-20", -20 / 3.6, 0},
        {nullptr, 0, 1},
    };
    for (const Case& c : cases) {
        TestRun tr;
        if (c.velocity)
            InfoSetString(SimCore.TestRunInf, "DrivMan.Init.Velocity", c.velocity);
        InfoSetString(SimCore.TestRunInf, "DrivMan.Init.SteerAng", "90");
        InfoSetString(SimCore.TestRunInf, "DrivMan.Init.GearNo", "2");
        DrivMan.Init.StartS = 99;   /* left from a previous run */
        ASSERT_EQ(DrivMan_ReadInit(), 0);
        SCOPED_TRACE(c.velocity ? c.velocity : "(none)");
        EXPECT_NEAR(DrivMan.Init.Velocity, c.v, 1e-12);
        EXPECT_EQ(DrivMan.Init.Clutch, c.clutch);
        EXPECT_NEAR(DrivMan.Init.SteerAng, M_PI / 2, 1e-7);
        EXPECT_EQ(DrivMan.Init.GearNo, 2);
        EXPECT_EQ(DrivMan.Init.StartS, 0);
    }
}

/* The records the program starts with (the tests before this one may have changed the globals
 * themselves: the templates they start from). */
TEST(EnvTemplate, StartsWithoutRoadAndWithStandardAir)
{
    const tEnv& e = Env_Template;
    EXPECT_EQ(e.Road, nullptr);
    EXPECT_EQ(e.Route.ObjId, -1);
    EXPECT_EQ(e.Link.ObjId, -1);
    EXPECT_EQ(e.AirDensity, 1.205);
    EXPECT_EQ(e.StartTime.SecOfDay, 50400);
    EXPECT_EQ(e.StartTime.YearDay, 1);
    EXPECT_EQ(tVehicleControl{}.Gas, 0);
}

} // namespace
