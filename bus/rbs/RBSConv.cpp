/*
 * Conversions between the data-dictionary value types, with optional factor, offset and limits:
 * the signal mapping, the quantity declaration and SecOC move values between quantities and
 * RBS variables through these. They keep no state.
 *
 * Integers convert to narrower integers by keeping their low bits; doubles go through a
 * truncation to 32 bits (8-, 16- and 32-bit signed destinations) or 64 bits (the others).
 */
#include "bus/rbs/RBS.h"
#include "bus/rbs/rbsInt.h"
#include "quantities/DDict.h"

#include <cstring>
#include <type_traits>

namespace {

/* A source value: an integer (sign- or zero-extended to 64 bits) or a double. */
struct SrcVal {
    bool    isInt;
    bool    isU64;     /* an ullong: i holds its bits */
    int64_t i;
    double  d;
};

template <typename T>
T load(const void* p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

/* plain: 4 and 5 are 32-bit integers; scaled (and variables) read them as doubles. */
SrcVal readSrc(const void* src, int type, bool plain)
{
    switch (type) {
    case DDT_Float: return {false, false, 0, load<float>(src)};
    case DDT_LLong: return {true, false, load<int64_t>(src), 0};
    case DDT_ULLong: return {true, true, static_cast<int64_t>(load<uint64_t>(src)), 0};
    case DDT_Long:
        if (plain)
            return {true, false, load<int32_t>(src), 0};
        break;
    case DDT_ULong:
        if (plain)
            return {true, false, load<uint32_t>(src), 0};
        break;
    case DDT_Int: return {true, false, load<int32_t>(src), 0};
    case DDT_UInt: return {true, false, load<uint32_t>(src), 0};
    case DDT_Short: return {true, false, load<int16_t>(src), 0};
    case DDT_UShort: return {true, false, load<uint16_t>(src), 0};
    case DDT_Char: return {true, false, load<int8_t>(src), 0};
    case DDT_UChar: return {true, false, load<uint8_t>(src), 0};
    default: break;
    }
    return {false, false, 0, load<double>(src)};
}

double asDouble(const SrcVal& s)
{
    if (!s.isInt)
        return s.d;
    return s.isU64 ? static_cast<double>(static_cast<uint64_t>(s.i)) : static_cast<double>(s.i);
}

template <typename D>
void store(void* dst, D v)
{
    memcpy(dst, &v, sizeof v);
}

template <typename D>
void fromDouble(void* dst, double v)
{
    if constexpr (std::is_floating_point_v<D>)
        store<D>(dst, static_cast<D>(v));
    else if constexpr (std::is_same_v<D, uint64_t>)
        store<D>(dst, rbsToU64(v));
    else if constexpr (std::is_same_v<D, int64_t>)
        store<D>(dst, rbsTrunc64(v));
    else if constexpr (std::is_same_v<D, uint32_t>)
        store<D>(dst, static_cast<uint32_t>(rbsTrunc64(v)));
    else
        store<D>(dst, static_cast<D>(static_cast<uint32_t>(rbsTrunc32(v))));
}

template <typename D>
void fromSrc(void* dst, const SrcVal& s)
{
    if (!s.isInt)
        fromDouble<D>(dst, s.d);
    else if constexpr (std::is_floating_point_v<D>)
        store<D>(dst, static_cast<D>(asDouble(s)));
    else
        store<D>(dst, static_cast<D>(static_cast<uint64_t>(s.i)));
}

template <typename D>
double readBack(const void* dst)
{
    return static_cast<double>(load<D>(dst));
}

template <typename D>
int convScaled(void* dst, const void* src, int srcType, int flags, double factor, double offset, double lo,
               double hi)
{
    SrcVal s = readSrc(src, srcType, false);
    if ((flags & 3) == 0) {
        fromSrc<D>(dst, s);
    } else {
        double v = asDouble(s);
        if (flags & 1)
            v *= factor;
        if (flags & 2)
            v += offset;
        fromDouble<D>(dst, v);
    }
    /* The limits act on the converted value, as it reads back from the destination. */
    const double r = readBack<D>(dst);
    if ((flags & 4) && lo > r)
        fromDouble<D>(dst, lo);
    else if ((flags & 8) && hi < r)
        fromDouble<D>(dst, hi);
    return 0;
}

template <typename D>
int conv(void* dst, const void* src, int srcType)
{
    fromSrc<D>(dst, readSrc(src, srcType, true));
    return 0;
}

} // namespace

#define RBS_CONV_PAIR(Name, Type)                                                                      \
    int RBS_ConvScaled##Name(void* dst, const void* src, int srcType, int flags, double factor,        \
                             double offset, double lo, double hi)                                       \
    {                                                                                                   \
        return convScaled<Type>(dst, src, srcType, flags, factor, offset, lo, hi);                      \
    }                                                                                                   \
    int RBS_Conv##Name(void* dst, const void* src, int srcType)                                         \
    {                                                                                                   \
        return conv<Type>(dst, src, srcType);                                                           \
    }

RBS_CONV_PAIR(Char, int8_t)
RBS_CONV_PAIR(UChar, uint8_t)
RBS_CONV_PAIR(Short, int16_t)
RBS_CONV_PAIR(UShort, uint16_t)
RBS_CONV_PAIR(Int, int32_t)
RBS_CONV_PAIR(UInt, uint32_t)
RBS_CONV_PAIR(LLong, int64_t)
RBS_CONV_PAIR(ULLong, uint64_t)
RBS_CONV_PAIR(Float, float)
RBS_CONV_PAIR(Double, double)

void rbsStoreDouble(void* dst, int type, double v)
{
    switch (type) {
    case DDT_Float: fromDouble<float>(dst, v); break;
    case DDT_LLong: fromDouble<int64_t>(dst, v); break;
    case DDT_ULLong: fromDouble<uint64_t>(dst, v); break;
    case DDT_Int: fromDouble<int32_t>(dst, v); break;
    case DDT_UInt: fromDouble<uint32_t>(dst, v); break;
    case DDT_Short: fromDouble<int16_t>(dst, v); break;
    case DDT_UShort: fromDouble<uint16_t>(dst, v); break;
    case DDT_Char: fromDouble<int8_t>(dst, v); break;
    case DDT_UChar: fromDouble<uint8_t>(dst, v); break;
    default: store<double>(dst, v); break;
    }
}

double rbsReadDouble(const void* src, int type)
{
    return asDouble(readSrc(src, type, false));
}

int32_t rbsReadInt(const void* src, int type)
{
    SrcVal s = readSrc(src, type, false);
    return s.isInt ? static_cast<int32_t>(static_cast<uint32_t>(s.i)) : rbsTrunc32(s.d);
}
