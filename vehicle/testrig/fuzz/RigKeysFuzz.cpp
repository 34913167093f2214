/*
 * Fuzz target of the test rig's keys: the input is the model-check selection, and after a line
 * "##configurator##" the configurator file. Both go through the program's reader and the rig's
 * key check, which reads the settings and every selected family's variations as a run does
 * but runs none: no car is needed and nothing is written. Nothing may crash, hang or grow
 * without bound. The log is swallowed, so that the output stays bounded.
 */
#include "base/Log.h"
#include "params/Info.h"
#include "params/fuzz/fuzzInfo.h"
#include "vehicle/testrig/testrigInt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        Log_SetHook([](int, const char*) { return 1; });
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        return true;
    }();
    (void)init;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view mark = "\n##configurator##\n";
    const size_t at = text.find(mark);
    const size_t selSize = at == std::string_view::npos ? size : at;
    tInfo* sel = fuzzInfoFromBytes(data, selSize, "rigsel");
    tInfo* cfg = nullptr;
    if (at != std::string_view::npos)
        cfg = fuzzInfoFromBytes(data + at + mark.size(), size - at - mark.size(), "rigcfg");
    if (sel != nullptr) {
        const int rv = SPMM_CheckKeys(sel, cfg);
        if (rv != 0 && rv != -1)
            std::abort();
        /* a taken cycle count is one the run's loops can afford */
        if (rv == 0 && spmm.nCycWait > 1000000)
            std::abort();
        if (spmm.keysOnly != 0)
            std::abort();
    }
    InfoDestroy(cfg);
    InfoDestroy(sel);
    return 0;
}
