// Benchmarks of the tire class's per-wheel step.
//  - BM_TireStepDummy: one wheel's Tire_RoadContact (mode Sim, warm road handle, stepping 1 cm
//    along the sloped 1 km straight of the road tests' helper, built through the interface),
//    the Dummy kind's Calc and Tire_TransformForces (target 1 us).
//  - BM_RTTireCalc: the RTTire kind's Calc on linear tables (the test fixture, centred lateral
//    table), turn slip on, camber, rolling resistance, slip and slip angle sweeping (target 1 us).
// Run: build/release/bench/bench_tire --benchmark_repetitions=10
#include "base/Model.h"
#include "records/EnvRecord.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "params/Info.h"
#include "tire/Tire.h"

#include <string>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace roadeval;

void BM_TireStepDummy(benchmark::State& state)
{
    RoadPtr road{RoadNew()};
    addLink(road.get(), slopedStraight());
    RoadBuilderFinish(road.get());
    Env.Road = road.get();
    Model_Init();
    Tire_RegisterAll();
    const tModelClassDescr* d = Model_Lookup(ModelClass_Tire, "Dummy");
    tTire tire{};
    tire.Descr = *d;
    tTireCommon tc{};
    TireCommon_Init(&tc);
    tc.TireNo = 0;
    tc.NomRadius = 0.31;
    Tire_GetRoadHandle(&tc);
    tTireIF& IF = tire.IF;
    IF.TireCalcMode = TireCalcSim;
    const double c = std::cos(0.02), s = std::sin(0.02);
    const double R[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    std::copy(R, R + 9, IF.C_Tr2Fr0);
    IF.WC_v_C[0] = 20;
    IF.Rim_rotv = 64;
    const tModelCalcFunc calc = Model_CalcFunc(d);
    double x = 100, dx = 0.01;
    for (auto _ : state) {
        x += dx;
        if (x > 900 || x < 100)
            dx = -dx;
        IF.WC_t_0[0] = x;
        IF.WC_t_0[1] = -1.75;
        IF.WC_t_0[2] = 100 + 0.01 * x - 0.035 + 0.3;
        Tire_RoadContact(&tc, &IF, 0.001);
        calc(&tc, &IF, 0.001);
        Tire_TransformForces(&tc, &IF);
        benchmark::DoNotOptimize(IF.Trq_C[1]);
    }
    TireCommon_FreeRoad(&tc);
    Env.Road = nullptr;
}
BENCHMARK(BM_TireStepDummy);

void BM_RTTireCalc(benchmark::State& state)
{
    RoadPtr road{RoadNew()};
    Env.Road = road.get();
    Model_Init();
    Tire_RegisterAll();
    const tModelClassDescr* d = Model_Lookup(ModelClass_Tire, "RTTire");
    const std::string src = KS_SOURCE_DIR "/tire/tests/data/rttire_le.bin";
    tInfo* inf = InfoCreate();
    const char* keys[][2] = {{"FileIdent", "Kestrion-Tire-RTTire 3"}, {"muRoad", "1.0"},
                             {"BinFName", src.c_str()},            {"InclinAngle2Alpha", "0.1"},
                             {"InclinAngle2OffsetFy", "10"},       {"TurnSlip.MzMax", "50"},
                             {"TurnSlip.cMz", "2000"},             {"TurnSlip.Alpha2Mz", "2"},
                             {"RollResist.Kind", "TrqLoad"},       {"RollResist.Factor", "0.01"}};
    for (const auto& k : keys)
        InfoSetString(inf, k[0], k[1]);
    void* inst = Model_SlotFunc<void*(tInfo*, const char*, int, int, int)>(d, MODEL_SLOT_NEW)(
        inf, "", 0, 1, 0);
    InfoDestroy(inf);
    if (!inst) {
        state.SkipWithError("RTTire New failed");
        Env.Road = nullptr;
        return;
    }
    const tModelCalcFunc calc = Model_CalcFunc(d);
    tTireIF IF{};
    IF.TireCalcMode = TireCalcSim;
    IF.Nev_0[2] = 1;
    IF.Frc_W[2] = 4000;
    IF.InclinAngle = 0.01;
    IF.muRoad = 0.9;
    IF.rLoaded = 0.29;
    IF.Rim_turnv = 0.05;
    double u = 0, du = 0.001;
    for (auto _ : state) {
        u += du;
        if (u > 1 || u < -1)
            du = -du;
        IF.P_v0_W[0] = 20;
        IF.P_v0_W[1] = 2 * u;
        IF.Rim_rotv = (20 + 3 * u) / 0.3;
        IF.Frc_W[2] = 4000 + 500 * u;
        calc(inst, &IF, 0.001);
        benchmark::DoNotOptimize(IF.Trq_W[2]);
    }
    Model_DeleteFunc(d)(inst);
    Env.Road = nullptr;
}
BENCHMARK(BM_RTTireCalc);

} // namespace
