// Benchmark of the height of a link's surface (roadLinkCalcZ): elevation, slope and camber
// profiles of 10 nodes each over a link of 1000 m, z with both derivatives at (s, t) walking
// along the link and at random points.
// Run: build/release/bench/bench_road_profile --benchmark_min_time=1
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr size_t kSamples = 4096; // power of two: the index wraps with a mask
constexpr double kLength = 1000;

/* A link record holding three profiles with their pieces; nothing else of it is read. */
/* A link record holding three profiles with their pieces; nothing else of it is read. */
struct Surface {
    tRoadLink Link = {};
    tRoadZProfile Profiles[3] = {};
    Surface()
    {
        for (int k = 0; k < 3; ++k) {
            Link.ZProfile[k] = &Profiles[k];
            tRoadNodeList& pieces = Profiles[k].Pieces;
            pieces = {0, 0, NK_Node1D, -1, nullptr};
            for (int i = 0; i < 10; ++i) {
                tRoadNode1D r = {};
                r.Head.Id = -1;
                r.Value = (k == 0 ? 100.0 : 0.0) + ((i * 7 + k) % 5) * (k == 0 ? 0.8 : 0.01);
                r.Slope = ROAD_NODE_UNSET;
                r.Interp = NI_Cubic;
                r.RefObj = -1;
                roadNodeListInsert(nullptr, &pieces, kLength / 9 * i, &r, -1);
            }
            roadNodeListComplete(nullptr, &pieces, NI_Cubic, 0, 0, 0, ROAD_NODE_UNSET, 0, kLength,
                                 0, ROAD_NODE_UNSET, 0);
        }
    }
    ~Surface()
    {
        for (auto& p : Profiles)
            roadNodeListClear(nullptr, &p.Pieces);
    }
};

void run(benchmark::State& state, const std::vector<double>& s)
{
    static Surface surface;
    size_t k = 0;
    double z = 0, zs = 0, zt = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(roadLinkCalcZ(&surface.Link, s[k], 1.75, &z, &zs, &zt));
        benchmark::DoNotOptimize(z);
        benchmark::DoNotOptimize(zs);
        benchmark::DoNotOptimize(zt);
        k = (k + 1) & (kSamples - 1);
    }
}

void BM_SurfaceZWalk(benchmark::State& state)
{
    std::vector<double> s(kSamples);
    for (size_t i = 0; i < kSamples; ++i)
        s[i] = kLength * static_cast<double>(i) / kSamples;
    run(state, s);
}
BENCHMARK(BM_SurfaceZWalk);

void BM_SurfaceZRandom(benchmark::State& state)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pick(0.0, kLength);
    std::vector<double> s(kSamples);
    for (auto& x : s)
        x = pick(rng);
    run(state, s);
}
BENCHMARK(BM_SurfaceZRandom);

} // namespace
