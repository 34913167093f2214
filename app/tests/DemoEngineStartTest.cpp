// An engine whose idle speed its starter cannot reach: the start ends after a few simulated
// seconds of cranking with a message naming the idle speed and the starter, instead of waiting
// for the start's wall-time limit (four minutes and tens of millions of cycles).
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

class DemoEngineStart : public kstest::DemoProjectTest {
protected:
    DemoEngineStart() : DemoProjectTest("ks_enginestart_") {}
};

TEST_F(DemoEngineStart, AnIdleSpeedTheStarterCannotReachEndsTheStart)
{
    /* DemoCar's starter turns its engine to about 1360 rpm */
    const pid_t pid = kstest::spawnProgram(root, out,
                                           {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-kv",
                                            "PowerTrain.Engine.nIdle=1500", "-tstop", "10", "FullThrottle"});
    int code = -1;
    EXPECT_EQ(Plat_WaitProcess(pid, 300, &code), 0);
    kstest::reap(pid);
    EXPECT_EQ(code, 1) << kstest::readFile(out);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("the engine can't be started: the starter (PowerTrain.MotorISG) turns it up to "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("below its idle speed of 1500 rpm (PowerTrain.Engine.nIdle)"), std::string::npos) << log;
    EXPECT_EQ(log.find("Start hasn't finished"), std::string::npos) << log;
    /* the start's cycles of 1 ms: at most 10 s of cranking */
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("Test run 'FullThrottle': [0-9.]+ s simulated, ([0-9]+) cycles")))
        << log;
    EXPECT_LE(std::stol(m[1]), 10000) << log;
}

} // namespace
