// What a built car hands its steering: the sign test (the positive direction of the rack is
// whichever turns the left front wheel to the left, found by moving the rack both ways through the
// corner's kinematics), and in every step the corners' loads on the steer coordinates.
#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "vehicle/tests/carBuild.h"

#include <gtest/gtest.h>

namespace {

struct SignCase {
    double slope;     /* rad/m of the left wheel per rack travel */
    double posSign;
};

class SteerSign : public ::testing::TestWithParam<SignCase> {};

TEST_P(SteerSign, RackDirectionFollowsTheLeftWheel)
{
    const SignCase c = GetParam();
    cartest::CarBuild cb;
    cb.frontSteerSlope = c.slope;
    ASSERT_EQ(cb.make(), 0);

    Log_Reset();
    Steering_Init();
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "Steering.Rack2StWhl", "100");
    ASSERT_EQ(Steering_RatioInit(inf, CarCorner_LeftSteerAngleAt), 0);
    EXPECT_NEAR(Steering_CentreRatio(), 0.01, 1e-12);
    /* The sign test moves the rack to -/+0.0017453292 m; the kinematics are linear in the rack,
     * so the left wheel turns by slope times the travel between them. */
    auto leftAt = [](double q) {
        car.Corner[0]->q[6] = q;
        CarCorner_CalcKin(0);
        return car.Corner[0]->kin[SUSP_RZ];
    };
    const double travel = 0.17453292 * Steering_CentreRatio();
    EXPECT_NEAR(travel, 0.0017453292, 1e-15);
    EXPECT_NEAR(leftAt(travel) - leftAt(-travel), c.slope * 2 * 0.0017453292, 1e-9);
    car.Corner[0]->q[6] = car.Corner[1]->q[6] = 0.01;   /* the test must centre the rack again */

    /* the default PosSign of a kind is the one the test found */
    InfoSetString(inf, "Steering.Kind", "GenAngle");
    InfoSetString(inf, "FileIdent", "Kestrion-Car 9");
    Steering_GenAngle_Register();
    ASSERT_EQ(Steering_New(inf, CarCorner_LeftSteerAngleAt), 0);
    ASSERT_NE(Steering.CfgIF, nullptr);
    EXPECT_EQ(Steering.CfgIF->PosSign, c.posSign);
    /* the test leaves the rack centred */
    EXPECT_EQ(car.Corner[0]->q[6], 0.0);
    EXPECT_EQ(car.Corner[1]->q[6], 0.0);
    Steering_Delete();
    InfoParam_Bind(InfoParamId_Steering, nullptr);
    InfoDestroy(inf);
}

INSTANTIATE_TEST_SUITE_P(Slopes, SteerSign,
                         ::testing::Values(SignCase{5.0, 1.0}, SignCase{-5.0, -1.0}));

/* The car's step hands the steering the loads its corners had after the step before: the
 * steering no longer reaches into the corners itself, so a car that forgot them would steer
 * against zero loads. */
TEST(SteerLoadsOfACar, EveryStepWritesTheCornerLoadsIntoTheSteeringInputs)
{
    cartest::CarBuild cb;
    ASSERT_EQ(cb.make(), 0);
    Steering_Init();
    for (bool disabled : {true, false}) {
        SCOPED_TRACE(disabled);
        SteeringDisabled = disabled;
        for (int i = 0; i < 4; i++) {
            car.Corner[i]->GenFrc[2] = 100.0 * (i + 1);
            car.Corner[i]->GenInert[2] = i + 1.0;
        }
        Steering.L = Steering.R = Steering.RL = Steering.RR = tSteeringIFWheel{};
        cb.run(1);
        EXPECT_EQ(Steering.L.Frc, 100.0);
        EXPECT_EQ(Steering.R.Frc, 200.0);
        EXPECT_EQ(Steering.RL.Frc, 300.0);
        EXPECT_EQ(Steering.RR.Frc, 400.0);
        EXPECT_EQ(Steering.L.Inert, 1.0);
        EXPECT_EQ(Steering.RR.Inert, 4.0);
    }
    SteeringDisabled = 1;
}

} // namespace
