/*
 * Fuzz target of the KnC mapping file reader: the input is the file itself, read into a front
 * axle; when models come out, one step is calculated and the axle released. Nothing may crash
 * or leak whatever the lists, indices and counts say. The log is swallowed.
 */
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "vehicle/SuspKnC.h"
#include "platform/fuzz/fuzzTempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

int quiet(int, const char*)
{
    return 1;
}

std::string dir;

bool setUp(void)
{
    Log_SetHook(quiet);
    Model_Init();
    SuspKnC_RegisterAll();
    dir = ksFuzzTempDir("ks-fuzz-kncmap");
    if (mkdir((dir + "/Chassis").c_str(), 0700) != 0)
        std::abort();
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir.c_str());
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool init = setUp();
    (void)init;

    const std::string path = dir + "/Chassis/f";
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);

    tInfo* inf = InfoCreate();
    auto* axle = static_cast<tSuspAxle*>(std::calloc(1, sizeof(tSuspAxle)));
    axle->Opp.index = 1;
    axle->Main.mirror = &axle->Opp;
    axle->Opp.mirror = &axle->Main;
    axle->Main.knc.Cfg = &axle->Main.kinIF;
    axle->Opp.knc.Cfg = &axle->Opp.kinIF;
    axle->Opp.kinIF.SuspNo = 1;
    if (KnCMap_ReadFile(inf, axle, "f") == 0) {
        axle->Main.q[0] = 0.01;
        SuspKnC_Calc(axle, 0.001);
    }
    SuspKnC_Delete(axle);
    std::free(axle);
    InfoDestroy(inf);
    return 0;
}
