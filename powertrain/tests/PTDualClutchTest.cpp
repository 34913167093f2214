/* The dual-clutch gearbox (gear selection table, synchronisation, the hand-over against
 * pt_dmf_dct_oracle.py, drag curve, messages) and its control unit (configuration checks,
 * driving off, the delayed targets, the brake rule, a full up-shift 3 -> 4). */
#include "powertrain/tests/ptTestKinds.h"
#include "powertrain/tests/ptOracleRows.h"

#include "powertrain/components/PTTransmKinds.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns rpm into rad/s (pi/30): 1000 rpm becomes 104.719755 rad/s.
constexpr double DctRpm = 0.104719755;

// The entry is read through an int pointer, so the name must belong to an int quantity that is
// already in the dictionary; pttest::quantPtr serves the floating-point ones.
int dctQuantInt(const char* name)
{
    return *static_cast<int*>(DDictLookup(name, nullptr, nullptr, nullptr));
}

// Gearbox and control unit are never coupled here. A test writes the inputs of one of them into
// the global interface, calls its calc function for one step and reads the results from the same
// interface or from the dictionary.
class PTDct : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTGearBox_DCT_Register();
        PTTransmCU_DCT_Register();
        DDict_Init();
        simParams_ = InfoCreate();
        SimParameters = simParams_;
        // The quantity groups are named here, before a test body creates a model, so the list is
        // in place when the first New runs.
        InfoSetString(SimParameters, "DataDict.AddQuants", "GearBox-DCT TCU-DCT");
    }
    void TearDown() override
    {
        // Both deletes run after each test, also when it created only one of the two models or
        // deleted it itself. The models go before the dictionary is cleaned up, and SimParameters
        // is cleared before the info behind it is destroyed, so the global never points at freed
        // data.
        PTTransmCU_Delete();
        PTGearBox_Delete();
        SimParameters = nullptr;
        InfoDestroy(simParams_);
        DDict_Cleanup();
        PTFixture::TearDown();
    }
    // Two globals differ only in the case of one letter: PowerTrain holds the interfaces with
    // inputs and outputs, powerTrain the model slots and the gearbox configuration.
    static tPTGearBoxIF& GB() { return PowerTrain.GearBoxIF; }
    static tPTTransmCUIF& IF() { return PowerTrain.TransmCUIF; }
    // Goes through the slot's function table with its instance, so a gearbox must have been
    // created first. The return code is dropped here, whereas tcuStep hands it on for the tests to
    // assert.
    static void gearStep(double dt = 1e-3)
    {
        const tPTClassSlot& K = powerTrain.GearBox.K;
        Model_SlotFunc<int(void*, tPTGearBoxIF*, double)>(&K.Descr, MODEL_SLOT_CALC)(K.Inst, &GB(), dt);
    }
    static int tcuStep(double dt = 1e-3)
    {
        const tPTClassSlot& K = powerTrain.TransmCU.K;
        return Model_SlotFunc<int(void*, tPTTransmCUIF*, double)>(&K.Descr, MODEL_SLOT_CALC)(K.Inst, &IF(), dt);
    }
    // Fills in a complete, valid gearbox and returns the same object, so a test can chain set()
    // and replace one key, as in dct(p).set(key, value).
    static PTParams& dct(PTParams& p)
    {
        const char* kv[][2] = {
            {"PowerTrain.GearBox.Kind", "DCT"},           {"PowerTrain.GearBox.Shaft1.I_in", "0.01"},
            {"PowerTrain.GearBox.Shaft2.I_in", "0.012"},  {"PowerTrain.GearBox.I_out", "0.05"},
            {"PowerTrain.GearBox.iForwardGears", "3.5 2.1 1.4 1.0 0.8"},
            {"PowerTrain.GearBox.iBackwardGears", "-3.2"}, {"PowerTrain.GearBox.LossKind", "none"},
            {"PowerTrain.GearBox.TrqLossMode", "Linear"}, {"PowerTrain.GearBox.TrqLossCoeff", "0.01"},
            {"PowerTrain.GearBox.nFit", "50"},            {"PowerTrain.GearBox.Clutch.I_in", "0.05"},
            {"PowerTrain.GearBox.Clutch1.I_out", "0.005"}, {"PowerTrain.GearBox.Clutch2.I_out", "0.006"},
            {"PowerTrain.GearBox.Clutch.Trq_max", "400"}, {"PowerTrain.GearBox.Clutch.slope", "100"},
            {"PowerTrain.GearBox.Clutch.c", "5000"},      {"PowerTrain.GearBox.Bdy.mass", "60"},
            {"PowerTrain.GearBox.Bdy.I", "1 1 1"},
        };
        for (auto& e : kv)
            p.set(e[0], e[1]);
        return p;
    }
    /* Gearbox in gear g at output speed w, engine speed we, nothing pre-selected. */
    static void start(int g, double w = 50.0, double we = 150.0)
    {
        tPTGearBoxStartCond sc{g, w, 0.0, we};
        // A fatal assertion in a helper marks the test as failed but returns only from the helper;
        // the calling test runs on.
        ASSERT_EQ(PTGearBox_StartCond(&sc), 0);
        GB().Inert_in = 0.2;
    }
    // The clutches are addressed by role: pIn goes to the clutch of the current gear, pDis to the
    // other one. Position 0 is closed, 1 is open. After a gear swap the same argument therefore
    // moves the other physical clutch.
    static void command(int t, int tDis, double pIn, double pDis)
    {
        GB().GearNoTrg = t;
        GB().GearNoTrg_dis = tDis;
        GB().ClutchIn.Pos = pIn;
        GB().Clutch_dis_In.Pos = pDis;
    }
    tInfo* simParams_ = nullptr;
};

TEST_F(PTDct, GearSelectionTable)
{
    PTParams p;
    dct(p);
    ASSERT_EQ(PTGearBox_New(p.inf), 0);
    const tPTGearBoxCfgIF& cfg = powerTrain.GearBox.CfgIF;
    EXPECT_EQ(cfg.GBKind, GBKind_AutoWithManual);
    EXPECT_EQ(cfg.ClKind, ClKind_DualFriction);
    EXPECT_EQ(cfg.nFGears, 5);
    EXPECT_EQ(cfg.iBackwardGears[1], -3.2);
    // The rows show odd gears and reverse on shaft 1, even gears on shaft 2. From a forward gear,
    // another forward gear engages only if it was already pre-selected, while neutral and reverse
    // engage at once. With 3/4 engaged, a request for 4 gives 4 and leaves 3 on the idle shaft; a
    // request for 5 changes nothing.
    struct Case {
        int g, dis;        /* state before */
        int t, tDis;       /* command */
        int G, D;          /* state after */
        double i, i1, i2;  /* ratios after */
    } const cases[] = {
        {3, 0, 3, 4, 3, 4, 1.4, 1.4, 1.0},     /* pre-selects 4 on shaft 2 */
        {3, 4, 4, 4, 4, 3, 1.0, 1.4, 1.0},     /* swaps in one sub-step */
        {3, 4, 5, 4, 3, 4, 1.4, 1.4, 1.0},     /* 5 waits for its pre-selection */
        {2, 3, 4, 3, 2, 3, 2.1, 1.4, 2.1},     /* likewise 4 from 2 */
        {1, 2, -1, 0, -1, 2, -3.2, -3.2, 0.0}, /* 1 -> reverse at once, shaft 2 idle */
        {2, 1, 0, 0, 0, 1, 0.0, 0.0, 0.0},     /* neutral at once */
        {2, 3, 2, -1, 2, -1, 2.1, -3.2, 2.1},  /* reverse pre-selected: the idle shaft takes its ratio */
        {0, 0, 1, 2, 1, 0, 3.5, 3.5, 0.0},     /* out of neutral at once */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.g << "/" << c.dis << " -> " << c.t << "/" << c.tDis);
        start(c.g);
        // StartCond leaves nothing pre-selected, so the second half of the prior state is written
        // by hand, after start() and before the step.
        GB().GearNo_dis = c.dis;
        command(c.t, c.tDis, 1.0, 1.0);
        // One step has to be enough: a row that "waits" is one whose target is still not engaged
        // after this single call.
        gearStep();
        EXPECT_EQ(GB().GearNo, c.G);
        EXPECT_EQ(GB().GearNo_dis, c.D);
        // Exact comparison works because the expected ratios are the configured numbers themselves
        // or zero, not calculated values.
        EXPECT_EQ(GB().i, c.i);
        EXPECT_EQ(*pttest::quantPtr("PT.GearBox.DCT.Shaft.1.i"), c.i1);
        EXPECT_EQ(*pttest::quantPtr("PT.GearBox.DCT.Shaft.2.i"), c.i2);
    }
}

TEST_F(PTDct, HandOverAgainstOracleAndSynchronisation)
{
    const auto rows = pttest::dmfDctCvtRows("dct");
    // Checked as fatal because the loop below indexes 700 rows without a further bound check.
    ASSERT_EQ(rows.size(), 700u);
    PTParams p;
    dct(p);
    ASSERT_EQ(PTGearBox_New(p.inf), 0);
    start(3);
    EXPECT_EQ(GB().rotv_in, 150.0) << "both clutches open after New: the drum at engine speed";
    // The shaft behind the clutch of gear 3 turns at output speed times ratio: 50 x 1.4 = 70.
    // After the swap to gear 4 the same field must read 50 x 1.0 = 50.
    EXPECT_EQ(GB().ClutchOut.rotv_out, 70.0);
    GB().Trq_in = 80.0;
    double w2 = 0.0;
    for (int k = 0; k < 700; k++) {
        const auto& o = rows[k];
        // For 200 steps gear 3 drives through an almost closed clutch while the other clutch stays
        // open, which leaves shaft 2 free to be brought to the speed of gear 4.
        if (k < 200) {
            command(3, 4, 0.02, 1.0);
        } else if (k < 500) {
            // x runs from 1/300 at k = 200 to 1 at k = 499. The positions start near 0.02 and 1.0,
            // end at 1.0 and 0.02, and always add up to 1.02.
            const double x = (k - 200 + 1) / 300.0;
            command(3, 4, 0.02 + 0.98 * x, 1.0 - 0.98 * x);
        } else if (k == 500) {
            command(4, 4, 1.0, 0.02);   /* mapped by the gear at the step start */
        } else {
            // The arguments change places but the hardware does not move: clutch 2 was at 0.02 as
            // the other clutch and stays at 0.02 as the current one.
            command(4, 3, 0.02, 1.0);   /* ClutchIn now acts on clutch 2 */
        }
        // The output is an imposed motion. Angle and speed are both written before the step so
        // that they agree: 50 rad/s gives 0.05 rad per millisecond.
        GB().rot_out += 50.0 * 1e-3;
        GB().rotv_out = 50.0;
        gearStep();
        // Shaft 2 starts at rest and its target is 50 x 1.0 rad/s. The first step takes it to 2.5,
        // the second adds 5 % of the remaining 47.5 and reaches 4.875.
        if (k == 0) {
            EXPECT_NEAR(*pttest::quantPtr("PT.GearBox.DCT.Shaft.2.rotv_in"), 0.05 * 50.0, 1e-12) << "5 % of the gap";
        } else if (k == 1) {
            EXPECT_NEAR(*pttest::quantPtr("PT.GearBox.DCT.Shaft.2.rotv_in") - w2, 0.05 * (50.0 - w2), 1e-12);
        }
        // Stored only after the checks above, because at k = 1 they need the speed of the previous
        // step.
        w2 = *pttest::quantPtr("PT.GearBox.DCT.Shaft.2.rotv_in");
        ASSERT_EQ(GB().GearNo, static_cast<int>(o[1])) << k;
        ASSERT_EQ(GB().GearNo_dis, static_cast<int>(o[2])) << k;
        // The tolerance is absolute near zero and relative for large values; at 150 rad/s it is
        // about 1.5e-7. The checks are fatal because the state carries over, so one wrong step
        // would spoil the steps after it.
        ASSERT_NEAR(GB().rotv_in, o[3], 1e-9 * (1.0 + std::fabs(o[3]))) << k;
        ASSERT_NEAR(*pttest::quantPtr("PT.GearBox.DCT.Shaft.1.rotv_in"), o[4], 1e-9 * (1.0 + std::fabs(o[4]))) << k;
        ASSERT_NEAR(w2, o[5], 1e-9 * (1.0 + std::fabs(o[5]))) << k;
        ASSERT_NEAR(GB().Trq_out, o[6], 1e-8 * (1.0 + std::fabs(o[6]))) << k;
        ASSERT_NEAR(*pttest::quantPtr("PT.GearBox.DCT.Shaft.1.Eta"), o[7], 1e-9) << k;
    }
    /* after the swap clutch 2 is the current one */
    EXPECT_EQ(GB().ClutchOut.rotv_out, 50.0);
    EXPECT_NEAR(GB().ClutchOut.Trq_out, *pttest::quantPtr("PT.GearBox.DCT.Clutch.2.Trq_out"), 1e-12);
}

TEST_F(PTDct, BothClosedFromTheStartNeverStick)
{
    PTParams p;
    dct(p);
    ASSERT_EQ(PTGearBox_New(p.inf), 0);
    // 105 is 50 x 2.1, so the drum starts exactly at the speed of gear 2's shaft. Nothing is
    // pre-selected, so shaft 1 has no gear that ties it to the output.
    start(2, 50.0, 105.0);
    GB().Trq_in = 0.0;
    for (int k = 0; k < 50; k++) {
        command(2, 0, 0.0, 0.0);
        gearStep();
    }
    /* slipping on friction alone: each torque is the friction characteristic of its slip */
    /* the slip of the step: drum and shaft speeds as the step began */
    const double s1 = *pttest::quantPtr("PT.GearBox.DCT.Clutch.1.rotv_in") - *pttest::quantPtr("PT.GearBox.DCT.Clutch.1.rotv_out");
    // Without slip the characteristic below gives zero torque, and the comparison would say
    // nothing about friction.
    EXPECT_NE(s1, 0.0);
    const double T1 = *pttest::quantPtr("PT.GearBox.DCT.Clutch.1.Trq_out");
    // Slip at which the parabola reaches Trq_max: 2 x 400 / 100 = 8 rad/s. The factor 100 x 100 /
    // 1600 = 6.25 makes the curve start at zero with slope 100: at slip 4 it gives 400 - 6.25 x 16
    // = 300, and from 8 on it stays at 400.
    const double reach = 2.0 * 400.0 / 100.0;
    const double a = std::fabs(s1), F = a >= reach ? 400.0 : 400.0 - 100.0 * 100.0 / 1600.0 * (a - reach) * (a - reach);
    EXPECT_NEAR(std::fabs(T1), F, 1e-6);
}

TEST_F(PTDct, DragCurveInRpmAndMessages)
{
    {
        PTParams p;
        dct(p).set("PowerTrain.GearBox.TrqLossMode", "Curve").text("PowerTrain.GearBox.TrqLossMap", {"0 0", "1000 2", "3000 3"});
        ASSERT_EQ(PTGearBox_New(p.inf), 0);
        // The output speed is divided by the ratio of gear 1 so that shaft 1, not the output,
        // turns at 1000 rpm, which is a point of the table.
        start(1, 1000.0 * DctRpm / 3.5);
        command(1, 0, 1.0, 1.0);
        gearStep();
        EXPECT_NEAR(*pttest::quantPtr("PT.GearBox.DCT.Shaft.1.Eta"), 2.0, 1e-5) << "the table value at 1000 rpm";
        PTGearBox_Delete();
    }
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    } const cases[] = {
        {"PowerTrain.GearBox.iBackwardGears", "-3.2 -2.0",
         "PowerTrain.GearBox DCT: Wrong number of backward gears, got 2 but only one possible"},
        {"PowerTrain.GearBox.TrqLossMode", "Quadratic",
         "PowerTrain.GearBox DCT: Unknown value 'Quadratic' for 'PowerTrain.GearBox.TrqLossMode'"},
        {"PowerTrain.GearBox.nFit", "0", "nFit isn't allowed to be zero or negative"},
    };
    // Each case replaces one key of an otherwise valid set, so the refusal can be traced to that
    // key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PTParams p;
        dct(p).set(c.key, c.value);
        PTLog log;
        EXPECT_LT(PTGearBox_New(p.inf), 0);
        EXPECT_TRUE(log.has(c.message)) << log.all();
    }
    PTParams p;
    dct(p).set("PowerTrain.GearBoxM.Kind", "DCT");
    PTLog log;
    EXPECT_LT(PTGearBoxM_New(p.inf, 0), 0);
    EXPECT_TRUE(log.has("DCT model can only be used together with an engine")) << log.all();
    // TearDown deletes only the main gearbox, so this one is removed here.
    PTGearBoxM_Delete(0);
}

/* ---------------- Control unit ---------------- */

class PTDctTCU : public PTDct {
protected:
    /* The unit over a four-gear dual-clutch gearbox; shift speeds up 3000 rpm, down 1500 rpm. */
    int make(PTParams& p, int clKind = ClKind_DualFriction,
             const char* nShift = "1 1500 3000\n2 1500 3000\n3 1500 3000\n4 1500 3000")
    {
        // No gearbox model is created for these tests. The configuration the unit reads is written
        // by hand, after a reset that drops what an earlier make() left. Keys set in p before the
        // call are kept, which lets a test add its own.
        tPTGearBoxCfgIF& g = powerTrain.GearBox.CfgIF;
        g = tPTGearBoxCfgIF{};
        g.GBKind = GBKind_AutoWithManual;
        g.ClKind = clKind;
        g.nFGears = 4;
        const double r[] = {0.0, 3.5, 2.1, 1.4, 1.0};
        for (int k = 0; k <= 4; k++)
            g.iForwardGears[k] = r[k];
        g.nBGears = 1;
        g.iBackwardGears[1] = -3.2;
        p.set("PowerTrain.TCU.Kind", "DCT");
        std::vector<std::string> lines;
        std::istringstream in(nShift);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        // The pointers are collected in a second loop, once lines is complete. Taken while the
        // vector still grows, they could dangle, since a reallocation moves the strings.
        std::vector<const char*> ptrs;
        for (const auto& l : lines)
            ptrs.push_back(l.c_str());
        p.text("PowerTrain.TCU.ShiftCtrl.nShift", ptrs);
        return PTTransmCU_New(p.inf);
    }
    /* The gearbox state the unit reads, in gear n with m pre-selected. */
    static void gear(int n, int m, double drum, double out)
    {
        auto& in = IF().GearBoxIn;
        in.GearNo = n;
        in.GearNo_dis = m;
        in.rotv_in = drum;
        in.rotv_out = out;
        // Both clutches sit on the same drum and so share the input speed. Shaft speeds and clutch
        // torques are not touched here: a caller that needs them sets them after this call,
        // otherwise the previous values remain.
        in.Clutch.rotv_in = in.Clutch_dis.rotv_in = drum;
    }
    // Outputs and outside demands share these fields. They are cleared before a step so that the
    // unit's last result is not taken as a demand from outside and its own controllers decide. The
    // pre-selected target is not cleared.
    static void noOutside()
    {
        IF().GearBoxOut.Clutch.Pos = PT_NOTSET;
        IF().GearBoxOut.Clutch_dis.Pos = PT_NOTSET;
        IF().GearBoxOut.GearNoTrg = PT_NOTSET;
    }
};

TEST_F(PTDctTCU, ConfigurationMessages)
{
    {
        PTParams p;
        PTLog log;
        EXPECT_LT(make(p, ClKind_Friction), 0);
        EXPECT_TRUE(log.has("PowerTrain.TCU DCT: Please select a gearbox model with a dual clutch transmission."));
    }
    {
        PTParams p;
        PTLog log;
        EXPECT_LT(make(p, ClKind_DualFriction, "1 1500 8000\n2 1500 3000\n3 1500 3000\n4 1500 3000"), 0);
        EXPECT_TRUE(log.has("PowerTrain.TCU DCT: Shifting Limit (Gear 1) above engine max speed")) << log.all();
    }
    {
        PTParams p;
        p.set("PowerTrain.TCU.ShiftCtrl.Kind", "Stepped").set("PowerTrain.TCU.ShiftCtrl.RotvRef", "Wheel");
        PTLog log;
        // Two keys are wrong and both messages are expected from one call, so the checks must go
        // on after the first error.
        EXPECT_LT(make(p), 0);
        EXPECT_TRUE(log.has("PowerTrain.TCU.ShiftCtrl.Kind = Stepped is not valid."));
        EXPECT_TRUE(log.has("PowerTrain.TCU.ShiftCtrl.RotvRef = Wheel is not a valid reference velocity."));
    }
}

TEST_F(PTDctTCU, IgnitionOffAndDrivingOffOnClutch1)
{
    PTParams p;
    ASSERT_EQ(make(p), 0);
    IF().Ignition = 0;
    IF().SelectorCtrl = -9;
    ASSERT_EQ(tcuStep(), 0);
    EXPECT_EQ(IF().GearBoxOut.GearNoTrg, 1);
    EXPECT_EQ(IF().GearBoxOut.Clutch.Pos, 0.0);
    EXPECT_EQ(IF().GearBoxOut.Clutch_dis.Pos, 1.0);
    EXPECT_EQ(IF().GearBoxOut.set_ParkBrake, 1);

    /* standing in gear 1 with 2 pre-selected, both clutches open */
    PTTransmCU_Delete();
    PTParams q;
    ASSERT_EQ(make(q), 0);
    IF().Ignition = 1;
    IF().SelectorCtrl = 1;
    // The idle limit is 800 rpm, so opening applies below 808 rpm. At 816 rpm the result depends
    // on the slip. Starting from 0.5, the three cases end at 0.51, 0.485 and 0.499.
    const double lower = 800.0 * DctRpm, dt = 1e-3;
    struct Case {
        double drum, shaft, trqIn, trqOut;
        double dPos;   /* change of clutch 1 per step */
    } const cases[] = {
        {1.0 * lower, 0.0, 0.0, 0.0, +10.0 * dt},          /* below 1.01 x lower: opens */
        {1.02 * lower, 1.02 * lower, 0.0, 0.0, -15.0 * dt}, /* small slip: closes */
        {1.02 * lower, 0.0, 50.0, 10.0, -0.025 * 40.0 * dt}, /* large slip: torque control */
    };
    // Each case takes two steps: the first gives the positions from outside so that the unit
    // adopts them, the second leaves them unset and shows how far the unit moves clutch 1 by
    // itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drum);
        noOutside();
        IF().GearBoxOut.Clutch.Pos = 0.5;   /* start both controllers at a known position */
        IF().GearBoxOut.Clutch_dis.Pos = 1.0;
        gear(1, 2, c.drum, 10.0);
        ASSERT_EQ(tcuStep(dt), 0);
        noOutside();
        gear(1, 2, c.drum, 10.0);
        IF().GearBoxIn.Trq_in = c.trqIn;
        IF().GearBoxIn.Clutch.rotv_out = c.shaft;
        IF().GearBoxIn.Clutch.Trq_out = c.trqOut;
        ASSERT_EQ(tcuStep(dt), 0);
        EXPECT_NEAR(IF().GearBoxOut.Clutch.Pos, 0.5 + c.dPos, 1e-12);
        EXPECT_EQ(IF().GearBoxOut.Clutch_dis.Pos, 1.0);
    }
}

TEST_F(PTDctTCU, DelayedTargetsAndBrakeRule)
{
    PTParams p;
    ASSERT_EQ(make(p), 0);
    IF().Ignition = 1;
    /* driving on clutch 1 in gear 1; reverse requested: goes out only after ShiftDelay 0.5 s */
    IF().SelectorCtrl = -1;
    int k = 0;
    // The limit of 1000 steps only ends the loop if reverse never comes; k would then stand for 1
    // s and fail the check on the delay.
    for (; k < 1000; k++) {
        noOutside();
        gear(1, 2, 200.0, 10.0);
        ASSERT_EQ(tcuStep(), 0);
        if (IF().GearBoxOut.GearNoTrg == -1)
            break;
        ASSERT_EQ(IF().GearBoxOut.GearNoTrg, 1) << k;
    }
    // Allows k from 499 to 501, one step either side of the nominal delay.
    EXPECT_NEAR(k * 1e-3, 0.5, 0.0015);

    /* in gear 3 driving, brake above the threshold: no up-shift pre-selected */
    for (const double brake : {0.3, 0.5}) {
        PTTransmCU_Delete();
        PTParams r;
        ASSERT_EQ(make(r), 0);
        IF().Ignition = 1;
        IF().SelectorCtrl = 1;
        // The two brake values lie on either side of 0.45. Below it the unit moves the
        // pre-selection from 2 to 4, above it gear 2 stays.
        PowerTrain.IF.Brake = brake;
        for (int j = 0; j < 3; j++) {
            noOutside();
            if (j == 0) {
                IF().GearBoxOut.Clutch.Pos = 0.0;
                IF().GearBoxOut.Clutch_dis.Pos = 1.0;
            }
            // 2000 rpm lies between the shift limits of 1500 and 3000, so no shift starts and only
            // the pre-selection can change. The output speed is chosen so that the closed clutch
            // has no slip.
            gear(3, 2, 2000.0 * DctRpm, 2000.0 * DctRpm / 1.4);
            IF().GearBoxIn.Clutch.rotv_out = 2000.0 * DctRpm;
            ASSERT_EQ(tcuStep(), 0);
        }
        EXPECT_EQ(dctQuantInt("PT.TCU.DCT.PredetGear"), brake > 0.45 ? 2 : 4) << brake;
    }
    // PowerTrain is global and the fixture's TearDown above does not reset the brake, so it is
    // released here for later tests.
    PowerTrain.IF.Brake = 0.0;
}

TEST_F(PTDctTCU, UpShiftsHandOverAndEndOnTheOtherClutch)
{
    struct Case {
        int n, m, phase;
        double rn, rm;
    } const cases[] = {{3, 4, 2, 1.4, 1.0}, {2, 3, 1, 2.1, 1.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // The old unit is deleted before the dictionary is emptied, and the dictionary is set up
        // again before make() creates the next unit.
        PTTransmCU_Delete();
        DDict_Cleanup();
        DDict_Init();
        PTParams p;
        ASSERT_EQ(make(p), 0);
        PowerTrain.GearBoxIF.Inert_in = 0.2;
        IF().Ignition = 1;
        IF().SelectorCtrl = 1;
        int g = c.n;
        ASSERT_EQ(PTTransmCU_StartCond(&g), 0);
        EXPECT_EQ(IF().GearBoxOut.GearNoTrg_dis, c.m);
        /* a few steps at 2500 rpm, then above the up-shift speed with m pre-selected; the
         * shafts turn as the gears make them, the clutch torques follow the positions */
        bool sent = false;
        int k = 0;
        for (; k < 3000 && !sent; k++) {
            // The positions must be read before noOutside() overwrites them with PT_NOTSET; the
            // clutch torques below are formed from them.
            const double p1 = IF().GearBoxOut.Clutch.Pos, p2 = IF().GearBoxOut.Clutch_dis.Pos;
            noOutside();
            // 2500 rpm is below the up-shift limit of 3000, 3200 above it. The current clutch has
            // no slip, while the other shaft turns slower: for 3 to 4 at 3200 / 1.4 = 2286 rpm.
            const double drum = (k < 5 ? 2500.0 : 3200.0) * DctRpm, out = drum / c.rn;
            gear(c.n, c.m, drum, out);
            auto& in = IF().GearBoxIn;
            in.Trq_in = 100.0;
            in.Clutch.rotv_out = out * c.rn;
            in.Clutch_dis.rotv_out = out * c.rm;
            // Torque falls linearly with the position: 100 when closed, 50 at half travel, 0 when
            // open.
            in.Clutch.Trq_out = 100.0 * (1.0 - p1);
            in.Clutch_dis.Trq_out = 100.0 * (1.0 - p2);
            ASSERT_EQ(tcuStep(), 0) << k;
            // The first step above the limit; the shift must be flagged in that very step.
            if (k == 5) {
                EXPECT_EQ(dctQuantInt("PT.TCU.DCT.ShiftFlag"), 1);
            }
            /* from gear 2 or 3 the new target goes out in the step the hand-over ends */
            sent = IF().GearBoxOut.GearNoTrg == c.m;
        }
        ASSERT_TRUE(sent);
        // k has already been incremented when the loop ends, so more than 6 means the target went
        // out at step 6 or later, not in step 5 where the shift began.
        EXPECT_GT(k, 6);
        // In both cases the expected phase equals the number of the clutch that takes over: 2 for
        // gear 4, 1 for gear 3.
        EXPECT_EQ(dctQuantInt("PT.TCU.DCT.DClPhase"), c.phase);
        EXPECT_EQ(dctQuantInt("PT.TCU.DCT.ShiftFlag"), 0);
        /* the gearbox swaps; seen in gear m the unit keeps the new clutch closed, the old open */
        noOutside();
        // The output speed is kept across the swap, so the drum drops to the speed of the new
        // gear, 2286 rpm for 3 to 4 and 2133 rpm for 2 to 3. Both lie between the shift limits, so
        // no further shift is due.
        const double out = 3200.0 * DctRpm / c.rn;
        gear(c.m, c.n, out * c.rm, out);
        IF().GearBoxIn.Clutch.rotv_out = out * c.rm;
        ASSERT_EQ(tcuStep(), 0);
        EXPECT_EQ(IF().GearBoxOut.Clutch.Pos, 0.0);
        EXPECT_EQ(IF().GearBoxOut.Clutch_dis.Pos, 1.0);
    }
}

} // namespace
