/*
 * Fuzz target of the expression compiler: any text compiles or is refused with a message, and
 * what compiles evaluates (with and without a frame) without a crash or an out-of-bounds access.
 * The first byte picks the entry point: one text, lines, or lines with a name resolver.
 */
#include "quantities/DDict.h"
#include "quantities/RTExpr.h"
#include "base/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Vars {
    double   d = 1.5;
    float    f = 2.5f;
    int64_t  ll = -3;
    uint64_t ull = 4;
    int32_t  i = -5;
    uint32_t ui = 6;
    int16_t  s = -7;
    uint16_t us = 8;
    int8_t   c = -9;
    uint8_t  uc = 10;
};
Vars vars;
alignas(8) unsigned char frame[64];

int resolve(void*, const char* name, int, int assigned, void** addr, long* off)
{
    if (strncmp(name, "IF::", 4) == 0) {
        /* IF::<kind letter>: a frame slot of every frame kind, 8 bytes apart */
        const char k = name[4];
        if (k >= 'a' && k <= 'h') {
            *off = (k - 'a') * 8;
            return 22 + (k - 'a');
        }
        if (k == 'i' || k == 'j') {
            *off = (k - 'a') * 4;
            return 22 + (k - 'a');
        }
        return 40;
    }
    if (strcmp(name, "FMU::out") == 0) {
        *addr = &vars.d;
        return assigned ? -2 : 2;
    }
    if (strcmp(name, "FMU::n") == 0) {
        *addr = &vars.i;
        return 5;
    }
    return 40;
}

void declare()
{
    DDict_Init();
    DDefDouble(nullptr, "Car.v", "m/s", &vars.d, DVA_VC);
    DDefFloat(nullptr, "F", "", &vars.f, DVA_None);
    DDefLLong(nullptr, "LL", "", &vars.ll, DVA_None);
    DDefULLong(nullptr, "ULL", "", &vars.ull, DVA_None);
    DDefInt(nullptr, "I", "", &vars.i, DVA_None);
    DDefUInt(nullptr, "UI", "", &vars.ui, DVA_None);
    DDefShort(nullptr, "S", "", &vars.s, DVA_None);
    DDefUShort(nullptr, "US", "", &vars.us, DVA_None);
    DDefChar(nullptr, "C", "", reinterpret_cast<signed char*>(&vars.c), DVA_None);
    DDefFlags(DDefUChar(nullptr, "UC", "", &vars.uc, DVA_None), DDICT_FLAG_RDONLY);
}

bool setUp()
{
    Log_SetHook([](int, const char*) { return 1; });
    declare();
    RTExpr_SetManJumpHook([](int) { return 0; }, [](const char* t) { return t && *t ? 0 : -1; });
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = setUp();
    (void)ready;
    /* Every new name leaves a placeholder; start a fresh dictionary now and then. */
    static int runs = 0;
    if (++runs % 1000 == 0) {
        DDict_Cleanup();
        declare();
    }
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    std::vector<const char*> ptrs;
    for (const std::string& l : lines)
        ptrs.push_back(l.c_str());
    ptrs.push_back(nullptr);

    UDF* u = nullptr;
    int rv;
    if (mode == 0)
        rv = UDF_Compile(&u, text.c_str(), "Fuzz");
    else if (mode == 1)
        rv = UDF_CompileLines(&u, ptrs.data(), nullptr);
    else
        rv = UDF_CompileWithResolver(&u, ptrs.data(), "Fuzz", resolve, nullptr);
    if (rv < 0 && u)
        __builtin_trap();   /* a failed compilation hands out nothing */
    double v;
    RTExpr_SetCycleState(data[0], 1.0, 2.0);
    UDF_Eval(u, &v);
    UDF_EvalFrame(u, &v, frame);
    RTExpr_CheckPlaceholders();
    UDF_Delete(u);
    return 0;
}
