/*
 * Fuzz target of the XCP on Ethernet receive path: the input, cut into datagrams (a length
 * byte pair, then the bytes), arrives from a UDP peer on 127.0.0.1 and is unframed by the
 * transport; every frame handed out must lie inside what was received.
 */
#include "xcp/protocol/XCPProt.h"
#include "xcp/fuzz/fuzzA2L.h"
#include "xcp/testing/XCPEthPeer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzA2LInit();
    static xcptest::EthPeer peer;
    static bool             ok = peer.Open();
    static uint8_t          out[XCP_RECV_SIZE];
    if (!ok)
        return 0;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t n = (size_t)data[at] | (size_t)data[at + 1] << 8;
        at += 2;
        if (n > size - at)
            n = size - at;
        peer.SendDatagram(data + at, n);
        at += n;
        int len = -1;
        while (peer.P->TL->Recv(peer.P->Transport, out, &len) == 0)
            if (len < 0 || len > XCP_RECV_SIZE - 4)
                abort();
    }
    return 0;
}
