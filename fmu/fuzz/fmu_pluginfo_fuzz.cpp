/* Fuzz target of the pluginfo file of an FMU imported into a project: the first byte chooses the
 * model description beside it (plain FMI 2.0 or OSMP, from the description corpus), the rest is
 * the pluginfo. The catalogue takes the entry or refuses it with a message (the platform binary
 * is missing, so a taken pluginfo ends at that check), never crashes or leaks. The log is
 * swallowed, so that the output stays bounded. */
#include "fmu/FMU.h"
#include "fmu/fmuInt.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "platform/fuzz/fuzzTempDir.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef KS_FUZZ_FMU_CORPUS
#error "KS_FUZZ_FMU_CORPUS: the folder of the description corpus"
#endif

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string proj = [] {
        Log_SetHook([](int, const char*) { return 1; });
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        const std::string d = ksFuzzTempDir("ks_fuzz_pluginfo");
        std::filesystem::create_directories(d + "/Plugins/Fuzz");
        ksFuzzWriteFile(d + "/Plugins/Fuzz.fmu", "PK", 2);   /* the catalogue looks for the archive */
        std::snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", d.c_str());
        return d;
    }();
    static const std::string descr[2] = {readAll(KS_FUZZ_FMU_CORPUS "/dahlquist2.xml"),
                                         readAll(KS_FUZZ_FMU_CORPUS "/osmp.xml")};
    if (size < 1)
        return 0;
    const std::string& xml = descr[data[0] % 2];
    ksFuzzWriteFile(proj + "/Plugins/Fuzz/modelDescription.xml", xml.data(), xml.size());
    ksFuzzWriteFile(proj + "/Plugins/Fuzz.pluginfo", data + 1, size - 1);
    FMU_Init();
    FMU_Register_Proxy(ModelClass_Brake, nullptr);
    FMU_Register_OSMP_Input([](void**, int32_t*) {}, [](void*) {}, "SensorView");
    SimCore.TestRun.StartNo++;   /* every input is looked at anew */
    (void)fmucat_get_entry(ModelClass_Brake, "Fuzz");
    FMU_Cleanup();
    return 0;
}
