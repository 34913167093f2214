/*
 * The FourLinkExtend solution with fixed A and B: the transposed two-copy rules bit for bit
 * against the python transcript fle_solve_transcript.py (fixture data/fle_spd.txt), the
 * diagonal case, the worked pair after pivot 32, what non-finite pivots and right sides do, the
 * write through the q̈ table; and the listing of the system.
 */
#include "FLXFixture.h"
#include "LogText.h"
#include "SpdSets.h"

#include "base/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace fourlinkext_solve {

constexpr int NQ = FLX_NQ;

using Spd = mbs_test::SpdSet;

std::vector<Spd> readSpd() { return mbs_test::readSpdSets("fle_spd.txt", NQ); }

/* a bound record whose A and B the tests fill; the solution through the kind's plan */
struct Solver {
    std::unique_ptr<tSuspMBS_FourLinkExtend> m;
    std::vector<double> x = std::vector<double>(NQ);
    Solver()
    {
        m = std::make_unique<tSuspMBS_FourLinkExtend>();
        std::memset(m.get(), 0, sizeof *m);
        EXPECT_EQ(Susp_FourLinkExtend_Bind(m.get()), 0);
    }
    void run() { Mbs_Solve(Susp_FourLinkExtend_Plan(), m->A, m->B, &m->Mbs, x.data()); }
    double& A(int i, int j) { return m->A[i * NQ + j]; }
};

TEST(FourLinkExtSolve, TranscriptBitForBitAndNoChange)
{
    const std::vector<Spd> fs = readSpd();
    ASSERT_EQ(fs.size(), 3u);
    const tMbsPlan* p = Susp_FourLinkExtend_Plan();
    ASSERT_NE(p, nullptr);
    for (const Spd& f : fs) {
        ASSERT_EQ(f.row.size(), 503u);
        Solver s;
        /* NaN off the pattern and above the diagonal: never read */
        for (int i = 0; i < NQ; i++)
            for (int j = 0; j < NQ; j++)
                if (j > i || !p->inPattern[i][j])
                    s.A(i, j) = NAN;
        for (size_t e = 0; e < f.row.size(); e++) {
            ASSERT_TRUE(p->inPattern[f.row[e]][f.col[e]]) << f.row[e] << "," << f.col[e];
            s.A(f.row[e], f.col[e]) = f.val[e];
        }
        std::copy(f.B.begin(), f.B.end(), s.m->B);
        std::vector<double> A0(s.m->A, s.m->A + NQ * NQ), B0(s.m->B, s.m->B + NQ);
        s.run();
        for (int i = 0; i < NQ; i++) {
            EXPECT_EQ(s.x[i], f.want[i]) << i;
            EXPECT_NEAR(s.x[i], f.dense[i], 1e-12);
        }
        EXPECT_EQ(std::memcmp(A0.data(), s.m->A, sizeof s.m->A), 0);
        EXPECT_EQ(std::memcmp(B0.data(), s.m->B, sizeof s.m->B), 0);
        /* the two-copy rules of the other kinds give other roundings on the same system */
        tMbsPlan other = *p;
        other.rules &= ~MBS_SOLVE_TRANSPOSED;
        std::vector<double> y(NQ);
        Mbs_Solve(&other, s.m->A, s.m->B, &s.m->Mbs, y.data());
        int differ = 0;
        for (int i = 0; i < NQ; i++)
            differ += y[i] != f.want[i];
        EXPECT_GT(differ, 0);
    }
}

TEST(FourLinkExtSolve, WorkedPairAfterPivot32)
{
    const std::vector<Spd> fs = readSpd();
    ASSERT_FALSE(fs.empty());
    const tMbsPlan* p = Susp_FourLinkExtend_Plan();
    Solver s;
    for (size_t e = 0; e < fs[0].row.size(); e++)
        s.A(fs[0].row[e], fs[0].col[e]) = fs[0].val[e];
    std::copy(fs[0].B.begin(), fs[0].B.end(), s.m->B);
    std::vector<double> a(NQ * NQ), z(NQ);
    Mbs_SolveTransposed(p, s.m->A, s.m->B, a.data(), z.data(), s.x.data());
    int pos[NQ];
    for (int t = 0; t < NQ; t++)
        pos[p->elim[t]] = t;
    auto W = [&](int i, int j) { return a[pos[i] * NQ + pos[j]]; };
    /* no pivot before 32 touches 32 to 34; pivot 33 leaves (34, 33) and scales (33, 34) */
    const double r32 = 1.0 / s.A(32, 32);
    const double w3433 = s.A(34, 33) - s.A(34, 32) * (s.A(33, 32) * r32);
    const double w3334 = s.A(34, 33) - s.A(33, 32) * (s.A(34, 32) * r32);
    const double w3333 = s.A(33, 33) - s.A(33, 32) * (s.A(33, 32) * r32);
    EXPECT_EQ(W(34, 33), w3433);
    EXPECT_EQ(W(33, 34), w3334 * (1.0 / w3333));
}

TEST(FourLinkExtSolve, DiagonalZeroPivotsAndNaN)
{
    std::mt19937 rng(1618);
    std::uniform_real_distribution<double> ud(0.3, 7.0), ub(-5.0, 5.0);
    Solver s;
    double d[NQ], b[NQ];
    for (int i = 0; i < NQ; i++) {
        d[i] = ud(rng), b[i] = ub(rng);
        s.A(i, i) = d[i], s.m->B[i] = b[i];
    }
    s.run();
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(s.x[i], i == 43 ? b[i] / d[i] : b[i] * (1.0 / d[i])) << i;
    /* B all zero: all zero */
    std::memset(s.m->B, 0, sizeof s.m->B);
    s.run();
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(s.x[i], 0.0) << i;
    /* a zero last pivot alone: x43 infinite, the others NaN (0 times infinity) */
    for (int i = 0; i < NQ; i++)
        s.m->B[i] = b[i];
    s.A(43, 43) = 0.0;
    s.run();
    EXPECT_TRUE(std::isinf(s.x[43]));
    for (int i = 0; i < 43; i++)
        EXPECT_TRUE(std::isnan(s.x[i])) << i;

    /* with couplings: a zero first pivot, or a NaN in B15, spreads to all 44 */
    const std::vector<Spd> fs = readSpd();
    ASSERT_FALSE(fs.empty());
    for (int which = 0; which < 2; which++) {
        Solver t;
        for (size_t e = 0; e < fs[0].row.size(); e++)
            t.A(fs[0].row[e], fs[0].col[e]) = fs[0].val[e];
        std::copy(fs[0].B.begin(), fs[0].B.end(), t.m->B);
        if (which == 0)
            t.A(15, 15) = 0.0;
        else
            t.m->B[15] = NAN;
        for (double& v : t.x)
            v = 1.0;
        t.run();
        for (int i = 0; i < NQ; i++)
            EXPECT_TRUE(std::isnan(t.x[i])) << which << " " << i;
        EXPECT_TRUE(std::isfinite(t.m->B[0]));
    }
}

TEST(FourLinkExtSolve, DynamicsWritesThroughTheTable)
{
    std::mt19937 rng(1619);
    auto m = FLX_New(rng);
    ASSERT_TRUE(m);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    std::vector<double> q(NQ), qp(NQ);
    for (int i = 0; i < NQ; i++)
        q[i] = u(rng), qp[i] = 2 * u(rng);
    FLX_SetState(m.get(), q.data(), qp.data());
    Susp_FourLinkExtend_MV_Kin_Calc(m.get());
    Susp_FourLinkExtend_MV_Dyn_Calc(m.get(), 0.0, 0.6);
    std::vector<double> x(NQ);
    Mbs_Solve(Susp_FourLinkExtend_Plan(), m->A, m->B, &m->Mbs, x.data());
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(*m->qppRef[i], x[i]) << i;
    /* only the pointer tables give the order */
    EXPECT_EQ(m->qppRef[6], &m->Subfrm.a[0]);
    EXPECT_EQ(m->qppRef[19], &m->C.S[0].StbLinkS.ra[1]);
    EXPECT_EQ(m->qppRef[20], &m->C.S[0].StbLinkS.ra[0]);
    EXPECT_EQ(m->qppRef[41], &m->Subfrm.ra[2]);
    EXPECT_EQ(m->qppRef[42], &m->Subfrm.ra[1]);
    EXPECT_EQ(m->qppRef[43], &m->Subfrm.ra[0]);
}

/* The log as text, for the refusals and the listing. */
using mbs_test::hook;
using mbs_test::logText;

TEST(FourLinkExtSolve, TransposedPlanRefusesWhatItCannotServe)
{
    const tMbsPlan* p = Susp_FourLinkExtend_Plan();
    ASSERT_NE(p, nullptr);
    auto plan = std::make_unique<tMbsPlan>(*p);
    const int head[1] = {24};
    logText().clear();
    const tLogHook old = Log_SetHook(hook);
    /* only a two-copy plan */
    plan->rules = MBS_SOLVE_LAST_DIVIDES;
    EXPECT_EQ(Mbs_PlanTransposed("T", 1, head, plan.get()), -1);
    EXPECT_EQ(plan->rules, MBS_SOLVE_LAST_DIVIDES);
    plan->rules = p->rules;
    const int bad[1] = {NQ};
    EXPECT_EQ(Mbs_PlanTransposed("T", 1, bad, plan.get()), -1);
    EXPECT_EQ(Mbs_PlanTransposed("T", 1, nullptr, plan.get()), -1);
    Log_SetHook(old);
    EXPECT_NE(logText().find("transposed rules need a two-copy plan"), std::string::npos);
    EXPECT_NE(logText().find("head coordinate 44 out of range"), std::string::npos);
    /* the head set changes the rounding only: another one gives the dense solution too */
    EXPECT_EQ(Mbs_PlanTransposed("T", 1, head, plan.get()), 0);
    const std::vector<Spd> fs = readSpd();
    ASSERT_FALSE(fs.empty());
    Solver s;
    for (size_t e = 0; e < fs[0].row.size(); e++)
        s.A(fs[0].row[e], fs[0].col[e]) = fs[0].val[e];
    std::copy(fs[0].B.begin(), fs[0].B.end(), s.m->B);
    Mbs_Solve(plan.get(), s.m->A, s.m->B, &s.m->Mbs, s.x.data());
    for (int i = 0; i < NQ; i++)
        EXPECT_NEAR(s.x[i], fs[0].dense[i], 1e-12) << i;
}

TEST(FourLinkExtListing, RowsTitleAndWidths)
{
    std::mt19937 rng(1620);
    auto m = FLX_New(rng);
    ASSERT_TRUE(m);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    std::vector<double> q(NQ), qp(NQ);
    for (int i = 0; i < NQ; i++)
        q[i] = u(rng), qp[i] = u(rng);
    FLX_SetState(m.get(), q.data(), qp.data());
    Susp_FourLinkExtend_MV_Kin_Calc(m.get());
    Susp_FourLinkExtend_MV_Dyn_Calc(m.get(), 0.0, 0.6);
    for (int j = 1; j < NQ; j++)
        m->A[j] = 99.0;   /* above the diagonal: listed as zeros */
    /* the link's y before its x: tell them apart */
    m->C.S[0].StbLinkS.ra[1] = 1.5, m->C.S[0].StbLinkS.ra[0] = -2.5;
    const std::vector<double> A0(m->A, m->A + NQ * NQ);
    for (const char* title : {static_cast<const char*>(nullptr), "after step"}) {
        const std::vector<std::string> l =
            mbs_test::logLines([&] { Susp_FourLinkExtend_Log_AnB(title, m.get()); });
        ASSERT_EQ(l.size(), 45u);
        EXPECT_EQ(l[0], std::string("\t\tsusp: A * qpp = B:  ") + (title ? title : "") + "\n");
        EXPECT_EQ(l[1], mbs_test::listingRow0(NQ, m->A[0], *m->qppRef[0], m->B[0]));
        char buf[64];
        std::snprintf(buf, sizeof buf, "  %12g = %12g\n", 1.5, m->B[19]);
        EXPECT_NE(l[20].find(buf), std::string::npos);
        std::snprintf(buf, sizeof buf, "  %12g = %12g\n", -2.5, m->B[20]);
        EXPECT_NE(l[21].find(buf), std::string::npos);
        for (size_t r = 1; r < l.size(); r++) {
            EXPECT_GE(l[r].size(), 651u) << r;
            EXPECT_LE(l[r].size(), 697u) << r;
        }
    }
    EXPECT_EQ(std::memcmp(A0.data(), m->A, sizeof m->A), 0);
}

} // namespace fourlinkext_solve
