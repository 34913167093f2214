/*
 * Signal values and bit layout: moving a signal's raw bits between PDU bytes and its
 * little-endian raw buffer in both byte orders, and decoding a received raw value into the
 * signal's RBS variable (sign extension, invalid value, state, conversion ranges).
 *
 * These run for every signal and PDU in every cycle: byte by byte, no allocation. Start bits and
 * sizes come from description files, so every byte index is checked against the buffer length:
 * bits outside the buffer read as 0 and are not written.
 */
#include "bus/rbs/RBS.h"
#include "bus/rbs/rbsInt.h"

#include <cmath>
#include <cstring>

namespace {

/* Byte and bit of a signal's least significant bit; dir is the step to its next byte. */
struct BitLoc {
    int64_t q;
    int     s;
    int     dir;
};

BitLoc locate(int startBit, int64_t n, int byteOrder)
{
    /* Floor division: a negative start bit lies before byte 0. */
    int64_t q = static_cast<int64_t>(startBit) >> 3;
    int s = startBit & 7;
    if (byteOrder != 1)
        return {q, s, 1};
    if (s + 1 >= n) {
        s = static_cast<int>(s - n + 1);
    } else {
        q += (n - s + 6) / 8;
        s = static_cast<int>((((s - n + 1) % 8) + 8) % 8);
    }
    return {q, s, -1};
}

inline unsigned byteAt(const unsigned char* buf, int len, int64_t idx)
{
    return (idx >= 0 && idx < len) ? buf[idx] : 0u;
}

/* The common case: a signal of at most 64 bits whose bytes, with its bit offset, fit one 64-bit
 * word and lie inside the buffer. Its bytes in signal order become the word's bytes. */
inline bool fitsWord(const BitLoc& L, int nBits, int len, int* touched)
{
    const int t = (L.s + nBits + 7) >> 3;
    const int64_t lastIdx = L.q + static_cast<int64_t>(L.dir) * (t - 1);
    *touched = t;
    return t <= 8 && L.q >= 0 && L.q < len && lastIdx >= 0 && lastIdx < len;
}

inline uint64_t loadWord(const unsigned char* buf, const BitLoc& L, int touched)
{
    uint64_t w = 0;
    const unsigned char* p = buf + L.q;
    for (int j = 0; j < touched; j++, p += L.dir)
        w |= static_cast<uint64_t>(*p) << (8 * j);
    return w;
}

inline uint64_t lowMask(int nBits)
{
    return nBits >= 64 ? ~0ull : (1ull << nBits) - 1;
}

/* Most signals are one to eight bytes: copied inline rather than through a library call. */
inline void copyBytes(unsigned char* d, const unsigned char* s, int n)
{
    switch (n) {
    case 1: d[0] = s[0]; return;
    case 2: std::memcpy(d, s, 2); return;
    case 4: std::memcpy(d, s, 4); return;
    case 8: std::memcpy(d, s, 8); return;
    default: std::memcpy(d, s, static_cast<size_t>(n)); return;
    }
}

} // namespace

void RBS_Bits_Get(unsigned char* dst, const unsigned char* src, int srcLen, int startBit, int nBits, int byteOrder)
{
    if (nBits <= 0 || dst == nullptr)
        return;
    if (src == nullptr)
        srcLen = 0;
    /* Whole bytes in Intel order are the buffer's bytes as they stand. */
    if (byteOrder != 1 && ((startBit | nBits) & 7) == 0 && startBit >= 0 && (startBit >> 3) <= srcLen - (nBits >> 3)) {
        copyBytes(dst, src + (startBit >> 3), nBits >> 3);
        return;
    }
    const BitLoc L = locate(startBit, nBits, byteOrder);
    const int nBytes = static_cast<int>((static_cast<int64_t>(nBits) + 7) / 8);
    const int rest = nBits % 8;
    int touched;
    if (nBits <= 64 && fitsWord(L, nBits, srcLen, &touched)) {
        const uint64_t v = (loadWord(src, L, touched) >> L.s) & lowMask(nBits);
        for (int k = 0; k < nBytes; k++)
            dst[k] = static_cast<unsigned char>(v >> (8 * k));
        return;
    }
    int64_t idx = L.q;
    if (L.s == 0) {
        for (int k = 0; k < nBytes; k++, idx += L.dir)
            dst[k] = static_cast<unsigned char>(byteAt(src, srcLen, idx));
    } else {
        int left = nBits;
        for (int k = 0; k < nBytes; k++, idx += L.dir, left -= 8) {
            unsigned b = byteAt(src, srcLen, idx) >> L.s;
            if (left > 8 - L.s)
                b |= byteAt(src, srcLen, idx + L.dir) << (8 - L.s);
            dst[k] = static_cast<unsigned char>(b);
        }
    }
    if (rest)
        dst[nBytes - 1] &= static_cast<unsigned char>((1u << rest) - 1);
}

unsigned char* RBS_Bits_Set(unsigned char* dst, int dstLen, const unsigned char* src, int startBit, int nBits,
                            int byteOrder)
{
    if (nBits <= 0 || dst == nullptr || src == nullptr)
        return nullptr;
    if (byteOrder != 1 && ((startBit | nBits) & 7) == 0 && startBit >= 0 && (startBit >> 3) <= dstLen - (nBits >> 3)) {
        copyBytes(dst + (startBit >> 3), src, nBits >> 3);
        return dst + (startBit >> 3) + (nBits >> 3) - 1;
    }
    const BitLoc L = locate(startBit, nBits, byteOrder);
    const int64_t srcBytes = (static_cast<int64_t>(nBits) + 7) / 8;
    int t;
    if (nBits <= 64 && fitsWord(L, nBits, dstLen, &t)) {
        uint64_t v = 0;
        for (int k = 0; k < srcBytes; k++)
            v |= static_cast<uint64_t>(src[k]) << (8 * k);
        const uint64_t m = lowMask(nBits) << L.s;
        const uint64_t w = (loadWord(dst, L, t) & ~m) | ((v << L.s) & m);
        unsigned char* p = dst + L.q;
        for (int j = 0; j < t; j++, p += L.dir)
            *p = static_cast<unsigned char>(w >> (8 * j));
        return p - L.dir;
    }
    const int64_t touched = (L.s + static_cast<int64_t>(nBits) + 7) / 8;
    unsigned char* last = nullptr;
    int64_t idx = L.q;
    for (int64_t j = 0; j < touched; j++, idx += L.dir) {
        if (idx < 0 || idx >= dstLen)
            continue;
        /* The value bit that lands on bit 0 of this byte (negative in the first byte). */
        const int64_t lo = 8 * j - L.s;
        const int bStart = lo < 0 ? static_cast<int>(-lo) : 0;
        const int bEnd = (nBits - lo) < 8 ? static_cast<int>(nBits - lo) : 8;
        const unsigned mask = ((1u << bEnd) - 1) & ~((1u << bStart) - 1);
        unsigned v;
        if (lo < 0) {
            v = static_cast<unsigned>(src[0]) << bStart;
        } else {
            const int64_t k = lo >> 3;
            const int r = static_cast<int>(lo & 7);
            v = static_cast<unsigned>(src[k]) >> r;
            if (r && k + 1 < srcBytes)
                v |= static_cast<unsigned>(src[k + 1]) << (8 - r);
        }
        dst[idx] = static_cast<unsigned char>((dst[idx] & ~mask) | (v & mask));
        last = &dst[idx];
    }
    return last;
}

/* Bytes of the integer a signal's raw value is compared and read in. */
static int rawWidth(int dataType, int bitSize)
{
    switch (dataType) {
    case RBS_DT_INT8:
    case RBS_DT_UINT8: return 1;
    case RBS_DT_INT16:
    case RBS_DT_UINT16: return 2;
    case RBS_DT_INT32:
    case RBS_DT_UINT32:
    case RBS_DT_FLOAT32: return 4;
    case RBS_DT_INT64:
    case RBS_DT_UINT64:
    case RBS_DT_FLOAT64: return 8;
    default: return bitSize <= 8 ? 1 : bitSize <= 16 ? 2 : bitSize <= 32 ? 4 : 8;
    }
}

static bool isInvalid(const tRBSSignal* sig)
{
    if (!(sig->invFlags & 1))
        return false;
    if (sig->dataType == RBS_DT_FLOAT32) {
        float a, b;
        memcpy(&a, sig->raw, 4);
        memcpy(&b, sig->invalidValue, 4);
        return a == b;
    }
    if (sig->dataType == RBS_DT_FLOAT64) {
        double a, b;
        memcpy(&a, sig->raw, 8);
        memcpy(&b, sig->invalidValue, 8);
        return a == b;
    }
    return memcmp(sig->raw, sig->invalidValue, rawWidth(sig->dataType, sig->bitSize)) == 0;
}

static double rawToDouble(const tRBSSignal* sig)
{
    uint64_t r;
    memcpy(&r, sig->raw, 8);
    switch (sig->dataType) {
    case RBS_DT_INT8: return static_cast<int8_t>(r);
    case RBS_DT_UINT8: return static_cast<uint8_t>(r);
    case RBS_DT_INT16: return static_cast<int16_t>(r);
    case RBS_DT_UINT16: return static_cast<uint16_t>(r);
    case RBS_DT_INT32: return static_cast<int32_t>(r);
    case RBS_DT_UINT32: return static_cast<uint32_t>(r);
    case RBS_DT_INT64: return static_cast<double>(static_cast<int64_t>(r));
    case RBS_DT_UINT64: return static_cast<double>(r);
    case RBS_DT_FLOAT32: {
        float f;
        memcpy(&f, sig->raw, 4);
        return f;
    }
    case RBS_DT_FLOAT64: {
        double d;
        memcpy(&d, sig->raw, 8);
        return d;
    }
    default:
        switch (rawWidth(sig->dataType, sig->bitSize)) {
        case 1: return static_cast<uint8_t>(r);
        case 2: return static_cast<uint16_t>(r);
        case 4: return static_cast<uint32_t>(r);
        default: return static_cast<double>(r);
        }
    }
}

double RBS_Signal_Decode(uint8_t validCode, uint8_t invalidCode, tRBSSignal* sig, tRBSNameEntry* var)
{
    const bool invalid = isInvalid(sig);
    switch (sig->dataType) {
    case RBS_DT_INT8:
    case RBS_DT_INT16:
    case RBS_DT_INT32:
    case RBS_DT_INT64:
        if (sig->bitSize > 0 && sig->bitSize < 64) {
            uint64_t r;
            memcpy(&r, sig->raw, 8);
            if (r & (1ull << (sig->bitSize - 1))) {
                r |= ~0ull << sig->bitSize;
                memcpy(sig->raw, &r, 8);
            }
        }
        break;
    default: break;
    }
    double v = rawToDouble(sig);
    sig->state = invalid ? invalidCode : validCode;
    if (invalid)
        return v;
    if ((sig->compuMethod == RBS_CM_LINEAR || sig->compuMethod == RBS_CM_SCALE_LINEAR) && sig->coding) {
        for (int i = 0; i < sig->nCoding; i++) {
            const tRBSCoding& c = sig->coding[i];
            if ((std::isnan(c.rawMin) || c.rawMin <= v) && (std::isnan(c.rawMax) || c.rawMax >= v)) {
                if (c.factor != 1)
                    v *= c.factor;
                if (c.offset != 0)
                    v += c.offset;
                break;
            }
        }
    }
    if (var)
        rbsStoreDouble(&var->value, var->type, v);
    return v;
}

static void rxBits(tRBS* rbs, tRBSSignal* sig, const unsigned char* data, int len, int startBit, uint8_t pduState)
{
    const uint8_t noUpd = rbs->sigStateCode[RBS_SS_NoUpdate];
    memset(sig->raw, 0, sizeof sig->raw);
    RBS_Bits_Get(sig->raw, data, len, startBit, sig->bitSize, sig->byteOrder);
    if (sig->state != noUpd && pduState != noUpd)
        RBS_Signal_Decode(rbs->sigStateCode[RBS_SS_Valid], rbs->sigStateCode[RBS_SS_Invalid], sig, sig->value);
}

void RBS_Signal_RxBits(tRBS* rbs, tRBSSignal* sig, const unsigned char* data, int len, int startBit, int,
                       uint8_t pduState)
{
    if (rbs && sig && sig->value && sig->bitSize <= 64)
        rxBits(rbs, sig, data, len, startBit, pduState);
}

int RBS_PDU_RxSignals(tRBS* rbs, void* ctx, tRBSPDU* pdu, const unsigned char* data, int len)
{
    if (rbs == nullptr || pdu == nullptr)
        return 0;
    const uint8_t noUpd = rbs->sigStateCode[RBS_SS_NoUpdate];
    for (int i = 0; i < pdu->nItems; i++) {
        auto* sig = static_cast<tRBSSignal*>(pdu->items[i]);
        if (sig == nullptr)
            continue;
        sig->state = rbs->sigStateCode[RBS_SS_Valid];
        if (sig->updateBit >= 0) {
            unsigned char bit = 0;
            RBS_Bits_Get(&bit, data, len, sig->updateBit, 1, 0);
            if (bit == 0)
                sig->state = noUpd;
        }
        /* The selector is read from its variable: one listed later still holds the previous
         * reception. */
        bool present = true;
        if (sig->role == RBS_SIG_Muxed) {
            const tRBSSignal* sel = sig->selector;
            present = sel && sel->value && rbsReadInt(&sel->value->value, sel->value->type) == sig->muxValue;
        }
        if (present && sig->value && sig->bitSize <= 64)
            rxBits(rbs, sig, data, len, sig->startBit, pdu->state);
        if (sig->hookFunc.func)
            reinterpret_cast<tRBSHookFunc>(sig->hookFunc.func)(rbs, ctx, &sig->hookFunc.bind);
    }
    return 0;
}
