/* The rigid three-axle vehicle's equations (variant Car3Axle) against the sympy reference
 * (kane_car.py truck3), against the four-axle equations with a massless second front axle, and
 * the cases whose answer is known exactly; the frame rotation that every variant shares. */
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "numerics/DetMath.h"
#include "vehicle/Vehicle.h"
#include "vehicle/generated/KaneAsm.h"
#include "vehicle/generated/VhclEquations.h"
#include "vehicle/generated/tests/MountTestUtil.h"
#include "vehicle/generated/tests/VhclFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

/* a namespace of its own: the test files are compiled together */
namespace vhcl3axle {

using namespace vhclfix;

constexpr int N = 22;
constexpr int NC = 6;
constexpr int SLOT_FL2 = 6, SLOT_FR2 = 7;
constexpr int ROW_CAB = 12, ROW_PLF = 17;
const char* const File = "kane_car3axle.txt";
const std::vector<int> Mounts = {MOUNT_CAB, MOUNT_PLF};

void solve()
{
    Vhcl_Car3Axle_MV_Kin_Calc();
    Vhcl_Car3Axle_MV_Dyn_Calc();
}

int nStates()
{
    int n = 0;
    for (const auto& r : fixtureRows(File))
        n += r[0] == "end";
    return n;
}

/* The four-axle row of three-axle row i: FL2 and FR2 take the rows 12 and 13 there. */
int row4(int i)
{
    return i < 12 ? i : i + 2;
}

/* Lower-triangle entries that the pattern of the rows makes zero whatever the state. */
bool structuralZero(int i, int j)
{
    auto group = [](int k) { return k < 6 ? 0 : k < ROW_CAB ? 1 : k < ROW_PLF ? 2 : 3; };
    if ((i == 1 && j == 0) || (i == 2 && j < 2) || (i == 5 && j == 2))
        return true;
    const int gi = group(i), gj = group(j);
    if (gi == 0 || gj == 0)
        return false;
    if (gi == 1 || gj == 1)
        return i != j;         /* a carrier couples with the car body and itself only */
    return gi != gj;           /* cab and platform do not couple */
}

/* A, B and the accelerations as the call left them, rows in three-axle order. */
struct System {
    std::vector<double> A, B, qpp;
};

System system3()
{
    System s;
    for (int i = 0; i < N; i++)
        s.A.insert(s.A.end(), car.A[i], car.A[i] + i + 1);
    s.B.assign(car.B, car.B + N);
    s.qpp = solvedQpp(Mounts, NC);
    return s;
}

/* Everything the call writes besides A and B: the accelerations and every frame it owns. */
std::vector<double> frameOutputs()
{
    std::vector<double> v = solvedQpp(Mounts, NC);
    std::vector<const tBodyFrame*> frames = {&car.Fr1, &car.Fr1B, &car.Mount[MOUNT_CAB].Frame,
                                             &car.Mount[MOUNT_PLF].Frame};
    for (int k = 0; k < NC; k++)
        frames.push_back(&corner(k)->frame);
    for (const tBodyFrame* f : frames) {
        for (const double* x : {f->t_0, f->v_0, f->a_0, f->omega_0, f->alpha_0})
            v.insert(v.end(), x, x + 3);
        v.insert(v.end(), f->Tr2Fr0, f->Tr2Fr0 + 9);
    }
    return v;
}

/* Reference state s with everything but the weights taken away, all six corners. */
void weightsOnly(int s)
{
    weightsOnlyFrom(File, s);
    for (int k = 4; k < NC; k++) {
        tSuspCorner* c = corner(k);
        std::fill(c->Frc2C_2, c->Frc2C_2 + 3, 0.0);
        std::fill(c->Trq2C_2, c->Trq2C_2 + 3, 0.0);
        std::fill(c->eqIn.bias, c->eqIn.bias + 6, 0.0);
        c->GenFrc[0] = 0.0;
        c->q[1] = 0.0;
    }
}

TEST(VhclCar3Axle, MatchesTheKaneReference)
{
    EXPECT_GE(checkAgainstReference(File, Vhcl_Car3Axle_MV_Kin_Calc, Vhcl_Car3Axle_MV_Dyn_Calc),
              5);
}

/* The three-axle vehicle is the four-axle one without FL2 and FR2: formed with massless,
 * unloaded carriers at rest there, the four-axle A and B less rows (and columns) 12 and 13 are
 * the three-axle ones. What the FL2 and FR2 records hold does not reach the three-axle
 * equations, and their carrier frames keep what they held. */
TEST(VhclCar3Axle, IsTheFourAxleVehicleWithoutItsSecondFrontAxle)
{
    static tSuspCorner kept[2];
    for (int s = 0, n = nStates(); s < n; s++) {
        loadReference(File, s);
        /* FL2 and FR2: the geometry of FL and FR, no mass, no load, no motion */
        for (int k : {SLOT_FL2, SLOT_FR2}) {
            tSuspCorner* c = corner(k);
            const tSuspCorner* src = corner(k - SLOT_FL2);
            set3(c->carrierPos, src->carrierPos);
            c->carrierPos[0] -= 1.3;
            c->eqIn = src->eqIn;
            std::fill(c->eqIn.bias, c->eqIn.bias + 6, 0.0);
            c->q[0] = src->q[0];
        }
        Vhcl_Car4Axle_MV_Kin_Calc();
        Vhcl_Car4Axle_MV_Dyn_Calc();
        std::vector<double> A4, B4;
        for (int i = 0; i < N; i++) {
            for (int j = 0; j <= i; j++)
                A4.push_back(car.A[row4(i)][row4(j)]);
            B4.push_back(car.B[row4(i)]);
        }

        /* every byte of FL2 and FR2 set: a NaN in every double, anything read would show */
        for (int k : {SLOT_FL2, SLOT_FR2}) {
            std::memset(corner(k), 0xff, sizeof *corner(k));
            kept[k - SLOT_FL2] = *corner(k);
        }
        solve();
        const System s3 = system3();
        const double aTol = 1e-12 * maxAbs(A4.data(), A4.size());
        const double bTol = 1e-12 * maxAbs(B4.data(), B4.size());
        for (size_t e = 0; e < A4.size(); e++)
            EXPECT_NEAR(s3.A[e], A4[e], aTol) << "A entry " << e << ", state " << s;
        for (int i = 0; i < N; i++)
            EXPECT_NEAR(s3.B[i], B4[i], bTol) << "B row " << i << ", state " << s;
        for (int k : {SLOT_FL2, SLOT_FR2})
            EXPECT_EQ(std::memcmp(corner(k), &kept[k - SLOT_FL2], sizeof kept[0]), 0)
                << "slot " << k << ", state " << s;

        /* and the same results, bit for bit, with ordinary values there */
        const std::vector<double> out = frameOutputs();
        for (int k : {SLOT_FL2, SLOT_FR2})
            std::memset(corner(k), 0, sizeof *corner(k));
        solve();
        const System again = system3();
        EXPECT_EQ(again.A, s3.A) << "state " << s;
        EXPECT_EQ(again.B, s3.B) << "state " << s;
        const std::vector<double> out2 = frameOutputs();
        EXPECT_EQ(std::memcmp(out.data(), out2.data(), out.size() * sizeof(double)), 0);
    }
}

/* Eighteen mass records of 1 kg, everything else zero; the structural zeros are +0.0 whatever
 * A held before. */
TEST(VhclCar3Axle, MassMatrixOfUnitMasses)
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
    for (int i = 0; i < N; i++)
        for (int j = 0; j <= i; j++)
            car.A[i][j] = -1.0;
    solve();

    std::map<std::pair<int, int>, double> want = {{{0, 0}, 18.0}, {{1, 1}, 18.0},
                                                  {{2, 2}, 18.0}};
    for (int base : {ROW_CAB, ROW_PLF})
        for (int i = 0; i < 3; i++) {
            want[{base + i, base + i}] = 3.0;
            want[{base + i, i}] = 3.0;
        }
    int zeros = 0;
    for (int i = 0; i < N; i++)
        for (int j = 0; j <= i; j++) {
            const auto w = want.find({i, j});
            EXPECT_EQ(car.A[i][j], w == want.end() ? 0.0 : w->second) << i << "," << j;
            if (structuralZero(i, j)) {
                zeros++;
                EXPECT_FALSE(std::signbit(car.A[i][j])) << i << "," << j;
            }
        }
    EXPECT_EQ(zeros, 104);
}

/* The structural zeros over the reference states; nothing outside the 22 rows' lower triangle
 * is written. */
TEST(VhclCar3Axle, WritesOnlyTheLowerTriangleAndItsStructuralZerosAsPlusZero)
{
    for (int s = 0, n = nStates(); s < n; s++) {
        loadReference(File, s);
        car.A[0][1] = 11.0;
        car.A[25][25] = 22.0;
        car.A[22][3] = 23.0;
        car.B[22] = 33.0;
        car.B[25] = 44.0;
        for (int i = 0; i < N; i++)
            for (int j = 0; j <= i; j++)
                car.A[i][j] = -1.0;
        solve();
        EXPECT_EQ(car.A[0][1], 11.0);
        EXPECT_EQ(car.A[25][25], 22.0);
        EXPECT_EQ(car.A[22][3], 23.0);
        EXPECT_EQ(car.B[22], 33.0);
        EXPECT_EQ(car.B[25], 44.0);
        int zeros = 0;
        for (int i = 0; i < N; i++)
            for (int j = 0; j <= i; j++) {
                if (!structuralZero(i, j))
                    continue;
                zeros++;
                EXPECT_EQ(car.A[i][j], 0.0) << i << "," << j << ", state " << s;
                EXPECT_FALSE(std::signbit(car.A[i][j])) << i << "," << j << ", state " << s;
            }
        EXPECT_EQ(zeros, 104);
        EXPECT_EQ(car.A[1][1], car.A[0][0]);
        EXPECT_EQ(car.A[2][2], car.A[0][0]);
    }
}

/* At rest with the weights as the only loads the whole vehicle falls freely: B is -g times A's
 * third column and qpp is (0, 0, -g, 0, ...). */
TEST(VhclCar3Axle, WeightsAloneLetTheVehicleFallFreely)
{
    for (int s = 0, n = nStates(); s < n; s++) {
        weightsOnly(s);
        solve();
        auto A = [](int i, int j) { return i >= j ? car.A[i][j] : car.A[j][i]; };
        double scale = 0.0;
        for (int i = 0; i < N; i++)
            scale = std::max(scale, std::fabs(G * A(i, 2)));
        for (int i = 0; i < N; i++)
            EXPECT_NEAR(car.B[i], -G * A(i, 2), 1e-12 * scale) << "row " << i << ", state " << s;
        const std::vector<double> q = solvedQpp(Mounts, NC);
        for (int i = 0; i < N; i++)
            EXPECT_NEAR(q[i], i == 2 ? -G : 0.0, 1e-12 * G) << "row " << i << ", state " << s;
    }
}

/* One weight on the body at zero angles: its force and its moment about the origin. */
TEST(VhclCar3Axle, RightSideOfOneWeightOfTheLoad)
{
    resetCar();
    tMassBody& L = car.PartA.VhclLoads;
    const double w = -1961.2, p[3] = {1.7, -0.4, 0.9};
    L.mass = 200.0;
    L.weight = w;
    set3(L.pos, p);
    solve();
    const std::map<int, double> want = {{2, w}, {3, w * p[1]}, {4, -w * p[0]}};
    for (int i = 0; i < N; i++) {
        const auto it = want.find(i);
        EXPECT_NEAR(car.B[i], it == want.end() ? 0.0 : it->second, 1e-12 * std::fabs(w))
            << "row " << i;
    }
}

/* Kinematics of known motions: one carrier moving with its coordinate alone, the platform on a
 * yawing body. */
TEST(VhclCar3Axle, KinematicsOfKnownMotions)
{
    resetCar();
    tSuspCorner* rl2 = corner(4);
    rl2->q[1] = 0.5;
    rl2->eqIn.transDq0[2] = 1.0;
    rl2->eqIn.omegaDq0[0] = 1.0;
    Vhcl_Car3Axle_MV_Kin_Calc();
    const double v[3] = {0.0, 0.0, 0.5}, om[3] = {0.5, 0.0, 0.0}, zero[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < NC; k++)
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(corner(k)->frame.v_0[i], k == 4 ? v[i] : zero[i]) << k << "," << i;
            EXPECT_EQ(corner(k)->frame.omega_0[i], k == 4 ? om[i] : zero[i]) << k << "," << i;
        }
    for (int b : Mounts)
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(car.Mount[b].Frame.v_0[i], 0.0) << b;
            EXPECT_EQ(car.Mount[b].Frame.omega_0[i], 0.0) << b;
        }

    resetCar();
    car.Fr1.rv_zyx[2] = 1.0;
    tMount& plf = car.Mount[MOUNT_PLF];
    set3(plf.JointPos, std::vector<double>{-3.0, 0.0, 1.0}.data());
    plf.t[2] = 0.1;
    Vhcl_Car3Axle_MV_Kin_Calc();
    const double t0[3] = {-3.0, 0.0, 1.1}, v0[3] = {0.0, -3.0, 0.0};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(plf.Frame.t_0[i], t0[i], 1e-15) << i;
        EXPECT_NEAR(plf.Frame.v_0[i], v0[i], 1e-15) << i;
    }
}

/* Rz(psi) Ry(theta) Rx(phi) with its products in the one order every variant uses, each
 * product its own statement so that nothing is contracted. */
void rotationInOrder(const double r[3], double R[9])
{
    double sp, cp, st, ct, ss, cs;
    detmath::sincos(r[0], &sp, &cp);
    detmath::sincos(r[1], &st, &ct);
    detmath::sincos(r[2], &ss, &cs);
    const double spcs = sp * cs, cscp = cs * cp, spss = sp * ss, sscp = ss * cp;
    const double p01 = st * spcs, q01 = ss * cp;
    const double p02 = st * cscp, q02 = sp * ss;
    const double p11 = spss * st, q11 = cs * cp;
    const double p12 = sscp * st, q12 = sp * cs;
    R[0] = ct * cs;
    R[1] = p01 - q01;
    R[2] = p02 + q02;
    R[3] = ss * ct;
    R[4] = p11 + q11;
    R[5] = p12 - q12;
    R[6] = -st;
    R[7] = sp * ct;
    R[8] = cp * ct;
}

TEST(VhclCar3Axle, RotationIsRzRyRxAndAloneWritesFr1sMatrixOnly)
{
    resetCar();
    std::fill(car.Fr1B.Tr2Fr0, car.Fr1B.Tr2Fr0 + 9, 5.0);
    Vhcl_Car3Axle_MV_Fr1_Tr2Fr0_Calc();
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(car.Fr1.Tr2Fr0[i], i % 4 == 0 ? 1.0 : 0.0) << i;
    EXPECT_TRUE(std::signbit(car.Fr1.Tr2Fr0[6]));   /* -sin(theta), not 0 - sin(theta) */
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(car.Fr1B.Tr2Fr0[i], 5.0) << "Fr1B's copy is the kinematics', " << i;

    const double r[3] = {0.1, 0.2, 0.3};
    set3(car.Fr1.r_zyx, r);
    Vhcl_Car3Axle_MV_Fr1_Tr2Fr0_Calc();
    auto Rx = [](double a) { return std::vector<double>{1, 0, 0, 0, std::cos(a), -std::sin(a),
                                                        0, std::sin(a), std::cos(a)}; };
    auto Ry = [](double a) { return std::vector<double>{std::cos(a), 0, std::sin(a), 0, 1, 0,
                                                        -std::sin(a), 0, std::cos(a)}; };
    auto Rz = [](double a) { return std::vector<double>{std::cos(a), -std::sin(a), 0,
                                                        std::sin(a), std::cos(a), 0, 0, 0, 1}; };
    auto mul = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> c(9, 0.0);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                for (int k = 0; k < 3; k++)
                    c[3 * i + j] += a[3 * i + k] * b[3 * k + j];
        return c;
    };
    const std::vector<double> want = mul(Rz(0.3), mul(Ry(0.2), Rx(0.1)));
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(car.Fr1.Tr2Fr0[i], want[i], 1e-15) << i;
    EXPECT_EQ(car.Fr1.Tr2Fr0[6], -std::sin(0.2));
    EXPECT_EQ(car.Fr1.Tr2Fr0[7], std::sin(0.1) * std::cos(0.2));
    EXPECT_EQ(car.Fr1.Tr2Fr0[8], std::cos(0.1) * std::cos(0.2));
}

/* Every variant's rotation and every variant's kinematics give the same matrix to the bit, the
 * products formed in the one order. */
TEST(VhclCar3Axle, EveryVariantsRotationAndKinematicsAgreeBitForBit)
{
    struct Variant {
        const char* name;
        void (*rot)();
        void (*kin)();
    } const variants[] = {
        {"Car", Vhcl_Car_MV_Fr1_Tr2Fr0_Calc, Vhcl_Car_MV_Kin_Calc},
        {"CarEng", Vhcl_CarEng_MV_Fr1_Tr2Fr0_Calc, Vhcl_CarEng_MV_Kin_Calc},
        {"CarCab", Vhcl_CarCab_MV_Fr1_Tr2Fr0_Calc, Vhcl_CarCab_MV_Kin_Calc},
        {"Car3Axle", Vhcl_Car3Axle_MV_Fr1_Tr2Fr0_Calc, Vhcl_Car3Axle_MV_Kin_Calc},
        {"Car4Axle", Vhcl_Car4Axle_MV_Fr1_Tr2Fr0_Calc, Vhcl_Car4Axle_MV_Kin_Calc},
        {"CarFlex", Vhcl_CarFlex_MV_Fr1_Tr2Fr0_Calc, Vhcl_CarFlex_MV_Kin_Calc},
        {"CarFlexEng", Vhcl_CarFlexEng_MV_Fr1_Tr2Fr0_Calc, Vhcl_CarFlexEng_MV_Kin_Calc},
        {"CarFlexCab", Vhcl_CarFlexCab_MV_Fr1_Tr2Fr0_Calc, Vhcl_CarFlexCab_MV_Kin_Calc},
    };
    const double angles[][3] = {{0.0, 0.0, 0.0}, {0.1, 0.2, 0.3}, {-0.37, 0.61, 2.9},
                                {1.3, -1.1, -2.2}, {3.0, 1.5, -0.7}};
    for (const auto& r : angles) {
        double want[9];
        rotationInOrder(r, want);
        for (const Variant& v : variants) {
            for (void (*f)() : {v.rot, v.kin}) {
                resetCar();
                set3(car.Fr1.r_zyx, r);
                f();
                EXPECT_EQ(std::memcmp(car.Fr1.Tr2Fr0, want, sizeof want), 0)
                    << v.name << (f == v.rot ? " rotation" : " kinematics") << " at " << r[0]
                    << " " << r[1] << " " << r[2];
            }
        }
    }
}

TEST(VhclCar3Axle, PrintShowsItsTwentyTwoRows)
{
    loadReference(File, 0);
    solve();
    car.A[0][5] = 77.0;    /* above the diagonal */
    car.A[22][0] = 88.0;   /* beyond the rows */
    car.A[21][23] = 99.0;
    car.B[22] = 66.0;
    LogCatcher log;
    Vhcl_Car3Axle_Log_AnB(nullptr);
    std::vector<std::string> lines = logLines(LogCatcher::text());
    for (std::string& l : lines)
        l.erase(0, l.rfind("\t\t", 0) == 0 ? 2 : 0);
    ASSERT_EQ(lines.size(), static_cast<size_t>(N + 1));
    EXPECT_EQ(lines[0], "car: A * qpp = B:  ");
    for (int i = 0; i < N; i++) {
        char head[8];
        std::snprintf(head, sizeof head, "%2d:", i);
        EXPECT_EQ(lines[1 + i].rfind(head, 0), 0u) << lines[1 + i];
        const std::vector<std::string> w = words(lines[1 + i]);
        ASSERT_EQ(w.size(), static_cast<size_t>(1 + N + 3)) << lines[1 + i];
        for (int j = 0; j < N; j++) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", j <= i ? car.A[i][j] : 0.0);
            EXPECT_EQ(w[1 + j], buf) << "row " << i << ", column " << j;
        }
        char b[64];
        std::snprintf(b, sizeof b, "%g", car.B[i]);
        EXPECT_EQ(w[N + 2], "=");
        EXPECT_EQ(w[N + 3], b) << "row " << i;
    }
    EXPECT_EQ(lines[1].substr(0, 3), " 0:");
    char tail[80];
    std::snprintf(tail, sizeof tail, "  %12g = %12g", corner(4)->q[2], car.B[10]);
    EXPECT_EQ(lines[11].substr(lines[11].size() - std::strlen(tail)), tail);
    std::snprintf(tail, sizeof tail, "  %12g = %12g", car.Mount[MOUNT_PLF].ray, car.B[21]);
    EXPECT_EQ(lines[22].substr(lines[22].size() - std::strlen(tail)), tail);
    for (const char* never : {"77", "88", "99", "66"})
        EXPECT_FALSE(log.has(std::string(" ") + never + " ")) << never;
}

TEST(VhclCar3Axle, IsSelectedForRigidThreeAxleVehiclesAndFillsTheFieldsOfItsRows)
{
    const int keepId = VehicleModelId, keepAxle = Vehicle_nAxle;
    VehicleModelId = 0;
    Vehicle_nAxle = 1;
    Car_SelectEquations();
    EXPECT_EQ(Vhcl_MV_Kin_Calc, &Vhcl_Car3Axle_MV_Kin_Calc);
    EXPECT_EQ(Vhcl_MV_Dyn_Calc, &Vhcl_Car3Axle_MV_Dyn_Calc);
    EXPECT_EQ(Vhcl_MV_Fr1_Tr2Fr0_Calc, &Vhcl_Car3Axle_MV_Fr1_Tr2Fr0_Calc);
    EXPECT_EQ(Vhcl_Log_AnB, &Vhcl_Car3Axle_Log_AnB);

    const RefState ref = loadReference(File, 0);
    const int nErr = Log_nError;
    Vhcl_MV_Kin_Calc();
    Vhcl_MV_Dyn_Calc();
    EXPECT_EQ(Log_nError, nErr);   /* no stand-in any more */
    const double tol = 1e-9 * maxAbs(ref.qpp.data(), ref.qpp.size());
    EXPECT_NEAR(car.AxleR2.Main.q[2], ref.qpp[10], tol);   /* RL2 */
    EXPECT_NEAR(car.AxleR2.Opp.q[2], ref.qpp[11], tol);    /* RR2 */
    EXPECT_NEAR(car.Mount[MOUNT_CAB].a[0], ref.qpp[12], tol);
    EXPECT_NEAR(car.Mount[MOUNT_PLF].ray, ref.qpp[21], tol);

    VehicleModelId = keepId;
    Vehicle_nAxle = keepAxle;
    Car_SelectEquations();
}

} // namespace vhcl3axle
