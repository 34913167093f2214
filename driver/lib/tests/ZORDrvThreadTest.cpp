/* The job layer: inline jobs in thread mode 0, release of pending results, failing thread
 * creation through installed primitives, the trace lines of operating mode 1002, and the deletion
 * of running jobs in thread mode (with real threads). */
#include "driver/course/tests/SdvTestSetup.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvThread.h"
#include "driver/longitudinal/ZORDrvLod.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The thread mode, the installed primitives and the probe are globals that outlive a test, so they
// are reset both before and after each one. TearDown resets them before ZORDrv_Finish, so
// finishing the driver can't go through a test's own primitives.
struct JobFixture : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        ZORDrvLongProbe = tZORDrvLongProbe{};
        ZORDrv_Thread_Multi = 0;
        d = ZORDrv_New();
        // Matches the straight the GenSDV tests set up: 21 points 5 m apart span 20 * 5 = 100.
        d->SDC.sMax = 100;
    }
    void TearDown() override
    {
        ZORDrv_Thread_Multi = 0;
        ZORDrv_thread = tZORDrvThreadFuncs{};
        ZORDrvLongProbe = tZORDrvLongProbe{};
        ZORDrv_Finish(d);
    }
};

TEST_F(JobFixture, InlineJobIsFinishedAndInstalledOnlyByRelease)
{
    ASSERT_TRUE(sdvStraight(d, 21, 5.0));
    sdvFlatMap(d, 2, -4, 4, 20);
    // In mode 0 the job runs inside Create, so the state is already 2 (finished) on return. Its
    // results wait in the New slots while the current pointers stay untouched.
    ZORDrv_Th_Create_GenSDV(d);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDV], 2);
    EXPECT_EQ(d->SDV.Sp, nullptr);
    tZORDrvSpline* pending = d->SDV.SpNew;
    tZORDrvSpline* tables = d->Lod.TabGGExpAccNew;
    ASSERT_NE(pending, nullptr);
    ASSERT_NE(tables, nullptr);
    // The release moves the pointers instead of copying: the same addresses become current and the
    // New slots are emptied, so each table keeps a single owner. The state returns to 0.
    ZORDrv_Th_Detach_GenSDV(d);
    EXPECT_EQ(d->SDV.Sp, pending);
    EXPECT_EQ(d->SDV.SpNew, nullptr);
    EXPECT_EQ(d->Lod.TabGGExpAcc, tables);
    EXPECT_EQ(d->Lod.TabGGExpAccNew, nullptr);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDV], 0);
}

TEST_F(JobFixture, EmptyPendingSlotKeepsTheCurrentSpline)
{
    ASSERT_TRUE(sdvStraight(d, 21, 5.0));
    sdvFlatMap(d, 2, -4, 4, 20);
    ZORDrv_Th_Create_GenSDV(d);
    ZORDrv_Th_Detach_GenSDV(d);
    tZORDrvSpline* cur = d->SDV.Sp;
    ASSERT_NE(cur, nullptr);
    d->SDC.n = 1;   /* too few points for a fit: no new profile */
    ZORDrv_Th_Create_GenSDV(d);
    // The inline job has already used the count of 1, so restoring it here no longer changes the
    // result.
    d->SDC.n = 21;
    ZORDrv_Th_Detach_GenSDV(d);
    // An empty New slot must not overwrite the current spline with null, yet the job still has to
    // return to state 0.
    EXPECT_EQ(d->SDV.Sp, cur);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDV], 0);
}

TEST_F(JobFixture, GenSDCReleaseMovesFollowersToTheStartPoint)
{
    /* a straight of 20 points 5 m apart; the vehicle stands at x = 31 */
    tZORDrvSDC& c = d->SDC;
    const int n = 20;
    c.n = n;
    // 4 is the byte size of a float and of an int32_t.
    for (float** a : {&c.s, &c.x, &c.y, &c.WidthLeft, &c.WidthRight, &c.Weight})
        *a = static_cast<float*>(ZORDrv_malloc(n * 4));
    c.PointFlags = static_cast<int32_t*>(ZORDrv_calloc(n, 4));
    for (int i = 0; i < n; ++i) {
        c.s[i] = c.x[i] = 5.0f * i;
        c.y[i] = 0;
        c.WidthLeft[i] = c.WidthRight[i] = 2;
        c.Weight[i] = 0.01f;
    }
    // The last point is index 19, at 19 * 5 = 95.
    c.sMax = c.sLapEnd = 95;
    d->RoadAvail = 1;
    // Deliberately inconsistent with x = 31: the job takes its start from sRoad (7), while the
    // release searches by the vehicle's position. The two sources can thus be told apart below.
    d->sRoad = 7;
    d->xVhcl = 31;
    d->Follow.dsPreview = 20;
    d->Lad.dsPreview = 20;
    ZORDrv_Th_Create_GenSDC(d);
    EXPECT_EQ(d->Start.s, 7);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDC], 2);
    EXPECT_EQ(d->SplX, nullptr);
    ZORDrv_Th_Detach_GenSDC(d);
    EXPECT_NE(d->SplX, nullptr);
    /* the search stops at the first point past the nearest one (x = 30) */
    EXPECT_EQ(d->GenSDC_StartIdx, 7);
    // Index 7 lies at 7 * 5 = 35. That replaces the old sRoad of 7, and each preview lies its own
    // dsPreview ahead: 35 + 20 = 55.
    EXPECT_EQ(d->Follow.idx[4], 7);
    EXPECT_EQ(d->Follow.s[2], 35);
    EXPECT_EQ(d->Follow.sPreview, 55);
    EXPECT_EQ(d->sRoad, 35);
    /* the lateral controller's correlations start again there */
    EXPECT_EQ(d->Lad.CorrVhcl.Index, 7);
    EXPECT_EQ(d->Lad.CorrPrev.Index, 7);
    EXPECT_EQ(d->Lad.CorrVhcl.s0, 35);
    EXPECT_EQ(d->Lad.sPreview, 55);
}

int gCreateResult = 0;
// Starts nothing and leaves the id unwritten. After a reported success the job stays in state 1
// until the test calls its function by hand.
int createRv(int*, int, tZORDrvJobFunc, tZORDrvInst*)
{
    return gCreateResult;
}
int noop(int*)
{
    return 0;
}

TEST_F(JobFixture, FailingCreate)
{
    ZORDrv_Thread_Multi = 1;
    ASSERT_EQ(ZORDrv_ThreadInit(d, createRv, noop, noop), 0);

    // A LearnAero creation failing with 5 passes silently: no log line, no error state, and the
    // job is idle again.
    gCreateResult = 5;
    ZORDrv_Th_Create_LearnAero(d);
    EXPECT_EQ(d->ThState[ZORDrv_Job_LearnAero], 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(d->ErrState, 0);

    gCreateResult = 22;
    // An error state set beforehand must survive the failed creation; further down, starting from
    // 0, the same kind of failure sets 489.
    d->ErrState = 400;
    ZORDrv_Th_Create_GenSDC(d);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDC], 0);
    ASSERT_EQ(log.lines().size(), 2u);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(log.lines()[0], (DrvLogLine{489, "Can't create GenSDC thread: The value of attr is invalid.\n"}));
    EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "Function: ZORDrv_Th_Create_GenSDC"}));
    EXPECT_EQ(d->ErrState, 400);

    gCreateResult = 11;
    d->ErrState = 0;
    ZORDrv_Th_Create_AnaFGenSpSDV(d);
    // The log is not cleared between the attempts, so this message follows the two lines of the
    // GenSDC failure.
    EXPECT_EQ(log.lines()[2].text, "Can't create GenSDCV thread: System limitations have been reached.\n");
    EXPECT_EQ(d->ErrState, 489);

    gCreateResult = 0;
    ZORDrv_Th_Create_LearnAero(d);
    EXPECT_EQ(d->ThState[ZORDrv_Job_LearnAero], 1);
    EXPECT_EQ(ZORDrv_Th_Fcn_LearnAero(d), 0);
    EXPECT_EQ(d->ThState[ZORDrv_Job_LearnAero], 2);
    ZORDrv_Th_Detach_LearnAero(d);
    EXPECT_EQ(d->ThState[ZORDrv_Job_LearnAero], 0);
}

/* The trace lines without their "DrvThread,<line>: " prefix. */
std::vector<std::string> traces(const DrvLogCapture& log)
{
    // The source line number is cut off so that edits to the job layer don't break the expected
    // texts. Level 10 lines without this prefix, such as "Function: ...", are dropped.
    static const std::regex prefix("^DrvThread,[0-9]+: ");
    std::vector<std::string> out;
    for (const auto& l : log.lines())
        if (l.level == 10 && std::regex_search(l.text, prefix))
            out.push_back(std::regex_replace(l.text, prefix, ""));
    return out;
}

// Runs the job before returning, which gives thread mode a fixed trace order. The id is written
// first because the job prints it (Tid=42), and the job's own result serves as the creation
// result, where 0 means success.
int createInline(int* tid, int, tZORDrvJobFunc func, tZORDrvInst* inst)
{
    *tid = 42;
    return func(inst);
}

TEST_F(JobFixture, TraceLines)
{
    d->OperatingMode = 1002;
    d->Time = 1.5;
    d->sRoad = 7;
    d->xVhcl = 1;
    d->yVhcl = 2;
    // The trace prints degrees: pi / 2 appears as phi=90.000.
    d->Heading = M_PI / 2;
    using V = std::vector<std::string>;
    struct {
        int multi;
        void (*run)(tZORDrvInst*);
        V lines;
    } cases[] = {
        {0, DrvTh_Init, V{"DrvTh_Init (t=1.500000, Tid=0) Policy = 0  Prio = 17\n"}},
        {0, [](tZORDrvInst* i) { ZORDrv_Th_Create_GenSDC(i); ZORDrv_Th_Detach_GenSDC(i); },
         V{"ZORDrv_Th_Create_GenSDC (t=1.500 ZORDrv_Thread_Multi=0)\n",
           "ZORDrv_Th_Fcn_GenSDC (t=1.500, s=7.000, x=1.000, y=2.000, phi=90.000) -> ZORDrv_SDCInit\n",
           "ZORDrv_Th_Detach_GenSDC (t=1.500 ZORDrv_Thread_Multi=0)\n"}},
        {0, [](tZORDrvInst* i) { i->GenSDC_ResetRoad = 1; ZORDrv_Th_Create_GenSDC(i); i->GenSDC_ResetRoad = 0; },
         V{"ZORDrv_Th_Create_GenSDC (t=1.500 ZORDrv_Thread_Multi=0)\n",
           "ZORDrv_Th_Fcn_GenSDC (t=1.500) -> ZORDrv_ResetRoad\n"}},   /* no stored road: no course */
        {0, [](tZORDrvInst* i) { ZORDrv_Th_Create_LearnAero(i); ZORDrv_Th_Detach_LearnAero(i); },
         V{"ZORDrv_Th_Create_LearnAero (t=1.500000)\n", "ZORDrv_Th_Detach_LearnAero (t=1.500000)\n"}},
        {0, ZORDrv_Th_Delete, V{}},
        {1, [](tZORDrvInst* i) { ZORDrv_Th_Create_GenSDV(i); ZORDrv_Th_Detach_GenSDV(i); },
         V{"ZORDrv_Th_Create_GenSDV (t=1.500 ZORDrv_Thread_Multi=1)\n", "ZORDrv_Th_Fcn_GenSDV (t=1.500, Tid=42)\n",
           "ZORDrv_Th_Detach_GenSDV (t=1.500 ZORDrv_Thread_Multi=1)\n"}},
        {1, [](tZORDrvInst* i) { ZORDrv_Th_Create_AnaFGenSpSDV(i); ZORDrv_Th_Delete(i); },
         V{"ZORDrv_Th_Create_AnaFGenSpSDV (t=1.500000)\n", "ZORDrv_Th_Fcn_AnaFGenSpSDV (t=1.500000, Tid=42)\n",
           "ZORDrv_Th_Delete (t=1.500000)\n", "ZORDrv_Th_Delete, GenSDCV_Tid (t=1.500000)\n"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        ZORDrv_Thread_Multi = c.multi;
        if (c.multi) {
            ASSERT_EQ(ZORDrv_ThreadInit(d, createInline, noop, noop), 0);
        }
        // Cleared after the installation, so that only lines from the case itself are compared.
        log.clear();
        c.run(d);
        EXPECT_EQ(traces(log), c.lines) << "case " << n;
        if (n == 2) {
            EXPECT_EQ(d->SplXWork, nullptr);   /* the failed reset skips the course */
            EXPECT_EQ(d->SDCJob.Ready, 0);
        }
        // Not every case releases its job; a leftover state would carry over into the next case.
        for (int& st : d->ThState)
            st = 0;
        ++n;
    }
    d->OperatingMode = 0;
    log.clear();
    ZORDrv_Th_Create_LearnAero(d);
    EXPECT_TRUE(traces(log).empty());
}

/* Primitives on std::thread: each worker waits until the test lets it go, so the deletion meets
 * jobs that still run; delete lets the worker finish and joins it. */
struct Workers {
    // A slot pairs a thread with the promise that lets it go. Every started thread must be
    // released through the delete primitive, since destroying a joinable std::thread terminates
    // the program.
    std::array<std::thread, 8> thr;
    std::array<std::promise<void>, 8> go;
    std::vector<int> deleted;
    int next = 0;
};
// The primitives are plain functions without a context argument, so they reach the test's workers
// through this pointer.
Workers* gWorkers = nullptr;

int createHeldThread(int* tid, int, tZORDrvJobFunc func, tZORDrvInst* inst)
{
    Workers& w = *gWorkers;
    const int id = w.next++;
    *tid = 100 + id;
    // A std::future can't be copied into the lambda; the shared one can, and the worker then holds
    // its own copy.
    std::shared_future<void> go = w.go[id].get_future().share();
    w.thr[id] = std::thread([go, func, inst] { go.wait(); func(inst); });
    return 0;
}
int releaseHeldThread(int* tid)
{
    Workers& w = *gWorkers;
    const int id = *tid - 100;
    w.deleted.push_back(*tid);
    // The promise must be set before the join, or both threads would wait forever. Joining before
    // the return ensures that the job's trace and state are complete when the next deletion
    // starts.
    w.go[id].set_value();
    w.thr[id].join();
    return 0;
}

TEST_F(JobFixture, DeleteEndsTheRunningJobsInTableOrder)
{
    Workers w;
    gWorkers = &w;
    ZORDrv_Thread_Multi = 1;
    ASSERT_EQ(ZORDrv_ThreadInit(d, createHeldThread, noop, releaseHeldThread), 0);
    d->OperatingMode = 1002;
    // Created in a different order than the table's, so the deletion order can't be mistaken for
    // the creation order.
    ZORDrv_Th_Create_GenSDV(d);          /* tid 100 */
    ZORDrv_Th_Create_LearnAero(d);       /* tid 101 */
    ZORDrv_Th_Create_SDVDriveNewLap(d);  /* tid 102 */
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDV], 1);
    EXPECT_EQ(d->ThState[ZORDrv_Job_LearnAero], 1);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDC], 0);
    log.clear();
    ZORDrv_Th_Delete(d);
    EXPECT_EQ(w.deleted, (std::vector<int>{101, 100, 102}));   /* LearnAero comes before GenSDV */
    const std::vector<std::string> t = traces(log);
    // Guards the indexing below; traces after the fourth are not compared.
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[0], "ZORDrv_Th_Delete (t=0.000000)\n");
    EXPECT_EQ(t[1], "ZORDrv_Th_Delete, LearnAero_Tid (t=0.000000)\n");
    /* each worker traced its end before the next delete */
    EXPECT_EQ(t[2], "ZORDrv_Th_Fcn_LearnAero (t=0.000000, Tid=101)\n");
    EXPECT_EQ(t[3], "ZORDrv_Th_Delete, GenSDV_Tid (t=0.000000)\n");
    // Deletion leaves the finished state 2; unlike a release, it does not return the job to 0.
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDV], 2);
    EXPECT_EQ(d->ThState[ZORDrv_Job_SDVDriveNewLap], 2);
    // Shows that the lap job's body really ran before the deletion returned.
    EXPECT_EQ(d->SDV.LapCount, 1);

    /* in thread mode 0 nothing is deleted, whatever the states */
    w.deleted.clear();
    // The states are still 2 here, so the mode alone prevents the deletion.
    ZORDrv_Thread_Multi = 0;
    ZORDrv_Th_Delete(d);
    EXPECT_TRUE(w.deleted.empty());
    // The workers are local to this test, so the pointer must not outlive them.
    gWorkers = nullptr;
}

TEST(DrvThreadInit, MissingPrimitiveStopsTheInstallation)
{
    DrvLogCapture log;
    tZORDrvInst* d = ZORDrv_New();
    ZORDrv_Thread_Multi = 1;
    // The primitives are installed in argument order up to the first missing one: Create is
    // already stored, while Delete stays null although one was passed.
    EXPECT_EQ(ZORDrv_ThreadInit(d, createRv, nullptr, noop), 300);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{300, "No function for detaching a thread."}));
    EXPECT_EQ(ZORDrv_thread.Create, &createRv);
    EXPECT_EQ(ZORDrv_thread.Delete, nullptr);
    ZORDrv_Thread_Multi = 0;
    // This test has no fixture, so it must undo the partial installation itself.
    ZORDrv_thread = tZORDrvThreadFuncs{};
    ZORDrv_Finish(d);
}

} // namespace
