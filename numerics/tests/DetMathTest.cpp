/*
 * The deterministic functions against long double references: the argument order and quadrants
 * of atan2, the exact values at zero that callers rely on, and sincos against sin and cos.
 */
#include "numerics/DetMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

/* |a - ref| in units of the last place of a */
double ulps(double a, long double ref)
{
    const double u = std::nextafter(std::fabs(a), std::numeric_limits<double>::infinity()) - std::fabs(a);
    return static_cast<double>(std::fabs(static_cast<long double>(a) - ref) / u);
}

TEST(DetMath, WithinOneUlpOfTheReference)
{
    const double xs[] = {1e-300, 1e-8, 0.1, 0.5, 1.0, 1.5707963267948966, 2.0, 3.14159, 10.0,
                         -0.7, -3.0, 1e5, -123456.789};
    for (const double x : xs) {
        SCOPED_TRACE(x);
        const long double lx = x;
        EXPECT_LE(ulps(detmath::sin(x), std::sin(lx)), 1.0);
        EXPECT_LE(ulps(detmath::cos(x), std::cos(lx)), 1.0);
        double s, c;
        detmath::sincos(x, &s, &c);
        EXPECT_LE(ulps(s, std::sin(lx)), 1.0);
        EXPECT_LE(ulps(c, std::cos(lx)), 1.0);
        if (std::fabs(x) <= 1.0)
            EXPECT_LE(ulps(detmath::asin(x), std::asin(lx)), 1.0);
    }
}

TEST(DetMath, Atan2TakesYThenXInEveryQuadrant)
{
    struct Case { double y, x; };
    const Case cases[] = {{1, 2}, {2, 1}, {1, -2}, {-1, -2}, {-2, 1}, {1e-9, -1}, {-1e-9, -1},
                          {3, 1e-12}, {-3, 1e-12}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.y << ", " << k.x);
        EXPECT_LE(ulps(detmath::atan2(k.y, k.x), std::atan2(static_cast<long double>(k.y),
                                                            static_cast<long double>(k.x))), 1.0);
    }
}

TEST(DetMath, ZerosKeepTheirSign)
{
    EXPECT_EQ(detmath::atan2(0.0, 1.0), 0.0);
    EXPECT_TRUE(std::signbit(detmath::atan2(-0.0, 1.0)));
    EXPECT_EQ(detmath::atan2(0.0, -1.0), std::numbers::pi);
    double s, c;
    detmath::sincos(-0.0, &s, &c);
    EXPECT_TRUE(std::signbit(s));
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(c, 1.0);
    EXPECT_TRUE(std::signbit(detmath::sin(-0.0)));
    EXPECT_EQ(detmath::cos(0.0), 1.0);
}

} // namespace
