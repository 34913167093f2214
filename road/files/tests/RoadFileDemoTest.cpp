// The demo project's road as the environment reads it: the test run names its road file, found
// below the project's Data/Road.
#include "road/core/tests/roadTestUtil.h"
#include "road/files/roadFiles.h"
#include "road/core/roadInt.h"
#include "road/eval/roadPathAttr.h"
#include "road/eval/roadRoute.h"
#include "road/geometry/tests/roadGeomTestUtil.h"
#include "params/Info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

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

/* Every attribute entry of every lane path, in order. */
std::vector<std::tuple<int, int, double, double, int, int>> laneAttrLists(tRoad* road)
{
    std::vector<std::tuple<int, int, double, double, int, int>> all;
    for (int k = 0; k < road->LanePaths.nSlots; ++k) {
        tRoadPath* p = road->LanePaths.Slots[k];
        for (int i = 0; p != nullptr && i < road->nPathAttrLists; ++i)
            if (const tRoadPathAttrList* l = roadPathAttrListAt(p, i))
                for (int e = 0; e < l->n; ++e)
                    all.emplace_back(p->ObjId, i, l->Items[e].s, l->Items[e].Value,
                                     l->Items[e].MarkerId, l->Items[e].Set);
    }
    return all;
}

/* The paths' attribute lists of a read road are those of everything read, the markers, signs
 * and mounts read after the paths among it: made again from the road, they come out the same. */
TEST(RoadFileDemo, AReadRoadsPathListsHoldAllItsObjects)
{
    const DataDirs dirs(Project + "/Data/Road");
    InfoPtr run(InfoCreate());
    ASSERT_GE(InfoRead(nullptr, run.get(), (Project + "/Data/TestRun/DemoRun").c_str()), 0);
    roadtest::RoadPtr road(RoadNew());
    tRoad* r = road.get();
    ASSERT_EQ(RoadReadInfo(r, run.get()), 0);
    ASSERT_GT(r->nPathAttrLists, 0);
    const auto read = laneAttrLists(r);
    EXPECT_FALSE(read.empty());
    r->PathListsFrom.Built = 0;
    ASSERT_EQ(roadPathListsUpdate(r), 0);
    EXPECT_EQ(laneAttrLists(r), read);
}

} // namespace
