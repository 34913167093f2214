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
    /* BrakeStopTwistBeamExt for 3 s, which must fail: its log */
    std::string failedRun()
    {
        fs::remove_all(proj / "SimOutput");
        const pid_t pid = kstest::spawnProgram(
            root, out, {"-noyux", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "3", "BrakeStopTwistBeamExt"},
            "");
        int code = -1;
        EXPECT_EQ(Plat_WaitProcess(pid, 300, &code), 0);
        kstest::reap(pid);
        EXPECT_NE(code, 0);
        return log();
    }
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

/* One step off the demo: the extended axle's beam bushing twice and twenty times as stiff still
 * starts and brakes like the linear axle (its start condition failed from twice on, naming
 * neither axle nor key); one that cannot be balanced, the left arm's body bushing a thousand
 * times its right partner's rate along the preload they share, fails the start naming the
 * suspension and both keys. */
TEST_F(DemoTwistBeam, ExtendedStartsWithAStifferBeamBushingOrSaysWhichKeyToChange)
{
    const Erg ref = run("BrakeStop", -1);
    const fs::path chassis = proj / "Data/Chassis/DemoTwistBeamExtR";
    const std::string data = kstest::readFile(chassis);
    auto with = [&](const char* key, const char* value) {
        const std::regex re(std::string("\n") + std::regex_replace(key, std::regex("\\."), "\\.") + " = [^\n]*");
        EXPECT_TRUE(std::regex_search(data, re)) << key;
        std::ofstream(chassis, std::ios::binary) << std::regex_replace(data, re, std::string("\n") + key + " = " + value);
    };
    for (const char* c : {"1e8", "1e9"}) {
        with("TrailArmL.Bush2TorsBeam.c_x", c);
        SCOPED_TRACE(c);
        expectBrakesLike(run("BrakeStopTwistBeamExt", -1), ref, 0.03);
    }
    with("TrailArmL.Bush2Vhcl.c_z", "1e9");
    const std::string l = failedRun();
    const size_t at = l.find("SuspR: the TwistBeamExtend axle's start condition leaves ");
    ASSERT_NE(at, std::string::npos) << l;
    EXPECT_NE(l.find("\"TrailArmL.Bush2Vhcl.c_z\" 1e+09 against \"TrailArmR.Bush2Vhcl.c_z\" 1e+06: make them equal", at),
              std::string::npos) << l;
    EXPECT_NE(l.find("Calculating TwistBeamExtend axle start condition failed", at), std::string::npos) << l;
}

/* The extended axle runs at the kind's default step weight (its data set has no "dano"), and an
 * axle whose step diverges says so, naming the suspension, before anything else loses the car:
 * at the weight 0.3 the step cannot hold the beam's stiff bushings. Before, the axle diverged at
 * the default 0.6 and the only message named the road sensor that lost the car 0.14 s later. */
TEST_F(DemoTwistBeam, ExtendedRunsAtTheDefaultWeightAndADivergingAxleSaysSo)
{
    const fs::path chassis = proj / "Data/Chassis/DemoTwistBeamExtR";
    const std::string data = kstest::readFile(chassis);
    EXPECT_FALSE(std::regex_search(data, std::regex("\ndano *=")));
    ASSERT_NE(data.find("\nOSRate = "), std::string::npos);
    run("SteadyTurnTwistBeamExt", 8);
    expectCleanEnd();

    std::ofstream(chassis, std::ios::binary) << std::regex_replace(data, std::regex("\nOSRate = "), "\ndano = 0.3\nOSRate = ");
    /* the run aborts on the error: the program ends with 1 */
    const std::string l = failedRun();
    const size_t at = l.find("SuspR: the TwistBeamExtend axle model diverges at T=");
    ASSERT_NE(at, std::string::npos) << l;
    EXPECT_NE(l.find("\"dano\" 0.3", at), std::string::npos) << l;
    EXPECT_EQ(l.rfind("not found on Road", at), std::string::npos) << l;
}

} // namespace tb_demo
