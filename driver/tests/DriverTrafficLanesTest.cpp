/*
 * The lane bookkeeping on a scripted road of four lanes in the driving direction: the host's
 * lane-group answer is built from the vehicle's lateral position (lane 0 is the lane of the
 * course, lanes 1 to 3 lie on the overtaking side), and the lane states are driven through their
 * entries and exits by calling the bookkeeping with that answer at chosen times. Also the course
 * rebuild a junction order starts, on a road with a crossing.
 */
#include "driver/course/tests/SdvTestSetup.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvThread.h"
#include "driver/lib/tests/DrvLogCapture.h"
#include "driver/tests/FakeTraffic.h"
#include "driver/traffic/ZORDrvTrf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace drv_trf_lanes {

constexpr double kW = 3.5;

struct LaneObj {
    int lane;
    double s, dv;   /* m rear end relative to the vehicle, m/s relative speed */
    int id = 0;     /* 0: 100 + lane */
};

/* Four lanes, the vehicle at lateral position y (left positive, 0 = centre of lane 0). */
struct FourLanes {
    double y = 0;
    int oncomingLane = -1;   /* a lane whose traffic runs against the driving direction */
    double lengthFront = 300;
    int driveOn = 1;
    std::vector<LaneObj> objs;

    int lane() const { return std::clamp((int)std::lround(y / kW), 0, 3); }

    /* The host's answer for a request asking `want` lanes a group. */
    void answer(const int want[3], tZORDrvTrfOut& o) const
    {
        o = tZORDrvTrfOut{};
        const int cur = lane();
        o.LaneDiff = cur;
        o.tPOI = y - cur * kW;
        o.tPath = cur * kW;
        auto fill = [&](int g, int j, int idx) {
            tZORDrvTrfLane& L = o.Lanes[g][j];
            L.Active = 1;
            L.DriveOn = driveOn;
            L.inDrvDir = idx == oncomingLane ? -1 : 1;
            L.LengthFront = lengthFront;
            L.LengthRear = 300;
            L.Width = kW;
            L.tPath = (idx - cur) * kW;
            for (const LaneObj& b : objs) {
                if (b.lane != idx)
                    continue;
                tZORDrvTrfObj x{};
                x.ObjId = b.id != 0 ? b.id : 100 + b.lane;
                x.smin = b.s;
                x.smax = b.s + 4.5;
                x.tmin = L.tPath - 0.9;
                x.tmax = L.tPath + 0.9;
                x.dSpeed = b.dv;
                if (x.smax > 0)
                    L.ObjF[L.nObjF++] = x;
                else
                    L.ObjR[L.nObjR++] = x;
            }
        };
        if (want[1] > 0) {
            o.nLanes[1] = 1;
            fill(1, 0, cur);
        }
        for (int j = 0; j < want[0] && cur + 1 + j <= 3; ++j) {
            fill(0, j, cur + 1 + j);
            o.nLanes[0] = j + 1;
        }
        for (int j = 0; j < want[2] && cur - 1 - j >= 0; ++j) {
            fill(2, j, cur - 1 - j);
            o.nLanes[2] = j + 1;
        }
    }
};

struct LaneBench {
    std::unique_ptr<tZORDrvInst> p = std::make_unique<tZORDrvInst>();
    tZORDrvInst* inst = p.get();
    FourLanes w;

    LaneBench()
    {
        inst->Traffic.Overtake_Multilane = 1;
        inst->Traffic.Overtake_dSpeedMin = 10 / 3.6;
        inst->Trf.LaneWidthMinOvt = 2.7;
        inst->Trf.ReturnObjDist = -999;
        inst->Trf.ReturnObjSpeed = -99;
        inst->LaneWidth = kW;
        inst->LatShiftSide = 1;
    }
    /* One evaluation of the bookkeeping at time t with every group asked for three lanes. */
    void book(double t)
    {
        static const int all[3] = {3, 3, 3};
        inst->Time = t;
        w.answer(all, inst->Trf.Out);
        ZORDrv_TrfLaneBook(inst);
    }
    int st() const { return inst->OvtState; }
    int ap() const { return inst->Trf.Out3L.ActPathId; }
    tZORDrvTrf& T() { return inst->Trf; }
};

} // namespace drv_trf_lanes

using drv_trf_lanes::FourLanes;
using drv_trf_lanes::kW;
using drv_trf_lanes::LaneBench;

TEST(DriverTrafficLaneStates, FourLaneAnswerFollowsTheVehicle)
{
    FourLanes w;
    w.y = kW + 0.3;
    w.objs = {{0, 40, -5}, {2, -12, 3}};
    tZORDrvTrfOut o;
    const int want[3] = {3, 1, 3};
    w.answer(want, o);
    EXPECT_EQ(o.LaneDiff, 1);
    EXPECT_NEAR(o.tPOI, 0.3, 1e-12);
    EXPECT_EQ(o.nLanes[0], 2);   /* lanes 2 and 3 */
    EXPECT_EQ(o.nLanes[1], 1);
    EXPECT_EQ(o.nLanes[2], 1);   /* lane 0 */
    EXPECT_DOUBLE_EQ(o.Lanes[0][1].tPath, 2 * kW);
    EXPECT_DOUBLE_EQ(o.Lanes[2][0].tPath, -kW);
    EXPECT_EQ(o.Lanes[2][0].nObjF, 1);
    EXPECT_EQ(o.Lanes[0][0].nObjR, 1);
}

/* Passing on lane 1 with a vehicle ahead there: 0 -> 1 (reached the lane while passing), 1 -> 2
 * once centred (the view moves back one lane, the manoeuvre ends), 2 -> 3 after 4.5 s, 3 -> 0 with
 * one lane counted once centred behind a target. */
TEST(DriverTrafficLaneStates, StayingOnTheOvertakingLaneCountsOneLane)
{
    LaneBench b;
    auto& T = b.T();
    b.w.objs = {{1, 60, -3}};
    T.TrgOwn.Targ_Dtct = 1;
    T.OvtStatus = 4;
    b.w.y = kW + 0.6;   /* not yet centred on lane 1 */
    b.book(10);
    EXPECT_EQ(b.st(), 1);
    EXPECT_EQ(b.ap(), 1);
    EXPECT_DOUBLE_EQ(T.tOvtState, 10);   /* off-centre: the watch restarts */
    b.w.y = kW;
    b.book(11);
    EXPECT_EQ(b.st(), 1);
    b.book(13.9);
    EXPECT_EQ(b.st(), 1);   /* 3.9 s centred */
    b.book(14.1);
    EXPECT_EQ(b.st(), 2);
    EXPECT_EQ(b.ap(), 0) << "the view moved back onto the lane driven";
    EXPECT_NEAR(T.Out.tPath, 0, 1e-12);
    EXPECT_EQ(T.OvtStatus, 0);
    T.OvtStatus = 3;   /* whatever the manoeuvre says, state 2 ends it */
    b.book(18.5);
    EXPECT_EQ(b.st(), 2);
    EXPECT_EQ(T.OvtStatus, 0);
    b.w.y = kW + 0.4;
    b.book(18.7);
    EXPECT_EQ(b.st(), 3) << "4.6 s in state 2";
    EXPECT_EQ(b.ap(), 0);
    EXPECT_EQ(b.inst->nLaneShift, 0);
    b.w.y = kW;
    b.inst->LatShift = b.inst->LatShiftTrg = 0.05;
    b.book(18.8);
    EXPECT_EQ(b.st(), 0);
    EXPECT_EQ(b.inst->nLaneShift, 1);
    EXPECT_EQ(T.OvtStatus, 0);
    EXPECT_EQ(b.inst->LatShift, 0);
    EXPECT_EQ(b.inst->LatShiftTrg, 0);
    b.book(18.9);
    EXPECT_EQ(b.st(), 0);
    EXPECT_EQ(b.ap(), 0) << "one lane counted: the view stays centred on lane 1";
    EXPECT_NEAR(T.Out.tPath, 0, 1e-12);
}

/* State 1's decision, one evaluation centred on lane 1 with the watch 4.5 s old. */
TEST(DriverTrafficLaneStates, StateOneDecisionTable)
{
    struct Case {
        const char* name;
        std::function<void(LaneBench&)> setup;
        int state;        /* after the evaluation */
        bool restarted;   /* the watch was re-entered at Time - 4.9 */
    };
    const Case cases[] = {
        {"vehicle ahead on the lane: stay", [](LaneBench&) {}, 2, false},
        {"manoeuvre no longer passing: stay", [](LaneBench& b) { b.T().OvtStatus = 5; b.w.objs.clear(); }, 2, false},
        {"lane free ahead: no stay, re-entered", [](LaneBench& b) { b.w.objs.clear(); }, 1, true},
        {"next lane oncoming: no stay", [](LaneBench& b) { b.w.oncomingLane = 2; }, 1, true},
        {"off-centre: watch restarts", [](LaneBench& b) { b.w.y = kW - 0.3; }, 1, false},
        /* without multilane the state is entered anew and goes no further */
        {"multilane off", [](LaneBench& b) { b.inst->Traffic.Overtake_Multilane = 0; }, 1, true},
    };
    for (const Case& c : cases) {
        LaneBench b;
        auto& T = b.T();
        b.w.objs = {{1, 60, -3}};
        b.w.y = kW;
        T.TrgOwn.Targ_Dtct = 1;
        T.OvtStatus = 4;
        b.inst->OvtState = 1;
        T.tOvtState = 20 - 4.5;
        c.setup(b);
        b.book(20);
        EXPECT_EQ(b.st(), c.state) << c.name;
        if (c.restarted) {
            EXPECT_DOUBLE_EQ(T.tOvtState, 20 - 4.9) << c.name;
        }
    }
}

/* Back to the course lane after one counted lane: 2 s of a free return lane, no target and the
 * manoeuvre idle start the return (0 -> 11, the count goes into the state), 11 waits 4 s of a
 * free return lane, 12 moves the view and keeps the manoeuvre passing for 5 s, then 0. */
TEST(DriverTrafficLaneStates, ReturnToTheCourseLane)
{
    LaneBench b;
    auto& T = b.T();
    b.inst->nLaneShift = 1;
    b.w.y = kW;
    b.book(30);
    EXPECT_EQ(T.ReturnWait, 1);
    EXPECT_EQ(b.ap(), 0);
    b.book(32.0);
    EXPECT_EQ(b.st(), 0);
    b.book(32.05);
    EXPECT_EQ(b.st(), 11);
    EXPECT_EQ(b.inst->nLaneShift, 0);
    EXPECT_EQ(T.ReturnWait, 0);
    EXPECT_EQ(b.ap(), 0) << "state 11 holds the lane in the state, the view stays centred";
    b.w.objs = {{0, 30, -2}};   /* a vehicle ahead on the return lane holds the return */
    b.book(35);
    EXPECT_EQ(b.st(), 11);
    EXPECT_DOUBLE_EQ(T.tOvtState, 35);
    b.w.objs.clear();
    b.book(39.0);
    EXPECT_EQ(b.st(), 11);
    b.book(39.1);
    EXPECT_EQ(b.st(), 12);
    EXPECT_EQ(T.OvtStatus, 0) << "the lane move comes before the change to 12: from the next evaluation";
    for (double t = 39.2; t < 44.05; t += 0.1) {
        T.OvtStatus = 5;
        b.book(t);
        ASSERT_EQ(b.st(), 12) << t;
        EXPECT_EQ(T.OvtStatus, 4) << t;
    }
    b.book(44.2);
    EXPECT_EQ(b.st(), 0);
    EXPECT_EQ(b.inst->nLaneShift, 0);
}

TEST(DriverTrafficLaneStates, ReturnFromTwoLanesSettlesOneLaneOver)
{
    LaneBench b;
    b.inst->nLaneShift = 2;
    b.inst->OvtState = 12;
    b.T().tOvtState = 50;
    b.w.y = 2 * kW;
    b.book(55.1);
    EXPECT_EQ(b.st(), 3);
    EXPECT_EQ(b.inst->nLaneShift, 1);
}

/* Each failing condition of the return watch keeps state 0 and the watch off. */
TEST(DriverTrafficLaneStates, ReturnWatchNeedsEveryCondition)
{
    struct Case {
        const char* name;
        std::function<void(LaneBench&)> setup;
    };
    const Case cases[] = {
        {"own target", [](LaneBench& b) { b.T().TrgOwn.Targ_Dtct = 1; }},
        {"manoeuvre running", [](LaneBench& b) { b.T().OvtStatus = 1; }},
        {"vehicle ahead on the return lane", [](LaneBench& b) { b.w.objs = {{0, 80, 0}}; }},
        {"two lanes counted", [](LaneBench& b) { b.inst->nLaneShift = 2; b.w.y = 2 * kW; }},
        {"lane change still shifting", [](LaneBench& b) { b.inst->LatShift = 0.2; }},
    };
    for (const Case& c : cases) {
        LaneBench b;
        b.inst->nLaneShift = 1;
        b.w.y = kW;
        c.setup(b);
        for (double t = 30; t < 34; t += 0.1) {
            b.book(t);
            ASSERT_EQ(b.st(), 0) << c.name << " " << t;
            ASSERT_EQ(b.T().ReturnWait, 0) << c.name;
        }
    }
}

/* Without multilane the states 2, 3 and 12 never come, whatever the traffic: a passing vehicle with
 * a car ahead on the lane it passes on, and a lane counted by a lane change toward a slower car. */
TEST(DriverTrafficLaneStates, MultilaneOffNeverStaysOrReturnsByLanes)
{
    for (int scene = 0; scene < 2; ++scene) {
        LaneBench b;
        auto& T = b.T();
        b.inst->Traffic.Overtake_Multilane = 0;
        b.w.y = kW;
        if (scene == 0) {
            b.w.objs = {{1, 60, -3}};
            T.TrgOwn.Targ_Dtct = 1;
        } else {
            b.inst->nLaneShift = 1;
        }
        for (double t = 10; t < 40; t += 0.1) {
            if (scene == 0)
                T.OvtStatus = 4;
            b.book(t);
            const int s = b.st();
            ASSERT_TRUE(s != 2 && s != 3 && s != 12) << scene << " " << t << " " << s;
            /* the lanes the course is moved by, counted and held by the state, never jump */
            const int held = b.inst->nLaneShift + (s == 11 ? 1 : 0);
            ASSERT_EQ(held, scene) << scene << " " << t;
        }
        EXPECT_EQ(b.inst->nLaneShift, scene == 0 ? 0 : 1) << scene;
    }
}

namespace drv_trf_lanes {

/* The stored road: a main road along x to 200 m, a link down to (100, -100) and the crossing road
 * from there up through (100, 0) to (100, 100), in one point list. */
std::vector<SdcPoint> crossingRoad()
{
    std::vector<SdcPoint> p = {{0, 0}};
    sdcLine(p, 200, 0, 5);
    sdcLine(p, 100, -100, 10);
    sdcLine(p, 100, 100, 5);
    return p;
}

void storeRoad(tZORDrvInst* d, const std::vector<SdcPoint>& p)
{
    tZORDrvSDCSaved& sv = d->SDCSaved;
    const int n = (int)p.size();
    sv.n = n;
    for (float** a : {&sv.s, &sv.x, &sv.y, &sv.WidthLeft, &sv.WidthRight})
        *a = static_cast<float*>(ZORDrv_malloc(n * 4));
    sv.PointFlags = static_cast<int32_t*>(ZORDrv_calloc(n, 4));
    double acc = 0;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            acc += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
        sv.s[i] = (float)acc;
        sv.x[i] = (float)p[i].x;
        sv.y[i] = (float)p[i].y;
        sv.WidthLeft[i] = sv.WidthRight[i] = 2;
    }
}

} // namespace drv_trf_lanes

/* A junction order rebuilds the course from the stored road through the course worker, which
 * takes the crossing road at the junction ahead; the speed profile follows, the order is then
 * cleared and taken only once. */
TEST(DriverTrafficJunction, OrderRebuildsTheCourseOntoTheCrossingRoadThenTheProfile)
{
    DrvLogCapture log;
    const int multi = ZORDrv_Thread_Multi;
    ZORDrv_Thread_Multi = 0;   /* the workers run inline and are done at once */
    tZORDrvInst* d = ZORDrv_New();
    d->VhclWidth = 1.8;
    ASSERT_TRUE(sdvStraight(d, 41, 5.0));   /* the current course: the main road only */
    sdvFlatMap(d, 2, -4, 4, 20);
    ZORDrv_Th_Create_GenSDV(d);
    ZORDrv_Th_Detach_GenSDV(d);
    const auto road = drv_trf_lanes::crossingRoad();
    drv_trf_lanes::storeRoad(d, road);
    double sOut = 0;   /* s of (100, 0) on the crossing road */
    for (int i = 60; i < d->SDCSaved.n; ++i)
        if (d->SDCSaved.x[i] == 100 && d->SDCSaved.y[i] == 0)
            sOut = d->SDCSaved.s[i];
    ASSERT_GT(sOut, 300);
    d->Junction.No = 1;
    d->Junction.s_in[0] = 100;
    d->Junction.s_out[0] = sOut;
    d->xVhcl = 20;
    d->yVhcl = 0;
    d->sRoad = 20;
    d->vx_l = d->vAbs = 10;
    d->NewTimeStep = 1;
    d->dt = 0.01;
    d->dtInv = 100;
    d->Time = 0.5;
    auto step = [&] {
        ZORDrv_TrfSensor_Get(d);
        d->Time += 0.01;
    };
    step();
    const float* const sBefore = d->SDC.s;
    tZORDrvSpline* const spBefore = d->SDV.Sp;
    ASSERT_NE(spBefore, nullptr);

    d->ReCon.JunDir = 1;   /* the crossing road runs to the left: turn left */
    d->Dr.JunDir = 1;
    step();
    EXPECT_EQ(d->GenSDC_ResetRoad, 1);
    EXPECT_EQ(d->Trf.JunDirOrdered, 1);
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDC], 0) << "released";
    EXPECT_EQ(d->ThState[ZORDrv_Job_GenSDV], 0) << "released";
    EXPECT_EQ(d->ReCon.JunDir, 0);
    EXPECT_EQ(d->Dr.JunDir, 0);
    EXPECT_EQ(d->JunDirStored, 1);
    const tZORDrvSDC& c = d->SDC;
    ASSERT_NE(c.s, sBefore) << "a new course was installed";
    ASSERT_GT(c.n, 30);
    for (int i = 0; i < c.n; ++i) {
        EXPECT_FALSE(c.x[i] > 101 && std::fabs(c.y[i]) < 1) << i;   /* nothing of the main road beyond */
        EXPECT_GE(c.y[i], -0.001) << i;                              /* nor of the link */
    }
    EXPECT_NEAR(c.x[c.n - 1], 100, 1e-3);
    EXPECT_GT(c.y[c.n - 1], 80);
    EXPECT_NE(d->SDV.Sp, spBefore) << "the speed profile was regenerated for the new course";
    EXPECT_NEAR(d->sRoad, 20, 5.01) << "the vehicle keeps its place on the rebuilt course";
    EXPECT_LT(d->ErrState, 300);

    /* the order is cleared: no second rebuild, and the marker rearms */
    const float* const sAfter = c.s;
    tZORDrvSpline* const spAfter = d->SDV.Sp;
    for (int i = 0; i < 5; ++i)
        step();
    EXPECT_EQ(c.s, sAfter);
    EXPECT_EQ(d->SDV.Sp, spAfter);
    EXPECT_EQ(d->Trf.JunDirOrdered, 0);
    ZORDrv_Finish(d);
    ZORDrv_Thread_Multi = multi;
}

namespace drv_trf_lanes {

/* Closed loop on the four lanes: cars at constant speeds, a kinematic vehicle whose speed follows
 * the traffic step's orders and whose lateral place is the course's lane offset (whole lanes
 * counted and held by the lane state, plus the shift of a lane change). */
struct Car {
    int id, lane;
    double s, v;
    double tGone = 1e9;   /* s, no longer reported from this time on */
};

struct LoopWorld {
    double s = 0, v = 25, vOwn = 25, t = 0;
    std::vector<Car> cars;
    FourLanes view;
};

LoopWorld& loopWorld()
{
    static LoopWorld w;
    return w;
}

void loopScript(FakeTraffic& f, const tZORDrvTrfIn& in)
{
    LoopWorld& w = loopWorld();
    w.view.objs.clear();
    for (const Car& c : w.cars)
        if (w.t < c.tGone)
            w.view.objs.push_back({c.lane, c.s - w.s, c.v - w.v, c.id});
    w.view.answer(in.nLanes, f.out);
}

void loopOwnSpeed(void*, tZORDrvUserLod* r)
{
    r->v = loopWorld().vOwn;
    r->a = 0;
}

/* The course's lateral offset of the traffic shift, as the course lookups form it. */
double courseOffset(tZORDrvInst* d)
{
    const double L = d->LaneWidth;
    const int ovt = d->OvtState;
    double c, lanes;
    if (ovt == 2) {
        d->LatShift = 0;
        c = 0;
        lanes = L;
    } else if (ovt == 12) {
        d->LatShiftTrg = d->LatShift = L;
        c = L;
        lanes = 0;
    } else {
        c = d->LatShift;
        lanes = ovt < 3 || ovt == 4 ? 0 : L;
    }
    return (d->nLaneShift * L + lanes + c) * d->LatShiftSide;
}

struct LoopBench {
    std::unique_ptr<tZORDrvInst> p = std::make_unique<tZORDrvInst>();
    tZORDrvInst* inst = p.get();
    double t = 0, dt = 0.01, yMaxStep = 0;
    bool contact = false;
    std::vector<int> states;

    LoopBench()
    {
        fakeTrafficInst(inst);
        fakeTraffic().script = loopScript;
        inst->Traffic.Overtake_Multilane = 1;
        auto& L = inst->Lod;
        L.tPreviewDDC = 1;
        L.tPreviewSpd = 1;
        L.axAccMax = 3;
        L.axBraMax = 8;
        L.axFullBrake = 9;
        L.ayMax = 4;
        L.vTrgPre = loopWorld().vOwn;
        L.ControlMode = 3;
        L.UserLodFunc = loopOwnSpeed;
        inst->Learn.vIdle = 1.5;
        inst->Long.dtAccBrake = 0.2;
        inst->Dr.StopDist = -1;
        inst->Dr.StopTime = -1;
        inst->Dr.Speed = loopWorld().vOwn;
        inst->DrvDir = 1;
        inst->ReCon.Trf_Consider = 1;
        inst->ReCon.Trf_Overtake = 1;
        inst->Dr.TrfOvertake = 1;
    }
    void step()
    {
        LoopWorld& w = loopWorld();
        auto& rc = inst->ReCon;
        rc.DriveMode = inst->Dr.DriveMode;
        rc.Speed = inst->Dr.Speed;
        rc.Accel = rc.Decel = 0.01;
        rc.StopTime = -1;
        inst->Time = t;
        inst->dt = dt;
        inst->dtInv = 1 / dt;
        inst->NewTimeStep = 1;
        inst->vx_l = inst->vAbs = w.v;
        inst->sRoad = w.s;
        ZORDrv_TrfSensor_Get(inst);
        double a;
        double vTrg = w.vOwn + inst->Lod.dvOvt;
        if (inst->Lod.TrfCmdActive && rc.DriveMode == 2) {
            a = w.v > 0 ? -std::min(rc.Decel, 9.0) : 0;
        } else {
            if (inst->Lod.TrfCmdActive && rc.DriveMode == 1)
                vTrg = std::min(vTrg, rc.Speed);
            a = std::clamp((vTrg - w.v) / 0.3, -8.0, 3.0);
        }
        inst->ax_l = inst->Lod.axTrg = a;
        w.v = std::max(0.0, w.v + a * dt);
        w.s += w.v * dt;
        const double y = courseOffset(inst);
        if (t > 0.05)
            yMaxStep = std::max(yMaxStep, std::fabs(y - w.view.y));
        w.view.y = y;
        for (Car& c : w.cars)
            c.s += c.v * dt;
        w.t = t + dt;
        for (const Car& c : w.cars)
            if (w.t < c.tGone && std::fabs(c.lane * kW - y) < 1.8 && c.s < w.s + 4 && c.s + 4.5 > w.s - 1)
                contact = true;
        const int st = inst->OvtState;
        if (states.empty() || states.back() != st)
            states.push_back(st);
        t += dt;
    }
    void run(double seconds)
    {
        const int n = (int)std::lround(seconds / dt);
        for (int i = 0; i < n; ++i)
            step();
    }
    int st_final() const { return inst->OvtState; }
};

} // namespace drv_trf_lanes

/* Passing a slow car with another car ahead on the overtaking lane: the driver stays on that lane
 * (lane states 1, 2, 3, one lane counted) and follows the car there; when that car is gone and
 * the course lane is free it returns (0, 11, 12, 0, no lane counted). The vehicle moves smoothly
 * all the way and touches nobody. */
TEST(DriverTrafficLaneStates, ClosedLoopStayOnTheLaneThenReturn)
{
    using drv_trf_lanes::loopWorld;
    loopWorld() = drv_trf_lanes::LoopWorld{};
    loopWorld().cars = {{41, 0, 84, 15}, {42, 1, 200, 23}};   /* 42 too little slower to be passed */
    drv_trf_lanes::LoopBench b;
    b.run(60);
    const auto has = [&](std::initializer_list<int> seq) {
        auto it = b.states.begin();
        for (int s : seq) {
            it = std::find(it, b.states.end(), s);
            if (it == b.states.end())
                return false;
        }
        return true;
    };
    /* 0 -> 1 -> 2 comes in one evaluation (state 1 is entered with its watch nearly run out), and
     * so does 2 -> 3 -> 0 once centred behind the car ahead */
    EXPECT_TRUE(has({2, 0})) << ::testing::PrintToString(b.states);
    EXPECT_EQ(b.inst->nLaneShift, 1);
    EXPECT_NEAR(loopWorld().view.y, kW, 0.05);
    EXPECT_EQ(b.inst->Trf.FOL.ObjId, 42);
    EXPECT_FALSE(b.contact);
    const size_t n1 = b.states.size();
    loopWorld().cars[1].tGone = loopWorld().t;   /* the car ahead leaves the road */
    b.run(40);
    const std::vector<int> tail(b.states.begin() + (long)n1 - 1, b.states.end());
    EXPECT_TRUE(std::find(tail.begin(), tail.end(), 11) != tail.end()) << ::testing::PrintToString(tail);
    EXPECT_TRUE(std::find(tail.begin(), tail.end(), 12) != tail.end()) << ::testing::PrintToString(tail);
    EXPECT_EQ(b.st_final(), 0);
    EXPECT_EQ(b.inst->nLaneShift, 0);
    EXPECT_NEAR(loopWorld().view.y, 0, 0.05);
    EXPECT_FALSE(b.contact);
    EXPECT_LT(b.yMaxStep, 0.08) << "the lateral place never jumps";
}

/* The same road without multilane: the overtaking of the slow car ends on the course lane again,
 * the states 2, 3 and 12 never come and nothing is counted. */
TEST(DriverTrafficLaneStates, ClosedLoopWithoutMultilanePassesAndReturns)
{
    using drv_trf_lanes::loopWorld;
    loopWorld() = drv_trf_lanes::LoopWorld{};
    loopWorld().cars = {{41, 0, 84, 15}, {42, 1, 200, 23}};
    drv_trf_lanes::LoopBench b;
    b.inst->Traffic.Overtake_Multilane = 0;
    b.run(60);
    for (int s : b.states)
        EXPECT_TRUE(s != 2 && s != 3 && s != 12) << ::testing::PrintToString(b.states);
    EXPECT_EQ(b.inst->nLaneShift, 0);
    EXPECT_GT(loopWorld().s, loopWorld().cars[0].s + 10) << "the slow car was passed";
    EXPECT_NEAR(loopWorld().view.y, 0, 0.05);
    EXPECT_FALSE(b.contact);
    EXPECT_LT(b.yMaxStep, 0.08);
}
