// Projection numerics: foot points on one piece, s/t search over a line with its window and
// lateral rules, evaluation from (s, t), curvatures, index tracking and interval search.
#include "road/core/tests/roadTestUtil.h"
#include "road/eval/roadEval.h"
#include "road/eval/roadProject.h"
#include "road/geometry/roadLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using roadtest::RoadPtr;

namespace {

tRoadRefLinePiece straightPiece(double s, double len, double x0, double y0, double dx, double dy)
{
    tRoadRefLinePiece pc{};
    pc.id = -1;
    pc.s = s;
    pc.ds = len;
    pc.sNext = s + len;
    pc.tBound[0] = -2;
    pc.tBound[1] = 3;
    pc.x[0] = x0;
    pc.x[1] = dx;
    pc.y[0] = y0;
    pc.y[1] = dy;
    pc.nx[0] = -dy;
    pc.ny[0] = dx;
    return pc;
}

/* A cubic close to a quarter circle of radius 10 turning left from (0, 0) heading east. */
tRoadRefLinePiece arcPiece()
{
    tRoadRefLinePiece pc{};
    double P0[2] = {0, 0}, P1[2] = {10, 10}, T0[2] = {1, 0}, T1[2] = {0, 1};
    roadHermiteCurve2D(P0, P1, T0, T1, 1, 1, &pc);
    pc.tBound[0] = 1e9;
    pc.tBound[1] = -1e9;
    return pc;
}

/* A line along x of n straight pieces of length 10 (and the closing node). */
struct Line {
    tRoadRefLine rl{};
    explicit Line(int n)
    {
        rl.Pieces.Kind = NK_RefLinePoint;
        rl.Pieces.OwnerId = -1;
        rl.StartPos[2] = 4.5;
        for (int i = 0; i <= n; ++i) {
            tRoadRefLinePiece pc = straightPiece(10.0 * i, i < n ? 10 : 0, 10.0 * i, 0, 1, 0);
            roadNodeListInsert(nullptr, &rl.Pieces, pc.s, &pc, -1);
        }
        rl.Length = 10.0 * n;
    }
    ~Line() { roadNodeListClear(nullptr, &rl.Pieces); }
};

TEST(RoadProject, QuickExitsOnTheEndNormals)
{
    const tRoadRefLinePiece arc = arcPiece();
    double u = -1, t = 0;
    const double onStartNormal[2] = {0, 3};
    EXPECT_EQ(roadSegProjectPoint(&arc, 15, 1e-6, nullptr, 0.7 * arc.ds, onStartNormal, &u, &t), 1);
    EXPECT_EQ(u, 0);
    EXPECT_NEAR(t, 3, 1e-12);
    const double onEndNormal[2] = {13, 10};   // 3 m to the right at the end
    EXPECT_EQ(roadSegProjectPointStd(&arc, 0.1, onEndNormal, &u, &t), 1);
    EXPECT_EQ(u, arc.ds);
    EXPECT_NEAR(t, -3, 1e-9);
}

TEST(RoadProject, NewtonFindsTheFootPoint)
{
    const tRoadRefLinePiece arc = arcPiece();
    for (double q : {0.2, 0.5, 0.8}) {
        for (double off : {-1.5, 0.0, 2.5}) {
            // Point at a known offset along the unit normal of the curve.
            double on[2], tan[2];
            roadSegCalcXY(&arc, q * arc.ds, 0, on, tan);
            const double p[2] = {on[0] - off * tan[1], on[1] + off * tan[0]};
            double u = 0, t = 0;
            const int n = roadSegProjectPoint(&arc, 15, 1e-9, nullptr, 0.5 * arc.ds, p, &u, &t);
            ASSERT_GE(n, 1);
            EXPECT_NEAR(u, q * arc.ds, 1e-7);
            EXPECT_NEAR(t, off, 1e-7);
            // From the last u a point moved a little needs one or two steps.
            const double moved[2] = {p[0] + 0.01, p[1]};
            EXPECT_LE(roadSegProjectPointQuick(&arc, u, moved, &u, &t), 3);
        }
    }
}

/* A Newton step that ends a hair outside the piece (within the 1e-9 the iteration allows, off
 * the end normals) is clamped onto the end, and the foot point is taken there: the same u and t
 * bit for bit as a projection that starts at the end and stops at once. */
TEST(RoadProject, FootJustPastAnEndIsTakenAtTheEnd)
{
    const tRoadRefLinePiece pc = straightPiece(0, 10, 1, 2, 8, 8);
    const double len = std::sqrt(128.0);
    for (const double uFoot : {-5e-10, 10 + 5e-10}) {
        const double p[2] = {1 + 8 * uFoot - 2 * 8 / len, 2 + 8 * uFoot + 2 * 8 / len};
        const double end = uFoot < 0 ? 0.0 : 10.0;
        double u = -1, t = 0, uEnd = -1, tEnd = 0;
        EXPECT_EQ(roadSegProjectPoint(&pc, 15, 1e-6, nullptr, 5, p, &u, &t), 2) << uFoot;
        EXPECT_EQ(roadSegProjectPoint(&pc, 15, 1e-6, nullptr, end, p, &uEnd, &tEnd), 1);
        EXPECT_EQ(u, end);
        EXPECT_EQ(uEnd, end);
        EXPECT_EQ(t, tEnd) << uFoot;
        EXPECT_NEAR(t, 2, 1e-7);
    }
}

/* One kept end record serves a sequence of pieces and of changes to one piece in place (a
 * coefficient one ulp off, a zero's sign, the length, a NaN, an infinity): every projection
 * through it gives the plain projection's code, u and t bit for bit. The point (0, 5) lies on
 * the start normal of the first piece only, so end data kept across the move of the piece would
 * answer u = 0. */
TEST(RoadProject, KeptEndDataFollowEveryChangeOfThePiece)
{
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    tRoadSegEnds ends{};
    std::vector<tRoadRefLinePiece> states;
    tRoadRefLinePiece pc = straightPiece(0, 10, 0, 0, 1, 0);
    states.push_back(pc);
    pc.x[0] = 1;                       /* moved: (0, 5) is off its start normal */
    states.push_back(pc);
    pc.x[0] = 0;
    pc.x[1] = 0.6;                     /* turned, still straight: another derivative square */
    pc.y[1] = 0.8;
    pc.nx[0] = -0.8;
    pc.ny[0] = 0.6;
    states.push_back(pc);
    pc.x[1] = 2;                       /* stretched along x */
    pc.y[1] = 0;
    pc.nx[0] = 0;
    pc.ny[0] = 2;
    states.push_back(pc);
    pc.x[1] = 1;
    pc.nx[0] = -0.0;
    pc.ny[0] = 1;
    pc.x[3] = std::nextafter(0.0, 1.0);
    states.push_back(pc);
    pc.x[3] = -0.0;
    states.push_back(pc);
    pc.x[3] = 0;
    pc.ds = 9;                         /* (9, -4) now on the end normal */
    states.push_back(pc);
    pc.ny[2] = std::nan("");
    states.push_back(pc);
    pc.ny[2] = 0;
    pc.y[3] = INFINITY;
    states.push_back(pc);
    states.push_back(arcPiece());
    states.push_back(states[0]);
    const double points[][2] = {{0, 5}, {10, -4}, {9, -4}, {4.5, 1}, {-3, 2}, {13, 10}, {5, 5}};
    /* A second record is handed the road's finish: each change of the piece comes with a new
     * one, and within a finish the record alternates with another piece. */
    tRoadSegEnds kept{};
    const tRoadRefLinePiece other = straightPiece(0, 10, 0, 5, 0, 1);
    uint32_t finish = 0;
    int n = 0;
    for (int round = 0; round < 2; ++round) {
        for (const tRoadRefLinePiece& st : states) {
            /* the record is checked against the piece it is handed, here always at one address */
            pc = st;
            ++finish;
            for (const auto& p : points) {
                for (const double u0 : {0.0, 0.3 * pc.ds, pc.ds}) {
                    double u = -7, t = -7, uk = -7, tk = -7, uf = -7, tf = -7, uo = -7, to = -7;
                    const int rv = roadSegProjectPoint(&pc, 15, 1e-7, nullptr, u0, p, &u, &t);
                    const int rk =
                        roadSegProjectPointEnds(&pc, &ends, 15, 1e-7, nullptr, u0, p, &uk, &tk);
                    const int rf = roadSegProjectPointEnds(&pc, &kept, 15, 1e-7, nullptr, u0, p,
                                                           &uf, &tf, finish);
                    const int ro = roadSegProjectPointEnds(&other, &kept, 15, 1e-7, nullptr, u0, p,
                                                           &uo, &to, finish);
                    double ue = -7, te = -7;
                    const int re = roadSegProjectPoint(&other, 15, 1e-7, nullptr, u0, p, &ue, &te);
                    SCOPED_TRACE(::testing::Message() << "state " << &st - states.data() << " p "
                                                      << p[0] << "," << p[1] << " u0 " << u0);
                    EXPECT_EQ(rk, rv);
                    EXPECT_TRUE(same(uk, u)) << uk << " " << u;
                    EXPECT_TRUE(same(tk, t)) << tk << " " << t;
                    EXPECT_EQ(rf, rv);
                    EXPECT_TRUE(same(uf, u)) << uf << " " << u;
                    EXPECT_TRUE(same(tf, t)) << tf << " " << t;
                    EXPECT_EQ(ro, re);
                    EXPECT_TRUE(same(uo, ue)) << uo << " " << ue;
                    EXPECT_TRUE(same(to, te)) << to << " " << te;
                    n += rv == 1 && (u == 0 || u == pc.ds);
                }
            }
        }
    }
    EXPECT_GT(n, 0);   /* end-normal exits were among the cases */
}

/* The kept projection's shortcuts for a straight piece and a constant normal, taken without a
 * finiteness test where u is known finite (a Newton step that passed its own, a foot the
 * iteration stopped at), give the plain projection's code, u and t bit for bit: from starts
 * inside, outside, at the ends and not finite, for points that take several steps, lie beyond
 * the ends or are not finite, on pieces whose length is not finite. */
TEST(RoadProject, KeptShortcutsAtKnownFiniteUGiveThePlainProjection)
{
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const double inf = INFINITY, nan = NAN;
    std::vector<tRoadRefLinePiece> pieces = {straightPiece(0, 10, 1, 2, 0.6, 0.8),
                                             straightPiece(0, 10, -3, 0, -1, 1e-3)};
    for (const double len : {inf, -inf, nan, 1e300})
        pieces.push_back(straightPiece(0, len, 1, 2, 0.6, 0.8));
    pieces.push_back(arcPiece());
    const double points[][2] = {{4, 9},  {-20, 1}, {30, 40}, {5, -3}, {1e200, 1},
                                {inf, 2}, {3, nan}, {-inf, -inf}};
    int steps = 0;
    for (const tRoadRefLinePiece& pc : pieces) {
        for (const auto& p : points) {
            for (const double u0 : {0.0, 0.5, 7.0, 10.0, -4.0, 25.0, inf, -inf, nan}) {
                tRoadSegEnds kept{};
                double u = -7, t = -7, uk = -7, tk = -7;
                const int rv = roadSegProjectPoint(&pc, 15, 1e-7, nullptr, u0, p, &u, &t);
                const int rk =
                    roadSegProjectPointEnds(&pc, &kept, 15, 1e-7, nullptr, u0, p, &uk, &tk, 1);
                SCOPED_TRACE(::testing::Message() << "piece " << &pc - pieces.data() << " p "
                                                  << p[0] << "," << p[1] << " u0 " << u0);
                EXPECT_EQ(rk, rv);
                EXPECT_TRUE(same(uk, u)) << uk << " " << u;
                EXPECT_TRUE(same(tk, t)) << tk << " " << t;
                steps += rv > 1;
            }
        }
    }
    EXPECT_GT(steps, 20);   /* projections that took Newton steps were among the cases */
}

/* The kept record's straight-piece tangents are the tangent the derivative formula gives at
 * every finite u (either sign, zeros, beyond the piece), in both forms (divided by the length,
 * times its reciprocal); a piece where that could depend on u (a -0 first coefficient, a -0
 * higher one, a curve) or whose length vanishes or is not finite is not taken as straight. */
TEST(RoadProject, StraightPieceTangentIsTheDerivativesAtEveryU)
{
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    struct Case {
        double x1, y1, x2, y3;
        bool straight;
    } const cases[] = {
        {3, 4, 0, 0, true},       {1, 0, 0, 0, true},         {0, -2, 0, 0, true},
        {1, -0.0, 0, 0, false},   {-0.0, 1, 0, 0, false},     {1, 1, -0.0, 0, false},
        {1, 1, 0, -0.0, false},   {1, 1, 1e-300, 0, false},   {0, 0, 0, 0, false},
        {1e-200, 1e-200, 0, 0, false}, {INFINITY, 1, 0, 0, false}, {NAN, 1, 0, 0, false},
        {-7.5, 1e-12, 0, 0, true},
    };
    for (const Case& c : cases) {
        tRoadRefLinePiece pc = straightPiece(0, 10, 2, 3, c.x1, c.y1);
        pc.x[2] = c.x2;
        pc.y[3] = c.y3;
        tRoadSegEnds ends{};
        double u = 0, t = 0;
        const double p[2] = {5, 1};
        roadSegProjectPointEnds(&pc, &ends, 15, 1e-7, nullptr, 5, p, &u, &t);
        EXPECT_EQ(ends.For, &pc);
        EXPECT_EQ(ends.Straight != 0, c.straight) << c.x1 << " " << c.y1 << " " << c.x2;
        if (!ends.Straight)
            continue;
        for (const double uu : {0.0, -0.0, 5e-324, -5e-324, -1e-9, 3.25, 10.0, 1e6, -1e6}) {
            const double dx = (3.0 * pc.x[3] * uu + 2.0 * pc.x[2]) * uu + pc.x[1];
            const double dy = (3.0 * pc.y[3] * uu + 2.0 * pc.y[2]) * uu + pc.y[1];
            const double len = std::sqrt(dx * dx + dy * dy);
            ASSERT_GT(len, 0);
            EXPECT_TRUE(same(ends.Tan[0], dx / len) && same(ends.Tan[1], dy / len)) << uu;
            const double f = len >= 1e-9 ? 1 / len : len;
            EXPECT_TRUE(same(ends.TanR[0], dx * f) && same(ends.TanR[1], dy * f)) << uu;
        }
    }
}

/* The projection with a kept record evaluates a straight piece by its straight-line form: u,
 * t and the result are those of the projection that evaluates the cubics, bit for bit, for
 * points on and off the piece, on its end normals, far outside, at signed zeros and
 * non-finite coordinates, from start values of either sign, outside the piece or not finite,
 * with one or many iterations and with a band. */
TEST(RoadProject, StraightPieceProjectionIsTheCubicsBitForBit)
{
    struct Piece {
        double x0, y0, x1, y1;
    } const pieces[] = {{2, 3, 3, 4},       {0, 0, 1, 0},     {-5, 1e3, 0, -2},
                        {1e5, -1e5, -7.5, 1e-12}, {-0.0, -0.0, 0.6, -0.8}};
    const double points[][2] = {{5, 1},       {0, 0},         {-0.0, -0.0},  {2, 3},
                                {17, 23},     {-40, 7},       {1e4, -1e4},   {3.5, 1e-300},
                                {INFINITY, 1}, {1, -INFINITY}, {NAN, 0},     {5e-324, -5e-324}};
    const double starts[] = {0.0, -0.0, 5, 9.999999, 10, 12, -3, 1e300, NAN, INFINITY, -INFINITY};
    const double band[2] = {0.5, 0.25};
    int nStraight = 0, nCompared = 0;
    for (const Piece& pd : pieces) {
        const tRoadRefLinePiece pc = straightPiece(0, 10, pd.x0, pd.y0, pd.x1, pd.y1);
        for (const auto& p : points)
            for (const double u0 : starts)
                for (const int maxIter : {1, 15})
                    for (const double* b : {static_cast<const double*>(nullptr), band}) {
                        tRoadSegEnds ends{};
                        double u1 = -1, t1 = -1, u2 = -1, t2 = -1;
                        const int r1 = roadSegProjectPointEnds(&pc, &ends, maxIter, 1e-7, b, u0,
                                                               p, &u1, &t1);
                        const int r2 = roadSegProjectPoint(&pc, maxIter, 1e-7, b, u0, p, &u2, &t2);
                        nStraight += ends.Straight != 0;
                        nCompared++;
                        SCOPED_TRACE(testing::Message() << "piece " << pd.x1 << " " << pd.y1
                                                        << " p " << p[0] << " " << p[1]
                                                        << " u0 " << u0 << " iter " << maxIter);
                        EXPECT_EQ(r1, r2);
                        EXPECT_EQ(std::memcmp(&u1, &u2, sizeof u1), 0) << u1 << " " << u2;
                        EXPECT_EQ(std::memcmp(&t1, &t2, sizeof t1), 0) << t1 << " " << t2;
                    }
    }
    EXPECT_EQ(nStraight, nCompared);
}

/* The projection with a kept record takes the foot's normal of a piece whose normal is
 * constant from nx[0], ny[0]: the result is that of the projection evaluating the normal's
 * quadratics, bit for bit, for higher coefficients that are zeros of either sign or not quite
 * zero, zero, tiny, negative and non-finite first ones (a normal too short to give a foot
 * among them), on a straight and a curved piece, for points on and off the piece and at
 * non-finite coordinates. */
TEST(RoadProject, ConstantNormalFootIsTheQuadraticsBitForBit)
{
    struct Normal {
        double nx0, ny0, nx1, ny2;
    } const normals[] = {
        {-4, 3, -0.0, 0},     {-4, 3, 0, -0.0},       {-0.0, 1, -0.0, -0.0},  {0, -2, 0, 0},
        {1, -0.0, -0.0, 0},   {2e-10, 5e-10, 0, 0},   {2e-10, 1, -0.0, 0},    {1, 3e-10, 0, 0},
        {-4, 3, 1e-300, 0},   {-4, 3, 0, NAN},        {INFINITY, 1, 0, 0},    {NAN, 1, 0, 0},
        {-0.0, -0.0, 0, 0},   {0.7, -0.7, -0.0, -0.0},
    };
    const double points[][2] = {{5, 1}, {2, 3}, {17, 23}, {-40, 7}, {3.5, 1e-300}, {INFINITY, 1},
                                {NAN, 0}, {-0.0, -0.0}};
    const double starts[] = {0.0, 5, 10, -3, INFINITY};
    int nConst = 0;
    for (const bool curved : {false, true}) {
        for (const Normal& nm : normals) {
            tRoadRefLinePiece pc = straightPiece(0, 10, 2, 3, 3, 4);
            if (curved)
                pc.y[2] = 0.01;
            pc.nx[0] = nm.nx0;
            pc.ny[0] = nm.ny0;
            pc.nx[1] = nm.nx1;
            pc.ny[2] = nm.ny2;
            for (const auto& p : points)
                for (const double u0 : starts) {
                    tRoadSegEnds ends{};
                    double u1 = -1, t1 = -1, u2 = -1, t2 = -1;
                    const int r1 =
                        roadSegProjectPointEnds(&pc, &ends, 15, 1e-7, nullptr, u0, p, &u1, &t1);
                    const int r2 = roadSegProjectPoint(&pc, 15, 1e-7, nullptr, u0, p, &u2, &t2);
                    nConst += ends.ConstNormal != 0;
                    SCOPED_TRACE(testing::Message() << "normal " << nm.nx0 << " " << nm.ny0 << " "
                                                    << nm.nx1 << " " << nm.ny2 << " curved "
                                                    << curved << " p " << p[0] << " " << p[1]
                                                    << " u0 " << u0);
                    EXPECT_EQ(r1, r2);
                    EXPECT_EQ(std::memcmp(&u1, &u2, sizeof u1), 0) << u1 << " " << u2;
                    EXPECT_EQ(std::memcmp(&t1, &t2, sizeof t1), 0) << t1 << " " << t2;
                }
        }
    }
    EXPECT_GT(nConst, 0);
}

TEST(RoadProject, FailuresOutsideThePieceAndTheBand)
{
    const tRoadRefLinePiece pc = straightPiece(0, 10, 0, 0, 1, 0);
    double u = 0, t = 0;
    // Far beyond the end (but not on its normal): the iterate keeps leaving the piece.
    const double beyond[2] = {30, 0.5};
    const tRoadRefLinePiece arc = arcPiece();
    const double farAway[2] = {-40, -30};
    EXPECT_EQ(roadSegProjectPoint(&arc, 50, 1e-9, nullptr, 5, farAway, &u, &t), -1);
    EXPECT_GE(u, -0.01);
    EXPECT_EQ(roadSegProjectPoint(&pc, 50, 1e-9, nullptr, 5, beyond, &u, &t), -1);

    const double band[2] = {0.5, 0.5};
    const double inside[2] = {4, 3.4}, above[2] = {4, 3.6}, below[2] = {4, -2.6};
    EXPECT_GE(roadSegProjectPoint(&pc, 15, 1e-9, band, 5, inside, &u, &t), 1);
    EXPECT_EQ(roadSegProjectPoint(&pc, 15, 1e-9, band, 5, above, &u, &t), -2);
    EXPECT_NEAR(t, 3.6, 1e-12);   // the answer is there, only outside the band
    EXPECT_EQ(roadSegProjectPoint(&pc, 15, 1e-9, band, 5, below, &u, &t), -2);
    EXPECT_GE(roadSegProjectPoint(&pc, 15, 1e-9, nullptr, 5, above, &u, &t), 1);

    // x = u^2 + u along y = 0: at u = 1 the residual's derivative 9 + 2 (2 - 6.5) vanishes for
    // p = (6.5, 0.5), so no step is taken and u stays where it was, with or without a record.
    tRoadRefLinePiece bend = straightPiece(0, 10, 0, 0, 1, 0);
    bend.x[2] = 1;
    bend.ny[1] = 2;
    const double flatDerivative[2] = {6.5, 0.5};
    tRoadSegEnds ends{};
    EXPECT_EQ(roadSegProjectPoint(&bend, 15, 1e-9, nullptr, 1, flatDerivative, &u, &t), -1);
    EXPECT_EQ(u, 1);
    u = -7;
    EXPECT_EQ(roadSegProjectPointEnds(&bend, &ends, 15, 1e-9, nullptr, 1, flatDerivative, &u, &t), -1);
    EXPECT_EQ(u, 1);
}

TEST(RoadProject, CalcSTWindowAndLateralRules)
{
    Line line(4);
    const tRoadRefLine* rl = &line.rl;
    double s = 0, t = 0;
    int idx = 7;
    const double p[2] = {25, 1.5};
    ASSERT_EQ(roadRefLineCalcST(rl, p, &s, &t, 2.0, 15, 1e-9, nullptr, nullptr, nullptr, &idx), 0);
    EXPECT_NEAR(s, 25, 1e-9);
    EXPECT_NEAR(t, 1.5, 1e-12);
    EXPECT_EQ(idx, 2);
    // Without a link the lateral limit is |t| <= margin; a negative margin takes anything.
    const double aside[2] = {25, 40};
    EXPECT_EQ(roadRefLineCalcST(rl, aside, &s, &t, 2.0, 15, 1e-9, nullptr, nullptr, nullptr, &idx), -1);
    EXPECT_EQ(idx, -1);
    EXPECT_EQ(roadRefLineCalcST(rl, aside, &s, &t, -1, 15, 1e-9, nullptr, nullptr, nullptr, &idx), 0);
    EXPECT_NEAR(t, 40, 1e-9);

    const double lo = 10, hi = 20;
    const double atHi[2] = {20.0000000005, 0.3}, pastHi[2] = {20.01, 0.3};
    ASSERT_EQ(roadRefLineCalcST(rl, atHi, &s, &t, 1.0, 15, 1e-12, nullptr, &lo, &hi, nullptr), 0);
    EXPECT_EQ(s, 20.0);
    EXPECT_EQ(roadRefLineCalcST(rl, pastHi, &s, &t, 1.0, 15, 1e-12, nullptr, &lo, &hi, &idx), -1);
    EXPECT_EQ(idx, -1);
    const double beforeLo[2] = {9.5, 0};
    EXPECT_EQ(roadRefLineCalcST(rl, beforeLo, &s, &t, 1.0, 15, 1e-12, nullptr, &lo, &hi, nullptr), -1);

    // A start s searches forwards from its piece, then backwards.
    const double s0 = 35, early[2] = {4, -0.5};
    ASSERT_EQ(roadRefLineCalcST(rl, early, &s, &t, 1.0, 15, 1e-9, &s0, nullptr, nullptr, &idx), 0);
    EXPECT_NEAR(s, 4, 1e-9);
    EXPECT_EQ(idx, 0);
    const double negative = -5;
    EXPECT_EQ(roadRefLineCalcST(rl, early, &s, &t, 1.0, 15, 1e-9, &negative, nullptr, nullptr, nullptr), 0);

    Line single(0);
    EXPECT_EQ(roadRefLineCalcST(&single.rl, p, &s, &t, -1, 15, 1e-9, nullptr, nullptr, nullptr, &idx), -1);
}

TEST(RoadProject, CalcSTTakesAPointOnTheLineWithMarginZero)
{
    // Heading 90 degrees: cos is 6e-17, so t of a point on the line is a rounding error, not 0.
    tRoadRefLine rl{};
    rl.Pieces.Kind = NK_RefLinePoint;
    rl.Pieces.OwnerId = -1;
    const double dx = std::cos(M_PI / 2), dy = std::sin(M_PI / 2);
    for (int i = 0; i <= 3; ++i) {
        tRoadRefLinePiece pc = straightPiece(10.0 * i, i < 3 ? 10 : 0, 10.0 * i * dx, 10.0 * i, dx, dy);
        roadNodeListInsert(nullptr, &rl.Pieces, pc.s, &pc, -1);
    }
    rl.Length = 30;
    double s = 0, t = 1;
    const double on[2] = {15 * dx, 15};
    EXPECT_EQ(roadRefLineCalcST(&rl, on, &s, &t, 0.0, 15, 1e-9, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_NEAR(s, 15, 1e-9);
    EXPECT_NEAR(t, 0, 1e-12);
    const double off[2] = {-1e-6, 15};
    EXPECT_EQ(roadRefLineCalcST(&rl, off, &s, &t, 0.0, 15, 1e-9, nullptr, nullptr, nullptr, nullptr), -1);
    roadNodeListClear(nullptr, &rl.Pieces);
}

TEST(RoadProject, EvaluationHeightAndBorders)
{
    RoadPtr road(RoadNew());
    Line line(3);
    double xyz[3] = {0, 0, -7}, n[3] = {9, 9, 9}, d[3];
    // A line under no link or junction leaves height and normal alone.
    ASSERT_EQ(roadRefLineCalcXYZ(road.get(), &line.rl, 15, 2, xyz, n, d), 0);
    EXPECT_DOUBLE_EQ(xyz[0], 15);
    EXPECT_DOUBLE_EQ(xyz[1], 2);
    EXPECT_EQ(xyz[2], -7);
    EXPECT_EQ(n[0], 9);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[2], 0);
    EXPECT_EQ(roadRefLineCalcXYZ(road.get(), &line.rl, 30 + 1e-8, 0, xyz, n, d), -1);
    EXPECT_EQ(roadRefLineCalcXYZ(road.get(), &line.rl, -1e-10, 0, xyz, n, d), 0);

    // On a link without elevation pieces: the start height, flat.
    tRoadLink link{};
    line.rl.Link = &link;
    ASSERT_EQ(roadRefLineCalcXYZ(road.get(), &line.rl, 30, -1, xyz, n, d), 0);
    EXPECT_DOUBLE_EQ(xyz[0], 30);
    EXPECT_DOUBLE_EQ(xyz[1], -1);
    EXPECT_EQ(xyz[2], 4.5);
    EXPECT_EQ(n[2], 1);
    link.RefLine = line.rl;   // the link form reads the link's own line
    ASSERT_EQ(roadEvalLinkCalcXYZ(road.get(), &link, 10, 0, xyz, nullptr, d), 0);
    EXPECT_DOUBLE_EQ(xyz[0], 10);
    link.RefLine.Pieces = {};

    double b[2] = {5, 5};
    EXPECT_EQ(roadRefLineGetBordersT(road.get(), &line.rl, 5, b), -1);   // no border records
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 0);
    line.rl.Link = nullptr;
    b[0] = 5;
    EXPECT_EQ(roadRefLineGetBordersT(road.get(), &line.rl, 5, b), -1);
    EXPECT_EQ(b[0], 5);
}

TEST(RoadProject, Curvatures)
{
    const tRoadRefLinePiece straight = straightPiece(0, 10, 0, 0, 0.6, 0.8);
    EXPECT_EQ(roadSegCurvature(&straight, 3), 0);
    const tRoadRefLinePiece arc = arcPiece();
    for (double q : {0.1, 0.5, 0.9})   // a cubic only near the circle of curvature 0.1
        EXPECT_NEAR(roadSegCurvature(&arc, q * arc.ds), 0.1, 0.035);
    tRoadRefLinePiece right = arc;
    for (int i = 0; i < 4; ++i)
        right.y[i] = -arc.y[i];
    right.nx[0] = -right.y[1];
    right.nx[1] = -2 * right.y[2];
    right.nx[2] = -3 * right.y[3];
    EXPECT_NEAR(roadSegCurvature(&right, arc.ds / 2), -roadSegCurvature(&arc, arc.ds / 2), 1e-15);

    // Offset 0 is the piece itself; w(b) = c b^2 beside a straight along x is y = c x^2.
    const double none[4] = {0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(roadSegOffsetCurvature(&arc, 4, none, 4), roadSegCurvature(&arc, 4));
    const tRoadRefLinePiece xAxis = straightPiece(0, 10, 0, 0, 1, 0);
    const double parabola[4] = {0, 0, 0.25, 0};
    EXPECT_NEAR(roadSegOffsetCurvature(&xAxis, 0, parabola, 0), 0.5, 1e-15);
    const double constant[4] = {2, 0, 0, 0};
    EXPECT_EQ(roadSegOffsetCurvature(&xAxis, 5, constant, 5), 0);
}

TEST(RoadProject, IndexTrackFindsThePieceHoldingSFromAnyCachedIndex)
{
    Line line(4);   // pieces [0, 10), [10, 20), [20, 30), [30, 40]
    struct Case {
        int from;
        double s;
        int rv, idx;
    } cases[] = {
        {-1, 12, 0, 1},
        {1, 37, 0, 3},
        {3, 3, 0, 0},
        {0, 20, 0, 2},             // a border belongs to the later piece
        {1, 20 - 0.5e-9, 0, 2},
        {2, 20 - 2e-9, 0, 1},
        {3, -0.5e-9, 0, 0},
        {0, 40, 0, 3},
        {0, 40 + 1e-13, 0, 3},     // the end with rounding: the last piece, not the cached one
        {1, 40 + 0.5e-9, 0, 3},
        {3, 40 + 2e-9, -1, -1},    // beyond the line: no piece, not the cached one
        {3, 55, -1, -1},
        {3, -3, -1, -1},
        {-1, 41, -1, -1},
        {4, 35, 0, 3},             // the closing node or an index beyond are only guesses
        {99, 5, 0, 0},
        {2, std::nan(""), -1, -1},
    };
    for (const Case& c : cases) {
        int idx = c.from;
        EXPECT_EQ(roadSegIndexTrack(&line.rl, c.s, &idx), c.rv) << c.from << " " << c.s;
        EXPECT_EQ(idx, c.idx) << c.from << " " << c.s;
    }
    Line empty(0);   // one node, no piece
    int idx = 0;
    EXPECT_EQ(roadSegIndexTrack(&empty.rl, 0, &idx), -1);
    EXPECT_EQ(idx, -1);
}

TEST(RoadProject, IntervalSearch)
{
    const tRoadBumpInterval iv[4] = {{0, 10, 0, 0, 0, nullptr}, {10, 25, 0, 0, 0, nullptr},
                                     {25, 26, 0, 0, 0, nullptr}, {26, 40, 0, 0, 0, nullptr}};
    int idx = 9;
    EXPECT_EQ(roadSIntervalFind(iv, 1, 1000, &idx), 0);   // one record: no test
    EXPECT_EQ(idx, 0);
    struct Case {
        double s;
        int rc, idx;
    };
    for (const Case& c : {Case{5, 0, 0}, Case{25.5, 0, 2}, Case{40 + 5e-10, 0, 3},
                          Case{-5e-10, 0, 0}, Case{-1e-8, -1, -1}, Case{41, -1, -1}}) {
        EXPECT_EQ(roadSIntervalFind(iv, 4, c.s, &idx), c.rc) << c.s;
        EXPECT_EQ(idx, c.idx) << c.s;
    }
    EXPECT_EQ(roadSIntervalFind(iv, 0, 5, &idx), -1);
    EXPECT_EQ(idx, -1);
    EXPECT_EQ(roadSIntervalCmp(10 + 5e-10, &iv[0]), 0);
    EXPECT_EQ(roadSIntervalCmp(10.1, &iv[0]), 1);
}

} // namespace

namespace roadProjectMinMax {

uint64_t bitsOf(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

} // namespace roadProjectMinMax

/* The inline max and min give the C library's bits for every pair of a table of values: both
 * signs of zero in either order, infinities, subnormals, equal and neighbouring values, quiet
 * NaNs of both signs and other payloads on either side or both. */
TEST(RoadEvalMinMax, InlineMaxAndMinAreTheLibrarysBits)
{
    using roadProjectMinMax::bitsOf;
    double nanPayload;
    const uint64_t payload = 0x7ff8000000000123ULL;
    std::memcpy(&nanPayload, &payload, sizeof nanPayload);
    const double values[] = {0.0,      -0.0,     1.0,       -1.0,       5e-324,   -5e-324,
                             1e-300,   std::nextafter(1.0, 2.0), INFINITY,   -INFINITY,
                             NAN,      -NAN,     nanPayload, 3.25,       -7.5e12, 9.999999};
    /* through volatile pointers: the library's functions, not the compiler's own folding */
    using Fn = double (*)(double, double);
    Fn volatile fmaxLib = static_cast<Fn>(&std::fmax);
    Fn volatile fminLib = static_cast<Fn>(&std::fmin);
    for (const double a : values)
        for (const double b : values) {
            const double libMax = fmaxLib(a, b), libMin = fminLib(a, b);
            EXPECT_EQ(bitsOf(roadEvalFMax(a, b)), bitsOf(libMax)) << a << " " << b;
            EXPECT_EQ(bitsOf(roadEvalFMin(a, b)), bitsOf(libMin)) << a << " " << b;
        }
}


/* A piece of negative or NaN length clamps the start value outside [0, ds] or keeps a NaN: the
 * outside steps are taken from the first evaluation on, as for any step that leaves the piece.
 * Each case's code, u and t to the bit. */
TEST(RoadProject, APieceOfNoLengthStepsFromOutsideAtOnce)
{
    struct Case {
        double ds, u0, px, py;
        int rv;
        uint64_t u, t;
    };
    constexpr uint64_t Untouched = 0x407c800000000000ULL;   /* 456, t not written */
    const Case cases[] = {
        {-1, 0.5, 0.5, 1, -1, 0xbfefae147ae147aeULL, Untouched},
        /* the foot a step off the clamped u, off the end normal */
        {-1, 0.5, -0.9999999, 1, -1, 0xbfefae147ae147aeULL, Untouched},
        {-1, -3, -0.5, 1, -1, 0xbfefae147ae147aeULL, Untouched},
        {-0.25, 0, 0, 1, 1, 0x0000000000000000ULL, 0x3ff0000000000000ULL},
        {NAN, 0.5, 0.5, 1, 1, 0x3fe0000000000000ULL, 0x3ff0000000000000ULL},
        {-1, NAN, 0.5, 1, -1, 0x7ff8000000000000ULL, Untouched},
        {10, 0.5, 20, 1, -1, 0x4024051eb851eb85ULL, Untouched},
    };
    for (const Case& c : cases) {
        const tRoadRefLinePiece pc = straightPiece(0, c.ds, 0, 0, 1, 0);
        const double p[2] = {c.px, c.py};
        double u = 123, t = 456;
        const int rv = roadSegProjectPoint(&pc, 10, 1e-6, nullptr, c.u0, p, &u, &t);
        uint64_t ub = 0, tb = 0;
        std::memcpy(&ub, &u, sizeof ub);
        std::memcpy(&tb, &t, sizeof tb);
        EXPECT_EQ(rv, c.rv) << c.ds << " " << c.u0;
        EXPECT_EQ(ub, c.u) << c.ds << " " << c.u0;
        EXPECT_EQ(tb, c.t) << c.ds << " " << c.u0;
    }
}
