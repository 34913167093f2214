// Benchmarks of the brake.
//  - BM_BrakeCalc: one cycle of the class with the hydraulic brake of the demo car (PresDistrib,
//    HydBasic in Parallel mode, four wheels) at a held pedal (target 0.5 us).
//  - BM_BrakeNew: its test-run start and end, 22,000 pressure steps of the static maps included
//    (target 2 ms).
// Run: build/rel/bench/bench_brake_steer --benchmark_repetitions=10
#include "brake_steer/Brake.h"
#include "core/Log.h"
#include "core/Model.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

namespace {

tInfo* demoBrake()
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        Model_Init();
        Brake_Dummy_Register();
        Brake_Hyd_Register();
        HydBrakeSystem_PresDistrib_Register();
        HydBrakeControl_HydBasic_Register();
        HydBrakeControl_HydHIL_Register();
    }
    DDict_Init();
    Vehicle_Init();
    Vehicle.nWheels = 4;
    SimCore.VhclClass = 1;
    SimCore.State = SCState_Simulate;
    Brake_Init();
    BrakeDisabled = 0;
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "FileIdent", "Kestrion-Car 9");
    InfoSetString(inf, "Brake.Kind", "Hyd");
    InfoSetString(inf, "Brake.System.Kind", "PresDistrib 1");
    InfoSetString(inf, "Brake.System.PedalAct2pMC", "100");
    InfoSetString(inf, "Brake.System.pWB2Trq", "14 14 8 8");
    InfoSetString(inf, "Brake.System.Park.Torque_max", "0 0 1000 1000");
    InfoSetString(inf, "Brake.Control.Mode", "Parallel");
    return inf;
}

void finish(tInfo* inf)
{
    Brake_Delete();
    for (int id : {InfoParamId_Brake, InfoParamId_BrakeSystem, InfoParamId_BrakeControl})
        InfoParam_Bind(id, nullptr);
    InfoDestroy(inf);
    DDict_Cleanup();
}

void BM_BrakeCalc(benchmark::State& state)
{
    tInfo* inf = demoBrake();
    if (Brake_New(inf) != 0) {
        state.SkipWithError("Brake_New failed");
        finish(inf);
        return;
    }
    for (int i = 0; i < 4; i++)
        Vehicle.Wheel[i]->Trq_Reg_max = 200;
    Brake.Pedal = 0.3;
    for (auto _ : state) {
        Brake_Calc(0.001);
        benchmark::DoNotOptimize(Vehicle.Wheel[0]->Trq_Brake);
    }
    finish(inf);
}
BENCHMARK(BM_BrakeCalc);

void BM_BrakeNew(benchmark::State& state)
{
    tInfo* inf = demoBrake();
    for (auto _ : state) {
        if (Brake_New(inf) != 0) {
            state.SkipWithError("Brake_New failed");
            break;
        }
        Brake_Delete();
    }
    finish(inf);
}
BENCHMARK(BM_BrakeNew)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
