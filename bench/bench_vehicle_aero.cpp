/*
 * Benchmarks of the aerodynamics step with the coefficient model (target: at most 200 ns) and of
 * the car's quantity declaration for a four-wheel car (target: at most 2 ms).
 * Run: build/release/bench/bench_vehicle_aero --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "base/Model.h"
#include "records/EnvRecord.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "vehicle/Aero.h"
#include "vehicle/Car.h"
#include "vehicle/CarQuants.h"
#include "records/PowerBalanceRecord.h"
#include "vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

/* A Coeff6x1 record of 37 rows (every 10 degrees), linear crosswind. */
tInfo* aeroParams()
{
    static std::string rows[37];
    static const char* lines[38];
    for (int i = 0; i < 37; i++) {
        const double a = -180 + 10 * i;
        rows[i] = std::to_string(a) + " " + std::to_string(0.3 + 0.001 * a) + " " +
                  std::to_string(0.01 * a) + " 0.1 0.01 -0.02 " + std::to_string(0.001 * a);
        lines[i] = rows[i].c_str();
    }
    lines[37] = nullptr;
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "FileIdent", "Kestrion-Car 9");
    InfoSetString(inf, "Aero.Kind", "Coeff6x1");
    InfoSetString(inf, "Aero.Ax", "2.2");
    InfoSetString(inf, "Aero.pos", "1.4 0 0.5");
    InfoSetString(inf, "Aero.lReference", "2.7");
    InfoSetString(inf, "Aero.Crosswind.Kind", "Linear");
    InfoSetText(inf, "Aero.Coeff", lines);
    return inf;
}

void BM_AeroCalcCoeff6x1(benchmark::State& state)
{
    Model_Init();
    Aero_Coeff6x1_Register();
    Env.AirDensity = 1.205;
    tInfo* inf = aeroParams();
    tAero aero{};
    aero.lReference = 4.5;
    if (Aero_New(inf, &aero, 1) != 0) {
        state.SkipWithError("Aero_New failed");
        return;
    }
    const double yaw = 0.3;
    const double R[9] = {std::cos(yaw), -std::sin(yaw), 0, std::sin(yaw), std::cos(yaw), 0, 0, 0, 1};
    std::memcpy(aero.BodyTr2Fr0, R, sizeof R);
    aero.BodyVel_0[0] = 25 * R[0];
    aero.BodyVel_0[1] = 25 * R[3];
    long k = 0;
    for (auto _ : state) {
        /* a gusty side wind: a change every 64 steps, a build-up in between */
        aero.WindIn_0[1] = (k >> 6 & 1) ? 6.0 : -3.0;
        aero.RefPos_0[0] = 0.025 * (double)k;
        benchmark::DoNotOptimize(Aero_Calc(&aero, 0.001));
        benchmark::DoNotOptimize(aero.IF.Frc_1[1]);
        k++;
    }
    Aero_Delete(&aero);
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_AeroCalcCoeff6x1);

/* The car's records wired as after its reset, four wheels, all groups and the power balance. */
void fourWheelCar(tInfo* simParam)
{
    std::memset(&car, 0, sizeof car);
    tSuspAxle* axles[4] = {&car.AxleF, &car.AxleR, &car.AxleR2, &car.AxleF2};
    for (int a = 0; a < 4; a++) {
        car.Axle[a] = axles[a];
        car.Corner[2 * a] = &axles[a]->Main;
        car.Corner[2 * a + 1] = &axles[a]->Opp;
    }
    for (int i = 0; i < CAR_NWHEELS; i++) {
        car.Contact[i] = &car.Corner[i]->tire;
        car.Tire[i] = &car.TireObj[i].IF;
    }
    Vehicle_Init();
    Vehicle.nWheels = 4;
    VehicleModelId = 0;
    PowerCalcOn = 1;
    InfoSetString(simParam, "DataDict.AddQuants", "*");
    SimParameters = simParam;
}

/* The redeclaration at every New of the car: the names exist already. */
void BM_CarDeclQuantsAgain(benchmark::State& state)
{
    tInfo* sp = InfoCreate();
    fourWheelCar(sp);
    DDict_Init();
    Car_DeclQuants();
    for (auto _ : state)
        benchmark::DoNotOptimize(Car_DeclQuants());
    state.counters["quantities"] = DDict_Count();
    DDict_Cleanup();
    SimParameters = nullptr;
    InfoDestroy(sp);
}
BENCHMARK(BM_CarDeclQuantsAgain)->Unit(benchmark::kMicrosecond);

/* The first declaration into an empty dictionary, as at program start. */
void BM_CarDeclQuantsFresh(benchmark::State& state)
{
    tInfo* sp = InfoCreate();
    fourWheelCar(sp);
    for (auto _ : state) {
        state.PauseTiming();
        DDict_Cleanup();
        DDict_Init();
        state.ResumeTiming();
        benchmark::DoNotOptimize(Car_DeclQuants());
    }
    DDict_Cleanup();
    SimParameters = nullptr;
    InfoDestroy(sp);
}
BENCHMARK(BM_CarDeclQuantsFresh)->Unit(benchmark::kMicrosecond);

} // namespace
