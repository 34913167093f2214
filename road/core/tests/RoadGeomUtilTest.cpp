// Polynomial, Hermite, Bezier and grid helpers, plane geometry, roots and random numbers.
#include "road/core/RoadSpline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

double polyAt(const double *p, int degree, double t)
{
    double v = 0.0;
    for (int i = degree; i >= 0; i--)
        v = v * t + p[i];
    return v;
}

// Lines of the reference file that start with the given key, as numbers.
std::vector<std::vector<double>> oracleLines(const std::string &key)
{
    std::ifstream file(std::string(KS_TEST_DATA_DIR) + "/geom_oracle.txt");
    std::vector<std::vector<double>> out;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string k;
        in >> k;
        if (k != key)
            continue;
        std::vector<double> v;
        double d;
        while (in >> d)
            v.push_back(d);
        out.push_back(v);
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Polynomials
// ---------------------------------------------------------------------------------------------

TEST(RoadPoly, ShiftScaleReverse)
{
    double out[4];
    const double lin[2] = {1.0, 2.0};
    ASSERT_EQ(roadPolyShift(1, 1.0, 0.0, lin, out), 0);
    EXPECT_DOUBLE_EQ(out[0], -1.0);
    EXPECT_DOUBLE_EQ(out[1], 2.0);

    const double p[4] = {0.5, -1.0, 2.0, -0.25};
    ASSERT_EQ(roadPolyShift(3, 1e-10, 3.0, p, out), 0);
    EXPECT_EQ(out[0], 3.5);
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(out[i], p[i]);
    EXPECT_EQ(roadPolyShift(4, 1.0, 0.0, p, out), -1);
    EXPECT_EQ(roadPolyShift(-1, 1.0, 0.0, p, out), -1);

    // q(t) = p(t - a) + b, q(t) = b p(t/a), q(t) = p(L - t) for every degree, also in place.
    for (int degree = 0; degree <= 3; degree++) {
        SCOPED_TRACE(degree);
        double q[4] = {p[0], p[1], p[2], p[3]};
        ASSERT_EQ(roadPolyShift(degree, 1.7, -0.4, q, q), 0);
        for (double t : {-1.0, 0.0, 0.3, 2.0})
            EXPECT_NEAR(polyAt(q, degree, t), polyAt(p, degree, t - 1.7) - 0.4, 1e-12);
        roadPolyScale(degree, 2.5, -3.0, p, out);
        for (double t : {-1.0, 0.3, 2.0})
            EXPECT_NEAR(polyAt(out, degree, t), -3.0 * polyAt(p, degree, t / 2.5), 1e-12);
        double r[4] = {p[0], p[1], p[2], p[3]};
        roadPolyReverse(degree, 4.0, r, r);
        for (double t : {0.0, 1.0, 4.0})
            EXPECT_NEAR(polyAt(r, degree, t), polyAt(p, degree, 4.0 - t), 1e-12);
    }
    const double ramp[4] = {0.0, 1.0, 0.0, 0.0};
    roadPolyReverse(3, 5.0, ramp, out);
    EXPECT_EQ(out[0], 5.0);
    EXPECT_EQ(out[1], -1.0);
    EXPECT_EQ(out[2], 0.0);
    EXPECT_EQ(out[3], 0.0);
}

TEST(RoadPoly, Range)
{
    struct Case {
        double L;
        double p[4];
    };
    const Case cases[] = {
        {3.0, {0.0, -3.0, 0.0, 1.0}},   // t^3 - 3t: minimum -2 at t = 1, maximum 18 at 3
        {2.0, {4.0, 0.0, 0.0, 0.0}},    // constant
        {2.0, {1.0, -2.0, 0.0, 0.0}},   // falling line
        {4.0, {1.0, -2.0, 0.5, 0.0}},   // parabola with its vertex inside
        {1.0, {1.0, -2.0, 0.5, 0.0}},   // vertex outside
        {5.0, {0.0, 1.0, 1.0, 0.2}},    // cubic without stationary points
        {10.0, {2.0, 3.0, -1.2, 0.08}}, // two stationary points inside
    };
    for (const auto &c : cases) {
        double lo, hi;
        ASSERT_EQ(roadPolyGetRange(c.L, c.p, &lo, &hi), 0);
        double slo = 1e300, shi = -1e300;
        for (int k = 0; k <= 100000; k++) {
            const double v = polyAt(c.p, 3, c.L * k / 100000.0);
            slo = std::min(slo, v);
            shi = std::max(shi, v);
        }
        EXPECT_NEAR(lo, slo, 1e-6) << c.p[1];
        EXPECT_NEAR(hi, shi, 1e-6) << c.p[1];
    }
    double lo, hi;
    const double t3[4] = {0.0, -3.0, 0.0, 1.0};
    roadPolyGetRange(3.0, t3, &lo, &hi);
    EXPECT_NEAR(lo, -2.0, 1e-14);
    EXPECT_NEAR(hi, 18.0, 1e-14);
}

TEST(RoadPoly, FitMatchesLeastSquares)
{
    // Reference fits; each block is "polyfit degree n", n points "p x y", then "coef".
    std::ifstream file(std::string(KS_TEST_DATA_DIR) + "/geom_oracle.txt");
    std::string line;
    int blocks = 0;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string key;
        int degree, n;
        in >> key;
        if (key != "polyfit")
            continue;
        in >> degree >> n;
        std::vector<double> pts(3 * n);
        for (int i = 0; i < n; i++) {
            std::getline(file, line);
            std::istringstream pin(line);
            pin >> key >> pts[3 * i] >> pts[3 * i + 1];
            pts[3 * i + 2] = 99.0; // z takes no part
        }
        std::getline(file, line);
        std::istringstream cin(line);
        cin >> key;
        std::vector<double> ref(degree + 1);
        for (double &v : ref)
            cin >> v;
        double out[5];
        ASSERT_EQ(roadPolyFit(degree, n, reinterpret_cast<const double(*)[3]>(pts.data()), out), 0);
        // Compare the fitted values over the data range rather than the (ill-conditioned) powers.
        const double x0 = pts[0], x1 = pts[3 * (n - 1)];
        for (int k = 0; k <= 10; k++) {
            const double xv = x0 + (x1 - x0) * k / 10.0;
            EXPECT_NEAR(polyAt(out, degree, xv), polyAt(ref.data(), degree, xv), 1e-8)
                << "degree " << degree << " n " << n;
        }
        blocks++;
    }
    EXPECT_EQ(blocks, 5);

    const double sq[3][3] = {{-1.0, 1.0, 0.0}, {0.5, 0.25, 0.0}, {2.0, 4.0, 0.0}};
    double out[5];
    ASSERT_EQ(roadPolyFit(2, 3, sq, out), 0);
    EXPECT_NEAR(out[0], 0.0, 1e-13);
    EXPECT_NEAR(out[1], 0.0, 1e-13);
    EXPECT_NEAR(out[2], 1.0, 1e-13);
}

TEST(RoadPoly, FitRefusals)
{
    double pts[201][3] = {};
    for (int i = 0; i < 201; i++) {
        pts[i][0] = i;
        pts[i][1] = 0.5 * i;
    }
    double out[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(roadPolyFit(5, 10, pts, out), -1);
    EXPECT_EQ(roadPolyFit(2, 201, pts, out), -1);
    EXPECT_EQ(roadPolyFit(-1, 10, pts, out), -1);
    // Fewer distinct abscissae than coefficients: no fit rather than non-finite coefficients.
    double dup[6][3] = {{1, 0, 0}, {1, 1, 0}, {2, 2, 0}, {2, 1, 0}, {3, 5, 0}, {3, 4, 0}};
    EXPECT_EQ(roadPolyFit(3, 6, dup, out), -1);
    EXPECT_EQ(roadPolyFit(0, 0, dup, out), -1);
    EXPECT_EQ(out[0], 7.0);
    ASSERT_EQ(roadPolyFit(2, 6, dup, out), 0); // three distinct abscissae are enough
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(std::isfinite(out[i]));
}

// ---------------------------------------------------------------------------------------------
// Hermite and Bezier pieces
// ---------------------------------------------------------------------------------------------

TEST(RoadCurve, HermiteBezierConversions)
{
    const double p0 = 1.0, p1 = -2.0, m0 = 3.0, m1 = 0.5;
    double poly[4], bez[4], back[4];
    roadHermiteToPoly(p0, p1, m0, m1, poly);
    EXPECT_NEAR(polyAt(poly, 3, 0.0), p0, 1e-15);
    EXPECT_NEAR(polyAt(poly, 3, 1.0), p1, 1e-14);
    EXPECT_NEAR(poly[1], m0, 1e-15);
    EXPECT_NEAR(poly[1] + 2 * poly[2] + 3 * poly[3], m1, 1e-14);

    // The Bezier form of the same piece gives the same polynomial and the same values.
    roadHermiteToBezier(p0, p1, m0, m1, bez);
    roadBezierToPoly(bez, back);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(back[i], poly[i], 1e-14);
    roadPolyToBezier(poly, back);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(back[i], bez[i], 1e-14);
    const double h[4] = {p0, p1, m0, m1};
    for (double u : {0.0, 0.25, 0.6, 1.0}) {
        EXPECT_NEAR(roadHermiteEval(u, h), polyAt(poly, 3, u), 1e-14);
        EXPECT_NEAR(roadBezierEval(bez, u), polyAt(poly, 3, u), 1e-14);
    }

    // 2-D and 3-D forms are the 1-D form per coordinate.
    const double P0[3] = {1, 2, 3}, P1[3] = {4, -5, 6}, T0[3] = {0.5, 1, -1}, T1[3] = {2, 0, 1};
    double o8[8], o12[12], b8[8], b12[12], one[4], pt[2];
    roadHermiteToPoly2D(P0, P1, T0, T1, o8);
    roadHermiteToPoly3D(P0, P1, T0, T1, o12);
    roadHermiteToBezier2D(P0, P1, T0, T1, b8);
    roadHermiteToBezier3D(P0, P1, T0, T1, b12);
    for (int d = 0; d < 3; d++) {
        roadHermiteToPoly(P0[d], P1[d], T0[d], T1[d], one);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(o12[4 * d + i], one[i]);
            if (d < 2) {
                EXPECT_EQ(o8[4 * d + i], one[i]);
            }
        }
        roadHermiteToBezier(P0[d], P1[d], T0[d], T1[d], one);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(b12[4 * d + i], one[i]);
            if (d < 2) {
                EXPECT_EQ(b8[4 * d + i], one[i]);
            }
        }
    }
    roadBezierEval2D(b8, b8 + 4, 0.3, pt);
    EXPECT_NEAR(pt[0], polyAt(o8, 3, 0.3), 1e-14);
    EXPECT_NEAR(pt[1], polyAt(o8 + 4, 3, 0.3), 1e-14);
}

TEST(RoadCurve, BezierReferenceLinePoint)
{
    const double bx[4] = {1.0, 3.0, 6.0, 7.0}, by[4] = {2.0, 4.0, 4.0, 10.0};
    tRoadRefLinePiece pt{};
    pt.id = 17;
    pt.aux = 5;
    pt.s = 30.0;
    pt.sNext = 44.0;
    roadBezierToCurve2D(bx, by, &pt);
    EXPECT_EQ(pt.id, 17);
    EXPECT_EQ(pt.sNext, 44.0);
    EXPECT_EQ(pt.aux, 0);
    EXPECT_EQ(pt.s, 0.0);
    EXPECT_DOUBLE_EQ(pt.ds, 10.0); // chord from (1, 2) to (7, 10)
    EXPECT_EQ(pt.tBound[0], -1e9);
    EXPECT_EQ(pt.tBound[1], 1e9);
    // Same curve on [0, chord], and the normal polynomials (-y', x').
    for (double u : {0.0, 0.4, 1.0}) {
        EXPECT_NEAR(polyAt(pt.x, 3, u * 10.0), roadBezierEval(bx, u), 1e-12);
        EXPECT_NEAR(polyAt(pt.y, 3, u * 10.0), roadBezierEval(by, u), 1e-12);
        const double t = u * 10.0;
        EXPECT_NEAR(polyAt(pt.nx, 2, t), -(pt.y[1] + 2 * pt.y[2] * t + 3 * pt.y[3] * t * t), 1e-12);
        EXPECT_NEAR(polyAt(pt.ny, 2, t), pt.x[1] + 2 * pt.x[2] * t + 3 * pt.x[3] * t * t, 1e-12);
    }
    double rx[4], ry[4];
    roadCurveToBezier2D(&pt, rx, ry);
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(rx[i], bx[i], 1e-12);
        EXPECT_NEAR(ry[i], by[i], 1e-12);
    }
}

TEST(RoadCurve, HermiteCurvePiece)
{
    // Straight piece scaled by its chord: the parameter is the arc length.
    double P0[2] = {0.0, 0.0}, P1[2] = {10.0, 0.0}, T0[2] = {3.0, 0.0}, T1[2] = {0.5, 0.0};
    tRoadRefLinePiece pt{};
    pt.s = 100.0;
    EXPECT_DOUBLE_EQ(roadHermiteCurve2D(P0, P1, T0, T1, 1, 0, &pt), 10.0);
    EXPECT_EQ(T0[0], 1.0); // normalised in place
    EXPECT_EQ(T1[0], 1.0);
    const double xr[4] = {0.0, 1.0, 0.0, 0.0};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(pt.x[i], xr[i], 1e-15);
        EXPECT_EQ(pt.y[i], 0.0);
    }
    EXPECT_EQ(pt.ds, 10.0);
    EXPECT_EQ(pt.s, 100.0);
    EXPECT_EQ(pt.sNext, 110.0);

    // A chord of 0.1 is measured with one chord: its length, not the parameter range [0, 1].
    double Q1[2] = {0.1, 0.0}, U0[2] = {1.0, 0.0}, U1[2] = {1.0, 0.0};
    EXPECT_NEAR(roadHermiteCurve2D(P0, Q1, U0, U1, 1, 1, &pt), 0.1, 1e-15);
    EXPECT_NEAR(polyAt(pt.x, 3, 0.1), 0.1, 1e-15);

    // No chord to scale by: refused, the node stays as it was.
    tRoadRefLinePiece untouched{};
    untouched.ds = 7.0;
    EXPECT_EQ(roadHermiteCurve2D(P0, P0, U0, U1, 1, 0, &untouched), -1.0);
    EXPECT_EQ(untouched.ds, 7.0);

    // Measured pieces against the exact arc length: the parameter becomes close to the arc
    // length and the piece still ends at P1.
    const auto refs = oracleLines("hermite");
    ASSERT_EQ(refs.size(), 4u);
    for (const auto &r : refs) {
        double A[2] = {r[0], r[1]}, B[2] = {r[2], r[3]}, S0[2] = {r[4], r[5]}, S1[2] = {r[6], r[7]};
        tRoadRefLinePiece q{};
        const double len = roadHermiteCurve2D(A, B, S0, S1, 1, 1, &q);
        // The measuring polyline has trunc(4 r) chords (at most 1000); its error falls with
        // their number squared.
        const double chord = std::hypot(B[0] - A[0], B[1] - A[1]);
        const double chords = std::min(1000.0, std::trunc(4.0 * chord));
        EXPECT_NEAR(len, r[8], 0.5 / (chords * chords) * r[8]);
        EXPECT_LE(len, r[8] + 1e-9); // a polyline is never longer than its curve
        EXPECT_NEAR(polyAt(q.x, 3, len), B[0], 1e-9 * r[8]);
        EXPECT_NEAR(polyAt(q.y, 3, len), B[1], 1e-9 * r[8]);
        EXPECT_NEAR(q.x[1] * S0[1] - q.y[1] * S0[0], 0.0, 1e-12); // leaves along T0
    }
}

// ---------------------------------------------------------------------------------------------
// Grid interpolation
// ---------------------------------------------------------------------------------------------

TEST(RoadGrid, CatmullRomAndPatches)
{
    double grid[16];
    for (int i = 0; i < 16; i++)
        grid[i] = 100.0 + i * i;
    EXPECT_EQ(roadGridInterp(0.0, 0.0, grid), grid[5]);
    EXPECT_EQ(roadGridInterp(1.0, 1.0, grid), grid[10]);
    EXPECT_EQ(roadGridInterp(1.0, 0.0, grid), grid[9]);

    // A linear field g = 3 + 2*i + 0.5*j is reproduced with its gradient.
    double lin[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            lin[4 * i + j] = 3.0 + 2.0 * i + 0.5 * j;
    double du, dv;
    EXPECT_NEAR(roadGridInterpGrad(0.3, 0.8, lin, &du, &dv), 3.0 + 2.0 * 1.3 + 0.5 * 1.8, 1e-13);
    EXPECT_NEAR(du, 2.0, 1e-13);
    EXPECT_NEAR(dv, 0.5, 1e-13);

    // The gradient is the derivative of the value, on a field with curvature.
    const double eps = 1e-6;
    for (double u : {0.1, 0.5, 0.9})
        for (double v : {0.2, 0.7}) {
            const double val = roadGridInterpGrad(u, v, grid, &du, &dv);
            EXPECT_EQ(val, roadGridInterp(u, v, grid));
            EXPECT_NEAR(du, (roadGridInterp(u + eps, v, grid) - roadGridInterp(u - eps, v, grid)) / (2 * eps), 1e-6);
            EXPECT_NEAR(dv, (roadGridInterp(u, v + eps, grid) - roadGridInterp(u, v - eps, grid)) / (2 * eps), 1e-6);
        }

    double block[64];
    for (int i = 0; i < 64; i++)
        block[i] = std::sin(0.3 * i);
    EXPECT_NEAR(roadGridInterp3D(0.0, 0.0, 0.0, block), block[16 + 4 + 1], 1e-15);
    EXPECT_NEAR(roadGridInterp3D(1.0, 0.0, 1.0, block), block[32 + 4 + 2], 1e-15);

    const double cr[4] = {1.0, 2.0, 4.0, 3.0};
    EXPECT_EQ(roadCatmullRomEval(0.0, cr), 2.0);
    EXPECT_EQ(roadCatmullRomEval(1.0, cr), 4.0);

    const double xr[2] = {1.0, 3.0}, yr[2] = {0.0, 2.0}, z[4] = {1.0, 5.0, 3.0, 11.0};
    EXPECT_EQ(roadBilinearInterp(1.0, 0.0, xr, yr, z), 1.0);
    EXPECT_EQ(roadBilinearInterp(3.0, 0.0, xr, yr, z), 5.0);
    EXPECT_EQ(roadBilinearInterp(1.0, 2.0, xr, yr, z), 3.0);
    EXPECT_EQ(roadBilinearInterp(3.0, 2.0, xr, yr, z), 11.0);
    EXPECT_DOUBLE_EQ(roadBilinearInterp(2.0, 1.0, xr, yr, z), 5.0);

    // Hermite patch: corners and their slopes come from the groups {p0, p1, m0, m1}.
    double patch[16];
    for (int i = 0; i < 16; i++)
        patch[i] = std::cos(0.7 * i);
    double pu, pv;
    const double v00 = roadHermitePatchEvalGrad(0.0, 0.0, patch, &pu, &pv);
    EXPECT_NEAR(v00, patch[0], 1e-15);
    EXPECT_NEAR(pu, patch[2], 1e-15);
    EXPECT_NEAR(pv, patch[8], 1e-15);
    EXPECT_NEAR(roadHermitePatchEval(1.0, 1.0, patch), patch[5], 1e-14);
    const double val = roadHermitePatchEvalGrad(0.4, 0.6, patch, &pu, &pv);
    EXPECT_NEAR(pu, (roadHermitePatchEval(0.4 + eps, 0.6, patch) - roadHermitePatchEval(0.4 - eps, 0.6, patch)) / (2 * eps), 1e-6);
    EXPECT_NEAR(pv, (roadHermitePatchEval(0.4, 0.6 + eps, patch) - roadHermitePatchEval(0.4, 0.6 - eps, patch)) / (2 * eps), 1e-6);
    EXPECT_EQ(val, roadHermitePatchEval(0.4, 0.6, patch));
}

// ---------------------------------------------------------------------------------------------
// Plane geometry
// ---------------------------------------------------------------------------------------------

TEST(RoadGeom, LocalToGlobalAndPolygon)
{
    const double o[2] = {10.0, -5.0};
    double out[2];
    const double a = std::numbers::pi / 2;
    roadLocalToGlobal2D(o, std::sin(a), std::cos(a), 2.0, 1.0, out);
    EXPECT_NEAR(out[0], 9.0, 1e-14);
    EXPECT_NEAR(out[1], -3.0, 1e-14);

    const double square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const double concave[6][2] = {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}, {0, 2}};
    struct Case {
        double x, y;
        int inSquare, inConcave;
    };
    const Case cases[] = {
        {0.5, 0.5, 1, 1}, {1.5, 0.5, 0, 1}, {-0.5, 0.5, 0, 0}, {0.5, 1.5, 0, 1},
        {2.0, 2.0, 0, 0}, {3.0, 2.0, 0, 1}, {0.5, -0.1, 0, 0},
    };
    for (const auto &c : cases) {
        const double p[2] = {c.x, c.y};
        EXPECT_EQ(roadPointInPolygon(p, 4, square), c.inSquare) << c.x << "," << c.y;
        EXPECT_EQ(roadPointInPolygon(p, 6, concave), c.inConcave) << c.x << "," << c.y;
    }
    const double p[2] = {0.5, 0.5};
    EXPECT_EQ(roadPointInPolygon(p, 0, square), 0);
}

TEST(RoadGeom, PolylineDeviates)
{
    const double pts[4][3] = {{0, 0, 0}, {1, 0.05, 0}, {2, -0.05, 0}, {3, 0.3, 0}};
    const double dir[3] = {10, 0, 0};
    double dev = -1.0;
    EXPECT_EQ(roadPolylineDeviates(0.1, 3, pts, dir, &dev), 0);
    EXPECT_NEAR(dev, 0.05, 1e-12);
    EXPECT_EQ(roadPolylineDeviates(0.1, 4, pts, dir, &dev), 1);
    EXPECT_NEAR(dev, 0.3, 1e-12);
    EXPECT_EQ(roadPolylineDeviates(0.4, 4, pts, dir, nullptr), 0);
    EXPECT_EQ(roadPolylineDeviates(0.0, 1, pts, dir, &dev), 0);
    // Towards a direction point on the first point: distances from that point.
    const double same[3] = {0, 0, 0};
    EXPECT_EQ(roadPolylineDeviates(2.5, 3, pts, same, &dev), 0);
    EXPECT_NEAR(dev, std::hypot(2.0, 0.05), 1e-12);
    EXPECT_EQ(roadPolylineDeviates(1.5, 3, pts, same, &dev), 1);
    // Slanted line in 3-D.
    const double slant[2][3] = {{1, 1, 1}, {2, 2, 3}};
    const double sdir[3] = {2, 2, 2};
    EXPECT_EQ(roadPolylineDeviates(0.82, 2, slant, sdir, &dev), 0);
    EXPECT_EQ(roadPolylineDeviates(0.81, 2, slant, sdir, nullptr), 1);
    EXPECT_NEAR(dev, std::sqrt(6.0 - 16.0 / 3.0), 1e-12);
}

TEST(RoadGeom, RandomSequence)
{
    uint32_t state = 1;
    EXPECT_EQ(roadRandNext(&state), 476707713);
    EXPECT_EQ(state, 662824084u);
    EXPECT_EQ(roadRandNext(&state), 1186278907);
    EXPECT_EQ(state, 2516284547u);
    for (int i = 0; i < 10000; i++) {
        const int r = roadRandNext(&state);
        ASSERT_GE(r, 0);
    }
}

TEST(RoadGeom, IntersectLines)
{
    struct Case {
        double x1[2], y1[2], x2[2], y2[2];
        int result;
        double px, py, t, u;
    };
    const Case cases[] = {
        {{0, 1}, {0, 0}, {2, 0}, {0, 1}, 0, 2, 0, 2, 0},     // x axis and x = 2
        {{0, 1}, {0, 0}, {2, 0}, {-1, 1}, 0, 2, 0, 2, 1},    // line 2 from (2, -1) upwards
        {{1, 0.6}, {1, 0.8}, {5, -1}, {3, 0}, 0, 2.5, 3, 2.5, 2.5},
        {{0, 1}, {0, 0}, {0, -1}, {1, 0.0005}, 3, 0, 0, 0, 0}, // opposite, nearly parallel
        {{0, 1}, {0, 0}, {0, 1}, {1, 0.0005}, 2, 0, 0, 0, 0},  // same way
        {{0, 0}, {0, 1}, {3, 0}, {0, -1}, 3, 0, 0, 0, 0},      // vertical, decided by dy
        {{0, 0}, {0, 0}, {3, 0}, {0, 0}, 4, 0, 0, 0, 0},       // no directions at all
    };
    for (const auto &c : cases) {
        double pt[2] = {-7, -7}, t = -7, u = -7;
        ASSERT_EQ(roadIntersectLines(c.x1, c.y1, c.x2, c.y2, pt, &t, &u), c.result);
        if (c.result != 0) {
            EXPECT_EQ(t, -7.0);
            continue;
        }
        EXPECT_NEAR(pt[0], c.px, 1e-12);
        EXPECT_NEAR(pt[1], c.py, 1e-12);
        EXPECT_NEAR(t, c.t, 1e-12);
        EXPECT_NEAR(u, c.u, 1e-12); // u is the parameter of line 2 at the crossing
        EXPECT_NEAR(c.x2[0] + u * c.x2[1], pt[0], 1e-12);
        EXPECT_NEAR(c.y2[0] + u * c.y2[1], pt[1], 1e-12);
    }
}

TEST(RoadGeom, Roots)
{
    struct Case {
        double c[4];
        int result;
        std::vector<double> roots; // as written, in the order compared after sorting
    };
    const Case cases[] = {
        {{-6, 11, -6, 1}, 3, {1, 2, 3}},
        {{2, -3, 0, 1}, 2, {-2, 1, 1}},
        {{4, 0, -3, 1}, 2, {-1, 2, 2}},
        {{-1, 3, -3, 1}, 1, {1, 1, 1}},
        {{5, 1, 0, 1e-10}, 0, {}},
        {{-2, 1, 1, 1e-10}, 2, {-2, 1}}, // quadratic rules
        {{1, 2, 1, 0}, 1, {-1}},
        {{1, 0, 1, 0}, 0, {}},
    };
    for (const auto &c : cases) {
        double r[3] = {0, 0, 0};
        ASSERT_EQ(roadCubicRoots(c.c, r), c.result) << c.c[0] << " " << c.c[1];
        const size_t written = c.roots.size();
        std::vector<double> got(r, r + written);
        std::sort(got.begin(), got.end());
        for (size_t k = 0; k < written; k++)
            EXPECT_NEAR(got[k], c.roots[k], 1e-7) << c.c[0] << " root " << k;
    }
    double q[2];
    const double quad[3] = {-2, 1, 1};
    ASSERT_EQ(roadQuadRoots(quad, q), 2);
    EXPECT_DOUBLE_EQ(q[0], -2.0);
    EXPECT_DOUBLE_EQ(q[1], 1.0);

    // Reference roots: every distinct real root is found, nothing else.
    for (const auto &ref : oracleLines("cubic")) {
        const double c[4] = {ref[0], ref[1], ref[2], ref[3]};
        const int distinct = static_cast<int>(ref[4]);
        double r[3];
        const int n = roadCubicRoots(c, r);
        ASSERT_GE(n, 1);
        std::vector<double> got(r, r + n);
        std::sort(got.begin(), got.end());
        got.erase(std::unique(got.begin(), got.end(),
                              [](double a, double b) { return std::fabs(a - b) < 1e-9; }),
                  got.end());
        ASSERT_EQ(static_cast<int>(got.size()), distinct) << c[0] << " " << c[3];
        for (int k = 0; k < distinct; k++)
            EXPECT_NEAR(got[k], ref[5 + k], 1e-10 * std::max(1.0, std::fabs(ref[5 + k])));
    }
}

TEST(RoadGeom, IntersectLineCubic)
{
    const double lx[4] = {0, 1, 0, 0}, ly[4] = {0, 0, 0, 0};
    const double tr[2] = {-100, 100};
    double pt[2], t, u;

    // Parabola y = u^2 - 1 crosses at u = -1 and 1; the first stays (|t| equal).
    const double px[4] = {0, 1, 0, 0}, py[4] = {-1, 0, 1, 0}, ur[2] = {-5, 5};
    ASSERT_EQ(roadIntersectLineCubic(lx, ly, tr, px, py, ur, pt, &t, &u), 0);
    EXPECT_DOUBLE_EQ(pt[0], -1.0);
    EXPECT_DOUBLE_EQ(pt[1], 0.0);
    EXPECT_DOUBLE_EQ(t, -1.0);
    EXPECT_DOUBLE_EQ(u, -1.0);

    // Shifted parabola: roots u = -1 (t = 2) and 1 (t = 4 from a line starting at x = -3)...
    const double sx[4] = {3, 1, 0, 0};
    const double lx2[4] = {0, 1, 0, 0};
    ASSERT_EQ(roadIntersectLineCubic(lx2, ly, tr, sx, py, ur, pt, &t, &u), 0);
    EXPECT_DOUBLE_EQ(t, 2.0); // ... the smaller |t| wins
    const double ur2[2] = {0, 5};
    ASSERT_EQ(roadIntersectLineCubic(lx2, ly, tr, sx, py, ur2, pt, &t, &u), 0);
    EXPECT_DOUBLE_EQ(u, 1.0);
    const double tr2[2] = {3, 10};
    ASSERT_EQ(roadIntersectLineCubic(lx2, ly, tr2, sx, py, ur, pt, &t, &u), 0);
    EXPECT_DOUBLE_EQ(t, 4.0);
    const double ur3[2] = {2, 5};
    EXPECT_EQ(roadIntersectLineCubic(lx2, ly, tr, sx, py, ur3, pt, &t, &u), -1);

    // A cubic curve crossing a slanted line three times.
    const double dl = 1.0 / std::sqrt(2.0);
    const double slx[4] = {0, dl, 0, 0}, sly[4] = {0, dl, 0, 0};
    const double cx[4] = {0, 1, 0, 0}, cy[4] = {0, -1, 0, 1}; // y = u^3 - u meets y = x at 0, +-sqrt 2
    ASSERT_EQ(roadIntersectLineCubic(slx, sly, tr, cx, cy, ur, pt, &t, &u), 0);
    EXPECT_NEAR(u, 0.0, 1e-12);
    EXPECT_NEAR(t, 0.0, 1e-12);

    // A curve whose crossing condition is linear in u is still found.
    const double lcx[4] = {0, 0, 0, 1}, lcy[4] = {-2, 1, 0, 0}; // x = u^3, y = u - 2
    ASSERT_EQ(roadIntersectLineCubic(lx, ly, tr, lcx, lcy, ur, pt, &t, &u), 0);
    EXPECT_NEAR(u, 2.0, 1e-12);
    EXPECT_NEAR(pt[0], 8.0, 1e-12);
    EXPECT_NEAR(t, 8.0, 1e-12);

    // Curve that is itself a line: the ranges of both decide, u is the curve's parameter.
    const double kx[4] = {5, 0, 0, 0}, ky[4] = {-4, 2, 0, 0};
    ASSERT_EQ(roadIntersectLineCubic(lx, ly, tr, kx, ky, ur, pt, &t, &u), 0);
    EXPECT_DOUBLE_EQ(u, 2.0);
    EXPECT_DOUBLE_EQ(t, 5.0);
    EXPECT_DOUBLE_EQ(pt[0], 5.0);
    const double urShort[2] = {0, 1.5};
    EXPECT_EQ(roadIntersectLineCubic(lx, ly, tr, kx, ky, urShort, pt, &t, &u), -1);
    const double kx2[4] = {0, 1, 0, 0}, ky2[4] = {1, 0, 0, 0}; // parallel to the line
    EXPECT_EQ(roadIntersectLineCubic(lx, ly, tr, kx2, ky2, ur, pt, &t, &u), -1);

    // A "line" that is a point: on the curve or not.
    const double ptx[4] = {1, 0, 0, 0}, pty[4] = {0, 0, 0, 0};
    ASSERT_EQ(roadIntersectLineCubic(ptx, pty, tr, px, py, ur, pt, &t, &u), 0);
    EXPECT_EQ(t, 0.0);
    EXPECT_DOUBLE_EQ(u, 1.0);
    const double ptx2[4] = {1, 0, 0, 0}, pty2[4] = {0.5, 0, 0, 0};
    EXPECT_EQ(roadIntersectLineCubic(ptx2, pty2, tr, px, py, ur, pt, &t, &u), -1);

    // The line must be a line, and no crossing leaves the outputs alone.
    const double bent[4] = {0, 1, 0.5, 0};
    EXPECT_EQ(roadIntersectLineCubic(bent, ly, tr, px, py, ur, pt, &t, &u), -1);
    const double far[4] = {5, 0, 1, 0};
    t = 42.0;
    EXPECT_EQ(roadIntersectLineCubic(lx, ly, tr, px, far, ur, pt, &t, &u), -1);
    EXPECT_EQ(t, 42.0);
}
