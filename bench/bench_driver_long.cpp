/*
 * Benchmarks of the driver's longitudinal controller on the bench of driver/tests/DriverBench.h:
 * the car holds 20 m/s on a straight, settled for 10 s first. BM_LongDynCoCo times the
 * longitudinal step alone; BM_DriverBothControllers the lateral and the longitudinal step of one
 * cycle together. The bench's state preparation and plant are not timed.
 * BM_LongDynCoCoShifting times the step on the bench's manual box while the target speed swings
 * between 8 and 25 m/s every 6 s, so the driver shifts up and down; BM_LongDynRaceLimits times the
 * race driver's limit step with a map sample in every call; BM_LearnAero50 one pass of the
 * racing driver's characteristic learning over a 50-bin map (four spline fits).
 * Run: build/release/bench/bench_driver_long --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/tests/DriverBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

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

void BM_LongDynCoCoShifting(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    problems = 0;
    DriverBenchSetup s;
    s.route.kind = 2;
    s.speed = 0;
    s.longitudinal = true;
    s.manual = true;
    s.vTrg0 = 25;
    s.vTrg1 = 8;
    s.swing = 6;
    DriverBench b(s);
    b.run(20);
    if (problems != 0 || b.inst()->Lod.StartState != 0 || b.stalled) {
        state.SkipWithError("the bench did not drive off");
        return;
    }
    int shifts = 0, last = (int)std::lround(b.inst()->GearNo);
    for (auto _ : state) {
        b.prepare();
        const auto t0 = std::chrono::steady_clock::now();
        ZORDrv_LongDynCoCo(b.inst());
        const auto t1 = std::chrono::steady_clock::now();
        ZORDrv_LatDynCoCo(b.inst());
        b.move();
        const int g = (int)std::lround(b.inst()->GearNo);
        shifts += g != last;
        last = g;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (b.stalled || problems != 0)
        state.SkipWithError("the engine stalled or the driver reported a problem while measured");
    state.counters["gear_changes"] = shifts;
}
BENCHMARK(BM_LongDynCoCoShifting)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LongDynRaceLimits(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    problems = 0;
    DriverBench b(straight());
    b.run(10);
    if (!settled(b)) {
        state.SkipWithError("the bench did not settle at 20 m/s");
        return;
    }
    tZORDrvInst* d = b.inst();
    d->Learn.MaxSpeed = 1;
    d->Learn.RaceLearnRate = 0.5;
    d->ay_l = 3;
    d->SlipWheel[1] = d->SlipWheel[3] = 0.05;
    d->SlipAngWhlAbs[1] = d->SlipAngWhlAbs[3] = 0.03;
    for (auto _ : state) {
        d->Lod.tLearnSample = 0.02;   /* a map sample every call */
        d->Lod.tLearnAero = 0;
        ZORDrv_LongDynRaceLimits(d);
        benchmark::DoNotOptimize(d->Lod.vFacSDV);
    }
    d->Learn.MaxSpeed = 0;
}
BENCHMARK(BM_LongDynRaceLimits)->Unit(benchmark::kMicrosecond);

void BM_LearnAero50(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    problems = 0;
    tZORDrvInst* d = ZORDrv_New();
    auto& L = d->Lod;
    auto& M = L.AccMap;
    M.nop = 50;
    std::vector<float> flatB(50, -8.0f), flatY(50, 7.0f);
    for (int i = 0; i < 50; ++i) {
        M.v[i] = 1.0f * i;
        M.axAccel[i] = (float)(4.5 * std::exp(-std::pow((i - 8) / 20.0, 2)) + 0.5);
        M.axBrake[i] = (float)(-8.5 + 0.02 * i);
        M.ay[i] = (float)(7.0 + 0.02 * i - 0.0005 * i * i);
    }
    L.SpaxBrake = ZORDrv_ApproxSplineNew(50, M.v, flatB.data(), 0);
    L.Spay_vx = ZORDrv_ApproxSplineNew(50, M.v, flatY.data(), 0);
    L.MapBinMin = 0;
    L.MapBinMax = 40;
    d->Long.axMax = 2;
    d->Long.axMin = -4;
    const tZORDrvAccMap saved = M;
    for (auto _ : state) {
        state.PauseTiming();
        M = saved;
        state.ResumeTiming();
        LearnAero(d);
    }
    if (problems != 0 || L.SpayCurvLearn == nullptr || d->ErrState != 0)
        state.SkipWithError("the pass failed");
    ZORDrv_Finish(d);
}
BENCHMARK(BM_LearnAero50)->Unit(benchmark::kMicrosecond);

} // namespace
