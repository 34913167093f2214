// Benchmarks of the path graph on the junction grid: 3 x 4 junctions 1 km apart joined by 17
// straight links of 1 km with one lane a side, every lane with its lane path and every junction
// with its connection paths (right-hand traffic). One benchmark marks every object for update
// and finishes the road with all its paths; the other rebuilds the connection lists alone.
// Run: build/release/bench/bench_road_pathconn --benchmark_min_time=1
#include "bench/roadJunctionGrid.h"

#include <benchmark/benchmark.h>

namespace {

using benchgrid::junctionGridWithPaths;

int conPathCount(const tRoad* road)
{
    int n = 0;
    for (int i = 0; i < road->Junctions.nSlots; ++i)
        if (const tRoadJunction* j = road->Junctions.Slots[i])
            n += j->nConPaths;
    return n;
}

void BM_RoadBuilderFinishJunctionGridWithPaths(benchmark::State& state)
{
    tRoad* road = junctionGridWithPaths().road;
    for (auto _ : state) {
        roadMarkAllForUpdate(road);
        benchmark::DoNotOptimize(RoadBuilderFinish(road));
    }
    state.counters["lane_paths"] = road->LanePaths.n;
    state.counters["con_paths"] = conPathCount(road);
    RoadDelete(road);
}
BENCHMARK(BM_RoadBuilderFinishJunctionGridWithPaths)->Unit(benchmark::kMillisecond);

void BM_RoadPathsUpdateJunctionGrid(benchmark::State& state)
{
    tRoad* road = junctionGridWithPaths().road;
    for (auto _ : state)
        benchmark::DoNotOptimize(roadPathsUpdate(road));
    state.counters["lane_paths"] = road->LanePaths.n;
    state.counters["con_paths"] = conPathCount(road);
    RoadDelete(road);
}
BENCHMARK(BM_RoadPathsUpdateJunctionGrid)->Unit(benchmark::kMillisecond);

} // namespace
