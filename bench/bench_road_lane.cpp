// Benchmarks of the lanes: the lateral position of a lane code at a moving s, and the
// lane-section update of a 1 km section with four lanes a side and 50 width nodes.
// Run: build/release/bench/bench_road_lane --benchmark_min_time=1
#include "road/geometry/roadLane.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Assembles one link with a single lane section by hand and times two calls on it. The constructor
// registers link, section and lanes as parent and child objects, fills the width nodes and runs
// the section update once, so both benchmarks start from an updated section. The link is a member
// of the struct while the section, lane arrays and lanes come from calloc, so the destructor
// releases these itself before it deletes the road.
struct Road {
    tRoad* R = RoadNew();
    tRoadLink Link{};
    tRoadLaneSection* Ls = nullptr;

    Road()
    {
        Link.RefLine.Length = 1000.0;
        R->Links.Slots[0] = &Link;
        Link.ObjId = roadObjAdd(R, -1, OT_Link, &Link, -1);
        // Zeroed memory matters here, as just a few members are set before the update reads the
        // section.
        Ls = static_cast<tRoadLaneSection*>(calloc(1, sizeof(tRoadLaneSection)));
        Ls->Length = 1000.0;
        Ls->ObjId = roadObjAdd(R, Link.ObjId, OT_LaneSection, Ls, -1);
        Ls->BorderRecs = tRoadNodeList{0, 0, NK_Buffers, -1, nullptr};
        Link.FirstLaneSection = Link.LastLaneSection = Ls;
        Link.nLaneSections = 1;
        int nodes = 0;
        for (int side = 0; side < 2; side++) {
            Ls->nLanes[side] = 4;
            Ls->Lanes[side] = static_cast<tRoadLane**>(calloc(4, sizeof(void*)));
            for (int i = 0; i < 4; i++) {
                auto* lane = static_cast<tRoadLane*>(calloc(1, sizeof(tRoadLane)));
                lane->Width[0] = lane->Width[1] = 3.5;
                lane->Idx = i;
                lane->Side = side;
                lane->LaneSectionId = Ls->ObjId;
                lane->ObjId = roadObjAdd(R, Ls->ObjId, OT_Lane, lane, -1);
                lane->WidthNodes = tRoadNodeList{0, 0, NK_Node1D, lane->ObjId, nullptr};
                Ls->Lanes[side][i] = lane;
                // 50 width nodes over the section, spread over the lanes.
                for (int k = 0; k < 7 && nodes < 50; k++, nodes++) {
                    // The count of 50 runs across lanes: the first seven lanes take 7 nodes each,
                    // 49 in total, and the last lane of side 1 gets a single one.
                    tRoadNode1D n{};
                    n.Head.Id = -1;
                    // The shifts per lane and side keep all offsets distinct: at k = 0 side 0 has
                    // 60, 67, 74, 81 and side 1 has 63, 70, 77, 84. The largest is 801, inside the
                    // section's 1000.
                    n.sOffset = 60.0 + 120.0 * k + 7.0 * i + 3.0 * side;
                    n.Value = 3.0 + 0.1 * k;
                    n.Slope = ROAD_NODE_UNSET;
                    n.Interp = NI_Cubic;
                    n.RefObj = -1;
                    roadNodeListInsert(R, &lane->WidthNodes, n.sOffset, &n, -1);
                }
            }
        }
        roadLaneSectionUpdate(R, Ls);
    }
    ~Road()
    {
        // Node lists are cleared while the records holding them still exist; then lanes, arrays
        // and section are freed from the inside out.
        roadNodeListClear(R, &Ls->BorderRecs);
        for (int side = 0; side < 2; side++) {
            for (int i = 0; i < Ls->nLanes[side]; i++) {
                roadNodeListClear(R, &Ls->Lanes[side][i]->WidthNodes);
                free(Ls->Lanes[side][i]);
            }
            free(Ls->Lanes[side]);
        }
        free(Ls);
        // The link's storage belongs to this struct, so it is taken out of the slot before the
        // road is deleted.
        R->Links.Slots[0] = nullptr;
        RoadDelete(R);
    }
};

void BM_LaneBordersMovingS(benchmark::State& state)
{
    Road road;
    double s = 0.0, w, t, slope;
    for (auto _ : state) {
        s += 0.37;
        // Subtracting the length keeps the remainder: the first pass ends at 2703 * 0.37 = 1000.11
        // and the next starts near 0.11, so passes sample different positions.
        if (s > 1000.0)
            s -= 1000.0;
        benchmark::DoNotOptimize(roadLinkGetLaneBordersT(&road.Link, s, -3, &w, &t, &slope));
        benchmark::DoNotOptimize(t);
    }
}

void BM_LaneSectionUpdate1km(benchmark::State& state)
{
    Road road;
    for (auto _ : state) {
        if (roadLaneSectionUpdate(road.R, road.Ls) != 0)
            state.SkipWithError("update failed");
        benchmark::DoNotOptimize(road.Ls->BorderRecs.Count);
    }
    state.counters["records"] = road.Ls->BorderRecs.Count;
}

} // namespace

BENCHMARK(BM_LaneBordersMovingS);
BENCHMARK(BM_LaneSectionUpdate1km)->Unit(benchmark::kMicrosecond);
