/*
 * Benchmarks of SimNet's transports: udp_ReceiveAll handing one 816-byte datagram on the
 * loopback to its callback (target 5 us; only the receive is timed, the send before it is
 * not), and one element written plus both elements of two 2164-byte elements read under the
 * shared-memory locks (target 5 us).
 * Run: build/release/bench/bench_simnet --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "cosim/simnet/SimNetMsg.h"
#include "cosim/simnet/simnetShm.h"
#include "cosim/simnet/simnetUdp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int received = 0;
void onDatagram(const void*, int len)
{
    received += len;
}

void BM_UdpReceiveAll816(benchmark::State& state)
{
    const int port = 30000 + getpid() % 20000;
    tUDPReceiver* r = udp_OpenReceiver("localhost", port, onDatagram, 0);
    tUDPSender* s = udp_OpenSender("localhost", port);
    if (!r || !s) {
        state.SkipWithError("no UDP endpoints on the loopback");
        udp_CloseAll();
        return;
    }
    std::vector<unsigned char> d(816, 0x33);
    for (auto _ : state) {
        received = 0;
        if (udp_Send(s, d.data(), (int)d.size()) != 816) {
            state.SkipWithError("send failed");
            break;
        }
        /* the datagram is on the loopback once sendto returned; the receive is what is timed */
        const auto t0 = std::chrono::steady_clock::now();
        int n = udp_ReceiveAll();
        const auto t1 = std::chrono::steady_clock::now();
        if (n != 816 || received != 816) {
            state.SkipWithError("the datagram did not reach the callback");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    udp_CloseAll();
    udp_Cleanup();
}
BENCHMARK(BM_UdpReceiveAll816)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ShmSetAndGetAllTwoElements(benchmark::State& state)
{
    const std::string user = "ksbench" + std::to_string(getpid());
    setenv("USER", user.c_str(), 1);
    const std::string base = "KS_SimNet-" + user;
    int share = SimNet_ShareSize(2), area = 0, elm = (int)sizeof(tSimNet_SMElm_App), n = 2, first = -1;
    tSMHandle *p = nullptr, *sec = nullptr;
    int rv = SM_Open(&p, base.c_str(), "AppID0", SM_PRIMARY, &share, &area, &elm, &n, 1, &first);
    int rv2 = rv < 0 ? rv : SM_Open(&sec, base.c_str(), "AppID1", SM_SECONDARY, &share, &area, &elm, &n, 1, &first);
    if (rv < 0 || rv2 < 0) {
        state.SkipWithError("no shared-memory region");
        SM_CloseHandle(sec);
        SM_CloseHandle(p);
        return;
    }
    std::vector<unsigned char> own(2164, 0x44), all(2 * 2164);
    for (auto _ : state) {
        if (SM_SecSetElmByID(sec, own.data(), 1, 1) != 0 || SM_SecGetAllElms(sec, all.data(), 1) != 2) {
            state.SkipWithError("element access failed");
            break;
        }
        benchmark::DoNotOptimize(all.data());
    }
    if (all[2164] != 0x44)
        state.SkipWithError("the element was not written");
    SM_CloseHandle(sec);
    SM_CloseHandle(p);
}
BENCHMARK(BM_ShmSetAndGetAllTwoElements)->Unit(benchmark::kMicrosecond);

}  // namespace
