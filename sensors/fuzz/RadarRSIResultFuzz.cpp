/*
 * Radar results come from outside processes: any bytes in the result buffer touch no memory
 * beyond what arrived and no detection beyond a sensor's room. Three sensors of all output
 * types share one registered instance.
 */
#include "sensors/fuzz/rsiResultFuzz.h"
#include "sensors/rsi/RadarRSI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tGPUSensor* g = rsifuzz::instance(GPUType_RadarRSI, [](tGPUSensor* inst) {
        RadarRSI_Init();
        const tRadarRSISetup s[3] = {{"A", 0, 4, 0, inst}, {"B", 2, 3, 4, inst}, {"C", 1, 8, 0, nullptr}};
        RadarRSI_SetUp(s, 3);
    });
    return rsifuzz::feed(g, data, size, RadarRSI_ResultIn);
}
