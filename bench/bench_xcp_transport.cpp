/*
 * XCP on Ethernet receive: 100 frames of 20 bytes (4 header, 16 packet) that arrive in one UDP
 * datagram from a peer on 127.0.0.1, taken out by successive Recv calls (target: at most 20 us
 * for the 100).
 */
#include "xcp/protocol/XCPProt.h"

#include "core/Core.h"
#include "params/Params.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct EthPeer {
    tXCPProtocol* P = nullptr;
    int           Sock = -1;
    sockaddr_in   To{};
    ~EthPeer()
    {
        XCPProt_Delete(P);
        if (Sock >= 0)
            close(Sock);
        XCPTL_Cleanup();
    }
    bool open()
    {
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
        char path[] = "/tmp/ks_bench_xcpoe_XXXXXX";
        int  fd = mkstemp(path);
        if (fd < 0)
            return false;
        dprintf(fd, "#QUORVANT1 - Do not remove this line!\nE.TransportLayer.Ethernet.Preferred = udp\n"
                    "E.TransportLayer.Ethernet.IP = 127.0.0.1\nE.TransportLayer.Ethernet.Port = %d\n",
                ntohs(a.sin_port));
        close(fd);
        tInfo*              inf = InfoCreate();
        const tInfoMsgList* msgs = nullptr;
        int                 r = iReadFile(&msgs, inf, path, "bench");
        unlink(path);
        P = XCPProt_New(XCP_TL_ETH);
        char prefix[XCP_KEY_PREFIX_SIZE] = "E.";
        bool ok = r == 0 && P && XCPProt_Configure(P, inf, prefix, "Ethernet", nullptr) == 0 && XCPProt_Connect(P) == 0;
        InfoDestroy(inf);
        if (!ok)
            return false;
        const uint8_t connect[2] = {0xFF, 0x00};
        uint8_t       buf[16];
        len = sizeof To;
        return P->TL->Send(P->Transport, connect, 2) == 0 &&
               recvfrom(Sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&To), &len) == 6;
    }
};

void BM_XCPoe_Recv100Frames(benchmark::State& state)
{
    EthPeer peer;
    if (!peer.open()) {
        state.SkipWithError("no Ethernet transport on 127.0.0.1");
        return;
    }
    std::vector<uint8_t> burst;
    for (int i = 0; i < 100; i++) {
        uint8_t f[20] = {16, 0, (uint8_t)i, 0};
        for (int k = 4; k < 20; k++)
            f[k] = (uint8_t)(i + k);
        burst.insert(burst.end(), f, f + 20);
    }
    static uint8_t out[XCP_RECV_SIZE];
    for (auto _ : state) {
        state.PauseTiming();
        if (sendto(peer.Sock, burst.data(), burst.size(), 0, reinterpret_cast<sockaddr*>(&peer.To), sizeof peer.To) !=
            (ssize_t)burst.size()) {
            state.SkipWithError("sendto failed");
            break;
        }
        state.ResumeTiming();
        int got = 0, len = 0;
        while (peer.P->TL->Recv(peer.P->Transport, out, &len) == 0)
            got++;
        if (got != 100) {
            state.SkipWithError("not every frame arrived");
            break;
        }
        benchmark::DoNotOptimize(out[0]);
    }
}
BENCHMARK(BM_XCPoe_Recv100Frames)->Unit(benchmark::kMicrosecond);

} // namespace
