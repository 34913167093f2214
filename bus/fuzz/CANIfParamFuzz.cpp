/*
 * CANIfParameters comes from outside: any file gives a table (or none) whose records keep their
 * terminator, and initialising, polling and cleaning it up stays within its buffers.
 */
#include "bus/can/CANIf.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "platform/fuzz/fuzzTempDir.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        Log_SetHook([](int, const char*) { return 1; });
        const std::string s = ksFuzzTempDir("ks_fuzz_canif");   /* removed at the end */
        snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", s.c_str());
        return s;
    }();
    const std::string path = dir + "/CANIfParameters";
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        return 0;
    fwrite(data, 1, size, fp);
    fclose(fp);
    if (CANIf_Param_Get(nullptr, nullptr) == 0) {
        if (CANIf_Count < 0 || (CANIf_Count > 0 && CANIf_Table[CANIf_Count] != nullptr))
            abort();
        CANIf_Init();
        CANIf_Poll(0);
        for (int i = 0; i < CANIf_Count; i++)
            if (CANIf_Open(CANIf_Table[i]->alias) > i)
                abort();
    }
    CANIf_Cleanup();
    unlink(path.c_str());
    return 0;
}
