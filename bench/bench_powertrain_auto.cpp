/*
 * Benchmarks of the automatic transmission's per-step paths: one sub-step of the converter
 * gearbox "Auto_Conv" (through its class frame, shifting up and down with the lock-up moving),
 * one sub-step of the control unit "Auto_Conv" in characteristic lock-up mode (through its class
 * frame, with the speeds sweeping through the shift and lock speeds), and one shift decision.
 * None may allocate.
 * Run: build/release/bench/bench_powertrain_auto --benchmark_min_time=1
 */
#include "fmu/FMU.h"
#include "bench/allocCounter.h"
#include "bench/benchPowerTrainSetUp.h"

#include "base/Model.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "powertrain/PowerTrain.h"
#include "powertrain/components/ptTransmAutoInt.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Factor from rpm to rad/s, pi / 30: 3000 rpm become about 314.16 rad/s.
constexpr double Rpm = 0.104719755;

// Ends each of the benchmarks, also when their set-up failed. The bindings are taken off before
// inf is destroyed, so that neither id is left bound to a destroyed object.
void tearDown(tInfo* inf)
{
    PTTransmCU_Delete();
    PTGearBox_Delete();
    for (int id : {InfoParamId_PTTransmCU, InfoParamId_PTGearBox})
        InfoParam_Bind(id, nullptr);
    InfoDestroy(inf);
    DDict_Cleanup();
    Model_Cleanup();
}

/* The sweeps are made before the loops, so that they measure the step. */
double Sweep[4096];
void makeSweep(void)
{
    // One full sine period between 0 and 1: 0.5 at k = 0, 1 at k = 1024, 0 at k = 3072. The length
    // is a power of two, so callers wrap the index with & 4095.
    for (int k = 0; k < 4096; k++)
        Sweep[k] = 0.5 + 0.5 * std::sin(k * 2.0 * 3.141592653589793 / 4096.0);
}

// Runs step once per iteration with a running count from 0. The count is taken around the whole
// loop, so a single allocation in any step turns the run into an error.
template <class F>
void measure(benchmark::State& state, F step)
{
    // Read after the set-up, whose own allocations therefore do not count.
    const long a0 = nAllocs.load();
    unsigned n = 0;
    for (auto _ : state)
        step(n++);
    const long allocs = nAllocs.load() - a0;
    state.counters["allocs"] = static_cast<double>(allocs);
    if (allocs != 0)
        state.SkipWithError("the step allocated");
}

void BM_AutoConvGearBoxCalc(benchmark::State& state)
{
    static const char* const Keys[][2] = {
        {"PowerTrain.GearBox.Kind", "Auto_Conv"},
        {"PowerTrain.GearBox.iForwardGears", "3.3 2.0 1.4 1.05 0.85"},
        {"PowerTrain.GearBox.iBackwardGears", "-3.2"},
        {"PowerTrain.GearBox.nFit", "200"},
        {"PowerTrain.GearBox.LossKind", "Constant"},
        {"PowerTrain.GearBox.EtaForwardGears", "0.97"},
        {"PowerTrain.GearBox.Bdy.mass", "0"},
        {"PowerTrain.GearBox.Bdy.I", "0 0 0"},
        {"PowerTrain.GearBox.Conv.Adjust", "1"},
        {"PowerTrain.GearBox.Conv.k_E", "0 0.0016 0.5 0.0015 0.8 0.0012 0.9 0.0008 1 0"},
        {"PowerTrain.GearBox.Conv.mue", "0 1.9 0.5 1.5 0.85 1 1 1"},
        {"PowerTrain.GearBox.Conv.I_in", "0.05"},
        {"PowerTrain.GearBox.Conv.I_out", "0.03"}};
    tInfo* inf = benchPowerTrainSetUp(Keys, sizeof Keys / sizeof Keys[0]);
    if (PTGearBox_New(inf) != 0) {
        state.SkipWithError("gearbox set-up failed");
    } else {
        makeSweep();
        tPowerTrain& PT = PowerTrain;
        // No clutch or drive line is calculated here; the values they would deliver to the gearbox
        // are set once by hand and stay constant.
        PT.ClutchIF.Trq_out = 150.0;
        PT.ClutchIF.Inert_out = 0.2;
        PT.GearBoxIF.rotv_out = 30.0;
        PT.GearBoxIF.ClutchOut.rotv_in = 150.0;
        PT.TransmCUIF.GearBoxOut.Clutch_dis.Pos = PT_NOTSET;
        measure(state, [&](unsigned n) {
            tPTTransmCUGearBoxOut& go = PT.TransmCUIF.GearBoxOut;
            // Each gear is asked for during 2000 steps, 0.4 s at 0.0002 s a step: gear 1 up to n =
            // 1999, gear 5 from n = 8000, then from 5 straight back to 1 at n = 10000.
            go.GearNoTrg = 1 + static_cast<int>((n / 2000) % 5);
            // The period of 4096 steps is no multiple of the 2000 steps per gear, so the shifts
            // meet the lock-up at changing positions.
            go.Clutch.Pos = Sweep[n & 4095u];
            // Nothing else integrates the output side, so the angle is advanced to match the speed
            // of 30 set above; the step must be the one given to PTGearBox_Calc.
            PT.GearBoxIF.rot_out += 30.0 * 0.0002;
            PTGearBox_Calc(0.0002);
            benchmark::DoNotOptimize(PT.GearBoxIF.Trq_out);
        });
    }
    tearDown(inf);
}
BENCHMARK(BM_AutoConvGearBoxCalc);

void BM_AutoConvTCUCalc(benchmark::State& state)
{
    static const char* const Keys[][2] = {
        {"PowerTrain.TCU.Kind", "Auto_Conv"},
        {"PowerTrain.TCU.LockUp.Kind", "Linear2D"},
        {"PowerTrain.TCU.LockUp.Strategy", "drotv"},
        {"PowerTrain.TCU.LockUp.Delay", "0.05"},
        {"PowerTrain.TCU.LockUp.nLock", "1 0 1200 1600 1 1 1800 2400 2 0 1100 1500 2 1 1700 2300"},
        {"PowerTrain.TCU.ShiftCtrl.Kind", "Linear2D"},
        {"PowerTrain.TCU.ShiftCtrl.ShiftDelay", "0.2"},
        {"PowerTrain.TCU.ShiftCtrl.nShift",
         "1 0 1000 2000 1 1 2000 5000 2 0 1100 2100 2 1 2100 5200 3 0 1200 2200 3 1 2200 5400"}};
    tInfo* inf = benchPowerTrainSetUp(Keys, sizeof Keys / sizeof Keys[0]);
    // This benchmark creates neither clutch nor gearbox, so the configuration they would have left
    // is filled in before the control unit is set up.
    powerTrain.Clutch.CfgIF.ClKind = ClKind_Closed;
    tPTGearBoxCfgIF& g = powerTrain.GearBox.CfgIF;
    g.GBKind = GBKind_AutoWithManual;
    g.ClKind = ClKind_Converter;
    g.nFGears = 5;
    g.nBGears = 1;
    if (PTTransmCU_New(inf) != 0) {
        state.SkipWithError("control unit set-up failed");
    } else {
        makeSweep();
        tPowerTrain& PT = PowerTrain;
        tPTControlIF& C = PT.ControlIF;
        C.Ignition = 1;
        C.SelectorCtrl = 1;
        // The control's own gear and clutch targets are marked as not set, instead of holding a
        // number that could pass for a demand.
        C.ClutchOut.Pos = PT_NOTSET;
        C.GearBoxOut.GearNoTrg = PT_NOTSET;
        C.GearBoxOut.Clutch.Pos = PT_NOTSET;
        C.GearBoxOut.Clutch_dis.Pos = PT_NOTSET;
        PT.GearBoxIF.GearNo = 1;
        measure(state, [&](unsigned n) {
            const double s = Sweep[n & 4095u];
            C.Gas = s;
            PT.GearBoxIF.ClutchOut.rotv_in = 3000.0 * Rpm;
            // The output side runs from 800 rpm at s = 0 to 5800 rpm at s = 1 against a constant
            // 3000 rpm at the input, so the speed difference changes sign at s = 0.44. Pedal and
            // speed move together, as both come from s.
            PT.GearBoxIF.ClutchOut.rotv_out = (800.0 + 5000.0 * s) * Rpm;
            PTTransmCU_Calc(0.0002);
            /* the gearbox engages the target at once */
            PT.GearBoxIF.GearNo = PT.TransmCUIF.GearBoxOut.GearNoTrg;
            benchmark::DoNotOptimize(PT.TransmCUIF.GearBoxOut.Clutch.Pos);
        });
    }
    tearDown(inf);
}
BENCHMARK(BM_AutoConvTCUCalc);

void BM_ShiftCtrlDecide(benchmark::State& state)
{
    static const char* const Keys[][2] = {
        {"PowerTrain.TCU.ShiftCtrl.nShift", "1 1500 5500 2 1600 5500 3 1700 5500 4 1800 5500 5 1900 5500"},
        {"PowerTrain.TCU.ShiftCtrl.ShiftDelay", "0.05"}};
    tInfo* inf = benchPowerTrainSetUp(Keys, sizeof Keys / sizeof Keys[0]);
    tPTTransmCUCfgIF cfg{};
    cfg.GearBox.nFGears = 5;
    cfg.GearBox.nBGears = 1;
    // Static objects are zeroed only once and outlive a call, and the library may call this
    // function several times; selector and gear are therefore set again before the loop.
    static tPTTransmCUShiftCtrl sc;
    static tPTTransmCUIF IF;
    if (PTTransmCU_ShiftCtrl_Read(inf, &sc, "PowerTrain.TCU.", "bench", -1, &cfg) != 0) {
        state.SkipWithError("shift control set-up failed");
    } else {
        makeSweep();
        IF.SelectorCtrl = 1;
        IF.GearBoxIn.GearNo = 1;
        measure(state, [&](unsigned n) {
            IF.GearBoxOut.GearNoTrg = PT_NOTSET;
            // Sweeps from 1000 to 6000 rpm, past both speeds listed for each gear in nShift, for
            // example 1500 and 5500 for gear 1.
            IF.GearBoxIn.Clutch.rotv_out = (1000.0 + 5000.0 * Sweep[n & 4095u]) * Rpm;
            // The time since the last shift is kept here by hand; the ShiftDelay of 0.05
            // corresponds to 50 steps of 0.001.
            sc.PassedTime += 0.001;
            PTTransmCU_ShiftCtrl_Decide(&sc, &IF, 1, 1);
            // Plays the gearbox: a newly decided gear counts as engaged at once and the time
            // starts again from 0. Without this the gear would stay at 1 and the other rows of the
            // table would not come into use.
            if (sc.GearNoTrg != IF.GearBoxIn.GearNo) {
                IF.GearBoxIn.GearNo = sc.GearNoTrg;
                sc.PassedTime = 0.0;
            }
            benchmark::DoNotOptimize(sc.GearNoTrg);
        });
    }
    // sc belongs to this function and is not passed to tearDown, so its maps are released here,
    // also after a failed read.
    PTTransmCU_ShiftCtrl_FreeMaps(&sc);
    tearDown(inf);
}
BENCHMARK(BM_ShiftCtrlDecide);

} // namespace
