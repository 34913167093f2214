/*
 * Benchmarks of the car's per-cycle paths: kinematics plus dynamics of variant Car, and the
 * power balance of a four-wheel vehicle.
 * Run: build/release/bench/bench_vehicle_car --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "vehicle/Car.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/Vehicle.h"
#include "vehicle/generated/VhclEquations.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

// Fills only the mass, the weight and the diagonal of the inertia matrix, so the products of
// inertia keep what the record held before; carInMotion clears the whole car first. The weight is
// signed for a z axis pointing up: 1200 kg gives -11767.2 N.
void setBody(tMassBody* b, double m, double ixx, double iyy, double izz)
{
    b->mass = m;
    b->weight = -9.806 * m;
    b->I[0][0] = ixx;
    b->I[1][1] = iyy;
    b->I[2][2] = izz;
}

/* A moving, rolling car with all corners deflected and all loads acting. */
void carInMotion()
{
    // Must come before the corner pointers are set, since it wipes them too. Every input not
    // assigned below is therefore zero, whatever ran earlier.
    std::memset(&car, 0, sizeof car);
    car.Corner[0] = &car.AxleF.Main;
    car.Corner[1] = &car.AxleF.Opp;
    car.Corner[2] = &car.AxleR.Main;
    car.Corner[3] = &car.AxleR.Opp;
    setBody(&car.PartA.Body, 1200.0, 400.0, 1600.0, 1800.0);
    setBody(&car.PartA.TrimLoads, 40.0, 2.0, 3.0, 4.0);
    setBody(&car.PartB.VhclLoads, 90.0, 5.0, 6.0, 7.0);
    car.PartA.BodyPos0[0] = 1.2;
    car.PartA.BodyPos0[2] = 0.5;
    for (int k = 0; k < 4; k++) {
        tSuspCorner* c = car.Corner[k];
        setBody(&c->carrier, 45.0, 0.8, 1.2, 0.8);
        // Corners 0 and 1 sit at the front, 2 and 3 at the rear, with even indices on the positive
        // y side: k = 3 lands at (0, -0.8, 0.3).
        c->carrierPos[0] = k < 2 ? 2.6 : 0.0;
        c->carrierPos[1] = k % 2 ? -0.8 : 0.8;
        c->carrierPos[2] = 0.3;
        c->eqIn.trans[2] = 0.01 * k;
        c->eqIn.transDq0[2] = 1.0;
        c->eqIn.omegaDq0[0] = 0.1;
        c->eqIn.bias[2] = 0.2;
        c->eqIn.bias[3] = 0.05;
        const double a = 0.02 * k;
        // Row-major rotation about z; corner 0 gets the identity, corner 3 turns by 0.06 rad.
        const double R[9] = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
        std::memcpy(c->eqIn.rot, R, sizeof R);
        c->q[0] = 0.01 * k;
        c->q[1] = 0.1;
        c->Frc2C_2[0] = 300.0;
        c->Frc2C_2[2] = 4000.0;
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
    car.Aero.IF.PoA_1[2] = 0.8;
    car.Hitch.Frc2Car[0] = -100.0;
    car.HitchMount.pos[0] = -1.0;
}

void BM_VhclCar_KinDyn(benchmark::State& state)
{
    carInMotion();
    for (auto _ : state) {
        Vhcl_Car_MV_Kin_Calc();
        Vhcl_Car_MV_Dyn_Calc();
        benchmark::DoNotOptimize(car.Fr1.a_0[2]);
        // Makes the compiler treat the results in the global car as observed, so their stores stay
        // in the loop.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VhclCar_KinDyn);

void BM_PowerBalance_Calc4(benchmark::State& state)
{
    Vehicle_Init();
    Vehicle.nWheels = 4;
    for (int w = 0; w < 4; w++) {
        Vehicle.Wheel[w]->rotv = 50.0 + w;
        Vehicle.Wheel[w]->Trq_WhlBearing = -1.5;
        Vehicle.Wheel[w]->Trq_B2WC = -20.0;
        // Filled by position, so it depends on the member order; the last value equals the sum of
        // the first four.
        PowerDelta.Susp.Whl[w] = {1.0, 2.0, 3.0, 4.0, 10.0};
        PowerDelta.Tire.Whl[w].Total = 5.0;
    }
    PowerCalcOn = 1;
    for (auto _ : state) {
        PowerDelta.PT.DriveLine = 100.0;   /* the powertrain's own value of the cycle */
        PowerBalance_Calc();
        benchmark::DoNotOptimize(PowerLoss.Total);
        benchmark::ClobberMemory();
    }
    // The flag is global and would otherwise stay set for benchmarks run later in the process.
    PowerCalcOn = 0;
}
BENCHMARK(BM_PowerBalance_Calc4);

} // namespace
