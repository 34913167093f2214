/* The three-axle vehicle with a flexible frame (variant Car3AxleFlex) against its sympy reference
 * (kane_car.py flex3) and the cases whose answer is known exactly: the resting and yawing
 * vehicle, single loads and the rows they reach, the pattern of A, the kinematics of the joint
 * rate, the frame accelerations as rates of the frame velocities, the solver, the rotation and
 * the print. */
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
namespace vhcl3axleflex {

using namespace vhclfix;

constexpr double PI = 3.14159265358979323846;
constexpr int N = 24;
constexpr int NC = 6;
constexpr int ROW_WHEEL = 8, ROW_CAB = 14, ROW_PLF = 19;
const char* const File = "kane_car3axleflex.txt";
const std::vector<int> Mounts = {MOUNT_CAB, MOUNT_PLF};

void solve()
{
    Vhcl_Car3AxleFlex_MV_Kin_Calc();
    Vhcl_Car3AxleFlex_MV_Dyn_Calc();
}

std::vector<double> rightSide()
{
    solve();
    return std::vector<double>(car.B, car.B + N);
}

std::vector<double> qppNow()
{
    return solvedQpp(Mounts, NC, true);
}

std::vector<MassRec> records()
{
    return flexRecords(NC, Mounts);
}

void noWeights()
{
    clearWeights(NC, Mounts);
}

/* The lower triangle's evaluated entries: the rest are structural zeros. */
bool evaluated(int i, int j)
{
    if (i < 3)
        return i == j;
    if (i < 8)
        return !(i == 5 && j == 2);
    if (i < ROW_CAB)   /* wheels: the carrying half's rows and the diagonal */
        return j < (i < 10 ? 6 : 8) || j == i;
    const int first = i < ROW_PLF ? ROW_CAB : ROW_PLF;
    return j < (i < ROW_PLF ? 6 : 8) || j >= first;
}

TEST(VhclCar3AxleFlex, MatchesTheKaneReference)
{
    EXPECT_GE(checkAgainstReference(File, Vhcl_Car3AxleFlex_MV_Kin_Calc,
                                    Vhcl_Car3AxleFlex_MV_Dyn_Calc), 5);
}

/* At rest with gravity alone: the weights' sum on row 2, their moments about the Fr1A origin on
 * rows 3..5, and free fall; also with cab and platform left as the unmounted placeholders,
 * whose rows must stay solvable. */
TEST(VhclCar3AxleFlex, AtRestTheWeightsGiveFreeFall)
{
    struct Case {
        int state;
        bool unmounted;
    } const cases[] = {{0, false}, {2, false}, {4, false}, {5, true}};
    for (const Case& c : cases) {
        const int s = c.state;
        SCOPED_TRACE("state " + std::to_string(s) + (c.unmounted ? ", unmounted bodies" : ""));
        weightsOnlyFrom(File, s);
        if (c.unmounted) {
            for (int b : Mounts) {
                tMount& mt = car.Mount[b];
                double J[3];
                set3(J, mt.JointPos);
                MountTest_Placeholder(&mt);
                set3(mt.JointPos, J);
            }
        }
        solve();
        if (c.unmounted) {
            for (int i = ROW_CAB; i < N; i++)
                EXPECT_GT(car.A[i][i], 0.0) << "row " << i;
        }
        double W = 0.0, m = 0.0, M[3] = {0.0, 0.0, 0.0};
        const std::vector<MassRec> recs = records();
        ASSERT_EQ(recs.size(), 18u);
        for (const MassRec& r : recs) {
            W += r.body->weight;
            m += r.body->mass;
            const double w[3] = {0.0, 0.0, r.body->weight};
            double rw[3];
            cross(r.r, w, rw);
            for (int i = 0; i < 3; i++)
                M[i] += rw[i];
        }
        EXPECT_EQ(car.B[0], 0.0);
        EXPECT_EQ(car.B[1], 0.0);
        EXPECT_NEAR(car.B[2], W, 1e-12 * std::fabs(W));
        EXPECT_NEAR(W, -G * m, 1e-12 * std::fabs(W));
        const double psi = car.Fr1.r_zyx[2];
        const double ax[3][3] = {{car.Fr1.Tr2Fr0[0], car.Fr1.Tr2Fr0[3], car.Fr1.Tr2Fr0[6]},
                                 {-std::sin(psi), std::cos(psi), 0.0},
                                 {0.0, 0.0, 1.0}};
        const double mScale = maxAbs(M, 3);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(car.B[3 + i], dot(ax[i], M), 1e-12 * mScale) << "row " << 3 + i;
        const std::vector<double> q = qppNow();
        for (int i = 0; i < N; i++)
            EXPECT_NEAR(q[i], i == 2 ? -G : 0.0, 1e-12) << "row " << i;
    }
}

/* Only the yaw rate, no loads, no weights: the centripetal forces of the records' centres. */
TEST(VhclCar3AxleFlex, YawRateAloneGivesTheCentripetalForces)
{
    for (int s : {1, 3}) {
        SCOPED_TRACE("state " + std::to_string(s));
        weightsOnlyFrom(File, s);
        noWeights();
        const double r = 0.7;
        car.Fr1.rv_zyx[2] = r;
        solve();
        double mx = 0.0, my = 0.0, scale = 0.0;
        for (const MassRec& rec : records()) {
            mx += rec.body->mass * rec.r[0];
            my += rec.body->mass * rec.r[1];
            scale += std::fabs(rec.body->mass) * (std::fabs(rec.r[0]) + std::fabs(rec.r[1]));
        }
        EXPECT_NEAR(car.B[0], r * r * mx, 1e-12 * r * r * scale);
        EXPECT_NEAR(car.B[1], r * r * my, 1e-12 * r * r * scale);
        EXPECT_NEAR(car.B[2], 0.0, 1e-12 * r * r * scale);
    }
}

/* One load at a time on a resting, weightless vehicle: the rows it reaches. want holds the
 * rows with a known value (CHANGES: must change); every other row must stay exactly 0. */
TEST(VhclCar3AxleFlex, EachLoadReachesItsRowsOnly)
{
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<std::map<int, double>()> want;
    };
    const double T[2] = {1800.0, -950.0}, g[5] = {400.0, -300.0, 900.0, 150.0, -220.0};
    const double F[3] = {700.0, -1200.0, 2500.0};
    auto rowsOf = [](std::initializer_list<int> rows) {
        std::map<int, double> m;
        for (int r : rows)
            m[r] = CHANGES;
        return m;
    };
    const Case cases[] = {
        {"joint torque",
         [&] {
             car.FlexJoint.Trq_B2A[0] = T[0] - 300.0;
             car.FlexJoint.Trq_B2A_ext[0] = 300.0;
             car.FlexJoint.Trq_B2A[1] = T[1];
         },
         [&] {
             return std::map<int, double>{{6, -T[0]}, {7, -std::cos(car.FlexJoint.q[0]) * T[1]}};
         }},
        {"GenFrc0 of FL", [] { corner(0)->GenFrc[0] = 1234.5; },
         [] { return std::map<int, double>{{8, 1234.5}}; }},
        {"cab's generalized pair, t = 0",
         [&] {
             tMount& cab = car.Mount[MOUNT_CAB];
             std::fill(cab.t, cab.t + 3, 0.0);
             for (int i = 0; i < MOUNT_NGENFRC; i++)
                 MountTest_SetGenFrc(&cab, i, g[i]);
         },
         [&] {
             return std::map<int, double>{{14, g[0]}, {15, g[1]}, {16, g[2]}, {17, g[3]},
                                          {18, std::cos(car.Mount[MOUNT_CAB].rx) * g[4]}};
         }},
        {"force on FL's carrier", [&] { set3(corner(0)->Frc2C_2, F); },
         [&] { return rowsOf({0, 1, 2, 3, 4, 5, 8}); }},
        {"force on RL2's carrier", [&] { set3(corner(4)->Frc2C_2, F); },
         [&] { return rowsOf({0, 1, 2, 3, 4, 5, 6, 7, 12}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        weightsOnlyFrom(File, 2);
        noWeights();
        ASSERT_NE(car.FlexJoint.q[0], 0.0);
        c.set();
        const std::vector<double> B = rightSide();
        const std::map<int, double> want = c.want();
        const double tol = 1e-12 * maxAbs(B.data(), B.size());
        for (int i = 0; i < N; i++) {
            const auto w = want.find(i);
            if (w == want.end())
                EXPECT_EQ(B[i], 0.0) << "row " << i;
            else if (std::isnan(w->second))
                EXPECT_GT(std::fabs(B[i]), 1e-3) << "row " << i << " must change";
            else
                EXPECT_NEAR(B[i], w->second, tol) << "row " << i;
        }
    }
}

/* The pattern of A: 182 evaluated entries, 118 structural zeros written as +0.0 over whatever
 * was there, nothing else of car.A and car.B touched; the telling entries. */
TEST(VhclCar3AxleFlex, MassMatrixPatternAndTellingEntries)
{
    for (int s : {0, 3}) {
        SCOPED_TRACE("state " + std::to_string(s));
        loadReference(File, s);
        for (auto& row : car.A)
            std::fill(row, row + CAR_NEQ, -7.0);
        std::fill(car.B, car.B + CAR_NEQ, -7.0);
        solve();
        int nEval = 0, nZero = 0;
        for (int i = 0; i < CAR_NEQ; i++)
            for (int j = 0; j < CAR_NEQ; j++) {
                const double a = car.A[i][j];
                if (i >= N || j > i) {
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
        EXPECT_EQ(nEval, 182);
        EXPECT_EQ(nZero, 118);
        EXPECT_EQ(car.B[24], -7.0);
        EXPECT_EQ(car.B[25], -7.0);

        /* the ten entries that vanish in exact arithmetic hold rounding residues only */
        const int residues[10][2] = {{14, 3},  {15, 14}, {16, 14}, {16, 15}, {17, 14},
                                     {20, 7},  {20, 19}, {21, 19}, {21, 20}, {22, 19}};
        for (const auto& e : residues)
            EXPECT_NEAR(car.A[e[0]][e[1]], 0.0, 1e-12 * car.A[0][0]) << e[0] << "," << e[1];

        /* FL's diagonal: m |transDq0|^2 + n' I n', n' = Tr2Fr1^T omegaDq0 */
        const tSuspCorner* fl = corner(0);
        const double* R = fl->eqIn.rot;
        const double* w = fl->eqIn.omegaDq0;
        double n[3], In[3];
        for (int i = 0; i < 3; i++)
            n[i] = R[i] * w[0] + R[3 + i] * w[1] + R[6 + i] * w[2];
        for (int i = 0; i < 3; i++)
            In[i] = fl->carrier.I[i][0] * n[0] + fl->carrier.I[i][1] * n[1]
                + fl->carrier.I[i][2] * n[2];
        const double a88 = fl->carrier.mass * dot(fl->eqIn.transDq0, fl->eqIn.transDq0)
            + dot(n, In);
        EXPECT_NEAR(car.A[8][8], a88, 1e-12 * a88);

        /* the cab's pitch: sum of m (p_x^2 + p_z^2) + I_yy over its three records */
        const tMount& cab = car.Mount[MOUNT_CAB];
        double a1818 = 0.0;
        const std::pair<const tMassBody*, const double*> cabRecs[3] = {
            {&cab.RelBody, cab.RelBody.pos}, {&cab.TrimLoad, cab.TrimLoadPos0},
            {&cab.Load, cab.Load.pos}};
        for (const auto& [b, p] : cabRecs)
            a1818 += b->mass * (p[0] * p[0] + p[2] * p[2]) + b->I[1][1];
        EXPECT_NEAR(car.A[18][18], a1818, 1e-12 * a1818);
    }
}

/* The joint rate alone: the front half and what it carries keep still, the rear half turns
 * about the joint's x axis through the joint point. */
TEST(VhclCar3AxleFlex, TheJointRateAloneTurnsTheRearHalfAboutTheJointPoint)
{
    weightsOnlyFrom(File, 1);
    const double bvx = 0.8;
    car.FlexJoint.qp[0] = bvx;
    Vhcl_CarFlex_MV_Kin_Calc();   /* another variant's workspace: this one must not need it */
    Vhcl_Car3AxleFlex_MV_Kin_Calc();
    for (const tBodyFrame* f : {&car.Fr1, &corner(0)->frame, &corner(1)->frame,
                                &car.Mount[MOUNT_CAB].Frame})
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(f->omega_0[i], 0.0) << i;
            EXPECT_EQ(f->v_0[i], 0.0) << i;
        }
    const double* RA = car.Fr1.Tr2Fr0;
    const double wa[3] = {bvx * RA[0], bvx * RA[3], bvx * RA[6]};
    double Rp[3], v[3], vJ[3];
    mulMV(car.Fr1B.Tr2Fr0, car.FlexJoint.pos, Rp);
    cross(wa, Rp, v);
    cross(car.Fr1B.omega_0, Rp, vJ);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(car.Fr1B.omega_0[i], wa[i], 1e-15) << i;
        EXPECT_NEAR(car.Fr1B.v_0[i], -v[i], 1e-14) << i;
        EXPECT_NEAR(car.Fr1B.v_0[i] + vJ[i], 0.0, 1e-14) << i;   /* the joint point at rest */
    }
    for (int k = 2; k < NC; k++)
        EXPECT_GT(maxAbs(corner(k)->frame.v_0, 3), 1e-3) << "rear corner " << k;
    EXPECT_GT(maxAbs(car.Mount[MOUNT_PLF].Frame.v_0, 3), 1e-3);
}

/* a_0 and alpha_0 of every frame are the rates of its v_0 and omega_0 along the solved motion
 * (corner paths straight in q0, no relative bias accelerations); a system without rates, loads
 * and weights gives zero accelerations everywhere. */
TEST(VhclCar3AxleFlex, FrameAccelerationsAreTheRatesOfTheFrameVelocities)
{
    loadReference(File, 3);
    for (int k = 0; k < NC; k++)
        std::fill(corner(k)->eqIn.bias, corner(k)->eqIn.bias + 6, 0.0);
    solve();
    const std::vector<double> qpp = qppNow();
    expectFlexAccelerationsAreRates(qpp, NC, ROW_WHEEL, Mounts, ROW_CAB,
                                    Vhcl_Car3AxleFlex_MV_Kin_Calc);

    weightsOnlyFrom(File, 3);
    noWeights();
    solve();
    for (double q : qppNow())
        EXPECT_EQ(q, 0.0);
    for (const tBodyFrame* f : flexFrames(NC, Mounts))
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(f->a_0[i], 0.0);
            EXPECT_EQ(f->alpha_0[i], 0.0);
        }
}

/* The solver on the 24-row pattern: a diagonal system shows one reciprocal per pivot, rows 1
 * and 2 sharing row 0's (5 * (1/3) is ...665, 5 / 3 would be ...667); the reference system. */
TEST(VhclCar3AxleFlex, SolverOfTheTwentyFourRowPattern)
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
    checkSolverReference("kane_solve24flex.txt", N);
}

/* The rotation alone writes Fr1's matrix and nothing else; the print shows 24 rows. */
TEST(VhclCar3AxleFlex, RotationAndThePrint)
{
    loadReference(File, 0);
    solve();
    std::vector<unsigned char> before(sizeof car);
    std::memcpy(before.data(), static_cast<const void*>(&car), sizeof car);
    double keptR[9], keptAngles[3];
    std::memcpy(keptR, car.Fr1.Tr2Fr0, sizeof keptR);
    set3(keptAngles, car.Fr1.r_zyx);
    const double r[3] = {0.3, PI / 2, -0.4};
    set3(car.Fr1.r_zyx, r);
    Vhcl_Car3AxleFlex_MV_Fr1_Tr2Fr0_Calc();
    EXPECT_EQ(car.Fr1.Tr2Fr0[6], -1.0);
    EXPECT_NEAR(car.Fr1.Tr2Fr0[7], 0.0, 1e-16);
    EXPECT_NEAR(car.Fr1.Tr2Fr0[8], 0.0, 1e-16);
    set3(car.Fr1.r_zyx, keptAngles);
    std::memcpy(car.Fr1.Tr2Fr0, keptR, sizeof keptR);
    EXPECT_EQ(std::memcmp(static_cast<const void*>(&car), before.data(), sizeof car), 0);

    corner(0)->q[2] = 111.5;
    car.Mount[MOUNT_CAB].a[0] = 222.5;
    car.Mount[MOUNT_PLF].ray = 333.5;
    car.A[0][5] = 77.0;   /* the upper triangle is never printed */
    LogCatcher log;
    Vhcl_Car3AxleFlex_Log_AnB(nullptr);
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
    EXPECT_EQ(words(lines[1 + 8])[N + 1], "111.5");
    EXPECT_EQ(words(lines[1 + 14])[N + 1], "222.5");
    EXPECT_EQ(words(lines[1 + 23])[N + 1], "333.5");
}

} // namespace vhcl3axleflex
