/* The test-run frame the traffic benchmarks share: the data dictionary, a silent animation
 * link, the demo's data folder, a 1 ms cycle and a test run on DemoRoad with n objects (their
 * keys are each benchmark's own). */
#ifndef KS_BENCH_TRAFFICBENCHSCENE_H
#define KS_BENCH_TRAFFICBENCHSCENE_H

#include "core/SimCore.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"

#include <cstdio>
#include <string>

inline void trafficBenchTestRun(tInfo* tr, int n)
{
    DDict_Init();
    Anim_SetSendHook([](int, const void*, int) {});
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_SOURCE_DIR "/examples/demo/Data");
    SimCore.TestRunInf = tr;
    SimCore.DeltaT = 0.001;
    SimCore.CycPerSec = 1000;
    InfoSetString(tr, "FileIdent", "Kestrion-TestRun 9");
    InfoSetString(tr, "Road.FName", "DemoRoad");
    InfoSetString(tr, "Traffic.N", std::to_string(n).c_str());
}

#endif
