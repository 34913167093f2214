/*
 * Benchmark of the driver's lateral controller step ZORDrv_LatDynCoCo on the bench of
 * driver/tests/DriverBench.h: a car at 20 m/s on a 100 m circle, settled for 5 s first; only the
 * step is timed, not the bench's state preparation and plant.
 * Run: build/release/bench/bench_driver_lateral --benchmark_min_time=1 --benchmark_repetitions=5
 */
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

void BM_LatDynCoCo(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    problems = 0;
    DriverBenchSetup set;
    DriverBench b(set);
    b.run(5);
    if (problems != 0 || std::fabs(b.inst()->Lad.LatDev) > 0.5) {
        state.SkipWithError("the bench did not settle on the circle");
        return;
    }
    for (auto _ : state) {
        b.prepare();
        const auto t0 = std::chrono::steady_clock::now();
        b.control();
        const auto t1 = std::chrono::steady_clock::now();
        b.move();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (problems != 0 || std::fabs(b.inst()->Lad.LatDev) > 0.5)
        state.SkipWithError("the controller left the course while measured");
}
BENCHMARK(BM_LatDynCoCo)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
