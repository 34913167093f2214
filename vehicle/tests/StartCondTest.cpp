#include "vehicle/tests/carBuild.h"

#include "maneuver/DrivMan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cartest::CarBuild;

class StartCond : public ::testing::Test {
protected:
    CarBuild cb;
    void SetUp() override
    {
        ASSERT_EQ(cb.make(), 0);
        DrivMan.Init = tDrivManInit{};
        DrivMan.Init.Velocity = 10.0;
        Vehicle.WhlRadius = 0.31;
    }
    void TearDown() override { DrivMan.Init = tDrivManInit{}; }
};

/* The car goes to the route's start point heading along the route, body and wheels at the
 * start speed, and keeps both while it runs on (the stand-in tires give no drag). */
TEST_F(StartCond, StartsOnTheRouteAtTheManoeuvreSpeed)
{
    const double z0 = car.Fr1.t_0[2];
    Env.StartPos.s = 100;
    ASSERT_EQ(Car_StartCond(), 0);
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_Sim);
    /* the route follows the right lane, whose centre lies at y -1.75 */
    EXPECT_NEAR(car.Fr1.t_0[0], 100, 1e-9);
    EXPECT_NEAR(car.Fr1.t_0[1], -1.75, 1e-9);
    EXPECT_NEAR(car.Fr1.t_0[2], z0, 1e-9);
    EXPECT_NEAR(car.Fr1.v_0[0], 10, 1e-12);
    EXPECT_EQ(Car.Fr1.t[0], car.Fr1.t_0[0]);
    const double w = 10 / 0.31;
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(Vehicle.WhlRotvStart[i], w, 1e-9) << i;
        EXPECT_NEAR(Vehicle.Wheel[i]->rotv, w, 1e-9) << i;
        EXPECT_NEAR(car.Tire[i]->Rim_rotv, w, 1e-9) << i;
    }

    cb.run(2000);
    EXPECT_EQ(cb.lastRv, 0);
    EXPECT_NEAR(Car.Fr1.v[0], 10, 0.01);
    EXPECT_LT(std::fabs(Car.Fr1.v[2]), 1e-3);
    EXPECT_NEAR(car.Fr1.t_0[0], 120, 0.02);
    EXPECT_NEAR(Vehicle.Wheel[0]->rotv, w, 1e-9);
}

/* A second test run that keeps the car starts where the first one did, not where it ended. */
TEST_F(StartCond, KeptCarStartsAgainFromItsSetUpPose)
{
    const double z0 = car.Fr1.t_0[2];
    Env.StartPos.s = 100;
    ASSERT_EQ(Car_StartCond(), 0);
    cb.run(500);
    ASSERT_GT(car.Fr1.t_0[0], 104);
    ASSERT_EQ(Car_StartCond(), 0);
    EXPECT_NEAR(car.Fr1.t_0[0], 100, 1e-9);
    EXPECT_NEAR(car.Fr1.t_0[1], -1.75, 1e-9);
    EXPECT_NEAR(car.Fr1.t_0[2], z0, 1e-9);
    EXPECT_NEAR(car.Fr1.r_zyx[2], 0, 1e-9);
}

/* A start yaw turns the car and its velocity; a set wheel slot keeps its speed. */
TEST_F(StartCond, YawAndPresetWheelSpeed)
{
    Env.StartPos.s = 50;
    Env.StartPos.Yaw = M_PI / 2;
    Vehicle.WhlRotvStart[1] = 5.0;
    ASSERT_EQ(Car_StartCond(), 0);
    EXPECT_NEAR(car.Fr1.r_zyx[2], M_PI / 2, 1e-9);
    EXPECT_NEAR(car.Fr1.v_0[0], 0, 1e-9);
    EXPECT_NEAR(car.Fr1.v_0[1], 10, 1e-9);
    EXPECT_NEAR(car.Fr1.Tr2Fr0[3], 1, 1e-9);   /* the car's x axis along global y */
    EXPECT_EQ(Vehicle.Wheel[1]->rotv, 5.0);
    EXPECT_NEAR(Vehicle.Wheel[0]->rotv, 10 / 0.31, 1e-9);
}

TEST_F(StartCond, NoStartPointOnTheRouteFails)
{
    Env.StartPos.s = 2000;
    Log_Reset();
    EXPECT_EQ(Car_StartCond(), -1);
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_End);
    EXPECT_GT(Log_nError, 0);
    Log_Reset();
}

/* Without an ego route the car starts where it stands, along its own x axis. */
TEST_F(StartCond, WithoutRouteWhereItStands)
{
    Env.Route.ObjId = -1;
    ASSERT_EQ(Car_StartCond(), 0);
    EXPECT_EQ(car.Fr1.t_0[0], 0.0);
    EXPECT_NEAR(car.Fr1.v_0[0], 10, 1e-12);
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_Sim);
}

} // namespace
