// Benchmark of the builder finish of a 10 km network: ten free-ended links of 1 km, 50 m apart
// (straights, 90 degree turns, and straight-turn-straight mixes), no lanes or profiles. Each
// iteration marks every object for update and finishes: the update over all phases, the link
// boxes and the quadtree.
// Run: build/release/bench/bench_road_finish --benchmark_min_time=1
#include "road/core/roadInt.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

tRoad* network()
{
    tRoad* road = RoadNew();
    for (int i = 0; i < 10; i++) {
        tRoadLinkParam p = {};
        p.Node0[1] = 50.0 * i;
        p.Heading0 = p.Heading1 = 0;
        p.Junc0 = p.Arm0 = p.Arm1 = -1;
        p.Junc1 = 5;   // free end: the line decides where it ends
        p.Friction = 1;
        p.SpeedType = 7;
        const int link = RoadAddLink(road, &p);
        const int refLine = static_cast<tRoadLink*>(roadObjEntry(road, link)->Record)->RefLine.ObjId;
        auto seg = [&](int kind, double p0, double p1) {
            tRoadSegmentParam s = {};
            s.Kind = kind;
            s.P[0] = p0;
            s.P[1] = p1;
            RoadAddSegment(road, refLine, &s, -1, -1, -1);
        };
        switch (i % 3) {
        case 0: seg(ST_Straight, 1000, 0); break;
        case 1: seg(ST_TurnLeft, 2000 / M_PI, 90); break;   // 1000 m of arc
        default:
            seg(ST_Straight, 300, 0);
            seg(ST_TurnRight, 400 / (M_PI / 2), 90);        // 400 m
            seg(ST_Straight, 300, 0);
        }
    }
    return road;
}

void BM_RoadBuilderFinish(benchmark::State& state)
{
    tRoad* road = network();
    for (auto _ : state) {
        roadMarkAllForUpdate(road);
        benchmark::DoNotOptimize(RoadBuilderFinish(road));
    }
    state.counters["boxes"] = RoadGetLookupBoxCount(road);
    state.counters["length_m"] = RoadGetTotalLength(road);
    RoadDelete(road);
}
BENCHMARK(BM_RoadBuilderFinish)->Unit(benchmark::kMillisecond);

} // namespace
