/*
 * The CCP master's per-cycle work: CCP_CAN_Process of a full ring of 255 frames (replies and
 * DTOs; target: at most 20 us), and CCP_DAQ_Step of 50 new DTOs of seven 1-byte entries each
 * into their quantities (target: at most 10 us).
 */
#include "params/Params.h"
#include "quantities/DDict.h"
#include "xcp/ccp/CCP.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Simulated time that both benchmarks advance by hand and CCP reads through benchClock. It is not
// reset between them, so it only moves forward.
double clockNow = 1.0;
double benchClock()
{
    return clockNow;
}

// Drops the frame and returns 0, so neither benchmark needs a bus.
int sink(int, int, const tCCP_CANFrame*)
{
    return 0;
}

// Returns the path of a new file holding text, or an empty string when none can be created.
// mkstemp writes the real name into path, and fclose also closes fd. Unlinking is left to the
// caller.
std::string writeTemp(const std::string& text)
{
    char path[] = "/tmp/ks_bench_ccp_XXXXXX";
    int  fd = mkstemp(path);
    if (fd < 0)
        return "";
    FILE* f = fdopen(fd, "w");
    fputs(text.c_str(), f);
    fclose(f);
    return path;
}

void BM_CCP_CAN_Process255(benchmark::State& state)
{
    CCP_SetClock(benchClock);
    tCCP_CAN* t = CCP_CAN_New(0x100, 0x101, 0, sink, 0, 0);
    if (!t) {
        state.SkipWithError("no transport");
        return;
    }
    tCCP_CANFrame f{};
    f.Id = 0x101;
    f.Flags = 8 << 2;
    for (auto _ : state) {
        state.PauseTiming();
        int stored = 0;
        for (int i = 0; i < 255; i++) {
            // Every 16th frame starts with 0xFF and the others with i % 200, which makes 15
            // replies and 240 DTOs: i = 31 gives 0xFF, i = 205 gives 5.
            f.Data[0] = (uint8_t)(i % 16 == 15 ? 0xFF : i % 200);
            f.Data[2] = (uint8_t)i;
            stored += CCP_CAN_Receive(t, &f) == 0;
        }
        clockNow += 0.001;
        state.ResumeTiming();
        if (stored != 255) {
            state.SkipWithError("the ring did not take 255 frames");
            break;
        }
        CCP_CAN_Process(t);
        benchmark::DoNotOptimize(t->DTO[0].Time);
    }
    if (t->Rd.load() != t->Wr.load())
        state.SkipWithError("the ring was not emptied");
    CCP_CAN_Delete(t);
    CCP_SetClock(nullptr);
}
BENCHMARK(BM_CCP_CAN_Process255)->Unit(benchmark::kMicrosecond);

void BM_CCP_DAQ_Step50(benchmark::State& state)
{
    DDict_Init();
    CCP_SetClock(benchClock);
    CCP_Init_First(sink);
    std::string a2l = "ASAP2_VERSION 1 61\n/begin PROJECT P \"\"\n/begin MODULE M \"\"\n";
    for (int i = 0; i < 7; i++)
        a2l += "/begin MEASUREMENT B" + std::to_string(i) + " \"\" UBYTE NO_COMPU_METHOD 0 0 0 255 ECU_ADDRESS " +
               std::to_string(0x1000 + i) + " /end MEASUREMENT\n";
    a2l += "/end MODULE\n/end PROJECT\n";
    std::string a2lPath = writeTemp(a2l);
    std::string parPath = writeTemp("#QUORVANT1 - Do not remove this line!\nnECU = 1\nECU.0.ASAP2_File = " + a2lPath +
                                    "\nECU.0.CAN_ID_DTO = 0x101\n");
    tInfo*              inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    // The chain stops at the first failure: both files must exist before the parameters are read,
    // and the set-up needs those parameters. The files are unlinked only after it.
    bool ok = !a2lPath.empty() && !parPath.empty() && iReadFile(&msgs, inf, parPath.c_str(), "bench") >= 0 &&
              CCP_ECU_Setup(inf) == 0;
    unlink(a2lPath.c_str());
    unlink(parPath.c_str());
    InfoDestroy(inf);
    tCCP_ECU* e = CCP_GetECU(0);
    if (!ok || !e || !e->ASAP2 || !e->CAN) {
        state.SkipWithError("the ECU could not be set up");
        CCP_Cleanup();
        return;
    }
    // All 50 ODTs point at the same seven addresses, 0x1000 to 0x1006, so they share seven
    // quantities.
    for (int pid = 0; pid < 50; pid++) {
        tCCP_ODT& o = e->ODT[pid];
        o.Status = 2;
        for (int k = 0; k < 7; k++)
            o.Entry[k] = {k, 0x1000 + k, 0, 1, 0, k, 0, 1, 0};
    }
    e->State = 2;
    auto* last = static_cast<uint8_t*>(A2L_GetMeasurement(e->ASAP2, 0, 6)->ValueStorage);
    /* the 50 new receipt times are set inside the timing: a pause would cost more than they do */
    for (auto _ : state) {
        // The clock moves twice a round, for example receipt at 1.001 and step at 1.002, so the
        // DTOs are newer than the previous step and older than the coming one.
        clockNow += 0.001;
        for (int pid = 0; pid < 50; pid++) {
            e->CAN->DTO[pid].Time = clockNow;
            e->CAN->DTO[pid].Data[0] = (uint8_t)pid;
            e->CAN->DTO[pid].Data[7] = (uint8_t)(pid + 1);
        }
        clockNow += 0.001;
        CCP_DAQ_Step(0);
        benchmark::DoNotOptimize(*last);
    }
    // B6 takes the last data byte, Data[7], which is pid + 1; evaluated in pid order, the last ODT
    // (pid 49) leaves 50.
    if (*last != 50)
        state.SkipWithError("the DTOs were not evaluated");
    CCP_End();
    CCP_Cleanup();
    CCP_SetClock(nullptr);
    DDict_Cleanup();
}
BENCHMARK(BM_CCP_DAQ_Step50)->Unit(benchmark::kMicrosecond);

} // namespace
