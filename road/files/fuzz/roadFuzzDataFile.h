/* The frame of the data-file fuzz targets: the input as a read-only file, read by one reader
 * into a fresh record on a fresh road handle, then everything freed. */
#ifndef KS_ROAD_FILES_FUZZ_ROADFUZZDATAFILE_H
#define KS_ROAD_FILES_FUZZ_ROADFUZZDATAFILE_H

#include "road/files/roadDataFile.h"

#include <cstdint>
#include <cstdio>

/* read(road, file, record) runs when the handle and the record could be made. */
template <class Read>
void roadFuzzReadDataFile(const uint8_t* data, size_t size, Read read)
{
    if (size == 0)
        return;
    FILE* fp = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (fp == nullptr)
        return;
    tRoad* road = RoadNew();
    auto* df = static_cast<tRoadDataFile*>(roadCalloc(1, sizeof(tRoadDataFile)));
    if (road != nullptr && df != nullptr)
        read(road, fp, df);
    fclose(fp);
    roadDataFileDelete(road, &df);
    RoadDelete(road);
}

#endif
