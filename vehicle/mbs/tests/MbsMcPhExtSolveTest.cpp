/*
 * The two-copy elimination of the McPhersonExtend pattern: its counts, the transcript of the
 * python script beside these tests reproduced bit for bit on a committed positive definite
 * matrix, the dynamics using the same rules, and the cases without a pivot test.
 */
#include "McPhXFixture.h"

#include "base/Log.h"
#include "vehicle/generated/Susp_McPhersonExtend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace mpe_solve {

constexpr int NQ = McPhX_NQ;

int gLines = 0;
int countLines(int, const char*)
{
    gLines++;
    return 1;
}

/* A zero record with its coordinate table: only A, B and the solution are used. */
struct Solved {
    std::unique_ptr<tMcPhX> m;
    std::vector<double> x = std::vector<double>(NQ);
    Solved()
    {
        m = std::make_unique<tMcPhX>();
        std::memset(m.get(), 0, sizeof *m);
        EXPECT_EQ(Susp_McPhersonExtend_Bind(m.get()), 0);
    }
    void run() { Mbs_Solve(Susp_McPhersonExtend_Plan(), m->A, m->B, &m->Mbs, x.data()); }
    /* NaN everywhere the pattern has no entry, the upper triangle included: never read */
    void poisonOutside()
    {
        const tMbsPlan* p = Susp_McPhersonExtend_Plan();
        for (int i = 0; i < NQ; i++)
            for (int j = 0; j < NQ; j++)
                if (j > i || !p->inPattern[i][j])
                    m->A[i * NQ + j] = NAN;
    }
};

struct Fixture {
    std::vector<int> row, col;
    std::vector<double> val, B, want, dense;
};

Fixture readFixture()
{
    Fixture f;
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/mpe_spd.txt");
    int n = 0;
    in >> n;
    for (int e = 0; e < n; e++) {
        int i, j;
        double v;
        in >> i >> j >> v;
        f.row.push_back(i), f.col.push_back(j), f.val.push_back(v);
    }
    for (auto* v : {&f.B, &f.want, &f.dense}) {
        v->resize(NQ);
        for (double& x : *v)
            in >> x;
    }
    if (!in.good())
        f.row.clear();
    return f;
}

void load(Solved& s, const Fixture& f)
{
    s.poisonOutside();
    for (size_t e = 0; e < f.row.size(); e++)
        s.m->A[f.row[e] * NQ + f.col[e]] = f.val[e];
    std::memcpy(s.m->B, f.B.data(), sizeof s.m->B);
}

TEST(MpeSolvePlan, CountsOfTheEliminationByStage)
{
    const tMbsPlan* p = Susp_McPhersonExtend_Plan();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nPattern, 472);
    EXPECT_EQ(p->nReciprocals, 40);
    EXPECT_EQ(p->nDivisions - p->nReciprocals, 1);
    EXPECT_EQ(p->nMultipliers, 431);
    EXPECT_EQ(p->nUpdates, 5245);
    /* positions 1-11, 12-21, 22-40 (step indices from 0); the 41st divides */
    const struct { int lo, hi, recips, muls, upds; } stage[] = {
        {0, 11, 11, 124, 1476}, {11, 21, 10, 135, 1839}, {21, 40, 19, 172, 1930}};
    for (const auto& st : stage) {
        int recips = 0;
        for (int s = st.lo; s < st.hi; s++)
            recips += p->divides[s] ? 0 : 1;
        EXPECT_EQ(recips, st.recips) << st.lo;
        EXPECT_EQ(p->mulStart[st.hi] - p->mulStart[st.lo], st.muls) << st.lo;
        EXPECT_EQ(p->updStart[st.hi] - p->updStart[st.lo], st.upds) << st.lo;
    }
    EXPECT_EQ(p->elim[40], 40);
    EXPECT_EQ(p->divides[40], 1);
    EXPECT_EQ(p->nN[40], 0);
    /* no fill-in: every pair of later neighbours is already a position of the pattern */
    for (int s = 0; s < NQ; s++)
        for (int a = 0; a < p->nN[s]; a++)
            for (int b = 0; b < p->nN[s]; b++) {
                const int i = p->N[s][a], j = p->N[s][b];
                EXPECT_TRUE(p->inPattern[std::max(i, j)][std::min(i, j)]) << s;
            }
    /* the tie rod's first angle, as the order table lists its neighbours */
    EXPECT_EQ(std::vector<int>(p->N[2], p->N[2] + p->nN[2]),
              (std::vector<int>{18, 1, 2, 3, 22, 23, 24, 8, 9, 10, 36, 37}));
}

TEST(MpeSolvePlan, RulesThatCannotHoldAreRefused)
{
    auto p = std::make_unique<tMbsPlan>();
    const tMbsPlan* ext = Susp_McPhersonExtend_Plan();
    ASSERT_NE(ext, nullptr);
    const int* order = Susp_McPhersonExtend_Descr()->elimOrder;
    const int T = MBS_SOLVE_TWO_COPIES;
    /* a divisor pivot with later neighbours would need its reciprocal for the multipliers */
    const int strut = 0;
    EXPECT_EQ(Mbs_PlanTwoCopies("t", NQ, ext->inPattern, order, T, 1, &strut, p.get()), -1);
    EXPECT_EQ(Mbs_PlanTwoCopies("t", NQ, ext->inPattern, order, T | 8, 0, nullptr, p.get()), -1);
    EXPECT_EQ(Mbs_PlanTwoCopies("t", NQ, ext->inPattern, order, MBS_SOLVE_LAST_DIVIDES, 0,
                                nullptr, p.get()),
              -1);
    /* the subframe before the carriers fills in */
    std::vector<int> bad(order, order + NQ);
    std::swap(bad[18], bad[40]);
    EXPECT_EQ(Mbs_PlanTwoCopies("t", NQ, ext->inPattern, bad.data(), T | MBS_SOLVE_LAST_DIVIDES,
                                0, nullptr, p.get()),
              -1);
    /* the divisor given as data is the same plan as the last-divides flag */
    const int last = 40;
    ASSERT_EQ(Mbs_PlanTwoCopies("t", NQ, ext->inPattern, order, T, 1, &last, p.get()), 0);
    EXPECT_EQ(std::memcmp(p->divides, ext->divides, sizeof p->divides), 0);
    EXPECT_EQ(p->nUpdates, 5245);
}

TEST(MpeSolve, TranscriptBitForBitDenseWithinRoundingInputsUnchanged)
{
    const Fixture f = readFixture();
    ASSERT_EQ(f.row.size(), 472u) << "fixture " KS_TEST_DATA_DIR "/mpe_spd.txt";
    Solved s;
    load(s, f);
    std::vector<double> A0(s.m->A, s.m->A + NQ * NQ), B0(s.m->B, s.m->B + NQ);
    gLines = 0;
    const tLogHook old = Log_SetHook(countLines);
    s.run();
    Log_SetHook(old);
    EXPECT_EQ(gLines, 0);
    for (int i = 0; i < NQ; i++) {
        EXPECT_EQ(std::memcmp(&s.x[i], &f.want[i], sizeof(double)), 0)
            << i << ": " << s.x[i] << " vs " << f.want[i];
        EXPECT_NEAR(s.x[i], f.dense[i], 1e-12 * std::max(1.0, std::fabs(f.dense[i]))) << i;
    }
    EXPECT_EQ(std::memcmp(A0.data(), s.m->A, sizeof s.m->A), 0);
    EXPECT_EQ(std::memcmp(B0.data(), s.m->B, sizeof s.m->B), 0);
    /* a second run starts afresh: nothing is carried over in the workspace */
    std::vector<double> x1 = s.x;
    s.run();
    EXPECT_EQ(std::memcmp(x1.data(), s.x.data(), NQ * sizeof(double)), 0);
}

TEST(MpeSolve, DiagonalReciprocalsAndTheLastDivision)
{
    Solved s;
    s.poisonOutside();
    const tMbsPlan* p = Susp_McPhersonExtend_Plan();
    for (int e = 0; e < p->nPattern; e++)
        s.m->A[p->patRow[e] * NQ + p->patCol[e]] = p->patRow[e] == p->patCol[e] ? 3.0 : 0.0;
    for (double& b : s.m->B)
        b = 5.0;
    s.run();
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(s.x[i], 1.6666666666666665) << i;   /* 5·(1/3) */
    EXPECT_EQ(s.x[40], 1.6666666666666667);           /* 5/3 */
}

TEST(MpeSolve, ZeroPivotsGiveNonFiniteValuesWithoutAMessageAndBAllZeroGivesZero)
{
    const Fixture f = readFixture();
    ASSERT_EQ(f.row.size(), 472u);
    /* pivots taken straight from A (no earlier neighbour) and the last, in both matrices */
    const int cases[] = {0, 4, 14, 19, 25, 30, 17, 28};
    for (int k : cases) {
        Solved s;
        load(s, f);
        s.m->A[k * NQ + k] = 0.0;
        const double B0 = s.m->B[0];
        gLines = 0;
        const tLogHook old = Log_SetHook(countLines);
        s.run();
        Log_SetHook(old);
        EXPECT_EQ(gLines, 0) << k;
        EXPECT_FALSE(std::isfinite(s.x[k])) << k;
        EXPECT_EQ(s.m->B[0], B0);
    }
    {
        Solved s;
        s.poisonOutside();
        const tMbsPlan* p = Susp_McPhersonExtend_Plan();
        for (int e = 0; e < p->nPattern; e++)
            s.m->A[p->patRow[e] * NQ + p->patCol[e]] = p->patRow[e] == p->patCol[e] ? 2.0 : 0.0;
        s.m->A[40 * NQ + 40] = 0.0;
        for (double& b : s.m->B)
            b = 1.0;
        s.run();
        /* 0·inf in the back substitution: every coordinate reaches the subframe's x angle
         * through its later neighbours, so the whole solution turns non-finite */
        for (int i = 0; i < NQ; i++)
            EXPECT_FALSE(std::isfinite(s.x[i])) << i;
    }
    Solved s;
    load(s, f);
    std::memset(s.m->B, 0, sizeof s.m->B);
    s.run();
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(s.x[i], 0.0) << i;
}

TEST(MpeSolve, DynamicsSolvesWithTheseRulesAndKeepsAAndB)
{
    std::mt19937 rng(155);
    auto m = McPhX_New(rng);
    ASSERT_NE(m, nullptr);
    McPhX_RandomState(m.get(), rng, 0.05, 0.5, 0.01);
    McPhX_RandomLoads(m.get(), rng, 200.0);
    McPhX_RandomTerms(m.get(), rng, 1e4);
    for (double h : {0.0, 5e-4}) {
        McPhX_Eval(m.get(), h);
        std::vector<double> A0(m->A, m->A + NQ * NQ), B0(m->B, m->B + NQ), got(NQ), x(NQ);
        for (int i = 0; i < NQ; i++)
            got[i] = McPhX_qpp(m.get(), i);
        tMbsWork w;
        Mbs_Solve(Susp_McPhersonExtend_Plan(), m->A, m->B, &w, x.data());
        EXPECT_EQ(std::memcmp(got.data(), x.data(), NQ * sizeof(double)), 0) << h;
        EXPECT_EQ(std::memcmp(A0.data(), m->A, sizeof m->A), 0);
        EXPECT_EQ(std::memcmp(B0.data(), m->B, sizeof m->B), 0);
    }
}

} // namespace mpe_solve
