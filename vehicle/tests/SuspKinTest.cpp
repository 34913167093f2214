/* Corner kinematics, tandem beam, carrier velocities and generalized forces. */
#include "quantities/DDict.h"
#include "vehicle/tests/suspTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class SuspKin : public SuspCar {
protected:
    /* Both axles with linear kinematics of their own rates, the front with one more key of the
     * caller's. */
    void linearAxles(const char* frontKey, const char* frontValue)
    {
        set("SuspF.Kin.Kind", "Linear");
        set("SuspF.Kin.L.rx", "0 0.5");
        set("SuspF.Kin.L.ry", "0 0.3");
        set(frontKey, frontValue);
        set("SuspF.Com.N", "0");
        set("SuspR.Kin.Kind", "Linear");
        set("SuspR.Kin.L.rx", "0 -0.4");
        set("SuspR.Kin.L.ry", "0 -0.2");
        set("SuspR.Com.N", "0");
        ASSERT_EQ(SuspKnC_New(inf, car.Axle[0]), 0);
        ASSERT_EQ(SuspKnC_New(inf, car.Axle[1]), 0);
    }
};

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

/* The angles' sines and cosines come from the vector library: within a few units in the last
 * place of the scalar ones, exact where the rotation of a level corner needs it (a zero of either
 * sign, a cosine of one), NaN for what is not finite. */
TEST_F(SuspKin, AngleSinesWithinTheLibrarysRoundingAndExactAtZero)
{
    tSuspCorner& c = C(0);
    c.rotOrder = 0;
    const double Inf = HUGE_VAL, NaN = std::nan("");
    const double angs[] = {0.0,  -0.0, 1e-300, -1e-9, 0.123, std::nextafter(0.123, 1.0), -2.5,
                           3.141592653589793, 1e6, Inf, -Inf, NaN};
    auto ulp = [](double x) { return std::nextafter(std::fabs(x), HUGE_VAL) - std::fabs(x); };
    for (int i = 0; i < 12; i += 3) {
        for (int k = 0; k < 3; k++)
            c.tot[SUSP_RX + k] = angs[i + k];
        SuspCorner_CalcKin(&c);
        for (int k = 0; k < 3; k++) {
            const double a = angs[i + k];
            EXPECT_EQ(std::memcmp(&c.angOf[k], &a, sizeof a), 0) << a;
            volatile double v = a;   /* the library's sine, not the compiler's */
            const double s = std::sin(v), co = std::cos(v);
            if (!std::isfinite(a)) {
                EXPECT_TRUE(std::isnan(c.angSin[k]) && std::isnan(c.angCos[k])) << a;
                continue;
            }
            EXPECT_NEAR(c.angSin[k], s, 4 * ulp(s)) << a;
            EXPECT_NEAR(c.angCos[k], co, 4 * ulp(co)) << a;
            if (a == 0.0) {
                EXPECT_EQ(std::memcmp(&c.angSin[k], &a, sizeof a), 0) << a;   /* its sign too */
                EXPECT_EQ(c.angCos[k], 1.0);
            }
        }
    }
}

/* The car's corners take their sines side by side: each gets the bits it has alone, whatever
 * the others of its group. */
TEST_F(SuspKin, CornerAnglesOfTheCarAsEachAlone)
{
    linearAxles("SuspF.Kin.L.rz", "0 -0.7");
    if (HasFatalFailure())
        return;
    for (int i = 0; i < 4; i++)
        C(i).q[0] = 0.01 * (i + 1);
    ASSERT_EQ(CarCorner_CalcKin(0.001), 0);
    double sn[4][3], cs[4][3], ang[4][3];
    for (int i = 0; i < 4; i++) {
        const tSuspCorner& c = C(i);
        for (int k = 0; k < 3; k++) {
            sn[i][k] = c.angSin[k];
            cs[i][k] = c.angCos[k];
            ang[i][k] = c.angOf[k];
        }
    }
    EXPECT_NE(ang[0][0], ang[1][0]);   /* the corners' lanes differ */
    EXPECT_NE(ang[1][0], 0.0);
    EXPECT_NE(ang[0][2], 0.0);
    EXPECT_EQ(ang[3][2], 0.0);
    for (int i = 0; i < 4; i++) {
        tSuspCorner& c = C(i);
        SuspCorner_CalcKin(&c);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(std::memcmp(&c.angOf[k], &ang[i][k], sizeof(double)), 0) << i << " " << k;
            EXPECT_EQ(std::memcmp(&c.angSin[k], &sn[i][k], sizeof(double)), 0) << i << " " << k;
            EXPECT_EQ(std::memcmp(&c.angCos[k], &cs[i][k], sizeof(double)), 0) << i << " " << k;
        }
    }
}

/* The corner's rotation, both of its copies, the angle-rate matrix and the rates per coordinate
 * must have every bit of the plain matrices of SuspCorner_RotMat and their row products, in both
 * angle orders: signed zeros, infinities and a NaN of either sign. (Where two NaNs of different
 * bits meet in one operation, which of them comes out is the machine's choice of operand
 * order, not the source's.) */
TEST_F(SuspKin, RotationPairsKeepEveryBit)
{
    const double Inf = HUGE_VAL, NaN = std::nan("1");
    const double angs[][3] = {
        {0.0, 0.0, 0.0},    {-0.0, -0.0, -0.0},  {0.3, -0.2, 0.1},   {-2.5, 3.0, 1e-9},
        {1e6, -1e-300, 7.0}, {Inf, 0.1, 0.2},    {0.1, -Inf, 0.2},   {0.1, 0.2, Inf},
        {NaN, 0.1, 0.2},    {0.1, -NaN, -0.0},   {-0.0, 0.2, NaN},
        {-NaN, 0.4, -0.3},  {0.5, NaN, 0.0},     {0.2, 0.1, -NaN},
    };
    /* the rates per coordinate: finite with every angle, infinite with finite angles (an infinite
     * angle's sine is NaN) */
    const double finite[3][3] = {{0.4, -0.7, 1.1}, {-0.0, 1e300, 0.2}, {0.0, 0.3, -0.6}};
    const double infinite[3][3] = {{0.4, -Inf, 1.1}, {-0.0, Inf, 0.2}, {Inf, 0.3, -Inf}};
    tSuspCorner& c = C(0);
    c.coordFlags = SUSP_COORD_Q0 | SUSP_COORD_Q1 | SUSP_COORD_Q2;
    for (int order : {0, 1})
        for (const auto& ang : angs)
            for (const auto* maggi : {finite, infinite}) {
                /* in the order Ry Rz Rx the sine and cosine of ry meet in one sum: a non-finite ry
                 * there brings two NaNs together */
                if ((maggi == infinite && !std::isfinite(ang[0] + ang[1] + ang[2]))
                    || (order == 1 && !std::isfinite(ang[1])))
                    continue;
                c.rotOrder = order;
                for (int q = 0; q < 3; q++)
                    for (int k = 0; k < 3; k++)
                        c.dq[q][SUSP_RX + k] = maggi[q][k];
                for (int k = 0; k < 3; k++)
                    c.tot[SUSP_RX + k] = ang[k];
                SuspCorner_CalcKin(&c);
                double R[9], J[9];
                SuspCorner_RotMat(order, c.angSin, c.angCos, R, J);
                const std::string what = std::to_string(order) + " " + std::to_string(ang[0]) + " "
                                         + std::to_string(ang[1]) + " " + std::to_string(ang[2])
                                         + (maggi == infinite ? " infinite rates" : "");
                EXPECT_EQ(std::memcmp(c.rotRel, R, sizeof R), 0) << what;
                EXPECT_EQ(std::memcmp(c.eqIn.rot, R, sizeof R), 0) << what;
                EXPECT_EQ(std::memcmp(c.angRateMat, J, sizeof J), 0) << what;
                for (int q = 0; q < 3; q++) {
                    const double* m = maggi[q];
                    double w[3];
                    for (int i = 0; i < 3; i++)
                        w[i] = J[3 * i] * m[0] + J[3 * i + 1] * m[1] + J[3 * i + 2] * m[2];
                    EXPECT_EQ(std::memcmp(c.omegaDq[q], w, sizeof w), 0) << what << " q" << q;
                    if (q == 0) {
                        EXPECT_EQ(std::memcmp(c.eqIn.omegaDq0, w, sizeof w), 0) << what;
                    }
                }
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

/* A carrier at rest relative to its body skips the sums of its relative velocities: every bit
 * of the velocities must still be those of the plain sums, for signed zeros of the rates and of
 * the velocities, a steering rate of either zero with a gradient that is not finite, and
 * matrices holding NaN or an infinity. */
TEST_F(SuspKin, RelativeVelocitiesAtRestKeepEveryBit)
{
    const double Inf = HUGE_VAL, NaN = std::nan("");
    const double R[9] = {0.6, -0.8, 0, 0.8, 0.6, 0, 0, 0, 1};
    const double Bm[9] = {-0.0, -1, -0.0, 1, 0, -0.0, -0.0, -0.0, 1};
    /* the angle-rate matrix is the one cornerKin builds of the angles rx, ry and rz = a */
    struct Case {
        const char* what;
        int flags;
        double q2p, dq2, ext[6], v0, w0, b0, a;
    };
    const Case cases[] = {
        {"all zeros", SUSP_COORD_Q0, 0, 0, {}, 3, -2, 1, 1},
        {"negative zero rates", SUSP_COORD_Q0, 0, 0, {-0.0, -0.0, 0, -0.0, 0, -0.0}, 3, -2, 1, 1},
        {"a velocity of -0", SUSP_COORD_Q0, 0, 0, {-0.0, -0.0, -0.0}, -0.0, 0, 1, 1},
        {"an angular velocity of -0", SUSP_COORD_Q0, 0, 0, {0, 0, 0, -0.0, -0.0, -0.0}, 0, -0.0, 1, 1},
        {"an outside rate", SUSP_COORD_Q0, 0, 0, {0, 0, 0.5}, -0.0, 0, 1, 1},
        {"a NaN in the body's rotation", SUSP_COORD_Q0, 0, 0, {}, 3, -2, NaN, 1},
        {"an infinite angle", SUSP_COORD_Q0, 0, 0, {}, 3, -2, 1, Inf},
        {"a NaN angle", SUSP_COORD_Q0, 0, 0, {}, 3, -2, 1, NaN},
        {"finite again", SUSP_COORD_Q0, 0, 0, {}, 3, -2, 1, -0.4},
        {"steering held", SUSP_COORD_Q0 | SUSP_COORD_Q2, -0.0, 2, {}, 3, -0.0, 1, 1},
        {"steering held, gradient infinite", SUSP_COORD_Q0 | SUSP_COORD_Q2, 0, Inf, {}, 3, 2, 1, 1},
        {"steering", SUSP_COORD_Q0 | SUSP_COORD_Q2, 0.25, 2, {}, 3, 2, 1, 1},
        {"steering with a NaN rate", SUSP_COORD_Q0 | SUSP_COORD_Q2, NaN, 2, {}, 3, 2, 1, 1},
    };
    auto mulMV = [](const double* M, const double* v, double* r) {
        for (int i = 0; i < 3; i++)
            r[i] = M[3 * i] * v[0] + M[3 * i + 1] * v[1] + M[3 * i + 2] * v[2];
    };
    auto mulMtV = [](const double* M, const double* v, double* r) {
        for (int i = 0; i < 3; i++)
            r[i] = M[i] * v[0] + M[3 + i] * v[1] + M[6 + i] * v[2];
    };
    tSuspCorner& c = C(0);
    c.body = &car.Fr1;
    for (const Case& t : cases) {
        c.coordFlags = t.flags;
        c.q[7] = t.q2p;
        for (int k = 0; k < 6; k++) {
            c.dq[2][k] = k == SUSP_RZ ? t.dq2 : 0.1 * k;
            c.velExt[k] = t.ext[k];
        }
        const double ang[3] = {0.2, -0.1, t.a};
        for (int k = 0; k < 3; k++)
            c.tot[SUSP_RX + k] = ang[k];
        SuspCorner_CalcKin(&c);
        for (int k = 0; k < 9; k++) {
            car.Fr1.Tr2Fr0[k] = k == 4 ? t.b0 : Bm[k];
            c.frame.Tr2Fr0[k] = R[k];
        }
        for (int k = 0; k < 3; k++) {
            c.frame.v_0[k] = k == 1 ? t.v0 : 5.0 * k;
            c.frame.omega_0[k] = k == 2 ? t.w0 : -0.5 * k;
        }
        /* the plain sums */
        double e[6] = {};
        if (t.flags & SUSP_COORD_Q2)
            for (int k = 0; k < 6; k++)
                e[k] = c.q[7] * c.dq[2][k];
        const double tr[3] = {c.velExt[0] + e[0], c.velExt[1] + e[1], c.velExt[2] + e[2]};
        const double ra[3] = {c.velExt[3] + e[3], c.velExt[4] + e[4], c.velExt[5] + e[5]};
        double om[3], add[3], v0[3], w0[3], v1[3], w1[3];
        mulMV(c.angRateMat, ra, om);
        mulMV(car.Fr1.Tr2Fr0, tr, add);
        for (int k = 0; k < 3; k++)
            v0[k] = c.frame.v_0[k] + add[k];
        mulMV(car.Fr1.Tr2Fr0, om, add);
        for (int k = 0; k < 3; k++)
            w0[k] = c.frame.omega_0[k] + add[k];
        mulMtV(R, v0, v1);
        mulMtV(R, w0, w1);

        SuspCorner_AddRelVel(&c);
        EXPECT_EQ(std::memcmp(c.frame.v_0, v0, sizeof v0), 0) << t.what;
        EXPECT_EQ(std::memcmp(c.frame.omega_0, w0, sizeof w0), 0) << t.what;
        EXPECT_EQ(std::memcmp(c.frame.v_1, v1, sizeof v1), 0) << t.what;
        EXPECT_EQ(std::memcmp(c.frame.omega_1, w1, sizeof w1), 0) << t.what;
    }
}

/* The pass over all corners answers the body rotation's finiteness once per body: each corner
 * must still get the bits a call of its own gives, with the corners on two bodies, a NaN or an
 * infinity in either rotation, and a first corner that moves (its rotation not looked at). */
TEST_F(SuspKin, RelativeVelocitiesOfAllCornersAsEachAlone)
{
    const double NaN = std::nan(""), Inf = HUGE_VAL;
    const double B[9] = {0.6, -0.8, 0, 0.8, 0.6, 0, 0, -0.0, 1};
    struct Case {
        const char* what;
        double a, b;        /* entry 4 of Fr1's and of Fr1B's rotation */
        double ext0;        /* an outside rate of corner 0 */
    };
    const Case cases[] = {
        {"both finite", 0.6, 0.6, 0.0},
        {"NaN in Fr1", NaN, 0.6, 0.0},
        {"NaN in Fr1B", 0.6, NaN, 0.0},
        {"infinite Fr1, corner 0 moving", Inf, 0.6, 0.5},
        {"finite, corner 0 moving", 0.6, 0.6, -0.5},
        {"finite again", 0.6, -0.6, 0.0},
    };
    auto place = [&](const Case& t) {
        for (int k = 0; k < 9; k++) {
            car.Fr1.Tr2Fr0[k] = k == 4 ? t.a : B[k];
            car.Fr1B.Tr2Fr0[k] = k == 4 ? t.b : B[k];
        }
        for (int i = 0; i < 4; i++) {
            tSuspCorner& c = C(i);
            c.body = i < 2 ? &car.Fr1 : &car.Fr1B;
            c.coordFlags = SUSP_COORD_Q0;
            for (int k = 0; k < 6; k++)
                c.velExt[k] = i == 0 && k == SUSP_TY ? t.ext0 : 0.0;
            const double ang[3] = {0.1 * i, -0.2, 0.3};
            for (int k = 0; k < 3; k++)
                c.tot[SUSP_RX + k] = ang[k];
            SuspCorner_CalcKin(&c);
            for (int k = 0; k < 9; k++)
                c.frame.Tr2Fr0[k] = B[(k + i) % 9];
            for (int k = 0; k < 3; k++) {
                c.frame.v_0[k] = 2.0 * k - i;
                c.frame.omega_0[k] = 0.5 * k + i;
            }
        }
    };
    for (const Case& t : cases) {
        place(t);
        for (int i = 0; i < 4; i++)
            SuspCorner_AddRelVel(&C(i));
        double alone[4][12];
        for (int i = 0; i < 4; i++) {
            std::memcpy(alone[i], C(i).frame.v_0, 3 * sizeof(double));
            std::memcpy(alone[i] + 3, C(i).frame.omega_0, 3 * sizeof(double));
            std::memcpy(alone[i] + 6, C(i).frame.v_1, 3 * sizeof(double));
            std::memcpy(alone[i] + 9, C(i).frame.omega_1, 3 * sizeof(double));
        }
        place(t);
        CarCorner_AddRelVel();
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(std::memcmp(C(i).frame.v_0, alone[i], 3 * sizeof(double)), 0) << t.what << " " << i;
            EXPECT_EQ(std::memcmp(C(i).frame.omega_0, alone[i] + 3, 3 * sizeof(double)), 0) << t.what << " " << i;
            EXPECT_EQ(std::memcmp(C(i).frame.v_1, alone[i] + 6, 3 * sizeof(double)), 0) << t.what << " " << i;
            EXPECT_EQ(std::memcmp(C(i).frame.omega_1, alone[i] + 9, 3 * sizeof(double)), 0) << t.what << " " << i;
        }
        if (std::isnan(t.a)) {
            EXPECT_TRUE(std::isnan(C(1).frame.v_0[1])) << t.what;   /* the rotation reached the sums */
        }
    }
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

/* In the simulation phase the generalized inertias of q0 and q1 are formed only while a reader
 * takes them, and then equal those formed every cycle; that of q2 (the steering's) and all the
 * generalized forces are formed always. */
TEST_F(SuspKin, GenInertiaOnlyWhileAReaderTakesIt)
{
    for (int i = 0; i < 4; i++) {
        tSuspCorner& c = C(i);
        c.coordFlags = SUSP_COORD_Q0 | (i < 2 ? SUSP_COORD_Q2 : SUSP_COORD_Q1);
        c.carrier.mass = 40 + i;
        c.carrier.I[0][0] = 1.5;
        c.carrier.I[1][1] = 2;
        c.carrier.I[2][2] = 0.5;
        for (int q = 0; q < 3; q++)
            for (int k = 0; k < 3; k++) {
                c.transDq[q][k] = 0.1 * (q + 1) + 0.01 * k + 0.001 * i;
                c.omegaDq[q][k] = 0.3 * (k + 1) - 0.05 * q;
            }
        c.dq[0][SUSP_TZ] = 1.0;
        c.spring.frcTot = 3000 + i;
    }
    ASSERT_EQ(DDict_Init(), 0);
    for (int i = 0; i < 4; i++)
        SuspCorner_DeclQuants(&C(i), "Car.", Tire_WheelName(i));
    auto name = [](int i, int q) { return std::string("Car.C") + Tire_WheelName(i) + ".GenInert" + std::to_string(q); };
    const double Poison = 1234.5;
    auto run = [&] {
        for (int i = 0; i < 4; i++)
            for (double& g : C(i).GenInert)
                g = Poison;
        ASSERT_EQ(CarCorner_CalcGenFrc(), 0);
    };
    Car.SimPhase = SP_PrepModel;
    run();
    double ref[4][3], refFrc[4][3];
    for (int i = 0; i < 4; i++)
        for (int q = 0; q < 3; q++) {
            ref[i][q] = C(i).GenInert[q];
            refFrc[i][q] = C(i).GenFrc[q];
        }
    ASSERT_NE(ref[0][0], 0.0);
    Car.SimPhase = SP_Sim;

    struct Step {
        const char* what;
        void (*act)();
        bool read[4][2];   /* GenInert0 and GenInert1 of each corner */
    };
    static std::string rl1;
    rl1 = name(2, 1);
    const Step steps[] = {
        {"no reader", [] {}, {}},
        {"a lookup by name", [] { DDictFind(rl1.c_str()); }, {{}, {}, {false, true}, {}}},
        {"the tire report of every cycle", [] { SimCore.LogVerbose = 3; }, {{true, false}, {true, false}, {true, true}, {true, true}}},
        {"that report off", [] { SimCore.LogVerbose = 0; }, {{}, {}, {false, true}, {}}},
        {"a reader of every value", [] { DDictReadAllBegin(); }, {{true, false}, {true, false}, {true, true}, {true, true}}},
        {"that reader gone", [] { DDictReadAllEnd(); }, {{}, {}, {false, true}, {}}},
    };
    for (const Step& st : steps) {
        st.act();
        run();
        for (int i = 0; i < 4; i++) {
            for (int q = 0; q < 2; q++) {
                /* a coordinate the corner lacks has no inertia to put off: always 0 */
                const bool has = C(i).coordFlags & (1 << q);
                const double want = st.read[i][q] || !has ? ref[i][q] : Poison;
                EXPECT_EQ(std::memcmp(&C(i).GenInert[q], &want, sizeof want), 0) << st.what << " " << i << q;
            }
            EXPECT_EQ(std::memcmp(&C(i).GenInert[2], &ref[i][2], sizeof(double)), 0) << st.what << " " << i;
            EXPECT_EQ(std::memcmp(C(i).GenFrc, refFrc[i], sizeof refFrc[i]), 0) << st.what << " " << i;
        }
    }
    DDict_Cleanup();
}

/* In the simulation phase a centre is computed only while a reader takes one of its quantities:
 * its values are then those of a car that computes it every cycle, whatever was skipped before,
 * and nothing else the kinematics give changes. */
TEST_F(SuspKin, CentresOnlyWhileAReaderTakesThem)
{
    linearAxles("SuspF.Kin.L.ty", "0 -0.1");
    if (HasFatalFailure())
        return;
    auto place = [&](double lift) {
        for (int i = 0; i < 4; i++) {
            tSuspCorner& c = C(i);
            const double y = i & 1 ? -0.8 : 0.8, x = i < 2 ? 2.5 : 0.0;
            const double t[3] = {x, y, 0.3}, p[3] = {x, y, i == 1 ? lift : 0.0};
            for (int k = 0; k < 3; k++) {
                c.frame.t_0[k] = t[k];
                c.tire.P_t_0[k] = p[k];
            }
            for (int k = 0; k < 9; k++)
                c.tire.Tr_W2Fr0[k] = k % 4 == 0 ? 1.0 : 0.0;
            c.q[0] = 0.01 * (i + 1);
        }
    };
    place(0.0);
    for (int k = 0; k < 9; k++)
        car.ContactFr[k] = k % 4 == 0 ? 1.0 : 0.0;
    car.ContactFr_ez[2] = 1.0;

    ASSERT_EQ(DDict_Init(), 0);
    SuspKnC_DeclQuants(car.Axle[0], "Car.");
    SuspKnC_DeclQuants(car.Axle[1], "Car.");
    tDDictEntry* pitchR = nullptr;
    for (int side = 0; side < 2; side++) {
        tCarPitchCenter& pc = side == 0 ? car.KinPitchCenter_L : car.KinPitchCenter_R;
        tDDictPrefix* p = DDictPrefixNew("Car.KinPitchCenter_%s.", side == 0 ? "L" : "R");
        DDefDouble4(p, "x", "m", &pc.x, DVA_None);
        DDefDouble4(p, "z", "m", &pc.z, DVA_None);
        DDefDouble4(p, "x_1", "m", &pc.x_1, DVA_None);
        tDDictEntry* e = DDefDouble4(p, "y_1", "m", &pc.y_1, DVA_None);
        DDefDouble4(p, "z_1", "m", &pc.z_1, DVA_None);
        DDictPrefixDelete(p);
        if (side == 1)
            pitchR = e;
    }

    /* the four centres' fields (the corners' lateral-plane points with their axle's), the four
     * corners' compression axes they are built from, and the rest */
    auto group = [&](int g) {
        std::vector<double> v;
        if (g >= 4) {
            const tSuspCorner& c = C(g - 4);
            v.insert(v.end(), c.axisDir, c.axisDir + 3);
            v.insert(v.end(), c.axisPnt, c.axisPnt + 3);
        } else if (g < 2) {
            const tSuspAxle& a = *car.Axle[g];
            v.insert(v.end(), a.RollCenter_0, a.RollCenter_0 + 3);
            v.insert(v.end(), a.RollCenter_1, a.RollCenter_1 + 3);
            v.push_back(a.RollCenter_y);
            v.push_back(a.RollCenter_z);
            v.insert(v.end(), a.Main.kingpin, a.Main.kingpin + 3);
            v.insert(v.end(), a.Opp.kingpin, a.Opp.kingpin + 3);
        } else {
            const tCarPitchCenter& pc = g == 2 ? car.KinPitchCenter_L : car.KinPitchCenter_R;
            v = {pc.x, pc.z, pc.x_1, pc.y_1, pc.z_1};
        }
        return v;
    };
    auto rest = [&] {
        std::vector<double> v;
        for (int i = 0; i < 4; i++) {
            const tSuspCorner& c = C(i);
            v.insert(v.end(), c.eqIn.rot, c.eqIn.rot + 9);
            v.insert(v.end(), c.omegaDq[0], c.omegaDq[0] + 3);
            v.insert(v.end(), c.kingpin + 3, c.kingpin + 6);
            v.push_back(c.CastorAng);
            v.push_back(c.KingpinOffset);
        }
        return v;
    };
    const double Poison = 1234.5;
    auto poison = [&] {
        for (int a = 0; a < 2; a++) {
            tSuspAxle& x = *car.Axle[a];
            for (int k = 0; k < 3; k++)
                x.RollCenter_0[k] = x.RollCenter_1[k] = x.Main.kingpin[k] = x.Opp.kingpin[k] = Poison;
            x.RollCenter_y = x.RollCenter_z = Poison;
        }
        for (tCarPitchCenter* pc : {&car.KinPitchCenter_L, &car.KinPitchCenter_R})
            pc->x = pc->z = pc->x_1 = pc->y_1 = pc->z_1 = Poison;
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 3; k++)
                C(i).axisDir[k] = C(i).axisPnt[k] = Poison;
    };
    auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    auto poisoned = [&](int g) {
        for (double x : group(g))
            if (x != Poison)
                return false;
        return true;
    };
    /* outside the simulation phase every centre, as the model check and its rig need */
    auto reference = [&](std::vector<double> (&c)[8], std::vector<double>& r) {
        Car.SimPhase = SP_PrepModel;
        poison();
        ASSERT_EQ(CarCorner_CalcKin(0.001), 0);
        for (int g = 0; g < 8; g++) {
            c[g] = group(g);
            ASSERT_FALSE(poisoned(g)) << g;
        }
        r = rest();
        Car.SimPhase = SP_Sim;
    };
    std::vector<double> ref[8], refRest;
    reference(ref, refRest);
    ASSERT_NE(car.AxleF.RollCenter_z, 0.0);
    ASSERT_NE(car.KinPitchCenter_L.z, 0.0);

    struct Step {
        const char* what;
        void (*act)(tDDictEntry* pitchR);
        bool computed[4];   /* roll F, roll R, pitch L, pitch R */
    };
    const Step steps[] = {
        {"no reader", [](tDDictEntry*) {}, {false, false, false, false}},
        {"a lookup by name", [](tDDictEntry*) { DDictFind("Car.KinRollCenter_R.z_1"); }, {false, true, false, false}},
        {"a subscription", [](tDDictEntry* e) { DDictMarkRead(e); }, {false, true, false, true}},
        {"the model check", [](tDDictEntry*) { AppStartInfo.ModelCheck = 1; }, {true, true, true, true}},
        {"the model check over", [](tDDictEntry*) { AppStartInfo.ModelCheck = 0; }, {false, true, false, true}},
        {"the test rig", [](tDDictEntry*) { Vehicle.RigMode = 1; }, {true, true, true, true}},
        {"the test rig done", [](tDDictEntry*) { Vehicle.RigMode = 0; }, {false, true, false, true}},
        {"a reader of every value", [](tDDictEntry*) { DDictReadAllBegin(); }, {true, true, true, true}},
        {"that reader gone", [](tDDictEntry*) { DDictReadAllEnd(); }, {false, true, false, true}},
    };
    for (const Step& st : steps) {
        st.act(pitchR);
        for (int cycle = 0; cycle < 2; cycle++) {
            poison();
            ASSERT_EQ(CarCorner_CalcKin(0.001), 0);
            for (int g = 0; g < 8; g++) {
                /* a corner's axis serves its axle's roll centre and its side's pitch centre */
                const int i = g - 4;
                const bool want = g < 4 ? st.computed[g] : st.computed[i / 2] || st.computed[2 + (i & 1)];
                EXPECT_TRUE(want ? same(group(g), ref[g]) : poisoned(g)) << st.what << " " << g;
            }
            EXPECT_TRUE(same(rest(), refRest)) << st.what;
        }
    }

    /* the car moves while the front roll centre is skipped: its first value is the current one */
    place(0.05);
    std::vector<double> moved[8], movedRest;
    reference(moved, movedRest);
    ASSERT_FALSE(same(moved[0], ref[0]));
    poison();
    ASSERT_EQ(CarCorner_CalcKin(0.001), 0);
    EXPECT_TRUE(poisoned(0));
    EXPECT_TRUE(poisoned(4));
    DDictFind("Car.KinRollCenter_F.y");
    ASSERT_EQ(CarCorner_CalcKin(0.001), 0);
    EXPECT_TRUE(same(group(0), moved[0]));
    EXPECT_TRUE(same(group(4), moved[4]));
    EXPECT_TRUE(same(group(1), moved[1]));
    EXPECT_TRUE(same(rest(), movedRest));

    /* without the dictionary nothing can be ruled out */
    DDict_Cleanup();
    poison();
    ASSERT_EQ(CarCorner_CalcKin(0.001), 0);
    for (int g = 0; g < 8; g++)
        EXPECT_TRUE(same(group(g), moved[g])) << g;
}

/* Caster and kingpin values of a side nobody reads are put off; once read they equal those of
 * a call every cycle, also when the steering axis has just stopped turning (the values of the
 * last turning cycle then), and the public call takes what was put off as well. */
TEST_F(SuspKin, KinValuesPutOffEqualThoseOfEveryCycle)
{
    auto ref = std::make_unique<tSuspAxle>();
    auto put = std::make_unique<tSuspAxle>();
    tBodyFrame body{};
    struct Cycle {
        bool turns, readL, readR;
    };
    const Cycle cycles[] = {
        {true, true, true},   {true, false, false}, {false, false, false}, {false, true, false},
        {true, false, true},  {true, true, true},   {true, false, false},  {false, false, false},
        {true, false, false}, {false, true, true},  {false, true, true},   {true, false, false},
        {true, true, false},
    };
    auto fill = [&](tSuspAxle& a, int k, bool turns) {
        for (int side = 0; side < 2; side++) {
            tSuspCorner& c = side == 0 ? a.Main : a.Opp;
            const double f = 1.0 + 0.01 * k + 0.1 * side;
            c.coordFlags = SUSP_COORD_Q0 | SUSP_COORD_Q2;
            c.body = &body;
            const double w[3] = {0.05 * f, -0.02 * f, 0.9 + 0.001 * k};
            for (int i = 0; i < 3; i++) {
                c.omegaDq[2][i] = turns ? w[i] : 0.0;
                c.transDq[2][i] = 0.01 * (i + 1) * f;
                c.frame.t_0[i] = (side == 0 ? 0.8 : -0.8) * (i == 1) + 0.3 * (i == 2) + 0.001 * k;
                c.tire.P_t_0[i] = (side == 0 ? 0.85 : -0.85) * (i == 1) + 0.002 * k * (i == 0);
            }
            const double ang = 0.01 * k;
            const double T[9] = {std::cos(ang), -std::sin(ang), 0, std::sin(ang), std::cos(ang), 0, 0, 0, 1};
            std::memcpy(c.tire.Tr_W2Fr0, T, sizeof T);
        }
    };
    auto values = [](const tSuspAxle& a) {
        std::vector<double> v;
        for (const tSuspCorner* c : {&a.Main, &a.Opp}) {
            v.insert(v.end(), {c->CastorAng, c->KingpinAng, c->CastorOffset, c->KingpinOffset});
            v.insert(v.end(), c->kingpin + 3, c->kingpin + 6);
        }
        return v;
    };
    auto side = [](const std::vector<double>& v, int s) {
        return std::vector<double>(v.begin() + 7 * s, v.begin() + 7 * s + 7);
    };
    auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    for (int k = 0; k < (int)(sizeof cycles / sizeof cycles[0]); k++) {
        const Cycle& cy = cycles[k];
        for (int i = 0; i < 9; i++) {
            body.Tr2Fr0[i] = (i % 4 == 0 ? 1.0 : 0.0) + 0.001 * k * (i == 1) - 0.001 * k * (i == 3);
        }
        double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        M[2] = 0.003 * k;
        M[6] = -0.003 * k;
        fill(*ref, k, cy.turns);
        fill(*put, k, cy.turns);
        const std::vector<double> before = values(*put);
        SuspKnC_CalcKinValues(ref.get(), M);
        const int read[2] = {cy.readL, cy.readR};
        SuspKnC_CalcKinValuesRead(put.get(), M, read);
        const std::vector<double> r = values(*ref), p = values(*put);
        for (int s2 = 0; s2 < 2; s2++) {
            if (read[s2])
                EXPECT_TRUE(same(side(p, s2), side(r, s2))) << "cycle " << k << " side " << s2;
            else
                EXPECT_TRUE(same(side(p, s2), side(before, s2))) << "cycle " << k << " side " << s2;
        }
    }
    /* put off on the right, then the public call on a cycle without turning */
    fill(*ref, 40, true);
    fill(*put, 40, true);
    double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    SuspKnC_CalcKinValues(ref.get(), M);
    const int leftOnly[2] = {1, 0};
    SuspKnC_CalcKinValuesRead(put.get(), M, leftOnly);
    fill(*ref, 41, false);
    fill(*put, 41, false);
    SuspKnC_CalcKinValues(ref.get(), M);
    SuspKnC_CalcKinValues(put.get(), M);
    EXPECT_TRUE(same(values(*put), values(*ref)));

    /* the names the axle asks for are those its corners declared */
    ASSERT_EQ(DDict_Init(), 0);
    car.AxleF.Main.coordFlags = car.AxleF.Opp.coordFlags = SUSP_COORD_Q0 | SUSP_COORD_Q2;
    SuspKnC_DeclQuants(car.Axle[0], "Car.");
    EXPECT_EQ(SuspKnC_KinValuesRead(car.Axle[0], 0), 0);
    EXPECT_EQ(SuspKnC_KinValuesRead(car.Axle[0], 1), 0);
    ASSERT_NE(DDictFind((std::string("Car.C") + Tire_WheelName(1) + ".KingpinOffset").c_str()), nullptr);
    EXPECT_EQ(SuspKnC_KinValuesRead(car.Axle[0], 0), 0);
    EXPECT_EQ(SuspKnC_KinValuesRead(car.Axle[0], 1), 1);
    EXPECT_EQ(SuspKnC_KinValuesRead(car.Axle[1], 0), 1);   /* declared nothing */
    DDict_Cleanup();
}

} // namespace
