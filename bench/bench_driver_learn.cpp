/*
 * Benchmarks of the driver's learning: one step of the lateral learning procedure in the open-loop
 * ramp of phase 410 on the bench of driver/tests/DriverBench.h (only the step is timed), the
 * engine-speed identification on a full power map (100 grid points, 5 gears), and the generation
 * of the learning curve at 30 m/s.
 * Run: build/release/bench/bench_driver_learn --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "driver/learn/ZORDrvLearn.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/tests/DriverBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr double kRpm = 0.104719755;
int problems = 0;

void countingHook(int level, const char*, ...)
{
    if (level >= 300)
        problems++;
}

void BM_LearnProcLat(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    problems = 0;
    DriverBenchSetup set;
    set.route.kind = 2;
    set.learnLat = true;
    DriverBench b(set);
    tZORDrvInst* d = b.inst();
    auto& B = d->LearnBlk;
    B.Phase = ZORDrv_LPhase_OLS_VConst;
    B.SubPhase = 2;
    B.SteerBackState = 99;
    B.LearnGear = 3;
    B.OLS_StWhlAMax = 3;
    d->OLSRampTime = 1e5;   /* stays in the ramp while measured */
    d->Learn.WeakSide = 1;
    b.run(2);
    if (problems != 0 || !(std::fabs(d->Steer.Ang) > 0)) {
        state.SkipWithError("the open-loop ramp did not start");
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
    if (problems != 0 || B.Phase != ZORDrv_LPhase_OLS_VConst)
        state.SkipWithError("the procedure left the ramp while measured");
}
BENCHMARK(BM_LearnProcLat)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LearnNEng(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    problems = 0;
    tZORDrvInst* d = ZORDrv_New();
    const double ratio[] = {0, 3.5, 2.1, 1.4, 1.0, 0.8};
    d->DecShift.nFGears = 5;
    d->LearnBlk.nGears = 5;
    d->Learn.nEngineIdle = 800 * kRpm;
    d->Learn.nEngineMax = 6500 * kRpm;
    for (int g = 1; g <= 5; ++g)
        d->Lod.iFGearW[g] = ratio[g];
    auto& M = d->LearnBlk.PowerMap;
    for (int k = 0; k < 100; ++k) {
        M.nEng[k] = (float)(70.0 * (k + 1) * kRpm);
        const double u = M.nEng[k] / (4000 * kRpm);
        for (int g = 1; g <= 5; ++g)
            M.Pwr[g][k] = (float)(80e3 * u * (2 - u) * (1 - 0.02 * g));
    }
    const tZORDrvLearn saved = d->LearnBlk;
    const tZORDrvLod savedLod = d->Lod;
    int rv = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d->LearnBlk = saved;
        std::memcpy(d->Lod.LearnSaveNEngMin, savedLod.LearnSaveNEngMin, sizeof savedLod.LearnSaveNEngMin);
        std::memcpy(d->Lod.LearnSaveNEngMax, savedLod.LearnSaveNEngMax, sizeof savedLod.LearnSaveNEngMax);
        d->LearnBlk.CH_MinInd = 0;
        d->LearnBlk.CH_MaxInd = 99;
        state.ResumeTiming();
        rv |= ZORDrv_LearnNEng(d);
    }
    const double nmax1 = d->Lod.LearnSaveNEngMax[0] / kRpm;
    ZORDrv_Finish(d);
    if (rv != 0 || problems != 0 || !(nmax1 > 4000 && nmax1 < 7000))
        state.SkipWithError("the identification did not find the upshift speed of gear 1");
}
BENCHMARK(BM_LearnNEng)->Unit(benchmark::kMicrosecond);

void BM_GenSDCCurve(benchmark::State& state)
{
    tZORDrvInst* d = ZORDrv_New();
    d->Start.v = 30;
    d->Learn.WeakSide = 1;
    d->LearnBlk.LearnGear = 3;
    d->Learn.ayMax[3] = 8;
    for (auto _ : state)
        ZORDrv_GenSDCCurve(d);
    const int n = d->SDC.n;
    ZORDrv_Finish(d);
    if (n != 260)
        state.SkipWithError("the curve has the wrong number of points");
}
BENCHMARK(BM_GenSDCCurve)->Unit(benchmark::kMicrosecond);

} // namespace
