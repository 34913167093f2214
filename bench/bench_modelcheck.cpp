/*
 * Benchmarks of the car's model check on the demo car placed at the start of a straight route:
 * selecting nothing (the check's equilibrium, the copy of car and its restore, the checks that
 * find themselves not selected and the selection file written back), the six kinematics-and-
 * compliance variations and the three force-element variations with the demo's ranges and the
 * default step counts, each writing its result files.
 * Run: build/release/bench/bench_modelcheck --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "bench/benchDemoCarRoad.h"
#include "brake_steer/Steering.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"
#include "vehicle/Car.h"
#include "vehicle/CarSetup.h"
#include "vehicle/tests/carBuild.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string DemoData = KS_SOURCE_DIR "/examples/demo/Data";

using tKeys = std::initializer_list<std::pair<const char*, const char*>>;

/* Whole model checks of DemoCar with the selection keys, one per iteration. */
void runCheck(benchmark::State& state, tKeys keys)
{
    benchDemoCarKinds(DemoData.c_str());
    const fs::path out = fs::temp_directory_path() / ("ks_bench_mc_" + std::to_string(getpid()));
    fs::create_directories(out);
    std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", out.c_str());
    tInfo* vhcl = InfoCreate();
    tInfo* testRun = InfoCreate();
    tInfo* sel = InfoCreate();
    InfoSetString(sel, "VehicleChar_BeforePre.DoIt", "0");
    InfoSetString(sel, "Format", "ascii");
    for (const auto& k : keys)
        InfoSetString(sel, k.first, k.second);
    tInfo* simParam = InfoCreate();
    SimCore.SimParam = simParam;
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
    SimCore.SimParam = nullptr;
    InfoDestroy(simParam);
    InfoDestroy(testRun);
    InfoDestroy(vhcl);
    BodyFrame_Cleanup();
    Model_Cleanup();
    std::error_code ec;
    fs::remove_all(out, ec);
}
void BM_CarModelCheckNothingSelected(benchmark::State& state)
{
    runCheck(state, {});
}
BENCHMARK(BM_CarModelCheckNothingSelected)->Unit(benchmark::kMillisecond);

/* The demo selection's travel, rack and speed ranges. */
void BM_CarModelCheckKnCSweeps(benchmark::State& state)
{
    runCheck(state, {{"SuspKnC.DoIt", "1"},
                     {"SuspKnC.Parallel.SuspFL.q0", "-0.05 0.05"},
                     {"SuspKnC.Parallel.SuspFR.q0", "-0.05 0.05"},
                     {"SuspKnC.Parallel.SuspRL.q0", "-0.05 0.05"},
                     {"SuspKnC.Parallel.SuspRR.q0", "-0.05 0.05"},
                     {"SuspKnC.AntiParallel.SuspFL.q0", "-0.05 0.05"},
                     {"SuspKnC.AntiParallel.SuspFR.q0", "0.05 -0.05"},
                     {"SuspKnC.AntiParallel.SuspRL.q0", "-0.05 0.05"},
                     {"SuspKnC.AntiParallel.SuspRR.q0", "0.05 -0.05"},
                     {"SuspKnC.Steering.qSteer", "-0.05 0.05"}});
}
BENCHMARK(BM_CarModelCheckKnCSweeps)->Unit(benchmark::kMillisecond);

void BM_CarModelCheckForceElSweeps(benchmark::State& state)
{
    runCheck(state, {{"SuspForceEl.DoIt", "1"},
                     {"SuspForceEl.LengthForce.Parallel.SuspFL.q0", "-0.05 0.05"},
                     {"SuspForceEl.LengthForce.Parallel.SuspFR.q0", "-0.05 0.05"},
                     {"SuspForceEl.LengthForce.Parallel.SuspRL.q0", "-0.05 0.05"},
                     {"SuspForceEl.LengthForce.Parallel.SuspRR.q0", "-0.05 0.05"},
                     {"SuspForceEl.LengthForce.AntiParallel.SuspFL.q0", "-0.05 0.05"},
                     {"SuspForceEl.LengthForce.AntiParallel.SuspFR.q0", "0.05 -0.05"},
                     {"SuspForceEl.VelForce.SuspFL.q0p", "-1 1"},
                     {"SuspForceEl.VelForce.SuspRR.q0p", "-1 1"}});
}
BENCHMARK(BM_CarModelCheckForceElSweeps)->Unit(benchmark::kMillisecond);

} // namespace
