// Benchmark of road completion with every option on the junction grid of the road benchmarks:
// 3 x 4 junctions 1 km apart joined by 17 straight links of 1 km with one lane a side. Each
// iteration completes a freshly built grid (border lanes, classification, offsets, bridge
// search, link and junction markings, the rebuild of everything), so the first-time work is
// what is measured; building and deleting the grid are not timed. Target: at most 1 s.
// Run: build/release/bench/bench_road_complete --benchmark_min_time=1
#include "bench/roadJunctionGrid.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RoadCompleteAllJunctionGrid(benchmark::State& state)
{
    int objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tRoad* road = benchgrid::junctionGrid(true).road;
        RoadBuilderFinish(road);
        state.ResumeTiming();
        RoadComplete(road, RCO_All);
        state.PauseTiming();
        objects = road->nObjs;
        RoadDelete(road);
        state.ResumeTiming();
    }
    state.counters["objects_after"] = objects;
}
BENCHMARK(BM_RoadCompleteAllJunctionGrid)->Unit(benchmark::kMillisecond);

} // namespace
