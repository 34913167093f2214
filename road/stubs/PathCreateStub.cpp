/* Stand-in for the creation of lane and connection paths: nothing to create. */
#include "road/stubs/roadStubs.h"

int RoadAddLanePaths(tRoad*) { return 0; }
int roadJunctionAutoConPaths(tRoad*, int) { return 0; }
int roadPathsUpdate(tRoad*) { return 0; }
int roadLanePathsUpdate(tRoad*) { return 0; }
int roadPathGetBordersT(tRoad*, int, double, double*, double*) { return -1; }
int roadLaneAddLanePath(tRoad*, int) { return -1; }
int roadLaneAutoConPaths(tRoad*, int, int) { return 0; }
int roadLinkAutoConPaths(tRoad*, tRoadLink*, int, int) { return 0; }
