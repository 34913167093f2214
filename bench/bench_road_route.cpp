// Benchmarks of routes on the junction grid: a route of 12 links (lane paths joined by the
// junctions' connection paths) snaking through the grid. One benchmark evaluates the route at
// (s, t) with a warm handle stepping 1 cm per call, with the frame, curvature, border distances
// and lanes; the other updates the route.
// Run: build/release/bench/bench_road_route --benchmark_min_time=1 --benchmark_repetitions=5
#include "bench/roadJunctionGrid.h"
#include "road/eval/roadRoute.h"

#include <benchmark/benchmark.h>

namespace {

using benchgrid::Grid;
using benchgrid::snakeRoute;

void BM_RoadRouteEvalST(benchmark::State& state)
{
    const Grid g = benchgrid::junctionGridWithPaths();
    const int route = snakeRoute(g);
    const double length = RoadRouteGetLength(g.road, route);
    tRoadEvalHandle* h = RoadNewEvalHandle(g.road, 1, 0x327, "bench");
    RoadRouteSelect(h, route, 0);
    tRoadRouteEvalIn in = {0, -1.75, 0, 0, 0};
    tRoadRouteEvalOut out = {};
    int failed = 0;
    for (auto _ : state) {
        in.s += 0.01;
        if (in.s > length)
            in.s = 0;
        failed += RoadRouteEval(h, nullptr, 0, &in, &out) != 0;
        benchmark::DoNotOptimize(out);
    }
    state.counters["elements"] = roadRouteOf(g.road, route)->nElems;
    state.counters["length_m"] = length;
    state.counters["failed"] = failed;
    RoadDeleteEvalHandle(h);
    RoadDelete(g.road);
}
BENCHMARK(BM_RoadRouteEvalST)->Unit(benchmark::kNanosecond);

void BM_RoadRouteUpdate(benchmark::State& state)
{
    const Grid g = benchgrid::junctionGridWithPaths();
    const int route = snakeRoute(g);
    for (auto _ : state)
        benchmark::DoNotOptimize(roadRouteUpdate(g.road, route));
    state.counters["elements"] = roadRouteOf(g.road, route)->nElems;
    RoadDelete(g.road);
}
BENCHMARK(BM_RoadRouteUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
