// Benchmarks of the tire class's per-wheel step.
//  - BM_TireStepDummy: one wheel's Tire_RoadContact (mode Sim, warm road handle, stepping 1 cm
//    along the sloped 1 km straight of the road tests' helper, built through the interface),
//    the Dummy kind's Calc and Tire_TransformForces (target 1 us).
// Run: build/rel/bench/bench_tire --benchmark_repetitions=10
#include "core/Model.h"
#include "maneuver/Env.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "tire/Tire.h"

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

} // namespace

BENCHMARK_MAIN();
