// The radar sensor's cycle: RadarSensor_Calc of the demo radar "RA" with 20 visible objects in
// its surrounding area, once in a detection cycle (visibility, signal model, size estimate,
// groups, occlusion, slots and publication) and once between detections. A cycle that allocates
// fails its benchmark.
#include "core/BodyFrameRecord.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/Surrounding.h"
#include "sensors/radar/radarInt.h"
#include "traffic/Traffic.h"
#include "vehicle/BodyFrame.h"

#include "bench/allocCounter.h"
#include "bench/benchSensorWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct World : SensorBenchWorld {
    bool ok = false;

    World()
    {
        SimCore.Time = 0;
        if (!start())
            return;
        fr1.t_0[1] = -1.75;
        RadarSensor_Init();
        const char* const keys[][2] = {
            {"N", "1"}, {"0.name", "RA"}, {"0.pos", "3.1 0.4 0.5"}, {"0.rot", "0 0 0"}, {"0.Frequency", "76.5"},
            {"0.Range_min", "0.5"}, {"0.Range_max", "150"}, {"0.FoV", "20 10"}, {"0.AccuracyDistance", "0.1"},
            {"0.AccuracyAzimuth", "0.1"}, {"0.AccuracySpeed", "0.1"}, {"0.ResolutionDistance", "0.5"},
            {"0.ResolutionAzimuth", "2"}, {"0.ResolutionSpeed", "0.5"}, {"0.Separability", "1"},
            {"0.TransmitPower", "10"}, {"0.SystemLosses", "0"}, {"0.NoiseBandWidth", "1e5"}, {"0.NoiseFigure", "10"},
            {"0.ProbFalseAlarmIdx", "6"}, {"0.ProbDetectMin", "0.5"}, {"0.CycleTime", "50"}, {"0.nCycleOffset", "0"},
            {"0.Latency", "0"}, {"0.MaxNumObj", "20"}, {"0.GainFName", "RadarGain_Demo"}};
        setKeys("Radar", keys);
        if (RadarSensor_New() != 0 || RadarCount != 1)
            return;
        SimCore.State = SCState_StartLastCycle;
        SimCore.CycleNo++;
        if (RadarSensor_Calc(0.001) != 0)
            return;
        SimCore.State = SCState_Simulate;
        SimCore.CycleNo++;
        if (RadarSensor_Calc(0.001) != 0)
            return;
        /* 20 cars fanned out over the field of view, 20 to 115 m ahead; the area is not updated
         * again in this cycle, however often the radar asks */
        tRadarSensor& s = RadarSensor[0];
        tSurrounding& a = Surrounding[s.SurrIdx];
        clearArea(a);
        for (int k = 0; k < a.Capacity; k++)
            a.Objs[k].RCSClass = -1;
        const double* S = s.Mount.Pos_0;
        const double car[3] = {4.5, 1.8, 1.5};
        for (int k = 0; k < 20; k++)
            placeObj(a, k, S, 20 + 5 * k, (-9 + 0.9 * k) * M_PI / 180, 0.75, car, 0).RCSClass = 3;
        a.nRoadObj = 20;
        a.nTrafficObj = 0;
        ok = true;
    }
    ~World() { RadarSensor_Cleanup(); }
};

void run(benchmark::State& state, bool detect)
{
    World w;
    if (!w.ok) {
        state.SkipWithError("radar set-up failed");
        return;
    }
    tRadarSensorPriv& p = radarSensor[0];
    /* one detection to see that the objects are there */
    p.Counter = p.Period;
    if (RadarSensor_Calc(0.001) != 0 || p.nCand != 20) {
        state.SkipWithError("the 20 objects are not candidates");
        return;
    }
    const long before = nAllocs.load();
    int fails = 0;
    for (auto _ : state) {
        p.Counter = detect ? p.Period : 5;
        SimCore.Time += 0.05;
        fails += RadarSensor_Calc(0.001) != 0;
        benchmark::DoNotOptimize(RadarSensor[0].ObjOut[0]);
    }
    if (fails)
        state.SkipWithError("RadarSensor_Calc failed");
    else if (nAllocs.load() != before)
        state.SkipWithError("RadarSensor_Calc allocated");
    state.counters["visible"] = 0;
    for (int c = 0; c < p.nCand; c++)
        state.counters["visible"] += p.ObjList[c]->Visible;
}

void BM_RadarDetection20(benchmark::State& state) { run(state, true); }
void BM_RadarBetweenDetections(benchmark::State& state) { run(state, false); }

} // namespace

BENCHMARK(BM_RadarDetection20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RadarBetweenDetections)->Unit(benchmark::kMicrosecond);
