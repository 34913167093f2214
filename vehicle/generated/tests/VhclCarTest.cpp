/* Variant Car's equations of motion against the sympy reference (kane_car.py) and the cases
 * whose answer is known exactly. */
#include "vehicle/Car.h"
#include "vehicle/generated/VhclEquations.h"
#include "vehicle/generated/tests/VhclFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vhclfix;

void solved(double qpp[10])
{
    for (int i = 0; i < 3; i++) {
        qpp[i] = car.Fr1.a_0[i];
        qpp[3 + i] = car.Fr1.ra_zyx[i];
    }
    for (int k = 0; k < 4; k++)
        qpp[6 + k] = corner(k)->q[2];
}

TEST(VhclCar, MatchesTheKaneReference)
{
    EXPECT_GE(checkAgainstReference("kane_car.txt", Vhcl_Car_MV_Kin_Calc, Vhcl_Car_MV_Dyn_Calc),
              5);
}

void weightsOnly()
{
    restingFrom("kane_car.txt", true);
}

TEST(VhclCar, WeightsAloneGiveFreeFallAndTheStructuralZeros)
{
    weightsOnly();
    Vhcl_Car_MV_Kin_Calc();
    Vhcl_Car_MV_Dyn_Calc();
    double qpp[10];
    solved(qpp);
    for (int i = 0; i < 10; i++)
        EXPECT_NEAR(qpp[i], i == 2 ? -G : 0.0, 1e-12) << "row " << i;

    double mass = 0.0;
    for (const tCarBodyPart* p : {&car.PartA, &car.PartB})
        mass += p->Body.mass + p->TrimLoads.mass + p->VhclLoads.mass;
    for (int k = 0; k < 4; k++)
        mass += corner(k)->carrier.mass;
    EXPECT_NEAR(car.A[0][0], mass, 1e-12 * mass);
    EXPECT_EQ(car.A[1][1], car.A[0][0]);
    EXPECT_EQ(car.A[2][2], car.A[0][0]);
    const int zeros[][2] = {{1, 0}, {2, 0}, {2, 1}, {5, 2}, {7, 6}, {8, 6},
                            {8, 7}, {9, 6}, {9, 7}, {9, 8}};
    for (const auto& z : zeros) {
        EXPECT_EQ(car.A[z[0]][z[1]], 0.0) << z[0] << "," << z[1];
        EXPECT_FALSE(std::signbit(car.A[z[0]][z[1]])) << z[0] << "," << z[1];
    }
}

TEST(VhclCar, LoadsReachOnlyTheirRows)
{
    weightsOnly();
    Vhcl_Car_MV_Kin_Calc();
    Vhcl_Car_MV_Dyn_Calc();
    double base[10];
    std::copy(car.B, car.B + 10, base);
    struct Case {
        const char* name;
        double* field;
        int first, last;     /* rows that must change */
    } cases[] = {
        {"force at the origin", car.VirtualFrc_1, 0, 2},
        {"pure torque", car.VirtualTrq_1, 3, 5},
        {"hitch torque", car.Hitch.Trq2Car, 3, 5},
        {"rear virtual force", car.VirtualBFrc_1, 0, 2},
        {"hitch force", car.Hitch.Frc2Car, 0, 2},
        {"jack RR", car.Jack[3].Frc, 0, 2},
        {"generalized force FR", corner(1)->GenFrc, 7, 7},
    };
    for (const Case& c : cases) {
        c.field[0] = 120.0;
        c.field[1] = -80.0;
        c.field[2] = 45.0;
        Vhcl_Car_MV_Kin_Calc();
        Vhcl_Car_MV_Dyn_Calc();
        for (int i = 0; i < 10; i++) {
            if (i >= c.first && i <= c.last)
                EXPECT_NE(car.B[i], base[i]) << c.name << ", row " << i;
            else
                EXPECT_EQ(car.B[i], base[i]) << c.name << ", row " << i;
        }
        c.field[0] = c.field[1] = c.field[2] = 0.0;
    }
}

/* Absent loads are left out only where their points are finite: a zero force at a point that
 * is not takes the full sums, whose moment 0 x NaN is NaN. */
TEST(VhclCar, AZeroLoadAtAPointThatIsNotFiniteStillEnters)
{
    double* points[] = {car.VirtualPoA, car.VirtualBPoA, car.HitchMount.pos,
                        car.Jack[0].Sensor.pos, car.Jack[3].Sensor.pos};
    for (int k = 0; k < 5; k++) {
        weightsOnly();
        points[k][1] = std::nan("");
        Vhcl_Car_MV_Kin_Calc();
        Vhcl_Car_MV_Dyn_Calc();
        EXPECT_TRUE(std::isnan(car.B[3]) || std::isnan(car.B[5])) << "point " << k;
        EXPECT_FALSE(std::isnan(car.B[0]) || std::isnan(car.B[1]) || std::isnan(car.B[2]))
            << "point " << k;
    }
}

TEST(VhclCar, FrameAccelerationsAreTheRateOfTheAngularVelocities)
{
    weightsOnly();
    PathCorner pc[4];
    for (int k = 0; k < 4; k++) {
        const double s = 1.0 + 0.3 * k;
        pc[k] = {{0.05 * s, -0.02, 0.97}, {0.3, -0.2 * s, 0.1}, {0.6, 0.0, 0.8},
                 0.2 * s, -0.7, {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0}};
        set3(corner(k)->Frc2C_2, std::vector<double>{300.0 * s, -900.0, 2500.0}.data());
        corner(k)->GenFrc[0] = -1500.0 * s;
    }
    const double r[3] = {0.15, -0.2, 1.1}, rv[3] = {0.4, -0.3, 0.5};
    const double q0[4] = {0.03, -0.05, 0.07, 0.01}, qp0[4] = {0.6, -0.4, 0.9, -1.1};
    set3(car.Fr1.r_zyx, r);
    set3(car.Fr1.rv_zyx, rv);
    for (int k = 0; k < 4; k++)
        pc[k].apply(corner(k), q0[k], qp0[k]);
    Vhcl_Car_MV_Kin_Calc();
    Vhcl_Car_MV_Dyn_Calc();
    double qpp[10], alpha[5][3];
    solved(qpp);
    set3(alpha[0], car.Fr1.alpha_0);
    for (int k = 0; k < 4; k++)
        set3(alpha[1 + k], corner(k)->frame.alpha_0);

    const double h = 1e-6;
    double omega[2][5][3];
    for (int side = 0; side < 2; side++) {
        const double dt = side == 0 ? h : -h;
        for (int i = 0; i < 3; i++) {
            car.Fr1.r_zyx[i] = r[i] + dt * rv[i] + 0.5 * dt * dt * qpp[3 + i];
            car.Fr1.rv_zyx[i] = rv[i] + dt * qpp[3 + i];
        }
        for (int k = 0; k < 4; k++)
            pc[k].apply(corner(k), q0[k] + dt * qp0[k] + 0.5 * dt * dt * qpp[6 + k],
                        qp0[k] + dt * qpp[6 + k]);
        Vhcl_Car_MV_Kin_Calc();
        set3(omega[side][0], car.Fr1.omega_0);
        for (int k = 0; k < 4; k++)
            set3(omega[side][1 + k], corner(k)->frame.omega_0);
    }
    for (int b = 0; b < 5; b++) {
        const double scale = maxAbs(alpha[b], 3);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR((omega[0][b][i] - omega[1][b][i]) / (2 * h), alpha[b][i], 1e-6 * scale)
                << "body " << b << ", axis " << i;
    }
}

TEST(VhclCar, PrintShowsTheLowerTriangleRowByRow)
{
    weightsOnly();
    Vhcl_Car_MV_Kin_Calc();
    Vhcl_Car_MV_Dyn_Calc();
    car.A[0][3] = 77.0;   /* the upper triangle is never printed */
    LogCatcher log;
    Vhcl_Car_Log_AnB(nullptr);
    const std::string& t = LogCatcher::text();
    const std::vector<std::string> lines = logLines(t);
    ASSERT_EQ(lines.size(), 11u) << t;
    EXPECT_NE(lines[0].find("car: A * qpp = B:  "), std::string::npos) << lines[0];
    /* row 3: four entries of A, six zeros, qpp, "=", B */
    const std::vector<std::string> w = words(lines[4]);
    ASSERT_EQ(w.size(), 1u + 4u + 6u + 3u) << lines[4];
    EXPECT_EQ(w[0], "3:");
    for (int j = 5; j < 11; j++)
        EXPECT_EQ(w[j], "0") << lines[4];
    EXPECT_EQ(w[12], "=");
    char buf[64];
    snprintf(buf, sizeof buf, "%g", car.B[3]);
    EXPECT_EQ(w[13], buf);
    EXPECT_EQ(lines[1].find("77"), std::string::npos);
}

TEST(VhclCar, RotationAtZeroAnglesIsTheIdentityAndCarriersKeepTheirOwn)
{
    weightsOnly();
    std::fill(car.Fr1.r_zyx, car.Fr1.r_zyx + 3, 0.0);
    const double rv[3] = {0.3, -0.2, 0.7};
    set3(car.Fr1.rv_zyx, rv);
    Vhcl_Car_MV_Kin_Calc();
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(car.Fr1.Tr2Fr0[i], i % 4 == 0 ? 1.0 : 0.0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(car.Fr1.omega_0[i], rv[i]);
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 9; i++)
            EXPECT_DOUBLE_EQ(corner(k)->frame.Tr2Fr0[i], corner(k)->eqIn.rot[i]);
    car.Fr1.r_zyx[2] = 0.5;
    Vhcl_Car_MV_Fr1_Tr2Fr0_Calc();
    EXPECT_DOUBLE_EQ(car.Fr1.Tr2Fr0[0], std::cos(0.5));
    EXPECT_DOUBLE_EQ(car.Fr1.Tr2Fr0[3], std::sin(0.5));
}

/* One cycle's kinematics and dynamics: the car's system, matrix and right-hand side. */
std::vector<double> carSystem()
{
    Vhcl_Car_MV_Kin_Calc();
    Vhcl_Car_MV_Dyn_Calc();
    std::vector<double> s(&car.A[0][0], &car.A[0][0] + CAR_NEQ * CAR_NEQ);
    s.insert(s.end(), car.B, car.B + CAR_NEQ);
    return s;
}

/* The carriers' arguments are kept between cycles for the corner records they point into: a
 * slot wired to another record takes that record's terms, the bits of the same terms in place. */
TEST(VhclCar, CarriersFollowTheirCornerRecords)
{
    weightsOnly();
    const std::vector<double> first = carSystem();
    tSuspCorner* const wired = corner(1);
    static tSuspCorner other;
    other = *wired;
    other.GenFrc[0] = 350.0;
    other.carrier.mass *= 1.5;
    other.carrier.weight *= 1.5;
    other.Frc2C_2[2] = 900.0;
    car.Corner[1] = &other;
    const std::vector<double> rewired = carSystem();
    EXPECT_NE(rewired, first);
    *wired = other;
    car.Corner[1] = wired;
    const std::vector<double> inPlace = carSystem();
    for (size_t i = 0; i < first.size(); i++)
        ASSERT_EQ(std::memcmp(&rewired[i], &inPlace[i], sizeof(double)), 0) << i;
}

/* The frame-fixed bodies are lumped again only when one of their terms changes: a change of
 * any one term (a mass, an inertia, a position, on either part) must reach the system, and the
 * term set back must give the first system again to the bit. */
TEST(VhclCar, FixedBodiesFollowEveryChangedTerm)
{
    weightsOnly();
    const std::vector<double> first = carSystem();
    struct Term {
        const char* name;
        double* field;
    } const terms[] = {
        {"A body mass", &car.PartA.Body.mass},
        {"A body inertia", &car.PartA.Body.I[1][1]},
        {"A body position", &car.PartA.BodyPos0[2]},
        {"A trim load mass", &car.PartA.TrimLoads.mass},
        {"A trim load position", &car.PartA.TrimLoadsPos0[0]},
        {"A loads' position", &car.PartA.VhclLoads.pos[1]},
        {"A loads' weight", &car.PartA.VhclLoads.weight},
        {"B body inertia", &car.PartB.Body.I[0][2]},
        {"B trim load position", &car.PartB.TrimLoadsPos0[2]},
        {"B loads' mass", &car.PartB.VhclLoads.mass},
    };
    for (const Term& t : terms) {
        const double was = *t.field;
        *t.field = was + 0.5;
        EXPECT_NE(carSystem(), first) << t.name;
        *t.field = was;
        const std::vector<double> again = carSystem();
        for (size_t i = 0; i < first.size(); i++)
            ASSERT_EQ(std::memcmp(&again[i], &first[i], sizeof(double)), 0) << t.name << " " << i;
    }
}

} // namespace
