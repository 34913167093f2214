/* Height tiles are outside files: any bytes must give a header or -1, a load that ends with 0 or
 * -1 without reading outside the tile or the grid, and lookups that stay inside the grid. The
 * input is every tile the load may open (the four around 50 N 10 E are links to one file). */
#include "road/core/roadGCS.h"
#include "road/core/roadInt.h"
#include "platform/fuzz/fuzzTempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& tileDir()
{
    static const std::string dir = [] {
        const std::string& d = ksFuzzTempDir("ks_hm_fuzz");
        for (const char* name : {"/srtm_lon10_lat45.bin", "/srtm_lon5_lat50.bin",
                                 "/srtm_lon10_lat50.bin"})
            (void)symlink((d + "/srtm_lon5_lat45.bin").c_str(), (d + name).c_str());
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* mem = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (mem != nullptr) {
        int n, rows;
        double lon, lat, cell;
        (void)roadHMReadTileHeader(mem, &n, &rows, &lon, &lat, &cell);
        std::fclose(mem);
    }

    const std::string file = tileDir() + "/srtm_lon5_lat45.bin";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    const double geo[3] = {49.9, 9.9, 0}, loc[3] = {0, 0, 0};
    tRoadHM* hm = RoadHMNew(tileDir().c_str(), geo, loc);
    if (hm == nullptr)
        return 0;
    hm->gcs->localMin[0] = hm->gcs->localMin[1] = -15000;
    hm->gcs->localMax[0] = hm->gcs->localMax[1] = 15000;
    if (RoadHMLoad(&hm) == 0)
        for (double x : {-15000.0, -7.0, 0.0, 14999.0})
            (void)RoadHMGetZ(hm, x, -x);
    RoadHMDelete(&hm);
    return 0;
}
