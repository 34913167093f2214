/*
 * The model check's "OutputDir" comes from the user's selection file: any value either names a
 * folder inside the output or project folder or is refused with a message, never a place
 * outside them.
 */
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "quantities/ModelCheck.h"
#include "platform/fuzz/fuzzTempDir.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path base = [] {
        Log_SetHook([](int, const char*) { return 1; });   /* refusals only: bounded output */
        const fs::path d = fs::path(ksFuzzTempDir("ks_fuzz_mcdir")) / "proj";   /* removed at the end */
        fs::create_directories(d / "SimOutput");
        std::snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", d.c_str());
        std::snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s", (d / "SimOutput").c_str());
        return fs::canonical(d);
    }();
    std::string value(reinterpret_cast<const char*>(data), size);
    for (char& c : value)
        if (c == '\0' || c == '\n' || c == '\r')
            c = '_';
    tInfo* sel = InfoCreate();
    InfoSetString(sel, "OutputDir", value.c_str());
    char buf[sizeof SimCore.Dir.ModelCheck];
    if (ModelCheck_DirOf(sel, buf, sizeof buf) == 0) {
        /* lexically below the project folder: no part of the result may climb out */
        const fs::path got = fs::path(buf).lexically_normal();
        auto b = base.begin();
        auto g = got.begin();
        for (; b != base.end(); ++b, ++g)
            if (g == got.end() || *g != *b)
                std::abort();
        for (; g != got.end(); ++g)
            if (*g == "..")
                std::abort();
    }
    InfoDestroy(sel);
    return 0;
}
