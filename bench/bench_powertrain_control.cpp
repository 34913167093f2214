/*
 * Benchmarks of the powertrain control unit: one class step of the Generic kind in Drive
 * (PTControl_Calc with the state machine, consumption and exploited power), one step of the
 * state machine alone, and a parallel-hybrid style mode selection over every engine-side and
 * electric block with battery management. None may allocate.
 * Run: build/release/bench/bench_powertrain_control --benchmark_min_time=1
 */
#include "fmu/FMU.h"
#include "bench/allocCounter.h"

#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "powertrain/PowerTrain.h"
#include "powertrain/control/PTControl.h"
#include "vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

/* A Generic control unit driven into Drive; false when that fails. */
bool genericInDrive(tInfo* inf)
{
    // Model_Init is matched by Model_Cleanup in teardown, so each benchmark that calls this
    // function starts from a fresh set-up, not from what the one before left.
    Model_Init();
    FMU_Cleanup(); /* each set-up registers the class proxies afresh */
    PowerTrain_Init();
    PowerTrain_RegisterAll();
    Vehicle_Init();
    SimCore.DeltaT = 0.001;
    SimCore.State = SCState_Idle;   /* short transition times on the way in */
    powerTrain.PT.CfgIF.GBKind = GBKind_Manual;
    powerTrain.PT.CfgIF.nWheels = 4;
    // The torque targets start as PT_NOTSET and not as 0, because a zero would read as a real
    // request for no torque.
    PowerTrain.TransmCUIF.GearBoxOut.Trq_DriveSrc_trg = PT_NOTSET;
    for (auto& d : PowerTrain.IF.DriveSrcIn)
        d.Trq_trg = PT_NOTSET;
    // On a failure here the caller still runs teardown, so the clean-up has to work after a New
    // that did not succeed.
    if (PTControl_New(inf) != 0)
        return false;
    tPowerTrainIF& In = PowerTrain.IF;
    In.Key = 4;
    In.Brake = 1.0;
    In.Clutch = 1.0;
    // No engine model runs in this benchmark, so the engine values the control unit reads are
    // written by hand and stay constant.
    PowerTrain.EngineCUIF.Engine_on = 1;
    PowerTrain.EngineCUIF.TrqFull = 250.0;
    PowerTrain.EngineCUIF.TrqDrag = -30.0;
    // At most 100 steps of 1 ms, so 0.1 s of model time; the loop ends as soon as Drive is
    // reached.
    for (int k = 0; k < 100 && PowerTrain.ControlIF.OperationState != PTOperState_Drive; k++)
        PTControl_Calc(0.001);
    // The driving inputs are set only after the loop and no step follows, so the return value
    // tells that Drive was reached, not that it holds with these inputs.
    SimCore.State = SCState_Simulate;
    In.Key = 3;
    In.Brake = 0.0;
    In.GearNoTrg = 2;
    In.Clutch = 0.0;
    Vehicle.v = 20.0;
    return PowerTrain.ControlIF.OperationState == PTOperState_Drive;
}

// Runs after a successful and a failed set-up alike. The order matters: the control unit goes
// first, then the parameter bindings are set to null, and only then is inf destroyed, so no
// binding is still set when its data goes.
void teardown(tInfo* inf)
{
    PTControl_Delete();
    for (int id : {InfoParamId_PTControl, InfoParamId_PTControlOSM})
        InfoParam_Bind(id, nullptr);
    InfoDestroy(inf);
    Model_Cleanup();
}

void BM_ControlGenericDrive(benchmark::State& state)
{
    tInfo* inf = InfoCreate();
    if (!genericInDrive(inf)) {
        state.SkipWithError("control unit set-up failed");
    } else {
        // The count is read after the set-up, so allocations made while the unit is created and
        // driven into Drive do not enter the difference.
        const long a0 = nAllocs.load();
        double t = 0.0;
        for (auto _ : state) {
            t += 0.001;
            // The pedal moves between 0.1 and 0.9, never fully released or pressed. With 1 ms per
            // iteration one period takes about 6283 iterations, so short runs see only part of it.
            PowerTrain.IF.Gas = 0.5 + 0.4 * std::sin(t);
            PTControl_Calc(0.001);
            benchmark::DoNotOptimize(PowerTrain.ControlIF.EngineOut.Load);
        }
        const long allocs = nAllocs.load() - a0;
        // The counter is the total over the timed loop, not a value per iteration; a single
        // allocation fails the benchmark.
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
        else if (PowerTrain.ControlIF.OperationState != PTOperState_Drive)
            state.SkipWithError("left Drive");
    }
    teardown(inf);
}
BENCHMARK(BM_ControlGenericDrive);

// Uses the same way into Drive, then calls the state machine directly. The inputs stay as
// genericInDrive left them, so the steps run on constant inputs.
void BM_ControlOSMCalc(benchmark::State& state)
{
    tInfo* inf = InfoCreate();
    if (!genericInDrive(inf)) {
        state.SkipWithError("control unit set-up failed");
    } else {
        const long a0 = nAllocs.load();
        for (auto _ : state) {
            PTControlOSM_Calc(0.001);
            benchmark::DoNotOptimize(ptControl.OSMIF.OSMFunc);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    teardown(inf);
}
BENCHMARK(BM_ControlOSMCalc);

void BM_ParallelModeSelection(benchmark::State& state)
{
    Model_Init();
    tInfo* inf = InfoCreate();
    // These keys have to be in inf before PTStrat_GasInterpret_New is called with it further down.
    InfoSetString(inf, "PowerTrain.Control.GasInterpret.Mode", "Linear");
    InfoSetString(inf, "PowerTrain.Control.GasInterpret.TrqZero", "-40");
    InfoSetString(inf, "PowerTrain.Control.GasInterpret.TrqFull", "300");
    const float x[3] = {0.0f, 300.0f, 700.0f}, y[3] = {150.0f, 250.0f, 200.0f};
    // The map belongs to this function while cfg holds just the pointer, so it is deleted after
    // the strategy blocks that were given cfg.
    LinMap* full = LinMap_NewFlt(x, y, 3, 0);
    tPTControlCfgIF cfg{};
    cfg.PTKind = PTKind_HEV_Parallel_P2;
    cfg.nMotor = 1;
    cfg.nWheels = 4;
    cfg.Engine.rotv_idle = 80.0;
    cfg.Engine.rotv_max = 620.0;
    cfg.Engine.TrqFull = full;
    cfg.BattLV = {0.0, 100.0, 50.0, 12.0};
    cfg.BattHV = {0.0, 100.0, 20.0, 400.0};
    cfg.Motor[0].Level = 1;
    cfg.GearBox.GBKind = GBKind_AutoNoManual;
    tPTControlIF IF{};
    IF.CfgIF = &cfg;
    const char* P = "PowerTrain.Control.";
    const char* N = "PowerTrain.Control Bench";
    auto* boost = PTStrat_Boost_New(inf, P, N, &cfg, 0);
    auto* assist = PTStrat_Assist_New(inf, P, N, &cfg, 0);
    auto* shift = PTStrat_LoadShift_New(inf, P, N, &cfg, 0);
    auto* ss = PTStrat_StartStop_New(inf, P, N, &cfg, 0);
    auto* coast = PTStrat_Coasting_New(inf, P, N, &cfg, 0);
    auto* regb = PTStrat_RegBrake_New(inf, P, N, &cfg, 0);
    auto* regd = PTStrat_RegDrag_New(inf, P, N, &cfg, 0);
    auto* elec = PTStrat_ElecDrive_New(inf, P, N, &cfg, 0);
    auto* bm = PTStrat_BattMan_New(inf, &cfg, "PowerTrain.Control", 0, 1, 1, 0);
    tPTStratRatioTable rt{};
    for (int w = 0; w < 4; w++)
        rt.r[1][PT_NWHEELS + w] = 8.0;
    // The blocks report success in two ways: GasInterpret_New returns 0, the others a non-null
    // pointer. GasInterpret is also the one block kept in the global ptControl and not in a local.
    const bool ok = PTStrat_GasInterpret_New(&ptControl.GasInterpret, inf, P, N, &cfg) == 0 && boost && assist &&
                    shift && ss && coast && regb && regd && elec && bm;
    if (!ok) {
        state.SkipWithError("strategy blocks set-up failed");
    } else {
        IF.OperationState = PTOperState_Drive;
        // The values are assigned by position, so a changed member order in the interface structs
        // would shift them without a compile error.
        IF.EngineIn = {1, 250.0, 80.0, -30.0, 240.0, 160.0, 0.002};
        IF.MotorIn[0] = {250.0, 10.0, 200.0, -200.0, 2600.0, {}};
        IF.BattHVIn.SOC = 55.0;
        IF.BattHVIn.Pwr_max = 60000.0;
        IF.BattLVIn.SOC = 80.0;
        IF.Velocity = 15.0;
        const long a0 = nAllocs.load();
        double t = 0.0;
        int mode = StratMode_EngDrive;
        for (auto _ : state) {
            t += 0.001;
            // Here the pedal covers the full range from 0 to 1, so the torque demand D passes
            // through both ends and different modes can be chosen.
            IF.Gas = 0.5 + 0.5 * std::sin(t);
            // The limits are set back to 200 and -200 in each step because the next call works on
            // IF in place; otherwise a reduced limit would carry over into the following steps.
            IF.MotorIn[0].TrqMot_max = 200.0;
            IF.MotorIn[0].TrqGen_max = -200.0;
            PTStrat_MachineLimitsByBattery(&IF, 0, 1);
            PTStrat_GasInterpret_Calc(&ptControl.GasInterpret, &IF);
            const double D = ptControl.GasInterpret.Trq_trg;
            // EngDrive remains the target when none of the checks below accepts.
            int trg = StratMode_EngDrive;
            // The order of the checks is the priority, as the first one to accept wins: if
            // ElecDrive and Boost would both accept, ElecDrive is taken and Boost is not asked.
            // The checks get the mode of the previous step, so the result can depend on where the
            // selection comes from.
            if (PTStrat_RegBrake_Check(regb, &IF, mode, D, 0))
                trg = StratMode_RegBrake;
            else if (PTStrat_StartStop_Check(ss, &IF, mode))
                trg = StratMode_StartStop;
            else if (PTStrat_RegDrag_Check(regd, &IF, mode, D, 0))
                trg = StratMode_RegDrag;
            else if (PTStrat_Coasting_Check(coast, &IF, mode))
                trg = StratMode_Coasting;
            else if (PTStrat_ElecDrive_Check(elec, &IF, mode, D, 0))
                trg = StratMode_ElecDrive;
            else if (PTStrat_Boost_Check(boost, &IF, mode, D, 0))
                trg = StratMode_Boost;
            else if (PTStrat_Assist_Check(assist, &IF, mode, D, 0))
                trg = StratMode_Assist;
            else if (PTStrat_LoadShift_Check(shift, &IF, mode, D, 0))
                trg = StratMode_LoadShift;
            // StartStop and Coasting have no case of their own and go through the default to
            // EngDrive_Calc.
            switch (trg) {
            case StratMode_RegBrake: PTStrat_RegBrake_Calc(regb, &IF, &rt, D, D, 1, 0); break;
            case StratMode_RegDrag: PTStrat_RegDrag_Calc(regd, &IF, D, 0); break;
            case StratMode_ElecDrive: PTStrat_ElecDrive_Calc(elec, &IF, D, 0); break;
            case StratMode_Boost: PTStrat_Boost_Calc(boost, &IF, D, 0.0, 1, 0); break;
            case StratMode_Assist: PTStrat_Assist_Calc(assist, &IF, D, 0.0, 1, 0); break;
            case StratMode_LoadShift: PTStrat_LoadShift_Calc(shift, &IF, D, 0); break;
            default: PTStrat_EngDrive_Calc(&IF, D); break;
            }
            // Updated before the battery management, which thus sees the mode of this step; the
            // checks of the next iteration see it as the previous mode.
            mode = trg;
            PTStrat_BattMan_Calc(bm, &IF, mode, 0.001);
            PTStrat_PwrExploited_Calc(&IF, 0.001);
            benchmark::DoNotOptimize(IF.MotorOut[0].Trq_trg);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    // The deletes run on both paths, so after a failed New the matching Delete is handed a null
    // pointer.
    PTStrat_Boost_Delete(boost);
    PTStrat_Assist_Delete(assist);
    PTStrat_LoadShift_Delete(shift);
    PTStrat_StartStop_Delete(ss);
    PTStrat_Coasting_Delete(coast);
    PTStrat_RegBrake_Delete(regb);
    PTStrat_RegDrag_Delete(regd);
    PTStrat_ElecDrive_Delete(elec);
    PTStrat_BattMan_Delete(bm);
    PTStrat_Reset();
    LinMap_Delete(full);
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_ParallelModeSelection);

} // namespace
