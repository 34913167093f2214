/* The DoubleWishbone equations against independent references: the left corner against
 * sympy's KanesMethod (kane_doublewishbone.py, data/kane_doublewishbone.txt), and the whole
 * model's mass matrix against the Hessian of the kinetic energy, which is formed here from the
 * bodies' positions and rotations alone by central differences. */
#include "DwFixture.h"
#include "DwOracleKeys.h"
#include "PoseEnergy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace dw_oracle {

constexpr int NQ = Dw_NQ;

// The reference data in memory. q, qp, A and B hold one vector per state and share the state
// index. A is the lower triangle packed row by row in the order of coords, so 17 coordinates give
// 17 * 18 / 2 = 153 values. Other keys go to the map.
struct Fixture {
    std::map<std::string, std::vector<double>> in;
    std::vector<int> coords;
    std::vector<std::vector<double>> q, qp, A, B;
};

// Each line is a key followed by numbers, read up to the first token that is not a number.
// Repeated q, qp, A and B lines append in file order; another key given twice keeps its last line.
// A file that cannot be opened gives an empty fixture, which the size check on coords in the test
// reports.
Fixture readFixture()
{
    Fixture f;
    std::ifstream is(KS_TEST_DATA_DIR "/kane_doublewishbone.txt");
    std::string line;
    while (std::getline(is, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        std::vector<double> v;
        for (double x; ls >> x;)
            v.push_back(x);
        if (key == "coords")
            f.coords.assign(v.begin(), v.end());
        else if (key == "q")
            f.q.push_back(v);
        else if (key == "qp")
            f.qp.push_back(v);
        else if (key == "A")
            f.A.push_back(v);
        else if (key == "B")
            f.B.push_back(v);
        else
            f.in[key] = v;
    }
    return f;
}

void put(const Fixture& f, const char* key, double* dst, size_t n = 3)
{
    Dw_PutKey(f.in, key, dst, n);
}

// Overwrites the left corner and the shared bar torque and rack motion only. The right corner
// keeps what Dw_New gave it, which must not matter for the left rows compared.
void load(const Fixture& f, tDw* m)
{
    tSuspDW_Side& S = m->S[0];
    Dw_PutSideGeometry(f.in, S);
    put(f, "Carrier2Wheel", S.Carrier2Wheel);
    put(f, "Carrier2Spring", S.SpringLowWCP.pDesign);
    put(f, "Carrier2Damper", S.DampLowWCP.pDesign);
    put(f, "WishLow2Spring", S.SpringLowWLP.pDesign);
    put(f, "WishLow2Damper", S.DampLowWLP.pDesign);
    put(f, "Wheel2Plung", S.Wheel2PlungP.pDesign);
    put(f, "StaticToe", &S.StaticToe, 1);
    put(f, "StaticCamber", &S.StaticCamber, 1);
    const char* bush[5] = {"BushLowF", "BushLowR", "BushUppF", "BushUppR", "BushRod"};
    for (int b = 0; b < 5; b++) {
        put(f, (std::string(bush[b]) + ".T").c_str(), S.Bush[b].TrFrBush2Bdy, 9);
        put(f, (std::string(bush[b]) + ".Frc").c_str(), S.Bush[b].Frc);
        put(f, (std::string(bush[b]) + ".Trq").c_str(), S.Bush[b].Trq);
    }
    put(f, "BushLink.T", S.BushStabiLink.TrFrBush2Bdy, 9);
    put(f, "StLinkFrcWC", S.StLinkFrcWC);
    put(f, "StLinkTrqWC", S.StLinkTrqWC);
    put(f, "StLinkFrcWL", S.StLinkFrcWL);
    put(f, "StLinkTrqWL", S.StLinkTrqWL);
    put(f, "SpringFrcWC", S.SpringFrcWC);
    put(f, "DamperFrcWC", S.DamperFrcWC);
    put(f, "SpringFrcWL", S.SpringFrcWL);
    put(f, "DamperFrcWL", S.DamperFrcWL);
    put(f, "Frc2WC", S.Whl.Frc2WC);
    put(f, "Trq2WC", S.Whl.Trq2WC);
    put(f, "Frc2Wheel", &S.Frc2Wheel, 1);
    put(f, "Trq_y", &m->Trq_y, 1);
    double rack[3];
    put(f, "RackTravel", rack);
    // One key carries travel, velocity and acceleration of the rack, all along y.
    m->Rack.t[1] = rack[0], m->Rack.v[1] = rack[1], m->Rack.a[1] = rack[2];
    // The names must stand in the index order of Dw_Body; a swap would give a body another one's
    // mass and moments.
    const char* bodies[7] = {"Carrier", "Wheel", "WishLow", "WishUpp", "SteerRod", "StabiBar",
                             "StabiLink"};
    for (int b = 0; b < 7; b++) {
        double v[4];
        put(f, bodies[b], v, 4);
        tMassBody* mb = Dw_Body(m, 0, b);
        mb->mass = v[0];
        for (int r = 0; r < 3; r++) {
            // v is the mass followed by the three diagonal moments. The step (r + 1) % 3 visits
            // the pairs (0, 1), (1, 2) and (2, 0), so each off-diagonal moment gets the nonzero
            // filler.
            mb->I[r][r] = v[r + 1];
            mb->I[r][(r + 1) % 3] = mb->I[(r + 1) % 3][r] = 0.7;   /* must not be read */
        }
    }
}

TEST(DwOracle, LeftCornerAgainstKanesMethod)
{
    const Fixture f = readFixture();
    ASSERT_EQ(f.coords.size(), 17u) << KS_TEST_DATA_DIR "/kane_doublewishbone.txt";
    ASSERT_EQ(f.q.size(), 3u);
    std::mt19937 rng(61);
    auto m = Dw_New(rng);
    ASSERT_TRUE(m);
    load(f, m.get());
    const int n = 17;
    for (size_t s = 0; s < f.q.size(); s++) {
        // All coordinates are cleared first, because coords names only the left corner's 17 and
        // the others would keep their earlier values.
        for (int k = 0; k < NQ; k++)
            Dw_q(m.get(), k) = Dw_qp(m.get(), k) = 0.0;
        for (int a = 0; a < n; a++) {
            Dw_q(m.get(), f.coords[a]) = f.q[s][a];
            Dw_qp(m.get(), f.coords[a]) = f.qp[s][a];
        }
        // With a step of 0 the stiffness and damping parts vanish, so A is the mass matrix alone.
        Dw_Eval(m.get(), 0.0);
        // The tolerances follow the largest entry of the state, so entries that are zero in the
        // reference still get a usable bound: with a largest entry of 50 it is 5e-8.
        double scaleA = 0, scaleB = 0;
        for (double v : f.A[s])
            scaleA = std::max(scaleA, std::abs(v));
        for (double v : f.B[s])
            scaleB = std::max(scaleB, std::abs(v));
        int e = 0;
        for (int a = 0; a < n; a++)
            for (int b = 0; b <= a; b++, e++) {
                // The order of coords need not be ascending, and A is filled only on and below the
                // diagonal, so the larger index is taken as the row. Coordinates 2 and 6 read A[6
                // * 34 + 2], whichever comes first.
                const int i = std::max(f.coords[a], f.coords[b]), j = std::min(f.coords[a], f.coords[b]);
                EXPECT_NEAR(m->A[i * NQ + j], f.A[s][e], 1e-9 * scaleA) << s << ": A " << i << ", " << j;
            }
        for (int a = 0; a < n; a++)
            EXPECT_NEAR(m->B[f.coords[a]], f.B[s][a], 1e-9 * scaleB) << s << ": B " << f.coords[a];
    }
}

/* The kinetic energy of the whole model at (q, qp), from positions and rotations alone. */
struct Energy {
    tDw* m;
    // pt and R point into the record, so each new kinematics pass shows through them without
    // rebuilding the list. The record must therefore outlive this object.
    struct Body {
        const tSuspMBS_Pnt* pt;      /* a point of the body; null: the wheel centre */
        const double* R;
        const tMassBody* mb;
        double mass, I[3];
    };
    std::vector<Body> bodies;

    explicit Energy(tDw* rec) : m(rec)
    {
        for (int s = 0; s < 2; s++) {
            tSuspDW_Side& S = m->S[s];
            // The flags switch off what the mass matrix leaves out: the wheel's y moment, and all
            // of the stabiliser bar except its y moment. Each side adds seven bodies in the same
            // order, which pose relies on to find the wheels.
            auto add = [&](const tSuspMBS_Pnt* p, const double* R, const tMassBody& b, bool mass,
                           bool ix, bool iy, bool iz) {
                bodies.push_back({p, R, &b, mass ? b.mass : 0.0,
                                  {ix ? b.I[0][0] : 0.0, iy ? b.I[1][1] : 0.0, iz ? b.I[2][2] : 0.0}});
            };
            add(&S.Carrier2StLinkP, S.WC.Tr2Fr0, S.Carrier, true, true, true, true);
            add(nullptr, S.Whl.Tr2Fr0, S.Wheel, true, true, false, true);
            add(&S.WishLow2VhclFP, S.WishLowS.Tr2Fr0, S.WishLow, true, true, true, true);
            add(&S.WishUpp2VhclFP, S.WishUppS.Tr2Fr0, S.WishUpp, true, true, true, true);
            add(&S.StrRod2StrRackP, S.StrRodS.Tr2Fr0, S.SteerRod, true, true, true, true);
            add(nullptr, S.StbBarS.Tr2Fr0, S.StabiBar, false, false, true, false);
            add(&S.StLinkP, S.StbLinkS.Tr2Fr0, S.StabiLink, true, true, true, true);
        }
    }
    /* centres of mass and rotations of every body at q */
    void pose(const std::vector<double>& q, std::vector<double>& c, std::vector<double>& R)
    {
        for (int k = 0; k < NQ; k++)
            Dw_q(m, k) = q[k];
        // Must follow the coordinate writes and precede the reads below, as it refreshes the
        // points and rotations.
        Susp_DoubleWishbone_MV_Kin_Calc(m);
        c.assign(3 * bodies.size(), 0.0);
        R.assign(9 * bodies.size(), 0.0);
        for (size_t b = 0; b < bodies.size(); b++) {
            const Body& B = bodies[b];
            std::copy(B.R, B.R + 9, R.begin() + 9 * b);
            for (int r = 0; r < 3; r++) {
                double x = 0;
                if (B.pt) {
                    // The centre of mass is the point's position less its rotated body-fixed
                    // offset. With R the identity, t_0 at 0.5 and pDesign at 0.1 the centre lies
                    // at 0.4.
                    x = B.pt->t_0[r];
                    for (int k = 0; k < 3; k++)
                        x -= B.R[3 * r + k] * B.pt->pDesign[k];
                } else if (b % 7 == 1) {
                    // Entry 1 of each seven is the wheel, and b / 7 is its side: b = 8 is the
                    // right wheel. The bar also has no point, but falls through to 0, which does
                    // no harm because its mass is 0.
                    x = m->S[b / 7].Whl.t[r];
                }
                c[3 * b + r] = x;
            }
        }
    }
};

TEST(DwOracle, MassMatrixIsTheHessianOfTheKineticEnergy)
{
    std::mt19937 rng(62);
    auto m = Dw_New(rng);
    ASSERT_TRUE(m);
    Dw_RandomState(m.get(), rng, 0.4, 0.0, 0.03);
    Dw_Eval(m.get(), 0.0);
    Energy T(m.get());
    // Unlike the Kane comparison this covers both corners, with the plan handed over along with
    // the matrix.
    mbs_test::expectMassIsEnergyHessian(Susp_DoubleWishbone_Plan(), m->A, m->qRef, NQ, T);
}

} // namespace dw_oracle
