// Core benchmarks: one informational log line with the writer thread, and the cycle clock.
#include "core/Core.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <string>

static void BM_LogLineWithWriter(benchmark::State& state)
{
    Log_Reset();
    KSTh_Init();
    KSTh_SetAttr(KSTh_Logging, KSTH_ATTR_THREADED, 1);
    std::string path = "/tmp/ks_bench_log_" + std::to_string(getpid()) + ".log";
    Log_OpenFile(path.c_str());
    Log_SetSizeLimit(0, 0);
    Log_StartWriter();
    int i = 0;
    for (auto _ : state)
        Log("cycle %d: an informational line of ordinary length\n", i++);
    Log_Reset();
    remove(path.c_str());
}
BENCHMARK(BM_LogLineWithWriter)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_SysGetTime(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SysGetTime());
}
BENCHMARK(BM_SysGetTime)->Repetitions(5)->ReportAggregatesOnly(true);
