/*
 * The McPherson equations on the multibody evaluator: pattern and elimination plan, kinematics
 * against differences of positions, M against the kinetic energy, the velocity-product terms
 * against Lagrange's form, the right side's closed-form cases, and the independence of sides
 * and records.
 */
#include "McPhFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace mbs_mcph {

// Checks an evaluator with 30 coordinates, 15 for each side of the axle, from its planning stage
// to its results. The plan tests build the expected pattern by hand and compare it with the one
// derived from the description. The others fill a record from a seeded generator, run the
// kinematics and then the dynamics, and compare A, B and the body states with differences,
// energies or closed-form values. The coordinates and rates are reached through the record's
// pointers qRef and qpRef, and the left and right halves are related by twin. Kinematic results
// stay in the record until the next evaluation, so the order of calls within a test matters.
constexpr int NQ = SUSP_MCPHERSON_NQ;
/* body indices of the description */
enum { WCL, WheelL, DampL, WshbL, StrRodL, StbBarL, StbLinkL, WCR, WheelR, DampR, WshbR, StrRodR,
       // StrRack has to stay last, since the acceleration check runs up to NBody - 1 in order to
       // leave it out. The values index the body states of the record, so their order must follow
       // the description.
       StbBarR, StbLinkR, StrRack, NBody };

/* left coordinate -> right twin */
int twin(int i)
{
    // Coordinates 0..3 map to 4..7 and 8..18 to 19..29. Right coordinates give -1, which must not
    // be used as an index, so callers pass left ones only.
    static const int map[NQ] = {4, 5, 6, 7, -1, -1, -1, -1, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                29, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    return map[i];
}
const int LeftCoords[15] = {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
// The 30 coordinates split into 15 and 15 without a shared one, so a coordinate that is not left
// belongs to the right side.
bool isLeft(int i) { return i <= 3 || (i >= 8 && i <= 18); }

// No mirroring takes place: the upper triangle holds zeros after an evaluation, so callers have to
// ask with i >= j.
double& A(tSuspMBS_McPherson* m, int i, int j) { return m->A[i * NQ + j]; }

/* The pattern of the equations, by rows: columns up to the diagonal. */
std::vector<std::vector<int>> expectedPattern()
{
    std::vector<std::vector<int>> rows(NQ);
    auto range = [](std::vector<int>& v, int a, int b) {
        for (int k = a; k <= b; k++)
            v.push_back(k);
    };
    for (int side = 0; side < 2; side++) {
        // d is the coordinate of the damper travel and t the first of the three carrier
        // translations: 0 and 1 on the left, 4 and 5 on the right.
        const int d = side ? 4 : 0, t = d + 1;
        const int w = side ? 19 : 8, r = side ? 22 : 11, s = side ? 24 : 13, c = side ? 27 : 16;
        rows[d] = {d};
        for (int i = t; i < t + 3; i++) {
            // A translation couples with the damper travel and with the translations up to itself,
            // so row 3 becomes {0, 1, 2, 3}.
            rows[i] = {d};
            range(rows[i], t, i);
        }
        for (int base : {w, r, s}) {
            // The group that starts at r has two coordinates, the other two groups have three.
            const int n = base == r ? 2 : 3;
            // These groups couple with the three translations and within themselves, but neither
            // with the damper travel nor with each other. Row 14, for example, is {1, 2, 3, 13,
            // 14}.
            for (int i = base; i < base + n; i++) {
                range(rows[i], t, t + 2);
                range(rows[i], base, i);
            }
        }
        // The carrier turns couple with everything on their side. Row 18 has the damper travel, 3
        // translations and the columns 8..18, together 15 entries. The rows of one side add up to
        // 91, both sides to 182.
        for (int i = c; i < c + 3; i++) {
            rows[i] = {d};
            range(rows[i], t, t + 2);
            range(rows[i], w, i);
        }
    }
    return rows;
}

/* The entries without a mass part (left; the right ones by twin). */
std::vector<std::pair<int, int>> implicitOnly()
{
    // The link hangs on the bar and not on the carrier, so moving the carrier does not move its
    // mass. Pairs such as (13, 1) exist because the bushing between link and carrier couples them
    // through its stiffness.
    const std::pair<int, int> left[] = {{2, 1},   {3, 1},   {3, 2},   {13, 1},  {13, 2},  {13, 3},
                                        {14, 1},  {14, 2},  {14, 3},  {15, 1},  {15, 2},  {15, 3},
                                        {16, 3},  {16, 13}, {16, 14}, {16, 15}, {17, 13}, {17, 14},
                                        {17, 15}, {18, 13}, {18, 14}, {18, 15}};
    std::vector<std::pair<int, int>> all(std::begin(left), std::end(left));
    // The loop runs over the fixed left array and not over the vector it appends to, whose
    // iterators would become invalid. twin keeps the order of two left coordinates, so the new
    // pairs lie below the diagonal too; 22 pairs become 44.
    for (auto [i, j] : left)
        all.push_back({twin(i), twin(j)});
    return all;
}

TEST(MbsMcPhersonPlan, PatternFromChainsAndFootprintsAndEliminationWithoutFillIn)
{
    const tMbsPlan* p = Susp_McPherson_Plan();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nPattern, 182);
    // The lower triangle of 30 rows has 465 positions, and 465 - 182 = 283 stay empty.
    EXPECT_EQ(NQ * (NQ + 1) / 2 - p->nPattern, 283);
    const auto rows = expectedPattern();
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j < NQ; j++) {
            // Pairs above the diagonal are expected to be absent, so the loop over all columns
            // also confirms that the pattern is read as a lower triangle.
            const bool want = j <= i && std::count(rows[i].begin(), rows[i].end(), j) > 0;
            EXPECT_EQ(j <= i && p->inPattern[i][j], want) << i << ", " << j;
        }
    int left = 0;
    for (int s = 0; s < NQ; s++)
        if (isLeft(p->elim[s]))
            left += p->nN[s];
    // Without fill-in each entry below the diagonal gives exactly one multiplier: 182 - 30 = 152,
    // and half of them belong to the left side.
    EXPECT_EQ(p->nMultipliers, 152);
    EXPECT_EQ(left, 76);
    /* the coupled remaining coordinates of the left block's first steps */
    EXPECT_EQ(std::vector<int>(p->N[0], p->N[0] + p->nN[0]), (std::vector<int>{1, 2, 3, 16, 17, 18}));
    // The vectors are compared with their order, so 12 must come before the translations and not
    // merely be present.
    EXPECT_EQ(std::vector<int>(p->N[1], p->N[1] + p->nN[1]),
              (std::vector<int>{12, 1, 2, 3, 16, 17, 18}));
    // The fifteenth step is the last one of the left block. Nothing on the left remains to be
    // eliminated after it, and nothing on the right is coupled to it.
    EXPECT_EQ(p->nN[14], 0);
}

TEST(MbsMcPhersonPlan, InconsistentDescriptionsAreRefused)
{
    // The description is copied, so the changes below never reach the one that the evaluator
    // itself uses.
    tMbsDescr d = *Susp_McPherson_Descr();
    auto plan = std::make_unique<tMbsPlan>();
    tMbsPlan& p = *plan;
    // The pattern built from the chains has 182 entries, so an expected number of 181 contradicts
    // it.
    d.nPatternExpected = 181;
    EXPECT_EQ(Mbs_Plan(&d, &p), -1);
    // Each case starts from a fresh copy, so that a refusal has one cause and not the one left
    // over from the case before.
    d = *Susp_McPherson_Descr();
    /* carrier rotations before the wishbone: eliminating 16 first fills in */
    int order[NQ];
    // Copying the description copies just the pointer to the order. The array needs a copy of its
    // own before two entries can be swapped.
    std::memcpy(order, d.elimOrder, sizeof order);
    // Coordinate 16 couples with both 0 and 8, but 0 and 8 are not coupled with each other. Taking
    // 16 out first would create the entry (8, 0), which the pattern does not have.
    std::swap(order[0], order[12]);
    d.elimOrder = order;
    EXPECT_EQ(Mbs_Plan(&d, &p), -1);
    /* unknown rules, alone or beside the last pivot dividing (which one copy may use) */
    for (int rules : {4, 4 | static_cast<int>(MBS_SOLVE_LAST_DIVIDES)}) {
        d = *Susp_McPherson_Descr();
        d.solveRules = rules;
        EXPECT_EQ(Mbs_Plan(&d, &p), -1) << rules;
    }
}

TEST(MbsMcPhersonDyn, StaticStepGivesTheMassMatrixAndTheImplicitTermsOnThePatternOnly)
{
    std::mt19937 rng(7);
    auto m = McPh_New();
    McPh_RandomState(m.get(), rng, 0.3, 2.0);
    McPh_RandomLoads(m.get(), rng, 100.0);
    McPh_Eval(m.get(), 0.0);
    // M and Q are kept from a record whose Jacobians have not been filled yet. The second
    // evaluation then shows that a step of 0 ignores them completely.
    std::vector<double> M(m->A, m->A + NQ * NQ), Q(m->B, m->B + NQ);

    McPh_RandomJacobians(m.get(), rng, 1e5);
    McPh_Eval(m.get(), 0.0);
    EXPECT_EQ(0, std::memcmp(M.data(), m->A, sizeof m->A));   /* A = M exactly */
    EXPECT_EQ(0, std::memcmp(Q.data(), m->B, sizeof m->B));
    // These positions are in the pattern for the sake of the Jacobians, so without a step they
    // must hold an exact zero and not just a small number.
    for (auto [i, j] : implicitOnly())
        EXPECT_EQ(A(m.get(), i, j), 0.0) << i << ", " << j;

    // c is 0.0008, so a stiffness entry of 1e5 changes A by c * c * 1e5 = 0.064 and a damping
    // entry of the same size by 80.
    const double h = 1e-3, theta = 0.8, c = theta * h;
    McPh_Eval(m.get(), h, theta);
    const tMbsPlan* p = Susp_McPherson_Plan();
    for (int i = 0; i < NQ; i++) {
        double b = Q[i];
        for (int j = 0; j < NQ; j++) {
            const int ij = i * NQ + j;
            // The evaluator must leave the upper triangle and the positions outside the pattern at
            // exactly zero. This is what allows other tests to compare the whole array with
            // memcmp.
            if (j > i || !p->inPattern[i][j]) {
                EXPECT_EQ(m->A[ij], 0.0) << i << ", " << j;
                continue;
            }
            EXPECT_NEAR(m->A[ij], M[ij] - c * (c * m->dQdq[ij] + m->dQdqp[ij]), 1e-9);
        }
        for (int j = 0; j < NQ; j++) {
            // The stiffness is stored once per pair, so row i also collects terms from the rows
            // below it. For i = 2 and j = 16 the value comes from dQdq[16 * 30 + 2], element 482.
            const int lo = std::min(i, j), hi = std::max(i, j);
            if (p->inPattern[hi][lo])
                b += c * m->dQdq[hi * NQ + lo] * *m->qpRef[j];
        }
        EXPECT_NEAR(m->B[i], b, 1e-9 * std::max(1.0, std::fabs(b))) << i;
    }
}

/* What must not change A or B: the carrier translations, the bar angle and every velocity for
 * the mass part; the masked mass properties and dQdqp for the right side. */
TEST(MbsMcPhersonDyn, MaskedPropertiesAndIgnoredCoordinatesLeaveTheirEntries)
{
    struct Case {
        const char* name;
        std::function<void(tSuspMBS_McPherson*)> change;
        // A false value means that the array is not checked in that case, not that it has to
        // change.
        bool aSame, bSame;      /* A to rounding, B bit for bit */
        bool aRows16to18;       /* only rows 16..18 in the columns 1..3, 16..18 may change */
    };
    // The bar half takes up two cases because its mass and its inertias about x and z must have no
    // effect, while its inertia about y does enter A. The same inertia of the wheel is the one
    // that must not enter.
    const Case cases[] = {
        {"carrier translations", [](tSuspMBS_McPherson* m) { for (int i : {1, 2, 3}) *m->qRef[i] += 0.07; }, true, false, false},
        {"bar angle", [](tSuspMBS_McPherson* m) { *m->qRef[15] += 0.2; }, true, false, false},
        {"velocities", [](tSuspMBS_McPherson* m) { for (int i = 0; i < NQ; i++) *m->qpRef[i] *= -1.5; }, true, false, false},
        {"damper travel", [](tSuspMBS_McPherson* m) { *m->qRef[0] += 0.03; }, false, false, true},
        {"wheel Iyy", [](tSuspMBS_McPherson* m) { m->WheelL.I[1][1] += 5; }, true, true, false},
        {"bar half", [](tSuspMBS_McPherson* m) { m->StabiBarL.mass += 5, m->StabiBarL.I[0][0] += 1, m->StabiBarL.I[2][2] += 1; }, true, true, false},
        {"bar half Iyy", [](tSuspMBS_McPherson* m) { m->StabiBarL.I[1][1] += 1; }, false, true, false},
        {"products of inertia", [](tSuspMBS_McPherson* m) { m->WishLowL.I[0][1] = m->WishLowL.I[1][0] = 3; m->CarrierL.I[1][2] = 2; }, true, true, false},
        {"dQdqp", [](tSuspMBS_McPherson* m) { for (double& v : m->dQdqp) v *= 2; }, false, true, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // The same seed for each case gives the same starting record, so the cases differ in
        // nothing but their change.
        std::mt19937 rng(29);
        auto m = McPh_New();
        McPh_RandomState(m.get(), rng, 0.3, 2.0);
        McPh_RandomLoads(m.get(), rng, 50.0);
        McPh_RandomJacobians(m.get(), rng, 1e3);
        // dQdqp acts through the step alone, so its case needs one; with 0 it would pass without
        // testing anything. The other cases use 0 in order to look at the mass part alone. The
        // conversion to std::string makes this a comparison of text and not of addresses.
        const double h = cs.name == std::string("dQdqp") ? 1e-3 : 0.0;
        McPh_Eval(m.get(), h);
        const std::vector<double> A0(m->A, m->A + NQ * NQ), B0(m->B, m->B + NQ);
        // The change is applied to the same record, so A0 and B0 have to be copies taken before
        // it.
        cs.change(m.get());
        McPh_Eval(m.get(), h);
        if (cs.bSame) {
            EXPECT_EQ(0, std::memcmp(B0.data(), m->B, sizeof m->B));
        }
        for (int i = 0; i < NQ; i++)
            for (int j = 0; j <= i; j++) {
                // For the damper travel (17, 2) and (18, 16) may change, but (16, 0) and (17, 8)
                // may not. In the cases without a restriction on A the whole triangle is left
                // unchecked.
                const bool mayChange = !cs.aSame &&
                    (!cs.aRows16to18 || ((i >= 16 && i <= 18) && ((j >= 1 && j <= 3) || j >= 16)));
                if (!mayChange) {
                    EXPECT_NEAR(m->A[i * NQ + j], A0[i * NQ + j],
                                1e-12 * std::max(1.0, std::fabs(A0[i * NQ + j])))
                        << i << ", " << j;
                }
            }
    }
}

/* --- kinematics --- */

std::vector<const tSuspMBS_Pnt*> points(const tSuspMBS_McPherson* m)
{
    const tMbsDescr* d = Susp_McPherson_Descr();
    std::vector<const tSuspMBS_Pnt*> v;
    // The description gives the place of a point as a byte offset. The resulting pointers lead
    // into the record itself, so a list fetched once shows the new values after each later
    // evaluation.
    for (int k = 0; k < d->nPoint; k++)
        v.push_back(reinterpret_cast<const tSuspMBS_Pnt*>(reinterpret_cast<const char*>(m) +
                                                          d->point[k].pnt));
    return v;
}
std::vector<int> pointBodies()
{
    const tMbsDescr* d = Susp_McPherson_Descr();
    std::vector<int> v;
    // The entries stand in the same order as those of points, so one index serves both lists.
    // Points fixed to the vehicle carry MBS_REF here, which must not be used as a body index.
    for (int k = 0; k < d->nPoint; k++)
        v.push_back(d->point[k].body);
    return v;
}

/* At q + t·qp and rack travel t_y + t·v_y: positions of the points and body origins and the
 * body rotations, or (velocities) the velocities of the points and origins and the body angular
 * velocities. */
std::vector<double> sampleAt(tSuspMBS_McPherson* m, double t, bool velocities)
{
    std::vector<double> q0(NQ);
    for (int i = 0; i < NQ; i++) {
        // The rates are left as they are while the coordinates move along them. The samples
        // therefore lie on a motion without accelerations of the coordinates, which the comparison
        // with a0 and alpha0 relies on.
        q0[i] = *m->qRef[i];
        *m->qRef[i] += t * *m->qpRef[i];
    }
    const double ty = m->StrRack.t_y;
    m->StrRack.t_y += t * m->StrRack.v_y;
    Susp_McPherson_MV_Kin_Calc(m);
    // The order is three numbers per point, three per body origin, and then per body nine of the
    // rotation or three of the angular velocity. The callers compute their offsets from this
    // layout.
    std::vector<double> out;
    for (const tSuspMBS_Pnt* p : points(m))
        out.insert(out.end(), velocities ? p->v_0 : p->t_0, (velocities ? p->v_0 : p->t_0) + 3);
    for (int b = 0; b < NBody; b++) {
        const tMbsBodyState& S = m->Mbs.body[b];
        out.insert(out.end(), velocities ? S.vO : S.O, (velocities ? S.vO : S.O) + 3);
    }
    for (int b = 0; b < NBody; b++) {
        const tMbsBodyState& S = m->Mbs.body[b];
        out.insert(out.end(), velocities ? S.omega : S.R, velocities ? S.omega + 3 : S.R + 9);
    }
    // The inputs are restored from the saved values, since subtracting the shift again could leave
    // a rounding error. The body states in the record are not restored: they still belong to the
    // shifted position.
    for (int i = 0; i < NQ; i++)
        *m->qRef[i] = q0[i];
    m->StrRack.t_y = ty;
    return out;
}

void skew(const double w[3], double S[9])
{
    // The matrix turns the cross product into a product: S times x is w × x. For w = (0, 0, 1) it
    // maps (1, 0, 0) to (0, 1, 0).
    const double s[9] = {0, -w[2], w[1], w[2], 0, -w[0], -w[1], w[0], 0};
    std::memcpy(S, s, sizeof s);
}

TEST(MbsMcPhersonKin, VelocitiesAndAccelerationsAreTheDerivativesAlongTheMotion)
{
    std::mt19937 rng(11);
    auto m = McPh_New();
    const double eps = 1e-6;
    for (int trial = 0; trial < 4; trial++) {
        McPh_RandomState(m.get(), rng, 0.4, 3.0);
        const auto pp = sampleAt(m.get(), eps, false), pm = sampleAt(m.get(), -eps, false);
        const auto vp = sampleAt(m.get(), eps, true), vm = sampleAt(m.get(), -eps, true);
        // The sample at t = 0 has to come last, because the checks below read the rotations and
        // accelerations from the record and not from the vectors.
        const auto v = sampleAt(m.get(), 0.0, true);
        // The number of values in front of the rotation part, which is also the part that both
        // kinds of sample share in layout.
        const int nLin = (int)(points(m.get()).size() + NBody) * 3;
        for (int k = 0; k < nLin; k++)
            EXPECT_NEAR(v[k], (pp[k] - pm[k]) / (2 * eps), 1e-6) << "position " << k;
        /* angular velocities: dR/dt = [ω]·R */
        for (int b = 0; b < NBody; b++) {
            // Rotations take nine numbers per body in the position samples, whereas angular
            // velocities take three in the velocity samples. The offsets here and for kw below
            // differ for that reason.
            const double* Rp = &pp[nLin + 9 * b];
            const double* Rm = &pm[nLin + 9 * b];
            const double* R = m->Mbs.body[b].R;
            /* orthonormal, determinant +1 */
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    EXPECT_NEAR(R[r] * R[c] + R[3 + r] * R[3 + c] + R[6 + r] * R[6 + c], r == c, 1e-14);
            EXPECT_NEAR(R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
                            R[2] * (R[3] * R[7] - R[4] * R[6]), 1.0, 1e-14);
            double S[9];
            skew(m->Mbs.body[b].omega, S);
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++) {
                    // One element of [ω]·R, row r of the skew matrix times column c of the
                    // rotation.
                    const double want = S[3 * r] * R[c] + S[3 * r + 1] * R[3 + c] + S[3 * r + 2] * R[6 + c];
                    EXPECT_NEAR((Rp[3 * r + c] - Rm[3 * r + c]) / (2 * eps), want, 1e-6) << b;
                }
        }
        /* velocity-product accelerations of the origins and the bodies (qpp = 0) */
        for (int b = 0; b < NBody - 1; b++)
            for (int r = 0; r < 3; r++) {
                // kv skips the points and lands on the body origins, kw skips the origins as well
                // and lands on the angular velocities.
                const int kv = (int)points(m.get()).size() * 3 + 3 * b + r, kw = nLin + 3 * b + r;
                EXPECT_NEAR(m->Mbs.body[b].a0[r], (vp[kv] - vm[kv]) / (2 * eps), 1e-6) << b;
                EXPECT_NEAR(m->Mbs.body[b].alpha0[r], (vp[kw] - vm[kw]) / (2 * eps), 1e-6) << b;
            }
    }
}

TEST(MbsMcPhersonKin, DesignPositionAndOneCoordinateAtATime)
{
    auto m = McPh_New();
    // The static angles turn the wheel against the carrier. With them the wheel's rotation would
    // not be the identity at the design position.
    m->StaticToeL = m->StaticCamberL = 0;
    Susp_McPherson_MV_Kin_Calc(m.get());
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const double* R : {m->WCL.Tr2Fr0, m->WhlL.Tr2Fr0, m->WshbL.Tr2Fr0, m->StrRodL.Tr2Fr0,
                            m->StbLinkL.Tr2Fr0, m->StbBarL.Tr2Fr0, m->StrRack.Tr2Fr0})
        for (int k = 0; k < 9; k++)
            EXPECT_EQ(R[k], I[k]);
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(m->DampL.Tr2Fr0[k], I[k], 1e-15);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(m->WhlL.t[k], m->Vhcl2CarrierL[k] + m->Carrier2WheelL[k]);
    /* the bushings' two points coincide at the design position */
    const auto pt = points(m.get());
    // The first ten points of a side are five bushings with their two ends next to each other: 0
    // and 1, 2 and 3, up to 8 and 9. The right side repeats this from index 15 on.
    for (int k = 0; k < 10; k += 2)
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(pt[k]->t_0[c], pt[k + 1]->t_0[c], 1e-15) << k;
            EXPECT_NEAR(pt[15 + k]->t_0[c], pt[16 + k]->t_0[c], 1e-15) << k;
        }
    const std::vector<int> bodyOf = pointBodies();
    for (size_t k = 0; k < pt.size(); k++) {
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(pt[k]->v_0[c], 0.0);
        /* every point links its body's rotation, the vehicle's points the identity */
        const tMbsDescr* d = Susp_McPherson_Descr();
        const double* R = bodyOf[k] == MBS_REF ? m->Vehicle_Tr2Fr0 : reinterpret_cast<const double*>(
            reinterpret_cast<const char*>(m.get()) + d->body[bodyOf[k]].rotOut);
        // This compares addresses, not values: the point has to refer to the rotation kept in the
        // record, so that it follows each new evaluation by itself.
        EXPECT_EQ(pt[k]->Tr2Fr0, R) << k;
        if (bodyOf[k] == MBS_REF) {
            EXPECT_EQ(0, std::memcmp(R, I, sizeof I));
        }
    }

    std::mt19937 rng(3);
    // The rates must be zero here, because later steps set a single speed and expect it to be the
    // only source of motion.
    McPh_RandomState(m.get(), rng, 0.3, 0.0);
    Susp_McPherson_MV_Kin_Calc(m.get());
    std::vector<double> base;
    for (const tSuspMBS_Pnt* p : pt)
        base.insert(base.end(), p->t_0, p->t_0 + 3);
    const std::vector<int>& bodies = bodyOf;
    const double* Rc = m->WCL.Tr2Fr0;
    const double* C = m->DampFrameL;
    // The strut direction in the reference frame, the carrier's rotation times column 1 of the
    // damper frame. Neither depends on q0, so one value serves both the travel and the speed
    // check.
    const double a[3] = {Rc[0] * C[1] + Rc[1] * C[4] + Rc[2] * C[7],
                         Rc[3] * C[1] + Rc[4] * C[4] + Rc[5] * C[7],
                         Rc[6] * C[1] + Rc[7] * C[4] + Rc[8] * C[7]};
    /* q0 moves only the damper body's points, along R_C·u */
    *m->qRef[0] += 0.05;
    Susp_McPherson_MV_Kin_Calc(m.get());
    for (size_t k = 0; k < pt.size(); k++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(pt[k]->t_0[c] - base[3 * k + c], bodies[k] == DampL ? 0.05 * a[c] : 0.0, 1e-15);
    *m->qRef[0] -= 0.05;
    *m->qpRef[0] = 0.3;
    Susp_McPherson_MV_Kin_Calc(m.get());
    for (size_t k = 0; k < pt.size(); k++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(pt[k]->v_0[c], bodies[k] == DampL ? 0.3 * a[c] : 0.0, 1e-15);
    *m->qpRef[0] = 0;
    /* q15 turns only the link and its point, about y through the bar's bearing */
    *m->qRef[15] += 0.1;
    Susp_McPherson_MV_Kin_Calc(m.get());
    for (size_t k = 0; k < pt.size(); k++) {
        // Points off the link must keep their positions bit for bit. The bar's own turn moves no
        // listed point except the one on the link.
        if (bodies[k] != StbLinkL) {
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(pt[k]->t_0[c], base[3 * k + c]) << k;
            continue;
        }
        const double* o = m->Vhcl2StabiBarL;
        const double x = base[3 * k] - o[0], z = base[3 * k + 2] - o[2];
        // A turn about y by 0.1: a point one unit ahead of the bearing in x goes to about 0.995 in
        // x and -0.0998 in z. The y coordinate takes no part, so the next line can ask for
        // equality.
        EXPECT_NEAR(pt[k]->t_0[0] - o[0], std::cos(0.1) * x + std::sin(0.1) * z, 1e-14);
        EXPECT_EQ(pt[k]->t_0[1], base[3 * k + 1]);
        EXPECT_NEAR(pt[k]->t_0[2] - o[2], -std::sin(0.1) * x + std::cos(0.1) * z, 1e-14);
    }
    *m->qRef[15] -= 0.1;
    /* the rack: its points follow t_y, the speed reaches only them */
    m->StrRack.t_y += 0.02;
    m->StrRack.v_y = 0.7;
    Susp_McPherson_MV_Kin_Calc(m.get());
    for (size_t k = 0; k < pt.size(); k++)
        for (int c = 0; c < 3; c++) {
            const bool rack = bodies[k] == StrRack;
            EXPECT_NEAR(pt[k]->t_0[c] - base[3 * k + c], rack && c == 1 ? 0.02 : 0.0, 1e-15);
            // Since all other rates are zero, the rack's speed arrives unchanged in y, and no
            // rounding has to be allowed for.
            EXPECT_EQ(pt[k]->v_0[c], rack && c == 1 ? 0.7 : 0.0);
        }
}

/* --- mass matrix and velocity products --- */

double kineticEnergy(tSuspMBS_McPherson* m)
{
    // The energy reads the body states, so they are brought up to date with the rates the caller
    // has just set.
    Susp_McPherson_MV_Kin_Calc(m);
    // Each entry names the parts that count towards the mass matrix. The wheels go without their
    // inertia about y, and the bar halves contribute nothing but that one. This has to agree with
    // the masks that the evaluator applies.
    struct { int body; const tMassBody* mb; bool mass; bool I[3]; } bodies[] = {
        {WheelL, &m->WheelL, true, {true, false, true}}, {WCL, &m->CarrierL, true, {true, true, true}},
        {DampL, &m->DamperL, true, {true, true, true}}, {WshbL, &m->WishLowL, true, {true, true, true}},
        {StrRodL, &m->SteerRodL, true, {true, true, true}}, {StbBarL, &m->StabiBarL, false, {false, true, false}},
        {StbLinkL, &m->StabiLinkL, true, {true, true, true}},
        {WheelR, &m->WheelR, true, {true, false, true}}, {WCR, &m->CarrierR, true, {true, true, true}},
        {DampR, &m->DamperR, true, {true, true, true}}, {WshbR, &m->WishLowR, true, {true, true, true}},
        {StrRodR, &m->SteerRodR, true, {true, true, true}}, {StbBarR, &m->StabiBarR, false, {false, true, false}},
        {StbLinkR, &m->StabiLinkR, true, {true, true, true}}};
    double T = 0;
    for (const auto& b : bodies) {
        const tMbsBodyState& S = m->Mbs.body[b.body];
        if (b.mass)
            T += 0.5 * b.mb->mass * (S.vO[0] * S.vO[0] + S.vO[1] * S.vO[1] + S.vO[2] * S.vO[2]);
        for (int k = 0; k < 3; k++) {
            // Component k of the angular velocity in the body's own axes, column k of the rotation
            // times omega, because the inertias are given there.
            const double wk = S.R[k] * S.omega[0] + S.R[3 + k] * S.omega[1] + S.R[6 + k] * S.omega[2];
            if (b.I[k])
                T += 0.5 * b.mb->I[k][k] * wk * wk;
        }
    }
    return T;
}

TEST(MbsMcPhersonDyn, MassMatrixIsTheHessianOfTheKineticEnergy)
{
    std::mt19937 rng(5);
    auto m = McPh_New();
    McPh_RandomState(m.get(), rng, 0.4, 0.0);
    m->StrRack.v_y = 0;
    McPh_Eval(m.get(), 0.0);
    const std::vector<double> M(m->A, m->A + NQ * NQ);
    // The largest entry sets the tolerance. The energy sums up all moving bodies, so the rounding
    // error of its differences follows the big entries even where M itself is small or zero.
    double big = 0;
    for (double v : M)
        big = std::max(big, std::fabs(v));
    // The steps are added one after the other, so for i == j the rate becomes 2, 0, 0 or -2 and
    // the formula still yields M: (2M - 0 - 0 + 2M) / 4. The rates start at zero, so taking the
    // steps back restores them exactly.
    auto T = [&](int i, double si, int j, double sj) {
        *m->qpRef[i] += si;
        *m->qpRef[j] += sj;
        const double t = kineticEnergy(m.get());
        *m->qpRef[i] -= si;
        *m->qpRef[j] -= sj;
        return t;
    };
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j <= i; j++) {
            /* T is quadratic in qp: the unit step is exact to rounding */
            const double H = (T(i, 1, j, 1) - T(i, 1, j, -1) - T(i, -1, j, 1) + T(i, -1, j, -1)) / 4;
            EXPECT_NEAR(M[i * NQ + j], H, 1e-8 * big) << i << ", " << j;
        }
}

TEST(MbsMcPhersonDyn, VelocityProductTermsFollowLagrangesForm)
{
    std::mt19937 rng(9);
    auto m = McPh_New();
    McPh_RandomState(m.get(), rng, 0.4, 2.0);
    std::vector<double> qp(NQ);
    for (int i = 0; i < NQ; i++)
        qp[i] = *m->qpRef[i];
    McPh_Eval(m.get(), 0.0);
    const std::vector<double> B1(m->B, m->B + NQ);
    for (int i = 0; i < NQ; i++)
        *m->qpRef[i] = 0;
    McPh_Eval(m.get(), 0.0);
    // Weights do not depend on the rates and drop out of B1 - B0, which leaves the velocity terms
    // alone.
    const std::vector<double> B0(m->B, m->B + NQ);
    for (int i = 0; i < NQ; i++)
        *m->qpRef[i] = qp[i];

    // The shift works on a copy of the coordinates and the saved values are written back
    // afterwards, so successive calls do not add up.
    auto massAt = [&](const std::function<void(double*)>& move) {
        std::vector<double> q(NQ);
        for (int i = 0; i < NQ; i++)
            q[i] = *m->qRef[i];
        std::vector<double> qq = q;
        move(qq.data());
        for (int i = 0; i < NQ; i++)
            *m->qRef[i] = qq[i];
        McPh_Eval(m.get(), 0.0);
        std::vector<double> M(NQ * NQ);
        // The upper triangle in the record is zero, so both halves are read from the lower one.
        // The sums below run over the full matrix.
        for (int i = 0; i < NQ; i++)
            for (int j = 0; j < NQ; j++)
                M[i * NQ + j] = m->A[std::max(i, j) * NQ + std::min(i, j)];
        for (int i = 0; i < NQ; i++)
            *m->qRef[i] = q[i];
        return M;
    };
    const double eps = 1e-6;
    // Shifting all coordinates along the rates gives the time derivative of M from one pair of
    // evaluations.
    const auto Mp = massAt([&](double* q) { for (int i = 0; i < NQ; i++) q[i] += eps * qp[i]; });
    const auto Mm = massAt([&](double* q) { for (int i = 0; i < NQ; i++) q[i] -= eps * qp[i]; });
    for (int i = 0; i < NQ; i++) {
        double dMqp = 0;
        for (int j = 0; j < NQ; j++)
            dMqp += (Mp[i * NQ + j] - Mm[i * NQ + j]) / (2 * eps) * qp[j];
        const auto Pp = massAt([&](double* q) { q[i] += eps; });
        const auto Pm = massAt([&](double* q) { q[i] -= eps; });
        double dT = 0;
        for (int j = 0; j < NQ; j++)
            for (int k = 0; k < NQ; k++)
                dT += qp[j] * (Pp[j * NQ + k] - Pm[j * NQ + k]) / (2 * eps) * qp[k];
        // The derivative of M along the motion times qp, less half the gradient of qpᵀMqp, with
        // the sign turned because the terms stand on the right side.
        const double want = -(dMqp - 0.5 * dT);
        EXPECT_NEAR(B1[i] - B0[i], want, 1e-6 * std::max(1.0, std::fabs(want))) << i;
    }
}

/* --- the right side's closed-form cases --- */

TEST(MbsMcPhersonDyn, RightSideAtRestCarriesOnlyTheWeights)
{
    std::mt19937 rng(13);
    auto m = McPh_New();
    for (int trial = 0; trial < 3; trial++) {
        // The first trial stays at the design position, where the damper row has a simple closed
        // form. The others are turned, to show that the remaining rows do not depend on the
        // position.
        McPh_RandomState(m.get(), rng, trial ? 0.5 : 0.0, 0.0);
        m->StrRack.v_y = 0;
        McPh_ZeroLoads(m.get());
        McPh_Eval(m.get(), 0.0);
        for (int side = 0; side < 2; side++) {
            const int d = side ? 4 : 0, t = d + 1, c = side ? 27 : 16;
            const tMassBody* b[] = {side ? &m->WheelR : &m->WheelL, side ? &m->CarrierR : &m->CarrierL,
                                    side ? &m->DamperR : &m->DamperL, side ? &m->WishLowR : &m->WishLowL,
                                    side ? &m->SteerRodR : &m->SteerRodL};
            // Weights have no part along x or y and no moment about the vertical axis, hence exact
            // zeros in the first two translations and in the first carrier turn.
            EXPECT_EQ(m->B[t], 0.0);
            EXPECT_EQ(m->B[t + 1], 0.0);
            EXPECT_EQ(m->B[c], 0.0);
            const double sum = b[0]->mass + b[1]->mass + b[2]->mass + b[3]->mass + b[4]->mass;
            // The vertical translation lifts wheel, carrier, damper, wishbone and steering rod.
            // Link and bar are missing from the sum because they hang on the vehicle.
            EXPECT_NEAR(m->B[t + 2], -9.806 * sum, 1e-12 * 9.806 * sum);
            if (trial == 0) {
                // Element 7 is the z component of the strut direction in the carrier's frame. It
                // equals the one in the reference frame just as long as the carrier is not turned,
                // so the check is limited to the first trial.
                const double uz = (side ? m->DampFrameR : m->DampFrameL)[7];
                EXPECT_EQ(m->B[d], -9.806 * b[2]->mass * uz);
            }
        }
    }
}

TEST(MbsMcPhersonDyn, SingleLoadsReachTheirCoordinates)
{
    auto m = McPh_New();
    // Without masses there are neither weights nor inertia terms, so B shows the applied load
    // alone and can be compared exactly.
    McPh_SetMasses(m.get(), 0.0);
    /* the bar torque alone */
    m->Trq_y = 12.5;
    McPh_Eval(m.get(), 0.0);
    // The bar angles are the coordinates 15 and 26, and the torque acts on them with opposite
    // signs.
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(m->B[i], i == 15 ? 12.5 : i == 26 ? -12.5 : 0.0) << i;
    m->Trq_y = 0;
    /* a unit wheel force along x at the design position */
    m->WhlL.Frc2WC[0] = 1.0;
    McPh_Eval(m.get(), 0.0);
    const double* cw = m->Carrier2WheelL;
    EXPECT_EQ(m->B[1], 1.0);
    // The moment of the force is cw × (1, 0, 0) = (0, cw[2], -cw[1]). Its z part belongs in row
    // 16, its x part in row 17 and its y part in row 18, which shows the order of the three
    // carrier turns.
    EXPECT_EQ(m->B[16], -cw[1]);
    EXPECT_EQ(m->B[17], 0.0);
    EXPECT_EQ(m->B[18], cw[2]);
    m->WhlL.Frc2WC[0] = 0;
    m->Frc2WheelL = 1.0;
    McPh_Eval(m.get(), 0.0);
    EXPECT_EQ(m->B[3], 1.0);
    // A vertical force at the wheel has no moment about the vertical axis, wherever it acts.
    EXPECT_EQ(m->B[16], 0.0);
    m->Frc2WheelL = 0;

    /* bushing components reach their bodies' chains only */
    struct Case { tSuspMBS_Bush* b; std::vector<int> reach; } cases[] = {
        {&m->Bush.StLinkL2WC, {1, 2, 3, 13, 14, 15, 16, 17, 18}},
        {&m->Bush.WishLF2Vhcl, {1, 2, 3, 8, 9, 10, 16, 17, 18}},
        {&m->Bush.StrRodL2Rack, {1, 2, 3, 11, 12, 16, 17, 18}},
        {&m->Bush.Vhcl2DampL, {0, 1, 2, 3, 16, 17, 18}},
    };
    std::mt19937 rng(2);
    // A turned position keeps rows from staying zero merely because an axis happens to be
    // perpendicular to the load. The masses are still zero from above.
    McPh_RandomState(m.get(), rng, 0.2, 0.0);
    for (auto& cs : cases)
        for (int k = 0; k < 6; k++) {
            (k < 3 ? cs.b->Frc : cs.b->Trq)[k % 3] = 1.0;
            McPh_Eval(m.get(), 0.0);
            for (int i = 0; i < NQ; i++) {
                const bool in = std::count(cs.reach.begin(), cs.reach.end(), i) > 0;
                // Rows within reach are not checked, since a component may well give zero there.
                // The test is about loads that turn up where they do not belong.
                if (!in) {
                    EXPECT_EQ(m->B[i], 0.0) << i;
                }
            }
            (k < 3 ? cs.b->Frc : cs.b->Trq)[k % 3] = 0.0;
        }
}

TEST(MbsMcPhersonDyn, MirroredInputsGiveMirroredRows)
{
    std::mt19937 rng(17);
    auto m = McPh_New();
    McPh_RandomState(m.get(), rng, 0.3, 2.0);
    McPh_RandomLoads(m.get(), rng, 50.0);
    McPh_RandomJacobians(m.get(), rng, 1e3);
    for (int i : LeftCoords)
        *m->qRef[twin(i)] = *m->qRef[i], *m->qpRef[twin(i)] = *m->qpRef[i];
    // The rack is shared by both sides and moves them in the same direction, so it is kept in the
    // middle and at rest.
    m->StrRack.t_y = m->StrRack.v_y = 0;
    /* the right corner as a copy of the left one: same vectors, frames, angles and loads */
    std::memcpy(m->Vhcl2CarrierR, m->Vhcl2CarrierL, sizeof(double) * 3);
    std::memcpy(m->Vhcl2StabiBarR, m->Vhcl2StabiBarL, sizeof(double) * 3);
    // The 24 numbers are eight vectors of three. The copy relies on these vectors lying one after
    // the other in the record, in the same order on both sides.
    std::memcpy(m->Carrier2WheelR, m->Carrier2WheelL, sizeof(double) * 24);
    std::memcpy(m->DampFrameR, m->DampFrameL, sizeof m->DampFrameL);
    m->StaticToeR = m->StaticToeL, m->StaticCamberR = m->StaticCamberL;
    tSuspMBS_Pnt* l = &m->Vhcl2DampL;
    tSuspMBS_Pnt* r = &m->Vhcl2DampR;
    // The 15 points of a side also lie one after the other. Just the design vectors are copied,
    // since the rest of a point is either output or belongs to its own side.
    for (int k = 0; k < 15; k++)
        std::memcpy(r[k].pDesign, l[k].pDesign, sizeof l[k].pDesign);
    // Six numbers cover the force and the torque that follows it in the record.
    std::memcpy(m->WhlR.Frc2WC, m->WhlL.Frc2WC, sizeof(double) * 6);
    m->Frc2WheelR = m->Frc2WheelL;
    std::memcpy(m->SpringFrcR, m->SpringFrcL, sizeof(double) * 3);
    std::memcpy(m->DamperFrcR, m->DamperFrcL, sizeof(double) * 3);
    std::memcpy(&m->Bush.Vhcl2DampR, &m->Bush.Vhcl2DampL, sizeof(tSuspMBS_Bush) * 5);
    // Entries that couple the two sides are not part of the pattern, so it is enough to copy the
    // pairs within one side.
    for (int i : LeftCoords)
        for (int j : LeftCoords)
            if (i >= j)
                m->dQdq[twin(i) * NQ + twin(j)] = m->dQdq[i * NQ + j],
                m->dQdqp[twin(i) * NQ + twin(j)] = m->dQdqp[i * NQ + j];
    /* the rack stands at the left rack point for both sides */
    std::memcpy(m->StrRack2StrRodR.pDesign, m->StrRack2StrRodL.pDesign, sizeof(double) * 3);
    McPh_Eval(m.get(), 1e-3);
    for (int i : LeftCoords) {
        // The bar torque does not mirror: it enters row 15 with plus and row 26 with minus. If
        // B[15] consisted of a torque of 12.5 alone, the twin would be 12.5 - 25 = -12.5.
        const double want = twin(i) == 26 ? m->B[15] - 2 * m->Trq_y : m->B[i];
        EXPECT_NEAR(m->B[twin(i)], want, 1e-12 * std::max(1.0, std::fabs(want))) << i;
        for (int j : LeftCoords)
            if (i >= j) {
                // A is compared exactly while B gets a tolerance, because taking out the bar
                // torque above is itself subject to rounding.
                EXPECT_EQ(A(m.get(), twin(i), twin(j)), A(m.get(), i, j)) << i << ", " << j;
            }
    }
}

TEST(MbsMcPhersonDyn, SidesAndRecordsAreIndependent)
{
    std::mt19937 rng(19);
    auto m = McPh_New(), other = McPh_New();
    McPh_RandomState(m.get(), rng, 0.3, 2.0);
    McPh_RandomLoads(m.get(), rng, 50.0);
    McPh_RandomJacobians(m.get(), rng, 1e3);
    McPh_Eval(m.get(), 1e-3);
    const std::vector<double> A0(m->A, m->A + NQ * NQ), B0(m->B, m->B + NQ);
    std::vector<double> x0(NQ);
    for (int i = 0; i < NQ; i++)
        x0[i] = *m->qppRef[i];

    /* another record evaluated between Kin and Dyn */
    McPh_RandomState(other.get(), rng, 0.3, 2.0);
    Susp_McPherson_MV_Kin_Calc(m.get());
    // A complete evaluation of another record between the two calls would overwrite any
    // intermediate result kept outside the first record.
    McPh_Eval(other.get(), 1e-3);
    Susp_McPherson_MV_Dyn_Calc(m.get(), 1e-3, 1.0);
    EXPECT_EQ(0, std::memcmp(A0.data(), m->A, sizeof m->A));
    EXPECT_EQ(0, std::memcmp(B0.data(), m->B, sizeof m->B));
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(*m->qppRef[i], x0[i]);

    /* every right input changed: no left entry moves */
    for (int i = 0; i < NQ; i++)
        if (!isLeft(i))
            *m->qRef[i] += 0.1, *m->qpRef[i] -= 0.5;
    // Forces, torques, masses, inertias, lengths, frames and angles are each changed at least
    // once, so that a mix-up of sides in any of these groups has a chance to show.
    m->WhlR.Frc2WC[0] += 10, m->WhlR.Trq2WC[2] += 3, m->Frc2WheelR += 100;
    m->SpringFrcR[2] += 50, m->DamperFrcR[1] += 5, m->Bush.WishRF2Vhcl.Frc[0] += 7;
    m->Bush.StLinkR2WC.Trq[1] += 2, m->WishLowR.mass += 1, m->CarrierR.I[0][0] += 0.1;
    m->Carrier2WheelR[0] += 0.01, m->DampFrameR[0] += 0.01, m->StaticToeR += 0.01;
    McPh_Eval(m.get(), 1e-3);
    for (int i : LeftCoords) {
        EXPECT_EQ(m->B[i], B0[i]) << i;
        // The solution is compared as well as the matrix. No pattern entry links the sides, so
        // elimination and back substitution on the left must not pick up anything from the right.
        EXPECT_EQ(*m->qppRef[i], x0[i]) << i;
        for (int j : LeftCoords)
            EXPECT_EQ(m->A[i * NQ + j], A0[i * NQ + j]);
    }
}

} // namespace mbs_mcph
