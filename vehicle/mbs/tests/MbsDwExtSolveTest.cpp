/* The DoubleWishboneExtend solution against the step-by-step transcript of its rules
 * (dwe_solve_transcript.py, data/dwe_solve.txt): every pivot, reciprocal, multiplier, row and
 * column value, z and acceleration bit for bit on three positive definite matrices of the
 * pattern, whose two copies of a pair part in the last bits during the elimination. */
#include "DwxFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace dwx_solve_test {

constexpr int NQ = Dwx_NQ;

struct TranscriptCase {
    std::vector<double> A = std::vector<double>(NQ * NQ, 0.0);
    std::vector<std::pair<int, int>> entries;
    std::vector<double> B, d, r, l, u, w, z, x;
};

std::vector<double> hexLine(std::istringstream& ls)
{
    std::vector<double> v;
    for (std::string t; ls >> t;)
        v.push_back(std::strtod(t.c_str(), nullptr));
    return v;
}

std::vector<TranscriptCase> readTranscript(std::vector<int>& order)
{
    std::vector<TranscriptCase> cases;
    std::ifstream in(KS_TEST_DATA_DIR "/dwe_solve.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        if (key == "order") {
            for (int p; ls >> p;)
                order.push_back(p);
        } else if (key == "case") {
            cases.emplace_back();
        } else if (key == "A") {
            int i, k;
            std::string t;
            ls >> i >> k >> t;
            cases.back().A[i * NQ + k] = std::strtod(t.c_str(), nullptr);
            cases.back().entries.push_back({i, k});
        } else {
            TranscriptCase& c = cases.back();
            std::vector<double>* dst = key == "B" ? &c.B : key == "d" ? &c.d : key == "r" ? &c.r
                                     : key == "l" ? &c.l : key == "u" ? &c.u : key == "w" ? &c.w
                                     : key == "z" ? &c.z : &c.x;
            *dst = hexLine(ls);
        }
    }
    return cases;
}

TEST(DwExtSolveTranscript, EveryWorkingValueBitForBit)
{
    const tMbsPlan* p = Susp_DoubleWishboneExtend_Plan();
    ASSERT_NE(p, nullptr);
    std::vector<int> order;
    const std::vector<TranscriptCase> cases = readTranscript(order);
    ASSERT_EQ(cases.size(), 3u) << KS_TEST_DATA_DIR "/dwe_solve.txt";
    ASSERT_EQ(order.size(), static_cast<size_t>(NQ));
    for (int s = 0; s < NQ; s++)
        EXPECT_EQ(p->elim[s], order[s]) << s;
    auto w = std::make_unique<tMbsWork>();
    for (size_t c = 0; c < cases.size(); c++) {
        const TranscriptCase& tc = cases[c];
        /* the transcript's pattern, from the row groups' blocks, is the plan's */
        ASSERT_EQ(tc.entries.size(), static_cast<size_t>(p->nPattern));
        for (auto [i, k] : tc.entries)
            EXPECT_TRUE(p->inPattern[i][k]) << i << ", " << k;
        ASSERT_EQ(tc.l.size(), 515u);
        ASSERT_EQ(tc.z.size(), static_cast<size_t>(NQ));
        /* stale values everywhere in the scratch: the fill-in must start at 0 all the same */
        for (double& v : w->a)
            v = 1e3;
        double x[NQ];
        Mbs_SolveFillIn(p, tc.A.data(), tc.B.data(), w.get(), x);
        int m = 0;
        for (int s = 0; s < NQ; s++) {
            EXPECT_EQ(w->a[s * NQ + s], tc.d[s]) << "case " << c << " pivot at step " << s + 1;
            EXPECT_EQ(w->rPivot[s], tc.r[s]) << "case " << c << " reciprocal at step " << s + 1;
            EXPECT_EQ(w->b[s], tc.z[s]) << "case " << c << " z at step " << s + 1;
            ASSERT_EQ(p->mulStart[s], m);
            for (int t = 0; t < p->nN[s]; t++, m++) {
                const int q = p->pN[s][t];
                EXPECT_EQ(w->l[m], tc.l[m]) << "case " << c << " step " << s + 1 << " multiplier " << t;
                EXPECT_EQ(w->a[s * NQ + q], tc.u[m]) << "case " << c << " step " << s + 1 << " row value " << t;
                EXPECT_EQ(w->a[q * NQ + s], tc.w[m]) << "case " << c << " step " << s + 1 << " column value " << t;
            }
        }
        for (int i = 0; i < NQ; i++)
            EXPECT_EQ(x[i], tc.x[i]) << "case " << c << " row " << i;
        /* the fill-in carries values once the box has been eliminated (step 23) */
        for (int k = 0; k < 2 * p->nFillPairs; k++) {
            EXPECT_GE(std::min(p->fillPos[k] / NQ, p->fillPos[k] % NQ), 27);
            EXPECT_NE(w->a[p->fillPos[k]], 0.0) << k;
        }
    }
}

} // namespace dwx_solve_test
