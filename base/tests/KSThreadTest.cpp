#include "base/KSThread.h"
#include "base/Log.h"
#include "base/Model.h"
#include "base/Utils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class KSThreadTest : public ::testing::Test {
protected:
    void SetUp() override { KSTh_Init(); }
    void TearDown() override { KSTh_Init(); }
};

TEST_F(KSThreadTest, FixedKindsAndDefaults)
{
    struct Case {
        int kind;
        const char* name;
        int64_t stack;
        int threaded;
    };
    const Case cases[] = {
        {KSTh_Main, "main", 10240, 0},        {KSTh_Logging, "logging", 51200, 0},
        {KSTh_DStore, "dstore", 102400, 0},   {KSTh_Driver, "driver", 102400, 0},
        {KSTh_SimStart, "sim_start", 972800, 1}, {KSTh_SimStop, "sim_stop", 972800, 1},
        {KSTh_Oversample, "oversample", 102400, 0}, {KSTh_XCP, "xcp", 102400, 0},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(KSTh_GetName(c.kind), c.name);
        EXPECT_EQ(KSTh_GetAttr(c.kind, KSTH_ATTR_STACK), c.stack) << c.name;
        EXPECT_EQ(KSTh_GetAttr(c.kind, KSTH_ATTR_THREADED), c.threaded) << c.name;
    }
    KSTh_SetSingleThread();
    EXPECT_EQ(KSTh_GetAttr(KSTh_SimStart, KSTH_ATTR_THREADED), 0);
    EXPECT_EQ(KSTh_GetAttr(KSTh_SimStop, KSTH_ATTR_THREADED), 0);
}

TEST_F(KSThreadTest, InlineKindRunsInTheCallingThread)
{
    KSTh_SetAttr(KSTh_SimStart, KSTH_ATTR_THREADED, 0);
    std::thread::id ran;
    ASSERT_EQ(KSTh_Create(KSTh_SimStart, [](void* p) { *static_cast<std::thread::id*>(p) = std::this_thread::get_id(); }, &ran), 0);
    EXPECT_EQ(ran, std::this_thread::get_id());
    EXPECT_FALSE(KSTh_IsRunning(KSTh_SimStart));
}

TEST_F(KSThreadTest, ThreadedKindRunsBesideAndEnds)
{
    std::atomic<int> gate{0};
    ASSERT_EQ(KSTh_Create(KSTh_SimStart, [](void* p) {
        auto* g = static_cast<std::atomic<int>*>(p);
        while (g->load() == 0)
            SysSleep(0.001);
    }, &gate), 0);
    EXPECT_TRUE(KSTh_IsRunning(KSTh_SimStart));
    EXPECT_FALSE(KSTh_IsRunning(KSTh_SimStop));   /* its own bit only */
    EXPECT_TRUE(KSTh_AnyRunning(uint64_t(1) << KSTh_SimStart | uint64_t(1) << KSTh_SimStop));
    EXPECT_FALSE(KSTh_AnyRunning(uint64_t(1) << KSTh_SimStop));
    EXPECT_EQ(KSTh_Create(KSTh_SimStart, [](void*) {}), -1);   /* already running */
    EXPECT_EQ(KSTh_Join(KSTh_SimStart, 0.01), -1);
    gate = 1;
    EXPECT_EQ(KSTh_Join(KSTh_SimStart, 10.0), 0);
    EXPECT_FALSE(KSTh_IsRunning(KSTh_SimStart));
    EXPECT_FALSE(KSTh_AnyRunning(uint64_t(1) << KSTh_SimStart | uint64_t(1) << KSTh_SimStop));
    EXPECT_EQ(KSTh_Create(KSTh_SimStart, [](void*) {}), 0);    /* may start again */
    EXPECT_EQ(KSTh_Join(KSTh_SimStart, 10.0), 0);
}

/* A thread whose work has returned still runs its thread-local destructors: the cleanup at the
 * program's end waits for them, so no thread is half gone while the process exits. */
struct SlowExit {
    static inline std::atomic<int> gone{0};
    int touched = 0;
    ~SlowExit()
    {
        SysSleep(0.3);
        gone = 1;
    }
};
thread_local SlowExit slowExit;

TEST_F(KSThreadTest, CleanupWaitsForAnEndedThreadsExit)
{
    SlowExit::gone = 0;
    ASSERT_EQ(KSTh_Create(KSTh_SimStop, [](void*) { slowExit.touched = 1; }), 0);
    for (int i = 0; i < 10000 && KSTh_IsRunning(KSTh_SimStop); i++)
        SysSleep(0.001);
    ASSERT_FALSE(KSTh_IsRunning(KSTh_SimStop));
    EXPECT_EQ(SlowExit::gone.load(), 0);   /* its work returned, its exit is still on the way */
    KSTh_Cleanup();
    EXPECT_EQ(SlowExit::gone.load(), 1);
}

TEST_F(KSThreadTest, CancelledThreadNeverTouchesItsSuccessor)
{
    static std::atomic<int> release{0};
    release = 0;
    ASSERT_EQ(KSTh_Create(KSTh_SimStop, [](void*) {
        while (!release)
            SysSleep(0.001);
    }), 0);
    KSTh_Cancel(KSTh_SimStop);
    EXPECT_FALSE(KSTh_IsRunning(KSTh_SimStop));
    static std::atomic<int> release2{0};
    release2 = 0;
    ASSERT_EQ(KSTh_Create(KSTh_SimStop, [](void*) {
        while (!release2)
            SysSleep(0.001);
    }), 0);
    release = 1;        /* the abandoned one ends now */
    SysSleep(0.05);
    EXPECT_TRUE(KSTh_IsRunning(KSTh_SimStop));
    release2 = 1;
    EXPECT_EQ(KSTh_Join(KSTh_SimStop, 10.0), 0);
}

TEST_F(KSThreadTest, NamedKinds)
{
    int k = KSTh_AddKind("xcpdaq");
    EXPECT_GE(k, KSTh_FirstNamed);
    EXPECT_EQ(KSTh_AddKind("xcpdaq"), k);
    EXPECT_EQ(KSTh_FindKind("xcpdaq"), k);
    EXPECT_EQ(KSTh_GetAttr(k, KSTH_ATTR_THREADED), 1);
    for (int i = 0; i < 40; i++)
        KSTh_AddKind(("extra" + std::to_string(i)).c_str());
    EXPECT_EQ(KSTh_AddKind("one too many"), -1);
    EXPECT_EQ(KSTh_FindKind("nothing"), -1);
}

TEST_F(KSThreadTest, DriverJobsInlineOrThreaded)
{
    static std::atomic<int> runs{0};
    runs = 0;
    auto job = [](void*) {
        runs++;
        return 0;
    };
    int tid = -1;
    ASSERT_EQ(KSTh_JobCreate(&tid, 0, job, nullptr), 0);   /* driver kind is inline by default */
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(tid, 0);

    KSTh_SetAttr(KSTh_Driver, KSTH_ATTR_THREADED, 1);
    ASSERT_EQ(KSTh_JobCreate(&tid, 0, job, nullptr), 0);
    EXPECT_GT(tid, 0);
    EXPECT_EQ(KSTh_JobDetach(&tid), 0);
    EXPECT_EQ(runs.load(), 2);
}

TEST_F(KSThreadTest, RecursiveMutex)
{
    tKSThMutex m;
    ASSERT_EQ(KSTh_MutexInit(&m), 0);
    KSTh_MutexLock(&m);
    KSTh_MutexLock(&m);
    KSTh_MutexUnlock(&m);
    KSTh_MutexUnlock(&m);
    KSTh_MutexDelete(&m);
}

} // namespace
