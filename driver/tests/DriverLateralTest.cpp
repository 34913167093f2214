/* The driver's lateral controller: its laws against the oracle, the initialisation, the course
 * correlation, and closed-loop runs on the bench (circle, oval, off course, sideslip, actuator,
 * torque and rider). */
#include "driver/lateral/ZORDrvLad.h"
#include "driver/lateral/ladInt.h"
#include "driver/course/ZORDrvSDC.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/tests/DrvLogCapture.h"
#include "driver/tests/DriverBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = 57.29577951;

/* Ends an instance as the host does (the library counts its instances). */
void finish(tZORDrvInst* d)
{
    d->Learn.VehicleLimits = d->Learn.ControllerDyn = d->Learn.MaxSpeed = 0;
    ZORDrv_Finish(d);
}

int countLines(const DrvLogCapture& log, int level, const std::string& prefix)
{
    int n = 0;
    for (const auto& l : log.lines())
        if (l.level == level && l.text.compare(0, prefix.size(), prefix) == 0)
            ++n;
    return n;
}

TEST(LatOracle, PreviewPointCircleAndDemand)
{
    std::ifstream f(std::string(KS_DRIVER_DATA_DIR) + "/lateral_oracle.txt");
    ASSERT_TRUE(f.good());
    tZORDrvInst* d = ZORDrv_New();
    int n[3] = {0, 0, 0};
    for (std::string line; std::getline(f, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        char kind;
        in >> kind;
        std::vector<double> v;
        for (double x; in >> x;)
            v.push_back(x);
        SCOPED_TRACE(line);
        if (kind == 'P') {
            ASSERT_EQ(v.size(), 11u);
            d->xVhcl = v[0];
            d->yVhcl = v[1];
            d->cosYaw = std::cos(v[2]);
            d->sinYaw = std::sin(v[2]);
            d->vx_l = v[3];
            d->vy_l = v[4];
            d->axVehicle = v[5];
            d->ayVehicle = v[6];
            d->vAbs = v[7];
            double X, Y;
            ZORDrv_PredictPos(d, v[8], &X, &Y);
            EXPECT_NEAR(X, v[9], 1e-12);
            EXPECT_NEAR(Y, v[10], 1e-12);
            ++n[0];
        } else if (kind == 'C') {
            ASSERT_EQ(v.size(), 4u);
            EXPECT_NEAR(ZORDrv_LatDynCircle(v[0], v[1], v[2]), v[3], 1e-12);
            ++n[1];
        } else if (kind == 'K') {
            ASSERT_EQ(v.size(), 5u);
            EXPECT_NEAR(ZORDrv_LatDynAyDem(v[0], v[1], v[2], v[3]), v[4], 1e-12);
            ++n[2];
        }
    }
    EXPECT_GE(n[0], 10);
    EXPECT_GE(n[1], 10);
    EXPECT_GE(n[2], 10);
    /* the cases named for the law */
    EXPECT_NEAR(ZORDrv_LatDynCircle(10, 1, 0.5), 0.019802, 1e-6);
    EXPECT_EQ(ZORDrv_LatDynCircle(1, 0.5, 1), 0.5);
    EXPECT_EQ(ZORDrv_LatDynCircle(1, 0.5, 0.25), 0.25);
    EXPECT_EQ(ZORDrv_LatDynCircle(-2, -1, 0.3), -0.3);
    finish(d);
}

/* An instance for the initialisation: no course (source 1), no knowledge. */
tZORDrvInst* freshInst(double mass, int cls)
{
    tZORDrvInst* d = ZORDrv_New();
    d->Vehicle.Mass = mass;
    d->VehicleClass = cls;
    d->VhclLength = 2.7;
    d->Lad.ControlMode = 1;
    auto& k = d->Knowl.Lat;
    k.tPreview = k.tYawPro = k.tPreDyn = -9999;
    k.StWhlTorqueAmplify = k.StWhlTorqueAmplifyC = k.StWhlTorqueAmplifyV = k.RiderRollAmplify = -9999;
    k.StWhlAngleMax = 11;
    k.StWhlAngleVelMax = 9;
    k.StWhlAngleAccMax = 53;
    d->Lat.AccuracyCoef = 1;
    return d;
}

TEST(LatInit, PreviewTimeFromMassAndClass)
{
    DrvLogCapture log;
    struct { double mass; int cls; double tPreview; } cases[] = {
        {900, 0, 1.2}, {1160, 0, 1.2256}, {3500, 1, 1.6}, {38000, 1, 2.2}, {1160, 2, 1.0}, {250, 2, 1.0}};
    for (const auto& c : cases) {
        tZORDrvInst* d = freshInst(c.mass, c.cls);
        ZORDrv_LatDynInit(d);
        EXPECT_NEAR(d->Lad.tPreview, c.tPreview, 1e-12) << c.mass << " " << c.cls;
        EXPECT_NEAR(d->Knowl.Lat.tPreview, c.tPreview, 1e-12);   /* written back */
        EXPECT_NEAR(d->Lad.OffCourseDevMin, std::max(5.0, 10 * c.tPreview), 1e-12);
        finish(d);
    }
}

TEST(LatInit, AccuracyExponentAndItsStart)
{
    struct { double coef; int learnCD; double exp, start; } cases[] = {
        {0.5, 0, 5.125, -4.125}, {0, 0, 2, -1}, {1, 0, 99, 0}, {0.5, 1, 99, 0}};
    for (const auto& c : cases) {
        tZORDrvInst* d = freshInst(1160, 0);
        d->Lat.AccuracyCoef = c.coef;
        d->Learn.ControllerDyn = c.learnCD;
        DrvLogCapture log;
        ZORDrv_LatDynInit(d);
        EXPECT_DOUBLE_EQ(d->Lad.LatAccuracyExp, c.exp) << c.coef;
        EXPECT_DOUBLE_EQ(d->Lad.FiltAccuracy[2], c.start) << c.coef;
        finish(d);
    }
}

TEST(LatInit, BasicLearningCorrectsTheAngleLimit)
{
    struct { double deg; double after; int warnings; } cases[] = {{628, 630, 1}, {629.5, 629.5, 0}};
    for (const auto& c : cases) {
        DrvLogCapture log;
        tZORDrvInst* d = freshInst(1160, 0);
        d->Learn.ControllerDyn = 1;
        d->Knowl.Lat.StWhlAngleMax = c.deg / kDeg;
        d->Knowl.Lat.StWhlAngleVelMax = 9;
        d->Knowl.Lat.StWhlAngleAccMax = 53;
        ZORDrv_LatDynInit(d);
        EXPECT_NEAR(d->Knowl.Lat.StWhlAngleMax * kDeg, c.after, 1e-4);
        EXPECT_EQ(countLines(log, 200, "Correction of max. steering vel. (lateral controller): For basic learning "
                                       "max. steering angle is set to 630 deg"),
                  c.warnings);
        EXPECT_EQ(countLines(log, 200, ""), c.warnings);
        EXPECT_EQ(d->ErrState, c.warnings ? 200 : 0);
        if (c.warnings) {
            EXPECT_EQ(countLines(log, 10, "  Old Knowl.LatDyn.StWhlAngleMax = 628.000 deg"), 1);
            EXPECT_EQ(countLines(log, 10, "  New Knowl.LatDyn.StWhlAngleMax = 630.000 deg"), 1);
            EXPECT_EQ(countLines(log, 10, "Function: ZORDrv_LatDynInit"), 1);
        }
        finish(d);
    }
}

/* A host road that answers every s with the same point: the correlation can never converge. */
int stuckRoad(void*, tZORDrvCbReq* r)
{
    r->x = r->y = 0;
    r->dx = 1;
    r->dy = 0;
    r->Curv = 0;
    return 0;
}

TEST(LatZuord, NoConvergenceReports311)
{
    DrvLogCapture log;
    tZORDrvInst* d = ZORDrv_New();
    d->Lad.ControlMode = 2;
    d->CbRoadEval = stuckRoad;
    d->cosYaw = 1;
    d->dt = 0.001;
    d->NewTimeStep = 1;
    tZORDrvLadCorr rec{};
    rec.s0 = 5;
    double s = 5, dl, dlat, dist;
    ZORDrv_LatDynZuord(d, &rec, 0, 100, 3, &s, &dl, &dlat, &dist);
    EXPECT_EQ(d->ErrState, 311);
    EXPECT_EQ(countLines(log, 311, "No course correlation possible (s="), 1);
    EXPECT_EQ(countLines(log, 10, "Function: ZORDrv_LatDynZuord"), 1);
    finish(d);
}

TEST(LatZuord, StraightCourseAndForcedAdvance)
{
    DriverBenchSetup set;
    set.route.kind = 2;
    DriverBench b(set);
    tZORDrvInst* d = b.inst();
    tZORDrvLadCorr rec{};
    rec.s0 = 20;
    rec.x0 = 20;
    double s = 20, dl, dlat, dist;
    d->xVhcl = 0;
    d->yVhcl = 0;
    ZORDrv_LatDynZuord(d, &rec, 0, 37.5, 2, &s, &dl, &dlat, &dist);
    EXPECT_NEAR(s, 37.5, 1e-9);
    EXPECT_NEAR(dist, 2, 1e-9);
    EXPECT_NEAR(dl, 37.5, 1e-9);
    EXPECT_NEAR(dlat, 0, 1e-9);
    /* an advance of more than 0.1 m moves only the point returned */
    double s2 = 37.5;
    ZORDrv_LatDynZuord(d, &rec, 5, 38, 2, &s2, &dl, &dlat, &dist);
    EXPECT_EQ(s2, 37.5);
    EXPECT_NEAR(dl, 42.5, 1e-9);
    EXPECT_NEAR(dist, std::hypot(4.5, 2), 1e-9);
    d->Lat.TolDriveContraCourse = 1;
    ZORDrv_LatDynZuord(d, &rec, 5, 30, 0, &s2, &dl, &dlat, &dist);
    EXPECT_NEAR(s2, 30, 1e-9);   /* tolerated: backwards */
}

TEST(LatBench, CircleSettlesOnTheCourse)
{
    struct { double K; } cases[] = {{0.0025}, {0.0}};
    for (const auto& c : cases) {
        DriverBenchSetup set;
        set.K = c.K;
        DriverBench b(set);
        b.run(10);
        tZORDrvInst* d = b.inst();
        EXPECT_LT(std::fabs(d->Lad.LatDev), 0.1) << c.K;
        EXPECT_NEAR(d->Steer.Ang, b.swaSteady(100), 0.02 * b.swaSteady(100)) << c.K;
        EXPECT_EQ(d->Vals[1], d->Lad.LatDev);   /* value set 1 */
        EXPECT_EQ(d->Lad.OffCourseState, 0);
        EXPECT_EQ(d->ErrState, 0);
    }
}

TEST(LatBench, RepeatedStepIsBitIdentical)
{
    DriverBenchSetup set;
    DriverBench b(set);
    b.run(3);
    tZORDrvInst* d = b.inst();
    b.prepare();
    b.control();
    const tZORDrvLadVals first = d->Lad;
    const auto steer = d->Steer;
    const auto rider = d->Rider;
    const double sRoad = d->sRoad, react = d->ReactFac;
    d->NewTimeStep = 0;
    b.control();
    const tZORDrvLadVals& again = d->Lad;
    EXPECT_EQ(std::memcmp(&first, &again, sizeof first), 0);
    EXPECT_EQ(std::memcmp(&steer, &d->Steer, sizeof steer), 0);
    EXPECT_EQ(std::memcmp(&rider, &d->Rider, sizeof rider), 0);
    EXPECT_EQ(sRoad, d->sRoad);
    EXPECT_EQ(react, d->ReactFac);
    b.move();
    b.run(7);
    EXPECT_LT(std::fabs(d->Lad.LatDev), 0.1);   /* and the run goes on as before */
}

TEST(LatBench, OffCourseManoeuvre)
{
    DrvLogCapture log;
    DriverBenchSetup set;
    set.offset = 15;
    DriverBench b(set);
    tZORDrvInst* d = b.inst();
    std::vector<int> states{d->Lad.OffCourseState};
    for (int i = 0; i < 30000; ++i) {
        b.step();
        if (d->Lad.OffCourseState != states.back())
            states.push_back(d->Lad.OffCourseState);
    }
    EXPECT_EQ(states, (std::vector<int>{0, 2, 1, 3, 0}));
    EXPECT_EQ(countLines(log, 100, "Off course detected (t="), 1);
    bool ii = false;
    for (const auto& l : log.lines())
        if (l.text.find("slow down for 5s and restart again. (II)") != std::string::npos)
            ii = true;
    EXPECT_TRUE(ii);
    EXPECT_EQ(countLines(log, 100, "Off course maneuver finished (t="), 1);
    EXPECT_LT(std::fabs(d->Lad.LatDev), 0.2);
}

TEST(LatBench, SideslipDetection)
{
    /* The largest front sideslip whose excess counts as 5 % does not trigger; the next one up,
     * held for more than 0.01 s, does: state 1 up to 50 deg of steering, 2 above. */
    const double L = 0.3;
    double atLimit = L * 1.05;
    while ((atLimit - L) / L > 0.05)
        atLimit = std::nextafter(atLimit, 0.0);
    const double above = L * 1.06;
    struct { double slip; double ang; int state; } cases[] = {
        {atLimit, 0.3, 0}, {above, 0.3, 1}, {above, 0.8726646, 1}, {above, 0.9, 2}};
    for (const auto& c : cases) {
        DrvLogCapture log;
        DriverBenchSetup set;
        DriverBench b(set);
        tZORDrvInst* d = b.inst();
        ASSERT_EQ(d->Knowl.Lat.LimitSideSlip, L);
        b.run(1);
        for (int i = 0; i < 20 && d->Lad.SideslipState == 0; ++i) {
            b.prepare();
            d->SideSlipFront = c.slip;
            d->Steer.Ang = d->Steer.AngAct = c.ang;
            d->Lad.SteerRateDem = 0.1;   /* steering on outwards: no exit (V) */
            b.control();
            b.move();
        }
        EXPECT_EQ(d->Lad.SideslipState, c.state) << c.slip << " " << c.ang;
        EXPECT_EQ(countLines(log, 100, "Sideslip limit detected ("), c.state != 0 ? 1 : 0);
    }
}

TEST(LatBench, OvalWithoutLongitudinalDynamics)
{
    /* Driver.Long.Active 0: the curvature limit takes the driver's lateral limit, so the driver
     * steers from the straight into the curve. */
    DriverBenchSetup set;
    set.route.kind = 1;
    set.route.radius = 51.75;   /* the right lane of the demo oval, at 50 km/h */
    set.speed = 13.889;
    set.tPreview = 0.6756;
    DriverBench b(set);
    tZORDrvInst* d = b.inst();
    ASSERT_EQ(d->Long.Active, 0);
    double worst = 0;
    for (int i = 0; i < 60000; ++i) {
        b.step();
        if (b.time() > 1)
            worst = std::max(worst, std::fabs(d->Lad.LatDev));
    }
    EXPECT_LT(worst, 0.6);
    EXPECT_GT(d->sRoad, 800);   /* it went round */
}

TEST(LatBench, LapChangeMovesTheCourseCoordinates)
{
    /* The oval's lap of 714.16 m as the lap of the course: when the preview point reaches its end,
     * the vehicle's coordinate jumps to the lap begin and the coordinates of the speed profile and
     * of the overtaking block move with it; the steering goes on undisturbed. */
    DrvLogCapture log;
    DriverBenchSetup set;
    set.route.kind = 1;
    set.route.radius = 51.75;
    set.speed = 13.889;
    set.tPreview = 0.6756;
    DriverBench b(set);
    tZORDrvInst* d = b.inst();
    const double lap = 2 * (200 + M_PI * 51.75);
    d->LapDriving = 1;
    d->OperatingMode = 1001;
    d->SDC.sLapBegin = 0;
    d->SDC.sLapEnd = lap;
    d->Lod.sClamp = 650;
    d->Lad.OvtBlockedUntil = 700;
    double worst = 0, sClampBefore = 0, sRoadBefore = 0;
    for (int i = 0; i < 70000 && d->Lad.nLaps == 0; ++i) {
        sClampBefore = d->Lod.sClamp;
        sRoadBefore = d->sRoad;
        b.step();
        worst = std::max(worst, std::fabs(d->Lad.LatDev));
    }
    ASSERT_EQ(d->Lad.nLaps, 1);
    EXPECT_EQ(countLines(log, 100, "New lap started (t="), 1);
    EXPECT_LT(d->sRoad, 5);
    const double shift = d->Lod.sClamp - sClampBefore;
    EXPECT_NEAR(shift, -sRoadBefore, 0.1);   /* the jump of sRoad, within one cycle's travel */
    EXPECT_NEAR(d->Lad.OvtBlockedUntil, 700 + shift, 1e-9);
    /* the vehicle's coordinate jumped to the lap begin; its next correlation finds its place */
    EXPECT_EQ(d->sRoad, 0);
    b.step();
    EXPECT_NEAR(d->sRoad, sRoadBefore + 2 * 13.889 * 0.001 - lap, 0.05);
    b.run(5);
    worst = std::max(worst, std::fabs(d->Lad.LatDev));
    EXPECT_LT(worst, 0.6);
}

TEST(LatBench, AccuracyPullStartsWithoutAJump)
{
    /* Restarted in a steady turn with the accuracy pull on: its time factor starts at 1 - 5.125
     * and rises through 0, and the demand held at 0.59 rad must not jump while it does. */
    DriverBenchSetup set;
    DriverBench b(set);
    tZORDrvInst* d = b.inst();
    b.run(10);
    d->Lat.AccuracyCoef = 0.5;
    ZORDrv_LatDynInit(d);
    ASSERT_LT(d->Lad.FiltAccuracy[2], 0);
    const double held = d->Lad.StWhlAngleDem;
    double worst = 0;
    bool crossed = false;
    for (int i = 0; i < 300; ++i) {
        b.step();
        crossed = crossed || d->Lad.tAccuracy > 0;
        ASSERT_TRUE(std::isfinite(d->Lad.StWhlAngleDem)) << i;
        worst = std::max(worst, std::fabs(d->Lad.StWhlAngleDem));
    }
    EXPECT_TRUE(crossed);
    EXPECT_GT(held, 0.5);
    EXPECT_LT(worst, held + 0.1);   /* the pull lowers the demand; it never leaps past it */
}

TEST(LatBench, AngleLimitHoldsAtZeroRate)
{
    DriverBenchSetup set;
    DriverBench b(set);
    tZORDrvInst* d = b.inst();
    d->Knowl.Lat.StWhlAngleMax = 0.3;   /* below the 0.59 rad the circle needs */
    ZORDrv_LatDynInit(d);
    b.run(3);
    EXPECT_EQ(d->Lad.SteerLimState, 1);
    EXPECT_NEAR(d->Steer.Ang, d->Lad.StWhlAngleLim, 1e-12);
    EXPECT_EQ(d->Steer.AngVel, 0);
    EXPECT_EQ(d->Steer.AngAcc, 0);
}

/* The actuator alone: demand acceleration a against the limit A = 100 rad/s^2. */
TEST(LatActuator, AccelerationLimitEntersAndReleases)
{
    tZORDrvInst* d = ZORDrv_New();
    d->dt = 0.001;
    d->dtInv = 1000;
    d->Knowl.Lat.StWhlAngleAccMax = 100;
    d->Knowl.Lat.StWhlAngleVelMax = 10;
    auto& L = d->Lad;
    ZORDrv_FilterInit(L.FiltCorrFac, 1);
    auto run = [&](double a) {
        L.StWhlAngleAccDem = a;
        d->Steer.AngAcc = a;
        ladLimits(d);
        L.SteerAngOld = d->Steer.Ang;
        L.SteerAngVelOld = d->Steer.AngVel;
    };
    run(100);
    EXPECT_EQ(L.SteerLimState, 0);
    EXPECT_NEAR(d->Steer.AngAcc, 100, 1e-9);
    run(150);
    EXPECT_EQ(L.SteerLimState, 3);
    EXPECT_NEAR(d->Steer.AngAcc, 100, 1e-9);
    run(99.5);   /* not below 0.99 A: still limited */
    EXPECT_EQ(L.SteerLimState, 3);
    const double before = d->Steer.Ang, w0 = d->Steer.AngVel;
    L.StWhlAngleDemOld = before + 0.05;   /* the demand ran ahead while limited */
    L.StWhlAngleVelDemOld = w0 + 0.3;
    run(98);
    EXPECT_EQ(L.SteerLimState, 0);
    EXPECT_NEAR(d->Steer.Ang, before + (w0 + 98 * 0.001) * 0.001, 1e-6);   /* no jump */
    /* the demand was moved onto the output: sigma = dt (w0 - demand rate) + (angle - demand) */
    EXPECT_NEAR(L.StWhlAngleDemOld, before - 0.001 * 0.3, 1e-12);
    finish(d);
}

TEST(LatTorque, SpringDamperAndRequest)
{
    DriverBenchSetup set;
    DriverBench b(set);
    tZORDrvInst* d = b.inst();
    auto& L = d->Lad;
    d->Knowl.Lat.StWhlTorqueMax = 20;
    d->Knowl.Lat.StWhlTorqueVelMax = 1000;
    d->Lat.StTrqRequestSensitivity = 1;
    d->Lat.StTrqRequestCompCoef = 0.01;
    d->YawProFac = 1;
    d->Steer.Ang = d->Steer.AngAct = 0.2;
    d->Steer.AngVel = L.AngVelAct = 0;
    d->Steer.Trq = 0;
    /* A request turns the wheel by q sensitivity dt, and its offset starts to return in the same
     * call by min(dt, a tenth of the step). */
    struct { double q; int state; double dAng; } cases[] = {{0.0, 0, 0}, {0.01, 0, 0}, {2.0, 2, 2.0 * 0.001 - 0.1 * 2.0 * 0.001}};
    for (const auto& c : cases) {
        L.TrqReqState = 0;
        L.TrqReqSum = L.TrqReqStep = 0;
        L.TrqCorr = 0;
        d->Steer.Ang = 0.2;
        d->Steer.Trq = 0;
        d->StTrqRequest = c.q;
        ZORDrv_LatDynSteerTorque(d);
        EXPECT_EQ(L.TrqReqState, c.state) << c.q;
        EXPECT_NEAR(d->Steer.Ang, 0.2 + c.dAng, 1e-12) << c.q;
        if (c.q <= 0.01) {
            EXPECT_NEAR(d->Steer.Trq, 0, 1e-12) << c.q;   /* equal angles: no torque */
        }
    }
}

TEST(LatRider, LeanWeightAndRollTypes)
{
    DrvLogCapture log;
    DriverBenchSetup set;
    set.vehicleClass = 2;
    DriverBench b(set);
    tZORDrvInst* d = b.inst();
    auto& L = d->Lad;
    struct { int type; double lean; bool zero; int errors; } cases[] = {
        {2, 1.04719752, true, 0}, {2, 0.3, false, 0}, {3, 0.3, false, 0}, {4, 0.3, true, 1}};
    for (const auto& c : cases) {
        log.clear();
        d->Lat.RiderRollType = c.type;
        ZORDrv_FilterInit(L.FiltRider, 0);
        d->Rider.RollAng = c.lean;
        L.ayErr = 2;
        d->Steer.Trq = 5;
        ZORDrv_MC_Eval(d);
        if (c.errors == 0)
            EXPECT_EQ(d->Rider.RollAng == 0, c.zero) << c.type << " " << c.lean;
        else
            EXPECT_EQ(d->Rider.RollAng, c.lean);   /* unchanged */
        EXPECT_EQ(countLines(log, 400, "Wrong RiderRollTyp (4), set 0 ... 2"), c.errors);
    }
}

TEST(LatRider, MotorcycleDisabledEndsAfterTheError)
{
    DriverBenchSetup set;
    set.vehicleClass = 2;
    DriverBench b(set);
    tZORDrvInst* d = b.inst();
    d->Lat.Disabled = 1;
    d->Steer.Trq = 3;
    d->Rider.RollAng = 0.1;
    b.run(0.5);
    EXPECT_EQ(d->Steer.Trq, 3);
    EXPECT_EQ(d->Rider.RollAng, 0.1);
    EXPECT_NE(d->Lad.ayErr, 0);
}

} // namespace
