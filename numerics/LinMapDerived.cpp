/*
 * Derived one-dimensional maps: the smooth cubic resampling of measured curves (with derivative
 * and running integral), and the algebra of characteristics that the suspension force elements
 * combine: sum (parallel), series, scaling and shifting along x. All maps made here are scalar.
 */
#include "numerics/LinMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

/* Reverses both input arrays while the resampler works on a falling axis, and restores them. */
class ReverseGuard {
public:
    // Flipping in the constructor and again in the destructor gives the caller the original order
    // back on any exit, exceptions included.
    ReverseGuard(double* x, float* y, int32_t n, bool active) : x_(x), y_(y), n_(n), active_(active)
    {
        flip();
    }
    ~ReverseGuard() { flip(); }
    ReverseGuard(const ReverseGuard&) = delete;
    ReverseGuard& operator=(const ReverseGuard&) = delete;

private:
    void flip()
    {
        if (active_) {
            std::reverse(x_, x_ + n_);
            std::reverse(y_, y_ + n_);
        }
    }
    double* x_;
    float* y_;
    int32_t n_;
    bool active_;
};

/* Slope estimate at interior point i. */
double pointSlope(const double* x, const float* y, int32_t i, double a)
{
    // A positive a takes the secant through both neighbours times a; zero or a negative a selects
    // the length-weighted form below.
    if (a > 0) {
        double dx = x[i + 1] - x[i - 1];
        /* Three equal x values have no secant; treated like the weighted form's degenerate case. */
        return dx != 0 ? a * ((double)y[i + 1] - y[i - 1]) / dx : 0.0;
    }
    double dxL = x[i] - x[i - 1], dyL = (double)y[i] - y[i - 1];
    double dxR = x[i + 1] - x[i], dyR = (double)y[i + 1] - y[i];
    // A jump on one side leaves the chord of the other side to decide alone, which also keeps the
    // last division away from zero.
    if (dxL == 0 && dxR == 0)
        return 0;
    if (dxL == 0)
        return dyR / dxR;
    if (dxR == 0)
        return dyL / dxL;
    // The result halves the angle between the two chords. For dxL = dxR = 1, dyL = 0 and dyR = 1
    // the lengths are 1 and 1.414, giving 1 / 2.414 = 0.414 rather than the mean 0.5.
    double lenL = std::sqrt(dxL * dxL + dyL * dyL), lenR = std::sqrt(dxR * dxR + dyR * dyR);
    return (dyL * lenR + dyR * lenL) / (dxL * lenR + dxR * lenL);
}

void clearOutputs(LinMap** outV, LinMap** outI, LinMap** outD)
{
    for (LinMap** out : {outV, outI, outD})
        if (out != nullptr)
            *out = nullptr;
}

/* The cubic resampling proper; x rises (possibly with equal neighbours), n >= 4. */
void cubicResample(const double* x, const float* y, int32_t n, double scale, int32_t* count,
                   int refine, double slopeFactor, LinMap** outV, LinMap** outI, LinMap** outD)
{
    double hMin = 1e9;
    bool anyWidth = false;
    int32_t zeroIv = -1;
    // hMin skips zero widths, so a jump cannot drive the refinement. zeroIv needs x[i] <= 0 < x[i
    // + 1], which at most one interval of a rising axis meets, and stays -1 if none does.
    for (int32_t i = 0; i + 1 < n; i++) {
        double h = x[i + 1] - x[i];
        if (h > 0) {
            anyWidth = true;
            hMin = std::min(hMin, h);
        }
        if (x[i] <= 0 && 0 < x[i + 1])
            zeroIv = i;
    }

    int32_t cnt = *count;
    if (cnt < 2) {
        clearOutputs(outV, outI, outD);
        return;
    }
    double range = x[n - 1] - x[0];
    double d = range / (cnt - 1);
    // For x = 0, 1, 2, 4 and a count of 5 the step 1 exceeds half the narrowest interval, 0.5, so
    // the count becomes 4 / 0.5 = 8 and the step 4 / 7. The caller finds the 8 in *count.
    if (refine && anyWidth && d > hMin / 2) {
        double refined = std::trunc(range / (hMin / 2));
        if (!(refined >= 2 && refined <= std::numeric_limits<int32_t>::max())) {
            clearOutputs(outV, outI, outD);
            return;
        }
        cnt = (int32_t)refined;
        *count = cnt;
        d = range / (cnt - 1);
    }

    // The end entries stay 0 and are never read. The first interval needs m[1] and m[2], which are
    // both interior points only from n = 4 on.
    std::vector<double> m((size_t)n, 0.0);
    for (int32_t i = 1; i + 1 < n; i++)
        m[(size_t)i] = pointSlope(x, y, i, slopeFactor);

    std::vector<double> xs((size_t)cnt);
    std::vector<float> vals((size_t)cnt), integ, deriv;
    if (outI != nullptr)
        integ.resize((size_t)cnt);
    if (outD != nullptr)
        deriv.resize((size_t)cnt);

    int32_t l = -1;
    double v = 1, E = 0, L = 0, w = 0, F = 0, t = 0, u = 0;
    double base = 0, offset = 0;
    for (int32_t k = 0; k < cnt; k++) {
        double xk = x[0] + k * d;
        xs[(size_t)k] = xk;
        // Coefficients are reloaded only when a sample reaches the next point. The loop can pass
        // several intervals at once, zero widths included, but stops at the last one, so a final
        // sample rounded past the end still uses it.
        if (l < 0 || (l < n - 2 && xk >= x[l + 1])) {
            int32_t nl = std::max(l, 0);
            while (nl < n - 2 && x[nl + 1] <= xk)
                nl++;
            l = nl;
            v = x[l + 1] - x[l];
            if (v < 1e-9)
                v = 1;
            E = y[l];
            L = y[l + 1];
            double prevW = w, prevF = F;
            // w and F are the end slopes times the width, because s runs from 0 to 1. The first
            // start slope extends the change from m[1] to m[2] backwards; the last end slope
            // repeats the change F - w of the interval loaded before.
            if (l == 0) {
                F = m[1] * v;
                w = (2 * m[1] - m[2]) * v;
            } else if (l == n - 2) {
                w = m[(size_t)n - 2] * v;
                F = prevF - prevW + w;
            } else {
                w = m[(size_t)l] * v;
                F = m[(size_t)l + 1] * v;
            }
            // The cubic u*s^3 + t*s^2 + w*s + E meets E at s = 0 and L at s = 1. With E = 0 and L
            // = w = F = 1, both t and u are 0 and a straight line remains.
            t = -3 * E + 3 * L - 2 * w - F;
            u = 2 * E - 2 * L + w + F;
            // Loading the interval around x = 0 sets offset to minus the sample before it, so the
            // final loop brings that sample to 0. If that interval is never loaded, offset stays
            // 0.
            if (outI != nullptr) {
                double prev = k > 0 ? integ[(size_t)k - 1] : 0.0;
                base = prev;
                if (l == zeroIv)
                    offset = -prev;
            }
        }
        double s = (xk - x[l]) / v;
        vals[(size_t)k] = (float)((((u * s + t) * s + w) * s + E) * scale);
        if (outD != nullptr)
            deriv[(size_t)k] = (float)(((3 * u * s + 2 * t) * s + w) * scale / v);
        if (outI != nullptr) {
            double I = s * (((u / 4 * s + t / 3) * s + w / 2) * s + E) * v;
            integ[(size_t)k] = (float)(vals[(size_t)k] > 0 ? base - I : base + I);
        }
    }
    if (outI != nullptr)
        for (float& value : integ)
            value = (float)(value + offset);

    if (outV != nullptr)
        *outV = LinMap_NewInt(xs.data(), vals.data(), cnt, 1);
    if (outI != nullptr)
        *outI = LinMap_NewInt(xs.data(), integ.data(), cnt, 1);
    if (outD != nullptr)
        *outD = LinMap_NewInt(xs.data(), deriv.data(), cnt, 1);
}

/* Merges two ascending sequences: the smaller next, equal values once, 1e10 for a used-up one. */
template <typename GetA, typename GetB>
std::vector<double> mergeAscending(int32_t na, GetA getA, int32_t nb, GetB getB)
{
    // {0, 1, 3} and {1, 2} give {0, 1, 2, 3}; a value repeated within one input stays repeated.
    std::vector<double> merged;
    merged.reserve((size_t)na + (size_t)nb);
    int32_t ia = 0, ib = 0;
    while (ia < na || ib < nb) {
        double a = ia < na ? getA(ia) : 1e10;
        double b = ib < nb ? getB(ib) : 1e10;
        if (a < b) {
            merged.push_back(a);
            ia++;
        } else if (b < a) {
            merged.push_back(b);
            ib++;
        } else {
            merged.push_back(a);
            ia++;
            ib++;
        }
    }
    return merged;
}

bool nonDecreasing(const std::vector<double>& v)
{
    for (size_t i = 0; i + 1 < v.size(); i++)
        if (v[i] > v[i + 1])
            return false;
    return true;
}

} // namespace

// Works on a double copy of x, so of the caller's arrays only y is reversed for a while. With
// fewer than four points the outputs are left untouched; a failed allocation still returns 0, so
// callers must test the output pointers.
int LinMap_NewCubicResample(const float* x, float* y, int32_t n, double scale, int32_t* count,
                            int refine, double slopeFactor, LinMap** outV, LinMap** outI,
                            LinMap** outD)
{
    if (n < 4)
        return -1;
    try {
        std::vector<double> xd(x, x + n);
        return LinMap_NewCubicResampleDbl(xd.data(), y, n, scale, count, refine, slopeFactor, outV,
                                          outI, outD);
    } catch (const std::bad_alloc&) {
        clearOutputs(outV, outI, outD);
        return 0;
    }
}

int LinMap_NewCubicResampleDbl(double* x, float* y, int32_t n, double scale, int32_t* count,
                               int refine, double slopeFactor, LinMap** outV, LinMap** outI,
                               LinMap** outD)
{
    if (n < 4)
        return -1;
    ReverseGuard order(x, y, n, x[1] < x[0]);
    try {
        cubicResample(x, y, n, scale, count, refine, slopeFactor, outV, outI, outD);
    } catch (const std::bad_alloc&) {
        clearOutputs(outV, outI, outD);
    }
    return 0;
}

// Both maps are linear between their points, so the sum needs a point wherever either one bends:
// points at 0, 10 and at 0, 5, 20 give 0, 5, 10, 20.
LinMap* LinMap_NewSum(const LinMap* a, const LinMap* b)
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    try {
        std::vector<double> xs = mergeAscending(
            a->count, [a](int32_t i) { return LinMap_GetXValue(a, i); },
            b->count, [b](int32_t i) { return LinMap_GetXValue(b, i); });
        if (xs.empty() || !nonDecreasing(xs))
            return nullptr;
        std::vector<float> ys(xs.size());
        for (size_t i = 0; i < xs.size(); i++)
            ys[i] = (float)(LinMap_Eval(a, xs[i]) + LinMap_Eval(b, xs[i]));
        return LinMap_NewInt(xs.data(), ys.data(), (int32_t)xs.size(), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Elements in series carry the same y and add their x, so the merge runs over the y values. If a
// reaches y = 10 at x = 5 and b at x = 2, the result has the point (7, 10).
LinMap* LinMap_NewSeries(const LinMap* a, const LinMap* b)
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    try {
        std::vector<double> ys = mergeAscending(
            a->count, [a](int32_t i) { return (double)a->pairs[(size_t)i].value; },
            b->count, [b](int32_t i) { return (double)b->pairs[(size_t)i].value; });
        if (ys.empty())
            return nullptr;
        std::vector<double> xs(ys.size());
        std::vector<float> yf(ys.size());
        for (size_t i = 0; i < ys.size(); i++) {
            xs[i] = LinMap_EvalInverse(a, ys[i]) + LinMap_EvalInverse(b, ys[i]);
            // This test must precede the order test, because comparisons with NaN are false and
            // nonDecreasing would let it through.
            if (!std::isfinite(xs[i]))
                return nullptr;
            yf[i] = (float)ys[i];
        }
        if (!nonDecreasing(xs))
            return nullptr;
        return LinMap_NewInt(xs.data(), yf.data(), (int32_t)xs.size(), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void LinMap_Scale(LinMap* map, double factor)
{
    /* All pairs: on a vector-valued map count is only the number of intervals. */
    for (LinMapPair& p : map->pairs) {
        p.value = (float)(p.value * factor);
        p.slope = (float)(p.slope * factor);
    }
}

void LinMap_ShiftX(LinMap** pmap, double dx, int insertOrigin)
{
    LinMap* map = *pmap;
    if (dx == 0)
        return;
    // A point (0, 0) goes in front: x = 0, 10 with dx = 5 becomes 0, 5, 15. This takes a new map,
    // so other pointers to the old one are dead afterwards, and *pmap is NULL if memory ran out.
    if (insertOrigin && dx > 0) {
        LinMap* shifted = nullptr;
        try {
            size_t n = (size_t)map->count + 1;
            std::vector<double> xs(n);
            std::vector<float> ys(n);
            xs[0] = 0;
            ys[0] = 0;
            for (int32_t i = 0; i < map->count; i++) {
                double xi = LinMap_GetXValue(map, i);
                xs[(size_t)i + 1] = xi + dx;
                ys[(size_t)i + 1] = (float)LinMap_Eval(map, xi);
            }
            shifted = LinMap_NewDbl(xs.data(), ys.data(), (int32_t)n, 0);
        } catch (const std::bad_alloc&) {
            shifted = nullptr;
        }
        LinMap_Delete(map);
        *pmap = shifted;
        return;
    }
    // The map moves in place here, and *pmap stays the same. Listed values must follow the two
    // ends; the pairs hold no x and stay.
    map->xStart += dx;
    map->xEnd += dx;
    if (map->invStep == 0)
        for (double& x : map->xValues)
            x += dx;
    map->hint.reset();   /* a shift keeps the order; the reset only keeps the rule simple */
}
