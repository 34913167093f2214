/*
 * XCP on Ethernet: one IPv4 socket (TCP or UDP) to the ECU's slave. Every packet travels in a
 * frame of LEN (2 bytes) and CTR (2 bytes), both little-endian, before the packet; a stream
 * or a datagram may hold several frames and a frame may be split across receives.
 *
 * States of an instance: no socket (after New, Disconnect or a failed Connect) -> socket open
 * but not connected (Connect whose connect steps stopped) -> connected (connect steps done, by
 * Connect or later by Send). Only Disconnect and Delete close the socket; a peer that closes a
 * TCP connection is not noticed (sends then fail).
 *
 * The socket is non-blocking with 1 ms time-outs, frames are built and unframed in the
 * instance's fixed 64 KiB buffers: no allocation or blocking per packet. Received bytes are
 * outside data: LEN is checked against what is buffered and against the buffer size.
 *
 * Threads: no locks; the instance is used by the main thread's XCP phases (the test-run start
 * thread configures and connects it while the cycle does not use it).
 */
#include "xcp/protocol/XCPProt.h"

#include "xcp/a2l/XCPData.h"

#include "core/Core.h"
#include "params/Params.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum { BUF = 65536, HDR = 4 };

struct EthInst {
    int           Type;   /* first field: transport type */
    tXCPProtocol* Owner;
    int           Protocol;   /* 1 TCP, 0 UDP, -1 none chosen (as UDP) */
    uint16_t      Port;
    char*         HostName;   /* malloc, owned */
    uint32_t      Addr;       /* host order; 0 and 0xFFFFFFFF: none */
    sockaddr_in   Peer;
    int           Sock;
    int           Connected;
    int           Fill;
    int           Head;       /* start of the oldest frame not yet delivered */
    /* A datagram went out on this socket. Before that a UDP peer cannot know the port the
     * connect chose, so nothing can be waiting: the receive needs no system call. */
    int           Sent;
    uint8_t       RecvBuf[BUF];
    int           LastCtr;
    uint8_t       SendBuf[BUF];
    int           SendCtr;
};

bool initialised = false;

bool addrGiven(uint32_t a)
{
    return a != 0 && a != 0xFFFFFFFFu;
}

void setHost(EthInst* e, const char* name)
{
    free(e->HostName);
    e->HostName = name ? Str_Dup(name) : nullptr;
}

int ethInit(void)
{
    initialised = true;
    return 0;
}

void ethCleanup(void)
{
    initialised = false;
}

void* ethNew(tXCPProtocol* owner)
{
    auto* e = static_cast<EthInst*>(calloc(1, sizeof(EthInst)));
    if (!e)
        return nullptr;
    e->Type = XCP_TL_ETH;
    e->Owner = owner;
    e->Protocol = -1;
    e->Sock = -1;
    e->LastCtr = -1;
    return e;
}

int ethDisconnect(void* inst)
{
    auto* e = static_cast<EthInst*>(inst);
    if (e->Sock >= 0)
        close(e->Sock);
    e->Sock = -1;
    e->Connected = 0;
    e->Sent = 0;
    return 0;
}

void ethDelete(void* inst)
{
    auto* e = static_cast<EthInst*>(inst);
    if (!e)
        return;
    ethDisconnect(e);
    free(e->HostName);
    free(e);
}

/* A block names a peer when it gives a host name or an address. */
bool blockNamesPeer(const tXCPOnIP& b)
{
    return b.AddrKind == 1 ? addrGiven(b.Address.Addr) : b.Address.HostName != nullptr;
}

int ethConfig(void* inst, tInfo* inf, const char* prefix, tXCPData* d, int override_)
{
    auto*       e = static_cast<EthInst*>(inst);
    std::string k;
    auto        key = [&](const char* name) {
        k = prefix ? prefix : "";
        k += name;
        return k.c_str();
    };
    const char* pref = inf ? iGetStringDef(inf, key("Preferred"), "") : "";
    e->Protocol = strcmp(pref, "tcp") == 0 ? 1 : strcmp(pref, "udp") == 0 ? 0 : -1;
    if (d) {
        const tXCPOnIP* b;
        if (e->Protocol == 1) {
            b = blockNamesPeer(d->TCP) ? &d->TCP : &d->UDP;
        } else if (e->Protocol == 0) {
            b = &d->UDP;
        } else if (!blockNamesPeer(d->UDP) && blockNamesPeer(d->TCP)) {
            b = &d->TCP;
            e->Protocol = 1;
        } else {
            b = &d->UDP;
            e->Protocol = 0;
        }
        e->Port = b->Port;
        if (b->AddrKind == 1) {
            e->Addr = b->Address.Addr;
            setHost(e, nullptr);
        } else {
            setHost(e, b->Address.HostName);
            e->Addr = 0;
        }
        if (b->Version != 0 && override_ == 0)
            return 0;
    }
    if (!inf)
        return 0;
    if (const char* v = iGetStringDef(inf, key("Port"), nullptr))
        e->Port = (uint16_t)strtoul(v, nullptr, 0);
    if (const char* v = iGetStringDef(inf, key("HostName"), nullptr))
        setHost(e, v);
    if (const char* v = iGetStringDef(inf, key("IP"), nullptr))
        e->Addr = A2L_ParseIPv4(v);
    return 0;
}

/* Resolve, connect, non-blocking, linger: the transport is connected when all succeed. */
void connectSteps(EthInst* e)
{
    uint32_t addr = e->Addr;
    if (!addrGiven(addr)) {
        if (!e->HostName)
            return;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* res = nullptr;
        if (getaddrinfo(e->HostName, nullptr, &hints, &res) != 0 || !res)
            return;
        addr = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
        freeaddrinfo(res);
    }
    e->Peer = sockaddr_in{};
    e->Peer.sin_family = AF_INET;
    e->Peer.sin_port = htons(e->Port);
    e->Peer.sin_addr.s_addr = htonl(addr);
    if (connect(e->Sock, reinterpret_cast<sockaddr*>(&e->Peer), sizeof e->Peer) != 0)
        return;
    int fl = fcntl(e->Sock, F_GETFL, 0);
    if (fl < 0 || fcntl(e->Sock, F_SETFL, fl | O_NONBLOCK) < 0)
        return;
    if (e->Protocol == 1) {
        linger lg{1, 1};
        if (setsockopt(e->Sock, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) != 0)
            return;
    }
    e->SendCtr = 0;
    e->LastCtr = -1;
    e->Connected = 1;
}

int ethConnect(void* inst)
{
    auto* e = static_cast<EthInst*>(inst);
    if (e->Sock >= 0) {
        LogErrF(EC_General, "XCPoe: socket connection already open");
        return -1;
    }
    e->Sock = socket(AF_INET, e->Protocol == 1 ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (e->Sock < 0)
        return -1;
    timeval tv{0, 1000};
    if (setsockopt(e->Sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        setsockopt(e->Sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
        close(e->Sock);
        e->Sock = -1;
        return -1;
    }
    e->Connected = 0;
    e->Sent = 0;
    e->Fill = e->Head = 0;
    connectSteps(e);
    return 0;
}

int ethSend(void* inst, const uint8_t* data, int len)
{
    auto* e = static_cast<EthInst*>(inst);
    if (e->Sock < 0 || len < 0 || len > BUF - HDR || (len > 0 && !data))
        return -1;
    if (!e->Connected)
        connectSteps(e);
    uint8_t* b = e->SendBuf;
    b[0] = (uint8_t)len;
    b[1] = (uint8_t)(len >> 8);
    b[2] = (uint8_t)e->SendCtr;
    b[3] = (uint8_t)(e->SendCtr >> 8);
    if (len > 0)
        memcpy(b + HDR, data, (size_t)len);
    e->Sent = 1;
    if (send(e->Sock, b, (size_t)len + HDR, MSG_NOSIGNAL) != (ssize_t)(len + HDR))
        return -1;
    e->SendCtr = (e->SendCtr + 1) & 0xFFFF;
    return 0;
}

/* A complete frame at Head: 1 delivered, 0 none yet, -1 the buffer was discarded. */
int takeFrame(EthInst* e, uint8_t* buf, int* len)
{
    int avail = e->Fill - e->Head;
    if (avail < HDR)
        return 0;
    const uint8_t* h = e->RecvBuf + e->Head;
    int frameLen = h[0] | (h[1] << 8);
    int ctr = h[2] | (h[3] << 8);
    /* LEN 0 carries nothing to resynchronise on; a LEN that can never complete in the buffer
     * would stall the stream for good: both throw away what is waiting */
    if (frameLen == 0 || frameLen + HDR > BUF) {
        e->Fill = e->Head = 0;
        return -1;
    }
    if (avail < frameLen + HDR)
        return 0;
    memcpy(buf, h + HDR, (size_t)frameLen);
    *len = frameLen;
    e->Head += frameLen + HDR;
    if (e->Head == e->Fill)
        e->Fill = e->Head = 0;
    e->LastCtr = ctr;
    return 1;
}

/* ethRecv with frames or a partial frame buffered. */
int ethRecvBuffered(EthInst* e, uint8_t* buf, int* len)
{
    /* frames already buffered go out first: one read then serves a whole burst without a
     * system call per frame */
    int r = takeFrame(e, buf, len);
    if (r != 0)
        return r > 0 ? 0 : -1;
    if (e->Head > 0) {
        memmove(e->RecvBuf, e->RecvBuf + e->Head, (size_t)(e->Fill - e->Head));
        e->Fill -= e->Head;
        e->Head = 0;
    }
    while (e->Fill < BUF) {
        ssize_t n = recv(e->Sock, e->RecvBuf + e->Fill, (size_t)(BUF - e->Fill), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0)
            e->Fill += (int)n;
        break;
    }
    return takeFrame(e, buf, len) > 0 ? 0 : -1;
}

/* ethRecv with nothing buffered (most passes of a session): one read into the empty buffer. */
int ethRecvRead(EthInst* e, uint8_t* buf, int* len)
{
    ssize_t n;
    do
        n = recv(e->Sock, e->RecvBuf, (size_t)BUF, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return -1;
    e->Fill = (int)n;
    return takeFrame(e, buf, len) > 0 ? 0 : -1;
}

/* The reads out of line: a pass that cannot receive (most of a run without a session) saves no
 * registers. */
int ethRecv(void* inst, uint8_t* buf, int* len)
{
    auto* e = static_cast<EthInst*>(inst);
    if (e->Sock < 0 || !e->Connected || (e->Protocol != 1 && !e->Sent))
        return -1;
    return e->Fill > 0 ? ethRecvBuffered(e, buf, len) : ethRecvRead(e, buf, len);
}

} // namespace

const tXCPTransportLayer XCP_On_Eth = {XCP_TL_ETH,    ethInit,   nullptr,    ethNew,  ethConfig, ethConnect,
                                       ethDisconnect, ethDelete, ethCleanup, ethRecv, ethSend};
