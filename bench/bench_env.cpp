/* The environment's cycle: time of day and wind at the vehicle on a route of a straight road,
 * without and with the Generic model (which needs the route s every cycle). */
#include "base/Model.h"
#include "core/SimCore.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

namespace {

/* A test run on a 1000 m straight with a constant wind; kind: "Env.Kind" or NULL. 0 or the
 * environment's start result. */
int envBenchStart(const char* kind)
{
    Model_Init();
    Environment_Register_Generic();
    /* once: the environment's FMU proxy is registered at program start */
    static const int envInit = Env_Init();
    (void)envInit;
    SimCore.TestRunInf = InfoCreate();
    tInfo* tr = SimCore.TestRunInf;
    InfoSetString(tr, "FileIdent", "Kestrion-TestRun 9");
    const char* road[] = {"FileIdent ZORRoad 4.5", "Straight 1000", nullptr};
    InfoSetText(tr, "Road.Definition", road);
    InfoSetString(tr, "Env.Wind.Kind", "const");
    InfoSetString(tr, "Env.Wind.Velocity", "36");
    InfoSetString(tr, "Env.Wind.Angle", "90");
    if (kind != nullptr) {
        InfoSetString(tr, "Env.Kind", kind);
        InfoSetString(tr, "Env.Temp.Offset_sRoad", "0 1 700 1");
    }
    const int rv = Env_New();
    double pos[3];
    if (rv == 0 && Env_GetStartPos("bench: ", 100, 0, pos, nullptr, nullptr, nullptr) == 0)
        for (int k = 0; k < 3; k++)
            Vehicle.AeroMarker_0[k] = pos[k];
    SimCore.State = SCState_Simulate;
    return rv;
}

void envBenchEnd(void)
{
    Env_Cleanup();
    InfoDestroy(SimCore.TestRunInf);
    SimCore.TestRunInf = nullptr;
    SimCore.State = SCState_Unknown;
    Model_Cleanup();
}

void envBenchRun(benchmark::State& state, const char* kind)
{
    if (envBenchStart(kind) != 0) {
        state.SkipWithError("the environment's start failed");
        envBenchEnd();
        return;
    }
    for (auto _ : state) {
        SimCore.Time += 0.001;
        Vehicle.AeroMarker_0[0] += 1e-3;   /* the car moves on */
        Env_Calc(0.001);
        benchmark::ClobberMemory();
        if (Vehicle.AeroMarker_0[0] > 900)
            Vehicle.AeroMarker_0[0] = 100;
    }
    if (Env.WindVel_tot[1] < 9.99 || (kind != nullptr && Env.Temperature < 294))
        state.SkipWithError("no wind or no model in the cycle");
    envBenchEnd();
}

} // namespace

/* The vehicle alone: no model, no wind markers. */
static void BM_Env_Calc(benchmark::State& state)
{
    envBenchRun(state, nullptr);
}
BENCHMARK(BM_Env_Calc);

/* With the Generic model: a route evaluation at the vehicle every cycle. */
static void BM_Env_Calc_Generic(benchmark::State& state)
{
    envBenchRun(state, "Generic 1");
}
BENCHMARK(BM_Env_Calc_Generic);
