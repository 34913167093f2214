// The per-cycle road-marker handling of the manoeuvres on a closed 1000 m route with five
// markers (a command, a trigger, two stop markers and a speed marker), the vehicle driving
// 1 cm per cycle (10 m/s at 1 ms) through lap after lap: positions, lap count, followers, stop
// point and speed limit.
// Run: build/release/bench/bench_drivman_marker --benchmark_min_time=1 --benchmark_repetitions=5
#include "core/SimCore.h"
#include "maneuver/DrivMan.h"
#include "records/EnvRecord.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadRoute.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

namespace {

/* The road and the route with the markers; route -1 when it could not be made. */
struct MarkerRoad {
    tRoad* road = RoadNew();
    int route = -1;

    MarkerRoad()
    {
        if (road == nullptr)
            return;
        RoadSetDrivingSide(road, -1);
        RoadSetRSTSpeed(road, 7, 25);
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, 1000)};
        const roadeval::BuiltLink link = roadeval::addLink(road, spec);
        if (link.ObjId < 0 || RoadBuilderUpdate(road, MAX_PHASES) != 0)
            return;
        tRoadMarkerParam p = {};
        p.DrivManCmd = {150, 0, 1, const_cast<char*>("FST marker"), nullptr};
        RoadAddMarkerAuto(road, link.ObjId, OT_MarkerDrivManCmd, &p);
        p = {};
        p.DrivManTrigger = {300, 0, 1, 0, 0, nullptr};
        RoadAddMarkerAuto(road, link.ObjId, OT_MarkerDrivManTrigger, &p);
        for (double s : {450.0, 800.0}) {
            p = {};
            p.DrvStop = {s, 0, 0, 0, 1, 0, -1, 2.0, nullptr};
            RoadAddMarkerAuto(road, link.ObjId, OT_MarkerDrvStop, &p);
        }
        p = {};
        p.DrvSpeed = {600, 600, 0, 0, 0, 0, 1, 50, const_cast<char*>("kmh"), nullptr};
        RoadAddMarkerAuto(road, link.ObjId, OT_MarkerDrvSpeed, &p);

        tRoadRouteLinkInfo info = {};
        info.Along = 1;
        info.LinkObjId = link.ObjId;
        tRoadRouteLinkInfo* list[] = {&info, nullptr};
        const int id = RoadAddRouteFromLinkList(road, 0, list);
        if (id < 0 || RoadBuilderUpdate(road, MAX_PHASES) != 0)
            return;
        tRoadRoute* rr = roadRouteOf(road, id);
        if (rr == nullptr)
            return;
        /* the whole route is the loop */
        rr->LoopElem = 0;
        rr->LoopS = 0;
        rr->LoopLength = 1000;
        route = id;
    }
    ~MarkerRoad() { RoadDelete(road); }
};

void BM_DrivMan_RoadMarkers(benchmark::State& state)
{
    MarkerRoad mr;
    const tEnv envSaved = Env;
    Env.Road = mr.road;
    Env.Route.ObjId = mr.route;
    auto& lap = drivMan.Lap;
    lap = {};
    lap.DriveLaps = 1;
    lap.RouteLen = lap.LapLen = 1000;
    Vehicle.OverhangFront = Vehicle.OverhangRear = 0.8;
    Vehicle.WheelBaseCfg = 2.7;
    Vehicle.sRoad = Vehicle.Distance = 0;
    Vehicle.PoI_v_1[0] = Vehicle.v = 10;
    DrivMan.Init.StartS = 0;
    drivMan.Pos.sFront = 0.8;
    SimCore.Time = 0;
    if (mr.route < 0 || DrivMan_MarkerNew() != 0) {
        state.SkipWithError("the route with markers could not be set up");
    } else {
        int laps = lap.No;
        for (auto _ : state) {
            SimCore.Time += 0.001;
            Vehicle.Distance += 0.01;
            Vehicle.sRoad += 0.01;
            if (Vehicle.sRoad >= 1000)
                Vehicle.sRoad -= 1000;
            DrivMan_RouteLaps();
            DrivMan_RoadMarkers();
            benchmark::DoNotOptimize(DrivMan.StopDist);
        }
        state.counters["laps"] = lap.No - laps;
    }
    DrivMan_MarkerDelete();
    Env = envSaved;
}
BENCHMARK(BM_DrivMan_RoadMarkers)->Unit(benchmark::kNanosecond);

} // namespace
