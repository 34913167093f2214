/*
 * Data storage: sampling 1000 double quantities per cycle into the rings (target: at most 2 µs
 * per cycle in the simulation thread), the writer keeping up with 1000 quantities at 1 kHz at 10
 * times real time uncompressed (no overflow), and the MDF deflate throughput.
 *
 * Each benchmark says in its name which writer mode it measures. Files go to a folder in /tmp.
 */
#include "core/Core.h"
#include "quantities/DDict.h"
#include "quantities/DStore.h"
#include "quantities/DStoreInt.h"
#include "quantities/Mdf.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int NQ = 1000;
double simTime;
std::vector<double> vals(NQ);
fs::path dir;

/* 1000 double quantities and a result file selecting all of them at 1 kHz. */
tDStoreFile* setUp(const char* format, int mode)
{
    Log_Reset();
    DDict_Init();
    DDefDouble(nullptr, "Time", "s", &simTime, DVA_None);
    for (int i = 0; i < NQ; i++)
        DDefDouble(nullptr, ("Bench.q" + std::to_string(i)).c_str(), "m", &vals[(size_t)i], DVA_None);
    dir = fs::temp_directory_path() / ("ks_bench_storage_" + std::to_string(getpid()));
    fs::create_directories(dir);
    snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s", dir.c_str());
    SimCore.DeltaT = 0.001;
    DStore_Init();
    DStore_SetBufSize(0);
    tDStoreFile* f = DStoreCreate();
    DStoreSetFormat(f, format);
    int ch = DStoreAddChannel(f, 1000, 0);
    DStoreChannelAddQuant(f, ch, "Time");
    for (int i = 0; i < NQ; i++)
        DStoreChannelAddQuant(f, ch, ("Bench.q" + std::to_string(i)).c_str());
    DStoreSelectionComplete(f);
    DStoreStart(f, mode, -1);
    return f;
}

/* Whether storing stopped (overflow), as a counter; then everything goes. */
void tearDown(benchmark::State& state, tDStoreFile* f, const char* counter = "stopped")
{
    tDStoreStatus st;
    DStoreGetStatus(f, &st);
    state.counters[counter] = st.State == DSS_Stopped;
    DStoreStop(f, 0);
    DStore_Cleanup();
    DDict_Cleanup();
    KSTh_SetAttr(KSTh_DStore, KSTH_ATTR_THREADED, 0);
    fs::remove_all(dir);
}

void step(int64_t cycle)
{
    simTime = SimCore.Time = (double)cycle * 0.001;
    vals[(size_t)(cycle % NQ)] = std::sin((double)cycle);
}

/* The simulation thread's share: one record of 1001 values into the history ring (collect mode,
 * nothing written). */
void BM_Sample1000Doubles_CollectNoWriter(benchmark::State& state)
{
    tDStoreFile* f = setUp("erg", DSM_Collect);
    int64_t cycle = 0;
    for (auto _ : state) {
        step(cycle++);
        DStore_Sample(simTime);
    }
    tearDown(state, f);
}
BENCHMARK(BM_Sample1000Doubles_CollectNoWriter)->Repetitions(5)->ReportAggregatesOnly(true);

/* The same into the save ring of mode SaveAll; the ring is emptied (storing call) outside the
 * timed part. */
void BM_Sample1000Doubles_SaveRing(benchmark::State& state)
{
    tDStoreFile* f = setUp("erg", DSM_SaveAll);
    int64_t cycle = 0;
    for (auto _ : state) {
        step(cycle++);
        DStore_Sample(simTime);
        if ((cycle & 511) == 0) {
            state.PauseTiming();
            DStore_WriterPass();
            state.ResumeTiming();
        }
    }
    tearDown(state, f);
}
BENCHMARK(BM_Sample1000Doubles_SaveRing)->Repetitions(5)->ReportAggregatesOnly(true);

/* Cycles of sampling the 1000 doubles, each followed by the storing call given. */
void sampleAndWrite(benchmark::State& state, void (*writer)(void))
{
    tDStoreFile* f = setUp(state.range(0) ? "mdf" : "erg", DSM_SaveAll);
    int64_t cycle = 0;
    for (auto _ : state) {
        step(cycle++);
        DStore_Sample(simTime);
        writer();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(NQ + 1) * 8);
    tearDown(state, f);
}

/* The storing call (default writer): sample and write every cycle; one cycle must take less than
 * 100 µs for 1 kHz at 10 times real time. The pass also flushes the file every 0.2 s of wall
 * time as a run does (MDF: the buffered records become a linked data block). */
void BM_SampleAndWrite1000Doubles_InlineWriter(benchmark::State& state)
{
    sampleAndWrite(state, DStore_WriterPass);
}
BENCHMARK(BM_SampleAndWrite1000Doubles_InlineWriter)->Arg(0)->Arg(1)->ArgName("mdf")->Unit(benchmark::kMicrosecond);

/* The same with the application's storing call, which writes every few cycles. */
void BM_SampleAndWrite1000Doubles_WriterCycle(benchmark::State& state)
{
    sampleAndWrite(state, DStore_WriterCycle);
}
BENCHMARK(BM_SampleAndWrite1000Doubles_WriterCycle)->Arg(0)->Arg(1)->ArgName("mdf")->Unit(benchmark::kMicrosecond);

/* 1000 quantities at 1 kHz paced at 10 times real time (one cycle every 100 µs) for 10 s of
 * simulated time, the "dstore" thread writing uncompressed; overflow must stay 0. */
void BM_ThreadedWriter1000x1kHzAt10xRealTime(benchmark::State& state)
{
    KSTh_SetAttr(KSTh_DStore, KSTH_ATTR_THREADED, 1);
    tDStoreFile* f = setUp(state.range(0) ? "mdf" : "erg", DSM_SaveAll);
    int64_t cycle = 0;
    for (auto _ : state) {
        double t0 = SysGetTime();
        for (int i = 0; i < 10000; i++) {
            step(cycle++);
            DStore_Sample(simTime);
            while (SysGetTime() - t0 < (i + 1) * 1e-4)
                ;   /* the cycle pacing */
        }
    }
    state.counters["MB_per_s"] = (double)(NQ + 1) * 8 * 10000 / 1e6;
    tearDown(state, f, "overflow");
}
BENCHMARK(BM_ThreadedWriter1000x1kHzAt10xRealTime)->Arg(0)->Arg(1)->ArgName("mdf")->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/* MDF deflate (and transposition) of 1001-double records of slow signals (a sine of 1/(2 pi) Hz
 * each): MB/s of record data. */
void BM_MdfDeflate(benchmark::State& state)
{
    int flags = (int)state.range(0);
    dir = fs::temp_directory_path() / ("ks_bench_mdf_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<double> rec(NQ + 1);
    const int nRec = 2000;
    std::vector<double> data((size_t)nRec * rec.size());
    for (int r = 0; r < nRec; r++)
        for (size_t q = 0; q < rec.size(); q++)
            data[(size_t)r * rec.size() + q] = q == 0 ? r * 0.001 : std::sin(r * 0.001 + (double)q) * (double)q;
    for (auto _ : state) {
        tMdfWriter* w = mdf_Create();
        mdf_FileOpen(w, (dir / "d.mf4").c_str(), "bench", "1");
        tMdfStream* s = mdf_StreamOpen(w, (int)(rec.size() * 8), 0, flags);
        for (size_t q = 0; q < rec.size(); q++) {
            tMdfChannel c;
            mdf_ChannelForType(&c, "x", "", DDT_Double, (uint32_t)(q * 8));
            mdf_StreamAddChannelDesc(s, &c);
        }
        mdf_StreamWrite(s, data.data(), (int)(rec.size() * 8), nRec);
        mdf_FileCloseAtAppTime(w, SysGetTime());
        mdf_Delete(w);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(data.size() * 8));
    state.counters["ratio"] = (double)(data.size() * 8) / (double)fs::file_size(dir / "d.mf4");
    fs::remove_all(dir);
}
BENCHMARK(BM_MdfDeflate)->Arg(0)->Arg(MDF_ZIP)->Arg(MDF_ZIP | MDF_TRANSPOSE)->ArgName("flags")
    ->Unit(benchmark::kMillisecond);


} // namespace
