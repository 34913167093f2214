/*
 * Benchmarks of the driver's longitudinal controller on the bench of driver/tests/DriverBench.h:
 * the car holds 20 m/s on a straight, settled for 10 s first. BM_LongDynCoCo times the
 * longitudinal step alone; BM_DriverBothControllers the lateral and the longitudinal step of one
 * cycle together. The bench's state preparation and plant are not timed.
 * Run: build/release/bench/bench_driver_long --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/tests/DriverBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

int problems = 0;

void countingHook(int level, const char*, ...)
{
    if (level >= 200)
        problems++;
}

DriverBenchSetup straight()
{
    DriverBenchSetup s;
    s.route.kind = 2;
    s.longitudinal = true;
    s.speed = 18;
    s.vTrg0 = s.vTrg1 = 20;
    return s;
}

bool settled(const DriverBench& b)
{
    return problems == 0 && std::fabs(b.inst()->Lod.DevVel) < 0.2 && std::fabs(b.inst()->Lad.LatDev) < 0.5;
}

template <bool Both>
void run(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    problems = 0;
    DriverBench b(straight());
    b.run(10);
    if (!settled(b)) {
        state.SkipWithError("the bench did not settle at 20 m/s");
        return;
    }
    for (auto _ : state) {
        b.prepare();
        const auto t0 = std::chrono::steady_clock::now();
        if (Both)
            b.control();
        else
            ZORDrv_LongDynCoCo(b.inst());
        const auto t1 = std::chrono::steady_clock::now();
        if (!Both)
            ZORDrv_LatDynCoCo(b.inst());
        b.move();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (!settled(b))
        state.SkipWithError("the controller lost the speed while measured");
}

void BM_LongDynCoCo(benchmark::State& state)
{
    run<false>(state);
}
BENCHMARK(BM_LongDynCoCo)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DriverBothControllers(benchmark::State& state)
{
    run<true>(state);
}
BENCHMARK(BM_DriverBothControllers)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
