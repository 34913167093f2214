/* The raw-signal sensor tests of result messages: one sensor process ("h") with a sensor of
 * the kind assigned to it and room for 4096 result bytes, and a message handed to the kind's
 * result reader as the process link hands it over. */
#ifndef KS_SENSORS_TESTS_RSIRESULTTESTUTIL_H
#define KS_SENSORS_TESTS_RSIRESULTTESTUTIL_H

#include "sensors/gpu/GPUSensor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace sensortest {

/* The assigned sensor of gpuType, NULL when the process or its result buffers could not be made
 * (a failure of the test). */
inline tGPUSensor* rsiResultProcess(int gpuType)
{
    EXPECT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
    tGPUSensor* g = SimCore_GPUSensor_Assign(10, 0, gpuType);
    if (g == nullptr)
        return nullptr;
    SimCore_GPUSensor_SetResultSize(g, 4096);
    const int alloc = SimCore_GPUSensor_AllocResults();
    EXPECT_EQ(alloc, 0);
    return alloc == 0 ? g : nullptr;
}

/* The message m as the sensor's buffered result, then the reader's answer. */
template <class Byte>
int rsiFeed(tGPUSensor* g, const std::vector<Byte>& m, int (*resultIn)(tGPUSensor*))
{
    std::memcpy(g->ResultBuf, m.data(), m.size());
    g->ResultEnd = g->ResultBuf + m.size();
    g->State = GPUState_Buffering;
    return resultIn(g);
}

} // namespace sensortest

#endif
