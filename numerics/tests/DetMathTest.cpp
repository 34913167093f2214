/*
 * The deterministic functions against long double references: the argument order and quadrants
 * of atan2, the exact values at zero that callers rely on, sincos against sin and cos, and one
 * NaN for every non-finite argument (products of two NaNs keep one operand's, so kept and
 * formed values must carry the same).
 */
#include "numerics/DetMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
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
        if (std::fabs(x) <= 1.0) {
            EXPECT_LE(ulps(detmath::asin(x), std::asin(lx)), 1.0);
        }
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

TEST(DetMath, NonFiniteArgumentsGiveTheCLibrarysNaN)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    for (const double x : {inf, -inf, nan, -nan}) {
        SCOPED_TRACE(x);
        const uint64_t want = bits(x - x);
        double s, c;
        detmath::sincos(x, &s, &c);
        EXPECT_EQ(bits(s), want);
        EXPECT_EQ(bits(c), want);
        EXPECT_EQ(bits(detmath::sin(x)), want);
        EXPECT_EQ(bits(detmath::cos(x)), want);
    }
    EXPECT_EQ(bits(detmath::atan2(nan, 1.0)), bits(nan));
    EXPECT_EQ(bits(detmath::atan2(1.0, -nan)), bits(-nan));
    EXPECT_TRUE(std::isnan(detmath::asin(1.5)));
    EXPECT_EQ(bits(detmath::asin(1.5)), bits(detmath::asin(-2.0)));
}

} // namespace
