#include "maneuver/Env.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "road/Road.h"
#include "road/core/roadUpd.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadLane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> gErrors;
int captureLog(int kind, const char* line)
{
    if (kind == 1 || kind == 2)   /* warnings and errors */
        gErrors.emplace_back(line);
    return 1;
}

bool logged(const std::string& text)
{
    for (const std::string& e : gErrors)
        if (e.find(text) != std::string::npos)
            return true;
    return false;
}

/* A test run in a data folder of its own, with Road files below it. */
class EnvNew : public ::testing::Test {
protected:
    void SetUp() override
    {
        Env_Init();   /* before the log is watched: a second proxy registration warns */
        Log_Reset();
        Log_SetHook(captureLog);
        gErrors.clear();
        dir_ = fs::temp_directory_path() / ("ks_env_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "Road");
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir_.c_str());
        SimCore.TestRunInf = InfoCreate();
        InfoSetString(SimCore.TestRunInf, "FileIdent", "Kestrion-TestRun 9");
    }
    void TearDown() override
    {
        Env_Cleanup();
        InfoDestroy(SimCore.TestRunInf);
        SimCore.TestRunInf = nullptr;
        SimCore.Dir.Data[0] = '\0';
        fs::remove_all(dir_);
        Log_SetHook(nullptr);
        Log_Reset();
    }
    void set(const char* key, const char* value) { InfoSetString(SimCore.TestRunInf, key, value); }
    void writeRoadFile(const char* name, const char* text)
    {
        FILE* f = std::fopen((dir_ / "Road" / name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }
    fs::path dir_;
};

/* The weather comes in SI units; a test run without a road file or road keys fails: every test
 * run drives on a road. */
TEST_F(EnvNew, WeatherOfTheTestRunAndNoRoadWithoutOne)
{
    set("Env.Temperature", "25");
    set("Env.AirHumidity", "80");
    set("Env.RainRate", "2");
    EXPECT_EQ(Env_New(), -3);
    EXPECT_DOUBLE_EQ(Env.Temperature, 298.15);
    EXPECT_DOUBLE_EQ(Env.AirHumidity, 0.8);
    EXPECT_DOUBLE_EQ(Env.RainRate, 2);
    EXPECT_DOUBLE_EQ(Env.AirDensity, 1.205);
    EXPECT_DOUBLE_EQ(Env.AirPressure, 1.013);
    EXPECT_NE(Env.Road, nullptr);   /* kept for Env_Delete */
    EXPECT_EQ(Env.Route.ObjId, -1);
    EXPECT_FALSE(gErrors.empty());
}

/* Every road failure gives -3 with its message and keeps the road made for Env_Delete. */
TEST_F(EnvNew, RoadFailuresGiveMinusThree)
{
    const std::string head = "#QUORVANT1 - Do not remove this line!\n";
    writeRoadFile("Garbled", "FileIdent = ZORRoad 9.0\n");
    writeRoadFile("NotARoad", (head + "FileIdent = Kestrion-Car 9\n").c_str());
    writeRoadFile("Empty", (head + "FileIdent = ZORRoad 9.0\n").c_str());
    struct Case {
        const char* fname;
        const char* message;
    } cases[] = {
        {"Missing", "Can't read file"},               /* the file cannot be read */
        {"Garbled", "Syntax errors in file"},
        {"NotARoad", "Reading QuorVant"},             /* the road's own error */
        {"Empty", "unable to finish road"},           /* nothing to build */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fname);
        gErrors.clear();
        set("Road.FName", c.fname);
        const int n0 = Log_nError;
        EXPECT_EQ(Env_New(), -3);
        EXPECT_GT(Log_nError, n0);
        EXPECT_TRUE(logged(c.message)) << (gErrors.empty() ? "" : gErrors.back());
        EXPECT_NE(Env.Road, nullptr);
        Env_Delete();
        EXPECT_EQ(Env.Road, nullptr);
    }
}

/* A straight 1000 m along x whose route follows the right lane (route s = x, the lane's centre
 * at y -1.75). */
struct StraightRoad {
    roadtest::RoadPtr road{RoadNew()};
    int route = -1;
    StraightRoad()
    {
        tRoad* r = road.get();
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, 1000)};
        const roadeval::BuiltLink b = roadeval::addLink(r, spec);
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        int type = -1;
        const int lanePath =
            static_cast<tRoadLane*>(roadObjGetData(r, b.LaneId[1], &type))->LanePathId;
        route = RoadAddRoute(r);
        const int drv = RoadRouteAddDrvPath(r, route, -1);
        EXPECT_EQ(RoadAddPathToDrvPath(r, drv, lanePath), 0);
        EXPECT_EQ(RoadRouteUpdate(r, route), 0);
        EXPECT_EQ(RoadBuilderFinish(r), 0);
    }
};

TEST(EnvGetStartPos, PointAndAxesOnTheRoute)
{
    Log_Reset();
    StraightRoad sr;
    Env = Env_Template;
    Env.Road = sr.road.get();
    Env.Route.ObjId = sr.route;
    Env.StartPos.s = 100;

    struct Case {
        double yawDeg, ds, dt;
        double pos[3], heading[3], lateral[3];
    } cases[] = {
        {0, 0, 0, {100, -1.75, 0}, {1, 0, 0}, {0, 1, 0}},
        {0, 10, 0.5, {110, -1.25, 0}, {1, 0, 0}, {0, 1, 0}},
        {90, 0, 0, {100, -1.75, 0}, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        Env.StartPos.Yaw = c.yawDeg * 0.017453292519943295;
        double pos[3], hd[3], lat[3], up[3];
        ASSERT_EQ(Env_GetStartPos("T: ", c.ds, c.dt, pos, hd, lat, up), 0);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(pos[k], c.pos[k], 1e-6) << k;
            EXPECT_NEAR(hd[k], c.heading[k], 1e-6) << k;
            EXPECT_NEAR(lat[k], c.lateral[k], 1e-6) << k;
            EXPECT_NEAR(up[k], k == 2 ? 1.0 : 0.0, 1e-6) << k;
        }
    }
    /* outputs may be left out */
    EXPECT_EQ(Env_GetStartPos("T: ", 0, 0, nullptr, nullptr, nullptr, nullptr), 0);

    /* beyond the route's end, and without a route: -1 with the caller's prefix */
    gErrors.clear();
    Log_SetHook(captureLog);
    double pos[3];
    EXPECT_EQ(Env_GetStartPos("T: ", 1000, 0, pos, nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(logged("T: failed to get start position on route"));
    Env.Route.ObjId = -1;
    EXPECT_EQ(Env_GetStartPos("T: ", 0, 0, pos, nullptr, nullptr, nullptr), -1);
    Log_SetHook(nullptr);
    Log_Reset();
    Env = Env_Template;
}

/* A road file written from a road built in code: the route, its length and the start position
 * on it as the test run gives them. */
TEST_F(EnvNew, RouteAndStartPositionFromTheRoadFile)
{
    {
        StraightRoad sr;
        ASSERT_EQ(RoadWriteFile(sr.road.get(), (dir_ / "Road" / "Straight").c_str(), nullptr), 0);
    }
    set("Road.FName", "Straight");
    set("Road.VhclStartPos", "100 0");
    ASSERT_EQ(Env_New(), 0) << (gErrors.empty() ? "" : gErrors.front());
    ASSERT_NE(Env.Road, nullptr);
    EXPECT_GE(Env.Route.ObjId, 0);
    EXPECT_NEAR(Env.Route.Length, 1000.0, 1e-3);
    EXPECT_EQ(Env.Route.Closed, 0);
    EXPECT_DOUBLE_EQ(Env.AirDensity, 1.205);
    double pos[3], hd[3];
    ASSERT_EQ(Env_GetStartPos("T: ", 0, 0, pos, hd, nullptr, nullptr), 0);
    EXPECT_NEAR(pos[0], 100, 1e-6);
    EXPECT_NEAR(pos[1], -1.75, 1e-6);
    EXPECT_NEAR(hd[0], 1, 1e-9);
    const double L = Env.Route.Length;

    char near[32], beyond[32];
    std::snprintf(near, sizeof near, "%.4f", L - 0.006);
    std::snprintf(beyond, sizeof beyond, "%.4f", L - 0.004);
    struct Case {
        const char* routeId;
        const char* startPos;
        int rv;
        double s, t, yawDeg;
        const char* message;
    } cases[] = {
        {"0", "12.5", 0, 12.5, 0, 0, nullptr},                /* only s given */
        {"0", "20 1.5 90", 0, 20, 1.5, 90, nullptr},
        {"0", "-5", 0, 0, 0, 0, "Vehicle start position corrected from -5.000 m to 0.000 m"},
        {"0", near, 0, L - 0.006, 0, 0, nullptr},
        {"0", beyond, -3, L - 0.004, 0, 0, "No route at vehicle start position"},
        {"3", "0", -3, 0, 0, 0, "Route 3 returns error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startPos);
        gErrors.clear();
        set("Road.RouteId", c.routeId);
        set("Road.VhclStartPos", c.startPos);
        EXPECT_EQ(Env_New(), c.rv);
        if (c.rv == 0) {
            EXPECT_NEAR(Env.StartPos.s, c.s, 1e-9);
            EXPECT_NEAR(Env.StartPos.t, c.t, 1e-9);
            EXPECT_NEAR(Env.StartPos.Yaw, c.yawDeg * 0.017453292, 1e-9);
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(logged(c.message)) << c.message;
        }
        Env_Delete();
    }
}

/* A road data file named without a folder, lying beside the road file in the project's road
 * folder, is found when the environment reads the road, wherever the program runs. */
TEST_F(EnvNew, DataFilesBesideTheRoadFileAreFound)
{
    {
        std::FILE* f = std::fopen((dir_ / "Road" / "pts.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(": x y\n", f);
        for (int k = 0; k <= 50; k++)
            std::fprintf(f, "%d 0\n", 10 * k);
        std::fclose(f);
    }
    const std::string roadDir = (dir_ / "Road").string();
    const char* build[] = {roadDir.c_str(), nullptr};
    RoadSetDataDirs(build);
    {
        roadtest::RoadPtr road{RoadNew()};
        tRoad* r = road.get();
        roadeval::LinkSpec spec;
        tRoadSegmentParam file{};
        file.Kind = ST_File;
        file.FName = const_cast<char*>("pts.txt");
        spec.segs = {roadeval::segment(ST_Straight, 10), file};
        const roadeval::BuiltLink b = roadeval::addLink(r, spec);
        /* The helper knows no end of a file segment: the file's last point, along x. */
        tRoadLinkParam lp{};
        ASSERT_EQ(RoadGetLink(r, b.ObjId, &lp), 0);
        lp.Node1[0] = 510;
        lp.Node1[1] = lp.Node1[2] = lp.Heading1 = 0;
        ASSERT_EQ(RoadSetLink(r, b.ObjId, &lp), 0);
        ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        int type = -1;
        const int lanePath =
            static_cast<tRoadLane*>(roadObjGetData(r, b.LaneId[1], &type))->LanePathId;
        const int route = RoadAddRoute(r);
        const int drv = RoadRouteAddDrvPath(r, route, -1);
        ASSERT_EQ(RoadAddPathToDrvPath(r, drv, lanePath), 0);
        ASSERT_EQ(RoadRouteUpdate(r, route), 0);
        ASSERT_EQ(RoadBuilderFinish(r), 0);
        ASSERT_NEAR(RoadRouteGetLength(r, route), 510, 1e-3);
        ASSERT_EQ(RoadWriteFile(r, (dir_ / "Road" / "PtsRoad").c_str(), nullptr), 0);
    }
    const char* elsewhere[] = {"/nonexistent", nullptr};
    RoadSetDataDirs(elsewhere);
    set("Road.FName", "PtsRoad");
    ASSERT_EQ(Env_New(), 0) << ::testing::PrintToString(gErrors);
    EXPECT_NEAR(Env.Route.Length, 510, 1e-3);
}

/* The demo project's test run with its road file. */
TEST_F(EnvNew, DemoRunOnTheDemoRoad)
{
    const fs::path project =
        fs::path(KS_TEST_DATA_DIR "/../../../examples/demo").lexically_normal();
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", (project / "Data").c_str());
    ASSERT_GE(InfoRead(nullptr, SimCore.TestRunInf, (project / "Data/TestRun/DemoRun").c_str()), 0);
    set("Road.VhclStartPos", "100 0");
    ASSERT_EQ(Env_New(), 0) << (gErrors.empty() ? "" : gErrors.front());
    ASSERT_NE(Env.Road, nullptr);
    EXPECT_GE(Env.Route.ObjId, 0);
    EXPECT_NEAR(Env.Route.Length, 657.080, 1e-3);
    EXPECT_DOUBLE_EQ(Env.AirDensity, 1.205);
    double pos[3], hd[3];
    ASSERT_EQ(Env_GetStartPos("T: ", 0, 0, pos, hd, nullptr, nullptr), 0);
    /* the route runs along the right lane of the first straight */
    const double want[3] = {100, -1.75, 0}, along[3] = {1, 0, 0};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(pos[k], want[k], 1e-6) << k;
        EXPECT_NEAR(hd[k], along[k], 1e-9) << k;
    }
}

/* Errors the road collected while its read still went through (here a link without segments
 * that the reader dropped) are logged and fail the start: the road would not be the file's. */
TEST_F(EnvNew, ErrorsOfARoadReadThatWentThroughFailTheStart)
{
    const fs::path demo =
        fs::path(KS_TEST_DATA_DIR "/../../../examples/demo/Data/Road/DemoRoad").lexically_normal();
    std::FILE* in = std::fopen(demo.c_str(), "r");
    ASSERT_NE(in, nullptr);
    std::string text;
    for (int c; (c = std::fgetc(in)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(in);
    const std::string n1 = "nLinks = 1\n";
    ASSERT_NE(text.find(n1), std::string::npos);
    text.replace(text.find(n1), n1.size(), "nLinks = 2\n");
    text += "Link.1.ID = 40\nLink.1.Node0 = 0 50 0 0\nLink.1.Node1 = 100 50 0 0\n";
    text += "MaxUsedObjId = 40\n";
    writeRoadFile("TwoLinks", text.c_str());
    set("Road.FName", "TwoLinks");
    const int n0 = Log_nError;
    EXPECT_EQ(Env_New(), -3);
    EXPECT_GT(Log_nError, n0);
    EXPECT_TRUE(logged("Reading link 'Link.1' failed - no segments defined"));
    EXPECT_TRUE(logged("Road file 'TwoLinks' refused"));
}

/* A segment description is always converted from its older format: its version notices are
 * not the user's concern and stay out of the log, which keeps the demo's run free of warnings. */
TEST_F(EnvNew, SegmentDescriptionStartsWithoutVersionNotices)
{
    const fs::path project =
        fs::path(KS_TEST_DATA_DIR "/../../../examples/demo").lexically_normal();
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", (project / "Data").c_str());
    ASSERT_GE(InfoRead(nullptr, SimCore.TestRunInf,
                       (project / "Data/TestRun/SegDefStraight").c_str()), 0);
    const int w0 = Log_nWarn;
    ASSERT_EQ(Env_New(), 0) << (gErrors.empty() ? "" : gErrors.front());
    EXPECT_EQ(Log_nWarn, w0);
    EXPECT_TRUE(gErrors.empty()) << gErrors.front();
    /* the notices are still there for a caller that wants them */
    tRoadMsgList list{};
    const int n = RoadGetMsgList(Env.Road, ROAD_MSG_WARN, &list);
    bool notice = false;
    for (int i = 0; i < n; i++)
        notice = notice || std::strncmp(list.Msgs[i].Text, "Updating file - from version", 28) == 0;
    RoadFreeMsgList(Env.Road, &list);
    EXPECT_TRUE(notice);
}

} // namespace
