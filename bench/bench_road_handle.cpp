/* Road handle: creating and deleting an empty road (every test run makes one), and deleting a
 * road read from a file (the end of every test run). The file is the demo road unless
 * KS_BENCH_ROAD_FILE names another, e.g. make_links_road.py's 10 000 links spaced 1000 ids
 * apart (--benchmark_filter=RoadDeleteRead --benchmark_min_time=0.3).
 * Since the whole road's deletion leaves the store's records of links, their lines, segments,
 * profiles and mounts unvisited, lets the registry free the markers and walks a link's lane
 * sections without mending their chain: 17.0-17.8 ms against 23.7-24.3 ms for the commit before
 * on that road (three interleaved runs, one core); the demo road 7 us as before. */
#include "road/Road.h"
#include "road/files/roadFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

static void BM_RoadNewDelete(benchmark::State& state)
{
    for (auto _ : state) {
        tRoad* road = RoadNew();
        benchmark::DoNotOptimize(road);
        RoadDelete(road);
    }
}
BENCHMARK(BM_RoadNewDelete);

static void BM_RoadDeleteRead(benchmark::State& state)
{
    const char* env = std::getenv("KS_BENCH_ROAD_FILE");
    const std::string file = env != nullptr && *env != '\0'
                                 ? std::string(env)
                                 : std::string(KS_SOURCE_DIR) + "/examples/demo/Data/Road/DemoRoad";
    int failed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tRoad* road = RoadNew();
        failed += RoadReadFile(road, file.c_str()) != 0;
        state.ResumeTiming();
        RoadDelete(road);
    }
    if (failed != 0)
        state.SkipWithError(("the road file " + file + " was not read").c_str());
}
BENCHMARK(BM_RoadDeleteRead)->Unit(benchmark::kMillisecond);
