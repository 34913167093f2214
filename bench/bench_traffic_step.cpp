// The traffic objects' motion on the demo road at 1000 cycles per second: one traffic cycle with
// 100 and 1000 objects driving "v" manoeuvres (200 updates per second, offsets i mod 5), one
// object update (the "Course" move, its road evaluation and the pose) and one interpolation
// cycle. The cycle must not allocate.
#include "allocCounter.h"
#include "trafficBenchScene.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "traffic/Traffic.h"
#include "traffic/TrafficInt.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

/* n cars on the route of the demo road, spread over its first 300 m, at 2 m/s so that a long
 * measurement keeps them on the road. */
struct Movers {
    tInfo* tr = InfoCreate();
    bool ok = false;
    explicit Movers(int n, int updRate = 200)
    {
        static const bool once = (Env_Init(), true);   /* a second proxy registration warns */
        (void)once;
        trafficBenchTestRun(tr, n);
        for (int i = 0; i < n; i++) {
            const std::string k = "Traffic." + std::to_string(i) + ".";
            auto set = [&](const char* key, const std::string& v) { InfoSetString(tr, (k + key).c_str(), v.c_str()); };
            set("Name", std::string("T").append(std::to_string(i)));
            set("ObjectClass", "Car");
            set("Route", "0 1");
            set("Init.Road", std::to_string(10 + 0.3 * (i % 1000)) + " 0");
            set("Init.v", "2");
            set("UpdRate", std::to_string(updRate));
            set("Man.N", "1");
            set("Man.0.Limit", "t 100000");
            set("Man.0.LongDyn", "v 2");
        }
        ok = Env_New() == 0 && Env.Road && Traffic_Init() == 0 && Traffic_New(tr, Env.Road) == 0 &&
             Traffic.nObjs == n && Log_nError == 0;
    }
    ~Movers()
    {
        Traffic_Cleanup();
        Env_Cleanup();
        Anim_SetSendHook(nullptr);
        SimCore.TestRunInf = nullptr;
        InfoDestroy(tr);
        DDict_Cleanup();
    }
    bool allMoving() const
    {
        for (int i = 0; i < Traffic.nObjs; i++)
            if (traffic.Objs[i].State != TrfState_Moving || !(traffic.ObjsPriv[i].PathVel > 1.9))
                return false;
        return true;
    }
};

/* One traffic cycle: 100 objects at most 50 us, 1000 at most 500 us; no allocation. */
void BM_Traffic_Calc(benchmark::State& state)
{
    Movers d(static_cast<int>(state.range(0)));
    if (!d.ok) {
        state.SkipWithError("no traffic on the demo road");
        return;
    }
    int bad = 0;
    const long before = nAllocs.load();
    for (auto _ : state)
        bad += Traffic_Calc(0.001) != 0;
    if (bad || !d.allMoving())
        state.SkipWithError("a traffic cycle failed or an object stopped");
    else if (nAllocs.load() != before)
        state.SkipWithError("the traffic cycle allocated");
}
BENCHMARK(BM_Traffic_Calc)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

/* One object update with every cycle computed: median at most 2 us. */
void BM_Traffic_ObjUpdate(benchmark::State& state)
{
    Movers d(1, 1000);
    if (!d.ok || traffic.ObjsPriv[0].nCycUpd != 1) {
        state.SkipWithError("no traffic on the demo road");
        return;
    }
    /* short steps: millions of updates stay on the road (the work of an update does not depend
     * on its length) */
    int bad = 0;
    for (auto _ : state)
        bad += Traffic_ObjStep(0, 1e-5) != 0;
    if (bad || !d.allMoving())
        state.SkipWithError("the object update failed");
}
BENCHMARK(BM_Traffic_ObjUpdate)->Repetitions(5)->ReportAggregatesOnly(true);

/* One interpolation cycle between updates: at most 0.2 us. */
void BM_Traffic_Interp(benchmark::State& state)
{
    Movers d(1, 200);
    if (!d.ok || traffic.ObjsPriv[0].nCycUpd != 5) {
        state.SkipWithError("no traffic on the demo road");
        return;
    }
    tTrafficObjPriv& p = traffic.ObjsPriv[0];
    for (int k = 0; k < 10; k++)
        Traffic_ObjStep(0, 0.001);   /* past the offset, a gradient to interpolate along */
    int bad = 0;
    for (auto _ : state) {
        p.UpdCount = 1;   /* stays between two updates */
        bad += Traffic_ObjStep(0, 0.001) != 0;
    }
    if (bad || p.UpdCount != 2)
        state.SkipWithError("the interpolation cycle failed");
}
BENCHMARK(BM_Traffic_Interp);

} // namespace
