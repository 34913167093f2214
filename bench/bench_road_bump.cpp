// Benchmarks of the bump evaluation on a straight 1 km link with one 3.5 m lane a side:
//  - BM_GeoEvalNoBumps / BM_GeoEvalBumps: RoadGeoEval with a warm handle stepping 1 cm along
//    the right lane, on the link without bumps and with 100 beams and cones spread along it (an
//    interval holds at most 4); target: the difference of the medians at most 150 ns.
//  - BM_EvalBump: RoadEvalBump of one beam at moving (u, v) (target 1 us).
// Run: build/release/bench/bench_road_bump --benchmark_repetitions=10
#include "road/eval/tests/roadEvalTestUtil.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace roadeval;

struct BumpRoad {
    RoadPtr road{RoadNew()};
    BuiltLink link;
    std::vector<int> bumps;
    explicit BumpRoad(bool withBumps)
    {
        LinkSpec s;
        s.segs = {segment(ST_Straight, 1000)};
        link = addLink(road.get(), s);
        for (int i = 0; withBumps && i < 100; ++i) {
            tRoadBumpParam p;
            memset(&p, 0, sizeof p);
            const double sb = 5 + 9.9 * i;
            p.Beam = {sb, -1.75, 0, 100, 15.0 * (i % 5), 0.05, {3, 0.5, 1, 0.5},
                      0,  0,     0, nullptr, nullptr, 0};
            bumps.push_back(RoadAddBump(road.get(), link.RefLineId,
                                        i % 2 == 0 ? OT_BumpBeam : OT_BumpCone, &p));
        }
        RoadBuilderFinish(road.get());
    }
};

void walk(benchmark::State& state, bool withBumps)
{
    static BumpRoad plain(false), bumpy(true);
    BumpRoad& r = withBumps ? bumpy : plain;
    HandlePtr h(RoadNewEvalHandle(r.road.get(), ROAD_BM_ALL, ROAD_EO_NORMAL, nullptr));
    double x = 1, dir = 0.01;
    tRoadGeoEvalOut out;
    for (auto _ : state) {
        const double p[3] = {x, -1.75, 0};
        benchmark::DoNotOptimize(RoadGeoEval(h.get(), nullptr, p, &out));
        x += dir;
        if (x > 999 || x < 1)
            dir = -dir;
    }
}

void BM_GeoEvalNoBumps(benchmark::State& state) { walk(state, false); }
void BM_GeoEvalBumps(benchmark::State& state) { walk(state, true); }

void BM_EvalBump(benchmark::State& state)
{
    static BumpRoad r(true);
    HandlePtr h(RoadNewEvalHandle(r.road.get(), 0, ROAD_EO_NORMAL, nullptr));
    tRoadBumpEvalIn in = {0, 0, r.bumps[10], 0};
    tRoadBumpEvalOut out;
    int k = 0;
    for (auto _ : state) {
        in.u = (k % 97) / 97.0;
        in.v = (k % 89) / 89.0;
        benchmark::DoNotOptimize(RoadEvalBump(h.get(), &in, &out));
        ++k;
    }
}

} // namespace

BENCHMARK(BM_GeoEvalNoBumps);
BENCHMARK(BM_GeoEvalBumps);
BENCHMARK(BM_EvalBump);
