/*
 * Traffic perception on a bare instance: the request and answer records, the three-lane view,
 * the detections, the follow step's first steps, the lane-change time, the host's drive modes and
 * the lane bookkeeping. The host's traffic function is scripted (FakeTraffic).
 */
#include "driver/course/tests/SdvTestSetup.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvThread.h"
#include "driver/lib/tests/DrvLogCapture.h"
#include "driver/tests/FakeTraffic.h"
#include "driver/traffic/ZORDrvTrf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct TrfInst {
    std::unique_ptr<tZORDrvInst> p = std::make_unique<tZORDrvInst>();
    tZORDrvInst* inst = p.get();
    double t = 0;

    TrfInst()
    {
        fakeTrafficInst(inst);
        auto& L = inst->Lod;
        L.tPreviewDDC = 1;
        L.tPreviewSpd = 1;
        L.axAccMax = 3;
        L.axBraMax = 6;
        L.ayMax = 4;
        inst->Long.dtAccBrake = 0.2;
        inst->Dr.StopDist = -1;
        inst->Dr.StopTime = -1;
        inst->ReCon.StopTime = -1;
        inst->ReCon.Accel = inst->ReCon.Decel = 1;
        inst->ReCon.Trf_Consider = 1;
        inst->ReCon.Speed = 30;
        inst->DrvDir = 1;
        inst->dt = 0.01;
        inst->dtInv = 100;
    }
    void step(double dt = 0.01)
    {
        inst->Time = t;
        inst->dt = dt;
        inst->dtInv = 1 / dt;
        inst->NewTimeStep = 1;
        ZORDrv_TrfSensor_Get(inst);
        t += dt;
    }
    tZORDrvTrf& T() { return inst->Trf; }
};

tZORDrvTrfObj obj(int id, double smin, double len = 4.5, double tmin = -0.9, double tmax = 0.9, double dv = 0,
                  int onc = 0)
{
    tZORDrvTrfObj o{};
    o.ObjId = id;
    o.oncoming = onc;
    o.smin = smin;
    o.smax = smin + len;
    o.tmin = tmin;
    o.tmax = tmax;
    o.dSpeed = dv;
    return o;
}

} // namespace

TEST(DriverTrafficPerception, FirstCallInitialisesOnlyBeforeTenMilliseconds)
{
    {
        TrfInst a;
        a.step();
        auto& T = a.T();
        EXPECT_EQ(T.In3L.mask, 63);
        for (double d : T.In3L.viewDist)
            EXPECT_DOUBLE_EQ(d, 44);
        EXPECT_EQ(T.TrgOwn.Valid, 2);
        EXPECT_EQ(T.TimeGapSpread, 1);
        EXPECT_DOUBLE_EQ(T.EcoFac, 0.875);
        EXPECT_DOUBLE_EQ(T.LaneWidthMinOvt, 2.7);
        EXPECT_EQ(fakeTraffic().nCalls, 0);
        a.step();
        EXPECT_EQ(fakeTraffic().nCalls, 0);   /* evaluations are more than 0.01 s apart */
        a.step();
        EXPECT_EQ(fakeTraffic().nCalls, 1);
        EXPECT_EQ(fakeTraffic().lastIn.nLanes[0] + fakeTraffic().lastIn.nLanes[1] + fakeTraffic().lastIn.nLanes[2], 3);
    }
    {
        TrfInst b;
        b.t = 0.01;
        for (int i = 0; i < 50; ++i)
            b.step();
        EXPECT_EQ(b.T().TrgOwn.Valid, 0);
        /* No initialisation: only the own-lane detection's own request is placed, and answered. */
        EXPECT_EQ(b.T().tFolMode, 0);
        EXPECT_EQ(b.T().In3L.mask & 2, 2);
    }
    {
        TrfInst c;
        c.inst->Traffic.TimeGapMax = 2.0;   /* closer than 0.5 s to the minimum */
        c.step();
        EXPECT_EQ(c.T().TimeGapSpread, 0);
        EXPECT_DOUBLE_EQ(c.T().TimeGapMax, 2.3);
    }
}

TEST(DriverTrafficPerception, ChangedLaneDiffDropsTheAnswerAndPath99FillsNothing)
{
    TrfInst a;
    auto& F = fakeTraffic();
    F.out.nLanes[1] = 1;
    F.out.Lanes[1][0].Width = 3.5;
    F.out.Lanes[1][0].inDrvDir = 1;
    F.out.Lanes[1][0].LengthFront = 200;
    F.out.Lanes[1][0].nObjF = 1;
    F.out.Lanes[1][0].ObjF[0] = obj(7, 50);
    F.out.LaneDiff = 1;   /* differs from the start value 0 */
    a.step();
    a.step();
    EXPECT_EQ(a.T().Out3L.SLane[1].nObj, 0);
    EXPECT_EQ(a.T().TrgOwn.Targ_Dtct, 0);
    F.out.LaneDiff = 0;   /* a change back is dropped once more, then used */
    a.step();
    a.step();
    a.step();
    EXPECT_EQ(a.T().Out3L.SLane[1].nObj, 1);
    EXPECT_EQ(a.T().TrgOwn.Targ_Dtct, 1);
    EXPECT_DOUBLE_EQ(a.T().TrgOwn.dDist, 46);

    F.out.LaneDiff = 99;
    for (int i = 0; i < 6; ++i)
        a.step();
    EXPECT_EQ(a.T().Out3L.ActPathId, 99);
    for (const auto& S : a.T().Out3L.SLane)
        EXPECT_EQ(S.nObj, 0);
}

TEST(DriverTrafficPerception, OversizedAnswerIsCappedAndGroupsWidened)
{
    TrfInst a;
    auto& F = fakeTraffic();
    F.overfill = true;   /* 5 lanes a group, 15 objects a list in the counts */
    F.out.nLanes[1] = 1;
    F.out.Lanes[1][0].inDrvDir = 1;
    F.out.Lanes[1][0].Width = 3.5;
    for (int i = 0; i < 10; ++i)
        F.out.Lanes[1][0].ObjF[i] = obj(i, 30 + 10 * i);
    a.step();
    a.step();
    a.step();
    EXPECT_EQ(a.T().Out.nLanes[1], 3);
    EXPECT_EQ(a.T().Out.Lanes[1][0].nObjF, 10);
    EXPECT_EQ(a.T().Out3L.SLane[1].nObj, 10);
    EXPECT_EQ(a.T().Out3L.SLane[1].obj[9].ObjId, 9);
    /* A group asked with one lane reaches at least 20 m each way. */
    for (int g = 0; g < 3; ++g)
        if (F.lastIn.nLanes[g] == 1) {
            EXPECT_LE(F.lastIn.Range[g][0], -20);
            EXPECT_GE(F.lastIn.Range[g][1], 20);
        }
}

TEST(DriverTrafficPerception, ConsiderOffAsksNothingAndClearsValid)
{
    TrfInst a;
    a.inst->ReCon.Trf_Consider = 0;
    for (int i = 0; i < 10; ++i)
        a.step();
    EXPECT_EQ(fakeTraffic().nCalls, 0);
    EXPECT_EQ(a.T().Out3L.mask, 0);
    EXPECT_EQ(a.T().TrgOwn.Valid, 0);
}

TEST(DriverTrafficPerception, DebugDumpOncePerSecondOrEveryEvaluation)
{
    for (int mode : {5678, 56789}) {
        DrvLogCapture cap;
        TrfInst a;
        a.inst->OperatingMode = mode;
        for (int i = 0; i < 300; ++i)   /* 3 s, an evaluation every 0.02 s */
            a.step();
        int n = 0;
        for (const auto& l : cap.lines())
            if (l.text.rfind("ZORDrv_TrfSensor_Get - t = ", 0) == 0)
                ++n;
        if (mode == 5678)
            EXPECT_EQ(n, 2) << mode;   /* at 1 s and 2 s: a full second after the last print */
        else
            EXPECT_EQ(n, fakeTraffic().nCalls) << mode;
        EXPECT_GT(fakeTraffic().nCalls, 100);
    }
}

/* Detection straight on the three-lane view. */
struct DetCase {
    const char* name;
    int n;
    tZORDrvTrfObj o[3];
    int dtct, state, cutIn;
    double dDist, length;
};

TEST(DriverTrafficDetection, OwnLaneCases)
{
    const DetCase cases[] = {
        /* rear more than 20 m behind: skipped while not the last */
        {"far behind skipped", 2, {obj(1, -30), obj(2, 40)}, 1, -9, 0, 36, 4.5},
        {"far behind but last", 1, {obj(1, -30)}, 1, 0, 0, -34, 4.5},
        /* oncoming left of the corridor as the last object: no target */
        {"oncoming beside, last", 1, {obj(1, 40, 4.5, 1.5, 3.3, -30, 1)}, 0, -3, 0, 36, 4.5},
        {"oncoming beside, then one", 2, {obj(1, 40, 4.5, 1.5, 3.3, -30, 1), obj(2, 60)}, 1, -2, 0, 56, 4.5},
        /* two objects closer than the gap: one target to the second's front */
        {"chain", 2, {obj(1, 40), obj(2, 50)}, 1, 0, 0, 36, 14.5},
        /* cutting in from the right: target without the scan */
        {"cut in", 2, {obj(1, 30, 4.5, -3, -1.2, -5), obj(2, 60)}, 1, 2, 1, 26, 4.5},
    };
    for (const DetCase& c : cases) {
        TrfInst a;
        a.inst->vx_l = 20;
        a.step();   /* initialise */
        auto& T = a.T();
        T.Out3L.mask = 63;
        auto& S = T.Out3L.SLane[1];
        S.nObj = c.n;
        S.inDrvDir = 1;
        S.length = 200;
        for (int i = 0; i < c.n; ++i)
            S.obj[i] = c.o[i];
        S.obj[1].LatVelOnPath = 0;
        if (std::string(c.name) == "cut in")
            S.obj[0].LatVelOnPath = 0.5 * 25 + 1;   /* above 0.5 * |vx - dSpeed| */
        ZORDrv_TrfTargetOwnLane(a.inst, 12);
        const auto& O = T.TrgOwn;
        EXPECT_EQ(O.Targ_Dtct, c.dtct) << c.name;
        EXPECT_EQ(O.State, c.state) << c.name;
        EXPECT_EQ(O.CutIn, c.cutIn) << c.name;
        EXPECT_DOUBLE_EQ(O.dDist, c.dDist) << c.name;
        EXPECT_DOUBLE_EQ(O.Length, c.length) << c.name;
    }
}

TEST(DriverTrafficDetection, OncomingFarBehindIsDropped)
{
    TrfInst a;
    a.step();
    auto& T = a.T();
    T.Out3L.mask = 63;
    auto& S = T.Out3L.SLane[0];
    S.nObj = 1;
    S.inDrvDir = -1;
    S.length = 200;
    S.tPath = 3.5;
    S.obj[0] = obj(5, -60, 4.5, 2.6, 4.4, -40, 1);
    ZORDrv_TrfTargetSideLane(a.inst, 20, 1, &T.TrgOnc);
    EXPECT_EQ(T.TrgOnc.Targ_Dtct, 0);
    EXPECT_EQ(T.TrgOnc.State, -8);
    S.obj[0] = obj(5, 80, 4.5, 2.6, 4.4, -40, 1);
    ZORDrv_TrfTargetSideLane(a.inst, 20, 1, &T.TrgOnc);
    EXPECT_EQ(T.TrgOnc.Targ_Dtct, 1);
    EXPECT_EQ(T.TrgOnc.ObjId, 5);
    EXPECT_DOUBLE_EQ(a.inst->LaneWidth, 3.0);
}

TEST(DriverTrafficFollow, FirstStepEngagesWithoutOrderAndJumpsLeaveAccelerationAlone)
{
    TrfInst a;
    a.inst->vx_l = a.inst->vAbs = 20;
    auto& F = fakeTraffic();
    F.out.nLanes[1] = 1;
    F.out.Lanes[1][0].inDrvDir = 1;
    F.out.Lanes[1][0].Width = 3.5;
    F.out.Lanes[1][0].LengthFront = 200;
    F.out.Lanes[1][0].nObjF = 1;
    F.out.Lanes[1][0].ObjF[0] = obj(3, 40, 4.5, -0.9, 0.9, -5);
    a.step();
    a.step();   /* answered: the detection runs on the next evaluation */
    a.step();
    ASSERT_EQ(a.T().TrgOwn.Targ_Dtct, 1);
    EXPECT_EQ(a.T().TrfState, 11);
    EXPECT_EQ(a.inst->Lod.TrfCmdActive, 0);
    for (int i = 0; i < 100; ++i)
        a.step();
    EXPECT_NE(a.T().TrfState, 11);
    EXPECT_EQ(a.inst->Lod.TrfCmdActive, 1);
    const double aBefore = a.T().aTargF;
    a.inst->Lod.axTrg = 1;   /* fast target filter: the jump shows as far beyond 20 m/s^2 */
    F.out.Lanes[1][0].ObjF[0].dSpeed = 5;   /* +10 m/s in one step */
    a.step();
    a.step();
    EXPECT_NEAR(a.T().aTargF, aBefore, 0.5);
}

TEST(DriverTrafficOvertake, LaneChangeTimeAndNegativeShift)
{
    TrfInst a;
    a.step();
    auto& T = a.T();
    a.inst->vx_l = a.inst->vAbs = 25;
    T.OvtShift = 3.5;
    ZORDrv_TrfLaneChangeTime(a.inst, 0);
    EXPECT_NEAR(T.LCTime, M_PI * std::sqrt(0.5 * 3.5 / 4), 1e-12);
    EXPECT_NEAR(T.LCTime, 2.08, 0.005);
    /* a target already beyond the path of the lane: no shift, and nothing undefined */
    T.OvtShift = -0.4;
    ZORDrv_TrfLaneChangeTime(a.inst, 1);
    EXPECT_TRUE(std::isfinite(T.LCTime));
    EXPECT_TRUE(std::isfinite(T.OvtDist));
    T.OvtStatus = 1;
    ZORDrv_TrfOvertake(a.inst);
    EXPECT_TRUE(std::isfinite(a.inst->LatShift));
    EXPECT_GE(a.inst->LatShift, 0);
}

TEST(DriverTrafficOrders, DriveModesFourFiveAndStopAtVehicle)
{
    TrfInst a;
    a.step();
    a.inst->Lod.ControlMode = 0;
    for (int H : {4, 5}) {
        a.inst->Dr.DriveMode = H;
        a.inst->Dr.Accel = -1.5;
        for (int i = 0; i < 5; ++i) {
            a.step();
            EXPECT_EQ(a.inst->Lod.ControlMode, 1);
            EXPECT_EQ(a.T().TrfState, H);
            EXPECT_DOUBLE_EQ(a.inst->ReCon.Accel, -1.5);
        }
        a.inst->Dr.DriveMode = 0;
        a.step();
        EXPECT_EQ(a.inst->Lod.ControlMode, 0) << H;
        EXPECT_EQ(a.T().TrfState, 0);
    }
    /* stop position at the vehicle, starting logic idle: waits and holds */
    a.inst->sRoad = 100;
    a.inst->Dr.DriveMode = 6;
    a.inst->Dr.StopDist = 100;
    for (int i = 0; i < 20; ++i) {
        a.step();
        EXPECT_EQ(a.T().TrfState, 27);
        EXPECT_EQ(a.inst->ReCon.DriveMode, 2);
    }
    a.inst->Dr.DriveMode = 0;
    a.step();
    EXPECT_EQ(a.T().TrfState, 0);
}

TEST(DriverTrafficLanes, ShiftedCourseCentresTheViewAndSingleLaneNeverStays)
{
    TrfInst a;
    a.inst->nLaneShift = 1;
    auto& F = fakeTraffic();
    F.out.LaneDiff = 1;
    F.out.nLanes[1] = F.out.nLanes[2] = 1;
    F.out.Lanes[1][0].Width = F.out.Lanes[2][0].Width = 3.5;
    F.out.Lanes[1][0].inDrvDir = F.out.Lanes[2][0].inDrvDir = 1;
    F.out.Lanes[2][0].tPath = -3.5;
    for (int i = 0; i < 5; ++i)
        a.step();
    EXPECT_EQ(a.T().Out3L.ActPathId, 0);

    /* Multilane off: whatever the manoeuvre, states 2, 3 and 12 never come. */
    a.inst->Traffic.Overtake_Multilane = 0;
    a.T().OvtStatus = 4;
    for (int i = 0; i < 1500; ++i) {
        a.step();
        a.T().OvtStatus = 4;
        ASSERT_TRUE(a.inst->OvtState != 2 && a.inst->OvtState != 3 && a.inst->OvtState != 12) << i;
    }
}

TEST(DriverTrafficOrders, DrivingStyleOrderRegeneratesTheProfileOnceAndJunctionWaitsForTheCourseWorker)
{
    const int multi = ZORDrv_Thread_Multi;
    ZORDrv_Thread_Multi = 0;   /* the workers run inline and are done at once */
    tZORDrvInst* d = ZORDrv_New();
    ASSERT_TRUE(sdvStraight(d, 21, 5.0));
    sdvFlatMap(d, 2, -4, 4, 20);
    ZORDrv_Th_Create_GenSDV(d);
    ZORDrv_Th_Detach_GenSDV(d);
    d->NewTimeStep = 1;
    d->dt = 0.01;
    d->dtInv = 100;
    d->Time = 0.5;
    auto step = [&] {
        ZORDrv_TrfSensor_Get(d);
        d->Time += 0.01;
    };
    step();
    tZORDrvSpline* const before = d->SDV.Sp;
    ASSERT_NE(before, nullptr);
    step();
    EXPECT_EQ(d->SDV.Sp, before) << "no order, no new profile";

    /* a new driving characteristic: scales taken, a new profile installed, the order cleared */
    d->Dr.DrivCharChange = 1;
    d->Dr.DrivCharExp = 1.5;
    d->Dr.DrivCharAcc = 0.8;
    step();
    EXPECT_EQ(d->Lod.GGExpScale, 1.5);
    EXPECT_EQ(d->Lod.AxAyScale, 0.8);
    EXPECT_EQ(d->Trf.DriveCharOrdered, 1);
    EXPECT_EQ(d->Dr.DrivCharChange, 0);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDV], 0);
    tZORDrvSpline* const after = d->SDV.Sp;
    EXPECT_NE(after, before);
    /* a host that keeps the flag set gets no second regeneration; a 0 rearms the order */
    for (int i = 0; i < 5; ++i) {
        d->Dr.DrivCharChange = 1;
        step();
        EXPECT_EQ(d->Dr.DrivCharChange, 0) << i;
        EXPECT_EQ(d->SDV.Sp, after) << i;
    }
    step();
    EXPECT_EQ(d->Trf.DriveCharOrdered, 0);

    /* a junction order is not taken while the course worker still runs */
    d->ThState[ZORDrv_Job_GenSDC] = 1;
    d->ReCon.JunDir = 2;
    step();
    EXPECT_EQ(d->Trf.JunDirOrdered, 0);
    EXPECT_EQ(d->GenSDC_ResetRoad, 0);
    d->ThState[ZORDrv_Job_GenSDC] = 0;
    ZORDrv_Finish(d);
    ZORDrv_Thread_Multi = multi;
}

TEST(DriverTrafficFollow, GapFarBelowTheDesiredAtLowSpeedOrdersTheEmergencyBrake)
{
    /* creeping at 3 m/s with a standing car 2 m ahead: the gap error falls below -0.5 m */
    TrfInst a;
    a.inst->vx_l = a.inst->vAbs = 3;
    a.inst->Learn.vIdle = 1.5;
    auto& F = fakeTraffic();
    F.out.nLanes[1] = 1;
    F.out.Lanes[1][0].inDrvDir = 1;
    F.out.Lanes[1][0].Width = 3.5;
    F.out.Lanes[1][0].LengthFront = 200;
    F.out.Lanes[1][0].nObjF = 1;
    F.out.Lanes[1][0].ObjF[0] = obj(4, 6, 4.5, -0.9, 0.9, -3);   /* rear 6 m from the reference, 2 m from the front */
    bool emergency = false;
    for (int i = 0; i < 300 && !emergency; ++i) {
        a.step();
        if (a.T().TrfState == 25) {
            emergency = true;
            EXPECT_LE(a.T().GapErr, -0.5);
            EXPECT_DOUBLE_EQ(a.inst->ReCon.Decel, 99);
            EXPECT_EQ(a.inst->ReCon.DriveMode, 2);
            EXPECT_EQ(a.inst->Lod.TrfCmdActive, 1);
            EXPECT_EQ(a.inst->Lod.StartPhase, 2);
        } else if (a.T().TrfState >= 22 && a.T().TrfState <= 24) {
            EXPECT_GT(a.T().GapErr, -0.5) << a.T().TrfState;
        }
    }
    EXPECT_TRUE(emergency);
}

TEST(DriverTrafficPerception, HostResultIsIgnoredTheAnswerCounts)
{
    /* A host that reports "not due" (-3) but fills the answer: the answer is what is used. */
    TrfInst a;
    a.inst->vx_l = a.inst->vAbs = 20;
    auto& F = fakeTraffic();
    F.result = -3;
    F.out.nLanes[1] = 1;
    F.out.Lanes[1][0].inDrvDir = 1;
    F.out.Lanes[1][0].Width = 3.5;
    F.out.Lanes[1][0].LengthFront = 200;
    F.out.Lanes[1][0].nObjF = 1;
    F.out.Lanes[1][0].ObjF[0] = obj(8, 50, 4.5, -0.9, 0.9, -2);
    for (int i = 0; i < 4; ++i)
        a.step();
    EXPECT_EQ(a.T().TrgOwn.Targ_Dtct, 1);
    EXPECT_EQ(a.T().TrgOwn.ObjId, 8);
}
