/*
 * Fuzz target of the XCP on Ethernet receive path: the input, cut into datagrams (a length
 * byte pair, then the bytes), arrives from a UDP peer on 127.0.0.1 and is unframed by the
 * transport; every frame handed out must lie inside what was received.
 */
#include "xcp/protocol/XCPProt.h"
#include "xcp/fuzz/fuzzA2L.h"
#include "params/Params.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Peer {
    tXCPProtocol* P = nullptr;
    int           Sock = -1;
    sockaddr_in   To{};
};

Peer* setUp()
{
    static Peer peer;
    setenv("NO_XCPoCAN", "1", 1);
    XCPTL_Init();
    peer.Sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (peer.Sock < 0 || bind(peer.Sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(peer.Sock, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return nullptr;
    char path[] = "/tmp/ks_xcpoe_fuzz_XXXXXX";
    int  fd = mkstemp(path);
    if (fd < 0)
        return nullptr;
    dprintf(fd, "#QUORVANT1 - Do not remove this line!\nE.TransportLayer.Ethernet.Preferred = udp\n"
                "E.TransportLayer.Ethernet.IP = 127.0.0.1\nE.TransportLayer.Ethernet.Port = %d\n",
            ntohs(a.sin_port));
    close(fd);
    tInfo*              inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    iReadFile(&msgs, inf, path, "fuzz");
    unlink(path);
    peer.P = XCPProt_New(XCP_TL_ETH);
    char prefix[XCP_KEY_PREFIX_SIZE] = "E.";
    if (!peer.P || XCPProt_Configure(peer.P, inf, prefix, "Ethernet", nullptr) != 0 || XCPProt_Connect(peer.P) != 0)
        return nullptr;
    InfoDestroy(inf);
    /* the transport's own address, from its first packet */
    const uint8_t connect[2] = {0xFF, 0x00};
    uint8_t       buf[64];
    len = sizeof peer.To;
    if (peer.P->TL->Send(peer.P->Transport, connect, 2) != 0 ||
        recvfrom(peer.Sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer.To), &len) < 0)
        return nullptr;
    return &peer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzA2LInit();
    static Peer* peer = setUp();
    static uint8_t out[XCP_RECV_SIZE];
    if (!peer)
        return 0;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t n = (size_t)data[at] | (size_t)data[at + 1] << 8;
        at += 2;
        if (n > size - at)
            n = size - at;
        sendto(peer->Sock, data + at, n, 0, reinterpret_cast<sockaddr*>(&peer->To), sizeof peer->To);
        at += n;
        int len = -1;
        while (peer->P->TL->Recv(peer->P->Transport, out, &len) == 0)
            if (len < 0 || len > XCP_RECV_SIZE - 4)
                abort();
    }
    return 0;
}
