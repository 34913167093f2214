/*
 * The local UDP peer of an XCP on Ethernet instance (see XCPEthPeer.h).
 */
#include "xcp/testing/XCPEthPeer.h"

#include "params/Params.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xcptest {

// Brings up a UDP protocol instance against a socket of its own and learns where to send. Open
// binds the socket first, because its port goes into the temporary parameter file the instance is
// configured from; the instance then sends one packet, whose source address lands in To.
// SendDatagram depends on that address, so it may be used only after Open returned true.
bool EthPeer::Open()
{
    static_assert(sizeof(sockaddr_in) <= sizeof(EthPeer::To), "peer address");
    setenv("NO_XCPoCAN", "1", 1);
    if (XCPTL_Init() != 0)
        return false;
    Sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (Sock < 0 || bind(Sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(Sock, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return false;
    char path[] = "/tmp/ks_xcp_ethpeer_XXXXXX";
    int  fd = mkstemp(path);
    if (fd < 0)
        return false;
    dprintf(fd, "#QUORVANT1 - Do not remove this line!\nE.TransportLayer.Ethernet.Preferred = udp\n"
                "E.TransportLayer.Ethernet.IP = 127.0.0.1\nE.TransportLayer.Ethernet.Port = %d\n",
            ntohs(a.sin_port));
    close(fd);
    tInfo*              inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    int                 r = inf ? iReadFile(&msgs, inf, path, "peer") : -1;
    // The file is needed only for the read above, so it goes at once, also when the read failed.
    unlink(path);
    P = XCPProt_New(XCP_TL_ETH);
    char prefix[XCP_KEY_PREFIX_SIZE] = "E.";
    bool ok = r == 0 && P && XCPProt_Configure(P, inf, prefix, "Ethernet", nullptr) == 0 && XCPProt_Connect(P) == 0;
    InfoDestroy(inf);
    if (!ok)
        return false;
    const uint8_t connect[2] = {0xFF, 0x00};
    uint8_t       buf[16];
    len = sizeof(sockaddr_in);
    // The two bytes arrive as 6 because XCP on Ethernet puts a 4-byte header before them. This
    // receive blocks until a datagram comes.
    return P->TL->Send(P->Transport, connect, 2) == 0 &&
           recvfrom(Sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(To), &len) == 6;
}

long EthPeer::SendDatagram(const uint8_t* data, size_t n)
{
    return sendto(Sock, data, n, 0, reinterpret_cast<const sockaddr*>(To), sizeof(sockaddr_in));
}

EthPeer::~EthPeer()
{
    // The instance goes before the transport layer it was made on is cleaned up.
    XCPProt_Delete(P);
    if (Sock >= 0)
        close(Sock);
    XCPTL_Cleanup();
    unsetenv("NO_XCPoCAN");
}

} // namespace xcptest
