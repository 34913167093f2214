/* Object registry: the entry check that heads most road operations, and automatic adds. */
#include "road/core/roadInt.h"

#include <benchmark/benchmark.h>

static void BM_RoadObjCheck(benchmark::State& state)
{
    static int record;
    tRoad* road = RoadNew();
    for (int i = 0; i < 1000; ++i)
        roadObjAdd(road, -1, OT_Node1D, &record, -1);
    int id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(roadObjCheck(road, "bench", id, OT_Node1D));
        id += 7;
        if (id >= 1000)
            id -= 1000;
    }
    RoadDelete(road);
}
BENCHMARK(BM_RoadObjCheck);

/* 10^6 objects of a type without change list, no parent, automatic ids (one road per run). */
static void BM_RoadObjAddMillion(benchmark::State& state)
{
    static int record;
    for (auto _ : state) {
        tRoad* road = RoadNew();
        for (int i = 0; i < 1000000; ++i)
            roadObjAdd(road, -1, OT_Node1D, &record, -1);
        benchmark::DoNotOptimize(road->nObjs);
        state.PauseTiming();
        RoadDelete(road);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RoadObjAddMillion)->Unit(benchmark::kMillisecond)->Iterations(3);
