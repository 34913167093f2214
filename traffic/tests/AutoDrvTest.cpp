// Autonomous traffic: boundary points and edge detection, the shared detection record, and the
// autonomous driver on the demo road (a straight 200 m, one lane per direction, route on the
// right lane) with its single steps checked on prepared horizon results.
#include "trafficRunFixture.h"

#include "traffic/AutoDrv.h"
#include "traffic/EHorizon.h"

#include "base/Log.h"
#include "records/EnvRecord.h"
#include "traffic/Lights.h"
#include "traffic/TrfFollow.h"
#include "records/VehicleRecord.h"
#include "route/RouteUtils.h"

#include "road/core/roadUpd.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/tests/roadConnectTestUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using trftest::TrafficRun;

namespace {

const double I3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

class AutoDrvRun : public TrafficRun {
protected:
    void SetUp() override
    {
        TrafficRun::SetUp();
        static const int registered = TrfFollow_Register();
        (void)registered;
    }
    tAutoDrv& ad(int i) { return *p(i).AutoDrv; }
};

/* ---------------- boundary points and edges ---------------- */

TEST_F(AutoDrvRun, BoundaryPointsByLengthAndAStandingObjectKeepsThem)
{
    struct {
        double len;
        int n;
    } cases[] = {{6.0, 6}, {5.99, 4}};
    for (auto c : cases) {
        tTrafficBoundInfo* b = Traffic_BoundInfoNew(ObjId_Offset[3], Env.Road, 0, c.len, 2, 1.5, 4, "B");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->nPnts, c.n) << c.len;
        const double t[3] = {10, -1.75, 0};
        ASSERT_EQ(Traffic_BoundInfoUpdate(b, t, I3, I3, 0), 0);
        EXPECT_EQ(b->Init, 1);
        EXPECT_EQ(b->Pnt[0].RoadFound, 1);
        EXPECT_DOUBLE_EQ(b->Pnt[0].P[1], -2.75);   /* rear right */
        EXPECT_DOUBLE_EQ(b->Pnt[2].P[0], 10 + c.len);   /* front left */
        EXPECT_DOUBLE_EQ(b->Pnt[2].P[1], -0.75);
        if (c.n == 6) {
            EXPECT_DOUBLE_EQ(b->Pnt[4].P[0], 13);
        }
        /* standing (below 0.1 m/s): the points stay; moving, they follow */
        const double t2[3] = {20, -1.75, 0};
        ASSERT_EQ(Traffic_BoundInfoUpdate(b, t2, I3, I3, 0.09), 0);
        EXPECT_DOUBLE_EQ(b->Pnt[0].P[0], 10);
        EXPECT_EQ(b->Pnt[0].Valid, 1);
        ASSERT_EQ(Traffic_BoundInfoUpdate(b, t2, I3, I3, 0.1), 0);
        EXPECT_DOUBLE_EQ(b->Pnt[0].P[0], 20);
        for (int k = 0; k < c.n; k++)   /* moved: road data wait for the next evaluation */
            EXPECT_EQ(b->Pnt[k].Valid, 0) << c.len << " point " << k;
        if (c.n == 6) {
            EXPECT_DOUBLE_EQ(b->Pnt[4].P[0], 23);
        }
        Traffic_BoundInfoDelete(b);
    }
}

tTrafficObjEnvelope box4()
{
    tTrafficObjEnvelope e{};
    e.nPnts = 4;
    const double P[4][2] = {{0, -1}, {0, 1}, {4, 1}, {4, -1}};
    for (int k = 0; k < 4; k++) {
        e.Pnt[k].x = P[k][0];
        e.Pnt[k].y = P[k][1];
    }
    e.Length = 4;
    e.Width = 2;
    e.ex[0] = 1;
    e.ey[1] = 1;
    return e;
}

TEST(TrafficEdgeDetect, ObserverOnASidePlaneAndTheRefinement)
{
    const tTrafficObjEnvelope e = box4();
    tTrafficEdgeDetectOpt off{0, 0.05 * 0.05, std::tan(20 * M_PI / 180), std::tan(70 * M_PI / 180)};
    tTrafficEdgeDetectOpt on = off;
    on.Active = 1;
    struct {
        double x, y;
        const tTrafficEdgeDetectOpt* opt;
        int n[4];
    } cases[] = {
        {-10, 0, &off, {1, 1, 0, 0}},    /* behind: the rear side */
        {0, 0, &off, {1, 1, 0, 0}},      /* on the rear side's plane: that side counts */
        {2, -5, &off, {1, 0, 0, 1}},     /* right side only */
        {-10, -10, &off, {2, 1, 0, 1}},  /* rear and right: faces only without the options */
        {-10, -10, &on, {2, 1, 0, 1}},   /* 45 deg off the corner: both sides stay */
        {-10, -1.5, &on, {2, 1, 0, 0}},  /* nearly behind: the right side's far corner drops */
        {-0.5, -10, &on, {2, 0, 0, 1}},  /* nearly beside: the rear side's far corner drops */
        {-100, -100, &on, {0, 1, 0, 1}}, /* far off the corner for the box's size: the corner drops */
        /* the other three corners, each nearly along one side and then the other */
        {-10, 1.5, &on, {1, 2, 0, 0}},   /* rear left */
        {-0.5, 11, &on, {0, 2, 1, 0}},
        {14, 2.5, &on, {0, 0, 2, 1}},    /* front left */
        {4.5, 11, &on, {0, 1, 2, 0}},
        {14, -1.5, &on, {0, 0, 1, 2}},   /* front right */
        {4.5, -11, &on, {1, 0, 0, 2}},
    };
    for (auto& c : cases) {
        const double v[3] = {c.x, c.y, 0};
        tTrafficEdgeVis vis{};
        ASSERT_EQ(Traffic_EdgeDetect(c.opt, v, &e, &vis), 0);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(vis.n[k], c.n[k]) << c.x << " " << c.y << " corner " << k << " active " << c.opt->Active;
    }
    /* six points: the side middles take the rear-left and front-right counts */
    tTrafficObjEnvelope e6 = box4();
    e6.nPnts = 6;
    const double v[3] = {2, 5, 0};
    tTrafficEdgeVis vis{};
    Traffic_EdgeDetect(&on, v, &e6, &vis);
    EXPECT_EQ(vis.n[4], vis.n[1]);
    EXPECT_EQ(vis.n[5], vis.n[3]);
    EXPECT_EQ(vis.n[4], 1);
}

TEST_F(AutoDrvRun, EdgeOptionsFromTheKeysAndTheEnvelopesOfEgoTrailerAndObjects)
{
    set("Traffic.EdgeDetectOpt.Active", "0");
    car(0, 50, 0, {{"t 10", "v 0"}});
    obj(0, "DetectMask", "1 1");
    car(1, 10, 0, {{"t 100", "auto 0"}});   /* an autonomous object makes the boundary points */
    autoKeys(1);
    InfoSetString(SimCore.SimParam, "Traffic.BoundPntOnPath.nPathMax", "1");
    start(2);
    ASSERT_NE(traffic.EdgeDetectOpt, nullptr);
    EXPECT_EQ(traffic.EdgeDetectOpt->Active, 0);
    EXPECT_NEAR(traffic.EdgeDetectOpt->TanAspect, std::tan(20 * M_PI / 180), 1e-12);
    ASSERT_NE(p(0).BoundInfo, nullptr);

    tTrafficObjEnvelope env{};
    env.ObjId = o(0).ObjId;
    ASSERT_EQ(Traffic_GetObjEnvelope(&env), 0);
    EXPECT_EQ(env.nPnts, 4);
    EXPECT_DOUBLE_EQ(env.Length, o(0).Length);
    EXPECT_DOUBLE_EQ(env.CoM2Front + env.Rear2CoM, o(0).Length);
    /* the ego vehicle and a trailer answer from their own records */
    Traffic_BoundInfoDelete(traffic.Ego[0].BoundInfo);   /* the start made one from the vehicle data */
    Traffic_BoundInfoDelete(traffic.Ego[1].BoundInfo);
    traffic.Ego[0].BoundInfo = Traffic_BoundInfoNew(ObjId_Offset[1], Env.Road, -1, 4.5, 1.8, 1.4, 5, "Ego");
    traffic.Ego[1].BoundInfo = Traffic_BoundInfoNew(ObjId_Offset[2], Env.Road, 0, 7, 2.2, 2, 8, "Trailer");
    const double t[3] = {0, -1.75, 0};
    Traffic_BoundInfoUpdate(traffic.Ego[0].BoundInfo, t, I3, I3, 0);
    struct {
        int id;
        int n;
        double len, x0;
    } cases[] = {{ObjId_Offset[1], 4, 4.5, -1}, {ObjId_Offset[2], 6, 7, 0}};
    for (auto& c : cases) {
        tTrafficObjEnvelope e{};
        e.ObjId = c.id;
        ASSERT_EQ(Traffic_GetObjEnvelope(&e), 0) << c.id;
        EXPECT_EQ(e.nPnts, c.n);
        EXPECT_DOUBLE_EQ(e.Length, c.len);
        EXPECT_DOUBLE_EQ(e.Pnt[0].x, c.x0);
    }
    /* refused: NULL, a negative id, a road object id, an object without boundary points */
    EXPECT_EQ(Traffic_GetObjEnvelope(nullptr), -1);
    for (int id : {-1, 3, ObjId_Offset[3] + 2}) {
        tTrafficObjEnvelope e{};
        e.ObjId = id;
        EXPECT_EQ(Traffic_GetObjEnvelope(&e), -1) << id;
    }

    /* a cache of one entry: the second path is answered, not stored */
    tTrafficEnvelopePath q{};
    q.ObjId = o(0).ObjId;
    q.PntIdx = 0;
    q.PathObjId = 22;   /* the right lane's path */
    q.AltPathObjId = -1;
    q.MaxDist = 1;
    ASSERT_EQ(Traffic_GetObjEnvelopePath(&q), 0);
    EXPECT_EQ(q.ObjType, 1002);
    EXPECT_EQ(p(0).BoundInfo->OnPath[0].n, 1);
    const double sRight = q.s;
    q.PathObjId = 14;   /* the left lane's */
    ASSERT_EQ(Traffic_GetObjEnvelopePath(&q), 0);
    EXPECT_EQ(q.OutPathObjId, 14);
    EXPECT_EQ(p(0).BoundInfo->OnPath[0].n, 1);
    q.PathObjId = 22;
    ASSERT_EQ(Traffic_GetObjEnvelopePath(&q), 0);
    EXPECT_DOUBLE_EQ(q.s, sRight);
    const int badCases[][3] = {{6, 22, 1}, {0, 22, 0}, {0, -1, 1}};   /* point, path, distance */
    for (auto& c : badCases) {
        tTrafficEnvelopePath bad{};
        bad.ObjId = o(0).ObjId;
        bad.PntIdx = c[0];
        bad.PathObjId = c[1];
        bad.AltPathObjId = -1;
        bad.MaxDist = c[2];
        EXPECT_EQ(Traffic_GetObjEnvelopePath(&bad), -1) << c[0];
    }
}

/* ---------------- the detection record ---------------- */

TEST(TrfDetect, ANewRecordReplacesTheOldAndDeleteTwiceIsHarmless)
{
    ASSERT_EQ(TrfDetect_New(4), 0);
    ASSERT_EQ(TrfDetect_New(7), 0);   /* the first is freed: ASan sees no leak */
    ASSERT_NE(TrfDetect, nullptr);
    EXPECT_EQ(TrfDetect->Capacity, 7);
    EXPECT_EQ(TrfDetect->nCand, 0);
    TrfDetect_Delete();
    EXPECT_EQ(TrfDetect, nullptr);
    TrfDetect_Delete();
    EXPECT_EQ(TrfDetect, nullptr);
}

/* ---------------- the driver ---------------- */

TEST_F(AutoDrvRun, TheFollowerClosesOnASlowCarAndKeepsTheGenericGap)
{
    car(0, 80, 10, {{"t 100", "v 10"}});
    car(1, 20, 15, {{"t 100", "auto 20"}});
    autoKeys(1);
    start(2);
    ASSERT_NE(p(1).AutoDrv, nullptr);
    EXPECT_DOUBLE_EQ(ad(1).DesrSpd, 0);
    run(100);
    EXPECT_DOUBLE_EQ(ad(1).DesrSpd, 20);   /* from the manoeuvre at its start */
    double minGap = 1e9;
    for (int k = 0; k < 12; k++) {
        run(1000);
        minGap = std::min(minGap, o(0).sRoad - o(1).sRoad - 4.1);
        EXPECT_EQ(ad(1).TrgId, 0);
    }
    EXPECT_NEAR(o(0).sRoad - o(1).sRoad - 4.1, 20, 2);
    EXPECT_NEAR(o(1).LongVel, 10, 0.5);
    EXPECT_GT(minGap, 15);   /* no overlap on the way */
    EXPECT_EQ(ad(1).CollisionWithId, -1);
    EXPECT_GT(ad(1).EH_nP, 5);
}

/* What an autonomous object's update reads beside its records (its path's and its corners' road
 * handles, its horizon and the horizon's handle) lies in the region of a run of many objects and
 * drives it as the heap's blocks of a run of two do; so do the next run's blocks and blocks that
 * found no room in the region and came from the heap (a manoeuvre list that fills it). */
TEST_F(AutoDrvRun, AnAutonomousObjectsBlocksLieInTheRunsRegion)
{
    car(0, 80, 10, {{"t 100", "v 10"}});
    car(1, 20, 15, {{"t 100", "auto 20"}});
    autoKeys(1);
    constexpr int nMany = 128;
    for (int i = 2; i < nMany; i++) {   /* parked behind the follower */
        obj(i, "Name", "P" + std::to_string(i));
        obj(i, "Route", "0 1");
        obj(i, "Init.Road", "5 0");
    }
    const auto drive = [&](int n, bool inRegion) {
        start(n);
        const tTrafficObjPriv& q = traffic.ObjsPriv[1];
        EXPECT_EQ(Traffic_BlockOwns(traffic.ObjsPriv[0].PathSel.Handle), n >= nMany);
        EXPECT_EQ(Traffic_BlockOwns(q.PathSel.Handle), n >= nMany);   /* made before the manoeuvres */
        if (q.AutoDrv == nullptr || q.BoundInfo == nullptr || q.AutoDrv->Horizon == nullptr) {
            ADD_FAILURE() << "no autonomous driver";
            return std::vector<double>{};
        }
        EXPECT_EQ(Traffic_BlockOwns(q.AutoDrv->Horizon), inRegion);
        EXPECT_EQ(Traffic_BlockOwns(q.AutoDrv->Horizon->Eval), inRegion);
        for (int k = 0; k < q.BoundInfo->nPnts; k++)
            EXPECT_EQ(Traffic_BlockOwns(q.BoundInfo->Pnt[k].Handle), inRegion) << k;
        std::vector<double> seen;
        for (int k = 0; k < 40; k++) {
            for (int c = 0; c < 100; c++)
                EXPECT_EQ(Traffic_Calc(0.001), 0);
            const tTrafficObj& f = traffic.Objs[1];
            seen.insert(seen.end(), {f.sRoad, f.tRoad, f.LongVel, double(q.AutoDrv->TrgId), q.AutoDrv->dDist});
        }
        return seen;
    };
    const std::vector<double> first = drive(2, false);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(traffic.Blocks, nullptr);
    EXPECT_EQ(first[first.size() - 2], 0);   /* it follows the car ahead */
    EXPECT_EQ(drive(nMany, true), first);
    EXPECT_EQ(drive(nMany, true), first);
    EXPECT_FALSE(Traffic_BlockOwns(first.data()));

    /* manoeuvres after the first that are never reached, as many as leave no room for a handle
     * after the list */
    const auto* list = reinterpret_cast<const char*>(traffic.ObjsPriv[1].Motion->Man);
    ASSERT_TRUE(Traffic_BlockOwns(list));
    const size_t room = traffic.BlocksBytes - static_cast<size_t>(list - traffic.Blocks);
    const int nMan = static_cast<int>((room - 64) / sizeof(tTrafficMan));
    obj(1, "Man.N", std::to_string(nMan));
    for (int j = 1; j < nMan; j++) {
        obj(1, "Man." + std::to_string(j) + ".Limit", "t 1");
        obj(1, "Man." + std::to_string(j) + ".LongDyn", "v 5");
    }
    EXPECT_EQ(drive(nMany, false), first);
}

TEST_F(AutoDrvRun, UnderSampledLogicRampsLinearlyBetweenEvaluations)
{
    car(0, 20, 15, {{"t 100", "auto 20"}});
    autoKeys(0, 0.5, 10);
    start(1);
    EXPECT_NEAR(ad(0).UpdInterval, 0.1, 1e-12);
    run(50);
    int evals = 0;
    double lastT = -1, endOfRamp = NAN;
    std::vector<std::pair<double, double>> ramp;   /* (time since the evaluation, LVD input) */
    auto checkRamp = [&] {
        for (size_t k = 2; k < ramp.size(); k++) {
            const double s0 = (ramp[1].second - ramp[0].second) / (ramp[1].first - ramp[0].first);
            const double sk = (ramp[k].second - ramp[0].second) / (ramp[k].first - ramp[0].first);
            EXPECT_NEAR(sk, s0, 1e-9) << k;
        }
    };
    for (int k = 0; k < 400; k++) {
        run(1);
        const double t = ad(0).tSinceUpd;
        if (t == lastT)
            continue;   /* the object did not step in this cycle */
        if (t == 0) {
            evals++;
            checkRamp();
            /* the new ramp starts where the last one was heading */
            if (!std::isnan(endOfRamp)) {
                EXPECT_NEAR(ad(0).AxCmd, endOfRamp, 1e-9);
            }
            ramp.clear();
        }
        ramp.emplace_back(t, ad(0).AxCmd);
        endOfRamp = ad(0).AxStart + ad(0).UpdInterval * ad(0).AxSlope;
        lastT = t;
    }
    EXPECT_EQ(evals, 4);   /* every 100 ms; the 1e-6 s tolerance takes the rounding */
}

TEST_F(AutoDrvRun, StandingTheCurveSpeedIsOffAndTheTopSpeedKeyMustBePositive)
{
    car(0, 20, 0, {{"t 100", "auto 0"}});
    autoKeys(0);
    start(1);
    run(5);
    EXPECT_DOUBLE_EQ(ad(0).CPV.vTrg_raw, 120);
    EXPECT_DOUBLE_EQ(ad(0).CPV.AxTgt, 0);

    /* a top speed of 0 would make the air and resistance terms infinite */
    Traffic_Delete();
    obj(0, "LVD.vMax", "0");
    Log_Reset();
    set("Traffic.N", "1");
    EXPECT_EQ(Traffic_New(tr, Env.Road), -1);
    EXPECT_NE(std::string(Log_MemoryText()).find("LVD.vMax' must be above 0"), std::string::npos) << Log_MemoryText();

    /* a required key missing fails the start too */
    obj(0, "LVD.vMax", "180");
    InfoRemoveKey(tr, "Traffic.0.AutoDrv.Cautious");
    EXPECT_EQ(Traffic_New(tr, Env.Road), -1);
}

TEST_F(AutoDrvRun, AFailedHorizonUpdateGivesTheComfortableDecelerationAlone)
{
    car(0, 20, 10, {{"t 100", "auto 20"}});
    autoKeys(0);
    start(1);
    run(50);
    const double ax = ad(0).AxTgt, lvd = ad(0).LVD.a;
    EHorizon_SetRoute(ad(0).Horizon, 0, 9999);   /* no such route */
    EXPECT_DOUBLE_EQ(AutoDrv_Calc(&o(0), &p(0), 0.001), ad(0).DecComf);
    EXPECT_DOUBLE_EQ(ad(0).AxTgt, ax);   /* no LVD step this cycle */
    EXPECT_DOUBLE_EQ(ad(0).LVD.a, lvd);
}

TEST_F(AutoDrvRun, AnAutoObjectAgainstItsPathIsHidden)
{
    car(0, 60, 10, {{"t 100", "auto 20"}});
    obj(0, "Init.Orientation", "0 0 180");
    autoKeys(0);
    start(1);
    run(2);
    EXPECT_EQ(o(0).State, TrfState_Hidden);
    EXPECT_NE(std::string(Log_MemoryText()).find("Traffic object 0: Manoever 0 does not support driving against path direction"),
              std::string::npos)
        << Log_MemoryText();
}

TEST(AutoDrvSteps, TrafficLightsByStateSpeedAndDistance)
{
    tTrfLightState ls{};
    ls.CtrlObjId = 77;
    const tTrfLight keep = TrfLight;
    TrfLight.nLights = 1;
    TrfLight.Lights = &ls;
    struct {
        unsigned state;
        double v, dl;   /* speed, distance of the stop from the front */
        double want;
    } cases[] = {
        {2, 0, 30, -1},      /* standing: state 2 ignored */
        {2, 10, 19, -1},     /* under 2 s away */
        {2, 10, 21, 21},     /* 2.1 s away */
        {3, 10, -1.5, -1},   /* more than 1 m behind the front */
        {3, 0, -0.5, 0.01},  /* 0.5 m behind, standing: 0.01 */
        {3, 10, -0.5, -1},   /* 0.5 m behind at 10 m/s: cannot stop, goes on */
        {3, 10, 8.4, 8.4},   /* red, 8.33 m to stop at 6 m/s2: stops */
        {3, 10, 5, -1},      /* too close to stop: goes on */
        {4, 0, -5, 0.01},    /* states 4 and above always */
        {1, 10, 30, -1},     /* below 2 never */
    };
    for (auto& c : cases) {
        ls.State = c.state;
        tAutoDrv d{};
        d.DistPreview = 150;
        d.DecMax = -6;
        tEHorizonReq q{};
        q.nLights = 1;
        q.Lights[0] = {0, c.dl + 2.5};
        AutoDrv_TrafficLight(&d, &q, c.v, 2.5);
        EXPECT_NEAR(d.Follow.dDist2TL, c.want, 1e-12) << c.state << " " << c.v << " " << c.dl;
        EXPECT_EQ(d.Follow.TLId, c.want > 0 ? 77 : -1);
    }
    TrfLight = keep;
}

/* An object that began to stop for a yellow keeps stopping although its braking brings it under
 * 2 s from the line; a red that follows keeps it stopped; green lets it go. The object brakes
 * with the deceleration that stops it 0.5 m before the line and otherwise holds 10 m/s. */
TEST(AutoDrvSteps, AnObjectThatBeganToStopForAYellowStopsBeforeTheLine)
{
    tTrfLightState ls{};
    ls.CtrlObjId = 77;
    const tTrfLight keep = TrfLight;
    TrfLight.nLights = 1;
    TrfLight.Lights = &ls;
    tAutoDrv d{};
    d.DistPreview = 150;
    d.DecMax = -6;
    double x = 0, v = 10, t = 0;
    const double line = 40, dt = 0.01;
    bool counted = false, countedLate = false;
    ls.State = 1;
    while (t < 12) {
        ls.State = t < 1.5 ? 1 : t < 4.5 ? 2 : t < 10 ? 3 : 1;
        tEHorizonReq q{};
        q.nLights = 1;
        q.Lights[0] = {0, line - x + 2.5};
        AutoDrv_TrafficLight(&d, &q, v, 2.5);
        double a = 0;
        if (d.Follow.dDist2TL > 0) {
            counted = true;
            countedLate |= ls.State == 2 && d.Follow.dDist2TL / std::max(v, 1e-9) < 2;
            a = -std::min(6.0, v * v / (2 * std::max(0.01, d.Follow.dDist2TL - 0.5)));
        } else if (v < 10) {
            a = 2;
        }
        v = std::max(0.0, v + a * dt);
        x += v * dt;
        t += dt;
        if (ls.State == 3) {
            EXPECT_LE(x, line) << t;
        }
    }
    EXPECT_TRUE(counted);
    EXPECT_TRUE(countedLate);   /* the yellow counted on under 2 s */
    EXPECT_GT(x, line);         /* and green let it go */
    TrfLight = keep;
}

TEST(AutoDrvSteps, SpeedLimitsAndObjectClassLimits)
{
    tAutoDrv d{};
    tEHorizonReq q{};
    q.nSpeed = 3;
    q.SpeedReg[0] = {20, -30 + 2};
    q.SpeedReg[1] = {13.9, -5 + 2};
    q.SpeedReg[2] = {8, 40 + 2};
    AutoDrv_SpeedLimits(&d, &q, 2);
    EXPECT_EQ(d.Follow.nSpeedLim, 2);
    EXPECT_DOUBLE_EQ(d.VelSign_vTrg, 13.9);
    EXPECT_DOUBLE_EQ(d.Follow.SpeedLim[1].ds, 40);
    /* a current limit of no speed, or none, leaves no sign speed from the evaluation before */
    for (int n : {1, 0}) {
        q.nSpeed = n;
        q.SpeedReg[0] = {0, 10};
        AutoDrv_SpeedLimits(&d, &q, 2);
        EXPECT_EQ(d.Follow.nSpeedLim, n);
        EXPECT_EQ(d.VelSign_vTrg, -1) << n;
        d.VelSign_vTrg = 13.9;
    }

    struct {
        int country, cls, type;
        double m, want;
    } cases[] = {
        {RU_Country_DEU, TrfClass_Van, 2, 3600, 100 / 3.6},
        {RU_Country_DEU, TrfClass_Van, 2, 3400, 130 / 3.6},
        {RU_Country_USA, TrfClass_Truck, 2, 4000, 0},
        {RU_Country_USA, TrfClass_Truck, 1, 5000, 24.583333333333336},
        {RU_Country_GBR, TrfClass_Bus, 1, 9000, 22.22222222222222},
        {RU_Country_JPN, TrfClass_Truck, 2, 20000, 0},
        {RU_Country_DEU, TrfClass_Car, 2, 1000, 0},
        {RU_Country_FRA, TrfClass_Car, 1, 1000, 0},
        {RU_Country_DEU, TrfClass_Truck, 0, 9000, 0},   /* no country road or motorway */
    };
    for (auto& c : cases)
        EXPECT_NEAR(AutoDrv_ClassLimit(c.country, c.cls, c.type, c.m), c.want, 1e-12)
            << c.country << " " << c.cls << " " << c.m;
}

TEST(AutoDrvSteps, LVDLimitsAndTheBrakeLamp)
{
    tAutoDrv d{};
    const double m = 1000, vMax = 50;
    d.LVD.mInv = 1 / m;
    d.LVD.W = m * 9.806;
    d.LVD.Pmax = 80000;
    d.LVD.fx = 1;
    d.LVD.cAir = d.LVD.Pmax / (vMax * vMax * vMax);
    d.LVD.c0 = 0.4 * m;
    d.LVD.c2 = d.LVD.cAir - d.LVD.c0 / (vMax * vMax);
    /* at rest the power limit is Pmax/0.1, far above grip: the friction bound rules */
    AutoDrv_LVDLimits(&d, 0, 0, 0.5, 0, 0);
    EXPECT_NEAR(d.LVD.AxMax, 0.5 * 9.806, 1e-9);
    d.LVD.fx = 100;   /* grip out of the way: power over 0.1 m/s */
    AutoDrv_LVDLimits(&d, 0, 0, 1, 0, 0);
    EXPECT_NEAR(d.LVD.AxMax, 80000 / 0.1 / m, 1e-6);
    for (double ay : {0.0, 2.0, 4.9, 9.0, -20.0}) {
        AutoDrv_LVDLimits(&d, 5, 0, 0.5, ay, 1);
        const double amu = 9.806 * 0.5, ayc = std::fabs(ay) <= amu ? ay : amu;
        EXPECT_LE(d.LVD.AxMax, std::sqrt(amu * amu - ayc * ayc) + 1e-12) << ay;
    }
    /* resistance at the top speed equals Pmax / vMax */
    AutoDrv_LVDLimits(&d, vMax, 0, 1, 0, 0);
    EXPECT_NEAR(-d.LVD.AxDrag * m, 80000 / vMax, 1e-6);

    d.LVD.AxDrag = -0.3;
    d.AxTgt = -0.1;
    EXPECT_EQ(AutoDrv_BrakeLamp(&d, 1), 1);
    EXPECT_EQ(AutoDrv_BrakeLamp(&d, 2), 0);
    d.AxTgt = -0.31;
    EXPECT_EQ(AutoDrv_BrakeLamp(&d, 2), 1);
}

/* ---------------- targets ---------------- */

TEST_F(AutoDrvRun, TheCorridorWidensWithCautiousness)
{
    struct {
        double cautious, t;
        int target;
    } cases[] = {{0, 0.6 + 0.85, -1}, {1, 0.6 + 0.85, 0}, {0, 0.4 + 0.85, 0}, {1, 1.1 + 0.85, -1}};
    for (auto& c : cases) {
        Traffic_Delete();
        car(0, 35, 0, {{"t 100", "v 0"}});
        obj(0, "Init.Road", "35 " + std::to_string(c.t));
        obj(0, "DetectMask", "1 1");
        car(1, 20, 5, {{"t 100", "auto 5"}});
        autoKeys(1, c.cautious);
        start(2);
        run(20);
        EXPECT_EQ(ad(1).TrgId, c.target) << c.cautious << " " << c.t;
    }
}

TEST_F(AutoDrvRun, ACornerLiesWhereItsLinkPositionPutsItAndNotBeyondTheHorizon)
{
    /* where the horizon ends for a driver at 20 m and 5 m/s without a target */
    car(0, 190, 0, {{"t 100", "v 0"}});
    car(1, 20, 5, {{"t 100", "auto 5"}});
    autoKeys(1);
    start(2);
    run(20);
    const tEHorizonReq& q = TrfDetect->Req;
    ASSERT_GT(q.nPoints, 2);
    const double end = q.S + EHorizon_Ds(&q, q.nPoints - 1);   /* road s of the last preview point */
    const double rear = p(0).Fr12CoM;
    /* a standing car whose rear lies 3 m before that point is a target at the distance of its
     * rear corners' link position from the own front; 1 m past it, it is none */
    for (const double past : {-3.0, 1.0}) {
        Traffic_Delete();
        car(0, end + past + rear, 0, {{"t 100", "v 0"}});
        obj(0, "DetectMask", "1 1");
        car(1, 20, 5, {{"t 100", "auto 5"}});
        autoKeys(1);
        start(2);
        run(20);
        if (past > 0) {
            ASSERT_NEAR(TrfDetect->Req.S + EHorizon_Ds(&TrfDetect->Req, TrfDetect->Req.nPoints - 1), end, 1e-9);
            EXPECT_EQ(ad(1).TrgId, -1);
        } else {
            ASSERT_EQ(ad(1).TrgId, 0);
            EXPECT_NEAR(ad(1).dDist, (o(0).sRoad - p(0).Fr12CoM) - ad(1).sFront, 1e-9);   /* at its evaluation */
        }
    }
}

/* A corner on a junction is placed by its mapping onto the path the horizon takes there: the
 * demo road has no junction, so the test makes the standing car's corners junction corners of a
 * junction whose first preview point is point 0 (the horizon's path there, the route's lane,
 * runs along the link from its start) and gives them the drivers' caches a road with junctions
 * has. Mapped onto the lane, the car is the target at its link position's distance. */
TEST_F(AutoDrvRun, ACornerOnAJunctionIsMappedOnceAndAFullCacheSkipsIt)
{
    car(0, 35, 0, {{"t 100", "v 0"}});
    obj(0, "DetectMask", "1 1");
    car(1, 20, 5, {{"t 100", "auto 5"}});
    autoKeys(1);
    start(2);
    run(20);
    ASSERT_EQ(ad(1).TrgId, 0);
    const double near = ad(1).dDist;
    tTrafficBoundInfo& b = *p(0).BoundInfo;
    ASSERT_EQ(b.OnPath[0].Drv, nullptr);   /* a road without junctions has none */
    {
        /* one with a junction has them, a point each */
        roadtest::RoadPtr road(RoadNew());
        const tRoadJunctionParam jp = roadtest::juncParam(0, 0, 0);
        ASSERT_GE(RoadAddJunction(road.get(), &jp), 0);
        tTrafficBoundInfo* j = Traffic_BoundInfoNew(1, road.get(), 0, 4, 1.8, 1.5, 5, "J");
        ASSERT_NE(j, nullptr);
        for (int k = 0; k < j->nPnts; k++)
            EXPECT_NE(j->OnPath[k].Drv, nullptr);
        Traffic_BoundInfoDelete(j);
    }
    tTrfDetect& r = *TrfDetect;
    const tEHorizonReq& q = r.Req;
    ASSERT_GT(q.nPoints, 2);
    ASSERT_LT(r.nJuncs, TRFDETECT_MAX_IDS);
    const int junc = 999999, path = q.Pts->PathId[0];
    ASSERT_GE(path, 0);
    r.JuncIds[r.nJuncs] = junc;
    r.JuncFirstPoint[r.nJuncs] = 0;
    r.nJuncs++;
    for (int k = 0; k < b.nPnts; k++) {
        b.OnPath[k].Drv = static_cast<tTrafficBoundDrvPath*>(std::calloc(TRAFFIC_MAX_DRVPATHS, sizeof(tTrafficBoundDrvPath)));
        ASSERT_EQ(b.Pnt[k].Valid, 1);   /* a standing object keeps its road data */
        b.Pnt[k].Road.OnJunction = 1;
        b.Pnt[k].Road.JuncObjId = junc;
    }
    ASSERT_DOUBLE_EQ(AutoDrv_TargetsAhead(&o(1), &p(1), &ad(1)), 11);
    ASSERT_EQ(ad(1).TrgId, 0);
    EXPECT_NEAR(ad(1).dDist, near, 1e-6);
    int mapped = 0;
    for (int k = 0; k < b.nPnts; k++)
        if (b.OnPath[k].nDrv == 1 && b.OnPath[k].Drv[0].PathObjId == path)
            mapped++;
    EXPECT_GE(mapped, 2);   /* the visible ones, each once */
    /* again in the same cycle: from the caches (a mark in them moves the target) */
    for (int k = 0; k < b.nPnts; k++)
        b.OnPath[k].Drv[0].s += 10;
    AutoDrv_TargetsAhead(&o(1), &p(1), &ad(1));
    EXPECT_NEAR(ad(1).dDist, near + 10, 1e-6);
    for (int k = 0; k < b.nPnts; k++)
        EXPECT_LE(b.OnPath[k].nDrv, 1);
    /* full caches of other paths: the corners are skipped, no target */
    for (int k = 0; k < b.nPnts; k++) {
        for (int i = 0; i < TRAFFIC_MAX_DRVPATHS; i++)
            b.OnPath[k].Drv[i] = {-2 - i, 0, 0};
        b.OnPath[k].nDrv = TRAFFIC_MAX_DRVPATHS;
    }
    AutoDrv_TargetsAhead(&o(1), &p(1), &ad(1));
    EXPECT_EQ(ad(1).TrgId, -1);
    /* new road data (a moved point): the visible corners lie on their link again, where their
     * full caches are not read (a point's are emptied when an evaluation puts it on a junction,
     * before they are read) */
    for (int k = 0; k < b.nPnts; k++)
        b.Pnt[k].Valid = 0;
    AutoDrv_TargetsAhead(&o(1), &p(1), &ad(1));
    EXPECT_EQ(ad(1).TrgId, 0);
    EXPECT_DOUBLE_EQ(ad(1).dDist, near);
    int evaluated = 0;
    for (int k = 0; k < b.nPnts; k++)
        if (b.Pnt[k].Valid) {
            evaluated++;
            EXPECT_EQ(b.Pnt[k].Road.OnJunction, 0);
        }
    EXPECT_GE(evaluated, 2);
}

TEST_F(AutoDrvRun, AQueueBeforeALightShortensTheStop)
{
    for (int k = 0; k < 3; k++) {
        car(k, 30 + 7 * k, 0, {{"t 100", "v 0"}});
        obj(k, "Basics.Dimension", "4.5 1.7 1.2");
        obj(k, "DetectMask", "1 1");
    }
    car(3, 20, 10, {{"t 100", "auto 10"}});   /* at 10 m/s the driver looks 47.8 m ahead */
    autoKeys(3);
    start(4);
    run(20);
    ASSERT_EQ(ad(3).TrgId, 0);
    ad(3).Follow.dDist2TL = 40;
    ASSERT_DOUBLE_EQ(AutoDrv_TargetsAhead(&o(3), &p(3), &ad(3)), 11);
    EXPECT_NEAR(ad(3).Follow.dDist2TL, 40 - 3 * 4.5, 1e-9);
    EXPECT_EQ(ad(3).Follow.nTargets, 2);
    EXPECT_EQ(ad(3).Follow.Targets[1].ObjId, o(1).ObjId);
}

TEST_F(AutoDrvRun, OverlappingObjectsAndTheCollisionRule)
{
    /* two autonomous cars of 4.1 m overlapping by 1 m: the rear one brakes, the front ignores */
    car(0, 50, 5, {{"t 100", "auto 5"}});
    car(1, 53.1, 5, {{"t 100", "auto 5"}});
    autoKeys(0);
    autoKeys(1);
    start(2);
    /* the marks last for the cycle that sets them (the traffic step clears them first) */
    int marked = 0;
    for (int k = 0; k < 20 && !marked; k++) {
        run(1);
        marked = ad(0).CollisionWithId == 1 && ad(1).CollisionWithId == 0;
    }
    EXPECT_TRUE(marked);
    EXPECT_DOUBLE_EQ(AutoDrv_TargetsAhead(&o(0), &p(0), &ad(0)), ad(0).DecComf);
    EXPECT_EQ(AutoDrv_CollisionRule(o(1).Length, &ad(1), p(1).BoundInfo), 2);
    /* longer than 6 m: the other is ignored */
    EXPECT_EQ(AutoDrv_CollisionRule(6.5, &ad(0), p(0).BoundInfo), 2);
    /* a partner without "auto" below 1 m/s is ignored, faster it is braked for */
    tTrafficMan& man = m(1).Man[m(1).ManIdx];
    man.LongDyn = TrfMan_Long_v;
    o(1).LongVel = 0.9;
    EXPECT_EQ(AutoDrv_CollisionRule(o(0).Length, &ad(0), p(0).BoundInfo), 2);
    o(1).LongVel = 1.1;
    EXPECT_EQ(AutoDrv_CollisionRule(o(0).Length, &ad(0), p(0).BoundInfo), 1);
    /* heading off by more than about 45.6 deg: a plain candidate */
    p(1).BoundInfo->ex[0] = 0.69;
    p(1).BoundInfo->ex[1] = std::sqrt(1 - 0.69 * 0.69);
    EXPECT_EQ(AutoDrv_CollisionRule(o(0).Length, &ad(0), p(0).BoundInfo), 0);
    /* the ego vehicle is always braked for */
    ad(0).CollisionWithId = Traffic.nObjs;
    EXPECT_EQ(AutoDrv_CollisionRule(o(0).Length, &ad(0), p(0).BoundInfo), 1);
}

TEST(AutoDrvSteps, AStandingGapTargetGivesAFiniteMergeCap)
{
    int giveUp = -1;
    /* the gap target stands: the time to the gap stays finite */
    const double cap = AutoDrv_MergeGapCap(80, 30, 60, 2, 0, 5, -5, &giveUp);
    EXPECT_EQ(giveUp, 0);
    const double tau = (60 - 30 + 2) / 0.01;
    EXPECT_NEAR(cap, 1.2 * 2 * (80 - 1 - 5 * tau) / (tau * tau), 1e-12);   /* a mild brake, not NaN */
    /* near the zone and too fast to wait: the gap is given up */
    AutoDrv_MergeGapCap(2, 30, 60, 2, 0, 5, -5, &giveUp);
    EXPECT_EQ(giveUp, 1);
    const double cap2 = AutoDrv_MergeGapCap(20, 30, 40, 2, 10, 15, -5, &giveUp);
    EXPECT_TRUE(std::isfinite(cap2));
}

/* ---------------- merging ---------------- */

/* A straight 600 m link with two lanes on the right; the outer one is left at 250 m by a user
 * path that joins the inner one by 310 m, as where a lane ends. Objects drive on the user path
 * or on the inner lane's path (dynamic paths). */
class MergeRun : public AutoDrvRun {
protected:
    roadtest::RoadPtr own{RoadNew()};
    tRoad* demo = nullptr;
    int demoRoute = -1;
    int user = -1, inner = -1, user2 = -1, other = -1;
    void SetUp() override
    {
        AutoDrvRun::SetUp();
        tRoad* r = own.get();
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, 600)};
        const roadeval::BuiltLink link = roadeval::addLink(r, spec);
        ASSERT_GE(link.ObjId, 0);
        const tRoadLaneParam lp = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
        ASSERT_GE(RoadAddLane(r, link.LaneSectionId, 1, &lp, -1), 0);
        ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        const tRoadUserPathParam prm = {1, -1, -1, 1, 0};
        user = RoadAddUserPathWithId(r, link.ObjId, &prm, -1);
        for (auto [ns, nt] : {std::pair{0.0, -5.25}, {250.0, -5.25}, {310.0, -1.75}, {600.0, -1.75}}) {
            const tRoadPathNodeParam n = {ns, nt, 0, 0, link.RefLineId};
            ASSERT_GE(RoadAddPathNode(r, user, &n, -1), 0);
        }
        /* a second such link 200 m aside, its lane ending earlier */
        roadeval::LinkSpec spec2 = spec;
        spec2.y0 = 200;
        const roadeval::BuiltLink link2 = roadeval::addLink(r, spec2);
        ASSERT_GE(link2.ObjId, 0);
        ASSERT_GE(RoadAddLane(r, link2.LaneSectionId, 1, &lp, -1), 0);
        ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        user2 = RoadAddUserPathWithId(r, link2.ObjId, &prm, -1);
        for (auto [ns, nt] : {std::pair{0.0, -5.25}, {150.0, -5.25}, {210.0, -1.75}, {600.0, -1.75}}) {
            const tRoadPathNodeParam n = {ns, nt, 0, 0, link2.RefLineId};
            ASSERT_GE(RoadAddPathNode(r, user2, &n, -1), 0);
        }
        ASSERT_EQ(RoadBuilderFinish(r), 0);
        inner = RoadGetLanePathObjId(r, link.LaneId[1]);
        other = RoadGetLanePathObjId(r, link.LaneId[0]);
        ASSERT_GE(inner, 0);
        ASSERT_GE(other, 0);
        demo = Env.Road;
        Env.Road = r;
        demoRoute = Env.Route.ObjId;
        Env.Route.ObjId = -1;   /* the ego's route lies on the demo road */
    }
    void TearDown() override
    {
        Traffic_Cleanup();
        Env.Road = demo;
        Env.Route.ObjId = demoRoute;
        AutoDrvRun::TearDown();
    }
    void onPath(int i, int path, double s, const std::string& man)
    {
        obj(i, "Name", "P" + std::to_string(i));
        obj(i, "ObjectClass", "Car");
        obj(i, "DynPath", std::to_string(path));
        obj(i, "Init.Road", std::to_string(s) + " 0");
        obj(i, "Init.v", "15");
        obj(i, "Man.N", "1");
        obj(i, "Man.0.Limit", "t 100");
        obj(i, "Man.0.LongDyn", man);
    }
    /* the boxes of two objects overlap (their boundary rectangles) */
    bool overlap(int a, int b)
    {
        const tTrafficBoundInfo* A = p(a).BoundInfo;
        const tTrafficBoundInfo* B = p(b).BoundInfo;
        if (!A || !B)
            return false;
        const auto in = [](const double* P, const tTrafficBoundInfo* R) {
            const double d[3] = {P[0] - R->Q[0], P[1] - R->Q[1], P[2] - R->Q[2]};
            const double x = d[0] * R->ex[0] + d[1] * R->ex[1] + d[2] * R->ex[2];
            const double y = d[0] * R->ey[0] + d[1] * R->ey[1] + d[2] * R->ey[2];
            return x > 0 && x < R->Length && std::fabs(y) < R->HalfWidth;
        };
        for (int k = 0; k < A->nPnts; k++)
            if (in(A->Pnt[k].P, B))
                return true;
        for (int k = 0; k < B->nPnts; k++)
            if (in(B->Pnt[k].P, A))
                return true;
        return false;
    }
};

TEST_F(MergeRun, AnObjectWhoseLaneEndsMergesIntoAGap)
{
    int n = 0;
    const struct {
        const char* what;
        bool standing;
    } cases[] = {{"a gap between two cars", false}, {"and a car standing beyond the point", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Traffic_Cleanup();
        ASSERT_EQ(Traffic_Init(), 0);
        onPath(0, user, 50, "auto 15");
        autoKeys(0);
        onPath(1, inner, 62, "v 15");
        onPath(2, inner, 25, "v 15");
        const int nObj = c.standing ? 4 : 3;
        if (c.standing) {
            onPath(3, inner, 330, "v 0");
            obj(3, "Init.v", "0");
        }
        start(nObj);
        int np = 0;
        const tLaneChangePoint* pts = Traffic_LaneChangePoints(traffic.LinkInfo[0].ObjId, 1, &np);
        ASSERT_EQ(np, 1);
        (void)pts;
        std::vector<int> states;
        trftest::LogLines log;
        for (int k = 0; k < 40000; k++) {
            ASSERT_EQ(Traffic_Calc(0.001), 0) << log.text();
            const int st = ad(0).PathOL.State;
            if (states.empty() || states.back() != st)
                states.push_back(st);
            ASSERT_TRUE(std::isfinite(ad(0).AxTgt)) << k;
            for (int j = 1; j < nObj; j++)
                ASSERT_FALSE(overlap(0, j)) << "with " << j << " at cycle " << k;
        }
        n++;
        std::string seq;
        for (int st : states)
            seq += std::to_string(st);
        /* it waits for the car behind it, slots in behind that one and, when the standing car
         * blocks the lane it joined, stops behind it */
        EXPECT_NE(seq.find("120"), std::string::npos) << seq;
        EXPECT_EQ(seq.find("3"), std::string::npos) << seq;
        EXPECT_GT(o(0).sRoad, 300);
        if (c.standing) {
            EXPECT_LT(o(0).LongVel, 0.05);
            EXPECT_LT(o(0).sRoad, o(3).sRoad);
        }
    }
    EXPECT_EQ(n, 2);
}

/* The walk kept for a dynamic path answers as a fresh walk, also after the path changes: the
 * ending lanes of the two links meet their neighbours at different places, so a walk kept from
 * the other link would show, and on one link the ending and the continuing lane differ in their
 * continuation flags; the link's other lane meets no point, and a kept walk of it must not hide
 * the points of the next path. */
TEST_F(MergeRun, AKeptWalkAnswersAsAFreshOneAfterThePathChanges)
{
    onPath(0, user, 50, "auto 15");   /* an autonomous object: the road's lane-change points */
    autoKeys(0);
    start(1);
    tDynPathWalk kept{};
    const int32_t paths[][1] = {{user}, {other}, {user2}, {inner}, {other}, {user}};
    int found = 0;
    for (const auto& ids : paths) {
        for (const int key : {-1, 0, 1}) {
            SCOPED_TRACE(::testing::Message() << "path " << ids[0] << " key " << key);
            int e0 = -1, e1 = -1;
            double d0 = 0, d1 = 0;
            const tLaneChangePoint* a = AutoDrv_FindLaneChangePoint(&kept, 10, 500, ids, 1, 0, key, &e0, &d0);
            const tLaneChangePoint* b = AutoDrv_FindLaneChangePoint(nullptr, 10, 500, ids, 1, 0, key, &e1, &d1);
            EXPECT_EQ(a, b);
            if (a && b) {
                EXPECT_EQ(e0, e1);
                EXPECT_EQ(d0, d1);
                found++;
            }
        }
        EXPECT_EQ(AutoDrv_DistAlongDynPath(&kept, 10, ids, 1, 300, ids[0]),
                  AutoDrv_DistAlongDynPath(nullptr, 10, ids, 1, 300, ids[0]));
    }
    EXPECT_EQ(found, 8);   /* each path: any entry and its own continuation flag */
}

/* An object on the continuing lane sees one joining from the ending lane as its target once that
 * one is inside the merge zone, though still beside its own corridor. */
TEST_F(MergeRun, AJoiningObjectInsideTheZoneIsATarget)
{
    onPath(0, user, 100, "v 15");
    onPath(1, inner, 85, "auto 15");
    autoKeys(1);
    start(2);
    bool beside = false;
    for (int k = 0; k < 20000 && !beside; k++) {
        ASSERT_EQ(Traffic_Calc(0.001), 0);
        beside = ad(1).TrgId == 0 && std::fabs(std::fabs(o(0).t2Ref) - 1.75) > 1.5;
    }
    EXPECT_TRUE(beside);
}

} // namespace

