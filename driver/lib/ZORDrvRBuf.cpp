/*
 * Ring buffers and driving-performance helpers; see ZORDrvRBuf.h.
 */
#include "driver/lib/ZORDrvRBuf.h"

#include "driver/lib/ZORDrvCourse.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/ZORDrvNum.h"
#include "numerics/DetMath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// The size is a power of two, so ANDing with 1023 wraps an index at both ends of the array: 1024
// becomes 0 and -1 becomes 1023.
constexpr int kMask = ZORDrvRBuf_Size - 1;

// Head can be numerically below Tail after a wrap, and the mask corrects the difference: Head 5
// and Tail 1020 give -1015 & 1023 = 9 samples.
int count(const tZORDrvRBuf* rb)
{
    return (rb->Head - rb->Tail) & kMask;
}

// Turns a position counted from the oldest sample into an array slot. k is not checked, so callers
// keep it within 0 to count - 1.
int slot(const tZORDrvRBuf* rb, int k)
{
    return (rb->Tail + k) & kMask;
}

double timeAt(const tZORDrvRBuf* rb, int k)
{
    return rb->t[slot(rb, k)];
}

// Needs at least one stored sample. On an empty buffer it would read a stale slot, which is why
// the callers test count first.
double newestTime(const tZORDrvRBuf* rb)
{
    return rb->t[(rb->Head - 1) & kMask];
}

/* Stores a sample at the head, dropping the oldest one when full. */
void store(tZORDrvRBuf* rb, double t, double v)
{
    rb->t[rb->Head] = t;
    // The present Offset is taken off here and the Offset of the time of reading is added back.
    // With Offset 2, a value 5 is kept as 3; after a shift by 1 it reads as 6, while a value
    // stored after the shift reads as given.
    rb->v[rb->Head] = v - rb->Offset;
    rb->Head = (rb->Head + 1) & kMask;
    // Head meeting Tail would mean an empty buffer, so a full one gives up its oldest sample here.
    // Positions counted from the tail then point one sample later, iHint included.
    if (rb->Head == rb->Tail)
        rb->Tail = (rb->Tail + 1) & kMask;
}

/* The interval [time(k), time(k+1)) holding t, counted from the tail; at least 2. */
int findInterval(tZORDrvRBuf* rb, int n, double t)
{
    // Successive lookups tend to fall close together, so the last interval, the next one and the
    // one before are tried before searching. The hint may be out of date after the tail has moved,
    // so each trial checks it against n.
    const int b = rb->iHint;
    int k = -1;
    if (b >= 0 && b + 1 < n && timeAt(rb, b) <= t && t < timeAt(rb, b + 1))
        k = b;
    else if (b >= 0 && b + 2 < n && timeAt(rb, b + 1) <= t && t < timeAt(rb, b + 2))
        k = b + 1;
    else if (b >= 1 && b < n && timeAt(rb, b - 1) <= t && t < timeAt(rb, b))
        k = b - 1;
    else {
        // Finds the last sample whose time is not after t. The midpoint is rounded up so that lo =
        // m always makes progress. With times 0, 1, 2, 3 and t = 1.5, m = 2 is too late, then m =
        // 1 fits and k = 1. A t before the oldest sample ends at 0, one beyond the newest at n -
        // 1.
        int lo = 0, hi = n - 1;
        while (hi > lo) {
            const int m = (lo + hi + 1) / 2;
            if (timeAt(rb, m) > t)
                hi = m - 1;
            else
                lo = m;
        }
        k = lo;
    }
    // The cubic reads two samples before the interval start, so a lower k is raised to 2. An
    // earlier t is then extrapolated from the first samples. This relies on n being at least 4,
    // which the caller has checked.
    if (k <= 1) {
        ZORDrv_Log(327, "RBUF, Buffer too small (tget=%g)!\n", t);
        ZORDrv_Log(10, "Function: ZORDrv_RBufGet");
        k = 2;
    }
    rb->iHint = k;
    return k;
}

double valueAt(const tZORDrvRBuf* rb, int k)
{
    return rb->v[slot(rb, k)];
}

}  // namespace

int ZORDrv_RBufCount(const tZORDrvRBuf* rb)
{
    return count(rb);
}

// Fills the buffer with the constant v at t - 4 dt up to t, so that a lookup straight afterwards
// finds the four samples interpolation needs.
int ZORDrv_RBufInit(tZORDrvRBuf* rb, int tag, double t, double dt, double v)
{
    rb->Tag = tag;
    rb->Tail = 0;
    rb->Head = 1;
    rb->iHint = 0;
    rb->Offset = 0;
    rb->Integral = 0;
    rb->ExtPhase = 0;
    // The first sample is written directly, since the loop below compares with newestTime, which
    // needs one to exist. With dt = 0 the later times are not newer and just this sample remains.
    rb->t[0] = t - 4 * dt;
    rb->v[0] = v;
    for (int k = 3; k >= 0; k--) {
        const double tk = t - k * dt;
        if (tk > newestTime(rb))
            store(rb, tk, v);
    }
    rb->CandT = t;
    rb->CandV = v;
    return 0;
}

void ZORDrv_RBufInitHist(tZORDrvRBuf* rb, int tag, double t, double dt, double T, double v)
{
    rb->Tag = tag;
    rb->Tail = rb->Head = rb->iHint = 0;
    rb->Offset = 0;
    rb->ExtPhase = 0;
    rb->CandT = rb->CandV = 0;
    /* More than the buffer holds would only be dropped again; a step of 0 or below gives one
     * sample. */
    double span = dt > 0 ? T / dt : 0;
    // The negated test also catches a NaN, which every ordinary comparison would let through.
    if (!(span >= 0))
        span = 0;
    // Ten samples beyond the window keep a lookup at t - T clear of the oldest samples. T = 1 and
    // dt = 0.01 give N = 110, reaching back 1.1. The cap makes N + 1 at most 1023, the most the
    // buffer holds, and is applied before the cast so that a huge span cannot overflow the int.
    const int N = (int)std::min(span + 10, (double)(ZORDrvRBuf_Size - 2));
    for (int k = N; k >= 0; k--) {
        const double tk = t - k * dt;
        if (count(rb) == 0 || tk > newestTime(rb))
            store(rb, tk, v);
    }
    // CandT can stay 0, because ZORDrv_RBufPutExt overwrites both candidate fields while rising,
    // before it can store a valley.
    rb->CandV = v;
    // A constant v over the window T has this integral, so the first ZORDrv_RBufMovAvg with the
    // same v and T returns v.
    rb->Integral = T * v;
}

void ZORDrv_RBufPut(tZORDrvRBuf* rb, double t, double v)
{
    // Samples that are not newer are ignored, so evaluating one time step repeatedly leaves the
    // first value in place. Strictly increasing times also keep the interval length in the
    // interpolation from being zero.
    if (count(rb) != 0 && !(t > newestTime(rb)))
        return;
    store(rb, t, v);
}

void ZORDrv_RBufShift(tZORDrvRBuf* rb, double delta)
{
    rb->Offset += delta;
}

void ZORDrv_RBufCopy(tZORDrvRBuf* dst, const tZORDrvRBuf* src)
{
    // The record holds no pointers, so a byte copy is a complete, independent buffer, lookup hint
    // included. The two records must not overlap.
    std::memcpy(dst, src, sizeof *dst);
}

double ZORDrv_RBufGet(tZORDrvRBuf* rb, double t, int mode)
{
    const int n = count(rb);
    /* Below four samples there is no cubic and no third interval: the newest value. */
    if (n < 4)
        return n == 0 ? rb->Offset : rb->v[(rb->Head - 1) & kMask] + rb->Offset;
    int l = findInterval(rb, n, t);
    if (l == n - 1)
        l = n - 2;   /* beyond the newest sample: extrapolate the last interval */
    double value;
    switch (mode) {
    case ZORDrvRBuf_Cubic:
        // Uses the samples l - 2 to l + 1, newest first. findInterval gives l >= 2 and the clip
        // above l <= n - 2; with n >= 4 both can hold.
        value = ZORDrv_Interp4(timeAt(rb, l + 1), valueAt(rb, l + 1), timeAt(rb, l), valueAt(rb, l),
                               timeAt(rb, l - 1), valueAt(rb, l - 1), timeAt(rb, l - 2),
                               valueAt(rb, l - 2), t);
        break;
    case ZORDrvRBuf_Linear: {
        const double t0 = timeAt(rb, l), t1 = timeAt(rb, l + 1);
        const double v0 = valueAt(rb, l), v1 = valueAt(rb, l + 1);
        // For 10 at time 1 and 20 at time 2, t = 1.25 gives 12.5. The same line extrapolates when
        // t lies beyond the newest sample.
        value = v0 + (v1 - v0) * (t - t0) / (t1 - t0);
        break;
    }
    case ZORDrvRBuf_Step:
        // Takes the sample that ends the interval, so a t exactly on an older sample's time gives
        // the value of the sample after it.
        value = valueAt(rb, l + 1);
        break;
    default:
        ZORDrv_Log(400, "Wrong IntPolFlag %d (tget=%g)!\n", mode, t);
        ZORDrv_Log(10, "Function: ZORDrv_RBufGet");
        value = 0;
    }
    return value + rb->Offset;
}

double ZORDrv_RBufMovAvg(tZORDrvRBuf* rb, double t, double v, double T)
{
    if (count(rb) != 0 && !(t > newestTime(rb)))
        return v;
    if (!(T > 0))
        return v;   /* no window to average over */
    // Must be read before the put, which makes t the newest time. On an empty buffer the step
    // becomes 0 and the integral stays as it is.
    const double prev = count(rb) != 0 ? newestTime(rb) : t;
    ZORDrv_RBufPut(rb, t, v);
    const double dt = t - prev;
    const double vOld = ZORDrv_RBufGet(rb, t - T, ZORDrvRBuf_Cubic);
    rb->Integral += (v - vOld) * dt;
    return rb->Integral / T;
}

// A repeated t is not stored again, but the lookup still runs. The buffer has to reach back beyond
// the delay, otherwise findInterval logs a message and the result is extrapolated.
double ZORDrv_RBufDelay(tZORDrvRBuf* rb, double t, double v, double delay)
{
    ZORDrv_RBufPut(rb, t, v);
    return ZORDrv_RBufGet(rb, t - delay, ZORDrvRBuf_Cubic);
}

// Puts each accepted sample into smp, but into ext only the valleys, with the time at which they
// occurred. After a start at 5, the samples 4, 3, 4 make 3 the candidate, and the second 4
// confirms it as a valley.
int ZORDrv_RBufPutExt(tZORDrvRBuf* ext, tZORDrvRBuf* smp, double t, double v)
{
    if (count(ext) != 0 && !(t > newestTime(ext)))
        return 0;
    ZORDrv_RBufPut(smp, t, v);
    if (ext->ExtPhase == 0) {
        // An equal value counts as falling, and an equal value while falling closes a valley. A
        // constant signal therefore enters a valley at every second sample.
        if (!(v > ext->CandV))
            ext->ExtPhase = 1;
        ext->CandT = t;
        ext->CandV = v;
    } else if (ext->CandV > v) {
        ext->CandT = t;
        ext->CandV = v;
    } else {
        store(ext, ext->CandT, ext->CandV);   /* the valley */
        ext->CandT = t;
        ext->CandV = v;
        ext->ExtPhase = 0;
    }
    return 0;
}

double ZORDrv_RBufMinSince(tZORDrvRBuf* ext, tZORDrvRBuf* smp, double t)
{
    // The minimum since t lies at a valley, at the newest sample or at t itself, so just these are
    // compared. A fall still in progress is covered by the newest sample.
    double m = count(smp) != 0 ? smp->v[(smp->Head - 1) & kMask] : 0;
    if (count(ext) != 0) {
        int k = (ext->Head - 1) & kMask;
        while (k != ext->Tail && ext->t[k] > t) {
            m = std::min(m, ext->v[k]);
            k = (k - 1) & kMask;
        }
    }
    // Takes in the raw newest value of smp as well as the valleys of ext, so both buffers must
    // carry the same Offset.
    m += ext->Offset;
    return std::min(m, ZORDrv_RBufGet(smp, t, ZORDrvRBuf_Cubic));
}

double ZORDrv_RBufLastTime(const tZORDrvRBuf* rb)
{
    // An empty buffer gives 0, which a caller cannot tell from a sample taken at time 0.
    return count(rb) != 0 ? newestTime(rb) : 0;
}

void ZORDrv_RBufClear(tZORDrvRBuf* rb)
{
    // Equal Head and Tail already mean empty, so the sample arrays are left as they are. Tag is
    // kept too.
    rb->Tail = rb->Head = rb->iHint = 0;
    rb->Offset = rb->Integral = 0;
    rb->ExtPhase = 0;
    rb->CandT = rb->CandV = 0;
}

// Solves s = v t + a t^2 / 2 for the earliest positive time. For s = 100, v = 10, a = 2: p = 5, q
// = 50, D = 125 and t = 11.18 - 5 = 6.18.
double ZORDrv_TimeToDist(double s, double v, double a)
{
    if (std::fabs(a) <= 1e-10)
        return s / std::max(0.1, v);
    const double p = v / a, q = s / a;
    const double D = 2 * q + p * p;
    // D is negative when braking ends before s is reached, as with v = 10, a = -2, s = 100. The
    // result is then the time at constant speed, here 10, with v taken as at least 0.1.
    if (D <= 1e-20)
        return s / std::max(0.1, v);
    const double r = std::sqrt(D);
    const double t1 = r - p, t2 = -p - r;
    // When braking, both roots can be positive and the smaller is the first passage: v = 20, a =
    // -2, s = 75 gives 15 and 5, so 5.
    return t2 > 0 ? std::min(t1, t2) : t1;
}

namespace {

double splineAt(tZORDrvSpline* sp, double v)
{
    if (sp == nullptr)
        return 0;
    double y, dy, ddy;
    ZORDrv_SplineEval(sp, nullptr, v, &y, &dy, &ddy);
    return y;
}

double tableAt(tZORDrvSpline* tab, double v, double dflt)
{
    double y = dflt, slope;
    ZORDrv_TableEval(tab, v, &y, &slope);
    return y;
}

}  // namespace

// Gives the points where the GG curve of the same shape through (ax, ay) cuts the two axes, that
// is, the pure lateral and pure longitudinal accelerations that use the limits equally. With both
// limits 10 and n = 2, the point (4, 3) gives 5 and 5. The signs follow the inputs, and zero
// counts as positive.
void ZORDrv_GGLimit(double v, double ax, double ay, double* axOut, double* ayOut,
                    tZORDrvSpline* spAyMax, tZORDrvSpline* spAxAcc, tZORDrvSpline* spAxBrake,
                    tZORDrvSpline* tabExpAcc, tZORDrvSpline* tabExpBrake)
{
    const double X = std::fabs(splineAt(ax >= 0 ? spAxAcc : spAxBrake, v));
    const double n = tableAt(ax >= 0 ? tabExpAcc : tabExpBrake, v, 1.0);
    const double Y = splineAt(spAyMax, v);
    /* A limit or exponent of zero leaves no acceleration on the boundary (and would divide by
     * zero). */
    if (!(X > 1e-10) || !(std::fabs(Y) > 1e-10) || !(n > 0)) {
        *axOut = 0;
        *ayOut = 0;
        return;
    }
    const double g = std::pow((std::pow(std::fabs(ax) * Y, n) + std::pow(std::fabs(ay) * X, n)) /
                                  std::pow(X, n),
                              1 / n);
    *ayOut = ay < 0 ? -g : g;
    const double gx = std::fabs(X / Y * g);
    *axOut = ax < 0 ? -gx : gx;
}

// Returns 0 inside the GG curve, otherwise 1 for driving or -1 for braking. A NaN, as from 0/0,
// fails the comparison and so counts as outside.
int ZORDrv_GGCheck(double v, double ax, double ay, double aymax, tZORDrvSpline* spAxAcc,
                   tZORDrvSpline* spAxBrake, tZORDrvSpline* tabExpAcc, tZORDrvSpline* tabExpBrake)
{
    const double X = splineAt(ax >= 0 ? spAxAcc : spAxBrake, v);
    double n = tableAt(ax >= 0 ? tabExpAcc : tabExpBrake, v, 1.0);
    const double r = std::fabs(ay / aymax);
    // At low lateral use a small exponent is raised, up to 2. With n = 1.2, r = 0.16 gives 1.2 /
    // 0.8 = 1.5 and r = 0.1 gives 2; at r = 0.2 the divisor is 1, so there is no jump.
    if (r < 0.2 && n < 2)
        n = std::min(2.0, n / std::max(0.1, 5 * r));
    if (std::pow(std::fabs(ax / X), n) + std::pow(r, n) < 1)
        return 0;
    return ax < 0 ? -1 : 1;
}

// Searches the exponent for which the point lies on the GG curve, from 0.6 to 2.4 in steps of 0.2,
// and returns it with the sign of ax. 0 means no result: a ratio outside 0.2 to 0.8, or no sign
// change found.
double ZORDrv_GGExpFromPoint(double ax, double ay, double axmax, double aymax)
{
    const double ux = std::fabs(ax / axmax), uy = std::fabs(ay / aymax);
    if (!(ux >= 0.2 && ux <= 0.8 && uy >= 0.2 && uy <= 0.8))
        return 0;
    auto f = [&](double n) { return 1 - (std::pow(ux, n) + std::pow(uy, n)); };
    double nPrev = 0.6, fPrev = f(nPrev);
    for (int k = 1; k <= 9; k++) {
        const double n = 0.6 + 0.2 * k;
        const double fn = f(n);
        if (fPrev * fn < 0) {   /* f exactly 0 at a step is no sign change */
            const double q = fPrev / fn;
            // Straight line through the two bracketing values. For ux = uy = 0.7, f is -0.052 at
            // 1.8 and 0.02 at 2.0, which gives about 1.94.
            const double root = (nPrev - n * q) / (1 - q);
            return ax < 0 ? -root : root;
        }
        nPrev = n;
        fPrev = fn;
    }
    return 0;
}

double ZORDrv_SDVLimits(tZORDrvInst* inst, double s, double v, double ay, double aymax,
                        tZORDrvSpline* spAx, tZORDrvSpline* tabExp, int* slopeIdx)
{
    double h = splineAt(spAx, v) * inst->Lod.AxAyScale;
    ZORDrv_SlopeCorr(inst, s, v, slopeIdx, &h);
    double n = tableAt(tabExp, v, 1.0) * inst->Lod.GGExpScale;
    double r = std::fabs(ay / aymax);

    // Lateral demand beyond the limit is treated as exactly at it, where the curve leaves nothing
    // for the longitudinal direction.
    if (r > 1) {
        r = 1;
        if (n >= 1)
            n = 1;
    } else {
        // Near straight driving the exponent is led smoothly up to 1.9, fully at r = 0. At r =
        // 0.125 the weight is one half, so n = 1.5 becomes 1.7.
        if (n < 1.9 && r < 0.25) {
            const double g = std::min(1.0, (0.25 - r) * 4);
            const double w = (0.25 - r) * 4 > 1 ? 2 : 1 - detmath::cos(M_PI * g);
            n += (1.9 - n) * 0.5 * w;
        }
        // Towards the lateral limit the exponent is led down to 1, because a larger one would make
        // the curve drop with infinite slope at r = 1. For r = 0.875 and n = 1.8 the result is 1.8
        // * 0.75 + 0.25 = 1.6.
        if (n >= 1 && r > 0.75) {
            const double g = (r - 0.75) * 4;
            n = g > 1 ? 1 : n * (1 - g * g) + g * g;
        }
    }
    // The share of h left beside the lateral use: r = 0.6 with n = 2 leaves 0.8.
    double q = std::pow(1 - std::pow(r, n), 1 / n);
    // Below 1 the exponent lets q fade out very flatly, so small values are lifted. Both branches
    // give the same q at k = l. For n = 0.8, l is 0.1 and the level held is (0.01 + 0.9) * 0.1 =
    // 0.091.
    if (n < 1 && std::fabs(q) < 0.1) {
        const double k = std::min(1.0, (0.1 - std::fabs(q)) / 0.1);
        const double l = (1 - n) * 0.5;
        if (k < l) {
            q += k * k * 0.1;
        } else {
            // The lateral use at which the unlifted curve reaches (1 - l) * 0.1. From there q
            // falls linearly to r = 1; the upper clamp keeps 1 - o from being zero.
            double o = std::pow(1 - std::pow((1 - l) * 0.1, n), 1 / n);
            o = std::clamp(o, 0.9, 0.9999999999);
            q = (l * l + 1 - l) * 0.1;
            if (r >= o)
                q *= 1 - (r - o) / (1 - o);
        }
        if (std::fabs(q) < 1e-10)
            q = 1e-10;
    }
    const double limit = h * q;

    if (h >= 0 && (inst->Long.DrivMaxSpeed != 0 || inst->Learn.MaxSpeed != 0)) {
        const double A = std::max(h, aymax);
        const int kind = inst->Learn.PT_Kind;
        if (kind != 0 && kind != 1)
            return std::min(h, q * A);
        const double weight = 9.81 * inst->Vehicle.Mass;
        auto share = [&](double a) {
            // F is the load on the axle that a positive a relieves, from the moment balance with
            // the centre of gravity height. If it would be negative, the other axle carries the
            // full weight.
            const double F = (9.81 * inst->Vehicle.LenRear - a * inst->Learn.PT_h_COG) *
                             inst->Vehicle.Mass / inst->VhclLength;
            const double Fp = std::max(F, 0.0);
            const double R = F < 0 ? weight : weight - F;
            const double sum = Fp + R;
            if (!(sum > 0))
                return 0.0;
            return kind == 1 ? R / sum : Fp / sum;
        };
        double a = limit, sigmaPrev = 0;
        // The load share depends on the acceleration and the acceleration on the share, so they
        // are iterated from the plain limit until the share moves by at most 0.01, for ten passes
        // at most.
        for (int pass = 0; pass < 10; pass++) {
            const double sigma = share(a);
            a = std::min(h, A * sigma * q);
            if (pass > 0 && std::fabs(sigma - sigmaPrev) <= 0.01)
                return a;
            sigmaPrev = sigma;
        }
        return std::min(h, q * A * share(a));
    }
    return limit;
}

// Replaces each value by the mean over a window whose half-width is the value times factor, in
// samples. Returns 1 with y unchanged if the array is too large or memory is short; null or empty
// input is a success.
int ZORDrv_SmoothProportional(float* y, int n, double factor)
{
    if (y == nullptr || n <= 0)
        return 0;
    if ((long long)n * (long long)sizeof(float) > INT_MAX)
        return 1;
    const int bytes = n * (int)sizeof(float);
    // The means must read unsmoothed neighbours, so results go to a second array and are copied
    // back at the end.
    auto* out = static_cast<float*>(ZORDrv_malloc(bytes));
    if (out == nullptr)
        return 1;
    auto mean = [&](int lo, int hi) {
        /* The windows are kept inside the array. */
        lo = std::max(lo, 0);
        hi = std::min(hi, n - 1);
        double sum = 0;
        for (int j = lo; j <= hi; j++)
            sum += y[j];
        return hi >= lo ? sum / (hi - lo + 1) : (double)y[std::clamp(lo, 0, n - 1)];
    };
    auto width = [&](double value) {
        const double w = value * factor;
        return w > 0 ? (int)std::min(w, (double)n) : 0;
    };
    // At the start the window grows symmetrically from one sample, so out[0] keeps y[0] and out[2]
    // is the mean of 0 to 4. The limit (n - 1) / 2 keeps 2 * i inside the array.
    const int e = std::min(width(y[0]), (n - 1) / 2);
    int i = 0;
    for (; i <= e; i++)
        out[i] = (float)mean(0, 2 * i);
    for (; i < n; i++) {
        // The width follows the previous smoothed value, not the raw one, so a single outlier does
        // not change the window abruptly.
        const int w = std::min(width(out[i - 1]), i);
        if (!(i < n - 1 - w))
            break;
        out[i] = (float)mean(i - w, i + w);
    }
    // Once the window would touch the end it shrinks symmetrically. With n = 100, i = 97 averages
    // 95 to 99 and the last value stays as it was.
    for (; i < n; i++)
        out[i] = (float)mean(2 * i - (n - 1), n - 1);
    std::memcpy(y, out, (size_t)bytes);
    ZORDrv_free(bytes, out);
    return 0;
}
