/*
 * Fuzz target of the A2L reader: any input is read, declared as quantities, resolved and
 * freed without a crash, an out-of-bounds access or a leak.
 */
#include "xcp/a2l/A2L.h"
#include "xcp/fuzz/fuzzA2L.h"

#include "core/Core.h"
#include "quantities/DDict.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

// Writes the input to a temporary file, because the reader takes a path, and runs it through two
// passes that differ in name filter and ASAP1B setting. Each pass reads a project, declares its
// quantities in a fresh dictionary, looks up and converts its elements, then frees both, so no
// state reaches the next pass.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzA2LInit();

    // The process id keeps parallel fuzzing processes from overwriting each other's input.
    const std::string path = "/tmp/ks_fuzz_a2l_" + std::to_string(getpid()) + ".a2l";
    FILE* fp = fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    fwrite(data, 1, size, fp);
    fclose(fp);

    /* with and without a name filter, the second with the ASAP1B switch on */
    static const char* const patterns[] = {"*a*", "v", nullptr};
    for (int pass = 0; pass < 2; pass++) {
        if (pass)
            setenv("ASAP1B", "a", 1);
        else
            unsetenv("ASAP1B");
        tA2LProject* p = A2L_ReadFile(path.c_str(), pass ? patterns : nullptr);
        if (!p)
            continue;
        DDict_Init();
        // Bounds the time spent on one input; a larger project is still freed below.
        if (fuzzA2LElements(p) < 20000) {
            A2L_DeclQuants(p, "XCP.F.", pass ? patterns : nullptr);
            for (int mi = 0; mi < p->nModules; mi++) {
                const tA2LModule& mod = p->Modules[mi];
                for (int i = 0; i < mod.nMeasurements; i++) {
                    // The suffix asks for element 1 even of scalars, so index checks are
                    // exercised; missing names become empty strings.
                    std::string n = std::string(mod.Name ? mod.Name : "") + "." +
                                    (mod.Measurements[i].Name ? mod.Measurements[i].Name : "") + "[1]";
                    tA2LVarRef r{};
                    if (A2L_VarRef(p, n.c_str(), &r) == 0) {
                        // 1e300 is beyond the range of float and the integer types, which tests
                        // the conversion on writing.
                        A2L_VarSet(&r, 1e300);
                        A2L_VarGet(&r);
                    }
                    A2L_MeasurementType(p, mi, i, nullptr);
                    A2L_MeasPhys(&mod, &mod.Measurements[i], 3.0);
                }
                for (int i = 0; i < mod.nCharacteristics; i++)
                    A2L_CharacteristicType(p, mi, i, nullptr);
            }
        }
        A2L_FreeProject(p);
        DDict_Cleanup();
    }
    unsetenv("ASAP1B");
    unlink(path.c_str());
    return 0;
}
