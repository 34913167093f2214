/*
 * Benchmark of the car's static start: Car_StartCond of the demo's DemoCar (default start kind,
 * no vehicle loads) on a straight road built in code, from the state Car_New leaves.
 * Run: build/release/bench/bench_vehicle_startcond --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "brake_steer/Steering.h"
#include "core/Core.h"
#include "maneuver/DrivMan.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"
#include "vehicle/CarSetup.h"
#include "vehicle/tests/carBuild.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string DemoData = KS_SOURCE_DIR "/examples/demo/Data";

void BM_CarStartCondDemo(benchmark::State& state)
{
    Model_Init();
    SuspKnC_RegisterAll();
    Tire_RegisterAll();
    Aero_Coeff6x1_Register();   /* DemoCar's aerodynamics */
    Steering_GenAngle_Register();
    Vehicle_Init();
    BodyFrame_Init();
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", DemoData.c_str());
    tInfo* vhcl = InfoCreate();
    tInfo* testRun = InfoCreate();
    cartest::HelperRoad road;
    if (InfoRead(nullptr, vhcl, (DemoData + "/Vehicle/DemoCar").c_str()) != 0 || road.build(true) != 0) {
        state.SkipWithError("DemoCar or the road not made");
        return;
    }
    SimCore.TestRunInf = testRun;
    SimCore.VhclReloaded = 1;
    SteeringDisabled = 0;
    Env = Env_Template;
    Env.Road = road.road.get();
    Env.Route.ObjId = road.route;
    Env.StartPos.s = 10;
    DrivMan.Init = tDrivManInit{};
    if (Car_New(vhcl) != 0) {
        state.SkipWithError("Car_New failed");
        return;
    }
    SimCore.State = SCState_StartSim;
    for (auto _ : state) {
        if (Car_StartCond() != 0) {
            state.SkipWithError("Car_StartCond failed");
            break;
        }
    }
    Car_Delete();
    BodyFrame_DeleteAll();
    SimCore.State = SCState_Idle;
    Env = Env_Template;
    SimCore.TestRunInf = nullptr;
    InfoDestroy(testRun);
    InfoDestroy(vhcl);
    BodyFrame_Cleanup();
    Model_Cleanup();
}
BENCHMARK(BM_CarStartCondDemo)->Unit(benchmark::kMillisecond);

} // namespace
