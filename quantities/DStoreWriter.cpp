/*
 * The format writers of the data storage and the output quantities: erg, FORTRAN binary,
 * ASCII table (STORAGE.md gives their layouts) and MDF 4.10 through the MDF writer.
 *
 * The three record formats keep their own buffer and hand it to an unbuffered file in whole
 * records, so the file always ends on a record boundary that is known (Confirmed): after a
 * failed write the file is cut back to it and stays readable.
 */
#include "quantities/DStoreInt.h"

#include "core/Core.h"
#include "params/Info.h"
#include "platform/Platform.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(std::endian::native == std::endian::little,
              "records are assembled in the host's byte order and stored little-endian");

namespace {

constexpr size_t FLUSH_BYTES = 256 * 1024;

const char* curFile(const tDSOut* o)
{
    return o->TmpPath.empty() ? o->Path.c_str() : o->TmpPath.c_str();
}

int setErr(tDSOut* o, int err)
{
    if (!o->Err)
        o->Err = err ? err : EIO;
    errno = o->Err;
    return -1;
}

/* ---------------- the record formats ---------------- */

int rawOpen(tDSOut* o, const char* path, int tmp)
{
    o->Path = path;
    o->TmpPath = tmp ? std::string(path) + ".tmp" : std::string();
    errno = 0;
    o->Fp = fopen(curFile(o), "wb");
    if (!o->Fp)
        return -1;
    setvbuf(o->Fp, nullptr, _IONBF, 0);   /* our own buffer holds whole records */
    o->Confirmed = 0;
    o->HeaderBytes = 0;
    o->nRec = 0;
    o->nChan = 0;
    o->Err = 0;
    return 0;
}

int rawFlush(tDSOut* o)
{
    if (o->Err)
        return setErr(o, o->Err);
    if (o->Buf.empty())
        return 0;
    errno = 0;
    if (fwrite(o->Buf.data(), 1, o->Buf.size(), o->Fp) != o->Buf.size()) {
        int err = errno;
        std::error_code ec;
        std::filesystem::resize_file(curFile(o), (uintmax_t)o->Confirmed, ec);
        o->Buf.clear();
        return setErr(o, err);
    }
    o->Confirmed += (int64_t)o->Buf.size();
    o->Buf.clear();
    return 0;
}

int rawAddChannel(tDSOut* o, int ch, const tDSChanLayout* lay)
{
    if (o->nChan > 0 || !lay->Cols || ch < 0) {
        errno = EINVAL;
        return -1;
    }
    o->nChan = 1;
    o->RecSize = lay->RecSize;
    o->Cols = *lay->Cols;
    return 0;
}

/* n bytes at the end of the buffer (the buffer's allocator copies no element by element). */
void append(tDSOut* o, const void* p, size_t n)
{
    const size_t at = o->Buf.size();
    o->Buf.resize(at + n);
    if (n)
        memcpy(o->Buf.data() + at, p, n);
}

int ergWrite(tDSOut* o, int, const uint8_t* recs, int n)
{
    if (o->Err)
        return setErr(o, o->Err);
    append(o, recs, (size_t)n * (size_t)o->RecSize);
    o->nRec += n;
    return o->Buf.size() >= FLUSH_BYTES ? rawFlush(o) : 0;
}

/* Sequential unformatted records: the length before and after each record. */
int fortranWrite(tDSOut* o, int, const uint8_t* recs, int n)
{
    if (o->Err)
        return setErr(o, o->Err);
    uint8_t len[4];
    for (int i = 0; i < 4; i++)
        len[i] = (uint8_t)((uint32_t)o->RecSize >> (8 * i));
    for (int r = 0; r < n; r++) {
        const uint8_t* p = recs + (size_t)r * (size_t)o->RecSize;
        append(o, len, 4);
        append(o, p, (size_t)o->RecSize);
        append(o, len, 4);
    }
    o->nRec += n;
    return o->Buf.size() >= FLUSH_BYTES ? rawFlush(o) : 0;
}

int asciiAddChannel(tDSOut* o, int ch, const tDSChanLayout* lay)
{
    if (rawAddChannel(o, ch, lay) != 0)
        return -1;
    std::string head;
    for (size_t i = 0; i < o->Cols.size(); i++)
        head.append(i ? "\t" : "").append(o->Cols[i].Name);
    head += '\n';
    for (size_t i = 0; i < o->Cols.size(); i++)
        head.append(i ? "\t" : "").append(o->Cols[i].Unit.empty() ? "-" : o->Cols[i].Unit);
    head += '\n';
    append(o, head.data(), head.size());
    o->HeaderBytes = (int64_t)head.size();
    o->LastText.assign(o->Cols.size(), tDSOut::tText{});
    return 0;
}

/* ---------------- the shortest text of a double ---------------- */

using u128 = unsigned __int128;

/* The fast path takes the normal doubles of 2^TEXT_BEXP_MIN <= |v| < 2^TEXT_BEXP_END that are no
 * power of two, |v| = c 2^q with 2^52 < c < 2^53: from about 1.2e-10 (below, the scaling factors
 * would not be exact in 128 bits) to 2^53 (from there on the fixed form shows the exact integer,
 * not the shortest digits). */
constexpr int TEXT_BEXP_MIN = -33;
constexpr int TEXT_BEXP_END = 53;
constexpr int TEXT_Q_MIN = TEXT_BEXP_MIN - 52;
constexpr int TEXT_Q_MAX = TEXT_BEXP_END - 1 - 52;

/* floor(q log10 2), exact far beyond the exponents used here (>> of a negative value rounds
 * down). */
constexpr int floorLog10Pow2(int q)
{
    return (int)((int64_t)q * 661971961083 >> 41);
}

/* Per exponent q: k = floor(q log10 2), so that 10^-k 2^q lies in [1, 10), and the factor
 * G = 10^-k 2^(q + 66), an integer: c G is four times 10^-k |v| as a binary fixed-point number,
 * its integer part in the high word and its fraction in the low one, without any rounding. */
struct tTextScale {
    uint64_t GLo, GHi;
    uint64_t HLo, HHi;   /* G / 2, half a unit of c */
    int K;
};
constexpr std::array<tTextScale, TEXT_Q_MAX - TEXT_Q_MIN + 1> TextScale = [] {
    std::array<tTextScale, TEXT_Q_MAX - TEXT_Q_MIN + 1> t{};
    for (int q = TEXT_Q_MIN; q <= TEXT_Q_MAX; q++) {
        const int k = floorLog10Pow2(q), shift = q + 66 - k;   /* G = 5^-k 2^shift */
        u128 g = 1;
        for (int i = 0; i < -k; i++)
            g *= 5;
        if (k > 0 || shift < 1 || g >> (127 - shift) != 0)
            throw "the scaling of the fast path does not fit";
        g <<= shift;
        t[(size_t)(q - TEXT_Q_MIN)] = {(uint64_t)g, (uint64_t)(g >> 64), (uint64_t)(g >> 1), (uint64_t)(g >> 65), k};
    }
    return t;
}();

/* Digits f and exponent e (value f 10^e) of the shortest decimal that reads back as c 2^q, of
 * those the closest, ties to the even digit: the Schubfach algorithm (Giulietti 2020) on the
 * exactly scaled value and bounds. f has 16 or 17 digits, the last of them maybe zeros: c 10^-k
 * 2^q lies in [2^52, 10 2^53). */
void shortestDecimal(uint64_t c, int q, uint64_t& f, int& e)
{
    const tTextScale& sc = TextScale[(size_t)(q - TEXT_Q_MIN)];
    /* x = c G and the bounds x -+ G / 2 of the values that read back as fixed-point numbers in
     * two words, their integer parts rounded to odd (the lowest bit set where the fraction is not
     * zero); word by word, which leaves the compiler registers to spare */
    const u128 p = (u128)c * sc.GLo;
    const uint64_t xlo = (uint64_t)p, xhi = (uint64_t)(p >> 64) + c * sc.GHi;
    const uint64_t llo = xlo - sc.HLo, rlo = xlo + sc.HLo;
    const uint64_t vb = xhi | (xlo != 0);
    const uint64_t vbl = (xhi - sc.HHi - (xlo < sc.HLo)) | (llo != 0);
    const uint64_t vbr = (xhi + sc.HHi + (rlo < xlo)) | (rlo != 0);
    const uint64_t out = c & 1;   /* an odd c: the bounds themselves do not read back */
    /* the bounds a candidate's four times reaches at least (lo) and at most (hi): vbr is far
     * above 1, so nothing wraps */
    const uint64_t lo = vbl + out, hi = vbr - out;
    const uint64_t s = xhi >> 2;   /* vb >> 2: its sticky bit drops out */
    e = sc.K;
    /* one digit fewer where exactly one of the neighbours there reads back */
    const uint64_t sp10 = 10 * (s / 10), tp10 = sp10 + 10;
    const bool upin = lo <= sp10 << 2;
    const bool wpin = tp10 << 2 <= hi;
    if (upin != wpin) {
        f = upin ? sp10 : tp10;
        return;
    }
    const uint64_t t = s + 1;
    const bool uin = lo <= s << 2;
    const bool win = t << 2 <= hi;
    if (uin != win) {
        f = uin ? s : t;
        return;
    }
    const int64_t cmp = (int64_t)(vb - ((s + t) << 1));   /* both read back: the closer one */
    f = cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t;
}

constexpr int DIGIT_SPAN = 24;               /* the copies of digits: at most 17 and room */
constexpr int DIGIT_BUF = 2 * DIGIT_SPAN;    /* a span read from any digit stays inside */

#if defined(__SSE2__)

/* Eight 16-bit lanes times ten. GCC turns a multiply by a constant into five shifts and adds; its
 * builtin keeps the one multiply. */
inline __m128i times10(__m128i v)
{
#if defined(__GNUC__) && !defined(__clang__)
    return (__m128i)__builtin_ia32_pmullw128((__v8hi)v, (__v8hi)_mm_set1_epi16(10));
#else
    return _mm_mullo_epi16(v, _mm_set1_epi16(10));
#endif
}

/* The digits of hi < 10^8 and lo < 10^8 as byte values, hi's in the low eight bytes, the first
 * digit lowest: both numbers split by 10^4 in the 64-bit lanes, the four parts (times 4) copied
 * into four 16-bit lanes each and divided there by 10^3, 10^2, 10, 1 as two high products, each
 * lane less ten times the lane before it. Exact for every hi and lo below 10^8. */
inline __m128i sixteenDigitBytes(uint32_t hi, uint32_t lo)
{
    const __m128i x = _mm_unpacklo_epi64(_mm_cvtsi32_si128((int)hi), _mm_cvtsi32_si128((int)lo));
    const __m128i q = _mm_srli_epi64(_mm_mul_epu32(x, _mm_set1_epi32((int)0xd1b71759)), 45);
    const __m128i r = _mm_sub_epi32(x, _mm_mul_epu32(q, _mm_set1_epi32(10000)));
    const __m128i parts = _mm_or_si128(q, _mm_slli_epi64(r, 32));               /* hi / 10^4, hi mod 10^4, lo's */
    const __m128i times4 = _mm_slli_epi16(_mm_packs_epi32(parts, parts), 2);
    const __m128i pairs = _mm_unpacklo_epi16(times4, times4);
    const __m128i divs = _mm_setr_epi16(8389, 5243, 13108, (short)32768, 8389, 5243, 13108, (short)32768);
    const __m128i shifts = _mm_setr_epi16(128, 2048, 8192, (short)32768, 128, 2048, 8192, (short)32768);
    auto digits = [&](__m128i fours) {
        const __m128i lead = _mm_mulhi_epu16(_mm_mulhi_epu16(fours, divs), shifts);   /* a, ab, abc, abcd */
        return _mm_sub_epi16(lead, _mm_slli_epi64(times10(lead), 16));
    };
    return _mm_packus_epi16(digits(_mm_unpacklo_epi32(pairs, pairs)), digits(_mm_unpackhi_epi32(pairs, pairs)));
}

/* The 17 digits of f < 10^17, a leading zero included, at the start of out (DIGIT_BUF bytes;
 * what follows them is never part of a text); the number of trailing zeros. The last sixteen in
 * one vector. */
int seventeenDigits(uint64_t f, char* out)
{
    const uint32_t a = (uint32_t)(f / 100000000), b = (uint32_t)(f - 100000000 * (uint64_t)a);
    const uint32_t d0 = a / 100000000;
    const __m128i digits = sixteenDigitBytes(a - 100000000 * d0, b);
    out[0] = (char)('0' + d0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1), _mm_add_epi8(digits, _mm_set1_epi8('0')));
    /* bit i: digit i is not zero; the trailing zeros lie above the highest such bit */
    const unsigned nonzero = ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128())) & 0xFFFFu;
    /* the bit below the sixteen ends the count at 16 without a branch */
    return std::countl_zero(nonzero << 16 | 0x8000u);
}

#else

/* The eight digits of x < 10^8 as text in one word, the first in the lowest byte: the halves,
 * then the pairs, then the digits split in parallel lanes of the word (v / 100 as
 * (v 10486) >> 20 for v < 10^4, v / 10 as (v 103) >> 10 for v < 100). */
uint64_t eightDigitsText(uint32_t x)
{
    const uint64_t h = x / 10000;
    uint64_t w = h | ((uint64_t)(x - 10000 * h) << 32);
    const uint64_t hundreds = (w * 10486 >> 20) & 0x0000007F0000007Full;
    w = hundreds | ((w - 100 * hundreds) << 16);
    const uint64_t tens = (w * 103 >> 10) & 0x000F000F000F000Full;
    w = tens | ((w - 10 * tens) << 8);
    return w + 0x3030303030303030ull;
}

/* The 17 digits of f < 10^17, a leading zero included, at the start of out (DIGIT_BUF bytes;
 * what follows them is never part of a text); the number of trailing zeros. */
int seventeenDigits(uint64_t f, char* out)
{
    const uint32_t a = (uint32_t)(f / 100000000), b = (uint32_t)(f - 100000000 * (uint64_t)a);
    const uint32_t d0 = a / 100000000;
    const uint64_t hiText = eightDigitsText(a - 100000000 * d0), loText = eightDigitsText(b);
    out[0] = (char)('0' + d0);
    memcpy(out + 1, &hiText, 8);
    memcpy(out + 9, &loText, 8);
    constexpr uint64_t Zeros = 0x3030303030303030ull;   /* "00000000"; the last digit is the high byte */
    if (loText != Zeros)
        return std::countl_zero(loText ^ Zeros) / 8;
    return 8 + (hiText != Zeros ? std::countl_zero(hiText ^ Zeros) / 8 : 8);
}

#endif

constexpr char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                         "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                         "8081828384858687888990919293949596979899";

/* The values outside the fast path: the library's text, out of line. */
[[gnu::noinline]] int libraryText(char* buf, double v)
{
    return (int)(std::to_chars(buf, buf + DSTORE_DOUBLE_TEXT_MAX, v).ptr - buf);
}

/* DStore_DoubleText's work, written into room of DOUBLE_TEXT_ROOM bytes: the text at the start,
 * bytes after it unspecified. Inline in the text writer, whose columns keep room of that size:
 * the call and the copy out of a scratch buffer would cost a fifth of the conversion. */
constexpr int DOUBLE_TEXT_ROOM = DIGIT_BUF;

[[gnu::noinline]] int doubleTextInto(char* out, double v)
{
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    const bool neg = (bits >> 63) != 0;
    const uint64_t mant = bits & ((uint64_t(1) << 52) - 1);
    const int ieeeExp = (int)((bits >> 52) & 0x7ff);
    /* Subnormals, infinities, NaNs, powers of two and the magnitudes outside the fast path: the
     * library; zeros directly. */
    if ((unsigned)(ieeeExp - 1023 - TEXT_BEXP_MIN) >= (unsigned)(TEXT_BEXP_END - TEXT_BEXP_MIN) || mant == 0) {
        if (ieeeExp == 0 && mant == 0) {
            char* p = out;
            if (neg)
                *p++ = '-';
            *p++ = '0';
            return (int)(p - out);
        }
        return libraryText(out, v);
    }
    uint64_t f;
    int exp10;
    shortestDecimal(mant | (uint64_t(1) << 52), ieeeExp - 1075, f, exp10);
    if (f < 10000000000000000ull) {   /* 16 digits: 17 with a zero more, so no leading zero */
        f *= 10;
        exp10--;
    }
    char digits[DIGIT_BUF];
    const int zeros = seventeenDigits(f, digits);
    const char* const dig = digits;
    const int nd = 17 - zeros;
    exp10 += zeros;                      /* value = dig 10^exp10 */
    const int sciExp = exp10 + nd - 1;   /* between -10 and 15: two exponent digits */
    char* q = out;
    if (std::signbit(v))   /* from v itself: the bits' register stays free for the digits */
        *q++ = '-';
    /* Digits on both sides of the point, the most common case: the fixed form, nd + 1 long, is
     * shorter than the scientific one (at least nd + 4). At most 16 digits on either side: a
     * vector's copy each. */
    if (exp10 < 0 && sciExp >= 0) {
        const int whole = sciExp + 1;
        memcpy(q, dig, 16);
        q[whole] = '.';
        memcpy(q + whole + 1, dig + whole, 16);
        return (int)(q - out) + nd + 1;
    }
    const int sciLen = nd + (nd > 1 ? 1 : 0) + 4;
    const int fixedLen = exp10 >= 0 ? nd + exp10 : nd + 1 - sciExp;
    /* Assembled with fixed-size copies in the room to spare. Where the fixed form is chosen it
     * is at most as long as the scientific one, so it has at most 5 trailing zeros (exp10 >= 0),
     * at most 16 digits before the point, and at most 3 zeros after "0." (sciExp >= -4). The
     * longest assembly reaches 42 bytes: a sign, 16 digits, the point, a span. */
    if (fixedLen <= sciLen) {
        if (exp10 >= 0) {
            memcpy(q, dig, DIGIT_SPAN);
            memcpy(q + nd, "00000000", 8);
            q += nd + exp10;
        } else {
            const int z = -sciExp - 1;
            memcpy(q, "0.000000", 8);
            memcpy(q + 2 + z, dig, DIGIT_SPAN);
            q += 2 + z + nd;
        }
    } else {
        *q++ = dig[0];
        if (nd > 1) {
            *q = '.';
            memcpy(q + 1, dig + 1, DIGIT_SPAN);
            q += nd;
        }
        *q++ = 'e';
        *q++ = sciExp < 0 ? '-' : '+';
        memcpy(q, &Pairs[2 * std::abs(sciExp)], 2);
        q += 2;
    }
    return (int)(q - out);
}

/* The text of the thousandths f of a time axis value: "" for 0, else the point and the digits of
 * f / 1000 without their trailing zeros (".5", ".25", ".125"); four bytes written for each. */
struct tFracText {
    char Txt[4];
    uint8_t Len;
};
constexpr std::array<tFracText, 1000> FracText = [] {
    std::array<tFracText, 1000> t{};
    for (int f = 0; f < 1000; f++) {
        const char d[4] = {'.', (char)('0' + f / 100), (char)('0' + f / 10 % 10), (char)('0' + f % 10)};
        t[(size_t)f] = {{d[0], d[1], d[2], d[3]}, (uint8_t)(f == 0 ? 0 : f % 100 == 0 ? 2 : f % 10 == 0 ? 3 : 4)};
    }
    return t;
}();

/* The text of a time axis value, a whole number k of milliseconds below 10^5 s (the double
 * nearest to k / 1000), or -1 for any other value. Such a value has a unique shortest decimal,
 * k 10^-3 with its trailing zeros cut: any other decimal of no more digits lies at least 10^-4
 * away, and the doubles there are less than 2^-35 apart; its fixed form is never longer than its
 * scientific one. Out of line, so that the other columns' conversion keeps its registers. */
[[gnu::noinline]] int thousandthsText(char* out, double v)
{
    if (!(v > 0 && v < 1e5))
        return -1;
    const uint32_t k = (uint32_t)(int64_t)(v * 1000.0 + 0.5);
    if ((double)k / 1000.0 != v)
        return -1;
    uint32_t whole = k / 1000;
    const uint32_t frac = k - 1000 * whole;
    char* q = out;
    if (whole >= 10) {
        char rev[8];
        int n = 0;
        do {
            rev[n++] = (char)('0' + whole % 10);
            whole /= 10;
        } while (whole);
        while (n)
            *q++ = rev[--n];
    } else {
        *q++ = (char)('0' + whole);
    }
    const tFracText& t = FracText[frac];
    memcpy(q, t.Txt, 4);
    return (int)(q - out) + t.Len;
}

} // namespace

int DStore_DoubleText(char* buf, double v)
{
    char out[DOUBLE_TEXT_ROOM];
    static_assert(DSTORE_DOUBLE_TEXT_MAX <= DOUBLE_TEXT_ROOM);
    const int n = doubleTextInto(out, v);
    memcpy(buf, out, DSTORE_DOUBLE_TEXT_MAX);
    return n;
}

namespace {

/* Longest text of one column: a double's shortest text, a 64-bit integer's 20 digits and sign. */
constexpr size_t COL_TEXT_MAX = DSTORE_DOUBLE_TEXT_MAX;
static_assert(sizeof(tDSOut::tText::Txt) >= 1 + COL_TEXT_MAX && sizeof(tDSOut::tText::Txt) >= 1 + DOUBLE_TEXT_ROOM);
/* A double's shortest text is at most 24 characters ("-2.2250738585072014e-308"): with the tab
 * before it, COL_TEXT_MAX bytes from the tab hold it. */
static_assert(COL_TEXT_MAX >= 1 + 24);

/* A value as std::to_chars writes it, at p (COL_TEXT_MAX bytes free); the end of the text. */
template <typename T>
char* putValue(char* p, const uint8_t* src)
{
    T v;
    memcpy(&v, src, sizeof v);
    return std::to_chars(p, p + COL_TEXT_MAX, v).ptr;
}

/* The kept text of a floating-point value (after the tab at last.Txt[0]) as putValue writes it. */
template <typename T>
void keepFloat(const uint8_t* src, tDSOut::tText& last)
{
    T v;
    memcpy(&v, src, sizeof v);
    uint64_t bits = 0;
    memcpy(&bits, src, sizeof v);
    if (bits != last.Bits) {
        char* const t = last.Txt + 1;
        if constexpr (std::is_same_v<T, double>) {
            last.Len = (uint8_t)doubleTextInto(t, v);
        } else {
            auto r = std::to_chars(t, t + COL_TEXT_MAX, v);
            last.Len = (uint8_t)(r.ptr - t);
        }
        last.Bits = bits;
    }
}

/* A floating-point value as putValue writes it, its text kept for the next record. */
template <typename T>
char* putFloat(char* p, const uint8_t* src, tDSOut::tText& last)
{
    keepFloat<T>(src, last);
    memcpy(p, last.Txt + 1, COL_TEXT_MAX);   /* a fixed size: a few moves; only Len bytes count */
    return p + last.Len;
}

/* A double of a later column with the tab before it, copied from the kept text at once. */
char* putTabDouble(char* p, const uint8_t* src, tDSOut::tText& last)
{
    keepFloat<double>(src, last);
    memcpy(p, last.Txt, COL_TEXT_MAX);
    return p + 1 + last.Len;
}

/* The first column, the time: most of its values are whole milliseconds, whose text is simpler. */
char* putTime(char* p, const uint8_t* src, tDSOut::tText& last)
{
    double v;
    memcpy(&v, src, sizeof v);
    uint64_t bits;
    memcpy(&bits, src, sizeof bits);
    if (bits != last.Bits) {
        int n = thousandthsText(last.Txt + 1, v);
        if (n < 0)
            n = doubleTextInto(last.Txt + 1, v);
        last.Len = (uint8_t)n;
        last.Bits = bits;
    }
    memcpy(p, last.Txt + 1, COL_TEXT_MAX);
    return p + last.Len;
}

/* The lines of k records at p; the end of the text. The columns are held in locals: the text is
 * written through char pointers, which might alias the record as far as the compiler knows. */
char* asciiLines(char* p, const uint8_t* src, int k, size_t recSize, const tDSColumn* const cols, size_t nCols,
                 tDSOut::tText* const last)
{
    for (int r = 0; r < k; r++, src += recSize) {
        const uint8_t* v = src;
        for (size_t i = 0; i < nCols; i++) {
            if (i)
                *p++ = '\t';
            switch (cols[i].Type) {
            case DDT_Double: p = putFloat<double>(p, v, last[i]); v += 8; break;
            case DDT_Float: p = putFloat<float>(p, v, last[i]); v += 4; break;
            case DDT_LLong: p = putValue<int64_t>(p, v); v += 8; break;
            case DDT_ULLong: p = putValue<uint64_t>(p, v); v += 8; break;
            case DDT_Int: p = putValue<int32_t>(p, v); v += 4; break;
            case DDT_UInt: p = putValue<uint32_t>(p, v); v += 4; break;
            case DDT_Short: p = putValue<int16_t>(p, v); v += 2; break;
            case DDT_UShort: p = putValue<uint16_t>(p, v); v += 2; break;
            case DDT_Char: p = putValue<int8_t>(p, v); v += 1; break;
            default: p = putValue<uint8_t>(p, v); v += 1; break;
            }
        }
        *p++ = '\n';
    }
    return p;
}

/* The same for records of doubles only (most result files): no type to look at per value. */
char* asciiLinesDouble(char* p, const uint8_t* src, int k, size_t nCols, tDSOut::tText* const last)
{
    for (int r = 0; r < k; r++) {
        p = putTime(p, src, last[0]);
        src += 8;
        for (size_t i = 1; i < nCols; i++, src += 8)
            p = putTabDouble(p, src, last[i]);
        *p++ = '\n';
    }
    return p;
}

int asciiWrite(tDSOut* o, int, const uint8_t* recs, int n)
{
    if (o->Err)
        return setErr(o, o->Err);
    const size_t nCols = o->Cols.size();
    if (o->LastText.size() != nCols)
        o->LastText.assign(nCols, tDSOut::tText{});
    /* Lines are written in room for their longest form, made for as many lines at a time as fit
     * in a flush, then cut to their length. */
    const size_t lineMax = nCols * (COL_TEXT_MAX + 1) + 1;
    const int perRoom = (int)std::max<size_t>(1, FLUSH_BYTES / lineMax);
    const tDSColumn* const cols = o->Cols.data();
    tDSOut::tText* const last = o->LastText.data();
    const size_t recSize = (size_t)o->RecSize;
    bool allDouble = nCols > 0 && recSize == 8 * nCols;
    for (size_t i = 0; i < nCols && allDouble; i++)
        allDouble = cols[i].Type == DDT_Double;
    for (int r0 = 0; r0 < n; r0 += perRoom) {
        const int k = std::min(perRoom, n - r0);
        const size_t start = o->Buf.size();
        o->Buf.resize(start + (size_t)k * lineMax);
        char* const room = reinterpret_cast<char*>(o->Buf.data() + start);
        const uint8_t* const src = recs + (size_t)r0 * recSize;
        char* const end = allDouble ? asciiLinesDouble(room, src, k, nCols, last)
                                    : asciiLines(room, src, k, recSize, cols, nCols, last);
        o->Buf.resize(start + (size_t)(end - room));
    }
    o->nRec += n;
    return o->Buf.size() >= FLUSH_BYTES ? rawFlush(o) : 0;
}

int rawClose(tDSOut* o)
{
    if (!o->Fp)
        return 0;
    int rv = rawFlush(o);
    if (rv == 0) {
        int e = Plat_FSync(fileno(o->Fp));
        if (e)
            rv = setErr(o, e);
    }
    errno = 0;
    if (fclose(o->Fp) != 0 && rv == 0)
        rv = setErr(o, errno);
    o->Fp = nullptr;
    if (!o->TmpPath.empty()) {
        if (rv == 0) {
            int e = Plat_Rename(o->TmpPath.c_str(), o->Path.c_str());
            if (e)
                rv = setErr(o, e);
        }
        if (rv != 0)
            Plat_Remove(o->TmpPath.c_str());
    }
    if (rv != 0)
        errno = o->Err;
    return rv;
}

/* ---------------- MDF ---------------- */

int mdfOpen(tDSOut* o, const char* path, int)
{
    o->Path = path;
    o->Err = 0;
    o->Mdf = mdf_Create();
    if (!o->Mdf) {
        errno = ENOMEM;
        return -1;
    }
    if (mdf_FileOpen(o->Mdf, path, "Kestrion", SimCoreInfo.Version) != 0) {
        int err = errno;
        mdf_Delete(o->Mdf);
        o->Mdf = nullptr;
        errno = err;
        return -1;
    }
    o->T0 = SysGetTime();
    return 0;
}

int mdfAddChannel(tDSOut* o, int ch, const tDSChanLayout* lay)
{
    if (ch < 0 || !o->Mdf) {
        errno = EINVAL;
        return -1;
    }
    tMdfStream* s = mdf_StreamOpen(o->Mdf, lay->RecSize, 0, lay->Compress & (MDF_ZIP | MDF_TRANSPOSE));
    if (!s)
        return -1;
    if (lay->HasSource)
        mdf_StreamCfgSource(s, lay->SrcName, lay->SrcPath, lay->SrcComment, lay->SrcType, 0);
    else
        mdf_StreamCfgSource(s, "Kestrion", "DataDict", nullptr, 4 /* tool */, 0);
    int rv = 0;
    if (lay->Cols) {
        uint32_t off = 0;
        for (size_t i = 0; i < lay->Cols->size(); i++) {
            const tDSColumn& c = (*lay->Cols)[i];
            tMdfChannel d;
            if (mdf_ChannelForType(&d, c.Name.c_str(), c.Unit.c_str(), c.Type, off) != 0) {
                rv = -1;
                continue;
            }
            if (i == 0) {   /* "Time" leads every sampled channel */
                d.ChType = MDF_CH_MASTER;
                d.SyncType = MDF_SYNC_TIME;
            }
            if (mdf_StreamAddChannelDesc(s, &d) != 0)
                rv = -1;
            off += (uint32_t)DDTypeInfo[c.Type].Size;
        }
    }
    if (lay->Meas) {
        for (size_t i = 0; i < lay->Meas->size(); i++) {
            const tDStoreMeasItem& m = (*lay->Meas)[i];
            if (mdf_StreamAddChannel(s, m.Meas, m.CompuMethod, (int64_t)(m.KindBase >> 32), i ? MDF_CH_VALUE : MDF_CH_MASTER,
                                     i ? MDF_SYNC_NONE : MDF_SYNC_TIME, 0) != 0)
                rv = -1;
        }
    }
    if ((size_t)ch >= o->Streams.size()) {
        o->Streams.resize((size_t)ch + 1, nullptr);
        o->StreamRec.resize((size_t)ch + 1, 0);
    }
    o->Streams[(size_t)ch] = s;
    o->StreamRec[(size_t)ch] = lay->RecSize;
    if (rv != 0) {
        errno = EINVAL;
        return -1;
    }
    /* the channels are readable from now on, even before the first record */
    if (mdf_StreamCfgComplete(s) != 0)
        return setErr(o, errno);
    return 0;
}

int mdfWrite(tDSOut* o, int ch, const uint8_t* recs, int n)
{
    if ((size_t)ch >= o->Streams.size() || !o->Streams[(size_t)ch]) {
        errno = EINVAL;
        return -1;
    }
    if (mdf_StreamWrite(o->Streams[(size_t)ch], recs, o->StreamRec[(size_t)ch], n) != n)
        return setErr(o, errno);
    o->nRec += n;
    return 0;
}

/* The records so far become linked data blocks, as the record formats hand theirs to the file. */
int mdfFlush(tDSOut* o)
{
    if (o->Err)
        return setErr(o, o->Err);
    if (o->Mdf && mdf_FileFlush(o->Mdf) != 0)
        return setErr(o, errno);
    return 0;
}

/* The value range of the master channel is that of the stored records. */
int mdfClose(tDSOut* o)
{
    if (!o->Mdf)
        return 0;
    int rv = mdf_FileCloseAtAppTime(o->Mdf, o->T0);
    int err = errno;
    mdf_Delete(o->Mdf);
    o->Mdf = nullptr;
    o->Streams.clear();
    o->StreamRec.clear();
    if (rv != 0)
        return setErr(o, err);
    return 0;
}

const tDSFormat fmtFortran = {"fortran", ".bin", "fortran", 0, 1, rawOpen, rawAddChannel, fortranWrite, rawFlush,
                              rawClose};
const tDSFormat fmtMdf = {"mdf", ".mf4", "mdf", 1, 1, mdfOpen, mdfAddChannel, mdfWrite, mdfFlush, mdfClose};

} // namespace

const tDSFormat DStoreFmt_Erg = {"erg", ".erg", "erg", 0, 1, rawOpen, rawAddChannel, ergWrite, rawFlush, rawClose};
const tDSFormat DStoreFmt_Ascii = {"ascii", ".dat", "ascii", 0, 0, rawOpen, asciiAddChannel, asciiWrite, rawFlush,
                                   rawClose};

const tDSFormat* DStoreFormat_Find(const char* name)
{
    static const tDSFormat* const all[] = {&DStoreFmt_Erg, &fmtFortran, &DStoreFmt_Ascii, &fmtMdf};
    if (!name)
        return nullptr;
    for (const tDSFormat* f : all)
        if (Str_CaseCmp(name, f->Name) == 0)
            return f;
    return nullptr;
}

tDSOut::~tDSOut()
{
    if (Fp)
        fclose(Fp);
    if (Mdf)
        mdf_Delete(Mdf);
}

void DStoreInfo_SetLayout(tInfo* inf, const tDSFormat* fmt, const std::vector<tDSColumn>& cols)
{
    InfoSetString(inf, "File.Format", fmt->Info);
    if (fmt->Binary)
        InfoSetString(inf, "File.ByteOrder", "LittleEndian");
    char key[64];
    for (size_t i = 0; i < cols.size(); i++) {
        snprintf(key, sizeof key, "File.At.%zu.Name", i + 1);
        InfoSetString(inf, key, cols[i].Name.c_str());
        snprintf(key, sizeof key, "File.At.%zu.Type", i + 1);
        InfoSetString(inf, key, DDictTypeName(cols[i].Type));
        snprintf(key, sizeof key, "File.At.%zu.Unit", i + 1);
        InfoSetString(inf, key, cols[i].Unit.c_str());
    }
}
