/*
 * The FourLink Jacobians of Susp_FourLink_MV_Init_Calc: the frozen bushing law and the
 * trailing-arm hinges against the sympy oracle kane_fourlink.py (data/kane_fourlink_jac.txt,
 * the left side at three states and both stabiliser switches; the right side gets the same
 * data and must give the same block), the closed form at the design state, what the rows do
 * not depend on, the switch and the missing F·dπ/dq term against central differences of the
 * generalised forces.
 */
#include "FLFixture.h"
#include "RandomRotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace fourlink_jac {

constexpr int NQ = FL_NQ;
const int LeftIdx[19] = {0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

int rightOf(int i) { return i < 3 ? i + 3 : i + 16; }

tSuspMBS_Bush* bush(tSuspFL_Side& S, int b)
{
    tSuspMBS_Bush* all[5] = {&S.BushWishLow, &S.BushWishUpp, &S.BushTrailArm, &S.BushSteerRod,
                             &S.BushStabiLink};
    return all[b];
}

void setRates(tSuspMBS_Bush* b, const double* c, const double* k)
{
    for (int a = 0; a < 3; a++)
        b->Dir[a].c = c[a], b->k[a] = k[a];
}

void setSwitch(tSuspMBS_FourLink* m, int sw)
{
    m->C.S[0].BushFrcOnWC = m->C.S[1].BushFrcOnWC = sw;
}

void clearJ(tSuspMBS_FourLink* m)
{
    std::memset(m->Jq, 0, sizeof m->Jq);
    std::memset(m->Jqp, 0, sizeof m->Jqp);
}

double maxAbs(const double* J)
{
    double r = 0.0;
    for (int k = 0; k < NQ * NQ; k++)
        r = std::max(r, std::fabs(J[k]));
    return r;
}

/* nothing above the diagonal, off the pattern or between the sides */
void expectOnlyPattern(const tSuspMBS_FourLink* m)
{
    const tMbsPlan* p = Susp_FourLink_Plan();
    for (int i = 0; i < NQ; i++)
        for (int j = 0; j < NQ; j++)
            if (j > i || !p->inPattern[i][j]) {
                ASSERT_EQ(m->Jq[i * NQ + j], 0.0) << i << "," << j;
                ASSERT_EQ(m->Jqp[i * NQ + j], 0.0) << i << "," << j;
            }
}

/* The oracle's record: kane_fourlink.txt's left side with the rates, vehicle points and hinge
 * of kane_fourlink_jac.txt, copied to the right side. */
struct OracleRec {
    tFLKeys K, J;
    std::unique_ptr<tSuspMBS_FourLink> m;
    bool ok = false;
    OracleRec()
    {
        K = FL_ReadKeys("kane_fourlink.txt");
        J = FL_ReadKeys("kane_fourlink_jac.txt");
        m = std::make_unique<tSuspMBS_FourLink>();
        std::memset(m.get(), 0, sizeof *m);
        if (Susp_FourLink_Bind(m.get()) != 0 || !FL_FillFromOracle(m.get(), K))
            return;
        tSuspFL_Side& S = m->C.S[0];
        const char* names[5] = {"WishLow", "WishUpp", "TrailArm", "SteerRod", "StabiLink"};
        for (int b = 0; b < 5; b++) {
            const std::vector<double>& c = J[std::string("c.") + names[b]];
            const std::vector<double>& k = J[std::string("k.") + names[b]];
            if (c.size() != 3 || k.size() != 3)
                return;
            setRates(bush(S, b), c.data(), k.data());
        }
        const std::pair<const char*, tSuspMBS_Pnt*> vp[] = {
            {"Vhcl2WishLow", &S.Vhcl2WishLowP}, {"Vhcl2WishUpp", &S.Vhcl2WishUppP},
            {"Vhcl2TrlArm", &S.Vhcl2TrlArmP}, {"Vhcl2StrRod", &S.Vhcl2StrRodP}};
        for (const auto& [key, pt] : vp) {
            if (J[key].size() != 3)
                return;
            std::copy(J[key].begin(), J[key].end(), pt->pDesign);
        }
        if (J["hinge"].size() != 2)
            return;
        S.cT = J["hinge"][0], S.kT = J["hinge"][1];
        m->C.S[1] = S;
        /* the copy took the left bodies' rotations: bind the right points again */
        ok = Susp_FourLink_Bind(m.get()) == 0;
    }
    void setState(int s)
    {
        const std::vector<double>& q = J["q" + std::to_string(s)];
        const std::vector<double>& qp = J["qp" + std::to_string(s)];
        for (int a = 0; a < 19; a++) {
            *m->qRef[LeftIdx[a]] = *m->qRef[rightOf(LeftIdx[a])] = q.at(a);
            *m->qpRef[LeftIdx[a]] = *m->qpRef[rightOf(LeftIdx[a])] = qp.at(a);
        }
    }
    /* the oracle's entry (i, j), i >= j, of a left 19 x 19 lower triangle */
    static double entry(const std::vector<double>& tri, int a, int b) { return tri.at(a * (a + 1) / 2 + b); }
};

TEST(FourLinkJacobian, AgainstTheOracleAtThreeStates)
{
    OracleRec o;
    ASSERT_TRUE(o.ok);
    tSuspMBS_FourLink* m = o.m.get();
    for (int s = 0; s < 3; s++)
        for (int sw : {1, 0}) {
            SCOPED_TRACE("state " + std::to_string(s) + " switch " + std::to_string(sw));
            o.setState(s);
            setSwitch(m, sw);
            clearJ(m);
            Susp_FourLink_MV_Init_Calc(m);
            expectOnlyPattern(m);
            const std::string tag = std::to_string(s) + "_" + std::to_string(sw);
            const std::vector<double>& jq = o.J["Jq" + tag];
            const std::vector<double>& jqp = o.J["Jqp" + tag];
            ASSERT_EQ(jq.size(), 190u);
            ASSERT_EQ(jqp.size(), 190u);
            double sq = 0.0, sqp = 0.0;
            for (double v : jq)
                sq = std::max(sq, std::fabs(v));
            for (double v : jqp)
                sqp = std::max(sqp, std::fabs(v));
            for (int a = 0; a < 19; a++)
                for (int b = 0; b <= a; b++) {
                    const int i = LeftIdx[a], j = LeftIdx[b];
                    const int ri = rightOf(i), rj = rightOf(j);
                    EXPECT_NEAR(m->Jq[i * NQ + j], OracleRec::entry(jq, a, b), 1e-8 * sq) << i << "," << j;
                    EXPECT_NEAR(m->Jqp[i * NQ + j], OracleRec::entry(jqp, a, b), 1e-8 * sqp) << i << "," << j;
                    EXPECT_NEAR(m->Jq[ri * NQ + rj], OracleRec::entry(jq, a, b), 1e-8 * sq) << ri << "," << rj;
                    EXPECT_NEAR(m->Jqp[ri * NQ + rj], OracleRec::entry(jqp, a, b), 1e-8 * sqp) << ri << "," << rj;
                }
        }
    /* any non-zero switch takes the carrier's point, as the frame's force does */
    o.setState(2);
    setSwitch(m, 1);
    Susp_FourLink_MV_Init_Calc(m);
    const std::vector<double> jq1(m->Jq, m->Jq + NQ * NQ), jqp1(m->Jqp, m->Jqp + NQ * NQ);
    setSwitch(m, 2);
    clearJ(m);
    Susp_FourLink_MV_Init_Calc(m);
    EXPECT_TRUE(std::equal(jq1.begin(), jq1.end(), m->Jq));
    EXPECT_TRUE(std::equal(jqp1.begin(), jqp1.end(), m->Jqp));
}

/* A and B of a step with the Jacobians of the call, against the oracle's M, f, Jq and Jqp. */
TEST(FourLinkJacobian, DynStepWithTheOracle)
{
    OracleRec o;
    ASSERT_TRUE(o.ok);
    tSuspMBS_FourLink* m = o.m.get();
    o.setState(2);
    setSwitch(m, 1);
    Susp_FourLink_MV_Init_Calc(m);
    const std::vector<double>& jq = o.J["Jq2_1"];
    const std::vector<double>& jqp = o.J["Jqp2_1"];
    for (int a = 0; a < 19; a++) {
        *m->qRef[LeftIdx[a]] = o.K["q"].at(a);
        *m->qpRef[LeftIdx[a]] = o.K["qp"].at(a);
    }
    const double h = 1e-3, dano = 0.6, c = h * dano;
    Susp_FourLink_MV_Kin_Calc(m);
    Susp_FourLink_MV_Dyn_Calc(m, h, dano);
    /* the oracle's M (lower triangle, global indices) and f */
    std::vector<double> M(NQ * NQ, 0.0);
    const std::vector<double>& Mt = o.K["M"];
    ASSERT_EQ(Mt.size(), 3u * 190u);
    for (size_t e = 0; e < Mt.size(); e += 3)
        M[static_cast<int>(Mt[e]) * NQ + static_cast<int>(Mt[e + 1])] = Mt[e + 2];
    std::vector<double> A(NQ * NQ, 0.0), B(19, 0.0);
    double amax = 0.0, bmax = 0.0;
    for (int a = 0; a < 19; a++) {
        const int i = LeftIdx[a];
        double s = 0.0;
        for (int b = 0; b < 19; b++) {
            const int j = LeftIdx[b];
            s += OracleRec::entry(jq, std::max(a, b), std::min(a, b)) * o.K["qp"][b];
            if (b <= a) {
                A[i * NQ + j] = M[i * NQ + j] -
                                c * (OracleRec::entry(jqp, a, b) + c * OracleRec::entry(jq, a, b));
                amax = std::max(amax, std::fabs(A[i * NQ + j]));
            }
        }
        B[a] = o.K["f"].at(a) + c * s;
        bmax = std::max(bmax, std::fabs(B[a]));
    }
    const tMbsPlan* p = Susp_FourLink_Plan();
    for (int a = 0; a < 19; a++) {
        const int i = LeftIdx[a];
        for (int b = 0; b <= a; b++) {
            const int j = LeftIdx[b];
            if (p->inPattern[i][j]) {
                EXPECT_NEAR(m->A[i * NQ + j], A[i * NQ + j], 1e-9 * amax) << i << "," << j;
            }
        }
        EXPECT_NEAR(m->B[i], B[a], 1e-9 * bmax) << i;
    }
}

/* A random record whose bushings have random rates, the hinges random rates. */
std::unique_ptr<tSuspMBS_FourLink> jacRecord(std::mt19937& rng)
{
    auto m = FL_New(rng);
    if (!m)
        return m;
    std::uniform_real_distribution<double> c(1e4, 1e6), k(10.0, 1e3), h(10.0, 500.0);
    for (tSuspFL_Side& S : m->C.S) {
        for (int b = 0; b < 5; b++) {
            const double cs[3] = {c(rng), c(rng), c(rng)}, ks[3] = {k(rng), k(rng), k(rng)};
            setRates(bush(S, b), cs, ks);
        }
        S.cT = h(rng), S.kT = h(rng) / 100.0;
        S.BushFrcOnWC = 1;
    }
    return m;
}

std::vector<double> randomState(std::mt19937& rng, double lo, double hi)
{
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> v(NQ);
    for (double& x : v)
        x = d(rng);
    return v;
}

struct Tables {
    std::vector<double> jq, jqp;
};

Tables evaluate(tSuspMBS_FourLink* m)
{
    clearJ(m);
    Susp_FourLink_MV_Init_Calc(m);
    return {std::vector<double>(m->Jq, m->Jq + NQ * NQ), std::vector<double>(m->Jqp, m->Jqp + NQ * NQ)};
}

TEST(FourLinkJacobian, CarrierTranslationRows)
{
    std::mt19937 rng(1601);
    auto m = jacRecord(rng);
    ASSERT_TRUE(m);
    tSuspFL_Side& L = m->C.S[0];
    /* design, every bushing frame the identity */
    for (int b = 0; b < 5; b++)
        for (int k = 0; k < 9; k++)
            bush(L, b)->TrFrBush2Bdy[k] = k % 4 == 0 ? 1.0 : 0.0;
    FL_SetState(m.get(), nullptr, nullptr);
    Tables t = evaluate(m.get());
    double cx = 0.0, cz = 0.0;
    for (int b = 0; b < 5; b++)
        cx += bush(L, b)->Dir[0].c, cz += bush(L, b)->Dir[2].c;
    EXPECT_NEAR(t.jq[0], -cx, 1e-9 * cx);
    EXPECT_EQ(t.jq[1 * NQ + 0], 0.0);
    EXPECT_NEAR(t.jq[2 * NQ + 2], -cz, 1e-9 * cz);
    /* a general frame: the x row of each frame weighs the dampings */
    double kx = 0.0;
    for (int b = 0; b < 5; b++) {
        randomRotation(rng, bush(L, b)->TrFrBush2Bdy);
        for (int a = 0; a < 3; a++)
            kx += bush(L, b)->k[a] * bush(L, b)->TrFrBush2Bdy[a] * bush(L, b)->TrFrBush2Bdy[a];
    }
    t = evaluate(m.get());
    EXPECT_NEAR(t.jqp[0], -kx, 1e-9 * kx);

    /* rows 0 to 5 at a turned state depend on neither points, switch, translations nor
     * velocities */
    std::vector<double> q = randomState(rng, -0.4, 0.4), qp = randomState(rng, -2.0, 2.0);
    for (int i : {0, 1, 2, 3, 4, 5})
        q[i] = 0.0;
    FL_SetState(m.get(), q.data(), nullptr);
    const Tables ref = evaluate(m.get());
    auto rows05Same = [&](const char* what) {
        const Tables now = evaluate(m.get());
        for (int i = 0; i < 6; i++)
            for (int j = 0; j <= i; j++) {
                EXPECT_NEAR(now.jq[i * NQ + j], ref.jq[i * NQ + j], 1e-9 * std::fabs(ref.jq[0]))
                    << what << " " << i << "," << j;
                EXPECT_NEAR(now.jqp[i * NQ + j], ref.jqp[i * NQ + j], 1e-9 * std::fabs(ref.jqp[0]))
                    << what << " " << i << "," << j;
            }
    };
    for (int p = 0; p < FL_NPNT; p++)
        for (int c = 0; c < 3; c++)
            FL_Point(m.get(), p)->pDesign[c] += 0.05 * (c + 1);
    rows05Same("points");
    setSwitch(m.get(), 0);
    rows05Same("switch");
    for (int i : {0, 1, 2, 3, 4, 5})
        q[i] = 0.1 * (i + 1);
    FL_SetState(m.get(), q.data(), qp.data());
    rows05Same("translations and velocities");
}

TEST(FourLinkJacobian, HingesDampingsAndZeroRates)
{
    std::mt19937 rng(1602);
    auto m = jacRecord(rng);
    ASSERT_TRUE(m);
    const tMbsPlan* p = Susp_FourLink_Plan();
    const std::vector<double> q = randomState(rng, -0.4, 0.4), qp = randomState(rng, -2.0, 2.0);
    FL_SetState(m.get(), q.data(), nullptr);
    const Tables ref = evaluate(m.get());

    /* the left hinge's stiffness reaches (12, 12) alone */
    m->C.S[0].cT += 37.5;
    Tables t = evaluate(m.get());
    m->C.S[0].cT -= 37.5;
    for (int e = 0; e < NQ * NQ; e++) {
        const double d = e == 12 * NQ + 12 ? -37.5 : 0.0;
        EXPECT_NEAR(t.jq[e] - ref.jq[e], d, 1e-9 * std::fabs(ref.jq[e])) << e / NQ << "," << e % NQ;
        EXPECT_EQ(t.jqp[e], ref.jqp[e]);
    }
    /* at rest the dampings reach Jqp only */
    for (tSuspFL_Side& S : m->C.S)
        for (int b = 0; b < 5; b++)
            bush(S, b)->k[b % 3] *= 3.0;
    t = evaluate(m.get());
    EXPECT_EQ(t.jq, ref.jq);
    EXPECT_NE(t.jqp, ref.jqp);

    /* without stiffness and damping both tables are written with zeros, at any state */
    for (tSuspFL_Side& S : m->C.S) {
        const double z[3] = {0.0, 0.0, 0.0};
        for (int b = 0; b < 5; b++)
            setRates(bush(S, b), z, z);
        S.cT = S.kT = 0.0;
    }
    FL_SetState(m.get(), q.data(), qp.data());
    for (int e = 0; e < p->nPattern; e++)
        m->Jq[p->patRow[e] * NQ + p->patCol[e]] = m->Jqp[p->patRow[e] * NQ + p->patCol[e]] = 99.0;
    Susp_FourLink_MV_Init_Calc(m.get());
    for (int e = 0; e < NQ * NQ; e++) {
        ASSERT_EQ(m->Jq[e], 0.0) << e / NQ << "," << e % NQ;
        ASSERT_EQ(m->Jqp[e], 0.0) << e / NQ << "," << e % NQ;
    }
}

/* Puts every counterpart on its bushing's point at the design position, as the frame's set-up
 * does: the vehicle points on the link points, the carrier's and the wishbone's stabiliser
 * points on the link's. */
void coincide(tSuspMBS_FourLink* m)
{
    FL_SetState(m, nullptr, nullptr);
    Susp_FourLink_MV_Kin_Calc(m);
    const tMbsDescr* d = Susp_FourLink_Descr();
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = m->C.S[s];
        std::copy(S.WishLow2VhclP.t_0, S.WishLow2VhclP.t_0 + 3, S.Vhcl2WishLowP.pDesign);
        std::copy(S.WishUpp2VhclP.t_0, S.WishUpp2VhclP.t_0 + 3, S.Vhcl2WishUppP.pDesign);
        std::copy(S.TrlArm2VhclP.t_0, S.TrlArm2VhclP.t_0 + 3, S.Vhcl2TrlArmP.pDesign);
        std::copy(S.StrRod2VhclP.t_0, S.StrRod2VhclP.t_0 + 3, S.Vhcl2StrRodP.pDesign);
        /* at the design position the carrier and the wishbone are not turned */
        const int wc = 8 * s, wl = 8 * s + 2;
        ASSERT_STREQ(d->body[wl].name, s == 0 ? "WishLowL" : "WishLowR");
        for (int c = 0; c < 3; c++) {
            S.Carrier2StLinkP.pDesign[c] = S.StLinkP.t_0[c] - m->Mbs.body[wc].O[c];
            S.WishLow2StLinkP.pDesign[c] = S.StLinkP.t_0[c] - m->Mbs.body[wl].O[c];
        }
    }
}

TEST(FourLinkJacobian, ClosedFormAtTheDesignState)
{
    std::mt19937 rng(1603);
    auto m = jacRecord(rng);
    ASSERT_TRUE(m);
    coincide(m.get());
    for (int sw : {1, 0}) {
        setSwitch(m.get(), sw);
        /* Jq = −Σ c·π·π: the same as Jqp with every damping equal to its stiffness */
        for (tSuspFL_Side& S : m->C.S) {
            for (int b = 0; b < 5; b++)
                for (int a = 0; a < 3; a++)
                    bush(S, b)->k[a] = bush(S, b)->Dir[a].c;
            S.kT = S.cT;
        }
        const Tables t = evaluate(m.get());
        const double big = maxAbs(t.jq.data());
        for (int e = 0; e < NQ * NQ; e++)
            EXPECT_NEAR(t.jq[e], t.jqp[e], 1e-9 * big) << sw << ": " << e / NQ << "," << e % NQ;
        /* the mirrored matrix is negative semidefinite */
        std::vector<double> x(NQ);
        std::normal_distribution<double> g;
        for (int trial = 0; trial < 200; trial++) {
            for (double& v : x)
                v = g(rng);
            double s = 0.0;
            for (int i = 0; i < NQ; i++)
                for (int j = 0; j < NQ; j++)
                    s += x[i] * t.jq[std::max(i, j) * NQ + std::min(i, j)] * x[j];
            EXPECT_LE(s, 1e-9 * big);
        }
        /* one factor on every stiffness scales Jq by it */
        for (tSuspFL_Side& S : m->C.S) {
            for (int b = 0; b < 5; b++)
                for (int a = 0; a < 3; a++)
                    bush(S, b)->Dir[a].c *= 2.5;
            S.cT *= 2.5;
        }
        const Tables u = evaluate(m.get());
        for (int e = 0; e < NQ * NQ; e++)
            EXPECT_NEAR(u.jq[e], 2.5 * t.jq[e], 1e-9 * big) << e / NQ << "," << e % NQ;
    }
}

TEST(FourLinkJacobian, StabiliserSwitch)
{
    std::mt19937 rng(1604);
    auto m = jacRecord(rng);
    ASSERT_TRUE(m);
    const std::vector<double> q = randomState(rng, -0.4, 0.4), qp = randomState(rng, -2.0, 2.0);
    FL_SetState(m.get(), q.data(), qp.data());
    setSwitch(m.get(), 1);
    const Tables on = evaluate(m.get());
    setSwitch(m.get(), 0);
    const Tables off = evaluate(m.get());
    /* without the link's bushing: the lower wishbone's own */
    tSuspMBS_Bush saved = m->C.S[0].BushStabiLink;
    const double z[3] = {0.0, 0.0, 0.0};
    setRates(&m->C.S[0].BushStabiLink, z, z);
    setSwitch(m.get(), 1);
    const Tables own = evaluate(m.get());
    m->C.S[0].BushStabiLink = saved;
    for (int i = 16; i <= 18; i++)
        for (int j = 6; j <= 8; j++) {
            EXPECT_EQ(on.jq[i * NQ + j], 0.0);
            EXPECT_EQ(on.jqp[i * NQ + j], 0.0);
        }
    double d = 0.0;
    for (int i = 6; i <= 8; i++)
        for (int j = 0; j < NQ; j++) {
            EXPECT_EQ(on.jq[i * NQ + j], own.jq[i * NQ + j]) << i << "," << j;
            EXPECT_EQ(on.jqp[i * NQ + j], own.jqp[i * NQ + j]) << i << "," << j;
            d += std::fabs(off.jq[i * NQ + j] - on.jq[i * NQ + j]);
        }
    EXPECT_GT(d, 1.0);   /* switch 0 adds the link's terms */
    for (int i = 16; i <= 18; i++)
        for (int j = 0; j <= 2; j++) {
            const double tol = 1e-9 * maxAbs(on.jq.data());
            EXPECT_NEAR(on.jq[i * NQ + j], off.jq[i * NQ + j], tol) << i << "," << j;
            EXPECT_NEAR(on.jqp[i * NQ + j], off.jqp[i * NQ + j], 1e-9 * maxAbs(on.jqp.data()));
        }
}

/* The generalised forces of the left bushings alone, with the bushing law evaluated here from
 * the points' positions: B with the loads less B without. */
std::vector<double> bushForces(tSuspMBS_FourLink* m, const std::vector<double>& q)
{
    tSuspFL_Side& L = m->C.S[0];
    struct Link {
        tSuspMBS_Bush* b;
        const tSuspMBS_Pnt *p, *o;
        double* out;
    };
    const Link links[5] = {{&L.BushWishLow, &L.WishLow2VhclP, &L.Vhcl2WishLowP, L.BushWishLow.Frc},
                           {&L.BushWishUpp, &L.WishUpp2VhclP, &L.Vhcl2WishUppP, L.BushWishUpp.Frc},
                           {&L.BushTrailArm, &L.TrlArm2VhclP, &L.Vhcl2TrlArmP, L.BushTrailArm.Frc},
                           {&L.BushSteerRod, &L.StrRod2VhclP, &L.Vhcl2StrRodP, L.BushSteerRod.Frc},
                           {&L.BushStabiLink, &L.StLinkP, &L.Carrier2StLinkP, L.StLinkFrcWC}};
    FL_SetState(m, q.data(), nullptr);
    for (const Link& l : links)
        std::fill(l.out, l.out + 3, 0.0);
    Susp_FourLink_MV_Kin_Calc(m);
    Susp_FourLink_MV_Dyn_Calc(m, 0.0, 0.6);
    const std::vector<double> B0(m->B, m->B + NQ);
    for (const Link& l : links) {
        double W[9];
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) {
                W[3 * r + c] = 0.0;
                for (int k = 0; k < 3; k++)
                    W[3 * r + c] += l.p->Tr2Fr0[3 * r + k] * l.b->TrFrBush2Bdy[3 * k + c];
            }
        for (int a = 0; a < 3; a++) {
            double s = 0.0;
            for (int r = 0; r < 3; r++)
                s += W[3 * r + a] * (l.o->t_0[r] - l.p->t_0[r]);
            l.out[a] = -l.b->Dir[a].c * s;
        }
    }
    Susp_FourLink_MV_Kin_Calc(m);
    Susp_FourLink_MV_Dyn_Calc(m, 0.0, 0.6);
    std::vector<double> f(NQ);
    for (int i = 0; i < NQ; i++)
        f[i] = m->B[i] - B0[i];
    return f;
}

TEST(FourLinkJacobian, LoadedBushingsAgainstCentralDifferences)
{
    std::mt19937 rng(1605);
    auto m = jacRecord(rng);
    ASSERT_TRUE(m);
    m->C.S[0].cT = 0.0;   /* the frame's hinge torque is not part of B here */
    const std::vector<double> q = randomState(rng, -0.4, 0.4);
    FL_SetState(m.get(), q.data(), nullptr);
    const Tables t = evaluate(m.get());
    const double big = maxAbs(t.jq.data());
    auto cd = [&](int i, int j) {
        const double h = 1e-6;
        std::vector<double> qa = q, qb = q;
        qa[j] += h, qb[j] -= h;
        return (bushForces(m.get(), qa)[i] - bushForces(m.get(), qb)[i]) / (2 * h);
    };
    /* where the projections do not move with the column: the full derivative */
    std::vector<std::pair<int, int>> same = {{16, 16}, {17, 16}, {17, 17}, {18, 18}};
    const tMbsPlan* p = Susp_FourLink_Plan();
    for (int i = 9; i <= 15; i++)
        for (int j = 0; j <= i; j++)
            if (p->inPattern[i][j])
                same.emplace_back(i, j);
    for (const auto& [i, j] : same)
        EXPECT_NEAR(t.jq[i * NQ + j], cd(i, j), 1e-6 * big) << i << "," << j;
    /* the bar's lever turns with the link's angles: the left-out F·dπ/dq term */
    for (int j : {16, 17})
        EXPECT_GT(std::fabs(t.jq[18 * NQ + j] - cd(18, j)), 1e-4 * big) << j;
}

/* Damping alone: every entry of Jqp is −k·g_i·g_j of one lever vector g. */
TEST(FourLinkJacobian, OneDampingIsRankOne)
{
    std::mt19937 rng(1606);
    auto m = jacRecord(rng);
    ASSERT_TRUE(m);
    for (tSuspFL_Side& S : m->C.S) {
        for (int b = 0; b < 5; b++) {
            const double z[3] = {0.0, 0.0, 0.0};
            setRates(bush(S, b), z, z);
        }
        S.cT = S.kT = 0.0;
    }
    const double k = 350.0;
    m->C.S[0].BushSteerRod.k[1] = k;
    const std::vector<double> q = randomState(rng, -0.4, 0.4);
    FL_SetState(m.get(), q.data(), nullptr);
    const Tables t = evaluate(m.get());
    expectOnlyPattern(m.get());
    /* g from the diagonal, signs from column 0 */
    std::vector<double> g(NQ, 0.0);
    const double g0 = std::sqrt(-t.jqp[0] / k);
    ASSERT_GT(g0, 0.0);
    for (int i = 0; i < NQ; i++)
        g[i] = i == 0 ? g0 : -t.jqp[i * NQ] / (k * g0);
    const tMbsPlan* pl = Susp_FourLink_Plan();
    const double big = maxAbs(t.jqp.data());
    for (int e = 0; e < pl->nPattern; e++) {
        const int i = pl->patRow[e], j = pl->patCol[e];
        const bool rodFootprint = [&] {
            for (int c : {0, 1, 2, 13, 14, 15, 19, 20, 21})
                if (c == j)
                    return true;
            return false;
        }();
        const double want = rodFootprint ? -k * g[i] * g[j] : 0.0;
        EXPECT_NEAR(t.jqp[i * NQ + j], want, 1e-9 * big) << i << "," << j;
    }
}

} // namespace fourlink_jac
