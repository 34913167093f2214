#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "records/DrivManRecord.h"
#include "traffic/Lights.h"
#include "maneuver/VehicleControl.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

/* One cycle of the vehicle-control module with an empty chain: the command copy, the ego lights
 * with a blinking indicator, the lamp logic and the lamp mask. */
static void BM_VehicleControl_CalcAndLights(benchmark::State& state)
{
    Model_Init();
    FMU_Init();
    DDict_Init();
    tInfo* vhcl = InfoCreate();
    tInfo* tr = InfoCreate();
    SimCore.VehicleInf = vhcl;
    SimCore.DeltaT = 0.001;
    SimCore.Time = 0;
    VehicleControl_Init();
    VehicleControl_DeclQuants();
    if (VehicleControl_New(tr) != 0)
        state.SkipWithError("VehicleControl_New failed");
    Vehicle.Ignition = 1;
    Vehicle.GBKind = 1;
    DrivMan.Lights.MainLight = 2;
    DrivMan.Lights.Indicator = 1;
    DrivMan.Brake = 0.3;
    for (auto _ : state) {
        VehicleControl_Calc();
        VehicleControl_CalcLights();
        benchmark::DoNotOptimize(VehicleControl.Lights.IndL);
        SimCore.Time += 0.001;
    }
    VehicleControl_Delete();
    SimCore.VehicleInf = nullptr;
    InfoDestroy(tr);
    InfoDestroy(vhcl);
    DDict_Cleanup();
    FMU_Cleanup();
    Model_Cleanup();
}
BENCHMARK(BM_VehicleControl_CalcAndLights);

/* One lighting step and its mask: low beam, a blinking indicator and one custom pattern. */
static void BM_Lights_CalcAndMask(benchmark::State& state)
{
    tLights* l = Lights_New("Bench");
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "Lights.Custom.0", "0.2 0.5 0.7 1.0");
    Lights_ReadCustom(l, inf, "");
    Lights_SetIgnition(l, 1);
    Lights_SetMainLight(l, 2);
    Lights_SetIndicator(l, -1);
    Lights_SetCustom(l, 0, 1);
    double t = 0;
    for (auto _ : state) {
        SimCore.Time = t;
        Lights_Calc(l);
        Lights_CalcMask(l);
        benchmark::DoNotOptimize(l->bm);
        t += 0.001;
    }
    InfoDestroy(inf);
    Lights_Delete(l);
}
BENCHMARK(BM_Lights_CalcAndMask);
