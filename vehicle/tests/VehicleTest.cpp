/*
 * Tests the wheel names given to tires, the reset of the vehicle record, the quantities declared
 * for cars, trucks and motorcycles, and the index limits of the tire tables. The code works on
 * globals shared by the whole test program, so the tests put back the class, dictionary and tire
 * entries they change. For declarations, the class and nWheels are set first, then
 * Vehicle_DeclQuants() runs and entries are looked up by name.
 */
#include "vehicle/Vehicle.h"

#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "quantities/DDict.h"
#include "tire/Tire.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// saved takes the old class in its initializer, which runs before the constructor body overwrites
// it; the destructor puts it back even when an ASSERT leaves the test early.
struct ClassGuard {
    int saved = SimCore.VhclClass;
    explicit ClassGuard(int cls) { SimCore.VhclClass = cls; }
    ~ClassGuard() { SimCore.VhclClass = saved; }
};

/* The tire's and the model's names of the vehicle's wheels (the record's own names are tested
 * with the records). */
TEST(VehicleWheelNames, TiresAndModelsNames)
{
    ClassGuard car(VhclClass_Car);
    struct TireCase {
        int tireNo;
        const char* name;
    } tires[] = {{13, "RR"}, {9, ""}, {7, "FR2"}, {15, "MR"}, {16, ""}, {20, "FL"}, {25, "MR"}, {26, ""}, {-1, ""}};
    for (const TireCase& t : tires)
        EXPECT_STREQ(Tire_WheelName(t.tireNo), t.name) << t.tireNo;
    EXPECT_STREQ(Vehicle_ModelIdName(1), "CarFlex");
    EXPECT_STREQ(Vehicle_ModelIdName(0), "Generic");
}

TEST(VehicleInit, KeepsTheDataKindAndMapsLogicalWheelsToAxleOrder)
{
    Vehicle.KindData = VhclKind_Model;
    Vehicle.v = 12;
    Vehicle.nWheels = 6;
    ASSERT_EQ(Vehicle_Init(), 0);
    EXPECT_EQ(Vehicle.KindData, VhclKind_Model);
    EXPECT_EQ(Vehicle.KindUsed, VhclKind_Model);
    EXPECT_EQ(Vehicle.v, 0);
    EXPECT_EQ(Vehicle.nWheels, 0);
    /* records in axle order FL, FR, FL2, FR2, RL, RR, RL2, RR2 */
    const int rec[] = {0, 1, 4, 5, 6, 7, 2, 3};
    // Read with the axle order above, the logical order is FL, FR, RL, RR, RL2, RR2, FL2, FR2:
    // logical wheel 2 is RL in record 4, logical wheel 6 is FL2 in record 2.
    for (int i = 0; i < VEHICLE_NWHEELS; ++i)
        EXPECT_EQ(Vehicle.Wheel[i], &Vehicle.WheelRec[rec[i]]) << i;
    // Vehicle_Init() keeps KindData, so it is cleared by hand before the reset or it would reach
    // later tests.
    Vehicle.KindData = 0;
    Vehicle_Init();
}

class VehicleQuants : public ::testing::Test {
protected:
    void SetUp() override
    {
        DDict_Init();
        Vehicle_Init();
    }
    void TearDown() override
    {
        DDict_Cleanup();
        Vehicle_Init();
    }
};

TEST_F(VehicleQuants, ACarDeclaresAtLeastFourWheels)
{
    ClassGuard car(VhclClass_Car);
    // Two is below a car's minimum, yet RL and RR must appear; RL2 would be a fifth wheel and
    // stays out.
    Vehicle.nWheels = 2;
    Vehicle_DeclQuants();
    for (const char* n : {"Vhcl.RR.rotv", "Vhcl.FL.tx", "Vhcl.RL.FzTwin", "Vhcl.Hitch.x", "Vhcl.PoI.vx",
                          "Vhcl.PoI.ax_1", "Vhcl.Fr1.z", "Vhcl.Wind.vz", "Vhcl.Road.onJunction"})
        EXPECT_NE(DDictFind(n), nullptr) << n;
    EXPECT_EQ(DDictFind("Vhcl.FL.FxTwin"), nullptr);
    EXPECT_EQ(DDictFind("Vhcl.RL2.rotv"), nullptr);
    EXPECT_EQ(DDictFind("Vhcl.RR.rotv")->Addr, &Vehicle.Wheel[3]->rotv);
    EXPECT_EQ(DDictFind("Vhcl.RR.rotv")->Place, DVA_None);
    const tDDictEntry* err = DDictFind("Vhcl.OperationError");
    EXPECT_EQ(err->nStates, 3);
    EXPECT_EQ(err->FirstState, -1);
}

TEST_F(VehicleQuants, EightWheelsDeclareTheSecondFrontAxle)
{
    ClassGuard truck(VhclClass_Truck);
    Vehicle.nWheels = 8;
    Vehicle_DeclQuants();
    EXPECT_EQ(DDictFind("Vhcl.FR2.rotv")->Addr, &Vehicle.WheelRec[3].rotv);
    EXPECT_NE(DDictFind("Vhcl.RR2.FyTwin"), nullptr);
    EXPECT_EQ(DDictFind("Vhcl.FR2.FyTwin"), nullptr);
}

TEST_F(VehicleQuants, AMotorcycleHasTwoWheelsAndNoHitch)
{
    ClassGuard mc(VhclClass_MCycle);
    Vehicle.nWheels = 2;
    Vehicle_DeclQuants();
    EXPECT_EQ(DDictFind("Vhcl.Hitch.x"), nullptr);
    EXPECT_EQ(DDictFind("Vhcl.FL.rotv"), nullptr);
    // The rear wheel of a motorcycle is logical wheel 2, not 1, so wheel 1 is left unused between
    // them.
    EXPECT_EQ(DDictFind("Vhcl.F.rotv")->Addr, &Vehicle.Wheel[0]->rotv);
    EXPECT_EQ(DDictFind("Vhcl.R.rotv")->Addr, &Vehicle.Wheel[2]->rotv);
}

/* Indices outside 0..25 change nothing and give nothing, at either end. */
TEST(VehicleTireTables, IgnoreIndicesOutside)
{
    tTire a{}, b{};
    Tire_SetInstance(25, 0, &a);
    Tire_SetInstance(25, 1, &b);
    Tire_SetInstance(26, 0, &b);
    Tire_SetInstance(-1, 0, &b);
    Tire_SetInstance(-1, 1, &b);
    EXPECT_EQ(Tire_Get(25), &a);
    EXPECT_EQ(Tire_GetInstance(25, 1), &b);
    EXPECT_EQ(Tire_GetInstance(24, 0), nullptr);
    for (int idx : {26, 30, -1, -26})
        for (int twin : {0, 1})
            EXPECT_EQ(Tire_GetInstance(idx, twin), nullptr) << idx;
    EXPECT_EQ(Tire_Get(-1), nullptr);
    Tire_DeleteInstance(-1);
    Tire_DeleteInstance(26);
    EXPECT_EQ(Tire_Get(25), &a);
    // The table holds the addresses of a and b, which end with this test, so both entries are
    // cleared.
    Tire_SetInstance(25, 0, nullptr);
    Tire_SetInstance(25, 1, nullptr);
}

} // namespace
