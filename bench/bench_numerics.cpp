/*
 * Benchmarks of the numerics module's per-cycle paths: lookup map and spline map evaluation,
 * and one Newton solve of a small fixed system.
 * Run: build/release/bench/bench_numerics --benchmark_min_time=1
 */
#include "numerics/Numerics.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kPoints = 100;
constexpr int kGrid = 20;
constexpr size_t kSamples = 4096;   /* power of two: the index wraps with a mask */

// Both ends belong to the axis, so n must be at least 2, as n - 1 is the divisor. axis(100, 0, 99)
// gives x[i] = i.
std::vector<double> axis(int n, double start, double end)
{
    std::vector<double> x((size_t)n);
    for (int i = 0; i < n; i++)
        x[(size_t)i] = start + (end - start) * i / (n - 1);
    return x;
}

/* A listed axis that is not evenly spaced, so the search does real work. */
std::vector<double> unevenAxis(int n)
{
    std::vector<double> x((size_t)n);
    // The sine moves each point by at most 0.3, and neighbouring points stay between about 0.7 and
    // 1.3 apart, so the axis still rises strictly.
    for (int i = 0; i < n; i++)
        x[(size_t)i] = i + 0.3 * std::sin(i);
    return x;
}

// The seed is fixed, so that repeated runs evaluate the same inputs and their times can be
// compared.
std::vector<double> randomSamples(double lo, double hi, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> s(kSamples);
    for (double& v : s)
        v = u(rng);
    return s;
}

/* Small steps back and forth over the axis, as a model's input moves from cycle to cycle. */
std::vector<double> sweptSamples(double lo, double hi)
{
    std::vector<double> s(kSamples);
    for (size_t i = 0; i < kSamples; i++) {
        double phase = (double)i / kSamples;
        // Starts at lo, reaches hi at i = 2048 and comes back next to lo at the end, so going
        // round from the last sample to the first makes no jump. From -1 to 100 the largest step
        // is about 0.08, well below the spacing of the points.
        s[i] = lo + (hi - lo) * 0.5 * (1 - std::cos(2 * M_PI * phase));
    }
    return s;
}

// Mode 1 goes with evenly spaced points, mode 0 with listed ones; axis and mode must be changed
// together. The caller deletes the map.
LinMap* makeLinMap(int mode)
{
    std::vector<double> x = mode == 1 ? axis(kPoints, 0, kPoints - 1) : unevenAxis(kPoints);
    std::vector<float> y((size_t)kPoints);
    for (int i = 0; i < kPoints; i++)
        y[(size_t)i] = (float)std::sin(0.1 * i);
    return LinMap_NewDbl(x.data(), y.data(), kPoints, mode);
}

// xs must hold kSamples values, since the index runs through all of 0 to 4095 whatever the
// vector's size. Map and samples are made before the loop and are not timed.
void evalLinMap(benchmark::State& state, int mode, const std::vector<double>& xs)
{
    LinMap* map = makeLinMap(mode);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LinMap_Eval(map, xs[i]));
        // 4095 + 1 = 4096, and 4096 & 4095 = 0; this avoids a division or branch in the timed
        // loop.
        i = (i + 1) & (kSamples - 1);
    }
    LinMap_Delete(map);
}

void BM_LinMapEvalEquidist(benchmark::State& state)
{
    // The inputs reach one unit past each end of the axis 0 to 99, so about 2 % of the evaluations
    // fall outside it.
    evalLinMap(state, 1, randomSamples(-1, kPoints, 1));
}
BENCHMARK(BM_LinMapEvalEquidist);

void BM_LinMapEvalListedSwept(benchmark::State& state)
{
    // The cosine lingers at its ends, so more than a tenth of these inputs lie outside the axis.
    evalLinMap(state, 0, sweptSamples(-1, kPoints));
}
BENCHMARK(BM_LinMapEvalListedSwept);

void BM_LinMapEvalListedRandom(benchmark::State& state)
{
    // Same map as the swept case, but successive inputs are unrelated; the difference between the
    // two times is the effect of the input order.
    evalLinMap(state, 0, randomSamples(-1, kPoints, 2));
}
BENCHMARK(BM_LinMapEvalListedRandom);

void evalLinMap2D(benchmark::State& state, int mode)
{
    std::vector<double> x1 = mode == 1 ? axis(kGrid, 0, kGrid - 1) : unevenAxis(kGrid);
    std::vector<double> x2 = mode == 1 ? axis(kGrid, 0, kGrid - 1) : unevenAxis(kGrid);
    std::vector<float> z((size_t)(kGrid * kGrid));
    for (size_t g = 0; g < z.size(); g++)
        z[g] = (float)std::cos(0.05 * (double)g);
    LinMap2D* map = LinMap2D_NewDbl(x1.data(), kGrid, x2.data(), kGrid, z.data(), mode, mode);
    std::vector<double> a = sweptSamples(-1, kGrid);
    size_t i = 0;
    for (auto _ : state) {
        /* Both inputs swept, x2 seven times as fast as x1. */
        benchmark::DoNotOptimize(LinMap2D_Eval(map, a[i], a[(i * 7) & (kSamples - 1)]));
        // When i goes from 4095 to 0, the x2 index goes from 4089 to 0, its usual step of 7, so
        // neither input jumps.
        i = (i + 1) & (kSamples - 1);
    }
    LinMap2D_Delete(map);
}

void BM_LinMap2DEvalEquidist(benchmark::State& state)
{
    evalLinMap2D(state, 1);
}
BENCHMARK(BM_LinMap2DEvalEquidist);

void BM_LinMap2DEvalListedSwept(benchmark::State& state)
{
    evalLinMap2D(state, 0);
}
BENCHMARK(BM_LinMap2DEvalListedSwept);

void evalSpline2D(benchmark::State& state, int mode)
{
    std::vector<double> ad = mode == 1 ? axis(kGrid, 0, kGrid - 1) : unevenAxis(kGrid);
    std::vector<float> x(ad.begin(), ad.end());
    std::vector<float> z((size_t)(kGrid * kGrid));
    for (size_t g = 0; g < z.size(); g++)
        z[g] = (float)std::sin(0.07 * (double)g);
    SplineMap2D* map = SplineMap2D_New(x.data(), kGrid, x.data(), kGrid, z.data(), mode, mode);
    std::vector<double> a = sweptSamples(-1, kGrid);
    size_t i = 0;
    for (auto _ : state) {
        double p = a[i], q = a[(i * 7) & (kSamples - 1)];
        // One iteration is three evaluations, the value and both partial derivatives at the same
        // point, so the reported time is their sum.
        benchmark::DoNotOptimize(SplineMap2D_Eval(map, p, q));
        benchmark::DoNotOptimize(SplineMap2D_EvalDX1(map, p, q));
        benchmark::DoNotOptimize(SplineMap2D_EvalDX2(map, p, q));
        i = (i + 1) & (kSamples - 1);
    }
    SplineMap2D_Delete(map);
}

void BM_SplineMap2DEvalAllEquidist(benchmark::State& state)
{
    evalSpline2D(state, 1);
}
BENCHMARK(BM_SplineMap2DEvalAllEquidist);

void BM_SplineMap2DEvalAllListed(benchmark::State& state)
{
    evalSpline2D(state, 0);
}
BENCHMARK(BM_SplineMap2DEvalAllListed);

/* Six unknowns: a coupled, mildly nonlinear system with its root at x_i = 0.1 i. */
constexpr int kUnknowns = 6;

struct NewtonCtx {
    long calls = 0;
};

void newtonResidual(const double* x, double* f, void* ctx)
{
    static_cast<NewtonCtx*>(ctx)->calls++;
    for (int i = 0; i < kUnknowns; i++) {
        double xi = x[i], ri = 0.1 * i;
        // Each unknown is tied to the next, the last one to the first. At x_i = 0.1 i the coupling
        // and both other terms vanish, which makes that point the root.
        double coupling = 0.3 * (x[(i + 1) % kUnknowns] - 0.1 * ((i + 1) % kUnknowns));
        // The derivative by x_i is at least 4 against 0.3 for the neighbour, so the Jacobian is
        // diagonally dominant and cannot become singular.
        f[i] = 4 * (xi - ri) + (xi * xi * xi - ri * ri * ri) + coupling;
    }
}

void BM_NewtonSolve6(benchmark::State& state)
{
    // Work space of 2 * 36 + 30 = 102 doubles, made once and reused by all solves.
    double W[2 * kUnknowns * kUnknowns + 5 * kUnknowns];
    int perm[kUnknowns];
    NewtonCtx ctx;
    long solves = 0;
    int result = 0;
    for (auto _ : state) {
        // The start is set again in each iteration, so that no solve begins from the solution of
        // the one before.
        double x[kUnknowns] = {1, -1, 0.5, 2, -0.3, 0};
        // Failures are gathered with OR and looked at once after the loop, which keeps the check
        // out of the timing.
        result |= Num_NewtonSolve(kUnknowns, newtonResidual, x, W, perm, &ctx, 1e-12);
        benchmark::DoNotOptimize(x);
        solves++;
    }
    if (result != 0)
        state.SkipWithError("Newton did not converge");
    // Multiplied by the time of BM_NewtonResidual6, this tells how much of a solve is spent in the
    // residual and how much in the solver itself.
    state.counters["calls/solve"] = solves > 0 ? (double)ctx.calls / (double)solves : 0;
}
BENCHMARK(BM_NewtonSolve6);

void BM_NewtonResidual6(benchmark::State& state)
{
    double x[kUnknowns] = {1, -1, 0.5, 2, -0.3, 0}, f[kUnknowns];
    NewtonCtx ctx;
    for (auto _ : state) {
        newtonResidual(x, f, &ctx);
        benchmark::DoNotOptimize(f);
        // x never changes, so without the two barriers the compiler could compute f once or drop
        // the work.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NewtonResidual6);

} // namespace
