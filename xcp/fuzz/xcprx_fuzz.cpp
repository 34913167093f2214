/*
 * Fuzz target of received XCP packets: the input is cut into packets (a length byte pair, then
 * the bytes) that the loopback transport delivers; the first byte picks identification type,
 * byte order and time-stamp settings. Every packet is sorted, handed out and decoded without
 * an out-of-bounds access.
 */
#include "xcp/protocol/XCPProt.h"
#include "xcp/fuzz/fuzzA2L.h"
#include "xcp/testing/XCPLoopback.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzA2LInit();
    static tXCPProtocol* p = [] {
        setenv("NO_XCPoe", "1", 1);
        setenv("NO_XCPoCAN", "1", 1);
        XCPTL_Init();
        tXCPTransportLayer tl = xcptest::LoopbackTable(2);
        XCPTL_Register(&tl);
        return XCPProt_New(2);
    }();
    static auto dto = std::make_unique<tXCPDto>();
    if (!p || size < 1)
        return 0;
    XCPProt_ResetQueues(p);
    uint8_t cfg = data[0];
    p->DaqOptions = (uint8_t)(cfg & 0xC0);
    p->CommMode = (cfg & 1) ? 0x10 : 0;
    p->DaqFlags = (cfg & 2) ? 0x10 : 0;
    p->TimestampMode = (uint8_t)((cfg >> 2) & 7);
    free(p->DaqLists);
    p->nDaqLists = 2;
    p->DaqLists = static_cast<tXCPDaqList*>(calloc(2, sizeof(tXCPDaqList)));
    p->DaqLists[0].nOdts = 3;
    p->DaqLists[0].Mode = 2;
    p->DaqLists[1].FirstPid = 3;
    p->DaqLists[1].nOdts = 200;
    xcptest::Loopback* lb = xcptest::LoopbackOf(p);
    lb->RecordSent = false;
    size_t at = 1;
    while (at + 2 <= size) {
        size_t n = (size_t)data[at] | (size_t)data[at + 1] << 8;
        at += 2;
        if (n > size - at)
            n = size - at;
        lb->Replies.emplace_back(data + at, data + at + n);
        at += n;
    }
    uint8_t params[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SendCmd(p, 1, 0xFD, params, (int)(cfg & 7));
    ReceivePackets(p);
    int tag;
    tXCPPacket res, cmd;
    while (GetResponse(p, &tag, &res, &cmd) == 0) {
    }
    while (GetDTO(p, dto.get()) != -5 || p->DaqRing.Rd != p->DaqRing.Wr) {
    }
    SendDTO(p, data[size - 1], 1, data, (int)size, 0x12345678);
    return 0;
}
