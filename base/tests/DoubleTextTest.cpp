/* The shortest text of a double against the library's, text for text. */
#include "base/DoubleText.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

struct tCompare {
    long Seen = 0, Differ = 0;
    void operator()(double v)
    {
        char ours[STR_DOUBLE_ROOM], lib[64];
        const int n = Str_DoubleText(ours, v);
        const std::string a(ours, (size_t)n), b(lib, std::to_chars(lib, lib + sizeof lib, v).ptr);
        Seen++;
        if (a != b && Differ++ < 10)
            ADD_FAILURE() << std::hex << std::bit_cast<uint64_t>(v) << ": '" << a << "', the library '" << b << "'";
    }
};

double fromBits(uint64_t b)
{
    return std::bit_cast<double>(b);
}

/* Every kind of value: random bits of every exponent (NaNs and infinities among them), the
 * exponents' ends, zeros, the subnormals from the smallest on, the two largest finite ones. */
TEST(DoubleText, EveryKindOfBitsAsTheLibrary)
{
    tCompare cmp;
    std::mt19937_64 rnd(20261231);
    for (int i = 0; i < 4000000; i++)
        cmp(fromBits(rnd()));
    for (uint64_t sign : {uint64_t(0), uint64_t(1) << 63})
        for (uint64_t e = 0; e < 2048; e++)
            for (uint64_t m : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(3), (uint64_t(1) << 51) + 1,
                               (uint64_t(1) << 52) - 2, (uint64_t(1) << 52) - 1})
                cmp(fromBits(sign | e << 52 | m));
    for (uint64_t t = 1; t < 300000; t++)
        cmp(fromBits(t));
    for (double v : {0.0, -0.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                     std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::quiet_NaN(),
                     -std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        cmp(v);
    EXPECT_EQ(cmp.Differ, 0) << " of " << cmp.Seen;
}

/* The exponents where v 10^-k, the value scaled to its last digits, can be a whole number: there
 * the interval's ends read back or not by the parity of c, and a value can lie halfway between
 * two candidates (a tie, to the even digit). Mantissas with runs of trailing zero bits make such
 * values often. */
TEST(DoubleText, ExactEndsAndTiesAsTheLibrary)
{
    tCompare cmp;
    std::mt19937_64 rnd(219);
    for (uint64_t bq = 1075 - 90; bq < 1075 + 70; bq++)
        for (int i = 0; i < 20000; i++) {
            uint64_t m = rnd() & ((uint64_t(1) << 52) - 1);
            if (i & 1)
                m &= ~((uint64_t(1) << (rnd() % 52)) - 1);
            cmp(fromBits(bq << 52 | m));
        }
    for (double v : {0.5, 1.5, 2.5, 9007199254740993.0, 4503599627370497.5, 0.3, 2.0, 0.25, 1e23, 5e-324})
        cmp(v);
    EXPECT_EQ(cmp.Differ, 0) << " of " << cmp.Seen;
}

/* The values a result holds most: whole numbers, thousandths (a time axis) and decimals of few
 * digits at every exponent, with the neighbours of the powers of ten; and the whole numbers
 * from 2^53 to 10^22, whose fixed form is their exact value. */
TEST(DoubleText, DecimalsAndWholeNumbersAsTheLibrary)
{
    tCompare cmp;
    for (long k = -1000000; k <= 1000000; k++) {
        cmp((double)k);
        cmp((double)k / 1000.0);
        cmp((double)k * 0.001);
    }
    for (int x = -340; x <= 320; x++) {
        char txt[16];
        for (int d = 1; d <= 9; d++) {
            snprintf(txt, sizeof txt, "%de%d", d, x);
            const double p = strtod(txt, nullptr);
            double lo = p, hi = p;
            cmp(p);
            for (int u = 0; u < 4; u++) {
                cmp(lo = std::nextafter(lo, 0.0));
                cmp(hi = std::nextafter(hi, HUGE_VAL));
            }
        }
    }
    std::mt19937_64 rnd(7);
    for (int i = 0; i < 1000000; i++) {
        const int digits = 1 + (int)(rnd() % 17);
        char txt[48];
        const uint64_t m = rnd() % (uint64_t)std::pow(10.0, digits);
        snprintf(txt, sizeof txt, "%llue%d", (unsigned long long)m, (int)(rnd() % 660) - 340);
        cmp(strtod(txt, nullptr));
    }
    for (int b = 52; b < 75; b++)
        for (int j = -3000; j < 3000; j++)
            cmp(std::ldexp(1.0, b) + std::ldexp((double)j, b - 52));
    EXPECT_EQ(cmp.Differ, 0) << " of " << cmp.Seen;
}

} // namespace
