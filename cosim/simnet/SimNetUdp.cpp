/*
 * SimNet's UDP transport (see simnetUdp.h): POSIX datagram sockets, IPv4.
 *
 * The receive buffers are allocated when a receiver opens, so udp_ReceiveAll (called every
 * cycle) only makes system calls. Its module state belongs to the main thread.
 */
#include "cosim/simnet/simnetUdp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

struct tUDPReceiver {
    std::string   Host;
    tUDPRecvFunc  Fn = nullptr;
    int           Port = 0;
    int           Sock = -1;
    int           Blocking = 0;   /* 1 while the receiver blocks with a time-out */
    int           NoSocket = 0;
    std::vector<unsigned char> Buf;
};

struct tUDPSender {
    std::string Host;
    int         Port = 0;
    int         Sock = -1;
    sockaddr_in Dest{};
};

namespace {

struct tUdpState {
    std::vector<std::unique_ptr<tUDPReceiver>> Rx;
    std::vector<std::unique_ptr<tUDPSender>>   Tx;
    int Initialized = 0;
    int SendEnabled = 1;
};
tUdpState udp_SimNet;

void setNonBlock(int fd, bool on)
{
    int fl = fcntl(fd, F_GETFL, 0);
    if (fl >= 0)
        fcntl(fd, F_SETFL, on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK));
}

/* A datagram counts when it comes from the host of one of the configured partners. */
bool fromPartner(const sockaddr_in& src)
{
    for (const auto& s : udp_SimNet.Tx)
        if (s->Dest.sin_addr.s_addr == src.sin_addr.s_addr)
            return true;
    return false;
}

/* Reads and drops one pending datagram of every receiver, with sending off meanwhile. */
void dropOnePending(void)
{
    udp_SimNet.SendEnabled = 0;
    for (const auto& r : udp_SimNet.Rx) {
        if (r->Sock < 0)
            continue;
        unsigned char b[16];
        (void)recv(r->Sock, b, sizeof b, MSG_DONTWAIT);
    }
    udp_SimNet.SendEnabled = 1;
}

} // namespace

int udp_Init(void)
{
    if (udp_SimNet.Initialized)
        return 0;
    udp_SimNet.Rx.reserve(20);
    udp_SimNet.Tx.reserve(20);
    udp_SimNet.Initialized = 1;
    udp_SimNet.SendEnabled = 1;
    return 0;
}

tUDPReceiver* udp_OpenReceiver(const char* host, int port, tUDPRecvFunc fn, int noSocket)
{
    if (udp_Init() != 0)
        return nullptr;
    auto r = std::make_unique<tUDPReceiver>();
    r->Host = host && *host ? host : "localhost";
    r->Fn = fn;
    r->Port = port != 0 ? port : UDP_DEF_RECV_PORT;
    r->NoSocket = noSocket ? 1 : 0;
    if (!noSocket) {
        if (r->Port < 0 || r->Port > 65535)
            return nullptr;
        int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (fd < 0)
            return nullptr;
        int one = 1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons((uint16_t)r->Port);
        if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK) != 0 ||
            bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return nullptr;
        }
        r->Sock = fd;
        r->Buf.resize(UDP_RECV_BUF_SIZE);
    }
    tUDPReceiver* p = r.get();
    udp_SimNet.Rx.push_back(std::move(r));
    dropOnePending();
    return p;
}

tUDPSender* udp_OpenSender(const char* host, int port)
{
    if (udp_Init() != 0)
        return nullptr;
    auto s = std::make_unique<tUDPSender>();
    s->Host = host && *host ? host : "localhost";
    s->Port = port != 0 ? port : UDP_DEF_SEND_PORT;
    if (s->Port < 0 || s->Port > 65535)
        return nullptr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(s->Host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return nullptr;
    s->Dest = *reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    freeaddrinfo(res);
    s->Dest.sin_port = htons((uint16_t)s->Port);
    s->Sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s->Sock < 0)
        return nullptr;
    tUDPSender* p = s.get();
    udp_SimNet.Tx.push_back(std::move(s));
    return p;
}

int udp_ReceiveAll(void)
{
    int total = 0;
    for (const auto& rp : udp_SimNet.Rx) {
        tUDPReceiver& r = *rp;
        if (r.Sock < 0)
            continue;
        if (r.Blocking)
            setNonBlock(r.Sock, false);
        bool first = true;
        for (;;) {
            sockaddr_in src{};
            socklen_t sl = sizeof src;
            ssize_t n = recvfrom(r.Sock, r.Buf.data(), r.Buf.size(), 0, reinterpret_cast<sockaddr*>(&src), &sl);
            if (first && r.Blocking)
                setNonBlock(r.Sock, true);   /* only the first read waits */
            first = false;
            if (n <= 0)
                break;
            if (sl < (socklen_t)sizeof src || src.sin_family != AF_INET || !fromPartner(src))
                continue;
            if (r.Fn)
                r.Fn(r.Buf.data(), (int)n);
            total += (int)n;
        }
    }
    return total;
}

int udp_Send(tUDPSender* s, const void* data, int len)
{
    if (!s)
        return -1;
    if (!udp_SimNet.SendEnabled)
        return 1;
    if (s->Sock < 0 || len < 0)
        return -1;
    return (int)sendto(s->Sock, data, (size_t)len, 0, reinterpret_cast<const sockaddr*>(&s->Dest), sizeof s->Dest);
}

void udp_SetBlocking(tUDPReceiver* r, int sec, int usec)
{
    if (!r || r->Sock < 0)
        return;
    int fl = fcntl(r->Sock, F_GETFL, 0);
    if (fl < 0 || fcntl(r->Sock, F_SETFL, fl & ~O_NONBLOCK) != 0)
        return;
    r->Blocking = 1;
    long ms = (long)sec * 1000 + usec / 1000;
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    setsockopt(r->Sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

void udp_SetNonBlocking(tUDPReceiver* r)
{
    if (!r || r->Sock < 0)
        return;
    int fl = fcntl(r->Sock, F_GETFL, 0);
    if (fl >= 0 && fcntl(r->Sock, F_SETFL, fl | O_NONBLOCK) == 0)
        r->Blocking = 0;
}

int udp_IsBlocking(const tUDPReceiver* r)
{
    return r ? r->Blocking : 0;
}

int udp_GetSocket(const tUDPReceiver* r)
{
    return r ? r->Sock : -1;
}

int udp_GetSenderSocket(const tUDPSender* s)
{
    return s ? s->Sock : -1;
}

int udp_GetPort(const tUDPReceiver* r)
{
    return r ? r->Port : -1;
}

int udp_GetSenderPort(const tUDPSender* s)
{
    return s ? ntohs(s->Dest.sin_port) : -1;
}

int udp_Drain(int n)
{
    if (n >= 0)
        dropOnePending();
    return 0;
}

int udp_CloseAll(void)
{
    for (const auto& r : udp_SimNet.Rx)
        if (r->Sock >= 0)
            close(r->Sock);
    for (const auto& s : udp_SimNet.Tx)
        if (s->Sock >= 0)
            close(s->Sock);
    udp_SimNet.Rx.clear();
    udp_SimNet.Tx.clear();
    udp_SimNet.Rx.shrink_to_fit();
    udp_SimNet.Tx.shrink_to_fit();
    return 0;
}

int udp_Cleanup(void)
{
    /* nothing to stop with POSIX sockets; the next open starts afresh */
    udp_SimNet.Initialized = 0;
    udp_SimNet.SendEnabled = 1;
    return 0;
}
