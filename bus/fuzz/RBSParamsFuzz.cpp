/*
 * The rest-bus parameter file comes from the user's project: any text, read as the file that
 * names the simulations (with one CAN description beside it), configures them or is refused
 * without a crash, an access beyond what was read or a hang; every simulation it leaves stays
 * inside the table.
 */
#include "bus/rbs/RBS.h"
#include "base/Log.h"
#include "platform/fuzz/fuzzTempDir.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/Info.h"
#include "quantities/DDict.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void put(const std::string& path, const std::string& text)
{
    ksFuzzWriteFile(path, text.data(), text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        Log_SetHook([](int, const char*) { return 1; });   /* refusals only: bounded output */
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        ErrClass_SetWarnLimit(EC_General, 1 << 30, 1.0);
        const std::string d = ksFuzzTempDir("ks_fuzz_rbsparams");
        EnvUtils_MkDirP(d.c_str());
        std::snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", d.c_str());
        put(d + "/a.CANParameters",
            "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-CANParameters 1\n"
            "TxFrame.0 = Brake 0x1A5 1 8 0 0 ESP\nTxFrame.0.PDUs:\n\tBrakePDU 0 LSB\n"
            "PDU.BrakePDU = 8\nPDU.BrakePDU.TxMode = Cyclic 20000\nPDU.BrakePDU.Signals:\n"
            "\tPressure 16 0 LSB \"bar\" UINT16 LINEAR 0\nPDU.BrakePDU.Signal.0.Coding. = [0, 65535] 0 0.1\n");
        DDict_Init();
        RBS_ModuleInit();
        return d;
    }();
    /* a new name each time: an unchanged file would not be read again */
    static unsigned n = 0;
    const std::string name = "rbs" + std::to_string(n++);
    put(dir + "/" + name, std::string(reinterpret_cast<const char*>(data), size));
    tInfo* sp = InfoCreate();
    InfoSetString(sp, "RBSParameters", name.c_str());
    (void)RBS_Config_Read(sp, nullptr);
    if (RBS_GetCount() < 0 || RBS_GetCount() > RBS_MAX_SIM)
        std::abort();
    InfoDestroy(sp);
    RBS_Cleanup();
    RBS_ModuleInit();
    unlink((dir + "/" + name).c_str());
    return 0;
}
