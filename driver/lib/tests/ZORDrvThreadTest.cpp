/* The job layer: inline jobs in thread mode 0, release of pending results, failing thread
 * creation through installed primitives. */
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvThread.h"
#include "driver/lib/stubs/ZORDrvStandIn.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

namespace {

struct JobFixture : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        ZORDrvStandIn = tZORDrvStandIn{};
        ZORDrv_Thread_Multi = 0;
        d = ZORDrv_New();
        d->SDC.sMax = 100;
    }
    void TearDown() override
    {
        ZORDrv_Thread_Multi = 0;
        ZORDrv_thread = tZORDrvThreadFuncs{};
        ZORDrvStandIn = tZORDrvStandIn{};
        ZORDrv_Finish(d);
    }
};

TEST_F(JobFixture, InlineJobIsFinishedAndInstalledOnlyByRelease)
{
    ZORDrv_Th_Create_GenSDV(d);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDV], 2);
    EXPECT_EQ(ZORDrvStandIn.nSDVInit, 1);
    EXPECT_EQ(d->Sp, nullptr);
    tZORDrvSpline* pending = d->SpNew;
    ASSERT_NE(pending, nullptr);
    ZORDrv_Th_Detach_GenSDV(d);
    EXPECT_EQ(d->Sp, pending);
    EXPECT_EQ(d->SpNew, nullptr);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDV], 0);
}

TEST_F(JobFixture, EmptyPendingSlotKeepsTheCurrentSpline)
{
    ZORDrv_Th_Create_GenSDV(d);
    ZORDrv_Th_Detach_GenSDV(d);
    tZORDrvSpline* cur = d->Sp;
    ZORDrvStandIn.NoResult = 1;
    ZORDrv_Th_Create_GenSDV(d);
    ZORDrv_Th_Detach_GenSDV(d);
    EXPECT_EQ(d->Sp, cur);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDV], 0);
}

TEST_F(JobFixture, GenSDCReleaseMovesFollowersToTheStartPoint)
{
    static float s[3] = {0, 5, 10}, xy[3] = {0, 0, 0};
    d->SDC.n = 3;
    d->SDC.s = s;
    d->SDC.x = xy;
    d->SDC.y = xy;
    d->sRoad = 7;
    d->Follow.dsPreview = 20;
    ZORDrv_Th_Create_GenSDC(d);
    EXPECT_EQ(d->Start.s, 7);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDC], 2);
    EXPECT_EQ(d->SplX, nullptr);
    ZORDrv_Th_Detach_GenSDC(d);
    EXPECT_NE(d->SplX, nullptr);
    EXPECT_EQ(d->Follow.idx[4], 0);
    EXPECT_EQ(d->Follow.s[2], 0);
    EXPECT_EQ(d->Follow.sPreview, 20);
    EXPECT_EQ(d->sRoad, 0);
    d->SDC = tZORDrvSDC{};   /* the arrays are the test's */
}

int gCreateResult = 0;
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

    gCreateResult = 5;
    ZORDrv_Th_Create_LearnAero(d);
    EXPECT_EQ(d->ThState[ZORDrv_Job_LearnAero], 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(d->ErrState, 0);

    gCreateResult = 22;
    d->ErrState = 400;
    ZORDrv_Th_Create_GenSDC(d);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDC], 0);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{489, "Can't create GenSDC thread: The value of attr is invalid.\n"}));
    EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "Function: ZORDrv_Th_Create_GenSDC"}));
    EXPECT_EQ(d->ErrState, 400);

    gCreateResult = 11;
    d->ErrState = 0;
    ZORDrv_Th_Create_AnaFGenSpSDV(d);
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

TEST(DrvThreadInit, MissingPrimitiveStopsTheInstallation)
{
    DrvLogCapture log;
    tZORDrvInst* d = ZORDrv_New();
    ZORDrv_Thread_Multi = 1;
    EXPECT_EQ(ZORDrv_ThreadInit(d, createRv, nullptr, noop), 300);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{300, "No function for detaching a thread."}));
    EXPECT_EQ(ZORDrv_thread.Create, &createRv);
    EXPECT_EQ(ZORDrv_thread.Delete, nullptr);
    ZORDrv_Thread_Multi = 0;
    ZORDrv_thread = tZORDrvThreadFuncs{};
    ZORDrv_Finish(d);
}

} // namespace
