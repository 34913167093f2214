/* The suspension stand-in: rigid corners on a linear spring, read from the vehicle data set. */
#include "vehicle/Suspension.h"

#include "core/SimCore.h"
#include "params/Info.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"
#include "vehicle/generated/VhclEquations.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fixture that builds the global car by hand for four wheels, with a fresh parameter set in inf
// for each test. The car, Vehicle and SimCore globals outlive a test, so TearDown resets them for
// the next one.
class SuspStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the Corner table is filled, since it would wipe those pointers too.
        std::memset(&car, 0, sizeof car);
        car.Corner[0] = &car.AxleF.Main;
        car.Corner[1] = &car.AxleF.Opp;
        car.Corner[2] = &car.AxleR.Main;
        car.Corner[3] = &car.AxleR.Opp;
        car.Corner[4] = &car.AxleR2.Main;
        car.Corner[5] = &car.AxleR2.Opp;
        car.Corner[6] = &car.AxleF2.Main;
        car.Corner[7] = &car.AxleF2.Opp;
        Vehicle_Init();
        Vehicle.nWheels = 4;
        SimCore.VhclReloaded = 1;
        ASSERT_EQ(BodyFrame_Init(), 0);
        inf = InfoCreate();
        ASSERT_NE(inf, nullptr);
    }
    void TearDown() override
    {
        InfoDestroy(inf);
        BodyFrame_Cleanup();
        SimCore.VhclReloaded = 0;
        std::memset(&car, 0, sizeof car);
        Vehicle_Init();
    }
    // Starts null because gtest runs TearDown even when an ASSERT stops SetUp before InfoCreate.
    tInfo* inf = nullptr;
};

TEST_F(SuspStandIn, CornersAreRigidCarriersOnASpring)
{
    // Set for the CarCorner_Init call only. The fixture does not restore it, so it goes back to 0
    // here.
    VehicleModelId = 1;
    CarCorner_Init();
    VehicleModelId = 0;
    EXPECT_EQ(car.Corner[3]->index, 3);
    EXPECT_EQ(car.Corner[3]->mirror, car.Corner[2]);
    EXPECT_EQ(car.Corner[4]->body, &car.Fr1B);
    EXPECT_EQ(car.Corner[6]->body, &car.Fr1);
    EXPECT_EQ(car.Corner[0]->frame.Tr2Fr0[8], 1.0);

    const char* shortName[4] = {"fl", "fr", "rl", "rr"};
    for (int i = 0; i < 4; i++) {
        char key[64];
        snprintf(key, sizeof key, "WheelCarrier.%s.mass", shortName[i]);
        InfoSetString(inf, key, "40");
        snprintf(key, sizeof key, "WheelCarrier.%s.pos", shortName[i]);
        InfoSetString(inf, key, i < 2 ? "3.0 0.8 0.3" : "0.5 -0.8 0.3");
        snprintf(key, sizeof key, "WheelCarrier.%s.I", shortName[i]);
        InfoSetString(inf, key, "1 1 1");
        snprintf(key, sizeof key, "Wheel.%s.mass", shortName[i]);
        InfoSetString(inf, key, "20");
        snprintf(key, sizeof key, "Wheel.%s.pos", shortName[i]);
        InfoSetString(inf, key, i < 2 ? "3.0 0.9 0.3" : "0.5 -0.9 0.3");
        snprintf(key, sizeof key, "Wheel.%s.I", shortName[i]);
        InfoSetString(inf, key, "0.5 1.2 0.5");
    }
    // Shifts the positions read below: 3.0 in the data becomes 3.0 - 0.5 = 2.5 on the corner.
    car.RefPointInputSystem[0] = 0.5;
    ASSERT_EQ(CarSusp_ReadAxles(inf), 0);
    const tSuspCorner* fl = car.Corner[0];
    // Carrier and wheel are merged into one body: 40 + 20 = 60 in mass, with y the mass-weighted
    // mean, 50 / 60 = 0.833.
    EXPECT_DOUBLE_EQ(fl->carrier.mass, 60.0);
    EXPECT_DOUBLE_EQ(fl->carrierPos[0], 2.5);
    EXPECT_NEAR(fl->carrierPos[1], (40 * 0.8 + 20 * 0.9) / 60.0, 1e-12);
    EXPECT_EQ(fl->coordFlags, SUSP_COORD_Q0);
    EXPECT_EQ(BodyFrame_Find("Vehicle_Fr2RR", 0, 0), &car.Corner[3]->frame);
    // The spin axis is y, so the middle entry of Wheel.fr.I is expected. Corner 4 got no data and
    // gives 0.
    EXPECT_DOUBLE_EQ(CarCorner_WheelSpinInertia(1), 1.2);
    EXPECT_EQ(CarCorner_WheelSpinInertia(4), 0.0);

    tSuspCorner* rr = car.Corner[3];
    // q[0] is the travel and q[1] its rate. The force is -600 from the spring plus 2000 from the
    // damper, 1400 in total.
    rr->q[0] = 0.02;
    rr->q[1] = -0.5;
    ASSERT_EQ(CarCorner_CalcKin(0.001), 0);
    ASSERT_EQ(CarCorner_CalcFrcElems(0.001), 0);
    EXPECT_EQ(rr->eqIn.trans[2], 0.02);
    EXPECT_EQ(rr->eqIn.transDq0[2], 1.0);
    EXPECT_EQ(rr->eqIn.rot[4], 1.0);
    EXPECT_DOUBLE_EQ(rr->GenFrc[0], -30000.0 * 0.02 + 4000.0 * 0.5);

    /* through the equations: the carrier frame moves with the body and its own travel */
    car.Fr1.r_zyx[2] = 1.0;
    // Turned by 1 rad about z, the body axes differ from the global ones, so a transposed matrix
    // in the velocity check below would show.
    car.Fr1.rv_zyx[2] = 0.5;
    Vhcl_Car_MV_Kin_Calc();
    SuspCorner_AddRelVel(rr);
    const tBodyFrame& f = rr->frame;
    // Tr2Fr0 is row-major, so stepping by 3 applies its transpose, from global to body axes.
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(f.v_1[i], f.Tr2Fr0[i] * f.v_0[0] + f.Tr2Fr0[3 + i] * f.v_0[1]
                                  + f.Tr2Fr0[6 + i] * f.v_0[2], 1e-12);
    EXPECT_NEAR(f.omega_1[2], 0.5, 1e-12);
    // Yaw adds nothing along z, which leaves just the travel rate q[1].
    EXPECT_NEAR(f.v_1[2], -0.5, 1e-12);
}

TEST_F(SuspStandIn, MountsStayRigid)
{
    // Preset so that the zero expected below proves Mount_ReadAll cleared it.
    car.Mount[MOUNT_ENG].Active = 1;
    ASSERT_EQ(Mount_ReadAll(inf), 0);
    for (const tMount& m : car.Mount)
        EXPECT_EQ(m.Active, 0);
    // With no mount active the index is MOUNT_N, yet MountTab is still filled.
    EXPECT_EQ(car.MountFirstActive, MOUNT_N);
    EXPECT_EQ(car.MountTab[MOUNT_PLF], &car.Mount[MOUNT_PLF]);
}

} // namespace
