/*
 * Benchmarks of the generated trailer equations: kinematics plus dynamics of the two-axle
 * semi-trailer (target 3 us), the one-axle semi-trailer (2.5 us), the three-axle semi-trailer
 * (3.5 us) and the two- and three-axle drawbar trailers (4 us and 4.5 us), median; the
 * counter "allocs" counts the allocations of the measured loop; any allocation fails the run.
 * Run: build/release/bench/bench_trailer_equations --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "allocCounter.h"

#include "vehicle/Trailer.h"
#include "vehicle/trailer/TrailerEquations.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

void setBody(tMassBody* b, double m, double ixx, double iyy, double izz)
{
    std::memset(b, 0, sizeof *b);
    b->mass = m;
    b->I[0][0] = ixx;
    b->I[1][1] = iyy;
    b->I[2][2] = izz;
    b->I[0][2] = b->I[2][0] = 0.1 * ixx;
    b->weight = -9.806 * m;
}

/* A moving, rolling and pitching trailer of nCorner corners, every corner deflected and loaded,
 * hitch, rear coupling, aerodynamics and virtual load acting. */
void movingTrailer(int nCorner)
{
    Trailer_Init();
    tTrailerModel& tr = trailer;
    setBody(&tr.Body, 6500.0, 9000.0, 60000.0, 62000.0);
    tr.BodyPos0[0] = -4.5;
    tr.BodyPos0[2] = 1.4;
    setBody(&tr.TrimLoad, 250.0, 30.0, 80.0, 90.0);
    tr.TrimLoadPos0[0] = -2.0;
    tr.TrimLoadPos0[2] = 1.0;
    setBody(&tr.Load, 12000.0, 15000.0, 90000.0, 95000.0);
    tr.Load.pos[0] = -5.0;
    tr.Load.pos[2] = 1.8;
    for (int k = 0; k < nCorner; k++) {
        tSuspCorner* c = tr.Corner[k];
        setBody(&c->carrier, 350.0, 12.0, 20.0, 12.0);
        c->carrierPos[0] = -7.5 - 1.3 * (k / 2);
        c->carrierPos[1] = k % 2 ? -0.95 : 0.95;
        c->carrierPos[2] = 0.5;
        c->eqIn.trans[2] = 0.01 * k;
        c->eqIn.transDq0[2] = 1.0;
        c->eqIn.transDq0[1] = 0.02;
        c->eqIn.omegaDq0[0] = 0.1;
        const double a = 0.01 * (k + 1);
        const double R[9] = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
        std::memcpy(c->eqIn.rot, R, sizeof R);
        c->q[0] = 0.01 * k;
        c->q[1] = 0.05;
        c->Frc2C_2[0] = -300.0;
        c->Frc2C_2[2] = 45000.0;
        c->Trq2C_2[1] = 120.0;
        c->GenFrc[0] = -40000.0;
    }
    tr.Fr1.t_0[0] = 12.0;
    tr.Fr1.t_0[2] = 0.3;
    tr.Fr1.v_0[0] = 22.0;
    tr.Fr1.r_zyx[0] = 0.02;
    tr.Fr1.r_zyx[1] = -0.01;
    tr.Fr1.r_zyx[2] = 0.7;
    tr.Fr1.rv_zyx[0] = 0.05;
    tr.Fr1.rv_zyx[2] = 0.2;
    tr.Hitch.pos[2] = 1.2;
    std::memcpy(tr.Hitch.FrcPoint_1, tr.Hitch.pos, sizeof tr.Hitch.pos);
    tr.Hitch.Frc2Tr_0[0] = 8000.0;
    tr.Hitch.Frc2Tr_0[2] = -30000.0;
    tr.Hitch.Trq2Tr_0[2] = 500.0;
    tr.Hitch2.pos0[0] = tr.Hitch2.pos[0] = -13.0;
    tr.Hitch2.pos0[2] = tr.Hitch2.pos[2] = 0.6;
    tr.Aero.IF.Frc_1[0] = -1500.0;
    tr.Aero.IF.PoA_1[0] = -5.0;
    tr.Aero.IF.PoA_1[2] = 2.0;
    tr.Virtual.FrcTot_1[1] = 200.0;
}

/* The same trailer on a turned dolly and a pitched drawbar, the front corners on the dolly. */
void movingDrawbarTrailer(int nCorner)
{
    movingTrailer(nCorner);
    tTrailerModel& tr = trailer;
    setBody(&tr.Pvt.Mass, 400.0, 300.0, 200.0, 400.0);
    tr.Pvt.Mass.pos[2] = -0.2;
    setBody(&tr.Drw.Mass, 120.0, 5.0, 30.0, 30.0);
    tr.Drw.Mass.pos[0] = 0.8;
    tr.Pvt.Joint.pos[0] = -2.0;
    tr.Pvt.Joint.pos[2] = 0.9;
    tr.Drw.Joint.pos[0] = 1.0;
    tr.Drw.Joint.pos[2] = -0.3;
    tr.Pvt.rz = 0.1;
    tr.Pvt.rzv = 0.05;
    tr.Drw.ry = -0.05;
    tr.Drw.ryv = 0.02;
    tr.Pvt.Trq = -200.0;
    tr.Drw.Trq = 10.0;
    for (int k = 0; k < 2; k++)
        tr.Corner[k]->carrierPos[0] = 0.0;
    tr.Hitch.pos[0] = 1.6;
    tr.Hitch.pos[2] = 0.0;
    std::memcpy(tr.Hitch.FrcPoint_1, tr.Hitch.pos, sizeof tr.Hitch.pos);
}

void kinDyn(benchmark::State& state, int nCorner, tTrailerEqFunc kin, tTrailerEqFunc dyn,
            bool drawbar = false)
{
    if (drawbar)
        movingDrawbarTrailer(nCorner);
    else
        movingTrailer(nCorner);
    kin(&trailer);
    dyn(&trailer);
    if (!std::isfinite(trailer.Fr1.a_0[2]) || !std::isfinite(trailer.Corner[nCorner - 1]->q[2])) {
        state.SkipWithError("the trailer set-up gives no finite accelerations");
        return;
    }
    long allocs = 0;
    for (auto _ : state) {
        const long before = nAllocs.load();
        kin(&trailer);
        dyn(&trailer);
        allocs += nAllocs.load() - before;
        benchmark::DoNotOptimize(trailer.Fr1.a_0[2]);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(allocs);
    /* the run as a test (label "bench") fails on any allocation */
    if (allocs != 0)
        state.SkipWithError("the trailer equations allocated");
}

void BM_TrailerSemi2Axle_KinDyn(benchmark::State& state)
{
    kinDyn(state, 4, Trailer_Semi2Axle_MV_Kin_Calc, Trailer_Semi2Axle_MV_Dyn_Calc);
}
BENCHMARK(BM_TrailerSemi2Axle_KinDyn);

void BM_TrailerSemi1Axle_KinDyn(benchmark::State& state)
{
    kinDyn(state, 2, Trailer_Semi1Axle_MV_Kin_Calc, Trailer_Semi1Axle_MV_Dyn_Calc);
}
BENCHMARK(BM_TrailerSemi1Axle_KinDyn);

void BM_TrailerSemi3Axle_KinDyn(benchmark::State& state)
{
    kinDyn(state, 6, Trailer_Semi3Axle_MV_Kin_Calc, Trailer_Semi3Axle_MV_Dyn_Calc);
}
BENCHMARK(BM_TrailerSemi3Axle_KinDyn);

void BM_TrailerDrawbar2Axle_KinDyn(benchmark::State& state)
{
    kinDyn(state, 4, Trailer_Drawbar2Axle_MV_Kin_Calc, Trailer_Drawbar2Axle_MV_Dyn_Calc, true);
}
BENCHMARK(BM_TrailerDrawbar2Axle_KinDyn);

void BM_TrailerDrawbar3Axle_KinDyn(benchmark::State& state)
{
    kinDyn(state, 6, Trailer_Drawbar3Axle_MV_Kin_Calc, Trailer_Drawbar3Axle_MV_Dyn_Calc, true);
}
BENCHMARK(BM_TrailerDrawbar3Axle_KinDyn);

} // namespace
