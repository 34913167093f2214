/*
 * The shortest text of a double (DoubleText.h).
 *
 * The digits come from the Schubfach algorithm (R. Giulietti, "The Schubfach way to render
 * doubles", 2020): v = c 2^q and the bounds of the values that read back as v, scaled by 10^-k
 * with a 126-bit factor and rounded to odd, decide between the one or two candidates of each
 * length. The text follows std::to_chars: the fixed form where it is no longer than the
 * scientific one, and there a whole number's exact value (not its shortest digits and zeros,
 * which differ from 2^53 on). One path for every double: subnormals, the powers of two (whose
 * lower neighbour is nearer) and the whole numbers go the same way as the rest.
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

/* The factors g(e) = floor(10^e 2^(125 - floor(e log2 10))) + 1, 2^125 < g <= 2^126, for the
 * e = -k that doubles need, split as g1 2^63 + g0 (base/double_text_scale.py writes them). */
constexpr int E_MIN = -292;
struct tScale {
    uint64_t G1, G0;
};
constexpr tScale Scale[] = {
#include "base/DoubleTextScale.inc"
};
static_assert(sizeof Scale / sizeof Scale[0] == 324 - E_MIN + 1);

/* g cp / 2^127 rounded to odd, g = g1 2^63 + g0: the bits of g0 cp below 2^64 stay out of the
 * odd bit (they hold the excess of g over the power of ten it stands for, which would make an
 * exact value look inexact) */
inline uint64_t rop(const tScale& g, uint64_t cp)
{
    const uint64_t x1 = (uint64_t)((u128)g.G0 * cp >> 64);
    const u128 y = (u128)g.G1 * cp;
    const uint64_t z = ((uint64_t)y >> 1) + x1;
    const uint64_t vbp = (uint64_t)(y >> 64) + (z >> 63);
    return vbp | ((z << 1) != 0);   /* z's lower 63 bits */
}

/* The shortest decimal f 10^e that reads back as c 2^q, of those the closest, ties to the even
 * digit; irregular: c is 2^52 of a normal double, whose lower neighbour is half as far. The value
 * (4c) and its bounds (4c -+ 2, 4c - 1 below an irregular c), scaled by g 2^h / 2^127. */
inline void shortest(uint64_t c, int q, bool irregular, uint64_t& f, int& e)
{
    const uint64_t out = c & 1;   /* an odd c: the bounds themselves do not read back */
    const uint64_t cb = c << 2, cbr = cb + 2;
    const uint64_t cbl = irregular ? cb - 1 : cb - 2;
    const int k = irregular ? flog10threeQuartersPow2(q) : flog10pow2(q);
    const int h = q + flog2pow10(-k) + 2;
    const tScale& g = Scale[(size_t)(-k - E_MIN)];
    const uint64_t vb = rop(g, cb << h), vbl = rop(g, cbl << h), vbr = rop(g, cbr << h);
    const uint64_t s = vb >> 2;
    /* one digit fewer where exactly one of its neighbours reads back */
    const uint64_t sp10 = 10 * (s / 10), tp10 = sp10 + 10;
    const bool upin = vbl + out <= sp10 << 2, wpin = (tp10 << 2) + out <= vbr;
    if (upin != wpin) {
        f = upin ? sp10 : tp10;
        e = k;
        return;
    }
    const uint64_t t = s + 1;
    const bool uin = vbl + out <= s << 2, win = (t << 2) + out <= vbr;
    e = k;
    if (uin != win) {
        f = uin ? s : t;
        return;
    }
    const int64_t cmp = (int64_t)(vb - ((s + t) << 1));   /* both read back: the closer one */
    f = cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t;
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
    char* p = out;
    if (bits >> 63)
        *p++ = '-';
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
