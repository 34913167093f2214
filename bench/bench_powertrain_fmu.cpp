/*
 * Benchmarks of the FMU proxies of the powertrain classes, with the catalogue's test double in
 * place of the FMU (its step returns at once): what the proxy itself costs. A component proxy's
 * Calc (gearbox, target 50 ns), the PowerTrain proxy's Calc with the pseudo operation state
 * outside Simulate (target 80 ns) and PTControl_FMU_New with its 72 parameters bound, together
 * with the Delete that ends the instance (target 50 us).
 * Run: build/release/bench/bench_powertrain_fmu --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "fmu/testing/FMUTestDouble.h"
#include "params/Info.h"
#include "powertrain/fmu/PTFMU.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

/* The registry, the double's catalogue with one FMU of class cls, the data set naming it. */
struct Setup {
    tInfo* inf = InfoCreate();
    tInfo* pinf = InfoCreate();
    tInfo* vhcl = InfoCreate();
    Setup(int cls, const char* key)
    {
        FMU_Init();
        fmu_double::Reset();
        fmu_double::RecordSteps(false);
        PowerTrain_Init();
        SimCore.DeltaT = 0.001;
        powerTrain.DeltaT_Comp = 0.0005;
        SimCore.VehicleInf = vhcl;
        InfoSetString(inf, (std::string(key) + ".Kind").c_str(), "Bench");
        fmu_double::AddEntry(cls, "Bench", nullptr, pinf);
    }
    ~Setup()
    {
        SimCore.VehicleInf = nullptr;
        InfoDestroy(vhcl);
        InfoDestroy(pinf);
        InfoDestroy(inf);
        fmu_double::Reset();
        FMU_Cleanup();
        SimCore.State = SCState_Unknown;
    }
};

void BM_ComponentCalc(benchmark::State& state)
{
    Setup s(ModelClass_PTGearBox, "PowerTrain.GearBox");
    InfoSetString(s.pinf, "PowerTrain.GearBox.GBKind", "NoGearBox");
    InfoSetString(s.pinf, "PowerTrain.GearBox.ClKind", "Friction");
    InfoSetString(s.pinf, "PowerTrain.GearBox.Bdy.mass", "30");
    InfoSetString(s.pinf, "PowerTrain.GearBox.Bdy.I", "1 1 1");
    tPTGearBoxCfgIF cfg {};
    void* inst = PTGearBox_FMU_New(s.inf, &cfg, "PowerTrain.GearBox", "");
    if (!inst) {
        state.SkipWithError("no gearbox FMU instance");
        return;
    }
    tPTGearBoxIF IF {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(PTGearBox_FMU_Calc(inst, &IF, 0.0005));
        benchmark::ClobberMemory();
    }
    PTGearBox_FMU_Delete(inst);
}
BENCHMARK(BM_ComponentCalc);

void BM_PowerTrainCalc(benchmark::State& state)
{
    Setup s(ModelClass_PowerTrain, "PowerTrain");
    InfoSetString(s.pinf, "PowerTrain.PTKind", "Generic");
    InfoSetString(s.pinf, "PowerTrain.GearBox.GBKind", "NoGearBox");
    InfoSetString(s.vhcl, "PowerTrain.Idle.UsePseudoOpState", "1");
    tPowerTrainCfgIF cfg {};
    void* inst = PowerTrain_FMU_New(s.inf, &cfg, "PowerTrain");
    if (!inst) {
        state.SkipWithError("no PowerTrain FMU instance");
        return;
    }
    SimCore.State = SCState_EndIdleGet;   /* the longer path: the state is replaced */
    tPowerTrainIF IF {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(PowerTrain_FMU_Calc(inst, &IF, 0.001));
        benchmark::ClobberMemory();
    }
    PowerTrain_FMU_Delete(inst);
}
BENCHMARK(BM_PowerTrainCalc);

void BM_PTControlNew(benchmark::State& state)
{
    Setup s(ModelClass_PTControl, "PowerTrain.Control");
    tPTControlCfgIF cfg {};
    long n = 0;
    for (auto _ : state) {
        void* inst = PTControl_FMU_New(s.inf, &cfg, "PowerTrain.Control");
        if (!inst) {
            state.SkipWithError("no PTControl FMU instance");
            break;
        }
        PTControl_FMU_Delete(inst);
        /* the double keeps every instance's record: drop them now and then */
        if (++n % 1000 == 0) {
            state.PauseTiming();
            fmu_double::Reset();
            fmu_double::RecordSteps(false);
            fmu_double::AddEntry(ModelClass_PTControl, "Bench", nullptr, s.pinf);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PTControlNew);

} // namespace
