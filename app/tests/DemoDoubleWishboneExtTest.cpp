// The demo car on a double-wishbone front axle on a subframe (DemoCarDoubleWishboneExt with the
// multibody axle DemoDoubleWishboneExtF in its dynamic mode), as the program runs it: it stands
// on its wheels and brakes like the demo car on its linear kinematics.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace dwx_demo {

using kstest::Erg;

/* DemoCar's mass (kg) and gravity. */
constexpr double Mass = 1160.0, G = 9.806;

class DemoDoubleWishboneExt : public ::testing::Test {
protected:
    fs::path root, proj, out;
    void SetUp() override { kstest::copyDemo("ks_doublewishboneext_", root, proj, out); }
    void TearDown() override
    {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(root, ec);
    }
    Erg run(const std::string& tr, double tstop)
    {
        /* with "+" the program writes its end file END */
        return kstest::runToErg(root, proj, out, "+" + tr, tstop, {"-noyux"});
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
}

/* The mean deceleration while braking at full pressure, from 2 s to the last record above 3 m/s. */
double brakingDecel(const Erg& e)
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

TEST_F(DemoDoubleWishboneExt, StandsOnItsWheelsInDynamicMode)
{
    const Erg e = run("DemoRunDoubleWishboneExt", 10);
    ASSERT_GT(e.n, 9000u);
    expectCleanEnd(log(), end());
    const size_t last = e.n - 1;
    const double fz = e["Car.FzFL"][last] + e["Car.FzFR"][last] + e["Car.FzRL"][last] + e["Car.FzRR"][last];
    EXPECT_NEAR(fz / (G * Mass), 1.0, 0.005);
    EXPECT_LT(std::fabs(e["Car.Fr1.vz"][last]), 1e-3);
}

TEST_F(DemoDoubleWishboneExt, BrakesLikeTheLinearAxleAndStands)
{
    const Erg ref = run("BrakeStop", -1);
    const Erg e = run("BrakeStopDoubleWishboneExt", -1);
    ASSERT_GT(e.n, 5000u);
    expectCleanEnd(log(), end());
    EXPECT_NEAR(brakingDecel(e) / brakingDecel(ref), 1.0, 0.03);
    EXPECT_LT(std::fabs(e["Car.vx"][e.n - 1]), 0.01);
    EXPECT_EQ(e.ch.count("DoubleWishbone.SuspF.WCL.tz"), 1u);
    /* the run shows the kind: its subframe is in the output */
    EXPECT_EQ(e.ch.count("DoubleWishbone.SuspF.Subfrm.tz"), 1u);
}

} // namespace dwx_demo
