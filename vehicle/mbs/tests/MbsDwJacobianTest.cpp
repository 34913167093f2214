/* The DoubleWishbone bushing-force derivatives (Init_Calc): against the sympy reference of
 * kane_doublewishbone.py (data/dw_jacobians.txt: design state, a general state with rack
 * travel, the same with every rate and the rack's rate; both switch values) on both sides, and
 * the structure the derivation promises: which entries each input reaches, the switch's blocks,
 * the mirror image of the right side, linearity in the rates, untouched entries. */
#include "DwFixture.h"
#include "TableCheck.h"
#include "DwOracleKeys.h"
#include "RandomRotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace dw_jac {

constexpr int NQ = Dw_NQ;
// The value is exact in binary, so an untouched entry compares equal and subtracting it leaves
// exactly 0.0.
constexpr double Sentinel = 7.25;

using RefState = tDwJacState;
using Ref = tDwJacRef;

// The path is joined from two adjacent string literals, so the macro has to expand to a literal
// itself.
Ref readRef() { return Dw_ReadJacobianRef(KS_TEST_DATA_DIR "/dw_jacobians.txt"); }

// Maps a left coordinate to its right partner: 0 to 2 go to 3 to 5, and 6 to 19 go to 20 to 33.
// The argument must be a left coordinate; 3 would come out as 17, which is on the left again.
int rightOf(int k) { return k < 3 ? k + 3 : k + 14; }

void put(const Ref& r, const std::string& key, double* dst, size_t n = 3)
{
    Dw_PutKey(r.in, key, dst, n);
}

// Gives the five bushings of the array and the separate link bushing one common numbering. Index 5
// is the link, in step with bushNames in loadRef and the body table further down.
tSuspMBS_Bush* bushOf(tSuspDW_Side& S, int b)
{
    return b < 5 ? &S.Bush[b] : &S.BushStabiLink;
}

/* The reference's side data into both sides, every table filled with the sentinel. */
void loadRef(const Ref& r, tDw* m)
{
    static const char* bushNames[6] = {"LowF", "LowR", "UppF", "UppR", "Rod", "Link"};
    // Both sides get the same numbers, not mirrored ones, so one left-side reference serves for
    // both diagonal blocks.
    for (tSuspDW_Side& S : m->S) {
        Dw_PutSideGeometry(r.in, S);
        put(r, "Vhcl2WishLowF", S.Vhcl2WishLowFP.pDesign);
        put(r, "Vhcl2WishLowR", S.Vhcl2WishLowRP.pDesign);
        put(r, "Vhcl2WishUppF", S.Vhcl2WishUppFP.pDesign);
        put(r, "Vhcl2WishUppR", S.Vhcl2WishUppRP.pDesign);
        put(r, "StrRack2StrRod", S.StrRack2StrRodP.pDesign);
        for (int b = 0; b < 6; b++) {
            tSuspMBS_Bush* bs = bushOf(S, b);
            const std::string n = std::string("Bush") + bushNames[b];
            put(r, n + ".T", bs->TrFrBush2Bdy, 9);
            double c[3];
            put(r, n + ".c", c);
            // The stiffnesses sit one in each direction's record and need a buffer, while the
            // dampings are a plain array and are read in place.
            for (int k = 0; k < 3; k++)
                bs->Dir[k].c = c[k];
            put(r, n + ".k", bs->k);
        }
    }
    put(r, "Vhcl2StrRack", m->Vhcl2StrRack);
}

void fill(tDw* m, double v) { mbs_test::fillInitTables(m, v); }

// The caller owns the record, and each use gives a fresh one, so no state or table survives from
// one switch value to the next.
std::unique_ptr<tDw> bound() { return mbs_test::boundRecord(Susp_DoubleWishbone_Bind); }

TEST(DwJacobians, BothMatricesMatchTheReferenceOnBothSidesForEverySwitchValue)
{
    const Ref r = readRef();
    ASSERT_EQ(r.st.size(), 3u);
    ASSERT_EQ(r.coords.size(), 17u);
    const tMbsPlan* p = Susp_DoubleWishbone_Plan();
    ASSERT_NE(p, nullptr);
    for (size_t s = 0; s < r.st.size(); s++) {
        const RefState& st = r.st[s];
        // Any value other than 0 has to act like 1, which 2 and -1 check. The reference holds just
        // two sets: index 0 for the switch on, index 1 for off.
        for (int sw : {1, 0, 2, -1}) {
            SCOPED_TRACE("state " + std::to_string(s) + ", switch " + std::to_string(sw));
            auto m = bound();
            ASSERT_TRUE(m);
            loadRef(r, m.get());
            for (int a = 0; a < 17; a++) {
                // Left and right coordinates get equal values, matching the equal side data.
                Dw_q(m.get(), r.coords[a]) = Dw_q(m.get(), rightOf(r.coords[a])) = st.q[a];
                Dw_qp(m.get(), r.coords[a]) = Dw_qp(m.get(), rightOf(r.coords[a])) = st.qp[a];
            }
            m->Rack.t[1] = st.rack[0];
            m->Rack.v[1] = st.rack[1];
            m->S[0].BushFrcOnWC = m->S[1].BushFrcOnWC = sw;
            // The tables are filled after the inputs are loaded and right before the evaluation,
            // so whatever still holds the sentinel afterwards was not written.
            fill(m.get(), Sentinel);
            Susp_DoubleWishbone_MV_Init_Calc(m.get());
            const int w = sw != 0 ? 0 : 1;
            for (int t = 0; t < 2; t++) {
                const double* got = t == 0 ? m->dQdq : m->dQdqp;
                const std::vector<double>& ref = t == 0 ? st.K[w] : st.D[w];
                // Rounding errors scale with the largest entry, so one bound per table is used. An
                // entry that should be zero could not be judged relative to itself.
                const double big = mbs_test::maxAbs(ref);
                ASSERT_GT(big, 0.0);
                int e = 0;
                std::set<int> compared;
                // The reference lists the lower triangle row by row, 17 * 18 / 2 = 153 numbers,
                // and e runs along with it. Row a, column b is number a * (a + 1) / 2 + b, for
                // instance 4 for (2, 1).
                for (int a = 0; a < 17; a++)
                    for (int b = 0; b <= a; b++, e++) {
                        for (int side = 0; side < 2; side++) {
                            const int i = side ? rightOf(r.coords[a]) : r.coords[a];
                            const int j = side ? rightOf(r.coords[b]) : r.coords[b];
                            const int ij = i * NQ + j;
                            compared.insert(ij);
                            /* an entry outside the pattern has no term: the sentinel stays */
                            const double v = p->inPattern[i][j] ? got[ij] : got[ij] - Sentinel;
                            EXPECT_NEAR(v, ref[e], 1e-8 * big)
                                << (t ? "dQdqp" : "dQdq") << " (" << i << ", " << j << ")";
                        }
                    }
                /* the upper triangles and the pairs across the sides keep the sentinel */
                for (int ij = 0; ij < NQ * NQ; ij++)
                    if (!compared.count(ij)) {
                        EXPECT_EQ(got[ij], Sentinel) << ij;
                    }
            }
        }
    }
}

/* A random record as the set-up makes it (bushing points on their partners at zero
 * coordinates), with random stiffnesses and dampings. */
std::unique_ptr<tDw> randomDw(std::mt19937& rng, bool twin = false)
{
    auto m = Dw_New(rng, nullptr, twin);
    // Both ranges are strictly positive. The semidefinite check depends on that, as a negative
    // stiffness or damping would turn the sign of its direction.
    std::uniform_real_distribution<double> c(1e4, 1e6), k(10.0, 2000.0);
    for (tSuspDW_Side& S : m->S)
        for (int b = 0; b < 6; b++) {
            tSuspMBS_Bush* bs = bushOf(S, b);
            for (int a = 0; a < 3; a++) {
                bs->Dir[a].c = c(rng);
                bs->k[a] = k(rng);
            }
        }
    m->S[0].BushFrcOnWC = m->S[1].BushFrcOnWC = 1;
    return m;
}

using Tables = mbs_test::tInitTables;

// The returned tables are used as a snapshot: the tests keep one as a base, change the record,
// evaluate again and compare. K is dQdq and D is dQdqp.
Tables eval(tDw* m) { return mbs_test::initTables(m, Susp_DoubleWishbone_MV_Init_Calc, NQ); }

std::set<std::pair<int, int>> changed(const std::vector<double>& a, const std::vector<double>& b)
{
    return mbs_test::changedEntries(a, b, NQ);
}

/* The lower-triangle pairs of the index set idx (its entries mapped by f). */
std::set<std::pair<int, int>> lowerOf(std::vector<int> idx)
{
    // A set of n coordinates gives n * (n + 1) / 2 pairs, so the five rod and carrier angles used
    // below make 15.
    std::set<std::pair<int, int>> out;
    for (int i : idx)
        for (int j : idx)
            if (i >= j)
                out.insert({i, j});
    return out;
}

std::set<std::pair<int, int>> blocks(std::initializer_list<std::pair<std::pair<int, int>, std::pair<int, int>>> bl)
{
    // The ranges include both ends. A 3 by 3 block off the diagonal gives 9 pairs, one on the
    // diagonal only 6, because pairs above it are dropped.
    std::set<std::pair<int, int>> out;
    for (const auto& b : bl)
        for (int i = b.first.first; i <= b.first.second; i++)
            for (int j = b.second.first; j <= b.second.second; j++)
                if (i >= j)
                    out.insert({i, j});
    return out;
}

std::set<std::pair<int, int>> both(const std::set<std::pair<int, int>>& l)
{
    // The pairs passed in must be left ones, as rightOf does not check. The mapping keeps the
    // order of the indices, so the mirrored pairs stay in the lower triangle.
    std::set<std::pair<int, int>> out = l;
    for (auto [i, j] : l)
        out.insert({rightOf(i), rightOf(j)});
    return out;
}

void generalState(tDw* m, std::mt19937& rng, bool rates)
{
    // The rack's rate is not one of the coordinates, so a state at rest needs it cleared
    // separately.
    Dw_RandomState(m, rng, 0.4, rates ? 3.0 : 0.0, 0.04);
    if (!rates)
        m->Rack.v[1] = 0.0;
}

TEST(DwJacobians, DesignStateIsMinusJTCJAndTheCompletedMatricesAreNegativeSemidefinite)
{
    std::mt19937 rng(1681);
    auto m = randomDw(rng);
    const tMbsPlan* p = Susp_DoubleWishbone_Plan();
    for (int sw : {1, 0}) {
        m->S[0].BushFrcOnWC = m->S[1].BushFrcOnWC = sw;
        const Tables t = eval(m.get());
        for (int tab = 0; tab < 2; tab++) {
            const std::vector<double>& M = tab ? t.D : t.K;
            /* symmetric completion, then Cholesky of -M + tiny shift must succeed */
            std::vector<double> S(NQ * NQ);
            double big = 0.0;
            for (int i = 0; i < NQ; i++)
                for (int j = 0; j < NQ; j++) {
                    // The sign is turned so that the factorization tests a matrix that should be
                    // positive semidefinite.
                    S[i * NQ + j] = -Mbs_Coef(p, M.data(), i, j);
                    big = std::max(big, std::abs(S[i * NQ + j]));
                }
            // Motions that strain no bushing give pivots of zero, which rounding can push slightly
            // below. The shift of 1e-9 of the largest entry lifts those and is too small to hide a
            // truly negative direction.
            for (int i = 0; i < NQ; i++)
                S[i * NQ + i] += 1e-9 * big;
            bool ok = true;
            // The factor overwrites the lower triangle column by column, so each pivot uses the
            // finished columns to its left. The first pivot that is not positive ends it with ok
            // false.
            for (int j = 0; j < NQ && ok; j++) {
                double d = S[j * NQ + j];
                for (int k = 0; k < j; k++)
                    d -= S[j * NQ + k] * S[j * NQ + k];
                if (d <= 0.0) {
                    ok = false;
                    break;
                }
                S[j * NQ + j] = std::sqrt(d);
                for (int i = j + 1; i < NQ; i++) {
                    double v = S[i * NQ + j];
                    for (int k = 0; k < j; k++)
                        v -= S[i * NQ + k] * S[j * NQ + k];
                    S[i * NQ + j] = v / S[j * NQ + j];
                }
            }
            EXPECT_TRUE(ok) << "switch " << sw << (tab ? " dQdqp" : " dQdq");
        }
        /* at the design state the stiffness table is the damping table with c in place of d:
         * the stiffnesses set equal to the dampings give the same entries */
        auto m2 = randomDw(rng);
        // The byte copy replaces everything in the new record, its binding included, so it is
        // bound again before use.
        std::memcpy(m2.get(), m.get(), sizeof *m);
        Susp_DoubleWishbone_Bind(m2.get());
        for (tSuspDW_Side& S : m2->S)
            for (int b = 0; b < 6; b++)
                for (int a = 0; a < 3; a++)
                    bushOf(S, b)->Dir[a].c = bushOf(S, b)->k[a];
        const Tables t2 = eval(m2.get());
        for (int e = 0; e < p->nPattern; e++) {
            const int ij = p->patRow[e] * NQ + p->patCol[e];
            EXPECT_NEAR(t2.K[ij], t2.D[ij], 1e-12 * std::abs(t2.D[ij]) + 1e-9) << ij;
        }
    }
}

TEST(DwJacobians, IdentityAxesGiveTheDiagonalTranslationBlockAndZeroDataWritesZeros)
{
    std::mt19937 rng(1682);
    auto m = randomDw(rng);
    for (tSuspDW_Side& S : m->S)
        for (int b = 0; b < 6; b++) {
            double* T = bushOf(S, b)->TrFrBush2Bdy;
            // Places 0, 4 and 8 are the diagonal of the 3 by 3 matrix.
            for (int a = 0; a < 9; a++)
                T[a] = a % 4 == 0 ? 1.0 : 0.0;
        }
    for (int sw : {1, 0}) {
        m->S[0].BushFrcOnWC = m->S[1].BushFrcOnWC = sw;
        const Tables t = eval(m.get());
        for (int s = 0; s < 2; s++)
            for (int i = 0; i < 3; i++)
                for (int j = 0; j <= i; j++) {
                    double sc = 0.0, sd = 0.0;
                    // Moving the carrier carries all parts hanging on it along, so every bushing
                    // of the side resists with its full stiffness. Six stiffnesses of 1e5 give
                    // -6e5 on the diagonal. The link bushing counts for both switch values, since
                    // either partner moves with the carrier.
                    for (int b = 0; b < 6; b++) {
                        sc += bushOf(m->S[s], b)->Dir[i].c;
                        sd += bushOf(m->S[s], b)->k[i];
                    }
                    const int ij = (3 * s + i) * NQ + 3 * s + j;
                    EXPECT_NEAR(t.K[ij], i == j ? -sc : 0.0, 1e-9 * sc);
                    EXPECT_NEAR(t.D[ij], i == j ? -sd : 0.0, 1e-9 * sd);
                }
    }
    /* no stiffness and no damping at a general moving state: the 468 entries are zeros */
    generalState(m.get(), rng, true);
    for (tSuspDW_Side& S : m->S)
        for (int b = 0; b < 6; b++)
            for (int a = 0; a < 3; a++)
                bushOf(S, b)->Dir[a].c = bushOf(S, b)->k[a] = 0.0;
    // The tables need a known content first, so that written zeros can be told from entries left
    // alone.
    fill(m.get(), Sentinel);
    const Tables t = eval(m.get());
    const tMbsPlan* p = Susp_DoubleWishbone_Plan();
    int zeros = 0;
    for (int ij = 0; ij < NQ * NQ; ij++) {
        const bool written = p->inPattern[ij / NQ][ij % NQ] && ij / NQ >= ij % NQ;
        EXPECT_EQ(t.K[ij], written ? 0.0 : Sentinel);
        EXPECT_EQ(t.D[ij], written ? 0.0 : Sentinel);
        zeros += written;
    }
    // 234 entries are written per table, 117 a side, out of 153 lower-triangle pairs a side.
    EXPECT_EQ(zeros, 234);
}

TEST(DwJacobians, EachInputReachesOnlyItsEntries)
{
    std::mt19937 rng(1683);
    auto m = randomDw(rng);
    generalState(m.get(), rng, false);
    const Tables base = eval(m.get());
    const auto rodCarrier = both(lowerOf({12, 13, 17, 18, 19}));
    ASSERT_EQ(rodCarrier.size(), 30u);

    /* the rack's travel and its vehicle point: the 15 rod and carrier-angle entries a side */
    m->Rack.t[1] += 0.013;
    // The travel shifts the rod bushing's partner and so its force, which enters K through the
    // turning of the loaded bushing. D depends on the rod's own points and axes, which the rack
    // does not move.
    Tables t = eval(m.get());
    EXPECT_EQ(changed(t.K, base.K), rodCarrier);
    EXPECT_TRUE(changed(t.D, base.D).empty());
    m->Rack.t[1] -= 0.013;
    m->Vhcl2StrRack[0] += 0.02;
    m->Vhcl2StrRack[2] -= 0.01;
    t = eval(m.get());
    EXPECT_EQ(changed(t.K, base.K), rodCarrier);
    m->Vhcl2StrRack[0] -= 0.02;
    m->Vhcl2StrRack[2] += 0.01;

    /* the bar's pivot: only link and bar columns, rows 14 to 19 of its own side */
    for (int c = 0; c < 3; c++)
        m->S[0].Vhcl2StabiBar[c] += 0.01 * (c + 1);
    t = eval(m.get());
    for (auto [i, j] : changed(t.K, base.K)) {
        // Only left indices are allowed, because only the left pivot was moved.
        EXPECT_TRUE(j >= 14 && j <= 16 && i >= 14 && i <= 19) << i << ", " << j;
    }
    EXPECT_FALSE(changed(t.K, base.K).empty());
    EXPECT_TRUE(changed(t.D, base.D).empty());
    for (int c = 0; c < 3; c++)
        m->S[0].Vhcl2StabiBar[c] -= 0.01 * (c + 1);

    /* the carrier's translations: angle columns only, nothing in D */
    for (int k = 0; k < 6; k++)
        Dw_q(m.get(), k) += 0.01 * (k + 1);
    t = eval(m.get());
    // The force changes linearly with the carrier's translation, so those columns are constant; a
    // shift shows only where the force multiplies a turning axis or lever.
    for (auto [i, j] : changed(t.K, base.K))
        EXPECT_GE(j, 6) << i << ", " << j;
    EXPECT_FALSE(changed(t.K, base.K).empty());
    EXPECT_TRUE(changed(t.D, base.D).empty());
    for (int k = 0; k < 6; k++)
        Dw_q(m.get(), k) -= 0.01 * (k + 1);

    /* the translation blocks are -sum c a aT at any state, for both switches */
    for (int sw : {1, 0}) {
        m->S[0].BushFrcOnWC = m->S[1].BushFrcOnWC = sw;
        t = eval(m.get());
        for (int s = 0; s < 2; s++) {
            double expect[3][3] = {}, big = 0.0;
            // For each bushing, the place among a side's seven bodies of the one that carries its
            // axes: lower wishbone twice, upper twice, rod, link. The link bushing's axes lie in
            // the link, so the switch does not alter this sum.
            static const int body[6] = {2, 2, 3, 3, 4, 6};
            for (int b = 0; b < 6; b++) {
                const tSuspMBS_Bush* bs = bushOf(m->S[s], b);
                const double* R = m->Mbs.body[7 * s + body[b]].R;
                for (int a = 0; a < 3; a++) {
                    double ax[3];
                    for (int r = 0; r < 3; r++)
                        ax[r] = R[3 * r] * bs->TrFrBush2Bdy[a] + R[3 * r + 1] * bs->TrFrBush2Bdy[3 + a] +
                                R[3 * r + 2] * bs->TrFrBush2Bdy[6 + a];
                    for (int r = 0; r < 3; r++)
                        for (int c = 0; c < 3; c++)
                            expect[r][c] -= bs->Dir[a].c * ax[r] * ax[c];
                    big = std::max(big, bs->Dir[a].c);
                }
            }
            for (int r = 0; r < 3; r++)
                for (int c = 0; c <= r; c++)
                    EXPECT_NEAR(t.K[(3 * s + r) * NQ + 3 * s + c], expect[r][c], 1e-10 * big);
        }
    }
}

TEST(DwJacobians, RatesEnterLinearlyOutsideTheTranslationsAndTheRackRateOnlyItsEntries)
{
    std::mt19937 rng(1684);
    auto m = randomDw(rng);
    generalState(m.get(), rng, false);
    const Tables still = eval(m.get());
    /* damping alone changes nothing at rest */
    double k0[2][6];
    for (int s = 0; s < 2; s++)
        for (int b = 0; b < 6; b++) {
            k0[s][b] = bushOf(m->S[s], b)->k[0];
            bushOf(m->S[s], b)->k[0] *= 3.0;
        }
    // Damping enters K only multiplied by rates, so at rest even tripled values may not show. D
    // would change, which is why only K is compared.
    EXPECT_TRUE(changed(eval(m.get()).K, still.K).empty());
    for (int s = 0; s < 2; s++)
        for (int b = 0; b < 6; b++)
            bushOf(m->S[s], b)->k[0] = k0[s][b];

    /* the rack's rate alone: the 15 rod and carrier-angle entries a side, K only */
    m->Rack.v[1] = 0.37;
    Tables t = eval(m.get());
    EXPECT_EQ(changed(t.K, still.K), both(lowerOf({12, 13, 17, 18, 19})));
    EXPECT_TRUE(changed(t.D, still.D).empty());

    /* every rate: linear, nothing in rows or columns 0 to 5 */
    double qp[NQ];
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (int k = 0; k < NQ; k++)
        qp[k] = Dw_qp(m.get(), k) = u(rng);
    const Tables one = eval(m.get());
    for (int k = 0; k < NQ; k++)
        Dw_qp(m.get(), k) = 2.0 * qp[k];
    m->Rack.v[1] = 2.0 * 0.37;
    const Tables two = eval(m.get());
    double big = 0.0;
    for (double x : one.K)
        big = std::max(big, std::abs(x));
    for (int ij = 0; ij < NQ * NQ; ij++) {
        // The part at rest is subtracted first, since K is a constant plus a term linear in the
        // rates and only that term doubles.
        const double v1 = one.K[ij] - still.K[ij], v2 = two.K[ij] - still.K[ij];
        EXPECT_NEAR(v2, 2.0 * v1, 1e-11 * big) << ij;
        // A translation turns no axis and changes no lever, so the damping force has no derivative
        // there that depends on the rates.
        if (ij / NQ < 6 || ij % NQ < 6) {
            EXPECT_EQ(v1, 0.0) << ij;
        }
        EXPECT_EQ(two.D[ij], still.D[ij]) << ij;
    }
    // Ensures that the rates really do reach a large part of K; with no change at all the
    // linearity check would pass as well.
    EXPECT_GT(changed(one.K, still.K).size(), 100u);
}

TEST(DwJacobians, TheSwitchChangesOnlyTheLinkBushingsBlocks)
{
    std::mt19937 rng(1685);
    auto m = randomDw(rng);
    /* design state: exactly the 33 entries of the blocks with the lower wishbone's angles */
    const Tables on = eval(m.get());
    m->S[0].BushFrcOnWC = m->S[1].BushFrcOnWC = 0;
    const Tables off = eval(m.get());
    // Each side has 9 + 6 + 9 + 9 = 33 entries. At the design state the partner points on carrier
    // and wishbone coincide and both move alike with the carrier, so only the wishbone's own
    // angles make a difference.
    const auto wl = both(blocks({{{6, 8}, {0, 2}}, {{6, 8}, {6, 8}}, {{14, 16}, {6, 8}}, {{17, 19}, {6, 8}}}));
    ASSERT_EQ(wl.size(), 66u);
    EXPECT_EQ(changed(off.K, on.K), wl);
    EXPECT_EQ(changed(off.D, on.D), wl);
    /* switch 1: the link-wishbone block written as zeros */
    for (auto [i, j] : both(blocks({{{14, 16}, {6, 8}}}))) {
        // With the partner on the carrier, the wishbone's angles do not move the link bushing. The
        // entries belong to the pattern all the same, so they must be written and not skipped.
        EXPECT_EQ(on.K[i * NQ + j], 0.0);
        EXPECT_EQ(on.D[i * NQ + j], 0.0);
    }

    /* a general moving state: the blocks the partner does not reach stay equal */
    generalState(m.get(), rng, true);
    m->S[0].BushFrcOnWC = m->S[1].BushFrcOnWC = 1;
    const Tables gOn = eval(m.get());
    m->S[0].BushFrcOnWC = m->S[1].BushFrcOnWC = 0;
    const Tables gOff = eval(m.get());
    const auto same = both(blocks({{{0, 2}, {0, 2}}, {{14, 16}, {0, 2}}}));
    // A translation moves both partner points equally, so these blocks do not depend on the
    // choice. They are compared with a tolerance because the two settings may add the terms up
    // differently.
    for (auto [i, j] : same) {
        EXPECT_NEAR(gOn.K[i * NQ + j], gOff.K[i * NQ + j], 1e-9 * std::abs(gOn.K[i * NQ + j]));
        EXPECT_NEAR(gOn.D[i * NQ + j], gOff.D[i * NQ + j], 1e-9 * std::abs(gOn.D[i * NQ + j]));
    }
    // Only D is compared here. In K this block also holds the bushing's force, which differs once
    // the two partner points have moved apart.
    for (auto [i, j] : both(blocks({{{14, 16}, {14, 16}}})))
        EXPECT_NEAR(gOn.D[i * NQ + j], gOff.D[i * NQ + j], 1e-9 * std::abs(gOn.D[i * NQ + j]));
    /* and everything the switch touches lies in the link bushing's blocks */
    const auto link = both(blocks({{{6, 8}, {0, 2}}, {{6, 8}, {6, 8}}, {{14, 16}, {6, 8}},
                                   {{14, 16}, {14, 16}}, {{17, 19}, {0, 2}}, {{17, 19}, {6, 8}},
                                   {{17, 19}, {14, 16}}, {{17, 19}, {17, 19}}}));
    for (const auto& e : changed(gOff.K, gOn.K))
        EXPECT_TRUE(link.count(e)) << e.first << ", " << e.second;
    for (const auto& e : changed(gOff.D, gOn.D))
        EXPECT_TRUE(link.count(e)) << e.first << ", " << e.second;

    /* one side's switch alone changes only that side */
    m->S[1].BushFrcOnWC = 1;
    // Compared with both switches off, only the right one has changed. Testing the row is enough,
    // because the pattern has no pair across the sides.
    const Tables mixed = eval(m.get());
    for (const auto& e : changed(mixed.K, gOff.K))
        EXPECT_FALSE(Dw_IsLeft(e.first)) << e.first << ", " << e.second;
}

TEST(DwJacobians, RightSideIsTheLeftFormulaOnItsOwnInputs)
{
    /* mirror-image data: right = left with y negated, coordinates and rates times the sign */
    std::mt19937 rng(1686);
    auto m = randomDw(rng);
    tSuspDW_Side &L = m->S[0], &R = m->S[1];
    // The two lists must name the same members in the same order, as the loop below mirrors them
    // by position.
    double* vl[] = {L.Vhcl2Carrier, L.Vhcl2StabiBar, L.Carrier2WishLow, L.Carrier2WishUpp,
                    L.Carrier2StrRod, L.WishLow2Carrier, L.WishUpp2Carrier, L.StrRod2Carrier,
                    L.StBar2StLink, L.StLink2StBar, L.WishLow2VhclFP.pDesign,
                    L.WishLow2VhclRP.pDesign, L.WishUpp2VhclFP.pDesign, L.WishUpp2VhclRP.pDesign,
                    L.Vhcl2WishLowFP.pDesign, L.Vhcl2WishLowRP.pDesign, L.Vhcl2WishUppFP.pDesign,
                    L.Vhcl2WishUppRP.pDesign, L.StrRod2StrRackP.pDesign, L.StrRack2StrRodP.pDesign,
                    L.StLinkP.pDesign, L.Carrier2StLinkP.pDesign, L.WishLow2StLinkP.pDesign};
    double* vr[] = {R.Vhcl2Carrier, R.Vhcl2StabiBar, R.Carrier2WishLow, R.Carrier2WishUpp,
                    R.Carrier2StrRod, R.WishLow2Carrier, R.WishUpp2Carrier, R.StrRod2Carrier,
                    R.StBar2StLink, R.StLink2StBar, R.WishLow2VhclFP.pDesign,
                    R.WishLow2VhclRP.pDesign, R.WishUpp2VhclFP.pDesign, R.WishUpp2VhclRP.pDesign,
                    R.Vhcl2WishLowFP.pDesign, R.Vhcl2WishLowRP.pDesign, R.Vhcl2WishUppFP.pDesign,
                    R.Vhcl2WishUppRP.pDesign, R.StrRod2StrRackP.pDesign, R.StrRack2StrRodP.pDesign,
                    R.StLinkP.pDesign, R.Carrier2StLinkP.pDesign, R.WishLow2StLinkP.pDesign};
    /* the rack in the middle: its point and joint offsets mirror as well */
    m->Vhcl2StrRack[1] = 0.0;
    for (size_t v = 0; v < sizeof vl / sizeof vl[0]; v++)
        for (int c = 0; c < 3; c++)
            vr[v][c] = c == 1 ? -vl[v][c] : vl[v][c];
    for (int b = 0; b < 6; b++) {
        tSuspMBS_Bush *bl = bushOf(L, b), *br = bushOf(R, b);
        for (int a = 0; a < 3; a++) {
            br->Dir[a].c = bl->Dir[a].c;
            br->k[a] = bl->k[a];
            /* axis a mirrored (y negated), reversed as a whole for the second one */
            const double sg = a == 1 ? -1.0 : 1.0;
            for (int r = 0; r < 3; r++)
                br->TrFrBush2Bdy[3 * r + a] = sg * (r == 1 ? -1.0 : 1.0) * bl->TrFrBush2Bdy[3 * r + a];
        }
    }
    // Signs under the mirror image at y: translations in x and z and angles about y keep theirs,
    // the y translation and the angles about x and z turn. Places 3 to 5 belong to the right side
    // and are not used.
    const int sLeft[20] = {1, -1, 1, 0, 0, 0, -1, 1, -1, -1, 1, -1, -1, -1, 1, -1, 1, -1, -1, 1};
    // Undoes rightOf for right coordinates, so 3 looks up place 0 and 20 looks up place 6.
    auto sgn = [&](int k) { return Dw_IsLeft(k) ? sLeft[k] : sLeft[k < 6 ? k - 3 : k - 14]; };
    std::uniform_real_distribution<double> u(-0.5, 0.5), ur(-3.0, 3.0);
    for (int k = 0; k < 20; k++) {
        if (!Dw_IsLeft(k))
            continue;
        Dw_q(m.get(), k) = u(rng);
        Dw_qp(m.get(), k) = ur(rng);
        Dw_q(m.get(), rightOf(k)) = sLeft[k] * Dw_q(m.get(), k);
        Dw_qp(m.get(), rightOf(k)) = sLeft[k] * Dw_qp(m.get(), k);
    }
    for (int sw : {1, 0}) {
        m->S[0].BushFrcOnWC = m->S[1].BushFrcOnWC = sw;
        fill(m.get(), Sentinel);
        const Tables t = eval(m.get());
        const tMbsPlan* p = Susp_DoubleWishbone_Plan();
        for (int tab = 0; tab < 2; tab++) {
            const std::vector<double>& M = tab ? t.D : t.K;
            double big = 0.0;
            for (int e = 0; e < p->nPattern; e++)
                big = std::max(big, std::abs(M[p->patRow[e] * NQ + p->patCol[e]]));
            for (int e = 0; e < p->nPattern; e++) {
                const int i = p->patRow[e], j = p->patCol[e];
                // The mirror check needs pairs within one side, because a mixed pair would have no
                // counterpart through rightOf.
                ASSERT_EQ(Dw_IsLeft(i), Dw_IsLeft(j));
                if (!Dw_IsLeft(i))
                    continue;
                const int ri = rightOf(i), rj = rightOf(j);
                // An entry is a derivative of a force in row i by coordinate j, so it takes both
                // signs. Entry (7, 0) keeps its sign, while (6, 0) turns it, because place 6 has
                // -1 and place 0 has 1.
                EXPECT_NEAR(M[ri * NQ + rj], sgn(i) * sgn(j) * M[i * NQ + j], 1e-12 * big)
                    << (tab ? "dQdqp" : "dQdq") << " (" << i << ", " << j << ")";
            }
        }
    }

    /* exchanging the sides' inputs exchanges the blocks */
    generalState(m.get(), rng, true);
    // The switches are set differently and are exchanged with the sides, so the check also covers
    // a switch read from the wrong side.
    m->S[1].BushFrcOnWC = 0;
    m->S[0].BushFrcOnWC = 1;
    const Tables a = eval(m.get());
    // Exchanges the complete side records. The rack stays as it is and serves both sides alike,
    // which is why no mirroring is needed here.
    std::swap(m->S[0], m->S[1]);
    Susp_DoubleWishbone_Bind(m.get());
    /* the swap moved the bodies' states with the sides, so the coordinates follow */
    const Tables b = eval(m.get());
    const tMbsPlan* p = Susp_DoubleWishbone_Plan();
    for (int e = 0; e < p->nPattern; e++) {
        const int i = p->patRow[e], j = p->patCol[e];
        if (!Dw_IsLeft(i))
            continue;
        const int ri = rightOf(i), rj = rightOf(j);
        // Exact equality demands that both sides run through the same operations in the same
        // order. Reordering the sum on one side only would already fail here.
        EXPECT_EQ(b.K[ri * NQ + rj], a.K[i * NQ + j]);
        EXPECT_EQ(b.K[i * NQ + j], a.K[ri * NQ + rj]);
        EXPECT_EQ(b.D[ri * NQ + rj], a.D[i * NQ + j]);
    }
}

} // namespace dw_jac
