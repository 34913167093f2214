/*
 * XCP master: decoding 100 data packets of 8 variables each into their quantities (target: at
 * most 20 us, no allocation) and an idle session step with nothing to receive or send (target:
 * at most 100 ns). The ECU is the loopback transport of the tests.
 */
#include "xcp/master/XCP.h"
#include "xcp/master/xcpMasterInt.h"
#include "xcp/testing/XCPLoopback.h"

#include "core/Core.h"
#include "quantities/DDict.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

/* the counting operator new below pairs malloc with free on purpose */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// Counts calls of the replaced operator new at the end of the file. It is atomic because that
// operator serves every thread, and constant-initialised, so allocations during static start-up
// can already count.
std::atomic<long> allocs{0};

int quiet(int, const void*, int)
{
    return 1;
}

/* One ECU with 8 UWORD measurements in one ODT of one programmed list. */
bool makeEcu()
{
    // Both benchmarks share one ECU, built by whichever runs first. made is set before the work
    // and ok only at its end, so a failed set-up is not retried and later calls return false.
    static bool made = false, ok = false;
    if (made)
        return ok;
    made = true;
    setenv("NO_XCPoe", "1", 1);
    setenv("NO_XCPoCAN", "1", 1);
    KSTh_Init();
    DDict_Init();
    XCP_Init_First(nullptr);
    if (XCP_Init() != 0)
        return false;
    tXCPTransportLayer tl = xcptest::LoopbackTable(2);
    if (XCPTL_Register(&tl) != 0)
        return false;
    std::string a2l = "ASAP2_VERSION 1 61\n/begin PROJECT P \"\"\n/begin MODULE M \"\"\n";
    for (int k = 0; k < 8; k++) {
        char m[160];
        snprintf(m, sizeof m,
                 "/begin MEASUREMENT V%d \"\" UWORD NO_COMPU_METHOD 0 0 0 65535 ECU_ADDRESS 0x%x /end MEASUREMENT\n", k,
                 0x1000 + 2 * k);
        a2l += m;
    }
    a2l += "/end MODULE\n/end PROJECT\n";
    char path[] = "/tmp/ks_bench_xcp_session_XXXXXX";
    int  fd = mkstemp(path);
    if (fd < 0)
        return false;
    if (write(fd, a2l.data(), a2l.size()) != (ssize_t)a2l.size()) {
        close(fd);
        return false;
    }
    close(fd);
    XCPMod.ECU = static_cast<tXCPECU*>(calloc(1, sizeof(tXCPECU)));
    XCPMod.nECU = 1;
    tXCPECU& e = XCPMod.ECU[0];
    e.ASAP2 = A2L_ReadFile(path, nullptr);
    unlink(path);
    if (!e.ASAP2)
        return false;
    // The quantity names join this prefix, the module and the measurement, which is why V7 is
    // later looked up as XCP.B.M.V7.
    A2L_DeclQuants(e.ASAP2, "XCP.B.", nullptr);
    e.Prot = XCPProt_New(2);
    e.Wait = static_cast<tXCPWait*>(calloc(1, sizeof(tXCPWait)));
    e.Storage = static_cast<tXCPStorageSettings*>(calloc(1, sizeof(tXCPStorageSettings)));
    if (!e.Prot)
        return false;
    e.Prot->DaqOptions = 0;
    e.Prot->DaqFlags = 0;
    xcptest::LoopbackOf(e.Prot)->RecordSent = false;
    XCP_GUI_SetSendHook(quiet);
    if (XCP_DAQListsResize(0, 1, 1) != 0)
        return false;
    xcpm::DaqList& l = xcpm::lists(e).L[0];
    l.State = 3;
    l.BufSize = 20;
    l.Buf.assign(20, 0);
    l.Odts.resize(1);
    xcpm::Odt& o = l.Odts[0];
    o.State = 2;
    o.Offset = 4;
    // Byte position in the list buffer: 4 for V0, then 2 more for each UWORD, up to 18 for V7. The
    // last value ends at byte 20, which is the buffer size set above.
    uint32_t pos = 4;
    for (int k = 0; k < 8; k++) {
        o.Entries.push_back({0x1000u + 2u * (uint32_t)k, 2, 0, 0, 0});
        xcpm::OdtVar v;
        if (XCP_MapODTVariable(0, 0, k, &v, 0x1000u + 2u * (uint32_t)k, 0, 2, (int)pos) != 0)
            return false;
        o.Vars.push_back(v);
        pos += 2;
    }
    e.SessionState = 80;
    // A limit this large keeps a DTO timeout from ending the acquisition during a run.
    e.DTOTimeout = 1e9;
    e.AcqStartTime = SysGetTime();
    ok = true;
    return true;
}

void BM_XCP_DTO_Process100(benchmark::State& state)
{
    if (!makeEcu()) {
        state.SkipWithError("ECU set-up failed");
        return;
    }
    tXCPECU&           e = XCPMod.ECU[0];
    xcptest::Loopback* lb = xcptest::LoopbackOf(e.Prot);
    // One identifier byte, then eight low-byte-first words with the values 1 to 8, so V7 must
    // decode to 8.
    lb->RepeatPacket = {0x00, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0};
    auto* v7 = static_cast<uint16_t*>(DDictFind("XCP.B.M.V7")->Addr);
    for (auto _ : state) {
        state.PauseTiming();
        lb->Repeat = 100;
        ReceivePackets(e.Prot);
        *v7 = 0;
        // Read after ReceivePackets, so allocations made while queueing the packets are not
        // charged to the decoding.
        long before = allocs.load();
        state.ResumeTiming();
        XCP_DTO_Process(0);
        if (allocs.load() != before) {
            state.SkipWithError("decoding allocated");
            break;
        }
    }
    if (*v7 != 8)
        state.SkipWithError("values not decoded");
}
BENCHMARK(BM_XCP_DTO_Process100);

void BM_XCP_SessionIdle(benchmark::State& state)
{
    if (!makeEcu()) {
        state.SkipWithError("ECU set-up failed");
        return;
    }
    tXCPECU& e = XCPMod.ECU[0];
    xcptest::LoopbackOf(e.Prot)->Repeat = 0;
    // The decoding benchmark uses the same ECU, so packets it may have left are dropped and the
    // session state is set again; otherwise the step would not be idle.
    XCPProt_ResetQueues(e.Prot);
    e.SessionState = 2;
    e.CmdState = 0;
    for (auto _ : state) {
        XCP_Session(0);
        benchmark::ClobberMemory();
    }
    if (e.SessionState != 2)
        state.SkipWithError("session moved");
}
BENCHMARK(BM_XCP_SessionIdle);

} // namespace

void* operator new(size_t n)
{
    allocs++;
    // malloc(0) may return null, which would be taken for exhausted memory and throw, so a request
    // for 0 bytes asks for 1.
    void* p = malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void operator delete(void* p) noexcept
{
    free(p);
}

// The compiler may call this sized form instead of the plain one, so it too must release with free
// what operator new took from malloc.
void operator delete(void* p, size_t) noexcept
{
    free(p);
}
