/* The four-axle equations in the car's cycle: a four-axle vehicle made by the car's New from the
 * default data set with a second front and a second rear axle, run by Car_Calc. */
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/StrVec.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/CarSetup.h"
#include "vehicle/Vehicle.h"
#include "vehicle/generated/VhclEquations.h"
#include "vehicle/tests/carBuild.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

void Car_WriteDefaultDataSet(tInfo* vhcl);

namespace vhcl4axlerun {

/* Every key below from, copied below to ("SuspF." to "SuspF2." and so on). */
void copyKeys(tInfo* inf, const std::string& from, const std::string& to)
{
    char** keys = InfoGetKeyList(inf, from.c_str(), INFO_KEYLIST_ALL);
    for (char** k = keys; k && *k; k++) {
        const std::string dst = to + (*k + from.size());
        if (InfoGetKeyKind(inf, *k) == INFO_KEY_TEXT) {
            const char** lines = nullptr;
            InfoGetText(&lines, inf, *k);
            InfoSetText(inf, dst.c_str(), lines);
            std::free(lines);
        } else {
            const char* v = nullptr;
            InfoGetString(&v, inf, *k);
            InfoSetString(inf, dst.c_str(), v);
        }
    }
    StrVec_Free(keys);
}

class Car4AxleRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        SuspKnC_RegisterAll();
        Tire_RegisterAll();
        Vehicle_Init();
        SimCore.VhclReloaded = 1;
        SimCore.VhclClass = 1;
        SimCore.TestRun.StartNo++;
        SteeringDisabled = 1;
        BodyFrame_Init();
        vhcl = InfoCreate();
        Car_WriteDefaultDataSet(vhcl);
        InfoSetString(vhcl, "VehicleModel", "Vhcl_4Axle");
        for (const char* s : {"SuspF", "SuspR"})
            copyKeys(vhcl, std::string(s) + ".", std::string(s) + "2.");
        /* the second front axle behind the first, the second rear axle behind the first */
        const struct {
            const char *from, *to, *pos;
        } corners[] = {{"fl", "fl2", "1.0 1.0 0.298"}, {"fr", "fr2", "1.0 -1.0 0.298"},
                       {"rl", "rl2", "-0.8 1.0 0.298"}, {"rr", "rr2", "-0.8 -1.0 0.298"}};
        for (const auto& c : corners)
            for (const std::string part : {"WheelCarrier.", "Wheel."}) {
                copyKeys(vhcl, part + c.from + ".", part + c.to + ".");
                InfoSetString(vhcl, (part + c.to + ".pos").c_str(), c.pos);
            }
        testRun = InfoCreate();
        InfoSetString(testRun, "~SimCore.DummyTestRun", "1");
        SimCore.TestRunInf = testRun;
        ASSERT_EQ(road.build(true), 0);
        Env = Env_Template;
        Env.Road = road.road.get();
        Env.Route.ObjId = road.route;
        LogCatcher log;
        ASSERT_EQ(Car_New(vhcl), 0) << log.text();
        ASSERT_EQ(Vehicle_nAxle, 2);
        ASSERT_EQ(Vhcl_MV_Dyn_Calc, &Vhcl_Car4Axle_MV_Dyn_Calc);
        /* the internal run's dummy tires leave the carriers almost without mass: the data
         * set's carrier and wheel instead, and the car ahead on the road */
        for (int k = 0; k < CAR_NWHEELS; k++) {
            tMassBody& c = car.Corner[k]->carrier;
            c.mass = 40.0;
            c.weight = -9.806 * c.mass;
            c.I[0][0] = c.I[2][2] = 0.7;
            c.I[1][1] = 1.3;
        }
        car.Fr1.t_0[0] = 10.0;
        Car.SimPhase = SP_Sim;
        SimCore.State = SCState_Simulate;
        SimCore.Time = 0.0;
    }
    void TearDown() override
    {
        Car_Delete();
        InfoDestroy(vhcl);
        SimCore.TestRunInf = nullptr;
        InfoDestroy(testRun);
        Env = Env_Template;
        road = cartest::HelperRoad{};
        BodyFrame_Cleanup();
        SimCore.VhclReloaded = 0;
        SimCore.State = SCState_Idle;
        Vehicle_Init();
        Vehicle_nAxle = 0;
        VehicleModelId = 0;
        Car_SelectEquations();
        Model_Cleanup();
    }
    static void run(int n)
    {
        for (int i = 0; i < n; i++) {
            SimCore.CycleNo++;
            Car_Calc(0.001);
            SimCore.Time += 0.001;
        }
    }
    tInfo* vhcl = nullptr;
    tInfo* testRun = nullptr;
    cartest::HelperRoad road;
};

TEST_F(Car4AxleRun, ACabLoadOfTheRunEntersTheNextCycleAndLeavesWithItsMass)
{
    run(1);
    const double m0 = car.A[0][0];
    Car.Load[2].MountFrame = 2;   /* on the cab */
    Car.Load[2].mass = 120.0;
    Car.Load[2].t[2] = 1.5;
    run(1);
    EXPECT_NEAR(car.A[0][0], m0 + 120.0, 1e-9 * m0);
    EXPECT_NEAR(car.A[14][14], 120.0, 1e-6);
    Car.Load[2].mass = 0.0;
    run(1);
    EXPECT_NEAR(car.A[0][0], m0, 1e-9 * m0);
    EXPECT_NEAR(car.A[14][14], 1e-9, 1e-15);   /* the cab's placeholder again */
}

/* The solution tests no pivot: a wheel carrier without mass or inertia leaves A singular, and the
 * car's state check reports the state that follows, once. */
TEST_F(Car4AxleRun, ASingularSystemIsReportedByTheStateCheck)
{
    run(2);
    LogCatcher log;
    const int nErr = Log_nError;
    tMassBody& c = car.Corner[7]->carrier;
    c.mass = c.weight = 0.0;
    std::memset(c.I, 0, sizeof c.I);
    run(3);
    EXPECT_FALSE(std::isfinite(car.Corner[7]->q[2]));
    EXPECT_TRUE(log.has("Vehicle state not finite at t=0.00")) << log.text();
    EXPECT_EQ(Log_nError - nErr, 1) << log.text();
}

} // namespace vhcl4axlerun
