/*
 * Benchmarks of one sub-step of the dual-mass flywheel (three masses per spring, slipping
 * clutch), the dual-clutch gearbox (gear 3 with 4 pre-selected, both clutches slipping), the
 * dual-clutch control unit while it hands the torque over (an up-shift held in its first
 * phase) and the hang-on drive line Gen2p2Front with a viscous coupling. None may allocate.
 * Run: build/release/bench/bench_powertrain_dct --benchmark_min_time=1
 */
#include "fmu/FMU.h"
#include "bench/allocCounter.h"

#include "base/Model.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "powertrain/PowerTrain.h"
#include "powertrain/components/DriveLineGen.h"
#include "vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// One parameter for setUp; the number of lines decides whether it is stored as a string or as a
// text block.
struct tKey {
    const char* key;
    std::vector<const char*> lines;   /* one line: a plain value */
};

// Builds the global state and a parameter set from the keys. No component is created here: each
// benchmark calls the New it needs and hands the returned set to tearDown, which destroys it.
tInfo* setUp(const std::vector<tKey>& keys)
{
    Model_Init();
    FMU_Cleanup(); /* each set-up registers the class proxies afresh */
    PowerTrain_Init();
    PowerTrain_RegisterAll();
    Vehicle_Init();
    Vehicle.nWheels = 4;
    Vehicle.v = 20.0;
    SimCore.DeltaT = 0.001;
    SimCore.State = SCState_Simulate;
    SimCore.VhclClass = 1;
    PowerTrain.OSRate = 1;
    tInfo* inf = InfoCreate();
    for (const tKey& k : keys) {
        if (k.lines.size() == 1) {
            InfoSetString(inf, k.key, k.lines[0]);
        } else {
            // InfoSetText gets an array ended by a null pointer, and k is const, so the lines are
            // copied first. Three lines become four pointers.
            std::vector<const char*> l = k.lines;
            l.push_back(nullptr);
            InfoSetText(inf, k.key, l.data());
        }
    }
    return inf;
}

// Shared by all benchmarks of this file, so it deletes every kind of component, whichever was
// created. Bindings are set to null before inf is destroyed, and Model_Cleanup comes last.
void tearDown(tInfo* inf)
{
    PowerTrain_Delete();
    PTTransmCU_Delete();
    PTGearBox_Delete();
    PTClutch_Delete();
    PTDriveLine_Delete();
    DynOSRate_Delete(&MyPTGeneric.DynOSRate);
    for (int id : {InfoParamId_PTDriveLine, InfoParamId_PTGenCoupling_HangOn, InfoParamId_PTClutch,
                   InfoParamId_PTGearBox, InfoParamId_PTTransmCU})
        InfoParam_Bind(id, nullptr);
    InfoDestroy(inf);
    Model_Cleanup();
}

// Times the step and compares the allocation counter before and after the loop. Callers finish
// their set-up first, so its allocations are not counted. The step type is a template parameter,
// which avoids a std::function wrapper in the timed call.
template <class Step>
void measure(benchmark::State& state, Step step)
{
    const long a0 = nAllocs.load();
    for (auto _ : state)
        step();
    const long allocs = nAllocs.load() - a0;
    state.counters["allocs"] = static_cast<double>(allocs);
    if (allocs != 0)
        state.SkipWithError("the step allocated");
}

// The ratio and efficiency lists both have five entries, one per forward gear. Gear 3 has ratio
// 1.4 and gear 4 ratio 1.0, which the gearbox benchmark relies on for its two paths.
const std::vector<tKey> DCTKeys = {
    {"PowerTrain.GearBox.Kind", {"DCT"}},          {"PowerTrain.GearBox.Shaft1.I_in", {"0.01"}},
    {"PowerTrain.GearBox.Shaft2.I_in", {"0.012"}},  {"PowerTrain.GearBox.I_out", {"0.05"}},
    {"PowerTrain.GearBox.iForwardGears", {"3.5 2.1 1.4 1.0 0.8"}},
    {"PowerTrain.GearBox.iBackwardGears", {"-3.2"}}, {"PowerTrain.GearBox.LossKind", {"Constant"}},
    {"PowerTrain.GearBox.EtaForwardGears", {"0.97 0.97 0.98 0.98 0.98"}},
    {"PowerTrain.GearBox.TrqLossMode", {"Linear"}}, {"PowerTrain.GearBox.TrqLossCoeff", {"0.01"}},
    {"PowerTrain.GearBox.nFit", {"50"}},            {"PowerTrain.GearBox.Clutch.I_in", {"0.05"}},
    {"PowerTrain.GearBox.Clutch1.I_out", {"0.005"}}, {"PowerTrain.GearBox.Clutch2.I_out", {"0.006"}},
    {"PowerTrain.GearBox.Clutch.Trq_max", {"400"}}, {"PowerTrain.GearBox.Clutch.slope", {"100"}},
    {"PowerTrain.GearBox.Clutch.c", {"5000"}},      {"PowerTrain.GearBox.Bdy.mass", {"60"}},
    {"PowerTrain.GearBox.Bdy.I", {"1 1 1"}},
};

void BM_DMFCalcThreeMasses(benchmark::State& state)
{
    tInfo* inf = setUp({{"PowerTrain.Clutch.Kind", {"DMF"}}, {"PowerTrain.Clutch.DMF.n_mass", {"3"}}});
    // A reference, not a copy: the slot is read after PTClutch_New has succeeded, so it shows the
    // instance created there.
    const tPTClassSlot& K = powerTrain.Clutch.K;
    tPTClutchStartCond sc{0.5, 150.0};
    if (PTClutch_New(inf) != 0 || PTClutch_StartCond(&sc) != 0) {
        state.SkipWithError("clutch set-up failed");
    } else {
        // The function is looked up once, outside the loop, so that the timing covers the step and
        // not the lookup.
        auto calc = Model_SlotFunc<int(void*, tPTClutchIF*, double)>(&K.Descr, MODEL_SLOT_CALC);
        tPTClutchIF& IF = PowerTrain.ClutchIF;
        IF.Inert_in = 0.15;
        IF.Pos = 0.5;
        IF.rotv_out = 100.0;
        double t = 0.0;
        measure(state, [&] {
            t += 1e-4;
            // The torque swings between 60 and 140. The sine advances 0.03 rad per step, so a
            // period takes about 209 steps.
            IF.Trq_in = 100.0 + 40.0 * std::sin(300.0 * t);
            // The angle is integrated from the constant output speed, 0.01 per step, so that angle
            // and speed stay consistent.
            IF.rot_out += IF.rotv_out * 1e-4;
            calc(K.Inst, &IF, 1e-4);
            benchmark::DoNotOptimize(IF.rotv_in);
        });
    }
    tearDown(inf);
}
BENCHMARK(BM_DMFCalcThreeMasses);

void BM_DCTGearBoxCalc(benchmark::State& state)
{
    tInfo* inf = setUp(DCTKeys);
    const tPTClassSlot& K = powerTrain.GearBox.K;
    // The start gear 3 and the speed 50 agree with GearNoTrg and rotv_out set below, so the first
    // step does not begin with a jump between them.
    tPTGearBoxStartCond sc{3, 50.0, 0.0, 150.0};
    if (PTGearBox_New(inf) != 0 || PTGearBox_StartCond(&sc) != 0) {
        state.SkipWithError("gearbox set-up failed");
    } else {
        auto calc = Model_SlotFunc<int(void*, tPTGearBoxIF*, double)>(&K.Descr, MODEL_SLOT_CALC);
        tPTGearBoxIF& IF = PowerTrain.GearBoxIF;
        IF.Inert_in = 0.2;
        IF.GearNoTrg = 3;
        IF.GearNoTrg_dis = 4;
        // At output speed 50 the gear 3 path turns at 50 * 1.4 = 70 and the gear 4 path at 50 *
        // 1.0 = 50. The two clutches therefore cannot both run without slip.
        IF.ClutchIn.Pos = 0.3;
        IF.Clutch_dis_In.Pos = 0.6;
        IF.rotv_out = 50.0;
        double t = 0.0;
        measure(state, [&] {
            t += 1e-3;
            IF.Trq_in = 80.0 + 20.0 * std::sin(10.0 * t);
            IF.rot_out += IF.rotv_out * 1e-3;
            calc(K.Inst, &IF, 1e-3);
            benchmark::DoNotOptimize(IF.Trq_out);
        });
    }
    tearDown(inf);
}
BENCHMARK(BM_DCTGearBoxCalc);

void BM_DCTTCUHandOver(benchmark::State& state)
{
    // Each gear has the same limits, so in gear 3 the 2500 rpm used below lies between 1500 and
    // 3000, while 3400 rpm lies above 3000 and calls for the up-shift.
    tInfo* inf = setUp({{"PowerTrain.TCU.Kind", {"DCT"}},
                        {"PowerTrain.TCU.ShiftCtrl.nShift", {"1 1500 3000", "2 1500 3000", "3 1500 3000", "4 1500 3000"}}});
    // No gearbox is created in this benchmark, so the configuration the control unit needs is
    // filled in by hand before PTTransmCU_New.
    tPTGearBoxCfgIF& g = powerTrain.GearBox.CfgIF;
    g.GBKind = GBKind_AutoWithManual;
    g.ClKind = ClKind_DualFriction;
    g.nFGears = 4;
    // Gears count from 1, so index 0 is only a filler; the single reverse gear likewise sits at
    // index 1.
    const double r[] = {0.0, 3.5, 2.1, 1.4, 1.0};
    for (int k = 0; k <= 4; k++)
        g.iForwardGears[k] = r[k];
    g.nBGears = 1;
    g.iBackwardGears[1] = -3.2;
    PowerTrain.GearBoxIF.Inert_in = 0.2;
    int gear = 3;
    const tPTClassSlot& K = powerTrain.TransmCU.K;
    if (PTTransmCU_New(inf) != 0 || PTTransmCU_StartCond(&gear) != 0) {
        state.SkipWithError("control unit set-up failed");
    } else {
        auto calc = Model_SlotFunc<int(void*, tPTTransmCUIF*, double)>(&K.Descr, MODEL_SLOT_CALC);
        tPTTransmCUIF& IF = PowerTrain.TransmCUIF;
        IF.Ignition = 1;
        IF.SelectorCtrl = 1;
        /* drive on clutch 1 below the up-shift speed, then above it with 4 pre-selected; the
         * outgoing shaft kept slower than the drum holds the hand-over in its first phase */
        int rc = 0;
        // Plays the gearbox for one step of the control unit: it writes a fixed state for the
        // given speed, whatever the unit commanded, and then runs the unit once.
        auto feed = [&](double rpm) {
            auto& in = IF.GearBoxIn;
            // The factor is pi / 30, from rpm to rad/s, and 1.4 is the ratio of gear 3. At 3400
            // rpm the drum turns at about 356 and the output at about 254.3.
            const double drum = rpm * 0.104719755, out = drum / 1.4;
            // Cleared before each step, so a value found afterwards was written by that step and
            // is not left from an earlier one.
            IF.GearBoxOut.Clutch.Pos = IF.GearBoxOut.Clutch_dis.Pos = PT_NOTSET;
            IF.GearBoxOut.GearNoTrg = PT_NOTSET;
            in.GearNo = 3;
            in.GearNo_dis = 4;
            in.rotv_in = in.Clutch.rotv_in = in.Clutch_dis.rotv_in = drum;
            in.rotv_out = out;
            in.Trq_in = 100.0;
            in.Clutch.rotv_out = drum - 20.0;
            // Gear 4 has ratio 1.0, so the shaft of the incoming clutch turns at output speed.
            in.Clutch_dis.rotv_out = out;
            in.Clutch.Trq_out = 60.0;
            in.Clutch_dis.Trq_out = 40.0;
            // Return codes are collected with an or, so one failing step among all of them is
            // still seen after the loop.
            rc |= calc(K.Inst, &IF, 1e-3);
        };
        for (int k = 0; k < 5; k++)
            feed(2500.0);
        // The step that first sees the higher speed stays outside the timing, so the loop measures
        // the running hand-over and not its start.
        feed(3400.0);
        measure(state, [&] {
            feed(3400.0);
            benchmark::DoNotOptimize(IF.GearBoxOut.Clutch_dis.Pos);
        });
        /* still in gear 3 with the incoming clutch 2 on its way in */
        if (rc != 0 || IF.GearBoxOut.GearNoTrg != 3 || IF.GearBoxOut.Clutch_dis.Pos >= 1.0)
            state.SkipWithError("the hand-over did not stay running");
    }
    tearDown(inf);
}
BENCHMARK(BM_DCTTCUHandOver);

void BM_Gen2p2FrontStep(benchmark::State& state)
{
    tInfo* inf = setUp({{"PowerTrain.DL.Kind", {"Gen2p2Front"}},
                        {"PowerTrain.DL.FDiff.i", {"4.0"}},
                        {"PowerTrain.DL.FDiff.I_in", {"0.01"}},
                        {"PowerTrain.DL.FDiff.I_out", {"0.01"}},
                        {"PowerTrain.DL.RDiff.i", {"3.0"}},
                        {"PowerTrain.DL.RDiff.I_in", {"0.01"}},
                        {"PowerTrain.DL.RDiff.I_out", {"0.01"}},
                        {"PowerTrain.DL.HangOn.i", {"1.3"}},
                        {"PowerTrain.DL.HangOn.I_in", {"0.01"}},
                        {"PowerTrain.DL.HangOn.I_out", {"0.01"}},
                        {"PowerTrain.DL.HangOn.Cpl.Kind", {"Visco"}},
                        {"PowerTrain.DL.HangOn.Cpl.Trq_drotv", {"0 0", "10 200", "100 400"}}});
    // The configuration is global, so it is reset as a whole before the fields needed here are
    // set.
    tPTDriveLineCfgIF& cfg = powerTrain.DriveLine.CfgIF;
    cfg = tPTDriveLineCfgIF{};
    cfg.nWheels = 4;
    for (int i = 0; i < 4; i++)
        cfg.Wheel_Iyy[i] = 1.2;
    // Besides the return code this checks that the instance is MyDLGeneric; otherwise the timing
    // could belong to another drive-line model.
    if (PTDriveLine_New(inf) != 0 || powerTrain.DriveLine.K.Inst != &MyDLGeneric) {
        state.SkipWithError("drive-line set-up failed");
    } else {
        tPTDriveLineIF& IF = PowerTrain.DriveLineIF;
        IF.DriveIn[0].Inert_in = 0.05;
        // Unequal torques on wheels 0 and 3 load the drive line unevenly from side to side and
        // front to rear.
        PowerTrain.IF.WheelIn[0].Trq_T2W = -20.0;
        PowerTrain.IF.WheelIn[3].Trq_T2W = 15.0;
        double t = 0.0;
        measure(state, [&] {
            t += 0.0002;
            // The input swings between -100 and 100, so the drive line is loaded in both
            // directions once the run covers a period of about 31416 steps.
            IF.DriveIn[0].Trq_in = 100.0 * std::sin(t);
            PTDriveLine_CalcStep(0.0002, 0);
            benchmark::DoNotOptimize(IF.WheelOut[2].rotv);
        });
    }
    tearDown(inf);
}
BENCHMARK(BM_Gen2p2FrontStep);

} // namespace
