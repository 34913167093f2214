// A batch run that did not end cleanly says why in one line on standard error (its end state,
// its first error and the log's path); the messages name what is missing and who named it. A
// clean run writes nothing there.
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

class BatchEndLine : public kstest::DemoProjectTest {
protected:
    BatchEndLine() : DemoProjectTest("ks_endline_") {}

    /* Runs the program with standard output and standard error apart; the exit code. */
    int run(const std::vector<std::string>& args)
    {
        std::string cmd = "cd '" + root.string() + "' && YUXPORT=0 exec '" KS_EXE "'";
        for (const auto& a : args)
            cmd += " '" + a + "'";
        cmd += " > '" + out.string() + "' 2> '" + (root / "stderr.txt").string() + "'";
        const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(Plat_Spawn(argv, &pid), 0);
        int code = -1;
        EXPECT_EQ(Plat_WaitProcess(pid, 60, &code), 0);
        kstest::reap(pid);
        err = readFile(root / "stderr.txt");
        return code;
    }
    int runBatch(const std::string& testRun, const char* tstop = "1")
    {
        return run({"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", tstop, testRun});
    }
    /* A copy of a test run with one line replaced (regex, multi-line). */
    void copyRun(const std::string& from, const std::string& to, const std::string& pattern,
                 const std::string& repl, const std::string& dir = "TestRun")
    {
        const std::string text = readFile(proj / "Data" / dir / from);
        const std::string changed = std::regex_replace(text, std::regex(pattern, std::regex::multiline), repl);
        ASSERT_NE(changed, text) << pattern;
        std::ofstream(proj / "Data" / dir / to, std::ios::binary) << changed;
    }

    std::string err;
};

TEST_F(BatchEndLine, FailedRunsSayWhyInOneLine)
{
    copyRun("DemoRun", "Vehicel", "^Vehicle = DemoCar$", "Vehicel = DemoCar");
    copyRun("DemoRun", "NoRoadFile", "^Road.FName = DemoRoad$", "Road.FName = DemoRaod");
    copyRun("DemoCar", "DemoCarBadTire", "^Tire.2 = DemoTire$", "Tire.2 = DemoTyre", "Vehicle");
    copyRun("DemoRun", "NoTireFile", "^Vehicle = DemoCar$", "Vehicle = DemoCarBadTire");
    /* a full steering-wheel turn at 72 km/h on DemoRoad: off the road's edge within 2 s */
    copyRun("DemoRun", "OffRoad", "^DrivMan.nDMan = 1$",
            "DrivMan.Init.Velocity = 72\nDrivMan.nDMan = 1\nDrivMan.0.SteerMode = Angle\n"
            "DrivMan.0.LatDyn = Step 90 0 0.5");
    const std::string tr = (proj / "Data/TestRun").string() + "/";
    const struct {
        const char* Run;
        const char* State;
        std::vector<std::string> Says;   /* in the first error's text */
    } cases[] = {
        {"NoSuchRun", "SIM_ABORT, start failed",
         {"Test run 'NoSuchRun' not found (file '" + tr + "NoSuchRun')"}},
        {"Vehicel", "SIM_ABORT, start failed",
         {"Test run 'Vehicel' names no vehicle (no key 'Vehicle' or empty entry in '" + tr + "Vehicel')"}},
        {"NoRoadFile", "SIM_ABORT, start failed",
         {"Road (key 'Road.FName' in '" + tr + "NoRoadFile'): Can't read file '", "/Data/Road/DemoRaod'"}},
        {"NoTireFile", "SIM_ABORT, start failed",
         {"Tire: Can't read file '", "/Data/Tire/DemoTyre': not found (key 'Tire.2' in '",
          "/Data/Vehicle/DemoCarBadTire')"}},
        {"OffRoad", "SIM_ABORT at ", {"Vehicle leaves road at about x="}},
        {"DemoUSonic", "SIM_ABORT, start failed",
         {"Vehicle USonicRSI 0: Not enough free GPUSensors available: a GPU sensor render process must run",
          "the demo's is 'StartupUSonic'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Run);
        fs::remove_all(proj / "SimOutput");
        EXPECT_EQ(runBatch(c.Run, "5"), 1) << readFile(out);
        /* one line, and only that */
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_EQ(err.rfind(std::string("kestrion: test run '") + c.Run + "' did not end cleanly (", 0), 0u) << err;
        EXPECT_NE(err.find(c.State), std::string::npos) << err;
        for (const auto& s : c.Says)
            EXPECT_NE(err.find(s), std::string::npos) << s << "\n" << err;
        /* the log it names exists and holds the same error */
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, std::regex("; log '([^']+)'\n$"))) << err;
        ASSERT_TRUE(fs::is_regular_file(m[1].str())) << err;
        EXPECT_NE(readFile(m[1].str()).find("ERROR\t\t" + c.Says[0]), std::string::npos) << readFile(m[1].str());
    }
    /* the misspelt vehicle key is said once, not once per wheel */
    fs::remove_all(proj / "SimOutput");
    runBatch("Vehicel");
    EXPECT_EQ(kstest::firstLog(proj).find("No key 'Tire."), std::string::npos) << kstest::firstLog(proj);
}

TEST_F(BatchEndLine, CleanRunWritesNothingOnStandardError)
{
    EXPECT_EQ(runBatch("DemoRun", "0.5"), 0) << readFile(out);
    EXPECT_EQ(err, "");
}

}  // namespace
