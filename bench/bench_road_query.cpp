// Benchmark of the object queries: RoadGetChildObjIds of a 1 km link with 200 children (its
// reference line and 199 lane sections of 5 m, each with a lane a side), array freed each time.
// Run: build/release/bench/bench_road_query --benchmark_min_time=1
#include "road/Road.h"
#include "road/core/roadInt.h"
#include "road/geometry/roadLink.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_ChildObjIdsOfALinkWith200Children(benchmark::State& state)
{
    tRoad* road = RoadNew();
    tRoadLinkParam p = {};
    p.Node1[0] = 1000;
    p.Junc0 = p.Junc1 = p.Arm0 = p.Arm1 = -1;
    p.Friction = 1;
    p.SpeedType = 7;
    const int link = RoadAddLink(road, &p);
    const int refLine = static_cast<tRoadLink*>(roadObjEntry(road, link)->Record)->RefLine.ObjId;
    tRoadSegmentParam seg = {};
    seg.Kind = ST_Straight;
    seg.P[0] = 1000;
    RoadAddSegment(road, refLine, &seg, -1, -1, -1);
    for (int i = 1; i < 199; i++) {
        tRoadLaneSectionParam ls = {5.0 * i};
        RoadAddLaneSection(road, link, &ls);
    }
    RoadBuilderFinish(road);
    int* ids = nullptr;
    if (RoadGetChildObjIds(road, link, &ids) != 200)
        state.SkipWithError("expected 200 children");
    std::free(ids);
    for (auto _ : state) {
        const int n = RoadGetChildObjIds(road, link, &ids);
        benchmark::DoNotOptimize(n);
        std::free(ids);
    }
    RoadDelete(road);
}
BENCHMARK(BM_ChildObjIdsOfALinkWith200Children);

} // namespace
