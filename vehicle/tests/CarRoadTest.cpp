/* The car's road handles, the wheel and yaw frames and the embedded road sensor, on the helper
 * car on its straight road. */
#include "vehicle/tests/carTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "records/EnvRecord.h"
#include "quantities/DDict.h"
#include "road/eval/roadEval.h"
#include "vehicle/CarQuants.h"
#include "route/RouteUtils.h"
#include "road/eval/RoadSensorLanes.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class CarRoad : public cartest::HelperCar {
protected:
    /* The demo road's car one cycle on, its quantities declared: the road sensor's readers
     * can then be asked for. */
    void onDemoRoadDeclared()
    {
        road.demoRoadDir = KS_TEST_DATA_DIR "/../../../examples/demo/Data/Road";
        build();
        run(1);
        ASSERT_EQ(DDict_Init(), 0);
        ASSERT_EQ(Car_DeclQuants(), 0);
    }
    static bool same(const double* a, const double* b) { return std::memcmp(a, b, 3 * sizeof *a) == 0; }
    static constexpr double kept[3] = {7.0, 7.0, 7.0};
};

std::string nameOf(const tRoadEvalHandle* h)
{
    return h && h->Name ? h->Name : "";
}

TEST_F(CarRoad, HandlesAndSensorOnARoute)
{
    build();
    for (int j = 0; j < 4; j++)
        EXPECT_EQ(nameOf(car.Jack[j].RoadHandle), "Jack " + std::to_string(j));
    EXPECT_EQ(nameOf(car.SlotCar.Handle), "SlotCar");
    EXPECT_EQ(nameOf(car.Road.GeoHandle), "FARoadSensor Geo");
    EXPECT_EQ(nameOf(car.Road.RouteHandle), "FARoadSensor Route");
    EXPECT_EQ(nameOf(car.Road.PathHandle), "FARoadSensor Path");
    EXPECT_EQ(car.Road.RouteHandle->OutFlags & 0x21F, 0x21F);
    EXPECT_EQ(car.Road.RouteHandle->OutFlags & 0x60, 0);
    EXPECT_DOUBLE_EQ(car.Road.FrontAxle_x, 1.9);

    run(1);
    EXPECT_NEAR(Car.Road.sRoad, 1.9, 0.01);
    EXPECT_EQ(Vehicle.sRoad, Car.Road.sRoad);
    EXPECT_NEAR(Car.Road.SensPos[0], 1.9, 1e-9);
    EXPECT_NEAR(Car.Road.t[2], 0.0, 1e-12);
    EXPECT_NEAR(Car.Road.Normal[0], 0.0, 1e-12);
    EXPECT_NEAR(Car.Road.Normal[2], 1.0, 1e-12);
    EXPECT_NEAR(Car.Road.RouteDevAng, 0.0, 1e-9);
    EXPECT_NEAR(car.Road.RouteFr.ex[0], 1.0, 1e-9);
    EXPECT_EQ(Car.Road.LinkObjId, road.link);

    Car_DeleteRoadHandles();
    EXPECT_EQ(car.Road.RouteHandle, nullptr);
    EXPECT_EQ(car.Jack[3].RoadHandle, nullptr);
    EXPECT_EQ(static_cast<tTireCommon*>(car.TireObj[0].instance)->RoadHandle, nullptr);
}

/* The demo project's road file read as the program reads it, the car at route s 0. */
TEST_F(CarRoad, OnTheDemoRoadFile)
{
    road.demoRoadDir = KS_TEST_DATA_DIR "/../../../examples/demo/Data/Road";
    build();
    for (int j = 0; j < 4; j++)
        EXPECT_EQ(nameOf(car.Jack[j].RoadHandle), "Jack " + std::to_string(j));
    EXPECT_EQ(nameOf(car.SlotCar.Handle), "SlotCar");
    EXPECT_EQ(nameOf(car.Road.GeoHandle), "FARoadSensor Geo");
    EXPECT_EQ(nameOf(car.Road.RouteHandle), "FARoadSensor Route");
    EXPECT_EQ(nameOf(car.Road.PathHandle), "FARoadSensor Path");

    run(1);
    EXPECT_NEAR(Car.Road.sRoad, 1.9, 0.01);
    EXPECT_NEAR(Car.Road.t[2], 0.0, 1e-9);
    EXPECT_NEAR(Car.Road.Normal[0], 0.0, 1e-9);
    EXPECT_NEAR(Car.Road.Normal[1], 0.0, 1e-9);
    EXPECT_NEAR(Car.Road.Normal[2], 1.0, 1e-9);
    EXPECT_EQ(Car.Road.LinkObjId, road.link);
}

TEST_F(CarRoad, WithoutARouteOnlyTheSurface)
{
    LogCatcher log;
    build(false);
    EXPECT_TRUE(log.has("Road Sensor: evaluation of route/path disabled")) << log.text();
    EXPECT_NE(car.Road.GeoHandle, nullptr);
    EXPECT_NE(car.Jack[0].RoadHandle, nullptr);
    EXPECT_NE(static_cast<tTireCommon*>(car.TireObj[3].instance)->RoadHandle, nullptr);
    EXPECT_EQ(car.SlotCar.Handle, nullptr);
    EXPECT_EQ(car.Road.RouteHandle, nullptr);
    EXPECT_EQ(car.Road.PathHandle, nullptr);
    run(2);
    EXPECT_NEAR(Car.Road.t[0], 1.9, 1e-9);
    EXPECT_NEAR(Car.Road.Normal[2], 1.0, 1e-12);
    EXPECT_EQ(Car.Road.sRoad, 0.0);
    EXPECT_EQ(car.Road.RouteFr.ex[0], 1.0);   /* the start value */
}

/* The simulation parameters win over the vehicle's switch. */
TEST_F(CarRoad, CurvatureSwitches)
{
    build();
    Car_DeleteRoadHandles();
    struct Case {
        const char* vehicle;
        const char* sim;
        int flags;
    } const cases[] = {{"1", "0", 0}, {"1", nullptr, 0x20}, {"0", "1", 0x20}};
    for (const Case& c : cases) {
        set("Sensor.FARoad.WithCurveXY", c.vehicle);
        tInfo* sim = InfoCreate();
        if (c.sim)
            InfoSetString(sim, "Sensor.FARoad.WithCurveXY", c.sim);
        SimCore.SimParam = sim;
        ASSERT_EQ(Car_GetRoadHandles(inf), 0);
        EXPECT_EQ(car.Road.RouteHandle->OutFlags & 0x20, c.flags) << c.vehicle;
        EXPECT_EQ(car.Road.PathHandle->OutFlags & 0x20, c.flags);
        run(1);
        if (!c.flags) {
            EXPECT_EQ(Car.Road.RouteCurveXY, 0.0);
        }
        Car_DeleteRoadHandles();
        SimCore.SimParam = nullptr;
        InfoDestroy(sim);
    }
    ASSERT_EQ(Car_GetRoadHandles(inf), 0);
}

TEST_F(CarRoad, YawFrame)
{
    build();
    car.Fr1.r_zyx[2] = M_PI / 2;
    double* v = car.ConBdy1Sensor.Sensor.Vel_0;
    v[0] = 0.0;
    v[1] = 10.0;
    v[2] = 0.0;
    Car_CalcYawFrame();
    EXPECT_NEAR(car.ConBdy1_v_Yaw[0], 10.0, 1e-12);
    EXPECT_NEAR(car.ConBdy1_v_Yaw[1], 0.0, 1e-12);
    EXPECT_NEAR(car.ConBdy1_vHori, 10.0, 1e-12);
    EXPECT_NEAR(car.Road.FrYaw.ex[1], 1.0, 1e-12);
}

/* The wheel frame from the four contact points, the body's roll and pitch against it. */
TEST_F(CarRoad, WheelFrame)
{
    build();
    run(1);
    EXPECT_NEAR(car.Road.FrW.ex[0], 1.0, 1e-12);
    EXPECT_NEAR(car.Road.FrW.ey[1], 1.0, 1e-12);
    EXPECT_NEAR(car.Road.FrW.t[0], 0.1, 1e-4);   /* toe and camber move the contact a little */
    EXPECT_NEAR(car.PartA.Con.Roll_X, 0.0, 1e-7);
    EXPECT_NEAR(car.PartA.Con.Pitch_X, 0.0, 1e-7);

    /* nose down: the body's x axis points below the wheel frame's */
    const double th = 0.05;
    const double R[9] = {std::cos(th), 0, std::sin(th), 0, 1, 0, -std::sin(th), 0, std::cos(th)};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            car.Fr1.Tr2Fr0_T[3 * i + j] = R[3 * j + i];
    Car_CalcWheelFrame();
    EXPECT_NEAR(car.PartA.Con.Pitch_X, th, 1e-9);
    EXPECT_NEAR(car.PartA.Con.Roll_X, 0.0, 1e-7);

    /* degenerate contact points fall back to the unit axes */
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++)
            car.Corner[i]->tire.P_t_0[k] = 0.0;
    Car_CalcWheelFrame();
    EXPECT_EQ(car.Road.FrW.ex[0], 1.0);
    EXPECT_EQ(car.Road.FrW.ey[1], 1.0);
    EXPECT_EQ(car.Road.FrW.ez[2], 1.0);
    /* a rigid car leaves part B's outputs alone */
    EXPECT_EQ(car.PartB.Con.Pitch_X, 0.0);
}

/* In the simulation phase the body's roll and pitch against the wheel frame are formed only
 * while a reader takes their quantity (each on its own), from the next call after a lookup, to
 * the bits of a call outside the simulation phase, which always forms both, as on the rig. */
TEST_F(CarRoad, AttitudeOnlyWhileAReaderTakesIt)
{
    build();
    run(1);
    ASSERT_EQ(DDict_Init(), 0);
    ASSERT_EQ(Car_DeclQuants(), 0);
    const double th = 0.05, ph = -0.03;   /* nose down, then rolled */
    const double cp = std::cos(ph), sp = std::sin(ph), ct = std::cos(th), st = std::sin(th);
    const double R[9] = {ct, st * sp, st * cp, 0, cp, -sp, -st, ct * sp, ct * cp};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            car.Fr1.Tr2Fr0_T[3 * i + j] = R[3 * j + i];
    tCarConSensor& S = car.PartA.Con;
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    Car.SimPhase = SP_Sim;
    S.Roll_X = S.Pitch_X = 7.0;
    Car_CalcWheelFrame();
    EXPECT_EQ(S.Roll_X, 7.0);
    EXPECT_EQ(S.Pitch_X, 7.0);
    ASSERT_NE(DDictFind("Car.ConA.Pitch_X"), nullptr);
    Car_CalcWheelFrame();
    const double pitch = S.Pitch_X;
    EXPECT_NEAR(pitch, th, 1e-3);
    EXPECT_EQ(S.Roll_X, 7.0);
    Vehicle.RigMode = 1;
    Car_CalcWheelFrame();
    const double roll = S.Roll_X;
    EXPECT_NEAR(std::fabs(roll), std::fabs(ph), 1e-3);
    Vehicle.RigMode = 0;
    S.Roll_X = 7.0;
    ASSERT_NE(DDictFind("Car.ConA.Roll_X"), nullptr);
    Car_CalcWheelFrame();
    EXPECT_TRUE(same(S.Roll_X, roll));
    Car.SimPhase = SP_PrepWhlRoad;
    S.Roll_X = S.Pitch_X = 7.0;
    Car_CalcWheelFrame();
    EXPECT_TRUE(same(S.Pitch_X, pitch));
    EXPECT_TRUE(same(S.Roll_X, roll));
    DDict_Cleanup();
}

/* The road point's geographic coordinates: formed in the simulation phase only while one of
 * them is read, on the demo road, which has a reference point. */
TEST_F(CarRoad, GeoCoordinatesOnlyWhileAReaderTakesThem)
{
    onDemoRoadDeclared();
    if (HasFatalFailure())
        return;
    const int32_t gcsWas = GCSOn;
    GCSOn = 1;
    tCarRoad& R = car.Road;
    Car.SimPhase = SP_Sim;
    std::memcpy(R.GCS, kept, sizeof kept);
    Car_EvalFARoadSensor();
    EXPECT_TRUE(same(R.GCS, kept));
    ASSERT_NE(DDictFind("Car.Road.GCS.Elev"), nullptr);
    Car_EvalFARoadSensor();
    double geo[3] = {0.0, 0.0, 0.0};
    ASSERT_EQ(RouteUtils_Fr0ToGeo(R.t, geo), 0);
    EXPECT_TRUE(same(R.GCS, geo));
    EXPECT_NEAR(geo[1], 48.78 * M_PI / 180.0, 1e-3);
    Car.SimPhase = SP_PrepWhlRoad;
    std::memcpy(R.GCS, kept, sizeof kept);
    Car_EvalFARoadSensor();
    EXPECT_TRUE(same(R.GCS, geo));
    GCSOn = gcsWas;
    DDict_Cleanup();
}

/* The road point and its normal: the geometry query runs in the simulation phase with a route
 * only while one of the point's quantities is read (the geographic coordinates, with them on, count as its
 * readers); the route's values are formed either way; outside the phase it runs. */
TEST_F(CarRoad, RoadPointOnlyWhileAReaderTakesIt)
{
    onDemoRoadDeclared();
    if (HasFatalFailure())
        return;
    const int32_t gcsWas = GCSOn;
    tCarRoad& R = car.Road;
    /* the point and normal formed, or left as kept; sRoad moves with the car either way */
    auto formed = [&](uint32_t phase, int gcs) {
        Car.SimPhase = phase;
        GCSOn = gcs;
        std::memcpy(R.t, kept, sizeof kept);
        std::memcpy(R.Normal, kept, sizeof kept);
        const double s = R.sRoad;
        car.Fr1.t_0[0] += 0.5;
        Car_EvalFARoadSensor();
        if (R.RouteHandle) {
            EXPECT_GT(R.sRoad, s + 0.4);
        }
        const bool t = !same(R.t, kept), n = !same(R.Normal, kept);
        EXPECT_EQ(t, n);
        return t;
    };
    EXPECT_FALSE(formed(SP_Sim, 0));
    tRoadEvalHandle* route = R.RouteHandle;   /* without a route the query always runs */
    R.RouteHandle = nullptr;
    EXPECT_TRUE(formed(SP_Sim, 0));
    R.RouteHandle = route;
    EXPECT_TRUE(formed(SP_PrepWhlRoad, 0));
    EXPECT_FALSE(formed(SP_Sim, 1));
    ASSERT_NE(DDictFind("Car.Road.GCS.Lat"), nullptr);   /* a reader of the coordinates */
    EXPECT_FALSE(formed(SP_Sim, 0));
    EXPECT_TRUE(formed(SP_Sim, 1));
    ASSERT_NE(DDictFind("Car.Road.tz"), nullptr);
    EXPECT_TRUE(formed(SP_Sim, 0));
    EXPECT_NEAR(R.t[0], R.SensPos[0], 1e-12);
    EXPECT_NEAR(R.t[2], 0.0, 1e-9);
    EXPECT_NEAR(R.Normal[2], 1.0, 1e-9);
    GCSOn = gcsWas;
    DDict_Cleanup();
}

/* The path values feed only their quantities: in the simulation phase they are formed while a
 * reader takes one, but the path handle is located every cycle, so that the values then formed
 * have the bits of a car that formed them throughout; outside the phase they are formed. */
TEST_F(CarRoad, PathValuesOnlyWhileAReaderTakesThem)
{
    road.demoRoadDir = KS_TEST_DATA_DIR "/../../../examples/demo/Data/Road";
    build();
    run(1);
    ASSERT_EQ(DDict_Init(), 0);
    ASSERT_EQ(Car_DeclQuants(), 0);
    tCarRoad& R = car.Road;
    ASSERT_NE(R.PathHandle, nullptr);
    /* a second path handle evaluated with a result every cycle: the one to match */
    std::unique_ptr<tRoadEvalHandle, void (*)(tRoadEvalHandle*)> twin(
        RoadNewEvalHandle(Env.Road, 0, R.PathHandle->OutFlags, "twin"), RoadDeleteEvalHandle);
    ASSERT_EQ(RoadRouteSelect(twin.get(), Env.Route.ObjId, 1), 0);
    std::memcpy(static_cast<void*>(twin.get()), R.PathHandle, offsetof(tRoadEvalHandle, Name));
    Car.SimPhase = SP_Sim;
    tRoadRouteEvalOut want = {};
    auto step = [&](int i) {
        car.Fr1.t_0[0] += 0.3;
        car.Fr1.t_0[1] = 0.2 * std::sin(0.1 * i);
        Car_EvalFARoadSensor();
        const tRoadRouteEvalIn in = {R.sRoad, 0, R.SensPos[0], R.SensPos[1], R.SensPos[2]};
        std::memset(static_cast<void*>(&want), 0, sizeof want);
        ASSERT_EQ(RoadRouteEval(twin.get(), nullptr, 2, &in, &want), 0);
        EXPECT_EQ(std::memcmp(&R.PathHandle->s, &twin->s, sizeof twin->s), 0) << i;
        EXPECT_EQ(std::memcmp(&R.PathHandle->t, &twin->t, sizeof twin->t), 0) << i;
    };
    R.Path.DevDist = 7.0;
    for (int i = 0; i < 20; i++)
        step(i);
    EXPECT_EQ(R.Path.DevDist, 7.0);
    ASSERT_NE(DDictFind("Car.Road.Path.DevDist"), nullptr);
    for (int i = 20; i < 25; i++) {
        step(i);
        EXPECT_EQ(std::memcmp(&R.Path.DevDist, &want.t, sizeof want.t), 0) << i;
    }
    DDict_Cleanup();
    R.Path.DevDist = 7.0;
    Car.SimPhase = SP_PrepWhlRoad;
    step(25);
    EXPECT_NE(R.Path.DevDist, 7.0);
}

/* The sensor's lane layout where the road goes from three lanes on the left to one and back:
 * the entries the narrower layout no longer has read zero, as in a layout never wider. */
TEST_F(CarRoad, LaneLayoutDropsTheLanesTheRoadNoLongerHas)
{
    road.editLanes = [this](tRoad* r, const roadeval::BuiltLink& b) {
        const tRoadLaneSectionParam at = {20.0};
        const int second = RoadAddLaneSection(r, b.ObjId, &at);
        if (second < 0)
            return -1;
        tRoadLaneParam lane = {{3.0, 3.0}, 0, 0, {0, 0, 0}, 0, nullptr};
        for (int i = 0; i < 2; i++)
            if (RoadAddLane(r, b.LaneSectionId, 0, &lane, -1) < 0)
                return -1;
        /* the route goes on along the second section's right lane */
        for (int id = second; id <= second + 40; id++) {
            int type = -1, side = -1;
            tRoadLaneParam got = {};
            if (RoadGetObjectType(r, id) != OT_Lane ||
                RoadGetObjectParent(r, id, &type) != second || RoadGetLane(r, id, &got, &side) != 0)
                continue;
            std::free(got.Nodes);
            if (side == 1)
                road.routePaths.push_back(
                    static_cast<tRoadLane*>(roadObjGetData(r, id, &type))->LanePathId);
        }
        return road.routePaths.size() == 1 ? 0 : -1;
    };
    build();
    const auto& L = car.Road.LaneLayout;
    const auto expectLeft = [&](int n, const char* where) {
        EXPECT_EQ(L.nLeft, n) << where;
        for (int k = 0; k < CAR_NLANES; k++) {
            EXPECT_EQ(L.Left[k].Index, k) << where;
            EXPECT_EQ(L.Right[k].Index, k) << where;
            if (k < n) {
                EXPECT_EQ(L.Left[k].Width, k == 0 ? 3.5 : 3.0) << where << " " << k;
                EXPECT_NE(L.Left[k].tMid, 0.0) << where << " " << k;
            } else {
                EXPECT_EQ(L.Left[k].Width, 0.0) << where << " " << k;
                EXPECT_EQ(L.Left[k].tMid, 0.0) << where << " " << k;
                EXPECT_EQ(L.Left[k].Type, 0) << where << " " << k;
            }
            if (k >= L.nRight) {
                EXPECT_EQ(L.Right[k].Width, 0.0) << where << " " << k;
            }
        }
    };
    const double x0 = car.Fr1.t_0[0];
    struct Step {
        double x;
        int nLeft;
        const char* where;
    } const steps[] = {{0, 3, "start"}, {30, 1, "past the section"}, {31, 1, "further"},
                       {5, 3, "back"}, {40, 1, "past it again"}};
    for (const Step& st : steps) {
        car.Fr1.t_0[0] = x0 + st.x;
        Car_EvalFARoadSensor();
        expectLeft(st.nLeft, st.where);
        EXPECT_EQ(L.nRight, 1) << st.where;
    }
    /* In the simulation phase the layout is copied only while a reader takes a lane quantity:
     * kept as the last copy left it, then the record every cycle's copy gives. */
    ASSERT_EQ(DDict_Init(), 0);
    ASSERT_EQ(Car_DeclQuants(), 0);
    const uint32_t phase = Car.SimPhase;
    Car.SimPhase = SP_Sim;
    car.Fr1.t_0[0] = x0 + 5;
    Car_EvalFARoadSensor();
    expectLeft(1, "unread");
    ASSERT_NE(DDictFind("Car.Road.Lane.OnLeft.Width"), nullptr);
    Car_EvalFARoadSensor();
    expectLeft(3, "read again");
    EXPECT_EQ(car.Road.Lane.OnLeft.Width, 3.0);
    Car.SimPhase = phase;
    DDict_Cleanup();
}

/* The route's and the path's deviation angle, each from its own heading: where the lane widens
 * the path turns away from the reference line, and the path's angle is not the route's. */
TEST_F(CarRoad, PathAndRouteAnglesFollowTheirOwnHeadings)
{
    road.editLanes = [](tRoad* r, const roadeval::BuiltLink& b) {
        tRoadLaneParam lane = {{3.5, 53.5}, 0, 0, {0, 0, 0}, 0, nullptr};
        return RoadSetLane(r, b.LaneId[1], &lane);
    };
    build();
    const auto angleOf = [](const tCarAxes& fr) {
        double dir[2] = {fr.ex[0], fr.ex[1]};
        const double n = std::hypot(dir[0], dir[1]);
        dir[0] /= n;
        dir[1] /= n;
        return RoadSensor_RelAngle(dir, Car.Yaw);
    };
    for (const double yaw : {0.0, 0.3}) {
        Car.Yaw = yaw;
        Car_EvalFARoadSensor();
        const tCarRoad& R = car.Road;
        EXPECT_EQ(R.Route.DevAng, angleOf(R.RouteFr)) << yaw;
        EXPECT_EQ(R.Path.DevAng, angleOf(R.PathFr)) << yaw;
        EXPECT_GT(std::fabs(R.Path.DevAng - R.Route.DevAng), 1e-5) << yaw;
    }
}

/* Each deviation angle from its own heading, kept across cycles only while the direction has
 * the same bits: along the demo road's straight start the headings stay, through its left
 * turn they change at every step, with the yaw held. */
TEST_F(CarRoad, KeptHeadingsFollowTheRoadsTurn)
{
    road.demoRoadDir = KS_TEST_DATA_DIR "/../../../examples/demo/Data/Road";
    build();
    const auto angleOf = [](const tCarAxes& fr) {
        double dir[2] = {fr.ex[0], fr.ex[1]};
        const double n = std::hypot(dir[0], dir[1]);
        dir[0] /= n;
        dir[1] /= n;
        return RoadSensor_RelAngle(dir, Car.Yaw);
    };
    const tCarRoad& R = car.Road;
    Car.Yaw = 0.2;
    std::vector<std::array<double, 2>> at;
    for (double x = 0; x < 200; x += 10)
        at.push_back({x, 0});
    for (double deg = 0; deg <= 60; deg += 2)   /* radius 100 about (200, 100) */
        at.push_back({200 + 100 * std::sin(deg * M_PI / 180), 100 - 100 * std::cos(deg * M_PI / 180)});
    int changed = 0;
    double before = 0;
    for (const auto& p : at) {
        /* the sensor sits 1.9 m ahead of the body's origin */
        car.Fr1.t_0[0] = p[0] - R.FrontAxle_x;
        car.Fr1.t_0[1] = p[1];
        Car_EvalFARoadSensor();
        EXPECT_EQ(R.Route.DevAng, angleOf(R.RouteFr)) << p[0] << "," << p[1];
        if (R.PathHandle != nullptr) {
            EXPECT_EQ(R.Path.DevAng, angleOf(R.PathFr)) << p[0] << "," << p[1];
        }
        changed += R.Route.DevAng != before;
        before = R.Route.DevAng;
    }
    EXPECT_GT(changed, 25);   /* the turn's steps */
    EXPECT_NEAR(R.Route.DevAng, 0.2 - M_PI / 3, 0.02);
}

} // namespace
