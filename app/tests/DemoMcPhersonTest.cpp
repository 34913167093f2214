// The demo car on McPherson front struts (DemoCarMcPherson with the multibody axle
// DemoMcPhersonF), as the program runs it: it stands on its wheels, brakes like the demo car on
// its linear kinematics, and logs, stores and prints what the axle model promises.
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

namespace {

using kstest::Erg;

class DemoMcPherson : public kstest::DemoSuspRun {
protected:
    DemoMcPherson() : DemoSuspRun("ks_mcpherson_") {}
};

TEST_F(DemoMcPherson, StandsOnItsWheels)
{
    const Erg e = run("DemoRunMcPherson", 10);
    ASSERT_NO_FATAL_FAILURE(expectStands(e));
    const size_t last = e.n - 1;
    /* its springs carry it at the design position: the body rests as high as DemoCar's does */
    const Erg ref = run("DemoRun", 10);
    ASSERT_GT(ref.n, 9000u);
    EXPECT_NEAR(e["Car.Fr1.tz"][last], ref["Car.Fr1.tz"][ref.n - 1], 1e-3);
}

/* the same axle on an elastically mounted subframe with its steering box */
TEST_F(DemoMcPherson, ExtendedAxleStandsOnItsWheels)
{
    expectStands(run("DemoRunMcPhersonExt", 10));
}

TEST_F(DemoMcPherson, BrakesLikeTheLinearAxleAndStands)
{
    const Erg ref = run("BrakeStop", -1);
    const Erg e = run("BrakeStopMcPherson", -1);
    ASSERT_NO_FATAL_FAILURE(expectBrakesLike(e, ref, 0.03));
    /* the axle's quantities in the results; the optional ones only on request */
    for (const char* q : {"McPherson.SuspF.OSRate", "McPherson.SuspF.WCL.tz", "McPherson.SuspF.WCL.r_zxy.x",
                          "McPherson.SuspF.Vhcl.Bush2DampL.Frc.x", "McPherson.SuspF.WshbL.BushF2Vhcl.tx",
                          "McPherson.SuspF.PlungL.Frc2Wheel"})
        EXPECT_EQ(e.ch.count(q), 1u) << q;
    EXPECT_EQ(e["McPherson.SuspF.OSRate"][0], 2.0);
    EXPECT_EQ(e.ch.count("McPherson.SuspF.tz_RefWheel2WishLowL"), 0u);
    const Erg q = run("BrakeStopMcPherson", 1, {"-kv", "DataDict.AddQuants=McPherson"});
    EXPECT_EQ(q.ch.count("McPherson.SuspF.tz_RefWheel2WishLowL"), 1u);
    EXPECT_EQ(q.ch.count("McPherson.SuspF.tz_RefWheel2WishLowR"), 1u);
}

TEST_F(DemoMcPherson, PrintsItsParametersWithDiagnostics)
{
    run("DemoRunMcPherson", 0.1, {"-c"});
    const std::string l = log();
    for (const char* s : {"McPherson Axle Model Parameters", "---- Bodies:", "Vhcl2CarrierL:   ",
                          "StLinkR2WC", "TireL tz0:", "Bench: RegulaFalsi-Calls: ", "OSRate: 2",
                          "Carrier L GenMass:"})
        EXPECT_NE(l.find(s), std::string::npos) << s;
    size_t bushings = 0;
    for (size_t at = l.find("Bushing "); at != std::string::npos; at = l.find("Bushing ", at + 1))
        bushings++;
    EXPECT_EQ(bushings, 10u);
    for (const char* body : {"Wheel L", "Carrier R", "Damper L", "Wishbone R", "SteerRack",
                             "SteerRod L", "StabiBar R", "StabiLink L"})
        EXPECT_NE(l.find(body), std::string::npos) << body;
}

/* Without a free length of the front spring the axle cannot find its preloads: New fails
 * before any sweep, and the run does not start. */
TEST_F(DemoMcPherson, RefusesASpringWithoutFreeLength)
{
    std::string car = kstest::readFile(proj / "Data/Vehicle/DemoCar");
    car = std::regex_replace(car, std::regex("\nSuspF\\.Spring\\.l0 = [^\n]*"), "");
    car += "SuspF.Kin.FName = DemoMcPhersonF\n";
    std::ofstream(proj / "Data/Vehicle/DemoCarNoL0", std::ios::binary) << car;
    std::string tr = kstest::readFile(proj / "Data/TestRun/DemoRunMcPherson");
    tr = std::regex_replace(tr, std::regex("\nVehicle = DemoCarMcPherson\n"), "\nVehicle = DemoCarNoL0\n");
    std::ofstream(proj / "Data/TestRun/DemoRunNoL0", std::ios::binary) << tr;
    const pid_t pid = kstest::spawnProgram(root, out, {"-noyux", "-projectdir", proj.string(), "-kv",
                                                       "SimParam.TAccel=1000", "-tstop", "1", "+DemoRunNoL0"});
    int code = -1;
    ASSERT_EQ(Plat_WaitProcess(pid, 120, &code), 0);
    kstest::reap(pid);
    const std::string l = log();
    EXPECT_NE(l.find("Spring length l0 of suspension module 0 must be initialized for McPherson model"),
              std::string::npos) << l;
    EXPECT_EQ(l.find("Bench: RegulaFalsi"), std::string::npos);
    EXPECT_EQ(end().find("EndState = SIM_END"), std::string::npos);
}

} // namespace
