/* The environment over a test run with its own straight road: start date and time, weather and
 * wind, the start route or link, object ids, road hooks, the Generic model and the animation
 * message; values checked against env_oracle.py (data/env_oracle.txt). */
#include "maneuver/Env.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "params/Info.h"
#include "road/eval/tests/roadLookAheadTestUtil.h"
#include "road/files/roadFiles.h"
#include "sensors/Anim.h"
#include "traffic/Traffic.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

/* The oracle's lines of one kind, each as its words. */
std::vector<std::vector<std::string>> envOracleRows(const std::string& kind)
{
    std::ifstream f(KS_TEST_DATA_DIR "/env_oracle.txt");
    EXPECT_TRUE(f.good()) << "run maneuver/tests/env_oracle.py";
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(f, line);) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        if (!words.empty() && words[0] == kind)
            rows.push_back(words);
    }
    EXPECT_FALSE(rows.empty()) << kind;
    return rows;
}

std::vector<std::string> envcLog;
int envcCaptureLog(int kind, const char* line)
{
    if (kind == 1 || kind == 2)   /* warnings and errors */
        envcLog.emplace_back(line);
    return 1;
}

bool envcLogged(const std::string& text)
{
    for (const std::string& e : envcLog)
        if (e.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<unsigned char> envcMsg21;
void envcAnimSend(int, const void* data, int size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    if (size >= 2 && p[0] == 0 && p[1] == 21)
        envcMsg21.assign(p, p + size);
}

/* A test run on a straight of the given length (m) whose route 0 runs along it. */
class EnvRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        Env_Init();
        Environment_Register_Generic();
        Log_Reset();
        Log_SetHook(envcCaptureLog);
        envcLog.clear();
        envcMsg21.clear();
        Anim_SetSendHook(envcAnimSend);
        SimCore.TestRunInf = InfoCreate();
        set("FileIdent", "Kestrion-TestRun 9");
        road(1000);
    }
    void TearDown() override
    {
        Env_Cleanup();
        InfoDestroy(SimCore.TestRunInf);
        SimCore.TestRunInf = nullptr;
        SimCore.State = SCState_Unknown;
        SimCore.Time = 0;
        Vehicle = tVehicle{};
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        Model_Cleanup();
        Log_SetHook(nullptr);
        Log_Reset();
    }
    void set(const char* key, const char* value) { InfoSetString(SimCore.TestRunInf, key, value); }
    void road(double length)
    {
        char seg[64];
        std::snprintf(seg, sizeof seg, "Straight %g", length);
        const char* lines[] = {"FileIdent ZORRoad 4.5", seg, nullptr};
        InfoSetText(SimCore.TestRunInf, "Road.Definition", lines);
    }
    /* Env_Calc in Simulate at simulated time t. */
    void calcAt(double t)
    {
        SimCore.State = SCState_Simulate;
        SimCore.Time = t;
        Env_Calc(0.001);
    }
};

/* Values no weather or calendar has are refused with the key and the range: a negative pressure
 * gave a negative air density, a year of 1e12 was read as 1. */
TEST_F(EnvRun, WeatherAndStartTimeOutsideTheirRangesAreRefused)
{
    struct {
        const char* key;
        const char* value;
        const char* msg;
    } cases[] = {
        {"Env.AirPressure", "-5", "Env.AirPressure = -5 is not in (0, 10]"},
        {"Env.AirDensity", "0", "Env.AirDensity = 0 is not in (0, 10]"},
        {"Env.Temperature", "-300", "Env.Temperature = -300 is not in (-273.15, 200]"},
        {"Env.AirHumidity", "150", "Env.AirHumidity = 150 is not in [0, 100]"},
        {"Env.RainRate", "-1", "Env.RainRate = -1 is not in [0, 10000]"},
        {"Env.VisRangeInFog", "0", "Env.VisRangeInFog = 0 is not in (0, 1e+09]"},
        {"Env.StartTime.Year", "1e12", "Env.StartTime.Year = '1e12' is not a whole number in 1..9999"},
        {"Env.StartTime.Year", "nan", "Env.StartTime.Year = 'nan' is not a whole number in 1..9999"},
        {"Env.StartTime.Hour", "24", "Env.StartTime.Hour = '24' is not a whole number in 0..23"},
        {"Env.StartTime.Month", "2.5", "Env.StartTime.Month = '2.5' is not a whole number"},
        {"Env.StartTime.Sec", "-1", "Env.StartTime.Sec = -1 is not in [0, 60]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        envcLog.clear();
        set(c.key, c.value);
        EXPECT_EQ(Env_New(), -1);
        bool found = false;
        for (const auto& l : envcLog)
            found = found || l.find(c.msg) != std::string::npos;
        EXPECT_TRUE(found) << c.msg;
        InfoRemoveKey(SimCore.TestRunInf, c.key);
    }
    ASSERT_EQ(Env_New(), 0);
}

TEST_F(EnvRun, StartDateAndTimeOfDay)
{
    for (const auto& r : envOracleRows("yday")) {
        SCOPED_TRACE(r[1] + "-" + r[2] + "-" + r[3]);
        set("Env.StartTime.Year", r[1].c_str());
        set("Env.StartTime.Month", r[2].c_str());
        set("Env.StartTime.Day", r[3].c_str());
        ASSERT_EQ(Env_New(), 0);
        EXPECT_EQ(Env.StartTime.YearDay, std::stoi(r[4]));
        EXPECT_EQ(Env.YearDay, std::stoi(r[4]));
    }

    /* the start second's fraction is cut; the day turns over after the whole second */
    set("Env.StartTime.Year", "2024");
    set("Env.StartTime.Month", "2");
    set("Env.StartTime.Day", "29");
    set("Env.StartTime.Hour", "23");
    set("Env.StartTime.Min", "59");
    set("Env.StartTime.Sec", "59.9");
    ASSERT_EQ(Env_New(), 0);
    EXPECT_EQ(Env.StartTime.SecOfDay, 86399);
    for (const auto& r : envOracleRows("clock")) {
        if (r[1] != "86399")
            continue;
        SCOPED_TRACE(r[2]);
        calcAt(std::stod(r[2]));
        EXPECT_EQ(Env.YearDay, 60 + std::stoi(r[3]));
        EXPECT_NEAR(Env.Time, std::stod(r[4]), 1e-9);
    }
    /* outside Simulate the clock stands */
    SimCore.State = SCState_Idle;
    SimCore.Time = 5000;
    Env_Calc(0.001);
    EXPECT_EQ(Env.YearDay, 61);

    /* a month outside 1..12 fails the start */
    for (const char* month : {"13", "0"}) {
        envcLog.clear();
        set("Env.StartTime.Month", month);
        EXPECT_EQ(Env_New(), -1) << month;
        EXPECT_TRUE(envcLogged("Env.StartTime.Month")) << month;
    }
}

TEST_F(EnvRun, WeatherAndWind)
{
    /* the template's units until a start replaces them */
    EXPECT_EQ(Env.Temperature, 20);
    EXPECT_EQ(Env.AirHumidity, 60);
    set("Env.Temperature", "25");
    set("Env.AirHumidity", "80");
    set("Env.Wind.Kind", "const");
    set("Env.Wind.Velocity", "36");
    set("Env.Wind.Angle", "90");
    ASSERT_EQ(Env_New(), 0);
    EXPECT_DOUBLE_EQ(Env.Temperature, 298.15);
    EXPECT_DOUBLE_EQ(Env.AirHumidity, 0.8);
    Vehicle.AeroMarker_0[0] = 100;
    Vehicle.AeroMarker_0[1] = -1.75;
    calcAt(1);
    const auto w = envOracleRows("wind").at(0);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(Env.WindVel_tot[k], std::stod(w[3 + k]), 1e-6) << k;
        EXPECT_EQ(Vehicle.Wind_v[k], Env.WindVel_tot[k]) << k;
    }
    /* the external wind adds to it */
    Env.WindVel_ext[0] = 2;
    calcAt(1.001);
    EXPECT_NEAR(Vehicle.Wind_v[0], 2, 1e-6);
    Env.WindVel_ext[0] = 0;

    /* an unknown kind warns, fails the start and leaves no wind, but the set-up goes on */
    set("Env.Wind.Kind", "gusty");
    EXPECT_EQ(Env_New(), -1);
    EXPECT_TRUE(envcLogged("Unknown Env.Wind.Kind: 'gusty'"));
    EXPECT_NE(Env.Road, nullptr);
    EXPECT_GE(Env.Route.ObjId, 0);
    calcAt(1);
    EXPECT_EQ(Env.WindVel_tot[1], 0);
}

TEST_F(EnvRun, StartRouteAndPosition)
{
    struct Case {
        const char* name;
        double length;       /* of the straight */
        const char* route;   /* "Road.VhclRoute", NULL none */
        const char* pos;     /* "Road.VhclStartPos", NULL none */
        int rv;
        double s;            /* start s when accepted */
        const char* message; /* logged, NULL nothing */
    } cases[] = {
        {"s only", 1000, nullptr, "100", 0, 100, nullptr},
        {"too short", 2.9, nullptr, nullptr, -3, 0, "Route 0 is too short (2.900 m)"},
        {"negative s", 1000, nullptr, "-5", 0, 0,
         "Vehicle start position corrected from -5.000 m to 0.000 m"},
        {"just beyond", 1000, nullptr, "999.996", -3, 0, "No route at vehicle start position"},
        {"just within", 1000, nullptr, "999.994", 0, 999.994, nullptr},
        {"unknown name", 1000, "Foo", nullptr, -3, 0,
         "Environment: unknown vehicle route name 'Foo'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        envcLog.clear();
        InfoRemoveKey(SimCore.TestRunInf, "Road.VhclRoute");
        InfoRemoveKey(SimCore.TestRunInf, "Road.VhclStartPos");
        road(c.length);
        if (c.route != nullptr)
            set("Road.VhclRoute", c.route);
        if (c.pos != nullptr)
            set("Road.VhclStartPos", c.pos);
        EXPECT_EQ(Env_New(), c.rv);
        if (c.rv == 0) {
            EXPECT_NEAR(Env.StartPos.s, c.s, 1e-9);
            EXPECT_EQ(Env.StartPos.t, 0);
            EXPECT_EQ(Env.StartPos.Yaw, 0);
            EXPECT_NEAR(Env.Route.Length, c.length, 1e-6);
            EXPECT_EQ(Env.Link.ObjId, -1);
        }
        if (c.message != nullptr)
            EXPECT_TRUE(envcLogged(c.message)) << (envcLog.empty() ? "" : envcLog.back());
        else
            EXPECT_TRUE(envcLog.empty()) << envcLog.front();
    }
}

/* A road of the older, segment-based form: "Route" (also the default, index 0) runs along its
 * link from the start on the right-hand lane, "ReverseRoute" back from its far end. */
TEST_F(EnvRun, SegmentRoadRoutesStartAtTheirOwnBeginning)
{
    road(200);
    const struct {
        const char* route;   /* nullptr: the default route */
        double s, x, y, hx;
    } cases[] = {{nullptr, 0, 0, -1.75, 1},        {"Route", 0, 0, -1.75, 1},
                 {"Route", 30, 30, -1.75, 1},      {"ReverseRoute", 0, 200, 1.75, -1},
                 {"ReverseRoute", 30, 170, 1.75, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.route ? c.route : "default") + " s " + std::to_string(c.s));
        if (c.route != nullptr)
            set("Road.VhclRoute", c.route);
        set("Road.VhclStartPos", std::to_string(c.s).c_str());
        ASSERT_EQ(Env_New(), 0) << (envcLog.empty() ? "" : envcLog.front());
        double p[3], hd[3];
        ASSERT_EQ(Env_GetStartPos("T: ", 0, 0, p, hd, nullptr, nullptr), 0);
        EXPECT_NEAR(p[0], c.x, 1e-6);
        EXPECT_NEAR(p[1], c.y, 1e-6);
        EXPECT_NEAR(hd[0], c.hx, 1e-9);
        EXPECT_NEAR(Env.Route.Length, 200, 1e-6);
    }
}

/* On a road link the start point is the link's own: ds and dt belong to routes. */
TEST_F(EnvRun, LinkStartIgnoresTheOffsets)
{
    set("Road.RouteId", "-1");
    set("Road.VhclStartPos", "20 1.5 90");
    ASSERT_EQ(Env_New(), 0);
    EXPECT_EQ(Env.Route.ObjId, -1);
    EXPECT_GE(Env.Link.ObjId, 0);
    EXPECT_EQ(Env.Link.s, 20);
    EXPECT_EQ(Env.Link.t, 1.5);
    double p0[3], p1[3], hd[3];
    ASSERT_EQ(Env_GetStartPos("T: ", 0, 0, p0, hd, nullptr, nullptr), 0);
    ASSERT_EQ(Env_GetStartPos("T: ", 10, 2, p1, nullptr, nullptr, nullptr), 0);
    const double want[3] = {20, 1.5, 0};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(p0[k], want[k], 1e-6) << k;
        EXPECT_EQ(p1[k], p0[k]) << k;
    }
    EXPECT_NEAR(hd[1], 1, 1e-6);   /* turned by the start yaw */
    /* the start correction and the route evaluation need a route */
    EXPECT_EQ(Env_StartPosCorrect(50, "test"), 0);
}

TEST_F(EnvRun, StartCorrectionAndRouteEvaluation)
{
    set("Road.VhclStartPos", "10");
    ASSERT_EQ(Env_New(), 0);
    EXPECT_EQ(Env_StartPosCorrect(5, "the test"), 10);
    EXPECT_TRUE(envcLog.empty());
    EXPECT_EQ(Env_StartPosCorrect(25, "the test"), 25);
    EXPECT_TRUE(envcLogged(
        "Vehicle start position on route corrected from 10.000 m to 25.000 m because of the test"));

    /* the same point as the start position there */
    double pos[3], lon[3], left = 0, right = 0, start[3], hd[3];
    Env.StartPos.s = 300;
    ASSERT_EQ(Env_GetStartPos("T: ", 0, 0, start, hd, nullptr, nullptr), 0);
    ASSERT_EQ(Env_EvalRouteByIdx(0, 1, 0, "T: ", 300, 0, pos, lon, nullptr, nullptr, &left, &right), 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(pos[k], start[k], 1e-9) << k;
        EXPECT_NEAR(lon[k], hd[k], 1e-9) << k;
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    EXPECT_EQ(Env_EvalRoute(Env.Route.ObjId, 1, 0, "T: ", 300, 0, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Env_EvalRoute(-5, 1, 0, "T: ", 300, 0, pos, nullptr, nullptr, nullptr, nullptr,
                            nullptr), -1);
    EXPECT_TRUE(envcLogged("T: failed to select route (ObjId=-5)"));
}

/* The wind markers of the road: a 12 m/s wind from 200 m on, added to the constant wind and the
 * external one, at the vehicle and its trailer, on the route and on a road link. */
TEST_F(EnvRun, WindOfTheMarkersAtTheVehicleAndTrailer)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ks_envwind_" + std::to_string(::getpid()));
    fs::create_directories(dir / "Road");
    {
        roadahead::Straight st;
        ASSERT_GE(roadahead::addWind(st.r, st.link.ObjId, 200, 12, 90), 0);
        ASSERT_GE(st.makeRoute(), 0);
        ASSERT_EQ(RoadWriteFile(st.r, (dir / "Road" / "Windy").c_str(), nullptr), 0);
    }
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir.c_str());
    InfoRemoveKey(SimCore.TestRunInf, "Road.Definition");
    set("Road.FName", "Windy");
    set("Env.Wind.Kind", "const");
    set("Env.Wind.Velocity", "3.6");
    set("Env.Wind.Angle", "180");   /* from behind: +x */
    const int nTr0 = Vehicle_nTrailer;
    Vehicle_nTrailer = 1;
    for (const char* routeId : {"0", "-1"}) {
        SCOPED_TRACE(routeId);
        set("Road.RouteId", routeId);
        ASSERT_EQ(Env_New(), 0) << (envcLog.empty() ? "" : envcLog.front());
        EXPECT_EQ(Env.Route.ObjId >= 0, std::string(routeId) == "0");
        Vehicle.AeroMarker_0[0] = 300;        /* beyond the marker */
        Vehicle.AeroMarker_0[1] = -1.75;
        VehicleTr[0].AeroMarker_0[0] = 150;   /* before it */
        VehicleTr[0].AeroMarker_0[1] = -1.75;
        Env.WindVel_ext[2] = 0.5;
        calcAt(1);
        const double vhcl[3] = {1, 12, 0.5}, trailer[3] = {1, 0, 0.5};
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(Env.WindVel_tot[k], vhcl[k], 1e-6) << k;
            EXPECT_EQ(Vehicle.Wind_v[k], Env.WindVel_tot[k]) << k;
            EXPECT_NEAR(Env.WindVel_Tr[0][k], trailer[k], 1e-6) << k;
            EXPECT_EQ(VehicleTr[0].Wind_v[k], Env.WindVel_Tr[0][k]) << k;
        }
        /* off the road the marker wind stays as it was */
        Vehicle.AeroMarker_0[1] = 500;
        calcAt(1.001);
        EXPECT_NEAR(Env.WindVel_tot[1], 12, 1e-6);
        Env.WindVel_ext[2] = 0;
    }
    Vehicle_nTrailer = nTr0;
    VehicleTr[0] = tVehicle{};
    Env_Delete();
    SimCore.Dir.Data[0] = '\0';
    fs::remove_all(dir);
}

/* The core's other-I/O hook comes first in every cycle, in every state. */
int envcOtherIOCalls = 0;
void envcOtherIO(double)
{
    envcOtherIOCalls++;
}

TEST_F(EnvRun, OtherIOHookFirstInEveryState)
{
    ASSERT_EQ(Env_New(), 0);
    envcOtherIOCalls = 0;
    EnvironmentOtherIO = envcOtherIO;
    SimCore.State = SCState_Idle;
    EXPECT_EQ(Env_Calc(0.001), 0);
    calcAt(0.5);
    EXPECT_EQ(envcOtherIOCalls, 2);
    Env_Delete();
    Env_Init();   /* clears it */
    EXPECT_EQ(EnvironmentOtherIO, nullptr);
}

/* The FMU proxy's ports lie in the model's I/O record: inputs all, outputs the weather and wind. */
TEST_F(EnvRun, FMUPortsInTheModelRecord)
{
    const tFMU_Proxy* p = FMU_GetProxy(ModelClass_Environment);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Registered);
    EXPECT_EQ(p->nVar, 17);
    struct Case {
        const char* name;
        int offset;
        int flags;
    } cases[] = {
        {"YearDay", offsetof(tEnvIF, YearDay), FMU_IFVAR_IN},
        {"sRoad", offsetof(tEnvIF, sRoad), FMU_IFVAR_IN},
        {"AeroMarker_0.z", offsetof(tEnvIF, AeroMarker_0) + 16, FMU_IFVAR_IN},
        {"AirHumidity", offsetof(tEnvIF, AirHumidity), FMU_IFVAR_IN | FMU_IFVAR_OUT},
        {"WindVel_0.y", offsetof(tEnvIF, WindVel_0) + 8, FMU_IFVAR_IN | FMU_IFVAR_OUT},
    };
    for (const Case& c : cases) {
        const tFMU_IFVar* v = FMU_FindIFVar(p->Var, c.name, FMU_IFVAR_IN);
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->Addr, nullptr) << c.name;
        EXPECT_EQ(v->Offset, c.offset) << c.name;
        EXPECT_EQ(v->Flags, c.flags) << c.name;
    }
}

TEST(EnvObjKind, RangesOfTheObjectIds)
{
    const int n0 = Traffic.nObjs;
    Traffic.nObjs = 2;
    struct Case {
        int id, kind, idx;
    } cases[] = {
        {42, EnvObjKind_Road, 42},
        {0, EnvObjKind_Road, 0},
        {-1, EnvObjKind_Road, -1},
        {15000000, EnvObjKind_Vehicle, 0},
        {15000001, EnvObjKind_Trailer, 0},
        {15000002, EnvObjKind_Trailer, 1},
        {15000003, EnvObjKind_Trailer, -1},
        {15999999, EnvObjKind_Trailer, -1},
        {16000000, EnvObjKind_Traffic, 0},
        {16000001, EnvObjKind_Traffic, 1},
        {16000002, EnvObjKind_Traffic, -1},
    };
    for (const Case& c : cases) {
        int kind = -9;
        EXPECT_EQ(Env_GetObjKind(c.id, &kind), c.idx) << c.id;
        if (c.idx >= 0) {
            EXPECT_EQ(kind, c.kind) << c.id;
        }
    }
    EXPECT_EQ(Env_GetObjKind(42, nullptr), 42);
    Traffic.nObjs = n0;
}

struct EnvcHookCall {
    int hook;
    int deleting;
    bool road;   /* the road existed at the call */
};
std::vector<EnvcHookCall> envcHookCalls;
void envcHook(void* arg, int deleting)
{
    envcHookCalls.push_back({*static_cast<int*>(arg), deleting, Env.Road != nullptr});
}

TEST_F(EnvRun, RoadHooksHearOfTheRoad)
{
    envcHookCalls.clear();
    int a = 1, b = 2, c = 3;
    Env_AddRoadHook(envcHook, &a);
    Env_AddRoadHook(envcHook, &b);
    Env_AddRoadHook(envcHook, &a);   /* a pair once */
    Env_AddRoadHook(envcHook, &c);
    Env_DelRoadHook(envcHook, &b);   /* the others keep their order */
    Env_DelRoadHook(envcHook, &b);
    ASSERT_EQ(Env_New(), 0);
    Env_Delete();
    Env_Delete();   /* told once */
    const std::vector<std::vector<int>> want = {{1, 0, 1}, {3, 0, 1}, {1, 1, 1}, {3, 1, 1}};
    ASSERT_EQ(envcHookCalls.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(envcHookCalls[i].hook, want[i][0]) << i;
        EXPECT_EQ(envcHookCalls[i].deleting, want[i][1]) << i;
        EXPECT_EQ(envcHookCalls[i].road, want[i][2] == 1) << i;
    }
    /* a reconfiguration keeps the road and tells the hooks and the animation again */
    ASSERT_EQ(Env_New(), 0);
    tRoad* road = Env.Road;
    envcHookCalls.clear();
    envcMsg21.clear();
    SimCore.Reco.Active = 1;
    EXPECT_EQ(Env_New(), 0);
    SimCore.Reco.Active = 0;
    EXPECT_EQ(Env.Road, road);
    EXPECT_EQ(envcHookCalls.size(), 2u);
    EXPECT_EQ(envcMsg21.size(), 104u);
    Env_Delete();

    /* more hooks than the first room */
    std::vector<int> many(20);
    for (int& m : many)
        Env_AddRoadHook(envcHook, &m);
    envcHookCalls.clear();
    ASSERT_EQ(Env_New(), 0);
    EXPECT_EQ(envcHookCalls.size(), 22u);
    for (int& m : many)
        Env_DelRoadHook(envcHook, &m);
    Env_DelRoadHook(envcHook, &a);
    Env_DelRoadHook(envcHook, &c);
}

TEST_F(EnvRun, GenericModel)
{
    /* the air at 1000 m over a base of 20 degC and 1.013 bar */
    const auto g = envOracleRows("generic");
    Env.Route.ObjId = 1;   /* the model works only on a route */
    Env.Temperature = std::stod(g[0][1]);
    Env.AirPressure = std::stod(g[0][2]);
    tInfo* inf = InfoCreate();
    void* m = EnvGeneric_New(inf, "Env.Kind");
    ASSERT_NE(m, nullptr);
    tEnvIF io{};
    io.PoI_GCS.Elev = std::stod(g[0][3]);
    io.sRoad = 10;
    EXPECT_EQ(EnvGeneric_Calc(m, &io, 0.001), 0);
    EXPECT_NEAR(io.Temperature, std::stod(g[0][5]), 1e-9);
    EXPECT_NEAR(io.AirPressure, std::stod(g[0][6]), 1e-9);
    EXPECT_NEAR(io.AirDensity, std::stod(g[0][7]), 1e-9);
    EnvGeneric_Delete(m);

    /* the offset curves and their faults */
    struct Case {
        const char* key;
        const char* table;
        const char* error;   /* NULL: accepted */
    } cases[] = {
        {"Env.Temp.Offset_sRoad", "0 1 700 3", nullptr},
        {"Env.Temp.Offset_sRoad", "-1 1 700 1", "negative sroad value in 'Env.Temp.Offset_sRoad'"},
        {"Env.Temp.Offset_Time", "0 1 12 3 24 1", nullptr},
        {"Env.Temp.Offset_Time", "1 1 24 1", "first time value in curve 'Env.Temp.Offset_Time' must be zero"},
        {"Env.Temp.Offset_Time", "0 1 23 1", "last time value in curve 'Env.Temp.Offset_Time' must be 24"},
        {"Env.Temp.Offset_Time", "0 1 24 2", "start and end offset values in curve 'Env.Temp.Offset_Time' must be the same"},
        {"Env.Temp.Offset_Time", "0 1 24", "can't initialize offset curve 'Env.Temp.Offset_Time'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.table);
        envcLog.clear();
        InfoDestroy(inf);
        inf = InfoCreate();
        InfoSetString(inf, c.key, c.table);
        m = EnvGeneric_New(inf, "Env.Kind");
        EXPECT_EQ(m == nullptr, c.error != nullptr);
        if (c.error != nullptr) {
            EXPECT_TRUE(envcLogged(std::string("Environment Generic: ") + c.error))
                << (envcLog.empty() ? "" : envcLog.back());
        }
        if (m == nullptr)
            continue;
        io = tEnvIF{};
        io.sRoad = 350;
        io.Time = 6;
        EnvGeneric_Calc(m, &io, 0.001);
        /* half way along either curve: 2 K above the base */
        EXPECT_NEAR(io.Temperature, Env.Temperature + 2, 1e-6);
        /* no route s: no route offset; midnight: the time curve's 1 K */
        io.sRoad = -1;
        io.Time = 0;
        EnvGeneric_Calc(m, &io, 0.001);
        const bool timeCurve = std::string(c.key).find("Time") != std::string::npos;
        EXPECT_NEAR(io.Temperature, Env.Temperature + (timeCurve ? 1 : 0), 1e-6);
        EnvGeneric_Delete(m);
    }
    /* amplified offsets */
    InfoDestroy(inf);
    inf = InfoCreate();
    InfoSetString(inf, "Env.Temp.Offset_sRoad", "0 1 700 1");
    InfoSetString(inf, "Env.Temp.Offset_sRoad.Amplify", "3");
    m = EnvGeneric_New(inf, "Env.Kind");
    ASSERT_NE(m, nullptr);
    io = tEnvIF{};
    io.sRoad = 100;
    EnvGeneric_Calc(m, &io, 0.001);
    EXPECT_NEAR(io.Temperature, Env.Temperature + 3, 1e-6);
    EnvGeneric_Delete(m);

    /* without a route: a note and no model */
    Env.Route.ObjId = -1;
    Log_SetHook(nullptr);
    const int e0 = Log_nError;
    EXPECT_EQ(EnvGeneric_New(inf, "Env.Kind"), nullptr);
    EXPECT_EQ(Log_nError, e0);
    InfoDestroy(inf);
}

/* The model of the test run changes the weather every cycle along the route. */
TEST_F(EnvRun, GenericModelInTheCycle)
{
    set("Env.Temperature", "25");
    set("Env.AirPressure", "0.95");
    set("Env.Kind", "Generic 1");
    set("Env.Temp.Offset_sRoad", "0 1 700 1");
    set("Road.VhclStartPos", "100");
    ASSERT_EQ(Env_New(), 0) << (envcLog.empty() ? "" : envcLog.front());
    Vehicle.AeroMarker_0[0] = 100;
    Vehicle.AeroMarker_0[1] = -1.75;
    calcAt(0.001);
    const auto g = envOracleRows("generic").at(1);
    EXPECT_NEAR(Env.Temperature, std::stod(g[5]), 1e-9);
    EXPECT_NEAR(Env.AirPressure, std::stod(g[6]), 1e-9);
    EXPECT_NEAR(Env.AirDensity, std::stod(g[7]), 1e-9);

    /* an unknown kind is logged and runs without a model, the result unchanged */
    set("Env.Kind", "Breeze 2");
    const int e0 = Log_nError;
    EXPECT_EQ(Env_New(), 0);
    EXPECT_GT(Log_nError, e0);
    EXPECT_TRUE(envcLogged("Environment: Unknown kind 'Breeze', version 2"));
    calcAt(0.001);
    EXPECT_DOUBLE_EQ(Env.Temperature, 298.15);

    /* on a road link the Generic kind declines: a note, no error */
    set("Env.Kind", "Generic 1");
    set("Road.RouteId", "-1");
    envcLog.clear();
    EXPECT_EQ(Env_New(), 0);
    EXPECT_TRUE(envcLog.empty()) << envcLog.front();
}

TEST_F(EnvRun, AnimationMessageOfTheRoute)
{
    ASSERT_EQ(Env_New(), 0);
    ASSERT_EQ(envcMsg21.size(), 104u);
    std::string hex;
    for (unsigned char c : envcMsg21) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    EXPECT_EQ(hex, envOracleRows("msg21").at(0)[2]);
}

} // namespace
