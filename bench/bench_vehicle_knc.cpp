/*
 * Benchmarks of the kinematics and compliance: the step of one axle with Linear kinematics, and
 * the Calc of single kinds per corner (CoeffConst, Displace2D, SemiTrailingArm). Counts heap
 * allocations inside the loops ("allocs" must stay 0).
 * Run: build/release/bench/bench_vehicle_knc --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "bench/allocCounter.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "vehicle/SuspKnC.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Times SuspKnC_Calc for a whole axle, both corners in one call, with the kinematics picked by the
// "Linear" kind string and the compliance count set to 0.
void BM_SuspKnC_Calc_Linear(benchmark::State& state)
{
    Model_Init();
    SuspKnC_RegisterAll();
    // The zeroed block matters: fields not set below start as 0 or null before SuspKnC_New fills
    // the axle.
    auto* axle = static_cast<tSuspAxle*>(std::calloc(1, sizeof(tSuspAxle)));
    axle->Main.index = 0;
    axle->Opp.index = 1;
    axle->Main.kinIF.SuspNo = 0;
    axle->Opp.kinIF.SuspNo = 1;
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "SuspF.Kin.Kind", "Linear");
    InfoSetString(inf, "SuspF.Kin.L.tz", "0.01 1.2");
    InfoSetString(inf, "SuspF.Kin.L.ty", "0.002 0.1");
    InfoSetString(inf, "SuspF.Com.N", "0");
    if (SuspKnC_New(inf, axle) != 0) {
        // There is no return here, so a failed New still reaches the clean-up at the end.
        state.SkipWithError("SuspKnC_New failed");
    } else {
        double q = 0.0;
        // Taken after New, so the set-up's allocations stay out of the count.
        const long a0 = nAllocs.load();
        for (auto _ : state) {
            // A sawtooth: q climbs by 1e-4 until it passes 0.05, then jumps to -0.05, about 1000
            // steps per pass. The opposite wheel gets -q, so the inputs differ on each call.
            q = q > 0.05 ? -0.05 : q + 1e-4;
            axle->Main.q[0] = q;
            axle->Opp.q[0] = -q;
            benchmark::DoNotOptimize(SuspKnC_Calc(axle, 0.001));
            benchmark::DoNotOptimize(axle->Opp.tot[2]);
        }
        state.counters["allocs"] = static_cast<double>(nAllocs.load() - a0);
    }
    // The models go first, while the axle that holds them still exists; the registry is cleaned up
    // last.
    SuspKnC_Delete(axle);
    std::free(axle);
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_SuspKnC_Calc_Linear);

/* One model's Calc on a corner whose forces and compression change every step. */
template <class New, class Calc, class Del>
void runKind(benchmark::State& state, tInfo* inf, New fNew, Calc fCalc, Del fDel)
{
    tSuspKnCCfg cfg {};
    cfg.SuspNo = 1;   /* the right corner, mirroring the left data */
    // The kinds' New functions take different arguments, so callers pass a lambda that fixes the
    // rest. inf stays the caller's, which destroys it after this returns, also on failure.
    void* m = fNew(inf, &cfg);
    if (!m) {
        state.SkipWithError("New failed");
        return;
    }
    tSuspKnCIF own {}, opp {};
    double x = 0.0;
    const long a0 = nAllocs.load();
    for (auto _ : state) {
        // x sweeps from -1 to 1 in steps of 1e-3 and scales every load. At x = 0.5, qComp is
        // 0.025, qSteer 0.005, Frc2WC 1500, 1501, 1502 and the opposite forces -1000; opp.qComp
        // stays 0.
        x = x > 1.0 ? -1.0 : x + 1e-3;
        own.qComp = 0.05 * x;
        own.qSteer = 0.01 * x;
        for (int i = 0; i < 3; i++) {
            own.Frc2WC[i] = 3000.0 * x + i;
            own.Trq2WC[i] = 200.0 * x - i;
            opp.Frc2WC[i] = -2000.0 * x;
            opp.Trq2WC[i] = 100.0 * x;
        }
        own.FrcDamp = 500.0 * x;
        opp.FrcDamp = -500.0 * x;
        benchmark::DoNotOptimize(fCalc(m, &own, &opp, 0.001));
        benchmark::DoNotOptimize(own.Com[1]);
        benchmark::DoNotOptimize(own.Kin[2]);
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - a0);
    fDel(m);
}

void BM_SuspKnC_CoeffConst_Calc(benchmark::State& state)
{
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "P.L.Data.Name", "tx ty tz rx ry rz");
    const char* words[] = {"Frc.x", "Frc.y", "Frc.z", "Trq.x", "Trq.y", "Trq.z", "FrcDamp",
                           "FrcOpp.x", "FrcOpp.y", "FrcOpp.z", "TrqOpp.x", "TrqOpp.y",
                           "TrqOpp.z", "FrcDampOpp"};
    // Each of the 14 load words gets six non-zero coefficients, as many as Data.Name has columns,
    // so no load that runKind varies is multiplied by zero.
    for (const char* w : words)
        InfoSetString(inf, (std::string("P.L.") + w).c_str(), "1e-6 2e-6 -1e-6 3e-7 1e-7 -2e-7");
    runKind(
        state, inf,
        [](tInfo* i, tSuspKnCCfg* c) { return SuspKnC_Com_CoeffConst_New(i, c, "P.", 1); },
        SuspKnC_Com_CoeffConst_Calc, SuspKnC_Com_CoeffConst_Delete);
    InfoDestroy(inf);
}
BENCHMARK(BM_SuspKnC_CoeffConst_Calc);

void BM_SuspKnC_Displace2D_Calc(benchmark::State& state)
{
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "P.L.Arg", "steer Frc.y");
    // Both axes reach beyond what runKind applies, about 0.01 of steering and 3000 of lateral
    // force, so the lookups stay inside the grid.
    InfoSetString(inf, "P.L.Arg0", "-0.05 -0.02 0 0.02 0.05");
    InfoSetString(inf, "P.L.Arg1", "-4000 -2000 0 2000 4000");
    InfoSetString(inf, "P.L.Data.Name", "a0 a1 ty rx rz");
    std::vector<std::string> rows;
    // 25 rows for the 5 x 5 grid, five values each to match Data.Name. For i = 3, j = 1 the row is
    // 0 0 0.000200 0.000030 0.000080; std::to_string keeps six decimals, so much smaller factors
    // would round to zero.
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++)
            rows.push_back("0 0 " + std::to_string(1e-4 * (i - j)) + " "
                           + std::to_string(1e-5 * i * j) + " " + std::to_string(2e-5 * (i + j)));
    // These pointers refer into the strings of rows, so rows must be complete before they are
    // taken and must outlive the InfoSetText call.
    std::vector<const char*> lines;
    for (const std::string& r : rows)
        lines.push_back(r.c_str());
    // InfoSetText gets no count; the null pointer marks the end.
    lines.push_back(nullptr);
    InfoSetText(inf, "P.L.Data", lines.data());
    runKind(
        state, inf,
        [](tInfo* i, tSuspKnCCfg* c) { return SuspKnC_Com_Displace2D_New(i, c, "", "P.", 1); },
        SuspKnC_Com_Displace2D_Calc, SuspKnC_Com_Displace2D_Delete);
    InfoDestroy(inf);
}
BENCHMARK(BM_SuspKnC_Displace2D_Calc);

void BM_SuspKnC_SemiTrailingArm_Calc(benchmark::State& state)
{
    tInfo* inf = InfoCreate();
    // The arm's points are left-side data with positive y, while the carrier is given for the
    // right side with negative y, because runKind builds the right corner.
    InfoSetString(inf, "P.L.AxlePos1", "-0.2 0.2 0.3");
    InfoSetString(inf, "P.L.AxlePos2", "0.1 0.7 0.28");
    InfoSetString(inf, "WheelCarrier.fr.mass", "30");
    InfoSetString(inf, "WheelCarrier.fr.pos", "-0.6 -0.75 0.3");
    InfoSetString(inf, "WheelCarrier.fr.I", "1 1 1");
    runKind(
        state, inf,
        [](tInfo* i, tSuspKnCCfg* c) { return SuspKnC_Kin_SemiTrailingArm_New(i, c, "P."); },
        SuspKnC_Kin_SemiTrailingArm_Calc, SuspKnC_Kin_SemiTrailingArm_Delete);
    InfoDestroy(inf);
}
BENCHMARK(BM_SuspKnC_SemiTrailingArm_Calc);

/* MapNL kind 7: two 2-D maps of 9 x 7 points, the second over the steering. */
void BM_SuspKnC_MapNL_Calc(benchmark::State& state)
{
    Model_Init();
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "FileIdent", "Kestrion-SuspKnC-MapNL 2");
    InfoSetString(inf, "P.L.Arg", "compcomp compsteer");
    // Two axes per map: Arg0 and Arg1 for the first, Arg2 and Arg3 for the second. Both pairs have
    // 9 and 7 points, which lets one table of 63 rows serve both.
    const char* axes[4] = {"-0.08 -0.06 -0.04 -0.02 0 0.02 0.04 0.06 0.08",
                           "-0.06 -0.04 -0.02 0 0.02 0.04 0.06",
                           "-0.08 -0.06 -0.04 -0.02 0 0.02 0.04 0.06 0.08",
                           "-0.03 -0.02 -0.01 0 0.01 0.02 0.03"};
    for (int a = 0; a < 4; a++)
        InfoSetString(inf, ("P.L.Arg" + std::to_string(a)).c_str(), axes[a]);
    std::vector<std::string> rows;
    for (int i = 0; i < 9; i++)
        for (int j = 0; j < 7; j++) {
            // Rebuilds the grid values of Arg0 and Arg1 from the indices. For i = 6, j = 5 both
            // are 0.04, giving 0.044, 0.004, 0.000016 and 0.12. The second map reuses these rows
            // although its steering axis is narrower.
            const double q = -0.08 + 0.02 * i, b = -0.06 + 0.02 * j;
            rows.push_back(std::to_string(q + 0.1 * b) + " " + std::to_string(-0.1 * q + 0.2 * b)
                           + " " + std::to_string(0.01 * q * b) + " " + std::to_string(3 * b));
        }
    std::vector<const char*> lines;
    for (const std::string& r : rows)
        lines.push_back(r.c_str());
    lines.push_back(nullptr);
    for (const char* d : {"P.L.Data", "P.L.Data1"}) {
        InfoSetString(inf, (std::string(d) + ".Name").c_str(), "tz ty rx rz");
        InfoSetText(inf, d, lines.data());
    }
    runKind(
        state, inf,
        [](tInfo* i, tSuspKnCCfg* c) { return SuspKnC_MapNL_New(i, c, "", "P."); },
        SuspKnC_MapNL_Calc, SuspKnC_MapNL_Delete);
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_SuspKnC_MapNL_Calc);

/* Reading a front-axle mapping file of 20 x 20 points with compliance, models made. */
void BM_KnCMap_ReadFile_20x20(benchmark::State& state)
{
    Model_Init();
    SuspKnC_RegisterAll();
    const std::string src = KS_SOURCE_DIR "/vehicle/tests/data";
    // The read below passes a bare file name, so the data directory has to be set first.
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", src.c_str());
    tInfo* inf = InfoCreate();
    auto* axle = static_cast<tSuspAxle*>(std::calloc(1, sizeof(tSuspAxle)));
    axle->Opp.index = 1;
    axle->Opp.kinIF.SuspNo = 1;
    for (auto _ : state) {
        if (KnCMap_ReadFile(inf, axle, "front_20x20.kcm") != 0) {
            state.SkipWithError("KnCMap_ReadFile failed");
            // Leaves only the loop, so the clean-up below still runs.
            break;
        }
        // Releasing the models is not timed, and it empties the axle before the next read fills it
        // again.
        state.PauseTiming();
        SuspKnC_Delete(axle);
        state.ResumeTiming();
    }
    // Needed after the break, which skips the delete in the loop. On a normal run the last models
    // are already gone, so SuspKnC_Delete must accept an axle it has emptied before.
    SuspKnC_Delete(axle);
    std::free(axle);
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_KnCMap_ReadFile_20x20)->Unit(benchmark::kMillisecond);

} // namespace
