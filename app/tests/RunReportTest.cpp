// The program's end report and its time acceleration, on copies of the example project. The
// demo's simulation parameters set SimParam.TAccel = 1, which wins over "-taccel": a run that is
// to go faster (or slower) says so with "-kv SimParam.TAccel=...".
#include "app/tests/ProgramTestSupport.h"
#include "base/Utils.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

class RunReport : public ::testing::Test {
protected:
    fs::path root, proj, out;
    std::vector<pid_t> started;

    void SetUp() override { kstest::copyDemo("ks_report_", root, proj, out); }

    void TearDown() override
    {
        for (pid_t pid : started)
            kstest::reap(pid);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    /* Runs the program to its end; its exit code, the wall time it took in *seconds. */
    int run(const std::vector<std::string>& args, double* seconds = nullptr)
    {
        const double t0 = SysGetTime();
        pid_t pid = kstest::spawnProgram(root, out, args);
        started.push_back(pid);
        int code = -1;
        EXPECT_EQ(Plat_WaitProcess(pid, 120, &code), 0);
        if (seconds)
            *seconds = SysGetTime() - t0;
        return code;
    }
};

/* The steady circle at 1000 times real time: the real-time factor is the Simulate phase's, and
 * bringing the car to rest has a line of its own. */
TEST_F(RunReport, SteadyTurnReportsTheSimulatePhaseAndTheIdlePhaseApart)
{
    ASSERT_EQ(run({"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "1", "SteadyTurn"}), 0)
        << readFile(out);
    const std::string log = kstest::firstLog(proj);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(Real-time factor: ([0-9.]+) \(([0-9.]+) s simulated in ([0-9.]+) s\))")))
        << log;
    EXPECT_EQ(m[2], "1.000");
    /* The factor is the simulated time over the wall time of the Simulate phase alone (how fast
     * that is depends on the machine, so only the arithmetic is checked here). */
    EXPECT_NEAR(std::stod(m[1]) * std::stod(m[3]), std::stod(m[2]), 0.01 + 5e-4 * std::stod(m[1])) << log;
    const size_t factorAt = m.position(0);
    ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(Idle phase: (\d+) cycles \(([0-9.]+) s\) in ([0-9.]+) s)"))) << log;
    /* the car, at 72 km/h, is brought to rest: the phase has cycles, below the time limit */
    EXPECT_GT(std::stoi(m[1]), 1);
    EXPECT_LT(std::stod(m[2]), 60.0);
    EXPECT_GT(size_t(m.position(0)), factorAt);
    EXPECT_EQ(log.find("Couldn't get idle"), std::string::npos) << log;
}

/* A batch run that would start paused could never resume: it is refused at its start, naming the
 * value and where it came from. "-taccel" alone does not pause the demo: its parameters win. */
TEST_F(RunReport, ABatchRunIsNeverLeftPaused)
{
    /* a copy of the simulation parameters without SimParam.TAccel, where "-taccel" counts */
    std::string params = readFile(proj / "Data/Config/SimParameters");
    params = std::regex_replace(params, std::regex("SimParam\\.TAccel = [^\n]*\n"), "");
    std::ofstream(proj / "Data/Config/SimParameters.noacc") << params;

    const struct {
        const char* what;
        std::vector<std::string> args;
        int code;
        const char* expect;
    } cases[] = {
        {"option under the demo's parameters", {"-taccel", "0.005", "-tstop", "2", "DemoRun"}, 0,
         "Test run 'DemoRun': 2.000 s simulated"},
        {"parameter", {"-kv", "SimParam.TAccel=0.005", "-tstop", "2", "DemoRun"}, 1,
         "Time acceleration '0.005' (SimParam.TAccel, file '"},
        {"option without the parameter", {"-configext", "noacc", "-taccel", "0.005", "-tstop", "2", "DemoRun"}, 1,
         "Time acceleration '0.005' (option -taccel) is refused: a batch run needs a number above 0.01"},
        /* every other invalid value the same way, in one message, not a warning and a run at real time */
        {"negative", {"-kv", "SimParam.TAccel=-1", "-tstop", "2", "DemoRun"}, 1,
         "Time acceleration '-1' (SimParam.TAccel, file '"},
        {"no number", {"-kv", "SimParam.TAccel=fast", "-tstop", "2", "DemoRun"}, 1,
         "Time acceleration 'fast' (SimParam.TAccel, file '"},
        {"negative option", {"-configext", "noacc", "-taccel", "-1", "-tstop", "2", "DemoRun"}, 1,
         "Time acceleration '-1' (option -taccel) is refused"},
        /* limited to 1000 like from every source, with a warning */
        {"above the range", {"-kv", "SimParam.TAccel=5000", "-tstop", "2", "DemoRun"}, 0,
         "is out of range [0.001, 1000], using 1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(proj / "SimOutput");
        std::vector<std::string> args = {"-projectdir", proj.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        double seconds = 0;
        EXPECT_EQ(run(args, &seconds), c.code) << readFile(out);
        /* it ends (a paused batch run never would); how fast depends on the machine */
        EXPECT_LT(seconds, 60.0);
        const std::string log = kstest::firstLog(proj);
        EXPECT_NE(log.find(c.expect), std::string::npos) << log;
        EXPECT_EQ(log.find("is invalid, using"), std::string::npos) << log;
    }
}

} // namespace
