// Traffic objects on the road: one extended evaluation of an object's route, the start
// placement of one object, and one cycle of a road sensor along the route with its path.
#include "allocCounter.h"
#include "trafficBenchScene.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/RoadSensor.h"
#include "traffic/Traffic.h"
#include "traffic/TrafficInt.h"
#include "vehicle/BodyFrame.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

/* The demo road through the environment's start and two objects on its route: a moving car and
 * a parked one (fitted to the road). */
struct DemoTraffic {
    tInfo* tr = InfoCreate();
    bool ok = false;
    DemoTraffic()
    {
        static const bool once = (Env_Init(), true);   /* a second proxy registration warns */
        (void)once;
        trafficBenchTestRun(tr, 2);
        InfoSetString(tr, "Traffic.0.Name", "Lead");
        InfoSetString(tr, "Traffic.0.ObjectClass", "Car");
        InfoSetString(tr, "Traffic.0.Route", "0 1");
        InfoSetString(tr, "Traffic.0.Init.Road", "230 0");
        InfoSetString(tr, "Traffic.0.Init.v", "10");
        InfoSetString(tr, "Traffic.1.Name", "Parked");
        InfoSetString(tr, "Traffic.1.ObjectClass", "Car");
        InfoSetString(tr, "Traffic.1.ObjectKind", "Movable");
        InfoSetString(tr, "Traffic.1.Route", "0 1");
        InfoSetString(tr, "Traffic.1.Init.Road", "250 L0");
        InfoSetString(tr, "Traffic.1.Man.TreatAtEnd", "FreezePos");
        ok = Env_New() == 0 && Env.Road && Traffic_Init() == 0 && Traffic_New(tr, Env.Road) == 0 &&
             Traffic.nObjs == 2 && Log_nError == 0;
    }
    ~DemoTraffic()
    {
        Traffic_Cleanup();
        Env_Cleanup();
        Anim_SetSendHook(nullptr);
        SimCore.TestRunInf = nullptr;
        InfoDestroy(tr);
        DDict_Cleanup();
    }
};

/* The moving object's route at (s, t) on the arc, extended result: at most 1.5 us. */
void BM_Traffic_PathEvalExt(benchmark::State& state)
{
    DemoTraffic d;
    if (!d.ok) {
        state.SkipWithError("no traffic on the demo road");
        return;
    }
    tTrafficPathSel& sel = traffic.ObjsPriv[0].PathSel;
    tTrafficRoadEval in{}, out{};
    int i = 0, bad = 0;
    const long before = nAllocs.load();
    for (auto _ : state) {
        in.s = 230 + 0.01 * (i++ & 1023);
        bad += Traffic_PathEvalExt(&sel, 0, &in, &out) != 0;
        benchmark::DoNotOptimize(out);
    }
    if (bad || out.Lanes.LaneIdx != 0)
        state.SkipWithError("the route evaluation failed");
    else if (nAllocs.load() != before)
        state.SkipWithError("the evaluation allocated");
}
BENCHMARK(BM_Traffic_PathEvalExt);

/* The start placement of the parked car, ground fit included: at most 20 us. */
void BM_Traffic_StartPose(benchmark::State& state)
{
    DemoTraffic d;
    if (!d.ok) {
        state.SkipWithError("no traffic on the demo road");
        return;
    }
    int bad = 0;
    for (auto _ : state)
        bad += Traffic_StartPose(d.tr, 1) != 0;
    if (bad || traffic.Objs[1].LaneAct.isRight != 0)
        state.SkipWithError("the placement failed");
}
BENCHMARK(BM_Traffic_StartPose);

/* One cycle of a road sensor 250 m ahead along the route, with its path: at most 3 us and
 * nothing allocated. */
void BM_RoadSensor_Calc(benchmark::State& state)
{
    DemoTraffic d;
    tInfo* vhcl = InfoCreate();
    tBodyFrame fr1{};
    InfoSetString(vhcl, "Sensor.Road.N", "1");
    InfoSetString(vhcl, "Sensor.Road.0.name", "RS");
    InfoSetString(vhcl, "Sensor.Road.0.PreviewDist", "250");
    const bool ok = d.ok && BodyFrame_Init() == 0 && BodyFrame_Register("Vehicle_Fr1A", &fr1) &&
                    RoadSensor_Init() == 0 && RoadSensor_New(vhcl) == 0 && RoadSensorCount == 1;
    if (!ok) {
        state.SkipWithError("no road sensor on the demo road");
    } else {
        SimCore.State = SCState_Simulate;
        Vehicle.tRoad = -1.75;
        int i = 0;
        const long before = nAllocs.load();
        for (auto _ : state) {
            Vehicle.sRoad = 1.9 + 0.01 * (i++ & 1023);
            RoadSensor_Calc(0.001);
            benchmark::DoNotOptimize(RoadSensor[0]);
        }
        SimCore.State = SCState_Idle;
        if (RoadSensor[0].onRoad != 1 || RoadSensor[0].Lane.Act.LaneId != 0)
            state.SkipWithError("the sensor found no road");
        else if (nAllocs.load() != before)
            state.SkipWithError("the sensor allocated");
    }
    RoadSensor_Cleanup();
    BodyFrame_Cleanup();
    Vehicle = tVehicle{};
    InfoDestroy(vhcl);
}
BENCHMARK(BM_RoadSensor_Calc);

} // namespace
