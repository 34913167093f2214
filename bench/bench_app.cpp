// The simulation core's own cost per cycle, the pacing of a real-time run, and the model cycle
// App_Calc of the demo's FullThrottle run (the car on its conventional powertrain).
#include "app/App.h"
#include "core/Core.h"
#include "records/VehicleRecord.h"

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

/* The model cycle alone over FullThrottle's first 16 s (idle on the brake, the launch at 3 s,
 * two up-shifts and 100 km/h, which DemoCar reaches in 9 to 13 s from the launch), called in
 * Simulate with the time advanced here as the core would. */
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
    else if (cycles == 16000 && v < 100 / 3.6)
        state.SkipWithError("the car did not reach 100 km/h in 16 s");
    shutDown(proj);
}
BENCHMARK(BM_AppCalcFullThrottle)->Iterations(16000)->Unit(benchmark::kMicrosecond);

/*
 * The car's model cycle, one App_Calc per iteration, over the first 5 s of Simulate of DemoRun
 * (the demo car on its road) and of DemoDrive (the driver model on the powertrain).
 * Wall time on a shared machine is noisy; instruction counts are the measure that repeats. Per
 * cycle: a 3 s and a 1 s batch run under callgrind, the difference over 2000 cycles,
 *
 *   valgrind --tool=callgrind --callgrind-out-file=cg3 build/release/app/kestrion \
 *       -projectdir <copy of examples/demo> -kv SimParam.TAccel=1000 -tstop 3 DemoRun
 *   (the same with -tstop 1 into cg1)
 *   (total of cg3 - total of cg1) / 2000, the totals from callgrind_annotate's PROGRAM TOTALS;
 *
 * callgrind_annotate on both files gives the split by function the same way. DemoDrive likewise.
 * scripts/cycle-cost <before> <after> does this for two programs at once: a change is measured
 * against the commit before it, both built the same way on the same machine, never against a
 * figure of another machine corrected by an offset.
 */
static void appCalcRun(benchmark::State& state, const char* testRun, double vMin)
{
    fs::path proj = makeProject();
    const int nErr0 = Log_nError;
    if (!startUp(proj, "1000", "1e9", testRun)) {
        state.SkipWithError("the program did not start");
        return;
    }
    if (!toSimulate()) {
        state.SkipWithError("the test run did not reach Simulate");
        shutDown(proj);
        return;
    }
    const double dt = SimCore.DeltaT;
    const double t0 = SimCore.Time;
    long cycles = 0;
    bool failed = false;
    for (auto _ : state) {
        SimCore.Time = t0 + ++cycles * dt;
        failed = App_Calc(dt) != 0 || failed;
    }
    const double v = Vehicle.v;
    state.counters["v_kmh"] = v * 3.6;
    if (failed || SimCore.State != SCState_Simulate || Log_nError != nErr0)
        state.SkipWithError("a cycle failed or logged errors");
    else if (!(v >= vMin))
        state.SkipWithError("the car was slower than its test run makes it");
    shutDown(proj);
}

static void BM_AppCalcDemoRun(benchmark::State& state)
{
    /* DemoRun leaves the car where its start puts it: it settles on its wheels */
    appCalcRun(state, "DemoRun", 0.0);
}
BENCHMARK(BM_AppCalcDemoRun)->Iterations(5000)->Unit(benchmark::kMicrosecond);

static void BM_AppCalcDemoDrive(benchmark::State& state)
{
    /* the driver holds the 90 km/h it starts with */
    appCalcRun(state, "DemoDrive", 80 / 3.6);
}
BENCHMARK(BM_AppCalcDemoDrive)->Iterations(5000)->Unit(benchmark::kMicrosecond);

/* The program's start-up with DemoRun up to its first model cycle (the run in StartSim): the
 * command line, the modules, the test run's vehicle, road, tires and result file. */
static void BM_StartUpDemoRun(benchmark::State& state)
{
    fs::path proj = makeProject();
    for (auto _ : state) {
        const int nErr0 = Log_nError;
        const double t0 = SysGetTime();
        if (!startUp(proj, "1000", "1e9")) {
            state.SkipWithError("the program did not start");
            break;
        }
        bool reached = false;
        for (int i = 0; i < 1000000 && !reached; i++) {
            reached = SimCore.State >= SCState_StartSim && SimCore.State <= SCState_Simulate;
            if (!reached && App_Pass())
                break;
        }
        state.SetIterationTime(SysGetTime() - t0);
        const bool ok = reached && Log_nError == nErr0;
        if (reached)
            toSimulate();
        if (SimCore.State == SCState_Simulate)
            SimCore_StopTestRun(0);
        for (int i = 0; i < 10000000 && !App_Pass(); i++) {
        }
        App_ShutDown();
        if (!ok) {
            state.SkipWithError("the test run did not reach its first cycle or logged errors");
            break;
        }
    }
    std::error_code ec;
    fs::remove_all(proj, ec);
}
BENCHMARK(BM_StartUpDemoRun)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
