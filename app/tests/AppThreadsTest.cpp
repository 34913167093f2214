// The application loop in this process, with real start and end threads, while direct variable
// access jobs and session scripts are active through every test-run end. Its worth is in the
// ThreadSanitizer build: any access of the end thread to what the main thread still uses shows.
#include "app/App.h"
#include "app/tests/ProgramTestSupport.h"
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
    fs::path root, proj, out;
    kstest::copyDemo("ks_appthreads_", root, proj, out);
    int code = -1;
    ASSERT_EQ(kstest::startInProcess({"kestrion", "-noyux", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "0.2"},
                                     &code),
              0)
        << code;
    ASSERT_EQ(SimCore.State, SCState_Idle);

    using kstest::runUntil;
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
