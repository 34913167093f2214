/* Variant CarFlex's equations of motion (the two-axle car with a flexible frame) against the
 * sympy reference (kane_car.py flex) and the cases whose answer is known exactly. */
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"
#include "vehicle/generated/VhclEquations.h"
#include "vehicle/generated/tests/VhclFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

/* a named namespace: the test files may be compiled as one unit */
namespace vhclflex {

using namespace vhclfix;

constexpr int N = 12;
constexpr double PI = 3.14159265358979323846;

void run()
{
    Vhcl_CarFlex_MV_Kin_Calc();
    Vhcl_CarFlex_MV_Dyn_Calc();
}

std::vector<double> solved()
{
    return solvedQpp({}, 4, true);
}

RefState loadRef(int index)
{
    const auto rows = fixtureRows("kane_carflex.txt");
    size_t at = 0;
    RefState ref;
    for (int i = 0; i <= index; i++) {
        ref = RefState{};
        loadState(rows, at, &ref);
    }
    return ref;
}

TEST(VhclCarFlex, MatchesTheKaneReference)
{
    EXPECT_GE(checkAgainstReference("kane_carflex.txt", Vhcl_CarFlex_MV_Kin_Calc,
                                    Vhcl_CarFlex_MV_Dyn_Calc),
              5);
}

void restingState(bool weights)
{
    restingFrom("kane_carflex.txt", weights);
}

double tenMasses()
{
    double m = 0.0;
    for (const tCarBodyPart* p : {&car.PartA, &car.PartB})
        m += p->Body.mass + p->TrimLoads.mass + p->VhclLoads.mass;
    for (int k = 0; k < 4; k++)
        m += corner(k)->carrier.mass;
    return m;
}

TEST(VhclCarFlex, WeightsAloneGiveFreeFallAndWriteTheLowerTriangleWithItsZeros)
{
    restingState(true);
    /* marks: every lower entry of the 12 rows must be written, nothing else */
    for (int i = 0; i < CAR_NEQ; i++)
        for (int j = 0; j < CAR_NEQ; j++)
            car.A[i][j] = 777.0;
    run();
    const std::vector<double> q = solved();
    for (int i = 0; i < N; i++)
        EXPECT_NEAR(q[i], i == 2 ? -G : 0.0, 1e-12) << "row " << i;

    const double mass = tenMasses();
    EXPECT_NEAR(car.A[0][0], mass, 1e-12 * mass);
    EXPECT_EQ(car.A[1][1], car.A[0][0]);
    EXPECT_EQ(car.A[2][2], car.A[0][0]);
    int written = 0;
    for (int i = 0; i < CAR_NEQ; i++)
        for (int j = 0; j < CAR_NEQ; j++) {
            const bool lower = i < N && j <= i;
            if (lower)
                written += car.A[i][j] != 777.0;
            else
                EXPECT_EQ(car.A[i][j], 777.0) << i << "," << j;
        }
    EXPECT_EQ(written, 78);
    const int zeros[][2] = {{1, 0},  {2, 0},  {2, 1},  {5, 2},  {8, 6},  {8, 7},  {9, 6},
                            {9, 7},  {9, 8},  {10, 8}, {10, 9}, {11, 8}, {11, 9}, {11, 10}};
    for (const auto& z : zeros) {
        EXPECT_EQ(car.A[z[0]][z[1]], 0.0) << z[0] << "," << z[1];
        EXPECT_FALSE(std::signbit(car.A[z[0]][z[1]])) << z[0] << "," << z[1];
    }
    /* the joint rows and the rear strokes couple with the translations and the joint */
    for (int j : {0, 1, 2, 6})
        EXPECT_NE(car.A[7][j], 0.0) << j;
    for (int j : {6, 7})
        EXPECT_NE(car.A[10][j], 0.0) << j;
}

TEST(VhclCarFlex, JointTorqueReachesOnlyTheJointRows)
{
    struct Case {
        const char* name;
        double bx;              /* the joint angle about x; NAN keeps the reference's */
        double T[2], Text[2];   /* elastic and external part */
    } cases[] = {
        {"elastic part", NAN, {700.0, -1300.0}, {0.0, 0.0}},
        {"external part", NAN, {0.0, 0.0}, {-450.0, 250.0}},
        {"both parts", NAN, {300.0, 900.0}, {-100.0, 200.0}},
        {"y at a quarter turn about x", PI / 2, {0.0, 1500.0}, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        restingState(false);
        if (!std::isnan(c.bx))
            car.FlexJoint.q[0] = c.bx;
        run();
        double base[N];
        std::copy(car.B, car.B + N, base);
        for (int i = 0; i < 2; i++) {
            car.FlexJoint.Trq_B2A[i] = c.T[i];
            car.FlexJoint.Trq_B2A_ext[i] = c.Text[i];
        }
        run();
        const double Tx = c.T[0] + c.Text[0], Ty = c.T[1] + c.Text[1];
        const double scale = 1e-12 * (std::fabs(Tx) + std::fabs(Ty));
        for (int i = 0; i < N; i++) {
            if (i == 6)
                EXPECT_NEAR(car.B[i] - base[i], -Tx, scale) << c.name;
            else if (i == 7)
                EXPECT_NEAR(car.B[i] - base[i], -std::cos(car.FlexJoint.q[0]) * Ty, scale)
                    << c.name;
            else
                EXPECT_EQ(car.B[i], base[i]) << c.name << ", row " << i;
        }
    }
}

TEST(VhclCarFlex, AStrokeForceAloneMovesTheWholeVehicle)
{
    for (int k = 0; k < 4; k++) {
        restingState(false);
        run();
        for (int i = 0; i < N; i++)
            ASSERT_EQ(car.B[i], 0.0) << "at rest without weights, row " << i;
        corner(k)->GenFrc[0] = 900.0;
        run();
        const int row = 8 + k;
        const bool rear = k >= 2;
        for (int i = 0; i < N; i++)
            EXPECT_EQ(car.B[i], i == row ? 900.0 : 0.0) << "corner " << k << ", row " << i;
        for (int j = 0; j < 8; j++)
            EXPECT_EQ(car.A[row][j] != 0.0, j < 6 || rear) << "corner " << k << ", column " << j;
        const std::vector<double> q = solved();
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, row})
            EXPECT_NE(q[i], 0.0) << "corner " << k << ", row " << i;
    }
}

TEST(VhclCarFlex, WithTheJointStraightItIsTheRigidCar)
{
    loadRef(1);
    car.FlexJoint.q[0] = car.FlexJoint.q[1] = 0.0;
    car.FlexJoint.qp[0] = car.FlexJoint.qp[1] = 0.0;
    run();
    double A[N][N], B[N];
    for (int i = 0; i < N; i++) {
        for (int j = 0; j <= i; j++)
            A[i][j] = car.A[i][j];
        B[i] = car.B[i];
    }
    tBodyFrame flexFrame[4], fr1B = car.Fr1B;
    for (int k = 0; k < 4; k++)
        flexFrame[k] = corner(k)->frame;

    Vhcl_Car_MV_Kin_Calc();
    Vhcl_Car_MV_Dyn_Calc();
    const double aScale = 1e-12 * maxAbs(&A[0][0], N * N);
    for (int i = 0; i < 6; i++)
        for (int j = 0; j <= i; j++)
            EXPECT_NEAR(A[i][j], car.A[i][j], aScale) << i << "," << j;
    /* the strokes' couplings with the body rows, their diagonal, B of both */
    for (int k = 0; k < 4; k++) {
        for (int j = 0; j < 6; j++)
            EXPECT_NEAR(A[8 + k][j], car.A[6 + k][j], aScale) << "corner " << k << ", " << j;
        EXPECT_NEAR(A[8 + k][8 + k], car.A[6 + k][6 + k], aScale) << "corner " << k;
    }
    const double bScale = 1e-12 * maxAbs(B, N);
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(B[i], car.B[i], bScale) << i;
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(B[8 + k], car.B[6 + k], bScale) << "corner " << k;

    auto close = [](const double* a, const double* b, int n, const char* what, int k) {
        const double tol = 1e-12 * std::max(maxAbs(a, n), 1.0);
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(a[i], b[i], tol) << what << ", frame " << k << ", entry " << i;
    };
    for (int k = 0; k < 4; k++) {
        const tBodyFrame& f = corner(k)->frame;
        close(flexFrame[k].t_0, f.t_0, 3, "t_0", k);
        close(flexFrame[k].v_0, f.v_0, 3, "v_0", k);
        close(flexFrame[k].omega_0, f.omega_0, 3, "omega_0", k);
        close(flexFrame[k].Tr2Fr0, f.Tr2Fr0, 9, "Tr2Fr0", k);
        close(flexFrame[k].v_1, f.v_1, 3, "v_1", k);
        close(flexFrame[k].omega_1, f.omega_1, 3, "omega_1", k);
    }
    close(fr1B.t_0, car.Fr1.t_0, 3, "Fr1B t_0", -1);
    close(fr1B.v_0, car.Fr1.v_0, 3, "Fr1B v_0", -1);
    close(fr1B.omega_0, car.Fr1.omega_0, 3, "Fr1B omega_0", -1);
    close(fr1B.Tr2Fr0, car.Fr1.Tr2Fr0, 9, "Fr1B Tr2Fr0", -1);
}

TEST(VhclCarFlex, RearHalfKinematicsOfKnownPoses)
{
    /* the joint point at the Fr1 origin: the rear half's origin stays on Fr1's */
    loadRef(2);
    std::fill(car.FlexJoint.pos, car.FlexJoint.pos + 3, 0.0);
    Vhcl_CarFlex_MV_Kin_Calc();
    for (int i = 0; i < 3; i++) {
        EXPECT_DOUBLE_EQ(car.Fr1B.t_0[i], car.Fr1.t_0[i]) << i;
        EXPECT_NEAR(car.Fr1B.v_0[i], car.Fr1.v_0[i], 1e-12 * maxAbs(car.Fr1.v_0, 3)) << i;
    }
    EXPECT_NE(car.Fr1B.omega_0[0], car.Fr1.omega_0[0]);

    /* zero angles, only the joint rates: omega_B = (bvx, bvy, 0), v_B = -omega_B x J */
    resetCar();
    const double J[3] = {-0.7, 0.2, 0.45};
    set3(car.FlexJoint.pos, J);
    car.FlexJoint.qp[0] = 0.8;
    car.FlexJoint.qp[1] = -1.3;
    Vhcl_CarFlex_MV_Kin_Calc();
    const double w[3] = {0.8, -1.3, 0.0};
    const double v[3] = {-(w[1] * J[2] - w[2] * J[1]), -(w[2] * J[0] - w[0] * J[2]),
                         -(w[0] * J[1] - w[1] * J[0])};
    for (int i = 0; i < 3; i++) {
        EXPECT_DOUBLE_EQ(car.Fr1B.omega_0[i], w[i]) << i;
        EXPECT_NEAR(car.Fr1B.v_0[i], v[i], 1e-15) << i;
        EXPECT_NEAR(car.Fr1B.t_0[i], 0.0, 1e-15) << i;
    }
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(car.Fr1B.Tr2Fr0[i], i % 4 == 0 ? 1.0 : 0.0) << i;
}

TEST(VhclCarFlex, FrameAccelerationsAreTheRatesOfTheFrameVelocities)
{
    loadRef(3);
    PathCorner pc[4];
    const double q0[4] = {0.03, -0.05, 0.07, 0.01}, qp0[4] = {0.6, -0.4, 0.9, -1.1};
    for (int k = 0; k < 4; k++) {
        const double s = 1.0 + 0.3 * k;
        pc[k] = {{0.05 * s, -0.02, 0.97}, {0.3, -0.2 * s, 0.1}, {0.6, 0.0, 0.8},
                 0.2 * s, -0.7, {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0}};
        pc[k].apply(corner(k), q0[k], qp0[k]);
    }
    run();
    const std::vector<double> qpp = solved();
    /* Fr1B, then the carriers: a_0 and alpha_0 */
    std::vector<const tBodyFrame*> frames = {&car.Fr1B};
    for (int k = 0; k < 4; k++)
        frames.push_back(&corner(k)->frame);
    std::vector<std::vector<double>> acc;
    for (const tBodyFrame* f : frames) {
        acc.push_back({f->a_0[0], f->a_0[1], f->a_0[2], f->alpha_0[0], f->alpha_0[1],
                       f->alpha_0[2]});
    }

    const auto keep = std::make_unique<tCarPriv>(car);
    const double h = 1e-6;
    std::vector<std::vector<double>> vel[2];
    for (int side = 0; side < 2; side++) {
        car = *keep;
        const double dt = side == 0 ? h : -h;
        advance(qpp, dt, {}, 0);
        for (int i = 0; i < 2; i++) {
            tFlexJoint& J = car.FlexJoint;
            J.q[i] += dt * J.qp[i] + 0.5 * dt * dt * qpp[6 + i];
            J.qp[i] += dt * qpp[6 + i];
        }
        for (int k = 0; k < 4; k++)
            pc[k].apply(corner(k), q0[k] + dt * qp0[k] + 0.5 * dt * dt * qpp[8 + k],
                        qp0[k] + dt * qpp[8 + k]);
        Vhcl_CarFlex_MV_Kin_Calc();
        for (const tBodyFrame* f : frames)
            vel[side].push_back({f->v_0[0], f->v_0[1], f->v_0[2], f->omega_0[0], f->omega_0[1],
                                 f->omega_0[2]});
    }
    expectRatesOfVelocities(acc, vel, h);
}

TEST(KaneSolve, SolvesTheReferenceSystemOfTheFlexibleFramesPattern)
{
    checkSolverReference("kane_solve12.txt", N);
}

TEST(VhclCarFlex, RotationOfKnownAnglesAndThePrint)
{
    resetCar();
    struct Case {
        double r[3];
        double R[9];   /* NAN: zero to rounding */
    } cases[] = {
        {{PI / 2, 0.0, 0.0}, {1, 0, 0, 0, NAN, -1, 0, 1, NAN}},
        {{0.0, 0.0, PI / 2}, {NAN, -1, 0, 1, NAN, 0, 0, 0, 1}},
        {{0.0, 0.0, 0.0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        set3(car.Fr1.r_zyx, c.r);
        Vhcl_CarFlex_MV_Fr1_Tr2Fr0_Calc();
        for (int i = 0; i < 9; i++) {
            if (std::isnan(c.R[i]))
                EXPECT_NEAR(car.Fr1.Tr2Fr0[i], 0.0, 1e-15) << i;
            else
                EXPECT_EQ(car.Fr1.Tr2Fr0[i], c.R[i]) << c.r[0] << " " << c.r[2] << ", " << i;
        }
    }
    EXPECT_TRUE(std::signbit(car.Fr1.Tr2Fr0[6]));   /* R20 = -sin(0) */

    restingState(true);
    run();
    LogCatcher log;
    Vhcl_CarFlex_Log_AnB(nullptr);
    const std::vector<std::string> lines = logLines(LogCatcher::text());
    ASSERT_EQ(lines.size(), 13u) << LogCatcher::text();
    const std::vector<std::string> first = words(lines[1]), last = words(lines[12]);
    ASSERT_EQ(first.size(), 1u + 12u + 3u) << lines[1];
    EXPECT_EQ(first[0], "0:");
    char buf[64];
    snprintf(buf, sizeof buf, "%g", car.A[0][0]);
    EXPECT_EQ(first[1], buf);
    for (int j = 2; j <= 12; j++)
        EXPECT_EQ(first[j], "0") << lines[1];
    ASSERT_EQ(last.size(), 1u + 12u + 3u) << lines[12];
    EXPECT_EQ(last[0], "11:");
    for (int j = 0; j < 12; j++) {
        snprintf(buf, sizeof buf, "%g", car.A[11][j]);
        EXPECT_EQ(last[1 + j], buf) << j;
    }
    snprintf(buf, sizeof buf, "%g", car.Corner[3]->q[2]);
    EXPECT_EQ(last[13], buf);
}

TEST(VhclCarFlex, IsSelectedOnlyWithoutElasticallyMountedBodies)
{
    const int keepId = VehicleModelId, keepAxle = Vehicle_nAxle;
    resetCar();
    VehicleModelId = 1;
    Vehicle_nAxle = 0;
    Car_SelectEquations();
    EXPECT_EQ(Vhcl_MV_Kin_Calc, &Vhcl_CarFlex_MV_Kin_Calc);
    EXPECT_EQ(Vhcl_MV_Dyn_Calc, &Vhcl_CarFlex_MV_Dyn_Calc);
    EXPECT_EQ(Vhcl_MV_Fr1_Tr2Fr0_Calc, &Vhcl_CarFlex_MV_Fr1_Tr2Fr0_Calc);
    EXPECT_EQ(Vhcl_Log_AnB, &Vhcl_CarFlex_Log_AnB);
    for (int b = 0; b < MOUNT_N; b++) {
        resetCar();
        car.Mount[b].Active = 1;
        Car_SelectEquations();
        EXPECT_NE(Vhcl_MV_Dyn_Calc, &Vhcl_CarFlex_MV_Dyn_Calc) << "mount " << b;
    }
    VehicleModelId = keepId;
    Vehicle_nAxle = keepAxle;
    resetCar();
    Car_SelectEquations();
}

} // namespace vhclflex
