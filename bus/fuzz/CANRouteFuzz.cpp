/*
 * Routing lines come from outside: any text gives routes whose slots are the simulation's own,
 * and routing any frame over them stays within the message buffers.
 */
#include "bus/can/RBSCanIf.h"
#include "base/Log.h"
#include "params/Params.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Forwarded classic frames end here, so routing needs no real interface.
int sink(int, int, tCANMsg* m)
{
    // The last data byte picks the result, which lets an input drive both accepted and failing
    // sends.
    return m->data[7] == 0xFF ? -1 : 0;
}

int sinkFD(int, int, tCANFDMsg* m)
{
    return m->data[63] == 0xFF ? -1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser runs once per process, so repeated calls do not install the log hook
    // again.
    static bool ready = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return true;
    }();
    (void)ready;
    // One empty line to start with keeps back() valid, even for empty input.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n')
            lines.emplace_back();
        else if (data[i] != '\0' && data[i] != '\r')
            lines.back() += static_cast<char>(data[i]);
    }
    std::vector<const char*> ptrs;
    // The pointers borrow from lines, which must not change until InfoSetText has run.
    for (const std::string& l : lines)
        ptrs.push_back(l.c_str());
    ptrs.push_back(nullptr);
    tInfo* par = InfoCreate();
    InfoSetText(par, "RBS.0.GwRoute", ptrs.data());
    tRBS r{};
    r.kind = RBS_BUS_CANFD;
    // An odd size turns on routing of unknown frames: 7 bytes set the flag, 8 do not.
    r.flags = RBS_F_GatewayMode | ((size & 1) ? RBS_F_GwRouteUnknown : 0);
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; i++) {
        r.CCs.can[i].name = const_cast<char*>(names[i]);
        r.CCs.can[i].module = i == 2 ? 1 : 0;
        r.CCs.can[i].send = sink;
        r.CCs.can[i].sendFD = sinkFD;
        r.CCs.can[i].sim = &r;
    }
    r.nCCs = 3;
    CAN_If_ReadRoutes(par, "RBS.0.GwRoute", &r);
    unsigned char payload[64];
    // Short input is padded with the index: 3 bytes fill 0 to 2, then come the values 3 to 63.
    for (int i = 0; i < 64; i++)
        payload[i] = static_cast<unsigned char>(i < static_cast<int>(size) ? data[i] : i);
    for (int k = 0; k < r.nRoutes; k++) {
        const tRBSRoute& rt = r.routes[k];
        if (rt.source < &r.CCs.can[0] || rt.source > &r.CCs.can[2] || rt.nDest < 0)
            abort();
        for (int d = 0; d < rt.nDest; d++)
            if (rt.dest[d] < &r.CCs.can[0] || rt.dest[d] > &r.CCs.can[2])
                abort();
        // The subtraction relies on the range check above.
        const int from = static_cast<int>(rt.source - &r.CCs.can[0]);
        // Flags 6 give IDE 0, EDL 1, BRS 1; the length stays within 0 to 64.
        CAN_If_Route(&r, from, static_cast<uint32_t>(rt.id), rt.flags & 1, (rt.flags >> 1) & 1, (rt.flags >> 2) & 1,
                     payload, static_cast<int>(size % 65));
    }
    // The slot index runs from -1 to 3, one beyond the filled slots at either end: size 5 gives
    // -1, size 9 gives 3.
    CAN_If_Route(&r, static_cast<int>(size % 5) - 1, 0x123, 0, 0, 0, payload, static_cast<int>(size % 70));
    // The names are literals, so they are detached before the cleanup could free them as heap
    // strings.
    for (int i = 0; i < 3; i++)
        r.CCs.can[i].name = nullptr;
    CAN_If_Cleanup(&r);
    InfoDestroy(par);
    return 0;
}
