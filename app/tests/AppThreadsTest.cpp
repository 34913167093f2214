// The application loop in this process, with real start and end threads, while direct variable
// access jobs and session scripts are active through every test-run end. Its worth is in the
// ThreadSanitizer build: any access of the end thread to what the main thread still uses shows.
#include "app/App.h"
#include "core/Core.h"
#include "core/SimCore.h"
#include "quantities/DVA.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(AppThreads, JobsAndScriptsRunUpToEveryTestRunEnd)
{
    fs::path root = fs::temp_directory_path() / ("ks_appthreads_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy(KS_EXAMPLES "/demo", root / "demo", fs::copy_options::recursive);
    fs::remove_all(root / "demo/SimOutput");

    std::vector<std::string> args = {"kestrion", "-noyux", "-projectdir", (root / "demo").string(),
                                     "-taccel", "1000", "-tstop", "0.2"};
    std::vector<char*> av;
    for (auto& a : args)
        av.push_back(a.data());
    av.push_back(nullptr);
    int code = -1;
    ASSERT_EQ(App_StartUp((int)args.size(), av.data(), &code), 0) << code;
    ASSERT_EQ(SimCore.State, SCState_Idle);

    auto runUntil = [](auto done) {
        for (int i = 0; i < 2000000 && !done(); i++)
            if (App_Pass())
                return false;
        return done();
    };
    for (int run = 0; run < 3; run++) {
        SCOPED_TRACE(run);
        ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", "DemoRun", nullptr, nullptr), 0);
        ASSERT_TRUE(runUntil([] { return SimCore.State == SCState_Simulate; }));
        /* endless jobs, a plain one and one from an expression, still queued when the run ends */
        ASSERT_EQ(WriteRequest_helper("UserOut_01", DVAMode_Abs, -1, 0, 0, 3, nullptr), 0);
        ASSERT_EQ(WriteRequest_helper("UserOut_02", DVAMode_Abs, -1, 0, 0, 0, "Time*3"), 0);
        ASSERT_TRUE(runUntil([] { return SimCore.State == SCState_Idle; }));
        EXPECT_EQ(DVA_nJobs(), 0);
    }
    SimCore_RequestShutdown();
    runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace
