/*
 * ADTF UDP transport: a send socket to the framework and a non-blocking receive socket on the
 * local port (POSIX, IPv4). Every datagram has a 168-byte little-endian header; control
 * datagrams carry a control word as name and make up the subscription handshake, data
 * datagrams one fragment of a stream in its serialized layout.
 *
 * Subscription states (adtf.SubState): 0 -> 1 in the output phase (ADTF_Out); 1 -> 2 on
 * "subscribed", or on the framework's own "subscribe" while we subscribe; 2 -> 1 after 5 s
 * without any datagram (ADTF_Recv); any -> 0 on "unsubscribe..." and in ADTF_Disconnect.
 *
 * What arrives is checked before it is read: datagrams shorter than the header, from another
 * address than the framework's, with a fragment index beyond the stream's fragment count or with
 * less payload than the fragment are dropped.
 *
 * Main thread only.
 */
#include "cosim/adtf/adtfInt.h"

#include "core/Core.h"
#include "core/SimCore.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

unsigned char rxBuf[ADTF_DGRAM_MAX];
unsigned char txBuf[ADTF_DGRAM_MAX];
double rxDeadline = 0;   /* s, wall clock: the next datagram is due while subscribed */

void put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (unsigned char)(v >> (8 * i));
}

void put64(unsigned char* p, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        p[i] = (unsigned char)(v >> (8 * i));
}

uint32_t get32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint64_t get64(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

int64_t txStamp(void)
{
    const int64_t t = ADTF_WallUs() + adtf.TimeOffset;
    adtf.LastTxTStamp = t;
    return t;
}

void fillHeader(unsigned char* h, const char* name, uint32_t fragSize, uint32_t total, int idx, int count)
{
    memset(h, 0, ADTF_HDR_SIZE);
    put32(h, ADTF_MAGIC);
    h[4] = 0x01;
    h[5] = 0xFF;
    h[6] = 0x01;
    h[7] = 0x00;
    h[8] = 0;
    put64(h + 9, (uint64_t)txStamp());
    put32(h + 17, fragSize);
    strncpy(reinterpret_cast<char*>(h + 32), name, 127);
    put32(h + 162, total);
    h[166] = (unsigned char)idx;
    h[167] = (unsigned char)count;
}

int sendTo(const unsigned char* d, size_t n)
{
    if (adtf.SendSock < 0)
        return -1;
    return (int)sendto(adtf.SendSock, d, n, 0, reinterpret_cast<const sockaddr*>(&adtf.RemoteAddr),
                       sizeof adtf.RemoteAddr);
}

bool nameIs(const char* name, const char* word)
{
    return strncmp(name, word, strlen(word)) == 0;
}

void learnOffset(int64_t ts)
{
    adtf.TimeOffset = ts - ADTF_WallUs();
}

} // namespace

void ADTF_ResetRecvDeadline(void)
{
    rxDeadline = 0;
}

int64_t ADTF_WallUs(void)
{
    return (int64_t)(SimCore.TimeWC * 1e6);
}

int ADTF_OpenSockets(void)
{
    if (adtf.SendSock < 1) {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        if (s < 0) {
            LogErrF(EC_Init, "ADTF: ERROR opening socket");
            return -1;
        }
        adtf.SendSock = s;
        int one = 1;
        if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
            LogErrF(EC_Init, "ADTF: ERROR setting socket options");
            return -1;
        }
        addrinfo hints{}, *res = nullptr;
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        if (getaddrinfo(adtf.HostName ? adtf.HostName : "", nullptr, &hints, &res) != 0 || !res) {
            LogErrF(EC_Init, "ADTF: Unknown server name %s", adtf.HostName ? adtf.HostName : "");
            return -1;
        }
        adtf.RemoteAddr = *reinterpret_cast<sockaddr_in*>(res->ai_addr);
        freeaddrinfo(res);
        adtf.RemoteAddr.sin_family = AF_INET;
        adtf.RemoteAddr.sin_port = htons(adtf.RemotePort);
    }
    if (adtf.RecvSock > 0)
        return 0;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        LogErrF(EC_Init, "ADTF: ERROR opening socket (%d)", s);
        return -1;
    }
    adtf.RecvSock = s;
    int one = 1;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        LogErrF(EC_Init, "ADTF: ERROR setting socket options");
        return -1;
    }
    const int fl = fcntl(s, F_GETFL, 0);
    const int r = fl < 0 ? fl : fcntl(s, F_SETFL, fl | O_NONBLOCK);
    if (r < 0) {
        Log("Error -> can't set sockopt FIONBIO (nonblocking), error = %d (WSAERR = %d)\n", r, errno);
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(adtf.LocalPort);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        LogErrF(EC_Init, "ADTF: ERROR binding socket (WSAERR = %d)", errno);
        return -1;
    }
    return 0;
}

void ADTF_CloseSockets(void)
{
    if (adtf.RecvSock > 0)
        close(adtf.RecvSock);
    if (adtf.SendSock > 0)
        close(adtf.SendSock);
    adtf.RecvSock = adtf.SendSock = -1;
}

int ADTF_SendCtrl(const char* word)
{
    unsigned char d[ADTF_HDR_SIZE];
    fillHeader(d, word, 0, 0, 0, 1);
    return sendTo(d, sizeof d);
}

int ADTF_SendStream(tADTFStream* s)
{
    if (s->Status != ADTF_ST_Complete)
        return 0;
    fillHeader(txBuf, s->Name, 0, s->SerSize, 0, s->nFrag);
    for (int k = 0; k < s->nFrag; k++) {
        put32(txBuf + 17, s->FragSize[k]);
        txBuf[166] = (unsigned char)k;
        ADTF_SerializeFragment(txBuf + ADTF_HDR_SIZE, s, k);
        sendTo(txBuf, ADTF_HDR_SIZE + s->FragSize[k]);
    }
    s->Status = ADTF_ST_Idle;
    return 0;
}

void ADTF_ProcessDatagram(const unsigned char* d, int len)
{
    if (len < ADTF_HDR_SIZE)
        return;
    rxDeadline = SimCore.TimeWC + 5.0;
    if (get32(d) != ADTF_MAGIC)
        LogErrF(EC_Sim, "ADTF: Wrong Byte-Order, byte swapping is not supported!");
    const int64_t ts = (int64_t)get64(d + 9);
    if (adtf.TimeOffset == 0)
        learnOffset(ts);
    adtf.LastRxTStamp = ts;
    char name[129];
    memcpy(name, d + 32, 128);
    name[128] = '\0';
    if (adtf.SyncStream.size() && adtf.SyncStream == name) {
        if (adtf.SyncMode == 2)
            adtf.SyncCycles = 0;
        else if (adtf.SyncMode == 3)
            adtf.SyncRecv++;
    }
    if (nameIs(name, "subscribed")) {
        adtf.SubState = 2;
        learnOffset(ts);
    } else if (nameIs(name, "subscribe")) {
        if (adtf.SubState == 1) {
            adtf.SubState = 2;
            learnOffset(ts);
            ADTF_SendCtrl("subscribed");
        }
    } else if (nameIs(name, "unsubscribe")) {
        ADTF_SendCtrl("unsubscribed");
        adtf.SubState = 0;
    } else if (adtf.SubState == 2) {
        tADTFStream* s = ADTF_FindInStream(name);
        if (!s)
            return;
        const int k = d[166];
        if (s->nFrag > 0 && (k >= s->nFrag || (uint32_t)(len - ADTF_HDR_SIZE) < s->FragSize[k]))
            return;   /* not a fragment of ours: never read past what came */
        if (s->RxTStamp < (uint64_t)ts) {
            memset(s->FragFlags, 0, sizeof s->FragFlags);
            s->RxTStamp = (uint64_t)ts;
        }
        if (s->nFrag > 0) {
            ADTF_DeserializeFragment(d + ADTF_HDR_SIZE, (uint32_t)(len - ADTF_HDR_SIZE), s, k);
            if (k < ADTF_MAX_FRAGS)
                s->FragFlags[k] = 1;
        }
        bool all = true;
        for (int i = 0; i < s->nFrag; i++)
            all = all && s->FragFlags[i];
        if (all)
            s->Status = ADTF_ST_Complete;
    }
}

int ADTF_Recv(void)
{
    if (adtf.RecvSock < 0)
        return -1;
    sockaddr_in src{};
    socklen_t sl = sizeof src;
    const ssize_t n = recvfrom(adtf.RecvSock, rxBuf, sizeof rxBuf, 0, reinterpret_cast<sockaddr*>(&src), &sl);
    if (n <= 0) {
        if (adtf.SubState == 2 && SimCore.TimeWC > rxDeadline)
            adtf.SubState = 1;
        return (int)n;
    }
    /* only the framework talks to us; anything else on the port is not read */
    if (src.sin_addr.s_addr == adtf.RemoteAddr.sin_addr.s_addr)
        ADTF_ProcessDatagram(rxBuf, (int)n);
    return (int)n;
}
