/* Stand-in for the network sections of the road file (paths, routes): nothing is read or written
 * yet. */
#include "road/stubs/roadStubs.h"

int roadReadPaths(tRoad*, tInfo*, const char*) { return 0; }
int roadReadRoutes(tRoad*, tInfo*, const char*) { return 0; }
int roadWritePaths(tRoad*, tInfo*, const char*, tRoadWriteState*) { return 0; }
