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

/* DemoCar's mass (kg) and gravity. */
constexpr double Mass = 1300.0, G = 9.806;

class DemoTwistBeam : public kstest::DemoSuspRun {
protected:
    DemoTwistBeam() : DemoSuspRun("ks_twistbeam_") {}
};

TEST_F(DemoTwistBeam, StandsOnItsWheels)
{
    const Erg e = run("DemoRunTwistBeam", 10);
    ASSERT_GT(e.n, 9000u);
    expectCleanEnd();
    const size_t last = e.n - 1;
    const double fz = e["Car.FzFL"][last] + e["Car.FzFR"][last] + e["Car.FzRL"][last] + e["Car.FzRR"][last];
    EXPECT_NEAR(fz / (G * Mass), 1.0, 0.005);
    EXPECT_LT(std::fabs(e["Car.Fr1.vz"][last]), 1e-3);
}

TEST_F(DemoTwistBeam, BrakesLikeTheLinearAxleAndStands)
{
    const Erg ref = run("BrakeStop", -1);
    const Erg e = run("BrakeStopTwistBeam", -1);
    ASSERT_GT(e.n, 5000u);
    expectCleanEnd();
    EXPECT_NEAR(kstest::brakingDecel(e) / kstest::brakingDecel(ref), 1.0, 0.03);
    EXPECT_LT(std::fabs(e["Car.vx"][e.n - 1]), 0.01);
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
    const Erg e = run("DemoRunTwistBeamExt", 10);
    ASSERT_GT(e.n, 9000u);
    expectCleanEnd();
    const size_t last = e.n - 1;
    const double fz = e["Car.FzFL"][last] + e["Car.FzFR"][last] + e["Car.FzRL"][last] + e["Car.FzRR"][last];
    EXPECT_NEAR(fz / (G * Mass), 1.0, 0.005);
    EXPECT_LT(std::fabs(e["Car.Fr1.vz"][last]), 1e-3);
}

TEST_F(DemoTwistBeam, ExtendedBrakesLikeTheLinearAxleAndStands)
{
    const Erg ref = run("BrakeStop", -1);
    const Erg e = run("BrakeStopTwistBeamExt", -1);
    ASSERT_GT(e.n, 5000u);
    expectCleanEnd();
    EXPECT_NEAR(kstest::brakingDecel(e) / kstest::brakingDecel(ref), 1.0, 0.03);
    EXPECT_LT(std::fabs(e["Car.vx"][e.n - 1]), 0.01);
}

} // namespace tb_demo
