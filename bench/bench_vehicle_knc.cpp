/*
 * Benchmark of the kinematics-and-compliance step of one axle: Linear kinematics on both
 * corners, no compliance.
 * Run: build/rel/bench/bench_vehicle_knc --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "core/Model.h"
#include "params/Info.h"
#include "vehicle/SuspKnC.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

void BM_SuspKnC_Calc_Linear(benchmark::State& state)
{
    Model_Init();
    SuspKnC_RegisterAll();
    auto* axle = static_cast<tSuspAxle*>(std::calloc(1, sizeof(tSuspAxle)));
    axle->Main.index = 0;
    axle->Opp.index = 1;
    axle->Main.kinIF.SuspNo = 0;
    axle->Opp.kinIF.SuspNo = 1;
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "SuspF.Kin.Kind", "Linear");
    InfoSetString(inf, "SuspF.Kin.L.tz", "0.01 1.2");
    InfoSetString(inf, "SuspF.Kin.L.ty", "0.002 0.1");
    InfoSetString(inf, "SuspF.Com.N", "0");
    if (SuspKnC_New(inf, axle) != 0) {
        state.SkipWithError("SuspKnC_New failed");
    } else {
        double q = 0.0;
        for (auto _ : state) {
            q = q > 0.05 ? -0.05 : q + 1e-4;
            axle->Main.q[0] = q;
            axle->Opp.q[0] = -q;
            benchmark::DoNotOptimize(SuspKnC_Calc(axle, 0.001));
            benchmark::DoNotOptimize(axle->Opp.tot[2]);
        }
    }
    SuspKnC_Delete(axle);
    std::free(axle);
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_SuspKnC_Calc_Linear);

} // namespace

BENCHMARK_MAIN();
