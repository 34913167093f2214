// Received ADAS-RP datagrams: any bytes must be dropped or queued without reading past them;
// a batch never queues more than ten records.
#include "base/Log.h"
#include "core/SimCore.h"
#include "cosim/adasrp/ADASRP.h"
#include "params/Info.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    /* every refusal is logged: swallowed, so that the output stays bounded */
    static const bool quiet = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return true;
    }();
    (void)quiet;
    static bool init = false;
    if (!init) {
        /* a queue to fill: the connection opens towards a port nothing listens on */
        SimCore.SimParam = InfoCreate();
        InfoSetString(SimCore.SimParam, "ADASRP.Host", "127.0.0.1");
        InfoSetString(SimCore.SimParam, "ADASRP.Port", "40999");
        if (ADASRP_TestRun_Start() != 0 || ADASRP_GetInfo().QueueCapacity <= 0)
            abort();
        init = true;
    }
    if (size > 256)
        return 0;   /* the coupling reads at most 256 bytes */
    const int32_t before = ADASRP_GetInfo().nReceived;
    std::vector<uint8_t> d(data, data + size);
    ADASRP_HandleDatagram(d.empty() ? nullptr : d.data(), (int)d.size());
    if (ADASRP_GetInfo().nReceived - before > 10)
        abort();
    return 0;
}
