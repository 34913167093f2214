// Parametric splines: parameters, fits and arc-length re-measuring against independently
// computed curves, the refusals, evaluation edges, curvature, projection and sampling.
#include "road/core/RoadPSpline.h"
#include "road/core/RoadSpline.h"
#include "road/core/roadNodeList.h"

#include "road/core/tests/oracleFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using oracle::readValues;

// One reference curve: the input of a fit and the values expected from it. Empty dir0 or dir1
// means that the curve has no direction at that end, and an empty arc skips the arc-length
// comparison.
struct OracleCase {
    std::string name;
    int dim = 2, type = 0, mode = 0;
    std::vector<std::vector<double>> pts;
    std::vector<double> dir0, dir1, s, arc;
    std::vector<std::vector<double>> evals; // s, point, unit tangent
};

std::vector<OracleCase> readPSplineOracle()
{
    std::vector<OracleCase> cases;
    OracleCase cur;
    // Fields gather in cur until an "end" record stores a copy; a case without its "end" would be
    // lost.
    oracle::forEachRecord("pspline_oracle.txt", [&](const std::string &key, std::istringstream &in) {
        if (key == "case") {
            // Starting afresh keeps points and optional directions of the previous case from
            // leaking into this one.
            cur = OracleCase();
            in >> cur.name >> cur.dim >> cur.type >> cur.mode;
        } else if (key == "p") {
            cur.pts.push_back(readValues(in));
        } else if (key == "dir0") {
            cur.dir0 = readValues(in);
        } else if (key == "dir1") {
            cur.dir1 = readValues(in);
        } else if (key == "s") {
            cur.s = readValues(in);
        } else if (key == "arc") {
            cur.arc = readValues(in);
        } else if (key == "ev") {
            cur.evals.push_back(readValues(in));
        } else if (key == "end") {
            cases.push_back(cur);
        }
    });
    return cases;
}

// The delete functions take the address of a pointer, so each overload passes the address of its
// own parameter. One deleter type serves plane and space splines.
struct Deleter {
    void operator()(tRoadPSpline *s) const { roadPSplineDelete(&s); }
    void operator()(tRoadPSpline3 *s) const { roadPSpline3Delete(&s); }
};
using PSpline = std::unique_ptr<tRoadPSpline, Deleter>;
using PSpline3 = std::unique_ptr<tRoadPSpline3, Deleter>;

using Pts = std::vector<std::array<double, 2>>;
using Pts3 = std::vector<std::array<double, 3>>;

// Views the vector of two-element arrays as rows of double[2], which relies on the coordinates
// lying one after another. Weights and directions left out go on as null.
PSpline fit(const Pts &p, int type, int mode, const double *w = nullptr,
            const double *d0 = nullptr, const double *d1 = nullptr)
{
    return PSpline(roadPSplineFit(static_cast<int>(p.size()),
                                  reinterpret_cast<const double(*)[2]>(p.data()), type, mode, w,
                                  d0, d1));
}

// data() of an empty vector need not be null, while the fit expects a null pointer where there is
// no direction.
const double *orNull(const std::vector<double> &v) { return v.empty() ? nullptr : v.data(); }

// Points on a circle of radius r about (cx, cy) from angle a0 in steps of da (radians).
Pts arcPoints(int n, double r, double a0, double da, double cx = 0.0, double cy = 0.0)
{
    Pts p;
    // n points span n - 1 steps: six points at 30 degrees cover 150 degrees, and thirteen close
    // the circle.
    for (int i = 0; i < n; i++)
        p.push_back({cx + r * std::cos(a0 + i * da), cy + r * std::sin(a0 + i * da)});
    return p;
}

} // namespace

// Every parameterisation mode, interpolating end kinds with and without directions, plane and
// space curves: parameter values, points and unit tangents as the reference computes them.
TEST(RoadPSpline, MatchesReferenceCurves)
{
    const auto cases = readPSplineOracle();
    // A fixed count keeps the test from passing on a file that was read only in part or not at
    // all.
    ASSERT_EQ(cases.size(), 14u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.pts.size());
        const int dim = c.dim;
        std::vector<double> flat;
        for (const auto &p : c.pts)
            flat.insert(flat.end(), p.begin(), p.end());
        // Scaled by the last parameter value, roughly the curve's length, so long and short curves
        // are held to the same relative accuracy.
        const double tol = 1e-9 * c.s.back();

        std::vector<double> s(n);
        // Shared by both dimensions: the caller wraps its own evaluation function, and only the
        // first dim entries of p and t are compared. An evaluation that fails returns a negative
        // number, any other result is an interval index.
        auto check = [&](auto eval) {
            for (const auto &ev : c.evals) {
                double p[3] = {}, t[3] = {};
                ASSERT_GE(eval(ev[0], p, t), 0) << ev[0];
                for (int k = 0; k < dim; k++) {
                    EXPECT_NEAR(p[k], ev[1 + k], tol) << "s " << ev[0] << " coordinate " << k;
                    // A row holds s, then dim coordinates, then dim tangent parts. In the plane
                    // the tangent therefore starts at index 3, in space at index 4.
                    EXPECT_NEAR(t[k], ev[1 + dim + k], 1e-8) << "s " << ev[0] << " tangent " << k;
                }
            }
        };
        if (dim == 2) {
            const auto *pts = reinterpret_cast<const double(*)[2]>(flat.data());
            PSpline sp(roadPSplineFit(n, pts, c.type, c.mode, nullptr, orNull(c.dir0),
                                      orNull(c.dir1)));
            ASSERT_NE(sp, nullptr);
            ASSERT_EQ(roadPSplineGetCount(sp.get()), n);
            for (int i = 0; i < n; i++)
                ASSERT_EQ(roadPSplineGetSeg(sp.get(), i, &s[i], nullptr, nullptr), i);
            check([&](double sv, double *p, double *t) {
                return roadPSplineEval(sp.get(), sv, p, t);
            });
            if (c.type == ROAD_SPLINE_SLOPES) { // the parameters alone, from the same fit
                // A smoothing factor of 0 selects the interpolating fit, so the helper must arrive
                // at the very parameters of the spline above. Its array is the caller's to free.
                double *ap = roadSplineArcParams(n, pts, 0.0, c.mode, orNull(c.dir0),
                                                 orNull(c.dir1));
                ASSERT_NE(ap, nullptr);
                for (int i = 0; i < n; i++)
                    EXPECT_DOUBLE_EQ(ap[i], s[i]);
                std::free(ap);
            }
        } else {
            const auto *pts = reinterpret_cast<const double(*)[3]>(flat.data());
            PSpline3 sp(roadPSpline3Fit(n, pts, c.type, c.mode, nullptr, orNull(c.dir0),
                                        orNull(c.dir1)));
            ASSERT_NE(sp, nullptr);
            ASSERT_EQ(roadPSpline3GetCount(sp.get()), n);
            for (int i = 0; i < n; i++)
                s[i] = sp->s[i];
            check([&](double sv, double *p, double *t) {
                return roadPSpline3Eval(sp.get(), sv, p, t);
            });
        }
        // Runs after either branch, since both leave the fitted parameters in s.
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(s[i], c.s[i], tol) << i;
        // Four chords per parameter unit measure these lengths (radii down to 10 m) to within
        // 0.3 mm per metre.
        for (size_t i = 0; i < c.arc.size(); i++)
            EXPECT_NEAR(s[i], c.arc[i], 3e-4 * c.arc.back()) << i;
    }
}

// A circular arc's corrected chords are its arc lengths, open (mirrored extra chords) or
// closed (the chords across the closing point).
TEST(RoadPSpline, CorrectedChordsOfCircleAreArcLengths)
{
    struct Case {
        const char *name;
        int n;
        double da;
    } const cases[] = {
        {"open 6 points over 150 degrees", 6, 30.0},
        {"open, fine spacing", 20, 2.0},
        {"closed circle of 12 chords", 13, 30.0},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.name);
        const double r = 40.0, theta = cs.da * std::numbers::pi / 180.0;
        Pts p = arcPoints(cs.n, r, 0.3, theta, 5.0, -7.0);
        // Computed cosines and sines after a full turn may differ from the start in the last
        // digits; copying the first point makes the closure exact.
        if (cs.n == 13)
            p.back() = p.front(); // exactly closed
        std::vector<double> x, y, s(cs.n);
        for (const auto &q : p) {
            x.push_back(q[0]);
            y.push_back(q[1]);
        }
        // Both corrected modes must give the true arc lengths. At radius 40 and 30 degrees each
        // step is 40 * pi / 6, about 20.944, whereas the plain chord checked below is 80 * sin(15
        // degrees), about 20.706.
        for (int mode : {1, 3}) {
            ASSERT_EQ(roadPSplineChordParams(cs.n, x.data(), y.data(), mode, s.data()), 0);
            for (int i = 0; i < cs.n; i++)
                EXPECT_NEAR(s[i], i * r * theta, 1e-9) << i;
        }
        // Plain chords are the chord lengths 2R sin(theta/2).
        ASSERT_EQ(roadPSplineChordParams(cs.n, x.data(), y.data(), 0, s.data()), 0);
        EXPECT_NEAR(s[1], 2.0 * r * std::sin(theta / 2.0), 1e-9);
    }
    // A reversing polyline has no corrected length.
    const double x[] = {0, 1, 0}, y[] = {0, 0, 0};
    double s[3];
    EXPECT_EQ(roadPSplineChordParams(3, x, y, 1, s), -1);
    // The last two points are 1e-10 apart, which counts as coinciding, so even the plain chord
    // mode refuses them.
    const double xs[] = {0, 1, 1 + 1e-10}, ys[] = {0, 0, 0};
    EXPECT_EQ(roadPSplineChordParams(3, xs, ys, 0, s), -1);
}

TEST(RoadPSpline, RefusesBadInput)
{
    const Pts five = arcPoints(5, 10.0, 0.0, 0.2);
    const std::vector<double> w(5, 1.0);
    // Each row describes a call that must yield null, through too few points, missing weights or a
    // type the builder does not take. Points and weights are otherwise good, so the refusal can be
    // put down to the named cause.
    struct Case {
        const char *name;
        int n, type;
        bool weights;
    } const cases[] = {
        {"two points", 2, 0, false},
        {"smoothing with four points", 4, 7, true},
        {"smoothing without weights", 5, 6, false},
        {"type 1", 5, 1, false},
        {"type 3", 5, 3, false},
        {"type 4", 5, 4, false},
        {"type 5", 5, 5, false},
        {"type 9", 5, 9, true},
        {"type 10", 5, 10, true},
        {"type 11 with weights", 5, 11, true},
        {"type -1 with points", 5, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(roadPSplineNew(c.n, reinterpret_cast<const double(*)[2]>(five.data()), nullptr,
                                 c.type, 0, c.weights ? w.data() : nullptr, nullptr, nullptr),
                  nullptr);
    }
    // The counterpart of the table: the same five points and weights are accepted for these types,
    // so the points themselves are not what was refused above.
    for (int type : {0, 2, 6, 7, 8})
        EXPECT_NE(fit(five, type, 0, w.data()), nullptr) << type;

    // Two consecutive points equal within 1e-9 in both coordinates; equal in one only is fine.
    Pts dup = five;
    // Both coordinates differ by 5e-10, inside the limit of 1e-9. Below, x stays equal but y moves
    // by 1, and the fit goes through.
    dup[3] = {dup[2][0] + 5e-10, dup[2][1] - 5e-10};
    EXPECT_EQ(fit(dup, 2, 0), nullptr);
    dup[3] = {dup[2][0], dup[2][1] + 1.0};
    EXPECT_NE(fit(dup, 2, 0), nullptr);
    // In space all three coordinates count: the second and third points differ by just 1e-10 in z
    // and are refused.
    const Pts3 dup3 = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1e-10}, {2, 0, 0}};
    EXPECT_EQ(roadPSpline3Fit(4, reinterpret_cast<const double(*)[3]>(dup3.data()), 2, 0,
                              nullptr, nullptr, nullptr),
              nullptr);

    // The parameters of two points are their distance, even of one point twice.
    const double two[2][2] = {{1, 1}, {1, 1}};
    // Unlike the fits, this helper takes two points and does not mind that they coincide: the
    // distance is 0, so both parameters are 0. A single point gives null.
    double *ap = roadSplineArcParams(2, two, 0.0, 0, nullptr, nullptr);
    ASSERT_NE(ap, nullptr);
    EXPECT_EQ(ap[0], 0.0);
    EXPECT_EQ(ap[1], 0.0);
    std::free(ap);
    EXPECT_EQ(roadSplineArcParams(1, two, 0.0, 0, nullptr, nullptr), nullptr);

    // Queries on a null spline answer -50, as a double or an int to match the return type.
    // Deleting through a null pointer answers 1, where a real delete answers 0.
    EXPECT_EQ(roadPSplineGetLength(nullptr), -50.0);
    EXPECT_EQ(roadPSplineGetCount(nullptr), -50);
    tRoadPSpline *none = nullptr;
    EXPECT_EQ(roadPSplineDelete(&none), 1);
}

// Without points the builder hands out zeroed entries for the caller to fill.
TEST(RoadPSpline, EmptyRecordFilledBySegments)
{
    // Type -1 goes with null points; the refusal test shows that the same type with points gives
    // null. The record has three entries, enough for two intervals and the end.
    tRoadPSpline *sp = roadPSplineNew(3, nullptr, nullptr, -1, -1, nullptr, nullptr, nullptr);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(roadPSplineGetCount(sp), 3);
    EXPECT_EQ(roadPSplineGetLength(sp), 0.0);
    // x = s, y = s^2 on [0, 1]; then x = 1 + s, y = 1 + 2s on [1, 3].
    const double x0[4] = {0, 1, 0, 0}, y0[4] = {0, 0, 1, 0};
    // Coefficients count from the interval's own start. At s = 2 the local distance is 2 - 1 = 1,
    // so y is 1 + 2 * 1 = 3, the value expected below.
    const double x1[4] = {1, 1, 0, 0}, y1[4] = {1, 2, 0, 0};
    const double end[4] = {3, 1, 0, 0};
    // Entries are set in rising s, and each call answers the index it wrote. Index 3 is past the
    // three entries and gives -50 from both the setter and the getter.
    EXPECT_EQ(roadPSplineSetSeg(sp, 0, 0.0, x0, y0), 0);
    EXPECT_EQ(roadPSplineSetSeg(sp, 1, 1.0, x1, y1), 1);
    EXPECT_EQ(roadPSplineSetSeg(sp, 2, 3.0, end, end), 2);
    EXPECT_EQ(roadPSplineSetSeg(sp, 3, 4.0, end, end), -50);
    EXPECT_EQ(roadPSplineGetSeg(sp, 3, nullptr, nullptr, nullptr), -50);
    double p[2], t[2];
    EXPECT_EQ(roadPSplineEval(sp, 0.5, p, t), 0);
    EXPECT_DOUBLE_EQ(p[0], 0.5);
    EXPECT_DOUBLE_EQ(p[1], 0.25);
    EXPECT_EQ(roadPSplineEval(sp, 2.0, p, t), 1);
    EXPECT_DOUBLE_EQ(p[1], 3.0);
    // Deleting sets the caller's pointer to null, so the second call finds nothing to delete and
    // answers 1.
    EXPECT_EQ(roadPSplineDelete(&sp), 0);
    EXPECT_EQ(sp, nullptr);
    EXPECT_EQ(roadPSplineDelete(&sp), 1);
}

TEST(RoadPSpline, EvaluationEdges)
{
    const Pts p = {{2, 1}, {5, 2}, {9, 1}, {12, 4}};
    // The start direction is a zero vector, so the curve sets off with no speed and no tangent can
    // be taken at s = 0 itself.
    const double d0[2] = {0, 0}, d1[2] = {0, 3};
    auto sp = fit(p, 2, 0, nullptr, d0, d1);
    ASSERT_NE(sp, nullptr);
    const double len = roadPSplineGetLength(sp.get());
    double pt[2] = {-1, -1}, tg[2] = {-1, -1};
    // At 0 the first point; the tangent 1e-5 inside, where a zero start direction already has
    // turned into a direction.
    EXPECT_EQ(roadPSplineEval(sp.get(), 0.0, pt, tg), 0);
    EXPECT_EQ(pt[0], 2.0);
    EXPECT_EQ(pt[1], 1.0);
    double u, xr[4], yr[4];
    ASSERT_EQ(roadPSplineGetLocal(sp.get(), 0.0, &u, xr, yr), 0);
    // The derivative of the cubic at u = 1e-5, written as b + u * (2c + 3u * d); the factor 3e-5
    // is 3u.
    const double vx = xr[1] + 1e-5 * (2 * xr[2] + 3e-5 * xr[3]);
    const double vy = yr[1] + 1e-5 * (2 * yr[2] + 3e-5 * yr[3]);
    const double speed = std::hypot(vx, vy);
    // Guards the divisions below: without some speed at that point the expected tangent would be
    // undefined.
    ASSERT_GT(speed, 1e-9);
    EXPECT_NEAR(tg[0], vx / speed, 1e-12);
    EXPECT_NEAR(tg[1], vy / speed, 1e-12);

    // A parameter may overshoot the end by 1e-9 and still lands in the last interval, index 2 for
    // four points.
    EXPECT_EQ(roadPSplineEval(sp.get(), len + 1e-9, pt, tg), 2);
    EXPECT_NEAR(pt[0], 12.0, 1e-9);
    EXPECT_NEAR(tg[0], 0.0, 1e-4); // end direction (0, 1)
    EXPECT_NEAR(tg[1], 1.0, 1e-8);
    // The marker 77 shows that a refused evaluation leaves the output alone. An overshoot of 2e-9
    // at either end is refused, and so is NaN.
    pt[0] = pt[1] = 77.0;
    for (double s : {-2e-9, len + 2e-9, std::nan("")})
        EXPECT_EQ(roadPSplineEval(sp.get(), s, pt, nullptr), -50) << s;
    EXPECT_EQ(pt[0], 77.0);
    EXPECT_EQ(roadPSplineEval(nullptr, 0.0, pt, nullptr), -50);
    EXPECT_EQ(roadPSplineGetLocal(sp.get(), len * 0.5, &u, xr, yr) >= 0, true);
}

// The smoothing builder solves each coordinate as the one-dimensional smoothing spline over
// the chord parameters, the directions as end slopes (type 7) or second derivatives (type 8).
TEST(RoadPSpline, SmoothingFitsEachCoordinate)
{
    const Pts p = {{0, 0}, {4, 1.2}, {7.5, 1.0}, {11, 3.4}, {15, 3.1}, {18, 5.5}, {23, 6.0}};
    const int n = static_cast<int>(p.size());
    // The weights come from the same factor 0.12 that is handed to the parameter helper further
    // down, which is what makes the two results comparable. The array is freed at the end.
    double *w = roadSplineWeights(n, 0.12);
    ASSERT_NE(w, nullptr);
    std::vector<double> x, y, s(n);
    for (const auto &q : p) {
        x.push_back(q[0]);
        y.push_back(q[1]);
    }
    ASSERT_EQ(roadPSplineChordParams(n, x.data(), y.data(), 0, s.data()), 0);
    const double d0[2] = {3, 4}, d1[2] = {1, 0};
    for (int type : {6, 7, 8}) {
        SCOPED_TRACE(type);
        auto sp = fit(p, type, 0, w, d0, d1);
        ASSERT_NE(sp, nullptr);
        // The start direction (3, 4) has length 5, so the reference gets it as a unit vector (0.6,
        // 0.8); (1, 0) already has length 1.
        const double e0[2] = {0.6, 0.8};
        // Type 6 takes no end values. The fit is still given the directions, and the match with a
        // reference built from zeros shows that it ignores them.
        const bool ends = type != 6;
        for (int k = 0; k < 2; k++) {
            // An ordinary spline of one coordinate over the chord parameters, x in the first pass
            // and y in the second. Its coefficients have to agree with the matching row of the
            // plane curve in each of the n - 1 intervals.
            tRoadSpline *ref = roadSplineNew(n, s.data(), k == 0 ? x.data() : y.data(), type, w,
                                             ends ? e0[k] : 0.0, ends ? d1[k] : 0.0);
            ASSERT_NE(ref, nullptr);
            for (int i = 0; i < n - 1; i++) {
                double row[4], xr[4], yr[4], si;
                ASSERT_EQ(roadSplineGetCoef(ref, i, row), i);
                ASSERT_EQ(roadPSplineGetSeg(sp.get(), i, &si, xr, yr), i);
                EXPECT_EQ(si, s[i]);
                for (int q = 0; q < 4; q++)
                    EXPECT_DOUBLE_EQ((k == 0 ? xr : yr)[q], row[q]) << i << " " << q;
            }
            roadSplineDelete(&ref);
        }
    }
    // The smoothing factor of the parameter helper picks the smoothing fit from five points on.
    double *ap = roadSplineArcParams(n, reinterpret_cast<const double(*)[2]>(p.data()), 0.12, 4,
                                     d0, d1);
    // Type 7 with mode 4 is the fit the helper should have chosen, so the two sets of parameters
    // must be identical, not merely close.
    auto sp = fit(p, 7, 4, w, d0, d1);
    ASSERT_NE(ap, nullptr);
    ASSERT_NE(sp, nullptr);
    for (int i = 0; i < n; i++)
        EXPECT_EQ(ap[i], sp->s[i]);
    std::free(ap);
    std::free(w);
}

TEST(RoadPSpline, ArcLengthKeepsStraightLinesAndRefusesLoops)
{
    // Along a straight line with directions along it, the fit is the line itself at unit
    // speed: the parameters stay the chords and the rows stay as they were.
    const Pts p = {{3, -1}, {3.12, -0.84}, {4.02, 0.36}, {6, 3}, {6.06, 3.08}, {10.2, 8.6}};
    // Each point is (3, -1) plus a multiple of this unit vector, at distances 0, 0.2, 1.7, 5, 5.1
    // and 12. Chord lengths and arc lengths are therefore the same.
    const double d[2] = {0.6, 0.8};
    auto chords = fit(p, 2, 0, nullptr, d, d);
    // Mode 4 re-measures by arc length, while the fit above keeps plain chords in mode 0.
    auto arc = fit(p, 2, 4, nullptr, d, d);
    ASSERT_NE(chords, nullptr);
    ASSERT_NE(arc, nullptr);
    for (int i = 0; i < 6; i++) {
        double sa, sc, xa[4], ya[4], xc[4], yc[4];
        roadPSplineGetSeg(arc.get(), i, &sa, xa, ya);
        roadPSplineGetSeg(chords.get(), i, &sc, xc, yc);
        EXPECT_NEAR(sa, sc, 1e-12);
        // The coefficients are compared exactly: where the parameters do not really change, the
        // rows must not be recomputed with new rounding.
        for (int q = 0; q < 4; q++) {
            EXPECT_EQ(xa[q], xc[q]);
            EXPECT_EQ(ya[q], yc[q]);
        }
    }

    // An interval 10 long whose next start lies 1 cm away: its curve is far over 250 chords.
    double s[3] = {0, 10, 11};
    // The first row runs along x at unit speed and would reach 10, but the second row starts at
    // 0.01. That gap between row and next start is what the refusal is about.
    double x[3][4] = {{0, 1, 0, 0}, {0.01, 1, 0, 0}, {1.01, 1, 0, 0}};
    double y[3][4] = {};
    EXPECT_EQ(roadPSplineArcLengthParam(3, 1.01, 0, 0, s, x, y, nullptr), -1);
    // The same with a reachable next start: re-measured as it is.
    double s2[3] = {0, 10, 10.2};
    // Here the next row starts at 10, just where the first one ends, so the length 10 is confirmed
    // and the call succeeds.
    double x2[3][4] = {{0, 1, 0, 0}, {10, 1, 0, 0}, {10.2, 1, 0, 0}};
    double y2[3][4] = {};
    EXPECT_EQ(roadPSplineArcLengthParam(3, 10.2, 0, 0, s2, x2, y2, nullptr), 0);
    EXPECT_NEAR(s2[1], 10.0, 1e-12);
    EXPECT_NEAR(s2[2], 10.2, 1e-12); // span 0.2: no chords, kept
}

TEST(RoadPSpline, CurvatureOfCircularFits)
{
    const double r = 25.0;
    // Counter-clockwise quarter circle about the origin: left turn, normal towards the centre.
    const Pts p = arcPoints(10, r, 0.0, std::numbers::pi / 18.0);
    // The true tangents of the circle at 0 and at 90 degrees; with them the fit stays close to the
    // circle right up to its ends.
    const double d0[2] = {0, 1}, d1[2] = {-1, 0};
    auto sp = fit(p, 2, 1, nullptr, d0, d1);
    ASSERT_NE(sp, nullptr);
    const double len = roadPSplineGetLength(sp.get());
    EXPECT_NEAR(len, r * std::numbers::pi / 2.0, 1e-9);
    // The ten points make nine equal intervals, so 0.3 and 0.55 of the length fall at 2.7 and 4.95
    // intervals, inside an interval rather than on a knot.
    for (double s : {0.3 * len, 0.55 * len}) {
        double pt[2], nv[2], kappa, signedK, tg[2];
        ASSERT_GE(roadPSplineCurvature(sp.get(), s, nv, &kappa), 0);
        ASSERT_GE(roadPSplineEvalExt(sp.get(), s, pt, tg, 1, &signedK), 0);
        EXPECT_NEAR(kappa, 1.0 / r, 2e-4);
        // For a left turn the signed curvature is the plain curvature, here close to 1 / 25 =
        // 0.04. The unit normal points from the curve to the centre, which is the origin, hence
        // -pt / r.
        EXPECT_EQ(signedK, kappa);
        EXPECT_NEAR(std::hypot(tg[0], tg[1]), 1.0, 1e-12);
        EXPECT_NEAR(nv[0], -pt[0] / r, 1e-4);
        EXPECT_NEAR(nv[1], -pt[1] / r, 1e-4);
    }
    double nv[2], kappa, segN[2], segK, t0[2];
    // At a knot the interval that starts there is reported, so index 3 comes back. The
    // per-interval functions take that index directly and answer 0 for success.
    ASSERT_EQ(roadPSplineCurvature(sp.get(), sp->s[3], nv, &kappa), 3);
    ASSERT_EQ(roadPSplineSegCurvature(sp.get(), 3, segN, &segK), 0);
    EXPECT_NEAR(segK, kappa, 1e-12);
    EXPECT_NEAR(segN[0], nv[0], 1e-12);
    ASSERT_EQ(roadPSplineSegTangent(sp.get(), 3, t0), 0);
    // A zero dot product: tangent and normal are at right angles.
    EXPECT_NEAR(t0[0] * nv[0] + t0[1] * nv[1], 0.0, 1e-12);
    // Nine intervals are numbered 0 to 8, so 9 is refused although the spline has ten entries.
    EXPECT_EQ(roadPSplineSegTangent(sp.get(), 9, t0), -1);

    // Mirrored (clockwise), the signed curvature turns negative.
    Pts m = p;
    for (auto &q : m)
        q[1] = -q[1];
    // Directions have to be mirrored along with the points: the start heads down instead of up,
    // while the end direction has no y part and stays.
    const double m0[2] = {0, -1}, m1[2] = {-1, 0};
    auto cw = fit(m, 2, 1, nullptr, m0, m1);
    double pt[2], signedK;
    ASSERT_GE(roadPSplineEvalExt(cw.get(), 0.5 * len, pt, nullptr, 0, &signedK), 0);
    EXPECT_NEAR(signedK, -1.0 / r, 2e-4);

    int idx = -1;
    // The circle's curvature of about 0.04 exceeds the limit 0.9 / 25 = 0.036 from the start, so
    // the search reports a hit in interval 0. With the limit 1.1 / 25 = 0.044 it finds none and
    // answers 0.
    EXPECT_EQ(roadPSplineFindCurvature(sp.get(), 1.0, 0.9 / r, nv, &kappa, &idx), 1);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(roadPSplineFindCurvature(sp.get(), 1.0, 1.1 / r, nv, &kappa, &idx), 0);
    // The step must be positive and not absurdly small: at 1e-300 the number of steps along the
    // curve would be far beyond any int.
    for (double step : {0.0, -1.0, 1e-300})
        EXPECT_EQ(roadPSplineFindCurvature(sp.get(), step, 1.1 / r, nv, &kappa, &idx), -50);

    // A helix x = R cos a, y = R sin a, z = c a has curvature R/(R^2 + c^2) and its principal
    // normal points horizontally at the axis.
    const double c = 4.0;
    Pts3 h;
    for (int i = 0; i < 25; i++) {
        const double a = i * 0.15;
        h.push_back({r * std::cos(a), r * std::sin(a), c * a});
    }
    // The derivatives of the helix by its angle at the first and last point. Twenty-five points
    // make 24 steps of 0.15, so the last angle is 3.6.
    const double hd0[3] = {0, r, c}, hd1[3] = {-r * std::sin(3.6), r * std::cos(3.6), c};
    PSpline3 hs(roadPSpline3Fit(25, reinterpret_cast<const double(*)[3]>(h.data()), 2, 1,
                                nullptr, hd0, hd1));
    ASSERT_NE(hs, nullptr);
    const double hl = roadPSpline3GetLength(hs.get());
    // Each radian of the helix is hypot(25, 4) long, about 25.318, which makes about 91.14 in all.
    EXPECT_NEAR(hl, 3.6 * std::hypot(r, c), 1e-3);
    double hp[3], hn[3], hk;
    ASSERT_GE(roadPSpline3Curvature(hs.get(), 0.4 * hl, hn, &hk), 0);
    ASSERT_GE(roadPSpline3Eval(hs.get(), 0.4 * hl, hp, nullptr), 0);
    EXPECT_NEAR(hk, r / (r * r + c * c), 1e-3 * r / (r * r + c * c)); // a fit, not a helix
    EXPECT_NEAR(hn[0], -hp[0] / r, 1e-4);
    EXPECT_NEAR(hn[1], -hp[1] / r, 1e-4);
    EXPECT_NEAR(hn[2], 0.0, 1e-4);
    EXPECT_EQ(roadPSpline3FindCurvature(hs.get(), 0.5, 0.9 * r / (r * r + c * c), hn, &hk, &idx),
              1);
}

TEST(RoadPSpline, ProjectsPointsOntoTheCurve)
{
    const Pts p = {{0, 0}, {10, 2}, {20, 7}, {30, 8}, {40, 5}, {50, 6}};
    auto sp = fit(p, 0, 1, nullptr);
    ASSERT_NE(sp, nullptr);
    const double len = roadPSplineGetLength(sp.get());
    for (double sTrue : {3.7, 22.2, 44.0}) {
        for (double off : {2.5, -1.5}) {
            SCOPED_TRACE(sTrue);
            double pt[2], tg[2];
            ASSERT_GE(roadPSplineEval(sp.get(), sTrue, pt, tg), 0);
            // Moves the point sideways along (-ty, tx), the tangent turned left by 90 degrees.
            // Positive offsets lie to the left of the curve, and the projection has to return the
            // same sign.
            const double q[2] = {pt[0] - off * tg[1], pt[1] + off * tg[0]};
            double st[2];
            ASSERT_EQ(roadPSplineProject(sp.get(), 1, 0.0, q, st), 0);
            EXPECT_NEAR(st[0], sTrue, 1e-6);
            EXPECT_NEAR(st[1], off, 1e-6);
            // The same point searched backwards from the end must lead to the same foot point.
            ASSERT_EQ(roadPSplineProject(sp.get(), -1, len, q, st), 0);
            EXPECT_NEAR(st[0], sTrue, 1e-6);
            // Forwards from beyond the foot point there is none.
            EXPECT_EQ(roadPSplineProject(sp.get(), 1, std::min(len, sTrue + 5.0), q, st), -1);
        }
    }
    // On the normal through an interval start: found there exactly.
    double pt[2], tg[2], st[2];
    ASSERT_EQ(roadPSplineEval(sp.get(), sp->s[2], pt, tg), 2);
    const double q[2] = {pt[0] - 3.0 * tg[1], pt[1] + 3.0 * tg[0]};
    // The search starts exactly at the foot point, which must still be found and not be passed
    // over. The result is compared exactly because it is a knot.
    ASSERT_EQ(roadPSplineProject(sp.get(), 1, sp->s[2], q, st), 0);
    EXPECT_EQ(st[0], sp->s[2]);
    EXPECT_NEAR(st[1], 3.0, 1e-9);
    // A start outside the curve is a bad argument and gives -50, unlike the -1 for a search that
    // finds no foot point.
    EXPECT_EQ(roadPSplineProject(sp.get(), 1, len + 1.0, q, st), -50);
}

TEST(RoadPSpline, Samplers)
{
    const Pts p = arcPoints(6, 30.0, 0.0, 0.1);
    auto sp = fit(p, 0, 0);
    ASSERT_NE(sp, nullptr);
    const double len = roadPSplineGetLength(sp.get());
    int count = 0;
    double(*pts)[2] = nullptr;
    ASSERT_EQ(roadPSplineSampleStep(sp.get(), 2.0, &count, &pts), 0);
    // The length is just under 15, so a step of 2 gives 7 whole steps and 8 points. These are
    // spread evenly over the whole curve, about 2.14 apart, so that the last one falls on the end.
    EXPECT_EQ(count, static_cast<int>(len / 2.0) + 1);
    double ref[2];
    for (int k : {0, count / 2, count - 1}) {
        roadPSplineEval(sp.get(), k * len / (count - 1), ref, nullptr);
        EXPECT_NEAR(pts[k][0], ref[0], 1e-12);
        EXPECT_NEAR(pts[k][1], ref[1], 1e-12);
    }
    EXPECT_NEAR(pts[count - 1][0], p.back()[0], 1e-9);
    std::free(pts);
    EXPECT_EQ(roadPSplineSampleStep(sp.get(), 0.0, &count, &pts), -50);
    EXPECT_EQ(roadPSplineSampleStep(sp.get(), 1e-300, &count, &pts), -50);

    double four[4][2];
    ASSERT_EQ(roadPSplineSample(sp.get(), 4, four), 0);
    // With four points asked for, index 2 lies at two fifths of the length, and the last point is
    // placed on the end instead of at three fifths.
    roadPSplineEval(sp.get(), 2 * len / 5, ref, nullptr);
    EXPECT_EQ(four[2][0], ref[0]);
    EXPECT_NEAR(four[3][1], p.back()[1], 1e-9);
    EXPECT_EQ(roadPSplineSample(sp.get(), 0, four), -50);

    // Space: spacing equal to the step, the end point last.
    const Pts3 line = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    PSpline3 s3(roadPSpline3Fit(4, reinterpret_cast<const double(*)[3]>(line.data()), 0, 0,
                                nullptr, nullptr, nullptr));
    ASSERT_NE(s3, nullptr);
    double(*p3)[3] = nullptr;
    // In space the step is kept as given and the end is added: the line is about 5.196 long, so
    // the last gap is only about 1.196. Along this diagonal each coordinate is s / sqrt(3).
    ASSERT_EQ(roadPSpline3SampleStep(s3.get(), 2.0, &count, &p3), 0);
    ASSERT_EQ(count, 4); // 0, 2, 4 and the end at 3*sqrt(3)
    EXPECT_NEAR(p3[1][0], 2.0 / std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(p3[2][2], 4.0 / std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(p3[3][1], 3.0, 1e-12);
    std::free(p3);
    double t3[3][3];
    ASSERT_EQ(roadPSpline3Sample(s3.get(), 3, t3), 0);
    // Three points: index 1 lies at a quarter of the line, 3 / 4 = 0.75, and index 2 on the end.
    EXPECT_NEAR(t3[1][0], 0.75, 1e-12);
    EXPECT_NEAR(t3[2][0], 3.0, 1e-12);
}

// ---------------------------------------------------------------------------------------------
// Fits written as reference-line pieces
// ---------------------------------------------------------------------------------------------

namespace {

// Owns a node list of reference-line pieces for the length of a test. It begins with one node
// because the spline writer continues from an existing node, and its destructor clears whatever
// has been added since.
struct PieceList {
    tRoadNodeList list{0, 8, NK_RefLinePoint, -1, nullptr};
    // A start piece at s0 holding the origin.
    PieceList(double s0, double x0, double y0)
    {
        tRoadRefLinePiece p{};
        p.id = -1;
        p.x[0] = x0;
        p.y[0] = y0;
        // The start piece heads along x, so it has a valid direction before the spline replaces
        // it.
        p.x[1] = 1.0;
        roadNodeListInsert(nullptr, &list, s0, &p, -1);
    }
    ~PieceList() { roadNodeListClear(nullptr, &list); }
    const tRoadRefLinePiece &at(int i) const
    {
        return *static_cast<const tRoadRefLinePiece *>(roadNodeListGet(&list, i));
    }
};

void pieceEval(const tRoadRefLinePiece &p, double s, double xy[2], double tan[2])
{
    // Piece polynomials count from the piece's own start, not from the start of the table.
    const double u = s - p.s;
    xy[0] = p.x[0] + u * (p.x[1] + u * (p.x[2] + u * p.x[3]));
    xy[1] = p.y[0] + u * (p.y[1] + u * (p.y[2] + u * p.y[3]));
    // The piece stores its left normal as two quadratics, and turning that right by 90 degrees
    // gives the tangent (ny, -nx). Going through the normal tests nx and ny too. The stored vector
    // is not of unit length, so it is normalised below.
    const double tx = p.ny[0] + u * (p.ny[1] + u * p.ny[2]);
    const double ty = -(p.nx[0] + u * (p.nx[1] + u * p.nx[2]));
    tan[0] = tx / std::hypot(tx, ty);
    tan[1] = ty / std::hypot(tx, ty);
}

// The result refers into the caller's vector, which must outlive it. An unknown name throws, so a
// renamed case fails the test instead of skipping it.
const OracleCase &oracleCase(const std::vector<OracleCase> &cases, const std::string &name)
{
    for (const auto &c : cases)
        if (c.name == name)
            return c;
    throw std::runtime_error(name);
}

} // namespace

// The pieces continue a table from its start node: they reproduce the reference curve shifted
// to the node, replace the node, and close along the (normalised) end direction.
TEST(RoadSplineToNodeList, PiecesFollowReferenceCurve)
{
    const auto cases = readPSplineOracle();
    for (const char *name : {"clamped_chords", "clamped_corrected_irregular"}) {
        SCOPED_TRACE(name);
        const OracleCase &c = oracleCase(cases, name);
        const int n = static_cast<int>(c.pts.size());
        // Points are handed over relative to the first one; the position of the start node is
        // added by the call. The node's place (100, -50) and s 10 show whether all three shifts
        // are applied.
        Pts rel;
        for (const auto &p : c.pts)
            rel.push_back({p[0] - c.pts[0][0], p[1] - c.pts[0][1]});
        const double s0 = 10.0, x0 = 100.0, y0 = -50.0;
        PieceList pl(s0, x0, y0);
        // A copy, because the call writes the normalised end direction back into it.
        double d1[2] = {c.dir1[0], c.dir1[1]};
        ASSERT_EQ(roadSplineToNodeList(nullptr, reinterpret_cast<const double(*)[2]>(rel.data()),
                                       nullptr, nullptr, c.type, c.mode, n, 0, 2.5, -3.5,
                                       c.dir0.data(), d1, 0.0, &pl.list),
                  0);
        // n points give n nodes: the first piece takes the place of the start node, and the last
        // node only closes the curve.
        ASSERT_EQ(pl.list.Count, n);
        const double len = std::hypot(c.dir1[0], c.dir1[1]);
        EXPECT_DOUBLE_EQ(d1[0], c.dir1[0] / len);
        EXPECT_DOUBLE_EQ(d1[1], c.dir1[1] / len);
        for (const auto &ev : c.evals) {
            // The table is searched by absolute s, hence the start value 10 added to the reference
            // parameter.
            const int i = roadNodeListFind(&pl.list, s0 + ev[0], -1, nullptr);
            ASSERT_GE(i, 0);
            double xy[2], tan[2];
            pieceEval(pl.at(i), s0 + ev[0], xy, tan);
            EXPECT_NEAR(xy[0], x0 + ev[1] - c.pts[0][0], 1e-9 * c.s.back()) << ev[0];
            EXPECT_NEAR(xy[1], y0 + ev[2] - c.pts[0][1], 1e-9 * c.s.back()) << ev[0];
            // The reference takes its end tangents 1e-5 inside the curve.
            EXPECT_NEAR(tan[0], ev[3], 1e-4) << ev[0];
            EXPECT_NEAR(tan[1], ev[4], 1e-4) << ev[0];
        }
        for (int i = 0; i < n - 1; i++) {
            EXPECT_NEAR(pl.at(i).s, s0 + c.s[i], 1e-9 * c.s.back());
            EXPECT_EQ(pl.at(i).tBound[0], 2.5);
            EXPECT_EQ(pl.at(i).tBound[1], -3.5);
        }
        // The closing node has no length. It holds the end point, the unit end direction and the
        // left normal (-dy, dx), and it gets the wide bounds of 1e9 instead of the 2.5 and -3.5 of
        // the pieces before it.
        const tRoadRefLinePiece &last = pl.at(n - 1);
        EXPECT_NEAR(last.s, s0 + c.s.back(), 1e-9 * c.s.back());
        EXPECT_EQ(last.ds, 0.0);
        EXPECT_NEAR(last.x[0], x0 + rel.back()[0], 1e-9);
        EXPECT_NEAR(last.y[0], y0 + rel.back()[1], 1e-9);
        EXPECT_EQ(last.x[1], d1[0]);
        EXPECT_EQ(last.y[1], d1[1]);
        EXPECT_EQ(last.nx[0], -d1[1]);
        EXPECT_EQ(last.ny[0], d1[0]);
        EXPECT_EQ(last.tBound[0], 1e9);
        EXPECT_EQ(last.tBound[1], -1e9);
    }
}

// With a lateral offset the curve runs through the points moved to the right of the first fit
// (the last point stays) and is shifted so that it begins at the start node.
TEST(RoadSplineToNodeList, OffsetCurveBeginsAtStartNode)
{
    const auto cases = readPSplineOracle();
    const OracleCase &c = oracleCase(cases, "clamped_chords");
    const int n = static_cast<int>(c.pts.size());
    // The expected positions below use the points as they stand, which is right only if the curve
    // begins at the origin.
    ASSERT_EQ(c.pts[0][0], 0.0);
    ASSERT_EQ(c.pts[0][1], 0.0);
    Pts pts;
    for (const auto &p : c.pts)
        pts.push_back({p[0], p[1]});
    const double t = 2.0, x0 = 5.0, y0 = 7.0;
    PieceList pl(0.0, x0, y0);
    double d1[2] = {c.dir1[0], c.dir1[1]};
    ASSERT_EQ(roadSplineToNodeList(nullptr, reinterpret_cast<const double(*)[2]>(pts.data()),
                                   nullptr, nullptr, c.type, c.mode, n, 0, 0.0, 0.0,
                                   c.dir0.data(), d1, t, &pl.list),
              0);
    ASSERT_EQ(pl.list.Count, n);
    // Unit tangents at the knots: evaluation rows 0 (s = 0) and 5.. (the inner knots).
    std::vector<std::vector<double>> knotEv = {c.evals[0]};
    knotEv.insert(knotEv.end(), c.evals.begin() + 5, c.evals.end());
    ASSERT_EQ(static_cast<int>(knotEv.size()), n - 1);
    // A point moved right by t shifts by (t * ty, -t * tx). This is the shift of the first point;
    // taking it off everywhere puts the start of the curve back on the node.
    const double m0x = t * knotEv[0][4], m0y = -t * knotEv[0][3];
    EXPECT_NEAR(pl.at(0).x[0], x0, 1e-12);
    EXPECT_NEAR(pl.at(0).y[0], y0, 1e-12);
    for (int i = 1; i < n - 1; i++) {
        EXPECT_NEAR(pl.at(i).x[0], x0 + pts[i][0] + t * knotEv[i][4] - m0x, 1e-7) << i;
        EXPECT_NEAR(pl.at(i).y[0], y0 + pts[i][1] - t * knotEv[i][3] - m0y, 1e-7) << i;
    }
    // The last point is not moved sideways, but it takes part in the common shift, so -m0 is all
    // that remains.
    EXPECT_NEAR(pl.at(n - 1).x[0], x0 + pts[n - 1][0] - m0x, 1e-9);
    EXPECT_NEAR(pl.at(n - 1).y[0], y0 + pts[n - 1][1] - m0y, 1e-9);
}

TEST(RoadSplineToNodeList, Refusals)
{
    // The second and third points are the same, which the first call must refuse. The later calls
    // fail for other reasons: only two points are used or far too many are claimed.
    const Pts pts = {{0, 0}, {10, 1}, {10, 1}, {20, 0}};
    const double d[2] = {1, 0};
    double e[2] = {1, 0};
    PieceList pl(0.0, 0.0, 0.0);
    const auto *p = reinterpret_cast<const double(*)[2]>(pts.data());
    EXPECT_EQ(roadSplineToNodeList(nullptr, p, nullptr, nullptr, 2, 0, 4, 0, 0, 0, d, e, 0,
                                   &pl.list),
              -1); // coinciding points
    // The list holds a single node at index 0, so there is nothing to continue from at index 1.
    EXPECT_EQ(roadSplineToNodeList(nullptr, p, nullptr, nullptr, 2, 0, 2, 1, 0, 0, d, e, 0,
                                   &pl.list),
              -1); // no node at the start index
    // The count is refused before the points are read; the array behind it has only four.
    EXPECT_EQ(roadSplineToNodeList(nullptr, p, nullptr, nullptr, 2, 0, 5000001, 0, 0, 0, d, e,
                                   0, &pl.list),
              -1);
    // Three refused calls must leave the list as it was, with nothing but its start node.
    EXPECT_EQ(pl.list.Count, 1);
}
