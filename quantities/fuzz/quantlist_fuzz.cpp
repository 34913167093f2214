// Reads arbitrary bytes as a KS_QUANTLIST file of pseudo quantities.
#include "core/Core.h"
#include "quantities/DDict.h"
#include "platform/fuzz/fuzzTempDir.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = ksFuzzTempDir("ks_quantlist_fuzz") + "/list";
    FILE* fp = fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    fwrite(data, 1, size, fp);
    fclose(fp);
    Log_Reset();
    Log_SetHook([](int, const char*) { return 1; });   /* refusals only: no output per input */
    DDict_Init();
    DDict_ReadQuantList(path.c_str());
    for (int i = 0; i < DDict_Count(); i++)
        DDict_GetSorted(i);
    DDict_Cleanup();
    return 0;
}
