/*
 * The shortest text of a double (DoubleText.h).
 *
 * The digits come from the Dragonbox algorithm (J. Jeon, 2020): v = c 2^q, the interval of the
 * values that read back as v scaled by 10^-k with a 128-bit power of ten, one multiplication for
 * its upper end and, where a digit lands on a boundary, one for an exact parity. The text follows
 * std::to_chars: the fixed form where it is no longer than the scientific one, and there a whole
 * number's exact value (not its shortest digits and zeros, which differ from 2^53 on). One path
 * for every double: subnormals and the whole numbers go the same way as the rest; the powers of
 * two, whose lower neighbour is nearer, have the interval's own case of the algorithm.
 */
#include "base/DoubleText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using u128 = unsigned __int128;

/* floor(q log10 2), floor(q log10 (3/4 2^q)) and floor(e log2 10) in the ranges used */
constexpr int flog10pow2(int q)
{
    return (int)((int64_t)q * 661971961083 >> 41);
}
constexpr int flog10threeQuartersPow2(int q)
{
    return (int)(((int64_t)q * 661971961083 - 274743187321) >> 41);
}
constexpr int flog2pow10(int e)
{
    return (int)((int64_t)e * 913124641741 >> 38);
}

/* The powers of ten phi(j) = ceil(10^j 2^(127 - floor(j log2 10))), 2^127 <= phi < 2^128, for the
 * j = -k that doubles need, split as hi 2^64 + lo (base/double_text_scale.py writes them). */
constexpr int J_MIN = -292;
struct tPow10 {
    uint64_t Hi, Lo;
};
constexpr tPow10 Pow10[] = {
#include "base/DoubleTextScale.inc"
};
static_assert(sizeof Pow10 / sizeof Pow10[0] == 326 - J_MIN + 1);

/* x phi / 2^128: the whole part and whether the 64 bits below it are all zero */
inline uint64_t mulHigh(uint64_t x, const tPow10& phi, bool& whole)
{
    const u128 r = (u128)x * phi.Hi + (uint64_t)((u128)x * phi.Lo >> 64);
    whole = (uint64_t)r == 0;
    return (uint64_t)(r >> 64);
}

/* x phi 2^beta / 2^128 (x = 2c or 2c - 1, 0 < beta < 64): the lowest bit of its whole part and
 * whether the 64 bits below that are all zero */
inline bool mulParity(uint64_t x, const tPow10& phi, int beta, bool& whole)
{
    const u128 lo = (u128)x * phi.Lo;
    const uint64_t hi = x * phi.Hi + (uint64_t)(lo >> 64);
    whole = ((hi << beta) | ((uint64_t)lo >> (64 - beta))) == 0;
    return (hi >> (64 - beta)) & 1;
}

/* The shortest decimal f 10^e that reads back as c 2^q, of those the closest, ties to the even
 * digit (J. Jeon, "Dragonbox: a new floating-point binary-to-decimal conversion algorithm",
 * 2020). The values that read back are the interval of v = c 2^q to half its neighbours, the
 * ends included for an even c. Scaled by 10^-k it holds one or no multiple of 1000 (it is 100 to
 * 1000 wide): that one, else v 10^-k rounded to the hundreds; both given in hundreds (16 or 17
 * digits for a normal double, which the text makes 17). A c of 2^52 in a normal double
 * (irregular) has a lower neighbour half as far: its interval, 3/4 of an ulp, is scaled to be 1
 * to 10 wide and gives its multiple of 10, else v 10^-k rounded to a whole number. */
inline void shortest(uint64_t c, int q, bool irregular, uint64_t& f, int& e)
{
    if (irregular) {
        const int k = flog10threeQuartersPow2(q);
        const int beta = q + flog2pow10(-k);   /* 0 ... 3 */
        const uint64_t g = Pow10[(size_t)(-k - J_MIN)].Hi;
        /* the ends, 10^-k (v - 2^(q-2)) and 10^-k (v + 2^(q-1)); the lower one is a whole
         * number only for q = 2 and 3, where k = 0 and the scaling is exact */
        uint64_t xi = (g - (g >> 54)) >> (11 - beta);
        const uint64_t zi = (g + (g >> 53)) >> (11 - beta);
        if (q < 2 || q > 3)
            xi++;
        const uint64_t s = zi / 10;
        if (s * 10 >= xi) {
            f = s;
            e = k + 1;
            return;
        }
        f = ((g >> (10 - beta)) + 1) / 2;   /* 10^-k v rounded, halves up */
        e = k;
        if (q == -77 && (f & 1))            /* the only q whose 10^-k v is a half: to even */
            f--;
        else if (f < xi)
            f++;
        return;
    }
    const bool ends = (c & 1) == 0;   /* the interval's ends read back as v */
    const int k = flog10pow2(q) - 2;
    const int beta = q + flog2pow10(-k);   /* 6 ... 9 */
    const tPow10& phi = Pow10[(size_t)(-k - J_MIN)];
    const uint64_t delta = phi.Hi >> (63 - beta);   /* the interval's width, 10^-k 2^q */
    bool zWhole;
    const uint64_t z = mulHigh((2 * c + 1) << beta, phi, zWhole);   /* its upper end */
    uint64_t s = z / 1000;
    uint64_t r = z - 1000 * s;
    if (r < delta) {
        if (r != 0 || !zWhole || ends) {
            f = 10 * s;
            e = k + 2;
            return;
        }
        s--;   /* the multiple is the upper end itself, which does not read back */
        r = 1000;
    } else if (r == delta) {   /* the multiple against the lower end */
        bool xWhole;
        if (mulParity(2 * c - 1, phi, beta, xWhole) || (xWhole && ends)) {
            f = 10 * s;
            e = k + 2;
            return;
        }
    }
    /* v 10^-k rounded to the hundreds: from the upper end less half the width, corrected by
     * the exact parity of v 10^-k where the estimate lands on a boundary */
    uint32_t dist = (uint32_t)(r - (delta >> 1) + 50);
    const bool approxParity = ((dist ^ 50) & 1) != 0;
    const bool boundary = dist % 100 == 0;
    f = 10 * s + dist / 100;
    e = k + 2;
    if (boundary) {
        bool yWhole;
        if (mulParity(2 * c, phi, beta, yWhole) != approxParity)
            f--;
        else if (yWhole && (f & 1))   /* a tie: to the even digit */
            f--;
    }
}

/* The eight digits of x < 10^8 as text in one word, the first in the lowest byte: the halves,
 * then the pairs, then the digits split in parallel lanes of the word (v / 100 as
 * (v 10486) >> 20 for v < 10^4, v / 10 as (v 103) >> 10 for v < 100). Each split puts the
 * quotient q of a lane's v low and the remainder above it, v 2^b + q (1 - d 2^b) = (v - d q) 2^b
 * + q, in one multiplication and addition for the whole word. */
inline uint64_t eightDigits(uint32_t x)
{
    const uint64_t h = x / 10000;
    uint64_t w = ((uint64_t)x << 32) + h * (1 - (10000ull << 32));
    const uint64_t hundreds = (w * 10486 >> 20) & 0x0000007F0000007Full;
    w = (w << 16) + hundreds * (1 - (100ull << 16));
    const uint64_t tens = (w * 103 >> 10) & 0x000F000F000F000Full;
    w = (w << 8) + tens * (1 - (10ull << 8));
    return w + 0x3030303030303030ull;
}

constexpr char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                         "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                         "8081828384858687888990919293949596979899";

/* A whole number a < 10^22 at p, its exact value; the end of its text. */
char* wholeText(char* p, double a)
{
    const u128 n = (u128)a;
    constexpr uint64_t P19 = 10000000000000000000ull;
    if (n >> 64 == 0)
        return std::to_chars(p, p + 24, (uint64_t)n).ptr;
    p = std::to_chars(p, p + 24, (uint64_t)(n / P19)).ptr;
    char low[20];
    const char* e = std::to_chars(low, low + sizeof low, (uint64_t)(n % P19)).ptr;
    const int len = (int)(e - low);
    memset(p, '0', (size_t)(19 - len));
    memcpy(p + 19 - len, low, (size_t)len);
    return p + 19;
}

} // namespace

int Str_DoubleText(char* out, double v)
{
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    *out = '-';   /* kept by a negative value only */
    char* p = out + (bits >> 63);
    const uint64_t t = bits & ((uint64_t(1) << 52) - 1);
    const int bq = (int)(bits >> 52) & 0x7ff;
    if (bq == 0x7ff) {
        memcpy(p, t ? "nan" : "inf", 3);
        return (int)(p - out) + 3;
    }
    const uint64_t c = bq ? t | uint64_t(1) << 52 : t;
    const int q = bq ? bq - 1075 : -1074;
    if (c == 0) {
        *p = '0';
        return (int)(p - out) + 1;
    }
    uint64_t f;
    int e;
    shortest(c, q, t == 0 && bq > 1, f, e);

    /* f as seventeen digits, value = d.ddd 10^x: a normal double's f has 16 or 17 */
    while (f < 10000000000000000) {
        f *= 10;
        e--;
    }
    const int x = e + 16;
    const uint32_t hi = (uint32_t)(f / 100000000);   /* below 10^9 */
    const uint64_t lo = eightDigits((uint32_t)(f - 100000000ull * hi));
    const uint64_t mid = eightDigits(hi % 100000000);
    char d[40];
    d[0] = (char)('0' + hi / 100000000);
    memcpy(d + 1, &mid, 8);
    memcpy(d + 9, &lo, 8);
    memcpy(d + 17, "00000000", 8);
    memcpy(d + 25, "00000000", 8);
    constexpr uint64_t Zeros = 0x3030303030303030ull;
    const int zeros = lo != Zeros ? std::countl_zero(lo ^ Zeros) / 8
                                  : 8 + (mid != Zeros ? std::countl_zero(mid ^ Zeros) / 8 : 8);
    const int nd = 17 - zeros;

    if (x >= 0 && x < nd - 1) {   /* digits on both sides of the point: shorter than scientific */
        memcpy(p, d, 16);
        p[x + 1] = '.';
        memcpy(p + x + 2, d + x + 1, 16);
        return (int)(p - out) + nd + 1;
    }
    const int sciLen = nd + (nd > 1) + (x <= -100 || x >= 100 ? 5 : 4);
    if (x >= nd - 1 && x + 1 <= sciLen) {   /* a whole number */
        return (int)(wholeText(p, std::fabs(v)) - out);
    }
    if (x < 0 && nd + 1 - x <= sciLen) {   /* 0.000ddd, at most four zeros after the point */
        memcpy(p, "0.0000", 6);
        memcpy(p + 1 - x, d, 17);
        return (int)(p - out) + nd + 1 - x;
    }
    *p++ = d[0];
    if (nd > 1) {
        *p = '.';
        memcpy(p + 1, d + 1, 16);
        p += nd;
    }
    *p++ = 'e';
    *p++ = x < 0 ? '-' : '+';
    const int ax = x < 0 ? -x : x;
    if (ax >= 100) {
        *p++ = (char)('0' + ax / 100);
        memcpy(p, &Pairs[2 * (ax % 100)], 2);
    } else {
        memcpy(p, &Pairs[2 * ax], 2);
    }
    return (int)(p - out) + 2;
}
