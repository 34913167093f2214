#include "core/SimCore.h"
#include "maneuver/VhclOperator.h"
#include "params/Info.h"

#include <benchmark/benchmark.h>

namespace {

/* A ZOROperator with the default settings on a vehicle with a manual gearbox. */
struct Model {
    Model()
    {
        inf = InfoCreate();
        tVhclOperatorCfg cfg{1, 0};
        inst = ZOROperator_New(inf, &cfg, "DrivMan.VhclOperator.Kind");
    }
    ~Model()
    {
        ZOROperator_Delete(inst);
        InfoDestroy(inf);
    }
    tInfo* inf;
    void*  inst;
};

} // namespace

/* Braking to a stand before switching off: the longest path, run every cycle while the vehicle
 * rolls at 3 km/h. */
static void BM_ZOROperator_Calc_Brake2Stand(benchmark::State& state)
{
    Model m;
    SimCore.State = SCState_Simulate;
    tVhclOperatorIF io{};
    io.OperationState = OperState_Drive;
    io.OperationState_trg = OperState_PowerOff;
    io.Velocity = 3 / 3.6;
    io.Key = 3;
    ZOROperator_Calc(m.inst, &io, 1.0);   /* the wait is over */
    for (auto _ : state) {
        io.Brake = 0;
        int rv = ZOROperator_Calc(m.inst, &io, 0.001);
        benchmark::DoNotOptimize(rv);
        benchmark::DoNotOptimize(io);
    }
}
BENCHMARK(BM_ZOROperator_Calc_Brake2Stand);

/* Waiting between two key positions. */
static void BM_ZOROperator_Calc_Wait(benchmark::State& state)
{
    Model m;
    SimCore.State = SCState_Simulate;
    tVhclOperatorIF io{};
    io.OperationState = OperState_PowerOff;
    io.OperationState_trg = OperState_Drive;
    ZOROperator_Calc(m.inst, &io, 0);
    for (auto _ : state) {
        int rv = ZOROperator_Calc(m.inst, &io, 1e-12);
        benchmark::DoNotOptimize(rv);
        benchmark::DoNotOptimize(io);
    }
}
BENCHMARK(BM_ZOROperator_Calc_Wait);

/* Driving, the target reached: the direct set. */
static void BM_ZOROperator_Calc_Driving(benchmark::State& state)
{
    Model m;
    SimCore.State = SCState_Simulate;
    tVhclOperatorIF io{};
    io.OperationState = OperState_Drive;
    io.OperationState_trg = OperState_Drive;
    for (auto _ : state) {
        int rv = ZOROperator_Calc(m.inst, &io, 0.001);
        benchmark::DoNotOptimize(rv);
        benchmark::DoNotOptimize(io);
    }
}
BENCHMARK(BM_ZOROperator_Calc_Driving);
