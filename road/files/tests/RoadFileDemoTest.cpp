// The demo project's road as the environment reads it: the test run names its road file, found
// below the project's Data/Road.
#include "road/core/tests/roadTestUtil.h"
#include "road/files/roadFiles.h"
#include "road/eval/roadRoute.h"
#include "road/geometry/tests/roadGeomTestUtil.h"
#include "params/Info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using roadtest::RoadPtr;
using roadtest::InfoPtr;

namespace {

/* The data folder of these tests need not exist: the path is shortened as text. */
const std::string Project =
    std::filesystem::path(KS_TEST_DATA_DIR "/../../../../examples/demo").lexically_normal();

/* Points the road's data directories at the project for one test. */
struct DataDirs {
    explicit DataDirs(const std::string& dir)
    {
        const char* dirs[] = {dir.c_str(), nullptr};
        RoadSetDataDirs(dirs);
    }
    ~DataDirs()
    {
        const char* none[] = {nullptr};
        RoadSetDataDirs(none);
    }
};

TEST(RoadFileDemo, DemoRunReadsTheDemoRoadWithItsRoute)
{
    const DataDirs dirs(Project + "/Data/Road");
    InfoPtr run(InfoCreate());
    ASSERT_GE(InfoRead(nullptr, run.get(), (Project + "/Data/TestRun/DemoRun").c_str()), 0);
    roadtest::RoadPtr road(RoadNew());
    ASSERT_EQ(RoadReadInfo(road.get(), run.get()), 0);

    EXPECT_EQ(RoadGetLinkCount(road.get()), 1);
    const int route = RoadGetRouteObjIdByName(road.get(), "Route");
    ASSERT_GE(route, 0);
    const double length = RoadRouteGetLength(road.get(), route);
    EXPECT_NEAR(length, 200 + 50 * M_PI + 300, 1e-6);
    EXPECT_NEAR(length, 657.080, 5e-4);

    tRoadEvalHandle* h = RoadNewEvalHandle(road.get(), 1, 0, "demo test");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(RoadRouteSelect(h, route, 0), 0);
    struct Case {
        double s, x, y;
    };
    /* Along the first straight, half way round the turn about (200, 100), near the end. */
    const Case cases[] = {{100, 100, 0}, {278.540, 270.711, 29.289}, {657.07, 300, 399.990}};
    for (const Case& c : cases) {
        tRoadRouteEvalIn in = {c.s, 0, 0, 0, 0};
        tRoadRouteEvalOut out = {};
        ASSERT_EQ(RoadRouteEval(h, nullptr, 0, &in, &out), 0) << c.s;
        EXPECT_NEAR(out.x, c.x, 0.01) << c.s;
        EXPECT_NEAR(out.y, c.y, 0.01) << c.s;
    }
    tRoadRouteEvalIn beyond = {657.0796 + 0.01, 0, 0, 0, 0};
    tRoadRouteEvalOut out = {};
    EXPECT_EQ(RoadRouteEval(h, nullptr, 0, &beyond, &out), -120);
    RoadDeleteEvalHandle(h);
}

} // namespace
