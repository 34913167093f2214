// The autonomous traffic on the demo road (two lanes, one per direction) at 1000 cycles per
// second: one driver evaluation among 20 candidates, and a whole traffic cycle with 20
// autonomous objects. Neither may allocate. And the lane-change points of a test link, and a
// search for one on a road of many links.
#include "allocCounter.h"
#include "trafficBenchScene.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "maneuver/Env.h"
#include "traffic/TrfFollow.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "traffic/AutoDrv.h"
#include "traffic/Traffic.h"
#include "traffic/TrafficInt.h"

#include "road/core/roadUpd.h"
#include "road/eval/tests/roadEvalTestUtil.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct AutoRoad {
    tInfo* tr = InfoCreate();
    bool ok = false;
    void set(int i, const char* key, const std::string& v)
    {
        InfoSetString(tr, ("Traffic." + std::to_string(i) + "." + key).c_str(), v.c_str());
    }
    void autoKeys(int i, int updRate)
    {
        trafficBenchAutoDriver(tr, i, updRate);
    }
    /* car i on the right lane (left: lane L0) at s with speed v and longitudinal dynamics ld */
    void car(int i, double s, bool left, double v, const std::string& ld)
    {
        set(i, "Name", std::string("T").append(std::to_string(i)));
        set(i, "ObjectClass", "Car");
        set(i, "Route", "0 1");
        set(i, "Init.Road", std::to_string(s) + (left ? " L0" : " 0"));
        set(i, "Init.v", std::to_string(v));
        set(i, "DetectMask", "1 1");
        set(i, "Man.N", "1");
        set(i, "Man.0.Limit", "t 100000");
        set(i, "Man.0.LongDyn", ld);
    }
    explicit AutoRoad(int n)
    {
        static const bool once = (Env_Init(), TrfFollow_Register(), true);
        (void)once;
        trafficBenchTestRun(tr, n);
    }
    bool start()
    {
        ok = Env_New() == 0 && Env.Road && Traffic_Init() == 0 && Traffic_New(tr, Env.Road) == 0 && Log_nError == 0;
        return ok;
    }
    ~AutoRoad()
    {
        Traffic_Cleanup();
        Env_Cleanup();
        Anim_SetSendHook(nullptr);
        SimCore.TestRunInf = nullptr;
        InfoDestroy(tr);
        DDict_Cleanup();
    }
};

/* One driver evaluation (logic every call) with 20 standing cars ahead in both lanes as
 * candidates, their corners' road data evaluated afresh each time: at most 20 us. */
void BM_AutoDrv_Calc(benchmark::State& state)
{
    AutoRoad r(21);
    for (int k = 0; k < 20; k++)
        r.car(k, 40 + 6 * k, k % 2 == 1, 0, "v 0");
    r.car(20, 20, false, 30, "auto 30");
    r.autoKeys(20, 0);
    if (!r.start()) {
        state.SkipWithError("no autonomous traffic on the demo road");
        return;
    }
    for (int k = 0; k < 50; k++)
        Traffic_Calc(0.001);
    tTrafficObj& o = traffic.Objs[20];
    tTrafficObjPriv& p = traffic.ObjsPriv[20];
    AutoDrv_Calc(&o, &p, 0.001);
    if (!p.AutoDrv || TrfDetect->nCand != 20) {
        state.SkipWithError("the driver does not see its 20 candidates");
        return;
    }
    const long before = nAllocs.load();
    for (auto _ : state) {
        for (int k = 0; k < 20; k++)
            for (auto& pt : traffic.ObjsPriv[k].BoundInfo->Pnt)
                pt.Valid = 0;
        benchmark::DoNotOptimize(AutoDrv_Calc(&o, &p, 0.001));
    }
    if (TrfDetect->nCand != 20 || p.AutoDrv->TrgId < 0)
        state.SkipWithError("the candidates or the target were lost");
    else if (nAllocs.load() != before)
        state.SkipWithError("the driver allocated");
}
BENCHMARK(BM_AutoDrv_Calc)->Unit(benchmark::kMicrosecond);

/* One traffic cycle with 20 autonomous objects, ten per lane 25 m apart at 5 m/s: at most
 * 300 us on average. */
void BM_Traffic_Calc_Auto20(benchmark::State& state)
{
    AutoRoad r(20);
    for (int k = 0; k < 20; k++) {
        r.car(k, 10 + 25 * (k / 2), k % 2 == 1, 5, "auto 5");
        r.autoKeys(k, 0);
    }
    if (!r.start()) {
        state.SkipWithError("no autonomous traffic on the demo road");
        return;
    }
    for (int k = 0; k < 100; k++)
        Traffic_Calc(0.001);
    int bad = 0;
    const long before = nAllocs.load();
    for (auto _ : state)
        bad += Traffic_Calc(0.001) != 0;
    int moving = 0;
    for (int k = 0; k < 20; k++)
        moving += traffic.Objs[k].State == TrfState_Moving && traffic.Objs[k].LongVel > 1;
    if (bad || moving != 20)
        state.SkipWithError("a traffic cycle failed or an object stopped");
    else if (nAllocs.load() != before)
        state.SkipWithError("the traffic cycle allocated");
}
BENCHMARK(BM_Traffic_Calc_Auto20)->Unit(benchmark::kMicrosecond);

/* The lane-change points of one 500 m link with four paths (two lanes on the right, one on the
 * left, a user path from the outer to the inner lane), both directions: at most 2 ms. */
void BM_Traffic_LaneChangePointsNew(benchmark::State& state)
{
    roadtest::RoadPtr road(RoadNew());
    tRoad* r = road.get();
    roadeval::LinkSpec spec;
    spec.segs = {roadeval::segment(ST_Straight, 500)};
    const roadeval::BuiltLink link = roadeval::addLink(r, spec);
    const tRoadLaneParam lp = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
    bool ok = link.ObjId >= 0 && RoadAddLane(r, link.LaneSectionId, 1, &lp, -1) >= 0 &&
              RoadBuilderUpdate(r, MAX_PHASES) == 0;
    const tRoadUserPathParam prm = {1, -1, -1, 1, 0};
    const int up = ok ? RoadAddUserPathWithId(r, link.ObjId, &prm, -1) : -1;
    for (auto [ns, nt] : {std::pair{0.0, -5.25}, {200.0, -5.25}, {260.0, -1.75}, {500.0, -1.75}}) {
        const tRoadPathNodeParam n = {ns, nt, 0, 0, link.RefLineId};
        ok = ok && RoadAddPathNode(r, up, &n, -1) >= 0;
    }
    ok = ok && RoadBuilderFinish(r) == 0;
    tTrafficLinkInfo info{};
    info.ObjId = link.ObjId;
    traffic.LinkInfo = &info;
    traffic.nLinks = 1;
    int bad = 0, n = 0;
    for (auto _ : state) {
        bad += Traffic_LaneChangePointsNew(r, 0, 1) != 0 || Traffic_LaneChangePointsNew(r, 0, -1) != 0;
        n = info.nPnts[0];
        state.PauseTiming();
        for (int k = 0; k < 2; k++) {
            std::free(info.Pnts[k]);
            info.Pnts[k] = nullptr;
            info.nPnts[k] = info.nAlloc[k] = 0;
        }
        state.ResumeTiming();
    }
    traffic.LinkInfo = nullptr;
    traffic.nLinks = 0;
    if (!ok || bad || n != 1)
        state.SkipWithError("the lane-change points of the test link failed");
}
BENCHMARK(BM_Traffic_LaneChangePointsNew)->Unit(benchmark::kMicrosecond);

/* A search for the lane-change point ahead on a dynamic path walked afresh (the ego's), on a
 * road of n 100 m links, the last with the lane change of the test link: its cost may not grow
 * with the number of links. */
void BM_Traffic_LaneChangePointSearch(benchmark::State& state)
{
    const int nLinks = static_cast<int>(state.range(0));
    roadtest::RoadPtr road(RoadNew());
    tRoad* r = road.get();
    roadeval::BuiltLink link;
    bool ok = true;
    for (int k = 0; k < nLinks && ok; k++) {
        roadeval::LinkSpec spec;
        spec.y0 = 20.0 * k;
        spec.segs = {roadeval::segment(ST_Straight, 100)};
        link = roadeval::addLink(r, spec);
        ok = link.ObjId >= 0;
    }
    const tRoadLaneParam lp = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
    ok = ok && RoadAddLane(r, link.LaneSectionId, 1, &lp, -1) >= 0 && RoadBuilderUpdate(r, MAX_PHASES) == 0;
    const tRoadUserPathParam prm = {1, -1, -1, 1, 0};
    const int up = ok ? RoadAddUserPathWithId(r, link.ObjId, &prm, -1) : -1;
    for (auto [ns, nt] : {std::pair{0.0, -5.25}, {30.0, -5.25}, {70.0, -1.75}, {100.0, -1.75}}) {
        const tRoadPathNodeParam n = {ns, nt, 0, 0, link.RefLineId};
        ok = ok && RoadAddPathNode(r, up, &n, -1) >= 0;
    }
    ok = ok && RoadBuilderFinish(r) == 0 && Traffic_LinkInfoNew(r) == 0;
    tRoad* envRoad = Env.Road;
    Env.Road = r;
    const int32_t ids[1] = {up};
    const tLaneChangePoint* found = nullptr;
    for (auto _ : state) {
        int e = -1;
        double dist = 0;
        found = AutoDrv_FindLaneChangePoint(nullptr, 10, 90, ids, 1, 0, -1, &e, &dist);
        benchmark::DoNotOptimize(found);
    }
    Env.Road = envRoad;
    Traffic_LinkInfoDelete();
    if (!ok || found == nullptr)
        state.SkipWithError("the test road or its lane-change point failed");
}
BENCHMARK(BM_Traffic_LaneChangePointSearch)->Arg(1)->Arg(100)->Arg(3000);

} // namespace

