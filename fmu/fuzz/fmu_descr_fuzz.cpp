/* Fuzz target of the model-description reader: any bytes as modelDescription.xml must be
 * refused with a message or read into a consistent entry, never crash or leak. */
#include "fmu/fmuInt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "base/Log.h"
#include "platform/fuzz/fuzzTempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string path = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return ksFuzzTempDir("ks_fuzz_fmu_descr") + "/modelDescription.xml";   /* removed at the end */
    }();
    FILE* fp = fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    fwrite(data, 1, size, fp);
    fclose(fp);
    FMU_Init();
    auto* e = static_cast<tFMU_Descr*>(calloc(1, sizeof(tFMU_Descr)));
    e->Name = strdup("Fuzz");
    e->DescrPath = strdup(path.c_str());
    e->PlugInfo = nullptr;
    if (fmu_parse_description(e) == 0) {
        for (int i = 0; i < e->nVar; i++)
            if (!e->Var[i].Name || e->Var[i].Group >= FMUVar_nGroups)
                abort();
    }
    fmu_free_entry(e);
    FMU_Cleanup();
    return 0;
}
