/* The sections of road markings, traffic barriers and mounts come from outside: any
 * parameter-file text below "RL.2", read as a file of the version its FileIdent names onto a
 * road with one link and one control, and written back, must go through without a crash, an
 * access beyond its data or a hang (item counts up to 2147483647). */
#include "road/files/roadFileTrfScene.h"
#include "params/Info.h"
#include "params/infoInt.h"
#include "base/Log.h"
#include "road/files/fuzz/roadFromKeys.h"

#include <cstdint>
#include <cstdio>

namespace {

tRoad* baseRoad()
{
    static const char* const keys[][2] = {
        {"FileIdent", "ZORRoad 9.0"},
        {"Link.0.ID", "1"},
        {"Link.0.Junctions", "-1 -1 -1 -1"},
        {"Link.0.Node0", "0 0 0 0"},
        {"Link.0.RL.ID", "2"},
        {"Link.0.Seg.0.ID", "3"},
        {"Link.0.Seg.0.Type", "Straight"},
        /* Long enough for the stored inputs' objects (s up to 200); building the road costs in
         * proportion to its length, twice per input. */
        {"Link.0.Seg.0.Param", "250 0 0 0 0 0 0 0"},
        {"Control.TrfLight.0", "50 CtrlA \"\" 0 10 3 10 2 0"},
        {"MaxUsedObjId", "100"},
    };
    return roadFromKeys(keys);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return true;
    }();
    (void)quiet;

    tInfo* info = InfoCreate();
    if (info == nullptr)
        return 0;
    infoReadBuffer(info, "/nonexistent-ks-fuzz/scene.rd", reinterpret_cast<const char*>(data),
                   size);
    tRoad* road = baseRoad();
    int major = 9, minor = 0;
    const char* ident = nullptr;
    if (InfoGetString(&ident, info, "FileIdent") == 0 && ident != nullptr &&
        sscanf(ident, "ZORRoad %d.%d", &major, &minor) == 2 && major >= 5 && major <= 9) {
        road->FileVersionMajor = major;
        road->FileVersionMinor = minor;
    }
    road->StateFlags |= ROAD_SF_READING;
    roadReadTrfSceneObjects(road, info, "RL.2", 2);
    road->StateFlags &= ~ROAD_SF_READING;
    RoadBuilderFinish(road);

    tInfo* out = InfoCreate();
    tRoadWriteState ws{};
    road->StateFlags |= ROAD_SF_WRITING;
    roadWriteTrfSceneObjects(road, out, "RL.2", 2, &ws);
    road->StateFlags &= ~ROAD_SF_WRITING;
    InfoDestroy(out);
    RoadDelete(road);
    InfoDestroy(info);
    return 0;
}
