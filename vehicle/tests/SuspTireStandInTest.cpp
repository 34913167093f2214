// Tire coupling of the rigid stand-in corners: a Dummy tire on the flat road under a corner at
// rest, a lifted wheel, and the twin tire of a rear corner.
#include "tire/Tire.h"
#include "vehicle/tests/suspTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

namespace {

class CornerTire : public SuspCar {
protected:
    tTire tire{}, twin{};
    void SetUp() override
    {
        SuspCar::SetUp();
        Tire_RegisterAll();
        Vehicle.TireFlatRoad = 1;
        Car.SimPhase = SP_Sim;
    }
    void TearDown() override
    {
        Tire_Delete(&tire);
        Tire_Delete(&twin);
        SuspCar::TearDown();
    }
    /* A tire of the built-in Dummy data set (no file: 0.31 m, 200 kN/m). */
    void make(tTire& t, int wheel, int isTwin)
    {
        LogCatcher quiet;
        ASSERT_EQ(Tire_New(&t, "", wheel, wheel % 2 ? -1 : 1, isTwin), -1);
        ASSERT_NE(t.instance, nullptr);
    }
    /* The carrier at rest, its centre at (x, y, h). */
    void place(tSuspCorner& c, double x, double y, double h)
    {
        c.frame.t_0[0] = x;
        c.frame.t_0[1] = y;
        c.frame.t_0[2] = h;
    }
    void step(tSuspCorner& c, tTire& t)
    {
        CarCorner_TireIn(&c, &t);
        CarCorner_TireCalc(0.001, &c, &t);
    }
};

TEST_F(CornerTire, LoadedTireAtRestGivesItsRadialForceToTheCorner)
{
    tSuspCorner& c = C(0);
    make(tire, 0, 0);
    /* carrier turned 90 deg about x against the body: the Fr1 forms must show the turn */
    const double R[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    std::copy(R, R + 9, c.rotRel);
    place(c, 1.2, 0.8, 0.30);
    step(c, tire);

    EXPECT_EQ(tire.IF.TireCalcMode, TireCalcSim);
    const double frc2[3] = {0, 0, 2000}, frc1[3] = {0, -2000, 0};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(c.tire.FrcC[k], frc2[k], 1e-6) << k;
        EXPECT_NEAR(c.Frc2C_2[k], frc2[k], 1e-6) << k;
        EXPECT_NEAR(c.Frc2C_1[k], frc1[k], 1e-6) << k;
        EXPECT_NEAR(c.tire.TrqC[k], 0, 1e-9) << k;
        EXPECT_NEAR(c.Trq2C_2[k], 0, 1e-9) << k;
    }
    EXPECT_NEAR(c.tire.Frc_W[2], 2000, 1e-6);
    EXPECT_NEAR(c.tire.P_t_0[0], 1.2, 1e-12);
    EXPECT_NEAR(c.tire.P_t_0[1], 0.8, 1e-12);
    EXPECT_NEAR(c.tire.P_t_0[2], 0.0, 1e-12);
    EXPECT_NEAR(c.tire.CP_dist, 0.30, 1e-12);
    EXPECT_NEAR(c.tire.Z_W_0[2], 1.0, 1e-12);
    EXPECT_EQ(c.tire.onRoad, 1);
    EXPECT_EQ(c.tire.Trq_T2W, 0);
}

/* Lifted: zero forces in the test run, but the start conditions still see the pull. */
TEST_F(CornerTire, LiftedWheelCarriesNothing)
{
    tSuspCorner& c = C(1);
    make(tire, 1, 0);
    for (int k = 0; k < 9; k++)
        c.rotRel[k] = k % 4 == 0 ? 1.0 : 0.0;
    place(c, 1.2, -0.8, 0.30);
    step(c, tire);
    ASSERT_NEAR(c.Frc2C_1[2], 2000, 1e-6);

    place(c, 1.2, -0.8, 0.32);
    step(c, tire);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(c.tire.FrcC[k], 0) << k;
        EXPECT_EQ(c.tire.Frc_W[k], 0) << k;
        EXPECT_EQ(c.Frc2C_2[k], 0) << k;
        EXPECT_EQ(c.Frc2C_1[k], 0) << k;
        EXPECT_EQ(c.Trq2C_1[k], 0) << k;
    }
    EXPECT_NEAR(c.tire.CP_dist, 0.30, 1e-12);   /* the rest keeps the last loaded values */

    Car.SimPhase = SP_PrepModel;
    step(c, tire);
    EXPECT_NEAR(c.tire.Frc_W[2], -2000, 1e-6);
    EXPECT_NEAR(c.Frc2C_2[2], -2000, 1e-6);
}

/* Each tire of a twin corner sits at its own offset and the corner carries both. */
TEST_F(CornerTire, TwinTiresSitAtTheirOffsetsAndAddUp)
{
    tSuspCorner& c = C(2);
    car.TwinTiresOn[0] = 1;
    make(tire, 2, 0);
    make(twin, 2, 1);
    tire.IF.TwinOffset_C[1] = 0.15;
    twin.IF.TwinOffset_C[1] = -0.15;
    for (int k = 0; k < 9; k++)
        c.rotRel[k] = k % 4 == 0 ? 1.0 : 0.0;
    place(c, -1.5, 0.8, 0.305);
    step(c, tire);
    step(c, twin);
    EXPECT_NEAR(tire.IF.WC_t_0[1], 0.95, 1e-12);
    EXPECT_NEAR(twin.IF.WC_t_0[1], 0.65, 1e-12);
    EXPECT_NEAR(c.tire.FrcC[2], 1000, 1e-6);
    EXPECT_NEAR(c.tireTwin.FrcC[2], 1000, 1e-6);
    EXPECT_NEAR(c.Frc2C_2[2], 2000, 1e-6);
    /* each tire's force acts at its own centre: about the carrier's centre they cancel */
    EXPECT_NEAR(c.tire.TrqC[0], 150, 1e-6);
    EXPECT_NEAR(c.tireTwin.TrqC[0], -150, 1e-6);
    EXPECT_NEAR(c.Trq2C_2[0], 0, 1e-6);
}

} // namespace
