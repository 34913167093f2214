// Builder update of scene objects on the junction grid (3 x 4 junctions 1 km apart, 17 straight
// links of 1 km with one lane a side, lane and connection paths): 1003 objects, per link 20
// poles with a sign each, 10 barriers and 9 markings. The benchmark marks every scene object for
// update and runs the builder update that places and checks them.
// Run: build/release/bench/bench_road_scene --benchmark_min_time=1
#include "bench/roadJunctionGrid.h"
#include "road/core/roadSensObj.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

/* Scene objects along every link; their ids. */
std::vector<int> addSceneObjects(tRoad* road)
{
    std::vector<int> ids;
    for (int i = 0; i < road->Links.nSlots; ++i) {
        const tRoadLink* link = road->Links.Slots[i];
        if (link == nullptr)
            continue;
        const int line = link->RefLine.ObjId;
        for (int k = 0; k < 20; ++k) {
            tRoadMountParam mp = {};
            mp.s = 40 + 45.0 * k;
            mp.t = -4.5;
            mp.height = 2.5;
            mp.kind = 1;
            const int mount = RoadAddSensorObject(road, line, OT_Mount, &mp, -1);
            tRoadTrfSignParam sp = {};
            sp.type = const_cast<char*>("Speed");
            sp.value = const_cast<char*>("50");
            sp.width = sp.height = 0.6;
            sp.slotHeight = 2;
            ids.push_back(mount);
            ids.push_back(RoadAddSensorObject(road, mount, OT_TrfSign, &sp, -1));
        }
        for (int k = 0; k < 10; ++k) {
            tRoadTrfBarrierParam bp = {};
            bp.sStart = 30 + 90.0 * k;
            bp.sEnd = bp.sStart + 60;
            bp.t = k % 2 == 0 ? -5.0 : 5.0;
            bp.kind = 1;
            ids.push_back(RoadAddSensorObject(road, line, OT_TrfBarrier, &bp, -1));
        }
        for (int k = 0; k < 9; ++k) {
            tRoadMarkingParam mk = {};
            mk.sStart = 20 + 100.0 * k;
            mk.sEnd = mk.sStart + 80;
            mk.t = k % 2 == 0 ? -3.5 : 3.5;
            mk.width = 0.12;
            mk.lineType = 1;
            ids.push_back(RoadAddSensorObject(road, line, OT_RoadMarking, &mk, -1));
        }
    }
    return ids;
}

void BM_RoadBuilderUpdateSceneObjectsJunctionGrid(benchmark::State& state)
{
    tRoad* road = benchgrid::junctionGridWithPaths().road;
    const std::vector<int> ids = addSceneObjects(road);
    RoadBuilderFinish(road);
    int valid = 0;
    for (int id : ids)
        valid += roadObjIsValid(road, id) ? 1 : 0;
    for (auto _ : state) {
        for (int id : ids)
            roadUpdMarkObj(road, id);
        benchmark::DoNotOptimize(RoadBuilderUpdate(road, MAX_PHASES));
    }
    state.counters["objects"] = static_cast<double>(ids.size());
    state.counters["valid"] = valid;
    RoadDelete(road);
}
BENCHMARK(BM_RoadBuilderUpdateSceneObjectsJunctionGrid)->Unit(benchmark::kMillisecond);

} // namespace
