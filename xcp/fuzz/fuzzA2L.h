/*
 * fuzzA2L.h: what the ASAP2 fuzz targets share: a quiet log and the number of quantities a
 * database would declare (each element is one, so the targets declare only small ones).
 */
#ifndef KS_XCP_FUZZ_FUZZA2L_H
#define KS_XCP_FUZZ_FUZZA2L_H

#include "xcp/a2l/A2L.h"

#include "core/Core.h"

#include <cstdint>

inline void fuzzA2LInit()
{
    static bool once = [] {
        Log_SetHook([](int, const char*) { return 1; });
        A2L_Init();
        return true;
    }();
    (void)once;
}

inline int64_t fuzzA2LElements(const tA2LProject* p)
{
    int64_t n = 0;
    for (int mi = 0; mi < p->nModules; mi++)
        for (int i = 0; i < p->Modules[mi].nMeasurements; i++)
            n += p->Modules[mi].Measurements[i].ArraySize > 0 ? p->Modules[mi].Measurements[i].ArraySize : 0;
    return n;
}

#endif
