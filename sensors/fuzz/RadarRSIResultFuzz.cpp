/*
 * Radar results come from outside processes: any bytes in the result buffer touch no memory
 * beyond what arrived and no detection beyond a sensor's room. Three sensors of all output
 * types share one registered instance.
 */
#include "core/base/Log.h"
#include "core/SimCore.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/RadarRSI.h"

#include <cstdint>
#include <cstring>

namespace {

tGPUSensor* setUp()
{
    GPUSensorComm.SetBigAppMsgSize = [](int, int) { return 0; };
    SimCore_GPUSensor_Init();
    SimCore_GPUSensor_Register("fuzz", 1, 0, 7, -1);
    tGPUSensor* g = SimCore_GPUSensor_Assign(10, 0, GPUType_RadarRSI);
    SimCore_GPUSensor_SetResultSize(g, 4096);
    SimCore_GPUSensor_AllocResults();
    RadarRSI_Init();
    const tRadarRSISetup s[3] = {{"A", 0, 4, 0, g}, {"B", 2, 3, 4, g}, {"C", 1, 8, 0, nullptr}};
    RadarRSI_SetUp(s, 3);
    return g;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    /* every refusal is logged: swallowed, so that the output stays bounded */
    static const bool quiet = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return true;
    }();
    (void)quiet;
    static tGPUSensor* g = setUp();
    if (g == nullptr || size > static_cast<size_t>(g->ResultSize))
        return 0;
    std::memcpy(g->ResultBuf, data, size);
    g->ResultEnd = g->ResultBuf + size;
    g->State = GPUState_Buffering;
    RadarRSI_ResultIn(g);
    Log_Reset();   /* which drops the hook too: set it again for the next input */
    Log_SetHook([](int, const char*) { return 1; });
    return 0;
}
