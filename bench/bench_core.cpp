// Core benchmarks: one informational log line with the writer thread, the cycle clock, and a
// double's shortest text against the library's.
#include "base/DoubleText.h"
#include "core/Core.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>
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

/* Values of a result file's kind: magnitudes around 1 with all their digits, some whole numbers. */
static const std::vector<double>& textValues()
{
    static const std::vector<double> v = [] {
        std::mt19937_64 rnd(5);
        std::vector<double> a(4096);
        for (size_t i = 0; i < a.size(); i++)
            a[i] = i % 8 == 0 ? (double)(rnd() % 1000) : std::ldexp((double)(rnd() >> 11), (int)(rnd() % 40) - 73);
        return a;
    }();
    return v;
}

static void BM_DoubleText(benchmark::State& state)
{
    const std::vector<double>& v = textValues();
    char buf[STR_DOUBLE_ROOM];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Str_DoubleText(buf, v[i++ % v.size()]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DoubleText)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_DoubleTextLibrary(benchmark::State& state)
{
    const std::vector<double>& v = textValues();
    char buf[64];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, v[i++ % v.size()]).ptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DoubleTextLibrary)->Repetitions(5)->ReportAggregatesOnly(true);
