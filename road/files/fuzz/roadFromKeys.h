/* A fixed road of the fuzz targets and benchmarks, read from the keys of its file (name, value
 * pairs); the caller deletes it. */
#ifndef KS_ROAD_FILES_FUZZ_ROADFROMKEYS_H
#define KS_ROAD_FILES_FUZZ_ROADFROMKEYS_H

#include "params/Info.h"
#include "road/Road.h"
#include "road/files/roadFiles.h"

#include <cstddef>

template <size_t N>
tRoad* roadFromKeys(const char* const (&keys)[N][2])
{
    tInfo* info = InfoCreate();
    for (const auto& kv : keys)
        InfoSetString(info, kv[0], kv[1]);
    tRoad* road = RoadNew();
    RoadReadInfo(road, info);
    InfoDestroy(info);
    return road;
}

#endif
