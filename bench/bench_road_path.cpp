// Benchmarks of the path geometry queries on the 10 km network of the evaluation tests (ten
// 1 km links of straights, turns and clothoids, one 3.5 m lane a side), on a clothoid link:
//  - BM_PathLateralTUserHint: roadPathGetLateralT of a user path of 101 nodes (every 10 m)
//    with the caller's node hint, s stepping 1 cm back and forth (target 50 ns).
//  - BM_PathLateralTLane: the same on the link's right lane path (the lane centre).
//  - BM_LanePathPointAt: roadLanePathPointAt of the right lane path, path s stepping 1 cm
//    (target 300 ns).
// Run: build/release/bench/bench_road_path --benchmark_repetitions=10
#include "road/core/roadInt.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadPath.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/roadLane.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace roadeval;

constexpr int ClothoidLink = 2;

struct Network {
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    std::vector<BuiltLink> links;
    int lanePath = -1, userPath = -1;
    Network()
    {
        links = addNetwork(r);
        RoadBuilderUpdate(r, MAX_PHASES);   // path nodes are placed on the built line
        const BuiltLink& l = links[ClothoidLink];
        const tRoadUserPathParam up = {1, -1, -1, 1, 0};
        userPath = RoadAddUserPathWithId(r, l.ObjId, &up, -1);
        for (int i = 0; i <= 100; ++i) {
            const tRoadPathNodeParam n = {10.0 * i, 0.5 * std::sin(0.1 * i), -999, 0,
                                          l.RefLineId};
            RoadAddPathNode(r, userPath, &n, -1);
        }
        RoadBuilderFinish(r);
        int type = -1;
        lanePath = static_cast<tRoadLane*>(roadObjGetData(r, l.LaneId[1], &type))->LanePathId;
    }
};

Network& network()
{
    static Network net;
    return net;
}

/* s stepping 1 cm from 0.5 to 999.5 and back. */
struct Walk {
    double s = 0.5, step = 0.01;
    double next()
    {
        s += step;
        if (s > 999.5 || s < 0.5)
            step = -step;
        return s;
    }
};

void BM_PathLateralTUserHint(benchmark::State& state)
{
    Network& net = network();
    Walk w;
    int hint = -1;
    double t = 0, slope = 0;
    for (auto _ : state) {
        if (roadPathGetLateralT(net.r, net.userPath, w.next(), &hint, &t, &slope) != 0)
            state.SkipWithError("user path lateral t failed");
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_PathLateralTUserHint);

void BM_PathLateralTLane(benchmark::State& state)
{
    Network& net = network();
    Walk w;
    int hint = -1;
    double t = 0, slope = 0;
    for (auto _ : state) {
        if (roadPathGetLateralT(net.r, net.lanePath, w.next(), &hint, &t, &slope) != 0)
            state.SkipWithError("lane path lateral t failed");
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_PathLateralTLane);

void BM_LanePathPointAt(benchmark::State& state)
{
    Network& net = network();
    Walk w;
    double xy[2], dir[2], t = 0, slope = 0;
    for (auto _ : state) {
        if (roadLanePathPointAt(net.r, net.lanePath, w.next(), 0, xy, dir, &t, &slope) != 0)
            state.SkipWithError("lane path point failed");
        benchmark::DoNotOptimize(xy);
    }
}
BENCHMARK(BM_LanePathPointAt);

} // namespace
