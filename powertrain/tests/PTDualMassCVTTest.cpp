/* The dual-mass flywheel (mass count and spring shares, basic and mass friction, the radius
 * check, a run against pt_dmf_dct_oracle.py), the CVT gearbox (ratio law against the oracle,
 * neutral and reverse, the loss interpolation, the start check, its messages) and the CVT
 * control unit (configuration checks, the optimal line, the driving-off rules). */
#include "powertrain/tests/ptTestKinds.h"
#include "powertrain/tests/ptOracleRows.h"

#include "numerics/LinMap.h"
#include "powertrain/components/PTTransmKinds.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the dual-mass flywheel clutch, the CVT gearbox and the CVT control unit without a vehicle
// around them. A test fills a PTParams, creates the component with its New function, sets the
// start state with StartCond, then writes inputs into the PowerTrain interface structs and runs
// the step helpers. Results come back through the same structs, or by name from the quantity
// dictionary. Since configuration, interfaces and dictionary are global, inputs must follow
// StartCond where that sets the same field, and TearDown has to undo what a test left there.
class PTDmfCvt : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTClutch_DMF_Register();
        PTGearBox_CVT_Register();
        PTTransmCU_CVT_Register();
        DDict_Init();
        simParams_ = InfoCreate();
        SimParameters = simParams_;
        // Names the two kinds whose inner quantities the tests look up, such as PT.C.DMF.m0.rotv
        // and PT.TCU.CVT.omega_trg. It is set before a component is created, as the quantities are
        // declared for a created component.
        InfoSetString(SimParameters, "DataDict.AddQuants", "Clutch-DMF TCU-CVT");
    }
    void TearDown() override
    {
        PTTransmCU_Delete();
        PTClutch_Delete();
        PTGearBox_Delete();
        // The global pointer is cleared before the info it points to is destroyed, so it does not
        // dangle in between.
        SimParameters = nullptr;
        InfoDestroy(simParams_);
        DDict_Cleanup();
        // Tests write rotv_max and the TrqOpt pointer into this global configuration. Resetting it
        // keeps the speed limit of one test out of the start check of the next.
        powerTrain.Engine.CfgIF = tPTEngineCfgIF{};
        PTFixture::TearDown();
    }
    static tPTClutchIF& CL() { return PowerTrain.ClutchIF; }
    static tPTGearBoxIF& GB() { return PowerTrain.GearBoxIF; }
    static void clutchStep(double dt)
    {
        // The kind's own calculation function is fetched from the class slot and called on its
        // instance, so a successful New must come first. Its return code is dropped; the tests
        // judge the interface values.
        const tPTClassSlot& K = powerTrain.Clutch.K;
        Model_SlotFunc<int(void*, tPTClutchIF*, double)>(&K.Descr, MODEL_SLOT_CALC)(K.Inst, &CL(), dt);
    }
    static void gearStep(double dt)
    {
        const tPTClassSlot& K = powerTrain.GearBox.K;
        Model_SlotFunc<int(void*, tPTGearBoxIF*, double)>(&K.Descr, MODEL_SLOT_CALC)(K.Inst, &GB(), dt);
    }
    // Base parameters of a valid CVT, returned for chaining so that a caller can replace single
    // keys afterwards. The ratio range 2.5 - 0.5 = 2 over a tBuildUp of 2 s gives the greatest
    // rise of 1 per second that the tests expect. The three iForwardGears are the support points
    // of the loss curve, paired with EtaForwardGears, and not gears to shift.
    static PTParams& cvt(PTParams& p)
    {
        return p.set("PowerTrain.GearBox.Kind", "CVT")
            .set("PowerTrain.GearBox.I_in", "0.01")
            .set("PowerTrain.GearBox.I_out", "0.02")
            .set("PowerTrain.GearBox.Ratio_max", "2.5")
            .set("PowerTrain.GearBox.Ratio_min", "0.5")
            .set("PowerTrain.GearBox.CVT.tBuildUp", "2")
            .set("PowerTrain.GearBox.iForwardGears", "0.5 1.0 2.0")
            .set("PowerTrain.GearBox.LossKind", "Constant")
            .set("PowerTrain.GearBox.EtaForwardGears", "0.90 0.95 0.97")
            .set("PowerTrain.GearBox.Bdy.mass", "30")
            .set("PowerTrain.GearBox.Bdy.I", "1 1 1");
    }
    tInfo* simParams_ = nullptr;
};

/* ---------------- Dual-mass flywheel ---------------- */

TEST_F(PTDmfCvt, DmfMassCountAndSpringShares)
{
    // The text of n_mass, the mass count that must result, and the sine and cosine of pi / (2 n +
    // 1). "0" is raised to 1, "2.7" loses its fraction and "8" is held at 5; for n = 1 the angle
    // is 60 degrees, hence 0.866 and 0.5.
    struct Case {
        const char* nMass;
        int n;
        double S, C;
    } const cases[] = {
        {"0", 1, 0.8660254037844386, 0.5},
        {"2.7", 2, std::sin(M_PI / 5), std::cos(M_PI / 5)},
        {"8", 5, 0.28173255684142967, 0.9594929736144974},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nMass);
        // Clutch and dictionary start afresh in each pass, so the nullptr checks below cannot meet
        // names declared by the pass before.
        PTClutch_Delete();
        DDict_Cleanup();
        DDict_Init();
        PTParams p;
        p.set("PowerTrain.Clutch.Kind", "DMF").set("PowerTrain.Clutch.DMF.n_mass", c.nMass);
        ASSERT_EQ(PTClutch_New(p.inf), 0);
        // To other components the flywheel presents itself as a friction clutch, the kind the CVT
        // control unit accepts.
        EXPECT_EQ(powerTrain.Clutch.CfgIF.ClKind, ClKind_Friction);
        /* n masses and n + 1 segments */
        const std::string last = "PT.C.DMF.m" + std::to_string(c.n - 1) + ".rotv";
        // Masses count from 0, so with n = 2 m1 is the last one and m2 must be missing, while the
        // springs run from 0 to 2.
        const std::string beyond = "PT.C.DMF.m" + std::to_string(c.n) + ".rotv";
        EXPECT_NE(pttest::quantPtr(last.c_str()), nullptr);
        EXPECT_EQ(pttest::quantPtr(beyond.c_str()), nullptr);
        EXPECT_NE(pttest::quantPtr(("PT.C.DMF.Trq_Spring_" + std::to_string(c.n)).c_str()), nullptr);
        EXPECT_EQ(pttest::quantPtr(("PT.C.DMF.Trq_Spring_" + std::to_string(c.n + 1)).c_str()), nullptr);

        /* A1 twisted by 0.01 rad and standing, everything else at 1 rad/s: only segment 0
         * carries torque (c 3000 x 0.01 - k 5 x 1 = 25 Nm), only mass 0 rubs, without
         * centrifugal load: its friction is mu S T0, and A1 feels 2 C T0 */
        tPTClutchStartCond sc{1.0, 1.0};
        ASSERT_EQ(PTClutch_StartCond(&sc), 0);
        // The twist and the standing A1 are written after StartCond, which gives rotv_in the start
        // speed.
        CL().rotv_in = 0.0;
        CL().rot_in = 0.01;
        CL().Pos = 1.0;
        CL().Trq_in = 0.0;
        CL().Inert_in = 0.1;
        // The torques are checked to 1e-12, so they have to belong to the state as set above. The
        // tiny step keeps the movement within it negligible.
        clutchStep(1e-6);
        EXPECT_NEAR(*pttest::quantPtr("PT.C.DMF.Trq_Spring_0"), 25.0, 1e-12);
        const double F0 = *pttest::quantPtr("PT.C.DMF.m0.Trq_Fric");
        EXPECT_NEAR(F0, 0.01 * 25.0 * c.S, 1e-12);
        /* A1 is slower than A2: the basic friction +10 Nm pulls it forward */
        const double C = (0.0 + 10.0 + 2.0 * F0 - CL().Trq_SuppInert) / (2.0 * 25.0);
        // C is solved from the torque balance on A1. With n = 1, F0 is 0.01 x 25 x 0.866 = 0.2165,
        // so Trq_SuppInert is 10 + 0.433 - 25 = -14.567 Nm and the quotient gives back 0.5.
        EXPECT_NEAR(C, c.C, 1e-12);
    }
}

TEST_F(PTDmfCvt, DmfBasicFrictionAtEqualSpeedsAndNoMassFriction)
{
    PTParams p;
    p.set("PowerTrain.Clutch.Kind", "DMF").set("PowerTrain.Clutch.DMF.Trq_fric", "7");
    ASSERT_EQ(PTClutch_New(p.inf), 0);
    tPTClutchStartCond sc{1.0, 100.0};
    ASSERT_EQ(PTClutch_StartCond(&sc), 0);
    // StartCond spreads the one start speed over the input, the secondary side and the last of the
    // three default masses. Without any speed difference the step below shows the basic friction
    // alone.
    EXPECT_EQ(CL().rotv_in, 100.0);
    EXPECT_EQ(*pttest::quantPtr("PT.C.DMF.rotv_A2"), 100.0);
    EXPECT_EQ(*pttest::quantPtr("PT.C.DMF.m2.rotv"), 100.0);
    CL().Pos = 1.0;
    CL().Trq_in = 0.0;
    CL().Inert_in = 0.19;
    const double dt = 1e-4;
    clutchStep(dt);
    /* equal speeds: the full basic friction, -7 Nm on A1 (J1 0.19 + 0.01), +7 Nm on A2
     * (J2 0.01 + 0.0001); no spring is twisted and no mass slips */
    EXPECT_NEAR(CL().Trq_SuppInert, -7.0, 1e-12);
    // The expected gain is 7 / 0.0101 x 1e-4, about 0.0693 rad/s: one step of constant
    // acceleration.
    EXPECT_NEAR(*pttest::quantPtr("PT.C.DMF.rotv_A2") - 100.0, 7.0 / 0.0101 * dt, 1e-9);
    for (int j = 0; j < 3; j++)
        EXPECT_EQ(*pttest::quantPtr(("PT.C.DMF.m" + std::to_string(j) + ".Trq_Fric").c_str()), 0.0) << j;
    EXPECT_EQ(CL().Trq_out, 0.0);
    // Trq_in is 0 as well, so a plain quotient of output and input torque would be 0 / 0; the
    // torque ratio has to be 0 instead.
    EXPECT_EQ(CL().i_TrqIn2Out, 0.0);
}

TEST_F(PTDmfCvt, DmfRadiusCheckFailsTheNew)
{
    PTParams p;
    p.set("PowerTrain.Clutch.Kind", "DMF").set("PowerTrain.Clutch.DMF.ra", "0.1").set("PowerTrain.Clutch.DMF.rm", "0.114");
    PTLog log;
    // A bad geometry must be refused when the clutch is created, with a negative result, and not
    // show up later in a step.
    EXPECT_LT(PTClutch_New(p.inf), 0);
    EXPECT_TRUE(log.has("DMF middle line Radius (0.114) must be smaller than outer radius (0.100)")) << log.all();
}

TEST_F(PTDmfCvt, DmfAgainstOracleAndPressedPedal)
{
    const auto rows = pttest::dmfDctCvtRows("dmf");
    ASSERT_EQ(rows.size(), 20u);
    // Half pedal is compared with the oracle rows. Full pedal has no rows and is checked only for
    // zero output torque and a moving secondary side.
    for (const double pos : {0.5, 1.0}) {
        SCOPED_TRACE(pos);
        PTClutch_Delete();
        DDict_Cleanup();
        DDict_Init();
        PTParams p;
        p.set("PowerTrain.Clutch.Kind", "DMF").set("PowerTrain.Clutch.DMF.drotv_lim", "5");
        ASSERT_EQ(PTClutch_New(p.inf), 0);
        tPTClutchStartCond sc{pos, 100.0};
        ASSERT_EQ(PTClutch_StartCond(&sc), 0);
        CL().rot_in = CL().rot_out = CL().rotv_out = 0.0;
        CL().Inert_in = 0.15;
        CL().Pos = pos;
        const double dt = 1e-4;
        // Counts the oracle rows used in this pass. Steps 99, 199 up to 1999 are compared, which
        // makes 20 rows, the size asserted above, so the index stays in range.
        size_t r = 0;
        // Both start beyond reachable speeds, so the first step replaces them.
        double w2min = 1e9, w2max = -1e9;
        for (int k = 0; k < 2000; k++) {
            // The torque is taken at the start of the step, k x dt. The 2000 steps cover 0.2 s,
            // six periods of the 30 Hz swing.
            CL().Trq_in = 50.0 + 20.0 * std::sin(2.0 * M_PI * 30.0 * k * dt);
            clutchStep(dt);
            const double w2 = *pttest::quantPtr("PT.C.DMF.rotv_A2");
            w2min = std::min(w2min, w2);
            w2max = std::max(w2max, w2);
            if (pos == 1.0) {
                /* pedal pressed: nothing reaches the gearbox */
                ASSERT_EQ(CL().Trq_out, 0.0) << k;
                continue;
            }
            // After step 99 a hundred steps have been made, so the first row stands for t = 0.01
            // s.
            if (k % 100 != 99)
                continue;
            const auto& o = rows[r++];
            // The 1 + |o| factor makes the tolerance relative for large values and keeps it
            // absolute near zero, where a purely relative one would shrink to nothing.
            ASSERT_NEAR(CL().rotv_in, o[1], 1e-9 * (1.0 + std::fabs(o[1]))) << k;
            ASSERT_NEAR(CL().rot_in, o[2], 1e-9 * (1.0 + std::fabs(o[2]))) << k;
            ASSERT_NEAR(w2, o[3], 1e-9 * (1.0 + std::fabs(o[3]))) << k;
            // The spring torque is a stiffness times a small difference of angles, which magnifies
            // rounding, so the tolerance is wider than for speeds and angles.
            ASSERT_NEAR(*pttest::quantPtr("PT.C.DMF.Trq_Spring_0"), o[4], 1e-7 * (1.0 + std::fabs(o[4]))) << k;
            ASSERT_NEAR(*pttest::quantPtr("PT.C.DMF.Trq_Spring_3"), o[5], 1e-7 * (1.0 + std::fabs(o[5]))) << k;
            ASSERT_NEAR(*pttest::quantPtr("PT.C.DMF.m1.Trq_Fric"), o[6], 1e-7 * (1.0 + std::fabs(o[6]))) << k;
            ASSERT_NEAR(CL().Trq_out, o[7], 1e-9 * (1.0 + std::fabs(o[7]))) << k;
        }
        /* free or not, the secondary is carried by the springs */
        EXPECT_GT(w2max - w2min, 1.0);
    }
}

/* ---------------- CVT gearbox ---------------- */

TEST_F(PTDmfCvt, CvtRatioLawAndLossInterpolationAgainstOracle)
{
    const auto rows = pttest::dmfDctCvtRows("cvt");
    ASSERT_EQ(rows.size(), 300u);
    PTParams p;
    cvt(p);
    ASSERT_EQ(PTGearBox_New(p.inf), 0);
    const tPTGearBoxCfgIF& cfg = powerTrain.GearBox.CfgIF;
    EXPECT_EQ(cfg.GBKind, GBKind_AutoNoManual);
    // The CVT reports a single forward gear and uses the first two entries for its range:
    // Ratio_max, then Ratio_min. The control unit tests fill the same two entries by hand.
    EXPECT_EQ(cfg.nFGears, 1);
    EXPECT_EQ(cfg.iForwardGears[0], 2.5);
    EXPECT_EQ(cfg.iForwardGears[1], 0.5);
    EXPECT_EQ(cfg.iBackwardGears[1], -2.5);
    // The target has to be there before StartCond, which takes the start ratio from it: 2.5 x 10
    // rad/s gives the 25 rad/s at the input.
    GB().i_trg = 2.5;
    tPTGearBoxStartCond sc{1, 10.0, 0.0, 0.0};
    ASSERT_EQ(PTGearBox_StartCond(&sc), 0);
    EXPECT_EQ(GB().i, 2.5);
    EXPECT_EQ(GB().rotv_in, 25.0);
    GB().Trq_in = 100.0;
    double maxRise = 0.0;
    for (size_t k = 0; k < rows.size(); k++) {
        const double before = GB().i;
        GB().i_trg = rows[k][1];
        gearStep(0.01);
        // Only rises are collected. A falling ratio may jump within one step, while a rise is held
        // to 0.01 per step of 0.01 s.
        maxRise = std::max(maxRise, (GB().i - before) / 0.01);
        ASSERT_EQ(GB().GearNo, 1);
        ASSERT_NEAR(GB().i, rows[k][2], 1e-12) << k;
        ASSERT_NEAR(GB().Trq_out, rows[k][3], 1e-9) << k;
    }
    // Being equal to 1, and not merely below it, shows that the profile really reaches the limit.
    EXPECT_NEAR(maxRise, 1.0, 1e-9);
    /* the first step fell from 2.5 to 0.5 at once */
    EXPECT_EQ(rows[0][2], 0.5);
    /* r 1.5 lies halfway between points 2 and 3: 100 x 1.5 x (0.95 + 0.97) / 2 */
    GB().i = 1.5;
    // Ratio and target are set alike so that the step leaves the ratio alone and only the
    // interpolated loss acts.
    GB().i_trg = 1.5;
    gearStep(0.01);
    EXPECT_NEAR(GB().Trq_out, 144.0, 1e-9);
}

TEST_F(PTDmfCvt, CvtNeutralReverseAndTargetClamp)
{
    PTParams p;
    cvt(p);
    ASSERT_EQ(PTGearBox_New(p.inf), 0);
    // The ratio is placed directly, without StartCond. From 1.2 the clamped target 2.5 allows a
    // rise of 1 per second x 0.001 s, which gives 1.201.
    GB().i = 1.2;
    GB().rotv_out = 20.0;
    GB().Trq_in = 50.0;
    GB().i_trg = 3.7;
    gearStep(0.001);
    EXPECT_EQ(GB().i_trg, 2.5) << "written back clamped";
    EXPECT_NEAR(GB().i, 1.201, 1e-12);

    // A target of 0 means neutral: gear, ratio and input speed go to 0, and the 50 Nm at the input
    // no longer reach the output.
    GB().i_trg = 0.0;
    GB().set_parkBrake = 1;
    GB().rot_out = 0.0;
    gearStep(0.001);
    EXPECT_EQ(GB().GearNo, 0);
    EXPECT_EQ(GB().i, 0.0);
    EXPECT_EQ(GB().rotv_in, 0.0);
    /* only the park lock: its damper against the turning output */
    EXPECT_NEAR(GB().Trq_out, -100.0 * 20.0, 1e-9);
    // The park lock is released, or its torque would act in the reverse and forward steps too.
    GB().set_parkBrake = 0;

    // The sign of a negative target selects reverse, not its size: the ratio becomes -2.5 although
    // -1.0 was asked for, and the target stays as written.
    GB().i_trg = -1.0;
    gearStep(0.001);
    EXPECT_EQ(GB().GearNo, -1);
    EXPECT_EQ(GB().i, -2.5);
    EXPECT_EQ(GB().i_trg, -1.0);

    /* from reverse a forward target starts at the driving-off ratio */
    GB().i_trg = 1.0;
    // A drop to 1.0 would otherwise be followed at once. The first step out of reverse gives 2.5
    // all the same, and the target counts only afterwards.
    gearStep(0.001);
    EXPECT_EQ(GB().i, 2.5);
}

TEST_F(PTDmfCvt, CvtStartCheckLowersTheRatio)
{
    PTParams p;
    cvt(p);
    ASSERT_EQ(PTGearBox_New(p.inf), 0);
    // The start check works against 0.9 of this speed, 540 rad/s, and lowers the ratio in steps of
    // 0.1 until the input speed fits.
    powerTrain.Engine.CfgIF.rotv_max = 600.0;
    struct Case {
        double rotv_out, i;
        bool msg;
    } const cases[] = {
        {100.0, 2.5, false},   /* 250 < 540 */
        {400.0, 1.3, false},   /* 2.5 .. 1.4 too fast, 1.3 x 400 = 520 */
        {2000.0, 0.5, true},   /* even Ratio_min gives 1000 */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotv_out);
        PTLog log;
        // The target is written again in each pass so that the search starts from 2.5 every time.
        GB().i_trg = 2.5;
        tPTGearBoxStartCond sc{1, c.rotv_out, 0.0, 0.0};
        // Success is expected even at 2000 rad/s, where no ratio fits: the start goes on at
        // Ratio_min and only the message tells of it.
        ASSERT_EQ(PTGearBox_StartCond(&sc), 0);
        EXPECT_NEAR(GB().i, c.i, 1e-9);
        EXPECT_EQ(GB().rotv_out, c.rotv_out) << "the start speed is kept";
        EXPECT_NEAR(GB().rotv_in, c.rotv_out * c.i, 1e-9);
        EXPECT_EQ(log.has("Error, starting velocity too high!"), c.msg);
    }
}

TEST_F(PTDmfCvt, CvtGearboxMessages)
{
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    } const cases[] = {
        {"PowerTrain.GearBox.CVT.tBuildUp", "0", "Check your CVT parameters to be greater than zero!"},
        {"PowerTrain.GearBox.I_out", "-1", "Check your CVT parameters to be greater than zero!"},
        {"PowerTrain.GearBox.iForwardGears", "0.5 2.0 1.0", "must ascend"},
        {"PowerTrain.GearBox.iForwardGears", "-0.5 2.0", "ratio -0.5 of gear 1 is invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PTParams p;
        // The faulty value is set after the base parameters and replaces the good one, so one key
        // at a time is wrong.
        cvt(p).set(c.key, c.value);
        PTLog log;
        EXPECT_LT(PTGearBox_New(p.inf), 0);
        EXPECT_TRUE(log.has(c.message)) << log.all();
    }
    PTLog log;
    PTParams p;
    cvt(p).set("PowerTrain.GearBoxM.Kind", "CVT");
    EXPECT_LT(PTGearBoxM_New(p.inf, 0), 0);
    EXPECT_TRUE(log.has("PowerTrain.GearBox CVT: CVT model can only be used together with an engine")) << log.all();
    // The fixture deletes only the main gearbox, so this one has to go here.
    PTGearBoxM_Delete(0);
}

/* ---------------- CVT control unit ---------------- */

class PTCvtTCU : public PTDmfCvt {
protected:
    // Writes just the clutch and gearbox configuration that the control unit checks when it is
    // created; neither component exists in these tests. The defaults are a valid pair, and the
    // caller may pass wrong kinds to provoke the messages.
    static int newTCU(PTParams& p, int gbKind = GBKind_AutoNoManual, int clKind = ClKind_Friction)
    {
        powerTrain.Clutch.CfgIF.ClKind = clKind;
        tPTGearBoxCfgIF& g = powerTrain.GearBox.CfgIF;
        g.GBKind = gbKind;
        g.nFGears = 1;
        g.iForwardGears[0] = 2.5;
        g.iForwardGears[1] = 0.5;
        p.set("PowerTrain.TCU.Kind", "CVT");
        return PTTransmCU_New(p.inf);
    }
    static tPTTransmCUIF& IF() { return PowerTrain.TransmCUIF; }
    static void tcuStep(double dt)
    {
        const tPTClassSlot& K = powerTrain.TransmCU.K;
        Model_SlotFunc<int(void*, tPTTransmCUIF*, double)>(&K.Descr, MODEL_SLOT_CALC)(K.Inst, &IF(), dt);
    }
    /* An engine whose optimal torque is 100 Nm up to 300 rad/s and falls beyond. */
    void engine()
    {
        const double x[] = {50.0, 300.0, 600.0};
        const float y[] = {100.0f, 100.0f, 20.0f};
        // The test object owns the map and the engine configuration only borrows it. Call this
        // once per test, as a second call would lose the first map.
        trqOpt_ = LinMap_NewDbl(x, y, 3, 0);
        powerTrain.Engine.CfgIF.TrqOpt = trqOpt_;
        powerTrain.Engine.CfgIF.rotv_idle = 80.0;
        powerTrain.Engine.CfgIF.rotv_max = 600.0;
    }
    void TearDown() override
    {
        // The base class goes first: it deletes the control unit and clears the engine
        // configuration, so nothing there still points to the map when it is deleted.
        PTDmfCvt::TearDown();
        LinMap_Delete(trqOpt_);
    }
    LinMap* trqOpt_ = nullptr;
};

TEST_F(PTCvtTCU, ConfigurationMessages)
{
    engine();
    struct Case {
        int gbKind, clKind;
        std::vector<const char*> messages;
    } const cases[] = {
        {GBKind_AutoWithManual, ClKind_Friction, {"PowerTrain.TCU CVT: Please select a gearbox model with CVT."}},
        {GBKind_Manual, ClKind_Converter,
         {"PowerTrain.TCU CVT: Please select a gearbox model with CVT.",
          "PowerTrain.TCU CVT: Please select the clutch model 'Friction'"}},
        {GBKind_AutoNoManual, ClKind_Closed, {"PowerTrain.TCU CVT: Please select the clutch model 'Friction'"}},
    };
    for (const Case& c : cases) {
        PTParams p;
        PTLog log;
        EXPECT_LT(newTCU(p, c.gbKind, c.clKind), 0);
        for (const char* m : c.messages)
            EXPECT_TRUE(log.has(m)) << m << "\n" << log.all();
    }
    /* the optimal line needs the engine's optimal torque */
    powerTrain.Engine.CfgIF.TrqOpt = nullptr;
    PTParams p;
    p.set("PowerTrain.TCU.ControlMode", "SingleTrack");
    PTLog log;
    EXPECT_LT(newTCU(p), 0);
    EXPECT_TRUE(log.has("PowerTrain.TCU CVT: Fuel consumption map or optimal torque look-up table missing in engine."));
    EXPECT_TRUE(log.has("PowerTrain.TCU CVT: Power Map couldn't be created"));
    /* "singletrack" is not "SingleTrack": the envelope mode, which needs its envelope */
    PTParams q;
    q.set("PowerTrain.TCU.ControlMode", "singletrack");
    PTLog log2;
    EXPECT_LT(newTCU(q), 0);
    EXPECT_TRUE(log2.has("can't initialize 2D speed envelope map 'PowerTrain.TCU.SpeedEnvelope'")) << log2.all();
    EXPECT_FALSE(log2.has("Power Map"));
}

TEST_F(PTCvtTCU, EnvelopeModeDrivingOffAndIgnition)
{
    PTParams p;
    // The value depends on the first column alone, 1000 at 0 and 4000 at 1, whatever the second
    // column says.
    p.text("PowerTrain.TCU.SpeedEnvelope", {"0 0 1000", "0 100 1000", "1 0 4000", "1 100 4000"});
    ASSERT_EQ(newTCU(p), 0);
    EXPECT_EQ(powerTrain.TransmCU.CfgIF.AutoWithMan, 0);
    int g = 0;
    ASSERT_EQ(PTTransmCU_StartCond(&g), 0);
    EXPECT_EQ(IF().GearBoxOut.GearNoTrg, 1);
    // With the ignition off the selector does not matter for the clutch, which is open, or for the
    // ratio, which waits at 2.5. It only decides on the park brake, set at -9.
    for (const int sel : {1, -9, 0}) {
        IF().Ignition = 0;
        IF().SelectorCtrl = sel;
        tcuStep(0.001);
        EXPECT_EQ(IF().ClutchOut.Pos, 1.0);
        EXPECT_EQ(IF().GearBoxOut.i_trg, 2.5);
        EXPECT_EQ(IF().GearBoxOut.GearNoTrg, 0);
        EXPECT_EQ(IF().GearBoxOut.set_ParkBrake, sel == -9 ? 1 : 0);
    }
    /* below 2.5 m/s in drive: Ratio_max whatever the accelerator */
    IF().Ignition = 1;
    IF().SelectorCtrl = 1;
    IF().Load = 1.0;
    Vehicle.v = 2.0;
    IF().ClutchIn.rotv_in = 300.0;
    IF().ClutchIn.rotv_out = 300.0;
    for (int k = 0; k < 200; k++) {
        // Clearing the outputs before the step proves that the ratio checked after it was written
        // in that very step.
        IF().ClutchOut.Pos = PT_NOTSET;
        IF().GearBoxOut.i_trg = PT_NOTSET;
        tcuStep(0.01);
        ASSERT_EQ(IF().GearBoxOut.i_trg, 2.5) << k;
    }
    EXPECT_EQ(IF().ClutchOut.Pos, 0.0) << "closed at Grad_close without slip";
    /* reverse and neutral */
    IF().SelectorCtrl = -1;
    IF().GearBoxOut.i_trg = PT_NOTSET;
    tcuStep(0.01);
    EXPECT_EQ(IF().GearBoxOut.i_trg, -2.5);
}

TEST_F(PTCvtTCU, OptimalLineNoTorqueRequestAtIdle)
{
    engine();
    PTParams p;
    p.set("PowerTrain.TCU.ControlMode", "SingleTrack");
    // The engine data must be in place by now, because the power map is built from TrqOpt while
    // the control unit is created.
    ASSERT_EQ(newTCU(p), 0);
    IF().Ignition = 1;
    IF().SelectorCtrl = 1;
    IF().Load = 0.5;
    Vehicle.v = 20.0;
    IF().GearBoxIn.i = 1.0;
    IF().GearBoxIn.rotv_out = 200.0;
    PowerTrain.EngineIF.Trq = 50.0;
    /* at idle: no request */
    IF().ClutchIn.rotv_in = IF().ClutchIn.rotv_out = 85.0;
    IF().ClutchOut.Pos = 0.0;
    IF().GearBoxOut.i_trg = PT_NOTSET;
    tcuStep(0.01);
    EXPECT_EQ(IF().GearBoxOut.Trq_DriveSrc_trg, PT_NOTSET);
    EXPECT_EQ(*pttest::quantPtr("PT.TCU.CVT.Eng_Trq_trg"), PT_NOTSET);
    /* above it: the operating point's torque, PowerDemand / omega_trg */
    IF().ClutchIn.rotv_in = IF().ClutchIn.rotv_out = 250.0;
    IF().ClutchOut.Pos = 0.0;
    IF().GearBoxOut.i_trg = PT_NOTSET;
    tcuStep(0.01);
    const double P = *pttest::quantPtr("PT.TCU.CVT.PowerDemand"), w = *pttest::quantPtr("PT.TCU.CVT.omega_trg");
    // A positive demand matters for the check below, which would otherwise compare little more
    // than zeros. The bound after it is 1200 rpm, about 125.7 rad/s, the lowest target speed
    // accepted.
    EXPECT_GT(P, 0.0);
    EXPECT_GE(w, 1200.0 * 0.104719755);
    EXPECT_NEAR(IF().GearBoxOut.Trq_DriveSrc_trg, P / w, 1e-9);
    EXPECT_GE(IF().GearBoxOut.i_trg, 0.5);
    EXPECT_LE(IF().GearBoxOut.i_trg, 2.5);
}

} // namespace
