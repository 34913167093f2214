/*
 * Benchmarks of the powertrain's per-cycle paths: one cycle of the Generic kind over components
 * of small test kinds (five sub-steps: control unit once, then engine control unit, engine, motor
 * control unit, ISG, transmission control unit, clutch, gearbox and drive line per sub-step), and
 * the sub-step stability test over 30 watched values, and one cycle of the demo car's own
 * conventional powertrain (DemoCar with Vehicle/DemoPowerTrain.inc: Mapping engine under its
 * control unit, starter, Manual clutch and gearbox, GenRear drive line) driving in third gear.
 * Run: build/release/bench/bench_powertrain --benchmark_min_time=1
 */
#include "fmu/FMU.h"
#include "bench/allocCounter.h"
#include "bench/benchPowerTrainSetUp.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "records/VehicleControlRecord.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "powertrain/PowerTrain.h"
#include "quantities/DDict.h"
#include "vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

/* Components that do a little arithmetic of their own, so the frame's copying is measured with
 * something to copy for. */
int token = 0;
void* engNew(tInfo*, tPTEngineCfgIF*, const char*, const char*) { return &token; }
int engCalc(void*, tPTEngineIF* IF, double) { IF->Trq = 100.0 * IF->Load - 0.01 * IF->rotv; IF->Inert = 0.2; return 0; }
void* clNew(tInfo*, tPTClutchCfgIF*, const char*, const char*) { return &token; }
int clCalc(void*, tPTClutchIF* IF, double dt)
{
    IF->rotv_in += dt * (IF->Trq_in - 5.0) / (IF->Inert_in + 0.1);
    IF->rot_in += dt * IF->rotv_in;
    IF->Trq_out = IF->Trq_in;
    IF->Inert_out = IF->Inert_in;
    IF->i_TrqIn2Out = 1.0;
    return 0;
}
void* gbNew(tInfo*, tPTGearBoxCfgIF* cfg, const char*, const char*) { cfg->GBKind = 1; return &token; }
int gbCalc(void*, tPTGearBoxIF* IF, double)
{
    IF->i = IF->i_TrqIn2Out = 3.0;
    IF->Trq_out = 3.0 * IF->Trq_in;
    IF->rotv_in = 3.0 * IF->rotv_out;
    IF->Inert_out = 9.0 * IF->Inert_in;
    return 0;
}
void* dlNew(tInfo*, tPTDriveLineCfgIF* cfg, const char*) { cfg->iDiff_mean = 3.5; return &token; }
int dlCalc(void*, tPTDriveLineIF* IF, double dt)
{
    for (int i = 0; i < 4; i++) {
        IF->WheelOut[i].Trq_Drive = 0.25 * 3.5 * IF->DriveIn[0].Trq_in;
        IF->WheelOut[i].rotv += dt * (IF->WheelOut[i].Trq_Drive + IF->WheelIn[i].Trq_T2W) / 1.2;
        IF->WheelOut[i].rot += dt * IF->WheelOut[i].rotv;
        IF->DriveOut[0].i_D2W[i] = 3.5;
    }
    IF->DriveOut[0].rotv_in = 3.5 * IF->WheelOut[0].rotv;
    IF->DriveOut[0].rot_in += dt * IF->DriveOut[0].rotv_in;
    IF->iDiff_mean = 3.5;
    return 0;
}
void* ecuNew(tInfo*, tPTEngineCUCfgIF*, const char*) { return &token; }
int ecuCalc(void*, tPTEngineCUIF*, double) { return 0; }
void* mcuNew(tInfo*, tPTMotorCUCfgIF*, const char*) { return &token; }
int mcuCalc(void*, tPTMotorCUIF*, double) { return 0; }
void* ctlNew(tInfo*, tPTControlCfgIF*, const char*) { return &token; }
int ctlCalc(void*, tPTControlIF* IF, double) { IF->Ignition = 1; IF->EngineOut.Load = IF->Gas; return 0; }
void noDelete(void*) {}

template <class N, class C>
void reg(int cls, const char* name, N* fnNew, C* fnCalc)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, fnCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &noDelete);
    Model_RegisterStd(cls, name, &d);
}

void BM_GenericCalc(benchmark::State& state)
{
    Model_Init();
    FMU_Cleanup(); /* each set-up registers the class proxies afresh */
    PowerTrain_Init();
    PowerTrain_RegisterAll();
    reg(ModelClass_PTEngine, "BEng", &engNew, &engCalc);
    reg(ModelClass_PTClutch, "BCl", &clNew, &clCalc);
    reg(ModelClass_PTGearBox, "BGB", &gbNew, &gbCalc);
    reg(ModelClass_PTDriveLine, "BDL", &dlNew, &dlCalc);
    reg(ModelClass_PTControl, "BCtl", &ctlNew, &ctlCalc);
    reg(ModelClass_PTEngineCU, "BECU", &ecuNew, &ecuCalc);
    reg(ModelClass_PTMotorCU, "BMCU", &mcuNew, &mcuCalc);
    Vehicle_Init();
    Vehicle.nWheels = 4;
    for (int i = 0; i < 4; i++)
        Vehicle.WhlIyy[i] = 1.2;
    Vehicle.WhlRadius = 0.3;
    SimCore.DeltaT = 0.001;
    SimCore.State = SCState_Simulate;
    SimCore.VhclClass = 1;
    tInfo* inf = InfoCreate();
    static const char* const Keys[][2] = {{"PowerTrain.Kind", "Generic 1"},   {"PowerTrain.Engine.Kind", "BEng"},
                                          {"PowerTrain.Clutch.Kind", "BCl"},  {"PowerTrain.GearBox.Kind", "BGB"},
                                          {"PowerTrain.DL.Kind", "BDL"},      {"PowerTrain.Control.Kind", "BCtl"},
                                          {"PowerTrain.ECU.Kind", "BECU"},    {"PowerTrain.MCU.Kind", "BMCU"}};
    for (const auto& kv : Keys)
        InfoSetString(inf, kv[0], kv[1]);
    const bool ok = PowerTrain_New(inf, {}) == 0 && powerTrain.PT.K.Inst == &MyPTGeneric && PowerTrain.OSRate == 5;
    if (!ok) {
        state.SkipWithError("Generic powertrain set-up failed");
    } else {
        Vehicle.Wheel[0]->Trq_T2W = -20.0;
        const long a0 = nAllocs.load();
        double t = 0.0;
        for (auto _ : state) {
            t += 0.001;
            VehicleControl.Gas = 0.5 + 0.5 * std::sin(t);
            PowerTrain_Calc(0.001);
            benchmark::DoNotOptimize(Vehicle.Wheel[0]->rotv);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the cycle allocated");
    }
    PowerTrain_Delete();
    InfoParam_Bind(InfoParamId_PowerTrain, nullptr);
    for (int id : {InfoParamId_PTEngine, InfoParamId_PTClutch, InfoParamId_PTGearBox, InfoParamId_PTDriveLine,
                   InfoParamId_PTControl, InfoParamId_PTTransmCU, InfoParamId_PTISG})
        InfoParam_Bind(id, nullptr);
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_GenericCalc);

/* DemoCar's powertrain, started by the key and driven in third gear with a varying pedal, the
 * rear wheels loaded by a resistance that grows with their speed (about 35 km/h at full gas). */
void BM_DemoCarCalc(benchmark::State& state)
{
    benchPowerTrainOnFourWheels();
    tInfo* inf = InfoCreate();
    const std::string car = std::string(KS_SOURCE_DIR) + "/examples/demo/Data/Vehicle/DemoCar";
    const int nErr0 = Log_nError;
    bool ok = InfoRead(nullptr, inf, car.c_str()) == 0 && PowerTrain_New(inf, {}) == 0 &&
              powerTrain.PT.K.Inst == &MyPTGeneric && PowerTrain.OSRate == 5;
    tVehicleControl& vc = VehicleControl;
    auto cycle = [](double t) {
        for (int i = 2; i < 4; i++)
            Vehicle.Wheel[i]->Trq_T2W = -0.1 * Vehicle.Wheel[i]->rotv * std::fabs(Vehicle.Wheel[i]->rotv);
        PowerTrain_Calc(0.001);
        return t + 0.001;
    };
    double t = 0.0;
    if (ok) {
        /* the start: brake and clutch pressed, the key on starter, then on */
        SimCore.State = SCState_StartLastCycle;
        t = cycle(t);
        SimCore.State = SCState_Simulate;
        vc.Brake = vc.Clutch = 1.0;
        vc.Key = 4;
        while (t < 1.0)
            t = cycle(t);
        vc.Key = 3;
        vc.Brake = 0.0;
        vc.GearNo = 3;
        while (t < 1.5)
            t = cycle(t);
        vc.Clutch = 0.0;
        vc.Gas = 0.5;
        while (t < 4.0)
            t = cycle(t);
        ok = PowerTrain.IF.OperationState == PTOperState_Drive && PowerTrain.IF.GearNo == 3 &&
             PowerTrain.IF.Engine_rotv > 150.0 && Log_nError == nErr0;
    }
    if (!ok) {
        state.SkipWithError("DemoCar powertrain set-up or start failed");
    } else {
        const long a0 = nAllocs.load();
        for (auto _ : state) {
            vc.Gas = 0.5 + 0.4 * std::sin(t);
            t = cycle(t);
            benchmark::DoNotOptimize(Vehicle.Wheel[2]->rotv);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        state.counters["engine_rpm"] = PowerTrain.IF.Engine_rotv * 9.549296586;
        if (allocs != 0)
            state.SkipWithError("the cycle allocated");
        else if (!std::isfinite(PowerTrain.IF.Engine_rotv) || Log_nError != nErr0)
            state.SkipWithError("the powertrain left its course while measured");
    }
    vc = tVehicleControl{};
    PowerTrain_Delete();
    /* the component classes bound the parameters to their file ids: every binding goes */
#define KS_UNBIND(name, id, cls) InfoParam_Bind(id, nullptr);
    INFOPARAM_IDS(KS_UNBIND)
#undef KS_UNBIND
    InfoDestroy(inf);
    DDict_Cleanup();
    Model_Cleanup();
}
BENCHMARK(BM_DemoCarCalc);

/* 30 watched derivatives of a calm model: every check runs through all of them. */
void BM_DynOSRateCheckStab30(benchmark::State& state)
{
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "DynOSRate.Active", "1");
    tDynOSRate r{};
    DynOSRate_New(inf, "", &r, 1, 30, 5);
    double v[30];
    for (int k = 0; k < 30; k++)
        v[k] = 0.5 + 0.1 * k;
    if (r.nValues != 30)
        state.SkipWithError("DynOSRate set-up failed");
    int n = 0;
    for (auto _ : state) {
        v[n % 30] = -v[n % 30];
        n++;
        benchmark::DoNotOptimize(DynOSRate_CheckStab(&r, v));
    }
    DynOSRate_Delete(&r);
    InfoDestroy(inf);
}
BENCHMARK(BM_DynOSRateCheckStab30);

} // namespace
