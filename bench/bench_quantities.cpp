// Data dictionary lookups and direct-variable-access jobs.
#include "core/Core.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

// Times name lookup among 100000 dictionary entries and one pass over 100 write jobs at a single
// place. Each benchmark fills the dictionary before its timed loop and cleans it up afterwards.
static void BM_DDictFind100k(benchmark::State& state)
{
    Log_Reset();
    DDict_Init();
    static std::vector<double> vals(100000);
    std::vector<std::string> names;
    for (int i = 0; i < 100000; i++) {
        // Remainder and quotient by 97 together make every name unique: i = 100 gives
        // Module3.Sub1.Value.
        names.push_back("Module" + std::to_string(i % 97) + ".Sub" + std::to_string(i / 97) + ".Value");
        DDefDouble(nullptr, names.back().c_str(), "m", &vals[i], DVA_None);
    }
    std::mt19937 rng(1);
    // These pointers stay valid because names no longer grows, and the fixed seed repeats the same
    // lookups in every run.
    std::vector<const char*> order;
    for (int i = 0; i < 4096; i++)
        order.push_back(names[rng() % names.size()].c_str());
    size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(DDictFind(order[k++ & 4095]));
    DDict_Cleanup();
}
BENCHMARK(BM_DDictFind100k)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_DVA100JobsAtOnePlace(benchmark::State& state)
{
    Log_Reset();
    DDict_Init();
    static double vals[100];
    for (int i = 0; i < 100; i++) {
        char n[16];
        snprintf(n, sizeof n, "Q%d", i);   /* "Q" + to_string() draws a false -Wrestrict from GCC 12 */
        DDefDouble(nullptr, n, "", &vals[i], DVA_VC);
        // Odd i take the ramp mode, even i the plain one: 50 jobs each.
        WriteRequest_helper(n, i % 2 ? DVAMode_FacOffRamp : DVAMode_Off, -1, 1.0, 1.1, 0.5, nullptr);
    }
    for (auto _ : state) {
        DVA_ApplyAtPlace(DVA_VC);
        // Every pass runs 1 ms later than the one before.
        TimeGlobal += 0.001;
    }
    DVA_ReleaseAll();
    DDict_Cleanup();
}
BENCHMARK(BM_DVA100JobsAtOnePlace)->Repetitions(5)->ReportAggregatesOnly(true);
