/* Stand-in for the link-connection queries: the point-ahead test the reference-line update
 * needs, complete, until the connection code that owns it is built and takes it over. */
#include "road/stubs/roadStubs.h"

#include <cmath>

int roadCheckPointAhead(const double p0[2], const double p1[2], const double d[2],
                        double* distance, double* cosine)
{
    const double vx = p1[0] - p0[0], vy = p1[1] - p0[1];
    const double dist2 = vx * vx + vy * vy;
    const double dist = std::sqrt(dist2);
    if (distance != nullptr)
        *distance = dist;
    if (dist < 1e-9) {
        if (cosine != nullptr)
            *cosine = 0;
        return 0;
    }
    const double c = (vx * d[0] + vy * d[1]) / dist;
    if (cosine != nullptr)
        *cosine = c;
    if (dist2 <= 0.000225)
        return 0;
    return dist2 >= 100.0 || c >= 0.7 ? 1 : -1;
}
