/*
 * Benchmarks of the open any-wheel-drive powertrain and the powertrain model check: one cycle
 * (5 sub-steps) of "OpenXWD" variant 0 with the demo car's engine, clutch, gearbox and control
 * units driving a rigid test drive line at full throttle in third gear (it may not allocate);
 * and the demo car's whole drive-force characteristic (forward and backward sweep), measured as
 * one iteration of wall time.
 * Run: build/release/bench/bench_powertrain_xwd --benchmark_min_time=1
 */
#include "fmu/FMU.h"
#include "bench/allocCounter.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "maneuver/DrivMan.h"
#include "maneuver/VehicleControl.h"
#include "records/VehicleControlRecord.h"
#include "maneuver/VhclOperator.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "powertrain/PowerTrainXWD.h"
#include "quantities/ModelCheck.h"
#include "vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr double iDiff = 3.9;

/* A rigid rear axle: the driving shaft turns with the mean rear wheel speed, its torque and
 * inertia are shared by the two rear wheels. */
void* dlNew(tInfo*, tPTDriveLineXWDCfgIF* cfg, const char*)
{
    cfg->iDiff_mean = iDiff;
    static int inst;
    return &inst;
}
int dlCalc(void*, tPTDriveLineXWDIF* IF, double, int)
{
    const double w = 0.5 * (IF->WheelIn[2].rotv + IF->WheelIn[3].rotv);
    IF->DriveOut.rotv_in = w * iDiff;
    IF->DriveOut.rot_in += IF->DriveOut.rotv_in * 0.0002;
    for (int i = 2; i < 4; i++) {
        IF->WheelOut[i].Trq_Drive = 0.5 * IF->DriveIn.Trq_in * iDiff;
        IF->WheelOut[i].Inert_in = 0.5 * IF->DriveIn.Inert_in * iDiff * iDiff;
    }
    IF->iDiff_mean = iDiff;
    return 0;
}
void dlDelete(void*)
{
}

void setup(void)
{
    /* the demo's starter warns at every set-up (its generator limit lies below the engine's);
     * repeated runs must not turn that into "Too many warnings" */
    ErrClass_ResetDefaults();
    Model_Init();
    FMU_Cleanup(); /* each set-up registers the class proxies afresh */
    PowerTrain_Init();
    PowerTrain_RegisterAll();
    VhclOperator_Register_ZOROperator();
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &dlNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &dlCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &dlDelete);
    Model_RegisterStd(ModelClass_PTDriveLineXWD, "BenchAxle", &d);
    Vehicle_Init();
    Vehicle.nWheels = 4;
    for (int i = 0; i < 4; i++) {
        Vehicle.WhlIyy[i] = 1.0;
        Vehicle.WheelCfg[i].NomRadius = 0.3;
    }
    Vehicle.WhlRadius = 0.3;
    Vehicle.BodyMassCopy = 1160.0;
    SimCore.DeltaT = 0.001;
}

bool readDemoCar(tInfo* inf)
{
    return InfoRead(nullptr, inf, KS_SOURCE_DIR "/examples/demo/Data/Vehicle/DemoCar") == 0;
}

void BM_OpenXWDWithEngineCycle(benchmark::State& state)
{
    setup();
    SimCore.State = SCState_Simulate;
    tInfo* inf = InfoCreate();
    bool ok = readDemoCar(inf);
    InfoSetString(inf, "PowerTrain.Kind", "OpenXWD");
    InfoSetString(inf, "PowerTrain.DL.Interface.Kind", "WithEngine");
    InfoSetString(inf, "PowerTrain.DLXWD.Kind", "BenchAxle");
    InfoSetString(inf, "PowerTrain.DL.DriveSourcePos", "Rear");
    ok = ok && PowerTrain_New(inf, {}) == 0 && powerTrain.PT.K.Inst == &PTOpenXWD && PowerTrain.OSRate == 5;
    if (!ok) {
        state.SkipWithError("OpenXWD set-up failed");
    } else {
        /* running engine, third gear, full throttle, the wheels loaded by a road torque */
        PowerTrain.EngineIF.rotv = PowerTrain.ClutchIF.rotv_in = 300.0;
        PowerTrain.ControlIF.OperationState = PTOperState_Drive;
        VehicleControl.Key = 3;
        VehicleControl.GearNo = 3;
        VehicleControl.Gas = 1.0;
        for (int i = 0; i < 4; i++)
            PowerTrain.IF.WheelOut[i].rotv = 300.0 / (1.4 * iDiff);
        Vehicle.v = PowerTrain.IF.WheelOut[0].rotv * 0.3;
        for (int i = 0; i < 4; i++)
            if (tVehicleWheel* W = Vehicle.Wheel[i])
                W->Trq_T2W = i >= 2 ? -250.0 : 0.0;
        for (int k = 0; k < 100; k++)
            PowerTrain_Calc(0.001);
        const long a0 = nAllocs.load();
        for (auto _ : state) {
            PowerTrain_Calc(0.001);
            double w = PowerTrain.IF.WheelOut[2].rotv;
            benchmark::DoNotOptimize(w);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the cycle allocated");
        else if (!std::isfinite(PowerTrain.IF.WheelOut[2].rotv) || !std::isfinite(PowerTrain.EngineIF.rotv))
            state.SkipWithError("the cycle diverged");
    }
    PowerTrain_Delete();
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_OpenXWDWithEngineCycle);

void BM_DemoCarDriveForceCharacteristic(benchmark::State& state)
{
    setup();
    SimCore.State = SCState_Start;
    for (auto& l : drivMan.GearBox.LimitF)
        l = {4500 * 0.104719755, 1500 * 0.104719755};
    for (auto& l : drivMan.GearBox.LimitB)
        l = {4500 * 0.104719755, 1500 * 0.104719755};
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "ks_bench_ptmc";
    std::filesystem::create_directories(dir);
    std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", dir.string().c_str());
    tInfo* inf = InfoCreate();
    tInfo* tr = InfoCreate();
    tInfo* sel = InfoCreate();
    InfoSetString(sel, "PowerTrain.DoIt", "1");
    for (auto _ : state) {
        state.PauseTiming();
        PowerTrain_Delete();
        VhclOperator_Delete();
        const bool ok = readDemoCar(inf) && PowerTrain_New(inf, {}) == 0 && VhclOperator_New(tr) == 0;
        state.ResumeTiming();
        const int nErr = Log_nError;
        if (!ok || PowerTrain_ModelCheck_Run(sel, {VehicleControl_Calc, VhclOperator_Calc, &drivMan.GearBox, nullptr, nullptr}) != 0 || Log_nError != nErr ||
            !std::filesystem::exists(dir / "PowerTrain_Engine_back.dat")) {
            state.SkipWithError("the drive-force characteristic failed");
            break;
        }
    }
    VhclOperator_Delete();
    PowerTrain_Delete();
    InfoDestroy(sel);
    InfoDestroy(tr);
    InfoDestroy(inf);
    SimCore.Dir.ModelCheck[0] = '\0';
    std::filesystem::remove_all(dir);
    Model_Cleanup();
}
BENCHMARK(BM_DemoCarDriveForceCharacteristic)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
