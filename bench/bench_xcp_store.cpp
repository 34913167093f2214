/*
 * XCP storage: writing one 100-byte record of a recording stream, in thread mode (the copy
 * into the stream's ring and the posted job; target at most 200 ns) and in direct mode (the
 * MDF writer's buffered record; target at most 1 us). The storage thread is let catch up
 * outside the timing every 100 records, so neither the ring nor the job queue runs full.
 */
#include "xcp/protocol/XCPStore.h"

#include "core/Core.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct StoreRig {
    tXCPStore*  S = nullptr;
    std::string Dir;
    bool open(bool threaded)
    {
        KSTh_Init();
        KSTh_SetAttr(KSTh_XCP, KSTH_ATTR_THREADED, threaded ? 1 : 0);
        Dir = std::filesystem::temp_directory_path().string() + "/ks_bench_xcpstore_" + std::to_string(getpid());
        std::filesystem::create_directories(Dir);
        snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", Dir.c_str());
        snprintf(SimCore.Dir.SimOutput, sizeof SimCore.Dir.SimOutput, "out");
        if (XCPStore_Init() != 0)
            return false;
        S = XCPStore_New("bench.dat", nullptr, 0);
        if (!S || XCPStore_Open(S) != 0 || XCPStore_AddStream(S, 100, 0, "bench", "bench") != 0 ||
            XCPStore_SetRecordSize(S, 0, 100) != 0)
            return false;
        XCPStore_Start(S);
        return XCPStore_WaitIdle(5.0) == 0;
    }
    ~StoreRig()
    {
        if (S) {
            XCPStore_CloseFile(S, SysGetTime());
            XCPStore_Delete(S);
            XCPStore_WaitIdle(5.0);
        }
        XCPStore_Cleanup();
        KSTh_SetAttr(KSTh_XCP, KSTH_ATTR_THREADED, 0);
        std::filesystem::remove_all(Dir);
    }
};

void writeRecords(benchmark::State& state, bool threaded)
{
    StoreRig rig;
    if (!rig.open(threaded)) {
        state.SkipWithError("storage set-up failed");
        return;
    }
    uint8_t rec[100] = {};
    long    n = 0;
    for (auto _ : state) {
        rec[0] = (uint8_t)n;
        if (XCPStore_Write(rig.S, 0, rec, 100) != 100) {
            state.SkipWithError("a record was not taken");
            break;
        }
        if (threaded && ++n % 100 == 0) {
            state.PauseTiming();
            XCPStore_WaitIdle(5.0);
            state.ResumeTiming();
        }
    }
}

void BM_XCPStore_Write100Thread(benchmark::State& state)
{
    writeRecords(state, true);
}
/* a fixed count: every catching up can take one of the storage thread's 5 ms idle sleeps */
BENCHMARK(BM_XCPStore_Write100Thread)->Iterations(20000);

void BM_XCPStore_Write100Direct(benchmark::State& state)
{
    writeRecords(state, false);
}
BENCHMARK(BM_XCPStore_Write100Direct);

} // namespace
