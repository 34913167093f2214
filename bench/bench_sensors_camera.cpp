// The camera sensor's update: CameraSensor_Calc of one 320 x 240 camera with 10 signs in view
// (following, rendering through the loaded library, the pixel scan, the depth of the extreme
// pixels, tracking, slots and output). An update that allocates fails its benchmark.
#include "core/BodyFrameRecord.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/Surrounding.h"
#include "sensors/camera/cameraInt.h"
#include "traffic/Traffic.h"
#include "vehicle/BodyFrame.h"

#include "bench/allocCounter.h"
#include "bench/benchSensorWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct CameraWorld : SensorBenchWorld {
    bool ok = false;

    CameraWorld()
    {
        SimCore.TestRun.NotFirst = 1;
        if (!start())
            return;
        CameraSensor_Init();
        /* an update in every cycle */
        const char* const keys[][2] = {
            {"N", "1"}, {"0.name", "CA"}, {"0.pos", "2.0 0 1.3"}, {"0.rot", "0 0 0"}, {"0.CycleTime", "1"},
            {"0.nCycleOffset", "0"}, {"0.Visualization", "1"}, {"0.FoV", "40 30"}, {"0.Range", "1 150"},
            {"0.Resolution", "320 240"}, {"0.ResolutionFactor", "1"}, {"0.nObj", "10"}, {"0.Type", "Mono"},
            {"0.AccuracyDistance", "0 0.1"}, {"0.Threshold", "0 0.5"}, {"0.FocalLength", "0.01"}};
        setKeys("Camera", keys);
        if (CameraSensor_New() != 0 || CameraSensorCount != 1)
            return;
        SimCore.State = SCState_Simulate;
        SimCore.CycleNo++;
        tCameraSensor& c = CameraSensor[0];
        BodySensor_CalcKinSim(&c.Mount);
        /* ten signs of 0.6 x 1.5 m side by side across the view, 10 to 55 m ahead; the area is not
         * updated again in this cycle */
        Surrounding_Update(c.SurrIdx);
        tSurrounding& a = Surrounding[c.SurrIdx];
        clearArea(a);
        const double* S = c.Mount.Pos_0;
        const double sign[3] = {0.2, 0.6, 1.5};
        for (int k = 0; k < 10; k++)
            placeObj(a, k, S, 10 + 5 * k, (-16 + 3.5 * k) * M_PI / 180, S[2], sign, 11);
        a.nRoadObj = 10;
        a.nTrafficObj = 0;
        /* the signs have no road descriptions */
        Env.Road = nullptr;
        ok = true;
    }
    ~CameraWorld() { CameraSensor_Cleanup(); }
};

void BM_CameraSensor_Calc(benchmark::State& state)
{
    CameraWorld w;
    if (!w.ok) {
        state.SkipWithError("camera set-up failed");
        return;
    }
    /* the first update makes the context and framebuffer and sees the ten signs */
    CameraSensor_Calc();
    if (CameraSensorOut[0].nObj != 10) {
        state.SkipWithError("the ten signs are not detected");
        return;
    }
    /* the renderer compiles its drawing code once more in an early update (its own heap use,
     * not this module's): measured from the tenth update on */
    for (int w = 0; w < 10; w++)
        CameraSensor_Calc();
    const long before = nAllocs.load();
    for (auto _ : state) {
        CameraSensor_Calc();
        benchmark::DoNotOptimize(CameraSensorOut[0].Obj[0]);
    }
    if (nAllocs.load() != before)
        state.SkipWithError("CameraSensor_Calc allocated");
    else if (CameraSensorOut[0].nObj != 10)
        state.SkipWithError("objects lost");
    state.counters["pixels"] = CameraSensor[0].nObjPixels;
}

} // namespace

BENCHMARK(BM_CameraSensor_Calc)->Unit(benchmark::kMicrosecond);
