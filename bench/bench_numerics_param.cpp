/*
 * Benchmark of reading a lookup map from a mapping entry: a 200 x 200 LinMap2D from a parameter
 * file that is already loaded (target: at most 5 ms per read).
 * Run: build/release/bench/bench_numerics_param --benchmark_min_time=1
 */
#include "numerics/Numerics.h"
#include "params/Params.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kCount = 200;

/* The entry written by LinMap2D_WriteParam, saved and read back as a model would find it. */
tInfo* loadedEntry()
{
    std::vector<double> x1(kCount), x2(kCount);
    for (int i = 0; i < kCount; i++) {
        x1[(size_t)i] = i * 0.5 + 0.01 * std::sin(i);   /* listed, not evenly spaced */
        x2[(size_t)i] = -50 + i * 0.75;
    }
    std::vector<float> z((size_t)kCount * kCount);
    for (size_t g = 0; g < z.size(); g++)
        z[g] = (float)(1000 * std::sin(0.001 * (double)g) + 0.123 * (double)g);
    LinMap2D* map = LinMap2D_NewDbl(x1.data(), kCount, x2.data(), kCount, z.data(), 0, 1);
    tInfo* out = InfoCreate();
    LinMap2D_WriteParam(out, map, "Engine.Torque");
    LinMap2D_Delete(map);

    std::string path = (std::filesystem::temp_directory_path() /
                        ("ks_bench_numerics_param_" + std::to_string(getpid())))
                           .string();
    InfoWrite(out, path.c_str());
    InfoDestroy(out);
    tInfo* inf = InfoCreate();
    InfoRead(nullptr, inf, path.c_str());
    std::filesystem::remove(path);
    return inf;
}

void BM_LinMap2D_ReadParam_200x200(benchmark::State& state)
{
    tInfo* inf = loadedEntry();
    for (auto _ : state) {
        LinMap2D* map = LinMap2D_ReadParam(inf, "Engine.Torque");
        if (map == nullptr) {
            state.SkipWithError("the entry could not be read");
            break;
        }
        benchmark::DoNotOptimize(map->values.data());
        LinMap2D_Delete(map);
    }
    InfoDestroy(inf);
}
BENCHMARK(BM_LinMap2D_ReadParam_200x200)->Unit(benchmark::kMillisecond);

} // namespace
