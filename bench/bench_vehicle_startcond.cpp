/*
 * Benchmark of the car's static start: Car_StartCond of the demo's DemoCar (default start kind,
 * no vehicle loads) on a straight road built in code, from the state Car_New leaves.
 * Run: build/release/bench/bench_vehicle_startcond --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "brake_steer/Steering.h"
#include "core/Core.h"
#include "records/DrivManRecord.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"
#include "vehicle/CarSetup.h"
#include "vehicle/tests/carBuild.h"

#include "bench/benchDemoCarRoad.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_CarStartCondDemo(benchmark::State& state)
{
    BenchDemoCarRoad c;
    if (!c.ok) {
        state.SkipWithError("DemoCar or the road not made");
        return;
    }
    Env.StartPos.s = 10;
    DrivMan.Init = tDrivManInit{};
    if (Car_New(c.vhcl) != 0) {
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
}
BENCHMARK(BM_CarStartCondDemo)->Unit(benchmark::kMillisecond);

} // namespace
