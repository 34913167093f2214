/*
 * Ultrasonic results come from outside processes: any bytes in the result buffer touch no memory
 * beyond what arrived, and every echo lands in a list of a known sensor. Three sensors share one
 * registered instance.
 */
#include "sensors/fuzz/rsiResultFuzz.h"
#include "sensors/rsi/USonicRSI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tGPUSensor* g = rsifuzz::instance(GPUType_USonicRSI, [](tGPUSensor* inst) {
        USonicRSI_Init();
        const tUSonicRSISetup s[3] = {{"A", 1, inst, 2.0}, {"B", 4, inst, 2.0}, {"C", 8, nullptr, 3.0}};
        USonicRSI_SetUp(s, 3);
    });
    return rsifuzz::feed(g, data, size, USonicRSI_ResultIn);
}
