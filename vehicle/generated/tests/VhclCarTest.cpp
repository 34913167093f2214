/* Variant Car's equations of motion against the sympy reference (kane_car.py) and the cases
 * whose answer is known exactly. */
#include "vehicle/Car.h"
#include "vehicle/generated/VhclEquations.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double G = 9.806;

/* One state of the reference with its expected results. */
struct RefState {
    std::vector<double> A, B, qpp, fr1;
    std::vector<std::vector<double>> frame;   /* per carrier: t, v, omega, Tr2Fr0, a, alpha */
};

std::vector<double> nums(const std::vector<std::string>& row, size_t from)
{
    std::vector<double> v;
    for (size_t i = from; i < row.size(); i++)
        v.push_back(std::stod(row[i]));
    return v;
}

void set3(double* dst, const double* src)
{
    std::copy(src, src + 3, dst);
}

tSuspCorner* corner(int k)
{
    return car.Corner[k];
}

/* A cleared car with the four corners of a two-axle car wired. */
void resetCar()
{
    std::memset(&car, 0, sizeof car);
    car.Corner[0] = &car.AxleF.Main;
    car.Corner[1] = &car.AxleF.Opp;
    car.Corner[2] = &car.AxleR.Main;
    car.Corner[3] = &car.AxleR.Opp;
}

void setBody(tMassBody* b, double m, const double* I)
{
    b->mass = m;
    b->weight = -G * m;
    for (int i = 0; i < 9; i++)
        b->I[i / 3][i % 3] = I[i];
}

/* Loads the car from the reference rows of one state; the expectations go into ref. */
void loadState(const std::vector<std::vector<std::string>>& rows, size_t& at, RefState* ref)
{
    resetCar();
    tCarBodyPart* parts[2] = {&car.PartA, &car.PartB};
    for (; at < rows.size() && rows[at][0] != "end"; at++) {
        const std::string& key = rows[at][0];
        const std::vector<double> v = nums(rows[at], 1);
        if (key == "fixed") {
            tCarBodyPart* p = parts[static_cast<int>(v[0]) / 3];
            const int slot = static_cast<int>(v[0]) % 3;
            tMassBody* b = slot == 0 ? &p->Body : slot == 1 ? &p->TrimLoads : &p->VhclLoads;
            setBody(b, v[1], &v[5]);
            /* body and trim loads: the equations use the Fr1 position beside the record */
            double* pos = slot == 0 ? p->BodyPos0 : slot == 1 ? p->TrimLoadsPos0 : b->pos;
            set3(pos, &v[2]);
            if (slot != 2)
                b->pos[0] = 1e3;
        } else if (key == "carrier") {
            tSuspCorner* c = corner(static_cast<int>(v[0]));
            setBody(&c->carrier, v[1], &v[2]);
            c->carrier.pos[1] = -1e3;   /* not used: the centre of mass is the corner's */
            set3(c->carrierPos, &v[11]);
            set3(c->eqIn.trans, &v[14]);
            set3(c->eqIn.transDq0, &v[17]);
            std::copy(&v[20], &v[29], c->eqIn.rot);
            set3(c->eqIn.omegaDq0, &v[29]);
            std::copy(&v[32], &v[38], c->eqIn.bias);
            set3(c->Frc2C_2, &v[38]);
            set3(c->Trq2C_2, &v[41]);
            c->GenFrc[0] = v[44];
        } else if (key == "aeroF") set3(car.Aero.IF.Frc_1, v.data());
        else if (key == "aeroT") set3(car.Aero.IF.Trq_1, v.data());
        else if (key == "aeroPoA") set3(car.Aero.IF.PoA_1, v.data());
        else if (key == "hitchF") set3(car.Hitch.Frc2Car, v.data());
        else if (key == "hitchT") set3(car.Hitch.Trq2Car, v.data());
        else if (key == "hitchPos") set3(car.HitchMount.pos, v.data());
        else if (key == "supp") set3(car.Trq_Supp2Bdy1, v.data());
        else if (key == "suppB") set3(car.Trq_Supp2Bdy1B, v.data());
        else if (key == "virtF") set3(car.VirtualFrc_1, v.data());
        else if (key == "virtT") set3(car.VirtualTrq_1, v.data());
        else if (key == "virtPoA") set3(car.VirtualPoA, v.data());
        else if (key == "virtBF") set3(car.VirtualBFrc_1, v.data());
        else if (key == "virtBT") set3(car.VirtualBTrq_1, v.data());
        else if (key == "virtBPoA") set3(car.VirtualBPoA, v.data());
        else if (key == "jack") {
            tCarJack& j = car.Jack[static_cast<int>(v[0])];
            set3(j.Frc, &v[1]);
            set3(j.Sensor.pos, &v[4]);
        } else if (key == "q") {
            set3(car.Fr1.t_0, &v[0]);
            set3(car.Fr1.r_zyx, &v[3]);
            for (int k = 0; k < 4; k++)
                corner(k)->q[0] = v[6 + k];
        } else if (key == "u") {
            set3(car.Fr1.v_0, &v[0]);
            set3(car.Fr1.rv_zyx, &v[3]);
            for (int k = 0; k < 4; k++)
                corner(k)->q[1] = v[6 + k];
        } else if (key == "A") ref->A = v;
        else if (key == "B") ref->B = v;
        else if (key == "qpp") ref->qpp = v;
        else if (key == "fr1") ref->fr1 = v;
        else if (key == "frame") ref->frame.push_back(std::vector<double>(v.begin() + 1, v.end()));
        else ADD_FAILURE() << "unknown fixture key " << key;
    }
    at++;
}

double maxAbs(const double* v, size_t n)
{
    double m = 0.0;
    for (size_t i = 0; i < n; i++)
        m = std::max(m, std::fabs(v[i]));
    return m;
}

/* Every entry within 1e-9 of the largest expected entry. */
void expectClose(const double* got, const std::vector<double>& want, const char* what, int state)
{
    const double tol = 1e-9 * maxAbs(want.data(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_NEAR(got[i], want[i], tol) << what << " entry " << i << ", state " << state;
}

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
    const auto rows = fixtureRows("kane_car.txt");
    size_t at = 0;
    int state = 0;
    while (at < rows.size()) {
        RefState ref;
        loadState(rows, at, &ref);
        Vhcl_Car_MV_Kin_Calc();
        Vhcl_Car_MV_Dyn_Calc();

        std::vector<double> A;
        for (int i = 0; i < 10; i++)
            for (int j = 0; j <= i; j++)
                A.push_back(car.A[i][j]);
        expectClose(A.data(), ref.A, "A", state);
        expectClose(car.B, ref.B, "B", state);
        double qpp[10];
        solved(qpp);
        expectClose(qpp, ref.qpp, "qpp", state);

        double fr1[6];
        set3(fr1, car.Fr1.omega_0);
        set3(fr1 + 3, car.Fr1.alpha_0);
        expectClose(fr1, std::vector<double>(ref.fr1.begin(), ref.fr1.begin() + 3), "omega", state);
        expectClose(fr1 + 3, std::vector<double>(ref.fr1.begin() + 3, ref.fr1.end()), "alpha",
                    state);
        ASSERT_EQ(ref.frame.size(), 4u);
        for (int k = 0; k < 4; k++) {
            const tBodyFrame& f = corner(k)->frame;
            const std::vector<double>& w = ref.frame[k];
            auto part = [&](size_t from, size_t n) {
                return std::vector<double>(w.begin() + from, w.begin() + from + n);
            };
            expectClose(f.t_0, part(0, 3), "carrier t_0", state);
            expectClose(f.v_0, part(3, 3), "carrier v_0", state);
            expectClose(f.omega_0, part(6, 3), "carrier omega_0", state);
            expectClose(f.Tr2Fr0, part(9, 9), "carrier Tr2Fr0", state);
            expectClose(f.a_0, part(18, 3), "carrier a_0", state);
            expectClose(f.alpha_0, part(21, 3), "carrier alpha_0", state);
        }
        /* the rear frame part moves with Fr1 */
        EXPECT_EQ(std::memcmp(car.Fr1B.Tr2Fr0, car.Fr1.Tr2Fr0, sizeof car.Fr1.Tr2Fr0), 0);
        EXPECT_EQ(std::memcmp(car.Fr1B.alpha_0, car.Fr1.alpha_0, sizeof car.Fr1.alpha_0), 0);
        state++;
    }
    EXPECT_GE(state, 5);
}

/* The first reference state with everything but the weights taken away. */
void weightsOnly()
{
    const auto rows = fixtureRows("kane_car.txt");
    size_t at = 0;
    RefState ref;
    loadState(rows, at, &ref);
    static tCarPriv keep;
    keep = car;
    const tSuspCorner* kept[4] = {&keep.AxleF.Main, &keep.AxleF.Opp, &keep.AxleR.Main,
                                  &keep.AxleR.Opp};
    resetCar();
    car.PartA = keep.PartA;
    car.PartB = keep.PartB;
    set3(car.Fr1.t_0, keep.Fr1.t_0);
    set3(car.Fr1.r_zyx, keep.Fr1.r_zyx);
    for (int k = 0; k < 4; k++) {
        tSuspCorner* c = corner(k);
        const tSuspCorner& src = *kept[k];
        c->carrier = src.carrier;
        set3(c->carrierPos, src.carrierPos);
        c->eqIn = src.eqIn;
        std::fill(c->eqIn.bias, c->eqIn.bias + 6, 0.0);
        c->q[0] = src.q[0];
    }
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

/* A corner whose carrier moves along t1 q + t2 q^2 and turns about n by c1 q + c2 q^2. */
struct PathCorner {
    double t1[3], t2[3], n[3], c1, c2, M0[9];

    void apply(tSuspCorner* c, double q, double qp) const
    {
        const double a = c1 * q + c2 * q * q, da = c1 + 2.0 * c2 * q;
        const double s = std::sin(a), co = std::cos(a), v = 1.0 - co;
        const double Rn[9] = {co + n[0] * n[0] * v, n[0] * n[1] * v - n[2] * s,
                              n[0] * n[2] * v + n[1] * s, n[1] * n[0] * v + n[2] * s,
                              co + n[1] * n[1] * v, n[1] * n[2] * v - n[0] * s,
                              n[2] * n[0] * v - n[1] * s, n[2] * n[1] * v + n[0] * s,
                              co + n[2] * n[2] * v};
        for (int i = 0; i < 3; i++) {
            c->eqIn.trans[i] = t1[i] * q + t2[i] * q * q;
            c->eqIn.transDq0[i] = t1[i] + 2.0 * t2[i] * q;
            c->eqIn.omegaDq0[i] = n[i] * da;
            c->eqIn.bias[i] = 2.0 * t2[i] * qp * qp;
            c->eqIn.bias[3 + i] = n[i] * 2.0 * c2 * qp * qp;
            for (int j = 0; j < 3; j++)
                c->eqIn.rot[3 * i + j] = Rn[3 * i] * M0[j] + Rn[3 * i + 1] * M0[3 + j]
                    + Rn[3 * i + 2] * M0[6 + j];
        }
        c->q[0] = q;
        c->q[1] = qp;
    }
};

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
    std::vector<std::string> lines;
    for (size_t p = 0, e; (e = t.find('\n', p)) != std::string::npos; p = e + 1)
        lines.push_back(t.substr(p, e - p));
    ASSERT_EQ(lines.size(), 11u) << t;
    EXPECT_NE(lines[0].find("car: A * qpp = B:  "), std::string::npos) << lines[0];
    /* row 3: four entries of A, six zeros, qpp, "=", B */
    std::vector<std::string> w;
    for (size_t p = 0; p < lines[4].size();) {
        const size_t s = lines[4].find_first_not_of(" \t", p);
        if (s == std::string::npos)
            break;
        const size_t e = lines[4].find_first_of(" \t", s);
        w.push_back(lines[4].substr(s, e - s));
        p = e == std::string::npos ? lines[4].size() : e;
    }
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

} // namespace
