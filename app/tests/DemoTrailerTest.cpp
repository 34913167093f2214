// The demo car towing the demo trailer (DemoRunSemi): the batch run ends cleanly and names the
// trailer's skin in its result, the trailer's and its brake's quantities exist, and test runs that
// reload the car and trailer every time release what each one made.
#include "app/App.h"
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "brake_steer/Brake.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "platform/Platform.h"
#include "quantities/DDict.h"
#include "vehicle/Trailer.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(DemoTrailer, TheSemiTrailerRunEndsCleanlyAndNamesTheTrailersSkin)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demotrailer_", root, proj, out);
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoRunSemi", 2, {"-noyux"});
    EXPECT_GT(e.n, 1000u);
    std::string info;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput"))
        for (const auto& f : fs::directory_iterator(host.path()))
            if (f.path().extension() == ".info" && f.path().stem().extension() == ".erg")
                info = kstest::readFile(f.path());
    EXPECT_NE(info.find("Anim.Trailer.0.MovieSkin ="), std::string::npos) << info;
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("Trailer data set 'DemoTrailer' loaded"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_END\t\tTest run 'DemoRunSemi' finished"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    std::error_code ec;
    if (!::testing::Test::HasFailure())
        fs::remove_all(root, ec);
}

/* Before any trailer is loaded the dictionary has the first trailer's quantities when "Trailer"
 * is listed among the additional quantities. */
TEST(DemoTrailer, TheDictionaryDumpListsTheTrailerWhenAsked)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demotrailer_", root, proj, out);
    const pid_t pid = kstest::spawnProgram(
        root, out, {"-noyux", "-projectdir", proj.string(), "-kv", "DataDict.AddQuants=Trailer", "-dump-dict"});
    int code = -1;
    ASSERT_EQ(Plat_WaitProcess(pid, 120, &code), 0);
    EXPECT_EQ(code, 0) << kstest::readFile(out);
    std::string dict;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput"))
        dict = kstest::readFile(host.path() / "DataDict");
    for (const char* n : {" = Tr.Fr1.tx ", " = Tr.Hitch.Frc2Tr.x ", " = Tr.SimPhase "})
        EXPECT_NE(dict.find(n), std::string::npos) << n;
    EXPECT_EQ(dict.find(" = Tr2."), std::string::npos);
    std::error_code ec;
    if (!::testing::Test::HasFailure())
        fs::remove_all(root, ec);
}

TEST(DemoTrailer, QuantitiesOfTheTrailerAndRunsThatReloadEverything)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demotrailer_", root, proj, out);
    {
        std::string run = kstest::readFile(proj / "Data/TestRun/DemoRunSemi");
        const std::string from = "Vehicle.Reload = Auto";
        run.replace(run.find(from), from.size(), "Vehicle.Reload = Always");
        std::ofstream(proj / "Data/TestRun/SemiAlways") << run;
    }
    int code = -1;
    /* The start thread's time limit counts the waiting cycles' simulated time: outside the run
     * the cycles go at ten times real time, so a start slowed by a loaded machine stays within it. */
    ASSERT_EQ(kstest::startInProcess({"kestrion", "-noyux", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000",
                                      "-kv", "SimParam.TAccelIdle=10", "-tstop", "0.05"},
                                     &code),
              0);
    for (int k = 0; k < 10; k++) {
        SCOPED_TRACE(k);
        const int err0 = Log_nError;
        ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", "SemiAlways", nullptr, nullptr), 0);
        ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Simulate; }));
        EXPECT_EQ(SimCore.nTrailer, 1);
        EXPECT_EQ(Vehicle_nTrailer, 1);
        EXPECT_EQ(SimCore.VhclReloaded, 1);
        for (const char* n : {"Tr.Fr1.tx", "Tr.Hitch.Frc2Tr.x", "Tr.Brake.Trq_WB_FL", "Tr.Brake.Trq_RR_tot"})
            EXPECT_NE(DDictFind(n), nullptr) << n;
        /* no brake keys: NoBrake on the trailer's four wheels */
        EXPECT_EQ(TrBrake.CfgIF ? TrBrake.CfgIF->nWheels : 0, 4);
        EXPECT_EQ(Trailer.SimPhase, 7);   /* "SP Sim": its start conditions ran */
        /* no "Hitch.c": 4 pi m1 m2 / (m1 + m2) f^2 of the car's 1300 kg, the trailer body's 500 kg
         * and the 60 points' frequency of 1 / 60 ms */
        EXPECT_NEAR(trailer.Hitch.c[0], 1.26052e6, 100);
        ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Idle; }));
        EXPECT_EQ(Log_nError, err0);
    }
    /* a run without trailer drops it */
    ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", "DemoRun", nullptr, nullptr), 0);
    ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Simulate; }));
    EXPECT_EQ(SimCore.nTrailer, 0);
    EXPECT_EQ(SimCore.TrailerInf[0], nullptr);
    EXPECT_EQ(Trailer.SimPhase, 8);
    ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Idle; }));
    SimCore_RequestShutdown();
    kstest::runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);
    std::error_code ec;
    if (!::testing::Test::HasFailure())
        fs::remove_all(root, ec);
}

} // namespace
