/* Stand-in for the link surface: no border records and no elevation pieces exist yet. */
#include "road/stubs/roadStubs.h"

namespace {
int noEdge(double* t, double* slope)
{
    if (t != nullptr)
        *t = 0;
    if (slope != nullptr)
        *slope = 0;
    return -1;
}
} // namespace

int roadLinkGetEdgeT(const tRoadLink*, double, int, double* t, double* slope)
{
    return noEdge(t, slope);
}
int roadLinkGetMarginEdgeT(const tRoadLink*, double, int, double* t, double* slope)
{
    return noEdge(t, slope);
}
int roadLinkEvalElevation(const tRoadLink*, double, double*, double*) { return 1; }
