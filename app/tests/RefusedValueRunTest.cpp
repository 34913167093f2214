// Values of a demo data set, one edit each, as a careless user types them. A value that no
// vehicle, driver or manoeuvre can have ends the start with exit code 1, and the console's one
// line names the first cause with its key (or the data it is in), its value and its file. A value
// the models give a meaning to (a default, a limit, a rounding, a replacement) runs, with a
// warning that names key, value and file and says what is taken.
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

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
    /* The console of a batch run; args replace the usual "-kv SimParam.TAccel=1000 -tstop 2". */
    std::string run(const char* testRun, int* code, std::vector<std::string> args = {})
    {
        fs::remove_all(proj / "SimOutput");
        if (args.empty())
            args = {"-kv", "SimParam.TAccel=1000", "-tstop", "2"};
        args.insert(args.begin(), {"-projectdir", proj.string()});
        if (testRun != nullptr)
            args.push_back(testRun);
        const pid_t pid = kstest::spawnProgram(root, out, args);
        EXPECT_EQ(Plat_WaitProcess(pid, 120, code), 0);
        kstest::reap(pid);
        return readFile(out);
    }
};

struct Edit {
    const char* file;      /* below Data; NULL: none */
    const char* pattern;
    const char* line;
};

TEST_F(RefusedValueRun, TheConsoleLineNamesTheKeyTheValueAndTheFile)
{
    const struct {
        Edit edit;
        const char* testRun;
        const char* console;   /* after "did not end cleanly (...): " */
    } cases[] = {
        {{"Vehicle/DemoCar", "Aero\\.Ax = [^\n]*", "Aero.Ax = -2.2"}, "FullThrottle",
         "Aero Coeff6x1: Negative frontal area -2.2 of 'Aero.Ax', file '.*/Data/Vehicle/DemoCar'"},
        {{"Vehicle/DemoCar", "\t0    0\\.30 ", "\t0    1e300 "}, "FullThrottle",
         "Aero Coeff6x1: Coefficient 1e\\+300 out of range -100..100 in row 4, column 2 of 'Aero.Coeff', file "
         "'.*/Data/Vehicle/DemoCar'"},
        {{"TestRun/Maneuvers", "DrivMan\\.1\\.LongDyn = [^\n]*", "DrivMan.1.LongDyn = VelControl 1e9"}, "Maneuvers",
         "Man 1: Speed 1e\\+09 km/h out of range -1500..1500 in 'DrivMan.1.LongDyn'"},
        {{"TestRun/DemoDrive", "Driver\\.Learn\\.G2GearNo = [^\n]*", "Driver.Learn.G2GearNo = 99"}, "DemoDrive",
         "Driver: Value 99 of 'Driver.Learn.G2GearNo' out of range \\(a forward gear 1..5\\)"},
        {{"Chassis/DemoTwistBeamR", "TrailArmL\\.cT = [^\n]*", "TrailArmL.cT = 2e+06 -6800 2e+06"},
         "BrakeStopTwistBeam", "Negative value -6800 is set for 'TrailArmL.cT', file '.*/Data/Chassis/DemoTwistBeamR'"},
        {{"Road/DemoRoad", "Link\\.0\\.Seg\\.0\\.Param = 200 ", "Link.0.Seg.0.Param = inf "}, "DemoRun",
         "Road file 'DemoRoad': Segment 'Link.0.Seg.0.Param': value 'inf' is not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.edit.file) + ": " + c.edit.line);
        const std::string saved = readFile(proj / "Data" / c.edit.file);
        edit(c.edit.file, c.edit.pattern, c.edit.line);
        int code = -1;
        const std::string console = run(c.testRun, &code);
        EXPECT_EQ(code, 1) << console;
        EXPECT_TRUE(std::regex_search(console, std::regex(std::string("did not end cleanly \\([^)]*\\): ") + c.console)))
            << console;
        std::ofstream(proj / "Data" / c.edit.file, std::ios::binary) << saved;
    }
}

/* Messages that pointed the wrong way name the file, the key, the value and the real cause. */
TEST_F(RefusedValueRun, MessagesNameTheRealCause)
{
    ASSERT_EQ(mkfifo((proj / "Data/Vehicle/DemoPipe").c_str(), 0600), 0);
    edit("Config/SimParameters", "SimParam\\.TAccel = [^\n]*\n", "");   /* "-taccel" gives the time acceleration */
    const struct {
        Edit edit;
        const char* testRun;
        std::vector<std::string> args;
        const char* says;   /* in the console (and so in the log) */
    } cases[] = {
        /* 9.1 lies in the range the reason names, but only its listed versions are read */
        {{"Road/DemoRoad", "FileIdent = ZORRoad 9\\.0", "FileIdent = ZORRoad 9.1"}, "DemoRun", {},
         "Reading QuorVant - invalid file version got 9.1 accept 5.0 - 9.99: 'FileIdent' = 'ZORRoad 9.1' in file "
         "'.*/Data/Road/DemoRoad' is no version read \\(read are 5.0, 5.1, 6.0, 6.99, 7.0, 7.1, 8.0, 8.99, 9.0 and "
         "9.99\\)"},
        /* the lane takes a free id, the lane path naming its own fails, and the route naming that path */
        {{"Road/DemoRoad", "Link\\.0\\.LaneSection\\.0\\.LaneL\\.0\\.ID = 7\n", ""}, "DemoRun", {},
         "Route 'Route.0' of file '.*/Data/Road/DemoRoad': 'Route.0.DrvPath' names the lane path 22, but the lane "
         "paths end at 'LanePath.0' = '14 7 2 10 0.1 0.1', as object 7 is no lane \\(the lane "
         "'Link.0.LaneSection.0.LaneL.0' has no 'Link.0.LaneSection.0.LaneL.0.ID' and took the id [0-9]+\\)"},
        {{"TestRun/DemoRun", "Vehicle = DemoCar", "Vehicle = DemoPipe"}, "DemoRun", {},
         "Vehicle data set 'DemoPipe' can't be read: '.*/Data/Vehicle/DemoPipe' is no regular file \\(a pipe or a "
         "device\\)"},
        /* one message: not a fallback to 1 followed by a refusal */
        {{nullptr, nullptr, nullptr}, "DemoRun", {"-taccel", "-5", "-tstop", "1"},
         "^kestrion: test run 'DemoRun' did not end cleanly \\([^)]*\\): Time acceleration '-5' \\(option -taccel\\) "
         "is refused: a batch run needs a number above 0.01"},
        {{"Vehicle/DemoCar", "\t-90  0.05[^\n]*\n\t-30  0.36[^\n]*\n\t-10  0.32[^\n]*\n\t0    0.30[^\n]*\n\t10   0.32",
          "\t10   -0.32"},
         "FullThrottle", {},
         "Aero Coeff6x1: Negative drag coefficient -0.32 at flow angle 10 deg \\(straight-ahead flow, clamped to the "
         "table's first angle\\) in 'Aero.Coeff', file '.*/Data/Vehicle/DemoCar'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit.file ? std::string(c.edit.file) + ": " + c.edit.line : c.args[0] + " " + c.args[1]);
        std::string saved;
        if (c.edit.file) {
            saved = readFile(proj / "Data" / c.edit.file);
            edit(c.edit.file, c.edit.pattern, c.edit.line);
        }
        int code = -1;
        const std::string console = run(c.testRun, &code, c.args);
        EXPECT_EQ(code, 1) << console;
        EXPECT_TRUE(std::regex_search(console, std::regex(c.says))) << console;
        EXPECT_EQ(console.find("is invalid, using"), std::string::npos) << console;
        if (c.edit.file)
            std::ofstream(proj / "Data" / c.edit.file, std::ios::binary) << saved;
    }

    /* a cycle time beyond its range is limited with a warning, not an informational line (read at
     * the project's start, which a dictionary dump ends with) */
    int code = -1;
    run(nullptr, &code, {"-dt", "1e-9", "-dump-dict"});
    EXPECT_EQ(code, 0);
    EXPECT_NE(kstest::firstLog(proj).find("WARNING\t\tOption '-dt' = 1e-09 is out of range [1e-08, 1], using 1e-08"),
              std::string::npos)
        << kstest::firstLog(proj);
}

/* What the models give a meaning to runs to its end with exit code 0, with a warning that names
 * key, value and file (or option) and says what is taken. */
TEST_F(RefusedValueRun, ValuesWithAMeaningRunWithAWarning)
{
    const struct {
        std::vector<Edit> edits;
        const char* testRun;
        std::vector<std::string> args;
        const char* warning;   /* a WARNING line of the log; NULL: no warning */
    } cases[] = {
        /* the ramp runs from t0 to t0 + max(dt, 0) */
        {{{"TestRun/StepSteer", "DrivMan\\.1\\.LatDyn = [^\n]*", "DrivMan.1.LatDyn = Step 30 0 -0.1"}}, "StepSteer", {},
         "Man 1: Negative duration -0.1 in 'DrivMan.1.LatDyn' = 'Step 30 0 -0.1', file '.*/Data/TestRun/StepSteer': "
         "the ramp takes no time, a step at 0 s"},
        /* a limit below 0 is reached at once */
        {{{"TestRun/Maneuvers", "DrivMan\\.0\\.TimeLimit = [^\n]*", "DrivMan.0.TimeLimit = -8"}}, "Maneuvers", {},
         "Man 0: Negative limit -8 of 'DrivMan.0.TimeLimit', file '.*/Data/TestRun/Maneuvers': the manoeuvre ends in "
         "its first cycle"},
        /* basic learning takes a gear below 1 as not set, with its own warning */
        {{{"TestRun/DemoDrive", "Driver\\.Learn\\.G2GearNo = [^\n]*", "Driver.Learn.G2GearNo = 0"},
          {"TestRun/DemoDrive", "Driver\\.Learn\\.ControllerDyn = [^\n]*", "Driver.Learn.ControllerDyn = 1"}},
         "DemoDrive", {},
         "ZORDriver: Basic learning setup: Learn.G2GearNo = 0 -> not set, will be set to 2"},
        /* the vehicle's own wheel radius and ratios replace the driver's knowledge of them */
        {{{"TestRun/DemoDrive", "Driver\\.Knowl\\.Vehicle\\.rWheel = [^\n]*", "Driver.Knowl.Vehicle.rWheel = 0"}},
         "DemoDrive", {},
         "Driver: Value 0 of 'Driver.Knowl.Vehicle.rWheel' out of range \\(above 0 m\\), file "
         "'.*/Data/TestRun/DemoDrive': the vehicle's own wheel radius, 0.316 m, is taken"},
        {{{"TestRun/DemoDrive", "Driver\\.Knowl\\.Vehicle\\.iBGear = [^\n]*", "Driver.Knowl.Vehicle.iBGear = 0"}},
         "DemoDrive", {},
         "Driver: Value 0 of 'Driver.Knowl.Vehicle.iBGear' out of range \\(a ratio other than 0\\), file "
         "'.*/Data/TestRun/DemoDrive': the vehicle's own gear ratios are taken"},
        /* any strictly increasing angles make a table; the flow angle is clamped to it */
        {{{"Vehicle/DemoCar", "(\t90   0.05  1.60  0.30  0.10  0.00 -0.20)", "$1\n\t200  0.05  1.60  0.30  0.10  0.00 -0.20"}},
         "FullThrottle", {},
         "Aero Coeff6x1: Flow angle 200 deg in row 8 of 'Aero.Coeff', file '.*/Data/Vehicle/DemoCar', lies beyond "
         "-180..180 deg"},
        /* a sub-step rate in kHz, the sub-steps rounded up */
        {{{"Chassis/DemoMcPhersonF", "OSRate = 2", "OSRate = 1.5"}}, "BrakeStopMcPherson", {},
         "McPherson axle: 'OSRate' = 1.5 in '.*/Data/Chassis/DemoMcPhersonF' is no whole number: taken as 1.5 kHz, 2 "
         "sub-steps a cycle of 0.001 s \\(1.5 rounded up\\)"},
        /* any number is a segment parameter, the largest double too */
        {{{"Road/DemoRoad", "Link\\.0\\.Seg\\.0\\.Param = 200 0 0 0 0 0 0 0",
           "Link.0.Seg.0.Param = 200 0 0 0 0 0 0 1.7976931348623157e308"}},
         "DemoRun", {}, nullptr},
        /* the last plain argument is the test run */
        {{}, "DemoRun", {"-kv", "SimParam.TAccel=1000", "-tstop", "2", "BrakeStop"},
         "Two test runs \\(or start-up files\\) given, 'BrakeStop' and 'DemoRun': the last one, 'DemoRun', is taken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edits.empty() ? std::string("two test runs") : std::string(c.edits[0].line));
        std::vector<std::pair<std::string, std::string>> saved;
        for (const Edit& e : c.edits) {
            saved.emplace_back(e.file, readFile(proj / "Data" / e.file));
            edit(e.file, e.pattern, e.line);
        }
        int code = -1;
        const std::string console = run(c.testRun, &code, c.args);
        EXPECT_EQ(code, 0) << console;
        const std::string log = kstest::firstLog(proj);
        EXPECT_NE(log.find("SIM_END\t\tTest run '" + std::string(c.testRun) + "' finished"), std::string::npos) << log;
        EXPECT_EQ(log.find("ERROR\t"), std::string::npos) << log;
        if (c.warning)
            EXPECT_TRUE(std::regex_search(log, std::regex(std::string("WARNING\t\t") + c.warning))) << log;
        else
            EXPECT_EQ(log.find("WARNING\t"), std::string::npos) << log;
        EXPECT_EQ(log.find("-9999"), std::string::npos) << log;
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            std::ofstream(proj / "Data" / it->first, std::ios::binary) << it->second;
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
