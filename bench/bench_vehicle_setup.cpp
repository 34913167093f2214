/*
 * Benchmarks of the car's set-up and of the demo's cycle: Car_New plus Car_Delete of the demo's
 * DemoCar on a straight road built in code, and one App_Calc of the demo test run in Simulate.
 * Run: build/release/bench/bench_vehicle_setup --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "app/App.h"
#include "brake_steer/Steering.h"
#include "core/Core.h"
#include "sensors/Anim.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"
#include "vehicle/CarSetup.h"
#include "vehicle/tests/carBuild.h"

#include "bench/benchDemoCarRoad.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void BM_CarNewDelete(benchmark::State& state)
{
    BenchDemoCarRoad c;
    if (!c.ok) {
        state.SkipWithError("DemoCar or the road not made");
        return;
    }
    for (auto _ : state) {
        const int rv = Car_New(c.vhcl);
        Car_Delete();
        BodyFrame_DeleteAll();
        /* each set-up publishes the car's viewer messages anew */
        Anim_InvalidateMsgs();
        Anim_InvalidateMsgsVhcl();
        Anim_InvalidateInstrMsg();
        if (rv != 0) {
            state.SkipWithError("Car_New failed");
            break;
        }
    }
}
BENCHMARK(BM_CarNewDelete)->Unit(benchmark::kMillisecond);

/* The demo project in a temporary folder, its test run started in batch mode as the program
 * starts it and brought to Simulate, once for every call of the benchmark (the program starts
 * once per process); then one model cycle as the state machine runs it. */
bool demoInSimulate(std::string& why)
{
    static int state = 0;   /* 0 not started, 1 in Simulate, -1 failed */
    static std::string root;
    if (state == 0) {
        state = -1;
        root = (fs::temp_directory_path() / ("ks_bench_setup_" + std::to_string(getpid()))).string();
        fs::remove_all(root);
        fs::copy(KS_EXAMPLES "/demo", root, fs::copy_options::recursive);
        fs::remove_all(fs::path(root) / "SimOutput");
        std::atexit([] { std::error_code ec; fs::remove_all(root, ec); });
        const char* argv[] = {"kestrion", "-noyux",  "-projectdir", root.c_str(), "-taccel",
                              "1000",     "-tstop", "1e9",          "DemoRun",    nullptr};
        int code = 0;
        if (App_StartUp(9, const_cast<char**>(argv), &code)) {
            why = "the program did not start";
            return false;
        }
        for (int i = 0; i < 1000000 && SimCore.State != SCState_Simulate; i++)
            if (App_Pass())
                break;
        if (SimCore.State == SCState_Simulate)
            state = 1;
    }
    if (state < 0)
        why = "the demo did not reach Simulate; its log is below " + root;
    return state > 0;
}

void BM_AppCalcDemo(benchmark::State& state)
{
    std::string why;
    if (!demoInSimulate(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(App_Calc(SimCore.DeltaT));
}
BENCHMARK(BM_AppCalcDemo)->Unit(benchmark::kMicrosecond);

} // namespace
