/* The powertrain keys beyond the engine map come from the user's data set: any data set, read as
 * the vehicle's keys, is taken by the gearbox ratio table, the gearbox frame's common keys and the
 * control's configuration or refused with a message, without a crash or an access beyond the
 * tables; what is taken has no gear ratio of 0 and no forward ratio at or below 0. */
#include "powertrain/PowerTrain.h"
#include "powertrain/components/PTTransmKinds.h"

#include "base/Log.h"
#include "params/Info.h"
#include "params/Params.h"
#include "platform/fuzz/fuzzTempDir.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        Log_SetHook([](int, const char*) { return 1; });   /* refusals only: bounded output */
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        return ksFuzzTempDir("ks_fuzz_ptkeys") + "/Vehicle";   /* removed at the end */
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fputs("#QUORVANT1 - Do not remove this line!\n", f);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    tInfo* inf = InfoCreate();
    if (iReadFile(nullptr, inf, path.c_str(), "fuzz") >= 0) {
        const int err0 = iGetErrorCount() + Log_nError;
        if (tPTGearBoxGears* g = PTGearBox_GearsNew(inf, "PowerTrain.GearBox.", "GB")) {
            if (iGetErrorCount() + Log_nError == err0) {
                for (int k = 1; k <= g->nFGears; k++)
                    if (!(g->iFwd[k] > 0))
                        std::abort();
                for (int k = 1; k <= g->nBGears; k++)
                    if (g->iBwd[k] == 0 || !std::isfinite(g->iBwd[k]))
                        std::abort();
            }
            PTGearBox_GearsDelete(g);
        }
        tPTGearBoxCfgIF gcfg{};
        (void)PTGearBox_ReadCommon(inf, &gcfg, "fuzz", "");
        tPowerTrainCfgIF pcfg{};
        (void)PowerTrain_ReadCfgIF(inf, &pcfg, "fuzz");
    }
    InfoDestroy(inf);
    return 0;
}
