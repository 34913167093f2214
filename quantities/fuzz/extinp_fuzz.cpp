// Reads arbitrary bytes as an external-input replay file and replays it a little.
#include "core/Core.h"
#include "params/Info.h"
#include "quantities/ExtInp.h"
#include "platform/fuzz/fuzzTempDir.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    /* one file, rewritten per input, in a folder removed when the process ends */
    static const std::string path = ksFuzzTempDir("ks_extinp_fuzz") + "/replay";
    FILE* fp = fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    fwrite(data, 1, size, fp);
    fclose(fp);
    Log_Reset();
    Log_SetHook([](int, const char*) { return 1; });   /* refusals only: no output per input */
    tInfo* tr = InfoCreate();
    InfoSetString(tr, "ExtInp.FName", path.c_str());
    InfoSetString(tr, "ExtInp.RefCh", size > 0 && (data[0] & 1) ? "56" : "0");
    if (ExtInp_New(tr) == 0) {
        double v, s;
        for (int ch = 0; ch < EXTINP_nCH; ch++)
            ExtInp_Interpolate(0.5 * ch, ch, &v, &s);
        for (int i = 0; i < 10; i++)
            ExtInp_Step(0.1 * i, 1.0 * i, i % 4);
    }
    ExtInp_Delete();
    InfoDestroy(tr);
    return 0;
}
