/*
 * Benchmarks of SimNet's transports: udp_ReceiveAll handing one 816-byte datagram on the
 * loopback to its callback (target 5 us; only the receive is timed, the send before it is
 * not), and one element written plus both elements of two 2164-byte elements read under the
 * shared-memory locks (target 5 us). The traffic step's update on a secondary with two egos and
 * 100 objects the master drives, over whole exchange periods (target 20 us a step), and one
 * extrapolation step of one object (target 100 ns).
 * Run: build/release/bench/bench_simnet --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "cosim/simnet/SimNetMsg.h"
#include "cosim/simnet/simnetInt.h"
#include "cosim/simnet/simnetShm.h"
#include "cosim/simnet/simnetUdp.h"

#include "core/SimCore.h"
#include "traffic/TrafficInt.h"   /* the objects stand in for a loaded traffic */

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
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

/* A secondary of two applications that plays Ego1, the master's Ego0 and 100 driven objects. */
bool secondaryWithTraffic(std::vector<tTrafficObj>& objs)
{
    SimNet_Clear();
    SimNet.nAlloc = 2;
    SimNet.AppID = 1;
    SimNet.AppType = SimNet_AppType_Slave;
    SimNet.Mode = SimNet_Mode_UDP;
    SimNet.App.assign(2, tSimNetApp{});
    SimNet.VhclData.assign(2, tSimNet_VhclData{});
    SimNet.Vhcl.assign(2, tSimNet_Vhcl{});
    for (auto* v : {&SimNet.Role, &SimNet.XInitVhcl, &SimNet.XInitTr1, &SimNet.XInitTr2, &SimNet.Received})
        v->assign(2, 0);
    SimNet.AppName = SimNet.App[1].Name;
    tSimNet_SimParams& sp = SimNet.SimParams;
    sp.nApps = 2;
    sp.nTrfObjs = 100;
    sp.dt = 10;
    sp.tStart = 1;
    sp.K_pos = 2000;
    sp.K_vel = 50;
    SimNet.JobIn = KSCJob_New("Sim_In");
    SimNet.JobOut = KSCJob_New("Sim_Out");
    if (KSCJob_Setup(SimNet.JobIn, 1, 10, KSCJob_KindPrep) != 1 || KSCJob_Setup(SimNet.JobOut, 0, 10, KSCJob_KindPlain) != 1)
        return false;
    SimNet.RunOn = 1;
    SimCore.DeltaT = 0.001;
    objs.assign(102, tTrafficObj{});
    for (tTrafficObj& o : objs)
        o.Height = 1.5;
    traffic.Objs = objs.data();
    traffic.nAlloc = 102;
    Traffic.nObjs = 102;
    for (int a = 0; a < 2; a++) {
        tSimNet_VhclDataRec r{};
        r.Vhcl.TrfIdx = a;
        double v[18] = {1.0 * a, 2, 0, 0, 0, 0.1, 10, 0, 0, 0, 0, 0.01, 0.5, 0, 0, 0, 0, 0};
        memcpy(&r.Vhcl.Fr1A, v, sizeof v);
        memcpy(SimNet.VhclData[(size_t)a].Bytes, &r, sizeof r);
    }
    for (int j = 0; j < 100; j++) {
        SimNet.Trf[j].Elm.TrfIdx = 2 + j;
        double v[18] = {5.0 * j, -2, 0, 0, 0, 0.02 * j, 8, 0.1, 0, 0, 0, 0.01, 0.2, 0, 0, 0, 0, 0};
        memcpy(&SimNet.Trf[j].Elm.Pos, v, sizeof v);
    }
    return true;
}

void dropSecondary(void)
{
    KSCJob_Delete(SimNet.JobIn);
    KSCJob_Delete(SimNet.JobOut);
    SimNet_Clear();
    traffic.Objs = nullptr;
    traffic.nAlloc = 0;
    Traffic.nObjs = 0;
}

void BM_TrfUpdate2Egos100Objs(benchmark::State& state)
{
    std::vector<tTrafficObj> objs;
    if (!secondaryWithTraffic(objs)) {
        state.SkipWithError("jobs not set up");
        dropSecondary();
        return;
    }
    uint32_t c = 0;
    for (auto _ : state) {
        /* the input step's part of the cycle: the data of this period are in */
        if (KSCJob_Prep(SimNet.JobIn, c, 0, nullptr, nullptr) == KSCJob_DoSomething)
            KSCJob_PrepSetDone(SimNet.JobIn, c);
        SimNet.SimCycle = c;
        if (SimNet_Trf_Update() < 0) {
            state.SkipWithError("the traffic step failed");
            break;
        }
        KSCJob_DoJobQuiet(SimNet.JobOut, c, 1, nullptr, nullptr);
        c++;
    }
    benchmark::DoNotOptimize(objs.data());
    if (!(objs[50].t[0] > 0))
        state.SkipWithError("the objects were not placed");
    dropSecondary();
}
BENCHMARK(BM_TrfUpdate2Egos100Objs)->Unit(benchmark::kMicrosecond);

void BM_Extrapolate(benchmark::State& state)
{
    SimNet_Clear();
    SimNet.SimParams.dt = 10;
    SimNet.SimParams.K_pos = 2000;
    SimNet.SimParams.K_vel = 50;
    SimNet.SimCycle = 100;
    SimCore.DeltaT = 0.001;
    uint8_t init = 0;
    double st[18] = {}, snap[18] = {}, recv[18] = {1, 2, 3, 0, 0, 0.1, 10, 0, 0, 0, 0, 0.02, 0.3, 0, 0, 0, 0, 0};
    double prev[3] = {};
    int k = 0;
    for (auto _ : state) {
        const int phase = k++ % 10;
        simnet_Extrapolate(&init, phase == 1, phase == 0, st, recv, snap, prev);
        benchmark::DoNotOptimize(st);
    }
    if (!std::isfinite(st[0]))
        state.SkipWithError("the state is not finite");
    SimNet_Clear();
}
BENCHMARK(BM_Extrapolate)->Unit(benchmark::kNanosecond);

}  // namespace
