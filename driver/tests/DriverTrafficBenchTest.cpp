/*
 * Traffic scenarios in closed loop: the traffic step's orders drive a kinematic vehicle on a
 * straight road (speed toward the speed order within the order's limits, braking with the ordered
 * deceleration, the lateral position following the lane shift), and the scripted host function
 * reports the scripted objects relative to it. The longitudinal controller is left out on purpose:
 * these tests look at the orders, not at pedal control.
 */
#include "driver/lib/ZORDrvInst.h"
#include "driver/tests/DriverBench.h"
#include "driver/tests/FakeTraffic.h"
#include "driver/traffic/ZORDrvTrf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct Obj {
    int id;
    double s, v, lane;   /* m rear end, m/s, lane index (0 own, 1 the overtaking lane) */
    int oncoming = 0;
    double len = 4.5;
    double tAppear = 0;   /* s, reported from this time on */
};

struct World {
    double s = 0, v = 15, y = 0;   /* ego reference point (front end 4 m ahead), speed, lateral */
    double vOwn = 25;              /* the speed the driver wants without traffic */
    int lanes = 1;                 /* lanes in the driving direction */
    double width = 3.5;
    int leftHand = 0;              /* left-hand traffic: the overtaking lane lies right */
    double t = 0;
    std::vector<Obj> objs;
    double sgn() const { return leftHand ? -1 : 1; }
};

World& world()
{
    static World w;
    return w;
}

/* The host's view: lane groups around the vehicle's lane; lateral positions of lanes and objects
 * relative to the centre of the vehicle's lane, the lane's offset from the driving path (lane 0)
 * in tPath, the vehicle's offset in its lane in tPOI. */
void script(FakeTraffic& f, const tZORDrvTrfIn&)
{
    const World& w = world();
    tZORDrvTrfOut& o = f.out;
    o = tZORDrvTrfOut{};
    const int lane = std::fabs(w.y) > 0.5 * w.width ? 1 : 0;   /* the lane the vehicle is on */
    const double sg = w.sgn();
    o.LaneDiff = (int)sg * lane;
    o.tPOI = w.y - sg * lane * w.width;
    o.tPath = sg * lane * w.width;
    auto fill = [&](int g, int laneIdx) {
        tZORDrvTrfLane& L = o.Lanes[g][0];
        o.nLanes[g] = 1;
        L.Active = L.DriveOn = L.inDrvDir = 1;
        L.LengthFront = L.LengthRear = 300;
        L.Width = w.width;
        L.tPath = sg * (laneIdx - lane) * w.width;
        for (const Obj& b : w.objs) {
            if ((int)b.lane != laneIdx || w.t < b.tAppear)
                continue;
            tZORDrvTrfObj x{};
            x.ObjId = b.id;
            x.oncoming = b.oncoming;
            x.smin = b.s - w.s;
            x.smax = x.smin + b.len;
            x.tmin = L.tPath - 0.9;
            x.tmax = L.tPath + 0.9;
            x.dSpeed = (b.oncoming ? -b.v : b.v) - w.v;
            if (b.oncoming)
                L.inDrvDir = -1;
            if (x.smax > 0 && L.nObjF < ZORDrvTrf_nObj)
                L.ObjF[L.nObjF++] = x;
            else if (x.smax <= 0 && L.nObjR < ZORDrvTrf_nObj)
                L.ObjR[L.nObjR++] = x;
        }
    };
    fill(1, lane);
    if (w.lanes > 1) {
        const int side = w.leftHand ? 2 : 0;   /* group of the overtaking lane */
        if (lane == 0)
            fill(side, 1);
        else
            fill(2 - side, 0);
    }
}

/* The driver's own wish: the world's speed everywhere. */
void ownSpeed(void*, tZORDrvUserLod* r)
{
    r->v = world().vOwn;
    r->a = 0;
}

/* The course from the host road: straight up to 200 m, then a curve of 50 m radius. */
int curvedRoad(void*, tZORDrvCbReq* r)
{
    r->x = r->s;
    r->y = 0;
    r->dx = 1;
    r->dy = 0;
    r->Curv = r->s > 200 ? 1 / 50.0 : 0;
    return 0;
}

struct Bench {
    std::unique_ptr<tZORDrvInst> p = std::make_unique<tZORDrvInst>();
    tZORDrvInst* inst = p.get();
    double t = 0, dt = 0.01;
    double gapMin = 1e9;
    std::vector<int> statuses;
    std::set<int> trfStates;
    double maxShiftRate = 0, shiftMax = 0;

    Bench()
    {
        fakeTrafficInst(inst);
        fakeTraffic().script = script;
        auto& L = inst->Lod;
        L.tPreviewDDC = 1;
        L.tPreviewSpd = 1;
        L.axAccMax = 3;
        L.axBraMax = 8;
        L.axFullBrake = 9;
        L.ayMax = 4;
        L.vTrgPre = world().vOwn;
        L.ControlMode = 3;
        L.UserLodFunc = ownSpeed;
        inst->Learn.vIdle = 1.5;
        inst->Long.dtAccBrake = 0.2;
        inst->Dr.StopDist = -1;
        inst->Dr.StopTime = -1;
        inst->Dr.Speed = world().vOwn;
        inst->DrvDir = 1;
    }
    void hostCopy()
    {
        auto& rc = inst->ReCon;
        rc.DriveMode = inst->Dr.DriveMode;
        rc.Speed = inst->Dr.Speed;
        rc.Accel = std::max(0.01, std::fabs(inst->Dr.Accel));
        rc.Decel = std::max(0.01, std::fabs(inst->Dr.Decel));
        rc.StopTime = inst->Dr.StopTime;
    }
    void step()
    {
        World& w = world();
        hostCopy();
        inst->Time = t;
        inst->dt = dt;
        inst->dtInv = 1 / dt;
        inst->NewTimeStep = 1;
        inst->vx_l = inst->vAbs = w.v;
        inst->sRoad = w.s;
        const double lsPrev = inst->LatShift;
        ZORDrv_TrfSensor_Get(inst);
        if (t > 0.05)
            maxShiftRate = std::max(maxShiftRate, std::fabs(inst->LatShift - lsPrev) / dt);
        shiftMax = std::max(shiftMax, inst->LatShift);
        /* the vehicle */
        const auto& rc = inst->ReCon;
        double a;
        double vTrg = w.vOwn + inst->Lod.dvOvt;
        if (inst->Lod.TrfCmdActive && rc.DriveMode == 2) {
            a = w.v > 0 ? -std::min(rc.Decel, 9.0) : 0;
        } else {
            if (inst->Lod.TrfCmdActive && rc.DriveMode == 1)
                vTrg = std::min(vTrg, rc.Speed);
            a = std::clamp((vTrg - w.v) / 0.3, -8.0, 3.0);
        }
        inst->ax_l = a;
        inst->Lod.axTrg = a;
        w.v = std::max(0.0, w.v + a * dt);
        w.s += w.v * dt;
        w.y = inst->LatShift * inst->LatShiftSide + inst->nLaneShift * inst->LaneWidth * inst->LatShiftSide;
        for (Obj& b : w.objs)
            if (w.t >= b.tAppear)
                b.s += (b.oncoming ? -b.v : b.v) * dt;
        w.t = t + dt;
        const int st = inst->Trf.OvtStatus;
        allStatuses.insert(st);
        if (st > 0 && inst->sRoad <= inst->Trf.OvtBlockedUntil)
            startedWhileBlocked = true;
        if (st > 0 && (statuses.empty() || statuses.back() != st))
            statuses.push_back(st);
        if (st == 0 && !statuses.empty() && statuses.back() != 0)
            statuses.push_back(0);
        trfStates.insert(inst->Trf.TrfState);
        /* contact: same lane band and overlapping lengthwise */
        for (const Obj& b : w.objs)
            if (w.t >= b.tAppear && std::fabs(w.sgn() * b.lane * w.width - w.y) < 1.8 && b.s < w.s + 4 &&
                b.s + b.len > w.s - 1)
                contact = true;
        minY = std::min(minY, w.y);
        maxY = std::max(maxY, w.y);
        if (!w.objs.empty() && w.objs[0].lane == 0 && std::fabs(w.y) < 0.5)
            gapMin = std::min(gapMin, w.objs[0].s - (w.s + 4));
        t += dt;
    }
    void run(double seconds)
    {
        const int n = (int)std::lround(seconds / dt);
        for (int i = 0; i < n; ++i)
            step();
    }
    double gap() const { return world().objs[0].s - (world().s + 4); }
    bool contact = false;
    double minY = 0, maxY = 0;
    std::set<int> allStatuses;
    bool startedWhileBlocked = false;
};

} // namespace

TEST(DriverTrafficBench, FollowingSettlesInTheBand)
{
    /* Own order 25 m/s behind a target at a constant 15 m/s: the desired distance 1.8 x 15 = 27 m,
     * the relaxed one 54 m, and the gap settles in the band of state 16, 27 + 0.25 x 27 = 33.75 m
     * to 27 + 0.75 x 27 = 47.25 m, from a close start (40 m, braking hard) and from far off. */
    for (const double gap0 : {40.0, 116.5}) {
        SCOPED_TRACE(gap0);
        world() = World{};
        world().v = 25;
        world().objs = {{11, gap0 + 4, 15, 0}};
        Bench b;
        b.inst->ReCon.Trf_Consider = 1;
        b.run(15);
        EXPECT_GT(b.gapMin, 6);
        double lo = 1e9, hi = -1e9;
        for (int i = 0; i < 4500; ++i) {
            b.step();
            lo = std::min(lo, b.gap());
            hi = std::max(hi, b.gap());
        }
        EXPECT_GT(lo, 27);
        EXPECT_LE(hi, 47.25);   /* the band, and no swing beyond it */
        EXPECT_GE(b.gap(), 33.75);
        EXPECT_LE(b.gap(), 47.25);
        EXPECT_NEAR(world().v, 15, 0.05);
        EXPECT_EQ(b.inst->Trf.TrfState, 16);
        EXPECT_TRUE(b.trfStates.count(15) || b.trfStates.count(18)) << "closing was braked";
        EXPECT_EQ(b.inst->Trf.FOL.Targ_Dtct, 1);
        EXPECT_EQ(b.inst->Trf.FOL.ObjId, 11);
        EXPECT_EQ(b.inst->Dr.Trg[0].ObjId, 11);
        /* desired and relaxed distance from the two time gaps at the mean of both speeds */
        const double vm = 0.5 * (b.inst->Trf.vTargF + world().v);
        EXPECT_NEAR(b.inst->Trf.DistDesired, 1.8 * vm, 0.05);
        EXPECT_NEAR(b.inst->Trf.DistRelax, 3.6 * vm, 0.1);
        EXPECT_NEAR(b.inst->Trf.DistDesired, 27, 0.1);
        EXPECT_NEAR(b.inst->Trf.DistRelax, 54, 0.2);
    }
}

TEST(DriverTrafficBench, StandingTargetStopsTheCarBehindIt)
{
    world() = World{};
    world().v = 15;
    world().objs = {{12, 154, 0, 0}};   /* standing, 150 m ahead of the front end */
    Bench b;
    b.inst->ReCon.Trf_Consider = 1;
    b.run(40);
    EXPECT_LT(world().v, 0.05);
    EXPECT_GE(b.gap(), 4);
    EXPECT_LE(b.gap(), 8);
    EXPECT_EQ(b.inst->ReCon.DriveMode, 2);
    EXPECT_TRUE(b.trfStates.count(22) || b.trfStates.count(23) || b.trfStates.count(21)) << "a brake state";
    const double g = b.gap();
    b.run(10);
    EXPECT_NEAR(b.gap(), g, 0.01);
}

TEST(DriverTrafficBench, OvertakingPassesAndReturns)
{
    world() = World{};
    world().v = 25;
    world().lanes = 2;
    world().objs = {{13, 84, 15, 0}};
    Bench b;
    b.inst->ReCon.Trf_Consider = 1;
    b.inst->ReCon.Trf_Overtake = 1;
    b.inst->Dr.TrfOvertake = 1;
    b.run(60);
    ASSERT_GE(b.statuses.size(), 2u);
    const std::vector<int> want = {1, 4, 5, 0};
    std::vector<int> seen;
    for (int s : b.statuses)
        if (std::find(want.begin(), want.end(), s) != want.end() && (seen.empty() || seen.back() != s))
            seen.push_back(s);
    EXPECT_EQ(seen, want);
    EXPECT_NEAR(b.shiftMax, 3.5, 0.01);
    EXPECT_NEAR(b.inst->LatShift, 0, 1e-9);
    EXPECT_GT(world().s, world().objs[0].s + 10);   /* passed */
    EXPECT_FALSE(b.contact);
    /* never faster than the rate limit: f ayOvt dt with f at most 1, sped up below 6.94 m/s only */
    EXPECT_LE(b.maxShiftRate, 4.0 + 1e-9);
}

TEST(DriverTrafficBench, LeftHandTrafficPassesOnTheRight)
{
    world() = World{};
    world().v = 25;
    world().lanes = 2;
    world().leftHand = 1;
    world().objs = {{14, 84, 15, 0}};
    Bench b;
    fakeTraffic().leftHand = 1;
    b.inst->ReCon.Trf_Consider = 1;
    b.inst->ReCon.Trf_Overtake = 1;
    b.run(60);
    EXPECT_EQ(b.inst->LatShiftSide, -1);
    EXPECT_NEAR(b.minY, -3.5, 0.01);
    EXPECT_LE(b.maxY, 1e-9);
    EXPECT_GT(world().s, world().objs[0].s + 10);
    EXPECT_FALSE(b.contact);
}

TEST(DriverTrafficBench, OncomingCarMetDuringTheManoeuvreForcesTheReturn)
{
    /* The abort (8) is replaced in its step: by 9 or 10 while the own target is still ahead, by
     * 11 or 12 once it has been passed and the car is on its way back. */
    const struct {
        double tAppear, sAppear;
        std::set<int> want;
    } cases[] = {{5.0, 400, {9, 10}}, {9.8, 420, {11, 12}}};
    for (const auto& c : cases) {
        world() = World{};
        world().v = 25;
        world().lanes = 2;
        world().objs = {{15, 84, 15, 0}, {16, c.sAppear, 20, 1, 1, 4.5, c.tAppear}};
        Bench b;
        b.inst->ReCon.Trf_Consider = 1;
        b.inst->ReCon.Trf_Overtake = 1;
        b.run(40);
        std::string seq;
        bool hit = false;
        for (int x : b.statuses) {
            seq += std::to_string(x) + " ";
            hit = hit || c.want.count(x) > 0;
        }
        EXPECT_TRUE(hit) << c.tAppear << ": " << seq;
        EXPECT_FALSE(b.contact) << c.tAppear;
        EXPECT_NEAR(b.inst->LatShift, 0, 1e-9);
    }
}

TEST(DriverTrafficBench, SharpCurveAheadBlocksTheOvertaking)
{
    world() = World{};
    world().v = 25;
    world().lanes = 2;
    world().objs = {{17, 84, 15, 0}};
    Bench b;
    b.inst->Lad.ControlMode = 2;   /* the course from the host road */
    b.inst->CbRoadEval = curvedRoad;
    b.inst->SDC.n = 1;
    b.inst->ReCon.Trf_Consider = 1;
    b.inst->ReCon.Trf_Overtake = 1;
    b.run(20);
    /* sqrt(4 m/s^2 * 50 m) = 14.1 m/s, less than the speed plus 10 km/h */
    EXPECT_TRUE(b.allStatuses.count(-6));
    EXPECT_GT(b.inst->Trf.OvtBlockedUntil, 200);
    EXPECT_FALSE(b.startedWhileBlocked);
    EXPECT_FALSE(b.contact);
}

TEST(DriverTrafficBench, StopAtACoursePositionDrivesBrakesAndHolds)
{
    /* Host drive mode 6 with the position ahead: 28 drives toward it with the speed order, 30
     * brakes once the margin is used up, 31 near the point; the deceleration asked never
     * exceeds 10 m/s^2 and the car rests at the point. From rest as well as from 15 m/s. */
    const struct {
        double v0, p;
    } cases[] = {{15, 100}, {0, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v0);
        world() = World{};
        world().v = c.v0;
        Bench b;
        b.inst->Dr.DriveMode = 6;
        b.inst->Dr.Decel = 3;
        b.inst->Dr.StopDist = c.p;
        std::vector<int> seq;
        double decelMax = 0;
        for (int i = 0; i < 4000; ++i) {
            b.step();
            const int st = b.inst->Trf.TrfState;
            if (seq.empty() || seq.back() != st)
                seq.push_back(st);
            if (b.inst->ReCon.DriveMode == 2)
                decelMax = std::max(decelMax, b.inst->ReCon.Decel);
        }
        std::string txt;
        for (int x : seq)
            txt += std::to_string(x) + " ";
        EXPECT_EQ(txt, "0 28 30 31 ");   /* the first step takes no order */
        EXPECT_LE(decelMax, 10);
        EXPECT_GT(decelMax, 0);
        EXPECT_LT(world().v, 0.01);
        EXPECT_NEAR(world().s, c.p, 0.5);
        EXPECT_EQ(b.inst->ReCon.DriveMode, 2);
        EXPECT_EQ(b.inst->HostWait, 1);
        /* the host leaves drive mode 6: the stop ends */
        b.inst->Dr.DriveMode = 0;
        b.step();
        EXPECT_EQ(b.inst->Trf.TrfState, 0);
    }
}

TEST(DriverTrafficBench, LaneChangeTowardASlowerVehicleOnTheOvertakingLane)
{
    /* A slower car on the overtaking lane, ahead within the reach of one lane change, and the own
     * lane free: the car changes over behind it (request 1, then 2 and back to 0), its course
     * shifted by one lane, and follows it there without contact. */
    world() = World{};
    world().v = 25;
    world().lanes = 2;
    world().objs = {{17, 74, 15, 1}};
    Bench b;
    b.inst->ReCon.Trf_Consider = 1;
    b.inst->ReCon.Trf_Overtake = 1;
    b.inst->Dr.TrfOvertake = 1;
    std::vector<int> req;
    /* the lateral position moves smoothly, also where the shift is handed over to the lane count
     * (2.6 m/s at most from the cosine; the overtaking step's return rate takes 1 cm back for one
     * cycle now and then, which the next cycle makes up) */
    double yPrev = 0, yJump = 0;
    for (int i = 0; i < 3000; ++i) {
        b.step();
        const int r = b.inst->Trf.OvtStartReq;
        yJump = std::max(yJump, std::fabs(world().y - yPrev));
        yPrev = world().y;
        if (req.empty() || req.back() != r)
            req.push_back(r);
    }
    ASSERT_GE(req.size(), 3u);
    EXPECT_EQ(req[1], 1);
    EXPECT_EQ(req[2], 2);
    EXPECT_EQ(req.back(), 0);
    EXPECT_EQ(b.inst->nLaneShift, 1);
    EXPECT_NEAR(world().y, 3.5, 0.01);
    EXPECT_LT(yJump, 0.08);
    EXPECT_FALSE(b.contact);
    EXPECT_EQ(b.inst->Trf.FOL.ObjId, 17);
    EXPECT_NEAR(world().v, 15, 0.5);
}

namespace {

/* One car ahead on the own lane of the driver bench's straight, at a constant speed. */
struct BenchLead {
    const tZORDrvInst* d = nullptr;
    double s0 = 0, v = 15, t = 0;
};

BenchLead& benchLead()
{
    static BenchLead l;
    return l;
}

void benchLeadScript(FakeTraffic& f, const tZORDrvTrfIn&)
{
    const BenchLead& b = benchLead();
    tZORDrvTrfOut& o = f.out;
    o = tZORDrvTrfOut{};
    tZORDrvTrfLane& L = o.Lanes[1][0];
    o.nLanes[1] = 1;
    L.Active = L.DriveOn = L.inDrvDir = 1;
    L.LengthFront = L.LengthRear = 300;
    L.Width = 3.5;
    tZORDrvTrfObj& x = L.ObjF[0];
    L.nObjF = 1;
    x.ObjId = 21;
    x.smin = b.s0 + b.v * b.d->Time - b.d->sRoad;
    x.smax = x.smin + 4.5;
    x.tmin = -0.9;
    x.tmax = 0.9;
    x.dSpeed = b.v - b.d->vx_l;
}

} // namespace

TEST(DriverTrafficBench, FollowingWithThePedalControllerSettlesInTheBand)
{
    /* The same following with the longitudinal controller and the bench's longitudinal plant: the
     * speed order of the traffic step reaches the pedals through the speed function. */
    DriverBenchSetup st;
    st.route.kind = 2;
    st.speed = 25;
    st.longitudinal = true;
    st.vTrg0 = st.vTrg1 = 25;
    st.traffic = true;
    DriverBench b(st);
    tZORDrvInst* d = b.inst();
    fakeTrafficInst(d);
    fakeTraffic().script = benchLeadScript;
    benchLead() = BenchLead{d, st.s0 + 4 + 40, 15};
    d->Dr.StopDist = d->Dr.StopTime = -1;
    d->Dr.Speed = 25;
    d->ReCon.Trf_Consider = 1;
    const auto gap = [&] { return benchLead().s0 + 15 * d->Time - d->sRoad - 4; };
    double lo = 1e9, hi = -1e9, gMin = 1e9;
    const int n = (int)std::lround(60 / st.dt);
    for (int i = 0; i < n; ++i) {
        b.step();
        gMin = std::min(gMin, gap());
        if (d->Time >= 20) {
            lo = std::min(lo, gap());
            hi = std::max(hi, gap());
        }
    }
    EXPECT_GT(gMin, 6);
    EXPECT_GT(lo, 27);
    EXPECT_GE(lo, 33.75 - 1);
    EXPECT_LE(hi, 47.25);
    EXPECT_NEAR(b.v, 15, 0.3);
    EXPECT_EQ(d->Trf.FOL.ObjId, 21);
}

TEST(DriverTrafficBench, FollowedCarStoppingBeforeTheStopPointTakesPrecedence)
{
    /* Following a car at 15 m/s; it brakes to rest at 3 m/s^2 while a stop order 30 m beyond the
     * place where it comes to rest runs: the stop is left to the following, which stops the car
     * behind the target, short of the stop point. */
    world() = World{};
    world().v = 15;
    world().vOwn = 15;
    world().objs = {{31, 44, 15, 0}};
    Bench b;
    b.inst->ReCon.Trf_Consider = 1;
    b.inst->Dr.Speed = 15;
    b.run(20);
    const double sLeadStop = world().objs[0].s + 15 * 15 / (2 * 3.0);
    const double sStop = sLeadStop + 30;
    bool stopBegan = false, leftToFollowing = false;
    for (int i = 0; i < 4000; ++i) {
        Obj& lead = world().objs[0];
        lead.v = std::max(0.0, lead.v - 3 * b.dt);
        b.inst->Dr.StopDist = sStop - world().s;
        const int mPrev = b.inst->Lod.StopMode;
        b.step();
        const int m = b.inst->Lod.StopMode;
        stopBegan = stopBegan || m >= 1;
        /* the stop logic began braking, then handed the stop back to the following */
        leftToFollowing = leftToFollowing || (mPrev >= 1 && m == 0 && world().v > 1);
        ASSERT_GT(b.gap(), 2) << "no contact with the stopping car, step " << i;
    }
    EXPECT_LT(world().v, 0.05);
    EXPECT_GE(b.gap(), 4);
    EXPECT_LE(b.gap(), 8);
    EXPECT_LT(world().s, sStop - 20) << "stopped behind the target, well short of the stop point";
    EXPECT_TRUE(b.trfStates.count(21) || b.trfStates.count(22) || b.trfStates.count(23)) << "the following stopped it";
    EXPECT_TRUE(stopBegan);
    EXPECT_TRUE(leftToFollowing);
    EXPECT_EQ(b.inst->Lod.StopMode, 0);
}
