/* Stand-in for connection paths: no path has widths yet. */
#include "road/stubs/roadStubs.h"

int RoadAddPathWidth(tRoad*, int, const tRoadNodeParam*, int) { return -1; }
