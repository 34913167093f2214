// Benchmark of splitting a link: a straight link of 1 km with a lane section of two lanes, an
// elevation profile and a lateral offset, carrying 100 objects spread along it (40 stop markers,
// 30 friction patches of 20 m, 30 beams), is split in the middle. Each iteration builds a fresh
// road outside the timing and measures RoadSplitLink alone: the content transfer, the cut of the
// old link and the builder update of both links. Target: at most 5 ms.
// Run: build/release/bench/bench_road_split --benchmark_min_time=1
#include "road/geometry/roadLink.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double Len = 1000;

/* The road to split and its link. */
tRoad* makeRoad(int* linkOut)
{
    tRoad* road = RoadNew();
    tRoadLinkParam lp = {};
    lp.Node1[0] = Len;
    lp.Junc0 = lp.Junc1 = -2;
    lp.Arm0 = lp.Arm1 = -1;
    lp.Friction = 1;
    const int link = RoadAddLink(road, &lp);
    const int line = static_cast<tRoadLink*>(roadObjEntry(road, link)->Record)->RefLine.ObjId;
    tRoadSegmentParam sp = {};
    sp.Kind = ST_Straight;
    sp.P[0] = Len;
    RoadAddSegment(road, line, &sp, -1, -1, -1);

    tRoadLaneSectionParam lsp = {0};
    const int ls = RoadAddLaneSection(road, link, &lsp);
    RoadDeleteLaneSectionLanes(road, ls);
    tRoadLaneParam lane = {};
    lane.Width[0] = lane.Width[1] = 3.5;
    RoadAddLane(road, ls, 0, &lane, -1);
    RoadAddLane(road, ls, 1, &lane, -1);
    tRoadNodeParam elev[] = {{0, 0, -999, -999, -999, 0, 0},
                             {400, 4, -999, -999, -999, 0, 0},
                             {Len, 1, -999, -999, -999, 0, 0}};
    tRoadZProfileParam zp = {3, elev, 1, 0};
    RoadAddZProfile(road, link, OT_ElevProfile, &zp);
    tRoadNodeParam off[] = {{0, 0, 0, -999, -999, 0, 0}, {Len, 0.5, 0, -999, -999, 0, 0}};
    tRoadLateralOffsetParam lo = {2, off};
    RoadAddLateralOffset(road, link, &lo);

    for (int i = 0; i < 40; ++i) {
        tRoadMarkerParam m = {};
        m.DrvStop.s = 10 + 24.5 * i;
        m.DrvStop.tRef = 100;
        m.DrvStop.dirValid = 1;
        m.DrvStop.ctrlId = -1;
        RoadAddMarkerAuto(road, line, OT_MarkerDrvStop, &m);
    }
    for (int i = 0; i < 30; ++i) {
        tRoadBumpParam b = {};
        b.Friction.sStart = 5 + 32.0 * i;
        b.Friction.sEnd = b.Friction.sStart + 20;
        b.Friction.width = 2;
        b.Friction.friction = 0.6;
        RoadAddBump(road, line, OT_BumpFriction, &b);
        tRoadBumpParam beam = {};
        beam.Beam.s = 20 + 32.0 * i;
        beam.Beam.height = 0.05;
        beam.Beam.shape[0] = 3;
        beam.Beam.shape[1] = beam.Beam.shape[2] = beam.Beam.shape[3] = 0.1;
        RoadAddBump(road, line, OT_BumpBeam, &beam);
    }
    RoadBuilderFinish(road);
    *linkOut = link;
    return road;
}

void BM_RoadSplitLink(benchmark::State& state)
{
    int objects = 0, placed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        int link = -1;
        tRoad* road = makeRoad(&link);
        tRoadLink* rec = static_cast<tRoadLink*>(roadObjEntry(road, link)->Record);
        placed = roadLinkGetObjList(road, rec, OLK_Marker)->Count +
                 roadLinkGetObjList(road, rec, OLK_Bump)->Count;
        state.ResumeTiming();
        benchmark::DoNotOptimize(RoadSplitLink(road, link, Len / 2));
        state.PauseTiming();
        objects = RoadGetLinkCount(road);
        RoadDelete(road);
        state.ResumeTiming();
    }
    state.counters["links_after"] = objects;
    state.counters["objects"] = placed;
}
BENCHMARK(BM_RoadSplitLink)->Unit(benchmark::kMillisecond);

} // namespace
