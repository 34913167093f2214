/*
 * Benchmark of the mounted bodies' per-cycle forces: a cab on five mounting points (fifteen
 * elements, the Z elements characteristics, the others coefficients) and an engine on a
 * generalized-force joint, the bodies moving a little every cycle so that each cycle brings the
 * frames up to date. Counts heap allocations inside the loop ("allocs" must stay 0).
 * Also the hydromount: one step at dt 1 ms with one sub-step (allocations counted), its creation
 * from 3 amplitudes of 20 frequencies, and the engine mount's dynamic stiffness test of a
 * hydromount element over 20 frequencies from 1 to 50 Hz, 30 periods each.
 * Run: build/release/bench/bench_vehicle_mount --benchmark_min_time=1 --benchmark_repetitions=5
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

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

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

/* Hydromount keys below "Eng.Frc.0.Z": a measured table of nAmps amplitudes of 20 frequencies
 * from 1 to 50 Hz, made from a lumped model whose fluid resonance lies near 12 Hz. */
tInfo* hydromountInfo(int nAmps)
{
    tInfo* inf = InfoCreate();
    set(inf, "Eng.Frc.0.Z.Kind", "Hydromount");
    set(inf, "Eng.Frc.0.Z.Hydromount.Amplify", "1");
    const char* stat[] = {"-0.01 -2000", "0 0", "0.01 2000", nullptr};
    InfoSetText(inf, "Eng.Frc.0.Z.Hydromount.Static.Data", stat);
    const double k1 = 2e5, c1 = 100, C = 3e5, I = 76, R = 2865, Rd = 1e7;
    std::vector<std::string> rows;
    for (int a = 0; a < nAmps; a++)
        for (int i = 0; i < 20; i++) {
            const double f = 1 + 49.0 * i / 19;
            const std::complex<double> s(0, 6.283185307179586 * f);
            const double scale = 1 - 0.1 * a;   /* stiffer at small amplitudes */
            const std::complex<double> K = scale * (k1 + c1 * s + C * Rd * s * (I * s + R)
                / (I * Rd * s * s + (R * Rd + C * I) * s + C * (Rd + R)));
            char row[128];
            std::snprintf(row, sizeof row, "%g %.10g %.10g %.10g", 0.5 * (a + 1), f,
                          std::abs(K) / 1000, std::arg(K) * 57.29577951308232);
            rows.push_back(row);
        }
    std::vector<const char*> p;
    for (const std::string& r : rows)
        p.push_back(r.c_str());
    p.push_back(nullptr);
    InfoSetText(inf, "Eng.Frc.0.Z.Hydromount.Dynamic.Data", p.data());
    return inf;
}

void BM_Hydromount_CalcFrc(benchmark::State& state)
{
    SimCore.DeltaT = 0.001;
    tInfo* inf = hydromountInfo(3);
    tHydromount* hm = Hydromount_New(inf, "Eng.Frc.0.Z", 0);
    if (hm == nullptr) {
        state.SkipWithError("hydromount creation failed");
    } else {
        /* The sine's frequency (Hz) decides whether the long spectrum is evaluated (at 4 Hz
         * and below) or the short one suffices; the deflections are made beforehand. */
        const double w = 6.283185307179586 * (double)state.range(0);
        std::vector<double> x(10000), v(10000);
        for (size_t i = 0; i < x.size(); i++) {
            x[i] = 1e-3 * std::sin(w * 0.001 * (double)i);
            v[i] = 1e-3 * w * std::cos(w * 0.001 * (double)i);
        }
        size_t n = 0;
        const long before = nAllocs.load();
        for (auto _ : state) {
            benchmark::DoNotOptimize(Hydromount_CalcFrc(hm, x[n], v[n], 0.001));
            n = n + 1 < x.size() ? n + 1 : 0;
        }
        const long allocs = nAllocs.load() - before;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    Hydromount_Delete(hm);
    InfoDestroy(inf);
}
BENCHMARK(BM_Hydromount_CalcFrc)->Arg(10)->Arg(2);

void BM_Hydromount_New(benchmark::State& state)
{
    SimCore.DeltaT = 0.001;
    tInfo* inf = hydromountInfo(3);
    for (auto _ : state) {
        tHydromount* hm = Hydromount_New(inf, "Eng.Frc.0.Z", 0);
        if (hm == nullptr) {
            state.SkipWithError("hydromount creation failed");
            break;
        }
        Hydromount_Delete(hm);
    }
    InfoDestroy(inf);
}
BENCHMARK(BM_Hydromount_New)->Unit(benchmark::kMillisecond);

void BM_Mount_DynStiffSim(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ks_bench_dynstiff_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", dir.c_str());
    tInfo* simParam = SimCore.SimParam;
    SimCore.SimParam = InfoCreate();
    SimCore.DeltaT = 0.001;
    std::memset(&car.Mount[MOUNT_ENG], 0, sizeof car.Mount[MOUNT_ENG]);
    tMount& eng = car.Mount[MOUNT_ENG];
    eng.Active = 1;
    eng.JointKind = MountJoint_3xFrc;
    tInfo* inf = hydromountInfo(3);
    const double load[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, com = 0;
    if (Mount_ReadFrcElem(inf, MOUNT_ENG, "Eng.Frc.0.Z", &eng.FrcPoint[0].El[2], &com, &com, load,
                          axis, 7)
        != 0) {
        state.SkipWithError("hydromount creation failed");
    } else {
        std::vector<double> f;
        for (int i = 0; i < 20; i++)
            f.push_back(1 + 49.0 * i / 19);
        const double amp = 1;
        const int comps[3] = {0, 0, 1};
        for (auto _ : state)
            if (Mount_DynStiffSim(f.data(), 20, &amp, 1, 0.001, 30, 1, 0, comps, 3, "DynStiff",
                                  "ModelCheck Drive Unit Mount")
                != 0) {
                state.SkipWithError("stiffness test failed");
                break;
            }
    }
    Mount_DeleteFrcElems();
    std::memset(&car.Mount[MOUNT_ENG], 0, sizeof car.Mount[MOUNT_ENG]);
    InfoDestroy(inf);
    InfoDestroy(SimCore.SimParam);
    SimCore.SimParam = simParam;
    SimCore.Dir.ModelCheck[0] = '\0';
    fs::remove_all(dir);
}
BENCHMARK(BM_Mount_DynStiffSim)->Unit(benchmark::kMillisecond);

} // namespace
