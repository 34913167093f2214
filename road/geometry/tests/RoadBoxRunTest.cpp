// The pieces the box walks take their runs with: the steps of a run stop where stepping one by
// one stops, and a run's points widen a box to the bits of std::min and std::max one by one,
// also where only the sign of a zero tells the order apart, with NaNs, infinities and odd counts.
#include "road/geometry/roadBoxRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace roadboxrun;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/* Two coordinates of two edges' points widened one by one. */
void widenOneByOne(double lo[2], double hi[2], const std::vector<double> (&p)[2][2], int n, int edges)
{
    for (int i = 0; i < n; ++i)
        for (int e = 0; e < edges; ++e)
            for (int c = 0; c < 2; ++c) {
                lo[c] = std::min(lo[c], p[e][c][i]);
                hi[c] = std::max(hi[c], p[e][c][i]);
            }
}

TEST(RoadBoxRun, WidensAsOneByOne)
{
    std::mt19937 rng(5);
    const double specials[] = {0.0, -0.0, NaN, Inf, -Inf, 1.5, -2.25, 1e-300};
    int zeroRefolds = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const int n = 1 + int(rng() % kRun);
        std::vector<double> p[2][2];
        for (auto& edge : p)
            for (auto& coord : edge) {
                coord.resize(kRun);
                for (double& v : coord) {
                    /* mostly zeros of either sign: the order of the first zero matters */
                    const unsigned pick = rng() % 16;
                    v = pick < 8 ? specials[pick] : double(int(rng() % 7) - 3);
                }
            }
        for (int edges = 1; edges <= 2; ++edges) {
            const double starts[][2] = {{1e9, -1e9}, {0.0, -0.0}, {-0.0, 0.0}, {NaN, NaN}};
            for (const auto& st : starts) {
                double want[2][2] = {{st[0], st[0]}, {st[1], st[1]}};   /* lo, hi */
                double got[2][2] = {{st[0], st[0]}, {st[1], st[1]}};
                widenOneByOne(want[0], want[1], p, n, edges);
                const double* const pts[2][2] = {{p[0][0].data(), p[0][1].data()},
                                                 {p[1][0].data(), p[1][1].data()}};
                double* const lo[2] = {&got[0][0], &got[0][1]};
                double* const hi[2] = {&got[1][0], &got[1][1]};
                if (edges == 1)
                    widenRun<1>(lo, hi, pts, n);
                else
                    widenRun<2>(lo, hi, pts, n);
                for (int k = 0; k < 2; ++k)
                    for (int c = 0; c < 2; ++c)
                        ASSERT_TRUE(sameBits(got[k][c], want[k][c]))
                            << "trial " << trial << " n " << n << " edges " << edges << " "
                            << got[k][c] << " " << want[k][c];
                zeroRefolds += want[0][0] == 0 || want[1][0] == 0;
            }
        }
    }
    EXPECT_GT(zeroRefolds, 100);
}

/* The steps a walk takes one by one from s on [lo, hi]: their s, whether the box closed, and
 * the next s. */
struct Steps {
    std::vector<double> s;
    bool closed;
    double next;
};

Steps oneByOne(double s, double start, double end, double step, double maxSpan, double lo, double hi)
{
    Steps r{{}, false, 0};
    for (;;) {
        r.s.push_back(s);
        if (s >= end || s - start > maxSpan) {
            r.closed = true;
            return r;
        }
        s = std::min(s + step, end);
        if (int(r.s.size()) == kRun || !(s >= lo && s <= hi)) {
            r.next = s;
            return r;
        }
    }
}

TEST(RoadBoxRun, StepsStopWhereOneByOneStops)
{
    struct Case {
        double s, start, end, step, maxSpan, lo, hi;
    };
    const Case cases[] = {
        {0, 0, 657.08, 2, 50, 0, 200},           /* closes on the span */
        {190, 180, 657.08, 2, 50, 0, 200},       /* leaves the kept span */
        {640, 630, 657.08, 2, 50, 0, 700},       /* the last step ends at the end */
        {657.08, 657.08, 657.08, 2, 50, 0, 700}, /* starts at the end */
        {662, 662, 657.08, 2, 50, 0, 700},       /* starts beyond it */
        {0, 0, 1e3, 3e-10, 2e-8, -1, 1e3},       /* more steps than a run */
        {0, 0, 1e3, 3, 300, -1, 1e3},
        {0, 0, 1e3, NaN, 300, -1, 1e3},          /* a NaN step leaves the span */
        {0, 0, 1e3, -1, 300, -0.5, 1e3},         /* stepping back */
        {5, 0, 1e3, 2, NaN, 0, 1e3},             /* a NaN span never closes */
        {0, 0, Inf, 2, 50, 0, Inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "s " << c.s << " step " << c.step);
        const Steps want = oneByOne(c.s, c.start, c.end, c.step, c.maxSpan, c.lo, c.hi);
        double s[kRun], at = c.s;
        bool closed = false;
        const int n = runSteps(s, &at, c.start, c.end, c.step, c.maxSpan, c.lo, c.hi, &closed);
        ASSERT_EQ(n, int(want.s.size()));
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(sameBits(s[i], want.s[i])) << i;
        EXPECT_EQ(closed, want.closed);
        if (!closed) {
            EXPECT_TRUE(sameBits(at, want.next));
        }
    }
}

} // namespace
