/* Inertial and slip-angle sensors: calculation classes, growing the arrays, the file order with
 * trailers, the slip angle's threshold, the state rule of the name lookup and a failed mount
 * that still counts. */
#include "sensors/InertialSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "vehicle/BodyFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Writes sensor parameters into a vehicle or trailer set, runs the start function of the inertial
// or slip-angle sensors and compares the global sensor arrays with fixed numbers. The fixture
// builds log, quantity dictionary, vehicle set, frame registry and sensor modules before a test
// and takes them down after it, because they are global and outlive the test. This one frame
// stands for the vehicle body; it is registered by address, so a test can change its velocities
// later and the next calculation uses them.
tBodyFrame inertFr1;

class InertialSensorTest : public ::testing::Test {
protected:
    tInfo* vhcl = nullptr;
    tInfo* trl = nullptr;
    void SetUp() override
    {
        Log_Reset();
        DDict_Init();
        SimCore.VehicleInf = vhcl = InfoCreate();
        ASSERT_EQ(BodyFrame_Init(), 0);
        // Clears velocities that an earlier test left in the shared frame.
        inertFr1 = tBodyFrame{};
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr1A", &inertFr1), nullptr);
        // Indices 0, 4 and 8 are the diagonal of the 3x3 matrix, so body and global axes coincide.
        inertFr1.Tr2Fr0[0] = inertFr1.Tr2Fr0[4] = inertFr1.Tr2Fr0[8] = 1;
        ASSERT_EQ(InertialSensor_Init(), 0);
        ASSERT_EQ(SAngleSensor_Init(), 0);
        SimCore.State = SCState_Idle;
    }
    void TearDown() override
    {
        // The slip-angle test ends in the simulate state, so the state goes back to idle before
        // the cleanups run.
        SimCore.State = SCState_Idle;
        InertialSensor_Cleanup();
        SAngleSensor_Cleanup();
        BodyFrame_Cleanup();
        InfoDestroy(vhcl);
        InfoDestroy(trl);
        SimCore.VehicleInf = SimCore.TrailerInf[0] = nullptr;
        SimCore.nTrailer = 0;
        DDict_Cleanup();
    }
    static void set(tInfo* inf, const std::string& k, const std::string& v) { InfoSetString(inf, k.c_str(), v.c_str()); }
    // Writes name and position but not the count N, which the test has to set itself. Kind SAngle
    // with i = 0 gives the key Sensor.SAngle.0.name.
    static void sensor(tInfo* inf, const char* kind, int i, const std::string& name)
    {
        const std::string p = std::string("Sensor.") + kind + "." + std::to_string(i);
        set(inf, p + ".name", name);
        set(inf, p + ".pos", "1 0 0.7");
    }
};

TEST_F(InertialSensorTest, CalcClassGivesTheFlags)
{
    // Local adds 2 to the 1 of Global and NoG adds 256: 1 + 2 + 256 = 259. Case matters, and text
    // that matches nothing gives 3, so "global" ends at 3 and not at 1.
    const struct { const char* cls; int flags; } rows[] = {
        {"Global", 1}, {"Global+Local", 3}, {"Global+LocalNoG", 259}, {"global", 3}, {"other", 3}};
    set(vhcl, "Sensor.Inertial.N", std::to_string(std::size(rows)));
    for (int i = 0; i < static_cast<int>(std::size(rows)); i++) {
        sensor(vhcl, "Inertial", i, "I" + std::to_string(i));
        set(vhcl, "Sensor.Inertial." + std::to_string(i) + ".CalcClass", rows[i].cls);
    }
    ASSERT_EQ(InertialSensor_New(), 0);
    ASSERT_EQ(InertialSensorCount, static_cast<int>(std::size(rows)));
    for (int i = 0; i < InertialSensorCount; i++)
        EXPECT_EQ(InertialSensor[i].CalcFlags, rows[i].flags) << rows[i].cls;
    EXPECT_NE(DDictFind("Sensor.Inertial.I1.Acc_B.x"), nullptr);
    EXPECT_EQ(DDictFind("Sensor.Inertial.I0.Acc_B.x"), nullptr);   /* global only */
    EXPECT_EQ(InertialSensor_FindByName("I3"), 3);
    EXPECT_EQ(InertialSensor_FindByName("I9"), -1);
    EXPECT_EQ(InertialSensor_GetByIdx(5), nullptr);
}

TEST_F(InertialSensorTest, SixSensorsMakeTheCapacityTenAndTrailerSensorsFollow)
{
    EXPECT_EQ(InertialSensor_Capacity(), 5);
    set(vhcl, "Sensor.Inertial.N", "4");
    for (int i = 0; i < 4; i++)
        sensor(vhcl, "Inertial", i, "V" + std::to_string(i));
    SimCore.TrailerInf[0] = trl = InfoCreate();
    SimCore.nTrailer = 1;
    set(trl, "Sensor.Inertial.N", "2");
    sensor(trl, "Inertial", 0, "T0");
    sensor(trl, "Inertial", 1, "T1");
    ASSERT_EQ(InertialSensor_New(), 0);
    EXPECT_EQ(InertialSensorCount, 6);
    // The sixth sensor no longer fits the first 5 places, and the array grows to 10.
    EXPECT_EQ(InertialSensor_Capacity(), 10);
    EXPECT_STREQ(InertialSensor[0].name, "V0");
    EXPECT_STREQ(InertialSensor[4].name, "T0");
    EXPECT_STREQ(InertialSensor[5].name, "T1");
    /* without the trailer loaded its file is not read */
    SimCore.nTrailer = 0;
    // A second start counts from zero again: 4 vehicle sensors, not 6 + 4.
    ASSERT_EQ(InertialSensor_New(), 0);
    EXPECT_EQ(InertialSensorCount, 4);
}

// A forward speed of exactly 1 still gives 0, while 1.01 gives atan2(1.01, 1.01) = 0.785398, so
// the speed has to exceed 1. Driving backwards gives 0 as well.
TEST_F(InertialSensorTest, SlipAngleThreshold)
{
    const struct { double vx, vy, ang; } rows[] = {
        {1.0, 0.5, 0.0}, {-3.0, 1.0, 0.0}, {1.01, 1.01, 0.785398}, {10.0, -1.0, std::atan2(-1.0, 10.0)}};
    for (const auto& r : rows) {
        const double vel[3] = {r.vx, r.vy, 0};
        EXPECT_NEAR(SAngleSensor_Angle(vel), r.ang, 1e-6) << r.vx << " " << r.vy;
    }
}

TEST_F(InertialSensorTest, SlipAngleOfAMovingFrameAndTheLookupRule)
{
    set(vhcl, "Sensor.SAngle.N", "2");
    sensor(vhcl, "SAngle", 0, "A00");
    set(vhcl, "Sensor.SAngle.1.pos", "1 0 0");   /* no name: the mount fails, still counted */
    ASSERT_EQ(SAngleSensor_New(), 0);
    EXPECT_EQ(SAngleSensorCount, 2);
    EXPECT_NE(std::string(Log_MemoryText()).find("Can't get parameters for body sensor 'Sensor.SAngle.1'"), std::string::npos);
    EXPECT_EQ(SAngleSensor[0].Mount.CalcFlags, 2);
    EXPECT_EQ(SAngleSensor_FindByName("A00"), 0);

    /* frame moving at 10 m/s forward, yawing at 0.5 rad/s: the point 1 m ahead moves 0.5 m/s left */
    inertFr1.v_0[0] = inertFr1.v_1[0] = 10;
    inertFr1.omega_0[2] = inertFr1.omega_1[2] = 0.5;
    SimCore.State = SCState_Simulate;
    inertFr1.CycleNo = -1;
    /* without a reader of the angle the sensor is not calculated; a reader's look-up starts it */
    SAngleSensor_Calc(0.001);
    EXPECT_EQ(SAngleSensor[0].Ang, 0);
    const tDDictEntry* e = DDictFind("Sensor.SAngle.A00.Ang");
    ASSERT_NE(e, nullptr);
    SAngleSensor_Calc(0.001);
    // atan2(0.5, 10) is about 0.04996 rad; the mount's height of 0.7 m plays no part in a pure
    // yaw.
    EXPECT_NEAR(SAngleSensor[0].Ang, std::atan2(0.5, 10), 1e-9);
    // The name that was found above in the idle state is refused during simulation.
    EXPECT_EQ(SAngleSensor_FindByName("A00"), -1);
}

} // namespace
