/*
 * Benchmarks of the car's cycle: Car_Calc of the car built in code (default data set, linear
 * suspension, dummy tires) rolling along a route with
 * the embedded road sensor, and the road sensor alone with warm handles. Both count allocations.
 * Run: build/release/bench/bench_vehicle_carcalc --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "bench/allocCounter.h"
#include "vehicle/tests/carBuild.h"

#include <benchmark/benchmark.h>

namespace {

/* The helper car at 10 m/s on its straight road, settled for a while. */
bool rollingCar(cartest::CarBuild& cb)
{
    if (cb.make() != 0)
        return false;
    car.Fr1.v_0[0] = 10.0;
    for (int i = 0; i < 4; i++)
        Vehicle.Wheel[i]->rotv = 10.0 / cartest::TireRadius;
    cb.run(500);
    return true;
}

void BM_CarCalc(benchmark::State& state)
{
    cartest::CarBuild cb;
    if (!rollingCar(cb)) {
        state.SkipWithError("car set-up failed");
        return;
    }
    const long a0 = nAllocs.load();
    for (auto _ : state) {
        SimCore.CycleNo++;
        benchmark::DoNotOptimize(Car_Calc(cartest::Dt));
        /* keep the car on the road: the straight is 1000 m long */
        if (car.Fr1.t_0[0] > 900.0)
            car.Fr1.t_0[0] = 0.0;
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - a0);
}
BENCHMARK(BM_CarCalc);

void BM_CarEvalFARoadSensor(benchmark::State& state)
{
    cartest::CarBuild cb;
    if (!rollingCar(cb)) {
        state.SkipWithError("car set-up failed");
        return;
    }
    const long a0 = nAllocs.load();
    for (auto _ : state)
        Car_EvalFARoadSensor();
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - a0);
    benchmark::DoNotOptimize(car.Road.sRoad);
}
BENCHMARK(BM_CarEvalFARoadSensor);

} // namespace
