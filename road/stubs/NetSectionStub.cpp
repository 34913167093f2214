/* Stand-in for the network sections of the road file (links and their segments, paths, routes):
 * nothing is read or written yet. */
#include "road/stubs/roadStubs.h"

int roadReadLink(tRoad*, tInfo*, const char*) { return 0; }
int roadReadPaths(tRoad*, tInfo*, const char*) { return 0; }
int roadReadRoutes(tRoad*, tInfo*, const char*) { return 0; }
int roadWriteLinks(tRoad*, tInfo*, const char*, tRoadWriteState*) { return 0; }
int roadWritePaths(tRoad*, tInfo*, const char*, tRoadWriteState*) { return 0; }
int roadReadSegment(tRoad*, tInfo*, const char*, int) { return 1; }
int roadWriteSegment(tRoad*, tInfo*, const char*, int, int, tRoadWriteState*) { return 0; }
