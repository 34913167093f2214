// The object-by-lane evaluation and the surrounding-object areas per cycle, on a 3 km straight
// built in code (three lanes on the left, six on the right, guard-rail posts every 2 m over
// 2 km): an evaluation of 3 x 3 lanes with 50 candidates, once refreshing the candidates each
// call and once between refreshes; an area update with 100 traffic objects and 1000 road
// objects while the area moves at 30 m/s. A step that allocates fails its benchmark.
#include "core/BodyFrameRecord.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "sensors/Anim.h"
#include "sensors/ObjByLane.h"
#include "sensors/Surrounding.h"
#include "traffic/Traffic.h"
#include "vehicle/BodyFrame.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "allocCounter.h"
#include "benchSensorWorld.h"

namespace {

tBodyFrame oblFr1;

struct World {
    roadtest::RoadPtr road{RoadNew()};
    tInfo* tr = nullptr;
    tInfo* vhcl = nullptr;
    int laneR[6] = {}, laneL[3] = {};
    int pathR[6] = {}, pathL[3] = {};
    bool ok = false;
    tRoad* saved = nullptr;
    int savedRoute = -1;

    World(int nCars)
    {
        SimCore.Time = 0;
        tr = benchSensorTestRun();
        if (Env_New() != 0)   /* the environment's set-up; the road is then swapped */
            return;
        SimCore.VehicleInf = vhcl = InfoCreate();
        InfoSetString(vhcl, "Sensor.ObjByLane.N", "1");   /* the traffic keeps boundary points */
        tRoad* r = road.get();
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, 3000)};
        spec.margin = 2;
        const roadeval::BuiltLink link = roadeval::addLink(r, spec);
        if (link.ObjId < 0)
            return;
        laneL[0] = link.LaneId[0];
        laneR[0] = link.LaneId[1];
        const tRoadLaneParam lp = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
        for (int k = 1; k < 6; ++k) {
            if (k < 3)
                laneL[k] = RoadAddLane(r, link.LaneSectionId, 0, &lp, link.RoadsideId[0]);
            laneR[k] = RoadAddLane(r, link.LaneSectionId, 1, &lp, link.RoadsideId[1]);
        }
        tRoadTrfBarrierParam bp = {};
        bp.sStart = 500;
        bp.sEnd = 2500;
        bp.t = -22;
        bp.kind = 2;
        bp.postKind = 1;
        bp.spacing = 2;
        if (RoadAddSensorObject(r, link.RefLineId, OT_TrfBarrier, &bp, -1) < 0 || RoadBuilderFinish(r) != 0)
            return;
        for (int k = 0; k < 6; ++k) {
            pathR[k] = RoadGetLanePathObjId(r, laneR[k]);
            if (k < 3)
                pathL[k] = RoadGetLanePathObjId(r, laneL[k]);
        }
        saved = Env.Road;
        savedRoute = Env.Route.ObjId;
        Env.Road = r;
        Env.Route.ObjId = -1;
        BodyFrame_Init();
        oblFr1 = tBodyFrame{};
        BodyFrame_Register("Vehicle_Fr1A", &oblFr1);
        oblFr1.t_0[0] = 1000;
        oblFr1.t_0[1] = -8.75;
        Traffic_Init();
        /* the cars on the lanes around s = 1000: L0 and R0 to R5 */
        InfoSetString(tr, "Traffic.N", std::to_string(nCars).c_str());
        for (int i = 0; i < nCars; ++i) {
            const std::string p = "Traffic." + std::to_string(i) + ".";
            const int lane = i % 7;
            const double s = 960 + 180.0 * (i / 7) / ((nCars + 6) / 7) + 3 * lane;
            const bool left = lane == 6;
            InfoSetString(tr, (p + "Name").c_str(), std::string("C").append(std::to_string(i)).c_str());
            InfoSetString(tr, (p + "ObjectClass").c_str(), "Car");
            InfoSetString(tr, (p + "DynPath").c_str(), std::to_string(left ? pathL[0] : pathR[lane]).c_str());
            InfoSetString(tr, (p + "Init.Road").c_str(), (std::to_string(left ? 3000 - s : s) + " 0").c_str());
            InfoSetString(tr, (p + "Init.v").c_str(), "0");
            InfoSetString(tr, (p + "Man.N").c_str(), "1");
            InfoSetString(tr, (p + "Man.0.Limit").c_str(), "t 100");
            InfoSetString(tr, (p + "Man.0.LongDyn").c_str(), "v 0");
        }
        if (Traffic_New(tr, r) != 0 || Traffic.nObjs != nCars)
            return;
        for (int k = 0; k < 2; ++k)
            if (Traffic_Calc(0.001) != 0)
                return;
        ok = true;
    }
    ~World()
    {
        SimCore.State = SCState_Idle;
        Traffic_Cleanup();
        BodyFrame_Cleanup();
        Env.Road = saved;
        Env.Route.ObjId = savedRoute;
        Env_Cleanup();
        InfoDestroy(tr);
        InfoDestroy(vhcl);
        InfoDestroy(SimCore.SimParam);
        SimCore.TestRunInf = SimCore.VehicleInf = SimCore.SimParam = nullptr;
        Anim_SetSendHook(nullptr);
        DDict_Cleanup();
    }
};

void ObjByLaneEval(benchmark::State& state, bool refresh)
{
    World w(50);
    if (!w.ok) {
        state.SkipWithError("road or traffic set-up failed");
        return;
    }
    int32_t err = 0;
    tObjByLaneHandle* h = ObjByLane_HandleNew(&err);
    const int32_t lanes[3] = {3, 1, 3}, nObj[3] = {10, 10, 10};
    const int32_t on[9] = {1, 0, 0, 0, 0, 1, 0, 0, 0}, over[9] = {1, 1, 1, 1, 0, 1, 1, 1, 0};
    if (h == nullptr || ObjByLane_HandleSetLanes(h, lanes) != 0 || ObjByLane_SetnObjMax(h, nObj) != 0
        || ObjByLane_SetUpdRate(h, 500) != 0 || ObjByLane_SetUpdDist(h, 0.3) != 0 || ObjByLane_SetMinLaneWidth(h, 2) != 0
        || ObjByLane_SetLaneWidthFac(h, 1.5) != 0 || ObjByLane_SetLaneTypes(h, on, over) != 0) {
        state.SkipWithError("handle set-up failed");
        return;
    }
    std::vector<tObjByLaneObj> lists(3 * 3 * 2 * 10);
    tObjByLaneOut out{};
    for (int g = 0; g < 3; ++g)
        for (int j = 0; j < 3; ++j) {
            out.Lane[g][j].ObjF = lists.data() + (g * 3 + j) * 20;
            out.Lane[g][j].ObjR = out.Lane[g][j].ObjF + 10;
        }
    int32_t fwd[10], bwd[10];
    std::fill(fwd, fwd + 10, -1);
    std::fill(bwd, bwd + 10, -1);
    fwd[0] = w.pathR[2];
    const double poi[2] = {1000, 0}, rmin[3] = {-50, -50, -50}, rmax[3] = {150, 150, 150};
    ObjByLane_SetPOI(h, poi);
    ObjByLane_SetPathFwd(h, fwd);
    ObjByLane_SetPathBwd(h, bwd);
    ObjByLane_SetRanges(h, rmin, rmax);
    ObjByLane_SetLaneMask(h, lanes);
    if (ObjByLane_Eval(h, &out) != 0) {
        state.SkipWithError("evaluation failed");
        ObjByLane_HandleDelete(h);
        return;
    }
    int nSeen = 0;
    for (int g = 0; g < 3; ++g)
        for (int j = 0; j < out.nLanes[g]; ++j)
            nSeen += out.Lane[g][j].nObjF + out.Lane[g][j].nObjR;
    if (out.nLanes[0] != 3 || out.nLanes[2] != 3 || nSeen < 40) {
        state.SkipWithError("not 3 x 3 lanes with the cars in them");
        ObjByLane_HandleDelete(h);
        return;
    }
    const long a0 = nAllocs;
    int rc = 0;
    for (auto _ : state) {
        if (refresh)
            SimCore.Time += 0.002;   /* every call refreshes the candidates */
        rc |= ObjByLane_Eval(h, &out);
        benchmark::DoNotOptimize(out);
    }
    if (nAllocs != a0)
        state.SkipWithError("the evaluation allocated");
    if (rc != 0)
        state.SkipWithError("an evaluation failed");
    state.counters["objects"] = nSeen;
    ObjByLane_HandleDelete(h);
}
BENCHMARK_CAPTURE(ObjByLaneEval, RefreshEachCall, true);
BENCHMARK_CAPTURE(ObjByLaneEval, BetweenRefreshes, false);

void SurroundingUpdate(benchmark::State& state)
{
    World w(100);
    if (!w.ok) {
        state.SkipWithError("road or traffic set-up failed");
        return;
    }
    Surrounding_Init();
    int idx = -1;
    tSurrounding* s = Surrounding_Get(0, 150, &idx);
    if (s == nullptr || s->nTrafficObj != 100 || s->nRoadObj < 100) {
        state.SkipWithError("area set-up failed");
        Surrounding_Delete();
        return;
    }
    SimCore.State = SCState_Simulate;
    const long a0 = nAllocs;
    for (auto _ : state) {
        oblFr1.t_0[0] += 0.03;   /* 30 m/s at 1000 cycles per second */
        if (oblFr1.t_0[0] > 1100)   /* back, staying by the cars */
            oblFr1.t_0[0] = 900;
        SimCore.CycleNo++;
        Surrounding_Update(idx);
        benchmark::DoNotOptimize(s->nRoadObj);
    }
    if (nAllocs != a0)
        state.SkipWithError("the update allocated");
    state.counters["road"] = s->nRoadObj;
    state.counters["traffic"] = s->nTrafficObj;
    SimCore.State = SCState_Idle;
    Surrounding_Delete();
}
BENCHMARK(SurroundingUpdate);

} // namespace

