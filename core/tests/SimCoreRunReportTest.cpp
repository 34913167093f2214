// The pace of a run around a pause, the figures its end reports, a batch run that would never
// leave its pause, and the seed line of the end log.
#include "core/SimCore.h"
#include "base/Utils.h"
#include "core/tests/SimCoreRunFixture.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>

using namespace simcoretest;

namespace {

std::string simParams(const std::string& taccelLines, const std::string& more = "")
{
    return std::string(header) + "FileIdent = Kestrion-SimParameters 3\nSimParam.DeltaT = 0.001\n" + taccelLines +
           more + kThreadSlack;
}

/* Loop passes for `seconds` of wall time; each(now) after every pass. */
template <class F> void runFor(double seconds, F each)
{
    const double until = SysGetTime() + seconds;
    for (double now = SysGetTime(); now < until; now = SysGetTime()) {
        ASSERT_EQ(SimCore_In(), 0);
        ASSERT_EQ(SimCore_StateStep(), 0);
        SimCore_Out();
        each(SysGetTime());
    }
}

/* The Simulate phase's model cycles stamp their vehicle slot at once; bringing the vehicle to
 * rest takes 60 ms of wall time per cycle, and five cycles, in the same slot. */
int quickCalc(double)
{
    if (SimCore.State == SCState_Simulate)
        SimCore_TStamp(TS_Vehicle);
    return 0;
}

int idleCalls = 0;
int slowGetIdle(double)
{
    SysSleep(0.06);
    SimCore_TStamp(TS_Vehicle);
    return ++idleCalls >= 5;
}

TEST_F(SimCoreRun, EndReportTakesTheSimulatePhaseAndTheIdlePhaseApart)
{
    writeFile(proj / "Data/Config/SimParameters",
              simParams("SimParam.TAccel = 1000\nSimParam.TAccelIdle = 1000\n", "OfficeCycleTimer = ultra\nTSInterval = 1\n"));
    ASSERT_EQ(startUp({"-tstop", "0.02", "Run"}), 0);
    tSimCoreAppIF app{};
    app.TestRun_Start = fakeNew;
    app.TestRun_End = fakeEnd;
    app.Calc = quickCalc;
    app.GetIdle = slowGetIdle;
    SimCore_SetAppIF(&app);
    idleCalls = 0;
    loop();
    EXPECT_EQ(SimCore_ExitCode(), 0);
    Log_Flush();
    const std::string log = logText();

    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(Real-time factor: ([0-9.]+) \(([0-9.]+) s simulated in ([0-9.]+) s\))")))
        << log;
    EXPECT_EQ(m[2], "0.020");
    /* the 0.3 s of bringing to rest are not the simulation's: at TAccel 1000 it runs faster than
     * real time */
    EXPECT_LT(std::stod(m[3]), 0.15) << log;
    EXPECT_GT(std::stod(m[1]), 1.0) << log;

    ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(Idle phase: (\d+) cycles \(([0-9.]+) s\) in ([0-9.]+) s)"))) << log;
    EXPECT_EQ(m[1], "6");   /* five EndIdleGet cycles, one EndIdleSet */
    EXPECT_EQ(m[2], "0.006");
    EXPECT_GE(std::stod(m[3]), 0.3);

    /* the vehicle slot's mean is the Simulate phase's: microseconds, not the idle cycles' 60 ms */
    ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(\n\s+Vehicle\s+([0-9.]+) us)"))) << log;
    EXPECT_LT(std::stod(m[1]), 5000.0) << log;
    EXPECT_LT(SimCore.TCPU[TS_Vehicle], 0.005);
    EXPECT_LT(log.find("Real-time factor"), log.find("Idle phase"));
}

/* "tacc" at or below 0.01 pauses (0 arrives as 0.001); at 1 the run goes on in real time. */
TEST_F(SimCoreRun, AResumedRunFollowsTheWallClockAtOnce)
{
    writeFile(proj / "Data/Config/SimParameters", simParams("SimParam.TAccel = 1\nSimParam.TAccelIdle = 0.1\n"));
    ASSERT_EQ(startUp({}), 0);
    ASSERT_EQ(SimCore_StartTestRun(nullptr, "t", "Run", nullptr, nullptr), 0);
    loop(0, SCState_Simulate);
    ASSERT_EQ(SimCore.State, SCState_Simulate);
    runFor(0.1, [](double) {});

    ASSERT_EQ(SimCore_SetTAccel(0.001), 0);
    double paused = -1;
    runFor(0.4, [&paused](double) {
        if (paused < 0 && SimCore.State == SCState_Pause)
            paused = SimCore.Time;
    });
    ASSERT_EQ(SimCore.State, SCState_Pause);
    EXPECT_EQ(SimCore.Time, paused) << "no simulated time passes in a pause";

    ASSERT_EQ(SimCore_SetTAccel(1), 0);
    double w0 = -1, t0 = 0, ahead = 0, wLast = 0, tLast = 0;
    int samples = 0;
    runFor(0.8, [&](double now) {
        if (w0 < 0) {
            if (SimCore.State == SCState_Simulate) {
                w0 = now;
                t0 = SimCore.Time;
            }
            return;
        }
        if (now - w0 >= 0.1) {
            /* running ahead of the wall clock would be catching up on the pause */
            ahead = std::max(ahead, (SimCore.Time - t0) - (now - w0));
            samples++;
            wLast = now - w0;
            tLast = SimCore.Time - t0;
        }
    });
    ASSERT_GT(w0, 0) << "resumed";
    EXPECT_GT(samples, 50);
    EXPECT_LT(ahead, 0.05);
    /* Falling behind is what a starved process does on a loaded machine; the run must still go
     * on at about real time rather than stay paused or crawl. */
    EXPECT_GT(tLast, 0.5 * wLast);

    SimCore_StopTestRun(0);
    loop(0, SCState_Idle);
    EXPECT_EQ(SimCore.State, SCState_Idle);
}

/* Nothing resumes a batch run: one that would start paused is refused at its start, by name. */
TEST_F(SimCoreRun, ABatchRunThatWouldStartPausedIsRefused)
{
    const struct {
        const char* what;
        std::string params;
        std::vector<std::string> args;
        const char* expect;
    } cases[] = {
        {"parameter", simParams("SimParam.TAccel = 0.005\n"), {"-taccel", "100", "Run"},
         "Time acceleration '0.005' (SimParam.TAccel, file '"},
        {"option", simParams(""), {"-taccel", "0.01", "Run"}, "Time acceleration '0.01' (option -taccel) is refused"},
        /* below 0.001 it is limited to 0.001, which pauses too: one message, not a fallback and a refusal */
        {"negative option", simParams(""), {"-taccel", "-5", "Run"},
         "Time acceleration '-5' (option -taccel) is refused: a batch run needs a number above 0.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake = Fake{};
        writeFile(proj / "Data/Config/SimParameters", c.params);
        ASSERT_EQ(startUp(c.args), 0);
        const double t0 = SysGetTime();
        auto seen = loop();
        EXPECT_LT(SysGetTime() - t0, 5.0);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), SCState_Pause), 0);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), SCState_Simulate), 0);
        EXPECT_EQ(fake.newCalls, 0) << "refused before the models are made";
        EXPECT_EQ(SimCore_ExitCode(), 1);
        Log_Flush();
        const std::string log = logText();
        EXPECT_NE(log.find(c.expect), std::string::npos) << log;
        EXPECT_EQ(log.find("is invalid, using"), std::string::npos) << log;
        EXPECT_NE(log.find("SIM_ABORT\t"), std::string::npos);
        SimCore_Cleanup();
    }
}

int drawsNumbers = 0;
int seedCalc(double)
{
    if (drawsNumbers && SimCore.State == SCState_Simulate)
        SimCore_GetRandomSeed();
    return 0;
}

/* The seed is logged when a model drew numbers from a seed the test run did not give. */
TEST_F(SimCoreRun, TheClockSeedIsLoggedWhenAModelUsedIt)
{
    writeFile(proj / "Data/TestRun/Given", std::string(header) + "FileIdent = Kestrion-TestRun 9\nRandomSeed = 42\n");
    ASSERT_EQ(startUp({"-tstop", "0.01"}), 0);
    tSimCoreAppIF app{};
    app.TestRun_Start = fakeNew;
    app.TestRun_End = fakeEnd;
    app.Calc = seedCalc;
    SimCore_SetAppIF(&app);
    const struct {
        const char* run;
        int draws;
        bool logged;
    } cases[] = {{"Run", 1, true}, {"Run", 0, false}, {"Given", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.run) + (c.draws ? " drawing" : " not drawing"));
        drawsNumbers = c.draws;
        Log_Flush();
        const size_t from = logText().size();
        ASSERT_EQ(SimCore_StartTestRun(nullptr, "t", c.run, nullptr, nullptr), 0);
        loop(0, SCState_Idle);
        Log_Flush();
        const std::string log = logText().substr(from);
        ASSERT_NE(log.find("SIM_END\t"), std::string::npos) << log;
        EXPECT_EQ(SimCore.RandomSeedUsed, c.draws);
        const std::string line = "Current random seed value = " + std::to_string(SimCore.RandomSeed) + "\n";
        EXPECT_EQ(log.find(line) != std::string::npos, c.logged) << log;
        EXPECT_EQ(log.find("Current random seed value") != std::string::npos, c.logged) << log;
    }
}

/* The program's identity that the run report and the front end show. */
TEST(SimCoreInfo, NamesThisVersionAndPlatform)
{
    EXPECT_EQ(SimCoreInfo.VersionNum, 90101);
    EXPECT_STREQ(SimCoreInfo.Platform, "linux64");
}

} // namespace
