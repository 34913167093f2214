/* The DoubleWishboneExtend bushing-force derivatives (Init_Calc): every row of both tables
 * against the sympy reference of kane_doublewishboneext.py (data/dwx_jacobians.txt: design
 * state, a general state with rack travel, the same with every rate and the rack's rate; both
 * switch values), a worked subframe example by hand, and the structure the derivation
 * promises: which inputs reach which entries, the switch's blocks, untouched entries. */
#include "DwOracleKeys.h"
#include "DwxFixture.h"
#include "TableCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace dwx_jac {

constexpr int NQ = Dwx_NQ;
// Written into the tables before an evaluation to show which entries it leaves alone. 7.25 has an
// exact binary form, so an untouched entry compares equal without a tolerance.
constexpr double Sentinel = 7.25;

using RefState = tDwJacState;
using Ref = tDwJacRef;

Ref readRef() { return Dw_ReadJacobianRef(KS_TEST_DATA_DIR "/dwx_jacobians.txt"); }

// A failed ASSERT leaves only this function: the test is marked as failed, dst stays as it was and
// the caller goes on with its next key. gtest allows ASSERT only in functions returning void,
// hence no result value.
void put(const Ref& r, const std::string& key, double* dst, size_t n = 3)
{
    const auto it = r.in.find(key);
    ASSERT_NE(it, r.in.end()) << key;
    ASSERT_EQ(it->second.size(), n) << key;
    std::copy(it->second.begin(), it->second.end(), dst);
}

void putBush(const Ref& r, const std::string& key, tSuspMBS_Bush* b)
{
    put(r, key + ".T", b->TrFrBush2Bdy, 9);
    // The stiffnesses sit one in each Dir element and so need a buffer to be spread from, while
    // the dampings form a plain array that put can fill directly.
    double c[3];
    put(r, key + ".c", c);
    for (int k = 0; k < 3; k++)
        b->Dir[k].c = c[k];
    put(r, key + ".k", b->k);
}

// Copies the reference's geometry and bushing terms into a bound record. Coordinates, rack motion
// and the switch are not touched; the test sets them for each state.
void loadRef(const Ref& r, tDwx* m)
{
    put(r, "Vhcl2Sub", m->Vhcl2Sub);
    put(r, "Vhcl2StrBox", m->Vhcl2StrBox);
    put(r, "StrBox2StrRack", m->StrBox2StrRack);
    for (int b = 0; b < 4; b++) {
        put(r, "Vhcl2SubPt" + std::to_string(b), m->Vhcl2SubPt[b].pDesign);
        put(r, "SubPt2Vhcl" + std::to_string(b), m->SubPt2Vhcl[b].pDesign);
    }
    for (int s = 0; s < 2; s++) {
        put(r, "Sub2StrBoxP" + std::to_string(s), m->Sub2StrBoxP[s].pDesign);
        put(r, "StrBox2SubP" + std::to_string(s), m->StrBox2SubP[s].pDesign);
    }
    for (int b = 0; b < DWX_SUB_N; b++)
        putBush(r, "SubBush" + std::to_string(b), &m->SubBush[b]);
    for (int s = 0; s < 2; s++) {
        tSuspDWX_Side& S = m->S[s];
        // Keys of a side carry its number as a prefix, so the axes of the left side's third
        // bushing are under "S0.Bush2.T". The bushing number is the index into S.Bush and must
        // follow the same order as the reference.
        const std::string p = "S" + std::to_string(s) + ".";
        const std::pair<const char*, double*> vec[] = {
            {"Vhcl2Carrier", S.Vhcl2Carrier}, {"Sub2StabiBar", S.Sub2StabiBar},
            {"Carrier2WishLow", S.Carrier2WishLow}, {"Carrier2WishUpp", S.Carrier2WishUpp},
            {"Carrier2StrRod", S.Carrier2StrRod}, {"WishLow2Carrier", S.WishLow2Carrier},
            {"WishUpp2Carrier", S.WishUpp2Carrier}, {"StrRod2Carrier", S.StrRod2Carrier},
            {"StBar2StLink", S.StBar2StLink}, {"StLink2StBar", S.StLink2StBar},
            {"WishLow2SubFP", S.WishLow2SubFP.pDesign}, {"WishLow2SubRP", S.WishLow2SubRP.pDesign},
            {"Sub2WishFP", S.Sub2WishFP.pDesign}, {"Sub2WishRP", S.Sub2WishRP.pDesign},
            {"WishUpp2VhclFP", S.WishUpp2VhclFP.pDesign},
            {"WishUpp2VhclRP", S.WishUpp2VhclRP.pDesign},
            {"Vhcl2WishUppFP", S.Vhcl2WishUppFP.pDesign},
            {"Vhcl2WishUppRP", S.Vhcl2WishUppRP.pDesign},
            {"StrRod2StrRackP", S.StrRod2StrRackP.pDesign},
            {"StrRack2StrRodP", S.StrRack2StrRodP.pDesign}, {"StLinkP", S.StLinkP.pDesign},
            {"Carrier2StLinkP", S.Carrier2StLinkP.pDesign},
            {"WishLow2StLinkP", S.WishLow2StLinkP.pDesign}};
        for (const auto& [n, dst] : vec)
            put(r, p + n, dst);
        for (int b = 0; b < DWX_BUSH_NMAP; b++)
            putBush(r, p + "Bush" + std::to_string(b), &S.Bush[b]);
        putBush(r, p + "BushStabiLink", &S.BushStabiLink);
    }
}

void fill(tDwx* m, double v) { mbs_test::fillInitTables(m, v); }

// The result can be null, which the tests check before they use the record.
std::unique_ptr<tDwx> bound() { return mbs_test::boundRecord(Susp_DoubleWishboneExtend_Bind); }

TEST(DwxJacobians, BothMatricesMatchTheReferenceInEveryRowForEverySwitchValue)
{
    const Ref r = readRef();
    ASSERT_EQ(r.st.size(), 3u);
    const tMbsPlan* p = Susp_DoubleWishboneExtend_Plan();
    ASSERT_NE(p, nullptr);
    for (size_t s = 0; s < r.st.size(); s++) {
        const RefState& st = r.st[s];
        // The values 3 and -1 share the reference of 1: any nonzero switch has to act as on, not
        // just 1.
        for (int sw : {1, 0, 3, -1}) {
            SCOPED_TRACE("state " + std::to_string(s) + ", switch " + std::to_string(sw));
            // A fresh record for every combination keeps values of an earlier evaluation from
            // hiding an entry that this one fails to write.
            auto m = bound();
            ASSERT_TRUE(m);
            loadRef(r, m.get());
            for (int k = 0; k < NQ; k++) {
                Dwx_q(m.get(), k) = st.q[k];
                Dwx_qp(m.get(), k) = st.qp[k];
            }
            // The rack's travel and rate are inputs of the record and not coordinates, so the loop
            // over q and qp does not reach them.
            m->Rack.t[1] = st.rack[0];
            m->Rack.v[1] = st.rack[1];
            m->S[0].BushFrcOnWC = m->S[1].BushFrcOnWC = sw;
            // Entries of the pattern are compared directly with the reference below, so the
            // calculation has to overwrite the sentinel; adding to it would leave them 7.25 too
            // large.
            fill(m.get(), Sentinel);
            Susp_DoubleWishboneExtend_MV_Init_Calc(m.get());
            // The reference stores the switched-on tables at index 0 and the switched-off ones at
            // index 1.
            const int w = sw != 0 ? 0 : 1;
            for (int t = 0; t < 2; t++) {
                const double* got = t == 0 ? m->dQdq : m->dQdqp;
                const std::vector<double>& ref = t == 0 ? st.K[w] : st.D[w];
                // The reference is the lower triangle packed row by row, entry (i, j) at i(i +
                // 1)/2 + j: (3, 1) is number 7. The running index e depends on the loops below
                // keeping that order.
                ASSERT_EQ(ref.size(), size_t(NQ * (NQ + 1) / 2));
                const double big = mbs_test::maxAbs(ref);
                // The tolerance scales with the largest entry, so an all-zero reference would
                // leave nothing meaningful to compare against.
                ASSERT_GT(big, 0.0);
                int e = 0;
                for (int i = 0; i < NQ; i++)
                    for (int j = 0; j <= i; j++, e++) {
                        /* an entry outside the pattern has no term: the sentinel stays */
                        const double v = p->inPattern[i][j] ? got[i * NQ + j] : got[i * NQ + j] - Sentinel;
                        EXPECT_NEAR(v, ref[e], 1e-8 * big)
                            << (t ? "dQdqp" : "dQdq") << " (" << i << ", " << j << ")";
                    }
                // The calculation fills the lower triangle only, so everything above the diagonal
                // must still be the sentinel, exactly.
                for (int i = 0; i < NQ; i++)
                    for (int j = i + 1; j < NQ; j++)
                        EXPECT_EQ(got[i * NQ + j], Sentinel) << i << ", " << j;
            }
        }
    }
}

/* Only the subframe's front-left mount stiff: c = 1, 2, 3 on identity axes, the subframe at
 * the vehicle origin, own point (1, 0.5, 0) and the partner at (1, 0.5, 0) or (1.3, 0.5, 0). */
TEST(DwxJacobians, SubframeRowsOfOneMountByHand)
{
    struct Case {
        double partnerX;
        double d42, d43, d4443, d44;
    };
    // With c = 1, 2, 3 the first case gives -(1·0.5·0.5 + 2·1·1) = -2.25, -3·1·1 = -3, 3·1·0.5 =
    // 1.5 and -3·0.5·0.5 = -0.75. With the partner at 1.3, one x factor of each product becomes
    // 1.3: -(0.25 + 2·1·1.3) = -2.85, -3.9 and 1.95. The last value contains no x and stays.
    const Case cases[] = {{1.0, -2.25, -3.0, 1.5, -0.75}, {1.3, -2.85, -3.9, 1.95, -0.75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partnerX);
        auto m = bound();
        ASSERT_TRUE(m);
        // All bushings get identity axes, but only the one mount below is given a stiffness, so
        // the others add nothing to the tables.
        for (tSuspMBS_Bush& b : m->SubBush)
            b.TrFrBush2Bdy[0] = b.TrFrBush2Bdy[4] = b.TrFrBush2Bdy[8] = 1.0;
        for (tSuspDWX_Side& S : m->S) {
            for (tSuspMBS_Bush& b : S.Bush)
                b.TrFrBush2Bdy[0] = b.TrFrBush2Bdy[4] = b.TrFrBush2Bdy[8] = 1.0;
            S.BushStabiLink.TrFrBush2Bdy[0] = S.BushStabiLink.TrFrBush2Bdy[4] =
                S.BushStabiLink.TrFrBush2Bdy[8] = 1.0;
            S.BushFrcOnWC = 1;
        }
        tSuspMBS_Bush& b = m->SubBush[DWX_SUB_FL];
        b.Dir[0].c = 1.0, b.Dir[1].c = 2.0, b.Dir[2].c = 3.0;
        const double own[3] = {1.0, 0.5, 0.0}, partner[3] = {c.partnerX, 0.5, 0.0};
        std::memcpy(m->SubPt2Vhcl[DWX_SUB_FL].pDesign, own, sizeof own);
        std::memcpy(m->Vhcl2SubPt[DWX_SUB_FL].pDesign, partner, sizeof partner);
        fill(m.get(), Sentinel);
        Susp_DoubleWishboneExtend_MV_Init_Calc(m.get());
        // The entries in columns 9 to 11 use the own point alone and are the same in both cases:
        // 1·0.5, -2·1, 3·1 and -3·0.5.
        std::map<std::pair<int, int>, double> want = {
            {{42, 42}, c.d42}, {{43, 43}, c.d43}, {{44, 43}, c.d4443}, {{44, 44}, c.d44},
            {{42, 9}, 0.5},    {{42, 10}, -2.0},  {{43, 11}, 3.0},     {{44, 11}, -1.5}};
        for (int i = 42; i < 45; i++)
            for (int j = 0; j <= i; j++) {
                const auto it = want.find({i, j});
                // Read through the plan, because a table slot outside the pattern still holds the
                // sentinel and not a zero. Every entry of the three rows that is not listed in
                // want has to be zero.
                const double v = Mbs_Coef(Susp_DoubleWishboneExtend_Plan(), m->dQdq, i, j);
                EXPECT_NEAR(v, it == want.end() ? 0.0 : it->second, 1e-14) << i << ", " << j;
            }
    }
}

/* A random record as the set-up makes it (bushing points on their partners at zero
 * coordinates), with random stiffnesses and dampings. */
std::unique_ptr<tDwx> randomDwx(std::mt19937& rng)
{
    auto m = Dwx_New(rng);
    // Both ranges stay above zero, so every bushing contributes to both tables and a lost term
    // cannot hide behind a zero coefficient.
    std::uniform_real_distribution<double> c(1e4, 1e6), k(10.0, 2000.0);
    auto terms = [&](tSuspMBS_Bush& b) {
        for (int a = 0; a < 3; a++) {
            b.Dir[a].c = c(rng);
            b.k[a] = k(rng);
        }
    };
    for (tSuspDWX_Side& S : m->S) {
        for (tSuspMBS_Bush& b : S.Bush)
            terms(b);
        terms(S.BushStabiLink);
        S.BushFrcOnWC = 1;
    }
    for (tSuspMBS_Bush& b : m->SubBush)
        terms(b);
    return m;
}

using Tables = mbs_test::tInitTables;

// Each result stands on its own: the tests evaluate the same record again after a change and
// compare the new tables with the earlier ones.
Tables eval(tDwx* m) { return mbs_test::initTables(m, Susp_DoubleWishboneExtend_MV_Init_Calc, NQ); }

// The (row, column) pairs at which the two tables differ. An empty set means that the change
// between the evaluations had no effect.
std::set<std::pair<int, int>> changed(const std::vector<double>& a, const std::vector<double>& b)
{
    return mbs_test::changedEntries(a, b, NQ);
}

// Visits each side's mapped bushings, its stabilizer link bushing and the subframe mounts. The
// link's bushing is a separate field, so a loop over S.Bush alone would miss it.
void forAllBushes(tDwx* m, const std::function<void(tSuspMBS_Bush&)>& f)
{
    for (tSuspDWX_Side& S : m->S) {
        for (tSuspMBS_Bush& b : S.Bush)
            f(b);
        f(S.BushStabiLink);
    }
    for (tSuspMBS_Bush& b : m->SubBush)
        f(b);
}

TEST(DwxJacobians, DesignStateStiffnessIsDampingWithCForKAndZeroTermsGiveZeroTables)
{
    std::mt19937 rng(1701);
    auto m = randomDwx(rng);
    const tMbsPlan* p = Susp_DoubleWishboneExtend_Plan();
    for (int sw : {1, 0}) {
        m->S[0].BushFrcOnWC = m->S[1].BushFrcOnWC = sw;
        /* the stiffnesses set equal to the dampings give the same entries at the design state */
        auto m2 = std::make_unique<tDwx>();
        std::memcpy(m2.get(), m.get(), sizeof *m);
        // The copied reference tables still point into m. Binding again directs them to m2's own
        // coordinates; without it, the random states set below would land in m.
        Susp_DoubleWishboneExtend_Bind(m2.get());
        // With no gaps and no rates, stiffness and damping terms have the same form and differ
        // only in their coefficient. Putting k in place of c must therefore turn the stiffness
        // table into the damping table.
        forAllBushes(m2.get(), [](tSuspMBS_Bush& b) {
            for (int a = 0; a < 3; a++)
                b.Dir[a].c = b.k[a];
        });
        fill(m2.get(), Sentinel);
        const Tables t2 = eval(m2.get());
        // The scale comes from pattern entries only, since the remaining ones hold the sentinel.
        double big = 0.0;
        for (int e = 0; e < p->nPattern; e++)
            big = std::max(big, std::abs(t2.D[p->patRow[e] * NQ + p->patCol[e]]));
        for (int e = 0; e < p->nPattern; e++) {
            const int ij = p->patRow[e] * NQ + p->patCol[e];
            EXPECT_NEAR(t2.K[ij], t2.D[ij], 1e-12 * big) << p->patRow[e] << ", " << p->patCol[e];
        }
        for (int i = 0; i < NQ; i++)
            for (int j = 0; j < NQ; j++)
                if (j > i || !p->inPattern[i][j]) {
                    ASSERT_EQ(t2.K[i * NQ + j], Sentinel) << i << ", " << j;
                }
        /* no damping: a zero D at a general state with rates; no stiffness and no rates: a
         * zero K */
        Dwx_RandomState(m2.get(), rng, 0.4, 3.0, 0.04);
        // The state is general and the stiffness is not zero, so a zero D shows that no stiffness
        // term leaks into the damping table.
        forAllBushes(m2.get(), [](tSuspMBS_Bush& b) {
            for (int a = 0; a < 3; a++)
                b.Dir[a].c = 1e5, b.k[a] = 0.0;
        });
        Tables t3 = eval(m2.get());
        for (int e = 0; e < p->nPattern; e++)
            EXPECT_EQ(t3.D[p->patRow[e] * NQ + p->patCol[e]], 0.0);
        Dwx_RandomState(m2.get(), rng, 0.4, 0.0, 0.04);
        // The rack's rate is no coordinate rate, so the zero amplitude for qp does not settle it.
        // Left nonzero, it would bring damping terms into K through the tie rods.
        m2->Rack.v[1] = 0.0;
        forAllBushes(m2.get(), [](tSuspMBS_Bush& b) {
            for (int a = 0; a < 3; a++)
                b.Dir[a].c = 0.0, b.k[a] = 500.0;
        });
        t3 = eval(m2.get());
        for (int e = 0; e < p->nPattern; e++)
            EXPECT_EQ(t3.K[p->patRow[e] * NQ + p->patCol[e]], 0.0);
    }
}

TEST(DwxJacobians, TheSwitchReachesOnlyItsSidesLinkBlocks)
{
    std::mt19937 rng(1702);
    auto m = randomDwx(rng);
    Dwx_RandomState(m.get(), rng, 0.4, 3.0, 0.04);
    // Both switches on is the common baseline. Each later evaluation turns off one side only, so
    // that a difference belongs to that side.
    m->S[0].BushFrcOnWC = m->S[1].BushFrcOnWC = 1;
    const Tables on = eval(m.get());
    /* under f = 1 the link-to-wishbone block stays in the pattern as zeros */
    for (int s = 0; s < 2; s++)
        for (int i = 20; i <= 22; i++)
            for (int j = 12; j <= 14; j++) {
                // The right side's coordinates follow the left side's at a distance of 14: entry
                // (20, 12) on the left is (34, 26) on the right.
                const int o = 14 * s;
                ASSERT_TRUE(Susp_DoubleWishboneExtend_Plan()->inPattern[i + o][j + o]);
                EXPECT_EQ(on.K[(i + o) * NQ + j + o], 0.0);
                EXPECT_EQ(on.D[(i + o) * NQ + j + o], 0.0);
            }
    m->S[0].BushFrcOnWC = 0;
    const Tables offL = eval(m.get());
    // Rows 0 to 11 and 26 to 41 must stay the same. The rows from 42 on may change along with the
    // left side's own.
    for (const auto& tab : {changed(on.K, offL.K), changed(on.D, offL.D)}) {
        EXPECT_FALSE(tab.empty());
        for (auto [i, j] : tab) {
            /* not the translations' block, not the right side, box or its rows */
            EXPECT_TRUE(i >= 12 && (i < 26 || i > 41)) << i << ", " << j;
        }
    }
    // The left switch goes back on first; otherwise the comparison with the baseline would mix the
    // effects of both sides.
    m->S[0].BushFrcOnWC = 1;
    m->S[1].BushFrcOnWC = 0;
    const Tables offR = eval(m.get());
    for (const auto& tab : {changed(on.K, offR.K), changed(on.D, offR.D)}) {
        EXPECT_FALSE(tab.empty());
        // For the right side the columns matter too: a changed row may reach the shared columns
        // below 12 and those from 26 on, but not the left side's 12 to 25.
        for (auto [i, j] : tab)
            EXPECT_TRUE(i >= 26 && i != 40 && i != 41 && (j < 12 || j >= 26)) << i << ", " << j;
    }
}

TEST(DwxJacobians, RatesReachOnlyTheStiffnessTableAndTheRackTravelOnlyTheBoxRowsOfDamping)
{
    std::mt19937 rng(1703);
    auto m = randomDwx(rng);
    Dwx_RandomState(m.get(), rng, 0.4, 0.0, 0.04);
    m->Rack.v[1] = 0.0;
    const Tables still = eval(m.get());
    // The sine of a nonzero whole number is never zero, so every coordinate gets a nonzero rate
    // without drawing from rng.
    for (int k = 0; k < NQ; k++)
        Dwx_qp(m.get(), k) = 2.0 * std::sin(k + 1.0);
    m->Rack.v[1] = 0.3;
    const Tables moving = eval(m.get());
    // Damping forces are linear in the rates, so their derivative by the rates cannot depend on
    // them. Their derivative by the coordinates does, which is why K has to change.
    EXPECT_TRUE(changed(still.D, moving.D).empty());
    EXPECT_FALSE(changed(still.K, moving.K).empty());

    /* a rack rate alone with zero coordinate rates: in rows 26 to 36 only the right tie rod's
     * own entries feel the tie rod's damping */
    for (int k = 0; k < NQ; k++)
        Dwx_qp(m.get(), k) = 0.0;
    const Tables rack = eval(m.get());
    // Three different factors, none of them 1, make a change in each of the bushing's directions
    // visible.
    m->S[1].Bush[DWX_BUSH_ROD].k[0] *= 2.0;
    m->S[1].Bush[DWX_BUSH_ROD].k[1] *= 3.0;
    m->S[1].Bush[DWX_BUSH_ROD].k[2] *= 0.5;
    const Tables rack2 = eval(m.get());
    std::set<std::pair<int, int>> inRows;
    // Only rows 26 to 36 are examined; changes of K in other rows are neither expected nor ruled
    // out here.
    for (auto [i, j] : changed(rack.K, rack2.K))
        if (i >= 26 && i <= 36)
            inRows.insert({i, j});
    EXPECT_EQ(inRows, (std::set<std::pair<int, int>>{{32, 32}, {33, 32}, {33, 33}}));

    /* the rack's travel moves only the box rows of the damping table, where the tie rods act */
    const Tables t0 = eval(m.get());
    // The rack still moves at 0.3 and t0 already includes the changed dampings, so the travel is
    // the only difference between t0 and t1.
    m->Rack.t[1] += 0.02;
    const Tables t1 = eval(m.get());
    const auto ch = changed(t0.D, t1.D);
    EXPECT_FALSE(ch.empty());
    for (auto [i, j] : ch)
        EXPECT_TRUE(i == 40 || i == 41) << i << ", " << j;
}

/* At zero coordinates with the points on their partners and no rates: the carrier's x row from
 * its six bushings' axes, and with identity axes the lower wishbone's z row from the levers of
 * its two bushings about the ball joint. */
TEST(DwxJacobians, DesignRowsOfTheCarrierAndTheLowerWishboneByHand)
{
    std::mt19937 rng(1704);
    auto m = randomDwx(rng);
    const tMbsPlan* p = Susp_DoubleWishboneExtend_Plan();
    tSuspDWX_Side& S = m->S[0];
    // The x-to-x stiffness of a bushing in body axes: each direction's c times the square of its
    // entry in the first row of T. With identity axes this is just Dir[0].c.
    auto sumCT = [](const tSuspMBS_Bush& b) {
        const double* T = b.TrFrBush2Bdy;
        return b.Dir[0].c * T[0] * T[0] + b.Dir[1].c * T[1] * T[1] + b.Dir[2].c * T[2] * T[2];
    };
    // The link's bushing belongs in the sum whatever the switch says, since switching changes no
    // entry in rows 0 to 11.
    double want00 = sumCT(S.BushStabiLink);
    for (const tSuspMBS_Bush& b : S.Bush)
        want00 += sumCT(b);
    Susp_DoubleWishboneExtend_MV_Init_Calc(m.get());
    // Negative because the table holds the derivative of the force, and a bushing pushes back
    // against the displacement.
    EXPECT_NEAR(m->dQdq[0], -want00, 1e-12 * want00);

    // Elements 0, 4 and 8 form the diagonal, so this sets identity axes. The expected values below
    // hold only for these, hence the second evaluation.
    forAllBushes(m.get(), [](tSuspMBS_Bush& b) {
        for (int k = 0; k < 9; k++)
            b.TrFrBush2Bdy[k] = k % 4 == 0 ? 1.0 : 0.0;
    });
    Susp_DoubleWishboneExtend_MV_Init_Calc(m.get());
    double k1212 = 0, k1312 = 0, k1200 = 0, k1201 = 0, k1209 = 0;
    for (const tSuspMBS_Pnt* pt : {&S.WishLow2SubFP, &S.WishLow2SubRP}) {
        const tSuspMBS_Bush& b = S.Bush[pt == &S.WishLow2SubFP ? DWX_BUSH_LOWF : DWX_BUSH_LOWR];
        double r[3];
        // The lever from the ball joint to the bushing point, in the wishbone's own axes.
        for (int k = 0; k < 3; k++)
            r[k] = pt->pDesign[k] - S.WishLow2Carrier[k];
        const double cx = b.Dir[0].c, cy = b.Dir[1].c;
        // For example cx = 100, cy = 200 and a lever of x = 0.3, y = 0.2 contribute -(100·0.04 +
        // 200·0.09) = -22.
        k1212 -= cx * r[1] * r[1] + cy * r[0] * r[0];
        k1312 += cx * r[1] * r[2];
        k1200 += cx * r[1];
        k1201 -= cy * r[0];
        // The opposite of the carrier's term in column 0: moving both ends of the bushing equally
        // along x does not stretch it.
        k1209 -= cx * r[1];
    }
    const struct {
        int i, j;
        // Entry (12, 2) is zero because, with identity axes, a displacement along z causes only a
        // z force, which has no moment about z.
        double v;
    } rows[] = {{12, 12, k1212}, {13, 12, k1312}, {12, 0, k1200}, {12, 1, k1201}, {12, 2, 0.0},
                {12, 9, k1209}};
    // The tolerance is relative to the diagonal entry, so that the expected zero also gets a
    // sensible bound.
    for (const auto& e : rows)
        EXPECT_NEAR(Mbs_Coef(p, m->dQdq, e.i, e.j), e.v, 1e-9 * std::abs(k1212)) << e.i << ", " << e.j;
}

} // namespace dwx_jac
