// The simulation core run as the program runs it, in this process: a small project with a fake
// application whose hooks count and fail on demand, start-up, and loop passes.
#ifndef KS_CORE_TESTS_SIMCORERUNFIXTURE_H
#define KS_CORE_TESTS_SIMCORERUNFIXTURE_H

#include "core/Core.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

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

namespace fs = std::filesystem;

namespace simcoretest {

struct Fake {
    int newResult = 0;
    int calcFailAt = -1;          /* Simulate cycle that fails; -1 never */
    int errorAt = -1;             /* Simulate cycle that logs an EC_Sim error */
    int simCycles = 0;
    int newCalls = 0, endCalls = 0;
    double newBusyS = 0;          /* the start computes this long (wall time) */
};
inline Fake fake;

inline int fakeNew(void)
{
    fake.newCalls++;
    for (const double t0 = SysGetTime(); SysGetTime() - t0 < fake.newBusyS;) {
    }
    return fake.newResult;
}

inline int fakeEnd(void)
{
    fake.endCalls++;
    return SimCore_TestRun_End();
}

inline int fakeCalc(double)
{
    if (SimCore.State != SCState_Simulate)
        return 0;
    int n = fake.simCycles++;
    if (n == fake.errorAt)
        LogErrF(EC_Sim, "Test error at T=%g", SimCore.Time);
    return n == fake.calcFailAt ? -1 : 0;
}

inline void writeFile(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

inline std::string readFile(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline const char* header = "#QUORVANT1 - Do not remove this line!\n";

/* The thread time limits count loop passes times DeltaT, and an "ultra" loop passes far faster
 * than a loaded machine runs the start and end threads: tests that do not try the limits give
 * them room. */
#define kThreadSlack "SimStart.TimeLimit = 1e6\nSimEnd.TimeLimit = 1e6\n"

class SimCoreRun : public ::testing::Test {
protected:
    fs::path root, proj;
    std::string oldCwd;

    void SetUp() override
    {
        fake = Fake{};
        oldCwd = fs::current_path().string();
        root = fs::temp_directory_path() / ("ks_simcore_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        proj = root / "proj";
        writeFile(proj / "Data/Config/SimParameters",
                  std::string(header) + "FileIdent = Kestrion-SimParameters 3\nSimParam.DeltaT = 0.001\n"
                                        "SimParam.TAccel = 1000\nSimParam.TAccelIdle = 1000\nOfficeCycleTimer = ultra\n" kThreadSlack);
        writeFile(proj / "Data/TestRun/Run", std::string(header) + "FileIdent = Kestrion-TestRun 9\nVehicle = Car\n");
        writeFile(proj / "Data/TestRun/Old", std::string(header) + "FileIdent = Kestrion-TestRun 8\n");
        writeFile(proj / "Data/Vehicle/Car", std::string(header) + "FileIdent = Kestrion-Car 9\n");
        fs::create_directories(root / "cwd");
        fs::current_path(root / "cwd");
        unsetenv("KS_DELTAT");
        unsetenv("KS_CMDLINE");
    }

    void TearDown() override
    {
        SimCore_Cleanup();
        Log_Reset();
        fs::current_path(oldCwd);
        fs::remove_all(root);
    }

    /* Start-up as the program does it; the plain argument list without the program name. */
    int startUp(std::vector<std::string> args)
    {
        Log_Reset();
        SimCore_Init();
        std::vector<std::string> all = {"kestrion", "-projectdir", proj.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> av;
        for (auto& a : all)
            av.push_back(a.data());
        av.push_back(nullptr);
        int rv = SimCore_ParseCmdLine((int)all.size(), av.data(), nullptr);
        if (rv != 0)
            return rv;
        tSimCoreAppIF app{};
        app.TestRun_Start = fakeNew;
        app.TestRun_End = fakeEnd;
        app.Calc = fakeCalc;
        SimCore_SetAppIF(&app);
        if (SimCore_InitProject() != 0)
            return -1;
        return SimCore_FirstRun();
    }

    /* Runs the loop; the states seen, consecutive repeats folded. Waiting for a state, or for the
     * end of the program (no pass count), it runs until then, at most a minute: the start and end
     * threads take as long as a loaded machine lets them, however many passes that is. A pass
     * count alone bounds the passes. */
    std::vector<tSCState> loop(int maxPasses = 0, tSCState until = SCState_NumStates)
    {
        const bool timed = maxPasses == 0 || until != SCState_NumStates;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<tSCState> seen;
        for (long i = 0; timed || i < maxPasses; i++) {
            if (timed && (i & 1023) == 0 && std::chrono::steady_clock::now() > deadline)
                break;
            if (SimCore_In())
                break;
            if (seen.empty() || seen.back() != SimCore.State)
                seen.push_back(SimCore.State);
            if (SimCore_StateStep())
                break;
            SimCore_Out();
            if (seen.back() != SimCore.State)
                seen.push_back(SimCore.State);
            if (SimCore.State == until)
                break;
        }
        return seen;
    }

    std::string logText() { return readFile(SimCore.Dir.LogFile); }
};

} // namespace simcoretest

#endif
