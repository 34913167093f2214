/*
 * Sine, cosine, arc sine and the two-argument arc tangent for the models' per-cycle paths, the same bits
 * on every x86-64 processor: the vector math library's deterministic one-value functions
 * without fused multiply-add (within 1 unit in the last place). The C library's own functions
 * are chosen by processor, and its variants for processors with FMA round the last bit
 * otherwise; a run then differed between machines.
 *
 * sincos gives other bits than sin and cos alone: code that needs both of one angle calls
 * sincos, and code that compares them with another's (the car's kept yaw) calls the same one.
 * Header only, no state: any thread, any cycle.
 */
#ifndef KS_NUMERICS_DETMATH_H
#define KS_NUMERICS_DETMATH_H

#include <sleef.h>

namespace detmath {

/* The library's NaNs carry payloads of their own, other ones for sine and cosine, and which
 * one a later product keeps depends on its operands' order: the NaN of a non-finite argument
 * is the processor's (x - x: the default NaN of an infinity, x itself), as the C library's. */
inline double sin(double x)
{
    const double r = Sleef_cinz_sind1_u10purec(x);
    return r == r ? r : x - x;
}
inline double cos(double x)
{
    const double r = Sleef_cinz_cosd1_u10purec(x);
    return r == r ? r : x - x;
}
/* the default NaN beyond [-1, 1] */
inline double asin(double x)
{
    const double r = Sleef_cinz_asind1_u10purec(x);
    return r == r ? r : (x - x) / (x - x);
}
inline double atan2(double y, double x)
{
    const double r = Sleef_cinz_atan2d1_u10purec(y, x);
    return r == r ? r : y + x;
}

/* sin x into *s and cos x into *c */
inline void sincos(double x, double* s, double* c)
{
    const Sleef_double_2 r = Sleef_cinz_sincosd1_u10purec(x);
    *s = r.x == r.x ? r.x : x - x;
    *c = r.y == r.y ? r.y : x - x;
}

}   // namespace detmath

#endif
