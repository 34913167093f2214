/*
 * The FourLink equations on the multibody evaluator: the pattern and its elimination, the
 * kinematics (the design state, single coordinates), the iteration matrix and right side
 * (masses, gravity, where each load lands, the implicit terms), the two-copy solution against
 * the python transcript fl_solve_transcript.py, and the print. The checks both four-link kinds
 * share are in MbsFourLinkKindsTest.cpp.
 */
#include "FLFixture.h"
#include "KinChecks.h"
#include "LogText.h"
#include "SpdSets.h"

#include "base/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace fourlink_eq {

// Follows an axle record of 38 coordinates through the evaluator: kinematics from q and qp, then A
// and B from the kinematics and loads, then the solution of A·x = B. The kinematics, dynamics and
// print tests build a seeded random record with FL_New and set a state, while two of the solver
// tests fill A and B themselves. A is used only at pattern entries on and below the diagonal, so
// sentinels or NaN are planted elsewhere to show that those places stay untouched. Left and right
// coordinates share no pattern entry, which is why rows of the other side can be required
// bit-identical.
constexpr int NQ = FL_NQ;
// Has to equal the gravity in the axle's equations: rows 2 and 5 of B are compared with -G times a
// mass to within 1e-11.
constexpr double G = 9.806;

// The left side has coordinates 0 to 2 and 6 to 21, nineteen in all; the right has 3 to 5 and 22
// to 37. A left index reaches its twin by adding 3 in the first group and 16 in the second, for
// example 18 to 34 and 21 to 37.
bool isLeft(int i) { return i <= 2 || (i >= 6 && i <= 21); }

// Each draw advances the caller's generator, so under a fixed seed the order of the calls decides
// the data: drawing qp before q would change both vectors.
std::vector<double> randomVec(std::mt19937& rng, double lo, double hi, int n = NQ)
{
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(n);
    for (double& x : v)
        x = u(rng);
    return v;
}

// Dyn works from the positions, rotations and velocities that Kin leaves in the record, so Kin has
// to run first after a change of state. With the default h = 0 the implicit terms drop out: A is
// then the mass matrix and B the plain right side.
void kinDyn(tSuspMBS_FourLink* m, double h = 0.0)
{
    Susp_FourLink_MV_Kin_Calc(m);
    Susp_FourLink_MV_Dyn_Calc(m, h, m->C.dano);
}

// Returns a copy, because the next kinDyn overwrites m->B in place.
std::vector<double> Bof(const tSuspMBS_FourLink* m) { return {m->B, m->B + NQ}; }

TEST(FourLinkPlan, PatternAndElimination)
{
    const tMbsPlan* p = Susp_FourLink_Plan();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nPattern, 266);
    // An entry counts to the side of its row. With no coupled entry the matrix falls into two
    // independent 19 x 19 blocks, and 133 of 266 on the left leaves 133 on the right.
    int left = 0, coupled = 0;
    for (int e = 0; e < p->nPattern; e++) {
        left += isLeft(p->patRow[e]);
        coupled += isLeft(p->patRow[e]) != isLeft(p->patCol[e]);
    }
    EXPECT_EQ(left, 133);
    EXPECT_EQ(coupled, 0);
    /* the J entries of the left side: M zero, only the Jacobians there */
    for (auto [i, j] : {std::pair{1, 0}, {2, 0}, {2, 1}, {19, 2}, {16, 0}, {18, 8}, {21, 16},
                        {35, 5}, {32, 3}, {37, 34}})
        EXPECT_TRUE(p->inPattern[i][j]) << i << "," << j;
    for (auto [i, j] : {std::pair{9, 6}, {12, 9}, {13, 12}, {16, 13}, {22, 21}, {3, 0}})
        EXPECT_FALSE(p->inPattern[i][j]) << i << "," << j;
    // One pivot per coordinate: 36 go through a reciprocal and the other two, at steps 32 and 38,
    // divide directly, which makes 38. The 228 multipliers equal the 266 pattern entries less the
    // 38 on the diagonal, the count of an elimination without fill-in.
    EXPECT_EQ(p->nDivisions, 38);
    EXPECT_EQ(p->nReciprocals, 36);
    EXPECT_EQ(p->nMultipliers, 228);
    EXPECT_EQ(p->nUpdates, 1680);
    EXPECT_TRUE(p->divides[31]);   /* steps 32 and 38 of the order: coordinates 21 and 37 */
    EXPECT_TRUE(p->divides[37]);
    EXPECT_EQ(p->elim[31], 21);
    EXPECT_EQ(p->elim[37], 37);
}

std::vector<double> pointVel(tSuspMBS_FourLink* m)
{
    return mbs_test::pointValues(m, FL_NPNT, FL_Point, &tSuspMBS_Pnt::v_0);
}

TEST(FourLinkKin, DesignStateAndSingleCoordinates)
{
    std::mt19937 rng(1592);
    auto m = FL_New(rng);
    ASSERT_TRUE(m);
    // Null stands for zeros in both arrays: the checks below expect unturned bodies and resting
    // points.
    FL_SetState(m.get(), nullptr, nullptr);
    Susp_FourLink_MV_Kin_Calc(m.get());
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = m->C.S[s];
        for (const tSuspFL_State* st : {&S.WC, &S.WishLowS, &S.WishUppS, &S.StrRodS, &S.TrlArmS,
                                        &S.StbBarS, &S.StbLinkS})
            for (int k = 0; k < 9; k++)
                EXPECT_EQ(st->Tr2Fr0[k], k % 4 == 0 ? 1.0 : 0.0);
        /* the wheel: Rz(toe)·Rx(camber) */
        const double ct = std::cos(S.StaticToe), st = std::sin(S.StaticToe),
                     cc = std::cos(S.StaticCamber), sc = std::sin(S.StaticCamber);
        // Row-major. With toe 0.1 and camber 0 it reads 0.995, -0.0998, 0, 0.0998, 0.995, 0, 0, 0,
        // 1. Turning in the other order would put st * sc into element 6 instead of element 2, so
        // nonzero angles tell the two orders apart.
        const double W[9] = {ct, -st * cc, st * sc, st, ct * cc, -ct * sc, 0, sc, cc};
        for (int k = 0; k < 9; k++)
            EXPECT_NEAR(S.Whl.Tr2Fr0[k], W[k], 1e-15);
        for (int c = 0; c < 3; c++)
            EXPECT_DOUBLE_EQ(S.Whl.t[c], S.Vhcl2Carrier[c] + S.Carrier2Wheel[c]);
        for (int c = 0; c < 3; c++)   /* a lower-wishbone point through its joint */
            EXPECT_NEAR(S.WishLow2VhclP.t_0[c], S.Vhcl2Carrier[c] + S.Carrier2WishLow[c]
                        + S.WishLow2VhclP.pDesign[c] - S.WishLow2Carrier[c], 1e-15);
    }
    for (double v : pointVel(m.get()))
        EXPECT_EQ(v, 0.0);

    /* q19 = pi/2 alone: the left carrier yawed by a quarter turn, the right one not */
    std::vector<double> q(NQ, 0.0), qp(NQ, 0.0);
    q[19] = M_PI / 2;
    FL_SetState(m.get(), q.data(), qp.data());
    Susp_FourLink_MV_Kin_Calc(m.get());
    // The first column (0, 1, 0) sends the x axis to y. The left side needs a tolerance because
    // cos(M_PI / 2) is about 6e-17 in doubles; the right carrier's coordinates are still zero, so
    // its matrix must be exactly the identity.
    const double yaw[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int k = 0; k < 9; k++) {
        EXPECT_NEAR(m->C.S[0].WC.Tr2Fr0[k], yaw[k], 1e-15);
        EXPECT_NEAR(m->C.S[0].WishLowS.Tr2Fr0[k], yaw[k], 1e-15);   /* the links turn with it */
        EXPECT_EQ(m->C.S[1].WC.Tr2Fr0[k], k % 4 == 0 ? 1.0 : 0.0);
    }

    /* qp2 = 1 alone: everything on the left carrier rises with it, the link point and the
     * vehicle points stay */
    q[19] = 0.0;
    qp[2] = 1.0;
    FL_SetState(m.get(), q.data(), qp.data());
    Susp_FourLink_MV_Kin_Calc(m.get());
    for (int k = 0; k < FL_NPNT; k++) {
        const int g = FL_PointGroup(k);
        // Coordinate 2 shifts the left carrier along z and nothing turns, so a point that rides on
        // it has velocity (0, 0, 1) whatever its lever arm. Those are the points with an index
        // below 18 and a group of at most 10.
        const bool moves = k < 18 && g <= 10;
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(FL_Point(m.get(), k)->v_0[c], moves && c == 2 ? 1.0 : 0.0)
                << "point " << k << " axis " << c;
    }
}

TEST(FourLinkDyn, MassesGravityAndLoads)
{
    std::mt19937 rng(1593);
    auto m = FL_New(rng);
    ASSERT_TRUE(m);
    /* off the pattern and above the diagonal: never written */
    const tMbsPlan* p = Susp_FourLink_Plan();
    // The sentinels go in before the first evaluation and are compared once at the very end, so
    // they cover all evaluations of this test with every load it sets.
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j < NQ; j++)
            if (j > i || !p->inPattern[i][j])
                m->A[i * NQ + j] = 4711.0;

    const std::vector<double> q = randomVec(rng, -0.5, 0.5), qp = randomVec(rng, -2.0, 2.0);
    // The order matters: the second pass, with null rates, leaves the record at rest, and B0 and
    // the load cases below build on that. The mass entries must hold in both passes because they
    // do not depend on the rates.
    for (const std::vector<double>* v : {&qp, static_cast<const std::vector<double>*>(nullptr)}) {
        FL_SetState(m.get(), q.data(), v ? v->data() : nullptr);
        kinDyn(m.get());
        for (int s = 0; s < 2; s++) {
            // Coordinates 0 to 2 shift the left carrier and 3 to 5 the right one. All bodies of
            // the group move along, so the diagonal holds their total mass and the three
            // directions do not mix.
            const int t = 3 * s;
            EXPECT_NEAR(m->A[t * NQ + t], FL_CarrierGroupMass(m.get(), s), 1e-12);
            EXPECT_EQ(m->A[(t + 1) * NQ + t], 0.0);
            EXPECT_EQ(m->A[(t + 2) * NQ + t], 0.0);
            EXPECT_EQ(m->A[(t + 2) * NQ + t + 1], 0.0);
        }
    }
    /* at rest without loads: gravity alone, the bar halves bring none */
    const std::vector<double> B0 = Bof(m.get());
    EXPECT_NEAR(B0[2], -G * FL_CarrierGroupMass(m.get(), 0), 1e-11);
    EXPECT_NEAR(B0[5], -G * FL_CarrierGroupMass(m.get(), 1), 1e-11);
    // Gravity has no horizontal part and no moment about the vertical axis, so the horizontal rows
    // and the carrier yaw rows 19 and 35 are exactly zero, not just small.
    for (int i : {0, 1, 3, 4, 19, 35})
        EXPECT_EQ(B0[i], 0.0) << i;

    /* each load lands only where it acts */
    struct Case {
        const char* name;
        double* field;
        double value;
        // The rows that may change; a row not listed has to stay bit-identical to B0.
        std::vector<int> rows;
        // The row whose change is known in closed form, or -1 where only the list of rows is
        // checked.
        int exactRow;
        double exactDelta;
    };
    tSuspFL_Side& L = m->C.S[0];
    // Trq_y is one value for the whole axle and enters rows 18 and 34, which makes it the only
    // case with a row on the right. Trq2WC_z enters row 12 with its sign reversed: 2.0 gives -2.0.
    const Case cases[] = {
        {"Frc2WC x", &L.Whl.Frc2WC[0], 1.0, {0, 19, 20, 21}, 0, 1.0},
        {"Frc2WC y", &L.Whl.Frc2WC[1], 1.0, {1, 19, 20, 21}, 1, 1.0},
        {"Trq_y", &m->C.Trq_y, 3.5, {18, 34}, 18, 3.5},
        {"Trq2WC_z", &L.Trq2WC_z, 2.0, {12}, 12, -2.0},
        {"plunger", &L.Frc2Wheel, 100.0, {0, 1, 2, 19, 20, 21}, -1, 0.0},
    };
    for (const Case& c : cases) {
        *c.field = c.value;
        // The load is cleared straight after this call. B still holds its effect, and the next
        // case starts unloaded again.
        kinDyn(m.get());
        *c.field = 0.0;
        for (int i = 0; i < NQ; i++) {
            bool listed = false;
            for (int r : c.rows)
                listed |= r == i;
            if (!listed) {
                EXPECT_EQ(m->B[i], B0[i]) << c.name << " row " << i;
            }
        }
        if (c.exactRow >= 0) {
            EXPECT_DOUBLE_EQ(m->B[c.exactRow] - B0[c.exactRow], c.exactDelta) << c.name;
        }
    }
    /* the frame fills one slot of each pair; both are added */
    for (double* f : {L.SpringFrcWC, L.SpringFrcWL, L.DamperFrcWC, L.DamperFrcWL, L.StLinkFrcWC,
                      L.StLinkTrqWC, L.StLinkFrcWL, L.StLinkTrqWL}) {
        f[0] = 10.0, f[1] = -20.0, f[2] = 30.0;
        kinDyn(m.get());
        f[0] = f[1] = f[2] = 0.0;
        // Sums the change over all rows. The slots are filled one at a time, so a slot left out of
        // the equations would give d = 0 and could not hide behind its partner.
        double d = 0.0;
        for (int i = 0; i < NQ; i++) {
            d += std::fabs(m->B[i] - B0[i]);
            if (!isLeft(i)) {
                EXPECT_EQ(m->B[i], B0[i]);
            }
        }
        EXPECT_GT(d, 1e-3);
    }
    /* a link bushing's force and torque reach the link's own angles and the carrier */
    struct BushCase {
        tSuspMBS_Bush* b;
        int own;
    };
    for (const BushCase& bc : {BushCase {&L.BushWishLow, 6}, BushCase {&L.BushWishUpp, 9},
                               BushCase {&L.BushTrailArm, 12}, BushCase {&L.BushSteerRod, 13}}) {
        for (double* v : {bc.b->Frc, bc.b->Trq}) {
            v[0] = 3.0, v[1] = -2.0, v[2] = 1.0;
            kinDyn(m.get());
            v[0] = v[1] = v[2] = 0.0;
            // Inequality is a sharp enough test because repeated evaluations of the same state
            // give the same bits: a row the bushing does not reach would compare equal.
            EXPECT_NE(m->B[bc.own], B0[bc.own]) << bc.own;
            EXPECT_NE(m->B[20], B0[20]) << bc.own;
            /* a torque does no work on the translations */
            if (v == bc.b->Trq) {
                EXPECT_EQ(m->B[2], B0[2]) << bc.own;
            } else {
                EXPECT_NE(m->B[2], B0[2]) << bc.own;
            }
            EXPECT_EQ(m->B[18], B0[18]) << bc.own;
        }
    }
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j < NQ; j++)
            if (j > i || !p->inPattern[i][j]) {
                ASSERT_EQ(m->A[i * NQ + j], 4711.0) << i << "," << j;
            }
}

TEST(FourLinkDyn, ImplicitTermsOnThePattern)
{
    std::mt19937 rng(1594);
    auto m = FL_New(rng);
    ASSERT_TRUE(m);
    const tMbsPlan* p = Susp_FourLink_Plan();
    const std::vector<double> q = randomVec(rng, -0.5, 0.5), qp = randomVec(rng, -2.0, 2.0);
    FL_SetState(m.get(), q.data(), qp.data());
    mbs_test::randomJacobians(p, NQ, m->Jq, m->Jqp, rng);
    kinDyn(m.get(), 0.0);   /* dt = 0: M and f whatever the Jacobians hold */
    // Copied before the second evaluation, which writes A and B anew with the implicit terms in
    // them.
    const std::vector<double> M(m->A, m->A + NQ * NQ), f = Bof(m.get());
    // The step and dano enter only as this product. With h = 1e-3 and a dano of 0.6, c is 6e-4,
    // and an entry becomes M - 6e-4 * (Jqp + 6e-4 * Jq).
    const double h = 1e-3, c = h * m->C.dano;
    kinDyn(m.get(), h);
    for (int e = 0; e < p->nPattern; e++) {
        const int ij = p->patRow[e] * NQ + p->patCol[e];
        EXPECT_NEAR(m->A[ij], M[ij] - c * (m->Jqp[ij] + c * m->Jq[ij]), 1e-9 * (1 + std::fabs(M[ij])));
    }
    for (int i = 0; i < NQ; i++) {
        double s = 0.0;
        // The product Jq·qp needs whole rows, while the pattern lists entries on and below the
        // diagonal, so the values are read through Mbs_Coef.
        for (int j = 0; j < NQ; j++)
            s += Mbs_Coef(p, m->Jq, i, j) * qp[j];
        EXPECT_NEAR(m->B[i], f[i] + c * s, 1e-9 * (1 + std::fabs(f[i]) + std::fabs(c * s)));
    }
}

/* Solution with fixed A and B. */
using Fixture = mbs_test::SpdSet;

std::vector<Fixture> readFixtures() { return mbs_test::readSpdSets("fl_spd.txt", NQ); }

struct Solved {
    std::unique_ptr<tSuspMBS_FourLink> m;
    std::vector<double> x = std::vector<double>(NQ);
    Solved()
    {
        m = std::make_unique<tSuspMBS_FourLink>();
        // Clearing comes before Bind; done afterwards it would wipe what Bind sets up in the
        // record.
        std::memset(m.get(), 0, sizeof *m);
        // EXPECT instead of ASSERT, since a fatal gtest assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(Susp_FourLink_Bind(m.get()), 0);
    }
    void run() { Mbs_Solve(Susp_FourLink_Plan(), m->A, m->B, &m->Mbs, x.data()); }
};

TEST(FourLinkSolve, TranscriptBitForBitAndNoChange)
{
    const std::vector<Fixture> fs = readFixtures();
    ASSERT_EQ(fs.size(), 3u);
    for (const Fixture& f : fs) {
        Solved s;
        const tMbsPlan* p = Susp_FourLink_Plan();
        /* NaN off the pattern and above the diagonal: never read */
        for (int i = 0; i < NQ; i++)
            for (int j = 0; j < NQ; j++)
                if (j > i || !p->inPattern[i][j])
                    s.m->A[i * NQ + j] = NAN;
        // Pattern entries that the fixture does not list keep the zero from the constructor.
        for (size_t e = 0; e < f.row.size(); e++)
            s.m->A[f.row[e] * NQ + f.col[e]] = f.val[e];
        std::copy(f.B.begin(), f.B.end(), s.m->B);
        std::vector<double> A0(s.m->A, s.m->A + NQ * NQ), B0 = Bof(s.m.get());
        s.run();
        for (int i = 0; i < NQ; i++) {
            // Equality to the last bit also fixes the order of the operations: a rearranged sum of
            // equal accuracy would pass the check against dense but fail this one.
            EXPECT_EQ(s.x[i], f.want[i]) << i;
            EXPECT_NEAR(s.x[i], f.dense[i], 1e-12);
        }
        // A byte comparison is needed because A holds NaN, which is unequal to itself under ==.
        EXPECT_EQ(std::memcmp(A0.data(), s.m->A, sizeof s.m->A), 0);
        EXPECT_EQ(std::memcmp(B0.data(), s.m->B, sizeof s.m->B), 0);

        /* B[12] changes only the left half; the right is bit-identical */
        const std::vector<double> x0 = s.x;
        s.m->B[12] += 1.0;
        s.run();
        for (int i = 0; i < NQ; i++)
            if (!isLeft(i)) {
                EXPECT_EQ(s.x[i], x0[i]) << i;
            }
        EXPECT_NE(s.x[12], x0[12]);
    }
}

TEST(FourLinkSolve, DiagonalMatrix)
{
    Solved s;
    std::mt19937 rng(1596);
    // The diagonal stays at 0.3 or above, so no pivot comes near zero.
    const std::vector<double> d = randomVec(rng, 0.3, 7.0), b = randomVec(rng, -5.0, 5.0);
    for (int i = 0; i < NQ; i++)
        s.m->A[i * NQ + i] = d[i], s.m->B[i] = b[i];
    s.run();
    // Dividing and multiplying by the reciprocal can differ in the last bit: 49 * (1.0 / 49) is
    // not 1 in doubles. The expected value therefore follows the plan, which divides directly at
    // coordinates 21 and 37.
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(s.x[i], i == 21 || i == 37 ? b[i] / d[i] : b[i] * (1.0 / d[i])) << i;
}

TEST(FourLinkSolve, DynamicsWritesThroughTheTable)
{
    std::mt19937 rng(1597);
    auto m = FL_New(rng);
    ASSERT_TRUE(m);
    const std::vector<double> q = randomVec(rng, -0.5, 0.5), qp = randomVec(rng, -1.0, 1.0);
    FL_SetState(m.get(), q.data(), qp.data());
    kinDyn(m.get());
    std::vector<double> x(NQ);
    Mbs_Solve(Susp_FourLink_Plan(), m->A, m->B, &m->Mbs, x.data());
    // Dyn has already solved for the accelerations; the same solver on the same A and B has to
    // return the same bits. This loop reads through the table itself, so it would not notice two
    // exchanged entries, which is what the address checks below are for.
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(*m->qppRef[i], x[i]) << i;
    /* only the pointer tables give the order */
    EXPECT_EQ(m->qppRef[16], &m->C.S[0].StbLinkS.ra[1]);
    EXPECT_EQ(m->qppRef[17], &m->C.S[0].StbLinkS.ra[0]);
    EXPECT_EQ(m->qppRef[19], &m->C.S[0].WC.ra[2]);
    EXPECT_EQ(m->qppRef[20], &m->C.S[0].WC.ra[0]);
    EXPECT_EQ(m->qppRef[21], &m->C.S[0].WC.ra[1]);
}

/* The print. */
TEST(FourLinkPrint, RowsTitleAndWidths)
{
    std::mt19937 rng(1598);
    auto m = FL_New(rng);
    ASSERT_TRUE(m);
    const std::vector<double> q = randomVec(rng, -0.5, 0.5), qp = randomVec(rng, -1.0, 1.0);
    FL_SetState(m.get(), q.data(), qp.data());
    kinDyn(m.get());
    for (int j = 1; j < NQ; j++)
        m->A[j] = 99.0;   /* above the diagonal: printed as zeros */
    const std::vector<double> A0(m->A, m->A + NQ * NQ);
    for (const char* title : {static_cast<const char*>(nullptr), "after step"}) {
        const std::vector<std::string> l =
            mbs_test::logLines([&] { Susp_FourLink_Log_AnB(title, m.get()); });
        // The title line and one line for each of the 38 rows.
        ASSERT_EQ(l.size(), 39u);
        EXPECT_EQ(l[0], std::string("\t\tsusp: A * qpp = B:  ") + (title ? title : "") + "\n");
        EXPECT_EQ(l[1], mbs_test::listingRow0(NQ, m->A[0], *m->qppRef[0], m->B[0]));
        for (size_t r = 1; r < l.size(); r++) {
            // Two tabs, a label of 3, 38 cells of 14, 29 characters for the acceleration and B,
            // and the newline make 567. Field widths are minimums, so the upper bound leaves 40
            // characters for longer numbers.
            EXPECT_GE(l[r].size(), 567u) << r;
            EXPECT_LE(l[r].size(), 607u) << r;
        }
    }
    EXPECT_EQ(std::memcmp(A0.data(), m->A, sizeof m->A), 0);
}

} // namespace fourlink_eq
