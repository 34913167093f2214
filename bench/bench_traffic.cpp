// The traffic: the route window kept from one cycle to the next, a test-run start of 100 objects
// on the demo road, and one cycle of 100 traffic-light controllers.
#include "base/Log.h"
#include "core/SimCore.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "params/infoInt.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "road/files/roadFiles.h"
#include "sensors/Anim.h"
#include "traffic/Traffic.h"
#include "route/RouteUtils.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

/* The demo road through the environment's start, with its route list. */
struct DemoRoad {
    tInfo* tr = InfoCreate();
    bool ok = false;
    DemoRoad()
    {
        // Google Benchmark calls a benchmark function several times while it settles the iteration
        // count, and each call builds a new DemoRoad. The function-local static limits Env_Init to
        // one run per process, while the steps below are repeated for each instance and undone in
        // the destructor.
        static const bool once = (Env_Init(), true);   /* a second proxy registration warns */
        (void)once;
        DDict_Init();
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_SOURCE_DIR "/examples/demo/Data");
        // Env_New takes no argument, so the test run reaches it through this global, which must be
        // set before the call below.
        SimCore.TestRunInf = tr;
        InfoSetString(tr, "FileIdent", "Kestrion-TestRun 9");
        InfoSetString(tr, "Road.FName", "DemoRoad");
        // The chain stops at the first failure, so Env.Road is looked at only after Env_New has
        // returned 0.
        ok = Env_New() == 0 && Env.Road && RU_RouteList.nRoutes == 1;
    }
    ~DemoRoad()
    {
        Env_Cleanup();
        // Cleared before tr is destroyed, so the global never points at freed memory.
        SimCore.TestRunInf = nullptr;
        InfoDestroy(tr);
        DDict_Cleanup();
    }
};

/* A route update that keeps its window: the position moves within the element. */
void BM_RouteUtils_DynPathUpdate_Keep(benchmark::State& state)
{
    DemoRoad d;
    tRU_Route2DynPath* h = d.ok ? RouteUtils_DynPathNew(Env.Route.ObjId, 10) : nullptr;
    tRU_DynPathWindow w;
    // This first update at 100 fills the window, so the loop times only updates that can keep it.
    // w has no initial value and is read only once the update has returned 0.
    if (!h || RouteUtils_DynPathUpdate(h, 10, 200, 100, &w) != 0 || w.n != 1) {
        state.SkipWithError("no route window on the demo road");
        RouteUtils_DynPathDelete(h);
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // The mask lets the position run from 100 (i = 0) to 110.23 (i = 1023) and then drop back
        // to 100, so it stays in a short stretch however many iterations run.
        const double s = 100 + 0.01 * (i++ & 1023);
        benchmark::DoNotOptimize(RouteUtils_DynPathUpdate(h, 10, 200, s, &w));
        benchmark::DoNotOptimize(w);
    }
    if (w.n != 1 || w.iFirst != 0)
        state.SkipWithError("the window was not kept");
    RouteUtils_DynPathDelete(h);
}
BENCHMARK(BM_RouteUtils_DynPathUpdate_Keep);

/* The start of 100 traffic objects (the previous start's freed first, as at every start). */
void BM_Traffic_New_100(benchmark::State& state)
{
    DemoRoad d;
    if (!d.ok || Traffic_Init() != 0) {
        state.SkipWithError("no demo road");
        return;
    }
    InfoSetString(d.tr, "Traffic.N", "100");
    for (int i = 0; i < 100; i++) {
        const std::string p = "Traffic." + std::to_string(i) + ".";
        InfoSetString(d.tr, (p + "Name").c_str(), std::string("T").append(std::to_string(i)).c_str());
        InfoSetString(d.tr, (p + "Route").c_str(), "0 1");
        InfoSetString(d.tr, (p + "ObjectKind").c_str(), "Movable");
        // The modulo 2 and modulo 3 choices mix class and motion kind in a pattern of six: object
        // 0 is a 4Wheel Truck, 1 a Course Car, 3 a 4Wheel Car.
        InfoSetString(d.tr, (p + "ObjectClass").c_str(), i % 2 ? "Car" : "Truck");
        InfoSetString(d.tr, (p + "Motion.Kind").c_str(), i % 3 ? "Course" : "4Wheel");
        // Starts are 5 apart with alternating suffixes: "10 0", "15 L0", "20 0", up to "505 L0",
        // so two objects with the same suffix are 10 apart.
        InfoSetString(d.tr, (p + "Init.Road").c_str(), (std::to_string(5 * i + 10) + (i % 2 ? " L0" : " 0")).c_str());
        InfoSetString(d.tr, (p + "Init.v").c_str(), "10");
    }
    for (auto _ : state) {
        Anim_InvalidateMsgs();   /* as every test-run start does before the modules' */
        if (Traffic_New(d.tr, Env.Road) != 0) {
            state.SkipWithError("traffic start failed");
            // Leaves the loop but not the function, so Traffic_Cleanup still runs, before d's
            // destructor takes down the road.
            break;
        }
    }
    Traffic_Cleanup();
}
BENCHMARK(BM_Traffic_New_100)->Unit(benchmark::kMillisecond);

/* One cycle of 100 automatic controllers with two phases each. */
void BM_TrfLight_Calc_100(benchmark::State& state)
{
    std::string text =
        "FileIdent = ZORRoad 9.0\n"
        "Link.0.ID = 1\nLink.0.Junctions = -1 -1 -1 -1\nLink.0.Node0 = 0 0 0 0\nLink.0.RL.ID = 2\n"
        "Link.0.Seg.0.ID = 3\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 2000 0 0 0 0 0 0 0\n"
        "Link.0.LaneSection.0.ID = 4\nLink.0.LaneSection.0.Start = 0\n"
        "Link.0.LaneSection.0.LaneL.0.ID = 5\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
        "Link.0.LaneSection.0.LaneR.0.ID = 6\nLink.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
        "MaxUsedObjId = 5000\n";
    for (int k = 0; k < 100; k++) {
        char lines[512];
        // The ids keep to separate ranges, 1000, 2000 and 3000 plus k, all below MaxUsedObjId. The
        // last value repeats the controller's id and so ties the mount to it. Mount positions run
        // from 10 to 1495, within the straight's 2000, and 5 + k % 7 varies the controllers from 5
        // to 11.
        std::snprintf(lines, sizeof lines,
                      "Control.TrfLight.%d = %d L%d \"\" 0 %d 0 3 0 0\n"
                      "RL.2.Mount.%d.ID = %d 2\n"
                      "RL.2.Mount.%d = %d 0 -6 0 3 6 0 0 0 5 6\n"
                      "RL.2.Mount.%d.0.ID = %d\n"
                      "RL.2.Mount.%d.0 = 1 %d 3 -2 0 0 0 0 0 1 0\n",
                      k, 1000 + k, k, 5 + k % 7, k, 2000 + k, k, 10 + 15 * k, k, 3000 + k, k, 1000 + k);
        text += lines;
    }
    DDict_Init();
    tInfo* info = InfoCreate();
    infoReadBuffer(info, "lights.rd", text.data(), text.size());
    tRoad* road = RoadNew();
    const bool ok = RoadReadInfo(road, info) == 0;
    InfoDestroy(info);
    // TrfLight_New gets no road argument; this benchmark sets the global itself instead of going
    // through Env_New.
    Env.Road = road;
    TrfLight_Init();
    if (!ok || TrfLight_New() != 0 || TrfLight.nLights != 100) {
        state.SkipWithError("no 100 traffic lights");
    } else {
        SimCore.Time = 0;
        for (auto _ : state) {
            // Time advances by 1 ms an iteration, so the controllers are not asked about the same
            // instant again and again.
            SimCore.Time += 0.001;
            benchmark::DoNotOptimize(TrfLight_Calc());
        }
        SimCore.Time = 0;
    }
    TrfLight_Cleanup();
    // Both outcomes above reach this teardown. The global is reset before the road it points to is
    // deleted.
    Env.Road = nullptr;
    RoadDelete(road);
    DDict_Cleanup();
}
BENCHMARK(BM_TrfLight_Calc_100);

} // namespace
