/* The TwistBeamExtend equations on the evaluator with the beam's shortened lever: the sympy
 * reference (A, B, qpp at three random states with arm translations, test K and D), the
 * kinematics' left-out velocity term, the mass matrix's closed forms, the right side's load
 * paths, the solver's last divisor and counts, and the listing. */
#include "vehicle/generated/Susp_TwistBeamExtend.h"
#include "LogText.h"
#include "TBCases.h"
#include "TableCheck.h"

#include "base/Log.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tbx_test {

// Runs the generated kinematics and dynamics on records filled from three reference cases and
// checks the results against those cases, against closed forms written out in the tests, or
// against a second run. Most tests begin with quiet(), which strips a case of motion and applied
// loads so that one rate or load can be studied alone. step() then fills the positions and
// velocities, A, B and the accelerations in the record. K and D enter through Init and count when
// dt is nonzero, so they must be in place before the step. Coordinates, rates and accelerations
// are reached through the pointer tables qRef, qpRef and qppRef.
constexpr int N = SUSP_TWISTBEAMEXT_NQ;
using Rec = tSuspMBS_TwistBeamExtend;
using Vals = tTBVals;

const std::vector<Vals>& cases()
{
    static const std::vector<Vals> all = TB_ReadCases("kane_twistbeamext.txt");
    return all;
}

/* A record from one reference case: geometry, masses, bushings, loads, state, test K and D. */
std::unique_ptr<Rec> fromCase(const Vals& c)
{
    // The shared builder is given the descriptor and the coordinate count; the callback adds what
    // it takes for one side from that side's lookup g: the two beam bushing points, the bushing
    // loads and their axes.
    return TB_FromCase<Rec>(c, Susp_TwistBeamExtend_Descr(), N, [](tSuspTB_Side& S, const auto& g) {
        TB_Cpy3(S.TrlArmBush2TorsBeamP.pDesign, g("ArmBush"));
        TB_Cpy3(S.TorsBeam2TrlArmP.pDesign, g("BeamBush"));
        for (int k = 0; k < 3; k++) {
            S.Bush2Vhcl.Frc[k] = g("BushVFrc").at(k);
            S.Bush2Vhcl.Trq[k] = g("BushVTrq").at(k);
            S.Bush2TorsBeam.Frc[k] = g("BushBFrc").at(k);
            S.Bush2TorsBeam.Trq[k] = g("BushBTrq").at(k);
        }
        for (int k = 0; k < 9; k++) {
            S.Bush2Vhcl.TrFrBush2Bdy[k] = g("TrFrV").at(k);
            S.Bush2TorsBeam.TrFrBush2Bdy[k] = g("TrFrB").at(k);
        }
    });
}

/* the reference's test tables into the record, in place of the one-time evaluation's */
void putKD(Rec* m, const Vals& c)
{
    // The case lists the lower triangle row by row, so (i, j) is element i(i+1)/2 + j and (15, 15)
    // is element 135. Upper places of the record are not written.
    int e = 0;
    for (int i = 0; i < N; i++)
        for (int j = 0; j <= i; j++, e++) {
            m->Init.K[i * N + j] = c.at("K").at(e);
            m->Init.D[i * N + j] = c.at("D").at(e);
        }
}

using mbs_test::expectClose;

std::vector<double> lowerOf(const double* X) { return mbs_test::lowerOf(X, N); }

// Kin has to run first, since Dyn works from the positions and velocities it leaves in the record.
// With the default dt of 0 the factor dt * fac is 0 and the K and D terms drop out of A, whatever
// fac is.
void step(Rec* m, double dt = 0.0, double fac = 0.6)
{
    Susp_TwistBeamExtend_MV_Kin_Calc(m);
    Susp_TwistBeamExtend_MV_Dyn_Calc(m, dt, fac);
}

TEST(TwistBeamExtOracle, ABAndQppMatchTheReference)
{
    ASSERT_EQ(cases().size(), 3u);
    for (size_t cs = 0; cs < cases().size(); cs++) {
        const Vals& c = cases()[cs];
        auto m = fromCase(c);
        putKD(m.get(), c);
        // The case's "dt" entry holds two numbers, the time step and then the factor fac.
        step(m.get(), c.at("dt")[0], c.at("dt")[1]);
        expectClose("A", cs, lowerOf(m->A), c.at("A"), 1e-9);
        expectClose("B", cs, std::vector<double>(m->B, m->B + N), c.at("B"), 1e-9);
        std::vector<double> qpp(N);
        for (int i = 0; i < N; i++)
            qpp[i] = *m->qppRef[i];
        expectClose("qpp", cs, qpp, c.at("qpp"), 1e-9);
    }
}

/* A record of the first case at the design position, at rest, without loads. */
std::unique_ptr<Rec> quiet()
{
    // Geometry, masses and bushing axes of the case remain, and so does gravity, which still gives
    // B[2] its weight.
    auto m = fromCase(cases().at(0));
    for (int i = 0; i < N; i++)
        *m->qRef[i] = *m->qpRef[i] = 0.0;
    for (tSuspTB_Side& S : m->C.S) {
        for (int k = 0; k < 3; k++) {
            S.Bush2Vhcl.Frc[k] = S.Bush2Vhcl.Trq[k] = S.Bush2TorsBeam.Frc[k] = 0.0;
            S.Bush2TorsBeam.Trq[k] = S.Whl.Frc2WC[k] = S.Whl.Trq2WC[k] = 0.0;
            S.SpringFrcWC[k] = S.DamperFrcWC[k] = S.Trq2TrailArm[k] = 0.0;
        }
        S.Frc2Wheel = 0.0;
    }
    return m;
}

/* every attachment point of the left chain (arm, carrier, wheel) */
std::vector<tSuspMBS_Pnt*> leftChainPoints(Rec* m)
{
    // The order matters to callers that pair the points of several records by index, and the
    // pointers are valid only as long as the record m lives.
    tSuspTB_Side& L = m->C.S[0];
    return {&L.TrlArm2VhclP, &L.TrlArmBush2TorsBeamP, &L.SpringLowP, &L.DampLowP, &L.Wheel2PlungP};
}

// The output must not share storage with an input: o[0] is written before a[0] and b[0] are read
// for the other two components.
void cross3(const double a[3], const double b[3], double o[3])
{
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}

// The velocities leave out omega_beam x (R_T * t_arm), the part of the beam's turning that acts on
// the arm translation. Differencing the positions gives the full velocity, so the gap between the
// two must equal that one vector at all points of the left chain.
TEST(TwistBeamExtKin, BeamTurnLeftOffTheArmTranslation)
{
    const std::vector<double>& q0 = cases().at(1).at("q");
    for (double tScale : {1.0, 0.0}) {
        auto m = quiet();
        // Coordinates 3 to 8 are the arm translations. The second pass sets them to zero, where
        // nothing is left out and the velocities must be the true derivative.
        for (int i = 0; i < N; i++)
            *m->qRef[i] = q0[i] * (i >= 3 && i <= 8 ? tScale : 1.0);
        /* a beam rotation rate alone */
        const double rate[3] = {0.7, -1.3, 0.9};
        for (int k = 0; k < 3; k++)
            *m->qpRef[9 + k] = rate[k];
        Susp_TwistBeamExtend_MV_Kin_Calc(m.get());
        std::vector<std::array<double, 3>> vel, pos0;
        for (tSuspMBS_Pnt* p : leftChainPoints(m.get()))
            vel.push_back({p->v_0[0], p->v_0[1], p->v_0[2]});
        // At turned states the three angle rates are not the components of omega, so the vector is
        // taken from the beam's body state.
        const double* omT = m->Mbs.body[0].omega;
        const double* RT = m->C.Beam.Tr2Fr0;
        const double* tL = m->C.S[0].TrlArm.t;
        double d[3], miss[3];
        for (int r = 0; r < 3; r++)
            d[r] = RT[3 * r] * tL[0] + RT[3 * r + 1] * tL[1] + RT[3 * r + 2] * tL[2];
        cross3(omT, d, miss);
        /* central difference along the rates */
        const double h = 1e-6;
        // Positions are evaluated at q + h*qp and q - h*qp, each in a record of its own, and (pp -
        // pm) / 2h cancels the error term linear in h. With rate 0.7 coordinate 9 moves by 7e-7
        // either way.
        std::vector<std::array<double, 3>> pp, pm;
        for (double sg : {1.0, -1.0}) {
            auto n = quiet();
            for (int i = 0; i < N; i++)
                *n->qRef[i] = *m->qRef[i] + sg * h * *m->qpRef[i];
            Susp_TwistBeamExtend_MV_Kin_Calc(n.get());
            for (tSuspMBS_Pnt* p : leftChainPoints(n.get()))
                (sg > 0 ? pp : pm).push_back({p->t_0[0], p->t_0[1], p->t_0[2]});
        }
        for (size_t k = 0; k < vel.size(); k++)
            for (int r = 0; r < 3; r++) {
                const double fd = (pp[k][r] - pm[k][r]) / (2 * h);
                EXPECT_NEAR(fd - vel[k][r], miss[r], 1e-7 * std::fabs(fd) + 1e-9)
                    << "t x " << tScale << " point " << k << " axis " << r;
            }
        // The lower bound in the other branch makes sure that the first pass really has a left-out
        // term, because with a vanishing one the comparison above would prove nothing.
        if (tScale == 0.0)
            EXPECT_EQ(miss[0] * miss[0] + miss[1] * miss[1] + miss[2] * miss[2], 0.0);
        else
            EXPECT_GT(std::fabs(miss[0]) + std::fabs(miss[1]) + std::fabs(miss[2]), 1e-4);
    }
}

TEST(TwistBeamExtKin, CarrierRateMovesOnlyItsCarrierAndWheel)
{
    auto m = quiet();
    const std::vector<double>& q0 = cases().at(2).at("q");
    for (int i = 0; i < N; i++)
        *m->qRef[i] = q0[i];
    const double phid = 1.7;
    *m->qpRef[15] = phid;
    Susp_TwistBeamExtend_MV_Kin_Calc(m.get());
    tSuspTB_Side& L = m->C.S[0];
    const double* RA = L.TrlArm.Tr2Fr0;
    // The carrier turns about the arm's third axis. Its direction in the fixed frame is the third
    // column of the row-major matrix, hence elements 2, 5 and 8.
    const double om[3] = {RA[2] * phid, RA[5] * phid, RA[8] * phid};
    /* the carrier joint CL: the carrier origin plus R_WC·Carrier2TrlArm */
    const tMbsBodyState& WC = m->Mbs.body[2];
    double CL[3];
    for (int r = 0; r < 3; r++)
        CL[r] = WC.O[r] + WC.R[3 * r] * L.Carrier2TrlArm[0] + WC.R[3 * r + 1] * L.Carrier2TrlArm[1] +
                WC.R[3 * r + 2] * L.Carrier2TrlArm[2];
    // These points ride on the carrier or wheel, so their velocity is om x (point - CL) alone. CL
    // itself stands still because the arm and the beam have no rates.
    for (tSuspMBS_Pnt* p : {&L.SpringLowP, &L.DampLowP, &L.Wheel2PlungP}) {
        const double rel[3] = {p->t_0[0] - CL[0], p->t_0[1] - CL[1], p->t_0[2] - CL[2]};
        double v[3];
        cross3(om, rel, v);
        for (int r = 0; r < 3; r++)
            EXPECT_NEAR(p->v_0[r], v[r], 1e-12);
    }
    // Points on the beam, on either arm and on the other side must have a velocity of exactly
    // zero, so no rounding residue from the carrier's rate may reach them.
    tSuspTB_Side& R = m->C.S[1];
    for (tSuspMBS_Pnt* p : {&L.TrlArm2VhclP, &L.TrlArmBush2TorsBeamP, &L.TorsBeam2TrlArmP,
                            &R.SpringLowP, &R.Wheel2PlungP, &R.TrlArm2VhclP, &L.Vhcl2TrlArmP})
        for (int r = 0; r < 3; r++)
            EXPECT_EQ(p->v_0[r], 0.0);
}

// The mass that moves with an arm translation: the arm itself and what hangs on it.
double chainMass(const tSuspTB_Side& S) { return S.Wheel.mass + S.Carrier.mass + S.TrailArm.mass; }

TEST(TwistBeamExtMass, ClosedFormsAtATurnedTranslatedState)
{
    auto m = quiet();
    const std::vector<double>& q0 = cases().at(0).at("q");
    for (int i = 0; i < N; i++)
        *m->qRef[i] = q0[i];
    step(m.get());
    const double* A = m->A;
    const tSuspTB_Side& L = m->C.S[0];
    const double mL = chainMass(L), mR = chainMass(m->C.S[1]);
    const double sm = m->C.TorsBeam.mass + mL + mR;
    const double* RT = m->C.Beam.Tr2Fr0;
    // Beam translations move the whole mass, arm translations only their own chain. The arm's
    // translation k runs along beam axis k, so its coupling with fixed axis j is mL times RT[3*j +
    // k], the j component of that axis.
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(A[k * N + k], sm, 1e-12 * sm);
        EXPECT_NEAR(A[(3 + k) * N + 3 + k], mL, 1e-12 * sm);
        EXPECT_NEAR(A[(6 + k) * N + 6 + k], mR, 1e-12 * sm);
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(A[(3 + k) * N + j], mL * RT[3 * j + k], 1e-12 * sm) << k << "," << j;
    }
    /* M(9, 0), M(9, 1) with the shortened lever: Σ m·(p − oT − R_T·t_arm) over the chains */
    const double* oT = m->Mbs.body[0].O;
    double lev[2] = {0, 0};
    for (int s = 0; s < 2; s++) {
        const double* t = m->C.S[s].TrlArm.t;
        double d[3];
        for (int r = 0; r < 3; r++)
            d[r] = RT[3 * r] * t[0] + RT[3 * r + 1] * t[1] + RT[3 * r + 2] * t[2];
        // Body 0 is the beam, 1 to 3 are the left arm, carrier and wheel, 4 to 6 the right ones;
        // mb must keep the same order or masses meet the wrong positions.
        const int b0 = s ? 4 : 1;
        const tMassBody* mb[3] = {&m->C.S[s].TrailArm, &m->C.S[s].Carrier, &m->C.S[s].Wheel};
        // The arm translation d is taken off the lever just as the kinematics takes it off the
        // velocity. A body of mass 10 lying 0.50 from the beam origin with d = 0.01 adds 4.9 and
        // not 5.0.
        for (int b = 0; b < 3; b++)
            for (int r = 0; r < 2; r++)
                lev[r] += mb[b]->mass * (m->Mbs.body[b0 + b].O[r] - oT[r] - d[r]);
    }
    // Coordinate 9 turns about the vertical axis, so a body at (x, y) from the beam origin moves
    // by (-y, x, 0) per unit angle. This gives the signs of the first two entries and the zero in
    // the third.
    EXPECT_NEAR(A[9 * N + 0], -lev[1], 1e-12 * sm);
    EXPECT_NEAR(A[9 * N + 1], lev[0], 1e-12 * sm);
    EXPECT_NEAR(A[9 * N + 2], 0.0, 1e-12 * sm);
    /* the carrier diagonals at any coordinates */
    for (int s = 0; s < 2; s++) {
        const tSuspTB_Side& S = m->C.S[s];
        const double kx = S.Carrier2TrlArm[0], ky = S.Carrier2TrlArm[1];
        const double wx = S.Carrier2Wheel[0], wy = S.Carrier2Wheel[1];
        const double cg = std::cos(S.StaticCamber);
        // Inertia about the carrier's axis through its joint: own inertias plus mass times squared
        // distance from the joint, k for the carrier and w - k for the wheel. With kx = 0.3, wx =
        // 0.1 and equal y values the wheel adds 0.04 times its mass.
        const double ref = S.Carrier.I[2][2] + S.Wheel.I[2][2] * cg * cg +
                           S.Carrier.mass * (kx * kx + ky * ky) +
                           S.Wheel.mass * ((wx - kx) * (wx - kx) + (wy - ky) * (wy - ky));
        const int r = s ? 19 : 15;
        EXPECT_NEAR(A[r * N + r], ref, 1e-13 * ref) << s;
    }
    /* the 49 left-right places and the upper triangle stay untouched */
    const std::vector<int> left = {3, 4, 5, 12, 13, 14, 15}, right = {6, 7, 8, 16, 17, 18, 19};
    // max and min turn each left-right pair into its place in the lower triangle, whichever index
    // is larger.
    for (int i : left)
        for (int j : right)
            EXPECT_EQ(A[std::max(i, j) * N + std::min(i, j)], 0.0) << i << "," << j;
    for (int i = 0; i < N; i++)
        for (int j = i + 1; j < N; j++)
            EXPECT_EQ(A[i * N + j], 0.0);
}

TEST(TwistBeamExtMass, MasslessRecordHoldsOnlyTheStiffnessTerms)
{
    auto m = fromCase(cases().at(1));
    putKD(m.get(), cases().at(1));
    m->C.TorsBeam = tMassBody {};
    for (tSuspTB_Side& S : m->C.S)
        S.Wheel = S.Carrier = S.TrailArm = tMassBody {};
    // Without mass A is just -c(cK + D). For K = -1e6 and D = -1000, c = 6e-4 gives cK = -600, the
    // sum -1600 and the entry 0.96.
    const double dt = 1e-3, fac = 0.6, c = dt * fac;
    step(m.get(), dt, fac);
    const tMbsPlan* p = Susp_TwistBeamExtend_Plan();
    int nKD = 0;
    for (int i = 0; i < N; i++)
        for (int j = 0; j <= i; j++) {
            const int ij = i * N + j;
            // Off the diagonal the carrier rows are in the pattern for their mass coupling but
            // have no place in the K and D tables. These 24 places account for the step from 161
            // pattern places to 137.
            const bool mOnly = (i == 15 || i == 19) && i != j;
            const double want = p->inPattern[i][j] && !mOnly
                                    ? -c * (c * m->Init.K[ij] + m->Init.D[ij]) : 0.0;
            // Compared exactly, so the expected value has to keep this order of operations;
            // multiplying the bracket out may round differently.
            EXPECT_EQ(m->A[ij], want) << i << "," << j;
            nKD += p->inPattern[i][j] && !mOnly;
            if (mOnly) {
                EXPECT_EQ(cases().at(1).at("K").at(i * (i + 1) / 2 + j), 0.0);
            }
        }
    EXPECT_EQ(nKD, 137);
}

double sumMass(const Rec* m) { return m->C.TorsBeam.mass + chainMass(m->C.S[0]) + chainMass(m->C.S[1]); }

TEST(TwistBeamExtRightSide, WeightAtRestAndTheLoadPaths)
{
    auto m = quiet();
    const std::vector<double>& q0 = cases().at(2).at("q");
    for (int i = 0; i < N; i++)
        *m->qRef[i] = q0[i];
    step(m.get());
    const double sm = sumMass(m.get());
    EXPECT_NEAR(m->B[0], 0.0, 1e-12 * sm);
    EXPECT_NEAR(m->B[1], 0.0, 1e-12 * sm);
    EXPECT_NEAR(m->B[2], -9.806 * sm, 1e-12 * sm);
    const std::vector<double> rest(m->B, m->B + N);
    /* at rest B does not depend on the arm translations */
    auto moved = quiet();
    // The shift runs from -0.02 at i = 3 to 0.03 at i = 8. The weight's moment about the beam uses
    // the shortened lever too, which is why B stays the same although the bodies have moved.
    for (int i = 0; i < N; i++)
        *moved->qRef[i] = q0[i] + (i >= 3 && i <= 8 ? 0.01 * (i - 5) : 0.0);
    step(moved.get());
    for (int i = 0; i < N; i++)
        EXPECT_NEAR(moved->B[i], rest[i], 1e-12 * 9.806 * sm) << i;

    /* single load changes and the rows they reach */
    struct Case {
        const char* name;
        void (*apply)(Rec*);
        std::vector<int> rows;   /* rows that may change */
    } list[] = {
        {"carrier torque L", [](Rec* r) { r->C.S[0].Trq2TrailArm[2] += 37.5; }, {15}},
        {"beam bushing torque L", [](Rec* r) { r->C.S[0].Bush2TorsBeam.Trq[1] += 37.5; }, {12, 13, 14}},
        {"beam bushing force L",
         [](Rec* r) {
             for (int k = 0; k < 3; k++)
                 r->C.S[0].Bush2TorsBeam.Frc[k] += 100.0 * (k + 1);
         },
         {3, 4, 5, 9, 10, 11, 12, 13, 14}},
        {"beam bushing force R", [](Rec* r) { r->C.S[1].Bush2TorsBeam.Frc[2] += 250.0; },
         {6, 7, 8, 9, 10, 11, 16, 17, 18}},
        {"corner force z", [](Rec* r) { r->C.S[0].Whl.Frc2WC[2] += 1e4; }, {}},
    };
    // A new record per case keeps the loads from adding up. Rows outside the list must equal the
    // unloaded run bit for bit in value, while listed rows may change but are not required to.
    for (const Case& c : list) {
        auto z = quiet();
        for (int i = 0; i < N; i++)
            *z->qRef[i] = q0[i];
        c.apply(z.get());
        step(z.get());
        for (int i = 0; i < N; i++) {
            bool may = false;
            for (int r : c.rows)
                may |= r == i;
            if (!may) {
                EXPECT_EQ(z->B[i], rest[i]) << c.name << " row " << i;
            }
        }
        // The torque is given as acting on the trailing arm, so the carrier row receives it with
        // the opposite sign.
        if (std::string(c.name) == "carrier torque L") {
            EXPECT_NEAR(z->B[15] - rest[15], -37.5, 1e-12 * std::fabs(rest[15]) + 1e-12);
        }
    }
}

TEST(TwistBeamExtRightSide, CarrierRateSeesOnlyItsOwnStiffness)
{
    auto m = quiet();
    const double cTz = m->C.S[0].cT_WC[2];
    // A single table entry, negated like the one-time evaluation stores it. The right side then
    // gains c * K * rate: with cTz = 1000 this is -6e-4 * 1000 * 2.5 = -1.5.
    m->Init.K[15 * N + 15] = -cTz;
    const double dt = 1e-3, fac = 0.6, c = dt * fac;
    // The baseline uses the same dt and fac, so the later difference holds nothing but the effect
    // of the rate.
    step(m.get(), dt, fac);
    const std::vector<double> rest(m->B, m->B + N);
    const double phid = 2.5;
    *m->qpRef[15] = phid;
    step(m.get(), dt, fac);
    EXPECT_EQ(m->B[15] - rest[15], -c * cTz * phid);
}

TEST(TwistBeamExtSolve, ResidualDiagonalAndCounts)
{
    const tMbsPlan* p = Susp_TwistBeamExtend_Plan();
    ASSERT_NE(p, nullptr);
    // The counts belong together: 161 places less 20 diagonals leave 141 multipliers, so
    // elimination creates no new places, and 19 reciprocals plus one plain division make the 20
    // divisions.
    EXPECT_EQ(p->nPattern, 161);
    EXPECT_EQ(p->nDivisions, 20);
    EXPECT_EQ(p->nReciprocals, 19);
    EXPECT_EQ(p->nMultipliers, 141);
    auto w = std::make_unique<tMbsWork>();

    /* diagonal: every x from its reciprocal, the last pivot (11) by one division */
    mbs_test::expectDiagonalSolve(p, N, 11);

    /* random SPD data on the pattern: G·Gᵀ of a lower factor on it has no fill by the order */
    double B[N], x[N];
    std::vector<double> S(N * N, 0.0);
    unsigned seed = 165;
    // A fixed seed and wrapping unsigned arithmetic repeat the same numbers in each run. Sixteen
    // bits of the state are scaled to the range from -0.5 up to, but not including, 0.5.
    auto rnd = [&] {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xffff) / 65536.0 - 0.5;
    };
    for (int i = 0; i < N; i++)
        for (int j = 0; j < i; j++)
            if (p->inPattern[i][j])
                S[i * N + j] = S[j * N + i] = rnd();
    for (int i = 0; i < N; i++) {
        // The diagonal place is still zero while the row is summed, so r exceeds the sum of the
        // other magnitudes by 1.
        double r = 1.0;
        for (int j = 0; j < N; j++)
            r += std::fabs(S[i * N + j]);
        S[i * N + i] = r;   /* diagonally dominant: positive definite */
        B[i] = rnd() * 10.0;
    }
    double Al[N * N] = {};
    // The solver gets the lower triangle alone, while S keeps both halves so that the residual
    // below can be formed by a plain product.
    for (int i = 0; i < N; i++)
        for (int j = 0; j <= i; j++)
            if (p->inPattern[i][j])
                Al[i * N + j] = S[i * N + j];
    Mbs_Solve(p, Al, B, w.get(), x);
    for (int i = 0; i < N; i++) {
        double s = 0.0;
        for (int j = 0; j < N; j++)
            s += S[i * N + j] * x[j];
        EXPECT_NEAR(s, B[i], 1e-12 * 10.0) << i;
    }
}

TEST(TwistBeamExtSolve, MasslessStaticCallGivesNonFiniteAccelerationsAndAFiniteB)
{
    auto m = fromCase(cases().at(0));
    m->C.TorsBeam = tMassBody {};
    for (tSuspTB_Side& S : m->C.S)
        S.Wheel = S.Carrier = S.TrailArm = tMassBody {};
    // With dt = 0 the stiffness terms vanish as well, so A is all zeros and the pivots have no
    // finite reciprocal. B is built from the loads without dividing by a mass and has to stay
    // finite.
    step(m.get(), 0.0, 0.6);
    bool nonFinite = false;
    for (int i = 0; i < N; i++) {
        EXPECT_TRUE(std::isfinite(m->B[i])) << i;
        nonFinite |= !std::isfinite(*m->qppRef[i]);
    }
    EXPECT_TRUE(nonFinite);
}

/* The listing through the log. */
TEST(TwistBeamExtListing, TwentyRowsWithTheCarriersAccelerations)
{
    auto m = fromCase(cases().at(2));
    putKD(m.get(), cases().at(2));
    step(m.get(), 1e-3, 0.6);
    m->A[0 * N + 7] = 99999.0;   /* a stray value above the diagonal never prints */
    const std::vector<std::string> l =
        mbs_test::logLines([&] { Susp_TwistBeamExtend_Log_AnB(nullptr, m.get()); });
    // One heading and then a line for each of the 20 rows, so row r stands at l[r + 1].
    ASSERT_EQ(l.size(), 21u);
    EXPECT_EQ(l[0], "\t\tsusp: A * qpp = B:  \n");
    for (int i = 1; i <= N; i++) {
        EXPECT_GE(l[i].size(), 315u) << i;
        EXPECT_LE(l[i].size(), 337u) << i;
    }
    EXPECT_EQ(l[1].find("99999"), std::string::npos);
    // The end of a carrier's line must show its own acceleration and right side, formatted as the
    // listing does it. The address check then ties rows 15 and 19 to the left and the right
    // carrier, which equal printed values alone would not prove.
    for (int r : {15, 19}) {
        char want[64];
        std::snprintf(want, sizeof want, "  %12g = %12g\n", *m->qppRef[r], m->B[r]);
        EXPECT_NE(l[r + 1].find(want), std::string::npos) << r;
        EXPECT_EQ(m->qppRef[r], r == 15 ? &m->C.S[0].WC.ra[2] : &m->C.S[1].WC.ra[2]);
    }
}

} // namespace tbx_test
