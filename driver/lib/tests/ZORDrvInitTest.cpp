/* The initialisation: the plausibility cases, the race and basic-learning
 * set-ups, the mass-dependent preview defaults, the stop after a failed initialisation. */
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvInit.h"
#include "driver/course/tests/SdvTestSetup.h"
#include "driver/longitudinal/ZORDrvLod.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Checks what ZORDrv_Init and ZORDrv_Init_KS accept, correct and log. The fixture fills a
// parameter record with the library defaults; apply changes it, sets it into the instance, lays a
// straight course and empties the log. Only then does a test initialise and check the result, the
// corrected fields and the messages. Table tests renew the instance for each row. Engine speeds
// are kept in rad/s, and the factor here is 2 pi / 60, so 800 rpm becomes about 83.78 rad/s.
constexpr double kInitRpm = 0.104719755;

// The whole text has to match, including a trailing blank or newline as in "race setup: ", so
// expected texts must be spelled exactly as they are logged.
bool initLogged(const DrvLogCapture& log, int level, const std::string& text)
{
    for (const auto& l : log.lines())
        if (l.level == level && l.text == text)
            return true;
    return false;
}

/* An instance parameterised from the library defaults, changed by the case first. */
struct InitFixture : ::testing::Test {
    // Lives as long as the fixture object, so a TearDown and SetUp called within a test do not
    // construct it again; SetUp therefore installs the hook itself.
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    std::unique_ptr<tZORDrvParam> par = std::make_unique<tZORDrvParam>();

    void SetUp() override
    {
        // The probe is global and may carry a hook from another test, which would then run inside
        // the controller step here.
        ZORDrvLongProbe = tZORDrvLongProbe{};
        ZORDrv_LogInitHook(drvLogCaptureHook);   /* again: the last finish closes the log */
        ZORDrv_LogBannerOff();
        d = ZORDrv_New();
        ZORDrv_ParamDefaults(nullptr, par.get());
    }
    // Table tests call this themselves and must call SetUp right after it; otherwise the
    // framework's own TearDown would finish the same instance a second time.
    void TearDown() override { ZORDrv_Finish(d); }
    // The change runs on a record that already holds the defaults, so a test names only what
    // differs from them.
    void apply(const std::function<void(tZORDrvParam&)>& change)
    {
        change(*par);
        ZORDrv_ParamSet(d, par.get());
        /* the course the lateral initialisation would have built: the speed profile needs one */
        sdvStraight(d, 21, 5.0);
        // Drops what the parameters and the course logged, so that the checks see only the
        // messages of the initialisation.
        log.clear();
    }
};

// Result and message level are separate because they can differ: shifting without longitudinal
// dynamics warns at level 200, yet the initialisation returns 0.
struct PlausiCase {
    const char* name;
    std::function<void(tZORDrvParam&)> change;
    int result;
    int level;                /* of the message */
    const char* message;
};

TEST_F(InitFixture, PlausibilityCases)
{
    const PlausiCase cases[] = {
        {"motorcycle learning", [](tZORDrvParam& p) { p.VehicleClass = 2; p.Learn.VehicleLimits = 1; }, 400, 400,
         "Learning for motorcycle driver not yet implemented! "},
        {"shifting without longitudinal dynamics", [](tZORDrvParam& p) { p.GBKind = 1; p.Long.Active = 0; }, 0, 200,
         "Gearshifting enabled, longitudinal dynamics disabled: "},
        {"race driver without knowledge", [](tZORDrvParam& p) { p.Long.DrivMaxSpeed = 1; p.Learn.Remember = 0; }, 400,
         400, "Race driver needs knowledge! "},
        {"race driver with knowledge", [](tZORDrvParam& p) { p.Long.DrivMaxSpeed = 1; p.Long.dtAccBrake = 0.05; }, 0,
         100, "race setup: "},
        {"basic learning with two gears",
         [](tZORDrvParam& p) { p.Learn.VehicleLimits = 1; p.GBKind = 1; p.DecShift.nFGears = 2; }, 400, 400,
         "Basic learning needs at least 3 gears! "},
        {"learning maximal speed without knowledge", [](tZORDrvParam& p) { p.Learn.MaxSpeed = 1; p.Learn.Remember = 0; },
         400, 400, "Race driver needs knowledge! "},
        {"controller dynamics without knowledge",
         [](tZORDrvParam& p) { p.Learn.ControllerDyn = 1; p.Learn.Remember = 0; }, 400, 400,
         "Basic learning controller dynamics needs knowledge! "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An initialisation changes its instance, for example by stopping it, so each row starts
        // with a new one and with the defaults written again.
        TearDown();
        SetUp();
        apply(c.change);
        EXPECT_EQ(ZORDrv_Init(d, 0.0), c.result);
        EXPECT_TRUE(initLogged(log, c.level, c.message));
        // Errors from 300 up stop the instance; a corrected input with its warning does not.
        EXPECT_EQ(d->Stopped, c.result >= 300 ? 1 : 0);
    }
}

TEST_F(InitFixture, ShiftingOffWithoutLongitudinalDynamics)
{
    apply([](tZORDrvParam& p) { p.GBKind = 1; p.Long.Active = 0; });
    // Shifting has to be on beforehand, or the 0 after the initialisation would prove nothing.
    ASSERT_EQ(d->DecShiftOn, 1);
    EXPECT_EQ(ZORDrv_Init(d, 0.0), 0);
    EXPECT_EQ(d->DecShiftOn, 0);
    EXPECT_TRUE(initLogged(log, 10, "corrected! ->\t  Switched on (1) or off (0) :        off \n"));
    EXPECT_TRUE(initLogged(log, 10, "Function: ZORDrv_PlausiCheck\n"));
    EXPECT_EQ(d->ErrState, 0);   /* cleared with the start values */
}

TEST_F(InitFixture, RaceSetUpCorrectsInputs)
{
    apply([](tZORDrvParam& p) {
        p.Long.DrivMaxSpeed = 1;
        p.Long.dtAccBrake = 0.05;
        p.DecShift.tSwitchGear = 0.5;
        p.Knowl.Long.tActionMin = 0.3;
    });
    EXPECT_EQ(ZORDrv_Init(d, 0.0), 0);
    EXPECT_DOUBLE_EQ(d->Long.dtAccBrake, 0.025);
    EXPECT_DOUBLE_EQ(d->DecShift.tSwitchGear, 0.1);
    EXPECT_DOUBLE_EQ(d->Knowl.Long.tActionMin, 0);
    // These limits are checked as lower bounds: the race set-up must provide at least this much,
    // and larger values are fine.
    EXPECT_GE(d->Knowl.Lat.StWhlAngleVelMax, 26.179938);
    EXPECT_GE(d->Knowl.Long.ThrottleVelPush, 100);
    EXPECT_GE(d->Knowl.Long.ActuatorAccMax, 10000);
    // This is 99999 rpm: 99999 * 0.104719755 = 10471.87078 rad/s. Entries 1 and 32 are checked to
    // show that the table is filled beyond the gears in use.
    EXPECT_DOUBLE_EQ(d->nEngUp[1], 10471.87078);
    EXPECT_DOUBLE_EQ(d->nEngUp[32], 10471.87078);
    EXPECT_EQ(d->nEngDown[5], 0);
    EXPECT_EQ(d->Long.DevMax, 0);
    EXPECT_TRUE(initLogged(log, 10, "  Duration of changing accel.-brake  [s] = 0.025 "));
    EXPECT_TRUE(initLogged(log, 10, "Function: ZORDrv_LongDynInit\n"));
}

TEST_F(InitFixture, RaceSetUpRunsAfterFailedChecks)
{
    apply([](tZORDrvParam& p) {
        p.Long.DrivMaxSpeed = 1;
        p.Learn.Remember = 0;
        p.Long.dtAccBrake = 0.05;
    });
    EXPECT_EQ(ZORDrv_Init(d, 0.0), 400);
    EXPECT_TRUE(initLogged(log, 100, "race setup: "));
    // The correction is made although the knowledge check has failed, so a fatal finding does not
    // end the initialisation at once.
    EXPECT_DOUBLE_EQ(d->Long.dtAccBrake, 0.025);
    EXPECT_EQ(d->StopErr, 400);
}

TEST_F(InitFixture, SeveralFatalCombinationsReportedInOneCall)
{
    apply([](tZORDrvParam& p) {
        p.Learn.ControllerDyn = 1;
        p.Learn.Remember = 0;
        p.Long.DrivMaxSpeed = 1;
    });
    // The three settings clash in three ways: controller learning without knowledge, controller
    // learning with a race driver, and a race driver without knowledge. Each clash gets its own
    // message, while the call returns a single 400.
    EXPECT_EQ(ZORDrv_Init(d, 0.0), 400);
    EXPECT_TRUE(initLogged(log, 400, "Basic learning controller dynamics needs knowledge! "));
    EXPECT_TRUE(initLogged(log, 400, "No Race driver for Basic learning! "));
    EXPECT_TRUE(initLogged(log, 400, "Race driver needs knowledge! "));
}

TEST_F(InitFixture, EngineSpeedWarningNamesTheGear)
{
    apply([](tZORDrvParam& p) {
        p.GBKind = 1;
        p.DecShift.nFGears = 4;
        p.DecShift.nEngineIdle = 800 * kInitRpm;
        for (int g = 1; g <= 4; ++g) {
            p.DecShift.nEngMin[g] = 1000 * kInitRpm;
            p.DecShift.nEngMax[g] = 4000 * kInitRpm;
        }
        // Only gear 3 is made implausible, with a minimum of 3000 rpm above its maximum of 2500
        // rpm; the others keep 1000 to 4000 rpm.
        p.DecShift.nEngMin[3] = 3000 * kInitRpm;
        p.DecShift.nEngMax[3] = 2500 * kInitRpm;
    });
    EXPECT_EQ(ZORDrv_Init(d, 0.0), 0);
    EXPECT_TRUE(initLogged(log, 200, "'Minimal engine speed' bigger than 'Maximal engine speed': "));
    // The value is stored in rad/s but logged in rpm, so the input of 3000 * kInitRpm has to
    // appear as 3000.
    EXPECT_TRUE(initLogged(log, 10, "  -> nEngineMin[3] = 3000 [rpm]"));
    EXPECT_TRUE(initLogged(log, 10, "  -> nEngineMax[3] = 2500 [rpm]"));
    int warnings = 0;
    // The comparison adds 1 for each line of level 200. The idle speed of 800 rpm lies below all
    // minimum speeds, so it adds no warning of its own.
    for (const auto& l : log.lines())
        warnings += l.level == 200;
    EXPECT_EQ(warnings, 1);   /* the other gears are plausible */
}

TEST_F(InitFixture, EngineSpeedWarningsPerGearRule)
{
    apply([](tZORDrvParam& p) {
        p.GBKind = 1;
        p.DecShift.nFGears = 3;
        p.DecShift.nEngineIdle = 2000 * kInitRpm;
        p.DecShift.nEngMin[1] = 50 * kInitRpm;     /* gear 1: only min against max */
        p.DecShift.nEngMax[1] = 700 * kInitRpm;    /* below 800 rpm, not the last gear */
        p.DecShift.nEngMin[2] = 50 * kInitRpm;
        p.DecShift.nEngMax[2] = 4000 * kInitRpm;
        p.DecShift.nEngMin[3] = 1000 * kInitRpm;   /* idle above it */
        p.DecShift.nEngMax[3] = 500 * kInitRpm;    /* the last gear: no maximum check, min above max */
    });
    EXPECT_EQ(ZORDrv_Init(d, 0.0), 0);
    EXPECT_TRUE(initLogged(log, 10, "  -> nEngineMax[1] = 700 [rpm]"));
    EXPECT_TRUE(initLogged(log, 200, "Very small 'Minimal engine speed' identified: "));
    EXPECT_TRUE(initLogged(log, 10, "  -> nEngineMin[2] = 50 [rpm]"));
    EXPECT_TRUE(initLogged(log, 10, "  -> nEngineMax[3] = 500 [rpm]"));
    // The idle speed of 2000 rpm is above the minimum of all three gears, but with the findings
    // above no idle warning is expected.
    EXPECT_FALSE(initLogged(log, 200, "'Idle speed' bigger than 'Minimal engine speed': "));
}

TEST_F(InitFixture, BasicLearningSetUp)
{
    apply([](tZORDrvParam& p) {
        p.Learn.VehicleLimits = 1;
        p.GBKind = 1;
        p.DecShift.nFGears = 8;
        p.Learn.nEngineIdle = 800 * kInitRpm;
        p.Learn.nEngineMax = 6400 * kInitRpm;
    });
    EXPECT_EQ(ZORDrv_Init(d, 12.0), 0);
    EXPECT_EQ(d->LearnBlk.Phase, 1);
    EXPECT_TRUE(initLogged(log, 100, "basic learning setup: "));
    // In rpm the limits are 100 and 999999: 100 * 0.104719755 = 10.4719755 and 999999 *
    // 0.104719755 = 104719.65.
    EXPECT_DOUBLE_EQ(d->nEngMin[8], 10.4719755);
    EXPECT_DOUBLE_EQ(d->nEngUp[8], 104719.65);
    EXPECT_EQ(d->nEngDown[8], 0);
    // Integer division cuts the fraction: 16 / 5 gives 3, and 24 / 5 gives 4 for the next gear.
    EXPECT_EQ(d->Learn.G2GearNo, 3);   /* 2*8/5 */
    EXPECT_EQ(d->Learn.G3GearNo, 4);   /* 3*8/5 */
    // The lower index starts above the upper one, which marks a range that is still empty.
    EXPECT_EQ(d->LearnBlk.CH_MinInd, 100);
    EXPECT_EQ(d->LearnBlk.CH_MaxInd, 0);
    // The map stores floats, so the expected 50000 rpm is cast to float before comparing.
    EXPECT_FLOAT_EQ(d->LearnBlk.PowerMap.nEng[99], (float)(50000 * kInitRpm));
    EXPECT_EQ(d->LearnBlk.PowerMap.Pwr[3][5], 0.0f);
    // One eighth and seven eighths of the way from idle to maximum speed. With 800 and 6400 rpm
    // the span is 5600, which gives 1500 and 5700 rpm.
    EXPECT_NEAR(d->LearnBlk.nEng0125, (800 + 5600 / 8.0) * kInitRpm, 1e-9);
    EXPECT_NEAR(d->LearnBlk.nEng0875, (800 + 5600 * 7 / 8.0) * kInitRpm, 1e-9);
    EXPECT_EQ(d->LearnBlk.GasSlipFilt.s1, 1);   /* the slip limiter starts without reduction */
    EXPECT_EQ(d->sRoad, 12.0);
    EXPECT_EQ(d->Dr.LongRequest, 1);
    // The last accepted time lies 1 ms before zero, so a first step at time 0 is 0.001 s after it
    // and not 0.
    EXPECT_DOUBLE_EQ(d->TimeAcc, -0.001);
}

TEST_F(InitFixture, ControllerDynamicsCorrectsTheKnowledge)
{
    apply([](tZORDrvParam& p) {
        p.Learn.ControllerDyn = 1;
        p.Learn.axAccG2 = 0.5;
        p.Learn.vG2nEng025 = 0;
        p.Learn.vG2nEng075 = 0;
        p.Learn.nEngineIdle = 100 * kInitRpm;
        p.Learn.G2GearNo = 0;
        p.Learn.G3GearNo = 0;
    });
    EXPECT_EQ(ZORDrv_Init(d, 0.0), 0);
    EXPECT_EQ(d->Learn.axAccG2, 2.5);
    // Speeds are stored in m/s and compared here in km/h; the missing 0 is replaced by 20 km/h,
    // about 5.56 m/s.
    EXPECT_NEAR(d->Learn.vG2nEng025 * 3.6, 20, 1e-12);
    EXPECT_NEAR(d->Learn.vG2nEng075 * 3.6, 40, 1e-12);
    EXPECT_EQ(d->Learn.G2GearNo, 2);
    EXPECT_EQ(d->Learn.G3GearNo, 3);
    // The learning input of 100 rpm is too low and arrives in the shifting parameters as 500 rpm.
    EXPECT_NEAR(d->DecShift.nEngineIdle, 500 * kInitRpm, 1e-12);
    // The third gear number is derived from the second, 2 + 1 = 3, so the second has to be
    // corrected first.
    EXPECT_TRUE(initLogged(log, 200, "Basic learning setup: Learn.G3GearNo = 0 -> not set, will be set to G2GearNo+1 = 3"));
}

TEST_F(InitFixture, PreviewDefaultsByMass)
{
    // In each row tAcc is tPreview + 0.25 and tBra is 0.75 * tAcc: for 800 kg, 0.65 + 0.25 = 0.9
    // and 0.75 * 0.9 = 0.675.
    struct { double mass, tPreview, tAcc, tBra; } cases[] = {
        {800, 0.65, 0.9, 0.675}, {3500, 1.05, 1.3, 0.975}, {38000, 1.65, 1.9, 1.425}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mass);
        TearDown();
        SetUp();
        apply([&](tZORDrvParam& p) {
            // Without this the previews would count as remembered knowledge and the mass would
            // have no effect.
            p.Learn.Remember = 0;
            p.Vehicle.Mass = c.mass;
        });
        EXPECT_EQ(ZORDrv_Init_KS(d, 0.0), 0);
        EXPECT_EQ(d->InitByHost, 1);
        EXPECT_NEAR(d->Knowl.Lat.tPreview, c.tPreview, 1e-12);
        EXPECT_NEAR(d->Knowl.Long.tPreviewAcc, c.tAcc, 1e-12);
        EXPECT_NEAR(d->Knowl.Long.tPreviewBra, c.tBra, 1e-12);
        EXPECT_EQ(d->Knowl.Lat.tYawPro, 0.05);
        // -1 stands for no order, the same value that ZORDrv_ClearOrder writes.
        EXPECT_EQ(d->Order.lad_ID, -1);
        /* the controllers steer and pedal with these, not with the library's 1.2 s and 1.5 s */
        EXPECT_EQ(d->Lad.tPreview, d->Knowl.Lat.tPreview);
        EXPECT_EQ(d->Lad.tPreviewNew, d->Knowl.Lat.tPreview);
        EXPECT_EQ(d->Lad.tPreviewDyn, 2 * d->Knowl.Lat.tPreview);
        EXPECT_EQ(d->tYawProW, 0.05);
        EXPECT_EQ(d->tPreDynW, 0.09);
        EXPECT_EQ(d->Lod.tPreviewAcc, d->Knowl.Long.tPreviewAcc);
        EXPECT_EQ(d->Lod.tPreviewBra, d->Knowl.Long.tPreviewBra);
        // The current preview starts with the acceleration value, at 800 kg with 0.9 s and not
        // with the 0.675 s for braking.
        EXPECT_EQ(d->Lod.tPreviewCur, d->Knowl.Long.tPreviewAcc);
    }
}

TEST_F(InitFixture, RememberedPreviewTimesAreTheControllers)
{
    /* knowledge from an earlier run: taken as it is, whatever the mass */
    apply([](tZORDrvParam& p) {
        p.Learn.Remember = 1;
        p.Vehicle.Mass = 1300;
        p.Knowl.Lat.tPreview = 0.8;
        p.Knowl.Lat.tYawPro = 0.03;
        p.Knowl.Lat.tPreDyn = 0.07;
        p.Knowl.Long.tPreviewAcc = 1.1;
        p.Knowl.Long.tPreviewBra = 0.7;
    });
    EXPECT_EQ(ZORDrv_Init_KS(d, 0.0), 0);
    EXPECT_DOUBLE_EQ(d->Lad.tPreview, 0.8);
    EXPECT_DOUBLE_EQ(d->tYawProW, 0.03);
    EXPECT_DOUBLE_EQ(d->tPreDynW, 0.07);
    // No mass term is added, so 1.1 stays 1.1; the lite set-up does add one to its longitudinal
    // previews.
    EXPECT_DOUBLE_EQ(d->Lod.tPreviewAcc, 1.1);
    EXPECT_DOUBLE_EQ(d->Lod.tPreviewBra, 0.7);
    EXPECT_DOUBLE_EQ(d->Knowl.Lat.tPreview, 0.8);
}

TEST_F(InitFixture, PreviewDefaultsAlsoAfterAFailedInit)
{
    apply([](tZORDrvParam& p) {
        p.Learn.Remember = 0;
        p.VehicleClass = 2;
        // Learning the maximal speed without knowledge makes the initialisation fail; the previews
        // must be filled in all the same.
        p.Learn.MaxSpeed = 1;
        p.Vehicle.Mass = 250;
    });
    EXPECT_EQ(ZORDrv_Init_KS(d, 0.0), 400);
    EXPECT_EQ(d->Knowl.Lat.tPreview, 1.0);   /* motorcycle */
    EXPECT_EQ(d->Knowl.Lat.tYawPro, -0.1);
    // The longitudinal preview still follows the mass for a motorcycle: 250 kg gives the same 0.9
    // s as 800 kg in the table above.
    EXPECT_NEAR(d->Knowl.Long.tPreviewAcc, 0.9, 1e-12);
}

TEST_F(InitFixture, KnowledgeKeepsThePreviews)
{
    // Learn.Remember is left at its default here, so the test also depends on that default keeping
    // given previews.
    apply([](tZORDrvParam& p) {
        p.Knowl.Lat.tPreview = 0.8;
        p.Knowl.Long.tPreviewAcc = 1.1;
    });
    EXPECT_EQ(ZORDrv_Init_KS(d, 0.0), 0);
    EXPECT_EQ(d->Knowl.Lat.tPreview, 0.8);
    EXPECT_EQ(d->Knowl.Long.tPreviewAcc, 1.1);
}

/* The host's model check is reached only by a good initialisation. */
int modelChecks = 0;
void countModelCheck(tZORDrvInst*, tZORDrvParam*)
{
    ++modelChecks;
}

TEST_F(InitFixture, ModelCheckOnlyWhenReady)
{
    // An empty change still has to go through apply, which sets the parameters and lays the
    // course.
    apply([](tZORDrvParam&) {});
    d->IO.ModelCheck = countModelCheck;
    modelChecks = 0;
    d->OperatingMode = 6666;
    // A leftover sum that the initialisation has to clear.
    d->Sum.All = 5;
    EXPECT_EQ(ZORDrv_Init(d, 0.0), 0);
    EXPECT_EQ(modelChecks, 1);
    EXPECT_EQ(d->Sum.All, 0);
    EXPECT_EQ(d->SumMin, 9999999);
    EXPECT_EQ(d->ThrottlePfPInt, 0.1 * d->Knowl.Long.ThrottlePfP);

    TearDown();
    SetUp();
    apply([](tZORDrvParam& p) { p.VehicleClass = 2; p.Learn.ControllerDyn = 1; });
    // The function is stored in the instance itself, so it has to be set again after SetUp has
    // made a new one.
    d->IO.ModelCheck = countModelCheck;
    modelChecks = 0;
    EXPECT_EQ(ZORDrv_Init(d, 0.0), 400);
    EXPECT_EQ(modelChecks, 0);

    // A null instance is reported through the log and the return value; the fixture's own instance
    // is left for TearDown.
    EXPECT_EQ(ZORDrv_Init(nullptr, 0.0), 400);
    EXPECT_TRUE(initLogged(log, 10, "Function: ZORDrv_Init"));
}

}  // namespace
