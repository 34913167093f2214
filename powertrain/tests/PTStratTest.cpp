/*
 * The strategy library's blocks on a control interface of their own: checks with their
 * hysteresis, the engine start, stop and synchronisation sequences, the gas interpretation, the
 * electric modes, battery management, exploited power and consumption.
 */
#include "ptTestKinds.h"
#include "powertrain/tests/ptOracleRows.h"

#include "numerics/LinMap.h"
#include "powertrain/control/PTControl.h"
#include "quantities/DDict.h"
#include "vehicle/Vehicle.h"

#include <fstream>
#include <map>

namespace {

// Factor pi/30 from revolutions per minute to rad/s, so an idle of 800 becomes about 83.8 rad/s.
constexpr double kRpmS = 0.104719755;

// Calls the library's blocks directly with a configuration and interface owned by the fixture. No
// operation state machine runs, so a test sets each measurement by hand and passes the active mode
// as an argument.
class PTStrat : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ptControl is global and some blocks write to it, so without clearing it a test would
        // start from the results of the one before.
        std::memset(&ptControl, 0, sizeof ptControl);
        cfg = tPTControlCfgIF{};
        cfg.Engine.rotv_idle = 800 * kRpmS;
        cfg.Engine.rotv_max = 6000 * kRpmS;
        cfg.BattLV = {10.0, 90.0, 50.0, 12.0};
        cfg.BattHV = {20.0, 90.0, 20.0, 400.0};
        cfg.GearBox.GBKind = GBKind_AutoNoManual;
        cfg.nWheels = 2;
        IF = tPTControlIF{};
        // The interface holds a pointer to cfg, not a copy, so later edits of cfg in a test are
        // visible through it. Both are members and live equally long.
        IF.CfgIF = &cfg;
        IF.EngineIn.Engine_on = 1;
        // PT_NOTSET means that no torque is requested, which differs from a request of 0 Nm. It
        // lets a test tell an untouched output from a commanded zero.
        IF.EngineOut.Trq_trg = PT_NOTSET;
        IF.ISGOut = {0.0, PT_NOTSET, PT_NOTSET};
    }
    // Blocks are not tracked by the fixture; each test deletes what it created.
    void TearDown() override { PTStrat_Reset(); }
    tPTControlCfgIF cfg{};
    tPTControlIF IF{};
    PTParams p;
};

// Reference values by name. Callers assert that the map is not empty first, because at() throws on
// a missing name.
std::map<std::string, double> stratOracle()
{
    return pttest::namedOracle("pt_control_oracle.csv");
}

/* ======================= Checks ======================= */

TEST_F(PTStrat, BoostAndLoadShiftHysteresis)
{
    // The last argument selects the electric machine: in these tests -1 goes with the ISG signals
    // and 0 with those of motor 0.
    tPTStratSOCBlock* boost = PTStrat_Boost_New(p.inf, "PowerTrain.Control.", "T", &cfg, -1);
    tPTStratSOCBlock* shift = PTStrat_LoadShift_New(p.inf, "PowerTrain.Control.", "T", &cfg, -1);
    ASSERT_TRUE(boost && shift);
    IF.EngineIn.TrqFull = 200.0;
    IF.EngineIn.TrqOpt = 100.0;
    IF.EngineIn.rotv = cfg.Engine.rotv_idle;
    // The field own tells whether the mode is already active. Boost compares with the full load of
    // 200 Nm: entered from 1 % above (202), held down to 1 % below (198), with a charge of 29.5 to
    // enter and 24.5 to stay. Load shift works around half the optimum torque, 50 Nm: entered up
    // to 48, held up to 52.
    struct { tPTStratSOCBlock* b; int own; double D, soc; int want; } cases[] = {
        {boost, 0, 202.0, 29.5, 1}, {boost, 0, 201.9, 29.5, 0}, {boost, 0, 202.0, 29.4, 0},
        {boost, 1, 198.0, 24.5, 1}, {boost, 1, 197.9, 24.5, 0}, {boost, 1, 198.0, 24.4, 0},
        {shift, 0, 48.0, 50.0, 1},  {shift, 0, 48.1, 50.0, 0},  {shift, 1, 52.0, 50.0, 1},
        {shift, 1, 52.1, 50.0, 0},
    };
    for (const auto& c : cases) {
        // With a default configuration the ISG sits on the low-voltage side, so this is the charge
        // the checks look at.
        IF.BattLVIn.SOC = c.soc;
        const int r = c.b == boost ? PTStrat_Boost_Check(c.b, &IF, c.own ? StratMode_Boost : StratMode_EngDrive, c.D, 0)
                                   : PTStrat_LoadShift_Check(c.b, &IF, c.own ? StratMode_LoadShift : StratMode_EngDrive,
                                                             c.D, 0);
        EXPECT_EQ(r, c.want) << (c.b == boost ? "Boost " : "LoadShift ") << c.own << " " << c.D << " " << c.soc;
    }
    // Charge 50 and demand 0 satisfy the load shift conditions, so each refusal below comes from
    // the single input that was changed.
    IF.BattLVIn.SOC = 50.0;
    IF.EngineIn.rotv = cfg.Engine.rotv_idle - 1.0;
    EXPECT_EQ(PTStrat_LoadShift_Check(shift, &IF, StratMode_EngDrive, 0.0, 0), 0);   /* not below idle */
    IF.EngineIn.rotv = cfg.Engine.rotv_idle;
    EXPECT_EQ(PTStrat_LoadShift_Check(shift, &IF, StratMode_EngDrive, 0.0, 1), 0);   /* suppressed */
    PTStrat_Boost_Delete(boost);
    PTStrat_LoadShift_Delete(shift);
}

// The check keeps state between calls: engaging a gear during a stop blocks the next stop until
// the car has driven faster than the limit. The order of the calls is therefore part of the test,
// and a call inserted or removed can change later results.
TEST_F(PTStrat, StartStopGearLatchWithManualGearBox)
{
    // Must precede the creation of the block, as the fixture's default is an automatic gearbox.
    cfg.GearBox.GBKind = GBKind_Manual;
    tPTStratStartStop* b = PTStrat_StartStop_New(p.inf, "PowerTrain.Control.", "T", &cfg, -1);
    ASSERT_NE(b, nullptr);
    IF.BattLVIn.SOC = 50.0;
    IF.Brake = 0.5;
    IF.Clutch = 1.0;
    IF.GearNoTrg = 0;
    EXPECT_EQ(PTStrat_StartStop_Check(b, &IF, StratMode_EngDrive), 1);
    EXPECT_EQ(PTStrat_StartStop_Check(b, &IF, StratMode_StartStop), 1);
    // Besides ending the stop, this call sets the latch. The next one has the same inputs as the
    // first accepted call and is still refused.
    IF.GearNoTrg = 1;   /* engaged during the stop, clutch still pressed */
    EXPECT_EQ(PTStrat_StartStop_Check(b, &IF, StratMode_StartStop), 0);
    IF.GearNoTrg = 0;
    EXPECT_EQ(PTStrat_StartStop_Check(b, &IF, StratMode_EngDrive), 0);   /* latched */
    // Exactly 8 km/h does not release the latch, which the following call at standstill proves.
    IF.Velocity = 8.0 / 3.6;
    EXPECT_EQ(PTStrat_StartStop_Check(b, &IF, StratMode_EngDrive), 0);   /* not above v_lim yet */
    IF.Velocity = 0.0;
    EXPECT_EQ(PTStrat_StartStop_Check(b, &IF, StratMode_EngDrive), 0);
    // The result is 0 here because of the speed, but the call releases the latch as a side effect.
    // Only the accepted stop at standstill afterwards shows it.
    IF.Velocity = 8.1 / 3.6;
    EXPECT_EQ(PTStrat_StartStop_Check(b, &IF, StratMode_EngDrive), 0);   /* too fast, latch cleared */
    IF.Velocity = 0.0;
    EXPECT_EQ(PTStrat_StartStop_Check(b, &IF, StratMode_EngDrive), 1);
    PTStrat_StartStop_Delete(b);
}

TEST_F(PTStrat, CoastingNeverBelowOneMetrePerSecond)
{
    tPTStratCoasting* b = PTStrat_Coasting_New(p.inf, "PowerTrain.Control.", "T", &cfg, -1);
    ASSERT_NE(b, nullptr);
    IF.BattLVIn.SOC = 50.0;
    // Each speed is checked with the mode active and inactive and must give the same answer, so
    // these limits have no hysteresis. The upper one lies above 20 m/s (72 km/h) and below 80.1
    // km/h.
    for (auto [v, want] : {std::pair{0.0, 0}, {0.999, 0}, {1.0, 1}, {20.0, 1}, {80.1 / 3.6, 0}}) {
        IF.Velocity = v;
        EXPECT_EQ(PTStrat_Coasting_Check(b, &IF, StratMode_Coasting), want) << v;
        EXPECT_EQ(PTStrat_Coasting_Check(b, &IF, StratMode_EngDrive), want) << v;
    }
    PTStrat_Coasting_Delete(b);
}

// Bad parameters and an unsuitable gearbox are only reported in the log; the blocks are still
// created, so the caller has to delete them.
TEST_F(PTStrat, NewWarnsAndErrsWithoutFailing)
{
    PTLog log;
    // A charge limit of 5 is below the minimum of either battery in the fixture, and a ratio of
    // 1.5 is above 1. Each gives its own message.
    p.set("PowerTrain.Control.Boost.SOC_lim", "5").set("PowerTrain.Control.Boost.Ratio", "1.5");
    cfg.PTKind = PTKind_HEV_AxleSplit;
    cfg.GearBox.GBKind = GBKind_Manual;
    tPTStratSOCBlock* b = PTStrat_Boost_New(p.inf, "PowerTrain.Control.", "T", &cfg, -1);
    tPTStratCoasting* c = PTStrat_Coasting_New(p.inf, "PowerTrain.Control.", "T", &cfg, -1);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_TRUE(log.has("T Boost mode: SOC_lim_out is outside of battery SOC limits")) << log.all();
    EXPECT_TRUE(log.has("PowerTrain.Control.Boost.Ratio must be between 0.0 and 1.0")) << log.all();
    EXPECT_TRUE(log.has("Strategy mode Coasting only for an automatic gearbox.")) << log.all();
    PTStrat_Boost_Delete(b);
    PTStrat_Coasting_Delete(c);
}

/* ======================= Calcs and sequences ======================= */

TEST_F(PTStrat, BoostShareWithoutDemandCommandsNothing)
{
    cfg.PTKind = PTKind_HEV_AxleSplit;
    p.set("PowerTrain.Control.Boost.Ratio", "0.5");
    tPTStratSOCBlock* b = PTStrat_Boost_New(p.inf, "PowerTrain.Control.", "T", &cfg, 0);
    tPTStratSOCBlock* a = PTStrat_Assist_New(p.inf, "PowerTrain.Control.", "T", &cfg, 0);
    ASSERT_TRUE(a && b);
    // Preset so that the checks below can prove that a share without demand leaves the output
    // alone, instead of writing 0 Nm.
    IF.MotorOut[0].Trq_trg = PT_NOTSET;
    IF.MotorIn[0].TrqMot_max = 100.0;
    IF.EngineIn.TrqFull = 200.0;
    EXPECT_EQ(PTStrat_Boost_Calc(b, &IF, 0.0, 50.0, 0, 0), 0);
    EXPECT_EQ(PTStrat_Assist_Calc(a, &IF, 0.0, 50.0, 0, 0), 0);
    EXPECT_EQ(IF.MotorOut[0].Trq_trg, PT_NOTSET);
    EXPECT_EQ(IF.EngineOut.Trq_trg, PT_NOTSET);
    /* the main machine: engine at full load, the machine the rest up to its limit */
    EXPECT_EQ(PTStrat_Boost_Calc(b, &IF, 400.0, 0.0, 1, 0), 0);
    EXPECT_EQ(IF.EngineOut.Trq_trg, 200.0);
    // Of the 400 Nm asked for, 200 remain after the engine, but the machine can give only 100, so
    // 300 Nm are commanded in total.
    EXPECT_EQ(IF.MotorOut[0].Trq_trg, 100.0);
    // Boost needs the engine's part, so with the engine off the call returns -1 and takes the
    // engine load back to 0.
    IF.EngineIn.Engine_on = 0;
    EXPECT_EQ(PTStrat_Boost_Calc(b, &IF, 400.0, 0.0, 1, 0), -1);
    EXPECT_EQ(IF.EngineOut.Load, 0.0);
    PTStrat_Boost_Delete(b);
    PTStrat_Assist_Delete(a);
}

// The sequences are stepped by repeated calls: 0 means still running, 1 means finished. Each call
// continues from the state the previous one left in the block.
TEST_F(PTStrat, EngineStartStopAndSync)
{
    tPTStratEngStartStop* s = PTStrat_EngStartStop_New(p.inf, "PowerTrain.Control.", "T", &cfg, -1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(PTStrat_EngStart_Calc(s, &IF), 0);   /* first call even with the engine running */
    EXPECT_EQ(IF.ISGOut.Load, 1.0);
    // Only the second call may report success, and it then hands the engine over to idle speed
    // control.
    EXPECT_EQ(PTStrat_EngStart_Calc(s, &IF), 1);
    EXPECT_EQ(IF.EngineOut.set_ISC, 1);

    // Generator torque is negative, so the limit is a lower bound: a request of -20 becomes -15.
    IF.ISGIn.TrqGen_max = -15.0;
    IF.ISGIn.TrqMot_max = 50.0;
    IF.EngineIn.rotv = 20.0;
    EXPECT_EQ(PTStrat_EngStop_Calc(s, &IF), 0);
    EXPECT_EQ(IF.ISGOut.Trq_trg, -15.0);   /* -20 Nm within the generator limit */
    // The braking torque is 1 Nm per rad/s, which gives -1.05 Nm here, well inside the limit. The
    // speed is just above the end threshold of 1.0472 rad/s, so the stop is not finished.
    IF.EngineIn.rotv = 1.05;
    EXPECT_EQ(PTStrat_EngStop_Calc(s, &IF), 0);
    EXPECT_NEAR(IF.ISGOut.Trq_trg, -1.05, 1e-12);
    IF.EngineIn.rotv = 1.04;
    EXPECT_EQ(PTStrat_EngStop_Calc(s, &IF), 1);   /* below 10 kRpmS */
    EXPECT_EQ(IF.ISGOut.Load, 0.0);
    PTStrat_EngStartStop_Delete(s);

    /* parallel P2: K0 closes from 1 within 0.1 s at Grad_Clutch 10 */
    cfg.PTKind = PTKind_HEV_Parallel_P2;
    tPTStratEngSync* y = PTStrat_EngSync_New(p.inf, "PowerTrain.Control.", "T", &cfg, 0);
    ASSERT_NE(y, nullptr);
    // The default rate. At 10 per second and steps of 1 ms the clutch moves 0.01 per call, hence
    // the 100 calls counted below.
    EXPECT_EQ(y->Grad_Clutch, 10.0);
    IF.MotorIn[0].rotv = 150.0;
    IF.MotorIn[0].TrqMot_max = 300.0;
    IF.MotorIn[0].TrqGen_max = -300.0;
    IF.EngineIn.rotv = 160.0;
    IF.EngineIn.Trq = 20.0;
    IF.EngineIn.TrqFull = 250.0;
    IF.ClutchOut.Pos = 1.0;
    // The first call only moves the sequence into state 1; the clutch travel is counted from the
    // next call on.
    EXPECT_EQ(PTStrat_EngSync_Calc(y, &IF, 100.0, 0.001), 0);
    EXPECT_EQ(y->State, 1);
    int n = 0;
    // The bound on n turns a sequence that never ends into a failed check instead of a hanging
    // test.
    while (y->State == 1 && n < 1000) {
        PTStrat_EngSync_Calc(y, &IF, 100.0, 0.001);
        n++;
    }
    EXPECT_NEAR(n, 100, 1);
    EXPECT_EQ(IF.ClutchOut.Pos, 0.0);
    // While the clutch closes, the engine target stays at the measured 20 Nm. The ramp to the
    // demand of 100 Nm starts only after that.
    EXPECT_EQ(IF.EngineOut.Trq_trg, 20.0);
    n = 0;
    while (PTStrat_EngSync_Calc(y, &IF, 100.0, 0.001) == 0 && n < 1000)
        n++;
    EXPECT_NEAR(n, 160, 1);   /* 80 Nm at 500 Nm/s */
    EXPECT_EQ(IF.EngineOut.Trq_trg, 100.0);
    PTStrat_EngSync_Delete(y);
}

/* ======================= Gas interpretation ======================= */

TEST_F(PTStrat, GasInterpretLinearFadesTheDragAtIdle)
{
    p.set("PowerTrain.Control.GasInterpret.Mode", "Linear")
        .set("PowerTrain.Control.GasInterpret.TrqZero", "-50")
        .set("PowerTrain.Control.GasInterpret.TrqFull", "300");
    tPTGasInterpret& GI = ptControl.GasInterpret;
    ASSERT_EQ(PTStrat_GasInterpret_New(&GI, p.inf, "PowerTrain.Control.", "T", &cfg), 0);
    IF.Gas = 0.0;
    const double idle = cfg.Engine.rotv_idle;
    // Within 100 rpm above idle the drag torque fades linearly to zero: 50 rpm above idle leaves
    // half of -50, so -25. The extra 0.01 rad/s keeps the first case clear of the edge.
    for (auto [n, want] : {std::pair{idle + 100 * kRpmS + 0.01, -50.0}, {idle + 50 * kRpmS, -25.0}, {idle, 0.0}}) {
        IF.EngineIn.rotv = n;
        PTStrat_GasInterpret_Calc(&GI, &IF);
        EXPECT_NEAR(GI.Trq_trg, want, 1e-6) << n;
    }
    // The pedal is limited to 1, otherwise the torque would exceed TrqFull. The speed is still
    // idle, so the fade does not reduce a positive torque.
    IF.Gas = 1.5;
    PTStrat_GasInterpret_Calc(&GI, &IF);
    EXPECT_EQ(GI.Trq_trg, 300.0);
}

TEST_F(PTStrat, GasInterpretRefusesBadCurvesAndReferencePoints)
{
    // One fault per row: a curve not starting at pedal 0, a curve ending at 0.9 instead of 1, a
    // reference point that does not suit the mode, and an unknown mode.
    struct { const char* mode; const char* ref; std::vector<const char*> curve; const char* msg; } cases[] = {
        {"Curve", "AtEngine", {"0.1 0", "1 1"}, "T: first pedal value in curve 'PowerTrain.Control.GasInterpret.NormTrq' must be zero"},
        {"Curve", "AtEngine", {"0 0", "1 0.9"}, "last normed torque value in curve"},
        {"Linear", "AtWheels", {}, "T: PowerTrain.Control.GasInterpret.ReferencePoint = AtWheels is only possible with GIMode_Curve2D and PTKind_HEV_AxleSplit."},
        {"Foo", "AtEngine", {}, "PowerTrain.Control.GasInterpret.Mode = Foo is not a valid gas interpreter mode."},
    };
    for (const auto& c : cases) {
        // A fresh log and parameter set per case, so a message from an earlier row cannot satisfy
        // this one.
        PTLog log;
        PTParams q;
        q.set("PowerTrain.Control.GasInterpret.Mode", c.mode)
            .set("PowerTrain.Control.GasInterpret.RefPoint", c.ref)
            .set("PowerTrain.Control.GasInterpret.TrqZero", "0")
            .set("PowerTrain.Control.GasInterpret.TrqFull", "100");
        if (!c.curve.empty())
            q.text("PowerTrain.Control.GasInterpret.NormTrq", c.curve);
        EXPECT_EQ(PTStrat_GasInterpret_New(&ptControl.GasInterpret, q.inf, "PowerTrain.Control.", "T", &cfg), -1);
        EXPECT_TRUE(log.has(c.msg)) << log.all();
        // A refused setup must leave no curve pointer behind, as the same global structure is used
        // again by the next case.
        EXPECT_EQ(ptControl.GasInterpret.Curve, nullptr);
    }
}

TEST_F(PTStrat, GasInterpretCurve2DDoesNotFadeBySpeed)
{
    // The third column equals the second and does not depend on the first. With the pedal at 0 the
    // normed torque is 0, which maps to TrqZero, -50 Nm.
    p.set("PowerTrain.Control.GasInterpret.Mode", "Curve2D")
        .set("PowerTrain.Control.GasInterpret.TrqZero", "-50")
        .set("PowerTrain.Control.GasInterpret.TrqFull", "150")
        .set("PowerTrain.Control.GasInterpret.VelAmp", "100")
        .text("PowerTrain.Control.GasInterpret.NormTrq", {"0 0 0", "0 1 1", "1 0 0", "1 1 1"});
    tPTGasInterpret& GI = ptControl.GasInterpret;
    ASSERT_EQ(PTStrat_GasInterpret_New(&GI, p.inf, "PowerTrain.Control.", "T", &cfg), 0);
    // The limit of -277.5 m/s lies below any real speed, so the drag is not reduced even at
    // standstill with the engine off, as set next.
    EXPECT_NEAR(GI.v_lim_TrqDrag, -999 / 3.6, 1e-9);
    IF.EngineIn.Engine_on = 0;
    IF.Velocity = 0.0;
    IF.Gas = 0.0;
    PTStrat_GasInterpret_Calc(&GI, &IF);
    EXPECT_NEAR(GI.Trq_trg, -50.0, 1e-3);
}

/* ======================= Electric modes ======================= */

TEST_F(PTStrat, RegBrakeTakesTheSmallestWheelShare)
{
    tPTStratRegBrake* b = PTStrat_RegBrake_New(p.inf, "PowerTrain.Control.", "T", &cfg, -1);
    ASSERT_NE(b, nullptr);
    tPTStratRatioTable rt{};
    // Ratios between the machine and the wheels. Wheel 0 has 10, so its 300 Nm need 30 Nm at the
    // machine. Wheel 1 has 0, is not driven by it and must be left out rather than divided by.
    rt.r[0][PT_NWHEELS + 0] = 10.0;
    rt.r[0][PT_NWHEELS + 1] = 0.0;
    IF.WheelIn[0].Trq_BrakeReg_trg = 300.0;
    IF.WheelIn[1].Trq_BrakeReg_trg = 500.0;
    IF.ISGIn.rotv = 50.0;
    IF.ISGIn.TrqGen_max = -100.0;
    PTStrat_RegBrake_Calc(b, &IF, &rt, 0.0, 0.0, 0, 0);
    EXPECT_EQ(IF.ISGOut.Trq_trg, -30.0);
    // The request of -30 Nm is now beyond what the generator can do and is limited to -20.
    IF.ISGIn.TrqGen_max = -20.0;
    PTStrat_RegBrake_Calc(b, &IF, &rt, 0.0, 0.0, 0, 0);
    EXPECT_EQ(IF.ISGOut.Trq_trg, -20.0);
    /* the check: not below 2 km/h, nor with a positive demand */
    IF.BattLVIn.SOC = 50.0;
    IF.Velocity = 10.0;
    EXPECT_EQ(PTStrat_RegBrake_Check(b, &IF, StratMode_EngDrive, 0.0, 0), 1);
    EXPECT_EQ(PTStrat_RegBrake_Check(b, &IF, StratMode_EngDrive, 1.0, 0), 0);
    IF.Velocity = 1.9 / 3.6;
    EXPECT_EQ(PTStrat_RegBrake_Check(b, &IF, StratMode_EngDrive, 0.0, 0), 0);
    PTStrat_RegBrake_Delete(b);
}

TEST_F(PTStrat, ElecDriveHysteresis)
{
    tPTStratElecDrive* b = PTStrat_ElecDrive_New(p.inf, "PowerTrain.Control.", "T", &cfg, 0);
    ASSERT_NE(b, nullptr);
    IF.MotorIn[0].TrqMot_max = 200.0;
    IF.BattLVIn.SOC = 50.0;
    // The speed rows lie 5 % around 50 km/h: the mode is entered up to 47.5 and held up to 52.5.
    // The demand of -150 Nm shows that a negative demand does not block it.
    struct { int own; double D, v; int want; } cases[] = {
        {0, 200.0, 10.0, 1}, {0, 200.1, 10.0, 0}, {1, 180.0, 10.0, 1}, {1, 180.1, 10.0, 0},
        {0, -150.0, 47.5 / 3.6, 1}, {0, 0.0, 47.6 / 3.6, 0}, {1, 0.0, 52.5 / 3.6, 1}, {1, 0.0, 52.6 / 3.6, 0},
    };
    for (const auto& c : cases) {
        IF.Velocity = c.v;
        EXPECT_EQ(PTStrat_ElecDrive_Check(b, &IF, c.own ? StratMode_ElecDrive : StratMode_EngDrive, c.D, 0), c.want)
            << c.own << " " << c.D << " " << c.v;
    }
    PTStrat_ElecDrive_Delete(b);
}

TEST_F(PTStrat, BatteryManagementIntegratorsAgainstOracle)
{
    const auto o = stratOracle();
    ASSERT_FALSE(o.empty());
    cfg.ISG.Level = 1;   /* charges the high-voltage battery; the DC/DC feeds the low-voltage one */
    tPTStratBattMan* b = PTStrat_BattMan_New(p.inf, &cfg, "PowerTrain.Control", -1, 1, 1, 0);
    ASSERT_NE(b, nullptr);
    // The charge is set by hand and never reacts to the charging, so the integrators run open
    // loop. Both batteries start equal and must follow the same reference values.
    IF.BattLVIn.SOC = 60.0;
    IF.BattHVIn.SOC = 60.0;
    IF.ISGIn.rotv = 100.0;
    IF.ISGIn.TrqGen_max = -1000.0;
    IF.EngineIn.TrqFull = 1000.0;
    int n = 0;
    // The counts are cumulative: n is not reset, so the checks fall after 1, 10 and 5000 steps of
    // one run.
    for (int k : {1, 10, 5000}) {
        for (; n < k; n++) {
            // Set again before each call, because the block adds its charging torque to this
            // value. Otherwise the additions would pile up from step to step.
            IF.EngineOut.Trq_trg = 100.0;
            PTStrat_BattMan_Calc(b, &IF, StratMode_EngDrive, 0.001);
        }
        EXPECT_NEAR(b->HV.Int_SOC, o.at("battman_int_" + std::to_string(k)), 1e-9) << k;
        EXPECT_NEAR(b->LV.Int_SOC, o.at("battman_int_" + std::to_string(k)), 1e-9) << k;
    }
    /* charging torque: the integrators' power over the speed, on top of the engine torque */
    EXPECT_NEAR(IF.ISGOut.Trq_trg, -20.0, 1e-9);
    // 2000 W at 100 rad/s are 20 Nm: the ISG takes them as -20 and the engine supplies them on top
    // of its 100.
    EXPECT_NEAR(IF.EngineOut.Trq_trg, 120.0, 1e-9);
    EXPECT_NEAR(IF.PwrSupplyOut.Pwr_HV1toLV_trg, 2000.0, 1e-9);
    /* DC/DC stays 0 at or below the high-voltage SOC_min */
    IF.BattHVIn.SOC = 20.0;
    PTStrat_BattMan_Calc(b, &IF, StratMode_EngDrive, 0.001);
    EXPECT_EQ(IF.PwrSupplyOut.Pwr_HV1toLV_trg, 0.0);
    PTStrat_BattMan_Delete(b);
}

TEST_F(PTStrat, PwrExploitedAndConsumptionAgainstOracle)
{
    const auto o = stratOracle();
    ASSERT_FALSE(o.empty());
    // A constant 100 Nm up to 1000 rad/s, which covers the maximum of 6000 rpm (628 rad/s).
    const float x[2] = {0.0f, 1000.0f}, y[2] = {100.0f, 100.0f};
    cfg.Engine.TrqFull = LinMap_NewFlt(x, y, 2, 0);
    // The dictionary must be ready before PTConsump_New, which defines quantities in it; the reset
    // below is found there by name.
    DDict_Init();
    ASSERT_EQ(PTConsump_New(&ptControl.Consump, p.inf, "PowerTrain.Control.", "T", &cfg, 1, 0), 0);
    // With constant torque the power rises with speed, so the maximum is at the last step, 5999
    // rpm, about 62.8 kW.
    EXPECT_NEAR(ptControl.EnginePwr_max, 100.0 * 5999 * kRpmS, 1e-3);   /* 1 rpm steps below the maximum */
    IF.OperationState = PTOperState_Drive;
    ptControl.StrategyMode = StratMode_EngDrive;
    IF.EngineIn.rotv = 200.0;
    IF.EngineIn.Trq = 50.0;   /* b = 50 % of the full load at that speed */
    for (int k = 0; k < 100; k++)
        PTStrat_PwrExploited_Calc(&IF, 0.001);
    EXPECT_NEAR(ptControl.PwrExploited, o.at("pwrexp_100"), 1e-7);
    // After 0.1 s about 1 - 1/e of the final 50 % is reached, as with a first-order filter of 0.1
    // s.
    EXPECT_NEAR(ptControl.PwrExploited / 50.0, 0.630, 0.001);
    // Outside Drive the value drops to 0 at once instead of decaying through the filter.
    IF.OperationState = PTOperState_PowerOn;
    PTStrat_PwrExploited_Calc(&IF, 0.001);
    EXPECT_EQ(ptControl.PwrExploited, 0.0);

    tPTConsump& C = ptControl.Consump;
    Vehicle.v = 20.0;
    Vehicle.Distance = 100.0;
    IF.EngineIn.FuelFlow = 0.002;
    PTConsump_Calc(&C, &IF, 0.001);
    EXPECT_NEAR(C.Fuel.Act, o.at("fuel_act"), 1e-9);
    // Consumption per distance grows without bound as the speed nears zero, so it is capped at
    // 200; at exactly zero speed it is 0.
    Vehicle.v = 0.001;
    PTConsump_Calc(&C, &IF, 0.001);
    EXPECT_EQ(C.Fuel.Act, 200.0);
    Vehicle.v = 0.0;
    PTConsump_Calc(&C, &IF, 0.001);
    EXPECT_EQ(C.Fuel.Act, 0.0);
    // The absolute amount adds flow times step in each of the three calls, also at standstill: 3 *
    // 0.002 * 0.001.
    EXPECT_NEAR(C.Fuel.Abs, 0.006e-3, 1e-15);
    /* a reset restarts the counters from the distance at that moment */
    tDDictEntry* r = DDictFind("PT.Control.Consump.Reset");
    ASSERT_NE(r, nullptr);
    // The request is written through the dictionary and carried out by the next calculation, which
    // also clears it. That same step already counts again, hence one step's amount of 0.002e-3,
    // while the average is 0 as no distance has passed.
    DDictWrite(r, 1.0);
    Vehicle.Distance = 200.0;
    PTConsump_Calc(&C, &IF, 0.001);
    EXPECT_EQ(C.Reset, 0);
    EXPECT_EQ(C.Dist0, 200.0);
    EXPECT_NEAR(C.Fuel.Abs, 0.002e-3, 1e-15);
    EXPECT_EQ(C.Fuel.Avg, 0.0);
    // This object was created for fuel only, so the electric quantities are not defined. With
    // neither kind of consumption selected, creation fails.
    EXPECT_EQ(DDictFind("PT.Control.Consump.Elec.Act"), nullptr);
    EXPECT_EQ(PTConsump_New(&C, p.inf, "PowerTrain.Control.", "T", &cfg, 0, 0), -1);
    DDict_Cleanup();
    // The test owns the curve. Vehicle is global like ptControl, but the fixture does not reset
    // it, so it is restored here for later tests.
    LinMap_Delete(cfg.Engine.TrqFull);
    Vehicle_Init();
}

} // namespace
