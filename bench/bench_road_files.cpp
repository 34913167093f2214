// Benchmarks of road files on the junction grid with its lane and connection paths and the
// 12-link route: writing the road to a file, and reading that file into a new handle with
// everything reading does up to the finished road (builder runs, route update).
// Run: build/release/bench/bench_road_files --benchmark_min_time=1 --benchmark_repetitions=5
#include "bench/roadJunctionGrid.h"
#include "road/eval/roadRoute.h"
#include "road/files/roadFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using benchgrid::Grid;

/* A file name in a fresh directory of its own, removed with the object. */
struct TempFile {
    std::string dir, path;
    TempFile()
    {
        char tmpl[] = "/tmp/ks-bench-road-XXXXXX";
        if (mkdtemp(tmpl) != nullptr)
            dir = tmpl;
        path = dir + "/Grid";
    }
    ~TempFile()
    {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
};

Grid gridWithRoute(int* route)
{
    const Grid g = benchgrid::junctionGridWithPaths();
    *route = benchgrid::snakeRoute(g);
    return g;
}

void BM_RoadFileWrite(benchmark::State& state)
{
    int route = -1;
    const Grid g = gridWithRoute(&route);
    const TempFile f;
    int failed = 0;
    for (auto _ : state)
        failed += RoadWriteFile(g.road, f.path.c_str(), nullptr) != 0;
    state.counters["failed"] = failed;
    RoadDelete(g.road);
}
BENCHMARK(BM_RoadFileWrite)->Unit(benchmark::kMillisecond);

void BM_RoadFileRead(benchmark::State& state)
{
    int route = -1;
    const Grid g = gridWithRoute(&route);
    const TempFile f;
    const double length = RoadRouteGetLength(g.road, route);
    RoadWriteFile(g.road, f.path.c_str(), nullptr);
    RoadDelete(g.road);
    int failed = 0;
    double readLength = 0;
    int links = 0;
    for (auto _ : state) {
        tRoad* road = RoadNew();
        failed += RoadReadFile(road, f.path.c_str()) != 0;
        state.PauseTiming();
        links = RoadGetLinkCount(road);
        readLength = RoadRouteGetLength(road, route);
        RoadDelete(road);
        state.ResumeTiming();
    }
    state.counters["failed"] = failed;
    state.counters["links"] = links;
    state.counters["route_m"] = readLength;
    state.counters["route_written_m"] = length;
}
BENCHMARK(BM_RoadFileRead)->Unit(benchmark::kMillisecond);

} // namespace
