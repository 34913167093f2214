// Builder update of scene objects on the junction grid (3 x 4 junctions 1 km apart, 17 straight
// links of 1 km with one lane a side, lane and connection paths): 1003 objects, per link 20
// poles with a sign each, 10 barriers and 9 markings. The benchmark marks every scene object for
// update and runs the builder update that places and checks them.
// Run: build/rel/bench/bench_road_scene --benchmark_min_time=1
#include "road/core/roadInt.h"
#include "road/core/roadSensObj.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadPath.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int Rows = 3, Cols = 4;
constexpr double Spacing = 1000;   /* m */

tRoad* junctionGridWithPaths()
{
    tRoad* road = RoadNew();
    RoadSetDrivingSide(road, -1);
    int junc[Rows][Cols];
    int arm[Rows][Cols][4];   /* towards east, north, west, south; -1 none */
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c) {
            tRoadJunctionParam jp = {};
            jp.x = c * Spacing;
            jp.y = r * Spacing;
            jp.Friction = 1;
            jp.SpeedType = 7;
            junc[r][c] = RoadAddJunction(road, &jp);
            const bool has[4] = {c + 1 < Cols, r + 1 < Rows, c > 0, r > 0};
            for (int k = 0; k < 4; ++k) {
                arm[r][c][k] = -1;
                if (!has[k])
                    continue;
                tRoadJunctionArmParam ap = {};
                ap.DistKind = AD_Length;
                ap.Dist = 10;
                ap.Angle = 90.0 * k;
                ap.LinkId = -1;
                arm[r][c][k] = RoadAddJunctionArm(road, junc[r][c], &ap);
            }
        }
    }
    auto link = [&](int r0, int c0, int r1, int c1, int dir) {
        tRoadLinkParam p = {};
        p.Node0[0] = c0 * Spacing;
        p.Node0[1] = r0 * Spacing;
        p.Node1[0] = c1 * Spacing;
        p.Node1[1] = r1 * Spacing;
        p.Heading0 = p.Heading1 = 90.0 * dir;
        p.Junc0 = p.Junc1 = p.Arm0 = p.Arm1 = -1;
        p.Friction = 1;
        p.SpeedType = 7;
        const int id = RoadAddLink(road, &p);
        tRoadSegmentParam s = {};
        s.Kind = ST_Straight;
        s.P[0] = Spacing;
        RoadAddSegment(road, static_cast<tRoadLink*>(roadObjEntry(road, id)->Record)->RefLine.ObjId,
                       &s, -1, -1, -1);
        const tRoadLaneSectionParam lsp = {0};
        RoadAddLaneSection(road, id, &lsp);   /* one default lane a side */
        RoadConnectLinkToJunctionArm(road, arm[r0][c0][dir], id, 0, 0);
        RoadConnectLinkToJunctionArm(road, arm[r1][c1][(dir + 2) % 4], id, 1, 0);
    };
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c) {
            if (c + 1 < Cols)
                link(r, c, r, c + 1, 0);
            if (r + 1 < Rows)
                link(r, c, r + 1, c, 1);
        }
    }
    RoadAddLanePaths(road);
    RoadBuilderUpdate(road, MAX_PHASES);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c)
            RoadJunctionAutoConPaths(road, junc[r][c]);
    RoadBuilderFinish(road);
    return road;
}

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
    tRoad* road = junctionGridWithPaths();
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

BENCHMARK_MAIN();
