/*
 * Benchmarks of the engine's per-sub-step paths: the Mapping engine's Calc (generated 60 x 30
 * torque map, specific fuel map, turbo lag and power correction off) and the engine control
 * unit "Basic" on a load demand with the idle-speed controller, both at a speed and pedal that
 * change every step.
 * Run: build/release/bench/bench_powertrain_engine --benchmark_min_time=1
 */
#include "fmu/FMU.h"
#include "bench/allocCounter.h"
#include "bench/benchPowerTrainSetUp.h"

#include "base/Model.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "powertrain/PowerTrain.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

// Radians per second in one revolution per minute, 2 pi / 60; 2500 rpm become about 261.8 rad/s.
constexpr double Rpm = 0.104719755;

/* Speeds and pedals of 1024 steps, so that the loop measures the step and not the sine. */
struct Inputs {
    // Speed swings by dn about n0 (both in rpm, stored in rad/s) once per table, so it closes
    // smoothly from the last entry to the first. The load makes three swings, and t adds a phase
    // that reaches 1.023 rad at the end, so the load jumps when the table starts again.
    Inputs(double n0, double dn, double l0, double dl)
    {
        for (int k = 0; k < N; k++) {
            const double t = 0.001 * k;
            rotv[k] = (n0 + dn * std::sin(2.0 * std::numbers::pi * k / N)) * Rpm;
            load[k] = l0 + dl * std::sin(6.0 * std::numbers::pi * k / N + t);
        }
    }
    // Must stay a power of two: the loops wrap their index with the mask N - 1.
    static constexpr int N = 1024;
    double rotv[N], load[N];
};

/* The registry with the powertrain's kinds, and a parameter set of the demo engine. */
struct EngineSetup {
    // A failure is not thrown but left in ok, which the benchmarks test before they time anything.
    // Only the engine is created here; the control unit's kind is set as a key, and the benchmark
    // that needs the unit creates it from the same inf.
    EngineSetup()
    {
        benchPowerTrainRegister();
        SimCore.DeltaT = 0.001;
        SimCore.State = SCState_Simulate;
        Env.AirPressure = 1.013;
        Env.Temperature = 293.15;
        inf = InfoCreate();
        InfoSetString(inf, "PowerTrain.Engine.Kind", "Mapping");
        InfoSetString(inf, "PowerTrain.Engine.Mapping.Kind", "DragFullLoad");
        InfoSetString(inf, "PowerTrain.Engine.Exponent", "1.3");
        static const char* const full[] = {"500 80", "1000 115", "2000 135", "3000 145", "4000 150",
                                           "5000 145", "6000 130", "6500 110", "7000 0", nullptr};
        static const char* const drag[] = {"500 -10", "7000 -40", nullptr};
        // Each line holds three numbers, and the points form no full grid: the value 80 in the
        // second column occurs only at 2000.
        static const char* const fuel[] = {"500 0 400",  "500 150 300",  "2000 0 350", "2000 80 230",
                                           "2000 150 250", "7000 0 500", "7000 150 320", nullptr};
        InfoSetText(inf, "PowerTrain.Engine.FullLoadPower", full);
        InfoSetText(inf, "PowerTrain.Engine.DragPower", drag);
        InfoSetString(inf, "PowerTrain.Engine.FuelConsume", "1");
        InfoSetText(inf, "PowerTrain.Engine.FuelMap.Data", fuel);
        InfoSetString(inf, "PowerTrain.Engine.tBuildUp", "0.05");
        InfoSetString(inf, "PowerTrain.Engine.I", "0.15");
        InfoSetString(inf, "PowerTrain.Engine.Crankshaft.Orientation", "x-axis");
        InfoSetString(inf, "PowerTrain.Engine.Bdy.mass", "150");
        InfoSetString(inf, "PowerTrain.Engine.Bdy.I", "1 1 1");
        InfoSetString(inf, "PowerTrain.ECU.Kind", "Basic");
        ok = PTEngine_New(inf) == 0;
    }
    ~EngineSetup()
    {
        // Runs on the early returns of the benchmarks too. The unit and the engine go first, then
        // the bindings, and the parameter set they were created from goes last.
        PTEngineCU_Delete();
        PTEngine_Delete();
        InfoParam_Bind(InfoParamId_PTEngine, nullptr);
        InfoParam_Bind(InfoParamId_PTEngineCU, nullptr);
        InfoDestroy(inf);
        Model_Cleanup();
    }
    tInfo* inf = nullptr;
    bool ok = false;
};

void BM_EngineMappingCalc(benchmark::State& state)
{
    EngineSetup s;
    const tPTClassSlot& K = powerTrain.Engine.K;
    // Looks up the Calc function of the selected kind once, so that the loop calls it directly and
    // the time holds no lookup or class frame.
    auto calc = Model_SlotFunc<int(void*, tPTEngineIF*, double)>(&K.Descr, MODEL_SLOT_CALC);
    if (!s.ok || !calc || !K.Inst) {
        state.SkipWithError("Mapping engine set-up failed");
        return;
    }
    tPTEngineIF& IF = PowerTrain.EngineIF;
    IF.Ignition = 1;
    IF.FuelCutOff = 0;
    IF.FuelLevel = 50.0;
    // Covers 500 to 4500 rpm and loads of 0.05 to 0.95. Being static, the table is filled on the
    // first call only.
    static const Inputs in(2500.0, 2000.0, 0.5, 0.45);
    const long a0 = nAllocs.load();
    double sum = 0.0;
    unsigned k = 0;
    for (auto _ : state) {
        // The first step uses entry 1; after entry 1023 the mask brings the index back to 0.
        k = (k + 1) & (Inputs::N - 1);
        IF.rotv = in.rotv[k];
        IF.Load = in.load[k];
        calc(K.Inst, &IF, 0.001);
        sum += IF.Trq + IF.FuelFlow;
        benchmark::DoNotOptimize(sum);
    }
    const long allocs = nAllocs.load() - a0;
    state.counters["allocs"] = static_cast<double>(allocs);
    if (allocs != 0)
        state.SkipWithError("the step allocated");
    // The negated comparison also catches a flow that is not a number. The flow is judged by the
    // last step alone, while sum stays non-finite once any step has added such a value.
    if (!(IF.FuelFlow > 0.0) || !std::isfinite(sum))
        state.SkipWithError("no fuel flow or a torque that is no number");
}
BENCHMARK(BM_EngineMappingCalc);

void BM_EngineCUBasicCalc(benchmark::State& state)
{
    EngineSetup s;
    // The control unit is created only if the engine succeeded, because && stops at the first
    // failure.
    const bool ok = s.ok && PTEngineCU_New(s.inf) == 0;
    const tPTClassSlot& K = powerTrain.EngineCU.K;
    auto calc = Model_SlotFunc<int(void*, tPTEngineCUIF*, double)>(&K.Descr, MODEL_SLOT_CALC);
    if (!ok || !calc || !K.Inst) {
        state.SkipWithError("engine control unit set-up failed");
        return;
    }
    tPTEngineCUIF& IF = PowerTrain.EngineCUIF;
    IF.Ignition = 1;
    IF.set_ISC = 1;
    IF.Engine_on = 1;
    // With neither a torque nor a speed target set, the load written in each step is the demand.
    IF.Trq_trg = PT_NOTSET;
    IF.rotv_trg = PT_NOTSET;
    // 600 to 1200 rpm with loads of 0 to 0.6.
    static const Inputs in(900.0, 300.0, 0.3, 0.3);
    const long a0 = nAllocs.load();
    double sum = 0.0;
    unsigned k = 0;
    for (auto _ : state) {
        k = (k + 1) & (Inputs::N - 1);
        /* the unit writes its outputs into the inputs it reads: set them every step */
        IF.FuelCutOff = PT_NOTSET;
        IF.Load = in.load[k];
        IF.rotv = in.rotv[k];
        IF.Trq = 50.0;
        calc(K.Inst, &IF, 0.001);
        // Load was an input before the call; what is added here is the value the step left in it.
        sum += IF.Load + IF.TrqFull;
        benchmark::DoNotOptimize(sum);
    }
    const long allocs = nAllocs.load() - a0;
    state.counters["allocs"] = static_cast<double>(allocs);
    if (allocs != 0)
        state.SkipWithError("the step allocated");
}
BENCHMARK(BM_EngineCUBasicCalc);

} // namespace
