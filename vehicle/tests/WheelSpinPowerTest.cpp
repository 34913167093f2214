/* The wheels' spin-inertia power in the power balance while the powertrain stand-in turns the
 * wheels: it is the drive line's stored power, so that each wheel's brake, bearing and spin powers
 * together equal the power its tire puts in. Figures by hand from the wheel's equation of motion,
 * I (w1 - w0) / dt = T_tire + T_bearing - T_brake, with the brake never turning the wheel back. */
#include "core/SimCore.h"
#include "powertrain/stubs/PTFreeWheel.h"
#include "vehicle/Car.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

namespace {

class WheelSpinPower : public ::testing::Test {
protected:
    tSCState state0 = SCState_Unknown;

    void SetUp() override
    {
        state0 = SimCore.State;
        Vehicle_Init();
        Vehicle.nWheels = 4;
        car.TwinTiresOn[0] = car.TwinTiresOn[1] = 0;
        PowerDelta = tPowerDelta{};
        PowerStore = tPowerStore{};
        PowerLoss = tPowerLoss{};
        PowerCalcOn = 1;
        SimCore.State = SCState_Simulate;
        /* dt 1 ms:
         * FL braking forward: 1.2 kgm2, 50 rad/s, tire -100 Nm, bearing -2 Nm, brake 300 Nm:
         *   without the brake 50 - 0.085 = 49.915, the brake takes 0.25 more: 49.665 rad/s;
         *   spin power 1.2 (-335) 49.665 = -19965.33 W, brake 300 * 49.665 = 14899.5 W,
         *   bearing 99.33 W, tire -100 * 49.665 = -4966.5 W.
         * FR held by its brake within the step: 1 kgm2, 0.02 rad/s, brake 50 Nm: 0, no power.
         * RL at rest: nothing.
         * RR turning backwards, the tire pushing it forward: 1.2 kgm2, -20 rad/s, tire 60 Nm,
         *   bearing 1.5 Nm: -20 + 0.05125 = -19.94875 rad/s; spin power 61.5 * -19.94875 =
         *   -1226.848125 W, bearing 29.923125 W, tire -1196.925 W. */
        set(0, 1.2, 50.0, -100.0, -2.0, 300.0);
        set(1, 1.0, 0.02, 0.0, 0.0, 50.0);
        set(2, 1.0, 0.0, 0.0, 0.0, 0.0);
        set(3, 1.2, -20.0, 60.0, 1.5, 0.0);
    }
    void TearDown() override
    {
        PowerCalcOn = 0;
        SimCore.State = state0;
        Vehicle_Init();
    }
    static void set(int i, double iyy, double rotv, double tire, double bearing, double brake)
    {
        Vehicle.WhlIyy[i] = iyy;
        tVehicleWheel& W = *Vehicle.Wheel[i];
        W.rotv = rotv;
        W.Trq_T2W = tire;
        W.Trq_WhlBearing = bearing;
        W.Trq_Brake = brake;
    }
};

TEST_F(WheelSpinPower, BookedAsTheDriveLinesStoredPower)
{
    PTFreeWheel_Calc(0.001);
    PowerBalance_Calc();
    ASSERT_NEAR(Vehicle.Wheel[0]->rotv, 49.665, 1e-12);
    ASSERT_NEAR(Vehicle.Wheel[3]->rotv, -19.94875, 1e-12);
    const double spin = -19965.33 - 1226.848125, bearing = 99.33 + 29.923125;
    EXPECT_NEAR(PowerDelta.PT.Inert_DL, spin, 1e-6);
    EXPECT_NEAR(PowerDelta.PT.DriveLine, spin + bearing, 1e-6);
    EXPECT_NEAR(PowerDelta.PT.Total, spin + bearing, 1e-6);
    EXPECT_NEAR(PowerStore.PT, spin, 1e-6);
    EXPECT_NEAR(PowerLoss.PT, bearing, 1e-6);
    EXPECT_NEAR(PowerDelta.Brake.Total, 14899.5, 1e-6);
    /* what the wheels store and lose is what their tires put in */
    EXPECT_NEAR(PowerDelta.PT.Total + PowerDelta.Brake.Total, -4966.5 - 1196.925, 1e-6);

    /* the next cycle's value replaces this one's: FL alone, 49.665 - 0.335 = 49.33 rad/s */
    for (int i = 1; i < 4; i++)
        set(i, 1.0, 0.0, 0.0, 0.0, 0.0);
    PTFreeWheel_Calc(0.001);
    PowerBalance_Calc();
    EXPECT_NEAR(PowerDelta.PT.Inert_DL, -402.0 * 49.33, 1e-6);
    EXPECT_NEAR(PowerDelta.PT.DriveLine, -402.0 * 49.33 + 2.0 * 49.33, 1e-6);
}

/* Nothing is booked with the balance off, nor outside the run, where the wheels are held rolling
 * with the body rather than turned by their torques. */
TEST_F(WheelSpinPower, NothingBookedOffOrOutsideTheRun)
{
    PowerCalcOn = 0;
    PTFreeWheel_Calc(0.001);
    EXPECT_EQ(PowerDelta.PT.Inert_DL, 0.0);
    EXPECT_EQ(PowerDelta.PT.DriveLine, 0.0);

    PowerCalcOn = 1;
    PowerDelta.PT.Inert_DL = PowerDelta.PT.DriveLine = 7.0;
    Vehicle.v = 3.1;
    Vehicle.WheelCfg[0].NomRadius = 0.31;
    SimCore.State = SCState_EndIdleGet;
    PTFreeWheel_Calc(0.001);
    EXPECT_EQ(PowerDelta.PT.Inert_DL, 0.0);
    EXPECT_EQ(PowerDelta.PT.DriveLine, 0.0);
}

} // namespace
