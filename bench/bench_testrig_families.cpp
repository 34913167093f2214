/*
 * Benchmarks of the test rig's families and of the tire check on the demo car: the rig's run with
 * the roll family alone (80 s of rig time with the defaults, set-up included; goal: at most 4 s),
 * and the tire check of the front left DemoTire with the default selection (goal: at most 5 s).
 * Run: build/release/bench/bench_testrig_families --benchmark_repetitions=3
 */
#include "bench/benchDemoRig.h"

#include "vehicle/modelcheck/ModelCheckInt.h"

namespace {

using benchrig::DemoRig;

void BM_RigRollFamily(benchmark::State& state)
{
    DemoRig rig(state);
    if (!rig.ok)
        return;
    InfoSetString(rig.sel, "SPMM.Roll.Active", "1");
    for (auto _ : state) {
        rig.restore();
        Car_SetSimPhase(SP_PrepModelKO);
        if (SPMM_ModelCheck(rig.sel) != 0 || Log_nError != 0) {
            state.SkipWithError("the rig's roll family failed");
            break;
        }
    }
}
BENCHMARK(BM_RigRollFamily)->Unit(benchmark::kSecond)->Iterations(1);

void BM_TireCheckDefaults(benchmark::State& state)
{
    DemoRig rig(state);
    if (!rig.ok)
        return;
    tInfo* sel = InfoCreate();
    InfoSetString(sel, "Tire.DoIt", "1");
    carModelCheck.carCopy = nullptr;
    Car_SetSimPhase(SP_Sim);
    for (auto _ : state) {
        if (ModelCheck_Tire(sel) != 0 || Log_nError != 0) {
            state.SkipWithError("the tire check failed");
            break;
        }
    }
    InfoDestroy(sel);
}
BENCHMARK(BM_TireCheckDefaults)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
