/*
 * FlexRay descriptions and CHI files come from the user's project: any description (up to the
 * first NUL; a CHI file "cc.chi" beside it from the rest) is read into controllers, frames and
 * signals in the line and the structured layout and freed again, without a crash, a leak, an
 * access beyond a buffer or a hang.
 */
#include "bus/can/RBSCanIf.h"
#include "bus/testing/RBSTestSim.h"
#include "base/Log.h"
#include "platform/fuzz/fuzzTempDir.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/Params.h"


#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        Log_SetHook([](int, const char*) { return 1; });   /* refusals only: bounded output */
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        ErrClass_SetWarnLimit(EC_General, 1 << 30, 1.0);
        static const tFRIfCardOps ops{[](int, int) { return 0; }, [](int, int) { return 0; },
                                      [](tInfo*, const char*, tRBSCardCfg*) { return strdup("generated"); }, nullptr,
                                      nullptr};
        FR_If_SetCardOps(&ops);
        const std::string d = ksFuzzTempDir("ks_fuzz_frdesc");
        EnvUtils_MkDirP(d.c_str());
        std::snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", d.c_str());
        return d;
    }();
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t n1 = nul ? static_cast<size_t>(nul - data) : size;
    const std::string descPath = dir + "/desc";
    ksFuzzWriteFile(descPath, data, n1);
    ksFuzzWriteFile(dir + "/cc.chi", nul ? nul + 1 : data + size, nul ? size - n1 - 1 : 0);

    tInfo* inf = InfoCreate();
    if (iReadFile(nullptr, inf, descPath.c_str(), "FlexRayParameters") >= 0) {
        for (int layout = 0; layout < 2; layout++) {
            tRBSCardCfg cfg[4]{};
            tRBS r{};
            r.kind = RBS_BUS_FlexRay;
            r.flags = 0;   /* the line layout takes PDU and gateway mode from its keys */
            r.desc = inf;
            for (int i = 0; i < 4; i++) {
                cfg[i].ccNr = static_cast<uint8_t>(i);
                cfg[i].cardNr = 1;
                cfg[i].flags = 1;
                cfg[i].cycleLen = 0.005;
                cfg[i].nStaticSlots = 10;
                r.CCs.fr[i].cfg = &cfg[i];
            }
            if (layout == 0)
                (void)FR_If_ReadDesc(inf, &r);
            else
                (void)FR_If_ReadCCs(inf, &r);
            for (tRBSCC& cc : r.CCs.fr) {
                std::free(cc.chiFName);
                std::free(cc.chiText);
                std::free(cc.prefix);
            }
            RBSTest_FreeSimContents(&r);
        }
    }
    InfoDestroy(inf);
    return 0;
}
