/* The TwistBeam equations on the evaluator: the sympy reference (A, B, qpp, K, D at three
 * random states), the mass matrix's closed forms, the right side's load paths, the solver's
 * last divisor, the one-time terms at the creation state and per record, and the listings. */
#include "vehicle/generated/Susp_FourLinkModExtend.h"
#include "vehicle/generated/Susp_TwistBeam.h"
#include "LogText.h"
#include "TBCases.h"
#include "TableCheck.h"

#include "base/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tb_test {

// The tests index the 14 coordinates by hand: 0 to 2 shift the beam, 3 to 5 turn it, 6 to 9 belong
// to the left side and 10 to 13 to the right. Within a side the arm joint comes first in the order
// z, y, x, then the carrier. Matrices are row-major, so place (i, j) is at i * N + j.
constexpr int N = SUSP_TWISTBEAM_NQ;
using Rec = tSuspMBS_TwistBeam;
using Vals = tTBVals;

std::vector<Vals> loadCases() { return TB_ReadCases("kane_twistbeam.txt"); }

std::unique_ptr<Rec> newRec()
{
    auto m = std::make_unique<Rec>();
    std::memset(m.get(), 0, sizeof(Rec));
    Mbs_Bind(Susp_TwistBeam_Descr(), m.get());
    return m;
}

/* A record from one reference case: geometry, masses, bushings, joints, loads, state. */
std::unique_ptr<Rec> fromCase(const Vals& c)
{
    // The lambda fills one side S with the fields that are particular to this model. Values are
    // fetched with .at(k), so a reference entry that is too short throws instead of reading past
    // its end.
    return TB_FromCase<Rec>(c, Susp_TwistBeam_Descr(), N, [](tSuspTB_Side& S, const auto& g) {
        TB_Cpy3(S.TrlArm2Vhcl, g("TrlArm2Vhcl"));
        TB_Cpy3(S.Vhcl2TrlArm, g("Vhcl2TrlArm"));
        for (int k = 0; k < 3; k++) {
            S.Bush2Vhcl.Dir[k].c = g("c").at(k);
            S.Bush2Vhcl.k[k] = g("k").at(k);
            S.Bush2Vhcl.Frc[k] = g("BushFrc").at(k);
            S.Bush2Vhcl.Trq[k] = g("BushTrq").at(k);
            S.Trq2TorsBeam[k] = g("Trq2TorsBeam").at(k);
        }
        // Nine values in row-major order. Column a is bushing axis a in body axes, so entries a, 3
        // + a and 6 + a belong together.
        for (int k = 0; k < 9; k++)
            S.Bush2Vhcl.TrFrBush2Bdy[k] = g("TrFr").at(k);
        TB_Cpy3(S.cT_TA, g("cT_TA"));
        TB_Cpy3(S.kT_TA, g("kT_TA"));
    });
}

using mbs_test::expectClose;

std::vector<double> lowerOf(const double* X) { return mbs_test::lowerOf(X, N); }

TEST(TwistBeamOracle, ABQppKAndDMatchTheReference)
{
    const std::vector<Vals> cases = loadCases();
    // Without this check a shortened case file would let the loop pass with fewer comparisons, or
    // none.
    ASSERT_EQ(cases.size(), 3u);
    for (size_t cs = 0; cs < cases.size(); cs++) {
        auto m = fromCase(cases[cs]);
        // Init comes before Dyn: K and D are its results, and with a non-zero step they also enter
        // A.
        Susp_TwistBeam_MV_Init_Calc(m.get());
        expectClose("K", cs, lowerOf(m->Init.K), cases[cs].at("K"), 1e-9);
        expectClose("D", cs, lowerOf(m->Init.D), cases[cs].at("D"), 1e-9);
        const std::vector<double>& dt = cases[cs].at("dt");
        Susp_TwistBeam_MV_Kin_Calc(m.get());
        Susp_TwistBeam_MV_Dyn_Calc(m.get(), dt[0], dt[1]);
        expectClose("A", cs, lowerOf(m->A), cases[cs].at("A"), 1e-9);
        const std::vector<double> B(m->B, m->B + N);
        expectClose("B", cs, B, cases[cs].at("B"), 1e-9);
        std::vector<double> qpp(N);
        for (int i = 0; i < N; i++)
            qpp[i] = *m->qppRef[i];
        // A and B are left unreduced by the solver, so one Dyn call gives all three quantities to
        // compare.
        expectClose("qpp", cs, qpp, cases[cs].at("qpp"), 1e-9);
    }
}

/* A record of the first reference case, at the design position, at rest, without loads. */
std::unique_ptr<Rec> quiet()
{
    auto m = fromCase(loadCases().at(0));
    for (int i = 0; i < N; i++)
        *m->qRef[i] = *m->qpRef[i] = 0.0;
    // Weight is not one of these load fields, so B of a quiet record still holds gravity.
    // Geometry, masses and stiffnesses keep the values of the case.
    for (tSuspTB_Side& S : m->C.S) {
        for (int k = 0; k < 3; k++) {
            S.Bush2Vhcl.Frc[k] = S.Bush2Vhcl.Trq[k] = S.Whl.Frc2WC[k] = S.Whl.Trq2WC[k] = 0.0;
            S.SpringFrcWC[k] = S.DamperFrcWC[k] = S.Trq2TorsBeam[k] = S.Trq2TrailArm[k] = 0.0;
        }
        S.Frc2Wheel = 0.0;
    }
    return m;
}

// Kin must run before Dyn whenever the state has changed. With dt left at 0 the tests below expect
// pure mass terms in A.
void step(Rec* m, double dt = 0.0, double fac = 0.6)
{
    Susp_TwistBeam_MV_Kin_Calc(m);
    Susp_TwistBeam_MV_Dyn_Calc(m, dt, fac);
}

// Shifting the beam carries all seven bodies along, so this sum is what the first three diagonal
// places of A must show.
double sumMass(const Rec* m)
{
    double s = m->C.TorsBeam.mass;
    for (const tSuspTB_Side& S : m->C.S)
        s += S.Wheel.mass + S.Carrier.mass + S.TrailArm.mass;
    return s;
}

TEST(TwistBeamMass, ClosedFormsAndLinearity)
{
    auto m = quiet();
    const std::vector<double> q = loadCases().at(0).at("q");
    for (int i = 3; i < N; i++)
        *m->qRef[i] = q[i];     /* turned, so the closed forms hold beyond the design position */
    step(m.get());
    const double* A = m->A;
    const double sm = sumMass(m.get());
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(A[k * N + k], sm, 1e-12 * sm);
    // Shifts along different axes do not couple, and these places must be exactly zero, not merely
    // small.
    EXPECT_EQ(A[1 * N + 0], 0.0);
    EXPECT_EQ(A[2 * N + 0], 0.0);
    EXPECT_EQ(A[2 * N + 1], 0.0);
    // Coordinate 3 turns everything about the vertical, which lifts no mass, so its coupling with
    // the z shift vanishes. It gets a tolerance because rounding may leave a small rest.
    EXPECT_NEAR(A[3 * N + 2], 0.0, 1e-12 * sm);
    for (int s = 0; s < 2; s++) {
        const tSuspTB_Side& S = m->C.S[s];
        const double kx = S.Carrier2TrlArm[0], ky = S.Carrier2TrlArm[1];
        const double wx = S.Carrier2Wheel[0], wy = S.Carrier2Wheel[1];
        // Parallel-axis sum for the carrier turning about its joint's z axis. Each mass counts
        // with its squared distance from the joint in the x-y plane: a 10 kg carrier with its
        // joint at (0.03, 0.04) adds 10 * 0.0025 = 0.025. The wheel is tilted by the camber, hence
        // cos squared on its z inertia.
        const double cg = std::cos(S.StaticCamber);
        const double ref = S.Carrier.I[2][2] + S.Wheel.I[2][2] * cg * cg +
                           S.Carrier.mass * (kx * kx + ky * ky) +
                           S.Wheel.mass * ((wx - kx) * (wx - kx) + (wy - ky) * (wy - ky));
        const int r = s ? 13 : 9;
        EXPECT_NEAR(A[r * N + r], ref, 1e-13 * ref) << s;
    }
    /* the 16 left-right places and the upper triangle stay untouched */
    for (int i = 10; i < N; i++)
        for (int j = 6; j < 10; j++)
            EXPECT_EQ(A[i * N + j], 0.0);
    for (int i = 0; i < N; i++)
        for (int j = i + 1; j < N; j++)
            EXPECT_EQ(A[i * N + j], 0.0);

    // A points into the record and the next step overwrites it, so the first result is copied.
    std::vector<double> M1(A, A + N * N);
    // A factor of two is exact in binary floating point and passes through sums and products
    // unrounded. That is why the second matrix can be compared with EXPECT_EQ.
    auto twice = [](tMassBody& b) {
        b.mass *= 2;
        for (int k = 0; k < 3; k++)
            b.I[k][k] *= 2;
    };
    twice(m->C.TorsBeam);
    for (tSuspTB_Side& S : m->C.S) {
        twice(S.Wheel), twice(S.Carrier), twice(S.TrailArm);
        /* the wheel's spin inertia and the products of inertia never enter */
        S.Wheel.I[1][1] = 77.0;
        // These values are set, not doubled, so any use of them would break the exact factor of
        // two below.
        S.Carrier.I[0][1] = S.Carrier.I[1][0] = 5.0;
    }
    step(m.get());
    for (int e = 0; e < N * N; e++)
        EXPECT_EQ(m->A[e], 2.0 * M1[e]) << e;
}

TEST(TwistBeamRightSide, WeightAloneAndSingleLoads)
{
    auto m = quiet();
    step(m.get());
    const double sm = sumMass(m.get());
    for (int i = 0; i < N; i++) {
        // Column 2 of the symmetric matrix, read from the stored lower triangle: for i = 0 and 1
        // the value is at (2, i), from i = 2 on at (i, 2). Gravity acts along z and the record is
        // at rest, so B must be this column times -9.806.
        const double Mi2 = i >= 2 ? m->A[i * N + 2] : m->A[2 * N + i];
        EXPECT_NEAR(m->B[i], -9.806 * Mi2, 1e-12 * 9.806 * sm) << i;
    }
    EXPECT_NEAR(m->B[2], -9.806 * sm, 1e-12 * sm);
    EXPECT_EQ(m->B[0], 0.0);
    EXPECT_EQ(m->B[1], 0.0);
    EXPECT_NEAR(m->B[3], 0.0, 1e-12 * sm);

    /* masses zero: a joint torque reaches its own coordinate only */
    struct Case {
        const char* name;
        int side, kind;        /* 0 carrier torque, 1 arm joint Tx */
        int row;
    } cases[] = {{"carrier L", 0, 0, 9}, {"carrier R", 1, 0, 13}, {"arm L Tx", 0, 1, 8},
                 {"arm R Tx", 1, 1, 12}};
    for (const Case& c : cases) {
        auto z = quiet();
        // Empty bodies remove the weight from B, so what remains comes from the single torque.
        // Only B is read here, since accelerations without mass would mean nothing.
        z->C.TorsBeam = tMassBody {};
        for (tSuspTB_Side& S : z->C.S)
            S.Wheel = S.Carrier = S.TrailArm = tMassBody {};
        // The z torque on the arm belongs to the carrier row, 9 or 13. The arm joint's x torque
        // lands in the third joint row, 8 or 12, because those rows run z, y, x. Both enter B with
        // a minus sign: 123.5 gives -123.5.
        if (c.kind == 0)
            z->C.S[c.side].Trq2TrailArm[2] = 123.5;
        else
            z->C.S[c.side].Trq2TorsBeam[0] = 123.5;
        step(z.get());
        for (int i = 0; i < N; i++)
            EXPECT_EQ(z->B[i], i == c.row ? -123.5 : 0.0) << c.name << " row " << i;
    }
}

TEST(TwistBeamRightSide, LeftLoadsStayOnTheLeftAndSolutionResidual)
{
    const Vals c = loadCases().at(1);
    auto ref = fromCase(c);
    step(ref.get(), 1e-3, 0.6);
    /* the left loads changed: rows 10..13 unchanged; the z of the corner force unused */
    auto m = fromCase(c);
    tSuspTB_Side& L = m->C.S[0];
    for (int k = 0; k < 3; k++) {
        L.Bush2Vhcl.Frc[k] += 50.0 * (k + 1);
        L.Bush2Vhcl.Trq[k] -= 7.0;
        L.SpringFrcWC[k] += 30.0;
        L.DamperFrcWC[k] -= 20.0;
        L.Trq2TorsBeam[k] += 11.0;
        L.Whl.Trq2WC[k] += 9.0;
    }
    L.Whl.Frc2WC[0] += 40.0;
    L.Frc2Wheel += 300.0;
    L.Trq2TrailArm[2] += 5.0;
    step(m.get(), 1e-3, 0.6);
    // Equality is exact because no left load may take part in the arithmetic of the right rows.
    for (int i = 10; i < N; i++)
        EXPECT_EQ(m->B[i], ref->B[i]) << i;
    auto z = fromCase(c);
    z->C.S[0].Whl.Frc2WC[2] += 1e4;
    z->C.S[1].Whl.Frc2WC[2] -= 1e4;
    step(z.get(), 1e-3, 0.6);
    for (int i = 0; i < N; i++)
        EXPECT_EQ(z->B[i], ref->B[i]) << i;

    /* A·qpp = B with A read as symmetric, and A, B left unreduced */
    double res = 0.0, scale = 0.0;
    // Each row is multiplied out with the missing upper half mirrored from below. The largest
    // error is then measured against the largest entry of B, so the limit does not depend on the
    // size of the loads.
    for (int i = 0; i < N; i++) {
        double s = 0.0;
        for (int j = 0; j < N; j++)
            s += (i >= j ? ref->A[i * N + j] : ref->A[j * N + i]) * *ref->qppRef[j];
        res = std::max(res, std::fabs(s - ref->B[i]));
        scale = std::max(scale, std::fabs(ref->B[i]));
    }
    EXPECT_LE(res, 1e-12 * scale);
}

TEST(TwistBeamSolve, DiagonalMatrixReciprocalsAndTheLastDivisor)
{
    const tMbsPlan* p = Susp_TwistBeam_Plan();
    ASSERT_NE(p, nullptr);
    // The lower triangle has 14 * 15 / 2 = 105 places. The 4 * 4 = 16 that would couple left with
    // right are absent, which leaves 89.
    EXPECT_EQ(p->nPattern, 89);
    // Each pivot but the last is inverted once and reused; the last one divides directly, so 13 +
    // 1 = 14 divisions.
    EXPECT_EQ(p->nReciprocals, 13);
    EXPECT_EQ(p->nDivisions, 14);
    mbs_test::expectDiagonalSolve(p, N, 5);
}

/* K and D at the creation state (all coordinates and rates zero). */
struct Creation {
    std::unique_ptr<Rec> m = quiet();
    explicit Creation(bool identityAxes)
    {
        // k % 4 == 0 holds for 0, 4 and 8, the diagonal of a 3x3 matrix, so the bushing axes
        // become the body axes.
        if (identityAxes)
            for (tSuspTB_Side& S : m->C.S)
                for (int k = 0; k < 9; k++)
                    S.Bush2Vhcl.TrFrBush2Bdy[k] = k % 4 == 0 ? 1.0 : 0.0;
        /* a closed chain at the design position, as the frame builds it */
        for (tSuspTB_Side& S : m->C.S)
            for (int k = 0; k < 3; k++) {
                // With all angles zero the vectors add without rotation. Going from the vehicle
                // over beam and arm to the bushing must end at the vehicle's own bushing point,
                // for example -2.5 + 0.1 + 0.4 - 0.2 = -2.2 in x. The bushing then starts
                // undeflected.
                S.Vhcl2TrlArm[k] = m->C.Vhcl2TorsBeam[k] + S.TrsBeam2TrlArm[k] +
                                   S.TrlArm2Vhcl[k] - S.TrlArm2TrsBeam[k];
                S.Vhcl2TrlArmP.pDesign[k] = S.Vhcl2TrlArm[k];
            }
    }
    // Callers ask only for i >= j, the half that is compared throughout.
    double K(int i, int j) const { return m->Init.K[i * N + j]; }
    double D(int i, int j) const { return m->Init.D[i * N + j]; }
};

// The result must not share storage with an input, because o[0] is written before a and b are read
// for the last time.
void cross(const double a[3], const double b[3], double o[3])
{
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}

TEST(TwistBeamInit, CreationStateClosedForms)
{
    Creation id(true);
    Susp_TwistBeam_MV_Init_Calc(id.m.get());
    const tSuspTB_Side& L = id.m->C.S[0];
    const tSuspTB_Side& R = id.m->C.S[1];
    EXPECT_EQ(id.m->Init.Done, 1);
    // K is the change of force with displacement, so springs appear with a minus sign. With
    // identity axes a shift in x loads only the first direction of both bushings.
    EXPECT_NEAR(id.K(0, 0), -(L.Bush2Vhcl.Dir[0].c + R.Bush2Vhcl.Dir[0].c), 1e-9 * 1e6);
    EXPECT_NEAR(id.K(1, 1), -(L.Bush2Vhcl.Dir[1].c + R.Bush2Vhcl.Dir[1].c), 1e-9 * 1e6);
    EXPECT_EQ(id.K(1, 0), 0.0);
    EXPECT_EQ(id.K(2, 0), 0.0);
    EXPECT_EQ(id.K(2, 1), 0.0);
    // Turning the carrier moves no bushing, so its place holds the joint's own spring and nothing
    // else.
    EXPECT_EQ(id.K(9, 9), -L.cT_WC[2]);
    EXPECT_EQ(id.D(13, 13), -R.kT_WC[2]);

    /* step 6: K = −Σ J0ᵀ·S0·J0 − the joint springs on their diagonal; D alike with k, kT */
    for (int which = 0; which < 2; which++) {
        Creation cr(which == 0);
        Susp_TwistBeam_MV_Init_Calc(cr.m.get());
        double Kr[N][N] = {}, Dr[N][N] = {};
        for (int s = 0; s < 2; s++) {
            const tSuspTB_Side& S = cr.m->C.S[s];
            const int b = s ? 10 : 6;
            double lam[3], ell[3], J0[N][3] = {};
            for (int k = 0; k < 3; k++) {
                // ell reaches from the arm joint to the bushing and lam from the beam to the
                // bushing, both at the design position.
                ell[k] = S.TrlArm2Vhcl[k] - S.TrlArm2TrsBeam[k];
                lam[k] = S.TrsBeam2TrlArm[k] + ell[k];
            }
            const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};
            for (int k = 0; k < 3; k++)
                J0[k][k] = 1.0;
            // A row of J0 is the bushing's shift per unit of one coordinate: rotation axis cross
            // lever. For z and lam = (lx, ly, lz) that is (-ly, lx, 0). Rows of the other side and
            // of the carrier stay zero and add nothing.
            cross(ez, lam, J0[3]), cross(ex, lam, J0[4]), cross(ey, lam, J0[5]);
            cross(ez, ell, J0[b]), cross(ey, ell, J0[b + 1]), cross(ex, ell, J0[b + 2]);
            const double* T = S.Bush2Vhcl.TrFrBush2Bdy;
            for (int i = 0; i < N; i++)
                for (int j = 0; j < N; j++)
                    for (int a = 0; a < 3; a++) {
                        /* axis a of the bushing: column a of T */
                        const double pi = J0[i][0] * T[a] + J0[i][1] * T[3 + a] + J0[i][2] * T[6 + a];
                        const double pj = J0[j][0] * T[a] + J0[j][1] * T[3 + a] + J0[j][2] * T[6 + a];
                        Kr[i][j] -= S.Bush2Vhcl.Dir[a].c * pi * pj;
                        Dr[i][j] -= S.Bush2Vhcl.k[a] * pi * pj;
                    }
            for (int a = 0; a < 3; a++) {
                // Joint rows run z, y, x but the constants are stored x, y, z, hence 2 - a: row b
                // takes index 2 and row b + 2 index 0.
                Kr[b + a][b + a] -= S.cT_TA[2 - a];
                Dr[b + a][b + a] -= S.kT_TA[2 - a];
            }
            Kr[b + 3][b + 3] -= S.cT_WC[2];
            Dr[b + 3][b + 3] -= S.kT_WC[2];
        }
        for (int i = 0; i < N; i++)
            for (int j = 0; j <= i; j++) {
                const bool in = Susp_TwistBeam_Plan()->inPattern[i][j];
                // The tolerances are absolute, 0.01 for K and 1e-6 for D, because many places are
                // truly zero and a relative limit would be useless there.
                EXPECT_NEAR(cr.K(i, j), in ? Kr[i][j] : 0.0, 1e-9 * 1e7) << which << " " << i << "," << j;
                EXPECT_NEAR(cr.D(i, j), in ? Dr[i][j] : 0.0, 1e-9 * 1e4) << which << " " << i << "," << j;
                EXPECT_NEAR(Kr[i][j], Kr[j][i], 1e-9 * 1e7);
            }
        /* D(0, 0) from the first rows of both bushings' axes */
        double d00 = 0.0;
        // A second route to one value, without J0: a unit shift in x moves each bushing by T[a]
        // along its axis a, so each direction takes k[a] * T[a] squared.
        for (const tSuspTB_Side& S : cr.m->C.S) {
            const double* T = S.Bush2Vhcl.TrFrBush2Bdy;
            d00 -= S.Bush2Vhcl.k[0] * T[0] * T[0] + S.Bush2Vhcl.k[1] * T[1] * T[1] +
                   S.Bush2Vhcl.k[2] * T[2] * T[2];
        }
        EXPECT_NEAR(cr.D(0, 0), d00, 1e-12 * std::fabs(d00));
    }
}

TEST(TwistBeamInit, ArmJointThroughTheRateMap)
{
    Creation ref(true);
    Susp_TwistBeam_MV_Init_Calc(ref.m.get());
    /* the arm turned about x alone; the bushing springs off so only the joint changes */
    struct Case {
        // At 0.4 the z spring splits between two places; at a right angle the diagonal share
        // vanishes and all of it sits in the coupling. With a constant of 1000 the first case
        // gives K(6, 6) = -921.1 and K(7, 6) = 389.4.
        double qx;
    } cases[] = {{0.4}, {M_PI / 2}};
    for (const Case& c : cases) {
        Creation a(true), b0(true);
        for (Creation* cr : {&a, &b0})
            for (tSuspTB_Side& S : cr->m->C.S)
                for (int k = 0; k < 3; k++)
                    S.Bush2Vhcl.Dir[k].c = S.Bush2Vhcl.k[k] = 0.0;
        *a.m->qRef[8] = c.qx;
        Susp_TwistBeam_MV_Init_Calc(a.m.get());
        Susp_TwistBeam_MV_Init_Calc(b0.m.get());
        const tSuspTB_Side& L = a.m->C.S[0];
        const double s = std::sin(c.qx), co = std::cos(c.qx);
        EXPECT_NEAR(a.K(6, 6), -L.cT_TA[2] * co, 1e-12 * L.cT_TA[2]);
        EXPECT_NEAR(a.K(7, 6), L.cT_TA[2] * s, 1e-12 * L.cT_TA[2]);
        EXPECT_NEAR(a.K(7, 7), -L.cT_TA[1] * co, 1e-12 * L.cT_TA[1]);
        // A turn about x leaves the x axis where it is, so this place keeps the plain constant and
        // the couplings are exactly zero.
        EXPECT_EQ(a.K(8, 8), -L.cT_TA[0]);
        EXPECT_EQ(a.K(8, 6), 0.0);
        EXPECT_EQ(a.K(8, 7), 0.0);
        // The unturned record is subtracted, so only the change caused by the angle is checked.
        EXPECT_NEAR(a.D(7, 6) - b0.D(7, 6), L.kT_TA[2] * s, 1e-12 * L.kT_TA[2]);
    }
}

TEST(TwistBeamInit, EachRecordKeepsItsOwnTerms)
{
    auto dynA = [](Rec* m) {
        step(m, 1e-3, 0.6);
        return std::vector<double>(m->A, m->A + N * N);
    };
    Creation one(false);
    Susp_TwistBeam_MV_Init_Calc(one.m.get());
    const std::vector<double> alone = dynA(one.m.get());

    Creation a(false), b(false);
    for (tSuspTB_Side& S : b.m->C.S)
        for (int k = 0; k < 3; k++)
            S.Bush2Vhcl.Dir[k].c *= 3.0;
    // Both records are initialised before either is stepped. If the terms were shared between
    // records, b's stiffer springs would show up in the matrix of a.
    Susp_TwistBeam_MV_Init_Calc(a.m.get());
    Susp_TwistBeam_MV_Init_Calc(b.m.get());
    EXPECT_EQ(dynA(a.m.get()), alone);
    // Shows that the comparison can fail: tripled springs must change A at a non-zero step.
    EXPECT_NE(dynA(b.m.get()), alone);
}

/* The listings through the log. */
using mbs_test::hook;
using mbs_test::lines;
using mbs_test::logText;
template <class F> std::string captured(F f)
{
    // The text buffer is shared by all captures, so it is emptied first. The previous hook goes
    // back before the return, which keeps later log output out of the buffer.
    logText().clear();
    const tLogHook old = Log_SetHook(hook);
    f();
    Log_SetHook(old);
    return logText();
}

TEST(TwistBeamListing, RowsAndLowerTriangleOnly)
{
    auto m = fromCase(loadCases().at(2));
    step(m.get(), 1e-3, 0.6);
    m->A[0 * N + 5] = 99999.0;     /* a stray value above the diagonal never prints */
    const std::vector<std::string> l =
        lines(captured([&] { Susp_TwistBeam_Log_AnB(nullptr, m.get()); }));
    // One heading and 14 rows, so matrix row i is at l[i + 1]. A null title leaves the heading's
    // end empty.
    ASSERT_EQ(l.size(), 15u);
    EXPECT_EQ(l[0], "\t\tsusp: A * qpp = B:  \n");
    for (int i = 1; i <= N; i++) {
        EXPECT_GE(l[i].size(), 231u) << i;
        EXPECT_LE(l[i].size(), 247u) << i;
    }
    EXPECT_EQ(l[1].find("99999"), std::string::npos);
    char want[64];
    std::snprintf(want, sizeof want, "  %12g = %12g\n", *m->qppRef[13], m->B[13]);
    EXPECT_NE(l[14].find(want), std::string::npos);
}

TEST(FourLinkModExtendListing, SixtySixRowsInRowOrder)
{
    auto m = std::make_unique<tSuspMBS_FourLinkModExtend>();
    constexpr int n = SUSP_FOURLINKMODEXT_NQ;
    std::vector<double> acc(n);
    for (int i = 0; i < n; i++) {
        // The record holds only pointers to these accelerations, so acc has to outlive the
        // listing. The last row expects 0.5 * 65 + 0.25 = 32.75 and B = -66.
        acc[i] = 0.5 * i + 0.25;
        m->qppRow[i] = &acc[i];
        m->B[i] = -1.0 - i;
        for (int j = 0; j < n; j++)
            m->A[i * n + j] = j <= i ? 1.0 + i + 0.01 * j : 7777.0;
    }
    Susp_FourLinkModExtend_MV_Kin_Nop();
    Susp_FourLinkModExtend_MV_Dyn_Nop();
    Susp_FourLinkModExtend_MV_Nop2();
    const std::vector<std::string> l =
        lines(captured([&] { Susp_FourLinkModExtend_Log_AnB("t1", m.get()); }));
    ASSERT_EQ(l.size(), 67u);
    EXPECT_EQ(l[0], "\t\tsusp: A * qpp = B:  t1\n");
    EXPECT_EQ(l[1], mbs_test::listingRow0(n, 1.0, acc[0], m->B[0]));
    // Values on and below the diagonal reach at most 66.65, so 7777 can only come from above it.
    for (const std::string& r : l)
        EXPECT_EQ(r.find("7777"), std::string::npos);
    char buf[64];
    std::snprintf(buf, sizeof buf, "  %12g = %12g\n", acc[65], m->B[65]);
    EXPECT_NE(l[66].find(buf), std::string::npos);
}

} // namespace tb_test
