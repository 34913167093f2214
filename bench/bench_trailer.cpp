/*
 * Benchmarks of the trailer's per-step corner work: suspension kinematics (Linear on all three
 * axles) and force elements of a six-wheel trailer with stabilisers, couplings, axle forces and
 * wheel bearings; and the rotation steps of the six wheels with the brake. Counts heap allocations inside
 * the loops ("allocs" must stay 0).
 * Run: build/release/bench/bench_trailer --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "bench/allocCounter.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Suspension.h"
#include "vehicle/Trailer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Packs three rows into a text entry of the parameter set; the nullptr marks the end, since
// InfoSetText is given no count.
void table(tInfo* inf, const std::string& key, const char* l0, const char* l1, const char* l2)
{
    const char* lines[] = {l0, l1, l2, nullptr};
    InfoSetText(inf, key.c_str(), lines);
}

// Fills the global trailer and the parameter set, then lets TrSusp_New read both. True only if
// that call returns 0.
bool setUpTrailer(tInfo* inf)
{
    Trailer_Init();
    tTrailerModel& tr = trailer;
    tr.ModelKind = TrailerModel_Semi_3Axle;
    tr.nAxle = 3;
    tr.nWheel = 6;
    // Each corner's knc.Cfg points at the kinIF inside that same corner, so nothing separate has
    // to be allocated or freed for it.
    for (tSuspCorner* c : tr.Corner) {
        c->kinIF.SuspNo = c->index;
        c->knc.Cfg = &c->kinIF;
    }
    // S is a std::string, not a const char*, so that S + ".Kin.Kind" concatenates, giving for
    // example "SuspF.Kin.Kind". All three prefixes get identical values.
    for (const std::string S : {"SuspF", "SuspR", "SuspM"}) {
        InfoSetString(inf, (S + ".Kin.Kind").c_str(), "Linear");
        InfoSetString(inf, (S + ".Kin.L.ty").c_str(), "0 -0.1");
        InfoSetString(inf, (S + ".Kin.L.rx").c_str(), "0 0.2");
        InfoSetString(inf, (S + ".Kin.L.lSpring").c_str(), "0.35 -1");
        InfoSetString(inf, (S + ".Kin.L.lDamp").c_str(), "0.35 -1");
        InfoSetString(inf, (S + ".Kin.L.lBuf").c_str(), "0.35 -1");
        InfoSetString(inf, (S + ".Kin.L.lStabi").c_str(), "0 -1");
        InfoSetString(inf, (S + ".Com.N").c_str(), "0");
        InfoSetString(inf, (S + ".Spring").c_str(), "120000");
        InfoSetString(inf, (S + ".Spring.l0").c_str(), "0.35");
        InfoSetString(inf, (S + ".Stabi").c_str(), "40000");
        table(inf, S + ".Damp_Push", "0 0", "0.5 1500", "2 3000");
        table(inf, S + ".Damp_Pull", "0 0", "0.5 2500", "2 5000");
        InfoSetString(inf, (S + ".WhlBearing.On").c_str(), "1");
    }
    return TrSusp_New(inf, &tr) == 0;
}

void BM_TrSusp_KinAndFrcElems(benchmark::State& state)
{
    Model_Init();
    SuspKnC_RegisterAll();
    SimCore.VhclReloaded = 1;
    BodyFrame_Init();
    tInfo* inf = InfoCreate();
    // A failed set-up does not return early: both branches run on into the clean-up below.
    if (!setUpTrailer(inf)) {
        state.SkipWithError("trailer suspension set-up failed");
    } else {
        double q = 0.0;
        // Read after set-up, so that only allocations made by the steps count.
        const long before = nAllocs.load();
        for (auto _ : state) {
            // Sweeps q upwards by 1e-4 per step; once it has passed 0.09 the next step restarts at
            // -0.09, so a long run stays in that range.
            q = q > 0.09 ? -0.09 : q + 1e-4;
            for (int i = 0; i < 6; i++) {
                // Even and odd corners move oppositely: with q = 0.05, corners 0, 2 and 4 get
                // -0.05 and corners 1, 3 and 5 get 0.05.
                trailer.Corner[i]->q[0] = i & 1 ? q : -q;
                trailer.Corner[i]->q[1] = 0.3;
            }
            benchmark::DoNotOptimize(TrSusp_CalcKin(&trailer, 0.001));
            TrSusp_CalcFrcElems(&trailer, 0.001);
            benchmark::DoNotOptimize(trailer.Corner[5]->AxleFrc);
        }
        // Taken before the counter entry is created, because that insertion may allocate itself.
        const long allocs = nAllocs.load() - before;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    for (tSuspAxle* a : trailer.Axle)
        SuspKnC_Delete(a);
    SuspExtFrcs_Delete(&trailer.SuspExtFrcs);
    BodyFrame_Cleanup();
    SimCore.VhclReloaded = 0;
    InfoDestroy(inf);
    // The trailer is a global shared with the next benchmark, so it is initialised again here.
    Trailer_Init();
    Model_Cleanup();
}
BENCHMARK(BM_TrSusp_KinAndFrcElems);

void BM_TrWheel_RotStep(benchmark::State& state)
{
    /* the six wheels of a step, each braked from its own speed; "per_call" is one wheel's step */
    Trailer_Init();
    for (int i = 0; i < 6; i++) {
        tSuspCorner& c = *trailer.Corner[i];
        c.wheel.I[1][1] = 1.2;
        c.tire.Trq_T2W = -150.0;
        c.bearing.trq = -2.0;
        // Start speeds run from 30 for wheel 0 down to 25 for wheel 5.
        trailer.WheelRot[i].rotv = 30.0 - i;
        trailer.WheelRot[i].TrqFricAvail = 800.0;
    }
    const long before = nAllocs.load();
    for (auto _ : state) {
        for (int i = 0; i < 6; i++) {
            tTrWheelRot& s = trailer.WheelRot[i];
            // Braking would otherwise bring the wheels to rest in a long run; below 1.0 a wheel
            // restarts at 30.
            if (s.rotv < 1.0)
                s.rotv = 30.0;
            benchmark::DoNotOptimize(TrWheel_RotStep(trailer.Corner[i], &s, 0.001));
        }
    }
    const long allocs = nAllocs.load() - before;
    // Inverted rate of six calls per iteration, hence time per call: 600 ns per iteration shows as
    // 100 ns.
    state.counters["per_call"] = benchmark::Counter(
        6.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs"] = static_cast<double>(allocs);
    if (allocs != 0)
        state.SkipWithError("the step allocated");
    Trailer_Init();
}
BENCHMARK(BM_TrWheel_RotStep);

} // namespace
