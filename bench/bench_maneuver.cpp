#include "numerics/ControlPID.h"

#include <benchmark/benchmark.h>

/* One controller step, regulating (outside the band) so the whole PID sum runs. */
static void BM_ControlPID_CalcDt(benchmark::State& state)
{
    tControlPID pid;
    const double par[7] = {1, 2, 0.5, 0.1, 0, -100, 100};
    ControlPID_Init(&pid, ControlPID_Kind_PID, 7, par);
    ControlPID_SetTarget(&pid, 1e6);
    double y = 0;
    for (auto _ : state) {
        double u = ControlPID_CalcDt(&pid, 0.001, y);
        benchmark::DoNotOptimize(u);
        y += 1e-6;
    }
}
BENCHMARK(BM_ControlPID_CalcDt);
