/* The traffic objects' keys come from outside: any parameter-file text, read as the test run of
 * a traffic start on a straight two-lane road with one route, must go through the start and the
 * end of the traffic without a crash, an access beyond its data or a hang. */
#include "base/Log.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "params/infoInt.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "road/files/roadFiles.h"
#include "traffic/Traffic.h"
#include "route/RouteUtils.h"
#include "road/files/fuzz/roadFromKeys.h"

#include <cstdint>

namespace {

tRoad* baseRoad()
{
    static const char* const keys[][2] = {
        {"FileIdent", "ZORRoad 9.0"},
        {"Link.0.ID", "0"},
        {"Link.0.Junctions", "-1 -1 -1 -1"},
        {"Link.0.Node0", "0 0 0 0"},
        {"Link.0.RL.ID", "1"},
        {"Link.0.Seg.0.ID", "5"},
        {"Link.0.Seg.0.Type", "Straight"},
        {"Link.0.Seg.0.Param", "300 0 0 0 0 0 0 0"},
        {"Link.0.LaneSection.0.ID", "6"},
        {"Link.0.LaneSection.0.Start", "0"},
        {"Link.0.LaneSection.0.LaneL.0.ID", "7"},
        {"Link.0.LaneSection.0.LaneL.0", "0 3.5 3.5 0 0 0 0"},
        {"Link.0.LaneSection.0.LaneR.0.ID", "15"},
        {"Link.0.LaneSection.0.LaneR.0", "0 3.5 3.5 0 0 0 0"},
        {"LanePath.0", "14 7 2 10 0.1 0.1"},
        {"LanePath.1", "22 15 2 10 0.1 0.1"},
        {"Route.0.ID", "29"},
        {"Route.0.Name", "Route"},
        {"Route.0.DrvPath", "22"},
        {"Route.0.DrvPath.ID", "30"},
        {"MaxUsedObjId", "30"},
    };
    return roadFromKeys(keys);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tRoad* road = [] {
        Log_SetHook([](int, const char*) { return 1; });
        DDict_Init();
        Traffic_Init();
        TrfLight_Init();
        Env.Road = baseRoad();
        ObjId_Offset[3] = 16000000;
        RouteUtils_Init();
        return Env.Road;
    }();
    tInfo* info = InfoCreate();
    if (info == nullptr)
        return 0;
    infoReadBuffer(info, "/nonexistent-ks-fuzz/testrun", reinterpret_cast<const char*>(data), size);
    Traffic_New(info, road);
    Traffic_Delete();
    InfoDestroy(info);
    return 0;
}
