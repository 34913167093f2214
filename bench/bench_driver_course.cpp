/*
 * Benchmarks of the driver course: the position lookup with a right hint, the construction of a
 * 700-point course (without and with corner cutting 0.5) and the lap search of a closed
 * 2000-point course.
 * Run: build/release/bench/bench_driver_course --benchmark_min_time=1
 */
#include "driver/course/ZORDrvSDC.h"
#include "driver/course/tests/SdcTestCourse.h"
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

/* 700 points: a straight of 150 points 2 m apart, a left arc of radius 100 m over 90 degrees in
 * 400 points, a straight of 150 points. */
std::vector<SdcPoint> arcCourse()
{
    std::vector<SdcPoint> p = {{0, 0}};
    for (int i = 1; i < 150; ++i)
        p.push_back({2.0 * i, 0});
    const double x0 = p.back().x;
    for (int i = 1; i <= 400; ++i) {
        const double a = M_PI / 2 * i / 400;
        p.push_back({x0 + 100 * std::sin(a), 100 * (1 - std::cos(a))});
    }
    const SdcPoint e = p.back();
    for (int i = 1; i <= 150; ++i)
        p.push_back({e.x, e.y + 2.0 * i});
    return p;
}

tZORDrvInst* newDriver(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    libErrors = 0;
    tZORDrvInst* d = ZORDrv_New();
    if (d == nullptr)
        state.SkipWithError("no driver instance");
    else
        d->VhclWidth = 1.8;
    return d;
}

void BM_SDCGetPos_RightHint(benchmark::State& state)
{
    tZORDrvInst* d = newDriver(state);
    if (d == nullptr)
        return;
    sdcSetPoints(d, arcCourse(), 3.5);
    if (ZORDrv_SDCInit(d) != 0 || d->SplXWork == nullptr) {
        state.SkipWithError("course not built");
        ZORDrv_Finish(d);
        return;
    }
    d->SplX = d->SplXWork;
    d->SplY = d->SplYWork;
    d->SplXWork = d->SplYWork = nullptr;
    const double sMax = d->SDC.sMax;
    double s = 0;
    int hint = 0;
    double x, y, nx, ny;
    for (auto _ : state) {
        /* a preview moving along in small steps: the hinted interval or its neighbour */
        s += 0.37;
        if (s > sMax)
            s = 0, hint = 0;
        ZORDrv_SDCGetPos(d, s, &hint, &x, &y, &nx, &ny, 1);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(ny);
    }
    if (libErrors != 0)
        state.SkipWithError("lookup reported errors");
    ZORDrv_Finish(d);
}

void sdcInit(benchmark::State& state, double cornerCut)
{
    tZORDrvInst* d = newDriver(state);
    if (d == nullptr)
        return;
    const auto pts = arcCourse();
    d->CornerCutCoef = cornerCut;
    for (auto _ : state) {
        state.PauseTiming();
        sdcSetPoints(d, pts, 3.5);   /* corner cutting narrows the widths in place */
        state.ResumeTiming();
        if (ZORDrv_SDCInit(d) != 0 || d->SplXWork == nullptr || libErrors != 0) {
            state.SkipWithError("course construction failed");
            break;
        }
    }
    state.counters["points"] = d->SDC.n;
    ZORDrv_Finish(d);
}

void BM_SDCInit_700(benchmark::State& state)
{
    sdcInit(state, 0.0);
}

void BM_SDCInit_700_CornerCut05(benchmark::State& state)
{
    sdcInit(state, 0.5);
}

void BM_FindEOLap_Closed2000(benchmark::State& state)
{
    tZORDrvInst* d = newDriver(state);
    if (d == nullptr)
        return;
    sdcSetPoints(d, sdcCircle(300, 1999, 0.002));
    for (auto _ : state) {
        if (ZORDrv_FindEOLap(d) != 0 || d->SDC.iEOLap != 1999 || libErrors != 0) {
            state.SkipWithError("lap not found");
            break;
        }
    }
    ZORDrv_Finish(d);
}

BENCHMARK(BM_SDCGetPos_RightHint);
BENCHMARK(BM_SDCInit_700)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SDCInit_700_CornerCut05)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindEOLap_Closed2000)->Unit(benchmark::kMillisecond);

} // namespace
