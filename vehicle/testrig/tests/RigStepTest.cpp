/* The rig's step and its measured quantities on the car built in code: the pads, the stabiliser
 * switch, the prescribed body motion, the sampling, the swing-arm limits and the rig sums. */
#include "vehicle/testrig/testrigInt.h"

#include "vehicle/tests/carBuild.h"

#include "quantities/OutQuant.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cartest::CarBuild;

double dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

class RigStep : public ::testing::Test {
protected:
    CarBuild cb;
    tSPMMPads pads{};
    void SetUp() override
    {
        ASSERT_EQ(cb.make(), 0);
        SimCore.State = SCState_StartSim;
        Car_SetSimPhase(SP_Sim);
        spmm = tSPMMRig{};
        spmm.decim = 200;
        SPMM = tSPMM{};
        SPMM_DefaultPads(&pads);
        /* a little roll so that the wheel frames are not the global axes */
        car.Fr1.r_zyx[0] = 0.01;
        SPMM_Step(&pads);
        SPMM_GetState(&SPMM_staruh);
    }
    /* the pad force and torque of wheel i in Fr0 */
    void padLoads(int i, double f[3], double m[3]) const
    {
        const tTireIF& IF = car.TireObj[i].IF;
        const double* M = IF.W_Tr2Fr0;
        for (int r = 0; r < 3; r++) {
            f[r] = dot(M + 3 * r, IF.Frc_W);
            m[r] = dot(M + 3 * r, IF.Trq_W);
        }
    }
};

/* Free pads carry no horizontal force and no torque about z; a lateral target on FL is what FL
 * reports, whatever its tire computed; the vertical force stays the tire's. */
TEST_F(RigStep, PadsHoldTheirTargets)
{
    double fzTire[SPMM_NWHEELS];
    for (int i = 0; i < SPMM_NWHEELS; i++) {
        double f[3], m[3];
        padLoads(i, f, m);
        EXPECT_NEAR(f[0], 0.0, 1e-9) << i;
        EXPECT_NEAR(f[1], 0.0, 1e-9) << i;
        EXPECT_NEAR(m[2], 0.0, 1e-9) << i;
        EXPECT_GT(f[2], 100.0) << i;
        fzTire[i] = f[2];
        /* the corner's copy follows the constrained force */
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(car.Corner[i]->tire.Frc_W[k], car.TireObj[i].IF.Frc_W[k]);
    }
    SPMM_CalcQuants();
    EXPECT_NEAR(SPMM.ctf[0], 0.0, 1e-8);
    EXPECT_NEAR(SPMM.ctf[1], 0.0, 1e-8);
    EXPECT_NEAR(SPMM.ctf[2], fzTire[0] + fzTire[1] + fzTire[2] + fzTire[3], 1e-8);

    pads.target[0][SPMM_PAD_FY] = 1000.0;
    pads.target[1][SPMM_PAD_FX] = -300.0;
    pads.on[SPMM_PAD_TX] = 1;
    pads.target[2][SPMM_PAD_TX] = 40.0;
    SPMM_Step(&pads);
    SPMM_CalcQuants();
    EXPECT_NEAR(SPMM.Wheel[0].f[1], 1000.0, 1e-9);
    EXPECT_NEAR(SPMM.Wheel[0].f[0], 0.0, 1e-9);
    EXPECT_NEAR(SPMM.Wheel[1].f[0], -300.0, 1e-9);
    EXPECT_NEAR(SPMM.Wheel[2].m[0], 40.0, 1e-9);
    EXPECT_NEAR(SPMM.Wheel[3].m[2], 0.0, 1e-9);
    EXPECT_NEAR(SPMM.ctf[1], 1000.0, 1e-8);
}

/* With the stabilisers off a rolled body loads none; on, it does. */
TEST_F(RigStep, StabiliserSwitch)
{
    car.Fr1.r_zyx[0] = 0.03;
    for (int on : {0, 1}) {
        spmm.arbOff = on;
        SPMM_Step(&pads);
        for (int i = 0; i < SPMM_NWHEELS; i++) {
            const tSuspFrcChar& s = car.Corner[i]->stabi;
            if (on) {
                EXPECT_EQ(s.frc, 0.0) << i;
                EXPECT_EQ(s.frcTot, 0.0) << i;
                EXPECT_EQ(s.genFrc[0], 0.0) << i;
            } else {
                EXPECT_GT(std::fabs(s.frc), 1.0) << i;
            }
        }
    }
}

/* Heave, roll and pitch move by their rates; x, y and yaw stay whatever else the body holds. */
TEST_F(RigStep, BodyMovesByItsRatesOnly)
{
    tBodyFrame& F = car.Fr1;
    F.v_0[0] = 2.0;
    F.v_0[1] = -1.0;
    F.v_0[2] = 0.01;
    F.rv_zyx[0] = 0.02;
    F.rv_zyx[1] = -0.03;
    F.rv_zyx[2] = 0.5;
    const double t0[3] = {F.t_0[0], F.t_0[1], F.t_0[2]};
    const double r0[3] = {F.r_zyx[0], F.r_zyx[1], F.r_zyx[2]};
    for (int n = 1; n <= 3; n++) {
        SPMM_Step(&pads);
        EXPECT_NEAR(F.t_0[2] - t0[2], n * 1e-5, 1e-15);
        EXPECT_NEAR(F.r_zyx[0] - r0[0], n * 2e-5, 1e-15);
        EXPECT_NEAR(F.r_zyx[1] - r0[1], n * -3e-5, 1e-15);
        EXPECT_EQ(F.t_0[0], t0[0]);
        EXPECT_EQ(F.t_0[1], t0[1]);
        EXPECT_EQ(F.r_zyx[2], r0[2]);
    }
}

/* A sample every decim cycles, time and counter without one too. */
TEST_F(RigStep, SampleAdvancesTimeAndCounter)
{
    SPMM_Sample(0);
    SPMM_Sample(0);
    EXPECT_EQ(SPMM.nCycle, 2);
    EXPECT_NEAR(SPMM.time, 0.002, 1e-15);
}

/* In the snapshot state every relative quantity is 0; the rig origin is the carriers' centre. */
TEST_F(RigStep, RelativeQuantitiesStartAtZero)
{
    SPMM_CalcQuants();
    const tSPMM& S = SPMM;
    EXPECT_EQ(S.tbounce, 0.0);
    EXPECT_EQ(S.troll, 0.0);
    EXPECT_EQ(S.tpitch, 0.0);
    double sx = 0.0, sy = 0.0;
    for (const tSPMMWheel& w : S.Wheel) {
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(w.wcd[k], 0.0);
            EXPECT_EQ(w.cpd[k], 0.0);
        }
        EXPECT_EQ(w.tc, 0.0);
        EXPECT_EQ(w.wbz, 0.0);
        EXPECT_EQ(w.ry, 0.0);
        sx += w.wc[0];
        sy += w.wc[1];
    }
    EXPECT_NEAR(sx, 0.0, 1e-12);
    EXPECT_NEAR(sy, 0.0, 1e-12);
    for (const tSPMMAxle& a : S.Axle) {
        EXPECT_EQ(a.track, 0.0);
        EXPECT_EQ(a.wbase, 0.0);
        EXPECT_GT(a.trackAbs, 1.5);
    }
}

/* The swing arm: no pole (x exactly 0) reports zeros, a pole far away the 100 m limit, which
 * the file shows as 100000 mm; a pole on the axle's centre plane gives the roll centre there. */
TEST_F(RigStep, SwingArm)
{
    const double* C = car.TireObj[0].IF.P_t_0;
    double* P0 = car.Corner[0]->kingpin;
    double* P1 = car.Corner[1]->kingpin;
    double* P2 = car.Corner[2]->kingpin;
    P0[0] = C[0];
    P0[1] = C[1] - 500.0;
    P0[2] = C[2] + 50.0;
    P1[0] = P1[1] = P1[2] = 0.0;
    const double* C2 = car.TireObj[2].IF.P_t_0;
    P2[0] = C2[0] + 0.5;
    P2[1] = C2[1];
    P2[2] = C2[2];   /* on the contact point's level, beside it: no lateral direction */
    SPMM_CalcRollCentres();
    const tSPMMWheel* W = SPMM.Wheel;
    EXPECT_EQ(W[0].vsal, 100.0);
    EXPECT_EQ(W[0].vsal * OutQuant_UnitFactor("mm"), 100000.0);
    EXPECT_NEAR(W[0].vsaa, std::atan2(50.0, 500.0), 1e-12);
    /* the line through C and P meets the origin's plane y at a height in proportion */
    const double* O = SPMM_staruh.origin;
    EXPECT_NEAR(W[0].krch, C[2] + 50.0 * (C[1] - O[1]) / 500.0 - O[2], 1e-9);
    EXPECT_EQ(W[1].vsal, 0.0);
    EXPECT_EQ(W[1].vsaa, 0.0);
    EXPECT_EQ(W[1].krch, 0.0);
    EXPECT_NEAR(W[2].vsal, 0.5, 1e-12);
    EXPECT_TRUE(std::isfinite(W[2].krch));
}

} // namespace
