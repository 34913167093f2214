/*
 * Benchmarks of the generated equations with elastically mounted bodies and of the flexible
 * frame: kinematics plus dynamics of variant CarEng (target 5 us), of variant CarCab (target
 * 8 us), of the rigid three-axle vehicle Car3Axle with cab and platform (target 7 us), of the
 * rigid four-axle vehicle Car4Axle with cab and platform (target 8 us), of
 * variant CarFlex (target 5 us) and of the flexible frame with the engine, CarFlexEng (target
 * 6 us), and with cab and platform, CarFlexCab (target 9 us), and of the three-axle vehicle
 * on the flexible frame with cab and platform, Car3AxleFlex (target 9 us), and of the four-axle
 * one, Car4AxleFlex (target 10 us), median; the counter "allocs" counts the allocations of the
 * measured loop (none allowed). The solver alone on the 24 rows of Car4Axle shows its share.
 * Run: build/release/bench/bench_vehicle_equations --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "allocCounter.h"

#include "vehicle/Car.h"
#include "vehicle/generated/KaneAsm.h"
#include "vehicle/generated/VhclEquations.h"
#include "vehicle/generated/tests/MountTestUtil.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

void setInertia(tMassBody* b, double m, double ixx, double iyy, double izz)
{
    const double I[3] = {ixx, iyy, izz}, com[3] = {0.1, 0.0, 0.2};
    MountTest_SetBody(b, m, I, com);
}

/* A moving, rolling car of nCorner corners, every corner deflected and loaded, with the mounted
 * bodies of the records given displaced, turning and held by generalized and point forces. */
void carWithMounts(std::initializer_list<int> records, int nCorner = 4)
{
    std::memset(&car, 0, sizeof car);
    tSuspAxle* bySlot[CAR_NAXLES] = {&car.AxleF, &car.AxleR, &car.AxleR2, &car.AxleF2};
    for (int a = 0; a < CAR_NAXLES; a++) {
        car.Corner[2 * a] = &bySlot[a]->Main;
        car.Corner[2 * a + 1] = &bySlot[a]->Opp;
    }
    setInertia(&car.PartA.Body, 1400.0, 450.0, 1700.0, 1900.0);
    setInertia(&car.PartA.TrimLoads, 60.0, 2.0, 3.0, 4.0);
    setInertia(&car.PartB.VhclLoads, 120.0, 5.0, 6.0, 7.0);
    for (int k = 0; k < nCorner; k++) {
        tSuspCorner* c = car.Corner[k];
        setInertia(&c->carrier, 50.0, 0.8, 1.2, 0.8);
        /* axles F, R, R2, F2 */
        const double axleX[CAR_NAXLES] = {2.7, 0.0, -1.4, 1.3};
        c->carrierPos[0] = axleX[k / 2];
        c->carrierPos[1] = k % 2 ? -0.8 : 0.8;
        c->carrierPos[2] = 0.3;
        c->eqIn.transDq0[2] = 1.0;
        c->eqIn.omegaDq0[0] = 0.1;
        c->eqIn.bias[2] = 0.2;
        const double a = 0.02 * k;
        const double R[9] = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
        std::memcpy(c->eqIn.rot, R, sizeof R);
        c->q[0] = 0.01 * k;
        c->q[1] = 0.1;
        c->Frc2C_2[2] = 4500.0;
        c->Trq2C_2[1] = 50.0;
        c->GenFrc[0] = -500.0;
    }
    car.Fr1.v_0[0] = 30.0;
    car.Fr1.r_zyx[0] = 0.02;
    car.Fr1.r_zyx[1] = -0.01;
    car.Fr1.r_zyx[2] = 0.7;
    car.Fr1.rv_zyx[0] = 0.1;
    car.Fr1.rv_zyx[2] = 0.3;
    car.Aero.IF.Frc_1[0] = -400.0;
    car.Trq_Supp2BdyEng[0] = 120.0;
    for (int b : records) {
        tMount* mt = &car.Mount[b];
        const double J[3] = {1.5 - b, 0.0, 1.0};
        MountTest_Activate(mt, J);
        setInertia(&mt->RelBody, 300.0, 40.0, 50.0, 45.0);
        setInertia(&mt->TrimLoad, 20.0, 1.0, 1.0, 1.0);
        mt->t[2] = 0.01;
        mt->v[2] = 0.05;
        mt->rx = 0.02;
        mt->ry = -0.03;
        mt->rvx = 0.2;
        mt->rvy = -0.1;
        for (int i = 0; i < MOUNT_NGENFRC; i++)
            MountTest_SetGenFrc(mt, i, 100.0 * (i + 1));
        for (int j = 0; j < MOUNT_NPOINTS; j++) {
            const double F[3] = {10.0 * j, -20.0, 700.0}, P[3] = {0.4, 0.3 - 0.1 * j, -0.2};
            MountTest_SetPointFrc(mt, j, F, P, J);
        }
    }
}

void BM_VhclCarEng_KinDyn(benchmark::State& state)
{
    carWithMounts({MOUNT_ENG});
    for (auto _ : state) {
        Vhcl_CarEng_MV_Kin_Calc();
        Vhcl_CarEng_MV_Dyn_Calc();
        benchmark::DoNotOptimize(car.Fr1.a_0[2]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VhclCarEng_KinDyn);

void BM_VhclCarCab_KinDyn(benchmark::State& state)
{
    carWithMounts({MOUNT_CAB, MOUNT_PLF});
    for (auto _ : state) {
        Vhcl_CarCab_MV_Kin_Calc();
        Vhcl_CarCab_MV_Dyn_Calc();
        benchmark::DoNotOptimize(car.Fr1.a_0[2]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VhclCarCab_KinDyn);

/* The car of carWithMounts on nWheels wheels, its equations kin and dyn in the loop, after a
 * first pair that must give finite accelerations; what the loop allocates is counted. */
void multiAxleKinDyn(benchmark::State& state, int nWheels, void (*kin)(), void (*dyn)(), const char* notFinite)
{
    carWithMounts({MOUNT_CAB, MOUNT_PLF}, nWheels);
    kin();
    dyn();
    if (!std::isfinite(car.Fr1.a_0[2]) || !std::isfinite(car.Mount[MOUNT_PLF].ray)) {
        state.SkipWithError(notFinite);
        return;
    }
    long allocs = 0;
    for (auto _ : state) {
        const long before = nAllocs.load();
        kin();
        dyn();
        allocs += nAllocs.load() - before;
        benchmark::DoNotOptimize(car.Fr1.a_0[2]);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(allocs);
}

void BM_VhclCar3Axle_KinDyn(benchmark::State& state)
{
    multiAxleKinDyn(state, 6, Vhcl_Car3Axle_MV_Kin_Calc, Vhcl_Car3Axle_MV_Dyn_Calc,
                    "the three-axle set-up gives no finite accelerations");
}
BENCHMARK(BM_VhclCar3Axle_KinDyn);

void BM_VhclCar4Axle_KinDyn(benchmark::State& state)
{
    multiAxleKinDyn(state, 8, Vhcl_Car4Axle_MV_Kin_Calc, Vhcl_Car4Axle_MV_Dyn_Calc,
                    "the four-axle set-up gives no finite accelerations");
}
BENCHMARK(BM_VhclCar4Axle_KinDyn);

/* The car of carWithMounts on a flexible frame: the rear half bent and twisting at the joint,
 * the joint torque acting. */
void flexFrame(std::initializer_list<int> records, int nCorner = 4)
{
    carWithMounts(records, nCorner);
    setInertia(&car.PartB.Body, 700.0, 250.0, 900.0, 1000.0);
    tFlexJoint& J = car.FlexJoint;
    J.pos[0] = 1.3;
    J.pos[2] = 0.5;
    J.q[0] = 0.004;
    J.q[1] = -0.006;
    J.qp[0] = 0.05;
    J.qp[1] = -0.02;
    J.Trq_B2A[0] = -1500.0;
    J.Trq_B2A[1] = 2500.0;
    /* the point elements' reactions on the rear half as well */
    for (int b : records)
        for (int j = 0; j < MOUNT_NPOINTS; j++) {
            tMountFrcAppl& r = car.Mount[b].FrcOnFr1B[j];
            r.Frc[2] = -100.0 * j;
            r.Pos[0] = -1.0;
        }
}

/* Kinematics plus dynamics of a flexible-frame variant; fails unless the set-up gives finite
 * accelerations of the car, the joint and the last row. */
void runFlex(benchmark::State& state, void (*kin)(), void (*dyn)(), const double* last)
{
    kin();
    dyn();
    if (!std::isfinite(car.Fr1.a_0[2]) || !std::isfinite(car.FlexJoint.qpp[1])
        || !std::isfinite(car.Fr1B.alpha_0[1]) || !std::isfinite(*last)) {
        state.SkipWithError("the flexible-frame set-up gives no finite accelerations");
        return;
    }
    long allocs = 0;
    for (auto _ : state) {
        const long before = nAllocs.load();
        kin();
        dyn();
        allocs += nAllocs.load() - before;
        benchmark::DoNotOptimize(*last);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(allocs);
}

void BM_VhclCarFlex_KinDyn(benchmark::State& state)
{
    flexFrame({});
    runFlex(state, Vhcl_CarFlex_MV_Kin_Calc, Vhcl_CarFlex_MV_Dyn_Calc, &car.FlexJoint.qpp[1]);
}
BENCHMARK(BM_VhclCarFlex_KinDyn);

void BM_VhclCarFlexEng_KinDyn(benchmark::State& state)
{
    flexFrame({MOUNT_ENG});
    runFlex(state, Vhcl_CarFlexEng_MV_Kin_Calc, Vhcl_CarFlexEng_MV_Dyn_Calc,
            &car.Mount[MOUNT_ENG].ray);
}
BENCHMARK(BM_VhclCarFlexEng_KinDyn);

/* The platform on the rear half, the cab on the front half. */
void BM_VhclCarFlexCab_KinDyn(benchmark::State& state)
{
    flexFrame({MOUNT_CAB, MOUNT_PLF});
    runFlex(state, Vhcl_CarFlexCab_MV_Kin_Calc, Vhcl_CarFlexCab_MV_Dyn_Calc,
            &car.Mount[MOUNT_PLF].ray);
}
BENCHMARK(BM_VhclCarFlexCab_KinDyn);

/* The three-axle vehicle on the flexible frame: four rear carriers and the platform on the rear
 * half, the cab on the front half. */
void BM_VhclCar3AxleFlex_KinDyn(benchmark::State& state)
{
    flexFrame({MOUNT_CAB, MOUNT_PLF}, 6);
    runFlex(state, Vhcl_Car3AxleFlex_MV_Kin_Calc, Vhcl_Car3AxleFlex_MV_Dyn_Calc,
            &car.Mount[MOUNT_PLF].ray);
}
BENCHMARK(BM_VhclCar3AxleFlex_KinDyn);

/* The four-axle vehicle on the flexible frame: FL2 and FR2 on the front half with FL, FR and
 * the cab. */
void BM_VhclCar4AxleFlex_KinDyn(benchmark::State& state)
{
    flexFrame({MOUNT_CAB, MOUNT_PLF}, 8);
    runFlex(state, Vhcl_Car4AxleFlex_MV_Kin_Calc, Vhcl_Car4AxleFlex_MV_Dyn_Calc,
            &car.Mount[MOUNT_PLF].ray);
}
BENCHMARK(BM_VhclCar4AxleFlex_KinDyn);

/* The four-axle system as the dynamics leaves it, solved again and again. */
void BM_KaneSolve24(benchmark::State& state)
{
    carWithMounts({MOUNT_CAB, MOUNT_PLF}, 8);
    Vhcl_Car4Axle_MV_Kin_Calc();
    Vhcl_Car4Axle_MV_Dyn_Calc();
    tKaneSys sys;
    Kane_Begin(&sys, 24);
    for (int i = 0; i < 24; i++) {
        for (int j = 0; j <= i; j++)
            sys.A[i][j] = car.A[i][j];
        sys.B[i] = car.B[i];
    }
    double qpp[24];
    for (auto _ : state) {
        Kane_Solve(&sys, qpp);
        benchmark::DoNotOptimize(qpp[23]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KaneSolve24);

} // namespace
