// Benchmark of the older route model on the junction grid: the snake of 12 links as a route of
// link elements with passages and the path of right-hand traffic, evaluated at (s, t) with a
// warm handle stepping 1 cm per call, with the frame, curvature, border distances and lanes.
// Run: build/release/bench/bench_road_legacyroute --benchmark_min_time=1 --benchmark_repetitions=5
#include "bench/roadJunctionGrid.h"
#include "road/eval/roadLegacyRoute.h"

#include <benchmark/benchmark.h>

namespace {

using benchgrid::Grid;

void BM_RoadLegacyRouteEvalST(benchmark::State& state)
{
    const Grid g = benchgrid::junctionGrid(true);
    /* Finished first: the first finish rebuilds the links, which drops routes using them. */
    RoadBuilderFinish(g.road);
    g.road->ModelFlags |= ROAD_MF_OLD_ROUTES;
    const int route = RoadAddRoute(g.road);
    for (const benchgrid::RouteStep& st : benchgrid::snakeSteps(g))
        RoadRouteAddLink(g.road, route, st.link, st.along ? 0 : 1);
    roadLegacyRouteBuild(g.road, route, -1);
    RoadRouteUpdate(g.road, route);
    RoadBuilderFinish(g.road);   /* adding the route marked the road for update */
    const double length = RoadRouteGetLength(g.road, route);
    tRoadEvalHandle* h = RoadNewEvalHandle(g.road, 1, 0x327, "bench");
    RoadRouteSelect(h, route, 1);
    tRoadRouteEvalIn in = {0, 0, 0, 0, 0};
    tRoadRouteEvalOut out = {};
    int failed = 0;
    for (auto _ : state) {
        in.s += 0.01;
        if (in.s > length)
            in.s = 0;
        failed += RoadRouteEval(h, nullptr, 0, &in, &out) != 0;
        benchmark::DoNotOptimize(out);
    }
    state.counters["elements"] = RoadRouteGetNLinksById(g.road, route);
    state.counters["length_m"] = length;
    state.counters["failed"] = failed;
    RoadDeleteEvalHandle(h);
    RoadDelete(g.road);
}
BENCHMARK(BM_RoadLegacyRouteEvalST)->Unit(benchmark::kNanosecond);

} // namespace
