/*
 * Benchmarks of the electrical side of the powertrain: one step of a "Chen" battery with a
 * voltage correction curve (charge, both RC branches, the curve and its integral for the
 * energy), and one step of the power supply "LV_HV1" with four consumers (sums, the converter
 * with an efficiency map, both batteries, the voltages back into the entries); one control step
 * (PTControl_Calc) of the hybrid control kinds "Parallel_P2" and "AxleSplit" with two traction
 * motors, "PowerSplit" and "Serial" in the operation state Drive, the measurements set by hand;
 * and one cycle of DemoCarBEV's battery-electric powertrain (PowerTrain_Calc, five sub-steps).
 * None may allocate.
 * Run: build/release/bench/bench_powertrain_hev --benchmark_min_time=1
 */
#include "fmu/FMU.h"
#include "bench/allocCounter.h"
#include "bench/benchPowerTrainSetUp.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "powertrain/components/PTElec.h"
#include "powertrain/control/PTControl.h"
#include "records/VehicleControlRecord.h"
#include "numerics/LinMap.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

void setup(void)
{
    benchPowerTrainRegister();
    SimCore.DeltaT = 0.001;
    SimCore.State = SCState_Simulate;
}

// batt completes the key: "LV" gives PowerTrain.PowerSupply.BattLV.VoltCorr_SOC. The curve passes
// through 1 at 50, so the correction lowers the voltage below that charge and raises it above.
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
        // 1024 steps of 0.006 rad make 6.144 rad, a little less than a full turn of 6.283. The
        // last entry is therefore about -5.8, and the current steps from there to 0 when the table
        // repeats.
        std::vector<double> current(1024);
        for (int k = 0; k < 1024; k++)
            current[k] = 40.0 * std::sin(0.006 * k);   /* charge and discharge, the charge stays */
        const long a0 = nAllocs.load();
        unsigned k = 0;
        for (auto _ : state) {
            // The mask wraps the index at 1024, and an overflow of the unsigned counter does no
            // harm because its range is a multiple of 1024.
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
    // The consumers are requested only once the supply has an instance. Each pointer is stored and
    // tested in turn, so when ok is true all four entries of e can be written in the loop.
    const bool ok = PTPowerSupply_New(inf) == 0 && powerTrain.PowerSupply.K.Inst &&
                    (e[0] = PTPowerSupply_AddConsumer(0)) && (e[1] = PTPowerSupply_AddConsumer(1)) &&
                    (e[2] = PTPowerSupply_AddConsumer(1)) && (e[3] = PTPowerSupply_AddConsumer(1));
    if (!ok) {
        state.SkipWithError("LV_HV1 power supply set-up failed");
    } else {
        PowerTrain.BatteryCUIF.Ignition = 1;
        std::vector<double> pwr(1024);
        // A swing of 20000 either way. Consumer 1 takes it whole and consumer 2 minus half of it,
        // so the two always work in opposite directions and together leave 0.5 * p, at most 10000.
        for (int k = 0; k < 1024; k++)
            pwr[k] = 20000.0 * std::sin(0.006 * k);
        const long a0 = nAllocs.load();
        unsigned k = 0;
        for (auto _ : state) {
            const double p = pwr[k & 1023];
            // Changes sign every 256 steps, independently of the table of p.
            e[0]->Pwr = (k & 256) ? 300.0 : -300.0;
            e[1]->Pwr = p;
            e[2]->Pwr = -0.5 * p;
            /* every load swings about 0, so the batteries keep their charge however long it runs */
            e[3]->Pwr = (k & 128) ? 2000.0 : -2000.0;
            // The converter target repeats every 256 steps: -800 for steps 0 to 63, not set for 64
            // to 127, 800 for 128 to 191 and not set again up to 255. Both the given and the
            // missing target are thus part of the measured mean.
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
    // The caller must have filled the configuration and input records of its control kind before
    // this point, because PTControl_New runs further down. The remaining keys and records, which
    // are the same for all kinds, are written here. No engine, motor or battery is calculated, so
    // whatever the control reads from them keeps the value given by hand.
    InfoSetString(p, "PowerTrain.Control.StartEngineWithSST", "0");
    InfoSetString(p, "PowerTrain.Control.GasInterpret.Mode", "Linear");
    InfoSetString(p, "PowerTrain.Control.GasInterpret.TrqFull", "300");
    InfoSetString(p, "PowerTrain.Control.GasInterpret.TrqZero", "-40");
    powerTrain.PT.CfgIF.nWheels = 4;
    powerTrain.PT.CfgIF.GBKind = GBKind_AutoWithManual;
    powerTrain.BatteryCU.Cfg.BattLV = powerTrain.BatteryCU.Cfg.BattHV = {10.0, 90.0, 10.0, 12.0};
    tPowerTrain& PT = PowerTrain;
    // PT_NOTSET marks a target as absent, whereas 0 would be a request for zero torque.
    PT.TransmCUIF.GearBoxOut.Trq_DriveSrc_trg = PT_NOTSET;
    for (auto& g : PT.TransmCUIF.GearBoxM_Out)
        g.Trq_DriveSrc_trg = PT_NOTSET;
    for (auto& d : PT.IF.DriveSrcIn)
        d.Trq_trg = PT_NOTSET;
    PT.BatteryCUIF.SOC_LV = PT.BatteryCUIF.SOC_HV = 60.0;
    PT.BatteryCUIF.BattHV.Pwr_max = PT.BatteryCUIF.BattLV.Pwr_max = 60000.0;
    // The full and drag torque agree with TrqFull 300 and TrqZero -40 of the pedal interpretation
    // above.
    PT.EngineCUIF.TrqFull = 300.0;
    PT.EngineCUIF.TrqDrag = -40.0;
    PT.EngineCUIF.TrqOpt = 200.0;
    // Only a negative result counts as a failure here, unlike the other set-ups, which accept
    // nothing but 0.
    if (PTControl_New(p) < 0)
        return false;
    // Steps the control first and tests afterwards, so at least one step runs with the new inputs.
    // It gives up after 20000 steps of 1 ms, that is 20 s of simulated time, so a start that never
    // succeeds ends in an error and not in an endless loop.
    auto until = [](auto pred) {
        for (int k = 0; k < 20000; k++) {
            PTControl_Calc(0.001);
            if (pred())
                return true;
        }
        return false;
    };
    // The start goes in two stages: the control has to reach PowerOff with key 1 before key 4 and
    // the brake ask for the drive state.
    PT.IF.Key = 1;
    if (!until([] { return PowerTrain.ControlIF.OperationState == PTOperState_PowerOff; }))
        return false;
    PT.IF.Key = 4;
    PT.IF.Brake = 1.0;
    // Stands in for a running engine at 200 rad/s, as no engine model answers the start request.
    PT.EngineCUIF.Engine_on = 1;
    PT.EngineCUIF.rotv = 200.0;
    if (!until([] { return PowerTrain.ControlIF.OperationState == PTOperState_Drive; }))
        return false;
    // These inputs are set after the last step of the start, so the first measured step is the
    // first to see them.
    PT.IF.Key = 3;
    PT.IF.Brake = 0.0;
    PT.IF.SelectorCtrl = 1;
    PT.IF.Velocity = 15.0;
    return true;
}

/* Steps the control unit in Drive with a swinging pedal; the figure is one PTControl_Calc. */
void runControl(benchmark::State& state, tInfo* p, const char* what)
{
    // Returns without any clean-up on a failure; the caller runs controlTearDown in either case.
    if (!controlToDrive(p)) {
        state.SkipWithError((std::string(what) + " set-up failed").c_str());
        return;
    }
    std::vector<double> gas(1024);
    // The pedal stays between 0.1 and 0.9 and so never reaches either end.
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
    // The strategy mode after the last step, which shows what kind of operation the time belongs
    // to. Modes passed through earlier in the loop are not visible here.
    state.counters["mode"] = PowerTrain.ControlIF.StrategyMode;
    // Only the state after the loop is tested, and leaving Drive is reported ahead of an
    // allocation.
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

// Shared end of the control benchmarks, also after a failed start. The control is deleted first,
// then its parameter bindings are cleared, and the dictionary and the parameter set follow once
// the control is gone.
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
    // Level 0 for the ISG and 1 for the motor; the loop is thus about a drive with one traction
    // motor.
    P.ISG.CfgIF.Level = 0;
    P.MotorCU.CfgIF.nMotor = 1;
    P.Motor[0].CfgIF.Level = 1;
    P.Clutch.CfgIF.ClKind = ClKind_Friction;
    P.GearBox.CfgIF.ClKind = ClKind_Converter;
    PowerTrain.MotorCUIF.MotorOut[0] = {0.0, 150.0, -150.0};
    PowerTrain.MotorCUIF.MotorIn[0].rotv = 200.0;
    // The motor acts on wheels 0 and 1 with a ratio of 8, so 150 at the motor corresponds to 1200
    // over the axle before losses.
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
    // Three entries for two traction motors: they sit at indices 1 and 2, while index 0 is the
    // front drive source. A count of 2 would leave out the motor at index 2.
    P.MotorCU.CfgIF.nMotor = P.TransmCU.CfgIF.nGearBoxM = 3;
    P.DriveLine.CfgIF.DriveSourcePos[0] = DSrcPos_Front;
    P.DriveLine.CfgIF.DriveSourcePos[1] = DSrcPos_RL;
    P.DriveLine.CfgIF.DriveSourcePos[2] = DSrcPos_RR;
    // Both rear motors get the same limits, gearbox and measurements, so only their wheel differs.
    for (int k = 1; k <= 2; k++) {
        P.Motor[k].CfgIF.Level = 1;
        P.MotorCU.CfgIF.Motor[k].rotv_Mot_max = P.MotorCU.CfgIF.Motor[k].rotv_Gen_max = 1500.0;
        P.GearBoxM[k].CfgIF.GBKind = GBKind_AutoWithManual;
        P.GearBoxM[k].CfgIF.ClKind = ClKind_Friction;
        PowerTrain.MotorCUIF.MotorOut[k] = {0.0, 150.0, -150.0};
        PowerTrain.MotorCUIF.MotorIn[k] = {0.0, 20.0, PT_NOTSET, 400.0, 9000.0};
    }
    tPTControlIF& C = PowerTrain.ControlIF;
    // The ratios repeat the drive source positions set above: the ISG acts on the front wheels 0
    // and 1, motor 1 on the rear left wheel 2 and motor 2 on the rear right wheel 3. If positions
    // and ratios disagreed, the control would work with a car that cannot exist.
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

namespace {

/* A falling-power torque curve over 0..700 rad/s for the engine maps of the control steps. */
LinMap* engineCurve(void)
{
    // Torque times speed gives 0, 40, 81 and 42 kW at the four points, so the highest of these
    // powers lies at 450 rad/s.
    const float x[4] = {0.0f, 200.0f, 450.0f, 700.0f}, y[4] = {150.0f, 200.0f, 180.0f, 60.0f};
    // The map belongs to the caller, who releases it with LinMap_Delete.
    return LinMap_NewFlt(x, y, 4, 0);
}

void BM_PTControlPowerSplitCalcDrive(benchmark::State& state)
{
    controlSetup();
    tInfo* p = InfoCreate();
    InfoSetString(p, "PowerTrain.Control.Kind", "PowerSplit");
    tPowerTrainPriv& P = powerTrain;
    LinMap* full = engineCurve();
    P.PT.CfgIF.PTKind = PTKind_HEV_PowerSplit;
    P.Control.CfgIF.nPlanetGear = 1;
    P.Control.CfgIF.PlanetGear.Ratio = 2.6;
    // ISG and motor share level 2, here HV2, which is why the transfer limit and efficiency from
    // HV1 to HV2 are given below.
    P.ISG.CfgIF.Level = 2;
    P.Motor[0].CfgIF.Level = 2;
    P.MotorCU.CfgIF.nMotor = 1;
    P.MotorCU.CfgIF.ISG.rotv_Mot_max = P.MotorCU.CfgIF.ISG.rotv_Gen_max = 1000.0;
    P.MotorCU.CfgIF.Motor[0].rotv_Mot_max = P.MotorCU.CfgIF.Motor[0].rotv_Gen_max = 1200.0;
    P.Engine.CfgIF.rotv_idle = 80.0;
    P.Engine.CfgIF.rotv_max = 650.0;
    // One map serves as both the full-load and the optimum curve, hence the single delete at the
    // end.
    P.Engine.CfgIF.TrqFull = P.Engine.CfgIF.TrqOpt = full;
    PowerTrain.MotorCUIF.MotorOut[0] = {0.0, 200.0, -200.0};
    PowerTrain.MotorCUIF.MotorIn[0] = {0.0, 150.0, 50.0, 0.0, 9000.0};
    PowerTrain.MotorCUIF.ISGIn = {0.0, 100.0, -20.0, 0.0, -2000.0};
    // No power supply is calculated in this benchmark, so the control would otherwise find no
    // transfer power to plan with.
    PowerTrain.PowerSupplyIF.Pwr_HV1toHV2_max = 60000.0;
    PowerTrain.PowerSupplyIF.Eta_HV1toHV2 = 0.97;
    for (int w = 2; w < 4; w++)
        PowerTrain.ControlIF.MotorIn[0].i_M2W[w] = 4.0;
    runControl(state, p, "PowerSplit");
    controlTearDown(p);
    // powerTrain outlives this function, so its pointers are cleared before the map is deleted.
    // They must stay valid until controlTearDown has deleted the control.
    P.Engine.CfgIF.TrqFull = P.Engine.CfgIF.TrqOpt = nullptr;
    // Takes the planetary gear out of the global configuration again, so that the next control
    // kind does not start with one.
    P.Control.CfgIF.nPlanetGear = 0;
    LinMap_Delete(full);
}
BENCHMARK(BM_PTControlPowerSplitCalcDrive);

void BM_PTControlSerialCalcDrive(benchmark::State& state)
{
    controlSetup();
    tInfo* p = InfoCreate();
    InfoSetString(p, "PowerTrain.Control.Kind", "Serial");
    tPowerTrainPriv& P = powerTrain;
    LinMap* opt = engineCurve();
    P.PT.CfgIF.PTKind = PTKind_HEV_Serial;
    P.ISG.CfgIF.Level = 1;
    // A single motor at index 0 with its own gearbox; its position is the rear axle, in line with
    // the ratios of 4 for wheels 2 and 3 below.
    P.MotorCU.CfgIF.nMotor = P.TransmCU.CfgIF.nGearBoxM = 1;
    P.MotorCU.CfgIF.ISG.rotv_Mot_max = P.MotorCU.CfgIF.ISG.rotv_Gen_max = 1000.0;
    P.DriveLine.CfgIF.DriveSourcePos[0] = DSrcPos_Rear;
    P.Motor[0].CfgIF.Level = 1;
    P.MotorCU.CfgIF.Motor[0].rotv_Mot_max = P.MotorCU.CfgIF.Motor[0].rotv_Gen_max = 1200.0;
    P.GearBoxM[0].CfgIF.GBKind = GBKind_AutoWithManual;
    P.GearBoxM[0].CfgIF.ClKind = ClKind_Friction;
    P.Engine.CfgIF.rotv_idle = 80.0;
    P.Engine.CfgIF.rotv_max = 650.0;
    P.Engine.CfgIF.rotv_opt = 150.0;
    P.Engine.CfgIF.TrqFull = P.Engine.CfgIF.TrqOpt = opt;
    PowerTrain.MotorCUIF.MotorOut[0] = {0.0, 200.0, -200.0};
    PowerTrain.MotorCUIF.MotorIn[0] = {0.0, 150.0, 50.0, 0.0, 9000.0};
    PowerTrain.MotorCUIF.ISGIn = {0.0, 200.0, -20.0, 0.0, -4000.0};
    for (int w = 2; w < 4; w++)
        PowerTrain.ControlIF.MotorIn[0].i_M2W[w] = 4.0;
    /* engine drive: the optimum-line search and the generator cut are measured */
    ptControl.SetManual = 1;
    ptControl.StrategyMode_trg = StratMode_EngDrive;
    runControl(state, p, "Serial");
    controlTearDown(p);
    // Same order as for PowerSplit: control gone, pointers cleared, map deleted.
    P.Engine.CfgIF.TrqFull = P.Engine.CfgIF.TrqOpt = nullptr;
    LinMap_Delete(opt);
}
BENCHMARK(BM_PTControlSerialCalcDrive);

/* DemoCarBEV's powertrain (the "BEV" kind with its control, Mapping motor, no gearbox, GenRear
 * drive line, LV_HV1 supply with two Chen batteries), switched on by the key and driven with a
 * varying pedal, the rear wheels loaded by a resistance that grows with their speed. */
void BM_DemoCarBEVCalc(benchmark::State& state)
{
    benchPowerTrainOnFourWheels();
    tInfo* inf = InfoCreate();
    const std::string car = std::string(KS_SOURCE_DIR) + "/examples/demo/Data/Vehicle/DemoCarBEV";
    // The error count runs on over the whole process, so only its increase from here on tells
    // about this benchmark.
    const int nErr0 = Log_nError;
    // The kind and the five sub-steps come from the vehicle data. Checking them makes the
    // benchmark fail, not silently measure something else, when the data change.
    bool ok = InfoRead(nullptr, inf, car.c_str()) == 0 && PowerTrain_New(inf, {}) == 0 &&
              powerTrain.PT.CfgIF.PTKind == PTKind_BEV && PowerTrain.OSRate == 5;
    tVehicleControl& vc = VehicleControl;
    // One cycle of 1 ms that returns the advanced time. The load uses the wheel speed left by the
    // previous cycle; speed times its magnitude keeps the sign, so the torque opposes the rotation
    // either way: 50 rad/s gives -1250 and -50 rad/s gives 1250.
    auto cycle = [](double t) {
        for (int i = 2; i < 4; i++)
            Vehicle.Wheel[i]->Trq_T2W = -0.5 * Vehicle.Wheel[i]->rotv * std::fabs(Vehicle.Wheel[i]->rotv);
        PowerTrain_Calc(0.001);
        return t + 0.001;
    };
    double t = 0.0;
    if (ok) {
        SimCore.State = SCState_StartLastCycle;
        t = cycle(t);
        SimCore.State = SCState_Simulate;
        vc.Brake = 1.0;
        vc.Key = 4;
        // About 1000 cycles with key 4 and the brake applied, then 3000 more below with the brake
        // released and the pedal at 0.2.
        while (t < 1.0)
            t = cycle(t);
        vc.Key = 3;
        vc.Brake = 0.0;
        vc.SelectorCtrl = 1;
        vc.Gas = 0.2;
        while (t < 4.0)
            t = cycle(t);
        // Reaching Drive is not enough: the motor must also turn faster than 50 rad/s, which
        // proves that torque gets through to the wheels.
        ok = PowerTrain.IF.OperationState == PTOperState_Drive && PowerTrain.MotorIF[0].rotv > 50.0 &&
             Log_nError == nErr0;
    }
    if (!ok) {
        state.SkipWithError("DemoCarBEV powertrain set-up or start failed");
    } else {
        const long a0 = nAllocs.load();
        for (auto _ : state) {
            /* a light load: the battery lasts far longer than any measurement */
            vc.Gas = 0.1 + 0.08 * std::sin(t);
            // t goes on from the end of the start phase, so the pedal follows a slow sine between
            // 0.02 and 0.18 and is never fully released.
            t = cycle(t);
            benchmark::DoNotOptimize(Vehicle.Wheel[2]->rotv);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        state.counters["motor_rotv"] = PowerTrain.MotorIF[0].rotv;
        state.counters["soc_hv"] = PowerTrain.BatteryCUIF.SOC_HV;
        if (allocs != 0)
            state.SkipWithError("the cycle allocated");
        else if (!std::isfinite(PowerTrain.MotorIF[0].rotv) || Log_nError != nErr0)
            state.SkipWithError("the powertrain left its course while measured");
    }
    // The driver's inputs are global; without the reset a later benchmark would begin with key 3
    // and a pressed pedal.
    vc = tVehicleControl{};
    PowerTrain_Delete();
// INFOPARAM_IDS expands this macro once for each parameter id it lists; of the three arguments
// only id is needed. Clearing the whole list saves naming the classes that the vehicle data
// happened to create.
#define KS_UNBIND(name, id, cls) InfoParam_Bind(id, nullptr);
    INFOPARAM_IDS(KS_UNBIND)
#undef KS_UNBIND
    InfoDestroy(inf);
    DDict_Cleanup();
    Model_Cleanup();
}
BENCHMARK(BM_DemoCarBEVCalc);

} // namespace
