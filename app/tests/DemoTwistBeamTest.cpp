// The demo car on a twist-beam rear axle (DemoCarTwistBeam with the multibody axle
// DemoTwistBeamR), as the program runs it: it stands on its wheels, and from 72 km/h it
// brakes like the car on its linear rear axle and stands; likewise the extended kind
// (DemoCarTwistBeamExt).
#include "app/tests/ErgFile.h"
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

class DemoTwistBeam : public ::testing::Test {
protected:
    fs::path root, proj, out;
    void SetUp() override { kstest::copyDemo("ks_twistbeam_", root, proj, out); }
    void TearDown() override
    {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(root, ec);
    }
    Erg run(const std::string& tr, double tstop, const std::vector<std::string>& extra = {})
    {
        /* with "+" the program writes its end file END */
        std::vector<std::string> args = {"-noyux"};
        args.insert(args.end(), extra.begin(), extra.end());
        return kstest::runToErg(root, proj, out, "+" + tr, tstop, args);
    }
    std::string log() { return kstest::firstLog(proj); }
    std::string end() { return kstest::readFile(root / "END"); }
};

void expectCleanEnd(const std::string& log, const std::string& end)
{
    EXPECT_NE(end.find("EndState = SIM_END"), std::string::npos) << end;
    EXPECT_NE(end.find("nErrors = 0"), std::string::npos) << end;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("Model instability"), std::string::npos);
    EXPECT_EQ(log.find("Please adapt"), std::string::npos);
}

TEST_F(DemoTwistBeam, StandsOnItsWheels)
{
    const Erg e = run("DemoRunTwistBeam", 10);
    ASSERT_GT(e.n, 9000u);
    expectCleanEnd(log(), end());
    const size_t last = e.n - 1;
    const double fz = e["Car.FzFL"][last] + e["Car.FzFR"][last] + e["Car.FzRL"][last] + e["Car.FzRR"][last];
    EXPECT_NEAR(fz / (G * Mass), 1.0, 0.005);
    EXPECT_LT(std::fabs(e["Car.Fr1.vz"][last]), 1e-3);
}

/* The mean deceleration while braking at full pressure, from 2 s to the last record above 3 m/s. */
double tbBrakingDecel(const Erg& e)
{
    const size_t a = e.at(2.0);
    size_t b = a;
    while (b < e.n && e["Car.vx"][b] > 3)
        b++;
    double s = 0;
    for (size_t i = a; i < b; i++)
        s += e["Car.ax"][i];
    return b > a ? -s / (double)(b - a) : NAN;
}

TEST_F(DemoTwistBeam, BrakesLikeTheLinearAxleAndStands)
{
    const Erg ref = run("BrakeStop", -1);
    const Erg e = run("BrakeStopTwistBeam", -1);
    ASSERT_GT(e.n, 5000u);
    expectCleanEnd(log(), end());
    EXPECT_NEAR(tbBrakingDecel(e) / tbBrakingDecel(ref), 1.0, 0.03);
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
    expectCleanEnd(log(), end());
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
    expectCleanEnd(log(), end());
    EXPECT_NEAR(tbBrakingDecel(e) / tbBrakingDecel(ref), 1.0, 0.03);
    EXPECT_LT(std::fabs(e["Car.vx"][e.n - 1]), 0.01);
}

} // namespace tb_demo
