// The simulation core's own cost per cycle, the pacing of a real-time run, and the model cycle
// App_Calc of the demo's FullThrottle run (the car on its conventional powertrain).
#include "app/App.h"
#include "core/Core.h"
#include "vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/* A copy of the demo project, whose DemoRun drives the demo car on its road. */
fs::path makeProject()
{
    fs::path p = fs::temp_directory_path() / ("ks_bench_app_" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::copy(fs::path(KS_SOURCE_DIR) / "examples/demo", p, fs::copy_options::recursive);
    return p;
}

/* The program's own start-up up to its loop, with a batch run of the test run (DemoRun); false
 * when it failed. */
bool startUp(const fs::path& proj, const char* taccel, const char* tstop, const char* testRun = "DemoRun")
{
    std::string p = proj.string();
    /* the project's simulation parameters set the acceleration: this one wins over them */
    const std::string acc = std::string("SimParam.TAccel=") + taccel;
    const char* argv[] = {"kestrion", "-noyux", "-projectdir", p.c_str(), "-kv", acc.c_str(), "-tstop", tstop,
                          testRun,    nullptr};
    int code = 0;
    return App_StartUp(9, const_cast<char**>(argv), &code) == 0;
}

/* Passes of the loop until the run is in Simulate; false when it ended or failed first. */
bool toSimulate()
{
    for (int i = 0; i < 1000000 && SimCore.State != SCState_Simulate; i++)
        if (App_Pass())
            return false;
    return SimCore.State == SCState_Simulate;
}

/* Whatever happened after a start, the run stops, the program ends and its project goes. */
void shutDown(const fs::path& proj)
{
    if (SimCore.State == SCState_Simulate)
        SimCore_StopTestRun(0);
    for (int i = 0; i < 10000000 && !App_Pass(); i++) {
    }
    App_ShutDown();
    std::error_code ec;
    fs::remove_all(proj, ec);
}

} // namespace

/* In Simulate with a cycle time so small that the pacing never waits: what is left is the
 * program's work per cycle (state machine, time account, CPU-time sampling, the demo car). */
static void BM_CoreCycle(benchmark::State& state)
{
    setenv("KS_DELTAT", "1e-8", 1);
    fs::path proj = makeProject();
    /* without the vehicle operator: at this cycle time the powertrain's way from Absent to
     * Drive, which the operator would wait for in StartSim, takes some 1e8 cycles */
    std::ofstream(proj / "Data/TestRun/DemoRun", std::ios::app) << "DrivMan.Init.OperatorActive = 0\n";
    const int nErr0 = Log_nError;
    if (!startUp(proj, "1000", "1e9")) {
        state.SkipWithError("the program did not start");
        unsetenv("KS_DELTAT");
        return;
    }
    if (!toSimulate()) {
        state.SkipWithError("the test run did not reach Simulate");
        shutDown(proj);
        unsetenv("KS_DELTAT");
        return;
    }
    for (auto _ : state)
        App_Pass();
    if (SimCore.State != SCState_Simulate || Log_nError != nErr0)
        state.SkipWithError("the test run left Simulate or logged errors while measured");
    shutDown(proj);
    unsetenv("KS_DELTAT");
}
BENCHMARK(BM_CoreCycle)->Repetitions(5)->ReportAggregatesOnly(true);

/* 2 s of Simulate at TAccel 1 and DeltaT 0.001: the wall time it takes. */
static void BM_RealTime2s(benchmark::State& state)
{
    fs::path proj = makeProject();
    for (auto _ : state) {
        const int nErr0 = Log_nError;
        if (!startUp(proj, "1", "2")) {
            state.SkipWithError("the program did not start");
            break;
        }
        if (!toSimulate()) {
            state.SkipWithError("the test run did not reach Simulate");
            shutDown(proj);
            break;
        }
        double t0 = SysGetTime();
        while (SimCore.State == SCState_Simulate && !App_Pass()) {
        }
        double wall = SysGetTime() - t0;
        const double simulated = SimCore.Time;
        state.counters["wall_s"] = wall;
        state.counters["sim_s"] = simulated;
        shutDown(proj);
        /* a run that ended early (an error) measured nothing */
        if (simulated < 2 - 1e-6 || Log_nError != nErr0) {
            state.SkipWithError("the test run ended before its 2 s or logged errors");
            break;
        }
    }
}
BENCHMARK(BM_RealTime2s)->Iterations(1)->Unit(benchmark::kSecond);

/* The model cycle alone over FullThrottle's first 14 s (idle on the brake, launch, two
 * up-shifts), called in Simulate with the time advanced here as the core would. */
static void BM_AppCalcFullThrottle(benchmark::State& state)
{
    fs::path proj = makeProject();
    const int nErr0 = Log_nError;
    if (!startUp(proj, "1000", "1e9", "FullThrottle")) {
        state.SkipWithError("the program did not start");
        return;
    }
    if (!toSimulate()) {
        state.SkipWithError("the test run did not reach Simulate");
        shutDown(proj);
        return;
    }
    const double dt = SimCore.DeltaT;
    long cycles = 0;
    bool failed = false;
    for (auto _ : state) {
        SimCore.Time = ++cycles * dt;
        failed = App_Calc(dt) != 0 || failed;
    }
    /* the run went its way: over 100 km/h by then, with no error on the way */
    const double v = Vehicle.v;
    state.counters["v_kmh"] = v * 3.6;
    if (failed || SimCore.State != SCState_Simulate || Log_nError != nErr0)
        state.SkipWithError("a cycle failed or logged errors");
    else if (cycles == 14000 && v < 100 / 3.6)
        state.SkipWithError("the car did not reach 100 km/h in 14 s");
    shutDown(proj);
}
BENCHMARK(BM_AppCalcFullThrottle)->Iterations(14000)->Unit(benchmark::kMicrosecond);
