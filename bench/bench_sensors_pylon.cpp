// Pylon detection with 200 pylons all within the vehicle's radius (every one projected on the
// vehicle's axes, none hit), and the plug-in walk of an access point without plug-ins. A
// measured loop that allocates fails its benchmark.
#include "allocCounter.h"

#include "core/BodyFrameRecord.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "quantities/DDict.h"
#include "fmu/Plugins.h"
#include "sensors/PylonDetect.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

void BM_PylonDetectCalc200(benchmark::State& state)
{
    Env.Route.ObjId = 0;
    tBodyFrame fr{};
    fr.Tr2Fr0[0] = fr.Tr2Fr0[4] = fr.Tr2Fr0[8] = 1;
    fr.t_0[0] = 2.0;
    tPylonDetect& pd = PylonDetect;
    PylonDetect_Init();
    const double oc[4][3] = {{3.5, 1.12, 0}, {3.5, -1.12, 0}, {-1, 1.12, 0}, {-1, -1.12, 0}};
    std::memcpy(pd.OC, oc, sizeof oc);
    pd.OverAll[0] = 4.5;
    pd.OverAll[1] = 2.24;
    pd.BBRadius = 1.1 * 3.675 + 0.5 + 2.0;   /* wide enough to hold every pylon */
    pd.BBRadius2 = pd.BBRadius * pd.BBRadius;
    pd.Fr1A = &fr;
    pd.nPylons = 200;
    pd.Pylons = static_cast<tPylon*>(std::calloc(200, sizeof(tPylon)));
    if (pd.Pylons == nullptr) {
        state.SkipWithError("no pylon list");
        return;
    }
    /* 100 gates of 3 m, 0.04 m apart, along the car */
    for (int k = 0; k < 100; k++) {
        for (int side = 0; side < 2; side++) {
            tPylon& p = pd.Pylons[2 * k + side];
            p.No = side == 0 ? k + 1 : -(k + 1);
            p.Pos[0] = 0.04 * k;
            p.Pos[1] = side == 0 ? 1.5 : -1.5;
            p.Dir[0] = 1;
        }
    }
    pd.xMinW = -10, pd.xMaxW = 14, pd.yMinW = -12, pd.yMaxW = 12;
    SimCore.State = SCState_Simulate;
    if (PylonDetect_Calc(0.001) != 0 || pd.CurJutOut != 0) {
        state.SkipWithError("the set-up hits a pylon");
        return;
    }
    const long before = nAllocs.load();
    for (auto _ : state) {
        PylonDetect_Calc(0.001);
        benchmark::DoNotOptimize(pd.CurJutOut);
    }
    if (nAllocs.load() != before)
        state.SkipWithError("Calc allocated");
    SimCore.State = SCState_Idle;
    PylonDetect_Delete();
}
BENCHMARK(BM_PylonDetectCalc200);

void BM_PluginsCalcBeforeNone(benchmark::State& state)
{
    /* once per program, as the application does (a second one replaces the FMU proxy, with a warning) */
    static const int init = Plugins_Init();
    if (init != 0) {
        state.SkipWithError("Plugins_Init failed");
        return;
    }
    SimCore.State = SCState_Simulate;
    const long before = nAllocs.load();
    for (auto _ : state) {
        Plugins_CalcBefore(DVA_DM, 0.001);
        benchmark::ClobberMemory();
    }
    if (nAllocs.load() != before)
        state.SkipWithError("the walk allocated");
    SimCore.State = SCState_Idle;
}
BENCHMARK(BM_PluginsCalcBeforeNone);

} // namespace
