/*
 * Fuzz target of the TameTire property-file scan: any bytes, lines of any length, keys with
 * missing or outsized words, are scanned without a crash, an overrun or a leak. The log is
 * swallowed.
 */
#include "base/Log.h"
#include "params/Info.h"
#include "tire/adapters/TireTame.h"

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
    TireTame_ScanPropertyFile(inf, fp, "fuzz.tpf", 0);
    std::fclose(fp);
    InfoDestroy(inf);
    return 0;
}
