/* Corner kinematics, tandem beam, carrier velocities and generalized forces. */
#include "vehicle/tests/suspTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using SuspKin = SuspCar;

void rotOf(tSuspCorner& c, const double ang[3], double R[9])
{
    for (int k = 0; k < 3; k++)
        c.tot[SUSP_RX + k] = ang[k];
    SuspCorner_CalcKin(&c);
    for (int i = 0; i < 9; i++)
        R[i] = c.rotRel[i];
}

TEST_F(SuspKin, RotationAndAngleRatesAgainstTheOracle)
{
    const auto rows = fixtureRows("susp_rot.txt");
    ASSERT_GE(rows.size(), 20u);
    tSuspCorner& c = C(0);
    const double rates[3] = {0.7, -1.3, 0.4};
    for (const auto& r : rows) {
        c.rotOrder = std::stoi(r[0]);
        const double ang[3] = {std::stod(r[1]), std::stod(r[2]), std::stod(r[3])};
        double R[9];
        rotOf(c, ang, R);
        for (int i = 0; i < 9; i++) {
            EXPECT_NEAR(R[i], std::stod(r[4 + i]), 1e-12) << r[0] << " " << r[1] << " " << i;
            EXPECT_EQ(c.eqIn.rot[i], R[i]);
        }
        double J[9];
        for (int i = 0; i < 9; i++)
            J[i] = c.angRateMat[i];

        /* omega in body axes from Rdot R^T, Rdot by central difference */
        const double h = 1e-5;
        double Rp[9], Rm[9], ap[3], am[3];
        for (int k = 0; k < 3; k++) {
            ap[k] = ang[k] + h * rates[k];
            am[k] = ang[k] - h * rates[k];
        }
        rotOf(c, ap, Rp);
        rotOf(c, am, Rm);
        double W[9] = {};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                for (int k = 0; k < 3; k++)
                    W[3 * i + j] += (Rp[3 * i + k] - Rm[3 * i + k]) / (2 * h) * R[3 * j + k];
        const double omega[3] = {W[7], W[2], W[3]};
        for (int i = 0; i < 3; i++) {
            const double Jw = J[3 * i] * rates[0] + J[3 * i + 1] * rates[1] + J[3 * i + 2] * rates[2];
            EXPECT_NEAR(Jw, omega[i], 1e-8) << r[0] << " " << r[1] << " " << i;
        }
    }
}

/* The sines and cosines of the angles are kept between calls: each must follow its angle in
 * every bit (a sign of zero, one ulp), on a zeroed corner too, and whatever the other two do. */
TEST_F(SuspKin, AngleSinesFollowEveryBitOfTheAngles)
{
    tSuspCorner& c = C(0);
    c.rotOrder = 0;
    const double a = 0.123;
    const double seq[][3] = {
        {0.0, 0.0, 0.0},   /* a zeroed corner: cos 1, not the zeroed cache */
        {0.0, -0.0, 0.0},  {a, -0.0, 0.0}, {a, 0.0, 0.0},  {std::nextafter(a, 1.0), 0.0, 0.0},
        {a, 0.0, -a},      {a, 0.0, -a},   {-0.0, a, -a},  {0.0, 0.0, 0.0},
    };
    for (const auto& ang : seq) {
        for (int k = 0; k < 3; k++)
            c.tot[SUSP_RX + k] = ang[k];
        SuspCorner_CalcKin(&c);
        for (int k = 0; k < 3; k++) {
            volatile double v = ang[k];   /* the library's sine, not the compiler's */
            const double s = std::sin(v), k2 = std::cos(v);
            EXPECT_EQ(std::memcmp(&c.angSin[k], &s, sizeof s), 0) << k << " " << ang[k];
            EXPECT_EQ(std::memcmp(&c.angCos[k], &k2, sizeof k2), 0) << k << " " << ang[k];
        }
        double R[9], J[9];
        SuspCorner_RotMat(c.rotOrder, c.angSin, c.angCos, R, J);
        EXPECT_EQ(std::memcmp(R, c.rotRel, sizeof R), 0);
    }
}

TEST_F(SuspKin, CompressionAxisAndEquationInputs)
{
    tSuspCorner& c = C(0);
    c.coordFlags = SUSP_COORD_Q0;
    c.tot[SUSP_TZ] = 0.02;
    c.dq[0][SUSP_TZ] = 1.0;
    c.dq[0][SUSP_TY] = -0.1;
    c.axisPnt[1] = 7.0;
    SuspCorner_CalcKin(&c);
    EXPECT_EQ(c.eqIn.trans[2], 0.02);
    EXPECT_EQ(c.eqIn.transDq0[1], -0.1);
    EXPECT_EQ(c.axisDir[0], 0.0);   /* no rotation with compression: axis point kept */
    EXPECT_EQ(c.axisPnt[1], 7.0);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(c.rotRel[i], i % 4 == 0 ? 1.0 : 0.0);
}

TEST_F(SuspKin, RollCentreOfLinearKinematics)
{
    set("SuspF.Kin.Kind", "Linear");
    set("SuspF.Kin.L.rx", "0 0.5");
    set("SuspF.Kin.L.ty", "0 -0.1");
    set("SuspF.Com.N", "0");
    set("SuspR.Kin.Kind", "Linear");
    set("SuspR.Com.N", "0");
    ASSERT_EQ(SuspKnC_New(inf, car.Axle[0]), 0);
    ASSERT_EQ(SuspKnC_New(inf, car.Axle[1]), 0);
    for (int i = 0; i < 4; i++) {
        tSuspCorner& c = C(i);
        const double y = i & 1 ? -0.8 : 0.8, x = i < 2 ? 2.5 : 0.0;
        const double t[3] = {x, y, 0.3}, p[3] = {x, y, 0.0};
        for (int k = 0; k < 3; k++) {
            c.frame.t_0[k] = t[k];
            c.tire.P_t_0[k] = p[k];
        }
        for (int k = 0; k < 9; k++)
            c.tire.Tr_W2Fr0[k] = k % 4 == 0 ? 1.0 : 0.0;
    }
    for (int k = 0; k < 9; k++)
        car.ContactFr[k] = k % 4 == 0 ? 1.0 : 0.0;
    car.ContactFr_ez[2] = 1.0;
    ASSERT_EQ(CarCorner_CalcKin(0.001), 0);
    EXPECT_NEAR(car.AxleF.RollCenter_z, 0.04, 1e-12);
    EXPECT_NEAR(car.AxleF.RollCenter_y, 0.0, 1e-12);
    EXPECT_NEAR(C(0).axisPnt[1], -1.2, 1e-12);
    EXPECT_NEAR(C(1).axisDir[0], -1.0, 1e-12);
}

TEST_F(SuspKin, TandemBeamStop)
{
    Vehicle.nWheels = 6;
    tSuspBogie& b = car.AxleR2.Bogie;
    b = {1, 400, 100, 0.5, 0.6, 0.6, {0, 0, 0.501}, {0, 0, -0.2}};
    Car.SimPhase = SP_Sim;
    ASSERT_EQ(CarCorner_CalcKin(0.0), 0);
    EXPECT_NEAR(b.L.qpp * b.Iyy, -10000.0, 1e-6);
    EXPECT_EQ(b.R.qpp, 0.0);   /* inside its travel, no forces */

    b.L = {0, 0, 0.501};
    AppStartInfo.ModelCheck = 1;   /* a model check keeps the beam still */
    CarCorner_CalcKin(0.001);
    EXPECT_EQ(b.L.qpp, 0.0);
    AppStartInfo.ModelCheck = 0;
    Car.SimPhase = SP_PrepModel;
    CarCorner_CalcKin(0.001);
    EXPECT_EQ(b.L.qpp, 0.0);
}

TEST_F(SuspKin, RelativeVelocities)
{
    tSuspCorner& c = C(0);
    c.velExt[SUSP_TZ] = 0.5;
    c.velExt[SUSP_RZ] = 0.2;
    c.dq[2][SUSP_TY] = 3.0;
    c.q[7] = 2.0;
    c.body = &car.Fr1;
    for (int k = 0; k < 9; k++)
        c.angRateMat[k] = k % 4 == 0 ? 1.0 : 0.0;
    c.frame.v_0[0] = 10.0;
    /* carrier frame turned 90 degrees about z */
    const double R[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int k = 0; k < 9; k++)
        c.frame.Tr2Fr0[k] = R[k];
    SuspCorner_AddRelVel(&c);   /* without the steering coordinate: external rates only */
    EXPECT_EQ(c.frame.v_0[1], 0.0);
    EXPECT_EQ(c.frame.v_0[2], 0.5);
    EXPECT_EQ(c.frame.omega_0[2], 0.2);
    EXPECT_EQ(c.frame.v_1[1], -10.0);
    EXPECT_EQ(c.frame.v_1[0], 0.0);
    c.coordFlags = SUSP_COORD_Q0 | SUSP_COORD_Q2;
    SuspCorner_AddRelVel(&c);
    EXPECT_EQ(c.frame.v_0[1], 6.0);
}

TEST_F(SuspKin, GeneralizedForces)
{
    Vehicle.nWheels = 2;
    tSuspCorner& L = C(0);
    tSuspCorner& R = C(1);
    for (tSuspCorner* c : {&L, &R}) {
        for (int k = 0; k < 9; k++) {
            c->rotRel[k] = k % 4 == 0 ? 1.0 : 0.0;
            c->frame.Tr2Fr0[k] = k % 4 == 0 ? 1.0 : 0.0;
        }
        c->coordFlags = SUSP_COORD_Q0;
        c->carrier.mass = 50;
        c->carrier.I[1][1] = 2;
        c->dq[0][SUSP_TZ] = 1.0;
        c->dq[0][SUSP_LSPRING] = -1.0;
        c->dq[0][SUSP_LDAMP] = -1.0;
        c->transDq[0][2] = 1.0;
        c->omegaDq[0][1] = 0.5;
        c->dq[1][SUSP_LSPRING] = 0.7;   /* ignored: q1 is not active */
        c->spring.frcTot = 4000;
        c->damp.frcTot = -300;
    }
    L.tire.FrcC[2] = 4500;
    L.Frc2CExt_0[0] = 100;
    L.trqB2WC = -50;
    ASSERT_EQ(CarCorner_CalcGenFrc(), 0);
    EXPECT_DOUBLE_EQ(L.GenFrc[0], -3700.0);
    EXPECT_DOUBLE_EQ(L.GenInert[0], 0.5 * 0.5 * 2 + 50);
    for (int q : {1, 2}) {
        EXPECT_EQ(L.GenFrc[q], 0.0);
        EXPECT_EQ(L.GenInert[q], 0.0);
    }
    EXPECT_DOUBLE_EQ(R.GenFrc[0], -3700.0);   /* nothing from the mirror's q1 */
    EXPECT_DOUBLE_EQ(L.AxleFrc, -3700.0);      /* a loaded corner pulls the axle down */
    EXPECT_EQ(L.Frc2C_2[0], 100.0);
    EXPECT_EQ(L.Frc2C_1[2], 4500.0);
    EXPECT_EQ(L.Trq2C_2[1], -50.0);

    L.dq[0][SUSP_TZ] = 0.0;
    L.dq[0][SUSP_LSPRING] = -0.5;
    CarCorner_CalcGenFrc();
    EXPECT_DOUBLE_EQ(L.AxleFrc, L.GenFrc[0]);
    EXPECT_DOUBLE_EQ(L.AxleFrc, -2000.0 + 300.0);

    /* the mirror's compression couples in through q1 */
    L.coordFlags = SUSP_COORD_Q0 | SUSP_COORD_Q1;
    L.transDq[1][2] = 0.1;
    CarCorner_CalcGenFrc();
    EXPECT_DOUBLE_EQ(L.GenFrc[1], 4000 * 0.7 + 0.1 * 4500);
    EXPECT_DOUBLE_EQ(R.GenFrc[0], -3700.0 + L.GenFrc[1]);
}

} // namespace
