/* Loading an external data file: a point list of 100,000 points (x, y, z, two widths) read,
 * thinned and given its arc-length parameters, once per road. Target: at most 200 ms. */
#include "road/files/roadDataFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string writePointList(int n)
{
    char tmpl[] = "/tmp/ks-bench-points-XXXXXX";
    const int fd = mkstemp(tmpl);
    FILE* fp = fdopen(fd, "w");
    fputs("# a digitized road\n: x y z wl wr\n", fp);
    /* A winding road, a point every 0.5 m. */
    double x = 0, y = 0, h = 0;
    for (int i = 0; i < n; ++i) {
        fprintf(fp, "%.4f %.4f %.3f %.2f %.2f\n", x, y, 0.01 * i, 3.5, 3.5 + 0.2 * std::sin(i * 1e-3));
        h += 0.002 * std::sin(i * 2e-4);
        x += 0.5 * std::cos(h);
        y += 0.5 * std::sin(h);
    }
    fclose(fp);
    return tmpl;
}

void BM_LoadPointList100k(benchmark::State& state)
{
    const std::string path = writePointList(100000);
    for (auto _ : state) {
        tRoad* road = RoadNew();
        const int idx = roadDataFileLoad(road, path.c_str(), 0);
        if (idx < 0 || roadDataFileGet(road, idx)->n != 100000)
            state.SkipWithError("loading failed");
        RoadDelete(road);
    }
    unlink(path.c_str());
}
BENCHMARK(BM_LoadPointList100k)->Unit(benchmark::kMillisecond);

} // namespace
