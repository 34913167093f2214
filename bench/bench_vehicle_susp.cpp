/*
 * Benchmark of one cycle's suspension work of a four-wheel car: corner kinematics (with the
 * axles' Linear2D and Linear kinematics and the characteristic values), force elements and
 * generalized forces, every characteristic a table. Counts heap allocations inside the loop
 * ("allocs" must stay 0). Also the tire coupling of one wheel (TireIn and TireCalc with the
 * power terms on; the kind's Calc does nothing, the road is flat) and the external suspension
 * forces of a four-wheel car with the kind "Dummy" (SuspExtFrcs_In and SuspExtFrcs_CalcCar).
 * Run: build/release/bench/bench_vehicle_susp --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "bench/allocCounter.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "tire/Tire.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Car.h"
#include "records/PowerBalanceRecord.h"
#include "vehicle/SuspExtFrcs.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

void table(tInfo* inf, const std::string& key, const char* l0, const char* l1, const char* l2)
{
    const char* lines[] = {l0, l1, l2, nullptr};
    InfoSetText(inf, key.c_str(), lines);
}

bool setUpCar(tInfo* inf)
{
    std::memset(&car, 0, sizeof car);
    std::memset(&Car, 0, sizeof Car);
    tSuspAxle* axles[4] = {&car.AxleF, &car.AxleR, &car.AxleR2, &car.AxleF2};
    for (int a = 0; a < 4; a++) {
        car.Axle[a] = axles[a];
        car.Corner[2 * a] = &axles[a]->Main;
        car.Corner[2 * a + 1] = &axles[a]->Opp;
    }
    Vehicle_Init();
    Vehicle.nWheels = 4;
    SimCore.VhclReloaded = 1;
    BodyFrame_Init();
    static const char* const sn[4] = {"fl", "fr", "rl", "rr"};
    static const char* const pos[4] = {"2.7 0.8 0.3", "2.7 -0.8 0.3", "0 0.8 0.3", "0 -0.8 0.3"};
    for (int i = 0; i < 4; i++)
        for (const char* b : {"WheelCarrier.", "Wheel."}) {
            const std::string p = std::string(b) + sn[i];
            InfoSetString(inf, (p + ".mass").c_str(), "20");
            InfoSetString(inf, (p + ".pos").c_str(), pos[i]);
            InfoSetString(inf, (p + ".I").c_str(), "0.4 1 0.4");
        }
    InfoSetString(inf, "SuspF.Kin.Kind", "Linear2D");
    InfoSetString(inf, "SuspF.Kin.L.rz", "0 0 8");
    InfoSetString(inf, "SuspF.Kin.L.rx", "0 0.3 0");
    InfoSetString(inf, "SuspR.Kin.Kind", "Linear");
    InfoSetString(inf, "SuspR.Kin.L.ty", "0 -0.1");
    for (const std::string S : {"SuspF", "SuspR"}) {
        InfoSetString(inf, (S + ".Kin.L.lSpring").c_str(), "0.35 -1");
        InfoSetString(inf, (S + ".Kin.L.lDamp").c_str(), "0.35 -1");
        InfoSetString(inf, (S + ".Kin.L.lBuf").c_str(), "0.35 -1");
        InfoSetString(inf, (S + ".Com.Kind").c_str(), "Dummy");
        table(inf, S + ".Spring", "-0.2 -8000", "0 0", "0.2 8000");
        InfoSetString(inf, (S + ".Spring.l0").c_str(), "0.35");
        table(inf, S + ".Stabi", "-0.1 -2000", "0 0", "0.1 2000");
        table(inf, S + ".Damp_Push", "0 0", "0.5 1500", "2 3000");
        table(inf, S + ".Damp_Pull", "0 0", "0.5 2500", "2 5000");
        table(inf, S + ".Buf_Push", "0 0", "0.02 1000", "0.05 20000");
        InfoSetString(inf, (S + ".Buf_Push.tz0").c_str(), "0.08");
        table(inf, S + ".Buf_Pull", "0 0", "0.02 1000", "0.05 20000");
        InfoSetString(inf, (S + ".Buf_Pull.tz0").c_str(), "-0.08");
    }
    return CarSusp_ReadAxles(inf) == 0 && CarSusp_NewExtFrcs(inf) == 0;
}

void BM_CarSusp_Cycle(benchmark::State& state)
{
    Model_Init();
    SuspKnC_RegisterAll();
    tInfo* inf = InfoCreate();
    if (!setUpCar(inf)) {
        state.SkipWithError("suspension set-up failed");
    } else {
        Car.SimPhase = SP_Sim;
        car.ContactFr[0] = car.ContactFr[4] = car.ContactFr[8] = 1.0;
        car.ContactFr_ez[2] = 1.0;
        for (int i = 0; i < 4; i++)
            car.Corner[i]->tire.P_t_0[1] = i & 1 ? -0.8 : 0.8;
        double q = 0.0;
        const long before = nAllocs.load();
        for (auto _ : state) {
            q = q > 0.09 ? -0.09 : q + 1e-4;
            for (int i = 0; i < 4; i++) {
                car.Corner[i]->q[0] = i & 1 ? q : -q;
                car.Corner[i]->q[1] = 0.3;
            }
            benchmark::DoNotOptimize(CarCorner_CalcKin(0.001));
            benchmark::DoNotOptimize(CarCorner_CalcFrcElems(0.001));
            benchmark::DoNotOptimize(CarCorner_CalcGenFrc());
            benchmark::DoNotOptimize(car.Corner[3]->GenFrc[0]);
        }
        const long allocs = nAllocs.load() - before;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the cycle allocated");
    }
    CarSusp_DeleteExtFrcs();
    BodyFrame_Cleanup();
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_CarSusp_Cycle);

int emptyTireCalc(void*, void*, double)
{
    return 0;
}

void BM_CarCorner_TireInCalc(benchmark::State& state)
{
    Model_Init();
    std::memset(&car, 0, sizeof car);
    std::memset(&Car, 0, sizeof Car);
    Vehicle_Init();
    Vehicle.nWheels = 4;
    Vehicle.TireFlatRoad = 1;
    Car.SimPhase = SP_Sim;
    car.TrqT2W_withEffRollRadius = 1;
    PowerCalcOn = 1;
    tSuspCorner& c = car.AxleF.Main;
    car.Corner[0] = &c;
    for (int k = 0; k < 9; k++)
        c.frame.Tr2Fr0[k] = k % 4 == 0 ? 1.0 : 0.0;
    c.frame.v_1[0] = c.frame.v_0[0] = 20.0;
    c.frame.omega_1[1] = c.frame.omega_0[1] = 66.0;

    tTire T {};
    Model_SetSlot(&T.Descr, MODEL_SLOT_CALC, emptyTireCalc);
    Model_SetSlotInt(&T.Descr, TIRE_SLOT_OWNROADCONTACT, 0);
    tTireCommon tc {};
    TireCommon_Init(&tc);
    tc.TireNo = 0;
    tc.Side = 1;
    T.instance = &tc;
    T.IF.Rim_rotv = 66.0;

    double h = 0.29;
    const long before = nAllocs.load();
    for (auto _ : state) {
        h = h > 0.2995 ? 0.29 : h + 1e-6;
        c.frame.t_0[2] = h;
        CarCorner_TireIn(&c, &T);
        CarCorner_TireCalc(0.001, &c, &T);
        benchmark::DoNotOptimize(c.tire.FrcC[2]);
        benchmark::DoNotOptimize(PowerDelta.Tire.Whl[0].Total);
    }
    const long allocs = nAllocs.load() - before;
    state.counters["allocs"] = static_cast<double>(allocs);
    if (allocs != 0)
        state.SkipWithError("the cycle allocated");
    PowerCalcOn = 0;
    Model_Cleanup();
}
BENCHMARK(BM_CarCorner_TireInCalc);

void BM_SuspExtFrcs_Dummy(benchmark::State& state)
{
    Model_Init();
    SuspExtFrcs_Dummy_Register();
    std::memset(&car, 0, sizeof car);
    tSuspAxle* axles[2] = {&car.AxleF, &car.AxleR};
    for (int a = 0; a < 2; a++) {
        car.Corner[2 * a] = &axles[a]->Main;
        car.Corner[2 * a + 1] = &axles[a]->Opp;
    }
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "SuspExtFrcs.Kind", "Dummy");
    if (SuspExtFrcs_New(inf, &car.ExtFrcs, 1, 4) != 0) {
        state.SkipWithError("no Dummy model");
    } else {
        double l = 0.3;
        const long before = nAllocs.load();
        for (auto _ : state) {
            l = l > 0.4 ? 0.3 : l + 1e-6;
            car.Corner[0]->tot[SUSP_LDAMP] = l;
            benchmark::DoNotOptimize(SuspExtFrcs_In());
            benchmark::DoNotOptimize(SuspExtFrcs_CalcCar(0.001));
            benchmark::DoNotOptimize(car.Corner[3]->damp.frcExt);
        }
        const long allocs = nAllocs.load() - before;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the cycle allocated");
    }
    SuspExtFrcs_Delete(&car.ExtFrcs);
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_SuspExtFrcs_Dummy);

} // namespace
