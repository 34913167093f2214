/*
 * Benchmarks of the FMU adapters of the vehicle classes, with the catalogue's test double standing
 * in for the FMU (its step returns at once): what the adapter itself costs per cycle. The SuspEF
 * adapter's Calc (target 50 ns) and the KnC adapter's Calc with the copies of both corners
 * (target 300 ns), alone and around an auxiliary kind that asks for the second call.
 * Run: build/release/bench/bench_vehicle_fmu --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "fmu/testing/FMUTestDouble.h"
#include "params/Info.h"
#include "vehicle/SuspExtFrcs.h"
#include "vehicle/VhclFMU.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SuspEFCalc(benchmark::State& state)
{
    FMU_Init();
    fmu_double::Reset();
    fmu_double::RecordSteps(false);
    SuspEF_Damper_FMU_Register();
    fmu_double::AddEntry(ModelClass_SuspEF_Damper, "Damper");
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "D.Kind", "Damper");
    const tModelClassDescr& d = FMU_GetProxy(ModelClass_SuspEF_Damper)->Descr;
    const tSuspExtFrcsCfg cfg {1, 4};
    void* inst = Model_SlotFunc<void*(tInfo*, const tSuspExtFrcsCfg*, const char*)>(&d, MODEL_SLOT_NEW)(inf, &cfg, "D");
    if (!inst) {
        state.SkipWithError("no FMU instance (built without the test double?)");
        return;
    }
    SimCore.State = SCState_Simulate;
    auto calc = Model_CalcFunc(&d);
    tSuspEFIF IF {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(calc(inst, &IF, 0.001));
        benchmark::ClobberMemory();
    }
    Model_DeleteFunc(&d)(inst);
    InfoDestroy(inf);
    fmu_double::Reset();
    FMU_Cleanup();
}
BENCHMARK(BM_SuspEFCalc);

struct tAux {
    int code;
    int calls;
};
void* auxNew(tInfo*, tSuspKnCCfg*, const char*, const char*)
{
    static tAux aux;
    return &aux;
}
int auxCalc(void* m, tSuspKnCIF*, tSuspKnCIF*, double)
{
    static_cast<tAux*>(m)->calls++;
    return 2;
}

/* range(0): 1 with an auxiliary kind that asks for the call after the step */
void BM_SuspKnCCalc(benchmark::State& state)
{
    const bool withAux = state.range(0) != 0;
    Model_Init();
    FMU_Init();
    fmu_double::Reset();
    fmu_double::RecordSteps(false);
    tModelClassDescr ad {};
    Model_SetSlot(&ad, MODEL_SLOT_NEW, &auxNew);
    Model_SetSlot(&ad, MODEL_SLOT_CALC, &auxCalc);
    Model_RegisterStd(ModelClass_SuspKnC, "Aux", &ad);
    SuspKnC_FMU_Register();
    tInfo* fmuParams = InfoCreate();
    InfoSetString(fmuParams, "SuspKnC.DoubleSided", "1");
    InfoSetString(fmuParams, "SuspKnC.Use_qSteer", "1");
    InfoSetString(fmuParams, "SuspKnC.Use_qCompOpp", "1");
    InfoSetString(fmuParams, "SuspKnC.JointType", "FREEZXY");
    InfoSetString(fmuParams, "SuspKnC.FrcFrame", "Fr2");
    fmu_double::AddEntry(ModelClass_SuspKnC, "KnC", withAux ? "Aux" : nullptr, fmuParams);
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "SuspF.Kind", "KnC");
    tMassBody body {};
    tSuspKnCCfg cfg {};
    cfg.WheelBdy = cfg.WCBdy = cfg.WheelBdyOpp = cfg.WCBdyOpp = &body;
    void* A = SuspKnC_FMU_New(inf, &cfg, "SuspF", "SuspF.");
    if (!A) {
        state.SkipWithError("no FMU instance (built without the test double?)");
        return;
    }
    SimCore.State = SCState_Simulate;
    tSuspKnCIF IF {}, IFopp {};
    IF.Cfg = IFopp.Cfg = &cfg;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SuspKnC_FMU_Calc(A, &IF, &IFopp, 0.001));
        benchmark::ClobberMemory();
    }
    SuspKnC_FMU_Delete(A);
    InfoDestroy(inf);
    InfoDestroy(fmuParams);
    fmu_double::Reset();
    FMU_Cleanup();
    Model_Cleanup();
}
BENCHMARK(BM_SuspKnCCalc)->Arg(0)->Arg(1);

}  // namespace
