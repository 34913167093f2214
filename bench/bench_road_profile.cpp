// Benchmark of the height of a link's surface: elevation, slope and camber profiles of 10 nodes
// each over a link of 1000 m, z with both derivatives at (s, t) walking along the link and at
// random points.
// Run: build/rel/bench/bench_road_profile --benchmark_min_time=1
#include "road/geometry/roadZProfile.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr size_t kSamples = 4096; // power of two: the index wraps with a mask
constexpr double kLength = 1000;

struct Profiles {
    tRoadZProfile P[3] = {};
    Profiles()
    {
        for (int k = 0; k < 3; ++k) {
            P[k].Kind = k;
            P[k].Pieces = {0, 0, NK_Node1D, -1, nullptr};
            for (int i = 0; i < 10; ++i) {
                tRoadNode1D r = {};
                r.Head.Id = -1;
                r.Value = (k == 0 ? 100.0 : 0.0) + ((i * 7 + k) % 5) * (k == 0 ? 0.8 : 0.01);
                r.Slope = ROAD_NODE_UNSET;
                r.Interp = NI_Cubic;
                r.RefObj = -1;
                roadNodeListInsert(nullptr, &P[k].Pieces, kLength / 9 * i, &r, -1);
            }
            roadNodeListComplete(nullptr, &P[k].Pieces, NI_Cubic, 0, 0, 0, ROAD_NODE_UNSET, 0,
                                 kLength, 0, ROAD_NODE_UNSET, 0);
        }
    }
    ~Profiles()
    {
        for (auto& p : P)
            roadNodeListClear(nullptr, &p.Pieces);
    }
};

/* z, dz/ds, dz/dt from the three profiles, as the link surface combines them. */
inline int surfaceZ(const Profiles& p, double s, double t, double out[3])
{
    double v[3] = {0, 0, 0}, d[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        if (roadZProfileEval(&p.P[k], s, &v[k], &d[k]) < 0)
            return -1;
    }
    out[0] = v[0] + (v[1] + v[2] * t) * t;
    out[1] = d[0] + (d[1] + d[2] * t) * t;
    out[2] = v[1] + 2 * v[2] * t;
    return 0;
}

void run(benchmark::State& state, const std::vector<double>& s)
{
    static Profiles p;
    size_t k = 0;
    double z[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(surfaceZ(p, s[k], 1.75, z));
        benchmark::DoNotOptimize(z);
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

BENCHMARK_MAIN();
