/* The car's set-up: model kind and axle count, the tire keys with their fallbacks, the slot car,
 * what New leaves for Delete, and the powertrain's bodies. */
#include "carBuild.h"
#include "vehicleTestUtil.h"

#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "vehicle/CarSetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

// Fills an info with a complete car data set; the fixture starts each test from it, and a test
// then overrides single keys.
void Car_WriteDefaultDataSet(tInfo* vhcl);

namespace {

int userACalls = 0;
void userA(tCarUserStateA*)
{
    userACalls++;
}

// Gives each test a default car data set, an empty test run and a built road with a route. Car_New
// is left to the tests, because they first change keys or globals that it reads. The state lives
// in globals such as car, Vehicle, Env and SimCore, so TearDown has to put back what SetUp and the
// test changed.
class CarSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        SuspKnC_RegisterAll();
        Tire_RegisterAll();
        Vehicle_Init();
        SimCore.VhclReloaded = 1;
        SimCore.VhclClass = 1;
        SimCore.Reco.Active = 0;
        SteeringDisabled = 1;
        BodyFrame_Init();
        // The process id keeps test processes running at the same time out of each other's tire
        // files.
        dir = std::filesystem::temp_directory_path() / ("carsetup_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "Tire");
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir.c_str());
        vhcl = InfoCreate();
        // The defaults go in first, so that keys set here and in the tests replace them.
        Car_WriteDefaultDataSet(vhcl);
        InfoSetString(vhcl, "Steering.Kind", "GenAngle 1");
        testRun = InfoCreate();
        SimCore.TestRunInf = testRun;
        // A failure here skips the test body, but TearDown still runs.
        ASSERT_EQ(road.build(true), 0);
        Env = Env_Template;
        // Env only borrows the road; the fixture's road member owns it.
        Env.Road = road.road.get();
        Env.Route.ObjId = road.route;
    }
    void TearDown() override
    {
        // The car goes first, while the infos and the road it was built from still exist. A test
        // may already have called Car_Delete, so this can be a repeated call.
        Car_Delete();
        Car_SetUserFuncA(nullptr);
        InfoDestroy(vhcl);
        SimCore.TestRunInf = nullptr;
        InfoDestroy(testRun);
        // Env is reset before the road is replaced, so that Env.Road does not point to a freed
        // road.
        Env = Env_Template;
        road = cartest::HelperRoad{};
        BodyFrame_Cleanup();
        std::filesystem::remove_all(dir);
        SimCore.Dir.Data[0] = '\0';
        SimCore.VhclReloaded = 0;
        Vehicle_Init();
        Vehicle_nAxle = 0;
        VehicleModelId = 0;
        Model_Cleanup();
    }
    /* A dummy tire file in the data directory's "Tire" folder with its radius. */
    void tireFile(const char* name, double radius)
    {
        tInfo* t = InfoCreate();
        Tire_WriteDummyDataSet(t);
        // Set after the dummy data, so that this radius is the one written.
        InfoSetDouble(t, "NomRadius", radius);
        InfoWrite(t, (dir / "Tire" / name).c_str());
        InfoDestroy(t);
    }
    static std::string tireFileOf(int i, int twin = 0)
    {
        // Twin tires are stored behind the CAR_NWHEELS main ones and start with wheel 2, since
        // wheels 0 and 1 have none: the twin of wheel 4 is at CAR_NWHEELS + 2. With twin set, i
        // must be at least 2.
        const tTire& t = car.TireObj[twin ? CAR_NWHEELS + i - 2 : i];
        return t.tireFile ? std::filesystem::path(InfoGetFileName(t.tireFile)).filename().string() : "";
    }
    std::filesystem::path dir;
    tInfo* vhcl = nullptr;
    tInfo* testRun = nullptr;
    cartest::HelperRoad road;
};

TEST_F(CarSetupTest, InternalRunNeedsNoTireAndTakesTheUserHooks)
{
    InfoSetString(testRun, "~SimCore.DummyTestRun", "1");
    Car_SetUserFuncA(userA);
    // Values that do not fit a two-axle car, so that the 0 and 4 expected below must come from
    // Car_New.
    Vehicle_nAxle = 2;
    Vehicle.nWheels = 8;
    LogCatcher log;
    ASSERT_EQ(Car_New(vhcl), 0) << log.text();
    EXPECT_FALSE(log.has("No key 'Tire."));
    EXPECT_EQ(Vehicle_nAxle, 0);   /* no "VehicleModel": two axles */
    EXPECT_EQ(Vehicle.nWheels, 4);
    EXPECT_EQ(VehicleModelId, 0);
    EXPECT_EQ(car.UserFuncA, &userA);
    EXPECT_EQ(car.UserFuncB, nullptr);
    EXPECT_EQ(Car.SimPhase, static_cast<uint32_t>(SP_Init));
    for (int i = 0; i < 4; i++)
        EXPECT_NE(car.TireObj[i].instance, nullptr) << i;
    /* the wiring the cycle relies on */
    EXPECT_EQ(car.Corner[6], &car.AxleF2.Main);
    // Wheel 5 has its twin at 5 - 2 = 3 behind the main tires; front wheel 1 has no twin.
    EXPECT_EQ(car.TireTwin[5], &car.TireObj[CAR_NWHEELS + 3].IF);
    EXPECT_EQ(car.TireTwin[1], nullptr);
    EXPECT_EQ(car.JackTab[3], &car.Jack[3]);
    /* no "SlotCar.Pos_x": the front axle's x */
    EXPECT_DOUBLE_EQ(car.SlotCar.Pos_x, 1.9);
    /* the configuration summary of the default car */
    EXPECT_NEAR(Vehicle.WheelBaseCfg, 1.8, 1e-12);
    EXPECT_NEAR(Vehicle.TrackCfg, 2.0, 1e-12);
    EXPECT_NEAR(Vehicle.BodyMassCopy, car.GenBdy1.mass, 1e-12);
    // Checked on its own because the equality below would also hold with both radii zero.
    EXPECT_GT(Vehicle.WhlRadius, 0.0);
    EXPECT_EQ(Vehicle.WhlRadius, static_cast<tTireCommon*>(car.TireObj[0].instance)->NomRadius);
}

TEST_F(CarSetupTest, UnknownModelKindKeepsModelAndAxles)
{
    InfoSetString(testRun, "~SimCore.DummyTestRun", "1");
    InfoSetString(vhcl, "VehicleModel.Kind", "Truck");
    InfoSetString(vhcl, "VehicleModel", "Vhcl_3Axle");
    InfoSetString(vhcl, "SlotCar.Pos_x", "2.5");
    /* "VehicleModel" would give three axles: it is not read */
    VehicleModelId = 0;
    // Known start values: reading "VehicleModel" would change the wheel count from 4.
    Vehicle_nAxle = 0;
    Vehicle.nWheels = 4;
    LogCatcher log;
    EXPECT_EQ(Car_New(vhcl), -1) << log.text();
    EXPECT_TRUE(log.has("Vehicle: Unknown vehicle model kind 'Truck', key 'VehicleModel.Kind'"));
    EXPECT_EQ(VehicleModelId, 0);
    EXPECT_EQ(Vehicle_nAxle, 0);
    EXPECT_EQ(Vehicle.nWheels, 4);
    // The key is taken over although the kind is unknown, so a result of -1 does not mean an
    // untouched car.
    EXPECT_DOUBLE_EQ(car.SlotCar.Pos_x, 2.5);
}

TEST_F(CarSetupTest, WrongFileIdentGoesOnAndEndsWithMinus3)
{
    InfoSetString(testRun, "~SimCore.DummyTestRun", "1");
    InfoSetString(vhcl, "FileIdent", "Kestrion-Car 8");
    LogCatcher log;
    EXPECT_EQ(Car_New(vhcl), -3);
    /* the set-up went on: tires made */
    EXPECT_NE(car.TireObj[3].instance, nullptr);
}

TEST_F(CarSetupTest, RearAndFrontAxlesFallBackToTheFirstTwo)
{
    for (int i = 0; i < 4; i++) {
        const std::string name = "T" + std::to_string(i);
        tireFile(name.c_str(), 0.30 + 0.01 * i);
        // Tires 0 and 1 are named in the test run, 2 and 3 in the vehicle, so both sources are
        // covered. Wheels 4 to 7 get no key of their own.
        InfoSetString(i < 2 ? testRun : vhcl, ("Tire." + std::to_string(i)).c_str(), name.c_str());
    }
    InfoSetString(vhcl, "VehicleModel", "Vhcl_4Axle");
    InfoSetString(vhcl, "AxleR2.TwinTiresOn", "1");
    LogCatcher log;
    EXPECT_NE(Car_New(vhcl), -2);
    EXPECT_EQ(Vehicle.nWheels, 8);
    // Wheels 4 and 5, the second rear axle, take the tires of 2 and 3; wheels 6 and 7, the second
    // front axle, take those of 0 and 1.
    const char* want[8] = {"T0", "T1", "T2", "T3", "T2", "T3", "T0", "T1"};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(tireFileOf(i), want[i]) << "wheel " << i;
    EXPECT_EQ(tireFileOf(4, 1), "T2");   /* the twin of a second rear wheel */
    EXPECT_EQ(tireFileOf(2, 1), "");     /* no twins on the first rear axle */
    EXPECT_FALSE(log.has("No key"));
}

TEST_F(CarSetupTest, MissingTireNamesTheLastKeyTried)
{
    tireFile("T", 0.31);
    // Three axles need wheels 0 to 5, so keys 3 and 5 are the ones left out.
    for (int i : {0, 1, 2, 4})
        InfoSetString(vhcl, ("Tire." + std::to_string(i)).c_str(), "T");
    InfoSetString(vhcl, "VehicleModel", "Vhcl_3Axle");
    LogCatcher log;
    EXPECT_EQ(Car_New(vhcl), -2);
    /* wheel 3 and wheel 5 (after "Tire.5") both end at "Tire.3" */
    const std::string& t = LogCatcher::text();
    const std::string msg = "No key 'Tire.3' or empty entry";
    const size_t first = t.find(msg);
    ASSERT_NE(first, std::string::npos);
    // The search starts one character after the first hit, so it needs a second message: one for
    // each of the two wheels.
    EXPECT_NE(t.find(msg, first + 1), std::string::npos);
    EXPECT_FALSE(log.has("'Tire.5'"));
    /* the missing tire holds the dummy data set; Delete frees it (ASan) */
    ASSERT_NE(car.TireObj[3].tireFile, nullptr);
    EXPECT_EQ(car.TireObj[3].instance, nullptr);
    Car_Delete();
    Car_Delete();   /* nothing left to free */
}

TEST_F(CarSetupTest, PowerTrainBodiesOnTheBodyParts)
{
    Car_Reset();
    tMassBody b[5] = {};
    for (int k = 0; k < 5; k++) {
        // Masses of 10 to 50 make each sum below show which bodies went to which part.
        b[k].mass = 10.0 * (k + 1);
        b[k].pos[0] = 1.0;
    }
    EXPECT_EQ(Car_AddPTBodies(&b[0], &b[1], &b[2], &b[3], &b[4]), 0);
    /* nothing mounted: engine and cab on A, platform on B */
    EXPECT_DOUBLE_EQ(car.PartA.TrimLoads.mass, 10 + 30 + 40);
    EXPECT_DOUBLE_EQ(car.PartB.TrimLoads.mass, 20 + 50);
    // After the reset the parts carry no other mass, so the part's mass equals its trim load.
    EXPECT_DOUBLE_EQ(car.PartA.Mass.mass, 80);
    EXPECT_DOUBLE_EQ(car.PartB.Mass.mass, 70);

    car.Mount[MOUNT_ENG].Active = 1;
    car.Mount[MOUNT_ENG].JointPos[0] = 0.25;
    EXPECT_EQ(Car_AddPTBodies(&b[0], &b[1], &b[2], &b[3], &b[4]), 0);
    EXPECT_DOUBLE_EQ(car.Mount[MOUNT_ENG].Body.mass, 30);
    EXPECT_DOUBLE_EQ(car.Mount[MOUNT_ENG].RelBody.pos[0], 0.75);   /* relative to the joint */
    // The trim load adds up over calls: 80 from the first, then 10 and 40. The 30 now sits on the
    // engine mount instead.
    EXPECT_DOUBLE_EQ(car.PartA.TrimLoads.mass, 80 + 10 + 40);
    EXPECT_DOUBLE_EQ(Vehicle.BodyMassCopy, car.GenBdy1.mass);

    // One entry per wheel; null means no body for that wheel, and only wheel 2 gets one.
    const tMassBody* per[CAR_NWHEELS] = {};
    tMassBody w{};
    w.mass = 5;
    w.pos[0] = 99;   /* taken from the carrier */
    per[2] = &w;
    car.Corner[2]->carrier.pos[0] = 0.1;
    EXPECT_EQ(Car_AddPTBodies2(per), 0);
    EXPECT_DOUBLE_EQ(car.Corner[2]->trimLoad.mass, 5);
    EXPECT_DOUBLE_EQ(car.Corner[2]->trimLoad.pos[0], 0.1);
    EXPECT_DOUBLE_EQ(car.Corner[2]->carrier.mass, 5);
}

} // namespace
