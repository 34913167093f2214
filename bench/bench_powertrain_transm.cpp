/*
 * Benchmarks of one sub-step of the Manual clutch (the pedal moving through the stick-slip
 * range) and of the Manual gearbox (shifting back and forth with constant efficiencies), each
 * through its class frame. Neither may allocate.
 * Run: build/release/bench/bench_powertrain_transm --benchmark_min_time=1
 */
#include "fmu/FMU.h"
#include "bench/allocCounter.h"
#include "bench/benchPowerTrainSetUp.h"

#include "base/Model.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "powertrain/PowerTrain.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void tearDown(tInfo* inf)
{
    PTClutch_Delete();
    PTGearBox_Delete();
    for (int id : {InfoParamId_PTClutch, InfoParamId_PTGearBox})
        InfoParam_Bind(id, nullptr);
    InfoDestroy(inf);
    DDict_Cleanup();
    Model_Cleanup();
}

void BM_ManualClutchCalc(benchmark::State& state)
{
    static const char* const Keys[][2] = {{"PowerTrain.Clutch.Kind", "Manual"}, {"PowerTrain.Clutch.Trq_max", "180"}};
    tInfo* inf = benchPowerTrainSetUp(Keys, sizeof Keys / sizeof Keys[0]);
    if (PTClutch_New(inf) != 0) {
        state.SkipWithError("clutch set-up failed");
    } else {
        tPowerTrain& PT = PowerTrain;
        PT.EngineIF.Inert = 0.15;
        PT.EngineIF.Trq = 120.0;
        PT.GearBoxIF.rotv_in = 80.0;
        PT.ClutchIF.rotv_in = 150.0;
        /* the pedal sweeps through released, slipping and stuck (made before, so that the
         * loop measures the step) */
        static double pedal[4096];
        for (int k = 0; k < 4096; k++)
            pedal[k] = 0.5 + 0.5 * std::sin(k * 2.0 * 3.141592653589793 / 4096.0);
        const long a0 = nAllocs.load();
        unsigned n = 0;
        for (auto _ : state) {
            PT.TransmCUIF.ClutchOut.Pos = pedal[n++ & 4095u];
            PT.GearBoxIF.rot_in += 80.0 * 0.0002;
            PTClutch_Calc(0.0002);
            benchmark::DoNotOptimize(PT.ClutchIF.Trq_out);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    tearDown(inf);
}
BENCHMARK(BM_ManualClutchCalc);

void BM_ManualGearBoxCalc(benchmark::State& state)
{
    static const char* const Keys[][2] = {
        {"PowerTrain.GearBox.Kind", "Manual"},          {"PowerTrain.GearBox.iForwardGears", "3.3 2.0 1.4 1.05 0.85"},
        {"PowerTrain.GearBox.iBackwardGears", "-3.2"}, {"PowerTrain.GearBox.nFit", "200"},
        {"PowerTrain.GearBox.I_in", "0.01"},           {"PowerTrain.GearBox.LossKind", "Constant"},
        {"PowerTrain.GearBox.EtaForwardGears", "0.97"}, {"PowerTrain.GearBox.EtaBackwardGears", "0.97"},
        {"PowerTrain.GearBox.Bdy.mass", "0"},          {"PowerTrain.GearBox.Bdy.I", "0 0 0"}};
    tInfo* inf = benchPowerTrainSetUp(Keys, sizeof Keys / sizeof Keys[0]);
    if (PTGearBox_New(inf) != 0) {
        state.SkipWithError("gearbox set-up failed");
    } else {
        tPowerTrain& PT = PowerTrain;
        PT.ClutchIF.Trq_out = 150.0;
        PT.ClutchIF.Inert_out = 0.0001;
        PT.GearBoxIF.rotv_out = 30.0;
        const long a0 = nAllocs.load();
        long n = 0;
        for (auto _ : state) {
            /* a change every 0.4 s of 0.2 ms sub-steps, up and down the forward gears */
            PT.TransmCUIF.GearBoxOut.GearNoTrg = 1 + static_cast<int>((n++ / 2000) % 5);
            PTGearBox_Calc(0.0002);
            benchmark::DoNotOptimize(PT.GearBoxIF.Trq_out);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    tearDown(inf);
}
BENCHMARK(BM_ManualGearBoxCalc);

} // namespace
