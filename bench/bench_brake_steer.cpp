// Benchmarks of the brake.
//  - BM_BrakeCalc: one cycle of the class with the hydraulic brake of the demo car (PresDistrib,
//    HydBasic in Parallel mode, four wheels) at a held pedal (target 0.5 us).
//  - BM_BrakeNew: its test-run start and end, 22,000 pressure steps of the static maps included
//    (target 2 ms).
//  - BM_SteeringCalc/0: one steering cycle with GenAngle and a constant ratio (target 0.3 us);
//    /1: with GenTorque, steered by torque, and a Variable ratio table (target 0.5 us).
//  - BM_SteeringRatioCharNew: the characteristic of a 10-row Variable table (target 1 ms).
// Run: build/rel/bench/bench_brake_steer --benchmark_repetitions=10
#include "brake_steer/Brake.h"
#include "brake_steer/Steering.h"
#include "core/Log.h"
#include "core/Model.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "maneuver/DrivMan.h"
#include "maneuver/VehicleControl.h"
#include "numerics/LinMap.h"
#include "quantities/DDict.h"
#include "vehicle/Car.h"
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

constexpr const char* TenRows = "-500 40 -300 50 -150 60 -50 70 -10 75 0 80 10 75 50 70 150 60 500 40";

tInfo* steeringInfo(const char* kind, const char* ratio)
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        Model_Init();
        Steering_Dummy_Register();
        Steering_GenAngle_Register();
        Steering_GenTorque_Register();
    }
    DDict_Init();
    Vehicle_Init();
    Vehicle.nWheels = 4;
    Car.SimPhase = SP_Sim;
    Steering_Init();
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "FileIdent", "Kestrion-Car 9");
    InfoSetString(inf, "Steering.Kind", kind);
    InfoSetString(inf, "Steering.Rack2StWhl", ratio);
    return inf;
}

void BM_SteeringCalc(benchmark::State& state)
{
    const bool torque = state.range(0) == 1;
    tInfo* inf = torque ? steeringInfo("GenTorque", TenRows) : steeringInfo("GenAngle", "100");
    if (Steering_New(inf) != 0) {
        state.SkipWithError("Steering_New failed");
    } else {
        DrivMan.SteerBy = torque ? 2 : 1;
        VehicleControl.Steering.Ang = 0.3;
        VehicleControl.Steering.AngVel = 0.1;
        VehicleControl.Steering.Trq = 0.5;
        for (auto _ : state) {
            Steering_Calc(0.001);
            benchmark::DoNotOptimize(Steering.L.q);
        }
    }
    Steering_Delete();
    InfoParam_Bind(InfoParamId_Steering, nullptr);
    InfoDestroy(inf);
    DDict_Cleanup();
}
BENCHMARK(BM_SteeringCalc)->Arg(0)->Arg(1);

void BM_SteeringRatioCharNew(benchmark::State& state)
{
    tInfo* inf = steeringInfo("GenAngle", TenRows);
    for (auto _ : state) {
        LinMap *pos = nullptr, *ratio = nullptr, *inv = nullptr;
        int kind = 0;
        if (Steering_RatioCharNew(inf, "Steering.Rack2StWhl", "Steering GenAngle", &pos, &ratio, &inv, &kind, 1) != 0) {
            state.SkipWithError("Steering_RatioCharNew failed");
            break;
        }
        LinMap_Delete(pos);
        LinMap_Delete(ratio);
        LinMap_Delete(inv);
    }
    InfoDestroy(inf);
    DDict_Cleanup();
}
BENCHMARK(BM_SteeringRatioCharNew)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
