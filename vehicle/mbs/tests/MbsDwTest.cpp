/* The DoubleWishbone equation set on the multibody evaluator: its plan, kinematics, iteration
 * matrix, right side, solution and print. */
#include "DwFixture.h"
#include "LogText.h"

#include "base/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace dw_test {

constexpr int NQ = Dw_NQ;
constexpr double G = 9.806;

// Entry of the row-major matrix; meaningful for i >= j, since the upper triangle stays zero.
double A(const tDw* m, int i, int j) { return m->A[i * NQ + j]; }

// The mass that moves with a corner's three translations. The bar and its link are left out
// because their rows 14 to 16 have no mass coupling with translations 0 to 2.
double cornerMass(tDw* m, int s)
{
    tSuspDW_Side& S = m->S[s];
    return S.Carrier.mass + S.Wheel.mass + S.WishLow.mass + S.WishUpp.mass + S.SteerRod.mass;
}

// The order is fixed, since the tests pick points by index: 5 is the rack's end of the steering
// rod and 6 the link's point on the bar. The pointers lead into the record, so they show the
// latest kinematics pass.
std::vector<const tSuspMBS_Pnt*> points(const tDw* m, int s)
{
    const tSuspDW_Side& S = m->S[s];
    return {&S.WishLow2VhclFP, &S.WishLow2VhclRP, &S.WishUpp2VhclFP, &S.WishUpp2VhclRP,
            &S.StrRod2StrRackP, &S.StrRack2StrRodP, &S.StLinkP, &S.Carrier2StLinkP,
            &S.WishLow2StLinkP, &S.SpringLowWCP, &S.SpringLowWLP, &S.DampLowWCP, &S.DampLowWLP,
            &S.Wheel2PlungP};
}

void expectVec(const double* a, const double* b, double tol, const char* what)
{
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(a[c], b[c], tol) << what << " component " << c;
}

TEST(DwPlan, PatternSidesAndSolverCounts)
{
    const tMbsPlan* p = Susp_DoubleWishbone_Plan();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nPattern, 234);
    int left = 0, right = 0;
    for (int e = 0; e < p->nPattern; e++) {
        const bool l1 = Dw_IsLeft(p->patRow[e]), l2 = Dw_IsLeft(p->patCol[e]);
        // No entry may join the two corners. The solver can then treat them as separate groups,
        // which the NaN test and the group test below depend on.
        ASSERT_EQ(l1, l2) << "left-right coupling at " << p->patRow[e] << ", " << p->patCol[e];
        (l1 ? left : right)++;
    }
    EXPECT_EQ(left, 117);
    EXPECT_EQ(right, 117);
    /* the blocks the iteration matrix leaves out */
    const int none[][2] = {{9, 6}, {11, 8}, {12, 6}, {13, 11}, {14, 9}, {15, 12}, {16, 13},
                           {16, 10}, {23, 20}, {26, 22}, {30, 27}, {17, 3}, {20, 2}};
    for (auto& ij : none)
        EXPECT_FALSE(p->inPattern[ij[0]][ij[1]]) << ij[0] << ", " << ij[1];
    // The counts fit together: 32 pivots are inverted once and the 2 last pivots of the groups
    // divide directly, 34 in all. The 234 entries less 34 diagonal ones leave 200 multipliers, one
    // per off-diagonal entry, so elimination adds no entries to the pattern.
    EXPECT_EQ(p->nDivisions, 34);
    EXPECT_EQ(p->nReciprocals, 32);
    EXPECT_EQ(p->nMultipliers, 200);
    EXPECT_EQ(p->nUpdates, 1480);
    /* the last pivots of the groups divide */
    for (int s = 0; s < NQ; s++)
        EXPECT_EQ(p->divides[s] != 0, p->elim[s] == 19 || p->elim[s] == 33) << p->elim[s];
}

TEST(DwKin, DesignPositionPointsMeetTheirCounterparts)
{
    std::mt19937 rng(11);
    tDwDesign g[2];
    auto m = Dw_New(rng, g);
    ASSERT_TRUE(m);
    // No coordinate has been set since Dw_New, so this evaluates the design position, where every
    // body rotation is the identity.
    Susp_DoubleWishbone_MV_Kin_Calc(m.get());
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int s = 0; s < 2; s++) {
        tSuspDW_Side& S = m->S[s];
        for (const double* R : {S.WC.Tr2Fr0, S.WishLowS.Tr2Fr0, S.WishUppS.Tr2Fr0,
                                S.StrRodS.Tr2Fr0, S.StbBarS.Tr2Fr0, S.StbLinkS.Tr2Fr0})
            for (int k = 0; k < 9; k++)
                EXPECT_NEAR(R[k], I[k], 1e-15);
        expectVec(S.Whl.t, g[s].WC, 1e-15, "wheel centre");
        const double ct = std::cos(S.StaticToe), st = std::sin(S.StaticToe),
                     cg = std::cos(S.StaticCamber), sg = std::sin(S.StaticCamber);
        // The static toe about z times the static camber about x, row by row. As the carrier is
        // not turned here, this is the wheel's whole rotation. With toe 0.01 and camber 0 the
        // first column is (0.99995, 0.0099998, 0).
        const double RW[9] = {ct, -st * cg, st * sg, st, ct * cg, -ct * sg, 0, sg, cg};
        for (int k = 0; k < 9; k++)
            EXPECT_NEAR(S.Whl.Tr2Fr0[k], RW[k], 1e-15);
        // Each pair is one joint seen from its two bodies. The two positions come through
        // different chains, so their meeting checks the offsets of both.
        const std::pair<const tSuspMBS_Pnt*, const tSuspMBS_Pnt*> pairs[] = {
            {&S.WishLow2VhclFP, &S.Vhcl2WishLowFP}, {&S.WishLow2VhclRP, &S.Vhcl2WishLowRP},
            {&S.WishUpp2VhclFP, &S.Vhcl2WishUppFP}, {&S.WishUpp2VhclRP, &S.Vhcl2WishUppRP},
            {&S.StrRod2StrRackP, &S.StrRack2StrRodP}, {&S.StLinkP, &S.Carrier2StLinkP},
            {&S.StLinkP, &S.WishLow2StLinkP}, {&S.SpringLowWCP, &S.SpringLowWLP},
            {&S.DampLowWCP, &S.DampLowWLP}};
        for (auto& pq : pairs) {
            expectVec(pq.first->t_0, pq.second->t_0, 1e-15, "bushing point");
            const double zero[3] = {0, 0, 0};
            expectVec(pq.first->v_0, zero, 0.0, "velocity");
        }
        // Tolerance 0 asks for the exact design value, as points on the vehicle go through no
        // rotation.
        expectVec(S.SpringUppP.t_0, g[s].SpringUpp, 0.0, "vehicle point");
        expectVec(S.Vhcl2WishUppRP.t_0, g[s].UppR, 0.0, "vehicle point");
    }
}

TEST(DwKin, RackTravelAndBarAngleMoveOnlyTheirPoints)
{
    std::mt19937 rng(12);
    auto m = Dw_New(rng);
    ASSERT_TRUE(m);
    Dw_RandomState(m.get(), rng, 0.2, 1.0, 0.0);
    Susp_DoubleWishbone_MV_Kin_Calc(m.get());
    double before[2][14][3];
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 14; k++)
            std::memcpy(before[s][k], points(m.get(), s)[k]->t_0, sizeof before[s][k]);
    /* rack: both rack points move by (0, t, 0) with the velocity (0, v, 0), nothing else */
    m->Rack.t[1] = 0.013;
    m->Rack.v[1] = -0.7;
    Susp_DoubleWishbone_MV_Kin_Calc(m.get());
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 14; k++) {
            const tSuspMBS_Pnt* p = points(m.get(), s)[k];
            // Index 5 is StrRack2StrRodP. The rod's own end, index 4, belongs to the rod and must
            // stay where it is; the gap between them is the bushing's deflection.
            const bool rack = k == 5;
            const double d[3] = {before[s][k][0], before[s][k][1] + (rack ? 0.013 : 0.0),
                                 before[s][k][2]};
            expectVec(p->t_0, d, 1e-15, "point after rack travel");
            if (rack) {
                EXPECT_EQ(p->v_0[0], 0.0);
                EXPECT_EQ(p->v_0[1], -0.7);
                EXPECT_EQ(p->v_0[2], 0.0);
            }
        }
    /* a bar half's angle moves only its own link's point */
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 14; k++)
            std::memcpy(before[s][k], points(m.get(), s)[k]->t_0, sizeof before[s][k]);
    // Coordinate 16 is the angle of the left bar half. The snapshot above was taken again because
    // the rack points had moved since the first one.
    Dw_q(m.get(), 16) += 0.05;
    Susp_DoubleWishbone_MV_Kin_Calc(m.get());
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 14; k++) {
            const double* t = points(m.get(), s)[k]->t_0;
            // The bar turns about y, so its motion shows in x and z. The other points must give
            // exactly 0, not just a small value.
            const double moved = std::abs(t[0] - before[s][k][0]) + std::abs(t[2] - before[s][k][2]);
            if (s == 0 && k == 6)
                EXPECT_GT(moved, 1e-6);
            else
                EXPECT_EQ(moved, 0.0) << "side " << s << " point " << k;
        }
}

TEST(DwKin, PointVelocitiesAreCentralDifferences)
{
    std::mt19937 rng(13);
    auto m = Dw_New(rng);
    ASSERT_TRUE(m);
    for (int trial = 0; trial < 3; trial++) {
        Dw_RandomState(m.get(), rng, 0.4, 2.0, 0.05);
        double q0[NQ], qp[NQ];
        for (int k = 0; k < NQ; k++)
            q0[k] = Dw_q(m.get(), k), qp[k] = Dw_qp(m.get(), k);
        const double t0 = m->Rack.t[1], v0 = m->Rack.v[1];
        // The analytic velocities have to be saved from this pass, because the displaced passes
        // below overwrite them.
        Susp_DoubleWishbone_MV_Kin_Calc(m.get());
        double vel[2][14][3], wheel[2][3], plus[2][14][3];
        for (int s = 0; s < 2; s++)
            for (int k = 0; k < 14; k++)
                std::memcpy(vel[s][k], points(m.get(), s)[k]->v_0, sizeof vel[s][k]);
        const double e = 1e-6;
        for (int sign : {1, -1}) {
            // All coordinates move together along qp, and the rack along its own velocity, so the
            // difference gives the complete velocity of a point and not a single partial
            // derivative.
            for (int k = 0; k < NQ; k++)
                Dw_q(m.get(), k) = q0[k] + sign * e * qp[k];
            m->Rack.t[1] = t0 + sign * e * v0;
            Susp_DoubleWishbone_MV_Kin_Calc(m.get());
            for (int s = 0; s < 2; s++) {
                for (int k = 0; k < 14; k++)
                    for (int c = 0; c < 3; c++) {
                        const double x = points(m.get(), s)[k]->t_0[c];
                        // The first pass stores the forward position; the second turns it into the
                        // difference quotient in place, so the order 1, -1 matters. Positions
                        // 1.000002 and 0.999998 give 4e-6 / 2e-6 = 2.
                        plus[s][k][c] = sign > 0 ? x : (plus[s][k][c] - x) / (2 * e);
                    }
                (void)wheel;
            }
        }
        for (int s = 0; s < 2; s++)
            for (int k = 0; k < 14; k++)
                expectVec(vel[s][k], plus[s][k], 1e-6, "point velocity");
        for (int k = 0; k < NQ; k++)
            Dw_q(m.get(), k) = q0[k];
        m->Rack.t[1] = t0;
    }
}

TEST(DwA, MassPartsAndStructuralZeros)
{
    std::mt19937 rng(21);
    auto m = Dw_New(rng);
    ASSERT_TRUE(m);
    Dw_RandomTerms(m.get(), rng, 1e4);
    const double h = 1e-3, f = 0.6, c = h * f;
    // What the evaluator subtracts from the mass matrix, so A + kd is the mass part again. With h
    // = 1e-3 and f = 0.6, c is 6e-4; two derivatives of 1e4 give 6e-4 * (6 + 1e4) = 6.0036.
    auto kd = [&](int i, int j) { return c * (c * m->dQdq[i * NQ + j] + m->dQdqp[i * NQ + j]); };
    for (int trial = 0; trial < 3; trial++) {
        Dw_RandomState(m.get(), rng, 0.5, 1.0, 0.05);
        Dw_Eval(m.get(), h, f);
        // The diagonal entries of the three translations carry the corner's whole mass, whatever
        // the pose.
        for (int s = 0; s < 2; s++)
            for (int i = 3 * s; i < 3 * s + 3; i++)
                EXPECT_NEAR(A(m.get(), i, i) + kd(i, i), cornerMass(m.get(), s), 1e-12);
        /* structurally zero mass parts: the stiffness and damping term alone */
        std::vector<std::pair<int, int>> zero = {{1, 0}, {2, 0}, {2, 1}, {17, 2}};
        // The link and bar rows 14 to 16 against the translations and the lower wishbone's 6 to 8;
        // the next loop pairs them with the carrier's rotations 17 to 19.
        for (int r : {14, 15, 16})
            for (int col : {0, 1, 2, 6, 7, 8})
                zero.push_back({r, col});
        for (int r : {17, 18, 19})
            for (int col : {14, 15, 16})
                zero.push_back({r, col});
        for (auto [i, j] : zero) {
            // Exact equality, so that even a rounding-sized mass part shows. This holds only while
            // kd uses the same order of operations as the evaluator.
            EXPECT_EQ(A(m.get(), i, j), -kd(i, j)) << i << ", " << j;
            // The right corner's partner: translations shift by 3 and the rest by 14, so (14, 2)
            // becomes (28, 5).
            const int i2 = i < 3 ? i + 3 : i + 14, j2 = j < 3 ? j + 3 : j + 14;
            EXPECT_EQ(A(m.get(), i2, j2), -kd(i2, j2)) << i2 << ", " << j2;
        }
        /* nothing above the diagonal or outside the pattern */
        const tMbsPlan* p = Susp_DoubleWishbone_Plan();
        for (int i = 0; i < NQ; i++)
            for (int j = 0; j < NQ; j++)
                if (j > i || !p->inPattern[i][j]) {
                    ASSERT_EQ(A(m.get(), i, j), 0.0) << i << ", " << j;
                }
    }
}

TEST(DwA, DataThatMustNotEnterLeavesItUnchanged)
{
    std::mt19937 rng(22);
    auto m = Dw_New(rng);
    ASSERT_TRUE(m);
    Dw_RandomState(m.get(), rng, 0.5, 1.0, 0.05);
    Dw_Eval(m.get(), 0.0);
    std::vector<double> A0(m->A, m->A + NQ * NQ);
    // Large factors make a wrongly used value plain. The wheel's y moment, the bar's mass, the
    // rack's inertia and the off-diagonal moments must all stay out of A, and the comparison below
    // is exact.
    m->S[0].Wheel.I[1][1] *= 3.0;
    m->S[1].Wheel.I[1][1] *= 0.2;
    m->S[0].StabiBar.mass *= 5.0;
    m->S[1].StabiBar.mass = 0.0;
    m->SteerRack.mass *= 7.0;
    m->SteerRack.I[2][2] *= 7.0;
    for (int s = 0; s < 2; s++)
        for (int b = 0; b < 7; b++)
            Dw_Body(m.get(), s, b)->I[0][1] = Dw_Body(m.get(), s, b)->I[2][1] = 4.0;
    /* the velocities do not enter A either */
    for (int k = 0; k < NQ; k++)
        Dw_qp(m.get(), k) *= -3.0;
    Dw_Eval(m.get(), 0.0);
    for (int k = 0; k < NQ * NQ; k++)
        ASSERT_EQ(m->A[k], A0[k]) << k;
}

TEST(DwA, EqualSidesGiveEqualBlocks)
{
    std::mt19937 rng(23);
    auto m = Dw_New(rng, nullptr, true);
    ASSERT_TRUE(m);
    Dw_RandomState(m.get(), rng, 0.5, 1.0, 0.0);
    // Copies the left coordinates to the right: 3 takes 0 and 20 takes 6. The right corner is an
    // equal copy and not a mirror image, so the blocks must agree without any change of sign.
    for (int k = 0; k < NQ; k++)
        if (!Dw_IsLeft(k))
            Dw_q(m.get(), k) = Dw_q(m.get(), k < 6 ? k - 3 : k - 14);
    Dw_Eval(m.get(), 0.0);
    auto mir = [](int k) { return k < 3 ? k + 3 : k + 14; };
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j <= i; j++)
            if (Dw_IsLeft(i) && Dw_IsLeft(j)) {
                EXPECT_NEAR(A(m.get(), mir(i), mir(j)), A(m.get(), i, j),
                            1e-13 * (1 + std::abs(A(m.get(), i, j)))) << i << ", " << j;
            }
}

/* B's response to one input: the indices it changes, bit for bit elsewhere. */
std::vector<int> changedB(tDw* m, void (*set)(tDw*))
{
    // The baseline is taken on the same record just before the change. The input set stays in the
    // record afterwards, so a caller that tries several inputs needs a fresh copy for each.
    Dw_Eval(m, 0.0);
    std::vector<double> B0(m->B, m->B + NQ);
    set(m);
    Dw_Eval(m, 0.0);
    std::vector<int> out;
    for (int i = 0; i < NQ; i++)
        if (m->B[i] != B0[i])
            out.push_back(i);
    return out;
}

TEST(DwB, GravityAloneAndSingleInputs)
{
    std::mt19937 rng(31);
    auto m = Dw_New(rng);
    ASSERT_TRUE(m);
    Dw_RandomState(m.get(), rng, 0.4, 0.0, 0.05);
    for (int k = 0; k < NQ; k++)
        Dw_qp(m.get(), k) = 0.0;
    // Rack motion would add inertia terms to the right side, so velocity and acceleration are
    // cleared; the travel may stay.
    m->Rack.v[1] = m->Rack.a[1] = 0.0;
    Dw_Eval(m.get(), 0.0);
    EXPECT_EQ(m->B[0], 0.0);
    EXPECT_EQ(m->B[1], 0.0);
    EXPECT_EQ(m->B[17], 0.0);
    // Only the vertical translation carries the weight: a corner mass of 50 gives -490.3.
    EXPECT_NEAR(m->B[2], -G * cornerMass(m.get(), 0), 1e-12 * G * cornerMass(m.get(), 0));
    EXPECT_EQ(m->B[3], 0.0);
    EXPECT_EQ(m->B[4], 0.0);
    EXPECT_EQ(m->B[31], 0.0);
    EXPECT_NEAR(m->B[5], -G * cornerMass(m.get(), 1), 1e-12 * G * cornerMass(m.get(), 1));

    struct Case {
        const char* name;
        void (*set)(tDw*);
        std::vector<int> changed;
    };
    const Case cases[] = {
        {"Trq_y", [](tDw* r) { r->Trq_y = 12.5; }, {16, 30}},
        {"plunger L", [](tDw* r) { r->S[0].Frc2Wheel = 4000.0; }, {2, 18, 19}},
        {"plunger R", [](tDw* r) { r->S[1].Frc2Wheel = 4000.0; }, {5, 32, 33}},
        {"wheel Tz L", [](tDw* r) { r->S[0].Whl.Trq2WC[2] = 30.0; }, {17, 19}},
    };
    for (const Case& cs : cases) {
        auto r = Dw_New(rng);
        // Each case starts from the same state on its own copy. Bind runs on the copy before the
        // coordinates are written to it again.
        std::memcpy(r.get(), m.get(), sizeof *r);
        Susp_DoubleWishbone_Bind(r.get());
        for (int k = 0; k < NQ; k++)
            Dw_q(r.get(), k) = Dw_q(m.get(), k);
        EXPECT_EQ(changedB(r.get(), cs.set), cs.changed) << cs.name;
    }
    /* the stabiliser torque's size */
    Dw_Eval(m.get(), 0.0);
    const double b16 = m->B[16], b30 = m->B[30];
    m->Trq_y = 12.5;
    Dw_Eval(m.get(), 0.0);
    // One torque twists the two bar halves against each other, hence the opposite signs.
    EXPECT_NEAR(m->B[16] - b16, 12.5, 1e-12);
    EXPECT_NEAR(m->B[30] - b30, -12.5, 1e-12);
}

TEST(DwB, RatesScaleTheStiffnessAndVelocityTerms)
{
    std::mt19937 rng(32);
    auto m = Dw_New(rng);
    ASSERT_TRUE(m);
    Dw_RandomLoads(m.get(), rng, 500.0);
    Dw_RandomTerms(m.get(), rng, 1e4);
    Dw_RandomState(m.get(), rng, 0.4, 2.0, 0.0);
    // Rack motion would add terms that do not scale with qp and would spoil the factors tested
    // below.
    m->Rack.v[1] = m->Rack.a[1] = 0.0;
    const double h = 1e-3, f = 0.6;
    std::vector<double> qp(NQ);
    for (int k = 0; k < NQ; k++)
        qp[k] = Dw_qp(m.get(), k);
    // Scales the saved rates and not the current ones, so the result of a run does not depend on
    // the runs before it.
    auto run = [&](double scale, double hh) {
        for (int k = 0; k < NQ; k++)
            Dw_qp(m.get(), k) = scale * qp[k];
        Dw_Eval(m.get(), hh, f);
        return std::vector<double>(m->B, m->B + NQ);
    };
    const std::vector<double> B0 = run(0.0, h), V1 = run(1.0, 0.0), V2 = run(2.0, 0.0),
                              K1 = run(1.0, h), K2 = run(2.0, h);
    for (int i = 0; i < NQ; i++) {
        // At step 0 only the velocity terms separate a run from B0, and they are quadratic in the
        // rates: 3 becomes 12 when qp doubles. What a nonzero step adds is linear: 5 becomes 10.
        const double v1 = V1[i] - B0[i], v2 = V2[i] - B0[i];
        const double k1 = K1[i] - V1[i], k2 = K2[i] - V2[i];
        EXPECT_NEAR(v2, 4.0 * v1, 1e-9 * (1 + std::abs(v1))) << i;
        EXPECT_NEAR(k2, 2.0 * k1, 1e-9 * (1 + std::abs(k1))) << i;
    }
}

TEST(DwB, RightCornerNaNLeavesLeftFinite)
{
    std::mt19937 rng(33);
    auto m = Dw_New(rng);
    ASSERT_TRUE(m);
    Dw_RandomLoads(m.get(), rng, 500.0);
    Dw_RandomState(m.get(), rng, 0.3, 1.0, 0.02);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaNs enter by different ways: a plunger force, a bushing force, a rate and a position,
    // all on the right side.
    m->S[1].Frc2Wheel = nan;
    m->S[1].Bush[DW_BUSH_UPPR].Frc[1] = nan;
    Dw_qp(m.get(), 33) = nan;
    Dw_q(m.get(), 4) = nan;
    Dw_Eval(m.get(), 1e-3);
    for (int i = 0; i < NQ; i++)
        if (Dw_IsLeft(i)) {
            EXPECT_TRUE(std::isfinite(m->B[i])) << i;
            EXPECT_TRUE(std::isfinite(Dw_qpp(m.get(), i))) << i;
        }
    // Shows that the NaN did reach the right side; without this the finite left corner would prove
    // nothing.
    EXPECT_TRUE(std::isnan(m->B[5]));
}

TEST(DwB, LinkBushingCopiesActOnTheirBodies)
{
    std::mt19937 rng(34);
    auto m = Dw_New(rng);
    ASSERT_TRUE(m);
    Dw_RandomState(m.get(), rng, 0.3, 0.0, 0.0);
    for (int k = 0; k < NQ; k++)
        Dw_qp(m.get(), k) = 0.0;
    struct Case {
        const char* name;
        void (*set)(tDw*);
        std::vector<int> changed;
    };
    /* the carrier copy never reaches the wishbone rows; the wishbone copy does, not the
     * carrier-only coordinates beyond its chain */
    const Case cases[] = {
        {"carrier copy", [](tDw* r) { r->S[0].StLinkFrcWC[0] = 80.0; },
         {0, 1, 2, 14, 15, 16, 17, 18, 19}},
        {"wishbone copy", [](tDw* r) { r->S[0].StLinkFrcWL[0] = 80.0; },
         {0, 1, 2, 6, 7, 8, 14, 15, 16, 17, 18, 19}},
        {"spring on carrier", [](tDw* r) { r->S[0].SpringFrcWC[1] = 80.0; },
         {1, 17, 18, 19}},
        {"spring on wishbone", [](tDw* r) { r->S[0].SpringFrcWL[1] = 80.0; },
         {1, 6, 7, 8, 17, 18, 19}},
    };
    for (const Case& cs : cases) {
        auto r = Dw_New(rng);
        std::memcpy(r.get(), m.get(), sizeof *r);
        Susp_DoubleWishbone_Bind(r.get());
        for (int k = 0; k < NQ; k++)
            Dw_q(r.get(), k) = Dw_q(m.get(), k), Dw_qp(r.get(), k) = 0.0;
        EXPECT_EQ(changedB(r.get(), cs.set), cs.changed) << cs.name;
    }
}

TEST(DwSolve, DiagonalGroupsAndRecordUnchanged)
{
    const tMbsPlan* p = Susp_DoubleWishbone_Plan();
    ASSERT_NE(p, nullptr);
    // One work area serves all the solves below, so the exact comparisons also show that nothing
    // left from an earlier solve enters a result.
    static tMbsWork w;
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> u(0.5, 3.0), o(-0.1, 0.1);
    std::vector<double> A(NQ * NQ, 0.0), B(NQ), x(NQ);
    for (int i = 0; i < NQ; i++)
        A[i * NQ + i] = u(rng), B[i] = o(rng);
    Mbs_Solve(p, A.data(), B.data(), &w, x.data());
    for (int i = 0; i < NQ; i++) {
        const double d = A[i * NQ + i];
        // The expected value repeats the solver's own operations, because the two forms can differ
        // in the last bit: 49 / 49 is 1, but 49 * (1.0 / 49) is not.
        EXPECT_EQ(x[i], i == 19 || i == 33 ? B[i] / d : B[i] * (1.0 / d)) << i;
    }
    /* a full SPD matrix on the pattern; one group's entries never move the other's result */
    for (int e = 0; e < p->nPattern; e++)
        if (p->patRow[e] != p->patCol[e])
            A[p->patRow[e] * NQ + p->patCol[e]] = o(rng);
    // Makes the matrix positive definite: the diagonal is now at least 4.5, while a row has at
    // most 16 other entries of at most 0.1, together 1.6.
    for (int i = 0; i < NQ; i++)
        A[i * NQ + i] += 4.0;
    /* above the diagonal and off the pattern: must not be read */
    std::vector<double> Ajunk = A;
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j < NQ; j++)
            if (j > i || !p->inPattern[i][j])
                Ajunk[i * NQ + j] = 1e30;
    std::vector<double> x0(NQ), x1(NQ);
    Mbs_Solve(p, A.data(), B.data(), &w, x0.data());
    Mbs_Solve(p, Ajunk.data(), B.data(), &w, x1.data());
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(x0[i], x1[i]) << i;
    /* residual of the symmetric system */
    for (int i = 0; i < NQ; i++) {
        // Only the lower triangle is stored, so the full row is built from the larger index as row
        // and the smaller as column; entries off the pattern count as zero.
        double r = -B[i];
        for (int j = 0; j < NQ; j++)
            r += A[std::max(i, j) * NQ + std::min(i, j)] * (p->inPattern[std::max(i, j)][std::min(i, j)] ? x0[j] : 0.0);
        EXPECT_NEAR(r, 0.0, 1e-13) << i;
    }
    for (int g = 0; g < 2; g++) {
        std::vector<double> A2 = A, B2 = B, x2(NQ);
        // Changes the matrix and right side of group g only; the other group's result must then
        // stay the same to the last bit.
        for (int e = 0; e < p->nPattern; e++)
            if (Dw_IsLeft(p->patRow[e]) == (g == 0))
                A2[p->patRow[e] * NQ + p->patCol[e]] *= 1.1;
        for (int i = 0; i < NQ; i++)
            if (Dw_IsLeft(i) == (g == 0))
                B2[i] += 0.3;
        Mbs_Solve(p, A2.data(), B2.data(), &w, x2.data());
        for (int i = 0; i < NQ; i++)
            if (Dw_IsLeft(i) != (g == 0)) {
                EXPECT_EQ(x2[i], x0[i]) << "group " << g << " moved " << i;
            }
    }
}

TEST(DwSolve, DynLeavesAAndBAndSolvesTheSystem)
{
    std::mt19937 rng(42);
    auto m = Dw_New(rng);
    ASSERT_TRUE(m);
    Dw_RandomLoads(m.get(), rng, 300.0);
    Dw_RandomTerms(m.get(), rng, 1e3);
    Dw_RandomState(m.get(), rng, 0.3, 1.0, 0.02);
    Dw_Eval(m.get(), 1e-3);
    const tMbsPlan* p = Susp_DoubleWishbone_Plan();
    std::vector<double> A0(m->A, m->A + NQ * NQ), B0(m->B, m->B + NQ), x(NQ);
    static tMbsWork w;
    // Solves again from copies of A and B taken after the evaluation. Exact agreement with the
    // stored accelerations means the record still holds the system that was solved, not a
    // factorised remainder.
    Mbs_Solve(p, A0.data(), B0.data(), &w, x.data());
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(Dw_qpp(m.get(), i), x[i]) << i;
    for (int i = 0; i < NQ; i++) {
        // s sums the magnitudes of the terms, so the bound grows with the rounding they can cause:
        // s = 1e5 allows about 1e-7. No pattern mask is needed, as the evaluator leaves zeros
        // outside the pattern.
        double r = -m->B[i], s = std::abs(m->B[i]);
        for (int j = 0; j < NQ; j++) {
            const int a = std::max(i, j), b = std::min(i, j);
            r += m->A[a * NQ + b] * Dw_qpp(m.get(), j);
            s += std::abs(m->A[a * NQ + b] * Dw_qpp(m.get(), j));
        }
        EXPECT_NEAR(r, 0.0, 1e-12 * (1 + s)) << i;
    }
}

/* data/dw_spd.txt (dw_solve_transcript.py): three SPD matrices on the pattern with their right
 * sides, the transcript's accelerations and the dense solution */
TEST(DwSolve, TranscriptBitForBit)
{
    std::ifstream in(KS_TEST_DATA_DIR "/dw_spd.txt");
    ASSERT_TRUE(in) << KS_TEST_DATA_DIR "/dw_spd.txt";
    const tMbsPlan* p = Susp_DoubleWishbone_Plan();
    ASSERT_NE(p, nullptr);
    static tMbsWork w;
    int nMat = 0;
    ASSERT_TRUE(in >> nMat);
    ASSERT_EQ(nMat, 3);
    // Each matrix is its entry count, that many triples of row, column and value, then three
    // vectors of 34: the right side, the expected result and the dense solution.
    for (int t = 0; t < nMat; t++) {
        int nPat = 0;
        ASSERT_TRUE(in >> nPat);
        ASSERT_EQ(nPat, 234);
        std::vector<double> A(NQ * NQ, 0.0), B(NQ), want(NQ), dense(NQ), x(NQ);
        for (int e = 0; e < nPat; e++) {
            int i = 0, j = 0;
            double v = 0;
            ASSERT_TRUE(in >> i >> j >> v);
            ASSERT_TRUE(p->inPattern[i][j]) << i << ", " << j;
            A[i * NQ + j] = v;
        }
        for (auto* vec : {&B, &want, &dense})
            for (double& v : *vec)
                ASSERT_TRUE(in >> v);
        Mbs_Solve(p, A.data(), B.data(), &w, x.data());
        for (int i = 0; i < NQ; i++) {
            // Compares bytes, so 0.0 and -0.0 count as different, which == would let pass. The
            // dense solution took another route and gets a tolerance.
            EXPECT_EQ(std::memcmp(&x[i], &want[i], sizeof(double)), 0)
                << t << ": " << i << ": " << x[i] << " vs " << want[i];
            EXPECT_NEAR(x[i], dense[i], 1e-12 * std::max(1.0, std::abs(dense[i]))) << i;
        }
    }
}

using mbs_test::hook;
using mbs_test::logText;

TEST(DwPrint, ThirtyFiveLinesLowerTriangle)
{
    std::mt19937 rng(51);
    auto m = Dw_New(rng);
    ASSERT_TRUE(m);
    Dw_RandomLoads(m.get(), rng, 300.0);
    Dw_RandomState(m.get(), rng, 0.3, 1.0, 0.02);
    Dw_Eval(m.get(), 1e-3);
    /* a stray value above the diagonal must not be printed */
    m->A[0 * NQ + 5] = 123.0;
    std::vector<double> A0(m->A, m->A + NQ * NQ);
    logText().clear();
    // The hook collects the text in logText, which is cleared first; the old hook goes back right
    // after the print, so later output is not caught.
    const tLogHook old = Log_SetHook(hook);
    Susp_DoubleWishbone_Log_AnB("dw", m.get());
    Log_SetHook(old);
    std::vector<std::string> l;
    for (size_t a = 0; a < logText().size();) {
        // Every piece keeps its newline, which the checks on the header and on the last character
        // of each row expect.
        const size_t b = logText().find('\n', a);
        l.push_back(logText().substr(a, b - a + 1));
        a = b + 1;
    }
    ASSERT_EQ(l.size(), 35u);
    EXPECT_EQ(l[0], "\t\tsusp: A * qpp = B:  dw\n");
    for (int i = 0; i < NQ; i++) {
        const std::string& r = l[i + 1];
        // Two tabs, three characters for the row number and 34 fields of 14 take 5 + 476 = 481
        // characters; the bounds leave 30 to 66 for the rest of the line.
        EXPECT_GE(r.size(), 511u) << i;
        EXPECT_LE(r.size(), 547u) << i;
        EXPECT_EQ(r.substr(0, 2), "\t\t");
        EXPECT_EQ(r.back(), '\n');
        char head[8];
        std::snprintf(head, sizeof head, "%2d:", i);
        EXPECT_EQ(r.substr(2, 3), head);
        /* the entries right of the diagonal print as zeros */
        std::vector<std::string> tok;
        size_t a = 5;
        // Field j starts at 5 + 14 * j, so column 3 is read from position 47.
        for (int j = 0; j < NQ; j++, a += 14)
            tok.push_back(r.substr(a, 14));
        for (int j = i + 1; j < NQ; j++)
            EXPECT_EQ(tok[j], "             0") << i << ", " << j;
    }
    // The zeros exist only in the text: the stray 123 must still be in the record after printing.
    for (int k = 0; k < NQ * NQ; k++)
        ASSERT_EQ(m->A[k], A0[k]);
}

} // namespace dw_test
