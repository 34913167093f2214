/* The traffic object step on the demo road, 1000 cycles per second: scheduling and
 * interpolation, manoeuvre switching, start conditions, hiding, the yaw's continuity and the
 * lamps; the profiles of the lateral transitions and of "sinus"; path following of "4Wheel" and
 * "Course" objects and the steering controller; "FollowPath" draws; and the three duration
 * faults, which give no motion instead of non-finite speeds. */
#include "traffic/Traffic.h"
#include "traffic/TrafficInt.h"

#include "traffic/Lights.h"
#include "trafficRunFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using TrafficMotionTest = trftest::TrafficRun;

TEST_F(TrafficMotionTest, UpdatesFollowTheRateAndTheOffset)
{
    car(0, 30, 10, {{"t 100", "v 10"}});
    obj(0, "nCycleOffset", "2");
    car(1, 30, 10, {{"t 100", "v 10"}});
    obj(1, "UpdRate", "-1");
    start(2);
    ASSERT_EQ(p(0).nCycUpd, 5);
    const double t0 = o(0).t[0];
    run(2);
    EXPECT_EQ(o(0).Distance, 0);   /* two interpolation cycles: the start pose */
    EXPECT_EQ(o(0).t[0], t0);
    run(1);
    EXPECT_NEAR(o(0).Distance, 0.03, 1e-9);   /* the first update covers the three cycles */
    EXPECT_EQ(o(0).t[0], t0);                 /* and is published one update later */
    run(5);
    EXPECT_NEAR(o(0).t[0], t0 + 0.03, 1e-9);
    run(1);
    EXPECT_NEAR(o(0).t[0], t0 + 0.03 + 0.01, 1e-9);   /* interpolated in between */
    /* adaptive: one update per 0.1 m, 10 cycles at 10 m/s */
    EXPECT_EQ(p(1).nCycUpd, 10);
    const double d = o(1).Distance;
    run(10);
    EXPECT_NEAR(o(1).Distance - d, 0.1, 1e-9);
}

TEST_F(TrafficMotionTest, ManoeuvresSwitchByLimitAndByManNo)
{
    /* "t 0" ends in its start cycle and the next one starts in it */
    car(0, 30, 10, {{"t 0", "v 10"}, {"t 1", "v 5"}, {"t 1", "v 10"}, {"t 1", "v 20"}, {"t 1", "v 0"}});
    obj(0, "UpdRate", "1000");
    car(1, 60, 10, {{"t 100", "v 10"}, {"t 100", "v 12"}});
    obj(1, "UpdRate", "1000");
    obj(1, "Man.TreatAtEnd", "FreezeVel");
    /* several manoeuvres end in one cycle */
    car(2, 90, 10, {{"t 0", "v 10"}, {"t 0", "v 12"}, {"t 1", "v 5"}});
    obj(2, "UpdRate", "1000");
    start(3);
    run(1);
    EXPECT_EQ(m(2).ManIdx, 2);
    EXPECT_EQ(m(2).Man[1].LongInit, 0);   /* passed over before it ran */
    EXPECT_EQ(m(0).ManNo, 1);
    EXPECT_EQ(m(0).ManIdx, 1);
    EXPECT_NEAR(m(0).ManStart.Time, 0.001, 1e-12);
    run(100);
    EXPECT_EQ(m(0).ManNo, 1);
    EXPECT_LT(m(0).Man[1].aV, 0);
    /* "ManNo" 3 written from outside: manoeuvre 3 afresh, also when it ran before */
    for (int pass = 0; pass < 2; pass++) {
        m(0).ManNo = 3;
        run(1);
        EXPECT_EQ(m(0).ManIdx, 3);
        EXPECT_NEAR(m(0).ManTime, 0, 1e-12);
        EXPECT_EQ(m(0).Man[3].LongInit, 1);
        EXPECT_GT(m(0).Man[3].aV, 0) << pass;
        run(50);
        m(0).ManNo = 1;
        run(1);
        EXPECT_EQ(m(0).ManIdx, 1);
    }
    /* past the count: the end treatment */
    m(1).ManNo = 7;
    run(1);
    EXPECT_EQ(o(1).State, TrfState_Moving);
    EXPECT_EQ(m(1).ManIdx, 2);
    const double s = o(1).sRoad;
    run(100);
    EXPECT_NEAR(o(1).sRoad - s, 1.0, 0.01);   /* "FreezeVel" drives on */
}

TEST_F(TrafficMotionTest, StartConditionHiddenManoeuvreAndLamps)
{
    car(0, 30, 10, {{"t 100", "v 10"}});
    obj(0, "Man.StartCondition", "0");
    car(1, 60, 10, {{"t 0.5", "v 10"}, {"t 1", "v 10"}});
    obj(1, "Man.0.Visib", "0");
    obj(1, "UpdRate", "1000");
    car(2, 90, 0, {{"t 10", "v 0"}, {"t 10", "a -1"}});
    obj(2, "UpdRate", "1000");
    start(3);
    const double t0 = o(0).t[0];
    run(200);
    EXPECT_EQ(o(0).LongVel, 0);
    EXPECT_NEAR(o(0).t[0], t0, 1e-9);
    EXPECT_EQ(m(0).Started, 0);
    EXPECT_LT(o(1).t[2], -900);   /* hidden below its road position */
    run(400);
    EXPECT_GT(o(1).t[2], 0);      /* visible again in the next manoeuvre */
    EXPECT_NEAR(o(1).sRoad, 60 + 2.05 + 6, 0.05);
    ASSERT_NE(p(2).Lights, nullptr);
    EXPECT_EQ(p(2).Lights->Brake, 1);   /* at standstill */
    EXPECT_EQ(p(2).Lights->Reverse, 0);
    m(2).ManNo = 1;
    run(50);
    EXPECT_EQ(p(2).Lights->Reverse, 0);   /* slower than 0.1 m/s backwards */
    run(100);
    EXPECT_LT(p(2).PathVel, -0.1);
    EXPECT_EQ(p(2).Lights->Reverse, 1);
}

/* An object hidden at the end of its open route (a failing move) or of its manoeuvre list
 * reports no acceleration: the hiding zeroes its speeds, it does not brake them to 0. */
TEST_F(TrafficMotionTest, AnObjectHiddenAtItsEndReportsNoAcceleration)
{
    car(0, 630, 10, {{"t 100", "v 10"}});   /* the demo route ends about 657 m along */
    car(1, 30, 10, {{"t 0.5", "v 10"}});
    obj(1, "Man.TreatAtEnd", "Hide");
    start(2);
    run(4000);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(o(i).State, TrfState_Hidden);
        EXPECT_EQ(o(i).LongVel, 0);
        EXPECT_EQ(o(i).LongAcc, 0);
        EXPECT_EQ(m(i).aC, 0);
        EXPECT_EQ(m(i).aLat, 0);
    }
    EXPECT_GT(o(0).sRoad, 650);
}

TEST_F(TrafficMotionTest, YawPassingPiStaysContinuous)
{
    car(0, 30, 0, {{"t 100", "v 0"}});
    obj(0, "Motion.Kind", "4Wheel");
    obj(0, "UpdRate", "1000");
    start(1);
    m(0).RawR[2] = m(0).PrevR[2] = 3.1;
    m(0).Psi = -3.1;
    run(1);
    EXPECT_NEAR(o(0).r[2], -3.1 + 2 * M_PI, 1e-9);
    EXPECT_NEAR(o(0).r[2], 3.1831853, 1e-7);
    EXPECT_NEAR(o(0).rv[2], (o(0).r[2] - 3.1) / 0.001, 1e-6);
}

/* The pose keeps the last sine and cosine of the pitch and yaw for their angles' bits: over the
 * straight (the same yaw at every update) into the arc (a new yaw at every update) the rotation
 * matrix and the angular rates stay those of the published angles, bit for bit, computed every
 * cycle (object 0) and interpolated between updates (object 1). */
TEST_F(TrafficMotionTest, PoseAndRatesFollowTheAnglesIntoTheArc)
{
    car(0, 170, 15, {{"t 100", "v 15"}});
    obj(0, "UpdRate", "1000");
    car(1, 170, 15, {{"t 100", "v 15"}});
    start(2);
    ASSERT_EQ(p(0).nCycUpd, 1);
    ASSERT_GT(p(1).nCycUpd, 1);
    ASSERT_TRUE(m(0).Smooth_RotAng.Active);
    int same = 0, turned = 0;
    double yaw = o(0).r[2];
    for (int k = 0; k < 4000 && o(0).sRoad < 240; k++) {
        run(1);
        (o(0).r[2] == yaw ? same : turned)++;
        yaw = o(0).r[2];
        for (int i = 0; i < 2; i++) {
            double R[9];
            Traffic_RotZYX(o(i).r, R);
            for (int c = 0; c < 9; c++)
                ASSERT_EQ(o(i).Tr2Fr0[c], R[c]) << "object " << i << " cycle " << k << " entry " << c;
        }
        const tTrafficObj& a = o(0);
        const double sy = std::sin(a.r[1]), cy = std::cos(a.r[1]), sz = std::sin(a.r[2]), cz = std::cos(a.r[2]);
        ASSERT_EQ(a.omega_0[0], cy * cz * a.rv[0] - sz * a.rv[1]) << "cycle " << k;
        ASSERT_EQ(a.omega_0[1], cy * sz * a.rv[0] + cz * a.rv[1]) << "cycle " << k;
        ASSERT_EQ(a.omega_0[2], a.rv[2] - sy * a.rv[0]) << "cycle " << k;
    }
    EXPECT_GT(o(0).sRoad, 230);
    EXPECT_GT(same, 100);     /* the straight */
    EXPECT_GT(turned, 100);   /* the arc */
}

TEST_F(TrafficMotionTest, FourWheelThroughTheArcAndTheSteering)
{
    car(0, 150, 15, {{"t 100", "v 15"}});
    obj(0, "Motion.Kind", "4Wheel");
    start(1);
    const double vmax = m(0).SteerCtrl.AngVel_max;
    double worst = 0, rzvMin = 1e9, rzvMax = -1e9, prev = m(0).SteerAng, step = 0;
    for (int k = 0; k < 16000; k++) {
        run(1);
        const double a = m(0).SteerAng;
        step = std::fmax(step, std::fabs(a - prev));
        prev = a;
        /* well inside the arc (route s 200 to 357) */
        if (o(0).sRoad > 230 && o(0).sRoad < 330) {
            worst = std::fmax(worst, std::fabs(o(0).t2Ref + 1.75));
            rzvMin = std::fmin(rzvMin, o(0).rv[2]);
            rzvMax = std::fmax(rzvMax, o(0).rv[2]);
        }
        if (o(0).sRoad > 340)
            break;
    }
    ASSERT_GT(o(0).sRoad, 330);
    EXPECT_LT(worst, 0.2);
    EXPECT_NEAR(rzvMin, 15 / 101.75, 0.03 * 15 / 101.75);
    EXPECT_NEAR(rzvMax, 15 / 101.75, 0.03 * 15 / 101.75);
    EXPECT_LE(step, vmax * 0.005 + 1e-12);   /* at most AngVel_max per update of 5 ms */
}

TEST_F(TrafficMotionTest, SteeringAbsorbsATargetJump)
{
    /* without the course feed-forward, which sees the jump as a change of the target's heading */
    car(0, 30, 10, {{"t 100", "v 10"}});
    obj(0, "Motion.Kind", "4Wheel");
    obj(0, "Motion.SteerCtrl.PilotOn", "0");
    obj(0, "UpdRate", "1000");
    start(1);
    run(500);
    const double a0 = m(0).SteerAng;
    o(0).tRoad += 0.5;   /* the target jumps sideways */
    run(2);
    EXPECT_NEAR(m(0).SteerAng, a0, 1e-3);
    EXPECT_NEAR(m(0).Q.Marker_yDiff_off, 0.5, 0.02);
    run(400);   /* about 4 m: the offset has decayed */
    EXPECT_LT(std::fabs(m(0).Q.Marker_yDiff_off), 0.5 * 0.3);
    /* a standing object does not steer */
    p(0).PathVel = 0;
    tTrafficSteerTarget tg{};
    Traffic_SteerCtrl(&p(0), &tg);
    EXPECT_EQ(m(0).SteerAng, 0);
    EXPECT_EQ(m(0).Q.SteerAng_I, 0);
}

TEST_F(TrafficMotionTest, CourseHeadingCorrectionIsBounded)
{
    car(0, 150, 15, {{"t 5", "v 15", "y 3.5"}, {"t 100", "v 15"}});
    start(1);
    double corr = 0, integ = 0;
    for (int k = 0; k < 12000 && o(0).sRoad < 340; k++) {
        run(1);
        corr = std::fmax(corr, std::fabs(m(0).Q.Course_rz_corr));
        integ = std::fmax(integ, std::fabs(m(0).Q.Course_rz_corr_I));
    }
    EXPECT_LE(corr, 0.78539814 + 1e-12);
    EXPECT_LE(integ, 0.08726646 + 1e-12);
    EXPECT_GT(corr, 0);
    EXPECT_NEAR(o(0).t2Ref, 1.75, 0.1);   /* on the left lane after the move */
}

TEST_F(TrafficMotionTest, LateralTransitionsAndSinus)
{
    /* "y" over time ends at rest; exactly 1 m sets no indicator, 1.5 m does */
    car(0, 30, 10, {{"t 3", "v 10", "y 1"}, {"t 100", "v 10"}});
    obj(0, "UpdRate", "1000");
    car(1, 60, 10, {{"t 3", "v 10", "y 1.5"}, {"t 100", "v 10"}});
    obj(1, "UpdRate", "1000");
    car(2, 90, 10, {{"t 3", "v 10"}, {"t 100", "v 10"}});
    obj(2, "Man.0.LatSup", "sinus 0.5 1");
    obj(2, "UpdRate", "1000");
    start(3);
    run(1);
    EXPECT_EQ(m(0).IndReq, 0);
    EXPECT_EQ(m(1).IndReq, 1);
    tTrafficQuintic q{};
    for (int k = 0; k < 5; k++)
        q.c[k] = m(0).Man[0].cy[k];
    EXPECT_NEAR(Traffic_QuinticRate(&q, 3), 0, 1e-12);
    EXPECT_NEAR(Traffic_QuinticEval(&q, 3), 1, 1e-12);
    const double* c = q.c;
    EXPECT_NEAR(((20 * c[0] * 3 + 12 * c[1]) * 3 + 6 * c[2]) * 3 + 2 * c[3], 0, 1e-12);
    /* three periods: ramp-in, cosine, ramp-out, back to 0 */
    const auto& ph = m(2).Man[0].LatSup.Phase;
    EXPECT_DOUBLE_EQ(ph[0][0], 0.25);
    EXPECT_DOUBLE_EQ(ph[1][0], 2.75);
    const double end = ph[2][2] + ph[2][3] * (1 - std::cos(ph[2][1] * 0.25));
    EXPECT_NEAR(end, 0, 1e-12);
    run(3100);
    EXPECT_NEAR(o(0).tRoad, 1, 0.01);
    EXPECT_NEAR(o(2).tRoad, 0, 0.01);

    /* shorter than a quarter period: one half-cosine */
    tTrafficMan man{};
    man.LimitKind = TrfMan_Limit_t;
    man.LimitValue = 0.2;
    man.LatSup = {TrfMan_Sup_sinus, 0, 0, 0.5, 1, 2 * M_PI, {}};
    Traffic_SinusStart(&o(0), &p(0), &man, 0);
    EXPECT_EQ(man.LatSup.Phase[0][0], 0);
    EXPECT_EQ(man.LatSup.Phase[1][0], 0);
    EXPECT_NEAR(man.LatSup.Phase[2][1], M_PI / 0.2, 1e-12);
    EXPECT_NEAR(man.LatSup.Phase[2][3] * 2, 0.5 * (1 - std::cos(2 * M_PI * 0.2)), 1e-12);
}

TEST_F(TrafficMotionTest, FollowPathDrawsItsSegment)
{
    car(0, 30, 10, {{"t 100", "v 10", "FollowPath 1"}});
    start(1);
    run(1);
    const auto& f = m(0).Man[0].Follow;
    EXPECT_NEAR(f.TSeg, 5 + 25 * 0.3172044, 1e-5);
    EXPECT_NEAR(f.TSeg, 12.930, 1e-3);
    const double d = f.c[2] * std::pow(f.TSeg, 3) / 10;   /* from rest: c3 = 20 d / (2 T^3) */
    EXPECT_NEAR(d, 2 * 0.4323883 - 1, 1e-6);
}

/* The three durations not above 0: no polynomial, no motion, finite speeds. */
TEST_F(TrafficMotionTest, DurationsNotAboveZeroGiveNoMotion)
{
    car(0, 30, 10, {{"t 0", "v 10", "y 2"}, {"t 100", "v 10"}});
    obj(0, "UpdRate", "1000");
    car(1, 60, 10, {{"t_abs 0.0005", "s 20", "y_abs 3"}, {"t 100", "v 10"}});
    obj(1, "UpdRate", "1000");
    car(2, 90, 10, {{"t 0", "s 20"}, {"t 100", "v 10"}});
    obj(2, "UpdRate", "1000");
    start(3);
    run(1);
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(std::isfinite(p(i).LatVel)) << i;
        EXPECT_TRUE(std::isfinite(p(i).PathVel)) << i;
        EXPECT_NEAR(p(i).PathVel, 10, 1e-9) << i;   /* the start speed stays */
        EXPECT_EQ(p(i).LatVel, 0) << i;
        EXPECT_EQ(m(i).ManIdx, 1) << i;
    }
    run(100);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(std::isfinite(o(i).t[0]) && std::isfinite(o(i).tRoad)) << i;
}

} // namespace

namespace {

/* "v" stops at its target with the reached flag; the route-position controller without a route
 * is the direction factor plus its PID terms. */
TEST_F(TrafficMotionTest, SpeedTargetAndRouteController)
{
    car(0, 30, 10, {{"t 100", "v 5"}});
    start(1);
    run(1);
    tTrafficMan& man = m(0).Man[0];
    man.aV = -5;
    m(0).v = 5.01;
    p(0).dtU = 0.005;
    Traffic_LongDyn(&o(0), &p(0), &man);
    EXPECT_EQ(m(0).v, 5);
    EXPECT_EQ(man.Reached, 1);

    tTrafficMotion& mm = m(0);
    mm.sRouteCtrl = {2, 0.5, 0.1, 1.55, 1.75};
    p(0).PathSel.RouteObjId = -1;
    p(0).PathVel = 4;
    p(0).dtU = 0.01;
    mm.Q.sCtrl_fac_I = 0.02;
    mm.Q.sCtrl_x_diff = 0.3;
    for (int decel : {0, 1}) {
        const double I0 = mm.Q.sCtrl_fac_I, x0 = mm.Q.sCtrl_x_diff, x = 0.5, d = 1 / 4.0;
        const double f = Traffic_sRouteCtrl(&o(0).Distance, &p(0), x, 0, decel);
        const double I = I0 + 0.5 * x * 0.01 * d;
        EXPECT_NEAR(f, (decel ? -1 : 1) + 2 * x * d + I + 0.1 * (x - x0) / 0.01 * d, 1e-12) << decel;
        EXPECT_NEAR(mm.Q.sCtrl_fac_I, I, 1e-15);
    }
    /* mode 1 does not normalise by the speed */
    const double I0 = mm.Q.sCtrl_fac_I;
    EXPECT_NEAR(Traffic_sRouteCtrl(&o(0).Distance, &p(0), 0.5, 1, 0), 1 + 2 * 0.5 + I0 + 0.5 * 0.5 * 0.01, 1e-12);
}

} // namespace
