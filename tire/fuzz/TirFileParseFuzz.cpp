/*
 * Fuzz target of the property-file reader: any bytes are parsed into a parameter object without
 * a crash, an overrun or a leak, whatever the lengths of lines, names and values. The log is
 * swallowed.
 */
#include "base/Log.h"
#include "params/Info.h"
#include "tire/TirFile.h"

#include <cstdint>
#include <cstdio>

namespace {

int quiet(int, const char*)
{
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = (Log_SetHook(quiet), true);
    (void)init;
    FILE* fp = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (size == 0 || !fp)
        return 0;
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "Dim.WIDTH", "0.2");
    TirFile_Parse(inf, fp, "fuzz.tir");
    std::fclose(fp);
    InfoDestroy(inf);
    return 0;
}
