/*
 * The FourLinkExtend equations on the multibody evaluator: the pattern and its elimination
 * counts, the kinematics (which rates move which points), the iteration matrix (masses at any
 * configuration, the zero-angle forms of the link and tree couplings, the sentinels off the
 * pattern) and the right side (gravity, where each load lands, the slots, the bar torque). The
 * checks both four-link kinds share are in MbsFourLinkKindsTest.cpp.
 */
#include "FLXFixture.h"
#include "KinChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace fourlinkext_eq {

constexpr int NQ = FLX_NQ;
// Gravity in m/s² as a positive number; the tests put the minus sign themselves, so a tree of 40
// kg is expected to give -392.24 in its z row.
constexpr double G = 9.806;

// Draws from the caller's generator, which moves on with each call. The seeds are fixed, so an
// added or reordered draw changes the numbers of everything drawn after it in that test.
std::vector<double> randomVec(std::mt19937& rng, double lo, double hi, int n = NQ)
{
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(n);
    for (double& x : v)
        x = u(rng);
    return v;
}

// The dynamics read what the kinematics left in the record, so both run here in this order after
// any change to state, masses or loads. With h left at 0 the result is the plain mass matrix and
// the forces, without the stiffness and damping terms.
void kinDyn(tSuspMBS_FourLinkExtend* m, double h = 0.0)
{
    Susp_FourLinkExtend_MV_Kin_Calc(m);
    Susp_FourLinkExtend_MV_Dyn_Calc(m, h, m->C.dano);
}

// Returns a copy, so a baseline taken from it survives the next kinDyn, which writes m->B anew.
std::vector<double> Bof(const tSuspMBS_FourLinkExtend* m) { return {m->B, m->B + NQ}; }
// Row-major access; only j <= i on the pattern holds a result, other places keep whatever was
// there before.
double Aof(const tSuspMBS_FourLinkExtend* m, int i, int j) { return m->A[i * NQ + j]; }

// Both ends of each range count, and no ranges at all give false.
bool inRange(int i, std::initializer_list<std::pair<int, int>> r)
{
    for (auto [a, b] : r)
        if (i >= a && i <= b)
            return true;
    return false;
}
// The carrier's translation 0 to 2, its links 9 to 18 and its angles 22 to 24. The gap 19 to 21 is
// deliberate: those are the stabiliser link and bar, which hang on the subframe. The right side
// has the same gap at 35 to 37.
bool leftTree(int i) { return inRange(i, {{0, 2}, {9, 18}, {22, 24}}); }
bool rightTree(int i) { return inRange(i, {{3, 5}, {25, 34}, {38, 40}}); }

TEST(FourLinkExtPlan, PatternAndElimination)
{
    const tMbsPlan* p = Susp_FourLinkExtend_Plan();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nPattern, 503);
    const int perRow[NQ] = {1, 2, 3, 1, 2, 3, 7, 8, 9, 7, 8, 9, 7, 8, 9, 4, 7, 8, 9, 10, 11, 12,
                            20, 21, 22, 7, 8, 9, 7, 8, 9, 4, 7, 8, 9, 10, 11, 12, 20, 21, 22,
                            40, 41, 42};
    for (int i = 0; i < NQ; i++) {
        // Counts the lower triangle with its diagonal. Row 19, for example, couples to 0 to 2, 6
        // to 8 and 9 to 11, which with itself makes 10; row 41 has columns 0 to 41 without 15 and
        // 31, which makes 40.
        int n = 0;
        for (int j = 0; j <= i; j++)
            n += p->inPattern[i][j];
        EXPECT_EQ(n, perRow[i]) << i;
    }
    /* rows 41 to 43 leave out only the trailing arms; the trees couple through K, D only */
    for (int r = 41; r < NQ; r++)
        for (int j : {15, 31})
            EXPECT_FALSE(p->inPattern[r][j]) << r;
    // The pairs (22, 2), (38, 5) and (41, 8) belong to the pattern although their mass entries are
    // zero, as MassEntries checks; they are there for the stiffness and damping terms.
    for (auto [i, j] : {std::pair{22, 2}, {38, 5}, {41, 8}, {8, 3}, {19, 0}, {21, 11}})
        EXPECT_TRUE(p->inPattern[i][j]) << i << "," << j;
    // The two carrier trees never couple directly, and a stabiliser link couples to the lower
    // wishbone but not to the upper one or the steering rod.
    for (auto [i, j] : {std::pair{3, 0}, {19, 16}, {25, 9}, {37, 21}, {19, 12}})
        EXPECT_FALSE(p->inPattern[i][j]) << i << "," << j;
    // One division per pivot: 43 form a reciprocal that is then multiplied, and the last pivot
    // divides directly. The 459 multipliers are the 503 pattern entries less the 44 on the
    // diagonal, so this elimination order brings no fill-in.
    EXPECT_EQ(p->nDivisions, 44);
    EXPECT_EQ(p->nReciprocals, 43);
    EXPECT_EQ(p->nMultipliers, 459);
    EXPECT_EQ(p->nUpdates, 5623);
    EXPECT_TRUE(p->rules & MBS_SOLVE_TRANSPOSED);
    EXPECT_EQ(p->elim[0], 15);
    EXPECT_EQ(p->elim[NQ - 1], 43);
    EXPECT_TRUE(p->divides[NQ - 1]);
    // The coordinates still coupled to 12 when it is the third pivot: its own two further angles,
    // the left carrier's translation and angles, and the subframe's translation and angles. The
    // order within the list is checked as well.
    const int n12[] = {13, 14, 0, 1, 2, 22, 23, 24, 6, 7, 8, 41, 42, 43};
    ASSERT_EQ(p->nN[2], 14);
    for (int t = 0; t < 14; t++)
        EXPECT_EQ(p->N[2][t], n12[t]);
    EXPECT_EQ(p->nN[14], 17);   /* pivot 9 */
    EXPECT_EQ(p->nN[NQ - 2], 1);
}

std::vector<double> pointVel(tSuspMBS_FourLinkExtend* m)
{
    return mbs_test::pointValues(m, FLX_NPNT, FLX_Point, &tSuspMBS_Pnt::v_0);
}

// Checks positions in the design state first, then sets groups of rates to zero in a turned state
// to see which points each group carries.
TEST(FourLinkExtKin, DesignStateAndWhichRatesMoveWhichPoints)
{
    std::mt19937 rng(1612);
    auto m = FLX_New(rng);
    ASSERT_TRUE(m);
    FLX_SetState(m.get(), nullptr, nullptr);
    Susp_FourLinkExtend_MV_Kin_Calc(m.get());
    for (int c = 0; c < 3; c++) {
        const tSuspFL_Side& L = m->C.S[0];
        /* the stabiliser link's point through the subframe, the bar and the link */
        EXPECT_NEAR(L.StLinkP.t_0[c], m->Vhcl2Sub[c] + L.Vhcl2StabiBar[c] + L.StBar2StLink[c]
                    + L.StLinkP.pDesign[c] - L.StLink2StBar[c], 1e-15);
        // The wishbone's inner point is mounted on the subframe, so its position includes
        // Vhcl2Sub; the vehicle-side bush point below must equal its design value exactly.
        EXPECT_NEAR(L.Vhcl2WishLowP.t_0[c], m->Vhcl2Sub[c] + L.Vhcl2WishLowP.pDesign[c], 1e-15);
        EXPECT_EQ(m->Vhcl2BushP[2].t_0[c], m->Vhcl2BushP[2].pDesign[c]);
        /* the record-less joints */
        EXPECT_DOUBLE_EQ(m->Joint2WishLow[0][c], L.Vhcl2Carrier[c] + L.Carrier2WishLow[c]);
        EXPECT_DOUBLE_EQ(m->Joint2WishUpp[1][c],
                         m->C.S[1].Vhcl2Carrier[c] + m->C.S[1].Carrier2WishUpp[c]);
    }
    for (int k = 0; k < 9; k++)
        EXPECT_EQ(m->Subfrm.Tr2Fr0[k], k % 4 == 0 ? 1.0 : 0.0);
    for (double v : pointVel(m.get()))
        EXPECT_EQ(v, 0.0);

    /* a turned state; then only some rates at a time */
    const std::vector<double> q = randomVec(rng, -0.5, 0.5), qp = randomVec(rng, -2.0, 2.0);
    // Keeps the turned angles and passes on only the rates the predicate picks. A point counts as
    // moved when a velocity component differs from exactly 0.0, so a rate that should not reach a
    // point must add nothing, not even rounding noise.
    auto movedPoints = [&](auto rateOf) {
        std::vector<double> v(NQ, 0.0);
        for (int i = 0; i < NQ; i++)
            v[i] = rateOf(i) ? qp[i] : 0.0;
        FLX_SetState(m.get(), q.data(), v.data());
        Susp_FourLinkExtend_MV_Kin_Calc(m.get());
        std::vector<bool> moved(FLX_NPNT);
        for (int k = 0; k < FLX_NPNT; k++) {
            const double* w = FLX_Point(m.get(), k)->v_0;
            moved[k] = w[0] != 0.0 || w[1] != 0.0 || w[2] != 0.0;
        }
        return moved;
    };
    /* subframe rates: the subframe's points and the stabiliser link only */
    std::vector<bool> mv = movedPoints([](int i) { return inRange(i, {{6, 8}, {41, 43}}); });
    for (int k = 0; k < FLX_NPNT; k++) {
        // Points 0 to 35 are two sides of 18, so k = 30 is slot 12 on the right side. From 36 on
        // there are pairs in which the even point belongs to the subframe and the odd one does not
        // move with it.
        const int g = k < 36 ? k % 18 : -1;
        const bool onSub = (g >= 11 && g <= 14) || (k >= 36 && k % 2 == 0);
        EXPECT_EQ(mv[k], onSub) << "point " << k;
    }
    /* carrier-tree rates (carriers and their links): never the stabiliser link's point */
    mv = movedPoints([](int i) { return leftTree(i) || rightTree(i); });
    for (int k = 0; k < FLX_NPNT; k++) {
        const int g = k < 36 ? k % 18 : -1;
        EXPECT_EQ(mv[k], g >= 0 && g <= 10) << "point " << k;
    }
}

TEST(FourLinkExtDyn, MassEntries)
{
    std::mt19937 rng(1613);
    auto m = FLX_New(rng);
    ASSERT_TRUE(m);
    const tMbsPlan* p = Susp_FourLinkExtend_Plan();
    // Fills every place the evaluator must not write with a sentinel. It has to happen before the
    // first kinDyn; the check further down then finds any write above the diagonal or off the
    // pattern.
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j < NQ; j++)
            if (j > i || !p->inPattern[i][j])
                m->A[i * NQ + j] = 4711.0;
    const double mL = FLX_CarrierGroupMass(m.get(), 0), mR = FLX_CarrierGroupMass(m.get(), 1),
                 mS = FLX_SubframeGroupMass(m.get());
    /* any configuration: the translation blocks are the tree masses and nothing else */
    const std::vector<double> q = randomVec(rng, -0.5, 0.5), qp = randomVec(rng, -2.0, 2.0);
    FLX_SetState(m.get(), q.data(), qp.data());
    kinDyn(m.get());
    for (int t = 0; t < 3; t++) {
        EXPECT_NEAR(Aof(m.get(), t, t), mL, 1e-12);
        EXPECT_NEAR(Aof(m.get(), 3 + t, 3 + t), mR, 1e-12);
        EXPECT_NEAR(Aof(m.get(), 6 + t, 6 + t), mS, 1e-12);
        // Covers the carrier columns 0 to 5 as well as the off-diagonal entries within the
        // subframe's own block.
        for (int j = 0; j < 6 + t; j++)
            EXPECT_EQ(Aof(m.get(), 6 + t, j), 0.0) << 6 + t << "," << j;
        // The wishbone hangs on the carrier, so moving the subframe does not accelerate it and the
        // mass entry is exactly zero.
        for (int r = 9; r < 12; r++)
            EXPECT_EQ(Aof(m.get(), r, 6 + t), 0.0);
    }
    EXPECT_EQ(Aof(m.get(), 22, 2), 0.0);
    EXPECT_EQ(Aof(m.get(), 38, 5), 0.0);
    EXPECT_EQ(Aof(m.get(), 41, 8), 0.0);
    // The pattern test is needed because places such as (41, 15) still hold the sentinel and would
    // fail the comparison with zero.
    for (int r = 41; r < NQ; r++)
        for (int j = 0; j < r; j++)
            if ((leftTree(j) || rightTree(j)) && p->inPattern[r][j]) {
                EXPECT_EQ(Aof(m.get(), r, j), 0.0) << r << "," << j;
            }
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j < NQ; j++)
            if (j > i || !p->inPattern[i][j]) {
                ASSERT_EQ(m->A[i * NQ + j], 4711.0) << i << "," << j;
            }

    /* the subframe's mass: only (6, 6) to (8, 8); a wheel's Iyy and products of inertia: none */
    const std::vector<double> A0(m->A, m->A + NQ * NQ);
    // The other entries must stay equal to the last bit, which also shows that the subframe's own
    // mass has no lever arm about its reference point.
    m->Subframe.mass += 2.5;
    kinDyn(m.get());
    for (int i = 0; i < NQ * NQ; i++) {
        const bool diag = i == 6 * NQ + 6 || i == 7 * NQ + 7 || i == 8 * NQ + 8;
        if (diag) {
            EXPECT_NEAR(m->A[i], A0[i] + 2.5, 1e-12);
        } else {
            EXPECT_EQ(m->A[i], A0[i]) << i / NQ << "," << i % NQ;
        }
    }
    m->Subframe.mass -= 2.5;
    m->C.S[0].Wheel.I[1][1] += 3.0;
    m->C.S[1].WishLow.I[1][2] = 0.7;
    kinDyn(m.get());
    // Compares the whole array, sentinels included. The two changed inertia values stay in the
    // record; the closed forms below do not use them.
    EXPECT_EQ(std::memcmp(A0.data(), m->A, sizeof m->A), 0);

    /* zero angles, zero wheel angles: the closed forms */
    for (tSuspFL_Side& S : m->C.S)
        S.StaticToe = S.StaticCamber = 0.0;
    FLX_SetState(m.get(), nullptr, nullptr);
    kinDyn(m.get());
    const tSuspFL_Side& L = m->C.S[0];
    // The wishbone's centre of mass lies at -v from its joint on the carrier, and rows 9, 10 and
    // 11 turn about z, x and y. With mw = 2 and v = (0.3, 0.4, 0), entry (9, 0) is 0.8, (9, 1) is
    // -0.6 and (9, 9) is 0.5 + Izz.
    const double mw = L.WishLow.mass;
    const double* v = L.WishLow2Carrier;
    EXPECT_NEAR(Aof(m.get(), 9, 0), mw * v[1], 1e-12);
    EXPECT_NEAR(Aof(m.get(), 9, 1), -mw * v[0], 1e-12);
    EXPECT_EQ(Aof(m.get(), 9, 2), 0.0);
    EXPECT_NEAR(Aof(m.get(), 9, 9), mw * (v[0] * v[0] + v[1] * v[1]) + L.WishLow.I[2][2], 1e-12);
    EXPECT_NEAR(Aof(m.get(), 10, 10), mw * (v[1] * v[1] + v[2] * v[2]) + L.WishLow.I[0][0],
                1e-12);
    EXPECT_NEAR(Aof(m.get(), 11, 11), mw * (v[0] * v[0] + v[2] * v[2]) + L.WishLow.I[1][1],
                1e-12);

    /* the right carrier tree's first moment about its carrier in rows 38 to 40 */
    const tSuspFL_Side& R = m->C.S[1];
    double S[3] = {0, 0, 0};
    // Adds mass times the lever a - b, where b leads from the link's centre of mass to its joint;
    // a null b means the mass sits at a itself. Mass 2 with a = 0.5 and b = -0.1 adds 1.2.
    auto addMoment = [&S](double mass, const double* a, const double* b) {
        for (int c = 0; c < 3; c++)
            S[c] += mass * (a[c] - (b ? b[c] : 0.0));
    };
    addMoment(R.Wheel.mass, R.Carrier2Wheel, nullptr);
    addMoment(R.WishLow.mass, R.Carrier2WishLow, R.WishLow2Carrier);
    addMoment(R.WishUpp.mass, R.Carrier2WishUpp, R.WishUpp2Carrier);
    addMoment(R.TrailArm.mass, R.Carrier2TrlArm, R.TrlArm2Carrier);
    addMoment(R.SteerRod.mass, R.Carrier2StrRod, R.StrRod2Carrier);
    // Rows 38, 39 and 40 turn about z, x and y. The subframe's rows 41, 42 and 43 further down
    // turn about z, y and x, so the signs and components cannot be copied from one block to the
    // other.
    EXPECT_NEAR(Aof(m.get(), 38, 3), -S[1], 1e-12);
    EXPECT_NEAR(Aof(m.get(), 38, 4), S[0], 1e-12);
    EXPECT_EQ(Aof(m.get(), 38, 5), 0.0);
    EXPECT_NEAR(Aof(m.get(), 39, 4), -S[2], 1e-12);
    EXPECT_NEAR(Aof(m.get(), 40, 3), S[2], 1e-12);

    /* the subframe tree's first moment about the subframe in rows 41 to 43 */
    S[0] = S[1] = S[2] = 0.0;
    // Both sides add to one sum because both stabiliser halves hang on the one subframe. The array
    // is cleared first, as it still holds the right carrier's moment.
    for (const tSuspFL_Side& X : m->C.S) {
        addMoment(X.StabiBar.mass, X.Vhcl2StabiBar, nullptr);
        double link[3];
        for (int c = 0; c < 3; c++)
            link[c] = X.Vhcl2StabiBar[c] + X.StBar2StLink[c] - X.StLink2StBar[c];
        addMoment(X.StabiLink.mass, link, nullptr);
    }
    EXPECT_NEAR(Aof(m.get(), 41, 6), -S[1], 1e-12);
    EXPECT_NEAR(Aof(m.get(), 41, 7), S[0], 1e-12);
    EXPECT_EQ(Aof(m.get(), 41, 8), 0.0);
    EXPECT_NEAR(Aof(m.get(), 42, 6), S[2], 1e-12);
    EXPECT_NEAR(Aof(m.get(), 43, 7), -S[2], 1e-12);
    EXPECT_NEAR(Aof(m.get(), 43, 8), S[1], 1e-12);
}

// Checks A = M - c D - c² K and B = f + c K q̇ with c = h * dano, where Jqp holds D and Jq holds
// K. For h = 0.001 and dano = 0.6, c is 6e-4 and c² is 3.6e-7.
TEST(FourLinkExtDyn, ImplicitTermsOnThePattern)
{
    std::mt19937 rng(1614);
    auto m = FLX_New(rng);
    ASSERT_TRUE(m);
    const tMbsPlan* p = Susp_FourLinkExtend_Plan();
    const std::vector<double> q = randomVec(rng, -0.5, 0.5), qp = randomVec(rng, -2.0, 2.0);
    FLX_SetState(m.get(), q.data(), qp.data());
    mbs_test::randomJacobians(p, NQ, m->Jq, m->Jqp, rng);
    kinDyn(m.get(), 0.0);   /* h = 0: M and the forces whatever K and D hold */
    // M and f are copied before the run with h > 0, which overwrites A and B at the same state.
    const std::vector<double> M(m->A, m->A + NQ * NQ), f = Bof(m.get());
    const double h = 1e-3, c = h * m->C.dano;
    kinDyn(m.get(), h);
    for (int e = 0; e < p->nPattern; e++) {
        const int ij = p->patRow[e] * NQ + p->patCol[e];
        EXPECT_NEAR(m->A[ij], M[ij] - c * m->Jqp[ij] - c * c * m->Jq[ij], 1e-9 * (1 + std::fabs(M[ij])));
    }
    for (int i = 0; i < NQ; i++) {
        // The product needs complete rows of K, both sides of the diagonal, so the coefficients
        // come through Mbs_Coef instead of from the array directly.
        double s = 0.0;
        for (int j = 0; j < NQ; j++)
            s += Mbs_Coef(p, m->Jq, i, j) * qp[j];
        EXPECT_NEAR(m->B[i], f[i] + c * s, 1e-9 * (1 + std::fabs(f[i]) + std::fabs(c * s)));
    }
}

TEST(FourLinkExtDyn, GravityAndWhereLoadsLand)
{
    std::mt19937 rng(1615);
    auto m = FLX_New(rng);
    ASSERT_TRUE(m);
    /* identity axes everywhere for the unit-force cases */
    for (tSuspFL_Side& S : m->C.S) {
        S.StaticToe = S.StaticCamber = 0.0;
        for (tSuspMBS_Bush* b : {&S.BushWishLow, &S.BushWishUpp, &S.BushSteerRod,
                                 &S.BushTrailArm, &S.BushStabiLink})
            for (int k = 0; k < 9; k++)
                b->TrFrBush2Bdy[k] = k % 4 == 0 ? 1.0 : 0.0;
    }
    FLX_SetState(m.get(), nullptr, nullptr);
    kinDyn(m.get());
    const std::vector<double> B0 = Bof(m.get());
    for (int i : {0, 1, 3, 4, 6, 7})
        EXPECT_EQ(B0[i], 0.0) << i;
    EXPECT_NEAR(B0[2], -G * FLX_CarrierGroupMass(m.get(), 0), 1e-11);
    EXPECT_NEAR(B0[5], -G * FLX_CarrierGroupMass(m.get(), 1), 1e-11);
    EXPECT_NEAR(B0[8], -G * FLX_SubframeGroupMass(m.get()), 1e-11);

    tSuspFL_Side& L = m->C.S[0];
    // Sets one load, evaluates, puts the old value back and returns the change against B0, so the
    // cases do not add up. Afterwards m->B still holds the loaded result, and B0 is only valid
    // while state and masses stay as they are.
    auto delta = [&](double* field, double value) {
        const double old = *field;
        *field = value;
        kinDyn(m.get());
        *field = old;
        std::vector<double> d(NQ);
        for (int i = 0; i < NQ; i++)
            d[i] = m->B[i] - B0[i];
        return d;
    };
    // The bush sits between wishbone and subframe, so a unit force appears as -1 in the carrier
    // tree's row and +1 in the subframe's. The trailing arm's bush below bypasses the subframe and
    // leaves its rows at zero.
    std::vector<double> d = delta(&L.BushWishLow.Frc[0], 1.0);
    EXPECT_DOUBLE_EQ(d[0], -1.0);
    EXPECT_DOUBLE_EQ(d[6], 1.0);
    EXPECT_EQ(d[7], 0.0);
    d = delta(&L.BushTrailArm.Frc[0], 1.0);
    EXPECT_DOUBLE_EQ(d[0], -1.0);
    for (int i : {6, 7, 8, 41, 42, 43})
        EXPECT_EQ(d[i], 0.0) << i;
    /* the trailing-arm torque only in its own row, negated; the plunger in row 2 */
    d = delta(&L.Trq2WC_z, 1.0);
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(d[i], i == 15 ? -1.0 : 0.0) << i;
    d = delta(&m->C.S[1].Trq2WC_z, 1.0);
    EXPECT_EQ(d[31], -1.0);
    d = delta(&L.Frc2Wheel, 1.0);
    EXPECT_DOUBLE_EQ(d[2], 1.0);
    for (int i = 0; i < NQ; i++)
        if (!leftTree(i)) {
            EXPECT_EQ(d[i], 0.0) << i;
        }
    /* a mount: only the subframe's rows */
    d = delta(&m->BushSub[1].Frc[2], 50.0);
    for (int i = 0; i < NQ; i++)
        if (!inRange(i, {{6, 8}, {41, 43}})) {
            EXPECT_EQ(d[i], 0.0) << i;
        }
    // Only a non-zero change is asked for, since the loop above sets identity axes for the side
    // bushes and not for the subframe mounts.
    EXPECT_NE(d[8], 0.0);
    /* upper ends and the link's negated copy change nothing */
    for (double* f : {L.SpringFrc, L.DamperFrc, L.StLinkFrc_0, L.StLinkTrq_0}) {
        f[0] = 10.0, f[1] = -20.0, f[2] = 30.0;
        kinDyn(m.get());
        f[0] = f[1] = f[2] = 0.0;
        EXPECT_EQ(std::memcmp(B0.data(), m->B, sizeof m->B), 0);
    }

    /* the bar torque with the subframe level and the subframe tree massless: exactly ±Trq_y */
    for (tSuspFL_Side& S : m->C.S)
        S.StabiLink.mass = S.StabiBar.mass = 0.0;
    // Without these masses rows 21 and 37 carry no weight terms, which is what allows the exact
    // comparison with the torque. B0 no longer applies from here on.
    kinDyn(m.get());
    m->C.Trq_y = 3.25;
    kinDyn(m.get());
    EXPECT_EQ(m->B[21], 3.25);
    EXPECT_EQ(m->B[37], -3.25);
    m->C.Trq_y = 0.0;
}

TEST(FourLinkExtDyn, SlotsAndTurnedStates)
{
    std::mt19937 rng(1616);
    auto m = FLX_New(rng);
    ASSERT_TRUE(m);
    const std::vector<double> q = randomVec(rng, -0.5, 0.5), qp = randomVec(rng, -2.0, 2.0);
    FLX_SetState(m.get(), q.data(), qp.data());
    tSuspFL_Side& L = m->C.S[0];
    /* moving a load from its carrier slot to its wishbone slot leaves the translation rows,
     * the stabiliser rows and the subframe's angles */
    const std::pair<double*, double*> slots[] = {{L.SpringFrcWC, L.SpringFrcWL},
                                                 {L.DamperFrcWC, L.DamperFrcWL},
                                                 {L.StLinkFrcWC, L.StLinkFrcWL},
                                                 {L.StLinkTrqWC, L.StLinkTrqWL}};
    // The load acts once in each run: the carrier slot is cleared before the wishbone slot is
    // filled, and Bc is copied before that second run. The total force on the tree is the same, so
    // only the moment rows of the wishbone, 9 to 11, and of the carrier, 22 to 24, may differ.
    for (const auto& [wc, wl] : slots) {
        const double v[3] = {120.0, -80.0, 240.0};
        std::memcpy(wc, v, sizeof v);
        kinDyn(m.get());
        const std::vector<double> Bc = Bof(m.get());
        std::memset(wc, 0, sizeof v);
        std::memcpy(wl, v, sizeof v);
        kinDyn(m.get());
        std::memset(wl, 0, sizeof v);
        for (int i = 0; i < NQ; i++) {
            if (inRange(i, {{0, 8}, {19, 21}, {41, 43}})) {
                // These rows get the same load by another route, so they agree to rounding only;
                // rows the load does not reach must match exactly.
                EXPECT_NEAR(m->B[i], Bc[i], 1e-9 * (1 + std::fabs(Bc[i]))) << i;
            } else if (!inRange(i, {{9, 11}, {22, 24}})) {
                EXPECT_EQ(m->B[i], Bc[i]) << i;
            }
        }
        // Without this check the test would also pass if both slots were ignored.
        EXPECT_GT(std::fabs(m->B[9] - Bc[9]) + std::fabs(m->B[10] - Bc[10]), 1e-6);
    }
    /* Trq_y, the subframe turned: rows 21 and 37 by ±R_Subframe(y, y), the rest to rounding */
    kinDyn(m.get());
    const std::vector<double> B0 = Bof(m.get());
    m->C.Trq_y = 40.0;
    kinDyn(m.get());
    m->C.Trq_y = 0.0;
    // Element 4 of the 3 by 3 matrix is (y, y). For a subframe turned by 0.3 rad about z alone it
    // is 0.955, so 40 would give about ±38.2. The subframe's own rows 41 to 43 are expected
    // unchanged, as the two sides' torques are opposite.
    const double ryy = m->Subfrm.Tr2Fr0[4];
    for (int i = 0; i < NQ; i++) {
        const double want = i == 21 ? 40.0 * ryy : i == 37 ? -40.0 * ryy : 0.0;
        EXPECT_NEAR(m->B[i] - B0[i], want, 1e-9 * (1 + std::fabs(B0[i]))) << i;
    }
    /* rows 22, 38 and 41 take no weight: at rest without loads they are zero */
    FLX_SetState(m.get(), q.data(), nullptr);
    // The angles stay turned but the rates are zero, so no velocity terms remain. Rows 22, 38 and
    // 41 turn about the vertical, along which gravity has no moment.
    kinDyn(m.get());
    for (int i : {22, 38, 41})
        EXPECT_NEAR(m->B[i], 0.0, 1e-12) << i;
}

} // namespace fourlinkext_eq
