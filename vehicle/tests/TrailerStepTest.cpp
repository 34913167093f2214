/* The trailer step on the demo's two-axle semi-trailer (DemoTrailer): the hitch's angles, laws
 * and coupling factor, the articulation angle and its check, the car's standby mode, and the
 * state check that stops a trailer whose state left the numbers. The expected values follow from
 * the inputs set here and the data set's hitch figures, not from the step's code. */
#include "base/Log.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "tire/TireMF.h"
#include "vehicle/Aero.h"
#include "vehicle/Car.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/tests/carBuild.h"
#include "vehicle/tests/trailerStepUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"
#include "vehicle/trailer/TrailerEquilInt.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double Deg = 0.017453292519943295;

void rotZ(double a, double* R)
{
    const double c = std::cos(a), s = std::sin(a);
    const double M[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++)
        R[i] = M[i];
}

class TrailerStep : public TrailerDemoFixture {
protected:
    void SetUp() override
    {
        TrailerDemoFixture::SetUp();
        ASSERT_EQ(make(), 0) << LogCatcher::text();
        onRoad();
        SimCore.State = SCState_StartSim;   /* nothing is integrated */
    }
    /* One step in phase with the towing unit's yaw 0 and the trailer's yaw at yawDeg. */
    int stepAt(int phase, double yawDeg, double dt = 0.001)
    {
        Trailer_SetSimPhase(&Trailer, phase);
        trailer.Fr1.r_zyx[2] = yawDeg * Deg;
        SimCore.CycleNo++;
        return Trailer_Step(&Trailer, &trailer, dt);
    }
};

/* The yaw difference is wrapped towards (-180, 180] deg once, not more. */
TEST_F(TrailerStep, ArticulationAngleIsTheWrappedYawDifference)
{
    const struct {
        double yaw, tow, angle;
    } cases[] = {{190, 0, -170}, {-190, 0, 170}, {30, 20, 10}, {-170, 170, 20}, {10, -590, 240}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaw);
        Trailer.Tow.r_zyx[2] = c.tow * Deg;
        ASSERT_EQ(stepAt(SP_PrepOrientation, c.yaw), 0);
        EXPECT_NEAR(Trailer.ArtAngle / Deg, c.angle, 1e-9);
    }
}

/* A drawbar trailer adds its pivot angle to the wrapped yaw difference, and the sum is not
 * wrapped again. */
TEST_F(TrailerStep, DrawbarArticulationAddsThePivotAngleUnwrapped)
{
    trailer.ModelKind = TrailerModel_Drawbar_2Axle;
    for (int i = 0; i < 9; i++)
        trailer.Drw.Tr2Fr0[i] = i % 4 == 0 ? 1.0 : 0.0;
    trailer.Pvt.rz = -30 * Deg;
    stepAt(SP_PrepOrientation, 190);
    EXPECT_NEAR(trailer.ArtAngle / Deg, -200.0, 1e-9);
}

/* In phase 7 the hitch force moves a fifth of the way to the spring-damper force per step,
 * whatever the step; the coupling factor scales the force and with it the lag's memory. */
TEST_F(TrailerStep, HitchForceLagsAFifthPerStepAndTheCouplingScalesItsMemory)
{
    const struct {
        double dt, coupling;
    } cases[] = {{0.001, 1.0}, {0.01, 1.0}, {0.001, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dt << " " << c.coupling);
        Trailer.HitchCoupling = c.coupling;
        trailer.Hitch.Frc2Tr_1[0] = 100.0;
        double memory = 100.0;
        for (int step = 0; step < 2; step++) {
            for (int k = 0; k < 3; k++)
                Trailer.Tow.HitchPos[k] = trailer.Hitch.t_0[k];
            Trailer.Tow.HitchPos[0] += 0.001;   /* 1 mm ahead, standing */
            ASSERT_EQ(stepAt(SP_Sim, 0.0, c.dt), 0);
            const double spring = trailer.Hitch.c[0] * trailer.Hitch.dt_1[0];
            memory = c.coupling * (memory + 0.2 * (spring - memory));
            EXPECT_NEAR(trailer.Hitch.Frc2Tr_1[0], memory, 1e-6 * std::fabs(memory)) << step;
            EXPECT_NEAR(trailer.Hitch.Frc2Tr_0[0], memory, 1e-6 * std::fabs(memory)) << step;
            EXPECT_NEAR(Trailer.Tow.Frc[0], -memory, 1e-6 * std::fabs(memory)) << step;
        }
    }
    Trailer.HitchCoupling = 1;
}

/* With the power balance on, the first trailer's step books the power the hitch passes on: the
 * towing hitch's velocity times the force, per axis of the hitch frame. */
TEST_F(TrailerStep, HitchPowerOfTheFirstTrailer)
{
    PowerCalcOn = 1;
    for (int k = 0; k < 3; k++)
        Trailer.Tow.HitchPos[k] = trailer.Hitch.t_0[k];
    Trailer.Tow.HitchPos[0] += 0.001;
    Trailer.Tow.HitchVel[0] = 3.0;
    Trailer.Tow.HitchVel[2] = 0.5;
    Trailer.Hitch.Frc2TrExt_1[0] = 40.0;
    ASSERT_EQ(stepAt(SP_Sim, 0.0), 0);
    PowerCalcOn = 0;
    const auto& P = PowerDelta.Hitch;
    EXPECT_NEAR(P.Frc_x, 3.0 * (trailer.Hitch.Frc2Tr_1[0] + 40.0), 1e-9);
    EXPECT_NEAR(P.Frc_z, 0.5 * trailer.Hitch.Frc2Tr_1[2], 1e-9);
    EXPECT_NEAR(P.Total, P.Frc_x + P.Frc_y + P.Frc_z + P.Trq_x + P.Trq_y + P.Trq_z, 1e-9);
    EXPECT_GT(P.Frc_x, 1000.0);
}

/* Live loads: a load changed in the public record is on the trailer at the next step, with its
 * weight; the whole trailer's body holds the carriers of all six corners, wheels or not. */
TEST_F(TrailerStep, LiveLoadsAndTheWholeTrailersMass)
{
    trailer.LiveLoads = 1;
    Trailer.Load[1] = {100.0, -2.0, 0.0, 0.8};
    trailer.Corner[4]->carrier.mass = 7.0;   /* a corner the two-axle trailer does not use */
    ASSERT_EQ(stepAt(SP_PrepOrientation, 0.0), 0);
    EXPECT_DOUBLE_EQ(trailer.Load.mass, 100.0);
    EXPECT_NEAR(trailer.Load.weight, -980.6, 1e-9);
    EXPECT_DOUBLE_EQ(trailer.Load.pos[0], -2.0);
    EXPECT_DOUBLE_EQ(trailer.ConBdy1.mass, 600.0);
    EXPECT_DOUBLE_EQ(trailer.GenBdy1.mass, 600.0 + 4 * 35.0 + 7.0);
    Trailer.Load[1].mass = 0.0;
    ASSERT_EQ(stepAt(SP_PrepOrientation, 0.0), 0);
    EXPECT_EQ(trailer.Load.mass, 0.0);
    EXPECT_EQ(trailer.Load.weight, 0.0);
}

/* At the end of a run the core's state leads: while getting idle the body slows down by the
 * get-idle ramp, the first cycle of setting idle clears motion and hitch forces, and idle only
 * publishes. None of them fails. */
TEST_F(TrailerStep, EndOfRunPaths)
{
    tBodyFrame& F = trailer.Fr1;
    F.v_0[0] = 5.0;
    trailer.Hitch.Frc2Tr_0[2] = 300.0;
    trailer.GetIdle.BodyDecel = trailer.GetIdle.Limit.BodyAcc = 4.0;
    trailer.GetIdle.Limit.BodyVel = trailer.GetIdle.Limit.RotVel = 100.0;
    trailer.GetIdle.RotVelDecel = trailer.GetIdle.Limit.RotAcc = 4.0;
    Trailer_SetSimPhase(&Trailer, SP_Sim);
    Trailer_CalcGenFrc(&trailer);   /* the body-axis velocity the ramp starts from */
    SimCore.State = SCState_EndIdleGet;
    for (int k = 0; k < 10; k++) {
        SimCore.CycleNo++;
        ASSERT_EQ(Trailer_Step(&Trailer, &trailer, 0.01), 0);
    }
    EXPECT_EQ(Trailer.SimPhase, SP_EndIdleGet);
    EXPECT_NEAR(Trailer.Fr1.v[0], 5.0 - 10 * 0.01 * 4.0, 1e-6);
    EXPECT_EQ(Trailer.Tow.Frc[2], -300.0);

    SimCore.State = SCState_EndIdleSet;
    ASSERT_EQ(Trailer_Step(&Trailer, &trailer, 0.01), 0);
    EXPECT_EQ(Trailer.SimPhase, SP_EndIdleSet);
    EXPECT_EQ(Trailer.Fr1.v[0], 0.0);
    EXPECT_EQ(Trailer.Tow.Frc[2], 0.0);
    EXPECT_EQ(Trailer.Fr1.Tr2Fr0[0], 1.0);

    SimCore.State = SCState_Idle;
    F.v_0[0] = 1.0;
    ASSERT_EQ(Trailer_Step(&Trailer, &trailer, 0.01), 0);
    EXPECT_EQ(Trailer.SimPhase, SP_Idle);
    EXPECT_EQ(Trailer.Fr1.v[0], 1.0);
    EXPECT_EQ(F.v_0[0], 1.0);
}

/* With dt 0 nothing is differentiated: the hitch's angle rates and the side slip's rate are 0,
 * while a real step gives the rate of the change since the last one. */
TEST_F(TrailerStep, ZeroTimeStepGivesZeroRates)
{
    trailer.Fr1.v_0[0] = 10;
    trailer.Fr1.v_0[1] = 1;
    for (double dt : {0.001, 0.0}) {
        SCOPED_TRACE(dt);
        rotZ(0.1, Trailer.Tow.Tr2Fr0);
        trailer.Hitch.dr_0[2] = 0.0;
        Trailer.SideSlipAngle = 0.5;
        ASSERT_EQ(stepAt(SP_Sim, 0.0, dt), 0);
        EXPECT_NEAR(trailer.Hitch.dr_0[2], 0.1, 1e-12);
        EXPECT_NEAR(Trailer.SideSlipAngle, std::atan2(1.0, 10.0), 1e-6);
        EXPECT_NEAR(trailer.Hitch.drv_0[2], dt > 0 ? 0.1 / dt : 0.0, 1e-6);
        EXPECT_NEAR(Trailer.SideSlipAngleVel, dt > 0 ? (std::atan2(1.0, 10.0) - 0.5) / dt : 0.0, 1e-3);
        EXPECT_EQ(trailer.Hitch.drv_0[0], 0.0);
    }
}

/* Frames aligned but for rounding that lifts the sine of the roll just past 1: the angle is 90
 * deg, not NaN. */
TEST_F(TrailerStep, HitchRollAngleOfARoundedRotationStaysFinite)
{
    /* towing frame turned by 90 deg about x; its (2,1) element a hair above 1 */
    const double R[9] = {1, 0, 0, 0, 0, -1, 0, std::nextafter(1.0, 2.0), 0};
    for (int i = 0; i < 9; i++)
        Trailer.Tow.Tr2Fr0[i] = R[i];
    ASSERT_EQ(stepAt(SP_PrepOrientation, 0.0), 0);
    EXPECT_NEAR(trailer.Hitch.dr_0[0], 90 * Deg, 1e-9);
    EXPECT_TRUE(std::isfinite(trailer.Hitch.Frc2Tr_0[0]));
}

/* Phase 7 checks the articulation angle while coupled; the preparation phases do not. An
 * uncoupled hitch passes the external inputs alone. */
TEST_F(TrailerStep, ArticulationCheckAndCoupling)
{
    const struct {
        int phase;
        double coupling, yaw;
        bool reported;
    } cases[] = {{SP_Sim, 1, 75, true},    {SP_Sim, 1, -75, true}, {SP_Sim, 1, 65, false},
                 {SP_PrepOrientation, 1, 75, false}, {SP_Sim, 0, 75, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " " << c.coupling << " " << c.yaw);
        LogCatcher log;
        const int err0 = Log_nError;
        Trailer.HitchCoupling = c.coupling;
        const double ef[3] = {100, -50, 20}, et[3] = {1, 2, 3};
        for (int k = 0; k < 3; k++) {
            Trailer.Hitch.Frc2TrExt_1[k] = ef[k];
            Trailer.Hitch.Trq2TrExt_1[k] = et[k];
        }
        /* the towing hitch 1 cm ahead: a spring force of c times that when coupled */
        for (int k = 0; k < 3; k++)
            Trailer.Tow.HitchPos[k] = trailer.Hitch.t_0[k];
        Trailer.Tow.HitchPos[0] += 0.01;
        const int rv = stepAt(c.phase, c.yaw);
        EXPECT_EQ(rv, c.reported ? -1 : 0);
        EXPECT_EQ(Log_nError - err0, c.reported ? 1 : 0);
        char msg[128];
        std::snprintf(msg, sizeof msg, "Trailer articulation angle too large (alpha=%6.2fdeg > %6.2fdeg)", c.yaw, 70.0);
        EXPECT_EQ(log.has(msg), c.reported) << log.text();
        if (c.reported) {
            EXPECT_EQ(Trailer.SimPhase, SP_End);
        }
        if (c.coupling == 0.0) {
            double e0[3], t0[3];
            const double* M = trailer.Fr1.Tr2Fr0;
            for (int i = 0; i < 3; i++) {
                e0[i] = M[3 * i] * ef[0] + M[3 * i + 1] * ef[1] + M[3 * i + 2] * ef[2];
                t0[i] = M[3 * i] * et[0] + M[3 * i + 1] * et[1] + M[3 * i + 2] * et[2];
            }
            for (int k = 0; k < 3; k++) {
                EXPECT_NEAR(trailer.Hitch.Frc2Tr_0[k], e0[k], 1e-9);
                EXPECT_NEAR(trailer.Hitch.Trq2Tr_0[k], t0[k], 1e-9);
                EXPECT_EQ(trailer.Hitch.Frc2Tr_1[k], 0.0);
            }
        } else if (c.phase == SP_PrepOrientation) {
            /* a pure spring, and the external inputs read 0 afterwards */
            EXPECT_NEAR(trailer.Hitch.Frc2Tr_1[0], trailer.Hitch.c[0] * trailer.Hitch.dt_1[0], 1e-6);
            EXPECT_EQ(Trailer.Hitch.Frc2TrExt_1[0], 0.0);
            EXPECT_EQ(Trailer.Hitch.Trq2TrExt_1[2], 0.0);
        }
        Trailer.HitchCoupling = 1;
    }
}

/* The articulation error is of its own class: configured as a warning it stops nothing. */
TEST_F(TrailerStep, ArticulationErrorHasItsOwnClass)
{
    ASSERT_EQ(ErrClass_SetAction(EC_TrailerArtAngle, EA_Warn), 0);
    LogCatcher log;
    const int err0 = Log_nError, warn0 = Log_nWarn;
    EXPECT_EQ(stepAt(SP_Sim, 80), 0);
    EXPECT_EQ(Log_nError, err0);
    EXPECT_EQ(Log_nWarn, warn0 + 1);
    EXPECT_TRUE(log.has("Trailer articulation angle too large (alpha= 80.00deg >  70.00deg)")) << log.text();
}

/* The fifth wheel's torque: nothing inside the play, whatever the rate; outside a spring on the
 * angle beyond the play and a damper. The preparation phases transmit no torque. */
TEST_F(TrailerStep, FifthWheelTorqueActsOutsideItsPlayOnly)
{
    trailer.HitchKind = TrailerHitch_FifthWheel;
    for (int a = 0; a < 3; a++) {
        trailer.FifthWheel.c[a] = 1000;
        trailer.FifthWheel.k[a] = 100;
        trailer.FifthWheel.Play[a] = 0.1;
    }
    const struct {
        int phase;
        double angle, prev;   /* rad: relative yaw now and at the last step */
        double torque;        /* Nm about z */
    } cases[] = {{SP_Sim, 0.05, -0.05, 0.0},          /* a rate of 100 rad/s inside the play */
                 {SP_Sim, -0.099, 0.5, 0.0},
                 {SP_Sim, 0.15, 0.14, 1000 * 0.05 + 100 * 10},
                 {SP_Sim, -0.15, -0.15, -1000 * 0.05},
                 {SP_PrepOrientation, 0.15, 0.14, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " " << c.angle);
        rotZ(c.angle, Trailer.Tow.Tr2Fr0);
        trailer.Hitch.dr_0[2] = c.prev;
        ASSERT_EQ(stepAt(c.phase, 0.0), 0);
        EXPECT_NEAR(trailer.Hitch.Trq2Tr_1[2], c.torque, 1e-6);
        EXPECT_NEAR(trailer.Hitch.Trq2Tr_0[2], c.torque, 1e-6);
        EXPECT_NEAR(trailer.Hitch.Trq2Tr_0[0], 0.0, 1e-9);
    }
}

/* The Trapez linkage moves the force point along its pole table: at 0 deg the first entry, in
 * between interpolated, beyond 89 deg the last one, mirrored in y for negative angles. */
TEST_F(TrailerStep, TrapezForcePointFollowsThePoleTable)
{
    trailer.HitchKind = TrailerHitch_Trapez;
    for (int i = 0; i < TRAILER_NTRAPEZ; i++) {
        trailer.Hitch.TrapezPoleX[i] = 0.05 + 0.01 * i;
        trailer.Hitch.TrapezPoleY[i] = 0.002 * i + 0.1;
    }
    /* without the articulation error in the way */
    trailer.ArticulationAngle_max = 3.0;
    const double* p = trailer.Hitch.pos;
    const struct {
        double angle, x, y;   /* deg; the pole point before it turns with the angle */
    } cases[] = {{0, 0.05, 0.0}, {10.5, 0.155, 0.121}, {-10.5, 0.155, -0.121}, {95, 0.94, 0.278}, {-95, 0.94, -0.278}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        ASSERT_EQ(stepAt(SP_Sim, c.angle), 0);
        const double phi = c.angle * Deg;
        EXPECT_NEAR(trailer.Hitch.FrcPoint_1[0], p[0] + std::cos(phi) * c.x + std::sin(phi) * c.y, 1e-7);
        EXPECT_NEAR(trailer.Hitch.FrcPoint_1[1], p[1] - std::sin(phi) * c.x + std::cos(phi) * c.y, 1e-7);
    }
}

/* While the car stands by, the trailer's body keeps its place and yaw rate and loses its roll and
 * pitch rates; its wheels and suspensions move on. Without standby the body moves. */
TEST_F(TrailerStep, StandbyKeepsTheBodyAndMovesTheWheels)
{
    SimCore.State = SCState_Simulate;
    for (int standby : {1, 0}) {
        SCOPED_TRACE(standby);
        Car.StandbyMode = standby;
        tBodyFrame& F = trailer.Fr1;
        const double t0[3] = {F.t_0[0], F.t_0[1], F.t_0[2]};
        F.v_0[0] = 2.0;
        F.rv_zyx[0] = 0.1;
        F.rv_zyx[1] = 0.2;
        F.rv_zyx[2] = 0.3;
        for (int k = 0; k < 3; k++)
            Trailer.Tow.HitchPos[k] = trailer.Hitch.t_0[k];
        Trailer.Tow.HitchVel[0] = 2.0;
        trailer.WheelRot[0].rotv = 10.0;
        const double rot0 = trailer.WheelRot[0].rot;
        trailer.Corner[1]->q[1] = 0.5;
        const double q0 = trailer.Corner[1]->q[0];
        ASSERT_EQ(stepAt(SP_Sim, 0.0), 0);
        if (standby) {
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(F.t_0[k], t0[k]) << k;
            EXPECT_EQ(F.rv_zyx[0], 0.0);
            EXPECT_EQ(F.rv_zyx[1], 0.0);
            EXPECT_EQ(F.rv_zyx[2], 0.3);
        } else {
            EXPECT_NEAR(F.t_0[0] - t0[0], 2e-3, 2e-4);
            EXPECT_NE(F.rv_zyx[0], 0.0);
        }
        EXPECT_GT(trailer.WheelRot[0].rot - rot0, 5e-3);
        EXPECT_GT(trailer.Corner[1]->q[0] - q0, 2e-4);
        F.t_0[0] = t0[0];
    }
    Car.StandbyMode = 0;
}

/* A trailer without any mass has a singular system: the accelerations leave the numbers and the
 * step reports it once per run, failing. */
TEST_F(TrailerStep, StateThatLeftTheNumbersFailsTheStepOnce)
{
    SimCore.TestRun.StartNo++;   /* a run of its own: reported once per run, also when repeated */
    SimCore.State = SCState_Simulate;
    for (tMassBody* b : {&trailer.Body, &trailer.TrimLoad, &trailer.Load, &trailer.BodyTrim})
        MassBody_Clear(b);
    for (tSuspCorner* c : trailer.Corner)
        MassBody_Clear(&c->carrier);
    LogCatcher log;
    EXPECT_EQ(stepAt(SP_Sim, 0.0), -1);
    EXPECT_TRUE(log.has("Trailer state not finite at t=")) << log.text();
    EXPECT_EQ(Trailer.SimPhase, SP_End);
    const int err = Log_nError;
    Trailer_SetSimPhase(&Trailer, SP_Sim);
    EXPECT_EQ(stepAt(SP_Sim, 0.0), 0);   /* reported already in this run */
    EXPECT_EQ(Log_nError, err);
}

/* An equilibrium's solve fails only on a positive result; an iteration limit reached with a
 * residual above 1e-3 is taken with a warning, one below it silently. */
TEST(TrailerEquil, SolverVerdict)
{
    const struct {
        int refal, verdict;
        bool warned;
    } cases[] = {{0, 0, false}, {-1, 0, true}, {-2, 0, true}, {-3, 0, true}, {-4, 0, false}, {-5, 0, false},
                 {1, 1, false}, {3, 1, false}};
    ErrClass_ResetDefaults();   /* no earlier test's warnings count towards the class's limit */
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refal);
        LogCatcher log;
        const int warn0 = Log_nWarn;
        EXPECT_EQ(TrailerEquil_Verdict(c.refal, "Calculating equilibrium state for trailer", 17), c.verdict);
        EXPECT_EQ(Log_nWarn - warn0, c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_TRUE(log.has("Calculating equilibrium state for trailer: iteration limit reached")) << log.text();
        }
    }
    ErrClass_ResetDefaults();
    Log_Reset();
}

} // namespace
