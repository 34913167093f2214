/*
 * Fuzz target of the parameter-file reader: any input is read without a crash or an
 * out-of-bounds access, and what the writer makes of it (with some keys changed) reads back to
 * the same text.
 */
#include "params/Params.h"
#include "params/infoInt.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return true;
    }();
    (void)quiet;

    /* A file in a folder that does not exist: relative includes fail, as they must. */
    const char* name = "/nonexistent-ks-fuzz/input.par";
    tInfo* inf = InfoCreate();
    infoReadBuffer(inf, name, (const char*)data, size);

    /* Exercise the getters over every key the input defined, and change a few keys from their
     * own values so that the writer regenerates lines too. */
    char** keys = InfoGetKeyList(inf, nullptr, INFO_KEYLIST_ALL);
    for (int i = 0; keys && keys[i]; i++) {
        int rows;
        double buf[16];
        iGetDoubleDef(inf, keys[i], 0);
        free(iGetTableDef(inf, keys[i], nullptr, 2, &rows));
        iGetTableBufOpt(inf, keys[i], buf, 16, -1, &rows);
        const char** lines = iGetTextOpt(inf, keys[i]);
        if (i % 3 == 1 && lines)
            InfoSetText(inf, keys[i], lines);
        free(lines);
        const char* v = iGetStringDef(inf, keys[i], nullptr);
        if (i % 3 == 2 && v)
            InfoSetString(inf, keys[i], *v ? v + 1 : "x");
    }
    StrVec_Free(keys);
    std::string once = infoRender(inf);

    tInfo* again = InfoCreate();
    infoReadBuffer(again, name, once.data(), once.size());
    if (infoRender(again) != once) {
        fprintf(stderr, "written text does not read back the same\n");
        abort();
    }
    InfoDestroy(again);
    InfoDestroy(inf);
    return 0;
}
