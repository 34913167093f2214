// Benchmarks of the brake.
//  - BM_BrakeCalc: one cycle of the class with the hydraulic brake of the demo car (PresDistrib,
//    HydBasic in Parallel mode, four wheels) at a held pedal (target 0.5 us).
//  - BM_BrakeNew: its test-run start and end, 22,000 pressure steps of the static maps included
//    (target 2 ms).
//  - BM_SteeringCalc/0: one steering cycle with GenAngle and a constant ratio (target 0.3 us);
//    /1: with GenTorque, steered by torque, and a Variable ratio table (target 0.5 us).
//  - BM_SteeringRatioCharNew: the characteristic of a 10-row Variable table (target 1 ms).
//  - BM_PfefferCalc/0: one 1 ms call of the Pfeffer steering, steered by torque, with hydraulic
//    assistance and 5 sub-steps (target 5 us); /1: EPSapa_e with 25 sub-steps and a nut-rack
//    damping of 1e4 N s/m, stable at that rate (target 20 us).
//  - BM_BrakeModelCheck: the brake model check of the demo-like hydraulic brake, result file
//    included (target 50 ms).
//  - BM_HydESP_Calc: one 1 ms step of the ESP brake system of DemoCarESP at a held pedal with
//    the pump running and valves partly open (target 2 us).
//  - BM_HydESP_New: its set-up from the demo data set, 202,000 steps of the static
//    characteristics included (target 400 ms).
// Run: build/release/bench/bench_brake_steer --benchmark_repetitions=10
#include "brake_steer/Brake.h"
#include "brake_steer/HydESP.h"
#include "brake_steer/SteerPfeffer.h"
#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "records/DrivManRecord.h"
#include "records/VehicleControlRecord.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "quantities/ModelCheck.h"
#include "quantities/DDict.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

/* the brake and steering kinds, once for all benchmarks */
void registerKinds()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Model_Init();
    Brake_Dummy_Register();
    Brake_Hyd_Register();
    HydBrakeSystem_PresDistrib_Register();
    HydBrakeControl_HydBasic_Register();
    HydBrakeControl_HydHIL_Register();
    Steering_Dummy_Register();
    Steering_GenAngle_Register();
    Steering_GenTorque_Register();
}

tInfo* demoBrake()
{
    registerKinds();
    DDict_Init();
    Vehicle_Init();
    Vehicle.nWheels = 4;
    SimCore.VhclClass = 1;
    SimCore.State = SCState_Simulate;
    FMU_Cleanup();   /* Brake_Init declares the FMU proxies afresh */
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

/* The demo car with the ESP brake system, read from the example project. */
tInfo* demoESPCar()
{
    registerKinds();
    const std::filesystem::path file = KS_SOURCE_DIR "/examples/demo/Data/Vehicle/DemoCarESP";
    tInfo* inf = InfoCreate();
    if (InfoRead(nullptr, inf, file.c_str()) != 0) {
        InfoDestroy(inf);
        return nullptr;
    }
    return inf;
}

tHydESP* newESP(tInfo* inf, tHydBrakeCfgIF& cfg)
{
    cfg = tHydBrakeCfgIF{};
    cfg.BrakeKind = BrakeKind_Hyd;
    cfg.KindName = "Hyd";
    cfg.nWheels = 4;
    return static_cast<tHydESP*>(Brake_HdyESP_New(inf, &cfg, "Brake.System.Kind"));
}

void BM_HydESP_Calc(benchmark::State& state)
{
    tInfo* inf = demoESPCar();
    tHydBrakeCfgIF cfg;
    tHydESP* E = inf ? newESP(inf, cfg) : nullptr;
    if (!E) {
        state.SkipWithError("HydESP New failed");
        InfoDestroy(inf);
        return;
    }
    tHydBrakeSystemIF S{};
    S.CfgIF = &cfg;
    S.Pedal = 0.4;
    S.PumpCtrl = 1;
    S.Valve[BrakeValve_FL_Inlet] = 0.5;
    S.Valve[BrakeValve_FL_Outlet] = 0.3;
    S.T_env = 293.15;
    for (auto _ : state) {
        HydESP_Calc(E, &S, 0.001);
        benchmark::DoNotOptimize(S.Trq_WB[0]);
    }
    HydESP_Delete(E);
    InfoDestroy(inf);
}
BENCHMARK(BM_HydESP_Calc);

void BM_HydESP_New(benchmark::State& state)
{
    tInfo* inf = demoESPCar();
    if (!inf) {
        state.SkipWithError("DemoCarESP not found");
        return;
    }
    for (auto _ : state) {
        tHydBrakeCfgIF cfg;
        tHydESP* E = newESP(inf, cfg);
        if (!E) {
            state.SkipWithError("HydESP New failed");
            break;
        }
        HydESP_Delete(E);
    }
    InfoDestroy(inf);
}
BENCHMARK(BM_HydESP_New)->Unit(benchmark::kMillisecond);

constexpr const char* TenRows = "-500 40 -300 50 -150 60 -50 70 -10 75 0 80 10 75 50 70 150 60 500 40";

tInfo* steeringInfo(const char* kind, const char* ratio)
{
    registerKinds();
    DDict_Init();
    Vehicle_Init();
    Vehicle.nWheels = 4;
    Car.SimPhase = SP_Sim;
    FMU_Cleanup();   /* Steering_Init declares its FMU proxy afresh */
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
    if (Steering_New(inf, nullptr) != 0) {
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

void BM_PfefferCalc(benchmark::State& state)
{
    const bool electric = state.range(0) == 1;
    DDict_Init();
    Vehicle_Init();
    Vehicle.nWheels = 4;
    Vehicle.v = 20;
    Car.SimPhase = SP_Sim;
    DeltaT = 0.001;
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "Steering.Rack2StWhl", "100");
    InfoSetString(inf, "Steering.Mech.TorsBar.k", "2");
    InfoSetString(inf, "Steering.Hyd.BoostCurve", "-10 50 0 0 10 50");
    InfoSetString(inf, "Steering.Elec.BoostCurve", "-10 20 0 0 10 20");
    if (electric) {
        InfoSetString(inf, "Steering.PAM.Kind", "EPSapa_e");
        InfoSetString(inf, "Steering.PAM.OSRate", "25");
        /* the default nut-rack damping (1e5 N s/m) needs about 50 sub-steps per ms to stay
         * stable; with a softer one the minimum of 25 holds */
        InfoSetString(inf, "Steering.Elec.RCBN.d", "1e4");
    }
    tSteeringCfgIF cfg{0, 1, 0, 0};
    Steering = tSteeringIF{};
    Steering.CfgIF = &cfg;
    void* inst = Steering_Pfeffer_New(inf, &cfg, "Steering.Kind");
    if (!inst) {
        state.SkipWithError("Steering_Pfeffer_New failed");
    } else {
        Steering.SteerBy = SteerBy_Torque;
        Steering.WhlTrq = 2;
        int k = 0;
        for (auto _ : state) {
            /* a slow hand-torque sine keeps the friction elements reversing */
            Steering.WhlTrq = (k++ & 1024) ? 2 : -2;
            Steering.L.Frc = Steering.R.Frc = -5000 * Steering.L.q;
            /* the result is kept through a copy: the in-place form lets the compiler clobber
             * the record's field between iterations */
            benchmark::DoNotOptimize(Steering_Pfeffer_Calc(inst, &Steering, 0.001));
            const double q = Steering.L.q;
            benchmark::DoNotOptimize(q);
        }
        state.counters["substeps"] = SteerPfeffer_nSubSteps(inst);
    }
    Steering_Pfeffer_Delete(inst);
    InfoDestroy(inf);
    DDict_Cleanup();
}
BENCHMARK(BM_PfefferCalc)->Arg(0)->Arg(1);

void BM_BrakeModelCheck(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ks_bench_bmc_" + std::to_string(getpid()));
    fs::create_directories(dir / "Data" / "Misc");
    std::ofstream(dir / "Data" / "Misc" / "ModelCheck")
        << "#QUORVANT1 - Do not remove this line!\nOutputDir = MC\nFormat = ascii\nBrake.DoIt = 1\n";
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", (dir / "Data").c_str());
    std::snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s", (dir / "out").c_str());
    SimCore.SimParam = InfoCreate();
    SimCore.TestRunInf = InfoCreate();
    tInfo* inf = demoBrake();
    if (Brake_New(inf) != 0 || ModelCheck_Begin() != 0) {
        state.SkipWithError("set-up failed");
    } else {
        for (auto _ : state) {
            if (Brake_ModelCheck(SimCore.ModelCheckInf, Car_SetSimPhase) != 0) {
                state.SkipWithError("Brake_ModelCheck failed");
                break;
            }
        }
    }
    ModelCheck_Close();
    finish(inf);
    InfoDestroy(SimCore.SimParam);
    InfoDestroy(SimCore.TestRunInf);
    SimCore.SimParam = SimCore.TestRunInf = nullptr;
    fs::remove_all(dir);
}
BENCHMARK(BM_BrakeModelCheck)->Unit(benchmark::kMillisecond);

} // namespace
