/*
 * The traffic's random draws: the shared pseudo-random sequence mapped to a uniform number and,
 * through a rational approximation of the inverse normal distribution, to normal numbers.
 */
#include "traffic/TrafficRand.h"

#include "numerics/NumUtil.h"

#include <cmath>

namespace {

double uniform(tRand* g)
{
    return Rand_Next(g) / 2147483647.0;
}

} // namespace

double Traffic_InvNormal(double p)
{
    const double q = p >= 0.5 ? 1.0 - p : p;
    double mag;
    if (!(q > 1e-19)) {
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

double Traffic_RandUniform(tRand* g)
{
    return uniform(g);
}

double Traffic_RandRange(tRand* g, double a, double b)
{
    return a + uniform(g) * (b - a);
}

double Traffic_RandNormal(tRand* g, double m, double sigma)
{
    return m + sigma * Traffic_InvNormal(uniform(g));
}

double Traffic_RandNormalRel(tRand* g, double m, double r)
{
    return m * (1 + r * Traffic_InvNormal(uniform(g)));
}
