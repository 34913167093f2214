// Benchmark of road completion on the junction grid of the road benchmarks (3 x 4 junctions,
// 17 links of 1 km with one lane a side): the lane steps alone (border lanes, split and fork
// lanes, centring and arm offsets) and RoadComplete with every option. Each iteration builds a
// fresh grid outside the timing. Target for every option: at most 1 s.
// Run: build/rel/bench/bench_road_completelanes --benchmark_min_time=1
#include "roadJunctionGrid.h"

#include <benchmark/benchmark.h>

namespace {

void complete(benchmark::State& state, int opt)
{
    for (auto _ : state) {
        state.PauseTiming();
        benchgrid::Grid g = benchgrid::junctionGrid(true);
        RoadBuilderFinish(g.road);
        state.ResumeTiming();
        RoadComplete(g.road, opt);
        state.PauseTiming();
        RoadDelete(g.road);
        state.ResumeTiming();
    }
}

void BM_RoadCompleteLanes(benchmark::State& state)
{
    complete(state, RCO_BorderLanes | RCO_JunctionLanes | RCO_LateralOffsets | RCO_ArmOffsets);
}
void BM_RoadCompleteAll(benchmark::State& state) { complete(state, RCO_All); }

} // namespace

BENCHMARK(BM_RoadCompleteLanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoadCompleteAll)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
