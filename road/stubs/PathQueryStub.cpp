/* Stand-in for the path queries: no lane or user paths exist yet. */
#include "road/stubs/roadStubs.h"

int roadPathGetEndPoint(tRoad*, int, int, double[2], int*) { return -1; }
int roadPathSToRefLineS(tRoad*, int, double, int, double*, int*) { return -1; }
