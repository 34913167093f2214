/* Loading an OpenCRG surface: 1 km of reference line at 0.1 m (10,001 rows) with 21 long
 * sections, read, thinned, given its centre elevation and turned into a surface grid, once per
 * road. Targets: at most 300 ms as text, at most 100 ms as big-endian binary. And the refusal
 * of a small file whose 51 rows lie 90 000 km apart: at most a few milliseconds. */
#include "road/files/roadDataFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int Rows = 10001;
constexpr int Sections = 21;

/* A gently curving road with a slope channel and a rough surface across 10 m. */
std::string writeCrg(bool binary)
{
    char tmpl[] = "/tmp/ks-bench-crg-XXXXXX.crg";
    const int fd = mkstemps(tmpl, 4);
    FILE* fp = fdopen(fd, "wb");
    fprintf(fp, "* benchmark surface\n$ROAD_CRG\nreference_line_increment = 0.1\n"
                "reference_line_start_x = 100\nreference_line_start_y = 200\n$\n"
                "$KD_DEFINITION\n#:%s\nD:reference line phi,rad\nD:reference line slope,m/m\n",
            binary ? "KRBI" : "KRIF");
    for (int j = 0; j < Sections; ++j)
        fprintf(fp, "D:long section at v = %.3f,m\n", -5.0 + 0.5 * j);
    fputs("$\n$$$$\n", fp);
    for (int i = 0; i < Rows; ++i) {
        float row[2 + Sections];
        row[0] = static_cast<float>(0.3 * std::sin(i * 1e-3));
        row[1] = static_cast<float>(0.02 * std::sin(i * 5e-4));
        for (int j = 0; j < Sections; ++j)
            row[2 + j] = static_cast<float>(0.01 * std::sin(0.37 * i + 1.3 * j));
        if (binary) {
            for (float f : row) {
                uint32_t b;
                memcpy(&b, &f, 4);
                const unsigned char be[4] = {static_cast<unsigned char>(b >> 24),
                                             static_cast<unsigned char>(b >> 16),
                                             static_cast<unsigned char>(b >> 8),
                                             static_cast<unsigned char>(b)};
                fwrite(be, 1, 4, fp);
            }
        } else {
            for (float f : row)
                fprintf(fp, "%10.6f", f);
            fputc('\n', fp);
        }
    }
    fclose(fp);
    return tmpl;
}

void loadCrg(benchmark::State& state, bool binary)
{
    const std::string path = writeCrg(binary);
    for (auto _ : state) {
        tRoad* road = RoadNew();
        const int idx = roadDataFileLoad(road, path.c_str(), 0);
        const tRoadDataFile* df = roadDataFileGet(road, idx);
        if (df == nullptr || df->Mesh == nullptr)
            state.SkipWithError("loading failed");
        RoadDelete(road);
    }
    unlink(path.c_str());
}

void BM_LoadCrgText1km(benchmark::State& state) { loadCrg(state, false); }
void BM_LoadCrgBinary1km(benchmark::State& state) { loadCrg(state, true); }
BENCHMARK(BM_LoadCrgText1km)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCrgBinary1km)->Unit(benchmark::kMillisecond);

/* 51 rows with x and y channels 9e7 m apart: a reference line far beyond the road's limit. */
std::string writeFarCrg()
{
    char tmpl[] = "/tmp/ks-bench-crgfar-XXXXXX.crg";
    const int fd = mkstemps(tmpl, 4);
    FILE* fp = fdopen(fd, "wb");
    fputs("$ROAD_CRG\nreference_line_increment = 1\n$\n$KD_DEFINITION\n#:KRIF\n"
          "D:reference line x,m\nD:reference line y,m\nD:long section at v = -1,m\n"
          "D:long section at v = 1,m\n$\n$$$$\n",
          fp);
    for (int i = 0; i < 51; ++i)
        fprintf(fp, "%10.3e%10.3e%10.3f%10.3f\n", 9e7 * i, 0.0, 0.0, 0.0);
    fclose(fp);
    return tmpl;
}

void BM_RefuseCrgFarRows(benchmark::State& state)
{
    const std::string path = writeFarCrg();
    for (auto _ : state) {
        tRoad* road = RoadNew();
        if (roadDataFileLoad(road, path.c_str(), 0) >= 0)
            state.SkipWithError("a reference line of 4.5 million km was taken");
        RoadDelete(road);
    }
    unlink(path.c_str());
}
BENCHMARK(BM_RefuseCrgFarRows)->Unit(benchmark::kMillisecond);

} // namespace
