/*
 * Legacy radar results come from outside processes: any bytes in the result buffer touch no
 * memory beyond what arrived and no channel beyond a list's room. Three sensors share one
 * registered instance.
 */
#include "sensors/fuzz/rsiResultFuzz.h"
#include "sensors/rsi/RadarRSILeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tGPUSensor* g = rsifuzz::instance(GPUType_RadarRSILeg, [](tGPUSensor* inst) {
        RadarRSILeg_Init();
        const tRadarRSILegSetup s[3] = {{"A", 1, inst}, {"B", 4, inst}, {"C", 8, nullptr}};
        RadarRSILeg_SetUp(s, 3);
    });
    return rsifuzz::feed(g, data, size, RadarRSILeg_ResultIn);
}
