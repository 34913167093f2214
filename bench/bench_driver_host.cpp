/*
 * Benchmarks of the driver host: a test-run start of the driver on the demo road (the course
 * import of the library included) and one driver cycle with the driver
 * library's controllers.
 * Run: build/release/bench/bench_driver_host --benchmark_min_time=1
 */
#include "base/Log.h"
#include "core/SimCore.h"
#include "driver/Driver.h"
#include "driver/lib/ZORDrvInst.h"
#include "maneuver/DrivMan.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

/* The demo road through the environment's start, a test run with the driver's parameters. */
struct DemoDriverRun {
    tInfo* tr = InfoCreate();
    bool ok = false;
    DemoDriverRun()
    {
        static const bool once = (Env_Init(), true);
        (void)once;
        DDict_Init();
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_SOURCE_DIR "/examples/demo/Data");
        SimCore.TestRunInf = tr;
        InfoSetString(tr, "FileIdent", "Kestrion-TestRun 9");
        InfoSetString(tr, "Road.FName", "DemoRoad");
        InfoSetString(tr, "Driver.ParamIdent", "ZORDriver 5");
        ok = Env_New() == 0 && Env.Road != nullptr;
        DrivMan.Init = tDrivManInit{};
        DrivMan.Init.StartDir[0] = 1;
        DrivMan.Init.Clutch = 1;
        DrivMan.StopDist = DrivMan.StopTime = -1;
        Driver_Reset();
        Driver_DeclQuants();
    }
    ~DemoDriverRun()
    {
        Driver_Delete();
        Driver_Cleanup();
        Env_Cleanup();
        SimCore.TestRunInf = nullptr;
        InfoDestroy(tr);
        DDict_Cleanup();
    }
};

void BM_Driver_New_DemoRoad(benchmark::State& state)
{
    DemoDriverRun run;
    if (!run.ok) {
        state.SkipWithError("demo road not loaded");
        return;
    }
    const int err0 = Log_nError;
    for (auto _ : state) {
        if (Driver_New(run.tr) != 0 || Log_nError != err0) {
            state.SkipWithError("driver start failed");
            break;
        }
        state.PauseTiming();
        state.counters["course points"] = driver.Inst ? driver.Inst->SDC.n : 0;
        Driver_Delete();
        state.ResumeTiming();
    }
}

void BM_Driver_Calc(benchmark::State& state)
{
    DemoDriverRun run;
    if (!run.ok || Driver_New(run.tr) != 0) {
        state.SkipWithError("driver start failed");
        return;
    }
    tDrivManManeuver man{};
    man.LongKind = 1;
    man.LatKind = 1;
    Driver_LatActivate();
    Driver_LongActivate(&man);
    const int err0 = Log_nError;
    double t = 0;
    for (auto _ : state) {
        t += 0.001;
        SimCore.Time = t;
        Vehicle.PoI[0] = 10 * t;
        Vehicle.PoI_v[0] = 10;
        if (Driver_Calc(&man) != 0) {
            state.SkipWithError("driver step failed");
            break;
        }
        benchmark::DoNotOptimize(driver.Gas);
    }
    if (Log_nError != err0)
        state.SkipWithError("the driver logged errors");
    SimCore.Time = 0;
}

BENCHMARK(BM_Driver_New_DemoRoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Driver_Calc);

} // namespace
