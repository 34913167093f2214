/* A course rebuild in the GenSDC job on a real thread: while it runs, the cycle's lookups see
 * the old course whole; after the release they see the new one whole. Run under ThreadSanitizer
 * as well (scripts/test): the job must not write what the cycle reads. */
#include "driver/course/tests/SdcTestCourse.h"
#include "driver/course/tests/GatedJobThread.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <thread>

namespace {

std::atomic<int> gProblems{0};
void countingHook(int level, const char* fmt, ...)
{
    if (level >= 200) {
        gProblems.fetch_add(1);
        if (getenv("SDCJOB_VERBOSE"))
            std::fprintf(stderr, "%d %s\n", level, fmt);
    }
}


/* A straight along x at height y0, n points 1 m apart. */
std::vector<SdcPoint> straight(int n, double y0)
{
    std::vector<SdcPoint> p;
    for (int i = 0; i < n; ++i)
        p.push_back({(double)i, y0});
    return p;
}

TEST(SdcJob, RebuildInAThreadIsSeenOldOrNewWhole)
{
    ZORDrv_LogInitHook(countingHook);
    gProblems = 0;
    tZORDrvInst* d = ZORDrv_New();
    d->VhclWidth = 1.8;
    /* the current course, built in place */
    sdcSetPoints(d, straight(12000, 0.0));
    ASSERT_EQ(ZORDrv_SDCInit(d), 0);
    d->SplX = d->SplXWork;
    d->SplY = d->SplYWork;
    d->SplXWork = d->SplYWork = nullptr;
    /* the stored road the rebuild starts from: 5 m to the left of it, longer */
    tZORDrvSDCSaved& sv = d->SDCSaved;
    const int n = 20000;
    sv.n = n;
    for (float** a : {&sv.s, &sv.x, &sv.y, &sv.WidthLeft, &sv.WidthRight})
        *a = static_cast<float*>(ZORDrv_malloc(n * 4));
    sv.PointFlags = static_cast<int32_t*>(ZORDrv_calloc(n, 4));
    for (int i = 0; i < n; ++i) {
        sv.s[i] = sv.x[i] = (float)i;
        sv.y[i] = 5;
        sv.WidthLeft[i] = sv.WidthRight[i] = 2;
    }

    ZORDrv_Thread_Multi = 1;
    ASSERT_EQ(ZORDrv_ThreadInit(d, gatedjob::create, gatedjob::join, gatedjob::join), 0);
    d->GenSDC_ResetRoad = 1;
    d->xVhcl = 100;
    d->yVhcl = 4;
    d->sRoad = 100;
    gatedjob::go = false;
    ZORDrv_Th_Create_GenSDC(d);

    auto lookups = [&](double yWant, int nWant) {
        int bad = 0, hint = 0;
        EXPECT_EQ(ZORDrv_SDCGetNPoints(d), nWant);
        for (int i = 0; i < nWant; i += 997) {
            double s, x, y, z, dz, ddz, k, w, lw, rw, lx, ly, cx, cy, rx, ry;
            ZORDrv_SDCGet(d, i, &s, &x, &y, &z, &dz, &ddz, &k, &w, &lw, &rw, &lx, &ly, &cx, &cy, &rx, &ry);
            double px, py, nx, ny;
            ZORDrv_SDCGetPos(d, s, &hint, &px, &py, &nx, &ny, 1);
            bad += std::fabs(y - yWant) > 1e-3 || std::fabs(cy - yWant) > 1e-6 || std::fabs(py - yWant) > 1e-3
                   || std::fabs(x - i) > 1e-2;
        }
        return bad;
    };
    int rounds = 0, bad = 0;
    while (std::atomic_ref<int32_t>(d->ThState[ZORDrv_Job_GenSDC]).load(std::memory_order_acquire) != 2) {
        bad += lookups(0.0, 12000);
        ++rounds;
        gatedjob::go = true;
    }
    EXPECT_GE(rounds, 1);
    EXPECT_EQ(bad, 0) << rounds << " rounds while the job ran";
    ZORDrv_Th_Detach_GenSDC(d);
    EXPECT_EQ(lookups(5.0, 20000), 0);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDC], 0);
    EXPECT_EQ(d->SDCJob.Ready, 0);
    EXPECT_EQ(d->SplXWork, nullptr);
    EXPECT_EQ(d->GenSDC_StartIdx, 101);   /* the first point past the nearest to the start pose */
    EXPECT_EQ(d->sRoad, 101);
    EXPECT_EQ(gProblems.load(), 0);

    ZORDrv_Thread_Multi = 0;
    ZORDrv_thread = tZORDrvThreadFuncs{};
    ZORDrv_Finish(d);
    ZORDrv_LogClose();
}

TEST(SdcJob, FailedRebuildKeepsTheCourse)
{
    ZORDrv_LogInitHook(countingHook);
    tZORDrvInst* d = ZORDrv_New();
    sdcSetPoints(d, straight(3, 0.0));   /* too few points for a course */
    ZORDrv_Th_Create_GenSDC(d);           /* inline */
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDC], 2);
    const float* s0 = d->SDC.s;
    d->sRoad = 1.5;
    ZORDrv_Th_Detach_GenSDC(d);
    EXPECT_EQ(d->SDC.s, s0);
    EXPECT_EQ(d->SDC.n, 3);
    EXPECT_EQ(d->sRoad, 1.5);
    EXPECT_EQ(d->ErrState, 316);
    ZORDrv_Finish(d);
    ZORDrv_LogClose();
}

} // namespace
