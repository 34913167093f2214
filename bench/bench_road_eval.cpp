// Benchmarks of the point evaluation on a 10 km network: ten links of 1 km, 50 m apart, of
// straights, turns and clothoids, one 3.5 m lane and a 0.5 m margin a side, elevation and slope
// profiles (built through the interface by the evaluation tests' helper).
//  - BM_GeoEvalWarm: RoadGeoEval with a warm handle stepping 1 cm along a lane of a clothoid
//    link; run with repetitions, the median is the figure (target 300 ns).
//  - BM_GeoEvalMillion: 10^6 such calls back and forth along the lane per iteration (target
//    0.5 s), with the handle's global searches as a counter (one expected).
//  - BM_GeoEvalCold: a global search from a reset handle at random points (target 20 us).
//  - BM_GeoEvalCrossingWarm: RoadGeoEval with a warm handle stepping 1 cm back and forth from
//    one link across a 4-arm crossing onto the opposite link (target median 1 us).
//  - BM_RoadBuilderFinishEval: RoadBuilderFinish of the network after marking everything for
//    update (target 100 ms).
// Run: build/release/bench/bench_road_eval --benchmark_repetitions=10
#include "road/core/roadInt.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/tests/roadConnectTestUtil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

using namespace roadeval;

struct Network {
    RoadPtr road{RoadNew()};
    std::vector<BuiltLink> links;
    Network()
    {
        links = addNetwork(road.get());
        RoadBuilderFinish(road.get());
    }
    /* Points on the right lane's centre of a link every `step` m. */
    std::vector<std::array<double, 3>> lanePoints(int link, double step) const
    {
        HandlePtr h(RoadNewEvalHandle(road.get(), 0, 0, nullptr));
        std::vector<std::array<double, 3>> pts;
        for (double s = 0.5; s < 999.5; s += step) {
            tRoadLinkEvalIn in = {links[link].LinkId, 1, s, -1.75, 0, 0, 0};
            tRoadLinkEvalOut out;
            if (RoadLinkEval(h.get(), nullptr, &in, &out) == 0)
                pts.push_back({out.x, out.y, out.z});
        }
        return pts;
    }
};

Network& network()
{
    static Network net;
    return net;
}

/* 1 cm steps along the right lane of the clothoid link, back and forth (the handle stays on
 * its link), and a handle that evaluates them. */
struct LaneWalk {
    std::vector<std::array<double, 3>> Pts = network().lanePoints(2, 0.01);
    HandlePtr Handle{RoadNewEvalHandle(network().road.get(), 1, ROAD_EO_NORMAL, "bench")};
    long i = 0, dir = 1;
    tRoadGeoEvalOut Out;
    int step()
    {
        if (i + dir < 0 || i + dir >= long(Pts.size()))
            dir = -dir;
        i += dir;
        return RoadGeoEval(Handle.get(), nullptr, Pts[size_t(i)].data(), &Out);
    }
    void report(benchmark::State& state, int failed) const
    {
        int nEval = 0, nGlobal = 0;
        RoadEvalGetStats(Handle.get(), &nEval, &nGlobal);
        state.counters["global_searches"] = nGlobal;
        state.counters["failed"] = failed;
    }
};

void BM_GeoEvalWarm(benchmark::State& state)
{
    LaneWalk walk;
    int failed = walk.step();   /* warms the handle: the one global search */
    for (auto _ : state) {
        failed += walk.step() != 0;
        benchmark::ClobberMemory();
    }
    walk.report(state, failed);
}
BENCHMARK(BM_GeoEvalWarm);

void BM_GeoEvalMillion(benchmark::State& state)
{
    LaneWalk walk;
    int failed = 0;
    for (auto _ : state) {
        RoadResetEvalHandle(walk.Handle.get(), nullptr);
        for (int k = 0; k < 1000000; k++)
            failed += walk.step() != 0;
    }
    walk.report(state, failed);
}
BENCHMARK(BM_GeoEvalMillion)->Unit(benchmark::kMillisecond);

void BM_GeoEvalCold(benchmark::State& state)
{
    Network& net = network();
    std::vector<std::array<double, 3>> pts;
    for (int l = 0; l < 10; l++)
        for (const auto& p : net.lanePoints(l, 7.3))
            pts.push_back(p);
    std::shuffle(pts.begin(), pts.end(), std::mt19937(3));
    HandlePtr h(RoadNewEvalHandle(net.road.get(), 1, ROAD_EO_NORMAL, "bench"));
    tRoadGeoEvalOut out;
    size_t i = 0;
    int failed = 0;
    for (auto _ : state) {
        if (++i == pts.size())
            i = 0;
        RoadResetEvalHandle(h.get(), nullptr);
        failed += RoadGeoEval(h.get(), nullptr, pts[i].data(), &out) != 0;
    }
    state.counters["failed"] = failed;
}
BENCHMARK(BM_GeoEvalCold)->Unit(benchmark::kMicrosecond);

/* Arms at 0, 90, 180 and 270 degrees, 10 m, main arms 0 and 180, four flat 50 m links from
 * the arms' ends outwards, one 3.5 m lane a side. */
struct Crossing {
    RoadPtr road{RoadNew()};
    Crossing()
    {
        tRoad* r = road.get();
        const tRoadJunctionParam jp = roadtest::juncParam(0, 0, 0);
        const int junc = RoadAddJunction(r, &jp);
        int arms[4];
        for (int i = 0; i < 4; i++) {
            const tRoadJunctionArmParam ap = roadtest::armParam(90.0 * i, 10);
            arms[i] = RoadAddJunctionArm(r, junc, &ap);
        }
        RoadSetJunctionMainArms(r, junc, arms[0], arms[2]);
        for (int i = 0; i < 4; i++) {
            LinkSpec s;
            s.x0 = 10 * std::cos(M_PI / 2 * i);
            s.y0 = 10 * std::sin(M_PI / 2 * i);
            s.headingDeg = 90.0 * i;
            s.segs = {segment(ST_Straight, 50)};
            RoadConnectLinkToJunctionArm(r, arms[i], addLink(r, s).ObjId, 0, 0);
        }
        RoadBuilderFinish(r);
    }
};

void BM_GeoEvalCrossingWarm(benchmark::State& state)
{
    Crossing c;
    HandlePtr h(RoadNewEvalHandle(c.road.get(), 1, ROAD_EO_NORMAL, "bench"));
    tRoadGeoEvalOut out;
    const long n = 8000;   /* x from -40 to 40 m in the right lane */
    long i = 0, dir = 1;
    int failed = 0, onJunction = 0;
    auto step = [&] {
        if (i + dir < 0 || i + dir > n)
            dir = -dir;
        i += dir;
        const double p[3] = {-40 + 0.01 * double(i), -1.75, 0};
        return RoadGeoEval(h.get(), nullptr, p, &out);
    };
    failed += step() != 0;   /* warms the handle: the one global search */
    for (auto _ : state) {
        failed += step() != 0;
        onJunction += out.OnJunction;
        benchmark::ClobberMemory();
    }
    int nEval = 0, nGlobal = 0;
    RoadEvalGetStats(h.get(), &nEval, &nGlobal);
    state.counters["global_searches"] = nGlobal;
    state.counters["failed"] = failed;
    state.counters["on_junction"] = onJunction;
}
BENCHMARK(BM_GeoEvalCrossingWarm);

void BM_RoadBuilderFinishEval(benchmark::State& state)
{
    Network& net = network();
    for (auto _ : state) {
        roadMarkAllForUpdate(net.road.get());
        benchmark::DoNotOptimize(RoadBuilderFinish(net.road.get()));
    }
    state.counters["boxes"] = RoadGetLookupBoxCount(net.road.get());
    state.counters["length_m"] = RoadGetTotalLength(net.road.get());
}
BENCHMARK(BM_RoadBuilderFinishEval)->Unit(benchmark::kMillisecond);

} // namespace
