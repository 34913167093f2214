/*
 * Lidar results come from outside processes: any bytes in the result buffer touch no
 * memory beyond what arrived and no point beyond a list's room. Three sensors share one
 * registered instance.
 */
#include "sensors/fuzz/rsiResultFuzz.h"
#include "sensors/rsi/LidarRSI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tGPUSensor* g = rsifuzz::instance(GPUType_LidarRSI, [](tGPUSensor* inst) {
        LidarRSI_Init();
        const tLidarRSISetup s[3] = {{"A", 1, inst}, {"B", 4, inst}, {"C", 8, nullptr}};
        LidarRSI_SetUp(s, 3);
    });
    return rsifuzz::feed(g, data, size, LidarRSI_ResultIn);
}
