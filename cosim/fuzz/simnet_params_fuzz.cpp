// The SimNet start-up file (SimNetParameters) as SimNet_Init reads it, for the master or a
// secondary: any file is taken or refused with a message; what is taken has its application
// count within 1..SIMNET_MAX_APPS, its id below it and one record per application. Nothing may
// crash or leak. The first byte chooses the application id (0 to 3), the rest is the file. The
// log is swallowed, so that the output stays bounded.
#include "base/KSThread.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "cosim/simnet/simnetInt.h"
#include "platform/fuzz/fuzzTempDir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        Log_SetHook([](int, const char*) { return 1; });
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        /* no helper thread: its loop would only sleep */
        KSTh_SetSingleThread();
        const std::string d = ksFuzzTempDir("ks_fuzz_simnetpar");
        std::filesystem::create_directories(d + "/Config");
        return d;
    }();
    if (size < 1)
        return 0;
    ksFuzzWriteFile(dir + "/Config/SimNetParameters", data + 1, size - 1);
    snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir.c_str());
    SimCore.Dir.ConfigExt[0] = '\0';
    SimCore.Dir.Home[0] = '\0';
    SimCore.State = SCState_Idle;
    SimCore.SimNetId = data[0] % 4;
    SimNet_Init();
    if (SimNet.Mode != SimNet_Mode_Off) {
        if (SimNet.nAlloc < 1 || SimNet.nAlloc > SIMNET_MAX_APPS || SimNet.AppID >= SimNet.nAlloc ||
            (int)SimNet.App.size() != SimNet.nAlloc || (int)SimNet.VhclData.size() != SimNet.nAlloc)
            std::abort();
    }
    SimNet_Cleanup();
    SimCore.SimNetId = -1;
    SimCore_SetInstance("");
    return 0;
}
