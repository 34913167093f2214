/*
 * ASAP2 database: reading a generated A2L file of 20000 measurements (target: at most 150 ms),
 * declaring them as quantities (at most 100 ms), resolving an array element by name (at most
 * 1 us) and converting a raw value (at most 5 ns).
 */
#include "xcp/a2l/A2L.h"

#include "core/Core.h"
#include "quantities/DDict.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// Times reading, declaring, name lookup and raw value conversion. The first three work on one
// generated file: the first call of a2lFile writes it, later calls return the same path, so the
// benchmarks can run in any order on identical input. Each benchmark frees the project it read and
// cleans up the dictionary it filled, while the conversion needs neither file nor dictionary.
enum { N_MEAS = 20000 };

/* 20000 measurements (every tenth an array of 4) with 50 compu methods, 200 characteristics. */
/* The generated file lives as long as the benchmark program: removed at exit, so that runs
 * leave nothing behind in /tmp. */
struct tTempFile {
    std::string Path;
    ~tTempFile() { unlink(Path.c_str()); }
};

// The lambda runs once, when the static is initialised. BM_A2LReadFile calls this before its loop,
// so writing the file is not in its figure.
const std::string& a2lFile()
{
    static const tTempFile file{[] {
        std::string p = "/tmp/ks_bench_a2l_" + std::to_string(getpid()) + ".a2l";
        std::string t = "ASAP2_VERSION 1 61\n/begin PROJECT Bench \"generated\"\n"
                        "/begin HEADER \"\" VERSION \"1\" /end HEADER\n/begin MODULE M \"bench module\"\n"
                        "/begin MOD_COMMON \"\" BYTE_ORDER MSB_LAST /end MOD_COMMON\n";
        char line[512];
        for (int i = 0; i < 50; i++) {
            // RAT_FUNC coefficients give raw from physical: for i = 3 they are 0 4 -3 0 0 1, so
            // raw = 4 * phys - 3 and raw 5 reads back as 2. The factor i + 1 is at least 1, so
            // every method can be inverted.
            snprintf(line, sizeof line,
                     "/begin COMPU_METHOD cm%d \"method %d\" RAT_FUNC \"%%8.3\" \"unit%d\"\n"
                     "  COEFFS 0 %d %d 0 0 1\n/end COMPU_METHOD\n",
                     i, i, i, i + 1, -i);
            t += line;
        }
        t += "/begin RECORD_LAYOUT RL FNC_VALUES 1 UWORD COLUMN_DIR DIRECT /end RECORD_LAYOUT\n";
        for (int i = 0; i < 200; i++) {
            snprintf(line, sizeof line,
                     "/begin CHARACTERISTIC par%d \"parameter\" VALUE 0x%x RL 0 cm%d 0 100\n"
                     "  /begin IF_DATA ASAP1B_ADDRESS KP_BLOB 0x%x /end IF_DATA\n/end CHARACTERISTIC\n",
                     i, 0x80000 + 2 * i, i % 50, 0x90000 + 2 * i);
            t += line;
        }
        static const char* const types[] = {"UBYTE", "SWORD", "UWORD", "ULONG", "FLOAT32_IEEE"};
        for (int i = 0; i < N_MEAS; i++) {
            // Each signal has a slot of 4 bytes. The arrays fall on multiples of ten, where i % 5
            // is 0, so they are 4 UBYTE and fill their slot exactly: sig00010 starts at 0x10028,
            // sig00011 at 0x1002c. The five-digit names are what the lookups below spell out.
            snprintf(line, sizeof line,
                     "/begin MEASUREMENT sig%05d \"signal %d of the ECU\" %s cm%d 1 0.1 -100 1000\n"
                     "  ECU_ADDRESS 0x%x\n%s"
                     "  /begin IF_DATA XCP /begin DAQ_EVENT FIXED_EVENT_LIST EVENT 1 /end DAQ_EVENT /end IF_DATA\n"
                     "/end MEASUREMENT\n",
                     i, i, types[i % 5], i % 50, 0x10000 + 4 * i, i % 10 == 0 ? "  ARRAY_SIZE 4\n" : "");
            t += line;
        }
        t += "/end MODULE\n/end PROJECT\n";
        FILE* fp = fopen(p.c_str(), "wb");
        if (fp) {
            fwrite(t.data(), 1, t.size(), fp);
            fclose(fp);
        }
        return p;
    }()};
    return file.Path;
}

bool complete(const tA2LProject* p)
{
    // The reader counts characteristics among the measurements: 20000 + 200 = 20200.
    return p && p->nModules == 1 && p->Modules[0].nMeasurements == N_MEAS + 200;
}

void BM_A2LReadFile(benchmark::State& state)
{
    Log_Reset();
    const std::string& path = a2lFile();
    for (auto _ : state) {
        // The figure covers the freeing as well as the reading.
        tA2LProject* p = A2L_ReadFile(path.c_str(), nullptr);
        if (!complete(p)) {
            state.SkipWithError("the generated file was not read whole");
            A2L_FreeProject(p);
            break;
        }
        A2L_FreeProject(p);
    }
}
BENCHMARK(BM_A2LReadFile)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_A2LDeclQuants(benchmark::State& state)
{
    Log_Reset();
    A2L_Init();
    for (auto _ : state) {
        // Every round needs an empty dictionary and a project of its own; making them stays
        // outside the figure.
        state.PauseTiming();
        DDict_Init();
        tA2LProject* p = A2L_ReadFile(a2lFile().c_str(), nullptr);
        state.ResumeTiming();
        A2L_DeclQuants(p, "XCP.E1.", nullptr);
        state.PauseTiming();
        // sig19990 is the last array and [3] its last element, sig19999 the last signal of all, so
        // finding both shows that declaring reached the end of the list.
        bool ok = complete(p) && DDictFind("XCP.E1.M.sig19990[3]") && DDictFind("XCP.E1.M.sig19999");
        A2L_FreeProject(p);
        DDict_Cleanup();
        // The timer must run again before the next loop test, because the library stops it itself
        // when the loop ends.
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the quantities were not declared");
            break;
        }
    }
}
BENCHMARK(BM_A2LDeclQuants)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_A2LFindVariable(benchmark::State& state)
{
    Log_Reset();
    DDict_Init();
    tA2LProject* p = A2L_ReadFile(a2lFile().c_str(), nullptr);
    A2L_DeclQuants(p, "XCP.E1.", nullptr);
    // All four signals are multiples of ten and so arrays; the names cover the prefixes XCP and
    // CCP and none at all.
    const char* const names[4] = {"XCP.M.sig12340[2]", "M.sig00010[3]", "CCP.M.sig19990[1]", "M.sig05550[0]"};
    tA2LModule* mod = nullptr;
    int elem = 0;
    // Checked here because the timed loop ignores the result. An error raised before the loop
    // leaves it with no iterations, and the clean-up still runs.
    for (const char* n : names)
        if (!A2L_FindVariable(p, n, &mod, &elem))
            state.SkipWithError("an array element was not found");
    size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(A2L_FindVariable(p, names[k++ & 3], &mod, &elem));
    A2L_FreeProject(p);
    DDict_Cleanup();
}
BENCHMARK(BM_A2LFindVariable)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_A2LCompuPhys(benchmark::State& state)
{
    tA2LCompuMethod cm[3] = {};
    for (int i = 0; i < 3; i++) {
        // The defaults come first, so that they cannot overwrite the three fields set here.
        A2L_CompuMethodDefaults(&cm[i]);
        cm[i].Kind = i;
        cm[i].Factor = 0.5 + i;
        cm[i].Offset = -3;
    }
    double raw = 1.0;
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(A2L_CompuPhys(&cm[k % 3], raw));
        raw += 1.0;
        k++;
    }
}
BENCHMARK(BM_A2LCompuPhys)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
