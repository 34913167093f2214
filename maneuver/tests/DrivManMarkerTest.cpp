// Road markers along the start route: the followers' set-up, laps on a closed route, command,
// trigger and stop markers, the speed limit ahead and the stop signs of a distance-based
// measurement. Roads are built in code; the manoeuvre state is set by hand.
#include "maneuver/DrivMan.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "driver/Driver.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "quantities/ExtInp.h"
#include "road/core/roadInt.h"
#include "road/eval/tests/roadLookAheadTestUtil.h"
#include "traffic/Traffic.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::string markerLogText;

int markerLogHook(int, const char* line)
{
    markerLogText += line;
    return 1;
}

int addCmdMarker(tRoad* r, int parent, int type, double s, const char* text)
{
    tRoadMarkerParam p = {};
    p.DrivManCmd = {s, 0, 1, const_cast<char*>(text), nullptr};
    return RoadAddMarkerAuto(r, parent, type, &p);
}

int addTriggerMarker(tRoad* r, int parent, double s, int flags, int id)
{
    tRoadMarkerParam p = {};
    p.DrivManTrigger = {s, 0, 1, 0, 0, nullptr};
    /* the values block "ii" holds the flags first, then the id */
    p.DrivManTrigger.value0 = flags;
    p.DrivManTrigger.value1 = id;
    return RoadAddMarkerAuto(r, parent, OT_MarkerDrivManTrigger, &p);
}

int addStopMarker(tRoad* r, int parent, double s, double stopTime)
{
    tRoadMarkerParam p = {};
    p.DrvStop = {s, 0, 0, 0, 1, 0, -1, stopTime, nullptr};
    return RoadAddMarkerAuto(r, parent, OT_MarkerDrvStop, &p);
}

/* A 1000 m straight route on the environment, a vehicle whose front is 1 m ahead of its
 * reference point, and the manoeuvre's route values as the set-up leaves them. Everything the
 * tests touch of the process-wide records is put back. */
class DrivManMarkerTest : public ::testing::Test {
protected:
    roadahead::Straight road;
    tEnv envSaved = Env;
    tVehicle vehicleSaved = Vehicle;
    tDrivMan dmSaved = DrivMan;
    double timeSaved = SimCore.Time;
    tInfo* trSaved = SimCore.TestRunInf;
    tLogHook hookSaved = nullptr;

    void SetUp() override
    {
        hookSaved = Log_SetHook(markerLogHook);
        markerLogText.clear();
        drivMan.Lap = {};
        drivMan.Stop = {};
        drivMan.VStop = {};
        drivMan.List.DebugMask = 0;
        Vehicle.OverhangFront = 1.0;
        Vehicle.OverhangRear = 1.0;
        Vehicle.WheelBaseCfg = 2.5;
        Vehicle.AxleXFront = 0;
        Vehicle.sRoad = 0;
        Vehicle.Distance = 0;
        Vehicle.PoI_v_1[0] = 10;
        Vehicle.v = 10;
        DrivMan.Init.StartS = 0;
        DrivMan.ExtInpState = 0;
        SimCore.Time = 0;
    }
    void TearDown() override
    {
        DrivMan_MarkerDelete();
        drivMan.List.DebugMask = 0;
        Log_SetHook(hookSaved);
        Env = envSaved;
        Vehicle = vehicleSaved;
        DrivMan = dmSaved;
        SimCore.Time = timeSaved;
        SimCore.TestRunInf = trSaved;
    }
    /* The route made after the markers, on the environment, with laps driven from loopS when
     * given. */
    void useRoute(double loopS = -1)
    {
        road.makeRoute();
        auto& lap = drivMan.Lap;
        lap.RouteLen = 1000;
        lap.RouteLoopStart = 0;
        if (loopS >= 0) {
            road.loop(loopS, 1000 - loopS);
            lap.DriveLaps = 1;
            lap.RouteLoopStart = loopS;
        }
        lap.LapLen = lap.RouteLen - lap.RouteLoopStart;
        lap.No = 0;
        Env.Road = road.r;
        Env.Route.ObjId = road.route;
        Env.Route.Length = 1000;
    }
    /* One cycle with the reference point at s. */
    void cycle(double s, double vx, double dt = 0.1)
    {
        SimCore.Time += dt;
        Vehicle.Distance += std::fabs(Vehicle.sRoad - s);
        Vehicle.sRoad = s;
        Vehicle.PoI_v_1[0] = Vehicle.v = vx;
        DrivMan_RouteLaps();
        DrivMan_RoadMarkers();
    }
    bool logged(const std::string& part) const { return markerLogText.find(part) != std::string::npos; }
};

TEST_F(DrivManMarkerTest, SetUpPlacesEveryFollowerOnItsFirstMarker)
{
    const int parent = road.link.ObjId;
    addCmdMarker(road.r, parent, OT_MarkerDrivManCmd, 50, "FST x");
    addCmdMarker(road.r, parent, OT_MarkerDrivManJump, 60, "+1");
    addTriggerMarker(road.r, parent, 70, 3, 7);
    addStopMarker(road.r, parent, 150, 3);
    useRoute();
    drivMan.Pos.sFront = 1;
    ASSERT_EQ(DrivMan_MarkerNew(), 0) << markerLogText;

    const auto& st = drivMan.Stop;
    struct Case {
        const tDrivManMarker& m;
        int kind;
        const char* name;
        double s;
    } cases[] = {
        {st.CmdMarker, 5, "DrivManCmd", 50},
        {st.JumpMarker, 6, "DrivManJump", 60},
        {st.TriggerMarker, 4, "DrivManTrigger", 70},
        {st.StopMarker, 1, "DrvStop", 150},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.m.Kind, c.kind) << c.name;
        ASSERT_NE(c.m.Name, nullptr) << c.name;
        EXPECT_STREQ(c.m.Name, c.name);
        EXPECT_EQ(c.m.Lap, 0) << c.name;
        EXPECT_NEAR(c.m.S, c.s, 1e-6) << c.name;
    }
    EXPECT_NE(st.SpeedMarker.SpeedIter, nullptr);
    EXPECT_STREQ(st.SpeedMarker.Name, "DrvSpeed");
    EXPECT_EQ(st.TriggerPointId, -1);
    EXPECT_EQ(DrivMan.StopTime, 0);
    EXPECT_NEAR(DrivMan.StopDist, 149, 1e-6);

    /* a follower beyond its last marker shows none */
    tDrivManMarker cmd = st.CmdMarker;
    EXPECT_EQ(DrivMan_MarkerNext(&cmd), 0);
    EXPECT_EQ(cmd.Lap, -1);
    EXPECT_EQ(cmd.S, 1e9);
}

TEST_F(DrivManMarkerTest, SetUpWithoutRouteOrMarkerTypes)
{
    /* no start route: a note, nothing followed */
    ASSERT_EQ(DrivMan_MarkerNew(), 0);
    EXPECT_TRUE(logged("DrivMan road markers disabled (works only on route)\n"));
    EXPECT_EQ(drivMan.Stop.StopMarker.Iter, nullptr);

    /* a road that defines none of the marker types: one error per follower */
    useRoute();
    markerLogText.clear();
    const int nTypes = road.r->nUserMarkerTypes;
    road.r->nUserMarkerTypes = 0;
    EXPECT_EQ(DrivMan_MarkerNew(), -1);
    road.r->nUserMarkerTypes = nTypes;
    for (int type : {5, 6, 4, 0, 1})
        EXPECT_TRUE(logged("DrivMan: Unknown marker type " + std::to_string(type))) << type;
    EXPECT_EQ(drivMan.Stop.StopMarker.Lap, -1);
    EXPECT_EQ(DrivMan.StopDist, -1);
}

TEST_F(DrivManMarkerTest, LapsOnAClosedRoute)
{
    /* the loop starts at 100 m; a stop marker 5 m after it is found again in every lap */
    addStopMarker(road.r, road.link.ObjId, 105, 1);
    useRoute(100);
    drivMan.Pos.sFront = 1;
    ASSERT_EQ(DrivMan_MarkerNew(), 0) << markerLogText;
    tDrivManMarker& stop = drivMan.Stop.StopMarker;
    ASSERT_EQ(stop.Lap, 0);
    EXPECT_NEAR(stop.S, 105, 1e-6);
    for (int lap = 1; lap <= 3; ++lap) {
        ASSERT_EQ(DrivMan_MarkerNext(&stop), 1);
        EXPECT_EQ(stop.Lap, lap);
        EXPECT_NEAR(stop.S, 105, 1e-6);
    }

    /* the lap ends when the front falls more than 0.1 m below the previous cycle's */
    auto& lap = drivMan.Lap;
    cycle(998, 10);
    cycle(998 - 0.09, 10);   /* not more than 0.1 m back */
    EXPECT_EQ(lap.No, 0);
    SimCore.Time = 50;
    cycle(100.5, 10, 0);
    EXPECT_EQ(lap.No, 1);
    EXPECT_DOUBLE_EQ(lap.Time, 50);
    EXPECT_DOUBLE_EQ(lap.StartTime, 50);
    EXPECT_DOUBLE_EQ(lap.Dist, Vehicle.Distance);
    EXPECT_DOUBLE_EQ(lap.StartDist, Vehicle.Distance);
    EXPECT_NEAR(drivMan.Pos.sFront, 101.5, 1e-12);
    EXPECT_NEAR(drivMan.Pos.sRear, 100.5 - 2.5 - 1.0, 1e-12);

    /* without laps the front may run back freely */
    lap.DriveLaps = 0;
    cycle(10, 10);
    EXPECT_EQ(lap.No, 1);
}

TEST_F(DrivManMarkerTest, CommandMarkers)
{
    const int parent = road.link.ObjId;
    const struct {
        double s;
        const char* text;
        const char* log;
    } cases[] = {
        {20, "FST anything", nullptr},
        {30, "Bogus 1", "Bad road marker: Cmd 'Bogus 1'"},
        {40, "DMjmp", "Man -1: command syntax error 'DMjmp'"},
    };
    for (const auto& c : cases)
        addCmdMarker(road.r, parent, OT_MarkerDrivManCmd, c.s, c.text);
    addCmdMarker(road.r, parent, OT_MarkerDrivManJump, 45, "+1");
    useRoute();
    drivMan.Pos.sFront = 1;
    ASSERT_EQ(DrivMan_MarkerNew(), 0);
    drivMan.List.DebugMask = 4;
    for (const auto& c : cases) {
        markerLogText.clear();
        cycle(c.s - 1.5, 5);   /* front 0.5 m short */
        EXPECT_EQ(markerLogText, "") << c.text;
        cycle(c.s - 1.0, 5);
        char line[128];
        std::snprintf(line, sizeof line, "DrivManCmd %.3fm %s\n", c.s, c.text);
        EXPECT_TRUE(logged(line)) << markerLogText;
        if (c.log != nullptr) {
            EXPECT_TRUE(logged(c.log)) << markerLogText;
        }
        EXPECT_GT(drivMan.Stop.CmdMarker.S, c.s) << c.text;
    }
    EXPECT_EQ(drivMan.Stop.CmdMarker.Lap, -1);
    cycle(44.5, 5);
    EXPECT_TRUE(logged("DrivManJump 45.500m: +1\n")) << markerLogText;
    EXPECT_EQ(drivMan.Stop.JumpMarker.Lap, -1);
}

TEST_F(DrivManMarkerTest, TriggerMarkersTakeAndReset)
{
    const int parent = road.link.ObjId;
    /* flags: bit 0 reset, bit 1 take */
    const struct {
        double s;
        int flags, id;
        double t, dist;     /* trigger point after it */
        double start;       /* measurement start after it */
        const char* log;
    } cases[] = {
        {100, 1, 11, 0, 0, 10, " reset\n"},
        {200, 2, 12, 10, 100, 10, " take\n"},
        {300, 3, 13, 20, 200, 30, " take reset\n"},
        {400, 0, 14, 20, 200, 30, "Dist=200.000\n"},
    };
    for (const auto& c : cases)
        addTriggerMarker(road.r, parent, c.s, c.flags, c.id);
    useRoute();
    drivMan.Pos.sFront = 1;
    ASSERT_EQ(DrivMan_MarkerNew(), 0);
    drivMan.List.DebugMask = 4;
    const auto& st = drivMan.Stop;
    for (const auto& c : cases) {
        markerLogText.clear();
        SimCore.Time = c.s / 10;   /* 10 m/s */
        cycle(c.s - 1, 10, 0);
        EXPECT_EQ(st.TriggerPointId, c.id);
        EXPECT_DOUBLE_EQ(st.TriggerPointTime, c.t) << c.id;
        EXPECT_DOUBLE_EQ(st.TriggerPointDist, c.dist) << c.id;
        EXPECT_DOUBLE_EQ(st.TriggerStartTime, c.start) << c.id;
        EXPECT_TRUE(logged(c.log)) << markerLogText;
    }
    EXPECT_TRUE(logged("DrivManTrigger 400.000m/40.000s: Id=14 Time=20.000 Dist=200.000\n"));
}

TEST_F(DrivManMarkerTest, StopPoints)
{
    const int parent = road.link.ObjId;
    addStopMarker(road.r, parent, 100, 3);
    addStopMarker(road.r, parent, 200, 3);
    addStopMarker(road.r, parent, 500, 1);
    useRoute();
    drivMan.Pos.sFront = 1;
    ASSERT_EQ(DrivMan_MarkerNew(), 0);
    drivMan.List.DebugMask = 4;
    const auto& st = drivMan.Stop;

    /* approaching: the distance counts down, no time yet */
    cycle(49, 10);
    EXPECT_DOUBLE_EQ(DrivMan.StopDist, 50);
    EXPECT_NEAR(DrivMan.StopTime, -0.1, 1e-12);
    EXPECT_EQ(st.Phase, 0);

    /* passing the first one faster than 0.5 m/s: more than 2 m beyond it the next is taken */
    cycle(98, 5);
    EXPECT_EQ(st.Phase, 1);
    cycle(101, 5);
    EXPECT_EQ(st.Phase, 1);
    cycle(101.5, 5);
    EXPECT_TRUE(logged("DrvStop StopMarker ignored, look for next\n")) << markerLogText;
    EXPECT_NEAR(st.StopMarker.S, 200, 1e-6);
    EXPECT_DOUBLE_EQ(DrivMan.StopDist, 97.5);

    /* standing 1.5 m short of the second one: 3 s that count down to -0.002 */
    cycle(197.5, 0.2);
    EXPECT_EQ(st.Phase, 2);
    EXPECT_DOUBLE_EQ(DrivMan.StopTime, 3);
    EXPECT_TRUE(logged("DrvStop Stopped at StopMarker, dist=1.5 m\n"));
    cycle(197.5, 0, 1.0);
    EXPECT_NEAR(DrivMan.StopTime, 2, 1e-9);
    cycle(197.5, 0, 2.0);
    EXPECT_NEAR(DrivMan.StopTime, 0, 1e-9);
    EXPECT_NEAR(st.StopMarker.S, 200, 1e-6);
    cycle(197.5, 0, 0.001);
    EXPECT_NEAR(DrivMan.StopTime, -0.001, 1e-9);
    EXPECT_NEAR(st.StopMarker.S, 200, 1e-6);
    cycle(197.5, 0, 0.002);
    EXPECT_TRUE(logged("DrvStop Stop time over, look for next marker\n"));
    EXPECT_NEAR(st.StopMarker.S, 500, 1e-6);
    EXPECT_EQ(st.Phase, 0);

    /* the next stop point lies more than 200 m ahead: none shown */
    EXPECT_EQ(DrivMan.StopDist, -1);
    EXPECT_EQ(DrivMan.StopTime, -1);
    cycle(299, 10);
    EXPECT_DOUBLE_EQ(DrivMan.StopDist, 200);

    /* beyond the last one */
    cycle(510, 10);
    EXPECT_EQ(st.StopMarker.Lap, -1);
    EXPECT_EQ(DrivMan.StopDist, -1);
    EXPECT_EQ(DrivMan.StopTime, -1);
}

TEST_F(DrivManMarkerTest, SpeedLimitAhead)
{
    /* the road's speed type gives 25 m/s; a speed marker of 54 km/h at 400 m */
    roadahead::addSpeed(road.r, road.link.ObjId, 400, 54);
    useRoute();
    drivMan.Pos.sFront = 1;
    ASSERT_EQ(DrivMan_MarkerNew(), 0);
    const struct {
        double s, limit;
    } cases[] = {{300, roadahead::TypeSpeed}, {370, roadahead::TypeSpeed}, {410, 15}, {900, 15}};
    for (const auto& c : cases) {
        cycle(c.s, 10);
        EXPECT_NEAR(DrivMan.SpeedLimit, c.limit, 1e-9) << c.s;
    }
    /* without a speed follower no limit is known */
    tRoadRouteSpeedIter* it = drivMan.Stop.SpeedMarker.SpeedIter;
    drivMan.Stop.SpeedMarker.SpeedIter = nullptr;
    cycle(500, 10);
    EXPECT_EQ(DrivMan.SpeedLimit, -1);
    drivMan.Stop.SpeedMarker.SpeedIter = it;
}

/* Stops found in a distance-based measurement stand in for stop markers. */
TEST_F(DrivManMarkerTest, VirtualStopSignsOfAMeasurement)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ks_dmmarker_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "meas";
    /* stands from 100 m (lowest speed at 101 m, 2 s from there) and from 300 m to the end */
    std::ofstream(file) << "#QUORVANT1 - Do not remove this line!\n"
                           "FileIdent = Kestrion-ExtInput 1\n"
                           "Channels = Time Distance Velocity\n"
                           "Data:\n"
                           "\t0 0 10\n\t10 100 0.4\n\t11 101 0.1\n\t12 101 0.2\n\t13 102 5\n"
                           "\t40 300 0.3\n\t42 300 0.0\n";
    tInfo* tr = InfoCreate();
    InfoSetString(tr, "ExtInp.FName", file.string().c_str());
    InfoSetInt(tr, "ExtInp.RefCh", EXTINP_CH_DISTREF);
    ASSERT_EQ(ExtInp_New(tr), 0) << markerLogText;
    SimCore.TestRunInf = tr;
    Vehicle.AxleXFront = 0.5;
    addStopMarker(road.r, road.link.ObjId, 200, 7);
    useRoute();
    drivMan.Pos.sFront = 1;
    EXPECT_EQ(DrivMan_MarkerNew(), 0) << markerLogText;

    const auto& vs = drivMan.VStop;
    ASSERT_EQ(vs.n, 2);
    EXPECT_NEAR(vs.Sign[0].s, 101 + 1.5, 1e-12);
    EXPECT_NEAR(vs.Sign[0].StopTime, 2, 1e-12);
    EXPECT_NEAR(vs.Sign[1].s, 300 + 1.5, 1e-12);
    EXPECT_NEAR(vs.Sign[1].StopTime, 0, 1e-12);   /* closed with the last sample */

    /* the signs hide the road's stop marker; paused, the road marker counts again */
    tDrivManMarker& stop = drivMan.Stop.StopMarker;
    EXPECT_NEAR(stop.S, 102.5, 1e-12);
    DrivMan.ExtInpState = 3;
    cycle(150, 10);
    EXPECT_NEAR(stop.S, 200, 1e-6);
    DrivMan.ExtInpState = 2;
    cycle(151, 10);
    EXPECT_NEAR(stop.S, 301.5, 1e-12);

    /* the measurement's reference distance follows the reference point */
    Vehicle.sRoad = 160.5;
    SimCore.Time = 20;
    EXPECT_EQ(DrivMan_ExtInpSync(), 0);
    EXPECT_NEAR(ExtInp_IF[EXTINP_CH_VEL - 1].Value, 5 + (160 - 102) / 198.0 * (0.3 - 5), 1e-12);

    DrivMan_MarkerDelete();
    EXPECT_EQ(vs.Sign, nullptr);
    ExtInp_Delete();
    InfoDestroy(tr);
    fs::remove_all(dir);
}

/* A red light's stop line is shown; the same marker without the light's record (a run without
 * lights) shows none, since then no marker can name a light. */
TEST_F(DrivManMarkerTest, TrafficLightStopLineOnlyWithItsLight)
{
    tRoadMarkerParam p = {};
    p.DrvStop = {150, 0, 0, 0, 1, 2 /* traffic-light stop */, 77, 0, nullptr};
    ASSERT_GE(RoadAddMarkerAuto(road.r, road.link.ObjId, OT_MarkerDrvStop, &p), 0);
    useRoute();
    drivMan.Pos.sFront = 1;
    ASSERT_EQ(DrivMan_MarkerNew(), 0);
    const tTrfLight saved = TrfLight;
    tTrfLightState light{};
    light.CtrlObjId = 77;
    light.State = 2;
    light.tRemain = 4;
    TrfLight = {1, &light};
    cycle(49, 10);
    EXPECT_DOUBLE_EQ(DrivMan.StopDist, 100);
    TrfLight = {0, nullptr};
    cycle(49, 10);
    EXPECT_EQ(DrivMan.StopDist, -1);
    TrfLight = saved;
}

} // namespace
