// The minimal road files of road/FORMAT.md, read as a user's first road is read: a straight of
// 200 m and a full circle of radius 50 m, each with its lanes and a route on the right lane; every
// road the page shows, taken from the page itself, read without a word and its route evaluated to
// its end; the junction road's parts; the lane-width shape the page gives; and the warning of a
// route whose next path cannot be reached.
#include "road/core/tests/roadTestUtil.h"
#include "road/eval/roadRoute.h"
#include "road/files/roadFiles.h"
#include "road/files/tests/roadFormatPage.h"
#include "params/Info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/* The road files road/FORMAT.md shows. */
std::vector<std::string> pageRoads()
{
    std::ifstream f(KS_TEST_DATA_DIR "/../../../FORMAT.md");
    std::stringstream ss;
    ss << f.rdbuf();
    return roadtest::formatPageRoads(ss.str());
}

/* A road read from the text, through a file as a test run names it. */
roadtest::RoadPtr readText(const std::string& text, int* rc)
{
    const fs::path file = fs::temp_directory_path() / ("ks_roaddoc_" + std::to_string(::getpid()));
    std::ofstream(file, std::ios::binary) << text;
    roadtest::RoadPtr road(RoadNew());
    *rc = RoadReadFile(road.get(), file.c_str());
    fs::remove(file);
    return road;
}

std::string replaced(std::string s, const std::string& from, const std::string& to)
{
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

/* The page's roads read without a message, and each route evaluates from its start to its end
 * without a gap: a car put on it can drive it all. */
TEST(RoadFormatDoc, EveryRoadOfThePageReadsAndItsRouteRunsToItsEnd)
{
    const std::vector<std::string> roads = pageRoads();
    const double lengths[] = {200, 250};   /* the straight, the junction road */
    ASSERT_EQ(roads.size(), std::size(lengths));
    for (size_t i = 0; i < roads.size(); ++i) {
        SCOPED_TRACE(i);
        int rc = -1;
        roadtest::RoadPtr road = readText(roads[i], &rc);
        ASSERT_EQ(rc, 0);
        for (int m = 0; m < road->nMsgs; ++m)
            ADD_FAILURE() << road->Msgs[m].Text;
        const int route = RoadGetRouteObjIdByName(road.get(), "Route");
        ASSERT_GE(route, 0);
        const double len = RoadRouteGetLength(road.get(), route);
        EXPECT_NEAR(len, lengths[i], 1e-6);
        tRoadEvalHandle* h = RoadNewEvalHandle(road.get(), 1, ROAD_EO_CURV, "format test");
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(RoadRouteSelect(h, route, 0), 0);
        double x = 0, y = 0;
        for (double s = 0; s <= len; s += 1) {
            tRoadRouteEvalIn in = {s, 0, 0, 0, 0};
            tRoadRouteEvalOut out = {};
            ASSERT_EQ(RoadRouteEval(h, nullptr, 0, &in, &out), 0) << "s " << s;
            if (s > 0) {
                EXPECT_NEAR(std::hypot(out.x - x, out.y - y), 1, 1e-3) << "s " << s;
            }
            x = out.x;
            y = out.y;
        }
        RoadDeleteEvalHandle(h);
    }
}

/* The junction road's route: 90 m on the first link, 20 m through the junction, 140 m on the
 * second; its bump and marker where the page puts them, the limit from the marker through the
 * junction, not on the second link. */
TEST(RoadFormatDoc, TheJunctionRoadsRouteBumpAndLimit)
{
    const std::string text = roadtest::fixture("MinimalJunction");
    ASSERT_EQ(text, pageRoads().at(1)) << "the page's road is the test's file";
    int rc = -1;
    roadtest::RoadPtr road = readText(text, &rc);
    ASSERT_EQ(rc, 0);
    const tRoadRoute* r = roadRouteOf(road.get(), 40);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->DrvPath, nullptr);
    ASSERT_EQ(r->DrvPath->nElems, 3);
    const double parts[] = {90, 20, 140};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(r->DrvPath->Elems[k].RefLength, parts[k], 1e-6) << k;
    EXPECT_EQ(RoadGetObjectType(road.get(), 50), OT_ConPath);
    EXPECT_EQ(RoadGetObjectType(road.get(), 60), OT_BumpBeam);
    EXPECT_EQ(RoadGetObjectType(road.get(), 61), OT_MarkerDrvSpeed);

    tRoadRouteSpeedIter* it = RoadRouteNewSpeedIter(road.get(), 40, 300, "format test");
    ASSERT_NE(it, nullptr);
    for (double s : {10.0, 70.0, 89.0, 95.0, 105.0, 120.0, 240.0}) {
        tRoadSpeedRegion reg[3] = {};
        ASSERT_GE(RoadRouteGetSpeed(it, s, reg), 1);
        if (s < 60 || s > 110)
            EXPECT_LT(reg[0].speed, 0) << s << ": no limit before the marker and after its link";
        else
            EXPECT_NEAR(reg[0].speed, 30 / 3.6, 1e-9) << s;
    }
    RoadRouteDeleteSpeedIter(it);

    /* without the marker: the speed types of the junction area and of the second link */
    std::string typed = replaced(text, "RL.1.Marker.0.Type = DrvSpeed\n", "");
    typed = replaced(typed, "Junction.0.ID = 20\n", "Junction.0.ID = 20\nJunction.0.RST = urban\n");
    typed = replaced(typed, "Link.1.ID = 10\n", "Link.1.ID = 10\nLink.1.RST = countryroad\n");
    road = readText(typed, &rc);
    ASSERT_EQ(rc, 0);
    it = RoadRouteNewSpeedIter(road.get(), 40, 300, "format test");
    ASSERT_NE(it, nullptr);
    const struct {
        double s, kmh;   /* -1: none */
    } want[] = {{50, -1}, {100, 50}, {200, 80}};
    for (const auto& w : want) {
        tRoadSpeedRegion reg[3] = {};
        ASSERT_GE(RoadRouteGetSpeed(it, w.s, reg), 1);
        EXPECT_NEAR(reg[0].speed, w.kmh < 0 ? -1 : w.kmh / 3.6, 1e-9) << w.s;
    }
    RoadRouteDeleteSpeedIter(it);
}

/* A lane from 3.0 m to 4.0 m over its section (the straight's 200 m) follows 3x^2 - 2x^3, as the
 * page says, not a straight line (3.25 m at a quarter). */
TEST(RoadFormatDoc, ALaneWidthChangeFollowsTheSmoothStep)
{
    const std::string text = replaced(roadtest::fixture("MinimalStraight"),
                                      "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0",
                                      "Link.0.LaneSection.0.LaneR.0 = 0 3.0 4.0 0 0 0 0");
    int rc = -1;
    roadtest::RoadPtr road = readText(text, &rc);
    ASSERT_EQ(rc, 0);
    const struct {
        double s, w;
    } want[] = {{0, 3}, {50, 3.15625}, {100, 3.5}, {150, 3.84375}, {200, 4}};
    for (const auto& c : want) {
        double w = 0, t = 0;
        ASSERT_EQ(RoadGetLaneWidth(road.get(), 0, -2, c.s, &w, &t), 0);
        EXPECT_NEAR(w, c.w, 1e-6) << "s " << c.s;
    }
}

/* A route whose next path cannot be reached stops there, and reading says where: the route's
 * name and the two paths; a junction that no connection path crosses is named too. */
TEST(RoadFormatDoc, ARouteThatCannotGoOnIsWarned)
{
    const std::string junction = roadtest::fixture("MinimalJunction");
    const std::string route = "Route.0.DrvPath:\n\t31\n\t50\n\t33\n";
    /* the two links without the junction, the second 10 m on */
    std::string apart = junction;
    for (const char* key : {"Junction.0.", "ConPath.0 "}) {
        for (size_t at = apart.find(key); at != std::string::npos; at = apart.find(key))
            apart.erase(at, apart.find('\n', at) - at + 1);
    }
    apart = replaced(replaced(replaced(apart, "Link.0.Junctions = -1 -1 0 0\n", ""), "Link.1.Junctions = 0 1 -1 -1\n", ""),
                     "Link.1.Node0 = 100 0 0 0", "Link.1.Node0 = 110 0 0 0");
    struct Case {
        const char* name;
        std::string text;
        const char* from;
        const char* to;
        double length;
    };
    const Case cases[] = {
        {"the connection path not given", replaced(junction, route, "Route.0.DrvPath:\n\t31\n\t33\n"), "lanepath 31",
         "lanepath 33", 90},
        {"two links without a junction", replaced(apart, route, "Route.0.DrvPath:\n\t31\n\t33\n"), "lanepath 31",
         "lanepath 33", 100},
        {"a lane path of the wrong way", replaced(junction, route, route + "\t30\n"), "lanepath 33", "lanepath 30", 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int rc = -1;
        roadtest::RoadPtr road = readText(c.text, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_NEAR(RoadRouteGetLength(road.get(), 40), c.length, 1e-6);
        const std::string want = std::string("Update route 'Route' (40) - removed all paths after ") + c.from +
                                 " from driving path beginning with " + c.to;
        int n = 0;
        for (int m = 0; m < road->nMsgs; ++m)
            n += want == road->Msgs[m].Text;
        EXPECT_EQ(n, 1) << want;
    }

    /* a junction with its area but no connection path: read, and warned about */
    std::string noPath = replaced(junction, route, "Route.0.DrvPath:\n\t31\n");
    noPath.erase(noPath.find("ConPath.0 "), noPath.find('\n', noPath.find("ConPath.0 ")) - noPath.find("ConPath.0 ") + 1);
    for (const bool withPath : {false, true}) {
        int rc = -1;
        roadtest::RoadPtr road = readText(withPath ? junction : noPath, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(roadtest::lastMsg(road.get()) == "Junction 20 - no connection paths: no route can pass it", !withPath)
            << roadtest::lastMsg(road.get());
    }
}

struct MinimalRoad {
    const char* file;
    double length, curv;              /* route length (m), reference-line curvature (1/m) */
    double s, x, y;                   /* a point of the route: s (m), its place on the reference line */
};

TEST(RoadFormatDoc, MinimalStraightAndCircleRead)
{
    const double r = 50;
    const MinimalRoad cases[] = {
        {"MinimalStraight", 200, 0, 150, 150, 0},
        /* a quarter round the circle about (0, 50) */
        {"MinimalCircle", 2 * M_PI * r, 1 / r, 0.25 * 2 * M_PI * r, r, r},
    };
    for (const MinimalRoad& c : cases) {
        SCOPED_TRACE(c.file);
        roadtest::RoadPtr road(RoadNew());
        ASSERT_EQ(RoadReadFile(road.get(), (std::string(KS_TEST_DATA_DIR) + "/" + c.file).c_str()), 0);
        EXPECT_EQ(RoadGetLinkCount(road.get()), 1);
        const int route = RoadGetRouteObjIdByName(road.get(), "Route");
        ASSERT_GE(route, 0);
        EXPECT_NEAR(RoadRouteGetLength(road.get(), route), c.length, 1e-6);
        tRoadEvalHandle* h = RoadNewEvalHandle(road.get(), 1, ROAD_EO_CURV, "format test");
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(RoadRouteSelect(h, route, 0), 0);
        tRoadRouteEvalIn in = {c.s, 0, 0, 0, 0};
        tRoadRouteEvalOut out = {};
        ASSERT_EQ(RoadRouteEval(h, nullptr, 0, &in, &out), 0);
        EXPECT_NEAR(out.x, c.x, 0.01);
        EXPECT_NEAR(out.y, c.y, 0.01);
        EXPECT_NEAR(out.Curv, c.curv, 2e-5) << "within the evaluation's spline, 0.05 %";
        RoadDeleteEvalHandle(h);
    }
}

/* The older segment form of the page, as a test run carries it: one link of the three pieces. */
TEST(RoadFormatDoc, OlderSegmentFormReads)
{
    roadtest::InfoPtr run(InfoCreate());
    ASSERT_GE(InfoRead(nullptr, run.get(), KS_TEST_DATA_DIR "/MinimalSegDef"), 0);
    roadtest::RoadPtr road(RoadNew());
    ASSERT_EQ(RoadReadInfo(road.get(), run.get()), 0);
    ASSERT_EQ(RoadGetLinkCount(road.get()), 1);
    EXPECT_NEAR(RoadGetLinkLength(road.get(), RoadGetLinkObjId(road.get(), 0)), 200 + 0.5 * M_PI * 50 + 100, 1e-6);
}

} // namespace
