/*
 * Checks how driver parameters travel from a tZORDrvParam record into a driver instance, and how
 * they are read back and printed. The fixture fills a record with the defaults; a test changes a
 * few fields, passes the record to ZORDrv_ParamSet and compares the instance and the captured log
 * lines with what is expected. The set call also corrects the record itself in places, and a test
 * may set several times, so fields changed in an early step stay in force for the later ones.
 */
#include "driver/lib/ZORDrvParam.h"

#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Rad/s per rpm, pi/30 cut to nine digits. The digits matter: with the full value 4000 rpm would
// differ by about 5e-7, far more than the 1e-9 the tests allow.
constexpr double kParRpm = 0.104719755;
// Rad per degree, pi/180 cut in the same way. The steering test compares against it with exact
// equality, so it has to match the library's factor to the last digit.
constexpr double kParDeg = 0.017453292;

}  // namespace

/* Outside the anonymous namespace: the tests derive from it. */
class ZORDrvParamTest : public testing::Test {
protected:
    void SetUp() override
    {
        // make_unique value-initialises, so a field that ZORDrv_ParamSet does not write is
        // expected to read as zero.
        inst = std::make_unique<tZORDrvInst>();
        par = std::make_unique<tZORDrvParam>();
        ZORDrv_ParamDefaults(nullptr, par.get());
    }
    void set() { ZORDrv_ParamSet(inst.get(), par.get()); }
    // Builds the pair of lines that a rejected value leaves: the message at level 325, then the
    // name of the reporting function. Only the level of the second line differs between messages,
    // hence the parameter.
    std::vector<DrvLogLine> wrong(const char* text, int level = 1)
    {
        return {{325, text}, {level, "Function: ZORDrv_ParamSet"}};
    }
    std::unique_ptr<tZORDrvInst> inst;
    std::unique_ptr<tZORDrvParam> par;
    // Constructed with the fixture and so before SetUp; messages raised while the defaults are
    // written would be captured too.
    DrvLogCapture log;
};

TEST_F(ZORDrvParamTest, DefaultsPassWithoutAMessage)
{
    EXPECT_EQ(par->MultiStep, 1);
    EXPECT_FLOAT_EQ(par->Long.GGExp_v[0], 13.888889f);
    EXPECT_NEAR(par->DecShift.nEngMax[1], 4000 * kParRpm, 1e-9);
    // -9999 marks a gear without a given value. Index 0 holds a real 0 instead, so the marker does
    // not fill the whole table.
    EXPECT_EQ(par->DecShift.nEngMin[32], -9999);
    EXPECT_EQ(par->DecShift.nEngMin[0], 0);
    EXPECT_NEAR(par->Knowl.Vehicle.Aero.v[9], 100 / 3.6, 1e-12);
    EXPECT_EQ(par->Knowl.Vehicle.iFGear[6], 0.75);
    set();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(inst->Parameterised, 1);
    EXPECT_EQ(inst->VhclLength, 2.8);
    EXPECT_EQ(inst->VhclWidth, 0);   /* from the side distances, not Vehicle.Width */
    EXPECT_EQ(inst->VhclLenBody, 2);
    EXPECT_EQ(inst->OLSRampTime, 25);
    EXPECT_EQ(inst->DecShiftOn, 1);
}

TEST_F(ZORDrvParamTest, SingleRowsGetASecondOne)
{
    // One row is not enough to interpolate over speed. The set call adds a second one 10 higher in
    // speed with the other columns repeated: 13.89 becomes 23.89 here, and 5 becomes 15 for the
    // slip table.
    par->Long.nGGExp = 1;
    par->Long.GGExp_v[0] = 13.89f;
    par->Long.GGExp_Acc[0] = 1.5f;
    par->Long.GGExp_Brake[0] = 1.2f;
    par->Knowl.Long.nSlipMax = 1;
    par->Knowl.Long.SlipMax_v[0] = 5;
    par->Knowl.Long.SlipMax_Long[0] = 0.1f;
    set();
    EXPECT_TRUE(log.lines().empty());
    // The added row appears in the caller's record as well as in the instance, so a second set
    // with the same record starts from two rows.
    EXPECT_EQ(par->Long.nGGExp, 2);
    EXPECT_FLOAT_EQ(par->Long.GGExp_v[1], 23.89f);
    EXPECT_EQ(par->Long.GGExp_Acc[1], 1.5f);
    EXPECT_EQ(par->Long.GGExp_Brake[1], 1.2f);
    EXPECT_EQ(inst->Long.nGGExp, 2);
    EXPECT_FLOAT_EQ(inst->Long.GGExp_v[1], 23.89f);
    EXPECT_EQ(par->Knowl.Long.nSlipMax, 2);
    EXPECT_EQ(par->Knowl.Long.SlipMax_v[1], 15);
    EXPECT_EQ(inst->Knowl.Long.SlipMax_Long[1], 0.1f);

    /* Missing tables are reported and left empty; the slip line continues at level 10. */
    par->Long.nGGExp = 0;
    // The count has to be reset by hand, because the first set raised it to 2 in the record.
    par->Knowl.Long.nSlipMax = 0;
    log.clear();
    set();
    std::vector<DrvLogLine> expected = wrong("No values defined for GG-Exponent.");
    // The order is part of the check: the GG message comes before the slip message.
    for (const DrvLogLine& l : wrong("No values defined for SlipMax.", 10))
        expected.push_back(l);
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(inst->Long.nGGExp, 0);
    EXPECT_EQ(inst->Knowl.Long.nSlipMax, 0);
    /* Without remembering, the slip table is not used at all. */
    par->Learn.Remember = 0;
    // The GG table still has no rows from the step before; with Active at 0 that is no longer
    // reported either.
    par->Long.Active = 0;
    log.clear();
    set();
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ZORDrvParamTest, LongitudinalCorrections)
{
    // The applied limit is below zero in all three cases: 3 has its sign turned, 0 becomes the
    // tiny -1e-10, and -2 is taken as it is.
    struct Case {
        double axMin, applied;
    } cases[] = {{3, -3}, {0, -1e-10}, {-2, -2}};
    for (const Case& c : cases) {
        par->Long.axMin = c.axMin;
        set();
        EXPECT_EQ(inst->Long.axMin, c.applied) << c.axMin;
    }
    EXPECT_TRUE(log.lines().empty());

    // One value on either side of the accepted range. Both are reported and replaced by 0, while 2
    // is accepted further down.
    for (int bad : {3, -1}) {
        log.clear();
        par->Long.DrivMaxSpeed = bad;
        set();
        EXPECT_EQ(log.lines(), wrong("Wrong value for drive with max speed.")) << bad;
        EXPECT_EQ(inst->Long.DrivMaxSpeed, 0);
    }
    par->Long.DrivMaxSpeed = 2;
    // A wrong learn value is corrected alone; the valid drive setting of 2 beside it has to
    // survive.
    par->Learn.MaxSpeed = 5;
    log.clear();
    set();
    EXPECT_EQ(log.lines(), wrong("Wrong value for learn max speed."));
    EXPECT_EQ(inst->Long.DrivMaxSpeed, 2);
    EXPECT_EQ(inst->Learn.MaxSpeed, 0);

    // The instance holds a period instead of a frequency, and the amplitude divided by 3.6: 36
    // becomes 10. A frequency of 0 would give an endless period, so it is raised to 1e-6, which
    // gives 1e6. Reading back returns that 1e-6, not the 0 that was set.
    par->Long.SDVRandom_f = 0;
    par->Long.SDVRandom_A = 36;
    set();
    EXPECT_EQ(inst->Long.SDVRandom_T, 1e6);
    EXPECT_DOUBLE_EQ(inst->Long.SDVRandom_A, 10);
    tZORDrvParam back{};
    ZORDrv_ParamGet(inst.get(), &back, 1, 1);
    EXPECT_DOUBLE_EQ(back.Long.SDVRandom_f, 1e-6);
    EXPECT_DOUBLE_EQ(back.Long.SDVRandom_A, 36);
    par->Long.SDVRandom_f = 4;
    set();
    EXPECT_EQ(inst->Long.SDVRandom_T, 0.25);
}

TEST_F(ZORDrvParamTest, SteeringLimitsOfAtLeastOneDegree)
{
    // The sign is dropped before the comparison: -0.5 deg is reported as 0.500000deg, and the
    // limit applied is positive 1 deg.
    par->Knowl.Lat.StWhlAngleMax = -0.5 * kParDeg;
    par->Knowl.Lat.StWhlAngleAccMax = 0.2 * kParDeg;
    set();
    std::vector<DrvLogLine> expected = wrong("StWhlAngleMax too small (0.500000deg), has to be bigger than 1 deg.");
    for (const DrvLogLine& l : wrong("StWhlAngleAccMax too small (0.200000deg), has to be bigger than 1 deg."))
        expected.push_back(l);
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(inst->Knowl.Lat.StWhlAngleMax, kParDeg);
    EXPECT_EQ(inst->Knowl.Lat.StWhlAngleAccMax, kParDeg);
    EXPECT_NEAR(inst->Knowl.Lat.StWhlAngleVelMax, 500 * kParDeg, 1e-12);
    EXPECT_EQ(inst->Given.StWhlAngleAccMax, 0.2 * kParDeg);   /* kept as given beside */
}

TEST_F(ZORDrvParamTest, MissingGearValuesTakeTheGearBelow)
{
    par->DecShift.nFGears = 3;
    /* 1000 rpm, not given (the record's marker), 1500 rpm */
    par->DecShift.nEngMin[1] = 1000 * kParRpm;
    // The gap is filled from gear 1, so gear 2 gets 1000 rpm and not a mean of its neighbours. The
    // fill is written to the record too.
    par->DecShift.nEngMin[2] = -9999;
    par->DecShift.nEngMin[3] = 1500 * kParRpm;
    par->DecShift.nEngMin[4] = 3333;   /* beyond the gears: not used */
    set();
    const double expected[] = {1000, 1000, 1500};
    for (int g = 1; g <= 3; g++) {
        EXPECT_NEAR(inst->nEngMin[g] / kParRpm, expected[g - 1], 1e-9) << g;
        EXPECT_NEAR(par->DecShift.nEngMin[g] / kParRpm, expected[g - 1], 1e-9) << g;
    }
    // Gear 4 lies above nFGears = 3, so its 3333 must not reach the instance.
    EXPECT_EQ(inst->nEngMin[4], 0);
    /* The other tables of gears 2 and 3 were not given either. */
    EXPECT_EQ(inst->nEngMax[3], par->DecShift.nEngMax[1]);
}

TEST_F(ZORDrvParamTest, CountsBeyondTheTablesAreLimited)
{
    // These counts exceed their tables, or are negative in the case of nBGears. Each is cut to the
    // size of its own table, from 20 rows for the GG exponents to 50 for the junctions, and the
    // negative one becomes 0.
    par->Long.nGGExp = 500;
    par->Knowl.Long.nSlipMax = 1000;
    par->Knowl.Vehicle.Aero.n = 999;
    par->Junction.No = 70;
    par->DecShift.nFGears = 99;
    par->DecShift.nBGears = -4;
    par->Knowl.Vehicle.nFGear = 40;
    par->Knowl.Vehicle.nBGear = 33;
    // Large enough that a multiplication by a 4-byte element size no longer fits into a 32-bit
    // int, so the count has to be limited before any such product.
    par->Learn.nLearn = 1 << 30;
    // A byte copy taken before the set; a table copy running over into this member would show up
    // in the memcmp below.
    const tZORDrvDr hostBefore = inst->Dr;
    set();
    EXPECT_EQ(inst->Long.nGGExp, 20);
    EXPECT_EQ(inst->Knowl.Long.nSlipMax, 32);
    EXPECT_EQ(inst->Knowl.Vehicle.nAero, 50);
    EXPECT_EQ(inst->Junction.No, 50);
    EXPECT_EQ(inst->DecShift.nFGears, 32);
    EXPECT_EQ(inst->DecShift.nBGears, 0);
    EXPECT_EQ(inst->Knowl.Vehicle.nFGear, 32);
    EXPECT_EQ(inst->Knowl.Vehicle.nBGear, 32);
    EXPECT_EQ(inst->Learn.nLearn, 32);
    EXPECT_EQ(std::memcmp(&hostBefore, &inst->Dr, sizeof hostBefore), 0);
    /* The print keeps to the tables as well. */
    ZORDrv_ParamPrint(par.get());
}

TEST_F(ZORDrvParamTest, ModesAndDriveLine)
{
    struct Case {
        int mode;
        // 601, 602 and 604 give 75, 50 and 25 percent of the normal 25. 603 stands last on purpose
        // of order: a 6.25 left over from 604 would show, as the instance is used again for each
        // row.
        double ramp;
    } ramps[] = {{1, 25}, {601, 18.75}, {602, 12.5}, {604, 6.25}, {603, 25}};
    for (const Case& c : ramps) {
        par->OperatingMode = c.mode;
        set();
        EXPECT_EQ(inst->OLSRampTime, c.ramp) << c.mode;
    }
    struct Gearbox {
        // Kind 1 is on even while both learning flags are set. Kind 2 is on only with both flags
        // at 0, and kinds 0 and 3 are off.
        int kind, controllerDyn, vehicleLimits, on;
    } boxes[] = {{1, 1, 1, 1}, {2, 0, 0, 1}, {2, 1, 0, 0}, {2, 0, 1, 0}, {0, 0, 0, 0}, {3, 0, 0, 0}};
    for (const Gearbox& g : boxes) {
        par->GBKind = g.kind;
        par->Learn.ControllerDyn = g.controllerDyn;
        par->Learn.VehicleLimits = g.vehicleLimits;
        set();
        EXPECT_EQ(inst->DecShiftOn, g.on) << g.kind << g.controllerDyn << g.vehicleLimits;
    }

    par->OperatingMode = 123;
    // The sign is dropped here too: -2 gives a band with 2 in the middle and -4 and 4, twice that,
    // as its ends. Once the band is on, DevMax in the instance is 0 and the given -2 remains only
    // under Given.
    par->Long.DevMax = -2;
    par->Lat.DevMax = 0.4;
    par->CornerCutCoef = 0.3;
    par->CornerRoundCoef = 0.2;
    set();
    EXPECT_EQ(inst->Long.BandOn, 1);
    EXPECT_EQ(inst->Long.Band[0], -4);
    EXPECT_EQ(inst->Long.Band[1], 2);
    EXPECT_EQ(inst->Long.Band[2], 4);
    EXPECT_DOUBLE_EQ(inst->Long.Band[3], 7.2);
    EXPECT_EQ(inst->Lat.BandOn, 1);
    EXPECT_DOUBLE_EQ(inst->Lat.Band[2], 0.8);
    EXPECT_EQ(inst->Lat.Band[3], 0.4);
    EXPECT_EQ(inst->Long.DevMax, 0);
    EXPECT_EQ(inst->Lat.DevMax, 0);
    EXPECT_EQ(inst->Given.LongDevMax, -2);
}

TEST_F(ZORDrvParamTest, SizeCheckComesFirst)
{
    par->OperatingMode = 1003;
    inst->Time = 1.5;
    set();
    // Has to be an ASSERT: the range built next reads five lines and would run past the end of a
    // shorter log. More lines may follow these on a set, whereas the get below writes exactly
    // five.
    ASSERT_GE(log.lines().size(), 5u);
    const std::vector<DrvLogLine> first(log.lines().begin(), log.lines().begin() + 5);
    // The sizes are spelled out in the text, so a change to the layout of one of these structures
    // has to be followed here.
    EXPECT_EQ(first, (std::vector<DrvLogLine>{
                         {10, ""},
                         {10, "ZORDrv_ParamSet (t=1.500000): Check of user structures size:"},
                         {10, "     size of parameter structure tZORDrvParam = 14840"},
                         {10, "     size of driver    structure tZORDrvDr    = 816"},
                         {10, "     size of driver    structure tZORDrvLite  = 1832"}}));
    log.clear();
    tZORDrvParam back{};
    ZORDrv_ParamGet(inst.get(), &back, 1, 1);
    ASSERT_EQ(log.lines().size(), 5u);
    EXPECT_EQ(log.lines()[1].text, "ZORDrv_ParamGet (t=1.500000): Check of user structures size:");
}

TEST_F(ZORDrvParamTest, GetGivesTheAppliedValuesBack)
{
    par->Long.axMin = 3;
    par->Long.Rally_Active = 7;
    par->Learn.WeakSide = -5;
    // The width is derived from the two side distances: 0.8 - (-0.9) = 1.7.
    par->Vehicle.Drv2CarEndLeft = -0.9;
    par->Vehicle.Drv2CarEndRight = 0.8;
    par->Junction.No = 2;
    par->Junction.Dir[1] = -1;
    par->Junction.s_out[1] = 120;
    std::strcpy(par->Learn.KnowlIdent, "knowl");
    set();
    auto back = std::make_unique<tZORDrvParam>();
    back->MultiStep = 77;   /* not written: keeps the caller's content */
    // The last two arguments choose what is returned, first the settings and then the knowledge.
    // The call with 0 and 1 further down leaves Long.axMin untouched but fills the slip table.
    ZORDrv_ParamGet(inst.get(), back.get(), 1, 1);
    EXPECT_EQ(back->MultiStep, 77);
    EXPECT_EQ(back->Long.axMin, -3);
    EXPECT_EQ(back->Long.Rally_Active, 0);
    // Only the side is kept: -5 comes back as -1.
    EXPECT_EQ(back->Learn.WeakSide, -1);
    EXPECT_DOUBLE_EQ(back->Vehicle.Width, 1.7);
    EXPECT_EQ(back->Junction.No, 2);
    EXPECT_EQ(back->Junction.s_out[1], 120);
    EXPECT_STREQ(back->Learn.KnowlIdent, "knowl");
    EXPECT_EQ(back->Long.nGGExp, 2);
    EXPECT_EQ(back->Knowl.Long.nSlipMax, 2);
    EXPECT_EQ(back->Knowl.Vehicle.Aero.n, 10);
    EXPECT_EQ(back->Knowl.Vehicle.Aero.axDecel[3], -5);

    /* Without slip rows in the instance two standard rows come back. */
    par->Learn.Remember = 0;
    set();
    auto none = std::make_unique<tZORDrvParam>();
    ZORDrv_ParamGet(inst.get(), none.get(), 0, 1);
    EXPECT_EQ(none->Knowl.Long.nSlipMax, 2);
    EXPECT_EQ(none->Knowl.Long.SlipMax_v[0], 10);
    EXPECT_EQ(none->Knowl.Long.SlipMax_v[1], 20);
    EXPECT_FLOAT_EQ(none->Knowl.Long.SlipMax_Long[1], 0.01f);
    EXPECT_FLOAT_EQ(none->Knowl.Long.SlipMax_Side[0], (float)kParDeg);
    EXPECT_EQ(none->Long.axMin, 0);   /* settings not asked for */
}

TEST_F(ZORDrvParamTest, PrintListsTheSections)
{
    par->Lat.Disabled = 1;
    par->Knowl.Vehicle.nFGear = 2;
    ZORDrv_ParamPrint(par.get());
    std::vector<std::string> texts;
    for (const DrvLogLine& l : log.lines()) {
        EXPECT_EQ(l.level, 10);
        texts.push_back(l.text);
    }
    // Compares whole lines, so the padding and number format in the expected strings count as
    // well. It holds texts by reference and therefore still works after the second print has
    // refilled the vector.
    auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_EQ(texts[1], "*** ZORDriver - Parameters ********************************************");
    for (const char* s : {"* Control information", "* Course selection", "* Lateral dynamics",
                          "* Longitudinal dynamics", "* Learning", "* Basic knowledge about the vehicle",
                          "* Knowledge", "* vehicle characteristics", "* Racing Driver", "* Junctions",
                          "  Traffic: "})
        EXPECT_TRUE(has(s)) << s;
    EXPECT_TRUE(has("  Operating mode:                     1"));
    EXPECT_TRUE(has("  Beginning of driver activities:     0 s"));
    EXPECT_TRUE(has("  disabled, no controlling, only minimum calculations."));
    // With the lateral part disabled its detail lines are left out, not printed with zeros.
    EXPECT_FALSE(has("  Reaction deviation:                 0 m"));
    EXPECT_TRUE(has("                                      2          2.05"));
    EXPECT_TRUE(has(std::string(72, '*')));
    EXPECT_TRUE(has("     10.00     5.00    -5.00     5.00"));
    par->Long.Active = 0;
    par->Knowl.Vehicle.Aero.n = 0;
    par->Learn.Remember = 0;
    log.clear();
    ZORDrv_ParamPrint(par.get());
    texts.clear();
    for (const DrvLogLine& l : log.lines())
        texts.push_back(l.text);
    EXPECT_TRUE(has("  inactive, no data used; gas, brake, clutch, gear not changed."));
    EXPECT_TRUE(has("                                      no values"));
    EXPECT_TRUE(has("    (default value)                   1          3.58"));
}
