// Benchmarks of the tire library's numerical routines and its TYDEX reading.
//  - BM_GridSplineEval3 / 2: one evaluation of a 3-D (12x15x5) and a 2-D (12x15) grid spline
//    at points spread over the grid (targets 150 ns and 80 ns).
//  - BM_SmoothSplineEval: one evaluation of a fitted M = 2 spline of 300 points in 3 inputs
//    (target 10 us).
//  - BM_Alpha2: the fit of 300 points in 3 inputs with M = 3 (target 20 ms).
//  - BM_TydexReadData: reading a 1 MB measurement data text (channels and "**DATA" rows)
//    through the line reader, the section heads, StoreChan and StoreData (target 50 ms).
//  - BM_TireCharEvalGrid3: one evaluation of three-axis Fx, Fy, Mz and Mx grids (12x41x5 each)
//    at points spread over the ranges, without update (target 600 ns).
//  - BM_TireCreateMeasPooled: creating and deleting an instance of the demo MF52 model file
//    while another instance keeps it in the pool (target 1 ms).
//  - BM_TireReadModelFile: reading the demo MF52 model file and generating its splines
//    (target 50 ms).
//  - BM_TireCalc: one step of an instance with three-axis Fx, Fy, Mz and Mx grids (12x41x5)
//    on the flat road, wheel states cycling through 256 prepared ones (target 2 us).
//  - BM_TireZOR_CalcModelCheck: a ZORTIRE tire of the demo MF52 model in calc mode 8, iterated
//    to the load of 4000 N at 0.02 rad inclination (target 200 us).
//  - BM_TireReadMeasChars: reading, preparing and fitting the demo tire's measurement fixture
//    (an overview of a longitudinal and a lateral sweep, 588 measured points; target 1 s).
// Run: build/release/bench/bench_tire_lib --benchmark_repetitions=5
#include "tire/library/tireLibInt.h"

#include "params/Info.h"
#include "records/EnvRecord.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "tire/TireZOR.h"
#include "tire/tests/tireModelTestUtil.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

namespace {

tGridSpline* makeGrid(int d)
{
    const int sizes[3] = {12, 15, 5};
    tGridSpline* g = GridSplineNew(d, sizes);
    for (int k = 0; k < d; k++)
        for (int i = 0; i < sizes[k]; i++)
            g->Axis[k][i] = i * (1.0 + 0.1 * k) + 0.01 * i * i;
    for (int p = 0; p < g->nPoints; p++) {
        double v = 1;
        for (int k = 0; k < d; k++)
            v *= std::sin(0.3 * g->Axis[k][(p / g->Stride[k]) % g->Size[k]] + k);
        g->Coef[p][0] = static_cast<float>(v);
    }
    GridSplineGenerate(g);
    return g;
}

void gridEval(benchmark::State& state, int d)
{
    tGridSpline* g = makeGrid(d);
    std::mt19937 rng(1);
    std::vector<double> pts;
    for (int i = 0; i < 1024; i++)
        for (int k = 0; k < d; k++)
            pts.push_back(std::uniform_real_distribution<double>(-0.5, g->Axis[k][g->Size[k] - 1] + 0.5)(rng));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GridSplineEval(&pts[i * static_cast<size_t>(d)], g));
        i = (i + 1) & 1023;
    }
    GridSplineFree(g);
}

void BM_GridSplineEval3(benchmark::State& state)
{
    gridEval(state, 3);
}
BENCHMARK(BM_GridSplineEval3);

void BM_GridSplineEval2(benchmark::State& state)
{
    gridEval(state, 2);
}
BENCHMARK(BM_GridSplineEval2);

/* 300 points in load, slip and angle with a tyre-like force. */
void scatter(std::vector<double>& x, std::vector<double>& y)
{
    const int N = 300;
    std::mt19937 rng(2);
    x.assign(3 * N, 0);
    y.assign(N, 0);
    for (int i = 0; i < N; i++) {
        x[i] = std::uniform_real_distribution<double>(1000, 8000)(rng);
        x[N + i] = std::uniform_real_distribution<double>(-0.3, 0.3)(rng);
        x[2 * N + i] = std::uniform_real_distribution<double>(-0.1, 0.1)(rng);
        y[i] = x[i] * std::sin(1.5 * std::atan(10 * x[N + i])) * (1 - 0.5 * x[2 * N + i]);
    }
}

void BM_SmoothSplineEval(benchmark::State& state)
{
    std::vector<double> x, y;
    scatter(x, y);
    const std::vector<double> w(300, 1.0), scale{0.25, 1.0, 0.75};
    tSmoothSpline* s = SmoothSplineNew(3, 300, 2);
    if (alpha2(x.data(), y.data(), 1e-4, w.data(), scale.data(), s) != 0)
        state.SkipWithError("fit failed");
    double p[3] = {4000, 0.05, 0.02};
    for (auto _ : state) {
        p[1] = -p[1];
        benchmark::DoNotOptimize(SmoothSplineEval(p, s));
    }
    SmoothSplineFree(s);
}
BENCHMARK(BM_SmoothSplineEval);

void BM_Alpha2(benchmark::State& state)
{
    std::vector<double> x, y;
    scatter(x, y);
    const std::vector<double> w(300, 1.0), scale{0.25, 1.0, 0.75};
    tSmoothSpline* s = SmoothSplineNew(3, 300, 3);
    for (auto _ : state) {
        if (alpha2(x.data(), y.data(), 1e-4, w.data(), scale.data(), s) != 0)
            state.SkipWithError("fit failed");
    }
    SmoothSplineFree(s);
}
BENCHMARK(BM_Alpha2)->Unit(benchmark::kMillisecond);

std::string dataText()
{
    std::string t = "**HEADER\nRELEASE                                 1.3\n**MEASURCHANNELS\n";
    const char* chans[] = {"RUNTIME", "FZW", "SLIPANGL", "INCLANGL", "LONGSLIP", "FXW", "FYW", "MZW"};
    for (const char* c : chans) {
        char line[128];
        std::snprintf(line, sizeof line, "%-10s%-30s%-10s%10.3f\n", c, "channel", "N", 1.0);
        t += line;
    }
    t += "**DATA\n";
    std::mt19937 rng(3);
    while (t.size() < (1u << 20)) {
        char line[256];
        const double v = std::uniform_real_distribution<double>(-1, 1)(rng);
        std::snprintf(line, sizeof line, "%10.4f %10.2f %10.6f %10.6f %10.6f %10.2f %10.2f %10.3f\n",
                      v * 10, 4000 + 100 * v, 0.1 * v, 0.01 * v, 0.05 * v, 3000 * v, -2500 * v, 40 * v);
        t += line;
    }
    return t + "**END\n";
}

void BM_TydexReadData(benchmark::State& state)
{
    std::string text = dataText();
    for (auto _ : state) {
        FILE* f = fmemopen(text.data(), text.size(), "r");
        tTydexChanList* chans = chanListNew();
        tTydexDataTable* table = dataTableNew();
        char line[TYDEX_LINE_SIZE];
        int len, section = -1;
        while ((len = tydexReadLine(line, sizeof line, f)) > 0) {
            const int head = tydexHeadSection(line);
            if (head == TYDEX_SEC_END)
                break;
            if (head >= 0) {
                section = head;
                if (section == TYDEX_SEC_DATA)
                    table->columns = chans->count;
            } else if (section == TYDEX_SEC_MEASURCHANNELS) {
                StoreChan(line, len, chans);
            } else if (section == TYDEX_SEC_DATA) {
                StoreData(line, len, table);
            }
        }
        std::fclose(f);
        benchmark::DoNotOptimize(table->rows);
        chanListFree(chans);
        dataTableFree(table);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TydexReadData)->Unit(benchmark::kMillisecond);

/* The demo MF52 model file written by tire/tests/oracle_tiremodel.py. */
std::string demoModelFile()
{
    return KS_SOURCE_DIR "/tire/tests/data/mf52_demo_model.tdx";
}

void BM_TireCharEvalGrid3(benchmark::State& state)
{
    auto* c = static_cast<tTireChars*>(std::calloc(1, sizeof(tTireChars)));
    c->Params = TireParamsNew("bench");
    c->Kind = 2;
    const int sizes[3] = {12, 41, 5};
    for (int k = 0; k < 4; k++) {
        tGridSpline* g = GridSplineNew(3, sizes);
        const double lo[3] = {0.0, k == 0 ? -1.0 : -0.5, -0.1};
        const double hi[3] = {8000.0, k == 0 ? 1.0 : 0.5, 0.1};
        for (int a = 0; a < 3; a++) {
            for (int i = 0; i < sizes[a]; i++)
                g->Axis[a][i] = lo[a] + i * (hi[a] - lo[a]) / (sizes[a] - 1);
            c->RangeMin[3 * k + a] = lo[a];
            c->RangeMax[3 * k + a] = hi[a];
        }
        for (int p = 0; p < g->nPoints; p++) {
            const double fz = g->Axis[0][p / g->Stride[0]];
            const double s = g->Axis[1][(p / g->Stride[1]) % sizes[1]];
            const double ga = g->Axis[2][p % sizes[2]];
            g->Coef[p][0] = static_cast<float>(fz * std::sin(1.4 * std::atan(10 * s)) + 500 * ga);
        }
        GridSplineGenerate(g);
        c->Grid[k] = g;
        c->Dim[k] = 3;
        c->Present[k] = g->nPoints;
    }
    std::vector<double> pts;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 256; i++)
        pts.insert(pts.end(), {8000 * u(rng), 0.4 * u(rng) - 0.2, 0.2 * u(rng) - 0.1});
    int flags[4] = {0, 0, 0, 0};
    double timers[4] = {999, 999, 999, 999};
    size_t i = 0;
    for (auto _ : state) {
        const double* x = &pts[3 * (i++ & 255)];
        double fx, fy, mz, mx;
        TireCharEvalGrid(c, 0, 0, 0.001, flags, timers, x[1], x[1], x[2], x[0], &fx, &fy, &mz, &mx);
        benchmark::DoNotOptimize(fx + fy + mz + mx);
    }
    TireCharFree(c);
}
BENCHMARK(BM_TireCharEvalGrid3);

void BM_TireCreateMeasPooled(benchmark::State& state)
{
    const std::string path = demoModelFile();
    tTireInst* keep = TireCreateMeas(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (keep == nullptr) {
        state.SkipWithError("demo model file not readable");
        return;
    }
    for (auto _ : state) {
        tTireInst* ti = TireCreateMeas(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(ti);
        TireDelete(ti);
    }
    TireDelete(keep);
}
BENCHMARK(BM_TireCreateMeasPooled)->Unit(benchmark::kMicrosecond);

void BM_TireReadModelFile(benchmark::State& state)
{
    const std::string path = demoModelFile();
    TireErrorHandler = nullptr;
    for (auto _ : state) {
        tTireChars* c = TireReadChars(path.c_str());
        benchmark::DoNotOptimize(c);
        TireCharFree(c);
    }
}
BENCHMARK(BM_TireReadModelFile)->Unit(benchmark::kMillisecond);

void BM_TireReadMeasChars(benchmark::State& state)
{
    /* The overview names its measurement files relative to its folder. */
    const std::string model = demoModelFile();
    const std::string dir = model.substr(0, model.rfind('/'));
    char old[4096];
    if (getcwd(old, sizeof old) == nullptr || chdir(dir.c_str()) != 0) {
        state.SkipWithError("fixture folder not reachable");
        return;
    }
    TireErrorHandler = nullptr;
    GetMeasKind = 0;
    for (auto _ : state) {
        tTireChars* c = TireReadMeasChars("meas_overview.tdx", " ", 1);
        if (c == nullptr || c->Fit[TIRE_FY] == nullptr)
            state.SkipWithError("fixture not fitted");
        benchmark::DoNotOptimize(c);
        TireCharFree(c);
    }
    if (chdir(old) != 0)
        state.SkipWithError("working folder lost");
}
BENCHMARK(BM_TireReadMeasChars)->Unit(benchmark::kMillisecond);

void BM_TireCalc(benchmark::State& state)
{
    const std::vector<int> n = {12, 41, 5};
    const auto f = [](double fz, double s, double g) { return fz * std::sin(1.4 * std::atan(10 * s)) + 500 * g; };
    std::string text = "**HEADER\nRELEASE                                           1.3\n";
    text += modelBlock({"FXC"}, n, {0, -1, -0.1}, {8000, 1, 0.1}, {gridValues(n, {0, -1, -0.1}, {8000, 1, 0.1}, f)});
    const auto lat = gridValues(n, {0, -0.5, -0.1}, {8000, 0.5, 0.1}, f);
    text += modelBlock({"FYC", "MZC", "MXC"}, n, {0, -0.5, -0.1}, {8000, 0.5, 0.1}, {lat, lat, lat});
    text += "**END\n";
    TempDir dir;
    const std::string path = dir.write("grid3.tdx", text);
    TireErrorHandler = nullptr;
    tTireInst* ti = TireCreateMeas(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (ti == nullptr) {
        state.SkipWithError("three-axis model file not readable");
        return;
    }
    struct Wheel {
        double O[9], v[3], spin, h;
    };
    std::vector<Wheel> wheels;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 256; i++) {
        const double g = 0.05 * u(rng), c = std::cos(g), s = std::sin(g);
        const double v = 20 + 5 * u(rng);
        wheels.push_back({{1, 0, 0, 0, c, -s, 0, s, c}, {v, 0.5 * u(rng), 0.1 * u(rng)},
                          v * (1 + 0.05 * u(rng)) / ti->RollRadius, ti->R0 - 0.01 - 0.005 * u(rng)});
    }
    ti->Job = 4;
    ti->Update = 1;
    ti->dt = 0.001;
    size_t i = 0;
    for (auto _ : state) {
        const Wheel& w = wheels[i++ & 255];
        std::copy(w.O, w.O + 9, ti->WC_Rot);
        std::copy(w.v, w.v + 3, ti->WC_Vel);
        ti->WC_Pos[2] = w.h;
        ti->SpinRate = w.spin;
        ti->Time += ti->dt;
        benchmark::DoNotOptimize(TireCalc(ti));
        benchmark::DoNotOptimize(ti->Frc_C[1]);
    }
    TireDelete(ti);
}
BENCHMARK(BM_TireCalc);

void BM_TireZOR_CalcModelCheck(benchmark::State& state)
{
    /* The tire takes its road handle at New, even when its calc mode does not use the road. */
    roadeval::RoadPtr road{RoadNew()};
    roadeval::addLink(road.get(), roadeval::slopedStraight());
    RoadBuilderFinish(road.get());
    Env.Road = road.get();
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "FileIdent", "Kestrion-Tire-ZORTIRE 2");
    InfoSetString(inf, "ITFName", demoModelFile().c_str());
    auto* z = static_cast<tTireZOR*>(TireZOR_New(inf, "", 0, 1, 0));
    if (z == nullptr) {
        state.SkipWithError("ZORTIRE tire not made");
        InfoDestroy(inf);
        Env.Road = nullptr;
        return;
    }
    for (auto _ : state) {
        tTireIF IF{};
        IF.TireCalcMode = TireCalcModelCheck;
        IF.Frc_W[2] = 4000;
        IF.InclinAngle = 0.02;
        IF.muRoad = 1.0;
        benchmark::DoNotOptimize(TireZOR_Calc(z, &IF, 0.001));
        benchmark::DoNotOptimize(IF.Frc_C[2]);
    }
    TireCommon_FreeRoad(&z->Common);
    TireCPMod_Delete(z->Common.CPMod);
    TireZOR_Delete(z);
    InfoDestroy(inf);
    Env.Road = nullptr;
}
BENCHMARK(BM_TireZOR_CalcModelCheck)->Unit(benchmark::kMicrosecond);

} // namespace
