/*
 * Sine, cosine, arc sine and the two-argument arc tangent for the models' per-cycle paths, the same bits
 * on every x86-64 processor: the vector math library's deterministic one-value functions
 * without fused multiply-add (within 1 unit in the last place). The C library's own functions
 * are chosen by processor, and its variants for processors with FMA round the last bit
 * otherwise; a run then differed between machines.
 *
 * sincos gives other bits than sin and cos alone: code that needs both of one angle calls
 * sincos, and code that compares them with another's (the car's kept yaw) calls the same one.
 * Each value goes through the library's two-lane function for the x86-64 base set (SSE2), one
 * lane used: the bits of its one-value function (the tests compare them), some 20 to 30
 * instructions a call fewer (sincos 146 against 166, atan2 304 against 333).
 * Header only, no state: any thread, any cycle.
 */
#ifndef KS_NUMERICS_DETMATH_H
#define KS_NUMERICS_DETMATH_H

#include <emmintrin.h>
#include <sleef.h>

namespace detmath {

/* f of x in the first of two lanes */
template <class F>
inline double lane(F f, double x)
{
    return _mm_cvtsd_f64(f(_mm_set_sd(x)));
}

/* The library's NaNs carry payloads of their own, other ones for sine and cosine, and which
 * one a later product keeps depends on its operands' order: the NaN of a non-finite argument
 * is the processor's (x - x: the default NaN of an infinity, x itself), as the C library's. */
inline double sin(double x)
{
    const double r = lane(Sleef_cinz_sind2_u10sse2, x);
    return r == r ? r : x - x;
}
inline double cos(double x)
{
    const double r = lane(Sleef_cinz_cosd2_u10sse2, x);
    return r == r ? r : x - x;
}
/* the default NaN beyond [-1, 1] */
inline double asin(double x)
{
    const double r = lane(Sleef_cinz_asind2_u10sse2, x);
    return r == r ? r : (x - x) / (x - x);
}
inline double atan2(double y, double x)
{
    const double r = _mm_cvtsd_f64(Sleef_cinz_atan2d2_u10sse2(_mm_set_sd(y), _mm_set_sd(x)));
    return r == r ? r : y + x;
}

/* sin x into *s and cos x into *c */
inline void sincos(double x, double* s, double* c)
{
    const Sleef___m128d_2 r = Sleef_cinz_sincosd2_u10sse2(_mm_set_sd(x));
    const double rs = _mm_cvtsd_f64(r.x), rc = _mm_cvtsd_f64(r.y);
    *s = rs == rs ? rs : x - x;
    *c = rc == rc ? rc : x - x;
}

}   // namespace detmath

#endif
