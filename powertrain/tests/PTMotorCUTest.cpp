/* The motor control unit "Basic": torque limiting with feed-forward, the ignition off, the speed
 * limiter, the mode choice of an unset torque target, the warning and the refused motor count. */
#include "powertrain/tests/ptTestKinds.h"

#include "numerics/LinMap.h"
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>
#include "powertrain/components/PTEngineKinds.h"
#include "quantities/DDict.h"

namespace {

class PTMotorCUBasic : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTMotorCU_Basic_Register();
        DDict_Init();
        const float x[2] = {0.0f, 1000.0f}, mot[2] = {100.0f, 100.0f}, gen[2] = {50.0f, 50.0f};
        mot_ = LinMap_NewFlt(x, mot, 2, 0);
        gen_ = LinMap_NewFlt(x, gen, 2, 0);
        tPTMotorCfgIF& m = powerTrain.Motor[0].CfgIF;
        m.Ratio = 2.0;   /* 200 Nm motor, -100 Nm generator at the driven shaft */
        m.Mot.TrqMap = mot_;
        m.Gen.TrqMap = gen_;
        m.rotv_Mot_max = 101.0;
        m.rotv_Gen_max = 51.0;
        powerTrain.ISG.CfgIF = m;
        powerTrain.MotorCU.CfgIF.nMotor = 1;
    }
    void TearDown() override
    {
        PTMotorCU_Delete();
        LinMap_Delete(mot_);
        LinMap_Delete(gen_);
        DDict_Cleanup();
        PTFixture::TearDown();
    }
    void make()
    {
        p_.set("PowerTrain.MCU.Kind", "Basic");
        ASSERT_EQ(PTMotorCU_New(p_.inf), 0);
        C().Ignition = 1;
        for (tPTControlMachineOut* o : {&C().ISGOut, &C().MotorOut[0]})
            *o = {PT_NOTSET, PT_NOTSET, PT_NOTSET};
    }
    static tPTControlIF& C() { return PowerTrain.ControlIF; }
    static tPTMotorCUMachineOut& Out() { return PowerTrain.MotorCUIF.MotorOut[0]; }
    void step(double n, double trq = 0.0)
    {
        PowerTrain.MotorIF[0].rotv = n;
        PowerTrain.MotorIF[0].Trq = trq;
        PowerTrain.ISGIF.rotv = n;
        PTMotorCU_Calc(0.001);
    }
    PTParams p_;
    LinMap* mot_ = nullptr;
    LinMap* gen_ = nullptr;
};

TEST_F(PTMotorCUBasic, TorqueTargetLimitedWithFullFeedForward)
{
    make();
    C().MotorOut[0].Trq_trg = 500.0;
    C().ISGOut.Load = 0.0;
    step(10.0, 200.0);   /* no error left: the load is the feed-forward alone */
    EXPECT_DOUBLE_EQ(Out().TrqMot_max, 200.0);
    EXPECT_DOUBLE_EQ(Out().TrqGen_max, -100.0);
    EXPECT_DOUBLE_EQ(Out().Load, 1.0);
    C().MotorOut[0].Trq_trg = 100.0;
    step(10.0, 100.0);
    EXPECT_DOUBLE_EQ(Out().Load, 0.5);
    ASSERT_NE(DDictFind("PT.MCU.Motor.TrqMot_max"), nullptr);
    ASSERT_NE(DDictFind("PT.MCU.ISG.Load"), nullptr);
    EXPECT_EQ(DDictFind("PT.MCU.Motor1.Load"), nullptr);
}

TEST_F(PTMotorCUBasic, IgnitionOffClearsEverything)
{
    make();
    C().MotorOut[0].Trq_trg = 100.0;
    C().ISGOut.Load = 0.4;
    step(10.0);
    C().Ignition = 0;
    step(10.0);
    for (const tPTMotorCUMachineOut* o : {&Out(), &PowerTrain.MotorCUIF.ISGOut}) {
        EXPECT_EQ(o->Load, 0.0);
        EXPECT_EQ(o->TrqMot_max, 0.0);
        EXPECT_EQ(o->TrqGen_max, 0.0);
    }
}

TEST_F(PTMotorCUBasic, SpeedLimiterInLoadMode)
{
    make();
    C().ISGOut.Load = 0.0;
    /* limit 101 - 1 = 100 rad/s in motor mode; load mode counts an unset torque target as
     * negative, which at positive speed is generator mode: limit 50 rad/s */
    struct Case {
        double n, load, expect;
    } const cases[] = {{52.0, 0.5, 0.5 - 2.0}, {52.0, 0.0, 0.0}, {49.0, 0.5, 0.5}, {50.2, 0.5, 0.5 - 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        C().MotorOut[0].Load = c.load;
        step(c.n);
        EXPECT_NEAR(Out().Load, std::max(-1.0, c.expect), 1e-12);
    }
    /* motor mode with a torque target: 0.2 rad/s above its 100 rad/s */
    C().MotorOut[0].Load = PT_NOTSET;
    C().MotorOut[0].Trq_trg = 100.0;
    step(100.2, 100.0);
    EXPECT_NEAR(Out().Load, 0.5 - 0.2, 1e-9);
}

TEST_F(PTMotorCUBasic, UnsetTorqueTargetModeBySpeed)
{
    make();
    C().ISGOut.Load = 0.0;
    /* the speed target error clamps to the mode's limit: 100 rad/s (motor) or 50 rad/s (generator) */
    C().MotorOut[0].rotv_trg = 1000.0;
    step(0.3);
    EXPECT_NEAR(Out().Load, std::clamp(0.1 * (100.0 - 0.3) + std::clamp(50.0 * 99.7 * 0.001, -1.0, 1.0), -1.0, 1.0), 1e-12);
    PTMotorCU_Delete();
    make();
    C().ISGOut.Load = 0.0;
    C().MotorOut[0].rotv_trg = 1000.0;
    step(49.5);
    EXPECT_NEAR(Out().Load, 0.1 * 0.5 + 50.0 * 0.5 * 0.001, 1e-12);   /* generator limit 50 */
    PTMotorCU_Delete();
    make();
    C().ISGOut.Load = 0.0;
    C().MotorOut[0].rotv_trg = 1000.0;
    step(-0.3);   /* below 0.5 rad/s with a negative target: motor mode, limit 100 */
    EXPECT_NEAR(Out().Load, 1.0, 1e-12);
    PTMotorCU_Delete();
    make();
    C().ISGOut.Load = 0.0;
    C().MotorOut[0].rotv_trg = 1000.0;
    step(1.0);   /* generator mode: the error is to 50 rad/s */
    EXPECT_NEAR(Out().Load, 1.0, 1e-12);
}

TEST_F(PTMotorCUBasic, EarlySubStepsLookLimitsUpOnlyForATorqueTarget)
{
    /* 100 Nm at 0 rad/s rising by 1 Nm per rad/s (exact in floats), times the ratio 2 */
    const float x[2] = {0.0f, 1024.0f}, y[2] = {100.0f, 1124.0f};
    LinMap* slope = LinMap_NewFlt(x, y, 2, 0);
    powerTrain.Motor[0].CfgIF.Mot.TrqMap = powerTrain.Motor[0].CfgIF.Gen.TrqMap = slope;
    make();
    C().ISGOut.Load = 0.0;
    C().MotorOut[0].Trq_trg = 140.0;
    step(10.0, 140.0);   /* a last sub-step: limit 240 Nm, no error, the feed-forward alone */
    EXPECT_DOUBLE_EQ(Out().TrqMot_max, 240.0);
    EXPECT_DOUBLE_EQ(Out().Load, 140.0 / 240.0);
    powerTrain.EarlySubStep = 1;
    step(20.0, 140.0);   /* an early one with a torque target takes the limit at its own speed */
    EXPECT_DOUBLE_EQ(Out().TrqMot_max, 280.0);
    EXPECT_DOUBLE_EQ(Out().TrqGen_max, -280.0);
    EXPECT_DOUBLE_EQ(Out().Load, 0.5);
    C().MotorOut[0].Trq_trg = PT_NOTSET;
    C().MotorOut[0].Load = 0.3;
    step(30.0);   /* load mode: no limit needed before the last sub-step */
    EXPECT_DOUBLE_EQ(Out().Load, 0.3);
    powerTrain.EarlySubStep = 0;
    step(30.0);
    EXPECT_DOUBLE_EQ(Out().TrqMot_max, 320.0);
    EXPECT_DOUBLE_EQ(Out().TrqGen_max, -320.0);
    EXPECT_DOUBLE_EQ(Out().Load, 0.3);
    PTMotorCU_Delete();
    LinMap_Delete(slope);
}

TEST_F(PTMotorCUBasic, LoadCommandOfAnEarlySubStepIsTheLastOnesBitForBit)
{
    /* an early sub-step takes a load command without a call; the last one the whole machine step */
    make();
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double speeds[] = {0.0, -0.0, 0.4999, 0.5, 49.9, 50.0, 50.5, 99.0, 100.5, -99.0, -100.5, nan, inf, -inf};
    const double loads[] = {0.0, -0.0, 0.3, -0.7, 1.0, 1.5, -2.0, nan, inf, -inf};
    auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    for (double n : speeds)
        for (double L : loads) {
            C().ISGOut.Load = C().MotorOut[0].Load = L;
            powerTrain.EarlySubStep = 1;
            step(n);
            const double isg = PowerTrain.MotorCUIF.ISGOut.Load, mot = Out().Load;
            powerTrain.EarlySubStep = 0;
            step(n);
            EXPECT_EQ(bits(isg), bits(PowerTrain.MotorCUIF.ISGOut.Load)) << "n " << n << " load " << L;
            EXPECT_EQ(bits(mot), bits(Out().Load)) << "n " << n << " load " << L;
        }
}

TEST_F(PTMotorCUBasic, LaterEarlySubStepsSkippedOnlyWhereTheStepWouldRepeatItself)
{
    /* A Generic cycle: a first early sub-step, a later early one at another speed (skipped when
     * the first left the unit steady), then the last. The outputs of the later ones must be the
     * full step's to the bit, the skip allowed or not. */
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int ignition;
        double isgLoad, motLoad, motTrq, motRotv;
    } const cases[] = {
        {1, 0.0, 0.0, PT_NOTSET, PT_NOTSET},  {1, -0.0, 0.0, PT_NOTSET, PT_NOTSET},
        {1, 0.0, 0.4, PT_NOTSET, PT_NOTSET},  {1, 0.6, 0.0, PT_NOTSET, PT_NOTSET},
        {1, nan, 0.0, PT_NOTSET, PT_NOTSET},  {1, 0.0, 0.0, 60.0, PT_NOTSET},
        {1, 0.0, PT_NOTSET, PT_NOTSET, 80.0}, {0, 0.5, 0.5, 150.0, PT_NOTSET},
    };
    auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    auto outputs = [&] {
        std::vector<uint64_t> v;
        for (const tPTMotorCUMachineOut* o : {&PowerTrain.MotorCUIF.ISGOut, &Out()})
            for (double x : {o->Load, o->TrqMot_max, o->TrqGen_max})
                v.push_back(bits(x));
        return v;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        std::vector<uint64_t> got[2];
        for (int skip = 0; skip < 2; skip++) {
            make();
            PowerTrain.MotorCUIF.ISGOut = Out() = tPTMotorCUMachineOut{};
            C().Ignition = c.ignition;
            C().ISGOut.Load = c.isgLoad;
            C().MotorOut[0] = {c.motLoad, c.motTrq, c.motRotv};
            const double speeds[] = {49.0, 99.5, 100.7};   /* the last two near the speed limit */
            const int early[] = {1, 1, 0}, later[] = {0, skip, 1};
            for (int s = 0; s < 3; s++) {
                powerTrain.EarlySubStep = early[s];
                powerTrain.LaterSubStep = later[s];
                step(speeds[s], 20.0 * s);
                const auto o = outputs();
                got[skip].insert(got[skip].end(), o.begin(), o.end());
            }
            powerTrain.EarlySubStep = powerTrain.LaterSubStep = 0;
            PTMotorCU_Delete();
        }
        EXPECT_EQ(got[0], got[1]);
    }
}

TEST_F(PTMotorCUBasic, NoTargetWarnsAndTooManyMotorsRefused)
{
    make();
    PTLog log;
    C().MotorOut[0].Load = 0.3;
    step(10.0);
    EXPECT_TRUE(log.has("MCU Basic motor -1: target speed, torque and load are simultaneously set to NOTSET"));
    EXPECT_EQ(PowerTrain.MotorCUIF.ISGOut.Load, 0.0);
    PTMotorCU_Delete();
    powerTrain.MotorCU.CfgIF.nMotor = 5;
    EXPECT_EQ(PTMotorCU_New(p_.inf), -1);
    EXPECT_TRUE(log.has("at most 4 are supported"));
}

} // namespace
