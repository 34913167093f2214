/*
 * The frame of the raw-signal kinds' result fuzz targets: one registered sensor instance with a
 * result buffer of 4096 bytes, the kind set up with three sensors on it, and each input copied
 * into the buffer and read by the kind's result reader. Every refusal is logged; the log is
 * swallowed so that the output stays bounded.
 */
#ifndef KS_SENSORS_FUZZ_RSIRESULTFUZZ_H
#define KS_SENSORS_FUZZ_RSIRESULTFUZZ_H

#include "base/Log.h"
#include "core/SimCore.h"
#include "sensors/gpu/GPUSensor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rsifuzz {

/* The instance of the given type, after setUpKind(instance) has made the kind's sensors. */
template <class SetUpKind>
tGPUSensor* instance(int type, SetUpKind setUpKind)
{
    Log_SetHook([](int, const char*) { return 1; });
    GPUSensorComm.SetBigAppMsgSize = [](int, int) { return 0; };
    SimCore_GPUSensor_Init();
    SimCore_GPUSensor_Register("fuzz", 1, 0, 7, -1);
    tGPUSensor* g = SimCore_GPUSensor_Assign(10, 0, type);
    SimCore_GPUSensor_SetResultSize(g, 4096);
    SimCore_GPUSensor_AllocResults();
    setUpKind(g);
    return g;
}

/* One input through the reader: exactly the bytes that arrived, the buffer's end their end. */
inline int feed(tGPUSensor* g, const uint8_t* data, size_t size, int (*resultIn)(tGPUSensor*))
{
    if (g == nullptr || size > static_cast<size_t>(g->ResultSize))
        return 0;
    std::memcpy(g->ResultBuf, data, size);
    g->ResultEnd = g->ResultBuf + size;
    g->State = GPUState_Buffering;
    resultIn(g);
    Log_Reset();   /* which drops the hook too: set it again for the next input */
    Log_SetHook([](int, const char*) { return 1; });
    return 0;
}

} // namespace rsifuzz

#endif
