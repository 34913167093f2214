/*
 * Benchmarks of the driver's learning: one step of the lateral learning procedure in the open-loop
 * ramp of phase 410 on the bench of driver/tests/DriverBench.h (only the step is timed), the
 * engine-speed identification on a full power map (100 grid points, 5 gears), and the generation
 * of the learning curve at 30 m/s; one step of each longitudinal learning procedure (jobs aside)
 * and the whole learning run with shifting on the manual-box bench.
 * Run: build/release/bench/bench_driver_learn --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "driver/learn/ZORDrvLearn.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/tests/DriverBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

/* One step of a longitudinal learning procedure, timed from the moment the run reaches `from` for
 * as long as it has not ended; a step in which a job was started (and ran inline) is stepped again
 * untimed, so the jobs stay aside. With shifting on the manual-box bench, without it on the fixed
 * gear with an idling engine (on the manual box the procedure that never works a clutch leaves it
 * open: the car stood with the engine at its fuel cut). */
void learnLodSteps(benchmark::State& state, bool shift, int32_t from)
{
    ZORDrv_LogInitHook(countingHook);
    problems = 0;
    DriverBenchSetup set;
    set.route.kind = 2;
    set.speed = 0;
    set.longitudinal = true;
    set.manual = shift;
    if (!shift)
        set.idleRpm = 900;
    set.learnLong = true;
    DriverBench b(set);
    tZORDrvInst* d = b.inst();
    for (int i = 0; i < 600000 && d->LearnBlk.Phase != from; ++i)
        b.step();
    if (problems != 0 || d->LearnBlk.Phase != from) {
        state.SkipWithError("the learning run did not reach the measured phase");
        return;
    }
    auto lod = shift ? ZORDrv_LearnProcLod_DecSHift : ZORDrv_LearnProcLod_NoDShift;
    for (auto _ : state) {
        double dt = -1;
        while (dt < 0 && d->LearnBlk.Phase != ZORDrv_LPhase_FIN) {
            b.prepare();
            ZORDrv_LearnProcLat(d);
            int32_t jobs[ZORDrv_nJobs];
            std::memcpy(jobs, d->ThState, sizeof jobs);
            const auto t0 = std::chrono::steady_clock::now();
            lod(d);
            const auto t1 = std::chrono::steady_clock::now();
            if (std::memcmp(jobs, d->ThState, sizeof jobs) == 0)
                dt = std::chrono::duration<double>(t1 - t0).count();
            b.move();
        }
        state.SetIterationTime(std::max(dt, 0.0));
    }
    if (problems != 0 || d->LearnBlk.Phase == ZORDrv_LPhase_FIN)
        state.SkipWithError("the learning run ended while measured");
}

void BM_LearnProcLodDecSHift(benchmark::State& state)
{
    learnLodSteps(state, true, ZORDrv_LPhase_VMAX);
}
BENCHMARK(BM_LearnProcLodDecSHift)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200000);

void BM_LearnProcLodNoDShift(benchmark::State& state)
{
    learnLodSteps(state, false, ZORDrv_LPhase_VMAX_Init);
}
/* from the top-speed run through the stop to the first acceleration runs, as the one with shifting */
BENCHMARK(BM_LearnProcLodNoDShift)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100000);

/* The whole learning run with shifting on the bench, up to the closing run (wall time). */
void BM_LearnRunDecSHift(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    int32_t end = 0;
    for (auto _ : state) {
        DriverBenchSetup set;
        set.route.kind = 2;
        set.speed = 0;
        set.longitudinal = set.manual = true;
        set.learnLong = true;
        DriverBench b(set);
        tZORDrvInst* d = b.inst();
        for (int i = 0; i < 800000 && d->LearnBlk.Phase < ZORDrv_LPhase_CLS; ++i)
            b.step();
        end = d->LearnBlk.Phase;
    }
    if (end < ZORDrv_LPhase_CLS)
        state.SkipWithError("the learning run did not reach the closing run");
}
BENCHMARK(BM_LearnRunDecSHift)->Unit(benchmark::kSecond)->Iterations(1);

/* The whole learning run without shifting on the bench's fixed gear with an idling engine, up to
 * the closing run (wall time). */
void BM_LearnRunNoDShift(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    int32_t end = 0;
    for (auto _ : state) {
        DriverBenchSetup set;
        set.route.kind = 2;
        set.speed = 0;
        set.longitudinal = true;
        set.idleRpm = 900;
        set.learnLong = true;
        DriverBench b(set);
        tZORDrvInst* d = b.inst();
        for (int i = 0; i < 800000 && d->LearnBlk.Phase < ZORDrv_LPhase_CLS; ++i)
            b.step();
        end = d->LearnBlk.Phase;
    }
    if (end < ZORDrv_LPhase_CLS)
        state.SkipWithError("the learning run did not reach the closing run");
}
BENCHMARK(BM_LearnRunNoDShift)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
