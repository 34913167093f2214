/*
 * XCP on Ethernet receive: 100 frames of 20 bytes (4 header, 16 packet) that arrive in one UDP
 * datagram from a peer on 127.0.0.1, taken out by successive Recv calls (target: at most 20 us
 * for the 100).
 */
#include "xcp/protocol/XCPProt.h"
#include "xcp/testing/XCPEthPeer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_XCPoe_Recv100Frames(benchmark::State& state)
{
    xcptest::EthPeer peer;
    if (!peer.Open()) {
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
        if (peer.SendDatagram(burst.data(), burst.size()) != (long)burst.size()) {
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
