/*
 * Received frames come from outside: any bytes taken as a classic or a CAN FD message reach a
 * receive frame or the routing with no more bytes than the message holds.
 */
#include "bus/can/RBSCanIf.h"
#include "base/Log.h"
#include "params/Params.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int sink(int, int, tCANMsg*)
{
    return 0;
}

int sinkFD(int, int, tCANFDMsg*)
{
    return 0;
}

// Built once and kept for the whole process, so receive state carries over from one input to the
// next.
struct Sim {
    tInfo* par = InfoCreate();
    tInfo* desc = InfoCreate();
    tRBS   r{};
    Sim()
    {
        InfoSetString(par, "RBS.0.CAN_If.0", "A M7 0 0");
        InfoSetString(par, "RBS.0.CAN_If.1", "B M7 1 0");
        InfoSetString(par, "RBS.0.CAN_If.2", "C M1 2 0");
        InfoSetString(desc, "GatewayMode", "1");
        InfoSetString(desc, "PDUMode", "0");
        // Frames 0 and 1 share identifier 0x123 and differ in format, so a lookup by identifier
        // alone could not tell them apart.
        InfoSetString(desc, "Frame.0", "Std 0x123 0 8 0 0 E");
        InfoSetString(desc, "Frame.0.RecvIf", "0");
        InfoSetString(desc, "Frame.1", "Fd 0x123 0 64 1 1 E");
        InfoSetString(desc, "Frame.1.RecvIf", "2");
        InfoSetString(desc, "Frame.2", "Ext 0x1 1 4 0 0 E");
        InfoSetString(desc, "Frame.2.RecvIf", "1");
        r.kind = RBS_BUS_CANFD;
        r.flags = RBS_F_GwRouteUnknown;
        // Set before CAN_If_Config, whose arguments carry the description only through r.
        r.desc = desc;
        CAN_If_Config(&r, par, "RBS.0");
        for (int i = 0; i < 3; i++) {
            // Set after the configuration, which fills the slots and could replace earlier values.
            r.CCs.can[i].send = sink;
            r.CCs.can[i].sendFD = sinkFD;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Sim* sim = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return new Sim;
    }();
    tRBS& r = sim->r;
    // Each step consumes one CAN FD message; the last chunk may be shorter.
    for (size_t off = 0; off < size; off += sizeof(tCANFDMsg)) {
        const size_t n = size - off;
        // Zeroed first, so a short last chunk leaves the remaining fields 0.
        tCANMsg m{};
        memcpy(&m, data + off, n < sizeof m ? n : sizeof m);
        tCANFDMsg fm{};
        memcpy(&fm, data + off, n < sizeof fm ? n : sizeof fm);
        // The chunk's first byte picks the interface and is also part of both messages: 7 gives
        // slot 1.
        const int slot = static_cast<int>(data[off] % 3);
        // The same bytes go in as a classic and then as a CAN FD message, with length fields
        // unchecked here.
        CAN_If_RxCallback(r.CCs.can[slot].slot, 0, &m, &r.CCs.can[slot]);
        CAN_If_RxCallbackFD(r.CCs.can[slot].slot, 0, &fm, &r.CCs.can[slot]);
        // Checked after every pair of callbacks, so a bad length stops at the chunk that caused
        // it.
        for (int i = 0; i < r.nRxFrames; i++)
            if (r.RxFrames[i]->xferLen < 0 || r.RxFrames[i]->xferLen > 64)
                abort();
    }
    return 0;
}
