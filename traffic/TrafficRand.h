/*
 * Random draws of the traffic simulation on a caller's generator state: uniform, in a range,
 * normal, normal relative to the mean, and the inverse of the standard normal distribution.
 * Every draw advances the generator by exactly one step, so a seed gives the same sequence on
 * every platform.
 *
 * No state of its own; any thread may call it with its own generator.
 */
#ifndef KS_TRAFFIC_TRAFFICRAND_H
#define KS_TRAFFIC_TRAFFICRAND_H

struct tRand;

/* u = next / 2147483647, in [0, 1]. */
double Traffic_RandUniform(tRand* g);
/* a + u (b - a). */
double Traffic_RandRange(tRand* g, double a, double b);
/* m + sigma z(u). */
double Traffic_RandNormal(tRand* g, double m, double sigma);
/* m (1 + r z(u)). */
double Traffic_RandNormalRel(tRand* g, double m, double r);
/* z with Phi(z) close to p, p in [0, 1]; the tails end at +-9.013271156760613. */
double Traffic_InvNormal(double p);

#endif
