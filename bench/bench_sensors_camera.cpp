// The camera sensor's update: CameraSensor_Calc of one 320 x 240 camera with 10 signs in view
// (following, rendering through the loaded library, the pixel scan, the depth of the extreme
// pixels, tracking, slots and output). An update that allocates fails its benchmark.
#include "core/BodyFrame.h"
#include "core/base/Log.h"
#include "core/SimCore.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/Surrounding.h"
#include "sensors/camera/cameraInt.h"
#include "traffic/Traffic.h"
#include "vehicle/BodyFrame.h"

#include "bench/allocCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

tBodyFrame cameraFr1;

struct CameraWorld {
    tInfo* tr = nullptr;
    tInfo* vhcl = nullptr;
    bool ok = false;

    CameraWorld()
    {
        static const bool envOnce = (Env_Init(), true);
        (void)envOnce;
        DDict_Init();
        Anim_SetSendHook([](int, const void*, int) {});
        SimCore.CycPerSec = 1000;
        SimCore.DeltaT = 0.001;
        SimCore.RandomSeed = 42;
        SimCore.TestRun.NotFirst = 1;
        SimCore.TestRunInf = tr = InfoCreate();
        SimCore.SimParam = InfoCreate();
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_SOURCE_DIR "/examples/demo/Data");
        InfoSetString(tr, "FileIdent", "Kestrion-TestRun 9");
        InfoSetString(tr, "Road.FName", "DemoRoad");
        if (Env_New() != 0 || Traffic_Init() != 0)
            return;
        BodyFrame_Init();
        if (BodyFrame_Register("Vehicle_Fr1A", &cameraFr1) == nullptr)
            return;
        for (int i = 0; i < 3; i++)
            cameraFr1.Tr2Fr0[4 * i] = cameraFr1.Tr2Fr0_T[4 * i] = 1;
        Surrounding_Init();
        CameraSensor_Init();
        SimCore.VehicleInf = vhcl = InfoCreate();
        /* an update in every cycle */
        const char* keys[][2] = {
            {"N", "1"}, {"0.name", "CA"}, {"0.pos", "2.0 0 1.3"}, {"0.rot", "0 0 0"}, {"0.CycleTime", "1"},
            {"0.nCycleOffset", "0"}, {"0.Visualization", "1"}, {"0.FoV", "40 30"}, {"0.Range", "1 150"},
            {"0.Resolution", "320 240"}, {"0.ResolutionFactor", "1"}, {"0.nObj", "10"}, {"0.Type", "Mono"},
            {"0.AccuracyDistance", "0 0.1"}, {"0.Threshold", "0 0.5"}, {"0.FocalLength", "0.01"}};
        for (const auto& k : keys)
            InfoSetString(vhcl, ("Sensor.Camera." + std::string(k[0])).c_str(), k[1]);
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
        for (int k = 0; k < a.Capacity; k++) {
            a.Objs[k].Kind = -1;
            a.Objs[k].ObjId = -1;
            a.Objs[k].Serial = 0;
        }
        const double* S = c.Mount.Pos_0;
        for (int k = 0; k < 10; k++) {
            tSurroundingObj& it = a.Objs[k];
            const double d = 10 + 5 * k, az = (-16 + 3.5 * k) * M_PI / 180;
            it = tSurroundingObj{};
            it.Slot = k;
            it.ObjId = 1000 + k;
            it.Serial = 100000 + k;
            it.Kind = 0;
            it.RoadObjType = 11;
            it.Valid = 1;
            it.Length = 0.2;
            it.Width = 0.6;
            it.Height = 1.5;
            it.Pos[0] = S[0] + d * std::cos(az);
            it.Pos[1] = S[1] + d * std::sin(az);
            it.Pos[2] = S[2];
            for (int i = 0; i < 3; i++)
                it.Rot[4 * i] = 1;
        }
        a.nRoadObj = 10;
        a.nTrafficObj = 0;
        /* the signs have no road descriptions */
        Env.Road = nullptr;
        ok = true;
    }
    ~CameraWorld()
    {
        CameraSensor_Cleanup();
        Surrounding_Delete();
        SimCore.State = SCState_Idle;
        BodyFrame_Cleanup();
        Traffic_Cleanup();
        Env_Cleanup();
        SimCore.VehicleInf = nullptr;
        InfoDestroy(vhcl);
        InfoDestroy(tr);
        InfoDestroy(SimCore.SimParam);
        SimCore.TestRunInf = SimCore.SimParam = nullptr;
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        DDict_Cleanup();
    }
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
