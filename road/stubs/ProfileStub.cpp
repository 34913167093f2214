/* Stand-in for the height profiles: no profile takes nodes yet. */
#include "road/stubs/roadStubs.h"

int RoadAddZProfileNode(tRoad*, int, const tRoadNodeParam*, int, int) { return -1; }
