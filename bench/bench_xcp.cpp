/*
 * XCP protocol layer and description reader: a command sent through the loopback transport
 * (target: at most 300 ns), receiving plus decoding one 8-byte data packet (at most 150 ns per
 * packet) and reading the XCP description of a 2 MB A2L file (at most 50 ms).
 */
#include "xcp/a2l/XCPData.h"
#include "xcp/protocol/XCPProt.h"
#include "xcp/testing/XCPLoopback.h"

#include "core/Core.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

tXCPProtocol* loopbackProtocol()
{
    setenv("NO_XCPoe", "1", 1);
    setenv("NO_XCPoCAN", "1", 1);
    if (XCPTL_Init() != 0)
        return nullptr;
    tXCPTransportLayer tl = xcptest::LoopbackTable(2);
    if (XCPTL_Register(&tl) != 0)
        return nullptr;
    tXCPProtocol* p = XCPProt_New(2);
    if (p)
        xcptest::LoopbackOf(p)->RecordSent = false;
    return p;
}

void BM_XCP_SendCmd(benchmark::State& state)
{
    tXCPProtocol* p = loopbackProtocol();
    if (!p) {
        state.SkipWithError("no loopback protocol");
        return;
    }
    const uint8_t params[7] = {0, 0, 0, 0x00, 0x10, 0x00, 0x00};
    for (auto _ : state) {
        if (SendCmd(p, 1, 0xF6, params, 7) != 0) {
            state.SkipWithError("SendCmd failed");
            break;
        }
        /* the ring is emptied as the session would when the answer came */
        p->CmdRing.Rd = p->CmdRing.Wr;
    }
    XCPProt_Delete(p);
}
BENCHMARK(BM_XCP_SendCmd);

void BM_XCP_ReceiveGetDTO8(benchmark::State& state)
{
    tXCPProtocol* p = loopbackProtocol();
    if (!p) {
        state.SkipWithError("no loopback protocol");
        return;
    }
    p->DaqOptions = 1 << 6;   /* relative ODT with DAQ byte */
    xcptest::Loopback* lb = xcptest::LoopbackOf(p);
    lb->RepeatPacket = {1, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    auto dto = std::make_unique<tXCPDto>();
    enum { BATCH = 256 };
    for (auto _ : state) {
        lb->Repeat = BATCH;
        if (ReceivePackets(p) != 0) {
            state.SkipWithError("ReceivePackets failed");
            break;
        }
        int n = 0;
        while (GetDTO(p, dto.get()) == 0)
            n++;
        if (n != BATCH || dto->Len != 8) {
            state.SkipWithError("packets lost");
            break;
        }
        benchmark::DoNotOptimize(dto->Data[0]);
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
    XCPProt_Delete(p);
}
BENCHMARK(BM_XCP_ReceiveGetDTO8);

/* The generated file lives as long as the benchmark program: removed at exit, so that runs
 * leave nothing behind in /tmp. */
struct tTempFile {
    std::string Path;
    ~tTempFile() { unlink(Path.c_str()); }
};

/* About 2 MB: a module of measurements with IF_DATA (skipped), then the XCP description. */
const std::string& xcpFile()
{
    static const tTempFile file{[] {
        std::string p = "/tmp/ks_bench_xcp_" + std::to_string(getpid()) + ".a2l";
        std::string t = "ASAP2_VERSION 1 61\n/begin PROJECT Bench \"generated\"\n/begin MODULE M \"bench module\"\n";
        char line[512];
        for (int i = 0; t.size() < 2000000; i++) {
            snprintf(line, sizeof line,
                     "/begin MEASUREMENT meas_%d \"measurement %d\" UWORD NO_COMPU_METHOD 0 0 0 65535\n"
                     "  ECU_ADDRESS 0x%X /* address */\n  /begin IF_DATA XCP /begin DAQ_EVENT FIXED_EVENT_LIST EVENT 1 "
                     "/end DAQ_EVENT /end IF_DATA\n/end MEASUREMENT\n",
                     i, i, 0x1000 + 2 * i);
            t += line;
        }
        t += "/begin IF_DATA XCP\n/begin PROTOCOL_LAYER 0x100 25 25 25 25 25 5 200 8 8 BYTE_ORDER_MSB_FIRST "
             "ADDRESS_GRANULARITY_BYTE OPTIONAL_CMD GET_SEED /end PROTOCOL_LAYER\n"
             "/begin DAQ DYNAMIC 100 4 0 OM_DEFAULT ADDRESS_EXTENSION_FREE IDENTIFICATION_FIELD_TYPE_RELATIVE_BYTE "
             "GRANULARITY_ODT_ENTRY_SIZE_DAQ_BYTE 7 NO_OVERLOAD_INDICATION\n";
        for (int i = 0; i < 100; i++) {
            snprintf(line, sizeof line,
                     "/begin DAQ_LIST %d MAX_ODT 4 /begin PREDEFINED /begin ODT 0 /begin ODT_ENTRY 0 0x%X 0 4 255 "
                     "/end ODT_ENTRY /end ODT /end PREDEFINED /end DAQ_LIST\n",
                     i, 0x1000 + 4 * i);
            t += line;
        }
        t += "/begin EVENT \"10ms\" \"10ms\" 1 DAQ 255 10 6 0 /end EVENT\n/end DAQ\n"
             "/begin XCP_ON_UDP_IP 0x100 5555 ADDRESS \"127.0.0.1\" /end XCP_ON_UDP_IP\n/end IF_DATA\n"
             "/end MODULE\n/end PROJECT\n";
        FILE* fp = fopen(p.c_str(), "w");
        if (fp) {
            fwrite(t.data(), 1, t.size(), fp);
            fclose(fp);
        }
        return p;
    }()};
    return file.Path;
}

void BM_XCP_ReadXCPData2MB(benchmark::State& state)
{
    const std::string& path = xcpFile();
    for (auto _ : state) {
        tXCPData* d = A2L_ReadXCPData(path.c_str());
        if (!d || !d->Daq.Options || d->Daq.Options->nDaqLists != 100) {
            A2L_FreeXCPData(d);
            state.SkipWithError("description not read");
            break;
        }
        A2L_FreeXCPData(d);
    }
}
BENCHMARK(BM_XCP_ReadXCPData2MB)->Unit(benchmark::kMillisecond);

} // namespace
