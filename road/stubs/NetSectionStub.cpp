/* Stand-in for the network sections of the road file (road-wide keys, junctions, paths,
 * routes, traffic-light controls, areas): nothing is read or written yet. */
#include "road/stubs/roadStubs.h"

int roadReadTestRunRoadKeys(tRoad*, tInfo*) { return 0; }
int roadReadHeader(tRoad*, tInfo*, const char*) { return 0; }
int roadReadJunction(tRoad*, tInfo*, const char*) { return 0; }
int roadReadPaths(tRoad*, tInfo*, const char*) { return 0; }
int roadReadTrfLightCtrls(tRoad*, tInfo*, const char*) { return 0; }
int roadReadRoutes(tRoad*, tInfo*, const char*) { return 0; }
int roadReadAreas(tRoad*, tInfo*) { return 0; }
int roadWriteHeader(tRoad*, tInfo*, const char*, tRoadWriteState*) { return 0; }
int roadWriteJunctions(tRoad*, tInfo*, const char*, tRoadWriteState*) { return 0; }
int roadWritePaths(tRoad*, tInfo*, const char*, tRoadWriteState*) { return 0; }
int roadWriteTrfLightCtrls(tRoad*, tInfo*, const char*, tRoadWriteState*) { return 0; }
