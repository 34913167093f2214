/* The rigid four-axle vehicle's equations (variant Car4Axle) against the sympy reference
 * (kane_car.py truck4) and the cases whose answer is known exactly; the solver on fixed systems;
 * the vehicle loads of the run reaching the mounted bodies. */
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/Vehicle.h"
#include "vehicle/generated/KaneAsm.h"
#include "vehicle/generated/VhclEquations.h"
#include "vehicle/generated/tests/MountTestUtil.h"
#include "vehicle/generated/tests/VhclFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

/* a namespace of its own: the test files are compiled together */
namespace vhcl4axle {

using namespace vhclfix;

constexpr int N = 24;
constexpr int NC = 8;
constexpr int ROW_CAB = 14, ROW_PLF = 19;
constexpr double PI = 3.14159265358979323846;
const char* const File = "kane_car4axle.txt";
const std::vector<int> Mounts = {MOUNT_CAB, MOUNT_PLF};

void solve()
{
    Vhcl_Car4Axle_MV_Kin_Calc();
    Vhcl_Car4Axle_MV_Dyn_Calc();
}

/* Reference state s loaded into the car; its expectations. */
RefState loadRef(int s)
{
    const auto rows = fixtureRows(File);
    size_t at = 0;
    RefState ref;
    for (int i = 0; i <= s; i++) {
        ref = RefState{};
        loadState(rows, at, &ref);
    }
    return ref;
}

int nStates()
{
    const auto rows = fixtureRows(File);
    int n = 0;
    for (const auto& r : rows)
        n += r[0] == "end";
    return n;
}

/* Lower-triangle entries that the pattern of the rows makes zero whatever the state. */
bool structuralZero(int i, int j)
{
    auto group = [](int k) { return k < 6 ? 0 : k < 14 ? 1 : k < ROW_PLF ? 2 : 3; };
    if ((i == 1 && j == 0) || (i == 2 && j < 2) || (i == 5 && j == 2))
        return true;
    const int gi = group(i), gj = group(j);
    if (gi == 0 || gj == 0)
        return false;
    if (gi == 1 || gj == 1)
        return i != j;         /* a carrier couples with the car body and itself only */
    return gi != gj;           /* cab and platform do not couple */
}

/* Everything the call writes: A, B, the accelerations and every frame. */
std::vector<double> outputs()
{
    std::vector<double> v;
    for (int i = 0; i < N; i++)
        v.insert(v.end(), car.A[i], car.A[i] + i + 1);
    v.insert(v.end(), car.B, car.B + N);
    const std::vector<double> q = solvedQpp(Mounts, NC);
    v.insert(v.end(), q.begin(), q.end());
    std::vector<const tBodyFrame*> frames = {&car.Fr1, &car.Fr1B, &car.Mount[MOUNT_CAB].Frame,
                                             &car.Mount[MOUNT_PLF].Frame};
    for (int k = 0; k < NC; k++)
        frames.push_back(&corner(k)->frame);
    for (const tBodyFrame* f : frames)
        for (const double* x : {f->t_0, f->v_0, f->a_0, f->omega_0, f->alpha_0})
            v.insert(v.end(), x, x + 3);
    for (const tBodyFrame* f : frames)
        v.insert(v.end(), f->Tr2Fr0, f->Tr2Fr0 + 9);
    return v;
}

TEST(VhclCar4Axle, MatchesTheKaneReference)
{
    EXPECT_GE(checkAgainstReference(File, Vhcl_Car4Axle_MV_Kin_Calc, Vhcl_Car4Axle_MV_Dyn_Calc),
              5);
}

/* A car whose twenty mass records are 1 kg each, everything else zero. */
TEST(VhclCar4Axle, MassMatrixOfUnitMasses)
{
    resetCar();
    for (tCarBodyPart* p : {&car.PartA, &car.PartB})
        for (tMassBody* b : {&p->Body, &p->TrimLoads, &p->VhclLoads})
            b->mass = 1.0;
    for (int k = 0; k < NC; k++) {
        corner(k)->carrier.mass = 1.0;
        for (int i = 0; i < 9; i++)
            corner(k)->eqIn.rot[i] = i % 4 == 0 ? 1.0 : 0.0;
    }
    for (int b : Mounts)
        for (tMassBody* r : {&car.Mount[b].RelBody, &car.Mount[b].TrimLoad, &car.Mount[b].Load})
            r->mass = 1.0;
    solve();

    std::map<std::pair<int, int>, double> want = {{{0, 0}, 20.0}, {{1, 1}, 20.0},
                                                  {{2, 2}, 20.0}};
    for (int base : {ROW_CAB, ROW_PLF})
        for (int i = 0; i < 3; i++) {
            want[{base + i, base + i}] = 3.0;
            want[{base + i, i}] = 3.0;
        }
    for (int i = 0; i < N; i++)
        for (int j = 0; j <= i; j++) {
            const auto w = want.find({i, j});
            EXPECT_EQ(car.A[i][j], w == want.end() ? 0.0 : w->second) << i << "," << j;
        }
}

TEST(VhclCar4Axle, AnUnconfiguredCabKeepsItsPlaceholderRows)
{
    loadRef(0);
    tMount& cab = car.Mount[MOUNT_CAB];
    const std::vector<double> J(cab.JointPos, cab.JointPos + 3);
    MountTest_Placeholder(&cab);   /* as the mounts leave a cab the data do not define */
    set3(cab.JointPos, J.data());
    solve();
    for (int i = ROW_CAB; i < ROW_CAB + 5; i++)
        EXPECT_NEAR(car.A[i][i], 1e-9, 1e-21) << "row " << i;
    for (double q : solvedQpp(Mounts, NC))
        EXPECT_TRUE(std::isfinite(q));
}

TEST(VhclCar4Axle, WritesOnlyTheLowerTriangleAndItsStructuralZerosAsPlusZero)
{
    const double residues[][2] = {{14, 3}, {19, 3}, {15, 14}, {16, 14}, {16, 15},
                                  {20, 19}, {21, 19}, {21, 20}, {17, 14}, {22, 19}};
    int nonZeroResidues = 0;
    for (int s = 0, n = nStates(); s < n; s++) {
        loadRef(s);
        car.A[0][1] = 11.0;
        car.A[25][25] = 22.0;
        car.A[24][3] = 23.0;
        car.B[24] = 33.0;
        car.B[25] = 44.0;
        /* the last call's values must not leak: every structural zero starts non-zero */
        for (int i = 0; i < N; i++)
            for (int j = 0; j <= i; j++)
                car.A[i][j] = -1.0;
        solve();
        EXPECT_EQ(car.A[0][1], 11.0);
        EXPECT_EQ(car.A[25][25], 22.0);
        EXPECT_EQ(car.A[24][3], 23.0);
        EXPECT_EQ(car.B[24], 33.0);
        EXPECT_EQ(car.B[25], 44.0);

        int zeros = 0;
        double scale = 0.0;
        for (int i = 0; i < N; i++)
            for (int j = 0; j <= i; j++) {
                scale = std::max(scale, std::fabs(car.A[i][j]));
                if (!structuralZero(i, j))
                    continue;
                zeros++;
                EXPECT_EQ(car.A[i][j], 0.0) << i << "," << j << ", state " << s;
                EXPECT_FALSE(std::signbit(car.A[i][j])) << i << "," << j << ", state " << s;
            }
        EXPECT_EQ(zeros, 137);
        EXPECT_EQ(car.A[1][1], car.A[0][0]);
        EXPECT_EQ(car.A[2][2], car.A[0][0]);
        /* zero only up to rounding: formed by the general rule like any other entry */
        for (const auto& r : residues) {
            const double a = car.A[static_cast<int>(r[0])][static_cast<int>(r[1])];
            EXPECT_LE(std::fabs(a), 1e-13 * scale) << r[0] << "," << r[1];
            nonZeroResidues += a != 0.0;
        }
    }
    EXPECT_GT(nonZeroResidues, 0);
}

/* The right side of single loads on an otherwise empty car at rest: every entry but the named
 * ones is zero. */
TEST(VhclCar4Axle, RightSideOfSingleLoads)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::map<int, double> want;
    };
    auto aLoad = [](double x, double z) {
        tMassBody& L = car.PartA.VhclLoads;
        L.mass = 100.0;
        L.weight = -980.6;
        L.pos[0] = x;
        L.pos[2] = z;
    };
    tMount& cab = car.Mount[MOUNT_CAB];
    const Case cases[] = {
        {"A.Load above the origin", [&] { aLoad(0.0, 0.5); }, {{2, -980.6}}},
        {"A.Load above the origin, rolling", [&] { aLoad(0.0, 0.5); car.Fr1.rv_zyx[0] = 2.0; },
         {{2, -780.6}}},
        {"A.Load ahead, yawing", [&] { aLoad(1.0, 0.0); car.Fr1.rv_zyx[2] = 1.0; },
         {{0, 100.0}, {2, -980.6}, {4, 980.6}}},
        {"FL jack",
         [] {
             car.Jack[0].Frc[2] = 1000.0;
             set3(car.Jack[0].Sensor.pos, std::vector<double>{1.5, 0.8, -0.3}.data());
         },
         {{2, 1000.0}, {3, 800.0}, {4, -1500.0}}},
        {"cab joint force f0", [&] { MountTest_SetGenFrc(&cab, 0, -1.0); }, {{ROW_CAB, -1.0}}},
        /* the pair's points lie R t apart: -e . ((R t) x F) = -e . ((0.1, 0, 0.2) x (1, 0, 0)) */
        {"cab joint force f0, displaced",
         [&] {
             cab.t[0] = 0.1;
             cab.t[2] = 0.2;
             MountTest_SetGenFrc(&cab, 0, -1.0);
         },
         {{4, -0.2}, {ROW_CAB, -1.0}}},
        {"cab joint torques f3, f4",
         [&] {
             cab.rx = 0.3;
             MountTest_SetGenFrc(&cab, 3, -2.0);
             MountTest_SetGenFrc(&cab, 4, -3.0);
         },
         {{ROW_CAB + 3, -2.0}, {ROW_CAB + 4, -3.0 * std::cos(0.3)}}},
    };
    for (const Case& c : cases) {
        resetCar();
        c.setUp();
        solve();
        for (int i = 0; i < N; i++) {
            const auto w = c.want.find(i);
            EXPECT_NEAR(car.B[i], w == c.want.end() ? 0.0 : w->second, 1e-9)
                << c.name << ", row " << i;
        }
    }
}

/* What the rigid vehicle must not read: the joint point of the rear frame part, the joint
 * torque between the parts, the engine's support torque. */
TEST(VhclCar4Axle, RearFrameJointAndEngineSupportChangeNothing)
{
    loadRef(1);
    solve();
    const std::vector<double> before = outputs();
    EXPECT_NE(car.FlexJoint.pos[0], 0.0);   /* the reference moved it already */
    const double moved[3] = {-7.0, 2.5, 1.5};
    set3(car.FlexJoint.pos, moved);
    car.FlexJoint.Trq_B2A[0] = 4000.0;
    car.FlexJoint.Trq_B2A[1] = -2500.0;
    car.Trq_Supp2BdyEng[0] = 900.0;
    car.Trq_Supp2BdyEng[1] = -700.0;
    solve();
    const std::vector<double> after = outputs();
    ASSERT_EQ(after.size(), before.size());
    const double scale = maxAbs(before.data(), before.size());
    for (size_t i = 0; i < before.size(); i++)
        EXPECT_NEAR(after[i], before[i], 1e-12 * scale) << "output " << i;
    EXPECT_EQ(std::memcmp(car.Fr1B.omega_0, car.Fr1.omega_0, sizeof car.Fr1.omega_0), 0);
    EXPECT_EQ(std::memcmp(car.Fr1B.Tr2Fr0, car.Fr1.Tr2Fr0, sizeof car.Fr1.Tr2Fr0), 0);
}

tKaneSys diagonal(double d, double b)
{
    tKaneSys sys;
    Kane_Begin(&sys, N);
    for (int i = 0; i < N; i++) {
        sys.A[i][i] = d;
        sys.B[i] = b;
    }
    return sys;
}

TEST(KaneSolve, MultipliesByReciprocalPivotsAndRowsOneAndTwoShareRowZeros)
{
    tKaneSys sys = diagonal(3.0, 5.0);
    double qpp[N];
    Kane_Solve(&sys, qpp);
    for (int i = 0; i < N; i++)
        EXPECT_EQ(qpp[i], 1.6666666666666665) << "row " << i;   /* 5/3 is ...667 */
    EXPECT_NE(qpp[0], 5.0 / 3.0);

    /* the translations' pivots are row 0's, whatever rows 1 and 2 hold */
    sys.A[1][1] = sys.A[2][2] = 4.0;
    Kane_Solve(&sys, qpp);
    EXPECT_EQ(qpp[1], qpp[0]);
    EXPECT_EQ(qpp[2], qpp[0]);
}

TEST(KaneSolve, AZeroPivotIsNotTestedAndGivesNonFiniteAccelerations)
{
    tKaneSys sys = diagonal(3.0, 5.0);
    sys.A[8][8] = 0.0;
    double qpp[N];
    const int nErr = Log_nError;
    Kane_Solve(&sys, qpp);
    EXPECT_FALSE(std::isfinite(qpp[8]));
    EXPECT_EQ(Log_nError, nErr);
}

TEST(KaneSolve, SolvesTheReferenceSystemOfTheTrucksPattern)
{
    checkSolverReference("kane_solve24.txt", N);
}

TEST(VhclCar4Axle, KinematicsOfKnownPoses)
{
    resetCar();
    car.Fr1.r_zyx[2] = PI / 2;
    set3(car.Fr1.t_0, std::vector<double>{10.0, 20.0, 0.3}.data());
    for (int k = 0; k < NC; k++) {
        tSuspCorner* c = corner(k);
        for (int i = 0; i < 9; i++)
            c->eqIn.rot[i] = i % 4 == 0 ? 1.0 : 0.0;
        c->carrierPos[0] = 1.0;
        c->carrierPos[1] = 0.5 - k;   /* each slot its own point */
    }
    Vhcl_Car4Axle_MV_Kin_Calc();
    EXPECT_EQ(car.Fr1.Tr2Fr0[0], std::cos(PI / 2));   /* about 6.1e-17, not 0 */
    EXPECT_EQ(car.Fr1.Tr2Fr0[4], std::cos(PI / 2));
    for (int k = 0; k < NC; k++) {
        const double want[3] = {9.5 + k, 21.0, 0.3};
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(corner(k)->frame.t_0[i], want[i], 1e-14) << "slot " << k;
    }

    resetCar();
    tMount& cab = car.Mount[MOUNT_CAB];
    cab.rx = 0.2;
    cab.rvx = 1.0;
    cab.rvy = 2.0;
    Vhcl_Car4Axle_MV_Kin_Calc();
    const double want[3] = {1.0, 2.0 * std::cos(0.2), 2.0 * std::sin(0.2)};
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(cab.Frame.omega_0[i], want[i], 1e-15) << i;
}

/* Every frame's alpha_0 against the rate of its omega_0, and the carriers' and mounted bodies'
 * a_0 against the rate of their v_0, over +/- 1e-6 s of the solved motion. */
TEST(VhclCar4Axle, FrameAccelerationsAreTheRatesOfTheFrameVelocities)
{
    loadRef(2);
    PathCorner pc[NC];
    for (int k = 0; k < NC; k++) {
        const double s = 1.0 + 0.2 * k;
        pc[k] = {{0.04 * s, -0.02, 0.96}, {0.25, -0.15 * s, 0.1}, {0.6, 0.0, 0.8},
                 0.15 * s, -0.6, {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0}};
        pc[k].apply(corner(k), 0.02 * (k - 3), 0.3 * (k % 3) - 0.4);
    }
    solve();
    const std::vector<double> qpp = solvedQpp(Mounts, NC);
    std::vector<const tBodyFrame*> frames = {&car.Fr1};
    for (int k = 0; k < NC; k++)
        frames.push_back(&corner(k)->frame);
    for (int b : Mounts)
        frames.push_back(&car.Mount[b].Frame);
    std::vector<std::vector<double>> acc;   /* per frame alpha_0, then a_0 (not for Fr1) */
    for (size_t f = 0; f < frames.size(); f++) {
        acc.emplace_back(frames[f]->alpha_0, frames[f]->alpha_0 + 3);
        if (f > 0)
            acc.emplace_back(frames[f]->a_0, frames[f]->a_0 + 3);
    }
    static tCarPriv keep;
    keep = car;

    const double h = 1e-6;
    std::vector<std::vector<double>> rate[2];
    for (int side = 0; side < 2; side++) {
        const double dt = side == 0 ? h : -h;
        car = keep;
        advance(qpp, dt, Mounts, ROW_CAB);
        for (int k = 0; k < NC; k++) {
            tSuspCorner* c = corner(k);
            const double q = c->q[0] + dt * c->q[1] + 0.5 * dt * dt * qpp[6 + k];
            pc[k].apply(c, q, c->q[1] + dt * qpp[6 + k]);
        }
        Vhcl_Car4Axle_MV_Kin_Calc();
        for (size_t f = 0; f < frames.size(); f++) {
            rate[side].emplace_back(frames[f]->omega_0, frames[f]->omega_0 + 3);
            if (f > 0)
                rate[side].emplace_back(frames[f]->v_0, frames[f]->v_0 + 3);
        }
    }
    for (size_t k = 0; k < acc.size(); k++) {
        const double scale = std::max(maxAbs(acc[k].data(), 3), 1e-3);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR((rate[0][k][i] - rate[1][k][i]) / (2 * h), acc[k][i], 1e-6 * scale)
                << "vector " << k << ", axis " << i;
    }
}

TEST(VhclCar4Axle, IsSelectedForRigidFourAxleVehiclesAndFillsTheFieldsOfItsRows)
{
    const int keepId = VehicleModelId, keepAxle = Vehicle_nAxle;
    for (int id : {0, 7}) {
        LogCatcher log;
        VehicleModelId = id;
        Vehicle_nAxle = 2;
        Vhcl_MV_Kin_Calc = nullptr;
        Vhcl_MV_Dyn_Calc = nullptr;
        Vhcl_MV_Fr1_Tr2Fr0_Calc = nullptr;
        Vhcl_Log_AnB = nullptr;
        Car_SelectEquations();
        EXPECT_EQ(Vhcl_MV_Kin_Calc, &Vhcl_Car4Axle_MV_Kin_Calc) << id;
        EXPECT_EQ(Vhcl_MV_Dyn_Calc, &Vhcl_Car4Axle_MV_Dyn_Calc) << id;
        EXPECT_EQ(Vhcl_MV_Fr1_Tr2Fr0_Calc, &Vhcl_Car4Axle_MV_Fr1_Tr2Fr0_Calc) << id;
        EXPECT_EQ(Vhcl_Log_AnB, &Vhcl_Car4Axle_Log_AnB) << id;
        EXPECT_EQ(log.has("Unknown VehicleModelId 7"), id == 7) << log.text();
    }

    const RefState ref = loadRef(0);
    Vhcl_MV_Kin_Calc();
    Vhcl_MV_Dyn_Calc();
    const double tol = 1e-9 * maxAbs(ref.qpp.data(), ref.qpp.size());
    EXPECT_NEAR(car.AxleR.Main.q[2], ref.qpp[8], tol);    /* RL */
    EXPECT_NEAR(car.AxleF2.Main.q[2], ref.qpp[12], tol);  /* FL2 */
    EXPECT_NEAR(car.Mount[MOUNT_CAB].rax, ref.qpp[17], tol);

    VehicleModelId = keepId;
    Vehicle_nAxle = keepAxle;
    Car_SelectEquations();
}

TEST(VhclCar4Axle, PrintShowsItsRowsAndRotationIsTheIdentityAtZeroAngles)
{
    loadRef(0);
    solve();
    car.A[0][5] = 77.0;   /* the upper triangle is never printed */
    LogCatcher log;
    Vhcl_Car4Axle_Log_AnB(nullptr);
    std::vector<std::string> lines = logLines(LogCatcher::text());
    for (std::string& l : lines)
        l.erase(0, l.rfind("\t\t", 0) == 0 ? 2 : 0);
    ASSERT_EQ(lines.size(), static_cast<size_t>(N + 1));
    EXPECT_EQ(lines[0], "car: A * qpp = B:  ");
    for (int i : {0, N - 1}) {
        const std::vector<std::string> w = words(lines[1 + i]);
        ASSERT_EQ(w.size(), static_cast<size_t>(1 + N + 3)) << lines[1 + i];
        EXPECT_EQ(w[0], std::to_string(i) + ":");
        for (int j = 0; j < N; j++) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", j <= i ? car.A[i][j] : 0.0);
            EXPECT_EQ(w[1 + j], buf) << "row " << i << ", column " << j;
        }
        EXPECT_EQ(w[N + 2], "=");
    }
    char qpp23[64];
    std::snprintf(qpp23, sizeof qpp23, "%g", car.Mount[MOUNT_PLF].ray);
    EXPECT_EQ(words(lines[N])[N + 1], qpp23);

    std::fill(car.Fr1.r_zyx, car.Fr1.r_zyx + 3, 0.0);
    Vhcl_Car4Axle_MV_Fr1_Tr2Fr0_Calc();
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(car.Fr1.Tr2Fr0[i], i % 4 == 0 ? 1.0 : 0.0) << i;
    EXPECT_TRUE(std::signbit(car.Fr1.Tr2Fr0[6]));   /* -sin(theta) */
}

/* A vehicle load moved onto the cab or the platform during the run reaches the equations in
 * the next cycle, and leaves them when it is taken off again. */
TEST(VhclCar4Axle, VehicleLoadsOfTheRunReachTheMountedBodies)
{
    loadRef(0);
    /* the loads as the run starts without vehicle loads: every "Load" record is the slots' sum */
    for (int b : Mounts)
        std::memset(&car.Mount[b].Load, 0, sizeof car.Mount[b].Load);
    for (tCarBodyPart* p : {&car.PartA, &car.PartB})
        std::memset(&p->VhclLoads, 0, sizeof p->VhclLoads);
    Car.SimPhase = SP_Sim;
    std::memset(Car.Load, 0, sizeof Car.Load);
    auto cycle = [] {
        Vhcl_Car4Axle_MV_Kin_Calc();
        Vhcl_MV_InMass();
        Vhcl_Car4Axle_MV_Dyn_Calc();
    };
    cycle();
    const double A00 = car.A[0][0], cab = car.A[ROW_CAB][ROW_CAB], plf = car.A[ROW_PLF][ROW_PLF];

    struct Step {
        int frame;        /* 2 cab, 3 platform */
        double mass;      /* kg */
        double onCab, onPlf;
    } const steps[] = {
        {2, 100.0, 100.0, 0.0},
        {2, 0.005, 0.0, 0.0},    /* a crumb counts as nothing */
        {3, 250.0, 0.0, 250.0},
        {3, 0.0, 0.0, 0.0},      /* taken off again */
    };
    for (const Step& s : steps) {
        tCarLoadOut& L = Car.Load[1];
        L.MountFrame = s.frame;
        L.mass = s.mass;
        const double* J = car.Mount[s.frame == 2 ? MOUNT_CAB : MOUNT_PLF].JointPos;
        for (int i = 0; i < 3; i++)
            L.t[i] = J[i] + 0.1 * (i + 1);
        cycle();
        const double added = s.onCab + s.onPlf;
        EXPECT_NEAR(car.A[0][0], A00 + added, 1e-9 * A00) << s.frame << " " << s.mass;
        EXPECT_NEAR(car.A[ROW_CAB][ROW_CAB], cab + s.onCab, 1e-9 * A00) << s.mass;
        EXPECT_NEAR(car.A[ROW_PLF][ROW_PLF], plf + s.onPlf, 1e-9 * A00) << s.mass;
        for (int b : Mounts) {
            const tMassBody& load = car.Mount[b].Load;
            EXPECT_DOUBLE_EQ(load.weight, -G * load.mass);
            if (load.mass != 0.0) {
                EXPECT_NEAR(load.pos[0], 0.1, 1e-12);
            }
        }
    }
    Car.SimPhase = SP_Unknown;
}

/* No pivot is tested: a carrier that does not move with its coordinate leaves A singular, and
 * the accelerations come out non-finite for the car's state check to report, silently here. */
TEST(VhclCar4Axle, ASingularSystemGivesNonFiniteAccelerations)
{
    loadRef(0);
    tSuspCorner* c = corner(5);
    std::fill(c->eqIn.transDq0, c->eqIn.transDq0 + 3, 0.0);
    std::fill(c->eqIn.omegaDq0, c->eqIn.omegaDq0 + 3, 0.0);
    const int nErr = Log_nError;
    solve();
    EXPECT_FALSE(std::isfinite(c->q[2]));
    EXPECT_FALSE(std::isfinite(car.Fr1.a_0[2]));
    EXPECT_EQ(Log_nError, nErr);
}

/* The evaluator takes its corners from the variant: the two-axle variants neither read nor
 * write the records of the slots RL2 to FR2. */
TEST(VhclCarBase, TwoAxleVariantsLeaveTheSecondAxlesCornersAlone)
{
    struct TwoAxle {
        const char* file;
        void (*kin)();
        void (*dyn)();
        void (*print)(const char*);
    } const variants[] = {
        {"kane_car.txt", Vhcl_Car_MV_Kin_Calc, Vhcl_Car_MV_Dyn_Calc, Vhcl_Car_Log_AnB},
        {"kane_careng.txt", Vhcl_CarEng_MV_Kin_Calc, Vhcl_CarEng_MV_Dyn_Calc, Vhcl_CarEng_Log_AnB},
        {"kane_carcab.txt", Vhcl_CarCab_MV_Kin_Calc, Vhcl_CarCab_MV_Dyn_Calc, Vhcl_CarCab_Log_AnB},
    };
    static tSuspCorner kept[4];
    for (const TwoAxle& v : variants) {
        const auto rows = fixtureRows(v.file);
        size_t at = 0;
        RefState ref;
        loadState(rows, at, &ref);
        for (int k = 4; k < NC; k++) {
            std::memset(corner(k), 0x5a, sizeof *corner(k));   /* anything read would show */
            kept[k - 4] = *corner(k);
        }
        v.kin();
        v.dyn();
        LogCatcher log;
        v.print(nullptr);
        for (int k = 4; k < NC; k++)
            EXPECT_EQ(std::memcmp(corner(k), &kept[k - 4], sizeof kept[0]), 0)
                << v.file << ", slot " << k;
        const std::vector<double> q = solvedQpp(ref.mounts, 4);
        const double tol = 1e-9 * maxAbs(ref.qpp.data(), ref.qpp.size());
        for (size_t i = 0; i < q.size(); i++)
            EXPECT_NEAR(q[i], ref.qpp[i], tol) << v.file << ", row " << i;
    }
}

} // namespace vhcl4axle
