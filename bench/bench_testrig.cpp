/*
 * Benchmarks of the model check's test rig on the demo car: one rig step (the car model with the
 * rig's equations and the pads), and the rig's run without test families (settling, the two
 * equilibria, the head of the results file and the clean-up's tire relaxation).
 * Run: build/release/bench/bench_testrig --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "bench/benchDemoRig.h"

namespace {

using benchrig::DemoRig;

void BM_RigStep(benchmark::State& state)
{
    DemoRig rig(state);
    if (rig.ok) {
        /* the car in the rig's equilibrium, then the steps of a variation */
        if (SPMM_ModelCheck(rig.sel) != 0 || Log_nError != 0) {
            state.SkipWithError("the rig's run failed");
        } else {
            Car_SetSimPhase(SP_Sim);
            tSPMMPads pads;
            SPMM_DefaultPads(&pads);
            for (auto _ : state) {
                SPMM_Step(&pads);
                benchmark::DoNotOptimize(car.Corner[0]->q[0]);
            }
        }
    }
}
BENCHMARK(BM_RigStep)->Unit(benchmark::kMicrosecond);

void BM_RigRunWithoutFamilies(benchmark::State& state)
{
    DemoRig rig(state);
    if (rig.ok) {
        for (auto _ : state) {
            rig.restore();
            Car_SetSimPhase(SP_PrepModelKO);
            if (SPMM_ModelCheck(rig.sel) != 0 || Log_nError != 0) {
                state.SkipWithError("the rig's run failed");
                break;
            }
        }
    }
}
BENCHMARK(BM_RigRunWithoutFamilies)->Unit(benchmark::kMillisecond);

} // namespace
