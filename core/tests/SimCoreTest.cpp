/*
 * Drives the simulation core through whole test runs, in batch mode and as with a front end, and
 * checks states, log text, counters and exit codes. A typical test writes parameter, test run or
 * vehicle files into the project folder, calls startUp with command-line options, turns the main
 * loop until a wanted state is reached, and then reads the global SimCore and the flushed log. The
 * models are replaced by the fixture's fake or by small hooks defined here that block, fail or
 * draw random numbers. SimCore, SimCoreHooks, the log counters and the release flags are shared by
 * the whole process, so a test sets them before use and puts back the hooks it changed. Later
 * tests call the parameter reader, the command-line parser and the restart directly, without a
 * run.
 */
#include "core/Core.h"
#include "core/SimCore.h"
#include "core/simCoreInt.h"
#include "core/tests/SimCoreRunFixture.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <csignal>

#include <thread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace simcoretest;

namespace {

// A missing text gives npos, so one result serves both to prove presence and, once presence is
// asserted, to compare the order of two log lines.
size_t posOf(const std::string& text, const std::string& s)
{
    return text.find(s);
}

// The reference for an undisturbed batch run. The state list ends with EndWait: the loop of a
// batch run stops there, without EndLastCycle or a return to Idle.
TEST_F(SimCoreRun, BatchRunGoesThroughEveryStateOnce)
{
    ASSERT_EQ(startUp({"-tstop", "0.05", "Run"}), 0);
    EXPECT_TRUE(SimCore_IsBatch());
    auto seen = loop();
    const std::vector<tSCState> expect = {
        SCState_Start,   SCState_StartWait,  SCState_StartWaitAnim, SCState_StartSim, SCState_StartLastCycle,
        SCState_Simulate, SCState_End,       SCState_EndIdleGet,    SCState_EndIdleSet, SCState_EndClean,
        SCState_EndWait,
    };
    EXPECT_EQ(seen, expect);
    EXPECT_NEAR(SimCore.Time, 0.05, 1e-9);
    // 50 cycles for 0.05 s means a cycle time of 0.001 s. The cycle counts in the tests below
    // build on the same value.
    EXPECT_EQ(fake.simCycles, 50);
    EXPECT_EQ(fake.newCalls, 1);
    EXPECT_EQ(fake.endCalls, 1);
    EXPECT_EQ(SimCore_ExitCode(), 0);
    // The vehicle data set stays loaded after the run has ended.
    ASSERT_NE(SimCore.VehicleInf, nullptr);
    // The flush comes before the log is read, so that messages still held back are part of the
    // text searched.
    Log_Flush();
    std::string log = logText();
    size_t a = posOf(log, "SIM_START\t"), b = posOf(log, "SIMULATE\t"), c = posOf(log, "SIM_END\t");
    // Presence is asserted before the order is compared. npos is the largest size_t, so a missing
    // SIM_END would otherwise satisfy b < c.
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(posOf(log, "TCPU mean values (TSInterval: 19 cycles, tTS:"), std::string::npos);
}

/* The passes of a batch run's start and end do nothing a front end could wait for: they go at
 * real-time pace, not the idle pace (10 ms a pass by default), which slept up to 20 ms after a
 * short run had ended. With a front end they keep the idle pace. */
TEST_F(SimCoreRun, ABatchRunPacesItsStartAndEndPassesInRealTime)
{
    // The states whose pace depends on the mode: 1.0 in a batch run, TAccelIdle with a front end.
    const tSCState passes[] = {SCState_Start, SCState_StartWait, SCState_StartWaitAnim,
                               SCState_EndClean, SCState_EndWait, SCState_EndLastCycle};
    for (bool batch : {true, false}) {
        ASSERT_EQ(startUp(batch ? std::vector<std::string>{"-tstop", "0.05", "Run"}
                                : std::vector<std::string>{}), 0);
        ASSERT_EQ(SimCore_IsBatch() != 0, batch);
        // With TAccelIdle at 1.0 both modes would expect the same number and the comparison below
        // would prove nothing.
        ASSERT_NE(SimCore.TAccelIdle, 1.0);
        for (tSCState s : passes)
            EXPECT_EQ(scPaceFactor(s), batch ? 1.0 : SimCore.TAccelIdle) << s << " batch " << batch;
        // Waiting in Idle keeps the idle pace in both modes, and StartSim has its fixed factor of
        // 500 whatever the parameters say.
        EXPECT_EQ(scPaceFactor(SCState_Idle), SimCore.TAccelIdle);
        EXPECT_EQ(scPaceFactor(SCState_StartSim), 500.0);
        // From Simulate until the vehicle is at rest the user's acceleration applies, in both
        // modes.
        for (tSCState s : {SCState_Simulate, SCState_End, SCState_EndIdleGet, SCState_EndIdleSet})
            EXPECT_EQ(scPaceFactor(s), SimCore.TAccel) << s;
        SimCore_Cleanup();
    }
}

// A start function that returns an error must lead through the end chain back to Idle, with its
// return value in the log, and leave the program able to shut down normally.
TEST_F(SimCoreRun, FailingNewEndsTheRunAndReturnsToIdle)
{
    ASSERT_EQ(startUp({}), 0);   /* the internal first run, then Idle */
    EXPECT_EQ(SimCore.State, SCState_Idle);
    EXPECT_EQ(fake.newCalls, 1);
    // Set after startUp, because the internal first run calls the same start function (newCalls is
    // already 1) and would fail too.
    fake.newResult = -7;
    SimCore_StartTestRun(nullptr, "tester", "Run", nullptr, nullptr);
    // The run leaves Idle and the loop stops on the return to it, so seen holds one complete pass
    // through the states and ends with Idle.
    auto seen = loop(0, SCState_Idle);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), SCState_Idle);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), SCState_Simulate), 0);
    // A run that never simulated still goes through the end states, once.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), SCState_EndWait), 1);
    Log_Flush();
    std::string log = logText();
    EXPECT_NE(posOf(log, "ERROR\t\tFailure occured while starting Run (rv=-7)"), std::string::npos);
    EXPECT_NE(posOf(log, "SIM_ABORT\t"), std::string::npos);
    EXPECT_NE(posOf(log, "IDLE\t"), std::string::npos);

    // The failed run does not count against the program here: without a batch run the exit code of
    // an orderly shutdown is 0. The next test has the batch counterpart, where it is 1.
    SimCore_RequestShutdown();
    seen = loop(1000);
    EXPECT_EQ(SimCore.State, SCState_ShutDown);
    EXPECT_EQ(SimCore_ExitCode(), 0);
}

// Covers the points at which a batch run can fail: test run file missing, file version too old,
// start function failing, model calculation failing, and an error logged while simulating. They
// must end alike, with SIM_ABORT in the log and exit code 1.
TEST_F(SimCoreRun, BatchFailuresGiveExitCodeOne)
{
    struct Case {
        const char* run;
        int newResult, calcFailAt, errorAt;
        const char* expectLog;
    };
    // In the columns calcFailAt and errorAt, -1 leaves that failure out; 10 places it in the tenth
    // simulation cycle or next to it, well inside the run.
    const Case cases[] = {
        {"NoSuchRun", 0, -1, -1, "Test run 'NoSuchRun' not found"},
        {"Old", 0, -1, -1, "Unsupported version (got 8, expected 9)"},
        {"Run", -7, -1, -1, "Failure occured while starting Run (rv=-7)"},
        {"Run", 0, 10, -1, "SIM_ABORT"},
        {"Run", 0, -1, 10, "Test error at T="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectLog);
        ASSERT_EQ(startUp({"-tstop", "0.1", c.run}), 0);
        // A fresh Fake drops the counters and the failure of the case before, such as the -7 of
        // the third row, before this case's values go in.
        fake = Fake{};
        fake.newResult = c.newResult;
        fake.calcFailAt = c.calcFailAt;
        fake.errorAt = c.errorAt;
        loop();
        EXPECT_EQ(SimCore_ExitCode(), 1);
        // An undisturbed run of 0.1 s would take 100 cycles of 0.001 s, so a smaller count shows
        // that the failure ended it early.
        EXPECT_LT(fake.simCycles, 100);
        Log_Flush();
        std::string log = logText();
        EXPECT_NE(posOf(log, c.expectLog), std::string::npos);
        EXPECT_NE(posOf(log, "SIM_ABORT\t"), std::string::npos);
        SimCore_Cleanup();
    }
}

// The same error, raised in the same cycle, is handled according to the action the test run file
// gives for its class. End time and end tag together tell the actions apart.
TEST_F(SimCoreRun, ErrorClassActionsOfTheTestRun)
{
    struct Case {
        const char* action;
        double endTime;   /* when the run ends */
        const char* endTag;
    };
    // The error comes at about T = 0.010. "stop" and "abort" end the run one cycle later and
    // differ here in the tag, "abort1" goes on for another second (0.010 + 1 = 1.010), and "warn"
    // and "ignore" run on to -tstop at 2.
    const Case cases[] = {
        {"stop", 0.011, "SIM_END\t"},
        {"abort", 0.011, "SIM_ABORT\t"},
        {"abort1", 1.010, "SIM_ABORT\t"},
        {"warn", 2.0, "SIM_END\t"},
        {"ignore", 2.0, "SIM_END\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        writeFile(proj / "Data/TestRun/Run", std::string(header) + "FileIdent = Kestrion-TestRun 9\n" +
                                                 "ErrorClass.2.Action = " + c.action + "\n");
        ASSERT_EQ(startUp({"-tstop", "2", "Run"}), 0);
        fake = Fake{};
        fake.errorAt = 10;
        loop();
        // The tolerance is two and a half cycles of 0.001 s: enough for the cycle in which the end
        // takes effect, far too little to mix up two different actions.
        EXPECT_NEAR(SimCore.Time, c.endTime, 0.0025);
        Log_Flush();
        EXPECT_NE(posOf(logText(), c.endTag), std::string::npos);
        SimCore_Cleanup();
    }
}

/* The core asks the driver hook at every start with the loaded test run and keeps the answer. */
TEST_F(SimCoreRun, LearningAskedAtEveryStart)
{
    // Static because the hook is a plain function pointer: a lambda converts to one only if it
    // captures nothing.
    static int asked = 0;
    struct Case { const char* learn; bool hook; int learning; };
    // The third row asks for learning in the file but installs no hook, and the answer must then
    // be 0.
    const Case cases[] = {{"1", true, 1}, {"0", true, 0}, {"1", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.learn);
        writeFile(proj / "Data/TestRun/Run", std::string(header) + "FileIdent = Kestrion-TestRun 9\n" +
                                                 "Driver.Learn.MaxSpeed = " + c.learn + "\n");
        asked = 0;
        int (*hook)(tInfo*) = [](tInfo* tr) {
            ++asked;
            return iGetIntDef(tr, "Driver.Learn.MaxSpeed", 0);
        };
        SimCoreHooks.LearnRequested = c.hook ? hook : nullptr;
        // -1 is neither of the expected answers, so a value left over from before the start cannot
        // pass for one.
        SimCore.Learning = -1;
        ASSERT_EQ(startUp({"-tstop", "0.01", "Run"}), 0);
        loop();
        EXPECT_EQ(SimCore.Learning, c.learning);
        // A batch run has just the one start, so the hook is asked exactly once.
        EXPECT_EQ(asked, c.hook ? 1 : 0);
        // The hooks outlive the test, and the next start in this process would ask this one again.
        SimCoreHooks.LearnRequested = nullptr;
        SimCore_Cleanup();
    }
}

// Set to 1 to let a blocked hook return. Atomic, as is gEntered, because the hook runs in a thread
// of the core while the test thread reads and writes the flags.
std::atomic<int> gRelease{0};
std::atomic<int> gEntered{0};   /* set by a blocking hook: its caller's reads are done */

/* After a thread was given up: lets it end. It touches nothing of the next test once it has
 * entered the hook. */
void releaseGivenUpThread(void)
{
    while (!gEntered)
        SysSleep(0.001);
    gRelease = 1;
    // The hook looks at gRelease about every millisecond, so 50 ms let the thread return before
    // the test goes on to its teardown.
    SysSleep(0.05);
}

// The start function blocks for longer than SimStart.TimeLimit. The core must give its thread up,
// return to Idle and report that the application is stopped while a thread is still busy.
TEST_F(SimCoreRun, AStartThreadOverItsTimeLimitIsGivenUp)
{
    writeFile(proj / "Data/Config/SimParameters",
              std::string(header) + "FileIdent = Kestrion-SimParameters 3\nSimParam.TAccel = 1000\n"
                                    "SimParam.TAccelIdle = 1000\nOfficeCycleTimer = ultra\nSimStart.TimeLimit = 0.02\n");
    // The start-up uses the fixture's own application, so the internal first run completes within
    // the short limit. The blocking one is installed afterwards.
    ASSERT_EQ(startUp({}), 0);
    tSimCoreAppIF app{};
    app.TestRun_Start = [] {
        gEntered = 1;
        while (!gRelease)
            SysSleep(0.001);
        return 0;
    };
    SimCore_SetAppIF(&app);
    // Both flags are cleared before the start: a gRelease still at 1 from an earlier test would
    // let the hook return at once and no limit would be exceeded.
    gRelease = gEntered = 0;
    SimCore_StartTestRun(nullptr, "t", "Run", nullptr, nullptr);
    loop(0, SCState_Idle);
    EXPECT_EQ(SimCore.State, SCState_Idle);
    EXPECT_TRUE(SimCore_AppStopped());
    // The thread given up is not gone: it is still waiting in the hook and counts as busy until
    // gRelease is set.
    EXPECT_TRUE(SimCore_ThreadsBusy());
    Log_Flush();
    EXPECT_NE(logText().find("SimStart thread cancelled (timeout), program restart recommended"), std::string::npos);
    /* no module runs any more; a shut-down still ends the loop */
    SimCore_RequestShutdown();
    loop(100);
    // Unlike a start that merely fails, a thread given up makes the exit code 1 even without a
    // batch run.
    EXPECT_EQ(SimCore_ExitCode(), 1);
    // Comes last, because the checks above need the thread to be still blocked. Without it the
    // thread would keep polling into the tests that follow.
    releaseGivenUpThread();
}

// A reconfiguration request while simulating must end the run and start it again with the offset,
// without passing through Idle. -tstop then ends the second run as usual.
TEST_F(SimCoreRun, ReconfigurationEndsAndRestartsTheRun)
{
    ASSERT_EQ(startUp({"-tstop", "0.05"}), 0);
    EXPECT_EQ(SimCore_RequestReconfig(1, 2, ""), -1);   /* only while simulating */
    SimCore_StartTestRun(nullptr, "t", "Run", nullptr, nullptr);
    loop(0, SCState_Simulate);
    ASSERT_EQ(SimCore.State, SCState_Simulate);
    // Cleared here, so that the internal first run and the first start of "Run" are not counted
    // with the restart.
    fake.newCalls = fake.endCalls = 0;
    /* the viewers see the run stop, the stores rebuilt by a start of their own, and the run go on */
    static int animStarts;
    // Collects one character per call, '0' for stopped and '1' for started, so that the order of
    // the calls can be checked and not just their number.
    static std::string simCmds;
    animStarts = 0;
    simCmds.clear();
    // The hooks are global; the two replaced below are put back as soon as the loop has returned.
    const tSimCoreHooks savedHooks = SimCoreHooks;
    SimCoreHooks.AnimTestRunStart = [](int) { animStarts++; };
    SimCoreHooks.AnimSimCmd = [](int started) { simCmds += started ? '1' : '0'; };
    ASSERT_EQ(SimCore_RequestReconfig(1.5, -2, ""), 0);
    auto seen = loop(0, SCState_Simulate);
    SimCoreHooks.AnimTestRunStart = savedHooks.AnimTestRunStart;
    SimCoreHooks.AnimSimCmd = savedHooks.AnimSimCmd;
    EXPECT_EQ(animStarts, 1);
    // First the stop of the old run, then the start of the new one.
    EXPECT_EQ(simCmds, "01");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), SCState_Simulate);
    // The restart goes from the end chain directly into a new start. A visit to Idle would show
    // the front end a finished run.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), SCState_Idle), 0);
    EXPECT_EQ(fake.endCalls, 1);
    EXPECT_EQ(fake.newCalls, 1);
    EXPECT_TRUE(SimCore.Reco.Active);
    EXPECT_DOUBLE_EQ(SimCore.Reco.dx, 1.5);
    // The offset belongs to the restarted run: it is active while that run simulates and is
    // cleared when the run has ended.
    loop(0, SCState_Idle);   /* -tstop ends the reconfigured run */
    EXPECT_EQ(SimCore.State, SCState_Idle);
    EXPECT_FALSE(SimCore.Reco.Active);
}

// Runs the same test run twice and checks whether the second start loads the vehicle again. The
// first start has nothing to keep and loads it under any rule.
TEST_F(SimCoreRun, VehicleReloadRule)
{
    struct Case {
        const char* rule;
        bool touch;      /* the vehicle file changed before the second run */
        int reloaded;    /* at the second run */
    };
    // "Auto" follows the file's modification time, "Always" loads an unchanged file again, and
    // "Skip" keeps the loaded data even though the file has changed.
    const Case cases[] = {
        {"Auto", false, 0}, {"Auto", true, 1}, {"Always", false, 1}, {"Skip", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + (c.touch ? " touched" : ""));
        writeFile(proj / "Data/TestRun/Run", std::string(header) + "FileIdent = Kestrion-TestRun 9\nVehicle = Car\n" +
                                                 "Vehicle.Reload = " + c.rule + "\n");
        ASSERT_EQ(startUp({"-tstop", "0.01"}), 0);
        for (int run = 0; run < 2; run++) {
            // Only the modification time is moved, the contents stay the same. Five seconds are a
            // clear difference even on a file system with coarse time stamps.
            if (run == 1 && c.touch)
                fs::last_write_time(proj / "Data/Vehicle/Car",
                                    fs::last_write_time(proj / "Data/Vehicle/Car") + std::chrono::seconds(5));
            SimCore_StartTestRun(nullptr, "t", "Run", nullptr, nullptr);
            loop(0, SCState_Idle);
            EXPECT_EQ(SimCore.State, SCState_Idle);
            EXPECT_EQ(SimCore.VhclReloaded, run == 0 ? 1 : c.reloaded);
        }
        SimCore_Cleanup();
    }
}

/* The trailers of the test run: "Trailer2" only together with "Trailer", read by the vehicle's
 * reload rule; a reloaded or dropped trailer makes the vehicle count as reloaded. */
TEST_F(SimCoreRun, TrailerDataSetsAndTheirReloadRule)
{
    for (const char* t : {"Tr", "Tr2"})
        writeFile(proj / "Data/Trailer" / t, std::string(header) + "FileIdent = Kestrion-Trailer 9\n");
    // Writes the test run file with the given keys and takes the run from Idle back to Idle, so
    // that SimCore shows what this run loaded.
    auto run = [&](const std::string& keys) {
        writeFile(proj / "Data/TestRun/Run",
                  std::string(header) + "FileIdent = Kestrion-TestRun 9\nVehicle = Car\n" + keys);
        SimCore_StartTestRun(nullptr, "t", "Run", nullptr, nullptr);
        loop(0, SCState_Idle);
    };
    ASSERT_EQ(startUp({"-tstop", "0.01"}), 0);
    // The rows build on each other: whether something counts as reloaded depends on the trailers
    // the row before left loaded, so their order matters. After "Tr" and "Tr2", a run with "Tr"
    // alone drops one and gives 1; a run with no trailer after one that had none gives 0.
    const struct {
        const char* keys;
        int nTrailer;
        int reloaded;
        bool touch;    /* the first trailer's file changed before the run */
    } cases[] = {
        {"Trailer = Tr\nTrailer2 = Tr2\n", 2, 1, false},
        {"Trailer = Tr\nTrailer2 = Tr2\n", 2, 0, false},   /* Auto: nothing changed */
        {"Trailer = Tr\nTrailer2 = Tr2\n", 2, 1, true},
        {"Trailer = Tr\n", 1, 1, false},                   /* the second one dropped */
        {"Trailer2 = Tr2\n", 0, 1, false},                 /* no second without a first */
        {"", 0, 0, false},
        {"Trailer = Tr\nVehicle.Reload = Always\n", 1, 1, false},
        {"Trailer = Tr\nVehicle.Reload = Always\n", 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        if (c.touch)
            fs::last_write_time(proj / "Data/Trailer/Tr", fs::last_write_time(proj / "Data/Trailer/Tr") + std::chrono::seconds(5));
        run(c.keys);
        EXPECT_EQ(SimCore.State, SCState_Idle);
        EXPECT_EQ(SimCore.nTrailer, c.nTrailer);
        EXPECT_EQ(SimCore.TrailerAttached, c.nTrailer > 0 ? 1 : 0);
        // The slots must match the count exactly. A pointer left in the second slot after "Tr2" is
        // dropped would fail here.
        EXPECT_EQ(SimCore.TrailerInf[0] != nullptr, c.nTrailer >= 1);
        EXPECT_EQ(SimCore.TrailerInf[1] != nullptr, c.nTrailer == 2);
        EXPECT_EQ(SimCore.VhclReloaded, c.reloaded);
    }
    /* a trailer that cannot be read fails the start */
    const int err0 = Log_nError;
    run("Trailer = Missing\n");
    EXPECT_GT(Log_nError, err0);
    SimCore_Cleanup();
}

/* The loader takes any vehicle identity (the models check theirs), fills a default data set
 * through the application when no vehicle is named, and tells the application of each load. */
TEST_F(SimCoreRun, VehicleLoaderIdentitiesAndDefault)
{
    // Static, like the counter below, so that the hooks can reach them without a capture.
    static std::vector<std::string> loaded;
    static int defaults = 0;
    loaded.clear();
    defaults = 0;
    SimCoreHooks.VehicleDefault = [](tInfo* inf) {
        defaults++;
        InfoSetString(inf, "FileIdent", "Kestrion-Car 9");
    };
    SimCoreHooks.VehicleLoaded = [](tInfo* inf) { loaded.push_back(iGetStringDef(inf, "FileIdent", "")); };
    writeFile(proj / "Data/Vehicle/Foo", std::string(header) + "FileIdent = Kestrion-Car-Foo 1\n");
    writeFile(proj / "Data/TestRun/Foo", std::string(header) + "FileIdent = Kestrion-TestRun 9\nVehicle = Foo\n");
    writeFile(proj / "Data/TestRun/None", std::string(header) + "FileIdent = Kestrion-TestRun 9\n");
    ASSERT_EQ(startUp({"-tstop", "0.01"}), 0);
    // Taken after startUp, so that the check at the end counts only the defaults filled by the
    // three runs below.
    const int nDefault = defaults;   /* the internal first run names no vehicle either */
    EXPECT_GE(nDefault, 1);
    // "Foo" loads a file, the first "None" replaces it by the default data set, and the second
    // "None" finds that default already loaded. Three runs therefore add two loads, one of them a
    // default.
    for (const char* run : {"Foo", "None", "None"}) {
        SCOPED_TRACE(run);
        SimCore_StartTestRun(nullptr, "t", run, nullptr, nullptr);
        loop(0, SCState_Idle);
        EXPECT_EQ(SimCore.State, SCState_Idle);
    }
    /* the second run without a vehicle keeps its default data set (rule Auto) */
    EXPECT_EQ(defaults, nDefault + 1);
    // Asserted and not just expected, because size() - 2 on a shorter vector would wrap around and
    // index far outside it.
    ASSERT_GE(loaded.size(), 2u);
    EXPECT_EQ(loaded[loaded.size() - 2], "Kestrion-Car-Foo 1");
    EXPECT_EQ(loaded.back(), "Kestrion-Car 9");
    EXPECT_EQ(iGetStringDef(SimCore.VehicleInf, "FileIdent", ""), std::string("Kestrion-Car 9"));
    // Both hooks write to this test's statics and would otherwise stay installed for the tests
    // that follow.
    SimCoreHooks.VehicleDefault = nullptr;
    SimCoreHooks.VehicleLoaded = nullptr;
}

// strtod accepts "nan" as a number and a NaN fails every ordering comparison, so a plain range
// check could let it through. The run must use the default cycle time and still end on time.
TEST_F(SimCoreRun, NanCycleTimeFallsBackToTheDefault)
{
    writeFile(proj / "Data/Config/SimParameters",
              std::string(header) + "FileIdent = Kestrion-SimParameters 3\nSimParam.DeltaT = nan\n"
                                    "SimParam.TAccel = 1000\nSimParam.TAccelIdle = 1000\nOfficeCycleTimer = ultra\n" kThreadSlack);
    ASSERT_EQ(startUp({"-tstop", "0.01", "Run"}), 0);
    // The fallback is in force as soon as startUp returns, before the first pass of the loop.
    EXPECT_EQ(SimCore.DeltaT, 0.001);
    // The number limits the passes: with an unusable cycle time the simulated time might never
    // reach -tstop, and the test would hang instead of failing.
    loop(20000);
    EXPECT_EQ(SimCore.State, SCState_EndWait);
    EXPECT_NEAR(SimCore.Time, 0.01, 1e-9);
    EXPECT_EQ(Log_nWarn.load(), 1);
    Log_Flush();
    EXPECT_NE(logText().find("WARNING\t\tSimParam.DeltaT = nan in file '" + (proj / "Data/Config/SimParameters").string() +
                             "' is invalid, using 0.001"),
              std::string::npos)
        << logText();
}

/* ---- a signal in each phase ---- */

/* Where the hooks below send the program its SIGTERM: at the first call that shows the phase. */
enum class SigPhase { BeforeStart, Idle, StartWork, StartCycles, Simulate, Pause, IdlePhase, EndWork };
// The phase this case is about. It decides both where the signal is sent and which hook holds the
// run in that phase.
SigPhase sigPhase;
// sigArmed stays false until startUp is over, so the internal first run sends nothing; sigSent
// limits a case to one signal. Both are set in the child process that EXPECT_EXIT creates, so they
// are still false in the parent when the next case begins.
bool sigArmed, sigSent;
fs::path sigStamp;   /* the clock when it was sent, for the parent */

// Called by the hooks with the phase they stand for; calls for another phase than the chosen one
// do nothing, so a hook may call it in every cycle.
void signalIn(SigPhase p)
{
    if (!sigArmed || sigSent || p != sigPhase)
        return;
    sigSent = true;
    // The stamp is written and its temporary stream closed before the signal goes out. The file is
    // thus complete even if the program ends at once, and the time measured is rather too long
    // than too short.
    std::ofstream(sigStamp) << std::chrono::steady_clock::now().time_since_epoch().count();
    kill(getpid(), SIGTERM);
}

/* A start or end that computes for a minute, a ramp-up that never holds, a vehicle that never comes
 * to rest: without the signal each phase would last a minute or more. */
void busy(double s)
{
    // Spins instead of sleeping, so a signal cannot cut the wait short as it can a sleep. With s =
    // 0 the condition is false at once.
    for (const double t0 = SysGetTime(); SysGetTime() - t0 < s;) {
    }
}
// Busy for 60 s only in the case about the start's work; in the others it returns immediately so
// that the run gets on to its own phase.
int sigNew(void) { signalIn(SigPhase::StartWork); busy(sigPhase == SigPhase::StartWork ? 60 : 0); return 0; }
// The counterpart for the end: after the wait it does the core's normal end work and passes on its
// result.
int sigEnd(void) { signalIn(SigPhase::EndWork); busy(sigPhase == SigPhase::EndWork ? 60 : 0); return SimCore_TestRun_End(); }
// The model calculation runs in many states, so the phase is taken from the state: Idle and
// Simulate stand for themselves, any other state is reported as start cycles. That is precise
// enough, as only the case about the start cycles listens to it and the start comes first.
int sigCalc(double)
{
    signalIn(SimCore.State == SCState_Idle ? SigPhase::Idle : SimCore.State == SCState_Simulate ? SigPhase::Simulate
                                                                                                : SigPhase::StartCycles);
    return 0;
}
// Returns 0 only for the start cycles case, which keeps the run there; otherwise the ramp-up is
// ready at once.
int sigRampUp(void) { signalIn(SigPhase::StartCycles); return sigPhase != SigPhase::StartCycles; }
// For the pause case TAccel is 0.01, so the run pauses right after its start. The finalizing of
// the start is the call that shows this point is reached.
void sigFinalize(void) { signalIn(SigPhase::Pause); }
// At rest at once only for the case about the end's work, which has to get past the idle phase.
// For the others an attempt to bring the vehicle to rest would not finish by itself and would
// break the time bound.
int sigGetIdle(double) { signalIn(SigPhase::IdlePhase); return sigPhase == SigPhase::EndWork; }   /* else never at rest */

/* A SIGTERM ends the program within a second of reaching any phase, in batch mode and beside a front
 * end: a run in its start cycles, simulating or paused ends at once without bringing the vehicle to
 * rest, and its log's end line names the signal; the idle phase is cut short; a start or end that
 * computes for long is ended by the signal watch with the log closed; a run about to start is not
 * started. The runs go at real time, where bringing the vehicle to rest would take the idle phase's
 * whole limit. */
TEST_F(SimCoreRun, ASignalEndsEveryPhaseWithinASecond)
{
    using namespace std::chrono;
    const auto bound = milliseconds(1000)
#ifdef KS_SANITIZED
                       * 3   /* a loaded machine with the sanitizers: still far below any phase's length */
#endif
        ;
    // The exit code follows the mode where the loop itself ends the program: 1 for a batch run cut
    // short, 0 beside a front end. Work that does not return is ended by the signal watch instead,
    // and that gives 1 in both modes.
    const struct {
        SigPhase phase;
        bool batch;
        int code;
        const char* logged;   /* among the log's last lines */
    } cases[] = {
        {SigPhase::BeforeStart, true, 1, "SIM_ABORT\t\tTest run 'Run' not started: the program ends on signal SIGTERM"},
        {SigPhase::Idle, false, 0, "Signal received, initiate shutdown"},
        {SigPhase::StartWork, true, 1, "the start of test run 'Run' did not end within 0.5 s: Simulation program terminates"},
        {SigPhase::StartWork, false, 1, "the start of test run 'Run' did not end within 0.5 s: Simulation program terminates"},
        {SigPhase::StartCycles, true, 1, "SIM_ABORT\t\tTest run 'Run' aborted: ended by signal SIGTERM"},
        {SigPhase::StartCycles, false, 0, "SIM_ABORT\t\tTest run 'Run' aborted: ended by signal SIGTERM"},
        {SigPhase::Simulate, true, 1, "SIM_ABORT\t\tTest run 'Run' aborted: ended by signal SIGTERM"},
        {SigPhase::Simulate, false, 0, "SIM_ABORT\t\tTest run 'Run' aborted: ended by signal SIGTERM"},
        {SigPhase::Pause, false, 0, "SIM_ABORT\t\tTest run 'Run' aborted: ended by signal SIGTERM"},
        {SigPhase::IdlePhase, true, 1, "Shut-down pending: the vehicle is not brought to rest, ignition switched off"},
        {SigPhase::IdlePhase, false, 0, "Shut-down pending: the vehicle is not brought to rest, ignition switched off"},
        {SigPhase::EndWork, true, 1, "the end of test run 'Run' did not end within 0.5 s: Simulation program terminates"},
        {SigPhase::EndWork, false, 1, "the end of test run 'Run' did not end within 0.5 s: Simulation program terminates"},
    };
    sigStamp = root / "signalled";
    for (const auto& c : cases) {
        // Indexed by the phase, so the names must stay in the order of SigPhase.
        static const char* const names[] = {"before the start", "idle", "start work", "start cycles",
                                            "simulate", "pause", "idle phase", "end work"};
        SCOPED_TRACE(std::string(names[(int)c.phase]) + (c.batch ? ", batch" : ", front end"));
        // The search further down takes whatever .log file it finds, and an old stamp would give a
        // wrong duration. Neither may be left from the case before.
        fs::remove_all(proj / "SimOutput");
        fs::remove(sigStamp);
        /* real time; a run that pauses at its start for the pause */
        writeFile(proj / "Data/Config/SimParameters",
                  std::string(header) + "FileIdent = Kestrion-SimParameters 3\nSimParam.DeltaT = 0.001\nSimParam.TAccel = " +
                      (c.phase == SigPhase::Pause ? "0.01" : "1") +
                      "\nSimParam.TAccelIdle = 1\nOfficeCycleTimer = ultra\n" kThreadSlack);
        // These two phases come after the simulation, so the run has to end soon by itself. The
        // others get 1000 s, which at real time they cannot reach within the bound.
        const bool shortRun = c.phase == SigPhase::IdlePhase || c.phase == SigPhase::EndWork;
        std::vector<std::string> args = {"-tstop", shortRun ? "0.05" : "1000"};
        if (c.batch)
            args.push_back("Run");
        // The block runs in a child process, because the signal is meant to end the program. Exit
        // code 3 means that startUp failed and 4 that the signal was never sent; neither is an
        // expected code, so such a case cannot pass. The log and the stamp file carry the rest of
        // the result to the parent.
        EXPECT_EXIT(
            {
                if (startUp(args))
                    _exit(3);
                tSimCoreAppIF app{};
                app.TestRun_Start = sigNew;
                app.TestRun_End = sigEnd;
                app.Calc = sigCalc;
                app.RampUpReady = sigRampUp;
                app.StartFinalize = sigFinalize;
                app.GetIdle = sigGetIdle;
                SimCore_SetAppIF(&app);
                sigPhase = c.phase;
                sigArmed = true;
                Plat_SetShutdownPending(0);   /* as in a program of its own: none pending */
                SimCore_InstallSignals();
                if (!c.batch && c.phase != SigPhase::Idle)
                    SimCore_StartTestRun(nullptr, "user", "Run", nullptr, nullptr);
                signalIn(SigPhase::BeforeStart);
                loop();
                if (!sigSent)
                    _exit(4);
                const int code = SimCore_ExitCode();
                SimCore_BatchEndLine();
                SimCore_Cleanup();
                _exit(code);
            },
            testing::ExitedWithCode(c.code), c.batch ? "did not end cleanly \\(interrupted by a signal" : "");
        // Taken first, so that searching and reading the files does not count as time the program
        // needed.
        const auto ended = steady_clock::now();
        std::string log;
        for (const auto& f : fs::recursive_directory_iterator(proj / "SimOutput"))
            if (f.path().extension() == ".log")
                log = readFile(f.path());
        const std::string stamp = readFile(sigStamp);
        ASSERT_FALSE(stamp.empty()) << log;
        // Turns the child's tick count back into a time point. Both processes run on one machine
        // and read the same steady clock, so the difference is meaningful.
        const auto sent = steady_clock::time_point(steady_clock::duration(std::stoll(stamp)));
        EXPECT_LT(ended - sent, bound) << duration_cast<milliseconds>(ended - sent).count() << " ms\n" << log;
        /* among the lines of this run (after the internal first run's), and the log closed */
        const size_t firstRunEnd = log.find("IDLE\t\tReady"), run = firstRunEnd == std::string::npos ? 0 : firstRunEnd;
        EXPECT_NE(log.find(c.logged, run), std::string::npos) << log;
        // Finds the start of the last line by searching backwards from before its newline. For
        // "a\nb\n" (size 4) the search starts at index 2 and finds the newline at 1, so the last
        // line begins at 2. Without an earlier newline npos + 1 wraps to 0, the start of the text.
        const size_t lastLine = log.rfind('\n', log.size() >= 2 ? log.size() - 2 : 0);
        EXPECT_EQ(log.compare(lastLine + 1, 10, "SHUTDOWN\t\t"), 0) << log;
        // A run refused before its start must not leave a start line, or the log would look like
        // that of a run that took place.
        if (c.phase == SigPhase::BeforeStart) {
            EXPECT_EQ(log.find("SIM_START"), std::string::npos) << log;
        }
    }
}

/* -dt sets the cycle time SimParam.DeltaT sets: limited to 1e-8 .. 1 s with a warning that names
 * option and value; a cycle of no length, or no number, is refused as -tstop 0 is. */
TEST_F(SimCoreRun, CycleTimeOption)
{
    // Zero, negative and non-numeric values are refused; positive ones are limited to the range.
    // The limits belong to the range: "1" is taken as it is without a warning, while "2" becomes 1
    // with one.
    const struct {
        const char* dt;
        double expDt;   /* 0: refused */
        const char* warning;
    } cases[] = {{"0", 0, nullptr},
                 {"-5", 0, nullptr},
                 {"x", 0, nullptr},
                 {"2", 1, "Option '-dt' = 2 is out of range [1e-08, 1], using 1"},
                 {"1e-300", 1e-8, "Option '-dt' = 1e-300 is out of range [1e-08, 1], using 1e-08"},
                 {"1e-9", 1e-8, "Option '-dt' = 1e-09 is out of range [1e-08, 1], using 1e-08"},
                 {"0.002", 0.002, nullptr},
                 {"1", 1, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        const int rv = startUp({"-dt", c.dt});
        if (c.expDt == 0) {
            /* refused as -tstop 0 is, naming option and value: a cycle of no length runs nothing */
            EXPECT_NE(rv, 0);
            Log_Flush();
            // After a refused start the message is looked up in the log kept in memory, not in the
            // log file.
            EXPECT_NE(std::string(Log_MemoryText()).find(std::string("Option '-dt': ")), std::string::npos);
            EXPECT_NE(std::string(Log_MemoryText()).find(std::string("not '") + c.dt + "'"), std::string::npos)
                << Log_MemoryText();
            // This branch skips SimCore_Cleanup at the end of the loop body, so it clears the log
            // itself. Otherwise the next refused case could match this one's message.
            Log_Reset();
            continue;
        }
        ASSERT_EQ(rv, 0);
        EXPECT_EQ(SimCore.DeltaT, c.expDt);
        // The warning is counted as well as searched for, so a value within the range must produce
        // none.
        EXPECT_EQ(Log_nWarn.load(), c.warning ? 1 : 0);
        if (c.warning) {
            Log_Flush();
            EXPECT_NE(logText().find(std::string("WARNING\t\t") + c.warning), std::string::npos) << logText();
        }
        SimCore_Cleanup();
    }
}

TEST_F(SimCoreRun, BadRunLengthAndBufferSizeAreRefused)
{
    for (const char* v : {"0", "-1"}) {
        EXPECT_NE(startUp({"-tstop", v, "Run"}), 0);
        EXPECT_NE(startUp({"-dstorebufsize", v, "Run"}), 0);
    }
    // The refusal comes before any output folder is created, so a mistyped option leaves nothing
    // in the project.
    EXPECT_FALSE(fs::exists(proj / "SimOutput"));
}

// A test run given with a leading "+" leaves a file END in the working directory that tells
// another program how the run went. The test reads it back through the Info functions, as a
// consumer would.
TEST_F(SimCoreRun, SimEndFileOfAPlusRun)
{
    ASSERT_EQ(startUp({"-tstop", "0.02", "+Run"}), 0);
    loop();
    fs::path end = root / "cwd" / "END";
    ASSERT_TRUE(fs::exists(end));
    // No temporary file may be left beside the finished one.
    EXPECT_FALSE(fs::exists(root / "cwd" / "END.tmp"));
    tInfo* inf = InfoCreate();
    ASSERT_EQ(InfoRead(nullptr, inf, end.string().c_str()), 0);
    EXPECT_STREQ(iGetString(inf, "FileIdent"), "Kestrion-TestRunFinished 1");
    EXPECT_NEAR(iGetDouble(inf, "Time"), 0.02, 1e-9);
    EXPECT_STREQ(iGetString(inf, "EndState"), "SIM_END");
    EXPECT_EQ(iGetInt(inf, "nErrors"), 0);
    EXPECT_EQ(iGetInt(inf, "nErgfiles"), 0);
    EXPECT_EQ(std::string(iGetString(inf, "Logfile")), std::string(SimCore.Dir.LogFile));
    InfoDestroy(inf);
}

// The array lives as long as the program, since sixteenErgFiles hands out pointers to its strings
// and not copies.
const char* ergNames[16] = {"r01", "r02", "r03", "r04", "r05", "r06", "r07", "r08",
                            "r09", "r10", "r11", "r12", "r13", "r14", "r15", "r16"};

// Fills at most max entries and returns the number filled: with room for 10 it returns 10, with
// room for 16 or more it returns 16.
int sixteenErgFiles(const char** names, int max)
{
    int n = max < 16 ? max : 16;
    for (int i = 0; i < n; i++)
        names[i] = ergNames[i];
    return n;
}

TEST_F(SimCoreRun, SimEndFileOnlyAfterARealTestRun)
{
    /* a start-up file naming a SimEnd file: the internal first run writes none */
    writeFile(root / "cwd/startup", std::string(header) + "FileIdent = Kestrion-Startup 1\nSimEnd = END\n");
    // Installed before startUp, so a file written for the internal first run would have had result
    // files to list as well.
    SimCoreHooks.ErgFiles = sixteenErgFiles;
    ASSERT_EQ(startUp({"-tstop", "0.01", "startup"}), 0);
    fs::path end = root / "cwd" / "END";
    // startUp has already completed the internal first run, so a file written by it would exist by
    // now.
    EXPECT_FALSE(fs::exists(end));
    SimCore_StartTestRun(nullptr, "t", "Run", nullptr, nullptr);
    loop(0, SCState_Idle);
    SimCoreHooks.ErgFiles = nullptr;
    ASSERT_TRUE(fs::exists(end));
    tInfo* inf = InfoCreate();
    ASSERT_EQ(InfoRead(nullptr, inf, end.string().c_str()), 0);
    EXPECT_EQ(iGetInt(inf, "nErgfiles"), 16);
    // The list ends with a null pointer, which is what the count below relies on. A missing key
    // gives a null list and a count of 0.
    const char** erg = iGetTextOpt(inf, "Ergfiles");
    int n = 0;
    while (erg && erg[n])
        n++;
    EXPECT_EQ(n, 16);   /* every file counted is listed, the last one too */
    // Guards the access to index 15: with fewer entries the expectation above has already failed,
    // and reading on would leave the list.
    if (n == 16) {
        EXPECT_STREQ(erg[15], "r16");
    }
    // One free for the array that iGetTextOpt returned, before the Info it came from is destroyed.
    // A null pointer is allowed here.
    free(erg);
    InfoDestroy(inf);
}

// Checks the rules for changing the state in isolation: each pair is set up by hand, without
// running the loop. After that come a start request while simulating and an end request while
// idle.
TEST_F(SimCoreRun, StateRequestsFollowTheSequence)
{
    ASSERT_EQ(startUp({}), 0);
    ErrClass_SetWarnLimit(EC_General, 0, 5);   /* count every refusal */
    struct Case {
        tSCState from, to;
        bool accepted;
    };
    // The accepted rows follow the normal course and its branches: a failed start goes from
    // StartWait to End, and EndLastCycle leads to Idle, ShutDown or directly to a new Start. The
    // refused ones skip part of the sequence, and NumStates is no state at all.
    const Case cases[] = {
        {SCState_Idle, SCState_Start, true},         {SCState_Idle, SCState_ShutDown, true},
        {SCState_Start, SCState_StartWait, true},    {SCState_StartWait, SCState_StartWaitAnim, true},
        {SCState_StartWait, SCState_End, true},      {SCState_StartWaitAnim, SCState_StartSim, true},
        {SCState_StartSim, SCState_StartLastCycle, true}, {SCState_StartLastCycle, SCState_Simulate, true},
        {SCState_StartLastCycle, SCState_Pause, true}, {SCState_Simulate, SCState_Pause, true},
        {SCState_Pause, SCState_Simulate, true},     {SCState_Simulate, SCState_End, true},
        {SCState_Pause, SCState_End, true},          {SCState_End, SCState_EndIdleGet, true},
        {SCState_EndIdleGet, SCState_EndIdleSet, true}, {SCState_EndIdleSet, SCState_EndClean, true},
        {SCState_EndClean, SCState_EndWait, true},   {SCState_EndWait, SCState_EndLastCycle, true},
        {SCState_EndLastCycle, SCState_Idle, true},  {SCState_EndLastCycle, SCState_ShutDown, true},
        {SCState_EndLastCycle, SCState_Start, true},
        {SCState_Idle, SCState_End, false},          {SCState_Simulate, SCState_Start, false},
        {SCState_Idle, SCState_Simulate, false},     {SCState_EndWait, SCState_Start, false},
        {SCState_Simulate, SCState_Idle, false},     {SCState_Idle, SCState_NumStates, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(SimCore_StateName(c.from)) + " -> " + SimCore_StateName(c.to));
        // State and NextState are set together, so that no request is pending and a refusal can be
        // recognised by NextState still being the old state.
        SimCore.State = SimCore.NextState = c.from;
        int nWarn = Log_nWarn;
        SimCore_SetNextState(c.to);
        EXPECT_EQ(SimCore.NextState, c.accepted ? c.to : c.from);
        EXPECT_EQ(Log_nWarn - nWarn, c.accepted ? 0 : 1);
    }
    Log_Flush();
    EXPECT_NE(logText().find("State change from 'Idle' to 'End' refused"), std::string::npos);

    /* a start while simulating changes nothing of the running test run */
    SimCore.State = SimCore.NextState = SCState_Simulate;
    // A copy, because the check below has to compare with the name as it was before the refused
    // request.
    std::string name = SimCore.TestRun.Name;
    EXPECT_EQ(SimCore_StartTestRun(nullptr, "x", "Other", nullptr, nullptr), -1);
    EXPECT_EQ(SimCore.NextState, SCState_Simulate);
    EXPECT_EQ(name, SimCore.TestRun.Name);

    /* End while Idle runs no end chain */
    SimCore.State = SimCore.NextState = SCState_Idle;
    fake.endCalls = 0;
    SimCore_SetNextState(SCState_End);
    // Fifty passes give a wrongly accepted request time to run its end chain, which would show in
    // endCalls.
    loop(50);
    EXPECT_EQ(SimCore.State, SCState_Idle);
    EXPECT_EQ(fake.endCalls, 0);
}

// An error far into a run must be preceded in the log by a line with the simulated time, so that a
// reader can place it. Its class is set to "warn" so that the run goes on.
TEST_F(SimCoreRun, TimeLineBeforeALateMessage)
{
    writeFile(proj / "Data/TestRun/Run",
              std::string(header) + "FileIdent = Kestrion-TestRun 9\nErrorClass.2.Action = warn\n");
    ASSERT_EQ(startUp({"-tstop", "3.5", "Run"}), 0);
    fake = Fake{};
    fake.errorAt = 2999;   /* at T=3 */
    loop();
    Log_Flush();
    std::string log = logText();
    size_t msg = log.find("Test error at T=3");
    ASSERT_NE(msg, std::string::npos) << log;
    // Searches backwards from the message and so finds the nearest time line above it, not merely
    // some time line in the log.
    size_t time = log.rfind("TIME\t", msg);
    ASSERT_NE(time, std::string::npos) << log;
    // The 12 characters are "TIME", two tabs, "3.000" and the newline. Including the newline
    // proves that nothing follows the time on that line.
    EXPECT_EQ(log.substr(time, 12), "TIME\t\t3.000\n") << log;
}

// The verbosity can come from the -v option, the simulation parameters and the test run. A value
// in the test run wins over the two others, each of the others works when it stands alone, and
// without any of them it is 0.
TEST_F(SimCoreRun, VerbosityOfTheTestRunWins)
{
    struct Case {
        const char* simParam;   /* "Log.Verbose" line of the simulation parameters, or "" */
        const char* testRun;
        std::vector<std::string> args;
        int expect;
    };
    const Case cases[] = {
        {"", "Log.Verbose = 2\n", {}, 2},
        {"Log.Verbose = 1\n", "Log.Verbose = 2\n", {"-v"}, 2},
        {"Log.Verbose = 1\n", "", {}, 1},
        {"", "", {"-v"}, 1},
        {"", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.simParam) + c.testRun);
        writeFile(proj / "Data/Config/SimParameters",
                  std::string(header) + "FileIdent = Kestrion-SimParameters 3\nSimParam.TAccel = 1000\n"
                                        "SimParam.TAccelIdle = 1000\nOfficeCycleTimer = ultra\n" kThreadSlack + c.simParam);
        writeFile(proj / "Data/TestRun/Run", std::string(header) + "FileIdent = Kestrion-TestRun 9\n" + c.testRun);
        // A copy is extended, since the table is const. The test run name goes last, after the
        // options.
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-tstop", "0.01", "Run"});
        ASSERT_EQ(startUp(args), 0);
        loop();
        EXPECT_EQ(SimCore.LogVerbose, c.expect);
        Log_Flush();
        // The line announcing the verbosity is itself written only from level 2 on, so it must be
        // missing in the other cases.
        EXPECT_EQ(logText().find("Log verbosity 2") != std::string::npos, c.expect >= 2);
        SimCore_Cleanup();
    }
}

// Reports "not yet at rest" for ever, so that nothing but the time limit can end the idle phase.
int idleNever(double)
{
    return 0;
}

// Set by the IgnitionOff hook, which as a plain function pointer cannot capture a local variable.
std::atomic<int> ignitionOff{0};

// Two limits are exceeded one after the other in the same run: the vehicle never comes to rest,
// then the end function blocks. The core must switch the ignition off, go on to the end, give the
// end thread up and still reach Idle.
TEST_F(SimCoreRun, TimeLimitsOfTheEndAndOfGettingIdle)
{
    writeFile(proj / "Data/Config/SimParameters",
              std::string(header) + "FileIdent = Kestrion-SimParameters 3\nSimParam.TAccel = 1000\n"
                                    "SimParam.TAccelIdle = 1000\nOfficeCycleTimer = ultra\n"
                                    "GetIdle.TimeLimit = 0.02\nSimEnd.TimeLimit = 0.02\n");
    ASSERT_EQ(startUp({"-tstop", "0.01"}), 0);
    tSimCoreAppIF app{};
    app.TestRun_Start = fakeNew;
    app.Calc = fakeCalc;
    app.GetIdle = idleNever;
    app.IgnitionOff = [] { ignitionOff = 1; };
    // Blocks until the test releases it, far beyond the 0.02 s of SimEnd.TimeLimit, and sets
    // gEntered so that the release at the end knows the thread is inside.
    app.TestRun_End = [] {
        gEntered = 1;
        while (!gRelease)
            SysSleep(0.001);
        return 0;
    };
    SimCore_SetAppIF(&app);
    // Cleared before the run, since the flags may still be set by an earlier test that used the
    // same blocking scheme.
    gRelease = gEntered = 0;
    ignitionOff = 0;
    SimCore_StartTestRun(nullptr, "t", "Run", nullptr, nullptr);
    loop(0, SCState_Idle);
    EXPECT_EQ(SimCore.State, SCState_Idle);
    EXPECT_EQ(ignitionOff, 1);
    EXPECT_TRUE(SimCore_AppStopped());
    Log_Flush();
    std::string log = logText();
    EXPECT_NE(log.find("Couldn't get idle within 0.02 seconds. GetIdle aborted, ignition switched off."),
              std::string::npos) << log;
    EXPECT_NE(log.find("SimEnd thread cancelled (timeout), program restart recommended"), std::string::npos);
    releaseGivenUpThread();
}

// Draws only while simulating, so that a used seed is evidence that the models really ran.
int seedModel(double)
{
    if (SimCore.State == SCState_Simulate)
        SimCore_GetRandomSeed();
    return 0;
}

// Three checks on one program: a parameter file changed between runs is read again, a seed given
// by the test run is used but not logged, and a start that fails reports no performance figures.
TEST_F(SimCoreRun, ParameterReReadSeedAndAFailedStartsFigures)
{
    writeFile(proj / "Data/TestRun/Run", std::string(header) + "FileIdent = Kestrion-TestRun 9\nRandomSeed = 42\n");
    ASSERT_EQ(startUp({"-tstop", "0.01"}), 0);
    tSimCoreAppIF app{};
    app.TestRun_Start = fakeNew;
    app.TestRun_End = fakeEnd;
    app.Calc = seedModel;
    SimCore_SetAppIF(&app);

    /* the changed file is read by the start; the cycle time changes with the join, not before */
    writeFile(proj / "Data/Config/SimParameters",
              std::string(header) + "FileIdent = Kestrion-SimParameters 3\nSimParam.DeltaT = 0.002\n"
                                    "SimParam.TAccel = 1000\nSimParam.TAccelIdle = 1000\nOfficeCycleTimer = ultra\n" kThreadSlack);
    // Moves the time stamp clearly past that of the file read by startUp. Both were written within
    // moments of each other and might otherwise look unchanged.
    fs::last_write_time(proj / "Data/Config/SimParameters",
                        fs::last_write_time(proj / "Data/Config/SimParameters") + std::chrono::seconds(5));
    SimCore_StartTestRun(nullptr, "t", "Run", nullptr, nullptr);
    // Stopping at two successive states brackets the moment of the change: 0.001 is still in force
    // in StartWait, and 0.002 applies on reaching StartWaitAnim.
    loop(0, SCState_StartWait);
    EXPECT_DOUBLE_EQ(SimCore.DeltaT, 0.001);
    loop(0, SCState_StartWaitAnim);
    EXPECT_DOUBLE_EQ(SimCore.DeltaT, 0.002);
    loop(0, SCState_Idle);
    Log_Flush();
    std::string log = logText();
    EXPECT_NE(log.find("read anew"), std::string::npos) << log;
    /* the seed was drawn from, but the test run gave it: no need to log it */
    EXPECT_EQ(SimCore.RandomSeed, 42);
    EXPECT_EQ(SimCore.RandomSeedUsed, 1);
    EXPECT_EQ(log.find("Current random seed value"), std::string::npos) << log;

    /* a start that fails has no CPU times or real-time factor to report */
    fake.newResult = -3;
    // The log goes on growing in the same file. Cutting it here keeps the first run's real-time
    // factor out of the checks on the failed one.
    size_t from = log.size();
    SimCore_StartTestRun(nullptr, "t", "Run", nullptr, nullptr);
    loop(0, SCState_Idle);
    Log_Flush();
    log = logText().substr(from);
    EXPECT_NE(log.find("SIM_ABORT\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("Real-time factor"), std::string::npos) << log;
    EXPECT_EQ(log.find("TCPU mean values"), std::string::npos) << log;
}

TEST_F(SimCoreRun, ALogOfTheSameSecondIsNeverAppendedTo)
{
    /* another program's logs of this second and the next ones */
    char host[256] = "";
    // Folder and file names have to match those the core will choose, including "unknown" for a
    // host without a name. With other names there would be no collision to test.
    Plat_HostName(host, sizeof host);
    fs::path logDir = proj / "SimOutput" / (host[0] ? host : "unknown") / "Log";
    fs::create_directories(logDir);
    std::vector<fs::path> others;
    // Three files, for this second and the next two, so that the collision still happens if the
    // clock moves on before startUp opens its log.
    for (int d = 0; d < 3; d++) {
        time_t t = time(nullptr) + d;
        struct tm tm;
        localtime_r(&t, &tm);
        char stamp[64];
        strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
        others.push_back(logDir / (std::string(host[0] ? host : "unknown") + "_" + stamp + ".log"));
        writeFile(others.back(), "another run\n");
    }
    ASSERT_EQ(startUp({"-tstop", "0.01", "Run"}), 0);
    loop();
    Log_Flush();
    std::string mine = SimCore.Dir.LogFile;
    // The name was taken, so the core must have added a number instead of opening the existing
    // file.
    EXPECT_NE(mine.find("_1.log"), std::string::npos) << mine;
    for (const fs::path& o : others)
        EXPECT_EQ(readFile(o), "another run\n") << o;
    EXPECT_NE(logText().find("SIM_END\t"), std::string::npos);
}

// A project that cannot be used must be reported by the result of startUp: without its parameter
// file, with that file in version 2 where the other tests write 3, without vehicles, and with a
// project folder that does not exist.
TEST_F(SimCoreRun, MissingProjectOrBrokenParameters)
{
    fs::remove(proj / "Data/Config/SimParameters");
    EXPECT_NE(startUp({"Run"}), 0);
    EXPECT_GT(Log_nError.load(), 0);
    writeFile(proj / "Data/Config/SimParameters", std::string(header) + "FileIdent = Kestrion-SimParameters 2\n");
    EXPECT_NE(startUp({"Run"}), 0);
    fs::remove_all(proj / "Data/Vehicle");
    EXPECT_NE(startUp({"Run"}), 0);
    proj = root / "nothing";
    EXPECT_NE(startUp({"Run"}), 0);
}

// Calls the parameter reader directly, so each row can combine file values and the environment
// freely. Checked are the values that result and the exact number of warnings, so a silent
// correction fails as well as a wrong one.
TEST(SimParamTest, PrecedenceAndClamping)
{
    struct Case {
        const char* deltaT;     /* SimParam.DeltaT, NULL: absent */
        const char* env;        /* KS_DELTAT, NULL: unset */
        const char* taccel;
        const char* taccelIdle;
        double expDt, expTAccel, expTAccelIdle;
        int nWarn;              /* invalid and limited values */
    };
    // In the row with "5", DeltaT is limited to 1.0, TAccel rises from 0.0001 to its lower limit
    // 0.001, and TAccelIdle drops from 10 to that TAccel: three corrections, three warnings.
    // TAccel is therefore settled before TAccelIdle.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 0.001, 1.0, 0.1, 0},
        {"0.002", nullptr, "2", "0.5", 0.002, 2.0, 0.5, 0},
        {"0.002", "0.0005", nullptr, nullptr, 0.0005, 1.0, 0.1, 0},   /* KS_DELTAT wins */
        {"1e-12", nullptr, "5000", nullptr, 1e-8, 1000.0, 0.1, 2},     /* limited, each with a warning */
        {"5", nullptr, "0.0001", "10", 1.0, 0.001, 0.001, 3},           /* TAccelIdle within TAccel */
        /* invalid values: the default, whatever source wins */
        {"nan", nullptr, "inf", "-inf", 0.001, 1.0, 0.1, 3},
        {"abc", nullptr, "0", "-1", 0.001, 1.0, 0.1, 3},
        {"0.002", "0", nullptr, nullptr, 0.001, 1.0, 0.1, 1},
        {"0.002", "-1", nullptr, nullptr, 0.001, 1.0, 0.1, 1},
        {"0.002", "abc", nullptr, nullptr, 0.001, 1.0, 0.1, 1},
        {"0.002", "1e-300", nullptr, nullptr, 1e-8, 1.0, 0.1, 1},       /* positive: limited */
    };
    Log_Reset();
    SimCore_Init();
    for (const Case& c : cases) {
        tInfo* inf = InfoCreate();
        if (c.deltaT)
            InfoSetString(inf, "SimParam.DeltaT", c.deltaT);
        if (c.taccel)
            InfoSetString(inf, "SimParam.TAccel", c.taccel);
        if (c.taccelIdle)
            InfoSetString(inf, "SimParam.TAccelIdle", c.taccelIdle);
        // Unset explicitly where the row has no value, so that neither the row before nor the
        // environment the tests are started in has an influence.
        if (c.env)
            setenv("KS_DELTAT", c.env, 1);
        else
            unsetenv("KS_DELTAT");
        SCOPED_TRACE(std::string(c.deltaT ? c.deltaT : "-") + " " + (c.env ? c.env : "-"));
        Log_Reset();   /* each case within the warning limit of its error class */
        SimParam_Read(inf, 1);
        EXPECT_EQ(Log_nWarn, c.nWarn);
        /* every clamped value says so */
        std::string log = Log_MemoryText();
        // Holds for rows where the file's value counts, is a finite positive number and was
        // changed, such as "1e-12" and "5". "nan" and "abc" are invalid rather than out of range
        // and are left out: the first is not finite, the second converts to 0.
        if (c.deltaT && !c.env && std::isfinite(strtod(c.deltaT, nullptr)) && strtod(c.deltaT, nullptr) > 0 &&
            c.expDt != strtod(c.deltaT, nullptr)) {
            EXPECT_NE(log.find(std::string("SimParam.DeltaT = ") + c.deltaT + " is out of range"), std::string::npos)
                << log;
        }
        EXPECT_DOUBLE_EQ(SimCore.DeltaT, c.expDt);
        // The cycle time also exists as a global variable of its own, and both must agree.
        EXPECT_DOUBLE_EQ(DeltaT, c.expDt);
        EXPECT_DOUBLE_EQ(SimCore.TAccel, c.expTAccel);
        EXPECT_DOUBLE_EQ(SimCore.TAccelIdle, c.expTAccelIdle);
        InfoDestroy(inf);
    }
    // The variable would otherwise override the cycle time of later tests in this process.
    unsetenv("KS_DELTAT");
    SimCore_Cleanup();
    Log_Reset();
}

TEST(SimCoreOps, NamesAndRequests)
{
    EXPECT_STREQ(SimCore_StateName(SCState_Unknown), "Unknown");
    EXPECT_STREQ(SimCore_StateName(SCState_StartWaitAnim), "StartWaitAnim");
    EXPECT_STREQ(SimCore_StateName(SCState_NumStates), "NumStates");
    // Numbers outside the enumeration give an empty string and not a null pointer, so the result
    // can be printed without a check.
    EXPECT_STREQ(SimCore_StateName(-1), "");
    EXPECT_STREQ(SimCore_StateName(99), "");
    Log_Reset();
    SimCore_Init();
    SimCore.State = SimCore.NextState = SCState_Idle;
    // A user consisting of just a newline and an empty run name both become "unknown", so no empty
    // field or line break gets into the run's identification.
    SimCore_StartTestRun(nullptr, "\n", "", nullptr, nullptr);
    EXPECT_STREQ(SimCore.TestRun.User, "unknown");
    EXPECT_STREQ(SimCore.TestRun.Name, "unknown");
    EXPECT_STREQ(SimCore.TestRun.FName, "unknown");
    EXPECT_EQ(SimCore.NextState, SCState_Start);
    SimCore_AddModuleName("xcp");
    EXPECT_TRUE(SimCore_HasModuleName("xcp"));
    EXPECT_FALSE(SimCore_HasModuleName("ccp"));
    SimCore_Cleanup();
    Log_Reset();
}

// The result tells the caller how to go on: 0 to start, 1 to end without an error after -version
// or -h, -1 for a wrong command line. Naming a test run makes it a batch run.
TEST(SimCoreCmdLine, OptionsAndEnvironment)
{
    struct Case {
        std::vector<std::string> args;
        const char* cmdline;   /* KS_CMDLINE */
        int expect;            /* result of the parser */
        int batch;
    };
    // In the last row "-ignored" would be an unknown option and give -1, so the result 0 shows
    // that KS_CMDLINE took its place. The quotes keep "My Run" one argument.
    const Case cases[] = {
        {{"-version"}, nullptr, 1, 0},
        {{"-h"}, nullptr, 1, 0},
        {{"-nosuchoption"}, nullptr, -1, 0},
        {{"-taccel"}, nullptr, -1, 0},                /* argument missing */
        {{"-taccel", "fast"}, nullptr, -1, 0},
        {{"-v", "3", "-sst", "-tstop", "5", "MyRun"}, nullptr, 0, 1},
        {{"-ignored"}, "-screen \"My Run\"", 0, 1},   /* KS_CMDLINE replaces the arguments */
    };
    for (const Case& c : cases) {
        Log_Reset();
        SimCore_Init();
        if (c.cmdline)
            setenv("KS_CMDLINE", c.cmdline, 1);
        else
            unsetenv("KS_CMDLINE");
        std::vector<std::string> all = {"kestrion"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        // The parser takes a C argument vector. The pointers lead into the strings of all, which
        // must not change while av is in use; the final null pointer ends the vector as it does
        // for main.
        std::vector<char*> av;
        for (auto& a : all)
            av.push_back(a.data());
        av.push_back(nullptr);
        // Keeps the version and help texts out of the test program's own output.
        testing::internal::CaptureStdout();
        int rv = SimCore_ParseCmdLine((int)all.size(), av.data(), nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(rv, c.expect) << c.args[0];
        EXPECT_EQ(SimCore_IsBatch(), c.batch) << c.args[0];
        SimCore_Cleanup();
    }
    unsetenv("KS_CMDLINE");
    Log_Reset();
}

} // namespace

namespace {

TEST(SimCoreRestartDeathTest, RestartExecutesOurOwnProgramInTheGivenFolder)
{
    /* The restarted program is this test binary; asked to list its tests it ends at once. */
    std::string dir = fs::temp_directory_path().string();
    static const char* args[] = {"--gtest_list_tests", "--gtest_filter=SimCoreRestart*"};
    // Runs in a child process. If the restart succeeds, the new program takes over and its exit
    // code of 0 is what the test sees; _exit is reached only if SimCore_DoRestart returns, and
    // then passes on its result.
    auto restart = [&dir]() {
        SimCore_Init();
        SimCore_RequestRestart(dir.c_str(), 2, args);
        _exit(SimCore_DoRestart());
    };
    EXPECT_EXIT(restart(), ::testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

/* "-ngpu" and "-startsensors" reach the GPU sensor processes through the core's accessor. */
TEST_F(SimCoreRun, GPUSensorOptions)
{
    // Start values that differ from both answers expected first (-1 and 0), so outputs left
    // unwritten would be noticed.
    int n = 0, start = 1;
    ASSERT_EQ(startUp({}), 0);
    SimCore_GPUSensorOpts(&n, &start);
    EXPECT_EQ(n, -1);   /* not given */
    EXPECT_EQ(start, 0);
    // The second start must take its options from the new command line and not keep those of the
    // first.
    ASSERT_EQ(startUp({"-ngpu", "3", "-startsensors"}), 0);
    SimCore_GPUSensorOpts(&n, &start);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(start, 1);
}

} // namespace
