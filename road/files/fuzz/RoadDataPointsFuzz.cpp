/* Point lists come from outside: any text must read into a record (or fail) without a crash
 * or an access beyond its data, in local and geographic form. */
#include "road/files/fuzz/roadFuzzDataFile.h"
#include "road/files/roadDataFile.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    roadFuzzReadDataFile(data, size, [&](tRoad* road, FILE* fp, tRoadDataFile* df) {
        road->MinDist = (data[0] & 1) != 0 ? 0.0 : 0.25;
        roadDataFileReadPoints(road, fp, df);
    });
    return 0;
}
