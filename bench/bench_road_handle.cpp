/* Road handle: creating and deleting an empty road (every test run makes one). */
#include "road/Road.h"

#include <benchmark/benchmark.h>

static void BM_RoadNewDelete(benchmark::State& state)
{
    for (auto _ : state) {
        tRoad* road = RoadNew();
        benchmark::DoNotOptimize(road);
        RoadDelete(road);
    }
}
BENCHMARK(BM_RoadNewDelete);
