/*
 * The FourLinkExtend force Jacobians of Susp_FourLinkExtend_MV_Init_Calc: all 503 entries of Jq
 * and Jqp against the sympy oracle kane_fourlinkext_jac.py (data/kane_fourlinkext_jac.txt: a
 * random data set and its mirror, three states, both stabiliser switches), the implicit step
 * built on them, the closed forms at the design state, the row relations the body tree implies,
 * the joints, the switch and what the entries must not depend on.
 */
#include "OracleKeys.h"
#include "vehicle/generated/Susp_FourLinkExtend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fourlinkext_jac {

// Coordinate order as the tests below use it: 0 to 2 move the left carrier, 3 to 5 the right one,
// 6 to 8 the subframe, 9 to 24 are the left side's angles, 25 to 40 the right side's in the same
// order, and 41 to 43 turn the subframe.
constexpr int NQ = SUSP_FOURLINKEXT_NQ;
// Marks table entries that Susp_FourLinkExtend_MV_Init_Calc did not write. It is compared exactly,
// which works because nothing is computed with it.
constexpr double Sentinel = 1234.5;
using Keys = std::map<std::string, std::vector<double>>;

const Keys& keys()
{
    // The static is filled on the first call and shared by the tests afterwards, so the key file
    // is read once. Callers get a reference and look keys up with at(), which throws on a missing
    // key instead of handing back an empty vector.
    static const Keys k = mbs_test::readOracleKeys("kane_fourlinkext_jac.txt");
    return k;
}

/* the oracle's pattern: (row, col) pairs in storing order */
std::vector<std::pair<int, int>> pattern()
{
    const std::vector<double>& p = keys().at("pattern");
    std::vector<std::pair<int, int>> r;
    // The bound is written as e + 1 < size so that an empty list does not wrap the unsigned size
    // and an odd last value is not read as half a pair.
    for (size_t e = 0; e + 1 < p.size(); e += 2)
        r.emplace_back(static_cast<int>(p[e]), static_cast<int>(p[e + 1]));
    return r;
}

// Any name other than the four tested ones ends at BushStabiLink, so callers pass entries of
// BushNames.
tSuspMBS_Bush* sideBush(tSuspFL_Side& S, const std::string& b)
{
    if (b == "WishLow")
        return &S.BushWishLow;
    if (b == "WishUpp")
        return &S.BushWishUpp;
    if (b == "SteerRod")
        return &S.BushSteerRod;
    if (b == "TrailArm")
        return &S.BushTrailArm;
    return &S.BushStabiLink;
}

// These names serve twice: they select the bushing in sideBush and, prefixed with T, c or k, they
// form the oracle's keys (such as cWishLow). Their spelling has to match both.
const char* const BushNames[5] = {"WishLow", "WishUpp", "SteerRod", "TrailArm", "StabiLink"};

void setBush(tSuspMBS_Bush* b, const std::vector<double>& T, const std::vector<double>& c,
             const std::vector<double>& k)
{
    for (int e = 0; e < 9; e++)
        b->TrFrBush2Bdy[e] = T.at(e);
    // Dir[a].c is the stiffness and k[a] the damping of axis a. The first ends up in Jq, the
    // second in Jqp and, through the velocities, in Jq as well.
    for (int a = 0; a < 3; a++)
        b->Dir[a].c = c.at(a), b->k[a] = k.at(a);
}

void copy3(double* dst, const std::vector<double>& v)
{
    for (int c = 0; c < 3; c++)
        dst[c] = v.at(c);
}

/* A bound record with data set ds of the oracle. */
std::unique_ptr<tSuspMBS_FourLinkExtend> oracleRecord(int ds)
{
    auto m = std::make_unique<tSuspMBS_FourLinkExtend>();
    // Fields the oracle does not supply, such as masses and Length0, start at zero. This has to
    // come before Bind: the qRef and qpRef pointers that setState writes through would be wiped by
    // it afterwards.
    std::memset(m.get(), 0, sizeof *m);
    // A failed bind gives a null record, which the tests catch with ASSERT_TRUE before touching
    // it.
    if (Susp_FourLinkExtend_Bind(m.get()) != 0)
        return nullptr;
    const Keys& K = keys();
    const std::string d = "d" + std::to_string(ds) + ".";
    copy3(m->Vhcl2Sub, K.at(d + "Vhcl2Sub"));
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = m->C.S[s];
        // Keys are built as data set, side, name: data set 0 and s = 1 give "d0.R.", so the right
        // lower wishbone's stiffnesses are read from "d0.R.cWishLow".
        const std::string X = d + (s == 0 ? "L." : "R.");
        // The lambda's return type drops the reference, so g hands out a copy of the vector. It
        // lives to the end of the full expression, long enough for copy3 and setBush.
        auto g = [&](const char* k) { return K.at(X + k); };
        const std::pair<const char*, double*> vecs[] = {
            {"Vhcl2Carrier", S.Vhcl2Carrier}, {"Vhcl2StabiBar", S.Vhcl2StabiBar},
            {"Carrier2WishLow", S.Carrier2WishLow}, {"Carrier2WishUpp", S.Carrier2WishUpp},
            {"Carrier2StrRod", S.Carrier2StrRod}, {"Carrier2TrlArm", S.Carrier2TrlArm},
            {"WishLow2Carrier", S.WishLow2Carrier}, {"WishUpp2Carrier", S.WishUpp2Carrier},
            {"StrRod2Carrier", S.StrRod2Carrier}, {"TrlArm2Carrier", S.TrlArm2Carrier},
            {"StBar2StLink", S.StBar2StLink}, {"StLink2StBar", S.StLink2StBar},
            {"WishLow2Vhcl", S.WishLow2VhclP.pDesign}, {"WishUpp2Vhcl", S.WishUpp2VhclP.pDesign},
            {"StrRod2Vhcl", S.StrRod2VhclP.pDesign}, {"TrlArm2Vhcl", S.TrlArm2VhclP.pDesign},
            {"Vhcl2TrlArm", S.Vhcl2TrlArmP.pDesign}, {"Vhcl2WishLow", S.Vhcl2WishLowP.pDesign},
            {"Vhcl2WishUpp", S.Vhcl2WishUppP.pDesign}, {"Vhcl2StrRod", S.Vhcl2StrRodP.pDesign},
            {"StLink", S.StLinkP.pDesign}, {"Carrier2StLink", S.Carrier2StLinkP.pDesign},
            {"WishLow2StLink", S.WishLow2StLinkP.pDesign}};
        for (const auto& [k, p] : vecs)
            copy3(p, g(k));
        for (const char* b : BushNames)
            setBush(sideBush(S, b), g((std::string("T") + b).c_str()),
                    g((std::string("c") + b).c_str()), g((std::string("k") + b).c_str()));
        S.cT = g("cT").at(0), S.kT = g("kT").at(0);
        // Switch 1 is the default of a new record. Tests that never call setSwitch therefore
        // belong to the oracle tables whose names end in _1.
        S.BushFrcOnWC = 1;
    }
    for (int b = 0; b < 4; b++) {
        const std::string M = d + "M" + std::to_string(b) + ".";
        copy3(m->Sub2BushP[b].pDesign, K.at(M + "Sub2Bush"));
        copy3(m->Vhcl2BushP[b].pDesign, K.at(M + "Vhcl2Bush"));
        setBush(&m->BushSub[b], K.at(M + "T"), K.at(M + "c"), K.at(M + "k"));
    }
    return m;
}

void setState(tSuspMBS_FourLinkExtend* m, const std::vector<double>& q, const std::vector<double>& qp)
{
    // The state goes in through the bound pointers, so the record must have been through Bind.
    // Both vectors need NQ values; at() throws on a shorter one.
    for (int i = 0; i < NQ; i++)
        *m->qRef[i] = q.at(i), *m->qpRef[i] = qp.at(i);
}

void setSwitch(tSuspMBS_FourLinkExtend* m, int sw) { m->C.S[0].BushFrcOnWC = m->C.S[1].BushFrcOnWC = sw; }

// Copies of both tables, row after row with NQ entries each. Being copies, they stay valid when
// the record is changed and evaluated again, which the comparisons below rely on.
struct Tabs {
    std::vector<double> q, qp;
};

/* Jq and Jqp of the record as it stands, the tables first filled with the sentinel. */
Tabs eval(tSuspMBS_FourLinkExtend* m)
{
    // Without this refill, a second eval on the same record would leave the previous results in
    // place and an entry that is no longer written would go unnoticed.
    std::fill(std::begin(m->Jq), std::end(m->Jq), Sentinel);
    std::fill(std::begin(m->Jqp), std::end(m->Jqp), Sentinel);
    Susp_FourLinkExtend_MV_Init_Calc(m);
    return {std::vector<double>(std::begin(m->Jq), std::end(m->Jq)),
            std::vector<double>(std::begin(m->Jqp), std::end(m->Jqp))};
}

// Reads the stored entry as it is, with no completion by symmetry. Only the lower triangle is
// stored, so c > r, like a pair off the pattern, returns the sentinel after eval.
double at(const std::vector<double>& J, int r, int c) { return J[r * NQ + c]; }

// Gives the scale for relative tolerances. It stays on the pattern because the sentinels elsewhere
// would count as entries of size 1234.5 and widen the tolerance.
double maxAbsOnPattern(const std::vector<double>& J)
{
    double r = 0.0;
    for (const auto& [i, j] : pattern())
        r = std::max(r, std::fabs(at(J, i, j)));
    return r;
}

std::vector<double> zeros() { return std::vector<double>(NQ, 0.0); }

// Guards loops that run over whole rows: a pair off the pattern holds the sentinel and would fail
// a comparison with zero.
bool inPattern(int r, int c)
{
    for (const auto& [i, j] : pattern())
        if (i == r && j == c)
            return true;
    return false;
}

/* a record of data set 0 at state s of the oracle */
std::unique_ptr<tSuspMBS_FourLinkExtend> atState(int s, int ds = 0)
{
    auto m = oracleRecord(ds);
    if (m)
        setState(m.get(), keys().at("d" + std::to_string(ds) + ".q" + std::to_string(s)),
                 keys().at("d" + std::to_string(ds) + ".qp" + std::to_string(s)));
    return m;
}

/* every bushing's rates scaled by f (0 switches them off), the joints kept */
void scaleAll(tSuspMBS_FourLinkExtend* m, double f)
{
    // The joint rates cT and kT belong to the side and not to a bushing, so this leaves them
    // untouched.
    auto sc = [f](tSuspMBS_Bush& b) {
        for (int a = 0; a < 3; a++)
            b.Dir[a].c *= f, b.k[a] *= f;
    };
    for (tSuspFL_Side& S : m->C.S)
        for (const char* b : BushNames)
            sc(*sideBush(S, b));
    for (tSuspMBS_Bush& b : m->BushSub)
        sc(b);
}

/* ------------------------------------------------------------------------------ the oracle */

TEST(FourLinkExtJacobian, EveryEntryAgainstTheOracle)
{
    const auto pat = pattern();
    // The count is pinned because the other tests loop over the pattern: with a shortened list
    // they would check less and still pass.
    ASSERT_EQ(pat.size(), 503u);
    std::vector<bool> inPat(NQ * NQ, false);
    // A flat lookup by i * NQ + j, so that the check off the pattern below need not search the
    // list for each of the NQ * NQ entries.
    for (const auto& [i, j] : pat)
        inPat[i * NQ + j] = true;
    for (int ds = 0; ds < 2; ds++)
        for (int s = 0; s < 3; s++)
            for (int sw : {1, 0}) {
                SCOPED_TRACE("data set " + std::to_string(ds) + " state " + std::to_string(s) +
                             " switch " + std::to_string(sw));
                // A new record per combination, so nothing computed for one state or switch can
                // carry over into the next.
                auto m = atState(s, ds);
                ASSERT_TRUE(m);
                setSwitch(m.get(), sw);
                const Tabs t = eval(m.get());
                const std::string tag = std::to_string(s) + "_" + std::to_string(sw);
                for (const auto& [name, J] : {std::make_pair("Jq", &t.q), std::make_pair("Jqp", &t.qp)}) {
                    // For data set 0, state 2 and switch 1 the keys are "d0.Jq2_1" and
                    // "d0.Jqp2_1". The values stand in the order of the pattern, so o[e] belongs
                    // to pat[e].
                    const std::vector<double>& o =
                        keys().at("d" + std::to_string(ds) + "." + name + tag);
                    ASSERT_EQ(o.size(), 503u);
                    // The tolerance is relative to the largest oracle entry of this table, so
                    // small entries are held to the same absolute bound as large ones.
                    double scale = 0.0;
                    for (double x : o)
                        scale = std::max(scale, std::fabs(x));
                    for (size_t e = 0; e < pat.size(); e++)
                        EXPECT_NEAR(at(*J, pat[e].first, pat[e].second), o[e], 1e-8 * scale)
                            << name << "[" << pat[e].first << "][" << pat[e].second << "]";
                    /* the upper triangle and everything off the pattern keep what they held */
                    for (int k = 0; k < NQ * NQ; k++)
                        if (!inPat[k]) {
                            ASSERT_EQ((*J)[k], Sentinel) << name << " " << k / NQ << "," << k % NQ;
                        }
                }
            }
}

/* The mirror: sides swapped with y negated gives every entry as σ_r·σ_c times the former
 * [e(r)][e(c)]. */
int mirrorIndex(int i)
{
    // Swaps the sides and keeps the subframe: 0 becomes 3, 4 becomes 1, 15 becomes 31, 31 becomes
    // 15, while 7 and 42 stay. Applied twice it gives back the index it started from.
    if (i < 3)
        return i + 3;
    if (i < 6)
        return i - 3;
    if (i < 9 || i > 40)
        return i;
    return i < 25 ? i + 16 : i - 16;
}

double mirrorSign(int i)
{
    // Translations come in x, y, z triples, so i % 3 == 1 picks the y components 1, 4 and 7, which
    // change sign in the mirror.
    if (i < 9)
        return i % 3 == 1 ? -1.0 : 1.0;
    // Angles behave the other way round: mirroring y keeps a turn about y and reverses turns about
    // x and z. Of the subframe's angles, 42 is the one about y.
    if (i > 40)
        return i == 42 ? 1.0 : -1.0;
    // One letter per angle of a side, in coordinate order. The modulo lets both sides share the
    // table: 9 and 25 both read the first letter, z, and get -1, while 11 and 27 read y and get
    // +1.
    static const char kinds[] = "zxyzxyzzxyyxyzxy";
    return kinds[(i - 9) % 16] == 'y' ? 1.0 : -1.0;
}

TEST(FourLinkExtJacobian, MirroredDataGiveMirroredEntries)
{
    for (int s = 0; s < 3; s++) {
        auto a = atState(s, 0), b = atState(s, 1);
        ASSERT_TRUE(a && b);
        const Tabs ta = eval(a.get()), tb = eval(b.get());
        for (const auto& [Ja, Jb] : {std::make_pair(&ta.q, &tb.q), std::make_pair(&ta.qp, &tb.qp)}) {
            const double scale = maxAbsOnPattern(*Ja);
            for (const auto& [r, c] : pattern()) {
                // For [41][0] the partner is [41][3]; the signs are -1 for row 41 and +1 for
                // column 0, so Jb[41][0] has to equal -Ja[41][3]. The partner must lie on the
                // pattern too, otherwise the sentinel would be read.
                const double want = mirrorSign(r) * mirrorSign(c) * at(*Ja, mirrorIndex(r), mirrorIndex(c));
                EXPECT_NEAR(at(*Jb, r, c), want, 1e-12 * scale) << s << ": " << r << "," << c;
            }
        }
    }
}

/* The implicit step on these matrices: A and B against M − c·(c·Jq + Jqp) and f + c·Ĵq·q̇ with
 * the oracle's Jq and Jqp; M and f are the step's own without the Jacobians. */
TEST(FourLinkExtJacobian, DynStepWithTheOracleMatrices)
{
    auto m = atState(2);
    ASSERT_TRUE(m);
    // c is the weight of the implicit step, here 6e-4. Jqp therefore enters A with 6e-4 and Jq
    // with its square, 3.6e-7.
    const double h = 1e-3, dano = 0.6, c = h * dano;
    /* unit bodies so that M is regular */
    for (tSuspFL_Side& S : m->C.S)
        for (tMassBody* b : {&S.Wheel, &S.Carrier, &S.WishLow, &S.WishUpp, &S.SteerRod,
                             &S.TrailArm, &S.StabiBar, &S.StabiLink})
            b->mass = 1.0, b->I[0][0] = b->I[1][1] = b->I[2][2] = 0.1;
    m->Subframe.mass = 1.0, m->Subframe.I[0][0] = m->Subframe.I[1][1] = m->Subframe.I[2][2] = 0.1;
    // With both tables at zero the first step yields the plain mass matrix and force vector. The
    // zeros also remain off the pattern when Init_Calc fills in the rest; eval is not used here
    // because it would leave its sentinels there.
    std::memset(m->Jq, 0, sizeof m->Jq);
    std::memset(m->Jqp, 0, sizeof m->Jqp);
    Susp_FourLinkExtend_MV_Kin_Calc(m.get());
    Susp_FourLinkExtend_MV_Dyn_Calc(m.get(), h, dano);
    // Copied before the second step overwrites A and B. These two are the reference without
    // Jacobians.
    const std::vector<double> A0(std::begin(m->A), std::end(m->A)), B0(std::begin(m->B), std::end(m->B));
    // The Jacobians have to be in the record before Dyn_Calc runs; the rest of the sequence
    // repeats the first step with the same h and dano, so the Jacobians are what makes the
    // difference.
    Susp_FourLinkExtend_MV_Init_Calc(m.get());
    Susp_FourLinkExtend_MV_Kin_Calc(m.get());
    Susp_FourLinkExtend_MV_Dyn_Calc(m.get(), h, dano);

    const auto pat = pattern();
    const std::vector<double>& jq = keys().at("d0.Jq2_1");
    const std::vector<double>& jqp = keys().at("d0.Jqp2_1");
    const std::vector<double>& qp = keys().at("d0.qp2");
    // Zero off the pattern, unlike the record after eval, so that the row sums below can run over
    // all NQ columns.
    std::vector<double> Jq(NQ * NQ, 0.0), Jqp(NQ * NQ, 0.0);
    for (size_t e = 0; e < pat.size(); e++) {
        Jq[pat[e].first * NQ + pat[e].second] = jq[e];
        Jqp[pat[e].first * NQ + pat[e].second] = jqp[e];
    }
    double amax = 0.0, bmax = 0.0;
    for (const auto& [i, j] : pat)
        amax = std::max(amax, std::fabs(m->A[i * NQ + j]));
    for (int i = 0; i < NQ; i++)
        bmax = std::max(bmax, std::fabs(m->B[i]));
    for (const auto& [i, j] : pat)
        EXPECT_NEAR(m->A[i * NQ + j], A0[i * NQ + j] - c * (c * at(Jq, i, j) + at(Jqp, i, j)),
                    1e-9 * amax) << i << "," << j;
    for (int i = 0; i < NQ; i++) {
        double s = 0.0;
        // Completes the lower triangle by symmetry: for i = 2 and k = 5 the upper entry [2][5] is
        // not stored, so [5][2] is taken.
        for (int k = 0; k < NQ; k++)
            s += (k <= i ? at(Jq, i, k) : at(Jq, k, i)) * qp[k];
        EXPECT_NEAR(m->B[i], B0[i] + c * s, 1e-9 * bmax) << i;
    }
}

/* -------------------------------------------------------------------- the design state */

/* Data set 0 with the other point of every bushing moved onto its own point at q = 0 (all
 * rotations the identity there), identity axes: the design position of a real axle. */
std::unique_ptr<tSuspMBS_FourLinkExtend> designRecord()
{
    auto m = oracleRecord(0);
    if (!m)
        return m;
    // o = a + sb * b; with sb = -1 it gives the difference, used to step back from a shared joint
    // point to a body's origin.
    auto add = [](const double* a, const double* b, double* o, double sb = 1.0) {
        for (int c = 0; c < 3; c++)
            o[c] = a[c] + sb * b[c];
    };
    const double* rS = m->Vhcl2Sub;
    for (tSuspFL_Side& S : m->C.S) {
        const double* rC = S.Vhcl2Carrier;
        double rWL[3], rWU[3], rSR[3], rTA[3], rB[3], rL[3], t[3], p[3];
        // The carrier and the wishbone share a joint point. Going from the carrier's origin to
        // that point and back along the wishbone's own vector gives the wishbone's origin. Plain
        // sums suffice because no body is turned at q = 0.
        add(rC, S.Carrier2WishLow, t), add(t, S.WishLow2Carrier, rWL, -1.0);
        add(rC, S.Carrier2WishUpp, t), add(t, S.WishUpp2Carrier, rWU, -1.0);
        add(rC, S.Carrier2StrRod, t), add(t, S.StrRod2Carrier, rSR, -1.0);
        add(rC, S.Carrier2TrlArm, t), add(t, S.TrlArm2Carrier, rTA, -1.0);
        add(rS, S.Vhcl2StabiBar, rB);
        add(rB, S.StBar2StLink, t), add(t, S.StLink2StBar, rL, -1.0);
        // The bushing's point on the link, taken relative to the subframe's origin. In spite of
        // its name, Vhcl2WishLowP holds a vector of the subframe, hence the subtraction of rS here
        // and in the next two lines.
        add(rWL, S.WishLow2VhclP.pDesign, p), add(p, rS, S.Vhcl2WishLowP.pDesign, -1.0);
        add(rWU, S.WishUpp2VhclP.pDesign, p), add(p, rS, S.Vhcl2WishUppP.pDesign, -1.0);
        add(rSR, S.StrRod2VhclP.pDesign, p), add(p, rS, S.Vhcl2StrRodP.pDesign, -1.0);
        // No rS is subtracted here: the trailing arm's bushing sits on the vehicle itself, which
        // is why it does not act on the subframe.
        add(rTA, S.TrlArm2VhclP.pDesign, S.Vhcl2TrlArmP.pDesign);
        // The stabiliser link can end on the carrier or on the lower wishbone, depending on the
        // switch. Both vectors are set to the same point, so the deflection is zero either way.
        add(rL, S.StLinkP.pDesign, p);
        add(p, rC, S.Carrier2StLinkP.pDesign, -1.0);
        add(p, rWL, S.WishLow2StLinkP.pDesign, -1.0);
        // e % 4 == 0 hits elements 0, 4 and 8, the diagonal of the 3x3 matrix, and so writes the
        // identity.
        for (const char* b : BushNames)
            for (int e = 0; e < 9; e++)
                sideBush(S, b)->TrFrBush2Bdy[e] = e % 4 == 0 ? 1.0 : 0.0;
    }
    for (int b = 0; b < 4; b++) {
        add(rS, m->Sub2BushP[b].pDesign, m->Vhcl2BushP[b].pDesign);
        for (int e = 0; e < 9; e++)
            m->BushSub[b].TrFrBush2Bdy[e] = e % 4 == 0 ? 1.0 : 0.0;
    }
    // The points above fit together only at q = 0, so the state is set here as part of the
    // record's design position.
    setState(m.get(), zeros(), zeros());
    return m;
}

TEST(FourLinkExtJacobian, DesignStateIsSymmetricNegativeAndJqpIsJqWithTheDampings)
{
    auto m = designRecord();
    ASSERT_TRUE(m);
    const Tabs t = eval(m.get());
    /* the lower triangle read as symmetric: x'·J·x ≤ 0 for non-negative data */
    std::vector<double> x(NQ);
    // The vectors come from a sine formula and not from a random generator, so the same 50
    // directions are tried in each run.
    for (int trial = 0; trial < 50; trial++) {
        for (int i = 0; i < NQ; i++)
            x[i] = std::sin(1.7 * i + 0.37 * trial * trial + trial);
        for (const std::vector<double>* J : {&t.q, &t.qp}) {
            double s = 0.0;
            // Only the lower triangle is stored, so an off-diagonal entry stands for two terms of
            // the quadratic form and counts twice.
            for (const auto& [i, j] : pattern())
                s += (i == j ? 1.0 : 2.0) * at(*J, i, j) * x[i] * x[j];
            // The form may be exactly zero in some direction, so a small positive remainder from
            // rounding is allowed.
            EXPECT_LE(s, 1e-9 * maxAbsOnPattern(*J));
        }
    }
    /* every c_k replaced by d_k and cT by kT: Jq becomes the former Jqp */
    for (tSuspFL_Side& S : m->C.S) {
        for (const char* b : BushNames)
            for (int a = 0; a < 3; a++)
                sideBush(S, b)->Dir[a].c = sideBush(S, b)->k[a];
        S.cT = S.kT;
    }
    for (tSuspMBS_Bush& b : m->BushSub)
        for (int a = 0; a < 3; a++)
            b.Dir[a].c = b.k[a];
    // With no deflection and no velocity, both matrices are built from the same directions and
    // differ only in the rates. With the dampings in place of the stiffnesses, Jq has to reproduce
    // the earlier Jqp.
    const Tabs u = eval(m.get());
    const double scale = maxAbsOnPattern(t.qp);
    for (const auto& [i, j] : pattern())
        EXPECT_NEAR(at(u.q, i, j), at(t.qp, i, j), 1e-12 * scale) << i << "," << j;
}

/* Only the listed bushing of the record keeps its rates. */
void onlyBush(tSuspMBS_FourLinkExtend* m, const tSuspMBS_Bush* keep)
{
    auto off = [keep](tSuspMBS_Bush& b) {
        // The bushing is recognised by its address, so keep must point into this very record. A
        // pointer into another one would switch off all bushings.
        if (&b == keep)
            return;
        for (int a = 0; a < 3; a++)
            b.Dir[a].c = b.k[a] = 0.0;
    };
    for (tSuspFL_Side& S : m->C.S) {
        for (const char* b : BushNames)
            off(*sideBush(S, b));
        // The joints go as well; otherwise they would still show on the diagonals at 15 and 31.
        S.cT = S.kT = 0.0;
    }
    for (tSuspMBS_Bush& b : m->BushSub)
        off(b);
}

TEST(FourLinkExtJacobian, DesignStateClosedForms)
{
    /* the right carrier's translation block: −diag(Σ c) over its five bushings */
    {
        auto m = designRecord();
        ASSERT_TRUE(m);
        const Tabs t = eval(m.get());
        tSuspFL_Side& R = m->C.S[1];
        // Moving the carrier carries its links along without turning them, so all five bushings
        // deflect by the same amount and their stiffnesses add up.
        for (int a = 0; a < 3; a++) {
            double s = 0.0;
            for (const char* b : BushNames)
                s += sideBush(R, b)->Dir[a].c;
            EXPECT_NEAR(at(t.q, 3 + a, 3 + a), -s, 1e-9 * s);
        }
        EXPECT_EQ(at(t.q, 4, 3), 0.0);
        EXPECT_EQ(at(t.q, 5, 3), 0.0);
        EXPECT_EQ(at(t.q, 5, 4), 0.0);
    }
    /* one mount alone, subframe vector s */
    {
        auto m = designRecord();
        ASSERT_TRUE(m);
        tSuspMBS_Bush* mb = &m->BushSub[2];
        onlyBush(m.get(), mb);
        const double cx = mb->Dir[0].c, cy = mb->Dir[1].c, cz = mb->Dir[2].c;
        const double* s = m->Sub2BushP[2].pDesign;
        const Tabs t = eval(m.get());
        const double tol = 1e-12 * std::max({cx, cy, cz});
        // A unit turn of coordinate 41, about z, moves the mount by (-s1, s0, 0), and an entry is
        // minus the sum of c times both displacements. With s = (0.2, 0.5, 0.1), cx = 1000 and cy
        // = 800, [41][6] is 500 and [41][41] is -(250 + 32) = -282.
        EXPECT_NEAR(at(t.q, 41, 6), cx * s[1], tol);
        EXPECT_NEAR(at(t.q, 41, 7), -cy * s[0], tol);
        EXPECT_NEAR(at(t.q, 41, 8), 0.0, tol);
        EXPECT_NEAR(at(t.q, 41, 41), -(cx * s[1] * s[1] + cy * s[0] * s[0]), tol);
        // Coordinate 42 turns about y and moves the mount by (s2, 0, -s0), so cy drops out of this
        // row and cz comes in.
        EXPECT_NEAR(at(t.q, 42, 6), -cx * s[2], tol);
        EXPECT_NEAR(at(t.q, 42, 8), cz * s[0], tol);
        EXPECT_NEAR(at(t.q, 42, 41), cx * s[1] * s[2], tol);
        EXPECT_NEAR(at(t.q, 42, 42), -(cx * s[2] * s[2] + cz * s[0] * s[0]), tol);
        for (int r : {41, 42})
            for (int c = 0; c <= r; c++) {
                // The named columns are those checked above. The mount joins subframe and vehicle,
                // so the remaining entries have to be exactly zero, not just small.
                const bool named = c == 6 || c == 7 || c == 8 || c == 41 || (r == 42 && c == 42);
                if (!named && inPattern(r, c)) {
                    EXPECT_EQ(at(t.q, r, c), 0.0) << r << "," << c;
                }
            }
        /* row 43 only in the subframe's columns */
        for (int c = 0; c < 41; c++)
            if ((c < 6 || c > 8) && inPattern(43, c)) {
                EXPECT_EQ(at(t.q, 43, c), 0.0) << c;
            }
    }
    /* the left lower wishbone's bushing alone, its subframe vector v */
    {
        auto m = designRecord();
        ASSERT_TRUE(m);
        tSuspFL_Side& L = m->C.S[0];
        onlyBush(m.get(), &L.BushWishLow);
        const double cx = L.BushWishLow.Dir[0].c, cy = L.BushWishLow.Dir[1].c,
                     cz = L.BushWishLow.Dir[2].c;
        const double* v = L.Vhcl2WishLowP.pDesign;
        const Tabs t = eval(m.get());
        const double tol = 1e-12 * std::max({cx, cy, cz});
        // Here the subframe carries the far end of the bushing, so its turn deflects it by (v1,
        // -v0, 0). The carrier's column 0 thus gets -cx * v1, and the subframe's own column 6 the
        // opposite sign.
        EXPECT_NEAR(at(t.q, 41, 0), -cx * v[1], tol);
        EXPECT_NEAR(at(t.q, 41, 6), cx * v[1], tol);
        EXPECT_NEAR(at(t.q, 41, 1), cy * v[0], tol);
        EXPECT_NEAR(at(t.q, 41, 41), -(cx * v[1] * v[1] + cy * v[0] * v[0]), tol);
        EXPECT_NEAR(at(t.q, 42, 0), cx * v[2], tol);
        EXPECT_NEAR(at(t.q, 42, 2), -cz * v[0], tol);
        /* its carrier translation block is −diag(c); turned, −R·C·Rᵀ */
        for (int a = 0; a < 3; a++)
            for (int b = 0; b <= a; b++)
                EXPECT_NEAR(at(t.q, a, b), a == b ? -L.BushWishLow.Dir[a].c : 0.0, tol);
        std::vector<double> q = zeros();
        // 22 to 24 turn the left carrier and 9 to 11 the lower wishbone on it, so the bushing axes
        // are turned by both together.
        q[22] = 0.3, q[23] = -0.2, q[24] = 0.25, q[9] = 0.1, q[10] = 0.15, q[11] = -0.3;
        setState(m.get(), q, zeros());
        // Kin_Calc brings WishLowS.Tr2Fr0 up to the new state; without it the rotation used for
        // the expected values would not belong to this q.
        Susp_FourLinkExtend_MV_Kin_Calc(m.get());
        const double* Rw = L.WishLowS.Tr2Fr0;
        const Tabs u = eval(m.get());
        for (int a = 0; a < 3; a++)
            for (int b = 0; b <= a; b++) {
                double s = 0.0;
                // Element [a][b] of -R·C·Rᵀ with C the diagonal of the stiffnesses. The deflection
                // caused by the turned state does not appear, since it affects the angle columns
                // alone.
                for (int k = 0; k < 3; k++)
                    s -= Rw[3 * a + k] * L.BushWishLow.Dir[k].c * Rw[3 * b + k];
                EXPECT_NEAR(at(u.q, a, b), s, tol) << a << "," << b;
            }
    }
}

/* --------------------------------------------------------------- relations at any state */

TEST(FourLinkExtJacobian, RowRelationsOfTheBodyTree)
{
    for (int s = 0; s < 3; s++)
        for (int sw : {1, 0}) {
            SCOPED_TRACE("state " + std::to_string(s) + " switch " + std::to_string(sw));
            auto m = atState(s);
            ASSERT_TRUE(m);
            setSwitch(m.get(), sw);
            const Tabs t = eval(m.get());
            const double tol = 1e-12 * maxAbsOnPattern(t.q);
            for (int tr = 0; tr < 3; tr++) {
                // These angles act on bushings between the left side and the subframe, so shifting
                // the subframe is the same as shifting the carrier the opposite way. Rows 15, 22
                // to 24, 31 and 38 to 40 are left out of these lists because a trailing arm, held
                // by the vehicle, contributes to them.
                for (int r : {9, 10, 11, 12, 13, 14, 16, 17, 18})
                    EXPECT_EQ(at(t.q, r, 6 + tr), -at(t.q, r, tr)) << r;
                for (int r : {19, 20, 21})
                    EXPECT_NEAR(at(t.q, r, 6 + tr), -at(t.q, r, tr), tol) << r;
                for (int r : {25, 26, 27, 28, 29, 30, 32, 33, 34, 35, 36})
                    EXPECT_NEAR(at(t.q, r, 6 + tr), -at(t.q, r, 3 + tr), tol) << r;
            }
            /* the subframe's translation rows against the left carrier's, without the
             * trailing arm; the mounts' share of rows 41 to 43 */
            auto noArm = atState(s);
            setSwitch(noArm.get(), sw);
            // Without this bushing, what holds the left carrier is tied to the subframe, so its
            // block must return with opposite sign in the subframe's rows.
            for (int a = 0; a < 3; a++)
                noArm->C.S[0].BushTrailArm.Dir[a].c = noArm->C.S[0].BushTrailArm.k[a] = 0.0;
            const Tabs n = eval(noArm.get());
            for (int r = 0; r < 3; r++)
                for (int c = 0; c <= r; c++) {
                    EXPECT_NEAR(at(t.q, 6 + r, c), -at(n.q, r, c), tol);
                    // The subframe's block against the left carrier is stored in full, while the
                    // carrier's own block has only its lower half. For r = 2 and c = 0, both
                    // [8][0] and [6][2] are compared with -n[2][0].
                    EXPECT_NEAR(at(t.q, 6 + c, r), -at(n.q, r, c), tol);
                }
            auto mounts = atState(s);
            setSwitch(mounts.get(), sw);
            for (tSuspFL_Side& S : mounts->C.S) {
                for (const char* b : BushNames)
                    for (int a = 0; a < 3; a++)
                        sideBush(S, b)->Dir[a].c = sideBush(S, b)->k[a] = 0.0;
                S.cT = S.kT = 0.0;
            }
            const Tabs mt = eval(mounts.get());
            // Shifting both carriers and the subframe together leaves the bushings between them
            // undeflected. The mounts do deflect, and so do the trailing arms, but the latter have
            // no share in these rows, so the sum equals the mounts alone.
            for (int r = 41; r < 44; r++)
                for (int tr = 0; tr < 3; tr++)
                    EXPECT_NEAR(at(t.q, r, 6 + tr) + at(t.q, r, tr) + at(t.q, r, 3 + tr),
                                at(mt.q, r, 6 + tr), tol) << r;
            for (int c = 0; c < 41; c++)
                if ((c < 6 || c > 8) && inPattern(43, c)) {
                    EXPECT_EQ(at(mt.q, 43, c), 0.0) << c;
                }
            /* the trailing arms never reach the subframe's angle rows */
            auto arms = atState(s);
            setSwitch(arms.get(), sw);
            for (tSuspFL_Side& S : arms->C.S)
                for (int a = 0; a < 3; a++)
                    S.BushTrailArm.Dir[a].c *= 3.0, S.BushTrailArm.k[a] *= 3.0;
            // Three times the rates must leave these rows identical to the last bit; entries off
            // the pattern match as well, since both tables hold the sentinel there.
            const Tabs at3 = eval(arms.get());
            for (int r = 41; r < 44; r++)
                for (int c = 0; c <= r; c++)
                    EXPECT_EQ(at(at3.q, r, c), at(t.q, r, c));
        }
}

TEST(FourLinkExtJacobian, RightTrailingArmReachesItsOwnColumnsAndSidesAgree)
{
    auto m = atState(1);
    ASSERT_TRUE(m);
    tSuspFL_Side& R = m->C.S[1];
    onlyBush(m.get(), &R.BushTrailArm);
    const Tabs t = eval(m.get());
    for (int r = 38; r <= 40; r++)
        for (int c = 0; c <= r; c++) {
            // The right carrier's translations, the trailing arm's own angle 31 and the carrier's
            // angles from 38 on: the coordinates that move this bushing.
            const bool reach = (c >= 3 && c <= 5) || c == 31 || c >= 38;
            if (!inPattern(r, c))
                continue;
            // The check runs both ways: a coupling that should not exist must be exactly zero, and
            // one that should must not be missing.
            if (!reach)
                EXPECT_EQ(at(t.q, r, c), 0.0) << r << "," << c;
            else
                EXPECT_NE(at(t.q, r, c), 0.0) << r << "," << c;
        }
    /* left data equal to the right data: rows 37 to 40 are rows 21 to 24 under the
     * correspondence of the columns */
    auto e = atState(0);
    ASSERT_TRUE(e);
    e->C.S[0] = e->C.S[1];
    std::vector<double> q(keys().at("d0.q2")), qp(keys().at("d0.qp2"));
    // The left state has to follow the right one too, first the translations, then the sixteen
    // angles, since equal data at different positions would not give equal rows.
    for (int i = 0; i < 3; i++)
        q[i] = q[i + 3], qp[i] = qp[i + 3];
    for (int i = 9; i < 25; i++)
        q[i] = q[i + 16], qp[i] = qp[i + 16];
    // The assignment above overwrote the whole left side, so the record is bound again before
    // setState writes through its pointers.
    Susp_FourLinkExtend_Bind(e.get());
    setState(e.get(), q, qp);
    const Tabs u = eval(e.get());
    // Maps a column of the right side to the left: 3 becomes 0 and 31 becomes 15, while the
    // subframe's columns stay. [38][31] is thus compared with [22][15].
    auto left = [](int c) { return c < 6 ? c - 3 : (c < 9 || c > 40 ? c : c - 16); };
    for (int r = 37; r <= 40; r++)
        for (int c = 0; c <= r; c++)
            if ((c >= 3 && c <= 8) || (c >= 25 && c <= r)) {
                EXPECT_EQ(at(u.q, r, c), at(u.q, r - 16, left(c))) << r << "," << c;
            }
}

/* ------------------------------------------------------------------- joints and switch */

TEST(FourLinkExtJacobian, JointsAddTheirRatesOnTheirDiagonalsOnly)
{
    auto m = atState(2);
    ASSERT_TRUE(m);
    const Tabs a = eval(m.get());
    m->C.S[0].cT += 1.0;
    const Tabs b = eval(m.get());
    m->C.S[0].kT += 1.0;
    // A negative rate is used on purpose of the sign check: it has to show up in Jq[31][31] as
    // +250 once the bushings are switched off.
    m->C.S[1].cT = -250.0;
    const Tabs c = eval(m.get());
    for (int k = 0; k < NQ * NQ; k++) {
        // Adding 1 to cT lowers [15][15] by exactly 1. The loop covers the whole table, so entries
        // off the pattern must still hold the sentinel.
        EXPECT_EQ(b.q[k], k == 15 * NQ + 15 ? a.q[k] - 1.0 : a.q[k]);
        EXPECT_EQ(b.qp[k], a.qp[k]);
        // The left kT reaches Jqp at [15][15] alone, and the change of the right cT made in the
        // same step must leave no trace in Jqp.
        EXPECT_EQ(c.qp[k], k == 15 * NQ + 15 ? b.qp[k] - 1.0 : b.qp[k]);
    }
    /* every bushing at zero: the joints' two diagonals per matrix and nothing else */
    scaleAll(m.get(), 0.0);
    const Tabs z = eval(m.get());
    for (const auto& [i, j] : pattern()) {
        const double wq = i == j && i == 15 ? -m->C.S[0].cT : (i == j && i == 31 ? 250.0 : 0.0);
        const double wp = i == j && i == 15 ? -m->C.S[0].kT : (i == j && i == 31 ? -m->C.S[1].kT : 0.0);
        EXPECT_EQ(at(z.q, i, j), wq) << i << "," << j;
        EXPECT_EQ(at(z.qp, i, j), wp) << i << "," << j;
    }
}

TEST(FourLinkExtJacobian, StabiliserSwitch)
{
    for (int s = 0; s < 3; s++) {
        auto m = atState(s);
        ASSERT_TRUE(m);
        setSwitch(m.get(), 1);
        const Tabs one = eval(m.get());
        // Value 2 has to give the same tables as 1, bit for bit.
        setSwitch(m.get(), 2);
        const Tabs two = eval(m.get());
        setSwitch(m.get(), 0);
        const Tabs zero = eval(m.get());
        EXPECT_EQ(one.q, two.q);
        EXPECT_EQ(one.qp, two.qp);
        bool differs = false;
        // Rows 19 to 21 against the lower wishbone's angles, a coupling that exists only while the
        // link ends on the wishbone. With switch 1 these entries must be written as zero and not
        // skipped, or a consumer would find old values there.
        for (int r = 19; r <= 21; r++)
            for (int c = 9; c <= 11; c++) {
                EXPECT_EQ(at(one.q, r, c), 0.0);
                EXPECT_EQ(at(one.qp, r, c), 0.0);
                differs = differs || at(zero.q, r, c) != 0.0;
            }
        EXPECT_TRUE(differs);
        // Under a pure translation the lower wishbone moves along with its carrier, so it makes no
        // difference to these blocks on which of the two the link ends.
        for (int r = 3; r <= 8; r++)
            for (int c = 0; c <= r; c++) {
                EXPECT_NEAR(at(one.q, r, c), at(zero.q, r, c), 1e-12 * maxAbsOnPattern(one.q));
                EXPECT_NEAR(at(one.qp, r, c), at(zero.qp, r, c), 1e-12 * maxAbsOnPattern(one.qp));
            }
        /* switch 1: the lower wishbone's rows hold its own bushing alone */
        auto w = atState(s);
        onlyBush(w.get(), &w->C.S[0].BushWishLow);
        const Tabs own = eval(w.get());
        for (int r = 9; r <= 11; r++)
            for (int c = 0; c <= r; c++)
                EXPECT_EQ(at(one.q, r, c), at(own.q, r, c)) << r << "," << c;
        /* switch 0 adds the link's terms in the wishbone rows */
        EXPECT_NE(at(zero.q, 9, 0), at(own.q, 9, 0));
    }
}

/* ------------------------------------------------------------------------------ the law */

TEST(FourLinkExtJacobian, WhatTheEntriesDoNotDependOn)
{
    /* at rest: no damping in Jq */
    {
        // State 1 has no velocities, so the damping forces vanish and cannot enter Jq through the
        // turning of the bushing axes.
        auto m = atState(1);
        ASSERT_TRUE(m);
        const Tabs a = eval(m.get());
        for (tSuspMBS_Bush& b : m->BushSub)
            b.k[1] *= 7.0;
        m->C.S[0].BushStabiLink.k[0] *= 3.0, m->C.S[1].BushWishUpp.k[2] = 0.0;
        const Tabs b = eval(m.get());
        EXPECT_EQ(a.q, b.q);
    }
    /* velocities: translation columns of Jq and all of Jqp stay; translations change no Jqp */
    {
        auto m = atState(2);
        ASSERT_TRUE(m);
        const Tabs a = eval(m.get());
        std::vector<double> q(keys().at("d0.q2"));
        // The nine translations are shifted by different amounts, 0.05 up to 0.45, so that the
        // changes of the deflections do not cancel between carrier and subframe.
        for (int i = 0; i < 9; i++)
            q[i] += 0.05 * (i + 1);
        setState(m.get(), q, zeros());
        const Tabs b = eval(m.get());
        bool angleColumnChanged = false;
        for (const auto& [i, j] : pattern()) {
            if (j <= 8) {
                /* a translation changes the translation columns only through Δ: none */
                EXPECT_NEAR(at(b.q, i, j), at(a.q, i, j), 1e-12 * maxAbsOnPattern(a.q)) << i << "," << j;
            } else {
                // A bushing force turns with its axes, so the angle columns depend on the force
                // and thereby on the deflection. This proves that the shift had an effect at all.
                angleColumnChanged = angleColumnChanged || at(b.q, i, j) != at(a.q, i, j);
            }
            EXPECT_NEAR(at(b.qp, i, j), at(a.qp, i, j), 1e-12 * maxAbsOnPattern(a.qp));
        }
        EXPECT_TRUE(angleColumnChanged);
    }
    /* stiffnesses and the vehicle-fixed points change no Jqp entry */
    {
        auto m = atState(2);
        ASSERT_TRUE(m);
        const Tabs a = eval(m.get());
        for (tSuspMBS_Bush& b : m->BushSub)
            b.Dir[0].c *= 5.0;
        for (tSuspFL_Side& S : m->C.S) {
            // Stiffnesses and vehicle points decide the elastic force. Jqp consists of dampings
            // and directions of motion, which neither of them touches, so it must agree bit for
            // bit.
            S.BushWishLow.Dir[2].c = 0.0;
            for (int c = 0; c < 3; c++)
                S.Vhcl2TrlArmP.pDesign[c] += 0.1;
        }
        for (tSuspMBS_Pnt& p : m->Vhcl2BushP)
            p.pDesign[1] -= 0.2;
        const Tabs b = eval(m.get());
        EXPECT_EQ(a.qp, b.qp);
        EXPECT_NE(a.q, b.q);
    }
    /* one damped axis alone: Jqp is d·t·tᵀ, so [r][c]² = [r][r]·[c][c] */
    {
        auto m = atState(2);
        ASSERT_TRUE(m);
        tSuspMBS_Bush& b = m->C.S[1].BushStabiLink;
        onlyBush(m.get(), &b);
        b.k[0] = b.k[2] = 0.0;
        const Tabs t = eval(m.get());
        // The comparison is between products of two entries, so the tolerance scales with the
        // square of the largest one.
        const double s2 = maxAbsOnPattern(t.qp) * maxAbsOnPattern(t.qp);
        for (const auto& [r, c] : pattern())
            EXPECT_NEAR(at(t.qp, r, c) * at(t.qp, r, c), at(t.qp, r, r) * at(t.qp, c, c), 1e-12 * s2)
                << r << "," << c;
    }
    /* Length0, the rotational data and Trq_KO of every bushing */
    {
        auto m = atState(2);
        ASSERT_TRUE(m);
        const Tabs a = eval(m.get());
        auto junk = [](tSuspMBS_Bush& b) {
            for (int k = 0; k < 3; k++)
                b.Length0[k] = 0.01 * (k + 1), b.cT[k] = 500.0, b.kT[k] = 5.0, b.Trq_KO[k] = 20.0;
            // The fields are filled with clearly non-zero values, so if one of them were used, the
            // exact comparison below would fail.
            b.WithRot = 1;
        };
        for (tSuspFL_Side& S : m->C.S)
            for (const char* b : BushNames)
                junk(*sideBush(S, b));
        for (tSuspMBS_Bush& b : m->BushSub)
            junk(b);
        const Tabs b = eval(m.get());
        EXPECT_EQ(a.q, b.q);
        EXPECT_EQ(a.qp, b.qp);
    }
}

TEST(FourLinkExtJacobian, ShareOfOneBushingIsLinearAndTurnsOnlyWithItsOwnBody)
{
    auto m = atState(2);
    ASSERT_TRUE(m);
    tSuspMBS_Bush& b = m->C.S[0].BushWishUpp;
    const Tabs base = eval(m.get());
    // Stiffness and damping are doubled together, so one run serves both matrices. With none =
    // -300 and a share of -200, base is -500 and twice is -700, and -400 = 2 * -200 holds.
    for (int a = 0; a < 3; a++)
        b.Dir[a].c *= 2.0, b.k[a] *= 2.0;
    const Tabs twice = eval(m.get());
    for (int a = 0; a < 3; a++)
        b.Dir[a].c = b.k[a] = 0.0;
    const Tabs none = eval(m.get());
    for (const auto& [i, j] : pattern()) {
        EXPECT_NEAR(at(twice.q, i, j) - at(none.q, i, j), 2.0 * (at(base.q, i, j) - at(none.q, i, j)),
                    1e-12 * maxAbsOnPattern(base.q));
        EXPECT_NEAR(at(twice.qp, i, j) - at(none.qp, i, j),
                    2.0 * (at(base.qp, i, j) - at(none.qp, i, j)), 1e-12 * maxAbsOnPattern(base.qp));
    }
    /* the bushing alone, deflected, at rest, its dampings equal to its stiffnesses: Jq − Jqp is
     * the axis-turning term, present only in the columns of the coordinates that turn the upper
     * wishbone (12, 13, 14 and the carrier's angles) */
    auto d = atState(1);
    tSuspMBS_Bush& u = d->C.S[0].BushWishUpp;
    onlyBush(d.get(), &u);
    // With equal rates the parts c·t·tᵀ and d·t·tᵀ cancel in the difference, and what remains is
    // the force multiplied by the turning of its axes.
    for (int a = 0; a < 3; a++)
        u.k[a] = u.Dir[a].c;
    const Tabs t = eval(d.get());
    const double tol = 1e-12 * maxAbsOnPattern(t.q);
    bool turning = false;
    for (const auto& [i, j] : pattern()) {
        const double diff = at(t.q, i, j) - at(t.qp, i, j);
        // 12 to 14 are the upper wishbone's own angles and 22 to 24 those of the left carrier it
        // hangs on.
        const bool turns = (j >= 12 && j <= 14) || (j >= 22 && j <= 24);
        if (!turns)
            EXPECT_NEAR(diff, 0.0, tol) << i << "," << j;
        else
            turning = turning || std::fabs(diff) > 1e3 * tol;
    }
    EXPECT_TRUE(turning);
}

} // namespace fourlinkext_jac
