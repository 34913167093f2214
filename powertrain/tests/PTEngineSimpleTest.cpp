/* The engine kinds Dummy, Linear, DVA and Sherpa: the Linear torque law, the standstill fade and
 * sign rule shared by all, the checks of their News and the curves a DVA engine owns. */
#include "powertrain/tests/ptTestKinds.h"

#include "numerics/NumUtil.h"
#include "powertrain/components/PTEngineKinds.h"
#include "quantities/DDict.h"

#include <cmath>

namespace {

constexpr double RpmE = 0.104719755;

class PTEngineKindsT : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTEngine_Dummy_Register();
        PTEngine_Linear_Register();
        PTEngine_DVA_Register();
        PTEngine_Sherpa_Register();
        DDict_Init();
    }
    void TearDown() override
    {
        PTEngine_Delete();
        DDict_Cleanup();
        PTFixture::TearDown();
    }
    static PTParams& linear(PTParams& p)
    {
        return p.set("PowerTrain.Engine.Kind", "Linear")
            .set("PowerTrain.Engine.PowerRatio", "200")
            .set("PowerTrain.Engine.SpeedRange", "1000 5000")
            .set("PowerTrain.Engine.Crankshaft.Orientation", "y-axis")
            .set("PowerTrain.Engine.Bdy.mass", "150")
            .set("PowerTrain.Engine.Bdy.I", "1 1 1");
    }
    static PTParams& dva(PTParams& p, const char* kind)
    {
        return p.set("PowerTrain.Engine.Kind", kind)
            .text("PowerTrain.Engine.TrqFull", {"0 100", "6000 200"})
            .text("PowerTrain.Engine.TrqDrag", {"0 -10", "6000 -40"})
            .text("PowerTrain.Engine.TrqOpt", {"0 50", "6000 100"})
            .set("PowerTrain.Engine.Bdy.mass", "150")
            .set("PowerTrain.Engine.Bdy.I", "1 1 1");
    }
    /* The engine's torque after one step at n rad/s. */
    static double trq(double n, double load, int ign = 1, double fuel = 50.0)
    {
        tPTEngineIF& IF = PowerTrain.EngineIF;
        const tPTClassSlot& K = powerTrain.Engine.K;
        IF.Ignition = ign;
        IF.Load = load;
        IF.FuelLevel = fuel;
        IF.rotv = n;
        IF.Trq = 12345.0;
        Model_SlotFunc<int(void*, tPTEngineIF*, double)>(&K.Descr, MODEL_SLOT_CALC)(K.Inst, &IF, 0.001);
        return IF.Trq;
    }
};

TEST_F(PTEngineKindsT, LinearTorqueLaw)
{
    PTParams p;
    ASSERT_EQ(PTEngine_New(linear(p).inf), 0);
    const double lo = 1000 * RpmE, hi = 5000 * RpmE;
    struct Case {
        double n, load, fuel;
        int ign;
        double expect;
    } const cases[] = {
        {lo, 0.0, 50, 1, 10.0},          {hi, 0.0, 50, 1, -90.0},        {0.5 * lo, 0.0, 50, 1, -40.0},
        {lo, 0.001, 50, 1, 0.2},         {3000 * RpmE, 0.001, 50, 1, 0.2}, {hi, 0.001, 50, 1, 0.2},
        {3000 * RpmE, 0.8, 0, 1, -40.0},  /* empty tank: the drag line whatever the load */
        {hi + 50 * RpmE, 0.5, 50, 1, 50.0}, /* half-way to zero 100 rpm above the range */
        {0.5 * lo, 0.5, 50, 1, 100.0 - 0.5 * 190.0},
        {-3000 * RpmE, 0.0, 50, 0, 80.0}, /* ignition off, negative speed: +80 */
        {3000 * RpmE, 0.5, 50, 0, -80.0},
        {0.0, 0.5, 50, 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_NEAR(trq(c.n, c.load, c.ign, c.fuel), c.expect, 1e-9);
    }
    /* the 2 rpm fade: half the raw torque at +-1 rpm (the raw one is mirrored) */
    const double raw1 = 10.0 - (100.0 / lo) * (lo - 1 * RpmE);
    EXPECT_NEAR(trq(1 * RpmE, 0.0), 0.5 * raw1, 1e-6);
    EXPECT_NEAR(trq(-1 * RpmE, 0.0), -0.5 * raw1, 1e-6);
    EXPECT_EQ(PowerTrain.EngineIF.Inert, 0.1);
    EXPECT_NEAR(powerTrain.Engine.CfgIF.rotv_max, hi, 1e-12);
    EXPECT_NEAR(powerTrain.Engine.CfgIF.rotv_off, lo, 1e-6);
    EXPECT_NEAR(powerTrain.Engine.CfgIF.CrankAxis[1], 1.0, 1e-12);
}

TEST_F(PTEngineKindsT, LinearNewFailsOnEveryError)
{
    struct Case {
        const char* key;
        const char* value;
        const char* msg;
    } const cases[] = {
        {"PowerTrain.Engine.SpeedRange", "3000 1000",
         "Wrong SpeedRange boundary (rotv_Min=3000.0rpm, rotv_Max=1000.0rpm)"},
        {"PowerTrain.Engine.TrqKl15Off", "0", "Engine torque for Kl15 off has to be negative"},
        {"PowerTrain.Engine.I", "-1", "Engine inertia isn't allowed to be zero or negative"},
        {"PowerTrain.Engine.Crankshaft.Orientation", "w-axis", "w-axis is not a valid crankshaft orientation"},
        {"PowerTrain.Engine.Crankshaft.Orientation", "", "No entry"},
        {"PowerTrain.Engine.rotvOff", "-5", "No positive engine stalling velocity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        PTParams p;
        linear(p).set(c.key, c.value);
        PTLog log;
        EXPECT_EQ(PTEngine_New(p.inf), -1);
        EXPECT_TRUE(log.has(c.msg)) << log.all();
        PTEngine_Delete();
    }
}

TEST_F(PTEngineKindsT, DVAAndSherpaTakeTheirQuantity)
{
    struct Case {
        const char* kind;
        const char* quant;
        int place;
    } const cases[] = {{"DVA", "PT.Engine.DVA.Trq", DVA_VC}, {"Sherpa", "PT.Engine.Sherpa.Trq", DVA_None}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PTParams p;
        dva(p, c.kind).set("PowerTrain.Engine.TrqKl15Off", "0");
        PTLog log;
        ASSERT_EQ(PTEngine_New(p.inf), 0);   /* the corrected Kl15 error does not fail */
        EXPECT_TRUE(log.has("Engine torque for Kl15 off has to be negative ('PowerTrain.Engine.TrqKl15Off')"));
        tDDictEntry* e = DDictFind(c.quant);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Place, c.place);
        *static_cast<double*>(e->Addr) = 120.0;
        EXPECT_DOUBLE_EQ(trq(100.0, 0.3), 120.0);
        EXPECT_DOUBLE_EQ(trq(-100.0, 0.3), -120.0);
        EXPECT_NEAR(trq(1 * RpmE, 0.3), 60.0, 1e-6);
        EXPECT_EQ(trq(0.0, 0.3), 0.0);
        EXPECT_DOUBLE_EQ(trq(-100.0, 0.3, 0), 80.0);   /* -80 used */
        /* the curves belong to the instance now: the class frees none of them */
        EXPECT_EQ(powerTrain.Engine.CfgIF.OwnsMaps, 0);
        ASSERT_NE(powerTrain.Engine.CfgIF.TrqOpt, nullptr);
        PTEngine_Delete();   /* ASan: each curve freed once */
        /* the quantity now points at a spare, not into the freed record */
        e = DDictFind(c.quant);
        ASSERT_NE(e, nullptr);
        *static_cast<double*>(e->Addr) = 1.0;
    }
}

TEST_F(PTEngineKindsT, DummyOnlyNamesItsSpeedsAndWritesNoTorque)
{
    PTParams p;
    p.set("PowerTrain.Engine.Kind", "Dummy").set("PowerTrain.Engine.nIdle", "900");
    ASSERT_EQ(PTEngine_New(p.inf), 0);
    EXPECT_NEAR(powerTrain.Engine.CfgIF.rotv_idle, 900 * RpmE, 1e-12);
    EXPECT_NEAR(powerTrain.Engine.CfgIF.rotv_off, 500 * RpmE, 1e-12);
    EXPECT_EQ(trq(100.0, 1.0), 12345.0);
}

} // namespace
