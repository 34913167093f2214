/*
 * TireMFIdentities.h: cos(atan(x)) and sin(2 atan(x)) of the Magic Formula step (TireMF.cpp) as
 * exact identities, a square root or a division in place of two library calls each.
 *
 * Zero, tiny and NaN arguments give what the calls give (1 or 2x, NaN). Beyond |x| ~ 1.34e154
 * the square overflows and the value is 0 in place of about 1/|x| or 2/x, and so it is at +-inf,
 * the limit of both (where the library's atan rounds to pi/2 and its calls leave ~1e-16).
 */
#ifndef KS_TIRE_TIREMFIDENTITIES_H
#define KS_TIRE_TIREMFIDENTITIES_H

#include <cmath>

namespace tiremf {

/* cos(atan(x)) = 1 / sqrt(1 + x^2) */
inline double cosAtan(double x)
{
    return 1 / std::sqrt(1 + x * x);
}

/* sin(2 atan(x)) = 2 x / (1 + x^2), doubled after the division so that 2 x cannot overflow
 * (the same bits below: doubling is exact); at +-inf, where the quotient is inf / inf, the
 * limit +-0 */
inline double sin2Atan(double x)
{
    if (std::isinf(x))
        return std::copysign(0.0, x);
    return 2 * (x / (1 + x * x));
}

} // namespace tiremf

#endif
