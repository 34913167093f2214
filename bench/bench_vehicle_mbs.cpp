/*
 * Benchmark of the multibody evaluator on the McPherson axle: kinematics plus dynamics of one
 * record, with every coordinate moving, loads on every force input and the implicit terms on
 * (target 8 us, median); the counter "allocs" counts the allocations of the measured loop (none
 * allowed). The kinematics alone and the elimination alone show their shares.
 * The McPherson kind on the demo axle (vehicle/tests/data/demo_axles_2m/DemoMcPhersonF): its New with
 * the sweeps (target 1 s), its Calc in "Dyn" (2 sub-steps, ten bushings; target 20 us, median)
 * and in map mode (target 2 us), neither allocating.
 * The McPhersonExtend axle: kinematics plus dynamics of one record, every coordinate and the
 * rack moving, every force input loaded, the implicit terms on (target 15 us, median), none
 * allocating.
 * Run: build/release/bench/bench_vehicle_mbs --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "allocCounter.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "numerics/MassBody.h"
#include "params/Info.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/SuspMBSBush.h"
#include "vehicle/mbs_susp/SuspMBS_McPherson.h"
#include "vehicle/generated/Susp_TwistBeam.h"
#include "vehicle/generated/Susp_McPhersonExtend.h"
#include "vehicle/mbs_susp/SuspMBS_McPhersonExtend.h"
#include "vehicle/mbs_susp/SuspMBS_FourLink.h"
#include "vehicle/mbs_susp/SuspMBS_TwistBeam.h"
#include "vehicle/mbs_susp/SuspMBS_DoubleWishbone.h"
#include "vehicle/mbs_susp/SuspMBS_DoubleWishboneExtend.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace {

/* Kin then Dyn of the record in a loop that allocates nothing, after one pair that must leave
 * the nq accelerations acc finite. */
template <class M, class KinDyn>
void kinDynCycles(benchmark::State& state, M* m, double* const* acc, int nq, KinDyn kinDyn)
{
    kinDyn(m);
    for (int k = 0; k < nq; k++)
        if (!std::isfinite(*acc[k])) {
            state.SkipWithError("non-finite accelerations");
            return;
        }
    const long allocs0 = nAllocs.load();
    for (auto _ : state) {
        kinDyn(m);
        benchmark::DoNotOptimize(m->B[0]);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
}

void setBody(tMassBody* b, double m, double i)
{
    b->mass = m;
    b->I[0][0] = i, b->I[1][1] = 1.3 * i, b->I[2][2] = 0.7 * i;
}

/* A loaded, moving axle with made-up but consistent data. */
std::unique_ptr<tSuspMBS_McPherson> axle()
{
    auto m = std::make_unique<tSuspMBS_McPherson>();
    std::memset(m.get(), 0, sizeof *m);
    if (Susp_McPherson_Bind(m.get()) != 0)
        return nullptr;
    double* vecs[] = {m->Vhcl2CarrierL, m->Vhcl2CarrierR, m->Vhcl2StrRack, m->Vhcl2StabiBarL,
                      m->Vhcl2StabiBarR, m->Carrier2WheelL, m->Carrier2WishbnL, m->Carrier2StrRodL,
                      m->Carrier2DamperL, m->Wishbn2CarrierL, m->StrRod2CarrierL,
                      m->StBar2StLinkL, m->StLink2StBarL, m->Carrier2WheelR, m->Carrier2WishbnR,
                      m->Carrier2StrRodR, m->Carrier2DamperR, m->Wishbn2CarrierR,
                      m->StrRod2CarrierR, m->StBar2StLinkR, m->StLink2StBarR};
    int k = 0;
    for (double* v : vecs)
        for (int c = 0; c < 3; c++)
            v[c] = 0.1 * std::sin(1.7 * ++k);
    tSuspMBS_Pnt* pts = &m->Vhcl2DampL;
    for (int p = 0; p < 30; p++)
        for (int c = 0; c < 3; c++)
            pts[p].pDesign[c] = 0.1 * std::cos(0.9 * ++k);
    const double a = 0.2, C[9] = {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
    std::memcpy(m->DampFrameL, C, sizeof C);
    std::memcpy(m->DampFrameR, C, sizeof C);
    tSuspMBS_Bush* b = &m->Bush.Vhcl2DampL;
    for (int i = 0; i < 10; i++) {
        std::memcpy(b[i].TrFrBush2Bdy, C, sizeof C);
        for (int c = 0; c < 3; c++)
            b[i].Frc[c] = 100.0 * std::sin(++k), b[i].Trq[c] = 5.0 * std::cos(++k);
    }
    for (tMassBody* body : {&m->WheelL, &m->WheelR, &m->CarrierL, &m->CarrierR, &m->DamperL,
                            &m->DamperR, &m->WishLowL, &m->WishLowR, &m->SteerRodL, &m->SteerRodR,
                            &m->StabiLinkL, &m->StabiLinkR, &m->StabiBarL, &m->StabiBarR}) {
        k++;
        setBody(body, 2.0 + 0.3 * k, 0.05 + 0.001 * k);
    }
    for (int i = 0; i < SUSP_MCPHERSON_NQ; i++) {
        *m->qRef[i] = 0.05 * std::sin(0.7 * i);
        *m->qpRef[i] = 0.8 * std::cos(1.3 * i);
    }
    for (int e = 0; e < SUSP_MCPHERSON_NQ * SUSP_MCPHERSON_NQ; e++)
        m->dQdq[e] = m->dQdqp[e] = 0.0;
    for (int i = 0; i < SUSP_MCPHERSON_NQ; i++)
        m->dQdq[i * SUSP_MCPHERSON_NQ + i] = -1e5, m->dQdqp[i * SUSP_MCPHERSON_NQ + i] = -1e3;
    m->WhlL.Frc2WC[0] = 300, m->WhlR.Frc2WC[1] = -200, m->WhlL.Trq2WC[1] = 40;
    m->Frc2WheelL = m->Frc2WheelR = 3500, m->Trq_y = 20;
    m->SpringFrcL[2] = m->SpringFrcR[2] = -4000, m->DamperFrcL[2] = 150;
    m->StrRack.t_y = 0.01, m->StrRack.v_y = 0.1;
    m->theta = 1.0;
    return m;
}

void BM_McPhersonKinDyn(benchmark::State& state)
{
    auto m = axle();
    if (!m) {
        state.SkipWithError("McPherson description refused");
        return;
    }
    kinDynCycles(state, m.get(), m->qppRef, SUSP_MCPHERSON_NQ, [](tSuspMBS_McPherson* r) {
        Susp_McPherson_MV_Kin_Calc(r);
        Susp_McPherson_MV_Dyn_Calc(r, 0.5e-3, 1.0);
    });
}
BENCHMARK(BM_McPhersonKinDyn);

void BM_McPhersonKin(benchmark::State& state)
{
    auto m = axle();
    if (!m || !Susp_McPherson_Plan()) {
        state.SkipWithError("McPherson description refused");
        return;
    }
    for (auto _ : state) {
        Susp_McPherson_MV_Kin_Calc(m.get());
        benchmark::DoNotOptimize(m->WhlL.t[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_McPhersonKin);

void BM_McPhersonSolve(benchmark::State& state)
{
    auto m = axle();
    const tMbsPlan* p = Susp_McPherson_Plan();
    if (!m || !p) {
        state.SkipWithError("McPherson description refused");
        return;
    }
    Susp_McPherson_MV_Kin_Calc(m.get());
    Susp_McPherson_MV_Dyn_Calc(m.get(), 0.5e-3, 1.0);
    double x[SUSP_MCPHERSON_NQ];
    for (auto _ : state) {
        Mbs_Solve(p, m->A, m->B, &m->Mbs, x);
        benchmark::DoNotOptimize(x[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_McPhersonSolve);

void BM_McPhersonInitCalc(benchmark::State& state)
{
    auto m = axle();
    if (!m) {
        state.SkipWithError("McPherson description refused");
        return;
    }
    tSuspMBS_Bush* b = &m->Bush.Vhcl2DampL;
    for (int i = 0; i < 10; i++)
        for (int c = 0; c < 3; c++)
            b[i].Dir[c].c = 1e5 * (1 + c), b[i].k[c] = 500.0 * (1 + i);
    Susp_McPherson_MV_Init_Calc(m.get());
    if (!std::isfinite(m->dQdq[0]) || m->dQdq[SUSP_MCPHERSON_NQ + 1] == 0.0) {
        state.SkipWithError("Jacobians not formed");
        return;
    }
    const long allocs0 = nAllocs.load();
    for (auto _ : state) {
        Susp_McPherson_MV_Init_Calc(m.get());
        benchmark::DoNotOptimize(m->dQdq[0]);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
}
BENCHMARK(BM_McPhersonInitCalc);

/* One bushing in a turned body, B moving and turned against A; x on a characteristic. */
void bushFrc(benchmark::State& state, bool withRot)
{
    tSuspMBS_Bush b;
    std::memset(&b, 0, sizeof b);
    const float x[4] = {-0.01f, -0.002f, 0.002f, 0.01f}, f[4] = {-900, -100, 120, 1000};
    b.Dir[0].IsMap = 1;
    b.Dir[0].Map = LinMap_NewFlt(x, f, 4, 0);
    if (b.Dir[0].Map == nullptr) {
        state.SkipWithError("characteristic refused");
        return;
    }
    b.Dir[1].c = 2e5, b.Dir[2].c = 3e5;
    for (int i = 0; i < 3; i++)
        b.k[i] = 100.0 * (i + 1), b.cT[i] = withRot ? 50.0 * (i + 1) : 0.0, b.kT[i] = 1.0;
    b.WithRot = withRot ? 1 : 0;
    b.Length0[0] = 0.001;
    const double a = 0.2, c = std::cos(a), s = std::sin(a);
    const double TB[9] = {c, 0, s, 0, 1, 0, -s, 0, c}, RA[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    const double RB[9] = {1, 0, 0, 0, c, -s, 0, s, c};
    std::memcpy(b.TrFrBush2Bdy, TB, sizeof TB);
    tSuspMBS_Pnt A{}, B{};
    A.Tr2Fr0 = RA, B.Tr2Fr0 = RB;
    B.t_0[0] = 0.003, B.t_0[1] = -0.001, B.v_0[2] = 0.05;
    SuspMBS_BushFrc(&b, &A, &B, 1e-3);
    if (!std::isfinite(b.Frc[0]) || (withRot && b.r[0] == 0.0)) {
        SuspMBS_FreeBushMaps(&b);
        state.SkipWithError("bushing evaluation failed");
        return;
    }
    const long allocs0 = nAllocs.load();
    for (auto _ : state) {
        B.t_0[2] += 1e-9;
        SuspMBS_BushFrc(&b, &A, &B, 1e-3);
        benchmark::DoNotOptimize(b.Frc_0[0]);
        benchmark::DoNotOptimize(b.Trq_0[0]);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
    SuspMBS_FreeBushMaps(&b);
}

void BM_BushFrcRot(benchmark::State& state)
{
    bushFrc(state, true);
}
BENCHMARK(BM_BushFrcRot);

void BM_BushFrc(benchmark::State& state)
{
    bushFrc(state, false);
}
BENCHMARK(BM_BushFrc);


/* DemoCar's front wheels and tires, the demo axle's file. */
struct DemoAxle {
    tMassBody wheel[2] {}, carrier[2] {};
    tInfo* tire = nullptr;
    tInfo* inf = nullptr;
    tSuspKnCCfg cfg {};
    DemoAxle()
    {
        for (int s = 0; s < 2; s++) {
            wheel[s].mass = carrier[s].mass = 20;
            wheel[s].I[0][0] = wheel[s].I[2][2] = 0.4, wheel[s].I[1][1] = 1.0;
            wheel[s].pos[0] = 1.9, wheel[s].pos[1] = s ? -1.0 : 1.0, wheel[s].pos[2] = 0.298;
            carrier[s].I[0][0] = 0.716, carrier[s].I[1][1] = 0.514, carrier[s].I[2][2] = 0.314;
        }
        tire = InfoCreate();
        InfoSetString(tire, "NomRadius", "0.3135");
        InfoSetString(tire, "RimRadius", "0.2032");
        InfoSetString(tire, "Radial.Stiffness", "210000");
        inf = InfoCreate();
        const tInfoMsgList* msgs = nullptr;
        if (InfoRead(&msgs, inf, KS_SOURCE_DIR "/vehicle/tests/data/demo_axles_2m/DemoMcPhersonF") != 0) {
            InfoDestroy(inf);
            inf = nullptr;
        }
        cfg.WheelBdy = &wheel[0], cfg.WheelBdyOpp = &wheel[1];
        cfg.WCBdy = &carrier[0], cfg.WCBdyOpp = &carrier[1];
        cfg.TireInf = cfg.TireInfOpp = tire;
        SimCore.DeltaT = 0.001;
        SimCore.State = SCState_Idle;
    }
    ~DemoAxle()
    {
        InfoDestroy(tire);
        if (inf)
            InfoDestroy(inf);
    }
};

void BM_McPhersonNew(benchmark::State& state)
{
    DemoAxle d;
    if (d.inf == nullptr) {
        state.SkipWithError("demo axle file not read");
        return;
    }
    for (auto _ : state) {
        void* p = SuspKnC_McPherson_New(d.inf, &d.cfg, nullptr, nullptr);
        if (p == nullptr) {
            state.SkipWithError("New failed");
            return;
        }
        SuspKnC_McPherson_Delete(p);
    }
}
BENCHMARK(BM_McPhersonNew)->Unit(benchmark::kMillisecond)->Iterations(3);

/* One Calc per iteration with braking loads, compression and steering; dt 0 for map mode. */
void mcphCalc(benchmark::State& state, double dt)
{
    DemoAxle d;
    void* p = d.inf ? SuspKnC_McPherson_New(d.inf, &d.cfg, nullptr, nullptr) : nullptr;
    if (p == nullptr) {
        state.SkipWithError("New failed");
        return;
    }
    tSuspKnCIF L {}, R {};
    const long allocs0 = nAllocs.load();
    int i = 0;
    for (auto _ : state) {
        const double t = 0.001 * (i++ % 1000);
        std::memset(&L, 0, sizeof L), std::memset(&R, 0, sizeof R);
        L.qComp = 0.01 * std::sin(6.0 * t), R.qComp = -L.qComp;
        L.qSteer = 0.005 * std::sin(2.0 * t);
        L.Frc2WC[0] = R.Frc2WC[0] = -2000.0;
        L.Frc2WC[1] = 500.0, R.Frc2WC[1] = 400.0;
        L.Trq2WC[1] = R.Trq2WC[1] = 300.0;
        if (SuspKnC_McPherson_Calc(p, &L, &R, dt) != 0) {
            state.SkipWithError("Calc failed");
            break;
        }
        benchmark::DoNotOptimize(L.Com[2]);
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
    if (!std::isfinite(L.Com[2]))
        state.SkipWithError("non-finite compliance");
    SuspKnC_McPherson_Delete(p);
}
void BM_McPhersonCalcDyn(benchmark::State& state) { mcphCalc(state, 0.001); }
BENCHMARK(BM_McPhersonCalcDyn);
void BM_McPhersonCalcMap(benchmark::State& state) { mcphCalc(state, 0.0); }
BENCHMARK(BM_McPhersonCalcMap);

/* A loaded, moving McPhersonExtend axle with made-up but consistent data. */
std::unique_ptr<tSuspMBS_McPhersonExtend> extAxle()
{
    using Rec = tSuspMBS_McPhersonExtend;
    auto m = std::make_unique<Rec>();
    std::memset(m.get(), 0, sizeof *m);
    if (Susp_McPhersonExtend_Bind(m.get()) != 0)
        return nullptr;
    double* vecs[] = {m->Vhcl2CarrierL, m->Vhcl2CarrierR, m->Vhcl2Sub, m->Vhcl2StrBox,
                      m->Carrier2WheelL, m->Carrier2WishbnL, m->Carrier2StrRodL,
                      m->Carrier2DamperL, m->Wishbn2CarrierL, m->StrRod2CarrierL,
                      m->Sub2StabiBarL, m->StBar2StLinkL, m->StLink2StBarL, m->Carrier2WheelR,
                      m->Carrier2WishbnR, m->Carrier2StrRodR, m->Carrier2DamperR,
                      m->Wishbn2CarrierR, m->StrRod2CarrierR, m->Sub2StabiBarR,
                      m->StBar2StLinkR, m->StLink2StBarR, m->StrBox2StrRack};
    int k = 0;
    for (double* v : vecs)
        for (int c = 0; c < 3; c++)
            v[c] = 0.1 * std::sin(1.7 * ++k);
    tSuspMBS_Pnt* pts = &m->Carrier2StLinkL;
    for (int p = 0; p < 42; p++)
        for (int c = 0; c < 3; c++)
            pts[p].pDesign[c] = 0.1 * std::cos(0.9 * ++k);
    const double a = 0.2, ca = std::cos(a), sa = std::sin(a);
    const double C[9] = {1, 0, 0, 0, ca, -sa, 0, sa, ca};
    std::memcpy(m->DampFrameL, C, sizeof C);
    std::memcpy(m->DampFrameR, C, sizeof C);
    tSuspMBS_Bush* b = &m->Bush.WishLF2Sub;
    for (int i = 0; i < 16; i++) {
        std::memcpy(b[i].TrFrBush2Bdy, C, sizeof C);
        for (int c = 0; c < 3; c++)
            b[i].Frc[c] = 100.0 * std::sin(++k), b[i].Trq[c] = 5.0 * std::cos(++k);
    }
    tMassBody* bodies[] = {&m->CarrierL, &m->CarrierR, &m->WheelL, &m->WheelR, &m->DamperL,
                           &m->DamperR, &m->WishboneL, &m->WishboneR, &m->SteerRodL,
                           &m->SteerRodR, &m->SteerBox, &m->SteerRack, &m->Subframe,
                           &m->StabiBarL, &m->StabiBarR, &m->StabiLinkL, &m->StabiLinkR};
    for (tMassBody* body : bodies) {
        k++;
        setBody(body, 2.0 + 0.3 * k, 0.05 + 0.001 * k);
    }
    constexpr int NQ = SUSP_MCPHEXT_NQ;
    for (int i = 0; i < NQ; i++) {
        *m->qTab[2 * NQ + i] = 0.05 * std::sin(0.7 * i);
        *m->qTab[NQ + i] = 0.8 * std::cos(1.3 * i);
    }
    for (int i = 0; i < NQ; i++)
        m->dBdq[i * NQ + i] = -1e5, m->dBdqp[i * NQ + i] = -1e3;
    m->WhlL.Frc[0] = 300, m->WhlR.Frc[1] = -200, m->WhlL.Trq[1] = 40;
    m->PlungL.Frc2Wheel = m->PlungR.Frc2Wheel = 3500, m->StabiBar.Trq_y = 20;
    m->SpringFrcL[2] = m->SpringFrcR[2] = -4000, m->DamperFrcL[2] = 150;
    m->StrRack.t_y = 0.01, m->StrRack.v_y = 0.1, m->StrRack.a_y = 0.5;
    m->IntegMode = 1;
    m->theta = 1.0;
    return m;
}

void BM_McPhersonExtendKinDyn(benchmark::State& state)
{
    auto m = extAxle();
    if (!m) {
        state.SkipWithError("McPhersonExtend description refused");
        return;
    }
    kinDynCycles(state, m.get(), m->qTab, SUSP_MCPHEXT_NQ, [](tSuspMBS_McPhersonExtend* r) {
        Susp_McPhersonExtend_MV_Kin_Calc(r);
        Susp_McPhersonExtend_MV_Dyn_Calc(r, 0.5e-3, 1.0);
    });
}
BENCHMARK(BM_McPhersonExtendKinDyn);

/* The one-time linearisation of a McPhersonExtend axle, as New calls it: at the design position
 * at rest, every bushing with stiffness and damping. */
void BM_McPhersonExtendInitCalc(benchmark::State& state)
{
    auto m = extAxle();
    if (!m) {
        state.SkipWithError("McPhersonExtend description refused");
        return;
    }
    constexpr int NQ = SUSP_MCPHEXT_NQ;
    for (int i = 0; i < NQ; i++)
        *m->qTab[2 * NQ + i] = *m->qTab[NQ + i] = 0.0;
    m->StrRack.t_y = m->StrRack.v_y = 0.0;
    tSuspMBS_Bush* b = &m->Bush.WishLF2Sub;
    for (int i = 0; i < 16; i++)
        for (int c = 0; c < 3; c++)
            b[i].Dir[c].c = 2e5 + 1e4 * c + 3e3 * i, b[i].k[c] = 800.0 + 10.0 * i;
    Susp_McPhersonExtend_MV_Init_Calc(m.get());
    const tMbsPlan* plan = Susp_McPhersonExtend_Plan();
    int nonZero = 0;
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j < NQ; j++) {
            const double q = m->dBdq[i * NQ + j], qp = m->dBdqp[i * NQ + j];
            if (!std::isfinite(q) || !std::isfinite(qp)) {
                state.SkipWithError("non-finite coefficients");
                return;
            }
            const bool stored = j <= i && plan->inPattern[i][j];
            if (!stored && (q != 0.0 || qp != 0.0)) {
                state.SkipWithError("coefficient tables off their pattern");
                return;
            }
            nonZero += q != 0.0;
        }
    if (nonZero < 400) {
        state.SkipWithError("coefficient tables nearly empty");
        return;
    }
    const long allocs0 = nAllocs.load();
    for (auto _ : state) {
        Susp_McPhersonExtend_MV_Init_Calc(m.get());
        benchmark::DoNotOptimize(m->dBdq[0]);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
}
BENCHMARK(BM_McPhersonExtendInitCalc)->Unit(benchmark::kMicrosecond);

} // namespace

/* The four-link kinds in map mode (target 2 us, median, no allocation) on the demo rear axles
 * (vehicle/tests/data/demo_axles_2m/DemoFourLinkR, DemoFourLinkExtR). Their equations are not
 * generated yet: a linear double (wheel height = own compression + 0.1 x opposite) builds the
 * maps; map mode's cost does not depend on what the maps hold. */
template <class M> void flKin(M* m)
{
    for (auto& S : m->C.S)
        for (int k = 0; k < 3; k++)
            S.Whl.t[k] = S.Wheel.pos[k] + S.WC.t[k];
}
template <class M> void flDyn(M* m, double, double)
{
    const double q0 = m->C.S[0].Tire->zRef - m->C.S[0].Tire->tz0;
    const double q1 = m->C.S[1].Tire->zRef - m->C.S[1].Tire->tz0;
    constexpr int n = sizeof m->B / sizeof m->B[0];
    for (int i = 0; i < n; i++)
        m->B[i] = -*m->qRef[i];
    m->B[2] += q0 + 0.1 * q1;
    m->B[5] += q1 + 0.1 * q0;
    for (int i = 0; i < n; i++)
        *m->qppRef[i] = m->B[i];
}
template <class M> void flInit(M*) {}

template <class M> void fourLinkCalcMap(benchmark::State& state, const char* file,
                                        tSuspFL_Eqns<M>* eqns, void* (*fNew)(tInfo*, tSuspKnCCfg*, const char*, const char*),
                                        int (*fCalc)(void*, tSuspKnCIF*, tSuspKnCIF*, double),
                                        void (*fDelete)(void*))
{
    DemoAxle d;
    for (auto& w : d.wheel)
        w.pos[0] = 0.1;
    tInfo* inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    if (InfoRead(&msgs, inf, (std::string(KS_SOURCE_DIR "/vehicle/tests/data/demo_axles_2m/") + file).c_str()) != 0) {
        InfoDestroy(inf);
        state.SkipWithError("demo axle file not read");
        return;
    }
    d.cfg.SuspNo = 2;
    const tSuspFL_Eqns<M> old = *eqns;
    *eqns = {flKin<M>, flDyn<M>, flInit<M>};
    const int nErr = Log_nError;
    void* p = fNew(inf, &d.cfg, nullptr, nullptr);
    *eqns = old;
    if (p == nullptr || Log_nError != nErr) {
        fDelete(p);
        InfoDestroy(inf);
        state.SkipWithError("New failed");
        return;
    }
    tSuspKnCIF L {}, R {};
    const long allocs0 = nAllocs.load();
    int i = 0;
    for (auto _ : state) {
        const double t = 0.001 * (i++ % 1000);
        std::memset(&L, 0, sizeof L), std::memset(&R, 0, sizeof R);
        L.qComp = 0.01 * std::sin(6.0 * t), R.qComp = -0.5 * L.qComp;
        L.Frc2WC[0] = R.Frc2WC[0] = -2000.0;
        L.Frc2WC[1] = 500.0, R.Frc2WC[1] = 400.0;
        L.Trq2WC[1] = R.Trq2WC[1] = 300.0;
        if (fCalc(p, &L, &R, 0.0) != 0) {
            state.SkipWithError("Calc failed");
            break;
        }
        benchmark::DoNotOptimize(L.Kin[2]);
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
    if (!std::isfinite(L.Kin[2]))
        state.SkipWithError("non-finite kinematics");
    fDelete(p);
    InfoDestroy(inf);
}
void BM_FourLinkCalcMap(benchmark::State& state)
{
    fourLinkCalcMap<tSuspMBS_FourLink>(state, "DemoFourLinkR", SuspKnC_FourLink_Eqns(),
                                       SuspKnC_FourLink_New, SuspKnC_FourLink_Calc,
                                       SuspKnC_FourLink_Delete);
}
BENCHMARK(BM_FourLinkCalcMap);
void BM_FourLinkExtendCalcMap(benchmark::State& state)
{
    fourLinkCalcMap<tSuspMBS_FourLinkExtend>(state, "DemoFourLinkExtR", SuspKnC_FourLinkExtend_Eqns(),
                                             SuspKnC_FourLinkExtend_New, SuspKnC_FourLinkExtend_Calc,
                                             SuspKnC_FourLinkExtend_Delete);
}
BENCHMARK(BM_FourLinkExtendCalcMap);

namespace {

/* The twist-beam and double-wishbone kinds in map mode (target 2 us, median, no allocation) on
 * the demo axles (vehicle/tests/data/demo_axles_2m/DemoTwistBeamR, DemoTwistBeamExtR,
 * DemoDoubleWishboneF, the last in both forms of its maps). Their equations are not generated
 * yet: a linear double (wheel height = own compression + 0.1 x opposite) builds the maps; map
 * mode's cost does not depend on what the maps hold. */
template <class M> int tbZ(int s)
{
    return std::is_same_v<M, tSuspMBS_TwistBeamExtend> ? (s ? 17 : 13) : (s ? 11 : 7);
}
template <class M> void tbKin(M* m)
{
    for (int s = 0; s < 2; s++) {
        auto& S = m->C.S[s];
        for (int k = 0; k < 3; k++)
            S.Whl.t[k] = S.Wheel.pos[k];
        S.Whl.t[2] += *m->qRef[tbZ<M>(s)];
    }
}
template <class M> void tbDyn(M* m, double, double)
{
    const double q0 = m->C.S[0].Tire->zRef - m->C.S[0].Tire->tz0;
    const double q1 = m->C.S[1].Tire->zRef - m->C.S[1].Tire->tz0;
    constexpr int n = sizeof m->B / sizeof m->B[0];
    for (int i = 0; i < n; i++)
        m->B[i] = -*m->qRef[i];
    m->B[tbZ<M>(0)] += q0 + 0.1 * q1;
    m->B[tbZ<M>(1)] += q1 + 0.1 * q0;
    for (int i = 0; i < n; i++)
        *m->qppRef[i] = m->B[i];
}
template <class M> void tbInit(M*) {}

/* The double of both double-wishbone kinds (the extended one on its subframe has 45
 * coordinates). */
template <class M> void dwKinDbl(M* m)
{
    for (auto& S : m->S)
        for (int k = 0; k < 3; k++)
            S.Whl.t[k] = S.Wheel.pos[k] + S.WC.t[k];
}
template <class M> void dwDynDbl(M* m, double, double)
{
    const double q0 = m->S[0].Tire->zRef - m->S[0].Tire->tz0;
    const double q1 = m->S[1].Tire->zRef - m->S[1].Tire->tz0;
    constexpr int n = sizeof m->B / sizeof m->B[0];
    for (int i = 0; i < n; i++)
        m->B[i] = -*m->qRef[i];
    m->B[2] += q0 + 0.1 * q1 + 0.5 * m->Rack.t[1];
    m->B[5] += q1 + 0.1 * q0 - 0.5 * m->Rack.t[1];
    for (int i = 0; i < n; i++)
        *m->qppRef[i] = m->B[i];
}
template <class M> void dwInitDbl(M*) {}

/* New with the double installed, then map-mode Calc in the loop; set-up failures fail. */
template <class E> void kindCalcMap(benchmark::State& state, const char* file, double x, int suspNo,
                                    E* eqns, E dbl, const char* withSteering,
                                    void* (*fNew)(tInfo*, tSuspKnCCfg*, const char*, const char*),
                                    int (*fCalc)(void*, tSuspKnCIF*, tSuspKnCIF*, double),
                                    void (*fDelete)(void*))
{
    DemoAxle d;
    for (auto& w : d.wheel)
        w.pos[0] = x;
    tInfo* inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    if (InfoRead(&msgs, inf, (std::string(KS_SOURCE_DIR "/vehicle/tests/data/demo_axles_2m/") + file).c_str()) != 0) {
        InfoDestroy(inf);
        state.SkipWithError("demo axle file not read");
        return;
    }
    if (withSteering != nullptr)
        InfoSetString(inf, "WithSteering", withSteering);
    d.cfg.SuspNo = suspNo;
    const E old = *eqns;
    *eqns = dbl;
    const int nErr = Log_nError;
    void* p = fNew(inf, &d.cfg, nullptr, nullptr);
    *eqns = old;
    if (p == nullptr || Log_nError != nErr) {
        fDelete(p);
        InfoDestroy(inf);
        state.SkipWithError("New failed");
        return;
    }
    tSuspKnCIF L {}, R {};
    const long allocs0 = nAllocs.load();
    int i = 0;
    for (auto _ : state) {
        const double t = 0.001 * (i++ % 1000);
        std::memset(&L, 0, sizeof L), std::memset(&R, 0, sizeof R);
        L.qComp = 0.01 * std::sin(6.0 * t), R.qComp = -0.5 * L.qComp;
        L.qSteer = R.qSteer = 0.02 * std::sin(2.0 * t);
        L.Frc2WC[0] = R.Frc2WC[0] = -2000.0;
        L.Frc2WC[1] = 500.0, R.Frc2WC[1] = 400.0;
        L.Trq2WC[1] = R.Trq2WC[1] = 300.0;
        if (fCalc(p, &L, &R, 0.0) != 0) {
            state.SkipWithError("Calc failed");
            break;
        }
        benchmark::DoNotOptimize(L.Kin[2]);
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
    if (!std::isfinite(L.Kin[2]))
        state.SkipWithError("non-finite kinematics");
    fDelete(p);
    InfoDestroy(inf);
}

void BM_TwistBeamCalcMap(benchmark::State& state)
{
    kindCalcMap(state, "DemoTwistBeamR", 0.1, 2, SuspKnC_TwistBeam_Eqns(),
                tSuspTB_Eqns<tSuspMBS_TwistBeam> {tbKin, tbDyn, tbInit}, nullptr,
                SuspKnC_TwistBeam_New, SuspKnC_TwistBeam_Calc, SuspKnC_TwistBeam_Delete);
}
BENCHMARK(BM_TwistBeamCalcMap);
void BM_TwistBeamExtendCalcMap(benchmark::State& state)
{
    kindCalcMap(state, "DemoTwistBeamExtR", 0.1, 2, SuspKnC_TwistBeamExtend_Eqns(),
                tSuspTB_Eqns<tSuspMBS_TwistBeamExtend> {tbKin, tbDyn, tbInit}, nullptr,
                SuspKnC_TwistBeamExtend_New, SuspKnC_TwistBeamExtend_Calc,
                SuspKnC_TwistBeamExtend_Delete);
}
BENCHMARK(BM_TwistBeamExtendCalcMap);
void BM_DoubleWishboneCalcMap(benchmark::State& state)
{
    /* range 0: steered maps, 1: maps over both compressions */
    kindCalcMap(state, "DemoDoubleWishboneF", 1.9, 0, SuspKnC_DoubleWishbone_Eqns(),
                tSuspDW_Eqns {dwKinDbl<tSuspMBS_DoubleWishbone>, dwDynDbl<tSuspMBS_DoubleWishbone>,
                              dwInitDbl<tSuspMBS_DoubleWishbone>}, state.range(0) ? "0" : "1",
                SuspKnC_DoubleWishbone_New, SuspKnC_DoubleWishbone_Calc,
                SuspKnC_DoubleWishbone_Delete);
}
BENCHMARK(BM_DoubleWishboneCalcMap)->Arg(0)->Arg(1);

/* The same axle on its subframe (DemoDoubleWishboneExtF), the same double. */
void BM_DoubleWishboneExtendCalcMap(benchmark::State& state)
{
    kindCalcMap(state, "DemoDoubleWishboneExtF", 1.9, 0, SuspKnC_DoubleWishboneExtend_Eqns(),
                tSuspDWX_Eqns {dwKinDbl<tSuspMBS_DoubleWishboneExtend>, dwDynDbl<tSuspMBS_DoubleWishboneExtend>,
                               dwInitDbl<tSuspMBS_DoubleWishboneExtend>}, nullptr,
                SuspKnC_DoubleWishboneExtend_New, SuspKnC_DoubleWishboneExtend_Calc,
                SuspKnC_DoubleWishboneExtend_Delete);
}
BENCHMARK(BM_DoubleWishboneExtendCalcMap);

} // namespace

/* The McPhersonExtend solution alone (the two-copy elimination of 41 coordinates; target 5 us,
 * median), its kind on the demo axle (vehicle/tests/data/demo_axles_2m/DemoMcPhersonExtF): New with
 * the sweeps (target 2 s) and Calc in "Dyn" (2 sub-steps, 16 bushings; target 40 us, median),
 * neither Calc nor the solution allocating. */
namespace {

void BM_McPhersonExtendSolve(benchmark::State& state)
{
    auto m = extAxle();
    const tMbsPlan* p = Susp_McPhersonExtend_Plan();
    if (!m || !p) {
        state.SkipWithError("McPhersonExtend description refused");
        return;
    }
    Susp_McPhersonExtend_MV_Kin_Calc(m.get());
    Susp_McPhersonExtend_MV_Dyn_Calc(m.get(), 0.5e-3, 1.0);
    double x[SUSP_MCPHEXT_NQ];
    Mbs_Solve(p, m->A, m->B, &m->Mbs, x);
    for (double v : x)
        if (!std::isfinite(v)) {
            state.SkipWithError("non-finite accelerations");
            return;
        }
    const long allocs0 = nAllocs.load();
    for (auto _ : state) {
        Mbs_Solve(p, m->A, m->B, &m->Mbs, x);
        benchmark::DoNotOptimize(x[0]);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
}
BENCHMARK(BM_McPhersonExtendSolve);

/* DemoAxle's wheels and tires with the extended axle's file. */
struct ExtDemoAxle : DemoAxle {
    ExtDemoAxle()
    {
        if (inf)
            InfoDestroy(inf);
        inf = InfoCreate();
        const tInfoMsgList* msgs = nullptr;
        if (InfoRead(&msgs, inf, KS_SOURCE_DIR "/vehicle/tests/data/demo_axles_2m/DemoMcPhersonExtF") != 0) {
            InfoDestroy(inf);
            inf = nullptr;
        }
    }
};

void BM_McPhersonExtendNew(benchmark::State& state)
{
    ExtDemoAxle d;
    if (d.inf == nullptr) {
        state.SkipWithError("demo axle file not read");
        return;
    }
    for (auto _ : state) {
        void* p = SuspKnC_McPhersonExtend_New(d.inf, &d.cfg, nullptr, nullptr);
        if (p == nullptr) {
            state.SkipWithError("New failed");
            return;
        }
        SuspKnC_McPhersonExtend_Delete(p);
    }
}
BENCHMARK(BM_McPhersonExtendNew)->Unit(benchmark::kMillisecond)->Iterations(3);

/* One Calc per iteration with braking loads, compression and steering. */
void BM_McPhersonExtendCalcDyn(benchmark::State& state)
{
    ExtDemoAxle d;
    void* p = d.inf ? SuspKnC_McPhersonExtend_New(d.inf, &d.cfg, nullptr, nullptr) : nullptr;
    if (p == nullptr) {
        state.SkipWithError("New failed");
        return;
    }
    tSuspKnCIF L {}, R {};
    const long allocs0 = nAllocs.load();
    int i = 0;
    for (auto _ : state) {
        const double t = 0.001 * (i++ % 1000);
        std::memset(&L, 0, sizeof L), std::memset(&R, 0, sizeof R);
        L.qComp = 0.01 * std::sin(6.0 * t), R.qComp = -L.qComp;
        L.qSteer = 0.005 * std::sin(2.0 * t);
        L.Frc2WC[0] = R.Frc2WC[0] = -2000.0;
        L.Frc2WC[1] = 500.0, R.Frc2WC[1] = 400.0;
        L.Trq2WC[1] = R.Trq2WC[1] = 300.0;
        if (SuspKnC_McPhersonExtend_Calc(p, &L, &R, 0.001) != 0) {
            state.SkipWithError("Calc failed");
            break;
        }
        benchmark::DoNotOptimize(L.Com[2]);
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
    if (!std::isfinite(L.Com[2]))
        state.SkipWithError("non-finite compliance");
    SuspKnC_McPhersonExtend_Delete(p);
}
BENCHMARK(BM_McPhersonExtendCalcDyn);

} // namespace

namespace {

using tKindNew = void* (*)(tInfo*, tSuspKnCCfg*, const char*, const char*);
using tKindCalc = int (*)(void*, tSuspKnCIF*, tSuspKnCIF*, double);

/* A kind on its demo axle, and what its Init_Calc and Calc benchmarks need: the record, its
 * Init_Calc with a value it forms and the check that it formed it, the kind's Calc (a front kind
 * steers a little; inDyn, when given, refuses an axle not in "Dyn"), the benchmarks' names. */
template <class M>
struct tKindDemo {
    const char* axle;
    bool        rear;
    tKindNew    newFn;
    void (*deleteFn)(void*);
    M* (*model)(void*);
    void (*initCalc)(M*);
    const double* (*initValue)(const M*);
    bool (*formed)(const M*);
    const char* notFormed;
    tKindCalc   calc;
    bool        front;
    bool (*inDyn)(const M*);
    const char* initName;
    const char* calcName;
    benchmark::TimeUnit initUnit;
};

/* A multibody kind New on one of the demo's axle files (vehicle/tests/data/demo_axles_2m) with its
 * real equations, a rear kind at DemoCar's rear wheel centres. Set-up failures fail. */
struct KindOnDemo {
    DemoAxle d;
    tInfo* inf = nullptr;
    void* p = nullptr;
    void (*del)(void*);
    KindOnDemo(benchmark::State& state, const char* axle, bool rear, tKindNew newFn, void (*delFn)(void*),
               void (*prepare)(tInfo*) = nullptr)
        : del(delFn)
    {
        if (rear)
            for (auto& w : d.wheel)
                w.pos[0] = 0.1;
        inf = InfoCreate();
        const tInfoMsgList* msgs = nullptr;
        const std::string path = std::string(KS_SOURCE_DIR "/vehicle/tests/data/demo_axles_2m/") + axle;
        if (InfoRead(&msgs, inf, path.c_str()) != 0) {
            state.SkipWithError("demo axle file not read");
            return;
        }
        if (prepare)
            prepare(inf);
        d.cfg.SuspNo = rear ? 2 : 0;
        const int nErr = Log_nError;
        p = newFn(inf, &d.cfg, nullptr, nullptr);
        if (p == nullptr || Log_nError != nErr) {
            state.SkipWithError("New failed");
            del(p);
            p = nullptr;
        }
    }
    template <class M>
    KindOnDemo(benchmark::State& state, const tKindDemo<M>& k) : KindOnDemo(state, k.axle, k.rear, k.newFn, k.deleteFn)
    {
    }
    ~KindOnDemo()
    {
        del(p);
        if (inf != nullptr)
            InfoDestroy(inf);
    }
};

/* The kind's Calc for 1 ms cycles: a travel that varies over the run (a front kind steers a
 * little too), longitudinal and lateral forces and a torque in the wheel centres; the loop
 * allocates nothing. */
void kindCalcCycles(benchmark::State& state, void* p, tKindCalc calc, bool front)
{
    tSuspKnCIF L {}, R {};
    const long allocs0 = nAllocs.load();
    int i = 0;
    for (auto _ : state) {
        const double tt = 0.001 * (i++ % 1000);
        std::memset(&L, 0, sizeof L), std::memset(&R, 0, sizeof R);
        L.qComp = 0.01 * std::sin(6.0 * tt), R.qComp = -0.5 * L.qComp;
        if (front)
            L.qSteer = 0.003 * std::sin(2.0 * tt);
        L.Frc2WC[0] = R.Frc2WC[0] = -2000.0;
        L.Frc2WC[1] = 500.0, R.Frc2WC[1] = 400.0;
        L.Trq2WC[1] = R.Trq2WC[1] = 300.0;
        if (calc(p, &L, &R, 0.001) != 0) {
            state.SkipWithError("Calc failed");
            break;
        }
        benchmark::DoNotOptimize(front ? L.Com[2] : L.Kin[2]);
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
    if (!std::isfinite(front ? L.Com[2] : L.Kin[2]))
        state.SkipWithError(front ? "non-finite compliance" : "non-finite kinematics");
}

/* The kind's Init_Calc on its demo axle, allocating nothing. */
template <class M, const tKindDemo<M>& K>
void kindInitCalc(benchmark::State& state)
{
    KindOnDemo t(state, K);
    if (t.p == nullptr)
        return;
    M* m = K.model(t.p);
    const long allocs0 = nAllocs.load();
    for (auto _ : state) {
        K.initCalc(m);
        benchmark::DoNotOptimize(*K.initValue(m));
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
    if (!K.formed(m))
        state.SkipWithError(K.notFormed);
}

/* The kind's Calc for 1 ms cycles on its demo axle. */
template <class M, const tKindDemo<M>& K>
void kindCalcDyn(benchmark::State& state)
{
    KindOnDemo t(state, K);
    if (t.p == nullptr)
        return;
    if (K.inDyn && !K.inDyn(K.model(t.p))) {
        state.SkipWithError("demo axle not in \"Dyn\"");
        return;
    }
    kindCalcCycles(state, t.p, K.calc, K.front);
}

template <class M, const tKindDemo<M>& K>
bool registerKindDemo()
{
    benchmark::RegisterBenchmark(K.initName, kindInitCalc<M, K>)->Unit(K.initUnit);
    benchmark::RegisterBenchmark(K.calcName, kindCalcDyn<M, K>);
    return true;
}

} // namespace

/* The DoubleWishbone equations on the demo axle (vehicle/tests/data/demo_axles_2m/DemoDoubleWishboneF):
 * the kind's New with its real equations, then kinematics plus dynamics of its record with
 * every coordinate moving, the rack travelling and every force input loaded (target 12 us,
 * median), none allocating. */
namespace {

void BM_DoubleWishboneKinDyn(benchmark::State& state)
{
    KindOnDemo t(state, "DemoDoubleWishboneF", false, SuspKnC_DoubleWishbone_New, SuspKnC_DoubleWishbone_Delete);
    if (t.p == nullptr)
        return;
    tSuspMBS_DoubleWishbone* m = SuspKnC_DoubleWishbone_Model(t.p);
    constexpr int NQ = SUSP_DOUBLEWISHBONE_NQ;
    for (int i = 0; i < NQ; i++) {
        *m->qRef[i] = 0.02 * std::sin(0.7 * i);
        *m->qpRef[i] = 0.5 * std::cos(1.3 * i);
    }
    m->Rack.t[1] = 0.005, m->Rack.v[1] = 0.05, m->Rack.a[1] = 0.3;
    for (tSuspDW_Side& S : m->S) {
        S.Whl.Frc2WC[0] = 300, S.Whl.Frc2WC[1] = -200, S.Whl.Trq2WC[1] = 40;
        S.Frc2Wheel = 3500, S.SpringFrcWL[2] = -4000, S.DamperFrcWL[2] = 150;
        S.StLinkFrcWC[0] = 80, S.StLinkTrqWC[2] = 2;
        for (tSuspMBS_Bush& b : S.Bush)
            b.Frc[0] = 100, b.Frc[2] = -50, b.Trq[1] = 5;
    }
    m->Trq_y = 20;
    kinDynCycles(state, m, m->qppRef, NQ, [](tSuspMBS_DoubleWishbone* r) {
        Susp_DoubleWishbone_MV_Kin_Calc(r);
        Susp_DoubleWishbone_MV_Dyn_Calc(r, 1e-3, r->dano);
    });
}
BENCHMARK(BM_DoubleWishboneKinDyn);

} // namespace

/* The FourLink equations on the demo rear axle (target 15 us, median, no allocation): one
 * kinematics and one dynamics call of the record the kind's New made, at a moved, moving state
 * with the loads the New left. */
void BM_FourLinkKinDyn(benchmark::State& state)
{
    KindOnDemo t(state, "DemoFourLinkR", true, SuspKnC_FourLink_New, SuspKnC_FourLink_Delete);
    if (t.p == nullptr)
        return;
    tSuspMBS_FourLink* m = SuspKnC_FourLink_Model(t.p);
    for (int i = 0; i < SUSP_FOURLINK_NQ; i++) {
        *m->qRef[i] = 0.002 * std::sin(1.0 + i);
        *m->qpRef[i] = 0.05 * std::cos(2.0 + i);
    }
    const double h = 1.0 / 3000.0;
    const long allocs0 = nAllocs.load();
    for (auto _ : state) {
        Susp_FourLink_MV_Kin_Calc(m);
        Susp_FourLink_MV_Dyn_Calc(m, h, m->C.dano);
        benchmark::DoNotOptimize(*m->qppRef[0]);
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
    bool finite = true;
    for (int i = 0; i < SUSP_FOURLINK_NQ; i++)
        finite = finite && std::isfinite(*m->qppRef[i]);
    if (!finite)
        state.SkipWithError("non-finite accelerations");
}
BENCHMARK(BM_FourLinkKinDyn);


namespace {

/* The TwistBeam equations on the demo axle (vehicle/tests/data/demo_axles_2m/DemoTwistBeamR), New
 * with the real equations: Kin + Dyn (target 4 us median), Init (50 us) and the kind's Calc
 * for one 1 ms cycle in "Dyn" (10 us). Set-up failures fail. */
constexpr tKindDemo<tSuspMBS_TwistBeam> TwistBeamDemo = {
    "DemoTwistBeamR", true, SuspKnC_TwistBeam_New, SuspKnC_TwistBeam_Delete, SuspKnC_TwistBeam_Model,
    Susp_TwistBeam_MV_Init_Calc, [](const tSuspMBS_TwistBeam* m) { return &m->Init.K[0]; },
    [](const tSuspMBS_TwistBeam* m) { return m->Init.K[0] < 0.0; }, "stiffness terms not formed",
    SuspKnC_TwistBeam_Calc, false, nullptr, "BM_TwistBeamInitCalc", "BM_TwistBeamCalcDyn", benchmark::kNanosecond};

/* The FourLink kind on the demo rear axle (vehicle/tests/data/demo_axles_2m/DemoFourLinkR) in "Dyn",
 * New with the real equations: Init (the frozen Jacobians, target 200 us) and the kind's Calc
 * for one 1 ms cycle (three substeps with the frame's force elements, target 60 us median).
 * Set-up failures fail. */
constexpr tKindDemo<tSuspMBS_FourLink> FourLinkDemo = {
    "DemoFourLinkR", true, SuspKnC_FourLink_New, SuspKnC_FourLink_Delete, SuspKnC_FourLink_Model,
    Susp_FourLink_MV_Init_Calc, [](const tSuspMBS_FourLink* m) { return &m->Jq[0]; },
    [](const tSuspMBS_FourLink* m) { return m->Jq[0] < 0.0 && m->Jqp[0] < 0.0; }, "Jacobians not formed",
    SuspKnC_FourLink_Calc, false, nullptr, "BM_FourLinkInitCalc", "BM_FourLinkCalcDyn", benchmark::kNanosecond};

/* The DoubleWishbone bushing derivatives and the kind's cycle on the demo axle
 * (DemoDoubleWishboneF, New with the real equations): Init_Calc (target 200 us) and one 1 ms
 * Calc in "Dyn" (20 us median), neither allocating. Set-up failures fail. */
constexpr tKindDemo<tSuspMBS_DoubleWishbone> DoubleWishboneDemo = {
    "DemoDoubleWishboneF", false, SuspKnC_DoubleWishbone_New, SuspKnC_DoubleWishbone_Delete,
    SuspKnC_DoubleWishbone_Model, Susp_DoubleWishbone_MV_Init_Calc,
    [](const tSuspMBS_DoubleWishbone* m) { return &m->dQdq[0]; },
    [](const tSuspMBS_DoubleWishbone* m) { return m->dQdq[0] < 0.0 && m->dQdqp[0] < 0.0; },
    "stiffness and damping terms not formed", SuspKnC_DoubleWishbone_Calc, true,
    [](const tSuspMBS_DoubleWishbone* m) { return m->CalcMode == 0; }, "BM_DoubleWishboneInitCalc",
    "BM_DoubleWishboneCalcDyn", benchmark::kMicrosecond};

/* The FourLinkExtend kind on the demo rear axle (vehicle/tests/data/demo_axles_2m/DemoFourLinkExtR) in
 * "Dyn", New with the real equations: Init (the frozen Jacobians, target 300 us) and the kind's
 * Calc for one 1 ms cycle (its "OSRate" substeps with the frame's force elements, target 80 us
 * median, no allocation). Set-up failures fail. */
constexpr tKindDemo<tSuspMBS_FourLinkExtend> FourLinkExtDemo = {
    "DemoFourLinkExtR", true, SuspKnC_FourLinkExtend_New, SuspKnC_FourLinkExtend_Delete,
    SuspKnC_FourLinkExtend_Model, Susp_FourLinkExtend_MV_Init_Calc,
    [](const tSuspMBS_FourLinkExtend* m) { return &m->Jq[0]; },
    [](const tSuspMBS_FourLinkExtend* m) { return m->Jq[0] < 0.0 && m->Jqp[0] < 0.0; }, "Jacobians not formed",
    SuspKnC_FourLinkExtend_Calc, false, nullptr, "BM_FourLinkExtendInitCalc", "BM_FourLinkExtendCalcDyn",
    benchmark::kNanosecond};

/* The DoubleWishboneExtend bushing derivatives and the kind's cycle on the demo axle
 * (DemoDoubleWishboneExtF, New with the real equations): Init_Calc (target 400 us) and one
 * 1 ms Calc in "Dyn" (its "OSRate" substeps with the frame's force elements; 40 us median),
 * neither allocating. Set-up failures fail. */
constexpr tKindDemo<tSuspMBS_DoubleWishboneExtend> DoubleWishboneExtDemo = {
    "DemoDoubleWishboneExtF", false, SuspKnC_DoubleWishboneExtend_New, SuspKnC_DoubleWishboneExtend_Delete,
    SuspKnC_DoubleWishboneExtend_Model, Susp_DoubleWishboneExtend_MV_Init_Calc,
    [](const tSuspMBS_DoubleWishboneExtend* m) { return &m->dQdq[0]; },
    [](const tSuspMBS_DoubleWishboneExtend* m) { return m->dQdq[0] < 0.0 && m->dQdqp[0] < 0.0; },
    "stiffness and damping terms not formed", SuspKnC_DoubleWishboneExtend_Calc, true,
    [](const tSuspMBS_DoubleWishboneExtend* m) { return m->CalcMode == 0; }, "BM_DoubleWishboneExtendInitCalc",
    "BM_DoubleWishboneExtendCalcDyn", benchmark::kMicrosecond};

/* The TwistBeamExtend equations on the demo axle (vehicle/tests/data/demo_axles_2m/DemoTwistBeamExtR),
 * New with the real equations: Kin + Dyn with the beam's shortened lever and an arm translated
 * (target 6 us median, no allocation), Init (the full law with the small-displacement rule,
 * target 100 us) and the kind's Calc for one 1 ms cycle in "Dyn" (15 us median). Set-up
 * failures fail. */
constexpr tKindDemo<tSuspMBS_TwistBeamExtend> TwistBeamExtDemo = {
    "DemoTwistBeamExtR", true, SuspKnC_TwistBeamExtend_New, SuspKnC_TwistBeamExtend_Delete,
    SuspKnC_TwistBeamExtend_Model, Susp_TwistBeamExtend_MV_Init_Calc,
    [](const tSuspMBS_TwistBeamExtend* m) { return &m->Init.K[0]; },
    [](const tSuspMBS_TwistBeamExtend* m) { return m->Init.K[0] < 0.0; }, "stiffness terms not formed",
    SuspKnC_TwistBeamExtend_Calc, false, nullptr, "BM_TwistBeamExtInitCalc", "BM_TwistBeamExtCalcDyn",
    benchmark::kNanosecond};

[[maybe_unused]] const bool registered[] = {
    registerKindDemo<tSuspMBS_TwistBeam, TwistBeamDemo>(),
    registerKindDemo<tSuspMBS_FourLink, FourLinkDemo>(),
    registerKindDemo<tSuspMBS_DoubleWishbone, DoubleWishboneDemo>(),
    registerKindDemo<tSuspMBS_FourLinkExtend, FourLinkExtDemo>(),
    registerKindDemo<tSuspMBS_DoubleWishboneExtend, DoubleWishboneExtDemo>(),
    registerKindDemo<tSuspMBS_TwistBeamExtend, TwistBeamExtDemo>(),
};

} // namespace

namespace {

/* Kin + Dyn of a twist-beam kind's record on its demo axle, moved and moving as set leaves it:
 * the loop allocates nothing and coordinate probe's acceleration stays finite. */
template <class M, class Set>
void twistBeamKinDyn(benchmark::State& state, const tKindDemo<M>& k, void (*kin)(M*), void (*dyn)(M*, double, double),
                     int probe, Set set)
{
    KindOnDemo t(state, k);
    if (t.p == nullptr)
        return;
    M* m = k.model(t.p);
    set(m);
    const long allocs0 = nAllocs.load();
    for (auto _ : state) {
        kin(m);
        dyn(m, 1e-3, 0.6);
        benchmark::DoNotOptimize(*m->qppRef[probe]);
    }
    state.counters["allocs"] = static_cast<double>(nAllocs.load() - allocs0);
    if (!std::isfinite(*m->qppRef[probe]))
        state.SkipWithError("non-finite accelerations");
}

} // namespace

void BM_TwistBeamKinDyn(benchmark::State& state)
{
    twistBeamKinDyn(state, TwistBeamDemo, Susp_TwistBeam_MV_Kin_Calc, Susp_TwistBeam_MV_Dyn_Calc, 5,
                    [](tSuspMBS_TwistBeam* m) { *m->qRef[8] = 0.02, *m->qpRef[6] = 0.3, *m->qpRef[2] = -0.1; });
}
BENCHMARK(BM_TwistBeamKinDyn);

void BM_TwistBeamExtendKinDyn(benchmark::State& state)
{
    twistBeamKinDyn(state, TwistBeamExtDemo, Susp_TwistBeamExtend_MV_Kin_Calc, Susp_TwistBeamExtend_MV_Dyn_Calc, 11,
                    [](tSuspMBS_TwistBeamExtend* m) {
                        *m->qRef[4] = 1e-4, *m->qRef[14] = 0.02, *m->qpRef[9] = 0.3, *m->qpRef[2] = -0.1;
                    });
}
BENCHMARK(BM_TwistBeamExtendKinDyn);

namespace {

/* The FourLinkExtend equations, Kin then Dyn, on the demo rear axle as its New leaves it
 * (vehicle/tests/data/demo_axles_2m/DemoFourLinkExtR), turned, moving and loaded in every bushing
 * (target 20 us, median, no allocation). */
void BM_FourLinkExtendKinDyn(benchmark::State& state)
{
    KindOnDemo t(state, "DemoFourLinkExtR", true, SuspKnC_FourLinkExtend_New, SuspKnC_FourLinkExtend_Delete);
    if (t.p == nullptr)
        return;
    tSuspMBS_FourLinkExtend* m = SuspKnC_FourLinkExtend_Model(t.p);
    constexpr int NQ = SUSP_FOURLINKEXT_NQ;
    for (int i = 0; i < NQ; i++) {
        *m->qRef[i] = 0.02 * std::sin(0.7 * i);
        *m->qpRef[i] = 0.5 * std::cos(1.3 * i);
    }
    int k = 0;
    auto load = [&k](tSuspMBS_Bush& b) {
        for (int c = 0; c < 3; c++)
            b.Frc[c] = 100.0 * std::sin(++k), b.Trq[c] = 5.0 * std::cos(++k);
    };
    for (tSuspFL_Side& S : m->C.S) {
        for (tSuspMBS_Bush* b : {&S.BushWishLow, &S.BushWishUpp, &S.BushSteerRod,
                                 &S.BushTrailArm})
            load(*b);
        S.StLinkFrcWC[0] = 50.0, S.StLinkFrcWC[2] = -80.0;
        S.Whl.Frc2WC[0] = -2000.0, S.Whl.Frc2WC[1] = 500.0, S.Whl.Trq2WC[1] = 300.0;
        S.Frc2Wheel = 3000.0, S.SpringFrcWL[2] = -2500.0, S.DamperFrcWL[2] = 100.0;
        S.Trq2WC_z = 2.0;
    }
    for (tSuspMBS_Bush& b : m->BushSub)
        load(b);
    m->C.Trq_y = 20.0;
    kinDynCycles(state, m, m->qppRef, NQ, [](tSuspMBS_FourLinkExtend* r) {
        Susp_FourLinkExtend_MV_Kin_Calc(r);
        Susp_FourLinkExtend_MV_Dyn_Calc(r, 1.0 / 3000.0, r->C.dano);
    });
}
BENCHMARK(BM_FourLinkExtendKinDyn);

} // namespace

/* The DoubleWishboneExtend equations on the demo axle (vehicle/tests/data/demo_axles_2m/
 * DemoDoubleWishboneExtF, its maps on the coarsest grids to keep the set-up short): the kind's
 * New with its real equations, then kinematics plus dynamics of its record with every
 * coordinate moving, the rack travelling and every force input loaded (target 20 us, median),
 * none allocating. */
namespace {

void BM_DoubleWishboneExtendKinDyn(benchmark::State& state)
{
    /* the maps on the coarsest grids, to keep the set-up short */
    KindOnDemo t(state, "DemoDoubleWishboneExtF", false, SuspKnC_DoubleWishboneExtend_New,
                 SuspKnC_DoubleWishboneExtend_Delete, [](tInfo* inf) {
                     for (const char* k : {"Cfg.nSteps_qComp", "Cfg.nSteps_qSteer", "Cfg.nSteps_Frc"})
                         InfoSetString(inf, k, "3");
                 });
    if (t.p == nullptr)
        return;
    tSuspMBS_DoubleWishboneExtend* m = SuspKnC_DoubleWishboneExtend_Model(t.p);
    constexpr int NQ = SUSP_DWX_NQ;
    for (int i = 0; i < NQ; i++) {
        *m->qRef[i] = 0.02 * std::sin(0.7 * i);
        *m->qpRef[i] = 0.5 * std::cos(1.3 * i);
    }
    m->Rack.t[1] = 0.005, m->Rack.v[1] = 0.05, m->Rack.a[1] = 0.3;
    for (tSuspDWX_Side& S : m->S) {
        S.Whl.Frc2WC[0] = 300, S.Whl.Frc2WC[1] = -200, S.Whl.Trq2WC[1] = 40;
        S.Frc2Wheel = 3500, S.SpringFrcWL[2] = -4000, S.DamperFrcWL[2] = 150;
        S.StLinkFrcWC[0] = 80, S.StLinkTrqWC[2] = 2;
        for (tSuspMBS_Bush& b : S.Bush)
            b.Frc[0] = 100, b.Frc[2] = -50, b.Trq[1] = 5;
    }
    for (tSuspMBS_Bush& b : m->SubBush)
        b.Frc[1] = 60, b.Frc[2] = -90, b.Trq[0] = 3;
    m->Trq_y = 20;
    kinDynCycles(state, m, m->qppRef, NQ, [](tSuspMBS_DoubleWishboneExtend* r) {
        Susp_DoubleWishboneExtend_MV_Kin_Calc(r);
        Susp_DoubleWishboneExtend_MV_Dyn_Calc(r, 1e-3, r->dano);
    });
}
BENCHMARK(BM_DoubleWishboneExtendKinDyn);

} // namespace
