// The demo car on a twist-beam rear axle (DemoCarTwistBeam with the multibody axle
// DemoTwistBeamR), as the program runs it: it stands on its wheels, and from 72 km/h it
// brakes like the car on its linear rear axle and stands; likewise the extended kind
// (DemoCarTwistBeamExt).
#include "app/tests/ErgFile.h"
#include "app/tests/DemoSuspRun.h"
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace tb_demo {

using kstest::Erg;

class DemoTwistBeam : public kstest::DemoSuspRun {
protected:
    DemoTwistBeam() : DemoSuspRun("ks_twistbeam_") {}
};

TEST_F(DemoTwistBeam, StandsOnItsWheels)
{
    expectStands(run("DemoRunTwistBeam", 10));
}

TEST_F(DemoTwistBeam, BrakesLikeTheLinearAxleAndStands)
{
    const Erg ref = run("BrakeStop", -1);
    const Erg e = run("BrakeStopTwistBeam", -1);
    ASSERT_NO_FATAL_FAILURE(expectBrakesLike(e, ref, 0.03));
    /* it kept its course: no yaw to speak of on the straight road */
    double yaw = 0.0;
    for (size_t i = 0; i < e.n; i++)
        yaw = std::max(yaw, std::fabs(e["Car.YawRate"][i]));
    EXPECT_LT(yaw, 0.01);
}

/* The extended kind (DemoCarTwistBeamExt, the arms on bushings to the beam) in "Dyn" on its
 * one-time stiffness and damping tables: it stands on its wheels and brakes like the linear axle. */
TEST_F(DemoTwistBeam, ExtendedStandsOnItsWheels)
{
    expectStands(run("DemoRunTwistBeamExt", 10));
}

TEST_F(DemoTwistBeam, ExtendedBrakesLikeTheLinearAxleAndStands)
{
    const Erg ref = run("BrakeStop", -1);
    expectBrakesLike(run("BrakeStopTwistBeamExt", -1), ref, 0.03);
}

} // namespace tb_demo
