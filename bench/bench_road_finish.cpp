// Benchmark of the builder finish of a 10 km network: ten free-ended links of 1 km, 50 m apart
// (straights, 90 degree turns, and straight-turn-straight mixes), bare or with one lane a side
// in two lane sections and a hilly elevation profile. Each iteration marks every object for
// update and finishes: the update over all phases, the link boxes and the quadtree.
// Since the link boxes walk each link with its pieces and border record kept (tRoadLinkWalk)
// and the tree fills both axes' histograms in one pass: 0.385 ms bare and 0.548 ms with lanes,
// against 0.468 and 0.750 ms of 3237e103 (this file built against either, one run, two
// repetitions alike), the same 200 and 360 boxes. Since a kept border record or line piece holds
// on a span of s that two comparisons test, both margin cubics come from one record look-up and
// the tree's child lists share one list: 0.306-0.314 ms bare and 0.397-0.400 ms with lanes,
// against 0.365-0.370 and 0.452-0.459 ms of 8387022c (two runs each, the same boxes). Since a
// box of a link or of a reference line is walked in one call with its points inline: 0.233-0.238
// ms bare and 0.310-0.324 ms with lanes, against 0.294-0.297 and 0.379-0.399 ms of 2ac89c75 (two
// interleaved runs each on a loaded machine; the finishes' instructions 8.60 M against 10.39 M in
// callgrind), the same boxes. Since a box walk takes the points of a kept span in runs of
// two-lane steps and the tree bins and sides a box's two axes in one register: 0.073-0.074 ms
// bare and 0.150 ms with lanes, against 0.090 and 0.146-0.151 ms of 02991ea4 (two interleaved
// runs each on a loaded machine; the hilly links close their boxes every few steps, in runs too
// short to gain), the same boxes. Since the walks search the line's piece from the one found
// last, a run's steps wait for one addition each and the tree's boxes live on regions of their
// own: 0.064-0.065 ms bare and 0.136 ms with lanes, against 0.068-0.070 and 0.139-0.144 ms of
// 833bb3cf (two interleaved runs each on a loaded machine), the same boxes.
// Run: build/release/bench/bench_road_finish --benchmark_min_time=1
#include "road/core/roadInt.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadZProfile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

tRoad* network(bool lanes)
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
    if (!lanes)
        return road;
    RoadBuilderFinish(road);   // the lines' lengths, which the profile's nodes are placed on
    for (int i = 0; i < road->Links.nSlots; i++) {
        const tRoadLink* rec = road->Links.Slots[i];
        if (rec == nullptr)
            continue;
        for (double s0 : {0.0, 400.0}) {
            const tRoadLaneSectionParam ls = {s0};
            RoadAddLaneSection(road, rec->ObjId, &ls);
        }
        // 8 m up and down every 100 m: the boxes close on height every few steps
        std::vector<tRoadNodeParam> elev;
        for (int k = 0; k <= 10; k++)
            elev.push_back({100.0 * k, 8.0 * (k % 2), ROAD_NODE_UNSET, ROAD_NODE_UNSET,
                            ROAD_NODE_UNSET, 0, 0});
        tRoadZProfileParam zp = {int32_t(elev.size()), elev.data(), 1, 0};
        RoadSetZProfile(road, rec->ZProfile[0]->ObjId, &zp);
    }
    return road;
}

void BM_RoadBuilderFinish(benchmark::State& state)
{
    tRoad* road = network(state.range(0) != 0);
    for (auto _ : state) {
        roadMarkAllForUpdate(road);
        benchmark::DoNotOptimize(RoadBuilderFinish(road));
    }
    state.counters["boxes"] = RoadGetLookupBoxCount(road);
    state.counters["length_m"] = RoadGetTotalLength(road);
    RoadDelete(road);
}
BENCHMARK(BM_RoadBuilderFinish)->ArgName("lanes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
