/*
 * Fuzz target of the ASAP2 database in parameter-file form: any parameter file is read into a
 * database, declared, resolved and freed without a crash, an out-of-bounds access or a leak.
 */
#include "xcp/a2l/A2L.h"
#include "xcp/fuzz/fuzzA2L.h"

#include "core/Core.h"
#include "params/Params.h"
#include "params/fuzz/fuzzInfo.h"
#include "quantities/DDict.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzA2LInit();

    tInfo* inf = fuzzInfoFromBytes(data, size, "a2lparams");
    if (!inf)
        return 0;
    for (const char* prefix : {(const char*)nullptr, "ECU."}) {
        tA2LProject* p = A2L_ReadParams(inf, prefix);
        if (!p)
            continue;
        DDict_Init();
        if (fuzzA2LElements(p) < 20000) {
            A2L_DeclQuants(p, "XCP.", nullptr);
            for (int mi = 0; mi < p->nModules; mi++) {
                const tA2LModule& mod = p->Modules[mi];
                for (int i = 0; i < mod.nMeasurements; i++) {
                    std::string n = std::string("XCP.") + (mod.Name ? mod.Name : "") + "." +
                                    (mod.Measurements[i].Name ? mod.Measurements[i].Name : "");
                    int qt = 0;
                    A2L_VarAddress(p, n.c_str(), &qt);
                    A2L_MeasurementType(p, mi, i, nullptr);
                    A2L_MeasPhys(&mod, &mod.Measurements[i], -1.0);
                }
            }
        }
        A2L_FreeProject(p);
        DDict_Cleanup();
    }
    InfoDestroy(inf);
    return 0;
}
