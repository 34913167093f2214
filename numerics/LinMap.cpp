/*
 * One-dimensional linear lookup map: construction from arrays or an MData, evaluation of
 * values, slopes, the integral and the inverse.
 *
 * Each (value, slope) pair lies in one 8-byte cell, so evaluation is one interval computation
 * (no search on an equidistant axis, one binary search on a listed one) and one multiply-add.
 */
#include "numerics/LinMap.h"
#include "numerics/numInt.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

using numint::guardedNew;
using numint::idxEquidist;
using numint::idxListed;
using numint::nonDecreasing;

namespace {

/* Whether the listed axis is non-decreasing, found once: only then does an interval with its
 * ends strictly around x name the interval the binary search would find. */
bool axisOrdered(const LinMap* map)
{
    int8_t o = map->hint.order.load(std::memory_order_relaxed);
    if (o == 0) {
        const double* a = map->xValues.data();
        o = 1;
        for (int32_t k = 0; k + 1 < map->count; k++)
            if (!(a[k] <= a[k + 1])) {
                o = -1;
                break;
            }
        map->hint.order.store(o, std::memory_order_relaxed);
    }
    return o > 0;
}

inline int32_t findInterval(const LinMap* map, double x, double* local)
{
    if (map->invStep != 0)
        return idxEquidist(map->xStart, map->invStep, map->count, x, local);
    const double* a = map->xValues.data();
    const int32_t n = map->count;
    /* strictly inside the last interval (never on a knot, never NaN): the answer the binary
     * search gives there; only an ordered axis keeps a hint, so its order needs no test here */
    const int32_t i = map->hint.last.load(std::memory_order_relaxed);
    if (i >= 0 && i + 1 < n && a[i] < x && x < a[i + 1]) {
        *local = x - a[i];
        return i;
    }
    const bool ordered = n > 0 && axisOrdered(map);
    if (ordered) {
        /* strictly beyond an end, likewise */
        int32_t k = -1;
        if (x > a[n - 1])
            k = n - 1;
        else if (x < a[0])
            k = 0;
        if (k >= 0) {
            *local = x - a[k];
            return k;
        }
    }
    const int32_t k = idxListed(a, n, x, local);
    if (ordered)
        map->hint.last.store(k, std::memory_order_relaxed);
    return k;
}

/* A flat piece (every piece of a one-point map) keeps its value for every x: at x = +-inf
 * value + local * slope would be NaN. */
inline double valueAt(const LinMapPair& p, double local)
{
    return p.slope != 0 ? p.value + local * p.slope : (double)p.value;
}

/* Sets up the axis of a new map from n >= 2 points; nAxis listed values are kept. False for an
 * equidistant axis without a finite, non-zero inverse step (equal ends). */
bool setAxis(LinMap* map, const double* x, int32_t n, int32_t nAxis, int axisMode)
{
    map->xStart = x[0];
    map->xEnd = x[n - 1];
    if (axisMode == 1) {
        map->invStep = (n - 1) / (map->xEnd - map->xStart);
        if (!std::isfinite(map->invStep) || map->invStep == 0)
            return false;
        map->intervalFn = LinMap_IdxEquidist;
    } else {
        map->invStep = 0;
        map->xValues.assign(x, x + nAxis);
        map->intervalFn = LinMap_IdxListed;
    }
    return true;
}

float pairSlope(const double* x, int32_t i, float y0, float y1, bool equidist)
{
    if (equidist)
        return y1 - y0;
    double dx = x[i + 1] - x[i];
    return dx == 0 ? 0.0f : (float)(((double)y1 - (double)y0) / dx);
}

} // namespace

int LinMap_IdxEquidist(const LinMap* map, double* x)
{
    return idxEquidist(map->xStart, map->invStep, map->count, *x, x);
}

int LinMap_IdxListed(const LinMap* map, double* x)
{
    return idxListed(map->xValues.data(), map->count, *x, x);
}

LinMap* LinMap_NewInt(const double* x, const float* y, int32_t n, int axisMode)
{
    if (n < 1 || x == nullptr || y == nullptr)
        return nullptr;
    double x1[2];
    float y1[2];
    if (n == 1) {
        /* A single point becomes a constant over one step. */
        x1[0] = x[0];
        x1[1] = x[0] + 1;
        y1[0] = y1[1] = y[0];
        x = x1;
        y = y1;
        n = 2;
        axisMode = 1;
    }
    return guardedNew([&]() -> LinMap* {
        auto map = std::make_unique<LinMap>();
        map->count = n;
        map->vectorSize = 1;
        map->pairCount = n;
        if (!setAxis(map.get(), x, n, n, axisMode))
            return nullptr;
        bool equidist = map->invStep != 0;
        map->pairs.resize((size_t)n);
        for (int32_t i = 0; i < n; i++) {
            map->pairs[(size_t)i].value = y[i];
            if (i + 1 < n)
                map->pairs[(size_t)i].slope = pairSlope(x, i, y[i], y[i + 1], equidist);
        }
        map->pairs[(size_t)n - 1].slope = map->pairs[(size_t)n - 2].slope;
        return map.release();
    });
}

LinMap* LinMap_NewDbl(const double* x, const float* y, int32_t n, int axisMode)
{
    if (n <= 0 || !nonDecreasing(x, n))
        return nullptr;
    return LinMap_NewInt(x, y, n, axisMode);
}

LinMap* LinMap_NewFlt(const float* x, const float* y, int32_t n, int axisMode)
{
    if (n <= 0)
        return nullptr;
    return guardedNew([&]() {
        std::vector<double> xd(x, x + n);
        return LinMap_NewDbl(xd.data(), y, n, axisMode);
    });
}

LinMap* LinMap_NewVecInt(const double* x, int32_t n, const float* values, int32_t m, int axisMode)
{
    if (n < 1 || m < 1 || x == nullptr || values == nullptr)
        return nullptr;
    return guardedNew([&]() -> LinMap* {
        double x1[2];
        std::vector<float> v1;
        if (n == 1) {
            x1[0] = x[0];
            x1[1] = x[0] + 1;
            v1.assign(values, values + m);
            v1.insert(v1.end(), values, values + m);
            x = x1;
            values = v1.data();
            n = 2;
            axisMode = 1;
        }
        int32_t pairCount = numint::mulCount(n - 1, m);
        if (pairCount < 0)
            return nullptr;
        auto map = std::make_unique<LinMap>();
        map->count = n - 1;
        map->vectorSize = m;
        map->pairCount = pairCount;
        if (!setAxis(map.get(), x, n, n - 1, axisMode))
            return nullptr;
        bool equidist = map->invStep != 0;
        map->pairs.resize((size_t)pairCount);
        for (int32_t j = 0; j + 1 < n; j++) {
            for (int32_t k = 0; k < m; k++) {
                size_t p = (size_t)j * (size_t)m + (size_t)k;
                float y0 = values[p], y1 = values[p + (size_t)m];
                map->pairs[p] = {y0, pairSlope(x, j, y0, y1, equidist)};
            }
        }
        return map.release();
    });
}

LinMap* LinMap_NewVecDbl(const double* x, int32_t n, const float* values, int32_t m, int axisMode)
{
    if (n <= 0 || !nonDecreasing(x, n))
        return nullptr;
    return LinMap_NewVecInt(x, n, values, m, axisMode);
}

LinMap* LinMap_NewVecFlt(const float* x, int32_t n, const float* values, int32_t m, int axisMode)
{
    if (n <= 0)
        return nullptr;
    return guardedNew([&]() {
        std::vector<double> xd(x, x + n);
        return LinMap_NewVecDbl(xd.data(), n, values, m, axisMode);
    });
}

LinMap* LinMap_NewFromMData(const MData* md, int axisMode)
{
    if (md == nullptr)
        return nullptr;
    int32_t n = md->x1Count;
    if (!numint::mdataAxisIncreasing(md, MData_GetX1Value, n))
        return nullptr;
    int32_t m = md->vectorSize;
    if (n < 1 || m < 1 || md->x1Values.size() < (size_t)n ||
        md->values.size() < (size_t)n * (size_t)m)
        return nullptr;
    if (m == 1)
        return LinMap_NewInt(md->x1Values.data(), md->values.data(), n, axisMode);
    return LinMap_NewVecInt(md->x1Values.data(), n, md->values.data(), m, axisMode);
}

LinMap* LinMap_Resample(const LinMap* map, int32_t n)
{
    if (map == nullptr || n <= 0)
        return nullptr;
    int32_t m = map->vectorSize;
    std::unique_ptr<MData, void (*)(MData*)> md(MData_New(n, 0, 0, m), MData_Delete);
    if (!md)
        return nullptr;
    return guardedNew([&]() {
        std::vector<double> out((size_t)(m > 0 ? m : 1));
        for (int32_t i = 0; i < n; i++) {
            /* One point: the start itself (the step formula would divide by zero). */
            double x = n > 1 ? (map->xEnd - map->xStart) / (n - 1) * i + map->xStart : map->xStart;
            MData_SetX1Value(md.get(), i, x);
            if (m == 1) {
                MData_SetValue(md.get(), i, 0, 0, 0, LinMap_Eval(map, x));
            } else {
                LinMap_EvalVec(map, x, out.data());
                for (int32_t k = 0; k < m; k++)
                    MData_SetValue(md.get(), i, 0, 0, k, out[(size_t)k]);
            }
        }
        return LinMap_NewFromMData(md.get(), 1);
    });
}

LinMap* LinMap_NewFromMDataResampled(const MData* md, int32_t n)
{
    std::unique_ptr<LinMap, void (*)(LinMap*)> listed(LinMap_NewFromMData(md, 0), LinMap_Delete);
    if (!listed)
        return nullptr;
    return LinMap_Resample(listed.get(), n);
}

LinMap* LinMap_Copy(const LinMap* map)
{
    if (map == nullptr)
        return nullptr;
    return guardedNew([&]() { return new LinMap(*map); });
}

void LinMap_Delete(LinMap* map)
{
    std::unique_ptr<LinMap> owned(map);
}

int32_t LinMap_GetCount(const LinMap* map)
{
    return map->count;
}

int32_t LinMap_GetVectorSize(const LinMap* map)
{
    return map->vectorSize;
}

double LinMap_GetXValue(const LinMap* map, int32_t i)
{
    return numint::gridAxisValue(map->xStart, map->invStep, map->count, map->xValues, i);
}

double LinMap_Eval(const LinMap* map, double x)
{
    double local;
    const LinMapPair& p = map->pairs[(size_t)findInterval(map, x, &local)];
    return valueAt(p, local);
}

void LinMap_EvalPair(const LinMap* a, const LinMap* b, double x, double* ya, double* yb)
{
    /* by bits: a start of -0 and one of +0 give different local coordinates at x = -0 */
    if (a->invStep != 0 && a->count == b->count &&
        std::bit_cast<uint64_t>(a->invStep) == std::bit_cast<uint64_t>(b->invStep) &&
        std::bit_cast<uint64_t>(a->xStart) == std::bit_cast<uint64_t>(b->xStart)) {
        double local;
        const size_t i = (size_t)idxEquidist(a->xStart, a->invStep, a->count, x, &local);
        *ya = valueAt(a->pairs[i], local);
        *yb = valueAt(b->pairs[i], local);
        return;
    }
    *ya = LinMap_Eval(a, x);
    *yb = LinMap_Eval(b, x);
}

void LinMap_EvalVec(const LinMap* map, double x, double* out)
{
    double local;
    int32_t m = map->vectorSize;
    const LinMapPair* p = map->pairs.data() + (size_t)findInterval(map, x, &local) * (size_t)m;
    for (int32_t k = 0; k < m; k++)
        out[k] = valueAt(p[k], local);
}

void LinMap_ValueBounds(const LinMap* map, double xMin, double xMax, double* lo, double* hi)
{
    constexpr double Inf = std::numeric_limits<double>::infinity();
    *lo = -Inf;
    *hi = Inf;
    const int32_t n = map->count;
    const bool equidist = map->invStep != 0;
    if (map->vectorSize != 1 || n < 2 || map->pairs.size() < (size_t)n ||
        (!equidist && map->xValues.size() < (size_t)n) || std::isnan(xMin) || std::isnan(xMax))
        return;
    /* only a rising axis puts x below the start on the first line and above the end on the last */
    if (equidist ? !(map->invStep > 0) : !axisOrdered(map))
        return;
    double a = Inf, b = -Inf;
    bool open = false;
    /* the values between local 0 and local t of pair k, with a margin far above the few ulps two
     * roundings of value + local * slope add; a flat piece gives its value exactly */
    auto take = [&](int32_t k, double t) {
        const LinMapPair& p = map->pairs[(size_t)k];
        const double v = p.value, s = p.slope;
        const double e = s != 0 ? v + t * s : v;
        if (!std::isfinite(v) || !std::isfinite(s) || !std::isfinite(e)) {
            open = true;
            return;
        }
        const double m = s != 0 ? 1e-9 * (std::fabs(v) + std::fabs(e - v) + std::fabs(s)) + 1e-300 : 0.0;
        a = std::min(a, std::min(v, e) - m);
        b = std::max(b, std::max(v, e) + m);
    };
    /* the intervals the range's x fall into (the index grows with x), each over its whole local
     * range [0, 1] steps or [0, dx] */
    auto index = [&](double x) {
        if (x == -Inf)
            return 0;
        if (x == Inf)
            return n - 1;
        double local;
        return (int)(equidist ? idxEquidist(map->xStart, map->invStep, n, x, &local)
                              : idxListed(map->xValues.data(), n, x, &local));
    };
    const int32_t kLo = index(xMin), kHi = index(xMax);
    for (int32_t k = kLo; k <= kHi && k + 1 < n; k++)
        take(k, equidist ? 1.0 : map->xValues[(size_t)k + 1] - map->xValues[(size_t)k]);
    if (kHi == n - 1)
        take(n - 1, 0.0);
    /* before the first point the first line continues, beyond the last the last one, each only
     * as far as the range reaches */
    const double x0 = map->xStart, x1 = equidist ? map->xEnd : map->xValues[(size_t)n - 1];
    if (xMin < x0)
        take(0, equidist ? (xMin - x0) * map->invStep : xMin - x0);
    if (xMax > x1)
        take(n - 1, equidist ? (xMax - map->xStart) * map->invStep - (n - 1) : xMax - x1);
    if (!open) {
        *lo = a;
        *hi = b;
    }
}

double LinMap_EvalSlope(const LinMap* map, double x)
{
    double local;
    const LinMapPair& p = map->pairs[(size_t)findInterval(map, x, &local)];
    return map->invStep != 0 ? p.slope * map->invStep : (double)p.slope;
}

void LinMap_EvalSlopeVec(const LinMap* map, double x, double* out)
{
    double local;
    int32_t m = map->vectorSize;
    const LinMapPair* p = map->pairs.data() + (size_t)findInterval(map, x, &local) * (size_t)m;
    double f = map->invStep != 0 ? map->invStep : 1.0;
    for (int32_t k = 0; k < m; k++)
        out[k] = p[k].slope * f;
}

double LinMap_EvalIntegral(const LinMap* map, double x)
{
    double local;
    int32_t i = findInterval(map, x, &local);
    const LinMapPair* p = map->pairs.data();
    double sum = (p[i].slope * local + p[i].value + p[i].value) * (local * 0.5);
    bool equidist = map->invStep != 0;
    if (equidist)
        sum /= map->invStep;   /* the local coordinate counts steps */
    for (int32_t k = 0; k < i; k++) {
        double width = equidist ? (map->xStart + (k + 1) / map->invStep) -
                                      (map->xStart + k / map->invStep)
                                : map->xValues[(size_t)k + 1] - map->xValues[(size_t)k];
        float vsum = p[k].value + p[k + 1].value;
        sum += width * 0.5 * vsum;
    }
    return sum;
}

double LinMap_EvalInverse(const LinMap* map, double y)
{
    const LinMapPair* p = map->pairs.data();
    int32_t n = map->count;
    int32_t i = 0;
    if (y <= p[0].value) {
        i = 0;
    } else if (y >= p[n - 1].value) {
        i = n - 1;
    } else {
        for (int32_t j = 0; j + 1 < n; j++) {
            if (p[j].value <= y && y <= p[j + 1].value) {
                i = j;
                break;
            }
        }
    }
    /* A flat interval has no single answer: its start is taken. */
    double t = p[i].slope != 0 ? (y - p[i].value) / p[i].slope : 0.0;
    if (map->invStep != 0)
        return (t + i) / map->invStep + map->xStart;
    return map->xValues[(size_t)i] + t;
}
