/* The lite driver functions: creation and log, the lateral course placed at
 * the vehicle, the longitudinal speed points, the control modes, the step and its fade-out. */
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvInit.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/course/ZORDrvSDC.h"
#include "driver/longitudinal/ZORDrvLod.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double kLitePi = 3.14159265358979323846;

bool liteLogged(const DrvLogCapture& log, int level, const std::string& text)
{
    for (const auto& l : log.lines())
        if (l.level == level && l.text == text)
            return true;
    return false;
}

struct LiteFixture : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    tZORDrvLite lite{};

    void SetUp() override
    {
        ZORDrvLongProbe = tZORDrvLongProbe{};
        ZORDrv_LogInitHook(drvLogCaptureHook);   /* again: the last end closes the log */
        log.clear();
        d = ZORDrv_liteNew(nullptr, 0);
        ASSERT_NE(d, nullptr);
        lite.AccTStep = 1;
        lite.Vehicle_Mass = 1500;
        lite.Knowl_Long_AccPosMax = lite.Knowl_Long_BrakePedalFMax = lite.Knowl_Long_BrakeLeverFMax = 1;
        lite.Knowl_Vehicle_t_TPacc = 0.1;
        lite.ControlMode = -1;
    }
    void TearDown() override
    {
        ZORDrvLongProbe = tZORDrvLongProbe{};
        if (d != nullptr) {
            EXPECT_EQ(ZORDrv_EndLad(d), 0);
        }
        EXPECT_EQ(ZORDrv_LiteMarker, 0);
        EXPECT_EQ(ZORDrv_MemInUseGet(), 0);
    }
    int latStep(double t)
    {
        d->Dr.Time = t;
        d->Dr.AccStep = 1;
        return ZORDrv_FunLad(d);
    }
    int longStep(double t)
    {
        d->Dr.Time = t;
        d->Dr.AccStep = 1;
        return ZORDrv_FunLod(d);
    }
};

TEST_F(LiteFixture, FirstInstanceSetsTheMarkerAndName)
{
    EXPECT_EQ(ZORDrv_LiteMarker, ZORDrv_LiteMarkerSet);
    EXPECT_STREQ(d->DrvFName, "./ZORDriver-lite");
    EXPECT_EQ(Drv_nlwd_active, 1);
    tZORDrvInst* second = ZORDrv_liteNew("other", 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->VehicleClass, 2);
    EXPECT_STREQ(second->DrvFName, "");   /* only the first sets up the log */
    EXPECT_EQ(ZORDrv_EndLad(second), 0);
    EXPECT_EQ(ZORDrv_LiteMarker, ZORDrv_LiteMarkerSet);   /* one still alive */
}

TEST_F(LiteFixture, NoLogNoInstance)
{
    EXPECT_EQ(ZORDrv_EndLad(d), 0);
    d = nullptr;
    ZORDrv_LogClose();   /* inactive: the lite instance opens its own file, which fails here */
    tZORDrvInst* none = ZORDrv_liteNew("/nonexistent-ks-dir/lite", 0);
    ZORDrv_LogInitHook(drvLogCaptureHook);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Drv_nlwd_active, 0);   /* released, not left counted */
    EXPECT_EQ(ZORDrv_LiteMarker, 0);
}

TEST_F(LiteFixture, LateralCourseStartsAtTheVehicle)
{
    double xs[] = {10, 20, 30, 40}, ys[] = {0, 0, 5, 5};
    lite.ControlMode = 0;
    lite.n_road = 4;
    lite.x_road = xs;
    lite.y_road = ys;
    d->Dr.x = 0;
    d->Dr.y = 0;
    d->Dr.Yaw = kLitePi / 2;   /* north */
    ASSERT_EQ(ZORDrv_IniLad(d, &lite, 1), 0);
    const auto& c = d->SDC;
    ASSERT_EQ(c.n, 4);
    EXPECT_NEAR(c.x[0], 0, 1e-5);
    EXPECT_NEAR(c.y[0], 0, 1e-5);
    EXPECT_NEAR(c.x[1], 0, 1e-5);
    EXPECT_NEAR(c.y[1], 10, 1e-5);
    EXPECT_NEAR(c.x[2], -5, 1e-5);   /* the third point keeps its place relative to the others */
    EXPECT_NEAR(c.y[2], 20, 1e-5);
    EXPECT_NEAR(c.s[2], 10 + std::hypot(10.0, 5.0), 1e-4);
    EXPECT_EQ(c.WidthLeft[1], 0);
    EXPECT_EQ(d->LiteCourse, 1);
    EXPECT_EQ(d->Dr.LiteFlag, 1);
    EXPECT_EQ(d->Long.Active, 0);
    EXPECT_NE(d->SplXWork, nullptr);   /* the course construction fitted the lite course */
    EXPECT_EQ(d->ErrState, 0);

    /* A set-up without restart rebuilds only the course, here at the vehicle's new place. */
    d->Dr.x = 100;
    ASSERT_EQ(ZORDrv_IniLad(d, &lite, 0), 0);
    EXPECT_NEAR(d->SDC.x[1], 100, 1e-4);
    double x = 0, y = 0, nx, ny;
    int hint = 0;
    ZORDrv_SDCGetPos(d, 10.0, &hint, &x, &y, &nx, &ny, 2);
    EXPECT_NEAR(x, 100, 2.0);   /* rebuilt at the new place (a smoothed course of four points) */
}

TEST_F(LiteFixture, SinglePointCourse)
{
    double xs[] = {7}, ys[] = {3};
    lite.ControlMode = 0;
    lite.n_road = 1;
    lite.x_road = xs;
    lite.y_road = ys;
    d->Dr.x = 1;
    d->Dr.y = 2;
    /* the point is placed, but one point is no course to build */
    ASSERT_EQ(ZORDrv_IniLad(d, &lite, 1), 316);
    EXPECT_TRUE(liteLogged(log, 316, "Too few course points (n=1)."));
    EXPECT_EQ(d->SDC.n, 1);
    EXPECT_NEAR(d->SDC.x[0], 1, 1e-6);
    EXPECT_NEAR(d->SDC.y[0], 2, 1e-6);
}

TEST_F(LiteFixture, LongitudinalSpeedPoints)
{
    double s[] = {0, 100}, v[] = {10 / 3.6, 20 / 3.6};
    lite.ControlMode = 0;
    lite.sStartSpeed = 0;
    lite.n_speed = 2;
    lite.s_speed = s;
    lite.v_speed = v;
    ASSERT_EQ(ZORDrv_IniLod(d, &lite, 1), 0);
    tZORDrvSpline* sp = d->SDV.Sp;
    ASSERT_NE(sp, nullptr);
    ASSERT_EQ(sp->n, 5);
    const float knots[] = {0, 100, 110, 120, 130};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sp->x[i], knots[i]);
    double y = 0, dy = 0, ddy = 0;
    for (double at : {110.0, 120.0, 130.0}) {
        ZORDrv_SplineEval(sp, sp->x, at, &y, &dy, &ddy);
        EXPECT_NEAR(y * 3.6, 20, 0.05) << at;
    }
    EXPECT_EQ(d->Dr.FreshSetUp, 1);
    EXPECT_EQ(d->LongOrderKind, 0);

    /* A start distance shifts the points; a new set-up replaces the spline. */
    lite.sStartSpeed = 50;
    ASSERT_EQ(ZORDrv_IniLod(d, &lite, 0), 0);
    EXPECT_EQ(d->SDV.Sp->x[1], 150.0f);
}

TEST_F(LiteFixture, ControllersTakeTheRecordsPreviewTimes)
{
    lite.ControlMode = 1;
    lite.Mode1[2] = 1;
    lite.Knowl_Lat_tPreview = 0.698;
    lite.Knowl_Lat_tYawPro = 0.05;
    lite.Knowl_Lat_tPreDyn = 0.09;
    lite.Lat_DevMax = 0.2;
    ASSERT_EQ(ZORDrv_IniLad(d, &lite, 1), 0);
    EXPECT_EQ(d->Lad.tPreview, 0.698);
    EXPECT_EQ(d->Lad.tPreviewDyn, 2 * 0.698);
    EXPECT_EQ(d->tYawProW, 0.05);
    EXPECT_EQ(d->tPreDynW, 0.09);
    EXPECT_DOUBLE_EQ(d->Lad.DevTol, 0.698 * 0.2);

    /* the longitudinal previews each with the mass term of the 1500 kg: 0.4 * 500 / 2500 */
    int dummy = 0;
    lite.ControlMode = 2;
    lite.LongUserData = &dummy;
    lite.Knowl_Long_tPreviewAcc = 0.9;
    lite.Knowl_Long_tPreviewBra = 0.675;
    ASSERT_EQ(ZORDrv_IniLod(d, &lite, 1), 0);
    EXPECT_NEAR(d->Lod.tPreviewAcc, 0.98, 1e-12);
    EXPECT_NEAR(d->Lod.tPreviewBra, 0.755, 1e-12);
    EXPECT_NEAR(d->Lod.tPreviewCur, 0.98, 1e-12);
}

struct ModeCase {
    bool lateral;
    int mode;
    int result;
    const char* message;
};

TEST_F(LiteFixture, ControlModes)
{
    const ModeCase cases[] = {
        {true, 3, 400, "undefined ControlMode (=3 (allowed: 0,1,2)."},
        {false, 3, 0, nullptr},
        {true, 0, 400, "No course defined (ControlMode=0 and n_road=0)."},
        {false, 0, 400, "No speed defined (ControlMode=0 and n_speed=0)."},
        {false, -1, 400, "undefined ControlMode (=-1 (allowed: 0,1,2)."},
        {true, 1, 0, nullptr},
        {false, 2, 0, nullptr},
    };
    int dummy = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.lateral ? "lateral " : "longitudinal ") << c.mode);
        TearDown();
        SetUp();
        lite.ControlMode = c.mode;
        lite.Mode1[0] = 2;
        lite.Mode1[2] = 1;
        lite.LongUserData = lite.LatUserData = &dummy;
        const int rv = c.lateral ? ZORDrv_IniLad(d, &lite, 1) : ZORDrv_IniLod(d, &lite, 1);
        EXPECT_EQ(rv, c.result);
        EXPECT_EQ(d->Stopped, c.result != 0 ? 1 : 0);
        if (c.message != nullptr) {
            EXPECT_TRUE(liteLogged(log, 400, c.message));
        }
        if (c.result == 0 && c.mode == 1) {
            EXPECT_EQ(d->LatMode1[2], 2.5);   /* the third value at least the first + 0.5 */
        }
        if (c.result == 0 && c.mode >= 2) {
            EXPECT_EQ(c.lateral ? d->LatUserData : d->LongUserData, &dummy);
        }
    }
}

TEST_F(LiteFixture, StoppedLateralInstanceFadesOut)
{
    /* The ramp of control mode 1 turns the wheel; a rider type the rider model refuses stops the
     * instance at 1 s, after which the held angle fades out. */
    lite.ControlMode = 1;
    lite.Mode1[0] = 0;
    lite.Mode1[1] = 2;
    lite.Mode1[2] = 0.5;
    lite.Mode1[3] = 2;
    lite.Knowl_Lat_StWhlAngleMax = 10;
    lite.Knowl_Lat_StWhlAngleVelMax = 10;
    lite.Knowl_Lat_StWhlAngleAccMax = 50;
    lite.Lat_AccuracyCoef = 1;
    for (double& f : d->Dr.Fz)
        f = 3000;
    ASSERT_EQ(ZORDrv_IniLad(d, &lite, 1), 0);
    for (int i = 1; i <= 50; ++i) {
        ASSERT_EQ(latStep(0.01 * i), 0);
        d->Dr.SteerAngAct = d->Dr.SteerAng;   /* the host applies the angle */
    }
    const double held = d->Dr.SteerAng;
    EXPECT_GT(held, 0.001);   /* a left demand with no lateral acceleration: the wheel turns left */
    d->VehicleClass = 2;
    d->Lat.RiderRollType = 9;
    EXPECT_EQ(latStep(1.0), 400);
    EXPECT_EQ(d->Stopped, 1);
    EXPECT_EQ(latStep(2.0), 1);
    EXPECT_NEAR(d->Dr.SteerAng, held * 0.5, 1e-12);
    EXPECT_EQ(latStep(3.0), 1);
    EXPECT_EQ(d->Dr.SteerAng, 0);
    EXPECT_EQ(ZORDrv_FunLad(nullptr), 400);
}

TEST_F(LiteFixture, LateralStepTimes)
{
    lite.ControlMode = 1;
    ASSERT_EQ(ZORDrv_IniLad(d, &lite, 1), 0);
    EXPECT_EQ(latStep(0.0), 0);
    EXPECT_NEAR(d->dt, 0.001, 1e-12);
    EXPECT_EQ(latStep(0.0), 0);   /* a repeated time keeps the accepted times */
    EXPECT_NEAR(d->dt, 0.001, 1e-12);
    EXPECT_EQ(latStep(0.01), 0);
    EXPECT_NEAR(d->dt, 0.01, 1e-12);
    const size_t lines = log.lines().size();
    EXPECT_EQ(latStep(-1.0), 0);   /* backwards in time: no time-step message, the smallest step */
    EXPECT_EQ(d->dt, 1e-10);
    for (size_t i = lines; i < log.lines().size(); ++i)
        EXPECT_EQ(log.lines()[i].text.find("Time Step"), std::string::npos) << log.lines()[i].text;
}

TEST_F(LiteFixture, LongitudinalStep)
{
    lite.ControlMode = 1;
    lite.GBKind = 1;
    lite.nFGears = 99;   /* more than the tables hold */
    lite.Knowl_Vehicle_rWheel = 0.3;
    lite.Knowl_Vehicle_iDiff = 4;
    lite.Knowl_Vehicle_iFGear[0] = 2;
    lite.Knowl_Vehicle_iFGear[1] = 3.5;
    lite.Knowl_Vehicle_iFGear[2] = 2.0;
    lite.Knowl_Long_ThrottlePfP = 0.2;
    lite.Vehicle_Mass = 3500;
    lite.Knowl_Long_tPreviewAcc = 1;
    d->Dr.vx = 15;
    d->Dr.GearNo = 2;
    d->Dr.PedalFb[1] = 0.3;
    ASSERT_EQ(ZORDrv_IniLod(d, &lite, 1), 0);
    EXPECT_EQ(d->DecShift.nFGears, 32);
    EXPECT_NEAR(d->Knowl.Long.tPreviewAcc, 1.4, 1e-12);   /* the mass term at 3.5 t */
    EXPECT_EQ(d->LongCmd, -0.3);
    EXPECT_NEAR(d->ThrottlePfPInt, 0.02, 1e-12);

    /* The controller's own pedal now; the hook (inside the step) only raises the error. */
    ZORDrvLongProbe.BeforeStart = [](tZORDrvInst* i) {
        if (i->Time >= 1.0)
            ZORDrv_ErrRaise(i, 300);
    };
    d->Dr.sRoad[0] = 42;
    EXPECT_EQ(longStep(0.0), 0);
    EXPECT_EQ(d->Dr.FreshSetUp, 0);
    EXPECT_NEAR(d->nEng, 15 / 0.3 * 4 * 2.0, 1e-9);
    EXPECT_EQ(d->sRoad, 42);
    const double gas = d->Dr.Gas;
    EXPECT_GE(gas, 0);
    EXPECT_EQ(longStep(1.0), 300);
    EXPECT_EQ(longStep(2.0), 1);
    EXPECT_NEAR(d->Dr.Gas, gas / 2, 1e-12);
    EXPECT_EQ(longStep(3.0), 1);
    EXPECT_EQ(d->Dr.Gas, 0);
    EXPECT_EQ(ZORDrv_FunLod(nullptr), 400);
}

}  // namespace
