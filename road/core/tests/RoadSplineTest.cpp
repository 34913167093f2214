// Cubic splines y(x): builders against independently computed reference splines, the end
// conditions, refusals, and the evaluation edges.
#include "road/core/RoadSpline.h"
#include "road/core/tests/roadTestUtil.h"

#include "road/core/tests/oracleFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using oracle::readValues;

// One reference record. A row holds the four coefficients of y = a + b t + c t^2 + d t^3 with t
// counted from the left point of its interval, so n points have n - 1 rows. What end0 and end1
// mean depends on the type: slopes, curvatures or nothing.
struct SplineCase {
    std::string name;
    int type = 0;
    double end0 = 0.0, end1 = 0.0;
    std::vector<double> x, y, w;
    std::vector<std::vector<double>> rows;
    std::vector<std::vector<double>> evals; // x, y, dy
};

// Builds the cases as a small state machine: a "spline" line starts a fresh record, the following
// lines fill it in any order, and "end" stores it. A record without its "end" line is dropped, and
// a key not listed here is skipped.
std::vector<SplineCase> readOracle()
{
    std::vector<SplineCase> cases;
    SplineCase cur;
    oracle::forEachRecord("spline_oracle.txt", [&](const std::string &key, std::istringstream &in) {
        if (key == "spline") {
            int n;
            cur = SplineCase();
            in >> cur.name >> cur.type >> n >> cur.end0 >> cur.end1;
        } else if (key == "x") {
            cur.x = readValues(in);
        } else if (key == "y") {
            cur.y = readValues(in);
        } else if (key == "w") {
            cur.w = readValues(in);
        } else if (key == "row") {
            cur.rows.push_back(readValues(in));
        } else if (key == "ev") {
            cur.evals.push_back(readValues(in));
        } else if (key == "end") {
            cases.push_back(cur);
        }
    });
    return cases;
}

using roadtest::SplinePtr;

// The point count comes from x alone, so y, and w where it is given, must hold at least as many
// values. A refused input gives an empty pointer, which the tests compare with nullptr.
SplinePtr makeSpline(const std::vector<double> &x, const std::vector<double> &y, int type,
                     const double *w = nullptr, double end0 = 0.0, double end1 = 0.0)
{
    return SplinePtr(roadSplineNew(static_cast<int>(x.size()), x.data(), y.data(), type, w, end0,
                                   end1));
}

double maxAbs(const std::vector<double> &v)
{
    double m = 0.0;
    for (double e : v)
        m = std::max(m, std::fabs(e));
    return m;
}

} // namespace

// Every builder type against the reference: natural and end-slope splines from a standard
// interpolation library, smoothing splines from their defining equations (checked there against
// the variational definition). Coefficients, values and slopes must agree.
TEST(RoadSpline, MatchesReferenceSplines)
{
    const auto cases = readOracle();
    // Without this floor a missing or shortened reference file would leave the loop with little or
    // nothing to check, and the test would still pass.
    ASSERT_GE(cases.size(), 30u);
    int smoothing = 0;
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.name);
        const int n = static_cast<int>(cs.x.size());
        ASSERT_EQ(cs.rows.size(), static_cast<size_t>(n - 1));
        // Types from 6 up are the smoothing ones and need weights; the others get a null pointer.
        // The flag also counts the smoothing cases for the check after the loop.
        const bool smooth = cs.type >= 6;
        smoothing += smooth;
        auto s = makeSpline(cs.x, cs.y, cs.type, smooth ? cs.w.data() : nullptr, cs.end0, cs.end1);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(roadSplineGetCount(s.get()), n);
        // The length is the last abscissa itself, not its distance from the first one.
        EXPECT_EQ(roadSplineGetLength(s.get()), cs.x.back());

        // Interpolation is exact up to rounding; the smoothing systems carry end weights of 1e8
        // against inner weights down to 1e-3, so both sides lose a few more digits there.
        const double scale = std::max(1.0, maxAbs(cs.y));
        // The tolerance grows with the data but never falls below its base: with a largest |y| of
        // 250 it is 2.5e-8 for interpolation and 2.5e-6 for smoothing.
        const double tol = (smooth ? 1e-8 : 1e-10) * scale;
        for (int i = 0; i < n - 1; i++) {
            double row[4];
            ASSERT_EQ(roadSplineGetCoef(s.get(), i, row), i);
            const double h = cs.x[i + 1] - cs.x[i];
            // Compare each term at the far end of its interval, where the size of a coefficient
            // error shows in the values.
            double hp = 1.0;
            // hp runs through 1, h, h^2 and h^3. On an interval of h = 100 an error of 1e-12 in
            // the cubic coefficient shifts the far end by 1e-6, which a plain comparison of
            // coefficients would hide.
            for (int q = 0; q < 4; q++) {
                EXPECT_NEAR(row[q] * hp, cs.rows[i][q] * hp, tol) << "row " << i << " coef " << q;
                hp *= h;
            }
        }
        for (const auto &ev : cs.evals) {
            double y = 0.0, dy = 0.0;
            // On success the evaluators return the interval index, which may be 0, so any value
            // from 0 up is accepted and a negative one is a refusal.
            ASSERT_GE(roadSplineEval(s.get(), ev[0], &y), 0) << ev[0];
            ASSERT_GE(roadSplineEvalSlope(s.get(), ev[0], &dy), 0);
            EXPECT_NEAR(y, ev[1], tol) << "x " << ev[0];
            EXPECT_NEAR(dy, ev[2], tol) << "x " << ev[0];
        }
    }
    EXPECT_GE(smoothing, 20);
}

TEST(RoadSpline, ThreePointEndConditions)
{
    // Natural: only the middle node bends.
    const std::vector<double> x = {0.0, 2.0, 5.0}, y = {1.0, 4.0, -2.0};
    auto s = makeSpline(x, y, ROAD_SPLINE_NATURAL, nullptr, 7.0, 9.0); // ends ignored
    ASSERT_NE(s, nullptr);
    double r0[4], r1[4];
    roadSplineGetCoef(s.get(), 0, r0);
    roadSplineGetCoef(s.get(), 1, r1);
    // Chord slopes and widths of the two intervals: (4 - 1) / 2 = 1.5 and (-2 - 4) / 3 = -2. With
    // c zero at both ends, the one equation left is 2 (h0 + h1) c1 = 3 (d1 - d0), so c1 = -10.5 /
    // 10 = -1.05.
    const double d0 = 1.5, d1 = -2.0, h0 = 2.0, h1 = 3.0;
    EXPECT_NEAR(r1[2], 3.0 * (d1 - d0) / (2.0 * (h0 + h1)), 1e-14);
    EXPECT_EQ(r0[2], 0.0);
    EXPECT_NEAR(r1[2] + 3.0 * r1[3] * h1, 0.0, 1e-14); // c at the last node

    // End slopes matching a straight line reproduce the line.
    const std::vector<double> yl = {1.0, 2.0, 3.5};
    // Both chords have slope 0.5, (2 - 1) / 2 and (3.5 - 2) / 3, so the given end slopes fit and
    // nothing has to bend.
    auto l = makeSpline(x, yl, ROAD_SPLINE_SLOPES, nullptr, 0.5, 0.5);
    ASSERT_NE(l, nullptr);
    for (int i = 0; i < 2; i++) {
        double r[4];
        roadSplineGetCoef(l.get(), i, r);
        EXPECT_NEAR(r[1], 0.5, 1e-14);
        EXPECT_NEAR(r[2], 0.0, 1e-14);
        EXPECT_NEAR(r[3], 0.0, 1e-14);
    }

    // The three-point shortcut writes the same rows as the builder.
    const double p0[2] = {0.0, 1.0}, p1[2] = {2.0, 4.0}, p2[2] = {5.0, -2.0};
    auto t = makeSpline(x, y, ROAD_SPLINE_SLOPES, nullptr, -1.0, 0.25);
    double q0[4], q1[4], b0[4], b1[4];
    // The return value is the quadratic coefficient at the middle point, the same number the
    // builder keeps in its second row.
    const double c1 = roadSpline3Points(p0, p1, p2, -1.0, 0.25, q0, q1);
    roadSplineGetCoef(t.get(), 0, b0);
    roadSplineGetCoef(t.get(), 1, b1);
    EXPECT_NEAR(c1, b1[2], 1e-13);
    for (int q = 0; q < 4; q++) {
        EXPECT_NEAR(q0[q], b0[q], 1e-13);
        EXPECT_NEAR(q1[q], b1[q], 1e-13);
    }
}

TEST(RoadSpline, RefusedInput)
{
    const std::vector<double> x5 = {0, 1, 2, 3, 4}, y5 = {0, 1, 0, 1, 0}, w5 = {1, 1, 1, 1, 1};
    const std::vector<double> x4 = {0, 1, 2, 3}, y4 = {0, 1, 0, 1};
    // Each case supplies only its abscissae; the loop makes ordinates of matching length. The
    // weights flag chooses between w5 and null, and w5 is long enough for the four-point case too.
    struct Case {
        const char *what;
        std::vector<double> x;
        int type;
        bool weights;
    };
    const Case cases[] = {
        {"two points", {0, 1}, 0, false},
        {"equal x", {0, 1, 1, 2, 3}, 0, false},
        {"equal x, end slopes", {0, 1, 1, 2, 3}, 2, false},
        {"decreasing x", {0, 2, 1, 3, 4}, 0, false},
        {"decreasing x, end slopes", {0, 1, 2, 4, 3}, 2, false},
        {"type 1", x5, 1, false},
        {"type 3", x5, 3, false},
        {"type 4", x5, 4, false},
        {"type 5", x5, 5, false},
        {"type 9", x5, 9, true},
        {"type 10", x5, 10, true},
        {"type 11", x5, 11, true},
        {"negative type", x5, -1, false},
        {"smoothing, four points", x4, 6, true},
        {"smoothing, no weights", x5, 6, false},
        {"smoothing, equal x", {0, 1, 2, 2, 3}, 6, true},
        {"smoothing slopes, equal x", {0, 0, 1, 2, 3}, 7, true},
        {"smoothing, decreasing x", {0, 1, 3, 2, 4}, 8, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> y(c.x.size(), 1.0);
        y[1] = 2.0;
        EXPECT_EQ(makeSpline(c.x, y, c.type, c.weights ? w5.data() : nullptr), nullptr);
    }
    // Only five values stand behind this count, so the refusal has to come from the count itself,
    // before the points are read.
    EXPECT_EQ(roadSplineNew(ROAD_SPLINE_MAX_POINTS + 1, x5.data(), y5.data(), 0, nullptr, 0, 0),
              nullptr);
    const std::vector<double> wBad = {1, 1, 0, 1, 1};
    EXPECT_EQ(makeSpline(x5, y5, 6, wBad.data()), nullptr);

    // The factor steps refuse what has no end equations, so no caller sees not-a-number rows.
    double h[5], d[5], r[5];
    // Type 6 is in the list because it belongs to the smoothing factor; the call after next checks
    // the reverse, type 2 given to the smoothing factor.
    for (int type : {1, 3, 4, 5, 6})
        EXPECT_EQ(roadSplineTriFactor(type, x5.data(), h, d, r, 5), -50) << type;
    EXPECT_EQ(roadSplineTriFactor(0, x5.data(), h, d, r, 2), -50);
    tRoadSmoothFactor f;
    EXPECT_EQ(roadSmoothSplineFactor(2, x5.data(), w5.data(), &f, 5), -50);
    const std::vector<double> xEq = {0, 1, 1, 2, 3};
    EXPECT_EQ(roadSmoothSplineFactor(6, xEq.data(), w5.data(), &f, 5), -50);
    double coef[5][4], c[5];
    // f has only been through refused calls, and the solve must turn it down instead of computing
    // with it.
    EXPECT_EQ(roadSmoothSplineSolve(coef, y5.data(), c, w5.data(), &f, 0, 0, 5), -50);

    // A zero-width interval that reaches the solve is refused there.
    double hz[4] = {1.0, 0.0, 1.0, 0.0}, dz[4] = {1, 1, 1, 1}, rz[4] = {0, 0, 0, 0};
    // The widths are written by hand to get past the factor step, which would refuse equal
    // abscissae earlier. hz[1] = 0 would otherwise become a divisor in the slope of the second
    // interval.
    double cz[4], coefz[4][4];
    EXPECT_EQ(roadSplineTriSolve(0, coefz, y4.data(), cz, hz, dz, rz, 0, 0, 4), -50);
}

TEST(RoadSpline, EvaluationEdges)
{
    const std::vector<double> x = {0.0, 1.0, 3.0, 4.0, 7.0}, y = {0.0, 2.0, 1.0, 5.0, 4.0};
    auto s = makeSpline(x, y, ROAD_SPLINE_NATURAL);
    ASSERT_NE(s, nullptr);
    double t = 99.0, coef[4];
    // A point just outside the range is taken by the nearest end interval, and t is not clamped:
    // it is slightly negative here and slightly more than the width 7 - 4 = 3 in the next call.
    EXPECT_EQ(roadSplineGetLocal(s.get(), -1e-9, &t, coef), 0);
    EXPECT_DOUBLE_EQ(t, -1e-9);
    EXPECT_EQ(roadSplineGetLocal(s.get(), 7.0 + 1e-9, &t, coef), 3);
    EXPECT_NEAR(t, 3.0 + 1e-9, 1e-12);
    EXPECT_EQ(roadSplineEval(s.get(), 4.0, nullptr), 3); // x_n-2 exactly
    EXPECT_EQ(roadSplineEval(s.get(), 2.0, nullptr), 1);
    // Neighbouring pieces have the same value and slope at a knot, so either index is right.
    const int onKnot = roadSplineEval(s.get(), 1.0, nullptr);
    EXPECT_TRUE(onKnot == 0 || onKnot == 1);

    // Outside the range, not-a-number, and NULL: -50 with the outputs untouched.
    const double bad[] = {7.0 + 2e-9, -2e-9, -5.0, std::numeric_limits<double>::quiet_NaN()};
    // The slack at the ends lies between 1e-9, accepted above, and 2e-9, refused here.
    // Not-a-number has to be refused on its own account, since every ordered comparison with it is
    // false.
    for (double xv : bad) {
        double yv = 42.0, dy = 42.0, tv = 42.0;
        EXPECT_EQ(roadSplineEval(s.get(), xv, &yv), -50) << xv;
        EXPECT_EQ(roadSplineEvalSlope(s.get(), xv, &dy), -50) << xv;
        EXPECT_EQ(roadSplineGetLocal(s.get(), xv, &tv, coef), -50) << xv;
        EXPECT_EQ(yv, 42.0);
        EXPECT_EQ(dy, 42.0);
        EXPECT_EQ(tv, 42.0);
    }
    EXPECT_EQ(roadSplineEval(nullptr, 1.0, nullptr), -50);

    // A spline whose abscissae do not start at 0 has no value before its first point.
    const std::vector<double> xs = {2.0, 3.0, 5.0, 6.0};
    auto off = makeSpline(xs, {1, 2, 0, 1}, ROAD_SPLINE_NATURAL);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(roadSplineEval(off.get(), 1.0, nullptr), -50);
    EXPECT_EQ(roadSplineEval(off.get(), 2.5, nullptr), 0);
}

// The search guesses from an even spacing and widens from there: it must still bracket every
// abscissa on knots that are anything but even.
TEST(RoadSpline, IntervalSearchOnUnevenKnots)
{
    std::vector<std::vector<double>> layouts;
    layouts.push_back({0.0, 1.0, 2.0});
    layouts.push_back({0.0, 0.001, 1000.0, 1000.5});
    std::vector<double> even, geometric, clustered, twoScales;
    // The last two layouts mislead an even guess most. In clustered, 990 points lie below 1 and
    // the rest reach 1e5, so x = 0.5 suggests interval 0 while the right one is near 500. In
    // twoScales, x = 49902 suggests about 998 while the right one is near 699.
    for (int i = 0; i < 1000; i++) {
        even.push_back(0.5 * i);
        geometric.push_back(std::pow(1.02, i) - 1.0);
        clustered.push_back(i < 990 ? 1e-3 * i : 1e4 * (i - 989));
        twoScales.push_back(i < 500 ? 100.0 * i : 49900.0 + 0.01 * (i - 499));
    }
    layouts.insert(layouts.end(), {even, geometric, clustered, twoScales});

    // The fixed seed gives the same probes in each run, so a failure can be repeated.
    std::mt19937 rng(3);
    for (const auto &x : layouts) {
        const int n = static_cast<int>(x.size());
        SCOPED_TRACE(n);
        std::vector<double> probes;
        // The shift of 1e-7 is far below the narrowest gap, 1e-3, so a shifted probe lands in the
        // interval right beside its knot. Probes outside the range are left out, as the search is
        // asked only about points inside it.
        for (double k : x)
            for (double d : {-1e-7, 0.0, 1e-7})
                if (k + d >= 0.0 && k + d <= x.back())
                    probes.push_back(k + d);
        std::uniform_real_distribution<double> u(0.0, x.back());
        for (int k = 0; k < 2000; k++)
            probes.push_back(u(rng));
        for (double xv : probes) {
            const int i = roadSplineFindInterval(x.data(), n, xv);
            // These two stop the test on failure because x[i] and x[i + 1] are read next; n - 2 is
            // the last interval.
            ASSERT_GE(i, 0) << xv;
            ASSERT_LE(i, n - 2) << xv;
            // The left bound may lie up to 1e-9 past the probe, while the right bound has no
            // slack.
            EXPECT_LE(x[i], xv + 1e-9) << xv;
            EXPECT_LE(xv, x[i + 1]) << xv;
        }
    }
}

TEST(RoadSpline, Accessors)
{
    const std::vector<double> x = {0.0, 1.0, 2.5, 4.0}, y = {0.0, 1.0, 0.0, 2.0};
    // A raw pointer is used because the test deletes the spline itself and looks at the pointer
    // afterwards.
    tRoadSpline *s = roadSplineNew(4, x.data(), y.data(), ROAD_SPLINE_SLOPES, nullptr, 1.0, -3.0);
    ASSERT_NE(s, nullptr);
    double row[4];
    EXPECT_EQ(roadSplineGetCoef(s, 2, row), 2);
    EXPECT_EQ(roadSplineGetCoef(s, 3, row), -50); // the end row is no interval
    EXPECT_EQ(roadSplineGetCoef(s, -1, row), -50);
    EXPECT_EQ(roadSplineGetCoef(nullptr, 0, row), -50);
    double xi = -1.0;
    EXPECT_EQ(roadSplineGetX(s, 1, &xi), 1);
    EXPECT_EQ(xi, 1.0);
    // This accessor ends sooner than roadSplineGetCoef: with four points index 2 has a coefficient
    // row, but here it is refused.
    EXPECT_EQ(roadSplineGetX(s, 2, &xi), -50);
    EXPECT_EQ(roadSplineGetLength(nullptr), -50.0);
    EXPECT_EQ(roadSplineGetCount(nullptr), -50);

    // The end slopes hold at both ends.
    double d0, d1;
    roadSplineEvalSlope(s, 0.0, &d0);
    roadSplineEvalSlope(s, 4.0, &d1);
    EXPECT_NEAR(d0, 1.0, 1e-13);
    EXPECT_NEAR(d1, -3.0, 1e-13);

    // Delete takes the address of the pointer so that it can set it to null; a second call then
    // finds nothing to free and returns -50.
    EXPECT_EQ(roadSplineDelete(&s), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(roadSplineDelete(&s), -50);
    EXPECT_EQ(roadSplineDelete(nullptr), -50);
}

TEST(RoadSpline, Sampling)
{
    const std::vector<double> x = {0.0, 2.0, 4.0, 10.0}, y = {1.0, 3.0, 2.0, 0.0};
    auto s = makeSpline(x, y, ROAD_SPLINE_NATURAL);
    int count = 0;
    // A null buffer asks for the count alone. The count includes x = 0: step 3 on length 10 gives
    // 0, 3, 6 and 9, and step 0.5 gives 20 + 1 = 21.
    EXPECT_EQ(roadSplineSampleCount(s.get(), 3.0, &count, nullptr), 0);
    EXPECT_EQ(count, 4);
    // The buffer starts with room for one double and must come back with room for 21, so its
    // address is passed and the block may move. The caller still frees it.
    double *buf = static_cast<double *>(std::malloc(8));
    EXPECT_EQ(roadSplineSampleCount(s.get(), 0.5, &count, &buf), 0);
    EXPECT_EQ(count, 21);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf[20], 0.0);
    std::free(buf);
    // The tiny positive step is refused as well: 10 / 1e-300 samples would not fit in the int
    // count.
    for (double step : {0.0, -1.0, 1e-300, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(roadSplineSampleCount(s.get(), step, &count, nullptr), -50) << step;

    double v[5];
    ASSERT_EQ(roadSplineSample(s.get(), 5, v), 0);
    // Of five samples the first four lie 10 / 6 apart, at 0, 1.667, 3.333 and 5; the divisor is
    // the sample count plus one. The fifth does not continue that spacing but matches y = 0 of the
    // last point.
    for (int k = 0; k < 4; k++) {
        double ref;
        roadSplineEval(s.get(), k * 10.0 / 6.0, &ref);
        EXPECT_EQ(v[k], ref) << k;
    }
    EXPECT_NEAR(v[4], 0.0, 1e-14);
    EXPECT_EQ(roadSplineSample(s.get(), 0, v), -50);
    EXPECT_EQ(roadSplineSample(nullptr, 5, v), -50);
}

TEST(RoadSpline, SmoothingProperties)
{
    // Collinear points are left as they are, whatever the weights.
    const std::vector<double> x = {0.0, 1.0, 2.5, 3.0, 5.0, 6.0};
    std::vector<double> y;
    for (double v : x)
        y.push_back(2.0 - 0.75 * v);
    // A straight line meets each point and has no curvature, so neither side of the smoothing
    // trade-off can pull it away.
    for (double factor : {0.05, 0.1, 0.5, 1.0}) {
        double *w = roadSplineWeights(6, factor);
        auto s = makeSpline(x, y, ROAD_SPLINE_SMOOTH_NATURAL, w);
        // The weights are freed before any row is read, so the spline must not depend on the
        // caller's array after it is built.
        std::free(w);
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < 5; i++) {
            double r[4];
            roadSplineGetCoef(s.get(), i, r);
            EXPECT_NEAR(r[0], y[i], 1e-9) << factor;
            EXPECT_NEAR(r[1], -0.75, 1e-9) << factor;
            EXPECT_NEAR(r[2], 0.0, 1e-12) << factor;
            EXPECT_NEAR(r[3], 0.0, 1e-12) << factor;
        }
    }

    // Given end curvatures hold at both ends.
    const std::vector<double> ys = {0.0, 1.0, -1.0, 2.0, 0.5, 1.0};
    const std::vector<double> w(6, 1.0);
    auto s8 = makeSpline(x, ys, ROAD_SPLINE_SMOOTH_CURV, w.data(), 2.0, 4.0);
    ASSERT_NE(s8, nullptr);
    double r0[4], rl[4];
    roadSplineGetCoef(s8.get(), 0, r0);
    roadSplineGetCoef(s8.get(), 4, rl);
    // The ends are given as second derivatives, y'' = 2c + 6dt. At the start t = 0, so c = 2 / 2 =
    // 1; at the end t is the last width, 6 - 5 = 1.
    EXPECT_NEAR(r0[2], 1.0, 1e-12);
    EXPECT_NEAR(2.0 * rl[2] + 6.0 * rl[3] * 1.0, 4.0, 1e-10);

    // Weights of the smoothing factor.
    struct WCase {
        double factor, inner;
    };
    // The expected inner weights follow 1e-9 / factor^9, held between 1e-9 and 1e9: 0.5 gives 1e-9
    // * 2^9, 0.1 gives 1 and 0.01 just reaches 1e9. Factors above 1 stop at the lower limit, and
    // 1e-10 and 0 at the upper one.
    for (const WCase c : {WCase{1.0, 1e-9}, WCase{5.0, 1e-9}, WCase{1.0000000005, 1e-9},
                          WCase{0.1, 1.0}, WCase{0.01, 1e9}, WCase{1e-10, 1e9}, WCase{0.0, 1e9},
                          WCase{0.5, 1e-9 * 512.0}}) {
        double *wv = roadSplineWeights(4, c.factor);
        ASSERT_NE(wv, nullptr);
        EXPECT_EQ(wv[0], 1e8);
        EXPECT_EQ(wv[3], 1e8);
        // The tolerance is relative because the weights span eighteen powers of ten.
        EXPECT_NEAR(wv[1], c.inner, c.inner * 1e-12) << c.factor;
        EXPECT_EQ(wv[2], wv[1]);
        std::free(wv);
    }
}

// The parametric splines factor their parameter values once and solve per coordinate: a factor
// must serve several right sides and give what the builder gives for each.
TEST(RoadSpline, FactorServesSeveralRightSides)
{
    const int n = 7;
    const double x[n] = {0.0, 0.7, 1.9, 2.4, 4.0, 5.5, 6.0};
    const double ya[n] = {0.0, 1.0, 0.5, -0.5, 2.0, 1.0, 1.5};
    const double yb[n] = {3.0, 2.0, 2.5, 1.0, 0.0, -1.0, 0.5};
    const double w[n] = {1e8, 0.5, 2.0, 1.0, 0.7, 3.0, 1e8};
    for (int type : {0, 2, 7}) {
        SCOPED_TRACE(type);
        double coef[n][4], c[n];
        std::vector<double> h(n), d(n), r(n);
        tRoadSmoothFactor f;
        if (type < 6)
            ASSERT_EQ(roadSplineTriFactor(type, x, h.data(), d.data(), r.data(), n), 0);
        else
            ASSERT_EQ(roadSmoothSplineFactor(type, x, w, &f, n), 0);
        // The factor is not renewed between the two sides, so a solve that changed h, d, r or f
        // would spoil the second one.
        for (const double *y : {ya, yb}) {
            if (type < 6)
                ASSERT_EQ(roadSplineTriSolve(type, coef, y, c, h.data(), d.data(), r.data(), 0.3,
                                             -0.2, n), 0);
            else
                ASSERT_EQ(roadSmoothSplineSolveType(type, coef, y, c, w, &f, 0.3, -0.2, n), 0);
            tRoadSpline *s = roadSplineNew(n, x, y, type, w, 0.3, -0.2);
            ASSERT_NE(s, nullptr);
            for (int i = 0; i < n - 1; i++) {
                double row[4];
                roadSplineGetCoef(s, i, row);
                // The comparison is exact, so the builder and the separate factor and solve steps
                // must do the same arithmetic, not merely come close.
                for (int q = 0; q < 4; q++)
                    EXPECT_EQ(coef[i][q], row[q]);
            }
            roadSplineDelete(&s);
        }
    }
    // A factor of another smoothing type is not used.
    tRoadSmoothFactor f;
    // f now carries type 7. The three calls below ask for something else, the last one even for a
    // type that is not a smoothing one, and each must refuse although the factor itself is valid.
    ASSERT_EQ(roadSmoothSplineFactor(7, x, w, &f, n), 0);
    double coef[n][4], c[n];
    EXPECT_EQ(roadSmoothSplineSolve(coef, ya, c, w, &f, 0, 0, n), -50);
    EXPECT_EQ(roadSmoothSplineSolveType(6, coef, ya, c, w, &f, 0, 0, n), -50);
    EXPECT_EQ(roadSmoothSplineSolveType(2, coef, ya, c, w, &f, 0, 0, n), -50);
}
