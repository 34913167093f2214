/*
 * Binding texts come from parameter files: any text binds a registered function with at most
 * four arguments, or nothing (with the warning), without a crash or an access beyond the text.
 */
#include "bus/rbs/RBS.h"
#include "base/Log.h"
#include "params/Params.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int hook(tRBS*, void*, tRBSBinding*)
{
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        Log_SetHook([](int, const char*) { return 1; });
        for (const char* n : {"f", "crc", "0x10", "a b"})
            RBS_HookFunc_Register(n, RBS_HK_HookFunc, reinterpret_cast<tRBSFunc>(hook));
        return true;
    }();
    (void)ready;
    std::string text;
    for (size_t i = 0; i < size; i++)
        if (data[i] != '\0' && data[i] != '\n')
            text += static_cast<char>(data[i]);

    tRBSBinding b{};
    if (RBS_HookFunc_Bind(text.c_str(), RBS_HK_HookFunc, &b, nullptr, nullptr) &&
        (b.nArgs < 0 || b.nArgs > RBS_BIND_MAXARGS))
        abort();
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "Rx.E.HookFunc", text.c_str());
    tRBS rbs{};
    tRBSHook cell{};
    RBS_Func_BindParam(inf, &rbs, "Rx.E", "HookFunc", static_cast<int>(size % 3), RBS_HK_HookFunc, &cell.func,
                       &cell.bind, &rbs, nullptr);
    if (cell.func && cell.bind.nArgs > RBS_BIND_MAXARGS)
        abort();
    InfoDestroy(inf);
    return 0;
}
