// The residuals of the car's equilibria, evaluated directly on the car built in code.
#include "vehicle/tests/carBuild.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "vehicle/startcond/CarEquilInt.h"
#include "vehicle/startcond/VhclStartCond.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace cartest;

class StartCondEquil : public ::testing::Test {
protected:
    CarBuild cb;
    void SetUp() override
    {
        ASSERT_EQ(cb.make(), 0);
        SimCore.State = SCState_StartSim;
        Car_SetSimPhase(SP_PrepModelKO);
        Log_Reset();
        carEquil.nErrStart = Log_nError;
    }
    void TearDown() override
    {
        VehicleModelId = 0;
        for (tMount& m : car.Mount)
            m.Active = 0;
        Log_Reset();
    }
};

/* Unknowns of the body-position system: 3 + corners, + 2 for a flexible frame, + 5 per mounted
 * body that is on (none while they are switched off). */
TEST_F(StartCondEquil, BodyPositionUnknowns)
{
    double x0[CAREQUIL_NUNK + 2];
    EXPECT_EQ(CarEquil_ModelBase(x0, true), 7);
    VehicleModelId = 1;
    car.Mount[MOUNT_CAB].Active = 1;
    EXPECT_EQ(CarEquil_ModelBase(x0, true), 14);
    EXPECT_EQ(CarEquil_ModelBase(x0, false), 9);
    car.Mount[MOUNT_ENG].Active = 1;
    EXPECT_EQ(CarEquil_ModelBase(x0, true), 19);
    /* switched off, a body neither counts nor pushes on the frames */
    int on[MOUNT_N];
    car.Mount[MOUNT_CAB].FrcOnFr1A[0].Frc[2] = 500;
    car.Mount[MOUNT_ENG].GenFrcEl[2].El.Frc = 40;
    CarEquil_BodiesOff(on);
    EXPECT_EQ(CarEquil_ModelBase(x0, true), 9);
    EXPECT_EQ(car.Mount[MOUNT_CAB].FrcOnFr1A[0].Frc[2], 0.0);
    EXPECT_EQ(car.Mount[MOUNT_ENG].GenFrcEl[2].El.Frc, 0.0);
    CarEquil_BodiesRestore(on);
    EXPECT_EQ(car.Mount[MOUNT_CAB].Active, 1);
    EXPECT_EQ(car.Mount[MOUNT_PLF].Active, 0);
}

/* The spring-preload patterns: heave lengthens all, pitch the front and shortens the rear, roll
 * the left and shortens the right. */
TEST_F(StartCondEquil, SpringPreloadPatterns)
{
    const struct {
        double x[3];
        double dl[4];   /* FL, FR, RL, RR */
    } cases[] = {
        {{0.01, 0, 0}, {0.01, 0.01, 0.01, 0.01}},
        {{0, 0.01, 0}, {0.01, 0.01, -0.01, -0.01}},
        {{0, 0, 0.01}, {0.01, -0.01, 0.01, -0.01}},
    };
    double l0[4];
    for (int i = 0; i < 4; i++)
        l0[i] = car.Corner[i]->spring.offset;
    for (const auto& c : cases) {
        carEquil.nUnk = 3;
        carEquil.nIter = 0;
        carEquil.x0[0] = carEquil.x0[1] = carEquil.x0[2] = 0.0;
        double f[3];
        Car_GlsKinCfg(c.x, f, nullptr);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(car.Corner[i]->spring.offset - l0[i], c.dl[i], 1e-12) << i;
        for (int i = 0; i < 4; i++)
            car.Corner[i]->spring.offset = l0[i];
    }
}

/* Body-position residuals: with a pitch base of 0 the height is the plain offset and the first
 * residual the plain vertical acceleration; as the car was set up it is at rest. After a logged
 * error every evaluation answers zeros and leaves the car alone. */
TEST_F(StartCondEquil, BodyPositionResiduals)
{
    tCarEquil& E = carEquil;
    E.nUnk = CarEquil_ModelBase(E.x0, true);
    E.nIter = 0;
    const double z0 = E.x0[0];
    double x[7] = {0, 0, 0, 0, 0, 0, 0}, f[7];
    Car_GlsModel(x, f, nullptr);
    for (int i = 0; i < 7; i++)
        EXPECT_NEAR(f[i], 0.0, 0.1) << i;

    x[0] = 0.01;
    Car_GlsModel(x, f, nullptr);
    EXPECT_EQ(car.Fr1.t_0[2], z0 + 0.01);
    EXPECT_EQ(f[0], car.Fr1.a_0[2]);
    /* lifted by 1 cm with the travels kept, the tires carry 2000 N less: the wheels accelerate
     * against the body by that force over their mass */
    for (int i = 3; i < 7; i++)
        EXPECT_NEAR(std::fabs(f[i]), 0.01 * TireStiffness / CornerMass, 0.1 * 0.01 * TireStiffness / CornerMass) << i;
    EXPECT_EQ(E.nIter, 2);

    LogCatcher log;
    LogErrF(EC_General, "model error");
    x[0] = 0.05;
    Car_GlsModel(x, f, nullptr);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(f[i], 0.0) << i;
    EXPECT_EQ(car.Fr1.t_0[2], z0 + 0.01);
}

/* Wheel-speed residuals: the belt against the ground at the rim speed tried; the twin follows
 * its main tire. */
TEST_F(StartCondEquil, WheelSpeedResiduals)
{
    tCarEquil& E = carEquil;
    Car_SetSimPhase(SP_PrepWhlPlane);
    car.Fr1.v_0[0] = 10;
    Car_Calc(0.0);
    E.nUnk = 4;
    for (int i = 0; i < 4; i++)
        E.x0[i] = 10 / TireRadius;
    double x[4] = {0, 0, 0, 0}, f[4];
    Car_GlsTireSlip(x, f, nullptr);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(car.TireObj[i].IF.Rim_rotv, 10 / TireRadius) << i;
        EXPECT_NEAR(f[i], car.TireObj[i].IF.vBelt - car.TireObj[i].IF.P_v0_W[0], 1e-12) << i;
    }
    /* faster rims: the belt runs ahead */
    const double f0 = f[0];
    x[0] = 1.0;
    Car_GlsTireSlip(x, f, nullptr);
    EXPECT_GT(f[0], f0);
}

} // namespace
