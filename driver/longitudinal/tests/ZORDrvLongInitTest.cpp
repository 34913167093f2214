/* The longitudinal initialisation: the shift-time sets, the mass correction of the preview
 * times, the flat map, the rally reduction of a remembered map, a zero wheel radius, the report
 * sequence of a remembered map with too few points, and a switched-off controller. */
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/tests/DrvLogCapture.h"
#include "driver/longitudinal/longInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Holds one driver instance and a log capture per test. Tests that loop over cases call TearDown
// and SetUp themselves to start each case on an unused instance. The two must stay paired in that
// order, because the framework has already run SetUp before the body and finishes the last
// instance after it.
struct LongInit : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        d = ZORDrv_New();
        d->Long.Active = 1;
        d->Long.axMax = 2;
        d->Long.axMin = -4;
        d->Long.ayMax = 4;
        d->Long.CruisingSpeed = 30;
        d->Knowl.Vehicle.rWheel = 0.3;
        d->Knowl.Vehicle.iDiff = 3.5;
        d->Knowl.Long.tPreviewAcc = 1.5;
        d->Lod.ControlMode = 1;   /* no profile: no course here */
        d->DecShift.tSwitchGear = 1;
    }
    void TearDown() override { ZORDrv_Finish(d); }
    // Levels of the captured lines in order, without those below 100. The level 10 "Function:"
    // line that follows an error would otherwise stand between the codes.
    std::vector<int> levels() const
    {
        std::vector<int> v;
        for (const auto& l : log.lines())
            if (l.level >= 100)
                v.push_back(l.level);
        return v;
    }
};

TEST_F(LongInit, ShiftTimeSets)
{
    struct {
        // c1 places the middle mark for upshifts and c2 for downshifts, where -99 or -100 takes
        // over the upshift marks. c3 moves the middle mark alone: 0.5 puts it at 0.55 while the
        // outer marks stay at 0.4 and 0.6.
        double c1, c2, c3, T;
        // Fractions of T. For c1 = 0.99 the middle is 0.5 + 0.5 * 0.99 = 0.995 and the outer marks
        // lie 0.1 * (1 - 0.99) = 0.001 to either side; for 0 they are 0.4, 0.5 and 0.6.
        double up[3], down[3];
    } cases[] = {
        {0.99, -99, 0, 2, {0.994, 0.995, 0.996}, {0.994, 0.995, 0.996}},
        {5, -99, 0, 2, {0.994, 0.995, 0.996}, {0.994, 0.995, 0.996}},
        {-0.99, 0, 0, 2, {0.004, 0.005, 0.006}, {0.4, 0.5, 0.6}},
        {-3, 0.99, 0, 2, {0.004, 0.005, 0.006}, {0.994, 0.995, 0.996}},
        {0, -99, 0.5, 2, {0.4, 0.55, 0.6}, {0.4, 0.55, 0.6}},
        {0, -100, -0.5, 2, {0.4, 0.45, 0.6}, {0.4, 0.45, 0.6}},
    };
    for (const auto& c : cases) {
        d->DecShift.tSwitchGear = c.T;
        d->DecShift.tSwitchGear_asCoef = c.c1;
        d->DecShift.tSwitchGear_asCoef_down = c.c2;
        d->DecShift.tSwitchGearChange_Coef = c.c3;
        ZORDrv_SetDriveChar(d);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(d->Lod.ShiftA[k], c.up[k] * c.T, 1e-12) << c.c1 << " " << k;
            EXPECT_NEAR(d->Lod.ShiftB[k], c.down[k] * c.T, 1e-12) << c.c2 << " " << k;
        }
        // The upshift set is the active one right after the sets are built, so tShiftSecond has a
        // valid mark before the first shift.
        EXPECT_EQ(d->Lod.tShift2, &d->Lod.ShiftA[1]);
        // The limit is written back to the setting itself: 5 becomes 0.99 and -3 becomes -0.99.
        EXPECT_LE(std::fabs(d->DecShift.tSwitchGear_asCoef), 0.99);
    }
    /* the fast set: 40, 50, 60 % of at most 0.2 s */
    for (double T : {1.0, 0.1}) {
        d->DecShift.tSwitchGear = T;
        ZORDrv_SetDriveChar(d);
        // 1 s is cut to 0.2 s, with marks at 0.08, 0.10 and 0.12 s; 0.1 s is below the cap and
        // gives 0.04, 0.05 and 0.06 s.
        const double Tf = std::min(T, 0.2);
        EXPECT_NEAR(d->Lod.ShiftC[0], 0.4 * Tf, 1e-12);
        EXPECT_NEAR(d->Lod.ShiftC[1], 0.5 * Tf, 1e-12);
        EXPECT_NEAR(d->Lod.ShiftC[2], 0.6 * Tf, 1e-12);
        EXPECT_EQ(d->Lod.ShiftCTotal, Tf);
    }
    d->Lod.FlyingStart = 1;
    ZORDrv_LongDynSelShiftTimes(d);
    EXPECT_EQ(d->Lod.tShift1, &d->Lod.ShiftC[0]);
    EXPECT_EQ(*d->Lod.tShiftTotal, d->Lod.ShiftCTotal);
    d->Lod.FlyingStart = 0;
    // With the flying start cleared, -1 selects the downshift set, whose total is tSwitchGear
    // itself and not the capped time.
    d->Lod.ShiftActive = -1;
    ZORDrv_LongDynSelShiftTimes(d);
    EXPECT_EQ(d->Lod.tShift3, &d->Lod.ShiftB[2]);
    EXPECT_EQ(*d->Lod.tShiftTotal, d->DecShift.tSwitchGear);
}

TEST_F(LongInit, PreviewTimesByMassAndTheFlatMap)
{
    struct {
        // The expected times rise linearly from 1000 to 3500 kg by 0.4 s: 1160 kg gives 1.5 + 0.4
        // * 160 / 2500 = 1.5256 s.
        double mass, acc;
    } cases[] = {{1000, 1.5}, {1160, 1.5256}, {3500, 1.9}, {38000, 2.5}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        d->Vehicle.Mass = c.mass;
        ZORDrv_LongDynInit(d);
        EXPECT_NEAR(d->Lod.tPreviewAcc, c.acc, 1e-9) << c.mass;
        // The fixture sets no braking preview; it follows from the corrected acceleration preview,
        // for example 0.75 * 1.9 = 1.425 s at 3500 kg.
        EXPECT_NEAR(d->Lod.tPreviewBra, 0.75 * c.acc, 1e-9) << c.mass;
    }
    // Bound only after the loop, since each pass replaces the instance; this is the map of the
    // 38000 kg case.
    const tZORDrvAccMap& m = d->Lod.AccMap;
    EXPECT_EQ(m.nop, 50);
    // 50 points from 20 to 510 km/h are 10 km/h apart. The map holds floats in m/s, hence the
    // wider tolerance.
    EXPECT_NEAR(m.v[0] * 3.6, 20, 1e-4);
    EXPECT_NEAR(m.v[49] * 3.6, 510, 1e-4);
    // Without a remembered map, the fixture's axMax, axMin and ayMax apply at every speed; point 7
    // is a sample.
    EXPECT_EQ(m.axAccel[7], 2.0f);
    EXPECT_EQ(m.axBrake[7], -4.0f);
    EXPECT_EQ(m.ay[7], 4.0f);
    EXPECT_EQ(d->Knowl.Vehicle.nAero, 50);   /* learning starts from it */
    EXPECT_EQ(d->Knowl.Vehicle.Aero_axDecel[49], -4.0f);
    EXPECT_NE(d->Lod.SpayCurv, nullptr);
    EXPECT_NE(d->Lod.TabSlipLong, nullptr);
    EXPECT_EQ(d->ErrState, 0);
    EXPECT_EQ(d->Lod.AxAyScale, 1.0);
    EXPECT_EQ(d->Lod.sClamp, 0.0);
}

/* A remembered aero map of n points with the rally driver (rear-driven). */
void aeroMap(tZORDrvInst* d, int n, float decel, float lat)
{
    auto& kv = d->Knowl.Vehicle;
    kv.nAero = n;
    for (int i = 0; i < n; ++i) {
        // Speeds 5, 15, 25 m/s and so on; eight points reach 75 m/s.
        kv.Aero_v[i] = 5.0f + 10.0f * i;
        kv.Aero_axAccel[i] = 3;
        kv.Aero_axDecel[i] = decel;
        kv.Aero_ay[i] = lat;
    }
    // Unit factors keep the remembered values unscaled, so the expected limits follow directly
    // from the arguments.
    kv.Factor_axAccel = kv.Factor_axDecel = kv.Factor_ay = 1;
    d->Learn.Remember = 1;
    d->Long.UseAccOSpeed = 1;
}

TEST_F(LongInit, RallyReducesTheRememberedLimits)
{
    struct {
        // The expected limits fit a cut of 2 that leaves at least half: 9 becomes 7, but 3 becomes
        // 1.5 and not 1.
        float decel, lat, decelW, latW;
    } cases[] = {{-9, 9, -7, 7}, {-3, 3, -1.5f, 1.5f}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        aeroMap(d, 8, c.decel, c.lat);
        d->Long.RallyActive = 1;
        d->Learn.PT_Kind = 1;
        ZORDrv_LongDynInit(d);
        EXPECT_EQ(d->Lod.AccMap.nop, 8);
        EXPECT_FLOAT_EQ(d->Lod.AccMap.axBrake[3], c.decelW);
        EXPECT_FLOAT_EQ(d->Lod.AccMap.ay[3], c.latW);
        EXPECT_LT(d->ErrState, 300);
    }
}

TEST_F(LongInit, ZeroWheelRadius)
{
    d->Knowl.Vehicle.rWheel = 0;
    ZORDrv_LongDynInit(d);
    // Fatal on failure, because the next lines index the first two entries.
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{400, "Knowl.Vehc.rWheel = 0, please check your input"}));
    EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "Function: ZORDrv_LongDynInit"}));
    // The input was overwritten with 0, so this 0.3 is the substitute radius and not the fixture's
    // value. The error state still records the bad input.
    EXPECT_EQ(d->Lod.rWheelW, 0.3);
    EXPECT_EQ(d->ErrState, 400);
}

TEST_F(LongInit, TooFewAeroPointsReportInOrderAndKeepTheFirstError)
{
    // One point fewer than the minimum of five.
    aeroMap(d, 4, -5, 5);
    ZORDrv_LongDynInit(d);
    EXPECT_EQ(levels(), (std::vector<int>{302, 304, 400, 302, 304, 307, 306}));
    EXPECT_EQ(log.lines()[0].text, "Can't generate axAlimit-characteristic.");
    // lines() also holds the low-level entries that levels() drops, so an index here is not a
    // position in the sequence above.
    EXPECT_EQ(log.lines()[4].text, "Not enough points for long. acceleration map (nop = 4, min. 5).");
    // The first error stays in ErrState, although the higher 400 is reported after it.
    EXPECT_EQ(d->ErrState, 302);
    EXPECT_EQ(d->Lod.SpayCurv, nullptr);
    EXPECT_EQ(d->Lod.TabSlipLong, nullptr);   /* ended before the slip tables */
}

TEST_F(LongInit, SwitchedOffChangesNothing)
{
    d->Long.Active = 0;
    // A mass well above 1000 kg would lengthen the preview time if the correction ran.
    d->Vehicle.Mass = 5000;
    ZORDrv_LongDynInit(d);
    EXPECT_EQ(d->Knowl.Long.tPreviewAcc, 1.5);
    EXPECT_EQ(d->Lod.SpaxAccel, nullptr);
    EXPECT_EQ(d->Lod.AccMap.nop, 0);
}

TEST_F(LongInit, ContinuedInitialisationCorrectsTheShiftTime)
{
    d->Knowl.Long.dtSwitchGear = 0;
    d->Knowl.Long.tPreEngDead = 0.2;
    d->Knowl.Long.tStart = 10;
    ZORDrv_LongDynInitCont(d);
    EXPECT_DOUBLE_EQ(d->Knowl.Long.dtSwitchGear, -0.2);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].text, "\nLong.dtSwitchGear (0.000s) correction with tPreEngDead (0.200s) -> new value = -0.200s");
    EXPECT_EQ(log.lines()[1].text, "Function: ZORDrv_LongDynInitCont");
    EXPECT_EQ(d->Lod.tStartLimit, 60);
    // -99 means that no gear is requested, so the driver chooses; 0 would be a real gear number,
    // neutral.
    EXPECT_EQ(d->ReCon.GearNoReq, -99);
}

/* The gear of a gear number is lround's, on whole numbers (signed zero, large ones) and on
 * everything that is not (halves both ways, NaN, infinities, beyond the int range). */
TEST(LongGearOf, AsLround)
{
    // Whole numbers below 1e9 in magnitude take the direct conversion in gearOf. 1e9 itself,
    // fractions, infinities and NaN fall through to lround, NaN because its comparison is false.
    const double inf = std::numeric_limits<double>::infinity();
    for (double g : {0.0, -0.0, 1.0, -1.0, 6.0, -2.0, 999999999.0, -999999999.0, 1e9, 2.5, -2.5, 0.5, -0.5,
                     3.4999999999999996, 1e9 + 0.5, 3e9, -3e9, inf, -inf,
                     std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(zordrv_long::gearOf(g), (int)std::lround(g)) << g;
}


/* The racing driver shifts in the windows of the remembered engine speeds (the speed at which the
 * next gear gives more power, and a gear's lowest useful one); a gear the knowledge leaves empty
 * keeps its set-up window, with a warning. Empty windows (0 rpm) took it into top gear at once. */
TEST_F(LongInit, RacingDriverShiftsInTheRememberedWindows)
{
    // rad/s per rpm; the instance keeps engine speeds in rad/s.
    constexpr double rpm = 0.104719755;
    struct {
        const char* what;
        int race, rows;          /* racing driver; remembered rows from gear 1 */
        double min3, max3;       /* rpm, gear 3 afterwards */
        bool warned;
    } cases[] = {
        {"all three remembered", 1, 3, 3700, 6300, false},
        {"third not remembered", 1, 2, 1000, 4000, true},
        {"nothing remembered", 1, 0, 1000, 4000, true},
        {"not racing", 0, 3, 1000, 4000, false},
    };
    // Indexed by gear number, so row 0 is a placeholder that the loop from gear 1 never reads.
    const double learned[4][2] = {{0, 0}, {800, 6600}, {2600, 6350}, {3700, 6300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        DrvLogCapture cap;   /* the finish above closed the log */
        aeroMap(d, 8, -8, 8);
        d->Long.DrivMaxSpeed = c.race;
        d->Learn.MaxSpeed = c.race;
        d->DecShift.nFGears = 3;
        for (int g = 1; g <= 3; ++g) {
            d->nEngMin[g] = 1000 * rpm;
            d->nEngMax[g] = 4000 * rpm;
            // Gears beyond c.rows get an empty 0 to 0 window. With two rows, gear 3 keeps 1000 to
            // 4000 rpm while gear 1 moves to 800 to 6600.
            d->Learn.nEngine_MaxSpeedMin[g] = g <= c.rows ? learned[g][0] * rpm : 0;
            d->Learn.nEngine_MaxSpeedMax[g] = g <= c.rows ? learned[g][1] * rpm : 0;
        }
        ZORDrv_LongDynInit(d);
        EXPECT_NEAR(d->nEngMin[3] / rpm, c.min3, 1e-6);
        EXPECT_NEAR(d->nEngMax[3] / rpm, c.max3, 1e-6);
        // Gear 1 must take its remembered window even when a higher gear has none, so the fallback
        // works gear by gear.
        if (c.race && c.rows >= 1) {
            EXPECT_NEAR(d->nEngMin[1] / rpm, 800, 1e-6);
            EXPECT_NEAR(d->nEngMax[1] / rpm, 6600, 1e-6);
        }
        bool warned = false;
        for (const auto& l : cap.lines())
            warned |= l.level == 200 && l.text.find("Driver.Learn.nEngine.MaxSpeed") != std::string::npos;
        // Checked both ways: a complete memory and a driver who is not racing must give no
        // warning.
        EXPECT_EQ(warned, c.warned);
        // A missing window is only a warning at level 200 and must not leave an error state such
        // as 302.
        EXPECT_LT(d->ErrState, 300);
    }
}

} // namespace
