/*
 * Benchmarks of the car's set-up and of the demo's cycle: Car_New plus Car_Delete of the demo's
 * DemoCar on a straight road built in code, and one App_Calc of the demo test run in Simulate.
 * Run: build/rel/bench/bench_vehicle_setup --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "app/App.h"
#include "brake_steer/Steering.h"
#include "core/Core.h"
#include "vehicle/CarSetup.h"
#include "vehicle/tests/carBuild.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string DemoData = KS_EXAMPLES "/demo/Data";

void BM_CarNewDelete(benchmark::State& state)
{
    Model_Init();
    SuspKnC_RegisterAll();
    Tire_RegisterAll();
    Steering_GenAngle_Register();
    Vehicle_Init();
    BodyFrame_Init();
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", DemoData.c_str());
    tInfo* vhcl = InfoCreate();
    if (InfoRead(nullptr, vhcl, (DemoData + "/Vehicle/DemoCar").c_str()) != 0) {
        state.SkipWithError("DemoCar not read");
        return;
    }
    tInfo* testRun = InfoCreate();
    SimCore.TestRunInf = testRun;
    SimCore.VhclReloaded = 1;
    SteeringDisabled = 0;
    cartest::HelperRoad road;
    if (road.build(true) != 0) {
        state.SkipWithError("road not built");
        return;
    }
    Env = Env_Template;
    Env.Road = road.road.get();
    Env.Route.ObjId = road.route;
    for (auto _ : state) {
        const int rv = Car_New(vhcl);
        Car_Delete();
        BodyFrame_DeleteAll();
        if (rv != 0) {
            state.SkipWithError("Car_New failed");
            break;
        }
    }
    Env = Env_Template;
    SimCore.TestRunInf = nullptr;
    InfoDestroy(testRun);
    InfoDestroy(vhcl);
    BodyFrame_Cleanup();
    Model_Cleanup();
}
BENCHMARK(BM_CarNewDelete)->Unit(benchmark::kMillisecond);

bool pass()
{
    if (App_In() || App_StateStep())
        return false;
    App_Out();
    return true;
}

/* The demo project in a temporary folder, its test run started in batch mode and brought to
 * Simulate; then one model cycle as the state machine runs it. */
void BM_AppCalcDemo(benchmark::State& state)
{
    const fs::path root = fs::temp_directory_path() / ("ks_bench_setup_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::copy(KS_EXAMPLES "/demo", root, fs::copy_options::recursive);
    fs::remove_all(root / "SimOutput");
    const std::string p = root.string();
    const char* argv[] = {"kestrion", "-projectdir", p.c_str(), "-tstop", "1e9", "DemoRun", nullptr};
    App_Init_First(6, const_cast<char**>(argv));
    SimCore_InitProject();
    App_ModelsInit();
    App_Register();
    App_DeclQuants();
    SimCore_SystemStart();
    App_Start();
    while (SimCore.State != SCState_Simulate && pass()) {
    }
    if (SimCore.State != SCState_Simulate) {
        state.SkipWithError("the demo did not reach Simulate");
    } else {
        for (auto _ : state)
            benchmark::DoNotOptimize(App_Calc(SimCore.DeltaT));
    }
    SimCore_Cleanup();
    fs::remove_all(root);
}
BENCHMARK(BM_AppCalcDemo)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
