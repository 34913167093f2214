/*
 * The model check's selection file (Data/Misc/ModelCheck of the user's project): any file is
 * read into the checks' weights or refused with a message, and its "OutputDir" names a folder
 * inside the output or project folder or is refused; nothing may crash or leak. The log is
 * swallowed, so that the output stays bounded.
 */
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "platform/fuzz/fuzzTempDir.h"
#include "quantities/ModelCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        Log_SetHook([](int, const char*) { return 1; });   /* refusals only: bounded output */
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        const std::string d = ksFuzzTempDir("ks_fuzz_mcsel");
        std::filesystem::create_directories(d + "/Data/Misc");
        std::filesystem::create_directories(d + "/SimOutput");
        std::snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", d.c_str());
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s/Data", d.c_str());
        std::snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s/SimOutput", d.c_str());
        SimCore.SimParam = nullptr;
        return d;
    }();
    ksFuzzWriteFile(dir + "/Data/Misc/ModelCheck", data, size);
    if (ModelCheck_ReadSelection() >= 0) {
        if (SimCore.ModelCheckInf == nullptr)
            std::abort();
        char buf[sizeof SimCore.Dir.ModelCheck];
        (void)ModelCheck_DirOf(SimCore.ModelCheckInf, buf, sizeof buf);
    }
    ModelCheck_Close();   /* frees the selection */
    return 0;
}
