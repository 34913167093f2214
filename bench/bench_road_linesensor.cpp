// The road side of the line sensor on the junction grid (3 x 4 junctions, 17 links of 1 km, three
// markings along every link), range 50 m, point spacing 2 m, 100 lines, a 5-point polygon.
// - LineSensorEvalNoSearch: the sensor stands still on a link: clipping and copying only
//   (target 20 us, no allocation).
// - LineSensorEvalSearch: the sensor jumps 1.5 m back and forth beside a junction, so every
//   evaluation locates, refreshes and collects anew (target 500 us, no allocation).
// Run: build/release/bench/bench_road_linesensor --benchmark_min_time=1
#include "bench/allocCounter.h"
#include "bench/roadJunctionGrid.h"
#include "road/eval/roadLineSensor.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct GridWithLines {
    benchgrid::Grid g = benchgrid::junctionGrid(true);
    tRoadLineSensor* ls = nullptr;

    GridWithLines()
    {
        auto add = [&](int linkId) {
            const auto* link = static_cast<tRoadLink*>(roadObjEntry(g.road, linkId)->Record);
            for (const double t : {-3.5, 0.0, 3.5}) {
                tRoadMarkingParam p = {};
                p.sEnd = benchgrid::Spacing;
                p.t = t;
                p.width = 0.12;
                p.lineType = t == 0 ? 2 : 1;
                p.patternLength1 = 3;
                p.patternLength2 = 6;
                RoadAddSensorObject(g.road, link->RefLine.ObjId, OT_RoadMarking, &p, -1);
            }
        };
        for (int r = 0; r < benchgrid::Rows; ++r)
            for (int c = 0; c < benchgrid::Cols; ++c) {
                if (c + 1 < benchgrid::Cols)
                    add(g.east[r][c]);
                if (r + 1 < benchgrid::Rows)
                    add(g.north[r][c]);
            }
        RoadBuilderFinish(g.road);
        ls = RoadNewLineSensor(g.road, -1, 2, 50, 0, 100, 10);
    }
    ~GridWithLines()
    {
        RoadDeleteLineSensor(ls);
        RoadDelete(g.road);
    }
};

/* A field of view ahead (+x) of the sensor, clockwise. */
std::vector<std::array<double, 2>> fov(double x, double y)
{
    return {{x, y}, {x + 40, y + 15}, {x + 50, y}, {x + 40, y - 15}, {x + 5, y - 1}};
}

void run(benchmark::State& state, double x0, double y0, double jump)
{
    GridWithLines w;
    std::vector<tRoadLineSensorDet> det(100);
    tRoadLineSensorOut out = {det.data(), 0};
    const auto polyA = fov(x0, y0), polyB = fov(x0 + jump, y0);
    tRoadLineSensorIn inA = {reinterpret_cast<const double(*)[2]>(polyA.data()), 5, x0, y0, 0};
    tRoadLineSensorIn inB = {reinterpret_cast<const double(*)[2]>(polyB.data()), 5, x0 + jump, y0,
                             0};
    RoadLineSensorEval(w.ls, &inA, &out);
    RoadLineSensorEval(w.ls, &inB, &out);
    const long allocs0 = nAllocs.load();
    bool b = false;
    for (auto _ : state) {
        b = !b;
        benchmark::DoNotOptimize(RoadLineSensorEval(w.ls, b ? &inA : &inB, &out));
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
    state.counters["lines"] = out.nDet;
    state.counters["visited"] = w.ls->nVisited;
}

void BM_LineSensorEvalNoSearch(benchmark::State& state)
{
    run(state, 500, 0, 0);
}
BENCHMARK(BM_LineSensorEvalNoSearch)->Unit(benchmark::kMicrosecond);

void BM_LineSensorEvalSearch(benchmark::State& state)
{
    run(state, 1000 - 8, 1000, 1.5);
}
BENCHMARK(BM_LineSensorEvalSearch)->Unit(benchmark::kMicrosecond);

} // namespace
