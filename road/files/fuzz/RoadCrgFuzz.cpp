/* OpenCRG files come from outside: any header and any data, text or binary, must read into a
 * record (or fail) without a crash or an access beyond its data. */
#include "road/files/roadCrg.h"
#include "road/files/fuzz/roadFuzzDataFile.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    roadFuzzReadDataFile(data, size, [&](tRoad* road, FILE* fp, tRoadDataFile* df) {
        roadCRGToMesh(road, fp, df);
    });
    return 0;
}
