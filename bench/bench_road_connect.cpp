// Benchmark of the builder finish of a junction grid: 3 x 4 junctions 1 km apart, joined by
// 17 straight links of 1 km (9 along the rows, 8 along the columns), every link end connected
// to the junction arm that points at its neighbour. Each iteration marks every object for
// update and finishes: the update over all phases (links, junctions, their reference lines),
// the link boxes and the quadtree.
// Run: build/release/bench/bench_road_connect --benchmark_min_time=1
#include "bench/roadJunctionGrid.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RoadBuilderFinishJunctionGrid(benchmark::State& state)
{
    tRoad* road = benchgrid::junctionGrid(false).road;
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
