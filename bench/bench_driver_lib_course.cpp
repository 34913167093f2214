/*
 * Benchmarks of the driver library's course import and step: ZORDrv_RoadGet of a 657 m route
 * with a 90-degree arc and of a 10 km straight (through the test road callbacks), and one
 * ZORDrv_Eval with the control code.
 * Run: build/release/bench/bench_driver_lib_course --benchmark_min_time=1
 */
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCourse.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/tests/DrvTestRoad.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

int libErrors = 0;
void countingHook(int level, const char*, ...)
{
    if (level >= 200)
        ++libErrors;
}

tZORDrvInst* connected(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    libErrors = 0;
    tZORDrvInst* d = ZORDrv_New();
    tZORDrvIOFuncs io = drvTestIO();
    if (d == nullptr || ZORDrv_IOInit(d, &io) != 0) {
        state.SkipWithError("driver instance not connected");
        return nullptr;
    }
    return d;
}

void roadGet(benchmark::State& state, double L1, double arc, double L2)
{
    drvTestRoad() = DrvTestRoad{};
    drvTestRoad().L1 = L1;
    drvTestRoad().R = 100;
    drvTestRoad().Arc = arc;
    drvTestRoad().L2 = L2;
    tZORDrvInst* d = connected(state);
    if (d == nullptr)
        return;
    for (auto _ : state) {
        if (ZORDrv_RoadGet(d) != 0 || libErrors != 0) {
            state.SkipWithError("course import failed");
            break;
        }
        benchmark::DoNotOptimize(d->SDC.n);
    }
    state.counters["points"] = d->SDC.n;
    ZORDrv_Finish(d);
}

void BM_RoadGet_Arc657m(benchmark::State& state)
{
    roadGet(state, 250, M_PI / 2, 657 - 250 - 50 * M_PI);
}
BENCHMARK(BM_RoadGet_Arc657m)->Unit(benchmark::kMillisecond);

void BM_RoadGet_Straight10km(benchmark::State& state)
{
    roadGet(state, 10000, 0, 0);
}
BENCHMARK(BM_RoadGet_Straight10km)->Unit(benchmark::kMillisecond);

void BM_Eval_Control(benchmark::State& state)
{
    drvTestRoad() = DrvTestRoad{};
    tZORDrvInst* d = connected(state);
    if (d == nullptr)
        return;
    d->MultiStep = 1;
    d->AccTStep = 1;
    d->Long.Active = 1;
    d->Dr.LongRequest = 1;
    d->Knowl.Long.AccPosMax = d->Knowl.Long.BrakePedalFMax = d->Knowl.Long.BrakeLeverFMax = 1;
    d->Knowl.Long.ThrottlePfP = d->Knowl.Long.BrakePfP = 0.2;
    d->ThrottlePfPInt = d->BrakePfPInt = 0.02;
    d->Knowl.Vehicle.t_TPacc = 0.1;
    d->Knowl.Lat.StWhlAngleAccMax = 10;
    d->Vehicle.Mass = 1500;
    for (double& f : d->Dr.Fz)
        f = 3500;
    d->Dr.AccStep = 1;
    double t = 0;
    long i = 0;
    auto step = [&] {
        t += 0.001;
        d->Dr.Time = t;
        d->Dr.vx = 20 + 0.5 * std::sin(0.01 * (double)i);
        d->Dr.vy = 0.2;
        d->Dr.ax = 0.3;
        ++i;
        return ZORDrv_Eval(d);
    };
    /* The controllers' delay buffers look some milliseconds back; without the host's start they
     * are empty at t = 0, so a second of steps fills them before the steady step is timed. */
    for (int k = 0; k < 1000; ++k)
        if (step() != 0) {
            state.SkipWithError("step failed");
            ZORDrv_Finish(d);
            return;
        }
    libErrors = 0;
    for (auto _ : state) {
        if (step() != 0) {
            state.SkipWithError("step failed");
            break;
        }
    }
    if (libErrors != 0)
        state.SkipWithError("the step logged a problem");
    ZORDrv_Finish(d);
}
BENCHMARK(BM_Eval_Control);

} // namespace
