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
#include <cstring>
#include <filesystem>
#include <type_traits>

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

constexpr int POW5_MAX = 27;   /* 5^27 < 2^63 */
constexpr std::array<uint64_t, POW5_MAX + 1> Pow5 = [] {
    std::array<uint64_t, POW5_MAX + 1> t{};
    uint64_t p = 1;
    for (int k = 0; k <= POW5_MAX; k++, p *= 5)
        t[(size_t)k] = p;
    return t;
}();

/* floor(n / 2^s) and whether it is exact, for 0 <= s < 64 (DStore_DoubleText's range gives
 * s <= 60) and a quotient below 2^64: the low word alone decides the exactness. */
uint64_t shiftFloor(u128 n, int s, bool& exact)
{
    const uint64_t lo = (uint64_t)n, hi = (uint64_t)(n >> 64);
    exact = (lo & ((uint64_t(1) << s) - 1)) == 0;
    return (lo >> s) | ((hi << 1) << (63 - s));
}

/* Digits and exponent of the shortest decimal in the rounding interval of mv 2^e2 (the interval
 * bounds mp and mm as multiples of 2^e2), closest to the value, ties to even: the digit removal of
 * the Ryu algorithm (Adams 2018) on exactly scaled bounds. */
void shortestDigits(uint64_t mv, uint64_t mp, uint64_t mm, bool acceptBounds, int e2, int k,
                    uint64_t& digits, int& removed)
{
    /* floor(x 2^e2 10^k) as floor(x 5^k / 2^(-e2-k)) for the value and both bounds: x < 2^55,
     * 0 <= k <= 27 (x 5^k < 2^118) and -e2 - k >= 0 (the range of DStore_DoubleText); the bounds'
     * products from the value's (mp - mv and mv - mm are 1 or 2) */
    const u128 p5 = Pow5[(size_t)k];
    const u128 nr = (u128)mv * p5;
    const int s = -e2 - k;
    bool vrExact, vpExact, vmExact;
    uint64_t vr = shiftFloor(nr, s, vrExact);
    uint64_t vp = shiftFloor(nr + (u128)(mp - mv) * p5, s, vpExact);
    uint64_t vm = shiftFloor(nr - (u128)(mv - mm) * p5, s, vmExact);
    bool vrIsTrailingZeros = vrExact;
    bool vmIsTrailingZeros = acceptBounds && vmExact;
    if (!acceptBounds && vpExact)
        vp--;   /* the upper bound itself is not in the interval */
    removed = 0;
    if (!vmIsTrailingZeros && !vrIsTrailingZeros) {
        /* The common case: neither bound nor value ends on this scale, so the rounding needs only
         * the digits removed, and digits go in blocks (removing j is possible when j + 1 is). */
        bool roundUp = false;
        auto take = [&](uint64_t p10) {
            if (vp / p10 <= vm / p10)
                return false;
            roundUp = vr % p10 >= p10 / 2;
            vr /= p10;
            vp /= p10;
            vm /= p10;
            return true;
        };
        /* Most values keep 16 or 17 of their 18 or 19 digits: four is tried first, and only
         * where four go do eights and another four. */
        if (take(10000)) {
            removed += 4;
            while (take(100000000))
                removed += 8;
            if (take(10000))
                removed += 4;
        }
        if (take(100))
            removed += 2;
        if (take(10))
            removed += 1;
        digits = vr + (vr == vm || roundUp);
        return;
    }
    unsigned lastRemovedDigit = 0;
    for (;;) {
        const uint64_t vpDiv10 = vp / 10, vmDiv10 = vm / 10;
        if (vpDiv10 <= vmDiv10)
            break;
        const uint64_t vrDiv10 = vr / 10;
        vmIsTrailingZeros &= vm - 10 * vmDiv10 == 0;
        vrIsTrailingZeros &= lastRemovedDigit == 0;
        lastRemovedDigit = (unsigned)(vr - 10 * vrDiv10);
        vr = vrDiv10;
        vp = vpDiv10;
        vm = vmDiv10;
        removed++;
    }
    if (vmIsTrailingZeros) {
        for (;;) {
            const uint64_t vmDiv10 = vm / 10;
            if (vm - 10 * vmDiv10 != 0)
                break;
            const uint64_t vrDiv10 = vr / 10;
            vrIsTrailingZeros &= lastRemovedDigit == 0;
            lastRemovedDigit = (unsigned)(vr - 10 * vrDiv10);
            vr = vrDiv10;
            vp = vp / 10;
            vm = vmDiv10;
            removed++;
        }
    }
    if (vrIsTrailingZeros && lastRemovedDigit == 5 && vr % 2 == 0)
        lastRemovedDigit = 4;   /* exactly half way: to the even digit */
    digits = vr + ((vr == vm && (!acceptBounds || !vmIsTrailingZeros)) || lastRemovedDigit >= 5);
}

constexpr char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                         "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                         "8081828384858687888990919293949596979899";

/* The four digits of x < 10000: x / 100 as (x 5243) >> 19, exact below 43699. */
void fourDigits(char* o, uint32_t x)
{
    const uint32_t h = (x * 5243u) >> 19;
    memcpy(o, &Pairs[2 * h], 2);
    memcpy(o + 2, &Pairs[2 * (x - 100 * h)], 2);
}

/* The eight digits of n < 10^8, leading zeros included. */
void eightDigits(char* o, uint32_t n)
{
    const uint32_t h = n / 10000;
    fourDigits(o, h);
    fourDigits(o + 4, n - 10000 * h);
}

/* The decimal digits of d > 0 into out (DIGIT_BUF bytes: the digits, then zeros) in groups of
 * eight; their count. The copies have a fixed size: a few vector moves, no library call. */
constexpr int DIGIT_SPAN = 24;               /* three groups: the 20 digits of a 64-bit value */
constexpr int DIGIT_BUF = 2 * DIGIT_SPAN;    /* a span read from any digit stays inside */

int decimalDigits(uint64_t d, char* out)
{
    char tmp[DIGIT_BUF];
    char* const e = tmp + DIGIT_SPAN;
    memset(e, 0, DIGIT_SPAN);   /* the zeros after the digits; the groups fill what is read before */
    int groups = 0;
    while (d >= 100000000) {
        eightDigits(e - 8 * (groups + 1), (uint32_t)(d % 100000000));
        d /= 100000000;
        groups++;
    }
    const uint32_t top = (uint32_t)d;
    eightDigits(e - 8 * (groups + 1), top);
    /* digits of top >= 1 from its bit length: floor(log10) is bits 1233 / 4096 or one less */
    static constexpr uint32_t Pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    const int lg = ((32 - std::countl_zero(top)) * 1233) >> 12;
    const int nTop = lg + 1 - (top < Pow10[lg] ? 1 : 0);
    const int n = 8 * groups + nTop;
    memcpy(out, e - n, DIGIT_SPAN);
    return n;
}

} // namespace

int DStore_DoubleText(char* buf, double v)
{
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    const bool neg = (bits >> 63) != 0;
    const uint64_t mant = bits & ((uint64_t(1) << 52) - 1);
    const int ieeeExp = (int)((bits >> 52) & 0x7ff);
    char* p = buf;
    if (ieeeExp == 0 && mant == 0) {
        if (neg)
            *p++ = '-';
        *p++ = '0';
        return (int)(p - buf);
    }
    /* decimal exponent of the value from the binary one: 10^E <= |v| < 10^(E+2) */
    const int bexp = ieeeExp - 1023;
    const int E = (int)(((int64_t)bexp * 1262611) >> 22);   /* floor(bexp log10 2): E or E - 1 */
    /* Subnormals, infinities, NaNs, magnitudes below 1e-10 (the exact scaling would not fit in
     * 128 bits) and from 2^53 on (where the fixed form shows the exact integer): the library. */
    if (ieeeExp == 0 || ieeeExp == 0x7ff || E < -10 || bexp >= 53) {
        auto r = std::to_chars(buf, buf + DSTORE_DOUBLE_TEXT_MAX, v);
        return (int)(r.ptr - buf);
    }
    const uint64_t m2 = mant | (uint64_t(1) << 52);
    const int e2 = ieeeExp - 1075 - 2;   /* |v| = mv 2^e2 */
    const uint64_t mv = 4 * m2, mp = mv + 2;
    const uint64_t mm = mv - 1 - (mant != 0 || ieeeExp <= 1 ? 1 : 0);
    const bool acceptBounds = (m2 & 1) == 0;
    /* 18 or 19 digits to begin with (10^k |v| in [1e17, 1e19) with k = 17 - E): more than any
     * shortest form has, so that the digits removed decide the rounding */
    uint64_t digits;
    int removed;
    shortestDigits(mv, mp, mm, acceptBounds, e2, 17 - E, digits, removed);
    char dig[DIGIT_BUF];
    const int nd = decimalDigits(digits, dig);
    const int exp10 = E - 17 + removed;      /* value = digits 10^exp10 */
    const int sciExp = exp10 + nd - 1;
    const int sciExpDigits = std::abs(sciExp) >= 100 ? 3 : 2;
    const int sciLen = nd + (nd > 1 ? 1 : 0) + 2 + sciExpDigits;
    const int fixedLen = exp10 >= 0 ? nd + exp10 : sciExp >= 0 ? nd + 1 : nd + 1 - sciExp;
    /* Assembled with fixed-size copies in room to spare, then the first DSTORE_DOUBLE_TEXT_MAX
     * bytes go to buf. Where the fixed form is chosen it is at most as long as the scientific
     * one (below 2^53, exponent of two digits), so it has at most 5 trailing zeros (exp10 >= 0),
     * at most 16 digits before the point, and at most 3 zeros after "0." (sciExp >= -4). */
    char out[DIGIT_BUF] = {};   /* the longest assembly reaches 42 bytes: a sign, 16 digits, the point, a span */
    char* q = out;
    if (neg)
        *q++ = '-';
    if (fixedLen <= sciLen) {
        if (exp10 >= 0) {
            memcpy(q, dig, DIGIT_SPAN);
            memcpy(q + nd, "00000000", 8);
            q += nd + exp10;
        } else if (sciExp >= 0) {
            const int whole = sciExp + 1;
            memcpy(q, dig, DIGIT_SPAN);
            q[whole] = '.';
            memcpy(q + whole + 1, dig + whole, DIGIT_SPAN);
            q += nd + 1;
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
        const int a = std::abs(sciExp);
        if (a >= 100)
            *q++ = (char)('0' + a / 100);
        *q++ = (char)('0' + a / 10 % 10);
        *q++ = (char)('0' + a % 10);
    }
    static_assert(DSTORE_DOUBLE_TEXT_MAX <= sizeof out);
    memcpy(buf, out, DSTORE_DOUBLE_TEXT_MAX);
    return (int)(q - out);
}

namespace {

/* Longest text of one column: a double's shortest text, a 64-bit integer's 20 digits and sign. */
constexpr size_t COL_TEXT_MAX = DSTORE_DOUBLE_TEXT_MAX;
static_assert(sizeof(tDSOut::tText::Txt) >= COL_TEXT_MAX);

/* A value as std::to_chars writes it, at p (COL_TEXT_MAX bytes free); the end of the text. */
template <typename T>
char* putValue(char* p, const uint8_t* src)
{
    T v;
    memcpy(&v, src, sizeof v);
    return std::to_chars(p, p + COL_TEXT_MAX, v).ptr;
}

/* A floating-point value as putValue writes it, its text kept for the next record. */
template <typename T>
char* putFloat(char* p, const uint8_t* src, tDSOut::tText& last)
{
    T v;
    memcpy(&v, src, sizeof v);
    uint64_t bits = 0;
    memcpy(&bits, src, sizeof v);
    if (last.Len == 0 || bits != last.Bits) {
        if constexpr (std::is_same_v<T, double>) {
            last.Len = (uint8_t)DStore_DoubleText(last.Txt, v);
        } else {
            auto r = std::to_chars(last.Txt, last.Txt + COL_TEXT_MAX, v);
            last.Len = (uint8_t)(r.ptr - last.Txt);
        }
        last.Bits = bits;
    }
    memcpy(p, last.Txt, COL_TEXT_MAX);   /* a fixed size: a few moves; only Len bytes count */
    return p + last.Len;
}

int asciiWrite(tDSOut* o, int, const uint8_t* recs, int n)
{
    if (o->Err)
        return setErr(o, o->Err);
    const size_t nCols = o->Cols.size();
    if (o->LastText.size() != nCols)
        o->LastText.assign(nCols, tDSOut::tText{});
    /* Lines are written in room for their longest form, made for as many lines at a time as fit
     * in a flush, then cut to their length. The columns are held in locals: the text is written
     * through char pointers, which might alias the record as far as the compiler knows. */
    const size_t lineMax = nCols * (COL_TEXT_MAX + 1) + 1;
    const int perRoom = (int)std::max<size_t>(1, FLUSH_BYTES / lineMax);
    const tDSColumn* const cols = o->Cols.data();
    tDSOut::tText* const last = o->LastText.data();
    const size_t recSize = (size_t)o->RecSize;
    for (int r0 = 0; r0 < n; r0 += perRoom) {
        const int k = std::min(perRoom, n - r0);
        const size_t start = o->Buf.size();
        o->Buf.resize(start + (size_t)k * lineMax);
        char* const room = reinterpret_cast<char*>(o->Buf.data() + start);
        char* p = room;
        for (int r = r0; r < r0 + k; r++) {
            const uint8_t* src = recs + (size_t)r * recSize;
            for (size_t i = 0; i < nCols; i++) {
                if (i)
                    *p++ = '\t';
                switch (cols[i].Type) {
                case DDT_Double: p = putFloat<double>(p, src, last[i]); src += 8; break;
                case DDT_Float: p = putFloat<float>(p, src, last[i]); src += 4; break;
                case DDT_LLong: p = putValue<int64_t>(p, src); src += 8; break;
                case DDT_ULLong: p = putValue<uint64_t>(p, src); src += 8; break;
                case DDT_Int: p = putValue<int32_t>(p, src); src += 4; break;
                case DDT_UInt: p = putValue<uint32_t>(p, src); src += 4; break;
                case DDT_Short: p = putValue<int16_t>(p, src); src += 2; break;
                case DDT_UShort: p = putValue<uint16_t>(p, src); src += 2; break;
                case DDT_Char: p = putValue<int8_t>(p, src); src += 1; break;
                default: p = putValue<uint8_t>(p, src); src += 1; break;
                }
            }
            *p++ = '\n';
        }
        o->Buf.resize(start + (size_t)(p - room));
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
