/*
 * Benchmark of the mounted bodies' per-cycle forces: a cab on five mounting points (fifteen
 * elements, the Z elements characteristics, the others coefficients) and an engine on a
 * generalized-force joint, the bodies moving a little every cycle so that each cycle brings the
 * frames up to date. Counts heap allocations inside the loop ("allocs" must stay 0).
 * Run: build/rel/bench/bench_vehicle_mount --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "bench/allocCounter.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Car.h"
#include "vehicle/Mount.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

void set(tInfo* inf, const std::string& k, const std::string& v)
{
    InfoSetString(inf, k.c_str(), v.c_str());
}

void identity(double* R)
{
    for (int i = 0; i < 9; i++)
        R[i] = i % 4 == 0 ? 1.0 : 0.0;
}

bool setUp(tInfo* inf)
{
    std::memset(&car, 0, sizeof car);
    std::memset(&Car, 0, sizeof Car);
    SimCore.CycleNo = 1;
    if (BodyFrame_Init() != 0 || !BodyFrame_Register("Vehicle_Fr1A", &car.Fr1)
        || !BodyFrame_Register("Vehicle_Fr1B", &car.Fr1B))
        return false;
    identity(car.Fr1.Tr2Fr0);
    identity(car.Fr1B.Tr2Fr0);

    set(inf, "Cab.Joint.pos", "2.5 0 1.2");
    set(inf, "Cab.Bdy.mass", "900");
    set(inf, "Cab.Bdy.pos", "2.6 0 1.8");
    set(inf, "Cab.Bdy.I", "500 600 400");
    set(inf, "Cab.Kind", "5xFrc");
    const char* pos[5] = {"3 0.8 1.2", "3 -0.8 1.2", "2 0.8 1.2", "2 -0.8 1.2", "2.5 0 1.1"};
    for (int e = 0; e < 5; e++) {
        const std::string N = "Cab.Frc." + std::to_string(e);
        set(inf, N + ".pos", pos[e]);
        if (e == 4)
            set(inf, N + ".Mounting", "Fr1B");
        for (const char* ax : {"X", "Y"}) {
            set(inf, N + "." + ax + ".Spring.c", "150000");
            set(inf, N + "." + ax + ".Damper.d", "2000");
        }
        const char* spring[] = {"-0.05 -12000", "0 0", "0.05 15000", "0.1 60000", nullptr};
        const char* damper[] = {"-1 -3000", "0 0", "1 3500", nullptr};
        set(inf, N + ".Z.Kind", "Curve");
        InfoSetText(inf, (N + ".Z.Spring.Data").c_str(), spring);
        InfoSetText(inf, (N + ".Z.Damper.Data").c_str(), damper);
    }
    set(inf, "Eng.Joint.pos", "3.2 0 0.5");
    set(inf, "Eng.Kind", "GenFrc");
    set(inf, "Eng.Ori", "0 5 0");
    for (const char* e : {"Frc_X", "Frc_Y", "Frc_Z", "Trq_X", "Trq_Y"}) {
        set(inf, std::string("Eng.") + e + ".Spring.c", "300000");
        set(inf, std::string("Eng.") + e + ".Damper.d", "1500");
    }
    RefPointInputSystem_Read(inf, car.RefPointInputSystem);
    return Mount_ReadAll(inf) == 0 && car.Mount[MOUNT_CAB].Active && car.Mount[MOUNT_ENG].Active;
}

void BM_Mount_CalcFrc(benchmark::State& state)
{
    tInfo* inf = InfoCreate();
    if (!setUp(inf)) {
        state.SkipWithError("mount set-up failed");
    } else {
        SimCore.State = SCState_Simulate;
        Car.SimPhase = SP_Sim;
        car.dt = 0.001;
        tMount& cab = car.Mount[MOUNT_CAB];
        tMount& eng = car.Mount[MOUNT_ENG];
        identity(cab.Frame.Tr2Fr0);
        double s = 0.0;
        const long before = nAllocs.load();
        for (auto _ : state) {
            s = s > 0.02 ? -0.02 : s + 1e-5;
            SimCore.CycleNo++;
            cab.Frame.t_0[0] = cab.JointPos[0] + 0.1 * s;
            cab.Frame.t_0[2] = cab.JointPos[2] + s;
            cab.Frame.v_0[2] = 0.3;
            cab.Frame.omega_0[0] = 0.05;
            eng.t[2] = s;
            eng.v[2] = 0.1;
            eng.rx = 0.1 * s;
            Mount_CalcFrc();
            benchmark::DoNotOptimize(cab.FrcOnBody[4].Frc[2]);
            benchmark::DoNotOptimize(eng.GenFrcEl[2].NegFrc);
        }
        const long allocs = nAllocs.load() - before;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the cycle allocated");
    }
    Mount_DeleteFrcElems();
    SimCore.VhclReloaded = 1;
    BodyFrame_Cleanup();
    InfoDestroy(inf);
}
BENCHMARK(BM_Mount_CalcFrc);

} // namespace

BENCHMARK_MAIN();
