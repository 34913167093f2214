// The simulation core's own cost per cycle, and the pacing of a real-time run.
#include "app/App.h"
#include "core/Core.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path makeProject(double taccel)
{
    fs::path p = fs::temp_directory_path() / ("ks_bench_app_" + std::to_string(getpid()));
    fs::remove_all(p);
    const char* h = "#QUORVANT1 - Do not remove this line!\n";
    fs::create_directories(p / "Data/Config");
    fs::create_directories(p / "Data/TestRun");
    fs::create_directories(p / "Data/Vehicle");
    std::ofstream(p / "Data/Config/SimParameters")
        << h << "FileIdent = Kestrion-SimParameters 3\nSimParam.TAccel = " << taccel
        << "\nSimParam.TAccelIdle = " << taccel << "\nOfficeCycleTimer = default\n";
    std::ofstream(p / "Data/TestRun/Run") << h << "FileIdent = Kestrion-TestRun 9\nVehicle = Car\n";
    std::ofstream(p / "Data/Vehicle/Car") << h << "FileIdent = Kestrion-Car 9\nBrake.Kind = Hyd 1\n";
    return p;
}

/* Start-up of the program up to the loop, with a batch run of the test run "Run". */
void startUp(const fs::path& proj, const char* tstop)
{
    std::string p = proj.string();
    const char* argv[] = {"kestrion", "-projectdir", p.c_str(), "-tstop", tstop, "Run", nullptr};
    App_Init_First(6, const_cast<char**>(argv));
    SimCore_InitProject();
    App_ModelsInit();
    App_Register();
    App_DeclQuants();
    SimCore_SystemStart();
    App_Start();
}

bool pass()
{
    if (App_In() || App_StateStep())
        return false;
    App_Out();
    return true;
}

} // namespace

/* In Simulate with a cycle time so small that the pacing never waits: what is left is the
 * core's own work per cycle (state machine, time account, CPU-time sampling, empty modules). */
static void BM_CoreCycle(benchmark::State& state)
{
    setenv("KS_DELTAT", "1e-8", 1);
    fs::path proj = makeProject(1000);
    startUp(proj, "1e9");
    while (SimCore.State != SCState_Simulate && pass()) {
    }
    for (auto _ : state)
        pass();
    SimCore_Cleanup();
    unsetenv("KS_DELTAT");
    fs::remove_all(proj);
}
BENCHMARK(BM_CoreCycle)->Repetitions(5)->ReportAggregatesOnly(true);

/* 2 s of Simulate at TAccel 1 and DeltaT 0.001: the wall time it takes. */
static void BM_RealTime2s(benchmark::State& state)
{
    fs::path proj = makeProject(1);
    for (auto _ : state) {
        startUp(proj, "2");
        while (SimCore.State != SCState_Simulate && pass()) {
        }
        double t0 = SysGetTime();
        while (SimCore.State == SCState_Simulate && pass()) {
        }
        double wall = SysGetTime() - t0;
        state.counters["wall_s"] = wall;
        state.counters["sim_s"] = SimCore.Time;
        while (pass()) {
        }
        SimCore_Cleanup();
    }
    fs::remove_all(proj);
}
BENCHMARK(BM_RealTime2s)->Iterations(1)->Unit(benchmark::kSecond);
