/* The shift control (decision table, the reader's checks and messages), the clutch control
 * around a gear change, and the automatic transmission control unit kinds (configuration
 * checks, lock-up against pt_auto_oracle.py, the drive-torque request while shifting, ignition
 * off). */
#include "powertrain/tests/ptTestKinds.h"

#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/components/ptTransmAutoInt.h"
#include "numerics/LinMap.h"   /* LinMap_Eval: not to be had from a neighbour in a unity batch */
#include "quantities/DDict.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tests that compare to 1e-9 pass only if the reader converts with this same rounded factor:
// at 5500 rpm the unrounded pi/30 would already give a speed about 6.6e-7 rad/s higher.
constexpr double RpmToRad = 0.104719755;

// The tests work in two ways. Shift and clutch control are called directly on sc_ and IF_, while
// the control unit kinds run through PTTransmCU_New and PTTransmCU_Calc, take their inputs from
// the PowerTrain globals and leave their results in PowerTrain.TransmCUIF.
class PTTransmCUAutoT : public PTFixture {
protected:
    // The kinds have to be registered before a test can create one by its name, and the dictionary
    // has to stand before a test looks up a control unit quantity in it.
    void SetUp() override
    {
        PTFixture::SetUp();
        PTTransmCU_Automatic_Register();
        PTTransmCU_Auto_Conv_Register();
        PTTransmCU_Auto_AMT_Register();
        PTTransmCU_Auto_Conv_AMT_Register();
        DDict_Init();
        SimParameters = simParams_.inf;
        sc_ = tPTTransmCUShiftCtrl{};
        IF_ = tPTTransmCUIF{};
    }
    // The control unit goes before the dictionary, because its deletion redirects the dictionary
    // entries to another record. Both release calls also run after tests that built no maps or no
    // control unit, or that have already deleted it, so they must cope with having nothing to do.
    void TearDown() override
    {
        PTTransmCU_ShiftCtrl_FreeMaps(&sc_);
        PTTransmCU_Delete();
        SimParameters = nullptr;
        DDict_Cleanup();
        PTFixture::TearDown();
    }
    static tPTTransmCUCfgIF cfgOf(int nF, int nB)
    {
        tPTTransmCUCfgIF c{};
        c.GearBox.nFGears = nF;
        c.GearBox.nBGears = nB;
        return c;
    }
    /* A shift control of a gearbox of nF forward and nB backward gears; 0 or -1. */
    int read(PTParams& p, int nF, int nB)
    {
        // The first string is the prefix of the parameter keys, the second the text that opens the
        // reader's error messages. ShiftReaderChecks compares those messages literally, so a
        // change here breaks its expectations.
        const tPTTransmCUCfgIF c = cfgOf(nF, nB);
        return PTTransmCU_ShiftCtrl_Read(p.inf, &sc_, "PowerTrain.TCU.", "PowerTrain.TCU Auto_Conv", -1, &c);
    }
    /* The class and kind from p over a main gearbox of kind gbKind / clKind behind a start clutch
     * of clutch. */
    static int newKind(PTParams& p, int clutch, int gbClKind, int nF = 4, int nB = 1)
    {
        // PTTransmCU_New gets nothing but the parameters, so the clutch and gearbox configuration
        // must be in the powerTrain globals before the call. The kind itself comes from
        // PowerTrain.TCU.Kind in p. The values stay there after the call, and each new call
        // overwrites the same five fields.
        powerTrain.Clutch.CfgIF.ClKind = clutch;
        tPTGearBoxCfgIF& g = powerTrain.GearBox.CfgIF;
        g.GBKind = GBKind_AutoWithManual;
        g.ClKind = gbClKind;
        g.nFGears = nF;
        g.nBGears = nB;
        return PTTransmCU_New(p.inf);
    }
    /* The control unit leaves every target unset. */
    static void noTargets()
    {
        // Ignition and selector are set here too (on, drive), so a test that needs other values
        // must write them after this call, as IgnitionOff does.
        tPTControlIF& C = PowerTrain.ControlIF;
        C.Ignition = 1;
        C.SelectorCtrl = 1;
        C.ClutchOut.Pos = PT_NOTSET;
        C.GearBoxOut.GearNoTrg = PT_NOTSET;
        C.GearBoxOut.Clutch.Pos = PT_NOTSET;
        C.GearBoxOut.Clutch_dis.Pos = PT_NOTSET;
    }
    PTParams simParams_;
    // Once the reader has built maps, this record holds the pointers to them. Free them with
    // PTTransmCU_ShiftCtrl_FreeMaps before zeroing the record, otherwise they are lost.
    tPTTransmCUShiftCtrl sc_;
    tPTTransmCUIF IF_;
};

/* One row per decision: the gearbox, what it is asked and what it answers. */
struct Decision {
    const char* what;
    // Forward gears, backward gears and the SkipGears setting.
    int nF, nB, skip;
    // Selector position, engaged gear, requested gear (PT_NOTSET for no request) and the target
    // gear before the decision.
    int sel, n, R, prevT;
    double rpm;          /* input speed, all three references */
    double passed;       /* s since the last change (delay 0.5 s) */
    // The target gear expected after the decision.
    int T;
};

// The manual over-speed and under-speed rows use 7500 and 500 rpm because these lie outside the
// 800 to 7000 rpm range that the reader falls back to in ShiftReaderChecks. There the control
// leaves the requested gear: 2 becomes 3, and 3 becomes 2.
TEST_F(PTTransmCUAutoT, ShiftDecisions)
{
    /* shift speeds (rpm): down 1500, up 5500 in every gear; gear 2 down 3000 above up 2000 */
    const Decision cases[] = {
        {"one forward gear always 1", 1, 0, 0, -1, 0, -3, 0, 9000, 0, 1},
        {"forward-only turns -2 into 2", 4, 0, 0, 2, 2, -2, 2, 3000, 1, 2},
        {"forward-only reverse is drive", 4, 0, 0, -1, 0, PT_NOTSET, 0, 0, 0, 1},
        {"SkipGears 0 goes one gear", 5, 1, 0, 2, 2, 5, 2, 3000, 1, 3},
        {"SkipGears 1 goes at once", 5, 1, 1, 2, 2, 5, 2, 3000, 1, 5},
        {"request kept before the delay", 5, 1, 0, 2, 2, 5, 2, 3000, 0.1, 2},
        {"neutral: positive request gives 1", 5, 1, 0, 2, 0, 4, 0, 3000, 0, 1},
        {"neutral: negative request gives -1", 5, 1, 0, 2, 0, -1, 0, 3000, 0, -1},
        {"forward gear, reverse request", 5, 1, 0, 2, 3, -1, 3, 3000, 1, -1},
        {"manual over-speed shifts up", 5, 1, 0, 2, 2, 2, 2, 7500, 1, 3},
        {"manual under-speed shifts down", 5, 1, 0, 2, 3, 3, 3, 500, 1, 2},
        {"manual under-speed keeps gear 1", 5, 1, 0, 2, 1, 1, 1, 500, 1, 1},
        {"selector 2 without request keeps the gear", 5, 1, 0, 2, 3, PT_NOTSET, 3, 3000, 1, 3},
        {"selector 2 without request in neutral", 5, 1, 0, 2, 0, PT_NOTSET, 0, 3000, 1, 0},
        {"drive up-shift", 5, 1, 0, 1, 3, PT_NOTSET, 3, 6000, 1, 4},
        {"drive down-shift", 5, 1, 0, 1, 3, PT_NOTSET, 3, 1000, 1, 2},
        {"drive holds between", 5, 1, 0, 1, 3, PT_NOTSET, 3, 3000, 1, 3},
        {"drive waits for the delay", 5, 1, 0, 1, 3, PT_NOTSET, 3, 6000, 0.4, 3},
        {"no up-shift in the top gear", 5, 1, 0, 1, 5, PT_NOTSET, 5, 9000, 1, 5},
        {"no down-shift in gear 1", 5, 1, 0, 1, 1, PT_NOTSET, 1, 0, 1, 1},
        {"down-shift wins", 5, 1, 0, 1, 2, PT_NOTSET, 2, 2500, 1, 1},
        {"drive from neutral", 5, 1, 0, 1, 0, PT_NOTSET, 0, 0, 0, 1},
        {"reverse from a forward gear", 5, 1, 0, -1, 2, PT_NOTSET, 2, 0, 0, -1},
        {"neutral selector", 5, 1, 0, 0, 3, PT_NOTSET, 3, 3000, 0, 0},
        {"park", 5, 1, 0, -9, 3, PT_NOTSET, 3, 3000, 0, 0},
    };
    for (const Decision& c : cases) {
        // The maps of the previous case are released first, since the next line overwrites the
        // pointers to them.
        PTTransmCU_ShiftCtrl_FreeMaps(&sc_);
        sc_ = tPTTransmCUShiftCtrl{};
        PTParams p;
        // The columns are gear, down-shift speed and up-shift speed. Gears 4 and 5 have no row and
        // take that of gear 3. In gear 2 the two ranges overlap: 2500 rpm is below 3000 and above
        // 2000, so both shifts are due and the down-shift to gear 1 must win.
        p.text("PowerTrain.TCU.ShiftCtrl.nShift", {"1 1500 5500", "2 3000 2000", "3 1500 5500"});
        p.set("PowerTrain.TCU.ShiftCtrl.SkipGears", c.skip ? "1" : "0");
        ASSERT_EQ(read(p, c.nF, c.nB), 0) << c.what;
        for (int ref : {PTRotvRef_Engine, PTRotvRef_GearBoxIn, PTRotvRef_GearBoxOut}) {
            sc_.RotvRef = ref;
            // The decision reads the old target from this field and writes the new one back to it.
            // It is therefore set again for each reference, or the second run would start from the
            // result of the first.
            sc_.GearNoTrg = c.prevT;
            sc_.PassedTime = c.passed;
            IF_ = tPTTransmCUIF{};
            IF_.SelectorCtrl = c.sel;
            IF_.GearBoxIn.GearNo = c.n;
            // With the same speed at the three places, the expected gear does not depend on which
            // of them the reference selects.
            IF_.GearBoxIn.rotv_out = IF_.GearBoxIn.Clutch.rotv_in = IF_.GearBoxIn.Clutch.rotv_out = c.rpm * RpmToRad;
            IF_.GearBoxOut.GearNoTrg = c.R;
            PTTransmCU_ShiftCtrl_Decide(&sc_, &IF_, 1, 1);
            EXPECT_EQ(sc_.GearNoTrg, c.T) << c.what << ", reference " << ref;
            EXPECT_EQ(IF_.GearBoxOut.set_ParkBrake, c.sel == -9 ? 1 : 0) << c.what;
            // A gearbox without backward gears also rewrites the request in the interface: -2
            // becomes 2, and -1 would become 1. The row with a single forward gear is left out of
            // this check.
            if (c.nB == 0 && c.nF > 1 && c.R != PT_NOTSET) {
                EXPECT_EQ(IF_.GearBoxOut.GearNoTrg, std::abs(c.R)) << c.what;
            }
        }
    }
}

TEST_F(PTTransmCUAutoT, ShiftReaderChecks)
{
    // Each of the 43 gears gets a row for gas 0 and one for gas 1, so the table is complete and
    // the gear count is the one thing left to reject.
    std::vector<std::string> rows43;
    for (int g = 1; g <= 43; g++)
        for (const char* pos : {" 0 1000 3000", " 1 1500 4000"})
            rows43.push_back(std::to_string(g) + pos);
    // These pointers refer to the characters inside the strings of rows43. They are collected only
    // after that vector is complete, because a later push_back could move the strings and leave
    // the pointers dangling.
    std::vector<const char*> many;
    for (const auto& r : rows43)
        many.push_back(r.c_str());
    // The Linear2D rows hold gear, gas, down-shift speed and up-shift speed. The gas values must
    // run from 0 to 1 for each gear, and no gear number may be left out: 1 and 3 without 2 is an
    // error.
    struct Case {
        const char* kind;
        std::vector<const char*> rows;
        int rv;
        const char* msg;
    } const cases[] = {
        {"Linear2D", {"1 0 1000 3000", "1 1 1500 4000", "3 0 1000 3000", "3 1 1500 4000"}, -1,
         "PowerTrain.TCU Auto_Conv: GearBox-Control: missing values for 2. gear"},
        {"Linear2D", {"1 0 1000 3000"}, -1, "PowerTrain.TCU Auto_Conv: GearBox-Control gear 1: two gas values must exist as minimum"},
        {"Linear2D", {"1 0 1000 3000", "1 0.8 1500 4000"}, -1,
         "PowerTrain.TCU Auto_Conv: GearBox-Control gear 1: gas values must begin with 0 and end with 1"},
        {"Linear2D", many, -1, "PowerTrain.TCU Auto_Conv: GearBox-Control: gear 43 is beyond the 42 gears"},
        {"Linear2D", {}, -1, "PowerTrain.TCU Auto_Conv: Wrong parametrization of GearBox-Control shift limits for Linear2D"},
        {"Linear", {}, -1, "PowerTrain.TCU Auto_Conv: Wrong parametrization of GearBox-Control shift limits for Linear"},
        {"Quadratic", {"1 1500 5500"}, -1,
         "PowerTrain.TCU Auto_Conv: PowerTrain.TCU.ShiftCtrl.Kind = Quadratic is not a valid shift characteristic kind"},
    };
    for (const Case& c : cases) {
        PTLog log;
        PTParams p;
        p.set("PowerTrain.TCU.ShiftCtrl.Kind", c.kind);
        if (!c.rows.empty())
            p.text("PowerTrain.TCU.ShiftCtrl.nShift", c.rows);
        EXPECT_EQ(read(p, 5, 1), c.rv) << c.msg;
        EXPECT_TRUE(log.has(c.msg)) << log.all();
        // A failed read must leave no map behind, even if the error shows up after some gears were
        // accepted. The reset of sc_ further down depends on this, as it drops the pointers
        // without freeing them.
        for (int g = 0; g < PT_NGEARS; g++)
            ASSERT_TRUE(!sc_.UpFwdMap[g] && !sc_.DownFwdMap[g] && !sc_.UpBwdMap[g] && !sc_.DownBwdMap[g]) << c.msg;
        sc_ = tPTTransmCUShiftCtrl{};
    }

    /* reported, but the reader goes on: the range falls back to 800 .. 7000 rpm */
    PTLog log;
    PTParams p;
    // Two faults at once: a speed range whose minimum of 3000 is above its maximum of 2000, and an
    // unknown mode name. Both must be logged while the reader still returns 0.
    p.set("PowerTrain.TCU.ShiftCtrl.Man.SpeedRange", "3000 2000").set("PowerTrain.TCU.ShiftCtrl.ShiftAvoid", "Sometimes");
    p.text("PowerTrain.TCU.ShiftCtrl.nShift", {"1 1500 5500"});
    EXPECT_EQ(read(p, 5, 1), 0);
    EXPECT_TRUE(log.has("Wrong SpeedLimits for manual shifting(rotv_Min=3000.0rpm, rotv_Max=2000.0rpm)")) << log.all();
    EXPECT_TRUE(log.has("Sometimes is not a valid PowerTrain.TCU.ShiftCtrl.ShiftAvoid mode")) << log.all();
    EXPECT_NEAR(sc_.ManSpeed[0], 800 * RpmToRad, 1e-5);
    EXPECT_NEAR(sc_.ManSpeed[1], 7000 * RpmToRad, 1e-5);
    /* gears beyond the table take its last row, backward gears the rows of their number */
    EXPECT_NEAR(sc_.UpFwd[5], 5500 * RpmToRad, 1e-9);
    // Backward tables are indexed by the positive gear number, so gear -1 is entry 1 and takes its
    // down-shift speed of 1500 from row 1.
    EXPECT_NEAR(sc_.DownBwd[1], 1500 * RpmToRad, 1e-9);
}

// Only gears 1 and 2 have rows, while the gearbox has four forward and two backward gears. The
// probes check interpolation over the gas value, the reuse of the last gear's rows and the use of
// the same rows for backward gears.
TEST_F(PTTransmCUAutoT, ShiftMaps2DServeHigherAndBackwardGears)
{
    PTParams p;
    p.set("PowerTrain.TCU.ShiftCtrl.Kind", "Linear2D");
    p.text("PowerTrain.TCU.ShiftCtrl.nShift", {"1 0 1000 2000", "1 1 2000 4000", "2 0 1200 2400", "2 1 2400 4800"});
    ASSERT_EQ(read(p, 4, 2), 0);
    // At half load the speed is the mean of the two rows: up-shift in gear 1 (2000 + 4000) / 2 =
    // 3000 rpm, down-shift in gear 2 (1200 + 2400) / 2 = 1800 rpm. Gear 4 at full load gives 4800
    // rpm, the value of gear 2.
    struct Probe {
        LinMap* const* maps;
        int gear;
        double load, rpm;
    } const probes[] = {
        {sc_.UpFwdMap, 1, 0.5, 3000}, {sc_.DownFwdMap, 2, 0.5, 1800}, {sc_.UpFwdMap, 4, 1.0, 4800},
        {sc_.UpBwdMap, 1, 0.0, 2000}, {sc_.DownBwdMap, 2, 1.0, 2400},
    };
    for (const Probe& pr : probes) {
        ASSERT_TRUE(pr.maps[pr.gear]) << pr.gear;
        EXPECT_NEAR(LinMap_Eval(pr.maps[pr.gear], pr.load), pr.rpm * RpmToRad, 1e-3) << pr.gear;
    }
    // Maps exist up to the gear count of the gearbox, so the entry after the last forward gear (4)
    // and the one after the last backward gear (2) stay null.
    EXPECT_FALSE(sc_.UpFwdMap[5]);
    EXPECT_FALSE(sc_.UpBwdMap[3]);
}

TEST_F(PTTransmCUAutoT, ClutchControlAroundAGearChange)
{
    PTParams p;
    p.text("PowerTrain.TCU.ShiftCtrl.nShift", {"1 1000 3000"});
    ASSERT_EQ(read(p, 4, 1), 0);
    tPTTransmCUClCtrl cc{};
    ASSERT_EQ(PTTransmCU_ClCtrl_Read(p.inf, &cc, "PowerTrain.TCU.", -1), 0);
    EXPECT_NEAR(cc.rotv_lim_ctrl, 100 * RpmToRad, 1e-9);
    IF_.SelectorCtrl = 1;
    IF_.GearBoxIn.GearNo = 1;
    sc_.GearNoTrg = 1;
    sc_.PassedTime = 1.0;
    // 4000 rpm is above the up-shift speed of 3000 that the single row gives to each gear, so gear
    // 1 has to change to 2 and, in the second part, gear 2 to 3.
    const double w = 4000 * RpmToRad;
    std::vector<int> phases;
    // The loop runs until the phase is back at 0. The k < 5 term keeps a phase 0 in the first
    // steps from ending it early, and 400 steps of 1 ms stop a change that never finishes.
    for (int k = 0; k < 400 && (phases.empty() || phases.back() != 0 || k < 5); k++) {
        // Gear and clutch targets are cleared in each step, otherwise the control would take its
        // own output of the last step for a request from outside.
        IF_.GearBoxOut.GearNoTrg = PT_NOTSET;
        IF_.GearBoxOut.Clutch.Pos = PT_NOTSET;
        IF_.GearBoxIn.Clutch.rotv_in = w;
        IF_.GearBoxIn.Clutch.rotv_out = w;
        // The torque check uses the phase in which the step began. The step that leaves phase 2
        // must therefore still ask for zero torque, while the step that enters phase 1 is not
        // checked.
        const int before = cc.Phase;
        PTTransmCU_ClCtrl_Calc(&cc, &sc_, &IF_, 0.001, 1, 1);
        if (phases.empty() || phases.back() != cc.Phase)
            phases.push_back(cc.Phase);
        /* the gearbox engages what it is given */
        IF_.GearBoxIn.GearNo = IF_.GearBoxOut.GearNoTrg;
        if (before == 1 || before == 2) {
            EXPECT_EQ(IF_.GearBoxOut.Trq_DriveSrc_trg, 0.0) << k;
        }
    }
    // Repeated phases were stored once, so this compares the order of the phases and not how long
    // they last. The first step already starts the change, which is why the list begins with 1.
    EXPECT_EQ(phases, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(IF_.GearBoxIn.GearNo, 2);
    EXPECT_EQ(IF_.GearBoxOut.Clutch.Pos, 0.0);

    /* a position given from outside: the new gear goes out only with the clutch open enough */
    sc_.PassedTime = 1.0;
    // With a clutch position already set, the control does not run its own sequence and the phase
    // stays 0. The expected gear is derived from the limit in cc, so it follows the value the
    // reader put there.
    for (double pos : {0.5, 0.85}) {
        IF_.GearBoxIn.GearNo = 2;
        IF_.GearBoxOut.GearNoTrg = PT_NOTSET;
        IF_.GearBoxOut.Clutch.Pos = pos;
        PTTransmCU_ClCtrl_Calc(&cc, &sc_, &IF_, 0.001, 1, 1);
        EXPECT_EQ(cc.Phase, 0);
        EXPECT_EQ(IF_.GearBoxOut.GearNoTrg, pos >= cc.Clutch_lim_open ? 3 : 2) << pos;
    }
}

// Automatic needs the converter in the start clutch and none in the gearbox, and Auto_Conv needs
// it the other way round. Auto_AMT needs a friction clutch in the gearbox, while Auto_Conv_AMT is
// accepted with a converter there.
TEST_F(PTTransmCUAutoT, KindsCheckTheConverter)
{
    struct Case {
        const char* kind;
        int clutch, gbClutch;
        const char* msg;   /* NULL: accepted */
    } const cases[] = {
        {"Automatic", ClKind_Closed, ClKind_Closed, "PowerTrain.TCU Automatic: none converter within the clutch model"},
        {"Automatic", ClKind_Converter, ClKind_Converter,
         "PowerTrain.TCU Automatic: two converters are simultaneously selected. Please deselect the converter in the gearbox"},
        {"Automatic", ClKind_Converter, ClKind_Closed, nullptr},
        {"Auto_Conv", ClKind_Converter, ClKind_Converter,
         "PowerTrain.TCU Auto_Conv: two converters are simultaneously selected. Please deselect the converter in the clutch (Closed)"},
        {"Auto_Conv", ClKind_Closed, ClKind_Closed, "PowerTrain.TCU Auto_Conv: none converter within the gearbox model"},
        {"Auto_Conv", ClKind_Closed, ClKind_Converter, nullptr},
        {"Auto_AMT", ClKind_Closed, ClKind_Converter, "PowerTrain.TCU Auto_AMT: none friction clutch within the gearbox model"},
        {"Auto_AMT", ClKind_Closed, ClKind_Friction, nullptr},
        {"Auto_Conv_AMT", ClKind_Closed, ClKind_Converter, nullptr},
    };
    for (const Case& c : cases) {
        PTLog log;
        PTParams p;
        p.set("PowerTrain.TCU.Kind", c.kind);
        p.text("PowerTrain.TCU.ShiftCtrl.nShift", {"1 1500 5500"});
        // The log is added to the failure text because a wrong return value alone does not show
        // which check rejected the configuration.
        EXPECT_EQ(newKind(p, c.clutch, c.gbClutch), c.msg ? -1 : 0) << c.kind << log.all();
        if (c.msg)
            EXPECT_TRUE(log.has(c.msg)) << log.all();
        else
            EXPECT_EQ(log.errors(), 0) << log.all();
        // Called after rejected configurations as well, so that the next case starts without a
        // control unit.
        PTTransmCU_Delete();
    }
}

TEST_F(PTTransmCUAutoT, LockUpSettingsAndOutsideMode)
{
    PTParams p;
    p.set("PowerTrain.TCU.Kind", "Auto_Conv").set("PowerTrain.TCU.LockUp.nFit", "0");
    p.text("PowerTrain.TCU.ShiftCtrl.nShift", {"1 1500 5500"});
    ASSERT_EQ(newKind(p, ClKind_Closed, ClKind_Converter), 0);
    // The entries are looked up after PTTransmCU_New, when their addresses point to the quantities
    // of the new control unit. The test reads and writes through these addresses.
    tDDictEntry* sync = DDictFind("PT.TCU.LockUp.SynchronisationTime");
    tDDictEntry* lu = DDictFind("PT.TCU.LockUp");
    ASSERT_TRUE(sync && lu);
    EXPECT_EQ(*static_cast<double*>(sync->Addr), 1.0);
    EXPECT_EQ(lu->Place, DVA_VC);
    /* without writes the degree stays 0 and the lock-up output 1 (open) */
    noTargets();
    PowerTrain.GearBoxIF.GearNo = 1;
    for (int k = 0; k < 5; k++) {
        ASSERT_EQ(PTTransmCU_Calc(0.001), 0);
        // The clutch position is the complement of the lock-up degree: degree 0 gives 1 (open) and
        // degree 1 gives 0 (locked).
        EXPECT_EQ(PowerTrain.TransmCUIF.GearBoxOut.Clutch.Pos, 1.0);
    }
    /* a written degree is limited to 0..1 */
    *static_cast<double*>(lu->Addr) = 1.7;
    // The written 1.7 is cut to 1, which gives position 0 within this single step. Without the
    // limit the position would be 1 - 1.7 = -0.7.
    ASSERT_EQ(PTTransmCU_Calc(0.001), 0);
    EXPECT_EQ(PowerTrain.TransmCUIF.GearBoxOut.Clutch.Pos, 0.0);
    /* the quantities move to the spare record before the instance goes */
    PTTransmCU_Delete();
    // The dictionary entry outlives the control unit, so lu can still be read here. Its address
    // must no longer lead into the deleted instance.
    EXPECT_EQ(lu->Addr, &tTransmCU_Automatic.LockUp);
}

// The inputs are rebuilt here from the row number and must match those behind the reference file.
// Whoever changes a parameter, a speed or one of the step limits must also create the file anew.
TEST_F(PTTransmCUAutoT, LockUpAgainstOracle)
{
    std::ifstream f(std::string(KS_TEST_DATA_DIR) + "/pt_lockup.csv");
    ASSERT_TRUE(f);
    PTParams p;
    p.set("PowerTrain.TCU.Kind", "Auto_Conv")
        .set("PowerTrain.TCU.LockUp.Kind", "Linear2D")
        .set("PowerTrain.TCU.LockUp.Strategy", "drotv")
        .set("PowerTrain.TCU.LockUp.Delay", "0.1")
        .set("PowerTrain.TCU.LockUp.nFit", "500")
        .set("PowerTrain.TCU.LockUp.PCtrlGain", "1e-3")
        .set("PowerTrain.TCU.LockUp.ICtrlGain", "0.02");
    p.text("PowerTrain.TCU.LockUp.nLock", {"1 0 1000 1500", "1 1 1000 1500"});
    // The up-shift speed of 9000 rpm is far above the 300 rad/s (about 2865 rpm) at the clutch
    // input, so no up-shift disturbs the lock-up.
    p.text("PowerTrain.TCU.ShiftCtrl.nShift", {"1 1500 9000"});
    ASSERT_EQ(newKind(p, ClKind_Closed, ClKind_Converter, 3, 1), 0);
    // Sets the first block to 1 and the remaining ones to 0.
    const int start[PTTCU_NBLOCKS] = {1};
    ASSERT_EQ(PTTransmCU_StartCond(start), 0);
    noTargets();
    std::string line;
    // The first line holds the column titles and would make std::stod throw.
    std::getline(f, line);
    int k = 0;
    for (; std::getline(f, line); k++) {
        std::stringstream ss(line);
        std::string cell;
        std::vector<double> r;
        while (std::getline(ss, cell, ','))
            r.push_back(std::stod(cell));
        // The selector is in neutral for steps 1600 to 1699 and the gearbox for steps 1650 to
        // 1799. This covers neutral asked for but not yet engaged, both together, and drive asked
        // for while the gearbox is still in neutral.
        PowerTrain.ControlIF.SelectorCtrl = k >= 1600 && k < 1700 ? 0 : 1;
        tPTGearBoxIF& gb = PowerTrain.GearBoxIF;
        gb.GearNo = k >= 1650 && k < 1800 ? 0 : 1;
        gb.ClutchOut.rotv_in = 300.0;
        // The output speed rises by 100 rad/s per second and reaches the input speed of 300 at
        // step 2000, so the slip changes its sign before the run ends.
        gb.ClutchOut.rotv_out = 100.0 + 100.0 * k * 0.001;
        ASSERT_EQ(PTTransmCU_Calc(0.001), 0);
        const tPTTransmCUIF& IF = PowerTrain.TransmCUIF;
        // Columns 3 and 4 hold the expected position and target gear. The test stops at the first
        // difference, because the control carries its state on and later rows would differ as a
        // consequence.
        ASSERT_NEAR(IF.GearBoxOut.Clutch.Pos, r[3], 1e-6) << k;
        ASSERT_EQ(IF.GearBoxOut.GearNoTrg, static_cast<int>(r[4])) << k;
    }
    // Guards against a shortened file, which would otherwise pass with fewer steps compared.
    EXPECT_EQ(k, 2400);
    /* after neutral the lock-up closed again */
    EXPECT_EQ(PowerTrain.TransmCUIF.GearBoxOut.Clutch.Pos, 0.0);
}

TEST_F(PTTransmCUAutoT, LockUpClosesAgainAfterNeutral)
{
    PTParams p;
    p.set("PowerTrain.TCU.Kind", "Auto_Conv").set("PowerTrain.TCU.LockUp.Kind", "Linear2D");
    p.set("PowerTrain.TCU.LockUp.Delay", "0.05").set("PowerTrain.TCU.LockUp.nFit", "100");
    p.text("PowerTrain.TCU.LockUp.nLock", {"1 0 1000 1500", "1 1 1000 1500"});
    p.text("PowerTrain.TCU.ShiftCtrl.nShift", {"1 1500 9000"});
    ASSERT_EQ(newKind(p, ClKind_Closed, ClKind_Converter, 3, 1), 0);
    const int start[PTTCU_NBLOCKS] = {1};
    ASSERT_EQ(PTTransmCU_StartCond(start), 0);
    noTargets();
    tPTGearBoxIF& gb = PowerTrain.GearBoxIF;
    // 250 rad/s is about 2387 rpm, above both lock-up speeds in the table. Equal speeds on both
    // sides mean that there is no slip to remove.
    gb.ClutchOut.rotv_in = gb.ClutchOut.rotv_out = 250.0;
    // A reference, so it shows the position after the latest step without being read again.
    const double& pos = PowerTrain.TransmCUIF.GearBoxOut.Clutch.Pos;
    /* closed in gear 1; the gearbox passes through neutral while the target stays 1 */
    struct Phase {
        int gear, steps;
        double pos;
    } const seq[] = {{1, 300, 0.0}, {0, 20, 1.0}, {1, 300, 0.0}};
    // Neutral lasts 20 ms, less than the lock-up delay of 50 ms, and yet the clutch must be fully
    // open at its end: opening in neutral does not wait for the delay. The 300 ms in gear leave
    // time for the delay and for closing.
    for (const Phase& ph : seq) {
        gb.GearNo = ph.gear;
        for (int k = 0; k < ph.steps; k++)
            ASSERT_EQ(PTTransmCU_Calc(0.001), 0);
        EXPECT_EQ(PowerTrain.TransmCUIF.GearBoxOut.GearNoTrg, 1);
        EXPECT_EQ(pos, ph.pos) << "gear " << ph.gear;
    }
}

TEST_F(PTTransmCUAutoT, DriveTorqueRequestWhileShifting)
{
    PTParams p;
    p.set("PowerTrain.TCU.Kind", "Automatic").set("PowerTrain.TCU.Trq_in_off_active", "1");
    p.set("PowerTrain.TCU.ShiftCtrl.ShiftDelay", "0.01");
    p.text("PowerTrain.TCU.ShiftCtrl.nShift", {"1 1000 3000"});
    ASSERT_EQ(newKind(p, ClKind_Converter, ClKind_Closed), 0);
    noTargets();
    const tPTTransmCUIF& IF = PowerTrain.TransmCUIF;
    tPTGearBoxIF& gb = PowerTrain.GearBoxIF;
    gb.GearNo = 1;
    int differ = 0, pending = 0, due = 0;
    for (int k = 0; k < 400; k++) {
        /* the speed rises and falls through the shift speeds; the gearbox engages 20 ms late */
        const double rpm = 2000.0 + 1500.0 * std::sin(k * 0.03);
        // The speed swings between 500 and 3500 rpm and so crosses both shift speeds, 1000 and
        // 3000. It first exceeds 3000 rpm at k = 25, and one full swing takes about 209 steps.
        PowerTrain.ClutchIF.rotv_out = rpm * RpmToRad;
        ASSERT_EQ(PTTransmCU_Calc(0.001), 0);
        // Compares the gear the control unit saw in this step with its target. The comparison
        // stands before the simulated gearbox below, which changes the gear for the next step.
        const bool shifting = IF.GearBoxIn.GearNo != IF.GearBoxOut.GearNoTrg;
        differ += shifting;
        EXPECT_EQ(IF.GearBoxOut.Trq_DriveSrc_trg, shifting ? 0.0 : static_cast<double>(PT_NOTSET)) << k;
        // A simple gearbox that handles one change at a time. It keeps the target seen at the
        // start, and a later target is picked up only after the running change is done. Zero can
        // mark "no change running" because due is never set below 20.
        if (IF.GearBoxOut.GearNoTrg != gb.GearNo && due == 0) {
            pending = IF.GearBoxOut.GearNoTrg;
            due = k + 20;
        }
        if (due != 0 && k >= due) {
            gb.GearNo = pending;
            due = 0;
        }
    }
    // A single change whose target holds already gives 21 steps with differing gears, from step k
    // to k + 20. The limit thus makes sure that the torque check above has met a real shift.
    EXPECT_GT(differ, 20) << "the run shifts";
}

TEST_F(PTTransmCUAutoT, IgnitionOff)
{
    for (const char* kind : {"Automatic", "Auto_Conv", "Auto_AMT"}) {
        for (int sel : {-9, 0, 1}) {
            PTParams p;
            p.set("PowerTrain.TCU.Kind", kind).set("PowerTrain.TCU.GB_M.Active", "0");
            p.text("PowerTrain.TCU.ShiftCtrl.nShift", {"1 1500 5500"});
            // The clutch kinds below follow from these two flags and are the combinations that
            // KindsCheckTheConverter finds accepted for each kind.
            const bool amt = std::string(kind) == "Auto_AMT";
            const bool inClutch = std::string(kind) == "Automatic";
            ASSERT_EQ(newKind(p, inClutch ? ClKind_Converter : ClKind_Closed,
                              amt ? ClKind_Friction : inClutch ? ClKind_Closed : ClKind_Converter),
                      0)
                << kind;
            noTargets();
            PowerTrain.ControlIF.Ignition = 0;
            PowerTrain.ControlIF.SelectorCtrl = sel;
            // Gear 3 is both requested and engaged, so the expected target 0 shows that ignition
            // off overrides the request and the selector, drive included.
            PowerTrain.ControlIF.GearBoxOut.GearNoTrg = 3;
            PowerTrain.GearBoxIF.GearNo = 3;
            ASSERT_EQ(PTTransmCU_Calc(0.001), 0);
            const tPTTransmCUIF& IF = PowerTrain.TransmCUIF;
            EXPECT_EQ(IF.GearBoxOut.GearNoTrg, 0) << kind << " " << sel;
            EXPECT_EQ(IF.GearBoxOut.set_ParkBrake, sel == -9 ? 1 : 0) << kind << " " << sel;
            // No torque reduction is asked for, although the engaged gear 3 differs from the
            // target 0.
            EXPECT_EQ(IF.GearBoxOut.Trq_DriveSrc_trg, static_cast<double>(PT_NOTSET));
            // The converter kinds must leave the lock-up open. Automatic reports it at the start
            // clutch and Auto_Conv at the gearbox clutch. For Auto_AMT, which has a friction
            // clutch there, the position is not checked.
            if (!amt) {
                EXPECT_EQ(inClutch ? IF.ClutchOut.Pos : IF.GearBoxOut.Clutch.Pos, 1.0) << kind;
            }
            PTTransmCU_Delete();
        }
    }
}

} // namespace
