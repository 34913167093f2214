/*
 * Benchmark of the car's model check selecting nothing: the demo car placed at the start of a
 * straight route, the check's equilibrium, the copy of car and its restore, the checks that find
 * themselves not selected and the selection file written back.
 * Run: build/release/bench/bench_modelcheck --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "brake_steer/Steering.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "tire/TireMF.h"
#include "vehicle/Car.h"
#include "vehicle/CarSetup.h"
#include "vehicle/tests/carBuild.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string DemoData = KS_SOURCE_DIR "/examples/demo/Data";

void BM_CarModelCheckNothingSelected(benchmark::State& state)
{
    Model_Init();
    SuspKnC_RegisterAll();
    Tire_RegisterAll();
    Tire_MF52_Register();   /* the demo's tires */
    Steering_GenAngle_Register();
    Vehicle_Init();
    BodyFrame_Init();
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", DemoData.c_str());
    const fs::path out = fs::temp_directory_path() / ("ks_bench_mc_" + std::to_string(getpid()));
    fs::create_directories(out);
    std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", out.c_str());
    tInfo* vhcl = InfoCreate();
    tInfo* testRun = InfoCreate();
    tInfo* sel = InfoCreate();
    InfoSetString(sel, "VehicleChar_BeforePre.DoIt", "0");
    SimCore.TestRunInf = testRun;
    SimCore.VhclReloaded = 1;
    SteeringDisabled = 0;
    cartest::HelperRoad road;
    Env = Env_Template;
    if (InfoRead(nullptr, vhcl, (DemoData + "/Vehicle/DemoCar").c_str()) != 0 || road.build(true) != 0) {
        state.SkipWithError("DemoCar or the road not made");
    } else {
        Env.Road = road.road.get();
        Env.Route.ObjId = road.route;
        if (Car_New(vhcl) != 0)
            state.SkipWithError("Car_New failed");
        /* inside the test-run start: the car is not integrated */
        SimCore.State = SCState_StartSim;
        for (auto _ : state) {
            if (state.error_occurred())
                break;
            if (Car_ModelCheck(sel) != 0) {
                state.SkipWithError("Car_ModelCheck failed");
                break;
            }
        }
    }
    SimCore.State = SCState_Idle;
    Car_Delete();
    Env = Env_Template;
    SimCore.TestRunInf = nullptr;
    SimCore.Dir.ModelCheck[0] = '\0';
    InfoDestroy(sel);
    InfoDestroy(testRun);
    InfoDestroy(vhcl);
    BodyFrame_Cleanup();
    Model_Cleanup();
    std::error_code ec;
    fs::remove_all(out, ec);
}
BENCHMARK(BM_CarModelCheckNothingSelected)->Unit(benchmark::kMillisecond);

} // namespace
