/*
 * Benchmarks of the electrical side of the powertrain: one step of a "Chen" battery with a
 * voltage correction curve (charge, both RC branches, the curve and its integral for the
 * energy), and one step of the power supply "LV_HV1" with four consumers (sums, the converter
 * with an efficiency map, both batteries, the voltages back into the entries). Neither may
 * allocate.
 * Run: build/release/bench/bench_powertrain_hev --benchmark_min_time=1
 */
#include "bench/allocCounter.h"

#include "core/Model.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "powertrain/components/PTElec.h"
#include "vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void setup(void)
{
    Model_Init();
    PowerTrain_Init();
    PowerTrain_RegisterAll();
    Vehicle_Init();
    SimCore.DeltaT = 0.001;
    SimCore.State = SCState_Simulate;
}

void curveKeys(tInfo* inf, const char* batt)
{
    static const char* const Curve[] = {"0 0.8", "10 0.9", "50 1", "90 1.05", "100 1.1", nullptr};
    InfoSetText(inf, (std::string("PowerTrain.PowerSupply.Batt") + batt + ".VoltCorr_SOC").c_str(), Curve);
}

void BM_BatteryChenCalc(benchmark::State& state)
{
    setup();
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "PowerTrain.PowerSupply.BattLV.Kind", "Chen");
    curveKeys(inf, "LV");
    tPTBattery* b = PTBattery_New(inf, "LV");
    if (!b) {
        state.SkipWithError("Chen battery set-up failed");
    } else {
        std::vector<double> current(1024);
        for (int k = 0; k < 1024; k++)
            current[k] = 40.0 * std::sin(0.006 * k);   /* charge and discharge, the charge stays */
        const long a0 = nAllocs.load();
        unsigned k = 0;
        for (auto _ : state) {
            b->IF.Current = current[k++ & 1023];
            PTBattery_Calc(b, 0.0002);
            double e = b->IF.Energy;
            benchmark::DoNotOptimize(e);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    PTBattery_Delete(b);
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_BatteryChenCalc);

void BM_PowerSupplyLV_HV1CalcFourConsumers(benchmark::State& state)
{
    setup();
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "PowerTrain.PowerSupply.Kind", "LV_HV1");
    InfoSetString(inf, "PowerTrain.PowerSupply.BattLV.Kind", "Chen");
    InfoSetString(inf, "PowerTrain.PowerSupply.BattHV.Kind", "Chen");
    InfoSetString(inf, "PowerTrain.PowerSupply.BattHV.Voltage_oc", "350");
    InfoSetString(inf, "PowerTrain.PowerSupply.BattHV.Capacity", "40");
    InfoSetString(inf, "PowerTrain.PowerSupply.DCDC_HV1_LV.EtaKind", "Map");
    static const char* const Eta[] = {"0 0.8", "0.2 0.93", "0.6 0.95", "1 0.94", nullptr};
    InfoSetText(inf, "PowerTrain.PowerSupply.DCDC_HV1_LV.EtaMap", Eta);
    curveKeys(inf, "HV");
    tPTPowerElement* e[4] = {};
    const bool ok = PTPowerSupply_New(inf) == 0 && powerTrain.PowerSupply.K.Inst &&
                    (e[0] = PTPowerSupply_AddConsumer(0)) && (e[1] = PTPowerSupply_AddConsumer(1)) &&
                    (e[2] = PTPowerSupply_AddConsumer(1)) && (e[3] = PTPowerSupply_AddConsumer(1));
    if (!ok) {
        state.SkipWithError("LV_HV1 power supply set-up failed");
    } else {
        PowerTrain.BatteryCUIF.Ignition = 1;
        std::vector<double> pwr(1024);
        for (int k = 0; k < 1024; k++)
            pwr[k] = 20000.0 * std::sin(0.006 * k);
        const long a0 = nAllocs.load();
        unsigned k = 0;
        for (auto _ : state) {
            const double p = pwr[k & 1023];
            e[0]->Pwr = (k & 256) ? 300.0 : -300.0;
            e[1]->Pwr = p;
            e[2]->Pwr = -0.5 * p;
            /* every load swings about 0, so the batteries keep their charge however long it runs */
            e[3]->Pwr = (k & 128) ? 2000.0 : -2000.0;
            PowerTrain.BatteryCUIF.Pwr_HV1toLV_trg = (k & 64) ? static_cast<double>(PT_NOTSET) : (k & 128) ? 800.0 : -800.0;
            k++;
            PTPowerSupply_Calc(0.0002);
            /* a copy: the library may hand an lvalue through a register and back, and this one is
             * state of the next step */
            double v = PowerTrain.PowerSupplyIF.Voltage_HV1;
            benchmark::DoNotOptimize(v);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    PTPowerSupply_Delete();
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_PowerSupplyLV_HV1CalcFourConsumers);

} // namespace
