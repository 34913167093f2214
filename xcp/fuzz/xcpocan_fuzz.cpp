/*
 * Fuzz target of the XCP on CAN receive path: the input is a run of 13-byte CAN messages
 * (identifier, flags, 8 data bytes) handed in through the protocol layer, read back out of
 * the receive ring after every fourth; DLC codes above 8 included.
 */
#include "xcp/protocol/XCPProt.h"
#include "xcp/a2l/XCPData.h"
#include "xcp/fuzz/fuzzA2L.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzA2LInit();
    static tXCPProtocol* p = [] {
        setenv("NO_XCPoe", "1", 1);
        XCP_CAN_Send = [](int, int, const tXCPCanMsg*) { return 0; };
        XCPTL_Init();
        tXCPProtocol* q = XCPProt_New(XCP_TL_CAN);
        auto*         d = static_cast<tXCPData*>(calloc(1, sizeof(tXCPData)));
        char          prefix[XCP_KEY_PREFIX_SIZE] = "E.";
        d->CAN.IdSlave = 0x80000001u;
        d->CAN.nDaqListCanIds = 2;
        d->CAN.DaqListCanIds = static_cast<tXCPDaqListCanId*>(calloc(2, sizeof(tXCPDaqListCanId)));
        d->CAN.DaqListCanIds[0] = {0, 0x100};
        d->CAN.DaqListCanIds[1] = {1, 0x80000101u};
        if (q)
            XCPProt_Configure(q, nullptr, prefix, "CAN", d);
        A2L_FreeXCPData(d);
        return q;
    }();
    static uint8_t out[XCP_RECV_SIZE];
    if (!p)
        return 0;
    XCPProt_Connect(p);
    for (size_t at = 0, k = 0; at + 13 <= size; at += 13, k++) {
        tXCPCanMsg m{};
        memcpy(&m.Id, data + at, 4);
        m.Flags = data[at + 4];
        memcpy(m.Data, data + at + 5, 8);
        XCPProt_CANRx(p, &m);
        if (k % 4 == 3) {
            int len = -1;
            while (p->TL->Recv(p->Transport, out, &len) == 0)
                if (len < 0 || len > 8)
                    abort();
        }
        uint8_t pkt[8] = {data[at], data[at + 1]};
        p->TL->Send(p->Transport, pkt, (int)(data[at + 4] % 10));
    }
    return 0;
}
