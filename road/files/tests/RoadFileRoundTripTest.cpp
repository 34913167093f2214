// Roads with paths and routes written, read and written again: the second file is the first but
// for its FileCreator line, MaxUsedObjId is the highest id the file holds, and routes the road
// keeps unnamed come back named.
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "bench/roadJunctionGrid.h"
#include "road/eval/roadRoute.h"
#include "road/eval/tests/roadRouteTestUtil.h"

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

} // namespace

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
