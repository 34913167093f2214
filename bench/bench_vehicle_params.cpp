/*
 * Benchmark of the car's parameter reader on the rigid default vehicle data set (built in code)
 * with its aerodynamics and start conditions: one Car_ReadParams per iteration,
 * after the reset that the car's New does (not timed). Target: at most 2 ms.
 * Run: build/release/bench/bench_vehicle_params --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "base/Log.h"
#include "vehicle/tests/carParamsData.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

int quiet(int, const char*)
{
    return 1;
}

void BM_CarReadParams(benchmark::State& state)
{
    const tLogHook old = Log_SetHook(quiet);
    {
        carparams::ReadEnv env;
        for (auto _ : state) {
            state.PauseTiming();
            carparams::resetCar();
            state.ResumeTiming();
            if (Car_ReadParams(env.vhcl) != 0) {
                state.SkipWithError("Car_ReadParams failed");
                break;
            }
        }
    }
    Log_SetHook(old);
}
BENCHMARK(BM_CarReadParams)->Unit(benchmark::kMicrosecond);

} // namespace
