/*
 * roadBoxRun.h: what the finish's box walks (roadLinkMarginBox, roadRefLineBox) share to take
 * the points of a kept span in runs: two points in the lanes of an SSE2 register, the s values
 * of a run, and a box widened by a run's points. For RoadLink.cpp and RoadProject.cpp alone.
 *
 * The lanes' arithmetic operators work lane by lane with the operations of one point at a time;
 * the x86-64 base set has no fused multiply-add, so they give the same bits on every x86-64
 * processor as the one-point code does.
 */
#ifndef KS_ROAD_GEOMETRY_ROADBOXRUN_H
#define KS_ROAD_GEOMETRY_ROADBOXRUN_H

#include <algorithm>
#include <emmintrin.h>

namespace roadboxrun {

using Lanes = __m128d;

inline Lanes lanesAt(const double* a, int i) { return _mm_loadu_pd(a + i); }
inline void lanesTo(double* a, int i, Lanes v) { _mm_storeu_pd(a + i, v); }
inline Lanes lanesOf(double v) { return _mm_set1_pd(v); }

/* The most points of a run (even, for the lanes' pairs). */
constexpr int kRun = 32;

/* The s values of a run into s[0..): from *at (on the kept span [lo, hi]) in steps of step, the
 * last step ending at end, as far as they stay on the span, up to kRun of them, and up to the
 * one at which the box closes (at or past end, or more than maxSpan past start), which is the
 * last. Their count; *closed tells whether the box closed, else *at is the next s. */
inline int runSteps(double* s, double* at, double start, double end, double step,
                    double maxSpan, double lo, double hi, bool* closed)
{
    /* The steps' sum w is the s itself wherever the run goes on (only an s at end closes it,
     * and below end the clamp takes nothing), so the clamp stays off the chain of additions:
     * a step waits for one addition instead of an addition and a clamp. */
    double v = *at, w = v;
    for (int n = 0;;) {
        s[n++] = v;
        if (v >= end || v - start > maxSpan) {
            *closed = true;
            return n;
        }
        w += step;
        v = std::min(w, end);
        if (n == kRun || !(v >= lo && v <= hi)) {
            *closed = false;
            *at = v;
            return n;
        }
    }
}

/* Two coordinates of a box, each its least and greatest value (lo[0], hi[0] of the one, lo[1],
 * hi[1] of the other), widened by the first n points of Edges edges, point by point in the order
 * of the edges (p[e][c][i]: edge e, coordinate c, point i), as std::min(lo, v) and
 * std::max(hi, v) one by one give them: in lanes of two points (_mm_min_pd(v, m) is
 * std::min(m, v)), whose results give the same value (a NaN never enters, equal values have
 * equal bits) but for the sign of a zero, which one by one is the first zero's; so a zero is
 * taken again one by one. */
template <int Edges>
inline void widenRun(double* const lo[2], double* const hi[2], const double* const (*p)[2], int n)
{
    Lanes l[2] = {lanesOf(*lo[0]), lanesOf(*lo[1])}, h[2] = {lanesOf(*hi[0]), lanesOf(*hi[1])};
    int i = 0;
    for (; i + 2 <= n; i += 2)
        for (int e = 0; e < Edges; ++e)
            for (int c = 0; c < 2; ++c) {
                const Lanes v = lanesAt(p[e][c], i);
                l[c] = _mm_min_pd(v, l[c]);
                h[c] = _mm_max_pd(v, h[c]);
            }
    if (i < n)   /* the last point of an odd run, in the low lanes */
        for (int e = 0; e < Edges; ++e)
            for (int c = 0; c < 2; ++c) {
                const Lanes v = _mm_set_sd(p[e][c][i]);
                l[c] = _mm_move_sd(l[c], _mm_min_sd(v, l[c]));
                h[c] = _mm_move_sd(h[c], _mm_max_sd(v, h[c]));
            }
    /* both coordinates' results of the two lanes, the lane of the even points first */
    const Lanes least = _mm_min_pd(_mm_unpackhi_pd(l[0], l[1]), _mm_unpacklo_pd(l[0], l[1]));
    const Lanes most = _mm_max_pd(_mm_unpackhi_pd(h[0], h[1]), _mm_unpacklo_pd(h[0], h[1]));
    const Lanes zero = _mm_setzero_pd();
    if (_mm_movemask_pd(_mm_or_pd(_mm_cmpeq_pd(least, zero), _mm_cmpeq_pd(most, zero))) == 0) {
        for (int c = 0; c < 2; ++c) {
            *lo[c] = least[c];
            *hi[c] = most[c];
        }
        return;
    }
    for (i = 0; i < n; ++i)
        for (int e = 0; e < Edges; ++e)
            for (int c = 0; c < 2; ++c) {
                *lo[c] = std::min(*lo[c], p[e][c][i]);
                *hi[c] = std::max(*hi[c], p[e][c][i]);
            }
}

} // namespace roadboxrun

#endif
