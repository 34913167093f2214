/* The gearbox building blocks (gear selection by mode, the timed ratio change, efficiencies and
 * losses, park lock), the gearbox kinds (Manual against the oracle of pt_transm_oracle.py, the
 * checks of its New, NoGearBox, Dummy, DVA) and the motor gearboxes. */
#include "powertrain/tests/ptTestKinds.h"
#include "powertrain/tests/ptOracleRows.h"

#include "powertrain/components/PTTransmKinds.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Ends with the dot, so that a key name can be appended directly.
constexpr const char* Pre = "PowerTrain.GearBox.";

using GearsPtr = std::unique_ptr<tPTGearBoxGears, decltype(&PTGearBox_GearsDelete)>;
using EffPtr = std::unique_ptr<tPTGearBoxEff, decltype(&PTGearBox_EffDelete)>;

// Tests on two levels: the building blocks alone, through gears() and eff() on a test's own
// parameters, and whole gearboxes in the global slots, through PTGearBox_New and step() or
// PTGearBoxM_New and PTGearBoxM_Calc.
class PTGearBoxKinds : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTGearBox_Dummy_Register();
        PTGearBox_NoGearBox_Register();
        PTGearBox_Manual_Register();
        PTGearBox_DVA_Register();
        DDict_Init();
    }
    void TearDown() override
    {
        PTGearBox_Delete();
        // Covers all motor slots, whether or not the test has filled them, so deleting an empty
        // one has to be harmless.
        for (int k = 0; k < PT_NGEARBOXM; k++)
            PTGearBoxM_Delete(k);
        // The tests' PTParams are locals and gone by now; unbinding keeps these ids from pointing
        // at them.
        for (int id : {InfoParamId_PTGearBoxM, InfoParamId_PTGearBoxM1, InfoParamId_PTGearBoxM2})
            InfoParam_Bind(id, nullptr);
        DDict_Cleanup();
        PTFixture::TearDown();
    }
    // Holds null if the table was refused, which the tests check. Otherwise the pointer frees the
    // gears at the end of its scope.
    static GearsPtr gears(PTParams& p) { return GearsPtr(PTGearBox_GearsNew(p.inf, Pre, "GB"), &PTGearBox_GearsDelete); }
    // The gear counts come from the caller and needn't match the length of the efficiency list.
    static EffPtr eff(PTParams& p, int nF, int nB)
    {
        return EffPtr(PTGearBox_EffNew(p.inf, nF, nB, Pre, "GB"), &PTGearBox_EffDelete);
    }
    static tPTGearBoxIF& IF() { return PowerTrain.GearBoxIF; }
    // Runs the calculation of the kind in the slot without the frame, so the speed and angle of
    // the output stay as the test wrote them.
    static void step(double dt = 0.001)
    {
        const tPTClassSlot& K = powerTrain.GearBox.K;
        Model_SlotFunc<int(void*, tPTGearBoxIF*, double)>(&K.Descr, MODEL_SLOT_CALC)(K.Inst, &IF(), dt);
    }
    // A valid Manual gearbox from which tests change or remove single keys. It has four forward
    // gears but two efficiencies; gears 3 and 4 take the last one, 0.97.
    static PTParams& manual(PTParams& p)
    {
        return p.set("PowerTrain.GearBox.Kind", "Manual")
            .set("PowerTrain.GearBox.iForwardGears", "3.5 2.0 1.3 1.0")
            .set("PowerTrain.GearBox.iBackwardGears", "-3.2")
            .set("PowerTrain.GearBox.nFit", "200")
            .set("PowerTrain.GearBox.I_in", "0.0001")
            .set("PowerTrain.GearBox.I_out", "0.05")
            .set("PowerTrain.GearBox.LossKind", "Constant")
            .set("PowerTrain.GearBox.EtaForwardGears", "0.98 0.97")
            .set("PowerTrain.GearBox.EtaBackwardGears", "0.95")
            .set("PowerTrain.GearBox.Bdy.mass", "40")
            .set("PowerTrain.GearBox.Bdy.I", "1 1 1");
    }
};

TEST_F(PTGearBoxKinds, GearSelectionByMode)
{
    // The mode follows from the table. With backward gears (0) the target keeps its sign and is
    // limited: -5 becomes -2 and 9 becomes 2. With several forward gears only (1) the sign is
    // dropped, so -2 selects gear 2. A single forward gear (2) stays engaged whatever the target,
    // even with park set. In modes 0 and 1 the target -9 gives neutral with park set, but the
    // outermost gear without it.
    struct Case {
        const char* fwd;
        const char* bwd;   /* NULL: none */
        int mode, park, x, gear;
    } const cases[] = {
        {"3.5 2.0 1.3 1.0", nullptr, 1, 0, -2, 2}, {"3.5 2.0 1.3 1.0", nullptr, 1, 0, 7, 4},
        {"3.5 2.0 1.3 1.0", nullptr, 1, 1, -9, 0}, {"3.5 2.0 1.3 1.0", nullptr, 1, 0, -9, 4},
        {"3.5", nullptr, 2, 0, 3, 1},              {"3.5", nullptr, 2, 1, -9, 1},
        {"3.5 2.0", "-3.2 -4", 0, 0, -5, -2},      {"3.5 2.0", "-3.2 -4", 0, 0, 9, 2},
        {"3.5 2.0", "-3.2 -4", 0, 1, -9, 0},       {"3.5 2.0", "-3.2 -4", 0, 0, -1, -1},
        {"3.5", "-3.2", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PTParams p;
        p.set("PowerTrain.GearBox.iForwardGears", c.fwd).set("PowerTrain.GearBox.nFit", "100");
        if (c.bwd)
            p.set("PowerTrain.GearBox.iBackwardGears", c.bwd);
        GearsPtr g = gears(p);
        ASSERT_TRUE(g) << c.fwd;
        EXPECT_EQ(g->Mode, c.mode) << c.fwd;
        // nFit is in milliseconds: 100 gives 0.1 s.
        EXPECT_DOUBLE_EQ(g->tSwitch, 0.1);
        // Both tables are indexed by the positive gear number, so gear -2 reads iBwd[2]. Entry 0
        // of the forward table is neutral.
        const double ratio = c.gear < 0 ? g->iBwd[-c.gear] : g->iFwd[c.gear];
        // Takes gear and ratio at once, without a ramp, which makes it fit to set a start state.
        PTGearBox_GearsSet(g.get(), c.park, c.x);
        EXPECT_EQ(g->GearNo, c.gear) << c.fwd << " " << c.x;
        EXPECT_EQ(g->i, ratio);
        /* the switch reaches the same gear and ratio by its ramp */
        if (!c.park) {
            // Starts from a gear other than the expected one so that there is something to change.
            // With a single gear the 2 is limited to 1 again and the switch has nothing to do.
            PTGearBox_GearsSet(g.get(), 0, c.gear == 1 ? 2 : 1);
            tPTGearBoxIF gif{};
            gif.GearNoTrg = c.x;
            // SwitchNGears is still 0 before the first call, so the first pass is forced. After
            // that 0 means that the change has ended, and the limit of 1000 steps stops a change
            // that would not end.
            for (int k = 0; k < 1000 && (k == 0 || g->SwitchNGears != 0); k++)
                PTGearBox_GearsSwitch(g.get(), &gif, 0.001);
            EXPECT_EQ(gif.GearNo, c.gear) << c.fwd << " " << c.x;
            EXPECT_EQ(gif.i, ratio);
        }
    }
}

/* A target left "not set" (what a transmission control unit that is not there passes on) is no
 * request: the gearbox keeps its gear; limited to the table it gave the last backward gear (or
 * the top gear without backward gears). A motor gearbox in neutral takes the first forward
 * gear. */
TEST_F(PTGearBoxKinds, NotSetTargetKeepsTheGearOrTakesTheFirst)
{
    struct Case {
        const char* bwd;   /* NULL: none */
        int from, gear;
    } const cases[] = {{"-3.2", 0, 0}, {"-3.2", 2, 2}, {"-3.2", -1, -1}, {nullptr, 0, 0}, {nullptr, 2, 2}};
    for (const Case& c : cases) {
        PTParams p;
        p.set("PowerTrain.GearBox.iForwardGears", "3.5 2.0").set("PowerTrain.GearBox.nFit", "100");
        if (c.bwd)
            p.set("PowerTrain.GearBox.iBackwardGears", c.bwd);
        GearsPtr g = gears(p);
        ASSERT_TRUE(g);
        PTGearBox_GearsSet(g.get(), 0, c.from);
        tPTGearBoxIF gif{};
        gif.GearNoTrg = PT_NOTSET;
        // One second, ten times the change time of 0.1 s, so a change started by mistake would
        // have ended and would show in the gear.
        for (int k = 0; k < 1000; k++)
            PTGearBox_GearsSwitch(g.get(), &gif, 0.001);
        EXPECT_EQ(gif.GearNo, c.gear) << (c.bwd ? "with" : "without") << " backward gear, from " << c.from;
    }

    /* a motor gearbox with a backward gear and no control unit's target drives forwards */
    PTParams m;
    // The two ratios differ only in sign, so a wrongly chosen backward gear would show in the sign
    // of torque and speed.
    m.set("PowerTrain.GearBoxM.Kind", "Manual").set("PowerTrain.GearBoxM.iForwardGears", "8.0");
    m.set("PowerTrain.GearBoxM.iBackwardGears", "-8.0").set("PowerTrain.GearBoxM.nFit", "0");
    m.set("PowerTrain.GearBoxM.LossKind", "none");
    m.set("PowerTrain.GearBoxM.Bdy.mass", "0").set("PowerTrain.GearBoxM.Bdy.I", "0 0 0");
    ASSERT_EQ(PTGearBoxM_New(m.inf, 0), 0);
    PowerTrain.TransmCUIF.GearBoxM_Out[0].GearNoTrg = PT_NOTSET;
    PowerTrain.TransmCUIF.GearBoxM_Out[0].Clutch.Pos = 0.0;
    PowerTrain.MotorIF[0].Trq = 10.0;
    PowerTrain.MotorIF[0].Inert = 0.1;
    PowerTrain.DriveLineIF.DriveOut[0].rotv_in = 5.0;
    for (int k = 0; k < 100; k++)
        ASSERT_EQ(PTGearBoxM_Calc(0.001, 0, 0), 0);
    EXPECT_EQ(PowerTrain.GearBoxMIF[0].GearNo, 1);
    // In gear 1 the torque is 10 * 8 and the motor turns at 5 * 8 = 40 rad/s. In the backward gear
    // both would be negative.
    EXPECT_GT(PowerTrain.DriveLineIF.DriveIn[0].Trq_in, 0.0);
    EXPECT_GT(PowerTrain.MotorIF[0].rotv, 0.0);
    PTGearBoxM_Delete(0);
}

TEST_F(PTGearBoxKinds, RatioChangeDurationAndGearNumber)
{
    // nFit gives the duration in milliseconds; 0 and negative values fall back to 50.
    struct Case {
        const char* nFit;
        int steps;   /* until the gear switches, dt 1 ms */
    } const cases[] = {{"200", 200}, {"0", 50}, {"-3", 50}, {"100", 100}};
    for (const Case& c : cases) {
        PTParams p;
        p.set("PowerTrain.GearBox.iForwardGears", "3.5 2.0 1.3 1.0").set("PowerTrain.GearBox.nFit", c.nFit);
        GearsPtr g = gears(p);
        ASSERT_TRUE(g);
        PTGearBox_GearsSet(g.get(), 0, 1);
        tPTGearBoxIF gif{};
        gif.GearNo = 1;
        gif.GearNoTrg = 2;
        int k = 0;
        double last = 3.5;
        for (; k < 1000; k++) {
            PTGearBox_GearsSwitch(g.get(), &gif, 0.001);
            if (gif.GearNo == 2)
                break;
            ASSERT_EQ(gif.GearNo, 1) << "the gear switches only when the ratio change ends";
            // The ratio has to fall in each step and may not pass the new gear's 2.0, so a ramp
            // that stalls or overshoots fails here.
            ASSERT_LT(gif.i, last);
            ASSERT_GE(gif.i, 2.0);
            last = gif.i;
        }
        // k is the index of the step in which the gear switched; one step either way is left for
        // rounding in the summed time.
        EXPECT_NEAR(k, c.steps, 1) << c.nFit;
        EXPECT_EQ(gif.i, 2.0) << "the change ends exactly on the gear's ratio";
        EXPECT_EQ(g->SwitchNGears, 0);
    }
}

TEST_F(PTGearBoxKinds, ChangesAcrossNeutralEndInOneStep)
{
    PTParams p;
    p.set("PowerTrain.GearBox.iForwardGears", "3.5 2.0").set("PowerTrain.GearBox.iBackwardGears", "-3.2");
    // A long change time, so that a ramp would be plain to see: at 0.5 s one step of 1 ms could
    // not reach the new ratio.
    p.set("PowerTrain.GearBox.nFit", "500");
    GearsPtr g = gears(p);
    ASSERT_TRUE(g);
    PTGearBox_GearsSet(g.get(), 0, 2);
    tPTGearBoxIF gif{};
    // The sequence goes into neutral, out of it, and directly from forward to backward and back.
    // No ramp is run in these changes, as it would have to start at, end at or pass through the
    // ratio 0.
    struct Step {
        int target;
        double ratio;
    } const seq[] = {{0, 0.0}, {1, 3.5}, {-1, -3.2}, {2, 2.0}, {0, 0.0}, {-1, -3.2}};
    for (const Step& s : seq) {
        gif.GearNoTrg = s.target;
        PTGearBox_GearsSwitch(g.get(), &gif, 0.001);
        EXPECT_EQ(gif.GearNo, s.target);
        EXPECT_EQ(gif.i, s.ratio);
    }
    /* the ratio offset of the class shows in the interface only */
    PowerTrain.GearBox.i_Ext = 0.25;
    // The target is still -1, so the gear stays. The offset gives -2.95 in the interface while the
    // gears keep -3.2; stored there, it would be added again in each step.
    PTGearBox_GearsSwitch(g.get(), &gif, 0.001);
    EXPECT_EQ(gif.i, -3.2 + 0.25);
    EXPECT_EQ(g->i, -3.2);
}

TEST_F(PTGearBoxKinds, ChangeBetweenGearsOfOneRatioEnds)
{
    PTParams p;
    // Both gears have the ratio 2.0, so there is no difference to ramp over. The change has to end
    // in the first step and not wait for a ratio that doesn't move.
    p.set("PowerTrain.GearBox.iForwardGears", "2.0 2.0").set("PowerTrain.GearBox.nFit", "200");
    GearsPtr g = gears(p);
    ASSERT_TRUE(g);
    PTGearBox_GearsSet(g.get(), 0, 1);
    tPTGearBoxIF gif{};
    gif.GearNoTrg = 2;
    PTGearBox_GearsSwitch(g.get(), &gif, 0.001);
    EXPECT_EQ(gif.GearNo, 2);
    EXPECT_EQ(g->SwitchNGears, 0);
}

TEST_F(PTGearBoxKinds, GearTableLimits)
{
    // 43 entries of four characters, one more than the table takes.
    std::string many;
    for (int k = 0; k < 43; k++)
        many += "1.5 ";
    for (const char* key : {"iForwardGears", "iBackwardGears"}) {
        PTLog log;
        PTParams p;
        p.set("PowerTrain.GearBox.iForwardGears", "3 2").set("PowerTrain.GearBox.nFit", "100");
        // Replaces the short forward list or adds a backward one, so that just one of the two
        // lists is too long in each round.
        p.set((std::string(Pre) + key).c_str(), many.c_str());
        EXPECT_FALSE(gears(p)) << key;
        // The second letter of the key, F or B, tells which word the message has to contain.
        const char* which = key[1] == 'F' ? "forward" : "backward";
        EXPECT_TRUE(log.has(std::string("GB: Wrong number of ") + which + " gears, got 43 (0 .. 42)")) << log.all();
    }
    // Cuts off the last entry, "1.5 ", which leaves the 42 that are still accepted.
    many.resize(many.size() - 4);
    PTParams p;
    p.set("PowerTrain.GearBox.iForwardGears", many.c_str()).set("PowerTrain.GearBox.nFit", "100");
    GearsPtr g = gears(p);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->nFGears, 42);
}

TEST_F(PTGearBoxKinds, EfficienciesAndLosses)
{
    PTParams p;
    p.set("PowerTrain.GearBox.LossKind", "Constant").set("PowerTrain.GearBox.EtaForwardGears", "0.98 0.97");
    EffPtr e = eff(p, 4, 1);
    ASSERT_TRUE(e);
    /* the loss lies on the side the power leaves: the input's torque and speed of one sign
     * (also both negative) pass eta, opposite signs pass 1/eta, blended over 0.1 rad/s */
    const double blend = 0.98 + (1 / 0.98 - 0.98) * 0.5;
    // Gear 4 is beyond the list of two and takes the last efficiency, 0.97; neutral loses nothing.
    // At speed 0 either torque sign still passes eta, and the blend begins beyond that: torque 100
    // at -0.05 rad/s is halfway to 1/eta, a factor of about 1.0002.
    struct Case {
        int gear;
        double T, w, expect;
    } const cases[] = {
        {1, 100, 50, 100 * 3 * 0.98},   {2, 100, 50, 100 * 3 * 0.97},  {4, 100, 50, 100 * 3 * 0.97},
        {4, -100, 50, -100 * 3 / 0.97}, {0, 100, 50, 100 * 3},         {-1, 100, 50, 100 * 3}, /* no backward table: 1 */
        {1, -100, -50, -100 * 3 * 0.98}, {1, 100, -50, 100 * 3 / 0.98}, {1, 100, 0, 100 * 3 * 0.98},
        {1, -100, 0, -100 * 3 * 0.98},   {1, 100, -0.05, 100 * 3 * blend}, {1, -100, 0.05, -100 * 3 * blend},
    };
    for (const Case& c : cases) {
        double out = 0, eta = 0;
        // The ratio is an argument and isn't looked up from the gear; the gear only selects the
        // efficiency.
        PTGearBox_EffApply(e.get(), c.gear, 3.0, c.T, c.w, &out, &eta);
        EXPECT_NEAR(out, c.expect, 1e-9) << c.gear << " " << c.T << " " << c.w;
    }

    /* a torque loss fades out towards standstill */
    PTParams q;
    q.set("PowerTrain.GearBox.LossKind", "Linear2D").set("PowerTrain.GearBox.Vel2ZeroSpeed", "10");
    // The table is flat at 2, so a change in the loss comes from the fade alone. Below a speed of
    // 10 the loss shrinks in proportion: at 5 it is 1, and (50 - 1) * 2 = 98 comes out.
    q.text("PowerTrain.GearBox.1.TrqLossForwardGears", {"0 0 2", "0 6000 2", "100 0 2", "100 6000 2"});
    EffPtr l = eff(q, 1, 0);
    ASSERT_TRUE(l);
    for (auto [w, loss] : {std::pair{0.0, 0.0}, {5.0, 1.0}, {10.0, 2.0}, {300.0, 2.0}}) {
        double out = 0, got = 0;
        PTGearBox_EffApply(l.get(), 1, 2.0, 50.0, w, &out, &got);
        EXPECT_NEAR(got, loss, 1e-6) << w;
        EXPECT_NEAR(out, (50.0 - loss) * 2.0, 1e-5) << w;
    }

    PTParams r;
    r.set("PowerTrain.GearBox.LossKind", "EtaLinear2D");
    r.text("PowerTrain.GearBox.1.EtaForwardGears", {"0 0 0.9", "0 6000 0.9", "100 0 0.9", "100 6000 0.9"});
    EffPtr m = eff(r, 1, 0);
    ASSERT_TRUE(m);
    double out = 0, eta = 0;
    // Torque and speed have opposite signs, so the efficiency read from the table divides: -100 /
    // 0.9 is about -111.1.
    PTGearBox_EffApply(m.get(), 1, 2.0, -50.0, 100.0, &out, &eta);
    EXPECT_NEAR(out, -50.0 * 2.0 / 0.9, 1e-5);
}

/* A ratio of 0 passes nothing to the wheels, a negative forward one drives backwards: every
 * gearbox reader refuses both with the key and the gear. */
TEST_F(PTGearBoxKinds, ZeroOrNegativeGearRatiosAreRefused)
{
    // The backward ratio -3.2 in the first two cases is valid: there only 0 is refused, while a
    // forward gear needs a ratio above 0.
    struct Case {
        const char* fwd;
        const char* bwd;
        const char* msg;
    } const cases[] = {
        {"0 2.0 1.4", "-3.2", "GB: 'PowerTrain.GearBox.iForwardGears': ratio 0 of gear 1 is invalid (a forward gear "
                              "needs a ratio above 0)"},
        {"-3.3 2.0", "-3.2", "GB: 'PowerTrain.GearBox.iForwardGears': ratio -3.3 of gear 1 is invalid"},
        {"3.3 2.0", "0", "GB: 'PowerTrain.GearBox.iBackwardGears': ratio 0 of gear 1 is invalid (a gear ratio must "
                         "not be 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        PTParams p;
        p.set("PowerTrain.GearBox.iForwardGears", c.fwd).set("PowerTrain.GearBox.iBackwardGears", c.bwd);
        PTLog log;
        EXPECT_FALSE(gears(p));
        EXPECT_TRUE(log.has(c.msg)) << log.all();

        /* the gearbox frame's common keys and the control's configuration read the same keys */
        PTLog log2;
        tPTGearBoxCfgIF gcfg{};
        p.set("PowerTrain.GearBox.GBKind", "Manual").set("PowerTrain.GearBox.ClKind", "Friction");
        EXPECT_EQ(PTGearBox_ReadCommon(p.inf, &gcfg, "Manual", ""), -1);
        EXPECT_TRUE(log2.has("ratio")) << log2.all();
        PTLog log3;
        tPowerTrainCfgIF pcfg{};
        // The result of PowerTrain_ReadCfgIF isn't looked at here; the refusal has to show in the
        // error counters. Their sum is compared, so it doesn't matter which of the two counts the
        // message.
        const int err0 = iGetErrorCount() + Log_nError;
        PowerTrain_ReadCfgIF(p.inf, &pcfg, "Generic");
        EXPECT_NE(iGetErrorCount() + Log_nError, err0);
        EXPECT_TRUE(log3.has("'PowerTrain.GearBox.i")) << log3.all();
    }
}

TEST_F(PTGearBoxKinds, EfficiencyMessages)
{
    // An efficiency of 0 is refused too, as the torque is divided by it when the power flows the
    // other way.
    struct Case {
        std::vector<std::pair<const char*, const char*>> keys;
        std::vector<const char*> text;   /* PowerTrain.GearBox.1.EtaForwardGears */
        const char* msg;
    } const cases[] = {
        {{{"LossKind", "Constant"}, {"EtaForwardGears", "0.98 1.2"}}, {}, "GB: Forward gear efficiency has to be between 0...1"},
        {{{"LossKind", "Constant"}, {"EtaForwardGears", "0.98"}, {"EtaBackwardGears", "0"}}, {},
         "GB: Backward gear efficiency has to be between 0...1"},
        {{{"LossKind", "Foo"}}, {}, "GB: PowerTrain.GearBox.LossKind = Foo is not a valid gear efficiency kind."},
        {{{"LossKind", "EtaLinear2D"}}, {"0 0 0.9", "0 100 1.5", "10 0 0.9", "10 100 0.9"},
         "GB: Forward gear 1 efficiency has to be between 0...1"},
        {{{"LossKind", "EtaLinear2D"}}, {}, "GB: Missing forward gear efficiency for gear 1"},
    };
    for (const Case& c : cases) {
        PTLog log;
        PTParams p;
        for (const auto& [k, v] : c.keys)
            p.set((std::string(Pre) + k).c_str(), v);
        if (!c.text.empty())
            p.text("PowerTrain.GearBox.1.EtaForwardGears", c.text);
        const int err0 = iGetErrorCount() + Log_nError;
        EffPtr e = eff(p, 1, 1);
        // Either form of failure will do: no object, or an object together with a raised error
        // count. The count is therefore taken before the call.
        EXPECT_TRUE(!e || iGetErrorCount() + Log_nError != err0) << c.msg;
        EXPECT_TRUE(log.has(c.msg)) << log.all();
    }
}

TEST_F(PTGearBoxKinds, ParkLock)
{
    PTParams p;
    // The parameters are empty, so the lock works with its default stiffness and damping.
    std::unique_ptr<tPTGearBoxParkLock, decltype(&PTGearBox_ParkLockDelete)> pl(
        PTGearBox_ParkLockNew(p.inf, Pre, "GB"), &PTGearBox_ParkLockDelete);
    ASSERT_TRUE(pl);
    tPTGearBoxIF gif{};
    // The steps build on each other, as the lock remembers its anchor. It is set at 10.0, so at
    // 10.1 the stiffness of 3000 per rad gives -300, and a speed of 2 adds -200 from a damping of
    // 100 per rad/s. After a release the next request anchors at the angle of that step: set at
    // 11.0, the angle 10.9 gives +300.
    struct Step {
        int req;
        double rot, rotv, trq;
    } const seq[] = {
        {0, 5.0, 0.0, 0.0},       {1, 10.0, 0.0, 0.0},     {1, 10.1, 0.0, -300.0}, {1, 10.1, 2.0, -500.0},
        {2, 10.2, 0.0, 0.0},      /* a new request value anchors anew */
        {0, 11.0, 0.0, 0.0},      {1, 11.0, 0.0, 0.0},     {1, 10.9, 0.0, 300.0},
        /* no request ("not set", as the control units preset it) releases like 0 */
        {PT_NOTSET, 12.0, 1.0, 0.0}, {PT_NOTSET, 13.0, 1.0, 0.0}, {1, 13.0, 0.0, 0.0}, {1, 13.1, 0.0, -300.0},
    };
    for (const Step& s : seq) {
        gif.set_parkBrake = s.req;
        gif.rot_out = s.rot;
        gif.rotv_out = s.rotv;
        EXPECT_NEAR(PTGearBox_ParkLockCalc(pl.get(), &gif), s.trq, 1e-9) << s.req << " " << s.rot;
    }
}

TEST_F(PTGearBoxKinds, ManualAgainstOracle)
{
    struct Row {
        double gear, i, rotv, rot, trq, inert;
    };
    std::vector<Row> rows;
    for (const auto& v : pttest::taggedRows("pt_transm_oracle.csv", "gear")) {
        // Cell 0 isn't used; the six values behind it are what the loop below compares.
        ASSERT_EQ(v.size(), 7u);
        rows.push_back({v[1], v[2], v[3], v[4], v[5], v[6]});
    }
    ASSERT_EQ(rows.size(), 500u);

    PTParams p;
    manual(p);
    ASSERT_EQ(PTGearBox_New(p.inf), 0);
    const tPTGearBoxCfgIF& cfg = powerTrain.GearBox.CfgIF;
    EXPECT_EQ(cfg.GBKind, GBKind_Manual);
    EXPECT_EQ(cfg.nFGears, 4);
    // Entry 0 is neutral with the ratio 0, so the gear number is the index: entry 3 holds the
    // third ratio, 1.3.
    EXPECT_EQ(cfg.iForwardGears[0], 0.0);
    EXPECT_EQ(cfg.iForwardGears[3], 1.3);
    EXPECT_EQ(cfg.iBackwardGears[1], -3.2);
    EXPECT_EQ(cfg.Bdy.Body.mass, 40.0);
    tPTGearBoxStartCond sc{1, 20.0, 0.0, 0.0};
    ASSERT_EQ(PTGearBox_StartCond(&sc), 0);
    // Gear 1 at an output speed of 20 gives 20 * 3.5 = 70.
    EXPECT_EQ(IF().rotv_in, 70.0);
    IF().Inert_in = 0.2;
    for (size_t k = 0; k < rows.size(); k++) {
        // The change to gear 2 takes 200 steps and so is over at about 250, well before neutral
        // follows at 350. The later changes go through neutral or the sign of the ratio and need
        // no ramp.
        IF().GearNoTrg = k < 50 ? 1 : k < 350 ? 2 : k < 400 ? 0 : k < 450 ? 1 : -1;
        // From step 300 the torque turns to drag while gear 2 is still engaged, so both directions
        // of the loss are covered: 100 * 2 * 0.97 = 194 before and -40 * 2 / 0.97, about -82.5,
        // after.
        IF().Trq_in = k < 300 ? 100.0 : -40.0;
        IF().rotv_out = 20.0;
        step();
        const Row& r = rows[k];
        ASSERT_EQ(IF().GearNo, static_cast<int>(r.gear)) << k;
        ASSERT_NEAR(IF().i, r.i, 1e-12) << k;
        ASSERT_NEAR(IF().rotv_in, r.rotv, 1e-9) << k;
        ASSERT_NEAR(IF().rot_in, r.rot, 1e-9) << k;
        ASSERT_NEAR(IF().Trq_out, r.trq, 1e-9) << k;
        ASSERT_NEAR(IF().Inert_out, r.inert, 1e-12) << k;
    }
    IF().Trq_in = 0.0;
    step();
    // With no input torque there is no quotient of output and input to form, so the plain ratio is
    // reported.
    EXPECT_EQ(IF().i_TrqIn2Out, IF().i);
}

TEST_F(PTGearBoxKinds, ManualRepeatsOnlyASettledNeutral)
{
    /* After a few steps the answer the frame forms, the slot's yes and the same outputs written
     * into the trial record: a yes must leave every output but the input angle as it is, step
     * after step, whatever the drive line's speed does; the question changes nothing. */
    struct Case {
        int gearFrom, gearTo;   /* the gear of the start, then the target */
        double trqIn, rotvIn;
        int steps;
        bool repeats;
    } const cases[] = {
        {0, 0, 0.0, 0.0, 3, true},      /* neutral at rest */
        {0, 0, -0.0, 30.0, 3, true},    /* a free input shaft turning on */
        {0, 0, 5.0, 0.0, 3, false},     /* torque into the free shaft */
        {1, 1, 0.0, 0.0, 3, false},     /* in gear the drive line's speed is read */
        {1, 0, 0.0, 0.0, 1, true},      /* into neutral: no ratio to ramp */
        {0, 2, 0.0, 0.0, 1, false},     /* a change running */
        {0, 2, 0.0, 0.0, 0, false},     /* a change to start */
    };
    auto repeats = Model_SlotFunc<int(void*, tPTGearBoxIF*, double)>;
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        PTParams p;
        manual(p);
        ASSERT_EQ(PTGearBox_New(p.inf), 0);
        tPTGearBoxStartCond sc{c.gearFrom, 0.0, 0.0, 0.0};
        ASSERT_EQ(PTGearBox_StartCond(&sc), 0);
        // The inputs follow the start condition, since that call sets rotv_in itself and would
        // overwrite the case's value.
        IF().Inert_in = 0.2;
        IF().Trq_in = c.trqIn;
        IF().rotv_in = c.rotvIn;
        IF().GearNoTrg = c.gearTo;
        for (int k = 0; k < c.steps; k++)
            step();
        const tPTClassSlot& K = powerTrain.GearBox.K;
        const auto& m = *static_cast<const tPTGearBoxStepped*>(K.Inst);
        tPTGearBoxGears gears;
        // A byte copy, only for comparing later. It shares any pointers with the original and must
        // not be handed to a delete function.
        std::memcpy(&gears, m.Gears, sizeof gears);
        tPTGearBoxIF before;
        std::memcpy(&before, &IF(), sizeof before);
        tPTGearBoxIF trial;
        // memcpy and not an assignment, because memcmp also looks at padding bytes, which an
        // assignment needn't copy. The comparison is by bits, so 0.0 turning into -0.0 counts as a
        // change.
        std::memcpy(&trial, &before, sizeof trial);
        // The question is put with the trial record, which leaves the live interface as it was.
        bool yes = repeats(&K.Descr, PT_SLOT_REPEATS)(K.Inst, &trial, 0.001) != 0;
        // The input angle moves on with a turning shaft even in a settled neutral, so it is put
        // back before the comparison.
        trial.rot_in = before.rot_in;
        yes = yes && std::memcmp(&trial, &before, sizeof trial) == 0;
        EXPECT_EQ(yes, c.repeats);
        EXPECT_EQ(std::memcmp(&gears, m.Gears, sizeof gears), 0) << "the question changed the gears";
        if (yes)
            for (int k = 0; k < 3; k++) {
                const double rot = IF().rot_in;
                // The output side is moved on purpose: speeds of 0, 10 and 20 and a growing angle
                // must not reach the other outputs in neutral.
                IF().rotv_out = 10.0 * k;
                IF().rot_out += 0.01;
                step();
                EXPECT_EQ(std::memcmp(&gears, m.Gears, sizeof gears), 0);
                tPTGearBoxIF after;
                std::memcpy(&after, &IF(), sizeof after);
                // The expected angle is formed from the same values and step as in the gearbox,
                // hence the exact comparison.
                EXPECT_EQ(after.rot_in, rot + after.rotv_in * 0.001);
                // Puts back the three fields that may differ, the input angle moved by the step
                // and the output angle and speed written above, so that memcmp covers all the
                // rest.
                after.rot_in = before.rot_in;
                after.rot_out = before.rot_out;
                after.rotv_out = before.rotv_out;
                EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
            }
        PTGearBox_Delete();
    }
}

TEST_F(PTGearBoxKinds, ManualNewChecks)
{
    struct Case {
        const char* key;
        const char* value;   /* NULL: key removed */
        const char* msg;
    } const cases[] = {
        {"I_in", "0", "Gearbox input inertia isn't allowed to be zero or negative"},
        {"I_out", "-1", "Gearbox output inertia isn't allowed to be zero or negative"},
        {"nFit", nullptr, "nFit"},
        {"LossKind", nullptr, "LossKind"},
        {"iForwardGears", nullptr, "iForwardGears"},
        {"Bdy.I", nullptr, "Bdy.I"},
    };
    for (const Case& c : cases) {
        PTLog log;
        PTParams p;
        // Starts from the complete keys, so that the one changed or removed below is the only
        // reason for New to fail.
        manual(p);
        const std::string key = std::string(Pre) + c.key;
        if (c.value)
            p.set(key.c_str(), c.value);
        else
            InfoRemoveKey(p.inf, key.c_str());
        EXPECT_LT(PTGearBox_New(p.inf), 0) << c.key;
        EXPECT_TRUE(log.has(c.msg)) << log.all();
        PTGearBox_Delete();
    }
}

TEST_F(PTGearBoxKinds, SimpleKinds)
{
    // NoGearBox passes torque, inertia and speed straight through. DVA starts with the ratio 0,
    // which leaves its input shaft free: it speeds up by 0.01 * 50 / 0.2001, about 2.5 rad/s, and
    // the output carries only the gearbox's own inertia of 0.05.
    struct Case {
        const char* kind;
        int gear;
        double i, trqOut, inertOut, rotvIn;
    } const cases[] = {
        /* inputs: Trq_in 50, Inert_in 0.2, output at 10 rad/s, input at 7 rad/s, dt 0.01 */
        {"NoGearBox", 1, 1.0, 50.0, 0.2, 10.0},
        {"Dummy", 0, 3.0, -1.0, -1.0, 7.0},   /* -1: left as the frame set it */
        {"DVA", -1, 0.0, 0.0, 0.05, 7.0 + 0.01 * 50.0 / 0.2001},
    };
    for (const Case& c : cases) {
        PTParams p;
        p.set("PowerTrain.GearBox.Kind", c.kind).set("PowerTrain.GearBox.Bdy.mass", "0");
        p.set("PowerTrain.GearBox.Bdy.I", "0 0 0");
        ASSERT_EQ(PTGearBox_New(p.inf), 0) << c.kind;
        // Marker values that the calculation doesn't produce in these cases, so it shows which
        // outputs a kind has written.
        IF().GearNo = -1;
        IF().Trq_out = IF().Inert_out = -1.0;
        IF().Trq_in = 50.0;
        IF().Inert_in = 0.2;
        IF().rotv_out = 10.0;
        IF().rotv_in = 7.0;
        step(0.01);
        EXPECT_EQ(IF().GearNo, c.gear) << c.kind;
        EXPECT_EQ(IF().i, c.i) << c.kind;
        EXPECT_DOUBLE_EQ(IF().Trq_out, c.trqOut) << c.kind;
        EXPECT_DOUBLE_EQ(IF().Inert_out, c.inertOut) << c.kind;
        EXPECT_NEAR(IF().rotv_in, c.rotvIn, 1e-12) << c.kind;
        PTGearBox_Delete();
    }

    /* DVA: the ratio written from outside; the quantity leaves the instance with it */
    PTParams p;
    p.set("PowerTrain.GearBox.Kind", "DVA").set("PowerTrain.GearBox.Bdy.mass", "0");
    p.set("PowerTrain.GearBox.Bdy.I", "0 0 0");
    ASSERT_EQ(PTGearBox_New(p.inf), 0);
    // No gear keys are given; the gears come with the kind.
    EXPECT_EQ(powerTrain.GearBox.CfgIF.nFGears, 5);
    EXPECT_EQ(powerTrain.GearBox.CfgIF.iBackwardGears[1], -4.0);
    // The dictionary gives the address of the ratio inside the instance, so a write through it
    // acts from the next step on.
    double* r = static_cast<double*>(DDictLookup("PT.GearBox.DVA.i", nullptr, nullptr, nullptr));
    ASSERT_NE(r, nullptr);
    *r = 2.5;
    IF().Trq_in = 40.0;
    IF().Inert_in = 0.2;
    IF().rotv_out = 10.0;
    step();
    // With a ratio other than 0 the shafts are coupled: 40 * 2.5 = 100, the input is forced to 10
    // * 2.5 = 25, and the input inertia counts with the square of the ratio, 6.25 * 0.2001 + 0.05
    // = 1.300625.
    EXPECT_EQ(IF().Trq_out, 100.0);
    EXPECT_EQ(IF().rotv_in, 25.0);
    EXPECT_NEAR(IF().Inert_out, 2.5 * 2.5 * 0.2001 + 0.05, 1e-12);
    PTGearBox_Delete();
    // Only the address is compared. If the dictionary still gave the old one, a later write
    // through it would go into an instance that is gone.
    EXPECT_NE(DDictLookup("PT.GearBox.DVA.i", nullptr, nullptr, nullptr), r);
}

TEST_F(PTGearBoxKinds, MotorGearBoxes)
{
    PTParams p;
    // The first motor's keys carry no number, so index 0 reads GearBoxM and index 2 reads
    // GearBoxM2. The three sections are independent: the unknown kind in GearBoxM1 must not
    // disturb the others.
    p.set("PowerTrain.GearBoxM.Kind", "NoGearBox");
    p.set("PowerTrain.GearBoxM2.Kind", "Manual").set("PowerTrain.GearBoxM2.iForwardGears", "8.0");
    p.set("PowerTrain.GearBoxM2.nFit", "0").set("PowerTrain.GearBoxM2.LossKind", "none");
    p.set("PowerTrain.GearBoxM2.Bdy.mass", "0").set("PowerTrain.GearBoxM2.Bdy.I", "0 0 0");
    p.set("PowerTrain.GearBoxM1.Kind", "Foo");
    ASSERT_EQ(PTGearBoxM_New(p.inf, 0), 0);
    ASSERT_EQ(PTGearBoxM_New(p.inf, 2), 0);
    {
        PTLog log;
        EXPECT_LT(PTGearBoxM_New(p.inf, 1), 0);
        EXPECT_TRUE(log.has("PowerTrain.GearBoxM1: Unknown kind 'Foo', version 0")) << log.all();
        // A failed New leaves the slot empty, and below its quantities must be absent from the
        // dictionary as well.
        EXPECT_EQ(powerTrain.GearBoxM[1].K.Inst, nullptr);
    }
    EXPECT_NE(DDictFind("PT.GearBoxM.GearNo"), nullptr);
    EXPECT_NE(DDictFind("PT.GearBoxM.Clutch.i_TrqIn2Out"), nullptr);
    EXPECT_NE(DDictFind("PT.GearBoxM2.rotv_out"), nullptr);
    EXPECT_EQ(DDictFind("PT.GearBoxM1.GearNo"), nullptr);
    EXPECT_EQ(powerTrain.GearBoxM[2].CfgIF.nFGears, 1);
    EXPECT_EQ(PowerTrain.GearBoxMIF[2].CfgIF, &powerTrain.GearBoxM[2].CfgIF);

    /* motor 2 drives drive source 1 through its one-gear box */
    PowerCalcOn = 1;
    PowerTrain.MotorIF[2].Trq = 10.0;
    PowerTrain.MotorIF[2].Inert = 0.1;
    PowerTrain.DriveLineIF.DriveOut[1].rotv_in = 30.0;
    PowerTrain.DriveLineIF.DriveOut[1].rot_in = 4.0;
    // The last two arguments are the motor and the drive source. The output speed is read from
    // DriveOut[1], while torque and inertia go to DriveIn[1].
    ASSERT_EQ(PTGearBoxM_Calc(0.001, 2, 1), 0);
    const tPTGearBoxIF& g = PowerTrain.GearBoxMIF[2];
    EXPECT_EQ(g.GearNo, 1);
    EXPECT_EQ(PowerTrain.MotorIF[2].rotv, 240.0);
    EXPECT_EQ(PowerTrain.DriveLineIF.DriveIn[1].Trq_in, 80.0);
    // The inertia keys aren't given, so the defaults 0.0001 and 0.05 apply: (0.1 + 0.0001) * 8 * 8
    // + 0.05 = 6.4564.
    EXPECT_NEAR(PowerTrain.DriveLineIF.DriveIn[1].Inert_in, 0.1001 * 64 + 0.05, 1e-12);
    // Power in minus power out; without losses both are 2400, so the difference is 0.
    EXPECT_NEAR(PowerDelta.PT.GearBoxM[2], 10.0 * 240.0 - 80.0 * 30.0, 1e-9);
    // A motor index outside the slots has to come back as an error.
    EXPECT_LT(PTGearBoxM_Calc(0.001, 8, 0), 0);
    PTGearBoxM_Delete(2);
    EXPECT_EQ(powerTrain.GearBoxM[2].K.Inst, nullptr);
}

} // namespace
