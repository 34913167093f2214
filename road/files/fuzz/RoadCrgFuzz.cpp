/* OpenCRG files come from outside: any header and any data, text or binary, must read into a
 * record (or fail) without a crash or an access beyond its data. */
#include "road/files/roadCrg.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FILE* fp = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (fp == nullptr)
        return 0;
    tRoad* road = RoadNew();
    auto* df = static_cast<tRoadDataFile*>(roadCalloc(1, sizeof(tRoadDataFile)));
    if (road != nullptr && df != nullptr)
        roadCRGToMesh(road, fp, df);
    fclose(fp);
    roadDataFileDelete(road, &df);
    RoadDelete(road);
    return 0;
}
