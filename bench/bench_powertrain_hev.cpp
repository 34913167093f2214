/*
 * Benchmarks of the electrical side of the powertrain: one step of a "Chen" battery with a
 * voltage correction curve (charge, both RC branches, the curve and its integral for the
 * energy), and one step of the power supply "LV_HV1" with four consumers (sums, the converter
 * with an efficiency map, both batteries, the voltages back into the entries); one control step
 * (PTControl_Calc) of the hybrid control kinds "Parallel_P2" and "AxleSplit" with two traction
 * motors in the operation state Drive, the measurements set by hand. None may allocate.
 * Run: build/release/bench/bench_powertrain_hev --benchmark_min_time=1
 */
#include "bench/allocCounter.h"

#include "core/Model.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "powertrain/components/PTElec.h"
#include "powertrain/control/PTControl.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

void setup(void)
{
    Model_Init();
    PowerTrain_Init();
    PowerTrain_RegisterAll();
    Vehicle_Init();
    SimCore.DeltaT = 0.001;
    SimCore.State = SCState_Simulate;
}

void curveKeys(tInfo* inf, const char* batt)
{
    static const char* const Curve[] = {"0 0.8", "10 0.9", "50 1", "90 1.05", "100 1.1", nullptr};
    InfoSetText(inf, (std::string("PowerTrain.PowerSupply.Batt") + batt + ".VoltCorr_SOC").c_str(), Curve);
}

void BM_BatteryChenCalc(benchmark::State& state)
{
    setup();
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "PowerTrain.PowerSupply.BattLV.Kind", "Chen");
    curveKeys(inf, "LV");
    tPTBattery* b = PTBattery_New(inf, "LV");
    if (!b) {
        state.SkipWithError("Chen battery set-up failed");
    } else {
        std::vector<double> current(1024);
        for (int k = 0; k < 1024; k++)
            current[k] = 40.0 * std::sin(0.006 * k);   /* charge and discharge, the charge stays */
        const long a0 = nAllocs.load();
        unsigned k = 0;
        for (auto _ : state) {
            b->IF.Current = current[k++ & 1023];
            PTBattery_Calc(b, 0.0002);
            double e = b->IF.Energy;
            benchmark::DoNotOptimize(e);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    PTBattery_Delete(b);
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_BatteryChenCalc);

void BM_PowerSupplyLV_HV1CalcFourConsumers(benchmark::State& state)
{
    setup();
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "PowerTrain.PowerSupply.Kind", "LV_HV1");
    InfoSetString(inf, "PowerTrain.PowerSupply.BattLV.Kind", "Chen");
    InfoSetString(inf, "PowerTrain.PowerSupply.BattHV.Kind", "Chen");
    InfoSetString(inf, "PowerTrain.PowerSupply.BattHV.Voltage_oc", "350");
    InfoSetString(inf, "PowerTrain.PowerSupply.BattHV.Capacity", "40");
    InfoSetString(inf, "PowerTrain.PowerSupply.DCDC_HV1_LV.EtaKind", "Map");
    static const char* const Eta[] = {"0 0.8", "0.2 0.93", "0.6 0.95", "1 0.94", nullptr};
    InfoSetText(inf, "PowerTrain.PowerSupply.DCDC_HV1_LV.EtaMap", Eta);
    curveKeys(inf, "HV");
    tPTPowerElement* e[4] = {};
    const bool ok = PTPowerSupply_New(inf) == 0 && powerTrain.PowerSupply.K.Inst &&
                    (e[0] = PTPowerSupply_AddConsumer(0)) && (e[1] = PTPowerSupply_AddConsumer(1)) &&
                    (e[2] = PTPowerSupply_AddConsumer(1)) && (e[3] = PTPowerSupply_AddConsumer(1));
    if (!ok) {
        state.SkipWithError("LV_HV1 power supply set-up failed");
    } else {
        PowerTrain.BatteryCUIF.Ignition = 1;
        std::vector<double> pwr(1024);
        for (int k = 0; k < 1024; k++)
            pwr[k] = 20000.0 * std::sin(0.006 * k);
        const long a0 = nAllocs.load();
        unsigned k = 0;
        for (auto _ : state) {
            const double p = pwr[k & 1023];
            e[0]->Pwr = (k & 256) ? 300.0 : -300.0;
            e[1]->Pwr = p;
            e[2]->Pwr = -0.5 * p;
            /* every load swings about 0, so the batteries keep their charge however long it runs */
            e[3]->Pwr = (k & 128) ? 2000.0 : -2000.0;
            PowerTrain.BatteryCUIF.Pwr_HV1toLV_trg = (k & 64) ? static_cast<double>(PT_NOTSET) : (k & 128) ? 800.0 : -800.0;
            k++;
            PTPowerSupply_Calc(0.0002);
            /* a copy: the library may hand an lvalue through a register and back, and this one is
             * state of the next step */
            double v = PowerTrain.PowerSupplyIF.Voltage_HV1;
            benchmark::DoNotOptimize(v);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    PTPowerSupply_Delete();
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_PowerSupplyLV_HV1CalcFourConsumers);

/* ---------------- Hybrid control steps ---------------- */

/* The control kind of p on the records prepared by the caller, stepped into Drive with the
 * engine running; false when the set-up or the start failed. */
bool controlToDrive(tInfo* p)
{
    InfoSetString(p, "PowerTrain.Control.StartEngineWithSST", "0");
    InfoSetString(p, "PowerTrain.Control.GasInterpret.Mode", "Linear");
    InfoSetString(p, "PowerTrain.Control.GasInterpret.TrqFull", "300");
    InfoSetString(p, "PowerTrain.Control.GasInterpret.TrqZero", "-40");
    powerTrain.PT.CfgIF.nWheels = 4;
    powerTrain.PT.CfgIF.GBKind = GBKind_AutoWithManual;
    powerTrain.BatteryCU.Cfg.BattLV = powerTrain.BatteryCU.Cfg.BattHV = {10.0, 90.0, 10.0, 12.0};
    tPowerTrain& PT = PowerTrain;
    PT.TransmCUIF.GearBoxOut.Trq_DriveSrc_trg = PT_NOTSET;
    for (auto& g : PT.TransmCUIF.GearBoxM_Out)
        g.Trq_DriveSrc_trg = PT_NOTSET;
    for (auto& d : PT.IF.DriveSrcIn)
        d.Trq_trg = PT_NOTSET;
    PT.BatteryCUIF.SOC_LV = PT.BatteryCUIF.SOC_HV = 60.0;
    PT.BatteryCUIF.BattHV.Pwr_max = PT.BatteryCUIF.BattLV.Pwr_max = 60000.0;
    PT.EngineCUIF.TrqFull = 300.0;
    PT.EngineCUIF.TrqDrag = -40.0;
    PT.EngineCUIF.TrqOpt = 200.0;
    if (PTControl_New(p) < 0)
        return false;
    auto until = [](auto pred) {
        for (int k = 0; k < 20000; k++) {
            PTControl_Calc(0.001);
            if (pred())
                return true;
        }
        return false;
    };
    PT.IF.Key = 1;
    if (!until([] { return PowerTrain.ControlIF.OperationState == PTOperState_PowerOff; }))
        return false;
    PT.IF.Key = 4;
    PT.IF.Brake = 1.0;
    PT.EngineCUIF.Engine_on = 1;
    PT.EngineCUIF.rotv = 200.0;
    if (!until([] { return PowerTrain.ControlIF.OperationState == PTOperState_Drive; }))
        return false;
    PT.IF.Key = 3;
    PT.IF.Brake = 0.0;
    PT.IF.SelectorCtrl = 1;
    PT.IF.Velocity = 15.0;
    return true;
}

/* Steps the control unit in Drive with a swinging pedal; the figure is one PTControl_Calc. */
void runControl(benchmark::State& state, tInfo* p, const char* what)
{
    if (!controlToDrive(p)) {
        state.SkipWithError((std::string(what) + " set-up failed").c_str());
        return;
    }
    std::vector<double> gas(1024);
    for (int k = 0; k < 1024; k++)
        gas[k] = 0.5 + 0.4 * std::sin(0.006 * k);
    const long a0 = nAllocs.load();
    unsigned k = 0;
    for (auto _ : state) {
        PowerTrain.IF.Gas = gas[k++ & 1023];
        PTControl_Calc(0.001);
        double t = PowerTrain.ControlIF.EngineOut.Trq_trg;
        benchmark::DoNotOptimize(t);
    }
    const long allocs = nAllocs.load() - a0;
    state.counters["allocs"] = static_cast<double>(allocs);
    if (PowerTrain.ControlIF.OperationState != PTOperState_Drive)
        state.SkipWithError("the control left Drive");
    else if (allocs != 0)
        state.SkipWithError("the step allocated");
}

void controlSetup(void)
{
    setup();
    DDict_Init();
}

void controlTearDown(tInfo* p)
{
    PTControl_Delete();
    InfoParam_Bind(InfoParamId_PTControlOSM, nullptr);
    InfoParam_Bind(InfoParamId_PTControl, nullptr);
    DVA_ReleaseAll();
    DDict_Cleanup();
    InfoDestroy(p);
    Model_Cleanup();
}

void BM_PTControlParallelP2CalcDrive(benchmark::State& state)
{
    controlSetup();
    tInfo* p = InfoCreate();
    InfoSetString(p, "PowerTrain.Control.Kind", "Parallel_P2");
    tPowerTrainPriv& P = powerTrain;
    P.PT.CfgIF.PTKind = PTKind_HEV_Parallel_P2;
    P.ISG.CfgIF.Level = 0;
    P.MotorCU.CfgIF.nMotor = 1;
    P.Motor[0].CfgIF.Level = 1;
    P.Clutch.CfgIF.ClKind = ClKind_Friction;
    P.GearBox.CfgIF.ClKind = ClKind_Converter;
    PowerTrain.MotorCUIF.MotorOut[0] = {0.0, 150.0, -150.0};
    PowerTrain.MotorCUIF.MotorIn[0].rotv = 200.0;
    for (int w = 0; w < 2; w++)
        PowerTrain.ControlIF.MotorIn[0].i_M2W[w] = 8.0;
    runControl(state, p, "Parallel_P2");
    controlTearDown(p);
}
BENCHMARK(BM_PTControlParallelP2CalcDrive);

void BM_PTControlAxleSplitTwoMotorsCalcDrive(benchmark::State& state)
{
    controlSetup();
    tInfo* p = InfoCreate();
    InfoSetString(p, "PowerTrain.Control.Kind", "AxleSplit");
    tPowerTrainPriv& P = powerTrain;
    P.PT.CfgIF.PTKind = PTKind_HEV_AxleSplit;
    P.ISG.CfgIF.Level = 1;
    P.Clutch.CfgIF.ClKind = ClKind_Closed;
    P.GearBox.CfgIF.ClKind = ClKind_Converter;
    P.MotorCU.CfgIF.nMotor = P.TransmCU.CfgIF.nGearBoxM = 3;
    P.DriveLine.CfgIF.DriveSourcePos[0] = DSrcPos_Front;
    P.DriveLine.CfgIF.DriveSourcePos[1] = DSrcPos_RL;
    P.DriveLine.CfgIF.DriveSourcePos[2] = DSrcPos_RR;
    for (int k = 1; k <= 2; k++) {
        P.Motor[k].CfgIF.Level = 1;
        P.MotorCU.CfgIF.Motor[k].rotv_Mot_max = P.MotorCU.CfgIF.Motor[k].rotv_Gen_max = 1500.0;
        P.GearBoxM[k].CfgIF.GBKind = GBKind_AutoWithManual;
        P.GearBoxM[k].CfgIF.ClKind = ClKind_Friction;
        PowerTrain.MotorCUIF.MotorOut[k] = {0.0, 150.0, -150.0};
        PowerTrain.MotorCUIF.MotorIn[k] = {0.0, 20.0, PT_NOTSET, 400.0, 9000.0};
    }
    tPTControlIF& C = PowerTrain.ControlIF;
    for (int w = 0; w < 4; w++) {
        C.ISGIn.i_M2W[w] = w < 2 ? 10.0 : 0.0;
        C.MotorIn[1].i_M2W[w] = w == 2 ? 5.0 : 0.0;
        C.MotorIn[2].i_M2W[w] = w == 3 ? 5.0 : 0.0;
    }
    runControl(state, p, "AxleSplit");
    controlTearDown(p);
}
BENCHMARK(BM_PTControlAxleSplitTwoMotorsCalcDrive);

} // namespace
