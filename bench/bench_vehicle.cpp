/*
 * Benchmarks of the vehicle frame's per-cycle paths: the body frames, a body sensor and the
 * stick-slip element.
 * Run: build/release/bench/bench_vehicle --benchmark_min_time=1
 */
#include "core/SimCore.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/BodySensor.h"
#include "numerics/StickSlip.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

/* 16 used, rotated, spinning frames; a new cycle every pass so each is derived again. */
void BM_BodyFrameCalc16(benchmark::State& state)
{
    BodyFrame_Init();
    for (int i = 0; i < 16; ++i) {
        tBodyFrame* fr = BodyFrame_Register(("Frame" + std::to_string(i)).c_str(), nullptr);
        const double c = std::cos(0.1 * i), s = std::sin(0.1 * i);
        const double R[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
        for (int k = 0; k < 9; ++k)
            fr->Tr2Fr0[k] = R[k];
        for (int k = 0; k < 3; ++k) {
            fr->v_0[k] = 1 + k;
            fr->a_0[k] = 0.5 * k;
            fr->omega_0[k] = 0.1 * k;
            fr->alpha_0[k] = 0.01 * k;
        }
        fr->Used = 1;
    }
    for (auto _ : state) {
        ++SimCore.CycleNo;
        BodyFrame_Calc();
        benchmark::DoNotOptimize(BodyFrames.List[15]->AccMat_1[4]);
    }
    SimCore.VhclReloaded = 1;
    BodyFrame_Cleanup();
}
BENCHMARK(BM_BodyFrameCalc16);

/* One sensor with both output groups and a mounting rotation on a rotated, spinning frame
 * (the frame itself is derived once: its stamp holds within the cycle). */
void BM_BodySensorCalcKin(benchmark::State& state)
{
    BodyFrame_Init();
    tBodyFrame* fr = BodyFrame_Register("Vehicle_Fr1A", nullptr);
    const double c = std::cos(0.3), s = std::sin(0.3);
    const double R[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k)
        fr->Tr2Fr0[k] = R[k];
    for (int k = 0; k < 3; ++k) {
        fr->v_0[k] = fr->v_1[k] = 1 + k;
        fr->a_0[k] = 0.5 * k;
        fr->omega_0[k] = fr->omega_1[k] = 0.1 * k;
        fr->alpha_0[k] = 0.01 * k;
    }
    tBodySensor bs{};
    const double pos[3] = {1.2, -0.3, 0.5}, rot[3] = {0.01, -0.02, 1.5};
    BodySensor_Attach(&bs, pos, rot, "IMU", "Vehicle_Fr1A");
    BodySensor_SetCalcFlags(&bs, 3);
    for (auto _ : state) {
        BodySensor_CalcKin(&bs);
        benchmark::DoNotOptimize(bs.Acc_B[2]);
        benchmark::ClobberMemory();
    }
    SimCore.VhclReloaded = 1;
    BodyFrame_Cleanup();
}
BENCHMARK(BM_BodySensorCalcKin);

/* One new step per call over a prepared motion that sticks, slips and reverses. */
void BM_StickSlipFricCalc(benchmark::State& state)
{
    constexpr int n = 1024;   /* about one period of the motion */
    std::vector<double> x(n), v(n), a(n);
    for (int k = 0; k < n; ++k) {
        const double w = 2 * 3.14159 * 0.001 * k;
        x[k] = 2 * std::sin(w);
        v[k] = 12.6 * std::cos(w);
        a[k] = -79 * std::sin(w);
    }
    StickSlipFric* fr = StickSlipFric_New(0.3, 0.5, 0.05);
    double t = 0;
    int k = 0;
    for (auto _ : state) {
        t += 0.001;
        benchmark::DoNotOptimize(StickSlipFric_Calc(fr, 1, t, x[k], v[k], a[k], 100));
        k = (k + 1) & (n - 1);
    }
    StickSlipFric_Delete(fr);
}
BENCHMARK(BM_StickSlipFricCalc);

} // namespace
