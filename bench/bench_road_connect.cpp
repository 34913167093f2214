// Benchmark of the builder finish of a junction grid: 3 x 4 junctions 1 km apart, joined by
// 17 straight links of 1 km (9 along the rows, 8 along the columns), every link end connected
// to the junction arm that points at its neighbour. Each iteration marks every object for
// update and finishes: the update over all phases (links, junctions, their reference lines),
// the link boxes and the quadtree.
// Run: build/rel/bench/bench_road_connect --benchmark_min_time=1
#include "road/core/roadInt.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 3, Cols = 4;
constexpr double Spacing = 1000;   /* m */

tRoad* junctionGrid()
{
    tRoad* road = RoadNew();
    int junc[Rows][Cols];
    int arm[Rows][Cols][4];   /* towards east, north, west, south; -1 none */
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c) {
            tRoadJunctionParam jp = {};
            jp.x = c * Spacing;
            jp.y = r * Spacing;
            jp.Friction = 1;
            jp.SpeedType = 7;
            junc[r][c] = RoadAddJunction(road, &jp);
            const bool has[4] = {c + 1 < Cols, r + 1 < Rows, c > 0, r > 0};
            for (int k = 0; k < 4; ++k) {
                arm[r][c][k] = -1;
                if (!has[k])
                    continue;
                tRoadJunctionArmParam ap = {};
                ap.DistKind = AD_Length;
                ap.Dist = 10;
                ap.Angle = 90.0 * k;
                ap.LinkId = -1;
                arm[r][c][k] = RoadAddJunctionArm(road, junc[r][c], &ap);
            }
        }
    }
    auto link = [&](int r0, int c0, int r1, int c1, int dir) {
        tRoadLinkParam p = {};
        p.Node0[0] = c0 * Spacing;
        p.Node0[1] = r0 * Spacing;
        p.Node1[0] = c1 * Spacing;
        p.Node1[1] = r1 * Spacing;
        p.Heading0 = p.Heading1 = 90.0 * dir;
        p.Junc0 = p.Junc1 = p.Arm0 = p.Arm1 = -1;
        p.Friction = 1;
        p.SpeedType = 7;
        const int id = RoadAddLink(road, &p);
        tRoadSegmentParam s = {};
        s.Kind = ST_Straight;
        s.P[0] = Spacing;
        RoadAddSegment(road, static_cast<tRoadLink*>(roadObjEntry(road, id)->Record)->RefLine.ObjId,
                       &s, -1, -1, -1);
        RoadConnectLinkToJunctionArm(road, arm[r0][c0][dir], id, 0, 0);
        RoadConnectLinkToJunctionArm(road, arm[r1][c1][(dir + 2) % 4], id, 1, 0);
    };
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c) {
            if (c + 1 < Cols)
                link(r, c, r, c + 1, 0);
            if (r + 1 < Rows)
                link(r, c, r + 1, c, 1);
        }
    }
    return road;
}

void BM_RoadBuilderFinishJunctionGrid(benchmark::State& state)
{
    tRoad* road = junctionGrid();
    for (auto _ : state) {
        roadMarkAllForUpdate(road);
        benchmark::DoNotOptimize(RoadBuilderFinish(road));
    }
    state.counters["links"] = RoadGetLinkCount(road);
    state.counters["junctions"] = RoadGetJunctionCount(road);
    state.counters["length_m"] = RoadGetTotalLength(road);
    RoadDelete(road);
}
BENCHMARK(BM_RoadBuilderFinishJunctionGrid)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
