/*
 * SimNet's UDP transport (see simnetUdp.h): POSIX datagram sockets, IPv4.
 *
 * The receive buffers are allocated when a receiver opens, so udp_ReceiveAll (called every
 * cycle) only makes system calls. Its module state belongs to the main thread.
 */
#include "cosim/simnet/simnetUdp.h"

#include "base/Log.h"
#include "platform/Platform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

struct tUDPReceiver {
    std::string   Host;
    tUDPRecvFunc  Fn = nullptr;
    int           Port = 0;
    int           Sock = -1;
    int           Blocking = 0;   /* 1 while the receiver waits for a partner with a time-out */
    int           TimeoutMs = 0;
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
    long Dropped = 0;   /* datagrams from strangers since the last udp_Init */
};
/* Lines about strangers' datagrams: a flood must not fill the log. */
constexpr long kDroppedLogMax = 10;
/* Strangers' datagrams read by one receive after its wait: a millisecond or two of reading, far
 * more than a link brings in between two cycles; the rest waits for the next receive. */
constexpr int kStrangersMax = 2048;
tUdpState udp_SimNet;

/* A datagram counts when it comes from the host of one of the configured partners. */
bool fromPartner(const sockaddr_in& src)
{
    for (const auto& s : udp_SimNet.Tx)
        if (s->Dest.sin_addr.s_addr == src.sin_addr.s_addr)
            return true;
    return false;
}

void noteStranger(const sockaddr_in& src, int port)
{
    const long n = ++udp_SimNet.Dropped;
    if (n <= kDroppedLogMax) {
        char a[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &src.sin_addr, a, sizeof a);
        Log("SimNet UDP: datagram from %s:%d on port %d dropped, not from a partner%s\n", a, ntohs(src.sin_port),
            port, n == kDroppedLogMax ? " (further ones are only counted)" : "");
    }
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
    udp_SimNet.Dropped = 0;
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
        /* Room for a burst: with the default (about 200 kB) a few milliseconds of a stranger's
         * flood while the cycle waits for its time filled the queue, and the kernel dropped the
         * partner's datagrams behind it. The system's limit may cut the size; that is no error. */
        int rcvBuf = UDP_SOCK_RCVBUF, granted = 0;
        socklen_t gl = sizeof granted;
        (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof rcvBuf);
        if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &gl) == 0 && granted < rcvBuf)
            (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &rcvBuf, sizeof rcvBuf);   /* with the privilege */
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
        /* A blocking receiver waits until its time-out for the first partner datagram; a
         * stranger's datagram neither ends nor restarts the wait, nor keeps it going past its
         * time-out. Once the wait is over, the pending datagrams are read up to a bound: a
         * flood as fast as the reading must not hold the cycle. */
        const int64_t deadline = Plat_MonoTimeNs() + (int64_t)r.TimeoutMs * 1000000;
        bool waiting = r.Blocking != 0;
        int budget = kStrangersMax;
        for (;;) {
            sockaddr_in src{};
            socklen_t sl = sizeof src;
            ssize_t n = recvfrom(r.Sock, r.Buf.data(), r.Buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&src), &sl);
            if (n < 0 && waiting && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                const int64_t left = deadline - Plat_MonoTimeNs();
                if (left <= 0)
                    break;
                pollfd pf{r.Sock, POLLIN, 0};
                (void)poll(&pf, 1, (int)((left + 999999) / 1000000));
                continue;
            }
            if (n <= 0)
                break;
            if (sl < (socklen_t)sizeof src || src.sin_family != AF_INET || !fromPartner(src)) {
                noteStranger(src, r.Port);
                if (waiting ? Plat_MonoTimeNs() >= deadline : --budget <= 0)
                    break;
                continue;
            }
            waiting = false;   /* the rest is what is pending now */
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
    r->Blocking = 1;
    r->TimeoutMs = (int)std::min<long>((long)sec * 1000 + usec / 1000, 24L * 3600 * 1000);
    if (r->TimeoutMs < 0)
        r->TimeoutMs = 0;
}

void udp_SetNonBlocking(tUDPReceiver* r)
{
    if (!r || r->Sock < 0)
        return;
    r->Blocking = 0;
}

long udp_DroppedCount(void)
{
    return udp_SimNet.Dropped;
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
