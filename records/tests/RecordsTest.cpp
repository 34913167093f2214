// The records' own services: the wheel names of each vehicle class and the vehicle record's
// per-run outputs cleared.
#include "records/VehicleRecord.h"
#include "records/VehicleState.h"

#include "core/SimCore.h"
#include "core/VhclHelpers.h"

#include <gtest/gtest.h>

namespace {

// Sets the global vehicle class for one scope. The member initializer of saved runs before the
// constructor body, so it holds the old class, which the destructor puts back.
struct ClassGuard {
    int saved = SimCore.VhclClass;
    explicit ClassGuard(int cls) { SimCore.VhclClass = cls; }
    ~ClassGuard() { SimCore.VhclClass = saved; }
};

TEST(VehicleWheelNames, FollowTheVehicleClass)
{
    // The rows probe the table ends: for a car 7 is the last name, while 8 and -1 give the empty
    // string.
    struct Case {
        int cls, idx;
        const char* name;
    } cases[] = {
        {VhclClass_Car, 0, "FL"},      {VhclClass_Car, 6, "FL2"},    {VhclClass_Car, 7, "FR2"},
        {VhclClass_Car, 8, ""},        {VhclClass_Car, -1, ""},      {VhclClass_Truck, 4, "RL2"},
        {VhclClass_Generic, 5, "RR2"}, {VhclClass_Trailer, 5, "MR"}, {VhclClass_Trailer, 6, ""},
        {VhclClass_Trailer2, 4, "ML"}, {VhclClass_MCycle, 1, "R"},   {VhclClass_MCycle, 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Vehicle_WheelNameByClass(c.cls, c.idx), c.name) << c.cls << " " << c.idx;

    ClassGuard car(VhclClass_Car);
    EXPECT_STREQ(Vehicle_WheelName(4), "RL2");
    EXPECT_STREQ(Trailer_WheelName(2), "RL");
    // Index 6 would be FL2 in the car table, so the empty result shows that the current class, a
    // car here, is not consulted.
    EXPECT_STREQ(Trailer_WheelName(6), "");
}

TEST(VehicleClearState, ZeroesTheRunOutputsOnly)
{
    Vehicle = tVehicle{};
    Vehicle.Ignition = 1;
    Vehicle.OperationState = 4;
    Vehicle.Engine_rotv = 80;
    // The last element of its array, as is Wind_v[2] below, so a fill that stops short is noticed.
    Vehicle.Trq_Supp2BdyEng[1] = 5;
    Vehicle.Trq_DriveSrc_trg[7] = -99999;
    Vehicle.WheelRec[3].rotv = 10;
    Vehicle.AeroMarker_0[0] = 1;
    Vehicle.Wind_v[2] = 3;
    Vehicle.PoI_GCS_Lat = 0.8;
    // Steer.Ang and nWheels are not outputs of a run; the clear must leave them alone.
    Vehicle.Steer.Ang = 0.2;
    Vehicle.nWheels = 4;
    Vehicle_ClearState();
    EXPECT_EQ(Vehicle.Ignition, 0);
    EXPECT_EQ(Vehicle.OperationState, 0);
    EXPECT_EQ(Vehicle.Engine_rotv, 0);
    EXPECT_EQ(Vehicle.Trq_Supp2BdyEng[1], 0);
    EXPECT_EQ(Vehicle.WheelRec[3].rotv, 0);
    EXPECT_EQ(Vehicle.AeroMarker_0[0], 0);
    EXPECT_EQ(Vehicle.Wind_v[2], 0);
    EXPECT_EQ(Vehicle.PoI_GCS_Lat, 0);
    EXPECT_EQ(Vehicle.Trq_DriveSrc_trg[7], -99999);   /* the first eight stay */
    EXPECT_EQ(Vehicle.Steer.Ang, 0.2);
    EXPECT_EQ(Vehicle.nWheels, 4);
    // EXPECT_EQ does not end the test, so the shared record is reset even after a failed check.
    Vehicle = tVehicle{};
}

} // namespace
