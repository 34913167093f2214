/*
 * The McPhersonExtend axle on the multibody evaluator: pattern, mass matrix rules, right side
 * at rest and under single loads, the independent checks of M (kinetic energy), of the velocity
 * terms (Lagrange's form) and of the force-point velocities (differences of positions), the
 * masks, the mirror symmetry, the kinematics at the design position, and per-record terms.
 */
#include "McPhXFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Compares the matrix A and right side B that the evaluator writes into an axle record of 41
// coordinates with values found by another route: block sums of masses, kinetic energy, central
// differences and closed-form loads. The fixture's tests draw their states from one seeded
// generator, evaluate the record and read the results straight from it. With a step of 0, A is the
// mass matrix and B the plain right side, so massMatrix and rhs are the building blocks of the
// difference checks. An evaluation overwrites A and B in place, so results that are needed later
// are copied into vectors first.
constexpr int NQ = McPhX_NQ;
constexpr double G = 9.806;

// A holds its values in the lower triangle, so an index pair above the diagonal is read from its
// mirrored place. The pair (3, 22) reads A[22 * 41 + 3], which is element 905.
double Aat(const tMcPhX* m, int i, int j) { return i >= j ? m->A[i * NQ + j] : m->A[j * NQ + i]; }

/* the mass matrix at the record's state, in full */
std::vector<double> massMatrix(tMcPhX* m)
{
    // A step of 0 makes the factor c = h * theta zero, so the stiffness and damping terms drop out
    // and A is M alone. The call also leaves the plain right side in m->B, which
    // ImplicitTermsOfTheRecord picks up straight afterwards.
    McPhX_Eval(m, 0.0);
    std::vector<double> M(NQ * NQ, 0.0);
    const tMbsPlan* p = Susp_McPhersonExtend_Plan();
    for (int e = 0; e < p->nPattern; e++) {
        const int i = p->patRow[e], j = p->patCol[e];
        // Both halves are filled from the one stored entry, so callers can index M freely.
        // Positions outside the pattern keep the zero they were created with.
        M[i * NQ + j] = M[j * NQ + i] = m->A[i * NQ + j];
    }
    return M;
}

std::vector<double> rhs(tMcPhX* m, double h = 0.0)
{
    // The result is a copy, so two calls with a changed load or rate in between can be subtracted
    // row by row. With the default step of 0 no c·K·qp term is mixed in.
    McPhX_Eval(m, h);
    return std::vector<double>(m->B, m->B + NQ);
}

double maxAbs(const std::vector<double>& v)
{
    double r = 0.0;
    for (double x : v)
        r = std::max(r, std::abs(x));
    return r;
}

struct McPhXTest : ::testing::Test {
    // GoogleTest builds a new fixture object for each test, so each one starts from seed 153 and
    // does not depend on which tests ran before. The generator has to stay declared ahead of the
    // record, because members are initialised in that order and McPhX_New draws from it.
    std::mt19937 rng{153};
    std::unique_ptr<tMcPhX> m = McPhX_New(rng);
    // A fatal failure here keeps the test body from running, which is why the bodies use m without
    // a check of their own.
    void SetUp() override { ASSERT_NE(m, nullptr); }
};

TEST(McPhXPattern, FromChainsAndFootprints)
{
    const tMbsPlan* p = Susp_McPhersonExtend_Plan();
    ASSERT_NE(p, nullptr);
    // The lower triangle of 41 rows has 41 * 42 / 2 = 861 positions. The 472 in the pattern split
    // into 41 on the diagonal and 431 below it, and 389 are left over.
    EXPECT_EQ(p->nPattern, 472);
    // Entries per row up to and including the diagonal; they add up to the 472 above. The order
    // follows the coordinates, so a changed coordinate order shows up here even if the total stays
    // the same.
    const int rows[NQ] = {1, 2, 3, 4, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 7, 8, 9, 7, 8, 7, 8,
                          9, 19, 20, 21, 7, 8, 9, 7, 8, 7, 8, 9, 19, 20, 21, 23, 24, 33, 34, 35};
    int diag = 0, below = 0, zeros = 0;
    for (int i = 0; i < NQ; i++) {
        int n = 0;
        for (int j = 0; j <= i; j++) {
            n += p->inPattern[i][j];
            diag += i == j && p->inPattern[i][j];
            below += i != j && p->inPattern[i][j];
            zeros += !p->inPattern[i][j];
        }
        EXPECT_EQ(n, rows[i]) << "row " << i;
    }
    EXPECT_EQ(diag, 41);
    EXPECT_EQ(below, 431);
    EXPECT_EQ(zeros, 389);
    /* the symmetric stiffness sum of a row runs over row and column: 7, 26, 27 terms */
    auto terms = [&](int k) {
        // A term of row k may be stored in that row or, below the diagonal, in column k; max and
        // min pick the stored place. Row 0 holds 1 entry itself, and the other 6 of its 7 terms
        // come from rows further down.
        int n = 0;
        for (int j = 0; j < NQ; j++)
            n += p->inPattern[std::max(k, j)][std::min(k, j)];
        return n;
    };
    for (int k : {0, 4})
        EXPECT_EQ(terms(k), 7);
    for (int k : {1, 2, 3, 5, 6, 7})
        EXPECT_EQ(terms(k), 26);
    for (int k : {8, 9, 10})
        EXPECT_EQ(terms(k), 27);
}

/* 270 pattern positions exist for the bushings alone: exactly zero in M at any state. */
TEST_F(McPhXTest, MassPartZeroAtBushingOnlyPositions)
{
    const tMbsPlan* p = Susp_McPhersonExtend_Plan();
    for (int s = 0; s < 3; s++) {
        McPhX_RandomState(m.get(), rng, 0.4, 2.0, 0.05);
        McPhX_RandomLoads(m.get(), rng, 500.0);
        // The stiffness and damping terms are filled on purpose although the step is 0: if they
        // leaked into A, positions that exist for the bushings would stop being exactly zero.
        McPhX_RandomTerms(m.get(), rng, 1e4);
        McPhX_Eval(m.get(), 0.0);
        int zeros = 0;
        for (int e = 0; e < p->nPattern; e++)
            zeros += m->A[p->patRow[e] * NQ + p->patCol[e]] == 0.0;
        // The exact count works in both directions. Fewer zeros mean that something reached a
        // position without a mass part, more zeros mean that a mass coupling went missing; 472 -
        // 270 = 202 entries have to be non-zero at each of the three states.
        EXPECT_EQ(zeros, 270);
        for (auto [i, j] : {std::pair{22, 3}, {33, 7}, {36, 10}, {38, 13}})
            EXPECT_EQ(m->A[i * NQ + j], 0.0) << i << "," << j;
    }
}

TEST_F(McPhXTest, MassMatrixBlockRules)
{
    McPhX_RandomState(m.get(), rng, 0.4, 2.0, 0.05);
    McPhX_Eval(m.get(), 0.0);
    // The translations of a block move all bodies hanging on it, so their diagonal entries are the
    // plain sum of those masses. A body hung on another block has to move to the other sum as
    // well.
    const double carL = m->CarrierL.mass + m->WheelL.mass + m->DamperL.mass + m->WishboneL.mass +
                        m->SteerRodL.mass;
    const double carR = m->CarrierR.mass + m->WheelR.mass + m->DamperR.mass + m->WishboneR.mass +
                        m->SteerRodR.mass;
    const double box = m->SteerBox.mass + m->SteerRack.mass;
    const double sub = m->Subframe.mass + m->StabiBarL.mass + m->StabiBarR.mass +
                       m->StabiLinkL.mass + m->StabiLinkR.mass;
    const struct { int first; double mass; } blocks[] = {{1, carL}, {5, carR}, {8, box}, {11, sub}};
    for (const auto& b : blocks)
        for (int i = 0; i < 3; i++) {
            // The diagonal gets a relative tolerance because the masses may be added in another
            // order. The entries between two different translations of one block have no such sum
            // and must be exactly zero.
            EXPECT_NEAR(Aat(m.get(), b.first + i, b.first + i), b.mass, 1e-12 * b.mass);
            for (int j = 0; j < i; j++)
                EXPECT_EQ(Aat(m.get(), b.first + i, b.first + j), 0.0);
        }
    // Picks column 1 of a 3 by 3 matrix stored by rows, that is the elements 1, 4 and 7: the
    // direction along which the strut travels.
    auto strut = [](const double* S, int c) { return S[3 * c + 1]; };
    const double eL = strut(m->DampFrameL, 0) * strut(m->DampFrameL, 0) +
                      strut(m->DampFrameL, 1) * strut(m->DampFrameL, 1) +
                      strut(m->DampFrameL, 2) * strut(m->DampFrameL, 2);
    // The travel moves the damper mass along that direction, so the entry is the mass times the
    // squared length of the column. The length is computed rather than taken as 1, since a rounded
    // unit vector misses it slightly.
    EXPECT_NEAR(Aat(m.get(), 0, 0), m->DamperL.mass * eL, 1e-13 * m->DamperL.mass);

    /* the rack travel moves M in rows 36 and 37 only */
    const std::vector<double> A0(m->A, m->A + NQ * NQ);
    m->StrRack.t_y += 0.07;
    McPhX_Eval(m.get(), 0.0);
    const tMbsPlan* p = Susp_McPhersonExtend_Plan();
    int changed = 0;
    for (int e = 0; e < p->nPattern; e++) {
        const int i = p->patRow[e], ij = i * NQ + p->patCol[e];
        if (i == 36 || i == 37)
            changed += m->A[ij] != A0[ij];
        else
            EXPECT_EQ(m->A[ij], A0[ij]) << i << "," << p->patCol[e];
    }
    // Without this line the test would also pass if the evaluator ignored the rack travel
    // altogether, because then no row would change.
    EXPECT_GT(changed, 0);
}

/* A = M − c·(c·K + D) with the record's own terms; B = Q + c·K·qp with K read symmetric. */
TEST_F(McPhXTest, ImplicitTermsOfTheRecord)
{
    McPhX_RandomState(m.get(), rng, 0.4, 2.0, 0.05);
    McPhX_RandomLoads(m.get(), rng, 500.0);
    McPhX_RandomTerms(m.get(), rng, 1e4);
    const std::vector<double> M = massMatrix(m.get());
    // This has to be copied before the next evaluation, which overwrites B with the terms of the
    // step added.
    const std::vector<double> Q(m->B, m->B + NQ);
    // With these values c is 0.0008. A stiffness entry of 1e4 changes A by c * c * 1e4 = 0.0064
    // and a damping entry of 1e4 by c * 1e4 = 8, so both parts stand far above the tolerance.
    const double h = 1e-3, theta = 0.8, c = h * theta;
    McPhX_Eval(m.get(), h, theta);
    const tMbsPlan* p = Susp_McPhersonExtend_Plan();
    std::vector<double> kqp(NQ, 0.0);
    for (int e = 0; e < p->nPattern; e++) {
        const int i = p->patRow[e], j = p->patCol[e], ij = i * NQ + j;
        EXPECT_NEAR(m->A[ij], M[ij] - c * (c * m->dBdq[ij] + m->dBdqp[ij]),
                    1e-12 * (1 + std::abs(M[ij])));
        // dBdq is stored for the lower triangle, so an entry below the diagonal acts twice: in its
        // own row with the rate of its column, and in the row of its column with the rate of its
        // row. A diagonal entry must be added once, hence the condition.
        kqp[i] += m->dBdq[ij] * McPhX_qp(m.get(), j);
        if (i != j)
            kqp[j] += m->dBdq[ij] * McPhX_qp(m.get(), i);
    }
    for (int k = 0; k < NQ; k++)
        EXPECT_NEAR(m->B[k], Q[k] + c * kqp[k], 1e-9 * (1 + std::abs(Q[k])));
}

/* Two axles: each steps with its own terms, evaluated alone or interleaved. */
TEST(McPhXRecords, TermsBelongToTheRecord)
{
    std::mt19937 rng(7);
    auto a = McPhX_New(rng), b = McPhX_New(rng);
    ASSERT_TRUE(a && b);
    for (tMcPhX* r : {a.get(), b.get()}) {
        McPhX_RandomState(r, rng, 0.3, 1.0, 0.03);
        McPhX_RandomLoads(r, rng, 300.0);
        McPhX_RandomTerms(r, rng, 1e4);
    }
    McPhX_Eval(a.get(), 1e-3);
    const std::vector<double> A1(a->A, a->A + NQ * NQ), B1(a->B, a->B + NQ);
    std::vector<double> x1(NQ);
    for (int k = 0; k < NQ; k++)
        x1[k] = McPhX_qpp(a.get(), k);
    /* the other record's set-up and evaluation in between leave the first one's results */
    Susp_McPhersonExtend_MV_Kin_Calc(a.get());
    // The set-up of the second record falls between set-up and evaluation of the first. Had the
    // first call left intermediate results anywhere outside its record, the last call would now
    // work with those of b.
    Susp_McPhersonExtend_MV_Kin_Calc(b.get());
    Susp_McPhersonExtend_MV_Dyn_Calc(b.get(), 1e-3, 1.0);
    // The step must be the same 1e-3 as in the first evaluation, because the results are compared
    // bit for bit.
    Susp_McPhersonExtend_MV_Dyn_Calc(a.get(), 1e-3, 1.0);
    EXPECT_EQ(0, std::memcmp(A1.data(), a->A, sizeof a->A));
    EXPECT_EQ(0, std::memcmp(B1.data(), a->B, sizeof a->B));
    for (int k = 0; k < NQ; k++)
        EXPECT_EQ(x1[k], McPhX_qpp(a.get(), k)) << k;
    /* and they differ from the other record's, which holds other terms */
    EXPECT_NE(0, std::memcmp(a->A, b->A, sizeof a->A));
}

/* M is the Hessian of the kinetic energy in the rates, from the bodies' velocities. */
TEST_F(McPhXTest, MassMatrixIsTheKineticEnergyHessian)
{
    McPhX_RandomState(m.get(), rng, 0.5, 0.0, 0.05);
    // With the rack at rest the energy is purely quadratic in the rates, without a linear or
    // constant part.
    m->StrRack.v_y = m->StrRack.a_y = 0.0;
    const std::vector<double> M = massMatrix(m.get());
    const tMbsDescr* d = Susp_McPhersonExtend_Descr();
    auto energy = [&](const std::vector<double>& qp) {
        for (int k = 0; k < NQ; k++)
            McPhX_qp(m.get(), k) = qp[k];
        // Setting up the kinematics is enough here: the energy needs body velocities, not A or B.
        Susp_McPhersonExtend_MV_Kin_Calc(m.get());
        double T = 0.0;
        for (int b = 0; b < d->nBody; b++) {
            const tMbsBodyDescr& bd = d->body[b];
            // Bodies without mass data carry no offset and add nothing to the energy.
            if (bd.mass == MBS_NONE)
                continue;
            // The description holds the place of the mass data as a byte offset from the start of
            // the record.
            const tMassBody* mb = reinterpret_cast<const tMassBody*>(
                reinterpret_cast<const char*>(m.get()) + bd.mass);
            const tMbsBodyState& S = m->Mbs.body[b];
            const double* R = S.R;
            double wb[3];
            // The inertias belong to the body's own axes, so the angular velocity is first turned
            // back by the transposed rotation: component c is column c of R times omega.
            for (int c = 0; c < 3; c++)
                wb[c] = R[c] * S.omega[0] + R[3 + c] * S.omega[1] + R[6 + c] * S.omega[2];
            // The wheel's inertia about its own y axis is left out of M, so it has to be left out
            // of the energy too. Products of inertia are absent from the sum below for the same
            // reason.
            const bool wheel = mb == &m->WheelL || mb == &m->WheelR;
            T += 0.5 * mb->mass * (S.vO[0] * S.vO[0] + S.vO[1] * S.vO[1] + S.vO[2] * S.vO[2]);
            T += 0.5 * (mb->I[0][0] * wb[0] * wb[0] + (wheel ? 0.0 : mb->I[1][1] * wb[1] * wb[1]) +
                        mb->I[2][2] * wb[2] * wb[2]);
        }
        return T;
    };
    std::vector<double> u(NQ, 0.0);
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j <= i; j++) {
            double H = 0.0;
            for (auto [si, sj] : {std::pair{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}) {
                std::fill(u.begin(), u.end(), 0.0);
                // The steps are added, not assigned, so that i == j works: the rate is then 2, 0,
                // 0 or -2. The energies are 2M, 0, 0 and 2M, and a quarter of their signed sum is
                // M again.
                u[i] += si;
                u[j] += sj;
                H += si * sj * energy(u);
            }
            H *= 0.25;
            EXPECT_NEAR(M[i * NQ + j], H, 1e-12 * (1 + std::abs(H))) << i << "," << j;
        }
}

/* The rack at rest in the box: the velocity terms are −(dM/dt·qp − ½·∂(qpᵀMqp)/∂q). */
TEST_F(McPhXTest, VelocityTermsFollowTheMassMatrix)
{
    McPhX_RandomState(m.get(), rng, 0.4, 1.5, 0.05);
    // M also depends on the rack travel, so a moving rack would add a part to dM/dt that the shift
    // along qp below does not contain.
    m->StrRack.v_y = m->StrRack.a_y = 0.0;
    McPhX_ZeroLoads(m.get());
    std::vector<double> q0(NQ), qp(NQ);
    for (int k = 0; k < NQ; k++)
        q0[k] = McPhX_q(m.get(), k), qp[k] = McPhX_qp(m.get(), k);
    const std::vector<double> Bv = rhs(m.get());
    for (int k = 0; k < NQ; k++)
        McPhX_qp(m.get(), k) = 0.0;
    // The weights do not depend on the rates, so they are the same in both right sides and cancel
    // in Bv - B0.
    const std::vector<double> B0 = rhs(m.get());
    auto Mat = [&](const std::vector<double>& q) {
        // The record stays at the position passed in, so each shift starts from the saved q0 and
        // not from the record. The rates are zero by now, which does no harm because M does not
        // depend on them.
        for (int k = 0; k < NQ; k++)
            McPhX_q(m.get(), k) = q[k];
        return massMatrix(m.get());
    };
    const double eps = 1e-6;
    std::vector<double> qa(q0), qb(q0);
    // Moving all coordinates together along qp gives dM/dt from a single pair of matrices instead
    // of one pair per coordinate.
    for (int k = 0; k < NQ; k++)
        qa[k] = q0[k] + eps * qp[k], qb[k] = q0[k] - eps * qp[k];
    const std::vector<double> Ma = Mat(qa), Mb = Mat(qb);
    std::vector<double> expect(NQ, 0.0);
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j < NQ; j++)
            expect[i] -= (Ma[i * NQ + j] - Mb[i * NQ + j]) / (2 * eps) * qp[j];
    for (int k = 0; k < NQ; k++) {
        std::vector<double> qk(q0);
        qk[k] = q0[k] + eps;
        const std::vector<double> Mp = Mat(qk);
        qk[k] = q0[k] - eps;
        const std::vector<double> Mm = Mat(qk);
        double e = 0.0;
        for (int i = 0; i < NQ; i++)
            for (int j = 0; j < NQ; j++)
                e += qp[i] * (Mp[i * NQ + j] - Mm[i * NQ + j]) * qp[j];
        // The factor joins the half of Lagrange's form with the 2 * eps of the central difference:
        // 0.5 / (2 * eps) = 0.25 / eps.
        expect[k] += 0.25 * e / eps;
    }
    // One scale serves all rows, since the rounding noise of the differences follows the largest
    // terms and would swamp a tolerance taken from a small row.
    const double scale = std::max(1.0, maxAbs(expect));
    for (int k = 0; k < NQ; k++)
        EXPECT_NEAR(Bv[k] - B0[k], expect[k], 1e-6 * scale) << "row " << k;
}

/* Force-point velocities are the time derivatives of their positions, the rack's travel rate
 * included. */
TEST_F(McPhXTest, PointVelocitiesAreDerivativesOfPositions)
{
    McPhX_RandomState(m.get(), rng, 0.4, 1.5, 0.05);
    m->StrRack.v_y = 0.8;
    std::vector<double> q0(NQ), qp(NQ);
    for (int k = 0; k < NQ; k++)
        q0[k] = McPhX_q(m.get(), k), qp[k] = McPhX_qp(m.get(), k);
    const double ty = m->StrRack.t_y, eps = 1e-6;
    auto positions = [&](double s) {
        for (int k = 0; k < NQ; k++)
            McPhX_q(m.get(), k) = q0[k] + s * qp[k];
        // The rack travel is an input and not one of the coordinates, so it has to be moved along
        // with them; otherwise points on the rack would show a speed without a matching change of
        // position.
        m->StrRack.t_y = ty + s * m->StrRack.v_y;
        Susp_McPhersonExtend_MV_Kin_Calc(m.get());
        std::vector<double> x(42 * 3);
        for (int p = 0; p < 42; p++)
            for (int c = 0; c < 3; c++)
                x[3 * p + c] = McPhX_Point(m.get(), p)->t_0[c];
        return x;
    };
    const std::vector<double> xp = positions(eps), xm = positions(-eps);
    // Sets the record back to the middle position, because the velocities read below would
    // otherwise belong to the state at -eps.
    positions(0.0);
    for (int p = 0; p < 42; p++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(McPhX_Point(m.get(), p)->v_0[c],
                        (xp[3 * p + c] - xm[3 * p + c]) / (2 * eps), 1e-7)
                << "point " << p;
}

TEST_F(McPhXTest, RightSideAtRestWithoutForces)
{
    for (int s = 0; s < 3; s++) {
        McPhX_RandomState(m.get(), rng, 0.5, 0.0, 0.05);
        for (int k = 0; k < NQ; k++)
            McPhX_qp(m.get(), k) = 0.0;
        m->StrRack.v_y = m->StrRack.a_y = 0.0;
        McPhX_ZeroLoads(m.get());
        // The step is not zero, yet B holds the weights alone: its extra term c·K·qp vanishes with
        // the rates.
        McPhX_Eval(m.get(), 1e-3);
        const double* R = m->WCL.Tr2Fr0;
        const double* S = m->DampFrameL;
        // The z component of the strut direction after the carrier's rotation, third row of R
        // times column 1 of S. Only this share of the damper's weight works along the travel in
        // row 0.
        const double dz = R[6] * S[1] + R[7] * S[4] + R[8] * S[7];
        const double carL = m->CarrierL.mass + m->WheelL.mass + m->DamperL.mass +
                            m->WishboneL.mass + m->SteerRodL.mass;
        const double sub = m->Subframe.mass + m->StabiBarL.mass + m->StabiBarR.mass +
                           m->StabiLinkL.mass + m->StabiLinkR.mass;
        const struct { int row; double value; } rows[] = {
            {0, -G * m->DamperL.mass * dz}, {1, 0.0}, {2, 0.0}, {3, -G * carL}, {8, 0.0},
            {9, 0.0}, {10, -G * (m->SteerBox.mass + m->SteerRack.mass)}, {11, 0.0}, {12, 0.0},
            {13, -G * sub}};
        for (const auto& r : rows)
            EXPECT_NEAR(m->B[r.row], r.value, 1e-12 * (1 + std::abs(r.value))) << "row " << r.row;
        /* turns about the reference z axis lift nothing */
        for (int k : {22, 33, 36, 38})
            EXPECT_EQ(m->B[k], 0.0) << "row " << k;
    }
}

TEST_F(McPhXTest, SingleLoadsReachTheirRows)
{
    McPhX_RandomState(m.get(), rng, 0.4, 1.5, 0.05);
    McPhX_RandomLoads(m.get(), rng, 500.0);
    const std::vector<double> B0 = rhs(m.get());
    const double tol = 1e-9 * std::max(1.0, maxAbs(B0));

    /* the bar torque: about reference y on the left half, its negative on the right */
    m->StabiBar.Trq_y += 1.0;
    const std::vector<double> B1 = rhs(m.get());
    m->StabiBar.Trq_y -= 1.0;
    const double q38 = McPhX_q(m.get(), 38), q39 = McPhX_q(m.get(), 39), q40 = McPhX_q(m.get(), 40);
    // The y, y element of a turn by q38 about z, then q39 about y, then q40 about x. With all
    // three angles zero it is 1, so row 21 gains 1 and row 32 loses 1. The two torques cancel in
    // the rows that turn both halves together, which is why zero is expected there.
    const double ey = std::cos(q38) * std::cos(q40) + std::sin(q38) * std::sin(q39) * std::sin(q40);
    for (int k = 0; k < NQ; k++)
        EXPECT_NEAR(B1[k] - B0[k], k == 21 ? ey : k == 32 ? -ey : 0.0, tol) << "row " << k;

    /* the tyre spring reaches the carrier's x turn, never its z turn */
    m->PlungL.Frc2Wheel += 100.0;
    const std::vector<double> B2 = rhs(m.get());
    m->PlungL.Frc2Wheel -= 100.0;
    // A vertical force has no moment about the vertical axis, so the row must not change by a
    // single bit. The next check makes sure that the force was applied at all.
    EXPECT_EQ(B2[22], B0[22]);
    EXPECT_GT(std::abs(B2[23] - B0[23]), 1e-3);

    /* the rack's acceleration alone, box not turning: −m_Rack·a_y·R_Box·e_y on the box rows */
    for (int k = 0; k < NQ; k++)
        McPhX_qp(m.get(), k) = 0.0;
    m->StrRack.v_y = 0.0;
    m->StrRack.a_y = 0.0;
    const std::vector<double> B3 = rhs(m.get());
    m->StrRack.a_y = 2.5;
    const std::vector<double> B4 = rhs(m.get());
    // Column 1 of the box rotation is the rack's sliding direction. For a box that is not turned,
    // row 9 would take the whole -2.5 * m_Rack and rows 8 and 10 nothing.
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(B4[8 + c] - B3[8 + c],
                    -m->SteerRack.mass * 2.5 * m->StrBox.Tr2Fr0[3 * c + 1], tol);
}

/* At rest without other loads, the wheel torque about z is the carrier's z turn row itself. */
TEST_F(McPhXTest, WheelTorqueZIsRowTwentyTwo)
{
    McPhX_RandomState(m.get(), rng, 0.5, 0.0, 0.05);
    for (int k = 0; k < NQ; k++)
        McPhX_qp(m.get(), k) = 0.0;
    m->StrRack.v_y = m->StrRack.a_y = 0.0;
    McPhX_ZeroLoads(m.get());
    m->WhlL.Trq[2] = 1.0;
    // Exact equality is possible because the weights add an exact zero to a turn about the
    // reference z axis.
    EXPECT_EQ(rhs(m.get())[22], 1.0);
}

TEST_F(McPhXTest, SpinInertiaAndProductsNeverEnter)
{
    McPhX_RandomState(m.get(), rng, 0.4, 1.5, 0.05);
    McPhX_RandomLoads(m.get(), rng, 500.0);
    McPhX_RandomTerms(m.get(), rng, 1e4);
    McPhX_Eval(m.get(), 1e-3);
    const std::vector<double> A0(m->A, m->A + NQ * NQ), B0(m->B, m->B + NQ);
    // One side is scaled and the other shifted, so both wheels really change. The step of 1e-3
    // brings the implicit terms into the comparison as well.
    m->WheelL.I[1][1] *= 3.0;
    m->WheelR.I[1][1] += 0.5;
    for (int b = 0; b < 17; b++)
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                if (r != c)
                    McPhX_Body(m.get(), b)->I[r][c] += 0.25;
    McPhX_Eval(m.get(), 1e-3);
    EXPECT_EQ(0, std::memcmp(A0.data(), m->A, sizeof m->A));
    EXPECT_EQ(0, std::memcmp(B0.data(), m->B, sizeof m->B));
}

TEST_F(McPhXTest, MirroredSidesGiveEqualBlocks)
{
    McPhX_RandomState(m.get(), rng, 0.4, 1.5, 0.05);
    // The left data are copied without changing the sign of y. The right side thus becomes a
    // second left side, and the blocks must agree directly without any sign rules.
    m->CarrierR = m->CarrierL, m->WheelR = m->WheelL, m->DamperR = m->DamperL;
    m->WishboneR = m->WishboneL, m->SteerRodR = m->SteerRodL;
    m->StabiBarR = m->StabiBarL, m->StabiLinkR = m->StabiLinkL;
    const std::pair<double*, const double*> vecs[] = {
        {m->Carrier2WheelR, m->Carrier2WheelL}, {m->Carrier2WishbnR, m->Carrier2WishbnL},
        {m->Carrier2StrRodR, m->Carrier2StrRodL}, {m->Carrier2DamperR, m->Carrier2DamperL},
        {m->Wishbn2CarrierR, m->Wishbn2CarrierL}, {m->StrRod2CarrierR, m->StrRod2CarrierL},
        {m->Sub2StabiBarR, m->Sub2StabiBarL}, {m->StBar2StLinkR, m->StBar2StLinkL},
        {m->StLink2StBarR, m->StLink2StBarL}};
    for (auto [r, l] : vecs)
        std::memcpy(r, l, 3 * sizeof(double));
    std::memcpy(m->DampFrameR, m->DampFrameL, sizeof m->DampFrameR);
    m->StaticToeR = m->StaticToeL, m->StaticCamberR = m->StaticCamberL;
    const int left[] = {0, 1, 2, 3, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    // Maps 0..3 to 4..7 and 14..24 to 25..35, for example 3 to 7, 14 to 25 and 24 to 35.
    // Coordinates 8..13 and 36..40 have no twin and stay out of the comparison.
    auto right = [](int k) { return k < 4 ? k + 4 : k + 11; };
    for (int k : left)
        McPhX_q(m.get(), right(k)) = McPhX_q(m.get(), k);
    const std::vector<double> M = massMatrix(m.get());
    for (int i : left)
        for (int j : left)
            EXPECT_NEAR(M[right(i) * NQ + right(j)], M[i * NQ + j],
                        1e-13 * (1 + std::abs(M[i * NQ + j])))
                << i << "," << j;
}

TEST_F(McPhXTest, DesignPositionAndPointsAtZero)
{
    // The test relies on McPhX_New leaving the coordinates and the rack travel at zero, since it
    // sets no state itself.
    Susp_McPhersonExtend_MV_Kin_Calc(m.get());
    // memcmp compares bits, so even a -0.0 in place of 0 in one of the rotations would fail. The
    // damper's rotation is compared with a tolerance instead.
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const double* R : {m->WCL.Tr2Fr0, m->WCR.Tr2Fr0, m->WshbL.Tr2Fr0, m->WshbR.Tr2Fr0,
                            m->StrRodL.Tr2Fr0, m->StrRodR.Tr2Fr0, m->StbBarL.Tr2Fr0,
                            m->StbBarR.Tr2Fr0, m->StbLinkL.Tr2Fr0, m->StbLinkR.Tr2Fr0,
                            m->StrBox.Tr2Fr0, m->StrRack.Tr2Fr0, m->Subfrm.Tr2Fr0})
        EXPECT_EQ(0, std::memcmp(R, I, sizeof I));
    for (int e = 0; e < 9; e++)
        EXPECT_NEAR(m->DampL.Tr2Fr0[e], I[e], 1e-15);
    for (int c = 0; c < 3; c++) {
        // The chain runs from the carrier origin out to the wishbone joint, back along the
        // wishbone's own vector to its origin, and from there to the point.
        EXPECT_NEAR(m->WishLow2SubFL.t_0[c],
                    m->Vhcl2CarrierL[c] + m->Carrier2WishbnL[c] - m->Wishbn2CarrierL[c] +
                        m->WishLow2SubFL.pDesign[c], 1e-15);
        EXPECT_NEAR(m->WishJointL[c], m->Vhcl2CarrierL[c] + m->Carrier2WishbnL[c], 1e-15);
        EXPECT_NEAR(m->WhlL.t[c], m->Vhcl2CarrierL[c] + m->Carrier2WheelL[c], 1e-15);
    }
}

TEST_F(McPhXTest, KinematicsOfStrutBoxAndVehiclePoints)
{
    McPhX_RandomState(m.get(), rng, 0.5, 1.5, 0.05);
    Susp_McPhersonExtend_MV_Kin_Calc(m.get());
    std::vector<double> x0(42 * 3);
    for (int p = 0; p < 42; p++)
        for (int c = 0; c < 3; c++)
            x0[3 * p + c] = McPhX_Point(m.get(), p)->t_0[c];
    /* the element (3, 1) of box and rack is an exact zero; the damper turns with the carrier */
    EXPECT_EQ(m->StrBox.Tr2Fr0[6], 0.0);
    EXPECT_EQ(m->StrRack.Tr2Fr0[6], 0.0);
    for (int e = 0; e < 9; e++)
        EXPECT_NEAR(m->DampL.Tr2Fr0[e], m->WCL.Tr2Fr0[e], 1e-15);
    /* the six vehicle points */
    for (tSuspMBS_Pnt* p : {&m->Vhcl2DampL, &m->Vhcl2DampR, &m->Vhcl2SubFL, &m->Vhcl2SubRL,
                            &m->Vhcl2SubFR, &m->Vhcl2SubRR})
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(p->t_0[c], p->pDesign[c]);
            EXPECT_EQ(p->v_0[c], 0.0);
        }
    /* the left strut travel moves the three points on the left damper only */
    McPhX_q(m.get(), 0) += 0.02;
    Susp_McPhersonExtend_MV_Kin_Calc(m.get());
    for (int p = 0; p < 42; p++) {
        const tSuspMBS_Pnt* pt = McPhX_Point(m.get(), p);
        // Points are told apart by their address in the record, so the order in which McPhX_Point
        // counts them does not matter here.
        const bool onDamper =
            pt == &m->SpringFrc2DampL || pt == &m->DampFrc2DampL || pt == &m->DampL2Vhcl;
        bool same = true;
        for (int c = 0; c < 3; c++)
            same = same && pt->t_0[c] == x0[3 * p + c];
        // Checks both directions: the three damper points must have moved, and the other 39 must
        // be bit for bit where they were.
        EXPECT_EQ(same, !onDamper) << "point " << p;
    }
}

TEST(McPhXRecords, EmptyFunctionsLeaveTheRecord)
{
    std::mt19937 rng(3);
    auto m = McPhX_New(rng);
    ASSERT_NE(m, nullptr);
    McPhX_RandomState(m.get(), rng, 0.3, 1.0, 0.03);
    McPhX_Eval(m.get(), 1e-3);
    // A snapshot of the raw bytes of the whole record, so that a write to any member would be
    // noticed, not just one to A or B.
    std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(m.get()),
                                      reinterpret_cast<unsigned char*>(m.get()) + sizeof *m);
    Susp_McPhersonExtend_MV_Kin_Nop();
    Susp_McPhersonExtend_MV_Dyn_Nop();
    Susp_McPhersonExtend_MV_Nop1();
    Susp_McPhersonExtend_MV_Nop2();
    EXPECT_EQ(0, std::memcmp(before.data(), m.get(), sizeof *m));
}

} // namespace
