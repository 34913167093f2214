/*
 * Benchmarks of the driver's traffic step: one evaluation with a full host answer (3 groups of 3
 * lanes, 10 objects ahead and 10 behind on each) including detection, following and overtaking,
 * and the step without traffic considered.
 * Run: build/release/bench/bench_driver_traffic --benchmark_min_time=1
 */
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/tests/FakeTraffic.h"
#include "driver/traffic/ZORDrvTrf.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

int libMessages = 0;

void countingHook(int, const char*, ...)
{
    libMessages++;
}

std::unique_ptr<tZORDrvInst> makeInst(bool consider)
{
    auto p = std::make_unique<tZORDrvInst>();
    tZORDrvInst* inst = p.get();
    fakeTraffic() = FakeTraffic{};
    inst->IO.ObjByLaneEval = fakeTrafficEval;
    inst->IO.DrivingSide = fakeTrafficSide;
    inst->Vehicle.Drv2CarEndFront = 4;
    inst->Vehicle.Drv2CarEndRear = 1;
    inst->Vehicle.Drv2CarEndLeft = inst->Vehicle.Drv2CarEndRight = 0.9;
    inst->VhclWidth = 1.8;
    inst->Traffic = {1.8, 3.6, 6, 250, 0.75, 1, 10 / 3.6, 1};
    inst->Lod.tPreviewDDC = inst->Lod.tPreviewSpd = 1;
    inst->Lod.axAccMax = 3;
    inst->Lod.axBraMax = 8;
    inst->Lod.ayMax = 4;
    inst->Dr.StopDist = inst->Dr.StopTime = inst->ReCon.StopTime = -1;
    inst->ReCon.Speed = 25;
    inst->ReCon.Accel = inst->ReCon.Decel = 1;
    inst->ReCon.Trf_Consider = consider;
    inst->ReCon.Trf_Overtake = consider;
    inst->vx_l = inst->vAbs = 20;
    inst->DrvDir = 1;
    tZORDrvTrfOut& o = fakeTraffic().out;
    for (int g = 0; g < 3; ++g) {
        o.nLanes[g] = 3;
        for (int j = 0; j < 3; ++j) {
            tZORDrvTrfLane& L = o.Lanes[g][j];
            L.Active = L.DriveOn = L.inDrvDir = 1;
            L.LengthFront = L.LengthRear = 300;
            L.Width = 3.5;
            L.tPath = (1 - g) * 3.5 * (j + 1);
            L.nObjF = L.nObjR = ZORDrvTrf_nObj;
            for (int i = 0; i < ZORDrvTrf_nObj; ++i) {
                const double t = g == 1 ? 0 : L.tPath;
                L.ObjF[i] = {100 * g + 10 * j + i, 0, 30.0 + 25 * i, 34.5 + 25 * i, t - 0.9, t + 0.9, -3, 0};
                L.ObjR[i] = {500 + 100 * g + 10 * j + i, 0, -10.0 - 25 * i, -5.5 - 25 * i, t - 0.9, t + 0.9, 2, 0};
            }
        }
    }
    return p;
}

void run(benchmark::State& state, bool consider)
{
    ZORDrv_LogInitHook(countingHook);
    libMessages = 0;
    auto p = makeInst(consider);
    tZORDrvInst* inst = p.get();
    double t = 0;
    auto once = [&] {
        inst->Time = t;
        inst->dt = 0.02;
        inst->dtInv = 50;
        inst->NewTimeStep = 1;
        ZORDrv_TrfSensor_Get(inst);
        t += 0.02;   /* every call evaluates */
    };
    for (int i = 0; i < 10; ++i)
        once();
    if (consider && (inst->Trf.TrgOwn.Targ_Dtct != 1 || fakeTraffic().nCalls < 5)) {
        state.SkipWithError("set-up: no own target found");
        return;
    }
    if (libMessages != 0) {
        state.SkipWithError("set-up: the library reported a problem");
        return;
    }
    const int callsBefore = fakeTraffic().nCalls;
    for (auto _ : state) {
        once();
        benchmark::DoNotOptimize(inst->Trf.FOL);
    }
    if (consider && fakeTraffic().nCalls - callsBefore != (int)state.iterations()) {
        state.SkipWithError("not every call evaluated the host's answer");
        return;
    }
    ZORDrv_LogClose();
}

void BM_TrfSensorGetFullView(benchmark::State& state)
{
    run(state, true);
}
BENCHMARK(BM_TrfSensorGetFullView);

void BM_TrfSensorGetNoTraffic(benchmark::State& state)
{
    run(state, false);
}
BENCHMARK(BM_TrfSensorGetNoTraffic);

} // namespace
