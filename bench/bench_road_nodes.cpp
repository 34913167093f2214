// Benchmark of the evaluation of node values: a profile of 10 nodes with cubic pieces, evaluated
// at s walking along it and at random s.
// Run: build/release/bench/bench_road_nodes --benchmark_min_time=1
#include "road/core/roadNodeList.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr size_t kSamples = 4096; // power of two: the index wraps with a mask

struct Profile {
    tRoadNodeList List{0, 0, NK_Node1D, -1, nullptr};
    Profile()
    {
        for (int i = 0; i < 10; ++i) {
            tRoadNode1D r = {};
            r.Head.Id = -1;
            r.Value = (i * 7 % 5) * 0.3;
            r.Slope = ROAD_NODE_UNSET;
            r.Interp = NI_Cubic;
            r.RefObj = -1;
            roadNodeListInsert(nullptr, &List, 12.5 * i, &r, -1);
        }
        roadNodeListComplete(nullptr, &List, NI_Cubic, 0, 0, 0, ROAD_NODE_UNSET, 0, 112.5, 0,
                             ROAD_NODE_UNSET, 0);
    }
    ~Profile() { roadNodeListClear(nullptr, &List); }
};

void run(benchmark::State &state, const std::vector<double> &s)
{
    static Profile p;
    size_t k = 0;
    double v = 0, m = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(roadNodeListEvalPoly(&p.List, s[k], &v, &m));
        benchmark::DoNotOptimize(v);
        k = (k + 1) & (kSamples - 1);
    }
}

void BM_EvalPolyWalk(benchmark::State &state)
{
    std::vector<double> s(kSamples);
    for (size_t i = 0; i < kSamples; ++i)
        s[i] = 112.5 * static_cast<double>(i) / kSamples;
    run(state, s);
}
BENCHMARK(BM_EvalPolyWalk);

void BM_EvalPolyRandom(benchmark::State &state)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> pick(0.0, 112.5);
    std::vector<double> s(kSamples);
    for (auto &x : s)
        x = pick(rng);
    run(state, s);
}
BENCHMARK(BM_EvalPolyRandom);

} // namespace
