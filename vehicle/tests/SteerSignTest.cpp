// The steering's sign test on a built car: the positive direction of the rack is whichever turns
// the left front wheel to the left, found by moving the rack both ways through the corner's
// kinematics.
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
    ASSERT_EQ(Steering_RatioInit(inf), 0);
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
    ASSERT_EQ(Steering_New(inf), 0);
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

} // namespace
