/*
 * Internal helpers of the numerics module shared by the map sources: the interval search and
 * the axis reductions, inline because they are the inner step of every evaluation.
 */
#ifndef KS_NUMERICS_NUMINT_H
#define KS_NUMERICS_NUMINT_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "numerics/MData.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace numint {

/* Interval index on an ascending array with the tie rule of the maps (see LookupUtil.cpp). */
template <typename T>
inline int32_t bsearchInterval(const T* a, int32_t n, T x)
{
    if (n <= 0)
        return 0;
    int32_t lo = 0, hi = n - 1;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo + 1) / 2;
        if (a[mid] > x)
            hi = mid - 1;
        else
            lo = mid;
    }
    int32_t cand = x > a[lo] ? lo + 1 : lo;
    return cand > 0 ? cand - 1 : 0;
}

/* Equidistant axis: index clamped to 0 .. count-1, local coordinate in steps. Below the start the
 * local coordinate stays negative, beyond the end it exceeds 1. The bounds are tested before the
 * conversion, so any x (also huge or NaN) gives a valid index. */
inline int32_t idxEquidist(double start, double invStep, int32_t count, double x, double* local)
{
    double u = (x - start) * invStep;
    int32_t i;
    if (!(u >= 0))
        i = 0;
    else if (u >= (double)count)
        i = count - 1;
    else
        i = (int32_t)u;
    *local = u - i;
    return i;
}

template <typename T>
inline int32_t idxListed(const T* values, int32_t count, double x, double* local)
{
    int32_t i = bsearchInterval<T>(values, count, (T)x);
    *local = x - (double)values[i];
    return i;
}

/* Reduction of a grid axis of the 2-D and 3-D lookup maps: index and fraction in [0, 1], the
 * nearest grid line outside the axis. */
inline void reduceGridAxis(double a, double start, double invStep, int32_t count,
                           const double* values, int32_t* idx, double* frac)
{
    if (invStep != 0) {
        /* The steps of the interval function and the clamping folded into one pass; inside the
         * axis first (never NaN, never with one point), where the answer is the same as below. */
        double u = (a - start) * invStep;
#if defined(__SSE2__)
        /* Inside is 0 <= u < count - 1, tested on the truncated index: every axis has a point
         * (count >= 1), and beyond int32 the truncation gives INT32_MIN, outside as unsigned. */
        if (u >= 0) {
            const int32_t i = _mm_cvttsd_si32(_mm_set_sd(u));
            if ((uint32_t)i < (uint32_t)(count - 1)) {
                *idx = i;
                *frac = u - i;
                return;
            }
        }
#else
        if (u >= 0 && u < (double)(count - 1)) {
            int32_t i = (int32_t)u;
            *idx = i;
            *frac = u - i;
            return;
        }
#endif
        if (u < 0) {
            *idx = 0;
            *frac = 0;
        } else if (u >= (double)(count - 1) || count < 2) {   /* one point: no neighbour, even for NaN */
            *idx = count - 1;
            *frac = 0;
        } else {
            int32_t i = u >= 0 ? (int32_t)u : 0;   /* NaN: index 0, fraction NaN */
            *idx = i;
            *frac = u - i;
        }
        return;
    }
    double u;
    int32_t i = idxListed(values, count, a, &u);
    if (u < 0) {
        u = 0;
        i = 0;
    }
    if (i >= count - 1) {
        *idx = count - 1;
        *frac = 0;
        return;
    }
    *idx = i;
    *frac = u != 0 ? u / (values[i + 1] - values[i]) : 0.0;
}

/* Axis value i of a lookup map or MData axis: start + i / invStep when equidistant, else the
 * listed value when there is one, else 0. */
inline double gridAxisValue(double start, double invStep, int32_t count,
                            const std::vector<double>& values, int32_t i)
{
    if (invStep != 0)
        return start + i / invStep;
    if (i >= 0 && i < count && (size_t)i < values.size())
        return values[(size_t)i];
    return 0;
}

template <typename T>
inline bool nonDecreasing(const T* x, int32_t n)
{
    for (int32_t i = 0; i + 1 < n; i++)
        if (x[i] > x[i + 1])
            return false;
    return true;
}

/* The first n values of an MData axis (by the MData's own rule) strictly increase. */
inline bool mdataAxisIncreasing(const MData* md, double (*get)(const MData*, int32_t), int32_t n)
{
    for (int32_t i = 1; i < n; i++)
        if (!(get(md, i) - get(md, i - 1) > 0))
            return false;
    return true;
}

/* a*b for counts, or -1 when the product leaves int32. */
inline int32_t mulCount(int64_t a, int64_t b)
{
    int64_t p = a * b;
    if (a < 0 || b < 0 || (a != 0 && p / a != b) || p > std::numeric_limits<int32_t>::max())
        return -1;
    return (int32_t)p;
}

/* Runs a constructor body; exhausted memory gives NULL, as the constructors promise. */
template <typename Fn>
auto guardedNew(Fn&& build) -> decltype(build())
{
    try {
        return build();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

/* Header of a binary map form, assembled field by field in the machine's byte order. */
class HeaderWriter {
public:
    template <typename V>
    void put(V v)
    {
        unsigned char b[sizeof(V)];
        std::memcpy(b, &v, sizeof(V));
        bytes_.insert(bytes_.end(), b, b + sizeof(V));
    }
    void putBytes(const uint8_t* b, size_t n) { bytes_.insert(bytes_.end(), b, b + n); }
    void putZeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

/* Reads the fields of a header that was read whole; with swap every field is byte-reversed
 * first (files written on a machine of the other byte order). */
class HeaderReader {
public:
    explicit HeaderReader(const unsigned char* b, bool swap = false) : p_(b), swap_(swap) {}
    template <typename V>
    V get()
    {
        unsigned char b[sizeof(V)];
        std::memcpy(b, p_, sizeof(V));
        if (swap_)
            std::reverse(b, b + sizeof(V));
        V v;
        std::memcpy(&v, b, sizeof(V));
        p_ += sizeof(V);
        return v;
    }
    void getBytes(uint8_t* b, size_t n)
    {
        std::memcpy(b, p_, n);
        p_ += n;
    }
    void skip(size_t n) { p_ += n; }

private:
    const unsigned char* p_;
    bool swap_;
};

/* Reads count elements of a binary stream, growing the array only by what arrived, so that a
 * hostile count can't make it allocate more than the stream holds. */
template <typename E>
bool readArray(FILE* fp, int64_t count, std::vector<E>& out)
{
    constexpr size_t kChunk = (64 * 1024) / sizeof(E) + 1;
    out.clear();
    if (count < 0)
        return false;
    size_t want = (size_t)count;
    while (out.size() < want) {
        size_t take = std::min(want - out.size(), kChunk);
        size_t old = out.size();
        out.resize(old + take);
        if (fread(out.data() + old, sizeof(E), take, fp) != take)
            return false;
    }
    return true;
}

} // namespace numint

#endif
