/*
 * Benchmarks of the driver's start on a long route: the course import from the road callbacks
 * (the test road's, not the road library's), the course build and the speed profile (flat map
 * 2, -4, 4 m/s^2, 100 km/h) of a fresh instance with its course and profile files written (as
 * "Driver.OutSdcv" asks), on a 10 km and a 100 km route of two straights joined by a quarter
 * circle of radius 500 m. "s/km" is the start time per kilometre of route: the two should be
 * within 30 % of each other (the start grows linearly with the route). Also the course and
 * profile files alone of a 2 km course (".sdc", ".sdv" with their descriptions), with the
 * numbers they hold.
 * Run: build/release/bench/bench_driver_start --benchmark_min_time=1
 */
#include "driver/course/ZORDrvSDC.h"
#include "driver/course/ZORDrvSDV.h"
#include "driver/course/tests/SdvTestSetup.h"
#include "driver/lib/ZORDrvLog.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

int libErrors = 0;
void countingHook(int level, const char*, ...)
{
    if (level >= 300)
        ++libErrors;
}

namespace fs = std::filesystem;

/* The folder of the files, removed at the end of the program. */
const fs::path& outDir()
{
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("bench_driver_start_" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("bench_driver_start_" + std::to_string(::getpid())), ec);
        });
        return d;
    }();
    return dir;
}

/* A driver with the course and profile of a route of km kilometres, with or without writing
 * their files; nullptr (reported) on a failure. */
tZORDrvInst* started(benchmark::State& state, double km, bool files)
{
    constexpr double R = 500, arc = M_PI / 2;
    const double straight = (km * 1000 - R * arc) / 2;
    tZORDrvInst* d = ZORDrv_New();
    if (d == nullptr) {
        state.SkipWithError("no driver instance");
        return nullptr;
    }
    d->VhclWidth = 1.8;
    d->OutSdcv = files ? 1 : 0;
    std::snprintf(d->DrvFName, sizeof d->DrvFName, "%s", (outDir() / "Course.input").c_str());
    if (!sdvRoadCourse(d, straight, R, arc, straight) || d->SDC.sMax < km * 1000 - 10) {
        state.SkipWithError("course not built");
        ZORDrv_Finish(d);
        return nullptr;
    }
    sdvFlatMap(d, 2, -4, 4, 100 / 3.6);
    if (libErrors != 0 || ZORDrv_SDVInit(d, 0) != 0 || d->ErrState != 0) {
        state.SkipWithError("speed profile not built");
        ZORDrv_Finish(d);
        return nullptr;
    }
    return d;
}

void BM_DriverStart(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    ZORDrv_LogBannerOff();
    libErrors = 0;
    const double km = (double)state.range(0);
    int points = 0;
    for (auto _ : state) {
        tZORDrvInst* d = started(state, km, true);
        if (d == nullptr)
            break;
        points = d->SDC.n;
        ZORDrv_Finish(d);
    }
    if (libErrors != 0)
        state.SkipWithError("errors reported");
    state.counters["points"] = points;
    state.counters["s/km"] =
        benchmark::Counter(km, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DriverStart)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_CourseFiles_2km(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    libErrors = 0;
    tZORDrvInst* d = started(state, 2, false);
    if (d == nullptr)
        return;
    d->SplXWork = ZORDrv_SplineCopy(d->SplX);   /* the course writer reads the work splines */
    d->SplYWork = ZORDrv_SplineCopy(d->SplY);
    for (auto _ : state) {
        ZORDrv_SDCWrite(d);
        if (ZORDrv_SDVWrite(d) != 0 || d->ErrState != 0) {
            state.SkipWithError("course files not written");
            break;
        }
    }
    if (libErrors != 0)
        state.SkipWithError("errors reported");
    state.counters["numbers"] = 14.0 * d->SDC.n + 6.0 * d->SDV.iEnd;
    ZORDrv_Finish(d);
}
BENCHMARK(BM_CourseFiles_2km)->Unit(benchmark::kMillisecond);

}  // namespace
