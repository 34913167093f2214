/*
 * Benchmarks of the driver library's foundation: building a smoothing spline, the hinted lookups
 * of splines, tables and ring buffers that the controllers do every step, applying a parameter
 * record, and an accounted allocation with its free-memory probe.
 * Run: build/release/bench/bench_driver_lib --benchmark_min_time=1
 */
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvParam.h"
#include "driver/lib/ZORDrvRBuf.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

int libMessages = 0;   /* any message of the library means the set-up went wrong */

// Every level counts, notices included, and the text is dropped, so nothing is printed inside a
// timed loop.
void countingHook(int, const char*, ...)
{
    libMessages++;
}

// Call it before any set-up: it installs the hook and restarts the count, which noMessages reads
// at the end. The return value is always true and the callers ignore it.
bool quietLog(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    libMessages = 0;
    (void)state;
    return true;
}

// Called last, after the loop and any delete, so a message from set-up, measurement or clean-up
// marks the run as failed.
bool noMessages(benchmark::State& state)
{
    if (libMessages != 0) {
        state.SkipWithError("the driver library logged a message");
        return false;
    }
    return true;
}

struct Knots {
    std::vector<float> x, y, w;
};

// The fixed seed makes repeated runs work on the same knots. x starts at 0 and grows by at least
// 0.5 per knot, so it is strictly ascending; with a mean step of 1, 1000 knots span about 1000.
Knots makeKnots(int n)
{
    Knots k;
    std::mt19937 rng(112);
    std::uniform_real_distribution<float> step(0.5f, 1.5f), noise(-0.2f, 0.2f);
    float x = 0;
    for (int i = 0; i < n; i++) {
        k.x.push_back(x);
        k.y.push_back(std::sin(0.05f * x) * 10 + noise(rng));
        k.w.push_back(0.01f);
        x += step(rng);
    }
    return k;
}

/* Lookup positions moving forward in small steps, as along a course. */
std::vector<double> sweep(double lo, double hi, size_t n)
{
    // hi itself is never reached: for 0.1 to 1.0 with n = 8192 the spacing is about 0.00011 and
    // the last value about 0.99989.
    std::vector<double> s(n);
    for (size_t i = 0; i < n; i++)
        s[i] = lo + (hi - lo) * (double)i / (double)n;
    return s;
}

void BM_GenApproxSpline1000(benchmark::State& state)
{
    quietLog(state);
    const Knots k = makeKnots(1000);
    for (auto _ : state) {
        tZORDrvSpline* sp = ZORDrv_GenApproxSpline(1000, k.x.data(), k.y.data(), k.w.data(), 0);
        if (sp == nullptr) {
            state.SkipWithError("no spline");
            return;
        }
        benchmark::DoNotOptimize(sp->a[500]);
        // Deleting inside the loop keeps memory from growing with the iteration count, but its
        // cost is part of the measured time.
        ZORDrv_SplineDelete(sp);
    }
    noMessages(state);
}
BENCHMARK(BM_GenApproxSpline1000)->Unit(benchmark::kMicrosecond);

void BM_SplineEvalWarmHint(benchmark::State& state)
{
    quietLog(state);
    const Knots k = makeKnots(1000);
    tZORDrvSpline* sp = ZORDrv_GenApproxSpline(1000, k.x.data(), k.y.data(), k.w.data(), 0);
    if (sp == nullptr) {
        state.SkipWithError("no spline");
        return;
    }
    const std::vector<double> s = sweep(k.x.front(), k.x.back(), 8192);
    size_t i = 0;
    for (auto _ : state) {
        double y, dy, ddy;
        ZORDrv_SplineEval(sp, k.x.data(), s[i], &y, &dy, &ddy);
        benchmark::DoNotOptimize(y);
        // The mask wraps the index because 8192 is a power of two; it must change together with
        // the sweep's size. Positions advance by about 0.12, well below the smallest knot distance
        // of 0.5, except for one jump back to the start per 8192 lookups.
        i = (i + 1) & 8191;
    }
    ZORDrv_SplineDelete(sp);
    noMessages(state);
}
BENCHMARK(BM_SplineEvalWarmHint);

void BM_TableEvalWarmHint(benchmark::State& state)
{
    quietLog(state);
    const Knots k = makeKnots(200);
    tZORDrvSpline* tab = ZORDrv_TableNew(200, k.x.data(), k.y.data());
    if (tab == nullptr) {
        state.SkipWithError("no table");
        return;
    }
    const std::vector<double> s = sweep(k.x.front(), k.x.back(), 8192);
    size_t i = 0;
    for (auto _ : state) {
        double y, slope;
        ZORDrv_TableEval(tab, s[i], &y, &slope);
        benchmark::DoNotOptimize(y);
        i = (i + 1) & 8191;
    }
    ZORDrv_TableDelete(tab);
    noMessages(state);
}
BENCHMARK(BM_TableEvalWarmHint);

void BM_RBufGetWarmHint(benchmark::State& state)
{
    quietLog(state);
    auto rb = std::make_unique<tZORDrvRBuf>();
    ZORDrv_RBufClear(rb.get());
    for (int i = 0; i < 1023; i++)
        ZORDrv_RBufPut(rb.get(), 0.001 * i, std::sin(0.01 * i));
    /* A delayed read moving with the simulation, well inside the history. */
    const std::vector<double> s = sweep(0.1, 1.0, 8192);
    // The samples lie at 0 to 1.022, so even the first and last reads have many neighbours on both
    // sides for the cubic interpolation.
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZORDrv_RBufGet(rb.get(), s[i], ZORDrvRBuf_Cubic));
        i = (i + 1) & 8191;
    }
    noMessages(state);
}
BENCHMARK(BM_RBufGetWarmHint);

void BM_ParamSet(benchmark::State& state)
{
    quietLog(state);
    auto inst = std::make_unique<tZORDrvInst>();
    auto par = std::make_unique<tZORDrvParam>();
    ZORDrv_ParamDefaults(nullptr, par.get());
    // Set after the defaults are filled in, so that call cannot overwrite these two values.
    par->DecShift.nFGears = 6;
    par->Learn.nLearn = 6;
    for (auto _ : state) {
        ZORDrv_ParamSet(inst.get(), par.get());
        benchmark::DoNotOptimize(inst->Long.axMin);
    }
    noMessages(state);
}
BENCHMARK(BM_ParamSet);

void BM_Malloc1kWithProbe(benchmark::State& state)
{
    quietLog(state);
    for (auto _ : state) {
        void* p = ZORDrv_malloc(1024);
        if (p == nullptr) {
            state.SkipWithError("allocation refused");
            return;
        }
        benchmark::DoNotOptimize(p);
        // The accounting takes the size from the caller, so it must equal the 1024 requested
        // above. The measured time covers the allocation and the release together.
        ZORDrv_free(1024, p);
    }
    noMessages(state);
}
BENCHMARK(BM_Malloc1kWithProbe);

}  // namespace
