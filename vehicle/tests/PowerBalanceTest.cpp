/* The power balance: group sums, stored and lost parts. */
#include "vehicle/PowerBalance.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class PowerBalance : public ::testing::Test {
protected:
    void SetUp() override
    {
        Vehicle_Init();
        Vehicle.nWheels = 4;
        car.TwinTiresOn[0] = car.TwinTiresOn[1] = 0;
        std::memset(&PowerDelta, 0, sizeof PowerDelta);
        std::memset(&PowerStore, 0, sizeof PowerStore);
        std::memset(&PowerLoss, 0, sizeof PowerLoss);
        PowerCalcOn = 1;
    }
    void TearDown() override
    {
        PowerCalcOn = 0;
        car.TwinTiresOn[0] = car.TwinTiresOn[1] = 0;
        Vehicle_Init();
    }
};

TEST_F(PowerBalance, SwitchedOffChangesNothing)
{
    PowerCalcOn = 0;
    Vehicle.Wheel[0]->rotv = -10.0;
    Vehicle.Wheel[0]->Trq_B2WC = 50.0;
    PowerDelta.PT.Engine = 3.0;
    const tPowerDelta before = PowerDelta;
    PowerBalance_Calc();
    EXPECT_EQ(std::memcmp(&before, &PowerDelta, sizeof before), 0);
    EXPECT_EQ(PowerLoss.Total, 0.0);
}

TEST_F(PowerBalance, BrakeSignedBearingAbsolute)
{
    /* FL brakes while turning backwards; FR has bearing friction against its rotation */
    Vehicle.Wheel[0]->rotv = -10.0;
    Vehicle.Wheel[0]->Trq_B2WC = 50.0;
    Vehicle.Wheel[1]->rotv = -10.0;
    Vehicle.Wheel[1]->Trq_WhlBearing = -2.0;
    PowerDelta.PT.DriveLine = 7.0;
    PowerBalance_Calc();
    EXPECT_DOUBLE_EQ(PowerDelta.Brake.Whl[0], -500.0);
    EXPECT_DOUBLE_EQ(PowerDelta.Brake.Total, -500.0);
    EXPECT_DOUBLE_EQ(PowerLoss.Brake, PowerDelta.Brake.Total);
    EXPECT_EQ(PowerStore.Brake, 0.0);
    EXPECT_DOUBLE_EQ(PowerDelta.PT.DriveLine, 27.0);
    /* a bearing moment along the rotation is still a loss */
    Vehicle.Wheel[1]->Trq_WhlBearing = 2.0;
    PowerDelta.PT.DriveLine = 0.0;
    PowerBalance_Calc();
    EXPECT_DOUBLE_EQ(PowerDelta.PT.DriveLine, 20.0);
}

TEST_F(PowerBalance, TotalsAndSplit)
{
    tPowerDelta& D = PowerDelta;
    D.PT.Engine = 1000.0;
    D.PT.ISG = 1.0;
    D.PT.Motor[7] = 2.0;
    D.PT.GearBoxM[3] = 4.0;
    D.PT.Clutch = 8.0;
    D.PT.GearBox = 16.0;
    D.PT.PlanetGear = 32.0;
    D.PT.Battery_LV = 64.0;
    D.PT.Battery_HV = 128.0;
    D.PT.PowerSupply = 256.0;
    /* held in the drive-line value: not summed again */
    D.PT.FDiff = D.PT.RDiff = D.PT.CDiff = D.PT.HangOn = D.PT.Shafts = 1e6;
    D.PT.Inert = 0.5;
    D.PT.Inert_DL = 0.25;
    D.PT.Spring_DL = 0.125;
    for (int w = 0; w < 4; w++) {
        D.Susp.Whl[w] = {1.0, 10.0, 2.0, 4.0, 17.0};
        D.Tire.Whl[w].Total = 3.0;
    }
    D.Susp.Whl[5].Total = 1e6;   /* beyond the wheel count */
    D.Aero.Total = 11.0;
    D.Hitch.Total = 13.0;
    D.Grvt = -5.0;
    D.Inert_Chassis = 6.0;
    PowerBalance_Calc();

    const double pt = 1000 + 1 + 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256;
    EXPECT_DOUBLE_EQ(D.PT.Total, pt);
    EXPECT_DOUBLE_EQ(D.Susp.Total, 68.0);
    EXPECT_DOUBLE_EQ(D.Tire.Total, 12.0);
    EXPECT_DOUBLE_EQ(PowerStore.PT, 128 + 64 + 0.5 + 0.25 + 0.125);
    EXPECT_DOUBLE_EQ(PowerStore.Susp, 28.0);
    EXPECT_DOUBLE_EQ(PowerLoss.Susp, 40.0);
    EXPECT_DOUBLE_EQ(PowerLoss.PT, pt - PowerStore.PT - 1000.0);
    EXPECT_DOUBLE_EQ(D.Total, pt + 12.0 + 68.0 + 0.0 + 11.0 + 6.0 + 13.0 - 5.0);
    EXPECT_DOUBLE_EQ(PowerStore.Total, 28.0 + PowerStore.PT - 5.0 + 6.0);
    EXPECT_EQ(PowerLoss.Grvt, 0.0);
    EXPECT_EQ(PowerLoss.Inert_Chassis, 0.0);
    EXPECT_DOUBLE_EQ(PowerLoss.Aero, 11.0);
    EXPECT_DOUBLE_EQ(PowerLoss.Hitch, 13.0);
    EXPECT_DOUBLE_EQ(PowerLoss.Total, PowerLoss.PT + 0.0 + 12.0 + 40.0 + 11.0 + 13.0);
}

TEST_F(PowerBalance, TwinTireCountsOnlyWithItsAxleFlag)
{
    Vehicle.nWheels = 6;
    PowerDelta.Tire.Twin[1].Total = 5.0;   /* RR */
    PowerDelta.Tire.Twin[2].Total = 7.0;   /* RL2 */
    PowerBalance_Calc();
    EXPECT_EQ(PowerDelta.Tire.Total, 0.0);
    car.TwinTiresOn[1] = 1;
    PowerBalance_Calc();
    EXPECT_EQ(PowerDelta.Tire.Total, 7.0);
    car.TwinTiresOn[0] = 1;
    PowerBalance_Calc();
    EXPECT_EQ(PowerDelta.Tire.Total, 12.0);
    Vehicle.nWheels = 4;                   /* RL2 is not a wheel of this vehicle */
    PowerBalance_Calc();
    EXPECT_EQ(PowerDelta.Tire.Total, 5.0);
}

} // namespace
