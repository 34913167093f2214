/*
 * Benchmarks of one drive-line sub-step through the class frame (PTDriveLine_CalcStep): GenRear
 * with rigid shafts, and Gen4WD with flexible half and drive shafts and a torque-sensing centre
 * coupling. Neither may allocate.
 * Run: build/release/bench/bench_powertrain_driveline --benchmark_min_time=1
 */
#include "fmu/FMU.h"
#include "bench/allocCounter.h"

#include "base/Model.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "powertrain/PowerTrain.h"
#include "powertrain/components/DriveLineGen.h"
#include "vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Google Benchmark may call this several times while it settles the iteration count, so every call
// builds the whole set-up from the nKeys key/value pairs and takes it down again at the end. Only
// the loop over state is timed.
void runDriveLine(benchmark::State& state, const char* const (*keys)[2], int nKeys)
{
    Model_Init();
    FMU_Cleanup(); /* each set-up registers the class proxies afresh */
    PowerTrain_Init();
    PowerTrain_RegisterAll();
    Vehicle_Init();
    Vehicle.nWheels = 4;
    Vehicle.v = 20.0;
    SimCore.DeltaT = 0.001;
    SimCore.State = SCState_Simulate;
    SimCore.VhclClass = 1;
    PowerTrain.OSRate = 5;
    tPTDriveLineCfgIF& cfg = powerTrain.DriveLine.CfgIF;
    // The configuration sits in a global record; resetting it keeps values of the previous
    // benchmark out of this one.
    cfg = tPTDriveLineCfgIF{};
    cfg.nWheels = 4;
    for (int i = 0; i < 4; i++)
        cfg.Wheel_Iyy[i] = 1.2;
    tInfo* inf = InfoCreate();
    for (int k = 0; k < nKeys; k++)
        InfoSetString(inf, keys[k][0], keys[k][1]);
    // Besides a failed creation, an instance other than MyDLGeneric is rejected, since the figures
    // would then belong to another drive line.
    if (PTDriveLine_New(inf) != 0 || powerTrain.DriveLine.K.Inst != &MyDLGeneric) {
        state.SkipWithError("drive-line set-up failed");
    } else {
        tPTDriveLineIF& IF = PowerTrain.DriveLineIF;
        IF.DriveIn[0].Inert_in = 0.05;
        // Torques of opposite sign on wheels 0 and 3 load the drive line unevenly.
        PowerTrain.IF.WheelIn[0].Trq_T2W = -20.0;
        PowerTrain.IF.WheelIn[3].Trq_T2W = 15.0;
        // Taken after the set-up, whose allocations are allowed; only those made from here on
        // count.
        const long a0 = nAllocs.load();
        double t = 0.0;
        for (auto _ : state) {
            // 0.0002 s is DeltaT / OSRate = 0.001 / 5, the same step that is handed to
            // PTDriveLine_CalcStep below.
            t += 0.0002;
            IF.DriveIn[0].Trq_in = 100.0 * std::sin(t);
            PTDriveLine_CalcStep(0.0002, 0);
            benchmark::DoNotOptimize(IF.WheelOut[2].rotv);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    // Both branches end here, so a failed set-up is cleaned up as well.
    PTDriveLine_Delete();
    DynOSRate_Delete(&MyPTGeneric.DynOSRate);
    // The bindings are cleared while inf still exists; it is destroyed only afterwards.
    for (int id : {InfoParamId_PTDriveLine, InfoParamId_PTGenCoupling_Center})
        InfoParam_Bind(id, nullptr);
    InfoDestroy(inf);
    Model_Cleanup();
}

void BM_GenRearRigid(benchmark::State& state)
{
    static const char* const Keys[][2] = {{"PowerTrain.DL.Kind", "GenRear"},   {"PowerTrain.DL.RDiff.i", "3.9"},
                                          {"PowerTrain.DL.RDiff.I_in", "0.01"}, {"PowerTrain.DL.RDiff.I_out", "0.01"},
                                          {"PowerTrain.DL.RDiff.Eta", "0.98"}};
    runDriveLine(state, Keys, sizeof Keys / sizeof Keys[0]);
}
BENCHMARK(BM_GenRearRigid);

void BM_Gen4WDFlexTrqSensing(benchmark::State& state)
{
    // The axle ratios differ on purpose of load: at equal wheel speeds the front side turns at 4.0
    // and the rear at 3.5 times the wheel speed, which gives the centre coupling a speed
    // difference.
    static const char* const Keys[][2] = {
        {"PowerTrain.DL.Kind", "Gen4WD"},          {"PowerTrain.DL.FlexShaft", "1"},
        {"PowerTrain.DL.FDiff.i", "4.0"},          {"PowerTrain.DL.FDiff.I_in", "0.01"},
        {"PowerTrain.DL.FDiff.I_out", "0.01"},     {"PowerTrain.DL.RDiff.i", "3.5"},
        {"PowerTrain.DL.RDiff.I_in", "0.01"},      {"PowerTrain.DL.RDiff.I_out", "0.01"},
        {"PowerTrain.DL.CDiff.i_in2cent", "1"},    {"PowerTrain.DL.CDiff.TrqRatio_front", "0.4"},
        {"PowerTrain.DL.CDiff.Cpl.Kind", "TrqSensing"}, {"PowerTrain.DL.CDiff.Cpl.TrqBias_Driven", "2.5"},
        {"PowerTrain.DL.CDiff.Cpl.TrqBias_Dragged", "1.5"}};
    runDriveLine(state, Keys, sizeof Keys / sizeof Keys[0]);
}
BENCHMARK(BM_Gen4WDFlexTrqSensing);

} // namespace
