/*
 * The material library of the raw-signal sensors (Sensor/MaterialLib of the user's project): any
 * file is read into the materials the sensors' render processes are sent, or refused with a
 * message, without a crash, an allocation beyond the documented count or a leak. The log and the
 * animation messages go nowhere, so that the output stays bounded.
 */
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "platform/fuzz/fuzzTempDir.h"
#include "sensors/rsi/RSI.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        Log_SetHook([](int, const char*) { return 1; });   /* refusals only: bounded output */
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        const std::string d = ksFuzzTempDir("ks_fuzz_materiallib");
        std::filesystem::create_directories(d + "/Sensor");
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", d.c_str());
        return d;
    }();
    ksFuzzWriteFile(dir + "/Sensor/MaterialLib", data, size);
    (void)RSI_ReadMaterialLib();
    InfoParam_Bind(113, nullptr);   /* the library's object goes with its binding */
    return 0;
}
