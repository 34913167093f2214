// Values no vehicle, driver or manoeuvre can have, one edit each of a demo data set: the start
// fails with exit code 1 and the console's one line names the first cause, with its key (or the
// data it is in), its value and its file; the refusals that only warn let the run go on and say
// what they took instead.
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

class RefusedValueRun : public kstest::DemoProjectTest {
protected:
    RefusedValueRun() : DemoProjectTest("ks_refusedvalue_") {}

    /* The data file below Data with one key's line replaced (or the line added). */
    void edit(const std::string& rel, const std::string& pattern, const std::string& line)
    {
        const fs::path p = proj / "Data" / rel;
        std::string text = readFile(p);
        const std::regex re(pattern);
        text = std::regex_search(text, re) ? std::regex_replace(text, re, line) : text + line + "\n";
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string run(const char* testRun, int* code)
    {
        fs::remove_all(proj / "SimOutput");
        const pid_t pid = kstest::spawnProgram(
            root, out, {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "2", testRun});
        EXPECT_EQ(Plat_WaitProcess(pid, 120, code), 0);
        kstest::reap(pid);
        return readFile(out);
    }
};

TEST_F(RefusedValueRun, TheConsoleLineNamesTheKeyTheValueAndTheFile)
{
    const struct {
        const char* file;
        const char* pattern;
        const char* line;
        const char* testRun;
        const char* console;   /* after "did not end cleanly (...): " */
    } cases[] = {
        {"Vehicle/DemoCar", "Aero\\.Ax = [^\n]*", "Aero.Ax = -2.2", "FullThrottle",
         "Aero Coeff6x1: Negative frontal area -2.2 of 'Aero.Ax', file '.*/Data/Vehicle/DemoCar'"},
        {"Vehicle/DemoCar", "\t0    0\\.30 ", "\t0    1e300 ", "FullThrottle",
         "Aero Coeff6x1: Coefficient 1e\\+300 out of range -100..100 in row 4, column 2 of 'Aero.Coeff', file "
         "'.*/Data/Vehicle/DemoCar'"},
        {"TestRun/Maneuvers", "DrivMan\\.0\\.TimeLimit = [^\n]*", "DrivMan.0.TimeLimit = -8", "Maneuvers",
         "Man 0: Negative limit -8 of 'DrivMan.0.TimeLimit', file '.*/Data/TestRun/Maneuvers'"},
        {"TestRun/Maneuvers", "DrivMan\\.0\\.LongDyn = Manual", "DrivMan.0.LongDyn = Manual\nDrivMan.0.LatDyn = Step 30 0 -0.1",
         "Maneuvers", "Man 0: Negative duration -0.1 in 'DrivMan.0.LatDyn' = 'Step 30 0 -0.1', file "
                      "'.*/Data/TestRun/Maneuvers'"},
        {"TestRun/Maneuvers", "DrivMan\\.1\\.LongDyn = [^\n]*", "DrivMan.1.LongDyn = VelControl 1e9", "Maneuvers",
         "Man 1: Speed 1e\\+09 km/h out of range -1500..1500 in 'DrivMan.1.LongDyn'"},
        {"TestRun/DemoDrive", "Driver\\.Knowl\\.Vehicle\\.rWheel = [^\n]*", "Driver.Knowl.Vehicle.rWheel = -0.3",
         "DemoDrive", "Driver: Value -0.3 of 'Driver.Knowl.Vehicle.rWheel' out of range \\(above 0 m\\), file "
                      "'.*/Data/TestRun/DemoDrive'"},
        {"TestRun/DemoDrive", "Driver\\.Learn\\.G2GearNo = [^\n]*", "Driver.Learn.G2GearNo = 99", "DemoDrive",
         "Driver: Value 99 of 'Driver.Learn.G2GearNo' out of range \\(a forward gear 1..5\\)"},
        {"Chassis/DemoTwistBeamR", "TrailArmL\\.cT = [^\n]*", "TrailArmL.cT = 2e+06 -6800 2e+06", "BrakeStopTwistBeam",
         "Negative value -6800 is set for 'TrailArmL.cT', file '.*/Data/Chassis/DemoTwistBeamR'"},
        {"Road/DemoRoad", "Link\\.0\\.Seg\\.0\\.Param = 200 ", "Link.0.Seg.0.Param = inf ", "DemoRun",
         "Road file 'DemoRoad': Segment 'Link.0.Seg.0.Param': value 'inf' is not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        const std::string saved = readFile(proj / "Data" / c.file);
        edit(c.file, c.pattern, c.line);
        int code = -1;
        const std::string console = run(c.testRun, &code);
        EXPECT_EQ(code, 1) << console;
        EXPECT_TRUE(std::regex_search(console, std::regex(std::string("did not end cleanly \\([^)]*\\): ") + c.console)))
            << console;
        std::ofstream(proj / "Data" / c.file, std::ios::binary) << saved;
    }
}

/* A start gear beyond the gearbox and an unknown steer mode are taken with a warning that says
 * what was taken; the run goes on. */
TEST_F(RefusedValueRun, WarningsSayWhatIsTakenInstead)
{
    edit("TestRun/Maneuvers", "DrivMan\\.Init\\.GearNo = [^\n]*", "DrivMan.Init.GearNo = 99");
    edit("TestRun/Maneuvers", "DrivMan\\.0\\.LongDyn = Manual", "DrivMan.0.LongDyn = Manual\nDrivMan.0.SteerMode = Nonsense");
    int code = -1;
    const std::string console = run("Maneuvers", &code);
    EXPECT_EQ(code, 0) << console;
    const std::string log = kstest::firstLog(proj);
    EXPECT_TRUE(std::regex_search(log, std::regex("WARNING[^\n]*Gear 99 of 'DrivMan.Init.GearNo', file "
                                                  "'.*/Data/TestRun/Maneuvers', is beyond the gearbox \\(-1..5\\): "
                                                  "starting in gear 5")))
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("WARNING[^\n]*Man 0: Unknown steer mode 'Nonsense' of "
                                                  "'DrivMan.0.SteerMode', file '.*/Data/TestRun/Maneuvers': "
                                                  "steering by angle")))
        << log;
}

} // namespace
