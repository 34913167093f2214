/*
 * Stand-in for the envelopes' edge detection and boundary points until they are built: the
 * options exist (so the traffic starts) and an update leaves the points as they are.
 */
#include "traffic/TrafficInt.h"

namespace {
int options;   /* the address stands for the options */
}

void* Traffic_EdgeDetectOptNew(const char*)
{
    return &options;
}

void Traffic_EdgeDetectOptDelete(void*) {}

int Traffic_BoundInfoUpdate(tTrafficBoundInfo*, const double*, const double*, const double*, double)
{
    return 0;
}
