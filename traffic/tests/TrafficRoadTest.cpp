/* Traffic objects on the road: start placement against the oracle's poses, the ground fit and
 * the off-road warning, the ball against its oracle, the road coupling (closed routes, jumps,
 * dynamic-path fallback, the end treatment), the manoeuvre reader's table of texts and the lane
 * and path changes on the demo road. */
#include "traffic/Traffic.h"
#include "traffic/TrafficInt.h"

#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "road/eval/roadPath.h"
#include "road/eval/tests/roadRouteTestUtil.h"
#include "sensors/Anim.h"
#include "trafficRunFixture.h"
#include "trafficTestUtil.h"
#include "route/RouteUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using trftest::LogLines;

/* The demo road through the environment, 1000 cycles per second. */
class TrafficRoadTest : public trftest::TrafficRun {};

std::vector<std::vector<std::string>> readRows(const std::string& file)
{
    std::ifstream f(file);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(f, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream is(line);
        std::vector<std::string> w;
        for (std::string x; is >> x;)
            w.push_back(x);
        rows.push_back(w);
    }
    return rows;
}

/* Poses on the straight and the arc, with offsets and orientations, moving and parked: the
 * oracle's t, r and road position within 1 mm and 1e-4 rad. */
TEST_F(TrafficRoadTest, StartPosesAgreeWithTheOracle)
{
    const auto rows = readRows(KS_TEST_DATA_DIR "/startpose.csv");
    ASSERT_EQ(rows.size(), 6u);
    set("Traffic.N", std::to_string(rows.size()));
    for (size_t i = 0; i < rows.size(); i++) {
        const auto& w = rows[i];
        const int k = static_cast<int>(i);
        obj(k, "Name", "P" + std::to_string(k));
        obj(k, "ObjectClass", "Car");
        obj(k, "Route", "0 0");
        obj(k, "Init.Road", w[1] + " " + w[2]);
        obj(k, "Init.Orientation", w[3] + " " + w[4] + " " + w[5]);
        obj(k, "Basics.Fr12CoM", w[6]);
        obj(k, "Basics.Dimension", w[7] + " " + w[8] + " " + w[9]);
        obj(k, "Basics.Offset", w[10]);
        if (w[11] == "1") {
            obj(k, "ObjectKind", "Movable");
            obj(k, "Man.TreatAtEnd", "FreezePos");
            obj(k, "Motion.Overhang", w[12] + " " + w[13]);
        } else {
            obj(k, "Init.v", "5");
        }
    }
    LogLines log;
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0) << log.text();
    for (size_t i = 0; i < rows.size(); i++) {
        const auto& w = rows[i];
        SCOPED_TRACE(w[0]);
        const tTrafficObj& ob = o(static_cast<int>(i));
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(ob.t[c], std::stod(w[14 + c]), 1e-3) << c;
            EXPECT_NEAR(ob.r[c], std::stod(w[17 + c]), 1e-4) << c;
        }
        EXPECT_NEAR(ob.sRoadInit, std::stod(w[20]), 1e-3);
        EXPECT_NEAR(ob.tRoadInit, std::stod(w[21]), 1e-3);
    }
    EXPECT_FALSE(log.has("deactivated")) << log.text();
}

/* A parked car on a road of 10 % cross slope stands level with the road: its roll is the slope. */
TEST_F(TrafficRoadTest, ParkedCarOnACrossSlopeRollsWithTheRoad)
{
    const int slope = RoadGetLinkSlopeObjId(Env.Road, 0);
    tRoadNodeParam nodes[] = {{0, 0.1, -999, -999, -999, 0, 1}, {660, 0.1, -999, -999, -999, 0, 1}};
    tRoadZProfileParam zp = {2, nodes, 0, 0};
    if (slope >= 0)
        ASSERT_EQ(RoadSetZProfile(Env.Road, slope, &zp), 0);
    else
        ASSERT_GE(RoadAddZProfile(Env.Road, 0, OT_SlopeProfile, &zp), 0);
    ASSERT_EQ(RoadBuilderUpdateAll(Env.Road), 0);
    ASSERT_EQ(RoadBuilderFinish(Env.Road), 0);
    set("Traffic.N", "1");
    obj(0, "Name", "P");
    obj(0, "ObjectClass", "Car");
    obj(0, "ObjectKind", "Movable");
    obj(0, "Route", "0 0");
    obj(0, "Init.Road", "50 -1.75");
    obj(0, "Man.TreatAtEnd", "FreezePos");
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    EXPECT_NEAR(std::fabs(o(0).r[0]), std::atan(0.1), 1e-4);
    EXPECT_NEAR(std::fabs(o(0).r[0]), 0.09967, 1e-5);
}

/* One "Motion.Overhang" value means 0.8 and 0.8: the fit of a pitched parked car is the default's. */
TEST_F(TrafficRoadTest, OneOverhangValueMeansTheDefaults)
{
    set("Traffic.N", "2");
    for (int k = 0; k < 2; k++) {
        obj(k, "Name", "P" + std::to_string(k));
        obj(k, "ObjectClass", "Car");
        obj(k, "ObjectKind", "Movable");
        obj(k, "Route", "0 0");
        obj(k, "Init.Road", "80 -1.75");
        obj(k, "Init.Orientation", "2 5 0");
        obj(k, "Man.TreatAtEnd", "FreezePos");
    }
    obj(1, "Motion.Overhang", "1.2");
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    for (int c = 0; c < 3; c++) {
        EXPECT_DOUBLE_EQ(o(1).t[c], o(0).t[c]) << c;
        EXPECT_DOUBLE_EQ(o(1).r[c], o(0).r[c]) << c;
    }
    EXPECT_GT(std::fabs(o(0).r[2]), 1e-3);   /* fitted: the roll turns the wheel line */
}

/* The road frame's smoothing over distance: no distance keeps it, a whole filter length takes
 * the result's axes. */
TEST_F(TrafficRoadTest, RoadFrameSmoothingOverDistance)
{
    set("Traffic.N", "1");
    obj(0, "Name", "S");
    obj(0, "Route", "0 1");
    obj(0, "Init.Road", "20 0");
    obj(0, "Init.v", "5");
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    tTrafficMotion& m = *p(0).Motion;
    ASSERT_TRUE(m.Smooth_xuv.Active);
    double F0[9];
    std::memcpy(F0, p(0).RoadFr, sizeof F0);
    tTrafficRoadEval res{};
    res.s = o(0).sRoad + 1;
    const double a = 0.3;
    res.Long[0] = std::cos(a), res.Long[1] = std::sin(a);
    res.Lat[0] = -std::sin(a), res.Lat[1] = std::cos(a);
    res.Normal[2] = 1;
    m.DistStep = 0;
    ASSERT_EQ(Traffic_ApplyRoadEval(&o(0), &p(0), &res), 0);
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(p(0).RoadFr[k], F0[k], 1e-12) << k;
    m.DistStep = 1 / m.Smooth_xuv.inv_s_filter;
    ASSERT_EQ(Traffic_ApplyRoadEval(&o(0), &p(0), &res), 0);
    EXPECT_NEAR(p(0).RoadFr[0], std::cos(a), 1e-12);
    EXPECT_NEAR(p(0).RoadFr[3], std::sin(a), 1e-12);
    EXPECT_NEAR(p(0).RoadFr[1], -std::sin(a), 1e-12);
    EXPECT_NEAR(p(0).RoadFr[8], 1, 1e-12);
}

/* Beside the road only an object that would move is reported; every one gets the vertical. */
TEST_F(TrafficRoadTest, OffRoadWarningOnlyForObjectsThatWouldMove)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> keys;
        bool warned;
    } cases[] = {
        {"moving", {{"Init.v", "5"}}, true},
        {"with a manoeuvre", {{"Man.N", "1"}, {"Man.0.Limit", "t 1"}}, true},
        {"standing", {{"ObjectKind", "Movable"}, {"Man.TreatAtEnd", "FreezePos"}}, false},
        {"free motion", {{"FreeMotion", "1"}, {"Init.v", "5"}}, false},
        {"static", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set("Traffic.N", "1");
        tInfo* keep = tr;
        tr = SimCore.TestRunInf = InfoCreate();
        set("Traffic.N", "1");
        obj(0, "Name", "X");
        obj(0, "Route", "0 0");
        obj(0, "Init.Road", "50 40");
        for (const auto& [k, v] : c.keys)
            obj(0, k, v);
        LogLines log;
        ASSERT_EQ(Traffic_New(tr, Env.Road), 0) << log.text();
        EXPECT_EQ(log.has("Moveable traffic object 0 is deactivated since placed outside of the road", 1), c.warned)
            << log.text();
        EXPECT_NEAR(p(0).RoadFr[8], 1, 1e-12);
        EXPECT_NEAR(o(0).t[1], 40 + 2.05 * 0, 1e-9);   /* beside the straight: t as given */
        Traffic_Delete();
        InfoDestroy(tr);
        tr = SimCore.TestRunInf = keep;
    }
}

/* A ball object on the demo road's straight; dimension d, centre z_off above its rest height. */
class TrafficBallTest : public TrafficRoadTest {
protected:
    tTrafficBall* ball = nullptr;
    void makeBall(double d, double zOff, double v = 0)
    {
        set("Traffic.N", "1");
        obj(0, "Name", "B");
        obj(0, "Route", "0 0");
        obj(0, "Motion.Kind", "Ball");
        obj(0, "FreeMotion", "1");
        obj(0, "Init.Road", "50 -1.75");
        obj(0, "Init.v", std::to_string(v));
        obj(0, "Basics.Dimension", std::to_string(d) + " " + std::to_string(d) + " " + std::to_string(d));
        obj(0, "Motion.z_off", std::to_string(zOff));
        LogLines log;
        ASSERT_EQ(Traffic_New(tr, Env.Road), 0) << log.text();
        ball = p(0).Motion->Ball;
        ASSERT_NE(ball, nullptr);
    }
};

TEST_F(TrafficBallTest, DropFromOneMetreMeetsTheOracle)
{
    const auto rows = readRows(KS_TEST_DATA_DIR "/ball.csv");
    ASSERT_EQ(rows.size(), 1u);
    const double r = std::stod(rows[0][0]), tContact = std::stod(rows[0][5]), dRest = std::stod(rows[0][6]);
    ASSERT_NEAR(Env.AirDensity, std::stod(rows[0][2]), 1e-12);
    makeBall(2 * r, 1);
    EXPECT_NEAR(ball->pos[2], 1 + r, 1e-9);
    const double dt = 1e-4;
    double first = -1;
    for (int k = 1; k <= 200000; k++) {
        ASSERT_EQ(Traffic_BallMotion(&o(0), &p(0), dt), 0);
        if (first < 0 && ball->pos[2] < r)
            first = k * dt;
    }
    EXPECT_NEAR(first, tContact, 1e-3);
    EXPECT_LT(std::fabs(ball->v[2]), 1e-6);
    EXPECT_NEAR(r - ball->pos[2], dRest, 1e-6);
    EXPECT_NEAR(dRest, 0.0015366, 1e-7);
    /* the object frame's origin is the rear point of the sphere */
    EXPECT_NEAR(o(0).t[0], ball->pos[0] - r * o(0).Tr2Fr0[0], 1e-12);
}

/* Rolling at 5 m/s with the matching spin the contact point does not slip: no friction force,
 * only the drag slows the centre; falling 10 m below the road's box ends the ball. */
TEST_F(TrafficBallTest, RollingWithoutSlipAndFallingOffTheRoad)
{
    makeBall(0.25, 0);
    tTrafficBall& b = *ball;
    const double rest = std::pow(0.43 * 9.806 / b.c_n, 1 / b.e_n);
    b.pos[2] = b.r - rest;
    b.v[0] = 5;
    b.omega[1] = 5 / b.r;
    ASSERT_EQ(Traffic_BallMotion(&o(0), &p(0), 1e-4), 0);
    EXPECT_DOUBLE_EQ(b.F[0], -b.cAir * 5 * 5);
    EXPECT_NEAR(b.F[2], 0.43 * 9.806, 1e-6);
    EXPECT_DOUBLE_EQ(b.F[1], 0);

    b.pos[2] = b.zMin + 1e-3;
    b.v[0] = b.v[1] = 0;
    b.v[2] = -20;
    EXPECT_EQ(Traffic_BallMotion(&o(0), &p(0), 1e-3), -1);
}

/* A ring of two half circles, 500 m long, with its route selected in a path selection. */
struct Ring {
    roadroute::RoadBase b;
    int route = -1;
    int paths[2] = {-1, -1};
    tRoad* saved = Env.Road;
    Ring(int nRoutes = 1)
    {
        const double R = 250 / M_PI;
        for (int k = 0; k < 2; ++k) {
            roadeval::LinkSpec link;
            link.y0 = 2 * R * k;
            link.headingDeg = 180.0 * k;
            link.segs = {roadeval::segment(ST_TurnLeft, R, 180)};
            const int linkId = roadeval::addLink(b.r, link).ObjId;
            EXPECT_EQ(RoadBuilderUpdate(b.r, MAX_PHASES), 0);
            paths[k] = b.userPath(linkId, {{0, 0}, {250, 0}});
        }
        for (int n = 0; n < nRoutes; n++) {
            const int id = roadroute::addRoute(b.r, {paths[0], paths[1]});
            EXPECT_EQ(RoadRouteUpdate(b.r, id), 0);
            if (n == 0)
                route = id;
        }
        EXPECT_EQ(RoadBuilderFinish(b.r), 0);
        RouteUtils_Cleanup();
        Env.Road = b.r;
        EXPECT_EQ(RouteUtils_Init(), 0);
    }
    ~Ring()
    {
        RouteUtils_Cleanup();
        Env.Road = saved;
        RouteUtils_Init();
    }
};

TEST_F(TrafficRoadTest, ClosedRouteWrapsAndOnlyOpenRoutesRejectJumps)
{
    {
        Ring ring;
        tTrafficPathSel sel{};
        sel.RouteObjId = ring.route;
        sel.Handle = RoadNewEvalHandle(Env.Road, 0, 551, "test");
        ASSERT_EQ(RoadRouteSelect(sel.Handle, ring.route, 1), 0);
        const tRU_Route* r = RouteUtils_GetRoute(ring.route);
        ASSERT_TRUE(RouteUtils_IsClosed(r));
        const double L = RouteUtils_GetLength(r);
        tTrafficRoadEval in{}, far{}, near{};
        in.s = 2.5 * L;
        ASSERT_EQ(Traffic_PathEval(&sel, nullptr, 0, 0, &in, &far), 0);
        in.s = 0.5 * L;
        ASSERT_EQ(Traffic_PathEval(&sel, nullptr, 0, 0, &in, &near), 0);
        EXPECT_NEAR(far.s, 0.5 * L, 1e-6);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(far.P[c], near.P[c], 1e-6);
        in.s = 1e12;   /* a huge s costs no loop of its size */
        EXPECT_EQ(Traffic_PathEval(&sel, nullptr, 0, 0, &in, &far), 0);

        tTrafficObj ob{};
        tTrafficObjPriv pv{};
        pv.PathSel = sel;
        ob.sRoad = 10;
        near.s = 10 + 0.6 * L;
        EXPECT_EQ(Traffic_ApplyRoadEval(&ob, &pv, &near), 0);   /* closed: accepted */
        EXPECT_DOUBLE_EQ(ob.sRoad, 10 + 0.6 * L);
        RoadDeleteEvalHandle(sel.Handle);
    }
    set("Traffic.N", "1");
    obj(0, "Name", "A");
    obj(0, "Route", "0 1");
    obj(0, "Init.Road", "10 0");
    obj(0, "Init.v", "5");
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    const double L = RouteUtils_GetLength(RouteUtils_GetRoute(o(0).RouteObjId));
    tTrafficRoadEval res{};
    o(0).sRoad = 10;
    res.s = 10 + 0.6 * L;
    EXPECT_EQ(Traffic_ApplyRoadEval(&o(0), &p(0), &res), -1);   /* open: rejected, nothing changed */
    EXPECT_DOUBLE_EQ(o(0).sRoad, 10);
    res.s = 10 + 0.4 * L;
    EXPECT_EQ(Traffic_ApplyRoadEval(&o(0), &p(0), &res), 0);
    EXPECT_DOUBLE_EQ(o(0).sRoad, 10 + 0.4 * L);
}

/* The route window an object holds after every cycle is the one an update in every cycle gives
 * (the pass updates it only when the object's s or speed changed or it stepped): along a closed
 * route of two elements whose window wraps over its end, and after its s is written from outside
 * between two of its updates, onto the other element. */
TEST_F(TrafficRoadTest, RouteWindowIsTheUpdateOfEveryCycle)
{
    Ring ring;
    const int egoRoute = Env.Route.ObjId;
    Env.Route.ObjId = -1;   /* the ego's route lies on the demo road */
    car(0, 10, 25, {{"t 100", "auto 25"}});   /* autonomous: its boundary is kept, and its window */
    autoKeys(0);
    start(1);
    ASSERT_NE(p(0).BoundInfo, nullptr);
    ASSERT_GT(p(0).nCycUpd, 1);
    tRU_Route2DynPath* ref = RouteUtils_DynPathNew(o(0).RouteObjId, TRAFFIC_MAX_DYNPATH);
    ASSERT_NE(ref, nullptr);
    const double L = RouteUtils_GetLength(RouteUtils_GetRoute(o(0).RouteObjId));
    const int nElem = RouteUtils_GetRoute(o(0).RouteObjId)->nElem;
    ASSERT_EQ(nElem, 2);
    int firsts[2] = {0, 0}, wraps = 0;
    bool moved = false;
    for (int k = 0; k < 25000; k++) {   /* 25 s: more than one lap */
        const bool write = k == 12002;
        if (write) {
            ASSERT_NE(p(0).UpdCount, 0);   /* between two updates */
            o(0).sRoad = std::fmod(o(0).sRoad + 0.5 * L, L);
        }
        const double s = o(0).sRoad, v = p(0).PathVel;
        const int before = p(0).PathSel.DynPathIds[0];
        ASSERT_EQ(Traffic_Calc(0.001), 0) << "cycle " << k << " s " << s;
        if (!(std::fabs(v) >= 0.001))
            continue;   /* the pass leaves a standing object's window */
        tRU_DynPathWindow w;
        ASSERT_EQ(RouteUtils_DynPathUpdate(ref, v, 200, s, &w), 0);
        SCOPED_TRACE(testing::Message() << "cycle " << k << " s " << s);
        ASSERT_EQ(p(0).PathSel.nDynPath, w.n);
        for (int j = 0; j < w.n; j++)
            ASSERT_EQ(p(0).PathSel.DynPathIds[j], w.Ids[j]);
        firsts[w.iFirst == 0 ? 0 : 1]++;
        wraps += w.iFirst + w.n > nElem;   /* the route's first element again after its last */
        if (write)
            moved = p(0).PathSel.DynPathIds[0] != before;
    }
    EXPECT_GT(firsts[0], 0);
    EXPECT_GT(firsts[1], 0);
    EXPECT_GT(wraps, 0);
    EXPECT_TRUE(moved);
    RouteUtils_DynPathDelete(ref);
    Traffic_Cleanup();
    Env.Route.ObjId = egoRoute;
}

/* Three path elements of which the first two give no result: the third is evaluated alone. */
TEST_F(TrafficRoadTest, DynamicPathOfThreeFallsBackToTheThird)
{
    tTrafficPathSel sel{};
    sel.PathMode = 2;
    sel.nDynPath = 3;
    sel.DynPathIds[0] = 9998;
    sel.DynPathIds[1] = 9999;
    sel.DynPathIds[2] = 22;   /* the right lane's path */
    sel.Handle = RoadNewEvalHandle(Env.Road, 0, 551, "test");
    tTrafficRoadEval in{}, out{};
    in.s = 50;
    EXPECT_EQ(Traffic_PathEval(&sel, nullptr, 0, 0, &in, &out), 0);
    EXPECT_NEAR(out.P[0], 50, 1e-6);
    EXPECT_NEAR(out.P[1], -1.75, 1e-6);
    sel.DynPathIds[2] = 9997;
    EXPECT_NE(Traffic_PathEval(&sel, nullptr, 0, 0, &in, &out), 0);
    sel.nDynPath = 0;
    EXPECT_NE(Traffic_PathEval(&sel, nullptr, 0, 0, &in, &out), 0);
    RoadDeleteEvalHandle(sel.Handle);
}

/* A course object's lateral move takes its dynamic path's direction at its s, also where the
 * last evaluation's path is another one (an object that fell back onto a later path of its
 * list): to the bit the move of an object whose last path is no path record of the road. */
TEST_F(TrafficRoadTest, LateralMoveTakesTheFirstDynamicPathsDirection)
{
    const int path = 22;   /* the right lane's path */
    const double s = 50;
    const tRoadPath* own = roadPathGetCommon(Env.Road, path);
    ASSERT_NE(own, nullptr);
    double d0[2];
    int piece = -1;
    ASSERT_EQ(roadPathDirVecAlong(Env.Road, path, s, &piece, d0), 0);
    /* another path whose direction at s crosses the first one's */
    const tRoadPath* other = nullptr;
    for (int id = 0; id < 100000 && other == nullptr; id++) {
        const tRoadPath* q = id != path ? roadPathGetCommon(Env.Road, id) : nullptr;
        double d[2];
        int k = -1;
        if (q != nullptr && roadPathDirVecAlong(Env.Road, id, s, &k, d) == 0 &&
            std::fabs(d[0] * d0[1] - d[1] * d0[0]) > 0.1)
            other = q;
    }
    ASSERT_NE(other, nullptr);
    set("Traffic.N", "2");
    for (int i = 0; i < 2; i++) {
        obj(i, "Name", "L" + std::to_string(i));
        obj(i, "ObjectClass", "Car");
        obj(i, "DynPath", std::to_string(path));
        obj(i, "Init.Road", std::to_string(s) + " 0");
        obj(i, "Init.v", "10");
        obj(i, "Man.N", "1");
        obj(i, "Man.0.Limit", "t 100000");
    }
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(o(i).MotionKind, TrfMotion_Course);
        ASSERT_NE(p(i).Motion, nullptr);
        ASSERT_EQ(p(i).PathSel.CurElem, own);
        o(i).tRoad = 0.5;   /* a lateral target: the move scales its error by the direction */
        p(i).dtU = 0.005;
        m(i).DistStep = 0.05;
    }
    /* the move reads the last path's sense and, by the first path's id, its direction */
    tRoadPath none{};
    none.ObjId = -1;
    none.Dir = other->Dir;
    p(0).PathSel.CurElem = &none;
    p(1).PathSel.CurElem = other;
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(Traffic_MovePath(&o(i), &p(i)), 0);
    EXPECT_NE(m(0).Q.Course_vLat, 0);
    EXPECT_EQ(std::memcmp(&m(0).Q.Course_vLat, &m(1).Q.Course_vLat, sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(m(0).CoM, m(1).CoM, sizeof m(0).CoM), 0);
    EXPECT_EQ(std::memcmp(&o(0).tRoad, &o(1).tRoad, sizeof(double)), 0);
    EXPECT_EQ(p(1).PathSel.CurElem, own);
}

/* The end treatments: Hide lowers the object 1000 m with state 0; FreezePos stops it. */
TEST_F(TrafficRoadTest, EndOfTheManoeuvreList)
{
    set("Traffic.N", "2");
    for (int k = 0; k < 2; k++) {
        obj(k, "Name", "E" + std::to_string(k));
        obj(k, "Route", "0 1");
        obj(k, "Init.Road", "20 0");
        obj(k, "Init.v", "5");
    }
    obj(1, "Man.TreatAtEnd", "FreezePos");
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    for (int k = 0; k < 2; k++) {
        const double z = o(k).t[2];
        p(k).PathVel = 5;
        Traffic_ManEnd(&o(k), &p(k), 0);
        EXPECT_EQ(o(k).State, k == 0 ? TrfState_Hidden : TrfState_Moving);
        EXPECT_DOUBLE_EQ(o(k).t[2], k == 0 ? z - 1000 : z);
        EXPECT_EQ(o(k).LongVel, 0);
        EXPECT_EQ(p(k).PathVel, 0);
    }
    const double z = o(1).t[2];
    Traffic_ManEnd(&o(1), &p(1), 1);   /* hide asked for */
    EXPECT_DOUBLE_EQ(o(1).t[2], z - 1000);
}

/* Manoeuvre texts of one object: what each stores, or the message it is refused with. */
TEST_F(TrafficRoadTest, ManoeuvreTexts)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> keys;   /* below "Traffic.0." */
        const char* error;                                        /* NULL: accepted */
        std::function<void(const tTrafficObjPriv&)> check;
    };
    const auto man0 = [](const tTrafficObjPriv& pv) -> const tTrafficMan& { return pv.Motion->Man[0]; };
    const Case cases[] = {
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LongDyn", "v 50"}}, nullptr,
         [&](const tTrafficObjPriv& pv) {
             EXPECT_EQ(man0(pv).LongDyn, TrfMan_Long_v);
             EXPECT_DOUBLE_EQ(man0(pv).vTrg, 13.888888888888889);
         }},
        {{{"Man.0.Limit", "t"}, {"Man.0.LongDyn", "a 2 7"}}, nullptr,
         [&](const tTrafficObjPriv& pv) {
             EXPECT_EQ(man0(pv).LimitValue, 1e99);
             EXPECT_EQ(man0(pv).aMan, 2);
         }},
        {{{"Man.0.Limit", "t -5"}}, nullptr, [&](const tTrafficObjPriv& pv) { EXPECT_EQ(man0(pv).LimitValue, 1e99); }},
        {{{"Man.0.Limit", "s 0"}}, nullptr, [&](const tTrafficObjPriv& pv) { EXPECT_EQ(man0(pv).LimitValue, 0); }},
        {{{"Man.0.Limit", "t_abs 0"}}, "Traffic object 0: Invalid limitation of manoever 0", nullptr},
        {{{"Man.0.Limit", "s_abs 0"}}, "Traffic object 0: Invalid limitation of manoever 0", nullptr},
        {{{"Man.0.Limit", ""}}, "Traffic object 0: Invalid limitation of manoever 0", nullptr},
        {{{"Man.0.Limit", "time 3"}}, "Traffic object 0: Unsupported limitation of manoever 0", nullptr},
        {{{"Man.0.Limit", std::string(40, 't') + " 3"}}, "Traffic object 0: Unsupported limitation of manoever 0",
         nullptr},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LongDyn", std::string(40, 'v') + " 3"}},
         "Traffic object 0: Unknown longitudinal motion in manoever 0 (1)", nullptr},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LongDyn", "v"}},
         "Traffic object 0: Unknown longitudinal motion in manoever 0 (2)", nullptr},
        {{{"Man.0.Limit", "s 10"}, {"Man.0.LongDyn", "s 10"}},
         "Traffic object 0: manoever 0 combination not supported (distance 's' as function of distance 's')",
         nullptr},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LongDyn", "s_abs_PathST 1"}},
         "Traffic object 0: failed to initialize the manoever 0", nullptr},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LongDyn", "vIFF 0 0 0"}},
         "Traffic object 0: no velocity channel specified for manoever 0", nullptr},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LatDyn", "LaneChange 1 R"}}, "Traffic object 0: Unknown lane in manoever 0",
         nullptr},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LatDyn", "LaneChange 1 X1"}}, "Traffic object 0: Unknown lane in manoever 0",
         nullptr},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LatDyn", "LaneChange 1 L" + std::string(40, '1')}},
         "Traffic object 0: Unknown lane in manoever 0", nullptr},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LatDyn", "LaneChange 0 -1 0 NEW"}}, nullptr,
         [&](const tTrafficObjPriv& pv) {
             const tTrafficMan& m = man0(pv);
             EXPECT_EQ(m.LatDyn, TrfMan_Lat_LaneChange);
             EXPECT_EQ(m.Lane.Abs, 0);
             EXPECT_EQ(m.Lane.nLanes, -1);
             EXPECT_EQ(m.Lane.NewPath, 1);
         }},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LatDyn", "LaneChange 0 1 0 sideways"}}, nullptr,
         [&](const tTrafficObjPriv& pv) { EXPECT_EQ(man0(pv).Lane.NewPath, 0); }},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LatDyn", "LaneChange 1 R2 new"}}, nullptr,
         [&](const tTrafficObjPriv& pv) {
             const tTrafficMan& m = man0(pv);
             EXPECT_EQ(m.Lane.Abs, 1);
             EXPECT_EQ(m.Lane.Side, 1);
             EXPECT_EQ(m.Lane.LaneNo, 2);
             EXPECT_EQ(m.Lane.NewPath, 1);
         }},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LatDyn", "RouteChange 1 1"}}, "Traffic object 0: Unknown route in manoever 0",
         nullptr},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LatDyn", "RouteChange -1 1"}},
         "Traffic object 0: Route in manoever 0 must be positive", nullptr},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LatDyn", "RouteChange Nowhere 1"}},
         "Traffic object 0: Wrong route name 'Nowhere' in manoever 0", nullptr},
        {{{"Man.0.Limit", "t 0"}, {"Man.0.LatDyn", "RouteChange Route 0"}}, nullptr,
         [&](const tTrafficObjPriv& pv) {
             EXPECT_EQ(man0(pv).Path.Mode, 1);
             EXPECT_DOUBLE_EQ(man0(pv).LimitValue, 0.001);   /* one cycle */
         }},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LatDyn", "PathChange 1 22 14"}}, nullptr,
         [&](const tTrafficObjPriv& pv) {
             EXPECT_EQ(man0(pv).Path.Mode, 2);
             EXPECT_EQ(man0(pv).Path.nIds, 2);
             EXPECT_EQ(man0(pv).Path.Ids[1], 14);
         }},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LatDyn", "PathChange 1"}},
         "Traffic object 0: Unknown lateral motion in manoever 0", nullptr},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LongSup", "sinus 0.5 0"}}, nullptr,
         [&](const tTrafficObjPriv& pv) {
             EXPECT_EQ(man0(pv).LongSup.Kind, TrfMan_Sup_sinus);
             EXPECT_EQ(man0(pv).LongSup.Omega, 0);
         }},
        {{{"Man.0.Limit", "t 1"}, {"Man.0.LongDyn", "s_abs 100"}, {"Man.0.LongSup", "sinus 1 2"}},
         "Traffic object 0: manoever combination not supported (absolute road coordinate 's_abs' with "
         "longitudinal superimposed motion 'sinus')",
         nullptr},
        {{{"UpdRate", "30"}}, nullptr, [&](const tTrafficObjPriv& pv) { EXPECT_EQ(pv.nCycUpd, 1000 / 50); }},
        {{{"UpdRate", "5000"}}, nullptr, [&](const tTrafficObjPriv& pv) { EXPECT_EQ(pv.nCycUpd, 1); }},
        {{{"UpdRate", "-1"}}, nullptr,
         [&](const tTrafficObjPriv& pv) {
             EXPECT_EQ(pv.AdaptRate, 1);
             EXPECT_EQ(pv.nCycUpd, 5);
         }},
        {{{"Motion.Kind", "Ball"}, {"Basics.Dimension", "0.2 0.2 0.2"}}, nullptr,
         [&](const tTrafficObjPriv& pv) {
             EXPECT_EQ(pv.Motion->nMan, 0);
             EXPECT_EQ(pv.Motion->TreatAtEnd, TrfTreatAtEnd_Hide);
         }},
    };
    set("Traffic.SpeedUnit", "kmh");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.back().first + " = " + c.keys.back().second);
        tInfo* keep = tr;
        tr = SimCore.TestRunInf = InfoCreate();
        set("Traffic.SpeedUnit", "kmh");
        set("Traffic.N", "1");
        obj(0, "Name", "M");
        obj(0, "Route", "0 1");
        obj(0, "Init.Road", "20 0");
        obj(0, "Man.N", "1");
        obj(0, "Man.0.Limit", "t 1");
        obj(0, "Man.TreatAtEnd", "FreezePos");
        obj(0, "ObjectKind", "Movable");
        for (const auto& [k, v] : c.keys)
            obj(0, k, v);
        LogLines log;
        const int rv = Traffic_New(tr, Env.Road);
        if (c.error) {
            EXPECT_EQ(rv, -1);
            EXPECT_TRUE(log.has(c.error, 2)) << log.text();
        } else {
            ASSERT_EQ(rv, 0) << log.text();
            c.check(p(0));
            Traffic_Delete();
        }
        InfoDestroy(tr);
        tr = SimCore.TestRunInf = keep;
    }
}

/* "RouteChange 3 1" on a road of three routes names no route. */
TEST_F(TrafficRoadTest, RouteIndexBeyondThreeRoutes)
{
    Ring ring(3);
    ASSERT_EQ(RoadGetRouteCount(Env.Road), 3);
    set("Traffic.N", "1");
    obj(0, "Route", "0 1");
    obj(0, "Init.Road", "20 0");
    obj(0, "Man.N", "1");
    obj(0, "Man.0.Limit", "t 1");
    obj(0, "Man.0.LatDyn", "RouteChange 3 1");
    LogLines log;
    EXPECT_EQ(Traffic_New(tr, Env.Road), -1);
    EXPECT_TRUE(log.has("Traffic object 0: Unknown route in manoever 0", 2)) << log.text();
}

/* Lane changes from the right lane of the demo road (one 3.5 m lane a side). */
class TrafficLaneChangeTest : public TrafficRoadTest {
protected:
    void start(double width = 1.7)
    {
        set("Traffic.N", "1");
        obj(0, "Name", "L");
        obj(0, "Route", "0 1");
        obj(0, "Init.Road", "50 0");
        obj(0, "Init.v", "5");
        obj(0, "Basics.Dimension", "4.1 " + std::to_string(width) + " 1.2");
        ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
        o(0).tRoad = o(0).tRoadInit;
    }
    tTrafficMan rel(int n)
    {
        tTrafficMan m{};
        m.LatDyn = TrfMan_Lat_LaneChange;
        m.Lane.nLanes = n;
        return m;
    }
    void setLaneType(int laneId, int type)
    {
        tRoadLaneParam lp{};
        int side = 0;
        ASSERT_EQ(RoadGetLane(Env.Road, laneId, &lp, &side), 0);
        std::free(lp.Nodes);
        lp.Nodes = nullptr;
        lp.nNodes = 0;
        lp.Type = type;
        ASSERT_EQ(RoadSetLane(Env.Road, laneId, &lp), 0);
        ASSERT_EQ(RoadBuilderUpdateAll(Env.Road), 0);
    ASSERT_EQ(RoadBuilderFinish(Env.Road), 0);
    }
};

TEST_F(TrafficLaneChangeTest, TargetsAndRefusals)
{
    start();
    LogLines log;
    tTrafficMan m = rel(0);
    EXPECT_NEAR(Traffic_LaneChangeTarget(&o(0), &p(0), &m), 0, 1e-9);   /* own lane's centre */
    m = rel(1);
    EXPECT_NEAR(Traffic_LaneChangeTarget(&o(0), &p(0), &m), 3.5, 1e-9);  /* left lane, path coordinates */
    m = rel(2);
    EXPECT_EQ(Traffic_LaneChangeTarget(&o(0), &p(0), &m), o(0).tRoad);
    EXPECT_TRUE(log.has("Traffic object 0: maneuver 'LaneChange' at time=0s ignored (rv=-3)\n", 0)) << log.text();
    m = rel(-1);
    Traffic_LaneChangeTarget(&o(0), &p(0), &m);
    EXPECT_EQ(log.count("(rv=-3)"), 2);
    m = tTrafficMan{};
    m.Lane.Abs = 1;
    m.Lane.Side = 0;
    m.Lane.LaneNo = 0;
    EXPECT_NEAR(Traffic_LaneChangeTarget(&o(0), &p(0), &m), 3.5, 1e-9);   /* "L0" */
    EXPECT_EQ(log.count("ignored", 0), 2);   /* problems are log lines, not errors */
    EXPECT_EQ(Log_nError, 0);
}

TEST_F(TrafficLaneChangeTest, TargetLaneWidthAgainstTheObject)
{
    for (auto [w, ok] : {std::pair{3.3, true}, std::pair{3.31, false}}) {
        SCOPED_TRACE(w);
        start(w);
        LogLines log;
        tTrafficMan m = rel(1);
        const double t = Traffic_LaneChangeTarget(&o(0), &p(0), &m);
        EXPECT_EQ(log.has("(rv=-5)"), !ok) << log.text();
        EXPECT_NEAR(t, ok ? 3.5 : o(0).tRoad, 1e-9);
        Traffic_Delete();
    }
}

TEST_F(TrafficLaneChangeTest, NoChangeAcrossLaneType11)
{
    /* a second left lane beyond the first, which becomes type 11 */
    tRoadLaneParam lp{};
    lp.Width[0] = lp.Width[1] = 3.5;
    ASSERT_GE(RoadAddLane(Env.Road, 6, 0, &lp, -1), 0);
    ASSERT_EQ(RoadBuilderUpdateAll(Env.Road), 0);
    ASSERT_EQ(RoadBuilderFinish(Env.Road), 0);
    setLaneType(7, 11);
    start();
    LogLines log;
    tTrafficMan m = rel(2);
    EXPECT_EQ(Traffic_LaneChangeTarget(&o(0), &p(0), &m), o(0).tRoad);
    EXPECT_TRUE(log.has("(rv=-4)")) << log.text();
}

TEST_F(TrafficLaneChangeTest, RouteChangeOnAJunctionIsIgnored)
{
    start();
    LogLines log;
    tTrafficMan m{};
    m.LatDyn = TrfMan_Lat_RouteChange;
    m.Path.Mode = 1;
    m.Path.RouteObjId = o(0).RouteObjId;
    const int route = o(0).RouteObjId, mode = p(0).PathSel.PathMode;
    o(0).onJunction = 1;
    EXPECT_EQ(Traffic_PathChange(&o(0), &p(0), &m), 1);
    EXPECT_TRUE(log.has("Traffic object 0: maneuver 'PathChange' at time=0s ignored (rv=-2)\n", 0)) << log.text();
    EXPECT_EQ(p(0).PathSel.RouteObjId, route);
    EXPECT_EQ(p(0).PathSel.PathMode, mode);
    o(0).onJunction = 0;
    EXPECT_EQ(Traffic_PathChange(&o(0), &p(0), &m), 0);   /* the same route, not followed */
    EXPECT_EQ(p(0).PathSel.PathMode, 1);
    EXPECT_NEAR(o(0).tRoad, -1.75, 1e-6);                 /* now from the reference line */
}

/* Eleven path ids at parameter reading: the first ten with the warning. */
TEST_F(TrafficRoadTest, DynamicPathOfElevenKeepsTen)
{
    set("Traffic.N", "1");
    obj(0, "Name", "D");
    obj(0, "Init.Road", "10 0");
    obj(0, "DynPath", "22 22 22 22 22 22 22 22 22 22 22");
    LogLines log;
    Traffic_New(tr, Env.Road);
    EXPECT_TRUE(log.has("Traffic object 0: Maximum number of dynamic paths exceeded. Value is limited to 10 paths.",
                        1))
        << log.text();
}

} // namespace
