// Benchmarks of the road's spline numerics: building an interpolating spline with end slopes on
// 10^5 points, and evaluating it with x walking forward and at random x (also on uneven knots).
// Run: build/release/bench/bench_road_numerics --benchmark_min_time=1
#include "road/core/RoadSpline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kPoints = 100000;
constexpr size_t kSamples = 4096; // power of two: the index wraps with a mask

struct Points {
    std::vector<double> x, y;
};

// Uneven spacing, as measured profiles have, so the search does real work.
const Points &points()
{
    static const Points p = [] {
        Points q;
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> step(0.5, 1.5);
        q.x.resize(kPoints);
        q.y.resize(kPoints);
        double x = 0.0;
        for (int i = 0; i < kPoints; i++) {
            q.x[i] = x;
            q.y[i] = 10.0 * std::sin(0.01 * x) + 0.1 * std::sin(x);
            x += step(rng);
        }
        return q;
    }();
    return p;
}

tRoadSpline *buildSpline()
{
    const Points &p = points();
    return roadSplineNew(kPoints, p.x.data(), p.y.data(), ROAD_SPLINE_SLOPES, nullptr, 0.1, -0.1);
}

void BM_RoadSplineNewSlopes(benchmark::State &state)
{
    for (auto _ : state) {
        tRoadSpline *s = buildSpline();
        benchmark::DoNotOptimize(s);
        roadSplineDelete(&s);
    }
    state.SetLabel("type 2, 1e5 points");
}
BENCHMARK(BM_RoadSplineNewSlopes)->Unit(benchmark::kMillisecond);

// The same factor and solve on arrays that are already mapped, as the parametric splines use
// them per coordinate: the builder's cost apart from first touching its fresh memory, which on
// some virtual machines costs tens of microseconds per page.
void BM_RoadSplineFactorSolveSlopes(benchmark::State &state)
{
    const Points &p = points();
    std::vector<double> h(kPoints), diag(kPoints), ratio(kPoints), c(kPoints);
    std::vector<double> rows(4 * static_cast<size_t>(kPoints));
    auto *coef = reinterpret_cast<double(*)[4]>(rows.data());
    for (auto _ : state) {
        roadSplineTriFactor(ROAD_SPLINE_SLOPES, p.x.data(), h.data(), diag.data(), ratio.data(),
                            kPoints);
        roadSplineTriSolve(ROAD_SPLINE_SLOPES, coef, p.y.data(), c.data(), h.data(), diag.data(),
                           ratio.data(), 0.1, -0.1, kPoints);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel("type 2, 1e5 points");
}
BENCHMARK(BM_RoadSplineFactorSolveSlopes)->Unit(benchmark::kMillisecond);

void BM_RoadSplineNewSmoothing(benchmark::State &state)
{
    const Points &p = points();
    double *w = roadSplineWeights(kPoints, 0.1);
    for (auto _ : state) {
        tRoadSpline *s = roadSplineNew(kPoints, p.x.data(), p.y.data(), ROAD_SPLINE_SMOOTH_SLOPES,
                                       w, 0.1, -0.1);
        benchmark::DoNotOptimize(s);
        roadSplineDelete(&s);
    }
    std::free(w);
    state.SetLabel("type 7, 1e5 points");
}
BENCHMARK(BM_RoadSplineNewSmoothing)->Unit(benchmark::kMillisecond);

// A vehicle moving along a road: x advances by a small step each call, wrapping at the end.
void BM_RoadSplineEvalForward(benchmark::State &state)
{
    tRoadSpline *s = buildSpline();
    const double length = roadSplineGetLength(s);
    double x = 0.0, y = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(roadSplineEval(s, x, &y));
        x += 0.37;
        if (x > length)
            x = 0.0;
    }
    roadSplineDelete(&s);
}
BENCHMARK(BM_RoadSplineEvalForward);

/* The spline at kSamples random places along it (generator seed seed), in turn; the spline is
 * freed. */
void evalRandom(benchmark::State &state, tRoadSpline *s, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, roadSplineGetLength(s));
    std::vector<double> xs(kSamples);
    for (double &v : xs)
        v = u(rng);
    size_t i = 0;
    double y = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(roadSplineEval(s, xs[i], &y));
        i = (i + 1) & (kSamples - 1);
    }
    roadSplineDelete(&s);
}

void BM_RoadSplineEvalRandom(benchmark::State &state)
{
    evalRandom(state, buildSpline(), 11);
}
BENCHMARK(BM_RoadSplineEvalRandom);

// Knots far from even (half of them crowded into the first 1 % of the length): the search's
// first guess is poor and it has to widen its bracket.
void BM_RoadSplineEvalRandomUneven(benchmark::State &state)
{
    std::vector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; i++) {
        x[i] = i < kPoints / 2 ? 0.01 * i : 500.0 + 99.0 * (i - kPoints / 2);
        y[i] = std::sin(0.001 * x[i]);
    }
    evalRandom(state, roadSplineNew(kPoints, x.data(), y.data(), ROAD_SPLINE_NATURAL, nullptr, 0, 0), 13);
}
BENCHMARK(BM_RoadSplineEvalRandomUneven);

} // namespace
