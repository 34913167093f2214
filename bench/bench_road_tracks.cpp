// Track lists and the sensors' area queries.
// - SensObjListInArea: 10,000 post boxes (two guard rails of 1 km, posts every 0.2 m), a
//   rectangle holding 100 of them (target 20 us).
// - TrfSignListInArea: 1000 signs 1 m apart, a rectangle holding 60 (the 40 nearest kept),
//   allocations counted per query (target 20 us, none).
// - TrackListCreate: a marking of 1 km rebuilt on a straight link and on a 500 m radius arc
//   (targets 200 us and 1 ms).
// Run: build/release/bench/bench_road_tracks --benchmark_min_time=1
#include "bench/allocCounter.h"
#include "road/core/roadInt.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/roadTrack.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// A road with a single link of 1 km, straight or curved. The builder is not run here: a benchmark
// first adds its objects to link.RefLineId, then calls RoadBuilderFinish, and only then makes a
// list or tracks.
struct Road1km {
    roadtest::RoadPtr road{RoadNew()};
    roadeval::BuiltLink link;

    explicit Road1km(bool curved = false)
    {
        roadeval::LinkSpec spec;
        // The arc's angle is its length over its radius, turned into degrees: 1000 / 500 = 2 rad,
        // about 114.6 degrees. Both variants are thus 1000 m long and their times can be compared.
        spec.segs = {curved ? roadeval::segment(ST_TurnLeft, 500, 1000.0 / 500 * 180 / M_PI)
                            : roadeval::segment(ST_Straight, 1000)};
        spec.margin = 2;
        link = roadeval::addLink(road.get(), spec);
    }
};

void BM_SensObjListInArea(benchmark::State& state)
{
    Road1km r;
    for (double t : {-5.0, 5.0}) {
        tRoadTrfBarrierParam p = {};
        p.sStart = 0;
        p.sEnd = 1000;
        p.t = t;
        p.kind = 2;
        p.postKind = 1;
        p.spacing = 0.2;
        RoadAddSensorObject(r.road.get(), r.link.RefLineId, OT_TrfBarrier, &p, -1);
    }
    RoadBuilderFinish(r.road.get());
    tRoadSensObjList* list = RoadSensObjListNew(r.road.get(), ROAD_SOL_POSTS);
    tRoadSensArea a = {};
    a.nPoints = 4;
    // Covers 20 m along the rail at t = -5 and leaves out the one at t = 5: 20 / 0.2 = 100 posts.
    // The 0.05 keeps the short edges between two posts, so that rounding does not decide whether
    // one counts.
    const double pts[4][2] = {{500.05, -6}, {520.05, -6}, {520.05, -4}, {500.05, -4}};
    std::memcpy(a.Points, pts, sizeof pts);
    // Equal to the length of boxes, which res points to; change both together.
    a.nMax = 1000;
    const tRoadSensBox* boxes[1000];
    tRoadSensObjResult res = {boxes, 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(RoadSensObjListInArea(list, &a, &res));
    state.counters["boxes"] = RoadSensObjListCount(list);
    state.counters["found"] = res.n;
    RoadSensObjListDelete(list);
}
BENCHMARK(BM_SensObjListInArea)->Unit(benchmark::kMicrosecond);

void BM_TrfSignListInArea(benchmark::State& state)
{
    Road1km r;
    tRoad* road = r.road.get();
    for (int i = 0; i < 1000; ++i) {
        tRoadMountParam mp = {};
        // Signs stand at 0.5, 1.5 and so on up to 999.5 m, so the rectangle from 500 to 560 m
        // holds those from 500.5 to 559.5, which are 60. Each sign is attached by the id of its
        // own mount, so the mount is added first.
        mp.s = 0.5 + i;
        mp.t = -4;
        mp.height = 3;
        mp.kind = 1;
        const int mount = RoadAddSensorObject(road, r.link.RefLineId, OT_Mount, &mp, -1);
        tRoadTrfSignParam sp = {};
        sp.type = const_cast<char*>("Speed");
        sp.value = const_cast<char*>("50");
        sp.width = sp.height = 0.6;
        sp.slotHeight = 2;
        RoadAddSensorObject(road, mount, OT_TrfSign, &sp, -1);
    }
    RoadBuilderFinish(road);
    tRoadTrfSignList* list = RoadTrfSignListNew(road, -1, 0, nullptr);
    tRoadSensArea a = {};
    a.nPoints = 4;
    const double pts[4][2] = {{500, -10}, {560, -10}, {560, 10}, {500, 10}};
    std::memcpy(a.Points, pts, sizeof pts);
    a.SensPos[0] = 495;
    a.SensPos[1] = -2;
    static tRoadTrfSignResult res;
    long allocs = 0;
    for (auto _ : state) {
        // Read right around the call, so that allocations elsewhere in the loop stay out. The
        // reported value is the sum over all passes: one allocating query makes it nonzero.
        const long before = nAllocs.load();
        benchmark::DoNotOptimize(RoadTrfSignListInArea(list, &a, &res));
        allocs += nAllocs.load() - before;
    }
    state.counters["found"] = res.n;
    state.counters["allocs"] = static_cast<double>(allocs);
    RoadTrfSignListDelete(list);
}
BENCHMARK(BM_TrfSignListInArea)->Unit(benchmark::kMicrosecond);

void BM_TrackListCreate1km(benchmark::State& state)
{
    // Argument 0 gives the straight link, 1 the arc.
    Road1km r(state.range(0) != 0);
    tRoadMarkingParam p = {};
    p.sStart = 0;
    p.sEnd = 1000;
    p.t = 1.75;
    p.width = 0.12;
    p.lineType = 1;
    const int id = RoadAddSensorObject(r.road.get(), r.link.RefLineId, OT_RoadMarking, &p, -1);
    RoadBuilderFinish(r.road.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(roadTrackListCreate(r.road.get(), id, 0.5));
}
BENCHMARK(BM_TrackListCreate1km)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
