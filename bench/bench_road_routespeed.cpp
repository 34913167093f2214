// Speed regions ahead along a route: the 12-link route through the junction grid carries a speed
// marker every 200 m of its links (valid in the route's direction). A warm speed iterator is
// asked every call at a route s 1 cm further on with a 300 m look-ahead, as the driver model
// does every cycle.
// Run: build/release/bench/bench_road_routespeed --benchmark_min_time=1 --benchmark_repetitions=5
#include "bench/roadJunctionGrid.h"
#include "road/eval/roadRoute.h"

#include <benchmark/benchmark.h>

namespace {

using benchgrid::Grid;

void BM_RoadRouteGetSpeed(benchmark::State& state)
{
    const Grid g = benchgrid::junctionGridWithPaths();
    int k = 0;
    for (const benchgrid::RouteStep& st : benchgrid::snakeSteps(g))
        for (double s = 100; s < benchgrid::Spacing; s += 200, ++k) {
            tRoadMarkerParam p = {};
            p.DrvSpeed = {s, s, 0, 0, 0, 0, st.along ? 1 : -1, k % 2 == 0 ? 50.0 : 80.0,
                          const_cast<char*>("kmh"), nullptr};
            RoadAddMarkerAuto(g.road, st.link, OT_MarkerDrvSpeed, &p);
        }
    const int route = benchgrid::snakeRoute(g);
    const double length = RoadRouteGetLength(g.road, route);
    tRoadRouteSpeedIter* it = RoadRouteNewSpeedIter(g.road, route, 300, "bench");
    tRoadSpeedRegion out[3];
    double s = 0;
    int regions = 0, calls = 0;
    for (auto _ : state) {
        s += 0.01;
        if (s >= length)
            s = 0;
        regions += RoadRouteGetSpeed(it, s, out);
        ++calls;
        benchmark::DoNotOptimize(out);
    }
    state.counters["elements"] = roadRouteOf(g.road, route)->nElems;
    state.counters["length_m"] = length;
    state.counters["regions_per_call"] = calls > 0 ? static_cast<double>(regions) / calls : 0;
    RoadRouteDeleteSpeedIter(it);
    RoadDelete(g.road);
}
BENCHMARK(BM_RoadRouteGetSpeed)->Unit(benchmark::kNanosecond);

} // namespace
