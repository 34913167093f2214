/*
 * Benchmarks of the driver's set-up: the parameter callback over a test run that holds every
 * driver key (tables at their capacity), the initialisation of an instance with the control code, and one step of the longitudinal lite driver.
 * Run: build/release/bench/bench_driver_init --benchmark_min_time=1
 */
#include "base/Log.h"
#include "core/SimCore.h"
#include "driver/DriverParam.h"
#include "driver/course/tests/SdvTestSetup.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvInit.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvParam.h"
#include "params/Info.h"
#include "params/InfoAccess.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

int libMessages = 0;   /* a warning or error of the library means the set-up went wrong */

void countingHook(int level, const char*, ...)
{
    if (level >= 200 && level < 500)
        libMessages++;
}

/* Every key the reader takes: a value, or a table of that many columns and rows. */
struct KeyDef {
    const char* key;
    const char* value;
    int cols, rows;
};
const KeyDef kKeys[] = {
    {"Driver.ParamIdent", "ZORDriver 5", 0, 0},
    {"Driver.MultiStep", "2", 0, 0},
    {"Driver.OperatingMode", "1", 0, 0},
    {"Driver.CheckIFData", "1", 0, 0},
    {"Driver.AccTStep", "1", 0, 0},
    {"Driver.OutSdcv", "1", 0, 0},
    {"Driver.VehicleClass", "0", 0, 0},
    {"Driver.tStartActivity", "0.5", 0, 0},
    {"Driver.DrvFName", "Run/drv", 0, 0},
    {"Driver.IdentifyEndofCourse", "1", 0, 0},
    {"Driver.LapDriving", "1", 0, 0},
    {"Driver.CornerCutCoef", "0.5", 0, 0},
    {"Driver.ApexShiftCoef", "0.5", 0, 0},
    {"Driver.CornerRoundCoef", "0.5", 0, 0},
    {"Driver.CourseShapeCoef", "0.5", 0, 0},
    {"Driver.PylonShiftFdCoef", "0.5", 0, 0},
    {"Driver.PylonShiftBkCoef", "0.5", 0, 0},
    {"Driver.Lat.Disabled", "1", 0, 0},
    {"Driver.Lat.SteerByTorque", "1", 0, 0},
    {"Driver.Lat.RiderRollType", "1", 0, 0},
    {"Driver.Lat.TolDriveContraCourse", "1", 0, 0},
    {"Driver.Lat.DevMax", "0.5", 0, 0},
    {"Driver.Lat.tReact", "0.5", 0, 0},
    {"Driver.Lat.DevProReact", "0.5", 0, 0},
    {"Driver.Lat.tDwell", "0.5", 0, 0},
    {"Driver.Lat.StAHandOverHand", "0.5", 0, 0},
    {"Driver.Lat.tHandOverHand", "0.5", 0, 0},
    {"Driver.Lat.AccuracyCoef", "0.5", 0, 0},
    {"Driver.Lat.StTrqRequestSensitivity", "0.5", 0, 0},
    {"Driver.Lat.StTrqRequestCompCoef", "0.5", 0, 0},
    {"Driver.Long.Active", "1", 0, 0},
    {"Driver.Long.TractionControl", "1", 0, 0},
    {"Driver.Long.UseAccOSpeed", "1", 0, 0},
    {"Driver.Long.DrivMaxSpeed", "0", 0, 0},
    {"Driver.Long.SpeedFromRoad", "1", 0, 0},
    {"Driver.Long.LatInclFromRoad", "1", 0, 0},
    {"Driver.Long.dtAccBrake", "0.5", 0, 0},
    {"Driver.Long.dtAccBrakeKind", "1", 0, 0},
    {"Driver.Long.axMax", "0.5", 0, 0},
    {"Driver.Long.axMin", "0.5", 0, 0},
    {"Driver.Long.ayMax", "0.5", 0, 0},
    {"Driver.Long.DevMax", "0.5", 0, 0},
    {"Driver.Long.tReact", "0.5", 0, 0},
    {"Driver.Long.SmoothCoef", "0.5", 0, 0},
    {"Driver.Long.SmoothThrottleLimit", "0.5", 0, 0},
    {"Driver.Long.AccuracyCoef", "0.5", 0, 0},
    {"Driver.Long.Road3DRedCoef", "0.5", 0, 0},
    {"Driver.Long.Rally_BrakeSlipCoef", "0.5", 0, 0},
    {"Driver.Long.Rally_SideSlipCoef", "0.5", 0, 0},
    {"Driver.Long.Rally_Active", "1", 0, 0},
    {"Driver.Long.DriveCycle_Coef", "0.5", 0, 0},
    {"Driver.Long.DriveCycle_Tol", "0.5", 0, 0},
    {"Driver.Long.DragTorqueBraking", "0.5", 0, 0},
    {"Driver.Long.SDVRandom_A", "0.5", 0, 0},
    {"Driver.Long.SDVRandom_f", "0.5", 0, 0},
    {"Driver.DecShift.UseBrakePark", "1", 0, 0},
    {"Driver.DecShift.tSwitchGear", "0.5", 0, 0},
    {"Driver.DecShift.tSwitchGear_asCoef", "0.5", 0, 0},
    {"Driver.DecShift.tSwitchGear_asCoef_down", "0.5", 0, 0},
    {"Driver.DecShift.tSwitchGearChange_Coef", "0.5", 0, 0},
    {"Driver.DecShift.tSSNeutralGear", "0.5", 0, 0},
    {"Driver.DecShift.nEngineIdle", "0.5", 0, 0},
    {"Driver.DecShift.nFGears", "6", 0, 0},
    {"Driver.DecShift.nBGears", "1", 0, 0},
    {"Driver.Vehicle.LenFront", "0.5", 0, 0},
    {"Driver.Vehicle.LenRear", "0.5", 0, 0},
    {"Driver.Vehicle.Width", "0.5", 0, 0},
    {"Driver.Vehicle.Mass", "0.5", 0, 0},
    {"Driver.Vehicle.Izz", "0.5", 0, 0},
    {"Driver.Vehicle.Drv2CarEndFront", "0.5", 0, 0},
    {"Driver.Vehicle.Drv2CarEndRear", "0.5", 0, 0},
    {"Driver.Vehicle.Drv2CarEndLeft", "0.5", 0, 0},
    {"Driver.Vehicle.Drv2CarEndRight", "0.5", 0, 0},
    {"Driver.Vehicle.MinStartPos", "0.5", 0, 0},
    {"Driver.Learn.VehicleLimits", "0", 0, 0},
    {"Driver.Learn.ControllerDyn", "0", 0, 0},
    {"Driver.Learn.NoLaDy", "1", 0, 0},
    {"Driver.Learn.MaxSpeed", "0", 0, 0},
    {"Driver.Learn.KnowlFlag", "1", 0, 0},
    {"Driver.Learn.MinimizeYFlag", "1", 0, 0},
    {"Driver.Learn.RaceLearnRate", "0.5", 0, 0},
    {"Driver.Learn.WeakSide", "1", 0, 0},
    {"Driver.Learn.JerkYRed", "0.5", 0, 0},
    {"Driver.Learn.PT_Kind", "1", 0, 0},
    {"Driver.Learn.PT_h_COG", "0.5", 0, 0},
    {"Driver.Learn.nEngineIdle", "800", 0, 0},
    {"Driver.Learn.nEngineMax", "6000", 0, 0},
    {"Driver.Learn.vIdle", "0.5", 0, 0},
    {"Driver.Learn.vMax", "0.5", 0, 0},
    {"Driver.Learn.G2GearNo", "1", 0, 0},
    {"Driver.Learn.G3GearNo", "1", 0, 0},
    {"Driver.Learn.vG2nEng025", "0.5", 0, 0},
    {"Driver.Learn.vG2nEng075", "0.5", 0, 0},
    {"Driver.Learn.axBra_vG2nEng05", "0.5", 0, 0},
    {"Driver.Learn.axAccG2", "0.5", 0, 0},
    {"Driver.Learn.axDragG1", "0.5", 0, 0},
    {"Driver.Learn.tYawPro_YawAcc", "0.5", 0, 0},
    {"Driver.Learn.tYawPro_StWhlA", "0.5", 0, 0},
    {"Driver.Knowl.Lat.StWhlAngleMax", "0.5", 0, 0},
    {"Driver.Knowl.Lat.StWhlAngleVelMax", "0.5", 0, 0},
    {"Driver.Knowl.Lat.StWhlAngleAccMax", "0.5", 0, 0},
    {"Driver.Knowl.Lat.StWhlTorqueMax", "0.5", 0, 0},
    {"Driver.Knowl.Lat.StWhlTorqueVelMax", "0.5", 0, 0},
    {"Driver.Knowl.Lat.LimitSideSlip", "0.5", 0, 0},
    {"Driver.Knowl.Lat.tPreview", "0.5", 0, 0},
    {"Driver.Knowl.Lat.tYawPro", "0.5", 0, 0},
    {"Driver.Knowl.Lat.tPreDyn", "0.5", 0, 0},
    {"Driver.Knowl.Lat.StWhlTorqueAmplify", "0.5", 0, 0},
    {"Driver.Knowl.Lat.StWhlTorqueAmplifyC", "0.5", 0, 0},
    {"Driver.Knowl.Lat.StWhlTorqueAmplifyV", "0.5", 0, 0},
    {"Driver.Knowl.Lat.RiderRollAmplify", "0.5", 0, 0},
    {"Driver.Knowl.Long.tStart", "0.5", 0, 0},
    {"Driver.Knowl.Long.tPreStart", "0.5", 0, 0},
    {"Driver.Knowl.Long.StartRpmOffset", "0.5", 0, 0},
    {"Driver.Knowl.Long.dtSwitchGear", "0.5", 0, 0},
    {"Driver.Knowl.Long.AccPosMax", "0.5", 0, 0},
    {"Driver.Knowl.Long.BrakePedalFMax", "0.5", 0, 0},
    {"Driver.Knowl.Long.BrakeLeverFMax", "0.5", 0, 0},
    {"Driver.Knowl.Long.ThrottleVelRelease", "0.5", 0, 0},
    {"Driver.Knowl.Long.ThrottleVelPush", "0.5", 0, 0},
    {"Driver.Knowl.Long.BrakeVelRelease", "0.5", 0, 0},
    {"Driver.Knowl.Long.BrakeVelPush", "0.5", 0, 0},
    {"Driver.Knowl.Long.ActuatorAccMax", "0.5", 0, 0},
    {"Driver.Knowl.Long.ThrottleAmp", "0.5", 0, 0},
    {"Driver.Knowl.Long.BrakeAmp", "0.5", 0, 0},
    {"Driver.Knowl.Long.ClutchAmp", "0.5", 0, 0},
    {"Driver.Knowl.Long.tPreviewAcc", "0.5", 0, 0},
    {"Driver.Knowl.Long.tPreviewBra", "0.5", 0, 0},
    {"Driver.Knowl.Long.tPreEngDyn", "0.5", 0, 0},
    {"Driver.Knowl.Long.tPreBraDyn", "0.5", 0, 0},
    {"Driver.Knowl.Long.tPreEngDead", "0.5", 0, 0},
    {"Driver.Knowl.Long.tPreBraDead", "0.5", 0, 0},
    {"Driver.Knowl.Long.ThrottlePfP", "0.5", 0, 0},
    {"Driver.Knowl.Long.BrakePfP", "0.5", 0, 0},
    {"Driver.Knowl.Vehicle.xJerkMax", "0.5", 0, 0},
    {"Driver.Knowl.Vehicle.yJerkMax", "0.5", 0, 0},
    {"Driver.Knowl.Vehicle.psiJerkMax", "0.5", 0, 0},
    {"Driver.Knowl.Vehicle.t_TPacc", "0.5", 0, 0},
    {"Driver.Knowl.Vehicle.LimitSpeed", "0.5", 0, 0},
    {"Driver.Knowl.Vehicle.iDiff", "0.5", 0, 0},
    {"Driver.Knowl.Vehicle.rWheel", "0.5", 0, 0},
    {"Driver.Knowl.Vehicle.Aero.Factor_axAccel", "0.5", 0, 0},
    {"Driver.Knowl.Vehicle.Aero.Factor_axDecel", "0.5", 0, 0},
    {"Driver.Knowl.Vehicle.Aero.Factor_ay", "0.5", 0, 0},
    {"Driver.Junction.No", "20", 0, 0},
    {"Driver.Junction.LapDriving", "1", 0, 0},
    {"Driver.Traffic.TimeGapMin", "0.5", 0, 0},
    {"Driver.Traffic.TimeGapMax", "0.5", 0, 0},
    {"Driver.Traffic.DistMin", "0.5", 0, 0},
    {"Driver.Traffic.DistMax", "0.5", 0, 0},
    {"Driver.Traffic.EcoCoef", "0.5", 0, 0},
    {"Driver.Traffic.Overtake_Rate", "0.5", 0, 0},
    {"Driver.Traffic.Overtake_dSpeedMin", "0.5", 0, 0},
    {"Driver.LuaIF.FName", "drv.lua", 0, 0},
    {"Driver.Learn.Remember", "1", 0, 0},
    {"Driver.Learn.NEng_S", "1", 0, 0},
    {"Driver.Knowl.Long.tActionMin", "0.5", 0, 0},
    {"Driver.Traffic.Overtake_Multilane", "1", 0, 0},
    {"Driver.Long.GGExp", nullptr, 3, 20},
    {"Driver.DecShift.nEngine.Limits", nullptr, 2, 32},
    {"Driver.DecShift.nEngine.Shift", nullptr, 2, 32},
    {"Driver.Learn.PT_SlipMax", nullptr, 1, 4},
    {"Driver.Learn.vnEng05", nullptr, 1, 32},
    {"Driver.Learn.axAccMax", nullptr, 1, 32},
    {"Driver.Learn.ayMax", nullptr, 1, 32},
    {"Driver.Learn.StWhlA_ayMax", nullptr, 1, 32},
    {"Driver.Learn.Engine.TrqMax", nullptr, 2, 32},
    {"Driver.Learn.Engine.PwrMax", nullptr, 2, 32},
    {"Driver.Learn.nEngine.MaxSpeed", nullptr, 2, 32},
    {"Driver.Learn.nEngine.Standard", nullptr, 2, 32},
    {"Driver.Knowl.Vehicle.Aero", nullptr, 4, 50},
    {"Driver.Knowl.Long.SlipMax", nullptr, 3, 32},
    {"Driver.Knowl.Vehicle.iFGear", nullptr, 1, 32},
    {"Driver.Knowl.Vehicle.iBGear", nullptr, 1, 32},
    {"Driver.Junction.Dir", nullptr, 1, 50},
    {"Driver.Junction.s_in", nullptr, 1, 50},
    {"Driver.Junction.s_out", nullptr, 1, 50},
    {"Driver.Long.CruisingSpeed", "80", 0, 0},
};

std::string tableText(int cols, int rows)
{
    std::string t;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            t += std::to_string(c == 0 ? 10.0 * (r + 1) : 1.0 + 0.01 * r) + " ";
    return t;
}

tInfo* fullTestRun()
{
    tInfo* inf = InfoCreate();
    for (const KeyDef& k : kKeys)
        InfoSetString(inf, k.key, k.value != nullptr ? k.value : tableText(k.cols, k.rows).c_str());
    const char* lua[] = {"ManipAxy ManipSteer", "ManipSDCV TestFunc", nullptr};
    InfoSetText(inf, "Driver.LuaIF.Function", lua);
    return inf;
}

void BM_Driver_ParamCallback(benchmark::State& state)
{
    tInfo* tr = fullTestRun();
    SimCore.TestRunInf = tr;
    SimCore.DeltaT = 0.001;
    auto par = std::make_unique<tZORDrvParam>();
    const int errors = Log_nError;
    for (auto _ : state) {
        ZORDrv_ParamDefaults(nullptr, par.get());
        benchmark::DoNotOptimize(Driver_ParamCallback(par.get()));
    }
    if (Log_nError != errors || par->Knowl.Vehicle.Aero.n != 50 || par->LuaIF.nFunc != 4)
        state.SkipWithError("the driver keys were not all read");
    SimCore.TestRunInf = nullptr;
    InfoDestroy(tr);
}
BENCHMARK(BM_Driver_ParamCallback);

void BM_ZORDrv_Init(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    ZORDrv_LogBannerOff();
    libMessages = 0;
    tZORDrvInst* d = ZORDrv_New();
    auto par = std::make_unique<tZORDrvParam>();
    ZORDrv_ParamDefaults(nullptr, par.get());
    par->DecShift.nFGears = 6;
    ZORDrv_ParamSet(d, par.get());
    /* the course the lateral initialisation would have built: the speed profile needs one */
    if (!sdvStraight(d, 21, 5.0)) {
        state.SkipWithError("no course");
        ZORDrv_Finish(d);
        return;
    }
    libMessages = 0;
    int rv = 0;
    for (auto _ : state)
        rv |= ZORDrv_Init_KS(d, 0.0);
    if (rv != 0 || libMessages != 0)
        state.SkipWithError("the initialisation failed");
    ZORDrv_Finish(d);
}
BENCHMARK(BM_ZORDrv_Init);

void BM_ZORDrv_FunLod(benchmark::State& state)
{
    ZORDrv_LogInitHook(countingHook);
    libMessages = 0;
    tZORDrvInst* d = ZORDrv_liteNew(nullptr, 0);
    if (d == nullptr) {
        state.SkipWithError("no lite instance");
        return;
    }
    tZORDrvLite lite{};
    lite.AccTStep = 1;
    lite.ControlMode = 1;
    lite.Vehicle_Mass = 1500;
    lite.Knowl_Long_AccPosMax = lite.Knowl_Long_BrakePedalFMax = lite.Knowl_Long_BrakeLeverFMax = 1;
    lite.Knowl_Vehicle_t_TPacc = 0.1;
    lite.Knowl_Vehicle_rWheel = 0.3;
    lite.Knowl_Vehicle_iDiff = 4;
    lite.GBKind = 1;
    lite.nFGears = 5;
    d->Dr.vx = 15;
    for (double& f : d->Dr.Fz)
        f = 3500;
    int rv = ZORDrv_IniLod(d, &lite, 1);
    double t = 0;
    for (auto _ : state) {
        t += 0.001;
        d->Dr.Time = t;
        d->Dr.AccStep = 1;
        d->Dr.sRoad[0] = 15 * t;
        rv |= ZORDrv_FunLod(d);
    }
    if (rv != 0 || libMessages != 0)
        state.SkipWithError("the lite step failed");
    ZORDrv_EndLad(d);
}
BENCHMARK(BM_ZORDrv_FunLod);

}  // namespace
