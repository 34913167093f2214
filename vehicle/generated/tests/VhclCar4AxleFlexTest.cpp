/* The four-axle vehicle with a flexible frame (variant Car4AxleFlex) against its sympy reference
 * (kane_car.py flex4) and the cases whose answer is known exactly: the three-axle flexible
 * system it reduces to without the second front axle, the resting and yawing vehicle, the
 * cab's loads and the rows they reach, the pattern of A, the inputs that must not matter, the
 * front carriers' independence of the joint, the frame accelerations, the solver, the rotation,
 * the print and the selection. */
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"
#include "vehicle/generated/KaneAsm.h"
#include "vehicle/generated/VhclEquations.h"
#include "vehicle/generated/tests/MountTestUtil.h"
#include "vehicle/generated/tests/VhclFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/* a namespace of its own: the test files are compiled together */
namespace vhcl4axleflex {

using namespace vhclfix;

constexpr double PI = 3.14159265358979323846;
constexpr int N = 26;
constexpr int NC = 8;
constexpr int ROW_WHEEL = 8, ROW_FL2 = 14, ROW_CAB = 16, ROW_PLF = 21;
const char* const File = "kane_car4axleflex.txt";
const std::vector<int> Mounts = {MOUNT_CAB, MOUNT_PLF};

void solve()
{
    Vhcl_Car4AxleFlex_MV_Kin_Calc();
    Vhcl_Car4AxleFlex_MV_Dyn_Calc();
}

std::vector<double> rightSide()
{
    solve();
    return std::vector<double>(car.B, car.B + N);
}

std::vector<double> lowerA(int n)
{
    std::vector<double> a;
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            a.push_back(car.A[i][j]);
    return a;
}

std::vector<double> qppNow()
{
    return solvedQpp(Mounts, NC, true);
}

std::vector<MassRec> records()
{
    return flexRecords(NC, Mounts);
}

/* Every angle of the system zero: the front half's, the joint's and the mounts'. */
void level()
{
    std::fill(car.Fr1.r_zyx, car.Fr1.r_zyx + 3, 0.0);
    car.FlexJoint.q[0] = car.FlexJoint.q[1] = 0.0;
    for (int b : Mounts)
        car.Mount[b].rx = car.Mount[b].ry = 0.0;
}

/* The lower triangle's evaluated entries: the rest are structural zeros. */
bool evaluated(int i, int j)
{
    if (i < 3)
        return i == j;
    if (i < 8)
        return !(i == 5 && j == 2);
    if (i < ROW_CAB) {   /* wheels: the carrying half's rows and the diagonal */
        const bool rear = i >= 10 && i < ROW_FL2;
        return j < (rear ? 8 : 6) || j == i;
    }
    const int first = i < ROW_PLF ? ROW_CAB : ROW_PLF;
    return j < (i < ROW_PLF ? 6 : 8) || j >= first;
}

TEST(VhclCar4AxleFlex, MatchesTheKaneReference)
{
    EXPECT_GE(checkAgainstReference(File, Vhcl_Car4AxleFlex_MV_Kin_Calc,
                                    Vhcl_Car4AxleFlex_MV_Dyn_Calc), 5);
}

/* Without the second front axle (its carriers empty, their inputs zero) the system is the
 * three-axle flexible one for the same fields of car, with rows 14 and 15 taken out. */
TEST(VhclCar4AxleFlex, WithoutTheSecondFrontAxleItIsTheThreeAxleSystem)
{
    for (int s : {0, 2, 4}) {
        SCOPED_TRACE("state " + std::to_string(s));
        loadReference(File, s);
        for (int k : {6, 7}) {
            tSuspCorner* c = corner(k);
            c->carrier = tMassBody{};
            std::fill(c->Frc2C_2, c->Frc2C_2 + 3, 0.0);
            std::fill(c->Trq2C_2, c->Trq2C_2 + 3, 0.0);
            std::fill(c->eqIn.bias, c->eqIn.bias + 6, 0.0);
            c->GenFrc[0] = 0.0;
            c->q[1] = 0.0;
        }
        solve();
        const std::vector<double> A4 = lowerA(N);
        const std::vector<double> B4(car.B, car.B + N);
        Vhcl_Car3AxleFlex_MV_Kin_Calc();
        Vhcl_Car3AxleFlex_MV_Dyn_Calc();
        const std::vector<double> A3 = lowerA(24);
        const std::vector<double> B3(car.B, car.B + 24);

        EXPECT_EQ(B4[14], 0.0);
        EXPECT_EQ(B4[15], 0.0);
        auto row3 = [](int i) { return i < 14 ? i : i - 2; };   /* the three-axle row */
        const double bTol = 1e-12 * maxAbs(B3.data(), B3.size());
        const double aTol = 1e-12 * maxAbs(A3.data(), A3.size());
        for (int i = 0; i < N; i++) {
            const bool fl2 = i == 14 || i == 15;
            if (!fl2) {
                EXPECT_NEAR(B4[i], B3[row3(i)], bTol) << "row " << i;
            }
            for (int j = 0; j <= i; j++) {
                const double a4 = A4[i * (i + 1) / 2 + j];
                if (fl2 || j == 14 || j == 15) {
                    EXPECT_EQ(a4, 0.0) << i << "," << j;
                    continue;
                }
                const int i3 = row3(i), j3 = row3(j);
                EXPECT_NEAR(a4, A3[i3 * (i3 + 1) / 2 + j3], aTol) << i << "," << j;
            }
        }
    }
}

/* At rest with every angle zero and gravity alone: the weights' sum and their moments about
 * the joint point of the ten records on the rear half, each wheel row its carrier's weight
 * along its path, the cab's weight on its vertical row. */
TEST(VhclCar4AxleFlex, AtRestTheWeightsAndTheirMomentsAboutTheJoint)
{
    for (int s : {0, 3}) {
        SCOPED_TRACE("state " + std::to_string(s));
        weightsOnlyFrom(File, s);
        level();
        solve();
        const std::vector<MassRec> recs = records();
        ASSERT_EQ(recs.size(), 20u);
        const double* pJ = car.FlexJoint.pos;
        double W = 0.0, B6 = 0.0, B7 = 0.0, scale = 0.0;
        int nRear = 0;
        for (const MassRec& r : recs) {
            W += r.body->weight;
            scale += std::fabs(r.body->weight) * (1.0 + std::fabs(r.r[0]) + std::fabs(r.r[1]));
            if (r.rear) {
                nRear++;
                B6 += r.body->weight * (r.r[1] - pJ[1]);
                B7 -= r.body->weight * (r.r[0] - pJ[0]);
            }
        }
        EXPECT_EQ(nRear, 10);
        const double tol = 1e-12 * scale;
        EXPECT_EQ(car.B[0], 0.0);
        EXPECT_EQ(car.B[1], 0.0);
        EXPECT_NEAR(car.B[2], W, tol);
        EXPECT_NEAR(car.B[5], 0.0, tol);
        EXPECT_NEAR(car.B[6], B6, tol);
        EXPECT_NEAR(car.B[7], B7, tol);
        for (int k = 0; k < NC; k++) {
            const tSuspCorner* c = corner(k);
            EXPECT_NEAR(car.B[ROW_WHEEL + k], c->carrier.weight * c->eqIn.transDq0[2], tol)
                << "wheel " << k;
        }
        const tMount& cab = car.Mount[MOUNT_CAB];
        EXPECT_NEAR(car.B[ROW_CAB + 2], cab.RelBody.weight + cab.TrimLoad.weight
                    + cab.Load.weight, tol);
        EXPECT_NEAR(car.B[ROW_CAB], 0.0, tol);
        EXPECT_NEAR(car.B[ROW_CAB + 1], 0.0, tol);
    }
}

/* Only the yaw rate on the level vehicle: the centripetal forces of the twenty centres. */
TEST(VhclCar4AxleFlex, YawRateAloneGivesTheCentripetalForces)
{
    for (int s : {1, 3}) {
        SCOPED_TRACE("state " + std::to_string(s));
        weightsOnlyFrom(File, s);
        car.Fr1.r_zyx[0] = car.Fr1.r_zyx[1] = 0.0;
        const double r = 0.7;
        car.Fr1.rv_zyx[2] = r;
        solve();
        double mx = 0.0, my = 0.0, W = 0.0, scale = 0.0;
        for (const MassRec& rec : records()) {
            mx += rec.body->mass * rec.r[0];
            my += rec.body->mass * rec.r[1];
            W += rec.body->weight;
            scale += std::fabs(rec.body->mass) * (std::fabs(rec.r[0]) + std::fabs(rec.r[1]));
        }
        EXPECT_NEAR(car.B[0], r * r * mx, 1e-12 * r * r * scale);
        EXPECT_NEAR(car.B[1], r * r * my, 1e-12 * r * r * scale);
        EXPECT_NEAR(car.B[2], W, 1e-12 * std::fabs(W));
        EXPECT_NEAR(car.B[5], 0.0, 1e-12 * r * r * scale);
    }
}

/* One load of the cab at a time on a resting, weightless vehicle: want holds the rows with a
 * known value (CHANGES: must change); every other row must stay 0 up to the rounding of axes
 * that are orthogonal in exact arithmetic. The pair of a force along the cab's x axis has no
 * moment about Fr1's x axis (a3 = R_A e_x), so with t non-zero only rows 4 and 5 take it. */
TEST(VhclCar4AxleFlex, TheCabsLoadsReachTheirRowsOnly)
{
    struct Case {
        const char* name;
        std::function<void(tMount&)> set;
        std::function<std::map<int, double>()> want;
    };
    const double Q = 850.0, F[3] = {700.0, -1200.0, 2500.0};
    auto rowsOf = [](std::initializer_list<int> rows) {
        std::map<int, double> m;
        for (int r : rows)
            m[r] = CHANGES;
        return m;
    };
    const Case cases[] = {
        {"GenFrc.x, t = 0",
         [&](tMount& cab) {
             std::fill(cab.t, cab.t + 3, 0.0);
             MountTest_SetGenFrc(&cab, 0, Q);
         },
         [&] { return std::map<int, double>{{ROW_CAB, Q}}; }},
        {"GenFrc.x, t non-zero",
         [&](tMount& cab) {
             const double t[3] = {0.04, -0.03, 0.05};
             set3(cab.t, t);
             MountTest_SetGenFrc(&cab, 0, Q);
         },
         [&] {
             std::map<int, double> m = rowsOf({4, 5});
             m[ROW_CAB] = Q;
             return m;
         }},
        {"GenTrq.y", [&](tMount& cab) { MountTest_SetGenFrc(&cab, 4, Q); },
         [&] {
             return std::map<int, double>{{ROW_CAB + 4, std::cos(car.Mount[MOUNT_CAB].rx) * Q}};
         }},
        {"first body force at the origin",
         [&](tMount& cab) {
             set3(cab.FrcOnBody[0].Frc, F);
             std::fill(cab.FrcOnBody[0].Pos, cab.FrcOnBody[0].Pos + 3, 0.0);
         },
         [&] { return rowsOf({0, 1, 2, 3, 4, 5, ROW_CAB, ROW_CAB + 1, ROW_CAB + 2}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        weightsOnlyFrom(File, 2);
        clearWeights(NC, Mounts);
        ASSERT_NE(car.Mount[MOUNT_CAB].rx, 0.0);
        c.set(car.Mount[MOUNT_CAB]);
        const std::vector<double> B = rightSide();
        const std::map<int, double> want = c.want();
        const double tol = 1e-12 * 10.0 * maxAbs(F, 3);   /* a force on levers of metres */
        for (int i = 0; i < N; i++) {
            const auto w = want.find(i);
            if (w == want.end())
                EXPECT_NEAR(B[i], 0.0, tol) << "row " << i;
            else if (std::isnan(w->second))
                EXPECT_GT(std::fabs(B[i]), 1e-3) << "row " << i << " must change";
            else
                EXPECT_NEAR(B[i], w->second, tol) << "row " << i;
        }
    }
}

/* The pattern of A: 196 evaluated entries, 155 structural zeros written as +0.0 over whatever
 * was there, nothing else of car.A touched; the entries that vanish in exact arithmetic. */
TEST(VhclCar4AxleFlex, MassMatrixPattern)
{
    for (int s : {0, 3}) {
        SCOPED_TRACE("state " + std::to_string(s));
        loadReference(File, s);
        for (auto& row : car.A)
            std::fill(row, row + CAR_NEQ, -7.0);
        solve();
        int nEval = 0, nZero = 0;
        for (int i = 0; i < CAR_NEQ; i++)
            for (int j = 0; j < CAR_NEQ; j++) {
                const double a = car.A[i][j];
                if (j > i) {
                    EXPECT_EQ(a, -7.0) << i << "," << j;
                } else if (evaluated(i, j)) {
                    nEval++;
                    EXPECT_NE(a, -7.0) << i << "," << j;
                } else {
                    nZero++;
                    EXPECT_EQ(a, 0.0) << i << "," << j;
                    EXPECT_FALSE(std::signbit(a)) << i << "," << j;
                }
            }
        EXPECT_EQ(nEval, 196);
        EXPECT_EQ(nZero, 155);
        for (int i : {ROW_FL2, ROW_FL2 + 1})
            for (int j : {6, 7})
                EXPECT_EQ(car.A[i][j], 0.0) << i << "," << j;
        const int residues[10][2] = {{16, 3},  {17, 16}, {18, 16}, {18, 17}, {19, 16},
                                     {22, 7},  {22, 21}, {23, 21}, {23, 22}, {24, 21}};
        for (const auto& e : residues)
            EXPECT_NEAR(car.A[e[0]][e[1]], 0.0, 1e-12 * car.A[0][0]) << e[0] << "," << e[1];
    }
}

/* Inputs the equations must not read: Fr1's position and velocity, the accelerations left in
 * car (B), part A's own body position after reading (A: the copy taken at reading is used). */
TEST(VhclCar4AxleFlex, InputsThatDoNotEnter)
{
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"Fr1.t_0", [] { car.Fr1.t_0[0] += 40.0; car.Fr1.t_0[2] -= 3.0; }},
        {"Fr1.v_0", [] { car.Fr1.v_0[1] += 7.0; }},
        {"accelerations",
         [] {
             car.Fr1.a_0[0] = 3.0;
             car.Fr1.ra_zyx[1] = -2.0;
             car.FlexJoint.qpp[0] = 5.0;
             corner(6)->q[2] = 9.0;
             car.Mount[MOUNT_PLF].a[2] = 4.0;
             car.Mount[MOUNT_CAB].ray = -6.0;
         }},
        {"PartA.Body.pos", [] { car.PartA.Body.pos[0] += 2.5; car.PartA.Body.pos[2] -= 1.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadReference(File, 1);
        solve();
        const std::vector<double> A0 = lowerA(N), B0(car.B, car.B + N);
        c.change();
        solve();
        const std::vector<double> A1 = lowerA(N), B1(car.B, car.B + N);
        const double bTol = 1e-12 * maxAbs(B0.data(), B0.size());
        for (int i = 0; i < N; i++)
            EXPECT_NEAR(B1[i], B0[i], bTol) << "row " << i;
        for (size_t i = 0; i < A0.size(); i++)
            EXPECT_EQ(A1[i], A0[i]) << "entry " << i;
    }
}

/* A record's stored weight acts in B and its mass in A: a weight apart from -9.806 mass on
 * FL2's carrier leaves A as it was and moves B by the weight's projections only (rows 0..5 by
 * the force at the carrier, row 14 along its path). */
TEST(VhclCar4AxleFlex, TheStoredWeightActsInBTheMassInA)
{
    weightsOnlyFrom(File, 2);
    solve();
    const std::vector<double> A0 = lowerA(N), B0(car.B, car.B + N);
    const double dW = -1500.0;
    tSuspCorner* fl2 = corner(6);
    fl2->carrier.weight += dW;
    solve();
    const std::vector<double> A1 = lowerA(N), B1(car.B, car.B + N);
    for (size_t i = 0; i < A0.size(); i++)
        EXPECT_EQ(A1[i], A0[i]) << "entry " << i;
    double u[3];
    mulMV(car.Fr1.Tr2Fr0, fl2->eqIn.transDq0, u);
    std::map<int, double> want = {{0, 0.0}, {1, 0.0}, {2, dW}, {ROW_FL2, dW * u[2]}};
    for (int i : {3, 4})
        want[i] = CHANGES;
    expectChange(B0, B1, want, "FL2's weight");
}

/* The joint rate alone: the front half and what it carries (FL, FR, FL2, FR2, the cab) keep
 * still, the rear half's carriers and the platform move. */
TEST(VhclCar4AxleFlex, TheJointRateMovesTheRearHalfOnly)
{
    for (int axis : {0, 1}) {
        SCOPED_TRACE("joint axis " + std::to_string(axis));
        weightsOnlyFrom(File, 1);
        car.FlexJoint.qp[axis] = 0.8;
        Vhcl_Car4AxleFlex_MV_Kin_Calc();
        for (const tBodyFrame* f : {&car.Fr1, &corner(0)->frame, &corner(1)->frame,
                                    &corner(6)->frame, &corner(7)->frame,
                                    &car.Mount[MOUNT_CAB].Frame})
            for (int i = 0; i < 3; i++) {
                EXPECT_EQ(f->omega_0[i], 0.0) << i;
                EXPECT_EQ(f->v_0[i], 0.0) << i;
            }
        for (int k = 2; k < 6; k++)
            EXPECT_GT(maxAbs(corner(k)->frame.v_0, 3), 1e-3) << "rear corner " << k;
        EXPECT_GT(maxAbs(car.Mount[MOUNT_PLF].Frame.v_0, 3), 1e-3);
    }
}

/* a_0 and alpha_0 of every frame are the rates of its v_0 and omega_0 along the solved motion
 * (corner paths straight in q0, no relative bias accelerations). */
TEST(VhclCar4AxleFlex, FrameAccelerationsAreTheRatesOfTheFrameVelocities)
{
    loadReference(File, 3);
    for (int k = 0; k < NC; k++)
        std::fill(corner(k)->eqIn.bias, corner(k)->eqIn.bias + 6, 0.0);
    solve();
    const std::vector<double> qpp = qppNow();
    expectFlexAccelerationsAreRates(qpp, NC, ROW_WHEEL, Mounts, ROW_CAB,
                                    Vhcl_Car4AxleFlex_MV_Kin_Calc);
}

/* The solver on the 26-row pattern: a diagonal system shows one reciprocal per pivot, rows 1
 * and 2 sharing row 0's (5 * (1/3) is ...665, 5 / 3 would be ...667); the reference system. */
TEST(VhclCar4AxleFlex, SolverOfTheTwentySixRowPattern)
{
    tKaneSys sys;
    Kane_Begin(&sys, N);
    for (int i = 0; i < N; i++) {
        sys.A[i][i] = 3.0;
        sys.B[i] = 5.0;
    }
    sys.A[1][1] = sys.A[2][2] = 4.0;
    double qpp[KANE_NMAX];
    Kane_Solve(&sys, qpp);
    for (int i = 0; i < N; i++)
        EXPECT_EQ(qpp[i], 1.6666666666666665) << "row " << i;
    checkSolverReference("kane_solve26flex.txt", N);
}

/* The rotation from Fr1's angles alone, each angle by itself and pitch at 90 degrees; it writes
 * nothing but Fr1's matrix. */
TEST(VhclCar4AxleFlex, RotationOfEachAngle)
{
    loadReference(File, 0);
    solve();
    std::vector<unsigned char> before(sizeof car);
    std::memcpy(before.data(), static_cast<const void*>(&car), sizeof car);
    double keptR[9], keptAngles[3];
    std::memcpy(keptR, car.Fr1.Tr2Fr0, sizeof keptR);
    set3(keptAngles, car.Fr1.r_zyx);

    const double a = 0.37, c = std::cos(a), s = std::sin(a);
    struct Case {
        const char* name;
        double r[3];
        double R[9];
    } const cases[] = {
        {"yaw", {0.0, 0.0, a}, {c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0}},
        {"pitch", {0.0, a, 0.0}, {c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c}},
        {"roll", {a, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        set3(car.Fr1.r_zyx, k.r);
        Vhcl_Car4AxleFlex_MV_Fr1_Tr2Fr0_Calc();
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(car.Fr1.Tr2Fr0[i], k.R[i], 1e-16) << "element " << i;
    }
    const double r[3] = {0.3, PI / 2, -0.4};
    set3(car.Fr1.r_zyx, r);
    Vhcl_Car4AxleFlex_MV_Fr1_Tr2Fr0_Calc();
    EXPECT_EQ(car.Fr1.Tr2Fr0[6], -1.0);
    EXPECT_NEAR(car.Fr1.Tr2Fr0[7], 0.0, 1e-16);
    EXPECT_NEAR(car.Fr1.Tr2Fr0[8], 0.0, 1e-16);

    set3(car.Fr1.r_zyx, keptAngles);
    std::memcpy(car.Fr1.Tr2Fr0, keptR, sizeof keptR);
    EXPECT_EQ(std::memcmp(static_cast<const void*>(&car), before.data(), sizeof car), 0);
}

/* The print: the title line and 26 rows, the upper triangle as zeros, the accelerations as
 * their fields hold them (the joint's from FlexJoint.qpp, FL2's on row 14). */
TEST(VhclCar4AxleFlex, ThePrint)
{
    loadReference(File, 0);
    solve();
    car.FlexJoint.qpp[0] = 44.5;
    car.FlexJoint.qpp[1] = 55.5;
    corner(6)->q[2] = 111.5;
    car.Mount[MOUNT_CAB].a[0] = 222.5;
    car.Mount[MOUNT_PLF].ray = 333.5;
    car.A[0][5] = 77.0;   /* the upper triangle is never printed */
    LogCatcher log;
    Vhcl_Car4AxleFlex_Log_AnB(nullptr);
    const std::string text = LogCatcher::text();
    const std::vector<std::string> lines = logLines(text);
    ASSERT_EQ(lines.size(), static_cast<size_t>(N + 1)) << text;
    EXPECT_NE(lines[0].find("car: A * qpp = B:  "), std::string::npos);
    for (int i = 0; i < N; i++) {
        const std::vector<std::string> w = words(lines[1 + i]);
        ASSERT_EQ(w.size(), static_cast<size_t>(1 + N + 3)) << lines[1 + i];
        EXPECT_EQ(w[0], std::to_string(i) + ":");
        for (int j = i + 1; j < N; j++)
            EXPECT_EQ(w[1 + j], "0") << "row " << i << ", column " << j;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", car.B[i]);
        EXPECT_EQ(w[N + 3], buf) << "row " << i;
    }
    char a00[64];
    std::snprintf(a00, sizeof a00, "%g", car.A[0][0]);
    EXPECT_EQ(words(lines[1])[1], a00);
    EXPECT_EQ(words(lines[1 + 6])[N + 1], "44.5");
    EXPECT_EQ(words(lines[1 + 7])[N + 1], "55.5");
    EXPECT_EQ(words(lines[1 + ROW_FL2])[N + 1], "111.5");
    EXPECT_EQ(words(lines[1 + ROW_CAB])[N + 1], "222.5");
    EXPECT_EQ(words(lines[1 + 25])[N + 1], "333.5");
}

/* Model id 1 with axle code 2 selects this variant's four functions whichever bodies are
 * mounted. */
TEST(VhclCar4AxleFlex, SelectedForTheFlexibleFourAxleVehicle)
{
    const int keptId = VehicleModelId, keptAxle = Vehicle_nAxle;
    resetCar();
    for (int cab : {0, 1})
        for (int plf : {0, 1}) {
            SCOPED_TRACE("cab " + std::to_string(cab) + ", platform " + std::to_string(plf));
            VehicleModelId = 1;
            Vehicle_nAxle = 2;
            car.Mount[MOUNT_CAB].Active = cab;
            car.Mount[MOUNT_PLF].Active = plf;
            Car_SelectEquations();
            EXPECT_EQ(Vhcl_MV_Kin_Calc, Vhcl_Car4AxleFlex_MV_Kin_Calc);
            EXPECT_EQ(Vhcl_MV_Dyn_Calc, Vhcl_Car4AxleFlex_MV_Dyn_Calc);
            EXPECT_EQ(Vhcl_MV_Fr1_Tr2Fr0_Calc, Vhcl_Car4AxleFlex_MV_Fr1_Tr2Fr0_Calc);
            EXPECT_EQ(Vhcl_Log_AnB, Vhcl_Car4AxleFlex_Log_AnB);
        }
    VehicleModelId = keptId;
    Vehicle_nAxle = keptAxle;
    resetCar();
    Car_SelectEquations();
}

} // namespace vhcl4axleflex
