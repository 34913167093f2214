// The two minimal road files of road/FORMAT.md, read as a user's first road is read: a straight
// of 200 m and a full circle of radius 50 m, each with its lanes and a route on the right lane.
#include "road/core/tests/roadTestUtil.h"
#include "road/eval/roadRoute.h"
#include "road/files/roadFiles.h"
#include "params/Info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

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
