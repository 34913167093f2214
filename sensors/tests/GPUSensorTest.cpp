/* The GPU sensor processes across threads and processes: the start thread's use of the instance
 * table against registrations in the pump, the start-up wait's pending processes, and the reaping
 * of locally started render processes. */
#include "sensors/gpu/GPUSensor.h"

#include "comm/Yux.h"
#include "core/SimCore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gpusensor_test {

namespace fs = std::filesystem;

std::vector<int> downClients;
std::recursive_mutex pumpLock;   /* stands in for the application's pump lock */

struct GPUSensorThreads : ::testing::Test {
    tGPUSensorComm saved = GPUSensorComm;
    void SetUp() override
    {
        downClients.clear();
        GPUSensorComm.IsClientUp = [](int c) {
            return std::find(downClients.begin(), downClients.end(), c) == downClients.end() ? 1 : 0;
        };
        GPUSensorComm.SetOption = [](int, int) { return 0; };
        GPUSensorComm.SetBigAppMsgSize = [](int, int) { return 0; };
        GPUSensorComm.ClientKind = [](int) { return int(YUXCK_Viewer); };
        GPUSensorComm.Lock = [] { pumpLock.lock(); };
        GPUSensorComm.Unlock = [] { pumpLock.unlock(); };
        SimCore_GPUSensor_Cleanup();
        SimCore_GPUSensor_Init();
        SimCore.State = SimCore.NextState = SCState_Idle;
    }
    void TearDown() override
    {
        SimCore_GPUSensor_Cleanup();
        GPUSensorComm = saved;
    }
};

/* A second process registering (main thread, inside the pump) while the start thread still sorts,
 * assigns and allocates: the table grows under the walk unless both hold the pump's lock. */
TEST_F(GPUSensorThreads, RegistrationWhileTheStartThreadWorksOnTheTable)
{
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 11020, 63, 1, -1), 0);
    std::atomic<bool> done{false};
    std::thread pump([&] {
        for (int id = 0; id < GPUSENSOR_MAX - 1; id++) {
            {
                const std::lock_guard<std::recursive_mutex> g(pumpLock);   /* as the pump holds it */
                SimCore_GPUSensor_Register("h", 11020 + id, id, 2 + id, -1);
            }
            std::this_thread::yield();
        }
        done = true;
    });
    int rounds = 0;
    while (!done || rounds < 3) {
        SimCore_GPUSensor_Sort();
        SimCore_GPUSensor_Assign(40, rounds % 3, GPUType_USonicRSI);
        SimCore_GPUSensor_AllocResults();
        SimCore_GPUSensor_BindQuants(1);
        SimCore_GPUSensor_AllRegistered();
        rounds++;
    }
    pump.join();
    SimCore_GPUSensor_Sort();
    ASSERT_EQ(SimCore_GPUSensor_Count(), GPUSENSOR_MAX);
    for (int i = 0; i < GPUSENSOR_MAX; i++)
        EXPECT_EQ(SimCore_GPUSensor_Get(i)->ID, i);
}

/* The start-up wait holds for an assigned process that is still connected and has not said ready. */
TEST_F(GPUSensorThreads, StartPendingCountsAssignedConnectedProcesses)
{
    EXPECT_EQ(SimCore_GPUSensor_StartPending(), 0) << "no process";
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 5, -1), 0);
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 2, 1, 6, -1), 0);
    EXPECT_EQ(SimCore_GPUSensor_StartPending(), 0) << "registered, not assigned";
    tGPUSensor* a = SimCore_GPUSensor_Assign(40, 0, GPUType_USonicRSI);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SimCore_GPUSensor_StartPending(), 1);
    SimCore_GPUSensor_setStateByYuxID(static_cast<int>(a->YuxID), GPUState_Ready);
    EXPECT_EQ(SimCore_GPUSensor_StartPending(), 0) << "answered ready";
    tGPUSensor* b = SimCore_GPUSensor_Assign(40, 1, GPUType_USonicRSI);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SimCore_GPUSensor_StartPending(), 1);
    downClients.push_back(static_cast<int>(b->YuxID));
    EXPECT_EQ(SimCore_GPUSensor_StartPending(), 0) << "a lost process is not waited for";
}

/* Zombie children of this process (exited, not yet collected). */
int zombieChildren()
{
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        std::ifstream f(e.path() / "stat");
        std::string line;
        if (!std::getline(f, line))
            continue;
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && state == 'Z' &&
            ppid == static_cast<long>(getpid()))
            n++;
    }
    return n;
}

template <class F> bool within(double seconds, F ok)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ok()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

/* A local render process that has ended is collected without waiting for one still running. */
TEST_F(GPUSensorThreads, LocalProcessesAreReapedWithoutBlocking)
{
    const fs::path home = fs::temp_directory_path() / ("ks_gpureap_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "GUI");
    const fs::path go = home / "go";
    {
        /* sensor id 0 ends at once, any other waits for the file "go" */
        std::ofstream f(home / "GUI/kestrion-render");
        f << "#!/bin/sh\n[ \"$2\" = 0 ] && exit 0\nwhile [ ! -e '" << go.string() << "' ]; do sleep 0.02; done\n";
    }
    fs::permissions(home / "GUI/kestrion-render", fs::perms::owner_all);
    std::snprintf(SimCore.Dir.Home, sizeof SimCore.Dir.Home, "%s", home.c_str());
    SimCore_GPUSensor_ReapLocal();
    ASSERT_EQ(zombieChildren(), 0);

    ASSERT_EQ(SimCore_GPUSensor_StartLocal(0, 0, 0), 0);
    ASSERT_TRUE(within(10, [] { return zombieChildren() == 1; })) << "the process ended";
    EXPECT_EQ(SimCore_GPUSensor_ReapLocal(), 0);
    EXPECT_EQ(zombieChildren(), 0);

    ASSERT_EQ(SimCore_GPUSensor_StartLocal(1, 0, 0), 0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(SimCore_GPUSensor_ReapLocal(), 1) << "still running";
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.5);
    std::ofstream(go).put('\n');
    /* collected at module clean-up once it has ended */
    ASSERT_TRUE(within(10, [] { return zombieChildren() == 1; }));
    SimCore_GPUSensor_Cleanup();
    EXPECT_EQ(zombieChildren(), 0);
    EXPECT_EQ(SimCore_GPUSensor_ReapLocal(), 0);
    SimCore.Dir.Home[0] = '\0';
    fs::remove_all(home);
}

} // namespace gpusensor_test
