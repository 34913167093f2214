/* Lookups of the speed profile: the s clamp of modes 0 and 1, the end of the course with its one
 * report, the 0.2 m/s floor, a missing profile, ZORDrv_SDVGet, the learning task's speeds and
 * sub-phases, the task step spline, the racing lap with the driver off, and a GenSDV rebuild on
 * a real thread while the cycle reads the active profile (run under ThreadSanitizer too). */
#include "driver/course/sdvInt.h"
#include "driver/course/tests/SdvTestSetup.h"
#include "driver/course/tests/GatedJobThread.h"
#include "driver/lib/ZORDrvThread.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cmath>
#include <thread>

namespace {

struct SdvLookup : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        d = ZORDrv_New();
        ASSERT_TRUE(sdvStraight(d, 21, 5.0));   /* 0 .. 100 m */
    }
    void TearDown() override { ZORDrv_Finish(d); }
    /* the profile v = v0 + g s through the course points as Sp and SpNew */
    void linearProfile(double v0, double g)
    {
        const int n = d->SDC.n;
        std::vector<float> v(n), w(n, 0.01f);
        for (int i = 0; i < n; ++i)
            v[i] = (float)(v0 + g * d->SDC.s[i]);
        ZORDrv_SplineDelete(d->SDV.Sp);
        ZORDrv_SplineDelete(d->SDV.SpNew);
        d->SDV.Sp = ZORDrv_GenApproxSpline(n, d->SDC.s, v.data(), w.data(), 0);
        d->SDV.SpNew = ZORDrv_GenApproxSpline(n, d->SDC.s, v.data(), w.data(), 0);
    }
};

TEST_F(SdvLookup, ClampModesAndFactor)
{
    linearProfile(10, 0.1);
    d->Lod.sClampOn = 1;
    d->Lod.sClamp = 50;
    d->Lod.vFacSDV = 0.1;
    int h = 0;
    EXPECT_NEAR(ZORDrv_SDVGetVel(d, 20, &h, 0), 15, 1e-3);         /* read at sClamp */
    EXPECT_NEAR(ZORDrv_SDVGetVel(d, 20, &h, 1), 15 * 1.1, 1e-3);   /* and the factor */
    EXPECT_NEAR(ZORDrv_SDVGetVel(d, 20, &h, 2), 12, 1e-3);         /* mode 2 ignores the clamp */
    EXPECT_NEAR(ZORDrv_SDVGetVel(d, 70, &h, 0), 17, 1e-3);
    EXPECT_NEAR(ZORDrv_SDVGetAx(d, 20, &h, 0), 15 * 0.1, 1e-3);
    EXPECT_NEAR(ZORDrv_SDVGetAx(d, 20, &h, 2), 12 * 0.1, 1e-3);
    h = 17;   /* a wrong hint is corrected */
    EXPECT_NEAR(ZORDrv_SDVGetVel(d, 33, &h, 2), 13.3, 1e-3);
    EXPECT_EQ(h, 6);
    EXPECT_NEAR(ZORDrv_SDVGetVel(d, -10, &h, 2), 9, 1e-3);   /* the first cubic continues */

    double v, a;
    ZORDrv_SDVGet(d, 20, &v, &a);
    EXPECT_EQ(d->Lod.sClampOn, 0);
    EXPECT_NEAR(v, 12, 1e-3);
    EXPECT_NEAR(a, 1.2, 1e-3);
}

/* The joint look-up gives what the speed's and then the acceleration's give with the same hint,
 * to the bit, hint included: inside intervals, on knots, in the last interval, beyond both ends,
 * from far hints, on computed and on searched intervals, on knots that repeat or go back (where
 * the second search may land elsewhere), and for the learning task's speeds. */
TEST_F(SdvLookup, VelAxTogetherAsOneAfterTheOther)
{
    linearProfile(10, 0.1);
    d->IdentifyEndofCourse = 1;
    d->Time = 1;
    d->Lod.vFacSDV = 0.1;
    d->Lod.sClamp = 50;
    auto compare = [&](const char* what) {
        for (int clamp : {0, 1})
            for (int mode : {0, 1, 2})
                for (double s : {-10.0, 0.0, 12.5, 20.0, 33.0, 49.9, 50.0, 57.0, 92.0, 95.0, 97.5, 100.0, 130.0})
                    for (int hint : {0, 5, 11, 17, 18, 19, 20, 40, -3}) {
                        d->Lod.sClampOn = clamp;
                        d->ErrState = 0;
                        int h1 = hint, h2 = hint;
                        const double v1 = ZORDrv_SDVGetVel(d, s, &h1, mode);
                        const double a1 = ZORDrv_SDVGetAx(d, s, &h1, mode);
                        const int err1 = d->ErrState;
                        d->ErrState = 0;
                        double v2 = -1, a2 = -1;
                        ZORDrv_SDVGetVelAx(d, s, &h2, mode, &v2, &a2);
                        SCOPED_TRACE(testing::Message() << what << " clamp " << clamp << " mode " << mode
                                                        << " s " << s << " hint " << hint);
                        EXPECT_EQ(std::bit_cast<uint64_t>(v1), std::bit_cast<uint64_t>(v2));
                        EXPECT_EQ(std::bit_cast<uint64_t>(a1), std::bit_cast<uint64_t>(a2));
                        EXPECT_EQ(h1, h2);
                        EXPECT_EQ(err1, d->ErrState);
                    }
    };
    d->SDC.Equidist = 1;
    compare("computed");
    d->SDC.Equidist = 0;
    compare("searched");
    /* knots 35 and 40 made equal, then 60 put before 55 and 95 before 90: from hint 18 the
     * speed finds 92 m in the last but one interval, where the acceleration's search from there
     * finds another */
    d->SDC.s[7] = d->SDC.s[8];
    compare("repeated knot");
    std::swap(d->SDC.s[11], d->SDC.s[12]);
    std::swap(d->SDC.s[18], d->SDC.s[19]);
    compare("knots out of order");

    d->Learn.VehicleLimits = 1;
    d->vAbs = 10;
    tZORDrvLearnTask& T = d->LearnBlk.Task;
    T = tZORDrvLearnTask{};
    T.vStart = 5;
    T.dv = 4;
    T.Len = 20;
    T.s0 = 0;
    T.Kind = 1;
    for (double s : {0.0, 7.0, 19.9, 33.0}) {
        int h = 0;
        d->LearnBlk.SubPhase = 0;
        const double v1 = ZORDrv_SDVGetVel(d, s, &h, 0);
        const double a1 = ZORDrv_SDVGetAx(d, s, &h, 0);
        const int sub1 = d->LearnBlk.SubPhase;
        d->LearnBlk.SubPhase = 0;
        double v2 = -1, a2 = -1;
        ZORDrv_SDVGetVelAx(d, s, &h, 0, &v2, &a2);
        EXPECT_EQ(v1, v2) << s;
        EXPECT_EQ(a1, a2) << s;
        EXPECT_EQ(sub1, d->LearnBlk.SubPhase) << s;
    }
}

TEST_F(SdvLookup, EndOfCourseOnceAndFloor)
{
    linearProfile(10, 0.1);
    d->IdentifyEndofCourse = 1;
    d->Time = 1;
    int h = 0;
    EXPECT_NEAR(ZORDrv_SDVGetVel(d, 100, &h, 0), 20, 1e-3);   /* the last point itself: no report */
    EXPECT_TRUE(log.lines().empty());
    for (double s : {130.0, 150.0}) {
        EXPECT_NEAR(ZORDrv_SDVGetVel(d, s, &h, 0), 20, 1e-3);
        EXPECT_EQ(ZORDrv_SDVGetAx(d, s, &h, 0), 0);
    }
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{102, "End of road identified (s=130.000m)"}));
    EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "\tsimulation time = 1.000 s"}));
    EXPECT_EQ(log.lines()[2], (DrvLogLine{10, "Function: ZORDrv_SDVGetVel"}));
    EXPECT_EQ(d->ErrState, 102);

    linearProfile(-1, 0.01);   /* below 0.2 and negative */
    EXPECT_EQ(ZORDrv_SDVGetVel(d, 20, &h, 0), 0.2);
    EXPECT_EQ(ZORDrv_SDVGetAx(d, 20, &h, 0), 0);   /* a negative value gives no acceleration */

    ZORDrv_SplineDelete(d->SDV.Sp);
    d->SDV.Sp = nullptr;
    EXPECT_EQ(ZORDrv_SDVGetVel(d, 20, &h, 0), 0.2);
    EXPECT_EQ(ZORDrv_SDVGetAx(d, 20, &h, 0), 0);
}

TEST_F(SdvLookup, TaskSpeedsAndSubPhases)
{
    d->Learn.VehicleLimits = 1;
    tZORDrvLearnTask& T = d->LearnBlk.Task;
    int& sub = d->LearnBlk.SubPhase;
    int h = 0;
    d->vAbs = 10;
    T = tZORDrvLearnTask{};
    T.vStart = 5;
    T.dv = 4;
    T.Len = 20;
    T.s1 = 100;
    T.s2 = 120;
    T.sEnd = 150;
    T.Kind = 3;
    EXPECT_DOUBLE_EQ(ZORDrv_SDVGetVel(d, 100, &h, 0), 5);
    EXPECT_NEAR(ZORDrv_SDVGetAx(d, 100, &h, 0), 0, 1e-12);
    EXPECT_DOUBLE_EQ(ZORDrv_SDVGetVel(d, 120, &h, 0), 9);
    EXPECT_EQ(ZORDrv_SDVGetAx(d, 120, &h, 0), 0);
    EXPECT_NEAR(ZORDrv_SDVGetVel(d, 110, &h, 0), 7, 1e-12);
    EXPECT_NEAR(ZORDrv_SDVGetAx(d, 110, &h, 0), 4 * 0.5 * M_PI / 20 * 10, 1e-12);
    ZORDrv_SDVGetVel(d, 160, &h, 0);
    EXPECT_EQ(sub, 1);
    ZORDrv_SDVGetVel(d, 140, &h, 0);   /* before sEnd again: back to 0 */
    EXPECT_EQ(sub, 0);

    T.Kind = 2;   /* kept at 1 once set */
    sub = 0;
    EXPECT_EQ(ZORDrv_SDVGetVel(d, 160, &h, 0), 5);
    ZORDrv_SDVGetVel(d, 10, &h, 0);
    EXPECT_EQ(sub, 1);

    T.Kind = 1;   /* periodic: the sub-phase marks the end of each part in both lookups */
    T.s0 = 0;
    sub = 0;
    EXPECT_NEAR(ZORDrv_SDVGetVel(d, 19.9, &h, 0), 5 + 4 * 0.5 * (1 - std::cos(M_PI * 0.995)), 1e-9);
    EXPECT_EQ(sub, 1);
    ZORDrv_SDVGetVel(d, 30, &h, 0);
    EXPECT_EQ(sub, 0);
    ZORDrv_SDVGetAx(d, 39.9, &h, 0);
    EXPECT_EQ(sub, 1);
    EXPECT_NEAR(ZORDrv_SDVGetVel(d, 30, &h, 0), 5 + 4 * 1.5, 1e-9);

    T.Kind = 2;   /* the task speed has no floor */
    T.vStart = 0;
    d->sLearn = 50;
    EXPECT_EQ(ZORDrv_SDVGetVel(d, 40, &h, 0), 0);
    EXPECT_EQ(T.vAtVehicle, 0);
}

TEST_F(SdvLookup, TaskStepSplineMiddlePoint)
{
    tZORDrvLearnTask& T = d->LearnBlk.Task;
    T.s0 = 0;
    T.s1 = 100;
    T.s2 = 130;
    T.sEnd = 200;
    T.vStart = 20;
    for (double dv : {-10.0, 10.0}) {
        T.dv = dv;
        ASSERT_EQ(ZORDrv_AnaFGenSpSDV(d), 0);
        ASSERT_NE(T.SpSDVNew, nullptr);
        const double at = dv < 0 ? 0.66 : 0.33, other = dv < 0 ? 0.33 : 0.66;
        /* the spline passes (nearly) through the middle point where it was placed */
        EXPECT_NEAR(zordrv_sdv::charAt(T.SpSDVNew, 100 + 30 * at), 20 + dv / 2, 0.3) << dv;
        EXPECT_GT(std::fabs(zordrv_sdv::charAt(T.SpSDVNew, 100 + 30 * other) - (20 + dv / 2)), 1.0) << dv;
    }
    ZORDrv_Th_Create_AnaFGenSpSDV(d);
    ZORDrv_Th_Detach_AnaFGenSpSDV(d);
    EXPECT_NE(T.SpSDV, nullptr);
    EXPECT_EQ(T.SpSDVNew, nullptr);
}

TEST_F(SdvLookup, NewLapWithTheDriverOffOnlyCounts)
{
    linearProfile(10, 0);
    tZORDrvSpline* sp = d->SDV.SpNew;
    d->Long.Active = 0;
    ZORDrv_SDVDriveNewLap(d);
    ZORDrv_SDVDriveNewLap(d);
    EXPECT_EQ(d->SDV.LapCount, 2);
    EXPECT_EQ(d->SDV.SpNew, sp);
    EXPECT_TRUE(log.lines().empty());
}


TEST(SdvJob, RebuildInAThreadLeavesTheActiveProfileToTheCycle)
{
    DrvLogCapture log;
    tZORDrvInst* d = ZORDrv_New();
    d->VhclWidth = 1.8;
    ASSERT_TRUE(sdvRoadCourse(d, 1000, 100, M_PI / 2, 1000));
    sdvFlatMap(d, 2, -4, 4, 25);
    d->Lod.ControlMode = 0;
    ASSERT_EQ(ZORDrv_SDVInit(d, 0), 0);
    ZORDrv_SDVTakeOver(d);
    const tZORDrvSpline* old = d->SDV.Sp;
    int h = 0;
    const double vOld = ZORDrv_SDVGetVel(d, 1100, &h, 0);
    EXPECT_NEAR(vOld, 20, 0.5);
    /* the new profile: a lower cruising speed */
    d->Long.CruisingSpeed = 15;
    ZORDrv_Thread_Multi = 1;
    ASSERT_EQ(ZORDrv_ThreadInit(d, gatedjob::create, gatedjob::join, gatedjob::join), 0);
    gatedjob::go = false;
    d->Lod.sClampOn = 1;
    ZORDrv_Th_Create_GenSDV(d);
    EXPECT_EQ(d->Lod.sClampOn, 0);
    int rounds = 0, bad = 0;
    while (std::atomic_ref<int32_t>(d->ThState[ZORDrv_Job_GenSDV]).load(std::memory_order_acquire) != 2) {
        int hv = 0, ha = 0;
        for (double s = 0; s < 2100; s += 7) {
            const double v = ZORDrv_SDVGetVel(d, s, &hv, 1);
            ZORDrv_SDVGetAx(d, s, &ha, 1);
            bad += !(v > 19 && v < 25.2);
        }
        ++rounds;
        gatedjob::go = true;
    }
    EXPECT_GE(rounds, 1);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(d->SDV.Sp, old);
    ZORDrv_Th_Detach_GenSDV(d);
    EXPECT_NE(d->SDV.Sp, old);
    EXPECT_EQ(d->SDV.SpNew, nullptr);
    EXPECT_NE(d->Lod.TabGGExpAcc, nullptr);
    EXPECT_EQ(d->Lod.TabGGExpAccNew, nullptr);
    EXPECT_NEAR(ZORDrv_SDVGetVel(d, 500, &h, 0), 15, 0.05);
    EXPECT_EQ(d->ErrState, 0);
    ZORDrv_Thread_Multi = 0;
    ZORDrv_thread = tZORDrvThreadFuncs{};
    ZORDrv_Finish(d);
}

} // namespace
