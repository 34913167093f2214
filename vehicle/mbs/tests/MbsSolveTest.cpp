/*
 * The one-copy elimination of the McPherson pattern fed with fixed matrices: a committed
 * positive definite matrix against numpy's dense solution, the reciprocal pivots, the inputs
 * left as they were, and a zero first pivot confined to its block.
 */
#include "McPhFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace mbs_solve {

constexpr int NQ = SUSP_MCPHERSON_NQ;

bool isLeft(int i) { return i <= 3 || (i >= 8 && i <= 18); }

/* Kin once for the workspace, then A and B set by hand and only the elimination run. */
struct Solved {
    std::unique_ptr<tSuspMBS_McPherson> m = McPh_New();
    std::vector<double> x = std::vector<double>(NQ);
    void run() { Mbs_Solve(Susp_McPherson_Plan(), m->A, m->B, &m->Mbs, x.data()); }
};

TEST(MbsSolve, AgreesWithADenseSolverOnTheCommittedMatrix)
{
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/mcph_spd.txt");
    ASSERT_TRUE(in.good());
    Solved s;
    const tMbsPlan* p = Susp_McPherson_Plan();
    int n;
    in >> n;
    ASSERT_EQ(n, p->nPattern);
    for (int e = 0; e < n; e++) {
        int i, j;
        double v;
        in >> i >> j >> v;
        ASSERT_TRUE(p->inPattern[i][j]);
        s.m->A[i * NQ + j] = v;
    }
    std::vector<double> want(NQ);
    for (int i = 0; i < NQ; i++)
        in >> s.m->B[i];
    for (int i = 0; i < NQ; i++)
        in >> want[i];
    ASSERT_TRUE(in.good());
    s.run();
    for (int i = 0; i < NQ; i++)
        EXPECT_NEAR(s.x[i], want[i], 1e-12 * std::max(1.0, std::fabs(want[i]))) << i;
}

TEST(MbsSolve, PivotsAreReciprocalsAndTheInputsStayAsFormed)
{
    Solved s;
    const tMbsPlan* p = Susp_McPherson_Plan();
    for (int i = 0; i < NQ; i++) {
        s.m->A[i * NQ + i] = 3.0;
        s.m->B[i] = 5.0;
    }
    s.run();
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(s.x[i], 1.6666666666666665) << i;   /* 5·(1/3); 5/3 would round up */

    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int e = 0; e < p->nPattern; e++)
        s.m->A[p->patRow[e] * NQ + p->patCol[e]] = u(rng) + (p->patRow[e] == p->patCol[e] ? 10 : 0);
    for (int i = 0; i < NQ; i++)
        s.m->B[i] = u(rng);
    /* the upper triangle is never read */
    for (int i = 0; i < NQ; i++)
        for (int j = i + 1; j < NQ; j++)
            s.m->A[i * NQ + j] = NAN;
    std::vector<double> A0(s.m->A, s.m->A + NQ * NQ), B0(s.m->B, s.m->B + NQ);
    s.run();
    EXPECT_EQ(0, std::memcmp(A0.data(), s.m->A, sizeof s.m->A));
    EXPECT_EQ(0, std::memcmp(B0.data(), s.m->B, sizeof s.m->B));
    for (int i = 0; i < NQ; i++) {
        double r = -B0[i];
        for (int j = 0; j < NQ; j++) {
            const int lo = std::min(i, j), hi = std::max(i, j);
            if (p->inPattern[hi][lo])
                r += A0[hi * NQ + lo] * s.x[j];
        }
        EXPECT_NEAR(r, 0.0, 1e-12) << i;
    }

    /* a zero first pivot of the left block: left non-finite, right finite */
    s.m->A[0] = 0.0;
    s.run();
    for (int i = 0; i < NQ; i++)
        EXPECT_EQ(std::isfinite(s.x[i]), !isLeft(i)) << i;
}

TEST(MbsSolve, DynamicsWritesTheSolutionThroughTheTable)
{
    std::mt19937 rng(23);
    auto m = McPh_New();
    McPh_RandomState(m.get(), rng, 0.3, 1.0);
    McPh_RandomLoads(m.get(), rng, 100.0);
    McPh_Eval(m.get(), 0.0);
    const tMbsPlan* p = Susp_McPherson_Plan();
    for (int i = 0; i < NQ; i++) {
        double r = -m->B[i];
        for (int j = 0; j < NQ; j++) {
            const int lo = std::min(i, j), hi = std::max(i, j);
            if (p->inPattern[hi][lo])
                r += m->A[hi * NQ + lo] * *m->qppRef[j];
        }
        EXPECT_NEAR(r, 0.0, 1e-9 * std::max(1.0, std::fabs(m->B[i]))) << i;
    }
}

} // namespace mbs_solve
