/*
 * Benchmarks of the FMU import with a real FMU library: FMU_Calc of an FMI 2.0 instance whose
 * step returns at once, with 10 inputs linked from IF variables and 10 outputs linked to IF
 * variables (target 2 us), and the catalogue lookup of an entry already validated in this test
 * run (target 1 us).
 * Run: build/release/bench/bench_fmu --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "fmu/fmuInt.h"
#include "params/Info.h"
#include "quantities/DDict.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct IO10 {
    double In[10];
    double Out[10];
};

/* A project with Bench10 imported, the brake class's proxy declaring the record's fields. */
struct Project {
    fs::path dir;
    tFMU_Descr* entry = nullptr;
    Project()
    {
        dir = fs::temp_directory_path() / ("ks_bench_fmu_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Plugins");
        std::error_code ec;
        fs::copy(fs::path(KS_TEST_FMU_DIR) / "Bench10", dir / "Plugins/Bench10", fs::copy_options::recursive, ec);
        fs::copy_file(fs::path(KS_TEST_FMU_DIR) / "Bench10.fmu", dir / "Plugins/Bench10.fmu", ec);
        std::ofstream pi(dir / "Plugins/Bench10.pluginfo");
        pi << "#QUORVANT1 - Do not remove this line!\nFMU.Name = Bench10\nModelclass = Brake\n";
        for (int i = 0; i < 10; i++)
            pi << "FMUIn.u" << i << ".Link = IF\nFMUIn.u" << i << ".Rel = In" << i << "\nIFVar.Out" << i
               << ".Link = FMU\nIFVar.Out" << i << ".Rel = y" << i << "\n";
        pi.close();
        std::snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", dir.c_str());
        SimCore.TestRun.StartNo = 1;
        DDict_Init();
        FMU_Init();
        tModelClassDescr d{};
        FMU_Register_Proxy(ModelClass_Brake, &d);
        char name[16];
        for (int i = 0; i < 10; i++) {
            std::snprintf(name, sizeof name, "In%d", i);
            FMU_AddInput(ModelClass_Brake, name, "", DDT_Double, nullptr, (int)(offsetof(IO10, In) + i * sizeof(double)));
            std::snprintf(name, sizeof name, "Out%d", i);
            FMU_AddOutput(ModelClass_Brake, name, "", DDT_Double, nullptr,
                          (int)(offsetof(IO10, Out) + i * sizeof(double)));
        }
        entry = fmucat_get_entry(ModelClass_Brake, "Bench10");
    }
    ~Project()
    {
        FMU_Cleanup();
        DDict_Cleanup();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_FMUCalc10In10Out(benchmark::State& state)
{
    Project p;
    tFMU_Inst* fi = p.entry ? FMU_New(p.entry, nullptr, "Brake", nullptr, 0.001) : nullptr;
    if (!fi) {
        state.SkipWithError("no Bench10 instance (test FMUs not built?)");
        return;
    }
    IO10 io{};
    for (int i = 0; i < 10; i++)
        io.In[i] = i;
    /* one step first: the outputs must come back through the links */
    if (FMU_Calc(fi, 0.001, &io) != 0 || io.Out[9] != 9) {
        state.SkipWithError("the step or its links failed");
        FMU_Delete(fi);
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FMU_Calc(fi, 0.001, &io));
    if (fi->Failed)
        state.SkipWithError("a step failed");
    FMU_Delete(fi);
}
BENCHMARK(BM_FMUCalc10In10Out);

void BM_CatalogueValidatedEntry(benchmark::State& state)
{
    Project p;
    if (!p.entry) {
        state.SkipWithError("Bench10 not catalogued");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(fmucat_get_entry(ModelClass_Brake, "Bench10"));
}
BENCHMARK(BM_CatalogueValidatedEntry);

}  // namespace
