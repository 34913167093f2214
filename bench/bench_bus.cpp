/*
 * The rest-bus cycle: RBS_Out plus RBS_Send of 50 cyclic 8-byte frames of 4 signals, every one
 * due in every pass (target: at most 20 us per pass); SecOC_TxPDU of the demo's secured PDU with
 * the built-in AES-128 CMAC (at most 2 us); RBS_FrameReceive of one such 8-byte frame with its
 * receive mapping (at most 1 us). None of them may allocate: the heap in use is compared around
 * the timed loop.
 */
#include "bus/rbs/RBS.h"
#include "bus/secoc/SecOC.h"
#include "bus/tests/rbsCycleRig.h"
#include "core/SimCore.h"
#include "quantities/DDict.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Bytes malloc has handed out and not yet got back. The readings are compared for equality, so the
// code between two of them has to leave no block behind.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// At namespace scope because the send callback receives no pointer to a caller's state. It has to
// be zeroed before the first pass of a run.
int nSent = 0;
int countSend(int, int, tCANMsg*)
{
    nSent++;
    return 0;
}

// Writes a bus configuration to a temporary directory, has the rest-bus module read it, and puts
// countSend in place of the real bus. The timed passes then cover packing and sending without any
// hardware. The library may call this function several times, so everything set up here is undone
// at the end.
void BM_RBS_OutSend50x4(benchmark::State& state)
{
    char tmpl[] = "/tmp/ks_bench_bus_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (dir == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", dir);
    const double savedDeltaT = DeltaT;
    DeltaT = 0.001;
    const std::string head = "#QUORVANT1 - Do not remove this line!\n";
    {
        std::ofstream p(std::string(dir) + "/RBSParameters");
        p << head << "FileIdent = Kestrion-RBSParameters 1\nRBS.0.BusType = CAN\nRBS.0.ConfigFile = Bus\n"
          << "RBS.0.Prefix = B\nRBS.0.CAN_If.0 = Null M7 0 0\nRBS.0.TxMap.E:\n";
        // The sum is formed before the output, and in decimal: PDU 0 gets 256, PDU 49 gets 305.
        // The TxFrame lines of the second file use the same numbers.
        for (int f = 0; f < 50; f++)
            p << "\tP" << f << ".Speed Bench.v 3.6\n\tP" << f << ".Torque Bench.trq\n\tP" << f
              << ".CRC CRC E2E_P1 " << 0x100 + f << "\n\tP" << f << ".Counter RollCnt E2E_P1\n";
        std::ofstream d(std::string(dir) + "/Bus");
        d << head << "FileIdent = Kestrion-CANParameters 1\n";
        for (int f = 0; f < 50; f++) {
            // The signals fill bits 0 to 7, 8 to 11, 16 to 31 and 32 to 47 of the 64. With the
            // codings below, 20 m/s times 3.6 is 72 km/h, raw 7200 at 0.01 per step, and 55.5 Nm
            // is raw 555 at 0.1.
            d << "TxFrame." << f << " = F" << f << " " << 0x100 + f << " 0 8 0 0 E\n";
            d << "TxFrame." << f << ".TxMode = Cyclic 1000\nTxFrame." << f << ".PDUs:\n\tP" << f << " 0 LSB\n";
            d << "PDU.P" << f << " = 8\nPDU.P" << f << ".TxMode = Cyclic 1000\nPDU.P" << f << ".Signals:\n"
              << "\tCRC 8 0 LSB \"\" A_UINT8 IDENTICAL 0\n\tCounter 4 8 LSB \"\" A_UINT8 IDENTICAL 0\n"
              << "\tSpeed 16 16 LSB \"km/h\" A_UINT16 LINEAR 0\n\tTorque 16 32 LSB \"Nm\" A_INT16 LINEAR 0\n"
              << "PDU.P" << f << ".Signal.2.Coding. = [0, 65535] 0 0.01\n"
              << "PDU.P" << f << ".Signal.3.Coding. = [-32768, 32767] 0 0.1\n";
        }
    }
    double v = 20.0, trq = 55.5;
    // The quantities must exist before RBS_MapQuants looks up the names used in TxMap. They are
    // registered by the address of local variables, so the dictionary has to be cleaned up before
    // this function returns.
    DDict_Init();
    DDefDouble(nullptr, "Bench.v", "m/s", &v, DVA_None);
    DDefDouble(nullptr, "Bench.trq", "Nm", &trq, DVA_None);
    RBS_ModuleInit();
    SimCore.State = SCState_Simulate;
    tRBS* r = nullptr;
    // The order of the tests matters: r is assigned only after a successful read, and its fields
    // are looked at only once it is known not to be null.
    if (RBS_Config_Read(nullptr, nullptr) != 0 || (r = RBS_GetInstance(0)) == nullptr || r->nTxFrames != 50 ||
        r->nCCs != 1) {
        state.SkipWithError("the simulation could not be configured");
    } else {
        RBS_Bus_PrepareAll();
        RBS_Bus_StartAll();
        RBS_DeclQuants();
        if (RBS_MapQuants() != 0)
            state.SkipWithError("the mappings were not resolved");
        r->CCs.can[0].send = countSend;   // a bus that takes every frame and does nothing
        uint32_t pass = 0;
        SimCore.TCycleBegin = 1000.0;
        nSent = 0;
        // One pass outside the timing: the first sending of every frame.
        RBS_Out(pass);
        RBS_Send(pass++);
        if (nSent != 50)
            state.SkipWithError("not every frame was sent in a pass");
        // Read after the untimed pass, so that memory taken on a first sending does not count
        // against the cycle.
        const size_t heap = heapInUse();
        for (auto _ : state) {
            // Cycle time and pass number have to advance together, or the frames would not stay
            // due. The step in v is 0.036 raw units of Speed, so the packed value changes about
            // every 28 passes.
            SimCore.TCycleBegin += DeltaT;
            v += 1e-4;
            RBS_Out(pass);
            RBS_Send(pass++);
        }
        if (heapInUse() != heap)
            state.SkipWithError("the cycle allocated");
        // pass includes the untimed one: after 3 timed iterations it is 4, and 200 frames are
        // expected.
        if (nSent != 50 * static_cast<int>(pass))
            state.SkipWithError("a pass did not send every frame");
    }
    RBS_Cleanup();
    DDict_Cleanup();
    DeltaT = savedDeltaT;
    SimCore.State = SCState_Idle;
    const std::string cmd = std::string("rm -rf '") + dir + "'";
    if (system(cmd.c_str()) != 0)
        state.SkipWithError("the temporary directory stayed");
}
BENCHMARK(BM_RBS_OutSend50x4)->Repetitions(5)->ReportAggregatesOnly(true);

// Builds the secured PDU's record by hand instead of reading a configuration. It points to local
// objects, which must outlive every call.
void BM_SecOC_TxPDU(benchmark::State& state)
{
    static const unsigned char key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
    tSecOCCSM csm{};
    csm.Generate = SecOC_CMAC_Generate;
    tRBSPDU auth{}, sec{};
    auth.length = 4;
    memcpy(auth.data, "\x10\x27\x00\x00", 4);
    sec.kind = RBS_PDU_Secured;
    sec.partner = &auth;
    tSecOCPDU rec{};
    rec.csm = &csm;
    rec.key = key;
    rec.keyLen = 16;
    rec.dataId = 0x124;
    // Lengths and positions are in bits: 32 authentic, 8 of the 64 freshness bits and 24 of the
    // authenticator make the 8 bytes. Each position names the top bit of its first byte: 39 is bit
    // 7 of byte 4, 47 is bit 7 of byte 5.
    rec.authenticLen = 32;
    rec.fvLen = 64;
    rec.truncFVLen = 8;
    rec.truncFVPos = 39;
    rec.authLen = 24;
    rec.authPos = 47;
    rec.pdu = &sec;
    tSecOC cfg{};
    memcpy(sec.data, auth.data, 4);
    SecOC_TxPDU(&cfg, &rec, sec.data);
    // The expected bytes belong to the first call on a zeroed record: four of payload, one of
    // freshness (01), three of authenticator. The check therefore stands before the loop.
    if (memcmp(sec.data, "\x10\x27\x00\x00\x01\x5f\x72\x1f", 8) != 0)
        state.SkipWithError("the demo's secured PDU came out wrong");
    const size_t heap = heapInUse();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SecOC_TxPDU(&cfg, &rec, sec.data));
        benchmark::ClobberMemory();
    }
    if (heapInUse() != heap)
        state.SkipWithError("securing allocated");
}
BENCHMARK(BM_SecOC_TxPDU)->Repetitions(5)->ReportAggregatesOnly(true);

// Assembles one frame from the test rig's parts, proves with a single reception that it decodes,
// then times the same bytes over and over.
void BM_RBS_FrameReceive8x4(benchmark::State& state)
{
    rbstest::Rig g(true);
    tRBSSignal* crc = g.sig(0, 8);
    tRBSSignal* cnt = g.sig(8, 4);
    tRBSSignal* speed = g.sig(16, 16, RBS_DT_UINT16);
    tRBSSignal* trq = g.sig(32, 16, RBS_DT_INT16);
    tRBSCoding lin[2] = {};
    lin[0].factor = 0.01;
    lin[1].factor = 0.1;
    // A comparison with NaN is false, so a test such as raw < rawMin cannot turn a value away. The
    // loop variable must be a reference for the limits to reach lin.
    for (tRBSCoding& c : lin)
        c.rawMin = c.rawMax = c.physMin = c.physMax = __builtin_nan("");
    speed->compuMethod = trq->compuMethod = RBS_CM_LINEAR;
    speed->coding = &lin[0];
    trq->coding = &lin[1];
    speed->nCoding = trq->nCoding = 1;
    tRBSPDU* p = g.pdu(RBS_PDU_Signal, 8, 0, {crc, cnt, speed, trq});
    tRBSFrame* f = g.frame(8, {p}, 1);
    double qSpeed = 0, qTrq = 0;
    // The first entry spells out std::pair because the element type is deduced from it; the second
    // is then converted to that type. The pointers are copied, but still lead to qSpeed and qTrq.
    for (auto [s, q] : {std::pair{speed, &qSpeed}, {trq, &qTrq}}) {
        tRBSSignalFunc* sf = g.bind(1, {s});
        sf->qAddr = q;
        sf->qType = DDT_Double;
    }
    g.bind(5, {cnt});
    g.bind(3, {crc});
    // Low byte first: 0x1c20 is 7200, times 0.01 gives 72.0, and 0x022b is 555, times 0.1 gives
    // 55.5. The counter is the low half of byte 1, here 3.
    const unsigned char frame[8] = {0x5a, 0x03, 0x20, 0x1c, 0x2b, 0x02, 0, 0};
    RBS_FrameReceive(&g.rbs, 0, 0, f, frame, 8);
    if (qSpeed != 72.0 || qTrq != 55.5)
        state.SkipWithError("the frame was not decoded");
    const size_t heap = heapInUse();
    for (auto _ : state) {
        RBS_FrameReceive(&g.rbs, 0, 0, f, frame, 8);
        // Makes the compiler treat the decoded values as read in each iteration, so their stores
        // stay in the loop.
        benchmark::ClobberMemory();
    }
    if (heapInUse() != heap)
        state.SkipWithError("receiving allocated");
}
BENCHMARK(BM_RBS_FrameReceive8x4)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
