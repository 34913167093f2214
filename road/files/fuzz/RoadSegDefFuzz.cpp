/* A segment-based road description comes from a test run's text key: any text must build a road
 * or be refused without a crash, whatever its lines, words, numbers or quotes. The input is read
 * either from a file or as lines of a text key, by the parity of its length: each input builds
 * one road, so twice as many inputs are explored, and every mutation that changes the length
 * tries the other way. */
#include "road/files/roadSegDef.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (size % 2 == 0) {
        if (FILE* fp = fmemopen(const_cast<uint8_t*>(data), size, "rb"); fp != nullptr) {
            tRoad* road = RoadNew();
            tRoadSegDefSrc src = {nullptr, 0, fp, 0};
            if (road != nullptr)
                roadReadSegDef(road, &src, nullptr);
            fclose(fp);
            RoadDelete(road);
        }
        return 0;
    }

    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else if (data[i] != '\0')
            lines.back() += static_cast<char>(data[i]);
    }
    std::vector<const char*> ptrs;
    for (const std::string& l : lines)
        ptrs.push_back(l.c_str());
    ptrs.push_back(nullptr);
    tRoad* road = RoadNew();
    if (road != nullptr) {
        road->StateFlags |= 0x2000;   /* keep NamedValues: the other mode on the same text */
        RoadReadSegDefLines(road, ptrs.data(), nullptr);
    }
    RoadDelete(road);
    return 0;
}
