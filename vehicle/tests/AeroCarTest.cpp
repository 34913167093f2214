/* The car hands its motion and the wind to its aero record and publishes what comes back. */
#include "vehicle/Aero.h"

#include "quantities/DDict.h"
#include "vehicle/CarCalc.h"
#include "vehicle/CarQuants.h"
#include "vehicle/tests/carTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class AeroCar : public cartest::HelperCar {};

TEST_F(AeroCar, CarCalcAeroFeedsTheRecord)
{
    build(false);
    Aero_Coeff6x1_Register();   /* after the helper car's fresh registry */
    set("Aero.Kind", "Coeff6x1");
    set("Aero.Ax", "2");
    set("Aero.pos", "1.5 0 0.6");
    set("Aero.lReference", "2.6");
    setText("Aero.Coeff", "-10 0.3 -0.2 0 0 0 0", "10 0.3 0.2 0 0 0 0");
    Env.AirDensity = 1.205;
    ASSERT_EQ(Aero_New(inf, &car.Aero, 1), 0);

    const double marker[3] = {1.5, 0, 0.6};
    std::copy_n(marker, 3, car.AeroMarker_1);
    car.Fr1.t_0[0] = 7;
    car.PartA.Con.Sensor.Vel_0[0] = 10;
    Vehicle.Wind_v[1] = 0;
    ASSERT_EQ(Car_CalcAero(0.001), 0);
    EXPECT_EQ(car.Aero.RefPos_0[0], 8.5);
    EXPECT_EQ(car.Aero.BodyVel_0[0], 10);
    EXPECT_EQ(car.Aero_vres_1[0], -10);
    EXPECT_EQ(car.Aero_tau_1, 0);
    EXPECT_NEAR(car.Aero_Frc_1[0], -36.15, 1e-5);
    EXPECT_EQ(car.Aero.IF.Frc_1[0], car.Aero_Frc_1[0]);

    /* wind blowing towards the right: the car is pushed to the right */
    Vehicle.Wind_v[1] = -1;
    ASSERT_EQ(Car_CalcAero(0.001), 0);
    EXPECT_NEAR(car.Aero_tau_1, std::atan2(1.0, 10.0), 1e-12);
    EXPECT_EQ(car.Aero_tau2_1, car.Aero_tau_1);
    EXPECT_LT(car.Aero_Frc_1[1], 0);
    Aero_Delete(&car.Aero);
}

/* Without an aero kind the flow angles feed only their quantities: in the simulation phase they
 * keep their values until a reader takes one (from the next call on), and are formed in every
 * other phase; the approach flow is formed always. */
TEST_F(AeroCar, FlowAngleWithoutAKindOnlyWhileAReaderTakesIt)
{
    build(false);
    ASSERT_EQ(DDict_Init(), 0);
    ASSERT_EQ(Car_DeclQuants(), 0);
    ASSERT_EQ(car.Aero.Calc.Func, nullptr);
    car.PartA.Con.Sensor.Vel_0[0] = 10;
    Vehicle.Wind_v[1] = -1;
    const double tau = std::atan2(1.0, 10.0);
    auto calc = [](int phase) {
        Car.SimPhase = phase;
        car.Aero.IF.tau_1 = car.Aero.IF.tau_1Wrapped = 7.0;
        ASSERT_EQ(Car_CalcAero(0.001), 0);
    };

    calc(SP_Sim);
    EXPECT_EQ(car.Aero_tau_1, 7.0);
    EXPECT_EQ(car.Aero_tau2_1, 7.0);
    EXPECT_EQ(car.Aero_vres_1[0], -10);
    EXPECT_EQ(car.Aero_vres_1[1], -1);
    calc(SP_PrepWhlRoad);
    EXPECT_EQ(car.Aero_tau_1, tau);
    EXPECT_EQ(car.Aero_tau2_1, tau);

    ASSERT_NE(DDictFind("Car.Aero.tau2_1"), nullptr);
    calc(SP_Sim);
    EXPECT_EQ(car.Aero_tau_1, tau);
    EXPECT_EQ(car.Aero_tau2_1, tau);
    DDict_Cleanup();
}

} // namespace
