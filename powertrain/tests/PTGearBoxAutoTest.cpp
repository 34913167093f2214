/* The torque converter clutch (hydraulic torques, lock-up ratio, the checks of its tables, a run
 * against pt_auto_oracle.py) and the automatic gearbox kinds (Automatic's clutch check, the
 * converter gearbox against the oracle and without impeller clutch, the AMT clutch limits, the
 * park lock). */
#include "powertrain/tests/ptTestKinds.h"

#include "powertrain/components/PTTransmKinds.h"
#include "quantities/DDict.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The driving side's torque is k_E at the speed ratio times its speed squared: at 100 rad/s and
// ratio 0.5 that is 0.0015 * 1e4 = 15. The table has to end at x = 1 with 0, or New refuses it.
const std::vector<const char*> KE = {"0 0.0016", "0.5 0.0015", "0.8 0.0012", "0.9 0.0008", "1 0"};
// Multiplies the driving side's torque into the driven side's: at ratio 0.5 a torque of 15 becomes
// 22.5. From 0.85 on the factor is 1 and the converter no longer raises torque.
const std::vector<const char*> MUE = {"0 1.9", "0.5 1.5", "0.85 1", "1 1"};

/* The rows of a fixture CSV after its header. */
std::vector<std::vector<double>> readCsv(const char* name)
{
    // A file that can't be opened gives no rows and no error here. The callers catch that, and a
    // shortened file, by asserting the row count.
    std::ifstream f(std::string(KS_TEST_DATA_DIR) + "/" + name);
    std::vector<std::vector<double>> rows;
    std::string line;
    std::getline(f, line);
    while (std::getline(f, line)) {
        std::vector<double> r;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ','))
            r.push_back(std::stod(cell));
        rows.push_back(r);
    }
    return rows;
}

// Runs a clutch or a gearbox in the global powerTrain slots: a test builds it with New from its
// own keys, writes the inputs into the interface through CL() or GB(), steps it and reads the
// outputs there. As the slots are global, a loop over kinds has to delete one instance before it
// makes the next.
class PTAutoKinds : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTClutch_Converter_Register();
        PTGearBox_Automatic_Register();
        PTGearBox_Auto_Conv_Register();
        PTGearBox_Auto_AMT_Register();
        DDict_Init();
        SimCore.VehicleInf = nullptr;
        SimParameters = simParams_.inf;
    }
    void TearDown() override
    {
        // Some tests have already deleted their instance, so both calls must cope with an empty
        // slot. They run before DDict_Cleanup, while the dictionary that holds the instances'
        // quantities still exists.
        PTClutch_Delete();
        PTGearBox_Delete();
        // simParams_ is destroyed only after TearDown, so the global pointer into it has to be
        // cleared here.
        SimParameters = nullptr;
        DDict_Cleanup();
        PTFixture::TearDown();
    }
    PTParams simParams_;
    static tPTClutchIF& CL() { return PowerTrain.ClutchIF; }
    static tPTGearBoxIF& GB() { return PowerTrain.GearBoxIF; }
    static void clStep(double dt = 0.001)
    {
        // Calls the kind's own calculation straight from the class slot, without the frame around
        // it. The output side's speed and angle are then the test's to set and advance before each
        // step.
        const tPTClassSlot& K = powerTrain.Clutch.K;
        Model_SlotFunc<int(void*, tPTClutchIF*, double)>(&K.Descr, MODEL_SLOT_CALC)(K.Inst, &CL(), dt);
    }
    static void gbStep(double dt = 0.001)
    {
        const tPTClassSlot& K = powerTrain.GearBox.K;
        Model_SlotFunc<int(void*, tPTGearBoxIF*, double)>(&K.Descr, MODEL_SLOT_CALC)(K.Inst, &GB(), dt);
    }
    // A complete, valid set of converter keys. It returns p so that a test can chain further keys,
    // and a key set again later replaces the one given here.
    static PTParams& converter(PTParams& p)
    {
        return p.set("PowerTrain.Clutch.Kind", "Converter")
            .set("PowerTrain.Clutch.Adjust", "1")
            .set("PowerTrain.Clutch.I_in", "0.0001")
            .text("PowerTrain.Clutch.k_E", KE)
            .text("PowerTrain.Clutch.mue", MUE);
    }
    // The Conv keys are set whatever the kind, so one helper serves all three automatic gearboxes.
    // A null bwd leaves the key out, which means no backward gear at all.
    static PTParams& gearbox(PTParams& p, const char* kind, const char* fwd = "3.5 2.0", const char* bwd = "-3.2")
    {
        p.set("PowerTrain.GearBox.Kind", kind)
            .set("PowerTrain.GearBox.iForwardGears", fwd)
            .set("PowerTrain.GearBox.nFit", "200")
            .set("PowerTrain.GearBox.LossKind", "none")
            .set("PowerTrain.GearBox.Bdy.mass", "40")
            .set("PowerTrain.GearBox.Bdy.I", "1 1 1")
            .set("PowerTrain.GearBox.Conv.Adjust", "1")
            .set("PowerTrain.GearBox.Conv.I_in", "0.05")
            .set("PowerTrain.GearBox.Conv.I_out", "0.03")
            .text("PowerTrain.GearBox.Conv.k_E", KE)
            .text("PowerTrain.GearBox.Conv.mue", MUE);
        if (bwd)
            p.set("PowerTrain.GearBox.iBackwardGears", bwd);
        return p;
    }
};

TEST_F(PTAutoKinds, ConverterTorquesAndLockUpRatio)
{
    PTParams p;
    ASSERT_EQ(PTClutch_New(converter(p).inf), 0);
    EXPECT_EQ(powerTrain.Clutch.CfgIF.ClKind, ClKind_Converter);
    /* fully open lock-up, no input torque: the pump torque shows as the inertia reaction */
    struct Case {
        double wp, wt, Tp, Tt;
    } const cases[] = {
        {0, 0, 0, 0},          {100, 0, 16.0, 30.4},   /* stall: k_E(0) 1e4, mue(0) Tp */
        {100, 50, 15.0, 22.5}, {50, 100, -22.5, -15.0}, /* overrun: the turbine drives */
        {100, -50, 16.0, 30.4}, {80, 80, 0.0, 0.0},    /* opposite signs: ratio 0; equal: k_E(1) */
    };
    for (const Case& c : cases) {
        CL().Pos = 1.0;
        CL().Trq_in = 0.0;
        CL().Inert_in = 1.0;
        // The step carries rotv_in on as its own state, so each case has to write it again. The
        // expected torques belong to the speeds set here, before the step has slowed the pump.
        CL().rotv_in = c.wp;
        CL().rotv_out = c.wt;
        clStep();
        EXPECT_NEAR(CL().Trq_out, c.Tt, 1e-5) << c.wp << " " << c.wt;
        EXPECT_NEAR(-CL().Trq_SuppInert, c.Tp, 1e-5) << c.wp << " " << c.wt;
    }
    struct Ratio {
        double pos, ratio;   /* at 100 and 50 rad/s: mue(0.5) = 1.5 */
    } const ratios[] = {{0.0, 1.0}, {-99999, 1.0}, {0.45, 1.25}, {0.9, 1.5}, {1.0, 1.5}};
    for (const Ratio& r : ratios) {
        CL().Pos = r.pos;
        CL().rotv_in = 100.0;
        CL().rotv_out = 50.0;
        clStep();
        EXPECT_NEAR(CL().i_TrqIn2Out, r.ratio, 1e-6) << r.pos;
    }
}

TEST_F(PTAutoKinds, ConverterTableChecks)
{
    std::vector<const char*> many;
    std::vector<std::string> store;
    // 41 points that fall from 0.002 to 0 at x = 1, a valid shape, so that only their number can
    // be refused. The message for too few values covers too many as well.
    for (int k = 0; k <= 40; k++)
        store.push_back(std::to_string(k / 40.0) + " " + std::to_string(0.002 * (1.0 - k / 40.0)));
    // The pointers are taken only once store is complete, since a growing vector may move its
    // strings and leave earlier c_str() pointers dangling.
    for (const auto& s : store)
        many.push_back(s.c_str());
    // Each case spoils one thing in the valid keys. With Adjust -1 the good table itself fails:
    // its last piece falls by 0.0008 over 0.1, a slope of -0.008, which the negative factor turns
    // into the reported +0.008.
    struct Case {
        const char* key;
        std::vector<const char*> lines;
        const char* adjust;
        std::string msg;
    } const cases[] = {
        {"k_E", {"0 0.0016", "0.5 0.0015", "1 0.5"}, "1", "y(1)=0.5 must be zero for 'PowerTrain.Clutch.k_E'"},
        {"k_E", {"0.1 0.0016", "0.5 0.0015", "1 0"}, "1", "Found no values for x=0 for 'PowerTrain.Clutch.k_E'"},
        {"k_E", {"0 0.0016", "0.5 0.0015", "0.9 0"}, "1", "Found no values for x=1 for 'PowerTrain.Clutch.k_E'"},
        {"k_E", many, "1", "No or too few values for 'PowerTrain.Clutch.k_E'"},
        {"k_E", {"0 0.0016", "1 0"}, "1", "No or too few values for 'PowerTrain.Clutch.k_E'"},
        {"k_E", KE, "-1", "Negative derivation expected for 'PowerTrain.Clutch.k_E', got dy/dx(1.0000)=0.008"},
        {"mue", {"0 1.9", "0.5 1.5", "1.2 1"}, "1", "x values outside [0 .. 1] for 'PowerTrain.Clutch.mue'"},
        {"mue", {"0 1.9", "1 1"}, "1", "No or too few values for 'PowerTrain.Clutch.mue'"},
        {"I_in", {"0"}, "1", "Clutch input inertia isn't allowed to be zero or negative"},
        {"Adjust", {}, nullptr, "No entry 'PowerTrain.Clutch.Adjust'"},
    };
    for (const Case& c : cases) {
        PTLog log;
        PTParams p;
        converter(p);
        const std::string key = std::string("PowerTrain.Clutch.") + c.key;
        if (c.adjust)
            p.set("PowerTrain.Clutch.Adjust", c.adjust);
        else
            InfoRemoveKey(p.inf, "PowerTrain.Clutch.Adjust");
        // I_in is a plain number and not a table, so it is set directly; the "0" in the case's
        // lines isn't read.
        if (std::string(c.key) == "I_in")
            p.set(key.c_str(), "0");
        else if (!c.lines.empty())
            p.text(key.c_str(), c.lines);
        EXPECT_EQ(PTClutch_New(p.inf), -1) << c.msg;
        EXPECT_TRUE(log.has(c.msg)) << log.all();
        // Clears the slot after the refused New, so that the next case doesn't start on leftovers.
        PTClutch_Delete();
    }
}

TEST_F(PTAutoKinds, ConverterAgainstOracle)
{
    const auto rows = readCsv("pt_conv_clutch.csv");
    ASSERT_EQ(rows.size(), 800u);
    PTParams p;
    converter(p).set("PowerTrain.Clutch.I_in", "0.0001");
    ASSERT_EQ(PTClutch_New(p.inf), 0);
    CL().Inert_in = 0.2;
    // The input torque stays constant and rotv_in gets only its start value. From here the step
    // integrates the input side, so a deviation in one row would carry on into the later ones,
    // which is why the loop uses ASSERT.
    CL().Trq_in = 150.0;
    CL().rotv_in = 100.0;
    for (const auto& r : rows) {
        const int k = static_cast<int>(r[0]);
        // The output speed ramps by 0.3 rad/s per step, from 40 to 279.7 rad/s in the last row.
        CL().rotv_out = 40.0 + 300.0 * k * 0.001;
        CL().rot_out += CL().rotv_out * 0.001;
        CL().Pos = r[1];
        clStep();
        // The tolerance grows with the torque: for 500 it is 1e-4 + 5e-4 = 6e-4. Near zero the
        // floor of 1 keeps the relative part at 1e-6.
        const double tol = 1e-6 * std::max(1.0, std::fabs(r[3]));
        ASSERT_NEAR(CL().Trq_out, r[3], 1e-4 + tol) << k;
        ASSERT_NEAR(CL().rotv_in, r[4], 1e-6) << k;
        ASSERT_NEAR(CL().rot_in, r[5], 1e-6) << k;
        ASSERT_NEAR(CL().Trq_SuppInert, r[6], 1e-4 + tol) << k;
        ASSERT_NEAR(CL().i_TrqIn2Out, r[7], 1e-6) << k;
    }
}

TEST_F(PTAutoKinds, AutomaticNeedsConverterClutch)
{
    for (const char* cl : {"Closed", "Converter"}) {
        PTLog log;
        PTParams p;
        gearbox(p, "Automatic").set("PowerTrain.Clutch.Kind", cl);
        // No clutch is built here: the gearbox's New judges by the clutch kind in the same
        // parameters. The message has to appear for "Closed" and stay away for "Converter".
        const int rv = PTGearBox_New(p.inf);
        const bool conv = std::string(cl) == "Converter";
        EXPECT_EQ(rv, conv ? 0 : -1) << cl;
        EXPECT_EQ(log.has("PowerTrain.GearBox Automatic: With Automatic-GearBox, the Clutch 'Converter' must be taken"),
                  !conv)
            << log.all();
        if (conv) {
            EXPECT_EQ(powerTrain.GearBox.CfgIF.GBKind, GBKind_AutoWithManual);
            EXPECT_EQ(powerTrain.GearBox.CfgIF.nFGears, 2);
        }
        PTGearBox_Delete();
    }
}

TEST_F(PTAutoKinds, AutoConvAgainstOracle)
{
    const auto rows = readCsv("pt_auto_conv.csv");
    ASSERT_EQ(rows.size(), 1000u);
    PTParams p;
    ASSERT_EQ(PTGearBox_New(gearbox(p, "Auto_Conv").inf), 0);
    EXPECT_EQ(powerTrain.GearBox.CfgIF.ClKind, ClKind_Converter);
    // Gear 1 at an output speed of 10 puts the turbine at 3.5 * 10 = 35 rad/s, while the pump
    // takes the given 100.
    const tPTGearBoxStartCond sc{1, 10.0, 1.0, 100.0};
    ASSERT_EQ(PTGearBox_StartCond(&sc), 0);
    EXPECT_EQ(GB().ClutchOut.rotv_out, 35.0);
    EXPECT_EQ(GB().ClutchOut.rotv_in, 100.0);
    GB().Inert_in = 0.15;
    GB().Trq_in = 120.0;
    for (const auto& r : rows) {
        const int k = static_cast<int>(r[0]);
        GB().rotv_out = 10.0 + 20.0 * k * 0.001;
        GB().rot_out += GB().rotv_out * 0.001;
        // One thing changes at a time: the target gear at step 400, the lock-up (ClutchIn) from
        // open to locked at 600, then the impeller clutch (Clutch_dis_In) from not set to partly
        // open at 700 and to fully open at 800.
        GB().GearNoTrg = k < 400 ? 1 : 2;
        GB().ClutchIn.Pos = k < 600 ? 1.0 : 0.0;
        GB().Clutch_dis_In.Pos = k < 700 ? -99999.0 : k < 800 ? 0.45 : 1.0;
        gbStep();
        const double tol = 1e-4 + 1e-6 * std::fabs(r[7]);
        ASSERT_EQ(GB().GearNo, static_cast<int>(r[1])) << k;
        ASSERT_NEAR(GB().i, r[2], 1e-9) << k;
        ASSERT_NEAR(GB().rotv_in, r[3], 1e-5) << k;
        ASSERT_NEAR(GB().ClutchOut.rotv_in, r[4], 1e-5) << k;
        ASSERT_NEAR(GB().ClutchOut.rotv_out, r[5], 1e-5) << k;
        ASSERT_NEAR(GB().ClutchOut.Trq_out, r[6], tol) << k;
        ASSERT_NEAR(GB().Trq_out, r[7], tol) << k;
        ASSERT_NEAR(GB().Trq_SuppInert, r[8], tol) << k;
        ASSERT_NEAR(GB().Inert_out, r[9], 1e-9) << k;
        /* without impeller clutch the engine side is the pump */
        if (k < 700) {
            // Exact equality, because with no impeller clutch position given both speeds belong to
            // one shaft and may not drift apart by rounding.
            ASSERT_EQ(GB().rotv_in, GB().ClutchOut.rotv_in) << k;
        }
    }
}

TEST_F(PTAutoKinds, AutoConvInNeutralTurbineTurnsFreely)
{
    PTParams p;
    ASSERT_EQ(PTGearBox_New(gearbox(p, "Auto_Conv").inf), 0);
    const tPTGearBoxStartCond sc{0, 0.0, 0.0, 0.0};
    ASSERT_EQ(PTGearBox_StartCond(&sc), 0);
    GB().GearNoTrg = 0;
    GB().ClutchIn.Pos = 1.0;
    GB().Clutch_dis_In.Pos = -99999.0;
    GB().Inert_in = 0.15;
    for (int k = 0; k < 3; k++)
        gbStep();
    /* at rest nothing moves: no hydraulic torque, ratio i (0) */
    EXPECT_EQ(GB().Trq_out, 0.0);
    EXPECT_EQ(GB().i_TrqIn2Out, 0.0);
    EXPECT_EQ(GB().ClutchOut.rotv_out, 0.0);
    // With the lock-up open the torque reaches the turbine only through the fluid. The output
    // torque stays exactly 0 all the same, as neutral has the ratio 0.
    GB().Trq_in = 50.0;
    for (int k = 0; k < 200; k++)
        gbStep();
    EXPECT_GT(GB().ClutchOut.rotv_out, 0.0) << "the turbine follows the pump";
    EXPECT_EQ(GB().Trq_out, 0.0);
}

TEST_F(PTAutoKinds, AutoAMTClutchLimits)
{
    // Has to be set before New, or the two clutch quantities looked up below would not be in the
    // dictionary.
    InfoSetString(SimParameters, "DataDict.AddQuants", "GearBox-Auto_AMT");
    PTParams p;
    gearbox(p, "Auto_AMT").set("PowerTrain.GearBox.Clutch.Trq_max", "5000000");
    ASSERT_EQ(PTGearBox_New(p.inf), 0);
    EXPECT_EQ(powerTrain.GearBox.CfgIF.ClKind, ClKind_Friction);
    tDDictEntry* tmax = DDictFind("PT.C.Man.Trq_max_fric");
    tDDictEntry* fric = DDictFind("PT.C.Man.Trq_fric");
    ASSERT_TRUE(tmax && fric);
    // The given 5000000 is cut to the upper limit of 1e6.
    EXPECT_EQ(*static_cast<double*>(tmax->Addr), 1e6);
    /* slipping with a tiny speed difference: the friction rises with the initial slope */
    GB().ClutchIn.Pos = 0.5;
    // The shaft behind the clutch stands still, so the slip is 0.001 rad/s and a slope of 1000
    // gives a friction torque of 1.
    GB().ClutchOut.rotv_in = 0.001;
    GB().Inert_in = 0.15;
    gbStep();
    EXPECT_NEAR(*static_cast<double*>(fric->Addr) / 0.001, 1000.0, 1e-3);

    /* one forward gear and no backward gear: a direct drive that reads no clutch keys */
    PTGearBox_Delete();
    PTParams d;
    // The negative inertia is there to make New fail should it read the clutch keys after all.
    gearbox(d, "Auto_AMT", "2.5", nullptr).set("PowerTrain.GearBox.Clutch.I_in", "-1");
    PTLog log;
    ASSERT_EQ(PTGearBox_New(d.inf), 0) << log.all();
    GB().GearNoTrg = 1;
    GB().Trq_in = 80.0;
    GB().rotv_out = 10.0;
    gbStep();
    EXPECT_EQ(GB().ClutchOut.rotv_out, 25.0);
    EXPECT_EQ(GB().rotv_in, 0.0) << "the input follows the shaft one sub-step later";
    gbStep();
    EXPECT_EQ(GB().rotv_in, 25.0);
    // Without losses the torque is just 80 * 2.5 = 200, as the shaft speed is 10 * 2.5 = 25.
    EXPECT_EQ(GB().Trq_out, 200.0);
}

TEST_F(PTAutoKinds, ParkLockHoldsTheOutput)
{
    for (const char* kind : {"Automatic", "Auto_Conv", "Auto_AMT"}) {
        PTParams p;
        gearbox(p, kind).set("PowerTrain.Clutch.Kind", "Converter");
        ASSERT_EQ(PTGearBox_New(p.inf), 0) << kind;
        tPTGearBoxCfgIF* const cfg = GB().CfgIF;
        // Wipes what the previous kind left in the interface but keeps the configuration pointer
        // that New has put there.
        GB() = tPTGearBoxIF{};
        GB().CfgIF = cfg;
        GB().GearNoTrg = 1;
        GB().ClutchIn.Pos = 1.0;
        GB().set_parkBrake = 1;
        GB().rot_out = 10.0;
        // The first step with the request takes the current angle, 10.0, as anchor and gives no
        // torque yet. The next is 0.01 rad away, and the stiffness of 3000 per rad pulls back with
        // -30.
        gbStep();
        GB().rot_out = 10.01;
        gbStep();
        EXPECT_NEAR(GB().Trq_out, -30.0, 1e-9) << kind;
        GB().set_parkBrake = 0;
        gbStep();
        EXPECT_NEAR(GB().Trq_out, 0.0, 1e-9) << kind;
        PTGearBox_Delete();
    }
}

} // namespace
