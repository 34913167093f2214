/*
 * CAN descriptions come from outside: any description file is read into frames, PDUs and ECUs
 * (in and out of PDU and gateway mode) and freed again, and its mapping texts are read, without
 * a crash, a leak or an access beyond a buffer.
 */
#include "bus/can/RBSCanIf.h"
#include "bus/testing/RBSTestSim.h"
#include "base/Log.h"
#include "params/Params.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return "/tmp/ks_fuzz_candesc_" + std::to_string(getpid());
    }();
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        return 0;
    fwrite(data, 1, size, fp);
    fclose(fp);
    tInfo* inf = InfoCreate();
    if (iReadFile(nullptr, inf, path.c_str(), "CANParameters") >= 0) {
        static const uint32_t modes[] = {0, RBS_F_PDUMode, RBS_F_PDUMode | RBS_F_GatewayMode | RBS_F_DictDefGw,
                                         RBS_F_GatewayMode | RBS_F_DictDefGw};
        for (uint32_t flags : modes) {
            tRBS r{};
            r.kind = (flags & RBS_F_GatewayMode) ? RBS_BUS_CANFD : RBS_BUS_CAN;
            r.flags = flags;
            r.desc = inf;
            RBS_ReadFrames(inf, &r, "", nullptr);
            const char* ecu = r.nECUs > 0 ? r.ECUs[0]->name : nullptr;
            RBS_ReadSignalMapping(inf, "TxMap", ecu, &r, 1);
            RBS_ReadSignalMapping(inf, "RxMap", ecu, &r, 0);
            RBSTest_FreeSimContents(&r);
        }
        tRBS r{};
        r.kind = RBS_BUS_CAN;
        r.desc = inf;
        CAN_If_ReadDesc(inf, &r);
        RBSTest_FreeSimContents(&r);
    }
    InfoDestroy(inf);
    unlink(path.c_str());
    return 0;
}
