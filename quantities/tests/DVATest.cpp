#include "quantities/DVA.h"
#include "core/Core.h"
#include "core/SimCore.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DVATest : public ::testing::Test {
protected:
    double v = 0;
    int32_t n = 0;
    double none = 0, priv = 0;

    void SetUp() override
    {
        Log_Reset();
        DDict_Init();
        TimeGlobal = 100;
        DDefDouble(nullptr, "Q.v", "m/s", &v, DVA_VC);
        DDefInt(nullptr, "Q.n", "", &n, DVA_VC);
        DDefDouble(nullptr, "Q.none", "", &none, DVA_None);
        DDefDouble(nullptr, "Q.priv", "", &priv, DVA_Private);
        double* ro = &none;
        DDefFlags(DDefDouble(nullptr, "Q.ro", "", ro, DVA_VC), DDICT_FLAG_RDONLY);
    }
    void TearDown() override
    {
        DVA_ReleaseAll();
        DDict_Cleanup();
        Log_Reset();
    }
    /* one cycle: the model writes its value, then the access point applies the jobs */
    void cycle(double model, double dt = 0.1)
    {
        v = model;
        DVA_ApplyAtPlace(DVA_VC);
        TimeGlobal += dt;
    }
};

TEST_F(DVATest, ModesOverTheModelValue)
{
    struct Case {
        int mode;
        double factor, value, expect;
    };
    const Case cases[] = {
        {DVAMode_Abs, 0, 5, 5},
        {DVAMode_Off, 0, 5, 7},
        {DVAMode_Fac, 3, 0, 6},
        {DVAMode_FacOff, 3, 5, 11},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(WriteRequest_helper("Q.v", c.mode, -1, 0, c.factor, c.value, nullptr), 0);
        cycle(2);
        EXPECT_DOUBLE_EQ(v, c.expect) << "mode " << c.mode;
    }
    EXPECT_EQ(DVA_nJobs(), 1);   /* a new job replaces the quantity's old one */
}

TEST_F(DVATest, RampReachesItsValueAndStopsOnRelease)
{
    ASSERT_EQ(WriteRequest_helper("Q.v", DVAMode_AbsRamp, -1, 1.0, 0, 10, nullptr), 0);
    cycle(0);
    EXPECT_DOUBLE_EQ(v, 0);      /* the ramp starts at the model value */
    for (int i = 0; i < 5; i++)
        cycle(0);
    EXPECT_NEAR(v, 5, 1e-9);     /* half way after 0.5 s */
    for (int i = 0; i < 5; i++)
        cycle(0);
    EXPECT_NEAR(v, 10, 1e-9);
    cycle(0);
    EXPECT_NEAR(v, 10, 1e-9);    /* and stays there */
    ASSERT_EQ(DVA_ReleaseQuant("Q.v"), 0);
    cycle(0);
    EXPECT_DOUBLE_EQ(v, 0);      /* the model's value again */
    EXPECT_EQ(DVA_ReleaseQuant("Q.v"), -1);
}

TEST_F(DVATest, DurationEndsTheJob)
{
    ASSERT_EQ(WriteRequest_helper("Q.n", DVAMode_Abs, 0.25, 0, 0, 3.6, nullptr), 0);
    n = 0;
    DVA_ApplyAtPlace(DVA_VC);
    EXPECT_EQ(n, 4);   /* rounded into the int */
    TimeGlobal += 0.3;
    n = 0;
    DVA_ApplyAtPlace(DVA_VC);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(DVA_nJobs(), 0);
}

/* Without any job the value goes through as it came, every bit (a sign of zero, a NaN); a job
 * added later is applied at once, and once released the value goes through again. */
TEST_F(DVATest, ValueGoesThroughUntilAJobComesAndAfterItGoes)
{
    tDDictEntry* e = DDictFind("Q.priv");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(DVA_nJobs(), 0);
    const double nan = std::nan("7");
    for (double x : {2.0, -0.0, nan}) {
        const double got = DVA_ApplyToValue(e, x);
        EXPECT_EQ(std::memcmp(&got, &x, sizeof x), 0);
    }
    EXPECT_EQ(DVA_ApplyToValue(nullptr, 1.25), 1.25);
    ASSERT_EQ(WriteRequest_helper("Q.priv", DVAMode_Off, -1, 0, 0, 1.5, nullptr), 0);
    EXPECT_DOUBLE_EQ(DVA_ApplyToValue(e, 2), 3.5);
    EXPECT_EQ(DVA_ApplyToValue(nullptr, 1.25), 1.25);   /* jobs exist, none for no quantity */
    ASSERT_EQ(DVA_ReleaseQuant("Q.priv"), 0);
    EXPECT_EQ(DVA_nJobs(), 0);
    EXPECT_DOUBLE_EQ(DVA_ApplyToValue(e, 2), 2);
}

TEST_F(DVATest, PlacesAndRefusals)
{
    ASSERT_EQ(WriteRequest_helper("Q.priv", DVAMode_Off, -1, 0, 0, 1.5, nullptr), 0);
    DVA_ApplyAtPlace(DVA_Private);
    EXPECT_DOUBLE_EQ(priv, 0);
    EXPECT_DOUBLE_EQ(DVA_ApplyToValue(DDictFind("Q.priv"), 2), 3.5);
    EXPECT_DOUBLE_EQ(DVA_ApplyToValue(DDictFind("Q.v"), 2), 2);   /* no job: unchanged */
    /* a model that stores the result back and hands it in again: no compounding */
    for (int k = 0; k < 10; k++)
        priv = DVA_ApplyToValue(DDictFind("Q.priv"), priv);
    EXPECT_DOUBLE_EQ(priv, 1.5);
    EXPECT_DOUBLE_EQ(DVA_ApplyToValue(DDictFind("Q.priv"), 4), 5.5);   /* a new model value */

    /* Refusals fail and warn, never log an error: an error would end a running test run. */
    struct Case {
        const char* name;
        int mode;
        const char* message;
    };
    const Case cases[] = {
        {"Q.unknown", DVAMode_Abs, "DVA: Unknown quantity 'Q.unknown', write request refused"},
        {"Q.ro", DVAMode_Abs, "DVA: Quantity 'Q.ro' is read-only, write request refused"},
        {"Q.none", DVAMode_Abs, "DVA: Quantity 'Q.none' is not writable by direct variable access"},
        {"Q.v", 9, "DVA: Unknown mode 9 for quantity 'Q.v'"},
        {"Q.v", -1, "DVA: Unknown mode -1 for quantity 'Q.v'"},
    };
    const int jobs0 = DVA_nJobs(), err0 = Log_nError, warn0 = Log_nWarn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrClass_ResetDefaults();   /* a class allows 3 warnings per interval, then logs an error */
        EXPECT_EQ(WriteRequest_helper(c.name, c.mode, -1, 0, 0, 1, nullptr), -1);
        EXPECT_NE(std::string(Log_MemoryText()).find(c.message), std::string::npos) << Log_MemoryText();
    }
    ErrClass_ResetDefaults();
    EXPECT_EQ(DVA_WriteQuantValue(DDictFind("Q.none"), 1), -1);
    EXPECT_EQ(DVA_WriteQuantValue(DDictFind("Q.ro"), 1), -1);
    EXPECT_EQ(DVA_WriteQuantValue(nullptr, 1), -1);
    EXPECT_EQ(Log_nError, err0);
    EXPECT_EQ(Log_nWarn - warn0, 8);
    EXPECT_EQ(DVA_nJobs(), jobs0);   /* nothing queued */
}

TEST_F(DVATest, OneShotValueAndExpressionJobs)
{
    ASSERT_EQ(DVA_WriteQuantValue(DDictFind("Q.v"), 7), 0);
    cycle(1);
    EXPECT_DOUBLE_EQ(v, 7);
    cycle(1);
    EXPECT_DOUBLE_EQ(v, 1);   /* applied once */

    n = 4;
    ASSERT_EQ(WriteRequest_helper("Q.v", DVAMode_Abs, -1, 0, 0, 0, "Q.n * 2 + 0.5"), 0);
    cycle(0);
    EXPECT_DOUBLE_EQ(v, 8.5);
    int n0 = Log_nError, w0 = Log_nWarn;
    EXPECT_EQ(WriteRequest_helper("Q.v", DVAMode_Abs, -1, 0, 0, 0, "Q.n * * 2"), -1);
    EXPECT_EQ(Log_nError, n0);   /* refused like the other requests: a warning */
    EXPECT_EQ(Log_nWarn - w0, 1);
    EXPECT_NE(std::string(Log_MemoryText()).find("WARNING\t\tRTExpr 'Q.v', line 1, column 7: unexpected '*'"),
              std::string::npos)
        << Log_MemoryText();
    EXPECT_EQ(DVA_nJobs(), 1);   /* the old job stays */
}

/* The model value: the value a model wrote this cycle, else the value found at the job's start.
 * A job never works on its own output, so nothing compounds on a quantity that only DVA writes. */
TEST_F(DVATest, EveryModeOnAQuantityNobodyWritesAndOnOneAModelRewrites)
{
    const double dt = 0.001, ramp = 0.5, factor = 3, offset = 5;
    for (int mode = 0; mode < DVAMode_nModes; mode++) {
        for (bool modelWrites : {false, true}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + (modelWrites ? " model writes" : " nobody writes"));
            v = 1;
            ASSERT_EQ(WriteRequest_helper("Q.v", mode, -1, ramp, factor, offset, nullptr), 0);
            for (int k = 0; k < 1000; k++) {
                const double m = modelWrites ? 1 + 0.01 * k : 1;   /* the model value of this cycle */
                if (modelWrites)
                    v = m;
                DVA_ApplyAtPlace(DVA_VC);
                double target = (mode & 3) == DVAMode_Abs ? offset
                              : (mode & 3) == DVAMode_Off ? m + offset
                              : (mode & 3) == DVAMode_Fac ? m * factor
                                                          : m * factor + offset;
                if (mode >= DVAMode_AbsRamp)
                    target = m + (target - m) * std::min(1.0, k * dt / ramp);
                ASSERT_NEAR(v, target, 1e-9) << "cycle " << k;
                TimeGlobal += dt;
            }
            DVA_ReleaseAll();
        }
    }

    /* the figures users see: a 0.5 s ramp from 1 to 5 */
    v = 1;
    ASSERT_EQ(WriteRequest_helper("Q.v", DVAMode_AbsRamp, -1, 0.5, 0, 5, nullptr), 0);
    double at[501];
    for (int k = 0; k <= 500; k++) {
        DVA_ApplyAtPlace(DVA_VC);
        at[k] = v;
        TimeGlobal += dt;
    }
    EXPECT_NEAR(at[100], 1.8, 1e-9);
    EXPECT_NEAR(at[499], 5 - 4 * 0.002, 1e-9);
    EXPECT_NEAR(at[500], 5, 1e-9);

    /* integer quantities: the read-back value is what the job compares with */
    DVA_ReleaseAll();
    n = 1;
    ASSERT_EQ(WriteRequest_helper("Q.n", DVAMode_FacOff, -1, 0, 1.4, 0.2, nullptr), 0);
    for (int k = 0; k < 10; k++)
        DVA_ApplyAtPlace(DVA_VC);
    EXPECT_EQ(n, 2);   /* 1 * 1.4 + 0.2 rounded, not compounded */
}

/* Many jobs at once, released and expired in an order unlike their posting: each quantity keeps
 * its own job, a released one has none, and the capacity holds. */
TEST_F(DVATest, ThousandsOfJobsStayApartThroughReleasesAndOneShots)
{
    constexpr int N = 4000;
    std::vector<double> vals(N, 0.0);
    std::vector<std::string> names(N);
    for (int i = 0; i < N; i++) {
        names[i] = "Many." + std::to_string(i);
        DDefDouble(nullptr, names[i].c_str(), "", &vals[i], DVA_VC);
    }
    for (int i = 0; i < N; i++)
        ASSERT_EQ(DVA_WriteQuantValue(DDictFind(names[i].c_str()), i + 0.5), 0) << i;
    EXPECT_EQ(DVA_nJobs(), N);
    for (int i = 0; i < N; i += 3)   /* release a third, from the front */
        ASSERT_EQ(DVA_ReleaseQuant(names[i].c_str()), 0) << i;
    for (int i = N - 3; i >= 0; i -= 3)   /* and a third from the back */
        ASSERT_EQ(DVA_ReleaseQuant(names[i].c_str()), 0) << i;
    EXPECT_EQ(DVA_ReleaseQuant(names[0].c_str()), -1);
    /* a repeated request replaces the job of its quantity instead of adding one */
    for (int i = 2; i < N; i += 3)
        ASSERT_EQ(DVA_WriteQuantValue(DDictFind(names[i].c_str()), -(i + 0.5)), 0) << i;
    EXPECT_EQ(DVA_nJobs(), N / 3);
    DVA_ApplyAtPlace(DVA_VC);   /* the one-shot jobs write once and go */
    EXPECT_EQ(DVA_nJobs(), 0);
    for (int i = 0; i < N; i++)
        EXPECT_EQ(vals[i], i % 3 == 2 ? -(i + 0.5) : 0.0) << i;
    /* the freed table takes the full capacity again */
    for (int i = 0; i < N; i++)
        ASSERT_EQ(DVA_WriteQuantValue(DDictFind(names[i].c_str()), 1), 0) << i;
    EXPECT_EQ(DVA_nJobs(), N);
}

TEST_F(DVATest, ANewJobGoesOnFromTheModelValueOfTheOldOne)
{
    v = 1;
    ASSERT_EQ(WriteRequest_helper("Q.v", DVAMode_Off, -1, 0, 0, 5, nullptr), 0);
    DVA_ApplyAtPlace(DVA_VC);
    EXPECT_DOUBLE_EQ(v, 6);
    ASSERT_EQ(WriteRequest_helper("Q.v", DVAMode_Fac, -1, 0, 2, 0, nullptr), 0);
    DVA_ApplyAtPlace(DVA_VC);
    EXPECT_DOUBLE_EQ(v, 2);    /* 1 * 2, not 6 * 2 */
    v = 4;                     /* a model writes again */
    DVA_ApplyAtPlace(DVA_VC);
    EXPECT_DOUBLE_EQ(v, 8);

    /* after a release the next job finds the value left behind */
    ASSERT_EQ(DVA_ReleaseQuant("Q.v"), 0);
    ASSERT_EQ(WriteRequest_helper("Q.v", DVAMode_Off, -1, 0, 0, 1, nullptr), 0);
    DVA_ApplyAtPlace(DVA_VC);
    EXPECT_DOUBLE_EQ(v, 9);
}

TEST_F(DVATest, ADurationCoversItsCyclesEndExcluded)
{
    struct Case {
        double duration;
        int cycles;
    };
    const Case cases[] = {{0.005, 5}, {0.0025, 3}, {0, 1}, {1.0, 1000}};
    const double dt0 = SimCore.DeltaT;
    SimCore.DeltaT = 0.001;
    TimeGlobal = 12345.678;   /* a long-running program: the summed clock rounds */
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        ASSERT_EQ(WriteRequest_helper("Q.v", DVAMode_Abs, c.duration, 0, 0, 7, nullptr), 0);
        int written = 0;
        for (int k = 0; k < c.cycles + 5; k++) {
            v = 0;
            DVA_ApplyAtPlace(DVA_VC);
            written += v == 7;
            TimeGlobal += SimCore.DeltaT;
        }
        EXPECT_EQ(written, c.cycles);
        EXPECT_EQ(DVA_nJobs(), 0);
    }
    SimCore.DeltaT = dt0;
}

/* A request refused during a run: a warning, and the run goes on to its normal end. */
struct RunState {
    int cycles = 0;
    int refused = 0;
    double v = 0;
} run;

int runCalc(double)
{
    if (SimCore.State == SCState_Simulate && run.cycles++ == 10)
        run.refused = WriteRequest_helper("Q.mistyped", DVAMode_Abs, -1, 0, 0, 1, nullptr);
    return 0;
}

TEST(DVARun, ARefusedRequestDoesNotEndTheRun)
{
    const fs::path root = fs::temp_directory_path() / ("ks_dvarun_" + std::to_string(getpid()));
    const fs::path proj = root / "proj";
    const std::string header = "#QUORVANT1 - Do not remove this line!\n";
    auto write = [](const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    };
    write(proj / "Data/Config/SimParameters", header + "FileIdent = Kestrion-SimParameters 3\nSimParam.DeltaT = 0.001\n"
                                                       "SimParam.TAccel = 1000\nOfficeCycleTimer = ultra\n");
    write(proj / "Data/TestRun/Run", header + "FileIdent = Kestrion-TestRun 9\nVehicle = Car\n");
    write(proj / "Data/Vehicle/Car", header + "FileIdent = Kestrion-Car 9\n");
    const fs::path oldCwd = fs::current_path();
    fs::create_directories(root / "cwd");
    fs::current_path(root / "cwd");

    Log_Reset();
    SimCore_Init();
    DDict_Init();
    run = RunState{};
    DDefDouble(nullptr, "Q.v", "", &run.v, DVA_VC);
    std::vector<std::string> args = {"kestrion", "-projectdir", proj.string(), "-tstop", "0.05", "Run"};
    std::vector<char*> av;
    for (auto& a : args)
        av.push_back(a.data());
    av.push_back(nullptr);
    ASSERT_EQ(SimCore_ParseCmdLine((int)args.size(), av.data(), nullptr), 0);
    tSimCoreAppIF app{};
    app.Calc = runCalc;
    SimCore_SetAppIF(&app);
    ASSERT_EQ(SimCore_InitProject(), 0);
    ASSERT_EQ(SimCore_FirstRun(), 0);
    for (int i = 0; i < 200000 && !SimCore_In() && !SimCore_StateStep(); i++)   /* batch: to the run's end */
        SimCore_Out();
    Log_Flush();
    std::ifstream in(SimCore.Dir.LogFile);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_EQ(run.refused, -1);
    EXPECT_GE(run.cycles, 50);
    EXPECT_NE(log.str().find("WARNING\t\tDVA: Unknown quantity 'Q.mistyped', write request refused"), std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find("SIM_END\t"), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("SIM_ABORT\t"), std::string::npos) << log.str();
    EXPECT_EQ(SimCore_ExitCode(), 0);

    SimCore_Cleanup();
    SimCore.Time = TimeGlobal = 0;   /* the clocks stay behind for the next test otherwise */
    DDict_Cleanup();
    Log_Reset();
    fs::current_path(oldCwd);
    fs::remove_all(root);
}

} // namespace
