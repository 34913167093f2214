// Received SimNet datagrams: any bytes must be refused or accepted without reading beyond the
// datagram, and an accepted message must hold what its kind needs.
#include "base/Log.h"
#include "cosim/simnet/SimNetMsg.h"
#include "core/SimCore.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    /* every refusal is logged: swallowed, so that the output stays bounded */
    static const bool quiet = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return true;
    }();
    (void)quiet;
    if (size < 3)
        return 0;
    /* the first bytes choose the receiver's view: applications, traffic objects, lights */
    const int nAlloc = 1 + data[0] % 100, nTrf = data[1] % 301, nTL = data[2] % 101;
    /* an exact copy, so that a read past the datagram is a sanitizer report */
    std::vector<uint8_t> msg(data + 3, data + size);
    const int len = (int)msg.size();
    const int id = simnet_MsgCheck(msg.empty() ? nullptr : msg.data(), len, nAlloc, nTrf, nTL);
    if (id < 0)
        return 0;
    if (len < (int)sizeof(tSimNet_Msg_Hdr) || len > (int)sizeof(tSimNet_Union_Msg))
        abort();
    tSimNet_Msg_Hdr h;
    memcpy(&h, msg.data(), sizeof h);
    if (h.AppID >= (uint32_t)nAlloc || h.MsgID != id)
        abort();
    if (id == SimNet_Msg_M2S_Simulate && len < SimNet_M2S_SimulateLen(nTrf, nTL))
        abort();
    if (id == SimNet_Msg_UserData) {
        int32_t n;
        memcpy(&n, msg.data() + offsetof(tSimNet_Msg_UserData, Len), 4);
        if (n < 0 || n > SIMNET_USERDATA_MAX || len < 48 + n)
            abort();
    }
    return 0;
}
