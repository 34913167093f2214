// Roads with paths and routes written, read and written again: the second file is the first but
// for its FileCreator line, MaxUsedObjId is the highest id the file holds, and routes the road
// keeps unnamed come back named. A road as reading leaves it is the road that building every
// object of it once more gives, to the bit, and has the update scheduler's lists that registering
// every object once more gives.
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "bench/roadJunctionGrid.h"
#include "road/eval/roadRoute.h"
#include "road/eval/tests/roadRouteTestUtil.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadFinish.h"
#include "road/geometry/roadLink.h"

#include "road/core/roadUpd.h"

#include <algorithm>
#include <bit>
#include <cstdint>

using namespace roadfiletest;

namespace {

int maxUsedObjId(const std::string& file)
{
    InfoPtr info(InfoCreate());
    int v = -1;
    EXPECT_GE(InfoRead(nullptr, info.get(), file.c_str()), 0);
    InfoGetInt(&v, info.get(), "MaxUsedObjId");
    return v;
}

/* Everything the finish computes and an evaluation reads, as text: each double by its bits. */
class Fingerprint {
public:
    explicit Fingerprint(tRoad* road, const std::string& dir) : road_(road)
    {
        const std::string file = dir + "/fingerprint.rd";
        EXPECT_EQ(RoadWriteFile(road, file.c_str(), nullptr), 0);
        out_ = withoutCreator(fileText(file));
        std::remove(file.c_str());
        values(road->BBox, 6);
        values(road->HeaderBBox, 6);
        values(&road->TotalLength, 1);
        out_ += " boxes " + std::to_string(road->nLookupBoxes) + "\n";
        for (int i = 0; i < road->Links.nSlots; ++i)
            if (const tRoadLink* link = road->Links.Slots[i])
                addLink(*link);
        for (int i = 0; i < road->Junctions.nSlots; ++i)
            if (const tRoadJunction* j = road->Junctions.Slots[i])
                values(j->BBox, 6);
        addSurface();
    }
    const std::string& text() const { return out_; }

private:
    tRoad* road_;
    std::string out_;

    void values(const double* v, int n)
    {
        for (int i = 0; i < n; ++i)
            out_ += " " + std::to_string(std::bit_cast<uint64_t>(v[i]));
        out_ += "\n";
    }
    void addLink(const tRoadLink& link)
    {
        values(link.BBox, 6);
        for (int b = 0; b < link.nBoxes; ++b) {
            values(link.Boxes[b].Min, 3);
            values(link.Boxes[b].Max, 3);
        }
        values(link.RefLine.BBox, 6);
        for (int b = 0; b < link.RefLine.nBoxes; ++b) {
            const tRoadBox& box = link.RefLine.Boxes[b];
            values(box.Min, 3);
            values(box.Max, 3);
            values(&box.s0, 1);
            values(&box.s1, 1);
        }
        out_ += " bumps " + std::to_string(link.BumpIntervals.n) + "\n";
    }
    /* The surface on a grid over the road's box: the lookup tree, links and junctions. */
    void addSurface()
    {
        tRoadEvalHandle* h = RoadNewEvalHandle(road_, 1, 1, "fingerprint");
        ASSERT_NE(h, nullptr);
        const double* b = road_->BBox;
        constexpr int N = 40;
        for (int i = 0; i <= N; ++i) {
            for (int k = 0; k <= N; ++k) {
                const double p[3] = {b[0] + (b[3] - b[0]) * i / N, b[1] + (b[4] - b[1]) * k / N, 0};
                tRoadGeoEvalOut o = {};
                const int rc = RoadGeoEval(h, nullptr, p, &o);
                out_ += std::to_string(rc) + " " + std::to_string(o.Class) + " " +
                        std::to_string(o.OnJunction);
                values(&o.x, 6);
                values(&o.Friction, 1);
            }
        }
        RoadDeleteEvalHandle(h);
    }
};

/* The fingerprint of a road read from a file, and of the same road once every object of it has
 * been built again. */
void expectReadIsFinal(const std::string& file, const std::string& dir)
{
    RoadPtr road(RoadNew());
    ASSERT_EQ(RoadReadFile(road.get(), file.c_str()), 0) << file;
    const Fingerprint read(road.get(), dir);
    roadMarkAllForUpdate(road.get());
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0) << file;
    const Fingerprint rebuilt(road.get(), dir);
    EXPECT_TRUE(read.text() == rebuilt.text()) << file;
    EXPECT_GT(road->nLookupBoxes, 0) << file;
}

/* Every entry's successor and predecessor updates, as the scheduler's diagnostics print them. */
std::string schedulerState(tRoad* road)
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    roadObjForEach(road, [road, f](tRoadObj* e) { roadUpdPrintObj(road, e, f); });
    fclose(f);
    std::string out(buf, len);
    free(buf);
    return out;
}

/* Reading registers again only the owners of nodes; registering every object again must add
 * nothing to what reading left. */
void expectReadRegistersAll(const std::string& file)
{
    RoadPtr road(RoadNew());
    ASSERT_EQ(RoadReadFile(road.get(), file.c_str()), 0) << file;
    const std::string read = schedulerState(road.get());
    road->StateFlags |= ROAD_SF_READING;   /* as the reader leaves nodes out */
    roadUpdRebuildAll(road.get(), 0);
    road->StateFlags &= ~ROAD_SF_READING;
    EXPECT_TRUE(read == schedulerState(road.get())) << file;
    EXPECT_NE(read.find("Printing successor updates"), std::string::npos) << file;
}

} // namespace

TEST_F(ProjectDir, AReadRoadHasTheSuccessorListsThatRegisteringItAgainGives)
{
    const benchgrid::Grid g = benchgrid::junctionGridWithPaths();
    RoadPtr built(g.road);
    ASSERT_GE(benchgrid::snakeRoute(g), 0);
    ASSERT_EQ(RoadWriteFile(built.get(), path("grid.rd").c_str(), nullptr), 0);
    expectReadRegistersAll(path("grid.rd"));
    const std::filesystem::path demo =
        std::filesystem::path(KS_TEST_DATA_DIR "/../../../../examples/demo/Data/Road")
            .lexically_normal();
    for (const auto& f : std::filesystem::directory_iterator(demo))
        expectReadRegistersAll(f.path().string());
    for (const char* f : {"MinimalCircle", "MinimalSegDef", "MinimalStraight", "OldRoad_80.rd"})
        expectReadRegistersAll(std::string(KS_TEST_DATA_DIR) + "/" + f);
}

TEST_F(ProjectDir, AReadRoadIsTheRoadThatBuildingItAgainGives)
{
    /* Junctions with their patches and connection paths, lane paths and a route. */
    const benchgrid::Grid g = benchgrid::junctionGridWithPaths();
    RoadPtr built(g.road);
    ASSERT_GE(benchgrid::snakeRoute(g), 0);
    ASSERT_EQ(RoadWriteFile(built.get(), path("grid.rd").c_str(), nullptr), 0);
    expectReadIsFinal(path("grid.rd"), dir_.string());

    /* The demo project's roads: turns, clothoids, profiles, markers, scene objects, routes. */
    const std::filesystem::path demo =
        std::filesystem::path(KS_TEST_DATA_DIR "/../../../../examples/demo/Data/Road")
            .lexically_normal();
    int files = 0;
    for (const auto& f : std::filesystem::directory_iterator(demo)) {
        expectReadIsFinal(f.path().string(), dir_.string());
        ++files;
    }
    EXPECT_GE(files, 8);
}

TEST_F(ProjectDir, JunctionGridWithPathsAndRouteRoundTrips)
{
    const benchgrid::Grid g = benchgrid::junctionGridWithPaths();
    RoadPtr built(g.road);
    const int route = benchgrid::snakeRoute(g);
    ASSERT_GE(route, 0);

    const RoundTrip rt = roundTrip(built.get(), roadDir_.string());
    EXPECT_EQ(withoutCreator(rt.First), withoutCreator(rt.Second));
    EXPECT_EQ(maxUsedObjId(path("rt-a.rd")), highestIdIn(rt.First));
    EXPECT_EQ(RoadGetLinkCount(rt.Again.get()), RoadGetLinkCount(built.get()));
    EXPECT_NEAR(RoadRouteGetLength(rt.Again.get(), route), RoadRouteGetLength(built.get(), route),
                1e-9);
    int* ids = nullptr;
    const int nBuilt = RoadGetPathObjIds(built.get(), g.junc[1][1], 4, &ids);
    free(ids);
    EXPECT_EQ(RoadGetPathObjIds(rt.Again.get(), g.junc[1][1], 4, &ids), nBuilt);
    free(ids);
}

TEST_F(ProjectDir, UnnamedRouteOverUserPathsComesBackAsRoute0)
{
    roadroute::Ring ring;
    const int route = ring.route();
    ASSERT_EQ(RoadRouteUpdate(ring.r, route), 0);

    const RoundTrip rt = roundTrip(ring.r, roadDir_.string());
    EXPECT_EQ(RoadGetRouteObjIdByName(rt.Again.get(), "Route_0"), route);
    EXPECT_NEAR(RoadRouteGetLength(rt.Again.get(), route), RoadRouteGetLength(ring.r, route),
                1e-9);
    EXPECT_EQ(maxUsedObjId(path("rt-a.rd")), highestIdIn(rt.First));
    /* Named now, the route keeps that name from the second file on. */
    EXPECT_NE(rt.Second.find("Route.0.Name = Route_0"), std::string::npos);
}
