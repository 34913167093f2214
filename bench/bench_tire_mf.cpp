// Benchmarks of the Magic Formula tire kinds (test tires of tire/tests/data).
//  - BM_MF52Calc: one Calc of MF52, use mode 14 (combined slip, relaxation), rolling with
//    slowly varying slip, slip angle and inclination (target 1.5 us).
//  - BM_MF61Calc: the same for MF61, use mode 15 (with turn slip and its own vertical force;
//    target 3 us).
//  - BM_MF52CalcStanding: the same tire standing, its speeds and slips about 1e-8 and below
//    (the stand-still model and the tiny-argument path).
//  - BM_MF52New: reading the data set, New with its property file, and Delete (target 2 ms).
// Run: build/release/bench/bench_tire_mf --benchmark_repetitions=10
#include "base/Log.h"
#include "base/Model.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "tire/Tire.h"
#include "tire/TireMF.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

using namespace roadeval;

const std::string kData = KS_SOURCE_DIR "/tire/tests/data/";

/* The road for the tires' evaluation handles and the registered kinds. */
struct World {
    RoadPtr road{RoadNew()};
    World()
    {
        addLink(road.get(), slopedStraight());
        RoadBuilderFinish(road.get());
        Env.Road = road.get();
        Model_Init();
        Tire_RegisterAll();
    }
    ~World() { Env.Road = nullptr; }
};

void* newTire(const char* kind, const std::string& dataSet, const char* useMode,
              const tModelClassDescr** d)
{
    tInfo* inf = InfoCreate();
    iReadFile(nullptr, inf, (kData + dataSet).c_str(), "Tire");
    if (useMode)
        InfoSetString(inf, "Model.USE_MODE", useMode);
    *d = Model_Lookup(ModelClass_Tire, kind);
    auto* fn = Model_SlotFunc<void*(tInfo*, const char*, int, int, int)>(*d, MODEL_SLOT_NEW);
    void* inst = fn(inf, kData.c_str(), 0, 1, 0);
    InfoDestroy(inf);
    return inst;
}

void deleteTire(const tModelClassDescr* d, void* inst)
{
    auto* tc = static_cast<tTireCommon*>(inst);
    TireCommon_FreeRoad(tc);
    Model_DeleteFunc(d)(inst);
}

void calcBench(benchmark::State& state, const char* kind, const char* dataSet, const char* um,
               bool standing = false)
{
    World world;
    const tModelClassDescr* d = nullptr;
    void* inst = newTire(kind, dataSet, um, &d);
    if (!inst) {
        state.SkipWithError("New failed");
        return;
    }
    const tModelCalcFunc calc = Model_CalcFunc(d);
    tTireIF IF{};
    IF.TireCalcMode = TireCalcSim;
    IF.Nev_0[2] = 1;
    IF.muRoad = 1;
    double t = 0;
    for (auto _ : state) {
        t += 0.001;
        const double s = std::sin(t);
        IF.Frc_W[2] = 4000 + 500 * s;
        IF.rLoaded = 0.316 - IF.Frc_W[2] / 210000;
        const double v = standing ? 1e-8 : 20;
        IF.P_v0_W[0] = standing ? v * std::cos(7 * t) : v;
        IF.P_v0_W[1] = v * 0.05 * s;
        IF.Rim_rotv = IF.P_v0_W[0] * (1 + 0.05 * s) / 0.307;
        IF.Rim_turnv = v * 0.005 * s;
        IF.InclinAngle = 0.02 * s;
        calc(inst, &IF, 0.001);
        benchmark::DoNotOptimize(IF.Trq_W[2]);
    }
    deleteTire(d, inst);
}

void BM_MF52Calc(benchmark::State& state)
{
    calcBench(state, "MF52", "MF52_Demo", "14");
}
BENCHMARK(BM_MF52Calc);

void BM_MF61Calc(benchmark::State& state)
{
    calcBench(state, "MF61", "MF61_Demo", "15");
}
BENCHMARK(BM_MF61Calc);

void BM_MF52CalcStanding(benchmark::State& state)
{
    calcBench(state, "MF52", "MF52_Demo", "14", true);
}
BENCHMARK(BM_MF52CalcStanding);

void BM_MF52New(benchmark::State& state)
{
    World world;
    for (auto _ : state) {
        const tModelClassDescr* d = nullptr;
        void* inst = newTire("MF52", "MF52_Demo", nullptr, &d);
        if (!inst) {
            state.SkipWithError("New failed");
            return;
        }
        deleteTire(d, inst);
    }
}
BENCHMARK(BM_MF52New)->Unit(benchmark::kMicrosecond);

} // namespace
