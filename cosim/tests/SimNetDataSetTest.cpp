/*
 * Checks SimNet_DataSet_Vhcl_KS_BV, which fills a raw vehicle element from the global Vehicle
 * record. Each test resets Vehicle, sets a known pose, runs the function and reads doubles back at
 * fixed byte offsets. One test checks the values written, the other that the bytes around them
 * stay untouched.
 */
#include "cosim/SimNet.h"

#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Copying with memcpy works at any alignment of the byte array.
double at(const tSimNet_VhclData& el, size_t ofs)
{
    double d;
    std::memcpy(&d, el.Bytes + ofs, sizeof d);
    return d;
}

void setAt(tSimNet_VhclData& el, size_t ofs, double d)
{
    std::memcpy(el.Bytes + ofs, &d, sizeof d);
}

// The destructor resets the global record even when a test returns early, so no pose leaks into
// the next one.
struct VehicleReset {
    VehicleReset() { Vehicle_Init(); }
    ~VehicleReset() { Vehicle_Init(); }
};

/* Yaw 90 degrees: the body's x axis points along Fr0 y. */
void yaw90()
{
    const double R[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(Vehicle.Fr1.Tr2Fr0, R, sizeof R);
    Vehicle.Fr1.t_0[0] = 10;
    Vehicle.Fr1.t_0[1] = 20;
}

TEST(SimNetDataSet, PlacesTheReferencePointAndTheVehicleValues)
{
    VehicleReset reset;
    yaw90();
    Vehicle.Fr1.omega_0[2] = 0.5;
    Vehicle.Fr1.alpha_0[0] = 0.25;
    Vehicle.YawRate = 0.7;
    Vehicle.Steer.Trq = 3;
    Vehicle.PoI_GCS_Long = 0.15;
    Vehicle.sRoad = 42;

    tSimNet_VhclData el{};
    // The yaw turns (1, 0, 0) into (0, 1, 0); added to the origin (10, 20, 0) this gives (10, 21,
    // 0).
    setAt(el, 432, 1);   /* offset (1, 0, 0) */
    el.Bytes[1084] = 1;
    SimNet_DataSet_Vhcl_KS_BV(&el);
    EXPECT_NEAR(at(el, 784), 10, 1e-12);
    EXPECT_NEAR(at(el, 792), 21, 1e-12);
    EXPECT_NEAR(at(el, 800), 0, 1e-12);
    EXPECT_EQ(at(el, 1008), 0.7);
    EXPECT_EQ(at(el, 1072), 0.15);
    EXPECT_EQ(at(el, 984), 3);
    EXPECT_EQ(at(el, 1040), 42);
    EXPECT_EQ(at(el, 928 + 16), 0.5);   /* omega_0 z */
    EXPECT_EQ(at(el, 952), 0.25);       /* alpha_0 x */

    /* without the switch the offset is ignored */
    el.Bytes[1084] = 0;
    SimNet_DataSet_Vhcl_KS_BV(&el);
    EXPECT_NEAR(at(el, 792), 20, 1e-12);
}

TEST(SimNetDataSet, LeavesTheTrailerElementsAlone)
{
    VehicleReset reset;
    yaw90();
    tSimNet_VhclData el;
    // A nonzero pattern also reveals bytes that were overwritten with zero.
    std::memset(el.Bytes, 0xA5, sizeof el.Bytes);
    const tSimNet_VhclData before = el;
    SimNet_DataSet_Vhcl_KS_BV(&el);
    EXPECT_EQ(std::memcmp(el.Bytes, before.Bytes, 784), 0);
    EXPECT_EQ(std::memcmp(el.Bytes + 1080, before.Bytes + 1080, sizeof el.Bytes - 1080), 0);
    EXPECT_NEAR(at(el, 784), 10, 1e-12);   /* 0xA5 is no switch: Fr1's origin */
}

} // namespace
