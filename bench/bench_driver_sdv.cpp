/*
 * Benchmarks of the driver's speed profile: its generation on a 2 km course (800 m straight, a
 * left half circle of radius 100 m, 886 m straight; flat map 2, -4, 4 m/s^2, 100 km/h), the
 * profile lookup with a right hint, and the longitudinal initialisation without the profile.
 * Run: build/release/bench/bench_driver_sdv --benchmark_min_time=1
 */
#include "driver/course/ZORDrvSDV.h"
#include "driver/course/tests/SdvTestSetup.h"
#include "driver/lib/ZORDrvLog.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

int libErrors = 0;
void countingHook(int level, const char*, ...)
{
    if (level >= 300)
        ++libErrors;
}

tZORDrvInst* newDriver(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    libErrors = 0;
    tZORDrvInst* d = ZORDrv_New();
    if (d == nullptr) {
        state.SkipWithError("no driver instance");
        return nullptr;
    }
    d->VhclWidth = 1.8;
    if (!sdvRoadCourse(d, 800, 100, M_PI, 886) || d->SDC.sMax < 1990) {
        state.SkipWithError("course not built");
        ZORDrv_Finish(d);
        return nullptr;
    }
    sdvFlatMap(d, 2, -4, 4, 100 / 3.6);
    if (libErrors != 0 || d->Lod.SpayCurv == nullptr) {
        state.SkipWithError("longitudinal initialisation failed");
        ZORDrv_Finish(d);
        return nullptr;
    }
    return d;
}

void BM_SDVInit_2km(benchmark::State& state)
{
    tZORDrvInst* d = newDriver(state);
    if (d == nullptr)
        return;
    for (auto _ : state) {
        if (ZORDrv_SDVInit(d, 0) != 0) {
            state.SkipWithError("generation failed");
            break;
        }
        benchmark::DoNotOptimize(d->SDV.SpNew);
    }
    if (libErrors != 0)
        state.SkipWithError("errors reported");
    ZORDrv_Finish(d);
}
BENCHMARK(BM_SDVInit_2km)->Unit(benchmark::kMillisecond);

void BM_SDVGetVel_RightHint(benchmark::State& state)
{
    tZORDrvInst* d = newDriver(state);
    if (d == nullptr)
        return;
    if (ZORDrv_SDVInit(d, 0) != 0) {
        state.SkipWithError("generation failed");
        ZORDrv_Finish(d);
        return;
    }
    ZORDrv_SDVTakeOver(d);
    /* s moves in small steps along the course, as the cycle's lookups do */
    int hint = 0;
    double s = 0;
    ZORDrv_SDVGetVel(d, s, &hint, 1);
    for (auto _ : state) {
        s += 0.3;
        if (s > 1990)
            s = 0;
        benchmark::DoNotOptimize(ZORDrv_SDVGetVel(d, s, &hint, 1));
    }
    ZORDrv_Finish(d);
}
BENCHMARK(BM_SDVGetVel_RightHint);

void BM_LongDynInit(benchmark::State& state)
{
    tZORDrvInst* d = newDriver(state);
    if (d == nullptr)
        return;
    d->Lod.ControlMode = 1;   /* the characteristics only; the generation is measured above */
    for (auto _ : state) {
        ZORDrv_LongDynDelete(d);
        ZORDrv_LongDynInit(d);
        benchmark::DoNotOptimize(d->Lod.SpayCurv);
    }
    if (libErrors != 0 || d->Lod.SpayCurv == nullptr)
        state.SkipWithError("initialisation failed");
    ZORDrv_Finish(d);
}
BENCHMARK(BM_LongDynInit)->Unit(benchmark::kMicrosecond);

} // namespace
