/* The traffic's numerics against their oracles and conditions: the single-track and roll steps
 * (oracle_singletrack.py), the quintic helpers' six end conditions, one PathST part with its
 * parameterisation and speed profile (oracle_pathst.py), and the random draws. */
#include "traffic/PathST.h"
#include "traffic/TrafficInt.h"
#include "traffic/TrafficRand.h"

#include "numerics/NumUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Cells stay text because a table may carry a word in its first column; the callers convert the
// rest with stod. A file that cannot be opened gives no rows and no error here, so each caller
// asserts the row count first.
std::vector<std::vector<std::string>> csv(const std::string& name)
{
    std::ifstream f(std::string(KS_TRAFFIC_DATA) + "/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> r;
        std::stringstream ss(line);
        std::string c;
        while (std::getline(ss, c, ','))
            r.push_back(c);
        rows.push_back(r);
    }
    return rows;
}

// Relative error whose divisor never falls below 1e-12, so an expected value of 0 still works: got
// 1e-25 against want 0 gives 1e-13.
double rel(double got, double want)
{
    return std::fabs(got - want) / std::fmax(1e-300, std::fmax(std::fabs(want), 1e-12));
}

TEST(TrafficOracle, SingleTrackAndRollStepsMatchTheBackwardEulerSolution)
{
    const auto rows = csv("singletrack.csv");
    ASSERT_GE(rows.size(), 30u);
    int nst = 0, nroll = 0;
    for (const auto& r : rows) {
        // Column 0 is the row's tag, so x[k] is column k + 1 of the table.
        std::vector<double> x;
        for (size_t k = 1; k < r.size(); k++)
            x.push_back(std::stod(r[k]));
        if (r[0] == "st") {
            // The step is called on a bare motion, so the sums and products derived from the row's
            // mass, stiffness and length values are filled in by hand. The state goes in as x[3]
            // and x[4], is updated in place and is compared with x[11] and x[12].
            tTrafficMotion m{};
            m.Mass = x[5], m.I[2] = x[6], m.Cf = x[7], m.Cr = x[8], m.lf = x[9], m.lr = x[10];
            m.L = m.lf + m.lr;
            m.Cr_lr_Cf_lf = m.Cr * m.lr - m.Cf * m.lf;
            m.Cf_Cr_L2 = m.Cf * m.Cr * m.L * m.L;
            double beta = x[3], yr = x[4];
            Traffic_SingleTrackStep(&m, x[0], x[1], x[2], &beta, &yr);
            EXPECT_LT(rel(beta, x[11]), 1e-12) << "v " << x[0] << " beta " << beta << " want " << x[11];
            EXPECT_LT(rel(yr, x[12]), 1e-12) << "v " << x[0] << " r " << yr << " want " << x[12];
            nst++;
        } else {
            // Any tag other than "st" is taken as a roll row: start state in x[5] and x[6],
            // expected state in x[7] and x[8].
            double phi = x[5], w = x[6];
            Traffic_RollStep(x[0], x[1], x[2], x[3], x[4], &phi, &w);
            EXPECT_LT(rel(phi, x[7]), 1e-12);
            EXPECT_LT(rel(w, x[8]), 1e-12);
            nroll++;
        }
    }
    // A table holding one kind of row only would otherwise pass without testing the other step.
    EXPECT_GT(nst, 0);
    EXPECT_GT(nroll, 0);
}

TEST(TrafficOracle, QuinticsMeetTheirEndConditions)
{
    struct {
        double vs, ve, as, T, p0, p1;
    } cases[] = {{10, 0, 0, 10, 0, 50}, {0, 0, 0, 3, 0, 3.5}, {-2, 1, 0.5, 0.7, 1.25, -4}, {15, 15, -1, 20, 100, 400}};
    for (const auto& c : cases) {
        tTrafficQuintic q{}, r{};
        ASSERT_EQ(Traffic_QuinticCoefOffs(c.vs, c.ve, c.as, c.T, c.p0, c.p1, &q), 0);
        r.c[5] = 7;   /* untouched by the plain form */
        ASSERT_EQ(Traffic_QuinticCoef(c.vs, c.ve, c.as, c.T, c.p1 - c.p0, &r), 0);
        EXPECT_EQ(r.c[5], 7);
        // The marker has to go before r is evaluated below, or its 7 would be added to the
        // distance.
        r.c[5] = 0;
        // The coefficients run from the fifth power in c[0] down to the constant in c[5], so the
        // second derivative at time 0 is 2 * c[3].
        const double acc0 = 2 * q.c[3];
        const double* k = q.c;
        const double T = c.T;
        const double accT = ((20 * k[0] * T + 12 * k[1]) * T + 6 * k[2]) * T + 2 * k[3];
        // Rounding grows with the distance: the last case covers 300, which allows 3e-10 at the
        // start and 3e-9 at the end.
        const double scale = std::fmax(1, std::fabs(c.p1 - c.p0));
        EXPECT_NEAR(Traffic_QuinticEval(&q, 0), c.p0, 1e-12 * scale);
        EXPECT_NEAR(Traffic_QuinticRate(&q, 0), c.vs, 1e-12 * scale);
        EXPECT_NEAR(acc0, c.as, 1e-12 * scale);
        EXPECT_NEAR(Traffic_QuinticEval(&q, T), c.p1, 1e-12 * scale * 10);
        EXPECT_NEAR(Traffic_QuinticRate(&q, T), c.ve, 1e-12 * scale * 10);
        EXPECT_NEAR(accT, 0, 1e-11 * scale);
        EXPECT_NEAR(Traffic_QuinticEval(&r, T), c.p1 - c.p0, 1e-12 * scale * 10);
        EXPECT_NEAR(Traffic_QuinticRate(&r, 0), c.vs, 1e-12);
    }
    /* no duration: no polynomial rather than a division by zero */
    for (double T : {0.0, -1.0, static_cast<double>(NAN)}) {
        // NAN compares false with everything, so a check for T <= 0 alone would let it through.
        // After the refusal the polynomial still holds the start position 2 at rate 0.
        tTrafficQuintic q{};
        EXPECT_EQ(Traffic_QuinticCoefOffs(3, 0, 0, T, 2, 5, &q), -1);
        EXPECT_EQ(Traffic_QuinticRate(&q, 1), 0);
        EXPECT_EQ(Traffic_QuinticEval(&q, 1), 2);
    }
}

TEST(TrafficOracle, PathSTPartMatchesItsConditions)
{
    const auto rows = csv("pathst.csv");
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& r : rows) {
        std::vector<double> x;
        for (const auto& c : r)
            x.push_back(std::stod(c));
        tTrafficMan man{};
        tPathSTPart part{};
        const double p0[2] = {x[0], x[1]}, p1[2] = {x[2], x[3]};
        PathST_PartBuild(&part, p0, p1, x[4], x[5], x[6], x[7]);
        EXPECT_NEAR(part.S, x[11], 1e-9);
        // The speed profile below runs from 0 to part.S, so the part must be built before it.
        part.T = x[8];
        tTrafficQuintic q{};
        ASSERT_EQ(Traffic_QuinticCoefOffs(x[9], x[10], 0, x[8], 0, part.S, &q), 0);
        for (int k = 0; k < 6; k++)
            part.prof[k] = q.c[k];
        man.LimitKind = TrfMan_Limit_t;
        man.LimitValue = x[8];
        // The manoeuvre only points at the local part.
        man.PathST.Parts = &part;
        man.PathST.nParts = 1;
        man.PathST.TotalTime = x[8];
        // From column 12 on come triples of time, expected s and expected t. An incomplete last
        // triple is ignored: with 17 values only 12 to 14 are read.
        for (size_t k = 12; k + 2 < x.size(); k += 3) {
            double s = 0, t = 0;
            EXPECT_EQ(PathST_Eval(&man, x[k], &s, &t), 0);
            EXPECT_NEAR(s, x[k + 1], 1e-9) << "at " << x[k];
            EXPECT_NEAR(t, x[k + 2], 1e-9) << "at " << x[k];
        }
    }
}

TEST(TrafficRand, InverseNormalAndDraws)
{
    // The results are pinned, including the approximation's small offset at 0.5. The tails are
    // finite: 0 and 1e-20 give the same -9.013, so a draw with mean 10 and deviation 2 stays
    // within about 18.03 of its mean.
    struct {
        double p, z;
    } cases[] = {{0.5, 1.2777414148956723e-07},
                 {0.975, 1.9599640142710197},
                 {0, -9.013271156760613},
                 {1, 9.013271156760613},
                 {1e-20, -9.013271156760613}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Traffic_InvNormal(c.p), c.z) << c.p;
    EXPECT_NEAR(Traffic_InvNormal(0.025), -Traffic_InvNormal(0.975), 1e-15);

    tRand g{42}, h{42};
    EXPECT_EQ(Traffic_RandRange(&g, 2.5, 2.5), 2.5);
    EXPECT_NE(g.seed, 42u);   /* the generator still advanced */
    Rand_Next(&h);
    EXPECT_EQ(g.seed, h.seed);
    /* every draw is one step of the shared sequence mapped by its formula */
    tRand a{7}, b{7};
    // Generator b predicts each draw of a, so both must advance in the same order; the equal seeds
    // at the end show one step per draw.
    const double u = Rand_Next(&b) / 2147483647.0;
    EXPECT_DOUBLE_EQ(Traffic_RandUniform(&a), u);
    const double u2 = Rand_Next(&b) / 2147483647.0;
    EXPECT_DOUBLE_EQ(Traffic_RandRange(&a, -1, 3), -1 + 4 * u2);
    const double u3 = Rand_Next(&b) / 2147483647.0;
    EXPECT_DOUBLE_EQ(Traffic_RandNormal(&a, 10, 2), 10 + 2 * Traffic_InvNormal(u3));
    const double u4 = Rand_Next(&b) / 2147483647.0;
    // Here the deviation is a fraction of the mean: 0.1 of 10 gives a deviation of 1.
    EXPECT_DOUBLE_EQ(Traffic_RandNormalRel(&a, 10, 0.1), 10 * (1 + 0.1 * Traffic_InvNormal(u4)));
    EXPECT_EQ(a.seed, b.seed);
}

} // namespace
