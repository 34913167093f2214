/* The 3-vector helpers: products against hand-worked values, the in-place forms, the angle
 * between two vectors against the angle they were built with, and the angle rotation against the
 * product of the three single-axis turns. */
#include "numerics/Vec3.h"

#include <gtest/gtest.h>

namespace {

TEST(Vec3, ProductsAndLength)
{
    const double a[3] = {1, 2, 3}, b[3] = {-4, 5, 0.5};
    EXPECT_DOUBLE_EQ(vec3::dot(a, b), 1 * -4 + 2 * 5 + 3 * 0.5);
    EXPECT_DOUBLE_EQ(vec3::norm(a), std::sqrt(14.0));

    double c[3];
    vec3::cross(a, b, c);
    EXPECT_DOUBLE_EQ(c[0], 2 * 0.5 - 3 * 5);
    EXPECT_DOUBLE_EQ(c[1], 3 * -4 - 1 * 0.5);
    EXPECT_DOUBLE_EQ(c[2], 1 * 5 - 2 * -4);
    EXPECT_DOUBLE_EQ(vec3::dot(c, a), 0);
    EXPECT_DOUBLE_EQ(vec3::dot(c, b), 0);

    // Right-handed: x cross y is z.
    const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
    vec3::cross(ex, ey, c);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[2], 1);

    vec3::sub(a, b, c);
    EXPECT_EQ(c[0], 5);
    EXPECT_EQ(c[1], -3);
    EXPECT_EQ(c[2], 2.5);
}

TEST(Vec3, CrossInPlaceAndMatrixTimesVector)
{
    // The cross product reads both inputs before it writes: a = a x b is safe.
    double a[3] = {1, 2, 3};
    const double b[3] = {-4, 5, 0.5};
    double ref[3];
    vec3::cross(a, b, ref);
    vec3::cross(a, b, a);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(a[k], ref[k]);

    // A matrix that is not symmetric, so that M v and M^T v differ.
    const double M[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const double v[3] = {1, -1, 2};
    double r[3];
    vec3::mulMV(M, v, r);
    EXPECT_EQ(r[0], 1 - 2 + 6);
    EXPECT_EQ(r[1], 4 - 5 + 12);
    EXPECT_EQ(r[2], 7 - 8 + 20);
    vec3::mulMtV(M, v, r);
    EXPECT_EQ(r[0], 1 - 4 + 14);
    EXPECT_EQ(r[1], 2 - 5 + 16);
    EXPECT_EQ(r[2], 3 - 6 + 20);
}

TEST(Vec3, RotationOfAnglesIsZThenYThenX)
{
    const double angles[][3] = {{0, 0, 0}, {0.3, 0, 0}, {0, -0.7, 0}, {0, 0, 2.5},
                                {0.3, -0.7, 2.5}, {-3.0, 1.5, -0.1}};
    for (const auto& r : angles) {
        const double cx = std::cos(r[0]), sx = std::sin(r[0]);
        const double cy = std::cos(r[1]), sy = std::sin(r[1]);
        const double cz = std::cos(r[2]), sz = std::sin(r[2]);
        const double Rx[9] = {1, 0, 0, 0, cx, -sx, 0, sx, cx};
        const double Ry[9] = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
        const double Rz[9] = {cz, -sz, 0, sz, cz, 0, 0, 0, 1};
        double Rzy[9], ref[9], R[9];
        vec3::mulMM(Rz, Ry, Rzy);
        vec3::mulMM(Rzy, Rx, ref);
        vec3::rotZYX(r[0], r[1], r[2], R);
        for (int k = 0; k < 9; k++)
            EXPECT_NEAR(R[k], ref[k], 1e-15) << "angles " << r[0] << " " << r[1] << " " << r[2];

        // The transpose turns back: M^T (M v) = v.
        const double v[3] = {0.4, -1.2, 3.0};
        double t[3], back[3];
        vec3::mulMV(R, v, t);
        vec3::mulMtV(R, t, back);
        EXPECT_NEAR(vec3::norm(t), vec3::norm(v), 1e-14);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(back[k], v[k], 1e-14);
    }
}

/* Two unit vectors t apart, turned into a general attitude: the angle comes back to the rounding
 * of the turned components (a few 1e-16 rad), also for a level axis, where the arc cosine of the
 * dot product shows some 1e-8 rad. */
TEST(Vec3, AngleBetweenVectorsIsExactNearZeroAndPi)
{
    double R[9];
    vec3::rotZYX(0.3, -0.7, 2.1, R);
    const double pi = std::acos(-1.0);
    for (double t : {0.0, 1e-15, 1e-12, 1e-8, 1e-4, 0.5, pi / 2, 3.0, pi - 1e-9, pi}) {
        const double a0[3] = {1, 0, 0}, b0[3] = {std::cos(t), std::sin(t), 0};
        double a[3], b[3];
        vec3::mulMV(R, a0, a);
        vec3::mulMV(R, b0, b);
        EXPECT_NEAR(vec3::angle(a, b), t, 4e-16 + 4e-16 * t) << t;
        EXPECT_NEAR(vec3::angle(a0, b0), t, 2.3e-16 * t) << t;
    }
    double a[3];
    const double x[3] = {1, 0, 0};
    vec3::mulMV(R, x, a);
    EXPECT_LE(vec3::angle(a, a), 1e-16);
}

} // namespace
