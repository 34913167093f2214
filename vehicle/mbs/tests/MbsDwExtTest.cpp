/* The DoubleWishboneExtend equation set on the multibody evaluator: its plan with the fill-in,
 * kinematics, iteration matrix, right side and solution. */
#include "DwxFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace dwx_test {

// The 45 generalized coordinates index the rows and columns of A and B. The tests below rely on
// this layout: 0 to 2 and 3 to 5 are the left and right carrier translations, 6 to 8 the steering
// box, 9 to 11 the subframe, 22 and 36 the bar angles, 23 to 25 and 37 to 39 the carrier angles,
// 40 and 41 the box angles.
constexpr int NQ = Dwx_NQ;
constexpr double G = 9.806;

// Reads the stored entry without mirroring it. The assembly fills only the lower triangle, so
// callers pass i >= j; a swapped pair would read 0.0 instead of the coefficient.
double A(const tDwx* m, int i, int j) { return m->A[i * NQ + j]; }

// Adds up five consecutive bodies, 0 to 4 for the left side and 5 to 9 for the right: carrier,
// wheel, both wishbones and steering rod. They all hang on the carrier, so this sum is the
// diagonal mass of its three translations.
double sideMass(tDwx* m, int s)
{
    double sum = 0.0;
    for (int k = 5 * s; k < 5 * s + 5; k++)
        sum += Dwx_Body(m, k)->mass;
    return sum;
}

// The bars and links of both sides ride on the subframe, so their masses count in rows 9 to 11 and
// not in sideMass.
double subframeMass(tDwx* m)
{
    return m->Subframe.mass + m->S[0].StabiBar.mass + m->S[1].StabiBar.mass +
           m->S[0].StabiLink.mass + m->S[1].StabiLink.mass;
}

/* every attachment point of the description, by its place in the record */
std::vector<const tSuspMBS_Pnt*> allPoints(const tDwx* m)
{
    // The description stores each point as a byte offset into the record, which is added to the
    // record's address. The pointers refer into m, so they show the newest kinematics after each
    // evaluation and must not outlive the record. The order is the same on each call, which lets
    // the tests match positions by index.
    const tMbsDescr* d = Susp_DoubleWishboneExtend_Descr();
    std::vector<const tSuspMBS_Pnt*> v;
    for (int k = 0; k < d->nPoint; k++)
        v.push_back(reinterpret_cast<const tSuspMBS_Pnt*>(reinterpret_cast<const char*>(m) +
                                                         d->point[k].pnt));
    return v;
}

bool isCarrier(int i, int side)
{
    // Three translations and three angles per side: 0 to 2 with 23 to 25 on the left, 3 to 5 with
    // 37 to 39 on the right.
    const int t = side ? 3 : 0, r = side ? 37 : 23;
    return (i >= t && i < t + 3) || (i >= r && i < r + 3);
}

TEST(DwExtPlan, PatternEliminationCountsAndFillIn)
{
    const tMbsPlan* p = Susp_DoubleWishboneExtend_Plan();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nPattern, 524);
    EXPECT_EQ(p->nDivisions, 45);
    EXPECT_EQ(p->nReciprocals, 44);
    // 524 pattern entries less 45 diagonal ones leave 479, and the 36 fill-in pairs make it 515.
    // The perStep table below adds up to the same number.
    EXPECT_EQ(p->nMultipliers, 515);
    // This is the sum of the squares of the perStep values: a step with n multipliers updates a
    // full n by n block, not just one triangle. The first step gives 8 * 8 = 64, the steps from 22
    // down to 0 together 3795.
    EXPECT_EQ(p->nUpdates, 7181);
    EXPECT_EQ(p->nFillPairs, 36);
    /* the multipliers per step, in elimination order */
    const int perStep[NQ] = {8,  7,  6,  8,  7,  6,  12, 11, 12, 11, 17, 16, 15, 14, 13,
                             12, 17, 16, 15, 14, 13, 12, 22, 21, 20, 19, 18, 17, 16, 15,
                             14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0};
    for (int s = 0; s < NQ; s++)
        EXPECT_EQ(p->nN[s], perStep[s]) << "step " << s + 1;
    // Coordinate 6 opens the dense remainder at step 23, and coordinate 44 is the last pivot. That
    // pivot is divided by directly, which explains 45 divisions against 44 reciprocals.
    EXPECT_EQ(p->elim[22], 6);
    EXPECT_EQ(p->elim[44], 44);
    EXPECT_TRUE(p->divides[44]);
    /* the fill-in: left carrier against right carrier, nothing else; none of it in A's pattern */
    int stepOf[NQ];
    for (int s = 0; s < NQ; s++)
        stepOf[p->elim[s]] = s;
    std::set<std::pair<int, int>> fill;
    for (int k = 0; k < 2 * p->nFillPairs; k++) {
        // Fill positions are numbered in elimination order, so the quotient and the remainder by
        // NQ are steps, and elim turns them into coordinates. Position 22 * 45 + 44 = 1034 would
        // mean steps 22 and 44, that is coordinates 6 and 44.
        const int i = p->elim[p->fillPos[k] / NQ], j = p->elim[p->fillPos[k] % NQ];
        EXPECT_TRUE((isCarrier(i, 0) && isCarrier(j, 1)) || (isCarrier(i, 1) && isCarrier(j, 0)))
            << i << ", " << j;
        // The pattern is kept for the lower triangle of the coordinate numbering, while
        // elimination order can put the smaller coordinate first. Hence the larger index goes in
        // as the row.
        EXPECT_FALSE(p->inPattern[std::max(i, j)][std::min(i, j)]) << i << ", " << j;
        fill.insert({i, j});
    }
    // Six left times six right coordinates give 36 pairs, or 72 in both orders. The set drops
    // duplicates, so the size also proves that every left and right combination is filled.
    EXPECT_EQ(fill.size(), 72u);
    /* from step 23 on the rest is dense */
    for (int s = 22; s < NQ; s++)
        EXPECT_EQ(p->nN[s], NQ - 1 - s) << "step " << s + 1;
    (void)stepOf;
}

TEST(DwExtKin, DesignPositionIdentityWheelsAndMeetingPoints)
{
    std::mt19937 rng(1691);
    auto m = Dwx_New(rng);
    ASSERT_NE(m, nullptr);
    Susp_DoubleWishboneExtend_MV_Kin_Calc(m.get());
    // The comparison is exact because zero angles give sines of 0 and cosines of 1 without
    // rounding. The wheel is left out of the list, as its static toe and camber turn it even at
    // the design position.
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const double* R : {m->S[0].WC.Tr2Fr0, m->S[1].WC.Tr2Fr0, m->S[0].WishLowS.Tr2Fr0,
                            m->S[1].WishUppS.Tr2Fr0, m->S[0].StrRodS.Tr2Fr0,
                            m->S[1].StbBarS.Tr2Fr0, m->S[0].StbLinkS.Tr2Fr0, m->StrBox.Tr2Fr0,
                            m->Rack.Tr2Fr0, m->Sub.Tr2Fr0})
        for (int k = 0; k < 9; k++)
            EXPECT_EQ(R[k], I[k]);
    for (int s = 0; s < 2; s++) {
        const tSuspDWX_Side& S = m->S[s];
        const double ct = std::cos(S.StaticToe), st = std::sin(S.StaticToe);
        const double cc = std::cos(S.StaticCamber), sc = std::sin(S.StaticCamber);
        // The product of a rotation about z by the toe and a rotation about x by the camber, in
        // that order. Exchanging the factors would move the zero from the third row, first column
        // to the first row, third column.
        const double W[9] = {ct, -st * cc, st * sc, st, ct * cc, -ct * sc, 0, sc, cc};
        for (int k = 0; k < 9; k++)
            EXPECT_NEAR(S.Whl.Tr2Fr0[k], W[k], 1e-15) << s << " " << k;
        // The plain sum of the offsets holds only because the carrier's rotation is the identity
        // here.
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(S.Whl.t[c], S.Vhcl2Carrier[c] + S.Carrier2Wheel[c], 1e-15);
        /* bushing points meet their counterparts at the design position */
        const std::pair<const tSuspMBS_Pnt*, const tSuspMBS_Pnt*> meet[] = {
            {&S.WishLow2SubFP, &S.Sub2WishFP}, {&S.WishLow2SubRP, &S.Sub2WishRP},
            {&S.WishUpp2VhclFP, &S.Vhcl2WishUppFP}, {&S.WishUpp2VhclRP, &S.Vhcl2WishUppRP},
            {&S.StrRod2StrRackP, &S.StrRack2StrRodP}, {&S.StLinkP, &S.Carrier2StLinkP},
            {&S.StLinkP, &S.WishLow2StLinkP}, {&m->SubPt2Vhcl[2 * s], &m->Vhcl2SubPt[2 * s]},
            {&m->Sub2StrBoxP[s], &m->StrBox2SubP[s]}};
        // Both members of a pair are reached through different chains of bodies, so they agree up
        // to rounding and not bit for bit. The link point is paired twice, since its partner
        // exists on the carrier and on the lower wishbone.
        for (auto& pr : meet)
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(pr.first->t_0[c], pr.second->t_0[c], 1e-14) << s << " " << c;
    }
    for (const tSuspMBS_Pnt* p : allPoints(m.get()))
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(p->v_0[c], 0.0);
}

TEST(DwExtKin, BoxRowThreeColumnOneAndRackTravelMovesOnlyTheRackPoints)
{
    std::mt19937 rng(1692);
    auto m = Dwx_New(rng);
    ASSERT_NE(m, nullptr);
    for (int trial = 0; trial < 5; trial++) {
        Dwx_RandomState(m.get(), rng, 3.0, 2.0, 0.1);
        Susp_DoubleWishboneExtend_MV_Kin_Calc(m.get());
        // The box turns about z and then about x, and such a product has no term in this place.
        // The value is therefore exactly 0.0 at large angles too, not a small remainder.
        EXPECT_EQ(m->StrBox.Tr2Fr0[6], 0.0);
        EXPECT_EQ(m->Rack.Tr2Fr0[6], 0.0);
        for (int k = 0; k < 9; k++)
            EXPECT_EQ(m->Rack.Tr2Fr0[k], m->StrBox.Tr2Fr0[k]);
    }
    Dwx_RandomState(m.get(), rng, 0.3, 2.0, 0.05);
    Susp_DoubleWishboneExtend_MV_Kin_Calc(m.get());
    const std::vector<const tSuspMBS_Pnt*> pts = allPoints(m.get());
    std::vector<double> before;
    for (const tSuspMBS_Pnt* p : pts)
        before.insert(before.end(), p->t_0, p->t_0 + 3);
    const double d = 0.02;
    m->Rack.t[1] += d;
    Susp_DoubleWishboneExtend_MV_Kin_Calc(m.get());
    const double* R = m->StrBox.Tr2Fr0;
    for (size_t k = 0; k < pts.size(); k++) {
        const bool rackPoint = pts[k] == &m->S[0].StrRack2StrRodP || pts[k] == &m->S[1].StrRack2StrRodP;
        for (int c = 0; c < 3; c++) {
            // The rack slides along the box's y axis, so its points move by d times the second
            // column of the box's rotation. With an unturned box that is (0, 0.02, 0). All other
            // points must keep their exact bits, because the travel may not enter their formulas
            // at all.
            const double move = pts[k]->t_0[c] - before[3 * k + c];
            if (rackPoint)
                EXPECT_NEAR(move, d * R[3 * c + 1], 1e-14) << k << " " << c;
            else
                EXPECT_EQ(move, 0.0) << k << " " << c;
        }
    }
}

TEST(DwExtKin, PointVelocitiesAreCentralDifferences)
{
    std::mt19937 rng(1693);
    auto m = Dwx_New(rng);
    ASSERT_NE(m, nullptr);
    Dwx_RandomState(m.get(), rng, 0.4, 2.0, 0.05);
    std::vector<double> q(NQ), qp(NQ);
    for (int k = 0; k < NQ; k++)
        q[k] = Dwx_q(m.get(), k), qp[k] = Dwx_qp(m.get(), k);
    // The rack's travel is prescribed and not one of the NQ coordinates, so it has to be saved and
    // moved along with its own rate. Otherwise the rack points' velocities would lack the sliding
    // part.
    const double t0 = m->Rack.t[1], v0 = m->Rack.v[1];
    const std::vector<const tSuspMBS_Pnt*> pts = allPoints(m.get());
    // Moves the record to the state at time e along constant rates and returns three numbers per
    // point. It changes the record's coordinates but leaves the rates alone.
    auto positions = [&](double e) {
        for (int k = 0; k < NQ; k++)
            Dwx_q(m.get(), k) = q[k] + e * qp[k];
        m->Rack.t[1] = t0 + e * v0;
        Susp_DoubleWishboneExtend_MV_Kin_Calc(m.get());
        std::vector<double> r;
        for (const tSuspMBS_Pnt* p : pts)
            r.insert(r.end(), p->t_0, p->t_0 + 3);
        return r;
    };
    const double e = 1e-5;
    const std::vector<double> up = positions(e), dn = positions(-e);
    // The last call left the record at -e. This one brings back the state and recomputes v_0
    // there, which is what the differences are compared with.
    positions(0.0);
    double scale = 0.0;
    for (const tSuspMBS_Pnt* p : pts)
        for (int c = 0; c < 3; c++)
            scale = std::max(scale, std::abs(p->v_0[c]));
    // Guards against a pass with all velocities near zero, where the tolerance would prove
    // nothing. The central difference errs with the square of e, about 1e-10, far below the
    // allowed 1e-6 of the scale.
    ASSERT_GT(scale, 0.1);
    for (size_t k = 0; k < pts.size(); k++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(pts[k]->v_0[c], (up[3 * k + c] - dn[3 * k + c]) / (2 * e), 1e-6 * scale)
                << "point " << k << " component " << c;
}

TEST(DwExtA, ZeroAngleEntriesAndForceOnlyZeros)
{
    std::mt19937 rng(1694);
    auto m = Dwx_New(rng);
    ASSERT_NE(m, nullptr);
    tDwx* r = m.get();
    // Without toe and camber the left wheel's axes are parallel to the carrier's, so its inertia
    // can be added below without turning it first.
    r->S[0].StaticToe = r->S[0].StaticCamber = 0.0;
    Dwx_Eval(r, 0.001);
    const double mL = sideMass(r, 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(A(r, i, i), mL, 1e-13 * mL);
        EXPECT_NEAR(A(r, 3 + i, 3 + i), sideMass(r, 1), 1e-13 * mL);
        EXPECT_NEAR(A(r, 6 + i, 6 + i), r->SteerBox.mass + r->SteerRack.mass, 1e-13 * mL);
        EXPECT_NEAR(A(r, 9 + i, 9 + i), subframeMass(r), 1e-13 * mL);
    }
    /* the left carrier tree's offsets from the carrier's centre of gravity */
    const tSuspDWX_Side& S = r->S[0];
    double d[4][3];
    const tMassBody* b[4] = {&S.Wheel, &S.WishLow, &S.WishUpp, &S.SteerRod};
    for (int c = 0; c < 3; c++) {
        d[0][c] = S.Carrier2Wheel[c];
        // From the carrier's centre to the joint, then back from the joint to the part's own
        // centre. A joint at 0.10 and an own offset of -0.25 put the part's centre at 0.35.
        d[1][c] = S.Carrier2WishLow[c] - S.WishLow2Carrier[c];
        d[2][c] = S.Carrier2WishUpp[c] - S.WishUpp2Carrier[c];
        d[3][c] = S.Carrier2StrRod[c] - S.StrRod2Carrier[c];
    }
    double mdx = 0, mdy = 0, mdz = 0, izz = S.Carrier.I[2][2];
    for (int k = 0; k < 4; k++) {
        mdx += b[k]->mass * d[k][0], mdy += b[k]->mass * d[k][1], mdz += b[k]->mass * d[k][2];
        // The parallel axis rule for the z axis: own inertia plus mass times the squared distance
        // in the x-y plane.
        izz += b[k]->I[2][2] + b[k]->mass * (d[k][0] * d[k][0] + d[k][1] * d[k][1]);
    }
    // The signs in these six lines follow from the cross product of a unit rate with the offset.
    // Row 23 turns about z and gives (-dy, dx, 0), row 24 about x gives (0, -dz, dy), row 25 about
    // y gives (dz, 0, -dx).
    EXPECT_NEAR(A(r, 23, 0), -mdy, 1e-12);
    EXPECT_NEAR(A(r, 23, 1), mdx, 1e-12);
    EXPECT_NEAR(A(r, 24, 1), -mdz, 1e-12);
    EXPECT_NEAR(A(r, 24, 2), mdy, 1e-12);
    EXPECT_NEAR(A(r, 25, 0), mdz, 1e-12);
    EXPECT_NEAR(A(r, 25, 2), -mdx, 1e-12);
    EXPECT_NEAR(A(r, 23, 23), izz, 1e-12);
    double e[3];
    for (int c = 0; c < 3; c++)
        e[c] = S.StBar2StLink[c] - S.StLink2StBar[c];
    // Coordinate 22 turns the left bar about y and carries the link along, so the link adds its
    // own inertia and its mass times the squared distance in the x-z plane.
    EXPECT_NEAR(A(r, 22, 22), S.StabiBar.I[1][1] + S.StabiLink.I[1][1] +
                                  S.StabiLink.mass * (e[0] * e[0] + e[2] * e[2]), 1e-12);
    // Translations along different axes do not couple, and the angles 23, 37, 40 and 42 turn about
    // the vertical, so they move nothing along z.
    const int zeroAt[][2] = {{1, 0}, {2, 0}, {2, 1}, {7, 6}, {10, 9}, {23, 2}, {37, 5}, {40, 8}, {42, 11}};
    for (const auto& ik : zeroAt)
        EXPECT_EQ(A(r, ik[0], ik[1]), 0.0) << ik[0] << ", " << ik[1];

    /* at any angles, with dQdq and dQdqp zero: exactly the 288 force-only entries are 0.0 */
    const tMbsPlan* p = Susp_DoubleWishboneExtend_Plan();
    for (int trial = 0; trial < 3; trial++) {
        Dwx_RandomState(r, rng, 0.5, 2.0, 0.05);
        Dwx_Eval(r, 0.001);
        int zeros = 0;
        for (int e2 = 0; e2 < p->nPattern; e2++)
            zeros += A(r, p->patRow[e2], p->patCol[e2]) == 0.0;
        // The other 236 of the 524 entries hold mass terms, and random angles keep those from
        // vanishing by chance.
        EXPECT_EQ(zeros, 288);
    }
}

TEST(DwExtA, RackTravelEntersEightEntriesAndForceTermsApplyAsStated)
{
    std::mt19937 rng(1695);
    auto m = Dwx_New(rng);
    ASSERT_NE(m, nullptr);
    tDwx* r = m.get();
    Dwx_RandomState(r, rng, 0.5, 2.0, 0.05);
    Dwx_Eval(r, 0.001);
    std::vector<double> a0(r->A, r->A + NQ * NQ);
    r->Rack.t[1] += 0.03;
    Dwx_Eval(r, 0.001);
    // The travel shifts the rack's mass relative to the box, so only rows of the box angles
    // change. Entry (40, 8) is absent because a turn about the vertical gives no vertical motion
    // wherever the rack stands.
    const std::set<std::pair<int, int>> eight = {{40, 6}, {40, 7}, {40, 40}, {41, 6},
                                                 {41, 7}, {41, 8}, {41, 40}, {41, 41}};
    for (int i = 0; i < NQ; i++)
        for (int k = 0; k <= i; k++) {
            if (eight.count({i, k}))
                EXPECT_NE(A(r, i, k), a0[i * NQ + k]) << i << ", " << k;
            else
                EXPECT_EQ(A(r, i, k), a0[i * NQ + k]) << i << ", " << k;
        }
    /* products of inertia, the wheels' Iyy, translations and rates leave A as it is */
    std::vector<double> a1(r->A, r->A + NQ * NQ);
    for (int k = 0; k < Dwx_NBody; k++)
        Dwx_Body(r, k)->I[0][1] += 0.7, Dwx_Body(r, k)->I[2][1] -= 0.3;
    r->S[0].Wheel.I[1][1] *= 3.0;
    r->S[1].Wheel.I[1][1] *= 5.0;
    for (int k = 0; k < 12; k++)
        Dwx_q(r, k) += 0.01;
    for (int k = 0; k < NQ; k++)
        Dwx_qp(r, k) *= -2.0;
    Dwx_Eval(r, 0.001);
    for (int k = 0; k < NQ * NQ; k++)
        EXPECT_EQ(r->A[k], a1[k]) << k;

    /* force-only entries carry only their correction terms; the upper triangle never enters */
    Dwx_RandomTerms(r, rng, 1e5);
    // Huge values in the upper triangles would spoil any entry that read them by mistake.
    for (int i = 0; i < NQ; i++)
        for (int k = i + 1; k < NQ; k++)
            r->dQdq[i * NQ + k] = 1e9, r->dQdqp[i * NQ + k] = -1e9;
    const double h = 0.002, f = 0.6, c = f * h;
    Dwx_Eval(r, h, f);
    const tMbsPlan* p = Susp_DoubleWishboneExtend_Plan();
    int forceOnly = 0;
    for (int e = 0; e < p->nPattern; e++) {
        const int ij = p->patRow[e] * NQ + p->patCol[e];
        // With h = 0.002 and f = 0.6, c is 0.0012. A dQdq entry of 1e5 then counts 1.44e-6 * 1e5 =
        // 0.144 and a dQdqp entry of the same size 120, both subtracted from the mass term.
        const double corr = c * c * r->dQdq[ij] + c * r->dQdqp[ij];
        // The matrix a1 was assembled with zero force terms, so a 0.0 there marks an entry without
        // a mass term.
        if (a1[ij] == 0.0) {
            forceOnly++;
            EXPECT_NEAR(r->A[ij], -corr, 1e-14 * std::abs(corr)) << ij;
        } else {
            EXPECT_NEAR(r->A[ij], a1[ij] - corr, 1e-13 * (std::abs(a1[ij]) + std::abs(corr))) << ij;
        }
    }
    EXPECT_EQ(forceOnly, 288);
    /* off the pattern nothing is written */
    for (int i = 0; i < NQ; i++)
        for (int k = 0; k < NQ; k++)
            if (k > i || !p->inPattern[i][k]) {
                EXPECT_EQ(r->A[i * NQ + k], 0.0) << i << ", " << k;
            }
}

TEST(DwExtA, CarrierLastAngleWithItsWheelAlone)
{
    std::mt19937 rng(1696);
    for (int s = 0; s < 2; s++) {
        auto m = Dwx_New(rng);
        ASSERT_NE(m, nullptr);
        tDwx* r = m.get();
        for (int k = 0; k < Dwx_NBody; k++)
            *Dwx_Body(r, k) = tMassBody{};
        tMassBody& C = *Dwx_Body(r, 5 * s);
        tMassBody& W = *Dwx_Body(r, 5 * s + 1);
        C.mass = 12.0, C.I[1][1] = 0.4;
        W.mass = 20.0, W.I[0][0] = 0.9, W.I[1][1] = 1.7, W.I[2][2] = 0.8;
        tSuspDWX_Side& S = r->S[s];
        // Without x and z offsets the wheel's mass adds nothing about the y axis; the remaining y
        // offset has no lever there. Only the inertias are left.
        S.Carrier2Wheel[0] = S.Carrier2Wheel[2] = 0.0;
        S.StaticToe = s ? -0.07 : 0.05;
        S.StaticCamber = s ? 0.03 : -0.04;
        Dwx_RandomState(r, rng, 0.4, 0.0, 0.0);
        Dwx_Eval(r, 0.001);
        const int row = s ? 39 : 25;
        const double st = std::sin(S.StaticToe), sc = std::sin(S.StaticCamber),
                     ct = std::cos(S.StaticToe);
        // The squares are the components of the carrier's y axis along the wheel's x and z axes;
        // the wheel's Iyy of 1.7 does not enter. On the left, toe 0.05 and camber -0.04 give 0.4 +
        // 0.00225 + 0.00128 = 0.40352. The last angle's axis is fixed in the carrier, so the
        // random angles have no influence.
        EXPECT_NEAR(A(r, row, row), 0.4 + 0.9 * st * st + 0.8 * sc * sc * ct * ct, 1e-14) << s;
    }
}

TEST(DwExtB, RestGravityRackAccelerationBarTorqueAndSingleForces)
{
    std::mt19937 rng(1697);
    auto m = Dwx_New(rng);
    ASSERT_NE(m, nullptr);
    tDwx* r = m.get();
    Dwx_Eval(r, 0.001);
    for (int i : {0, 1, 3, 4, 6, 7, 9, 10})
        EXPECT_EQ(r->B[i], 0.0) << i;
    EXPECT_NEAR(r->B[2], -G * sideMass(r, 0), 1e-12);
    EXPECT_NEAR(r->B[5], -G * sideMass(r, 1), 1e-12);
    EXPECT_NEAR(r->B[8], -G * (r->SteerBox.mass + r->SteerRack.mass), 1e-12);
    EXPECT_NEAR(r->B[11], -G * subframeMass(r), 1e-12);
    const std::vector<double> b0(r->B, r->B + NQ);

    /* the rack's acceleration alone */
    const double ay = 2.5, mr = r->SteerRack.mass;
    const double* c = r->StrBox2StrRack;
    r->Rack.a[1] = ay;
    Dwx_Eval(r, 0.001);
    for (int i = 0; i < NQ; i++) {
        // The prescribed acceleration goes to the right side as an inertia force on the rack, with
        // its lever arms in the box angles about z and x. A rack of mass 4 would give -10 in row
        // 7.
        const double want = i == 7 ? -mr * ay : i == 40 ? -mr * c[0] * ay : i == 41 ? mr * c[2] * ay : 0.0;
        EXPECT_NEAR(r->B[i] - b0[i], want, 1e-12) << i;
    }
    /* with all rates zero the rack rate changes nothing */
    r->Rack.v[1] = 0.7;
    // The rack's rate enters through products with turning rates, so it must drop out to the bit
    // while those are zero.
    std::vector<double> ba(r->B, r->B + NQ);
    Dwx_Eval(r, 0.001);
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(r->B[i], ba[i]) << i;
    r->Rack.a[1] = r->Rack.v[1] = 0.0;

    /* the bar torque: rows 22 and 36, scaled by the bar axis' y component */
    for (double a : {0.0, 0.3}) {
        Dwx_q(r, 44) = a;
        Dwx_Eval(r, 0.001);
        const std::vector<double> base(r->B, r->B + NQ);
        r->Trq_y = 40.0;
        Dwx_Eval(r, 0.001);
        for (int i = 0; i < NQ; i++) {
            // The torque acts with opposite signs on the two bar halves. Tilting the axis by
            // coordinate 44 leaves its y component cos(0.3) = 0.9553, so 40 becomes 38.21.
            const double want = i == 22 ? 40.0 * std::cos(a) : i == 36 ? -40.0 * std::cos(a) : 0.0;
            EXPECT_NEAR(r->B[i] - base[i], want, 1e-11) << a << " " << i;
        }
        r->Trq_y = 0.0;
    }

    /* at a random state without rates: single forces reach their rows only */
    Dwx_RandomState(r, rng, 0.4, 0.0, 0.05);
    for (int k = 0; k < NQ; k++)
        Dwx_qp(r, k) = 0.0;
    r->Rack.v[1] = r->Rack.a[1] = 0.0;
    Dwx_Eval(r, 0.001);
    const std::vector<double> base(r->B, r->B + NQ);
    r->S[0].Frc2Wheel = 3000.0;
    Dwx_Eval(r, 0.001);
    for (int i = 0; i < NQ; i++) {
        // The wheel force is vertical: it enters the z translation in full and turns the carrier
        // in rows 24 and 25. Row 23 turns about the vertical, where such a force has no moment.
        if (i == 2) {
            EXPECT_NEAR(r->B[i] - base[i], 3000.0, 1e-10);
        } else if (i != 24 && i != 25) {
            EXPECT_EQ(r->B[i], base[i]) << i;
        }
    }
    r->S[0].Frc2Wheel = 0.0;
    /* a wishbone-to-subframe bushing: +F on the subframe, -F on the left carrier */
    tSuspMBS_Bush& bu = r->S[0].Bush[DWX_BUSH_LOWF];
    const double f[3] = {700.0, -300.0, 450.0};
    std::memcpy(bu.Frc, f, sizeof f);
    Susp_DoubleWishboneExtend_MV_Kin_Calc(r);
    double G1[9], F[3];
    const double* Rw = r->S[0].WishLowS.Tr2Fr0;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            G1[3 * i + j] = Rw[3 * i] * bu.TrFrBush2Bdy[j] + Rw[3 * i + 1] * bu.TrFrBush2Bdy[3 + j] +
                            Rw[3 * i + 2] * bu.TrFrBush2Bdy[6 + j];
    // The force is given in bushing axes. It goes through the bushing's mounting into the wishbone
    // and through the wishbone's rotation into frame 0, where the translation rows are written.
    for (int i = 0; i < 3; i++)
        F[i] = G1[3 * i] * f[0] + G1[3 * i + 1] * f[1] + G1[3 * i + 2] * f[2];
    Susp_DoubleWishboneExtend_MV_Dyn_Calc(r, 0.001, 0.6);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(r->B[9 + k] - base[9 + k], F[k], 1e-9) << k;
        EXPECT_NEAR(r->B[k] - base[k], -F[k], 1e-9) << k;
        EXPECT_EQ(r->B[3 + k], base[3 + k]) << k;
        EXPECT_EQ(r->B[6 + k], base[6 + k]) << k;
    }
    for (int i = 15; i < 20; i++)
        EXPECT_EQ(r->B[i], base[i]) << i;
}

TEST(DwExtB, RowsWithoutGravityAndTheImplicitTerm)
{
    std::mt19937 rng(1698);
    auto m = Dwx_New(rng);
    ASSERT_NE(m, nullptr);
    tDwx* r = m.get();
    for (int trial = 0; trial < 3; trial++) {
        Dwx_RandomState(r, rng, 0.5, 0.0, 0.05);
        for (int k = 0; k < NQ; k++)
            Dwx_qp(r, k) = 0.0;
        r->Rack.v[1] = r->Rack.a[1] = 0.0;
        Dwx_Eval(r, 0.001);
        // These angles turn about the vertical whatever the later angles are, so gravity has no
        // moment in them and the value is exactly zero.
        for (int i : {23, 37, 40, 42})
            EXPECT_EQ(r->B[i], 0.0) << i;
    }
    /* a stored dQdq entry (k > i) reaches B[i] and B[k] with the rates of the other; dQdqp and
     * the upper triangle do not reach B */
    Dwx_RandomState(r, rng, 0.3, 2.0, 0.05);
    Dwx_RandomLoads(r, rng, 500.0);
    const double h = 0.001, f = 0.6;
    Dwx_Eval(r, h, f);
    const std::vector<double> base(r->B, r->B + NQ);
    const tMbsPlan* p = Susp_DoubleWishboneExtend_Plan();
    for (int i = 0; i < NQ; i++)
        for (int k = 0; k < NQ; k++) {
            if (k > i)
                r->dQdq[i * NQ + k] = 1e7;
            r->dQdqp[i * NQ + k] = 3e5;
        }
    Dwx_Eval(r, h, f);
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(r->B[i], base[i]) << i;
    const int i = 9, k = 42;
    // An entry outside the pattern is not read, and the check below would then fail for the wrong
    // reason.
    ASSERT_TRUE(p->inPattern[k][i]);
    const double dd = 2e4;
    r->dQdq[k * NQ + i] += dd;
    Dwx_Eval(r, h, f);
    for (int j = 0; j < NQ; j++) {
        // The factor f * h * dd is 0.6 * 0.001 * 2e4 = 12, so a rate of 1.5 in coordinate 42 adds
        // 18 to B[9]. The entry is stored once but stands for both triangles, hence the second
        // row.
        const double want = j == i ? f * h * Dwx_qp(r, k) * dd : j == k ? f * h * Dwx_qp(r, i) * dd : 0.0;
        EXPECT_NEAR(r->B[j] - base[j], want, 1e-9 * (1 + std::abs(base[j]))) << j;
    }
}

TEST(DwExtSolve, RecordUnchangedDiagonalUnitColumnsAndZeroPivot)
{
    std::mt19937 rng(1699);
    auto m = Dwx_New(rng);
    ASSERT_NE(m, nullptr);
    tDwx* r = m.get();
    const tMbsPlan* p = Susp_DoubleWishboneExtend_Plan();
    Dwx_RandomState(r, rng, 0.4, 2.0, 0.05);
    Dwx_RandomLoads(r, rng, 500.0);
    /* force terms couple the steering box with both carriers */
    Dwx_RandomTerms(r, rng, 1e4);
    Dwx_Eval(r, 0.001);
    /* A and B stay as the assembly left them; the accelerations solve the system */
    const std::vector<double> a0(r->A, r->A + NQ * NQ), b0(r->B, r->B + NQ);
    double x[NQ];
    // Repeats the solution with the same inputs, so it must reproduce the record's accelerations
    // to the bit. The factors go into the work area r->Mbs, not into A.
    Mbs_Solve(p, r->A, r->B, &r->Mbs, x);
    EXPECT_EQ(std::memcmp(a0.data(), r->A, sizeof r->A), 0);
    EXPECT_EQ(std::memcmp(b0.data(), r->B, sizeof r->B), 0);
    double bmax = 0.0;
    for (int i = 0; i < NQ; i++) {
        EXPECT_EQ(x[i], Dwx_qpp(r, i)) << i;
        bmax = std::max(bmax, std::abs(r->B[i]));
    }
    // Completes the lower triangle to the full symmetric matrix for the residual and the
    // unit-column checks.
    auto sym = [&](int i, int k) { return i >= k ? r->A[i * NQ + k] : r->A[k * NQ + i]; };
    for (int i = 0; i < NQ; i++) {
        double res = -r->B[i];
        for (int k = 0; k < NQ; k++)
            res += sym(i, k) * x[k];
        EXPECT_NEAR(res, 0.0, 1e-9 * bmax) << i;
    }
    /* the fill-in positions carry values after the solution, though A has none there */
    for (int k = 0; k < 2 * p->nFillPairs; k++)
        EXPECT_NE(r->Mbs.a[p->fillPos[k]], 0.0) << k;
    /* the upper triangle and off-pattern places do not enter */
    std::vector<double> junk(a0);
    for (int i = 0; i < NQ; i++)
        for (int k = 0; k < NQ; k++)
            if (k > i || !p->inPattern[i][k])
                junk[i * NQ + k] = 1e30;
    double xj[NQ];
    Mbs_Solve(p, junk.data(), b0.data(), &r->Mbs, xj);
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(xj[i], x[i]) << i;
    /* column j of A as the right side gives the unit vector j */
    for (int j : {0, 6, 15, 23, 40, 44}) {
        double bj[NQ];
        for (int i = 0; i < NQ; i++)
            bj[i] = sym(i, j);
        Mbs_Solve(p, r->A, bj, &r->Mbs, xj);
        for (int i = 0; i < NQ; i++)
            EXPECT_NEAR(xj[i], i == j ? 1.0 : 0.0, 1e-9) << j << " " << i;
    }
    /* a diagonal A: the reciprocal's product, the last row's quotient */
    std::vector<double> diag(NQ * NQ, 0.0);
    double bd[NQ];
    std::uniform_real_distribution<double> u(0.3, 7.0);
    for (int i = 0; i < NQ; i++)
        diag[i * NQ + i] = u(rng), bd[i] = u(rng) - 3.0;
    Mbs_Solve(p, diag.data(), bd, &r->Mbs, xj);
    // The product with a rounded reciprocal can differ from the quotient in the last bit, as 49 *
    // (1.0 / 49) does from 1. The expected value therefore follows the solver's own operations,
    // with a true division in the last row only.
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(xj[i], i == 44 ? bd[i] / diag[i * NQ + i] : bd[i] * (1.0 / diag[i * NQ + i])) << i;
    /* the first pivot zero: every acceleration NaN, nothing else happens */
    std::vector<double> z(a0);
    // Coordinate 15 is eliminated first, so the zero is met before any update could change it.
    // Callers recognize the failed solution by the NaN values.
    z[15 * NQ + 15] = 0.0;
    Mbs_Solve(p, z.data(), b0.data(), &r->Mbs, xj);
    for (int i = 0; i < NQ; i++)
        EXPECT_TRUE(std::isnan(xj[i])) << i;
}

} // namespace dwx_test
