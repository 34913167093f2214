/*
 * Normally distributed draws of the traffic simulation on a caller's generator: the uniform
 * draw of the shared pseudo-random sequence mapped through a rational approximation of the
 * inverse normal distribution, so a seed gives the same sequence on every platform. It lives with
 * the stand-ins until the traffic module's random draws arrive beside it.
 */
#include "traffic/Traffic.h"

#include "numerics/NumUtil.h"

#include <cmath>

double Traffic_InvNormal(double p)
{
    const double q = p >= 0.5 ? 1.0 - p : p;
    double mag;
    if (q <= 1e-19) {
        mag = 9.013271156760613;   /* the approximation's value at q = 1e-19 */
    } else {
        const double y = std::sqrt(-2.0 * std::log(q));
        const double P = ((((-4.53642210148e-5 * y - 0.0204231210245) * y - 0.342242088547) * y - 1.0) * y -
                          0.322232431088);
        const double Q = ((((0.0038560700634 * y + 0.10353775285) * y + 0.531103462366) * y + 0.588581570495) * y +
                          0.09934862606);
        mag = y + P / Q;
    }
    return p < 0.5 ? -mag : mag;
}

double Traffic_RandNormal(tRand* g, double m, double sigma)
{
    const double u = Rand_Next(g) / 2147483647.0;
    return m + sigma * Traffic_InvNormal(u);
}
