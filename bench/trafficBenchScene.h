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

/* Traffic object i driven autonomously: the driver's lateral limit, caution and longitudinal
 * controller, and the lite vehicle dynamics it drives, the driver updated at updRate. */
inline void trafficBenchAutoDriver(tInfo* tr, int i, int updRate)
{
    const auto set = [&](const std::string& key, const char* v) {
        InfoSetString(tr, ("Traffic." + std::to_string(i) + "." + key).c_str(), v);
    };
    set("AutoDrv.UpdRate", std::to_string(updRate).c_str());
    set("AutoDrv.AccLatMax", "4");
    set("AutoDrv.Cautious", "0.5");
    const char* gen[][2] = {{"DistPreview", "150"}, {"DecComf", "-2"}, {"DecMax", "-6"}, {"AccMax", "2"},
                            {"PCtrlSpd", "0.5"}, {"DistStand", "5"}, {"TimeGap", "1.5"}, {"RelSpdRef", "0"},
                            {"TAdaptDist", "2"}, {"TAdaptRelSpd_low", "2"}, {"TAdaptRelSpd_high", "1"}};
    for (auto& g : gen)
        set(std::string("AutoDrv.Long.Gen.") + g[0], g[1]);
    set("LVD.AxMax", "9");
    set("LVD.vMax", "180");
    set("LVD.Pmax", "80");
    set("LVD.tBuildUp", "0.2");
}

#endif
