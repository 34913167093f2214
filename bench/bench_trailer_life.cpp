/*
 * Benchmarks of the trailer's life: Trailer_NewOne of the demo's DemoTrailer (tires, bodies,
 * suspensions, hitch, quantities and animation messages, then its tear-down, which is part of
 * every New) on a straight road built in code; and one TrBrake_Calc of the overrun brake on a
 * four-wheeled trailer pushed beyond its threshold, which must not allocate.
 * Run: build/release/bench/bench_trailer_life --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "bench/allocCounter.h"
#include "brake_steer/TrBrake.h"
#include "base/Log.h"
#include "params/FileIdent.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"
#include "vehicle/Trailer.h"
#include "vehicle/tests/carBuild.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

const std::string DemoData = KS_SOURCE_DIR "/examples/demo/Data";

/* The first error line of a failing New, for the benchmark's error message. */
std::string FirstError;
int keepFirstError(int, const char* line)
{
    if (FirstError.empty() && std::strstr(line, "ERROR"))
        FirstError = line;
    return 0;
}

void BM_Trailer_NewOne_DemoTrailer(benchmark::State& state)
{
    Model_Init();
    SuspKnC_RegisterAll();
    Tire_RegisterAll();
    Aero_Dummy_Register();
    DDict_Init();
    Vehicle_Init();
    BodyFrame_Init();
    Trailer_Init();
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", DemoData.c_str());
    Vehicle_nTrailer = SimCore.nTrailer = 1;
    Vehicle.BodyMassCopy = 1160;
    SimCore.VhclReloaded = 1;   /* lets the frame reset release the trailer's frames */
    tInfo* inf = InfoCreate();
    cartest::HelperRoad road;
    if (InfoRead(nullptr, inf, (DemoData + "/Trailer/DemoTrailer").c_str()) != 0 || road.build(false) != 0) {
        state.SkipWithError("DemoTrailer or the road not made");
    } else {
        Env = Env_Template;
        Env.Road = road.road.get();
        const int err0 = Log_nError;
        for (auto _ : state) {
            /* each New registers the trailer's frames and sends its messages anew, as after a
             * test-run start's reset of frames and animation stores */
            state.PauseTiming();
            BodyFrame_DeleteAll();
            Anim_InvalidateMsgs();
            Anim_InvalidateMsgsVhcl();
            state.ResumeTiming();
            const tLogHook old = Log_SetHook(keepFirstError);
            const int rv = Trailer_NewOne(inf, &Trailer, &trailer, 0);
            Log_SetHook(old);
            if (rv != 0 || Log_nError != err0) {
                state.SkipWithError(("Trailer_NewOne failed: " + FirstError).c_str());
                break;
            }
        }
    }
    Trailer_Delete();
    BodyFrame_DeleteAll();
    Anim_Cleanup();
    Env = Env_Template;
    Vehicle_nTrailer = SimCore.nTrailer = 0;
    SimCore.VhclReloaded = 0;
    InfoDestroy(inf);
    BodyFrame_Cleanup();
    DDict_Cleanup();
    Trailer_Init();
    Model_Cleanup();
}
BENCHMARK(BM_Trailer_NewOne_DemoTrailer)->Unit(benchmark::kMillisecond);

void BM_TrBrake_Calc_Overrun4(benchmark::State& state)
{
    Model_Init();
    DDict_Init();
    TrBrake_Overrun_Register();
    Trailer_Init();
    TrBrake_Init();
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "Brake.Kind", "Overrun 1");
    InfoSetString(inf, "Brake.Ratio", "2");
    InfoSetString(inf, "Brake.Fmin", "200");
    InfoSetString(inf, "Brake.Delay", "0.1");
    SimCore.TrailerInf[0] = inf;
    SimCore.nTrailer = 1;
    SimCore.State = SCState_Simulate;
    trailer.nAxle = 2;
    trailer.TireOut[0]->CP_dist = 0.3;
    if (TrBrake_New(Trailer_BrakeView()) != 0 || Trbrake.nWheels != 4) {
        state.SkipWithError("TrBrake_New failed");
    } else {
        double F = -1200;
        const long before = nAllocs.load();
        for (auto _ : state) {
            F = F < -5000 ? -1200 : F - 1;
            trailer.Hitch.Frc2Tr_1[0] = F;
            if (TrBrake_Calc(0.001) != 0) {
                state.SkipWithError("TrBrake_Calc failed");
                break;
            }
            benchmark::DoNotOptimize(TrBrake.Trq_tot[3]);
        }
        const long allocs = nAllocs.load() - before;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    TrBrake_Delete();
    SimCore.TrailerInf[0] = nullptr;
    SimCore.nTrailer = 0;
    SimCore.State = SCState_Idle;
    InfoParam_Bind(InfoParamId_TrBrake, nullptr);
    InfoDestroy(inf);
    DDict_Cleanup();
    Trailer_Init();
    Model_Cleanup();
}
BENCHMARK(BM_TrBrake_Calc_Overrun4);

} // namespace
